#pragma once
// The library's names for the shared debug, formatting and internal-error helpers.
#include "common/lib_debug.h"

inline constexpr const char* k_helix_module_id = "HELIX";

template <class... Args>
bool helix_debug_printf(int level, const char* format, const Args&... args) {
  return lib::debug_printf(level, format, args...);
}
inline bool helix_debug_enabled(int level) { return lib::debug_enabled(level); }
inline bool helix_safe_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
  return lib::safe_sprintf(out, format, args);
}
inline bool helix_safe_format(std::string& out, fmt::string_view format, fmt::format_args args) {
  return lib::safe_format(out, format, args);
}
inline void helix_format_mismatch_report(std::string& out, fmt::string_view format, int count,
                                         fmt::format_args args) {
  lib::format_mismatch_report(out, format, count, args);
}

// A debug line of one fixed printf-style format: formatted safely (the mismatch report
// replaces a failed text) and printed with helix_debug_printf(2, "%s", text). Each format
// of the library gets its own small routine built on this.
template <class... Args>
bool helix_debug_line(fmt::string_view format, const Args&... args) {
  return lib::debug_line(lib::sprintf_text(format, args...));
}
