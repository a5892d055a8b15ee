/*
 * Checks where an IOPLL's outputs go and what feeds its permit_cal input, plus the sequencer link
 * and the optimal-settings call. In the static form ports are fixed host numbers; in the dynamic
 * form port symbols are resolved by name on each call. The sequencer ports are resolved once by
 * helix_atom_legality_load into a static object that helix_legality_seq_ports hands out until
 * helix_atom_legality_unload destroys it, so the sequencer check must run between those two calls.
 * Checks built on host rules answer the legality's verdict; the others post numbered messages and
 * answer their own finding.
 */
#include <algorithm>
#include <set>
#include <string>

#include "common/lib_runtime.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_legality.h"
#include "host/netlist/pll_legality_support.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"

namespace {

// The static form tries these inputs in this order, and the first one driven at index 0 starts the
// upstream walk.
constexpr int k_reference_inputs[] = {k_iport_refclk, k_iport_cascade, k_iport_core_refclk};

bool is_static(helix_port_form form) { return form == helix_port_form::static_ports; }

// Atoms from a permit_cal driver onward that forward a clock.
helix_atom_list expand_permit_cal_fanin(CDB_ATOM_NODE* atom, const helix_atom_list&, const helix_atom_list&) {
  // An atom that does not forward a clock ends the path but stays on it, so a PLL that drives
  // permit_cal directly is still collected.
  return cdb_is_clock_forwarding(atom) ? helix_fanin_atoms(atom) : helix_atom_list{};
}

// Sorting by id keeps the set difference below independent of pointer values.
bool by_id(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); }

constinit lib::static_object<helix_seq_ports> s_seq_ports;

}  // namespace

void helix_atom_legality_load() {
  s_seq_ports.construct(helix_seq_ports{helix_oport_type("DB_OPORT_LOCK"),
                                        helix_oport_type("DB_OPORT_PHYCTRL_TRAINRESET"),
                                        helix_iport_type("DB_IPORT_PHYCTRL_PLL_LOCK"),
                                        helix_iport_type("DB_IPORT_PHY_TRAINRESET")});
}
void helix_atom_legality_unload() { s_seq_ports.destroy(); }
const helix_seq_ports& helix_legality_seq_ports() {
  // Calling before load or after unload stops with an internal error instead of reading an
  // unconstructed object.
  if (!s_seq_ports) LIB_INTERNAL_ERROR("the legality ports are resolved at load");
  return *s_seq_ports.get();
}

// Answers the legality's verdict, not only this rule's, so an earlier failed rule on the same
// legality also makes this false.
bool helix_check_outclk_fanout(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE rule(legality, atom, k_post_error);
  rule.add_sub_msg_for_display_if_necessary(helix_msg_zero_pll_oports_used(atom->get_string_hpath()));
  rule.process();
  return legality->is_legal();
}

bool helix_check_cascade_out(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom, helix_port_form form) {
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  const int port = is_static(form) ? k_oport_cascade : helix_oport_type("DB_OPORT_OUT_CLK_CASCADE");
  const auto destinations = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, port, 0);
  // When any destination of cascade output index 0 is not an IOPLL, neither rule runs and the
  // answer is true.
  if (std::any_of(destinations.begin(), destinations.end(), [](const CDB_ATOM_NODE* d) { return !cdb_is_iopll(d); }))
    return true;

  if (is_static(form)) {
    CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE rule(legality, atom, port, k_basic_type_iopll, k_iport_cascade, 0, 0,
                                                     k_last_index);
    rule.set_max_total_fanout(1);
    rule.process();
    return legality->is_legal();
  }
  // Any IOPLL's ref_clk0 or ref_clk1 input is a legal destination, and several input terms may be
  // fed, so the distinct destination atoms are counted next.
  CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE rule(legality, atom, port, 0, 0, k_last_index);
  rule.add_legal_destination(k_basic_type_iopll, helix_iport_type(s.db_iport_ref_clk0));
  rule.add_legal_destination(k_basic_type_iopll, helix_iport_type(s.db_iport_ref_clk1));
  rule.process();
  const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, 0);
  if (legality->is_legal() && term && term->has_fanout(1)) {
    std::set<const CDB_ATOM_NODE*> atoms;
    for (const CDB_ATOM_ITERM* d : term->get_fanout_iterms(1)) {
      if (!d) LIB_INTERNAL_ERROR("dest_iterm");
      if (!d->get_atom()) LIB_INTERNAL_ERROR("dest_node");
      atoms.insert(d->get_atom());
    }
    // Feeding ref_clk0 and ref_clk1 of one IOPLL gives one atom and passes; feeding two IOPLLs
    // gives two and posts the error.
    if (atoms.size() != 1) {
      helix_post(helix_msg_illegal_cascade_out_downstreams(atom->get_string_hpath()));
      return false;
    }
  }
  return legality->is_legal();
}

