#pragma once
// Device route graph library: the routing graph of the die. A route element is known by
// its global id (gid); ids handed to neighbour walks carry bit 31 ("element id" form), and
// the graph accepts both forms.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/runtime/id_hash.h"
#include "host/runtime/ksym.h"
#include "host/runtime/module_context.h"

inline constexpr int DEV_ILLEGAL_GLOBAL_ID = -1;

class DEV_DEVICE;
class UDM_DB;
namespace UDM_ROUTING {
class NODE;
}

inline constexpr std::uint32_t k_dygr_element_bit = 0x80000000u;
// The element-id form of a gid (bit 31 set) and back.
constexpr int dygr_mark_element_id(int gid) {
  return static_cast<int>(static_cast<std::uint32_t>(gid) | k_dygr_element_bit);
}
constexpr int dygr_unmark_element_id(int id) {
  return static_cast<int>(static_cast<std::uint32_t>(id) & ~k_dygr_element_bit);
}

class DYGR_ROUTE_ELEMENT {
 public:
  DYGR_ROUTE_ELEMENT(int gid, int element_enum, int index)
      : m_gid(gid), m_element_enum(element_enum), m_index(index) {}

  int get_gid() const { return m_gid; }
  int get_element_enum() const { return m_element_enum; }  // element kind
  int get_index() const { return m_index; }
  // Where the element lies on the die (0, 0, 0 unless set).
  int get_x() const { return m_x; }
  int get_y() const { return m_y; }
  int get_z() const { return m_z; }
  // Neighbour gids in edge order (plain form).
  const std::vector<int>& get_fanin() const { return m_fanin; }
  const std::vector<int>& get_fanout() const { return m_fanout; }

 private:
  friend class DYGR_ROUTE_INFO;
  int m_gid;
  int m_element_enum;
  int m_index;
  int m_x = 0;
  int m_y = 0;
  int m_z = 0;
  std::vector<int> m_fanin;
  std::vector<int> m_fanout;
};

class ROUTE_FANIN_ITERATOR;
class ROUTE_FANOUT_ITERATOR;

// The graph level an edge belongs to; 1 is the top level.
using DYGR_GRAPH_TYPE = int;

// Where an atom port's route element lies: the placement location, the port kind and the
// port index. Location -1 for a gid that is no port of that direction.
struct DYGR_PORT_LOCATION {
  int location = -1;
  int port_type = -1;
  int port_index = -1;
  friend bool operator==(const DYGR_PORT_LOCATION&, const DYGR_PORT_LOCATION&) = default;
};

class DYGR_BLK_PHYSICAL_IMPLEMENTATION {
 public:
  int get_base_phys_impl_enum() const { return m_base; }
  void set_base_phys_impl_enum(int base) { m_base = base; }

 private:
  int m_base = 0;
};

class DYGR_BLK_SUBBLOCK_INFO {
 public:
  DYGR_BLK_SUBBLOCK_INFO(int element_enum, std::string instance_name)
      : m_element_enum(element_enum), m_instance_name(std::move(instance_name)) {}
  int get_element_enum() const { return m_element_enum; }
  const char* get_instance_name() const { return m_instance_name.c_str(); }

 private:
  int m_element_enum;
  std::string m_instance_name;
};

// The place block a placement location lies in: its die coordinates, its physical
// implementation and the sub-blocks that contain the location, innermost last.
struct DYGR_PLACE_BLOCK {
  int get_x() const { return x; }
  int get_y() const { return y; }
  int x = 0;
  int y = 0;
  int z = 0;
  DYGR_BLK_PHYSICAL_IMPLEMENTATION phys_impl;
  std::vector<DYGR_BLK_SUBBLOCK_INFO> sub_blocks;
};

// The die's place information, by placement location.
class DYGR_PLACE_INFO {
 public:
  // Null for a location without a place block.
  const DYGR_PLACE_BLOCK* get_place_block(int location) const;
  // The sub-block of that kind containing the location; null when none.
  const DYGR_BLK_SUBBLOCK_INFO* get_sub_block(int location, int element_enum) const;
  // The location whose place block lies at (x, y, z); -1 when none.
  int get_location(int x, int y, int z) const;
  // The place elements of a device element type (a bank, ...): locations, in the order
  // they were typed.
  int get_element_count(int element_type) const;
  const std::vector<int>& get_gids(int element_type) const;

