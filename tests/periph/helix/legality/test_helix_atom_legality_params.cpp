// Parameter limits of a type-256 IOPLL: counter divisions, counter frequencies against the
// VCO, frequency limits by speed grade, and the feedback multiplexers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "periph/helix/helix_netlist_fixture.h"
#include "periph/helix/legality/legal_marlow_iopll.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_legality.h"
#include "periph/helix/legality/helix_atom_legality.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using test::k_mhz;

// Each test starts on a speed-grade-6 device with one MARLOW IOPLL named pll that holds the legal
// parameters, then changes single attributes to push one limit.
class helix_iopll_params : public test::helix_netlist_test {
 protected:
  void SetUp() override {
    helix_netlist_test::SetUp();
    grade(6);
    make_iopll("pll");
  }

 public:
  // Replaces `iopll` with a new atom. Earlier atoms stay in the netlist, but the setters below
  // write only to the latest one.
  void make_iopll(const std::string& name) {
    iopll = b.atom(name, "MARLOW_IOPLL", "IOPLL");
    test::set_legal_marlow_parameters(iopll);
  }

  // Registers part 7 with this single speed grade and opens it, so a later call switches the
  // current grade within a test.
  static void grade(int speed_grade) {
    host::dev::add_part(host::dev::part(7, 15).with_speed_grades({speed_grade}));
    host::dev::open_device(DEV_DEVICE_ENUM{7});
  }
  void set_int(int attribute, std::int64_t value) { cga_current_interface()->set_int_data(iopll, attribute, value); }
  void set_bool(int attribute, bool value) { cga_current_interface()->set_bool_data(iopll, attribute, value); }
  void set_enum(int attribute, int value) { cga_current_interface()->set_enum_data(iopll, attribute, value); }
  void set_time(int attribute, std::int64_t hz) { cga_current_interface()->set_time_data(iopll, attribute, {hz}); }

  // The parameter texts of the posted 19822 errors, in order.
  static std::vector<std::string> parameters() {
    std::vector<std::string> out;
    for (const auto& m : host::msg::posted()) {
      EXPECT_EQ(m.id, 19822u);
      const auto from = m.text.find(" : ") + 3;
      out.push_back(m.text.substr(from, m.text.find(". The IOPLL") - from));
    }
    return out;
  }

  CDB_ATOM_NODE* iopll = nullptr;
  CUT_ATOM_LEGALITY legality;
};

TEST_F(helix_iopll_params, message_text) {
  // A counter's two counts add up to its division: 1 + 1 gives M 2, outside the 4 to 160 that the
  // counters table accepts.
  set_int(549, 1);
  set_int(550, 1);
  EXPECT_FALSE(helix_check_counters(&legality, iopll));
  const auto posted = host::msg::posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kind, MSG_KIND::ERROR);
  EXPECT_EQ(posted[0].key, "EHELIX_ILLEGAL_IOPLL_PARAMETER");
  EXPECT_EQ(posted[0].text,
            "For IOPLL \"pll\", the following parameter was set incorrectly : M Counter. The IOPLL must be "
            "instantiated using Joinery, and the IOPLL IP files cannot be changed after generation.");
}

