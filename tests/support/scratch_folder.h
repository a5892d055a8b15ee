#pragma once
// A fresh folder, the working folder for the files a test writes while it lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runtime/fio.h"

namespace test {

// The process id keeps test processes that run at the same time out of each other's folders.
// The name is bytes, as a user's folder may be: anything but "/" and NUL.
class scratch_folder {
 public:
  explicit scratch_folder(const std::string& name)
      : m_path(std::filesystem::path(::testing::TempDir()) / (name + "." + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
    host::fio::set_working_folder(m_path.string());
  }
  ~scratch_folder() {
    host::fio::set_working_folder("");
    std::filesystem::remove_all(m_path);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string read(const std::string& file) const {
    std::ifstream in(m_path / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names of the files in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace test
