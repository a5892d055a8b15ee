#pragma once
// The host's own walk of a design's atoms (host sources do not use the plug-in-side
// iterators of cdb_atom_iterators.h): netlist order, a black box with an enabled,
// non-empty child netlist standing for the child's atoms.
#include "host/netlist/cdb_atom.h"

namespace host {
template <class Visit>
void for_each_design_atom(const CDB_ATOM_NETLIST* netlist, Visit&& visit) {
  for (CDB_ATOM_NODE* atom : netlist->get_atoms()) {
    const CDB_ATOM_BLACKBOX* box = atom->is_blackbox() ? atom->as_blackbox() : nullptr;
    const CDB_ATOM_NETLIST* child = box ? box->get_child_netlist() : nullptr;
    if (child && child->is_enabled() && !child->empty()) for_each_design_atom(child, visit);
    else visit(atom);
  }
}
}  // namespace host
