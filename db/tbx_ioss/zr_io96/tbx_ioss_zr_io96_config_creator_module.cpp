// The ZR IO96 config creator: its life cycle, its records and the clock selects that
// populate_config writes. Port maps: tbx_ioss_zr_io96_port_maps.cpp; RPI map:
// tbx_ioss_zr_io96_rpi_map.cpp.
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/regex.hpp>

#include <unordered_set>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "host/runtime/ktl.h"

// Process-wide flag. initialize_serial_data sets it from the tbx_enable_pa_dprio_clk_rpi_hack
// option (default false) only on the first initialization after construction or cleanup.
constinit bool rpi_hack_enabled = false;

TBX_ZR_IO96_CONFIG_CREATOR_MODULE::TBX_ZR_IO96_CONFIG_CREATOR_MODULE(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> type)
    : block_type(type) {}

// The default block type is io48tilelvds.
TBX_ZR_IO96_CONFIG_CREATOR_MODULE::TBX_ZR_IO96_CONFIG_CREATOR_MODULE()
    : TBX_ZR_IO96_CONFIG_CREATOR_MODULE(tbx_sym::g5::bcm::io48tilelvds) {}

TBX_ZR_IO96_CONFIG_CREATOR_MODULE::~TBX_ZR_IO96_CONFIG_CREATOR_MODULE() = default;

// Returns the member itself. It is empty after cleanup_serial_data and filled again by the next
// initialize_serial_data.
TBX_GENERIC::ATOM_DATABASE_ACCESSOR& TBX_ZR_IO96_CONFIG_CREATOR_MODULE::get_atom_database() { return atom_database; }

bool TBX_ZR_IO96_CONFIG_CREATOR_MODULE::run_on_empty_blocks() const {
  return tbx_ioss_zr_io96_config_creator_run_on_empty;
}

// Routed views are cleared on every call. The rest runs only once, until cleanup_serial_data
// resets serial_data_initialized.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  routed_views.clear();
  if (serial_data_initialized) return;
  rpi_hack_enabled = cfg_is_on("tbx_enable_pa_dprio_clk_rpi_hack", false);
  KSYM::use(KSYM::use_namespace("REG_CLK_DATA"), "");
  std::unordered_set<KSYM> atom_types;
  // Only atoms of these basic types are loaded into the atom database.
  for (const char* name : {"IO48_PHYCLK", "IOPLL", "IO_12_LANE", "REFCLK_INPUT", "TILE_CTRL", "IO_IBUF", "IO_OBUF",
                           "IO_PAD", "UFI", "ESRAM", "TERMINATION", "CPA", "IO_SERDES_DPA"})
    atom_types.insert(KSYM::use(ksym_ns::ATOM_BASIC_TYPE, name));
  // MPFE usage is fixed before the database is built, and create_configs reads it later.
  set_mpfe_tile_usage();
  boost::optional<TBX_GENERIC::ATOM_DATABASE_ACCESSOR> made = TBX_GENERIC::initialize_serial_data(
      wrapper, atom_types, {}, {}, true, "ioss", boost::optional<TBX_GENERIC::ATOM_DATABASE_ACCESSOR&>(), "");
  // made.get() assumes the returned optional holds a database. boost::optional::get requires an
  // engaged value.
  atom_database = std::move(made.get());
  serial_data_initialized = true;
}

// Clearing the flag makes the next initialize_serial_data read the option and rebuild the
// database.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::cleanup_serial_data() {
  atom_database.clear();
  routed_views.clear();
  serial_data_initialized = false;
}

