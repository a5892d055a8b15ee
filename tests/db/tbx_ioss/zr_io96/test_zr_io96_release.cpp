// The clock release of the unoccupied blocks and GPIO register sites of a ZR IO96 bank.
#include <algorithm>
#include <string>
#include <vector>

#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "zr_io96_fixture.h"
#include "zr_map_steps.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using test::bcm;
using test::expect_internal_error;

// Upper-case atom location prefix of the bank's core instance; the assertions expect it released
// as the lower-case, slash-separated path, so X2__U1_0__X0 under it appears as x2/u1_0/x0.
constexpr const char* k_core = "X0/ZRIO96_CORE_INST/";

// Fixture for the block release tests; each test builds atoms, gathers them into a record and
// checks the targets recorded in db.
class zr_release : public test::zr_io96 {
 protected:
  // The base SetUp must run before full_bank() and atom(), which work on the state it prepares.
  void SetUp() override {
    zr_io96::SetUp();
    full_bank();
    first_pad = atom("first_pad", "IO_PAD");  // pads are never the reference atom
  }
  // How many of the released pins lie below a path prefix.
  static std::size_t below(const std::vector<std::string>& released, const std::string& prefix) {
    // rfind with position 0 matches only at the start, so this is a prefix test; a prefix of "a/b"
    // also counts pins under "a/bc".
    return static_cast<std::size_t>(std::count_if(released.begin(), released.end(),
                                                  [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
  }
  // Counts the released targets recorded for reference that start with prefix.
  std::size_t released_below(const CDB_ATOM_NODE* reference, const std::string& prefix) const {
    return below(targets(unreg(reference)), prefix);
  }
  // Runs the block release on the fixture's recording db and the model that maps recorded ports
  // back to paths.
  void release_blocks(const TBX_CONFIG* record) { tbx_ioss_zr_release_unoccupied_blocks(record, &db, d->model()); }
  CDB_ATOM_NODE* first_pad = nullptr;
};

TEST_F(zr_release, every_free_block_of_the_bank_is_released_by_the_first_atom_that_is_no_pad) {
  // The lane occupies x2 of the bottom tile, so that lane block keeps its clocks while the other
  // lanes are released.
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", (std::string(k_core) + "ZRIO48TILE_BOT/X2__U1_0__X0").c_str());
  // An atom outside the bank's table must not change the result or receive any call.
  CDB_ATOM_NODE* other_lane = atom("elsewhere", "IO_12_LANE", "X9__U1_0__X0");  // outside the table
  // first_pad comes first but is skipped, so lane becomes the atom all releases are recorded on.
  const auto record = record_of({first_pad, lane, other_lane});
  release_blocks(record.get());
  const std::vector<std::string> released = targets(unreg(lane));
  const std::string core = "x0/zrio96_core_inst/";
  // A lane's own pins, not those of the SERDES blocks below it.
  const auto lane_pins = [&](const std::string& path) {
    // The pins under "path/" include those of the SERDES blocks nested in the lane; subtracting
    // them leaves the lane's own pins plus those written as "path:pin".
    return below(released, core + path + "/") + below(released, core + path + ":") -
           below(released, core + path + "/ioserdesdpa_");
  };
  EXPECT_EQ(lane_pins("zrio48tile_bot/x2/u1_0/x0"), 0u);
  // 164 is the length of the lane's ordered list in the next test: 1 + 32 + 2 + 1 + 5 + 1 + 18 + 6
  // × 5 + 12 × 6 + 2.
  EXPECT_EQ(lane_pins("zrio48tile_bot/x1/u1_0/x0"), 164u);
  EXPECT_EQ(lane_pins("zrio48tile_top/x4/u1_0/x0"), 164u);
  // The fabric PLL releases 16 pins; a tile PLL releases those 16 plus counters 4 to 8, giving the
  // 21 below.
  EXPECT_EQ(below(released, core + "zrfbrpllwrap_top_inst"), 16u);
  EXPECT_EQ(below(released, core + "zrio48tile_top/x5/u4_3/x0"), 21u);
  EXPECT_EQ(below(released, core + "iossm_inst:"), 1u);
  // With no UFI atom every FIFO pair entry is free; each entry releases 4 pins (two write and two
  // read clocks).
  EXPECT_EQ(below(released, "x0/zrio96core_intf_fs_inst/intf_lab4_"), 2160u * 4);
  // Both tiles' controllers and CPA blocks are free: 3 and 10 pins each.
  EXPECT_EQ(below(released, core + "zrio48tile_bot/x5/u4_0/") + below(released, core + "zrio48tile_bot/x5/u4_2/"), 3u);
  EXPECT_EQ(below(released, core + "zrio48tile_top/x5/u1_0/x0"), 10u);
  EXPECT_EQ(below(released, core + "zrio48tile_top/x3/u1_0/x0/ioserdesdpa_5:"), 10u);
  // The families in their order: lanes, PLLs, manager, controllers, CPAs, SERDES, UFIs.
  std::vector<std::string> families;
  // Each recorded call is classified by its port's path, and consecutive calls of one family
  // collapse into one entry.
  for (const auto& c : db.calls()) {
    const std::string path = d->model()->get_element_path(d->model()->get_port_element(c.chip_port), "/", false, false);
    // The order of tests matters: "/x5/u4_3/" must be checked before the wider "/x5/u4_" so a tile
    // PLL is not taken as a controller.
    const std::string family = path.find("intf_lab4_") != std::string::npos       ? "ufi"
                               : path.find("ioserdesdpa_") != std::string::npos   ? "serdes"
                               : path.find("/x5/u1_0/") != std::string::npos      ? "cpa"
                               : path.find("/x5/u4_3/") != std::string::npos ||
                                         path.find("zrfbrpllwrap") != std::string::npos
                                   ? "pll"
                               : path.find("/x5/u4_") != std::string::npos ? "controller"
                               : path.find("iossm_inst") != std::string::npos ? "manager"
                                                                             : "lane";
    // A family that reappears after another would add a second entry and fail the ElementsAre
    // below, so this also checks that each family is released in one run.
    if (families.empty() || families.back() != family) families.push_back(family);
  }
  // These are exactly the seven families with free blocks in this bank.
  EXPECT_THAT(families, ElementsAre("lane", "pll", "manager", "controller", "cpa", "serdes", "ufi"));
  // No UFI atom: no FIFO pointer is bound; and nothing belongs to another atom.
  EXPECT_TRUE(std::all_of(db.calls().begin(), db.calls().end(),
                          [&](const auto& c) { return c.port == unreg(lane); }));
}

// Only a UFI atom is in the record, so it is the reference atom and also occupies one FIFO pair
// entry.
TEST_F(zr_release, a_used_ufi_binds_the_fifo_pointers_and_keeps_its_fifo_pair) {
  CDB_ATOM_NODE* ufi =
      atom("ufi", "UFI", "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_3/XUFI_18BITS_5__XUFI_2BITS_7__XUFI_WRITE_1");
  const auto record = record_of({ufi});
  release_blocks(record.get());
  // The bind targets only show that pointer register 9, half 1 goes to intf_lab4_9's core_clk[1]
  // and that the p1 pointer register goes to fifo_ptr_p1, whichever entry the UFI occupies.
  EXPECT_THAT(targets(reg(ufi, "fifo_ptr_reg9_1")), ElementsAre("x0/zrio96core_intf_fs_inst/intf_lab4_9:core_clk[1]"));
  EXPECT_THAT(targets(reg(ufi, "fifo_ptr_p1_reg")), ElementsAre("x0/zrio96core_intf_fs_inst/fifo_ptr_p1:core_clk"));
  const std::vector<std::string> released = targets(unreg(ufi));
  const std::string pair = "x0/zrio96core_intf_fs_inst/intf_lab4_3/xufi_18bits_5/xufi_2bits_7/";
  // One entry (write_1 with read_1 of this pair) is kept, so 2159 of the 2160 entries are released
  // at 4 pins each.
  EXPECT_EQ(below(released, "x0/zrio96core_intf_fs_inst/intf_lab4_"), 2159u * 4);
  EXPECT_EQ(below(released, pair + "xufi_write_1") + below(released, pair + "xufi_read_1"), 0u);
  // The other entry of the same pair is still free and releases its two write clocks.
  EXPECT_EQ(below(released, pair + "xufi_write_0"), 2u);
}

// The lines of the steps whose first pin lies below one of the prefixes, in order.
std::vector<std::string> lines_below(const std::vector<std::string>& lines, std::initializer_list<std::string> prefixes,
                                     const std::string& except = "\x01") {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // The pin is the text after the last space; with no space rfind gives npos and adding 1 wraps
    // to 0, so the whole line is taken as the pin.
    const std::string::size_type pin = line.rfind(' ') + 1;
    for (const std::string& prefix : prefixes)
      if (line.compare(pin, prefix.size(), prefix) == 0 && line.find(except) == std::string::npos) {
        // The prefix is cut out of the pin, leaving the step word and atom name before it, so
        // "release lane x0/...tile_bot/x1/u1_0/x0:clk" becomes "release lane :clk".
        kept.push_back(line.substr(0, pin) + line.substr(pin + prefix.size()));
        break;
      }
  }
  return kept;
}

// The releases of one free block of each family, each list whole and in order. (The
// order in which a family's blocks are visited is free.)
TEST_F(zr_release, each_free_block_releases_its_pins_in_order) {
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", (std::string(k_core) + "ZRIO48TILE_BOT/X2__U1_0__X0").c_str());
  // Only the x1 lane of the bottom tile is checked, so which free lane is visited first does not
  // matter.
  const auto record = record_of({first_pad, lane});
  release_blocks(record.get());
  // map_steps gives one text line per recorded call, with pin paths written relative to x0.
  const std::vector<std::string> lines = test::map_steps(db, *d, "x0");
  std::vector<std::string> expected;
  // Builds the expected lines for one block path relative to the checked prefix; an empty at gives
  // ":pin".
  const auto add = [&expected](const std::string& at, std::initializer_list<const char*> pins) {
    for (const char* pin : pins) expected.push_back("release lane " + at + ":" + pin);
  };

  add("/xio_dqs_lgc_top/xio_dll_pnr", {"clk_pll"});
  for (const char* side : {"a", "b"})
    add(std::string("/custom_wrapper/xdqs_x2/xdqs_x1_") + side + "/xpstamble_reg",
        {"dqs_diff_in_0[1]", "dqs_diff_in_1[1]", "dqs_diff_in_2[1]", "dqs_diff_in_3[1]", "dqs_loop_back_0[1]",
         "dqs_loop_back_1[1]", "dqs_sstl_n_0[1]", "dqs_sstl_n_1[1]", "dqs_sstl_n_2[1]", "dqs_sstl_n_3[1]",
         "dqs_sstl_p_0[1]", "dqs_sstl_p_1[1]", "dqs_sstl_p_2[1]", "dqs_sstl_p_3[1]", "interpolator_clk[0]",
         "interpolator_clk[1]"});
  add("", {"phy_clk_dqs[0]", "phy_clk_dqs[1]"});
  add("/data_buffer/iodbccmn_dbc_inst", {"core_clk"});
  add("", {"phy_clk_local_late[0]", "phy_clk_local_early[0]", "phy_clk_local_late[1]", "phy_clk_local_early[1]",
           "pwy_clk_in"});
  add("/xio_dqs_lgc_top", {"interp_clk_out_a[0]"});
  add("/xio_dqs_lgc_top/dqs_lgc_pnr",
      {"int_clk_b", "int_clk_a", "pwy_clk_in", "clk_16phs_2_buf", "clk_8phs_1_buf", "clk_ph_1_buf", "clk_ph_3_buf",
       "csr_clk", "interpolator_clk_a", "interpolator_clk_b", "test_clk", "xprio_clk", "phy_clk[1]", "phy_clk[0]",
       "phy_clk_local_early[1]", "phy_clk_local_early[0]", "phy_clk_local_late[1]", "phy_clk_local_late[0]"});
  // Six ioereg_top blocks, 5 pins each, contribute 30 of the 164 pins.
  for (int n = 0; n <= 5; ++n) {
    const std::string ioereg = "/ioereg_top_" + std::to_string(n) + "_";
    add(ioereg, {"interp_clk_out[0]"});
    add(ioereg + "/ioereg_pnr_x2/write_path",
        {"interpolator_clk_n[1]", "interpolator_clk_p[1]", "interpolator_clk_n[0]", "interpolator_clk_p[0]"});
  }
  // Twelve xioereg pairs at 6 pins each contribute 72.
  for (int x2 = 0; x2 <= 5; ++x2)
    for (int x1 = 0; x1 <= 1; ++x1) {
      const std::string ioereg =
          "/custom_wrapper/xioereg_x2_" + std::to_string(x2) + "/xioereg_x1_" + std::to_string(x1);
      add(ioereg, {"dqs_out_a[0]", "dqs_out_a[1]", "dqs_out_b[0]", "dqs_out_b[1]"});
      add(ioereg + "/xioereg_struct", {"interpolator_clk[0]", "interpolator_clk[1]"});
    }
  add("/custom_wrapper/xdqs_x2", {"in_ph_b[4]", "in_ph_a[4]"});
  const std::string bottom = "zrio96_core_inst/zrio48tile_bot/";
  // The "ioserdesdpa_" exclusion keeps the SERDES blocks nested in this lane out of the lane's
  // list.
  EXPECT_EQ(lines_below(lines, {bottom + "x1/u1_0/x0"}, "ioserdesdpa_"), expected);

  expected.clear();
  add("/xiopll_custom/xiopll_core/xfb", {"clkout"});
  add("/xiopll_custom/xiopll_core/xvco_iopll", {"ph[0]"});
  add("/xdprio_dps_iopll", {"core_pwy_clk"});
  add("/xiopll_custom/xiopll_core/xncnt_iopll", {"clkout", "clk"});
  add("/xfpll_ctrl", {"pllrefclk"});
  for (int n = 0; n <= 3; ++n) add("/xiopll_custom/xccnt_iopll" + std::to_string(n), {"vcoph[0]"});
  add("/xiopll_custom/xiopll_core/xmcnt_iopll", {"vcoph[0]"});
  add("/xfpll_ctrl", {"lock"});
  add("/xiopll_custom/xclkin_sw/xpm_pll_so", {"clk[0]", "clk[1]"});
  add("/xiopll_custom/xiopll_core", {"vcoph[0]"});
  add("/xiopll_custom", {"coreclkin"});
  // These are 16 pins: 1 + 1 + 1 + 2 + 1 + 4 + 1 + 1 + 2 + 1 + 1.
  EXPECT_EQ(lines_below(lines, {"zrio96_core_inst/zrfbrpllwrap_top_inst"}), expected);  // no counters 4 to 8
  // Appending counters 4 to 8 after the shared 16 gives the tile PLL's 21 pins, in order.
  for (int n = 4; n <= 8; ++n) add("/xiopll_custom/xccnt_iopll" + std::to_string(n), {"vcoph[0]"});
  EXPECT_EQ(lines_below(lines, {bottom + "x5/u4_3/x0"}), expected);

  EXPECT_THAT(lines_below(lines, {"zrio96_core_inst/iossm_inst"}), ElementsAre("release lane :f2c_slave0_clk"));
  // The two controllers of the bottom tile are matched together; both prefixes strip to the same
  // ":pin" form.
  EXPECT_THAT(lines_below(lines, {bottom + "x5/u4_0/x0", bottom + "x5/u4_2/x0"}),
              ElementsAre("release lane :phy_clk[0]", "release lane :phy_clk[1]", "release lane :dllclk_in"));
  EXPECT_THAT(lines_below(lines, {bottom + "x5/u1_0/x0"}),
              ElementsAre("release lane /xio_phase_adjust/xio_pa_feedback_div_c0:clk_in",
                          "release lane /xio_phase_adjust/xio_pa_feedback_div_c1:clk_in",
                          "release lane /xio_phase_adjust/xio_pa_feedback_div_p0:clk_in",
                          "release lane /xio_phase_adjust/xio_pa_feedback_div_p1:clk_in", "release lane :phy_clk_phs[0]",
                          "release lane /xio_phase_align_pnr:periphery_clk_in[0]",
                          "release lane /xio_phase_align_pnr:periphery_clk_in[1]",
                          "release lane /xio_phase_align_pnr:core_clk_in[0]",
                          "release lane /xio_phase_align_pnr:core_clk_in[1]",
                          "release lane /xio_phase_align_pnr:dprio_clk"));
  EXPECT_THAT(lines_below(lines, {bottom + "x4/u1_0/x0/ioserdesdpa_2"}),
              ElementsAre("release lane :loaden_in[0]", "release lane :loaden_in[1]", "release lane :fclk_in[0]",
                          "release lane :fclk_in[1]", "release lane :crnt_clk", "release lane :next_clk",
                          "release lane :n_crnt_clk", "release lane :n_next_clk", "release lane :pclk",
                          "release lane :pclkdpa"));
  // One FIFO pair's entry: its write FIFO's clocks, then its read FIFO's.
  EXPECT_THAT(lines_below(lines, {"zrio96core_intf_fs_inst/intf_lab4_6/xufi_18bits_11/xufi_2bits_0/"}, "_0:"),
              ElementsAre("release lane xufi_write_1:clk0", "release lane xufi_write_1:clk1",
                          "release lane xufi_read_1:clk0", "release lane xufi_read_1:clk1"));
}

// With a UFI in the bank the FIFO pointers are bound first, before any release.
TEST_F(zr_release, the_fifo_pointers_of_a_bank_with_a_ufi_are_bound_before_the_releases) {
  CDB_ATOM_NODE* ufi =
      atom("ufi", "UFI", "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_3/XUFI_18BITS_5__XUFI_2BITS_7__XUFI_WRITE_1");
  // first_pad is skipped, so the UFI is the reference atom that receives both the binds and the
  // releases.
  const auto record = record_of({first_pad, ufi});
  release_blocks(record.get());
  std::vector<std::string> expected;
  // Ten pointer registers with two halves each give 20 binds, then the p0 and p1 registers give 22
  // in all.
  for (int i = 0; i <= 9; ++i)
    for (int half = 0; half <= 1; ++half)
      expected.push_back("bind ufi fifo_ptr_reg" + std::to_string(i) + "_" + std::to_string(half) + " intf_lab4_" +
                         std::to_string(i) + ":core_clk[" + std::to_string(half) + "]");
  expected.push_back("bind ufi fifo_ptr_p0_reg fifo_ptr_p0:core_clk");
  expected.push_back("bind ufi fifo_ptr_p1_reg fifo_ptr_p1:core_clk");
  const std::vector<std::string> lines = test::map_steps(db, *d, "x0/zrio96core_intf_fs_inst");
  // Asserting more lines than binds guarantees releases follow and keeps the slice below within
  // the vector.
  ASSERT_GT(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
  // Counting every bind line confirms the 22 binds at the front are the only ones, so none happens
  // after a release.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("bind", 0) == 0; }),
            22);
}

// One tile scenario: the kind and place of the atom in the top tile, and the controller and CPA
// pin counts expected to be released there.
struct tile_case {
  const char* name;
  const char* atom_kind;  // the atom in the top tile
  const char* atom_path;  // below the top tile
  std::size_t controller_pins;
  std::size_t cpa_pins;
};
// Makes gtest print a case by its name only.
void PrintTo(const tile_case& c, std::ostream* os) { *os << c.name; }

// The parameterised fixture reuses the block release fixture, including its SetUp.
class zr_tile_release : public zr_release, public ::testing::WithParamInterface<tile_case> {};

// A tile's CPA block is released only when neither its controller nor its CPA is in use.
TEST_P(zr_tile_release, the_cpa_release_needs_a_free_controller_and_a_free_cpa) {
  const tile_case& c = GetParam();
  // With no pad in the record this atom is the reference atom.
  CDB_ATOM_NODE* a = atom("a", c.atom_kind, (std::string(k_core) + "ZRIO48TILE_TOP" + c.atom_path).c_str());
  const auto record = record_of({a});
  release_blocks(record.get());
  const std::vector<std::string> released = targets(unreg(a));
  const std::string x5 = "x0/zrio96_core_inst/zrio48tile_top/x5/";
  // A used controller keeps both the controller and CPA pins (0 and 0); a used CPA keeps only its
  // own 10 pins, the controller's 3 are still released.
  EXPECT_EQ(below(released, x5 + "u4_0/") + below(released, x5 + "u4_2/"), c.controller_pins);
  EXPECT_EQ(below(released, x5 + "u1_0/"), c.cpa_pins);
  // The other tile goes by its own controller and CPA, both free.
  const std::string bottom_x5 = "x0/zrio96_core_inst/zrio48tile_bot/x5/";
  // The bottom tile's free controllers and CPA are released in every case, so each tile is decided
  // alone.
  EXPECT_EQ(below(released, bottom_x5 + "u4_0/") + below(released, bottom_x5 + "u4_2/"), 3u);
  EXPECT_EQ(below(released, bottom_x5 + "u1_0/"), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    tiles, zr_tile_release,
    ::testing::Values(tile_case{"both_free", "IO_12_LANE", "/X1__U1_0__X0", 3, 10},
                      tile_case{"cpa_used", "CPA", "/X5__U1_0__X0", 3, 0},
                      tile_case{"controller_used", "TILE_CTRL", "/X5", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One family scenario: the kind and place of an atom, the block it must keep, and optionally a
// free sibling block with its expected pin count and a second atom with its block.
struct family_case {
  const char* name;
  const char* kind;
  const char* path;     // the atom's, below X0/ZRIO96_CORE_INST/
  const char* kept;     // its block, below x0/zrio96_core_inst/
  const char* sibling;  // a free block of the same family; null for none
  std::size_t sibling_pins;
  // Both default to null, meaning no second atom.
  const char* second_path = nullptr;  // a second atom of the kind, and its block
  const char* second_kept = nullptr;
};
void PrintTo(const family_case& c, std::ostream* os) { *os << c.name; }

class zr_family_release : public zr_release, public ::testing::WithParamInterface<family_case> {};

// An atom of the family's own kind keeps its block's clocks; the family's other blocks are
// released all the same.
TEST_P(zr_family_release, an_atom_of_the_familys_kind_keeps_its_block_alone) {
  const family_case& c = GetParam();
  CDB_ATOM_NODE* a = atom("a", c.kind, (std::string(k_core) + c.path).c_str());
  // Without a second path the same atom is listed twice in the record.
  const CDB_ATOM_NODE* second = c.second_path ? atom("b", c.kind, (std::string(k_core) + c.second_path).c_str()) : a;
  const auto record = record_of({first_pad, a, second});
  release_blocks(record.get());
  const std::string core = "x0/zrio96_core_inst/";
  // a is the reference atom, since first_pad is skipped.
  EXPECT_EQ(released_below(a, core + c.kept), 0u);
  // With a second atom its block must be kept too, while the releases are still recorded on a.
  if (c.second_kept) {
    EXPECT_EQ(released_below(a, core + c.second_kept), 0u);
  }
  if (c.sibling) {
    // A free block of the same family is released with its full pin count: 21 for a tile PLL, 16
    // for the fabric PLL, 10 for a SERDES block.
    EXPECT_EQ(released_below(a, core + c.sibling), c.sibling_pins);
  }
}

INSTANTIATE_TEST_SUITE_P(
    families, zr_family_release,
    ::testing::Values(family_case{"pll_of_a_tile", "IOPLL", "ZRIO48TILE_BOT/X5__U4_3__X0", "zrio48tile_bot/x5/u4_3/x0",
                                  "zrio48tile_top/x5/u4_3/x0", 21},
                      family_case{"plls_of_both_tiles", "IOPLL", "ZRIO48TILE_BOT/X5__U4_3__X0",
                                  "zrio48tile_bot/x5/u4_3/x0", "zrfbrpllwrap_top_inst", 16,
                                  "ZRIO48TILE_TOP/X5__U4_3__X0", "zrio48tile_top/x5/u4_3/x0"},
                      family_case{"fabric_pll", "IOPLL", "ZRFBRPLLWRAP_TOP_INST", "zrfbrpllwrap_top_inst",
                                  "zrio48tile_bot/x5/u4_3/x0", 21},
                      family_case{"manager", "IOSSM", "IOSSM_INST", "iossm_inst", nullptr, 0},
                      family_case{"serdes_block", "IO_SERDES_DPA", "ZRIO48TILE_TOP/X3__U1_0__X0__IOSERDESDPA_5",
                                  "zrio48tile_top/x3/u1_0/x0/ioserdesdpa_5", "zrio48tile_top/x3/u1_0/x0/ioserdesdpa_4",
                                  10}),
    [](const auto& info) { return std::string(info.param.name); });

// Both release functions need an atom other than IO_PAD to record on, and fail with the same
// message.
TEST_F(zr_release, a_bank_of_pads_only_or_without_netlist_view_or_fifo_pair_is_an_internal_error) {
  auto record = record_of({first_pad});
  EXPECT_EQ(expect_internal_error([&] { release_blocks(record.get()); }).text,
            "Failed to find atom of type other than IO_PAD");
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
            }).text,
            "Failed to find atom of type other than IO_PAD");
  // The record still holds only the pad, yet the netlist message is reported, so the netlist check
  // precedes the search for a reference atom.
  record->set_netlist(nullptr);
  EXPECT_EQ(expect_internal_error([&] { release_blocks(record.get()); }).text, "netlist_abstraction != nullptr");
}

// A fixture that skips full_bank(), so the bank's blocks have no configuration.
class zr_bare_bank : public test::zr_io96 {};

TEST_F(zr_bare_bank, missing_blocks_are_skipped_but_a_missing_fifo_pair_is_an_internal_error) {
  const auto record = record_of({atom("lane", "IO_12_LANE")});
  // Blocks without configuration are skipped, but a missing FIFO pair configuration stops the
  // release with this message.
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_zr_release_unoccupied_blocks(record.get(), &db, d->model()); }).text,
            "my_ufi_config");
  // The skip message for the first lane is still logged, since lanes are released before the FIFO
  // pairs are reached.
  EXPECT_THAT(test::debug_texts(), Contains("No configuration at 'x0/zrio96_core_inst/zrio48tile_bot/x1/u1_0/x0' below "
                                            "pio_1_2; its pins are skipped"));
}

