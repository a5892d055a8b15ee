// HELIX_GEN6 design model: IOPLL cells, their links to IO clusters and their restrictions.
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/helix_host_numbers.h"

#include "host/netlist/cdb_atom_iterators.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"

namespace {

void debug_created_cells(int count) { helix_debug_line("HELIX_GEN6: Created %d cells from IOPLL atoms", count); }
void debug_create_design_failed() { lib::debug_line("HELIX_GEN6: create_design failed!"); }

}  // namespace

// add_useable_iopll_requirements needs every IOPLL cell to exist, so it runs after
// create_iopll_cells; the requirements and the dump are made whether or not creation succeeded.
bool HELIX_GEN6::create_design() {
  helix_profile_bin bin("HELIX_GEN6::create_design");
  const bool ok = create_iopll_cells();
  add_useable_iopll_requirements();
  if (!ok) debug_create_design_failed();
  dump_design("pll_create_design");
  return ok;
}

// Each IOPLL atom's links and restrictions are made right after its own cell and look up the cells
// of the atoms it connects to; a neighbour with no cell in the design gets no link. Without a
// netlist no cells are made and the answer is still true.
bool HELIX_GEN6::create_iopll_cells() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  int count = 0;
  if (m_atom_netlist) {
    for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
      if (!cdb_is_iopll(atom)) continue;
      ++count;
      // The cell's type is the translator's symbol for the atom type; the steps below find this
      // cell again by the atom's id.
      create_cell(PCC_TRANSLATOR::get().atom_type_symbol(atom->get_atom_type()), atom);
      connect_all_refclk_inputs(atom);
      connect_extclk_outputs(atom);
      connect_feedback_input(atom, 0);
      restrict_disabled_oport_rotation(atom);
    }
  }
  debug_created_cells(count);
  return true;
}

void HELIX_GEN6::connect_all_refclk_inputs(CDB_ATOM_NODE* iopll) {
  // Reference-clock inputs 0 to 3; connect_refclk_input is virtual, so later generations change
  // what happens per input.
  for (unsigned i = 0; i < 4; ++i) connect_refclk_input(iopll, i);
}

void HELIX_GEN6::connect_extclk_outputs(CDB_ATOM_NODE* iopll) {
  connect_extclk_output(iopll, 0);
  connect_extclk_output(iopll, 1);
}

void HELIX_GEN6::connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index) {
  connect_refclk_link(iopll, refclk_index);
  restrict_refclk_to_core_routing(iopll, refclk_index, CGA_ENUM_PLL_COMPENSATION_MODE, k_compensation_core_routing);
}

void HELIX_GEN6::connect_refclk_link(CDB_ATOM_NODE* iopll, unsigned refclk_index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const int index = static_cast<int>(refclk_index);
  if (CDB_ATOM_NODE* source = helix_input_source(iopll, k_iport_refclk, refclk_index)) {
    if (FPP_CELL* source_cell = m_fpp_design->cell_with_payload(source->get_id())) {
      FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(iopll->get_id());
      if (!destination_cell) LIB_INTERNAL_ERROR("destination_cell != NULL");
      FPP_CELL* parent = source_cell->parent();
      // Only a driver whose cell sits in an IO cluster is linked: the cluster's OPORT_BUFFEROUT
      // goes to refclk input refclk_index of the IOPLL cell, and the cluster must then offer
      // IOPLL_REFCLK_PIN, which connect_dedicated_input_pin gives to clusters whose input buffers
      // reach an IOPLL reference-clock port.
      if (parent && parent->type() == m_io_cluster) {
        FPP_LINK::create(parent, FPP_SYMBOL::use("OPORT_BUFFEROUT"), destination_cell,
                         helix_iport_symbol(helix_gen6_site_symbol(), k_iport_refclk, index), false);
        parent->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_SYMBOL::NULL_VALUE(), 1, 0));
      }
    }
  }
}

void HELIX_GEN6::restrict_refclk_to_core_routing(CDB_ATOM_NODE* iopll, unsigned refclk_index, int attribute,
                                                 int core_routing_value) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  // Any other attribute value leaves the cell untouched, so the cell lookup below only runs for
  // IOPLLs in the core-routing mode.
  if (helix_read_enum(iopll, attribute, "enum_valid") != core_routing_value) return;
  FPP_CELL* iopll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!iopll_cell) LIB_INTERNAL_ERROR("iopll_cell != NULL");
  iopll_cell->add_port_restriction(
      helix_iport_symbol(helix_gen6_site_symbol(), k_iport_refclk, static_cast<int>(refclk_index)),
      FPP_SYMBOL::use("CORE_ROUTING"), 0);
}

