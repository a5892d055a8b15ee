// The top-level route search, the routed-design view and the port-map primitives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "host/config/tbx_route.h"
#include "host/device/dygr.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_routing.h"
#include "host/samples/sample_device.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using test::expect_internal_error;

// The sample device every test opens is built from this device and family number; the test data
// never refers to either number.
constexpr int k_device = 101;
constexpr int k_family = 29;
// This is the answer both the search and the cached lookup give when they find nothing, as every
// "nothing" expectation below checks.
constexpr unsigned k_none = k_tbx_ioss_no_gid;

// Cast to unsigned so the result compares directly with the searches' unsigned answers. A
// neighbour that the search finds is expected in this marked form, not as its raw gid.
unsigned marked(int gid) { return static_cast<unsigned>(dygr_mark_element_id(gid)); }

// Every test calls open first: d stays null until then. Calling open again replaces the device, so
// each run of the parameterised search starts on an empty graph.
class route_test : public test::host_test {
 protected:
  // Traits default to none. The search passes {44} only for the cases that ask for trait 44.
  void open(std::set<int> traits = {}) { d = std::make_unique<host::sample_device>(k_device, k_family, std::move(traits)); }
  std::unique_ptr<host::sample_device> d;
};

// ---- the search ------------------------------------------------------------------------------------

struct search_case {
  const char* name;
  int nodes;  // node i is gid i
  std::vector<std::pair<int, int>> edges;  // towards the top level
  std::vector<int> tops;
  int start = 0;
  // When set, the start is handed to the search through marked(), and the expected answer is then
  // marked as well.
  bool start_marked = false;
  // nullopt expects k_none. A value equal to start, with start_marked unset, expects the raw
  // start. Any other value expects the marked neighbour.
  std::optional<int> expected;  // a neighbour id, or as given for the start itself
  bool trait_44 = false;
  // Each (gid, port) pair becomes a routing node of the device's design model. The cases expect
  // these ports to change the search order only when trait 44 is set.
  std::vector<std::pair<int, UDM_UNFOLDED_PORT_ID>> ports = {};  // design-model routing nodes
};
// This lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const search_case& c, std::ostream* os) { *os << c.name; }

// Builds edges i -> i+1. For example, chain(2) gives {0,1},{1,2}, which is why a case needs length
// + 1 nodes: 21 nodes for chain(20).
std::vector<std::pair<int, int>> chain(int length) {
  std::vector<std::pair<int, int>> edges;
  for (int i = 0; i < length; ++i) edges.emplace_back(i, i + 1);
  return edges;
}

// Adds every ordered pair of distinct nodes, n*(n-1) edges in all. complete(4) gives 12 edges, so
// each node has 3 successors and every node can reach every other.
std::vector<std::pair<int, int>> complete(int nodes) {
  std::vector<std::pair<int, int>> edges;
  for (int a = 0; a < nodes; ++a)
    for (int b = 0; b < nodes; ++b)
      if (a != b) edges.emplace_back(a, b);
  return edges;
}

