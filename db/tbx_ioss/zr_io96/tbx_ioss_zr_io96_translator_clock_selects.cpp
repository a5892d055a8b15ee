// The calibration-master attribute, the clock selects the creator decided while it populated
// the bank, and the phase-clock frequency of the CPA blocks no atom uses.
#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <string>
#include <unordered_map>

#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/runtime/ktl.h"

namespace {
// Symbols used by the passes below, each looked up once in the BCM namespace when the struct is
// built.
struct clock_select_symbols {
  KSYM IS_MASTER = tbx_ioss_bcm_symbol("IS_MASTER");
  KSYM NOT_MASTER = tbx_ioss_bcm_symbol("NOT_MASTER");
  KSYM a_clksel = tbx_ioss_bcm_symbol("a_clksel");
  KSYM a_rb_top_cpa_core_clk_in_sel = tbx_ioss_bcm_symbol("a_rb_top_cpa_core_clk_in_sel");
  KSYM a_rb_bot_cpa_core_clk_in_sel = tbx_ioss_bcm_symbol("a_rb_bot_cpa_core_clk_in_sel");
  KSYM a_cpa_freq_hz_phs_clk = tbx_ioss_bcm_symbol("a_cpa_freq_hz_phs_clk");
};
// Built on the first call and shared by every later call, so the symbol lookups happen once per
// process.
const clock_select_symbols& symbols() {
  static const clock_select_symbols s;
  return s;
}

// A property the creator stored under the attribute's name becomes the instance's setting;
// without one the chip keeps what it has.
void copy_property(const TBX_CONFIG* sub, DBCM_CHIP* chip, KSYM attribute) {
  // Returning early leaves the chip's current value alone instead of writing a default.
  if (!sub->properties().has_symbol(attribute)) return;
  const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> value = sub->properties().get_symbol(attribute);
  // The value goes onto the chip instance whose id the sub-record carries, under the same
  // attribute symbol it was read from.
  chip->get_instance(sub->get_instance_id()).set_symbol(attribute, value);
}

// Prefix of the core interface blocks below the bank record; callers append a block name, for
// example "x0/zrio96core_intf_fs_inst/fifo_ptr_p0".
constexpr const char* k_core_intf = "x0/zrio96core_intf_fs_inst/";
}  // namespace

// Writes the IOSSM calib-master attribute on the core instance as IS_MASTER or NOT_MASTER; ESRAM
// and CIOPIO blocks get nothing.
void tbx_ioss_set_calib_master(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  const KSYM name = chip->get_instance(config->get_instance_id()).get_name();
  // The coordinate is found by the instance's name, so the choice depends only on where the bank
  // sits on the device.
  const auto [x, y] = chip->get_device()->get_coordinate(name.cname());
  const clock_select_symbols& sym = symbols();
  tbx_ioss_set_instance_setting(config, chip, "x0/zrio96_core_inst", tbx_sym::g4::bcm::a_iossm_is_calib_master,
                                tbx_ioss_is_calib_master(x, y) ? sym.IS_MASTER : sym.NOT_MASTER);
}

// Only direct children are visited; a child's own children are not.
void tbx_ioss_copy_clksel_of_children(const TBX_CONFIG* sub, DBCM_CHIP* chip) {
  for (const TBX_CONFIG* child : sub->children()) tbx_ioss_copy_clksel(child, chip);
}

void tbx_ioss_copy_clksel(const TBX_CONFIG* sub, DBCM_CHIP* chip) { copy_property(sub, chip, symbols().a_clksel); }

// Copies a_clksel for every clock-mux tile under both FIFO pointer blocks and, on devices with
// trait 58, for the slave-0 clock mux as well.
void tbx_ioss_copy_clksel_settings(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  const std::string core = k_core_intf;
  tbx_ioss_copy_clksel_of_children(tbx_ioss_setting_config(config, core + "fifo_ptr_p0/xclkmux_tile"), chip);
  tbx_ioss_copy_clksel_of_children(tbx_ioss_setting_config(config, core + "fifo_ptr_p1/xclkmux_tile"), chip);
  if (tbx_ioss_base_device_trait_58()) tbx_ioss_copy_clksel(tbx_ioss_setting_config(config, core + "xclkmux_slave0_clk"), chip);
}

// Only the first FIFO pointer block takes the CPA core clocks.
void tbx_ioss_copy_cpa_core_clk_in_sel(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  // Only fifo_ptr_p0 is read; the top and bottom selects are copied independently, so either may
  // be written without the other.
  const TBX_CONFIG* fifo = tbx_ioss_setting_config(config, std::string(k_core_intf) + "fifo_ptr_p0");
  copy_property(fifo, chip, symbols().a_rb_top_cpa_core_clk_in_sel);
  copy_property(fifo, chip, symbols().a_rb_bot_cpa_core_clk_in_sel);
}

// Block paths come from the framework in upper case and are compared as they are.
void tbx_ioss_clear_unused_cpa_frequency(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  namespace basic = tbx_sym::g2::basic;
  // Both X5 blocks start unused and atoms mark theirs used below; the keys must match the
  // framework's upper-case paths exactly.
  std::unordered_map<std::string, bool> used{{"X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5", false},
                                             {"X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5", false}};
  // Only CPA and TILE_CTRL atoms mark a block; other atom types are ignored.
  for (unsigned atom_id : *config) {
    const KSYM type = tbx_ioss_atom_view(config, atom_id)->get_basic_type();
    if (type == basic::CPA) {
      std::string path = TBX_GENERIC::UTILS::get_blc_instance_path(atom_id);
      // A CPA's path carries an extra "__U1_0__X0" segment; erasing it turns
      // ".../ZRIO48TILE_TOP/X5__U1_0__X0" into ".../ZRIO48TILE_TOP/X5", one of the keys above.
      boost::erase_all(path, "__U1_0__X0");
      used[path] = true;
    } else if (type == basic::TILE_CTRL) {
      // A tile controller's path is used as it is; a path that matches neither key adds an entry
      // that is already true, so it is never cleared.
      used[TBX_GENERIC::UTILS::get_blc_instance_path(atom_id)] = true;
    }
  }
  // All-zero bit vector, written as the phase-clock frequency of each unused block.
  KTL_BOOL_VECTOR zero;
  zero = "0000000000000000000000000000000";
  // Map order is unspecified, and each write goes to a different instance.
  for (const auto& [path, in_use] : used) {
    if (in_use) continue;
    // Turned into the lower-case, slash-separated form of the other setting paths here, so
    // "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5" becomes "x0/zrio96_core_inst/zrio48tile_bot/x5".
    std::string block = stl_tolower(path);
    boost::replace_all(block, "__", "/");
    chip->get_instance(tbx_ioss_setting_config(config, block)->get_instance_id())
        .set_bitvec(symbols().a_cpa_freq_hz_phs_clk, zero);
  }
}
