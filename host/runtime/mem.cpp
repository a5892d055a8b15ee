/*
 * Logs the construction and destruction of each module's memory tag, hands out one process-wide
 * default segment, and formats printf-style text into a std::string, measuring the output on a
 * copy of the argument list before writing it.
 */
#include "host/runtime/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/runtime/call_log.h"

MEM_INITIALIZER::MEM_INITIALIZER(const char* module_id) : m_module_id(module_id) {
  host::log_call(std::string("MEM_INITIALIZER(") + module_id + ")");
}
MEM_INITIALIZER::~MEM_INITIALIZER() {
  host::log_call(std::string("~MEM_INITIALIZER(") + m_module_id + ")");
}

MEM_SEGMENT* MEM_MANAGER::get_default_segment() {
  static MEM_SEGMENT segment{"default"};
  return &segment;
}

namespace MEM_DETAIL {
std::string stl_raw_vsprintf(const char* format, va_list args) {
  if (!format) return "";
  // The libraries' debug lines come as "%s" and a text built already: copied, not printed.
  if (std::strcmp(format, "%s") == 0) {
    const char* text = va_arg(args, const char*);
    return text ? text : "(null)";
  }
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative count means vsnprintf could not format; the format text itself is returned
  // unchanged.
  if (n < 0) return format;
  std::string out(static_cast<std::size_t>(n), '\0');
  // Size n + 1 leaves room for the terminator, which lands in the slot std::string keeps past
  // size().
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string stl_raw_sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = stl_raw_vsprintf(format, args);
  va_end(args);
  return out;
}
}  // namespace MEM_DETAIL
