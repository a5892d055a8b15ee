/*
 * Keeps one process-wide list of call entries behind a mutex: log_call appends, call_log copies
 * the whole list out, clear_call_log empties it, and find_call scans forward from an index.
 */
#include "host/runtime/call_log.h"

#include <mutex>

namespace host {
namespace {
// Never destroyed, so logging keeps working from code that runs during static destruction.
std::mutex& log_mutex() {
  static auto& m = *new std::mutex;
  return m;
}
std::vector<std::string>& entries() {
  static auto& v = *new std::vector<std::string>;
  return v;
}
}  // namespace

void log_call(std::string entry) {
  std::lock_guard lock(log_mutex());
  entries().push_back(std::move(entry));
}
std::vector<std::string> call_log() {
  std::lock_guard lock(log_mutex());
  return entries();
}
void clear_call_log() {
  std::lock_guard lock(log_mutex());
  entries().clear();
}
int find_call(const std::string& entry, int from) {
  std::lock_guard lock(log_mutex());
  const auto& v = entries();
  for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < v.size(); ++i)
    if (v[i] == entry) return static_cast<int>(i);
  return -1;
}
}  // namespace host
