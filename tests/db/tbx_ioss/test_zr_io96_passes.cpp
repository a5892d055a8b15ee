// The ZR IO96 translator's bank passes: clock selects, unused CPA blocks, UFI selects and
// defaults, the embedded-SRAM power-down, the IO buffers' options, the lanes and the CPA
// feedback delay chain.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_cpa_fb_dly_chn.h"
#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_lanes.h"
#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_route.h"
#include "host/netlist/cdb_atom_kind.h"
#include "zr_translate_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;
using namespace test::zr_translation;

// Path prefix of the interface side of a bank; tests append a FIFO pointer, a multiplexer or a UFI
// block to it, and at() then puts the bank name in front.
constexpr const char* k_intf = "x0/zrio96core_intf_fs_inst/";
// Path prefix of the core side; the CPA frequency writes land under it, one per IO48 tile.
constexpr const char* k_core = "x0/zrio96_core_inst/";
// Enum that phy_clock() fills, so a numeric select can be written back under its symbolic name.
constexpr const char* k_phy_clk_sel_enum = "CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM";

// Fixture for the bank passes: each test records atoms into a config, runs one pass against the
// chip, and compares what the pass wrote into the host call log.
class zr_passes : public zr_translate {
 protected:
  // The chip writes of the call log below the bank, as "path attribute value".
  static std::vector<std::string> set_symbols() {
    // Only writes logged since the last clear are seen, in the order the pass made them.
    std::vector<std::string> out;
    const std::string prefix = "DBCM_INSTANCE::set_symbol(";
    for (const std::string& entry : host::call_log())
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
    return out;
  }
  // Same filter for bit-vector writes, which the CPA frequency pass uses instead of symbols.
  static std::vector<std::string> set_bitvecs() {
    std::vector<std::string> out;
    const std::string prefix = "DBCM_INSTANCE::set_bitvec(";
    for (const std::string& entry : host::call_log())
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size(), entry.size() - prefix.size() - 1));
    return out;
  }
  // Another bank of the chip model, before the model is first read; atoms go to its site.
  void use_bank(const char* name, const char* type = "zrio96fs_wr", const char* kind = "IO96FS_WR") {
    // The new instance hangs off the model root and replaces the fixture's bank; later atoms are
    // placed at its site.
    bank = d->chip_model().add(d->chip_model().root(), type, name);
    // Adds the IO96 translation blocks under the new instance, so the passes find their
    // sub-instances there too.
    host::add_io96_translation_blocks(d->chip_model(), bank);
    site = d->location(kind, bank, {1, 3});
    // Kept so that at() builds expected paths under this bank rather than the default one.
    m_bank_name = name;
  }
  // Builds the config from the atoms, then empties the call log, so writes made while recording
  // never show up in a pass's expected output.
  std::unique_ptr<TBX_CONFIG> record(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
    auto made = record_of(atoms);
    // Must run after record_of; clearing first would leave the recording's own writes in the log.
    host::clear_call_log();
    return made;
  }
  // For example, at("x0/zrio96_core_inst") gives "pio_1_2/x0/zrio96_core_inst" on the default
  // bank.
  std::string at(const std::string& path) const { return m_bank_name + "/" + path; }
  // A TILE_CTRL atom at the given path whose mode enum carries the given value; the UFI tests use
  // mode 0 and mode 1.
  CDB_ATOM_NODE* tile_ctrl(const std::string& name, const char* path, int mode) {
    CDB_ATOM_NODE* t = atom(name, "TILE_CTRL", path);
    enum_attr(t, k_tile_ctrl_mode, mode);
    return t;
  }
  CDB_ATOM_NODE* phy_clock(const std::string& name, const char* path, int select) {
    // Registers "UFI_PHY_CLK_SEL_<n>" as the enum value n before the atom is made; select 2 is
    // written as UFI_PHY_CLK_SEL_2.
    host::cga::add_enum_value(k_phy_clk_sel_enum, "UFI_PHY_CLK_SEL_" + std::to_string(select), select);
    return phyclk(name, path, {{k_ufi_phy_clk_sel, select}});
  }
  // Default bank; use_bank() overwrites it.
  std::string m_bank_name = "pio_1_2";
};

// ---- calibration master and clock selects -------------------------------------------------------

TEST_F(zr_passes, the_calibration_master_attribute_is_written_on_every_io96_bank) {
  // No atoms are needed: the core instance still gets NOT_MASTER.
  auto r = record({});
  tbx_ioss_set_calib_master(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at("x0/zrio96_core_inst") + ", a_iossm_is_calib_master, NOT_MASTER"));
}

