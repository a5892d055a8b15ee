/*
 * Range and frequency checks on a Marlow IOPLL's parameters, read through the current cga
 * interface. The M, N and C0 to C8 divisions each come from a high and a low count unless
 * bypassed, and each must lie within a fixed range. A C counter whose frequency check is on must
 * also agree with the VCO frequency and may be capped by speed grade. The frequency caps come from
 * small tables indexed by speed grade and are applied as host time-range rules, which turn the
 * legality false; the range and mux checks post numbered messages themselves.
 */
#include <cstdint>
#include <iterator>

#include "host/device/dev.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_legality.h"
#include "host/runtime/cfg.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"

namespace {

// Says where one counter's values live on the atom. M and N have no output frequency and never
// reach helix_check_counter, so only the C counters use the last three fields.
struct counter_params {
  const char* name;
  int count_hi;
  int count_lo;
  int bypass;
  int output_frequency;  // -1: none
  int frequency_check;   // -1: none
  bool capped_with_lvds;  // capped even when an lvds_clk output is used
};

constexpr counter_params k_m{"M Counter", k_attr_m_count_hi, k_attr_m_count_lo, k_attr_m_bypass, -1, -1, false};
constexpr counter_params k_n{"N Counter", k_attr_n_count_hi, k_attr_n_count_lo, k_attr_n_bypass, -1, -1, false};
constexpr counter_params output_counter(const char* name, int c, bool capped_with_lvds) {
  return {name, k_attr_c_count_hi[c], k_attr_c_count_lo[c], k_attr_c_bypass[c], k_time_c_output_frequency[c],
          k_attr_c_frequency_check[c], capped_with_lvds};
}
// C4 to C8 keep the grade cap even when an lvds_clk output is used; C0 to C3 drop it then.
constexpr counter_params k_c[] = {
    output_counter("C0 counter", 0, false), output_counter("C1 counter", 1, false),
    output_counter("C2 counter", 2, false), output_counter("C3 counter", 3, false),
    output_counter("C4 counter", 4, true),  output_counter("C5 counter", 5, true),
    output_counter("C6 counter", 6, true),  output_counter("C7 counter", 7, true),
    output_counter("C8 counter", 8, true),
};
// Allowed division ranges, inclusive at both ends.
constexpr int k_min_m = 4, k_max_m = 160, k_min_n = 1, k_max_n = 110, k_min_c = 1, k_max_c = 510;

// The frequency tolerance of a counter against the VCO, in counts of the time values.
constexpr std::int64_t k_tolerance = 1'000'000;

// Maxima of one quantity by speed grade 1, 6, 12 or 47.
struct grade_limits {
  const char* grade_1;
  const char* grade_6;
  const char* grade_12_47;
};
// The limits are kept as text and parsed by time_of each time a check uses them.
constexpr grade_limits k_vco_max{"1600000000 Hz", "1434000000 Hz", "1280000000 Hz"};
constexpr grade_limits k_refclk_max{"1100000000 Hz", "900000000 Hz", "750000000 Hz"};
constexpr grade_limits k_counter_max{"1100000000 Hz", "900000000 Hz", "750000000 Hz"};
constexpr grade_limits k_extclk_max{"800000000 Hz", "720000000 Hz", "650000000 Hz"};
constexpr const char* k_vco_min = "600000000 Hz";
constexpr const char* k_vco_unverified_max = "2500000000 Hz";
constexpr const char* k_refclk_min = "10000000 Hz";
constexpr const char* k_zero_hz = "0 Hz";

// The grade's maximum; null for a grade the table does not know.
const char* grade_maximum(const grade_limits& limits, int grade) {
  // Grades 12 and 47 share one column, and any other grade gives null, which every caller turns
  // into an internal error.
  switch (grade) {
    case 1: return limits.grade_1;
    case 6: return limits.grade_6;
    case 12:
    case 47: return limits.grade_12_47;
    default: return nullptr;
  }
}

BIG_TIME time_of(const char* text) {
  BIG_TIME t;
  t.set_time(text, true);
  return t;
}

// Each reader starts from 0 or false, and that stays the answer unless the interface writes a
// value.
std::int64_t int_data(const CDB_ATOM_NODE* atom, int attribute) {
  std::int64_t v = 0;
  cga_current_interface()->get_int_data(atom, attribute, &v);
  return v;
}
bool bool_data(const CDB_ATOM_NODE* atom, int attribute) {
  bool v = false;
  cga_current_interface()->get_bool_data(atom, attribute, &v);
  return v;
}
BIG_TIME time_data(const CDB_ATOM_NODE* atom, int attribute) {
  BIG_TIME v{std::int64_t{0}};
  cga_current_interface()->get_time_data(atom, attribute, &v);
  return v;
}

// A bypassed counter divides by 1 whatever its counts; without bypass, hi 3 and lo 2 divide by 5.
std::int64_t division(const CDB_ATOM_NODE* atom, int count_hi, int count_lo, int bypass) {
  return bool_data(atom, bypass) ? 1 : int_data(atom, count_hi) + int_data(atom, count_lo);
}

void post_parameter(const CDB_ATOM_NODE* atom, const std::string& parameter) {
  helix_post(helix_msg_illegal_iopll_parameter(atom->get_string_hpath(), parameter));
}

void require_marlow_iopll(const CDB_ATOM_NODE* atom) {
  if (cdb_atom_type_number(atom) != CDB_ATOM_MARLOW_IOPLL_ENUM)
    LIB_INTERNAL_ERROR("atom->get_atom_type() == CDB_ATOM_MARLOW_IOPLL_ENUM");
}

// True when lvds_clk output index 0 or 1 has a connection.
bool lvds_clk_used(const CDB_ATOM_NODE* atom) {
  for (int index : {0, 1})
    if (cdb_is_connected(atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{k_oport_lvds_clk}, index), 1))
      return true;
  return false;
}

}  // namespace

