#pragma once
// Memory manager: the per-library memory tag, the default segment and string formatting.
#include <cstdarg>
#include <string>

class MEM_INITIALIZER {
 public:
  explicit MEM_INITIALIZER(const char* module_id);
  ~MEM_INITIALIZER();
  MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
  MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
  const char* module_id() const { return m_module_id; }

 private:
  const char* m_module_id;
};

struct MEM_SEGMENT {
  const char* name;
};

class MEM_MANAGER {
 public:
  static MEM_SEGMENT* get_default_segment();
};

namespace MEM_DETAIL {
// printf-style formatting into a string.
std::string stl_raw_sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string stl_raw_vsprintf(const char* format, va_list args);
}  // namespace MEM_DETAIL