// The expectations pin the search order down. A top at depth 20 is found, but one at 21 is not.
// Neighbours at one depth are tried by ascending gid: {0,2} is added before {0,1}, yet 1 wins. In
// queue_order_before_gid, 1 is dequeued before 2, so 4 is reached before 3 and is answered
// although 3 is smaller. Under trait 44 the ports {5,1} < {5,9} < {6,0} order neighbours ahead of
// gid, so 3 wins. With equal ports, only the first inserted neighbour (1, not a top) survives, so
// nothing is found.
const search_case k_search_cases[] = {
    {"start_is_a_top_level_port", 2, {{0, 1}}, {0, 1}, 0, false, 0},
    {"start_given_marked_is_answered_marked", 2, {{0, 1}}, {0}, 0, true, 0},
    {"top_level_port_at_depth_20", 21, chain(20), {20}, 0, false, 20},
    {"top_level_port_at_depth_21_is_too_deep", 22, chain(21), {21}, 0, false, std::nullopt},
    {"dead_end", 3, chain(2), {}, 0, false, std::nullopt},
    {"same_depth_ascending_gid", 3, {{0, 2}, {0, 1}}, {1, 2}, 0, false, 1},
    {"queue_order_before_gid", 5, {{0, 2}, {0, 1}, {1, 4}, {2, 3}}, {3, 4}, 0, false, 4},
    // Without a visited set this queues about 3^20 ids before it gives up.
    {"strongly_connected_without_top_level_port", 4, complete(4), {}, 0, false, std::nullopt},
    {"cycle_on_the_way_to_the_top", 4, {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3}}, {3}, 0, false, 3},
    {"trait_44_equal_ports_keep_the_first_inserted", 3, {{0, 1}, {0, 2}}, {2}, 0, false, std::nullopt, true,
     {{1, {5, 0}}, {2, {5, 0}}}},
    {"without_trait_44_ports_do_not_matter", 3, {{0, 1}, {0, 2}}, {2}, 0, false, 2, false,
     {{1, {5, 0}}, {2, {5, 0}}}},
    {"trait_44_orders_by_port_high_then_low", 4, {{0, 1}, {0, 2}, {0, 3}}, {1, 2, 3}, 0, false, 3, true,
     {{1, {6, 0}}, {2, {5, 9}}, {3, {5, 1}}}},
    {"trait_44_ids_without_port_come_last", 3, {{0, 1}, {0, 2}}, {1, 2}, 0, false, 2, true, {{2, {9, 9}}}},
};

// Every search case runs once in each direction.
enum class direction { fanout, fanin };
void PrintTo(direction d, std::ostream* os) { *os << (d == direction::fanout ? "fanout" : "fanin"); }

class search : public route_test, public ::testing::WithParamInterface<std::tuple<search_case, direction>> {
 protected:
  // Builds a fresh device holding the case's graph, tops and ports, then runs the search from the
  // case's start.
  unsigned run(const search_case& c, direction dir) {
    open(c.trait_44 ? std::set<int>{44} : std::set<int>{});
    // Elements are added in order 0..nodes-1, so node i gets gid i, which the edge and top lists
    // rely on.
    for (int i = 0; i < c.nodes; ++i) d->route().add_element(3, i);
    // The fan-in search walks the same paths backwards.
    for (const auto& [from, to] : c.edges)
      dir == direction::fanout ? d->route().add_edge(from, to) : d->route().add_edge(to, from);
    // Only the nodes listed in tops count as top-level ports, so a case with no tops can never
    // succeed.
    for (int top : c.tops) d->route().set_top_level_blc_port(top);
    for (const auto& [gid, port] : c.ports) d->device().udm().routing().add_node(gid, port);
    const unsigned start = c.start_marked ? marked(c.start) : static_cast<unsigned>(c.start);
    // The search takes member pointers to the begin and end of the neighbour-gid range. The same
    // code thus walks fan-out or fan-in, depending on the pair it is given.
    return dir == direction::fanout
               ? tbx_ioss_find_top_level_fanout(start, &DYGR_ROUTE_INFO::begin_fanout_gids,
                                                &DYGR_ROUTE_INFO::end_fanout_gids)
               : tbx_ioss_find_top_level_fanin(start, &DYGR_ROUTE_INFO::begin_fanin_gids,
                                               &DYGR_ROUTE_INFO::end_fanin_gids);
  }
};

TEST_P(search, finds_the_first_top_level_port) {
  const auto& [c, dir] = GetParam();
  // With no expected value the answer must be k_none.
  unsigned expected = k_none;
  if (c.expected) {
    const bool as_given = *c.expected == c.start;
    // For start_is_a_top_level_port, expected 0 equals the start and the start is unmarked, so the
    // raw 0 is expected. For start_given_marked_is_answered_marked, marked(0) is expected. A found
    // neighbour such as 20 is expected as marked(20).
    expected = as_given && !c.start_marked ? static_cast<unsigned>(c.start) : marked(*c.expected);
  }
  EXPECT_EQ(run(c, dir), expected);
  // Whatever path the search took, including the trait-44 port ordering, no design-model
  // translator may be left alive after it returns.
  EXPECT_EQ(host::dygr::live_udm_translators(), 0);
}

