/*
 * Process-wide tracer tables and the RE-to-tree-id cache pointer, all under one mutex. The
 * host::tbx setters fill them, and the one tracer from get_re_network_tracer reads them.
 * Port-to-element and element-to-port maps are kept in both directions. The reverse map is keyed
 * by unmarked ids, so a lookup with either id form hits. The cache is handed out as a shared
 * reference, and re_to_tree_id_cache_references counts the holders outside the framework.
 */
#include "host/config/tbx_route.h"

#include <mutex>

#include "host/device/dygr.h"

namespace {
struct tracer_tables {
  std::mutex mutex;
  std::map<std::uint64_t, std::uint64_t> rpi_mux;
  std::map<std::uint64_t, int> port_gid;
  std::map<int, std::uint64_t> gid_port;
  std::shared_ptr<TBX_RE_TO_TREE_ID_CACHE> cache;
};
tracer_tables& tables() {
  // Heap-allocated and never deleted, so the tables stay usable from other static objects'
  // destructors at exit.
  static auto& t = *new tracer_tables;
  return t;
}
}  // namespace

std::uint64_t TBX_RE_NETWORK_TRACER::get_port_connect_to_rpi_mux(std::uint64_t port) const {
  std::lock_guard l(tables().mutex);
  auto it = tables().rpi_mux.find(port);
  // A port with no recorded multiplexer port maps to itself.
  return it == tables().rpi_mux.end() ? port : it->second;
}

int TBX_RE_NETWORK_TRACER::get_port_re_gid(std::uint64_t port) const {
  std::lock_guard l(tables().mutex);
  auto it = tables().port_gid.find(port);
  return it == tables().port_gid.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

std::uint64_t TBX_RE_NETWORK_TRACER::get_re_port_id(int gid) const {
  std::lock_guard l(tables().mutex);
  // DEV_ILLEGAL_GLOBAL_ID is looked up as is rather than unmarked, matching how
  // set_tracer_port_gid stores it.
  auto it = tables().gid_port.find(gid == DEV_ILLEGAL_GLOBAL_ID ? gid : dygr_unmark_element_id(gid));
  return it == tables().gid_port.end() ? TBX_NO_CHIP_PORT : it->second;
}

TBX_RE_NETWORK_TRACER& get_re_network_tracer() {
  static TBX_RE_NETWORK_TRACER tracer;
  return tracer;
}

// On a miss, entry is left untouched, so callers must check the return value.
bool TBX_RE_TO_TREE_ID_CACHE::get_cdb_re_routing_id(int gid, int& entry) const {
  auto it = m_entries.find(gid);
  if (it == m_entries.end()) return false;
  entry = it->second;
  return true;
}

std::shared_ptr<const TBX_RE_TO_TREE_ID_CACHE> tbx_get_blc_re_gid_to_cdb_re_routing_id_cache() {
  std::lock_guard l(tables().mutex);
  return tables().cache;
}

namespace host::tbx {
void set_tracer_rpi_mux(std::uint64_t port, std::uint64_t mux_port) {
  std::lock_guard l(tables().mutex);
  tables().rpi_mux[port] = mux_port;
}
void set_tracer_port_gid(std::uint64_t port, int gid) {
  std::lock_guard l(tables().mutex);
  tables().port_gid[port] = gid;
  // Keyed the same way get_re_port_id looks up; a later port for the same element overwrites this
  // back mapping, while the older port's forward entry stays.
  tables().gid_port[gid == DEV_ILLEGAL_GLOBAL_ID ? gid : dygr_unmark_element_id(gid)] = port;
}
void clear_tracer() {
  std::lock_guard l(tables().mutex);
  // Only the tracer maps are cleared; the installed cache is kept.
  tables().rpi_mux.clear();
  tables().port_gid.clear();
  tables().gid_port.clear();
}
TBX_RE_TO_TREE_ID_CACHE* install_re_to_tree_id_cache(bool present) {
  std::lock_guard l(tables().mutex);
  // Replacing the cache drops only the framework's reference; callers holding the old one keep it
  // alive.
  tables().cache = present ? std::make_shared<TBX_RE_TO_TREE_ID_CACHE>() : nullptr;
  return tables().cache.get();
}
long re_to_tree_id_cache_references() {
  std::lock_guard l(tables().mutex);
  // Subtracts the framework's own reference. Example: framework plus two callers gives use_count
  // 3, so 2 is reported.
  return tables().cache ? tables().cache.use_count() - 1 : 0;
}
}  // namespace host::tbx
