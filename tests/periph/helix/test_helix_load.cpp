// clockplace's load-time statics, the IOPLL atom symbols and the profiling-bin guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/lib_runtime.h"
#include "host/runtime/cfg.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/helix_util.h"
#include "support/host_fixture.h"
#include "support/library_reload.h"

namespace {

using ::testing::ElementsAre;

class helix_load : public test::host_test {};

TEST_F(helix_load, statics_are_constructed_in_order) {
  const auto names = lib::constructed_initialisers();
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.end()),
              ElementsAre("dll_install_se_translator", "MEM_INITIALIZER", "MSG_ID_REGISTRAR", "IOPLL_ATOM_SYMBOLS",
                          "enable_refclk0_routing_via_core", "refclk_gen6 settings", "refclk_gen9 settings",
                          "atom legality ports",
                          "Properties symbols"));
}

TEST_F(helix_load, iopll_atom_symbols_live_in_their_namespaces) {
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  struct expected {
    KSYM symbol;
    unsigned ns;
    const char* name;
  };
  const expected k_symbols[] = {
      {s.cascade_mode, 7, "CASCADE_MODE"},
      {s.clk_switch_auto_en, 7, "CLK_SWITCH_AUTO_EN"},
      {s.clk_switch_manual_en, 7, "CLK_SWITCH_MANUAL_EN"},
      {s.compensation_clk_source, 7, "COMPENSATION_CLK_SOURCE"},
      {s.compensation_mode, 7, "COMPENSATION_MODE"},
      {s.out_clk_cascading_source, 7, "OUT_CLK_CASCADING_SOURCE"},
      {s.protocol_mode, 7, "PROTOCOL_MODE"},
      {s.cascade_mode_downstream, 14, "CASCADE_MODE_DOWNSTREAM"},
      {s.cascade_mode_standalone, 14, "CASCADE_MODE_STANDALONE"},
      {s.cascade_mode_upstream, 14, "CASCADE_MODE_UPSTREAM"},
      {s.compensation_clk_source_extclk0, 14, "COMPENSATION_CLK_SOURCE_EXTCLK0"},
      {s.compensation_clk_source_extclk1, 14, "COMPENSATION_CLK_SOURCE_EXTCLK1"},
      {s.compensation_clk_source_lvds_clk, 14, "COMPENSATION_CLK_SOURCE_LVDS_CLK"},
      {s.compensation_clk_source_outclk[0], 14, "COMPENSATION_CLK_SOURCE_OUTCLK0"},
      {s.compensation_clk_source_outclk[1], 14, "COMPENSATION_CLK_SOURCE_OUTCLK1"},
      {s.compensation_clk_source_outclk[2], 14, "COMPENSATION_CLK_SOURCE_OUTCLK2"},
      {s.compensation_clk_source_outclk[3], 14, "COMPENSATION_CLK_SOURCE_OUTCLK3"},
      {s.compensation_clk_source_outclk[4], 14, "COMPENSATION_CLK_SOURCE_OUTCLK4"},
      {s.compensation_clk_source_outclk[5], 14, "COMPENSATION_CLK_SOURCE_OUTCLK5"},
      {s.compensation_clk_source_outclk[6], 14, "COMPENSATION_CLK_SOURCE_OUTCLK6"},
      {s.compensation_mode_ext_fb, 14, "COMPENSATION_MODE_EXT_FB"},
      {s.compensation_mode_normal, 14, "COMPENSATION_MODE_NORMAL"},
      {s.compensation_mode_source_sync, 14, "COMPENSATION_MODE_SOURCE_SYNC"},
      {s.compensation_mode_zdb, 14, "COMPENSATION_MODE_ZDB"},
      {s.out_clk_cascading_source_unused, 14, "OUT_CLK_CASCADING_SOURCE_UNUSED"},
      {s.protocol_mode_emif_mode, 14, "PROTOCOL_MODE_EMIF_MODE"},
      {s.protocol_mode_lvds_mode, 14, "PROTOCOL_MODE_LVDS_MODE"},
      {s.protocol_mode_diebus, 14, "PROTOCOL_MODE_DIEBUS"},
      {s.protocol_mode_diebus_fabric, 14, "PROTOCOL_MODE_DIEBUS_FABRIC"},
      {s.db_iport_ref_clk0, 8, "DB_IPORT_REF_CLK0"},
      {s.db_iport_ref_clk1, 8, "DB_IPORT_REF_CLK1"},
      {s.db_oport_out_clk_external0, 9, "DB_OPORT_OUT_CLK_EXTERNAL0"},
      {s.db_oport_out_clk_external1, 9, "DB_OPORT_OUT_CLK_EXTERNAL1"},
      {s.kelpie_ph2_iopll, 10, "KELPIE_PH2_IOPLL"},
      {s.io96, 12, "IO96"},
  };
  for (const expected& e : k_symbols) {
    EXPECT_STREQ(e.symbol.cname(), e.name);
    EXPECT_EQ(e.symbol.get_namespace(), KSYM(e.ns)) << e.name;
  }
  EXPECT_EQ(s.protocol_mode.get_full_name(), "ATOM_PARAMETER::PROTOCOL_MODE");

  std::vector<std::string> ports;
  for (KSYM p : s.cal_bus_ports) {
    ports.emplace_back(p.cname());
    EXPECT_EQ(p.get_namespace(), ksym_ns::INPUT_PORT_TYPE);
  }
  EXPECT_THAT(ports, ElementsAre("DB_IPORT_CAL_BUS_ADDRESS", "DB_IPORT_CAL_BUS_CLK", "DB_IPORT_CAL_BUS_READ",
                                 "DB_IPORT_CAL_BUS_RST_N", "DB_IPORT_CAL_BUS_WRITE", "DB_IPORT_CAL_BUS_WRITEDATA"));
  EXPECT_THAT(s.cal_bus_widths, ElementsAre(22, 1, 1, 1, 1, 32));
}

