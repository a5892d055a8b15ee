#pragma once
// The config creator of the IO96B module pair: records, atoms and most port maps come from
// the generic configuration library; the creator adds its per-atom port maps (timing and
// power), the power map's term mappers and the output-enable inversion pass. Published whole.
//
// Sources: tbx_ioss_io96b_config_creator_module.cpp (the class, the timing and top-level
// maps), tbx_ioss_io96b_power_map.cpp, tbx_ioss_io96b_rpi_map.cpp. The per-atom mappers have
// their own header (tbx_ioss_io96b_port_maps.h), and the atom and block-path helpers all of
// them share theirs (tbx_ioss_io96b_atoms.h), so the helpers depend on no pass.
#include <set>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_export.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_module.h"
#include "host/config/tbx_port_map.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class TBX_IOSS_EXPORT TBX_IO96B_CONFIG_CREATOR_MODULE : public TBX_CONFIG_CREATOR_MODULE {
 public:
  TBX_IO96B_CONFIG_CREATOR_MODULE();
  ~TBX_IO96B_CONFIG_CREATOR_MODULE() override;
  TBX_IO96B_CONFIG_CREATOR_MODULE(const TBX_IO96B_CONFIG_CREATOR_MODULE&) = delete;
  TBX_IO96B_CONFIG_CREATOR_MODULE& operator=(const TBX_IO96B_CONFIG_CREATOR_MODULE&) = delete;

  void create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db) override;
  void create_configs(const DBCM_INTENT_INSTANCE* instance, TBX_CFG_DB* db) override;
  void populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, const DBCM_DEVICE* device) override;
  void port_map_power(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) override;
  void port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) override;
  void port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) override;
  void rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
               CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) override;
  void initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) override;
  void cleanup_serial_data() override;

  // The run's atom database; the translator of the pair hands it to its generic calls.
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR& get_atom_database();

 private:
  friend struct tbx_ioss_io96b_creator_access;  // tests
  bool serial_data_ready = false;
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atom_database;
};

// ---- timing and top-level maps ---------------------------------------------------------------------
void tbx_ioss_io96b_rename_ff_register(std::string name, std::set<std::string>& names);
void tbx_ioss_io96b_unmap_unused_register(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                          std::string path, std::string kind, unsigned atom_id);

// ---- power map ------------------------------------------------------------------------------------------
bool tbx_ioss_io96b_is_power_mapped_node(const CDB_ATOM_NODE* node);
unsigned tbx_ioss_io96b_power_map_iterm(const CDB_ATOM_ITERM* iterm, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, bool& flag);
unsigned tbx_ioss_io96b_power_map_oterm(const CDB_ATOM_OTERM* oterm, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, bool& flag);
unsigned tbx_ioss_io96b_buffer_phy_block_gid(const CDB_ATOM_NODE* node, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                             const DBCM_CHIP* chip);
unsigned tbx_ioss_io96b_power_iterm_gid(unsigned block_gid, const CDB_ATOM_ITERM* iterm, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip);
unsigned tbx_ioss_io96b_power_oterm_gid(unsigned block_gid, const CDB_ATOM_OTERM* oterm, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip);
bool tbx_ioss_io96b_power_check_name_filter(std::string name);

// ---- RPI map ----------------------------------------------------------------------------------------------
bool tbx_ioss_io96b_rpi_is_output_enable_term(const CDB_ATOM_ITERM* iterm);
bool tbx_ioss_io96b_rpi_is_lane_c2p_bit(const CDB_ATOM_ITERM* iterm);
void tbx_ioss_io96b_rpi_map_output_enables(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                                           CDB_CHIP_DB_ENTRY_WRAPPER* wrapper);
void tbx_ioss_io96b_rpi_ddio_oe(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper);
void tbx_ioss_io96b_rpi_pseudo_diff_out_oe(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                           DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper);
void tbx_ioss_io96b_rpi_oe_delay_chain(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                       DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper);
void tbx_ioss_io96b_rpi_register_term(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                      DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, int port_type);
