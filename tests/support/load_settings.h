#pragma once
// Checks of a library's load-time settings table (common/lib_settings.h). The test program
// starts with the library loaded without settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/lib_runtime.h"
#include "common/lib_settings.h"
#include "host/runtime/cfg.h"

namespace test {

struct setting_row {
  const char* key;
  bool default_value;
};

// The table holds exactly the expected keys and defaults, in order, and each flag its default.
inline void expect_load_settings(std::span<const lib::load_setting> table, std::span<const setting_row> expected) {
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(table[i].key, expected[i].key) << i;
    EXPECT_EQ(table[i].default_value, expected[i].default_value) << table[i].key;
    EXPECT_EQ(*table[i].flag, expected[i].default_value) << table[i].key;
  }
}

// In a child process, settings that flip every key: the library loaded again reads the
// flipped values, each key once and in table order.
inline void expect_reload_reads_each_key_once(std::span<const lib::load_setting> table,
                                              std::span<const setting_row> expected) {
  static char instance;
  EXPECT_EXIT(
      {
        for (const setting_row& row : expected) host::cfg::set(row.key, row.default_value ? "off" : "on");
        host::cfg::clear_read_log();
        (void)lib::unload(&instance);
        (void)lib::load(&instance);
        bool ok = true;
        for (const lib::load_setting& s : table) ok = ok && *s.flag != s.default_value;
        std::vector<std::string> keys;
        for (const setting_row& row : expected) keys.emplace_back(row.key);
        ok = ok && host::cfg::read_log() == keys;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace test
