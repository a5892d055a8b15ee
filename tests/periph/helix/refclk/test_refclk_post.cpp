// The reference-clock module after placement: the networks it builds from placed groups and
// cascades, the cascade checks that guard them, the connections between tiles and IO96
// blocks, and the tile parameters and network attributes written onto the refclk atoms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "periph/helix/refclk_fixture.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class refclk_post : public test::refclk_test {
 protected:
  void TearDown() override {
    host::cfg::clear();
    refclk_read_load_time_settings();  // the load-time flags a test turned on go back
    refclk_test::TearDown();
  }

  FPP_LOCATION* refclk_loc(std::size_t t) {
    return dev().fpp.get_location_by_payload(static_cast<unsigned>(tiles.at(t).refclk));
  }
  FPP_LOCATION* pll_loc(std::size_t t) {
    return dev().fpp.get_location_by_payload(static_cast<unsigned>(tiles.at(t).pll));
  }
  FPP_LOCATION* pin_loc(std::size_t t) { return tiles.at(t).clusters.at(0).location; }  // pad 22
  FPP_CELL* cell(const CDB_ATOM_NODE* atom) { return design.cell_with_payload(atom->get_id()); }
  void place(const CDB_ATOM_NODE* atom, FPP_LOCATION* location) { design.place(cell(atom), location); }
  static CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* atom, int port, int index = 0) {
    return CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, index);
  }
  static std::string name(const CDB_ATOM_NODE* atom) { return atom ? atom->get_name() : "(null)"; }
  CDB_ATOM_NODE* atom(std::uint32_t id) { return netlist().find_atom(id); }
  std::int64_t attribute(const CDB_ATOM_NODE* atom, int number) {
    std::int64_t value = -1;
    cga_current_interface()->get_int_data(atom, number, &value);
    return value;
  }
  FPP_LOCATION* constraint_of(const CDB_ATOM_NODE* atom) {
    const FPP_REGION_CONSTRAINT* c = PERIPH_FLOW_ENV::get().location_constraints().get(atom);
    return c ? c->location : nullptr;
  }
  // The refclk group location over exactly `count` tiles from `first`.
  FPP_LOCATION* group_over(std::size_t first, std::size_t count) {
    for (FPP_LOCATION* group : dev().fpp.get_locations(sym("REFCLK_GROUP"))) {
      std::vector<FPP_LOCATION*> refclks;
      for (FPP_LOCATION* member : group->members())
        if (member->type() == sym("REFCLK_INPUT")) refclks.push_back(member);
      std::vector<FPP_LOCATION*> wanted;
      for (std::size_t t = first; t < first + count; ++t) wanted.push_back(refclk_loc(t));
      if (refclks == wanted) return group;
    }
    ADD_FAILURE() << "no group over " << count << " tiles from " << first;
    return nullptr;
  }
  std::vector<std::string> edits_since(std::size_t from) {
    const auto& edits = module->atom_mod_utility().edits();
    return {edits.begin() + static_cast<std::ptrdiff_t>(std::min(from, edits.size())), edits.end()};
  }
  std::string network_text(std::size_t n) {
    const REFCLK_NETWORK& net = *module->refclk_networks().at(n);
    std::string text = "kind " + std::to_string(net.kind) + " tiles " + std::to_string(net.start_index) + ".." +
                       std::to_string(net.end_index) + " driver " + std::to_string(net.driver_index) + " pad " +
                       std::to_string(net.pad_index) + (net.direction ? " up" : " down") + ":";
    for (std::uint32_t id : net.refclk_atom_ids) text += " " + name(atom(id));
    return text;
  }

  // One pin feeding memory-interface IOPLLs on `pll_tiles`; its refclk atom placed on
  // `refclk_tile`, the pin on `pin_tile`, the group over `group_count` tiles from
  // `group_first`. Answers the IOPLLs; the refclk atom is `seed`. With a name, the netlist
  // has the refclk atom already, between the pin and the IOPLLs.
  std::vector<CDB_ATOM_NODE*> place_pin_network(std::size_t pin_tile, const std::vector<std::size_t>& pll_tiles,
                                                std::size_t refclk_tile, std::size_t group_first,
                                                std::size_t group_count, const std::string& refclk_name = "") {
    CDB_ATOM_NODE* clk = pin("clk");
    CDB_ATOM_NODE* named = refclk_name.empty() ? nullptr : refclk(refclk_name);
    if (named) drive(clk, k_oport_buffer_data, named, k_iport_refclk_input);
    std::vector<CDB_ATOM_NODE*> plls;
    for (std::size_t t : pll_tiles) {
      plls.push_back(emif_pll("p" + std::to_string(t), named ? nullptr : clk));
      if (named) drive(named, k_oport_clkout, plls.back(), k_iport_cascade);
    }
    EXPECT_TRUE(create_device());
    EXPECT_TRUE(create_and_alter_design());
    seed = driver_of(plls.front(), k_iport_cascade);
    for (std::size_t i = 0; i < plls.size(); ++i) place(plls[i], pll_loc(pll_tiles[i]));
    place(seed, refclk_loc(refclk_tile));
    design.place(cell(clk)->parent(), pin_loc(pin_tile));
    design.place(design.cells_of_type(sym("REFCLK_GROUP")).at(0), group_over(group_first, group_count));
    return plls;
  }

  // A cascade: `up` fed by a pin, `down` by up's cascade output through a refclk atom that
  // stands with down; each IOPLL on its tile.
  struct cascade {
    CDB_ATOM_NODE* up;
    CDB_ATOM_NODE* down;
  };
  cascade add_cascade(const std::string& name) {
    cascade c{pll(name + "_up"), pll(name + "_down")};
    drive(pin(name + "_clk"), k_oport_buffer_data, c.up, k_iport_cascade);
    drive(c.up, k_oport_cascade, c.down, k_iport_cascade);
    return c;
  }
  void place_cascade(const cascade& c, std::size_t up_tile, std::size_t down_tile) {
    place(c.up, pll_loc(up_tile));
    place(c.down, pll_loc(down_tile));
    place(driver_of(c.down, k_iport_cascade), refclk_loc(down_tile));
  }
  // Cascades "a" and "b", modelled and placed on the tiles given (upstream, downstream).
  std::pair<cascade, cascade> two_placed_cascades(std::pair<std::size_t, std::size_t> a_tiles,
                                                  std::pair<std::size_t, std::size_t> b_tiles) {
    const cascade a = add_cascade("a");
    const cascade b = add_cascade("b");
    EXPECT_TRUE(create_device());
    EXPECT_TRUE(create_and_alter_design());
    place_cascade(a, a_tiles.first, a_tiles.second);
    place_cascade(b, b_tiles.first, b_tiles.second);
    return {a, b};
  }

  CDB_ATOM_NODE* seed = nullptr;
};

// ---- pin networks -----------------------------------------------------------------------------

TEST_F(refclk_post, a_pin_network_gets_a_refclk_atom_on_each_tile_between_its_iopll_tiles) {
  column(1, 4);
  const auto plls = place_pin_network(1, {1, 2}, 1, 0, 4);  // the group spans all four tiles
  const std::size_t before = module->atom_mod_utility().edits().size();
  ASSERT_TRUE(module->post_process_legal_placement());

  ASSERT_EQ(module->refclk_networks().size(), 1u);
  EXPECT_EQ(network_text(0), "kind 1 tiles 1..2 driver 1 pad 22 down: p1~refclk p1~refclk_Duplicate_1");
  CDB_ATOM_NODE* duplicate = netlist().find_atom("p1~refclk_Duplicate_1");
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(constraint_of(duplicate), refclk_loc(2));
  EXPECT_EQ(driver_of(plls[0], k_iport_cascade), seed);
  EXPECT_EQ(driver_of(plls[1], k_iport_cascade), duplicate);
  EXPECT_EQ(driver_of(duplicate, k_iport_refclk_input), driver_of(seed, k_iport_refclk_input));  // both take the pin
  // Chained on all four wires, then the tile parameters cut the three a two-tile network
  // does not use.
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(driver_of(duplicate, k_iport_down_in, index), index == 0 ? seed : nullptr) << index;
    EXPECT_EQ(driver_of(seed, k_iport_up_in, index), index == 0 ? duplicate : nullptr) << index;
  }
  EXPECT_THAT(edits_since(before), ::testing::Contains("create_oterm p1~refclk.DB_OPORT_14953[0] _UP_OUT"));
  // pllin_msel, tnum and location of each tile.
  EXPECT_EQ(attribute(seed, 56420), 1);
  EXPECT_EQ(attribute(duplicate, 56420), 3);
  EXPECT_EQ(attribute(seed, 56445), 1);
  EXPECT_EQ(attribute(seed, 56446), 1);
  EXPECT_EQ(attribute(duplicate, 56446), 0);
  // The clk0 paths both ways between the two tiles' refclk blocks.
  ASSERT_EQ(host::periph::extracted_re_paths().size(), 1u);
  std::vector<std::string> paths;
  for (const auto& path : host::periph::extracted_re_paths()[0])
    paths.push_back(dev().place.route_element_name(path.at(0)) + " -> " + dev().place.route_element_name(path.at(1)));
  EXPECT_THAT(paths, ElementsAre("TILE_X1_Y3_REFCLK.DB_OPORT_14942[0] -> TILE_X1_Y2_REFCLK.DB_IPORT_14346[0]",
                                 "TILE_X1_Y2_REFCLK.DB_OPORT_14953[0] -> TILE_X1_Y3_REFCLK.DB_IPORT_14331[0]"));
  EXPECT_TRUE(module->post_placement_done());
  EXPECT_TRUE(module->refclk_kind_map().empty());
  EXPECT_THAT(posted_ids(), IsEmpty());

  // A second call builds nothing more; a new module on the rewired netlist sees the duplicates.
  const std::size_t after = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_THAT(edits_since(after), ::testing::Each(HasSubstr("disconnect_iterm")));
  EXPECT_EQ(module->refclk_networks().size(), 1u);
  make_modules().collect_refclk_atoms();
  EXPECT_EQ(module->previously_rewired(), 1);
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_TRUE(module->refclk_networks().empty());
  EXPECT_THAT(module->atom_mod_utility().edits(), IsEmpty());
}

TEST_F(refclk_post, a_rewired_netlist_is_known_whatever_its_refclk_atom_is_called) {
  column(1, 4);
  place_pin_network(1, {1, 2}, 1, 0, 4, "clk_refclk");
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 1 tiles 1..2 driver 1 pad 22 down: clk_refclk clk_refclk~refclk_Duplicate_1");
  make_modules().collect_refclk_atoms();
  EXPECT_EQ(module->previously_rewired(), 1);
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_TRUE(module->refclk_networks().empty());
  EXPECT_THAT(module->atom_mod_utility().edits(), IsEmpty());
}

