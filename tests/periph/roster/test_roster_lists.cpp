// ROSTER::create_modules and the legality-plugin loaders. The sibling libraries are the
// host's stand-in (host/siblings/periph_siblings.h): their modules are named after their factories
// and their calls go to the call log. Tests that look at other rows turn the reference-clock
// row off with its switch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/lib_runtime.h"
#include "host/device/dsym.h"
#include "host/periphery/pcc.h"
#include "host/siblings/periph_siblings.h"
#include "periph/roster/roster_lists.h"
#include "periph/roster/roster_load.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using strings = std::vector<std::string>;

// Parameter names may only hold letters, digits and underscores, so a minus sign cannot appear; -1
// becomes "family_minus_1" and 15 becomes "family_15".
std::string family_name(const ::testing::TestParamInfo<int>& info) {
  return info.param < 0 ? "family_minus_" + std::to_string(-info.param) : "family_" + std::to_string(info.param);
}

// The settings the roster reads while it runs.
const std::set<std::string> k_call_time_keys = {
    "roster_skip",           "roster_enable_optdes_module", "helix_enable_gen9_module",
    "helix_enable_gen8_module", "helix_enable_hvio_module", "fpp_noc_use_microdevice",
    "roster_enable_noc_fake_io", "roster_create_cclk_module_for_zr"};

// Only the address of this byte matters: reload passes it as the handle to both lib::unload and
// lib::load.
char g_reload_instance;

// Every roster test starts with no registered modules and reset sibling state, with ROSTER and
// HELIX debug output recorded at level 2. Settings and switches changed through the helpers below
// are undone at teardown.
class roster : public test::host_test {
 protected:
  // The base fixture's SetUp runs first, then the sibling state and the environment's modules are
  // cleared so that registered() and live_modules() only see what this test creates.
  void SetUp() override {
    host_test::SetUp();
    host::siblings::reset();
    PCC_ENV::get().clear_modules();
    host::msg::set_debug_enabled(true);
    host::msg::enable_module("ROSTER", 2);
    host::msg::enable_module("HELIX", 2);
  }
  // Modules are cleared first, then every recorded key is unset, and only then is the library
  // reloaded. The reload therefore reads the defaults again, and the next test starts with the
  // default load-time switches.
  void TearDown() override {
    PCC_ENV::get().clear_modules();
    for (const std::string& key : m_settings) host::cfg::unset(key);
    if (m_switched) reload();
    host::siblings::reset();
  }

  // Every key set here is recorded, including one set twice, so TearDown can unset it even when a
  // test never unsets it itself.
  void setting(const std::string& key, const std::string& value) {
    host::cfg::set(key, value);
    m_settings.push_back(key);
  }
  // Loads the library again with these switches set; the logs start empty after it.
  void load_with(std::initializer_list<std::pair<const char*, bool>> switches) {
    // Load-time switches are stored as ordinary "on"/"off" settings, so they are also unset at
    // teardown; the reload below is what makes the library read them.
    for (const auto& [key, on] : switches) setting(key, on ? "on" : "off");
    reload();
    m_switched = true;
    // The logs are cleared after the reload so that the reload's own calls, reads and messages
    // never appear in a test's expectations.
    host::clear_call_log();
    host::cfg::clear_read_log();
    host::msg::clear();
  }
  // A catalogue part made the current device; the fact log starts empty after it.
  static void open(const host::dev::part& part) {
    // The part must be in the catalogue before it can be opened. The fact log is cleared last so
    // that only the queries made by create_modules are seen, not those from opening the device.
    host::dev::add_part(part);
    host::dev::open_device(part.device);
    host::dev::clear_fact_queries();
  }

  // Names come back in the environment's registration order, which is the order the roster's rows
  // ran and registered.
  static strings registered() {
    strings names;
    for (const PCC_MODULE* m : PCC_ENV::get().modules()) names.push_back(m->name());
    return names;
  }
  // The sibling factories and loaders called, in order (settings reads left out).
  static strings sibling_calls() {
    // rfind(prefix, 0) == 0 is a starts-with test. Settings reads show up in the call log as
    // cfg_is_on(...) entries, and they are dropped here so that only factory and loader calls
    // remain, in call order.
    strings calls;
    for (const std::string& entry : host::call_log())
      if (entry.rfind("cfg_is_on(", 0) != 0) calls.push_back(entry);
    return calls;
  }
  static strings call_time_reads() {
    // The read log is filtered to the keys in k_call_time_keys, keeping their order and any
    // repeats. A key read by two rows therefore appears twice, as helix_enable_gen8_module does in
    // the PLL tests.
    strings reads;
    for (const std::string& key : host::cfg::read_log())
      if (k_call_time_keys.count(key)) reads.push_back(key);
    return reads;
  }
  static strings debug_texts(const char* module) {
    strings texts;
    for (const auto& line : host::msg::debug_lines())
      if (line.module == module) texts.push_back(line.text);
    return texts;
  }

 private:
  // The library is unloaded and loaded again under the same handle, and both return values are
  // ignored; load-time switches take effect only through this cycle.
  static void reload() {
    (void)lib::unload(&g_reload_instance);
    (void)lib::load(&g_reload_instance);
  }
  // Every key set through setting() or load_with(), in order and with repeats, so that TearDown
  // can unset each one.
  strings m_settings;
  // This becomes true only after load_with; TearDown then reloads once more so the library drops
  // the switches this test set.
  bool m_switched = false;
};

// Each dropped name is erased in every place it occurs, and names not in the list change nothing;
// without({"A","B","A"}, {"A"}) gives {"B"}. The list is taken by value, so the caller's copy is
// untouched.
strings without(strings list, const strings& dropped) {
  for (const std::string& d : dropped) list.erase(std::remove(list.begin(), list.end(), d), list.end());
  return list;
}

// ---- the switch and the families -------------------------------------------------------

TEST_F(roster, skip_creates_nothing_and_reports_no_unknown_family) {
  // Family 7 is unknown and 15 is gen6. With the skip setting on, neither run creates anything or
  // raises the unknown-family error, and the read log holds only the two skip reads. So the skip
  // setting is read before the family is looked at.
  setting("roster_skip", "on");
  ROSTER::create_modules(DEV_FAMILY_ENUM{7});
  ROSTER::create_modules(DEV_FAMILY_ENUM{15});
  EXPECT_TRUE(registered().empty());
  EXPECT_TRUE(sibling_calls().empty());
  EXPECT_THAT(host::cfg::read_log(), ElementsAre("roster_skip", "roster_skip"));
  EXPECT_TRUE(debug_texts("ROSTER").empty());
}

