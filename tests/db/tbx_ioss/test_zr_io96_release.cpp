// The clock release of the unoccupied blocks and GPIO register sites of a ZR IO96 bank.
#include <algorithm>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_zr_io96_handlers.h"
#include "zr_io96_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using test::bcm;
using test::expect_internal_error;

// Upper-case path prefix used to place atoms in the bank core; released pins come back lower case
// with '/' separators, so the tests compare against "x0/zrio96_core_inst/".
constexpr const char* k_core = "X0/ZRIO96_CORE_INST/";

// Each test starts from a fully populated bank plus one IO_PAD atom; the release code skips pads
// when it picks the atom that receives the unregistrations.
class zr_release : public test::zr_io96 {
 protected:
  void SetUp() override {
    zr_io96::SetUp();
    full_bank();
    first_pad = atom("first_pad", "IO_PAD");  // pads are never the reference atom
  }
  // How many of the released pins lie below a path prefix.
  static std::size_t below(const std::vector<std::string>& released, const std::string& prefix) {
    // rfind(prefix, 0) only matches at position 0, so this is a prefix test; "a/b" also matches
    // "a/bc", which is why callers end their prefixes with '/' or ':' to stop at a block boundary.
    return static_cast<std::size_t>(std::count_if(released.begin(), released.end(),
                                                  [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
  }
  // Reads the pins unregistered on the reference atom's port and counts those below the prefix.
  std::size_t released_below(const CDB_ATOM_NODE* reference, const std::string& prefix) const {
    return below(targets(unreg(reference)), prefix);
  }
  // Release results accumulate in the fixture's db, so a second run in one test needs db reset
  // first.
  void release_blocks(const TBX_CONFIG* record) { tbx_ioss_zr_release_unoccupied_blocks(record, &db, d->model()); }
  CDB_ATOM_NODE* first_pad = nullptr;
};

// With first_pad listed first, lane is the first atom that is not a pad, so every release lands on
// lane's unregistration port; other_lane sits outside the table and must leave no trace in the
// released pins.
TEST_F(zr_release, every_free_block_of_the_bank_is_released_by_the_first_atom_that_is_no_pad) {
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", (std::string(k_core) + "ZRIO48TILE_BOT/X2__U1_0__X0").c_str());
  CDB_ATOM_NODE* other_lane = atom("elsewhere", "IO_12_LANE", "X9__U1_0__X0");  // outside the table
  const auto record = record_of({first_pad, lane, other_lane});
  release_blocks(record.get());
  const std::vector<std::string> released = targets(unreg(lane));
  const std::string core = "x0/zrio96_core_inst/";
  // A lane's own pins, not those of the SERDES blocks below it.
  const auto lane_pins = [&](const std::string& path) {
    // Counts the pins below "path/" and "path:", then subtracts those below "path/ioserdesdpa_",
    // so the SERDES blocks nested under a lane are left out; for example, the 10 pins of x3's
    // ioserdesdpa_5 would otherwise count toward lane x3.
    return below(released, core + path + "/") + below(released, core + path + ":") -
           below(released, core + path + "/ioserdesdpa_");
  };
  // The occupied lane keeps all its pins, while each free lane, in either tile, releases 164.
  EXPECT_EQ(lane_pins("zrio48tile_bot/x2/u1_0/x0"), 0u);
  EXPECT_EQ(lane_pins("zrio48tile_bot/x1/u1_0/x0"), 164u);
  EXPECT_EQ(lane_pins("zrio48tile_top/x4/u1_0/x0"), 164u);
  EXPECT_EQ(below(released, core + "zrfbrpllwrap_top_inst"), 16u);
  EXPECT_EQ(below(released, core + "zrio48tile_top/x5/u4_3/x0"), 21u);
  EXPECT_EQ(below(released, core + "iossm_inst:"), 1u);
  // Compare the 2159 * 4 when one UFI is in use: a single occupied UFI keeps four pins out of this
  // count.
  EXPECT_EQ(below(released, "x0/zrio96core_intf_fs_inst/intf_lab4_"), 2160u * 4);
  // Both tiles' controllers and CPA blocks are free: 3 and 10 pins each.
  EXPECT_EQ(below(released, core + "zrio48tile_bot/x5/u4_0/") + below(released, core + "zrio48tile_bot/x5/u4_2/"), 3u);
  EXPECT_EQ(below(released, core + "zrio48tile_top/x5/u1_0/x0"), 10u);
  EXPECT_EQ(below(released, core + "zrio48tile_top/x3/u1_0/x0/ioserdesdpa_5:"), 10u);
  // The families in their order: lanes, PLLs, manager, controllers, CPAs, SERDES, UFIs.
  std::vector<std::string> families;
  // Each call's chip port is mapped back to its element path, and the first matching test picks
  // the family. The order of the tests matters: a "/x5/u4_3/" path also contains "/x5/u4_", so PLL
  // has to be tested before controller, and a SERDES path under a lane has to be tested before the
  // lane fallback.
  for (const auto& c : db.calls()) {
    const std::string path = d->model()->get_element_path(d->model()->get_port_element(c.chip_port), "/", false, false);
    const std::string family = path.find("intf_lab4_") != std::string::npos       ? "ufi"
                               : path.find("ioserdesdpa_") != std::string::npos   ? "serdes"
                               : path.find("/x5/u1_0/") != std::string::npos      ? "cpa"
                               : path.find("/x5/u4_3/") != std::string::npos ||
                                         path.find("zrfbrpllwrap") != std::string::npos
                                   ? "pll"
                               : path.find("/x5/u4_") != std::string::npos ? "controller"
                               : path.find("iossm_inst") != std::string::npos ? "manager"
                                                                             : "lane";
    // Consecutive calls of one family collapse into one entry, so the expected list proves that
    // each family is released in one contiguous run, in this order; a family that was split would
    // show up twice.
    if (families.empty() || families.back() != family) families.push_back(family);
  }
  EXPECT_THAT(families, ElementsAre("lane", "pll", "manager", "controller", "cpa", "serdes", "ufi"));
  // No UFI atom: no FIFO pointer is bound; and nothing belongs to another atom.
  EXPECT_TRUE(std::all_of(db.calls().begin(), db.calls().end(),
                          [&](const auto& c) { return c.port == unreg(lane); }));
}

// The UFI is the only atom and is not a pad, so it is the reference; its fifo pointer registers
// are bound to the core_clk pins shown, one of them with an index.
TEST_F(zr_release, a_used_ufi_binds_the_fifo_pointers_and_keeps_its_fifo_pair) {
  CDB_ATOM_NODE* ufi =
      atom("ufi", "UFI", "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_3/XUFI_18BITS_5__XUFI_2BITS_7__XUFI_WRITE_1");
  const auto record = record_of({ufi});
  release_blocks(record.get());
  EXPECT_THAT(targets(reg(ufi, "fifo_ptr_reg9_1")), ElementsAre("x0/zrio96core_intf_fs_inst/intf_lab4_9:core_clk[1]"));
  EXPECT_THAT(targets(reg(ufi, "fifo_ptr_p1_reg")), ElementsAre("x0/zrio96core_intf_fs_inst/fifo_ptr_p1:core_clk"));
  const std::vector<std::string> released = targets(unreg(ufi));
  const std::string pair = "x0/zrio96core_intf_fs_inst/intf_lab4_3/xufi_18bits_5/xufi_2bits_7/";
  // Exactly one UFI block of four pins fewer than in a bank with no UFI in use (2160 * 4 = 8640
  // versus 8636).
  EXPECT_EQ(below(released, "x0/zrio96core_intf_fs_inst/intf_lab4_"), 2159u * 4);
  // The used UFI's write_1 and its read_1 partner are kept, while write_0 of the same 2-bit group
  // is still released with its 2 pins.
  EXPECT_EQ(below(released, pair + "xufi_write_1") + below(released, pair + "xufi_read_1"), 0u);
  EXPECT_EQ(below(released, pair + "xufi_write_0"), 2u);
}

// One release scenario for the top tile: the atom placed there and the pins expected for its
// controllers (u4_0 and u4_2 together) and its CPA block (u1_0).
struct tile_case {
  const char* name;
  const char* atom_kind;  // the atom in the top tile
  const char* atom_path;  // below the top tile
  std::size_t controller_pins;
  std::size_t cpa_pins;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const tile_case& c, std::ostream* os) { *os << c.name; }

class zr_tile_release : public zr_release, public ::testing::WithParamInterface<tile_case> {};

// A tile's CPA block is released only when neither its controller nor its CPA is in use.
TEST_P(zr_tile_release, the_cpa_release_needs_a_free_controller_and_a_free_cpa) {
  const tile_case& c = GetParam();
  // atom_path is appended directly after the tile, so it carries its own leading '/'.
  CDB_ATOM_NODE* a = atom("a", c.atom_kind, (std::string(k_core) + "ZRIO48TILE_TOP" + c.atom_path).c_str());
  const auto record = record_of({a});
  release_blocks(record.get());
  const std::vector<std::string> released = targets(unreg(a));
  const std::string x5 = "x0/zrio96_core_inst/zrio48tile_top/x5/";
  EXPECT_EQ(below(released, x5 + "u4_0/") + below(released, x5 + "u4_2/"), c.controller_pins);
  EXPECT_EQ(below(released, x5 + "u1_0/"), c.cpa_pins);
}

// Free lane: 3 controller pins and 10 CPA pins. Used CPA: the controllers are still released but
// the CPA is not. A TILE_CTRL at /X5: neither is released. The test name suffix comes from name.
INSTANTIATE_TEST_SUITE_P(
    tiles, zr_tile_release,
    ::testing::Values(tile_case{"both_free", "IO_12_LANE", "/X1__U1_0__X0", 3, 10},
                      tile_case{"cpa_used", "CPA", "/X5__U1_0__X0", 3, 0},
                      tile_case{"controller_used", "TILE_CTRL", "/X5", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With only a pad in the record, both release entry points fail the same way. Clearing the netlist
// then yields the netlist assertion instead of the pad message, so the netlist is checked before
// any atom is looked for.
TEST_F(zr_release, a_bank_of_pads_only_or_without_netlist_view_or_fifo_pair_is_an_internal_error) {
  auto record = record_of({first_pad});
  EXPECT_EQ(expect_internal_error([&] { release_blocks(record.get()); }).text,
            "Failed to find atom of type other than IO_PAD");
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
            }).text,
            "Failed to find atom of type other than IO_PAD");
  record->set_netlist(nullptr);
  EXPECT_EQ(expect_internal_error([&] { release_blocks(record.get()); }).text, "netlist_abstraction != nullptr");
}

// No full_bank() call here, so the bank lacks the blocks that the release walks.
class zr_bare_bank : public test::zr_io96 {};

// A missing block produces only a debug line, and its pins are skipped. The x1 lane's line is
// already written when the missing UFI configuration raises the internal error.
TEST_F(zr_bare_bank, missing_blocks_are_skipped_but_a_missing_fifo_pair_is_an_internal_error) {
  const auto record = record_of({atom("lane", "IO_12_LANE")});
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_zr_release_unoccupied_blocks(record.get(), &db, d->model()); }).text,
            "my_ufi_config");
  EXPECT_THAT(test::debug_texts(), Contains("No configuration at 'x0/zrio96_core_inst/zrio48tile_bot/x1/u1_0/x0' below "
                                            "pio_1_2; its pins are skipped"));
}

