/*
 * Implements the helpers the PLL legality checks call. One test decides from the PROTOCOL_MODE
 * parameter whether a PLL is a diebus PLL. One helper looks up a numbered basic type by name. A
 * check walks listed input ports bit by bit and requires the IOPLL to drive each bit, noting a
 * failure in the legality. A module path and executable names are kept in one mutex-guarded store:
 * host::pll_support writes and clears it, and gen_get_module_filename and fstr_get_exe_name read
 * it.
 */
#include "host/netlist/pll_legality_support.h"

#include <fmt/format.h>

#include <map>
#include <mutex>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_legality.h"
#include "host/runtime/call_log.h"

namespace {
// Every read or write of either name holds this mutex.
struct names {
  std::mutex mutex;
  std::string module;
  std::map<int, std::string> executables;
};
names& store() {
  // The store is heap-allocated and never deleted, so it is never destroyed at exit and stays
  // usable from other static destructors.
  static auto& n = *new names;
  return n;
}
}  // namespace

bool DIEBUS_UTILS::is_diebus_pll(const CDB_ATOM_NODE* atom) {
  if (!atom) return false;
  // A null symbol means the atom has no PROTOCOL_MODE, and the answer is false.
  const KSYM mode = atom->get_symbol_param(host::atom_param_name("PROTOCOL_MODE"));
  return !mode.is_null() && (std::string(mode.cname()) == "PROTOCOL_MODE_DIEBUS" ||
                             std::string(mode.cname()) == "PROTOCOL_MODE_DIEBUS_FABRIC");
}

int BANKAID_LEGALITY_UTIL::get_basic_type_from_sym(const char* name) {
  return cdb_basic_type_number(cdb_basic_type(name));
}

bool BANKAID_LEGALITY_UTIL::check_seq_to_atom_connectivity(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* iopll,
                                                           const CDB_ATOM_NODE* atom, std::vector<KSYM> ports,
                                                           std::vector<int> widths) {
  host::log_call(fmt::format("BANKAID_LEGALITY_UTIL::check_seq_to_atom_connectivity({}, {})",
                             iopll ? iopll->get_name() : "", atom ? atom->get_name() : ""));
  // The check fails at once on a null atom, or when ports and widths differ in count. Example:
  // ports {A, B} with widths {2, 1} checks A[0], A[1], then B[0]. The first bit whose source is
  // not the IOPLL ends both loops.
  bool reached = iopll && atom && ports.size() == widths.size();
  for (std::size_t i = 0; reached && i < ports.size(); ++i) {
    const int kind = dsym_port_type_of_symbol(true, ports[i]);
    for (int bit = 0; reached && bit < widths[i]; ++bit) {
      // A port symbol that maps to a negative input kind has no term, so that bit counts as not
      // reached.
      const CDB_ATOM_ITERM* term = kind < 0 ? nullptr : atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{kind}, bit);
      const CDB_ATOM_OTERM* source = term ? term->get_source(1) : nullptr;
      reached = source && source->get_atom() == iopll;
    }
  }
  // With a null legality nothing is noted, but the result is still false.
  if (!reached && legality)
    legality->note_failure(fmt::format("SEQ_TO_ATOM({}, {})", iopll ? iopll->get_name() : "",
                                       atom ? atom->get_name() : ""));
  return reached;
}

bool PLL_UTIL::are_settings_optimal(const CDB_ATOM_DYNAMIC* atom) {
  host::log_call(fmt::format("PLL_UTIL::are_settings_optimal({})", atom ? atom->get_name() : ""));
  return true;
}

std::string gen_get_module_filename() {
  auto& n = store();
  std::lock_guard l(n.mutex);
  return n.module;
}

std::string fstr_get_exe_name(int executable) {
  auto& n = store();
  std::lock_guard l(n.mutex);
  const auto it = n.executables.find(executable);
  // A number never set answers an empty string.
  return it == n.executables.end() ? std::string() : it->second;
}

std::string FIO_PATH::base() const {
  // Both '/' and '\' end a folder. The extension is cut at the first dot, so "/a/libx.so.1" gives
  // "libx".
  const auto slash = m_path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
  const auto dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

namespace host::pll_support {
void set_module_filename(std::string path) {
  auto& n = store();
  std::lock_guard l(n.mutex);
  n.module = std::move(path);
}
void set_exe_name(int executable, std::string name) {
  auto& n = store();
  std::lock_guard l(n.mutex);
  // Setting the same number again replaces its earlier name.
  n.executables[executable] = std::move(name);
}
void reset() {
  auto& n = store();
  std::lock_guard l(n.mutex);
  n.module.clear();
  n.executables.clear();
}
}  // namespace host::pll_support
