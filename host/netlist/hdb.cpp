/*
 * Keeps a process-wide table of integer options keyed by (instance name, option), and a set of
 * (option, family) pairs. The host::hdb setters fill them, HDB_DERIVED_OPTION::get_single_option
 * and acf_variable_includes_family read them, and reset clears both. It also builds names:
 * synthesized names join with "~", and output terms fall back to "atom|port[index]".
 */
#include "host/netlist/hdb.h"

#include <map>
#include <set>
#include <utility>

#include "host/netlist/cdb_atom.h"

namespace {
struct hdb_state {
  std::map<std::pair<std::string, int>, int> options;
  std::set<std::pair<int, int>> families;
};
hdb_state& state() {
  static auto& s = *new hdb_state;
  return s;
}
}  // namespace

int HDB_DERIVED_OPTION::get_single_option(const std::string& instance_name, int option, bool) {
  // Only an exact name matches, and the inherit flag is ignored. An option stored as -1 cannot be
  // told apart from one never set.
  auto it = state().options.find({instance_name, option});
  return it == state().options.end() ? -1 : it->second;
}

bool acf_variable_includes_family(int option, int family) { return state().families.count({option, family}) != 0; }

std::string HDB_INSTANCE_NAME::create_synthesized_name(const std::string& instance_name, const std::string& text,
                                                      int, bool, HDB_NAMESPACE*) {
  return instance_name + "~" + text;
}

std::string HDB_INSTANCE_NAME::get_short_hpath(bool) const { return m_name; }

std::string hdb_oterm_instance_name(const CDB_ATOM_OTERM* term) {
  // A null term gives "". Without a given name, atom "pll", port symbol "clk" and index 2 give
  // "pll|clk[2]".
  if (!term) return "";
  std::string name = host::oterm_instance_name(term);
  if (!name.empty()) return name;
  return term->get_atom()->get_name() + "|" + term->get_port_symbol().cname() + "[" +
         std::to_string(term->get_port_index()) + "]";
}

namespace host::hdb {
void set_option(const std::string& instance_name, int option, int value) {
  // Setting the same name and option again overwrites the earlier value.
  state().options[{instance_name, option}] = value;
}
void include_family(int option, int family) { state().families.insert({option, family}); }
void reset() {
  state().options.clear();
  state().families.clear();
}
}  // namespace host::hdb

std::string hdb_short_hpath(const CDB_ATOM_NODE* atom) {
  // A null atom gives an empty path.
  return atom ? HDB_INSTANCE_NAME(atom->get_instance_name()).get_short_hpath(false) : std::string();
}
