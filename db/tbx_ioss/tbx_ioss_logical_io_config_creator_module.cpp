#include "db/tbx_ioss/tbx_ioss_logical_io_config_creator_module.h"

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "host/tbx_config.h"

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE()
    : block_type(tbx_sym::g5::bcm::io48tilelvds) {}

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> type)
    : block_type(type) {}

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE(
    const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& other) = default;

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::operator=(
    const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& other) = default;

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::~TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE() = default;

// Record creation, atom port maps and the RPI map of this pair are not built yet.
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::create_configs(const DBCM_DEVICE*, int, TBX_CFG_DB*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::port_map_timing(TBX_PORT_MAP_DB*, const TBX_CONFIG*, const DBCM_CHIP*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::port_map_top_level(TBX_PORT_MAP_DB*, const TBX_CONFIG*,
                                                              const DBCM_CHIP*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::rpi_map(const TBX_PORT_MAP_DB*, const TBX_CONFIG*, DBCM_CHIP*,
                                                   CDB_CHIP_DB_ENTRY_WRAPPER*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::create_configs(const DBCM_INTENT_INSTANCE*, TBX_CFG_DB*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER*,
                                                           const DBCM_DEVICE*) {
  if (config->get_blc_walker() == nullptr) config->set_blc_walker(new TBX_BLC_WALKER());
}

bool TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::run_on_empty_blocks() const { return false; }