// Thirteen cases times two directions give 26 tests.
INSTANTIATE_TEST_SUITE_P(all, search,
                         ::testing::Combine(::testing::ValuesIn(k_search_cases),
                                            ::testing::Values(direction::fanout, direction::fanin)),
                         [](const auto& info) {
                           // gtest needs unique names made only of letters, digits and
                           // underscores, so the direction is appended as a suffix.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == direction::fanout ? "_fanout" : "_fanin");
                         });

TEST_F(route_test, the_answer_names_its_pin) {
  open();
  const int top = d->route().add_element(9, 4);
  // The second name is the one the pin lookup reports, lower-cased: IO_M1_OUT0 becomes io_m1_out0.
  d->route().set_element_names(9, 4, "IO_M1", "IO_M1_OUT0");
  const int start = d->route().add_element(3, 0);
  d->route().add_edge(start, top);
  d->route().set_top_level_blc_port(top);
  // The start is passed unmarked, and the neighbour found is answered marked.
  const unsigned found = tbx_ioss_find_top_level_fanout(static_cast<unsigned>(start), &DYGR_ROUTE_INFO::begin_fanout_gids,
                                                        &DYGR_ROUTE_INFO::end_fanout_gids);
  EXPECT_EQ(found, marked(top));
  // The pin lookup accepts the marked answer as well as the raw gid below, and both name the same
  // pin.
  EXPECT_EQ(tbx_ioss_route_element_pin_name(found), "io_m1_out0");
  EXPECT_EQ(tbx_ioss_route_element_pin_name(static_cast<unsigned>(top)), "io_m1_out0");
}

// The two failures carry different texts, so a caller can tell an unknown gid from an element
// without names.
TEST_F(route_test, pin_name_of_a_missing_or_unnamed_element_is_an_internal_error) {
  open();
  const int unnamed = d->route().add_element(3, 0);
  // Only one element was added, so unnamed + 1 names no element and fails with "re" in module
  // TBX_IOSS.
  host::internal_error e = expect_internal_error([&] { tbx_ioss_route_element_pin_name(marked(unnamed + 1)); });
  EXPECT_EQ(e.text, "re");
  EXPECT_EQ(e.module, "TBX_IOSS");
  // This element exists but was never given names.
  e = expect_internal_error([&] { tbx_ioss_route_element_pin_name(static_cast<unsigned>(unnamed)); });
  EXPECT_EQ(e.text, "ptrs_valid");
}

// Only a route element starts a subtree of the view: an in-view edge below an entry that is
// no route element, at the root or further down, leaves the view without edge.
TEST_F(route_test, an_in_view_edge_below_an_entry_that_is_no_route_element_starts_no_subtree) {
  open();
  auto& g = d->route();
  const int a = g.add_element(3, 0), b = g.add_element(3, 1);
  auto& tree = d->routing();
  // Root 5 holds a plain value, not a marked route element, and a sits below it.
  const int e_a = tree.add_child(tree.add_root(5), dygr_mark_element_id(a));
  // A second plain entry, 6, sits under a, with b below it.
  tree.add_child(tree.add_child(e_a, 6), dygr_mark_element_id(b));
  // Both edges lie in graph 1, the graph the view is built with, so each is in view. Still,
  // neither plain parent starts a subtree, so the view is empty.
  g.set_edge_graph(5, a, 1);
  g.set_edge_graph(6, b, 1);
  const TOP_LEVEL_ROUTE_VIEW view{&tree, &g, 1};
  EXPECT_TRUE(view.begin() == view.end());
}

// ---- the routed design -----------------------------------------------------------------------

