// The refclk placement problem: the device model of a column of IO tiles, the cells and
// links of the design, the group cells and the tile count of a refclk group.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/fio.h"
#include "host/runtime/work_counters.h"
#include "periph/helix/refclk_fixture.h"
#include "periph/helix/work_growth.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<std::string> names(const std::vector<FPP_LOCATION*>& locations) {
  std::vector<std::string> out;
  for (const FPP_LOCATION* l : locations) out.push_back(l ? l->name() : "(null)");
  return out;
}

std::vector<std::string> fanout_names(const FPP_RR_NODE* node) {
  std::vector<std::string> out;
  for (const FPP_RR_NODE* to : node->fanouts()) out.push_back(to->location()->name() + "." + to->name().text());
  return out;
}

class refclk_device : public test::refclk_test {
 protected:
  FPP_LOCATION* refclk_loc(std::size_t tile) {
    return dev().fpp.get_location_by_payload(static_cast<unsigned>(tiles.at(tile).refclk));
  }
  FPP_LOCATION* pll_loc(std::size_t tile) {
    return dev().fpp.get_location_by_payload(static_cast<unsigned>(tiles.at(tile).pll));
  }
  std::vector<std::string> group_locations() {
    std::vector<std::string> out;
    for (const FPP_LOCATION* g : dev().fpp.get_locations(sym("REFCLK_GROUP")))
      out.push_back(g->name() + " " + std::to_string(g->resource(sym("NUM_TILES"))->value().number()) + ":" +
                    std::to_string(g->members().size()));
    return out;
  }
};

TEST_F(refclk_device, a_die_without_io_tiles_models_nothing) {
  for (const char* named_by_the_io_module : {"BONDED_IO_PAD", "IO_TILE_LOCK_ID", "IO_PAD", "LANE_3V"})
    (void)sym(named_by_the_io_module);
  EXPECT_TRUE(create_device());
  EXPECT_TRUE(module->place_block_map().empty());
  std::vector<unsigned> columns{1};
  module->loc_info().get_col_indices(columns);
  EXPECT_THAT(columns, IsEmpty());
}

TEST_F(refclk_device, a_tile_gets_its_refclk_location_tree_and_pins) {
  column(3, 1);
  emif_pll("p", pin("clk"));  // lanes in the design: groups are made
  ASSERT_TRUE(create_device());
  const auto& map = module->place_block_map();
  ASSERT_EQ(map.size(), 1u);
  ASSERT_EQ(map.at(3).size(), 1u);
  EXPECT_EQ(map.at(3)[0].refclk_gid, static_cast<std::uint32_t>(tiles[0].refclk));
  EXPECT_EQ(map.at(3)[0].pll_gid, static_cast<std::uint32_t>(tiles[0].pll));
  EXPECT_EQ(map.at(3)[0].lane_gids.size(), 4u);

  FPP_LOCATION* rc = refclk_loc(0);
  FPP_LOCATION* pll = pll_loc(0);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->type(), sym("REFCLK_INPUT"));
  EXPECT_EQ(rc->x(), 3);
  const REFCLK_RR_NODES& tree = module->loc_info().get_rr_nodes(rc);
  EXPECT_TRUE(tree.w2->has_attribute(sym("W2")));
  EXPECT_THAT(fanout_names(rc->rr_node(sym("CLKOUT"))),
              ElementsAre(rc->name() + ".W0", rc->name() + ".W2", rc->name() + ".W3"));
  EXPECT_THAT(fanout_names(tree.w2), ElementsAre(rc->name() + ".IN2", rc->name() + ".W3", rc->name() + ".W1"));
  EXPECT_THAT(fanout_names(tree.w0), ElementsAre(rc->name() + ".N"));
  EXPECT_EQ(tree.n->fanouts().at(0)->location(), pll);  // into the IOPLL's refclk input

  // The group that binds the refclk location to its IOPLL.
  const std::vector<FPP_LOCATION*> pll_groups = dev().fpp.get_locations(sym("REFCLK_PLL_GROUP"));
  ASSERT_EQ(pll_groups.size(), 1u);
  EXPECT_EQ(pll_groups[0]->name(), pll->name() + "~REFCLK_IOPLL_GROUP");
  EXPECT_THAT(pll_groups[0]->members(), ElementsAre(pll, rc));

  // Two bonded pins drive the refclk inputs: each gets the pin resource once and an edge.
  std::vector<FPP_LOCATION*> clusters;
  module->loc_info().get_io_clusters(clusters, rc);
  EXPECT_THAT(clusters, ElementsAre(tiles[0].clusters[0].location, tiles[0].clusters[1].location));
  for (FPP_LOCATION* cluster : clusters) {
    EXPECT_EQ(std::count_if(cluster->resources().begin(), cluster->resources().end(),
                            [](const FPP_RESOURCE* r) { return r->symbol() == sym("REFCLK_INPUT_PIN"); }),
              1);
    EXPECT_THAT(fanout_names(cluster->rr_node(sym("IO_CLKOUT"))), ElementsAre(rc->name() + ".REF_CLKIN"));
    EXPECT_EQ(cluster->resource(sym("IO_TILE_LOCK_ID")), pll->resource(sym("IO_TILE_LOCK_ID")));
  }
  EXPECT_EQ(rc->resource(sym("IO_TILE_LOCK_ID")), pll->resource(sym("IO_TILE_LOCK_ID")));
  EXPECT_FALSE(tiles[0].clusters[2].location->has_resource(sym("REFCLK_INPUT_PIN")));
  // Every lane's pad belongs to the tile.
  for (const host::periph::io_cluster& c : tiles[0].clusters)
    EXPECT_EQ(module->loc_info().find_refclk_loc_of_pad(c.location->children(sym("IO_PAD")).at(0)), rc);
  EXPECT_THAT(group_locations(), ElementsAre("REFCLK_GROUP_x1 1:3"));
}

TEST_F(refclk_device, a_pin_driving_two_inputs_is_one_cluster_and_unbonded_pins_none) {
  const auto made = column(1, 1, {0, 0});
  ASSERT_TRUE(create_device());
  std::vector<FPP_LOCATION*> clusters;
  module->loc_info().get_io_clusters(clusters, refclk_loc(0));
  EXPECT_THAT(clusters, ElementsAre(made[0].clusters[0].location));
  EXPECT_EQ(made[0].clusters[0].location->rr_node(sym("IO_CLKOUT"))->fanouts().size(), 1u);
  EXPECT_EQ(std::count_if(made[0].clusters[0].location->resources().begin(),
                          made[0].clusters[0].location->resources().end(),
                          [](const FPP_RESOURCE* r) { return r->symbol() == sym("REFCLK_INPUT_PIN"); }),
            1);
}

TEST_F(refclk_device, unbonded_pins_add_no_cluster) {
  tiles.push_back(host::periph::io_tile_builder(dev()).tile("T", 1, 1, {0, 1}, 1393, DEV_ILLEGAL_GLOBAL_ID, false));
  (void)sym("BONDED_IO_PAD");
  ASSERT_TRUE(create_device());
  std::vector<FPP_LOCATION*> clusters{pll_loc(0)};
  module->loc_info().get_io_clusters(clusters, refclk_loc(0));
  EXPECT_THAT(clusters, IsEmpty());
  for (const host::periph::io_cluster& c : tiles[0].clusters) {
    EXPECT_FALSE(c.location->has_resource(sym("REFCLK_INPUT_PIN")));
    EXPECT_EQ(c.location->rr_node(sym("IO_CLKOUT")), nullptr);
  }
}