TEST_F(roster, skip_without_a_value_follows_the_settings_service_default) {
  // No value is set for roster_skip, so the service default of true is what makes the roster skip.
  // The default is turned back off right after the call so later reads in this test are not
  // affected.
  host::cfg::set_service_default(true);
  ROSTER::create_modules(DEV_FAMILY_ENUM{7});
  host::cfg::set_service_default(false);
  EXPECT_TRUE(registered().empty());
}

// Parameterised over family numbers that create_modules does not handle.
class unknown_family : public roster, public ::testing::WithParamInterface<int> {};

TEST_P(unknown_family, is_an_internal_error_and_registers_nothing) {
  // Besides raising the error under ROSTER, the run reads only roster_skip and registers nothing,
  // so the family check comes after the skip read and before any row runs.
  const host::internal_error e = test::expect_internal_error([] { ROSTER::create_modules(DEV_FAMILY_ENUM{GetParam()}); });
  EXPECT_EQ(e.text, "unknown family");
  EXPECT_EQ(e.module, "ROSTER");
  EXPECT_TRUE(registered().empty());
  EXPECT_THAT(host::cfg::read_log(), ElementsAre("roster_skip"));
}

// The values include -1 and 0 as well as numbers scattered between the handled families;
// family_name turns the negative one into a valid test name.
INSTANTIATE_TEST_SUITE_P(all, unknown_family, ::testing::Values(-1, 0, 7, 14, 16, 27, 30, 43, 45, 51, 53, 55, 65, 67),
                         family_name);

// ---- gen6 -------------------------------------------------------------------------------

const strings k_gen6_modules = {
    "GENPAD::create_gen6_module", "EMIF::create_gpio_gen6_module", "HELIX_GEN6",
    "CCLK::create_module",        "AUXBLK::create_module",         "EMIF::create_emif_gen6_module",
    "LVDS::create_gen6_module",   "HPS::create_gen6_module",       "OCT::create_gen6_module",
    "hssi_fpp_create_module",     "OPTDES::create_module"};

// Parameterised over families 15 and 54, which both take the gen6 path.
class gen6 : public roster, public ::testing::WithParamInterface<int> {};

TEST_P(gen6, registers_its_rows_in_order_without_asking_the_device) {
  // The reference-clock row is switched off because on gen6 it would add REFCLK_INPUT_GEN6 to the
  // list, as the test below shows. The optional-design setting is turned on so OPTDES is
  // registered last.
  load_with({{"roster_enable_refclk", false}});
  setting("roster_enable_optdes_module", "on");
  ROSTER::create_modules(DEV_FAMILY_ENUM{GetParam()});
  EXPECT_EQ(registered(), k_gen6_modules);
  EXPECT_THAT(debug_texts("ROSTER"), ElementsAre("Creating gen6 modules"));
  EXPECT_THAT(call_time_reads(), ElementsAre("roster_skip", "roster_enable_optdes_module"));
  // The family goes to the transceiver factory only.
  strings calls;
  // Sibling modules are named after their factories, so each name plus "()" is the call the log
  // should hold. HELIX_GEN6 has no sibling call, and the transceiver factory takes the family, so
  // family 15 gives "hssi_fpp_create_module(15)".
  for (const std::string& name : k_gen6_modules)
    if (name != "HELIX_GEN6")
      calls.push_back(name == "hssi_fpp_create_module" ? name + "(" + std::to_string(GetParam()) + ")" : name + "()");
  EXPECT_EQ(sibling_calls(), calls);
  // The gen6 rows read no device facts at all, so they work without an open device.
  EXPECT_TRUE(host::dev::fact_queries().empty());
}

TEST_P(gen6, a_null_transceiver_is_skipped_and_the_rows_after_it_run) {
  load_with({{"roster_enable_refclk", false}});
  setting("roster_enable_optdes_module", "on");
  // The transceiver factory now answers null. The roster must skip registering it yet still call
  // it and go on to the OPTDES row.
  host::siblings::set_transceiver_answers_module(false);
  ROSTER::create_modules(DEV_FAMILY_ENUM{GetParam()});
  EXPECT_EQ(registered(), without(k_gen6_modules, {"hssi_fpp_create_module"}));
  EXPECT_GE(host::find_call("hssi_fpp_create_module(" + std::to_string(GetParam()) + ")"), 0);
}

// Both family numbers take the gen6 path, and family_name gives the test names.
INSTANTIATE_TEST_SUITE_P(families, gen6, ::testing::Values(15, 54), family_name);

TEST_F(roster, gen6_registers_the_reference_clock_module_after_the_emif_row) {
  // With the default switches the reference-clock row is on and the optional-design setting is
  // unset, so OPTDES is absent and REFCLK_INPUT_GEN6 appears.
  ROSTER::create_modules(DEV_FAMILY_ENUM{15});
  strings expected = without(k_gen6_modules, {"OPTDES::create_module"});
  // Index 6 falls right after "EMIF::create_emif_gen6_module" (index 5) and before the LVDS row.
  // Dropping OPTDES does not shift it, because OPTDES is last.
  expected.insert(expected.begin() + 6, "REFCLK_INPUT_GEN6");
  EXPECT_EQ(registered(), expected);
  // No HELIX debug line appears, so the gen6 reference-clock factory is a built one.
  EXPECT_TRUE(debug_texts("HELIX").empty());
}

TEST_F(roster, gen6_with_every_switch_off_registers_nothing) {
  // Every switch key the roster defines is set off as a setting, and the empty load_with then
  // reloads the library so they take effect.
  for (const auto& s : roster_switches()) setting(s.key, "off");
  load_with({});
  ROSTER::create_modules(DEV_FAMILY_ENUM{15});
  EXPECT_TRUE(registered().empty());
  EXPECT_TRUE(sibling_calls().empty());
  // Even with every row off, the gen6 path still logs its debug line and reads the skip and
  // optional-design settings.
  EXPECT_THAT(debug_texts("ROSTER"), ElementsAre("Creating gen6 modules"));
  EXPECT_THAT(call_time_reads(), ElementsAre("roster_skip", "roster_enable_optdes_module"));
}

