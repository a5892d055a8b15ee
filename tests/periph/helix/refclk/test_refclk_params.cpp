// The settings of a refclk network's tiles, computed as pure functions, and their text form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/netlist/cga.h"
#include "host/runtime/fio.h"
#include "host/runtime/msg.h"
#include "periph/helix/refclk/refclk_gen6_param_util.h"
#include "periph/helix/refclk_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The settings of a record that differ from a fresh record's, as "field=value" in field order.
std::string changed(const REFCLK_TILE_PARAMS& p) {
  // A default-constructed record is the baseline, so a setting is listed when it differs from the
  // fresh value rather than when it is nonzero; a record equal to a fresh one gives an empty
  // string.
  const REFCLK_TILE_PARAMS fresh;
  std::string out;
  // The field table pairs each setting's name with a pointer to its int member, so the output
  // follows table order, the same order in which the last test matches host attribute numbers to
  // names.
  for (const refclk_tile_param_field& f : k_refclk_tile_param_fields)
    if (p.*f.member != fresh.*f.member) out += (out.empty() ? "" : " ") + std::string(f.name) + "=" + std::to_string(p.*f.member);
  return out;
}

// One string per record, in record order, so index i of the result is tile start + i; records that
// change nothing give empty strings, which ElementsAreArray still matches.
std::vector<std::string> changed(const std::vector<REFCLK_TILE_PARAMS>& params) {
  std::vector<std::string> out;
  for (const REFCLK_TILE_PARAMS& p : params) out.push_back(changed(p));
  return out;
}

// Ids of the messages posted so far, in posting order; tests compare the whole list, so an extra
// or repeated message fails them.
std::vector<unsigned> posted_ids() {
  std::vector<unsigned> ids;
  for (const auto& m : host::msg::posted()) ids.push_back(m.id);
  return ids;
}

// Fixture for the non-parameterized tests; it adds nothing to test::host_test.
class refclk_params : public test::host_test {};

// One network to compute and the settings each of its tiles must end up with.
struct network_case {
  const char* name;
  // start and end are inclusive tile indices, driver is the driving tile's index, pad is 22 to 25
  // in the pin cases and -1 in the cascade cases, and kind is 1 for the pin cases and 2 for the
  // cascade cases.
  int start, end, driver, pad, kind;
  // True only for the upward cascades.
  bool direction;
  std::vector<std::string> tiles;  // changed settings by position
};
// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const network_case& c, std::ostream* os) { *os << c.name; }

class refclk_network : public test::host_test, public ::testing::WithParamInterface<network_case> {};

