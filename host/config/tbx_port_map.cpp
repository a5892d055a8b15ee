/*
 * Builds logical ports in the REGISTER and UNREGISTER symbol namespaces and keeps the port-map
 * database. For each map type, the database keeps an ordered map from logical port to a container
 * of chip ports. A container keeps its first value in place and moves to a vector plus hash set at
 * the second. Every mutating call logs itself first. Lookups that miss return a range over one
 * shared empty container, so a range always has a container to read.
 */
#include "host/config/tbx_port_map.h"

#include "host/runtime/ksym.h"

namespace {
// The interned symbol's handle goes into port_symbol, which is what kind_of reads back to recover
// the namespace; reserved stays 0.
TBX_LOGICAL_PORT named_port(const char* space, int atom_id, const char* name, int index) {
  const KSYM symbol = KSYM::use(KSYM::use_namespace(space), name);
  return {atom_id, static_cast<int>(symbol.get_handle()), static_cast<std::uint16_t>(index), 0};
}
const TBX_PORT_MAP_CONTAINER k_empty;
const std::map<TBX_LOGICAL_PORT, TBX_PORT_MAP_CONTAINER> k_no_entries;
}  // namespace

TBX_LOGICAL_PORT TBX_LOGICAL_PORT_FACTORY::create_register_port(int atom_id, const char* name, int index) {
  return named_port("REGISTER", atom_id, name, index);
}
TBX_LOGICAL_PORT TBX_LOGICAL_PORT_FACTORY::create_unregister_port(int atom_id, const char* name, int index) {
  return named_port("UNREGISTER", atom_id, name, index);
}

TBX_LOGICAL_PORT_FACTORY::kind TBX_LOGICAL_PORT_FACTORY::kind_of(const TBX_LOGICAL_PORT& port) {
  // Rebuilds the symbol from the stored handle; any port whose symbol lies outside both namespaces
  // counts as a term port.
  const KSYM space = KSYM(static_cast<std::uint32_t>(port.port_symbol)).get_namespace();
  if (space == KSYM::use_namespace("REGISTER")) return kind::register_port;
  if (space == KSYM::use_namespace("UNREGISTER")) return kind::unregister_port;
  return kind::term;
}

bool TBX_PORT_MAP_CONTAINER::contains(std::uint64_t value) const {
  // With size 0 the index is empty, so count answers false without a separate check.
  if (m_size == 1) return m_single == value;
  return m_index.count(value) != 0;
}

void TBX_PORT_MAP_CONTAINER::push_back(std::uint64_t value) {
  if (m_size == 0) {
    m_single = value;
  } else {
    // On the second value, the in-place one moves into m_many and m_index. Example: push 7 leaves
    // m_single 7 and size 1; push 9 gives m_many [7, 9] and index {7, 9}, so storage_to_value(1)
    // is 9.
    if (m_size == 1) {
      m_many.assign(1, m_single);
      m_index.insert(m_single);
    }
    m_many.push_back(value);
    m_index.insert(value);
  }
  ++m_size;
}

void TBX_PORT_MAP_DB::map(const TBX_LOGICAL_PORT& port, std::uint64_t chip_port, TBX_PORT_MAP_TYPE_ENUM type) {
  m_calls.push_back({"map", port, chip_port, 0, type});
  // operator[] creates the type table and the port's empty container on first use.
  TBX_PORT_MAP_CONTAINER& targets = m_maps[type][port];
  if (!targets.contains(chip_port)) targets.push_back(chip_port);
}

void TBX_PORT_MAP_DB::unmap(const TBX_LOGICAL_PORT& port) {
  m_calls.push_back({"unmap", port});
  // Type 0 is the timing map, which is left alone; the port's whole entry is erased from every
  // other type.
  for (auto& [type, entries] : m_maps)
    if (type != 0) entries.erase(port);
}

void TBX_PORT_MAP_DB::timing_unmap(const TBX_LOGICAL_PORT& port) {
  m_calls.push_back({"timing_unmap", port});
  // find rather than operator[], so unmapping never creates an empty timing table.
  if (auto it = m_maps.find(0); it != m_maps.end()) it->second.erase(port);
}

void TBX_PORT_MAP_DB::unregister_map(int atom_id, std::uint64_t from, std::uint64_t to) {
  // The log entry carries only the atom id in its port, with from and to in the chip-port fields.
  m_calls.push_back({"unregister_map", {atom_id, 0, 0, 0}, from, to});
  const arc cut{atom_id, from, to};
  // The set drops repeated cuts; the vector keeps each arc once, in first-cut order.
  if (m_cut_arc_set.insert(cut).second) m_cut_arcs.push_back(cut);
}

PORT_MAP_RANGE TBX_PORT_MAP_DB::get(const TBX_LOGICAL_PORT& port, TBX_PORT_MAP_TYPE_ENUM type) const {
  auto by_type = m_maps.find(type);
  if (by_type == m_maps.end()) return PORT_MAP_RANGE(&k_empty);
  auto it = by_type->second.find(port);
  // The range points into the map node, which stays valid until that port is erased.
  return PORT_MAP_RANGE(it == by_type->second.end() ? &k_empty : &it->second);
}

const std::map<TBX_LOGICAL_PORT, TBX_PORT_MAP_CONTAINER>& TBX_PORT_MAP_DB::entries(TBX_PORT_MAP_TYPE_ENUM type) const {
  auto it = m_maps.find(type);
  // The returned reference into m_maps reflects later map and unmap calls.
  return it == m_maps.end() ? k_no_entries : it->second;
}
