#pragma once
// The IO96B translator's own passes, in the stage order of translate_config: register
// settings of the periphery flip-flops (stage 1), the IP-root attributes (stage 2), the PHYs
// of used buffers kept powered (stage 3), the fabric-adaptor multiplexers with the sel test
// and the two filters handed to the generic multiplexer translation (stage 4), and the
// compensation block with its RZQ pin standards (stage 5).
#include <memory>

#include "host/config/tbx_generic.h"

class DBCM_CHIP;
class DBCM_INSTANCE;
class TBX_CONFIG;
class UDM_DB;

void tbx_ioss_io96b_translate_io_ff_atoms(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_io96b_set_ip_root_attributes(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_io96b_keep_used_buffer_phys_on(TBX_CONFIG* config, DBCM_CHIP* chip);
bool tbx_ioss_io96b_sclk_wrap_has_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
bool tbx_ioss_io96b_all_adaptor_mux_filter(const DBCM_INSTANCE& instance);
bool tbx_ioss_io96b_routed_mux_filter(const DBCM_INSTANCE& instance);
void tbx_ioss_io96b_translate_fabric_adaptor_muxes(TBX_CONFIG* config, DBCM_CHIP* chip,
                                                   TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms,
                                                   std::shared_ptr<const UDM_DB> design_model);
void tbx_ioss_io96b_translate_compensation_block(TBX_CONFIG* config, DBCM_CHIP* chip);
