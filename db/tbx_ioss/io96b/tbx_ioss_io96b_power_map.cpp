// The IO96B power port map: the generic power map with the creator's term mappers, which
// place the data signals of IO buffers on the interface ports of their PHY block, then the
// creator's own per-atom mapping in power mode, then the optional check.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_port_maps.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "host/config/tbx_config.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

namespace {
// Each of these four predicates returns false for every input. They fill the generic map's and
// check's node, oterm, iterm and module hooks, so none of those hooks accepts anything.
bool no_node(const CDB_ATOM_NODE*) { return false; }
bool no_oterm(const CDB_ATOM_OTERM*) { return false; }
bool no_iterm(const CDB_ATOM_ITERM*) { return false; }
bool no_module(const UDM_MODULE*) { return false; }

// Asserts that a current device exists and returns it by reference. The PHY block lookup and the
// power map take die info and the UDM database from it.
const DEV_DEVICE& current_device() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  return *device;
}

// The pin index of a buffer term's atom, or none (with a debug line).
std::optional<int> buffer_pin_index(const CDB_ATOM_NODE* node) {
  // The lowercased BLC instance path is the form that tbx_ioss_io96b_buffer_indices parses. If
  // parsing fails, the atom is logged as skipped and no pin is returned, so the caller's term maps
  // to no gid.
  const std::string path = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(node->get_id()));
  const auto index = tbx_ioss_io96b_buffer_indices(path);
  if (!index) tbx_ioss_io96b_skip_atom("buffer", node->get_id(), path);
  return index ? std::optional<int>(index->pin) : std::nullopt;
}

// The route info's DEV_DEVICE illegal id becomes k_no_gid, so callers test one value for none.
// Inputs use direction 1 and outputs use direction 2.
unsigned block_port_gid(unsigned block_gid, int direction, const std::string& name) {
  const int gid = tbx_ioss_current_route_info()->get_block_icd_port_gid(static_cast<int>(block_gid), direction, name);
  return gid == DEV_ILLEGAL_GLOBAL_ID ? TBX_GENERIC::k_no_gid : static_cast<unsigned>(gid);
}
}  // namespace

void TBX_IO96B_CONFIG_CREATOR_MODULE::port_map_power(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                     const DBCM_CHIP* chip) {
  // Held for the whole map, as the mappers' lookups go through it.
  const std::shared_ptr<CUT_DEV_DYGR_DBCM_UTIL> util =
      cut_dev_obtain_dygr_dbcm_util(current_device().get_die_info().get_dygr_die_info(), chip->get_device());
  // Nodes accepted by tbx_ioss_io96b_is_power_mapped_node are mapped. The iterm and oterm mappers
  // move buffer data terms onto ports of the buffer's PHY block.
  TBX_GENERIC::port_map_power(db, config, chip, atom_database, tbx_ioss_io96b_is_power_mapped_node, no_node, no_oterm,
                              no_iterm, no_module, tbx_ioss_io96b_power_map_iterm, tbx_ioss_io96b_power_map_oterm);
  // Kind 2 is the power kind of the per-atom maps, where 0 is timing.
  tbx_ioss_io96b_port_map_atoms(db, config, chip, 2);
  // The check runs only when the tbx_check_power_port_maps setting is on. Names are filtered by
  // tbx_ioss_io96b_power_check_name_filter.
  if (tbx_check_power_port_maps)
    TBX_GENERIC::check_power_port_maps(db, config, chip, atom_database, tbx_ioss_io96b_power_check_name_filter,
                                       no_module);
}

bool tbx_ioss_io96b_is_power_mapped_node(const CDB_ATOM_NODE* node) {
  // Periphery flip-flops and IO input and output buffers are the nodes the generic power map
  // takes.
  return CUT_ATOM_UTIL::is_periphery_ff(node) || cdb_is_io_ibuf(node) || cdb_is_io_obuf(node);
}

unsigned tbx_ioss_io96b_power_map_iterm(const CDB_ATOM_ITERM* iterm, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, bool& flag) {
  const CDB_ATOM_NODE* node = iterm ? iterm->get_atom() : nullptr;
  // Only terms on output buffers are mapped here. For any other term, including a null one,
  // k_no_gid is returned and flag is left unchanged.
  if (!node || !cdb_is_io_obuf(node)) return TBX_GENERIC::k_no_gid;
  flag = false;
  return tbx_ioss_io96b_power_iterm_gid(tbx_ioss_io96b_buffer_phy_block_gid(node, db, config, chip), iterm, config,
                                        chip);
}

unsigned tbx_ioss_io96b_power_map_oterm(const CDB_ATOM_OTERM* oterm, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, bool& flag) {
  const CDB_ATOM_NODE* node = oterm ? oterm->get_atom() : nullptr;
  // Mirrors the iterm mapper for input buffers' output terms. Here flag is set to true instead of
  // false.
  if (!node || !cdb_is_io_ibuf(node)) return TBX_GENERIC::k_no_gid;
  flag = true;
  return tbx_ioss_io96b_power_oterm_gid(tbx_ioss_io96b_buffer_phy_block_gid(node, db, config, chip), oterm, config,
                                        chip);
}

