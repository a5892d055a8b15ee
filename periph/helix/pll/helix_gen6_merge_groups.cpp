// HELIX_GEN6 alter_design: restrictions on the output counters and inputs of IOPLL cells,
// and the merge groups of IOPLLs that may share a site.
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/helix_host_numbers.h"

#include <iterator>
#include <set>

#include "host/netlist/a2c.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/hdb.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"

// Output-counter and input restrictions are added to the cells before the output rotators see the
// design. add_merge_groups then sets m_num_merge_groups, which user_error later reads.
bool HELIX_GEN6::alter_design() {
  helix_profile_bin bin("HELIX_GEN6::alter_design");
  restrict_output_counters();
  for (PCC_PORT_ROTATION_UTIL* rotator : m_output_rotators) rotator->on_alter_design();
  add_merge_groups();
  return true;
}

namespace {

void debug_checking_outclk(const std::string& hpath) {
  helix_debug_line("Checking %s for relinking based on output clock restriction", hpath);
}
void debug_a2c_outclk(const std::string& pll, int from, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for outclk index %d to index %d", pll, from, to);
}
void debug_a2c_refclk(const std::string& pll, int from, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for refclk index %d to index %d", pll, from, to);
}
void debug_a2c_core_refclk(const std::string& pll, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for CORE_REFCLK index 0 to index %d", pll, to);
}
void debug_a2c_cascade_in(const std::string& pll, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for PLL_CASCADE_IN index 0 to index %d", pll, to);
}
void debug_merge_group(const char* type, int cell, const std::string& name, unsigned value) {
  helix_debug_line("HELIX_GEN6:: Cell %s %d  has merge group (%s) value: %d", type, cell, name,
                   static_cast<int>(value));
}
void debug_merge_groups_used(int count) { helix_debug_line("HELIX_GEN6: There were %d merge groups used!", count); }
void debug_in_creating_requirements() {
  lib::debug_line("HELIX_GEN6::add_requirements_on_mergeable_cells -- in creating requirements");
}

// Gives the term only if it exists and cdb_is_connected accepts it, so callers need one null test
// for "absent or unused".
CDB_ATOM_OTERM* connected_output(const CDB_ATOM_NODE* atom, int port, int index) {
  CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
  return term && cdb_is_connected(term, 1) ? term : nullptr;
}

// False both for an absent input term and for one that is not connected.
bool input_connected(const CDB_ATOM_NODE* atom, int port, int index) {
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
  return term && term->is_connected();
}

// Forbids output clock index on this cell from landing on output (port, other_index); the trailing
// 0 is passed to add_port_restriction as it stands.
void restrict_outclk(FPP_CELL* cell, int index, int port, int other_index) {
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  cell->add_port_restriction(t.oport_symbol(k_oport_outclk, index), t.oport_symbol(port, other_index), 0);
}

// Keeps the input (port, index) off every candidate input but its mapping.
void restrict_input_to_mapping(FPP_CELL* cell, int port, int index, TBX_PORT_MAP_INTERFACE::mapping mapping) {
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  const FPP_SYMBOL input = t.iport_symbol(port, index);
  const auto [l, m] = mapping;
  // For example, mapping (refclk, 2) bars refclk 0, 1 and 3, core_refclk 0 and cascade 0. Mapping
  // (core_refclk, 0) bars all four refclks and cascade 0, leaving only the mapped input.
  for (int j = 0; j <= 3; ++j)
    if (!(l == k_iport_refclk && j == m)) cell->add_port_restriction(input, t.iport_symbol(k_iport_refclk, j), 0);
  if (l != k_iport_core_refclk) cell->add_port_restriction(input, t.iport_symbol(k_iport_core_refclk, 0), 0);
  if (l != k_iport_cascade) cell->add_port_restriction(input, t.iport_symbol(k_iport_cascade, 0), 0);
}

}  // namespace

