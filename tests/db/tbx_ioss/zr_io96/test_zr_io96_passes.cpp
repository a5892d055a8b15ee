// The ZR IO96 translator's bank passes: clock selects, unused CPA blocks, UFI selects and
// defaults, the embedded-SRAM power-down, the IO buffers' options, the lanes and the CPA
// feedback delay chain.
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_cpa_fb_dly_chn.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_lanes.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_route.h"
#include "host/netlist/cdb_atom_kind.h"
#include "zr_translate_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;
using namespace test::zr_translation;

// Runs the ZR IO96 translator's bank passes one at a time against a fixture chip model and checks
// what each writes, read back from the host call log as "path, attribute, value" strings. The
// zr_passes fixture places atoms at block paths, wires them with the netlist builder, adds route
// elements and chip-model paths, and then record() builds the bank's TBX_CONFIG and clears the
// log. After that, only the pass under test shows in the log. Derived fixtures switch the bank
// (pio_1_3 or an ESRAM bank) or set traits and globals in SetUp, and undo the globals in TearDown.
// The last group runs the whole translate_config and maps each logged call to a named step to
// check the order of the passes.
constexpr const char* k_intf = "x0/zrio96core_intf_fs_inst/";
// Prefix of the core instance inside a bank; tests join it with a tile and block, and at() adds
// the bank name in front.
constexpr const char* k_core = "x0/zrio96_core_inst/";
// Enum under which phy_clock registers the names "UFI_PHY_CLK_SEL_<n>"; the select passes write
// the name registered for an atom's select value.
constexpr const char* k_phy_clk_sel_enum = "CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM";

// Ports and attributes of the lanes, the UFIs and the phase-alignment blocks.
enum : int {
  // The "first" and "later" ports are both candidate ports in the lane_ufi_ports table. Tests
  // drive one with a plain core atom and the other with a UFI, which shows that the search looks
  // past a non-UFI driver.
  k_lane_in_first = 14236,
  k_lane_in_later = 14245,
  k_lane_out_first = 14822,
  k_lane_out_later = 14830,
  // ufi() writes 0 here for a UFI searched forward from its output and 1 for one searched backward
  // from its input.
  k_ufi_direction = k_attr_ufi_direction,
  k_core_intf = k_element_core_interface,
};

enum : int {
  k_cpa_in = k_iport_cpa_core_clk,
  k_cpa_core_clock = k_iport_phy_clk_phs,
  k_mpfe_element = DEV_ELEMENT_MPFE,
  k_dpa_mode = k_attr_dpa_mode,
};

// These paths join the bank's levels with "/" and the block's levels with "__". blc() turns the
// bottom one into x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/tile, which is the form the
// IO48_LOCATION debug line prints.
constexpr const char* k_bot_tile_ctrl = "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5__U4_1__TILE";
constexpr const char* k_top_tile_ctrl = "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5__U4_1__TILE";

// Fixture for one IO96 bank, pio_1_2 by default. m_ufis and m_bank_name are per-test state: m_ufis
// gives each UFI a fresh location, and m_bank_name sets the prefix that at() adds to every
// expected path.
class zr_passes : public zr_translate {
 protected:
  // The chip writes of the call log below the bank, as "path attribute value".
  static std::vector<std::string> chip_writes(const std::string& operation) {
    std::vector<std::string> out;
    // Only entries that start with the prefix count. The substr drops the prefix and the closing
    // parenthesis, so "DBCM_INSTANCE::set_symbol(p, a, v)" becomes "p, a, v".
    const std::string prefix = "DBCM_INSTANCE::" + operation + "(";
    for (const std::string& entry : host::call_log())
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
    return out;
  }
  static std::vector<std::string> set_symbols() { return chip_writes("set_symbol"); }
  static std::vector<std::string> set_bitvecs() { return chip_writes("set_bitvec"); }
  // Another bank of the chip model, before the model is first read; atoms go to its site.
  void use_bank(const char* name, const char* type = "zrio96fs_wr", const char* kind = "IO96FS_WR") {
    // Replaces the fixture's bank, then adds its translation blocks and a placed site at {1, 3}.
    // Because m_bank_name changes as well, expected paths built with at() follow the new bank.
    bank = d->chip_model().add(d->chip_model().root(), type, name);
    host::add_io96_translation_blocks(d->chip_model(), bank);
    site = d->location(kind, bank, {1, 3});
    m_bank_name = name;
  }
  std::unique_ptr<TBX_CONFIG> record(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
    auto made = record_of(atoms);
    // Clearing the log after the record is built keeps the record's own setup calls out of
    // set_symbols(), so a test sees only what the pass it runs next writes.
    host::clear_call_log();
    return made;
  }
  // Example: on the default bank, at("x0/zrio96_core_inst") gives "pio_1_2/x0/zrio96_core_inst".
  std::string at(const std::string& path) const { return m_bank_name + "/" + path; }
  CDB_ATOM_NODE* tile_ctrl(const std::string& name, const char* path, int mode) {
    CDB_ATOM_NODE* t = atom(name, "TILE_CTRL", path);
    // tbx_ioss_tile_ctrl_test reads this mode. Any tile controller of mode 0 in the record makes
    // the test hold, and that gates the single PHY-clock select pass and the UFI defaults.
    enum_attr(t, k_tile_ctrl_mode, mode);
    return t;
  }
  CDB_ATOM_NODE* phy_clock(const std::string& name, const char* path, int select) {
    // The name is registered before the atom carries the value, so that the pass can write value 2
    // as "UFI_PHY_CLK_SEL_2".
    host::cga::add_enum_value(k_phy_clk_sel_enum, "UFI_PHY_CLK_SEL_" + std::to_string(select), select);
    return phyclk(name, path, {{k_ufi_phy_clk_sel, select}});
  }
  // The instance path of a block path: lower case, "__" read as "/".
  static std::string blc(const std::string& path) {
    std::string out = test::lower(path);
    // Each "__" becomes "/", and the next search starts one past the replaced spot. So "X5___CPA"
    // lowers to "x5___cpa" and becomes "x5/_cpa": the third underscore stays, as the base path in
    // the CPA delay-chain test expects.
    for (std::size_t at = out.find("__"); at != std::string::npos; at = out.find("__", at + 1)) out.replace(at, 2, "/");
    return out;
  }
  // The phase-adjust blocks below a block path, in the chip model.
  void phase_adjust(const std::string& base) {
    // These are the two blocks on which the delay-chain passes write a_rbpa_feedback_gate_sel,
    // a_rbpa_feedback_gate and a_rbpa_feedback_path.
    d->chip_model().path(bank, base + "xio_phase_adjust/xio_pa_feedback_gate_0");
    d->chip_model().path(bank, base + "xio_phase_adjust/xio_pa_feedback_path_0");
  }
  // A tile controller that clocks itself; its output feeds a UFI of mode `ufi_mode` (none
  // when negative).
  CDB_ATOM_NODE* self_clocked(const std::string& name, const char* path, int ufi_mode) {
    CDB_ATOM_NODE* t = atom(name, "TILE_CTRL", path);
    // The tile controller's output is wired back to its own clock input. The no-UFI cases show
    // that a controller clocked by another atom is reported as NO_UFI and gets no writes.
    host::netlist_builder::wire(t, k_tile_ctrl_out, t, k_tile_ctrl_clock_in);
    if (ufi_mode >= 0) {
      CDB_ATOM_NODE* u = atom(name + "_ufi", "UFI");
      // 99 leaves the UFI without a mode, which the delay-chain pass rejects with the internal
      // error "enum_valid". Any other non-negative value is written as the UFI's mode.
      if (ufi_mode != 99) enum_attr(u, k_ufi_mode, ufi_mode);
      host::netlist_builder::wire(t, k_tile_ctrl_out, u, k_ufi_in);
    }
    // The tile-controller descriptor's sub path "u1_0/x0/" lies between the block path and
    // xio_phase_adjust, so the blocks are added there.
    phase_adjust(blc(path) + "/u1_0/x0/");
    return t;
  }
  // The tile controllers' output port of the site leads the walker to an element of `kind`.
  void core_element(int kind) {
    // Links the site's tile-controller output to a new route element of that kind for the BLC
    // walker. The delay chain reports the bank's core interface from it: MPFE for k_mpfe_element,
    // and IO_SPACER for kind 7 in the tests below.
    host::tbx::set_walker_link(r().out(site, k_tile_ctrl_out), d->route().add_element(kind, 0));
  }
  std::unique_ptr<TBX_CONFIG> walked_record(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
    auto made = record(atoms);
    // The delay-chain passes stop with "blc_walker != nullptr" on a record without a walker; plain
    // record() leaves the walker unset.
    made->set_blc_walker(new TBX_BLC_WALKER);
    return made;
  }
  // A CPA whose core clock comes from `source`, whose output `source_port` (index
  // `source_index`) feeds `hop`, whose output `feed_port` (index `feed_index`) feeds a
  // SERDES DPA (or an atom of `dpa_type`) of mode `dpa_mode` (unread when negative).
  CDB_ATOM_NODE* cpa_with_dpa(const std::string& name, const char* path, int dpa_mode, int source_port = 4388,
                              int source_index = 1, int feed_port = 14799, int feed_index = 3,
                              const char* dpa_type = "IO_SERDES_DPA") {
    // The chain is: source drives the CPA's core-clock port, source's output source_port feeds
    // hop, and hop's output feed_port feeds the DPA. The defaults 4388/1 and 14799/3 form one of
    // the combinations the candidate table marks as followed.
    CDB_ATOM_NODE* c = atom(name, "CPA", path);
    CDB_ATOM_NODE* source = core(name + "_source");
    host::netlist_builder::wire(source, 1, c, k_cpa_core_clock);
    CDB_ATOM_NODE* hop = core(name + "_hop");
    host::netlist_builder::wire(source, source_port, hop, 1, source_index);
    CDB_ATOM_NODE* dpa = d->atoms().atom(name + "_dpa", dpa_type);
    // A negative mode leaves the DPA without one, and the candidate check turns that into the
    // internal error "enum_valid".
    if (dpa_mode >= 0) enum_attr(dpa, k_dpa_mode, dpa_mode);
    host::netlist_builder::wire(hop, feed_port, dpa, 1, feed_index);
    return c;
  }
  // A UFI at a location of its own whose core-interface element (on interface if0 or if1)
  // lies `hops` route steps away: forward from its output 4207, or backward from its input
  // 14561.
  CDB_ATOM_NODE* ufi(const std::string& name, bool if0, int hops = 1, bool backward = false) {
    // Each call takes column 10 + m_ufis of row 9, so no two UFIs share a location. The error text
    // for a UFI whose interface is too far away quotes this location index.
    const int location = d->location("IO96FS_WR", {static_cast<std::int16_t>(10 + m_ufis), 9});
    CDB_ATOM_NODE* u = d->atoms().atom(name, "UFI");
    d->place(u, location);
    enum_attr(u, k_ufi_direction, backward ? 1 : 0);
    const int start = backward ? r().in(location, k_ufi_core_in) : r().out(location, k_ufi_core_out);
    const int target = core_interface(if0 ? "core_if0_lane" : "core_if1_lane");
    std::vector<int> chain{start};
    // hops counts edges. hops 1 links the start straight to the interface; hops 20 puts 19 wires
    // in between, which the search still reaches, while 21 is an error.
    for (int i = 1; i < hops; ++i) chain.push_back(r().wire());
    chain.push_back(target);
    // Reversing makes the edges run from the interface toward the UFI's input element, the mirror
    // image of the forward chain.
    if (backward) std::reverse(chain.begin(), chain.end());
    for (std::size_t i = 1; i < chain.size(); ++i) d->route().add_edge(chain[i - 1], chain[i]);
    ++m_ufis;
    return u;
  }
  int core_interface(const char* port) {
    const int gid = r().element(k_core_intf, port);
    // set_blc_identifiers stores the port text, which tbx_ioss_route_element_on_if0 searches for
    // "if0". For example, "core_if0_lane" counts as on if0 and "core_if1_lane" does not.
    d->route().set_blc_identifiers(k_core_intf, d->route().get_route_element(gid)->get_index(), 0, "out", port);
    return gid;
  }
  CDB_ATOM_NODE* lane(const std::string& name, const char* tile, int lane_instance) {
    // The framework's block paths join the bank's levels with "/" and a block's with "__".
    const std::string path = std::string("X0/ZRIO96_CORE_INST/ZRIO48TILE_") + tile + "/X" +
                             std::to_string(lane_instance) + "__U1_0__X0__LANE";
    // Example: lane("l", "TOP", 1) gives X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X1__U1_0__X0__LANE.
    // Instances 1 to 4 show up as lane0 to lane3 in the multiplexer writes.
    return atom(name, "IO_12_LANE", path.c_str());
  }
  static constexpr int k_ufi_core_out = k_oport_ufi_out;
  static constexpr int k_ufi_core_in = k_iport_ufi_in;
  int m_ufis = 0;
  std::string m_bank_name = "pio_1_2";
};

// ---- calibration master and clock selects -------------------------------------------------------