// A pad's enclosing clusters can all take the pin, not only the one wired to the IOPLL.
TEST_F(refclk_device, a_bonded_pin_brings_every_cluster_around_its_pad) {
  column(1, 1);
  FPP_LOCATION* pin = tiles[0].clusters[0].location;
  FPP_LOCATION* outer = dev().fpp.create_location(sym("IO_CLUSTER"), FPP_NO_PAYLOAD, "OUTER");
  FPP_LOCATION* outermost = dev().fpp.create_location(sym("IO_CLUSTER"), FPP_NO_PAYLOAD, "OUTERMOST");
  outermost->add_child(outer);
  outer->add_child(pin);
  ASSERT_TRUE(create_device());
  FPP_LOCATION* rc = refclk_loc(0);
  std::vector<FPP_LOCATION*> clusters;
  module->loc_info().get_io_clusters(clusters, rc);
  EXPECT_THAT(clusters, ElementsAre(pin, tiles[0].clusters[1].location, outer, outermost));  // by location id
  for (FPP_LOCATION* cluster : {outer, outermost}) {
    SCOPED_TRACE(cluster->name());
    EXPECT_TRUE(cluster->has_resource(sym("REFCLK_INPUT_PIN")));
    const FPP_RR_NODE* clkout = cluster->rr_node(sym("IO_CLKOUT"));
    ASSERT_NE(clkout, nullptr);
    EXPECT_THAT(fanout_names(clkout), ElementsAre(rc->name() + ".REF_CLKIN"));
    EXPECT_EQ(cluster->resource(sym("IO_TILE_LOCK_ID")), pll_loc(0)->resource(sym("IO_TILE_LOCK_ID")));
  }
}

// A lane atom without its tile controller is enough for the groups, and so is a tile
// controller without lanes.
TEST_F(refclk_device, a_lane_or_a_tile_controller_alone_calls_for_groups) {
  for (const char* type : {"IO_12_LANE", "TILE_CTRL"}) {
    SCOPED_TRACE(type);
    use_family(15);
    column(1, 1);
    (void)b().atom("alone", type);
    ASSERT_TRUE(create_device());
    EXPECT_THAT(group_locations(), ElementsAre("REFCLK_GROUP_x1 1:3"));
  }
}

// Each row of families 28 and 29 has its zipper where the die puts it in that row.
TEST_F(refclk_device, each_row_takes_its_own_zipper) {
  use_family(28);
  host::periph::io_tile_builder tb(dev());
  for (int y : {5, 6})
    for (int x = 1; x <= 4; ++x) tiles.push_back(tb.tile("R" + std::to_string(y) + "T" + std::to_string(x), x, y));
  dev().place.set_zipper_x(5, 1);  // the lower row's tiles all on the zipper's side
  dev().place.set_zipper_x(6, 9);  // none of the upper row's
  ASSERT_TRUE(create_device());
  for (std::size_t t = 0; t < tiles.size(); ++t)
    EXPECT_EQ(module->loc_info().is_zipper_side(refclk_loc(t)), t < 4) << t;
  EXPECT_TRUE(module->loc_info().is_at_zipper(refclk_loc(0)));
  EXPECT_FALSE(module->loc_info().is_at_zipper(refclk_loc(4)));
}

// Sub-blocks of a tile besides its lanes, IOPLL site and refclk input play no part.
TEST_F(refclk_device, other_sub_blocks_of_a_tile_are_passed_over) {
  column(1, 1);
  (void)dev().place.add_block(DEV_ELEMENT_MPFE, "TILE_X1_Y1_MPFE", tiles[0].tile, 1, 1);
  ASSERT_TRUE(create_device());
  const REFCLK_PLACE_BLOCK& block = module->place_block_map().at(1).at(0);
  EXPECT_EQ(block.refclk_gid, static_cast<std::uint32_t>(tiles[0].refclk));
  EXPECT_EQ(block.pll_gid, static_cast<std::uint32_t>(tiles[0].pll));
  EXPECT_EQ(block.lane_gids.size(), 4u);
}

// Tiles of each of the five IO tile kinds make the column, a tile of another kind does not;
// lanes of either lane kind belong to their tile.
TEST_F(refclk_device, tiles_of_every_io_tile_kind_hold_lanes_of_either_kind) {
  host::periph::io_tile_builder tb(dev());
  const int kinds[] = {1391, 1393, 1838, 1840, 1394};
  for (int y = 1; y <= 5; ++y)
    tiles.push_back(tb.tile("K" + std::to_string(kinds[y - 1]), 1, y, {0, 1}, kinds[y - 1]));
  (void)tb.tile("OTHER", 1, 6, {0, 1}, DEV_ELEMENT_MPFE);
  (void)dev().place.add_block(649, "K1838_LANE4", tiles[2].tile, 1, 3);
  ASSERT_TRUE(create_device());
  const std::vector<REFCLK_PLACE_BLOCK>& column = module->place_block_map().at(1);
  ASSERT_EQ(column.size(), 5u);
  for (std::size_t t = 0; t < column.size(); ++t) {
    EXPECT_EQ(column[t].refclk_gid, static_cast<std::uint32_t>(tiles[t].refclk)) << kinds[t];
    EXPECT_EQ(column[t].lane_gids.size(), t == 2 ? 5u : 4u) << kinds[t];
  }
}

TEST_F(refclk_device, a_column_is_chained_grouped_and_cascaded) {
  column(2, 3);
  emif_pll("p", pin("clk"));
  ASSERT_TRUE(create_device());
  std::vector<FPP_LOCATION*> locs = module->loc_info().get_col_refclk_locs(2);
  ASSERT_EQ(locs.size(), 3u);
  EXPECT_EQ(locs[0], refclk_loc(0));  // by y
  EXPECT_THAT(group_locations(), ElementsAre("REFCLK_GROUP_x1 1:3", "REFCLK_GROUP_x1 1:3", "REFCLK_GROUP_x1 1:3",
                                             "REFCLK_GROUP_x2 2:6", "REFCLK_GROUP_x2 2:6", "REFCLK_GROUP_x3 3:9"));
  const FPP_LOCATION* biggest = dev().fpp.get_locations(sym("REFCLK_GROUP")).back();
  EXPECT_EQ(biggest->rr_node(sym("REFCLK2LANE"))->fanouts().size(), 12u);  // four lanes a tile
  // DOWN of the upper tile feeds UP of the lower; the tree wires run both ways.
  EXPECT_THAT(fanout_names(locs[1]->rr_node(sym("DOWN"))), ElementsAre(locs[0]->name() + ".UP"));
  EXPECT_TRUE(locs[0]->rr_node(sym("UP"))->fanouts().empty());
  const REFCLK_RR_NODES& low = module->loc_info().get_rr_nodes(locs[0]);
  const REFCLK_RR_NODES& mid = module->loc_info().get_rr_nodes(locs[1]);
  for (auto wire : {&REFCLK_RR_NODES::w1, &REFCLK_RR_NODES::w2, &REFCLK_RR_NODES::w3}) {
    const auto& out = (low.*wire)->fanouts();
    EXPECT_NE(std::find(out.begin(), out.end(), mid.*wire), out.end());
    const auto& back = (mid.*wire)->fanouts();
    EXPECT_NE(std::find(back.begin(), back.end(), low.*wire), back.end());
  }
  EXPECT_TRUE(mid.n->fanouts().size() == 1 && (low.w0->fanouts().size() == 1));  // W0 and N stay in the tile

  // A second run starts from nothing.
  const std::size_t groups = dev().fpp.get_locations(sym("REFCLK_GROUP")).size();
  dev().fpp.get_locations();
  EXPECT_TRUE(module->create_device());
  EXPECT_EQ(module->loc_info().get_col_refclk_locs(2).size(), 3u);
  EXPECT_EQ(module->place_block_map().at(2).size(), 3u);
  EXPECT_EQ(dev().fpp.get_locations(sym("REFCLK_GROUP")).size(), 2 * groups);
}

