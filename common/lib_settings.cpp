/*
 * Stores cfg_is_on for each row's key and default into that row's flag.
 */
#include "common/lib_settings.h"

#include "host/runtime/cfg.h"

namespace lib {
void read_load_settings(std::span<const load_setting> settings) {
  for (const load_setting& s : settings) *s.flag = cfg_is_on(s.key, s.default_value);
}
}  // namespace lib