int helix_enum_data(const CDB_ATOM_NODE* atom, int attribute) {
  int v = 0;
  cga_current_interface()->get_enum_data(atom, attribute, &v);
  return v;
}

int helix_get_speed_grade() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (!device) LIB_INTERNAL_ERROR("Invalid device speedgrade");
  const DEV_PART_ENUM part = device->get_basic_info().get_part_enum();
  // The generic part has no marketing speed, so it is checked against grade 1, the column with the
  // highest limits.
  if (part == DEV_PART_GENERIC) return 1;
  return DEV_PART_MANAGER().get_marketing_speed_of(part, true);
}

bool helix_check_counters(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  require_marlow_iopll(atom);
  const int feedback_mode = helix_enum_data(atom, k_enum_feedback_mode);
  const BIG_TIME vco = time_data(atom, k_time_vco);

  bool legal = true;
  // In feedback modes 7 and 8 the M division is read whole from its own attribute, not from the
  // counts and bypass.
  const std::int64_t m = feedback_mode == 7 || feedback_mode == 8 ? int_data(atom, k_attr_m_feedback_7_8)
                                                                 : division(atom, k_m.count_hi, k_m.count_lo, k_m.bypass);
  if (m < k_min_m || m > k_max_m) {
    post_parameter(atom, k_m.name);
    legal = false;
  }
  const std::int64_t n = division(atom, k_n.count_hi, k_n.count_lo, k_n.bypass);
  if (n < k_min_n || n > k_max_n) {
    post_parameter(atom, k_n.name);
    legal = false;
  }

  const bool lvds = lvds_clk_used(atom);
  // Every C counter is checked even after a failure, so each bad counter posts. When lvds_clk is
  // used, the cap is skipped only for C0 to C3.
  for (const counter_params& c : k_c) {
    const bool counter_legal = helix_check_counter(legality, k_min_c, k_max_c, c.count_hi, c.count_lo, c.bypass,
                                                   c.output_frequency, c.frequency_check, c.name, vco, atom,
                                                   c.capped_with_lvds || !lvds);
    legal = legal && counter_legal;
  }
  return legal;
}

bool helix_check_counter(CUT_ATOM_LEGALITY* legality, int min_division, int max_division, int count_hi,
                         int count_lo, int bypass, int output_frequency, int frequency_check,
                         const std::string& name, BIG_TIME vco_frequency, CDB_ATOM_NODE* atom, bool apply_cap) {
  // An out-of-range division posts and returns before the frequency is looked at.
  const std::int64_t d = division(atom, count_hi, count_lo, bypass);
  if (d > max_division || d < min_division) {
    post_parameter(atom, name);
    return false;
  }
  if (bool_data(atom, frequency_check)) {
    // Wide enough that no stored count overflows the products.
    using wide = __int128;
    const wide f = time_data(atom, output_frequency).count();
    const wide v = vco_frequency.count();
    // Fails when f*d lies more than tol*(d+1) from the VCO. For example, with d 4, f 250,000,000
    // and v 1,000,000,000: (f+tol)*4 is 1,004,000,000, not below 999,000,000, and (f-tol)*4 is
    // 996,000,000, not above 1,001,000,000, so it passes.
    if ((f + k_tolerance) * d < v - k_tolerance || v + k_tolerance < (f - k_tolerance) * d) {
      post_parameter(atom, name);
      return false;
    }
    // The cap runs as a host rule from 0 Hz to the grade's counter maximum, and its outcome
    // reaches the caller through the legality's verdict.
    if (apply_cap) {
      const char* maximum = grade_maximum(k_counter_max, helix_get_speed_grade());
      if (!maximum) LIB_INTERNAL_ERROR("Invalid part speed grade in IOPLL legality checks");
      CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE(legality, atom, output_frequency, k_time_unit_hz, time_of(k_zero_hz),
                                              time_of(maximum))
          .process();
    }
  }
  return legality->is_legal();
}

