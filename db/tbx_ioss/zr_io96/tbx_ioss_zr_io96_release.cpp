// The clock release of what a ZR IO96 bank's design leaves unoccupied: the bank's fixed
// blocks (lanes, IO PLLs, the IO-subsystem manager, tile controllers, CPAs, SERDES/DPA
// blocks, UFI FIFOs) and the GPIO register sites of its IO elements. Every entry belongs to
// the bank's reference atom.
#include <boost/regex.hpp>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom_kind.h"

// ---- usage tables ----------------------------------------------------------------------------------------

void tbx_ioss_usage_table::add(std::string path) {
  // A path already present keeps its slot and its flag. A new path is appended as unoccupied,
  // indexed by the entry count before the append, so m_index and m_entries stay in step and
  // entries() keeps insertion order. The map key is built from path before path is moved into the
  // entry.
  if (m_index.emplace(path, m_entries.size()).second) m_entries.emplace_back(std::move(path), false);
}

// Sets the flag of a known path. A path never added is appended already occupied, so the release
// loops, which skip occupied entries, never act on it.
void tbx_ioss_usage_table::mark(const std::string& path) {
  const auto [it, added] = m_index.emplace(path, m_entries.size());
  if (added) m_entries.emplace_back(path, true);
  else m_entries[it->second].second = true;
}

bool tbx_ioss_usage_table::occupied(const std::string& path) const {
  // Answers false both for an unoccupied entry and for a path the table has never seen.
  const auto it = m_index.find(path);
  return it != m_index.end() && m_entries[it->second].second;
}

// Builds 10 × 12 × 9 = 1080 UFI block paths with a write-0 and a write-1 entry each, 2160 entries
// in all, every one unoccupied until marked. For i = 2, j = 5, k = 0 the block is
// .../INTF_LAB4_2/XUFI_18BITS_5__XUFI_2BITS_0, and its entries end in __XUFI_WRITE_0 and
// __XUFI_WRITE_1.
tbx_ioss_usage_table tbx_ioss_zr_ufi_write_paths() {
  tbx_ioss_usage_table table;
  for (int i = 0; i <= 9; ++i)
    for (int j = 0; j <= 11; ++j)
      for (int k = 0; k <= 8; ++k) {
        const std::string block = "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_" + std::to_string(i) + "/XUFI_18BITS_" +
                                  std::to_string(j) + "__XUFI_2BITS_" + std::to_string(k);
        table.add(block + "__XUFI_WRITE_0");
        table.add(block + "__XUFI_WRITE_1");
      }
  return table;
}

namespace {

// Prefix of every path the tables below hold. Lookups compare whole strings with the instance
// paths of marked atoms, so prefix and case must match exactly.
constexpr const char* k_core = "X0/ZRIO96_CORE_INST/";
// The bank's two tiles. per_tile and the lane, SERDES and GPIO loops produce one path per tile,
// bottom before top.
const char* const k_tiles[] = {"ZRIO48TILE_BOT", "ZRIO48TILE_TOP"};

// The bank's reference atom: its first atom that is no IO pad.
unsigned reference_atom(const TBX_CONFIG* config) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist_abstraction = config->get_netlist();
  if (!(netlist_abstraction != nullptr)) LIB_INTERNAL_ERROR("netlist_abstraction != nullptr");
  // Atoms are taken in the configuration's own order, and atoms without a netlist view are passed
  // over.
  for (unsigned atom_id : *config) {
    const auto view = netlist_abstraction->get_node(atom_id);
    if (view && !cdb_is_io_pad(view->get_node())) return atom_id;
  }
  // Reached when the configuration is empty or holds only IO pads; every release below needs this
  // atom.
  LIB_INTERNAL_ERROR("Failed to find atom of type other than IO_PAD");
}

// Pins released on a sub-configuration of `block` (itself for an empty path).
struct pin_release {
  // Names of nested child configurations, walked down from the block.
  std::vector<std::string> path;
  // Pin names, turned into BCM symbols only at the moment they are released.
  std::vector<const char*> pins;
};

void release(const TBX_CONFIG* block, const std::vector<pin_release>& releases, TBX_PORT_MAP_DB* db,
             const DBCM_DEVICE* device, unsigned reference) {
  for (const pin_release& r : releases) {
    // An entry naming a sub-configuration the block does not have does nothing and the loop moves
    // on.
    const TBX_CONFIG* target = r.path.empty() ? block : tbx_ioss_sub_config(block, r.path);
    if (!target) continue;
    // Every pin of the entry is released against the same reference atom, in list order.
    for (const char* pin : r.pins) tbx_ioss_release_pin(db, device, reference, target, tbx_ioss_bcm_symbol(pin));
  }
}

