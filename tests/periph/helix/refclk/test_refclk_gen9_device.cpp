// REFCLK_INPUT_GEN9's frame and device model: the factory, the buffer-node search from each
// IOPLL's first reference input, the reference-tree locations and their chains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "periph/helix/refclk_gen9_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds two helpers to the shared fixture, whose `trees` and `io96` members the builders fill, so
// tests can look up tree instances by position and build a bare two-tree row.
class refclk_gen9_device : public test::refclk_gen9_test {
 protected:
  // The instance of a tree block, by the block's index in `trees`. None fails the case by
  // an exception rather than a null pointer that the caller would follow.
  const REFTREE_INST* inst(const REFCLK_INPUT_GEN9& m, int tree_index) const {
    // The match is by location, so a case does not depend on the order in which the module stores
    // its instances; `trees.at` also throws `out_of_range` for an index past the end, so a bad
    // index fails the case the same way.
    for (const auto& i : m.instances())
      if (i->location == trees.at(static_cast<std::size_t>(tree_index)).location) return i.get();
    // The message carries the index so a failing case shows which tree had no instance.
    throw std::out_of_range("no instance at tree " + std::to_string(tree_index));
  }
  // REFTREE_0 at x 1 and REFTREE_1 at x 5 in row 4 of a new IO96 bank, nothing wired
  // between them.
  host::periph::device_builder two_trees() {
    // The builder is returned so that callers can wire the two trees further before making the
    // module.
    host::periph::device_builder b = device();
    io96 = b.io96_bank("IO96_0", 0, 0);
    // Pushing in left-to-right order makes `trees[0]` the tree at x 1 and `trees[1]` the tree at x
    // 5, which `inst` and the chain tests rely on.
    trees.push_back(b.reftree("REFTREE_0", "XREFTREE0", io96, 1, 4));
    trees.push_back(b.reftree("REFTREE_1", "XREFTREE1", io96, 5, 4));
    return b;
  }
};

// Each factory call returns a distinct object, and `name()` of both modules has the same address,
// so the name is one shared string rather than a per-module copy.
TEST_F(refclk_gen9_device, every_factory_call_makes_a_new_module) {
  host::periph::make_current(dev());
  std::unique_ptr<PCC_MODULE> a(HELIX::create_refclk_input_gen9_module());
  std::unique_ptr<PCC_MODULE> b(HELIX::create_refclk_input_gen9_module());
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->name(), "REFCLK_INPUT_GEN9");
  EXPECT_EQ(&a->name(), &b->name());
}

