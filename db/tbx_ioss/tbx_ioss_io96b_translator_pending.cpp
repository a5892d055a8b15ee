// The IO96B translator's own passes that are not built yet. Each keeps its place in
// translate_config and writes nothing until its own source replaces it here.
#include "db/tbx_ioss/tbx_ioss_io96b_translator_passes.h"

void tbx_ioss_io96b_translate_io_ff_atoms(TBX_CONFIG*, DBCM_CHIP*) {}
void tbx_ioss_io96b_set_ip_root_attributes(TBX_CONFIG*, DBCM_CHIP*) {}
void tbx_ioss_io96b_keep_used_buffer_phys_on(TBX_CONFIG*, DBCM_CHIP*) {}
bool tbx_ioss_io96b_sclk_wrap_has_sel(TBX_CONFIG*, DBCM_CHIP*) { return false; }
bool tbx_ioss_io96b_all_adaptor_mux_filter(const DBCM_INSTANCE&) { return false; }
bool tbx_ioss_io96b_routed_mux_filter(const DBCM_INSTANCE&) { return false; }
void tbx_ioss_io96b_translate_fabric_adaptor_muxes(TBX_CONFIG*, DBCM_CHIP*, TBX_GENERIC::ATOM_DATABASE_ACCESSOR&,
                                                   std::shared_ptr<const UDM_DB>) {}
void tbx_ioss_io96b_translate_compensation_block(TBX_CONFIG*, DBCM_CHIP*) {}
