// The PLL atom-legality plugin: what the loader registers, and the dispatch of an atom to
// its checks by type, protocol mode and settings, run through the host's framework.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "periph/helix/helix_netlist_fixture.h"
#include "periph/helix/legality/legal_marlow_iopll.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_legality.h"
#include "host/runtime/call_log.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/legality/helix_atom_legality_plugin.h"
#include "periph/helix/helix_factories.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Fixture for every test below. Each test starts from this SetUp: the base fixture, then part 7
// with speed grade 6 added and opened, then the plugin loaded. TearDown resets the host's legality
// state before the base teardown. Tests that expect exactly one registration rely on that reset.
class helix_legality_plugin : public test::helix_netlist_test {
 public:
  // The base SetUp runs first so `top`, `b` and the setting helpers exist before the device is
  // opened and the plugin is loaded.
  void SetUp() override {
    helix_netlist_test::SetUp();
    host::dev::add_part(host::dev::part(7, 15).with_speed_grades({6}));
    host::dev::open_device(DEV_DEVICE_ENUM{7});
    HELIX::load_cut_atom_legality_plugin();
  }
  void TearDown() override {
    host::legality::reset();
    helix_netlist_test::TearDown();
  }
  // Writes an enum attribute through the current cga interface. The tests use 1650 as the protocol
  // mode, 1655 as the feedback value, 1662 as the IOPLL type and 56386 as the feedback mux.
  static void set_enum(CDB_ATOM_NODE* a, int attribute, int value) {
    cga_current_interface()->set_enum_data(a, attribute, value);
  }
  // Message ids in posted order. Posted messages persist across runs, so tests call
  // host::msg::clear before a run whose messages they count.
  static std::vector<unsigned> ids() {
    std::vector<unsigned> out;
    for (const auto& m : host::msg::posted()) out.push_back(m.id);
    return out;
  }
  // The one verdict of a run over the design.
  host::legality::verdict run_one() {
    const auto verdicts = host::legality::run(top);
    EXPECT_EQ(verdicts.size(), 1u);
    return verdicts.empty() ? host::legality::verdict{} : verdicts[0];
  }
};

// One plugin serves the atom type numbers 4, 256, 101 and 9400, listed in that order. An FF is not
// one of them, so a design holding only an FF yields no verdict at all.
TEST_F(helix_legality_plugin, loader_registers_the_four_types) {
  const auto plugins = host::legality::registered();
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].atom_types, (std::vector<int>{4, 256, 101, 9400}));
  EXPECT_NE(dynamic_cast<HELIX_ATOM_LEGALITY_PLUGIN*>(plugins[0].plugin), nullptr);
  // Atoms of other types are not run.
  atom("ff", "FF");
  EXPECT_THAT(host::legality::run(top), IsEmpty());
}

// Both the plugin's dispatch and the two check functions it can reach assert on a null atom. The
// texts differ ("atom != 0" versus "atom != nullptr"), so each is pinned exactly.
TEST_F(helix_legality_plugin, null_atoms) {
  CUT_ATOM_LEGALITY l;
  ASSERT_EQ(host::legality::registered().size(), 1u);
  EXPECT_EQ(test::expect_internal_error([&] { host::legality::registered()[0].plugin->check_atom(&l, nullptr); }).text,
            "atom != 0");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_zirconridge_iopll(&l, nullptr); }).text, "atom != nullptr");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_dynamic_iopll(&l, nullptr); }).text, "atom != nullptr");
}