  // ---- stand-in: building ----
  // The location's place block at (x, y, z), made when absent (then moved there).
  DYGR_PLACE_BLOCK& place_block(int location, int x, int y, int z = 0);
  void add_sub_block(int location, int element_enum, std::string instance_name);
  // Lists the location (which must have a place block) under a device element type.
  void set_element_type(int location, int element_type);

 private:
  std::map<int, DYGR_PLACE_BLOCK> m_blocks;
  std::map<int, std::vector<int>> m_gids_of_type;
  std::map<std::tuple<int, int, int>, int> m_locations;
};

class DYGR_ROUTE_INFO {
 public:
  // A new element; answers its gid (numbered from 0 in creation order).
  int add_element(int element_enum, int index);
  // An edge `from` -> `to`: appended to from's fan-out and to's fan-in.
  void add_edge(int from, int to);
  // Either id form; null when absent.
  const DYGR_ROUTE_ELEMENT* get_route_element(int gid) const;
  std::size_t size() const { return m_elements.size(); }
  // The element kind of a gid (either form); -1 for none.
  int get_dev_element_from_gid(int gid) const;
  // The gids of every element of a kind, in gid order.
  const std::vector<int>& gids(int element_enum) const;
  void set_element_xyz(int gid, int x, int y, int z = 0);
  // The die's place information.
  const DYGR_PLACE_INFO& get_place_info() const { return m_place_info; }
  DYGR_PLACE_INFO& place_info() { return m_place_info; }

  // The element hierarchy: the parent block of an element (either id form), or
  // DEV_ILLEGAL_GLOBAL_ID. The place side (host/device/dev_place.h) records it for its blocks.
  int get_parent_gid(int gid) const;
  void set_parent_gid(int gid, int parent);
  // The place block an element belongs to: a block itself, or the block whose port it is;
  // DEV_ILLEGAL_GLOBAL_ID for other elements (either id form). The place side records it.
  int get_blc_place_block_gid(int gid) const;
  void set_blc_place_block_gid(int gid, int block);
  // How the place information tells whether a block lies in a place block: mode 0 by the
  // place block's index (-1: it does not), mode 1 by the place block's containment test.
  // The host's graphs have one mode or the other; 0 unless set, and a test may set any.
  int get_place_info_mode() const { return m_place_info_mode; }
  void set_place_info_mode(int mode) { m_place_info_mode = mode; }

  // The design model's follow-to-node lookup: the node a route element leads to, or
  // DEV_ILLEGAL_GLOBAL_ID. The stand-in keeps the table beside the graph.
  void set_follow_to_node_id(int gid, int node_id);
  int follow_to_node_id(int gid) const;

  // Fan-in walk of an element (either id form); mode 0 route graph, 1 design model.
  ROUTE_FANIN_ITERATOR begin_fanin_gids(int gid, int mode = 0) const;
  ROUTE_FANIN_ITERATOR end_fanin_gids(int gid, int mode = 0) const;
  // Fan-out walk of an element (either id form), in edge order.
  ROUTE_FANOUT_ITERATOR begin_fanout_gids(int gid) const;
  ROUTE_FANOUT_ITERATOR end_fanout_gids(int gid) const;

  // ---- placement locations and their ports ----
  // A new placement location of a block of that placed-block type (namespace 12); answers
  // its number (from 0 in creation order).
  int add_location(KSYM block_type);
  // Null for a location that does not exist.
  KSYM get_location_block_type(int location) const;
  // A new route element for an atom port at a location; answers its gid. Kind and index
  // are the element's own (they name it, see get_element_names).
  int add_input_port(int location, int port_type, int port_index, int element_enum, int element_index);
  int add_output_port(int location, int port_type, int port_index, int element_enum, int element_index);
  // The gid of an atom port (plain form), or DEV_ILLEGAL_GLOBAL_ID.
  int get_input_port_gid(int location, int port_type, int port_index) const;
  int get_output_port_gid(int location, int port_type, int port_index) const;
  // The inverse of get_*_port_gid, for either id form.
  DYGR_PORT_LOCATION decode_input_port_gid(int gid) const;
  DYGR_PORT_LOCATION decode_output_port_gid(int gid) const;