// ---- GPIO register sites -------------------------------------------------------------------------------

class zr_site_release : public zr_release {
 protected:
  // A pad of GPIO wrapper 1 of IO register 5 of the top tile's second lane, with its buffers.
  void SetUp() override {
    // pad, ibuf and obuf belong to GPIO wrapper 1; when ibuf is the first non-pad atom in a
    // record, it receives the unregistrations.
    zr_release::SetUp();
    const pad_buffers made = pad_with_buffers(wrapper);
    pad = made.pad;
    ibuf = made.ibuf;
    obuf = made.obuf;
  }
  // A negative role leaves the register role unset; any other value is stored as the atom's
  // register role.
  CDB_ATOM_NODE* register_at(const char* name, const char* kind, const char* site, int role) {
    CDB_ATOM_NODE* made = atom(name, kind, (wrapper + "GPIO_REG/" + site).c_str());
    if (role >= 0) made->set_register_role(role);
    return made;
  }
  // Counts the pins released on the reference atom below one register site of the wrapper's
  // GPIO_REG block.
  std::size_t released_sites(const CDB_ATOM_NODE* reference, const char* site) const {
    return released_below(reference, block + "/" + site);
  }
  const std::string wrapper = std::string(k_core) + "ZRIO48TILE_TOP/X2__U1_0__X0__IOEREG_TOP_5___GPIO_WRAPPER_1__";
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x2/u1_0/x0/ioereg_top_5_/gpio_wrapper_1/gpio_reg";
  CDB_ATOM_NODE* pad = nullptr;
  CDB_ATOM_NODE* ibuf = nullptr;
  CDB_ATOM_NODE* obuf = nullptr;
};

