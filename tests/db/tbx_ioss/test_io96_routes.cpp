// The route searches with element hops, route-element names, the top-level and timing
// port-map steps and the small routines the IO96 bank modules share.
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "host/config/tbx_route.h"
#include "host/netlist/a2c.h"
#include "zr_io96/zr_io96_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;

// Tests the IO96 route helpers: the breadth-first searches that cross UFI hop ports, the
// lane-interface and core-interface checks, element names, symbol splitting and block paths, the
// top-level and timing port-map steps, the fan-out filters and the debug texts. A parameterised
// fixture builds a reconvergent graph and checks each library search against plain_search, a
// reference walk with no visited set, so repeat visits must not change any answer. The other tests
// build small graphs through the fixture and check the recorded map calls, cut arcs, debug lines
// or internal-error texts. A separate test pins the search reach at twenty steps.
constexpr unsigned k_none = k_tbx_ioss_no_gid;
// Searches return marked element ids, so raw gids made by the fixture are marked before they are
// compared with search results.
unsigned marked(int gid) { return static_cast<unsigned>(dygr_mark_element_id(gid)); }
// Copies a found set into a std::set, so it compares with the reference result whatever its order
// or duplicates.
std::set<unsigned> plain(const ROUTE_GID_SET& gids) { return {gids.begin(), gids.end()}; }

class zr_routes : public test::zr_io96 {
 protected:
  DYGR_ROUTE_INFO& graph() { return d->route(); }
  int element(int kind, const char* name) { return r().element(kind, name); }
};

// ---- the searches against the plain search they stand for -------------------------------------

// The searches as written, without a visited set: every copy of a gid is tested and
// expanded again.
struct plain_search {
  // The graph the reference walks; only read.
  const DYGR_ROUTE_INFO& g;
  // Picks get_fanin over get_fanout for every expansion.
  bool fanin;
  // An unknown gid has no element and yields no neighbours. With ordered set, the neighbours come
  // back sorted and without duplicates. That fixes the order in which a find-first run meets
  // equal-depth candidates.
  std::vector<unsigned> neighbours(unsigned gid, bool ordered) const {
    const DYGR_ROUTE_ELEMENT* e = g.get_route_element(static_cast<int>(gid));
    std::vector<unsigned> out;
    if (e)
      for (int n : fanin ? e->get_fanin() : e->get_fanout()) out.push_back(marked(n));
    if (ordered) {
      std::set<unsigned> s(out.begin(), out.end());
      out.assign(s.begin(), s.end());
    }
    return out;
  }
  // visit: 0 go on, 1 stop, 2 leaf. hop: the gid to expand, or none (then `queued` is
  // queued instead when given).
  unsigned run(unsigned start, bool ordered, const std::function<int(unsigned)>& visit,
               const std::function<std::optional<unsigned>(unsigned, std::optional<unsigned>&)>& hop) const {
    std::deque<std::pair<unsigned, int>> queue{{start, 0}};
    while (!queue.empty()) {
      const auto [gid, depth] = queue.front();
      queue.pop_front();
      const int step = visit(gid);
      if (step == 1) return gid;
      // Leaves and elements at the depth limit are visited, and so can still stop or be collected,
      // but add nothing to the queue.
      if (step == 2 || depth >= 20) continue;
      std::optional<unsigned> queued;
      const std::optional<unsigned> expanded = hop(gid, queued);
      // A queued gid is visited as itself on its own turn, not expanded here. The hop-source
      // search uses this to meet the other side of a UFI as a candidate.
      if (queued) queue.emplace_back(*queued, depth + 1);
      if (!expanded) continue;
      for (unsigned n : neighbours(*expanded, ordered)) queue.emplace_back(n, depth + 1);
    }
    // The queue ran dry without a stop, which the find searches report as k_none.
    return k_none;
  }
};