bool helix_check_extclk_virtual_pin(CUT_ATOM_LEGALITY*, CDB_ATOM_NODE* atom, int extclk_index, helix_port_form form) {
  // The dynamic form builds the port name from the index (index 1 gives
  // DB_OPORT_OUT_CLK_EXTERNAL1) and uses term 0; the static form uses the index as the term index.
  const auto destinations =
      is_static(form)
          ? CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, k_oport_extclk, extclk_index)
          : CUT_ATOM_UTIL::get_atoms_via_atom_oterm(
                atom, helix_oport_type(("DB_OPORT_OUT_CLK_EXTERNAL" + std::to_string(extclk_index)).c_str()), 0);
  for (const CDB_ATOM_NODE* d : destinations) {
    if (!d) LIB_INTERNAL_ERROR("dest");
    if (helix_is_virtual_pin(d))
      helix_post(helix_msg_virtual_iopll_extclk(atom->get_string_hpath(), d->get_string_hpath()));
  }
  // Each virtual-pin destination posts its own message, but the answer is true either way.
  return true;
}

bool helix_check_output_stays_in_fpga(CDB_ATOM_NODE* atom, int port, const std::string& label, int index_count) {
  bool legal = true;
  // Every index below index_count is checked and absent terms are skipped, so each offending term
  // posts its own message.
  for (int index = 0; index < index_count; ++index) {
    if (!atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, index)) continue;
    const auto destinations = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, port, index);
    if (std::any_of(destinations.begin(), destinations.end(),
                    [](const CDB_ATOM_NODE* d) { return cdb_atom_type_number(d) == CDB_ATOM_TYPE_PIN; })) {
      helix_post(helix_msg_cannot_connect_to_boundary_port(label, atom->get_string_hpath()));
      legal = false;
    }
  }
  return legal;
}

bool helix_check_lvds_outputs(CDB_ATOM_NODE* atom, int port, int index_count) {
  bool legal = true;
  for (int index = 0; index < index_count; ++index) {
    if (!atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, index)) continue;
    const auto destinations = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, port, index);
    // An existing term with no destinations passes, because all_of holds on an empty list.
    if (std::all_of(destinations.begin(), destinations.end(), [](const CDB_ATOM_NODE* d) { return cdb_is_lvds_serdes(d); }))
      continue;
    helix_post(helix_msg_illegal_iopll_lvds_output(port == k_oport_lvds_clk ? "lvds_clk" : "loaden", index,
                                                   atom->get_string_hpath()));
    legal = false;
  }
  return legal;
}