// Each site-type cell gets two rounds of restrictions. The first comes from per-output counter
// assignments or the LVDS rule; the second comes from A2C port mappings when the cell's atom
// qualifies.
void HELIX_GEN6::restrict_output_counters() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  // The family check does not depend on the cell, so it is done once before the loop.
  const bool family_has_assignment = acf_variable_includes_family(k_option_counter_assignment, m_family);
  for (FPP_CELL* cell : m_fpp_design->cells()) {
    if (!cell) LIB_INTERNAL_ERROR("cell != NULL");
    if (!(cell->type() == helix_gen6_site_symbol())) continue;
    CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(cell->payload());
    if (!atom) LIB_INTERNAL_ERROR("atom != NULL");

    if (!m_disable_outclk_rotation) {
      for (int i = 0; i < k_outclk_width; ++i) {
        const CDB_ATOM_OTERM* outclk = connected_output(atom, k_oport_outclk, i);
        if (!outclk) continue;
        const std::string name = hdb_oterm_instance_name(outclk);
        debug_checking_outclk(name);
        // -1 means no assignment, and is the only value when the family lacks the option. With an
        // assignment of, say, 5, output clock i is barred from every other index j, which pins it
        // to counter 5.
        const int counter = family_has_assignment
                                ? HDB_DERIVED_OPTION::get_single_option(name, k_option_counter_assignment, true)
                                : -1;
        if (counter != -1) {
          for (int j = 0; j < k_outclk_width; ++j)
            if (j != counter) restrict_outclk(cell, i, k_oport_outclk, j);
        } else if (connected_output(atom, k_oport_lvds_clk, 0)) {
          int compensation_mode = 0;
          if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_PLL_COMPENSATION_MODE, &compensation_mode) ||
              compensation_mode != k_compensation_lvds)
            for (int j = 0; j <= 3; ++j) restrict_outclk(cell, i, k_oport_outclk, j);
        }
      }
    }

    const A2C_INTERFACE* a2c_interface = A2C_INTERFACE::get_instance();
    if (!a2c_interface) LIB_INTERNAL_ERROR("a2c_interface != NULL");
    const bool has_a2c = a2c_interface->has_constraints(atom);
    // The flag latches false at the first IOPLL without A2C constraints, so cells visited earlier
    // saw it still true; the result depends on cell order.
    if (m_all_ioplls_have_a2c && !has_a2c) m_all_ioplls_have_a2c = false;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE::get_current();
    // With this switch on, an unmodifiable atom proceeds even without A2C constraints, while a
    // modifiable one proceeds only while every IOPLL so far had them. With the switch off, only
    // atoms with constraints proceed. Both paths need a current bundle.
    if (cfg_is_on("helix_revisit_iopll_counter_rotation")) {
      if ((atom->is_modifiable() && !m_all_ioplls_have_a2c) || !bundle) continue;
    } else if (!has_a2c || !bundle) {
      continue;
    }
    TBX_PORT_MAP_DB* port_map_db = bundle->port_map_db();
    if (!port_map_db) LIB_INTERNAL_ERROR("port_map_db");
    const TBX_PORT_MAP_INTERFACE* port_map_iface = TBX_PORT_MAP_INTERFACE::get_instance(port_map_db, nullptr);
    if (!port_map_iface) LIB_INTERNAL_ERROR("port_map_iface");
    const std::string pll = cell->user_cname(false);

    // Each connected output clock i is pinned to its A2C mapping (l, m) by barring it from (l, j)
    // for every other j below k_outclk_width.
    if (!m_disable_outclk_rotation && port_map_iface->has_output_mappings(atom)) {
      for (int i = 0; i < k_outclk_width; ++i) {
        if (!connected_output(atom, k_oport_outclk, i)) continue;
        const auto [l, m] = port_map_iface->get_output_mapping(atom, k_oport_outclk, i);
        debug_a2c_outclk(pll, i, m);
        for (int j = 0; j < k_outclk_width; ++j)
          if (j != m) restrict_outclk(cell, i, l, j);
      }
    }
    if (port_map_iface->has_input_mappings(atom)) {
      // Only connected refclk inputs 0 to 3 with a mapping are pinned; core_refclk 0 and cascade 0
      // follow the same rule below.
      for (int i = 0; i <= 3; ++i) {
        if (!input_connected(atom, k_iport_refclk, i)) continue;
        const auto mapping = port_map_iface->get_input_mapping(atom, k_iport_refclk, i);
        debug_a2c_refclk(pll, i, mapping.second);
        restrict_input_to_mapping(cell, k_iport_refclk, i, mapping);
      }
      if (input_connected(atom, k_iport_core_refclk, 0)) {
        const auto mapping = port_map_iface->get_input_mapping(atom, k_iport_core_refclk, 0);
        debug_a2c_core_refclk(pll, mapping.second);
        restrict_input_to_mapping(cell, k_iport_core_refclk, 0, mapping);
      }
      if (input_connected(atom, k_iport_cascade, 0)) {
        const auto mapping = port_map_iface->get_input_mapping(atom, k_iport_cascade, 0);
        debug_a2c_cascade_in(pll, mapping.second);
        restrict_input_to_mapping(cell, k_iport_cascade, 0, mapping);
      }
    }
  }
}