// Picks the two PIO symbols whose records get an MPFE relation, from the current device's base
// device. When the base device is zero, the device's own enum is used.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::set_mpfe_tile_usage() {
  const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
  // A current device is required, because every later step reads its device enum.
  LIB_ASSERT(current != nullptr);
  const DEV_DEVICE_ENUM device = current->get_basic_info().get_device_enum();
  const DEV_DEVICE_ENUM base = DEV_PART_MANAGER().get_base_device_of(device);
  namespace bcm = tbx_sym::g2::bcm;
  // Enables MPFE marking and records which PIO lies above tile AB and which above tile C.
  const auto use = [this](KSYM ab, KSYM c) {
    mpfe_usage_enabled = true;
    above_tile_ab_pio = ab;
    above_tile_c_pio = c;
  };
  switch (base != 0 ? base : device) {
    case k_base_device_340:
    case k_base_device_341:
      use(bcm::pio_1_5, bcm::pio_1_4);
      break;
    case k_base_device_432:
    case k_base_device_433:
    case k_base_device_599:
    case k_base_device_618:
      use(bcm::pio_1_3, bcm::pio_1_2);
      break;
    case k_base_device_490:
      use(bcm::pio_1_2, bcm::pio_1_1);
      break;
    case k_base_device_509:
      use(bcm::pio_1_1, bcm::pio_1_0);
      break;
    case k_base_device_590:
      // This device explicitly disables MPFE marking.
      mpfe_usage_enabled = false;
      break;
    // Unlisted devices leave mpfe_usage_enabled and both PIO symbols as they were.
    default:
      break;
  }
}

// Each created record whose name equals one of the two stored PIO symbols gets an MPFE relation
// property. With MPFE usage disabled, no record gets one.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db) {
  tbx_ioss_create_record(device, element, db, block_type, [this](TBX_CONFIG& record, KSYM name) {
    if (!mpfe_usage_enabled) return;
    if (name == above_tile_ab_pio) record.set_property(tbx_sym::g2::bcm::MPFE_RELATION, tbx_sym::g2::bcm::ABOVE_TILEAB);
    else if (name == above_tile_c_pio)
      record.set_property(tbx_sym::g2::bcm::MPFE_RELATION, tbx_sym::g2::bcm::ABOVE_TILEC);
  });
}

// The framework never asks this module for the records of an intent instance.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::create_configs(const DBCM_INTENT_INSTANCE*, TBX_CFG_DB*) {
  // Reaching this overload is always an internal error.
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}

// True only for the ABOVE_USED_TILEAB and ABOVE_USED_TILEC relations. The ABOVE_TILEAB and
// ABOVE_TILEC values written by create_configs do not count.
bool TBX_ZR_IO96_CONFIG_CREATOR_MODULE::is_above_used_mpfe(const TBX_CONFIG* config, DBCM_CHIP* chip,
                                                           CDB_CHIP_DB_ENTRY_WRAPPER*) {
  namespace bcm = tbx_sym::g2::bcm;
  const TBX_PROPERTIES& properties = config->properties();
  const KSYM relation = properties.get_symbol(bcm::MPFE_RELATION);
  // has_symbol is checked as well, so a record without the property is never reported as above.
  const bool above = properties.has_symbol(bcm::MPFE_RELATION) &&
                     (relation == bcm::ABOVE_USED_TILEAB || relation == bcm::ABOVE_USED_TILEC);
  if (tbx_ioss_io96_verbose_debug)
    tbx_ioss_debug_line("MPFE_CHECK: Instance %s :  Above Used MPFE : %i",
                        chip->get_device()->get_intent_instance(config->get_instance_id()).get_name().cname(),
                        above ? 1 : 0);
  return above;
}

// ---- populate: clock selects ------------------------------------------------------------------------

namespace {

// Dereferences the current route info, so it must be set whenever the helpers below run.
DYGR_ROUTE_INFO& route_info() { return *tbx_ioss_current_route_info(); }

// Global id of bit 0 of the given input port kind at the node's location.
unsigned input_port_gid(const CDB_ATOM_NODE* node, int port_type) {
  return static_cast<unsigned>(route_info().get_input_port_gid(node->get_location_index(), port_type, 0));
}

// Splits only on '/'. Adjacent or trailing slashes give empty names, because boost::split keeps
// empty tokens by default.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> names;
  boost::split(names, path, [](char c) { return c == '/'; });
  return names;
}
}  // namespace

