/*
 * Logs every bin open and close and keeps the bins still open, both under one mutex and never
 * destroyed; readers get copies, and clear empties both. A null tag or bin is recorded as empty
 * text.
 */
#include "host/runtime/gen_profile.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex g_mutex;
// Never destroyed, like every registry a plug-in may touch while it unloads.
std::vector<host::profile::event>& g_events = *new std::vector<host::profile::event>;
std::vector<std::string>& g_open = *new std::vector<std::string>;
}  // namespace

void GEN_PROFILE_BINS::open_with_tag(const char* tag, const char* bin, int limit, void*) {
  std::lock_guard l(g_mutex);
  g_events.push_back({true, tag ? tag : "", bin ? bin : "", limit});
  g_open.emplace_back(bin ? bin : "");
}

void GEN_PROFILE_BINS::close(const char* bin) {
  std::lock_guard l(g_mutex);
  const std::string name = bin ? bin : "";
  g_events.push_back({false, "", name, 0});
  auto it = std::find(g_open.rbegin(), g_open.rend(), name);
  // Erases the innermost match: with a, b, a open, closing a removes the last a; an unmatched
  // close is only logged.
  if (it != g_open.rend()) g_open.erase(std::next(it).base());
}

namespace host::profile {
std::vector<event> events() {
  std::lock_guard l(g_mutex);
  return g_events;
}
std::vector<std::string> open_bins() {
  std::lock_guard l(g_mutex);
  return g_open;
}
void clear() {
  std::lock_guard l(g_mutex);
  g_events.clear();
  g_open.clear();
}
}  // namespace host::profile
