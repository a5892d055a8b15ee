// The IO96B translator's own settings: periphery registers, the bank's IP-root attributes,
// buffer PHYs kept powered, the fabric-adaptor multiplexers and the compensation block.
#include <optional>
#include <string>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_passes.h"
#include "host/config/tbx_netlist.h"
#include "host/device/udm.h"
#include "host/netlist/cut.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "io96b_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using test::expect_internal_error;

class io96b_translation : public test::io96b {
 protected:
  void SetUp() override {
    io96b::SetUp();
    // Registers SEL_I_DIN0 and SEL_I_DIN1 as BCM symbols before any test runs. The 2-to-1 cases
    // expect these values to be written, while a value the chip model lacks, such as
    // SEL_I_NOWHERE, is an internal error.
    for (const char* value : {"SEL_I_DIN0", "SEL_I_DIN1"}) KSYM::use(ksym_ns::BCM, value);
    // Sub-banks 0 and 1 of io96_b0 take ids 10 and 11, and each gets a supply. With both at
    // DEV_VOLTAGE_ENUM{34}, the IP-root stage writes X0_VCCNL_1P2 and X0_VCCNR_1P2. The used-bank
    // test changes them to 27 and 36 and expects X0_VCCNL_1P05 and X0_VCCNR_1P3, which ties id 10
    // to vccnl and id 11 to vccnr.
    host::cut::set_sub_bank_id("io96_b0", 0, 10);
    host::cut::set_sub_bank_id("io96_b0", 1, 11);
    host::cut::set_vccio(10, DEV_VOLTAGE_ENUM{34});
    host::cut::set_vccio(11, DEV_VOLTAGE_ENUM{34});
  }
  // Tests flip these three globals. Putting them back here keeps one test's switches from leaking
  // into the next, including the P2C-multiplexer switch, whose resting value is true.
  void TearDown() override {
    tbx_ioss_yv_io96_verbose_debug = false;
    tbx_generic_powerdown_debug = false;
    tbx_ioss_set_iofbradapt_p2c_mux21_4bit = true;
    io96b::TearDown();
  }
  // Adds the bank's translation sub-blocks. With sel_present false,
  // tbx_ioss_io96b_sclk_wrap_has_sel reports false, and the fabric-adaptor pass then takes its
  // reduced path.
  void blocks(bool sel_present = true) { host::add_io96b_translation_blocks(d->chip_model(), bank, sel_present); }
  // Debug output of module TBX_IOSS must be on at level 2 for debug_texts() to hold the pass's
  // debug lines. The refusal test that skips this call sees none.
  static void debug_on() {
    host::msg::set_debug_enabled(true);
    host::msg::enable_module("TBX_IOSS", 2);
  }

  // The value of an attribute below the bank ("" for the bank itself); "" when not set.
  std::string attr(const std::string& path, const char* attribute) const {
    // An empty path names the bank itself. For example, "x0/xmux" becomes "io96_b0/x0/xmux".
    const std::string full = path.empty() ? "io96_b0" : "io96_b0/" + path;
    const KSYM value = d->chip()
                           ->get_instance(d->model()->get_tree().get_id(full, false))
                           .get_symbol(KSYM::use(ksym_ns::BCM, attribute));
    // A null symbol means the attribute was never set, so "" stands for "not written" in every
    // attr check.
    return value.is_null() ? "" : value.cname();
  }
  // The chip writes in call order, "<path>: <attribute> = <value>".
  static std::vector<std::string> writes() {
    std::vector<std::string> made;
    const std::string prefix = "DBCM_INSTANCE::set_";
    // rfind(prefix, 0) == 0 is a starts-with test. Only instance setter calls are kept, in the
    // order they were logged. Tests clear the log right before the pass so that setup writes drop
    // out.
    for (const std::string& call : host::call_log())
      if (call.rfind(prefix, 0) == 0) made.push_back(call);
    return made;
  }
  // The writes of the eight lanes' P2C controls, none of them used.
  static std::vector<std::string> unused_p2c_controls() {
    std::vector<std::string> made;
    // Lanes 0 to 7, in order. These eight writes lead the expected list whenever the sclk
    // wrap-back lacks sel, because the P2C controls are written on that path too.
    for (int lane = 0; lane < 8; ++lane)
      made.push_back("DBCM_INSTANCE::set_symbol(io96_b0/x0/xiofbradapt/xio12_" + std::to_string(lane) +
                     "/xp2c/xmux/xctrl, sel, SEL_UNUSED)");
    return made;
  }
  // Records a route from one output of the multiplexer at the given path. std::nullopt marks that
  // output as routed to no input, and such an output counts as unused.
  void route(const std::string& path, UDM_PORT output, std::optional<UDM_PORT> input) {
    host::tbx_generic::add_mux_route(d->model()->get_tree().get_id("io96_b0/" + path, false), std::move(output),
                                     std::move(input));
  }
};

// ---- stage 1: periphery registers --------------------------------------------------------------------

struct clear_case {
  const char* name;
  // Ports driven on the register. In the cases, ports 6 and 30 are the clears, 1 gives the
  // asynchronous preset, and 33 gives the synchronous one.
  std::vector<int> driven;
  // A tied input has no driver, so it counts as undriven. The tied case thus gets ASCLR_ENA_PRESET
  // from port 1 alone.
  bool tie_off_6;  // input 6 tied to a constant without a driver
  const char* asclr;
  const char* sclr;
};
// gtest prints a parameter with this overload. Only the case name is printed, which keeps failure
// messages short.
void PrintTo(const clear_case& c, std::ostream* os) { *os << c.name; }
class io96b_register_clears : public io96b_translation, public ::testing::WithParamInterface<clear_case> {};

// For one input register, the stage writes exactly four attributes in a fixed order:
// powerdown_mode FALSE, MODE_SDR, then the two clear enables. A driven clear beats a driven preset
// on the same enable, and NONE is written when neither is driven.
TEST_P(io96b_register_clears, the_clear_wins_over_the_preset_and_tie_offs_drive_nothing) {
  const clear_case& c = GetParam();
  sub("x0/xgpio_0/xio_gpio_ireg");
  // The atom's block path "X0/XGPIO_0/IREG" is lower-cased, and its last part gets the prefix
  // xio_gpio_. That gives the instance x0/xgpio_0/xio_gpio_ireg, which must exist, so sub()
  // creates it first.
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/XGPIO_0/IREG");
  ff->set_register_role(396);
  for (int port : c.driven) driven(ff, port);
  if (c.tie_off_6) host::netlist_builder::input(ff, 6)->tie_to_constant(false);
  const auto record = record_of({ff});
  // Cleared after the atoms are built, so writes() sees only what the stage itself sets.
  host::clear_call_log();
  tbx_ioss_io96b_translate_io_ff_atoms(record.get(), d->chip());
  const std::string at = "x0/xgpio_0/xio_gpio_ireg";
  EXPECT_THAT(writes(), ElementsAre("DBCM_INSTANCE::set_symbol(io96_b0/" + at + ", powerdown_mode, FALSE)",
                                    "DBCM_INSTANCE::set_symbol(io96_b0/" + at + ", mode, MODE_SDR)",
                                    "DBCM_INSTANCE::set_symbol(io96_b0/" + at + ", asclr_ena, " + c.asclr + ")",
                                    "DBCM_INSTANCE::set_symbol(io96_b0/" + at + ", sclr_ena, " + c.sclr + ")"));
}