// Writes clock-select properties for every atom of a non-empty configuration, chosen by basic
// type. Atoms of any other type are left alone.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER*,
                                                        const DBCM_DEVICE*) {
  if (config->is_empty()) return;
  // Scoped object over routed_views for the whole walk over atoms.
  const tbx_ioss_routed_view_scope routed_view(routed_views);
  // A BLC walker is attached only if the configuration has none.
  if (config->get_blc_walker() == nullptr) config->set_blc_walker(new TBX_BLC_WALKER());
  const TBX_NETLIST_BRIDGE* bridge = config->get_netlist_bridge();
  if (!(bridge != nullptr)) LIB_INTERNAL_ERROR("bridge != NULL");
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* atom_netlist = bridge->get_atom_netlist();
  if (!(atom_netlist != nullptr)) LIB_INTERNAL_ERROR("atom_netlist != NULL");
  namespace basic = tbx_sym::g2::basic;
  for (unsigned atom_id : *config) {
    const auto view = atom_netlist->get_node(atom_id);
    LIB_ASSERT(view && view->get_node() != nullptr);
    const KSYM type = view->get_basic_type();
    const CDB_ATOM_NODE* node = view->get_node();
    // Periphery flip-flops and DDIO atoms set the select of their clock input.
    if (CUT_ATOM_UTIL::is_periphery_ff(node) || type == basic::DDIO_IN || type == basic::DDIO_OUT) {
      tbx_ioss_set_core_to_iopll_clksel(node, config, k_iport_ff_clock);
    } else if (type == basic::IOPLL) {
      const CDB_ATOM_ITERM* coreclk = node->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_iopll_core_refclk}, 0);
      // The core reference clock select is set for atoms in the top IO48 tile, or when the input
      // is not a tie-off. The core and DPRIO clock selects are always set.
      if (tbx_ioss_in_io48tile_top(node) || !tbx_ioss_is_tie_off(coreclk))
        tbx_ioss_set_core_to_iopll_clksel(node, config, k_iport_iopll_core_refclk);
      tbx_ioss_set_core_to_iopll_clksel(node, config, k_iport_iopll_core_clk);
      tbx_ioss_set_core_to_iopll_clksel(node, config, k_iport_iopll_dprio_clk);
    } else if (type == basic::CPA) {
      tbx_ioss_set_cpa_core_clk_sel(node, config, k_iport_cpa_core_clk);
    } else if (type == basic::TILE_CTRL) {
      tbx_ioss_set_cpa_core_clk_sel(node, config, k_iport_tile_ctrl_core_clk);
    } else if (type == basic::IOSSM && tbx_ioss_base_device_trait_58()) {
      tbx_ioss_set_core_to_iopll_clksel(node, config, k_iport_iossm_clk);
    }
  }
}

// Sets the top or bottom CPA core-clock select to SELF or OTHER. The choice depends on the bracket
// index of the route element at the top of the port's route.
void tbx_ioss_set_cpa_core_clk_sel(const CDB_ATOM_NODE* node, const TBX_CONFIG* config, int port_type) {
  const unsigned port = input_port_gid(node, port_type);
  // A port with no global id, or a missing fifo_ptr_p0 target, leaves the property unset.
  if (port == k_tbx_ioss_no_gid) return;
  const unsigned source = tbx_ioss_top_level_route_end(port, config, true);
  // A route with no top-level end counts as index 0, which gives SELF; any non-zero index gives
  // OTHER.
  const int index = source == k_tbx_ioss_no_gid ? 0 : tbx_ioss_route_element_index(source);
  TBX_CONFIG* target = tbx_ioss_descendant(config, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0"});
  if (!target) return;
  const std::string path = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(node->get_id()));
  const bool other = index != 0;
  // The atom's lowercased BLC path containing io48tile_top selects the top property. Any other
  // path sets the bottom one.
  if (path.find("io48tile_top") != std::string::npos)
    target->set_property(tbx_ioss_bcm_symbol("a_rb_top_cpa_core_clk_in_sel"),
                         tbx_ioss_bcm_symbol(other ? "TOP_CPA_CORE_CLK_IN_SEL_CORECLK_OTHER"
                                                   : "TOP_CPA_CORE_CLK_IN_SEL_CORECLK_SELF"));
  else
    target->set_property(tbx_ioss_bcm_symbol("a_rb_bot_cpa_core_clk_in_sel"),
                         tbx_ioss_bcm_symbol(other ? "BOT_CPA_CORE_CLK_IN_SEL_CORECLK_OTHER"
                                                   : "BOT_CPA_CORE_CLK_IN_SEL_CORECLK_SELF"));
}

