// bankcfg's module id, its load-time settings and its load-time sequence.
#include "db/tbx_ioss/tbx_ioss_settings.h"

#include "common/lib_runtime.h"
#include "common/properties_symbols.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_module.h"
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_translator_module.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_cpa_fb_dly_chn.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"

// The module id is the IOSS module id constant, so the host knows bankcfg by that name.
const char* const host::k_module_id = k_tbx_ioss_module_id;

// Constant-initialised: the load hook writes them before any dynamic initialisation.
constinit bool tbx_ioss_cpa_feedback_delay_chain_verbose_debug = false;
// Each variable takes its value when its settings range is read during load; until then it holds
// false.
constinit bool tbx_ioss_enable_cpa_delay_chain_setting_on_reva = false;
constinit bool TBX_IOSS_UFI_RESET_DEBUG_VERBOSE = false;
constinit bool tbx_ioss_io96_verbose_debug = false;
constinit bool tbx_ioss_zr_io96_config_creator_run_on_empty = false;
constinit bool tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off = false;
constinit bool tbx_generic_powerdown_debug = false;
constinit bool tbx_ioss_set_iofbradapt_p2c_gpio_flyby = false;
constinit bool tbx_ioss_set_iofbradapt_io12_c2p_wrapback_mux_w = false;
constinit bool tbx_ioss_set_iofbradapt_p2c_mux21_4bit = false;
constinit bool tbx_ioss_set_iofbradapt_sclk_wrapback_w = false;
constinit bool tbx_ioss_set_iofbradapt_coreclk_wrapback_w = false;
constinit bool tbx_ioss_set_iofbradapt_ssm_wrapback_mux_w = false;
constinit bool tbx_ioss_set_iofbradapt_hmc_wrapback_mux_w = false;
constinit bool tbx_ioss_set_iofbradapt_phy_clk_mux = false;
constinit bool tbx_ioss_set_iophyadaptwr_mux2to1_2b = false;
constinit bool tbx_ioss_yv_io96_verbose_debug = false;
constinit bool tbx_ioss_io96b_verbose_debug = false;
constinit bool tbx_check_power_port_maps = false;

namespace {

// Builds a table entry from the variable itself: the stringised name is the setting's key, the
// second field is the table's value, and the address is where the read stores the result.
#define TBX_IOSS_SETTING(key, default_value) {#key, default_value, &key}
// Entry order is part of the contract, because read_settings reads index ranges. There are 19
// entries: [0,2) are the CPA feedback settings, [2,6) the IO96 ones and [6,19) the IO96B ones.
// Several table values are true although the variable's constant initialiser is false.
constexpr tbx_ioss_load_setting k_settings[] = {
    TBX_IOSS_SETTING(tbx_ioss_cpa_feedback_delay_chain_verbose_debug, false),
    TBX_IOSS_SETTING(tbx_ioss_enable_cpa_delay_chain_setting_on_reva, false),
    TBX_IOSS_SETTING(TBX_IOSS_UFI_RESET_DEBUG_VERBOSE, false),
    TBX_IOSS_SETTING(tbx_ioss_io96_verbose_debug, false),
    TBX_IOSS_SETTING(tbx_ioss_zr_io96_config_creator_run_on_empty, false),
    TBX_IOSS_SETTING(tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off, true),
    TBX_IOSS_SETTING(tbx_generic_powerdown_debug, false),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_p2c_gpio_flyby, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_io12_c2p_wrapback_mux_w, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_p2c_mux21_4bit, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_sclk_wrapback_w, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_coreclk_wrapback_w, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_ssm_wrapback_mux_w, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_hmc_wrapback_mux_w, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iofbradapt_phy_clk_mux, true),
    TBX_IOSS_SETTING(tbx_ioss_set_iophyadaptwr_mux2to1_2b, true),
    TBX_IOSS_SETTING(tbx_ioss_yv_io96_verbose_debug, false),
    TBX_IOSS_SETTING(tbx_ioss_io96b_verbose_debug, false),
    TBX_IOSS_SETTING(tbx_check_power_port_maps, false),
};
#undef TBX_IOSS_SETTING

// Reads the settings [FIRST, LAST) of the table, each once.
template <std::size_t FIRST, std::size_t LAST>
void read_settings() {
  // An empty or out-of-range slice fails to compile; adding an entry therefore needs the range
  // bounds updated with it.
  static_assert(FIRST < LAST && LAST <= std::size(k_settings));
  // For example, <6,19> reads 13 settings, starting with tbx_generic_powerdown_debug and ending
  // with tbx_check_power_port_maps.
  lib::read_load_settings(std::span(k_settings).subspan(FIRST, LAST - FIRST));
}

}  // namespace

// Exposes the whole table in declaration order, not just one load range.
std::span<const tbx_ioss_load_setting> tbx_ioss_load_settings() { return k_settings; }

namespace lib {
namespace {
// The load order. Unload runs the destroyers backwards, so nothing outlives what it uses: the
// registrars go before the utilities' mutex, and the memory tag is released next to last.
constexpr initialiser k_initialisers[] = {
    k_se_translator_initialiser,
    k_memory_initialiser,
    {"TBX_LOGICAL_IO_REGISTRAR", tbx_ioss_construct_logical_io_registrar, tbx_ioss_destroy_logical_io_registrar},
    {"Properties symbols", register_properties_symbols, nullptr},
    {"bank-to-tile-id maps", tbx_ioss_build_bank_to_tile_id_maps, tbx_ioss_destroy_bank_to_tile_id_maps},
    {"CPA feedback delay chain settings", read_settings<0, 2>, nullptr},
    {"CPA feedback delay chain texts", tbx_ioss_build_cpa_fb_dly_chn_statics, tbx_ioss_destroy_cpa_fb_dly_chn_statics},
    {"IO96 settings", read_settings<2, 6>, nullptr},
    {"symbol group 1", tbx_ioss_register_symbol_group<1>, nullptr},
    {"symbol group 2", tbx_ioss_register_symbol_group<2>, nullptr},
    {"symbol group 3", tbx_ioss_register_symbol_group<3>, nullptr},
    {"symbol group 4", tbx_ioss_register_symbol_group<4>, nullptr},
    {"symbol group 5", tbx_ioss_register_symbol_group<5>, nullptr},
    {"ZR IO96 registrars", tbx_ioss_construct_zr_io96_registrars, tbx_ioss_destroy_zr_io96_registrars},
    {"tbx_ioss_utils_mutex", tbx_ioss_create_utils_mutex, tbx_ioss_destroy_utils_mutex},
    {"IO96B settings", read_settings<6, 19>, nullptr},
    {"TBX_IOSS_IO96B_REGISTRAR", tbx_ioss_construct_io96b_registrar, tbx_ioss_destroy_io96b_registrar},
};
}  // namespace

// Settings ranges are read in load order among the other steps. The IO96B range comes right before
// the IO96B registrar is built, and the IO96 range before the symbol groups and ZR IO96
// registrars.
std::span<const initialiser> static_initialisers() { return k_initialisers; }
}  // namespace lib
