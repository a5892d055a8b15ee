#pragma once
// Atom kinds that the periphery modules ask the atom netlist library about, decided in
// this one place. The library answers from an atom's basic type (namespace 11):
//
//   query                           basic types
//   cdb_is_iopll                    IOPLL
//   cdb_is_pll (broader PLL test)   IOPLL, CORE_PLL, FABRIC_PLL, DIEBUS_PLL, HSSI_PLL
//   cdb_is_refclk_input             REFCLK_INPUT
//   cdb_is_upstream_pass_through    REFCLK_INPUT, CLKBUF
//   cdb_is_downstream_pass_through  REFCLK_INPUT, CLKBUF, CLKMUX, CLKDIV, CLKGATE
//   cdb_is_io_ibuf / _obuf / _pad   IO_IBUF / IO_OBUF / IO_PAD
//   cdb_is_pseudo_diff_out          PSEUDO_DIFF_OUT
//   cdb_is_oscillator               OSCILLATOR (the internal oscillator)
//   cdb_is_lvds_serializer          LVDS_TX
//   cdb_is_lcell                    LCELL
//   cdb_is_logical_pll              LOGICAL_PLL
//   cdb_is_lvds_serdes              LVDS_TX, LVDS_RX, LVDS_CLKGEN, SERDES_DPA
//   cdb_is_dedicated_refclk_driver  IO_IBUF, REFCLK_INPUT, REFTREE_BAL
//   cdb_is_core_clock_logic         LCELL, FF, RAM, DSP, OSCILLATOR, CLKSEL, IO_OBUF,
//                                   IO_PAD, LVDS_TX, LVDS_RX, HSSI, PSEUDO_DIFF_OUT
//   cdb_is_clock_forwarding         REFCLK_INPUT, CLKBUF, CLKMUX, CLKDIV, CLKGATE, REFTREE_BAL
//
// The reference clock of an IOPLL is legal from a dedicated driver or another IOPLL; the
// core logic kinds end a reference path illegally. They share no kind with the
// pass-through kinds.
//
// A module that accepts "the PLL-related kinds" besides the IOPLL and the reference-clock
// input takes the broader PLL test as the third. An input term is a constant tie without
// a driver when it is tied to a constant and has no driving output term
// (cdb_is_constant_without_driver).
//
// Numbered atom types, as the atom modification utility creates them: 210 is the LCELL
// (type and basic type "LCELL"), 233 the reference-clock input (type and basic type
// "REFCLK_INPUT"). The PLL types the legality framework serves: 4 the
// logical PLL ("MARLOW_LOGICAL_PLL"), 101 and 256 IOPLLs with numbered attributes
// ("ZIRCONRIDGE_IOPLL", "MARLOW_IOPLL"); their basic types are LOGICAL_PLL and IOPLL.
#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;

// The basic-type symbol (namespace 11) of a kind's name.
KSYM cdb_basic_type(const char* name);

bool cdb_is_iopll(const CDB_ATOM_NODE* atom);
bool cdb_is_pll(const CDB_ATOM_NODE* atom);
bool cdb_is_refclk_input(const CDB_ATOM_NODE* atom);
bool cdb_is_upstream_pass_through(const CDB_ATOM_NODE* atom);
bool cdb_is_downstream_pass_through(const CDB_ATOM_NODE* atom);
bool cdb_is_io_ibuf(const CDB_ATOM_NODE* atom);
bool cdb_is_io_obuf(const CDB_ATOM_NODE* atom);
bool cdb_is_io_pad(const CDB_ATOM_NODE* atom);
// An IO pad of an input or bidirectional pin: one of its outputs feeds an input term.
bool cdb_is_input_pad(const CDB_ATOM_NODE* atom);
bool cdb_is_pseudo_diff_out(const CDB_ATOM_NODE* atom);
bool cdb_is_oscillator(const CDB_ATOM_NODE* atom);
bool cdb_is_lvds_serializer(const CDB_ATOM_NODE* atom);
bool cdb_is_lcell(const CDB_ATOM_NODE* atom);
bool cdb_is_logical_pll(const CDB_ATOM_NODE* atom);
bool cdb_is_lvds_serdes(const CDB_ATOM_NODE* atom);
bool cdb_is_dedicated_refclk_driver(const CDB_ATOM_NODE* atom);
bool cdb_is_core_clock_logic(const CDB_ATOM_NODE* atom);
bool cdb_is_clock_forwarding(const CDB_ATOM_NODE* atom);
bool cdb_is_constant_without_driver(const CDB_ATOM_ITERM* term);

