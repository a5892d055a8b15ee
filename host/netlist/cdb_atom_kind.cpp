/*
 * Answers kind questions about netlist atoms by comparing an atom's basic-type symbol against
 * short fixed name lists, and maps between symbols and the integer numbering of atom types and
 * basic types. Each cdb_is_* query holds its kind_set as a function-local static, so its names are
 * interned on that query's first call and later calls only scan a small vector. Two numbered
 * tables back both lookup directions and the dsym_symbol_to_enum specialisations. Basic-type
 * numbers withdrawn through host::atom_kinds vanish from both directions until reset.
 */
#include "host/netlist/cdb_atom_kind.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"

// Interns `name` in the basic-type namespace, so the symbol compares equal to get_basic_type() of
// any atom whose basic type has that name; every kind_set and cdb_basic_type_of_number build their
// symbols through here.
KSYM cdb_basic_type(const char* name) { return KSYM::use(ksym_ns::ATOM_BASIC_TYPE, name); }

namespace {
// The basic types of one kind test, interned once, on the test's first use.
class kind_set {
 public:
  // Runs once per query, on its first call, because each query keeps its set as a function-local
  // static; the language makes that first initialisation happen exactly once.
  kind_set(std::initializer_list<const char*> names) {
    for (const char* name : names) m_types.push_back(cdb_basic_type(name));
  }
  // A null atom belongs to no kind, so every query built on this answers false for null instead of
  // dereferencing it. The search is linear, over at most twelve names (the core clock logic set).
  bool has(const CDB_ATOM_NODE* atom) const {
    return atom && std::find(m_types.begin(), m_types.end(), atom->get_basic_type()) != m_types.end();
  }

 private:
  std::vector<KSYM> m_types;
};
}  // namespace

bool cdb_is_iopll(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IOPLL"};
  return kinds.has(atom);
}
bool cdb_is_pll(const CDB_ATOM_NODE* atom) {
  // Includes IOPLL, so every atom that passes cdb_is_iopll also passes this broader test.
  static const kind_set kinds{"IOPLL", "CORE_PLL", "FABRIC_PLL", "DIEBUS_PLL", "HSSI_PLL"};
  return kinds.has(atom);
}
bool cdb_is_refclk_input(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"REFCLK_INPUT"};
  return kinds.has(atom);
}
bool cdb_is_upstream_pass_through(const CDB_ATOM_NODE* atom) {
  // A subset of the downstream pass-through set below.
  static const kind_set kinds{"REFCLK_INPUT", "CLKBUF"};
  return kinds.has(atom);
}
bool cdb_is_downstream_pass_through(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"REFCLK_INPUT", "CLKBUF", "CLKMUX", "CLKDIV", "CLKGATE"};
  return kinds.has(atom);
}
bool cdb_is_io_ibuf(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IO_IBUF"};
  return kinds.has(atom);
}
bool cdb_is_io_obuf(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IO_OBUF"};
  return kinds.has(atom);
}
bool cdb_is_io_pad(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IO_PAD"};
  return kinds.has(atom);
}
bool cdb_is_pseudo_diff_out(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"PSEUDO_DIFF_OUT"};
  return kinds.has(atom);
}
bool cdb_is_oscillator(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"OSCILLATOR"};
  return kinds.has(atom);
}
bool cdb_is_lvds_serializer(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"LVDS_TX"};
  return kinds.has(atom);
}
bool cdb_is_lcell(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"LCELL"};
  return kinds.has(atom);
}
bool cdb_is_logical_pll(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"LOGICAL_PLL"};
  return kinds.has(atom);
}
bool cdb_is_input_pad(const CDB_ATOM_NODE* atom) {
  // The null check happens inside cdb_is_io_pad, so `atom` is non-null past this line. The pad
  // counts as an input pad as soon as one output term satisfies has_fanout(1); a pad with no
  // output terms is not one.
  if (!cdb_is_io_pad(atom)) return false;
  for (const CDB_ATOM_OTERM* out : atom->oterms())
    if (out->has_fanout(1)) return true;
  return false;
}
bool cdb_is_lvds_serdes(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"LVDS_TX", "LVDS_RX", "LVDS_CLKGEN", "SERDES_DPA"};
  return kinds.has(atom);
}
bool cdb_is_dedicated_refclk_driver(const CDB_ATOM_NODE* atom) {
  // REFCLK_INPUT is in this set and in both pass-through sets, so a reference-clock input is both
  // a legal driver and a node that clocks pass through.
  static const kind_set kinds{"IO_IBUF", "REFCLK_INPUT", "REFTREE_BAL"};
  return kinds.has(atom);
}
bool cdb_is_core_clock_logic(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"LCELL",   "FF",     "RAM",     "DSP",     "OSCILLATOR", "CLKSEL",
                              "IO_OBUF", "IO_PAD", "LVDS_TX", "LVDS_RX", "HSSI",       "PSEUDO_DIFF_OUT"};
  return kinds.has(atom);
}
bool cdb_is_clock_forwarding(const CDB_ATOM_NODE* atom) {
  // The downstream pass-through set plus REFTREE_BAL.
  static const kind_set kinds{"REFCLK_INPUT", "CLKBUF", "CLKMUX", "CLKDIV", "CLKGATE", "REFTREE_BAL"};
  return kinds.has(atom);
}