  // Named block ICD ports of a location, per direction (1 input, 2 output), in the order
  // added; each stands for an atom port's route element.
  void add_block_icd_port(int location, int direction, std::string name, int gid);
  void get_block_icd_port_names(std::vector<std::string>& names, int location, int direction) const;
  // DEV_ILLEGAL_GLOBAL_ID for a name the location does not have.
  int get_block_icd_port_gid(int location, int direction, const std::string& name) const;

  // ---- the top level ----
  void set_top_level_blc_port(int gid);
  // Either id form.
  bool is_top_level_blc_port(int gid) const;
  // The level of the edge between two elements, given as routing-tree values (either id
  // form); 0 unless set.
  void set_edge_graph(int parent, int child, DYGR_GRAPH_TYPE type);
  DYGR_GRAPH_TYPE get_top_level_graph_from_edge(std::int32_t parent, std::int32_t child, int element_kind) const;
  // The gid of an element id in graph type 0 (the plain gid), or DEV_ILLEGAL_GLOBAL_ID.
  int get_global_id(DYGR_GRAPH_TYPE type, int id) const;

  // ---- element names ----
  // Two names of the elements of a kind and index; false when the graph has none.
  void set_element_names(int element_enum, int index, std::string first, std::string second);
  bool get_element_names(int element_enum, int index, const char*& first, const char*& second) const;
  // The names of the elements of a kind and index as ports: a number and two texts; false
  // when the graph has none.
  void set_element_port_names(int element_enum, int index, int number, std::string first, std::string second);
  bool get_element_port_names(int element_enum, int index, int& number, std::string& first,
                              std::string& second) const;
  // What the block-level description says of an element of a kind and index: the block
  // type it belongs to, its direction text and its port text; false when it says nothing.
  void set_blc_identifiers(int element_enum, int index, int block_type, std::string direction, std::string port);
  bool get_blc_identifiers(int element_enum, int index, int* block_type, std::string* direction,
                           std::string* port) const;

 private:
  // A location's ports of one direction, sorted by (port type, index): a location has a
  // bounded number of ports, and a sorted array keeps the lookups within a cache line or two.
  struct port_entry {
    int port_type;
    int port_index;
    int gid;
  };
  using location_ports = std::vector<port_entry>;
  template <class T>
  using id_pair_map = std::unordered_map<std::pair<int, int>, T, host::id_pair_hash>;
  int add_port(std::vector<location_ports>& ports, std::vector<DYGR_PORT_LOCATION>& decoded, int location,
               int port_type, int port_index, int element_enum, int element_index);
  static int find_port(const std::vector<location_ports>& ports, int location, int port_type, int port_index);
  static DYGR_PORT_LOCATION decode(const std::vector<DYGR_PORT_LOCATION>& decoded, int gid);
  static int gid_value(const std::vector<int>& table, int gid);
  std::size_t element_id(int gid) const;
  void set_gid_value(std::vector<int>& table, int gid, int value);

  std::deque<DYGR_ROUTE_ELEMENT> m_elements;  // by gid; references stay valid as it grows
  std::vector<int> m_parents;  // by gid, as the two below
  std::vector<int> m_place_blocks;
  int m_place_info_mode = 0;
  std::vector<int> m_follow_to_node;
  std::vector<KSYM> m_locations;
  std::vector<location_ports> m_input_ports;  // by location
  std::vector<location_ports> m_output_ports;
  std::vector<DYGR_PORT_LOCATION> m_input_decoded;  // by gid
  std::vector<DYGR_PORT_LOCATION> m_output_decoded;
  id_pair_map<std::vector<std::pair<std::string, int>>> m_icd_ports;  // (location, dir)
  std::vector<bool> m_top_level_ports;  // by gid: asked for every element a search meets
  id_pair_map<DYGR_GRAPH_TYPE> m_edge_graphs;
  id_pair_map<std::pair<std::string, std::string>> m_element_names;
  id_pair_map<std::tuple<int, std::string, std::string>> m_element_port_names;
  id_pair_map<std::tuple<int, std::string, std::string>> m_blc_identifiers;
  std::map<int, std::vector<int>> m_gids_of_kind;
  DYGR_PLACE_INFO m_place_info;
};

