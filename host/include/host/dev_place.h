#pragma once
// The place side of the device route graph library, and the die and pad facts of the
// current device, as the periphery modules see them.
//
// Place blocks (sites, IO clusters, buffers, pads, sub-blocks) and routing elements share
// one space of global ids (gids). A block has an element kind, an instance name, a parent
// and ordered sub-blocks, x/y coordinates and a physical implementation whose port
// descriptions list the routing elements of each of the block's ports. A routing element
// has a kind, fan-in and fan-out edges, and may belong to a block through one port.
#include <map>
#include <set>
#include <string>
#include <vector>

inline constexpr unsigned DEV_ILLEGAL_GLOBAL_ID = 0xFFFFFFFFu;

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
};
// The element's name, or null for a kind the placement core does not model.
const char* dev_element_name(int element);

// Kinds of port descriptions.
inline constexpr int DEV_PORT_DESC_OUTPUT = 1;
inline constexpr int DEV_PORT_DESC_INPUT = 2;

// One port of a physical implementation: its routing elements are the gids
// first_gid .. first_gid + count - 1, by port index; a gid of the range that names no
// routing element is not valid.
struct DEV_PORT_DESC {
  int type;
  int port;
  unsigned first_gid;
  unsigned count;
};

struct DEV_PHYS_IMPL {
  int base = 0;  // base physical implementation
  std::vector<DEV_PORT_DESC> ports;
};

struct DEV_PLACE_BLOCK {
  unsigned gid = DEV_ILLEGAL_GLOBAL_ID;
  int element = -1;
  std::string instance_name;
  unsigned parent = DEV_ILLEGAL_GLOBAL_ID;
  std::vector<unsigned> sub_blocks;
  int x = 0;
  int y = 0;
  const DEV_PHYS_IMPL* phys_impl = nullptr;
};

struct DEV_ROUTE_ELEMENT {
  unsigned gid = DEV_ILLEGAL_GLOBAL_ID;
  int kind = -1;
  std::vector<unsigned> fanins;
  std::vector<unsigned> fanouts;
  // The block port it belongs to, if any.
  unsigned owner_block = DEV_ILLEGAL_GLOBAL_ID;
  bool owner_input = false;
  int owner_port = -1;
  int owner_index = -1;
};

class DEV_PLACE_INFO {
 public:
  DEV_PLACE_INFO() = default;
  DEV_PLACE_INFO(const DEV_PLACE_INFO&) = delete;
  DEV_PLACE_INFO& operator=(const DEV_PLACE_INFO&) = delete;

  // ---- queries ----
  // Blocks of an element kind, in graph (creation) order.
  std::vector<unsigned> blocks_of_element(int element) const;
  const DEV_PLACE_BLOCK* place_block(unsigned gid) const;
  int element_of(unsigned gid) const;  // DEV_ELEMENT_INVALID when no block
  // Sub-blocks one by one; DEV_ILLEGAL_GLOBAL_ID after the last.
  unsigned first_sub_block(unsigned gid) const;
  unsigned next_sub_block(unsigned gid) const;
  // Child blocks of an element kind (all for DEV_ELEMENT_INVALID); answers their count.
  int get_child_blocks(unsigned parent, int element, std::vector<unsigned>* out) const;
  // The nearest block of the kind above the gid (itself included), or DEV_ILLEGAL_GLOBAL_ID.
  unsigned ancestor_block(unsigned gid, int element) const;
  unsigned top_level_place_block(unsigned gid) const;

  const DEV_ROUTE_ELEMENT* route_element(unsigned gid) const;
  // The block of the kind that owns the routing element (the owner or a block above it).
  unsigned block_of_route_element(unsigned re, int element) const;
  // Valid routing elements of a block's ports of one kind, in port-index order. The
  // output form keeps invalid gids of the range as DEV_ILLEGAL_GLOBAL_ID.
  std::vector<unsigned> input_port_elements(unsigned block, int port) const;
  std::vector<unsigned> output_port_elements(unsigned block, int port) const;
  // Routing elements of `kind` reached within `depth` edges of fan-in (fan-out) from `re`,
  // nearest first, each once. With an owner element, only those that belong to a block of
  // that kind through the given output (fan-in) or input (fan-out) port.
  std::vector<unsigned> search_fanin(unsigned re, int kind, int depth, int owner_element, int owner_port) const;
  std::vector<unsigned> search_fanout(unsigned re, int kind, int depth, int owner_element, int owner_port) const;

  // ---- builders ----
  unsigned add_block(int element, std::string instance_name, unsigned parent = DEV_ILLEGAL_GLOBAL_ID, int x = 0,
                     int y = 0);
  void set_base_phys_impl(unsigned block, int base);
  // A port of `width` routing elements of `kind` that belong to the block; answers the
  // first gid (index i is first + i).
  unsigned add_port(unsigned block, bool input, int port, unsigned width, int kind);
  // Removes a routing element (its gid stays in its port's range, as an invalid one).
  void remove_route_element(unsigned gid);
  unsigned add_route_element(int kind);
  void connect(unsigned from, unsigned to);
  // A chain from `from` to `to` through `hops` - 1 new routing elements of `kind`.
  void connect_through(unsigned from, unsigned to, int hops, int kind);

 private:
  unsigned next_gid() { return m_next_gid++; }
  DEV_PLACE_BLOCK& block(unsigned gid);
  std::vector<unsigned> search(unsigned re, bool fanin, int kind, int depth, int owner_element, int owner_port) const;

  unsigned m_next_gid = 100;
  std::map<unsigned, DEV_PLACE_BLOCK> m_blocks;
  std::vector<unsigned> m_block_order;
  std::map<unsigned, DEV_PHYS_IMPL> m_phys_impls;  // by block
  std::map<unsigned, DEV_ROUTE_ELEMENT> m_route_elements;
};

// Die facts: which kinds of route information are loaded, and which gids the die enables.
class DEV_DIE_INFO {
 public:
  static constexpr int ROUTE_INFO = 2;

  bool is_loaded(int info_kind) const { return m_loaded.count(info_kind) != 0; }
  void load(int info_kind, const char* name);
  bool is_global_id_enabled(unsigned gid) const { return m_disabled.count(gid) == 0; }

  // ---- builders and records ----
  void set_loaded(int info_kind, bool loaded);
  void disable_global_id(unsigned gid) { m_disabled.insert(gid); }
  // The load calls, "kind:name".
  const std::vector<std::string>& load_calls() const { return m_load_calls; }

 private:
  std::set<int> m_loaded;
  std::set<unsigned> m_disabled;
  std::vector<std::string> m_load_calls;
};

// Pad facts: boolean attributes of pads by gid.
class DEV_PAD_INFO {
 public:
  // Whether the pad has the attribute; `value` receives it when it has.
  bool get_bool_attribute(unsigned pad, int attribute, bool& value) const;
  void set_bool_attribute(unsigned pad, int attribute, bool value) { m_bools[{pad, attribute}] = value; }

 private:
  std::map<std::pair<unsigned, int>, bool> m_bools;
};
