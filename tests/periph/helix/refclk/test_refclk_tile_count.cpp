// The number of IO tiles a refclk group's network must be allowed to span.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "periph/helix/refclk_fixture.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using ::testing::ElementsAre;

struct pll_tiles_case {
  const char* name;
  refclk_lane_counts lanes;
  int tiles;
};
void PrintTo(const pll_tiles_case& c, std::ostream* os) { *os << c.name; }

class refclk_pll_tiles : public test::refclk_test, public ::testing::WithParamInterface<pll_tiles_case> {};

TEST_P(refclk_pll_tiles, counts_command_and_data_tiles) {
  EXPECT_EQ(REFCLK_INPUT_GEN6::pll_tiles(GetParam().lanes), GetParam().tiles);
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_pll_tiles,
    ::testing::Values(pll_tiles_case{"nothing", {0, 0, 0, 0}, 0},
                      // The command tile's two free lanes take the one data lane: data -1.
                      pll_tiles_case{"two_command_lanes_one_other", {0, 0, 1, 2}, 1},
                      pll_tiles_case{"three_command_lanes_five_data", {2, 2, 1, 3}, 2},
                      pll_tiles_case{"a_full_command_tile", {0, 0, 1, 4}, 2},
                      pll_tiles_case{"command_lanes_alone", {0, 0, 0, 3}, 1},
                      // Only x4-and-other lanes fill the command tile: the x18 lanes take a
                      // tile of their own.
                      pll_tiles_case{"one_command_lane_and_x18_lanes", {0, 2, 0, 1}, 2},
                      pll_tiles_case{"x36_and_x18", {4, 2, 3, 0}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

class refclk_tile_count : public test::refclk_test {
 protected:
  void SetUp() override {
    refclk_test::SetUp();
    for (const char* text : {"DQ_GRP", "IO_LANE", "DQ_X18", "DQ_X36", "LANE_TYPE", "ADDR_CMD_LANE", "DQ_X4",
                             "RDATA_EN_SRC_ID", "IO_PAD", "ADDR_CMD_GRP", "TILE_CTRL", "EMIF_GROUP"})
      (void)sym(text);
  }
  FPP_CELL* new_cell(const char* type, const std::string& name, FPP_CELL* parent = nullptr,
                     unsigned payload = FPP_NO_PAYLOAD) {
    FPP_CELL* c = design.create_cell(sym(type), payload, name);
    if (parent) parent->add_child(c);
    return c;
  }
  // A DQ group (with a requirement, or none) of `lanes` lanes with `pads` pads each; answers
  // its lane cells.
  std::vector<FPP_CELL*> dq_group(const char* requirement, int lanes, int pads, long long source = -1) {
    FPP_CELL* group = new_cell("DQ_GRP", "dq" + std::to_string(design.cells().size()));
    if (requirement) group->add_requirement(FPP_REQUIREMENT(sym(requirement), FPP_NULL, 1, 0));
    std::vector<FPP_CELL*> out;
    for (int l = 0; l < lanes; ++l) {
      FPP_CELL* lane = new_cell("IO_LANE", group->name() + "_lane", group);
      if (source >= 0) lane->add_requirement(FPP_REQUIREMENT(sym("RDATA_EN_SRC_ID"), source, 1, 0));
      for (int p = 0; p < pads; ++p) new_cell("IO_PAD", lane->name() + "_pad", lane);
      out.push_back(lane);
    }
    return out;
  }
  // The lane's place in the memory interface's RTL, in `bits` bits.
  static void set_rtl_place(CDB_ATOM_NODE* lane, unsigned place, int bits = 9) {
    std::vector<bool> vector;
    for (int bit = 0; bit < bits; ++bit) vector.push_back(((place >> bit) & 1) != 0);
    cga_current_interface()->set_bit_vector_data(lane, 29938, CGA_BIT_VECTOR(vector));
  }
  // A pad cell under the lane, which the user put on the pad of the tile's first IO cluster.
  void constrain_pad(FPP_CELL* lane, std::size_t tile) {
    CDB_ATOM_NODE* pad = b().atom(lane->name() + "_pad", "IO_PAD");
    new_cell("IO_PAD", pad->get_name(), lane, pad->get_id());
    PERIPH_FLOW_ENV::get().location_constraints().add(
        pad, tiles.at(tile).clusters[0].location->children(sym("IO_PAD")).at(0));
  }
  static refclk_cell_set set_of(const std::vector<std::vector<FPP_CELL*>>& groups) {
    refclk_cell_set out;
    for (const auto& g : groups) out.insert(g.begin(), g.end());
    return out;
  }
};

// No tile holds more than four address/command lanes.
TEST_F(refclk_tile_count, five_command_lanes_are_an_internal_error) {
  const host::internal_error e = test::expect_internal_error([] { (void)REFCLK_INPUT_GEN6::pll_tiles({0, 0, 0, 5}); });
  EXPECT_EQ(e.text, "lanes_in_addr_cmd_tile <= LANES_PER_TILE");
  EXPECT_EQ(e.module, "HELIX");
}

TEST_F(refclk_tile_count, x4_groups_share_lanes_of_twelve_pads) {
  const auto counted = [&](int groups, std::vector<long long> sources = {}) {
    std::vector<std::vector<FPP_CELL*>> lanes;
    for (int g = 0; g < groups; ++g)
      lanes.push_back(dq_group("DQ_X4", 1, 6, sources.empty() ? 5 : sources[static_cast<std::size_t>(g)]));
    return REFCLK_INPUT_GEN6::count_group_lanes(set_of(lanes)).other;
  };
  EXPECT_EQ(counted(2), 1);  // 12 pads fill one lane
  EXPECT_EQ(counted(3), 1);  // the third overflows: one lane counted, the sum starts again
  EXPECT_EQ(counted(4), 2);
  EXPECT_EQ(counted(3, {1, 2, 2}), 1);  // the sum carries across sources
}

TEST_F(refclk_tile_count, lanes_by_group_kind) {
  FPP_CELL* cmd_group = new_cell("ADDR_CMD_GRP", "cmd");
  FPP_CELL* cmd_lane = new_cell("IO_LANE", "cmd_lane", cmd_group);
  cmd_lane->add_requirement(FPP_REQUIREMENT(sym("LANE_TYPE"), sym("ADDR_CMD_LANE"), 1, 0));
  const auto x36 = dq_group("DQ_X36", 3, 1);
  const auto x18 = dq_group("DQ_X18", 1, 1);
  const auto plain = dq_group(nullptr, 2, 1);
  refclk_cell_set lanes = set_of({x36, x18, plain});
  lanes.insert(cmd_lane);
  EXPECT_EQ(REFCLK_INPUT_GEN6::count_group_lanes(lanes), (refclk_lane_counts{3, 2, 1, 1}));
  FPP_CELL* empty_x4 = new_cell("DQ_GRP", "empty");
  empty_x4->add_requirement(FPP_REQUIREMENT(sym("DQ_X4"), FPP_NULL, 1, 0));
  FPP_CELL* stray = new_cell("IO_PAD", "stray", empty_x4);
  EXPECT_EQ(test::expect_internal_error([&] { REFCLK_INPUT_GEN6::count_group_lanes(refclk_cell_set{stray}); }).text,
            "lane_cell");
}

TEST_F(refclk_tile_count, partly_used_tiles_of_a_merge_group_share_when_they_fit) {
  make_modules();
  const auto pll_with_data_lanes = [&](const std::string& name, int lanes, unsigned merge_group) {
    CDB_ATOM_NODE* p = pll(name);
    design.create_cell(sym("IOPLL"), p->get_id(), name)->set_merge_group(merge_group);
    std::vector<std::vector<FPP_CELL*>> groups;
    for (int l = 0; l < lanes; ++l) groups.push_back(dq_group(nullptr, 1, 1));
    return std::pair{p->get_id(), set_of(groups)};
  };
  EXPECT_EQ(module->merge_group_tile_count({pll_with_data_lanes("a", 1, 0), pll_with_data_lanes("b", 3, 0)}), 1);
  EXPECT_EQ(module->merge_group_tile_count({pll_with_data_lanes("c", 2, 0), pll_with_data_lanes("d", 3, 0)}), 2);
  // Never fewer tiles than merge groups.
  EXPECT_EQ(module->merge_group_tile_count({pll_with_data_lanes("e", 0, 0), pll_with_data_lanes("f", 0, 1)}), 2);
  const auto lone = pll_with_data_lanes("g", 1, FPP_NO_MERGE_GROUP);
  EXPECT_EQ(test::expect_internal_error([&] { module->merge_group_tile_count({lone}); }).text,
            "pll_merge_group_id != -1");
}

TEST_F(refclk_tile_count, constrained_pads_span_their_tiles) {
  column(1, 4);
  ASSERT_TRUE(create_device());
  // Two lanes whose pads the user put in tiles 0 and 2, one in a region around tile 3.
  std::vector<FPP_CELL*> lanes;
  PFLOW_LOCATION_CONSTRAINTS& constraints = PERIPH_FLOW_ENV::get().location_constraints();
  for (int tile : {2, 0, 3}) {
    FPP_CELL* group = new_cell("DQ_GRP", "g" + std::to_string(tile));
    lanes.push_back(new_cell("IO_LANE", "l" + std::to_string(tile), group));
    CDB_ATOM_NODE* pad_atom = b().atom("pad" + std::to_string(tile), "IO_PAD");
    new_cell("IO_PAD", pad_atom->get_name(), lanes.back(), pad_atom->get_id());
    const FPP_LOCATION* cluster = tiles[static_cast<std::size_t>(tile)].clusters[1].location;
    if (tile == 3) constraints.add_region(pad_atom, {{0, 4, 2, 4}});
    else constraints.add(pad_atom, cluster->children(sym("IO_PAD")).at(0));
  }
  bool all = false;
  int column_index = 7;
  EXPECT_EQ(module->constrained_tile_count(all, column_index, {lanes[0], lanes[1]}), 3);  // tiles 0 to 2
  EXPECT_TRUE(all);
  EXPECT_EQ(column_index, 1);
  EXPECT_EQ(module->constrained_tile_count(all, column_index, lanes), 4);
  FPP_CELL* free_lane = new_cell("IO_LANE", "free", new_cell("DQ_GRP", "free_group"));
  EXPECT_EQ(module->constrained_tile_count(all, column_index, {lanes[1], free_lane}), 1);
  EXPECT_FALSE(all);
  EXPECT_EQ(test::expect_internal_error([&] { module->constrained_tile_count(all, column_index, {free_lane->parent()}); })
                .text,
            "grp_cell");
}

TEST_F(refclk_tile_count, counted_pads_alone_without_intermediate_tiles) {
  setting("refclk_include_intermediat_unused_tiles_in_constrained_tile_count", "off");
  column(1, 3);
  ASSERT_TRUE(create_device());
  std::vector<FPP_CELL*> lanes;
  for (int tile : {0, 2}) {
    CDB_ATOM_NODE* pad_atom = b().atom("pad" + std::to_string(tile), "IO_PAD");
    lanes.push_back(new_cell("IO_LANE", "l", new_cell("DQ_GRP", "g")));
    new_cell("IO_PAD", "p", lanes.back(), pad_atom->get_id());
    PERIPH_FLOW_ENV::get().location_constraints().add(
        pad_atom, tiles[static_cast<std::size_t>(tile)].clusters[0].location->children(sym("IO_PAD")).at(0));
  }
  bool all = false;
  int column_index = 7;
  EXPECT_EQ(module->constrained_tile_count(all, column_index, lanes), 2);
  EXPECT_EQ(column_index, -1);
}

// Pads constrained in two columns span no tiles between them: each tile counts once.
TEST_F(refclk_tile_count, pads_constrained_in_two_columns_count_their_tiles_alone) {
  column(1, 1);
  column(2, 3);
  ASSERT_TRUE(create_device());
  std::vector<FPP_CELL*> lanes;
  for (std::size_t tile : {0u, 3u}) {  // the first of column 1, the last of column 2
    lanes.push_back(new_cell("IO_LANE", "l" + std::to_string(tile), new_cell("DQ_GRP", "g")));
    constrain_pad(lanes.back(), tile);
  }
  bool all = false;
  int column_index = 7;
  EXPECT_EQ(module->constrained_tile_count(all, column_index, lanes), 2);
  EXPECT_TRUE(all);
  EXPECT_EQ(column_index, -1);
}

// A region is matched against each tile's first pin cluster: a tile without bonded pins
// has none and is passed over.
TEST_F(refclk_tile_count, a_region_passes_over_tiles_without_bonded_pins) {
  host::periph::io_tile_builder tb(dev());
  tiles.push_back(tb.tile("UNBONDED", 1, 1, {0, 1}, 1393, DEV_ILLEGAL_GLOBAL_ID, false));
  tiles.push_back(tb.tile("BONDED", 1, 2));
  ASSERT_TRUE(create_device());
  CDB_ATOM_NODE* pad = b().atom("pad", "IO_PAD");
  const FPP_CELL* pad_cell = new_cell("IO_PAD", "pad", nullptr, pad->get_id());
  PERIPH_FLOW_ENV::get().location_constraints().add_region(pad, {{0, 0, 2, 2}});
  EXPECT_EQ(module->pad_cell_refclk_location(pad_cell),
            dev().fpp.get_location_by_payload(static_cast<unsigned>(tiles[1].refclk)));
}

// Constrained pads that span more tiles than the IOPLL's lanes need set the count, though
// other lanes are free.
TEST_F(refclk_tile_count, constrained_pads_beyond_the_iopll_count_set_it) {
  setting("refclk_relaxed_tile_count", "on");
  column(1, 4);
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(rc, k_oport_clkout, p, k_iport_cascade);
  ASSERT_TRUE(create_device());
  // Four x36 lanes (a tile), each in a group of its own: the first two put in tiles 0 and 2.
  for (std::size_t i = 0; i < emifs[0].lanes.size(); ++i) {
    FPP_CELL* dq = new_cell("DQ_GRP", "dq");
    dq->add_requirement(FPP_REQUIREMENT(sym("DQ_X36"), FPP_NULL, 1, 0));
    FPP_CELL* lane = new_cell("IO_LANE", emifs[0].lanes[i]->get_name(), dq, emifs[0].lanes[i]->get_id());
    if (i < 2) constrain_pad(lane, 2 * i);
  }
  std::vector<FPP_CELL*> lanes;
  EXPECT_EQ(module->required_tile_count({rc->get_id()}, lanes), 3);
}

// Families 28 and 29 read a lane's place from an attribute of their own when the common one
// is absent; the other families' attribute is none of theirs.
TEST_F(refclk_tile_count, rows_read_the_lane_place_from_their_own_attribute) {
  use_family(28);
  make_modules();
  FPP_CELL* dq = new_cell("DQ_GRP", "dq", new_cell("EMIF_GROUP", "emif"));
  const auto lane_placed_by = [&](const std::string& name, int attribute) {
    CDB_ATOM_NODE* atom = b().atom(name, "IO_12_LANE");
    const std::vector<bool> place_8{false, false, false, true};  // RTL tile 1
    cga_current_interface()->set_bit_vector_data(atom, attribute, CGA_BIT_VECTOR(place_8));
    return new_cell("IO_LANE", name, dq, atom->get_id());
  };
  int count = 0;
  bool applies = true;
  module->rtl_lane_tile_count(count, applies, {lane_placed_by("own", 2062)});
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(applies);
  FPP_CELL* other = lane_placed_by("other", 29561);
  EXPECT_EQ(test::expect_internal_error([&] { module->rtl_lane_tile_count(count, applies, {other}); }).text,
            "enum_valid");
}

TEST_F(refclk_tile_count, rtl_lane_grouping) {
  make_modules();
  const auto lane = [&](const std::string& name, FPP_CELL* parent, int rtl_place) {
    CDB_ATOM_NODE* atom = b().atom(name, "IO_12_LANE");
    std::vector<bool> bits;
    for (int bit = 0; bit < 9; ++bit) bits.push_back(((rtl_place >> bit) & 1) != 0);
    cga_current_interface()->set_bit_vector_data(atom, 29938, CGA_BIT_VECTOR(bits));
    return new_cell("IO_LANE", name, parent, atom->get_id());
  };
  // EMIF 1: a tile of three lanes; EMIF 2: one lane; together they fit one tile.
  FPP_CELL* emif1 = new_cell("EMIF_GROUP", "emif1");
  FPP_CELL* emif2 = new_cell("EMIF_GROUP", "emif2");
  std::vector<FPP_CELL*> lanes{lane("a0", new_cell("DQ_GRP", "d1", emif1), 0)};
  lanes.push_back(lane("a1", lanes[0]->parent(), 1));
  lanes.push_back(lane("a2", lanes[0]->parent(), 9));  // RTL tile 1
  lanes.push_back(lane("b0", new_cell("DQ_GRP", "d2", emif2), 3));
  int count = 0;
  bool applies = true;
  module->rtl_lane_tile_count(count, applies, lanes);
  EXPECT_EQ(count, 2);  // three (tile, EMIF) keys less one pair
  EXPECT_FALSE(applies);

  // A command tile whose controller groups its lanes makes the count apply.
  FPP_CELL* cmd = new_cell("ADDR_CMD_GRP", "cmd", emif1);
  CDB_ATOM_NODE* controller = b().atom("tc", "TILE_CTRL");
  new_cell("TILE_CTRL", "tc", cmd, controller->get_id());
  lanes.push_back(lane("c0", cmd, 2));
  EXPECT_EQ(test::expect_internal_error([&] { module->rtl_lane_tile_count(count, applies, lanes); }).text,
            "enum_valid");
  cga_current_interface()->set_enum_data(controller, 57315, 3);
  module->rtl_lane_tile_count(count, applies, lanes);
  EXPECT_TRUE(applies);

  CDB_ATOM_NODE* bare = b().atom("bare", "IO_12_LANE");
  FPP_CELL* bare_lane = new_cell("IO_LANE", "bare", lanes[0]->parent(), bare->get_id());
  EXPECT_EQ(test::expect_internal_error([&] { module->rtl_lane_tile_count(count, applies, {bare_lane}); }).text,
            "enum_valid");
  cga_current_interface()->set_bit_vector_data(bare, 29561, CGA_BIT_VECTOR());
  const host::internal_error e = test::expect_internal_error([&] { module->rtl_lane_tile_count(count, applies, {bare_lane}); });
  EXPECT_EQ(e.text, "num_bits <= BIT_STORE_SIZE && start_idx < size()");
  EXPECT_EQ(e.module, "HELIX");
}

TEST_F(refclk_tile_count, rtl_lane_grouping_can_be_turned_off) {
  setting("emif_preserve_rtl_lane_tile_grouping", "off");
  make_modules();
  int count = 0;
  bool applies = true;
  module->rtl_lane_tile_count(count, applies, {nullptr});  // no lane is looked at
  EXPECT_EQ(count, -1);
  EXPECT_FALSE(applies);
}

struct offset_case {
  const char* name;
  const char* offset;
  int tiles;
  std::vector<int> columns = {1};  // the tiles of each column, from x 1 on
};
void PrintTo(const offset_case& c, std::ostream* os) { *os << c.name; }

class refclk_group_tiles : public refclk_tile_count, public ::testing::WithParamInterface<offset_case> {};

// Two PLLs of one tile each on one refclk atom, in a column of one tile unless said. The
// count stops at the longest column; the offset is added past it, but the count stays
// within 0 to INT_MAX.
TEST_P(refclk_group_tiles, stop_at_the_column_and_add_the_offset) {
  setting("refclk_tile_count_offset", GetParam().offset);
  for (std::size_t c = 0; c < GetParam().columns.size(); ++c) column(static_cast<int>(c) + 1, GetParam().columns[c]);
  CDB_ATOM_NODE* clk = pin("clk");
  emif_pll("p1", clk);
  emif_pll("p2", clk);
  ASSERT_TRUE(create_device());
  for (const host::periph::emif& e : emifs) host::periph::create_emif_cells(design, e, "emif");
  ASSERT_TRUE(create_and_alter_design());
  const std::vector<FPP_CELL*> groups = design.cells_of_type(sym("REFCLK_GROUP"));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0]->has_requirement(sym("NUM_TILES"), GetParam().tiles));
  EXPECT_EQ(groups[0]->links_on_port(sym("REFCLK2LANE")).size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_group_tiles,
                         ::testing::Values(offset_case{"no_offset", "0", 1}, offset_case{"offset_one", "1", 2},
                                           offset_case{"a_large_offset", "1000000", 1000001},
                                           offset_case{"the_largest_that_fits", "2147483646", INT_MAX},
                                           offset_case{"int_max_stops_at_int_max", "2147483647", INT_MAX},
                                           offset_case{"minus_one_leaves_none", "-1", 0},
                                           offset_case{"below_none_stops_at_none", "-3", 0},
                                           offset_case{"int_min_stops_at_none", "-2147483648", 0},
                                           offset_case{"the_longest_column_between_shorter_ones", "0", 2, {1, 3, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lanes' RTL places: each lane's tile is its place (the first nine bits of its attribute)
// divided by 8, counted once per EMIF group; EMIF groups whose partly used tiles fit in one
// count once, each with the one that wastes least. The count applies once any EMIF group's
// address/command tile controller groups its lanes (mode 3).
struct rtl_lane {
  int emif;
  unsigned place;
  bool command = false;  // in the EMIF's address/command group
};
struct rtl_case {
  const char* name;
  std::vector<rtl_lane> lanes;
  int count;
  int grouped_emif = 0;  // the EMIF group whose command tile controller groups its lanes; 0 none
};
void PrintTo(const rtl_case& c, std::ostream* os) { *os << c.name; }

class refclk_rtl_tiles : public refclk_tile_count, public ::testing::WithParamInterface<rtl_case> {};

TEST_P(refclk_rtl_tiles, by_place_and_emif_group) {
  make_modules();
  std::map<int, FPP_CELL*> dq_of, command_of;
  std::vector<FPP_CELL*> lanes;
  std::vector<CDB_ATOM_NODE*> controllers;
  for (const rtl_lane& l : GetParam().lanes) {
    std::map<int, FPP_CELL*>& parents = l.command ? command_of : dq_of;
    if (!parents.count(l.emif)) {
      FPP_CELL* emif = nullptr;
      for (FPP_CELL* c : design.cells_of_type(sym("EMIF_GROUP")))
        if (c->name() == "emif" + std::to_string(l.emif)) emif = c;
      if (!emif) emif = new_cell("EMIF_GROUP", "emif" + std::to_string(l.emif));
      parents[l.emif] = new_cell(l.command ? "ADDR_CMD_GRP" : "DQ_GRP", "g", emif);
      if (l.command) {
        controllers.push_back(b().atom("tc" + std::to_string(l.emif), "TILE_CTRL"));
        cga_current_interface()->set_enum_data(controllers.back(), 57315, l.emif == GetParam().grouped_emif ? 3 : 1);
        new_cell("TILE_CTRL", "tc", parents[l.emif], controllers.back()->get_id());
      }
    }
    CDB_ATOM_NODE* atom = b().atom("lane" + std::to_string(lanes.size()), "IO_12_LANE");
    set_rtl_place(atom, l.place, 10);
    lanes.push_back(new_cell("IO_LANE", "lane", parents[l.emif], atom->get_id()));
  }
  int count = 0;
  bool applies = true;
  module->rtl_lane_tile_count(count, applies, lanes);
  EXPECT_EQ(count, GetParam().count);
  EXPECT_EQ(applies, GetParam().grouped_emif != 0);
}

INSTANTIATE_TEST_SUITE_P(
    all, refclk_rtl_tiles,
    ::testing::Values(
        rtl_case{"places_0_to_7_are_one_tile", {{1, 0}, {1, 3}, {1, 5}, {1, 7}}, 1},
        rtl_case{"place_8_starts_the_next", {{1, 7}, {1, 8}}, 2},
        rtl_case{"the_tenth_bit_is_not_read", {{1, 512 + 3}, {1, 2}}, 1},
        rtl_case{"one_tile_per_emif_group", {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}, 2},
        // Three lanes and one fill a tile.
        rtl_case{"partly_used_tiles_that_fit", {{1, 0}, {1, 1}, {1, 2}, {2, 0}}, 1},
        rtl_case{"partly_used_tiles_that_do_not_fit", {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}, 2},
        // 1 lane pairs with 3 (no waste) before 2; then 2 and 2.
        rtl_case{"the_least_waste_pairs_first",
                 {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}},
                 2},
        // A command group's lanes make a key but not the EMIF group's smallest count.
        rtl_case{"command_lanes_keep_a_full_tile", {{1, 0, true}, {2, 0}, {2, 1}}, 2},
        rtl_case{"the_first_command_tile_grouped_applies", {{1, 0, true}, {2, 0, true}}, 2, 1},
        rtl_case{"the_last_command_tile_grouped_applies", {{1, 0, true}, {2, 0, true}}, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The RTL grouping raises the count only where an address/command tile controller groups
// its lanes (mode 3).
struct rtl_mode_case {
  const char* name;
  int mode;
  int tiles;
  int family = 15;
  int mode_attribute = 57315;  // of the tile controller, by family
  bool in_memory_interface_group = true;
};
void PrintTo(const rtl_mode_case& c, std::ostream* os) { *os << c.name; }

class refclk_rtl_applies : public refclk_tile_count, public ::testing::WithParamInterface<rtl_mode_case> {};

TEST_P(refclk_rtl_applies, raises_the_group_count) {
  use_family(GetParam().family);
  column(1, 4);
  emif_pll("p", pin("clk"));
  const host::periph::emif& e = emifs[0];
  ASSERT_TRUE(create_device());
  // Lane 0 in the address/command group with the tile controller, lanes 1 to 3 an x36 group;
  // the lanes' RTL places in four tiles.
  FPP_CELL* emif = GetParam().in_memory_interface_group ? new_cell("EMIF_GROUP", "emif") : nullptr;
  FPP_CELL* command = new_cell("ADDR_CMD_GRP", "cmd", emif);
  new_cell("TILE_CTRL", "tc", command, e.tile_ctrl->get_id());
  cga_current_interface()->set_enum_data(netlist().find_atom(e.tile_ctrl->get_id()), GetParam().mode_attribute,
                                         GetParam().mode);
  FPP_CELL* dq = new_cell("DQ_GRP", "dq", emif);
  dq->add_requirement(FPP_REQUIREMENT(sym("DQ_X36"), FPP_NULL, 1, 0));
  for (std::size_t i = 0; i < e.lanes.size(); ++i) {
    CDB_ATOM_NODE* lane = netlist().find_atom(e.lanes[i]->get_id());
    set_rtl_place(lane, static_cast<unsigned>(8 * i));
    new_cell("IO_LANE", lane->get_name(), i == 0 ? command : dq, lane->get_id());
  }
  ASSERT_TRUE(create_and_alter_design());
  const std::vector<FPP_CELL*> groups = design.cells_of_type(sym("REFCLK_GROUP"));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0]->has_requirement(sym("NUM_TILES"), GetParam().tiles));
}

INSTANTIATE_TEST_SUITE_P(all, refclk_rtl_applies,
                         ::testing::Values(rtl_mode_case{"grouped", 3, 4}, rtl_mode_case{"not_grouped", 1, 1},
                                           rtl_mode_case{"grouped_on_family_52", 3, 4, 52, 2025},
                                           rtl_mode_case{"grouped_on_family_54", 3, 4, 54},
                                           // No lane is in a memory interface's group: no RTL tile.
                                           rtl_mode_case{"grouped_outside_a_memory_interface", 3, 1, 15, 57315, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A group whose pads the user put in one column may span no more tiles than that column
// has, however long another column is.
TEST_F(refclk_tile_count, a_constrained_group_stops_at_its_own_column) {
  setting("refclk_relaxed_tile_count", "on");
  column(1, 2);
  column(2, 4);
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  for (const char* more : {"p_b", "p_c"}) emifs.push_back(host::periph::add_emif(netlist(), p, more));
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(rc, k_oport_clkout, p, k_iport_cascade);
  ASSERT_TRUE(create_device());
  // Twelve x36 lanes (three tiles); the first lane's pad is put in the short column.
  for (const host::periph::emif& e : emifs) {
    FPP_CELL* dq = new_cell("DQ_GRP", "dq");
    dq->add_requirement(FPP_REQUIREMENT(sym("DQ_X36"), FPP_NULL, 1, 0));
    for (const CDB_ATOM_NODE* lane : e.lanes) {
      FPP_CELL* lane_cell = new_cell("IO_LANE", lane->get_name(), dq, lane->get_id());
      CDB_ATOM_NODE* pad = b().atom(lane->get_name() + "_pad", "IO_PAD");
      new_cell("IO_PAD", pad->get_name(), lane_cell, pad->get_id());
      if (lane == emifs[0].lanes[0])
        PERIPH_FLOW_ENV::get().location_constraints().add(pad, tiles[0].clusters[0].location->children(sym("IO_PAD")).at(0));
    }
  }
  std::vector<FPP_CELL*> lanes;
  EXPECT_EQ(module->required_tile_count({rc->get_id()}, lanes), 2);
  EXPECT_EQ(lanes.size(), 12u);
}

// Two IOPLLs of one merge group, one data lane each: a tile each when counted per IOPLL, one
// shared tile when counted by merge group. Unset, the setting counts per IOPLL where the
// host relaxes its refclk checks or the family is none of 15, 52 and 54.
struct relaxed_case {
  const char* name;
  const char* relaxed;  // null: unset
  int tiles;
  bool host_relaxes_checks = false;
  int family = 15;
};
void PrintTo(const relaxed_case& c, std::ostream* os) { *os << c.name; }

class refclk_relaxed_count : public refclk_tile_count, public ::testing::WithParamInterface<relaxed_case> {
 protected:
  void TearDown() override {
    PCC_ENV::get().set_relax_refclk_checks(false);
    refclk_tile_count::TearDown();
  }
};

TEST_P(refclk_relaxed_count, chooses_how_the_iopll_lanes_are_counted) {
  use_family(GetParam().family);
  if (GetParam().relaxed) setting("refclk_relaxed_tile_count", GetParam().relaxed);
  PCC_ENV::get().set_relax_refclk_checks(GetParam().host_relaxes_checks);
  column(1, 3);
  CDB_ATOM_NODE* rc = refclk("rc");
  std::vector<std::pair<CDB_ATOM_NODE*, host::periph::emif>> plls;
  for (const char* name : {"p1", "p2"}) {
    CDB_ATOM_NODE* p = pll(name);
    drive(rc, k_oport_clkout, p, k_iport_cascade);
    plls.emplace_back(p, host::periph::add_emif(netlist(), p, name, 1));
  }
  ASSERT_TRUE(create_device());
  for (const auto& [p, e] : plls) {
    new_cell("IOPLL", p->get_name(), nullptr, p->get_id())->set_merge_group(3);
    new_cell("IO_LANE", "lane", new_cell("DQ_GRP", "dq"), e.lanes.at(0)->get_id());
  }
  std::vector<FPP_CELL*> lanes;
  EXPECT_EQ(module->required_tile_count({rc->get_id()}, lanes), GetParam().tiles);
}

INSTANTIATE_TEST_SUITE_P(all, refclk_relaxed_count,
                         ::testing::Values(relaxed_case{"per_iopll", "on", 2}, relaxed_case{"by_merge_group", "off", 1},
                                           relaxed_case{"per_iopll_where_the_host_relaxes_checks", nullptr, 2, true},
                                           relaxed_case{"by_merge_group_unset_on_family_15", nullptr, 1},
                                           relaxed_case{"by_merge_group_unset_on_family_52", nullptr, 1, false, 52},
                                           relaxed_case{"by_merge_group_unset_on_family_54", nullptr, 1, false, 54},
                                           relaxed_case{"per_iopll_unset_on_other_families", nullptr, 2, false, 66}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every load of a group's clock outputs has its entry in the count by IOPLL, one that is no
// IOPLL without lanes; counted by merge group, each entry must have an IOPLL cell.
TEST_F(refclk_tile_count, a_load_that_is_no_iopll_has_no_cell_to_count_by_merge_group) {
  column(1, 1);
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  CDB_ATOM_NODE* rc = refclk("rc");
  drive(rc, k_oport_clkout, p, k_iport_cascade);
  drive(rc, k_oport_clkout, b().atom("core", "CORE_PLL"), k_iport_cascade);
  ASSERT_TRUE(create_device());
  new_cell("IOPLL", "p", nullptr, p->get_id())->set_merge_group(3);
  host::periph::create_emif_cells(design, emifs[0], "emif");
  std::vector<FPP_CELL*> lanes;
  EXPECT_EQ(test::expect_internal_error([&] { (void)module->required_tile_count({rc->get_id()}, lanes); }).text,
            "pll_cell");
}

}  // namespace
