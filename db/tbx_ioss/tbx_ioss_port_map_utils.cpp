/*
 * Maps atom ports of IO records onto block-level pins, finding each pin either in the routed
 * design of the record or by searching the route graph. TOP_LEVEL_ROUTE_VIEW walks a routed-design
 * tree, keeps only the edges that belong to one top-level graph level, and yields the leaves of
 * the resulting subtrees; tbx_ioss_top_level_route_end reads a route end from it and returns
 * k_tbx_ioss_no_gid when that does not settle the answer. Route-step, pin-name and has-edge
 * answers are cached per thread while the outermost tbx_ioss_routed_view_scope lives and
 * recomputed on every call outside one. route_port_mapper gathers one record's atom, port-map
 * database and map type, and the PLL and ICD mapping functions drive it port by port. The last
 * helpers fetch atom views and nodes of a record and resolve ports onto the RPI mux.
 */
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"

#include <iterator>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_route.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_routing.h"
#include "host/runtime/ktl.h"

// Follows device, then die info, then route info for the current device, asserting at each link,
// so callers may use the result without a null check.
DYGR_ROUTE_INFO* tbx_ioss_current_route_info() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  const DYGR_DIE_INFO* die = device->get_die_info().get_dygr_die_info();
  LIB_ASSERT(die != nullptr);
  DYGR_ROUTE_INFO* route_info = die->get_route_info();
  LIB_ASSERT(route_info != nullptr);
  return route_info;
}

namespace {
// A negative value other than -1: a route element, whose gid is the value without bit 31.
bool is_route_element(std::int32_t value) { return value < 0 && value != -1; }
}  // namespace

// ---- the routed design at one graph level ------------------------------------------------------

std::int32_t TOP_LEVEL_ROUTE_VIEW::value(int entry) const { return route_tree_value(*m_tree, entry); }

// A bound on every loop of the view: one more step than the tree has entries, so a sibling or next
// chain that loops back on itself still ends.
std::size_t TOP_LEVEL_ROUTE_VIEW::step_limit() const { return m_tree->size() + 1; }

// An edge is in view only when the child is a route element and the top-level graph of the
// parent-to-child edge equals m_level.
bool TOP_LEVEL_ROUTE_VIEW::is_in_view_edge(int parent, int child) const {
  const std::int32_t child_value = value(child);
  return is_route_element(child_value) &&
         m_route_info->get_top_level_graph_from_edge(value(parent), child_value, 0) == m_level;
}

// The view parent is the tree parent only when it is a route element and its edge to entry lies at
// m_level; otherwise entry is the root of a view subtree and -1 is returned.
int TOP_LEVEL_ROUTE_VIEW::parent(int entry) const {
  const int up = route_tree_parent(*m_tree, entry);
  if (up == -1) return -1;
  const std::int32_t up_value = value(up);
  return is_route_element(up_value) &&
                 m_route_info->get_top_level_graph_from_edge(up_value, value(entry), 0) == m_level
             ? up
             : -1;
}

// Scans the tree children of entry in sibling order, skipping those whose edge leaves the view; -1
// when none is found within the step limit.
int TOP_LEVEL_ROUTE_VIEW::first_in_view_child(int entry) const {
  std::size_t steps = 0;
  for (int child = route_tree_first_child(*m_tree, entry); child != -1 && steps++ < step_limit();
       child = route_tree_next_sibling(*m_tree, child))
    if (is_in_view_edge(entry, child)) return child;
  return -1;
}

// A view root has no view siblings; otherwise the scan of later tree siblings keeps only those
// joined in view to the same parent.
int TOP_LEVEL_ROUTE_VIEW::next_in_view_sibling(int entry) const {
  const int up = parent(entry);
  if (up == -1) return -1;
  std::size_t steps = 0;
  for (int sibling = route_tree_next_sibling(*m_tree, entry); sibling != -1 && steps++ < step_limit();
       sibling = route_tree_next_sibling(*m_tree, sibling))
    if (is_in_view_edge(up, sibling)) return sibling;
  return -1;
}