TEST_F(zr_passes, the_calibration_master_attribute_is_written_on_every_io96_bank) {
  // With only the fixture's bank in the route, this bank is written NOT_MASTER.
  auto r = record({});
  tbx_ioss_set_calib_master(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at("x0/zrio96_core_inst") + ", a_iossm_is_calib_master, NOT_MASTER"));
  // The bank at column 1 of row 2, alone in its row, is its master.
  const int block = d->route().add_location(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"));
  // The only change between the two runs is one placed block of the IO96 bank element type at
  // column 1 of row 2, and the written value flips to IS_MASTER.
  d->route().place_info().place_block(block, 1, 2);
  d->route().place_info().set_element_type(block, k_element_io96_bank);
  host::clear_call_log();
  tbx_ioss_set_calib_master(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at("x0/zrio96_core_inst") + ", a_iossm_is_calib_master, IS_MASTER"));
}

TEST_F(zr_passes, clock_selects_are_copied_from_the_properties_of_the_multiplexers) {
  const std::string tile0 = std::string(k_intf) + "fifo_ptr_p0/xclkmux_tile";
  const std::string tile1 = std::string(k_intf) + "fifo_ptr_p1/xclkmux_tile";
  d->chip_model().path(bank, tile0 + "/xclkmux_pll_coreclkin");
  d->chip_model().path(bank, tile0 + "/xclkmux_core_pwy_clk");
  d->chip_model().path(bank, tile1 + "/xclkmux_pll_coreclkin");
  auto r = record({});
  // Properties go on setting configs after record(). Only muxes with a chip-model path and a
  // stored property are copied, so tile0's pll_coreclkin, which has a path but no property, is not
  // written.
  tbx_ioss_setting_config(r.get(), tile1 + "/xclkmux_pll_coreclkin")->set_property(bcm("a_clksel"), bcm("CLKSEL_2"));
  tbx_ioss_setting_config(r.get(), tile0 + "/xclkmux_core_pwy_clk")->set_property(bcm("a_clksel"), bcm("CLKSEL_3"));
  tbx_ioss_setting_config(r.get(), std::string(k_intf) + "xclkmux_slave0_clk")
      ->set_property(bcm("a_clksel"), bcm("CLKSEL_1"));
  tbx_ioss_copy_clksel_settings(r.get(), d->chip());
  // Writes come tile0 first although tile1's property was stored first, so the pass's own order
  // decides, not the storing order.
  EXPECT_THAT(set_symbols(), ElementsAre(at(tile0 + "/xclkmux_core_pwy_clk, a_clksel, CLKSEL_3"),
                                         at(tile1 + "/xclkmux_pll_coreclkin, a_clksel, CLKSEL_2")));

  host::clear_call_log();
  // Under trait 58, the interface's xclkmux_slave0_clk is copied as well, after the tile muxes,
  // even though no chip-model path was added for it.
  base_traits({58});
  tbx_ioss_copy_clksel_settings(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(tile0 + "/xclkmux_core_pwy_clk, a_clksel, CLKSEL_3"),
                                         at(tile1 + "/xclkmux_pll_coreclkin, a_clksel, CLKSEL_2"),
                                         at(std::string(k_intf) + "xclkmux_slave0_clk, a_clksel, CLKSEL_1")));
}

TEST_F(zr_passes, a_cpa_core_clock_select_stored_for_one_tile_writes_only_that_one) {
  auto r = record({});
  // With no select stored, the pass writes nothing.
  tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
  tbx_ioss_setting_config(r.get(), std::string(k_intf) + "fifo_ptr_p0")
      ->set_property(bcm("a_rb_top_cpa_core_clk_in_sel"), bcm("CORE_CLK_2"));
  // p1's bottom select is never written; the only write is p0's top select.
  tbx_ioss_setting_config(r.get(), std::string(k_intf) + "fifo_ptr_p1")
      ->set_property(bcm("a_rb_bot_cpa_core_clk_in_sel"), bcm("CORE_CLK_1"));
  tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(std::string(k_intf) + "fifo_ptr_p0, a_rb_top_cpa_core_clk_in_sel, "
                                                                   "CORE_CLK_2")));
}

TEST_F(zr_passes, both_cpa_core_clock_selects_of_the_first_fifo_pointer_go_top_first) {
  auto r = record({});
  TBX_CONFIG* fifo = tbx_ioss_setting_config(r.get(), std::string(k_intf) + "fifo_ptr_p0");
  // Stored bottom first but expected top first: the pass writes in a fixed order.
  fifo->set_property(bcm("a_rb_bot_cpa_core_clk_in_sel"), bcm("CORE_CLK_1"));
  fifo->set_property(bcm("a_rb_top_cpa_core_clk_in_sel"), bcm("CORE_CLK_2"));
  tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip());
  const std::string p0 = at(std::string(k_intf) + "fifo_ptr_p0");
  EXPECT_THAT(set_symbols(), ElementsAre(p0 + ", a_rb_top_cpa_core_clk_in_sel, CORE_CLK_2",
                                         p0 + ", a_rb_bot_cpa_core_clk_in_sel, CORE_CLK_1"));
}

TEST_F(zr_passes, a_property_outside_the_chip_models_namespace_is_an_internal_error) {
  auto r = record({});
  tbx_ioss_setting_config(r.get(), std::string(k_intf) + "fifo_ptr_p0")
      ->set_property(bcm("a_rb_top_cpa_core_clk_in_sel"), KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "CPA"));
  const auto e = expect_internal_error([&] { tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip()); });
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// ---- unused CPA blocks ------------------------------------------------------------------------

struct cpa_block_case {
  const char* name;
  // Each pair is an atom kind and the block path where the atom is placed.
  std::vector<std::pair<const char*, const char*>> atoms;  // kind, block path
  // The tiles whose x5 block should get the zero frequency, in sorted order.
  std::vector<const char*> written;                        // tiles
};
void PrintTo(const cpa_block_case& c, std::ostream* os) { *os << c.name; }

class unused_cpa_blocks : public zr_passes, public ::testing::WithParamInterface<cpa_block_case> {};

TEST_P(unused_cpa_blocks, get_a_zero_phase_clock_frequency) {
  std::vector<const CDB_ATOM_NODE*> atoms;
  int n = 0;
  // Atoms are named a0, a1, ... in table order.
  for (const auto& [kind, path] : GetParam().atoms) atoms.push_back(atom("a" + std::to_string(n++), kind, path));
  // record_of is called directly, with the atoms added by id afterwards, so the log is cleared by
  // hand here as record() would do it.
  auto r = record_of({});
  for (const CDB_ATOM_NODE* a : atoms) r->add_atom(a->get_id());
  host::clear_call_log();
  tbx_ioss_clear_unused_cpa_frequency(r.get(), d->chip());
  std::vector<std::string> expected;
  for (const char* tile : GetParam().written)
    expected.push_back(at(std::string(k_core) + tile + "/x5, a_cpa_freq_hz_phs_clk, " + std::string(31, '0')));
  std::vector<std::string> writes = set_bitvecs();
  // The pass's order across tiles is not under test, so the writes are compared sorted.
  std::sort(writes.begin(), writes.end());
  EXPECT_EQ(writes, expected);
}

// A CPA or a TILE_CTRL placed below a tile's path marks that tile as used. With no atom, both
// tiles are written. A lower-case, "__"-joined path is not recognised as being in the bottom tile,
// so both tiles are still written.
INSTANTIATE_TEST_SUITE_P(
    cases, unused_cpa_blocks,
    ::testing::Values(
        cpa_block_case{"no_atom", {}, {"zrio48tile_bot", "zrio48tile_top"}},
        cpa_block_case{"cpa_in_the_bottom_tile",
                       {{"CPA", "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5__U1_0__X0"}},
                       {"zrio48tile_top"}},
        cpa_block_case{"tile_controllers_in_both_tiles",
                       {{"TILE_CTRL", "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5"},
                        {"TILE_CTRL", "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5"}},
                       {}},
        cpa_block_case{"paths_compare_exactly",
                       {{"CPA", "x0__zrio96_core_inst__zrio48tile_bot__x5__u1_0__x0"}},
                       {"zrio48tile_bot", "zrio48tile_top"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- UFI PHY-clock selects -------------------------------------------------------------------------

constexpr const char* k_top_phyclk = "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X5__U4_1__PHYCLK";
constexpr const char* k_bot_phyclk = "X0__ZRIO96_CORE_INST__ZRIO48TILE_BOT__X5__U4_1__PHYCLK";
// Expected write prefixes: fifo_ptr_p0 receives the bottom tile's select and fifo_ptr_p1 the
// top's, when the pair is split that way.
const std::string k_p0 = std::string(k_intf) + "fifo_ptr_p0, a_rb_ufi_phy_clk_sel, ";
const std::string k_p1 = std::string(k_intf) + "fifo_ptr_p1, a_rb_ufi_phy_clk_sel, ";

class ufi_selects : public zr_passes {
 protected:
  void SetUp() override {
    zr_passes::SetUp();
    // Both PHY-clock select passes and the UFI defaults write only on pio_1_3, as
    // another_bank_gets_no_single_select and a_bank_other_than_pio_1_3_gets_no_ufi_defaults show.
    use_bank("pio_1_3");
  }
};

TEST_F(ufi_selects, one_phy_clock_goes_to_the_fifo_pointer_of_its_tile) {
  auto r = record({phy_clock("c", k_top_phyclk, 2)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  // A single top-tile PHY clock writes its select to fifo_ptr_p1 only.
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p1 + "UFI_PHY_CLK_SEL_2")));
}

TEST_F(ufi_selects, of_two_phy_clocks_the_first_decides_even_when_both_sit_on_top) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_top_phyclk, 3)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  // The first clock is top, so it goes to p1 and the second clock to p0, even though the second is
  // also in the top tile. p0 is always written before p1.
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_3"), at(k_p1 + "UFI_PHY_CLK_SEL_1")));
  host::clear_call_log();
  auto bottom_first = record({phy_clock("e", k_bot_phyclk, 4), phy_clock("f", k_top_phyclk, 5)});
  tbx_ioss_set_ufi_phy_clk_sel(bottom_first.get(), d->chip());
  // The first clock is bottom: it goes to p0 and the second to p1.
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_4"), at(k_p1 + "UFI_PHY_CLK_SEL_5")));
}

TEST_F(ufi_selects, the_single_pass_writes_nothing_under_the_timing_undo_setting_trait_58_or_a_tile_controller) {
  CDB_ATOM_NODE* c = phy_clock("c", k_top_phyclk, 2);
  auto r = record({c});
  // Any one of three conditions blocks the single pass: the undo setting on, trait 58, or a tile
  // controller of mode 0. Each is tried alone, and the record is unchanged in between.
  host::cfg::set("undo_emif_timing_change_on_tile_3D", "on");
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  host::cfg::set("undo_emif_timing_change_on_tile_3D", "off");
  base_traits({58});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  base_traits({});
  // Adding the mode-0 tile controller makes the tile-controller test hold.
  r->add_atom(tile_ctrl("t", k_top_path, 0)->get_id());
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(ufi_selects, another_bank_gets_no_single_select) {
  // open reloads the base device, so use_bank can add pio_1_2 before the model is first read.
  open(k_base_device);
  use_bank("pio_1_2");
  auto r = record({phy_clock("c", k_top_phyclk, 2)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(ufi_selects, a_bank_without_phy_clocks_gets_no_select) {
  // A UFI alone gives no PHY clock to read a select from.
  auto r = record({atom("u", "UFI")});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(ufi_selects, three_phy_clocks_are_an_internal_error) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_top_phyclk, 1), phy_clock("c", k_bot_phyclk, 1)});
  const auto e = expect_internal_error([&] { tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip()); });
  // Error text: "phyclks_in_an_io96.size() <= 2".
  EXPECT_EQ(e.text, "phyclks_in_an_io96.size() <= 2");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

TEST_F(ufi_selects, an_unnamed_select_writes_the_name_of_value_0) {
  host::cga::add_enum_value(k_phy_clk_sel_enum, "UFI_PHY_CLK_SEL_0", 0);
  // A PHY-clock atom with no select attribute writes the name registered for value 0, on p0 since
  // it sits in the bottom tile.
  auto r = record({atom("c", "IO48_PHYCLK", k_bot_phyclk)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_0")));
}

TEST_F(ufi_selects, a_pair_with_tile_controllers_in_one_tile_goes_each_to_its_own_tile) {
  // The paired pass needs mode-0 tile controllers in exactly one tile. Here t is top with mode 0
  // and u is bottom with mode 1, and each clock goes to its own tile's fifo pointer: top to p1,
  // bottom to p0.
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), tile_ctrl("t", k_top_path, 0),
                   tile_ctrl("u", k_bot_path, 1)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p1 + "UFI_PHY_CLK_SEL_1"), at(k_p0 + "UFI_PHY_CLK_SEL_2")));
  host::clear_call_log();
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());  // the tile-controller test holds
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(ufi_selects, a_pair_in_one_tile_writes_that_tile_twice) {
  auto r = record({phy_clock("a", k_bot_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), tile_ctrl("t", k_bot_path, 0)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip());
  // Both clocks are bottom, so p0 is written twice in atom order; the last write, select 2, is
  // what p0 keeps.
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_1"), at(k_p0 + "UFI_PHY_CLK_SEL_2")));
}

TEST_F(ufi_selects, tile_controllers_in_both_tiles_or_a_lone_phy_clock_write_nothing_paired) {
  // Mode-0 tile controllers in both tiles give no writes.
  auto both = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), tile_ctrl("t", k_top_path, 0),
                      tile_ctrl("u", k_bot_path, 0)});
  // A single clock gives no pair.
  auto lone = record({phy_clock("c", k_top_phyclk, 1), tile_ctrl("v", k_top_path, 0)});
  // Three clocks give no writes here, where the single pass instead raises an internal error.
  auto three = record({phy_clock("d", k_top_phyclk, 1), phy_clock("e", k_bot_phyclk, 2),
                       phy_clock("f", k_bot_phyclk, 3), tile_ctrl("w", k_top_path, 0)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(both.get(), d->chip());
  tbx_ioss_set_ufi_phy_clk_sel_paired(lone.get(), d->chip());
  tbx_ioss_set_ufi_phy_clk_sel_paired(three.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(ufi_selects, a_tile_controller_in_no_io48_tile_is_an_internal_error_naming_its_path) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2),
                   tile_ctrl("t", "X0__ZRIO96_CORE_INST__X5", 0)});
  const auto e = expect_internal_error([&] { tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip()); });
  EXPECT_EQ(e.text, "Cannot determine whether this atom is in IO48TOP or IO48BOT x0/zrio96_core_inst/x5");
}

