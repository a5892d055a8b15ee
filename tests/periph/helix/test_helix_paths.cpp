// The walk over simple atom paths, its expand and leaf functors, and the netlist and
// device block queries the PLL modules share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "helix_netlist_fixture.h"
#include "host/device/dev_place.h"
#include "host/periphery/fpp.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A walk over a graph given by hand, recording what the functors see.
class helix_walk : public test::helix_netlist_test {
 protected:
  // Atom kind is irrelevant here because the hand-made expand functor ignores it.
  CDB_ATOM_NODE* node(const std::string& name) { return atom(name, "CLKBUF"); }

  // Runs the walk over the fixture's own path, result and visited, so tests can inspect them
  // afterwards. Expand logs the path it is given and returns the atom's neighbours from graph.
  // Leaf logs the path and appends its last atom to result.
  void walk(CDB_ATOM_NODE* start) {
    auto expand = [this](CDB_ATOM_NODE* a, const helix_atom_list& path, const helix_atom_list&) {
      expanded.push_back(names(path));
      // operator[] inserts an empty list for an atom with no entry, so such an atom has no
      // neighbours and ends its path as a leaf.
      return graph[a];
    };
    auto leaf = [this](const helix_atom_list& path, helix_atom_list& result) {
      leaves.push_back(names(path));
      result.push_back(path.back());
    };
    helix_walk_atom_paths(start, path, result, leaf, expand, visited);
  }

  std::map<CDB_ATOM_NODE*, helix_atom_list> graph;
  helix_atom_list path;
  helix_atom_list result;
  // The walk removes each atom as it backs out, so after a full walk visited and path are empty.
  // An atom already in visited before the walk is treated as on the path and is not entered.
  helix_atom_set visited;
  std::vector<std::vector<std::string>> expanded;
  std::vector<std::vector<std::string>> leaves;
};

// A diamond: a goes to b and c, and both go to d. d is expanded and reached as a leaf once per
// path, so visited only blocks atoms on the current path and not atoms seen on earlier ones.
TEST_F(helix_walk, every_simple_path_reaches_the_leaf_and_shared_atoms_are_walked_on_each) {
  CDB_ATOM_NODE* a = node("a");
  CDB_ATOM_NODE* b1 = node("b");
  CDB_ATOM_NODE* c = node("c");
  CDB_ATOM_NODE* d = node("d");
  graph[a] = {b1, c};
  graph[b1] = {d};
  graph[c] = {d};
  walk(a);
  EXPECT_THAT(leaves, ElementsAre(ElementsAre("a", "b", "d"), ElementsAre("a", "c", "d")));
  // The expand functor sees the path with the atom on it.
  EXPECT_THAT(expanded, ElementsAre(ElementsAre("a"), ElementsAre("a", "b"), ElementsAre("a", "b", "d"),
                                    ElementsAre("a", "c"), ElementsAre("a", "c", "d")));
  EXPECT_THAT(path, IsEmpty());
  EXPECT_THAT(visited, IsEmpty());
}

// Walk a→b, then b's neighbour a is skipped because it is on the path. Next c, whose only
// neighbour b is on the path, so c ends the single path and is the one atom pushed into result.
TEST_F(helix_walk, a_cycle_ends_the_path_at_the_repeated_atom) {
  CDB_ATOM_NODE* a = node("a");
  CDB_ATOM_NODE* b1 = node("b");
  CDB_ATOM_NODE* c = node("c");
  graph[a] = {b1};
  graph[b1] = {c, a};  // a is on the path: skipped, and not counted as walked
  graph[c] = {b1};
  walk(a);
  EXPECT_THAT(leaves, ElementsAre(ElementsAre("a", "b", "c")));
  EXPECT_THAT(names(result), ElementsAre("c"));
}

// Both of b's neighbours, a and b itself, are on the path, so b is a leaf after being expanded.
TEST_F(helix_walk, an_atom_whose_neighbours_are_all_on_the_path_is_a_leaf) {
  CDB_ATOM_NODE* a = node("a");
  CDB_ATOM_NODE* b1 = node("b");
  graph[a] = {b1};
  graph[b1] = {a, b1};
  walk(a);
  EXPECT_THAT(leaves, ElementsAre(ElementsAre("a", "b")));
}

