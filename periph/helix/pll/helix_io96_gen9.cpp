/*
 * Constrains the sites and cells of IO96-bank IOPLLs so that cascading PLLs, and PLLs using
 * zero-delay or external feedback, only match sites that support them. create_device gives every
 * IOPLL site a CAN_CASCADE resource. It adds a ZDB_EXT_FEEDBACK resource to sites in
 * external-clock blocks and FBRPLL attributes on the routing nodes of all other sites.
 * create_design adds matching requirements to the IOPLL cells and restricts the reference clocks
 * of cascading cells to FBRPLL nodes. Both passes use the symbols interned once in the
 * constructor. netlist_read_assignments checks cascade upstreams, and
 * netlist_legalize_without_design registers clock promotion rules.
 */
#include "periph/helix/pll/helix_io96_gen9.h"

#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/periphery/cclk.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"

namespace {
// Count of fabric out clock ports marked per site: 2 reference clocks plus these 7 plus 1 cascade
// output gives ten marked nodes.
constexpr int k_fabric_outclks = 7;
// Used as the only entry of the preferred clock types of the refclk0 promotion rule below.
constexpr CDB_CLKBUF_CLOCK_TYPE_ENUM k_any_clock_type{0xFFFFFFFFu};
}  // namespace

// The symbols are interned once, so that resources added on the device side and requirements added
// on the design side name the same symbol.
HELIX_IO96_GEN9::HELIX_IO96_GEN9() {
  m_zdb_ext_feedback = FPP_SYMBOL::use("ZDB_EXT_FEEDBACK");
  m_can_cascade = FPP_SYMBOL::use("CAN_CASCADE");
  m_fbrpll = FPP_SYMBOL::use("FBRPLL");
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
}

HELIX_IO96_GEN9::~HELIX_IO96_GEN9() = default;

PCC_MODULE* HELIX::create_io96_gen9_module() { return new HELIX_IO96_GEN9(); }

const std::string& HELIX_IO96_GEN9::name() const {
  static const std::string name = "HELIX_IO96_GEN9";
  return name;
}

// ---- device --------------------------------------------------------------------------------

bool HELIX_IO96_GEN9::create_device() {
  helix_profile_bin bin("HELIX_IO96_GEN9::create_device");
  // The host must have set all three before device creation; a missing one is an internal error,
  // not a skipped stage.
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  if (!m_route_info) LIB_INTERNAL_ERROR("m_route_info != NULL");
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  // Each IOPLL block under an IO96 block is found by global ID, which is also the payload that
  // finds its FPP site.
  for (int io96 : m_place_info->blocks_of_type(helix_iopll_atom_symbols().io96)) {
    std::vector<int> plls;
    m_place_info->get_child_blocks(io96, DEV_ELEMENT_IOPLL, &plls);
    for (int gid : plls) {
      FPP_LOCATION* pll_location = m_fpp_device->get_location_by_payload(static_cast<unsigned>(gid));
      if (!pll_location) LIB_INTERNAL_ERROR("pll_location");
      // Added the same way to every IOPLL site, so any of them can meet a cascade requirement.
      pll_location->add_resource(FPP_RESOURCE::create_simple(m_can_cascade, FPP_SYMBOL::NULL_VALUE(), 1, 1), true);
      // A site in an external-clock IOPLL block gets the feedback resource; every other site gets
      // FBRPLL nodes instead, so no site gets both.
      if (helix_in_extclk_iopll_block(gid, *m_route_info, *m_place_info))
        pll_location->add_resource(FPP_RESOURCE::create_simple(m_zdb_ext_feedback, FPP_SYMBOL::NULL_VALUE(), 1, 1),
                                   true);
      else
        mark_fbrpll_nodes(pll_location);
    }
  }
  return true;
}

void HELIX_IO96_GEN9::mark_fbrpll_nodes(FPP_LOCATION* site) {
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  // Order of ports: reference clocks 0 and 1, then out clocks 0 to 6, then cascade out clock 0.
  std::vector<FPP_SYMBOL> ports = {translator.iport_symbol(helix_iport_type("DB_IPORT_REF_CLK0"), 0),
                                   translator.iport_symbol(helix_iport_type("DB_IPORT_REF_CLK1"), 0)};
  const int outclk = helix_oport_type("DB_OPORT_OUT_CLK");
  for (int i = 0; i < k_fabric_outclks; ++i) ports.push_back(translator.oport_symbol(outclk, i));
  ports.push_back(translator.oport_symbol(helix_oport_type("DB_OPORT_OUT_CLK_CASCADE"), 0));
  for (FPP_SYMBOL port : ports) {
    FPP_RR_NODE* rr_node = site->rr_node(port);
    // Every listed port must have a routing node on the site; a missing one is an internal error.
    if (!rr_node) LIB_INTERNAL_ERROR("rr_node");
    rr_node->add_attribute(m_fbrpll);
  }
}

bool HELIX_IO96_GEN9::alter_device() {
  helix_profile_bin bin("HELIX_IO96_GEN9::alter_device");
  return true;
}

