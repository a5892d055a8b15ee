// modroster's load-time sequence and its module switches. The program starts with the
// library loaded (support/library_main.cpp) with no settings file; a reload with every key
// flipped runs in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/lib_runtime.h"
#include "periph/roster/roster_load.h"
#include "support/host_fixture.h"
#include "support/load_settings.h"

namespace {

using ::testing::ElementsAre;

// Each test starts from a host reset to between-tests depth, done in host_test's SetUp; the
// library itself stays loaded from main.
class roster_load : public test::host_test {};

TEST_F(roster_load, switches_come_after_the_shared_start_up_statics) {
  // The exact sequence is checked, so the switches must be constructed fourth and last, after the
  // three shared start-up statics.
  const auto names = lib::constructed_initialisers();
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.end()),
              ElementsAre("dll_install_se_translator", "MEM_INITIALIZER", "Properties symbols", "module switches"));
}

// The switches, their defaults and their load order.
const test::setting_row k_switches[] = {
    {"roster_enable_auxnine", true},        {"roster_enable_genpad", true},
    {"roster_enable_gpio", true},           {"roster_enable_helix", true},
    {"roster_enable_cpa", true},            {"roster_enable_ufi", true},
    {"roster_enable_auxblk", true},         {"roster_enable_emif", true},
    {"roster_enable_refclk", true},         {"roster_enable_lvds", true},
    {"roster_enable_hps", true},            {"roster_enable_oct", true},
    {"roster_enable_diebus", true},         {"roster_enable_esram", true},
    {"roster_enable_hssi", true},           {"roster_enable_cclk", true},
    {"roster_enable_phyclk", true},         {"roster_enable_noc", true},
    {"roster_enable_bankaid", true},        {"roster_enable_bankaid_hvio", true},
    {"roster_enable_bankaid_common", true}, {"roster_enable_iodly", true},
    {"enable_cut_noc_checks", true},        {"roster_enable_yv8_diebus", true},
    {"roster_enable_yv8_refclk", true},     {"roster_enable_optlink", false},
    {"enable_cut_diebus_checks", true},     {"roster_enable_diebusfbrpll", true},
};

TEST_F(roster_load, switches_take_their_defaults_and_a_reload_reads_each_key_once_in_order) {
  // Compares the table with k_switches row by row: key, default and the flag's current value,
  // which equals its default because main loaded the library without a settings file.
  test::expect_load_settings(roster_switches(), k_switches);
  // Runs in a child process, so the flipped keys and reloaded flags never reach later tests in
  // this program.
  test::expect_reload_reads_each_key_once(roster_switches(), k_switches);
}

// The flags are read only at load, so setting keys now changes nothing until a reload.
TEST_F(roster_load, a_later_change_of_a_setting_is_not_seen) {
  host::cfg::set("roster_enable_helix", "off");
  host::cfg::set("roster_enable_optlink", "on");
  // helix keeps its default true and optlink its default false, though both keys were just set the
  // other way.
  EXPECT_TRUE(roster_enable_helix);
  EXPECT_FALSE(roster_enable_optlink);
  // Clears both keys again after the checks.
  host::cfg::unset("roster_enable_helix");
  host::cfg::unset("roster_enable_optlink");
}

}  // namespace