// The host only hands over atoms of the served types; any other is a broken invariant,
// never a cast to the wrong kind of atom.
TEST_F(helix_legality_plugin, an_atom_of_a_type_it_does_not_serve_is_an_internal_error) {
  CUT_ATOM_LEGALITY l;
  CDB_ATOM_NODE* ff = atom("ff", "FF");
  ASSERT_EQ(host::legality::registered().size(), 1u);
  // The FF is handed straight to check_atom, bypassing the host's filtering by type, so the
  // plugin's own type assertion is what fires.
  const auto e = test::expect_internal_error([&] { host::legality::registered()[0].plugin->check_atom(&l, ff); });
  EXPECT_EQ(e.text, "atom->get_atom_type() == KELPIE_PH2_IOPLL");
  EXPECT_EQ(e.module, "HELIX");
  // The assertion fires before any check runs, so nothing is posted.
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

// Protocol mode 0, and mode 1 with 1655 set to 6, are legal with nothing posted even though the
// atom is unwired. In every_failing_check_reports, mode 1 with 1655 unset posts 13 messages. Each
// pass builds its own netlist, so atoms from the first pass do not reach the second.
TEST_F(helix_legality_plugin, marlow_without_checks) {
  for (auto [prot, feedback] : {std::pair{0, 0}, std::pair{1, 6}}) {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* p = host::netlist_builder{netlist}.atom("pll", "MARLOW_IOPLL", "IOPLL");
    set_enum(p, 1650, prot);
    set_enum(p, 1655, feedback);
    const auto verdicts = host::legality::run(netlist);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(verdicts[0].legal);
    EXPECT_THAT(ids(), IsEmpty());
  }
}

// The refclk setting is on, yet mode 3 still checks its two inputs. Both undriven inputs fail as
// host rules, and only message 16301 is posted.
TEST_F(helix_legality_plugin, marlow_protocol_mode_3_ignores_the_refclk_setting) {
  setting("helix_checker_ignore_refclk", true);
  CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
  set_enum(p, 1650, 3);
  const auto v = run_one();
  EXPECT_FALSE(v.legal);
  // The cascade input rule (with 16301) and the selected reference input (3164[0]).
  EXPECT_THAT(v.failures, ElementsAre("IPORT_MUST_BE_DRIVEN(14272[0..65535])", "IPORT_MUST_BE_DRIVEN(3164[0..0])"));
  EXPECT_THAT(ids(), ElementsAre(16301u));
}

// Two virtual-pin output buffers hang on indexes 0 and 1 of port 14856. With the extclk setting
// on, only index 0 is skipped, so exactly one 20076 is posted, and it names v1.
TEST_F(helix_legality_plugin, marlow_extclk_setting_skips_index_0_only) {
  setting("helix_checker_ignore_extclk_check", true);
  CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
  set_enum(p, 1650, 1);
  for (int index : {0, 1}) {
    host::netlist_builder::wire(p, 14856, atom("v" + std::to_string(index), "IO_OBUF"), 0, index, 0);
    host::cut::add_virtual_pin("v" + std::to_string(index));
  }
  // The verdict is not the subject here; only the messages it posts are inspected.
  run_one();
  const auto posted = host::msg::posted();
  int virtual_extclk = 0;
  for (const auto& m : posted)
    if (m.id == 20076u) {
      ++virtual_extclk;
      EXPECT_THAT(m.text, testing::HasSubstr("v1"));
    }
  EXPECT_EQ(virtual_extclk, 1);
}

// Mode 1 with 56386 set to 1 and nothing wired. Counting the 19822 messages: M and N give 2, the
// nine counters give 9 and the mux gives 1, for 12. Add the one 19252 posted first, and the total
// is 13.
TEST_F(helix_legality_plugin, every_failing_check_reports) {
  CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
  set_enum(p, 1650, 1);
  set_enum(p, 56386, 1);  // feedback mux wrong for mode 0
  const auto v = run_one();
  EXPECT_FALSE(v.legal);
  // No output used; M, N and the nine counters out of range, the mux; and the undriven
  // reference.
  const auto posted = ids();
  ASSERT_EQ(posted.size(), 13u);
  EXPECT_EQ(posted[0], 19252u);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), 19822u), 12);
  EXPECT_THAT(v.failures, testing::Contains("IPORT_MUST_BE_DRIVEN(3164[0..0])"));
  // With every group off nothing is checked but extclk 1.
  host::msg::clear();
  // Seven keys, one per group the marlow path reads, as helix_marlow_path's run lists them.
  for (const char* key : {"helix_checker_ignore_outclk", "helix_checker_ignore_refclk", "helix_checker_ignore_permit_cal",
                          "helix_checker_ignore_cascade_out", "helix_checker_ignore_extclk_check",
                          "helix_checker_ignore_parameters", "helix_checker_ignore_lvds_outputs"})
    setting(key, true);
  // Both the messages and the failed reference rule seen above are gone, so the verdict turns
  // legal.
  EXPECT_TRUE(run_one().legal);
  EXPECT_THAT(ids(), IsEmpty());
}

// Each row gives protocol mode, IOPLL type (1662), the outclk index wired on port 4550, and the
// expected verdict. Modes 0, 3 and 4 are legal whatever is wired. In mode 1, type 2 allows index 3
// but not 0, 4 or 8, while type 1 allows 4 and 7 but not 0 or 8.
TEST_F(helix_legality_plugin, zirconridge) {
  struct row {
    int prot_mode;
    int iopll_type;
    int outclk_index;
    bool legal;
  };
  const row rows[] = {
      {0, 2, 0, true}, {3, 2, 0, true}, {4, 2, 0, true},          // no checks
      {1, 2, 0, false}, {1, 2, 4, false}, {1, 2, 8, false}, {1, 2, 3, true},
      {1, 1, 0, false}, {1, 1, 8, false}, {1, 1, 4, true}, {1, 1, 7, true},
  };
  // With these two groups off, the unwired reference does not decide the verdict; only the mode,
  // type and index vary across rows.
  setting("helix_checker_ignore_refclk", true);
  setting("helix_checker_ignore_permit_cal", true);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.prot_mode << "/" << r.iopll_type << "/" << r.outclk_index);
    // A fresh netlist per row keeps one row's atom and register out of the next row's run.
    CDB_ATOM_NETLIST netlist{"top"};
    host::netlist_builder nb{netlist};
    CDB_ATOM_NODE* p = nb.atom("pll", "ZIRCONRIDGE_IOPLL", "IOPLL");
    set_enum(p, 1650, r.prot_mode);
    set_enum(p, 1662, r.iopll_type);
    host::netlist_builder::wire(p, 4550, nb.atom("ff", "FF"), 0, r.outclk_index, 0);
    const auto verdicts = host::legality::run(netlist);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].legal, r.legal);
  }
  // On the fixture's design, mode 1 with 1662 never set is not a rule failure but an internal
  // error. The outclk check needs a valid IOPLL type.
  CDB_ATOM_NODE* p = b.atom("pll", "ZIRCONRIDGE_IOPLL", "IOPLL");
  set_enum(p, 1650, 1);
  host::netlist_builder::wire(p, 4550, atom("ff", "FF"), 0, 3, 0);
  EXPECT_EQ(test::expect_internal_error([&] { host::legality::run(top); }).text, "pll_type_enum_valid");
}