// The kinds of IO96 banks, each its basic type of that name: UFI, IOSSM, IO_12_LANE,
// TILE_CTRL, CPA, IO48_PHYCLK, IO_SERDES_DPA, TERMINATION, DDIO_IN, DDIO_OUT, FF; and two
// kinds whose clock inputs end no timing path, INPUT_DELAY_CHAIN and OUT_DELAY_CHAIN.
bool cdb_is_ufi(const CDB_ATOM_NODE* atom);
bool cdb_is_iossm(const CDB_ATOM_NODE* atom);
bool cdb_is_io_12_lane(const CDB_ATOM_NODE* atom);
bool cdb_is_tile_ctrl(const CDB_ATOM_NODE* atom);
bool cdb_is_cpa(const CDB_ATOM_NODE* atom);
bool cdb_is_io48_phyclk(const CDB_ATOM_NODE* atom);
bool cdb_is_io_serdes_dpa(const CDB_ATOM_NODE* atom);
bool cdb_is_termination(const CDB_ATOM_NODE* atom);
bool cdb_is_ddio_in(const CDB_ATOM_NODE* atom);
bool cdb_is_ddio_out(const CDB_ATOM_NODE* atom);
bool cdb_is_ff(const CDB_ATOM_NODE* atom);
bool cdb_is_input_delay_chain(const CDB_ATOM_NODE* atom);
bool cdb_is_output_delay_chain(const CDB_ATOM_NODE* atom);

// Numbered basic types (CDB_ATOM_BASIC_TYPE): 199 the IOPLL, 203 the input buffer (IO_IBUF),
// 204 the output buffer (IO_OBUF), and the stand-in's own 9301 for the balanced reference tree (REFTREE_BAL) and 9302 for the
// IO byte sequencer's control (KELPIE_BYTE_CONTROL). The symbol of a
// number (null when unknown) and the number of a symbol (-1 when it has none).
KSYM cdb_basic_type_of_number(int basic_type);
int cdb_basic_type_number(KSYM basic_type);

namespace host::atom_kinds {
// A device database that lacks a numbered basic type: it then has no number and no symbol.
void withdraw_basic_type_number(int basic_type);
// Every numbered basic type known again.
void reset();
}  // namespace host::atom_kinds

// The type symbol (namespace 10) of a numbered atom type; null for an unknown number.
KSYM cdb_atom_type_of_number(int atom_type);
// The number of an atom's type (of a type symbol); -1 for a type without a number. The
// dynamic IOPLL atom "KELPIE_PH2_IOPLL" has the stand-in's number 9400.
int cdb_atom_type_number(const CDB_ATOM_NODE* atom);
int cdb_atom_type_number_of(KSYM atom_type);
inline constexpr int CDB_ATOM_TYPE_LCELL = 210;
inline constexpr int CDB_ATOM_TYPE_REFCLK_INPUT = 233;
// A device pin: atom type "IO_PAD".
inline constexpr int CDB_ATOM_TYPE_PIN = 2;
inline constexpr int CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM = 4;
inline constexpr int CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM = 101;
inline constexpr int CDB_ATOM_MARLOW_IOPLL_ENUM = 256;
// The memory-controller tile of an IO96 bank row: "ZIRCONRIDGE_MPFE".
inline constexpr int CDB_ATOM_ZIRCONRIDGE_MPFE_ENUM = 97;