// Produces 45 entries: 8 fixed ones, 2 for each of the six ioereg_top blocks, 2 for each of the
// twelve xioereg x2/x1 pairs, and the final xdqs_x2 entry.
std::vector<pin_release> lane_releases() {
  // Shared by the a and b halves of xdqs_x1, which release the same pins.
  const std::vector<const char*> pstamble = {
      "dqs_diff_in_0[1]", "dqs_diff_in_1[1]", "dqs_diff_in_2[1]", "dqs_diff_in_3[1]", "dqs_loop_back_0[1]",
      "dqs_loop_back_1[1]", "dqs_sstl_n_0[1]", "dqs_sstl_n_1[1]", "dqs_sstl_n_2[1]", "dqs_sstl_n_3[1]",
      "dqs_sstl_p_0[1]", "dqs_sstl_p_1[1]", "dqs_sstl_p_2[1]", "dqs_sstl_p_3[1]", "interpolator_clk[0]",
      "interpolator_clk[1]"};
  std::vector<pin_release> releases = {
      {{"xio_dqs_lgc_top", "xio_dll_pnr"}, {"clk_pll"}},
      {{"custom_wrapper", "xdqs_x2", "xdqs_x1_a", "xpstamble_reg"}, pstamble},
      {{"custom_wrapper", "xdqs_x2", "xdqs_x1_b", "xpstamble_reg"}, pstamble},
      {{}, {"phy_clk_dqs[0]", "phy_clk_dqs[1]"}},
      {{"data_buffer", "iodbccmn_dbc_inst"}, {"core_clk"}},
      {{}, {"phy_clk_local_late[0]", "phy_clk_local_early[0]", "phy_clk_local_late[1]", "phy_clk_local_early[1]",
            "pwy_clk_in"}},
      {{"xio_dqs_lgc_top"}, {"interp_clk_out_a[0]"}},
      {{"xio_dqs_lgc_top", "dqs_lgc_pnr"},
       {"int_clk_b", "int_clk_a", "pwy_clk_in", "clk_16phs_2_buf", "clk_8phs_1_buf", "clk_ph_1_buf", "clk_ph_3_buf",
        "csr_clk", "interpolator_clk_a", "interpolator_clk_b", "test_clk", "xprio_clk", "phy_clk[1]", "phy_clk[0]",
        "phy_clk_local_early[1]", "phy_clk_local_early[0]", "phy_clk_local_late[1]", "phy_clk_local_late[0]"}},
  };
  for (int n = 0; n <= 5; ++n) {
    // The child name keeps a trailing underscore, e.g. ioereg_top_3_ for n = 3.
    const std::string ioereg = "ioereg_top_" + std::to_string(n) + "_";
    releases.push_back({{ioereg}, {"interp_clk_out[0]"}});
    releases.push_back({{ioereg, "ioereg_pnr_x2", "write_path"},
                        {"interpolator_clk_n[1]", "interpolator_clk_p[1]", "interpolator_clk_n[0]",
                         "interpolator_clk_p[0]"}});
  }
  // Six x2 groups times two x1 halves, e.g. custom_wrapper/xioereg_x2_4/xioereg_x1_1 for x2 = 4,
  // x1 = 1.
  for (int x2 = 0; x2 <= 5; ++x2)
    for (int x1 = 0; x1 <= 1; ++x1) {
      const std::vector<std::string> ioereg = {"custom_wrapper", "xioereg_x2_" + std::to_string(x2),
                                               "xioereg_x1_" + std::to_string(x1)};
      releases.push_back({ioereg, {"dqs_out_a[0]", "dqs_out_a[1]", "dqs_out_b[0]", "dqs_out_b[1]"}});
      // A copy, so the dqs_out entry keeps the three-name path while this entry reaches one level
      // deeper.
      std::vector<std::string> structure = ioereg;
      structure.emplace_back("xioereg_struct");
      releases.push_back({structure, {"interpolator_clk[0]", "interpolator_clk[1]"}});
    }
  releases.push_back({{"custom_wrapper", "xdqs_x2"}, {"in_ph_b[4]", "in_ph_a[4]"}});
  return releases;
}

