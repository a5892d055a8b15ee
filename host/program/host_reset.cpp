#include "host/program/host_reset.h"

#include "host/config/config_reset.h"
#include "host/device/device_reset.h"
#include "host/netlist/netlist_reset.h"
#include "host/periphery/periphery_reset.h"
#include "host/runtime/runtime_reset.h"

// Top floor first: what an upper role tears down may still note itself in a lower one.
void host::reset(reset_depth depth) {
  switch (depth) {
    case reset_depth::between_flows:
      periphery::clear_logs();
      config::clear_logs();
      device::clear_logs();
      runtime::clear_logs();
      return;
    case reset_depth::after_periph_flow:
      periphery::clear_flow_state();
      netlist::clear_flow_state();
      return;
    case reset_depth::between_tests:
      periphery::reset_state();
      config::reset_state();
      netlist::reset_state();
      device::reset_state();
      runtime::reset_state();
      return;
  }
}
