#pragma once
// Network-on-chip utility library: the network-on-chip device test.
#include "host/device/dev.h"

namespace NOC {
class DEVICE_UTIL {
 public:
  // Whether the device has a network on chip. Noted in the device-fact query log.
  static bool device_has_noc(DEV_DEVICE_ENUM device);
};
}  // namespace NOC
