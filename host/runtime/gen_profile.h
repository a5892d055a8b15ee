#pragma once
// General utility library: profiling bins. Every open and close is recorded.
#include <string>
#include <vector>

class GEN_PROFILE_BINS {
 public:
  static void open_with_tag(const char* tag, const char* bin, int max_depth, void* reserved);
  static void close(const char* bin);
};

namespace host::profile {
struct event {
  bool open;
  std::string tag;  // empty for a close
  std::string bin;
  int limit = 0;    // 0 for a close
};
std::vector<event> events();
// Bins opened and not yet closed, innermost last.
std::vector<std::string> open_bins();
void clear();
}  // namespace host::profile