// A reconvergent graph in both directions: a ladder of diamonds with a hop pair, a lane
// interface and top-level ports at both ends.
class zr_search_equivalence : public zr_routes, public ::testing::WithParamInterface<bool> {
 protected:
  // Six diamond levels run from the west port: previous feeds a and b, and both feed join. Level 2
  // joins at hop_out and level 3 starts from hop_in, so the two halves connect only through the
  // hop mapping, never by a graph edge. Level 3's second branch is a lane interface, and level 4's
  // join also feeds the middle port.
  void SetUp() override {
    zr_routes::SetUp();
    const int ufi = d->location("UFI", {4, 4});
    hop_in = graph().add_input_port(ufi, 14561, 0, 3130, 0);
    hop_out = graph().add_output_port(ufi, 4207, 0, 3131, 0);
    int previous = r().top("west");
    for (int level = 0; level < 6; ++level) {
      const int a = r().wire();
      // A lane interface on one branch only, so pruning at lanes still leaves the parallel wire
      // open.
      const int b = level == 3 ? element(7, "xx_LANE_IF0_yy") : r().wire();
      const int join = level == 2 ? hop_out : r().wire();
      r().path({previous, a, join});
      r().path({previous, b, join});
      // The next level hangs off the UFI input, not off hop_out.
      if (level == 2) previous = hop_in;
      else previous = join;
      // The middle port fans out of the ladder, so only fan-out searches can reach it.
      if (level == 4) r().path({join, r().top("middle")});
    }
    r().path({previous, r().top("east")});
    // Fan-in runs start at the last join, next to the east port, and walk back toward west.
    // Fan-out runs start at the first gid the graph lists for the top-level kind.
    start = GetParam() ? static_cast<unsigned>(previous) : marked(graph().gids(r().k_top_level_kind).front());
  }
  int hop_in = -1, hop_out = -1;
  unsigned start = 0;
};

TEST_P(zr_search_equivalence, every_search_answers_what_the_plain_search_answers) {
  const bool fanin = GetParam();
  const DYGR_ROUTE_INFO& g = graph();
  const plain_search ref{g, fanin};
  // A top-level port is what every search looks for.
  const auto top = [&g](unsigned gid) { return g.is_top_level_blc_port(static_cast<int>(gid)); };
  // A gid with a hop target is expanded through that target instead of itself, so fan-in from
  // hop_in continues from hop_out's fan-in. A gid that is neither a hop source nor has a target is
  // expanded as itself.
  const auto replace = [](unsigned gid, std::optional<unsigned>&) -> std::optional<unsigned> {
    const unsigned target = tbx_ioss_route_hop_target(gid);
    return target == k_none && !tbx_ioss_is_hop_source(gid) ? gid : target;
  };
  // Stopping at the first top-level port.
  const unsigned expected = ref.run(start, true, [&](unsigned gid) { return top(gid) ? 1 : 0; }, replace);
  EXPECT_EQ(fanin ? tbx_ioss_find_top_level_fanin_hop(start) : tbx_ioss_find_top_level_fanout_hop(start), expected);
  // Collecting every top-level port, with and without the lanes.
  for (const bool outside_lanes : {false, true}) {
    // Only the fan-in direction has a variant that leaves out lanes.
    if (outside_lanes && !fanin) continue;
    std::set<unsigned> collected;
    ref.run(start, false,
            [&](unsigned gid) {
              if (!top(gid)) return 0;
              collected.insert(gid);
              // Top-level ports are leaves, so a collection never reaches a port that sits beyond
              // another port.
              return 2;
            },
            [&](unsigned gid, std::optional<unsigned>& q) -> std::optional<unsigned> {
              const std::optional<unsigned> target = replace(gid, q);
              // A lane interface is visited but its neighbours are dropped, so ports reached only
              // through a lane are not collected.
              if (outside_lanes && tbx_ioss_route_element_is_lane_interface(*target)) return std::nullopt;
              return target;
            });
    const ROUTE_GID_SET found = !fanin          ? tbx_ioss_collect_top_level_fanouts(start)
                                : outside_lanes ? tbx_ioss_collect_top_level_fanins_outside_lanes(start)
                                                : tbx_ioss_collect_top_level_fanins(start);
    EXPECT_EQ(plain(found), collected) << "outside lanes " << outside_lanes;
  }
  // The hop-source collection exists for fan-in only.
  if (!fanin) return;
  std::set<unsigned> sources;
  ref.run(start, true,
          [&](unsigned gid) {
            // A hop source is collected and not passed. A top-level port is not passed and not
            // collected.
            if (tbx_ioss_is_hop_source(gid)) {
              sources.insert(gid);
              return 2;
            }
            return top(gid) ? 2 : 0;
          },
          [](unsigned gid, std::optional<unsigned>& q) -> std::optional<unsigned> {
            const unsigned target = tbx_ioss_route_hop_target(gid);
            // A non-hop gid is expanded as itself. A hop gid queues its target instead, so meeting
            // hop_out puts hop_in on the queue, and visit then collects it as a source.
            if (target == k_none) return gid;
            q = target;
            return std::nullopt;
          });
  EXPECT_EQ(tbx_ioss_collect_hop_sources(start), sources);
  // Keeps the comparison from passing on two empty sets: the ladder's hop pair must be found.
  EXPECT_FALSE(sources.empty());
}