// Follows the first in-view child down to the leftmost leaf of entry's view subtree, e.g. R with
// in-view child A, and A with in-view child B and none below, gives B; an entry with no in-view
// child is its own leaf, and -1 comes back for -1 or past the step limit.
int TOP_LEVEL_ROUTE_VIEW::descend(int entry) const {
  for (std::size_t steps = 0; entry != -1; ++steps) {
    if (steps > step_limit()) return -1;
    const int child = first_in_view_child(entry);
    if (child == -1) return entry;
    entry = child;
  }
  return -1;
}

// Scans entries after entry in tree order for the next view root that is a route element with at
// least one in-view child, and returns that subtree's leftmost leaf; a route element with no
// in-view children starts no subtree and is skipped.
int TOP_LEVEL_ROUTE_VIEW::next_top(int entry) const {
  std::size_t steps = 0;
  for (int next = route_tree_next(*m_tree, entry); next != -1 && steps++ < step_limit();
       next = route_tree_next(*m_tree, next))
    if (is_route_element(value(next)) && parent(next) == -1 && first_in_view_child(next) != -1)
      return descend(next);
  return -1;
}

// The begin iterator is rootless (m_root -1): it covers every view subtree in tree order, starting
// with the one under the entry at index 0 when that entry qualifies.
TOP_LEVEL_ROUTE_VIEW::iterator TOP_LEVEL_ROUTE_VIEW::begin() const {
  if (m_tree->size() == 0) return end();
  const int root = route_tree_node_index(*m_tree, 0);
  if (is_route_element(value(root)) && first_in_view_child(root) != -1) return {this, descend(root), -1};
  return {this, next_top(root), -1};
}

// A rooted iterator covers only the leaves under entry; an entry with no in-view child yields
// itself once, because advance ends the walk when the current entry is the root.
TOP_LEVEL_ROUTE_VIEW::iterator TOP_LEVEL_ROUTE_VIEW::at(int entry) const { return {this, descend(entry), entry}; }

// Moves to the next leaf: the leftmost leaf under the nearest later in-view sibling of the current
// entry or of one of its ancestors. For a root R with leaf child A and child B over leaf C, the
// leaves come as A, then C, then the end.
void TOP_LEVEL_ROUTE_VIEW::advance(iterator& it) const {
  int entry = it.m_current;
  if (entry == -1) return;
  if (entry == it.m_root) {
    it.m_current = -1;
    return;
  }
  for (std::size_t steps = 0; steps < step_limit(); ++steps) {
    if (const int sibling = next_in_view_sibling(entry); sibling != -1) {
      it.m_current = descend(sibling);
      return;
    }
    const int up = parent(entry);
    if (up == -1) {
      // Out of the top of a view subtree: a rooted walk never gets here from inside its
      // root's subtree, so it ends; a rootless one goes on with the next subtree.
      it.m_current = it.m_root == -1 ? next_top(entry) : -1;
      return;
    }
    // Climbing back up to the root of a rooted walk ends it, so siblings of the root are never
    // visited.
    if (up == it.m_root) break;
    entry = up;
  }
  // Reached when the root is hit from below or the step limit runs out; either way the walk ends.
  it.m_current = -1;
}

// ---- the searches --------------------------------------------------------------------------------

namespace {
// (0, port) for ids with a routing node, (1, gid) after them.
using gid_order_key = std::tuple<int, std::uint64_t, std::uint32_t, unsigned>;

// Ids whose routing node has an unfolded instance port sort first, by port identity (high, then
// low); all other ids sort after them by gid. The last field is 0 for every port key, so two gids
// with the same port identity compare equal and a set keeps just one of them.
gid_order_key order_key(const DYGR_UDM_TRANSLATOR& translator, unsigned gid) {
  if (const UDM_ROUTING::NODE* node = translator.get_udm_routing_node(static_cast<int>(gid)))
    if (const UDM_UNFOLDED_INST_PORT* inst_port = node->get_unfolded_inst_port()) {
      const UDM_UNFOLDED_PORT_ID port = inst_port->get_unfolded_port(UDM_VIEW_TYPE_RANK(5)).get_identity();
      return {0, port.high, port.low, 0u};
    }
  return {1, 0u, 0u, gid};
}

}  // namespace

