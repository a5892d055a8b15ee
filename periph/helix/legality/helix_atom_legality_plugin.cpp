/*
 * Checks the legality of PLL atoms for the legality framework. check_atom picks a check by atom
 * type: the Marlow logical PLL, the Marlow IOPLL, the Zircon Ridge IOPLL, or, for the fourth
 * served type, the dynamic IOPLL. Each of those then picks its checks by protocol mode. Within a
 * path, results are combined as check && legal, so every call still runs after an earlier failure
 * and all violations of an atom are posted. load_cut_atom_legality_plugin builds the served-type
 * array, hands it to a new plugin and registers the plugin.
 */
#include "periph/helix/legality/helix_atom_legality_plugin.h"
#include "periph/helix/helix_host_numbers.h"

#include <memory>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/runtime/cfg.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_factories.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"

namespace {

// Port form passed to the shared checks: static for the two fixed-type IOPLLs, dynamic for the
// dynamic IOPLL.
constexpr auto k_static = helix_port_form::static_ports;
constexpr auto k_dynamic = helix_port_form::dynamic_ports;

// A skipped item counts as legal.
bool skip(const char* key) { return cfg_is_on(key, false); }

// lvds_clk, loaden and phout of the types with numbered ports.
bool check_lvds_and_phout(CDB_ATOM_NODE* atom) {
  // lvds_clk and loaden are checked with count 2 and phout with count 8. Each call sits before the
  // && legal, so all three always run.
  bool legal = helix_check_lvds_outputs(atom, k_oport_lvds_clk, 2);
  legal = helix_check_lvds_outputs(atom, k_oport_loaden, 2) && legal;
  return helix_check_output_stays_in_fpga(atom, k_oport_phout, "phout", 8) && legal;
}

bool check_logical_pll(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  // Either setting alone turns off the logical PLL's refclk check.
  if (skip("helix_checker_ignore_refclk") || skip("helix_disconnect_zr_iopll_refclks")) return true;
  return helix_check_logical_pll_refclk(legality, atom);
}

// Mode 3 checks only that the cascade input is driven, plus the selected refclk. prot_mode 0 or
// feedback_mode 6 passes with no checks, and any other mode runs every group that is not switched
// off.
bool check_marlow_iopll(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  const int prot_mode = helix_enum_data(atom, k_enum_prot_mode);
  const int feedback_mode = helix_enum_data(atom, k_enum_feedback_mode);
  if (prot_mode == 3) {
    // Every cascade index from 0 through k_last_index must be driven. The sub-message adds the
    // refclk connection explanation.
    CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE rule(legality, atom, k_iport_cascade, 0, k_last_index, k_post_error);
    rule.add_sub_msg_for_display_if_necessary(helix_msg_invalid_pll_refclk_connection());
    rule.process();
    // The legality state is read right after the rule, before the refclk check. The refclk check
    // still runs because it is evaluated first in the return expression.
    const bool driven = legality->is_legal();
    return helix_check_marlow_iopll_refclk(legality, atom) && driven;
  }
  if (prot_mode == 0 || feedback_mode == 6) return true;

  bool legal = true;
  if (!skip("helix_checker_ignore_outclk")) legal = helix_check_outclk_fanout(legality, atom) && legal;
  if (!skip("helix_checker_ignore_refclk")) legal = helix_check_marlow_iopll_refclk(legality, atom) && legal;
  if (!skip("helix_checker_ignore_permit_cal")) legal = helix_check_permit_cal(atom, k_static) && legal;
  if (!skip("helix_checker_ignore_cascade_out")) legal = helix_check_cascade_out(legality, atom, k_static) && legal;
  if (!skip("helix_checker_ignore_extclk_check"))
    legal = helix_check_extclk_virtual_pin(legality, atom, 0, k_static) && legal;
  legal = helix_check_extclk_virtual_pin(legality, atom, 1, k_static) && legal;
  // One setting turns off the counter, frequency and feedback-mux checks together.
  if (!skip("helix_checker_ignore_parameters")) {
    legal = helix_check_counters(legality, atom) && legal;
    legal = helix_check_frequencies(legality, atom) && legal;
    legal = helix_check_feedback_muxes(atom) && legal;
  }
  if (!skip("helix_checker_ignore_lvds_outputs")) legal = check_lvds_and_phout(atom) && legal;
  return legal;
}

// Output clocks a type-101 IOPLL of that IOPLL type may not use.
bool check_unused_outputs(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  // Only Zircon Ridge IOPLLs may come here; any other type is an internal error.
  if (cdb_atom_type_number(atom) != CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM)
    LIB_INTERNAL_ERROR("atom->get_atom_type() == CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM");
  // Output clock index 0 must never be connected.
  CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE(legality, atom, k_oport_outclk, k_post_error, 0, 0).process();
  int iopll_type = 0;
  if (!cga_current_interface()->get_enum_data(atom, k_enum_iopll_type, &iopll_type))
    LIB_INTERNAL_ERROR("pll_type_enum_valid");
  // Example: iopll_type 2 gives first = 4, so outclk indices 4 through 8 must stay unconnected.
  // Any other value gives 8, which leaves only index 8.
  const int first = iopll_type == 2 ? 4 : 8;
  CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE(legality, atom, k_oport_outclk, k_post_error, first, 8).process();
  // Read after both rules have been processed, so the result reflects both.
  return legality->is_legal();
}

}  // namespace

