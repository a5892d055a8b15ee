/*
 * Placement-constraint module for generation-9 IOPLLs; its constructor interns the FPP symbols
 * that all the hooks compare against. On the device side it gives each enabled IOPLL site a
 * usable-IOPLL resource and extclk-capable sites a usable-extclks resource. It also gives a
 * refclk-pin resource to each IO cluster holding an ibuf found in a refclk port's fanin. On the
 * design side it makes IOPLL cells require those resources and links each refclk-driving ibuf cell
 * to its PLL. It also makes that ibuf's IO cluster require the refclk-pin resource. Further hooks
 * run netlist checks, add promotion rules, check fabric cascades after placement and rewrite
 * failed refclk link messages.
 */
#include "periph/helix/pll/helix_common_gen9.h"

#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/pll_legality_support.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"

namespace {

// Generation-9 reference-clock paths run much further than generation 6's five levels.
constexpr int k_refclk_search_depth = 65;
// Value given to the constant refclk-pin resource on each IO cluster.
constexpr int k_refclk_pin_weight = 10;

// Handed by reference to helix_print_hack_warning for each ibuf with no location; only
// helix_common_gen9_reset_process_state clears it.
bool g_hack_warning_printed = false;

void debug_missing_refclk_ibuf(int gid) { helix_debug_line("GID of missing refclk ibuf location: %u", gid); }

// 0 selects REF_CLK0, and any other value REF_CLK1.
int refclk_port(int which) { return helix_iport_type(which == 0 ? "DB_IPORT_REF_CLK0" : "DB_IPORT_REF_CLK1"); }

FPP_SYMBOL iopll_type() { return PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL); }

}  // namespace

HELIX_COMMON_GEN9::HELIX_COMMON_GEN9() {
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  m_iopll = FPP_SYMBOL::use("IOPLL");
  m_useable_iopll = FPP_SYMBOL::use("USEABLE_IOPLL");
  m_all_extclk = FPP_SYMBOL::use("ALL_EXTCLK");
  m_useable_extclks = FPP_SYMBOL::use("USEABLE_EXTCLKS");
  m_iopll_refclk_pin = FPP_SYMBOL::use("IOPLL_REFCLK_PIN");
  m_io_tile_lock_id = FPP_SYMBOL::use("IO_TILE_LOCK_ID");
  m_can_use_global_network = FPP_SYMBOL::use("CAN_USE_GLOBAL_NETWORK");
}

HELIX_COMMON_GEN9::~HELIX_COMMON_GEN9() = default;

PCC_MODULE* HELIX::create_common_gen9_module() { return new HELIX_COMMON_GEN9(); }

// Function-local static, so the returned reference stays valid after the call.
const std::string& HELIX_COMMON_GEN9::name() const {
  static const std::string name = "HELIX_COMMON_GEN9";
  return name;
}

void helix_common_gen9_reset_process_state() { g_hack_warning_printed = false; }

// ---- device --------------------------------------------------------------------------------

bool HELIX_COMMON_GEN9::create_device() {
  helix_profile_bin bin("HELIX_COMMON_GEN9::create_device");
  // Place, route, die and device info must already be set; a missing one is an internal error.
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  if (!m_route_info) LIB_INTERNAL_ERROR("m_route_info != NULL");
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  for (int gid : m_place_info->blocks_of_element(DEV_ELEMENT_IOPLL)) {
    FPP_LOCATION* site = m_fpp_device->get_location_by_payload(static_cast<unsigned>(gid));
    // IOPLL blocks without an FPP location get no resources.
    if (!site) continue;
    // Only enabled blocks get the usable-IOPLL resource, which create_design requires of every
    // IOPLL cell.
    if (m_die_info->is_global_id_enabled(gid))
      site->add_resource(FPP_RESOURCE::create_simple(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1, 1), true);
    // The configuration switch gives every IOPLL site the extclks resource, whatever its block.
    if (helix_in_extclk_iopll_block(gid, *m_route_info, *m_place_info) ||
        cfg_is_on("zr_ph2_enable_extclks_on_all_ioplls", false))
      site->add_resource(FPP_RESOURCE::create_simple(m_useable_extclks, FPP_SYMBOL::NULL_VALUE(), 1, 1), true);
    // Die-bus and fabric PLL blocks get no refclk-pin marking; alter_design likewise skips die-bus
    // protocol modes.
    if (!helix_in_diebus_or_fbr_pll_block(gid, *m_route_info, *m_place_info)) {
      mark_refclk_pins(site, refclk_port(0));
      mark_refclk_pins(site, refclk_port(1));
    }
  }
  return true;
}

