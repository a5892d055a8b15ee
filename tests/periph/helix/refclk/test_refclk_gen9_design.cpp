// REFCLK_INPUT_GEN9's design side: the reference-input restrictions before placement, the
// insertion of reference-tree atoms along the placed routes, their chain parameters, and
// the design asked for again after that.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cut_atom_util.h"
#include "periph/helix/refclk_gen9_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using strings = std::vector<std::string>;

class refclk_gen9_design : public test::refclk_gen9_test {
 protected:
  static int refclk0() { return port("DB_IPORT_REF_CLK0"); }

  host::periph::pin clock_pin(const std::string& name) { return host::periph::design_builder(netlist()).input_pin(name); }
  // An IOPLL fed by the driver at its first reference input.
  CDB_ATOM_NODE* fed_iopll(const std::string& name, CDB_ATOM_NODE* driver) {
    CDB_ATOM_NODE* pll = iopll(name);
    if (driver) drive(driver, pll, refclk0());
    return pll;
  }
  static strings restrictions(const FPP_CELL* cell, FPP_SYMBOL port) {
    strings out;
    for (const FPP_PORT_RESTRICTION& r : cell->port_restrictions())
      if (r.port == port) out.push_back(r.target.text() + " (" + std::to_string(r.mode) + ")");
    return out;
  }
  static FPP_SYMBOL ref_clk(int which) { return iport(port(which == 0 ? "DB_IPORT_REF_CLK0" : "DB_IPORT_REF_CLK1")); }

  // The model before placement: device, the host's cells, the design restrictions.
  REFCLK_INPUT_GEN9& modelled() {
    REFCLK_INPUT_GEN9& m = make_module();
    create_host_cells();
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(m.create_design());
    return m;
  }

  // The small device with one IOPLL fed by the pin "clk" (`option`: its mode option, -1 for
  // none), modelled before placement.
  CDB_ATOM_NODE* modelled_iopll(const std::string& name, int option = -1) {
    standard_device();
    clk = clock_pin("clk");
    CDB_ATOM_NODE* pll = fed_iopll(name, clk.buffer);
    if (option >= 0) host::hdb::set_option(name, 1277, option);
    (void)modelled();
    return pll;
  }
  // The small device with two IOPLLs in the not-balanced mode, the first fed by the pin
  // "other" and the second by "clk", modelled before placement.
  std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*> modelled_iopll_pair(const std::string& first, const std::string& second) {
    standard_device();
    clk = clock_pin("clk");
    other = clock_pin("other");
    const std::pair pair{fed_iopll(first, other.buffer), fed_iopll(second, clk.buffer)};
    for (const std::string& name : {first, second}) host::hdb::set_option(name, 1277, 450);
    (void)modelled();
    return pair;
  }
  REFCLK_INPUT_GEN9& gen9() const { return static_cast<REFCLK_INPUT_GEN9&>(*module); }
  // The one tree atom that the route of an IOPLL fed by "clk" (`option`: its mode option)
  // through tree 2 gets; null when the pass inserted another number of atoms.
  const CDB_ATOM_NODE* tree_atom_of_route(const std::string& name, int option) {
    CDB_ATOM_NODE* pll = modelled_iopll(name, option);
    placed_link(0, clk, pll, site_a, tree_route(0, 2, 2, 0, site_a));
    EXPECT_TRUE(gen9().post_process_legal_placement());
    EXPECT_EQ(gen9().inserted_atoms().size(), 1u);
    return gen9().inserted_atoms().size() == 1 ? inst(2).atom : nullptr;
  }

  const REFTREE_INST& inst(int tree_index) const {
    const auto& all = static_cast<REFCLK_INPUT_GEN9&>(*module).instances();
    return *all.at(static_cast<std::size_t>(tree_index));
  }
  FPP_RR_NODE* central(int tree_index) const { return inst(tree_index).central_node; }
  FPP_RR_NODE* refclk0_node(int site) const { return location(site)->rr_node(ref_clk(0)); }

