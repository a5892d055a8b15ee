#pragma once
// A clean stand-in host for each test: logs, counters and hooks cleared.
#include <gtest/gtest.h>

#include "host/config/ioss_param_table.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_route.h"
#include "host/device/dev.h"
#include "host/device/dsym.h"
#include "host/netlist/a2c.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_legality.h"
#include "host/netlist/hdb.h"
#include "host/netlist/pll_legality_support.h"
#include "host/periphery/cclk.h"
#include "host/periphery/fpp.h"
#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/design.h"
#include "host/runtime/fio.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/mio.h"
#include "host/runtime/msg.h"
#include "host/runtime/process_globals.h"
#include "host/runtime/thr.h"
#include "host/runtime/work_counters.h"

namespace test {
class host_test : public ::testing::Test {
 protected:
  void SetUp() override {
    host::clear_call_log();
    host::msg::clear();
    host::msg::reset_switches();
    host::cfg::clear_read_log();
    host::profile::clear();
    host::thr::reset_counts();
    host::process::reset_for_test();
    host::process::set_eh_enabled(true);
    host::dev::close_device();
    host::dev::clear_parts();
    host::dev::clear_fact_queries();
    host::cut::reset();
    host::legality::reset();
    host::cga::reset();
    host::design::reset();
    host::pll_support::reset();
    host::fpp::reset();
    host::atom_kinds::reset();
    host::dsym::reset();
    host::cfg::clear();
    host::cfg::set_service_default(false);
    host::a2c::reset();
    host::hdb::reset();
    PCC_TRANSLATOR::get().clear_registrations();
    PCC_ENV::get().clear_modules();
    PERIPH_FLOW_ENV::get().clear();
    host::periph::clear_sibling_device_models();
    host::periph::clear_extracted_re_paths();
    CCLK_PROMOTION_RULE::clear_rules();
    LOGDB_DATABASE::close();
    host::fio::set_working_folder("");
    host::tbx::clear_walker_links();
    host::tbx::clear_tracer();
    host::tbx::install_re_to_tree_id_cache(false);
    host::tbx::set_atom_cache_netlist(nullptr);
    host::tbx_generic::reset();
    host::ioss::reset();
    host::mio::reset();
    host::work::reset();
  }
};

// Runs `fn` and answers the internal error it reported; fails the test when none.
template <class Fn>
host::internal_error expect_internal_error(Fn&& fn) {
  try {
    fn();
  } catch (const host::internal_error& e) {
    return e;
  }
  ADD_FAILURE() << "no internal error was reported";
  return {};
}
}  // namespace test