// Function-local static: built on the first call and kept for the program's life. The lambda from
// pin_releases holds only a reference to this list, so it needs that lifetime.
const std::vector<pin_release>& lane_release_list() {
  static const std::vector<pin_release> releases = lane_releases();
  return releases;
}

// Sixteen pin paths, mapped on every unoccupied PLL including the fabric PLL wrapper.
constexpr const char* k_pll_pin_paths[] = {
    "xiopll_custom/xiopll_core/xfb/clkout",        "xiopll_custom/xiopll_core/xvco_iopll/ph[0]",
    "xdprio_dps_iopll/core_pwy_clk",               "xiopll_custom/xiopll_core/xncnt_iopll/clkout",
    "xiopll_custom/xiopll_core/xncnt_iopll/clk",   "xfpll_ctrl/pllrefclk",
    "xiopll_custom/xccnt_iopll0/vcoph[0]",         "xiopll_custom/xccnt_iopll1/vcoph[0]",
    "xiopll_custom/xccnt_iopll2/vcoph[0]",         "xiopll_custom/xccnt_iopll3/vcoph[0]",
    "xiopll_custom/xiopll_core/xmcnt_iopll/vcoph[0]", "xfpll_ctrl/lock",
    "xiopll_custom/xclkin_sw/xpm_pll_so/clk[0]",   "xiopll_custom/xclkin_sw/xpm_pll_so/clk[1]",
    "xiopll_custom/xiopll_core/vcoph[0]",          "xiopll_custom/coreclkin"};
// Counters the fabric PLL wrapper lacks.
constexpr const char* k_tile_pll_pin_paths[] = {
    "xiopll_custom/xccnt_iopll4/vcoph[0]", "xiopll_custom/xccnt_iopll5/vcoph[0]",
    "xiopll_custom/xccnt_iopll6/vcoph[0]", "xiopll_custom/xccnt_iopll7/vcoph[0]",
    "xiopll_custom/xccnt_iopll8/vcoph[0]"};

void release_pll(const TBX_CONFIG* block, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned reference) {
  const int element = block->get_instance_id();
  for (const char* path : k_pll_pin_paths) tbx_ioss_map_register_port("", path, reference, element, db, device, false);
  // The fabric wrapper, the ZRFBRPLLWRAP_TOP_INST entry of the PLL table, stops here when its name
  // is found as a substring of the element's hierarchical name. The two tile PLLs go on to also
  // map counters 4 to 8.
  if (device->get_hierarchical_name(element, "/", true).find("zrfbrpllwrap_top_inst") != std::string::npos) return;
  for (const char* path : k_tile_pll_pin_paths)
    tbx_ioss_map_register_port("", path, reference, element, db, device, false);
}

void release_iossm(const TBX_CONFIG* block, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned reference) {
  // The manager has a single clock port to map.
  tbx_ioss_map_register_port("", "f2c_slave0_clk", reference, block->get_instance_id(), db, device, false);
}

// Static for the same lifetime reason as lane_release_list. The paths are relative to the tile
// controller block at X5.
const std::vector<pin_release>& tile_ctrl_releases() {
  static const std::vector<pin_release> releases = {{{"u4_0", "x0"}, {"phy_clk[0]", "phy_clk[1]"}},
                                                    {{"u4_2", "x0"}, {"dllclk_in"}}};
  return releases;
}
// Relative to the tile controller block, because the CPA step in
// tbx_ioss_zr_release_unoccupied_blocks passes the tile configuration, not the CPA instance.
const std::vector<pin_release>& cpa_releases() {
  static const std::vector<pin_release> releases = {
      {{"u1_0", "x0", "xio_phase_adjust", "xio_pa_feedback_div_c0"}, {"clk_in"}},
      {{"u1_0", "x0", "xio_phase_adjust", "xio_pa_feedback_div_c1"}, {"clk_in"}},
      {{"u1_0", "x0", "xio_phase_adjust", "xio_pa_feedback_div_p0"}, {"clk_in"}},
      {{"u1_0", "x0", "xio_phase_adjust", "xio_pa_feedback_div_p1"}, {"clk_in"}},
      {{"u1_0", "x0"}, {"phy_clk_phs[0]"}},
      {{"u1_0", "x0", "xio_phase_align_pnr"},
       {"periphery_clk_in[0]", "periphery_clk_in[1]", "core_clk_in[0]", "core_clk_in[1]", "dprio_clk"}}};
  return releases;
}
const std::vector<pin_release>& serdes_releases() {
  // One entry with an empty path, so the ten pins are released on the SERDES block itself.
  static const std::vector<pin_release> releases = {
      {{},
       {"loaden_in[0]", "loaden_in[1]", "fclk_in[0]", "fclk_in[1]", "crnt_clk", "next_clk", "n_crnt_clk",
        "n_next_clk", "pclk", "pclkdpa"}}};
  return releases;
}