// Runs every search comparison once per direction, named after it.
INSTANTIATE_TEST_SUITE_P(directions, zr_search_equivalence, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "fanin" : "fanout"; });

// Starting at hop_in, it is the only source collected. The fan-in search expands hop_in through
// its target hop_out, so it finds beyond and not the port that feeds hop_in directly.
TEST_F(zr_routes, a_hop_source_start_is_collected_alone_and_searches_go_on_from_its_output) {
  const int ufi = d->location("UFI", {4, 4});
  const int hop_in = graph().add_input_port(ufi, 14561, 0, 3130, 0);
  const int hop_out = graph().add_output_port(ufi, 4207, 0, 3131, 0);
  const int beyond = r().top("beyond");
  r().path({beyond, hop_out});
  r().path({r().top("behind_the_input"), hop_in});
  EXPECT_EQ(tbx_ioss_route_hop_target(hop_in), static_cast<unsigned>(hop_out));
  EXPECT_EQ(tbx_ioss_route_hop_target(hop_out), static_cast<unsigned>(hop_in));
  EXPECT_THAT(tbx_ioss_collect_hop_sources(hop_in), ElementsAre(static_cast<unsigned>(hop_in)));
  EXPECT_EQ(tbx_ioss_find_top_level_fanin_hop(hop_in), marked(beyond));
}

// Only the UFI's data input (kind 3130, port 14561) and output (kind 3131, port 4207) hop;
// other ports of those elements do not, though the data ports are there to hop to.
TEST_F(zr_routes, only_the_ufi_data_ports_hop) {
  const int ufi = d->location("UFI", {4, 4});
  graph().add_input_port(ufi, 14561, 0, 3130, 0);
  graph().add_output_port(ufi, 4207, 0, 3131, 0);
  const int clock_in = graph().add_input_port(ufi, 14562, 0, 3130, 1);
  const int other_out = graph().add_output_port(ufi, 4208, 0, 3131, 1);
  EXPECT_FALSE(tbx_ioss_is_hop_source(clock_in));
  EXPECT_EQ(tbx_ioss_route_hop_target(clock_in), k_none);
  EXPECT_EQ(tbx_ioss_route_hop_target(other_out), k_none);
}

// The hop-source search crosses a UFI met from its output side to the input, whose own
// fan-in it leaves; a top-level port on the way is neither collected nor passed.
TEST_F(zr_routes, the_hop_source_search_crosses_a_ufi_from_its_output_and_stops_at_top_level_ports) {
  const int ufi = d->location("UFI", {4, 4});
  const int hop_in = graph().add_input_port(ufi, 14561, 0, 3130, 0);
  const int hop_out = graph().add_output_port(ufi, 4207, 0, 3131, 0);
  // Another UFI input feeds hop_out. It is never reached, because hop_out is not expanded but
  // replaced by its own target, hop_in.
  const int behind = graph().add_input_port(d->location("UFI", {5, 5}), 14561, 0, 3130, 1);
  const int start = r().wire();
  r().path({behind, hop_out, start});
  EXPECT_THAT(tbx_ioss_collect_hop_sources(start), ElementsAre(static_cast<unsigned>(hop_in)));
  const int beyond_top = r().wire();
  // This input sits behind a top-level port, which the search does not pass, so nothing is
  // collected.
  r().path({graph().add_input_port(d->location("UFI", {6, 6}), 14561, 0, 3130, 2), r().top("between"), beyond_top});
  EXPECT_THAT(tbx_ioss_collect_hop_sources(beyond_top), IsEmpty());
}