TEST_F(refclk_post, the_pin_tile_stays_in_the_network) {
  column(1, 3);
  const auto plls = place_pin_network(0, {2}, 1, 0, 3);  // pin on tile 0, refclk atom on 1
  ASSERT_TRUE(module->post_process_legal_placement());
  // Tile 0 has the pin, tile 2 the IOPLL; the seed on tile 1 holds the middle.
  EXPECT_EQ(network_text(0), "kind 1 tiles 0..2 driver 0 pad 22 down: p2~refclk_Duplicate_1 p2~refclk "
                             "p2~refclk_Duplicate_2");
  EXPECT_EQ(driver_of(plls[0], k_iport_cascade), netlist().find_atom("p2~refclk_Duplicate_2"));
  // The seed lost its IOPLL but still passes the refclk on: it stays.
  EXPECT_NE(netlist().find_atom("p2~refclk"), nullptr);
}

TEST_F(refclk_post, a_seed_left_without_fanout_is_removed) {
  column(1, 3);
  // The refclk atom sits on tile 2, outside the network of tiles 0 and 1.
  place_pin_network(0, {1}, 2, 0, 3);
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 1 tiles 0..1 driver 0 pad 22 down: p1~refclk_Duplicate_1 p1~refclk_Duplicate_2");
  EXPECT_EQ(netlist().find_atom("p1~refclk"), nullptr);
  EXPECT_THAT(module->atom_mod_utility().edits(), ::testing::Contains("remove_atom p1~refclk (options 0, flags 0)"));
}

// Two refclk atoms of one pin, each placed on the other's IOPLL tile: each IOPLL is fed by
// the refclk atom that stands on its tile.
TEST_F(refclk_post, each_iopll_takes_the_refclk_atom_on_its_tile) {
  column(1, 3);
  CDB_ATOM_NODE* clk = pin("clk");
  CDB_ATOM_NODE* ra = refclk("ra");
  CDB_ATOM_NODE* rb = refclk("rb");
  CDB_ATOM_NODE* p0 = emif_pll("p0", nullptr);
  CDB_ATOM_NODE* p2 = emif_pll("p2", nullptr);
  for (CDB_ATOM_NODE* r : {ra, rb}) drive(clk, k_oport_buffer_data, r, k_iport_refclk_input);
  drive(ra, k_oport_clkout, p0, k_iport_cascade);
  drive(rb, k_oport_clkout, p2, k_iport_cascade);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place(p0, pll_loc(0));
  place(p2, pll_loc(2));
  place(ra, refclk_loc(2));
  place(rb, refclk_loc(0));
  design.place(cell(clk)->parent(), pin_loc(0));
  design.place(design.cells_of_type(sym("REFCLK_GROUP")).at(0), group_over(0, 3));
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 1 tiles 0..2 driver 0 pad 22 down: rb ra~refclk_Duplicate_1 ra");
  EXPECT_EQ(driver_of(p0, k_iport_cascade), rb);
  EXPECT_EQ(driver_of(p2, k_iport_cascade), ra);
}

TEST_F(refclk_post, a_group_refclk_atom_that_feeds_more_than_ioplls_is_an_internal_error) {
  column(1, 3);
  place_pin_network(1, {1, 2}, 1, 0, 3, "clk_refclk");
  drive(seed, k_oport_clkout, b().atom("core", "FF"), 0);
  EXPECT_EQ(test::expect_internal_error([&] { module->post_process_legal_placement(); }).text, "atom->is_iopll()");
}

// A pin's refclk atom stands in the pin's group; one fed from the core has no group to
// build its network from.
TEST_F(refclk_post, a_pin_kind_refclk_atom_in_no_group_is_an_internal_error) {
  column(1, 2);
  CDB_ATOM_NODE* rc = refclk("rc");
  CDB_ATOM_NODE* p0 = emif_pll("p0", nullptr);
  drive(b().atom("core", "FF"), 0, rc, k_iport_refclk_input);
  drive(rc, k_oport_clkout, p0, k_iport_cascade);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place(p0, pll_loc(0));
  place(rc, refclk_loc(0));
  EXPECT_EQ(test::expect_internal_error([&] { module->post_process_legal_placement(); }).text, "refclk_grp_cell");
}

TEST_F(refclk_post, a_network_of_no_tile_is_an_internal_error) {
  column(1, 4);
  place_pin_network(3, {2}, 2, 0, 1);  // group on tile 0 only; pin and IOPLL elsewhere
  EXPECT_EQ(test::expect_internal_error([&] { module->post_process_legal_placement(); }).text,
            "!refclk_input_locs.empty()");
}

// A refclk atom gone from the netlist (merged or removed by another module) before the
// pass leaves nothing to duplicate, whichever kind of network it seeds.
class refclk_post_gone_seed : public refclk_post, public ::testing::WithParamInterface<bool> {};

TEST_P(refclk_post_gone_seed, is_an_internal_error) {
  column(1, 3);
  if (GetParam()) {
    const cascade c = add_cascade("c");
    ASSERT_TRUE(create_device());
    ASSERT_TRUE(create_and_alter_design());
    place_cascade(c, 2, 0);
    seed = driver_of(c.down, k_iport_cascade);
  } else {
    place_pin_network(1, {1, 2}, 1, 0, 3);
  }
  netlist().delete_atom(seed);
  const host::internal_error e = test::expect_internal_error([&] { module->post_process_legal_placement(); });
  EXPECT_EQ(e.text, "refclk_atom_to_duplicate != NULL");
  EXPECT_EQ(e.module, "HELIX");
}

INSTANTIATE_TEST_SUITE_P(all, refclk_post_gone_seed, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "cascade_fed" : "pin_fed"); });

TEST_F(refclk_post, a_network_over_twelve_tiles_fails_after_its_message) {
  test::scratch_folder folder("refclk_post_long");
  setting("dump_refclk_input_params", "on");
  column(1, 13);
  const auto plls = place_pin_network(0, {0, 12}, 0, 0, 13);
  EXPECT_FALSE(module->post_process_legal_placement());
  EXPECT_THAT(posted_ids(), ElementsAre("20660"));
  EXPECT_EQ(attribute(driver_of(plls[0], k_iport_cascade), 56420), -1);  // nothing written
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));           // nor dumped
}

TEST_F(refclk_post, the_dump_setting_writes_each_network_to_its_file) {
  test::scratch_folder folder("refclk_post_dump");
  setting("dump_refclk_input_params", "on");
  column(1, 4);
  place_pin_network(1, {1, 2}, 1, 0, 4);
  ASSERT_TRUE(module->post_process_legal_placement());
  // The number after "col" is the tile count.
  const std::string file = "refclk_col2_p22_s1_e2_" + std::to_string(seed->get_id()) + "_params.txt";
  EXPECT_THAT(folder.read(file), ::testing::StartsWith("Tile 1: pllin_msel = "));
}

// ---- readiness ---------------------------------------------------------------------------------

struct readiness_case {
  const char* name;
  void (*unready)(refclk_post&, FPP_CELL* group);
};
void PrintTo(const readiness_case& c, std::ostream* os) { *os << c.name; }

class refclk_post_readiness : public refclk_post, public ::testing::WithParamInterface<readiness_case> {};

