#pragma once
// HELIX_IO96_GEN9: the generation-9 module of the IOPLLs in IO96 banks, registered beside
// HELIX_COMMON_GEN9. It adds what cascading and zero-delay-buffer or external feedback
// need: site resources, the FBRPLL attribute on the routing nodes of fabric PLL sites,
// requirements and reference-clock restrictions of cascading IOPLLs, promotion rules and
// the cascade-upstream check. It keeps the host's default failure explanation.
#include <string>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class HELIX_IO96_GEN9 : public PCC_MODULE {
 public:
  HELIX_IO96_GEN9();
  ~HELIX_IO96_GEN9() override;

  const std::string& name() const override;
  bool create_device() override;
  bool alter_device() override;
  bool create_design() override;
  bool alter_design() override;
  bool netlist_read_assignments() override;
  bool netlist_legalize_without_design() override;
  bool post_process_legal_placement() override;

  // The ten routing nodes of a fabric PLL site get the FBRPLL attribute.
  void mark_fbrpll_nodes(FPP_LOCATION* site);

 protected:
  FPP_SYMBOL m_zdb_ext_feedback;
  FPP_SYMBOL m_can_cascade;
  FPP_SYMBOL m_fbrpll;
  FPP_SYMBOL m_io_cluster;
};