// ---- GPIO register sites -------------------------------------------------------------------------------

class zr_site_release : public zr_release {
 protected:
  // A pad of GPIO wrapper 1 of IO register 5 of the top tile's second lane, with its buffers.
  void SetUp() override {
    // The pad and its two buffers are built at the wrapper of the block tested below.
    zr_release::SetUp();
    const pad_buffers made = pad_with_buffers(wrapper);
    pad = made.pad;
    ibuf = made.ibuf;
    obuf = made.obuf;
  }
  // Places a register atom at a site under the wrapper's GPIO_REG; a negative role leaves the role
  // unset.
  CDB_ATOM_NODE* register_at(const char* name, const char* kind, const char* site, int role) {
    CDB_ATOM_NODE* made = atom(name, kind, (wrapper + "GPIO_REG/" + site).c_str());
    if (role >= 0) made->set_register_role(role);
    return made;
  }
  std::size_t released_sites(const CDB_ATOM_NODE* reference, const char* site) const {
    return released_below(reference, block + "/" + site);
  }
  // The atom location of the wrapper; block is the lower-case path its GPIO register block is
  // released under.
  const std::string wrapper = std::string(k_core) + "ZRIO48TILE_TOP/X2__U1_0__X0__IOEREG_TOP_5___GPIO_WRAPPER_1__";
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x2/u1_0/x0/ioereg_top_5_/gpio_wrapper_1/gpio_reg";
  CDB_ATOM_NODE* pad = nullptr;
  CDB_ATOM_NODE* ibuf = nullptr;
  CDB_ATOM_NODE* obuf = nullptr;
};

