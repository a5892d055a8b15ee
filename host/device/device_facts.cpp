// The device tests of the clock planning and network-on-chip libraries, and the clock
// sectors: all answer from the part catalogue.
#include <map>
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

std::pair<int, int> CLK::BLOCK_DB::get_sector_containing_device_coord(int x, int y, bool) const {
  return {x / m_width, y / m_height};
}

const CLK::BLOCK_DB* CLK::obtain_block_db(const DEV_DEVICE* device, bool) {
  if (!device) return nullptr;
  const auto part = host::dev::find_part(device->get_basic_info().get_device_enum());
  if (!part || part->clock_sector_width <= 0 || part->clock_sector_height <= 0) return nullptr;
  // One database per device, kept in place so that an answer stays valid.
  static auto& databases = *new std::map<int, BLOCK_DB>;
  const int number = static_cast<int>(part->device);
  auto it = databases.find(number);
  if (it == databases.end()) it = databases.emplace(number, BLOCK_DB(1, 1)).first;
  it->second = BLOCK_DB(part->clock_sector_width, part->clock_sector_height);
  return &it->second;
}

bool NOC::DEVICE_UTIL::device_has_noc(DEV_DEVICE_ENUM device) {
  host::dev::note_fact_query("device_has_noc(" + std::to_string(static_cast<int>(device)) + ")");
  const auto part = host::dev::find_part(device);
  return part && part->noc;
}