TEST_F(helix_load, refclk0_routing_flag_is_read_at_load_only) {
  // The flag is read only when the library loads. Setting the config value afterwards leaves the
  // loaded answer false until test::reload_library() runs the load-time statics again.
  EXPECT_FALSE(helix_enable_refclk0_routing_via_core());
  host::cfg::set("enable_refclk0_routing_via_core", "on");
  EXPECT_FALSE(helix_enable_refclk0_routing_via_core());

  // The next load sees the new value.
  test::reload_library();
  EXPECT_TRUE(helix_enable_refclk0_routing_via_core());

  // Unsetting and reloading returns the flag to false, so the config change does not carry into
  // later tests.
  host::cfg::unset("enable_refclk0_routing_via_core");
  test::reload_library();
  EXPECT_FALSE(helix_enable_refclk0_routing_via_core());
}

// The bin is a scoped object whose destructor records the close event. The internal error unwinds
// through it, and the test expects exactly two events: an open tagged HELIX with the bin's name
// and limit 0x7fffffff, then a close. An empty open_bins() shows nothing is left open after the
// error.
TEST_F(helix_load, profile_bin_closes_on_an_internal_error) {
  test::expect_internal_error([] {
    helix_profile_bin bin("HELIX_GEN6::create_device");
    LIB_INTERNAL_ERROR("location != NULL");
  });
  const auto events = host::profile::events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].open);
  EXPECT_EQ(events[0].tag, "HELIX");
  EXPECT_EQ(events[0].bin, "HELIX_GEN6::create_device");
  EXPECT_EQ(events[0].limit, 0x7fffffff);
  EXPECT_FALSE(events[1].open);
  EXPECT_TRUE(host::profile::open_bins().empty());
}

// The format asks for %u but the argument is the string "x". helix_debug_line still returns true
// and records one debug line, a report quoting the format and each argument by index, in place of
// a formatted message. Debug output and the HELIX module at level 2 are switched on first so that
// the line is recorded.
TEST_F(helix_load, debug_line_shows_the_mismatch_report) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  EXPECT_TRUE(helix_debug_line("GID of missing refclk ibuf location: %u", "x"));
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text,
            "ERROR: args not compatible with format string\nformat: GID of missing refclk ibuf location: %u\n"
            "arg[0]: x\n");
}

}  // namespace