tbx_ioss_usage_table family_table(std::initializer_list<std::string> paths) {
  tbx_ioss_usage_table table;
  // Each name gets k_core in front, e.g. IOSSM_INST becomes X0/ZRIO96_CORE_INST/IOSSM_INST; all
  // entries start unoccupied.
  for (const std::string& path : paths) table.add(k_core + path);
  return table;
}

tbx_ioss_usage_table per_tile(const std::string& suffix) {
  // per_tile("/X5") gives X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5 and
  // X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5, in that order.
  return family_table({std::string(k_tiles[0]) + suffix, std::string(k_tiles[1]) + suffix});
}

void mark(tbx_ioss_usage_table& table, const TBX_CONFIG* config, KSYM basic_type) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist = config->get_netlist();
  // Every atom of the given basic type marks its instance path; atoms without a netlist view are
  // skipped.
  for (unsigned atom_id : *config)
    if (const auto view = netlist->get_node(atom_id); view && view->get_basic_type() == basic_type)
      table.mark(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id));
}

tbx_ioss_block_release pin_releases(const std::vector<pin_release>& releases) {
  // Captures the list by reference. Each caller passes a function-local static, so the list
  // outlives the callback.
  return [&releases](const TBX_CONFIG* block, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned reference) {
    release(block, releases, db, device, reference);
  };
}

}  // namespace

void tbx_ioss_zr_release_unoccupied_instances(const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device,
                                              unsigned reference, tbx_ioss_usage_table& table, KSYM basic_type,
                                              const tbx_ioss_block_release& release_block) {
  // Marking must come first so the loop sees which paths the design uses. The table stays marked
  // for the caller, and the CPA step reads those marks back from tile_ctrls.
  mark(table, config, basic_type);
  // Entries come in insertion order. A path whose configuration the bank lacks is skipped, not
  // treated as an error.
  for (const auto& [path, occupied] : table.entries()) {
    if (occupied) continue;
    if (const TBX_CONFIG* block = tbx_ioss_descendant(config, tbx_ioss_instance_config_path(path)))
      release_block(block, db, device, reference);
  }
}