// Null for devices without the k_trait_udm_translator trait, which makes the set order plain gid
// order.
ROUTE_GID_SET::translator_ref ROUTE_GID_SET::current_translator() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  if (!DEV_PART_MANAGER().test_device_trait_of(device->get_basic_info().get_device_enum(), k_trait_udm_translator)) return nullptr;
  return DYGR_UDM_TRANSLATOR::obtain(device, nullptr);
}

bool ROUTE_GID_SET::less::operator()(unsigned a, unsigned b) const {
  // With no translator the set falls back to ordering by the raw gid value.
  if (!translator) return a < b;
  return order_key(*translator, a) < order_key(*translator, b);
}

ROUTE_GID_SET::ROUTE_GID_SET() : ROUTE_GID_SET(current_translator()) {}
ROUTE_GID_SET::ROUTE_GID_SET(translator_ref translator) : m_translator(translator), m_set(less{std::move(translator)}) {}

namespace {
// Searches from start over the given neighbours and stops at the first top-level BLC port; the
// result is whatever tbx_ioss_route_search returns for that search.
unsigned find_top_level(unsigned start, const auto& neighbours) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  return tbx_ioss_route_search(
      start, true, neighbours,
      [route_info](unsigned gid) {
        return route_info->is_top_level_blc_port(static_cast<int>(gid)) ? tbx_ioss_route_step::stop
                                                                         : tbx_ioss_route_step::go_on;
      },
      tbx_ioss_no_hop);
}
}  // namespace

// Same search over fanouts, which are enumerated with begin and end.
unsigned tbx_ioss_find_top_level_fanout(unsigned start, tbx_ioss_fanout_op begin, tbx_ioss_fanout_op end) {
  return find_top_level(start, tbx_ioss_fanout_ops{begin, end});
}

// Same search over fanins, which are enumerated with begin and end.
unsigned tbx_ioss_find_top_level_fanin(unsigned start, tbx_ioss_fanin_op begin, tbx_ioss_fanin_op end) {
  return find_top_level(start, tbx_ioss_fanin_ops{begin, end});
}

namespace {
// The answers of the outermost live scope of this thread; null outside any.
thread_local tbx_ioss_routed_views* t_routed_views = nullptr;

// The answer kept under `key` in the live scope's table (`table` picks it), asked once per
// scope; asked every time outside any scope.
template <class TABLE, class KEY, class ASK>
auto kept_answer(TABLE tbx_ioss_routed_views::tables::*table, const KEY& key, const ASK& ask) {
  // No live scope: nothing is cached and ask runs on every call.
  if (!t_routed_views) return ask();
  auto& answers = t_routed_views->answers().*table;
  // A key already answered in this scope returns the kept answer without running ask again.
  if (const auto it = answers.find(key); it != answers.end()) return it->second;
  const auto answer = ask();
  // The answer is stored only after ask has returned, so it is kept for the rest of the outermost
  // scope.
  answers.emplace(key, answer);
  return answer;
}

// A route step (a function) and the gid it was asked about.
template <class STEP>
tbx_ioss_routed_views::step_key step_key_of(STEP* step, unsigned gid) {
  // The key includes the function's address, so the same gid asked of two different step functions
  // keeps two separate answers.
  return {reinterpret_cast<std::uintptr_t>(step), gid};
}

bool view_has_edge(const TOP_LEVEL_ROUTE_VIEW& view, const CDB_RE_ROUTING* tree) {
  // Whether the view yields any leaf at all, kept per tree pointer for the live scope.
  return kept_answer(&tbx_ioss_routed_views::tables::has_edge, tree, [&] { return view.begin() != view.end(); });
}
}  // namespace

// Runs step(gid) at most once per key in a live scope; outside any scope it runs on each call.
unsigned tbx_ioss_reached(unsigned (*step)(unsigned gid), unsigned gid) {
  return kept_answer(&tbx_ioss_routed_views::tables::reached, step_key_of(step, gid),
                     [&] { return step(gid); });
}