// An unwired logical PLL is illegal, and either key alone makes it legal. Each key is turned back
// off before the next, so each is tested on its own against the same design.
TEST_F(helix_legality_plugin, logical_pll_settings) {
  b.atom("lp", "MARLOW_LOGICAL_PLL", "LOGICAL_PLL");
  EXPECT_FALSE(run_one().legal);
  for (const char* key : {"helix_checker_ignore_refclk", "helix_disconnect_zr_iopll_refclks"}) {
    setting(key, true);
    EXPECT_TRUE(run_one().legal);
    setting(key, false);
  }
}

// Only REF_CLK1 is driven, from a virtual-pin LCELL. DIEBUS posts 20521 alone, LVDS posts 22261
// alone, and BASIC posts 20521 then 19252. Which checks run therefore depends on PROTOCOL_MODE.
TEST_F(helix_legality_plugin, dynamic_protocol_modes) {
  CDB_ATOM_NODE* p = b.atom("dyn", "KELPIE_PH2_IOPLL", "IOPLL");
  host::netlist_builder::wire(atom("vp", "LCELL"), 0, p, port("DB_IPORT_REF_CLK1"));
  host::cut::add_virtual_pin("vp");

  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_DIEBUS");
  EXPECT_FALSE(run_one().legal);
  EXPECT_THAT(ids(), ElementsAre(20521u));  // nothing else, not even the unused outputs
  setting("helix_checker_ignore_refclk", true);
  host::msg::clear();
  // With refclk ignored, DIEBUS has nothing left to check, so the same atom becomes legal.
  EXPECT_TRUE(run_one().legal);
  setting("helix_checker_ignore_refclk", false);

  host::msg::clear();
  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_LVDS_MODE");
  EXPECT_FALSE(run_one().legal);  // the LCELL is no legal LVDS reference source
  EXPECT_THAT(ids(), ElementsAre(22261u));

  host::msg::clear();
  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_BASIC");
  EXPECT_FALSE(run_one().legal);
  EXPECT_THAT(ids(), ElementsAre(20521u, 19252u));
}

// ---- the order of each path's checks and the setting that skips each ----------------------------

// A posted message in brief: its number, the names it quotes and, for a parameter error,
// the parameter.
std::string brief(const host::msg::posted_message& m) {
  std::string out = std::to_string(m.id);
  for (std::size_t open = m.text.find('"'); open != std::string::npos; open = m.text.find('"', open)) {
    const std::size_t close = m.text.find('"', open + 1);
    out += " " + m.text.substr(open + 1, close - open - 1);
    // The next search starts after the closing quote, so a closing quote is never taken as the
    // next opening one.
    open = close + 1;
  }
  if (m.id == 19822u) {
    const std::size_t from = m.text.find(" : ") + 3;
    out += " " + m.text.substr(from, m.text.find(". The IOPLL") - from);
  }
  return out;
}

// What one run of the plugin over the design did: the dispatch's settings in the order it
// read them, the messages in the order posted, and the host rules that failed.
struct path_run {
  std::vector<std::string> settings;
  std::vector<std::string> messages;
  std::vector<std::string> failures;
  bool legal = true;
};

class helix_legality_paths : public helix_legality_plugin {
 public:
  // Clearing the message list and the call log first means both hold this run's entries only.
  path_run run_path() {
    host::msg::clear();
    host::clear_call_log();
    const host::legality::verdict v = run_one();
    path_run out{{}, {}, v.failures, v.legal};
    for (const std::string& entry : host::call_log()) {
      const std::string prefix = "cfg_is_on(helix_";
      // Keeps call-log entries that start with "cfg_is_on(helix_". It strips the 10-character
      // "cfg_is_on(" and the trailing ")", so "cfg_is_on(helix_checker_ignore_refclk)" yields
      // "helix_checker_ignore_refclk". Settings without the helix_ prefix are dropped.
      if (entry.rfind(prefix, 0) == 0) out.settings.push_back(entry.substr(10, entry.size() - 11));
    }
    for (const auto& m : host::msg::posted()) out.messages.push_back(brief(m));
    return out;
  }
  // What both paths of numbered ports check, each wired to fail: the reference at
  // `reference_input` from an upstream IOPLL whose lock does not reach permit_cal, two IOPLLs
  // on the cascade output, virtual pins on both external clocks, a register on the last
  // index of lvds_clk and of loaden, a pad on the last index of phout.
  void wire_failing_outputs(CDB_ATOM_NODE* p, int reference_input) {
    // The upstream IOPLL drives the reference through k_data at index 0. The permit_cal check
    // reports it as 20181 on each path.
    host::netlist_builder::wire(pll("up"), k_data, p, reference_input, 0, 0);
    // Two IOPLLs on cascade output 14863, both into their input 14272. This gives the
    // "OPORT_CAN_ONLY_DRIVE(14863, 199:14272)" failure in the numbered-port paths.
    for (const char* down : {"d1", "d2"}) host::netlist_builder::wire(p, 14863, pll(down), 14272, 0, 0);
    for (int index : {0, 1}) {
      const std::string name = "v" + std::to_string(index);
      host::netlist_builder::wire(p, 14856, atom(name, "IO_OBUF"), 0, index, 0);
      host::cut::add_virtual_pin(name);
    }
    host::netlist_builder::wire(p, 14862, atom("lvds_ff", "FF"), 0, 1, 0);
    host::netlist_builder::wire(p, 4388, atom("loaden_ff", "FF"), 0, 1, 0);
    host::netlist_builder::wire(p, 4359, b.atom("pad", "IO_PAD"), 0, 7, 0);
  }
};

