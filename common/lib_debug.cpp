/*
 * Holds the debug output and formatting helpers, tagged with host::k_module_id. Also holds the
 * handlers that host headers and Boost call on failed checks, which report those failures as
 * internal errors under this library's id.
 */
#include "common/lib_debug.h"

#include <cstdarg>
#include <exception>

#include "host/device/dsym.h"
#include "host/runtime/ksym.h"

namespace lib {

bool debug_printf(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool shown = msg_local_vdebug(host::k_module_id, level, format, args);
  va_end(args);
  return shown;
}

bool debug_enabled(int level) {
  // The message system is checked for initialization before anything else asks it about enabled
  // modules.
  if (!msg_initialized) return false;
  if (!MSG_D::debug_messages_enabled(nullptr)) return false;
  return MSG_D(nullptr).is_module_enabled(host::k_module_id, level);
}

bool safe_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
  try {
    // On a formatting exception the caller still gets a string, "(unprintable)", and a false
    // answer.
    out = fmt::vsprintf(format, args);
    return true;
  } catch (...) {
    out = "(unprintable)";
    return false;
  }
}

bool safe_format(std::string& out, fmt::string_view format, fmt::format_args args) {
  try {
    out = fmt::vformat(format, args);
    return true;
  } catch (...) {
    out = "(unprintable)";
    return false;
  }
}

void format_mismatch_report(std::string& out, fmt::string_view format, int count,
                            fmt::format_args args) {
  // Each argument is formatted on its own through a one-field string. For example, i = 2 gives
  // "{2}\n", so an argument that cannot be formatted spoils only its own line.
  out = fmt::format("ERROR: args not compatible with format string\nformat: {}\n", format);
  for (int i = 0; i < count; ++i) {
    out += fmt::format("arg[{}]: ", i);
    try {
      const std::string field = fmt::sprintf("{%d}\n", i);
      out += fmt::vformat(field, args);
    } catch (...) {
      out += "(unprintable)\n";
    }
  }
}

// Passed through "%s" so that percent signs in the text are not read as format directives.
bool debug_line(const std::string& text) { return debug_printf(2, "%s", text.c_str()); }

}  // namespace lib

// ---- checked conversions of the host headers, reported under this library's id ----------

void ksym_namespace_mismatch(const char* full_name, const char* namespace_name) {
  LIB_INTERNAL_ERROR_FMT("Symbol %s does not belong to namespace %s", full_name, namespace_name);
}

void dsym_invalid_element(int element) { LIB_INTERNAL_ERROR_FMT("Invalid element %d", element); }

// ---- failed Boost assertions -------------------------------------------------------------

namespace boost {
void assertion_failed(char const* expr, char const* /*function*/, char const* file, long line) {
  // The function name is dropped, and the line number is narrowed to int.
  MSG_INTERNAL_ERROR::report(expr, host::k_module_id, file, static_cast<int>(line));
}
void assertion_failed_msg(char const* expr, char const* /*msg*/, char const* function,
                          char const* file, long line) {
  assertion_failed(expr, function, file, line);
}
}  // namespace boost