  // The route the placer chose: from the pin's buffer into the first tree's self input,
  // along the chain from tree `first` to tree `last` (bottom outputs into bottom inputs),
  // out of the last tree's self output and through the tree node into the site's input.
  std::vector<FPP_RR_NODE*> tree_route(int pin, int first, int last, int join, int site) {
    std::vector<FPP_RR_NODE*> path = {node(ibufs[static_cast<std::size_t>(pin)]), node(entry_node)};
    for (int i = first; i <= last; ++i) {
      const host::periph::reftree_block& t = trees[static_cast<std::size_t>(i)];
      path.push_back(node(t.inputs[i == first ? k_self : k_bottom]));
      path.push_back(central(i));
      path.push_back(node(t.outputs[i == last ? k_self : k_bottom]));
    }
    path.insert(path.end(), {node(tree), node(joins[static_cast<std::size_t>(join)]), refclk0_node(site)});
    return path;
  }
  // The placed link from the pin's buffer cell into the IOPLL's first reference input.
  FPP_LINK* placed_link(int pin, const host::periph::pin& p, CDB_ATOM_NODE* pll, int site,
                        std::vector<FPP_RR_NODE*> route, int which = 0) {
    FPP_CELL* buffer = cell(p.buffer);
    design.place(buffer, pins[static_cast<std::size_t>(pin)].location);
    design.place(cell(pll), location(site));
    FPP_LINK* link = FPP_LINK::create(buffer, oport(host::periph::k_oport_buffer_data), cell(pll), ref_clk(which), false);
    link->set_route(std::move(route));
    return link;
  }
  static const CDB_ATOM_NODE* driver(const CDB_ATOM_NODE* atom, const char* input) {
    return CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port(input), 0);
  }
  static std::int64_t param(const CDB_ATOM_NODE* atom, const char* name) {
    return atom->get_int_param(KSYM::use(ksym_ns::ATOM_PARAMETER, name)).value_or(-1);
  }
  static std::string mode(const CDB_ATOM_NODE* atom) {
    return atom->get_symbol_param(KSYM::use(ksym_ns::ATOM_PARAMETER, "MODE")).cname();
  }
  const strings& edits() const { return module->atom_mod_utility().edits(); }
  // The parameters of the chain of atoms on the trees from `first`, `width` of them.
  void expect_chain(int first, int width, int source) const {
    for (int i = 0; i < width; ++i) {
      SCOPED_TRACE(first + i);
      const CDB_ATOM_NODE* atom = inst(first + i).atom;
      EXPECT_EQ(param(atom, "WIDTH"), width);
      EXPECT_EQ(param(atom, "SOURCE"), source);
      EXPECT_EQ(param(atom, "INDEX"), i + 1);
    }
  }

  host::periph::pin clk;
  host::periph::pin other;
};

// ---- before placement ------------------------------------------------------------------------

struct mode_case {
  const char* name;
  const char* driver;  // "ibuf", "iopll", "core" or "none"
  int option;          // -1: none
  bool global;
  bool sharing_off;
  strings ref_clk0;
  const char* debug;  // the mode's line, or null
};
void PrintTo(const mode_case& c, std::ostream* os) { *os << c.name; }

class refclk_gen9_modes : public refclk_gen9_design, public ::testing::WithParamInterface<mode_case> {};

TEST_P(refclk_gen9_modes, restricts_the_reference_inputs_by_driver_and_mode) {
  const mode_case& c = GetParam();
  if (c.sharing_off) load_with("enable_gen9_refclk_sharing", "off");
  show_debug_lines();
  standard_device();
  CDB_ATOM_NODE* drv = nullptr;
  if (std::string(c.driver) == "ibuf") drv = clock_pin("clk").buffer;
  if (std::string(c.driver) == "iopll") drv = iopll("upstream");
  if (std::string(c.driver) == "core") drv = atoms().atom("core_q", "FF");
  CDB_ATOM_NODE* pll = fed_iopll("pll", drv);
  if (c.option >= 0) host::hdb::set_option("pll", 1277, c.option);
  if (c.global) pll->get_input_term_by_type(DB_INPUT_PORT_TYPE(refclk0()), 0)->set_global(true);

  (void)modelled();
  EXPECT_EQ(restrictions(cell(pll), ref_clk(0)), c.ref_clk0);
  EXPECT_THAT(restrictions(cell(pll), ref_clk(1)), ElementsAre("REFTREE_NOT_BAL (0)", "REFTREE_BAL (0)"));
  strings expected;
  if (c.debug) expected.push_back(std::string(c.debug) + "pll");
  EXPECT_EQ(debug_texts(), expected);
}

