#pragma once
// Clock planning library: the programmable clock network test and the clock sectors.
#include <utility>

#include "host/device/dev.h"

// Whether the device has a programmable clock network; false for a null device. Noted in
// the device-fact query log.
bool clk_device_has_programmable_clock_network(const DEV_DEVICE* device);

namespace CLK {
// The clock block database of a device: its clock sectors, a grid of equal rectangles of
// device coordinates, numbered (column, row) from the origin.
class BLOCK_DB {
 public:
  BLOCK_DB(int sector_width, int sector_height) : m_width(sector_width), m_height(sector_height) {}
  // The sector that holds the coordinate; `snap` is kept for the host.
  std::pair<int, int> get_sector_containing_device_coord(int x, int y, bool snap) const;

 private:
  int m_width;
  int m_height;
};

// The database of the device's clock sectors (host::dev::part::with_clock_sectors); null
// for a null device or a part without them. `build` is kept for the host.
const BLOCK_DB* obtain_block_db(const DEV_DEVICE* device, bool build);
}  // namespace CLK