// From route elements to the design model's routing nodes of a device (devices with
// device trait 44 describe their routing in the design model).
class DYGR_UDM_TRANSLATOR {
 public:
  // A shared reference to the translator of the device's design model; the caller
  // releases it by dropping it. `options` is unused.
  static std::shared_ptr<const DYGR_UDM_TRANSLATOR> obtain(const DEV_DEVICE* device, const void* options);
  explicit DYGR_UDM_TRANSLATOR(std::shared_ptr<const UDM_DB> udm);
  ~DYGR_UDM_TRANSLATOR();
  DYGR_UDM_TRANSLATOR(const DYGR_UDM_TRANSLATOR&) = delete;
  DYGR_UDM_TRANSLATOR& operator=(const DYGR_UDM_TRANSLATOR&) = delete;
  // Either id form; null when the element has no routing node.
  const UDM_ROUTING::NODE* get_udm_routing_node(int gid) const;

 private:
  std::shared_ptr<const UDM_DB> m_udm;
};

namespace host::dygr {
// Translators obtained and not yet released (leak check of callers).
int live_udm_translators();
}  // namespace host::dygr

// Walks the fan-out of one route element. Dereferencing answers an element id (bit 31
// set).
class ROUTE_FANOUT_ITERATOR {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = int;

  ROUTE_FANOUT_ITERATOR(const DYGR_ROUTE_ELEMENT* element, std::size_t index) : m_element(element), m_index(index) {}
  int operator*() const { return dygr_mark_element_id(m_element->get_fanout()[m_index]); }
  ROUTE_FANOUT_ITERATOR& operator++() {
    ++m_index;
    return *this;
  }
  void operator++(int) { ++m_index; }
  friend bool operator==(const ROUTE_FANOUT_ITERATOR& a, const ROUTE_FANOUT_ITERATOR& b) {
    return a.m_element == b.m_element && a.m_index == b.m_index;
  }

 private:
  const DYGR_ROUTE_ELEMENT* m_element;
  std::size_t m_index;
};

// The route graph of a die, as the device's die information hands it out.
class DYGR_DIE_INFO {
 public:
  explicit DYGR_DIE_INFO(DYGR_ROUTE_INFO* route_info = nullptr) : m_route_info(route_info) {}
  DYGR_ROUTE_INFO* get_route_info() const { return m_route_info; }
  // The place information of the die's route graph; null without one.
  const DYGR_PLACE_INFO* get_place_info() const { return m_route_info ? &m_route_info->get_place_info() : nullptr; }
  void set_route_info(DYGR_ROUTE_INFO* route_info) { m_route_info = route_info; }

 private:
  DYGR_ROUTE_INFO* m_route_info;
};

// Walks the fan-in of one route element. Dereferencing answers an element id (bit 31
// set): mode 0 the fan-in gid at the current index, mode 1 the node id the design model
// follows that fan-in to. Other modes are an internal error.
class ROUTE_FANIN_ITERATOR {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = int;

  ROUTE_FANIN_ITERATOR(const DYGR_ROUTE_INFO* info, const DYGR_ROUTE_ELEMENT* element, int mode,
                       std::size_t index = 0)
      : m_info(info), m_element(element), m_mode(mode), m_index(index) {}

  int operator*() const {
    if (m_mode != 0 && m_mode != 1) HOST_INTERNAL_ERROR("Unhandled mode");
    if (!(m_element && m_index < m_element->get_fanin().size()))
      HOST_INTERNAL_ERROR("fan-in index past the end");
    const int fanin = m_element->get_fanin()[m_index];
    return dygr_mark_element_id(m_mode == 0 ? fanin : m_info->follow_to_node_id(fanin));
  }
  ROUTE_FANIN_ITERATOR& operator++() {
    ++m_index;
    return *this;
  }
  void operator++(int) { ++m_index; }
  std::size_t get_index() const { return m_index; }
  friend bool operator==(const ROUTE_FANIN_ITERATOR& a, const ROUTE_FANIN_ITERATOR& b) {
    return a.m_element == b.m_element && a.m_index == b.m_index;
  }

 private:
  const DYGR_ROUTE_INFO* m_info;
  const DYGR_ROUTE_ELEMENT* m_element;
  int m_mode;
  std::size_t m_index;
};
