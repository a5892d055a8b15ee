/*
 * Checks where each IOPLL type's reference clock comes from. For Marlow and Zircon Ridge IOPLLs, a
 * selector enum picks one of two source enums, and source_input maps that source value to an input
 * port and index. check_selected_refclk_port then requires that input to be driven and to suit the
 * protocol mode. helix_check_refclk_source follows a cascade or core refclk input back through
 * pass-through atoms to find PLLs or core clock logic feeding it. The other functions reject
 * refclks from user virtual pins and limit what may drive an LVDS cascading PLL's refclks.
 */
#include <string>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_legality.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"

namespace {

// The selector and the two sources it chooses between, per atom type.
struct source_params {
  // Type the entry applies to; a mismatch is an internal error that reports type_assertion.
  int atom_type;
  const char* type_assertion;
  // Enum holding the selector: value 0 makes source_0 the enum to read, any other value source_1.
  int selector;
  int source_0;
  int source_1;
  // Port used when the source value lies outside 0 through 5.
  int fallback_port;
  // When set, protocol mode 3 also rejects a virtual pin on the selected input; only the Marlow
  // entry sets it.
  bool virtual_pin_in_mode_3;
};
constexpr source_params k_marlow{CDB_ATOM_MARLOW_IOPLL_ENUM, "atom->get_atom_type() == CDB_ATOM_MARLOW_IOPLL_ENUM",
                                 k_enum_clkin_selector,      k_enum_clkin_src[0],
                                 k_enum_clkin_src[1],        k_iport_marlow_fallback,
                                 true};
constexpr source_params k_zirconridge{CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM,
                                      "atom->get_atom_type() == CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM",
                                      k_enum_refclk_selector,
                                      k_enum_refclk_select[0],
                                      k_enum_refclk_select[1],
                                      k_iport_refclk,
                                      false};

// The reference input (port, index) a clock-source value names.
std::pair<int, int> source_input(int source, int fallback_port) {
  // Values 0 through 3 name a refclk index directly, 4 is the cascade input and 5 the core refclk.
  // Example: source 2 gives (k_iport_refclk, 2), and source 9 gives (fallback_port, 0).
  if (source >= 0 && source <= 3) return {k_iport_refclk, source};
  if (source == 4) return {k_iport_cascade, 0};
  if (source == 5) return {k_iport_core_refclk, 0};
  return {fallback_port, 0};
}

bool check_selected_refclk_port(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom, const source_params& p) {
  if (cdb_atom_type_number(atom) != p.atom_type) LIB_INTERNAL_ERROR(p.type_assertion);
  const int prot_mode = helix_enum_data(atom, k_enum_prot_mode);
  // Two lookups: the selector's value chooses which source enum to read, and that enum's value is
  // the source.
  const int source = helix_enum_data(atom, helix_enum_data(atom, p.selector) == 0 ? p.source_0 : p.source_1);
  const auto [port, index] = source_input(source, p.fallback_port);
  // Protocol mode 2 must take its clock from the cascade input. Any other selected input fails
  // with a parameter message before the driven rule runs.
  if (prot_mode == 2 && port != k_iport_cascade) {
    helix_post(helix_msg_illegal_iopll_parameter(atom->get_string_hpath(), "prot_mode"));
    return false;
  }
  if (p.virtual_pin_in_mode_3 && prot_mode == 3) {
    if (helix_is_virtual_pin(CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, index))) {
      helix_post(helix_msg_illegal_iopll_refclk_source(atom->get_string_hpath(), "a virtual pin"));
      return false;
    }
  }
  // Only the selected index must be driven, so the range runs from index to index.
  CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE(legality, atom, port, index, index, k_post_error).process();
  return legality->is_legal();
}

bool is_illegal_refclk_source(const CDB_ATOM_NODE* atom) {
  // IOPLLs are tested first, so an IOPLL is never reported even if it also counts as a PLL.
  if (cdb_is_iopll(atom)) return false;
  return cdb_is_pll(atom) || cdb_is_core_clock_logic(atom);
}

void collect_illegal_refclk_sources(const helix_atom_list& path, helix_atom_list& result) {
  helix_atom_list found;
  for (CDB_ATOM_NODE* atom : path)
    if (is_illegal_refclk_source(atom)) found.push_back(atom);
  // Matches go in front of any existing entries, keeping path order, and result.front() is what
  // the caller names.
  result.insert(result.begin(), found.begin(), found.end());
}

}  // namespace

bool helix_is_virtual_pin(const CDB_ATOM_NODE* atom) {
  // Null counts as not a virtual pin; otherwise a user virtual-IO assignment on the instance name
  // decides.
  return atom && CUT_VIRTUAL_IO_UTIL::has_user_vio_assignment(atom->get_instance_name());
}

