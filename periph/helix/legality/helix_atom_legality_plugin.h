#pragma once
// The legality plugin for PLL atoms: one check per atom, dispatched by atom type and
// protocol mode to the checks of helix_atom_legality.h. Every check of a path runs, so all
// violations of an atom are reported at once; settings switch groups of checks off and are
// read at every atom.
#include "host/netlist/cut_legality.h"

class CDB_ATOM_DYNAMIC;

class HELIX_ATOM_LEGALITY_PLUGIN : public CUT_ATOM_LEGALITY_PLUGIN {
 public:
  static constexpr int k_type_count = 4;
  // Takes the served-type array (allocated with new[], k_type_count entries).
  explicit HELIX_ATOM_LEGALITY_PLUGIN(std::uint16_t* atom_types);
  ~HELIX_ATOM_LEGALITY_PLUGIN() override;
  bool check_atom(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) override;
};

bool helix_check_zirconridge_iopll(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_dynamic_iopll(CUT_ATOM_LEGALITY* legality, CDB_ATOM_DYNAMIC* atom);
