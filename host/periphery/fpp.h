#pragma once
// Periphery placement framework: the placement problem that periphery modules build.
//
// The device side holds locations (a tree, each with a type symbol and an optional
// payload, the global id of the place block it stands for), their resources and their
// routing nodes. The design side holds cells (with an optional payload, the id of the
// atom they stand for), their requirements, port restrictions and links. The device owns
// its locations and routing nodes, the design its cells and links; nothing is deleted
// before its owner.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "host/runtime/chunked_store.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/ksym.h"

class MSG_E;
class FPP_DEVICE;
class FPP_DESIGN;
class FPP_LOCATION;
class FPP_CELL;
class FPP_LINK;
class FPP_RR_NODE;
class FPP_MODULE;

// An interned text of the placement framework. The null symbol stands for "no symbol";
// looking up a text that was never interned answers it.
class FPP_SYMBOL {
 public:
  constexpr FPP_SYMBOL() = default;

  static FPP_SYMBOL use(const char* text);  // interns
  static FPP_SYMBOL use(const std::string& text) { return use(text.c_str()); }
  static FPP_SYMBOL lookup(const char* text);  // never creates; null when unknown
  static FPP_SYMBOL lookup(const std::string& text) { return lookup(text.c_str()); }
  static constexpr FPP_SYMBOL NULL_VALUE() { return FPP_SYMBOL(); }

  constexpr bool is_null() const { return m_symbol.is_null(); }
  const char* cname() const { return m_symbol.cname(); }  // "" for the null symbol
  // The text, or "NULL" for the null symbol (for dumps and debug lines).
  std::string text() const;

  friend constexpr bool operator==(FPP_SYMBOL, FPP_SYMBOL) = default;
  friend constexpr auto operator<=>(FPP_SYMBOL a, FPP_SYMBOL b) { return a.m_symbol <=> b.m_symbol; }

 private:
  constexpr explicit FPP_SYMBOL(KSYM symbol) : m_symbol(symbol) {}
  KSYM m_symbol;
  friend struct std::hash<FPP_SYMBOL>;
};

inline constexpr FPP_SYMBOL FPP_NULL{};

template <>
struct std::hash<FPP_SYMBOL> {
  std::size_t operator()(FPP_SYMBOL s) const noexcept { return std::hash<KSYM>()(s.m_symbol); }
};

// A value of a resource or requirement: nothing, a symbol or a number.
class FPP_VAL {
 public:
  enum class kind { null, symbol, number };

  FPP_VAL() = default;
  FPP_VAL(FPP_SYMBOL symbol)  // NOLINT: values convert implicitly, as in the host
      : m_kind(symbol.is_null() ? kind::null : kind::symbol), m_symbol(symbol) {}
  FPP_VAL(long long number) : m_kind(kind::number), m_number(number) {}  // NOLINT
  FPP_VAL(int number) : FPP_VAL(static_cast<long long>(number)) {}        // NOLINT
  FPP_VAL(unsigned number) : FPP_VAL(static_cast<long long>(number)) {}   // NOLINT

  kind get_kind() const { return m_kind; }
  bool is_null() const { return m_kind == kind::null; }
  FPP_SYMBOL symbol() const { return m_symbol; }
  long long number() const { return m_number; }
  std::string text() const;  // "NULL", the symbol's text or the number

  friend bool operator==(const FPP_VAL&, const FPP_VAL&) = default;

 private:
  kind m_kind = kind::null;
  FPP_SYMBOL m_symbol;
  long long m_number = 0;
};

// A capacity that a location offers. The integers go to the framework unchanged.
class FPP_RESOURCE {
 public:
  enum class kind { simple, constant, range, option };

  static FPP_RESOURCE* create_simple(FPP_SYMBOL symbol, FPP_VAL value, int capacity, int weight);
  static FPP_RESOURCE* create_constant(FPP_SYMBOL symbol, FPP_VAL value, int weight);
  static FPP_RESOURCE* create_range(FPP_SYMBOL symbol, long long low, long long high, int weight);
  static FPP_RESOURCE* create_option(FPP_SYMBOL symbol, std::vector<FPP_SYMBOL> options, int weight);