void HELIX_COMMON_GEN9::mark_refclk_pins(FPP_LOCATION* site, int port) {
  const int iopll_gid = get_gid_from_fpp_location(site);
  if (iopll_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  // Each routing element of the port is searched on its own, up to k_refclk_search_depth fanin
  // levels, for ibuf buffer-data outputs.
  for (int port_re : get_iport_re_gid_from_block_gid(iopll_gid, port)) {
    std::vector<int> ibuf_res;
    collect_res_in_fanin_by_port_type(port_re, DEV_ELEMENT_RE_FANIN, k_refclk_search_depth, ibuf_res, DEV_ELEMENT_IO_IBUF,
                                      k_oport_buffer_data);
    for (int ibuf_re : ibuf_res) {
      if (ibuf_re == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_re_gid != DEV_ILLEGAL_GLOBAL_ID");
      const int ibuf_gid = get_block_gid_from_re_gid(ibuf_re, DEV_ELEMENT_IO_IBUF);
      if (ibuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* ibuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(ibuf_gid));
      // An ibuf with no FPP location produces the hack warning and a debug line and is skipped, so
      // placement setup goes on.
      if (!ibuf_loc) {
        helix_print_hack_warning(g_hack_warning_printed, __FILE__, __LINE__);
        debug_missing_refclk_ibuf(ibuf_gid);
        continue;
      }
      std::vector<FPP_LOCATION*> clusters;
      ibuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
        // Several ports and IOPLLs can reach the same cluster, and the has_resource test adds the
        // resource only once.
        if (!io_cluster_loc->has_resource(m_iopll_refclk_pin))
          io_cluster_loc->add_resource(
              FPP_RESOURCE::create_constant(m_iopll_refclk_pin, FPP_SYMBOL::NULL_VALUE(), k_refclk_pin_weight), true);
      }
    }
  }
}

bool HELIX_COMMON_GEN9::alter_device() {
  helix_profile_bin bin("HELIX_COMMON_GEN9::alter_device");
  return true;
}

// ---- design --------------------------------------------------------------------------------

bool HELIX_COMMON_GEN9::create_design() {
  helix_profile_bin bin("HELIX_COMMON_GEN9::create_design");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    // Every IOPLL cell requires the usable-IOPLL resource marked in create_device.
    pll_cell->add_requirement(FPP_REQUIREMENT(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1, 0));
    // Using either extclk output adds the usable-extclks requirement once.
    if (helix_extclk_output_used(0, atom->as_dynamic()) || helix_extclk_output_used(1, atom->as_dynamic()))
      pll_cell->add_requirement(FPP_REQUIREMENT(m_useable_extclks, FPP_SYMBOL::NULL_VALUE(), 1, 0));
    link_refclk_ibufs(atom);
  }
  return true;
}

void HELIX_COMMON_GEN9::link_refclk_ibufs(CDB_ATOM_NODE* pll_atom) {
  if (!pll_atom) LIB_INTERNAL_ERROR("pll_atom");
  if (!cdb_is_iopll(pll_atom)) LIB_INTERNAL_ERROR("pll_atom->is_iopll()");
  // Die-bus PLLs get no ibuf links.
  if (DIEBUS_UTILS::is_diebus_pll(pll_atom)) return;
  for (int which = 0; which < 2; ++which) {
    const int port = refclk_port(which);
    const CDB_ATOM_ITERM* term = pll_atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), 0);
    // A missing term, source or atom, or a driver that is not an I/O ibuf, skips that port.
    const CDB_ATOM_OTERM* source = term ? term->get_source(1) : nullptr;
    const CDB_ATOM_NODE* ibuf = source ? source->get_atom() : nullptr;
    if (!ibuf || !cdb_is_io_ibuf(ibuf)) continue;
    FPP_CELL* ibuf_cell = m_fpp_design->cell_with_payload(ibuf->get_id());
    // Once an ibuf drives the port, both the ibuf and PLL cells must exist in the design; a
    // missing one is an internal error.
    if (!ibuf_cell) LIB_INTERNAL_ERROR_FMT("FPP could not find IBUF cell with ID %d", ibuf->get_id());
    FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(pll_atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR_FMT("FPP could not find PLL cell with ID %d", pll_atom->get_id());
    const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
    // Links the ibuf's buffer-data output at index 0 to the PLL's refclk port at index 0.
    FPP_LINK::create_unless_exists(ibuf_cell, translator.oport_symbol(k_oport_buffer_data, 0), pll_cell,
                                   translator.iport_symbol(port, 0), false);
  }
}

bool HELIX_COMMON_GEN9::alter_design() {
  helix_profile_bin bin("HELIX_COMMON_GEN9::alter_design");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const IOPLL_ATOM_SYMBOLS& symbols = helix_iopll_atom_symbols();
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    const KSYM mode = atom->as_dynamic()->get_enum_parameter_value(symbols.protocol_mode);
    // Die-bus protocol modes add no refclk-pin requirement.
    if (mode == symbols.protocol_mode_diebus || mode == symbols.protocol_mode_diebus_fabric) continue;
    require_refclk_pin(atom, refclk_port(0));
    require_refclk_pin(atom, refclk_port(1));
  }
  return true;
}

