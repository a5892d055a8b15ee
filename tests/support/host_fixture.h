#pragma once
// A clean stand-in host for each test: logs, counters and hooks cleared. The services'
// headers come with it, as the tests use them beside it.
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
#include "host/program/host_reset.h"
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
  void SetUp() override { host::reset(host::reset_depth::between_tests); }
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
