#pragma once
// The config creator of the logical-IO module pair (IO_48_LVDS_TILE blocks of devices with
// device trait 41). Published whole.
#include "db/tbx_ioss/tbx_ioss_export.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "host/config/tbx_module.h"
#include "host/config/tbx_port_map.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_ITERM;

class TBX_IOSS_EXPORT TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE : public TBX_CONFIG_CREATOR_MODULE {
 public:
  // Block type io48tilelvds.
  TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE();
  explicit TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type);
  TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE(const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& other);
  TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& operator=(const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& other);
  ~TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE() override;

  void create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db) override;
  void create_configs(const DBCM_INTENT_INSTANCE* instance, TBX_CFG_DB* db) override;
  void populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, const DBCM_DEVICE* device) override;
  void port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) override;
  void port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) override;
  void rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
               CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) override;
  bool run_on_empty_blocks() const override;
  void initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) override;
  void cleanup_serial_data() override;

  // The chip-model element type whose elements become records.
  KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type;

 private:
  // This flow's answers of the routed design's top-level views.
  tbx_ioss_routed_views routed_views;
};

// The port maps of a record's atoms, of one map type (0 timing, 1 top level): core-side
// terms to the top-level pins their routes reach, pad-side terms out of the map.
void tbx_ioss_lio_port_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, const DBCM_CHIP* chip,
                           TBX_PORT_MAP_TYPE_ENUM type);
void tbx_ioss_lio_port_map_iopll(unsigned atom_id, const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                 TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_lio_port_map_logical_pll(unsigned atom_id, const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);

// The RPI bits of a record's inverted inputs, read from the top-level port map.
void tbx_ioss_lio_rpi_obuf(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip);
void tbx_ioss_lio_rpi_iterms(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip);
void tbx_ioss_lio_set_rpi_for_iterm(unsigned atom_id, const CDB_ATOM_ITERM* term, bool inverted,
                                    const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip);