  FPP_SYMBOL symbol() const { return m_symbol; }
  kind get_kind() const { return m_kind; }
  const FPP_VAL& value() const { return m_value; }
  long long low() const { return m_low; }
  long long high() const { return m_high; }
  int capacity() const { return m_capacity; }
  int weight() const { return m_weight; }
  const std::vector<FPP_SYMBOL>& options() const { return m_options; }
  std::string text() const;

 private:
  FPP_RESOURCE(FPP_SYMBOL symbol, kind k) : m_symbol(symbol), m_kind(k) {}
  FPP_SYMBOL m_symbol;
  kind m_kind;
  FPP_VAL m_value;
  long long m_low = 0;
  long long m_high = 0;
  int m_capacity = 0;
  int m_weight = 0;
  std::vector<FPP_SYMBOL> m_options;
};

// What a cell needs of its location: a resource symbol and a value.
class FPP_REQUIREMENT {
 public:
  FPP_REQUIREMENT(FPP_SYMBOL symbol, FPP_VAL value, int amount, int mode)
      : m_symbol(symbol), m_value(value), m_amount(amount), m_mode(mode) {}
  FPP_SYMBOL symbol() const { return m_symbol; }
  const FPP_VAL& value() const { return m_value; }
  int amount() const { return m_amount; }
  int mode() const { return m_mode; }
  std::string text() const;  // "symbol = value (amount, mode)"
  // The same with the amount and the mode named, as output for a user shows it.
  std::string labelled_text() const;
  friend bool operator==(const FPP_REQUIREMENT&, const FPP_REQUIREMENT&) = default;

 private:
  FPP_SYMBOL m_symbol;
  FPP_VAL m_value;
  int m_amount;
  int m_mode;
};

inline constexpr unsigned FPP_NO_PAYLOAD = 0xFFFFFFFFu;

// Objects by payload, the first one given kept. Payloads are routing-element gids, dense
// from 0: below a bound they index an array (one memory access per lookup on the flows'
// hot paths), above it a hash map.
template <class T>
class FPP_PAYLOAD_INDEX {
 public:
  T* find(unsigned payload) const {
    if (payload < k_dense_limit) return host::value_at<T*>(m_dense, payload, nullptr);
    const auto it = m_sparse.find(payload);
    return it == m_sparse.end() ? nullptr : it->second;
  }
  void add(unsigned payload, T* item) {
    if (payload >= k_dense_limit) {
      m_sparse.emplace(payload, item);
      return;
    }
    T*& entry = host::grown_at(m_dense, payload);
    if (!entry) entry = item;
  }
  void erase(unsigned payload) {
    if (payload < m_dense.size()) m_dense[payload] = nullptr;
    else m_sparse.erase(payload);
  }

 private:
  static constexpr unsigned k_dense_limit = 1u << 22;
  std::vector<T*> m_dense;
  std::unordered_map<unsigned, T*> m_sparse;
};

// A rectangle of the grid, corners included.
struct FPP_BBOX {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  // Whether `inner` lies wholly inside.
  bool contains(const FPP_BBOX& inner) const {
    return inner.x1 >= x1 && inner.y1 >= y1 && inner.x2 <= x2 && inner.y2 <= y2;
  }
};

class FPP_LOCATION {
 public:
  FPP_LOCATION(const FPP_LOCATION&) = delete;
  FPP_LOCATION& operator=(const FPP_LOCATION&) = delete;