TEST_P(refclk_post_readiness, a_design_not_wholly_placed_is_left_alone) {
  column(1, 2);
  const auto plls = place_pin_network(0, {0, 1}, 0, 0, 2);
  GetParam().unready(*this, design.cells_of_type(sym("REFCLK_GROUP")).at(0));
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_THAT(edits_since(before), IsEmpty());
  EXPECT_FALSE(module->post_placement_done());
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_post_readiness,
    ::testing::Values(
        readiness_case{"unplaced_iopll",
                       [](refclk_post& t, FPP_CELL*) {
                         t.design.place(t.design.cells_of_type(t.sym("IOPLL")).at(1), nullptr);
                       }},
        readiness_case{"tile_controller_not_ready",
                       [](refclk_post& t, FPP_CELL*) {
                         const CDB_ATOM_NODE* ctrl = t.emifs.at(0).tile_ctrl;
                         t.design.create_cell(t.sym("TILE_CTRL"), ctrl->get_id(), ctrl->get_name());
                       }},
        readiness_case{"tile_controller_marked_not_ready",
                       [](refclk_post& t, FPP_CELL*) {
                         CDB_ATOM_NODE* ctrl = t.emifs.at(0).tile_ctrl;
                         t.design.create_cell(t.sym("TILE_CTRL"), ctrl->get_id(), ctrl->get_name());
                         cga_current_interface()->set_bool_data(ctrl, 967, false);
                       }},
        readiness_case{"a_later_tile_controller_not_ready",
                       [](refclk_post& t, FPP_CELL*) {
                         for (const host::periph::emif& e : t.emifs)
                           t.design.create_cell(t.sym("TILE_CTRL"), e.tile_ctrl->get_id(), e.tile_ctrl->get_name());
                         cga_current_interface()->set_bool_data(t.emifs.at(0).tile_ctrl, 967, true);
                       }},
        readiness_case{"unplaced_group", [](refclk_post& t, FPP_CELL* group) { t.design.place(group, nullptr); }},
        readiness_case{"unplaced_pin",
                       [](refclk_post& t, FPP_CELL* group) { t.design.place(group->children().at(0), nullptr); }},
        // The pin cluster comes first among the group's cells; the refclk cell after it.
        readiness_case{"unplaced_refclk_atom",
                       [](refclk_post& t, FPP_CELL* group) { t.design.place(group->children().at(1), nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_post, ready_tile_controllers_and_merged_ioplls_do_not_hold_it_back) {
  column(1, 2);
  place_pin_network(0, {0, 1}, 0, 0, 2);
  const CDB_ATOM_NODE* ctrl = emifs.at(0).tile_ctrl;
  design.create_cell(sym("TILE_CTRL"), ctrl->get_id(), ctrl->get_name());
  cga_current_interface()->set_bool_data(netlist().find_atom(ctrl->get_id()), 967, true);
  // An IOPLL merged into another after placement leaves its cell behind, unplaced.
  CDB_ATOM_NODE* merged = pll("merged");
  design.create_cell(sym("IOPLL"), merged->get_id(), "merged");
  netlist().delete_atom(merged);
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_TRUE(module->post_placement_done());
}

// ---- cascades --------------------------------------------------------------------------------

TEST_F(refclk_post, a_cascade_carries_its_refclk_down_from_the_upstream_tile) {
  column(1, 3);
  const cascade c = add_cascade("c");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  CDB_ATOM_NODE* rc = driver_of(c.down, k_iport_cascade);
  place_cascade(c, 2, 0);  // upstream on the higher tile
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 2 tiles 0..2 driver 0 pad -1 down: c_down~refclk c_down~refclk_Duplicate_1 "
                             "c_down~refclk_Duplicate_2");
  CDB_ATOM_NODE* middle = netlist().find_atom("c_down~refclk_Duplicate_1");
  CDB_ATOM_NODE* top = netlist().find_atom("c_down~refclk_Duplicate_2");
  EXPECT_EQ(constraint_of(top), refclk_loc(2));
  EXPECT_EQ(driver_of(top, k_iport_cascade), c.up);
  EXPECT_EQ(driver_of(rc, k_iport_cascade), nullptr);
  EXPECT_EQ(driver_of(c.down, k_iport_cascade), rc);
  // Wire 3 only, and only downwards once the tile parameters are on.
  EXPECT_EQ(driver_of(rc, k_iport_up_in, 3), middle);
  EXPECT_EQ(driver_of(middle, k_iport_up_in, 3), top);
  EXPECT_EQ(driver_of(middle, k_iport_down_in, 3), nullptr);
  EXPECT_EQ(driver_of(top, k_iport_down_in, 3), nullptr);
  EXPECT_EQ(driver_of(rc, k_iport_up_in, 0), nullptr);
  EXPECT_EQ(attribute(top, 56424), 1);  // refclk3in_msel of the upstream tile
  EXPECT_THAT(host::periph::extracted_re_paths(), ElementsAre(IsEmpty()));  // no clk0 wire used
}

TEST_F(refclk_post, a_cascade_whose_upstream_iopll_feeds_nothing_is_an_internal_error) {
  column(1, 3);
  const cascade c = add_cascade("c");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place_cascade(c, 2, 0);
  // The downstream IOPLL merged away, its refclk atom cut from the upstream one: no atom is
  // left to search the downstream IOPLL from.
  CDB_ATOM_NODE* rc = driver_of(c.down, k_iport_cascade);
  rc->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_cascade), 0)->disconnect();
  netlist().delete_atom(c.down);
  const host::internal_error e = test::expect_internal_error([&] { module->post_process_legal_placement(); });
  EXPECT_EQ(e.text, "refclk_atom_to_duplicate != NULL");
  EXPECT_EQ(e.module, "HELIX");
}

// The downstream IOPLL gone (merged or removed by another module), nothing else leads to
// one: the cascade's network cannot be built, and the pass fails before any edit.
TEST_F(refclk_post, a_cascade_whose_downstream_iopll_is_gone_fails_the_pass) {
  column(1, 3);
  const cascade c = add_cascade("c");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place_cascade(c, 2, 0);
  netlist().delete_atom(c.down);
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_FALSE(module->post_process_legal_placement());
  EXPECT_TRUE(module->refclk_networks().empty());
  EXPECT_THAT(edits_since(before), IsEmpty());
}

// A refclk atom of the netlist's own between the IOPLLs of a cascade may stand on the upstream
// tile: it stays fed as it is, and a duplicate on the downstream tile feeds that IOPLL.
TEST_F(refclk_post, a_cascade_refclk_atom_on_the_upstream_tile_keeps_its_feed) {
  column(1, 3);
  CDB_ATOM_NODE* up = pll("c_up");
  CDB_ATOM_NODE* down = pll("c_down");
  CDB_ATOM_NODE* rc = refclk("c_refclk");
  drive(pin("c_clk"), k_oport_buffer_data, up, k_iport_cascade);
  drive(up, k_oport_cascade, rc, k_iport_cascade);
  drive(rc, k_oport_clkout, down, k_iport_cascade);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place(up, pll_loc(0));
  place(down, pll_loc(2));
  place(rc, refclk_loc(0));
  const std::size_t before = module->atom_mod_utility().edits().size();
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 2 tiles 0..2 driver 0 pad -1 up: c_refclk c_refclk~refclk_Duplicate_1 "
                             "c_refclk~refclk_Duplicate_2");
  CDB_ATOM_NODE* top = netlist().find_atom("c_refclk~refclk_Duplicate_2");
  EXPECT_EQ(constraint_of(top), refclk_loc(2));
  EXPECT_EQ(driver_of(down, k_iport_cascade), top);
  EXPECT_EQ(driver_of(top, k_iport_cascade), nullptr);
  EXPECT_EQ(driver_of(rc, k_iport_cascade), up);
  EXPECT_THAT(edits_since(before),
              ::testing::Not(::testing::Contains(HasSubstr("disconnect_iterm c_refclk DB_IPORT_14272"))));
}

TEST_F(refclk_post, interleaved_cascades_are_refused_until_placed_apart) {
  column(1, 4);
  const auto [a, b] = two_placed_cascades({0, 2}, {1, 3});
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_FALSE(module->post_process_legal_placement());
  ASSERT_THAT(posted_ids(), ElementsAre("20297"));
  EXPECT_THAT(host::msg::posted()[0].text, HasSubstr("Cascading IOPLL \"b_up\" was placed between IOPLLs of a "
                                                     "different cascade pair (\"a_up\",\"a_down\")"));
  EXPECT_THAT(edits_since(before), IsEmpty());
  EXPECT_FALSE(module->post_placement_done());

  host::msg::clear();
  place_cascade(a, 0, 1);
  place_cascade(b, 2, 3);
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(module->refclk_networks().size(), 2u);
  EXPECT_THAT(posted_ids(), IsEmpty());
}

// Two columns of three tiles (x 1 and 2, rows 1 to 3): only an IOPLL in the pair's own
// column stands between its rows.
TEST_F(refclk_post, an_iopll_of_another_column_between_the_rows_of_a_pair_does_not_interleave) {
  column(1, 3);
  column(2, 3);
  const auto [a, b] = two_placed_cascades({0, 2}, {4, 5});
  EXPECT_FALSE(module->check_interleaved_cascade(a.up->get_id(), a.down->get_id(), b.up->get_id()));
  EXPECT_THAT(posted_ids(), IsEmpty());
  place(b.up, pll_loc(1));
  EXPECT_TRUE(module->check_interleaved_cascade(a.up->get_id(), a.down->get_id(), b.up->get_id()));
  EXPECT_THAT(posted_ids(), ElementsAre("20297"));
}

TEST_F(refclk_post, a_single_cascade_is_not_checked) {
  column(1, 2);
  add_cascade("c");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  EXPECT_TRUE(module->check_refclk_cascades());  // its IOPLLs unplaced: a check would fail
}

// Four cascades on three columns of six tiles (tiles 0-5 at x 1, 6-11 at x 2, 12-17 at x 3, each
// from y 1 up):
// the check compares every pair, in the order of the upstream IOPLLs, and stops at the first
// that fails, whichever cascade it is.
struct cascades_case {
  const char* name;
  int places[4][2];    // tiles of each cascade's upstream and downstream IOPLL; -1 unplaced
  const char* posted;  // the text of the one message, or ""
  const char* error;   // the internal error's text, or ""
};
void PrintTo(const cascades_case& c, std::ostream* os) { *os << c.name; }

class refclk_cascades : public refclk_post, public ::testing::WithParamInterface<cascades_case> {};