constexpr const char* k_direct = "Direct Reftree - Adding REFTREE_BAL and REFTREE_NOT_BAL restrictions to PLL: ";
constexpr const char* k_balanced = "Balanced Reftree - Adding REFTREE_BUFFER and REFTREE_NOT_BAL restrictions to PLL: ";
constexpr const char* k_not_balanced = "Not Balanced Reftree - Adding REFTREE_BUFFER restriction to PLL: ";
const strings k_direct_targets = {"REFTREE_NOT_BAL (0)", "REFTREE_BAL (0)"};

INSTANTIATE_TEST_SUITE_P(
    drivers, refclk_gen9_modes,
    ::testing::Values(
        mode_case{"buffer_without_option", "ibuf", -1, false, false, k_direct_targets, k_direct},
        mode_case{"buffer_direct_option", "ibuf", 163, false, false, k_direct_targets, k_direct},
        mode_case{"buffer_balanced", "ibuf", 33, false, false, {"REFTREE_NOT_BAL (0)", "REFTREE_BUFFER (0)"},
                  k_balanced},
        mode_case{"buffer_balanced_but_global", "ibuf", 33, true, false, k_direct_targets, k_direct},
        mode_case{"buffer_balanced_without_sharing", "ibuf", 33, false, true, k_direct_targets, k_direct},
        mode_case{"buffer_not_balanced", "ibuf", 450, false, false, {"REFTREE_BUFFER (0)"}, k_not_balanced},
        mode_case{"buffer_other_option", "ibuf", 7, false, false, {}, nullptr},
        mode_case{"upstream_iopll", "iopll", 33, false, false, {"REFTREE_BUFFER (0)"}, nullptr},
        mode_case{"core_driver", "core", 33, false, false, {}, nullptr},
        mode_case{"no_driver", "none", 33, false, false, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_gen9_design, an_iopll_without_its_cell_is_an_internal_error) {
  standard_device();
  (void)fed_iopll("pll", clock_pin("clk").buffer);
  REFCLK_INPUT_GEN9& m = make_module();
  ASSERT_TRUE(m.create_device());
  const host::internal_error e = test::expect_internal_error([&] { m.create_design(); });
  EXPECT_EQ(e.text, "pll_cell");
  EXPECT_EQ(e.module, "HELIX");
}

// An IOPLL whose location lies in a block other than an IOPLL block is not this module's: it
// needs no cell. At an IOPLL site it does.
TEST_F(refclk_gen9_design, only_iopll_atoms_placed_in_iopll_blocks_are_the_modules) {
  standard_device();
  const int diebus = device().gen9_iopll_site("DIEBUS_PLL", "XDIEBUSPLL", io96, 20, 5);
  CDB_ATOM_NODE* pll = fed_iopll("pll_die", clock_pin("clk").buffer);
  auto location_of = [&](int block) {
    int location = 0;
    while (dev().place.block_at_location(location) != block) ++location;
    return location;
  };
  pll->set_location_index(location_of(diebus));
  REFCLK_INPUT_GEN9& m = make_module();
  ASSERT_TRUE(m.create_device());
  EXPECT_TRUE(m.create_design());
  pll->set_location_index(location_of(site_a));
  EXPECT_EQ(test::expect_internal_error([&] { m.create_design(); }).text, "pll_cell");
}

// ---- after placement -------------------------------------------------------------------------

TEST_F(refclk_gen9_design, inserts_and_chains_tree_atoms_along_a_balanced_route) {
  show_debug_lines();
  CDB_ATOM_NODE* pll = modelled_iopll("pll_b", 33);
  REFCLK_INPUT_GEN9& m = gen9();
  placed_link(0, clk, pll, site_b, tree_route(0, 0, 1, 1, site_b));
  host::msg::clear();

  ASSERT_TRUE(m.post_process_legal_placement());
  EXPECT_TRUE(m.post_placement_done());
  EXPECT_THAT(edits(),
              ElementsAre("create_atom REFTREE_BAL DB_OPORT_BTM_CLK_BIDIR_OUT[0] pll_b~refclk in top",
                          "move_iterm pll_b.DB_IPORT_REF_CLK0[0] -> pll_b~refclk.DB_IPORT_SELF_CLK_IN[0]",
                          "connect pll_b~refclk.DB_OPORT_BTM_CLK_BIDIR_OUT[0] -> pll_b.DB_IPORT_REF_CLK0[0]",
                          "create_atom REFTREE_BAL DB_OPORT_BTM_CLK_BIDIR_OUT[0] pll_b~refclk_1 in top",
                          "move_iterm pll_b.DB_IPORT_REF_CLK0[0] -> pll_b~refclk_1.DB_IPORT_BTM_CLK_BIDIR_IN[0]",
                          "connect pll_b~refclk_1.DB_OPORT_SELF_CLK_OUT[0] -> pll_b.DB_IPORT_REF_CLK0[0]"));

  ASSERT_EQ(m.inserted_atoms().size(), 2u);
  const CDB_ATOM_NODE* first = m.inserted_atoms()[0].first;
  const CDB_ATOM_NODE* second = m.inserted_atoms()[1].first;
  EXPECT_EQ(m.inserted_atoms()[0].second.get(), &inst(0));
  EXPECT_EQ(m.inserted_atoms()[1].second.get(), &inst(1));
  EXPECT_EQ(inst(0).atom, first);
  EXPECT_EQ(inst(0).source, 1);
  EXPECT_EQ(inst(1).source, 0);
  // The pin now reaches the IOPLL through the two trees.
  EXPECT_EQ(driver(first, "DB_IPORT_SELF_CLK_IN"), clk.buffer);
  EXPECT_EQ(driver(second, "DB_IPORT_BTM_CLK_BIDIR_IN"), first);
  EXPECT_EQ(driver(pll, "DB_IPORT_REF_CLK0"), second);
  for (const CDB_ATOM_NODE* atom : {first, second}) {
    SCOPED_TRACE(atom->get_name());
    EXPECT_EQ(mode(atom), "MODE_BALANCED");
    EXPECT_EQ(param(atom, "WIDTH"), 2);
    EXPECT_EQ(param(atom, "SOURCE"), 1);
  }
  EXPECT_EQ(param(first, "INDEX"), 1);
  EXPECT_EQ(param(second, "INDEX"), 2);

  const strings lines = debug_texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "working on reftree addition for path from clk_ibuf to pll_b");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "inserted reftree pll_b~refclk"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "inserted reftree pll_b~refclk_1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "  rr_node in refclk path with gid: " + std::to_string(trees[1].inputs[k_bottom])),
            1);
  // Nodes two on from an entry are passed over, not looked at.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("  rr_node in refclk path", 0) == 0; }),
            7);
}