// Only multiplexers whose sub-config holds a_clksel are written; the slave0 multiplexer is also
// written once trait 58 is on.
TEST_F(zr_passes, clock_selects_are_copied_from_the_properties_of_the_multiplexers) {
  const std::string tile0 = std::string(k_intf) + "fifo_ptr_p0/xclkmux_tile";
  // This multiplexer exists in the model but gets no property, so it must produce no write.
  d->chip_model().path(bank, tile0 + "/xclkmux_pll_coreclkin");
  d->chip_model().path(bank, tile0 + "/xclkmux_core_pwy_clk");
  auto r = record({});
  tbx_ioss_sub_config(r.get(), tile0 + "/xclkmux_core_pwy_clk")->set_property(bcm("a_clksel"), bcm("CLKSEL_3"));
  tbx_ioss_sub_config(r.get(), std::string(k_intf) + "xclkmux_slave0_clk")
      ->set_property(bcm("a_clksel"), bcm("CLKSEL_1"));
  tbx_ioss_copy_clksel_settings(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(tile0 + "/xclkmux_core_pwy_clk, a_clksel, CLKSEL_3")));

  // Clears the first call's writes so the second expectation holds only the trait-58 run.
  host::clear_call_log();
  base_traits({58});
  tbx_ioss_copy_clksel_settings(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(tile0 + "/xclkmux_core_pwy_clk, a_clksel, CLKSEL_3"),
                                         at(std::string(k_intf) + "xclkmux_slave0_clk, a_clksel, CLKSEL_1")));
}

// With nothing stored the pass writes nothing; afterwards the top select on fifo_ptr_p0 is written
// and the bottom select on fifo_ptr_p1 is not.
TEST_F(zr_passes, a_cpa_core_clock_select_stored_for_one_tile_writes_only_that_one) {
  auto r = record({});
  tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
  tbx_ioss_sub_config(r.get(), std::string(k_intf) + "fifo_ptr_p0")
      ->set_property(bcm("a_rb_top_cpa_core_clk_in_sel"), bcm("CORE_CLK_2"));
  tbx_ioss_sub_config(r.get(), std::string(k_intf) + "fifo_ptr_p1")
      ->set_property(bcm("a_rb_bot_cpa_core_clk_in_sel"), bcm("CORE_CLK_1"));
  tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(std::string(k_intf) + "fifo_ptr_p0, a_rb_top_cpa_core_clk_in_sel, "
                                                                   "CORE_CLK_2")));
}

// The value comes from the atom-type namespace instead of the chip model's, and copying it must
// raise an internal error from TBX_IOSS.
TEST_F(zr_passes, a_property_outside_the_chip_models_namespace_is_an_internal_error) {
  auto r = record({});
  tbx_ioss_sub_config(r.get(), std::string(k_intf) + "fifo_ptr_p0")
      ->set_property(bcm("a_rb_top_cpa_core_clk_in_sel"), KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "CPA"));
  const auto e = expect_internal_error([&] { tbx_ioss_copy_cpa_core_clk_in_sel(r.get(), d->chip()); });
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// ---- unused CPA blocks ------------------------------------------------------------------------

struct cpa_block_case {
  // Printed as the case name and used as the test-name suffix.
  const char* name;
  std::vector<std::pair<const char*, const char*>> atoms;  // kind, block path
  std::vector<const char*> written;                        // tiles
};
// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const cpa_block_case& c, std::ostream* os) { *os << c.name; }

class unused_cpa_blocks : public zr_passes, public ::testing::WithParamInterface<cpa_block_case> {};

// Each tile listed in written must get a 31-bit all-zero phase-clock frequency on its x5 block;
// the other tiles must get nothing.
TEST_P(unused_cpa_blocks, get_a_zero_phase_clock_frequency) {
  std::vector<const CDB_ATOM_NODE*> atoms;
  int n = 0;
  // Atoms are named a0, a1, and so on in table order, so the names never clash.
  for (const auto& [kind, path] : GetParam().atoms) atoms.push_back(atom("a" + std::to_string(n++), kind, path));
  auto r = record_of({});
  // Atoms are added to the empty config by id; the log is cleared afterwards so only the pass's
  // writes remain.
  for (const CDB_ATOM_NODE* a : atoms) r->add_atom(a->get_id());
  host::clear_call_log();
  tbx_ioss_clear_unused_cpa_frequency(r.get(), d->chip());
  std::vector<std::string> expected;
  for (const char* tile : GetParam().written)
    expected.push_back(at(std::string(k_core) + tile + "/x5, a_cpa_freq_hz_phs_clk, " + std::string(31, '0')));
  std::vector<std::string> writes = set_bitvecs();
  // Write order is not tested; the tiles in each case are already listed in sorted order, bottom
  // before top.
  std::sort(writes.begin(), writes.end());
  EXPECT_EQ(writes, expected);
}

