// The IO96B config creator: its life cycle, its records, the timing and top-level maps with
// the register renaming, and the helpers its other sources share.
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_port_maps.h"

#include <boost/algorithm/string/replace.hpp>

#include <unordered_set>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_yv_iopll.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/runtime/ktl.h"

TBX_IO96B_CONFIG_CREATOR_MODULE::TBX_IO96B_CONFIG_CREATOR_MODULE() = default;

TBX_IO96B_CONFIG_CREATOR_MODULE::~TBX_IO96B_CONFIG_CREATOR_MODULE() = default;

TBX_GENERIC::ATOM_DATABASE_ACCESSOR& TBX_IO96B_CONFIG_CREATOR_MODULE::get_atom_database() { return atom_database; }

void TBX_IO96B_CONFIG_CREATOR_MODULE::initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  // Serial data is built once. Later calls do nothing until cleanup_serial_data clears the flag.
  if (serial_data_ready) return;
  namespace basic = tbx_sym::g1::basic;
  // IO_PAD stays out: pads belong to no IO96B block.
  const std::unordered_set<KSYM> atom_types = {
      basic::IOPLL,
      basic::IO_IBUF,
      basic::IO_OBUF,
      basic::DDIO_IN,
      basic::DDIO_OUT,
      basic::BYTE,
      basic::BYTE_CONTROL,
      basic::CLKGEN,
      basic::COMPENSATION_BLOCK,
      basic::GPIO_DFM,
      basic::GPIO_JTAG,
      basic::HMC,
      basic::HMC_C2P_FABRIC_ADAPTOR,
      basic::HMC_P2C_FABRIC_ADAPTOR,
      basic::INPUT_DELAY_CHAIN,
      basic::LANE_C2P_FABRIC_ADAPTOR,
      basic::LANE_P2C_FABRIC_ADAPTOR,
      basic::LVDS_RX,
      basic::NOC_FABRIC_ADAPTOR,
      basic::OE_DELAY_CHAIN,
      basic::OUT_DELAY_CHAIN,
      basic::DDIO_OE,
      basic::IOSSM,
      basic::PSEUDO_DIFF_OUT,
      basic::PHY_ADAPTOR,
      basic::REFTREE_BAL,
      basic::SEQ,
      basic::SSM_C2P_FABRIC_ADAPTOR,
      basic::SSM_P2C_FABRIC_ADAPTOR,
  };
  boost::optional<TBX_GENERIC::ATOM_DATABASE_ACCESSOR> made = TBX_GENERIC::initialize_serial_data(
      wrapper, atom_types, {tbx_sym::g1::bcm::io96}, {tbx_sym::g1::placed::IO96}, false, "cdfi",
      boost::optional<TBX_GENERIC::ATOM_DATABASE_ACCESSOR&>(), "");
  // The flag is set only after the accessor is stored, so an earlier failure leaves the module to
  // be initialised again on the next call.
  atom_database = std::move(made.get());
  serial_data_ready = true;
}

void TBX_IO96B_CONFIG_CREATOR_MODULE::cleanup_serial_data() {
  // Clearing both the database and the flag lets the next initialize_serial_data build the
  // database again.
  atom_database.clear();
  serial_data_ready = false;
}

void TBX_IO96B_CONFIG_CREATOR_MODULE::create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db) {
  TBX_GENERIC::create_configs(device, element, db, tbx_sym::g1::bcm::io96, atom_database);
}

// The framework never asks this module for the records of an intent instance.
void TBX_IO96B_CONFIG_CREATOR_MODULE::create_configs(const DBCM_INTENT_INSTANCE*, TBX_CFG_DB*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}

void TBX_IO96B_CONFIG_CREATOR_MODULE::populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER*,
                                                      const DBCM_DEVICE*) {
  // Empty records get no walker, and a walker that is already set is kept, so repeated calls do
  // not replace it.
  if (config->is_empty() || config->get_blc_walker() != nullptr) return;
  config->set_blc_walker(new TBX_BLC_WALKER());
}

// ---- timing and top-level maps --------------------------------------------------------------------