// A start atom already in visited gets no expand or leaf call. The caller's path keeps its outside
// atom and visited still holds only a. A null start does nothing either.
TEST_F(helix_walk, a_start_already_visited_touches_nothing) {
  CDB_ATOM_NODE* a = node("a");
  graph[a] = {node("b")};
  visited.insert(a);
  path.push_back(node("outside"));
  walk(a);
  EXPECT_THAT(expanded, IsEmpty());
  EXPECT_THAT(leaves, IsEmpty());
  EXPECT_THAT(names(path), ElementsAre("outside"));
  EXPECT_EQ(visited.size(), 1u);
  walk(nullptr);
  EXPECT_THAT(expanded, IsEmpty());
}

// A 100000-atom chain. The single leaf must see the whole chain as its path, and the path must be
// emptied afterwards; the test name requires this without a deep call stack.
TEST_F(helix_walk, a_long_chain_does_not_need_a_deep_stack) {
  constexpr int k_length = 100000;
  CDB_ATOM_NODE* first = node("n0");
  CDB_ATOM_NODE* previous = first;
  for (int i = 1; i < k_length; ++i) {
    CDB_ATOM_NODE* next = node("n" + std::to_string(i));
    graph[previous] = {next};
    previous = next;
  }
  std::size_t leaf_length = 0;
  helix_walk_atom_paths(
      first, path, result, [&](const helix_atom_list& p, helix_atom_list&) { leaf_length = p.size(); },
      [&](CDB_ATOM_NODE* a, const helix_atom_list&, const helix_atom_list&) { return graph[a]; }, visited);
  EXPECT_EQ(leaf_length, static_cast<std::size_t>(k_length));
  EXPECT_THAT(path, IsEmpty());
}

// ---- functors ------------------------------------------------------------------------------

using helix_functors = test::helix_netlist_test;

// q's input was added before p's, and p is on the smaller port number, so fanin follows the order
// terms were added, not port numbers. The undriven input on port 6 contributes nothing.
TEST_F(helix_functors, fanin_in_term_order_and_fanout_in_term_then_fanout_order) {
  CDB_ATOM_NODE* x = atom("x", "CLKBUF");
  CDB_ATOM_NODE* p = atom("p", "FF");
  CDB_ATOM_NODE* q = atom("q", "FF");
  drive(q, x, 5);
  host::netlist_builder::input(x, 6);  // undriven: skipped
  drive(p, x, 4);
  EXPECT_THAT(names(helix_fanin_atoms(x)), ElementsAre("q", "p"));

  // f1 and f2 are driven with the same final argument and g with another. The expected f1, f2, g
  // is term order first, then drive order within a term.
  drive(x, atom("f1", "FF"), 1, 0, 7);
  drive(x, atom("f2", "FF"), 1, 0, 7);
  drive(x, atom("g", "FF"), 1, 0, 8);
  EXPECT_THAT(names(helix_fanout_atoms(x)), ElementsAre("f1", "f2", "g"));
}

// Fanout passes through CLKBUF, REFCLK_INPUT, CLKMUX, CLKDIV and CLKGATE atoms. Fanin passes
// through CLKBUF, REFCLK_INPUT and IOPLL atoms; FF gives neither. The third argument is the result
// so far, and a non-empty one (busy) stops both expansions for every kind.
TEST_F(helix_functors, clock_expansions_by_atom_kind_and_only_while_the_result_is_empty) {
  struct row {
    const char* kind;
    bool fanout;  // a downstream pass-through
    bool fanin;   // an IOPLL or an upstream pass-through
  };
  const row rows[] = {
      {"CLKBUF", true, true},  {"REFCLK_INPUT", true, true}, {"CLKMUX", true, false}, {"CLKDIV", true, false},
      {"CLKGATE", true, false}, {"IOPLL", false, true},       {"FF", false, false},
  };
  CDB_ATOM_NODE* before = atom("before", "FF");
  CDB_ATOM_NODE* after = atom("after", "FF");
  const helix_atom_list busy{before};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    CDB_ATOM_NODE* a = atom(std::string("a_") + r.kind, r.kind);
    drive(before, a, 4);
    // Each row's connection into after uses its own index, so rows do not share a term on after.
    drive(a, after, 4, static_cast<int>(&r - rows));
    EXPECT_EQ(helix_expand_clock_fanout(a, {}, {}).size(), r.fanout ? 1u : 0u);
    EXPECT_EQ(helix_expand_clock_fanin(a, {}, {}).size(), r.fanin ? 1u : 0u);
    EXPECT_THAT(helix_expand_clock_fanout(a, {}, busy), IsEmpty());
    EXPECT_THAT(helix_expand_clock_fanin(a, {}, busy), IsEmpty());
  }
}

