#pragma once
// The place side of the device route graph library, and the pad facts of the current
// device, as the periphery modules see them.
//
// Place blocks (sites, IO clusters, buffers, pads, sub-blocks) and routing elements are
// elements of one route graph (DYGR_ROUTE_INFO), so they share its global ids (gids). A
// block is also a placement location of the route graph (of the placed-block type of its
// element's name), and its ports are that location's ports, so the route graph tells
// which block port a routing element belongs to. A block has an element kind, an instance
// name, a parent and ordered sub-blocks, x/y coordinates and a physical implementation
// whose port descriptions list the routing elements of each of the block's ports by index.
// The route graph knows each block's and each port element's place block and coordinates
// (those of the block).
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/device/dev.h"
#include "host/device/dygr.h"

// Element kinds. The host numbers them; the names are the placement symbols of the
// kinds that the placement core models (PCC_TRANSLATOR::symbol). Numbers from 9000 up
// are the stand-in's own, for kinds the modules reach only through symbols.
enum DEV_ELEMENT_ENUM : int {
  DEV_ELEMENT_INVALID = -1,
  DEV_ELEMENT_IO_IBUF = 646,
  DEV_ELEMENT_IO_OBUF = 647,
  DEV_ELEMENT_RE_FANOUT = 903,  // routing elements the modules search in fan-out
  DEV_ELEMENT_RE_FANIN = 905,   // ... and in fan-in
  DEV_ELEMENT_IOPLL = 1381,
  DEV_ELEMENT_IO_TILE = 1393,
  DEV_ELEMENT_REFCLK_INPUT = 1535,
  DEV_ELEMENT_SPINE_TAP = 1853,
  DEV_ELEMENT_LOGICAL_PLL = 2922,
  DEV_ELEMENT_IO96 = 2967,
  DEV_ELEMENT_MPFE = 3295,
  DEV_ELEMENT_IO_CLUSTER = 9001,
  DEV_ELEMENT_IO_PAD = 9002,
  DEV_ELEMENT_IO_BANK = 9003,
  DEV_ELEMENT_IOPLL_REFCLK_SELECT = 9004,  // a sub-block of an IOPLL site that gets a location
  DEV_ELEMENT_IOPLL_COUNTER = 9005,        // a sub-block of an IOPLL site that gets none
  // The generation-9 reference-clock tree: its blocks, the routing elements next to their
  // input and output ports, and the core's routing elements in an IO96 bank.
  DEV_ELEMENT_REFTREE_BAL = 9006,
  DEV_ELEMENT_REFTREE_BAL_INPUT = 9007,
  DEV_ELEMENT_REFTREE_BAL_OUTPUT = 9008,
  DEV_ELEMENT_IO96_RE = 9009,
  DEV_ELEMENT_BYTE = 9010,                // an IO96B bank's byte block
  DEV_ELEMENT_COMPENSATION_BLOCK = 9011,  // an IO96B bank's compensation block
};
// The element's name, or null for a kind the placement core does not model.
const char* dev_element_name(int element);
// The element kind of a name, or DEV_ELEMENT_INVALID.
int dev_element_of_name(const char* name);

// The current device's description of an element kind the placement core models.
// String data 0 is the element's name, 2 its description text (the stand-in's: the name
// with blanks for underscores); other fields answer null.
class DEV_ELEMENT_DESC {
 public:
  // Null for a kind the core does not model.
  static const DEV_ELEMENT_DESC* get(int element);
  const char* get_string_data(int field) const;

 private:
  explicit DEV_ELEMENT_DESC(int element);
  int m_element;
  std::string m_description;
};

// Kinds of port descriptions.
inline constexpr int DEV_PORT_DESC_OUTPUT = 1;
inline constexpr int DEV_PORT_DESC_INPUT = 2;

// One port of a physical implementation: its routing elements by port index; an index
// without one holds DEV_ILLEGAL_GLOBAL_ID.
struct DEV_PORT_DESC {
  int type;
  int port;
  std::vector<int> gids;
};

struct DEV_PHYS_IMPL {
  int base = 0;  // base physical implementation
  std::vector<DEV_PORT_DESC> ports;
};

struct DEV_PLACE_BLOCK {
  // The place block's index: its position among the blocks, or -1 when the block lies in
  // no place block. The containment test answers the same by a flag of its own (the
  // route graph's place-info mode says which one the host asks).
  bool is_contained() const { return contained; }
  int index = -1;
  bool contained = true;

  int gid = DEV_ILLEGAL_GLOBAL_ID;
  int element = -1;
  std::string instance_name;
  int parent = DEV_ILLEGAL_GLOBAL_ID;
  std::vector<int> sub_blocks;
  std::size_t sibling = 0;  // its position among its parent's sub-blocks
  int x = 0;
  int y = 0;
  const DEV_PHYS_IMPL* phys_impl = nullptr;
};

// The block port a routing element belongs to.
struct DEV_PORT_OWNER {
  int block = DEV_ILLEGAL_GLOBAL_ID;
  bool input = false;
  int port = -1;
  int index = -1;
};

class DEV_PLACE_INFO {
 public:
  // Blocks and routing elements are added to `route` as they are built.
  explicit DEV_PLACE_INFO(DYGR_ROUTE_INFO& route) : m_route(route) {}
  DEV_PLACE_INFO(const DEV_PLACE_INFO&) = delete;
  DEV_PLACE_INFO& operator=(const DEV_PLACE_INFO&) = delete;

  DYGR_ROUTE_INFO& route_info() const { return m_route; }