// Cases: no atoms leave both tiles unused; a CPA in the bottom tile leaves only the top one; tile
// controllers in both tiles leave none; a lowercase path matches no tile, so both tiles are still
// written.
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
// Expected prefix for fifo_ptr_p0, which the bottom tile's select reaches.
const std::string k_p0 = std::string(k_intf) + "fifo_ptr_p0, a_rb_ufi_phy_clk_sel, ";
// Expected prefix for fifo_ptr_p1, which the top tile's select reaches.
const std::string k_p1 = std::string(k_intf) + "fifo_ptr_p1, a_rb_ufi_phy_clk_sel, ";

class ufi_selects : public zr_passes {
 protected:
  void SetUp() override {
    zr_passes::SetUp();
    // The single and paired UFI selects are expected on pio_1_3, so the fixture moves there before
    // any atom is made.
    use_bank("pio_1_3");
  }
};

// A top-tile PHY clock with select 2 goes to fifo_ptr_p1.
TEST_F(ufi_selects, one_phy_clock_goes_to_the_fifo_pointer_of_its_tile) {
  auto r = record({phy_clock("c", k_top_phyclk, 2)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p1 + "UFI_PHY_CLK_SEL_2")));
}

// Top a=1 and top b=3 give p0=3 and p1=1; bottom e=4 and top f=5 give p0=4 and p1=5.
TEST_F(ufi_selects, of_two_phy_clocks_the_first_decides_even_when_both_sit_on_top) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_top_phyclk, 3)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_3"), at(k_p1 + "UFI_PHY_CLK_SEL_1")));
  host::clear_call_log();
  auto bottom_first = record({phy_clock("e", k_bot_phyclk, 4), phy_clock("f", k_top_phyclk, 5)});
  tbx_ioss_set_ufi_phy_clk_sel(bottom_first.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_4"), at(k_p1 + "UFI_PHY_CLK_SEL_5")));
}

// Three runs, each expected to write nothing: with the undo option on, with trait 58, and with a
// mode-0 tile controller in the top tile.
TEST_F(ufi_selects, the_single_pass_keeps_out_of_every_case_the_part_excludes) {
  CDB_ATOM_NODE* c = phy_clock("c", k_top_phyclk, 2);
  auto r = record({c});
  host::cfg::set("undo_emif_timing_change_on_tile_3D", "on");
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  // The option is reset, so only trait 58 blocks the second run.
  host::cfg::set("undo_emif_timing_change_on_tile_3D", "off");
  base_traits({58});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  // Traits are cleared, so only the added tile controller blocks the third run.
  base_traits({});
  r->add_atom(tile_ctrl("t", k_top_path, 0)->get_id());
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// On the base device's pio_1_2 neither the single nor the paired pass writes a select.
TEST_F(ufi_selects, another_bank_gets_no_single_select) {
  open(k_base_device);
  use_bank("pio_1_2");
  auto r = record({phy_clock("c", k_top_phyclk, 2)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// At most two PHY clocks are allowed per IO96; the error text names that condition.
TEST_F(ufi_selects, three_phy_clocks_are_an_internal_error) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_top_phyclk, 1), phy_clock("c", k_bot_phyclk, 1)});
  const auto e = expect_internal_error([&] { tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip()); });
  EXPECT_EQ(e.text, "phyclks_in_an_io96.size() <= 2");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// An IO48_PHYCLK atom without a select attribute writes the name registered for value 0, here
// UFI_PHY_CLK_SEL_0, to the bottom tile's p0.
TEST_F(ufi_selects, an_unnamed_select_writes_the_name_of_value_0) {
  host::cga::add_enum_value(k_phy_clk_sel_enum, "UFI_PHY_CLK_SEL_0", 0);
  auto r = record({atom("c", "IO48_PHYCLK", k_bot_phyclk)});
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_0")));
}