// An IOPLL's reference fanin comes out in a fixed order, whatever order the drivers were added in:
// cascade, core refclk, REF_CLK0, REF_CLK1, then refclk inputs by index. A non-reference port
// (14282) and the undriven refclk[1] add nothing.
TEST_F(helix_functors, refclk_fanin_of_an_iopll_follows_its_reference_inputs_in_order) {
  CDB_ATOM_NODE* p = pll("p");
  drive(atom("refclk3", "FF"), p, k_iport_refclk, 3);
  drive(atom("refclk0", "FF"), p, k_iport_refclk, 0);
  drive(atom("ref_clk1", "FF"), p, port("DB_IPORT_REF_CLK1"));
  drive(atom("ref_clk0", "FF"), p, port("DB_IPORT_REF_CLK0"));
  drive(atom("core", "FF"), p, k_iport_core_refclk);
  drive(atom("cascade", "FF"), p, k_iport_cascade);
  drive(atom("feedback", "FF"), p, 14282);  // not a reference input
  host::netlist_builder::input(p, k_iport_refclk, 1);  // undriven
  EXPECT_THAT(names(helix_expand_refclk_fanin(p, {}, {})),
              ElementsAre("cascade", "core", "ref_clk0", "ref_clk1", "refclk0", "refclk3"));

  // A CLKBUF passes any driven input back, while a CLKMUX gives no reference fanin. A non-empty
  // result stops expansion even for an IOPLL.
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  drive(atom("any", "FF"), buf, 77);
  EXPECT_THAT(names(helix_expand_refclk_fanin(buf, {}, {})), ElementsAre("any"));
  CDB_ATOM_NODE* mux = atom("mux", "CLKMUX");  // downstream only
  drive(atom("m_in", "FF"), mux, 77);
  EXPECT_THAT(helix_expand_refclk_fanin(mux, {}, {}), IsEmpty());
  EXPECT_THAT(helix_expand_refclk_fanin(p, {}, {buf}), IsEmpty());

  // The middle two reference-clock inputs, each by its own index.
  CDB_ATOM_NODE* middle = pll("middle");
  drive(atom("refclk2", "FF"), middle, k_iport_refclk, 2);
  drive(atom("refclk1", "FF"), middle, k_iport_refclk, 1);
  EXPECT_THAT(names(helix_expand_refclk_fanin(middle, {}, {})), ElementsAre("refclk1", "refclk2"));
}

// The PLL atoms on the path, IOPLL and FABRIC_PLL here, are inserted in path order in front of
// whatever result already holds. The CLKBUF is skipped.
TEST_F(helix_functors, path_plls_go_in_front_in_path_order) {
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  CDB_ATOM_NODE* c = atom("c", "FABRIC_PLL");
  helix_atom_list result{atom("old", "IOPLL")};
  helix_collect_path_plls({a, buf, c}, result);
  EXPECT_THAT(names(result), ElementsAre("a", "c", "old"));
}

