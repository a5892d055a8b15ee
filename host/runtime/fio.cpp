#include "host/runtime/fio.h"

#include <filesystem>
#include <mutex>

namespace {
std::mutex g_mutex;
std::string& working_folder() {
  static auto& folder = *new std::string;
  return folder;
}
}  // namespace

std::wstring fio_get_unc_full_path(const char* file_name) {
  const std::filesystem::path name(file_name ? file_name : "");
  if (name.is_absolute()) return name.lexically_normal().wstring();
  std::filesystem::path base;
  {
    std::lock_guard l(g_mutex);
    base = working_folder().empty() ? std::filesystem::current_path() : std::filesystem::path(working_folder());
  }
  return (base / name).lexically_normal().wstring();
}

namespace host::fio {
void set_working_folder(const std::string& folder) {
  std::lock_guard l(g_mutex);
  working_folder() = folder;
}
}  // namespace host::fio
