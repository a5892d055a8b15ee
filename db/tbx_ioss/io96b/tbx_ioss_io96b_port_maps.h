#pragma once
// The IO96B creator's own per-atom port maps (map kind 0 timing, 2 power): the dispatcher, IO
// buffers, byte blocks and their controls, fabric and SSM adaptors, and periphery registers.
#include <string>
#include <vector>

#include "host/config/tbx_port_map.h"

class DBCM_CHIP;
class DBCM_DEVICE;
class TBX_CONFIG;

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

