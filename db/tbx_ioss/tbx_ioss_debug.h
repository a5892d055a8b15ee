#pragma once
// The library's names for the shared debug, formatting and internal-error helpers.
#include "common/lib_debug.h"

inline constexpr const char* k_tbx_ioss_module_id = "TBX_IOSS";

template <class... Args>
bool tbx_ioss_debug_printf(int level, const char* format, const Args&... args) {
  return lib::debug_printf(level, format, args...);
}
inline bool tbx_ioss_debug_enabled() { return lib::debug_enabled(2); }
inline bool tbx_ioss_safe_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
  return lib::safe_sprintf(out, format, args);
}
inline bool tbx_ioss_safe_format(std::string& out, fmt::string_view format, fmt::format_args args) {
  return lib::safe_format(out, format, args);
}
inline void tbx_ioss_format_mismatch_report(std::string& out, fmt::string_view format, int count,
                                            fmt::format_args args) {
  lib::format_mismatch_report(out, format, count, args);
}

// An ordinary debug line whose text is built from a printf-style format.
template <class... Args>
bool tbx_ioss_debug_line(fmt::string_view format, const Args&... args) {
  return lib::debug_line(lib::sprintf_text(format, args...));
}