namespace {
// These are callbacks for the generic maps. The no_ ones answer false for every node or term,
// while is_io_pad lets the top-level map pick out pads.
bool no_node(const CDB_ATOM_NODE*) { return false; }
bool no_oterm(const CDB_ATOM_OTERM*) { return false; }
bool no_iterm(const CDB_ATOM_ITERM*) { return false; }
bool is_io_pad(const CDB_ATOM_NODE* node) { return cdb_is_io_pad(node); }
}  // namespace

void TBX_IO96B_CONFIG_CREATOR_MODULE::port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                      const DBCM_CHIP* chip) {
  TBX_GENERIC::port_map_timing(db, config, chip, atom_database, no_node, no_oterm, no_iterm, no_oterm, no_iterm, false);
  TBX_GENERIC::register_map(db, config, chip, atom_database);
  TBX_YV_IOPLL::register_map(db, config, chip);
  // Kind 0 is the timing kind in the per-atom mappers. They run after the generic and IOPLL
  // register maps.
  tbx_ioss_io96b_port_map_atoms(db, config, chip, 0);
  // The unmapping passes run only for records with atoms. Each pass renames IO flip-flop registers
  // through tbx_ioss_io96b_rename_ff_register, and the unused-atom pass also calls
  // tbx_ioss_io96b_unmap_unused_register.
  if (config->is_empty()) return;
  TBX_GENERIC::register_unmap(db, config, chip, atom_database, tbx_ioss_io96b_rename_ff_register);
  TBX_YV_IOPLL::register_unmap(db, config, chip, atom_database, tbx_ioss_io96b_rename_ff_register);
  TBX_GENERIC::UTILS::do_unused_atom_register_unmap(config, chip, db, atom_database, tbx_ioss_io96b_rename_ff_register,
                                                    tbx_ioss_io96b_unmap_unused_register);
}

void TBX_IO96B_CONFIG_CREATOR_MODULE::port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                         const DBCM_CHIP* chip) {
  TBX_GENERIC::port_map_top_level(db, config, chip, atom_database, is_io_pad, no_oterm, no_iterm, no_oterm, no_iterm,
                                  no_oterm, no_iterm, false);
}

// The name is taken by value, so the replacement works on a copy. Only the first marker found in
// table order is replaced, and only its first occurrence. The whole result is lower-cased:
// "top/XIO_OUT_FF/Q" adds "top/xio_gpio_oreg/q". A name with no marker adds nothing.
void tbx_ioss_io96b_rename_ff_register(std::string name, std::set<std::string>& names) {
  static constexpr const char* k_renames[][2] = {
      {"/XIO_IN_FF", "/XIO_GPIO_IREG"},
      {"/XIO_OUT_FF", "/XIO_GPIO_OREG"},
      {"/XIO_OE_FF", "/XIO_GPIO_EREG"},
  };
  for (const auto& [marker, replacement] : k_renames) {
    if (name.find(marker) == std::string::npos) continue;
    boost::replace_first(name, marker, replacement);
    names.insert(stl_tolower(name));
    return;
  }
}

// kind must equal a lower-case row kind exactly. For example, kind "xio_gpio_oreg" with path "A/B"
// looks up a/b/xio_gpio_ddio_out and unmaps its "clk" register field.
void tbx_ioss_io96b_unmap_unused_register(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                          std::string path, std::string kind, unsigned atom_id) {
  struct unused {
    const char* kind;
    const char* sub;
    const char* register_name;
  };
  static constexpr unused k_unused[] = {
      {"xio_gpio_ireg", "xio_gpio_ddio_in", "capt_pej_clk"},
      {"xio_gpio_oreg", "xio_gpio_ddio_out", "clk"},
      {"xio_gpio_ereg", "xio_gpio_oe_reg", "fr_clk_buf"},
  };
  for (const unused& u : k_unused) {
    if (kind != u.kind) continue;
    std::vector<std::string> components = tbx_ioss_split_path(stl_tolower(path));
    components.emplace_back(u.sub);
    // A missing instance is passed over without a message. Either way, only the first matching row
    // is used.
    if (const TBX_CONFIG* instance = tbx_ioss_descendant(config, components))
      TBX_GENERIC::UTILS::do_register_unmap(db, chip, atom_id, instance, tbx_ioss_bcm_symbol(u.register_name));
    return;
  }
}