// Controllers t (top, mode 0) and u (bottom, mode 1): select 1 from the top goes to p1, select 2
// from the bottom to p0; the single pass then writes nothing.
TEST_F(ufi_selects, a_pair_with_tile_controllers_in_one_tile_goes_each_to_its_own_tile) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), tile_ctrl("t", k_top_path, 0),
                   tile_ctrl("u", k_bot_path, 1)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p1 + "UFI_PHY_CLK_SEL_1"), at(k_p0 + "UFI_PHY_CLK_SEL_2")));
  host::clear_call_log();
  tbx_ioss_set_ufi_phy_clk_sel(r.get(), d->chip());  // the tile-controller test holds
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// Two bottom PHY clocks both land on p0, in atom order: 1, then 2.
TEST_F(ufi_selects, a_pair_in_one_tile_writes_that_tile_twice) {
  auto r = record({phy_clock("a", k_bot_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), tile_ctrl("t", k_bot_path, 0)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), ElementsAre(at(k_p0 + "UFI_PHY_CLK_SEL_1"), at(k_p0 + "UFI_PHY_CLK_SEL_2")));
}

// Mode-0 controllers in both tiles, or a single PHY clock, leave the paired pass with no writes.
TEST_F(ufi_selects, tile_controllers_in_both_tiles_or_a_lone_phy_clock_write_nothing_paired) {
  auto both = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2), tile_ctrl("t", k_top_path, 0),
                      tile_ctrl("u", k_bot_path, 0)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(both.get(), d->chip());
  auto lone = record({phy_clock("c", k_top_phyclk, 1), tile_ctrl("v", k_top_path, 0)});
  tbx_ioss_set_ufi_phy_clk_sel_paired(lone.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// The path has no IO48 tile in it; the message shows it lowercased with '/' separators, so
// X0__ZRIO96_CORE_INST__X5 reads as x0/zrio96_core_inst/x5.
TEST_F(ufi_selects, a_tile_controller_in_no_io48_tile_is_an_internal_error_naming_its_path) {
  auto r = record({phy_clock("a", k_top_phyclk, 1), phy_clock("b", k_bot_phyclk, 2),
                   tile_ctrl("t", "X0__ZRIO96_CORE_INST__X5", 0)});
  const auto e = expect_internal_error([&] { tbx_ioss_set_ufi_phy_clk_sel_paired(r.get(), d->chip()); });
  EXPECT_EQ(e.text, "Cannot determine whether this atom is in IO48TOP or IO48BOT x0/zrio96_core_inst/x5");
}

// ---- UFI defaults of pio_1_3 ------------------------------------------------------------------------

TEST_F(ufi_selects, pio_1_3_with_the_tile_controller_test_gets_the_ufi_defaults) {
  // A mode-0 top controller on pio_1_3 yields six writes: the clock select and mode on the 2-bit
  // UFI, and the same pair on its read and write children.
  auto r = record({tile_ctrl("t", k_top_path, 0)});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  const std::string ufi = std::string(k_intf) + "intf_lab4_6/xufi_18bits_5/xufi_2bits_2";
  std::vector<std::string> writes = set_symbols();
  // Sorted because the pass's write order is not part of the expectation.
  std::sort(writes.begin(), writes.end());
  EXPECT_THAT(writes, ElementsAre(at(ufi + ", a_pin1_ufi_clk_sel, PIN1_UFI_SEL_CLK1"),
                                  at(ufi + ", a_pin1_ufi_mode, PIN1_UFI_USE_DELAY_FIFO_OUT_REG"),
                                  at(ufi + "/xufi_read_1, a_rb_ufi_clk_sel, SEL_CLK1"),
                                  at(ufi + "/xufi_read_1, a_rb_ufi_mode_sel, DELAY_FIFO_OUT_REG"),
                                  at(ufi + "/xufi_write_1, a_rb_ufi_clk_sel, SEL_CLK1"),
                                  at(ufi + "/xufi_write_1, a_rb_ufi_mode_sel, DELAY_FIFO_OUT_REG")));
}

// A mode-1 controller alone writes nothing; adding a mode-0 controller still writes nothing once
// trait 58 is on.
TEST_F(ufi_selects, no_ufi_defaults_on_trait_58_or_without_the_tile_controller_test) {
  auto r = record({tile_ctrl("t", k_top_path, 1)});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  r->add_atom(tile_ctrl("u", k_bot_path, 0)->get_id());
  base_traits({58});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// The default bank pio_1_2 writes no UFI defaults even with a mode-0 controller.
TEST_F(zr_passes, a_bank_other_than_pio_1_3_gets_no_ufi_defaults) {
  auto r = record({tile_ctrl("t", k_top_path, 0)});
  tbx_ioss_set_ufi_defaults(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

// ---- the embedded-SRAM power-down ------------------------------------------------------------------

enum : int { k_ch0 = 5753, k_ch2 = 5761, k_ch4 = 5769, k_ch6 = 5777 };

// Fixture for the ESRAM power-down: a bank of type zresram_bf on the base device, read back
// through modes().
class esram_power : public zr_passes {
 protected:
  void SetUp() override {
    zr_passes::SetUp();
    open(k_base_device);
    use_bank("esram_0", "zresram_bf", "ESRAM");
  }
  // Each call makes a new ESRAM atom with the four channel inputs present but unconnected; the
  // counter keeps the names distinct.
  CDB_ATOM_NODE* esram() {
    CDB_ATOM_NODE* e = atom("esram_" + std::to_string(m_esrams++), "ESRAM");
    for (int port : {k_ch0, k_ch2, k_ch4, k_ch6}) host::netlist_builder::input(e, port);
    return e;
  }
  // What the bank's instance holds.
  std::vector<std::string> modes() {
    // Order: the four channel modes, then the whole-bank powerdown_mode; an unset attribute reads
    // as "-".
    std::vector<std::string> out;
    for (const char* attribute : {"powermode_dc_ch0", "powermode_dc_ch2", "powermode_dc_ch4", "powermode_dc_ch6",
                                  "powerdown_mode"}) {
      const KSYM value = d->chip()->get_instance(bank).get_symbol(bcm(attribute));
      out.push_back(value.is_null() ? "-" : value.cname());
    }
    return out;
  }
  int m_esrams = 0;
};

// With no ESRAM atom the channels stay unset and only the bank is powered down.
TEST_F(esram_power, a_bank_without_atoms_is_powered_down_whole) {
  auto r = record({});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("-", "-", "-", "-", "TRUE"));
}

// Each unconnected channel is powered down, and with no channel in use the bank is too.
TEST_F(esram_power, unconnected_channels_are_powered_down) {
  auto r = record({esram()});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "TRUE"));
}

// Driving ch4 enables that channel alone and sets powerdown_mode to FALSE.
TEST_F(esram_power, a_driven_channel_keeps_the_bank_up) {
  CDB_ATOM_NODE* e = esram();
  driven(e, k_ch4);
  auto r = record({e});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "DC_CH4_ENABLED", "POWERDOWN_CH6", "FALSE"));
}