bool helix_check_permit_cal(CDB_ATOM_NODE* atom, helix_port_form form) {
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  CDB_ATOM_NODE* start = nullptr;
  // With no driver found, the upstream list stays empty and no PLL can be missing.
  if (is_static(form)) {
    for (int port : k_reference_inputs)
      if ((start = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, 0))) break;
  } else {
    start = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, helix_iport_type(s.db_iport_ref_clk0), 0);
  }
  helix_atom_list upstream;
  if (start) {
    helix_atom_list path;
    helix_atom_set visited;
    // The policy watches upstream. While it is empty, atoms whose whole fan-in was walked without
    // a find are pruned; once it holds a PLL, the expand functor stops.
    helix_skip_walked_clean policy{{}, upstream, {}};
    auto leaf = helix_collect_path_plls;
    auto expand = helix_expand_passthrough_fanin;
    helix_detail::walk_atom_paths(start, path, upstream, leaf, expand, visited, policy);
  }
  const int permit_cal = is_static(form) ? k_iport_permit_cal : helix_iport_type("DB_IPORT_PERMIT_CAL");
  helix_atom_list wired;
  // Walks backward from the permit_cal driver through clock-forwarding atoms and collects every
  // PLL it enters.
  if (CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, permit_cal, 0)) {
    // Only which PLLs are reached counts: every atom is walked once.
    helix_atom_list path;
    helix_atom_set visited;
    helix_detail::each_atom_once policy;
    auto leaf = helix_collect_path_plls;
    auto expand = expand_permit_cal_fanin;
    helix_detail::walk_atom_paths(driver, path, wired, leaf, expand, visited, policy);
  }
  // Compared as sets: a PLL reached along two paths is still one PLL.
  const auto as_set = [](helix_atom_list& atoms) {
    std::sort(atoms.begin(), atoms.end(), by_id);
    atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
  };
  as_set(upstream);
  as_set(wired);
  helix_atom_list missing;
  // For example, upstream {P1, P2} and wired {P2, P3} leave missing {P1}; extra PLLs in wired are
  // allowed.
  std::set_difference(upstream.begin(), upstream.end(), wired.begin(), wired.end(), std::back_inserter(missing), by_id);
  if (missing.empty()) return true;
  // One message names only the lowest-id missing PLL, however many are missing.
  helix_post(helix_msg_disconnected_permit_cal_error(atom->get_string_hpath(), missing.front()->get_string_hpath()));
  return false;
}

bool helix_check_iopll_seq_connectivity(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  if (!atom) LIB_INTERNAL_ERROR("pll_atom");
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  const helix_seq_ports& ports = helix_legality_seq_ports();
  const int byte_control = BANKAID_LEGALITY_UTIL::get_basic_type_from_sym("KELPIE_BYTE_CONTROL");
  const KSYM kelpie_byte = KSYM::use(ksym_ns::ATOM_TYPE, "KELPIE_BYTE");
  // Finds KELPIE_BYTE_CONTROL atoms whose PHYCTRL_PLL_LOCK input is fed by the IOPLL's LOCK
  // output, then follows each one's PHYCTRL_TRAINRESET into a PHY_TRAINRESET input.
  for (CDB_ATOM_NODE* control : CUT_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(
           atom, ports.oport_lock, ports.iport_phyctrl_pll_lock, byte_control)) {
    CDB_ATOM_NODE* byte = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(control, ports.oport_phyctrl_trainreset,
                                                                       ports.iport_phy_trainreset);
    // The first control that leads to a KELPIE_BYTE atom decides the answer through the
    // calibration-bus check, and later controls are not looked at; with none, the answer is true.
    if (byte && byte->get_atom_type() == kelpie_byte)
      return BANKAID_LEGALITY_UTIL::check_seq_to_atom_connectivity(legality, atom, byte, s.cal_bus_ports,
                                                                   s.cal_bus_widths);
  }
  return true;
}

void helix_check_optimal_settings(CDB_ATOM_DYNAMIC* atom) {
  const std::string base = FIO_PATH(gen_get_module_filename()).base();
  const std::string exe = fstr_get_exe_name(k_settings_executable);
  // Runs only when no settings executable name is known or the module file's base name contains
  // it; the result of the call is not used.
  if (exe.empty() || base.find(exe) != std::string::npos) PLL_UTIL::are_settings_optimal(atom);
}