  int id() const { return m_id; }
  FPP_SYMBOL type() const { return m_type; }
  unsigned payload() const { return m_payload; }  // FPP_NO_PAYLOAD when none
  const std::string& name() const { return m_name; }
  const char* cname() const { return m_name.c_str(); }
  FPP_DEVICE& device() const { return *m_device; }
  // Grid coordinates; (0, 0) until the module that makes the location sets them.
  int x() const { return m_x; }
  int y() const { return m_y; }
  void set_xy(int x, int y) {
    m_x = x;
    m_y = y;
  }
  // The grid cell it covers.
  FPP_BBOX bbox() const { return {m_x, m_y, m_x, m_y}; }

  // The tree. A location may be added as a child once, to a location of its own device.
  FPP_LOCATION* parent() const { return m_parent; }
  const std::vector<FPP_LOCATION*>& children() const { return m_children; }
  void add_child(FPP_LOCATION* child);
  std::vector<FPP_LOCATION*> children(FPP_SYMBOL type) const;
  // Every location below this one, depth first in child order; a null type takes all.
  std::vector<FPP_LOCATION*> descendants(FPP_SYMBOL type = FPP_NULL) const;
  // The nearest location of that type, this one included; null when none.
  FPP_LOCATION* ancestor(FPP_SYMBOL type) const;
  // Every location of that type on the way up, this one included, nearest first.
  void get_ancestors_with_type(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const;

  // A group location binds locations that stand elsewhere in the tree (its members, which
  // the host calls its children too); a location may be a member of several groups.
  void add_member(FPP_LOCATION* member);
  const std::vector<FPP_LOCATION*>& members() const { return m_members; }
  const std::vector<FPP_LOCATION*>& groups() const { return m_groups; }

  // With `hand_over` the location owns the resource and deletes it; without, the caller
  // keeps it alive as long as the location (one resource may be shared that way).
  void add_resource(FPP_RESOURCE* resource, bool hand_over);
  bool has_resource(FPP_SYMBOL symbol) const { return resource(symbol) != nullptr; }
  const FPP_RESOURCE* resource(FPP_SYMBOL symbol) const;
  const std::vector<FPP_RESOURCE*>& resources() const { return m_resources; }

  // The routing node of that name at this location, or null.
  FPP_RR_NODE* rr_node(FPP_SYMBOL name) const;
  const std::vector<FPP_RR_NODE*>& rr_nodes() const { return m_rr_nodes; }

  // Cells placed here.
  const std::vector<FPP_CELL*>& cells() const { return m_cells; }

 private:
  friend class FPP_DEVICE;
  friend class FPP_RR_NODE;
  friend class FPP_DESIGN;
  template <class, std::size_t>
  friend class host::chunked_store;
  FPP_LOCATION(FPP_DEVICE* device, int id, FPP_SYMBOL type, unsigned payload, std::string name)
      : m_device(device), m_id(id), m_type(type), m_payload(payload), m_name(std::move(name)) {}

  FPP_DEVICE* m_device;
  int m_id;
  FPP_SYMBOL m_type;
  unsigned m_payload;
  std::string m_name;
  int m_x = 0;
  int m_y = 0;
  FPP_LOCATION* m_parent = nullptr;
  std::vector<FPP_LOCATION*> m_children;
  std::vector<FPP_LOCATION*> m_members;
  std::vector<FPP_LOCATION*> m_groups;
  std::vector<FPP_RESOURCE*> m_resources;
  std::vector<std::unique_ptr<FPP_RESOURCE>> m_owned_resources;
  std::vector<FPP_RR_NODE*> m_rr_nodes;
  std::vector<FPP_SYMBOL> m_rr_node_names;  // beside m_rr_nodes: a name search reads no node
  std::vector<FPP_CELL*> m_cells;
};

// A routing node's fan-ins or fan-outs: most nodes have one or two, held in the node.
using FPP_RR_NODE_LIST = boost::container::small_vector<FPP_RR_NODE*, 2>;

// A routing node at a location, or of the device at no location; signals of links run
// along fan-out edges.
class FPP_RR_NODE {
 public:
  // The node of that name at the location; an existing one is answered as it is. The
  // two flags are kept for the placer.
  static FPP_RR_NODE* create(FPP_LOCATION* location, FPP_SYMBOL name, bool fixed, bool routable);
  // A new node of the device at no location, with the null name until it gets one.
  static FPP_RR_NODE* create(FPP_DEVICE* device);