// The channel and the bank read a tie each their own way.
TEST_F(esram_power, a_tie_to_one_enables_its_channel_and_a_tie_to_zero_keeps_the_bank_up) {
  // Tying ch0 high enables it, yet the bank is still reported as powered down (TRUE).
  CDB_ATOM_NODE* high = esram();
  high->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_ch0}, 0)->tie_to_constant(true);
  auto r = record({high});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("DC_CH0_ENABLED", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "TRUE"));

  // Tying ch2 low keeps ch2 powered down but sets the bank to FALSE; the second pass writes to the
  // same instance, so modes() shows only its result.
  CDB_ATOM_NODE* low = esram();
  low->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_ch2}, 0)->tie_to_constant(false);
  auto r2 = record({low});
  tbx_ioss_set_esram_power_down(r2.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "POWERDOWN_CH6", "FALSE"));
}

// ch0 driven on the first atom is overwritten by the last atom, where only ch6 is driven; the UFI
// atom in between changes nothing.
TEST_F(esram_power, the_last_esram_atom_decides_and_other_atoms_are_skipped) {
  CDB_ATOM_NODE* first = esram();
  driven(first, k_ch0);
  CDB_ATOM_NODE* other = atom("ufi", "UFI");
  CDB_ATOM_NODE* last = esram();
  driven(last, k_ch6);
  auto r = record({first, other, last});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(modes(), ElementsAre("POWERDOWN_CH0", "POWERDOWN_CH2", "POWERDOWN_CH4", "DC_CH6_ENABLED", "FALSE"));
}

// On the default IO96 bank the ESRAM pass writes no symbols.
TEST_F(zr_passes, io96_banks_get_no_power_down) {
  auto r = record({});
  tbx_ioss_set_esram_power_down(r.get(), d->chip());
  EXPECT_THAT(set_symbols(), IsEmpty());
}

}  // namespace
