#pragma once
// Host-header inlines compiled into a plug-in report internal errors under that plug-in's
// module id. Every plug-in (and every test program that compiles such inlines) defines
// host::k_module_id once.
#include "host/runtime/msg.h"

namespace host {
extern const char* const k_module_id;
}

#define HOST_INTERNAL_ERROR(text) \
  ::MSG_INTERNAL_ERROR::report((text), ::host::k_module_id, __FILE__, __LINE__)
#define HOST_ASSERT(cond) \
  do { if (!(cond)) HOST_INTERNAL_ERROR(#cond); } while (0)
