#pragma once
// Counts of the work the stand-in does on the paths whose cost grows with the design, so
// that tests can check how the work grows without timing anything. Plain counters: one
// relaxed increment each, cleared by `reset` (tests do it in their fixture).
#include <atomic>
#include <cstdint>

namespace host::work {

struct counters {
  std::uint64_t symbol_interns = 0;  // symbols looked up or made from their text
  std::uint64_t merge_checks = 0;    // merge-legality checks and merge-key comparisons
  std::uint64_t list_nodes = 0;      // list and registration nodes visited by a search
  std::uint64_t tree_entries = 0;    // routing-tree entries visited
  std::uint64_t keyed_lookups = 0;   // settings and placement cells looked up by their key
  std::uint64_t total() const { return symbol_interns + merge_checks + list_nodes + tree_entries + keyed_lookups; }
};

namespace detail {
struct live_counters {
  std::atomic<std::uint64_t> symbol_interns{0};
  std::atomic<std::uint64_t> merge_checks{0};
  std::atomic<std::uint64_t> list_nodes{0};
  std::atomic<std::uint64_t> tree_entries{0};
  std::atomic<std::uint64_t> keyed_lookups{0};
};
// Constant-initialised, so counting works from any library's start-up on.
extern constinit live_counters g_live;
inline live_counters& live() { return g_live; }
inline void add(std::atomic<std::uint64_t>& counter, std::uint64_t n) { counter.fetch_add(n, std::memory_order_relaxed); }
}  // namespace detail

inline void count_symbol_intern() { detail::add(detail::live().symbol_interns, 1); }
inline void count_merge_check() { detail::add(detail::live().merge_checks, 1); }
inline void count_list_nodes(std::uint64_t n) { detail::add(detail::live().list_nodes, n); }
inline void count_tree_entry() { detail::add(detail::live().tree_entries, 1); }
inline void count_keyed_lookup() { detail::add(detail::live().keyed_lookups, 1); }

counters snapshot();
void reset();

}  // namespace host::work