TEST_F(refclk_device, cascade_edges_reach_five_tiles_away) {
  column(1, 7);
  ASSERT_TRUE(create_device());
  EXPECT_TRUE(dev().fpp.get_locations(sym("REFCLK_GROUP")).empty());  // no lanes in the design
  const std::vector<FPP_LOCATION*> locs = module->loc_info().get_col_refclk_locs(1);
  const auto cascade_targets = [&](std::size_t tile) {
    std::vector<std::string> out;
    FPP_LOCATION* pll = module->loc_info().get_pll_loc(locs[tile]);
    for (const FPP_RR_NODE* to : pll->rr_node(PCC_TRANSLATOR::get().oport_symbol(14863, 0))->fanouts())
      if (to->location() != locs[tile]) out.push_back(to->location()->name());
    return out;
  };
  EXPECT_THAT(cascade_targets(0), ElementsAre("TILE_X1_Y2_IOPLL", "TILE_X1_Y3_IOPLL", "TILE_X1_Y4_IOPLL",
                                              "TILE_X1_Y5_IOPLL", "TILE_X1_Y6_IOPLL"));
  ASSERT_EQ(cascade_targets(6).size(), 5u);  // down to the second tile, not the first
  EXPECT_EQ(cascade_targets(6).back(), "TILE_X1_Y6_IOPLL");
  EXPECT_EQ(cascade_targets(6).front(), "TILE_X1_Y2_IOPLL");
}

TEST_F(refclk_device, groups_touching_a_3v_lane_are_left_out) {
  setting("emif_allow_placement_in_3v_tiles", "off");
  column(1, 3);
  tiles[1].lane_locations[2]->add_resource(FPP_RESOURCE::create_constant(sym("LANE_3V"), FPP_NULL, 1), true);
  emif_pll("p", pin("clk"));
  host::msg::set_debug_enabled(true);
  ASSERT_TRUE(create_device());
  EXPECT_THAT(group_locations(), ElementsAre("REFCLK_GROUP_x1 1:3", "REFCLK_GROUP_x1 1:3"));
  std::vector<std::string> lines;
  for (const auto& line : host::msg::debug_lines()) lines.push_back(line.text);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Skipping creation of REFCLK_GRP location containing following lanes (one of the lanes is a 3V "
                       "lane)"),
            4);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\t TILE_X1_Y2_LANE2"), lines.end());
}

TEST_F(refclk_device, rows_of_families_28_and_29_pair_their_tiles) {
  use_family(28);
  host::periph::io_tile_builder tb(dev());
  const int io96 = tb.io96("IO96_0", 0, 5);
  for (int x = 8; x >= 1; --x) tiles.push_back(tb.tile("T" + std::to_string(x), x, 5, {0, 1}, 1393, x <= 2 ? io96 : -1));
  std::reverse(tiles.begin(), tiles.end());
  ASSERT_TRUE(create_device());
  // Sorted by x, then the pairs swapped.
  EXPECT_THAT(names(module->loc_info().get_col_refclk_locs(5)),
              ElementsAre("T2_REFCLK", "T1_REFCLK", "T4_REFCLK", "T3_REFCLK", "T5_REFCLK", "T6_REFCLK", "T7_REFCLK",
                          "T8_REFCLK"));
  // Two IOPLLs of one IO96 block get no direct cascade edge.
  const FPP_LOCATION* t1 = pll_loc(0);
  std::vector<std::string> targets;
  for (const FPP_RR_NODE* to : t1->rr_node(PCC_TRANSLATOR::get().oport_symbol(14863, 0))->fanouts())
    if (to->location()->type() == t1->type()) targets.push_back(to->location()->name());
  // Not the same IO96 block, five tiles at most and under three IO96 indices apart.
  EXPECT_THAT(targets, ElementsAre("T4_IOPLL", "T3_IOPLL", "T5_IOPLL", "T6_IOPLL"));

  use_family(29);
  host::periph::io_tile_builder five(dev());
  for (int x = 1; x <= 5; ++x) tiles.push_back(five.tile("T" + std::to_string(x), x, 5));
  EXPECT_THAT(test::expect_internal_error([&] { create_device(); }).text, ::testing::HasSubstr("locations_list.size() == 4"));
}

TEST_F(refclk_device, internal_errors) {
  column(1, 1);
  make_modules();
  // Without the PLL module's locations the tile has no IOPLL location.
  EXPECT_EQ(test::expect_internal_error([&] { module->create_device(); }).text, "pll_loc");
}

TEST_F(refclk_device, lookups_of_the_device_model) {
  column(1, 2);
  ASSERT_TRUE(create_device());
  std::vector<FPP_LOCATION*> lanes;
  module->pll_lane_locations(lanes, pll_loc(1));
  EXPECT_EQ(lanes, tiles[1].lane_locations);
  EXPECT_EQ(test::expect_internal_error([&] { module->pll_lane_locations(lanes, refclk_loc(1)); }).text,
            "pll_loc && pll_loc->type()==t.symbol(DEV_ELEMENT_IOPLL)");
  tiles[0].tile_ctrl->rr_node(sym("CLKS_OUT1"))->add_fanout(tiles[1].lane_locations[0]->rr_node(sym("CLKS_IN")));
  EXPECT_EQ(test::expect_internal_error([&] { module->pll_lane_locations(lanes, pll_loc(0)); }).text,
            "dst_locs.size()==1");

  int index = 7, pad = 7;
  module->refclk_pin_of_location(index, pad, nullptr);
  EXPECT_EQ(std::pair(index, pad), std::pair(0, -1));
  module->refclk_pin_of_location(index, pad, tiles[1].clusters[3].location);
  EXPECT_EQ(std::pair(index, pad), std::pair(1, 25));
  dev().pads.add_pad(tiles[1].clusters[3].pad, 49, 1, 2);  // the other side's numbering
  module->refclk_pin_of_location(index, pad, tiles[1].clusters[3].location);
  EXPECT_EQ(pad, 1);

  EXPECT_EQ(module->find_opposite_refclk_location(refclk_loc(0)), nullptr);  // in no IO96
  EXPECT_EQ(module->find_opposite_refclk_location(nullptr), nullptr);
}

TEST_F(refclk_device, the_opposite_tile_shares_the_io96) {
  host::periph::io_tile_builder tb(dev());
  const int first = tb.io96("IO96_A", 1, 1);
  const int second = tb.io96("IO96_B", 1, 3);
  for (int y = 1; y <= 3; ++y)
    tiles.push_back(tb.tile("T" + std::to_string(y), 1, y, {0, 1}, 1393, y <= 2 ? first : second));
  tiles.push_back(tb.tile("T4", 1, 4, {0, 1}, 1393, first));  // a third tile of the first
  ASSERT_TRUE(create_device());
  EXPECT_EQ(module->find_opposite_refclk_location(refclk_loc(0)), refclk_loc(1));
  EXPECT_EQ(module->find_opposite_refclk_location(refclk_loc(1)), refclk_loc(0));
  EXPECT_EQ(module->find_opposite_refclk_location(refclk_loc(2)), nullptr);
  EXPECT_EQ(module->find_opposite_refclk_location(refclk_loc(3)), refclk_loc(0));  // the first of its IO96
}

