#pragma once
// HELIX_COMMON_GEN9: the IOPLL periphery module of device generation 9. It makes no sites
// or cells (the host's placement problem already holds a location per IOPLL block and a
// cell per IOPLL atom); it adds what every generation-9 IOPLL needs: usable-site and
// external-clock resources, the IO clusters of dedicated reference-clock pins, links from
// reference-clock input buffers, requirements, promotion rules and the shared checks.
#include <string>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class HELIX_COMMON_GEN9 : public PCC_MODULE {
 public:
  HELIX_COMMON_GEN9();
  ~HELIX_COMMON_GEN9() override;

  const std::string& name() const override;
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) override;
  bool create_device() override;
  bool alter_device() override;
  bool create_design() override;
  bool alter_design() override;
  bool netlist_read_assignments() override;
  bool netlist_legalize_without_design() override;
  bool post_process_legal_placement() override;

  // Gives IOPLL_REFCLK_PIN to the IO clusters of the input buffers that reach the site's
  // input of that port kind.
  void mark_refclk_pins(FPP_LOCATION* site, int port);
  // Links the IOPLL's reference-clock inputs from the input buffers that drive them.
  void link_refclk_ibufs(CDB_ATOM_NODE* iopll);
  // Requires IOPLL_REFCLK_PIN of the IO cluster that drives the IOPLL's input.
  void require_refclk_pin(CDB_ATOM_NODE* iopll, int port);

 protected:
  FPP_SYMBOL m_io_cluster;
  FPP_SYMBOL m_iopll;
  FPP_SYMBOL m_useable_iopll;
  FPP_SYMBOL m_all_extclk;
  FPP_SYMBOL m_useable_extclks;
  FPP_SYMBOL m_iopll_refclk_pin;
  FPP_SYMBOL m_io_tile_lock_id;
  FPP_SYMBOL m_can_use_global_network;
};

// The banner's once-flag back to load time, so that test order never matters.
void helix_common_gen9_reset_process_state();