// The name generator turns each case's name into the test name, e.g.
// cases/io96b_register_clears.none/…
INSTANTIATE_TEST_SUITE_P(
    cases, io96b_register_clears,
    ::testing::Values(clear_case{"both_clears_and_presets", {6, 1, 30, 33}, false, "ASCLR_ENA_CLEAR", "SCLR_ENA_CLEAR"},
                      clear_case{"presets_only", {1, 33}, false, "ASCLR_ENA_PRESET", "SCLR_ENA_PRESET"},
                      clear_case{"none", {}, false, "ASCLR_ENA_NONE", "SCLR_ENA_NONE"},
                      clear_case{"tied_clear_and_a_preset", {1}, true, "ASCLR_ENA_PRESET", "SCLR_ENA_NONE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(io96b_translation, each_register_kind_gets_its_instance_and_short_paths_are_skipped) {
  for (const char* path : {"x0/xgpio_0/xio_gpio_ireg", "x0/xgpio_1/xio_gpio_oreg", "x0/xgpio_2/xio_gpio_ereg"})
    sub(path);
  // Builds an FF atom at a block path and gives it the register role value that the register stage
  // reads.
  const auto reg = [&](const char* name, const char* blc, int role) {
    CDB_ATOM_NODE* ff = atom(name, "FF", "FF", blc);
    ff->set_register_role(role);
    return ff;
  };
  CDB_ATOM_NODE* in = reg("in", "X0/XGPIO_0/IREG", 396);
  CDB_ATOM_NODE* out = reg("out", "X0/XGPIO_1/OREG", 397);
  CDB_ATOM_NODE* oe = reg("oe", "X0/XGPIO_2/EREG", 398);
  // "EREG" has a single component, too few to map to an instance. The atom is skipped with a debug
  // line instead of an error.
  CDB_ATOM_NODE* lone = reg("lone", "EREG", 398);
  const auto record = record_of({in, out, oe, lone});
  debug_on();
  // Both debug switches are on, so the per-atom "Translating IO_FF atom" line and the too-short
  // line reach debug_texts(). TearDown switches the verbose flag back off.
  tbx_ioss_yv_io96_verbose_debug = true;
  tbx_ioss_io96b_translate_io_ff_atoms(record.get(), d->chip());
  EXPECT_EQ(attr("x0/xgpio_0/xio_gpio_ireg", "mode"), "MODE_SDR");
  EXPECT_EQ(attr("x0/xgpio_1/xio_gpio_oreg", "mode"), "MODE_SDR");
  EXPECT_EQ(attr("x0/xgpio_2/xio_gpio_ereg", "mode"), "MODE_SDR");
  // The debug line shows the lower-cased block path as the atom carries it, not the instance path
  // it maps to.
  EXPECT_THAT(debug_texts(), Contains("Translating IO_FF atom:'in' blc:'x0/xgpio_0/ireg'"));
  EXPECT_THAT(debug_texts(), Contains(HasSubstr("atom " + std::to_string(lone->get_id()) + ": block path 'EREG' is too short")));
}

TEST_F(io96b_translation, a_register_path_that_names_no_instance_is_an_internal_error_naming_it) {
  // XGPIO_5 was never added with sub(). The mapped instance x0/xgpio_5/xio_gpio_ireg is therefore
  // missing, and the stage raises an internal error whose text ends in that path.
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/XGPIO_5/IREG");
  ff->set_register_role(396);
  const auto record = record_of({ff});
  const auto e = expect_internal_error([&] { tbx_ioss_io96b_translate_io_ff_atoms(record.get(), d->chip()); });
  EXPECT_EQ(e.text, "descendant != nullptr: x0/xgpio_5/xio_gpio_ireg");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// ---- stage 2: the bank's own attributes ---------------------------------------------------------------

TEST_F(io96b_translation, an_empty_bank_is_powered_down_and_gets_nothing_else) {
  // A placed bank with an empty record. Across the three stages, run in this order, the single
  // write is the bank's powerdown_mode TRUE: no register, PHY or attribute writes follow.
  d->place_block(site, 1, UDM_ORIENTATION::FN);
  const auto record = record_of({});
  host::clear_call_log();
  tbx_ioss_io96b_translate_io_ff_atoms(record.get(), d->chip());
  tbx_ioss_io96b_keep_used_buffer_phys_on(record.get(), d->chip());
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_THAT(writes(), ElementsAre("DBCM_INSTANCE::set_symbol(io96_b0, powerdown_mode, TRUE)"));
}

TEST_F(io96b_translation, a_used_bank_gets_its_family_speed_orientation_and_supplies) {
  // The fixture's device is dropped first. bank and site belong to it, so both are made again on
  // the new part: family 66, speed grade 12.
  d.reset();
  d = std::make_unique<host::sample_device>(host::dev::part(k_device, 66).with_io_tiles({0}).with_speed_grades({12}));
  bank = d->chip_model().add(d->chip_model().root(), "io96", "io96_b0");
  site = d->location("IO96", bank, {2, 0});
  // Orientation FN gives X0_IS_FLIPPED_FLIPPED.
  d->place_block(site, 1, UDM_ORIENTATION::FN);
  // Supplies 27 on id 10 and 36 on id 11 give X0_VCCNL_1P05 and X0_VCCNR_1P3, in place of the 1P2
  // pair from the fixture's 34.
  host::cut::set_vccio(10, DEV_VOLTAGE_ENUM{27});
  host::cut::set_vccio(11, DEV_VOLTAGE_ENUM{36});
  // One buffer atom, even with an empty block path, makes the bank used. Without it the bank would
  // only be powered down.
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_EQ(attr("", "powerdown_mode"), "FALSE");
  EXPECT_EQ(attr("", "x0_family"), "X0_FAMILY_WK");
  EXPECT_EQ(attr("", "x0_speedgrade"), "X0_SPEEDGRADE_DASH3");
  EXPECT_EQ(attr("", "x0_is_flipped"), "X0_IS_FLIPPED_FLIPPED");
  EXPECT_EQ(attr("", "x0_vccnl"), "X0_VCCNL_1P05");
  EXPECT_EQ(attr("", "x0_vccnr"), "X0_VCCNR_1P3");
}

// The family and the speed grade of the device pick the bank's values; every write of the
// stage in its order.
struct ip_root_case {
  const char* name;
  int family;
  int speed;
  // nullptr marks a family the stage has no value for. The expected list then leaves the x0_family
  // write out, and speed_value works the same way for x0_speedgrade.
  const char* family_value;  // nullptr: not written
  const char* speed_value;
};
void PrintTo(const ip_root_case& c, std::ostream* os) { *os << c.name; }
class io96b_ip_root : public io96b_translation, public ::testing::WithParamInterface<ip_root_case> {};

// Every case uses orientation S, which also writes X0_IS_FLIPPED_FLIPPED, and the fixture's
// supplies, which give 1P2 on both sides. Only the family and speed writes vary between cases.
TEST_P(io96b_ip_root, the_device_picks_the_family_and_speed_grade_values) {
  const ip_root_case& c = GetParam();
  d.reset();
  d = std::make_unique<host::sample_device>(
      host::dev::part(k_device, c.family).with_io_tiles({0}).with_speed_grades({c.speed}));
  bank = d->chip_model().add(d->chip_model().root(), "io96", "io96_b0");
  site = d->location("IO96", bank, {2, 0});
  d->place_block(site, 1, UDM_ORIENTATION::S);
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  host::clear_call_log();
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  // The expected order is powerdown_mode, family, speed grade, flip, then the two supplies.
  std::vector<std::string> expected{"DBCM_INSTANCE::set_symbol(io96_b0, powerdown_mode, FALSE)"};
  if (c.family_value)
    expected.push_back(std::string("DBCM_INSTANCE::set_symbol(io96_b0, x0_family, ") + c.family_value + ")");
  if (c.speed_value)
    expected.push_back(std::string("DBCM_INSTANCE::set_symbol(io96_b0, x0_speedgrade, ") + c.speed_value + ")");
  expected.insert(expected.end(), {"DBCM_INSTANCE::set_symbol(io96_b0, x0_is_flipped, X0_IS_FLIPPED_FLIPPED)",
                                   "DBCM_INSTANCE::set_symbol(io96_b0, x0_vccnl, X0_VCCNL_1P2)",
                                   "DBCM_INSTANCE::set_symbol(io96_b0, x0_vccnr, X0_VCCNR_1P2)"});
  EXPECT_EQ(writes(), expected);
}

// From the cases, family 29 maps to YV, 66 to WK and 23 to YK. Speed grades 1, 6, 12 and 16 map to
// DASH1 through DASH4. Family 28 with grade 3 writes neither attribute.
INSTANTIATE_TEST_SUITE_P(
    devices, io96b_ip_root,
    ::testing::Values(ip_root_case{"family_29_speed_1", 29, 1, "X0_FAMILY_YV", "X0_SPEEDGRADE_DASH1"},
                      ip_root_case{"family_66_speed_6", 66, 6, "X0_FAMILY_WK", "X0_SPEEDGRADE_DASH2"},
                      ip_root_case{"family_23_speed_12", 23, 12, "X0_FAMILY_YK", "X0_SPEEDGRADE_DASH3"},
                      ip_root_case{"family_29_speed_16", 29, 16, "X0_FAMILY_YV", "X0_SPEEDGRADE_DASH4"},
                      ip_root_case{"family_28_speed_3", 28, 3, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(io96b_translation, other_families_and_speeds_and_unplaced_banks_skip_their_attribute_quietly) {
  d.reset();
  // Family 44 with grade 2 matches none of the mapped values, so neither attribute is written.
  d = std::make_unique<host::sample_device>(host::dev::part(k_device, 44).with_io_tiles({0}).with_speed_grades({2}));
  bank = d->chip_model().add(d->chip_model().root(), "io96", "io96_b0");
  site = d->location("IO96", bank, {2, 0});
  // A placement argument of 0 leaves x0_is_flipped unwritten as well, while both supply attributes
  // are still written.
  d->place_block(site, 0, UDM_ORIENTATION::N);
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  debug_on();
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_EQ(attr("", "x0_family"), "");
  EXPECT_EQ(attr("", "x0_speedgrade"), "");
  EXPECT_EQ(attr("", "x0_is_flipped"), "");
  EXPECT_EQ(attr("", "x0_vccnl"), "X0_VCCNL_1P2");
  EXPECT_EQ(attr("", "x0_vccnr"), "X0_VCCNR_1P2");
  // Debug output is on, yet no refusal line appears. A value that is not picked is skipped without
  // a debug line, unlike an attribute the device lacks.
  EXPECT_THAT(debug_texts(), Not(Contains(HasSubstr("IP level attribute"))));
}

TEST_F(io96b_translation, attributes_the_device_lacks_are_refused_with_a_debug_line) {
  d->place_block(site, 1, UDM_ORIENTATION::N);
  // Once attributes are declared on type io96, only declared ones are accepted. x0_vccnl is
  // declared absent, while x0_is_flipped and x0_vccnr are not declared at all.
  d->chip_model().type_attribute("io96", "x0_family").type_attribute("io96", "x0_speedgrade");
  d->chip_model().type_attribute("io96", "x0_vccnl", false);
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  debug_on();
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  // The declared family is written as usual. The three refusals are logged in pass order: flip,
  // then vccnl, then vccnr.
  EXPECT_EQ(attr("", "x0_family"), "X0_FAMILY_WK");
  EXPECT_EQ(attr("", "x0_vccnl"), "");
  EXPECT_THAT(debug_texts(),
              ElementsAre("IP level attribute X0_IS_FLIPPED is not set to X0_IS_FLIPPED_UNFLIPPED due to attribute "
                          "not in device",
                          "IP level attribute x0_vccnl is not set to X0_VCCNL_1P2 due to attribute not in device",
                          "IP level attribute x0_vccnr is not set to X0_VCCNR_1P2 due to attribute not in device"));
}

TEST_F(io96b_translation, a_refused_attribute_says_nothing_without_debug_output) {
  d->place_block(site, 1, UDM_ORIENTATION::N);
  d->chip_model().type_attribute("io96", "x0_vccnl", false);
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  // Same refusal as above, with debug output left off. The attribute is still skipped, and nothing
  // is logged.
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_EQ(attr("", "x0_vccnl"), "");
  EXPECT_THAT(debug_texts(), IsEmpty());
}

TEST_F(io96b_translation, with_its_setting_off_a_bank_already_powered_down_gets_nothing_more) {
  d->place_block(site, 1, UDM_ORIENTATION::N);
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  // With the setting off, a bank whose powerdown_mode is already TRUE gets no further attributes.
  host::cfg::set("tbx_ioss_enable_io96_powerdown_setting", "off");
  d->chip()->get_instance(bank).set_symbol(KSYM::use(ksym_ns::BCM, "powerdown_mode"), KSYM::use(ksym_ns::BCM, "TRUE"));
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_EQ(attr("", "x0_family"), "");
  // Read at every call.
  host::cfg::set("tbx_ioss_enable_io96_powerdown_setting", "on");
  // Turned on again, the same pass overwrites powerdown_mode with FALSE and writes the family.
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_EQ(attr("", "powerdown_mode"), "FALSE");
  EXPECT_EQ(attr("", "x0_family"), "X0_FAMILY_WK");
}

// With its setting off the stage leaves the power-down mode alone, and a bank not marked
// powered down still gets its attributes.
TEST_F(io96b_translation, with_its_setting_off_a_bank_not_powered_down_still_gets_its_attributes) {
  // Here powerdown_mode was never set. The stage writes no powerdown_mode of its own, yet still
  // writes the family and supplies.
  d->place_block(site, 1, UDM_ORIENTATION::N);
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  host::cfg::set("tbx_ioss_enable_io96_powerdown_setting", "off");
  tbx_ioss_io96b_set_ip_root_attributes(record.get(), d->chip());
  EXPECT_EQ(attr("", "powerdown_mode"), "");
  EXPECT_EQ(attr("", "x0_family"), "X0_FAMILY_WK");
  EXPECT_EQ(attr("", "x0_vccnr"), "X0_VCCNR_1P2");
}

// ---- stage 3: buffer PHYs kept powered -----------------------------------------------------------------

TEST_F(io96b_translation, used_buffers_power_their_phy_and_its_control) {
  // Each of lanes 1 to 3 gets a PHY instance and its control instance. A used buffer powers both.
  for (const char* lane : {"x0/xio12phytop_1/", "x0/xio12phytop_2/", "x0/xio12phytop_3/"}) {
    sub(std::string(lane) + "io12phy");
    sub(std::string(lane) + "io12phyctrl_wrp/io12phyctrl");
  }
  // The last three components (PAIR/BUF/OBUF) are dropped, so this buffer maps to the lane
  // x0/xio12phytop_1.
  CDB_ATOM_NODE* plain = atom("plain", "IO_OBUF", "IO_OBUF", "X0/XIO12PHYTOP_1/PAIR/BUF/OBUF");
  // Here the last component is the VDIFF name, so only two are dropped:
  // X0/XIO12PHYTOP_2/PAIR/IO12PHYTOP_VDIFF_IBUF_INST maps to x0/xio12phytop_2.
  CDB_ATOM_NODE* vdiff = atom("vdiff", "IO_IBUF", "IO_IBUF", "X0/XIO12PHYTOP_2/PAIR/IO12PHYTOP_VDIFF_IBUF_INST");
  // Only a last component of that name drops two.
  CDB_ATOM_NODE* middle = atom("middle", "IO_IBUF", "IO_IBUF", "X0/XIO12PHYTOP_3/IO12PHYTOP_VDIFF_IBUF_INST/P/I");
  // Dropping three components from A/B/I leaves nothing. The atom is skipped with a too-short
  // debug line.
  CDB_ATOM_NODE* lone = atom("lone", "IO_IBUF", "IO_IBUF", "A/B/I");
  // Only buffers: a byte at a buffer's place keeps the PHY of lane 4 as it is.
  sub("x0/xio12phytop_4/io12phy");
  sub("x0/xio12phytop_4/io12phyctrl_wrp/io12phyctrl");
  CDB_ATOM_NODE* byte = atom("byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_4/PAIR/BUF/OBUF");
  const auto record = record_of({plain, vdiff, middle, lone, byte});
  debug_on();
  // Enables the "TBX_IOSS Powerdown: … set to False" debug line that the test checks. TearDown
  // clears the flag.
  tbx_generic_powerdown_debug = true;
  host::clear_call_log();
  tbx_ioss_io96b_keep_used_buffer_phys_on(record.get(), d->chip());
  std::vector<std::string> expected;
  // Two writes per lane, the PHY before its control, with lanes in atom order. Lane 4 is absent
  // because the byte atom is no buffer.
  for (const char* lane : {"x0/xio12phytop_1", "x0/xio12phytop_2", "x0/xio12phytop_3"})
    for (const char* phy : {"/io12phy", "/io12phyctrl_wrp/io12phyctrl"})
      expected.push_back("DBCM_INSTANCE::set_symbol(io96_b0/" + std::string(lane) + phy + ", powerdown_mode, FALSE)");
  EXPECT_EQ(writes(), expected);
  EXPECT_THAT(debug_texts(), Contains("TBX_IOSS Powerdown: x0/xio12phytop_2/io12phyctrl_wrp/io12phyctrl set to False\n"));
  EXPECT_THAT(debug_texts(), Contains(HasSubstr("atom " + std::to_string(lone->get_id()) + ": block path 'A/B/I' is too short")));
}

TEST(io96b_symbol_paths, join_with_or_without_a_leading_slash) {
  const KSYM_PATH path{KSYM::use(ksym_ns::BCM, "x0"), KSYM::use(ksym_ns::BCM, "xiofbradapt")};
  // The flag only adds a leading slash. Components are joined with "/" either way.
  EXPECT_EQ(tbx_ioss_io96b_join_symbol_path(path, false), "x0/xiofbradapt");
  EXPECT_EQ(tbx_ioss_io96b_join_symbol_path(path, true), "/x0/xiofbradapt");
}

// ---- stage 4: multiplexers -------------------------------------------------------------------------------

TEST_F(io96b_translation, with_sel_every_step_writes_and_unused_multiplexers_get_sel_unused) {
  // Without the first sub(), the 2-to-1 multiplexer instance would not exist for the second one to
  // be added under.
  blocks();
  sub("x0/xiophyadaptwr_0");
  d->chip_model().add(sub("x0/xiophyadaptwr_0"), "iophyadaptwr_mux2to1_2b", "xmux");
  const auto record = record_of({});
  // The input i_c2p gives SEL_I_C2P: the SEL_ prefix followed by the input, upper-cased.
  route("x0/xiofbradapt/xio12_3/xp2c/xflyby", UDM_PORT("o", "o", 0), UDM_PORT("i_c2p", "i_c2p", 0));
  // An output routed to no input leaves this multiplexer unused, so it gets SEL_UNUSED.
  route("x0/xiofbradapt/xhmc_1/xwrap", UDM_PORT("o", "o", 0), std::nullopt);
  // One used output of several makes a multiplexer used, whichever it is.
  route("x0/xiofbradapt/xhmc_0/xwrap", UDM_PORT("o0", "o0", 0), std::nullopt);
  route("x0/xiofbradapt/xhmc_0/xwrap", UDM_PORT("o1", "o1", 0), UDM_PORT("i_muxin", "i_muxin", 0));
  // Same pair of outputs as hmc_0, routed in the other order. The used output still decides,
  // giving SEL_I_MUXIN.
  route("x0/xiofbradapt/xssm/xwrap", UDM_PORT("o0", "o0", 0), UDM_PORT("i_muxin", "i_muxin", 0));
  route("x0/xiofbradapt/xssm/xwrap", UDM_PORT("o1", "o1", 0), std::nullopt);
  // Port i_din0[0] on bus i_din0 bit 0 gives SEL_I_DIN0.
  route("x0/xiophyadaptwr_0/xmux", UDM_PORT("o", "o", 0), UDM_PORT("i_din0[0]", "i_din0", 0));
  // With sel on the sclk wrap-back, the pass writes every step. Multiplexers that nobody routed
  // get SEL_UNUSED, as the checks for lane 2, lane 7 and the sclk wrap show.
  EXPECT_TRUE(tbx_ioss_io96b_sclk_wrap_has_sel(record.get(), d->chip()));
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  tbx_ioss_io96b_translate_fabric_adaptor_muxes(record.get(), d->chip(), atoms, nullptr);
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_3/xp2c/xflyby", "sel"), "SEL_I_C2P");
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_2/xp2c/xflyby", "sel"), "SEL_UNUSED");
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_7/xc2p/xwrapback", "sel"), "SEL_UNUSED");
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_7/xp2c/xmux/xctrl", "sel"), "SEL_UNUSED");
  EXPECT_EQ(attr("x0/xiofbradapt/xhmc_1/xwrap", "sel"), "SEL_UNUSED");
  EXPECT_EQ(attr("x0/xiofbradapt/xhmc_0/xwrap", "sel"), "SEL_I_MUXIN");
  EXPECT_EQ(attr("x0/xiofbradapt/xssm/xwrap", "sel"), "SEL_I_MUXIN");
  EXPECT_EQ(attr("x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap", "sel"), "SEL_UNUSED");
  EXPECT_EQ(attr("x0/xiophyadaptwr_0/xmux", "sel"), "SEL_I_DIN0");
}

TEST_F(io96b_translation, without_sel_only_the_p2c_and_phy_clock_multiplexers_are_written) {
  // The sclk wrap-back lacks sel here.
  blocks(false);
  d->chip_model().add(sub("x0/xiofbradapt/xio12_0"), "iofbradapt_phy_clk_mux", "xphy");
  d->chip_model().add(sub("x0/xiophyadaptwr_0"), "iophyadaptwr_mux2to1_2b", "xmux");
  const auto record = record_of({});
  // This route is written nowhere: the lane flyby steps are held back without sel.
  route("x0/xiofbradapt/xio12_3/xp2c/xflyby", UDM_PORT("o", "o", 0), UDM_PORT("i_c2p", "i_c2p", 0));
  EXPECT_FALSE(tbx_ioss_io96b_sclk_wrap_has_sel(record.get(), d->chip()));
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  host::clear_call_log();
  tbx_ioss_io96b_translate_fabric_adaptor_muxes(record.get(), d->chip(), atoms, nullptr);
  // Only the eight P2C controls and the PHY clock multiplexer are written, the latter as
  // SEL_UNUSED since it is not routed. The 2-to-1 multiplexer is left alone.
  std::vector<std::string> expected = unused_p2c_controls();
  expected.push_back("DBCM_INSTANCE::set_symbol(io96_b0/x0/xiofbradapt/xio12_0/xphy, sel, SEL_UNUSED)");
  EXPECT_EQ(writes(), expected);
}

// The sel test asks the sclk wrap-back alone. Without sel there, the lanes' flyby and
// wrap-back steps and the 2-to-1 step hold back though their multiplexers carry sel, while
// the other wrap-backs, which carry it, are still written.
TEST_F(io96b_translation, the_sel_test_of_the_sclk_wrap_back_alone_holds_back_the_lane_and_2_to_1_steps) {
  blocks();
  // Removes sel only from the sclk wrap-back's type. Every other multiplexer type still carries
  // it.
  d->chip_model().type_attribute("iofbradapt_sclk_wrapback_w", "sel", false);
  d->chip_model().add(sub("x0/xiophyadaptwr_0"), "iophyadaptwr_mux2to1_2b", "xmux");
  const auto record = record_of({});
  EXPECT_FALSE(tbx_ioss_io96b_sclk_wrap_has_sel(record.get(), d->chip()));
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  host::clear_call_log();
  tbx_ioss_io96b_translate_fabric_adaptor_muxes(record.get(), d->chip(), atoms, nullptr);
  // The four other wrap-backs are written as SEL_UNUSED after the P2C controls. The sclk wrap-back
  // itself is written nowhere.
  std::vector<std::string> expected = unused_p2c_controls();
  for (const char* wrap : {"xcenter/xcoreclk_wrap", "xssm/xwrap", "xhmc_0/xwrap", "xhmc_1/xwrap"})
    expected.push_back(std::string("DBCM_INSTANCE::set_symbol(io96_b0/x0/xiofbradapt/") + wrap + ", sel, SEL_UNUSED)");
  EXPECT_EQ(writes(), expected);
}

// With sel, every step writes, in the pass's order: per lane its flyby, wrap-back and P2C
// control, then the sclk, core-clock, SSM and both HMC wrap-backs, the PHY clock and the
// 2-to-1 multiplexers, each of the two found of either kind. Every multiplexer here is used,
// so each shows its own value.
TEST_F(io96b_translation, with_sel_the_pass_writes_every_multiplexer_in_its_order) {
  blocks();
  // Two PHY clock multiplexers and two 2-to-1 multiplexers are added, each written in the order
  // the pass finds them.
  d->chip_model().add(sub("x0/xiofbradapt/xio12_5"), "iofbradapt_phy_clk_mux", "xphy");
  d->chip_model().add(sub("x0/xiofbradapt/xio12_6"), "iofbradapt_phy_clk_mux", "xphy");
  d->chip_model().add(sub("x0/xiophyadaptwr_2"), "iophyadaptwr_mux2to1_2b", "xmux");
  d->chip_model().add(sub("x0/xiophyadaptwr_3"), "iophyadaptwr_mux2to1_2b", "xmux");
  const auto record = record_of({});
  const auto used = [&](const std::string& path, const char* input) {
    route(path, UDM_PORT("o", "o", 0), UDM_PORT(input, input, 0));
  };
  for (int lane = 0; lane < 8; ++lane) {
    const std::string adaptor = "x0/xiofbradapt/xio12_" + std::to_string(lane);
    used(adaptor + "/xp2c/xflyby", "i_c2p");
    used(adaptor + "/xc2p/xwrapback", "i_muxin");
    // Odd lanes take the bypass input and even lanes the P2C input, so both P2C values show up in
    // one run.
    used(adaptor + "/xp2c/xmux/xctrl", lane % 2 ? "i_bypass" : "i_p2c");
  }
  for (const char* wrap : {"x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap", "x0/xiofbradapt/xcenter/xcoreclk_wrap",
                           "x0/xiofbradapt/xssm/xwrap", "x0/xiofbradapt/xhmc_0/xwrap", "x0/xiofbradapt/xhmc_1/xwrap"})
    used(wrap, "i_muxin");
  // Lane 5's full-rate clock comes from phy_clka_fr, giving sel_f PHYCLKA_PCLK. Lane 6 takes
  // phy_clkb_fr and gets PHYCLKB_PCLK.
  route("x0/xiofbradapt/xio12_5/xphy", UDM_PORT("o_phy_clk_fr", "o_phy_clk_fr", 0),
        UDM_PORT("phy_clka_fr", "phy_clka_fr", 0));
  route("x0/xiofbradapt/xio12_6/xphy", UDM_PORT("o_phy_clk_fr", "o_phy_clk_fr", 0),
        UDM_PORT("phy_clkb_fr", "phy_clkb_fr", 0));
  used("x0/xiophyadaptwr_2/xmux", "i_din1");
  used("x0/xiophyadaptwr_3/xmux", "i_din0");
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  host::clear_call_log();
  tbx_ioss_io96b_translate_fabric_adaptor_muxes(record.get(), d->chip(), atoms, nullptr);
  const auto write = [](const std::string& path, const char* attribute, const char* value) {
    return "DBCM_INSTANCE::set_symbol(io96_b0/" + path + ", " + attribute + ", " + value + ")";
  };
  std::vector<std::string> expected;
  // 8 lanes × 3 writes, plus 5 wrap-backs, 2 PHY clock and 2 2-to-1 writes, make 33 writes in all.
  for (int lane = 0; lane < 8; ++lane) {
    const std::string adaptor = "x0/xiofbradapt/xio12_" + std::to_string(lane);
    expected.push_back(write(adaptor + "/xp2c/xflyby", "sel", "SEL_I_C2P"));
    expected.push_back(write(adaptor + "/xc2p/xwrapback", "sel", "SEL_I_MUXIN"));
    expected.push_back(write(adaptor + "/xp2c/xmux/xctrl", "sel", lane % 2 ? "SEL_I_BYPASS" : "SEL_I_P2C"));
  }
  expected.push_back(write("x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap", "sel", "SEL_I_MUXIN"));
  expected.push_back(write("x0/xiofbradapt/xcenter/xcoreclk_wrap", "sel", "SEL_I_MUXIN"));
  expected.push_back(write("x0/xiofbradapt/xssm/xwrap", "sel", "SEL_I_MUXIN"));
  expected.push_back(write("x0/xiofbradapt/xhmc_0/xwrap", "sel", "SEL_I_MUXIN"));
  expected.push_back(write("x0/xiofbradapt/xhmc_1/xwrap", "sel", "SEL_I_MUXIN"));
  expected.push_back(write("x0/xiofbradapt/xio12_5/xphy", "sel_f", "PHYCLKA_PCLK"));
  expected.push_back(write("x0/xiofbradapt/xio12_6/xphy", "sel_f", "PHYCLKB_PCLK"));
  expected.push_back(write("x0/xiophyadaptwr_2/xmux", "sel", "SEL_I_DIN1"));
  expected.push_back(write("x0/xiophyadaptwr_3/xmux", "sel", "SEL_I_DIN0"));
  EXPECT_EQ(writes(), expected);
}

TEST_F(io96b_translation, a_switch_off_at_load_skips_its_multiplexers) {
  blocks();
  const auto record = record_of({});
  // With this switch off, no lane's P2C control is written, while the flyby steps still are.
  tbx_ioss_set_iofbradapt_p2c_mux21_4bit = false;
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  tbx_ioss_io96b_translate_fabric_adaptor_muxes(record.get(), d->chip(), atoms, nullptr);
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_0/xp2c/xmux/xctrl", "sel"), "");
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_0/xp2c/xflyby", "sel"), "SEL_UNUSED");
}

TEST_F(io96b_translation, a_bank_without_one_of_the_multiplexers_is_an_internal_error_naming_it) {
  // Only the sclk wrap, without sel: the first lookup of the pass that misses is lane 0's P2C
  // control.
  d->chip_model().add(sub("x0/xiofbradapt/xcenter/xsclk_mux"), "iofbradapt_sclk_wrapback_w", "xclk_wrap");
  const auto bare = record_of({});
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  const auto e = expect_internal_error(
      [&] { tbx_ioss_io96b_translate_fabric_adaptor_muxes(bare.get(), d->chip(), atoms, nullptr); });
  EXPECT_EQ(e.text, "descendant != nullptr: x0/xiofbradapt/xio12_0/xp2c/xmux/xctrl");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// Builds a bare device with one instance of each kind, plus "inst", a type none of the filters
// should accept.
TEST(io96b_mux_filters, the_nine_kinds_and_the_two_routed_kinds) {
  host::dbcm::device_builder b;
  const int bank = b.add(b.root(), "io96", "b");
  const char* kinds[] = {"iofbradapt_p2c_gpio_flyby",     "iofbradapt_io12_c2p_wrapback_mux_w",
                         "iofbradapt_p2c_mux21_4bit",     "iofbradapt_sclk_wrapback_w",
                         "iofbradapt_coreclk_wrapback_w", "iofbradapt_ssm_wrapback_mux_w",
                         "iofbradapt_hmc_wrapback_mux_w", "iofbradapt_phy_clk_mux",
                         "iophyadaptwr_mux2to1_2b",       "inst"};
  std::vector<int> elements;
  for (const char* kind : kinds) elements.push_back(b.add(bank, kind, kind));
  const auto device = b.build();
  // A chip view over the built device, so instances can be read back by element id.
  const DBCM_CHIP chip(device.get());
  std::vector<std::string> all, routed, phy_clk, mux2to1;
  for (int element : elements) {
    const DBCM_INSTANCE instance = chip.get_instance(element);
    const std::string name = instance.get_type().cname();
    if (tbx_ioss_io96b_all_adaptor_mux_filter(instance)) all.push_back(name);
    if (tbx_ioss_io96b_routed_mux_filter(instance)) routed.push_back(name);
    if (tbx_ioss_io96b_is_phy_clk_mux(instance)) phy_clk.push_back(name);
    if (tbx_ioss_io96b_is_mux2to1(instance)) mux2to1.push_back(name);
  }
  // std::end(kinds) - 1 drops "inst". The all-adaptor filter takes exactly the nine multiplexer
  // kinds, in order.
  EXPECT_EQ(all, std::vector<std::string>(std::begin(kinds), std::end(kinds) - 1));
  // Of the nine kinds, only the P2C 4-bit multiplexer and the PHY clock multiplexer pass the
  // routed filter.
  EXPECT_THAT(routed, ElementsAre("iofbradapt_p2c_mux21_4bit", "iofbradapt_phy_clk_mux"));
  EXPECT_THAT(phy_clk, ElementsAre("iofbradapt_phy_clk_mux"));
  EXPECT_THAT(mux2to1, ElementsAre("iophyadaptwr_mux2to1_2b"));
}

// The setters' decisions from the inputs the routed design uses: each case routes a
// multiplexer of one kind and expects the attribute written, or an internal error.
struct mux_input {
  // The multiplexer output being routed.
  const char* output;
  const char* name;  // the input port ("" for an unused output)
  // The bus the input port belongs to. The P2C and 2-to-1 decisions read the bus and its bit, not
  // the port name.
  const char* bus;
  int bit;
};
struct mux_case {
  const char* name;
  // Picks the multiplexer type the case adds and the setter it calls.
  const char* kind;  // "p2c", "phy_clk" or "mux2to1"
  std::vector<mux_input> inputs;
  // The attribute read back afterwards. An unused PHY clock multiplexer is checked on sel, while a
  // used one is checked on sel_f.
  const char* attribute;
  const char* value;  // or the internal error's text
  // When true, value holds the expected internal error text, and attribute goes unused.
  bool error;
};
void PrintTo(const mux_case& c, std::ostream* os) { *os << c.name; }
class io96b_mux_decisions : public io96b_translation, public ::testing::WithParamInterface<mux_case> {};

TEST_P(io96b_mux_decisions, the_used_inputs_decide_the_setting) {
  const mux_case& c = GetParam();
  // "p2c", "phy_clk" and anything else map to the three routed kinds. Anything else means the
  // 2-to-1 multiplexer.
  const std::string type = std::string(c.kind) == "p2c"       ? "iofbradapt_p2c_mux21_4bit"
                           : std::string(c.kind) == "phy_clk" ? "iofbradapt_phy_clk_mux"
                                                              : "iophyadaptwr_mux2to1_2b";
  d->chip_model().add(sub("x0/xiofbradapt/xio12_0"), type.c_str(), "xmux");
  const auto record = record_of({});
  for (const mux_input& in : c.inputs)
    route("x0/xiofbradapt/xio12_0/xmux", UDM_PORT(in.output, in.output, 0),
          *in.name ? std::optional<UDM_PORT>(UDM_PORT(in.name, in.bus, in.bit)) : std::nullopt);
  const KSYM_PATH path{KSYM::use(ksym_ns::BCM, "x0"), KSYM::use(ksym_ns::BCM, "xiofbradapt"),
                       KSYM::use(ksym_ns::BCM, "xio12_0"), KSYM::use(ksym_ns::BCM, "xmux")};
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms;
  // Gathers the output-to-input pairs and the instance for the multiplexer's path, then calls the
  // kind's setter directly, outside the whole pass.
  const auto set = [&] {
    const auto pairs = TBX_GENERIC::find_mux_out_to_in_pair(record.get(), d->chip(), path, atoms, nullptr, "mux");
    const DBCM_INSTANCE instance = tbx_ioss_io96b_instance_at(record.get(), d->chip(), path);
    if (std::string(c.kind) == "p2c") tbx_ioss_io96b_set_p2c_mux_sel(pairs, instance);
    else if (std::string(c.kind) == "phy_clk") tbx_ioss_io96b_set_phy_clk_mux_sel(pairs, path, instance);
    else tbx_ioss_io96b_set_mux2to1_sel(pairs, instance);
  };
  // Error cases compare only the internal error's text and stop there.
  if (c.error) {
    EXPECT_EQ(expect_internal_error(set).text, c.value);
    return;
  }
  set();
  EXPECT_EQ(attr("x0/xiofbradapt/xio12_0/xmux", c.attribute), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    cases, io96b_mux_decisions,
    ::testing::Values(
        mux_case{"p2c_two_p2c_buses", "p2c", {{"o0", "a", "i_p2c_a", 0}, {"o1", "b", "x_i_p2c_b", 0}}, "sel",
                 "SEL_I_P2C", false},
        mux_case{"p2c_bypass", "p2c", {{"o0", "a", "i_bypass_lo", 2}, {"o1", "", "", 0}}, "sel", "SEL_I_BYPASS", false},
        mux_case{"p2c_unused", "p2c", {{"o0", "", "", 0}}, "sel", "SEL_UNUSED", false},
        mux_case{"p2c_bus_naming_both_takes_p2c", "p2c", {{"o0", "a", "i_bypass_i_p2c", 0}}, "sel", "SEL_I_P2C",
                 false},
        mux_case{"p2c_two_other_buses", "p2c", {{"o0", "a", "i_c2p", 0}, {"o1", "b", "i_muxin", 0}}, "",
                 "udm_mux_input.size() <= 1", true},
        mux_case{"p2c_a_value_the_chip_model_lacks", "p2c", {{"o0", "a", "i_nowhere", 0}}, "",
                 "unknown mux value SEL_I_NOWHERE for io96_b0/x0/xiofbradapt/xio12_0/xmux", true},
        mux_case{"phy_clk_b_with_mipi_core", "phy_clk",
                 {{"o_phy_clk_fr", "phy_clkb_fr", "p", 0}, {"o_pclk_to_core", "i_mipi_fwd", "p", 0}}, "sel_f",
                 "PHYCLKB_MIPICLK", false},
        mux_case{"phy_clk_a_from_sync", "phy_clk", {{"o_phy_clk_sync", "phy_clka_sync", "p", 0}}, "sel_f",
                 "PHYCLKA_PCLK", false},
        mux_case{"phy_clk_unused", "phy_clk", {{"o_phy_clk_fr", "", "", 0}}, "sel", "SEL_UNUSED", false},
        mux_case{"phy_clk_a_with_mipi_core", "phy_clk",
                 {{"o_phy_clk_fr", "phy_clka_fr", "p", 0}, {"o_pclk_to_core", "i_mipi_fwd", "p", 0}}, "sel_f",
                 "PHYCLKA_MIPICLK", false},
        mux_case{"phy_clk_b_without_mipi_core", "phy_clk",
                 {{"o_phy_clk_fr", "phy_clkb_fr", "p", 0}, {"o_pclk_to_core", "i_core_clk", "p", 0}}, "sel_f",
                 "PHYCLKB_PCLK", false},
        mux_case{"phy_clk_fr_and_sync_agree", "phy_clk",
                 {{"o_phy_clk_fr", "phy_clkb_fr", "p", 0}, {"o_phy_clk_sync", "phy_clkb_sync", "p", 0}}, "sel_f",
                 "PHYCLKB_PCLK", false},
        mux_case{"phy_clk_core_alone_is_unused", "phy_clk", {{"o_pclk_to_core", "i_mipi_fwd", "p", 0}}, "sel",
                 "SEL_UNUSED", false},
        mux_case{"phy_clk_fr_and_sync_differ", "phy_clk",
                 {{"o_phy_clk_fr", "phy_clka_fr", "p", 0}, {"o_phy_clk_sync", "phy_clkb_sync", "p", 0}}, "",
                 "!phy_clk_setting.compare(phy_clk_sync_setting)", true},
        mux_case{"phy_clk_no_known_clock", "phy_clk", {{"o_phy_clk_fr", "core_clk", "p", 0}}, "",
                 "Could not find a valid setting on mux function\n\tPath: /x0/xiofbradapt/xio12_0/xmux\n\tType: "
                 "iofbradapt_phy_clk_mux",
                 true},
        mux_case{"mux2to1_both_bit_0", "mux2to1", {{"o0", "a", "i_din0", 0}, {"o1", "b", "i_din1", 0}}, "sel",
                 "SEL_I_DIN0", false},
        mux_case{"mux2to1_din1_bit_1", "mux2to1", {{"o0", "a", "i_din0", 0}, {"o1", "b", "i_din1", 1}}, "sel",
                 "SEL_I_DIN1", false},
        mux_case{"mux2to1_one_bus", "mux2to1", {{"o0", "a", "i_din1", 0}}, "sel", "SEL_I_DIN1", false},
        // Bit 1 anywhere among the bits of "I_DIN1" picks it, in either routing order.
        mux_case{"mux2to1_din1_bit_1_after_bit_0", "mux2to1",
                 {{"o0", "a", "i_din0", 0}, {"o1", "b", "i_din1", 0}, {"o2", "c", "i_din1", 1}}, "sel", "SEL_I_DIN1",
                 false},
        mux_case{"mux2to1_din1_bit_1_before_bit_0", "mux2to1",
                 {{"o0", "a", "i_din0", 0}, {"o1", "c", "i_din1", 1}, {"o2", "b", "i_din1", 0}}, "sel", "SEL_I_DIN1",
                 false},
        mux_case{"mux2to1_an_unused_output_counts_for_nothing", "mux2to1", {{"o0", "a", "i_din1", 0}, {"o1", "", "", 0}},
                 "sel", "SEL_I_DIN1", false},
        mux_case{"mux2to1_two_buses_without_din1", "mux2to1", {{"o0", "a", "i_din0", 1}, {"o1", "b", "i_din2", 1}},
                 "sel", "SEL_I_DIN0", false},
        mux_case{"mux2to1_unused", "mux2to1", {}, "sel", "SEL_UNUSED", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stage 5: compensation block and RZQ pins ------------------------------------------------------------

class io96b_compensation : public io96b_translation {
 protected:
  // Every compensation test has the translation blocks. Byte atoms go to the BYTE location at {2,
  // 2} and the compensation block atom to {2, 3}.
  void SetUp() override {
    io96b_translation::SetUp();
    blocks();
    byte_site = d->location("BYTE", {2, 2});
    block_site = d->location("COMPENSATION_BLOCK", {2, 3});
  }
  // A byte on a BYTE block, and buffers in RZQ group `id` served by it.
  CDB_ATOM_NODE* byte() {
    CDB_ATOM_NODE* b = atom("byte", "KELPIE_BYTE", "BYTE", "", byte_site);
    return b;
  }
  // A null standard or termination leaves that parameter out.
  CDB_ATOM_NODE* buffer(const char* name, bool input, int id, const char* standard, const char* termination) {
    // input picks IO_IBUF or IO_OBUF. RZQ_ID is always set, so a group id is present even when
    // both enums are left out.
    CDB_ATOM_NODE* b = atom(name, input ? "IO_IBUF" : "IO_OBUF", input ? "IO_IBUF" : "IO_OBUF", "");
    host::netlist_builder::int_param(b, "RZQ_ID", id);
    if (standard) host::netlist_builder::enum_param(b, "IO_STANDARD", standard);
    if (termination) host::netlist_builder::enum_param(b, "TERMINATION", termination);
    return b;
  }
  // Keeps writes to an instance whose path ends in xiocompblock and strips everything through the
  // first ", ". For example, "DBCM_INSTANCE::set_symbol(io96_b0/…/xiocompblock, powerdown_mode,
  // TRUE)" becomes "powerdown_mode, TRUE)".
  std::vector<std::string> compblock_writes() const {
    std::vector<std::string> made;
    for (const std::string& w : writes())
      if (w.find("xiocompblock,") != std::string::npos) made.push_back(w.substr(w.find(", ") + 2));
    return made;
  }
  // -1 until SetUp looks up both locations.
  int byte_site = -1;
  int block_site = -1;
};

TEST_F(io96b_compensation, without_an_rzq_pin_the_block_is_powered_down_only) {
  // The input buffer is wired into the byte, and the byte names cycle 0, yet it has no
  // USAGE_MODE_RZQ. Such a buffer never powers the block.
  CDB_ATOM_NODE* b = byte();
  CDB_ATOM_NODE* in = buffer("in", true, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_50_OHM_CAL");
  host::netlist_builder::wire(in, 114, b, 10, 0, 0);
  host::netlist_builder::int_param(b, "RZQ_CYCLE_RX_0", 0);
  // Only an input buffer serves as an RZQ pin.
  CDB_ATOM_NODE* out = buffer("out", false, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_SERIES_34_OHM_CAL");
  host::netlist_builder::enum_param(out, "USAGE_MODE", "USAGE_MODE_RZQ");
  const auto record = record_of({b, in, out});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  // No RZQ pin means a single write: the block is powered down, with no cycle rows.
  EXPECT_THAT(compblock_writes(), ElementsAre("powerdown_mode, TRUE)"));
}

TEST_F(io96b_compensation, an_rzq_pin_powers_the_block_and_writes_every_cycle) {
  CDB_ATOM_NODE* b = byte();
  // An input buffer of another use ahead of the RZQ pin does not hide it.
  CDB_ATOM_NODE* plain = buffer("plain", true, 0, "IO_STANDARD_IOSTD_HSUL12", "TERMINATION_RT_40_OHM_CAL");
  CDB_ATOM_NODE* rzq = buffer("rzq", true, 1, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_50_OHM_CAL");
  host::netlist_builder::enum_param(rzq, "USAGE_MODE", "USAGE_MODE_RZQ");
  // The last wire argument, 4, pairs with RZQ_CYCLE_RX_4, as every wire into a byte in this file
  // pairs with its cycle parameter. Its value 1 puts the pin in cycle 2.
  host::netlist_builder::wire(rzq, 114, b, 10, 0, 4);
  host::netlist_builder::int_param(b, "RZQ_CYCLE_RX_4", 1);
  CDB_ATOM_NODE* out = buffer("out", false, 0, "IO_STANDARD_IOSTD_DIFF_ASICPROTO", "TERMINATION_SERIES_34_OHM_CAL");
  // The byte drives the output buffer, and RZQ_CYCLE_TX_0 is 0. The driver is therefore recorded
  // in group 0, cycle 1.
  host::netlist_builder::wire(b, 2, out, 9);
  host::netlist_builder::int_param(b, "RZQ_CYCLE_TX_0", 0);
  const auto record = record_of({b, plain, rzq, out});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  // The writes are base_address, powerdown_mode FALSE, then groups 0 and 1, cycles 1 and 2, each
  // as standard, rx, tx. The receiver's RT_50 fills both cycles of group 1. DIFF_ASICPROTO is
  // written as IOSTD_ASICPROTO, and "plain", wired to no byte, records nothing.
  EXPECT_THAT(compblock_writes(),
              ElementsAre("base_address, 0000000000000000)", "powerdown_mode, FALSE)",
                          "rzq0_cyc1_io_standard, RZQ0_CYC1_IO_STANDARD_IOSTD_ASICPROTO)",
                          "rzq0_cyc1_rx_termination, RZQ0_CYC1_RX_TERMINATION_RT_OFF)",
                          "rzq0_cyc1_tx_termination, RZQ0_CYC1_TX_TERMINATION_SERIES_34_OHM_CAL)",
                          "rzq0_cyc2_io_standard, RZQ0_CYC2_IO_STANDARD_IOSTD_OFF)",
                          "rzq0_cyc2_rx_termination, RZQ0_CYC2_RX_TERMINATION_RT_OFF)",
                          "rzq0_cyc2_tx_termination, RZQ0_CYC2_TX_TERMINATION_SERIES_OFF)",
                          "rzq1_cyc1_io_standard, RZQ1_CYC1_IO_STANDARD_IOSTD_OFF)",
                          "rzq1_cyc1_rx_termination, RZQ1_CYC1_RX_TERMINATION_RT_50_OHM_CAL)",
                          "rzq1_cyc1_tx_termination, RZQ1_CYC1_TX_TERMINATION_SERIES_OFF)",
                          "rzq1_cyc2_io_standard, RZQ1_CYC2_IO_STANDARD_IOSTD_SSTL12)",
                          "rzq1_cyc2_rx_termination, RZQ1_CYC2_RX_TERMINATION_RT_50_OHM_CAL)",
                          "rzq1_cyc2_tx_termination, RZQ1_CYC2_TX_TERMINATION_SERIES_OFF)"));
}

TEST_F(io96b_compensation, an_atom_on_the_block_keeps_its_base_address_and_a_byte_elsewhere_records_nothing) {
  // Placed at the bank's site rather than a BYTE block, the byte lets no pin be recorded. The RZQ
  // buffer still powers the block.
  CDB_ATOM_NODE* b = atom("byte", "KELPIE_BYTE", "BYTE", "", site);  // not on a BYTE block
  CDB_ATOM_NODE* rzq = buffer("rzq", true, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_50_OHM_CAL");
  host::netlist_builder::enum_param(rzq, "USAGE_MODE", "USAGE_MODE_RZQ");
  host::netlist_builder::wire(rzq, 114, b, 10, 0, 0);
  host::netlist_builder::int_param(b, "RZQ_CYCLE_RX_0", 0);
  // A compensation block atom on the block's own location means base_address is not written. That
  // leaves 13 writes: powerdown_mode FALSE and the twelve cycle rows.
  CDB_ATOM_NODE* block = atom("comp", "COMPENSATION_BLOCK", "COMPENSATION_BLOCK", "", block_site);
  // An atom elsewhere after the one on the block leaves the block used.
  CDB_ATOM_NODE* late = buffer("late", false, 0, "IO_STANDARD_IOSTD_SSTL12", nullptr);
  const auto record = record_of({b, rzq, block, late});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  const auto written = compblock_writes();
  ASSERT_EQ(written.size(), 13u);
  EXPECT_EQ(written[0], "powerdown_mode, FALSE)");
  // The RZQ pin's row stays OFF because its byte is not on a BYTE block.
  EXPECT_EQ(written[1], "rzq0_cyc1_io_standard, RZQ0_CYC1_IO_STANDARD_IOSTD_OFF)");
}

TEST_F(io96b_compensation, without_an_rzq_pin_an_atom_on_the_block_does_not_power_it) {
  // The block atom alone is not enough: without an RZQ pin, only powerdown_mode TRUE is written.
  CDB_ATOM_NODE* block = atom("comp", "COMPENSATION_BLOCK", "COMPENSATION_BLOCK", "", block_site);
  CDB_ATOM_NODE* in = buffer("in", true, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_50_OHM_CAL");
  const auto record = record_of({block, in});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  EXPECT_THAT(compblock_writes(), ElementsAre("powerdown_mode, TRUE)"));
}

// The walk records a buffer's pin only when every link holds: the buffer meets a byte (its
// output feeds one, or one drives its data input), that byte sits on a BYTE block, and the
// byte names the pin's RZQ cycle. Each case breaks one link; the last of each kind none.
struct rzq_walk_case {
  const char* name;
  // Input pins are wired into the byte and named by RZQ_CYCLE_RX_3. Output pins are driven from
  // the byte and named by RZQ_CYCLE_TX_3.
  bool input;
  bool via_byte;
  bool byte_on_byte_block;
  bool cycle_named;
  // Expected outcome: the pin's standard HSUL12 reaches rzq0_cyc1, or that row stays IOSTD_OFF.
  bool recorded;
};
void PrintTo(const rzq_walk_case& c, std::ostream* os) { *os << c.name; }
class io96b_rzq_walk : public io96b_compensation, public ::testing::WithParamInterface<rzq_walk_case> {};

TEST_P(io96b_rzq_walk, a_pin_is_recorded_only_through_a_byte_that_names_its_cycle) {
  const rzq_walk_case& c = GetParam();
  // Switching the site is what breaks the byte-block link.
  CDB_ATOM_NODE* b = atom("byte", "KELPIE_BYTE", "BYTE", "", c.byte_on_byte_block ? byte_site : site);
  // An unwired group-1 RZQ buffer, so that the block is powered and its rows are written in every
  // case.
  CDB_ATOM_NODE* rzq = buffer("rzq", true, 1, "IO_STANDARD_IOSTD_SSTL12", nullptr);
  host::netlist_builder::enum_param(rzq, "USAGE_MODE", "USAGE_MODE_RZQ");
  CDB_ATOM_NODE* pin = buffer("pin", c.input, 0, "IO_STANDARD_IOSTD_HSUL12", nullptr);
  // The plain FF that the pin is wired to in place of the byte when via_byte is false.
  CDB_ATOM_NODE* core = d->atoms().atom("core", "FF");
  if (c.input) {
    if (c.via_byte) host::netlist_builder::wire(pin, 114, b, 10, 0, 3);
    else host::netlist_builder::wire(pin, 114, core, 1);
    // The cycle parameter's value 0 places the pin in cycle 1, hence the rzq0_cyc1 row checked
    // below.
    if (c.cycle_named) host::netlist_builder::int_param(b, "RZQ_CYCLE_RX_3", 0);
  } else {
    if (c.via_byte) host::netlist_builder::wire(b, 2, pin, 9, 3, 0);
    else host::netlist_builder::wire(core, 1, pin, 9);
    if (c.cycle_named) host::netlist_builder::int_param(b, "RZQ_CYCLE_TX_3", 0);
  }
  const auto record = record_of({b, rzq, pin});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  EXPECT_THAT(compblock_writes(), Contains(std::string("rzq0_cyc1_io_standard, RZQ0_CYC1_IO_STANDARD_") +
                                           (c.recorded ? "IOSTD_HSUL12)" : "IOSTD_OFF)")));
}

INSTANTIATE_TEST_SUITE_P(
    links, io96b_rzq_walk,
    ::testing::Values(rzq_walk_case{"input_feeding_no_byte", true, false, true, true, false},
                      rzq_walk_case{"input_feeding_a_byte_elsewhere", true, true, false, true, false},
                      rzq_walk_case{"input_without_its_cycle", true, true, true, false, false},
                      rzq_walk_case{"input_recorded", true, true, true, true, true},
                      rzq_walk_case{"output_driven_by_no_byte", false, false, true, true, false},
                      rzq_walk_case{"output_driven_by_a_byte_elsewhere", false, true, false, true, false},
                      rzq_walk_case{"output_without_its_cycle", false, true, true, false, false},
                      rzq_walk_case{"output_recorded", false, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct pin_case {
  const char* name;
  bool input;
  int id;
  int cycle;
  const char* standard;
  const char* termination;
  // The four rows afterwards: standard / rt / series, "-" for the row's OFF value.
  std::vector<std::vector<const char*>> rows;
};
void PrintTo(const pin_case& c, std::ostream* os) { *os << c.name; }
class io96b_rzq_pins : public io96b_compensation, public ::testing::WithParamInterface<pin_case> {};

TEST_P(io96b_rzq_pins, a_pin_fills_its_rows) {
  const pin_case& c = GetParam();
  CDB_ATOM_NODE* b = buffer("buf", c.input, c.id, c.standard, c.termination);
  // A fresh table whose rows start at their OFF values. A default row gives those values for "-".
  TBX_IO96B_RZQ_PIN_TABLE table;
  // Records one pin directly, without any wiring or byte.
  tbx_ioss_io96b_record_pin_settings(table, b, c.cycle);
  const TBX_IO96B_RZQ_PIN_TABLE::row off;
  for (std::size_t r = 0; r < 4; ++r) {
    const auto& want = c.rows[r];
    EXPECT_EQ(table.rows[r].io_standard, std::string(want[0]) == "-" ? off.io_standard : want[0]) << r;
    EXPECT_EQ(table.rows[r].rt_termination, std::string(want[1]) == "-" ? off.rt_termination : want[1]) << r;
    EXPECT_EQ(table.rows[r].series_termination, std::string(want[2]) == "-" ? off.series_termination : want[2]) << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, io96b_rzq_pins,
    ::testing::Values(
        pin_case{"dphy_receiver_calibrates_its_series_termination", true, 1, 0, "IO_STANDARD_IOSTD_DPHY",
                 "TERMINATION_RT_DIFF",
                 {{"-", "-", "-"}, {"-", "-", "-"}, {"IO_STANDARD_IOSTD_DPHY", "-", "TERMINATION_SERIES_45_OHM_CAL"},
                  {"-", "-", "-"}}},
        pin_case{"slvs_receiver_calibrates_its_series_termination", true, 0, 0, "IO_STANDARD_IOSTD_SLVS",
                 "TERMINATION_RT_DIFF",
                 {{"IO_STANDARD_IOSTD_SLVS", "-", "TERMINATION_SERIES_45_OHM_CAL"}, {"-", "-", "-"}, {"-", "-", "-"},
                  {"-", "-", "-"}}},
        pin_case{"dphy_receiver_of_another_termination_keeps_it_as_rt", true, 0, 0, "IO_STANDARD_IOSTD_DPHY",
                 "TERMINATION_RT_50_OHM_CAL",
                 {{"IO_STANDARD_IOSTD_DPHY", "TERMINATION_RT_50_OHM_CAL", "-"},
                  {"-", "TERMINATION_RT_50_OHM_CAL", "-"},
                  {"-", "-", "-"},
                  {"-", "-", "-"}}},
        pin_case{"other_differential_receiver_keeps_its_rt_termination", true, 0, 0, "IO_STANDARD_IOSTD_SSTL12",
                 "TERMINATION_RT_DIFF",
                 {{"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_DIFF", "-"},
                  {"-", "TERMINATION_RT_DIFF", "-"},
                  {"-", "-", "-"},
                  {"-", "-", "-"}}},
        pin_case{"receiver_termination_goes_to_both_cycles", true, 0, 1, "IO_STANDARD_IOSTD_SSTL12",
                 "TERMINATION_RT_40_OHM_CAL",
                 {{"-", "TERMINATION_RT_40_OHM_CAL", "-"},
                  {"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "-"},
                  {"-", "-", "-"},
                  {"-", "-", "-"}}},
        pin_case{"driver_series_termination_stays_in_its_row", false, 1, 1, "IO_STANDARD_IOSTD_DIFF_ASICPROTO",
                 "TERMINATION_SERIES_34_OHM_CAL",
                 {{"-", "-", "-"},
                  {"-", "-", "-"},
                  {"-", "-", "-"},
                  {"IO_STANDARD_IOSTD_ASICPROTO", "-", "TERMINATION_SERIES_34_OHM_CAL"}}},
        pin_case{"group_2_is_not_recorded", true, 2, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL",
                 {{"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}}},
        pin_case{"cycle_none_is_not_recorded", true, 0, -1, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL",
                 {{"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}}},
        pin_case{"group_none_is_not_recorded", false, -1, 1, "IO_STANDARD_IOSTD_SSTL12",
                 "TERMINATION_SERIES_34_OHM_CAL", {{"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}}},
        pin_case{"cycle_2_is_not_recorded", false, 0, 2, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_SERIES_34_OHM_CAL",
                 {{"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}, {"-", "-", "-"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct missing_case {
  const char* name;
  bool input;
  const char* standard;
  const char* termination;
  // The debug line names "IO_STANDARD", "TERMINATION", or both joined by " or ".
  const char* missing;  // as the debug line names them
  // Rows 0 and 1 afterwards: standard / rt / series.
  std::vector<std::vector<const char*>> rows;
};
void PrintTo(const missing_case& c, std::ostream* os) { *os << c.name; }
class io96b_rzq_missing : public io96b_compensation, public ::testing::WithParamInterface<missing_case> {};

// Two pins of group 0 were recorded before: a receiver in cycle 0 and a driver in cycle 1.
// A later pin of cycle 1 without a parameter changes nothing that parameter would decide, and
// overwrites what its other parameter decides.
TEST_P(io96b_rzq_missing, a_pin_without_a_parameter_keeps_what_earlier_pins_recorded) {
  const missing_case& c = GetParam();
  TBX_IO96B_RZQ_PIN_TABLE table;
  // Group 0 starts as row 0 = SSTL12 / RT_40 / SERIES_OFF and row 1 = SSTL12 / RT_40 / SERIES_34.
  tbx_ioss_io96b_record_pin_settings(
      table, buffer("rx", true, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL"), 0);
  tbx_ioss_io96b_record_pin_settings(
      table, buffer("tx", false, 0, "IO_STANDARD_IOSTD_SSTL12", "TERMINATION_SERIES_34_OHM_CAL"), 1);
  // Clears earlier messages so that only the late pin's debug line is left to check.
  host::msg::clear();
  CDB_ATOM_NODE* b = buffer("late", c.input, 0, c.standard, c.termination);
  tbx_ioss_io96b_record_pin_settings(table, b, 1);
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(table.rows[r].io_standard, c.rows[r][0]) << r;
    EXPECT_EQ(table.rows[r].rt_termination, c.rows[r][1]) << r;
    EXPECT_EQ(table.rows[r].series_termination, c.rows[r][2]) << r;
  }
  EXPECT_THAT(debug_texts(), ElementsAre("IO96B RZQ pin '" + b->get_string_hpath() + "' (atom " +
                                         std::to_string(b->get_id()) + ") has no " + c.missing +
                                         " parameter; RZQ group 0 cycle 1 keeps what other pins recorded"));
}

INSTANTIATE_TEST_SUITE_P(
    cases, io96b_rzq_missing,
    ::testing::Values(
        missing_case{"receiver_without_termination", true, "IO_STANDARD_IOSTD_DPHY", nullptr, "TERMINATION",
                     {{"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_OFF"},
                      {"IO_STANDARD_IOSTD_DPHY", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_34_OHM_CAL"}}},
        missing_case{"receiver_without_standard", true, nullptr, "TERMINATION_RT_50_OHM_CAL", "IO_STANDARD",
                     {{"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_50_OHM_CAL", "TERMINATION_SERIES_OFF"},
                      {"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_50_OHM_CAL", "TERMINATION_SERIES_34_OHM_CAL"}}},
        missing_case{"driver_without_termination", false, "IO_STANDARD_IOSTD_HSUL12", nullptr, "TERMINATION",
                     {{"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_OFF"},
                      {"IO_STANDARD_IOSTD_HSUL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_34_OHM_CAL"}}},
        missing_case{"driver_without_standard", false, nullptr, "TERMINATION_SERIES_40_OHM_CAL", "IO_STANDARD",
                     {{"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_OFF"},
                      {"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_40_OHM_CAL"}}},
        missing_case{"receiver_without_either", true, nullptr, nullptr, "IO_STANDARD or TERMINATION",
                     {{"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_OFF"},
                      {"IO_STANDARD_IOSTD_SSTL12", "TERMINATION_RT_40_OHM_CAL", "TERMINATION_SERIES_34_OHM_CAL"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole stage: no value built from a missing parameter reaches the block.
TEST_F(io96b_compensation, an_rzq_pin_without_its_parameters_writes_only_whole_values) {
  CDB_ATOM_NODE* b = byte();
  // Both enums are left out, but the pin is wired and its cycle is named, so it is recorded. Its
  // row must still come out all OFF.
  CDB_ATOM_NODE* rzq = buffer("rzq", true, 0, nullptr, nullptr);
  host::netlist_builder::enum_param(rzq, "USAGE_MODE", "USAGE_MODE_RZQ");
  host::netlist_builder::wire(rzq, 114, b, 10, 0, 0);
  host::netlist_builder::int_param(b, "RZQ_CYCLE_RX_0", 0);
  const auto record = record_of({b, rzq});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  const auto written = compblock_writes();
  // 14 writes: base_address, powerdown_mode FALSE, then the twelve rows. The pin's row rzq0_cyc1
  // comes third.
  ASSERT_EQ(written.size(), 14u);
  EXPECT_EQ(written[2], "rzq0_cyc1_io_standard, RZQ0_CYC1_IO_STANDARD_IOSTD_OFF)");
  EXPECT_EQ(written[3], "rzq0_cyc1_rx_termination, RZQ0_CYC1_RX_TERMINATION_RT_OFF)");
  EXPECT_EQ(written[4], "rzq0_cyc1_tx_termination, RZQ0_CYC1_TX_TERMINATION_SERIES_OFF)");
}

TEST_F(io96b_compensation, the_empty_bank_writes_nothing) {
  // With no atoms at all the stage writes nothing, not even powerdown_mode TRUE. A bank with atoms
  // but no RZQ pin gets that write.
  const auto record = record_of({});
  host::clear_call_log();
  tbx_ioss_io96b_translate_compensation_block(record.get(), d->chip());
  // Checks every instance write, not only the compensation block's.
  EXPECT_THAT(writes(), IsEmpty());
}

}  // namespace
