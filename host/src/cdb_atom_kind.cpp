/*
 * Classifies atoms by comparing their basic-type symbol with the symbols for a fixed list of type
 * names, and treats a null atom as being of no kind. Also tests whether an input terminal is a
 * constant with no driver, and maps the LCELL atom-type number to its type symbol.
 */
#include "host/cdb_atom_kind.h"

#include <initializer_list>

#include "host/cdb_atom.h"

// The symbol for name in the atom-basic-type namespace, so that equal names give comparable
// symbols.
KSYM cdb_basic_type(const char* name) { return KSYM::use(ksym_ns::ATOM_BASIC_TYPE, name); }

namespace {
// A linear scan that looks each name's symbol up again on every call and stops at the first match.
bool of_kind(const CDB_ATOM_NODE* atom, std::initializer_list<const char*> names) {
  if (!atom) return false;
  const KSYM basic = atom->get_basic_type();
  for (const char* name : names)
    if (basic == cdb_basic_type(name)) return true;
  return false;
}
}  // namespace

bool cdb_is_iopll(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IOPLL"}); }
bool cdb_is_pll(const CDB_ATOM_NODE* atom) {
  // Covers five PLL basic types, whereas cdb_is_iopll accepts IOPLL alone.
  return of_kind(atom, {"IOPLL", "CORE_PLL", "FABRIC_PLL", "DIEBUS_PLL", "HSSI_PLL"});
}
bool cdb_is_refclk_input(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"REFCLK_INPUT"}); }
// The upstream set is a subset of the downstream one: REFCLK_INPUT and CLKBUF pass through both
// ways, while CLKMUX, CLKDIV and CLKGATE pass through only downstream.
bool cdb_is_upstream_pass_through(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"REFCLK_INPUT", "CLKBUF"}); }
bool cdb_is_downstream_pass_through(const CDB_ATOM_NODE* atom) {
  return of_kind(atom, {"REFCLK_INPUT", "CLKBUF", "CLKMUX", "CLKDIV", "CLKGATE"});
}
bool cdb_is_io_ibuf(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IO_IBUF"}); }
bool cdb_is_io_obuf(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IO_OBUF"}); }
bool cdb_is_io_pad(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IO_PAD"}); }
bool cdb_is_pseudo_diff_out(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"PSEUDO_DIFF_OUT"}); }
bool cdb_is_oscillator(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"OSCILLATOR"}); }
bool cdb_is_lvds_serializer(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"LVDS_TX"}); }
bool cdb_is_lcell(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"LCELL"}); }
bool cdb_is_logical_pll(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"LOGICAL_PLL"}); }

bool cdb_is_constant_without_driver(const CDB_ATOM_ITERM* term) {
  // A null terminal gives false, as does a constant that has a driver.
  return term && term->is_constant() && term->get_driver() == nullptr;
}

KSYM cdb_atom_type_of_number(int atom_type) {
  // Only the LCELL number maps to a symbol; any other number gives a default-constructed KSYM.
  return atom_type == CDB_ATOM_TYPE_LCELL ? KSYM::use(ksym_ns::ATOM_TYPE, "LCELL") : KSYM();
}