TEST_P(refclk_cascades, the_first_failing_pair_decides) {
  const cascades_case& c = GetParam();
  column(1, 6);
  column(2, 6);
  column(3, 6);
  std::vector<cascade> cascades;
  for (const char* name : {"a", "b", "c", "d"}) cascades.push_back(add_cascade(name));
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  for (std::size_t i = 0; i < cascades.size(); ++i) {
    if (c.places[i][0] >= 0) place(cascades[i].up, pll_loc(static_cast<std::size_t>(c.places[i][0])));
    if (c.places[i][1] >= 0) place(cascades[i].down, pll_loc(static_cast<std::size_t>(c.places[i][1])));
  }
  host::cfg::clear_read_log();
  if (*c.error) {
    const host::internal_error e = test::expect_internal_error([&] { module->check_refclk_cascades(); });
    EXPECT_EQ(e.text, c.error);
    EXPECT_EQ(e.module, "HELIX");
  } else {
    EXPECT_EQ(module->check_refclk_cascades(), !*c.posted);
  }
  if (*c.posted) {
    ASSERT_THAT(posted_ids(), ElementsAre("20297"));
    EXPECT_THAT(host::msg::posted()[0].text, HasSubstr(c.posted));
  } else {
    EXPECT_THAT(posted_ids(), IsEmpty());
  }
  // Read once for all pairs, and only once a pair got as far as the check.
  EXPECT_EQ(host::cfg::read_count("do_refclk_pll_cascade_two_upstream_per_io96_check"),
            std::string(c.error) == "down_pll_loc" ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_cascades,
    ::testing::Values(
        cascades_case{"apart", {{0, 1}, {2, 3}, {6, 7}, {8, 9}}, "", ""},
        cascades_case{"third_interleaved",
                      {{0, 1}, {6, 7}, {2, 4}, {3, 5}},
                      "Cascading IOPLL \"d_up\" was placed between IOPLLs of a different cascade pair "
                      "(\"c_up\",\"c_down\")",
                      ""},
        // Downwards too: d's upstream IOPLL stands between c's, which runs from y 5 down to y 3.
        cascades_case{"third_interleaved_downwards",
                      {{0, 1}, {6, 7}, {4, 2}, {3, 5}},
                      "Cascading IOPLL \"d_up\" was placed between IOPLLs of a different cascade pair "
                      "(\"c_up\",\"c_down\")",
                      ""},
        cascades_case{"across_columns_down_later",
                      {{0, 1}, {2, 8}, {4, 5}, {10, 11}},
                      "",
                      "(down_it != refclk_col.second.end()) && (check_it != refclk_col.second.end())"},
        cascades_case{"across_columns_down_earlier",
                      {{0, 1}, {8, 2}, {4, 5}, {10, 11}},
                      "",
                      "(down_it == refclk_col.second.end()) && (check_it == refclk_col.second.end())"},
        // b runs along y 3 from x 2 to x 3; a's upstream IOPLL stands on that row at x 1.
        cascades_case{"across_columns_check_earlier",
                      {{2, 3}, {8, 14}, {4, 5}, {10, 11}},
                      "",
                      "(down_it == refclk_col.second.end()) && (check_it == refclk_col.second.end())"},
        cascades_case{"neither_column_nor_row",
                      {{0, 1}, {2, 9}, {4, 5}, {10, 11}},
                      "",
                      "down_pll_loc->y() == up_pll_loc->y()"},
        cascades_case{"an_unplaced_iopll_of_a_later_cascade", {{0, 1}, {2, 3}, {6, 7}, {8, -1}}, "", "check_pll_loc"},
        cascades_case{"an_unplaced_first_downstream", {{0, -1}, {2, 3}, {6, 7}, {8, 9}}, "", "down_pll_loc"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- families 28 and 29: rows of IO96 blocks ------------------------------------------------------

class refclk_post_io96 : public refclk_post {
 protected:
  // A row of four tiles at y 5 in two IO96 blocks (tiles 0 and 1, 2 and 3), the zipper at
  // `zipper_x` (tiles at or beyond it are on its side).
  // `in_io96` false leaves the tiles in no IO96 block. Each further row stands one above the
  // last, alike, its tiles numbered on from the row below.
  void io96_row(int family, int zipper_x = 0, bool in_io96 = true, int rows = 1) {
    use_family(family);
    host::periph::io_tile_builder b(dev());
    for (int y = 5; y < 5 + rows; ++y) {
      const std::string row = y == 5 ? "" : "_Y" + std::to_string(y);
      const int io96[] = {b.io96("IO96_A" + row, 1, y), b.io96("IO96_B" + row, 3, y)};
      dev().place.set_zipper_x(y, zipper_x);
      for (int x = 1; x <= 4; ++x)
        tiles.push_back(b.tile("T" + std::to_string(x) + row, x, y, {0, 1}, 1393,
                               in_io96 ? io96[(x - 1) / 2] : DEV_ILLEGAL_GLOBAL_ID));
    }
  }
  // Cascades "a" and "b" on a row of the family, their IOPLLs on the tiles given.
  std::pair<cascade, cascade> row_cascades(std::size_t a_up, std::size_t a_down, std::size_t b_up, std::size_t b_down,
                                           bool in_io96 = true, int family = 28) {
    io96_row(family, 0, in_io96);
    const cascade a = add_cascade("a");
    const cascade b = add_cascade("b");
    EXPECT_TRUE(create_device());
    EXPECT_TRUE(create_and_alter_design());
    place(a.up, pll_loc(a_up));
    place(a.down, pll_loc(a_down));
    place(b.up, pll_loc(b_up));
    place(b.down, pll_loc(b_down));
    return {a, b};
  }
};

TEST_F(refclk_post_io96, a_network_across_two_io96_blocks_is_extended_and_shared) {
  io96_row(28);
  place_pin_network(0, {0, 2}, 0, 0, 3);
  ASSERT_TRUE(module->post_process_legal_placement());
  // Tile 3, the opposite of tile 2 in its IO96 block, joins the network.
  EXPECT_EQ(network_text(0), "kind 1 tiles 0..3 driver 0 pad 22 down: p0~refclk p0~refclk_Duplicate_1 "
                             "p0~refclk_Duplicate_2 p0~refclk_Duplicate_3");
  CDB_ATOM_NODE* t0 = seed;
  CDB_ATOM_NODE* t1 = netlist().find_atom("p0~refclk_Duplicate_1");
  CDB_ATOM_NODE* t2 = netlist().find_atom("p0~refclk_Duplicate_2");
  CDB_ATOM_NODE* t3 = netlist().find_atom("p0~refclk_Duplicate_3");
  EXPECT_EQ(constraint_of(t3), refclk_loc(3));
  // Partners within an IO96 block, and across to the next block at the same parity.
  EXPECT_EQ(driver_of(t1, 14335), t0);
  EXPECT_EQ(driver_of(t0, 14332), t1);
  EXPECT_EQ(driver_of(t2, 14334), t0);
  EXPECT_EQ(driver_of(t0, 14333), t2);
  EXPECT_EQ(driver_of(t3, 14334), t1);
  EXPECT_EQ(driver_of(t3, 14335), t2);
  // The three shared wires each way between the blocks.
  for (int port : {14336, 14338, 14340}) EXPECT_EQ(driver_of(t2, port), t0) << port;
  for (int port : {14337, 14339, 14341}) EXPECT_EQ(driver_of(t0, port), t2) << port;
  // Attributes from which the host derives the tree settings.
  EXPECT_EQ(attribute(t0, 514), 1);
  EXPECT_EQ(attribute(t0, 1678), 1);
  EXPECT_EQ(attribute(t0, 1675), 0);  // the pin's clock select
  EXPECT_EQ(attribute(t3, 1675), 6);
  EXPECT_EQ(attribute(t3, 1670), 1);
  EXPECT_EQ(attribute(t0, 1673), 3);
  EXPECT_EQ(attribute(t0, 1674), 1);
  EXPECT_EQ(attribute(t2, 1680), 0);  // last block, the source's parity, past the source's block
  EXPECT_EQ(attribute(t3, 1680), 1);
  EXPECT_EQ(attribute(t1, 1665), 1);

  // Again: the connections are there already, which is no interleaved cascade.
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_THAT(posted_ids(), IsEmpty());
}

TEST_F(refclk_post_io96, a_one_tile_network_is_never_extended) {
  io96_row(29);
  place_pin_network(2, {2}, 2, 2, 1);
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 1 tiles 2..2 driver 2 pad 22 down: p2~refclk");
  EXPECT_EQ(attribute(seed, 1671), 0);
  EXPECT_EQ(attribute(seed, 1673), 0);
  EXPECT_EQ(attribute(seed, 1678), 1);
}

// An IO96 block across the zipper holds two tiles of one parity; neither makes the other a
// neighbour block: the network of tiles 3 and 4 grows by tile 5 only.
TEST_F(refclk_post_io96, a_block_across_the_zipper_is_no_neighbour_of_itself) {
  use_family(28);
  host::periph::io_tile_builder b(dev());
  const int io96[] = {b.io96("IO96_A", 1, 5), b.io96("IO96_B", 3, 5), b.io96("IO96_C", 5, 5)};
  dev().place.set_zipper_x(5, 4);
  for (int x = 1; x <= 6; ++x) tiles.push_back(b.tile("T" + std::to_string(x), x, 5, {0, 1}, 1393, io96[(x - 1) / 2]));
  place_pin_network(3, {3, 4}, 3, 3, 2);
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0),
            "kind 1 tiles 3..5 driver 3 pad 22 down: p3~refclk p3~refclk_Duplicate_1 p3~refclk_Duplicate_2");
}

// With the port hack a pin network is chained on its UP and DOWN ports, all four wires: the
// atom of a pair that has the parity to its partner, and on to the next block's atom.
TEST_F(refclk_post_io96, the_port_hack_chains_a_pin_network_on_its_up_and_down_ports) {
  setting("zr_refclk_port_hack", "on");
  io96_row(28);
  place_pin_network(0, {0, 2}, 0, 0, 3);
  ASSERT_TRUE(module->post_process_legal_placement());
  CDB_ATOM_NODE* t1 = netlist().find_atom("p0~refclk_Duplicate_1");
  CDB_ATOM_NODE* t2 = netlist().find_atom("p0~refclk_Duplicate_2");
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(driver_of(t1, k_iport_down_in, index), seed) << index;
    EXPECT_EQ(driver_of(seed, k_iport_up_in, index), t1) << index;
    EXPECT_EQ(driver_of(t2, k_iport_up_in, index), seed) << index;
    EXPECT_EQ(driver_of(seed, k_iport_down_in, index), t2) << index;
  }
}

// An input the host keeps (marked as having no source of its own) stays driven; the link into
// it is refused, which leaves the group without a network.
TEST_F(refclk_post_io96, a_kept_input_refuses_the_partner_link) {
  io96_row(28);
  CDB_ATOM_NODE* other = pin("other");
  place_pin_network(0, {0, 2}, 0, 0, 3);
  host::netlist_builder::wire(other, k_oport_buffer_data, seed, k_iport_partner)->set_sourceless(true);
  EXPECT_EQ(test::expect_internal_error([&] { module->post_process_legal_placement(); }).text,
            "refclk_network != NULL");
  EXPECT_THAT(posted_ids(), ElementsAre("22069"));
  EXPECT_EQ(driver_of(seed, k_iport_partner), other);
}

// Network b stands alone on tile 3, the opposite of a's tile 2: a links to b's atom there
// instead of growing onto its tile.
TEST_F(refclk_post_io96, a_network_meets_another_on_the_opposite_tile) {
  io96_row(28);
  CDB_ATOM_NODE* a_clk = pin("a_clk");
  CDB_ATOM_NODE* b_clk = pin("b_clk");
  CDB_ATOM_NODE* a0 = emif_pll("a0", a_clk);
  CDB_ATOM_NODE* a2 = emif_pll("a2", a_clk);
  CDB_ATOM_NODE* b3 = emif_pll("b3", b_clk);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place(a0, pll_loc(0));
  place(a2, pll_loc(2));
  place(b3, pll_loc(3));
  place(driver_of(a0, k_iport_cascade), refclk_loc(0));
  place(driver_of(b3, k_iport_cascade), refclk_loc(3));
  design.place(cell(a_clk)->parent(), pin_loc(0));
  design.place(cell(b_clk)->parent(), pin_loc(3));
  design.place(cell(a_clk)->parent()->parent(), group_over(0, 3));
  design.place(cell(b_clk)->parent()->parent(), group_over(3, 1));
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), "kind 1 tiles 0..2 driver 0 pad 22 down: a0~refclk a0~refclk_Duplicate_1 "
                             "a0~refclk_Duplicate_2");
  EXPECT_EQ(network_text(1), "kind 1 tiles 3..3 driver 3 pad 22 down: b3~refclk");
  CDB_ATOM_NODE* t1 = netlist().find_atom("a0~refclk_Duplicate_1");
  CDB_ATOM_NODE* t3 = netlist().find_atom("b3~refclk");
  EXPECT_EQ(driver_of(t3, 14334), t1);
  EXPECT_EQ(driver_of(t1, 14333), t3);
  EXPECT_THAT(posted_ids(), IsEmpty());
  // Each network's atoms carry its number, counted from 1 in the order built.
  EXPECT_EQ(attribute(t1, 514), 1);
  EXPECT_EQ(attribute(t3, 514), 2);
}

// With sharing off only a cascade shares its refclk across IO96 blocks. Off the zipper's side
// the links run between the blocks' first inputs and outputs.
struct sharing_case {
  const char* name;
  bool from_cascade;
  bool shared;
};
void PrintTo(const sharing_case& c, std::ostream* os) { *os << c.name; }

class refclk_sharing_off : public refclk_post_io96, public ::testing::WithParamInterface<sharing_case> {};