TEST_F(helix_iopll_params, counters) {
  // Each row holds a setup, the 19822 parameter names it should post, and whether a host rule
  // should fail without any message.
  struct row {
    const char* name;
    std::function<void(helix_iopll_params&)> set;
    std::vector<std::string> errors;
    bool rule_failed = false;
  };
  // Divisions are sums of two counts: M 3 (1+2) and M 161 (80+81) fail, while M 4 and M 160 pass.
  // N runs 1 to 110, and a C counter may reach 510 (500+10) but not 511. In feedback modes 7 and 8
  // (enum 1655), attribute 447 is also checked as M.
  const row rows[] = {
      {"legal", [](auto&) {}, {}},
      {"M 3", [](auto& t) { t.set_int(549, 1); t.set_int(550, 2); }, {"M Counter"}},
      {"M 4", [](auto& t) { t.set_int(549, 2); t.set_int(550, 2); }, {}},
      {"M 160", [](auto& t) { t.set_int(549, 80); t.set_int(550, 80); }, {}},
      {"M 161", [](auto& t) { t.set_int(549, 80); t.set_int(550, 81); }, {"M Counter"}},
      {"M bypassed divides by 1", [](auto& t) { t.set_bool(1047, true); }, {"M Counter"}},
      {"feedback 7 takes 447", [](auto& t) { t.set_enum(1655, 7); t.set_int(549, 0); t.set_int(447, 10); }, {}},
      {"feedback 8, 447 too big", [](auto& t) { t.set_enum(1655, 8); t.set_int(447, 161); }, {"M Counter"}},
      {"N 0", [](auto& t) { t.set_int(547, 0); }, {"N Counter"}},
      {"N 110", [](auto& t) { t.set_int(547, 110); }, {}},
      {"N 111", [](auto& t) { t.set_int(547, 111); }, {"N Counter"}},
      {"C3 0", [](auto& t) { t.set_int(569, 0); t.set_int(568, 0); }, {"C3 counter"}},
      {"C8 511", [](auto& t) { t.set_int(589, 500); t.set_int(588, 11); }, {"C8 counter"}},
      {"C8 510", [](auto& t) { t.set_int(589, 500); t.set_int(588, 10); }, {}},
      {"C2 bypassed", [](auto& t) { t.set_int(565, 0); t.set_int(564, 0); t.set_bool(1071, true); }, {}},
      {"M, N and C5 all reported", [](auto& t) { t.set_int(549, 0); t.set_int(550, 0); t.set_int(547, 0); t.set_int(577, 600); },
       {"M Counter", "N Counter", "C5 counter"}},
      // d = 2, VCO 1e9: within the tolerance of 1e6 counts.
      {"C0 frequency consistent", [](auto& t) { t.set_bool(920, true); t.set_time(74, 500'500'000); }, {}},
      {"C0 frequency off", [](auto& t) { t.set_bool(920, true); t.set_time(74, 501'500'001); }, {"C0 counter"}},
      {"C1 frequency off, check flag off", [](auto& t) { t.set_time(75, 900'000'000); }, {}},
      // d = 1 at 1000 MHz is above grade 6's 900 MHz: the host rule fails, no message.
      {"C4 above the grade cap", [](auto& t) { t.set_int(573, 1); t.set_int(572, 0); t.set_bool(950, true);
         t.set_time(118, 1000 * k_mhz); }, {}, true},
      {"C0 above the grade cap", [](auto& t) { t.set_int(557, 1); t.set_int(556, 0); t.set_bool(920, true);
         t.set_time(74, 1000 * k_mhz); }, {}, true},
  };
  // Each row gets a new IOPLL named after the row and a new record, so no row sees another's
  // settings or failures.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    host::msg::clear();
    make_iopll(r.name);
    CUT_ATOM_LEGALITY l;
    r.set(*this);
    const bool legal = helix_check_counters(&l, iopll);
    // Legal only when no 19822 was posted and no host rule failed.
    EXPECT_EQ(legal, r.errors.empty() && !r.rule_failed);
    EXPECT_THAT(parameters(), ElementsAreArray(r.errors));
    // Messages and host rules are independent: an out-of-range count posts 19822 but leaves the
    // record legal.
    EXPECT_EQ(l.is_legal(), !r.rule_failed);
  }
}

// Each output counter by its own parameters: the two counts, the bypass, the output
// frequency checked against the VCO when its flag is set, and the grade's cap on that
// frequency (for C0 to C3 only while no lvds_clk output is used).
struct counter_case {
  const char* name;
  // Attribute numbers of the counter: the two counts, the bypass flag, the output frequency and
  // the frequency-check flag.
  int count_a, count_b, bypass, frequency, check;
  // Whether the grade cap still holds once an lvds_clk output is used; true for C4 to C8 only.
  bool capped_with_lvds;
};
void PrintTo(const counter_case& c, std::ostream* os) { *os << c.name; }