  FPP_RR_NODE(const FPP_RR_NODE&) = delete;
  FPP_RR_NODE& operator=(const FPP_RR_NODE&) = delete;

  int id() const { return m_id; }
  FPP_DEVICE& device() const { return *m_device; }
  FPP_LOCATION* location() const { return m_location; }  // null for a node of the device
  FPP_SYMBOL name() const { return m_name; }
  // Renames the node; a node at a location keeps its entry under the name it was made with.
  void set_name(FPP_SYMBOL name);
  bool fixed() const { return m_fixed; }
  bool routable() const { return m_routable; }
  // The routing element it stands for; FPP_NO_PAYLOAD when none.
  unsigned payload() const { return m_payload; }
  void set_payload(unsigned gid);

  // An edge is kept once, however often it is added.
  void add_fanout(FPP_RR_NODE* to);
  const FPP_RR_NODE_LIST& fanouts() const { return m_fanouts; }
  const FPP_RR_NODE_LIST& fanins() const { return m_fanins; }

  void add_attribute(FPP_SYMBOL attribute);
  bool has_attribute(FPP_SYMBOL attribute) const;
  const std::vector<FPP_SYMBOL>& attributes() const { return m_attributes; }

 private:
  friend class FPP_DEVICE;
  template <class, std::size_t>
  friend class host::chunked_store;
  FPP_RR_NODE(int id, FPP_DEVICE* device, FPP_LOCATION* location, FPP_SYMBOL name, bool fixed, bool routable)
      : m_id(id), m_device(device), m_location(location), m_name(name), m_fixed(fixed), m_routable(routable) {}

  int m_id;
  FPP_DEVICE* m_device;
  FPP_LOCATION* m_location;
  FPP_SYMBOL m_name;
  bool m_fixed;
  bool m_routable;
  unsigned m_payload = FPP_NO_PAYLOAD;
  FPP_RR_NODE_LIST m_fanouts;
  FPP_RR_NODE_LIST m_fanins;
  std::vector<FPP_SYMBOL> m_attributes;
};

class FPP_DEVICE {
 public:
  explicit FPP_DEVICE(std::string name = "device");
  ~FPP_DEVICE();
  FPP_DEVICE(const FPP_DEVICE&) = delete;
  FPP_DEVICE& operator=(const FPP_DEVICE&) = delete;

  const std::string& name() const { return m_name; }
  // A new root location.
  FPP_LOCATION* create_location(FPP_SYMBOL type, unsigned payload, std::string name);

  // Locations of a type in creation order (all of them for the null type).
  std::vector<FPP_LOCATION*> get_locations(FPP_SYMBOL type = FPP_NULL) const;
  FPP_LOCATION* get_location_by_payload(unsigned payload) const;
  FPP_RR_NODE* get_rr_node_by_payload(unsigned payload) const;
  std::vector<FPP_RR_NODE*> rr_nodes() const;
  // Whether any routing node of the device was made with the name or given it.
  bool has_rr_node_named(FPP_SYMBOL name) const { return m_rr_node_name_set.count(name) != 0; }

  // The device as text; `verbose` adds the routing nodes and their edges.
  std::string text(bool verbose) const;
  // Writes text(verbose) to the file whole, or leaves no file; answers success.
  bool write(const std::string& file, bool verbose) const;