KSYM tbx_ioss_pin_symbol(std::string (*pin_name)(unsigned gid), unsigned gid) {
  // The pin name is turned into a BCM symbol once per key within a scope, and the symbol is what
  // is kept.
  return kept_answer(&tbx_ioss_routed_views::tables::pins, step_key_of(pin_name, gid),
                     [&] { return tbx_ioss_bcm_symbol(pin_name(gid)); });
}

tbx_ioss_routed_view_scope::tbx_ioss_routed_view_scope(tbx_ioss_routed_views& answers)
    : m_outermost(t_routed_views == nullptr) {
  // Only the outermost scope installs its table; nested scopes read and fill the outer table, and
  // their own argument goes unused.
  if (m_outermost) t_routed_views = &answers;
}

tbx_ioss_routed_view_scope::~tbx_ioss_routed_view_scope() {
  // A nested scope leaves the outer table installed when it ends; only the outermost one clears
  // it.
  if (m_outermost) t_routed_views = nullptr;
}

// Reads where the level-1 route through gid ends in the record's routed design: towards the source
// it climbs to the root of the view subtree; otherwise it needs exactly one leaf below. Any
// unsettled case returns k_tbx_ioss_no_gid so that callers fall back to the route graph.
unsigned tbx_ioss_top_level_route_end(unsigned gid, const TBX_CONFIG* record, bool towards_source) {
  const std::shared_ptr<const TBX_RE_TO_TREE_ID_CACHE> cache = tbx_get_blc_re_gid_to_cdb_re_routing_id_cache();
  // Without the RE-gid-to-routing-id cache no tree entry can be found for gid.
  if (!cache) return k_tbx_ioss_no_gid;
  // Without a routed design there is nothing to read; the route graph decides.
  const CDB_RE_ROUTING* tree = record->get_routing();
  if (tree == nullptr || tree->get_dygr_route_info() == nullptr) return k_tbx_ioss_no_gid;
  // Level 1 is the only graph level this function looks at.
  const TOP_LEVEL_ROUTE_VIEW view(tree, tree->get_dygr_route_info(), 1);
  int entry = -1;
  // A gid that the cache does not place in any routing entry has no answer here.
  if (!cache->get_cdb_re_routing_id(static_cast<int>(gid), entry)) return k_tbx_ioss_no_gid;
  // Turns a tree entry into a global id by unmarking its stored element id and asking the current
  // route info for the global id.
  const auto gid_of = [tree](int at) {
    return static_cast<unsigned>(
        tbx_ioss_current_route_info()->get_global_id(0, dygr_unmark_element_id(route_tree_value(*tree, at))));
  };
  try {
    if (towards_source) {
      // A circle of folds cannot climb for ever: a tree has no more levels than entries.
      std::size_t steps = 0;
      // The loop re-reads the parent of the updated entry each step, so entry ends as the view
      // root, or at the step bound when climbing does not stop.
      for (int up = view.parent(entry); up != -1 && steps++ <= tree->size(); up = view.parent(entry)) entry = up;
      return gid_of(entry);
    }
    // A tree whose view has no leaf anywhere has no route end to read.
    if (!view_has_edge(view, tree)) return k_tbx_ioss_no_gid;
    const TOP_LEVEL_ROUTE_VIEW::iterator leaf = view.at(entry);
    if (leaf == view.end()) return k_tbx_ioss_no_gid;
    TOP_LEVEL_ROUTE_VIEW::iterator next = leaf;
    // More than one leaf means the route splits, e.g. an entry with two in-view leaf children, so
    // no single end exists.
    if (++next != view.end()) return k_tbx_ioss_no_gid;
    return gid_of(*leaf);
  } catch (const std::out_of_range& e) {
    // A routed design whose folds cannot be resolved answers nothing here.
    tbx_ioss_debug_line("Cannot read the routed design at RE gid = %u (%s); searching the route graph", gid,
                        e.what());
    return k_tbx_ioss_no_gid;
  }
}