// Each case computes one whole network and compares every tile's changed settings by position, so
// a setting on the wrong tile fails even when the overall set of settings is right.
TEST_P(refclk_network, settings_of_every_tile) {
  const network_case& c = GetParam();
  std::vector<REFCLK_TILE_PARAMS> params;
  // The prefix "p" and the null suffix are passed only so the loop below can check that every
  // record carries them as given.
  ASSERT_TRUE(helix_compute_refclk_tile_params(c.start, c.end, c.driver, c.pad, c.kind, c.direction, params, "p",
                                               nullptr));
  // One record per tile from start to end inclusive, e.g. start 2 and end 5 give four.
  ASSERT_EQ(params.size(), c.tiles.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // The cast is needed because i is a size_t; record i must belong to tile start + i, so records
    // run upward through the indices.
    EXPECT_EQ(params[i].tile, c.start + static_cast<int>(i));
    EXPECT_STREQ(params[i].prefix, "p");
    EXPECT_EQ(params[i].suffix, nullptr);
  }
  EXPECT_THAT(changed(params), ElementsAreArray(c.tiles));
  // Networks in this range post no message, unlike the nine-tile case further down.
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

// Pad 23 gives clkpin_select=1, pad 24 gives 2, pad 25 gives 3, and pad 22 leaves the fresh value;
// tnum is the tile count minus one on every tile, and location counts down from it, so the last
// tile's location 0 equals the fresh value and never shows.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_network,
    ::testing::Values(
        network_case{"pin_one_tile", 0, 0, 0, 23, 1, false,
                     {"refclk0in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 clkpin_select=1 "
                      "refclk_2_up_n=0 refclk_3_up_n=0"}},
        // Driven below the PLL tile: both up switches on the way, the PLL tile included.
        network_case{"pin_four_tiles_from_bottom", 2, 5, 2, 22, 1, false,
                     {"pllin_msel=0 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_tp_upen=1 refclk_2_up_n=0 tnum=3 location=3",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk1_tp_dwnen=1 refclk3_tp_upen=1 refclk3_btm_upen=1 refclk_2_up_n=0 tnum=3 location=2",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk1_btm_upen=1 refclk_2_up_n=0 refclk_3_up_n=0 tnum=3 location=1",
                      "pllin_msel=3 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=3"}},
        // Driven from the top: the route stops above the PLL tile, which takes it from above.
        network_case{"pin_four_tiles_from_top", 0, 3, 3, 25, 1, false,
                     {"pllin_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=3 location=3",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk3_muxin_en=1 refclk1_tp_dwnen=1 refclk_2_up_n=0 tnum=3 location=2 refclk3_dwn=1",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk1_btm_upen=1 "
                      "refclk3_tp_dwnen=1 refclk3_btm_dwnen=1 refclk_2_up_n=0 tnum=3 location=1 refclk3_dwn=1",
                      "pllin_msel=3 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_btm_dwnen=1 clkpin_select=3 refclk_2_up_n=0 refclk_3_up_n=0 tnum=3"}},
        network_case{"pin_two_tiles_from_top", 0, 1, 1, 24, 1, false,
                     {"pllin_msel=1 refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk3_muxin_en=1 refclk1_tp_dwnen=1 refclk_2_up_n=0 tnum=1 location=1 refclk3_dwn=1",
                      "pllin_msel=3 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_btm_dwnen=1 clkpin_select=2 refclk_2_up_n=0 refclk_3_up_n=0 tnum=1"}},
        // One network of each further size, so that every setting the size gives a tile shows
        // (those the finish would set anyway aside).
        network_case{"pin_three_tiles_from_top", 1, 3, 3, 23, 1, false,
                     {"pllin_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=2 location=2",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk3_muxin_en=1 refclk1_tp_dwnen=1 refclk_2_up_n=0 tnum=2 location=1 refclk3_dwn=1",
                      "pllin_msel=3 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_btm_dwnen=1 clkpin_select=1 refclk_2_up_n=0 refclk_3_up_n=0 tnum=2"}},
        // The pin below the PLL tile: that tile still takes the refclk on refclk1, as from above.
        network_case{"pin_three_tiles_from_bottom", 1, 3, 1, 23, 1, false,
                     {"pllin_msel=0 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_tp_upen=1 clkpin_select=1 refclk_2_up_n=0 tnum=2 location=2",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk1_tp_dwnen=1 refclk3_tp_upen=1 refclk3_btm_upen=1 refclk_2_up_n=0 tnum=2 location=1",
                      "pllin_msel=3 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=2"}},
        // Refclk1 runs down from tile 1 into tile 0, which then takes no mux input.
        network_case{"pin_five_tiles_from_top", 0, 4, 4, 24, 1, false,
                     {"pllin_msel=1 refclk0in_msel=0 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk1_tp_dwnen=1 "
                      "refclk_2_up_n=0 refclk_3_up_n=0 tnum=4 location=4 refclk1_dwn=1",
                      "pllin_msel=3 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk1_tp_dwnen=1 refclk1_btm_dwnen=1 refclk_2_up_n=0 tnum=4 location=3 refclk3_dwn=1",
                      "pllin_msel=0 refclk2_muxin_en=1 refclk1_tp_upen=1 refclk1_btm_upen=1 refclk3_tp_dwnen=1 "
                      "refclk3_btm_dwnen=1 refclk_2_up_n=0 tnum=4 location=2 refclk3_dwn=1",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk1_btm_upen=1 "
                      "refclk3_tp_dwnen=1 refclk3_btm_dwnen=1 refclk_2_up_n=0 tnum=4 location=1 refclk3_dwn=1",
                      "pllin_msel=3 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_btm_dwnen=1 clkpin_select=2 refclk_2_up_n=0 refclk_3_up_n=0 tnum=4"}},
        network_case{"pin_six_tiles_from_bottom", 3, 8, 3, 25, 1, false,
                     {"pllin_msel=0 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_tp_upen=1 clkpin_select=3 refclk_2_up_n=0 tnum=5 location=5",
                      "pllin_msel=1 refclk0in_msel=0 refclk2_muxin_en=1 refclk1_tp_dwnen=1 refclk3_tp_upen=1 "
                      "refclk3_btm_upen=1 refclk_2_up_n=0 tnum=5 location=4 refclk1_dwn=1",
                      "pllin_msel=3 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk1_tp_dwnen=1 "
                      "refclk1_btm_dwnen=1 refclk3_tp_upen=1 refclk3_btm_upen=1 refclk_2_up_n=0 tnum=5 location=3",
                      "pllin_msel=0 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk1_tp_upen=1 refclk1_btm_upen=1 "
                      "refclk_2_up_n=0 refclk_3_up_n=0 tnum=5 location=2",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk1_btm_upen=1 refclk_2_up_n=0 refclk_3_up_n=0 tnum=5 location=1",
                      "pllin_msel=3 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=5"}},
        // Driven at the PLL tile itself; refclk2 runs down from tile 2 and refclk3 crosses into it.
        network_case{"pin_seven_tiles_from_the_pll_tile", 0, 6, 2, 22, 1, false,
                     {"pllin_msel=1 refclk0in_msel=0 refclk1in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk3_muxin_en=1 refclk1_tp_dwnen=1 refclk_3_up_n=0 tnum=6 location=6 refclk2_dwn=1",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk3_muxin_en=1 refclk1_btm_upen=1 "
                      "refclk2_tp_dwnen=1 refclk2_btm_dwnen=1 refclk_3_up_n=0 tnum=6 location=5 refclk2_dwn=1",
                      "pllin_msel=3 refclk3in_msel=2 refclk1_muxin_en=1 refclk3_muxin_en=1 refclk2_tp_dwnen=1 "
                      "refclk2_btm_dwnen=1 refclk3_tp_upen=1 ref3to2_en=1 tnum=6 location=4",
                      "pllin_msel=0 refclk1_muxin_en=1 refclk3_muxin_en=1 refclk2_tp_upen=1 refclk2_btm_upen=1 "
                      "refclk_3_up_n=0 tnum=6 location=3",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=0 refclk1_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk1_tp_dwnen=1 refclk2_tp_upen=1 refclk2_btm_upen=1 refclk_3_up_n=0 tnum=6 location=2",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk1_btm_upen=1 refclk_2_up_n=0 refclk_3_up_n=0 tnum=6 location=1",
                      "pllin_msel=3 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=6"}},
        network_case{"pin_eight_tiles_from_top", 2, 9, 9, 23, 1, false,
                     {"pllin_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk_2_up_n=0 "
                      "refclk_3_up_n=0 tnum=7 location=7",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 "
                      "refclk3_muxin_en=1 refclk1_tp_dwnen=1 refclk_3_up_n=0 tnum=7 location=6 refclk2_dwn=1",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk3_muxin_en=1 refclk1_btm_upen=1 "
                      "refclk2_tp_dwnen=1 refclk2_btm_dwnen=1 refclk_3_up_n=0 tnum=7 location=5 refclk2_dwn=1",
                      "pllin_msel=3 refclk1_muxin_en=1 refclk3_muxin_en=1 refclk2_tp_dwnen=1 refclk2_btm_dwnen=1 "
                      "ref3to2_en=1 tnum=7 location=4 refclk3_dwn=1",
                      "pllin_msel=0 refclk1_muxin_en=1 refclk2_tp_upen=1 refclk2_btm_upen=1 refclk3_tp_dwnen=1 "
                      "refclk3_btm_dwnen=1 tnum=7 location=3 refclk3_dwn=1",
                      "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=0 refclk1_muxin_en=1 refclk1_tp_dwnen=1 "
                      "refclk2_tp_upen=1 refclk2_btm_upen=1 refclk3_tp_dwnen=1 refclk3_btm_dwnen=1 tnum=7 location=2 "
                      "refclk3_dwn=1",
                      "pllin_msel=1 refclk0in_msel=0 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk1_btm_upen=1 "
                      "refclk3_tp_dwnen=1 refclk3_btm_dwnen=1 refclk_2_up_n=0 tnum=7 location=1 refclk3_dwn=1",
                      "pllin_msel=3 refclk3in_msel=2 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_btm_dwnen=1 clkpin_select=1 refclk_2_up_n=0 refclk_3_up_n=0 tnum=7"}},
        // A cascade names no driver tile: index 0 below the start stands for position 0.
        network_case{"cascade_down_three_tiles", 4, 6, 0, -1, 2, false,
                     {"refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk1_tp_dwnen=1 refclk_2_up_n=0 tnum=2 location=2 refclk3_dwn=1",
                      "refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_tp_dwnen=1 refclk3_btm_dwnen=1 "
                      "refclk_2_up_n=0 tnum=2 location=1 refclk3_dwn=1",
                      "refclk3in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 "
                      "refclk3_btm_dwnen=1 refclk_2_up_n=0 refclk_3_up_n=0 tnum=2"}},
        network_case{"cascade_up_three_tiles", 0, 2, 0, -1, 2, true,
                     {"refclk3in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_muxin_en=1 refclk3_tp_upen=1 "
                      "refclk_2_up_n=0 tnum=2 location=2",
                      "refclk1_muxin_en=1 refclk2_muxin_en=1 refclk3_tp_upen=1 refclk3_btm_upen=1 "
                      "refclk_2_up_n=0 tnum=2 location=1",
                      "refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk1_tp_dwnen=1 "
                      "refclk3_tp_upen=1 refclk3_btm_upen=1 refclk_2_up_n=0 tnum=2"}},
        // One tile is both ends; the receiving end's settings win.
        network_case{"cascade_up_one_tile", 3, 3, 0, -1, 2, true,
                     {"refclk0in_msel=0 refclk1in_msel=1 refclk1_muxin_en=1 refclk2_muxin_en=1 refclk1_tp_dwnen=1 "
                      "refclk3_tp_upen=1 refclk3_btm_upen=1 refclk_2_up_n=0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every pin network of up to 8 tiles, from every tile, passes the finish's consistency rules.
TEST_F(refclk_params, every_pin_network_is_consistent) {
  // Start index 1 means a network of n tiles ends at index n and a driver at position d has index
  // d + 1; e.g. 3 tiles driven from position 2 is start 1, end 3, driver 3.
  for (int tiles = 1; tiles <= 8; ++tiles)
    for (int driver = 0; driver < tiles; ++driver) {
      std::vector<REFCLK_TILE_PARAMS> params;
      // A broken consistency rule surfaces as host::internal_error; catching it lets the failure
      // name the size and driver position that broke it, not only the rule's text.
      try {
        EXPECT_TRUE(helix_compute_refclk_tile_params(1, tiles, driver + 1, 22, 1, false, params, nullptr, nullptr));
      } catch (const host::internal_error& e) {
        ADD_FAILURE() << tiles << " tiles from " << driver << ": " << e.text;
      }
      // ASSERT rather than EXPECT, because the indexing below would read past the vector if the
      // size were wrong.
      ASSERT_EQ(params.size(), static_cast<std::size_t>(tiles));
      for (int i = 0; i < tiles; ++i) {
        // Every record carries the same tnum: 8 tiles give 7.
        EXPECT_EQ(params[static_cast<std::size_t>(i)].tnum, tiles - 1);
        // For 8 tiles, record 0 gets 7 and record 7 gets 0.
        EXPECT_EQ(params[static_cast<std::size_t>(i)].location, tiles - 1 - i);  // counts down
      }
    }
  // None of the 36 networks of 1 to 8 tiles may post a message.
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

// A pin at the PLL tile: under 4 tiles that tile takes it on refclk0; from 4 to 8 tiles it
// sends it up refclk3 as well.
TEST_F(refclk_params, route_from_a_pin_at_the_pll_tile) {
  // Each case pairs a network size with the position of its PLL tile; settings lists what routing
  // alone changes on that tile.
  const struct {
    // pll_tile is a position within the network, not a tile index.
    int tiles, pll_tile;
    const char* settings;
  } cases[] = {
      {1, 0, "refclk0in_msel=1"},
      {2, 0, "refclk0in_msel=1"},
      {3, 1, "refclk0in_msel=1"},
      {4, 1, "refclk1in_msel=1 refclk3in_msel=2 refclk3_muxin_en=1 refclk3_tp_upen=1"},
      {5, 1, "refclk1in_msel=1 refclk3in_msel=2 refclk3_muxin_en=1 refclk3_tp_upen=1"},
      {6, 2, "refclk1in_msel=1 refclk3in_msel=2 refclk3_muxin_en=1 refclk3_tp_upen=1"},
      {7, 2, "refclk3in_msel=2 refclk3_muxin_en=1 refclk3_tp_upen=1"},
      {8, 3, "refclk3in_msel=2 refclk3_muxin_en=1 refclk3_tp_upen=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tiles);
    std::vector<REFCLK_TILE_PARAMS> params;
    // Only init and route run, without size settings or the finish, so the expectation isolates
    // routing from a driver at the PLL tile; start 2 makes end tiles + 1 and driver pll_tile + 2,
    // e.g. 4 tiles with the PLL at position 1 give start 2, end 5, driver 3.
    helix_init_refclk_tile_params(2, c.tiles + 1, c.pll_tile + 2, params, nullptr, nullptr);
    helix_route_refclk_from_driver(2, c.tiles + 1, c.pll_tile + 2, params);
    // Every other tile is expected empty: for these sizes neither init nor routing from the PLL
    // tile changes a listed setting there.
    std::vector<std::string> expected(static_cast<std::size_t>(c.tiles));
    // Only the PLL tile's entry is filled in; the others stay empty strings.
    expected[static_cast<std::size_t>(c.pll_tile)] = c.settings;
    EXPECT_THAT(changed(params), ElementsAreArray(expected));
  }
}

// Each expected row here also appears within the matching row of the
// pin_seven_tiles_from_the_pll_tile case, which adds the routing, pad and numbering settings to
// it.
TEST_F(refclk_params, settings_by_size_of_seven_tiles) {
  // The seven records are made here and passed in, with start 0 and end 6.
  std::vector<REFCLK_TILE_PARAMS> params(7);
  helix_set_refclk_tile_params_by_size(0, 6, params);
  EXPECT_THAT(changed(params),
              ElementsAre("pllin_msel=1 refclk0in_msel=0 refclk1in_msel=0 refclk1_muxin_en=1 refclk1_tp_dwnen=1",
                          "pllin_msel=1 refclk0in_msel=0 refclk1_btm_upen=1 refclk2_tp_dwnen=1 refclk2_btm_dwnen=1",
                          "pllin_msel=3 refclk2_tp_dwnen=1 refclk2_btm_dwnen=1 ref3to2_en=1",
                          "pllin_msel=0 refclk2_tp_upen=1 refclk2_btm_upen=1",
                          "pllin_msel=1 refclk0in_msel=0 refclk1in_msel=0 refclk1_muxin_en=1 refclk1_tp_dwnen=1 "
                          "refclk2_tp_upen=1 refclk2_btm_upen=1",
                          "pllin_msel=1 refclk0in_msel=0 refclk1_btm_upen=1", "pllin_msel=3"));
}

TEST_F(refclk_params, network_of_nine_tiles_is_reported_and_still_computed) {
  std::vector<REFCLK_TILE_PARAMS> params;
  // Start 0 and end 8 are nine tiles; the call posts message 20660 and still returns true with all
  // nine records filled.
  EXPECT_TRUE(helix_compute_refclk_tile_params(0, 8, 4, 22, 1, false, params, nullptr, nullptr));
  EXPECT_THAT(posted_ids(), ElementsAre(20660u));
  // The count in the text is end - start + 1.
  EXPECT_THAT(host::msg::posted()[0].text, HasSubstr("spans 9 adjacent I/O banks"));
  ASSERT_EQ(params.size(), 9u);
  EXPECT_EQ(params[0].pllin_msel, 2);  // no size row
  EXPECT_EQ(params[4].refclk3_btm_dwnen, 1);  // the route still runs, down to tile 0
  // tnum is still the count minus one.
  EXPECT_EQ(params[0].tnum, 8);
}

// Tile numbers past 11 have no setting value: such a network yields nothing.
TEST_F(refclk_params, network_over_twelve_tiles_yields_nothing) {
  // Both kinds are refused at thirteen tiles, indices 0 to 12.
  for (int kind : {1, 2}) {
    // Each pass expects exactly one message, so the previous pass's message is cleared first.
    host::msg::clear();
    // Two records are put in beforehand to show that a refusal empties the vector instead of
    // leaving it as given.
    std::vector<REFCLK_TILE_PARAMS> params(2);
    EXPECT_FALSE(helix_compute_refclk_tile_params(0, 12, 0, 22, kind, false, params, nullptr, nullptr));
    EXPECT_THAT(params, IsEmpty());
    EXPECT_THAT(posted_ids(), ElementsAre(20660u));
  }
  std::vector<REFCLK_TILE_PARAMS> params;
  // Twelve tiles, 0 to 11, are still accepted, and the last record's tnum reaches 11.
  EXPECT_TRUE(helix_compute_refclk_tile_params(0, 11, 0, -1, 2, true, params, nullptr, nullptr));
  EXPECT_EQ(params.back().tnum, 11);
}

// The size is known from the indices alone: an oversized network, however large, is
// reported without a record being made.
struct oversized_case {
  // name labels the instance; text is a substring the posted message must contain.
  const char* name;
  // The count in the message is end - start + 1, e.g. 7 to 100000006 gives 100000000.
  int start, end, driver, pad, kind;
  const char* text;
};
void PrintTo(const oversized_case& c, std::ostream* os) { *os << c.name; }

class refclk_oversized_network : public test::host_test, public ::testing::WithParamInterface<oversized_case> {};

TEST_P(refclk_oversized_network, is_reported_before_any_record_is_made) {
  const oversized_case& c = GetParam();
  std::vector<REFCLK_TILE_PARAMS> params;
  EXPECT_FALSE(helix_compute_refclk_tile_params(c.start, c.end, c.driver, c.pad, c.kind, false, params, nullptr,
                                                nullptr));
  // Capacity, not size, is checked: a vector reserved and then cleared would still have size 0, so
  // capacity 0 shows no storage was ever asked for, even for a hundred million tiles.
  EXPECT_EQ(params.capacity(), 0u);
  EXPECT_THAT(posted_ids(), ElementsAre(20660u));
  EXPECT_THAT(host::msg::posted()[0].text, HasSubstr(c.text));
}

// up_to_the_last_index spans exactly INT_MAX tiles, 1 to INT_MAX, which still fits in an int;
// the_whole_index_range needs one more.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_oversized_network,
    ::testing::Values(
        oversized_case{"thirteen_tiles", 0, 12, 0, 22, 1, "spans 13 adjacent"},
        oversized_case{"five_million_tiles", 0, 5000000, 0, 22, 1, "spans 5000001 adjacent"},
        oversized_case{"cascade_of_a_hundred_million_tiles", 7, 100000006, 0, -1, 2, "spans 100000000 adjacent"},
        // One more tile than an int counts: the message shows the largest it can.
        oversized_case{"the_whole_index_range", 0, INT_MAX, INT_MAX, 22, 1, "spans 2147483647 adjacent"},
        oversized_case{"up_to_the_last_index", 1, INT_MAX, 0, -1, 2, "spans 2147483647 adjacent"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tiles at the top of the index range are numbered without overflow.
TEST_F(refclk_params, networks_ending_at_the_last_index) {
  std::vector<REFCLK_TILE_PARAMS> params;
  // One tile at INT_MAX, driven from itself with pad 25, so clkpin_select is 3; the count end -
  // start + 1 and the tile index start + i must both be formed without overflow.
  ASSERT_TRUE(helix_compute_refclk_tile_params(INT_MAX, INT_MAX, INT_MAX, 25, 1, false, params, nullptr, nullptr));
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].tile, INT_MAX);
  EXPECT_EQ(params[0].clkpin_select, 3);

  // Twelve tiles ending at INT_MAX, the largest accepted count; the reused vector is replaced, and
  // the bottom record's location is 11 as in any twelve-tile network.
  ASSERT_TRUE(helix_compute_refclk_tile_params(INT_MAX - 11, INT_MAX, 0, -1, 2, true, params, nullptr, nullptr));
  ASSERT_EQ(params.size(), 12u);
  EXPECT_EQ(params.front().tile, INT_MAX - 11);
  EXPECT_EQ(params.back().tile, INT_MAX);
  EXPECT_EQ(params.front().location, 11);

  // One fresh record makes a one-tile network for the clkpin_select call: start and driver INT_MAX
  // with pad 23 give 1.
  params.assign(1, REFCLK_TILE_PARAMS{});
  helix_set_refclk_clkpin_select(INT_MAX, INT_MAX, 23, params);
  EXPECT_EQ(params[0].clkpin_select, 1);
  // None of these edge networks posts a message.
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

// One argument set expected to throw; text is the whole error text, compared exactly.
struct error_case {
  const char* name;
  int start, end, driver, pad, kind;
  const char* text;
};
// Prints the case by name, as for the other parameter types.
void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

class refclk_network_error : public test::host_test, public ::testing::WithParamInterface<error_case> {};

TEST_P(refclk_network_error, is_an_internal_error) {
  const error_case& c = GetParam();
  std::vector<REFCLK_TILE_PARAMS> params;
  // expect_internal_error runs the call and hands back the host::internal_error it expects to be
  // thrown; the call's result is not used.
  const host::internal_error e = test::expect_internal_error(
      [&] { helix_compute_refclk_tile_params(c.start, c.end, c.driver, c.pad, c.kind, false, params, nullptr, nullptr); });
  EXPECT_EQ(e.text, c.text);
  // Every error here is raised under the HELIX module.
  EXPECT_EQ(e.module, "HELIX");
}

// Negative indices and a driver outside the tiles are reported even for oversized networks, so
// those checks come before the size check; pads 21 and 26 are rejected while 22 to 25 pass
// elsewhere; a cascade accepts driver 0 but not an index such as 3 outside 5 to 6.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_network_error,
    ::testing::Values(
        error_case{"negative_start", -1, 2, 0, 22, 1,
                   "(start_tile_index>=0) && (end_tile_index>=0) && (driver_tile_index>=0)"},
        error_case{"negative_driver", 0, 2, -1, 22, 2,
                   "(start_tile_index>=0) && (end_tile_index>=0) && (driver_tile_index>=0)"},
        error_case{"start_after_end", 3, 2, 2, 22, 1, "start_tile_index <= end_tile_index"},
        error_case{"driver_after_end", 2, 3, 4, 22, 1, "start: 2, end: 3, driver: 4"},
        error_case{"pin_driver_before_start", 2, 3, 1, 22, 1, "start: 2, end: 3, driver: 1"},
        error_case{"cascade_driver_outside_the_tiles", 5, 6, 3, -1, 2, "start: 5, end: 6, driver: 3"},
        error_case{"pad_below_the_pins", 0, 1, 0, 21, 1, "Invalid pad index (pad: 21)!"},
        error_case{"pad_above_the_pins", 0, 1, 0, 26, 1, "Invalid pad index (pad: 26)!"},
        // Checked before the size: an oversized network with a bad index is still an error.
        error_case{"negative_start_of_an_oversized_network", INT_MIN, INT_MAX, 0, 22, 1,
                   "(start_tile_index>=0) && (end_tile_index>=0) && (driver_tile_index>=0)"},
        error_case{"oversized_network_from_beyond_its_end", 0, 100000000, INT_MAX, 22, 1,
                   "start: 0, end: 100000000, driver: 2147483647"},
        error_case{"unknown_kind", 0, 1, 0, 22, 3, "Invalid REFCLK_TYPE"}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments are start, driver, pad and the records; the end is start plus the record count
// minus one, so three records from 4 end at 6, as the error texts show.
TEST_F(refclk_params, clkpin_select_needs_the_driver_among_the_tiles) {
  std::vector<REFCLK_TILE_PARAMS> params(3);
  // Driver 6 is position 2 of the three records, and pad 24 gives 2.
  helix_set_refclk_clkpin_select(4, 6, 24, params);
  EXPECT_EQ(params[2].clkpin_select, 2);
  // A driver below start or past the derived end is an error that names all three indices.
  EXPECT_EQ(test::expect_internal_error([&] { helix_set_refclk_clkpin_select(4, 3, 22, params); }).text,
            "start: 4, end: 6, driver: 3");
  EXPECT_EQ(test::expect_internal_error([&] { helix_set_refclk_clkpin_select(4, 7, 22, params); }).text,
            "start: 4, end: 6, driver: 7");
  // A pad index past the int range is named as it is.
  EXPECT_EQ(test::expect_internal_error([&] { helix_set_refclk_clkpin_select(4, 6, std::int64_t{INT_MAX} + 22, params); })
                .text,
            "Invalid pad index (pad: 2147483669)!");
}

// Two records form a network with one boundary; text is the condition the finish found false,
// quoted as written.
struct consistency_case {
  const char* name;
  std::vector<std::pair<int REFCLK_TILE_PARAMS::*, int>> below;  // the record checked
  std::vector<std::pair<int REFCLK_TILE_PARAMS::*, int>> above;  // the record above it
  const char* text;
};
void PrintTo(const consistency_case& c, std::ostream* os) { *os << c.name; }

class refclk_consistency : public test::host_test, public ::testing::WithParamInterface<consistency_case> {};

TEST_P(refclk_consistency, rule_is_an_internal_error) {
  const consistency_case& c = GetParam();
  // Fresh records, so only the listed members differ from the defaults.
  std::vector<REFCLK_TILE_PARAMS> params(2);
  // Each pair is a pointer to an int member and the value written through it.
  for (const auto& [member, value] : c.below) params[0].*member = value;
  for (const auto& [member, value] : c.above) params[1].*member = value;
  // The finish checks tiles 0 to 1; e.g. in down1_with_muxin the upper record drives refclk1 down
  // into a lower record that also enables its refclk1 mux input, and the error quotes the
  // requirement that the input be disabled.
  EXPECT_EQ(test::expect_internal_error([&] { helix_finish_refclk_tile_params(0, 1, params); }).text, c.text);
}

using P = REFCLK_TILE_PARAMS;
// Cases with an empty above list break a rule within one record; the others need the record above
// to drive a line down into it.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_consistency,
    ::testing::Values(
        consistency_case{"down1_with_muxin", {{&P::refclk1_muxin_en, 1}}, {{&P::refclk1_btm_dwnen, 1}},
                         "param_vec[i].refclk1_muxin_en == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_MUXIN_EN_DISABLE_MUXIN_1"},
        consistency_case{"down1_with_up",
                         {{&P::refclk1_tp_upen, 1}, {&P::refclk1_muxin_en, 0}},
                         {{&P::refclk1_btm_dwnen, 1}},
                         "param_vec[i].refclk1_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_TP_UPEN_DISABLE_TP_UP_1"},
        consistency_case{"muxin1_with_up", {{&P::refclk1_tp_upen, 1}, {&P::refclk1_muxin_en, 1}}, {},
                         "param_vec[i].refclk1_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_TP_UPEN_DISABLE_TP_UP_1"},
        consistency_case{"down2_with_3to2", {{&P::ref3to2_en, 1}}, {{&P::refclk2_btm_dwnen, 1}},
                         "param_vec[i].ref3to2_en == CDB_IO_REF_CLKTREE_A_RBREFCLK_REF3TO2_EN_DISABLE_3TO2"},
        consistency_case{"down2_pulled_up", {{&P::refclk_2_up_n, 0}}, {{&P::refclk2_btm_dwnen, 1}},
                         "param_vec[i].refclk_2_up_n == CDB_IO_REF_CLKTREE_A_RBREFCLK_2_UP_N_NO_WEAK_PULLUP_2"},
        consistency_case{"3to2_with_up", {{&P::ref3to2_en, 1}, {&P::refclk2_tp_upen, 1}}, {},
                         "param_vec[i].refclk2_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_TP_UPEN_DISABLE_TP_UP_2"},
        consistency_case{"up2_pulled_up", {{&P::refclk2_tp_upen, 1}, {&P::refclk_2_up_n, 0}}, {},
                         "param_vec[i].refclk_2_up_n == CDB_IO_REF_CLKTREE_A_RBREFCLK_2_UP_N_NO_WEAK_PULLUP_2"},
        consistency_case{"down3_with_2to3", {{&P::ref2to3_en, 1}}, {{&P::refclk3_btm_dwnen, 1}},
                         "param_vec[i].ref2to3_en == CDB_IO_REF_CLKTREE_A_RBREFCLK_REF2TO3_EN_DISABLE_2TO3"},
        consistency_case{"down3_with_up", {{&P::refclk3_tp_upen, 1}}, {{&P::refclk3_btm_dwnen, 1}},
                         "param_vec[i].refclk3_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_TP_UPEN_DISABLE_TP_UP_3"},
        consistency_case{"2to3_pulled_up", {{&P::ref2to3_en, 1}, {&P::refclk_3_up_n, 0}}, {},
                         "param_vec[i].refclk_3_up_n == CDB_IO_REF_CLKTREE_A_RBREFCLK_3_UP_N_NO_WEAK_PULLUP_3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- text ---------------------------------------------------------------------------------

TEST_F(refclk_params, record_text_names_every_setting_value) {
  std::vector<REFCLK_TILE_PARAMS> params;
  // A one-tile pin network with pad 22 and no prefix or suffix, so every line uses the "Tile <n>:
  // " form.
  ASSERT_TRUE(helix_compute_refclk_tile_params(0, 0, 0, 22, 1, false, params, nullptr, nullptr));
  std::ostringstream out;
  helix_write_refclk_tile_params(out, params[0]);
  const std::string text = out.str();
  // Values are written as labels, e.g. pllin_msel as "SEL_2", each line ending in a semicolon and
  // a newline.
  EXPECT_THAT(text, HasSubstr("Tile 0: pllin_msel = \"SEL_2\";\nTile 0: refclk0in_msel = \"SEL_1\";\n"));
  EXPECT_THAT(text, HasSubstr("Tile 0: refclk1_muxin_en = \"ENABLE_MUXIN_1\";\n"));
  EXPECT_THAT(text, HasSubstr("Tile 0: clkpin_select = \"CLKPIN_0\";\n"));
  EXPECT_THAT(text, HasSubstr("Tile 0: refclk_2_up_n = \"WEAK_PULLUP_2\";\n"));
  EXPECT_THAT(text, HasSubstr("Tile 0: tnum = \"TNUM_0\";\nTile 0: location = \"LOCATION_0\";\n"));
  // refclk3_dwn is the last setting written, followed by an empty line that closes the record.
  EXPECT_TRUE(text.ends_with("Tile 0: refclk3_dwn = \"DISABLE_DWN_3\";\n\n"));
  // Every setting line ends in a newline and the record adds one more, so 31 counts the setting
  // lines plus that blank line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31);

  // A prefix alone is not enough for the instance form.
  params[0].prefix = "top|tile";
  std::ostringstream half;
  helix_write_refclk_tile_params(half, params[0]);
  EXPECT_TRUE(half.str().starts_with("Tile 0: "));
  // With both set, the line is the prefix, the tile number, the suffix and the setting name run
  // together: "top|tile" + "7" + "|refclk" + "pllin_msel".
  params[0].suffix = "|refclk";
  params[0].tile = 7;
  std::ostringstream named;
  helix_write_refclk_tile_params(named, params[0]);
  EXPECT_TRUE(named.str().starts_with("top|tile7|refclkpllin_msel = \"SEL_2\";\n"));
}

// Gives each dump test its own scratch folder, into which files named by relative path are
// written, and reads back the debug lines the dump logs.
class refclk_dump : public test::host_test {
 protected:
  void SetUp() override {
    host_test::SetUp();
    // Made after the base SetUp, so the folder exists only while the host test is set up.
    folder = std::make_unique<test::scratch_folder>("refclk_dump");
  }
  void TearDown() override {
    // Released before the base teardown, reversing SetUp's order.
    folder.reset();
    host_test::TearDown();
  }
  std::string read(const std::string& name) const { return folder->read(name); }
  // The texts of the host's debug lines, in logging order.
  std::vector<std::string> debug_texts() const {
    std::vector<std::string> out;
    for (const auto& line : host::msg::debug_lines()) out.push_back(line.text);
    return out;
  }
  std::unique_ptr<test::scratch_folder> folder;
};

TEST_F(refclk_dump, a_network_file_holds_one_block_per_tile) {
  // Tiles 3 to 5 with driver 4, pad 23 and instance names; the file must equal the records the
  // same arguments compute, each written in turn with an extra newline after it.
  ASSERT_TRUE(helix_dump_refclk_tile_params(3, 5, 4, 23, 1, false, "net.txt", "top|t", "|rc"));
  std::vector<REFCLK_TILE_PARAMS> params;
  helix_compute_refclk_tile_params(3, 5, 4, 23, 1, false, params, "top|t", "|rc");
  std::ostringstream expected;
  for (const REFCLK_TILE_PARAMS& p : params) helix_write_refclk_tile_params(expected, p) << "\n";
  const std::string text = read("net.txt");
  EXPECT_EQ(text, expected.str());
  // The 31 newlines of a record plus that separator give 32 per tile, 96 for three.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 * 32);
  // Driver tile 4 with pad 23 gets CLKPIN_1, named as prefix, tile number and suffix run together.
  EXPECT_THAT(text, HasSubstr("top|t4|rcclkpin_select = \"CLKPIN_1\";\n"));
  // The last record's blank line plus the separator leave three newlines at the end.
  EXPECT_TRUE(text.ends_with("top|t5|rcrefclk3_dwn = \"DISABLE_DWN_3\";\n\n\n"));
}

TEST_F(refclk_dump, refuses_what_it_cannot_write_whole) {
  // An empty file name is refused and logged, and nothing is written.
  EXPECT_FALSE(helix_dump_refclk_tile_params(0, 0, 0, 22, 1, false, "", nullptr, nullptr));
  // The open fails, is logged with the name, and does not create the missing folder.
  EXPECT_FALSE(helix_dump_refclk_tile_params(0, 0, 0, 22, 1, false, "no_such_folder/net.txt", nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder->path() / "no_such_folder"));  // no folder is made
  // Thirteen tiles are refused without a file being made, and this refusal adds no debug line, as
  // the two-entry list below shows.
  EXPECT_FALSE(helix_dump_refclk_tile_params(0, 12, 0, 22, 1, false, "big.txt", nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder->path() / "big.txt"));
  EXPECT_THAT(debug_texts(), ElementsAre("REFCLK_INPUT: no file name for the tile parameters",
                                         "REFCLK_INPUT: cannot write no_such_folder/net.txt"));
  // After the three refusals the scratch folder is still empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder->path()));
}

// Post-placement writes setting k as attribute 56420 + k; the host's output names each
// attribute as the text form names its setting.
TEST_F(refclk_params, the_host_names_each_setting_attribute_as_the_text_form_does) {
  // ASSERT_NE stops at the first unnamed attribute, so STREQ is never given a null pointer.
  for (int k = 0; k < k_refclk_tile_param_count; ++k) {
    const char* name = host::cga::numbered_attribute_name(56420 + k);
    ASSERT_NE(name, nullptr) << k;
    EXPECT_STREQ(name, k_refclk_tile_param_fields[k].name) << k;
  }
  // The numbers just below and just past the block have no name, so the block is exactly as long
  // as the field table.
  EXPECT_EQ(host::cga::numbered_attribute_name(56419), nullptr);
  EXPECT_EQ(host::cga::numbered_attribute_name(56420 + k_refclk_tile_param_count), nullptr);
}

}  // namespace
