/*
 * Holds the flow's process-wide environment and a table of per-atom location constraints. The
 * environment is one heap object made on first use, and its atom lookup goes through whichever
 * netlist is current, giving null when none is set. Each constraint is either one fixed location
 * or a list of region boxes.
 */
#include "host/periphery/pcc.h"

#include "host/netlist/cdb_atom.h"
#include "host/periphery/pcc_assert.h"

// ---- the flow's environment -----------------------------------------------------------------

PERIPH_FLOW_ENV& PERIPH_FLOW_ENV::get() {
  // The object is allocated once and never deleted, so the reference stays valid even during
  // static destruction at exit.
  static auto& env = *new PERIPH_FLOW_ENV;
  return env;
}

CDB_ATOM_NODE* PERIPH_FLOW_ENV::find_atom(unsigned id) const {
  return m_current.netlist ? m_current.netlist->find_atom(id) : nullptr;
}

// ---- location constraints -------------------------------------------------------------------

const FPP_REGION_CONSTRAINT* PFLOW_LOCATION_CONSTRAINTS::get(unsigned atom_id) const {
  const auto it = m_by_atom.find(atom_id);
  return it == m_by_atom.end() ? nullptr : &it->second;
}

const FPP_REGION_CONSTRAINT* PFLOW_LOCATION_CONSTRAINTS::get(const CDB_ATOM_NODE* atom) const {
  return atom ? get(atom->get_id()) : nullptr;
}

const FPP_REGION_CONSTRAINT* PFLOW_LOCATION_CONSTRAINTS::get(const FPP_CELL* cell) const {
  // A cell carrying the no-payload marker has no atom, so it has no constraint.
  return cell && cell->payload() != FPP_NO_PAYLOAD ? get(cell->payload()) : nullptr;
}

void PFLOW_LOCATION_CONSTRAINTS::add(const CDB_ATOM_NODE* atom, FPP_LOCATION* location) {
  PCC_ASSERT(atom != nullptr && location != nullptr);
  // operator[] replaces any earlier constraint of this atom, whether fixed or region.
  m_by_atom[atom->get_id()] = FPP_REGION_CONSTRAINT{location, {}};
}

void PFLOW_LOCATION_CONSTRAINTS::add_region(const CDB_ATOM_NODE* atom, std::vector<FPP_BBOX> boxes) {
  PCC_ASSERT(atom != nullptr && !boxes.empty());
  m_by_atom[atom->get_id()] = FPP_REGION_CONSTRAINT{nullptr, std::move(boxes)};
}