// Trace: buf fans out to p1, buf2, p2. Path buf,p1 ends at p1 and result becomes [p1]. buf2 then
// expands to nothing because result is non-empty, so buf,buf2 is a leaf with no PLL and "behind"
// is never reached. Finally buf,p2 puts p2 in front, giving [p2, p1].
TEST_F(helix_functors, path_plls_still_take_the_neighbours_left_once_the_result_is_filled) {
  // The expand functor stops at the first result; the neighbours still to walk become
  // leaves at once, and this leaf has no guard of its own.
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  CDB_ATOM_NODE* p1 = pll("p1");
  CDB_ATOM_NODE* p2 = pll("p2");
  CDB_ATOM_NODE* buf2 = atom("buf2", "CLKBUF");
  drive(buf, p1, k_iport_cascade);
  drive(buf, buf2, 4);
  drive(buf, p2, k_iport_cascade);
  drive(buf2, pll("behind"), k_iport_cascade);
  helix_atom_list path;
  helix_atom_list result;
  helix_atom_set visited;
  helix_walk_atom_paths(buf, path, result, helix_collect_path_plls, helix_expand_clock_fanout, visited);
  EXPECT_THAT(names(result), ElementsAre("p2", "p1"));
}

// Only IOPLL atoms count toward the chain; the CLKBUF and FABRIC_PLL are passed over. Two IOPLLs
// add nothing. With three or more, the first three in path order are taken, and a result already
// holding a chain is left unchanged.
TEST_F(helix_functors, a_long_chain_needs_three_iopll_on_one_path) {
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  CDB_ATOM_NODE* c = pll("c");
  CDB_ATOM_NODE* d = pll("d");
  const helix_collect_long_iopll_chain leaf;
  helix_atom_list result;
  leaf({a, buf, c}, result);
  EXPECT_THAT(result, IsEmpty());
  leaf({a, buf, c, atom("fabric", "FABRIC_PLL"), d}, result);
  EXPECT_THAT(names(result), ElementsAre("a", "c", "d"));
  leaf({d, c, a}, result);  // a full result is kept
  EXPECT_THAT(names(result), ElementsAre("a", "c", "d"));
}

// ---- device blocks -------------------------------------------------------------------------

class helix_blocks : public test::helix_netlist_test {
 protected:
  // Adds an IOPLL device block under parent, or with no parent by default, and returns its global
  // id.
  int block(const std::string& name, int parent = DEV_ILLEGAL_GLOBAL_ID) {
    return place.add_block(DEV_ELEMENT_IOPLL, name, parent);
  }
  DYGR_ROUTE_INFO route;
  // place is built over route, so the place-info mode set on route changes how place answers.
  DEV_PLACE_INFO place{route};
};