// The plugin keeps the caller's new[] array and frees it in the destructor. The count is fixed to
// k_type_count, so the array must hold that many entries.
HELIX_ATOM_LEGALITY_PLUGIN::HELIX_ATOM_LEGALITY_PLUGIN(std::uint16_t* atom_types) {
  m_atom_types = atom_types;
  m_atom_type_count = k_type_count;
}

HELIX_ATOM_LEGALITY_PLUGIN::~HELIX_ATOM_LEGALITY_PLUGIN() {
  // delete[] matches the new[] allocation made in load_cut_atom_legality_plugin.
  delete[] m_atom_types;
  m_atom_types = nullptr;
}

bool HELIX_ATOM_LEGALITY_PLUGIN::check_atom(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  if (!atom) LIB_INTERNAL_ERROR("atom != 0");
  switch (cdb_atom_type_number(atom)) {
    case CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM: return check_logical_pll(legality, atom);
    case CDB_ATOM_MARLOW_IOPLL_ENUM: return check_marlow_iopll(legality, atom);
    case CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM: return helix_check_zirconridge_iopll(legality, atom);
    default: break;
  }
  // Any other type must be the dynamic IOPLL, the last type this plugin serves.
  CDB_ATOM_DYNAMIC* dynamic = atom->as_dynamic();
  // The fallback accepts only a dynamic atom whose type equals the last served entry, the
  // kelpie_ph2_iopll type set at load. Anything else is an internal error.
  if (!dynamic || cdb_atom_type_number(atom) != m_atom_types[k_type_count - 1])
    LIB_INTERNAL_ERROR("atom->get_atom_type() == KELPIE_PH2_IOPLL");
  return helix_check_dynamic_iopll(legality, dynamic);
}

bool helix_check_zirconridge_iopll(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  if (!atom) LIB_INTERNAL_ERROR("atom != nullptr");
  const int prot_mode = helix_enum_data(atom, k_enum_prot_mode);
  // Protocol modes 0, 3 and 4 pass with no checks.
  if (prot_mode == 0 || prot_mode == 3 || prot_mode == 4) return true;

  bool legal = true;
  if (!skip("helix_checker_ignore_outclk")) {
    // Fanout runs in its own statement, and check_unused_outputs heads the expression below, so
    // both always run.
    const bool fanout = helix_check_outclk_fanout(legality, atom);
    legal = check_unused_outputs(legality, atom) && fanout && legal;
  }
  if (!skip("helix_checker_ignore_refclk")) {
    legal = helix_check_zirconridge_refclk_port(legality, atom) && legal;
    legal = helix_check_refclk_source(atom) && legal;
  }
  if (!skip("helix_checker_ignore_permit_cal")) legal = helix_check_permit_cal(atom, k_static) && legal;
  if (!skip("helix_checker_ignore_cascade_out")) legal = helix_check_cascade_out(legality, atom, k_static) && legal;
  if (!skip("helix_checker_ignore_extclk_check")) {
    legal = helix_check_extclk_virtual_pin(legality, atom, 0, k_static) && legal;
    legal = helix_check_extclk_virtual_pin(legality, atom, 1, k_static) && legal;
  }
  if (!skip("helix_checker_ignore_lvds_outputs")) legal = check_lvds_and_phout(atom) && legal;
  return legal;
}