// A routed design from a port through a wire to top-level sinks:
//   port -> wire -> top1
//               \-> top2 (in the top-level view only when asked)
//               \-> folded entry standing for top3 (in view)
class routed : public route_test {
 protected:
  // Only port -> wire and wire -> top1 are put in graph 1. top2 therefore hangs in the tree but
  // stays out of view until a test adds wire -> top2.
  void SetUp() override {
    route_test::SetUp();
    open();
    auto& g = d->route();
    port = g.add_element(3, 0);
    wire = g.add_element(4, 0);
    top1 = g.add_element(9, 1);
    top2 = g.add_element(9, 2);
    auto& tree = d->routing();
    // Tree entries hold marked route-element ids, which is how the view tells route elements from
    // plain entries.
    e_port = tree.add_root(dygr_mark_element_id(port));
    e_wire = tree.add_child(e_port, dygr_mark_element_id(wire));
    e_top1 = tree.add_child(e_wire, dygr_mark_element_id(top1));
    e_top2 = tree.add_child(e_wire, dygr_mark_element_id(top2));
    g.set_edge_graph(port, wire, 1);
    g.set_edge_graph(wire, top1, 1);
    // The record for an io48tilelvds tile is what the cached lookup reads the routed design
    // through. Tests clear it with set_routing(nullptr) to drop the design.
    record = d->record(d->chip_model().add(d->chip_model().root(), "io48tilelvds", "lio_0"));
    // Only port and top1 get cache entries, so a lookup from wire finds nothing.
    cache = host::tbx::install_re_to_tree_id_cache();
    cache->add(port, e_port);
    cache->add(top1, e_top1);
  }
  // Answers come back as raw gids, unlike the search's marked ones. Each call must also leave no
  // reference to the cache held.
  unsigned cached(int gid) {
    const unsigned answer = tbx_ioss_cached_top_level_fanout(static_cast<unsigned>(gid), record.get());
    EXPECT_EQ(host::tbx::re_to_tree_id_cache_references(), 0);
    return answer;
  }
  // Collects entries from it up to the view's end.
  std::vector<int> leaves(TOP_LEVEL_ROUTE_VIEW::iterator it, const TOP_LEVEL_ROUTE_VIEW& view) {
    std::vector<int> out;
    for (; it != view.end(); ++it) out.push_back(*it);
    return out;
  }
  // The third argument picks the edge graph. Setting an edge's graph to 0 therefore takes it out
  // of this view.
  TOP_LEVEL_ROUTE_VIEW view() const { return {&d->routing(), &d->route(), 1}; }

  int port = -1, wire = -1, top1 = -1, top2 = -1;
  int e_port = -1, e_wire = -1, e_top1 = -1, e_top2 = -1;
  std::unique_ptr<TBX_CONFIG> record;
  TBX_RE_TO_TREE_ID_CACHE* cache = nullptr;
};

// From the port entry the view reaches a single top-level leaf, top1, so that is the answer.
TEST_F(routed, one_top_level_leaf_is_the_answer) { EXPECT_EQ(cached(port), static_cast<unsigned>(top1)); }

// Two reachable leaves give no single answer, so the lookup returns k_none and leaves the choice
// to the route-graph search.
TEST_F(routed, two_top_level_leaves_leave_it_to_the_search) {
  d->route().set_edge_graph(wire, top2, 1);
  EXPECT_EQ(cached(port), k_none);
}

TEST_F(routed, an_entry_that_is_a_leaf_answers_itself) { EXPECT_EQ(cached(top1), static_cast<unsigned>(top1)); }

// Each step removes one input and expects k_none, then restores it before the next step.
TEST_F(routed, nothing_without_cache_entry_view_edge_or_routed_design) {
  EXPECT_EQ(cached(wire), k_none);  // not cached
  d->route().set_edge_graph(port, wire, 0);
  d->route().set_edge_graph(wire, top1, 0);
  EXPECT_EQ(cached(top1), k_none);  // the view has no edge at all
  d->route().set_edge_graph(port, wire, 1);
  d->route().set_edge_graph(wire, top1, 1);
  // Without a routed design on the record, even the cached port is answered k_none.
  record->set_routing(nullptr);
  EXPECT_EQ(cached(port), k_none);
  record->set_routing(&d->routing());
  // After the cache is reinstalled with false, the port lookup fails as well, although the port's
  // entry was added before.
  host::tbx::install_re_to_tree_id_cache(false);
  EXPECT_EQ(cached(port), k_none);
}