// Each query walks from the block up through its parents and matches whole block names exactly.
// XIOPLLA and XIOPLLB count as extclk and IOPLL blocks, XFBRPLL as an IOPLL block only, and
// XDIEBUSPLL, XFBRPLL0 and XFBRPLL1 as die-bus or fabric blocks only. A suffix or a change of case
// matches nothing.
TEST_F(helix_blocks, block_walks_match_sub_block_names_on_the_way_up) {
  struct row {
    const char* name;
    bool extclk;
    bool iopll;
    bool diebus_or_fbr;
  };
  const row rows[] = {
      {"XIOPLLA", true, true, false},    {"XIOPLLB", true, true, false},   {"XFBRPLL", false, true, false},
      {"XDIEBUSPLL", false, false, true}, {"XFBRPLL0", false, false, true}, {"XFBRPLL1", false, false, true},
      {"XIOPLLA_2", false, false, false}, {"xiopllA", false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const int tile = block("tile");
    const int named = block(r.name, tile);
    const int inner = block("inner", block("middle", named));
    // The named block itself and a block two levels below it must give the same answers.
    for (int gid : {named, inner}) {
      EXPECT_EQ(helix_in_extclk_iopll_block(gid, route, place), r.extclk);
      EXPECT_EQ(helix_in_iopll_block(gid, route, place), r.iopll);
      EXPECT_EQ(helix_in_diebus_or_fbr_pll_block(gid, route, place), r.diebus_or_fbr);
    }
    EXPECT_FALSE(helix_in_iopll_block(tile, route, place));  // the walk goes up, never down
  }
  EXPECT_FALSE(helix_in_iopll_block(DEV_ILLEGAL_GLOBAL_ID, route, place));
}

// Each step of the upward walk first asks whether the block lies in a place block. In mode 0 this
// uses the block's place index, where -1 means outside. In mode 1 it uses the containment test,
// and mode 2 raises a HELIX internal error "Unhandled".
TEST_F(helix_blocks, the_walk_ends_at_a_block_outside_every_place_block) {
  const int site = block("XIOPLLA");
  const int middle = block("middle", site);
  const int inner = block("inner", middle);
  EXPECT_TRUE(helix_in_extclk_iopll_block(inner, route, place));
  // Mode 0 asks the place block's index, mode 1 its containment test.
  place.set_place_index(middle, -1);
  EXPECT_FALSE(helix_in_extclk_iopll_block(inner, route, place));
  route.set_place_info_mode(1);
  EXPECT_TRUE(helix_in_extclk_iopll_block(inner, route, place));
  place.set_contained(middle, false);
  EXPECT_FALSE(helix_in_extclk_iopll_block(inner, route, place));
  route.set_place_info_mode(2);
  const auto e = test::expect_internal_error([&] { helix_in_iopll_block(inner, route, place); });
  EXPECT_EQ(e.text, "Unhandled");
  EXPECT_EQ(e.module, "HELIX");
}

// Only the block's own name is checked, and it must begin with "XREFTREE" at its first character.
// A child of a reference-tree block and an illegal id do not count.
TEST_F(helix_blocks, a_reference_tree_block_is_named_so_from_its_first_character) {
  const int tree = block("XREFTREE_3");
  EXPECT_TRUE(helix_is_reftree_block(tree, place));
  EXPECT_TRUE(helix_is_reftree_block(block("XREFTREE"), place));
  EXPECT_FALSE(helix_is_reftree_block(block("AXREFTREE"), place));
  EXPECT_FALSE(helix_is_reftree_block(block("inner", tree), place));  // the block itself only
  EXPECT_FALSE(helix_is_reftree_block(DEV_ILLEGAL_GLOBAL_ID, place));
}

// The leaf counts an atom only when it is an IOPLL, has a design cell, and that cell is placed at
// a location whose block is not an extclk IOPLL block. A FABRIC_PLL atom at a fabric site, an
// unplaced cell, a cell at an XIOPLLB site or a missing cell all fail.
TEST_F(helix_blocks, placed_fabric_iopll_need_a_cell_a_location_and_a_site_outside_extclk_blocks) {
  FPP_DEVICE device;
  FPP_DESIGN design;
  const FPP_SYMBOL type = FPP_SYMBOL::use("IOPLL");
  // Each site gets its own fresh tile as parent, and its location is keyed by the block's global
  // id.
  const auto site = [&](const char* name) {
    const int gid = block(name, block("tile"));
    return device.create_location(type, static_cast<unsigned>(gid), name);
  };
  FPP_LOCATION* fabric = site("XFBRPLL");
  FPP_LOCATION* io = site("XIOPLLB");
  const auto placed = [&](const char* name, FPP_LOCATION* at) {
    CDB_ATOM_NODE* p = pll(name);
    FPP_CELL* c = design.create_cell(type, p->get_id(), name);
    if (at) design.place(c, at);
    return p;
  };
  const helix_collect_placed_fabric_iopll_chain leaf(&design, route, place);
  CDB_ATOM_NODE* counted = placed("counted", fabric);
  EXPECT_TRUE(leaf.counts(counted));
  EXPECT_FALSE(leaf.counts(placed("unplaced", nullptr)));
  EXPECT_FALSE(leaf.counts(placed("at_io_site", io)));
  EXPECT_FALSE(leaf.counts(pll("no_cell")));
  CDB_ATOM_NODE* fabric_pll = atom("not_iopll", "FABRIC_PLL");
  design.place(design.create_cell(type, fabric_pll->get_id(), "not_iopll"), fabric);
  EXPECT_FALSE(leaf.counts(fabric_pll));

  helix_atom_list result;
  // "other" has no cell, so the path holds only one counted IOPLL and nothing is added. With two
  // counted atoms on a path, both are added in path order.
  leaf({counted, pll("other")}, result);
  EXPECT_THAT(result, IsEmpty());
  CDB_ATOM_NODE* second = placed("second", site("XFBRPLL0"));
  leaf({counted, atom("buf", "CLKBUF"), second}, result);
  EXPECT_THAT(names(result), ElementsAre("counted", "second"));
  // With no design there are no cells to look up, so nothing counts.
  EXPECT_FALSE(helix_collect_placed_fabric_iopll_chain(nullptr, route, place).counts(counted));
}

// ---- netlist queries -----------------------------------------------------------------------

using helix_queries = test::helix_netlist_test;

// Null while REF_CLK0 is missing or undriven. Once driven, the atom on REF_CLK0 is returned and a
// driver on REF_CLK1 is ignored.
TEST_F(helix_queries, refclk0_driver) {
  CDB_ATOM_NODE* p = pll("p");
  EXPECT_EQ(helix_refclk0_driver(p), nullptr);
  host::netlist_builder::input(p, port("DB_IPORT_REF_CLK0"));
  EXPECT_EQ(helix_refclk0_driver(p), nullptr);
  CDB_ATOM_NODE* clk = atom("clk", "IO_IBUF");
  drive(clk, p, port("DB_IPORT_REF_CLK0"));
  drive(atom("other", "FF"), p, port("DB_IPORT_REF_CLK1"));
  EXPECT_EQ(helix_refclk0_driver(p), clk);
}

// Renaming the port-type symbol makes the REF_CLK0 lookup fail the is_initialized assertion. The
// name is put back straight away so that later lookups work.
TEST_F(helix_queries, a_port_symbol_without_a_port_kind_fails_an_assertion) {
  const int kind = port("DB_IPORT_REF_CLK0");
  host::dsym::name_port_type(true, kind, "RENAMED");
  const auto e = test::expect_internal_error([&] { helix_refclk0_driver(pll("p")); });
  host::dsym::name_port_type(true, kind, "REF_CLK0");
  EXPECT_EQ(e.text, "this->is_initialized()");
  EXPECT_EQ(e.module, "HELIX");
}

// Index 0 reads OUT_CLK_EXTERNAL_0_SOURCE and index 1 reads OUT_CLK_EXTERNAL_1_SOURCE. An output
// is unused when its value is the matching SOURCE_UNUSED or SOURCE_FBCLK value. A missing
// parameter, or a value that names the other output, counts as used. Index 2 and -1 are unused
// whatever is set.
TEST_F(helix_queries, extclk_output_used_unless_unused_or_feedback) {
  struct row {
    int index;
    const char* source0;
    const char* source1;
    bool used;
  };
  const row rows[] = {
      {0, "OUT_CLK_EXTERNAL_0_SOURCE_UNUSED", "OUT_CLK_EXTERNAL_1_SOURCE_C0", false},
      {0, "OUT_CLK_EXTERNAL_0_SOURCE_FBCLK", nullptr, false},
      {0, "OUT_CLK_EXTERNAL_0_SOURCE_C3", nullptr, true},
      {0, nullptr, "OUT_CLK_EXTERNAL_1_SOURCE_UNUSED", true},  // no value is neither of the two
      {1, "OUT_CLK_EXTERNAL_0_SOURCE_C0", "OUT_CLK_EXTERNAL_1_SOURCE_UNUSED", false},
      {1, nullptr, "OUT_CLK_EXTERNAL_1_SOURCE_C1", true},
      {1, nullptr, "OUT_CLK_EXTERNAL_0_SOURCE_UNUSED", true},  // the other output's value
      {2, "OUT_CLK_EXTERNAL_2_SOURCE_C0", nullptr, false},
      {-1, "OUT_CLK_EXTERNAL_0_SOURCE_C0", "OUT_CLK_EXTERNAL_1_SOURCE_C0", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    CDB_ATOM_NODE* p = pll("p" + std::to_string(&r - rows));
    if (r.source0) host::netlist_builder::enum_param(p, "OUT_CLK_EXTERNAL_0_SOURCE", r.source0);
    if (r.source1) host::netlist_builder::enum_param(p, "OUT_CLK_EXTERNAL_1_SOURCE", r.source1);
    // The index-2 row also sets an OUT_CLK_EXTERNAL_2_SOURCE parameter, and the output still
    // counts as unused.
    if (r.index == 2) host::netlist_builder::enum_param(p, "OUT_CLK_EXTERNAL_2_SOURCE", r.source0);
    EXPECT_EQ(helix_extclk_output_used(r.index, p->as_dynamic()), r.used);
  }
}

}  // namespace