// With no register atoms, all 96 wrappers are released, each with 3 input, 3 output and 2 enable
// pins: 96 * 8 = 768.
TEST_F(zr_site_release, a_bank_without_registers_releases_every_site) {
  const auto record = record_of({first_pad, ibuf});
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  EXPECT_EQ(targets(unreg(ibuf)).size(), 96u * (3 + 3 + 2));
  EXPECT_THAT(targets(unreg(ibuf)), Contains(block + "/xio_gpio_ireg/xio_gpio_ddio_in:capt_pej_clk"));
  EXPECT_THAT(targets(unreg(ibuf)), Contains(block + "/xio_gpio_ereg:hr_out_clk"));
}

TEST_F(zr_site_release, the_sites_of_a_pads_registers_keep_their_clocks) {
  // ddio is wired from ibuf's port 114 and the two flip-flops drive obuf ports 9 and 22; all three
  // are placed under this wrapper's GPIO_REG.
  CDB_ATOM_NODE* ddio = register_at("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR", -1);
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  CDB_ATOM_NODE* data = register_at("data", "FF", "OPATH/DDIO_OUT_FR", 397);
  host::netlist_builder::wire(data, 10, obuf, 9);
  // An output-enable flip-flop occupies its site only with role 398.
  CDB_ATOM_NODE* oe = register_at("oe", "FF", "OEPATH/FF", 397);
  // With role 397, the flip-flop on obuf port 22 does not yet occupy the OE site.
  host::netlist_builder::wire(oe, 10, obuf, 22);
  const auto record = record_of({pad, ibuf, obuf});
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ireg"), 0u);
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_oreg"), 0u);
  // The input and output sites are kept, but the enable site still releases its 2 pins because oe
  // has role 397.
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ereg"), 2u);
  oe->set_register_role(398);
  // Fresh port map db, so the second run's calls are not counted together with the first run's.
  db = TBX_PORT_MAP_DB();
  tbx_ioss_zr_release_unoccupied_gpio_registers(record.get(), &db, d->model());
  EXPECT_EQ(released_sites(ibuf, "xio_gpio_ereg"), 0u);
  // Now the whole wrapper is kept: 95 * 8 = 760 pins, eight fewer than with no registers.
  EXPECT_EQ(targets(unreg(ibuf)).size(), 95u * (3 + 3 + 2));
}

}  // namespace