// Returns the second of the element's two names in lower case; a missing element or a missing name
// is an internal error.
std::string tbx_ioss_route_element_pin_name(unsigned gid) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  const DYGR_ROUTE_ELEMENT* re = route_info->get_route_element(static_cast<int>(gid));
  if (!re) LIB_INTERNAL_ERROR("re");
  const char* first = nullptr;
  const char* second = nullptr;
  const bool ptrs_valid = route_info->get_element_names(re->get_element_enum(), re->get_index(), first, second) &&
                          first != nullptr && second != nullptr;
  if (!ptrs_valid) LIB_INTERNAL_ERROR("ptrs_valid");
  return stl_tolower(second);
}

// ---- port-map primitives ----------------------------------------------------------------------------

TBX_LOGICAL_PORT tbx_ioss_logical_port(int atom_id, const CDB_ATOM_ITERM* term) {
  // The port index is narrowed to 16 bits, and the last field is always 0 for terms.
  return {atom_id, static_cast<int>(term->get_port_symbol().get_handle()),
          static_cast<std::uint16_t>(term->get_port_index()), 0};
}

TBX_LOGICAL_PORT tbx_ioss_logical_port(int atom_id, const CDB_ATOM_OTERM* term) {
  return {atom_id, static_cast<int>(term->get_port_symbol().get_handle()),
          static_cast<std::uint16_t>(term->get_port_index()), 0};
}

namespace {
// Tolerates a null term, which counts as unconnected.
bool oterm_is_connected(const CDB_ATOM_OTERM* term) { return term != nullptr && cdb_is_connected(term, 1); }

template <class TERM>
void map_to_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record, int atom_id,
                const TERM* term, KSYM pin, TBX_PORT_MAP_TYPE_ENUM type) {
  db->map(tbx_ioss_logical_port(atom_id, term), device->get_bcm_port_id(record->get_instance_id(), pin), type);
}

template <class TERM>
void unmap(TBX_PORT_MAP_DB* db, int atom_id, const TERM* term, TBX_PORT_MAP_TYPE_ENUM type) {
  const TBX_LOGICAL_PORT key = tbx_ioss_logical_port(atom_id, term);
  // Map type 1 goes through unmap; every other type goes through timing_unmap.
  if (type == 1) db->unmap(key);
  else db->timing_unmap(key);
}
}  // namespace

void tbx_ioss_map_iterm_to_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record,
                               int atom_id, const CDB_ATOM_ITERM* term, KSYM pin, TBX_PORT_MAP_TYPE_ENUM type) {
  // An unconnected input is left out of the map.
  if (tbx_ioss_iterm_is_connected(term)) map_to_pin(db, device, record, atom_id, term, pin, type);
}

// An atom need not use every output a location offers: a missing term is skipped like an
// unconnected one.
void tbx_ioss_map_oterm_to_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record,
                               int atom_id, const CDB_ATOM_OTERM* term, KSYM pin, TBX_PORT_MAP_TYPE_ENUM type) {
  if (oterm_is_connected(term)) map_to_pin(db, device, record, atom_id, term, pin, type);
}

void tbx_ioss_unmap_iterm(TBX_PORT_MAP_DB* db, int atom_id, const CDB_ATOM_ITERM* term, TBX_PORT_MAP_TYPE_ENUM type) {
  if (tbx_ioss_iterm_is_connected(term)) unmap(db, atom_id, term, type);
}

void tbx_ioss_unmap_oterm(TBX_PORT_MAP_DB* db, int atom_id, const CDB_ATOM_OTERM* term, TBX_PORT_MAP_TYPE_ENUM type) {
  if (oterm_is_connected(term)) unmap(db, atom_id, term, type);
}

// Removes only the timing map of a connected input, whatever type it was mapped with.
void tbx_ioss_timing_unmap_iterm(TBX_PORT_MAP_DB* db, int atom_id, const CDB_ATOM_ITERM* term) {
  if (tbx_ioss_iterm_is_connected(term)) db->timing_unmap(tbx_ioss_logical_port(atom_id, term));
}

std::size_t tbx_ioss_count_port_maps_of_type(const PORT_MAP_RANGE& range) {
  // Counts the entries by walking the range from begin to end.
  return static_cast<std::size_t>(std::distance(range.begin(), range.end()));
}