bool helix_check_logical_pll_refclk(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  if (cdb_atom_type_number(atom) != CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM)
    LIB_INTERNAL_ERROR("atom->get_atom_type() == CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM");
  bool core_refclk = false;
  // The flag stays false if the attribute is not read, which selects the ibuf-driven rule.
  cga_current_interface()->get_bool_data(atom, k_attr_refclk_from_core, &core_refclk);
  if (core_refclk) {
    CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE rule(legality, atom, k_iport_logical_core_refclk, 0, k_last_index,
                                                     k_post_error);
    rule.add_sub_msg_for_display_if_necessary(helix_msg_pll_core_refclk_disconnected(atom->get_string_hpath()));
    rule.process();
  } else {
    // Without a core refclk, the refclk port must be driven by an ibuf's buffer-data output.
    CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE rule(legality, atom, k_iport_refclk, k_basic_type_ibuf, k_oport_buffer_data,
                                                        0, 0, 0, k_last_index, k_post_error);
    rule.add_sub_msg_for_display_if_necessary(helix_msg_invalid_pll_refclk_connection());
    rule.process();
  }
  return legality->is_legal();
}

bool helix_check_marlow_iopll_refclk(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  return check_selected_refclk_port(legality, atom, k_marlow);
}

bool helix_check_zirconridge_refclk_port(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  return check_selected_refclk_port(legality, atom, k_zirconridge);
}

bool helix_check_refclk_source(CDB_ATOM_NODE* atom) {
  // A direct refclk driver decides on its own: a virtual pin fails, and so does a driver that is
  // neither an I/O ibuf nor a dedicated refclk driver.
  if (CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, k_iport_refclk, 0)) {
    if (helix_is_virtual_pin(driver)) {
      helix_post(helix_msg_illegal_iopll_refclk_source(atom->get_string_hpath(), "a virtual pin"));
      return false;
    }
    if (cdb_is_io_ibuf(driver) || cdb_is_dedicated_refclk_driver(driver)) return true;
    helix_post(helix_msg_refclk_tied_to_nondedicated_pin_gui(atom->get_string_hpath()));
    return false;
  }
  // With no direct driver, the walk starts at the cascade input, or at the core refclk input if
  // the cascade is unconnected. An IOPLL with neither passes.
  CDB_ATOM_NODE* start = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, k_iport_cascade, 0);
  if (!start) start = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, k_iport_core_refclk, 0);
  if (!start) return true;

  helix_atom_list path, result;
  helix_atom_set visited;
  helix_skip_walked_clean policy{{}, result, {}};
  auto leaf = collect_illegal_refclk_sources;
  // The expand step stops once result holds a match and otherwise crosses only downstream
  // pass-through atoms.
  auto expand = helix_expand_passthrough_fanin;
  helix_detail::walk_atom_paths(start, path, result, leaf, expand, visited, policy);
  if (result.empty()) return true;
  // Only the first collected source is named in the message.
  helix_post(helix_msg_illegal_iopll_refclk_source(atom->get_string_hpath(), result.front()->get_string_hpath()));
  return false;
}

bool helix_check_refclk_virtual_pin(CDB_ATOM_NODE* atom, int port) {
  if (helix_is_virtual_pin(CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, 0))) {
    helix_post(helix_msg_illegal_iopll_refclk_source(atom->get_string_hpath(), "a virtual pin"));
    return false;
  }
  return true;
}

bool helix_check_cascading_pll_driving_lvds(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) {
  if (!atom) LIB_INTERNAL_ERROR("pll_atom");
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  const int reftree = dsym_symbol_to_enum<CDB_ATOM_BASIC_TYPE>(cdb_basic_type("REFTREE_BAL")).get();
  // Both reference inputs may be driven only by an ibuf's buffer-data output or a REFTREE_BAL
  // self-clock output. The override message replaces the rule's own.
  for (KSYM port : {s.db_iport_ref_clk0, s.db_iport_ref_clk1}) {
    CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE rule(legality, atom, helix_iport_type(port), 0, 24);
    rule.add_legal_source(k_basic_type_ibuf, k_oport_buffer_data, 0, k_last_index);
    rule.add_legal_source(reftree, helix_oport_type("DB_OPORT_SELF_CLK_OUT"), 0, k_last_index);
    rule.set_override_msg(helix_msg_invalid_lvds_pll_refclk_connection());
    rule.process();
  }
  return legality->is_legal();
}

helix_atom_list helix_expand_passthrough_fanin(CDB_ATOM_NODE* atom, const helix_atom_list&,
                                               const helix_atom_list& result) {
  // Returning no atoms stops expansion, both after a match and at atoms that are not downstream
  // pass-throughs.
  if (!result.empty() || !cdb_is_downstream_pass_through(atom)) return {};
  return helix_fanin_atoms(atom);
}