 private:
  friend class FPP_RR_NODE;
  std::string m_name;
  host::chunked_store<FPP_LOCATION> m_locations;  // by id
  host::chunked_store<FPP_RR_NODE> m_rr_nodes;    // by id
  std::unordered_map<FPP_SYMBOL, std::vector<FPP_LOCATION*>> m_locations_of_type;  // creation order
  std::unordered_set<FPP_SYMBOL> m_rr_node_name_set;
  FPP_PAYLOAD_INDEX<FPP_LOCATION> m_location_by_payload;
  FPP_PAYLOAD_INDEX<FPP_RR_NODE> m_rr_node_by_payload;
};

// A port restriction (port, target, mode): the port must not land on the target.
struct FPP_PORT_RESTRICTION {
  FPP_SYMBOL port;
  FPP_SYMBOL target;
  int mode;
  friend bool operator==(const FPP_PORT_RESTRICTION&, const FPP_PORT_RESTRICTION&) = default;
};

inline constexpr unsigned FPP_NO_MERGE_GROUP = 0xFFFFFFFFu;

class FPP_CELL {
 public:
  FPP_CELL(const FPP_CELL&) = delete;
  FPP_CELL& operator=(const FPP_CELL&) = delete;

  int id() const { return m_id; }
  FPP_SYMBOL type() const { return m_type; }
  unsigned payload() const { return m_payload; }  // FPP_NO_PAYLOAD when none
  const std::string& name() const { return m_name; }
  // The name a user knows the cell by; `full` adds the cell type.
  std::string user_cname(bool full) const;
  FPP_DESIGN& design() const { return *m_design; }

  // The cell hierarchy: an IO buffer cell's parent is its IO cluster cell.
  FPP_CELL* parent() const { return m_parent; }
  const std::vector<FPP_CELL*>& children() const { return m_children; }
  void add_child(FPP_CELL* child);
  // The nearest cell of that type, this one included; null when none.
  FPP_CELL* ancestor(FPP_SYMBOL type) const;
  // The cell at the top of its hierarchy (this one when it has no parent).
  FPP_CELL* top_ancestor() const;
  // Every cell below this one of that type (any for the null type), depth first in child
  // order.
  std::vector<FPP_CELL*> descendants(FPP_SYMBOL type) const;

  // The modules that take part in placing the cell, besides the one that made it.
  void add_module(FPP_MODULE* module);
  const std::vector<FPP_MODULE*>& modules() const { return m_modules; }

  // Where the placer put it; null while unplaced.
  FPP_LOCATION* location() const { return m_location; }

  void add_requirement(const FPP_REQUIREMENT& requirement) { m_requirements.push_back(requirement); }
  const std::vector<FPP_REQUIREMENT>& requirements() const { return m_requirements; }
  // A requirement of that symbol and value (the null value unless given).
  bool has_requirement(FPP_SYMBOL symbol, const FPP_VAL& value = FPP_VAL()) const;
  // The first requirement of that symbol, or null.
  const FPP_REQUIREMENT* requirement(FPP_SYMBOL symbol) const;

  void add_port_restriction(FPP_SYMBOL port, FPP_SYMBOL target, int mode) {
    m_restrictions.push_back({port, target, mode});
  }
  const std::vector<FPP_PORT_RESTRICTION>& port_restrictions() const { return m_restrictions; }
  // Whether the port is restricted from the target (in any mode).
  bool has_port_restriction(FPP_SYMBOL port, FPP_SYMBOL target) const;

  void add_port_qualification(FPP_SYMBOL port, FPP_SYMBOL qualification);
  bool has_port_qualification(FPP_SYMBOL port, FPP_SYMBOL qualification) const;

  unsigned merge_group() const { return m_merge_group; }  // FPP_NO_MERGE_GROUP when none
  void set_merge_group(unsigned value) { m_merge_group = value; }

  // Links that start or end at this cell, in creation order; or those of one port.
  const std::vector<FPP_LINK*>& links() const { return m_links; }
  std::vector<FPP_LINK*> links_on_port(FPP_SYMBOL port) const;
  // The cells at the other end of this cell's links: those driving it (`sources`) and
  // those it drives (`destinations`), each once; `transitive` follows the links further;
  // a non-null type keeps only cells of that type.
  void get_linked_cells(std::vector<FPP_CELL*>& out, bool sources, bool destinations, bool transitive,
                        FPP_SYMBOL type = FPP_NULL) const;

