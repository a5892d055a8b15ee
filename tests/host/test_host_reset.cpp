// The depths of the stand-in's reset: a flow's start forgets the last flow's logs and keeps
// what is loaded; a periphery flow's end drops what it built and keeps its logs readable; a
// test starts from nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_module.h"
#include "host/device/dev.h"
#include "host/periphery/pcc.h"
#include "host/program/host_reset.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/mio.h"
#include "support/host_fixture.h"

namespace {

constexpr int k_probe_device = 977001;

struct piece {
  const char* name;
  std::function<void()> make;
  std::function<bool()> present;
  bool cleared_between_flows;
  bool cleared_after_periph_flow;
};

const piece k_pieces[] = {
    {"host calls", [] { host::log_call("probe"); }, [] { return !host::call_log().empty(); }, true, false},
    {"memory-initialisation-file calls", [] { MIO_FILE(true).set_file_type(0); },
     [] { return !host::mio::calls().empty(); }, true, false},
    {"device-fact queries", [] { host::dev::note_fact_query("probe"); },
     [] { return !host::dev::fact_queries().empty(); }, true, false},
    {"device parts", [] { host::dev::add_part(host::dev::part(k_probe_device, 41)); },
     [] { return host::dev::find_part(DEV_DEVICE_ENUM{k_probe_device}).has_value(); }, false, false},
    {"settings", [] { host::cfg::set("host_reset_probe", "1"); },
     [] { return !cfg_get_value("host_reset_probe").empty(); }, false, false},
    {"sibling device models", [] { host::periph::set_sibling_device_model("probe", [](FPP_DEVICE&) { return true; }); },
     [] { return host::periph::find_sibling_device_model("probe") != nullptr; }, false, true},
    // One-shot failures a test arms; a test that stops before they fire must not pass them on.
    {"armed module-create failure", [] { host::tbx::fail_next_module_create(); },
     [] { return host::tbx::module_create_fails_next(); }, false, false},
    {"armed hierarchy-record failure", [] { host::tbx::fail_next_hier_config(); },
     [] { return host::tbx::hier_config_fails_next(); }, false, false},
    {"armed initialisation failure", [] { host::tbx_generic::fail_next_initialize(); },
     [] { return host::tbx_generic::initialize_fails_next(); }, false, false},
};

class host_reset : public test::host_test {
 protected:
  // The first two depths leave armed failures and probes behind for whatever runs next.
  void TearDown() override { host::reset(host::reset_depth::between_tests); }
  static void make_all() {
    for (const piece& p : k_pieces) p.make();
    for (const piece& p : k_pieces) ASSERT_TRUE(p.present()) << p.name;
  }
};

TEST_F(host_reset, between_flows_forgets_the_logs_only) {
  make_all();
  host::reset(host::reset_depth::between_flows);
  for (const piece& p : k_pieces) EXPECT_EQ(p.present(), !p.cleared_between_flows) << p.name;
}

TEST_F(host_reset, after_a_periphery_flow_what_it_built_goes_and_its_logs_stay) {
  make_all();
  host::reset(host::reset_depth::after_periph_flow);
  for (const piece& p : k_pieces) EXPECT_EQ(p.present(), !p.cleared_after_periph_flow) << p.name;
}

TEST_F(host_reset, between_tests_forgets_everything) {
  make_all();
  host::reset(host::reset_depth::between_tests);
  for (const piece& p : k_pieces) EXPECT_FALSE(p.present()) << p.name;
}

}  // namespace