TEST_F(routed, folded_entries_are_followed) {
  const int top3 = d->route().add_element(9, 3);
  auto& tree = d->routing();
  // The folded entry holds 0 and stands under wire. The fold makes it stand for the separate root
  // target, which holds top3.
  const int folded = tree.add_child(e_wire, 0);
  const int target = tree.add_root(dygr_mark_element_id(top3));
  tree.fold(folded, target);
  d->route().set_edge_graph(wire, top3, 1);
  const TOP_LEVEL_ROUTE_VIEW v = view();
  // The walk reports the fold's target, not the folded entry itself, after top1.
  EXPECT_THAT(leaves(v.at(e_port), v), ElementsAre(e_top1, target));
  // Two leaves again, so k_none.
  EXPECT_EQ(cached(port), k_none);
  d->route().set_edge_graph(wire, top1, 0);
  // Once top1 leaves the view, top3, reached through the fold, is the only leaf and becomes the
  // answer.
  EXPECT_EQ(cached(port), static_cast<unsigned>(top3));
}

TEST_F(routed, an_unresolvable_fold_is_skipped_with_a_debug_line) {
  // Debug output of module TBX_IOSS must be on, at level 2 here, for the line to be recorded.
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  // The fold points at tree id 1000, which this tree never creates, so following it fails.
  d->routing().fold(d->routing().add_child(e_wire, 0), 1000);
  // A failed fold makes the whole cached lookup give up, not just skip that branch, and the caller
  // falls back to the route-graph search.
  EXPECT_EQ(cached(port), k_none);
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Cannot read the routed design at RE gid = " + std::to_string(port) +
                               " (Key not found); searching the route graph");
}

TEST_F(routed, view_edges_ask_the_child_and_parents_ask_the_parent) {
  // An entry that is no route element may still lead into the view, but is nobody's
  // in-view parent.
  auto& tree = d->routing();
  // Entry plain holds the unmarked value 5.
  const int plain = tree.add_child(e_top1, 5);
  const int below = tree.add_child(plain, dygr_mark_element_id(top2));
  // The edge from 5 to top2 is in graph 1, so the tree edge plain -> below counts as in view: the
  // edge is looked up from the child's side.
  d->route().set_edge_graph(5, top2, 1);
  // top1 -> 5 is also in graph 1, yet the tree edge into plain is not in view, because plain is no
  // route element.
  d->route().set_edge_graph(top1, 5, 1);
  const TOP_LEVEL_ROUTE_VIEW v = view();
  EXPECT_TRUE(v.is_in_view_edge(plain, below));
  EXPECT_EQ(v.parent(below), -1);
  EXPECT_FALSE(v.is_in_view_edge(e_top1, plain));
  EXPECT_EQ(v.parent(e_wire), e_port);
  // wire -> top2 was never put in graph 1, so e_top2 has no in-view parent.
  EXPECT_EQ(v.parent(e_top2), -1);
}

TEST_F(routed, rootless_walk_goes_from_view_subtree_to_view_subtree) {
  // A second subtree below an edge that leaves the view.
  auto& g = d->route();
  const int far_port = g.add_element(3, 7);
  const int far_top = g.add_element(9, 7);
  auto& tree = d->routing();
  // far_port hangs under e_top2 through an edge that leaves the view, which starts a second view
  // subtree.
  const int e_far_port = tree.add_child(e_top2, dygr_mark_element_id(far_port));
  const int e_far_top = tree.add_child(e_far_port, dygr_mark_element_id(far_top));
  g.set_edge_graph(far_port, far_top, 1);
  const TOP_LEVEL_ROUTE_VIEW v = view();
  // The walk from begin() finishes the first subtree at e_top1 and then carries on into the
  // subtree below the out-of-view edge.
  EXPECT_THAT(leaves(v.begin(), v), ElementsAre(e_top1, e_far_top));
  EXPECT_THAT(leaves(v.at(e_far_port), v), ElementsAre(e_far_top));
  // An entry with no in-view child is its own only leaf.
  EXPECT_THAT(leaves(v.at(e_top2), v), ElementsAre(e_top2));
}

