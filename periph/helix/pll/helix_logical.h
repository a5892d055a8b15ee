#pragma once
// HELIX_LOGICAL: the periphery placement module of logical PLL atoms (element 2922). One
// site per logical PLL block with its dedicated reference-clock pin in front of it, one cell
// per logical PLL linked to its pin, promotion rules, and optional wire LUTs between output
// clocks and output buffers.
#include <string>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class HELIX_LOGICAL : public PCC_MODULE {
 public:
  HELIX_LOGICAL();
  ~HELIX_LOGICAL() override;

  const std::string& name() const override;
  bool is_required() override;
  bool create_device() override;
  bool create_design() override;
  bool netlist_read_assignments() override;
  bool netlist_legalize_without_design() override;

  // Wires the site's reference-clock input 0 from the IO cluster of its dedicated input
  // buffer, which becomes a dedicated reference-clock pin.
  void connect_dedicated_refclk_pin(FPP_LOCATION* site);
  void insert_wire_lut(int number, CDB_ATOM_OTERM* outclk, CDB_ATOM_ITERM* iterm);

  FPP_SYMBOL logical_pll_type() const { return m_logical_pll; }

 protected:
  FPP_SYMBOL m_type;
  FPP_SYMBOL m_logical_pll;
  FPP_SYMBOL m_io_cluster;

 private:
  // The routing-node symbol of the logical PLL's reference-clock input 0.
  FPP_SYMBOL refclk_port_symbol() const;
};

// The one live HELIX_LOGICAL; null when there is none.
extern HELIX_LOGICAL* s_helix_logical;