std::string tbx_ioss_invert_port_message(const std::string& element_path, const std::string& port_name) {
  return lib::sprintf_text("Trying to invert port %s:%s, which doesn't connect to RPI mux!", element_path.c_str(),
                           port_name.c_str());
}

// ---- ports that reach the core through the route graph ---------------------------------------------

namespace {
// The BCM pin where the global clock crosses into the timing model.
constexpr const char* k_gclk_seam_pin = "io_m1_0_0__gclk_seam__gclk_a_4__buffer_out";

// The ports of one atom of a record, mapped with one map type.
struct route_port_mapper {
  const tbx_ioss_route_steps& steps;
  TBX_PORT_MAP_DB* db;
  const DBCM_DEVICE* device;
  const TBX_CONFIG* record;
  unsigned atom_id;
  TBX_PORT_MAP_TYPE_ENUM type;
  // These initialisers run in declaration order: view needs record and atom_id, atom needs view,
  // so moving these members above the fields they read would leave them reading uninitialised
  // values.
  maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION> view = tbx_ioss_atom_view(record, atom_id);
  const CDB_ATOM_NODE* atom = view->get_node();
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();

  int id() const { return static_cast<int>(atom_id); }
  int location() const { return atom->get_location_index(); }
  KSYM pin_of(unsigned target) const { return tbx_ioss_pin_symbol(steps.pin_name, target); }
  // The routed design first, the route graph when it does not settle the target.
  unsigned routed_or_fanout(unsigned gid) const {
    const unsigned target = tbx_ioss_top_level_route_end(gid, record, false);
    // A target from the routed design wins; the cached fanout step is asked only when it returns
    // k_tbx_ioss_no_gid.
    return target != k_tbx_ioss_no_gid ? target : tbx_ioss_reached(steps.fanout, gid);
  }

  void input(const CDB_ATOM_ITERM* term, unsigned gid, unsigned target, const char* not_found) const {
    // not_found is a format string that takes the gid as its only argument.
    if (target == k_tbx_ioss_no_gid) tbx_ioss_debug_line(not_found, gid);
    else tbx_ioss_map_iterm_to_pin(db, device, record, id(), term, pin_of(target), type);
  }
  void output(const CDB_ATOM_OTERM* term, unsigned gid, unsigned target, const char* not_found) const {
    if (target == k_tbx_ioss_no_gid) tbx_ioss_debug_line(not_found, gid);
    else tbx_ioss_map_oterm_to_pin(db, device, record, id(), term, pin_of(target), type);
  }
  // Uses index 0 of the port at the atom's location and finds the target only by the fanin step,
  // never from the routed design.
  void input_by_fanin(int port, const char* not_found) const {
    const auto gid = static_cast<unsigned>(route_info->get_input_port_gid(location(), port, 0));
    input(atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{port}, 0), gid, tbx_ioss_reached(steps.fanin, gid),
          not_found);
  }
};
}  // namespace

void tbx_ioss_map_input_by_fanin(const tbx_ioss_route_steps& steps, unsigned atom_id, const TBX_CONFIG* record,
                                 TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device,
                                 int port, const char* not_found) {
  // A temporary mapper serves just this one port.
  route_port_mapper{steps, db, device, record, atom_id, type}.input_by_fanin(port, not_found);
}

void tbx_ioss_map_output_routed_or_fanout(const tbx_ioss_route_steps& steps, unsigned atom_id,
                                          const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                          const DBCM_DEVICE* device, int port, const char* not_found) {
  const route_port_mapper m{steps, db, device, record, atom_id, type};
  const auto gid = static_cast<unsigned>(m.route_info->get_output_port_gid(m.location(), port, 0));
  // Outputs consult the routed design first, then the fanout step.
  m.output(m.atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, 0), gid, m.routed_or_fanout(gid), not_found);
}

