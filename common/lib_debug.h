#pragma once
// Debug lines, safe formatting and internal errors of a plug-in. One implementation for
// all three libraries; the module id is the library's host::k_module_id. The libraries
// publish these under their own names (tbx_ioss_*, helix_*, roster_*).
#include <fmt/format.h>
#include <fmt/printf.h>

#include <string>
#include <string_view>

#include "host/runtime/module_context.h"

namespace lib {

// msg_local_vdebug(module id, level, format, arguments); answers its result.
bool debug_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// True only when the service is initialised, debug messages are enabled, and a temporary
// MSG_D says the module is enabled at `level`. No MSG_D is made when the first two fail.
bool debug_enabled(int level);

// Format into `out` (replaced). On any formatting failure `out` becomes "(unprintable)"
// and the answer is false; nothing escapes.
bool safe_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);
bool safe_format(std::string& out, fmt::string_view format, fmt::format_args args);
// Replaces `out` with the report of a format whose arguments do not fit it: a header
// naming the format, then one line per argument in its default form.
void format_mismatch_report(std::string& out, fmt::string_view format, int count,
                            fmt::format_args args);

// The text-building sequence: safe formatting, then the mismatch report on failure.
template <class... Args>
std::string sprintf_text(fmt::string_view format, const Args&... args) {
  std::string out;
  if (!safe_sprintf(out, format, fmt::make_printf_args(args...)))
    format_mismatch_report(out, format, static_cast<int>(sizeof...(Args)), fmt::make_format_args(args...));
  return out;
}
template <class... Args>
std::string format_text(fmt::string_view format, const Args&... args) {
  std::string out;
  if (!safe_format(out, format, fmt::make_format_args(args...)))
    format_mismatch_report(out, format, static_cast<int>(sizeof...(Args)), fmt::make_format_args(args...));
  return out;
}

// An ordinary debug line: debug_printf(2, "%s", text).
bool debug_line(const std::string& text);
// A costly line: nothing is asked and nothing built unless `verbose` is on; then the text
// is built and printed unchecked only when debug_enabled(2).
template <class BuildText>
bool costly_debug_line(bool verbose, BuildText&& build) {
  if (!verbose || !debug_enabled(2)) return false;
  const std::string text = build();
  return msg_local_vdebug_no_checking_impl(host::k_module_id, "%s", text.c_str());
}

// An internal error whose text is built from a printf-style format.
template <class... Args>
[[noreturn]] void internal_error_fmt(const char* file, int line, fmt::string_view format,
                                     const Args&... args) {
  const std::string text = sprintf_text(format, args...);
  MSG_INTERNAL_ERROR::report(text.c_str(), host::k_module_id, file, line);
}

}  // namespace lib

#define LIB_INTERNAL_ERROR(text) HOST_INTERNAL_ERROR(text)
#define LIB_ASSERT(cond) HOST_ASSERT(cond)
#define LIB_INTERNAL_ERROR_FMT(...) ::lib::internal_error_fmt(__FILE__, __LINE__, __VA_ARGS__)
