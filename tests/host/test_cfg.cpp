#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/runtime/cfg.h"

namespace {

std::string write_settings(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

class settings : public ::testing::Test {
 protected:
  void SetUp() override {
    host::cfg::clear();
    host::cfg::clear_read_log();
    host::cfg::set_service_default(false);
  }
};

TEST_F(settings, defaults_and_values) {
  EXPECT_TRUE(cfg_is_on("absent_key", true));
  EXPECT_FALSE(cfg_is_on("absent_key", false));
  host::cfg::set("flag", "on");
  host::cfg::set("other", "Off");
  EXPECT_TRUE(cfg_is_on("flag", false));
  EXPECT_FALSE(cfg_is_on("other", true));
  host::cfg::set("garbled", "maybe");
  EXPECT_TRUE(cfg_is_on("garbled", true));
  EXPECT_EQ(host::cfg::read_count("absent_key"), 2);
}

TEST_F(settings, key_alone_takes_the_service_default) {
  EXPECT_FALSE(cfg_is_on("roster_skip"));
  host::cfg::set_service_default(true);
  EXPECT_TRUE(cfg_is_on("roster_skip"));
}

TEST_F(settings, text_and_integer_values) {
  EXPECT_EQ(cfg_get_value("name"), "");
  host::cfg::set("name", "pio_1_0");
  host::cfg::set("count", "0x10");
  host::cfg::set("bad", "12abc");
  EXPECT_EQ(cfg_get_value("name"), "pio_1_0");
  EXPECT_EQ(cfg_get_int_value("count", 3), 16);
  EXPECT_EQ(cfg_get_int_value("bad", 3), 3);
  EXPECT_EQ(cfg_get_int_value("missing", -4), -4);
}

TEST_F(settings, set_unless_set_keeps_a_value_already_given) {
  host::cfg::set("given", "on");
  host::cfg::set_unless_set("given", "off");
  host::cfg::set_unless_set("new", "off");
  EXPECT_TRUE(cfg_is_on("given", false));
  EXPECT_FALSE(cfg_is_on("new", true));
}

TEST_F(settings, file_is_read_whole_or_not_at_all) {
  const std::string good = write_settings("good.ini", "# comment\n a_key = on  \nb.key=17 # trailing\n\n");
  ASSERT_TRUE(host::cfg::load_file(good));
  EXPECT_TRUE(cfg_is_on("a_key", false));
  EXPECT_EQ(cfg_get_int_value("b.key", 0), 17);

  const std::string bad = write_settings("bad.ini", "c_key = on\nno equals sign\n");
  host::cfg::load_error error;
  EXPECT_FALSE(host::cfg::load_file(bad, &error));
  EXPECT_EQ(error.line, 2);
  EXPECT_FALSE(cfg_is_on("c_key", false));

  EXPECT_FALSE(host::cfg::load_file(::testing::TempDir() + "missing.ini", &error));
  EXPECT_EQ(error.line, 0);
}

}  // namespace