TEST_F(zr_routes, a_top_level_port_twenty_steps_away_is_found_and_twenty_one_is_not) {
  for (const int length : {20, 21}) {
    // Each length builds a fresh chain whose far end is the top-level port.
    int previous = r().top("near");
    const int far_top = previous;
    for (int i = 0; i < length; ++i) {
      const int next = r().wire();
      r().path({previous, next});
      previous = next;
    }
    // The search starts at the last wire, so the port is exactly length steps away.
    EXPECT_EQ(tbx_ioss_find_top_level_fanin_hop(previous), length == 20 ? marked(far_top) : k_none);
    EXPECT_EQ(plain(tbx_ioss_collect_top_level_fanins(previous)).size(), length == 20 ? 1u : 0u);
  }
}

TEST_F(zr_routes, a_lane_interface_is_named_in_upper_case_only) {
  const int lane = element(7, "s1__LANE_IF1_x");
  const int lower = element(7, "s1__lane_if0_x");
  // An element made without name strings.
  const int nameless = graph().add_element(8, 0);
  EXPECT_TRUE(tbx_ioss_route_element_is_lane_interface(lane));
  EXPECT_FALSE(tbx_ioss_route_element_is_lane_interface(lower));
  EXPECT_FALSE(tbx_ioss_route_element_is_lane_interface(nameless));
  // An unknown gid is an internal error, not a false answer.
  const auto e = expect_internal_error([&] { tbx_ioss_route_element_is_lane_interface(9999); });
  EXPECT_EQ(e.text, "re_elem");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// ---- names, symbols and paths ------------------------------------------------------------------

TEST_F(zr_routes, a_route_element_is_named_by_its_second_port_name_in_lower_case) {
  const int named = element(7, "IO48TOP__Core_Clk[3]");
  const int nameless = graph().add_element(8, 0);
  // Case is dropped and brackets are kept as they are.
  EXPECT_EQ(tbx_ioss_route_element_name(named), "io48top__core_clk[3]");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_route_element_name(9999); }).text, "re");
  // An unknown gid and an element without names fail different checks.
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_route_element_name(nameless); }).text, "ptrs_valid");
  // Only the element of kind 2997 counts as a core interface here.
  EXPECT_TRUE(tbx_ioss_is_core_interface_route_element(element(2997, "core_if")));
  EXPECT_FALSE(tbx_ioss_is_core_interface_route_element(named));
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_is_core_interface_route_element(9999); }).text, "re_elem");
}

TEST_F(zr_routes, split_to_symbols_keeps_empty_pieces_as_chip_model_symbols) {
  // Two delimiters in a row give an empty piece between them, not a skipped one.
  EXPECT_THAT(tbx_ioss_split_to_symbols("u1_0//clk", "/"), ElementsAre(bcm("u1_0"), bcm(""), bcm("clk")));
  // A leading delimiter gives an empty first piece.
  EXPECT_THAT(tbx_ioss_split_to_symbols("/a", "/"), ElementsAre(bcm(""), bcm("a")));
  EXPECT_THAT(tbx_ioss_split_to_symbols("x0", "/"), ElementsAre(bcm("x0")));
  // Every character of the delimiter string splits on its own.
  EXPECT_THAT(tbx_ioss_split_to_symbols("a/b.c", "/."), ElementsAre(bcm("a"), bcm("b"), bcm("c")));
}

TEST_F(zr_routes, the_block_path_reads_double_underscores_as_levels) {
  const CDB_ATOM_NODE* a = atom("a", "TILE_CTRL", "X1__U1_0__X0___TILE");
  // Splitting at each double underscore turns a triple underscore into a piece that starts with
  // one underscore, so "___TILE" becomes "_tile" after lower-casing.
  EXPECT_THAT(tbx_ioss_atom_block_path(a->get_id()), ElementsAre("x1", "u1_0", "x0", "_tile"));
}

// ---- top-level steps ---------------------------------------------------------------------------