// ---- design --------------------------------------------------------------------------------

bool HELIX_IO96_GEN9::create_design() {
  helix_profile_bin bin("HELIX_IO96_GEN9::create_design");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const IOPLL_ATOM_SYMBOLS& symbols = helix_iopll_atom_symbols();
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  // The cell of each IOPLL atom already exists with the atom ID as payload; this pass only adds
  // constraints to it.
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    const CDB_ATOM_DYNAMIC* dynamic = atom->as_dynamic();
    const KSYM compensation = dynamic->get_enum_parameter_value(symbols.compensation_mode);
    // Zero-delay-buffer and external-feedback compensation both need ZDB_EXT_FEEDBACK, which
    // create_device puts only on external-clock IOPLL sites.
    if (compensation == symbols.compensation_mode_zdb || compensation == symbols.compensation_mode_ext_fb)
      pll_cell->add_requirement(FPP_REQUIREMENT(m_zdb_ext_feedback, FPP_SYMBOL::NULL_VALUE(), 1, 0));
    // A standalone PLL gets no cascade constraints; any other cascade mode needs a CAN_CASCADE
    // site.
    if (dynamic->get_enum_parameter_value(symbols.cascade_mode) == symbols.cascade_mode_standalone) continue;
    pll_cell->add_requirement(FPP_REQUIREMENT(m_can_cascade, FPP_SYMBOL::NULL_VALUE(), 1, 0));
    // Off by default here, unlike the shared cascade checks, which take the service's.
    if (cfg_is_on("helix_allow_illegal_cascade_configuration", false)) continue;
    // Both reference clocks must come from FBRPLL nodes, which exist only on non-external-clock
    // sites. With the option on, the cell keeps only the CAN_CASCADE requirement.
    pll_cell->add_port_restriction(translator.iport_symbol(helix_iport_type("DB_IPORT_REF_CLK0"), 0), m_fbrpll, 1);
    pll_cell->add_port_restriction(translator.iport_symbol(helix_iport_type("DB_IPORT_REF_CLK1"), 0), m_fbrpll, 1);
  }
  return true;
}

bool HELIX_IO96_GEN9::alter_design() {
  helix_profile_bin bin("HELIX_IO96_GEN9::alter_design");
  return true;
}

// ---- netlist -------------------------------------------------------------------------------

bool HELIX_IO96_GEN9::netlist_read_assignments() {
  helix_profile_bin bin("HELIX_IO96_GEN9::netlist_read_assignments");
  // The check is called before `&& result`, so every atom is checked even after a failure, and the
  // result is false if any check failed.
  bool result = true;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll))
    result = helix_check_cascade_upstream(atom) && result;
  return result;
}

bool HELIX_IO96_GEN9::netlist_legalize_without_design() {
  using row = helix_promotion_rule_row;
  const int outclk = helix_oport_type("DB_OPORT_OUT_CLK");
  const int refclk0 = helix_iport_type("DB_IPORT_REF_CLK0");
  // Lets an IOPLL out clock drive reference clock 0 or 1 of another IOPLL. These rows are
  // registered on every call, before the early return.
  const row rules[] = {
      {DEV_ELEMENT_IOPLL, outclk, refclk0, DEV_ELEMENT_IOPLL, row::option_true, false},
      {DEV_ELEMENT_IOPLL, outclk, helix_iport_type("DB_IPORT_REF_CLK1"), DEV_ELEMENT_IOPLL, row::option_true, false},
  };
  helix_add_promotion_rules(rules, 2);
  // When refclk0 may be routed via the core, no refclk0 rule is made.
  if (helix_enable_refclk0_routing_via_core()) return true;

  const IOPLL_ATOM_SYMBOLS& symbols = helix_iopll_atom_symbols();
  std::vector<CDB_ATOM_ITERM*> refclk0_inputs;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    const KSYM mode = atom->as_dynamic()->get_enum_parameter_value(symbols.protocol_mode);
    // Only IOPLLs in EMIF or LVDS protocol mode contribute, and only those that have a refclk0
    // input term.
    if (mode != symbols.protocol_mode_emif_mode && mode != symbols.protocol_mode_lvds_mode) continue;
    if (CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(refclk0), 0))
      refclk0_inputs.push_back(term);
  }
  // With no collected inputs, no rule is created.
  if (refclk0_inputs.empty()) return true;
  // The rule gets every collected refclk0 input as a destination, is owned by the helix module and
  // is not optional.
  CCLK_PROMOTION_RULE* rule = CCLK_PROMOTION_RULE::create();
  rule->add_dst_iterm_vec(refclk0_inputs);
  rule->set_preferred_clock_types({k_any_clock_type});
  rule->m_owner = k_helix_module_id;
  rule->m_option = false;
  return true;
}

bool HELIX_IO96_GEN9::post_process_legal_placement() {
  helix_profile_bin bin("HELIX_IO96_GEN9::post_process_legal_placement");
  return true;
}