TEST_P(refclk_sharing_off, leaves_only_cascades_shared) {
  setting("helix_enable_emif_refclk_sharing", "off");
  refclk_read_load_time_settings();
  io96_row(28, 5);  // no tile on the zipper's side
  if (GetParam().from_cascade) {
    const cascade c = add_cascade("c");
    ASSERT_TRUE(create_device());
    ASSERT_TRUE(create_and_alter_design());
    place_cascade(c, 1, 2);
  } else {
    place_pin_network(0, {0, 2}, 0, 0, 3);
  }
  ASSERT_TRUE(module->post_process_legal_placement());
  const REFCLK_NETWORK& network = *module->refclk_networks().at(0);
  ASSERT_EQ(std::pair(network.start_index, network.end_index), std::pair(0, 3));
  CDB_ATOM_NODE* t0 = atom(network.refclk_atom_ids.at(0));
  CDB_ATOM_NODE* t2 = atom(network.refclk_atom_ids.at(2));
  EXPECT_EQ(driver_of(t2, 14337), GetParam().shared ? t0 : nullptr);
  EXPECT_EQ(driver_of(t0, 14336), GetParam().shared ? t2 : nullptr);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_sharing_off,
                         ::testing::Values(sharing_case{"pin_network", false, false},
                                           sharing_case{"cascade", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_post_io96, a_shared_input_driven_from_elsewhere_fails_the_pass) {
  io96_row(28);
  CDB_ATOM_NODE* other = pin("other");
  place_pin_network(0, {0, 2}, 0, 0, 3);
  drive(other, k_oport_buffer_data, seed, 14337);
  EXPECT_FALSE(module->post_process_legal_placement());
  EXPECT_THAT(posted_ids(), ElementsAre("22069"));
  EXPECT_EQ(driver_of(seed, 14337), other);
}

struct upstream_case {
  const char* name;
  std::size_t second_up_tile;
  const char* setting;
  bool refused;
  bool in_io96 = true;
  int family = 28;
};
void PrintTo(const upstream_case& c, std::ostream* os) { *os << c.name; }

class refclk_two_upstream : public refclk_post_io96, public ::testing::WithParamInterface<upstream_case> {};

TEST_P(refclk_two_upstream, two_upstream_iopll_per_io96_block) {
  if (*GetParam().setting) setting("do_refclk_pll_cascade_two_upstream_per_io96_check", GetParam().setting);
  const auto [a, b] = row_cascades(0, 2, GetParam().second_up_tile, 3, GetParam().in_io96, GetParam().family);
  EXPECT_EQ(module->check_two_upstream_per_io96(a.up->get_id(), b.up->get_id()), GetParam().refused);
  EXPECT_FALSE(module->check_two_upstream_per_io96(a.up->get_id(), a.up->get_id()));
  EXPECT_EQ(posted_ids(), GetParam().refused ? std::vector<std::string>{"22069"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(all, refclk_two_upstream,
                         ::testing::Values(upstream_case{"same_io96", 1, "", true},
                                           upstream_case{"same_io96_on_family_29", 1, "", true, true, 29},
                                           upstream_case{"same_io96_check_off", 1, "off", false},
                                           upstream_case{"other_io96", 2, "", false},
                                           // IOPLLs in no IO96 block share none.
                                           upstream_case{"no_io96", 1, "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct first_failure_case {
  const char* name;
  const char* setting;
  const char* posted;
};
void PrintTo(const first_failure_case& c, std::ostream* os) { *os << c.name; }

class refclk_cascade_order : public refclk_post_io96, public ::testing::WithParamInterface<first_failure_case> {};

// a: tiles 1 -> 2 and b: 0 -> 3, both upstream IOPLLs in the first IO96 block. Pair (a, b)
// meets the two-upstream check before pair (b, a) finds a's upstream IOPLL inside b's span.
TEST_P(refclk_cascade_order, two_upstream_iopll_decide_before_a_later_interleaved_pair) {
  setting("do_refclk_pll_cascade_two_upstream_per_io96_check", GetParam().setting);
  row_cascades(1, 2, 0, 3);
  host::cfg::clear_read_log();
  EXPECT_FALSE(module->check_refclk_cascades());
  EXPECT_THAT(posted_ids(), ElementsAre(GetParam().posted));
  EXPECT_EQ(host::cfg::read_count("do_refclk_pll_cascade_two_upstream_per_io96_check"), 1);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_cascade_order,
                         ::testing::Values(first_failure_case{"two_upstream_check_on", "on", "22069"},
                                           first_failure_case{"two_upstream_check_off", "off", "20297"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_post_io96, an_iopll_between_a_row_pair_breaks_it) {
  const auto [a, b] = row_cascades(0, 3, 1, 2);
  EXPECT_TRUE(module->check_interleaved_cascade(a.up->get_id(), a.down->get_id(), b.up->get_id()));
  EXPECT_FALSE(module->check_interleaved_cascade(b.up->get_id(), b.down->get_id(), a.up->get_id()));
  EXPECT_THAT(posted_ids(), ElementsAre("20297"));
}

// Two rows: a runs along the lower row from its first tile to its last; b comes down the
// column of x 2 from the upper row into a's span. Only b's downstream IOPLL stands
// between a's, so only the check of that IOPLL finds it.
TEST_F(refclk_post_io96, a_downstream_iopll_from_another_row_between_a_row_pair_breaks_it) {
  io96_row(28, 0, true, 2);
  const cascade a = add_cascade("a");
  const cascade b = add_cascade("b");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place(a.up, pll_loc(0));
  place(a.down, pll_loc(3));
  place(b.up, pll_loc(5));  // x 2 of the upper row
  place(b.down, pll_loc(1));
  ASSERT_EQ(pll_loc(5)->x(), pll_loc(1)->x());
  EXPECT_FALSE(module->check_refclk_cascades());
  ASSERT_THAT(posted_ids(), ElementsAre("20297"));
  EXPECT_THAT(host::msg::posted()[0].text, HasSubstr("Cascading IOPLL \"b_down\" was placed between IOPLLs of a "
                                                     "different cascade pair (\"a_up\",\"a_down\")"));
}

// A cascade on a row names no pin: with the port hack as with the kept ports, its driver is
// the tile of the last location between its IOPLLs, which the network attributes then mark
// as the source, wherever on the row the cascade stands.
struct row_cascade_case {
  const char* name;
  std::size_t up;
  std::size_t down;
  const char* port_hack;
  const char* network;
  std::size_t source;  // the network's atom marked as the source
};
void PrintTo(const row_cascade_case& c, std::ostream* os) { *os << c.name; }

class refclk_row_cascade : public refclk_post_io96, public ::testing::WithParamInterface<row_cascade_case> {};

TEST_P(refclk_row_cascade, its_last_tile_drives_it) {
  const row_cascade_case& c = GetParam();
  setting("zr_refclk_port_hack", c.port_hack);
  io96_row(28);
  const cascade k = add_cascade("c");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place_cascade(k, c.up, c.down);
  ASSERT_TRUE(module->post_process_legal_placement());
  EXPECT_EQ(network_text(0), c.network);
  const std::vector<std::uint32_t>& ids = module->refclk_networks().at(0)->refclk_atom_ids;
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(attribute(atom(ids[i]), 1678), i == c.source ? 1 : 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_row_cascade,
    ::testing::Values(
        row_cascade_case{"keep_ports", 3, 2, "off", "kind 2 tiles 2..3 driver 3 pad -1 down: c_down~refclk "
                                                     "c_down~refclk_Duplicate_1", 1},
        row_cascade_case{"port_hack", 3, 2, "on", "kind 2 tiles 2..3 driver 3 pad -1 down: c_down~refclk "
                                                   "c_down~refclk_Duplicate_1", 1},
        row_cascade_case{"keep_ports_up_first", 2, 3, "off", "kind 2 tiles 2..3 driver 3 pad -1 up: "
                                                              "c_down~refclk_Duplicate_1 c_down~refclk", 1},
        row_cascade_case{"port_hack_up_first", 2, 3, "on", "kind 2 tiles 2..3 driver 3 pad -1 up: "
                                                            "c_down~refclk_Duplicate_1 c_down~refclk", 1},
        row_cascade_case{"keep_ports_across_blocks", 1, 2, "off",
                         "kind 2 tiles 0..3 driver 2 pad -1 up: c_down~refclk_Duplicate_2 "
                         "c_down~refclk_Duplicate_1 c_down~refclk c_down~refclk_Duplicate_3", 2},
        row_cascade_case{"port_hack_across_blocks", 1, 2, "on",
                         "kind 2 tiles 0..3 driver 2 pad -1 up: c_down~refclk_Duplicate_2 "
                         "c_down~refclk_Duplicate_1 c_down~refclk c_down~refclk_Duplicate_3", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- connections ---------------------------------------------------------------------------------

class refclk_connections : public refclk_post_io96 {
 protected:
  // Refclk atoms constrained to the row's four tiles, zipper at x 3.
  void SetUp() override {
    refclk_post_io96::SetUp();
    io96_row(28, 3);
    for (int t = 0; t < 4; ++t) atoms.push_back(refclk("rc" + std::to_string(t)));
    ASSERT_TRUE(create_device());
    for (int t = 0; t < 4; ++t)
      PERIPH_FLOW_ENV::get().location_constraints().add(atoms[static_cast<std::size_t>(t)], refclk_loc(t));
  }
  std::vector<CDB_ATOM_NODE*> atoms;
};

struct cross_case {
  const char* name;
  std::size_t a;
  std::size_t b;
  int a_out;
  int b_in;
  int b_out;
  int a_in;
};
void PrintTo(const cross_case& c, std::ostream* os) { *os << c.name; }

class refclk_cross_connect : public refclk_connections, public ::testing::WithParamInterface<cross_case> {};

TEST_P(refclk_cross_connect, by_the_zipper_sides_of_both_atoms) {
  const cross_case& c = GetParam();
  CDB_ATOM_NODE* a = atoms[c.a];
  CDB_ATOM_NODE* b = atoms[c.b];
  EXPECT_TRUE(module->cross_connect_refclk_atoms(a, b));
  EXPECT_EQ(driver_of(b, c.b_in), a);
  EXPECT_EQ(b->get_input_term_by_type(DB_INPUT_PORT_TYPE(c.b_in), 0)->get_driver()->get_port_type(), c.a_out);
  EXPECT_EQ(driver_of(a, c.a_in), b);
  EXPECT_EQ(a->get_input_term_by_type(DB_INPUT_PORT_TYPE(c.a_in), 0)->get_driver()->get_port_type(), c.b_out);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_cross_connect,
                         ::testing::Values(cross_case{"off_off", 0, 1, 14945, 14333, 14944, 14334},
                                           cross_case{"on_on", 2, 3, 14944, 14334, 14945, 14333},
                                           cross_case{"off_on", 0, 2, 14945, 14334, 14945, 14334}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_connections, connect_refclk_ports_refuses_a_driven_input_but_not_its_own_connection) {
  setting("refclk_dump_connection_created", "on");
  refclk_read_load_time_settings();
  host::msg::set_debug_enabled(true);
  EXPECT_TRUE(module->connect_refclk_ports(atoms[0], 14943, 0, atoms[1], 14335, 0));
  ASSERT_FALSE(host::msg::debug_lines().empty());
  EXPECT_EQ(host::msg::debug_lines().back().text,
            "connecting " + std::to_string(atoms[0]->get_id()) + ", DB_OPORT_14943, 0 -> " +
                std::to_string(atoms[1]->get_id()) + ", DB_IPORT_14335, 0");
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->connect_refclk_ports(atoms[0], 14943, 0, atoms[1], 14335, 0));
  EXPECT_FALSE(module->connect_refclk_ports(atoms[2], 14943, 0, atoms[1], 14335, 0));
  // The same atom through another output, or another index of it, is another connection.
  EXPECT_FALSE(module->connect_refclk_ports(atoms[0], 14946, 0, atoms[1], 14335, 0));
  EXPECT_FALSE(module->connect_refclk_ports(atoms[0], 14943, 1, atoms[1], 14335, 0));
  EXPECT_THAT(posted_ids(), ElementsAre("22069", "22069", "22069"));
  EXPECT_THAT(edits_since(before), IsEmpty());
  EXPECT_EQ(driver_of(atoms[1], 14335), atoms[0]);
}

TEST_F(refclk_connections, one_io96_block_shares_nothing) {
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->connect_shared_refclk_atoms({atoms[0]->get_id(), atoms[1]->get_id()}));
  EXPECT_TRUE(module->connect_shared_refclk_atoms({}));
  EXPECT_THAT(edits_since(before), IsEmpty());
}

TEST_F(refclk_connections, an_atom_of_clear_parity_has_no_partner_and_goes_on_to_the_next_block) {
  // Off the zipper odd positions have the parity, on its side even ones: 0 and 3 lack it.
  std::vector<std::uint32_t> ids;
  for (const CDB_ATOM_NODE* a : atoms) ids.push_back(a->get_id());
  EXPECT_TRUE(module->connect_refclk_neighbours(ids, atoms[0]));
  EXPECT_EQ(driver_of(atoms[1], 14335), nullptr);
  EXPECT_EQ(driver_of(atoms[3], 14334), atoms[0]);
  EXPECT_EQ(driver_of(atoms[0], 14334), atoms[3]);
}

TEST_F(refclk_connections, the_same_source_is_the_same_input_buffer) {
  CDB_ATOM_NODE* clk = pin("clk");
  drive(clk, k_oport_buffer_data, atoms[0], k_iport_refclk_input);
  drive(clk, k_oport_buffer_data, atoms[1], k_iport_refclk_input);
  EXPECT_TRUE(REFCLK_INPUT_GEN6::have_same_refclk_source(atoms[0], atoms[1]));
  EXPECT_FALSE(REFCLK_INPUT_GEN6::have_same_refclk_source(atoms[0], atoms[2]));
  EXPECT_FALSE(REFCLK_INPUT_GEN6::have_same_refclk_source(atoms[2], atoms[3]));  // neither driven
  EXPECT_EQ(test::expect_internal_error([&] { REFCLK_INPUT_GEN6::have_same_refclk_source(atoms[0], clk); }).text,
            "Atom must be of type REFCLK_INPUT: clk_ibuf");
}

// Linked on any index, either way: the next atom into this one's UP_IN, or this one into the next's DOWN_IN.
TEST_F(refclk_connections, linked_neighbours_are_left_as_they_are) {
  drive(atoms[1], k_oport_down_out, atoms[0], k_iport_up_in, 2, 2);
  drive(atoms[2], k_oport_up_out, atoms[3], k_iport_down_in, 3, 3);
  const std::size_t before = module->atom_mod_utility().edits().size();
  const auto network = module->make_refclk_network({atoms[0], atoms[1]}, nullptr, {refclk_loc(0), refclk_loc(1)}, 1);
  module->make_refclk_network({atoms[2], atoms[3]}, nullptr, {refclk_loc(2), refclk_loc(3)}, 1);
  EXPECT_THAT(edits_since(before), IsEmpty());
  EXPECT_EQ(std::pair(network->start_index, network->end_index), std::pair(0, 1));
  EXPECT_EQ(std::pair(network->driver_index, network->pad_index), std::pair(0, -1));
  EXPECT_EQ(test::expect_internal_error([&] { module->make_refclk_network({atoms[0]}, nullptr, {}, 1); }).text,
            "refclk_atoms.size() == refclk_input_locs.size()");
}

TEST_F(refclk_connections, clk0_paths_follow_the_setting) {
  setting("refclk_add_clk0_fcd_edges_in_fpp", "off");
  drive(atoms[1], k_oport_down_out, atoms[0], k_iport_up_in);
  module->add_clk0_fcd_re_paths({atoms[0]->get_id(), atoms[1]->get_id()});
  EXPECT_TRUE(host::periph::extracted_re_paths().empty());
}

// The clk0 paths between two tiles of a chain, rc0 below rc1: one each way whose input is
// driven and whose output drives something, between blocks that have both ports' elements.
struct clk0_case {
  const char* name;
  void (*wire)(refclk_post& t, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper);
  std::vector<std::string> paths;
};
void PrintTo(const clk0_case& c, std::ostream* os) { *os << c.name; }

class refclk_clk0_paths : public refclk_connections, public ::testing::WithParamInterface<clk0_case> {};

TEST_P(refclk_clk0_paths, need_both_ends_connected) {
  GetParam().wire(*this, atoms[0], atoms[1]);
  module->add_clk0_fcd_re_paths({atoms[0]->get_id(), atoms[1]->get_id()});
  ASSERT_EQ(host::periph::extracted_re_paths().size(), 1u);
  std::vector<std::string> paths;
  for (const auto& path : host::periph::extracted_re_paths()[0])
    paths.push_back(dev().place.route_element_name(path.at(0)) + " -> " + dev().place.route_element_name(path.at(1)));
  EXPECT_EQ(paths, GetParam().paths);
}

void chain_both_ways(refclk_post&, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper) {
  refclk_post::drive(upper, k_oport_down_out, lower, k_iport_up_in);
  refclk_post::drive(lower, k_oport_up_out, upper, k_iport_down_in);
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_clk0_paths,
    ::testing::Values(
        clk0_case{"both_ways", chain_both_ways,
                  {"T2_REFCLK.DB_OPORT_14942[0] -> T1_REFCLK.DB_IPORT_14346[0]",
                   "T1_REFCLK.DB_OPORT_14953[0] -> T2_REFCLK.DB_IPORT_14331[0]"}},
        // Inputs driven from a third atom, and outputs the chain's atoms do not have.
        clk0_case{"inputs_from_elsewhere",
                  [](refclk_post& t, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper) {
                    CDB_ATOM_NODE* stray = t.refclk("stray");
                    refclk_post::drive(stray, k_oport_down_out, lower, k_iport_up_in);
                    refclk_post::drive(stray, k_oport_up_out, upper, k_iport_down_in);
                  },
                  {}},
        clk0_case{"outputs_feeding_nothing",
                  [](refclk_post& t, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper) {
                    CDB_ATOM_NODE* stray = t.refclk("stray");
                    refclk_post::drive(stray, k_oport_down_out, lower, k_iport_up_in);
                    refclk_post::drive(stray, k_oport_up_out, upper, k_iport_down_in);
                    upper->add_output_term(DB_OUTPUT_PORT_TYPE(k_oport_down_out), 0);
                    lower->add_output_term(DB_OUTPUT_PORT_TYPE(k_oport_up_out), 0);
                  },
                  {}},
        // The chain's inputs cut, its outputs still feeding a third atom.
        clk0_case{"inputs_cut",
                  [](refclk_post& t, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper) {
                    chain_both_ways(t, lower, upper);
                    lower->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_up_in), 0)->disconnect();
                    upper->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_down_in), 0)->disconnect();
                    CDB_ATOM_NODE* stray = t.refclk("stray");
                    refclk_post::drive(upper, k_oport_down_out, stray, k_iport_up_in);
                    refclk_post::drive(lower, k_oport_up_out, stray, k_iport_down_in);
                  },
                  {}},
        // A block without the port's routing element hands over no path through it.
        clk0_case{"no_element_out_of_the_upper_block",
                  [](refclk_post& t, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper) {
                    chain_both_ways(t, lower, upper);
                    t.dev().place.drop_port_element(t.tiles.at(1).refclk, false, k_oport_down_out, 0);
                  },
                  {"T1_REFCLK.DB_OPORT_14953[0] -> T2_REFCLK.DB_IPORT_14331[0]"}},
        clk0_case{"no_element_into_the_upper_block",
                  [](refclk_post& t, CDB_ATOM_NODE* lower, CDB_ATOM_NODE* upper) {
                    chain_both_ways(t, lower, upper);
                    for (int index = 0; index < 4; ++index)
                      t.dev().place.drop_port_element(t.tiles.at(1).refclk, true, k_iport_down_in, index);
                  },
                  {"T2_REFCLK.DB_OPORT_14942[0] -> T1_REFCLK.DB_IPORT_14346[0]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- parameters onto the atoms -------------------------------------------------------------------

struct cut_case {
  const char* name;
  int REFCLK_TILE_PARAMS::*cleared;
  bool upper;  // the upper atom's DOWN_IN is cut, else the lower's UP_IN
  int index;
};
void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

class refclk_chain_cuts : public refclk_connections, public ::testing::WithParamInterface<cut_case> {};

TEST_P(refclk_chain_cuts, a_disabled_bottom_enable_cuts_one_wire) {
  for (int index = 0; index < 4; ++index) {
    drive(atoms[0], k_oport_up_out, atoms[1], k_iport_down_in, index, index);
    drive(atoms[1], k_oport_down_out, atoms[0], k_iport_up_in, index, index);
  }
  REFCLK_NETWORK network;
  network.refclk_atom_ids = {atoms[0]->get_id(), atoms[1]->get_id()};
  network.start_index = 4;
  std::vector<REFCLK_TILE_PARAMS> params(2);
  params[0].tile = 4;
  params[1].tile = 5;
  for (auto field : {&REFCLK_TILE_PARAMS::refclk1_btm_upen, &REFCLK_TILE_PARAMS::refclk1_btm_dwnen,
                     &REFCLK_TILE_PARAMS::refclk2_btm_upen, &REFCLK_TILE_PARAMS::refclk2_btm_dwnen,
                     &REFCLK_TILE_PARAMS::refclk3_btm_upen, &REFCLK_TILE_PARAMS::refclk3_btm_dwnen})
    params[1].*field = 1;
  params[1].*GetParam().cleared = 0;
  module->apply_refclk_chain_params(network, params);
  for (int index = 0; index < 4; ++index) {
    const bool cut_up = GetParam().upper && index == GetParam().index;
    const bool cut_down = !GetParam().upper && index == GetParam().index;
    EXPECT_EQ(driver_of(atoms[1], k_iport_down_in, index), cut_up ? nullptr : atoms[0]) << index;
    EXPECT_EQ(driver_of(atoms[0], k_iport_up_in, index), cut_down ? nullptr : atoms[1]) << index;
  }
  params[1].tile = 7;
  EXPECT_EQ(test::expect_internal_error([&] { module->apply_refclk_chain_params(network, params); }).text,
            "(refclk_network->start_index+i+1) == up_params.index");
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_chain_cuts,
    ::testing::Values(cut_case{"refclk2_btm_upen", &REFCLK_TILE_PARAMS::refclk2_btm_upen, true, 2},
                      cut_case{"refclk3_btm_dwnen", &REFCLK_TILE_PARAMS::refclk3_btm_dwnen, false, 3},
                      cut_case{"refclk1_btm_upen", &REFCLK_TILE_PARAMS::refclk1_btm_upen, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_connections, a_cascade_network_names_its_source_by_its_kind) {
  REFCLK_NETWORK network;
  network.kind = 2;
  network.refclk_atom_ids = {atoms[2]->get_id(), atoms[3]->get_id()};
  network.start_index = 2;
  network.end_index = 3;
  network.driver_index = 3;
  std::vector<REFCLK_TILE_PARAMS> params;
  helix_init_refclk_tile_params(2, 3, 3, params, nullptr, nullptr);
  module->set_refclk_network_attributes(network, params, 4);
  EXPECT_EQ(attribute(atoms[3], 1675), 4);
  EXPECT_EQ(attribute(atoms[3], 1667), 2);
  EXPECT_EQ(attribute(atoms[3], 1668), 1);
  EXPECT_EQ(attribute(atoms[2], 1675), 6);
  EXPECT_EQ(attribute(atoms[2], 514), 4);
  EXPECT_EQ(attribute(atoms[2], 1664), 1);  // at or past the zipper
  EXPECT_EQ(attribute(atoms[2], 1666), 0);  // right at it
  host::cga::refuse_writes(atoms[2], 1672);
  EXPECT_EQ(test::expect_internal_error([&] { module->set_refclk_network_attributes(network, params, 4); }).text,
            "set_status");
  network.driver_index = 1;  // no atom stands on the driver tile
  EXPECT_EQ(test::expect_internal_error([&] { module->set_refclk_network_attributes(network, params, 4); }).text,
            "src_loc");
}

// ---- the attributes of a network on families 28 and 29 -------------------------------------------

// A row of six tiles at y 5 in three IO96 blocks, the zipper at x 3 (positions 2 to 5 on its
// side, position 2 right at it), a refclk atom constrained to each tile, and the network of
// all six driven by the pin of position 1.
class refclk_network_attributes : public refclk_post {
 protected:
  void SetUp() override {
    refclk_post::SetUp();
    use_family(28);
    host::periph::io_tile_builder b(dev());
    const int io96[] = {b.io96("IO96_A", 1, 5), b.io96("IO96_B", 3, 5), b.io96("IO96_C", 5, 5)};
    dev().place.set_zipper_x(5, 3);
    for (int x = 1; x <= 6; ++x) tiles.push_back(b.tile("T" + std::to_string(x), x, 5, {0, 1}, 1393, io96[(x - 1) / 2]));
    for (int t = 0; t < 6; ++t) atoms.push_back(refclk("rc" + std::to_string(t)));
    ASSERT_TRUE(create_device());
    for (std::size_t t = 0; t < 6; ++t) PERIPH_FLOW_ENV::get().location_constraints().add(atoms[t], refclk_loc(t));
    network.kind = 1;
    for (const CDB_ATOM_NODE* a : atoms) network.refclk_atom_ids.push_back(a->get_id());
    network.start_index = 0;
    network.end_index = 5;
    network.driver_index = 1;
    network.pad_index = 23;
    helix_init_refclk_tile_params(0, 5, 1, params, nullptr, nullptr);
    helix_set_refclk_clkpin_select(0, 1, 23, params);
  }
  std::vector<CDB_ATOM_NODE*> atoms;
  REFCLK_NETWORK network;
  std::vector<REFCLK_TILE_PARAMS> params;
};

TEST_F(refclk_network_attributes, every_attribute_of_every_tile) {
  module->set_refclk_network_attributes(network, params, 5);
  // Positions 0 to 5: IO96 indices 0 0 1 1 2 2, parity (off the zipper odd, on it even)
  // clear, set, set, clear, set, clear; the source (position 1) has the parity.
  const std::vector<std::pair<int, std::vector<std::int64_t>>> expected{
      {514, {5, 5, 5, 5, 5, 5}},   {1664, {0, 0, 1, 1, 1, 1}}, {1665, {1, 0, 0, 1, 0, 1}},
      {1666, {1, 1, 0, 1, 1, 1}},  {1670, {0, 0, 1, 1, 2, 2}}, {1671, {1, 1, 1, 1, 1, 1}},
      {1672, {0, 0, 0, 0, 0, 0}},  {1673, {5, 5, 5, 5, 5, 5}}, {1674, {2, 2, 2, 2, 2, 2}},
      {1676, {0, 0, 0, 0, 0, 0}},  {1677, {1, 1, 1, 1, 1, 1}}, {1667, {1, 1, 1, 1, 1, 1}},
      {1668, {0, 0, 0, 0, 0, 0}},  {1678, {0, 1, 0, 0, 0, 0}}, {1675, {6, 1, 6, 6, 6, 6}},
      // Only position 4 is on the zipper side in the last of the three blocks, with the
      // source's parity, past the source's block.
      {1680, {1, 1, 1, 1, 0, 1}}};
  for (const auto& [number, values] : expected) {
    std::vector<std::int64_t> actual;
    for (const CDB_ATOM_NODE* a : atoms) actual.push_back(attribute(a, number));
    EXPECT_EQ(actual, values) << number;
  }
}

// The attributes go on in one order: a write refused stops the ones after it.
TEST_F(refclk_network_attributes, are_written_in_their_order) {
  const int order[] = {514, 1664, 1665, 1666, 1670, 1671, 1672, 1673, 1674, 1676, 1677, 1667, 1668, 1678, 1675, 1680};
  for (std::size_t refused = 0; refused < std::size(order); ++refused) {
    SCOPED_TRACE(order[refused]);
    host::cga::reset();
    for (int number : order) cga_current_interface()->set_int_data(atoms[0], number, -7);
    host::cga::refuse_writes(atoms[0], order[refused]);
    EXPECT_EQ(test::expect_internal_error([&] { module->set_refclk_network_attributes(network, params, 5); }).text,
              "set_status");
    for (std::size_t k = 0; k < std::size(order); ++k) EXPECT_EQ(attribute(atoms[0], order[k]) != -7, k < refused) << order[k];
  }
}

// Each pass writes a cascade's parameters with the cascade's own direction, also when it
// builds nothing.
TEST_F(refclk_post, a_later_pass_keeps_each_cascades_direction) {
  column(1, 3);
  const cascade c = add_cascade("c");
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  place_cascade(c, 0, 2);  // upstream on the lower tile: the refclk goes up
  ASSERT_TRUE(module->post_process_legal_placement());
  ASSERT_EQ(network_text(0), "kind 2 tiles 0..2 driver 0 pad -1 up: c_down~refclk_Duplicate_1 "
                             "c_down~refclk_Duplicate_2 c_down~refclk");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::vector<std::uint32_t>& ids = module->refclk_networks().at(0)->refclk_atom_ids;
    EXPECT_EQ(attribute(atom(ids[0]), 56424), 1);  // refclk3in_msel where the refclk enters
    EXPECT_EQ(attribute(atom(ids[2]), 56420), 2);  // pllin_msel where it arrives
    EXPECT_EQ(attribute(atom(ids[2]), 56424), 0);
    ASSERT_TRUE(module->post_process_legal_placement());
  }
}

// Keeping the chain ports, a network first frees its atoms' inputs from the tiles beside
// them (14332 to 14335) of whatever drove them before.
class refclk_freed_inputs : public refclk_connections, public ::testing::WithParamInterface<int> {};

TEST_P(refclk_freed_inputs, before_the_neighbours_are_connected) {
  CDB_ATOM_NODE* stray = refclk("stray");
  for (CDB_ATOM_NODE* a : atoms) drive(stray, 14943, a, GetParam());
  const auto network = module->make_refclk_network_keep_ports(
      atoms, nullptr, {refclk_loc(0), refclk_loc(1), refclk_loc(2), refclk_loc(3)}, 1);
  ASSERT_NE(network, nullptr);
  EXPECT_THAT(posted_ids(), IsEmpty());
  for (const CDB_ATOM_NODE* a : atoms) EXPECT_NE(driver_of(a, GetParam()), stray) << name(a);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_freed_inputs, ::testing::Values(14332, 14333, 14334, 14335),
                         [](const auto& info) { return std::to_string(info.param); });

// The six links by which two IO96 blocks share a refclk, in order: three wires out of the
// lower atom by its zipper side into the upper by its own, three back.
TEST_F(refclk_connections, a_shared_refclk_links_the_blocks_wire_by_wire) {
  // Positions 0 and 3 both lack the parity; 0 is off the zipper's side, 3 on it.
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->connect_shared_refclk_atoms({atoms[0]->get_id(), atoms[3]->get_id()}));
  EXPECT_THAT(edits_since(before),
              ElementsAre("connect rc0.DB_OPORT_14947[0] -> rc3.DB_IPORT_14336[0]",
                          "connect rc0.DB_OPORT_14949[0] -> rc3.DB_IPORT_14338[0]",
                          "connect rc0.DB_OPORT_14951[0] -> rc3.DB_IPORT_14340[0]",
                          "connect rc3.DB_OPORT_14947[0] -> rc0.DB_IPORT_14336[0]",
                          "connect rc3.DB_OPORT_14949[0] -> rc0.DB_IPORT_14338[0]",
                          "connect rc3.DB_OPORT_14951[0] -> rc0.DB_IPORT_14340[0]"));
}

// With the port hack, the atom of a pair that has the parity links to its partner, and an
// atom links on to the next block's atom of its own parity, on all four wires.
TEST_F(refclk_connections, the_port_hack_links_partners_and_blocks_from_one_side) {
  const auto links = [&](CDB_ATOM_NODE* from, int oport, CDB_ATOM_NODE* to, int iport) {
    std::vector<bool> out;
    for (int index = 0; index < 4; ++index) {
      const CDB_ATOM_ITERM* input = to->get_input_term_by_type(DB_INPUT_PORT_TYPE(iport), index);
      const CDB_ATOM_OTERM* driver = input ? input->get_driver() : nullptr;
      out.push_back(driver && driver->get_atom() == from && driver->get_port_type() == oport &&
                    driver->get_port_index() == index);
    }
    return out;
  };
  const std::vector<bool> all(4, true);
  // Position 1 has the parity, its partner 0 not.
  ASSERT_NE(module->make_refclk_network_port_hack({atoms[0], atoms[1]}, nullptr, {refclk_loc(0), refclk_loc(1)}, 1),
            nullptr);
  EXPECT_EQ(links(atoms[1], k_oport_up_out, atoms[0], k_iport_down_in), all);
  EXPECT_EQ(links(atoms[0], k_oport_down_out, atoms[1], k_iport_up_in), all);
  // Positions 1 and 2, both with the parity, in neighbouring blocks.
  ASSERT_NE(module->make_refclk_network_port_hack({atoms[1], atoms[2]}, nullptr, {refclk_loc(1), refclk_loc(2)}, 1),
            nullptr);
  EXPECT_EQ(links(atoms[1], k_oport_down_out, atoms[2], k_iport_up_in), all);
  EXPECT_EQ(links(atoms[2], k_oport_up_out, atoms[1], k_iport_down_in), all);
}

// An atom of the parity links to its partner both ways, then crosses to the next block's atom
// of its parity.
TEST_F(refclk_connections, neighbours_are_the_partner_then_the_next_block) {
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->connect_refclk_neighbours({atoms[0]->get_id(), atoms[1]->get_id(), atoms[2]->get_id()},
                                                atoms[1]));
  EXPECT_THAT(edits_since(before), ElementsAre("connect rc1.DB_OPORT_14943[0] -> rc0.DB_IPORT_14335[0]",
                                               "connect rc0.DB_OPORT_14946[0] -> rc1.DB_IPORT_14332[0]",
                                               "connect rc1.DB_OPORT_14945[0] -> rc2.DB_IPORT_14334[0]",
                                               "connect rc2.DB_OPORT_14945[0] -> rc1.DB_IPORT_14334[0]"));
}

// An atom joining a network from outside it crosses from the previous block's atom of its
// parity, unless both take the refclk from the same pin.
struct joining_case {
  const char* name;
  bool same_pin;
  std::size_t connections;
};
void PrintTo(const joining_case& c, std::ostream* os) { *os << c.name; }

class refclk_joining_atom : public refclk_connections, public ::testing::WithParamInterface<joining_case> {};

TEST_P(refclk_joining_atom, crosses_from_the_previous_block) {
  CDB_ATOM_NODE* clk = pin("clk");
  drive(clk, k_oport_buffer_data, atoms[1], k_iport_refclk_input);
  drive(GetParam().same_pin ? clk : pin("other"), k_oport_buffer_data, atoms[2], k_iport_refclk_input);
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->connect_refclk_neighbours({atoms[1]->get_id()}, atoms[2]));
  EXPECT_EQ(edits_since(before).size(), GetParam().connections);
  EXPECT_EQ(driver_of(atoms[2], 14334), GetParam().same_pin ? nullptr : atoms[1]);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_joining_atom,
                         ::testing::Values(joining_case{"same_pin", true, 0}, joining_case{"other_pin", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// An atom of the network was joined by its previous block's own step: nothing more.
TEST_F(refclk_connections, an_atom_of_the_network_is_not_joined_again_from_the_previous_block) {
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_TRUE(module->connect_refclk_neighbours({atoms[1]->get_id(), atoms[2]->get_id()}, atoms[2]));
  EXPECT_THAT(edits_since(before), IsEmpty());
}

// An input of a neighbour link already driven from elsewhere refuses that link: the links
// stop there with the message, those made before it stay.
struct refused_case {
  const char* name;
  bool shared;         // the shared-refclk links of rc0 and rc3, else rc1's neighbours
  std::size_t driven;  // the atom whose input is taken
  int port;
  std::size_t made;  // links made before the refused one
};
void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class refclk_refused_link : public refclk_connections, public ::testing::WithParamInterface<refused_case> {};

TEST_P(refclk_refused_link, stops_the_links_after_those_made) {
  const refused_case& c = GetParam();
  CDB_ATOM_NODE* stray = refclk("stray");
  drive(stray, 14943, atoms[c.driven], c.port);
  const std::size_t before = module->atom_mod_utility().edits().size();
  EXPECT_FALSE(c.shared ? module->connect_shared_refclk_atoms({atoms[0]->get_id(), atoms[3]->get_id()})
                        : module->connect_refclk_neighbours(
                              {atoms[0]->get_id(), atoms[1]->get_id(), atoms[2]->get_id()}, atoms[1]));
  EXPECT_THAT(posted_ids(), ElementsAre("22069"));
  EXPECT_EQ(edits_since(before).size(), c.made);
  EXPECT_EQ(driver_of(atoms[c.driven], c.port), stray);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_refused_link,
                         ::testing::Values(refused_case{"partner_input", false, 0, 14335, 0},
                                           refused_case{"input_from_the_partner", false, 1, 14332, 1},
                                           refused_case{"shared_wire_into_the_next_block", true, 3, 14338, 1},
                                           refused_case{"shared_wire_back", true, 0, 14336, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// An atom the netlist does not let modify keeps its inputs and takes no setting; the network's
// links wait for every atom, and the next atom still takes its own tile's record.
TEST_F(refclk_connections, an_atom_that_cannot_be_modified_keeps_its_inputs_and_takes_no_setting) {
  CDB_ATOM_NETLIST* part = b().blackbox("part")->get_child_netlist();
  CDB_ATOM_NODE* fixed = host::netlist_builder(*part).atom("fixed", "REFCLK_INPUT");
  part->set_can_be_modified(false);
  PERIPH_FLOW_ENV::get().location_constraints().add(fixed, refclk_loc(0));
  CDB_ATOM_NODE* stray = refclk("stray");
  for (CDB_ATOM_NODE* a : {fixed, atoms[1]}) drive(stray, 14943, a, 14332);
  const std::size_t before = module->atom_mod_utility().edits().size();
  const auto network =
      module->make_refclk_network_keep_ports({fixed, atoms[1]}, nullptr, {refclk_loc(0), refclk_loc(1)}, 1);
  ASSERT_NE(network, nullptr);
  EXPECT_THAT(edits_since(before), IsEmpty());
  EXPECT_EQ(driver_of(fixed, 14332), stray);
  EXPECT_EQ(driver_of(atoms[1], 14332), stray);

  std::vector<REFCLK_TILE_PARAMS> params;
  helix_init_refclk_tile_params(0, 1, 1, params, nullptr, nullptr);
  params[1].pllin_msel = 3;
  module->set_refclk_tile_params(*network, params);
  EXPECT_EQ(attribute(fixed, 56420), -1);
  EXPECT_EQ(attribute(atoms[1], 56420), 3);
  network->driver_index = 1;
  module->set_refclk_network_attributes(*network, params, 2);
  EXPECT_EQ(attribute(fixed, 514), -1);
  EXPECT_EQ(attribute(atoms[1], 514), 2);
}

// The 30 tile settings in their order: the text names them so, and the tile's attributes
// number them so from 56420.
TEST_F(refclk_connections, the_tile_settings_in_their_order) {
  using T = REFCLK_TILE_PARAMS;
  const std::vector<std::pair<const char*, int T::*>> order{
      {"pllin_msel", &T::pllin_msel},           {"refclk0in_msel", &T::refclk0in_msel},
      {"refclk1in_msel", &T::refclk1in_msel},   {"refclk2in_msel", &T::refclk2in_msel},
      {"refclk3in_msel", &T::refclk3in_msel},   {"refclk1_muxin_en", &T::refclk1_muxin_en},
      {"refclk2_muxin_en", &T::refclk2_muxin_en}, {"refclk3_muxin_en", &T::refclk3_muxin_en},
      {"refclk1_tp_upen", &T::refclk1_tp_upen}, {"refclk1_tp_dwnen", &T::refclk1_tp_dwnen},
      {"refclk1_btm_upen", &T::refclk1_btm_upen}, {"refclk1_btm_dwnen", &T::refclk1_btm_dwnen},
      {"refclk2_tp_upen", &T::refclk2_tp_upen}, {"refclk2_tp_dwnen", &T::refclk2_tp_dwnen},
      {"refclk2_btm_upen", &T::refclk2_btm_upen}, {"refclk2_btm_dwnen", &T::refclk2_btm_dwnen},
      {"refclk3_tp_upen", &T::refclk3_tp_upen}, {"refclk3_tp_dwnen", &T::refclk3_tp_dwnen},
      {"refclk3_btm_upen", &T::refclk3_btm_upen}, {"refclk3_btm_dwnen", &T::refclk3_btm_dwnen},
      {"ref2to3_en", &T::ref2to3_en},           {"ref3to2_en", &T::ref3to2_en},
      {"clkpin_select", &T::clkpin_select},     {"refclk_2_up_n", &T::refclk_2_up_n},
      {"refclk_3_up_n", &T::refclk_3_up_n},     {"tnum", &T::tnum},
      {"location", &T::location},               {"refclk1_dwn", &T::refclk1_dwn},
      {"refclk2_dwn", &T::refclk2_dwn},         {"refclk3_dwn", &T::refclk3_dwn}};
  std::vector<REFCLK_TILE_PARAMS> params;
  ASSERT_TRUE(helix_compute_refclk_tile_params(0, 0, 0, 22, 1, false, params, nullptr, nullptr));
  std::ostringstream out;
  helix_write_refclk_tile_params(out, params[0]);
  std::vector<std::string> named;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line) && !line.empty();)
    named.push_back(line.substr(8, line.find(' ', 8) - 8));  // past "Tile 0: "
  std::vector<std::string> expected;
  for (const auto& [name, member] : order) expected.push_back(name);
  EXPECT_EQ(named, expected);

  // Distinct values onto a tile's atom.
  REFCLK_NETWORK network;
  network.refclk_atom_ids = {atoms[0]->get_id()};
  network.start_index = 3;
  std::vector<REFCLK_TILE_PARAMS> records(1);
  records[0].tile = 3;
  for (std::size_t k = 0; k < order.size(); ++k) records[0].*order[k].second = 100 + static_cast<int>(k);
  module->set_refclk_tile_params(network, records);
  for (std::size_t k = 0; k < order.size(); ++k)
    EXPECT_EQ(attribute(atoms[0], 56420 + static_cast<int>(k)), 100 + static_cast<int>(k)) << order[k].first;
}

// ---- failure explanation --------------------------------------------------------------------------

TEST_F(refclk_post, a_failed_link_of_a_refclk_group_raises_the_flag) {
  make_modules();
  FPP_CELL* group = design.create_cell(sym("REFCLK_GROUP"), FPP_NO_PAYLOAD, "REFCLK_GRP");
  FPP_CELL* other = design.create_cell(sym("IO_CLUSTER"), FPP_NO_PAYLOAD, "c");
  struct explain_case {
    int kind;
    FPP_CELL* source;
    bool flag;
  };
  for (const explain_case& c : {explain_case{FPP_FAILED_CONSTRAINT::FAILED_LINK, group, true},
                                explain_case{FPP_FAILED_CONSTRAINT::FAILED_LINK, other, false},
                                explain_case{FPP_FAILED_CONSTRAINT::FAILED_LINK, nullptr, false},
                                explain_case{FPP_FAILED_CONSTRAINT::UNMET_REQUIREMENT, group, false}}) {
    FPP_FAILED_CONSTRAINT failure;
    failure.kind = c.kind;
    failure.link_source = c.source;
    FPP_MSG_OVERRIDE result;
    module->user_error(failure, result);
    EXPECT_EQ(result.flag(), c.flag);
    EXPECT_EQ(result.message(), nullptr);
  }
}

}  // namespace
