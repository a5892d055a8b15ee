#pragma once
// The library's name for the shared debug printer.
#include "common/lib_debug.h"

inline constexpr const char* k_roster_module_id = "ROSTER";

template <class... Args>
bool roster_debug_printf(int level, const char* format, const Args&... args) {
  return lib::debug_printf(level, format, args...);
}