class helix_output_counter : public helix_iopll_params, public ::testing::WithParamInterface<counter_case> {
 protected:
  // The counter's verdict and the 19822 parameters and host rules it failed.
  struct outcome {
    bool legal;
    std::vector<std::string> parameters;
    std::vector<std::string> failures;
    // Defaulted equality lets EXPECT_EQ compare whole outcomes; the stream operator prints them
    // when they differ.
    friend bool operator==(const outcome&, const outcome&) = default;
    friend std::ostream& operator<<(std::ostream& os, const outcome& o) {
      os << (o.legal ? "legal" : "illegal");
      for (const std::string& p : o.parameters) os << " [" << p << "]";
      for (const std::string& f : o.failures) os << " {" << f << "}";
      return os;
    }
  };
  // Clears messages and uses a fresh record on each call, so every outcome reflects only the
  // current settings.
  outcome checked() {
    host::msg::clear();
    CUT_ATOM_LEGALITY l;
    const bool legal = helix_check_counters(&l, iopll);
    return {legal, parameters(), l.failures()};
  }
};

TEST_P(helix_output_counter, is_read_from_its_own_parameters) {
  const counter_case& c = GetParam();
  // The host rule expected when this counter's frequency passes grade 6's 900 MHz cap, for example
  // TIME_PARAM_VALUE(74, 0, 900000000) for C0.
  const std::string cap = "TIME_PARAM_VALUE(" + std::to_string(c.frequency) + ", 0, 900000000)";
  // Division 600: out of range, unless bypassed.
  set_int(c.count_a, 300);
  set_int(c.count_b, 300);
  EXPECT_EQ(checked(), (outcome{false, {c.name}, {}}));
  set_bool(c.bypass, true);
  EXPECT_EQ(checked(), (outcome{true, {}, {}}));
  // Division 2 at a VCO of 1000 MHz: 500 MHz is consistent, 400 MHz is not (only with the flag).
  set_bool(c.bypass, false);
  set_int(c.count_a, 1);
  set_int(c.count_b, 1);
  set_time(c.frequency, 400 * k_mhz);
  EXPECT_EQ(checked(), (outcome{true, {}, {}}));
  // With the check flag on, 1000 / 2 = 500 MHz is expected. 400 MHz is 100 MHz off, far beyond the
  // 1 MHz tolerance.
  set_bool(c.check, true);
  EXPECT_EQ(checked(), (outcome{false, {c.name}, {}}));
  set_time(c.frequency, 500 * k_mhz);
  EXPECT_EQ(checked(), (outcome{true, {}, {}}));
  // Division 1 at 1000 MHz: above grade 6's cap.
  set_int(c.count_b, 0);
  set_time(c.frequency, 1000 * k_mhz);
  // The cap fails as a host rule only, with no 19822 message, because 1000 / 1 matches the
  // frequency.
  EXPECT_EQ(checked(), (outcome{false, {}, {cap}}));
  // Index 0 of output 14862 feeds an LVDS_TX, which uses an lvds_clk output and lifts the cap for
  // C0 to C3.
  host::netlist_builder::output(iopll, 14862, 0)->connect(host::netlist_builder::input(b.atom("ser", "LVDS_TX"), 1));
  EXPECT_EQ(checked(), c.capped_with_lvds ? (outcome{false, {}, {cap}}) : (outcome{true, {}, {}}));
}

