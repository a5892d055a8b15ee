/*
 * A single process-wide state object holds the A2C interface, its availability flag, the current
 * configuration bundle and one port-map interface per port-map database. The static lookups
 * (A2C_INTERFACE::get_instance, DBCM_BUNDLE::get_current, TBX_PORT_MAP_INTERFACE::get_instance)
 * only read that state, and the host::a2c functions write it. reset returns everything to the
 * starting point. Port-map lookups fall back to the identity when an atom or port has no mapping.
 */
#include "host/netlist/a2c.h"

#include <memory>

#include "host/netlist/cdb_atom.h"

struct a2c_state {
  A2C_INTERFACE a2c;
  bool available = true;
  DBCM_BUNDLE bundle;
  bool has_bundle = false;
  // Keyed by database pointer; each map entry owns its interface, so clearing the map destroys
  // interfaces that callers were handed earlier.
  std::map<const TBX_PORT_MAP_DB*, std::unique_ptr<TBX_PORT_MAP_INTERFACE>> interfaces;

  // The state is allocated on the heap and never deleted, so it and every pointer into it outlive
  // static destruction.
  static a2c_state& get() {
    static auto& state = *new a2c_state;
    return state;
  }
  static void add(unsigned atom_id) { get().a2c.m_constrained.insert(atom_id); }
  static void clear_constraints() {
    get().a2c.m_constrained.clear();
    get().a2c.m_output_pins.clear();
  }
  static void add_pins(unsigned atom_id, int port, int index, std::vector<KSYM> pins) {
    get().a2c.m_output_pins[{atom_id, port, index}] = std::move(pins);
  }
  static void set_bundle(TBX_PORT_MAP_DB* database) { get().bundle.m_port_map_db = database; }
};

A2C_INTERFACE* A2C_INTERFACE::get_instance() {
  a2c_state& s = a2c_state::get();
  // Null after set_available(false); reset turns it back on.
  return s.available ? &s.a2c : nullptr;
}

bool A2C_INTERFACE::has_constraints(const CDB_ATOM_NODE* atom) const {
  return atom && m_constrained.count(atom->get_id()) != 0;
}

std::vector<KSYM> A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_OTERM* term) const {
  if (!term) return {};
  auto it = m_output_pins.find({term->get_atom()->get_id(), term->get_port_type(), term->get_port_index()});
  // Returns a copy of the stored pins; a term with no entry for its (atom id, port kind, index)
  // key gets an empty vector.
  return it == m_output_pins.end() ? std::vector<KSYM>{} : it->second;
}

DBCM_BUNDLE* DBCM_BUNDLE::get_current() {
  a2c_state& s = a2c_state::get();
  return s.has_bundle ? &s.bundle : nullptr;
}

TBX_PORT_MAP_INTERFACE* TBX_PORT_MAP_INTERFACE::get_instance(TBX_PORT_MAP_DB* database, void*) {
  if (!database) return nullptr;
  // operator[] makes an empty slot on first use, so every later call with the same database
  // answers the same interface.
  auto& slot = a2c_state::get().interfaces[database];
  if (!slot) slot = std::make_unique<TBX_PORT_MAP_INTERFACE>();
  return slot.get();
}

namespace {
template <class MAP>
bool has_atom(const MAP& map, const CDB_ATOM_NODE* atom) {
  if (!atom) return false;
  // Tuples compare element by element, so the smallest int in both trailing fields finds the first
  // key with this atom id. For example, with keys (5,2,0) and (7,0,0), atom 5 lands on (5,2,0) and
  // answers true; atom 6 lands on (7,0,0) and answers false.
  auto it = map.lower_bound({atom->get_id(), -2147483647 - 1, -2147483647 - 1});
  return it != map.end() && std::get<0>(it->first) == atom->get_id();
}
template <class MAP>
std::pair<int, int> find_mapping(const MAP& map, const CDB_ATOM_NODE* atom, int port, int index) {
  // Identity fallback: a null atom or an unmapped port answers its own (port, index).
  if (!atom) return {port, index};
  auto it = map.find({atom->get_id(), port, index});
  return it == map.end() ? std::pair<int, int>{port, index} : it->second;
}
}  // namespace

bool TBX_PORT_MAP_INTERFACE::has_output_mappings(const CDB_ATOM_NODE* atom) const { return has_atom(m_outputs, atom); }
bool TBX_PORT_MAP_INTERFACE::has_input_mappings(const CDB_ATOM_NODE* atom) const { return has_atom(m_inputs, atom); }

TBX_PORT_MAP_INTERFACE::mapping TBX_PORT_MAP_INTERFACE::get_output_mapping(const CDB_ATOM_NODE* atom, int port,
                                                                           int index) const {
  return find_mapping(m_outputs, atom, port, index);
}
TBX_PORT_MAP_INTERFACE::mapping TBX_PORT_MAP_INTERFACE::get_input_mapping(const CDB_ATOM_NODE* atom, int port,
                                                                          int index) const {
  return find_mapping(m_inputs, atom, port, index);
}

void TBX_PORT_MAP_INTERFACE::map_output(unsigned atom_id, int port, int index, mapping to) {
  // A second call for the same key overwrites the earlier mapping.
  m_outputs[{atom_id, port, index}] = to;
}
void TBX_PORT_MAP_INTERFACE::map_input(unsigned atom_id, int port, int index, mapping to) {
  m_inputs[{atom_id, port, index}] = to;
}

namespace host::a2c {
void set_available(bool available) { a2c_state::get().available = available; }
void add_constraints(unsigned atom_id) { a2c_state::add(atom_id); }
void add_atom_mapping(unsigned atom_id, int port, int index, std::vector<KSYM> pins) {
  a2c_state::add_pins(atom_id, port, index, std::move(pins));
}
void install_bundle(TBX_PORT_MAP_DB* database) {
  // install_bundle(nullptr) still installs a bundle, but its port_map_db is null.
  a2c_state::get().has_bundle = true;
  a2c_state::set_bundle(database);
}
void remove_bundle() {
  a2c_state::get().has_bundle = false;
  a2c_state::set_bundle(nullptr);
}
void reset() {
  a2c_state& s = a2c_state::get();
  s.available = true;
  a2c_state::clear_constraints();
  remove_bundle();
  // Destroys every port-map interface, so pointers from earlier get_instance calls must not be
  // used after a reset.
  s.interfaces.clear();
}
}  // namespace host::a2c