TEST_F(zr_site_release, a_bank_without_registers_releases_every_site) {
  const auto record = record_of({first_pad, ibuf});
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  // With no register wired every site releases 3 input, 3 output and 2 output-enable pins: 96 × 8
  // = 768 targets.
  EXPECT_EQ(targets(unreg(ibuf)).size(), 96u * (3 + 3 + 2));
  EXPECT_THAT(targets(unreg(ibuf)), Contains(block + "/xio_gpio_ireg/xio_gpio_ddio_in:capt_pej_clk"));
  EXPECT_THAT(targets(unreg(ibuf)), Contains(block + "/xio_gpio_ereg:hr_out_clk"));
}

// The input table is released first, then the output table, then the output-enable
// table; each free site's pins in the order of its rows.
TEST_F(zr_site_release, the_sites_are_released_table_by_table_and_row_by_row) {
  const auto record = record_of({first_pad, ibuf});
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  // Paths are written relative to the core instance, so the prefix below starts at the tile.
  const std::vector<std::string> lines = test::map_steps(db, *d, "x0/zrio96_core_inst");
  EXPECT_THAT(lines_below(lines, {"zrio48tile_top/x2/u1_0/x0/ioereg_top_5_/gpio_wrapper_1/gpio_reg/"}),
              ElementsAre("release ibuf xio_gpio_ireg/xio_gpio_ddio_in:capt_pej_clk",
                          "release ibuf xio_gpio_ireg/xio_gpio_hrate_in0:hrate_clk",
                          "release ibuf xio_gpio_ireg/xio_gpio_hrate_in1:hrate_clk",
                          "release ibuf xio_gpio_oreg/xio_gpio_ddio_out:clk",
                          "release ibuf xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_0:hrate_clk",
                          "release ibuf xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_1:hrate_clk",
                          "release ibuf xio_gpio_ereg:fr_out_clk", "release ibuf xio_gpio_ereg:hr_out_clk"));
  std::vector<std::string> tables;
  for (const std::string& line : lines) {
    // Lines are classified by table and consecutive runs collapsed, so a table reappearing later
    // would fail the check.
    const std::string table = line.find("/xio_gpio_ireg") != std::string::npos   ? "input"
                              : line.find("/xio_gpio_oreg") != std::string::npos ? "output"
                                                                                 : "output enable";
    if (tables.empty() || tables.back() != table) tables.push_back(table);
  }
  EXPECT_THAT(tables, ElementsAre("input", "output", "output enable"));
}