// What a skip setting takes out of a path's run.
struct skip_case {
  const char* key;
  std::vector<std::string> messages;  // the messages no longer posted
  std::vector<std::string> failures;  // the rules no longer failing
};
// Lets gtest print a case by its key alone.
void PrintTo(const skip_case& c, std::ostream* os) { *os << c.key; }

// Takes `all` by copy and removes the first occurrence of each entry of `gone`, keeping the rest
// in order. All {a, b, a} minus {a} gives {b, a}. An entry not present fails the test and is
// otherwise skipped.
std::vector<std::string> without(std::vector<std::string> all, const std::vector<std::string>& gone) {
  for (const std::string& g : gone) {
    const auto at = std::find(all.begin(), all.end(), g);
    EXPECT_NE(at, all.end()) << g;
    if (at != all.end()) all.erase(at);
  }
  return all;
}

// A type-256 IOPLL in protocol mode 2 that fails every item of its path but the first.
class helix_marlow_path : public helix_legality_paths {
 public:
  // Type 256 with protocol mode 2. Its outputs are wired by wire_failing_outputs, so the outclk
  // item passes; every later item is made to fail.
  void SetUp() override {
    helix_legality_paths::SetUp();
    CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
    set_enum(p, 1650, 2);      // only the cascade input may carry the reference, not 3164[0]
    set_enum(p, 56386, 1);     // wrong for feedback mode 0
    // A time value of 1 is below both ranges in all_failures, 600000000 to 1434000000 for 78 and
    // 10000000 to 900000000 for 8. Both TIME_PARAM_VALUE rules fail, and both frequencies also
    // post 19822.
    cga_current_interface()->set_time_data(p, 78, BIG_TIME{std::int64_t{1}});  // VCO
    cga_current_interface()->set_time_data(p, 8, BIG_TIME{std::int64_t{1}});   // reference clock
    wire_failing_outputs(p, k_iport_refclk);
  }
  // 21 messages in posted order: the reference, permit_cal, both extclks, the 14 parameter
  // messages, and the three lvds-group messages. No 19252 appears, since an output is used.
  static const std::vector<std::string>& all_messages() {
    static const std::vector<std::string> messages{
        "19822 pll prot_mode", "20181 pll pll up", "20076 pll v0", "20076 pll v1",
        "19822 pll M Counter", "19822 pll N Counter", "19822 pll C0 counter", "19822 pll C1 counter",
        "19822 pll C2 counter", "19822 pll C3 counter", "19822 pll C4 counter", "19822 pll C5 counter",
        "19822 pll C6 counter", "19822 pll C7 counter", "19822 pll C8 counter", "19822 pll vco_frequency",
        "19822 pll reference_clock_frequency", "19822 pll pll_fbclk_mux_1", "20375 lvds_clk[1] pll",
        "20375 loaden[1] pll", "22892 phout pll"};
    return messages;
  }
  // Failures in host order: the cascade output rule, then the two time parameters.
  static const std::vector<std::string>& all_failures() {
    static const std::vector<std::string> failures{"OPORT_CAN_ONLY_DRIVE(14863, 199:14272)",
                                                   "TIME_PARAM_VALUE(78, 600000000, 1434000000)",
                                                   "TIME_PARAM_VALUE(8, 10000000, 900000000)"};
    return failures;
  }
};

TEST_F(helix_marlow_path, runs_every_item_in_its_order) {
  const path_run r = run_path();
  EXPECT_FALSE(r.legal);
  // Seven settings are read, outclk first; the order of reads is the order of the items.
  EXPECT_THAT(r.settings, ElementsAre("helix_checker_ignore_outclk", "helix_checker_ignore_refclk",
                                      "helix_checker_ignore_permit_cal", "helix_checker_ignore_cascade_out",
                                      "helix_checker_ignore_extclk_check", "helix_checker_ignore_parameters",
                                      "helix_checker_ignore_lvds_outputs"));
  EXPECT_THAT(r.messages, ElementsAreArray(all_messages()));
  EXPECT_THAT(r.failures, ElementsAreArray(all_failures()));
}

class helix_marlow_skip : public helix_marlow_path, public ::testing::WithParamInterface<skip_case> {};

// Turning one key on must remove exactly its case's entries and leave every other entry in the
// same order. This proves each setting guards one item only.
TEST_P(helix_marlow_skip, takes_out_its_item_only) {
  setting(GetParam().key, true);
  const path_run r = run_path();
  EXPECT_THAT(r.messages, ElementsAreArray(without(all_messages(), GetParam().messages)));
  EXPECT_THAT(r.failures, ElementsAreArray(without(all_failures(), GetParam().failures)));
}