void tbx_ioss_zr_release_unoccupied_blocks(const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device) {
  // Computed once and shared by every release below; a bank holding only IO pads stops here with
  // an internal error.
  const unsigned reference = reference_atom(config);
  namespace basic = tbx_sym::g2::basic;

  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist = config->get_netlist();
  // The FIFO-pointer bindings happen only when the bank holds at least one UFI atom.
  const bool has_ufi = std::any_of(config->begin(), config->end(), [netlist](unsigned atom_id) {
    const auto view = netlist->get_node(atom_id);
    return view && cdb_is_ufi(view->get_node());
  });
  if (has_ufi) {
    // Ten LAB4 interfaces, each binding core_clk[0] and core_clk[1] to its own register pair, e.g.
    // fifo_ptr_reg3_0 and fifo_ptr_reg3_1 for i = 3.
    for (int i = 0; i <= 9; ++i) {
      const TBX_CONFIG* lab = tbx_ioss_descendant(config, {"x0", "zrio96core_intf_fs_inst", "intf_lab4_" + std::to_string(i)});
      const std::string reg = "fifo_ptr_reg" + std::to_string(i);
      tbx_ioss_bind_register_if(db, device, reference, lab, "core_clk[0]", reg + "_0");
      tbx_ioss_bind_register_if(db, device, reference, lab, "core_clk[1]", reg + "_1");
    }
    // Two more pointer blocks sit directly under the interface, binding core_clk to
    // fifo_ptr_p0_reg and fifo_ptr_p1_reg.
    for (const char* fifo : {"fifo_ptr_p0", "fifo_ptr_p1"})
      tbx_ioss_bind_register_if(db, device, reference,
                                tbx_ioss_descendant(config, {"x0", "zrio96core_intf_fs_inst", fifo}), "core_clk",
                                std::string(fifo) + "_reg");
  }

  tbx_ioss_usage_table lanes;
  // Eight lanes, X1 to X4 of each tile, such as X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X3__U1_0__X0.
  for (const char* tile : k_tiles)
    for (int k = 1; k <= 4; ++k) lanes.add(std::string(k_core) + tile + "/X" + std::to_string(k) + "__U1_0__X0");
  tbx_ioss_zr_release_unoccupied_instances(config, db, device, reference, lanes, basic::IO_12_LANE,
                                           pin_releases(lane_release_list()));

  // Three PLLs: one per tile at X5__U4_3__X0, plus the fabric wrapper, which release_pll
  // recognises by name.
  tbx_ioss_usage_table plls = per_tile("/X5__U4_3__X0");
  plls.add(std::string(k_core) + "ZRFBRPLLWRAP_TOP_INST");
  tbx_ioss_zr_release_unoccupied_instances(config, db, device, reference, plls, basic::IOPLL, release_pll);

  tbx_ioss_usage_table managers = family_table({"IOSSM_INST"});
  tbx_ioss_zr_release_unoccupied_instances(config, db, device, reference, managers, basic::IOSSM, release_iossm);

  // After this call, tile_ctrls records which controllers the design uses. The CPA step depends on
  // those marks, so it must stay after this call.
  tbx_ioss_usage_table tile_ctrls = per_tile("/X5");
  tbx_ioss_zr_release_unoccupied_instances(config, db, device, reference, tile_ctrls, basic::TILE_CTRL,
                                           pin_releases(tile_ctrl_releases()));

  // A tile's CPA block is released only when neither its controller nor its CPA is used.
  tbx_ioss_usage_table cpas = per_tile("/X5__U1_0__X0");
  mark(cpas, config, basic::CPA);
  // A controller path maps to its CPA path by appending __U1_0__X0, e.g. .../ZRIO48TILE_BOT/X5
  // becomes .../ZRIO48TILE_BOT/X5__U1_0__X0. The CPA pins are then released from the tile's
  // configuration.
  for (const auto& [path, occupied] : tile_ctrls.entries())
    if (!occupied && !cpas.occupied(path + "__U1_0__X0"))
      if (const TBX_CONFIG* tile = tbx_ioss_descendant(config, tbx_ioss_instance_config_path(path)))
        release(tile, cpa_releases(), db, device, reference);

  tbx_ioss_usage_table serdes;
  // 2 tiles × 4 lanes × 6 blocks = 48 entries, e.g.
  // .../ZRIO48TILE_BOT/X2__U1_0__X0__IOSERDESDPA_5.
  for (const char* tile : k_tiles)
    for (int lane = 1; lane <= 4; ++lane)
      for (int block = 0; block <= 5; ++block)
        serdes.add(std::string(k_core) + tile + "/X" + std::to_string(lane) + "__U1_0__X0__IOSERDESDPA_" +
                   std::to_string(block));
  tbx_ioss_zr_release_unoccupied_instances(config, db, device, reference, serdes, basic::IO_SERDES_DPA,
                                           pin_releases(serdes_releases()));

  // Starts with all 2160 write paths unoccupied, and marks those that UFI atoms use.
  tbx_ioss_usage_table fifos = tbx_ioss_zr_ufi_write_paths();
  mark(fifos, config, basic::UFI);
  // Captures the single digit after xufi_write_ in the last configuration name; that digit picks
  // the matching write and read halves.
  static const boost::regex k_write_index("xufi_write_(\\d)");
  for (const auto& [path, occupied] : fifos.entries()) {
    if (occupied) continue;
    std::vector<std::string> names = tbx_ioss_instance_config_path(path);
    const std::string d = tbx_ioss_first_capture(names.back(), k_write_index);
    // Dropping the last name leaves the path of the UFI configuration that holds both halves.
    names.pop_back();
    const TBX_CONFIG* my_ufi_config = config->get_descendant(names);
    // Unlike the other steps, a missing UFI configuration is an internal error rather than a skip.
    if (!my_ufi_config) LIB_INTERNAL_ERROR("my_ufi_config");
    // An unused write path also releases the read half with the same digit, and each half gets
    // clk0 and clk1.
    tbx_ioss_release_pins_if(db, device, reference, tbx_ioss_child(my_ufi_config, "xufi_write_" + d), {"clk0", "clk1"});
    tbx_ioss_release_pins_if(db, device, reference, tbx_ioss_child(my_ufi_config, "xufi_read_" + d), {"clk0", "clk1"});
  }
}