bool helix_check_dynamic_iopll(CUT_ATOM_LEGALITY* legality, CDB_ATOM_DYNAMIC* atom) {
  if (!atom) LIB_INTERNAL_ERROR("atom != nullptr");
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  // The protocol mode picks one of three paths. Die-bus modes check only refclk virtual pins, and
  // EMIF and LVDS modes check sequencer connectivity and cascading-PLL LVDS driving. Every other
  // mode runs the full set.
  const KSYM mode = atom->get_enum_parameter_value(s.protocol_mode);
  const int ref_clk0 = helix_iport_type(s.db_iport_ref_clk0);
  const int ref_clk1 = helix_iport_type(s.db_iport_ref_clk1);

  if (mode == s.protocol_mode_diebus || mode == s.protocol_mode_diebus_fabric) {
    if (skip("helix_checker_ignore_refclk")) return true;
    const bool first = helix_check_refclk_virtual_pin(atom, ref_clk0);
    // The first result is held in a variable so the second check still runs after a failure.
    return helix_check_refclk_virtual_pin(atom, ref_clk1) && first;
  }
  bool legal = true;
  if (mode == s.protocol_mode_emif_mode || mode == s.protocol_mode_lvds_mode) {
    if (!skip("helix_checker_ignore_iopll_seq_connectivity"))
      legal = helix_check_iopll_seq_connectivity(legality, atom) && legal;
    if (!skip("helix_checker_ignore_cascading_pll_driving_lvds"))
      legal = helix_check_cascading_pll_driving_lvds(legality, atom) && legal;
    return legal;
  }
  if (!skip("helix_checker_ignore_refclk")) {
    legal = helix_check_refclk_virtual_pin(atom, ref_clk0) && legal;
    legal = helix_check_refclk_virtual_pin(atom, ref_clk1) && legal;
  }
  if (!skip("helix_checker_ignore_outclk")) legal = helix_check_outclk_fanout(legality, atom) && legal;
  if (!skip("helix_checker_ignore_permit_cal")) legal = helix_check_permit_cal(atom, k_dynamic) && legal;
  if (!skip("helix_checker_ignore_cascade_out")) legal = helix_check_cascade_out(legality, atom, k_dynamic) && legal;
  if (!skip("helix_checker_ignore_extclk_check")) {
    legal = helix_check_extclk_virtual_pin(legality, atom, 0, k_dynamic) && legal;
    legal = helix_check_extclk_virtual_pin(legality, atom, 1, k_dynamic) && legal;
  }
  // Each periphery output must stay in the FPGA; phout is checked over 8 indices and the others
  // over one.
  if (!skip("helix_checker_ignore_periphery_clock_outputs")) {
    struct periphery_output {
      const char* port;
      const char* label;
      int count;
    };
    constexpr periphery_output k_outputs[] = {
        {"DB_OPORT_OUT_CLK_PERIPH0", "outclk_periph[0]", 1},
        {"DB_OPORT_OUT_CLK_PERIPH1", "outclk_periph[1]", 1},
        {"DB_OPORT_VCO_CLK", "phout", 8},
        {"DB_OPORT_VCO_CLK_PERIPH", "phout_periph", 1},
    };
    for (const periphery_output& o : k_outputs)
      legal = helix_check_output_stays_in_fpga(atom, helix_oport_type(o.port), o.label, o.count) && legal;
  }
  if (!skip("helix_checker_ignore_iopll_seq_connectivity"))
    legal = helix_check_iopll_seq_connectivity(legality, atom) && legal;
  // The result is not folded into legal, so this check never makes the atom illegal.
  if (!skip("helix_checker_ignore_optimal_settings")) helix_check_optimal_settings(atom);
  return legal;
}

void HELIX::load_cut_atom_legality_plugin() {
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  // unique_ptr holds the array until the plugin has taken it, so the array is freed if creating
  // the plugin throws.
  std::unique_ptr<std::uint16_t[]> types(new std::uint16_t[HELIX_ATOM_LEGALITY_PLUGIN::k_type_count]);
  types[0] = CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM;
  types[1] = CDB_ATOM_MARLOW_IOPLL_ENUM;
  types[2] = CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM;
  // Unlike the three compile-time enums, the fourth type comes from a device symbol; it is the
  // type check_atom's fallback path requires.
  types[3] = static_cast<std::uint16_t>(dsym_symbol_to_enum<CDB_ATOM_TYPE>(s.kelpie_ph2_iopll).get());
  std::unique_ptr<HELIX_ATOM_LEGALITY_PLUGIN> plugin(new HELIX_ATOM_LEGALITY_PLUGIN(types.get()));
  types.release();
  // The plugin leaves its unique_ptr and is handed to add_plugin, so this function keeps no
  // pointer to it.
  CUT_ATOM_LEGALITY::add_plugin(plugin.release());
}