void tbx_ioss_map_logical_pll_ports(const tbx_ioss_route_steps& steps, unsigned atom_id, const TBX_CONFIG* record,
                                    TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  const route_port_mapper m{steps, db, device, record, atom_id, type};
  // The reference clock and reset inputs are found by fanin alone.
  m.input_by_fanin(k_iport_pll_core_refclk,
                   "Cannot find a fanin at top level BLC port to port map to logical PLL coreclk input.  RE gid = %u");
  m.input_by_fanin(k_iport_pll_reset,
                   "Cannot find a fanin at top level BLC port to port map to logical PLL reset input.  RE gid = %u");
  // The locked output is found by the fanout step alone, without consulting the routed design.
  const auto locked = static_cast<unsigned>(m.route_info->get_output_port_gid(m.location(), k_oport_pll_locked, 0));
  m.output(m.atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{k_oport_pll_locked}, 0), locked,
           tbx_ioss_reached(steps.fanout, locked),
           "Cannot find a fanout at top level BLC port to port map to logical PLL locked output.  RE gid = %u");
  // A 16-bit index: a location cannot offer more outclk ports than that.
  for (std::uint16_t i = 0; i < 0xFFFF; ++i) {
    const int port_gid = m.route_info->get_output_port_gid(m.location(), k_oport_pll_outclk, i);
    // Stops at the first index with no port, so only outclk ports numbered contiguously from 0 are
    // mapped.
    if (port_gid == DEV_ILLEGAL_GLOBAL_ID) break;
    const auto gid = static_cast<unsigned>(port_gid);
    // Each outclk tries the routed design before the fanout step.
    const unsigned target = m.routed_or_fanout(gid);
    if (target == k_tbx_ioss_no_gid)
      tbx_ioss_debug_line(
          "Cannot find a fanout at top level BLC port to port map to logical PLL outclk%d output.  RE gid = %u",
          static_cast<int>(i), gid);
    else
      tbx_ioss_map_oterm_to_pin(db, device, record, m.id(),
                                m.atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{k_oport_pll_outclk}, i),
                                m.pin_of(target), type);
  }
  const CDB_ATOM_ITERM* gclk = m.atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_pll_refclk}, 0);
  // For map type 1 the refclk input is only unmapped here, and the function returns before any
  // seam mapping.
  if (type == 1) {
    tbx_ioss_unmap_iterm(db, m.id(), gclk, type);
    return;
  }
  // The timing model sees the global clock, and the PLL's enable register, at the seam.
  const KSYM seam = tbx_ioss_bcm_symbol(k_gclk_seam_pin);
  tbx_ioss_map_iterm_to_pin(db, device, record, m.id(), gclk, seam, type);
  // The register port pll_e_reg is mapped to the same seam pin as the clock input, with the same
  // type.
  db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(m.id(), "pll_e_reg", 0),
          device->get_bcm_port_id(record->get_instance_id(), seam), type);
}

void tbx_ioss_map_block_icd_port(const tbx_ioss_route_steps& steps, int direction, unsigned atom_id,
                                 const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                 const DBCM_DEVICE* device, const std::string& name) {
  const route_port_mapper m{steps, db, device, record, atom_id, type};
  // The ICD port is looked up by name at the atom's location; direction 1 is input, any other
  // value is treated as output.
  const int re_gid = m.route_info->get_block_icd_port_gid(m.location(), direction, name);
  // Checked before decoding: an illegal id names no port.
  if (!(re_gid != DEV_ILLEGAL_GLOBAL_ID)) LIB_INTERNAL_ERROR("re_gid != DEV_ILLEGAL_GLOBAL_ID");
  const auto gid = static_cast<unsigned>(re_gid);
  if (direction == 1) {
    // Decoding the gid yields the port type and index used to pick the atom's term.
    const DYGR_PORT_LOCATION port = m.route_info->decode_input_port_gid(re_gid);
    m.input(m.atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{port.port_type}, port.port_index), gid,
            tbx_ioss_reached(steps.fanin, gid),
            "Cannot find a fanin at top level BLC port to port map to IOPLL input.  RE gid = %u");
  } else {
    const DYGR_PORT_LOCATION port = m.route_info->decode_output_port_gid(re_gid);
    // Outputs again prefer the routed design over the fanout step.
    m.output(m.atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port.port_type}, port.port_index), gid,
             m.routed_or_fanout(gid),
             "Cannot find a fanout at top level BLC port to port map to IOPLL output.  RE gid = %u");
  }
}