// Asked for every refclk atom of every network: the search for the tile that shares a tile's
// IO96 block walks the die's rows once per model, not once per question.
TEST_F(refclk_device, the_opposite_tile_search_grows_linearly_with_the_rows) {
  const auto work = [this](int rows) {
    use_family(28);
    host::periph::io_tile_builder tb(dev());
    for (int y = 1; y <= rows; ++y)
      for (int x = 1; x <= 8; x += 2) {
        const std::string at = "X" + std::to_string(x) + "_Y" + std::to_string(y);
        const int block = tb.io96("IO96_" + at, x, y);
        for (int dx : {0, 1}) tiles.push_back(tb.tile("T" + std::to_string(dx) + "_" + at, x + dx, y, {0, 1}, 1393, block));
      }
    EXPECT_TRUE(create_device());
    host::work::reset();
    const std::uint64_t lookups = module->loc_info().lookups();
    for (std::size_t t = 0; t < tiles.size(); ++t)
      EXPECT_EQ(module->find_opposite_refclk_location(refclk_loc(t)), refclk_loc(t ^ 1));
    return host::work::snapshot().list_nodes + module->loc_info().lookups() - lookups;
  };
  test::expect_linear_work(work, 8);
}

// Only IO PLLs at most five tiles apart are cascaded directly: the routing of a long column
// looks at those, not at every pair of its tiles.
TEST_F(refclk_device, the_cascade_routing_grows_linearly_with_the_column) {
  const auto work = [this](int count) {
    use_family(15);
    column(1, count);
    EXPECT_TRUE(create_device());
    const FPP_LOCATION* middle = pll_loc(static_cast<std::size_t>(count / 2));
    int targets = 0;
    for (const FPP_RR_NODE* to : middle->rr_node(PCC_TRANSLATOR::get().oport_symbol(14863, 0))->fanouts())
      if (to->location()->type() == middle->type()) ++targets;
    EXPECT_EQ(targets, 10);  // five tiles down, five up
    return module->loc_info().lookups();
  };
  test::expect_linear_work(work, 64);
}

// A tile without an IO PLL location stops the cascade routing, however far down its column
// it stands, and also as the column's first tile.
TEST_F(refclk_device, a_tile_without_an_io_pll_location_stops_the_cascade_routing) {
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first ? "first_tile" : "far_down_the_column");
    use_family(15);
    column(1, 12);
    ASSERT_TRUE(create_device());
    FPP_LOCATION* loose = dev().fpp.create_location(sym("REFCLK_INPUT"), FPP_NO_PAYLOAD, "LOOSE_REFCLK");
    module->loc_info().add_refclk_location(loose, nullptr, {}, {}, static_cast<std::uint16_t>(first ? 9 : 1), 0, 0);
    EXPECT_EQ(test::expect_internal_error([&] { module->create_pll_cascade_routing(); }).text,
              "downstream_pll_location != NULL");
  }
}

TEST_F(refclk_device, refclk_atom_location_needs_exactly_one_refclk_location) {
  column(1, 2);
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* b2 = pll("b");
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(rc, k_oport_clkout, a, k_iport_cascade);
  ASSERT_TRUE(create_device());
  PERIPH_FLOW_ENV::get().location_constraints().add(a, pll_loc(1));
  EXPECT_EQ(module->refclk_atom_location(rc->get_id()), refclk_loc(1));
  drive(rc, k_oport_clkout, b2, 3164);
  PERIPH_FLOW_ENV::get().location_constraints().add(b2, pll_loc(1));
  EXPECT_EQ(test::expect_internal_error([&] { module->refclk_atom_location(rc->get_id()); }).text,
            "refclk_locs.size()==1");  // even when both name the same location
  PERIPH_FLOW_ENV::get().location_constraints().add(rc, refclk_loc(0));
  EXPECT_EQ(module->refclk_atom_location(rc->get_id()), refclk_loc(0));
}

// Without a location of its own, a refclk atom stands at the tile where its unconstrained
// IOPLL was placed; a region bound to the refclk atom names no location.
TEST_F(refclk_device, refclk_atom_location_follows_where_its_iopll_was_placed) {
  column(1, 2);
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(rc, k_oport_clkout, a, k_iport_cascade);
  ASSERT_TRUE(create_device());
  PERIPH_FLOW_ENV::get().location_constraints().add_region(rc, {{0, 0, 9, 9}});
  design.place(design.create_cell(sym("IOPLL"), a->get_id(), "a"), pll_loc(1));
  EXPECT_EQ(module->refclk_atom_location(rc->get_id()), refclk_loc(1));
}

// Only the IOPLLs a refclk atom feeds place it; its other loads have no refclk location.
TEST_F(refclk_device, refclk_atom_location_looks_past_loads_that_are_not_iopll) {
  column(1, 2);
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(rc, k_oport_clkout, refclk("other"), k_iport_cascade);
  drive(rc, k_oport_clkout, a, k_iport_cascade);
  ASSERT_TRUE(create_device());
  PERIPH_FLOW_ENV::get().location_constraints().add(a, pll_loc(1));
  EXPECT_EQ(module->refclk_atom_location(rc->get_id()), refclk_loc(1));
}

// Every run of consecutive tiles, shortest runs first and each length from the lowest
// tile up; a group holds each tile's refclk location then its pin clusters, and clocks the
// tiles' lanes in order.
TEST_F(refclk_device, groups_come_by_run_length_then_first_tile) {
  column(2, 3);
  emif_pll("p", pin("clk"));
  ASSERT_TRUE(create_device());
  std::vector<std::string> runs;
  for (const FPP_LOCATION* g : dev().fpp.get_locations(sym("REFCLK_GROUP"))) {
    std::string run = g->name() + ":";
    for (const FPP_LOCATION* member : g->members())
      if (member->type() == sym("REFCLK_INPUT")) run += " " + member->name();
    runs.push_back(run);
  }
  EXPECT_THAT(runs, ElementsAre("REFCLK_GROUP_x1: TILE_X2_Y1_REFCLK", "REFCLK_GROUP_x1: TILE_X2_Y2_REFCLK",
                                "REFCLK_GROUP_x1: TILE_X2_Y3_REFCLK",
                                "REFCLK_GROUP_x2: TILE_X2_Y1_REFCLK TILE_X2_Y2_REFCLK",
                                "REFCLK_GROUP_x2: TILE_X2_Y2_REFCLK TILE_X2_Y3_REFCLK",
                                "REFCLK_GROUP_x3: TILE_X2_Y1_REFCLK TILE_X2_Y2_REFCLK TILE_X2_Y3_REFCLK"));
  const FPP_LOCATION* upper_pair = dev().fpp.get_locations(sym("REFCLK_GROUP")).at(4);
  EXPECT_THAT(names(upper_pair->members()),
              ElementsAre("TILE_X2_Y2_REFCLK", tiles[1].clusters[0].location->name(),
                          tiles[1].clusters[1].location->name(), "TILE_X2_Y3_REFCLK",
                          tiles[2].clusters[0].location->name(), tiles[2].clusters[1].location->name()));
  std::vector<std::string> lanes;
  for (const FPP_RR_NODE* to : upper_pair->rr_node(sym("REFCLK2LANE"))->fanouts()) lanes.push_back(to->location()->name());
  std::vector<std::string> expected;
  for (std::size_t t : {1u, 2u})
    for (const FPP_LOCATION* lane : tiles[t].lane_locations) expected.push_back(lane->name());
  EXPECT_EQ(lanes, expected);
}

