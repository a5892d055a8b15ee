#pragma once
// Device design model (UDM): the legacy placement view of the current device's place
// blocks, and the routing nodes of the route graph's elements, as far as the IO bank
// modules read them.
//
// Place blocks are keyed by the route graph's global id of their top-level block; routing
// nodes by the gid of their route element (either id form).
#include <compare>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

enum class UDM_ORIENTATION { N, S, E, W, FN, FS, FE, FW };

class UDM_TRANSFORM {
 public:
  explicit UDM_TRANSFORM(UDM_ORIENTATION orientation) : m_orientation(orientation) {}
  UDM_ORIENTATION get_orientation() const { return m_orientation; }

 private:
  UDM_ORIENTATION m_orientation;
};

// What get_transform throws for an instance that has no transform yet.
class UDM_TRANSFORM_ERROR : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The design-model module of a placed block: its sub-block instances by their "/"-joined
// instance path, each standing for a route-graph element (the stand-in keeps one module per
// block, the same in every view).
class UDM_UNFOLDED_MODULE {
 public:
  // The route-graph id of the instance at `path`, or DEV_ILLEGAL_GLOBAL_ID.
  int find_instance_gid(const std::string& path) const;

 private:
  friend class UDM_LEGACY_PLACE_INFO;
  std::map<std::string, int> m_instances;
};

class UDM_UNFOLDED_INSTANCE {
 public:
  const UDM_UNFOLDED_MODULE& get_unfolded_module(int /*view*/) const { return m_module; }
  // 1 = placed.
  int get_placement_status() const { return m_status; }
  // Throws UDM_TRANSFORM_ERROR when the instance was built without a transform.
  UDM_TRANSFORM get_transform() const;

 private:
  friend class UDM_LEGACY_PLACE_INFO;
  int m_status = 0;
  UDM_ORIENTATION m_orientation = UDM_ORIENTATION::N;
  bool m_has_transform = true;
  UDM_UNFOLDED_MODULE m_module;
};

class UDM_LEGACY_PLACE_INFO {
 public:
  // Null when no place block has that id.
  const UDM_UNFOLDED_INSTANCE* find(int gid) const;

  // ---- stand-in: building ----
  // A place block whose unfolded instance has this status and orientation; without a
  // transform, get_transform throws.
  void add_block(int gid, int status, UDM_ORIENTATION orientation, bool has_transform = true);
  // An instance at `path` in the module of the place block `gid` (added when absent),
  // standing for the route-graph element `instance_gid`.
  void add_module_instance(int gid, const std::string& path, int instance_gid);

 private:
  std::map<int, UDM_UNFOLDED_INSTANCE> m_blocks;
};

class UDM_LEGACY_PLACE_BLOCK_ID {
 public:
  UDM_LEGACY_PLACE_BLOCK_ID(int gid, const UDM_LEGACY_PLACE_INFO& place_info)
      : m_instance(place_info.find(gid)) {}
  bool is_valid() const { return m_instance != nullptr; }

 private:
  friend class UDM_LEGACY_PLACE_BLOCK;
  const UDM_UNFOLDED_INSTANCE* m_instance;
};

class UDM_LEGACY_PLACE_BLOCK {
 public:
  explicit UDM_LEGACY_PLACE_BLOCK(const UDM_LEGACY_PLACE_BLOCK_ID& id) : m_instance(id.m_instance) {}
  // Null for a block made from an invalid id.
  const UDM_UNFOLDED_INSTANCE* get_unfolded_instance() const { return m_instance; }

 private:
  const UDM_UNFOLDED_INSTANCE* m_instance;
};

class UDM_LEGACY_API {
 public:
  const UDM_LEGACY_PLACE_INFO& get_place_info() const { return m_place_info; }
  UDM_LEGACY_PLACE_INFO& place_info() { return m_place_info; }

 private:
  UDM_LEGACY_PLACE_INFO m_place_info;
};

// ---- routing nodes ----------------------------------------------------------------------
// The identity of a port of the unfolded design: a 64-bit and a 32-bit part.
struct UDM_UNFOLDED_PORT_ID {
  std::uint64_t high = 0;
  std::uint32_t low = 0;
  friend constexpr bool operator==(const UDM_UNFOLDED_PORT_ID&, const UDM_UNFOLDED_PORT_ID&) = default;
};

class UDM_VIEW_TYPE_RANK {
 public:
  explicit UDM_VIEW_TYPE_RANK(int view_type) : m_view_type(view_type) {}
  int get_view_type() const { return m_view_type; }

 private:
  int m_view_type;
};

class UDM_UNFOLDED_PORT {
 public:
  explicit UDM_UNFOLDED_PORT(UDM_UNFOLDED_PORT_ID identity) : m_identity(identity) {}
  UDM_UNFOLDED_PORT_ID get_identity() const { return m_identity; }

 private:
  UDM_UNFOLDED_PORT_ID m_identity;
};

// A port of an unfolded instance. The stand-in keeps one unfolded port per instance port,
// the same in every view rank.
class UDM_UNFOLDED_INST_PORT {
 public:
  explicit UDM_UNFOLDED_INST_PORT(UDM_UNFOLDED_PORT_ID port) : m_port(port) {}
  UDM_UNFOLDED_PORT get_unfolded_port(UDM_VIEW_TYPE_RANK) const { return UDM_UNFOLDED_PORT(m_port); }

 private:
  UDM_UNFOLDED_PORT_ID m_port;
};

namespace UDM_ROUTING {
// The design model's node of a route element.
class NODE {
 public:
  explicit NODE(UDM_UNFOLDED_PORT_ID port) : m_inst_port(port) {}
  const UDM_UNFOLDED_INST_PORT* get_unfolded_inst_port() const { return &m_inst_port; }

 private:
  UDM_UNFOLDED_INST_PORT m_inst_port;
};
}  // namespace UDM_ROUTING

class UDM_ROUTING_DB {
 public:
  // Null when the route element (either id form) has no routing node.
  const UDM_ROUTING::NODE* find(int gid) const;

  // ---- stand-in: building ----
  // The route element's node stands for an instance port whose unfolded port is `port`.
  void add_node(int gid, UDM_UNFOLDED_PORT_ID port);

 private:
  std::map<int, UDM_ROUTING::NODE> m_nodes;
};

class UDM_DB {
 public:
  const UDM_LEGACY_API& get_legacy_api() const { return m_legacy; }
  const UDM_ROUTING_DB& get_routing_db() const { return m_routing; }

  // ---- stand-in: building ----
  UDM_LEGACY_API& legacy_api() { return m_legacy; }
  UDM_ROUTING_DB& routing() { return m_routing; }

 private:
  UDM_LEGACY_API m_legacy;
  UDM_ROUTING_DB m_routing;
};