// ---- UFI defaults of pio_1_3 ------------------------------------------------------------------------

TEST_F(ufi_selects, pio_1_3_with_the_tile_controller_test_gets_the_ufi_defaults) {
  auto r = record({tile_ctrl("t", k_top_path, 0)});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  // All six defaults go to one fixed UFI block of intf_lab4_6, as a clock select and a mode, on
  // the pin level and on its read and write halves. The writes are sorted because their order is
  // not under test.
  const std::string ufi = std::string(k_intf) + "intf_lab4_6/xufi_18bits_5/xufi_2bits_2";
  std::vector<std::string> writes = set_symbols();
  std::sort(writes.begin(), writes.end());
  EXPECT_THAT(writes, ElementsAre(at(ufi + ", a_pin1_ufi_clk_sel, PIN1_UFI_SEL_CLK1"),
                                  at(ufi + ", a_pin1_ufi_mode, PIN1_UFI_USE_DELAY_FIFO_OUT_REG"),
                                  at(ufi + "/xufi_read_1, a_rb_ufi_clk_sel, SEL_CLK1"),
                                  at(ufi + "/xufi_read_1, a_rb_ufi_mode_sel, DELAY_FIFO_OUT_REG"),
                                  at(ufi + "/xufi_write_1, a_rb_ufi_clk_sel, SEL_CLK1"),
                                  at(ufi + "/xufi_write_1, a_rb_ufi_mode_sel, DELAY_FIFO_OUT_REG")));
}

TEST_F(ufi_selects, no_ufi_defaults_on_trait_58_or_without_the_tile_controller_test) {
  // The first run has only a mode-1 tile controller, so the test fails. The second run adds a
  // mode-0 one but is under trait 58. Both runs write nothing.
  auto r = record({tile_ctrl("t", k_top_path, 1)});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  r->add_atom(tile_ctrl("u", k_bot_path, 0)->get_id());
  base_traits({58});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(zr_passes, a_bank_other_than_pio_1_3_gets_no_ufi_defaults) {
  // The default bank is pio_1_2, so this test holds even though the tile-controller test does.
  auto r = record({tile_ctrl("t", k_top_path, 0)});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// ---- the embedded-SRAM power-down ------------------------------------------------------------------

enum : int { k_ch0 = 5753, k_ch2 = 5761, k_ch4 = 5769, k_ch6 = 5777 };

class esram_power : public zr_passes {
 protected:
  void SetUp() override {
    zr_passes::SetUp();
    open(k_base_device);
    // The bank type zresram_bf with kind ESRAM; open comes first so use_bank runs on a fresh
    // model.
    use_bank("esram_0", "zresram_bf", "ESRAM");
  }
  CDB_ATOM_NODE* esram() {
    CDB_ATOM_NODE* e = atom("esram_" + std::to_string(m_esrams++), "ESRAM");
    // Every channel input exists but is unconnected until a test drives or ties it.
    for (int port : {k_ch0, k_ch2, k_ch4, k_ch6}) host::netlist_builder::input(e, port);
    return e;
  }
  // What the bank's instance holds.
  std::vector<std::string> modes() {
    std::vector<std::string> out;
    for (const char* attribute : {"powermode_dc_ch0", "powermode_dc_ch2", "powermode_dc_ch4", "powermode_dc_ch6",
                                  "powerdown_mode"}) {
      // Reads the instance directly, not the call log. "-" stands for an attribute never set, so
      // stale values from an earlier run in the same test would still show.
      const KSYM value = d->chip()->get_instance(bank).get_symbol(bcm(attribute));
      out.push_back(value.is_null() ? "-" : value.cname());
    }
    return out;
  }
  int m_esrams = 0;
};

TEST_F(esram_power, a_bank_without_atoms_is_powered_down_whole) {
  auto r = record({});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  // With no atom, no channel attribute is written and only powerdown_mode is set, to TRUE.
  EXPECT_THAT(modes(), ElementsAre("-", "-", "-", "-", "TRUE"));
}

TEST_F(esram_power, unconnected_channels_are_powered_down) {
  auto r = record({esram()});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  // An ESRAM atom with all four inputs unconnected powers down every channel and the whole bank.
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "TRUE"));
}

TEST_F(esram_power, each_channel_is_enabled_by_its_own_input) {
  const int ports[] = {k_ch0, k_ch2, k_ch4, k_ch6};
  for (int channel = 0; channel < 4; ++channel) {
    SCOPED_TRACE(ports[channel]);
    CDB_ATOM_NODE* e = esram();
    // A driven channel turns enabled and the bank mode turns FALSE. Each run writes all five
    // attributes, so the single instance is fully overwritten in every iteration.
    driven(e, ports[channel]);
    auto r = record({e});
    tbx_ioss_set_esram_power_down(r.get(), d->chip());
    // The other channels power down; the driven one keeps the bank up.
    std::vector<std::string> expected = {"POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "FALSE"};
    // Example: channel 2 is port k_ch4 and expects "DC_CH4_ENABLED", since the name uses 2 *
    // channel.
    expected[static_cast<std::size_t>(channel)] = "DC_CH" + std::to_string(2 * channel) + "_ENABLED";
    EXPECT_EQ(modes(), expected);
  }
}

// The channel and the bank read a tie each their own way.
TEST_F(esram_power, a_tie_to_one_enables_its_channel_and_a_tie_to_zero_keeps_the_bank_up) {
  CDB_ATOM_NODE* high = esram();
  // Tied to one, channel 0 is enabled, but powerdown_mode stays TRUE.
  high->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_ch0}, 0)->tie_to_constant(true);
  auto r = record({high});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("DC_CH0_ENABLED", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "TRUE"));

  CDB_ATOM_NODE* low = esram();
  // Tied to zero, channel 2 powers down, yet the bank is kept up (FALSE).
  low->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_ch2}, 0)->tie_to_constant(false);
  auto r2 = record({low});
  tbx_ioss_set_esram_power_down(r2.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "FALSE"));
}

TEST_F(esram_power, the_last_esram_atom_decides_and_other_atoms_are_skipped) {
  CDB_ATOM_NODE* first = esram();
  driven(first, k_ch0);
  CDB_ATOM_NODE* other = atom("ufi", "UFI");
  CDB_ATOM_NODE* last = esram();
  driven(last, k_ch6);
  auto r = record({first, other, last});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  // first's driven ch0 goes back to POWERDOWN_CH0 because last, with only ch6 driven, is processed
  // after it; the UFI in between changes nothing.
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "DC_CH6_ENABLED", "FALSE"));
}

TEST_F(zr_passes, io96_banks_get_no_power_down) {
  auto r = record({});
  // On the default IO96 bank, the ESRAM pass writes no symbol.
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}


// ---- OCT blocks and Vref modes --------------------------------------------------------------------

enum : int {
  k_oct = k_attr_oct_block,
  k_vref = k_attr_vref_mode,
  k_standard = CGA_ENUM_IO_STANDARD,
  k_offset_cal = k_attr_offset_cal,
  k_ctle = k_attr_ctle,
  k_rzq = k_attr_rzq
};

class io_buffers : public zr_passes {
 protected:
  // lane is the tile's lane instance (1 to 4 are inside the eight lane blocks; 5 is not) and group
  // the IO register group within it.
  CDB_ATOM_NODE* pad(const std::string& name, const std::string& tile, int lane, int group, int wrapper = 0) {
    return io_atom(name, "IO_PAD", tile, lane, group, wrapper, "PAD");
  }
  CDB_ATOM_NODE* ibuf(const std::string& name, const std::string& tile, int lane, int group, int wrapper = 0) {
    return io_atom(name, "IO_IBUF", tile, lane, group, wrapper, "IBUF");
  }
  // The value written on each lane block of that suffix, bottom lanes then top lanes.
  std::vector<std::string> lanes(const char* suffix, const char* attribute) {
    std::vector<std::string> out;
    // Reads the chip instance at each key, so the result holds the last write of each lane block,
    // or an empty symbol's name for an untouched one.
    for (const std::string& key : tbx_ioss_lane_iobuffer_keys(suffix)) out.push_back(symbol(key, attribute).cname());
    return out;
  }
};

TEST_F(io_buffers, the_lane_keys_are_the_bottom_tiles_lanes_then_the_top_tiles) {
  // The key order is bottom x1 to x4, then top x1 to x4; lanes() and the supply pass follow it.
  EXPECT_THAT(tbx_ioss_lane_iobuffer_keys("/s"),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x1/s", "x0/zrio96_core_inst/zrio48tile_bot/x2/s",
                          "x0/zrio96_core_inst/zrio48tile_bot/x3/s", "x0/zrio96_core_inst/zrio48tile_bot/x4/s",
                          "x0/zrio96_core_inst/zrio48tile_top/x1/s", "x0/zrio96_core_inst/zrio48tile_top/x2/s",
                          "x0/zrio96_core_inst/zrio48tile_top/x3/s", "x0/zrio96_core_inst/zrio48tile_top/x4/s"));
}

TEST_F(io_buffers, every_lane_gets_the_oct_block_and_vref_mode_its_atoms_agree_on) {
  CDB_ATOM_NODE* a = pad("a", "TOP", 2, 4, 1);
  CDB_ATOM_NODE* b = pad("b", "TOP", 2, 5);
  CDB_ATOM_NODE* c = pad("c", "TOP", 2, 6);
  // b and c carry OCT attribute 5, while a carries none, which counts as 0 and never conflicts.
  // Top x2 is sixth in key order and gets A_IOB_OCT_BLOCK_4.
  enum_attr(b, k_oct, 5);
  enum_attr(c, k_oct, 5);
  CDB_ATOM_NODE* i = ibuf("i", "BOT", 3, 0);
  CDB_ATOM_NODE* j = ibuf("j", "BOT", 3, 1);
  CDB_ATOM_NODE* k = ibuf("k", "BOT", 3, 2);
  enum_attr(i, k_vref, 3);
  enum_attr(j, k_vref, 9);
  // Values 3, 9 and 3 on bottom x3 (third key) agree on A_VREF_DDR4_NOCAL. Every other lane
  // defaults to A_VREF_EXT_VREF.
  enum_attr(k, k_vref, 3);
  auto r = record({a, b, c, i, j, k});
  tbx_ioss_set_oct_blocks(r.get(), d->chip());
  tbx_ioss_set_vref_modes(r.get(), d->chip());
  const std::string none = "A_IOB_OCT_BLOCK_NONE";
  EXPECT_THAT(lanes("/u1_2/x0/xiodigi", "a_iob_oct_block"),
              ElementsAre(none, none, none, none, none, "A_IOB_OCT_BLOCK_4", none, none));
  const std::string ext = "A_VREF_EXT_VREF";
  EXPECT_THAT(lanes("/u1_2/x0/xiovref", "a_vref_mode"),
              ElementsAre(ext, ext, "A_VREF_DDR4_NOCAL", ext, ext, ext, ext, ext));
}

struct lane_value_case {
  const char* name;
  int attribute;
  std::vector<int> values;
  // When error is set, result holds the expected internal-error text instead of a symbol name.
  const char* result;  // or the internal error's text
  bool error;
};
void PrintTo(const lane_value_case& c, std::ostream* os) { *os << c.name; }

class lane_values : public io_buffers, public ::testing::WithParamInterface<lane_value_case> {};

TEST_P(lane_values, one_lane) {
  const lane_value_case& c = GetParam();
  std::unordered_set<unsigned> ids;
  for (std::size_t n = 0; n < c.values.size(); ++n) {
    // OCT cases use pads and Vref cases use input buffers. The atoms are unplaced because the lane
    // functions take their ids directly.
    CDB_ATOM_NODE* a = atom("a" + std::to_string(n), c.attribute == k_oct ? "IO_PAD" : "IO_IBUF");
    enum_attr(a, c.attribute, c.values[n]);
    ids.insert(a->get_id());
  }
  auto r = record({});
  const auto lane = [&] {
    return c.attribute == k_oct ? tbx_ioss_lane_oct_block(r.get(), ids) : tbx_ioss_lane_vref_mode(r.get(), ids);
  };
  if (c.error) {
    const auto e = expect_internal_error([&] { lane(); });
    EXPECT_EQ(e.text, c.result);
    EXPECT_EQ(e.module, "TBX_IOSS");
  } else {
    EXPECT_STREQ(lane().cname(), c.result);
  }
}