// ---- port-map primitives ---------------------------------------------------------------------

enum class op { map_iterm, map_oterm, unmap_iterm, unmap_oterm, timing_unmap_iterm };
// missing passes a null term to the primitive, while unconnected passes a term that has no net.
enum class term_state { connected, unconnected, missing };

struct primitive_case {
  const char* name;
  op operation;
  term_state state;
  int type;
  // This is the op text of the single call the db records, such as "map", "unmap" or
  // "timing_unmap".
  const char* expected;  // the logged call, or null for none
};
void PrintTo(const primitive_case& c, std::ostream* os) { *os << c.name; }

// Only a connected term writes an entry. Mapping writes "map" for type 0 or 1. Unmapping writes
// "unmap" for type 1, but "timing_unmap" for type 0 or 2. The timing unmap writes "timing_unmap"
// whatever the type.
const primitive_case k_primitive_cases[] = {
    {"map_iterm_timing", op::map_iterm, term_state::connected, 0, "map"},
    {"map_iterm_top_level", op::map_iterm, term_state::connected, 1, "map"},
    {"map_unconnected_iterm", op::map_iterm, term_state::unconnected, 1, nullptr},
    {"map_missing_iterm", op::map_iterm, term_state::missing, 1, nullptr},
    {"map_oterm", op::map_oterm, term_state::connected, 1, "map"},
    {"map_unconnected_oterm", op::map_oterm, term_state::unconnected, 1, nullptr},
    {"map_missing_oterm", op::map_oterm, term_state::missing, 0, nullptr},
    {"unmap_iterm_top_level", op::unmap_iterm, term_state::connected, 1, "unmap"},
    {"unmap_iterm_timing", op::unmap_iterm, term_state::connected, 0, "timing_unmap"},
    {"unmap_iterm_power", op::unmap_iterm, term_state::connected, 2, "timing_unmap"},
    {"unmap_unconnected_iterm", op::unmap_iterm, term_state::unconnected, 1, nullptr},
    {"unmap_oterm_top_level", op::unmap_oterm, term_state::connected, 1, "unmap"},
    {"unmap_oterm_timing", op::unmap_oterm, term_state::connected, 0, "timing_unmap"},
    {"unmap_missing_oterm", op::unmap_oterm, term_state::missing, 1, nullptr},
    {"timing_unmap_iterm_whatever_the_type", op::timing_unmap_iterm, term_state::connected, 1, "timing_unmap"},
    {"timing_unmap_unconnected_iterm", op::timing_unmap_iterm, term_state::unconnected, 0, nullptr},
};

class primitive : public route_test, public ::testing::WithParamInterface<primitive_case> {};