// Sets a_clksel on the clock mux that feeds the port. For example, a source route element named
// "...[5]" gives SEL_CLK5.
void tbx_ioss_set_core_to_iopll_clksel(const CDB_ATOM_NODE* node, const TBX_CONFIG* config, int port_type) {
  const unsigned port = input_port_gid(node, port_type);
  if (port == k_tbx_ioss_no_gid) return;
  unsigned source = tbx_ioss_top_level_route_end(port, config, true);
  // If the route has no top-level end, the first fanin outside the lanes is used. If that is also
  // missing, nothing is set.
  if (source == k_tbx_ioss_no_gid) source = tbx_ioss_first_gid(tbx_ioss_collect_top_level_fanins_outside_lanes(port));
  if (source == k_tbx_ioss_no_gid) return;
  const KSYM value = tbx_ioss_sel_clk_symbol(tbx_ioss_route_element_index(source));
  // The mux is the core-interface route element among the port's fanins. It must exist, while a
  // missing configuration at its path is silently skipped.
  const unsigned mux = tbx_ioss_find_fanin_matching(port, tbx_ioss_is_core_interface_route_element);
  if (mux == k_tbx_ioss_no_gid) LIB_INTERNAL_ERROR("Could not get the gid for DEV_ELEMENT_IO96CORE_INTF_FS_RE");
  if (TBX_CONFIG* target = tbx_ioss_descendant(config, split_path(tbx_ioss_clock_mux_path(mux))))
    target->set_property(tbx_ioss_bcm_symbol("a_clksel"), value);
}

std::string tbx_ioss_clock_mux_path(unsigned gid) { return tbx_ioss_clock_mux_path_of(tbx_ioss_route_element_name(gid)); }