// Test names are the first two characters of each case name, C0 to C8.
INSTANTIATE_TEST_SUITE_P(all, helix_output_counter,
                         ::testing::Values(counter_case{"C0 counter", 557, 556, 1067, 74, 920, false},
                                           counter_case{"C1 counter", 561, 560, 1069, 75, 915, false},
                                           counter_case{"C2 counter", 565, 564, 1071, 76, 918, false},
                                           counter_case{"C3 counter", 569, 568, 1073, 77, 942, false},
                                           counter_case{"C4 counter", 573, 572, 1075, 118, 950, true},
                                           counter_case{"C5 counter", 577, 576, 1077, 119, 919, true},
                                           counter_case{"C6 counter", 581, 580, 1079, 120, 949, true},
                                           counter_case{"C7 counter", 585, 584, 1081, 121, 941, true},
                                           counter_case{"C8 counter", 589, 588, 1083, 122, 943, true}),
                         [](const auto& info) { return std::string(1, info.param.name[0]) + info.param.name[1]; });

// The VCO of 1000 MHz against a counter's frequency times its division, with 1e6 counts of
// tolerance on both sides of both comparisons: each bound holds exactly and fails one count
// past it.
TEST_F(helix_iopll_params, counter_frequency_tolerance_at_both_bounds) {
  const struct {
    int division;
    std::int64_t frequency;
    bool legal;
  } rows[] = {
      {2, 498'499'999, false}, {2, 498'500'000, true}, {2, 501'500'000, true}, {2, 501'500'001, false},
      {4, 248'749'999, false}, {4, 248'750'000, true}, {4, 251'250'000, true}, {4, 251'250'001, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.division) + " " + std::to_string(r.frequency));
    host::msg::clear();
    // Splits the division into two equal counts: 2 becomes 1+1, and 4 becomes 2+2.
    set_int(557, r.division / 2);
    set_int(556, r.division / 2);
    set_bool(920, true);
    // At division 2 the rows fit (f + 1e6) * 2 >= 1e9 - 1e6, giving f >= 498,500,000, and (f -
    // 1e6) * 2 <= 1e9 + 1e6, giving f <= 501,500,000. Division 4 gives 248,750,000 to 251,250,000
    // the same way.
    set_time(74, r.frequency);
    CUT_ATOM_LEGALITY l;
    EXPECT_EQ(helix_check_counters(&l, iopll), r.legal);
    EXPECT_THAT(parameters(), r.legal ? std::vector<std::string>{} : std::vector<std::string>{"C0 counter"});
  }
}

TEST_F(helix_iopll_params, used_lvds_clk_lifts_the_cap_of_c0_to_c3_only) {
  for (int c : {0, 4}) {
    // C0 and C4 are both set to division 1 at 1000 MHz with their check flags on, so each is
    // consistent with the VCO but above the 900 MHz cap.
    const int count = c == 0 ? 557 : 573, other = c == 0 ? 556 : 572, flag = c == 0 ? 920 : 950;
    const int freq = c == 0 ? 74 : 118;
    set_int(count, 1);
    set_int(other, 0);
    set_bool(flag, true);
    set_time(freq, 1000 * k_mhz);
  }
  host::netlist_builder::output(iopll, 14862, 1)->connect(host::netlist_builder::input(b.atom("ser", "LVDS_TX"), 1));
  EXPECT_FALSE(helix_check_counters(&legality, iopll));
  // With lvds_clk used, only C4's cap (output 118) fails, and C0's is lifted. No message is
  // posted, since both frequencies match the VCO.
  EXPECT_THAT(legality.failures(), ElementsAre("TIME_PARAM_VALUE(118, 0, 900000000)"));
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

TEST_F(helix_iopll_params, frequency_limits_by_speed_grade) {
  struct row {
    int grade;
    std::int64_t vco_max, refclk_max, extclk_max;
  };
  // Maxima in MHz of VCO, reference clock and external clock per grade. Grade 47 shares grade 12's
  // limits.
  const row rows[] = {{1, 1600, 1100, 800}, {6, 1434, 900, 720}, {12, 1280, 750, 650}, {47, 1280, 750, 650}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.grade);
    const auto run = [&](std::int64_t vco, std::int64_t refclk, std::int64_t extclk) {
      host::msg::clear();
      CUT_ATOM_LEGALITY l;
      grade(r.grade);
      set_time(78, vco);
      set_time(8, refclk);
      set_bool(946, true);
      // Turns on the second external clock (946) with selector 5, which reads output 119, the C5
      // frequency.
      set_enum(1660, 5);
      set_time(119, extclk);
      const bool legal = helix_check_frequencies(&l, iopll);
      return std::pair{legal, parameters()};
    };
    EXPECT_EQ(run(r.vco_max * k_mhz, r.refclk_max * k_mhz, r.extclk_max * k_mhz),
              (std::pair{true, std::vector<std::string>{}}));
    // The minima of 600 MHz VCO and 10 MHz reference, with an external clock of 0, pass.
    EXPECT_EQ(run(600 * k_mhz, 10 * k_mhz, 0), (std::pair{true, std::vector<std::string>{}}));
    // One count past each maximum, or one below each minimum, fails both VCO and reference with a
    // 19822 apiece.
    EXPECT_EQ(run(r.vco_max * k_mhz + 1, r.refclk_max * k_mhz + 1, r.extclk_max * k_mhz),
              (std::pair{false, std::vector<std::string>{"vco_frequency", "reference_clock_frequency"}}));
    EXPECT_EQ(run(600 * k_mhz - 1, 10 * k_mhz - 1, r.extclk_max * k_mhz),
              (std::pair{false, std::vector<std::string>{"vco_frequency", "reference_clock_frequency"}}));
    // The external clock's rule carries no message.
    EXPECT_EQ(run(1000 * k_mhz, 100 * k_mhz, r.extclk_max * k_mhz + 1),
              (std::pair{false, std::vector<std::string>{}}));
  }
}

