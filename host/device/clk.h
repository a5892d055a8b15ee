#pragma once
// Clock planning library: the programmable clock network test.
#include "host/device/dev.h"

// Whether the device has a programmable clock network; false for a null device. Noted in
// the device-fact query log.
bool clk_device_has_programmable_clock_network(const DEV_DEVICE* device);