bool cdb_is_ufi(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"UFI"};
  return kinds.has(atom);
}
bool cdb_is_iossm(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IOSSM"};
  return kinds.has(atom);
}
bool cdb_is_io_12_lane(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IO_12_LANE"};
  return kinds.has(atom);
}
bool cdb_is_tile_ctrl(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"TILE_CTRL"};
  return kinds.has(atom);
}
bool cdb_is_cpa(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"CPA"};
  return kinds.has(atom);
}
bool cdb_is_io48_phyclk(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IO48_PHYCLK"};
  return kinds.has(atom);
}
bool cdb_is_io_serdes_dpa(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"IO_SERDES_DPA"};
  return kinds.has(atom);
}
bool cdb_is_termination(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"TERMINATION"};
  return kinds.has(atom);
}
bool cdb_is_ddio_in(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"DDIO_IN"};
  return kinds.has(atom);
}
bool cdb_is_ddio_out(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"DDIO_OUT"};
  return kinds.has(atom);
}
bool cdb_is_ff(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"FF"};
  return kinds.has(atom);
}
bool cdb_is_input_delay_chain(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"INPUT_DELAY_CHAIN"};
  return kinds.has(atom);
}
bool cdb_is_output_delay_chain(const CDB_ATOM_NODE* atom) {
  static const kind_set kinds{"OUT_DELAY_CHAIN"};
  return kinds.has(atom);
}

namespace {
// The symbols of a table's names in `ns`, in table order (interned once by each caller).
template <std::size_t N>
std::vector<KSYM> intern_names(const std::pair<int, const char*> (&table)[N], KSYM ns) {
  std::vector<KSYM> out;
  for (const auto& row : table) out.push_back(KSYM::use(ns, row.second));
  return out;
}

// Rows pair a basic-type number with its name. Both lookup directions walk the rows in order, so
// on a repeated number or name the first matching row answers.
constexpr std::pair<int, const char*> k_numbered_basic_types[] = {
    {199, "IOPLL"},
    {203, "IO_IBUF"},
    {204, "IO_OBUF"},
    {9301, "REFTREE_BAL"},
    {9302, "KELPIE_BYTE_CONTROL"},
};

// Numbers the current device database does not know.
std::set<int>& withdrawn_basic_types() {
  // Allocated on the heap and never destroyed, so withdrawals stay readable even from code that
  // runs during static destruction.
  static auto* numbers = new std::set<int>;
  return *numbers;
}
// A number is known unless it was withdrawn. Both directions of basic-type lookup consult this, so
// a withdrawn number has neither a symbol nor a number.
bool known(int number) { return withdrawn_basic_types().count(number) == 0; }
}  // namespace

// Example: 203 gives the "IO_IBUF" symbol; after withdraw_basic_type_number(203) it gives a null
// KSYM, and so does any number absent from the table.
KSYM cdb_basic_type_of_number(int basic_type) {
  for (const auto& [number, name] : k_numbered_basic_types)
    if (number == basic_type && known(number)) return cdb_basic_type(name);
  return KSYM();
}

int cdb_basic_type_number(KSYM basic_type) {
  // Interned once, in table order, so symbols[i] belongs to row i. Withdrawal is checked on each
  // call rather than built into this vector, so reset restores a number without interning again.
  static const std::vector<KSYM> symbols = intern_names(k_numbered_basic_types, ksym_ns::ATOM_BASIC_TYPE);
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i] == basic_type && known(k_numbered_basic_types[i].first)) return k_numbered_basic_types[i].first;
  return -1;
}

// The set ignores a repeated withdrawal.
void host::atom_kinds::withdraw_basic_type_number(int basic_type) { withdrawn_basic_types().insert(basic_type); }
void host::atom_kinds::reset() { withdrawn_basic_types().clear(); }

bool cdb_is_constant_without_driver(const CDB_ATOM_ITERM* term) {
  // False for a null term, and false for a constant term that still has a driver.
  return term && term->is_constant() && term->get_driver() == nullptr;
}

namespace {
// Atom-type numbers, interned in the atom-type namespace. Withdrawal does not apply to these rows.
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

// Example: 210 gives the "LCELL" atom-type symbol; a number not in the table gives a null KSYM.
// The name is re-interned through KSYM::use on each call.
KSYM cdb_atom_type_of_number(int atom_type) {
  for (const auto& [number, name] : k_numbered_types)
    if (number == atom_type) return KSYM::use(ksym_ns::ATOM_TYPE, name);
  return KSYM();
}

int cdb_atom_type_number_of(KSYM atom_type) {
  // Index-aligned with k_numbered_types, like the basic-type symbols above.
  static const std::vector<KSYM> symbols = intern_names(k_numbered_types, ksym_ns::ATOM_TYPE);
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i] == atom_type) return k_numbered_types[i].first;
  return -1;
}

// A null atom answers -1, the same as an atom whose type has no number.
int cdb_atom_type_number(const CDB_ATOM_NODE* atom) { return atom ? cdb_atom_type_number_of(atom->get_atom_type()) : -1; }

// The translator's answers for atom types are the numbering's above.
template <>
boost::optional<CDB_ATOM_TYPE> dsym_symbol_to_enum<CDB_ATOM_TYPE>(KSYM symbol) {
  // -1 becomes an empty optional and any other number is wrapped as it is; for example, the
  // "LCELL" type symbol gives CDB_ATOM_TYPE{210}.
  const int number = cdb_atom_type_number_of(symbol);
  return number < 0 ? boost::optional<CDB_ATOM_TYPE>() : boost::optional<CDB_ATOM_TYPE>(CDB_ATOM_TYPE{number});
}

template <>
boost::optional<CDB_ATOM_BASIC_TYPE> dsym_symbol_to_enum<CDB_ATOM_BASIC_TYPE>(KSYM symbol) {
  // Respects withdrawals: the IOPLL symbol gives 199, but an empty optional once 199 has been
  // withdrawn.
  const int number = cdb_basic_type_number(symbol);
  return number < 0 ? boost::optional<CDB_ATOM_BASIC_TYPE>()
                    : boost::optional<CDB_ATOM_BASIC_TYPE>(CDB_ATOM_BASIC_TYPE{number});
}
