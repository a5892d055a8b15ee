#pragma once
// The top-level route search and the port-map primitives that every IO bank config creator
// builds its port maps from.
//
// Route element ids (gids) are unsigned here; k_tbx_ioss_no_gid means none. Neighbour ids
// always carry bit 31 (dygr_mark_element_id); a start gid is used as the caller gives it.
// The route graph is the current device's, looked up at each use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "host/config/tbx_netlist.h"
#include "host/config/tbx_port_map.h"
#include "host/device/dygr.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;
class DBCM_DEVICE;
class TBX_CONFIG;

inline constexpr unsigned k_tbx_ioss_no_gid = static_cast<unsigned>(DEV_ILLEGAL_GLOBAL_ID);

// The current device's route graph; never null.
DYGR_ROUTE_INFO* tbx_ioss_current_route_info();

// ---- the routed design at one graph level --------------------------------------------------
// A view of a routing tree restricted to the edges of one graph level (1: top level).
//  - An in-view edge runs from P to its child C when C's value is a route element and the
//    edge (P's value, C's value) lies on the level.
//  - The in-view parent of C is its parent P when P's value is a route element and the edge
//    lies on the level; else none (-1). (The edge asks about the child, the parent about
//    the parent.)
//  - A view leaf has no in-view children; descending follows first in-view children down
//    to a leaf.
// Walks never take more steps than the tree has entries; a malformed tree (folds that
// form a circle) ends them. The tree's own steps throw std::out_of_range for a fold that
// cannot be resolved; the view lets that through to its caller.
class TOP_LEVEL_ROUTE_VIEW {
 public:
  // The view leaves of an entry's in-view subtree in pre-order (rooted, from `at`), or of
  // the whole view (rootless, from `begin`). The end has entry -1.
  class iterator {
   public:
    int operator*() const { return m_current; }
    int root() const { return m_root; }
    iterator& operator++() {
      m_view->advance(*this);
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.m_view == b.m_view && a.m_current == b.m_current;
    }

   private:
    friend class TOP_LEVEL_ROUTE_VIEW;
    iterator(const TOP_LEVEL_ROUTE_VIEW* view, int current, int root)
        : m_view(view), m_current(current), m_root(root) {}
    const TOP_LEVEL_ROUTE_VIEW* m_view;
    int m_current;
    int m_root;
  };

  TOP_LEVEL_ROUTE_VIEW(const CDB_RE_ROUTING* tree, const DYGR_ROUTE_INFO* route_info, DYGR_GRAPH_TYPE level)
      : m_tree(tree), m_route_info(route_info), m_level(level) {}

  // The first entry of the tree in pre-order that is a route element with an in-view
  // child, descended; the end when the view has no edge.
  iterator begin() const;
  iterator end() const { return {this, -1, -1}; }
  // Descends from `entry`, which is the root of the walk.
  iterator at(int entry) const;
  int parent(int entry) const;
  bool is_in_view_edge(int parent, int child) const;

 private:
  std::int32_t value(int entry) const;
  int first_in_view_child(int entry) const;
  int next_in_view_sibling(int entry) const;
  int descend(int entry) const;
  // The next route element in pre-order after `entry` that tops a view subtree, descended.
  int next_top(int entry) const;
  void advance(iterator& it) const;
  std::size_t step_limit() const;

  const CDB_RE_ROUTING* m_tree;
  const DYGR_ROUTE_INFO* m_route_info;
  DYGR_GRAPH_TYPE m_level;
};

// ---- the searches -------------------------------------------------------------------------
// The gids a search meets in one expansion, ordered and without repeats. On devices with
// device trait 44, ids whose design-model routing nodes lead to the same unfolded port
// count as one (the first inserted stays), ordered by that port; ids without a routing
// node follow, by gid. Without the trait: ascending gid.
class ROUTE_GID_SET {
 public:
  using translator_ref = std::shared_ptr<const DYGR_UDM_TRANSLATOR>;
  struct less {
    translator_ref translator;
    bool operator()(unsigned a, unsigned b) const;
  };
  using set_type = std::set<unsigned, less>;

  // The translator of the current device when it has device trait 44.
  ROUTE_GID_SET();
  static translator_ref current_translator();
  explicit ROUTE_GID_SET(translator_ref translator);

  std::pair<set_type::const_iterator, bool> insert(unsigned id) { return m_set.insert(id); }
  set_type::const_iterator begin() const { return m_set.begin(); }
  set_type::const_iterator end() const { return m_set.end(); }
  std::size_t size() const { return m_set.size(); }

 private:
  translator_ref m_translator;
  set_type m_set;
};

// {gid, depth}, first in first out.
using ROUTE_SEARCH_QUEUE = host::search_queue<std::pair<unsigned, std::uint64_t>>;