// An input and an output with routes to the top level, and the routed design's entries
// for the input.
class zr_top_level_steps : public zr_routes {
 protected:
  // The input is fed from graph_src through a wire and the output feeds graph_sink. routed_src
  // stays unconnected in the graph until route_the_input adds it.
  void SetUp() override {
    zr_routes::SetUp();
    pll = atom("pll", "IOPLL");
    in_gid = r().in(site, 14261);
    out_gid = r().out(site, 4361);
    routed_top = r().top("routed_src");
    graph_top = r().top("graph_src");
    r().path({graph_top, r().wire(), in_gid});
    r().path({out_gid, r().wire(), r().top("graph_sink")});
    // Atom terms on the same port numbers as the route ports, so the map steps can find their
    // route elements.
    input = driven(pll, 14261);
    output = loaded(pll, 4361);
  }
  // Gives the input a routed net rooted at routed_src. The steps need the graph edge and the
  // element-to-tree cache entry to reach it from in_gid.
  void route_the_input() {
    CDB_RE_ROUTING& routing = d->routing();
    const int e_top = routing.add_root(dygr_mark_element_id(routed_top));
    const int e_in = routing.add_child(e_top, dygr_mark_element_id(in_gid));
    graph().set_edge_graph(routed_top, in_gid, 1);
    host::tbx::install_re_to_tree_id_cache(true)->add(in_gid, e_in);
  }
  CDB_ATOM_NODE* pll = nullptr;
  CDB_ATOM_ITERM* input = nullptr;
  CDB_ATOM_OTERM* output = nullptr;
  int in_gid = -1, out_gid = -1, routed_top = -1, graph_top = -1;
};

TEST_F(zr_top_level_steps, the_routed_net_end_comes_first_and_the_route_graph_after) {
  route_the_input();
  const auto record = record_of({pll});
  // The routed net's root wins over graph_src, which the graph alone would give.
  tbx_ioss_map_iterm_to_top_level_source(record.get(), &db, TBX_PORT_MAP_TYPE_ENUM{1}, d->model(), input);
  // The output has no routed net, so its sink comes from the route graph.
  tbx_ioss_map_oterm_to_top_level_sink(record.get(), &db, TBX_PORT_MAP_TYPE_ENUM{0}, d->model(), output);
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(pll, 14261), pin(bank, "routed_src"), 1},
                                   call{"map", out(pll, 4361), pin(bank, "graph_sink"), 0}));
}

TEST_F(zr_top_level_steps, without_routed_design_the_graph_decides_and_nothing_found_is_a_debug_line) {
  const auto record = record_of({pll});
  tbx_ioss_map_iterm_to_top_level_source(record.get(), &db, TBX_PORT_MAP_TYPE_ENUM{1}, d->model(), input);
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(pll, 14261), pin(bank, "graph_src"), 1}));
  CDB_ATOM_OTERM* lonely = loaded(pll, 4362);
  // Made after the term, with no path to any top-level port; the debug line must carry this gid.
  const int lonely_gid = r().out(site, 4362);
  tbx_ioss_map_oterm_to_top_level_sink(record.get(), &db, TBX_PORT_MAP_TYPE_ENUM{1}, d->model(), lonely);
  EXPECT_THAT(debug_texts(), ElementsAre("Cannot find a fanout at top level BLC port to port map to IOPLL output.  RE "
                                         "gid = " +
                                         std::to_string(lonely_gid)));
  // A port with no route element trips the internal check instead of a debug line.
  CDB_ATOM_ITERM* portless = driven(pll, 3164);
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_map_iterm_to_top_level_source(record.get(), &db, TBX_PORT_MAP_TYPE_ENUM{1}, d->model(),
                                                     portless);
            }).text,
            "re_gid != DEV_ILLEGAL_GLOBAL_ID");
}