TEST_F(refclk_gen9_design, a_second_route_reuses_the_tree_atom_and_a_balanced_one_sets_its_mode) {
  show_debug_lines();
  standard_device();
  clk = clock_pin("clk");
  CDB_ATOM_NODE* free_pll = fed_iopll("pll_n", clk.buffer);
  CDB_ATOM_NODE* balanced = fed_iopll("pll_b", clk.buffer);
  host::hdb::set_option("pll_n", 1277, 7);
  host::hdb::set_option("pll_b", 1277, 33);
  REFCLK_INPUT_GEN9& m = modelled();
  placed_link(0, clk, free_pll, site_a, tree_route(0, 0, 0, 0, site_a));
  placed_link(0, clk, balanced, site_b, tree_route(0, 0, 1, 1, site_b));

  ASSERT_TRUE(m.post_process_legal_placement());
  ASSERT_EQ(m.inserted_atoms().size(), 2u);
  const CDB_ATOM_NODE* shared = inst(0).atom;
  const CDB_ATOM_NODE* second = inst(1).atom;
  EXPECT_EQ(shared->get_name(), "pll_n~refclk");
  EXPECT_THAT(debug_texts(), ::testing::Contains("using existing reftree atom pll_n~refclk"));
  EXPECT_EQ(driver(free_pll, "DB_IPORT_REF_CLK0"), shared);
  EXPECT_EQ(driver(second, "DB_IPORT_BTM_CLK_BIDIR_IN"), shared);
  EXPECT_EQ(driver(balanced, "DB_IPORT_REF_CLK0"), second);
  EXPECT_EQ(mode(shared), "MODE_BALANCED");
  EXPECT_EQ(mode(second), "MODE_BALANCED");
  EXPECT_EQ(param(shared, "WIDTH"), 2);
  EXPECT_EQ(param(second, "SOURCE"), 1);
  EXPECT_EQ(param(second, "INDEX"), 2);
}

