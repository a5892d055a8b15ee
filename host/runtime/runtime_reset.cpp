#include "host/runtime/runtime_reset.h"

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

namespace host::runtime {

void clear_logs() {
  clear_call_log();
  design::clear_calls();
  msg::clear();
  cfg::clear_read_log();
  profile::clear();
  // The memory-initialisation-file service keeps nothing but its calls.
  mio::reset();
}

// Logs last: what the other resets tear down may still note itself.
void reset_state() {
  msg::reset_switches();
  thr::reset_counts();
  process::reset_for_test();
  process::set_eh_enabled(true);
  design::reset();
  cfg::clear();
  cfg::set_service_default(false);
  fio::set_working_folder("");
  work::reset();
  clear_logs();
}

}  // namespace host::runtime