// Case names come from the key. The extclk case removes only v0, matching
// marlow_extclk_setting_skips_index_0_only.
INSTANTIATE_TEST_SUITE_P(
    all, helix_marlow_skip,
    ::testing::Values(
        skip_case{"helix_checker_ignore_refclk", {"19822 pll prot_mode"}, {}},
        skip_case{"helix_checker_ignore_permit_cal", {"20181 pll pll up"}, {}},
        skip_case{"helix_checker_ignore_cascade_out", {}, {"OPORT_CAN_ONLY_DRIVE(14863, 199:14272)"}},
        skip_case{"helix_checker_ignore_extclk_check", {"20076 pll v0"}, {}},
        skip_case{"helix_checker_ignore_parameters",
                  {"19822 pll M Counter", "19822 pll N Counter", "19822 pll C0 counter", "19822 pll C1 counter",
                   "19822 pll C2 counter", "19822 pll C3 counter", "19822 pll C4 counter", "19822 pll C5 counter",
                   "19822 pll C6 counter", "19822 pll C7 counter", "19822 pll C8 counter", "19822 pll vco_frequency",
                   "19822 pll reference_clock_frequency", "19822 pll pll_fbclk_mux_1"},
                  {"TIME_PARAM_VALUE(78, 600000000, 1434000000)", "TIME_PARAM_VALUE(8, 10000000, 900000000)"}},
        skip_case{"helix_checker_ignore_lvds_outputs", {"20375 lvds_clk[1] pll", "20375 loaden[1] pll", "22892 phout pll"},
                  {}},
        // Settings of other paths change nothing here.
        skip_case{"helix_checker_ignore_periphery_clock_outputs", {}, {}},
        skip_case{"helix_disconnect_zr_iopll_refclks", {}, {}}),
    [](const auto& info) { return std::string(info.param.key); });

// A type-101 IOPLL in protocol mode 2, of IOPLL type 2, failing every item of its path.
class helix_zirconridge_path : public helix_legality_paths {
 public:
  void SetUp() override {
    // Besides the failing outputs, one register sits on outclk index 4, which IOPLL type 2
    // forbids. That gives the OPORT_MUST_NOT_BE_CONNECTED(4550) failure.
    helix_legality_paths::SetUp();
    CDB_ATOM_NODE* p = b.atom("zr", "ZIRCONRIDGE_IOPLL", "IOPLL");
    set_enum(p, 1650, 2);  // only the cascade input may carry the reference, not 3164[0]
    set_enum(p, 1662, 2);  // outclk 4 to 8 must stay unused
    host::netlist_builder::wire(p, 4550, atom("outclk_ff", "FF"), 0, 4, 0);
    wire_failing_outputs(p, k_iport_refclk);  // the upstream IOPLL is no dedicated refclk source
  }
  // Eight messages. 20724 quotes nothing, so brief() renders it as its number alone.
  static const std::vector<std::string>& all_messages() {
    static const std::vector<std::string> messages{
        "19822 zr prot_mode", "20724", "20181 zr zr up", "20076 zr v0", "20076 zr v1", "20375 lvds_clk[1] zr",
        "20375 loaden[1] zr", "22892 phout zr"};
    return messages;
  }
  static const std::vector<std::string>& all_failures() {
    static const std::vector<std::string> failures{"OPORT_MUST_NOT_BE_CONNECTED(4550)",
                                                   "OPORT_CAN_ONLY_DRIVE(14863, 199:14272)"};
    return failures;
  }
};

TEST_F(helix_zirconridge_path, runs_every_item_in_its_order) {
  const path_run r = run_path();
  EXPECT_FALSE(r.legal);
  // Six settings; the parameters group is never read on this path.
  EXPECT_THAT(r.settings, ElementsAre("helix_checker_ignore_outclk", "helix_checker_ignore_refclk",
                                      "helix_checker_ignore_permit_cal", "helix_checker_ignore_cascade_out",
                                      "helix_checker_ignore_extclk_check", "helix_checker_ignore_lvds_outputs"));
  EXPECT_THAT(r.messages, ElementsAreArray(all_messages()));
  EXPECT_THAT(r.failures, ElementsAreArray(all_failures()));
}

class helix_zirconridge_skip : public helix_zirconridge_path, public ::testing::WithParamInterface<skip_case> {};

// Same check as for the marlow path. Here the extclk key removes both v0 and v1, not v0 alone.
TEST_P(helix_zirconridge_skip, takes_out_its_item_only) {
  setting(GetParam().key, true);
  const path_run r = run_path();
  EXPECT_THAT(r.messages, ElementsAreArray(without(all_messages(), GetParam().messages)));
  EXPECT_THAT(r.failures, ElementsAreArray(without(all_failures(), GetParam().failures)));
}

// The parameters key is not read on this path, so turning it on removes nothing.
INSTANTIATE_TEST_SUITE_P(
    all, helix_zirconridge_skip,
    ::testing::Values(skip_case{"helix_checker_ignore_outclk", {}, {"OPORT_MUST_NOT_BE_CONNECTED(4550)"}},
                      skip_case{"helix_checker_ignore_refclk", {"19822 zr prot_mode", "20724"}, {}},
                      skip_case{"helix_checker_ignore_permit_cal", {"20181 zr zr up"}, {}},
                      skip_case{"helix_checker_ignore_cascade_out", {}, {"OPORT_CAN_ONLY_DRIVE(14863, 199:14272)"}},
                      skip_case{"helix_checker_ignore_extclk_check", {"20076 zr v0", "20076 zr v1"}, {}},
                      skip_case{"helix_checker_ignore_lvds_outputs",
                                {"20375 lvds_clk[1] zr", "20375 loaden[1] zr", "22892 phout zr"}, {}},
                      skip_case{"helix_checker_ignore_parameters", {}, {}}),
    [](const auto& info) { return std::string(info.param.key); });

