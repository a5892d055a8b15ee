// The translation passes that are not built yet. Each keeps its step in translate_config
// and writes nothing until its own source replaces it here.
#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_passes.h"

struct CPA_FB_DLY_CHN_DESCRIPTOR {};

namespace {
constexpr CPA_FB_DLY_CHN_DESCRIPTOR k_tile_ctrl_descriptor{};
constexpr CPA_FB_DLY_CHN_DESCRIPTOR k_cpa_descriptor{};
}  // namespace

void tbx_ioss_set_lane_if_sel(TBX_CONFIG*, DBCM_CHIP*) {}
void tbx_ioss_set_48tile_lane_mux(TBX_CONFIG*, DBCM_CHIP*) {}
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_tile_ctrl_fb_dly_chn_descriptor() { return k_tile_ctrl_descriptor; }
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_cpa_fb_dly_chn_descriptor() { return k_cpa_descriptor; }
void tbx_ioss_set_cpa_feedback_delay_chain(TBX_CONFIG*, DBCM_CHIP*, const CPA_FB_DLY_CHN_DESCRIPTOR&) {}
