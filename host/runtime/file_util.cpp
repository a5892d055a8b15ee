#include "host/runtime/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace host {

namespace {
constexpr std::string_view k_temporary_suffix = ".XXXXXX";

// The temporary sits beside the file, so that the rename stays within one file system. A name
// the folder only just takes leaves the suffix no room: its stem is then cut short, so that
// every name the file system accepts can be written.
std::vector<char> temporary_template(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = name_at == 0 ? std::string(".") : path.substr(0, name_at);
  long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(limit) > k_temporary_suffix.size()
                               ? static_cast<std::size_t>(limit) - k_temporary_suffix.size()
                               : 0;
  const std::size_t stem = std::min(path.size() - name_at, room);
  std::vector<char> temp(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(name_at + stem));
  temp.insert(temp.end(), k_temporary_suffix.begin(), k_temporary_suffix.end());
  temp.push_back('\0');
  return temp;
}
}  // namespace

bool write_file_whole(const std::string& path, const std::string& text) {
  std::vector<char> temp = temporary_template(path);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.data(), path.c_str()) == 0;
  if (!ok) std::remove(temp.data());
  return ok;
}

}  // namespace host