 private:
  friend class FPP_DESIGN;
  friend class FPP_LINK;
  FPP_CELL(FPP_DESIGN* design, int id, FPP_SYMBOL type, unsigned payload, std::string name)
      : m_design(design), m_id(id), m_type(type), m_payload(payload), m_name(std::move(name)) {}

  FPP_DESIGN* m_design;
  int m_id;
  FPP_SYMBOL m_type;
  unsigned m_payload;
  std::string m_name;
  FPP_CELL* m_parent = nullptr;
  std::vector<FPP_CELL*> m_children;
  FPP_LOCATION* m_location = nullptr;
  std::vector<FPP_REQUIREMENT> m_requirements;
  std::vector<FPP_PORT_RESTRICTION> m_restrictions;
  std::vector<std::pair<FPP_SYMBOL, FPP_SYMBOL>> m_qualifications;
  unsigned m_merge_group = FPP_NO_MERGE_GROUP;
  std::vector<FPP_LINK*> m_links;
  std::vector<FPP_MODULE*> m_modules;
};

// A signal from a source cell's port to a destination cell's port.
class FPP_LINK {
 public:
  static FPP_LINK* create(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination,
                          FPP_SYMBOL destination_port, bool optional);
  // The existing link between the same ports, or a new one.
  static FPP_LINK* create_unless_exists(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination,
                                        FPP_SYMBOL destination_port, bool optional);

  FPP_LINK(const FPP_LINK&) = delete;
  FPP_LINK& operator=(const FPP_LINK&) = delete;

  int id() const { return m_id; }
  FPP_CELL* source() const { return m_source; }
  FPP_SYMBOL source_port() const { return m_source_port; }
  FPP_CELL* destination() const { return m_destination; }
  FPP_SYMBOL destination_port() const { return m_destination_port; }
  bool optional() const { return m_optional; }

  // The routing nodes the placer routed the link through.
  const std::vector<FPP_RR_NODE*>& route() const { return m_route; }
  void set_route(std::vector<FPP_RR_NODE*> route);
  std::string text() const;
  // The route's nodes, each by its location and name (or its number), joined by " -> ".
  std::string route_text() const;

 private:
  friend class FPP_DESIGN;
  FPP_LINK(int id, FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination, FPP_SYMBOL destination_port,
           bool optional)
      : m_id(id), m_source(source), m_source_port(source_port), m_destination(destination),
        m_destination_port(destination_port), m_optional(optional) {}
  int m_id;
  FPP_CELL* m_source;
  FPP_SYMBOL m_source_port;
  FPP_CELL* m_destination;
  FPP_SYMBOL m_destination_port;
  bool m_optional;
  std::vector<FPP_RR_NODE*> m_route;
};

class FPP_DESIGN {
 public:
  explicit FPP_DESIGN(std::string name = "design");
  ~FPP_DESIGN();
  FPP_DESIGN(const FPP_DESIGN&) = delete;
  FPP_DESIGN& operator=(const FPP_DESIGN&) = delete;

  const std::string& name() const { return m_name; }
  FPP_CELL* create_cell(FPP_SYMBOL type, unsigned payload, std::string name);

  // Cells in design (creation) order; of one type; by payload.
  const std::vector<FPP_CELL*>& cells() const { return m_cell_order; }
  std::vector<FPP_CELL*> cells_of_type(FPP_SYMBOL type) const;
  FPP_CELL* cell_with_payload(unsigned payload) const;
  const std::vector<FPP_LINK*>& links() const { return m_link_order; }
  // Makes the cell a member of the merge group.
  void add_cell_to_merge_group(FPP_CELL* cell, unsigned group);

  // The placer's result: the cell at the location (null unplaces it).
  void place(FPP_CELL* cell, FPP_LOCATION* location);

