#pragma once
// IO standards the PLL pad checks tell apart, described on a device of the stand-in host.
#include "host/device/dev.h"

namespace test::io_standard {

constexpr int pseudo_differential = 3;  // differential, not true differential
constexpr int true_differential = 4;
constexpr int single_ended = 5;  // the differential fact is not valid
constexpr int undescribed = 6;

inline void describe(DEV_DEVICE& device) {
  device.io_standard_desc(DEV_IO_STANDARD_ENUM{pseudo_differential}).set_bool_data(14, true);
  device.io_standard_desc(DEV_IO_STANDARD_ENUM{pseudo_differential}).set_bool_data(15, false);
  device.io_standard_desc(DEV_IO_STANDARD_ENUM{true_differential}).set_bool_data(14, true);
  device.io_standard_desc(DEV_IO_STANDARD_ENUM{true_differential}).set_bool_data(15, true);
  device.io_standard_desc(DEV_IO_STANDARD_ENUM{single_ended}).set_bool_data(15, false);
}

}  // namespace test::io_standard
