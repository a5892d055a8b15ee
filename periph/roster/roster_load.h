#pragma once
// modroster's module switches: each holds the answer of one settings query made while the
// library loads, and is never refreshed.
#include <span>

#include "common/lib_settings.h"

extern bool roster_enable_auxnine;
extern bool roster_enable_genpad;
extern bool roster_enable_gpio;
extern bool roster_enable_helix;
extern bool roster_enable_cpa;
extern bool roster_enable_ufi;
extern bool roster_enable_auxblk;
extern bool roster_enable_emif;
extern bool roster_enable_refclk;
extern bool roster_enable_lvds;
extern bool roster_enable_hps;
extern bool roster_enable_oct;
extern bool roster_enable_diebus;
extern bool roster_enable_esram;
extern bool roster_enable_hssi;
extern bool roster_enable_cclk;
extern bool roster_enable_phyclk;
extern bool roster_enable_noc;
extern bool roster_enable_bankaid;
extern bool roster_enable_bankaid_hvio;
extern bool roster_enable_bankaid_common;
extern bool roster_enable_iodly;
extern bool enable_cut_noc_checks;
extern bool roster_enable_yv8_diebus;
extern bool roster_enable_yv8_refclk;
extern bool roster_enable_optlink;
extern bool enable_cut_diebus_checks;
extern bool roster_enable_diebusfbrpll;

// The switches in the order they are read at load.
std::span<const lib::load_setting> roster_switches();