  // ---- queries ----
  // Blocks of an element kind, in graph (creation) order: the stored list, which callers
  // read per site, so it is not copied; it grows as blocks of the kind are added.
  const std::vector<int>& blocks_of_element(int element) const;
  // Blocks of a placed-block type (namespace 12: the element's name), in graph order.
  std::vector<int> blocks_of_type(KSYM block_type) const;
  const DEV_PLACE_BLOCK* place_block(int gid) const;
  int element_of(int gid) const;  // DEV_ELEMENT_INVALID when no block
  // Sub-blocks one by one; DEV_ILLEGAL_GLOBAL_ID after the last.
  int first_sub_block(int gid) const;
  int next_sub_block(int gid) const;
  // Child blocks of an element kind (all for DEV_ELEMENT_INVALID); answers their count.
  int get_child_blocks(int parent, int element, std::vector<int>* out) const;
  // The nearest block of the kind at or above the gid, or DEV_ILLEGAL_GLOBAL_ID.
  int ancestor_block(int gid, int element) const;
  int top_level_place_block(int gid) const;
  // The block at a route-graph placement location (an atom's location index), or
  // DEV_ILLEGAL_GLOBAL_ID.
  int block_at_location(int location) const;

  // The block port a routing element belongs to; block DEV_ILLEGAL_GLOBAL_ID when none.
  DEV_PORT_OWNER port_owner(int re) const;
  // The name of a routing element: "<block instance name>.<port symbol>[<index>]" for a
  // block port's element, "RE_<gid>" for any other.
  std::string route_element_name(int re) const;
  // The block of the kind that owns the routing element (the owner or a block above it).
  int block_of_route_element(int re, int element) const;
  // Routing elements of a block's input ports of one kind, valid ones only, and of its
  // output ports with invalid ones kept as DEV_ILLEGAL_GLOBAL_ID; in port-index order.
  std::vector<int> input_port_elements(int block, int port) const;
  std::vector<int> output_port_elements(int block, int port) const;
  // Routing elements of element kind `kind` within `depth` edges of fan-in (fan-out) from
  // `re`, nearest first, each once. With an owner element, only those that belong to a
  // block of that kind through the given output (fan-in) or input (fan-out) port.
  std::vector<int> search_fanin(int re, int kind, int depth, int owner_element, int owner_port) const;
  std::vector<int> search_fanout(int re, int kind, int depth, int owner_element, int owner_port) const;

  // ---- builders ----
  int add_block(int element, std::string instance_name, int parent = DEV_ILLEGAL_GLOBAL_ID, int x = 0, int y = 0);
  void set_base_phys_impl(int block, int base);
  // The block's place-block index (-1: in no place block) and its containment test's answer.
  void set_place_index(int block, int index);
  void set_contained(int block, bool contained);
  // A port of `width` routing elements of kind `kind` that belong to the block; answers
  // the gid of index 0 (index i is that gid + i).
  int add_port(int block, bool input, int port, int width, int kind);
  // Leaves index `index` of a port without a routing element.
  void drop_port_element(int block, bool input, int port, int index);
  int add_route_element(int kind);
  // The x of the die's zipper in the row at y (0 for a row without one).
  void set_zipper_x(int y, int x) { m_zipper_x[y] = x; }
  int zipper_x(int y) const;
  // An edge, added once.
  void connect(int from, int to);
  // A chain from `from` to `to` through `hops` - 1 new routing elements of `kind`.
  void connect_through(int from, int to, int hops, int kind);

 private:
  DEV_PLACE_BLOCK& block(int gid);
  int slot_of(int gid) const;  // -1: no block
  int location_of_block(int gid) const;
  std::vector<int> search(int re, bool fanin, int kind, int depth, int owner_element, int owner_port) const;

  DYGR_ROUTE_INFO& m_route;
  // Blocks in creation order (references stay valid as it grows), found through a slot
  // per route-element gid: gids are dense, and blocks are read on every hot path.
  std::deque<DEV_PLACE_BLOCK> m_blocks;
  std::vector<int> m_block_slots;
  std::unordered_map<int, std::vector<int>> m_blocks_of_element;  // in graph order
  std::unordered_map<int, DEV_PHYS_IMPL> m_phys_impls;  // by block; nodes stay put
  // By gid and by route-graph location, both dense: read on every port search.
  std::vector<int> m_location_of_block;
  std::vector<int> m_block_of_location;
  std::vector<bool> m_dropped;  // by gid: port elements left out of their port
  std::map<int, int> m_zipper_x;  // by row
};

// A pad of the device. String datum 6 is its name, "P<number>X<x>Y<y>"; other fields
// answer null.
class DEV_PAD {
 public:
  DEV_PAD(int gid, int number, int x, int y);
  int gid() const { return m_gid; }
  const char* get_string_data(int field) const;

 private:
  int m_gid;
  std::string m_name;
};

// Pad facts: boolean attributes of pads by gid, and the current device's IO standards.
class DEV_PAD_INFO {
 public:
  // The current device's default description of an IO standard; null when there is no
  // current device or it has none.
  static const DEV_IO_STANDARD_DESC* get_default_desc_for_io_standard(DEV_IO_STANDARD_ENUM standard);

  // Whether the pad has the attribute; `value` receives it when it has.
  bool get_bool_attribute(int pad, int attribute, bool& value) const;
  void set_bool_attribute(int pad, int attribute, bool value) { m_bools[{pad, attribute}] = value; }

  // The pad of the block gid, or null.
  const DEV_PAD* get_pad_by_global_id(int gid) const;
  void add_pad(int gid, int number, int x, int y) { m_pads.insert_or_assign(gid, DEV_PAD(gid, number, x, y)); }

 private:
  std::map<std::pair<int, int>, bool> m_bools;
  std::map<int, DEV_PAD> m_pads;
};
