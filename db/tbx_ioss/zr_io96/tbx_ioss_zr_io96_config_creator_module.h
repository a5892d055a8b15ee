#pragma once
// The config creator of the ZR IO96 module pairs (IO96 banks, the embedded-SRAM bank and
// the zrciopio_top block). Published whole.
#include <cstdint>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_export.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_module.h"
#include "host/config/tbx_port_map.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
namespace TBX_NETLIST {
class ATOM_NETLIST_ABSTRACTION;
}

class TBX_IOSS_EXPORT TBX_ZR_IO96_CONFIG_CREATOR_MODULE : public TBX_CONFIG_CREATOR_MODULE {
 public:
  explicit TBX_ZR_IO96_CONFIG_CREATOR_MODULE(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type);
  // Block type io48tilelvds.
  TBX_ZR_IO96_CONFIG_CREATOR_MODULE();
  ~TBX_ZR_IO96_CONFIG_CREATOR_MODULE() override;
  TBX_ZR_IO96_CONFIG_CREATOR_MODULE(const TBX_ZR_IO96_CONFIG_CREATOR_MODULE&) = delete;
  TBX_ZR_IO96_CONFIG_CREATOR_MODULE& operator=(const TBX_ZR_IO96_CONFIG_CREATOR_MODULE&) = delete;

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

  // The run's atom database; the translator of the pair hands it to the generic translation.
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR& get_atom_database();

 private:
  friend struct tbx_ioss_zr_io96_creator_access;  // tests
  void set_mpfe_tile_usage();
  bool is_above_used_mpfe(const TBX_CONFIG* config, DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper);

  // The chip-model element type whose elements become records.
  KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type;
  bool serial_data_initialized = false;
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atom_database;
  // Whether the device has the two banks above the memory-controller tiles, and which.
  bool mpfe_usage_enabled = false;
  KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> above_tile_ab_pio;
  KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> above_tile_c_pio;
  // This flow's answers of the routed design's top-level views.
  tbx_ioss_routed_views routed_views;
};

// Read from the settings by every initialize_serial_data that does its work; shared by all
// ZR IO96 creators.
extern bool rpi_hack_enabled;

// ---- populate: clock selects -----------------------------------------------------------------
void tbx_ioss_set_cpa_core_clk_sel(const CDB_ATOM_NODE* node, const TBX_CONFIG* config, int port_type);
void tbx_ioss_set_core_to_iopll_clksel(const CDB_ATOM_NODE* node, const TBX_CONFIG* config, int port_type);
// The sub-configuration path of the clock multiplexer a core-interface element feeds, from
// the element's name.
std::string tbx_ioss_clock_mux_path(unsigned gid);
std::string tbx_ioss_clock_mux_path_of(const std::string& name);
// The bracketed index of the element's name, 0 to 31.
int tbx_ioss_route_element_index(unsigned gid);
int tbx_ioss_route_element_name_index(const std::string& name);
// "SEL_CLK<index>" as a chip-model symbol.
KSYM tbx_ioss_sel_clk_symbol(int index);
bool tbx_ioss_in_io48tile_top(const CDB_ATOM_NODE* node);
bool tbx_ioss_location_is_impl_601(const CDB_ATOM_NODE* node);

// ---- port maps --------------------------------------------------------------------------------
// The per-atom port maps of a record, of one map type (0 timing, 1 top level).
void tbx_ioss_port_map_atoms(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                             TBX_PORT_MAP_TYPE_ENUM type);
// The filters the creator hands the generic top-level map.
bool tbx_ioss_zr_top_level_node_filter(const CDB_ATOM_NODE* atom);
bool tbx_ioss_zr_top_level_oterm_filter_1(const CDB_ATOM_OTERM* term);
bool tbx_ioss_zr_top_level_iterm_filter_1(const CDB_ATOM_ITERM* term);
bool tbx_ioss_zr_top_level_oterm_filter_2(const CDB_ATOM_OTERM* term);
bool tbx_ioss_zr_top_level_iterm_filter_3(const CDB_ATOM_ITERM* term);
// Whether the record's timing map ends with the clock release of its unoccupied blocks.
bool tbx_ioss_zr_gets_release_passes(const TBX_CONFIG* config);

ROUTE_GID_SET::set_type::const_iterator tbx_ioss_first_non_ioclkin(ROUTE_GID_SET::set_type::const_iterator first,
                                                                   ROUTE_GID_SET::set_type::const_iterator last);

// ---- IO buffers and pseudo-differential outputs --------------------------------------------------
std::string tbx_ioss_io_standard_class(const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist, unsigned atom_id);
unsigned tbx_ioss_pdo_pad(const CDB_ATOM_NODE* node);
void tbx_ioss_port_map_ibuf_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   const DBCM_DEVICE* device);
void tbx_ioss_port_map_ibuf_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type);
void tbx_ioss_port_map_obuf_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   const DBCM_DEVICE* device);
void tbx_ioss_port_map_obuf_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type);
void tbx_ioss_port_map_pdo_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  const DBCM_DEVICE* device);
void tbx_ioss_port_map_pdo_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                     const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type);

// ---- RPI map -------------------------------------------------------------------------------------
void tbx_ioss_set_rpi_for_port(std::uint64_t port, bool value, const TBX_CONFIG* config, DBCM_CHIP* chip, bool above,
                               bool final, bool use_as_is);
std::uint64_t tbx_ioss_rpi_fallback_port(std::uint64_t port);
bool tbx_ioss_port_feeds_mpfe(std::uint64_t port);
void tbx_ioss_rpi_iterm(unsigned atom_id, const CDB_ATOM_ITERM* term, bool inverted, const TBX_PORT_MAP_DB* db,
                        const TBX_CONFIG* config, DBCM_CHIP* chip, bool above);
void tbx_ioss_rpi_iterms(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                         bool above);
void tbx_ioss_rpi_obuf(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                       bool above);
void tbx_ioss_rpi_pdo(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                      bool above);
void tbx_ioss_rpi_lane(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                       bool above);
void tbx_ioss_rpi_map_non_atom_ports(const TBX_CONFIG* config, DBCM_CHIP* chip, bool above);
std::vector<std::string> tbx_ioss_non_atom_port_names(const TBX_CONFIG* config, const DBCM_CHIP* chip);
std::vector<unsigned> l_get_non_atom_port_re_gids(const TBX_CONFIG* config, const DBCM_CHIP* chip);