// On the standard four-tree device, one `create_device` call marks the buffer node, builds one
// instance per tree with its central node and port links, names each tree's resource, and chains
// the trees left to right.
TEST_F(refclk_gen9_device, models_buffer_nodes_trees_and_chains) {
  standard_device();
  REFCLK_INPUT_GEN9& m = make_module();
  ASSERT_TRUE(m.create_device());

  // Only the node where the six pins meet is a buffer node; both sites find it.
  std::vector<int> marked;
  // Every routing node is scanned, so a second marked node or a node marked twice would show up as
  // an extra entry next to `buffer_node`.
  for (const FPP_RR_NODE* n : dev().fpp.rr_nodes())
    if (n->has_attribute(sym("REFTREE_BUFFER"))) marked.push_back(PCC::gid_from_rr_node(n));
  EXPECT_THAT(marked, ElementsAre(buffer_node));

  ASSERT_EQ(m.instances().size(), 4u);
  // The first two trees get the balanced attribute on their central node and the last two get the
  // unbalanced one, with exactly one attribute each.
  const std::vector<std::string> central_attributes = {"REFTREE_BAL", "REFTREE_BAL", "REFTREE_NOT_BAL",
                                                       "REFTREE_NOT_BAL"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const REFTREE_INST& r = *m.instances()[static_cast<std::size_t>(i)];
    const host::periph::reftree_block& t = trees[static_cast<std::size_t>(i)];
    EXPECT_EQ(r.location, t.location);
    EXPECT_EQ(r.central_node->name().text(), "CENTRAL_NODE");
    // The central node is created without a location of its own.
    EXPECT_EQ(r.central_node->location(), nullptr);
    EXPECT_THAT(attributes(r.central_node), ElementsAre(central_attributes[static_cast<std::size_t>(i)]));
    // Each input's routing element feeds the central node, which feeds each output's.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.input_gids[k], static_cast<std::uint32_t>(t.inputs[k]));
      EXPECT_EQ(m.reftree_inputs().at(r.input_gids[k]).get(), &r);
      EXPECT_THAT(node(t.inputs[k])->fanouts(), ::testing::Contains(r.central_node));
      EXPECT_THAT(r.central_node->fanouts(), ::testing::Contains(node(t.outputs[k])));
    }
    // The x coordinate in the resource name is 1 + 4i, so tree 2 has the name
    // ABSOLUTE_REFTREE_LOC_X9_Y4_Z0, all in row 4 at z 0.
    EXPECT_THAT(resources(t.location),
                ElementsAre("ABSOLUTE_REFTREE_LOC_X" + std::to_string(1 + 4 * i) + "_Y4_Z0 constant NULL weight 1"));
    // The chain follows instance order: tree 0 has no prev, tree 3 has no next, and each link
    // points at the adjacent instance.
    EXPECT_EQ(r.prev.get(), i > 0 ? m.instances()[static_cast<std::size_t>(i - 1)].get() : nullptr);
    EXPECT_EQ(r.next.get(), i < 3 ? m.instances()[static_cast<std::size_t>(i + 1)].get() : nullptr);
  }
  EXPECT_EQ(m.reftree_inputs().size(), 12u);
}

// With `reftree_debug` on, one location-lookup line is written per tree in tree order, then one
// line per chain link, which is three links for four trees, each line naming placement block ids.
TEST_F(refclk_gen9_device, reftree_debug_lines_name_the_blocks_and_links) {
  load_with("reftree_debug", "on");
  show_debug_lines();
  standard_device();
  make_module().create_device();
  // The lines name each tree by its placement block id, not by its index.
  const auto gid = [&](int i) { return std::to_string(trees[static_cast<std::size_t>(i)].block); };
  EXPECT_THAT(debug_texts(),
              ElementsAre("getting reftree loc with gid: " + gid(0), "getting reftree loc with gid: " + gid(1),
                          "getting reftree loc with gid: " + gid(2), "getting reftree loc with gid: " + gid(3),
                          "Adding reftree chain link: " + gid(0) + " -> " + gid(1),
                          "Adding reftree chain link: " + gid(1) + " -> " + gid(2),
                          "Adding reftree chain link: " + gid(2) + " -> " + gid(3)));
}

