// The UFI PHY-clock selects of the FIFO pointer blocks, single and paired, and the fixed UFI
// settings of bank pio_1_3.
#include <string>
#include <utility>
#include <vector>

#include "common/lib_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/runtime/cfg.h"
#include "host/runtime/ktl.h"

namespace {
// The bottom tile's PHY clock feeds the first FIFO pointer block, the top tile's the second.
constexpr const char* k_bottom_fifo = "x0/zrio96core_intf_fs_inst/fifo_ptr_p0";
constexpr const char* k_top_fifo = "x0/zrio96core_intf_fs_inst/fifo_ptr_p1";

// Function-local static, so the symbol is made once, on the first call.
KSYM a_rb_ufi_phy_clk_sel() {
  static const KSYM s = tbx_ioss_bcm_symbol("a_rb_ufi_phy_clk_sel");
  return s;
}

// The select the PHY clock asks for, by the name of its value; an unreadable one is value 0.
KSYM phy_clk_sel(const CDB_ATOM_NODE* phyclk) {
  int value = 0;
  cga_current_interface()->get_enum_data(phyclk, k_attr_ufi_phy_clk_sel, &value);
  // The enum value goes through the translator to its name and then to a BCM symbol, so the
  // setting carries the name rather than the number.
  return tbx_ioss_bcm_symbol(ktl_get_translator<CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM>().to_name(
      CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM{value}));
}

// Writes to the sub-instance that the block path names under config.
void write_select(TBX_CONFIG* config, DBCM_CHIP* chip, const char* fifo, const CDB_ATOM_NODE* phyclk) {
  tbx_ioss_set_instance_setting(config, chip, fifo, a_rb_ufi_phy_clk_sel(), phy_clk_sel(phyclk));
}

// A substring test, so any intent name containing pio_1_3 matches.
bool in_bank_pio_1_3(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  return tbx_ioss_intent_name(config, chip).find("pio_1_3") != std::string::npos;
}
}  // namespace

// Keeps the configuration's atoms of the given basic type, in the configuration's order; every id
// must have a node in the netlist, or the asserts fire.
std::vector<CDB_ATOM_NODE*> tbx_ioss_config_atoms_of_type(KSYM basic_type, const TBX_CONFIG* config,
                                                          const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist) {
  LIB_ASSERT(netlist != nullptr);
  std::vector<CDB_ATOM_NODE*> atoms;
  for (unsigned atom_id : *config) {
    const auto view = netlist->get_node(atom_id);
    LIB_ASSERT(view && view->get_node() != nullptr);
    if (view->get_basic_type() == basic_type) atoms.push_back(view->get_node());
  }
  return atoms;
}

// A path without zrio48tile stops with an internal error; otherwise the atom is on top when the
// path contains zrio48tile_top.
bool tbx_ioss_atom_in_top_io48tile(const CDB_ATOM_NODE* atom) {
  const std::string path = tbx_ioss_atom_blc_path(atom);
  if (path.find("zrio48tile") == std::string::npos)
    LIB_INTERNAL_ERROR_FMT("Cannot determine whether this atom is in IO48TOP or IO48BOT %s", path.c_str());
  return path.find("zrio48tile_top") != std::string::npos;
}

// For a bank of pio_1_3 whose tile controllers leave the FIFO pointers alone: the first PHY
// clock decides which block each select goes to.
void tbx_ioss_set_ufi_phy_clk_sel(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // Returns early on the config switch, the device trait, ESRAM or CIOPIO blocks, a passing
  // tile_ctrl_test, or a bank outside pio_1_3.
  if (cfg_is_on("undo_emif_timing_change_on_tile_3D", false) || tbx_ioss_base_device_trait_58()) return;
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip) || tbx_ioss_tile_ctrl_test(config)) return;
  if (!in_bank_pio_1_3(config, chip)) return;
  std::vector<const CDB_ATOM_NODE*> phyclks_in_an_io96;
  for (unsigned atom_id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_atom_view(config, atom_id)->get_node();
    if (cdb_is_io48_phyclk(node)) phyclks_in_an_io96.push_back(node);
  }
  if (phyclks_in_an_io96.empty()) return;
  // More than two PHY clocks in one bank is an internal error.
  if (!(phyclks_in_an_io96.size() <= 2)) LIB_INTERNAL_ERROR("phyclks_in_an_io96.size() <= 2");
  const CDB_ATOM_NODE* first = phyclks_in_an_io96.front();
  // Only the first PHY clock's path is tested; with two clocks, the second is sent to whichever
  // block the first does not take.
  const bool first_on_top = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(first->get_id()))
                                .find("zrio48tile_top") != std::string::npos;
  // A lone PHY clock writes only the block of its own tile.
  if (phyclks_in_an_io96.size() == 1) {
    write_select(config, chip, first_on_top ? k_top_fifo : k_bottom_fifo, first);
    return;
  }
  const CDB_ATOM_NODE* second = phyclks_in_an_io96.back();
  // If the first clock is on top, the second goes to p0 and the first to p1; otherwise the first
  // goes to p0 and the second to p1.
  write_select(config, chip, k_bottom_fifo, first_on_top ? second : first);
  write_select(config, chip, k_top_fifo, first_on_top ? first : second);
}

