#pragma once
// HELIX_LCELL: drives the DPRIO clock input (469) of IOPLLs that a design leaves tied off
// from an LCELL that outputs a constant 1. Before placement every tied-off IOPLL of a
// partition shares one such LCELL; after placement the IOPLLs of each clock sector get an
// LCELL of their own, and shared LCELLs left without fan-out go.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class HELIX_LCELL : public PCC_MODULE {
 public:
  // A clock sector (column, row).
  using sector = std::pair<int, int>;
  // Ordered, so that sectors are handled the same way on every run.
  using sector_map = std::map<sector, std::vector<CDB_ATOM_NODE*>>;

  HELIX_LCELL();
  ~HELIX_LCELL() override;

  const std::string& name() const override;
  bool netlist_legalize_without_design() override;
  bool post_process_legal_placement() override;

  // Each stage runs once per module object; each answers whether it ran.
  bool insert_tie_off_lcells();
  bool split_tie_off_lcells();
  // "dprio_tieoff_lutmask" + suffix beside the IOPLL: a six-input LUT of constant 1.
  CDB_ATOM_NODE* create_tie_off_lcell(CDB_ATOM_NODE* iopll, const std::string& suffix);
  // The LCELL's output 9[0] into the IOPLL's DPRIO clock input.
  void connect_tie_off_lcell(CDB_ATOM_NODE* lcell, CDB_ATOM_NODE* iopll);
  // The sector of the spine tap nearest the end of a route; none without a spine tap.
  std::optional<sector> sector_of_route(const std::vector<FPP_RR_NODE*>& nodes) const;
  // The placed IOPLLs still driven by their partition's shared LCELL, by sector.
  sector_map collect_pll_sectors();

  // The partition of an atom: the short hierarchy path of its netlist's instance name.
  static std::string partition_of(const CDB_ATOM_NODE* atom);
  // What tests read: the shared LCELL of each partition.
  const std::unordered_map<std::string, CDB_ATOM_NODE*>& partition_lcells() const { return m_partition_lcells; }
  bool inserted() const { return m_inserted; }
  bool split() const { return m_split; }

 private:
  std::unordered_map<std::string, CDB_ATOM_NODE*> m_partition_lcells;
  bool m_inserted = false;
  bool m_split = false;
};
