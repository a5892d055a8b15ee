#include "host/runtime/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace host {

namespace {
// As many links as the system follows in one lookup.
constexpr int k_max_links = 40;
// "." and six characters after the name.
constexpr std::size_t k_temporary_suffix = 7;
constexpr int k_temporary_attempts = 100;

class descriptor {
 public:
  explicit descriptor(int fd = -1) : m_fd(fd) {}
  ~descriptor() { close(); }
  descriptor(descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  descriptor& operator=(descriptor&& other) noexcept {
    if (this != &other) {
      close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }
  // A write the system deferred may fail only here.
  bool close() {
    const int fd = std::exchange(m_fd, -1);
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int m_fd;
};

// A file as its folder, held open, and its name there: every later step works relative to the
// folder, so that none needs a path longer than the one named.
struct place {
  descriptor folder;
  std::string name;
  std::optional<struct stat> existing;
};

bool enter(place& at, int from, std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string_view::npos ? std::string(".")
                             : slash == 0                     ? std::string("/")
                                                              : std::string(path.substr(0, slash));
  at.name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  at.folder = descriptor(::openat(from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return at.folder.ok() && !at.name.empty();
}

std::optional<std::string> read_link(const place& at) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(at.folder.get(), at.name.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// As the system does in a folder anyone may write and only owners delete from (such as /tmp): a
// link there is followed only when it is the follower's or the folder owner's, so that nobody's
// link steers another user's write.
bool may_follow(const place& at, const struct stat& link) {
  struct stat folder {};
  if (::fstat(at.folder.get(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file the path names once its links are followed, as an open follows them: an existing one,
// or the one an open would create. A link's target reads relative to the link's own folder.
std::optional<place> locate(const std::string& path) {
  place at;
  if (!enter(at, AT_FDCWD, path)) return std::nullopt;
  for (int links = 0; links <= k_max_links; ++links) {
    struct stat st {};
    if (::fstatat(at.folder.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::nullopt;
      return at;
    }
    if (!S_ISLNK(st.st_mode)) {
      at.existing = st;
      return at;
    }
    if (!may_follow(at, st)) return std::nullopt;
    const std::optional<std::string> target = read_link(at);
    place next;
    if (!target || !enter(next, at.folder.get(), *target)) return std::nullopt;
    at = std::move(next);
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A suffix unique enough that the exclusive create seldom tries again.
std::string temporary_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = counter.fetch_add(1) ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^
                    static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  x ^= x >> 31;
  static constexpr std::string_view k_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".";
  for (; suffix.size() < k_temporary_suffix; x /= k_letters.size()) suffix += k_letters[x % k_letters.size()];
  return suffix;
}

// The temporary beside the file, made afresh: never a name that exists, nor one a link holds. A
// name the folder only just takes is cut short, so that the temporary fits wherever the file does.
descriptor create_temporary(const place& at, mode_t mode, std::string& name, int& error) {
  long limit = ::fpathconf(at.folder.get(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const std::string stem = at.name.substr(
      0, static_cast<std::size_t>(limit) > k_temporary_suffix ? static_cast<std::size_t>(limit) - k_temporary_suffix : 0);
  for (int attempt = 0; attempt < k_temporary_attempts; ++attempt) {
    name = stem + temporary_suffix();
    descriptor fd(::openat(at.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.ok() || (error = errno) != EEXIST) return fd;
  }
  return descriptor();
}

// Where no temporary can stand in for the file, it is written where it is; its new length is
// claimed first, so that a full disk leaves the old text as it was.
bool write_in_place(descriptor fd, std::string_view text) {
  const auto size = static_cast<off_t>(text.size());
  if (size > 0 && ::posix_fallocate(fd.get(), 0, size) != 0) return false;
  const bool ok = write_all(fd.get(), text) && ::ftruncate(fd.get(), size) == 0;
  return fd.close() && ok;
}

// What the open keeps of the file it writes: its mode, and its owner where the writer may give
// the file back (root may; a user may keep a group of their own).
bool keep_attributes(int fd, const struct stat& old) {
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Left the writer's: only its owner or root could give it back.
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}
}  // namespace

bool write_file_whole(const std::string& path, const std::string& text) {
  // The open takes no longer path.
  if (path.size() >= PATH_MAX) return false;
  const std::optional<place> at = locate(path);
  if (!at) return false;
  const int folder = at->folder.get();
  const char* name = at->name.c_str();
  descriptor target;
  if (at->existing) {
    // Whatever the open refuses (a folder too) is left as it is.
    target = descriptor(::openat(folder, name, O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!target.ok()) return false;
    // A FIFO or a device cannot be replaced whole; it takes the text as the open would.
    if (!S_ISREG(at->existing->st_mode)) {
      const bool ok = write_all(target.get(), text);
      return target.close() && ok;
    }
    // Each name of a file with several is to show the new text.
    if (at->existing->st_nlink > 1) return write_in_place(std::move(target), text);
  }
  std::string temp_name;
  int error = 0;
  descriptor temp = create_temporary(*at, at->existing ? 0600 : 0666, temp_name, error);
  // A folder that takes no new name still lets the open write a file that may be written.
  if (!temp.ok()) return target.ok() && (error == EACCES || error == EPERM) && write_in_place(std::move(target), text);
  target.close();
  bool ok = (!at->existing || keep_attributes(temp.get(), *at->existing)) && write_all(temp.get(), text);
  ok = temp.close() && ok;
  ok = ok && ::renameat(folder, temp_name.c_str(), folder, name) == 0;
  if (!ok) ::unlinkat(folder, temp_name.c_str(), 0);
  return ok;
}

}  // namespace host
