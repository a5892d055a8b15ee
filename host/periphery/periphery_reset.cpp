#include "host/periphery/periphery_reset.h"

#include "host/periphery/cclk.h"
#include "host/periphery/fpp.h"
#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"

namespace host::periphery {

void clear_logs() {
  periph::clear_extracted_re_paths();
  fpp::reset();
}

void clear_flow_state() {
  PCC_ENV::get().clear_modules();
  periph::clear_sibling_device_models();
  PERIPH_FLOW_ENV::get().clear();
  CCLK_PROMOTION_RULE::clear_rules();
}

void reset_state() {
  PCC_TRANSLATOR::get().clear_registrations();
  clear_flow_state();
  LOGDB_DATABASE::close();
  clear_logs();  // last: what the other resets tear down may still note itself
}

}  // namespace host::periphery
