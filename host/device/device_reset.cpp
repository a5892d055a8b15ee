/*
 * Clears device-role state: only the fact-query log, or that plus device, parts and symbols.
 */
#include "host/device/device_reset.h"

#include "host/device/dev.h"
#include "host/device/dsym.h"

namespace host::device {

void clear_logs() { dev::clear_fact_queries(); }

void reset_state() {
  dev::close_device();
  dev::clear_parts();
  dsym::reset();
  clear_logs();
}

}  // namespace host::device
