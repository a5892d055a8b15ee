// Tile ids of the IO96 half banks, and the bus identities the translator derives from them:
// PHY-sequencer and lane ids, bus enables and base addresses.
#include <array>
#include <initializer_list>
#include <span>
#include <string>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom_kind.h"

namespace {

// ---- the maps ------------------------------------------------------------------------------------

// One group of base devices: the keys of each row in tile-id order (each row counts from 0).
struct tile_id_table {
  // Devices sharing these keys. Each row numbers its keys from 0, so a key in row0 and one in row1
  // can share an id.
  std::initializer_list<int> base_devices;
  std::initializer_list<const char*> row0;
  std::initializer_list<const char*> row1;
};

// A key's position in its row is its tile id: in the first table both "pio_0_1_top" and
// "pio_1_0_bot" get 0. Lookup uses the first table that lists the device.
const tile_id_table k_tile_id_tables[] = {
    {{k_base_device_490},
     {"pio_0_1_top", "pio_0_1_bot", "pio_0_2_top", "pio_0_2_bot", "pio_0_3_top", "pio_0_3_bot"},
     {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_top", "pio_1_1_bot", "pio_1_2_top", "pio_1_2_bot"}},
    {{k_base_device_432, k_base_device_433, k_base_device_599, k_base_device_618},
     {"pio_0_0_bot", "pio_0_0_top", "pio_0_1_bot", "pio_0_1_top", "pio_0_2_top", "pio_0_2_bot", "pio_0_3_top",
      "pio_0_3_bot"},
     {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_bot", "pio_1_1_top", "pio_1_2_top", "pio_1_2_bot", "pio_1_3_top",
      "pio_1_3_bot"}},
    {{k_base_device_509},
     {"pio_0_5_top", "pio_0_5_bot", "pio_0_2_top", "pio_0_2_bot", "pio_0_3_top", "pio_0_3_bot"},
     {"pio_1_0_top", "pio_1_0_bot", "pio_1_1_top", "pio_1_1_bot"}},
    {{k_base_device_341},
     {"pio_0_1_bot", "pio_0_1_top", "pio_0_2_bot", "pio_0_2_top", "pio_0_3_bot", "pio_0_3_top", "pio_0_4_top",
      "pio_0_4_bot", "pio_0_5_top", "pio_0_5_bot", "pio_0_6_top", "pio_0_6_bot"},
     {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_bot", "pio_1_1_top", "pio_1_2_bot", "pio_1_2_top", "pio_1_3_bot",
      "pio_1_3_top", "pio_1_4_top", "pio_1_4_bot", "pio_1_5_top", "pio_1_5_bot"}},
    {{k_base_device_590},
     {"pio_0_0_bot", "pio_0_0_top", "pio_0_1_bot", "pio_0_1_top", "pio_0_2_top", "pio_0_2_bot"},
     {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_bot", "pio_1_1_top", "pio_1_2_top", "pio_1_2_bot"}},
};
constexpr std::size_t k_map_count = std::size(k_tile_id_tables);

// One map per table, then the empty map of every other device.
constinit std::array<lib::static_object<tbx_ioss_tile_id_map>, k_map_count + 1> g_maps;

// Numbers each row's keys by position; if a key repeats, emplace keeps its first id.
tbx_ioss_tile_id_map build_map(const tile_id_table& table) {
  tbx_ioss_tile_id_map map;
  for (const auto& row : {table.row0, table.row1}) {
    std::int32_t tile = 0;
    for (const char* key : row) map.emplace(key, tile++);
  }
  return map;
}

// ---- half banks ------------------------------------------------------------------------------------

// The bank's name followed by the half that the path names.
std::string half_bank_key(const std::string& bank, const std::string& path) {
  // Any path containing "io48tile_top" selects "_top", and every other path "_bot"; "pio_1_2" with
  // a zrio48tile_top path gives "pio_1_2_top".
  return bank + (path.find("io48tile_top") != std::string::npos ? "_top" : "_bot");
}

// The tile id of the config's half bank that `path` lies in; -1, with a debug line, when the
// map lacks it.
std::int32_t config_tile_id(const tbx_ioss_tile_id_map& map, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                            const std::string& path) {
  // Unlike `tbx_ioss_atom_tile_id`, the bank comes from the record's intent name, not from an
  // atom's placement.
  const std::string key = half_bank_key(tbx_ioss_intent_name(config, chip), path);
  const auto it = map.find(key);
  if (it != map.end()) return it->second;
  tbx_ioss_debug_line("Could not find '%s' in the tile_id_map", key.c_str());
  return -1;
}

// The symbols are interned once, on the first call of symbols(), through the function-local
// static.
struct tile_id_symbols {
  KSYM a_rb_tile_id = KSYM::use(ksym_ns::BCM, "a_rb_tile_id");
  KSYM a_rb_hmc_id = KSYM::use(ksym_ns::BCM, "a_rb_hmc_id");
  KSYM a_rb_pwy_ena = KSYM::use(ksym_ns::BCM, "a_rb_pwy_ena");
  KSYM PWY_ENABLE = KSYM::use(ksym_ns::BCM, "PWY_ENABLE");
  KSYM a_pwy_base_address = KSYM::use(ksym_ns::BCM, "a_pwy_base_address");
  KSYM uc_channel_base_addr = KSYM::use(ksym_ns::BCM, "uc_channel_base_addr");
  KSYM a_rb_pwy_base_address = KSYM::use(ksym_ns::BCM, "a_rb_pwy_base_address");
};
const tile_id_symbols& symbols() {
  static const tile_id_symbols s;
  return s;
}

// Prefix, relative to the record, of every instance path set below.
constexpr const char* k_core = "x0/zrio96_core_inst/";

}  // namespace

// Must run before any map lookup; the last slot is built empty and serves every unknown device.
void tbx_ioss_build_bank_to_tile_id_maps() {
  for (std::size_t i = 0; i < k_map_count; ++i) g_maps[i].construct(build_map(k_tile_id_tables[i]));
  g_maps[k_map_count].construct();
}

void tbx_ioss_destroy_bank_to_tile_id_maps() {
  // Destroys in the reverse of construction order, the empty map first.
  for (std::size_t i = g_maps.size(); i-- > 0;) g_maps[i].destroy();
}

// The base device is used when the part has one (nonzero), else the device itself. An unknown
// device gets a debug line and the empty map, so every tile lookup then yields -1.
const tbx_ioss_tile_id_map& tbx_ioss_get_bank_to_tile_id_map() {
  const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(current != nullptr);
  const DEV_DEVICE_ENUM device = current->get_basic_info().get_device_enum();
  const DEV_DEVICE_ENUM base = DEV_PART_MANAGER().get_base_device_of(device);
  const int chosen = static_cast<int>(base != 0 ? base : device);
  for (std::size_t i = 0; i < k_map_count; ++i)
    for (int member : k_tile_id_tables[i].base_devices)
      if (member == chosen) return *g_maps[i].get();
  tbx_ioss_debug_line("Could not find the io96_bank_to_tile_id map for the following base_device: '%ss'",
                      dstr_get_debug_string(DEV_DEVICE_ENUM{chosen}));
  return *g_maps[k_map_count].get();
}

std::int32_t tbx_ioss_atom_tile_id(const CDB_ATOM_NODE* atom, const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  const DBCM_DEVICE* device = chip->get_device();
  // Without a netlist view, the atom counts as unplaced; the coordinate then picks the bank
  // element whose intent name starts the key.
  const DBCM_COORDINATE at = view ? view->get_coordinate(atom->get_id(), true) : TBX_NETLIST::NETLIST::k_unplaced;
  const int bank = device->get_bank_element(device->get_element_at(at));
  const std::string key = half_bank_key(chip->get_device()->get_intent_instance(bank).get_name().cname(), tbx_ioss_atom_blc_path(atom));
  const tbx_ioss_tile_id_map& map = tbx_ioss_get_bank_to_tile_id_map();
  const auto it = map.find(key);
  return it == map.end() ? -1 : it->second;
}

// Per half with a known tile, the 9-bit ids are 8 × tile + 4 and 8 × tile + 5, so tile 3 gives 28
// and 29. Halves missing from the map get no writes.
void tbx_ioss_set_phy_sequencer_ids(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  const tbx_ioss_tile_id_map& map = tbx_ioss_get_bank_to_tile_id_map();
  const tile_id_symbols& sym = symbols();
  for (const char* half : {"zrio48tile_top", "zrio48tile_bot"}) {
    const std::string path = std::string(k_core) + half + "/x5/u4_0/x0/iophyseq_inst";
    const std::int32_t tile = config_tile_id(map, config, chip, path);
    if (tile < 0) continue;
    tbx_ioss_set_instance_bitvec(config, chip, path, sym.a_rb_tile_id, 9, 8u * tile + 4);
    tbx_ioss_set_instance_bitvec(config, chip, path, sym.a_rb_hmc_id, 9, 8u * tile + 5);
    tbx_ioss_set_instance_setting(config, chip, path, sym.a_rb_pwy_ena, sym.PWY_ENABLE);
  }
}

// Lanes x1 to x4 take lane values 0 to 3, giving ids 8 × tile + lane; tile 2, lane x3 gives 18.
// Ids 4 and 5 of each block of eight go to the sequencer.
void tbx_ioss_set_lane_ids(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  const tbx_ioss_tile_id_map& map = tbx_ioss_get_bank_to_tile_id_map();
  const tile_id_symbols& sym = symbols();
  for (const char* half : {"zrio48tile_bot", "zrio48tile_top"})
    for (unsigned lane = 0; lane < 4; ++lane) {
      const std::string path = std::string(k_core) + half + "/x" + std::to_string(lane + 1) +
                               "/u1_0/x0/data_buffer/pwy_lane_inst";
      const std::int32_t tile = config_tile_id(map, config, chip, path);
      if (tile < 0) continue;
      tbx_ioss_set_instance_bitvec(config, chip, path, sym.a_rb_tile_id, 9, 8u * tile + lane);
      tbx_ioss_set_instance_setting(config, chip, path, sym.a_rb_pwy_ena, sym.PWY_ENABLE);
    }
}

namespace {
// Both values fit the 10-bit field they are written to.
constexpr unsigned k_base_address = 448;
constexpr unsigned k_no_phyclk_base_address = 1023;

// The configuration block's base address; -1 when the PHY clock's half bank has no tile id.
int config_base_address(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  if (!tbx_ioss_base_device_trait_58()) return k_base_address;
  if (!config->has_atom_of_type(tbx_sym::g2::basic::IO48_PHYCLK)) return k_no_phyclk_base_address;
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  const CDB_ATOM_NODE* phyclk = nullptr;
  // The first PHY-clock atom in the config's iteration order is used; finding none after
  // has_atom_of_type said yes is an internal error.
  for (unsigned id : *config) {
    const auto node = view ? view->get_node(id) : maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION>();
    if (node && cdb_is_io48_phyclk(node->get_node())) {
      phyclk = node->get_node();
      break;
    }
  }
  if (!phyclk) LIB_INTERNAL_ERROR("Cannot find phyclk atom while has_phyclk == true");
  const std::int32_t tile = tbx_ioss_atom_tile_id(phyclk, config, chip);
  return tile < 0 ? -1 : static_cast<int>(k_base_address + (static_cast<unsigned>(tile) >> 1));
}
}  // namespace

// The configuration block's address is written only when known, while the core PLL's channel
// address is always 0.
void tbx_ioss_set_base_addresses(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  const tile_id_symbols& sym = symbols();
  const int address = config_base_address(config, chip);
  if (address >= 0)
    tbx_ioss_set_instance_bitvec(config, chip, std::string(k_core) + "zrioadcpnr_config_inst", sym.a_pwy_base_address,
                                 10, static_cast<unsigned>(address));
  tbx_ioss_set_instance_bitvec(config, chip, std::string(k_core) + "zrfbrpllwrap_top_inst/xdprio_dps_iopll",
                               sym.uc_channel_base_addr, 8, 0);
  const tbx_ioss_tile_id_map& map = tbx_ioss_get_bank_to_tile_id_map();
  for (const char* half : {"zrio48tile_bot", "zrio48tile_top"}) {
    const std::string path = std::string(k_core) + half + "/x5/u4_2/x1/clknet_48_misc/xio_duty_state";
    const std::int32_t tile = config_tile_id(map, config, chip, path);
    // Per half, the duty state gets 16 × tile + 12 and, below, the DPS PLL 16 × tile + 13: tile 2
    // gives 44 and 45. Halves without a tile id are left unwritten.
    if (tile >= 0) tbx_ioss_set_instance_bitvec(config, chip, path, sym.a_rb_pwy_base_address, 10, 16u * tile + 12);
  }
  for (const char* half : {"zrio48tile_bot", "zrio48tile_top"}) {
    const std::string path = std::string(k_core) + half + "/x5/u4_3/x0/xdprio_dps_iopll";
    const std::int32_t tile = config_tile_id(map, config, chip, path);
    if (tile >= 0) tbx_ioss_set_instance_bitvec(config, chip, path, sym.uc_channel_base_addr, 8, 16u * tile + 13);
  }
}
