// The settings reader against a settings file swapped for a FIFO while it reads. This program
// puts its own stat and open in front of the C library's (the reader's calls reach them
// first): the first of them to see the armed path swaps the regular file there for a FIFO,
// stat just after it answered, open just before it opens. A reader that checks the name and
// then opens it would wait on the FIFO for a writer; a writer thread opens and closes the FIFO
// to end that wait, so such a reader reads an empty file instead of hanging the test.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdarg>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "host/runtime/cfg.h"

namespace {

struct swap_state {
  std::mutex mutex;
  std::condition_variable changed;
  std::string armed;  // the path to swap at the first look; empty when none
  bool fifo = false;  // the path is a FIFO now
  bool done = false;  // the read is over
};

swap_state& state() {
  static auto& s = *new swap_state;
  return s;
}

void swap_if_armed(const char* path) {
  swap_state& s = state();
  std::lock_guard l(s.mutex);
  if (s.armed.empty() || !path || s.armed != path) return;
  s.armed.clear();
  ::unlink(path);
  s.fifo = ::mkfifo(path, 0600) == 0;
  s.changed.notify_all();
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict info) noexcept {
  static const auto next = real<int (*)(const char*, struct stat*)>("stat");
  const int answer = next(path, info);
  swap_if_armed(path);
  return answer;
}

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    std::va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  swap_if_armed(path);
  static const auto next = real<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

namespace {

enum class swap_time { before_the_read, at_the_first_look };

struct swap_case {
  const char* name;
  swap_time when;
};
void PrintTo(const swap_case& c, std::ostream* os) { *os << c.name; }

class settings_file_swap : public ::testing::TestWithParam<swap_case> {
 protected:
  void SetUp() override {
    host::cfg::clear();
    std::lock_guard l(state().mutex);
    state().armed.clear();
    state().fifo = false;
    state().done = false;
  }
  void TearDown() override { ::unlink(m_path.c_str()); }

  // Reads the settings file at m_path while a writer thread stands by to open the FIFO there.
  bool load(host::cfg::load_error* error) {
    swap_state& s = state();
    std::thread writer([&s, path = m_path] {
      std::unique_lock l(s.mutex);
      s.changed.wait(l, [&s] { return s.fifo || s.done; });
      if (!s.fifo) return;
      l.unlock();
      if (const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); fd != -1) ::close(fd);
    });
    const bool loaded = host::cfg::load_file(m_path, error);
    {
      std::lock_guard l(s.mutex);
      s.done = true;
    }
    s.changed.notify_all();
    // Our own reader lets a writer still waiting for one finish.
    const int reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader != -1) ::close(reader);
    return loaded;
  }

  std::string m_path = ::testing::TempDir() + "swapped_settings_" + GetParam().name + ".ini";
};

TEST_P(settings_file_swap, a_fifo_is_refused_without_waiting_for_a_writer) {
  ::unlink(m_path.c_str());
  std::ofstream(m_path) << "swapped_key = on\n";
  {
    std::lock_guard l(state().mutex);
    state().armed = m_path;
  }
  if (GetParam().when == swap_time::before_the_read) swap_if_armed(m_path.c_str());
  host::cfg::load_error error;
  EXPECT_FALSE(load(&error));
  EXPECT_EQ(error.text(), m_path + ": not a regular file");
  struct stat info {};
  ASSERT_EQ(::lstat(m_path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the file was never swapped";
  EXPECT_FALSE(cfg_is_on("swapped_key", false));
}

INSTANTIATE_TEST_SUITE_P(, settings_file_swap,
                         ::testing::Values(swap_case{"fifo_from_the_start", swap_time::before_the_read},
                                           swap_case{"file_swapped_at_the_first_look", swap_time::at_the_first_look}),
                         [](const ::testing::TestParamInfo<swap_case>& info) { return std::string(info.param.name); });

}  // namespace
