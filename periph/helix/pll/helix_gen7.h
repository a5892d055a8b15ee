#pragma once
// HELIX_GEN7: the IOPLL periphery placement module of device generation 7. It is the
// generation-6 module with its own rotation default, a required-module test, a longer
// chain of netlist checks, another core-routing rule for reference-clock inputs and the
// VCO frequency bands written after placement. Later generations derive from it.
#include "periph/helix/pll/helix_gen6.h"

class HELIX_GEN7 : public HELIX_GEN6 {
 public:
  HELIX_GEN7();
  ~HELIX_GEN7() override;

  bool is_required() override;
  bool netlist_read_assignments() override;
  bool netlist_legalize_without_design() override;
  bool post_process_legal_placement() override;
  void connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index) override;

  // Each posts its message when it fails and answers false.
  // The output clock an IOPLL in normal or source-synchronous feedback compensates must
  // drive something.
  static bool check_clock_to_compensate(const CDB_ATOM_NODE* iopll);
  // The pad that external clock `index` reaches (through a pseudo-differential output
  // atom, if any) must not have a differential IO standard that is not truly so.
  static bool check_extclk_io_standard(const CDB_ATOM_NODE* iopll, int index);
  // Writes the VCO frequency bands of every placed IOPLL; false when a write failed.
  bool set_vco_frequency_bands();

 protected:
  // The two rotation flags of generation 7, from the settings (a later generation applies
  // them again).
  void apply_rotation_settings();
};

// The one live HELIX_GEN7 (or derived) object; null when there is none.
extern HELIX_GEN7* s_helix_gen7;