// Makes the same link as for a reference clock, from the driver's IO cluster, but adds no
// IOPLL_REFCLK_PIN requirement.
void HELIX_GEN6::connect_feedback_input(CDB_ATOM_NODE* iopll, unsigned index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  CDB_ATOM_NODE* source = helix_input_source(iopll, k_iport_feedback, index);
  FPP_CELL* source_cell = source ? m_fpp_design->cell_with_payload(source->get_id()) : nullptr;
  if (!source_cell) return;
  FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!destination_cell) LIB_INTERNAL_ERROR("destination_cell != NULL");
  FPP_CELL* parent = source_cell->parent();
  if (!parent || !(parent->type() == m_io_cluster)) return;
  FPP_LINK::create(parent, FPP_SYMBOL::use("OPORT_BUFFEROUT"), destination_cell,
                   helix_iport_symbol(helix_gen6_site_symbol(), k_iport_feedback, static_cast<int>(index)), false);
}

void HELIX_GEN6::connect_extclk_output(CDB_ATOM_NODE* iopll, unsigned index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const CDB_ATOM_OTERM* extclk =
      iopll->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_extclk), static_cast<int>(index));
  if (!extclk || !cdb_is_connected(extclk, 1)) return;
  for (CDB_ATOM_ITERM* destination_iterm : cdb_atom_fanout(extclk, 1)) {
    if (!destination_iterm) LIB_INTERNAL_ERROR("destination_iterm != NULL");
    CDB_ATOM_NODE* destination_node = destination_iterm->get_atom();
    if (!destination_node) LIB_INTERNAL_ERROR("destination_node != NULL");
    FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(destination_node->get_id());
    if (!destination_cell) continue;
    FPP_CELL* source_cell = m_fpp_design->cell_with_payload(iopll->get_id());
    if (!source_cell) LIB_INTERNAL_ERROR("source_cell != NULL");
    FPP_CELL* parent = destination_cell->parent();
    if (!parent || !(parent->type() == m_io_cluster)) continue;
    const FPP_SYMBOL port_symbol =
        helix_oport_symbol(helix_gen6_site_symbol(), k_oport_extclk, static_cast<int>(index));
    // The cluster end always uses extclk index 0, the only extclk node connect_extclk_pin makes on
    // an IO cluster, while the IOPLL end uses the output's own index.
    FPP_LINK::create(source_cell, port_symbol, parent, helix_oport_symbol(helix_gen6_site_symbol(), k_oport_extclk, 0),
                     false);
    // The switch only skips the ALL_EXTCLK restriction; the link above is already made.
    if (cfg_is_on("helix_skip_removing_extclk_test", false)) continue;
    bool exempt;
    // Families 15 and 54 take the exemption from the compensation mode, the others from the
    // feedback mode; a non-exempt output is restricted to ALL_EXTCLK once per IO-cluster
    // destination.
    if (m_family == 15 || m_family == 54) {
      exempt = helix_read_enum(iopll, CGA_ENUM_PLL_COMPENSATION_MODE,
                         "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_PLL_COMPENSATION_MODE, "
                         "&compensation_mode)") == k_compensation_extclk_exempt;
    } else {
      exempt = helix_read_enum(iopll, CGA_ENUM_IOPLL_FEEDBACK,
                         "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_IOPLL_FEEDBACK, "
                         "&feedback_mode)") == k_feedback_extclk_exempt;
    }
    if (!exempt) source_cell->add_port_restriction(port_symbol, m_all_extclk, 0);
  }
}

void HELIX_GEN6::restrict_disabled_oport_rotation(CDB_ATOM_NODE* iopll) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell != NULL");
  const FPP_SYMBOL target = PCC_PORT_ROTATION_UTIL::source_rotator();
  auto restrict = [&](int port, int index) {
    pll_cell->add_port_restriction(helix_oport_symbol(helix_gen6_site_symbol(), port, index), target, 0);
  };
  // Outclk 0 to 8 plus lvds_clk and loaden 0 and 1 are tied to the rotator's source symbol; with
  // both flags on, lvds_clk and loaden get the same restriction twice.
  if (m_disable_outclk_rotation) {
    for (int i = 0; i <= 8; ++i) restrict(k_oport_outclk, i);
    for (int j = 0; j <= 1; ++j) {
      restrict(k_oport_lvds_clk, j);
      restrict(k_oport_loaden, j);
    }
  }
  if (m_disable_other_oport_rotation) {
    for (int j = 0; j <= 1; ++j) {
      restrict(k_oport_lvds_clk, j);
      restrict(k_oport_loaden, j);
      restrict(k_oport_extclk, j);
    }
  }
}

// Every IOPLL cell requires one USEABLE_IOPLL, which create_resource_for_unblacklisted_ioplls
// gives only to sites the die info enables.
void HELIX_GEN6::add_useable_iopll_requirements() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  if (!m_atom_netlist) return;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (!cdb_is_iopll(atom)) continue;
    FPP_CELL* iopll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!iopll_cell) LIB_INTERNAL_ERROR("iopll_cell != NULL");
    iopll_cell->add_requirement(FPP_REQUIREMENT(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1, 0));
  }
}
