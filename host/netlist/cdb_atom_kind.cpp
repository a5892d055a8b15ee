#include "host/netlist/cdb_atom_kind.h"

#include <initializer_list>
#include <set>
#include <utility>

#include "host/netlist/cdb_atom.h"

KSYM cdb_basic_type(const char* name) { return KSYM::use(ksym_ns::ATOM_BASIC_TYPE, name); }

namespace {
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
  return of_kind(atom, {"IOPLL", "CORE_PLL", "FABRIC_PLL", "DIEBUS_PLL", "HSSI_PLL"});
}
bool cdb_is_refclk_input(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"REFCLK_INPUT"}); }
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
bool cdb_is_lvds_serdes(const CDB_ATOM_NODE* atom) {
  return of_kind(atom, {"LVDS_TX", "LVDS_RX", "LVDS_CLKGEN", "SERDES_DPA"});
}
bool cdb_is_dedicated_refclk_driver(const CDB_ATOM_NODE* atom) {
  return of_kind(atom, {"IO_IBUF", "REFCLK_INPUT", "REFTREE_BAL"});
}
bool cdb_is_core_clock_logic(const CDB_ATOM_NODE* atom) {
  return of_kind(atom, {"LCELL", "FF", "RAM", "DSP", "OSCILLATOR", "CLKSEL", "IO_OBUF", "IO_PAD", "LVDS_TX", "LVDS_RX",
                        "HSSI", "PSEUDO_DIFF_OUT"});
}
bool cdb_is_clock_forwarding(const CDB_ATOM_NODE* atom) {
  return of_kind(atom, {"REFCLK_INPUT", "CLKBUF", "CLKMUX", "CLKDIV", "CLKGATE", "REFTREE_BAL"});
}

bool cdb_is_ufi(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"UFI"}); }
bool cdb_is_iossm(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IOSSM"}); }
bool cdb_is_io_12_lane(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IO_12_LANE"}); }
bool cdb_is_tile_ctrl(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"TILE_CTRL"}); }
bool cdb_is_cpa(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"CPA"}); }
bool cdb_is_io48_phyclk(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IO48_PHYCLK"}); }
bool cdb_is_io_serdes_dpa(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"IO_SERDES_DPA"}); }
bool cdb_is_termination(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"TERMINATION"}); }
bool cdb_is_ddio_in(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"DDIO_IN"}); }
bool cdb_is_ddio_out(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"DDIO_OUT"}); }
bool cdb_is_ff(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"FF"}); }
bool cdb_is_input_delay_chain(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"INPUT_DELAY_CHAIN"}); }
bool cdb_is_output_delay_chain(const CDB_ATOM_NODE* atom) { return of_kind(atom, {"OUT_DELAY_CHAIN"}); }

namespace {
constexpr std::pair<int, const char*> k_numbered_basic_types[] = {
    {199, "IOPLL"},
    {203, "IO_IBUF"},
    {204, "IO_OBUF"},
    {9301, "REFTREE_BAL"},
    {9302, "KELPIE_BYTE_CONTROL"},
};

// Numbers the current device database does not know.
std::set<int>& withdrawn_basic_types() {
  static auto* numbers = new std::set<int>;
  return *numbers;
}
bool known(int number) { return withdrawn_basic_types().count(number) == 0; }
}  // namespace

KSYM cdb_basic_type_of_number(int basic_type) {
  for (const auto& [number, name] : k_numbered_basic_types)
    if (number == basic_type && known(number)) return cdb_basic_type(name);
  return KSYM();
}

int cdb_basic_type_number(KSYM basic_type) {
  for (const auto& [number, name] : k_numbered_basic_types)
    if (cdb_basic_type(name) == basic_type && known(number)) return number;
  return -1;
}

void host::atom_kinds::withdraw_basic_type_number(int basic_type) { withdrawn_basic_types().insert(basic_type); }
void host::atom_kinds::reset() { withdrawn_basic_types().clear(); }

bool cdb_is_constant_without_driver(const CDB_ATOM_ITERM* term) {
  return term && term->is_constant() && term->get_driver() == nullptr;
}

namespace {
constexpr std::pair<int, const char*> k_numbered_types[] = {
    {CDB_ATOM_TYPE_PIN, "IO_PAD"},
    {CDB_ATOM_ZIRCONRIDGE_MPFE_ENUM, "ZIRCONRIDGE_MPFE"},
    {CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM, "MARLOW_LOGICAL_PLL"},
    {CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM, "ZIRCONRIDGE_IOPLL"},
    {CDB_ATOM_TYPE_LCELL, "LCELL"},
    {CDB_ATOM_TYPE_REFCLK_INPUT, "REFCLK_INPUT"},
    {CDB_ATOM_MARLOW_IOPLL_ENUM, "MARLOW_IOPLL"},
    {9400, "KELPIE_PH2_IOPLL"},
};
}  // namespace

KSYM cdb_atom_type_of_number(int atom_type) {
  for (const auto& [number, name] : k_numbered_types)
    if (number == atom_type) return KSYM::use(ksym_ns::ATOM_TYPE, name);
  return KSYM();
}

int cdb_atom_type_number_of(KSYM atom_type) {
  for (const auto& [number, name] : k_numbered_types)
    if (atom_type == KSYM::use(ksym_ns::ATOM_TYPE, name)) return number;
  return -1;
}

int cdb_atom_type_number(const CDB_ATOM_NODE* atom) { return atom ? cdb_atom_type_number_of(atom->get_atom_type()) : -1; }
