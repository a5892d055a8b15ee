#pragma once
// Route helpers of the configuration framework: the RE network tracer (between chip ports
// and route elements) and the cache from route-element ids to routing-tree entries.
#include <cstdint>
#include <map>
#include <memory>

inline constexpr std::uint64_t TBX_NO_CHIP_PORT = ~std::uint64_t{0};

class TBX_RE_NETWORK_TRACER {
 public:
  // The port that feeds the RPI multiplexer of this port: the port itself when nothing
  // lies between.
  std::uint64_t get_port_connect_to_rpi_mux(std::uint64_t port) const;
  // The route element of a chip port (-1 when none), and the chip port of a route element
  // given in either id form (-1 when none).
  int get_port_re_gid(std::uint64_t port) const;
  std::uint64_t get_re_port_id(int gid) const;
};

TBX_RE_NETWORK_TRACER& get_re_network_tracer();

class TBX_RE_TO_TREE_ID_CACHE {
 public:
  // The routing-tree entry of a route element; false when the element is not cached.
  bool get_cdb_re_routing_id(int gid, int& entry) const;

  // ---- stand-in: building ----
  void add(int gid, int entry) { m_entries[gid] = entry; }

 private:
  std::map<int, int> m_entries;
};

// A shared reference, empty when the framework has no cache.
std::shared_ptr<const TBX_RE_TO_TREE_ID_CACHE> tbx_get_blc_re_gid_to_cdb_re_routing_id_cache();

namespace host::tbx {
// The tracer's tables: the RPI multiplexer port of a port, and the route element of a port
// (and back).
void set_tracer_rpi_mux(std::uint64_t port, std::uint64_t mux_port);
void set_tracer_port_gid(std::uint64_t port, int gid);
void clear_tracer();
// The framework's cache (null for none); answers the cache to fill.
TBX_RE_TO_TREE_ID_CACHE* install_re_to_tree_id_cache(bool present = true);
// References to the cache held outside the framework (leak check of callers).
long re_to_tree_id_cache_references();
}  // namespace host::tbx