// An IOPLL's cascade output feeds W3 and W2 of its own tile's tree, then the refclk inputs
// of the column's other IOPLLs within reach, in column order; N feeds its refclk input.
TEST_F(refclk_device, the_cascade_output_feeds_its_own_tree_first) {
  column(1, 3);
  ASSERT_TRUE(create_device());
  FPP_LOCATION* middle = pll_loc(1);
  const REFCLK_RR_NODES& tree = module->loc_info().get_rr_nodes(refclk_loc(1));
  const FPP_RR_NODE_LIST& out = middle->rr_node(PCC_TRANSLATOR::get().oport_symbol(14863, 0))->fanouts();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], tree.w3);
  EXPECT_EQ(out[1], tree.w2);
  EXPECT_EQ(out[2]->location(), pll_loc(0));
  EXPECT_EQ(out[3]->location(), pll_loc(2));
  for (const FPP_RR_NODE* to : {out[2], out[3]})
    EXPECT_EQ(to, to->location()->rr_node(PCC_TRANSLATOR::get().iport_symbol(774, 0)));
  EXPECT_THAT(tree.n->fanouts(), ElementsAre(middle->rr_node(PCC_TRANSLATOR::get().iport_symbol(14272, 0))));
}

// On families 28 and 29 a row of six tiles swaps its first pair, except the lowest row.
TEST_F(refclk_device, rows_of_six_swap_their_first_pair_above_the_lowest_row) {
  use_family(28);
  host::periph::io_tile_builder tb(dev());
  for (int y : {3, 7})
    for (int x = 1; x <= 6; ++x)
      tiles.push_back(tb.tile("R" + std::to_string(y) + "T" + std::to_string(x), x, y));
  ASSERT_TRUE(create_device());
  EXPECT_THAT(names(module->loc_info().get_col_refclk_locs(3)),
              ElementsAre("R3T1_REFCLK", "R3T2_REFCLK", "R3T3_REFCLK", "R3T4_REFCLK", "R3T5_REFCLK", "R3T6_REFCLK"));
  EXPECT_THAT(names(module->loc_info().get_col_refclk_locs(7)),
              ElementsAre("R7T2_REFCLK", "R7T1_REFCLK", "R7T3_REFCLK", "R7T4_REFCLK", "R7T5_REFCLK", "R7T6_REFCLK"));
}

// Pad numbers count from 48 again on the die's other side.
TEST_F(refclk_device, the_pad_number_of_a_refclk_pin) {
  column(1, 1);
  ASSERT_TRUE(create_device());
  for (const auto& [number, pad] : {std::pair{22, 22}, {47, 47}, {48, 0}, {49, 1}, {73, 25}}) {
    dev().pads.add_pad(tiles[0].clusters[3].pad, number, 1, 1);
    int index = 7, found = 7;
    module->refclk_pin_of_location(index, found, tiles[0].clusters[3].location);
    EXPECT_EQ(found, pad) << number;
    EXPECT_EQ(index, 0) << number;
  }
}

}  // namespace

// ---- the design model --------------------------------------------------------------------

namespace {

class refclk_design : public test::refclk_test {
 protected:
  FPP_CELL* cell(const CDB_ATOM_NODE* atom) { return design.cell_with_payload(atom->get_id()); }
  FPP_CELL* cell_named(const std::string& name) {
    for (FPP_CELL* c : design.cells())
      if (c->name() == name) return c;
    return nullptr;
  }
  std::vector<std::string> links_of(const FPP_CELL* c) {
    std::vector<std::string> out;
    for (const FPP_LINK* l : c->links()) out.push_back(l->text());
    return out;
  }
  std::vector<FPP_CELL*> groups() { return design.cells_of_type(sym("REFCLK_GROUP")); }
  // The design steps with the two buffers in one IO cluster, as an IO module may put them;
  // answers the refclk module's alteration.
  bool alter_with_one_cluster_for(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
    FPP_CELL* shared = design.create_cell(sym("IO_CLUSTER"), FPP_NO_PAYLOAD, "shared");
    for (const CDB_ATOM_NODE* buffer : {a, b})
      shared->add_child(design.create_cell(sym("IO_IBUF"), buffer->get_id(), buffer->get_name()));
    EXPECT_TRUE(pll_module->create_design());
    EXPECT_TRUE(module->create_design());
    EXPECT_TRUE(pll_module->alter_design());
    return module->alter_design();
  }
};

TEST_F(refclk_design, a_pin_network_is_one_group_of_its_cluster_and_refclk_cell) {
  column(1, 2);
  CDB_ATOM_NODE* clk = pin("clk");
  CDB_ATOM_NODE* p = emif_pll("p", clk);
  ASSERT_TRUE(create_device());
  host::periph::create_emif_cells(design, emifs[0], "emif");
  host::profile::clear();
  ASSERT_TRUE(create_and_alter_design());

  CDB_ATOM_NODE* rc = CUT_ATOM_UTIL::get_atom_via_atom_iterm(p, k_iport_cascade, 0);
  FPP_CELL* rc_cell = cell(rc);
  ASSERT_NE(rc_cell, nullptr);
  EXPECT_EQ(rc_cell->type(), sym("REFCLK_INPUT"));
  EXPECT_THAT(links_of(rc_cell), ElementsAre("p~refclk.OUT3 -> p~refclk.IN3", "p~refclk.OUT2 -> p~refclk.IN2",
                                             "p~refclk.OUT1 -> p~refclk.IN1"));
  EXPECT_THAT(module->ibuf_to_refclk_map(), ElementsAre(std::pair{clk->get_id(), rc->get_id()}));

  ASSERT_EQ(groups().size(), 1u);
  FPP_CELL* group = groups()[0];
  EXPECT_EQ(group->name(), "REFCLK_GRP");
  FPP_CELL* cluster = cell(clk)->parent();
  EXPECT_THAT(group->children(), ElementsAre(cluster, rc_cell));
  EXPECT_TRUE(cluster->has_requirement(sym("REFCLK_INPUT_PIN")));
  EXPECT_THAT(cluster->modules(), ElementsAre(module.get()));
  // One refclk atom: it joins its IOPLL's merge group.
  const unsigned g = cell(p)->merge_group();
  EXPECT_NE(g, FPP_NO_MERGE_GROUP);
  EXPECT_EQ(rc_cell->merge_group(), g);
  EXPECT_TRUE(rc_cell->has_requirement(sym("IO_TILE_LOCK_ID"), g));
  EXPECT_TRUE(group->has_requirement(sym("NUM_TILES"), 1));  // four x36 lanes
  EXPECT_EQ(group->links_on_port(sym("REFCLK2LANE")).size(), 4u);
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events())
    if (e.open && e.bin.rfind("REFCLK", 0) == 0) bins.push_back(e.bin);
  EXPECT_THAT(bins, ElementsAre("REFCLK_INPUT_GEN6::create_design", "REFCLK_INPUT_GEN6::alter_design"));
}

TEST_F(refclk_design, without_the_merge_setting_the_refclk_cell_stays_out_of_the_merge_group) {
  setting("refclk_dont_add_merge_grp_req_on_refclk_grp_cell", "on");
  column(1, 1);
  CDB_ATOM_NODE* p = emif_pll("p", pin("clk"));
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  FPP_CELL* rc_cell = cell(CUT_ATOM_UTIL::get_atom_via_atom_iterm(p, k_iport_cascade, 0));
  EXPECT_EQ(rc_cell->merge_group(), FPP_NO_MERGE_GROUP);
  EXPECT_TRUE(rc_cell->requirements().empty());
  EXPECT_TRUE(groups()[0]->has_requirement(sym("NUM_TILES"), 0));  // no lane cells
}