TEST_P(primitive, writes_one_entry_per_connected_term) {
  const primitive_case& c = GetParam();
  open();
  const int tile = d->chip_model().add(d->chip_model().root(), "io48tilelvds", "lio_0");
  const auto record = d->record(tile);
  auto atoms = d->atoms();
  // The term under test belongs to buffer, and other only supplies the far end of the connection.
  CDB_ATOM_NODE* buffer = atoms.atom("buffer", "IO_OBUF");
  CDB_ATOM_NODE* other = atoms.atom("other", "FF");
  const bool input = c.operation == op::map_iterm || c.operation == op::unmap_iterm ||
                     c.operation == op::timing_unmap_iterm;
  CDB_ATOM_ITERM* iterm = nullptr;
  CDB_ATOM_OTERM* oterm = nullptr;
  if (c.state != term_state::missing) {
    // The port-type numbers given here must match those passed to dsym_port_type_symbol below.
    if (input) iterm = host::netlist_builder::input(buffer, 9, 1);
    else oterm = host::netlist_builder::output(buffer, 114, 1);
    if (c.state == term_state::connected) {
      // Connecting through the other atom is what makes the term count as connected.
      if (input) host::netlist_builder::output(other, 5)->connect(iterm);
      else oterm->connect(host::netlist_builder::input(other, 5));
    }
  }
  const KSYM pin = KSYM::use(ksym_ns::BCM, "io_m1_out0");
  // The int from the case is passed straight through as the map type, and a "map" call must record
  // it unchanged.
  const auto type = TBX_PORT_MAP_TYPE_ENUM{c.type};
  const int id = static_cast<int>(buffer->get_id());
  TBX_PORT_MAP_DB db;
  switch (c.operation) {
    case op::map_iterm: tbx_ioss_map_iterm_to_pin(&db, d->model(), record.get(), id, iterm, pin, type); break;
    case op::map_oterm: tbx_ioss_map_oterm_to_pin(&db, d->model(), record.get(), id, oterm, pin, type); break;
    case op::unmap_iterm: tbx_ioss_unmap_iterm(&db, id, iterm, type); break;
    case op::unmap_oterm: tbx_ioss_unmap_oterm(&db, id, oterm, type); break;
    case op::timing_unmap_iterm: tbx_ioss_timing_unmap_iterm(&db, id, iterm); break;
  }
  // No call means the db must record nothing at all, not even an empty entry.
  if (!c.expected) {
    EXPECT_TRUE(db.calls().empty());
    return;
  }
  ASSERT_EQ(db.calls().size(), 1u);
  const auto& call = db.calls()[0];
  EXPECT_EQ(call.op, c.expected);
  const KSYM port_symbol = input ? dsym_port_type_symbol(true, 9) : dsym_port_type_symbol(false, 114);
  // The logical port is keyed by the buffer's id and the handle of its port-type symbol, with
  // index 1 and a final 0.
  EXPECT_EQ(call.port, (TBX_LOGICAL_PORT{id, static_cast<int>(port_symbol.get_handle()), 1, 0}));
  if (call.op == "map") {
    // The chip port is the model's BCM port id for this tile and pin.
    EXPECT_EQ(call.chip_port, d->model()->get_bcm_port_id(tile, pin));
    EXPECT_EQ(call.type, c.type);
  }
}

INSTANTIATE_TEST_SUITE_P(all, primitive, ::testing::ValuesIn(k_primitive_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries of other types under the same key are ignored, and each mapped chip port of the asked
// type adds one.
TEST(port_map_count, counts_the_entries_of_the_asked_type_only) {
  TBX_PORT_MAP_DB db;
  const TBX_LOGICAL_PORT key{1, 2, 0, 0};
  const auto top = TBX_PORT_MAP_TYPE_ENUM{1};
  EXPECT_EQ(tbx_ioss_count_port_maps_of_type(db.get(key, top)), 0u);
  // A type-0 entry under the same key leaves the type-1 count at 0.
  db.map(key, 10, TBX_PORT_MAP_TYPE_ENUM{0});
  EXPECT_EQ(tbx_ioss_count_port_maps_of_type(db.get(key, top)), 0u);
  db.map(key, 10, top);
  EXPECT_EQ(tbx_ioss_count_port_maps_of_type(db.get(key, top)), 1u);
  db.map(key, 11, top);
  EXPECT_EQ(tbx_ioss_count_port_maps_of_type(db.get(key, top)), 2u);
}

TEST(invert_port_message, names_path_and_port) {
  // The path and port are joined with a colon.
  EXPECT_EQ(tbx_ioss_invert_port_message("a/b", "p"), "Trying to invert port a/b:p, which doesn't connect to RPI mux!");
}

}  // namespace
