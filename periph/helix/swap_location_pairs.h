#pragma once
// The pairing of neighbouring sites in a row, shared by the PLL site numbering and the
// reference-clock device model (each on its own location records): on the devices whose
// sites come in swapped pairs, the entries of each pair trade places.
#include <cstddef>
#include <utility>
#include <vector>

#include "common/lib_debug.h"
#include "host/device/dev.h"
#include "periph/helix/helix_host_numbers.h"

// Reorders `locations_list` in place. A non-empty list has 4, 6, 8 or 12 entries. On base
// device 590 entries 0/1 and 2/3 trade places; elsewhere 12 entries swap 0/1, 2/3, 4/5
// (and 6/7 with `flag`), 8 entries 0/1 and 2/3, 6 entries 0/1 only with `flag`.
template <typename T>
void swap_location_pairs(std::vector<T>& locations_list, bool flag) {
  const std::size_t size = locations_list.size();
  if (!(locations_list.empty() || size == 4 || size == 6 || size == 8 || size == 12))
    LIB_INTERNAL_ERROR(
        "locations_list.empty() || locations_list.size() == 4 || locations_list.size() == 6 || "
        "locations_list.size() == 8 || locations_list.size() == 12");
  if (locations_list.empty()) return;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (!device) LIB_INTERNAL_ERROR("DMGR_UTILITY::get_current_device() != NULL");
  const auto swap_pair = [&](std::size_t first) { std::swap(locations_list[first], locations_list[first + 1]); };
  if (device->get_basic_info().get_base_device_enum() == k_base_device_590) {
    swap_pair(0);
    swap_pair(2);
    return;
  }
  switch (size) {
    case 12:
      swap_pair(0);
      swap_pair(2);
      swap_pair(4);
      if (flag) swap_pair(6);
      break;
    case 8:
      swap_pair(0);
      swap_pair(2);
      break;
    case 6:
      if (flag) swap_pair(0);
      break;
    default:
      break;
  }
}
