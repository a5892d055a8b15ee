/*
 * Answers placement and atom queries over a CDB atom netlist. NETLIST goes from atom id to atom to
 * location index, then to a block type through the route info and to a coordinate through its own
 * location table. ATOM_NETLIST_ABSTRACTION hands out per-visit views and nodes in recycled memory,
 * and passes coordinate queries to the NETLIST given by set_placement. A process-wide netlist
 * pointer and availability flag, guarded by one mutex, back both tbx_get_atom_cache and
 * PLACE_DB::get_atom. set_atom_cache_netlist swaps that pointer.
 */
#include "host/config/tbx_netlist.h"

#include <mutex>

#include "host/device/dygr.h"
#include "host/runtime/recycled.h"

namespace {
// Per thread: a view is made and dropped per atom visit, and a shared atomic count cost more
// than the view itself. The flows make and release their views on one thread.
thread_local int t_live_views = 0;
// Guards g_cache_netlist and g_cache_available; every reader and writer in this file takes it.
std::mutex g_cache_mutex;
// Null until set_atom_cache_netlist runs; with null, the atom cache answers null for every id and
// PLACE_DB::get_atom finds nothing.
const CDB_ATOM_NETLIST* g_cache_netlist = nullptr;
bool g_cache_available = true;
}  // namespace

namespace TBX_NETLIST {

NETLIST::NETLIST(const CDB_ATOM_NETLIST* netlist, const DYGR_ROUTE_INFO* route_info)
    : m_netlist(netlist), m_route_info(route_info) {}
NETLIST::~NETLIST() = default;

// A negative location index marks an unplaced atom, so an unknown id and an unplaced atom both
// come back null and the callers below share one miss path.
const CDB_ATOM_NODE* NETLIST::placed_atom(unsigned atom_id) const {
  const CDB_ATOM_NODE* atom = m_netlist ? m_netlist->find_atom(atom_id) : nullptr;
  return atom && atom->get_location_index() >= 0 ? atom : nullptr;
}

// The flag parameter is unused; only the atom's location and the route info decide the answer.
KSYM NETLIST::get_placed_block_type(unsigned atom_id, bool) const {
  const CDB_ATOM_NODE* atom = placed_atom(atom_id);
  return atom && m_route_info ? m_route_info->get_location_block_type(atom->get_location_index()) : KSYM();
}

DBCM_COORDINATE NETLIST::get_coordinate(unsigned atom_id, bool) const {
  const CDB_ATOM_NODE* atom = placed_atom(atom_id);
  if (!atom) return k_unplaced;
  // The table is keyed by location index and filled by set_location_coordinate, so a placed atom
  // whose location was never given a coordinate also reads as k_unplaced.
  auto it = m_coordinates.find(atom->get_location_index());
  return it == m_coordinates.end() ? k_unplaced : it->second;
}

ATOM_NODE_ABSTRACTION::ATOM_NODE_ABSTRACTION(CDB_ATOM_NODE* node) : m_node(node) { ++t_live_views; }
ATOM_NODE_ABSTRACTION::~ATOM_NODE_ABSTRACTION() { --t_live_views; }
// Allocation goes through the per-type recycler, so the frequent make-and-drop of views reuses
// memory; operator delete must hand the block back to the same recycler.
void* ATOM_NODE_ABSTRACTION::operator new(std::size_t size) { return host::recycled_new<ATOM_NODE_ABSTRACTION>(size); }
void ATOM_NODE_ABSTRACTION::operator delete(void* p, std::size_t size) noexcept {
  host::recycled_delete<ATOM_NODE_ABSTRACTION>(p, size);
}

void* NODE::operator new(std::size_t size) { return host::recycled_new<NODE>(size); }
void NODE::operator delete(void* p, std::size_t size) noexcept { host::recycled_delete<NODE>(p, size); }

ATOM_NETLIST_ABSTRACTION::~ATOM_NETLIST_ABSTRACTION() = default;

// Until set_placement is called, every atom reads as unplaced.
DBCM_COORDINATE ATOM_NETLIST_ABSTRACTION::get_coordinate(unsigned atom_id, bool placed) const {
  return m_placement ? m_placement->get_coordinate(atom_id, placed) : NETLIST::k_unplaced;
}

maybe_owned_ptr<ATOM_NODE_ABSTRACTION> ATOM_NETLIST_ABSTRACTION::get_node(unsigned id) const {
  CDB_ATOM_NODE* atom = m_netlist ? m_netlist->find_atom(id) : nullptr;
  if (!atom) return {};
  // The true flag marks the view as owned, so dropping the pointer destroys it, which also lowers
  // the thread's live-view count.
  return maybe_owned_ptr<ATOM_NODE_ABSTRACTION>(new ATOM_NODE_ABSTRACTION(atom), true);
}

TBX_AUTO_PTR<NODE> ATOM_NETLIST_ABSTRACTION::get_tbx_node(unsigned id) const {
  CDB_ATOM_NODE* atom = m_netlist ? m_netlist->find_atom(id) : nullptr;
  return atom ? std::make_unique<NODE>(atom) : nullptr;
}

}  // namespace TBX_NETLIST

// Each call builds a new cache object around the netlist pointer current at that moment, so a
// later set_atom_cache_netlist does not change caches already handed out.
std::shared_ptr<const TBX_ATOM_CACHE> tbx_get_atom_cache() {
  std::lock_guard l(g_cache_mutex);
  if (!g_cache_available) return nullptr;
  return std::make_shared<const TBX_ATOM_CACHE>(g_cache_netlist);
}

namespace {
// Depth-first search in atom order, descending into a blackbox's child netlist right after the
// blackbox itself, so the first match in that order wins.
const CDB_ATOM_NODE* atom_at(const CDB_ATOM_NETLIST& netlist, int location) {
  for (const CDB_ATOM_NODE* atom : netlist.get_atoms()) {
    if (atom->get_location_index() == location) return atom;
    if (atom->is_blackbox())
      if (const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist())
        if (const CDB_ATOM_NODE* inner = atom_at(*child, location)) return inner;
  }
  return nullptr;
}
}  // namespace

const CDB_ATOM_NODE* PLACE_DB::get_atom(int location) {
  std::lock_guard l(g_cache_mutex);
  // Negative locations are rejected first because unplaced atoms carry negative indices and would
  // otherwise match.
  if (!g_cache_netlist || location < 0) return nullptr;
  // The search runs under the lock, so the netlist cannot be swapped during it; the returned atom
  // is used after the lock is released.
  return atom_at(*g_cache_netlist, location);
}

namespace host::tbx {
void set_atom_cache_netlist(const CDB_ATOM_NETLIST* netlist) {
  std::lock_guard l(g_cache_mutex);
  g_cache_netlist = netlist;
  // Setting a netlist also undoes an earlier set_atom_cache_available(false).
  g_cache_available = true;
}
void set_atom_cache_available(bool available) {
  std::lock_guard l(g_cache_mutex);
  g_cache_available = available;
}
// Reads only the calling thread's counter.
int live_node_views() { return t_live_views; }
}  // namespace host::tbx