void HELIX_COMMON_GEN9::require_refclk_pin(CDB_ATOM_NODE* iopll, int port) {
  const FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
  // A refclk port qualified to use the global network needs no refclk pin, so nothing is required.
  if (pll_cell->has_port_qualification(helix_iport_symbol(iopll_type(), port, 0), m_can_use_global_network)) return;
  const CDB_ATOM_ITERM* term = iopll->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), 0);
  if (!term || !term->is_connected()) return;
  const CDB_ATOM_OTERM* source = term->get_source(1);
  const FPP_CELL* source_cell = source ? m_fpp_design->cell_with_payload(source->get_atom()->get_id()) : nullptr;
  FPP_CELL* io_cluster = source_cell ? source_cell->parent() : nullptr;
  // The requirement goes on the driving cell's parent only when that parent is an IO_CLUSTER;
  // otherwise nothing is added.
  if (!io_cluster || !(io_cluster->type() == m_io_cluster)) return;
  io_cluster->add_requirement(FPP_REQUIREMENT(m_iopll_refclk_pin, FPP_SYMBOL::NULL_VALUE(), 1, 0));
}

// ---- netlist -------------------------------------------------------------------------------

bool HELIX_COMMON_GEN9::netlist_read_assignments() {
  helix_profile_bin bin("HELIX_COMMON_GEN9::netlist_read_assignments");
  bool result = true;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    const CDB_ATOM_DYNAMIC* dynamic = atom->as_dynamic();
    const CDB_ATOM_NODE* driver = helix_refclk0_driver(atom);
    // The first failing check ends this IOPLL's checks.
    const bool legal = helix_check_cascade_chain_length(atom) && helix_check_driven_by_own_outclks(atom, driver) &&
                       helix_check_driven_by_oscillator(atom, driver) && helix_check_output_clocks_used(atom) &&
                       helix_check_compensation_clock(dynamic) && helix_check_refclk_switchover(dynamic) &&
                       helix_check_refclk_pad_io_standard(atom);
    // Each IOPLL's checks run before this and-ing, so every IOPLL is checked even after an earlier
    // one fails.
    result = result && legal;
  }
  return result;
}

bool HELIX_COMMON_GEN9::netlist_legalize_without_design() {
  using row = helix_promotion_rule_row;
  const int any = k_helix_any;
  const int refclk0 = refclk_port(0);
  const int refclk1 = refclk_port(1);
  const int outclk = helix_oport_type("DB_OPORT_OUT_CLK");
  const int feedback_out = helix_oport_type("DB_OPORT_FB_CLK_OUT_PH2");
  const int feedback_in = helix_iport_type("DB_IPORT_FB_CLK_IN");
  // The first two rows cover any source driving an IOPLL refclk port. The last two cover an
  // IOPLL's outclk and its feedback output driving another IOPLL's feedback input.
  const row rules[] = {
      {any, any, refclk0, DEV_ELEMENT_IOPLL, row::option_true, true},
      {any, any, refclk1, DEV_ELEMENT_IOPLL, row::option_true, true},
      {DEV_ELEMENT_IOPLL, outclk, any, any, row::option_unset, false},
      {DEV_ELEMENT_IOPLL, feedback_out, feedback_in, DEV_ELEMENT_IOPLL, row::option_unset, false},
  };
  // The count 4 must match the number of rows in rules.
  helix_add_promotion_rules(rules, 4);
  return true;
}

// ---- after placement -----------------------------------------------------------------------

bool HELIX_COMMON_GEN9::post_process_legal_placement() {
  helix_profile_bin bin("HELIX_COMMON_GEN9::post_process_legal_placement");
  if (!m_route_info) LIB_INTERNAL_ERROR("m_route_info != NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll))
    if (!helix_check_fabric_fabric_cascade(atom, m_fpp_design, *m_route_info, *m_place_info)) return false;
  return true;
}

// ---- failure explanation -------------------------------------------------------------------

void HELIX_COMMON_GEN9::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) {
  // Only failed links are explained. The message is replaced only for a link from an ibuf's
  // buffer-data output to refclk0 or refclk1 with a named source element; otherwise result is left
  // untouched.
  if (failure.kind != FPP_FAILED_CONSTRAINT::FAILED_LINK) return;
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  const FPP_SYMBOL refclk0 = translator.iport_symbol(refclk_port(0), 0);
  const FPP_SYMBOL refclk1 = translator.iport_symbol(refclk_port(1), 0);
  const FPP_SYMBOL ibuf_out = translator.oport_symbol(k_oport_buffer_data, 0);
  if (!failure.link_source_element_present || !(failure.link_source_port == ibuf_out)) return;
  if (!(failure.link_destination_port == refclk0) && !(failure.link_destination_port == refclk1)) return;
  helix_set_failure_message(result, helix_msg_illegal_refclk_data_route(failure.link_source_element_name,
                                                                        failure.link_destination_element_name));
}