bool helix_check_frequencies(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  require_marlow_iopll(atom);
  const int grade = helix_get_speed_grade();
  const char* vco_max = grade_maximum(k_vco_max, grade);
  const char* refclk_max = grade_maximum(k_refclk_max, grade);
  if (!vco_max || !refclk_max) LIB_INTERNAL_ERROR("Invalid device speedgrade");
  // The setting replaces every grade's VCO maximum with 2500 MHz; the 600 MHz minimum stays.
  if (cfg_is_on("iopll_allow_unverified_vco_frequency")) vco_max = k_vco_unverified_max;

  CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE vco(legality, atom, k_time_vco, k_time_unit_hz, time_of(k_vco_min),
                                              time_of(vco_max));
  vco.add_sub_msg_for_display_if_necessary(helix_msg_illegal_iopll_parameter(atom->get_string_hpath(),
                                                                             "vco_frequency"));
  vco.process();
  CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE refclk(legality, atom, k_time_refclk, k_time_unit_hz, time_of(k_refclk_min),
                                                 time_of(refclk_max));
  refclk.add_sub_msg_for_display_if_necessary(
      helix_msg_illegal_iopll_parameter(atom->get_string_hpath(), "reference_clock_frequency"));
  refclk.process();
  // The verdict is taken before the two external-clock checks, which run regardless and are
  // combined afterwards.
  const bool legal = legality->is_legal();

  const bool extclk0 =
      helix_check_periph_counter_frequency(legality, k_enum_extclk_src[0], k_extclk_frequency_check[0], atom);
  const bool extclk1 =
      helix_check_periph_counter_frequency(legality, k_enum_extclk_src[1], k_extclk_frequency_check[1], atom);
  return legal && extclk0 && extclk1;
}

bool helix_check_periph_counter_frequency(CUT_ATOM_LEGALITY* legality, int counter_selector, int enable_flag,
                                          CDB_ATOM_NODE* atom) {
  // With the enable flag off nothing is checked, and the legality's verdict is the answer.
  if (!bool_data(atom, enable_flag)) return legality->is_legal();
  const int selector = helix_enum_data(atom, counter_selector);
  // The external-clock selector's value names the counter C0 to C8 whose output it takes.
  if (selector < 0 || selector >= static_cast<int>(std::size(k_c))) return true;
  const char* maximum = grade_maximum(k_extclk_max, helix_get_speed_grade());
  if (!maximum) LIB_INTERNAL_ERROR("Invalid part speed grade in IOPLL legality check.");
  CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE(legality, atom, k_c[selector].output_frequency, k_time_unit_hz,
                                          time_of(k_zero_hz), time_of(maximum))
      .process();
  return legality->is_legal();
}

bool helix_check_feedback_muxes(CDB_ATOM_NODE* atom) {
  require_marlow_iopll(atom);
  const int feedback_mode = helix_enum_data(atom, k_enum_feedback_mode);
  const int mux_1 = helix_enum_data(atom, k_enum_fbclk_mux_1);
  const int mux_2 = helix_enum_data(atom, k_enum_fbclk_mux_2);

  // Mux 1 must be 2 in mode 4, 1 in modes 2 and 3, and 0 otherwise. Mux 2 must be 1 in modes 5 to
  // 8 and 0 otherwise, so mode 6 wants 0 and 1.
  const int want_1 = feedback_mode == 4 ? 2 : feedback_mode == 2 || feedback_mode == 3 ? 1 : 0;
  const int want_2 = feedback_mode >= 5 && feedback_mode <= 8 ? 1 : 0;
  bool legal = true;
  // Both muxes are checked, so one atom can post two messages.
  if (mux_1 != want_1) {
    post_parameter(atom, "pll_fbclk_mux_1");
    legal = false;
  }
  if (mux_2 != want_2) {
    post_parameter(atom, "pll_fbclk_mux_2");
    legal = false;
  }
  return legal;
}