TEST_F(helix_iopll_params, unverified_vco_frequency_setting) {
  for (int g : {1, 6, 12, 47}) {
    SCOPED_TRACE(g);
    grade(g);
    // 2000 MHz is above every grade's VCO maximum, so only the setting lets it pass. The setting
    // is turned off again before the next grade.
    set_time(78, 2000 * k_mhz);
    CUT_ATOM_LEGALITY off;
    EXPECT_FALSE(helix_check_frequencies(&off, iopll));
    setting("iopll_allow_unverified_vco_frequency", true);
    CUT_ATOM_LEGALITY on;
    EXPECT_TRUE(helix_check_frequencies(&on, iopll));
    setting("iopll_allow_unverified_vco_frequency", false);
  }
}

TEST_F(helix_iopll_params, external_clock_selector_outside_the_counters_is_not_checked) {
  set_bool(940, true);
  // Selectors outside 0 to 8 pick no counter, so they pass and leave no rule.
  for (int selector : {9, -1}) {
    set_enum(1659, selector);
    EXPECT_TRUE(helix_check_periph_counter_frequency(&legality, 1659, 940, iopll));
  }
  EXPECT_THAT(legality.failures(), IsEmpty());
  set_enum(1659, 0);
  // Selector 0 reads C0's output 74, and 721 MHz is one MHz over grade 6's 720 MHz external clock
  // limit.
  set_time(74, 721 * k_mhz);
  EXPECT_FALSE(helix_check_periph_counter_frequency(&legality, 1659, 940, iopll));
  EXPECT_THAT(legality.failures(), ElementsAre("TIME_PARAM_VALUE(74, 0, 720000000)"));
}

// Every selector up to 8 takes its own counter's output: C0 to C3, then C4 to C8.
TEST_F(helix_iopll_params, external_clock_selector_checks_the_output_of_its_counter) {
  set_bool(940, true);
  const int outputs[] = {74, 75, 76, 77, 118, 119, 120, 121, 122};
  for (int selector = 0; selector <= 8; ++selector) {
    SCOPED_TRACE(selector);
    const int output = outputs[selector];
    set_enum(1659, selector);
    set_time(output, 721 * k_mhz);
    CUT_ATOM_LEGALITY l;
    EXPECT_FALSE(helix_check_periph_counter_frequency(&l, 1659, 940, iopll));
    EXPECT_THAT(l.failures(), ElementsAre("TIME_PARAM_VALUE(" + std::to_string(output) + ", 0, 720000000)"));
  }
}