// Neighbours deeper than this are not expanded.
inline constexpr std::uint64_t k_tbx_ioss_route_search_depth = 20;

using tbx_ioss_fanout_op = ROUTE_FANOUT_ITERATOR (DYGR_ROUTE_INFO::*)(int) const;
using tbx_ioss_fanin_op = ROUTE_FANIN_ITERATOR (DYGR_ROUTE_INFO::*)(int, int) const;

// The neighbours of a gid through a pair of neighbour operations (fan-in walks in mode 0,
// the route elements' own edges), as a (first, last) pair.
struct tbx_ioss_fanin_ops {
  tbx_ioss_fanin_op begin;
  tbx_ioss_fanin_op end;
  auto operator()(const DYGR_ROUTE_INFO& info, int gid) const {
    return std::pair((info.*begin)(gid, 0), (info.*end)(gid, 0));
  }
};
struct tbx_ioss_fanout_ops {
  tbx_ioss_fanout_op begin;
  tbx_ioss_fanout_op end;
  auto operator()(const DYGR_ROUTE_INFO& info, int gid) const {
    return std::pair((info.*begin)(gid), (info.*end)(gid));
  }
};

// What a search does with the item it takes from the queue.
enum class tbx_ioss_route_step {
  go_on,  // expand it (within the depth limit)
  stop,   // the search answers it
  leaf,   // neither answered nor expanded
};

// The breadth-first search that every route search of the library runs. From {start, 0},
// each item taken from the front is judged by `visit`; an item to go on with is expanded
// only below the depth limit (20 unless given), first through `hop` (which answers the gid to expand, or
// nothing; it may queue items itself through the enqueue function it is given), then
// through its neighbours, each with bit 31 set: in ROUTE_GID_SET order when `ordered`, else
// in the route graph's order. Answers the gid `visit` stopped at, or k_tbx_ioss_no_gid.
//
// A gid is queued once: a later copy would be judged and expanded exactly like the first
// one, only deeper, so the answers do not change, and loops in the route graph no longer
// multiply the queue up to the depth limit.
template <class NEIGHBOURS, class VISIT, class HOP>
unsigned tbx_ioss_route_search(unsigned start, bool ordered, const NEIGHBOURS& neighbours_of, VISIT&& visit,
                               HOP&& hop, std::uint64_t depth_limit = k_tbx_ioss_route_search_depth) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  ROUTE_SEARCH_QUEUE queue{{start, 0}};
  host::small_id_set<unsigned> queued(start);
  // The current device does not change within a search: its translator is asked once.
  std::optional<ROUTE_GID_SET::less> order;
  // An expansion's neighbours in ROUTE_GID_SET order, each with its position: ids the order
  // finds equivalent keep the first of them, as the set keeps it, without a tree per expansion.
  boost::container::small_vector<std::pair<unsigned, unsigned>, 8> ranked;
  for (; !queue.empty(); queue.pop_front()) {
    const auto [gid, depth] = queue.front();
    const auto enqueue = [&queue, &queued, next = depth + 1](unsigned id) {
      if (queued.insert(id)) queue.emplace_back(id, next);
    };
    const tbx_ioss_route_step step = visit(gid);
    if (step == tbx_ioss_route_step::stop) return gid;
    if (step == tbx_ioss_route_step::leaf || depth >= depth_limit) continue;
    const std::optional<unsigned> expanded = hop(gid, enqueue);
    if (!expanded) continue;
    const auto [first, last] = neighbours_of(*route_info, static_cast<int>(*expanded));
    if (ordered) {
      if (!order) order.emplace(ROUTE_GID_SET::less{ROUTE_GID_SET::current_translator()});
      ranked.clear();
      for (auto it = first; it != last; ++it)
        ranked.emplace_back(static_cast<unsigned>(dygr_mark_element_id(*it)), static_cast<unsigned>(ranked.size()));
      std::sort(ranked.begin(), ranked.end(), [&order](const auto& a, const auto& b) {
        if ((*order)(a.first, b.first)) return true;
        if ((*order)(b.first, a.first)) return false;
        return a.second < b.second;
      });
      for (std::size_t i = 0; i < ranked.size(); ++i)
        if (i == 0 || (*order)(ranked[i - 1].first, ranked[i].first)) enqueue(ranked[i].first);
    } else {
      for (auto it = first; it != last; ++it) enqueue(static_cast<unsigned>(dygr_mark_element_id(*it)));
    }
  }
  return k_tbx_ioss_no_gid;
}

// No hop: a search expands the gid it took.
inline constexpr auto tbx_ioss_no_hop = [](unsigned gid, const auto&) { return std::optional<unsigned>(gid); };