  std::string text() const;
  // The cells and links made after the design had that many, as text() lists them.
  std::string text_since(std::size_t cells, std::size_t links) const;
  // The cells the placer put somewhere, each at its location, after a count of them.
  std::string placed_text() const;
  // Writes text() to the file whole, or leaves no file; answers success.
  bool write(const std::string& file) const;

 private:
  friend class FPP_LINK;
  FPP_LINK* add_link(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination, FPP_SYMBOL destination_port,
                     bool optional);
  std::string m_name;
  std::vector<std::unique_ptr<FPP_CELL>> m_cells;
  std::vector<FPP_CELL*> m_cell_order;
  std::vector<std::unique_ptr<FPP_LINK>> m_links;
  std::vector<FPP_LINK*> m_link_order;
  FPP_PAYLOAD_INDEX<FPP_CELL> m_cell_by_payload;
  // The links whose routes run through a node, one entry per node and link.
  std::unordered_multimap<const FPP_RR_NODE*, FPP_LINK*> m_links_through;
  friend FPP_LINK* fpp_get_a_link_routed_through(const FPP_DESIGN& design, const FPP_RR_NODE* node);
};

// The link whose route runs through the node (null when none), and a link's route.
FPP_LINK* fpp_get_a_link_routed_through(const FPP_DESIGN& design, const FPP_RR_NODE* node);
std::vector<FPP_RR_NODE*> fpp_get_route(const FPP_LINK* link);
// Every route of a link: the stand-in's links have one, none while unrouted.
std::vector<std::vector<FPP_RR_NODE*>> fpp_get_routes(const FPP_LINK* link);

// A constraint the placer could not meet, as the host hands it to the modules.
struct FPP_FAILED_CONSTRAINT {
  enum kind_t { UNMET_REQUIREMENT = 0, FAILED_LINK = 1 };
  int kind = UNMET_REQUIREMENT;
  FPP_SYMBOL requirement;        // unmet requirement: its symbol
  FPP_CELL* cell = nullptr;      // the cell of the failure
  int count = 0;                 // 1 when the failure concerns a single cell
  // A failed link: its cells and ports, and the elements its source and destination
  // stand for (the source may be absent).
  FPP_CELL* link_source = nullptr;
  FPP_SYMBOL link_source_port;
  FPP_CELL* link_destination = nullptr;
  FPP_SYMBOL link_destination_port;
  bool link_source_element_present = false;
  std::string link_source_element_name;
  std::string link_destination_element_name;
  // The locations the failure concerns.
  std::vector<FPP_LOCATION*> locations;
  int location_count() const { return static_cast<int>(locations.size()); }
};

// The explanation of a failed placement that a module hands back. The record owns the
// message it holds at the end. Setting another does not delete the one it replaces: a
// module that replaces its own message frees it first (`release`). The stand-in keeps
// such replaced, unreleased messages apart so tests can see the leak.
class FPP_MSG_OVERRIDE {
 public:
  FPP_MSG_OVERRIDE() = default;
  ~FPP_MSG_OVERRIDE();
  FPP_MSG_OVERRIDE(const FPP_MSG_OVERRIDE&) = delete;
  FPP_MSG_OVERRIDE& operator=(const FPP_MSG_OVERRIDE&) = delete;

  void set_message(MSG_E* message);
  MSG_E* message() const { return m_message; }
  MSG_E* release();
  // The flag after the message: a module raises it for a failure of its own that it
  // explains without a message.
  bool flag() const { return m_flag; }
  void set_flag(bool flag) { m_flag = flag; }

 private:
  MSG_E* m_message = nullptr;
  bool m_flag = false;
};

// The base of every module of the placement framework.
class FPP_MODULE {
 public:
  virtual ~FPP_MODULE() = default;
};

namespace host::fpp {
// Messages that a module replaced in an override record without releasing them.
int orphaned_override_messages();
// Frees them and starts counting again.
void reset();
}  // namespace host::fpp