// The first external clock over its limit keeps the verdict false, though the second is not
// checked at all.
TEST_F(helix_iopll_params, the_first_external_clock_fails_the_frequencies_alone) {
  set_bool(940, true);
  set_enum(1659, 0);
  set_time(74, 721 * k_mhz);
  set_bool(946, true);
  // Selector 9 on the second external clock picks no counter.
  set_enum(1660, 9);
  EXPECT_FALSE(helix_check_frequencies(&legality, iopll));
  EXPECT_THAT(legality.failures(), ElementsAre("TIME_PARAM_VALUE(74, 0, 720000000)"));
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

TEST_F(helix_iopll_params, speed_grade) {
  host::dev::add_part(host::dev::part(9, 15).with_part_enum(DEV_PART_GENERIC).with_speed_grades({6}));
  host::dev::open_device(DEV_DEVICE_ENUM{9});
  // A generic part reports speed grade 1, although its grade list holds 6.
  EXPECT_EQ(helix_get_speed_grade(), 1);
  grade(12);
  EXPECT_EQ(helix_get_speed_grade(), 12);
}

TEST_F(helix_iopll_params, unknown_speed_grade) {
  // Grade 2 is in none of the limit tables, so each check raises an internal error with its own
  // text.
  grade(2);
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_frequencies(&legality, iopll); }).text,
            "Invalid device speedgrade");
  EXPECT_TRUE(legality.is_legal());  // no rule was built before the error
  // C0's check flag and a frequency are set so that helix_check_counters reaches its grade error.
  set_bool(920, true);
  set_time(74, 500 * k_mhz);
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_counters(&legality, iopll); }).text,
            "Invalid part speed grade in IOPLL legality checks");
  set_bool(940, true);
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_periph_counter_frequency(&legality, 1659, 940, iopll); })
                .text,
            "Invalid part speed grade in IOPLL legality check.");
}

TEST_F(helix_iopll_params, feedback_muxes) {
  struct row {
    int mode, mux_1, mux_2;
  };
  // Each feedback mode (enum 1655) allows one pair of settings for muxes 56386 and 56387.
  const row legal_rows[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 2, 0},
                            {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 1}, {9, 0, 0}};
  for (const row& r : legal_rows) {
    SCOPED_TRACE(r.mode);
    host::msg::clear();
    set_enum(1655, r.mode);
    set_enum(56386, r.mux_1);
    set_enum(56387, r.mux_2);
    EXPECT_TRUE(helix_check_feedback_muxes(iopll));
    set_enum(56386, r.mux_1 + 1);
    EXPECT_FALSE(helix_check_feedback_muxes(iopll));
    set_enum(56387, 1 - r.mux_2);
    EXPECT_FALSE(helix_check_feedback_muxes(iopll));
    // Three messages: mux_1 from the second check, then mux_1 and mux_2 from the third, which
    // still has mux_1 wrong.
    EXPECT_THAT(parameters(), ElementsAre("pll_fbclk_mux_1", "pll_fbclk_mux_1", "pll_fbclk_mux_2"));
  }
}

TEST_F(helix_iopll_params, only_type_256) {
  CDB_ATOM_NODE* other = b.atom("zr", "ZIRCONRIDGE_IOPLL", "IOPLL");
  // Any IOPLL other than MARLOW trips this assertion in module HELIX, in each of the three checks.
  const std::string text = "atom->get_atom_type() == CDB_ATOM_MARLOW_IOPLL_ENUM";
  for (const auto& check : std::vector<std::function<void()>>{[&] { helix_check_counters(&legality, other); },
                                                              [&] { helix_check_frequencies(&legality, other); },
                                                              [&] { helix_check_feedback_muxes(other); }}) {
    const auto e = test::expect_internal_error(check);
    EXPECT_EQ(e.text, text);
    EXPECT_EQ(e.module, "HELIX");
  }
}

}  // namespace