// Debug lines are shown here as in the test above, but with no `reftree_debug` setting none are
// written.
TEST_F(refclk_gen9_device, debug_lines_need_the_reftree_setting) {
  show_debug_lines();
  standard_device();
  make_module().create_device();
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// A second call builds a fresh model rather than tripping over the first one's chains.
TEST_F(refclk_gen9_device, a_second_create_device_models_the_device_afresh) {
  standard_device();
  REFCLK_INPUT_GEN9& m = make_module();
  ASSERT_TRUE(m.create_device());
  ASSERT_EQ(m.instances().size(), 4u);
  // The first model's central node is kept so it can be compared with the one the second call
  // builds.
  const FPP_RR_NODE* first_central = m.instances().front()->central_node;
  ASSERT_TRUE(m.create_device());
  ASSERT_EQ(m.instances().size(), 4u);
  EXPECT_EQ(m.reftree_inputs().size(), 12u);
  // A different central node shows that the second call creates new nodes rather than reusing the
  // first ones; the instance and input counts also stay at 4 and 12 instead of doubling.
  EXPECT_NE(m.instances().front()->central_node, first_central);
  // The links are rebuilt between the new instances, with each `next` and `prev` pointing at the
  // neighbouring instance of the second model.
  EXPECT_EQ(m.instances().front()->next, m.instances()[1]);
  EXPECT_EQ(m.instances()[1]->prev, m.instances().front());
}

// Succeeding here shows that neither site is searched: a search would fail with the no-fanin error
// on the die-bus PLL's empty input, and the IOPLL block has no location to search from.
TEST_F(refclk_gen9_device, sites_outside_iopll_blocks_or_without_a_location_are_not_searched) {
  tree_row();
  // A die-bus PLL with nothing feeding its first reference input, and an IOPLL block with
  // no location of the placement device.
  (void)site("DIEBUS_PLL", "XDIEBUSPLL", 2, {});
  dev().place.add_block(DEV_ELEMENT_IOPLL, "XIOPLLB", io96, 12, 5);
  EXPECT_TRUE(make_module().create_device());
}

// How far the search walks single fan-ins to the node where the pins' and the trees'
// paths meet: the reference input is at depth -1, nothing deeper than 5 is looked at.
struct depth_case {
  const char* name;
  int hops;
  bool found;
};
// Failure messages and parameter listings print the case name instead of the raw struct bytes.
void PrintTo(const depth_case& c, std::ostream* os) { *os << c.name; }

class refclk_gen9_buffer_depth : public refclk_gen9_device, public ::testing::WithParamInterface<depth_case> {};

TEST_P(refclk_gen9_buffer_depth, finds_the_buffer_node_within_six_single_steps) {
  tree_row();
  (void)site("IOPLL_A", "XIOPLLA", 2, {buffer_node, tree}, GetParam().hops);
  REFCLK_INPUT_GEN9& m = make_module();
  if (GetParam().found) {
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(node(buffer_node)->has_attribute(sym("REFTREE_BUFFER")));
    return;
  }
  // The search raises an internal error from the HELIX module instead of returning false, so the
  // case captures it and checks its text.
  const host::internal_error e = test::expect_internal_error([&] { m.create_device(); });
  EXPECT_EQ(e.text,
            "Could not find a routing node that connects to 6 input buffers. Could not add REFTREE_BUFFER attribute");
  EXPECT_EQ(e.module, "HELIX");
}

// Each instantiated test is named after its case.
INSTANTIATE_TEST_SUITE_P(hops, refclk_gen9_buffer_depth,
                         ::testing::Values(depth_case{"joined_at_the_input", 1, true},
                                           depth_case{"six_single_steps", 6, true},
                                           depth_case{"seven_single_steps", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the fan-ins of the node joining the pins' and the trees' paths decide.
enum class joined { buffer_then_tree, tree_then_buffer, tree_then_other, nothing, no_input_node, nothing_at_a_second_site };

// `pins` and `tree_outputs` set how many input buffers and tree connections the row has, `core`
// says whether a route to the core exists, `fanins` picks how the site is wired, and `error` is
// the expected error text.
struct choice_case {
  const char* name;
  int pins;
  int tree_outputs;
  bool core;
  joined fanins;
  const char* error;  // null: the buffer node is found
};
void PrintTo(const choice_case& c, std::ostream* os) { *os << c.name; }

class refclk_gen9_buffer_choice : public refclk_gen9_device, public ::testing::WithParamInterface<choice_case> {};

TEST_P(refclk_gen9_buffer_choice, checks_the_fanins_of_the_joining_node) {
  const choice_case& c = GetParam();
  // Only the tree-output count and the core route change from the default row shape.
  host::periph::gen9_refclk_row_shape shape;
  shape.tree_outputs = c.tree_outputs;
  shape.core = c.core;
  tree_row(c.pins, shape);
  // Each arm builds the IOPLL site at x 2 differently, or adds a second site, to reach one of the
  // decisions in the fan-in check.
  switch (c.fanins) {
    case joined::buffer_then_tree: site("IOPLL_A", "XIOPLLA", 2, {buffer_node, tree}); break;
    case joined::tree_then_buffer: site("IOPLL_A", "XIOPLLA", 2, {tree, buffer_node}); break;
    case joined::tree_then_other:
      // The second fan-in is a plain fanout element rather than the buffer node, so neither fan-in
      // leads to six input buffers.
      site("IOPLL_A", "XIOPLLA", 2, {tree, device().routing_element(DEV_ELEMENT_RE_FANOUT)});
      break;
    // A bare IOPLL site with nothing wired into its first reference input.
    case joined::nothing: device().gen9_iopll_site("IOPLL_A", "XIOPLLA", io96, 2, 5); break;
    case joined::nothing_at_a_second_site:
      site("IOPLL_A", "XIOPLLA", 2, {buffer_node, tree});
      // The first site is wired correctly, so the error can only come from the second site at x
      // 12.
      device().gen9_iopll_site("IOPLL_B", "XIOPLLB", io96, 12, 5);
      break;
    case joined::no_input_node:
      // A placement block and a location without any routing node for the reference input; the
      // error raised carries only the text given in the case.
      dev().fpp.create_location(sym("IOPLL"),
                                static_cast<unsigned>(dev().place.add_block(DEV_ELEMENT_IOPLL, "XIOPLLA", io96, 2, 5)),
                                "IOPLL_A");
      break;
  }
  REFCLK_INPUT_GEN9& m = make_module();
  // A null error marks a case in which the search must succeed and mark the buffer node.
  if (!c.error) {
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(node(buffer_node)->has_attribute(sym("REFTREE_BUFFER")));
    return;
  }
  const host::internal_error e = test::expect_internal_error([&] { m.create_device(); });
  EXPECT_EQ(e.text, c.error);
  EXPECT_EQ(e.module, "HELIX");
}

// The same text the depth test expects when the search finds no node joined to six buffers.
constexpr const char* k_no_buffer_node =
    "Could not find a routing node that connects to 6 input buffers. Could not add REFTREE_BUFFER attribute";

// `tree_node_first` succeeds, so the buffer node need not be the first fan-in; three pins fail the
// exact count of 6, three tree outputs fail the exact count of 4, and a row without a core route
// fails its own check.
INSTANTIATE_TEST_SUITE_P(
    fanins, refclk_gen9_buffer_choice,
    ::testing::Values(
        choice_case{"tree_node_first", 6, 4, true, joined::tree_then_buffer, nullptr},
        choice_case{"three_input_buffers", 3, 4, true, joined::buffer_then_tree, "Did not find exactly 6 input buffers"},
        choice_case{"three_tree_outputs", 6, 3, true, joined::buffer_then_tree,
                    "Did not find exactly 4 connections to reftree atoms"},
        choice_case{"no_core_route", 6, 4, false, joined::buffer_then_tree, "Did not find a connection to the core"},
        // Only the first fan-in without buffers is checked; none with six means no buffer.
        choice_case{"two_tree_nodes", 6, 4, true, joined::tree_then_other, k_no_buffer_node},
        choice_case{"nothing_feeds_the_input", 6, 4, true, joined::nothing,
                    "Did not find any fanins from routing node. Expecting atleast 1 fanin."},
        // Every site is searched, not only the first.
        choice_case{"nothing_feeds_the_second_sites_input", 6, 4, true, joined::nothing_at_a_second_site,
                    "Did not find any fanins from routing node. Expecting atleast 1 fanin."},
        choice_case{"site_without_its_reference_input_node", 6, 4, true, joined::no_input_node, "refclk0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Chains run rightwards within a row.
struct chain_case {
  const char* name;
  std::function<void(test::refclk_gen9_test&)> build;
  const char* error;
};
void PrintTo(const chain_case& c, std::ostream* os) { *os << c.name; }

class refclk_gen9_chain : public refclk_gen9_device, public ::testing::WithParamInterface<chain_case> {};

using fixture = test::refclk_gen9_test;
// The fixture's port indices are aliased so that the capture-free lambdas below can name them.
constexpr int k_bottom = fixture::k_bottom;
constexpr int k_top = fixture::k_top;
constexpr int k_self = fixture::k_self;

// Every case here must fail inside `create_device`, and the failure comes only from what `build`
// added to an otherwise valid two-tree row.
TEST_P(refclk_gen9_chain, rejects_tree_outputs_that_leave_the_row_or_fork) {
  host::periph::gen9_refclk_row_shape two_trees;
  two_trees.trees = 2;
  tree_row(6, two_trees);
  // Building before `make_module` means the module sees the extra parts when it models the device.
  GetParam().build(*this);
  REFCLK_INPUT_GEN9& m = make_module();
  const host::internal_error e = test::expect_internal_error([&] { m.create_device(); });
  EXPECT_EQ(e.text, GetParam().error);
  EXPECT_EQ(e.module, "HELIX");
}

INSTANTIATE_TEST_SUITE_P(
    outputs, refclk_gen9_chain,
    ::testing::Values(
        chain_case{"another_row",
                   [](test::refclk_gen9_test& t) {
                     auto& f = t;
                     // A tree in row 2 fed from the right tree's bottom output is reached across
                     // rows, which fails the same-row check.
                     const auto below = f.device().reftree("REFTREE_LOW", "XREFTREE9", f.io96, 9, 2);
                     f.device().wire(f.trees[1].outputs[k_bottom], below.inputs[k_bottom]);
                   },
                   "cur_y == next_y"},
        chain_case{"two_right_neighbours",
                   [](test::refclk_gen9_test& t) {
                     auto& f = t;
                     // A second path from the left tree into the right one gives the output search
                     // more than one next-tree entry.
                     f.device().wire(f.trees[0].outputs[k_top], f.trees[1].inputs[k_self]);
                   },
                   "next_reftree_gid_vec.size() <= 1"},
        chain_case{"a_tree_input_element_of_no_tree",
                   [](test::refclk_gen9_test& t) {
                     auto& f = t;
                     // A balanced-tree input element that belongs to no tree, so its gid is
                     // missing from `reftree_inputs` when the route reaches it.
                     const int stray = f.device().routing_element(DEV_ELEMENT_REFTREE_BAL_INPUT);
                     f.device().wire(f.trees[1].outputs[k_bottom], stray);
                   },
                   "m_reftree_inputs.count(route_gid) != 0"},
        chain_case{"two_trees_into_one",
                   [](test::refclk_gen9_test& t) {
                     // Between the two in the row, and into the right one as the left one is.
                     auto& f = t;
                     const auto middle = f.device().reftree("REFTREE_MID", "XREFTREE8", f.io96, 3, 4);
                     // The middle tree's bottom output feeds the right tree, which already has a
                     // prev, so it would get a second one.
                     f.device().wire(middle.outputs[k_bottom], f.trees[1].inputs[k_top]);
                   },
                   "!next_reftree_inst->prev"},
        chain_case{"a_tree_without_its_location",
                   [](test::refclk_gen9_test& t) {
                     auto& f = t;
                     // A balanced-tree block with no routing location fails the lookup of the
                     // tree's location.
                     f.dev().place.add_block(DEV_ELEMENT_REFTREE_BAL, "XREFTREE7", f.io96, 20, 4);
                   },
                   "reftree_loc"},
        chain_case{"a_tree_location_without_port_nodes",
                   [](test::refclk_gen9_test& t) {
                     auto& f = t;
                     const int gid = f.dev().place.add_block(DEV_ELEMENT_REFTREE_BAL, "XREFTREE7", f.io96, 20, 4);
                     // The location exists but has no routing nodes, so the lookup of a port node
                     // fails.
                     f.dev().fpp.create_location(fixture::sym("REFTREE_BAL"), static_cast<unsigned>(gid), "REFTREE_7");
                   },
                   "node"},
        chain_case{"a_tree_port_node_without_a_neighbour",
                   [](test::refclk_gen9_test& t) {
                     auto& f = t;
                     const int gid = f.dev().place.add_block(DEV_ELEMENT_REFTREE_BAL, "XREFTREE7", f.io96, 20, 4);
                     FPP_LOCATION* alone = f.dev().fpp.create_location(fixture::sym("REFTREE_BAL"),
                                                                       static_cast<unsigned>(gid), "REFTREE_7");
                     // A single port node with no routing neighbour, so the search for its
                     // neighbour ends at the end of the list.
                     FPP_RR_NODE::create(alone, fixture::sym("I_BTM_CLK_BIDIR_IN[0]"), false, true);
                   },
                   "f_iter != f.end()"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bottom output that reaches the tree to its left is no chain link.
TEST_F(refclk_gen9_device, an_output_into_the_left_neighbour_links_nothing) {
  // The right tree's bottom output feeds the left tree's bottom input, which is a leftward
  // connection.
  host::periph::device_builder b = two_trees();
  b.wire(trees[1].outputs[k_bottom], trees[0].inputs[k_bottom]);
  REFCLK_INPUT_GEN9& m = make_module();
  ASSERT_TRUE(m.create_device());
  // Neither tree gets a next, and the left tree gets no prev, so a leftward wire creates no link
  // in either direction.
  EXPECT_EQ(inst(m, 0)->next, nullptr);
  EXPECT_EQ(inst(m, 1)->next, nullptr);
  EXPECT_EQ(inst(m, 0)->prev, nullptr);
}

// The next tree's input is looked for within 50 steps of a bottom output: one into its own
// element, the rest along the route.
TEST_F(refclk_gen9_device, a_chain_link_is_found_within_fifty_steps_of_the_output) {
  // Each pass starts from a fresh device with `trees` cleared, so indices 0 and 1 again name the
  // new pair.
  for (const int steps : {50, 51}) {
    SCOPED_TRACE(steps);
    use_device(29);
    trees.clear();
    host::periph::device_builder b = two_trees();
    // Passing `steps - 1` gives a total of `steps` steps: one into the output's own element and
    // the rest along the route; 50 steps links the trees and 51 does not.
    b.wire(trees[0].outputs[k_bottom], trees[1].inputs[k_bottom], steps - 1);
    REFCLK_INPUT_GEN9& m = make_module();
    ASSERT_TRUE(m.create_device());
    EXPECT_EQ(inst(m, 0)->next != nullptr, steps == 50);
  }
}

// Only a tree further right in the row is a next one, not the tree itself.
TEST_F(refclk_gen9_device, an_output_into_its_own_tree_links_nothing) {
  // The wire goes from the left tree's bottom output to its own top input, so the only tree
  // reached is the tree itself.
  two_trees().wire(trees[0].outputs[k_bottom], trees[0].inputs[k_top]);
  REFCLK_INPUT_GEN9& m = make_module();
  ASSERT_TRUE(m.create_device());
  EXPECT_EQ(inst(m, 0)->next, nullptr);
  EXPECT_EQ(inst(m, 0)->prev, nullptr);
}

// Each of the three operations opens a bin tagged HELIX, named after the method, and closes it
// before the next operation opens its own, so the bins never nest.
TEST_F(refclk_gen9_device, operations_open_their_profiling_bins) {
  standard_device();
  REFCLK_INPUT_GEN9& m = make_module();
  create_host_cells();
  EXPECT_TRUE(m.create_device());
  EXPECT_TRUE(m.create_design());
  EXPECT_TRUE(m.post_process_legal_placement());
  std::vector<std::string> bins;
  // Open events are written as "+tag bin" and close events as "-bin", so the expected list shows
  // both the tag and the order.
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" + e.tag + " " : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX REFCLK_INPUT_GEN9::create_device", "-REFCLK_INPUT_GEN9::create_device",
                                "+HELIX REFCLK_INPUT_GEN9::create_design", "-REFCLK_INPUT_GEN9::create_design",
                                "+HELIX REFCLK_INPUT_GEN9::post_process_legal_placement",
                                "-REFCLK_INPUT_GEN9::post_process_legal_placement"));
}

}  // namespace