unsigned tbx_ioss_io96b_buffer_phy_block_gid(const CDB_ATOM_NODE* node, TBX_PORT_MAP_DB*, const TBX_CONFIG* config,
                                             const DBCM_CHIP* chip) {
  tbx_ioss_io96b_device(chip);
  if (!cdb_is_io_ibuf(node) && !cdb_is_io_obuf(node)) return TBX_GENERIC::k_no_gid;
  const std::string text = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(node->get_id()));
  // The buffer's path is split into components, and tbx_ioss_io96b_buffer_phy_base picks those of
  // its PHY block. With no base, the buffer is logged as skipped.
  const auto base = tbx_ioss_io96b_buffer_phy_base(tbx_ioss_split_path(text));
  if (!base) {
    tbx_ioss_io96b_skip_atom("buffer", node->get_id(), text);
    return TBX_GENERIC::k_no_gid;
  }
  std::string joined;
  // The components are rejoined with "/", so {"a","b","c"} gives "a/b/c". That string is then
  // split into symbols.
  for (const std::string& c : *base) joined += (joined.empty() ? "" : "/") + c;
  const KSYM_PATH path = tbx_ioss_split_to_symbols(joined, "/");
  const DEV_DEVICE& device = current_device();
  const std::shared_ptr<CUT_DEV_DYGR_DBCM_UTIL> util =
      cut_dev_obtain_dygr_dbcm_util(device.get_die_info().get_dygr_die_info(), chip->get_device());
  // The UDM lookup is scoped to the unfolded module of the top-level block for this config's
  // instance.
  const int top = util->get_top_level_dygr_block_gid(config->get_instance_id());
  const std::shared_ptr<UDM_DB> udm = device.get_udm_db();
  const UDM_LEGACY_PLACE_BLOCK_ID pb_id(top, udm->get_legacy_api().get_place_info());
  // A top block with no valid place block id is an internal error, not a skipped atom.
  if (!pb_id.is_valid()) LIB_INTERNAL_ERROR("pb_id");
  const UDM_LEGACY_PLACE_BLOCK block(pb_id);
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR atoms(device.get_basic_info().get_device_enum());
  KSYM_PATH found = path;
  return TBX_GENERIC::UTILS::get_gid_from_udm(config, *udm, atoms, path, found,
                                              block.get_unfolded_instance()->get_unfolded_module(2));
}

unsigned tbx_ioss_io96b_power_iterm_gid(unsigned block_gid, const CDB_ATOM_ITERM* iterm, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip) {
  if (block_gid == TBX_GENERIC::k_no_gid || !config) return TBX_GENERIC::k_no_gid;
  // Only an output buffer's datain and oe terms map. Both go to the same port: for pin 5,
  // direction 1 and "i_phytop_gpio_dout[5]".
  if (iterm->get_port_type() != k_iport_obuf_datain && iterm->get_port_type() != k_iport_obuf_oe) return TBX_GENERIC::k_no_gid;
  tbx_ioss_io96b_device(chip);
  const std::optional<int> pin = buffer_pin_index(iterm->get_atom());
  if (!pin) return TBX_GENERIC::k_no_gid;
  return block_port_gid(block_gid, 1, "i_phytop_gpio_dout[" + std::to_string(*pin) + "]");
}

// A block of none names no ports: the lookup is not made.
unsigned tbx_ioss_io96b_power_oterm_gid(unsigned block_gid, const CDB_ATOM_OTERM* oterm, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip) {
  if (block_gid == TBX_GENERIC::k_no_gid || !config) return TBX_GENERIC::k_no_gid;
  // Only the buffer dataout term maps. For pin 3 it goes to direction 2 and
  // "o_phytop_gpio_din[3]".
  if (oterm->get_port_type() != k_oport_buffer_dataout) return TBX_GENERIC::k_no_gid;
  tbx_ioss_io96b_device(chip);
  const std::optional<int> pin = buffer_pin_index(oterm->get_atom());
  if (!pin) return TBX_GENERIC::k_no_gid;
  return block_port_gid(block_gid, 2, "o_phytop_gpio_din[" + std::to_string(*pin) + "]");
}

bool tbx_ioss_io96b_power_check_name_filter(std::string name) {
  // The patterns are compiled once. regex_search matches anywhere in the name, and only the first
  // pattern is anchored, to the end.
  static const std::regex k_patterns[] = {std::regex("io12phyctrl_wrp$"), std::regex("x_lvdsrx_mux/x_pin.*_mux"),
                                          std::regex("x_gpio_.*mux"), std::regex("xiofbradapt/xcenter")};
  // Returns true on the first pattern that matches and false when none does.
  for (const std::regex& pattern : k_patterns)
    if (std::regex_search(name, pattern)) return true;
  return false;
}