// Breadth first from `start` to the first top-level BLC port, expanding through the given
// neighbour operations; k_tbx_ioss_no_gid when none lies within the depth limit. The
// start itself is tested first and answered as given; other answers carry bit 31.
unsigned tbx_ioss_find_top_level_fanout(unsigned start, tbx_ioss_fanout_op begin, tbx_ioss_fanout_op end);
unsigned tbx_ioss_find_top_level_fanin(unsigned start, tbx_ioss_fanin_op begin, tbx_ioss_fanin_op end);

// The end of the record's routed net at the top level, through the shared gid-to-tree
// cache: towards the source, the topmost entry reached by climbing top-level-fed entries
// from the entry of `gid` (that entry itself when it is not top-level-fed); towards the
// sink, the single view leaf below it. k_tbx_ioss_no_gid when the cache, the entry or a
// single leaf is missing, or the routed design cannot be read (a debug line says so).
unsigned tbx_ioss_top_level_route_end(unsigned gid, const TBX_CONFIG* record, bool towards_source);

// Whether a routed design's top-level view has an edge, by routing tree. Finding out walks
// the tree from its start; a creator module keeps these answers for its flow, as the routed
// design does not change during one, so each tree is walked once rather than once per
// record and port-map pass (the module forgets them when the flow ends).
struct tbx_ioss_routed_views {
  // The route graph does not change during a flow either: a route step's answer (the gid
  // a search reaches, the pin symbol of a gid) is kept per step and gid.
  using step_key = std::pair<std::uintptr_t, unsigned>;
  struct step_key_hash {
    std::size_t operator()(const step_key& k) const noexcept {
      return host::hash_ids({k.first, k.second});
    }
  };
  // Answers are only added until all are forgotten, so their entries come from one arena,
  // dropped whole.
  struct tables {
    explicit tables(std::pmr::memory_resource* arena) : has_edge(arena), reached(arena), pins(arena) {}
    // Whether a routing tree's top-level view has an edge.
    std::pmr::unordered_map<const CDB_RE_ROUTING*, bool> has_edge;
    std::pmr::unordered_map<step_key, unsigned, step_key_hash> reached;
    std::pmr::unordered_map<step_key, KSYM, step_key_hash> pins;
  };

  tbx_ioss_routed_views() = default;
  // A copy of a module starts without answers: they are asked again.
  tbx_ioss_routed_views(const tbx_ioss_routed_views&) {}
  tbx_ioss_routed_views& operator=(const tbx_ioss_routed_views&) {
    clear();
    return *this;
  }

  tables& answers() { return *m_tables; }
  void clear() {
    m_tables.reset();
    m_arena.release();
    m_tables.emplace(&m_arena);
  }

 private:
  std::pmr::monotonic_buffer_resource m_arena;
  std::optional<tables> m_tables{std::in_place, &m_arena};
};

// While one lives on this thread, the sink side above asks whether a routed design's
// top-level view has an edge once per routing tree rather than once per call, and the port
// maps' route steps answer once per gid (tbx_ioss_reached, tbx_ioss_pin_symbol). Scopes
// nest; the outermost one keeps the answers: in its own tables, or in the module's given to it.
class tbx_ioss_routed_view_scope {
 public:
  tbx_ioss_routed_view_scope() : tbx_ioss_routed_view_scope(m_own) {}
  explicit tbx_ioss_routed_view_scope(tbx_ioss_routed_views& answers);
  ~tbx_ioss_routed_view_scope();
  tbx_ioss_routed_view_scope(const tbx_ioss_routed_view_scope&) = delete;
  tbx_ioss_routed_view_scope& operator=(const tbx_ioss_routed_view_scope&) = delete;

 private:
  tbx_ioss_routed_views m_own;
  bool m_outermost;
};

// The top-level port that the record's routed design leads `gid` to, when it leads to
// exactly one; else k_tbx_ioss_no_gid (then the caller searches the route graph).
inline unsigned tbx_ioss_cached_top_level_fanout(unsigned gid, const TBX_CONFIG* record) {
  return tbx_ioss_top_level_route_end(gid, record, false);
}

// The pin a route element stands for: its second name, lower case.
std::string tbx_ioss_route_element_pin_name(unsigned gid);

