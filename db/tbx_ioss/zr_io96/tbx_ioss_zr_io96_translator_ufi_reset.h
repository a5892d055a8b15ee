#pragma once
// The UFI reset table of an IO96 bank row: one 16-bit entry per tile id in parameter 4 of
// the IO-subsystem manager's parameter table.
#include <cstdint>
#include <map>
#include <utility>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DBCM_CHIP;
class IOSS_PARAM_TABLE;
class TBX_CONFIG;

struct UFI_RESET_ENTRY {
  std::uint16_t id = 0;
  bool valid = false;
  bool bypass = false;
  bool valid_is_io48top = false;
  bool is_io48top = false;
  std::uint16_t cpa_id = 0;
  std::uint16_t pll_id = 0;

  // pll_id | cpa_id << 5 | is_io48top << 10 | valid_is_io48top << 11 | bypass << 14 | valid << 15
  // (both ids below 32, so no flag is overwritten).
  std::uint16_t packed() const;
};

// A CPA or tile-controller atom that may serve a PHY clock, with its tile id.
struct tbx_ioss_serving_atom {
  const CDB_ATOM_NODE* atom;
  std::int32_t tile_id;
};
// The row's serving atoms by (even base tile id, in the top IO48 tile); the first of the
// walk wins a key.
using tbx_ioss_serving_atoms = std::map<std::pair<std::int32_t, bool>, tbx_ioss_serving_atom>;

void tbx_ioss_update_ufi_reset_table(IOSS_PARAM_TABLE* table, TBX_CONFIG* config, DBCM_CHIP* chip);
// The atom lies in the row of the configuration's bank.
bool tbx_ioss_atom_in_bank_row(const TBX_CONFIG* config, const DBCM_CHIP* chip, const CDB_ATOM_NODE* atom);
bool tbx_ioss_phyclk_drives_ufi(const CDB_ATOM_NODE* phyclk);
tbx_ioss_serving_atom tbx_ioss_find_serving_atom(const CDB_ATOM_NODE* phyclk, const tbx_ioss_serving_atoms& serving,
                                                 const TBX_CONFIG* config, const DBCM_CHIP* chip);
UFI_RESET_ENTRY tbx_ioss_ufi_reset_entry(const CDB_ATOM_NODE* phyclk, const TBX_CONFIG* config,
                                         const DBCM_CHIP* chip, const tbx_ioss_serving_atoms& serving);
// Some input the term feeds, through hierarchy ports, belongs to a UFI in FIFO mode
// (attribute 1812 is 0 or 4).
bool tbx_ioss_fanout_ufi_in_fifo_mode(const CDB_ATOM_OTERM* term);
