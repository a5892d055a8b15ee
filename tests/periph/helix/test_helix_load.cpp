// clockplace's load-time statics, the IOPLL atom symbols and the profiling-bin guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/lib_runtime.h"
#include "host/cfg.h"
#include "host/gen_profile.h"
#include "periph/helix/helix_util.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;

class helix_load : public test::host_test {};

TEST_F(helix_load, statics_are_constructed_in_order) {
  const auto names = lib::constructed_initialisers();
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.end()),
              ElementsAre("dll_install_se_translator", "MEM_INITIALIZER", "MSG_ID_REGISTRAR", "IOPLL_ATOM_SYMBOLS",
                          "enable_refclk0_routing_via_core", "Properties symbols"));
}

TEST_F(helix_load, iopll_atom_symbols_live_in_their_namespaces) {
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  EXPECT_EQ(s.protocol_mode.get_full_name(), "ATOM_PARAMETER::PROTOCOL_MODE");
  EXPECT_EQ(s.compensation_clk_source_outclk[6].get_full_name(),
            "ATOM_PARAMETER_VALUE::COMPENSATION_CLK_SOURCE_OUTCLK6");
  EXPECT_EQ(s.protocol_mode_diebus_fabric.get_namespace(), KSYM(14));
  EXPECT_EQ(s.db_iport_ref_clk1.get_namespace(), ksym_ns::INPUT_PORT_TYPE);
  EXPECT_EQ(s.db_oport_out_clk_external0.get_full_name(), "DB_OUTPUT_PORT_TYPE::DB_OPORT_OUT_CLK_EXTERNAL0");
  EXPECT_EQ(s.kelpie_ph2_iopll.get_namespace(), ksym_ns::ATOM_TYPE);
  EXPECT_EQ(s.io96.get_namespace(), ksym_ns::PLACED_BLOCK_TYPE);

  std::vector<std::string> ports;
  for (KSYM p : s.cal_bus_ports) ports.emplace_back(p.cname());
  EXPECT_THAT(ports, ElementsAre("DB_IPORT_CAL_BUS_ADDRESS", "DB_IPORT_CAL_BUS_CLK", "DB_IPORT_CAL_BUS_READ",
                                 "DB_IPORT_CAL_BUS_RST_N", "DB_IPORT_CAL_BUS_WRITE", "DB_IPORT_CAL_BUS_WRITEDATA"));
  EXPECT_THAT(s.cal_bus_widths, ElementsAre(22, 1, 1, 1, 1, 32));
}

TEST_F(helix_load, refclk0_routing_flag_is_read_at_load_only) {
  static char instance;
  EXPECT_FALSE(helix_enable_refclk0_routing_via_core());
  host::cfg::set("enable_refclk0_routing_via_core", "on");
  EXPECT_FALSE(helix_enable_refclk0_routing_via_core());

  // The next load sees the new value.
  (void)lib::unload(&instance);
  (void)lib::load(&instance);
  EXPECT_TRUE(helix_enable_refclk0_routing_via_core());

  host::cfg::unset("enable_refclk0_routing_via_core");
  (void)lib::unload(&instance);
  (void)lib::load(&instance);
  EXPECT_FALSE(helix_enable_refclk0_routing_via_core());
}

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
