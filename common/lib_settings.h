#pragma once
// Settings a library reads once while it loads: one constexpr table per library of
// (key, default, flag), read in table order. Later changes of the settings are not seen.
#include <span>

namespace lib {

struct load_setting {
  const char* key;
  bool default_value;
  bool* flag;
};

// Stores cfg_is_on(key, default) in each flag, in table order, each key once.
void read_load_settings(std::span<const load_setting> settings);

}  // namespace lib
