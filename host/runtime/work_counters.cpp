/*
 * Defines the shared counters and reads or clears them with relaxed atomics. snapshot loads each
 * counter separately, so while other threads are counting, the five values need not come from the
 * same instant, and reset can interleave with increments.
 */
#include "host/runtime/work_counters.h"

namespace host::work {

constinit detail::live_counters detail::g_live;

counters snapshot() {
  const detail::live_counters& c = detail::live();
  return {c.symbol_interns.load(std::memory_order_relaxed), c.merge_checks.load(std::memory_order_relaxed),
          c.list_nodes.load(std::memory_order_relaxed), c.tree_entries.load(std::memory_order_relaxed),
          c.keyed_lookups.load(std::memory_order_relaxed)};
}

void reset() {
  detail::live_counters& c = detail::live();
  c.symbol_interns.store(0, std::memory_order_relaxed);
  c.merge_checks.store(0, std::memory_order_relaxed);
  c.list_nodes.store(0, std::memory_order_relaxed);
  c.tree_entries.store(0, std::memory_order_relaxed);
  c.keyed_lookups.store(0, std::memory_order_relaxed);
}

}  // namespace host::work