// Modules belong to the environment once registered: the roster keeps none, and a factory's
// own failure passes through it.
TEST_F(roster, the_environment_owns_every_module) {
  // The reference-clock row is off so that HELIX_GEN6 is the only registered module not made by a
  // sibling factory; hence the count of one less.
  load_with({{"roster_enable_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{15});
  EXPECT_EQ(host::siblings::live_modules(), static_cast<int>(registered().size()) - 1);  // and HELIX_GEN6
  // A second run fails at the HELIX row: the gen6 PLL module is a single instance that is still
  // alive in the environment, and the error passes out of the roster unchanged.
  const host::internal_error e = test::expect_internal_error([] { ROSTER::create_modules(DEV_FAMILY_ENUM{15}); });
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_EQ(e.text, "s_helix_gen6 == NULL");

  // Clearing the environment destroys every sibling module and the gen6 PLL instance, so a third
  // run registers the full list again.
  PCC_ENV::get().clear_modules();
  EXPECT_EQ(host::siblings::live_modules(), 0);
  ROSTER::create_modules(DEV_FAMILY_ENUM{15});  // the gen6 PLL module went with the environment's
  EXPECT_EQ(registered(), without(k_gen6_modules, {"OPTDES::create_module"}));
}

// ---- gen7 -------------------------------------------------------------------------------

DEV_DIE_LOCATION_ENUM die_location(const char* name) { return dstr_get_dev_die_location_enum_by_string(name); }

// Every sibling row registers on this device: base family 29, gen9, all four tile kinds, a
// die at the first location, a network on chip and a programmable clock network.
host::dev::part full_device() {
  // Part 700 of family 29 with trait 64, part enum 71 (the die-type queries use it, as in
  // get_device_die_type_of(71, 0)), tile kinds 0 to 3, a die of type 2 at DIEBUS_00, a network on
  // chip and a programmable clock network.
  return host::dev::part(700, 29)
      .with_traits({64})
      .with_part_enum(71)
      .with_io_tiles({0, 1, 2, 3})
      .with_die(die_location("DIEBUS_00"), 2)
      .with_noc()
      .with_programmable_clock_network();
}

// The gen7 path's registration order on the full device, with the PLL and reference-clock rows off
// and the optlink row on.
const strings k_full_device_modules = {
    "AUXNINE::create_gen9_module",    "GENPAD::create_gen9_module",     "EMIF::create_gpio_gen7_module",
    "IODLY::create_io96b_module",     "BANKAID::create_common_module",  "BANKAID::create_io96b_module",
    "BANKAID::create_hvio_module",    "CPA::create_gen7_module",        "AUXBLK::create_gen7_module",
    "EMIF::create_emif_gen6_module",  "PHYCLK::create_gen7_module",     "LVDS::create_gen7_module",
    "OCT::create_io96b_module",       "DIEBUS::create_gen9_module",     "DIEBUS::create_diebusfbrpll_module",
    "ESRAM::create_gen8_module",      "UFI::create_gen8_module",        "hssi_fpp_create_module",
    "OPTDES::create_module",          "NOC::create_gen9_module",        "NOC::create_fake_io_module",
    "CCLK::create_gen7_module",       "OPTLINK::create_optlink_yv4_module"};

class gen7_full : public roster {
 protected:
  // The optional-design and fake-IO settings are read at call time, so setting them here is
  // enough. Each test's load_with later reloads with its own switches but keeps this open device.
  void SetUp() override {
    roster::SetUp();
    setting("roster_enable_optdes_module", "on");
    setting("roster_enable_noc_fake_io", "on");
    open(full_device());
  }
};

TEST_F(gen7_full, registers_its_rows_in_order_after_asking_the_device_facts_once) {
  // The PLL and reference-clock rows are switched off so that only sibling modules register. The
  // optlink switch is turned on so the last row in the expected list runs.
  load_with({{"roster_enable_helix", false}, {"roster_enable_refclk", false}, {"roster_enable_optlink", true}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{29});
  EXPECT_EQ(registered(), k_full_device_modules);
  EXPECT_THAT(debug_texts("ROSTER"), ElementsAre("Creating gen7 modules"));
  EXPECT_GE(host::find_call("hssi_fpp_create_module(29)"), 0);
  // The reads follow row order: skip, optional design, then fake IO and the clock ZR key. The last
  // two are read only because this device has a network on chip and a programmable clock network.
  EXPECT_THAT(call_time_reads(), ElementsAre("roster_skip", "roster_enable_optdes_module", "roster_enable_noc_fake_io",
                                             "roster_create_cclk_module_for_zr"));
  // The facts in their order; every die location is asked although the first has a die.
  // Row 1 asks trait 64 again; rows 21 and 22 ask their own libraries.
  EXPECT_THAT(host::dev::fact_queries(),
              ElementsAre("test_device_trait_of(700, 41)", "test_device_trait_of(700, 64)", "get_base_family_of(700)",
                          "device_has_tile(1)", "device_has_tile(0)", "device_has_tile(2)", "device_has_tile(3)",
                          "dstr_get_dev_die_location_enum_by_string(DIEBUS_00)", "get_device_die_type_of(71, 0)",
                          "dstr_get_dev_die_location_enum_by_string(DIEBUS_01)", "get_device_die_type_of(71, 1)",
                          "dstr_get_dev_die_location_enum_by_string(DIEBUS_10)", "get_device_die_type_of(71, 2)",
                          "dstr_get_dev_die_location_enum_by_string(DIEBUS_11)", "get_device_die_type_of(71, 3)",
                          "test_device_trait_of(700, 64)", "device_has_noc(700)",
                          "clk_device_has_programmable_clock_network(700)"));
}

// As on gen6, a null transceiver is still called, left unregistered, and the rows after it still
// run.
TEST_F(gen7_full, a_null_transceiver_is_skipped_and_the_rows_after_it_run) {
  load_with({{"roster_enable_helix", false}, {"roster_enable_refclk", false}, {"roster_enable_optlink", true}});
  host::siblings::set_transceiver_answers_module(false);
  ROSTER::create_modules(DEV_FAMILY_ENUM{29});
  EXPECT_EQ(registered(), without(k_full_device_modules, {"hssi_fpp_create_module"}));
  EXPECT_GE(host::find_call("hssi_fpp_create_module(29)"), 0);
}

// A switch turned off drops exactly the modules of its rows, and its rows read no setting.
struct drop_case {
  // The load-time switch turned off in this case.
  const char* key;
  // Every module name the switch removes from k_full_device_modules.
  strings dropped;
  // A setting that must never be read when the switch is off; null means nothing is checked.
  const char* unread = nullptr;
};
// gtest prints the parameter with this on failure, showing the key instead of the struct's raw
// bytes.
void PrintTo(const drop_case& c, std::ostream* os) { *os << c.key; }

class gen7_drop : public gen7_full, public ::testing::WithParamInterface<drop_case> {};

TEST_P(gen7_drop, drops_exactly_its_rows) {
  const drop_case& c = GetParam();
  // The case's key comes last, so for roster_enable_optlink the later "off" overwrites the earlier
  // "on", and the optlink row drops as expected.
  load_with({{"roster_enable_helix", false}, {"roster_enable_refclk", false}, {"roster_enable_optlink", true}, {c.key, false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{29});
  EXPECT_EQ(registered(), without(k_full_device_modules, c.dropped));
  if (c.unread) {
    EXPECT_EQ(host::cfg::read_count(c.unread), 0);
  }
}

// An umbrella switch drops all its rows (bankaid three, diebus two), while a narrower one drops
// one. Turning off the NoC or clock switch also leaves their fake-IO and ZR keys unread. The keys
// are valid identifiers, so they serve as test names.
INSTANTIATE_TEST_SUITE_P(
    switches, gen7_drop,
    ::testing::Values(
        drop_case{"roster_enable_auxnine", {"AUXNINE::create_gen9_module"}},
        drop_case{"roster_enable_genpad", {"GENPAD::create_gen9_module"}},
        drop_case{"roster_enable_gpio", {"EMIF::create_gpio_gen7_module"}},
        drop_case{"roster_enable_iodly", {"IODLY::create_io96b_module"}},
        drop_case{"roster_enable_bankaid",
                  {"BANKAID::create_common_module", "BANKAID::create_io96b_module", "BANKAID::create_hvio_module"}},
        drop_case{"roster_enable_bankaid_common", {"BANKAID::create_common_module"}},
        drop_case{"roster_enable_bankaid_hvio", {"BANKAID::create_hvio_module"}},
        drop_case{"roster_enable_cpa", {"CPA::create_gen7_module"}},
        drop_case{"roster_enable_auxblk", {"AUXBLK::create_gen7_module"}},
        drop_case{"roster_enable_emif", {"EMIF::create_emif_gen6_module"}},
        drop_case{"roster_enable_phyclk", {"PHYCLK::create_gen7_module"}},
        drop_case{"roster_enable_lvds", {"LVDS::create_gen7_module"}},
        drop_case{"roster_enable_oct", {"OCT::create_io96b_module"}},
        drop_case{"roster_enable_diebus", {"DIEBUS::create_gen9_module", "DIEBUS::create_diebusfbrpll_module"}},
        drop_case{"roster_enable_yv8_diebus", {"DIEBUS::create_gen9_module"}},
        drop_case{"roster_enable_diebusfbrpll", {"DIEBUS::create_diebusfbrpll_module"}},
        drop_case{"roster_enable_esram", {"ESRAM::create_gen8_module"}},
        drop_case{"roster_enable_ufi", {"UFI::create_gen8_module"}},
        drop_case{"roster_enable_hssi", {"hssi_fpp_create_module"}},
        drop_case{"roster_enable_noc", {"NOC::create_gen9_module", "NOC::create_fake_io_module"},
                  "roster_enable_noc_fake_io"},
        drop_case{"roster_enable_cclk", {"CCLK::create_gen7_module"}, "roster_create_cclk_module_for_zr"},
        drop_case{"roster_enable_optlink", {"OPTLINK::create_optlink_yv4_module"}}),
    [](const auto& info) { return std::string(info.param.key); });

TEST_F(roster, gen6_switches_drop_exactly_their_rows) {
  // Gen6 cases run in one loop rather than as parameters; each iteration reloads with its own key
  // off on family 54.
  const std::pair<const char*, strings> k_cases[] = {
      {"roster_enable_genpad", {"GENPAD::create_gen6_module"}},
      {"roster_enable_gpio", {"EMIF::create_gpio_gen6_module"}},
      {"roster_enable_helix", {"HELIX_GEN6"}},
      {"roster_enable_cclk", {"CCLK::create_module"}},
      {"roster_enable_auxblk", {"AUXBLK::create_module"}},
      {"roster_enable_emif", {"EMIF::create_emif_gen6_module"}},
      {"roster_enable_lvds", {"LVDS::create_gen6_module"}},
      {"roster_enable_hps", {"HPS::create_gen6_module"}},
      {"roster_enable_oct", {"OCT::create_gen6_module"}},
      {"roster_enable_hssi", {"hssi_fpp_create_module"}},
  };
  setting("roster_enable_optdes_module", "on");
  for (const auto& [key, dropped] : k_cases) {
    SCOPED_TRACE(key);
    // The reference-clock row is off again on each pass, since the previous pass's unset left only
    // the settings themselves.
    load_with({{"roster_enable_refclk", false}, {key, false}});
    ROSTER::create_modules(DEV_FAMILY_ENUM{54});
    EXPECT_EQ(registered(), without(k_gen6_modules, dropped));
    // Modules are cleared so the single HELIX_GEN6 instance can be created on the next pass. The
    // key is unset so the next reload turns back on the row this pass dropped.
    PCC_ENV::get().clear_modules();
    host::cfg::unset(key);
  }
}

// The sibling rows on other devices (clockplace's rows off).
struct device_case {
  // Case name, used as the test name.
  const char* name;
  // The family passed to create_modules, which may differ from the part's own family.
  int family;
  // The device opened for the case.
  host::dev::part part;
  // Call-time settings applied before the run.
  std::vector<std::pair<const char*, const char*>> settings;
  // The full registration order expected.
  strings modules;
  // A setting that must stay unread; null means nothing is checked.
  const char* unread = nullptr;
};
void PrintTo(const device_case& c, std::ostream* os) { *os << c.name; }

class gen7_device : public roster, public ::testing::WithParamInterface<device_case> {};

TEST_P(gen7_device, registers_the_rows_its_facts_select) {
  const device_case& c = GetParam();
  // Parts 800 (family 29) and 801 (family 44) are catalogued before opening, so a case's part can
  // name one as its base through with_base.
  host::dev::add_part(host::dev::part(800, 29));  // a base device
  host::dev::add_part(host::dev::part(801, 44));
  open(c.part);
  for (const auto& [key, value] : c.settings) setting(key, value);
  // The PLL and reference-clock rows are off so that only sibling modules register. The case's
  // settings were applied before this reload and are still in force after it.
  load_with({{"roster_enable_helix", false}, {"roster_enable_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{c.family});
  EXPECT_EQ(registered(), c.modules);
  if (c.unread) {
    EXPECT_EQ(host::cfg::read_count(c.unread), 0);
  }
}

// Each case opens its own part, so the family and fact combinations decide which sibling rows
// register.
INSTANTIATE_TEST_SUITE_P(
    devices, gen7_device,
    ::testing::Values(
        // Row 3 takes tile kind 1 first, row 9 tile kind 2.
        device_case{"tiles_1_and_2",
                    28,
                    host::dev::part(700, 28).with_io_tiles({1, 2}),
                    {},
                    {"GENPAD::create_gen6_module", "EMIF::create_gpio_gen7_module", "CPA::create_gen7_module",
                     "AUXBLK::create_gen7_module", "EMIF::create_emif_gen6_module", "PHYCLK::create_gen7_module",
                     "LVDS::create_gen7_module", "OCT::create_gen7_module", "DIEBUS::create_gen7_module",
                     "ESRAM::create_gen8_module", "UFI::create_gen8_module", "hssi_fpp_create_module"}},
        // Tile kind 0 without tile kind 3 still gets the common bank-aid module.
        device_case{"tile_0_only",
                    28,
                    host::dev::part(700, 28).with_io_tiles({0}),
                    {},
                    {"GENPAD::create_gen6_module", "IODLY::create_io96b_module", "BANKAID::create_common_module",
                     "BANKAID::create_io96b_module", "AUXBLK::create_gen7_module", "OCT::create_io96b_module",
                     "DIEBUS::create_gen7_module", "ESRAM::create_gen8_module", "hssi_fpp_create_module"}},
        // Logical: only the rows without a logical test.
        device_case{"logical_tile_1",
                    52,
                    host::dev::part(700, 52).with_traits({41}).with_io_tiles({1}),
                    {},
                    {"GENPAD::create_logical_module", "EMIF::create_gpio_gen7_module", "AUXBLK::create_gen7_module",
                     "HPS::create_gen7_module", "DIEBUS::create_gen7_module", "ESRAM::create_gen7_module",
                     "UFI::create_gen8_module", "hssi_fpp_create_module"}},
        device_case{"tile_2_only",
                    66,
                    host::dev::part(700, 66).with_io_tiles({2}),
                    {},
                    {"GENPAD::create_gen6_module", "EMIF::create_gpio_gen6_module", "CPA::create_gen6_module",
                     "AUXBLK::create_gen7_module", "EMIF::create_emif_gen6_module", "LVDS::create_gen6_module",
                     "OCT::create_gen6_module", "DIEBUS::create_gen7_module", "ESRAM::create_gen7_module",
                     "hssi_fpp_create_module"}},
        // Base family 44 (of the base device) picks the gen9 auxiliary block.
        device_case{"base_family_44",
                    66,
                    host::dev::part(700, 66).with_base(801),
                    {},
                    {"GENPAD::create_gen6_module", "AUXBLK::create_gen9_module", "DIEBUS::create_gen7_module",
                     "ESRAM::create_gen7_module", "hssi_fpp_create_module"}},
        // Base family 29 through the base device, not gen9: gen8 pads, no auxnine, gen7 die bus.
        device_case{"base_family_29_not_gen9",
                    28,
                    host::dev::part(700, 28).with_base(800).with_die(die_location("DIEBUS_11"), 2),
                    {},
                    {"GENPAD::create_gen8_module", "AUXBLK::create_gen7_module", "DIEBUS::create_gen7_module",
                     "ESRAM::create_gen8_module", "hssi_fpp_create_module"}},
        // Gen9 with a die, but of base family 28: no auxnine, gen6 pads and the gen7 die bus.
        device_case{"gen9_outside_base_family_29",
                    28,
                    host::dev::part(700, 28).with_traits({64}).with_die(die_location("DIEBUS_00"), 2),
                    {},
                    {"GENPAD::create_gen6_module", "AUXBLK::create_gen7_module", "DIEBUS::create_gen7_module",
                     "ESRAM::create_gen8_module", "hssi_fpp_create_module"}},
        // Gen9 and base family 29 but no die at any location: the gen7 die bus module.
        device_case{"gen9_without_a_die",
                    29,
                    host::dev::part(700, 29).with_traits({64}),
                    {},
                    {"AUXNINE::create_gen9_module", "GENPAD::create_gen9_module", "AUXBLK::create_gen7_module",
                     "DIEBUS::create_gen7_module", "ESRAM::create_gen8_module", "hssi_fpp_create_module"}},
        // A die at the last location alone counts as much as one at the first.
        device_case{"gen9_with_a_die_at_the_last_location",
                    29,
                    host::dev::part(700, 29).with_traits({64}).with_die(die_location("DIEBUS_11"), 2),
                    {},
                    {"AUXNINE::create_gen9_module", "GENPAD::create_gen9_module", "AUXBLK::create_gen7_module",
                     "DIEBUS::create_gen9_module", "DIEBUS::create_diebusfbrpll_module", "ESRAM::create_gen8_module",
                     "hssi_fpp_create_module"}},
        // No network on chip, but a microdevice named: the NoC module (fake IO off).
        device_case{"noc_microdevice",
                    52,
                    host::dev::part(700, 52),
                    {{"fpp_noc_use_microdevice", "small"}},
                    {"GENPAD::create_gen6_module", "AUXBLK::create_gen7_module", "HPS::create_gen7_module",
                     "DIEBUS::create_gen7_module", "ESRAM::create_gen7_module", "hssi_fpp_create_module",
                     "NOC::create_gen9_module"}},
        // A programmable clock network of base family 29 with the ZR key off: no clock module.
        device_case{"cclk_for_zr_off",
                    29,
                    host::dev::part(700, 29).with_programmable_clock_network(),
                    {{"roster_create_cclk_module_for_zr", "off"}},
                    {"GENPAD::create_gen8_module", "AUXBLK::create_gen7_module", "DIEBUS::create_gen7_module",
                     "ESRAM::create_gen8_module", "hssi_fpp_create_module"}},
        device_case{"cclk_outside_base_family_29",
                    52,
                    host::dev::part(700, 52).with_programmable_clock_network(),
                    {{"roster_create_cclk_module_for_zr", "off"}},
                    {"GENPAD::create_gen6_module", "AUXBLK::create_gen7_module", "HPS::create_gen7_module",
                     "DIEBUS::create_gen7_module", "ESRAM::create_gen7_module", "hssi_fpp_create_module",
                     "CCLK::create_gen7_module"},
                    "roster_create_cclk_module_for_zr"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(roster, gen7_without_a_network_on_chip_or_microdevice_reads_no_fake_io_key) {
  // Family 52 with no network on chip and no microdevice setting.
  open(host::dev::part(700, 52));
  setting("roster_enable_noc_fake_io", "on");
  load_with({{"roster_enable_helix", false}, {"roster_enable_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{52});
  // The microdevice key is read once. The fake-IO key is never read, even though it is set on, and
  // the clock ZR key is not read either, since this device has no programmable clock network.
  EXPECT_EQ(host::cfg::read_count("fpp_noc_use_microdevice"), 1);
  EXPECT_EQ(host::cfg::read_count("roster_enable_noc_fake_io"), 0);
  EXPECT_EQ(host::cfg::read_count("roster_create_cclk_module_for_zr"), 0);
}

// With clockplace's rows on, a device without tile kinds 0 to 3, gen9 or logical gets no
// PLL module and the whole list runs; the gen8 key is read in rows 6 and 18.
TEST_F(roster, gen7_pll_rows_without_tiles_register_nothing_and_read_the_gen8_key_twice) {
  // No load_with here, so the PLL and reference-clock rows keep their default switches and run.
  open(host::dev::part(700, 52));
  ROSTER::create_modules(DEV_FAMILY_ENUM{52});
  EXPECT_EQ(registered(), strings({"GENPAD::create_gen6_module", "AUXBLK::create_gen7_module", "HPS::create_gen7_module",
                                   "DIEBUS::create_gen7_module", "ESRAM::create_gen7_module", "hssi_fpp_create_module"}));
  // The helix_enable_* keys are read between the skip and optional-design reads, with
  // helix_enable_gen8_module read twice. No PLL module registers, and no HELIX line says a factory
  // is missing.
  EXPECT_THAT(call_time_reads(),
              ElementsAre("roster_skip", "helix_enable_gen9_module", "helix_enable_gen8_module", "helix_enable_hvio_module",
                          "helix_enable_gen8_module", "roster_enable_optdes_module", "fpp_noc_use_microdevice"));
  EXPECT_TRUE(debug_texts("HELIX").empty());
}

// The PLL modules of clockplace that rows 6 and 18 select (the reference-clock row off), and
// the helix_enable_* keys the rows read.
struct pll_case {
  // Case name, used as the test name.
  const char* name;
  // The device opened for the case.
  host::dev::part part;
  std::vector<std::pair<const char*, bool>> switches;
  // Call-time settings applied before the run, such as the helix_enable_* keys.
  std::vector<std::pair<const char*, const char*>> settings;
  strings modules;  // clockplace's, in registration order
  strings reads;    // of the helix_enable_* keys
};
void PrintTo(const pll_case& c, std::ostream* os) { *os << c.name; }

class gen7_pll : public roster, public ::testing::WithParamInterface<pll_case> {};

// Family 28 with the reference-clock row off. Only HELIX_-prefixed modules and
// helix_enable_-prefixed reads are compared, so the sibling rows in between do not matter.
TEST_P(gen7_pll, registers_the_pll_modules_its_facts_select) {
  const pll_case& c = GetParam();
  open(c.part);
  for (const auto& [key, value] : c.settings) setting(key, value);
  load_with({{"roster_enable_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  strings helix;
  for (const std::string& name : registered())
    if (name.rfind("HELIX_", 0) == 0) helix.push_back(name);
  EXPECT_EQ(helix, c.modules);
  strings reads;
  for (const std::string& key : call_time_reads())
    if (key.rfind("helix_enable_", 0) == 0) reads.push_back(key);
  EXPECT_EQ(reads, c.reads);
  EXPECT_TRUE(debug_texts("HELIX").empty());
}

// The gen8 PLL module is named as the gen6 module is.
INSTANTIATE_TEST_SUITE_P(
    devices, gen7_pll,
    ::testing::Values(
        pll_case{"tiles_0_and_1", host::dev::part(700, 28).with_io_tiles({0, 1}), {}, {},
                 {"HELIX_COMMON_GEN9", "HELIX_IO96_GEN9", "HELIX_LCELL"}, {"helix_enable_hvio_module"}},
        pll_case{"tile_3", host::dev::part(700, 28).with_io_tiles({3}), {}, {}, {"HELIX_COMMON_GEN9", "HELIX_HVIO"},
                 {"helix_enable_gen9_module", "helix_enable_gen8_module", "helix_enable_gen8_module"}},
        pll_case{"gen9", host::dev::part(700, 28).with_traits({64}), {}, {}, {"HELIX_COMMON_GEN9"},
                 {"helix_enable_gen9_module", "helix_enable_gen8_module", "helix_enable_hvio_module",
                  "helix_enable_gen8_module"}},
        pll_case{"logical", host::dev::part(700, 28).with_traits({41}).with_io_tiles({1}), {}, {},
                 {"HELIX_LOGICAL", "HELIX_LCELL"}, {}},
        pll_case{"gen9_key", host::dev::part(700, 28).with_io_tiles({2}), {}, {{"helix_enable_gen9_module", "on"}},
                 {"HELIX_IO96_GEN9"},
                 {"helix_enable_gen9_module", "helix_enable_hvio_module", "helix_enable_gen8_module"}},
        pll_case{"hvio_key", host::dev::part(700, 28), {}, {{"helix_enable_hvio_module", "on"}}, {"HELIX_HVIO"},
                 {"helix_enable_gen9_module", "helix_enable_gen8_module", "helix_enable_hvio_module",
                  "helix_enable_gen8_module"}},
        pll_case{"tile_1", host::dev::part(700, 28).with_io_tiles({1}), {}, {}, {"HELIX_GEN6", "HELIX_LCELL"},
                 {"helix_enable_gen9_module", "helix_enable_hvio_module"}},
        pll_case{"gen8_key", host::dev::part(700, 28), {}, {{"helix_enable_gen8_module", "on"}},
                 {"HELIX_GEN6", "HELIX_LCELL"},
                 {"helix_enable_gen9_module", "helix_enable_gen8_module", "helix_enable_hvio_module",
                  "helix_enable_gen8_module"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tile kind 3 alone: the bank-aid rows and the HVIO PLL module, whose switches cross rows 5
// and 6 (the reference-clock row off). The whole list, and whether row 6 asked its key.
struct hvio_case {
  // Case name, used as the test name.
  const char* name;
  // Load-time switches to turn on or off, beyond the reference-clock row that is always off.
  std::vector<std::pair<const char*, bool>> switches;
  // Call-time settings.
  std::vector<std::pair<const char*, const char*>> settings;
  // The whole registration order expected.
  strings modules;
  // How often helix_enable_hvio_module may be read: 0 or 1 in these cases.
  int hvio_key_reads;
};
void PrintTo(const hvio_case& c, std::ostream* os) { *os << c.name; }

class gen7_hvio : public roster, public ::testing::WithParamInterface<hvio_case> {};

TEST_P(gen7_hvio, tile_kind_3_registers_the_bank_aid_and_hvio_modules_its_switches_allow) {
  const hvio_case& c = GetParam();
  open(host::dev::part(700, 28).with_io_tiles({3}));
  for (const auto& [key, value] : c.settings) setting(key, value);
  // The parameter is const, so the switch list is copied before the reference-clock switch is
  // added. The switches become settings, and the empty load_with reloads so they take effect.
  auto switches = c.switches;
  switches.emplace_back("roster_enable_refclk", false);
  for (const auto& [key, on] : switches) setting(key, on ? "on" : "off");
  load_with({});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  EXPECT_EQ(registered(), c.modules);
  EXPECT_EQ(host::cfg::read_count("helix_enable_hvio_module"), c.hvio_key_reads);
}

// The cases show that helix_enable_hvio_module is read only when the bank-aid HVIO switch alone is
// off. Then HELIX_HVIO registers only if that key is on. With every switch on, or with the whole
// bank-aid switch off, HELIX_HVIO registers without the key being read.
INSTANTIATE_TEST_SUITE_P(
    switches, gen7_hvio,
    ::testing::Values(
        hvio_case{"every_switch_on",
                  {},
                  {},
                  {"GENPAD::create_gen6_module", "BANKAID::create_common_module", "BANKAID::create_hvio_module",
                   "HELIX_COMMON_GEN9", "HELIX_HVIO", "AUXBLK::create_gen7_module", "DIEBUS::create_gen7_module",
                   "ESRAM::create_gen8_module", "hssi_fpp_create_module"},
                  0},
        hvio_case{"bank_aid_off",
                  {{"roster_enable_bankaid", false}},
                  {},
                  {"GENPAD::create_gen6_module", "HELIX_COMMON_GEN9", "HELIX_HVIO", "AUXBLK::create_gen7_module",
                   "DIEBUS::create_gen7_module", "ESRAM::create_gen8_module", "hssi_fpp_create_module"},
                  0},
        hvio_case{"bank_aid_hvio_off",
                  {{"roster_enable_bankaid_hvio", false}},
                  {},
                  {"GENPAD::create_gen6_module", "BANKAID::create_common_module", "HELIX_COMMON_GEN9",
                   "AUXBLK::create_gen7_module", "DIEBUS::create_gen7_module", "ESRAM::create_gen8_module",
                   "hssi_fpp_create_module"},
                  1},
        hvio_case{"bank_aid_hvio_off_and_the_hvio_key_on",
                  {{"roster_enable_bankaid_hvio", false}},
                  {{"helix_enable_hvio_module", "on"}},
                  {"GENPAD::create_gen6_module", "BANKAID::create_common_module", "HELIX_COMMON_GEN9", "HELIX_HVIO",
                   "AUXBLK::create_gen7_module", "DIEBUS::create_gen7_module", "ESRAM::create_gen8_module",
                   "hssi_fpp_create_module"},
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// Row 10 with tile kind 0 registers the gen9 reference-clock module (a new one at every
// run), and the rows after it run.
TEST_F(roster, gen7_refclk_row_with_tile_0_registers_the_gen9_module) {
  // Tile kinds 0 and 1 with the yv8 switch left at its default. The PLL row is off so that only
  // the reference-clock row registers a HELIX-side module.
  open(host::dev::part(700, 28).with_io_tiles({0, 1}));
  load_with({{"roster_enable_helix", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  const strings names = registered();
  // Two runs give two entries and no single-instance error, because this module is created anew at
  // every run.
  EXPECT_EQ(std::count(names.begin(), names.end(), "REFCLK_INPUT_GEN9"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "REFCLK_INPUT_GEN6"), 0);
  // The transceiver row still runs, so the rows after the reference-clock row are reached.
  EXPECT_GE(host::find_call("hssi_fpp_create_module(28)"), 0);
  EXPECT_TRUE(debug_texts("HELIX").empty());
}

// Single-instance PLL modules end with the environment's, so a second roster run creates
// them again; the others are new at every call.
TEST_F(roster, gen7_pll_modules_go_with_the_environment) {
  // Logical device (trait 41, tile kind 1) on family 28, with the reference-clock row off.
  open(host::dev::part(700, 28).with_traits({41}).with_io_tiles({1}));
  load_with({{"roster_enable_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  // A second run without clearing fails, because the logical PLL module is a single instance that
  // is still registered.
  const host::internal_error e = test::expect_internal_error([] { ROSTER::create_modules(DEV_FAMILY_ENUM{28}); });
  EXPECT_EQ(e.text, "s_helix_logical == NULL");
  PCC_ENV::get().clear_modules();
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  const strings names = registered();
  // The failed run came before the clear, so the one entry comes from the third run.
  EXPECT_EQ(std::count(names.begin(), names.end(), "HELIX_LOGICAL"), 1);
}

// Row 10 choosing the built gen6 reference-clock module: it is registered, and the rows
// after it run.
class gen7_refclk_gen6 : public roster, public ::testing::WithParamInterface<pll_case> {};

// The case's switch pairs become settings, and the empty load_with reloads so they take effect.
TEST_P(gen7_refclk_gen6, registers_the_gen6_reference_clock_module) {
  const pll_case& c = GetParam();
  open(c.part);
  for (const auto& [key, on] : c.switches) setting(key, on ? "on" : "off");
  load_with({});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  const strings names = registered();
  EXPECT_EQ(std::count(names.begin(), names.end(), "REFCLK_INPUT_GEN6"), 1);
  EXPECT_TRUE(debug_texts("HELIX").empty());
}

// Tile kind 0 gets the gen6 reference-clock module only with the yv8 switch off (with it on, as
// above, it gets the gen9 one). Tile kinds 1 and 2 together, or tile kind 2 alone, get it with
// default switches.
INSTANTIATE_TEST_SUITE_P(
    rows, gen7_refclk_gen6,
    ::testing::Values(pll_case{"refclk_tile_0_without_yv8", host::dev::part(700, 28).with_io_tiles({0, 1}),
                               {{"roster_enable_helix", false}, {"roster_enable_yv8_refclk", false}}, {}, {}, {}},
                      pll_case{"refclk_tiles_1_and_2", host::dev::part(700, 28).with_io_tiles({1, 2}),
                               {{"roster_enable_helix", false}}, {}, {}, {}},
                      pll_case{"refclk_tile_2_only", host::dev::part(700, 28).with_io_tiles({2}),
                               {{"roster_enable_helix", false}}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tile kind 2 alone reaches the real gen7 PLL module (its constructor is the only reader
// of helix_enable_outclk_oport_rotation); it is named as the gen6 module is.
TEST_F(roster, gen7_pll_row_with_tile_2_registers_the_gen7_module) {
  // Tile kind 2 alone, family 28, reference-clock row off, PLL row on.
  open(host::dev::part(700, 28).with_io_tiles({2}));
  load_with({{"roster_enable_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  const strings names = registered();
  EXPECT_EQ(std::count(names.begin(), names.end(), "HELIX_GEN6"), 1);
  // The rotation key is read once, proving the module's constructor ran exactly once.
  EXPECT_EQ(host::cfg::read_count("helix_enable_outclk_oport_rotation"), 1);
  EXPECT_TRUE(debug_texts("HELIX").empty());
  strings reads;
  for (const std::string& key : call_time_reads())
    if (key.rfind("helix_enable_", 0) == 0) reads.push_back(key);
  // Tile kind 2 reads all four helix_enable_* keys, with the gen8 key twice, and still registers
  // only the one module.
  EXPECT_EQ(reads, strings({"helix_enable_gen9_module", "helix_enable_gen8_module", "helix_enable_hvio_module",
                            "helix_enable_gen8_module"}));
  // The environment owns it: clearing the modules ends the single instance, so a second
  // roster run can create it again.
  PCC_ENV::get().clear_modules();
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  // The second read comes from a new construction after the clear; without the clear, the single
  // instance would stop it.
  EXPECT_EQ(host::cfg::read_count("helix_enable_outclk_oport_rotation"), 2);
}

TEST_F(roster, gen7_refclk_row_needs_a_tile_when_yv8_is_off) {
  // Tile kind 0 alone with the yv8 and PLL switches off.
  open(host::dev::part(700, 28).with_io_tiles({0}));
  load_with({{"roster_enable_helix", false}, {"roster_enable_yv8_refclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{28});
  // No HELIX debug line means no missing factory was reached, and the transceiver call shows that
  // the later rows ran.
  EXPECT_TRUE(debug_texts("HELIX").empty());
  EXPECT_GE(host::find_call("hssi_fpp_create_module(28)"), 0);
}

TEST_F(roster, gen7_refclk_row_skips_a_logical_device) {
  // Logical device of family 52 with the reference-clock row on by default.
  open(host::dev::part(700, 52).with_traits({41}).with_io_tiles({1}));
  load_with({{"roster_enable_helix", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{52});
  const strings names = registered();
  EXPECT_EQ(std::count(names.begin(), names.end(), "REFCLK_INPUT_GEN6"), 0);
  EXPECT_GE(host::find_call("hssi_fpp_create_module(52)"), 0);
}

TEST_F(roster, gen7_without_a_current_device_is_an_internal_error) {
  // Family 66 takes the gen7 path with no device open. The device check fails before any row runs,
  // so nothing is registered.
  const host::internal_error e = test::expect_internal_error([] { ROSTER::create_modules(DEV_FAMILY_ENUM{66}); });
  EXPECT_EQ(e.text, "device != NULL");
  EXPECT_EQ(e.module, "ROSTER");
  EXPECT_TRUE(registered().empty());
}

// ---- family 44 ----------------------------------------------------------------------------

TEST_F(roster, family_44_registers_at_most_the_optional_design_and_clock_modules) {
  // Family 44 on the full device: the only fact asked is the programmable clock network, and only
  // the optional-design and clock modules register.
  open(full_device());
  setting("roster_enable_optdes_module", "on");
  ROSTER::create_modules(DEV_FAMILY_ENUM{44});
  EXPECT_THAT(registered(), ElementsAre("OPTDES::create_module", "CCLK::create_gen7_module"));
  EXPECT_THAT(debug_texts("ROSTER"), ElementsAre("Creating VNX modules"));
  EXPECT_THAT(host::dev::fact_queries(), ElementsAre("clk_device_has_programmable_clock_network(700)"));
  PCC_ENV::get().clear_modules();
  // The optional-design setting is still on from above, so part 701, which lacks the clock
  // network, registers OPTDES alone.
  open(host::dev::part(701, 44));  // no programmable clock network
  ROSTER::create_modules(DEV_FAMILY_ENUM{44});
  EXPECT_THAT(registered(), ElementsAre("OPTDES::create_module"));
}

TEST_F(roster, family_44_with_the_clock_switch_off_never_asks_the_device) {
  // With the clock switch off and the optional-design setting unset, the family-44 path needs no
  // device. It succeeds without one, asks no facts and reads only the skip and optional-design
  // keys.
  load_with({{"roster_enable_cclk", false}});
  ROSTER::create_modules(DEV_FAMILY_ENUM{44});  // no current device
  EXPECT_TRUE(registered().empty());
  EXPECT_TRUE(host::dev::fact_queries().empty());
  EXPECT_THAT(call_time_reads(), ElementsAre("roster_skip", "roster_enable_optdes_module"));
}

// ---- the legality-plugin loaders --------------------------------------------------------------

// clockplace's loader, seventh, registers its plugin between CCLK's and CPA's.
const strings k_loaders = {"GENPAD::load_cut_atom_legality_plugin()",
                           "OCT::load_cut_atom_legality_plugin()",
                           "EMIF::load_cut_atom_legality_plugins()",
                           "LVDS::thistle_load_cut_atom_legality_plugins()",
                           "HPS::load_cut_atom_legality_plugin()",
                           "CCLK::load_cut_atom_legality_plugin()",
                           "CUT_ATOM_LEGALITY::add_plugin(4 types)",
                           "CPA::thistle_load_cut_atom_legality_plugins()",
                           "BANKAID::load_cut_atom_legality_plugin()",
                           "BANKAID::bankaid_hvio_load_cut_atom_legality_plugin()",
                           "NOC::load_cut_atom_legality_plugin()",
                           "DIEBUS::load_cut_atom_legality_plugin()"};

TEST_F(roster, loaders_run_in_their_order) {
  // Plain loaders that take no family and read no settings.
  roster_load_cut_atom_legality_plugins();
  EXPECT_EQ(sibling_calls(), k_loaders);
  EXPECT_TRUE(host::cfg::read_log().empty());
  // Exactly one plugin reaches the legality registry, added by the seventh call, with the four
  // atom types listed in order.
  const auto plugins = host::legality::registered();
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].atom_types, (std::vector<int>{4, 256, 101, 9400}));
  host::legality::reset();  // the plugin goes before its library does
}

TEST_F(roster, the_noc_and_die_interface_loaders_follow_their_load_time_switches) {
  // With enable_cut_noc_checks off, only the NoC loader is left out; every other loader still runs
  // in order.
  load_with({{"enable_cut_noc_checks", false}});
  roster_load_cut_atom_legality_plugins();
  EXPECT_EQ(sibling_calls(), without(k_loaders, {"NOC::load_cut_atom_legality_plugin()"}));

  host::clear_call_log();
  // The NoC switch must be set back on explicitly, because settings from the first load_with stay
  // until TearDown; this time only the die-bus loader is left out.
  load_with({{"enable_cut_noc_checks", true}, {"enable_cut_diebus_checks", false}});
  roster_load_cut_atom_legality_plugins();
  EXPECT_EQ(sibling_calls(), without(k_loaders, {"DIEBUS::load_cut_atom_legality_plugin()"}));
  // Both runs added the plugin, so the registry is reset before the library is reloaded at
  // teardown.
  host::legality::reset();
}

}  // namespace