// Groups the IOPLL-type atoms of m_atom_netlist by what the legality checker allows to merge, then
// turns the groups into cell requirements. Always returns true.
bool HELIX_GEN6::add_merge_groups() {
  const std::unique_ptr<CUT_TORRENTV_PLL_MERGE_LEGALITY> checker(new CUT_TORRENTV_PLL_MERGE_LEGALITY());
  std::unique_ptr<PCC_MERGE_ATOM_GROUPS> mergeable_atom_groups(new PCC_MERGE_ATOM_GROUPS(
      "IOPLL", checker.get(),
      std::vector<int>(std::begin(k_helix_gen6_merge_elements), std::end(k_helix_gen6_merge_elements))));
  if (!mergeable_atom_groups) LIB_INTERNAL_ERROR("mergeable_atom_groups != NULL");
  mergeable_atom_groups->add_atoms_from_design(m_atom_netlist);
  add_requirements_on_mergeable_cells(*mergeable_atom_groups);
  // The groups go before the checker they use.
  mergeable_atom_groups.reset();
  return true;
}

// Every cell of a merge element type is registered with the groups, then given an IO_TILE_LOCK_ID
// requirement keyed by its merge group. The merge group is read after groups.add_requirement, and
// the check below requires every such cell to have one by then.
void HELIX_GEN6::add_requirements_on_mergeable_cells(PCC_MERGE_ATOM_GROUPS& groups) {
  const FPP_SYMBOL io_tile_lock_id = FPP_SYMBOL::lookup("IO_TILE_LOCK_ID");
  if (io_tile_lock_id == FPP_NULL) LIB_INTERNAL_ERROR("IO_TILE_LOCK_ID != FPP_NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  std::vector<FPP_CELL*> mergeable;
  for (int element : k_helix_gen6_merge_elements) {
    const FPP_SYMBOL type = PCC_TRANSLATOR::get().symbol(element);
    // All design cells are scanned once per merge element type, so cost grows with element types
    // times cells.
    for (FPP_CELL* cell : m_fpp_design->cells()) {
      if (!cell) LIB_INTERNAL_ERROR("cell != NULL");
      if (!(cell->type() == type)) continue;
      groups.add_requirement(cell, true);
      cell->add_requirement(FPP_REQUIREMENT(io_tile_lock_id, cell->merge_group(), 1, 0));
      mergeable.push_back(cell);
    }
  }
  // The set removes duplicate merge group values. For example, cells in groups 7, 7 and 9 give
  // m_num_merge_groups = 2.
  std::set<unsigned> values;
  for (const FPP_CELL* cell : mergeable) {
    const unsigned value = cell->merge_group();
    if (value == FPP_NO_MERGE_GROUP)
      LIB_INTERNAL_ERROR_FMT("Mergeable cell %s %d is not part of a merge group constraint! (%s)",
                             cell->type().cname(), cell->id(), cell->name().c_str());
    debug_merge_group(cell->type().cname(), cell->id(), cell->name(), value);
    values.insert(value);
  }
  // This count feeds both user_error's location check and explain_more_plls_than_io_banks.
  m_num_merge_groups = static_cast<int>(values.size());
  debug_merge_groups_used(m_num_merge_groups);
  if (m_verbose_debug) {
    debug_in_creating_requirements();
    groups.print_debug_msgs();
  }
}