TEST_F(refclk_gen9_design, a_route_of_a_free_iopll_leaves_its_atom_direct) {
  const CDB_ATOM_NODE* atom = tree_atom_of_route("pll_n", 450);
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(mode(atom), "MODE_DIRECT");
  EXPECT_EQ(param(atom, "WIDTH"), 1);
  EXPECT_EQ(param(atom, "SOURCE"), 1);
  EXPECT_EQ(param(atom, "INDEX"), 1);
}

// Balanced needs both of its restrictions on the first reference input: a direct IOPLL has
// one of them too, and its route leaves the tree atom direct.
TEST_F(refclk_gen9_design, a_route_of_a_direct_iopll_leaves_its_atom_direct) {
  const CDB_ATOM_NODE* atom = tree_atom_of_route("pll_d", 163);
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(mode(atom), "MODE_DIRECT");
}

// A route leftward runs out of a tree's top output into the next tree's top input: the two
// atoms are one chain, whose source is the tree the pin enters.
TEST_F(refclk_gen9_design, a_leftward_route_chains_the_trees_through_their_top_outputs) {
  CDB_ATOM_NODE* pll = modelled_iopll("pll_n", 450);
  REFCLK_INPUT_GEN9& m = gen9();
  const host::periph::reftree_block& right = trees[1];
  const host::periph::reftree_block& left = trees[0];
  placed_link(0, clk, pll, site_a,
              {node(ibufs[0]), node(entry_node), node(right.inputs[k_self]), central(1), node(right.outputs[k_top]),
               node(left.inputs[k_top]), central(0), node(left.outputs[k_self]), node(tree), node(joins[0]),
               refclk0_node(site_a)});
  ASSERT_TRUE(m.post_process_legal_placement());
  ASSERT_EQ(m.inserted_atoms().size(), 2u);
  EXPECT_EQ(driver(inst(0).atom, "DB_IPORT_TP_CLK_BIDIR_IN"), inst(1).atom);
  EXPECT_EQ(inst(1).source, 1);
  EXPECT_EQ(inst(0).source, 0);
  expect_chain(0, 2, 2);
}

// Of two trees of a chain that a pin enters directly, the chain's source is the later one.
TEST_F(refclk_gen9_design, a_chain_fed_at_two_trees_names_the_later_its_source) {
  const auto [first, second] = modelled_iopll_pair("pll_first", "pll_second");  // the first's route goes in first
  REFCLK_INPUT_GEN9& m = gen9();
  placed_link(1, other, first, site_b, tree_route(1, 2, 2, 1, site_b));
  placed_link(0, clk, second, site_a, tree_route(0, 0, 2, 0, site_a));
  ASSERT_TRUE(m.post_process_legal_placement());
  ASSERT_EQ(m.inserted_atoms().size(), 3u);
  EXPECT_EQ(inst(0).source, 1);
  EXPECT_EQ(inst(1).source, 0);
  EXPECT_EQ(inst(2).source, 1);
  expect_chain(0, 3, 3);
}

