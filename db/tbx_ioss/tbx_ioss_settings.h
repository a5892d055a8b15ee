#pragma once
// bankcfg's switches: each flag holds the answer of one settings query made while the
// library loads (the load sequence, tbx_ioss_load.cpp, defines and reads them), and is
// never refreshed.
#include <span>

#include "common/lib_settings.h"

extern bool tbx_ioss_cpa_feedback_delay_chain_verbose_debug;
extern bool tbx_ioss_enable_cpa_delay_chain_setting_on_reva;
extern bool TBX_IOSS_UFI_RESET_DEBUG_VERBOSE;
extern bool tbx_ioss_io96_verbose_debug;
extern bool tbx_ioss_zr_io96_config_creator_run_on_empty;
extern bool tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off;
extern bool tbx_generic_powerdown_debug;
extern bool tbx_ioss_set_iofbradapt_p2c_gpio_flyby;
extern bool tbx_ioss_set_iofbradapt_io12_c2p_wrapback_mux_w;
extern bool tbx_ioss_set_iofbradapt_p2c_mux21_4bit;
extern bool tbx_ioss_set_iofbradapt_sclk_wrapback_w;
extern bool tbx_ioss_set_iofbradapt_coreclk_wrapback_w;
extern bool tbx_ioss_set_iofbradapt_ssm_wrapback_mux_w;
extern bool tbx_ioss_set_iofbradapt_hmc_wrapback_mux_w;
extern bool tbx_ioss_set_iofbradapt_phy_clk_mux;
extern bool tbx_ioss_set_iophyadaptwr_mux2to1_2b;
extern bool tbx_ioss_yv_io96_verbose_debug;
extern bool tbx_ioss_io96b_verbose_debug;
extern bool tbx_check_power_port_maps;

using tbx_ioss_load_setting = lib::load_setting;
// The settings read at load, in the order they are read.
std::span<const tbx_ioss_load_setting> tbx_ioss_load_settings();