// ---- ports that reach the core through the route graph --------------------------------------
// How a bank kind finds the top-level pin of a route element: its two searches and the pin
// name of an element. An output is asked of the record's routed design first where the
// kinds agree it may be (outclks, block ICD outputs).
struct tbx_ioss_route_steps {
  unsigned (*fanin)(unsigned gid);
  unsigned (*fanout)(unsigned gid);
  std::string (*pin_name)(unsigned gid);
};
// A step's answer for the gid, asked once per flow while a routed-view scope lives.
unsigned tbx_ioss_reached(unsigned (*step)(unsigned gid), unsigned gid);
// The BCM symbol of the gid's pin name.
KSYM tbx_ioss_pin_symbol(std::string (*pin_name)(unsigned gid), unsigned gid);
// One input (index 0) to the pin its fan-in search reaches, and one output (index 0) to the
// pin of its routed design or else its fan-out search; `not_found` (with the gid) when none.
void tbx_ioss_map_input_by_fanin(const tbx_ioss_route_steps& steps, unsigned atom_id, const TBX_CONFIG* record,
                                 TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device,
                                 int port, const char* not_found);
void tbx_ioss_map_output_routed_or_fanout(const tbx_ioss_route_steps& steps, unsigned atom_id,
                                          const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                          const DBCM_DEVICE* device, int port, const char* not_found);
// A LOGICAL_PLL atom's coreclk, reset, locked and outclk ports to the top-level pins their
// routes reach; its reference clock to the global-clock seam (timing) or unmapped (top level).
void tbx_ioss_map_logical_pll_ports(const tbx_ioss_route_steps& steps, unsigned atom_id, const TBX_CONFIG* record,
                                    TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
// The atom port behind a named block ICD port of the atom's place block (direction 1
// input, 2 output) to the top-level pin its route reaches.
void tbx_ioss_map_block_icd_port(const tbx_ioss_route_steps& steps, int direction, unsigned atom_id,
                                 const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                 const DBCM_DEVICE* device, const std::string& name);
// Every block ICD port of the atom's place block, inputs first, in the route graph's order.
void tbx_ioss_map_block_icd_ports(const tbx_ioss_route_steps& steps, unsigned atom_id, const TBX_CONFIG* record,
                                  TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);

// ---- port-map primitives -------------------------------------------------------------------
// The key of a term's entries: {atom, port symbol, port index, 0}.
TBX_LOGICAL_PORT tbx_ioss_logical_port(int atom_id, const CDB_ATOM_ITERM* term);
TBX_LOGICAL_PORT tbx_ioss_logical_port(int atom_id, const CDB_ATOM_OTERM* term);

// A missing or unconnected term is skipped without a word. The target is the pin of the
// record's chip-model element.
void tbx_ioss_map_iterm_to_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record,
                               int atom_id, const CDB_ATOM_ITERM* term, KSYM pin, TBX_PORT_MAP_TYPE_ENUM type);
void tbx_ioss_map_oterm_to_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record,
                               int atom_id, const CDB_ATOM_OTERM* term, KSYM pin, TBX_PORT_MAP_TYPE_ENUM type);
// Type 1 removes the term's entries (unmap), any other type its timing entries only.
void tbx_ioss_unmap_iterm(TBX_PORT_MAP_DB* db, int atom_id, const CDB_ATOM_ITERM* term, TBX_PORT_MAP_TYPE_ENUM type);
void tbx_ioss_unmap_oterm(TBX_PORT_MAP_DB* db, int atom_id, const CDB_ATOM_OTERM* term, TBX_PORT_MAP_TYPE_ENUM type);
void tbx_ioss_timing_unmap_iterm(TBX_PORT_MAP_DB* db, int atom_id, const CDB_ATOM_ITERM* term);

// The number of chip ports in a range that TBX_PORT_MAP_DB::get answered.
std::size_t tbx_ioss_count_port_maps_of_type(const PORT_MAP_RANGE& range);

std::string tbx_ioss_invert_port_message(const std::string& element_path, const std::string& port_name);

// ---- records' atoms and RPI ports ------------------------------------------------------------
// An atom of a record through the record's netlist view (the view is released with the
// answer), and the framework's node of it; a missing view or atom is an internal error.
maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION> tbx_ioss_atom_view(const TBX_CONFIG* record, unsigned atom_id);
TBX_NETLIST::TBX_AUTO_PTR<TBX_NETLIST::NODE> tbx_ioss_record_node(const TBX_CONFIG* record, unsigned atom_id);

// The chip port of the key's single top-level entry; none when it has 0 or 2+.
std::optional<std::uint64_t> tbx_ioss_single_top_level_port(const TBX_PORT_MAP_DB* db, const TBX_LOGICAL_PORT& key);

// The port whose RPI bit inverts `port`: the tracer's RPI multiplexer port, translated back
// through the record's block level when nothing lies between on this side; `fallback`
// (when given) answers for a port the block level does not translate. A port that reaches
// no multiplexer is an internal error.
std::uint64_t tbx_ioss_rpi_mux_port(std::uint64_t port, const TBX_CONFIG* record, const DBCM_DEVICE* device,
                                    std::uint64_t (*fallback)(std::uint64_t) = nullptr);