TEST_F(refclk_design, a_cascade_keeps_its_refclk_beside_the_downstream_pll) {
  column(1, 2);
  CDB_ATOM_NODE* up = pll("up");
  drive(pin("clk"), k_oport_buffer_data, up, k_iport_cascade);
  CDB_ATOM_NODE* down = pll("down");
  drive(up, k_oport_cascade, down, k_iport_cascade);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  CDB_ATOM_NODE* rc = CUT_ATOM_UTIL::get_atom_via_atom_iterm(down, k_iport_cascade, 0);
  EXPECT_THAT(links_of(cell(rc)), ElementsAre("down~refclk.OUT3 -> down~refclk.IN3"));
  FPP_CELL* keep = cell_named("down~refclk~REFCLK_PLL_GROUP");
  ASSERT_NE(keep, nullptr);
  EXPECT_THAT(keep->children(), ElementsAre(cell(rc), cell(down)));
  const FPP_SYMBOL cascade_out = PCC_TRANSLATOR::get().oport_symbol(k_oport_cascade, 0);
  std::vector<std::string> cascades;
  for (const FPP_LINK* l : cell(up)->links_on_port(cascade_out)) cascades.push_back(l->text());
  EXPECT_THAT(cascades, ElementsAre("up.DB_OPORT_14863[0] -> down.DB_IPORT_14272[0]",
                                    "up.DB_OPORT_14863[0] -> down.DB_IPORT_774[0]"));
  EXPECT_TRUE(module->add_pll_cascade_links());  // already linked: nothing new
  EXPECT_EQ(cell(up)->links_on_port(cascade_out).size(), 2u);
  EXPECT_TRUE(groups().empty());  // no pin feeds it
}

// The setting on or off, and the chain's upper atom made after its lower one or before it
// (so that its cell comes first).
struct port_hack_case {
  const char* name;
  bool on;
  bool upper_made_first;
};
void PrintTo(const port_hack_case& c, std::ostream* os) { *os << c.name; }

class refclk_port_hack : public refclk_design, public ::testing::WithParamInterface<port_hack_case> {};

TEST_P(refclk_port_hack, chained_refclk_cells_are_linked_unless_it_is_on) {
  const port_hack_case& c = GetParam();
  setting("zr_refclk_port_hack", c.on ? "on" : "off");
  column(1, 2);
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  CDB_ATOM_NODE* first = refclk(c.upper_made_first ? "high" : "low");
  CDB_ATOM_NODE* low = c.upper_made_first ? refclk("low") : first;
  CDB_ATOM_NODE* high = c.upper_made_first ? first : refclk("high");
  drive(pin("clk"), k_oport_buffer_data, low, k_iport_refclk_input);
  drive(low, k_oport_up_out, high, k_iport_down_in);
  drive(high, k_oport_down_out, low, k_iport_up_in);
  drive(high, k_oport_clkout, p, k_iport_cascade);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  std::vector<std::string> chain;
  for (const FPP_LINK* l : cell(low)->links_on_port(sym("UP"))) chain.push_back(l->text());
  if (c.on) EXPECT_THAT(chain, IsEmpty());
  else EXPECT_THAT(chain, ElementsAre("high.DOWN -> low.UP"));
  EXPECT_EQ(cell(low)->links_on_port(sym("OUT1")).size(), 1u);  // tree links all the same
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0]->children().size(), 3u);  // the pin's cluster and both refclk cells
  EXPECT_EQ(cell(low)->merge_group(), FPP_NO_MERGE_GROUP);  // two atoms: no merge group
}