// A dynamic IOPLL of a protocol mode that runs the general path, failing every item of it but
// the used outputs and the sequencer.
class helix_dynamic_path : public helix_legality_paths {
 public:
  // PROTOCOL_MODE_BASIC runs the full general path. REF_CLK0 comes from an upstream IOPLL,
  // REF_CLK1 from a virtual-pin LCELL, the cascade output drives two IOPLLs and both external
  // clocks go to virtual pins.
  void SetUp() override {
    helix_legality_paths::SetUp();
    p = b.atom("dyn", "KELPIE_PH2_IOPLL", "IOPLL");
    host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_BASIC");
    host::netlist_builder::wire(pll("up"), k_data, p, port("DB_IPORT_REF_CLK0"), 0, 0);
    host::netlist_builder::wire(atom("vp", "LCELL"), 0, p, port("DB_IPORT_REF_CLK1"), 0, 0);
    host::cut::add_virtual_pin("vp");
    for (const char* down : {"d1", "d2"})
      host::netlist_builder::wire(p, port("DB_OPORT_OUT_CLK_CASCADE"), pll(down), port("DB_IPORT_REF_CLK0"), 0, 0);
    for (int index : {0, 1}) {
      const std::string name = "v" + std::to_string(index);
      host::netlist_builder::wire(p, port(("DB_OPORT_OUT_CLK_EXTERNAL" + std::to_string(index)).c_str()),
                                  atom(name, "IO_OBUF"), 0, 0, 0);
      host::cut::add_virtual_pin(name);
    }
    // Pads on each periphery output, phout on its last index.
    for (const auto& [output, index] : {std::pair{"DB_OPORT_OUT_CLK_PERIPH0", 0}, {"DB_OPORT_OUT_CLK_PERIPH1", 0},
                                        {"DB_OPORT_VCO_CLK", 7}, {"DB_OPORT_VCO_CLK_PERIPH", 0}})
      host::netlist_builder::wire(p, port(output), b.atom(std::string("pad_") + output, "IO_PAD"), 0, index, 0);
  }
  // Nine messages and no host rule failures: every item on this path reports by message. The
  // cascade output is one too, as 22883, unlike the rule on the numbered-port paths.
  static const std::vector<std::string>& all_messages() {
    static const std::vector<std::string> messages{
        "20521", "20181 dyn dyn up", "22883 dyn", "20076 dyn v0", "20076 dyn v1", "22892 outclk_periph[0] dyn",
        "22892 outclk_periph[1] dyn", "22892 phout dyn", "22892 phout_periph dyn"};
    return messages;
  }
  // Kept as a member so helix_dynamic_modes can change PROTOCOL_MODE on the atom after SetUp has
  // wired it.
  CDB_ATOM_NODE* p = nullptr;
};

TEST_F(helix_dynamic_path, runs_every_item_in_its_order) {
  const path_run r = run_path();
  EXPECT_FALSE(r.legal);
  // Eight settings read, refclk before outclk, which is the reverse of the numbered-port paths.
  // seq_connectivity and optimal_settings are read even though neither item fails here.
  EXPECT_THAT(r.settings,
              ElementsAre("helix_checker_ignore_refclk", "helix_checker_ignore_outclk",
                          "helix_checker_ignore_permit_cal", "helix_checker_ignore_cascade_out",
                          "helix_checker_ignore_extclk_check", "helix_checker_ignore_periphery_clock_outputs",
                          "helix_checker_ignore_iopll_seq_connectivity", "helix_checker_ignore_optimal_settings"));
  EXPECT_THAT(r.messages, ElementsAreArray(all_messages()));
  EXPECT_THAT(r.failures, IsEmpty());
}

class helix_dynamic_skip : public helix_dynamic_path, public ::testing::WithParamInterface<skip_case> {};

// Failures stay empty whatever key is on, since this path fails no host rule.
TEST_P(helix_dynamic_skip, takes_out_its_item_only) {
  setting(GetParam().key, true);
  const path_run r = run_path();
  EXPECT_THAT(r.messages, ElementsAreArray(without(all_messages(), GetParam().messages)));
  EXPECT_THAT(r.failures, IsEmpty());
}

// Each setting takes out every message of its item: both reference inputs, both external
// clocks, all four periphery outputs.
INSTANTIATE_TEST_SUITE_P(
    all, helix_dynamic_skip,
    ::testing::Values(skip_case{"helix_checker_ignore_refclk", {"20521"}, {}},
                      skip_case{"helix_checker_ignore_permit_cal", {"20181 dyn dyn up"}, {}},
                      skip_case{"helix_checker_ignore_cascade_out", {"22883 dyn"}, {}},
                      skip_case{"helix_checker_ignore_extclk_check", {"20076 dyn v0", "20076 dyn v1"}, {}},
                      skip_case{"helix_checker_ignore_periphery_clock_outputs",
                                {"22892 outclk_periph[0] dyn", "22892 outclk_periph[1] dyn", "22892 phout dyn",
                                 "22892 phout_periph dyn"},
                                {}},
                      skip_case{"helix_checker_ignore_lvds_outputs", {}, {}}),
    [](const auto& info) { return std::string(info.param.key); });