// Neighbouring trees whose atoms no route joins are two chains of one atom each; the right
// one's chain ends with the row.
TEST_F(refclk_gen9_design, neighbouring_trees_not_joined_by_a_route_are_separate_chains) {
  const auto [right, left] = modelled_iopll_pair("pll_right", "pll_left");
  REFCLK_INPUT_GEN9& m = gen9();
  placed_link(1, other, right, site_b, tree_route(1, 3, 3, 1, site_b));
  placed_link(0, clk, left, site_a, tree_route(0, 2, 2, 0, site_a));
  ASSERT_TRUE(m.post_process_legal_placement());
  ASSERT_EQ(m.inserted_atoms().size(), 2u);
  ASSERT_EQ(inst(3).prev.get(), &inst(2));
  ASSERT_EQ(inst(3).next, nullptr);
  expect_chain(2, 1, 1);
  expect_chain(3, 1, 1);
}

TEST_F(refclk_gen9_design, links_other_than_placed_reference_input_0_are_left_alone) {
  standard_device();
  clk = clock_pin("clk");
  const host::periph::pin unplaced = clock_pin("clk_unplaced");
  CDB_ATOM_NODE* pll = fed_iopll("pll", clk.buffer);
  drive(clk.buffer, pll, port("DB_IPORT_REF_CLK1"));
  CDB_ATOM_NODE* second_only = fed_iopll("pll_ref1", nullptr);  // no first reference input at all
  drive(clk.buffer, second_only, port("DB_IPORT_REF_CLK1"));
  CDB_ATOM_NODE* unplaced_pll = fed_iopll("pll_unplaced", clk.buffer);
  REFCLK_INPUT_GEN9& m = modelled();
  placed_link(0, clk, pll, site_b, tree_route(0, 0, 1, 1, site_b), 1);
  FPP_LINK::create(cell(unplaced.buffer), oport(host::periph::k_oport_buffer_data), cell(pll), ref_clk(0), false)
      ->set_route(tree_route(1, 0, 1, 1, site_b));
  placed_link(0, clk, second_only, site_a, tree_route(0, 2, 2, 0, site_a), 1);
  FPP_LINK::create(cell(clk.buffer), oport(host::periph::k_oport_buffer_data), cell(unplaced_pll), ref_clk(0), false)
      ->set_route(tree_route(0, 3, 3, 0, site_a));
  ASSERT_TRUE(m.post_process_legal_placement());
  EXPECT_THAT(m.inserted_atoms(), IsEmpty());
  EXPECT_THAT(edits(), IsEmpty());
}

// A placed link into the first reference input from a driver that is neither a pin's buffer
// nor an IOPLL gets no tree atoms.
TEST_F(refclk_gen9_design, a_route_from_another_driver_gets_no_tree_atoms) {
  standard_device();
  CDB_ATOM_NODE* core = atoms().atom("core_q", "FF");
  CDB_ATOM_NODE* pll = fed_iopll("pll", core);
  REFCLK_INPUT_GEN9& m = modelled();
  FPP_CELL* core_cell = design.create_cell(sym("FF"), core->get_id(), "core_q");
  design.place(core_cell, dev().fpp.create_location(sym("LAB"), FPP_NO_PAYLOAD, "LAB_1"));
  design.place(cell(pll), location(site_a));
  FPP_LINK::create(core_cell, oport(0), cell(pll), ref_clk(0), false)->set_route(tree_route(0, 0, 0, 0, site_a));
  ASSERT_TRUE(m.post_process_legal_placement());
  EXPECT_THAT(m.inserted_atoms(), IsEmpty());
  EXPECT_THAT(edits(), IsEmpty());
}