// Worked mapping from the table: OCT 1 gives block 0 and 16 gives block 15, 0 means none, 17 is
// illegal. Vref 7 gives DDR4_CAL, 8 gives HALF_NOCAL, and 10 with 3 gives DDR4_CAL_RANGE2; 5 is
// illegal, and 7 with 8 conflict.
INSTANTIATE_TEST_SUITE_P(
    cases, lane_values,
    ::testing::Values(
        lane_value_case{"oct_empty", k_oct, {}, "A_IOB_OCT_BLOCK_NONE", false},
        lane_value_case{"oct_zeros", k_oct, {0, 0}, "A_IOB_OCT_BLOCK_NONE", false},
        lane_value_case{"oct_first", k_oct, {1}, "A_IOB_OCT_BLOCK_0", false},
        lane_value_case{"oct_last", k_oct, {16}, "A_IOB_OCT_BLOCK_15", false},
        lane_value_case{"oct_zero_never_conflicts", k_oct, {0, 5, 5}, "A_IOB_OCT_BLOCK_4", false},
        lane_value_case{"oct_conflict", k_oct, {3, 4}, "Not all pads in the lane are connected to the same OCT BLOCK",
                        true},
        lane_value_case{"oct_outside_the_table", k_oct, {17}, "Illegal OCT block: 17", true},
        lane_value_case{"vref_empty", k_vref, {}, "A_VREF_EXT_VREF", false},
        lane_value_case{"vref_external_never_conflicts", k_vref, {3, 9, 3}, "A_VREF_DDR4_NOCAL", false},
        lane_value_case{"vref_7", k_vref, {7}, "A_VREF_DDR4_CAL", false},
        lane_value_case{"vref_8", k_vref, {8}, "A_VREF_HALF_NOCAL", false},
        lane_value_case{"vref_10", k_vref, {10, 3}, "A_VREF_DDR4_CAL_RANGE2", false},
        lane_value_case{"vref_conflict", k_vref, {7, 8}, "Not all ibufs in the lane have the same Vref Mode", true},
        lane_value_case{"vref_outside_the_table", k_vref, {5}, "Illegal Vref type", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(io_buffers, an_atom_outside_the_eight_lanes_is_an_internal_error) {
  // Lane 5 has no lane key, so the OCT pass fails its map lookup.
  auto r = record({pad("p", "TOP", 5, 0)});
  const auto e = expect_internal_error([&] { tbx_ioss_set_oct_blocks(r.get(), d->chip()); });
  EXPECT_EQ(e.text, "iobuffer_dig_to_pads_map.find(blc_name) != iobuffer_dig_to_pads_map.end()");
  // An input buffer whose path lacks the lane's u1_2/x0 levels also misses the Vref pass's map.
  auto r2 = record({atom("i", "IO_IBUF", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X1__IBUF")});
  const auto e2 = expect_internal_error([&] { tbx_ioss_set_vref_modes(r2.get(), d->chip()); });
  EXPECT_EQ(e2.text, "iobuffer_vref_ibufs_map.find(blc_name) != iobuffer_vref_ibufs_map.end()");
}

TEST_F(io_buffers, a_record_without_its_netlist_bridge_is_an_internal_error) {
  CDB_ATOM_NODE* p = pad("p", "TOP", 1, 0);
  auto r = d->record(bank);
  // A TBX_CONFIG built by hand has no netlist bridge, so both lane lookups and the tile-controller
  // test stop on "bridge != NULL".
  TBX_CONFIG bare(bcm("zrio96fs_wr"), bcm("zrio96fs_wr"), d->model());
  const auto e = expect_internal_error([&] { tbx_ioss_lane_oct_block(&bare, {p->get_id()}); });
  EXPECT_EQ(e.text, "bridge != NULL");
  const auto e2 = expect_internal_error([&] { tbx_ioss_tile_ctrl_test(&bare); });
  EXPECT_EQ(e2.text, "bridge != NULL");
  // Here the record has its bridge but no netlist, and the check that fails is on the netlist.
  r->set_netlist(nullptr);
  const auto e3 = expect_internal_error([&] { tbx_ioss_lane_vref_mode(r.get(), {p->get_id()}); });
  EXPECT_EQ(e3.text, "atom_netlist != NULL");
}

TEST_F(io_buffers, the_tile_controller_test_holds_when_any_tile_controller_reads_0) {
  auto none = record({tile_ctrl("a", k_top_path, 1), atom("u", "UFI")});
  // A mode-1 tile controller and a UFI do not make the test hold.
  EXPECT_FALSE(tbx_ioss_tile_ctrl_test(none.get()));
  auto one = record({tile_ctrl("b", k_top_path, 1), tile_ctrl("c", k_bot_path, 0), tile_ctrl("e", k_bot_path, 2)});
  // One mode-0 controller among others is enough.
  EXPECT_TRUE(tbx_ioss_tile_ctrl_test(one.get()));
  auto unread = record({atom("f", "TILE_CTRL", k_top_path)});
  // A tile controller with no mode read does not count as 0.
  EXPECT_FALSE(tbx_ioss_tile_ctrl_test(unread.get()));
}

// ---- lane supply, receivers and RZQ --------------------------------------------------------------

TEST_F(io_buffers, a_bank_without_io_buffers_gets_the_supply_of_its_voltage_on_all_eight_lanes) {
  // VCCIO 1 and 34 both give 1P2V, and 40 gives 1P5V. The bank has only a UFI, so every lane gets
  // the supply.
  for (const auto& [voltage, value] : {std::pair{1, "A_IOB_SUPPLY_1P2V"}, std::pair{34, "A_IOB_SUPPLY_1P2V"},
                                       std::pair{40, "A_IOB_SUPPLY_1P5V"}}) {
    host::cut::set_vccio(3, DEV_VOLTAGE_ENUM{voltage});
    auto r = record({atom("u" + std::to_string(voltage), "UFI")});
    tbx_ioss_set_iob_supply(translator().get_cut_io(), r.get(), d->chip());
    EXPECT_THAT(lanes("/u1_2/x0", "a_iob_supply"), ::testing::Each(std::string(value)));
    // One write per lane block, eight in all.
    EXPECT_EQ(set_symbols().size(), 8u);
  }
}

TEST_F(io_buffers, no_supply_for_a_bank_with_io_buffers_or_another_voltage) {
  host::cut::set_vccio(3, DEV_VOLTAGE_ENUM{34});
  for (const char* kind : {"IO_PAD", "IO_IBUF", "IO_OBUF"}) {
    SCOPED_TRACE(kind);
    // A single IO_PAD, IO_IBUF or IO_OBUF atom beside the UFI stops the supply pass.
    auto r = record({atom("u", "UFI"), atom(std::string("x_") + kind, kind)});
    tbx_ioss_set_iob_supply(translator().get_cut_io(), r.get(), d->chip());
    EXPECT_THAT(set_symbols(), IsEmpty());
  }
  // VCCIO 36 gives no supply even with no IO buffers.
  host::cut::set_vccio(3, DEV_VOLTAGE_ENUM{36});
  auto r = record({});
  tbx_ioss_set_iob_supply(translator().get_cut_io(), r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(io_buffers, a_bank_without_a_bank_id_is_an_internal_error) {
  // After reset the bank has no id, and the pass stops on "bank_id >= 0".
  host::cut::reset();
  auto r = record({});
  const auto e = expect_internal_error([&] { tbx_ioss_set_iob_supply(translator().get_cut_io(), r.get(), d->chip()); });
  EXPECT_EQ(e.text, "bank_id >= 0");
}

class receivers : public io_buffers {
 protected:
  // An input pad of the standard, feeding its buffer at group 2 of lane x1 of the top tile.
  CDB_ATOM_NODE* input_pad(const std::string& name, int standard, bool with_buffer = true) {
    CDB_ATOM_NODE* p = pad(name, "TOP", 1, 2);
    enum_attr(p, k_standard, standard);
    if (with_buffer) {
      m_ibuf = ibuf(name + "_ibuf", "TOP", 1, 2);
      // The pad's output 1 feeds the buffer's input 10. That link lets the receiver pass find the
      // input buffer, and makes the pad an input pad.
      host::netlist_builder::wire(p, 1, m_ibuf, 10);
    } else {
      // Without a buffer, the pad still drives a core load, so it is an input pad whose buffer is
      // missing.
      host::netlist_builder::wire(p, 1, core(name + "_load"), 1);
    }
    return p;
  }
  // Receiver block of register group 2 in top lane x1, where input_pad puts its pad.
  static constexpr const char* k_rx = "x0/zrio96_core_inst/zrio48tile_top/x1/u1_2/x0/xiobuf_x2_2/xrx_x2/xrxinbuf_dqs";
  void SetUp() override {
    io_buffers::SetUp();
    // The receiver's chip-model path is added for each test of this fixture.
    d->chip_model().path(bank, k_rx);
  }
  CDB_ATOM_NODE* m_ibuf = nullptr;
};

TEST_F(receivers, an_input_of_standard_122_gets_the_options_its_buffer_asks_for) {
  CDB_ATOM_NODE* p = input_pad("p", 122);
  // m_ibuf is the buffer of the pad made last, so these options go to p's buffer.
  cga_current_interface()->set_bool_data(m_ibuf, k_offset_cal, true);
  enum_attr(m_ibuf, k_ctle, 2);
  auto r = record({p});
  tbx_ioss_set_hprx_settings(r.get(), d->chip());
  // From one buffer, the offset option is written before the equaliser option.
  EXPECT_THAT(set_symbols(), ElementsAre(at(std::string(k_rx) + ", a_iob_hprx_offset_cal, A_IOB_HPRX_OFFSET_CAL_ON"),
                                         at(std::string(k_rx) + ", a_iob_hprx_ctle_en, A_IOB_HPRX_CTLE_ON")));
}

TEST_F(receivers, a_buffer_gets_either_option_without_the_other) {
  CDB_ATOM_NODE* equaliser = input_pad("equaliser", 122);
  enum_attr(m_ibuf, k_ctle, 2);
  CDB_ATOM_NODE* offset = input_pad("offset", 122);
  cga_current_interface()->set_bool_data(m_ibuf, k_offset_cal, true);
  auto r = record({equaliser, offset});
  tbx_ioss_set_hprx_settings(r.get(), d->chip());
  // Each pad writes only the option its buffer asks for, in record order. The equaliser pad's
  // buffer has only CTLE 2, and the offset pad's buffer has only offset calibration.
  EXPECT_THAT(set_symbols(), ElementsAre(at(std::string(k_rx) + ", a_iob_hprx_ctle_en, A_IOB_HPRX_CTLE_ON"),
                                         at(std::string(k_rx) + ", a_iob_hprx_offset_cal, A_IOB_HPRX_OFFSET_CAL_ON")));
}

TEST_F(receivers, nothing_for_other_standards_other_values_or_with_the_setting_on) {
  CDB_ATOM_NODE* p = input_pad("p", 122);
  // CTLE 1 and offset false ask for nothing on p's buffer.
  enum_attr(m_ibuf, k_ctle, 1);
  cga_current_interface()->set_bool_data(m_ibuf, k_offset_cal, false);
  // q's buffer asks for offset calibration, but standard 4 is not 122.
  CDB_ATOM_NODE* q = input_pad("q", 4);
  cga_current_interface()->set_bool_data(m_ibuf, k_offset_cal, true);
  // s would write, but the disable_xrxinbuf_dqs_setting setting on stops the pass.
  CDB_ATOM_NODE* s = input_pad("s", 122);
  cga_current_interface()->set_bool_data(m_ibuf, k_offset_cal, true);
  auto r = record({p, q});
  tbx_ioss_set_hprx_settings(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
  host::cfg::set("disable_xrxinbuf_dqs_setting", "on");
  auto r2 = record({s});
  tbx_ioss_set_hprx_settings(r2.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// A pad whose outputs feed nothing is no input pad, so its missing input buffer is no error.
TEST_F(receivers, an_output_pad_of_standard_122_is_left_alone) {
  CDB_ATOM_NODE* p = pad("p", "TOP", 1, 2);
  enum_attr(p, k_standard, 122);
  // The pad is driven by core data and feeds nothing, so it is not an input pad.
  host::netlist_builder::wire(core("data"), 1, p, 1);
  auto r = record({p});
  tbx_ioss_set_hprx_settings(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(receivers, an_input_pad_of_standard_122_without_an_input_buffer_is_an_internal_error) {
  auto r = record({input_pad("p", 122, false)});
  const auto e = expect_internal_error([&] { tbx_ioss_set_hprx_settings(r.get(), d->chip()); });
  // Error text: "ibuf && ibuf->is_io_ibuf()".
  EXPECT_EQ(e.text, "ibuf && ibuf->is_io_ibuf()");
}

TEST_F(io_buffers, every_pad_gets_its_rzq_option_on_the_transmitter_of_its_group) {
  // Bottom lane x1, group 3, RZQ on. Below, top lane x4, group 0, with no RZQ attribute set, is
  // written OFF.
  CDB_ATOM_NODE* on = pad("on", "BOT", 1, 3, 1);
  CDB_ATOM_NODE* off = pad("off", "TOP", 4, 0);
  cga_current_interface()->set_bool_data(on, k_rzq, true);
  auto r = record({on, off, atom("u", "UFI")});
  tbx_ioss_set_rzq_pin(r.get(), d->chip());
  // Each pad writes to xiobuf_x2_<group>/xtx_x2 of its own lane, in record order; the UFI is
  // skipped.
  EXPECT_THAT(set_symbols(),
              ElementsAre(at("x0/zrio96_core_inst/zrio48tile_bot/x1/u1_2/x0/xiobuf_x2_3/xtx_x2, a_iob_rzq, A_IOB_RZQ_ON"),
                          at("x0/zrio96_core_inst/zrio48tile_top/x4/u1_2/x0/xiobuf_x2_0/xtx_x2, a_iob_rzq, "
                             "A_IOB_RZQ_OFF")));
  host::clear_call_log();
  // With disable_tbx_rzq_pin_setting on, the same record writes nothing.
  host::cfg::set("disable_tbx_rzq_pin_setting", "on");
  tbx_ioss_set_rzq_pin(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

TEST_F(io_buffers, a_pad_without_a_register_group_is_skipped_with_a_debug_line) {
  auto r = record({atom("odd", "IO_PAD", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X1__PAD")});
  tbx_ioss_set_rzq_pin(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
  // The pass writes nothing for this pad, skipping it with this debug line.
  EXPECT_THAT(debug_texts(), ElementsAre("RZQ: IO pad odd has no IO register group in its block path "
                                         "x0/zrio96_core_inst/zrio48tile_top/x1/pad; no a_iob_rzq written"));
}


// ---- lanes and their UFIs ------------------------------------------------------------------------

class lanes : public zr_passes {};

TEST_F(lanes, the_input_ufi_is_the_first_ufi_that_drives_a_candidate_input) {
  CDB_ATOM_NODE* l = lane("l", "TOP", 1);
  // The first candidate input is driven by a non-UFI atom. The UFI on a later candidate input is
  // still found.
  driven(l, k_lane_in_first);
  CDB_ATOM_NODE* u = ufi("u", true);
  host::netlist_builder::wire(u, 1, l, k_lane_in_later);
  EXPECT_EQ(tbx_ioss_lane_ufi_fanin(l), u);
  CDB_ATOM_NODE* alone = lane("alone", "TOP", 2);
  driven(alone, k_lane_in_first);
  loaded(alone, k_lane_out_first);
  // A lane whose candidate ports connect only to plain core atoms has neither an input nor an
  // output UFI.
  EXPECT_EQ(tbx_ioss_lane_ufi_fanin(alone), nullptr);
  EXPECT_EQ(tbx_ioss_lane_ufi_fanout(alone), nullptr);
}

struct lane_port_case {
  const char* name;
  bool input;  // else an output
  int port;
  bool candidate;
};
void PrintTo(const lane_port_case& c, std::ostream* os) { *os << c.name; }

class lane_ufi_ports : public lanes, public ::testing::WithParamInterface<lane_port_case> {};

// A UFI on the lane's port is the lane's UFI when the port is one the search looks at.
TEST_P(lane_ufi_ports, a_ufi_on_a_candidate_port_is_the_lanes_ufi) {
  const lane_port_case& c = GetParam();
  CDB_ATOM_NODE* l = lane("l", "TOP", 1);
  CDB_ATOM_NODE* u = ufi("u", true);
  if (c.input)
    host::netlist_builder::wire(u, 1, l, c.port);
  else
    host::netlist_builder::wire(l, c.port, u, 1);
  EXPECT_EQ(c.input ? tbx_ioss_lane_ufi_fanin(l) : tbx_ioss_lane_ufi_fanout(l), c.candidate ? u : nullptr);
  // A UFI on an input never counts as the output UFI, and one on an output never counts as the
  // input UFI.
  EXPECT_EQ(c.input ? tbx_ioss_lane_ufi_fanout(l) : tbx_ioss_lane_ufi_fanin(l), nullptr);
}

// Candidate inputs in this table are 14236 to 14238, 14245 to 14247, 14250 and 14251. Candidate
// outputs are 14822, 14823, 14830 to 14833 and 14842. The neighbouring ports listed as false are
// not searched.
INSTANTIATE_TEST_SUITE_P(
    ports, lane_ufi_ports,
    ::testing::Values(lane_port_case{"in_14236", true, 14236, true}, lane_port_case{"in_14237", true, 14237, true},
                      lane_port_case{"in_14238", true, 14238, true}, lane_port_case{"in_14245", true, 14245, true},
                      lane_port_case{"in_14246", true, 14246, true}, lane_port_case{"in_14247", true, 14247, true},
                      lane_port_case{"in_14250", true, 14250, true}, lane_port_case{"in_14251", true, 14251, true},
                      lane_port_case{"in_14239", true, 14239, false}, lane_port_case{"in_14248", true, 14248, false},
                      lane_port_case{"in_14252", true, 14252, false}, lane_port_case{"out_14822", false, 14822, true},
                      lane_port_case{"out_14823", false, 14823, true}, lane_port_case{"out_14830", false, 14830, true},
                      lane_port_case{"out_14831", false, 14831, true}, lane_port_case{"out_14832", false, 14832, true},
                      lane_port_case{"out_14833", false, 14833, true}, lane_port_case{"out_14842", false, 14842, true},
                      lane_port_case{"out_14824", false, 14824, false},
                      lane_port_case{"out_14834", false, 14834, false},
                      lane_port_case{"out_14841", false, 14841, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(lanes, the_output_ufi_is_found_through_a_hierarchy_port) {
  CDB_ATOM_NODE* l = lane("l", "TOP", 1);
  loaded(l, k_lane_out_first);
  CDB_ATOM_BLACKBOX* box = d->atoms().blackbox("box");
  // The lane's later candidate output enters a blackbox.
  CDB_ATOM_ITERM* into = host::netlist_builder::wire(l, k_lane_out_later, box, 1);
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* port = inside.atom("port");
  // Inside the blackbox, a port atom is bound to that input as the boundary. The port atom feeds
  // the UFI, so the fanout search crosses the hierarchy level.
  host::netlist_builder::boundary(into, host::netlist_builder::output(port, 2));
  CDB_ATOM_NODE* u = inside.atom("inner_ufi", "UFI");
  host::netlist_builder::wire(port, 2, u, 1);
  EXPECT_EQ(tbx_ioss_lane_ufi_fanout(l), u);
  // The same lane also passes tbx_ioss_drives_ufi, which is the predicate the range test uses.
  EXPECT_TRUE(tbx_ioss_drives_ufi(l));
}

TEST_F(lanes, the_core_interface_is_found_within_twenty_steps_either_way) {
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    CDB_ATOM_NODE* near = ufi(backward ? "nb" : "nf", true, 20, backward);
    // A chain of 20 edges is found either way, and its interface port "core_if0_lane" is on if0.
    EXPECT_TRUE(tbx_ioss_route_element_on_if0(tbx_ioss_ufi_core_intf_gid(near)));
    CDB_ATOM_NODE* far = ufi(backward ? "fb" : "ff", true, 21, backward);
    const auto e = expect_internal_error([&] { tbx_ioss_ufi_core_intf_gid(far); });
    // At 21 edges the search gives up and names the UFI's location index.
    EXPECT_EQ(e.text, "Could not get the gid for DEV_ELEMENT_IO96CORE_INTF_FS_RE for ufi:'" +
                          std::to_string(far->get_location_index()) + "'");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
}

// The plain search, without a visited set, that the library's search must answer alike.
unsigned plain_core_intf_search(const DYGR_ROUTE_INFO& info, unsigned start) {
  std::deque<std::pair<unsigned, int>> queue{{start, 0}};
  for (; !queue.empty(); queue.pop_front()) {
    const auto [gid, depth] = queue.front();
    // The type is checked before the depth cut, so an interface at depth 20 is still found.
    if (info.get_route_element(static_cast<int>(gid))->get_element_enum() == k_core_intf) return gid;
    // No fanout is queued past depth 20.
    if (depth > 19) continue;
    // No visited set: an element reachable by several paths is queued once per path, so on the
    // layered graph below the queue grows by a factor of three per layer. The first interface in
    // breadth-first order is returned.
    for (auto it = info.begin_fanout_gids(static_cast<int>(gid)); it != info.end_fanout_gids(static_cast<int>(gid));
         ++it)
      queue.emplace_back(static_cast<unsigned>(dygr_mark_element_id(*it)), depth + 1);
  }
  return k_tbx_ioss_no_gid;
}

TEST_F(lanes, on_a_reconvergent_graph_the_search_answers_what_the_plain_search_answers) {
  // Layers of three wires, every wire joined to every wire of the next layer, with core
  // interfaces hung off a few of them; each UFI starts in another layer.
  std::vector<std::vector<int>> layers(9);
  // Each layer of three wires is joined to all of the next layer, so every pair of adjacent layers
  // has nine edges.
  for (auto& layer : layers)
    for (int i = 0; i < 3; ++i) layer.push_back(r().wire());
  for (std::size_t l = 1; l < layers.size(); ++l)
    for (int from : layers[l - 1])
      for (int to : layers[l]) d->route().add_edge(from, to);
  d->route().add_edge(layers[8][2], core_interface("core_if1_deep"));
  d->route().add_edge(layers[5][1], core_interface("core_if0_mid"));
  d->route().add_edge(layers[5][0], core_interface("core_if1_mid"));
  // Each UFI l starts at wire l % 3 of layer l. Example: UFI 8 starts at layers[8][2], whose
  // interface is two steps away. UFI 6 starts at layers[6][0] and reaches that same interface in
  // four steps. UFIs 0 to 5 reach the two mid interfaces first.
  for (std::size_t l = 0; l < layers.size(); ++l) {
    SCOPED_TRACE(l);
    const int location = d->location("IO96FS_WR", {static_cast<std::int16_t>(30 + l), 9});
    CDB_ATOM_NODE* u = d->atoms().atom("u" + std::to_string(l), "UFI");
    d->place(u, location);
    enum_attr(u, k_ufi_direction, 0);
    const int start = r().out(location, k_ufi_core_out);
    d->route().add_edge(start, layers[l][l % 3]);
    const unsigned plain = plain_core_intf_search(d->route(), static_cast<unsigned>(start));
    ASSERT_NE(plain, k_tbx_ioss_no_gid);
    // The library's answer must be the same gid, including which of two interfaces at equal depth
    // comes first.
    EXPECT_EQ(tbx_ioss_ufi_core_intf_gid(u), plain);
  }
}

TEST_F(lanes, the_if0_test_is_a_substring_test_of_the_port_text) {
  EXPECT_TRUE(tbx_ioss_route_element_on_if0(static_cast<unsigned>(core_interface("xx_if0_yy"))));
  EXPECT_FALSE(tbx_ioss_route_element_on_if0(static_cast<unsigned>(core_interface("xx_if1_yy"))));
  // A plain wire has no port text, so it is not on if0.
  EXPECT_FALSE(tbx_ioss_route_element_on_if0(static_cast<unsigned>(r().wire())));
  // 1 << 20 is used as a gid that names no route element here, and the lookup stops on "re_elem".
  const auto e = expect_internal_error([] { tbx_ioss_route_element_on_if0(1u << 20); });
  EXPECT_EQ(e.text, "re_elem");
}

TEST_F(lanes, a_range_without_netlist_view_or_predicate_is_an_internal_error) {
  auto r = record({});
  // A null predicate fails; so does a valid predicate on a record whose netlist was removed.
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_config_atoms(*r, nullptr); }).text, "m_impl");
  r->set_netlist(nullptr);
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_config_atoms(*r, cdb_is_io_12_lane); }).text, "m_impl");
}

TEST_F(lanes, the_ranges_give_the_lanes_and_the_atoms_that_feed_a_ufi_in_id_order) {
  CDB_ATOM_NODE* a = lane("a", "TOP", 1);
  CDB_ATOM_NODE* b = lane("b", "BOT", 2);
  CDB_ATOM_NODE* other = atom("other", "UFI");
  host::netlist_builder::wire(b, k_lane_out_first, ufi("u", true), 1);
  auto r = record({a, other, b});
  // Each range is built twice, for begin and end. The lane predicate gives a and b in id order and
  // skips the UFI.
  std::vector<const CDB_ATOM_NODE*> all(tbx_ioss_config_atoms(*r, cdb_is_io_12_lane).begin(),
                                        tbx_ioss_config_atoms(*r, cdb_is_io_12_lane).end());
  EXPECT_THAT(all, ElementsAre(a, b));
  std::vector<const CDB_ATOM_NODE*> feeding(tbx_ioss_config_atoms(*r, tbx_ioss_drives_ufi).begin(),
                                            tbx_ioss_config_atoms(*r, tbx_ioss_drives_ufi).end());
  // Only b has a UFI on its output, so the drives-UFI range holds b alone.
  EXPECT_THAT(feeding, ElementsAre(b));
}

const std::string k_mux_top = std::string(k_core) + "zrio96_vio_sig_mux_top/";
const std::string k_mux_bot = std::string(k_core) + "zrio96_vio_sig_mux_bot/";

TEST_F(lanes, a_top_lane_feeding_an_if1_ufi_steers_both_passes_to_if1) {
  // Lane instance 3 is lane2, and the UFI's interface port is "core_if1_lane".
  CDB_ATOM_NODE* l = lane("l", "TOP", 3);
  host::netlist_builder::wire(l, k_lane_out_first, ufi("u", false), 1);
  auto r = record({l});
  tbx_ioss_set_lane_if_sel(r.get(), d->chip());
  tbx_ioss_set_48tile_lane_mux(r.get(), d->chip());
  // A top lane selects IF1 on the top tile's lane2 mux and its p2c select. The bottom tile's mux
  // then takes IF1 from the other 48-tile.
  EXPECT_THAT(set_symbols(),
              ElementsAre(at(k_mux_top + "lane2_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF1"),
                          at(k_mux_top + "u_zrio96_48tile_mux, a_rb_lane_p2c_if1_sel, IF1_SEL_LANE2"),
                          at(k_mux_bot + "u_zrio96_48tile_mux, a_rb_if1_lane_sel, IF1_SEL_OTHER_48TILE_LANE")));
}

TEST_F(lanes, a_bottom_lane_of_if0_takes_its_own_tiles_lane) {
  CDB_ATOM_NODE* l = lane("l", "BOT", 1);
  host::netlist_builder::wire(l, k_lane_out_first, ufi("u", true), 1);
  auto r = record({l});
  tbx_ioss_set_48tile_lane_mux(r.get(), d->chip());
  // A bottom lane only touches the bottom multiplexer, with LANE0 for instance x1 and OWN for the
  // tile.
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_mux_bot + "u_zrio96_48tile_mux, a_rb_lane_p2c_if0_sel, IF0_SEL_LANE0"),
                                         at(k_mux_bot + "u_zrio96_48tile_mux, a_rb_if0_lane_sel, "
                                                        "IF0_SEL_OWN_48TILE_LANE")));
}

struct lane_mux_case {
  const char* name;
  const char* tile;
  int lane_instance;
  bool if0;
  // Entries are relative to k_core, and at() adds the bank name.
  std::vector<const char*> writes;  // below x0/zrio96_core_inst/: the lane's select, then the two multiplexers
};
void PrintTo(const lane_mux_case& c, std::ostream* os) { *os << c.name; }

class lane_muxes : public lanes, public ::testing::WithParamInterface<lane_mux_case> {};

TEST_P(lane_muxes, a_lane_feeding_a_ufi_steers_its_select_and_both_multiplexers) {
  const lane_mux_case& c = GetParam();
  CDB_ATOM_NODE* l = lane("l", c.tile, c.lane_instance);
  host::netlist_builder::wire(l, k_lane_out_first, ufi("u", c.if0), 1);
  auto r = record({l});
  tbx_ioss_set_lane_if_sel(r.get(), d->chip());
  tbx_ioss_set_48tile_lane_mux(r.get(), d->chip());
  std::vector<std::string> expected;
  for (const char* write : c.writes) expected.push_back(at(std::string(k_core) + write));
  EXPECT_EQ(set_symbols(), expected);
}

// Worked cases: instance n maps to lane(n-1), and the interface comes from the UFI. The if-lane
// select always goes to the bottom mux: OTHER for a top lane and OWN for a bottom lane.
INSTANTIATE_TEST_SUITE_P(
    lanes, lane_muxes,
    ::testing::Values(
        lane_mux_case{"x1_top_if0",
                      "TOP",
                      1,
                      true,
                      {"zrio96_vio_sig_mux_top/lane0_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF0",
                       "zrio96_vio_sig_mux_top/u_zrio96_48tile_mux, a_rb_lane_p2c_if0_sel, IF0_SEL_LANE0",
                       "zrio96_vio_sig_mux_bot/u_zrio96_48tile_mux, a_rb_if0_lane_sel, IF0_SEL_OTHER_48TILE_LANE"}},
        lane_mux_case{"x2_bottom_if1",
                      "BOT",
                      2,
                      false,
                      {"zrio96_vio_sig_mux_bot/lane1_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF1",
                       "zrio96_vio_sig_mux_bot/u_zrio96_48tile_mux, a_rb_lane_p2c_if1_sel, IF1_SEL_LANE1",
                       "zrio96_vio_sig_mux_bot/u_zrio96_48tile_mux, a_rb_if1_lane_sel, IF1_SEL_OWN_48TILE_LANE"}},
        lane_mux_case{"x3_bottom_if0",
                      "BOT",
                      3,
                      true,
                      {"zrio96_vio_sig_mux_bot/lane2_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF0",
                       "zrio96_vio_sig_mux_bot/u_zrio96_48tile_mux, a_rb_lane_p2c_if0_sel, IF0_SEL_LANE2",
                       "zrio96_vio_sig_mux_bot/u_zrio96_48tile_mux, a_rb_if0_lane_sel, IF0_SEL_OWN_48TILE_LANE"}},
        lane_mux_case{"x4_top_if1",
                      "TOP",
                      4,
                      false,
                      {"zrio96_vio_sig_mux_top/lane3_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF1",
                       "zrio96_vio_sig_mux_top/u_zrio96_48tile_mux, a_rb_lane_p2c_if1_sel, IF1_SEL_LANE3",
                       "zrio96_vio_sig_mux_bot/u_zrio96_48tile_mux, a_rb_if1_lane_sel, IF1_SEL_OTHER_48TILE_LANE"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(lanes, the_input_ufi_steers_the_lane_and_only_the_output_ufi_the_tile_multiplexers) {
  CDB_ATOM_NODE* in_only = lane("in_only", "BOT", 4);
  // in_only has only an input UFI; both has an input UFI and an output UFI on another interface.
  host::netlist_builder::wire(ufi("u", true), 1, in_only, k_lane_in_first);
  CDB_ATOM_NODE* both = lane("both", "TOP", 2);
  host::netlist_builder::wire(ufi("v", true), 1, both, k_lane_in_later);
  host::netlist_builder::wire(both, k_lane_out_later, ufi("w", false), 1);
  auto r = record({in_only, both});
  tbx_ioss_set_lane_if_sel(r.get(), d->chip());
  // The lane's own interface select follows the input UFI: IF0 for both lanes, though both's
  // output UFI is on if1.
  EXPECT_THAT(set_symbols(),
              ElementsAre(at(k_mux_bot + "lane3_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF0"),
                          at(k_mux_top + "lane1_sig_mux/u_zrio96_lane_sig_mux_submux, a_rb_if_sel, SEL_IF0")));
  host::clear_call_log();
  tbx_ioss_set_48tile_lane_mux(r.get(), d->chip());
  // The tile multiplexers follow only output UFIs, so in_only writes none and both writes if1
  // selects for top lane1.
  EXPECT_THAT(set_symbols(),
              ElementsAre(at(k_mux_top + "u_zrio96_48tile_mux, a_rb_lane_p2c_if1_sel, IF1_SEL_LANE1"),
                          at(k_mux_bot + "u_zrio96_48tile_mux, a_rb_if1_lane_sel, IF1_SEL_OTHER_48TILE_LANE")));
}

// Past a lane it cannot place, the pass steers by every lane in turn: the last lane of an
// interface decides the bottom multiplexer.
TEST_F(lanes, every_lane_feeding_a_ufi_steers_the_multiplexers_in_turn) {
  CDB_ATOM_NODE* odd = atom("odd", "IO_12_LANE", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X7__LANE");
  host::netlist_builder::wire(odd, k_lane_out_first, ufi("u", true), 1);
  CDB_ATOM_NODE* bottom = lane("bottom", "BOT", 1);
  host::netlist_builder::wire(bottom, k_lane_out_first, ufi("v", true), 1);
  CDB_ATOM_NODE* top = lane("top", "TOP", 3);
  host::netlist_builder::wire(top, k_lane_out_first, ufi("w", true), 1);
  auto r = record({odd, bottom, top});
  tbx_ioss_set_48tile_lane_mux(r.get(), d->chip());
  // The x7 lane is skipped. The bottom x1 lane sets the bottom mux's LANE0, the top x3 lane sets
  // the top mux's LANE2, and the top lane, as the last, leaves the bottom mux on OTHER.
  EXPECT_EQ(symbol(k_mux_bot + "u_zrio96_48tile_mux", "a_rb_lane_p2c_if0_sel"), bcm("IF0_SEL_LANE0"));
  EXPECT_EQ(symbol(k_mux_top + "u_zrio96_48tile_mux", "a_rb_lane_p2c_if0_sel"), bcm("IF0_SEL_LANE2"));
  EXPECT_EQ(symbol(k_mux_bot + "u_zrio96_48tile_mux", "a_rb_if0_lane_sel"), bcm("IF0_SEL_OTHER_48TILE_LANE"));
}

TEST_F(lanes, a_lane_without_ufi_or_lane_instance_is_skipped_with_its_debug_line) {
  CDB_ATOM_NODE* lonely = lane("lonely", "TOP", 1);
  CDB_ATOM_NODE* odd = atom("odd", "IO_12_LANE", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X7__LANE");
  host::netlist_builder::wire(odd, k_lane_out_first, ufi("u", true), 1);
  // Lane blocks at x7, in a bank with no tile levels, and outside the core's tile paths are all
  // rejected, as is a lane with no UFI.
  CDB_ATOM_NODE* shallow = atom("shallow", "IO_12_LANE", "X0__LANE");
  host::netlist_builder::wire(shallow, k_lane_out_first, ufi("v", true), 1);
  // A lane block outside any IO48 tile steers no multiplexer either.
  CDB_ATOM_NODE* tileless = atom("tileless", "IO_12_LANE", "X0__X1__U1_0__X0__LANE");
  host::netlist_builder::wire(tileless, k_lane_out_first, ufi("w", true), 1);
  auto r = record({lonely, odd, shallow, tileless});
  tbx_ioss_set_lane_if_sel(r.get(), d->chip());
  tbx_ioss_set_48tile_lane_mux(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
  // Each skip is reported once, in record order, with its block path lower-cased and "/"-joined.
  EXPECT_THAT(debug_texts(),
              ElementsAre("Could not find a per interface ufi from lane:'lonely'",
                          "Lane 'odd' lies in no lane instance x1 to x4 (block path "
                          "'x0/zrio96_core_inst/zrio48tile_top/x7/lane'); no interface select written",
                          "Lane 'shallow' lies in no lane instance x1 to x4 (block path 'x0/lane'); no interface "
                          "select written",
                          "Lane 'tileless' lies in no lane instance x1 to x4 (block path 'x0/x1/u1_0/x0/lane'); no "
                          "interface select written"));
}


// ---- the CPA feedback delay chain ------------------------------------------------------------------

class fb_delay_chain : public zr_passes {
 protected:
  void SetUp() override {
    zr_passes::SetUp();
    // Trait 58 enables the delay chain in every test of this fixture, and the no-trait test clears
    // it again.
    base_traits({58});
  }
  void TearDown() override {
    // Both flags are process globals, so they are reset after each test to stop them leaking into
    // later ones.
    tbx_ioss_cpa_feedback_delay_chain_verbose_debug = false;
    tbx_ioss_enable_cpa_delay_chain_setting_on_reva = false;
    zr_passes::TearDown();
  }
  // The three writes each tile controller gets, in this order. The select is always
  // GATE_SKEW_PERIPHERY, and only gate and path vary.
  std::vector<std::string> expected(const char* path, const char* gate, const char* feedback_path) {
    const std::string base = at(blc(path) + "/u1_0/x0/xio_phase_adjust/");
    return {base + "xio_pa_feedback_gate_0, a_rbpa_feedback_gate_sel, GATE_SKEW_PERIPHERY",
            base + "xio_pa_feedback_gate_0, a_rbpa_feedback_gate, " + gate,
            base + "xio_pa_feedback_path_0, a_rbpa_feedback_path, " + feedback_path};
  }
  void run_tile_ctrl(TBX_CONFIG* record) {
    tbx_ioss_set_cpa_feedback_delay_chain(record, d->chip(), tbx_ioss_tile_ctrl_fb_dly_chn_descriptor());
  }
  static void verbose() {
    tbx_ioss_cpa_feedback_delay_chain_verbose_debug = true;
    // The verbose flag alone is not enough for debug texts in these tests; host debug output and
    // TBX_IOSS debug level 2 are turned on as well.
    host::msg::set_debug_enabled(true);
    host::msg::enable_module("TBX_IOSS", 2);
  }
};

TEST_F(fb_delay_chain, without_trait_58_or_the_setting_nothing_is_written_or_said) {
  base_traits({});
  // Even with the verbose flag on, no traits and no enable flag give neither writes nor debug
  // lines.
  tbx_ioss_cpa_feedback_delay_chain_verbose_debug = true;
  core_element(k_mpfe_element);
  auto r = walked_record({self_clocked("t", k_bot_tile_ctrl, 1)});
  run_tile_ctrl(r.get());
  EXPECT_THAT(set_symbols(), IsEmpty());
  EXPECT_THAT(debug_texts(), IsEmpty());
  // The enable flag alone turns the pass on without trait 58: a bottom tile in bypass on MPFE
  // writes delay 4 and path 3.
  tbx_ioss_enable_cpa_delay_chain_setting_on_reva = true;
  run_tile_ctrl(r.get());
  EXPECT_EQ(set_symbols(), expected(k_bot_tile_ctrl, "FEEDBACK_GATE_DLY_4", "FEEDBACK_PATH_3"));
}

struct no_ufi_case {
  const char* name;
  bool self_clocked;  // else clocked by a core register
  int ufi_mode;       // of the UFI its output feeds (none when negative)
  bool sourceless;    // the clock input as the host marks it
  // When false, the clock input is absent, so it is neither driven nor marked.
  bool clock_input = true;  // the atom has its clock input at all
};
void PrintTo(const no_ufi_case& c, std::ostream* os) { *os << c.name; }

class fb_delay_chain_no_ufi : public fb_delay_chain, public ::testing::WithParamInterface<no_ufi_case> {};

TEST_P(fb_delay_chain_no_ufi, a_tile_controller_without_its_own_clock_has_no_ufi_and_still_says_so) {
  const no_ufi_case& c = GetParam();
  tbx_ioss_cpa_feedback_delay_chain_verbose_debug = true;
  core_element(k_mpfe_element);
  CDB_ATOM_NODE* t =
      c.self_clocked ? self_clocked("t", k_bot_tile_ctrl, c.ufi_mode) : atom("t", "TILE_CTRL", k_bot_tile_ctrl);
  // A tile controller that is not self-clocked gets its clock from a separate atom, when it has a
  // clock input at all.
  if (!c.self_clocked && c.clock_input) driven(t, k_tile_ctrl_clock_in);
  if (CDB_ATOM_ITERM* clock = t->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_tile_ctrl_clock_in}, 0))
    clock->set_sourceless(c.sourceless);
  auto r = walked_record({t});
  run_tile_ctrl(r.get());
  EXPECT_THAT(set_symbols(), IsEmpty());
  EXPECT_THAT(debug_texts(), ElementsAre("CPA_FB_DLY_CHN: UFI_MODE of t is NO_UFI"));
}

// All five cases end with no write and the same NO_UFI debug line.
INSTANTIATE_TEST_SUITE_P(clocks, fb_delay_chain_no_ufi,
                         ::testing::Values(no_ufi_case{"clocked_by_another_atom", false, -1, false},
                                           no_ufi_case{"own_clock_marked_sourceless_bypass", true, 1, true},
                                           no_ufi_case{"own_clock_marked_sourceless_fifo", true, 0, true},
                                           no_ufi_case{"another_atom_marked_sourceless", false, -1, true},
                                           no_ufi_case{"no_clock_input", false, -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(fb_delay_chain, every_tile_controller_with_a_ufi_gets_its_values_after_one_without) {
  core_element(k_mpfe_element);
  CDB_ATOM_NODE* idle = atom("idle", "TILE_CTRL", k_top_tile_ctrl);
  driven(idle, k_tile_ctrl_clock_in);
  CDB_ATOM_NODE* bypass = self_clocked("bypass", k_top_tile_ctrl, 1);
  CDB_ATOM_NODE* fifo = self_clocked("fifo", k_bot_tile_ctrl, 0);
  auto r = walked_record({idle, bypass, fifo});
  run_tile_ctrl(r.get());
  // idle has a clock from another atom and writes nothing. Then bypass (top: delay 15, path 3) and
  // fifo (bottom: delay 2, path 0) write in record order.
  std::vector<std::string> writes = expected(k_top_tile_ctrl, "FEEDBACK_GATE_DLY_15", "FEEDBACK_PATH_3");
  const std::vector<std::string> bottom = expected(k_bot_tile_ctrl, "FEEDBACK_GATE_DLY_2", "FEEDBACK_PATH_0");
  writes.insert(writes.end(), bottom.begin(), bottom.end());
  EXPECT_EQ(set_symbols(), writes);
}

TEST_F(fb_delay_chain, in_bypass_the_core_interface_sets_the_bottom_gate_delay) {
  core_element(k_mpfe_element);
  CDB_ATOM_NODE* t = self_clocked("t", k_bot_tile_ctrl, 1);
  CDB_ATOM_NODE* u = self_clocked("u", k_top_tile_ctrl, 1);
  auto mpfe = walked_record({t});
  run_tile_ctrl(mpfe.get());
  EXPECT_EQ(set_symbols(), expected(k_bot_tile_ctrl, "FEEDBACK_GATE_DLY_4", "FEEDBACK_PATH_3"));
  auto top = walked_record({u});
  verbose();
  run_tile_ctrl(top.get());
  EXPECT_EQ(set_symbols(), expected(k_top_tile_ctrl, "FEEDBACK_GATE_DLY_15", "FEEDBACK_PATH_3"));
  // The verbose run also reports the core interface it read for the bank.
  EXPECT_THAT(debug_texts(), Contains("CPA_FB_DLY_CHN: CORE_INTERFACE of pio_1_2 is MPFE"));
}

TEST_F(fb_delay_chain, a_bank_of_row_0_has_no_core_interface) {
  open(k_base_device);
  // open discards the fixture's traits, so trait 58 is set again before the new bank is added.
  base_traits({58});
  use_bank("pio_0_1");
  tbx_ioss_cpa_feedback_delay_chain_verbose_debug = true;
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  auto r = walked_record({self_clocked("t", k_bot_tile_ctrl, 1)});
  run_tile_ctrl(r.get());
  // Row 0 gives core interface NONE, and a bottom bypass then writes delay 2 and path 3, instead
  // of the 4 and 3 written with MPFE.
  EXPECT_EQ(set_symbols(), expected(k_bot_tile_ctrl, "FEEDBACK_GATE_DLY_2", "FEEDBACK_PATH_3"));
  EXPECT_THAT(debug_texts(),
              ElementsAre("CPA_FB_DLY_CHN: UFI_MODE of t is BYPASS", "CPA_FB_DLY_CHN: CORE_INTERFACE of pio_0_1 is NONE",
                          "CPA_FB_DLY_CHN: IO48_LOCATION of x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/tile is "
                          "BOTTOM"));
}

TEST_F(fb_delay_chain, a_ufi_in_fifo_mode_sets_the_fifo_values_whatever_the_core_interface) {
  // UFI modes 4 and 0 both give the FIFO values: delay 2 and path 0 at the bottom, delay 3 and
  // path 2 at the top. The core interface of kind 7 does not change them.
  core_element(7);
  CDB_ATOM_NODE* t = self_clocked("t", k_bot_tile_ctrl, 4);
  CDB_ATOM_NODE* u = self_clocked("u", k_top_tile_ctrl, 0);
  auto bottom = walked_record({t});
  run_tile_ctrl(bottom.get());
  EXPECT_EQ(set_symbols(), expected(k_bot_tile_ctrl, "FEEDBACK_GATE_DLY_2", "FEEDBACK_PATH_0"));
  auto top = walked_record({u});
  run_tile_ctrl(top.get());
  EXPECT_EQ(set_symbols(), expected(k_top_tile_ctrl, "FEEDBACK_GATE_DLY_3", "FEEDBACK_PATH_2"));
}

TEST_F(fb_delay_chain, an_io_spacer_in_bypass_and_a_ufi_without_its_mode) {
  core_element(7);
  CDB_ATOM_NODE* t = self_clocked("t", k_bot_tile_ctrl, 1);
  CDB_ATOM_NODE* u = self_clocked("u", k_top_tile_ctrl, 99);
  auto spacer = walked_record({t});
  verbose();
  run_tile_ctrl(spacer.get());
  // Bypass with the kind-7 interface, reported as IO_SPACER, writes the same values as bypass on
  // MPFE at the bottom.
  EXPECT_EQ(set_symbols(), expected(k_bot_tile_ctrl, "FEEDBACK_GATE_DLY_4", "FEEDBACK_PATH_3"));
  EXPECT_THAT(debug_texts(), Contains("CPA_FB_DLY_CHN: CORE_INTERFACE of pio_1_2 is IO_SPACER"));
  auto unread = walked_record({u});
  const auto e = expect_internal_error([&] { run_tile_ctrl(unread.get()); });
  // The UFI made with 99 has no mode, and reading it stops on "enum_valid".
  EXPECT_EQ(e.text, "enum_valid");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

TEST_F(fb_delay_chain, the_feedback_values_follow_mode_interface_and_tile) {
  const auto values = [](int mode, int core, int location) {
    // Returns the gate and path symbols for the given mode, core interface and tile, without a
    // record or a write.
    const auto [gate, path] = tbx_ioss_cpa_feedback_values(mode, core, location);
    return std::string(gate.cname()) + " " + path.cname();
  };
  EXPECT_EQ(values(k_cpa_no_ufi, k_cpa_core_mpfe, k_cpa_io48_top), "FEEDBACK_GATE_DLY_3 FEEDBACK_PATH_2");
  EXPECT_EQ(values(k_cpa_bypass, k_cpa_core_none, k_cpa_io48_top), "FEEDBACK_GATE_DLY_15 FEEDBACK_PATH_3");
  EXPECT_EQ(values(k_cpa_bypass, k_cpa_core_io_spacer, k_cpa_io48_bottom), "FEEDBACK_GATE_DLY_4 FEEDBACK_PATH_3");
  // Mode 7 with interface NONE at the bottom gives the same values as bypass with IO_SPACER at the
  // bottom.
  EXPECT_EQ(values(7, k_cpa_core_none, k_cpa_io48_bottom), "FEEDBACK_GATE_DLY_4 FEEDBACK_PATH_3");
}

TEST_F(fb_delay_chain, a_record_without_its_walker_is_an_internal_error) {
  // record() sets no walker.
  auto r = record({self_clocked("t", k_bot_tile_ctrl, 1)});
  const auto e = expect_internal_error([&] { run_tile_ctrl(r.get()); });
  EXPECT_EQ(e.text, "blc_walker != nullptr");
}

class cpa_candidates : public fb_delay_chain {};

TEST_F(cpa_candidates, a_cpa_is_a_candidate_when_its_clock_source_reaches_a_dpa_in_use) {
  // A DPA of mode 1 makes the CPA a candidate and mode 3 does not. A CPA with no clock source, and
  // an atom that is not a CPA, are never candidates.
  EXPECT_TRUE(tbx_ioss_cpa_delay_chain_candidate(cpa_with_dpa("a", k_bot_tile_ctrl, 1)));
  EXPECT_FALSE(tbx_ioss_cpa_delay_chain_candidate(cpa_with_dpa("b", k_bot_tile_ctrl, 3)));
  EXPECT_FALSE(tbx_ioss_cpa_delay_chain_candidate(atom("c", "CPA")));
  EXPECT_FALSE(tbx_ioss_cpa_delay_chain_candidate(atom("t", "TILE_CTRL")));
  // Only a DPA's mode counts, whatever another atom at its place carries.
  EXPECT_FALSE(tbx_ioss_cpa_delay_chain_candidate(cpa_with_dpa("f", k_bot_tile_ctrl, 1, 4388, 1, 14799, 3, "FF")));
  // A DPA without a mode is read and stops on "enum_valid".
  const auto e = expect_internal_error([&] { tbx_ioss_cpa_delay_chain_candidate(cpa_with_dpa("e", k_bot_path, -1)); });
  EXPECT_EQ(e.text, "enum_valid");
}

struct candidate_case {
  const char* name;
  int source_port;
  int source_index;
  int feed_port;
  int feed_index;
  bool candidate;
};
void PrintTo(const candidate_case& c, std::ostream* os) { *os << c.name; }

class cpa_candidate_paths : public cpa_candidates, public ::testing::WithParamInterface<candidate_case> {};

// The clock source's first two outputs of either kind lead to the atoms whose first five
// outputs of the four feed kinds are searched for the DPA.
TEST_P(cpa_candidate_paths, only_the_outputs_the_search_follows_lead_to_the_dpa) {
  const candidate_case& c = GetParam();
  EXPECT_EQ(tbx_ioss_cpa_delay_chain_candidate(
                cpa_with_dpa("a", k_bot_path, 1, c.source_port, c.source_index, c.feed_port, c.feed_index)),
            c.candidate);
}

// Source outputs 4388 and 14862 at indexes 0 and 1 are followed, and feed outputs 14797 to 14800
// at indexes 0 to 4. Index 2, port 4389, ports 14796 and 14801, and feed index 5 all lead nowhere.
INSTANTIATE_TEST_SUITE_P(paths, cpa_candidate_paths,
                         ::testing::Values(candidate_case{"source_4388_0_feed_14797_0", 4388, 0, 14797, 0, true},
                                           candidate_case{"source_14862_1_feed_14800_4", 14862, 1, 14800, 4, true},
                                           candidate_case{"source_14862_0_feed_14798_2", 14862, 0, 14798, 2, true},
                                           candidate_case{"source_4388_1_feed_14799_1", 4388, 1, 14799, 1, true},
                                           candidate_case{"source_index_2", 4388, 2, 14797, 0, false},
                                           candidate_case{"source_4389", 4389, 0, 14797, 0, false},
                                           candidate_case{"feed_14796", 4388, 0, 14796, 0, false},
                                           candidate_case{"feed_14801", 4388, 0, 14801, 0, false},
                                           candidate_case{"feed_index_5", 4388, 0, 14800, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(cpa_candidates, a_candidate_cpa_in_fifo_mode_gets_its_values_below_its_own_block) {
  CDB_ATOM_NODE* c = cpa_with_dpa("a", "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5___CPA", 1);
  // The CPA's output feeds back into its own clock input.
  host::netlist_builder::wire(c, k_cpa_out, c, k_cpa_in);
  CDB_ATOM_NODE* u = atom("u", "UFI");
  enum_attr(u, k_ufi_mode, 0);
  // The CPA's output also feeds a UFI in mode 0 (FIFO), so the top-tile FIFO values apply.
  host::netlist_builder::wire(c, k_cpa_out, u, k_ufi_in, 1);
  // The CPA descriptor's sub path is empty, so the phase-adjust blocks sit straight below the
  // CPA's block path, "x5/_cpa/".
  const std::string base = "x0/zrio96_core_inst/zrio48tile_top/x5/_cpa/";
  phase_adjust(base);
  // other also clocks itself, but its DPA has mode 3, so the predicate drops it and only c is
  // written.
  CDB_ATOM_NODE* other = cpa_with_dpa("b", k_bot_path, 3);
  host::netlist_builder::wire(other, k_cpa_out, other, k_cpa_in);
  auto r = walked_record({c, other});
  tbx_ioss_set_cpa_feedback_delay_chain(r.get(), d->chip(), tbx_ioss_cpa_fb_dly_chn_descriptor());
  EXPECT_THAT(set_symbols(),
              ElementsAre(at(base + "xio_phase_adjust/xio_pa_feedback_gate_0, a_rbpa_feedback_gate_sel, "
                                    "GATE_SKEW_PERIPHERY"),
                          at(base + "xio_phase_adjust/xio_pa_feedback_gate_0, a_rbpa_feedback_gate, FEEDBACK_GATE_DLY_3"),
                          at(base + "xio_phase_adjust/xio_pa_feedback_path_0, a_rbpa_feedback_path, FEEDBACK_PATH_2")));
}

TEST(fb_delay_chain_descriptors, are_built_at_load) {
  // Both descriptors are ready without any device being opened.
  const CPA_FB_DLY_CHN_DESCRIPTOR& tile = tbx_ioss_tile_ctrl_fb_dly_chn_descriptor();
  EXPECT_EQ(tile.out_port, 15210);
  EXPECT_EQ(tile.in_port, 14543);
  // The sub path is what the pass puts between the block path and xio_phase_adjust when it builds
  // the write path.
  EXPECT_EQ(tile.sub_path, "u1_0/x0/");
  const CPA_FB_DLY_CHN_DESCRIPTOR& cpa = tbx_ioss_cpa_fb_dly_chn_descriptor();
  EXPECT_EQ(cpa.out_port, 689);
  EXPECT_EQ(cpa.in_port, 727);
  EXPECT_EQ(cpa.sub_path, "");
  // Only the CPA descriptor carries a predicate, and it is the candidate check tested above.
  EXPECT_EQ(cpa.predicate, &tbx_ioss_cpa_delay_chain_candidate);
}

// ---- the order of the passes ----------------------------------------------------------------------

// The translation step a host call belongs to, by the setting it reads or the setting it
// writes; a call of no step stands for itself.
std::string step_of(const std::string& call) {
  // The first match wins, so the order of the marks matters. "/u1_0/x0/xio_phase_adjust/" must
  // come before "/xio_phase_adjust/", or tile-controller writes would be counted as the CPA chain.
  static const std::pair<const char*, const char*> k_marks[] = {
      {"cfg_is_on(tbx_enable_zr_iossm_to_vsection)", "parameter table"},
      {"cfg_is_on(emif_", "parameter table"},
      {"DBCM_VSECTIONS::add_section(", "parameter table"},
      {", a_iossm_is_calib_master,", "calibration master"},
      {", a_clksel,", "clock-mux selects"},
      {"_cpa_core_clk_in_sel,", "CPA core-clock selects"},
      {", a_cpa_freq_hz_phs_clk,", "unused CPA phase clocks"},
      {", a_iob_oct_block,", "OCT blocks"},
      {", a_vref_mode,", "Vref modes"},
      {"/iophyseq_inst,", "PHY-sequencer ids"},
      {"/pwy_lane_inst,", "lane ids"},
      {"base_addr", "base addresses"},
      {", a_iob_supply,", "lane supply"},
      {"cfg_is_on(disable_xrxinbuf_dqs_setting)", "receivers"},
      {", a_iob_hprx_", "receivers"},
      {", a_rb_if_sel,", "lane interface selects"},
      {"cfg_is_on(undo_emif_timing_change_on_tile_3D)", "single PHY-clock select pass"},
      {", a_rb_ufi_phy_clk_sel,", "PHY-clock selects"},
      {"/u_zrio96_48tile_mux,", "48-tile lane multiplexers"},
      {"/u1_0/x0/xio_phase_adjust/", "tile-controller feedback delay chain"},
      {"/xio_phase_adjust/", "CPA feedback delay chain"},
      {"cfg_is_on(disable_tbx_rzq_pin_setting)", "RZQ"},
      {", a_iob_rzq,", "RZQ"},
      {"TBX_GENERIC::", "generic translation"},
      {"/intf_lab4_6/", "UFI defaults"},
      {"cfg_is_on(tbx_generic_debug)", "dump"},
  };
  for (const auto& [mark, step] : k_marks)
    if (call.find(mark) != std::string::npos) return step;
  // A call matching no mark keeps its own text, so an unexpected call shows up as an extra step in
  // the comparison.
  return call;
}

// Bank pio_1_3 of base device 599 (tiles 6 top and 7 bottom of row 1), with the delay-chain
// setting on, and two sets of atoms that give the passes of an IO96 bank something to do.
class translation_order : public zr_passes {
 protected:
  void SetUp() override {
    zr_passes::SetUp();
    // Adds part 599 of the host device list, then opens it. pio_1_3 gets bank id 4 with VCCIO 34,
    // which the supply pass turns into 1P2V.
    host::dev::add_part(host::dev::part(599, 52));
    open(599);
    host::cut::set_bank_id("pio_1_3", 4);
    host::cut::set_vccio(4, DEV_VOLTAGE_ENUM{34});
    // The enable flag turns the delay chains on even though no trait is set here.
    tbx_ioss_enable_cpa_delay_chain_setting_on_reva = true;
  }
  void TearDown() override {
    tbx_ioss_enable_cpa_delay_chain_setting_on_reva = false;
    zr_passes::TearDown();
  }
  // A tile controller that clocks itself (the tile-controller test holds), a CPA that clocks
  // itself and whose clock source reaches a SERDES DPA, a pair of PHY clocks, a lane that
  // feeds a UFI, and clock selects stored by the creator; no IO buffer, so the supply is
  // written.
  std::unique_ptr<TBX_CONFIG> core_side_record() {
    const std::string clock_mux = std::string(k_intf) + "fifo_ptr_p0/xclkmux_tile/xclkmux_core_pwy_clk";
    // A chip-model path for the clock mux, so that the copied select has a block to land on.
    d->chip_model().path(bank, clock_mux);
    core_element(k_mpfe_element);
    CDB_ATOM_NODE* tc = self_clocked("tc", k_bot_tile_ctrl, -1);
    // Mode 0 makes the tile-controller test hold, which lets the paired select pass and the UFI
    // defaults run and stops the single pass.
    enum_attr(tc, k_tile_ctrl_mode, 0);
    const char* cpa_path = "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5___CPA";
    CDB_ATOM_NODE* cpa = cpa_with_dpa("cpa", cpa_path, 1);
    host::netlist_builder::wire(cpa, k_cpa_out, cpa, k_cpa_in);
    // The CPA chain's blocks sit below the CPA's own block path, while self_clocked added the tile
    // controller's below u1_0/x0.
    phase_adjust(blc(cpa_path) + "/");
    CDB_ATOM_NODE* l = lane("lane", "TOP", 3);
    // The lane's output UFI is on if1, so the lane-select and 48-tile multiplexer passes both
    // write.
    host::netlist_builder::wire(l, k_lane_out_first, ufi("ufi", false), 1);
    auto made = walked_record({tc, cpa, phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), l});
    // The selects are stored after the record is made, as the creator would store them.
    tbx_ioss_setting_config(made.get(), clock_mux)->set_property(bcm("a_clksel"), bcm("CLKSEL_3"));
    tbx_ioss_setting_config(made.get(), std::string(k_intf) + "fifo_ptr_p0")
        ->set_property(bcm("a_rb_top_cpa_core_clk_in_sel"), bcm("CORE_CLK_2"));
    return made;
  }
  // An input pad of IO standard 122 whose input buffer asks for offset calibration, and a
  // single PHY clock without tile controller.
  std::unique_ptr<TBX_CONFIG> io_side_record() {
    // The receiver block of group 2 in top lane x1, where the pad and buffer below are placed.
    d->chip_model().path(bank, "x0/zrio96_core_inst/zrio48tile_top/x1/u1_2/x0/xiobuf_x2_2/xrx_x2/xrxinbuf_dqs");
    CDB_ATOM_NODE* pad = io_atom("pad", "IO_PAD", "TOP", 1, 2, 0, "PAD");
    enum_attr(pad, CGA_ENUM_IO_STANDARD, 122);
    CDB_ATOM_NODE* ibuf = io_atom("ibuf", "IO_IBUF", "TOP", 1, 2, 0, "IBUF");
    host::netlist_builder::wire(pad, 1, ibuf, 10);
    cga_current_interface()->set_bool_data(ibuf, 650, true);
    // A single PHY clock without a tile controller leaves the single select pass to write it.
    return walked_record({pad, ibuf, phy_clock("c", k_top_phyclk, 2)});
  }
  // The steps of the call log in the order they ran, each once per run of calls.
  static std::vector<std::string> steps() {
    std::vector<std::string> out;
    for (const std::string& call : host::call_log()) {
      const std::string step = step_of(call);
      // Consecutive calls of the same step collapse into one entry, so a step that ran twice with
      // other steps in between would appear twice.
      if (out.empty() || out.back() != step) out.push_back(step);
    }
    return out;
  }
};

struct order_case {
  const char* name;
  bool core_side;  // else the IO side's atoms
  std::vector<const char*> steps;
};
void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class io96_bank_order : public translation_order, public ::testing::WithParamInterface<order_case> {};

TEST_P(io96_bank_order, every_pass_writes_in_its_place) {
  use_bank("pio_1_3");
  auto r = GetParam().core_side ? core_side_record() : io_side_record();
  // translate_config must report success for these records.
  EXPECT_TRUE(translator().translate_config(r.get(), d->chip()));
  EXPECT_EQ(steps(), std::vector<std::string>(GetParam().steps.begin(), GetParam().steps.end()));
}

// The IO-side record has no clock selects, lane UFI, tile controller or CPA, so those steps are
// missing. It has IO buffers, so no lane supply is written either. The paired and single passes
// both log under the same names, and which one wrote is given by the trailing comments.
INSTANTIATE_TEST_SUITE_P(
    atoms, io96_bank_order,
    ::testing::Values(order_case{"core_side",
                                 true,
                                 {"parameter table",
                                  "calibration master",
                                  "clock-mux selects",
                                  "CPA core-clock selects",
                                  "unused CPA phase clocks",
                                  "OCT blocks",
                                  "Vref modes",
                                  "PHY-sequencer ids",
                                  "lane ids",
                                  "base addresses",
                                  "lane supply",
                                  "receivers",
                                  "lane interface selects",
                                  "single PHY-clock select pass",
                                  "PHY-clock selects",  // the pair, by the paired pass
                                  "48-tile lane multiplexers",
                                  "tile-controller feedback delay chain",
                                  "CPA feedback delay chain",
                                  "RZQ",
                                  "generic translation",
                                  "UFI defaults",
                                  "dump"}},
                      order_case{"io_side",
                                 false,
                                 {"parameter table",
                                  "calibration master",
                                  "unused CPA phase clocks",
                                  "OCT blocks",
                                  "Vref modes",
                                  "PHY-sequencer ids",
                                  "lane ids",
                                  "base addresses",
                                  "receivers",
                                  "single PHY-clock select pass",
                                  "PHY-clock selects",  // by the single pass
                                  "RZQ",
                                  "generic translation",
                                  "dump"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct other_bank_case {
  const char* name;
  const char* type;
  bool core_side;  // else the IO side's atoms
};
void PrintTo(const other_bank_case& c, std::ostream* os) { *os << c.name; }

class other_bank_kinds : public translation_order, public ::testing::WithParamInterface<other_bank_case> {};

// The atoms that make every IO96 pass write, in a bank of another kind: each pass keeps out,
// and only the generic translation runs.
TEST_P(other_bank_kinds, get_none_of_the_io96_bank_settings) {
  // The same bank name with another block type.
  use_bank("pio_1_3", GetParam().type);
  auto r = GetParam().core_side ? core_side_record() : io_side_record();
  translator().translate_config(r.get(), d->chip());
  // No symbol, no bitvector and no vsection is written. Only the generic translation is logged for
  // the bank.
  EXPECT_THAT(set_symbols(), IsEmpty());
  EXPECT_THAT(set_bitvecs(), IsEmpty());
  EXPECT_TRUE(d->chip()->get_vsections()->sections().empty());
  EXPECT_NE(host::find_call("TBX_GENERIC::translate(pio_1_3)"), -1);
}

// Both atom sets are tried on an ESRAM bank and on a CIOPIO bank.
INSTANTIATE_TEST_SUITE_P(kinds, other_bank_kinds,
                         ::testing::Values(other_bank_case{"esram_core_side", "zresram_bf", true},
                                           other_bank_case{"esram_io_side", "zresram_bf", false},
                                           other_bank_case{"ciopio_core_side", "zrciopio_top", true},
                                           other_bank_case{"ciopio_io_side", "zrciopio_top", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
