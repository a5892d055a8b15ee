#pragma once
// Device design model (UDM): the legacy placement view of the current device's place
// blocks, and the routing nodes of the route graph's elements, as far as the IO bank
// modules read them.
//
// Place blocks are keyed by the route graph's global id of their top-level block; routing
// nodes by the gid of their route element (either id form).
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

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

// The bus a design-model port belongs to.
class UDM_PORT_BUS {
 public:
  explicit UDM_PORT_BUS(std::string name) : m_name(std::move(name)) {}
  const std::string& get_name() const { return m_name; }

 private:
  std::string m_name;
};

// How a port's name is written. The stand-in's port names carry no hierarchy or escapes, so
// every style writes the name as it was given.
struct UDM_NAME_STYLE {
  int hierarchy = 0;
  int bus_index = 0;
  int escaped = 0;
  char hierarchy_separator = 0;
  char bus_separator = 0;
};

// A port of a design-model module: its name, and the bus and bit it is.
class UDM_PORT {
 public:
  UDM_PORT(std::string name, std::string bus, int bus_index)
      : m_name(std::move(name)), m_bus(std::move(bus)), m_bus_index(bus_index) {}
  std::string get_name(const UDM_NAME_STYLE&) const { return m_name; }
  const UDM_PORT_BUS* get_bus() const { return &m_bus; }
  int get_bus_index() const { return m_bus_index; }

 private:
  std::string m_name;
  UDM_PORT_BUS m_bus;
  int m_bus_index;
};

// A port of an unfolded instance. The stand-in keeps one unfolded port per instance port,
// the same in every view rank, and the module's port when the builder gave one.
class UDM_UNFOLDED_INST_PORT {
 public:
  explicit UDM_UNFOLDED_INST_PORT(UDM_UNFOLDED_PORT_ID port) : m_port(port) {}
  UDM_UNFOLDED_INST_PORT(UDM_UNFOLDED_PORT_ID port, UDM_PORT module_port)
      : m_port(port), m_module_port(std::make_shared<const UDM_PORT>(std::move(module_port))) {}
  UDM_UNFOLDED_PORT get_unfolded_port(UDM_VIEW_TYPE_RANK) const { return UDM_UNFOLDED_PORT(m_port); }
  // Null when the builder gave the instance port no module port.
  const UDM_PORT* get_port() const { return m_module_port.get(); }

 private:
  UDM_UNFOLDED_PORT_ID m_port;
  std::shared_ptr<const UDM_PORT> m_module_port;
};

namespace UDM_ROUTING {
// The design model's node of a route element; nodes are equal when their ports are.
class NODE {
 public:
  explicit NODE(UDM_UNFOLDED_PORT_ID port) : m_inst_port(port) {}
  NODE(UDM_UNFOLDED_PORT_ID port, UDM_PORT module_port) : m_inst_port(port, std::move(module_port)) {}
  const UDM_UNFOLDED_INST_PORT* get_unfolded_inst_port() const { return &m_inst_port; }
  UDM_UNFOLDED_PORT_ID get_identity() const { return m_inst_port.get_unfolded_port(UDM_VIEW_TYPE_RANK(0)).get_identity(); }
  friend bool operator==(const NODE& a, const NODE& b) { return a.get_identity() == b.get_identity(); }

 private:
  UDM_UNFOLDED_INST_PORT m_inst_port;
};
}  // namespace UDM_ROUTING

template <>
struct std::hash<UDM_ROUTING::NODE> {
  std::size_t operator()(const UDM_ROUTING::NODE& node) const noexcept {
    const UDM_UNFOLDED_PORT_ID id = node.get_identity();
    return std::hash<std::uint64_t>()(id.high * 31 + id.low);
  }
};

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