// The protocol modes that run a part of the path only.
struct dynamic_mode_case {
  const char* mode;
  std::vector<std::string> settings;
  std::vector<std::string> messages;
};
void PrintTo(const dynamic_mode_case& c, std::ostream* os) { *os << c.mode; }

class helix_dynamic_modes : public helix_dynamic_path, public ::testing::WithParamInterface<dynamic_mode_case> {};

// The mode is changed on the atom built by helix_dynamic_path's SetUp, so each mode sees the same
// failing wiring.
TEST_P(helix_dynamic_modes, run_their_items_in_order) {
  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", GetParam().mode);
  const path_run r = run_path();
  EXPECT_FALSE(r.legal);
  EXPECT_THAT(r.settings, ElementsAreArray(GetParam().settings));
  EXPECT_THAT(r.messages, ElementsAreArray(GetParam().messages));
}

// DIEBUS and DIEBUS_FABRIC read only refclk and post only 20521. EMIF and LVDS read only the
// sequencer and the LVDS cascading-reference settings and post 22261 twice. Neither group reads
// outclk, so unused outputs are not reported.
INSTANTIATE_TEST_SUITE_P(
    all, helix_dynamic_modes,
    ::testing::Values(
        dynamic_mode_case{"PROTOCOL_MODE_DIEBUS", {"helix_checker_ignore_refclk"}, {"20521"}},
        dynamic_mode_case{"PROTOCOL_MODE_DIEBUS_FABRIC", {"helix_checker_ignore_refclk"}, {"20521"}},
        dynamic_mode_case{"PROTOCOL_MODE_EMIF_MODE",
                          {"helix_checker_ignore_iopll_seq_connectivity",
                           "helix_checker_ignore_cascading_pll_driving_lvds"},
                          {"22261", "22261"}},
        dynamic_mode_case{"PROTOCOL_MODE_LVDS_MODE",
                          {"helix_checker_ignore_iopll_seq_connectivity",
                           "helix_checker_ignore_cascading_pll_driving_lvds"},
                          {"22261", "22261"}}),
    [](const auto& info) { return std::string(info.param.mode); });

// ---- a legal atom of each path, and one item of it made to fail ----------------------------

// The verdict is the AND of every item's: a legal atom is legal, and one failing item makes
// it illegal however many pass after it.
struct one_item_case {
  const char* name;
  const char* kind;  // MARLOW_IOPLL, ZIRCONRIDGE_IOPLL or KELPIE_PH2_IOPLL
  int prot_mode;     // of the types with numbered ports
  const char* mode;  // PROTOCOL_MODE of the dynamic IOPLL
  // A plain function pointer, so cases stay aggregate values; it receives the fixture for building
  // atoms.
  void (*change)(helix_legality_paths&, CDB_ATOM_NODE*);  // null: the legal atom as it is
  const char* skip;  // a setting turned on, or null
  std::vector<std::string> messages;
  std::vector<std::string> failures;
};
void PrintTo(const one_item_case& c, std::ostream* os) { *os << c.name; }

class helix_path_verdict : public helix_legality_paths, public ::testing::WithParamInterface<one_item_case> {
 public:
  // An output clock into a register and, on the types with numbered ports, the selected
  // reference 3164[0] from an input buffer; type 256 with counters and frequencies in range.
  CDB_ATOM_NODE* legal_atom(const one_item_case& c) {
    CDB_ATOM_NODE* p = b.atom("pll", c.kind, "IOPLL");
    if (c.mode) {
      host::netlist_builder::enum_param(p, "PROTOCOL_MODE", c.mode);
      drive(p, atom("reg", "FF"), 0, 0, port("DB_OPORT_OUT_CLK"));
      return p;
    }
    set_enum(p, 1650, c.prot_mode);
    set_enum(p, 1662, 1);  // the IOPLL type of type 101: outclk 0 and 8 unused
    drive(p, atom("reg", "FF"), 0, 0, k_oport_outclk, 1);
    drive(b.atom("pin", "IO_IBUF"), p, k_iport_refclk, 0, k_oport_buffer_data);
    // Only type 256 checks counters and frequencies, so only it gets the legal parameters.
    if (cdb_atom_type_number(p) == CDB_ATOM_MARLOW_IOPLL_ENUM) test::set_legal_marlow_parameters(p);
    return p;
  }
  static void lvds_clk_into_a_register(helix_legality_paths& t, CDB_ATOM_NODE* p) {
    // A register on lvds_clk index 0 posts 20375 on the marlow path.
    drive(p, t.atom("ff", "FF"), 0, 0, k_oport_lvds_clk, 0);
  }
  static void cascade_input_driven(helix_legality_paths& t, CDB_ATOM_NODE* p) {
    // Drives the cascade input from an upstream IOPLL, which protocol mode 3 requires besides the
    // reference.
    drive(t.pll("up"), p, k_iport_cascade);
  }
  // Both inputs driven, but the reference's input buffer is a virtual pin: no rule fails,
  // the refclk check alone says no.
  static void virtual_reference_in_protocol_mode_3(helix_legality_paths& t, CDB_ATOM_NODE* p) {
    cascade_input_driven(t, p);
    host::cut::add_virtual_pin("pin");
  }
  static void refclk0_from_logic(helix_legality_paths& t, CDB_ATOM_NODE* p) {
    // Drives REF_CLK0 from core logic. In LVDS mode this is rejected unless the
    // cascading_pll_driving_lvds setting is on.
    drive(t.atom("core", "LCELL"), p, port("DB_IPORT_REF_CLK0"));
  }
  static void virtual_refclk0(helix_legality_paths& t, CDB_ATOM_NODE* p) {
    // Unlike refclk0_from_logic, the source is also a virtual pin, which the refclk check reports
    // as 20521.
    drive(t.atom("vp", "LCELL"), p, port("DB_IPORT_REF_CLK0"));
    host::cut::add_virtual_pin("vp");
  }
  // The lock output reaches a byte whose calibration bus is not wired.
  static void unwired_sequencer(helix_legality_paths& t, CDB_ATOM_NODE* p) {
    // The lock output reaches the byte control, which drives the byte's train reset. The byte is
    // left unwired otherwise, so the SEQ_TO_ATOM rule fails from "pll" to "byte".
    const helix_seq_ports& ports = helix_legality_seq_ports();
    CDB_ATOM_NODE* control = t.b.atom("ctl", "BYTE_CTL", "KELPIE_BYTE_CONTROL");
    host::netlist_builder::wire(p, ports.oport_lock, control, ports.iport_phyctrl_pll_lock);
    host::netlist_builder::wire(control, ports.oport_phyctrl_trainreset, t.b.atom("byte", "KELPIE_BYTE"),
                                ports.iport_phy_trainreset);
  }
};

