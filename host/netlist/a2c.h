#pragma once
// The design's A2C constraints (where the user's pin mapping puts an IP's ports) and the
// port-map interface that answers them, with the configuration bundle that holds the
// port-map database.
//
// Stand-in rules the modules rely on:
//  - A2C_INTERFACE::get_instance answers the one interface unless a test took it away;
//    an atom has A2C constraints when the host was told so (host::a2c::add_constraints);
//  - DBCM_BUNDLE::get_current answers the installed bundle, none by default;
//  - TBX_PORT_MAP_INTERFACE::get_instance answers one interface per port-map database
//    (null for a null database); a port it has no mapping for maps to itself.
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class TBX_PORT_MAP_DB;

class A2C_INTERFACE {
 public:
  static A2C_INTERFACE* get_instance();
  bool has_constraints(const CDB_ATOM_NODE* atom) const;
  // The chip pins (chip-model names) the user's pin mapping ties an output term to, in
  // the order given; empty when none.
  std::vector<KSYM> get_atom_mapping(const CDB_ATOM_OTERM* term) const;

 private:
  friend struct a2c_state;
  std::set<unsigned> m_constrained;
  std::map<std::tuple<unsigned, int, int>, std::vector<KSYM>> m_output_pins;  // (atom, port, index)
};

class DBCM_BUNDLE {
 public:
  static DBCM_BUNDLE* get_current();
  TBX_PORT_MAP_DB* port_map_db() const { return m_port_map_db; }

 private:
  friend struct a2c_state;
  TBX_PORT_MAP_DB* m_port_map_db = nullptr;
};

class TBX_PORT_MAP_INTERFACE {
 public:
  // (port kind, index) where the pin mapping puts a port.
  using mapping = std::pair<int, int>;

  static TBX_PORT_MAP_INTERFACE* get_instance(TBX_PORT_MAP_DB* database, void* options);

  bool has_output_mappings(const CDB_ATOM_NODE* atom) const;
  bool has_input_mappings(const CDB_ATOM_NODE* atom) const;
  mapping get_output_mapping(const CDB_ATOM_NODE* atom, int port, int index) const;
  mapping get_input_mapping(const CDB_ATOM_NODE* atom, int port, int index) const;

  void map_output(unsigned atom_id, int port, int index, mapping to);
  void map_input(unsigned atom_id, int port, int index, mapping to);

 private:
  using key = std::tuple<unsigned, int, int>;
  std::map<key, mapping> m_outputs;
  std::map<key, mapping> m_inputs;
};

namespace host::a2c {
// Whether A2C_INTERFACE::get_instance answers (on after a reset).
void set_available(bool available);
void add_constraints(unsigned atom_id);
// The pins of an atom's output (port kind, index) for A2C_INTERFACE::get_atom_mapping.
void add_atom_mapping(unsigned atom_id, int port, int index, std::vector<KSYM> pins);
// Installs a bundle holding `database` (which may be null), or removes it.
void install_bundle(TBX_PORT_MAP_DB* database);
void remove_bundle();
// Back to the start: available, no constraints, no bundle, no port-map interfaces.
void reset();
}  // namespace host::a2c
