#pragma once
// HELIX_HVIO: the PLL module of devices with HVIO banks. It adds nothing to the placement
// problem; it takes part in the periphery flow with the host's default behaviour.
#include <string>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class HELIX_HVIO : public PCC_MODULE {
 public:
  HELIX_HVIO();
  ~HELIX_HVIO() override;

  const std::string& name() const override;
  bool create_device() override;
  bool alter_device() override;
  bool create_design() override;
  bool alter_design() override;
  bool netlist_read_assignments() override;
  bool netlist_legalize_without_design() override;
  bool post_process_legal_placement() override;
};