// The tree runs routed_src, w1, w2, s1. The edges w1 to w2 and w2 to s1 are marked, and the edge
// into w1 is not. Climbing from w2 stops at w1, and w1 climbs nowhere. The sink side from w2 has
// the single child s1.
TEST_F(zr_top_level_steps, the_route_end_climbs_to_the_source_and_needs_a_single_sink) {
  CDB_RE_ROUTING& routing = d->routing();
  const int w1 = r().wire(), w2 = r().wire(), s1 = r().top("s1"), s2 = r().top("s2");
  const int e_top = routing.add_root(dygr_mark_element_id(routed_top));
  const int e_w1 = routing.add_child(e_top, dygr_mark_element_id(w1));
  const int e_w2 = routing.add_child(e_w1, dygr_mark_element_id(w2));
  routing.add_child(e_w2, dygr_mark_element_id(s1));
  graph().set_edge_graph(w1, w2, 1);  // the edge into w1 is not top-level
  graph().set_edge_graph(w2, s1, 1);
  auto* cache = host::tbx::install_re_to_tree_id_cache(true);
  cache->add(w2, e_w2);
  cache->add(w1, e_w1);
  const auto record = record_of({pll});
  EXPECT_EQ(tbx_ioss_top_level_route_end(w2, record.get(), true), static_cast<unsigned>(w1));
  EXPECT_EQ(tbx_ioss_top_level_route_end(w1, record.get(), true), static_cast<unsigned>(w1));
  EXPECT_EQ(tbx_ioss_top_level_route_end(w2, record.get(), false), static_cast<unsigned>(s1));
  // A second sink child makes the sink side ambiguous, so it gives k_none.
  routing.add_child(e_w2, dygr_mark_element_id(s2));
  graph().set_edge_graph(w2, s2, 1);
  EXPECT_EQ(tbx_ioss_top_level_route_end(w2, record.get(), false), k_none);
  EXPECT_EQ(tbx_ioss_top_level_route_end(in_gid, record.get(), true), k_none);  // not cached
  // Without the cache no gid can be placed in a tree.
  host::tbx::install_re_to_tree_id_cache(false);
  EXPECT_EQ(tbx_ioss_top_level_route_end(w2, record.get(), true), k_none);
}

TEST_F(zr_top_level_steps, a2c_pins_give_one_entry_each_and_only_at_the_top_level) {
  const auto record = record_of({pll});
  // Three pins give three map calls, one per pin and in pin order.
  tbx_ioss_map_oterm_to_a2c_pins(&db, d->model(), record.get(), static_cast<int>(pll->get_id()), output,
                                 {bcm("p0"), bcm("p1"), bcm("p2")}, TBX_PORT_MAP_TYPE_ENUM{1});
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(pll, 4361), pin(bank, "p0"), 1},
                                   call{"map", out(pll, 4361), pin(bank, "p1"), 1},
                                   call{"map", out(pll, 4361), pin(bank, "p2"), 1}));
  const auto map = [&](std::vector<KSYM> pins, int type, const CDB_ATOM_OTERM* term) {
    tbx_ioss_map_oterm_to_a2c_pins(&db, d->model(), record.get(), static_cast<int>(pll->get_id()), term,
                                   std::move(pins), TBX_PORT_MAP_TYPE_ENUM{type});
  };
  // Only the top-level map type is accepted.
  EXPECT_EQ(expect_internal_error([&] { map({bcm("p0")}, 0, output); }).text,
            "port_map_type == TBX_PORT_MAP_TYPE_TOP_LEVEL");
  EXPECT_EQ(expect_internal_error([&] { map({}, 1, output); }).text, "a2c_map.size()>0");
  // An output with no fan-out maps nothing and raises no error, so the call count stays at three.
  map({bcm("p0")}, 1, host::netlist_builder::output(pll, 4363));  // unconnected
  EXPECT_EQ(db.calls().size(), 3u);
  // A pin symbol outside the expected namespace is refused by name.
  const KSYM foreign = KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "p0");
  EXPECT_EQ(expect_internal_error([&] { map({foreign}, 1, output); }).text,
            "Symbol " + foreign.get_full_name() + " does not belong to namespace " + KSYM(1).cname());
}

// ---- timing steps ---------------------------------------------------------------------------------

TEST_F(zr_routes, timing_steps_bind_release_and_cut_the_arc_from_b_to_a) {
  const int cfg = sub(bank, {"x0"});
  const CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE");
  const auto record = record_of({lane});
  const TBX_CONFIG* x0 = record->get_child(bcm("x0"));
  // Maps a register port onto the config's clk_pll pin.
  tbx_ioss_bind_register(&db, d->model(), lane->get_id(), x0, "clk_pll", "phs_reg");
  // Maps an unregister port onto the released pin.
  tbx_ioss_release_pin(&db, d->model(), lane->get_id(), x0, bcm("phy_clk_dqs[0]"));
  // Records an unregister entry and one arc cut from the record's pin_y to x0's pin_x.
  tbx_ioss_cut_arc(&db, d->model(), lane, x0, "pin_x", record.get(), "pin_y", "data");
  const int id = static_cast<int>(lane->get_id());
  EXPECT_THAT(calls(), ElementsAre(call{"map", TBX_LOGICAL_PORT_FACTORY::create_register_port(id, "phs_reg", 0),
                                        pin(cfg, "clk_pll"), 0},
                                   call{"map", TBX_LOGICAL_PORT_FACTORY::create_unregister_port(id, "", 0),
                                        pin(cfg, "phy_clk_dqs[0]"), 0},
                                   call{"unregister_map", {id, 0, 0, 0}, 0, -1}));
  ASSERT_EQ(db.cut_arcs().size(), 1u);
  EXPECT_EQ(db.cut_arcs()[0].from, pin(bank, "pin_y"));
  EXPECT_EQ(db.cut_arcs()[0].to, pin(cfg, "pin_x"));
  // Cutting the arc interns its data label in the REG_CLK_DATA namespace.
  EXPECT_TRUE(KSYM::get(KSYM::use_namespace("REG_CLK_DATA"), "data").is_valid());
}

