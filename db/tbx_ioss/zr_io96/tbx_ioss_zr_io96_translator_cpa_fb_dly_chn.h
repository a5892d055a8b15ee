#pragma once
// The CPA feedback delay chain: the feedback path and gate delay of each phase-alignment
// block that a CPA or a tile controller uses, from the atom's UFI mode, the core interface
// behind the bank and the atom's IO48 tile.
#include <string>
#include <utility>

#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class DBCM_CHIP;
class TBX_CONFIG;

// Which atoms a run of the pass looks at, and where their phase-adjust blocks lie below
// their block paths.
struct CPA_FB_DLY_CHN_DESCRIPTOR {
  int out_port;
  int in_port;
  bool (*predicate)(const CDB_ATOM_NODE*);
  std::string sub_path;
};

enum tbx_ioss_cpa_ufi_mode_enum { k_cpa_no_ufi = 0, k_cpa_bypass = 1, k_cpa_fifo = 2 };
enum tbx_ioss_cpa_core_interface_enum { k_cpa_core_none = 0, k_cpa_core_mpfe = 1, k_cpa_core_io_spacer = 2 };
enum tbx_ioss_cpa_io48_location_enum { k_cpa_io48_top = 0, k_cpa_io48_bottom = 1 };

// The two descriptors and the pass's texts live from load to unload.
void tbx_ioss_build_cpa_fb_dly_chn_statics();
void tbx_ioss_destroy_cpa_fb_dly_chn_statics();
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_tile_ctrl_fb_dly_chn_descriptor();
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_cpa_fb_dly_chn_descriptor();

void tbx_ioss_set_cpa_feedback_delay_chain(TBX_CONFIG* config, DBCM_CHIP* chip,
                                           const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor);
int tbx_ioss_cpa_ufi_mode(const CDB_ATOM_NODE* atom, const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor);
int tbx_ioss_cpa_core_interface(const TBX_CONFIG* config, const DBCM_CHIP* chip, const CDB_ATOM_NODE* atom,
                                const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor);
int tbx_ioss_cpa_io48_location(const CDB_ATOM_NODE* atom);
// (feedback gate, feedback path)
std::pair<KSYM, KSYM> tbx_ioss_cpa_feedback_values(int mode, int core_interface, int location);
// A CPA whose core clock comes from an atom that, two fan-out hops on, reaches a SERDES DPA
// in use (attribute 1643 not 3).
bool tbx_ioss_cpa_delay_chain_candidate(const CDB_ATOM_NODE* atom);