TEST_F(zr_site_release, the_sites_of_a_pads_registers_keep_their_clocks) {
  CDB_ATOM_NODE* ddio = register_at("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR", -1);
  // Wiring the DDIO input register to the input buffer makes it a register of this pad.
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  CDB_ATOM_NODE* data = register_at("data", "FF", "OPATH/DDIO_OUT_FR", 397);
  host::netlist_builder::wire(data, 10, obuf, 9);
  // An output-enable flip-flop occupies its site only with role 398.
  CDB_ATOM_NODE* oe = register_at("oe", "FF", "OEPATH/FF", 397);
  host::netlist_builder::wire(oe, 10, obuf, 22);
  // ibuf is the first atom that is no pad, so it is the reference atom.
  const auto record = record_of({pad, ibuf, obuf});
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ireg"), 0u);
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_oreg"), 0u);
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ereg"), 2u);
  oe->set_register_role(398);
  // The db is reset so the second run's calls are counted alone.
  db = TBX_PORT_MAP_DB();
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ereg"), 0u);
  // All three tables of this site are now kept, so 95 sites × 8 pins = 760 targets remain.
  EXPECT_EQ(targets(unreg(ibuf)).size(), 95u * (3 + 3 + 2));
}

// Every pad of the bank occupies the sites of its registers, not the first pad alone.
TEST_F(zr_site_release, the_registers_of_each_pad_keep_their_sites) {
  const std::string other = std::string(k_core) + "ZRIO48TILE_BOT/X4__U1_0__X0__IOEREG_TOP_0___GPIO_WRAPPER_0__";
  CDB_ATOM_NODE* other_ibuf = atom("other_ibuf", "IO_IBUF", (other + "IBUF").c_str());
  // The other buffer is wired to first_pad, so its register belongs to another pad of the bank
  // than the one with the buffers.
  host::netlist_builder::wire(first_pad, 1, other_ibuf, 10);
  host::netlist_builder::wire(other_ibuf, 114, atom("other_ddio", "DDIO_IN", (other + "GPIO_REG/IPATH/DDIO_IN_FR").c_str()),
                              20);
  host::netlist_builder::wire(ibuf, 114, register_at("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR", -1), 20);
  tbx_ioss_zr_release_unoccupied_gpio_registers(record_of({first_pad, pad, ibuf}).get(), &db, d->model());
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ireg"), 0u);
  EXPECT_EQ(released_below(ibuf, "x0/zrio96_core_inst/zrio48tile_bot/x4/u1_0/x0/ioereg_top_0_/gpio_wrapper_0/gpio_reg/"
                                 "xio_gpio_ireg"),
            0u);
  // Two input tables of 3 pins are kept, one per pad: 768 − 6 = 762.
  EXPECT_EQ(targets(unreg(ibuf)).size(), 96u * (3 + 3 + 2) - 2 * 3);
}

// A flip-flop input register and a DDIO output register occupy their sites as the other
// kinds do.
TEST_F(zr_site_release, a_flip_flop_input_and_a_ddio_output_register_keep_their_sites_too) {
  // A flip-flop with role 396 on the input path occupies the input table like a DDIO input
  // register.
  host::netlist_builder::wire(ibuf, 114, register_at("in_ff", "FF", "IPATH/DDIO_IN_FR", 396), 20);
  host::netlist_builder::wire(register_at("ddio", "DDIO_OUT", "OPATH/DDIO_OUT_FR", -1), 3, obuf, 9);
  tbx_ioss_zr_release_unoccupied_gpio_registers(record_of({pad, ibuf, obuf}).get(), &db, d->model());
  // The streamed site names the table that failed.
  for (const char* site : {"xio_gpio_ireg", "xio_gpio_oreg"}) EXPECT_EQ(released_sites(ibuf, site), 0u) << site;
}

}  // namespace