// ---- fan-out filters and debug texts ---------------------------------------------------------------

TEST_F(zr_routes, fanout_filters_see_every_input_of_the_walk) {
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  CDB_ATOM_OTERM* clk = host::netlist_builder::output(pll, 4361);
  // An empty fan-out passes. Port 854 on a lane and port 14558 on a tile control pass, and any
  // other port makes the filter false.
  const auto only = [&] { return tbx_ioss_fanout_only_lane_or_tile_ctrl(CDB_ATOM_FANOUT_ITERATOR(clk, 1), {}); };
  EXPECT_TRUE(only());  // empty
  host::netlist_builder::wire(pll, 4361, atom("lane", "IO_12_LANE"), 854);
  host::netlist_builder::wire(pll, 4361, atom("tile", "TILE_CTRL"), 14558);
  EXPECT_TRUE(only());
  host::netlist_builder::wire(pll, 4361, atom("other_lane_port", "IO_12_LANE"), 855);
  EXPECT_FALSE(only());
  // Each port counts only on its own kind of atom.
  for (const auto& [kind, port] : {std::pair{"TILE_CTRL", 854}, std::pair{"IO_12_LANE", 14558}}) {
    CDB_ATOM_OTERM* out = host::netlist_builder::output(pll, port == 854 ? 4362 : 4363);
    out->connect(host::netlist_builder::input(atom(std::string("swapped_") + kind, kind), port));
    EXPECT_FALSE(tbx_ioss_fanout_only_lane_or_tile_ctrl(CDB_ATOM_FANOUT_ITERATOR(out, 1), {})) << kind;
  }

  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  CDB_ATOM_ITERM* first = host::netlist_builder::wire(pdo, 114, atom("obuf_a", "IO_OBUF"), 9);
  host::netlist_builder::wire(pdo, 114, atom("ibuf", "IO_IBUF"), 9);
  std::vector<CDB_ATOM_ITERM*> found;
  // Only fan-outs that land on IO_OBUF atoms are collected, so the IO_IBUF load is left out.
  tbx_ioss_collect_obuf_fanout_iterms(CDB_ATOM_FANOUT_ITERATOR(pdo->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{114}, 0), 1),
                                      {}, found);
  EXPECT_THAT(found, ElementsAre(first));
}

TEST_F(zr_routes, debug_texts_keep_their_words) {
  // The last argument prints as 1 in the text.
  tbx_ioss_mpfe_check_message(7, "DEV_ELEMENT_3290", true);
  tbx_ioss_lane_core_input_message(2, 11);
  tbx_ioss_lane_core_output_message(3, 12);
  EXPECT_THAT(debug_texts(), ElementsAre("MPFE CHECK: 7 (DEV_ELEMENT_3290) feeds the MPFE: 1",
                                         "Lane 2 is used for core input connections from atom 11\n",
                                         "Lane 3 is used for core output connection to atom 12\n"));
  host::dsym::name_io_standard(DEV_IO_STANDARD_ENUM{4}, "LVCMOS12");
  EXPECT_EQ(tbx_ioss_print_io_standard_name(DEV_IO_STANDARD_ENUM{4}), "LVCMOS12");
  // A standard with no name prints as an empty string.
  EXPECT_EQ(tbx_ioss_print_io_standard_name(DEV_IO_STANDARD_ENUM{5}), "");
}

}  // namespace
