#pragma once
// The wire LUTs the gen6 IOPLL module can put on output clocks that drive output buffers;
// the logical PLL module inserts them the same way.
#include "host/periphery/pcc.h"

// Puts the wire LUT "lcell_<number>" (named from the output clock's instance name, in the
// buffer's netlist) between an output clock and the output-buffer input it drives; the
// clock drives the LUT's input 12[0], and the LUT's output 9[0] the buffer's input.
void helix_insert_wire_lut(AMM_ATOM_MOD_UTILITY& utility, int number, CDB_ATOM_OTERM* outclk,
                           CDB_ATOM_ITERM* iterm);
// A wire LUT for each output-buffer input that an output clock 4550[i] of the PLL drives,
// i below the PLL's output clock count (attribute 419), numbered from 0 in output and
// fan-out order. Answers how many it inserted.
int helix_insert_wireluts_on_pll_outclks(AMM_ATOM_MOD_UTILITY& utility, CDB_ATOM_NODE* pll);
