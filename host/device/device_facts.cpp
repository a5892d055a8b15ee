// The device tests of the clock planning and network-on-chip libraries: both answer from
// the part catalogue.
#include <string>

#include "host/device/clk.h"
#include "host/device/noc.h"

bool clk_device_has_programmable_clock_network(const DEV_DEVICE* device) {
  const int number = device ? static_cast<int>(device->get_basic_info().get_device_enum()) : 0;
  host::dev::note_fact_query("clk_device_has_programmable_clock_network(" + std::to_string(number) + ")");
  if (!device) return false;
  const auto part = host::dev::find_part(device->get_basic_info().get_device_enum());
  return part && part->programmable_clock_network;
}

bool NOC::DEVICE_UTIL::device_has_noc(DEV_DEVICE_ENUM device) {
  host::dev::note_fact_query("device_has_noc(" + std::to_string(static_cast<int>(device)) + ")");
  const auto part = host::dev::find_part(device);
  return part && part->noc;
}
