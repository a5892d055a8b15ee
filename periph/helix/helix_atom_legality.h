#pragma once
// The checks of the PLL atom-legality plugin, each answering true when the atom is legal.
// A design error is a posted numbered error or a failed host rule (the legality's verdict
// turns false); checking goes on with the next check.
#include <string>

#include "host/cga.h"

class CDB_ATOM_NODE;
class CUT_ATOM_LEGALITY;

// ---- parameter limits of a type-256 IOPLL ----------------------------------------------
bool helix_check_counters(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_counter(CUT_ATOM_LEGALITY* legality, int min_division, int max_division, int count_hi,
                         int count_lo, int bypass, int output_frequency, int frequency_check,
                         const std::string& name, BIG_TIME vco_frequency, CDB_ATOM_NODE* atom, bool apply_cap);
bool helix_check_frequencies(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_periph_counter_frequency(CUT_ATOM_LEGALITY* legality, int counter_selector, int enable_flag,
                                          CDB_ATOM_NODE* atom);
bool helix_check_feedback_muxes(CDB_ATOM_NODE* atom);
// The speed grade of the current part; the generic part counts as grade 1.
int helix_get_speed_grade();

// ---- reference-clock connections ------------------------------------------------------
bool helix_check_logical_pll_refclk(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_marlow_iopll_refclk(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_zirconridge_refclk_port(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_refclk_source(CDB_ATOM_NODE* atom);
bool helix_check_refclk_virtual_pin(CDB_ATOM_NODE* atom, int port);
bool helix_check_cascading_pll_driving_lvds(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);

// Whether the atom is a virtual pin: its instance name has a user virtual-IO assignment.
bool helix_is_virtual_pin(const CDB_ATOM_NODE* atom);