// A PHY-clock pair with the tile controllers of one tile only: each select goes to its own
// tile's block.
void tbx_ioss_set_ufi_phy_clk_sel_paired(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // Runs only when tile_ctrl_test holds, which is the opposite gate to
  // tbx_ioss_set_ufi_phy_clk_sel, and not on ESRAM or CIOPIO blocks.
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip) || !tbx_ioss_tile_ctrl_test(config)) return;
  namespace basic = tbx_sym::g2::basic;
  const std::vector<CDB_ATOM_NODE*> phyclks =
      tbx_ioss_config_atoms_of_type(basic::IO48_PHYCLK, config, config->get_netlist());
  // Anything other than exactly two PHY clocks leaves the selects unwritten.
  if (phyclks.size() != 2) return;
  bool top = false;
  bool bottom = false;
  for (const CDB_ATOM_NODE* tile_ctrl : tbx_ioss_config_atoms_of_type(basic::TILE_CTRL, config, config->get_netlist())) {
    int mode = -1;
    // Only tile controllers whose mode reads 0 mark their tile.
    if (!cga_current_interface()->get_enum_data(tile_ctrl, k_attr_tile_ctrl_mode, &mode) || mode != 0) continue;
    (tbx_ioss_atom_in_top_io48tile(tile_ctrl) ? top : bottom) = true;
  }
  // Returns when mode-0 controllers sit in both tiles or in neither; when, say, only bottom ones
  // exist, the selects are written.
  if (top == bottom) return;
  // Each clock's select goes to its own tile's block, so the order of the pair does not matter.
  for (const CDB_ATOM_NODE* phyclk : phyclks)
    write_select(config, chip, tbx_ioss_atom_in_top_io48tile(phyclk) ? k_top_fifo : k_bottom_fifo, phyclk);
}

// Writes fixed settings only for pio_1_3 banks where tile_ctrl_test holds, and never on ESRAM or
// CIOPIO blocks or on the device trait.
void tbx_ioss_set_ufi_defaults(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip) || tbx_ioss_base_device_trait_58()) return;
  if (!in_bank_pio_1_3(config, chip) || !tbx_ioss_tile_ctrl_test(config)) return;
  // Built once; each block path gets its attribute and value pairs in the listed order.
  static const std::pair<const char*, std::vector<std::pair<KSYM, KSYM>>> k_defaults[] = {
      {"x0/zrio96core_intf_fs_inst/intf_lab4_6/xufi_18bits_5/xufi_2bits_2",
       {{tbx_ioss_bcm_symbol("a_pin1_ufi_clk_sel"), tbx_ioss_bcm_symbol("PIN1_UFI_SEL_CLK1")},
        {tbx_ioss_bcm_symbol("a_pin1_ufi_mode"), tbx_ioss_bcm_symbol("PIN1_UFI_USE_DELAY_FIFO_OUT_REG")}}},
      {"x0/zrio96core_intf_fs_inst/intf_lab4_6/xufi_18bits_5/xufi_2bits_2/xufi_read_1",
       {{tbx_ioss_bcm_symbol("a_rb_ufi_clk_sel"), tbx_ioss_bcm_symbol("SEL_CLK1")},
        {tbx_ioss_bcm_symbol("a_rb_ufi_mode_sel"), tbx_ioss_bcm_symbol("DELAY_FIFO_OUT_REG")}}},
      {"x0/zrio96core_intf_fs_inst/intf_lab4_6/xufi_18bits_5/xufi_2bits_2/xufi_write_1",
       {{tbx_ioss_bcm_symbol("a_rb_ufi_clk_sel"), tbx_ioss_bcm_symbol("SEL_CLK1")},
        {tbx_ioss_bcm_symbol("a_rb_ufi_mode_sel"), tbx_ioss_bcm_symbol("DELAY_FIFO_OUT_REG")}}},
  };
  for (const auto& [path, settings] : k_defaults)
    for (const auto& [attribute, value] : settings) tbx_ioss_set_instance_setting(config, chip, path, attribute, value);
}
