// bankcfg's load-time registration: the order of its steps, its settings flags, its
// symbol globals. The program starts with the library loaded (support/library_main.cpp)
// with no settings file; a reload runs in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_module.h"
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_translator_module.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_module.h"
#include "host/config/tbx_module.h"
#include "support/host_fixture.h"
#include "support/library_main.h"
#include "support/load_settings.h"

namespace {

using ::testing::ElementsAre;

// Checks what loading the bankcfg library sets up: the order of its initialisers, the settings it
// reads with their defaults and read order, the symbol handles it interns and their relative
// order, its utils mutex and its module registrars. Symbols are compared by handle, and handles
// order by creation, so later tests that intern names are filtered out with the tests' start
// symbol. Settings are checked in the loaded process against the k_settings table, and in a child
// process for a reload. Registrar enrolments made by other tests are told apart by their reset
// flag.
class load : public test::host_test {};

TEST_F(load, steps_run_in_the_load_order) {
  std::vector<std::string> names(lib::constructed_initialisers().begin(), lib::constructed_initialisers().end());
  // Initialisers are listed in the order they were constructed. The settings steps come between
  // the symbol steps, and each registrar follows its own settings.
  EXPECT_THAT(names, ElementsAre("dll_install_se_translator", "MEM_INITIALIZER", "TBX_LOGICAL_IO_REGISTRAR",
                                 "Properties symbols", "bank-to-tile-id maps",
                                 "CPA feedback delay chain settings", "CPA feedback delay chain texts", "IO96 settings",
                                 "symbol group 1", "symbol group 2", "symbol group 3", "symbol group 4",
                                 "symbol group 5", "ZR IO96 registrars", "tbx_ioss_utils_mutex", "IO96B settings",
                                 "TBX_IOSS_IO96B_REGISTRAR"));
}

// The load-time settings, their defaults and their order.
const test::setting_row k_settings[] = {
    {"tbx_ioss_cpa_feedback_delay_chain_verbose_debug", false},
    {"tbx_ioss_enable_cpa_delay_chain_setting_on_reva", false},
    {"TBX_IOSS_UFI_RESET_DEBUG_VERBOSE", false},
    {"tbx_ioss_io96_verbose_debug", false},
    {"tbx_ioss_zr_io96_config_creator_run_on_empty", false},
    {"tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off", true},
    {"tbx_generic_powerdown_debug", false},
    {"tbx_ioss_set_iofbradapt_p2c_gpio_flyby", true},
    {"tbx_ioss_set_iofbradapt_io12_c2p_wrapback_mux_w", true},
    {"tbx_ioss_set_iofbradapt_p2c_mux21_4bit", true},
    {"tbx_ioss_set_iofbradapt_sclk_wrapback_w", true},
    {"tbx_ioss_set_iofbradapt_coreclk_wrapback_w", true},
    {"tbx_ioss_set_iofbradapt_ssm_wrapback_mux_w", true},
    {"tbx_ioss_set_iofbradapt_hmc_wrapback_mux_w", true},
    {"tbx_ioss_set_iofbradapt_phy_clk_mux", true},
    {"tbx_ioss_set_iophyadaptwr_mux2to1_2b", true},
    {"tbx_ioss_yv_io96_verbose_debug", false},
    {"tbx_ioss_io96b_verbose_debug", false},
    {"tbx_check_power_port_maps", false},
};

TEST_F(load, settings_take_their_defaults_and_a_reload_reads_each_key_once_in_order) {
  // The loaded values must match the table's defaults. A reload in a child process must read each
  // key once, in table order.
  test::expect_load_settings(tbx_ioss_load_settings(), k_settings);
  test::expect_reload_reads_each_key_once(tbx_ioss_load_settings(), k_settings);
}

TEST_F(load, a_later_change_of_a_setting_is_not_seen) {
  // The flags are copied at load, so config changes made afterwards leave them at their defaults.
  host::cfg::set("tbx_ioss_set_iofbradapt_phy_clk_mux", "off");
  host::cfg::set("tbx_ioss_io96_verbose_debug", "on");
  EXPECT_TRUE(tbx_ioss_set_iofbradapt_phy_clk_mux);
  EXPECT_FALSE(tbx_ioss_io96_verbose_debug);
  // Unsetting keeps the changed keys from reaching a later reload.
  host::cfg::unset("tbx_ioss_set_iofbradapt_phy_clk_mux");
  host::cfg::unset("tbx_ioss_io96_verbose_debug");
}

TEST_F(load, symbols_are_the_hosts_interned_names) {
  EXPECT_EQ(tbx_sym::g5::bcm::io48tilelvds, KSYM::use(ksym_ns::BCM, "io48tilelvds"));
  EXPECT_EQ(tbx_sym::g1::basic::IO_IBUF, KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IO_IBUF"));
  EXPECT_EQ(tbx_sym::g5::placed::IO_48_LVDS_TILE, KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO_48_LVDS_TILE"));
  EXPECT_EQ(tbx_sym::g1::bcm::X0_IS_FLIPPED_FLIPPED, KSYM::use(ksym_ns::BCM, "X0_IS_FLIPPED_FLIPPED"));
  // Port symbols are the host's symbols for the port enum values.
  EXPECT_EQ(tbx_sym::g2::iport::p14539, dsym_enum_to_symbol<DB_INPUT_PORT_TYPE>(14539));
  EXPECT_EQ(tbx_sym::g4::oport::p114, dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(114));
  EXPECT_EQ(tbx_sym::g3::reg::phy_clk_min_pulse10, KSYM::use(KSYM::use_namespace("REGISTER"), "phy_clk_min_pulse10"));
}

TEST_F(load, a_name_interned_by_several_groups_has_one_handle) {
  namespace s = tbx_sym;
  EXPECT_EQ(s::g1::basic::IO_IBUF, s::g2::basic::IO_IBUF);
  EXPECT_EQ(s::g2::basic::IO_IBUF, s::g5::basic::IO_IBUF);
  EXPECT_EQ(s::g2::basic::TILE_CTRL, s::g4::basic::TILE_CTRL);
  EXPECT_EQ(s::g4::basic::TILE_CTRL, s::g5::basic::TILE_CTRL);
  EXPECT_EQ(s::g2::bcm::io48tilelvds, s::g5::bcm::io48tilelvds);
  EXPECT_EQ(s::g4::placed::IO_48_LVDS_TILE, s::g5::placed::IO_48_LVDS_TILE);
  EXPECT_EQ(s::g4::oport::p114, s::g5::oport::p114);
  EXPECT_EQ(s::g4::iport::p9, s::g5::iport::p9);
  // The namespace named "BCM" is namespace 1.
  EXPECT_EQ(s::g1::bcm_named::io96, s::g1::bcm::io96);
  // The same text in other namespaces is another symbol.
  EXPECT_NE(s::g1::basic::DDIO_IN, s::g4::placed::DDIO_IN);
  // The same spelling under PLACED_BLOCK_TYPE and BCM gives different handles.
  EXPECT_NE(s::g1::placed::IO96, s::g1::bcm::io96);
}

// The members the load interned: tests may add their own later.
std::vector<std::string> member_names(KSYM parent) {
  // Symbols made after the tests' start symbol belong to tests, not to the load, and are dropped.
  const KSYM tests_start = KSYM::get(KSYM(), test::k_tests_start_symbol);
  std::vector<std::string> names;
  for (KSYM member : host::ksym::members(parent))
    if (member < tests_start) names.emplace_back(member.cname());
  return names;
}

// The namespace and its twelve symbols, then, row by row, the namespace named after each
// symbol with its own symbols.
TEST_F(load, the_properties_tree_is_interned_row_by_row_after_its_twelve_symbols) {
  const auto rows = host::ksym::members(KSYM::use_namespace("Properties"));
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_STREQ(rows.front().cname(), "adc_noise_tolerant_non_user");
  EXPECT_STREQ(rows.back().cname(), "lvds_tx_tj_nor");
  // Starting from the last row symbol makes the first namespace come after all twelve row symbols.
  KSYM previous = rows.back();
  for (KSYM row : rows) {
    const KSYM space = KSYM::get(KSYM(), row.cname());
    ASSERT_TRUE(space.is_valid()) << row.cname();
    const auto members = host::ksym::members(space);
    ASSERT_FALSE(members.empty()) << row.cname();
    // Each row's namespace follows the previous row's last member, so the tree is interned a whole
    // row at a time.
    EXPECT_LT(previous, space) << row.cname();
    EXPECT_LT(space, members.front()) << row.cname();
    previous = members.back();
  }
  EXPECT_THAT(member_names(KSYM::use_namespace("adc_pin_coupling_factor")),
              ElementsAre("io_std_internal_name", "current_strength", "termination", "property"));
  EXPECT_THAT(member_names(KSYM::use_namespace("lvds_ii_and_ti_rise")),
              ElementsAre("io_std", "drive_strength", "termination", "slew_rate", "property"));
}

// Symbols that only one step creates, in load order: the tree, then groups 1 to 4 (group 5
// creates nothing new).
TEST_F(load, the_symbol_groups_are_interned_in_group_order_after_the_properties_tree) {
  const KSYM in_order[] = {
      KSYM::get(KSYM(), "Properties"),
      KSYM::get(KSYM(), "lvds_tx_tj_nor"),
      KSYM::get(ksym_ns::BCM, "AC_CH0_DISABLED"),
      KSYM::get(ksym_ns::BCM, "x0_vccnr"),
      KSYM::get(ksym_ns::PLACED_BLOCK_TYPE, "IO96"),
      KSYM::get(ksym_ns::ATOM_BASIC_TYPE, "IO48_PHYCLK"),
      KSYM::get(ksym_ns::BCM, "ABOVE_TILEAB"),
      KSYM::get(KSYM(), "REGISTER"),
      KSYM::get(ksym_ns::BCM, "a_iossm_is_calib_master"),
      KSYM::get(ksym_ns::PLACED_BLOCK_TYPE, "IO96ZR5FS_RT_WR"),
  };
  for (KSYM symbol : in_order) ASSERT_TRUE(symbol.is_valid());
  // Each entry must be interned strictly after the one before it.
  for (std::size_t i = 1; i < std::size(in_order); ++i)
    EXPECT_LT(in_order[i - 1], in_order[i]) << in_order[i].get_full_name();
  // The load interns 46 register names first; port maps of earlier tests may add more after them.
  const auto registers = member_names(KSYM::use_namespace("REGISTER"));
  // At least 46, since port maps in earlier tests may add register names after the loaded ones.
  ASSERT_GE(registers.size(), 46u);
  EXPECT_EQ(registers[0], "pwy_reg");
  EXPECT_EQ(registers[45], "ufi_write_reg");
  EXPECT_THAT(std::vector<std::string>(registers.begin(), registers.begin() + 46),
              ::testing::Contains("phy_clk_min_pulse10"));
}

TEST_F(load, the_mutex_exists_while_loaded) { EXPECT_NE(tbx_ioss_utils_mutex, nullptr); }

// Registrars that other tests made are enrolled after it and reset; they are never touched.
TEST_F(load, the_registrars_are_enrolled_once_in_load_order) {
  // Enrolments with reset set came from other tests and are skipped.
  std::vector<TBX_MODULE_REGISTRAR*> live;
  for (const auto& e : host::tbx::enrolments())
    if (!e.reset) live.push_back(e.registrar);
  // Eight live registrars, in load order: logical IO, six ZR ones, then IO96B.
  ASSERT_EQ(live.size(), 8u);
  EXPECT_NE(dynamic_cast<TBX_LOGICAL_IO_REGISTRAR*>(live[0]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_ZR_IO96FS_REGISTRAR*>(live[1]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_ZR_IO96FSLT_REGISTRAR*>(live[2]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_ZR_ESRAM_REGISTRAR*>(live[3]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_ZR_ZRCIOPIO_TOP_REGISTRAR*>(live[4]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_ZR_IO96PLSLT_REGISTRAR*>(live[5]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_ZR_IO96ZR5FSRT_REGISTRAR*>(live[6]), nullptr);
  EXPECT_NE(dynamic_cast<TBX_IOSS_IO96B_REGISTRAR*>(live[7]), nullptr);
}

}  // namespace
