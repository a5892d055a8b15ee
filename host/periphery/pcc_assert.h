#pragma once
// Internal errors of the placement core, under its own module id, wherever its parts live.
#include "host/runtime/msg.h"

namespace host::periph::detail {
[[noreturn]] inline void pcc_internal_error(const char* text, const char* file, int line) {
  MSG_INTERNAL_ERROR::report(text, "PCC", file, line);
}
}  // namespace host::periph::detail

#define PCC_ASSERT(cond) \
  do { if (!(cond)) ::host::periph::detail::pcc_internal_error(#cond, __FILE__, __LINE__); } while (0)