// Exact names in the fixed table return their path directly. Any other name is built piece by
// piece from its "__"-separated parts.
std::string tbx_ioss_clock_mux_path_of(const std::string& name) {
  static constexpr std::pair<const char*, const char*> k_fixed[] = {
      {"io48top_s42_19_0__core_to_iopll__coreclkin",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p0/xclkmux_tile/xclkmux_pll_coreclkin"},
      {"io48top_s42_19_0__core_to_iopll__fbclk_in",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p0/xclkmux_tile/xclkmux_pll_fbclk_in"},
      {"io48top_s42_19_0__core_to_iopll__core_pwy_clk",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p0/xclkmux_tile/xclkmux_core_pwy_clk"},
      {"io48bot_s42_19_0__core_to_iopll__coreclkin",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_pll_coreclkin"},
      {"io48bot_s42_19_0__core_to_iopll__fbclk_in",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_pll_fbclk_in"},
      {"io48bot_s42_19_0__core_to_iopll__core_pwy_clk",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_core_pwy_clk"},
      {"fbrpll_fbclk_in", "x0/zrio96core_intf_fs_inst/fifo_ptr_p0/xclkmux_tile/xclkmux_fbrpll_clk"},
      // Under fifo_ptr_p1 although the name holds no "bot".
      {"fbrpll_core_pwy_clk", "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_fbrpll_clk"},
      {"f2c_slave0_clk", "x0/zrio96core_intf_fs_inst/xclkmux_slave0_clk"},
  };
  for (const auto& [element, path] : k_fixed)
    if (name == element) return path;
  std::string path = "x0/zrio96core_intf_fs_inst/";
  // Appends the tile's mux prefix. When the second '_' field of the piece contains "lane", that
  // field and a '_' are appended too.
  const auto add_tile = [&path](const std::string& piece, const char* fifo) {
    path += fifo;
    std::vector<std::string> parts;
    boost::split(parts, piece, [](char c) { return c == '_'; });
    if (parts.size() > 1 && parts[1].find("lane") != std::string::npos) path += parts[1] + "_";
  };
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type at = name.find("__", begin);
    // The last piece runs to the end of the name. at - begin is only computed when a separator was
    // found.
    const std::string piece = name.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
    // Pieces containing core_to_io12lane add nothing. This test runs first, so such a piece is
    // skipped even if it also names io48top or holds "_clk_".
    if (piece.find("core_to_io12lane") != std::string::npos) {
    } else if (piece.find("io48top") != std::string::npos) {
      add_tile(piece, "fifo_ptr_p0/xclkmux_tile/xclkmux_");
    } else if (piece.find("io48bot") != std::string::npos) {
      add_tile(piece, "fifo_ptr_p1/xclkmux_tile/xclkmux_");
    } else if (piece.find("_clk_") != std::string::npos) {
      path += piece;
    }
    if (at == std::string::npos) return path;
    // Skips the two underscores of the separator.
    begin = at + 2;
  }
}

int tbx_ioss_route_element_index(unsigned gid) { return tbx_ioss_route_element_name_index(tbx_ioss_route_element_name(gid)); }

// Reads the first bracketed number in the name; for example, "clk[7]" gives 7. A name with no
// brackets, or a value above 31, is an internal error.
int tbx_ioss_route_element_name_index(const std::string& name) {
  static const boost::regex k_index("\\[(\\d)+\\]");
  boost::smatch match;
  int index = -1;
  if (boost::regex_search(name, match, k_index)) {
    // Digits only, so a value that grows past the range ends the reading.
    index = 0;
    for (const char c : match.str(0)) {
      if (c == '[' || c == ']') continue;
      // match.str(0) includes the brackets, and the loop skips them. For example, "[123]" reads 1,
      // then 12, then 123, which breaks the loop and fails the range check.
      index = index * 10 + (c - '0');
      if (index > 31) break;
    }
  }
  if (index < 0 || index > 31)
    LIB_INTERNAL_ERROR(("Top level port map:" + name + " index [] is not in the range range 0 to 31").c_str());
  return index;
}

// Maps a select index from 0 to 31 to the SEL_CLK<index> symbol. Any other index is an internal
// error.
KSYM tbx_ioss_sel_clk_symbol(int index) {
  if (index < 0 || index >= 32)
    LIB_INTERNAL_ERROR(("Not able to retrive bcm symbol for a_clk_sel. Index:" + std::to_string(index) +
                        " not in the range 0 to 31")
                           .c_str());
  return tbx_ioss_bcm_symbol("SEL_CLK" + std::to_string(index));
}

// False for fbrpll-implementation locations. Otherwise true only when the location's IO tile
// sub-block is the top IO48 tile instance.
bool tbx_ioss_in_io48tile_top(const CDB_ATOM_NODE* node) {
  if (tbx_ioss_location_is_impl_601(node)) return false;
  const DYGR_BLK_SUBBLOCK_INFO* tile =
      route_info().get_place_info().get_sub_block(node->get_location_index(), DEV_ELEMENT_IO_TILE);
  return tile != nullptr && std::string_view(tile->get_instance_name()) == "ZRIO48TILE_TOP";
}

bool tbx_ioss_location_is_impl_601(const CDB_ATOM_NODE* node) {
  // A location without a place block counts as not fbrpll.
  const DYGR_PLACE_BLOCK* block = route_info().get_place_info().get_place_block(node->get_location_index());
  return block != nullptr && block->phys_impl.get_base_phys_impl_enum() == k_phys_impl_fbrpll;
}