// The link of a cascade is met under both IOPLLs; its route is taken once, for the IOPLL
// it feeds, with the upstream IOPLL as the tree atom's source.
TEST_F(refclk_gen9_design, a_cascade_route_is_taken_once_for_the_iopll_it_feeds) {
  show_debug_lines();
  standard_device();
  const int outclk = port("DB_OPORT_OUT_CLK");
  CDB_ATOM_NODE* up = iopll("pll_up");
  CDB_ATOM_NODE* down = iopll("pll_down");
  host::netlist_builder::wire(up, outclk, down, refclk0());
  REFCLK_INPUT_GEN9& m = modelled();
  design.place(cell(up), location(site_b));
  design.place(cell(down), location(site_a));
  const host::periph::reftree_block& t = trees[0];
  FPP_LINK::create(cell(up), oport(outclk), cell(down), ref_clk(0), false)
      ->set_route({location(site_b)->rr_node(oport(outclk)), node(t.inputs[k_self]), central(0),
                   node(t.outputs[k_self]), node(tree), node(joins[0]), refclk0_node(site_a)});
  host::msg::clear();

  ASSERT_TRUE(m.post_process_legal_placement());
  EXPECT_THAT(edits(),
              ElementsAre("create_atom REFTREE_BAL DB_OPORT_BTM_CLK_BIDIR_OUT[0] pll_down~refclk in top",
                          "move_iterm pll_down.DB_IPORT_REF_CLK0[0] -> pll_down~refclk.DB_IPORT_SELF_CLK_IN[0]",
                          "connect pll_down~refclk.DB_OPORT_SELF_CLK_OUT[0] -> pll_down.DB_IPORT_REF_CLK0[0]"));
  EXPECT_EQ(driver(inst(0).atom, "DB_IPORT_SELF_CLK_IN"), up);
  EXPECT_EQ(inst(0).source, 1);
  const strings lines = debug_texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "working on reftree addition for path from pll_up to pll_down"), 1);
}

TEST_F(refclk_gen9_design, the_pass_runs_once_and_the_design_is_then_pinned_to_the_trees) {
  CDB_ATOM_NODE* pll = modelled_iopll("pll_b", 33);
  // A tree atom the design had already: kept out of the central nodes too, but not pinned.
  CDB_ATOM_NODE* kept = atoms().atom("kept_tree", "REFTREE", "REFTREE_BAL");
  REFCLK_INPUT_GEN9& m = gen9();
  placed_link(0, clk, pll, site_b, tree_route(0, 0, 1, 1, site_b));
  ASSERT_TRUE(m.post_process_legal_placement());
  const std::size_t edit_count = edits().size();
  ASSERT_TRUE(m.post_process_legal_placement());
  EXPECT_EQ(edits().size(), edit_count);
  EXPECT_EQ(m.inserted_atoms().size(), 2u);

  // The host asks for the design again, with cells for the new atoms.
  FPP_DESIGN again;
  host::periph::create_iopll_cells(again, netlist());
  for (const auto& [atom, where] : m.inserted_atoms())
    again.create_cell(sym("REFTREE_BAL"), atom->get_id(), atom->get_name());
  const FPP_CELL* kept_cell = again.create_cell(sym("REFTREE_BAL"), kept->get_id(), kept->get_name());
  m.set_design(&again);
  ASSERT_TRUE(m.create_design());
  const FPP_CELL* pll_cell = again.cell_with_payload(pll->get_id());
  EXPECT_THAT(restrictions(pll_cell, ref_clk(0)), ElementsAre("REFTREE_NOT_BAL (0)", "REFTREE_BAL (0)"));
  EXPECT_THAT(restrictions(pll_cell, ref_clk(1)), IsEmpty());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const FPP_CELL* c = again.cell_with_payload(inst(i).atom->get_id());
    for (const char* input : {"I_BTM_CLK_BIDIR_IN[0]", "I_TP_CLK_BIDIR_IN[0]", "I_SELF_CLK_IN[0]"})
      EXPECT_THAT(restrictions(c, sym(input)), ElementsAre("REFTREE_NOT_BAL (0)", "REFTREE_BAL (0)"));
    EXPECT_THAT(requirements(c), ElementsAre("ABSOLUTE_REFTREE_LOC_X" + std::to_string(1 + 4 * i) +
                                             "_Y4_Z0 = NULL (1, 0)"));
  }
  for (const char* input : {"I_BTM_CLK_BIDIR_IN[0]", "I_TP_CLK_BIDIR_IN[0]", "I_SELF_CLK_IN[0]"})
    EXPECT_THAT(restrictions(kept_cell, sym(input)), ElementsAre("REFTREE_NOT_BAL (0)", "REFTREE_BAL (0)"));
  EXPECT_THAT(requirements(kept_cell), IsEmpty());
}