INSTANTIATE_TEST_SUITE_P(all, refclk_port_hack,
                         ::testing::Values(port_hack_case{"off", false, false}, port_hack_case{"on", true, false},
                                           port_hack_case{"off_upper_made_first", false, true},
                                           port_hack_case{"on_upper_made_first", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refclk atom carried from an upstream IOPLL gets its group with the downstream IOPLL
// only when this module put it in front of that IOPLL: one the netlist already held, or one
// that feeds no IOPLL, keeps its OUT3 -> IN3 link alone. One that leads to no downstream
// IOPLL at all fails the design.
struct kind_two_case {
  const char* name;
  bool feeds_an_iopll;
};
void PrintTo(const kind_two_case& c, std::ostream* os) { *os << c.name; }

class refclk_kind_two : public refclk_design, public ::testing::WithParamInterface<kind_two_case> {};

TEST_P(refclk_kind_two, refclk_atoms_of_the_netlist_get_no_iopll_group) {
  column(1, 2);
  CDB_ATOM_NODE* up = pll("up");
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(up, k_oport_cascade, rc, k_iport_cascade);
  if (GetParam().feeds_an_iopll) drive(rc, k_oport_clkout, pll("down"), k_iport_cascade);
  ASSERT_TRUE(create_device());
  EXPECT_EQ(create_and_alter_design(), GetParam().feeds_an_iopll);
  ASSERT_NE(cell(rc), nullptr);
  EXPECT_THAT(links_of(cell(rc)), ElementsAre("rc.OUT3 -> rc.IN3"));
  EXPECT_TRUE(design.cells_of_type(sym("REFCLK_PLL_GROUP")).empty());
}

INSTANTIATE_TEST_SUITE_P(all, refclk_kind_two,
                         ::testing::Values(kind_two_case{"feeding_an_iopll", true},
                                           kind_two_case{"feeding_no_iopll", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_design, a_cluster_held_by_a_group_already_is_reported) {
  column(1, 2);
  CDB_ATOM_NODE* a = pin("clk_a");
  CDB_ATOM_NODE* b2 = pin("clk_b");
  emif_pll("p1", a);
  emif_pll("p2", b2);
  ASSERT_TRUE(create_device());
  // The IO module put both buffers in one cluster.
  EXPECT_FALSE(alter_with_one_cluster_for(a, b2));
  EXPECT_THAT(posted_ids(), ElementsAre("23227"));
  EXPECT_THAT(host::msg::posted()[0].text, ::testing::HasSubstr("The IOPLL \"p2\" is used"));
  EXPECT_EQ(groups().size(), 1u);  // no empty group is left behind
}

// The group's IOPLL is the first that the lowest refclk atom driving any feeds: here the
// chain's middle atom, not its lowest (which feeds nothing) nor its highest.
TEST_F(refclk_design, the_group_iopll_is_fed_by_the_lowest_refclk_atom_that_feeds_one) {
  column(1, 3);
  CDB_ATOM_NODE* a = pin("clk_a");
  CDB_ATOM_NODE* b2 = pin("clk_b");
  emif_pll("p", a);
  CDB_ATOM_NODE* low = refclk("low");
  CDB_ATOM_NODE* mid = refclk("mid");
  CDB_ATOM_NODE* high = refclk("high");
  ASSERT_LT(low->get_id(), mid->get_id());
  ASSERT_LT(mid->get_id(), high->get_id());
  drive(b2, k_oport_buffer_data, low, k_iport_refclk_input);
  for (auto [below, above] : {std::pair{low, mid}, std::pair{mid, high}}) {
    drive(below, k_oport_up_out, above, k_iport_down_in);
    drive(above, k_oport_down_out, below, k_iport_up_in);
  }
  drive(mid, k_oport_clkout, emif_pll("fed_by_mid", nullptr), k_iport_cascade);
  drive(high, k_oport_clkout, emif_pll("fed_by_high", nullptr), k_iport_cascade);
  ASSERT_TRUE(create_device());
  // The IO module put both buffers in one cluster: the second group names its IOPLL.
  EXPECT_FALSE(alter_with_one_cluster_for(a, b2));
  ASSERT_THAT(posted_ids(), ElementsAre("23227"));
  EXPECT_THAT(host::msg::posted()[0].text, ::testing::HasSubstr("The IOPLL \"fed_by_mid\" is used"));
}

// One refclk atom feeding two IOPLLs joins the merge group of the first it feeds.
TEST_F(refclk_design, a_lone_refclk_atom_joins_the_merge_group_of_its_first_iopll) {
  column(1, 2);
  CDB_ATOM_NODE* clk = pin("clk");
  CDB_ATOM_NODE* first = emif_pll("first", clk);
  CDB_ATOM_NODE* second = emif_pll("second", clk);
  ASSERT_TRUE(create_device());
  host::periph::create_io_cells(design, netlist());
  ASSERT_TRUE(pll_module->create_design());
  ASSERT_TRUE(module->create_design());
  ASSERT_TRUE(pll_module->alter_design());
  CDB_ATOM_NODE* rc = CUT_ATOM_UTIL::get_atom_via_atom_iterm(first, k_iport_cascade, 0);
  ASSERT_THAT(CUT_ATOM_UTIL::get_atoms_via_atom_oterm(rc, k_oport_clkout, 0), ElementsAre(first, second));
  // Apart, whatever the PLL module made of them.
  cell(first)->set_merge_group(40);
  cell(second)->set_merge_group(41);
  ASSERT_TRUE(module->alter_design());
  EXPECT_EQ(cell(rc)->merge_group(), 40u);
  EXPECT_TRUE(cell(rc)->has_requirement(sym("IO_TILE_LOCK_ID"), 40));
}

TEST_F(refclk_design, nothing_to_group_changes_nothing) {
  column(1, 1);
  ASSERT_TRUE(create_device());
  make_modules();
  const std::size_t cells = design.cells().size();
  EXPECT_TRUE(module->create_design());
  EXPECT_TRUE(module->alter_design());
  EXPECT_EQ(design.cells().size(), cells);
}

TEST_F(refclk_design, add_refclk_cell_takes_only_refclk_atoms) {
  make_modules();
  EXPECT_EQ(test::expect_internal_error([&] { module->add_refclk_cell(pll("x"), 1); }).text,
            "refclk_atom->is_refclk_input()");
  EXPECT_EQ(test::expect_internal_error([&] { module->add_refclk_cell(nullptr, 1); }).text, "refclk_atom");
}

// Only a pin's IO input buffer groups its refclk atoms; a refclk atom fed from elsewhere gets
// its cell but no group.
TEST_F(refclk_design, a_refclk_atom_fed_by_no_input_buffer_is_not_grouped) {
  column(1, 1);
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(b().atom("ff", "FF"), 0, rc, k_iport_refclk_input);
  drive(rc, k_oport_clkout, p, k_iport_cascade);
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  EXPECT_NE(cell(rc), nullptr);
  EXPECT_THAT(module->ibuf_to_refclk_map(), IsEmpty());
  EXPECT_TRUE(groups().empty());
}

// An input whose wire was cut is undriven: a refclk atom's buffer input groups nothing, and
// an IOPLL's refclk input calls for no network and links no cascade.
TEST_F(refclk_design, inputs_whose_wire_was_cut_are_undriven) {
  column(1, 2);
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(pin("clk"), k_oport_buffer_data, rc, k_iport_refclk_input);
  drive(rc, k_oport_clkout, emif_pll("p", nullptr), k_iport_cascade);
  CDB_ATOM_NODE* up = pll("up");
  CDB_ATOM_NODE* down = pll("down");
  drive(up, k_oport_cascade, down, k_iport_cascade);
  for (const auto& [atom, port] : {std::pair{rc, k_iport_refclk_input}, std::pair{down, k_iport_cascade}})
    atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), 0)->disconnect();
  ASSERT_TRUE(create_device());
  ASSERT_TRUE(create_and_alter_design());
  EXPECT_NE(cell(rc), nullptr);
  EXPECT_THAT(module->ibuf_to_refclk_map(), IsEmpty());
  EXPECT_TRUE(groups().empty());
  EXPECT_THAT(module->refclk_pll_ids(), IsEmpty());
  EXPECT_TRUE(cell(up)->links_on_port(PCC_TRANSLATOR::get().oport_symbol(k_oport_cascade, 0)).empty());
}

// A pin's group takes its IOPLL from the first load of its refclk atoms' clock outputs:
// none, or a first load that is no IOPLL, is an internal error. Here the refclk atom's kind
// comes from the memory-interface IOPLL that also drives it.
struct group_iopll_case {
  const char* name;
  const char* load;  // the kind of the refclk atom's one load; null for none
  const char* error;
};
void PrintTo(const group_iopll_case& c, std::ostream* os) { *os << c.name; }

class refclk_group_iopll : public refclk_design, public ::testing::WithParamInterface<group_iopll_case> {};

TEST_P(refclk_group_iopll, must_be_the_first_load) {
  column(1, 2);
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(emif_pll("up", pin("up_clk")), k_oport_cascade, rc, k_iport_cascade);
  drive(pin("clk"), k_oport_buffer_data, rc, k_iport_refclk_input);
  if (GetParam().load) drive(rc, k_oport_clkout, b().atom("load", GetParam().load), k_iport_cascade);
  ASSERT_TRUE(create_device());
  EXPECT_EQ(test::expect_internal_error([&] { (void)create_and_alter_design(); }).text, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_group_iopll,
                         ::testing::Values(group_iopll_case{"no_load", nullptr, "refclk_dsts.size() > 0"},
                                           group_iopll_case{"first_load_no_iopll", "FF",
                                                            "pll_atom && pll_atom->is_iopll()"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of refclk atoms (four unless said) from one pin feeding an IOPLL whose memory
// interfaces have a tile of lanes each: on the families of rows the group spans at least a
// tile per refclk atom, and more where the lanes need more.
struct chain_tiles_case {
  const char* name;
  int family;
  int tiles;
  int atoms = 4;
  int memory_interfaces = 1;
};
void PrintTo(const chain_tiles_case& c, std::ostream* os) { *os << c.name; }

class refclk_chain_tiles : public refclk_design, public ::testing::WithParamInterface<chain_tiles_case> {};

TEST_P(refclk_chain_tiles, by_family) {
  use_family(GetParam().family);
  host::periph::io_tile_builder tb(dev());
  for (int x = 1; x <= 4; ++x) tiles.push_back(tb.tile("T" + std::to_string(x), x, 5));
  std::vector<CDB_ATOM_NODE*> chain;
  for (int i = 0; i < GetParam().atoms; ++i) chain.push_back(refclk("rc" + std::to_string(i)));
  drive(pin("clk"), k_oport_buffer_data, chain[0], k_iport_refclk_input);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    drive(chain[i], k_oport_up_out, chain[i + 1], k_iport_down_in);
    drive(chain[i + 1], k_oport_down_out, chain[i], k_iport_up_in);
  }
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  for (int m = 1; m < GetParam().memory_interfaces; ++m)
    emifs.push_back(host::periph::add_emif(netlist(), p, "p" + std::to_string(m)));
  drive(chain.back(), k_oport_clkout, p, k_iport_cascade);
  ASSERT_TRUE(create_device());
  for (std::size_t m = 0; m < emifs.size(); ++m)
    host::periph::create_emif_cells(design, emifs[m], "emif" + std::to_string(m));
  ASSERT_TRUE(create_and_alter_design());
  ASSERT_EQ(groups().size(), 1u);
  // The pin's cluster and the refclk cells.
  EXPECT_EQ(groups()[0]->children().size(), static_cast<std::size_t>(GetParam().atoms) + 1);
  EXPECT_TRUE(groups()[0]->has_requirement(sym("NUM_TILES"), GetParam().tiles));
}

INSTANTIATE_TEST_SUITE_P(all, refclk_chain_tiles,
                         ::testing::Values(chain_tiles_case{"columns", 15, 1}, chain_tiles_case{"rows", 28, 4},
                                           chain_tiles_case{"rows_whose_lanes_need_more_tiles", 28, 2, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

class refclk_simulation_dump : public test::refclk_test {
 protected:
  void SetUp() override {
    refclk_test::SetUp();
    folder = std::make_unique<test::scratch_folder>("refclk_simulation");
  }
  void TearDown() override {
    folder.reset();
    refclk_test::TearDown();
  }
  std::unique_ptr<test::scratch_folder> folder;
};

TEST_F(refclk_simulation_dump, writes_the_network_of_the_settings_and_dies) {
  setting("dump_refclk_param_files_for_simulation_and_die", "on");
  setting("refclk_param_filename", "sim.txt");
  make_modules();
  const host::internal_error e = test::expect_internal_error([&] { module->create_design(); });
  EXPECT_EQ(e.text, "Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI");
  EXPECT_EQ(e.module, "HELIX");
  const std::string text = folder->read("sim.txt");
  // One tile, pad 22; both instance texts are given (empty), so lines start with the tile.
  EXPECT_THAT(text, ::testing::StartsWith("0pllin_msel = \"SEL_2\";\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("0clkpin_select = \"CLKPIN_0\";\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
  std::vector<std::string> reads;
  for (const std::string& key : host::cfg::read_log())
    if (key.rfind("refclk_param_", 0) == 0) reads.push_back(key);
  EXPECT_THAT(reads, ElementsAre("refclk_param_start_index", "refclk_param_end_index", "refclk_param_src_index",
                                 "refclk_param_pin_index", "refclk_param_filename",
                                 "refclk_param_initial_instance_str", "refclk_param_final_instance_str"));
}

// A user's folder and file names are bytes, valid UTF-8 or not (a lone 0xFF here): the file
// named is the file written, and where none can be, the run still ends with its own error.
TEST_F(refclk_simulation_dump, writes_the_file_named_in_any_bytes_from_a_folder_named_so) {
  const test::scratch_folder here("refclk_caf\xC3\xA9_\xFF");
  setting("dump_refclk_param_files_for_simulation_and_die", "on");
  setting("refclk_param_filename", "sim_caf\xC3\xA9_\xFF.txt");
  make_modules();
  const host::internal_error e = test::expect_internal_error([&] { module->create_design(); });
  EXPECT_EQ(e.text, "Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI");
  EXPECT_THAT(here.files(), ElementsAre("sim_caf\xC3\xA9_\xFF.txt"));
  EXPECT_THAT(here.read("sim_caf\xC3\xA9_\xFF.txt"), ::testing::StartsWith("0pllin_msel = \"SEL_2\";\n"));
}

// A name at the file system's length limit leaves no room for a longer temporary name.
TEST_F(refclk_simulation_dump, writes_a_file_whose_name_is_as_long_as_the_folder_takes) {
  const long limit = ::pathconf(folder->path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 4);
  const std::string name = std::string(static_cast<std::size_t>(limit) - 4, 's') + ".txt";
  setting("dump_refclk_param_files_for_simulation_and_die", "on");
  setting("refclk_param_filename", name);
  make_modules();
  const host::internal_error e = test::expect_internal_error([&] { module->create_design(); });
  EXPECT_EQ(e.text, "Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI");
  EXPECT_THAT(folder->files(), ElementsAre(name));
  EXPECT_THAT(folder->read(name), ::testing::StartsWith("0pllin_msel = \"SEL_2\";\n"));
}

TEST_F(refclk_simulation_dump, a_file_that_cannot_be_written_is_left_out_without_a_message) {
  host::fio::set_working_folder((folder->path() / "caf\xC3\xA9_\xFF" / "missing").string());
  setting("dump_refclk_param_files_for_simulation_and_die", "on");
  setting("refclk_param_filename", "sim_\xFF.txt");
  make_modules();
  const host::internal_error e = test::expect_internal_error([&] { module->create_design(); });
  EXPECT_EQ(e.text, "Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI");
  EXPECT_THAT(posted_ids(), IsEmpty());
  EXPECT_THAT(folder->files(), IsEmpty());
}

// Index settings at and past the edges of their range: each is checked before any
// arithmetic or record, and ends the run with its own error or after the size message.
struct simulation_case {
  const char* name;
  std::vector<std::pair<const char*, const char*>> settings;
  const char* error;  // the internal error that ends the run
  std::vector<std::string> posted;
  const char* first_line;  // of the file, when one is written
};
void PrintTo(const simulation_case& c, std::ostream* os) { *os << c.name; }

class refclk_simulation_settings : public refclk_simulation_dump,
                                   public ::testing::WithParamInterface<simulation_case> {};

TEST_P(refclk_simulation_settings, are_bounded_before_the_network_is_computed) {
  const simulation_case& c = GetParam();
  setting("dump_refclk_param_files_for_simulation_and_die", "on");
  setting("refclk_param_filename", "sim.txt");
  for (const auto& [key, value] : c.settings) setting(key, value);
  make_modules();
  const host::internal_error e = test::expect_internal_error([&] { module->create_design(); });
  EXPECT_EQ(e.text, c.error);
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_EQ(posted_ids(), c.posted);
  if (c.first_line) {
    EXPECT_THAT(folder->read("sim.txt"), ::testing::StartsWith(c.first_line));
  } else {
    EXPECT_TRUE(std::filesystem::is_empty(folder->path()));
  }
}

constexpr const char* k_died = "Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI";
constexpr const char* k_negative = "(start_tile_index>=0) && (end_tile_index>=0) && (driver_tile_index>=0)";

INSTANTIATE_TEST_SUITE_P(
    all, refclk_simulation_settings,
    ::testing::Values(
        simulation_case{"largest_pin_index", {{"refclk_param_pin_index", "2147483647"}},
                        "Invalid pad index (pad: 2147483669)!", {}, nullptr},
        simulation_case{"smallest_pin_index", {{"refclk_param_pin_index", "-2147483648"}},
                        "Invalid pad index (pad: -2147483626)!", {}, nullptr},
        simulation_case{"pin_index_below_the_pins", {{"refclk_param_pin_index", "-1"}},
                        "Invalid pad index (pad: 21)!", {}, nullptr},
        simulation_case{"largest_end_index", {{"refclk_param_end_index", "2147483647"}}, k_died, {"20660"}, nullptr},
        simulation_case{"five_million_tiles", {{"refclk_param_end_index", "5000000"}}, k_died, {"20660"}, nullptr},
        simulation_case{"a_hundred_million_tiles", {{"refclk_param_end_index", "100000000"}}, k_died, {"20660"},
                        nullptr},
        simulation_case{"smallest_start_to_largest_end",
                        {{"refclk_param_start_index", "-2147483648"}, {"refclk_param_end_index", "2147483647"}},
                        k_negative, {}, nullptr},
        simulation_case{"negative_end_index", {{"refclk_param_end_index", "-1"}}, k_negative, {}, nullptr},
        simulation_case{"smallest_source_index", {{"refclk_param_src_index", "-2147483648"}}, k_negative, {}, nullptr},
        simulation_case{"source_beyond_the_end", {{"refclk_param_src_index", "2147483647"}},
                        "start: 0, end: 0, driver: 2147483647", {}, nullptr},
        simulation_case{"one_tile_at_the_largest_index",
                        {{"refclk_param_start_index", "2147483647"},
                         {"refclk_param_end_index", "2147483647"},
                         {"refclk_param_src_index", "2147483647"},
                         {"refclk_param_pin_index", "3"}},
                        k_died, {}, "2147483647pllin_msel = \"SEL_2\";\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
