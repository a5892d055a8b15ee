#pragma once
// The config creator of the IO96B module pair: records, atoms and most port maps come from
// the generic configuration library; the creator adds its per-atom port maps (timing and
// power), the power map's term mappers and the output-enable inversion pass. Published whole.
//
// Sources: tbx_ioss_io96b_config_creator_module.cpp (the class, the timing and top-level
// maps), tbx_ioss_io96b_port_maps.cpp (the per-atom mappers), tbx_ioss_io96b_power_map.cpp,
// tbx_ioss_io96b_rpi_map.cpp.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "db/tbx_ioss/tbx_ioss_export.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_module.h"
#include "host/config/tbx_port_map.h"
#include "host/device/dsym.h"
#include "host/runtime/ksym.h"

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

// ---- shared by the creator's sources -------------------------------------------------------------
// The chip's device; a chip without one is the internal error "device".
const DBCM_DEVICE* tbx_ioss_io96b_device(const DBCM_CHIP* chip);
// The atom through the record's netlist view; an atom it does not know is the internal error
// "atom".
CDB_ATOM_NODE* tbx_ioss_io96b_node(const TBX_CONFIG* config, unsigned atom_id);
// The atom types (namespace 10) the mappers tell atoms apart by, interned once.
struct tbx_ioss_io96b_atom_types {
  KSYM byte;
  KSYM byte_control;
  KSYM lane_c2p;
  KSYM lane_p2c;
  KSYM hmc_c2p;
  KSYM hmc_p2c;
  KSYM ssm_p2c;
  KSYM ssm_c2p;
};
const tbx_ioss_io96b_atom_types& tbx_ioss_io96b_types();
// The port kind of a full port name ("DB_IPORT_..." in namespace 8, "DB_OPORT_..." in 9); none
// when the name names no kind.
boost::optional<DB_INPUT_PORT_TYPE> tbx_ioss_io96b_input_kind(const char* name);
boost::optional<DB_OUTPUT_PORT_TYPE> tbx_ioss_io96b_output_kind(const char* name);
// The atom's debug line when a path leaves its ports unmapped.
void tbx_ioss_io96b_skip_atom(const char* what, unsigned atom_id, const std::string& blc_path);

// ---- block paths --------------------------------------------------------------------------------
// The atom's BLC instance path, lower case, split at "/" (empty pieces kept). A chip without
// a device and an atom the record's view does not know are internal errors.
std::vector<std::string> tbx_ioss_io96b_split_blc_path(unsigned atom_id, const TBX_CONFIG* config,
                                                        const DBCM_CHIP* chip);
// The lane, pair and pin index of an IO buffer's lower-case block path; none when a digit is
// missing.
struct tbx_ioss_io96b_buffer_index {
  int lane;
  int pair;
  int pin;
};
std::optional<tbx_ioss_io96b_buffer_index> tbx_ioss_io96b_buffer_indices(const std::string& path);
// The path components left above an IO buffer's PHY: the last three dropped, two when
// "vdiff_ibuf_inst" appears anywhere; none when nothing would be left.
std::optional<std::vector<std::string>> tbx_ioss_io96b_buffer_phy_base(const std::vector<std::string>& path);
// The lane index of a byte block's lower-case block path ("xio12phytop_<digit>"); none when
// absent.
std::optional<int> tbx_ioss_io96b_byte_lane_index(const std::string& path);

// ---- timing and top-level maps ---------------------------------------------------------------------
void tbx_ioss_io96b_rename_ff_register(std::string name, std::set<std::string>& names);
void tbx_ioss_io96b_unmap_unused_register(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                          std::string path, std::string kind, unsigned atom_id);

// ---- per-atom port maps (map kind 0 timing, 2 power) -------------------------------------------------
void tbx_ioss_io96b_port_map_atoms(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, int kind);
void tbx_ioss_io96b_port_map_io_buffer(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                       const DBCM_CHIP* chip, int kind);
void tbx_ioss_io96b_power_map_io_buffer(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, std::vector<std::string> byte_lanes);
std::string tbx_ioss_io96b_format_buffer_debug(const std::string& hpath, const std::string& blc_path, int lane,
                                               int pair, int pin);

void tbx_ioss_io96b_port_map_byte(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                  const DBCM_CHIP* chip, int kind);
void tbx_ioss_io96b_power_map_byte(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                   const DBCM_CHIP* chip);
void tbx_ioss_io96b_power_map_byte_control(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                           const DBCM_CHIP* chip);
void tbx_ioss_io96b_map_byte_port_to_pin(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                         const DBCM_DEVICE* device, std::vector<std::string> base, std::string sub,
                                         std::string port, std::string pin, int index);
std::string tbx_ioss_io96b_format_byte_debug(const std::string& hpath, const std::string& blc_path, int lane);
// One row of the byte blocks' power tables: the port (by name) and index to map, the base
// path it is below (0: the block's own path, 1: its PHY control), the sub-instance and the pin.
struct tbx_ioss_io96b_power_row {
  std::string port;
  int index;
  int base;
  std::string sub;
  std::string pin;
};
// The rows in the order they run.
const std::vector<tbx_ioss_io96b_power_row>& tbx_ioss_io96b_byte_power_rows();
const std::vector<tbx_ioss_io96b_power_row>& tbx_ioss_io96b_byte_control_power_rows();

void tbx_ioss_io96b_port_map_fabric_adaptor(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                            const DBCM_CHIP* chip);
void tbx_ioss_io96b_port_map_ssm_adaptor(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                         const DBCM_CHIP* chip);
void tbx_ioss_io96b_port_map_io_ff(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                   const DBCM_CHIP* chip);
std::string tbx_ioss_io96b_format_io_ff_debug(const std::string& hpath, const std::string& blc_path);
// Exists, is connected and is no constant tie-off: a usable clock input, a driven register
// input.
bool tbx_ioss_io96b_is_driven(const CDB_ATOM_ITERM* term);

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