void tbx_ioss_map_block_icd_ports(const tbx_ioss_route_steps& steps, unsigned atom_id, const TBX_CONFIG* record,
                                  TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  const int location = tbx_ioss_atom_view(record, atom_id)->get_node()->get_location_index();
  // Inputs (1) are mapped before outputs (2), each with the names this location lists for that
  // direction.
  for (const int direction : {1, 2}) {
    // A fresh list for each direction, so names from inputs never leak into the output pass.
    std::vector<std::string> names;
    tbx_ioss_current_route_info()->get_block_icd_port_names(names, location, direction);
    for (const std::string& name : names)
      tbx_ioss_map_block_icd_port(steps, direction, atom_id, record, db, type, device, name);
  }
}

// ---- records' atoms and RPI ports --------------------------------------------------------------------

maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION> tbx_ioss_atom_view(const TBX_CONFIG* record, unsigned atom_id) {
  // Both the netlist and the node view are asserted present, so callers can dereference the result
  // directly.
  LIB_ASSERT(record->get_netlist() != nullptr);
  maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION> view = record->get_netlist()->get_node(atom_id);
  LIB_ASSERT(view && view->get_node() != nullptr);
  return view;
}

TBX_NETLIST::TBX_AUTO_PTR<TBX_NETLIST::NODE> tbx_ioss_record_node(const TBX_CONFIG* record, unsigned atom_id) {
  LIB_ASSERT(record->get_netlist() != nullptr);
  // Asserts the node exists before handing it out, so callers skip the null check.
  TBX_NETLIST::TBX_AUTO_PTR<TBX_NETLIST::NODE> node = record->get_netlist()->get_tbx_node(atom_id);
  LIB_ASSERT(node != nullptr);
  return node;
}

std::optional<std::uint64_t> tbx_ioss_single_top_level_port(const TBX_PORT_MAP_DB* db, const TBX_LOGICAL_PORT& key) {
  // Only map type 1 is read.
  const PORT_MAP_RANGE entries = db->get(key, TBX_PORT_MAP_TYPE_ENUM{1});
  // Zero maps or several maps of that type both give no answer.
  if (tbx_ioss_count_port_maps_of_type(entries) != 1) return std::nullopt;
  return entries.front();
}

// Resolves port onto the port that joins the RPI mux; when the tracer finds nothing between them,
// it translates backwards through the record's BLC walker instead. An unresolved result is an
// internal error naming the port.
std::uint64_t tbx_ioss_rpi_mux_port(std::uint64_t port, const TBX_CONFIG* record, const DBCM_DEVICE* device,
                                    std::uint64_t (*fallback)(std::uint64_t)) {
  const TBX_RE_NETWORK_TRACER& tracer = get_re_network_tracer();
  std::uint64_t mux_port = tracer.get_port_connect_to_rpi_mux(port);
  if (mux_port == port) {
    // Nothing lies between on this side of the block: translate through the block level.
    const TBX_BLC_WALKER* walker = record->get_blc_walker();
    if (walker == nullptr) LIB_INTERNAL_ERROR("BLC_WALKER is not set!");
    const int block_gid = walker->perform_backward_port_translation(tracer.get_port_re_gid(port));
    // fallback is used only when the backward translation gives an illegal id and a fallback is
    // given; otherwise the tracer converts block_gid as it stands.
    mux_port = block_gid == DEV_ILLEGAL_GLOBAL_ID && fallback ? fallback(port) : tracer.get_re_port_id(block_gid);
  }
  // No chip port means the port cannot be inverted at the mux, which is reported with its element
  // path and port name.
  if (mux_port == TBX_NO_CHIP_PORT) {
    const std::string text = tbx_ioss_invert_port_message(
        device->get_element_path(device->get_port_element(port), "/", true, false), device->get_port_name(port));
    LIB_INTERNAL_ERROR(text.c_str());
  }
  return mux_port;
}
