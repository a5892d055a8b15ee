#include "host/program/flow_logs.h"

#include "host/config/tbx_generic.h"
#include "host/device/dev.h"
#include "host/periphery/fpp.h"
#include "host/periphery/pcc.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/design.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/msg.h"

void host::clear_flow_logs() {
  clear_call_log();
  design::clear_calls();
  msg::clear();
  cfg::clear_read_log();
  profile::clear();
  dev::clear_fact_queries();
  tbx_generic::clear_logs();
  periph::clear_extracted_re_paths();
  fpp::reset();
}