// ---- GPIO register sites -------------------------------------------------------------------------------

void tbx_ioss_zr_release_unoccupied_gpio_registers(const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                                   const DBCM_DEVICE* device) {
  const unsigned reference = reference_atom(config);
  // Index 0 is the input register, 1 the output register and 2 the output-enable flip-flop. The
  // sites and k_site_releases arrays use the same indices.
  static constexpr const char* k_site_suffixes[] = {"__GPIO_REG/IPATH/DDIO_IN_FR", "__GPIO_REG/OPATH/DDIO_OUT_FR",
                                                    "__GPIO_REG/OEPATH/FF"};
  tbx_ioss_usage_table sites[3];
  // 4 lanes × 6 ioereg blocks × 2 wrappers × 2 tiles gives 96 paths per site kind, e.g.
  // .../ZRIO48TILE_BOT/X1__U1_0__X0__IOEREG_TOP_0___GPIO_WRAPPER_1__GPIO_REG/OEPATH/FF.
  for (int k = 1; k <= 4; ++k)
    for (int l = 0; l <= 5; ++l)
      for (int m = 0; m <= 1; ++m)
        for (const char* tile : k_tiles)
          for (int site = 0; site < 3; ++site)
            sites[site].add(std::string(k_core) + tile + "/X" + std::to_string(k) + "__U1_0__X0__IOEREG_TOP_" +
                            std::to_string(l) + "___GPIO_WRAPPER_" + std::to_string(m) + k_site_suffixes[site]);

  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist = config->get_netlist();
  // Only registers reached from IO pads mark sites. A register counts as used when its kind fits
  // the site; the output-enable site also needs the OE register role.
  for (unsigned atom_id : *config) {
    const auto view = netlist->get_node(atom_id);
    const CDB_ATOM_NODE* pad = view ? view->get_node() : nullptr;
    if (!cdb_is_io_pad(pad)) continue;
    const auto path_of = [](const CDB_ATOM_NODE* reg) { return TBX_GENERIC::UTILS::get_blc_instance_path(reg->get_id()); };
    if (const CDB_ATOM_NODE* reg = tbx_ioss_pad_input_register(pad); reg && (cdb_is_ff(reg) || cdb_is_ddio_in(reg)))
      sites[0].mark(path_of(reg));
    if (const CDB_ATOM_NODE* reg = tbx_ioss_pad_output_register(pad); reg && (cdb_is_ff(reg) || cdb_is_ddio_out(reg)))
      sites[1].mark(path_of(reg));
    if (const CDB_ATOM_NODE* reg = tbx_ioss_pad_oe_register(pad);
        reg && cdb_is_ff(reg) && reg->has_register_role() && reg->get_register_role() == k_role_oe_register)
      sites[2].mark(path_of(reg));
  }

  // For each site kind, the sub-blocks and clock pins to release, relative to the block that
  // tbx_ioss_gpio_register_path names.
  static const std::vector<pin_release> k_site_releases[] = {
      {{{"xio_gpio_ireg", "xio_gpio_ddio_in"}, {"capt_pej_clk"}},
       {{"xio_gpio_ireg", "xio_gpio_hrate_in0"}, {"hrate_clk"}},
       {{"xio_gpio_ireg", "xio_gpio_hrate_in1"}, {"hrate_clk"}}},
      {{{"xio_gpio_oreg", "xio_gpio_ddio_out"}, {"clk"}},
       {{"xio_gpio_oreg", "xio_gpio_halfrate_oreg_ereg_0"}, {"hrate_clk"}},
       {{"xio_gpio_oreg", "xio_gpio_halfrate_oreg_ereg_1"}, {"hrate_clk"}}},
      {{{"xio_gpio_ereg"}, {"fr_out_clk", "hr_out_clk"}}}};
  for (int site = 0; site < 3; ++site)
    for (const auto& [path, occupied] : sites[site].entries()) {
      if (occupied) continue;
      const std::vector<std::string> block = tbx_ioss_gpio_register_path(path);
      // An empty path, or a register block the bank lacks, leaves the site alone.
      if (const TBX_CONFIG* registers = block.empty() ? nullptr : tbx_ioss_descendant(config, block))
        release(registers, k_site_releases[site], db, device, reference);
    }
}