// The skip key is set before the atom is built, and the change is applied after the legal wiring.
// The verdict must follow from the messages and failures alone, so one failing item makes the atom
// illegal.
TEST_P(helix_path_verdict, is_the_and_of_its_items) {
  const one_item_case& c = GetParam();
  if (c.skip) setting(c.skip, true);
  CDB_ATOM_NODE* p = legal_atom(c);
  if (c.change) c.change(*this, p);
  const path_run r = run_path();
  EXPECT_EQ(r.legal, c.messages.empty() && c.failures.empty());
  EXPECT_THAT(r.messages, ElementsAreArray(c.messages));
  EXPECT_THAT(r.failures, ElementsAreArray(c.failures));
}

// Names the atoms "pll" and "byte" built by legal_atom and unwired_sequencer.
const std::string k_sequencer = "SEQ_TO_ATOM(pll, byte)";

// Mode 2 posts 19822 for a reference on 3164[0] on both numbered-port types. Mode 3 is legal only
// with both inputs driven. The last two cases show each dynamic-mode setting removing its own
// failure.
INSTANTIATE_TEST_SUITE_P(
    all, helix_path_verdict,
    ::testing::Values(
        one_item_case{"marlow_legal", "MARLOW_IOPLL", 1, nullptr, nullptr, nullptr, {}, {}},
        one_item_case{"marlow_reference_in_protocol_mode_2", "MARLOW_IOPLL", 2, nullptr, nullptr, nullptr,
                      {"19822 pll prot_mode"}, {}},
        one_item_case{"marlow_lvds_clk_into_a_register", "MARLOW_IOPLL", 1, nullptr,
                      helix_path_verdict::lvds_clk_into_a_register, nullptr, {"20375 lvds_clk[0] pll"}, {}},
        one_item_case{"marlow_protocol_mode_3_with_both_inputs_driven", "MARLOW_IOPLL", 3, nullptr,
                      helix_path_verdict::cascade_input_driven, nullptr, {}, {}},
        one_item_case{"marlow_protocol_mode_3_with_a_virtual_pin_on_the_reference", "MARLOW_IOPLL", 3, nullptr,
                      helix_path_verdict::virtual_reference_in_protocol_mode_3, nullptr, {"20521"}, {}},
        one_item_case{"zirconridge_legal", "ZIRCONRIDGE_IOPLL", 1, nullptr, nullptr, nullptr, {}, {}},
        one_item_case{"zirconridge_reference_in_protocol_mode_2", "ZIRCONRIDGE_IOPLL", 2, nullptr, nullptr, nullptr,
                      {"19822 pll prot_mode"}, {}},
        one_item_case{"dynamic_legal", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_BASIC", nullptr, nullptr, {}, {}},
        one_item_case{"dynamic_virtual_pin_on_refclk0", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_BASIC",
                      helix_path_verdict::virtual_refclk0, nullptr, {"20521"}, {}},
        one_item_case{"dynamic_sequencer", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_BASIC",
                      helix_path_verdict::unwired_sequencer, nullptr, {}, {k_sequencer}},
        one_item_case{"diebus_virtual_pin_on_refclk0", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_DIEBUS",
                      helix_path_verdict::virtual_refclk0, nullptr, {"20521"}, {}},
        one_item_case{"emif_sequencer", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_EMIF_MODE",
                      helix_path_verdict::unwired_sequencer, nullptr, {}, {k_sequencer}},
        one_item_case{"emif_sequencer_skipped", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_EMIF_MODE",
                      helix_path_verdict::unwired_sequencer, "helix_checker_ignore_iopll_seq_connectivity", {}, {}},
        one_item_case{"lvds_reference_from_logic_skipped", "KELPIE_PH2_IOPLL", 0, "PROTOCOL_MODE_LVDS_MODE",
                      helix_path_verdict::refclk0_from_logic, "helix_checker_ignore_cascading_pll_driving_lvds", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