TEST_F(refclk_gen9_design, the_design_after_the_pass_needs_cells_for_the_new_atoms) {
  CDB_ATOM_NODE* pll = modelled_iopll("pll_b");
  REFCLK_INPUT_GEN9& m = gen9();
  placed_link(0, clk, pll, site_b, tree_route(0, 0, 0, 1, site_b));
  ASSERT_TRUE(m.post_process_legal_placement());
  const host::internal_error e = test::expect_internal_error([&] { m.create_design(); });
  EXPECT_EQ(e.text, "reftree_cell");
  EXPECT_EQ(e.module, "HELIX");
}

TEST_F(refclk_gen9_design, reftree_debug_lines_follow_the_ports_and_the_chain) {
  load_with("reftree_debug", "on");
  CDB_ATOM_NODE* pll = modelled_iopll("pll_b");
  REFCLK_INPUT_GEN9& m = gen9();
  placed_link(0, clk, pll, site_b, tree_route(0, 0, 1, 1, site_b));
  show_debug_lines();
  host::msg::clear();
  ASSERT_TRUE(m.post_process_legal_placement());
  const strings lines = debug_texts();
  for (const char* line :
       {"connecting reftree port DB_IPORT_SELF_CLK_IN (I_SELF_CLK_IN[0]) [input]",
        "connecting reftree port DB_OPORT_BTM_CLK_BIDIR_OUT (O_BTM_CLK_BIDIR_OUT[0]) [output]",
        "connecting reftree port DB_IPORT_BTM_CLK_BIDIR_IN (I_BTM_CLK_BIDIR_IN[0]) [input]",
        "connecting reftree port DB_OPORT_SELF_CLK_OUT (O_SELF_CLK_OUT[0]) [output]",
        "Setting param <width: 2, source: 1, index: 1> to reftree atom: pll_b~refclk",
        "Setting param <width: 2, source: 1, index: 2> to reftree atom: pll_b~refclk_1"})
    EXPECT_THAT(lines, ::testing::Contains(line));
}

// Routes the module cannot read back.
struct bad_route_case {
  const char* name;
  int keep;  // nodes of the balanced route through tree 0 kept after the pin, entry and tree input
  bool into_tree_node;
  const char* error;
};
void PrintTo(const bad_route_case& c, std::ostream* os) { *os << c.name; }

class refclk_gen9_bad_routes : public refclk_gen9_design, public ::testing::WithParamInterface<bad_route_case> {};

TEST_P(refclk_gen9_bad_routes, are_internal_errors) {
  const bad_route_case& c = GetParam();
  CDB_ATOM_NODE* pll = modelled_iopll("pll");
  REFCLK_INPUT_GEN9& m = gen9();
  std::vector<FPP_RR_NODE*> route = {node(ibufs[0]), node(entry_node), node(trees[0].inputs[k_self]), central(0)};
  route.resize(static_cast<std::size_t>(3 + c.keep));
  if (c.into_tree_node) route.push_back(node(tree));
  placed_link(0, clk, pll, site_a, route);
  const host::internal_error e = test::expect_internal_error([&] { m.post_process_legal_placement(); });
  EXPECT_EQ(e.text, c.error);
  EXPECT_EQ(e.module, "HELIX");
}

INSTANTIATE_TEST_SUITE_P(
    routes, refclk_gen9_bad_routes,
    ::testing::Values(bad_route_case{"ends_at_the_tree_input", 0, false,
                                     "(node_it + 1) != path.end() && (node_it + 2) != path.end()"},
                      bad_route_case{"ends_at_the_central_node", 1, false,
                                     "(node_it + 1) != path.end() && (node_it + 2) != path.end()"},
                      bad_route_case{"leaves_by_an_unnamed_node", 1, true, "f_iter != f.end()"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
