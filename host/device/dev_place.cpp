/*
 * Builds placed blocks and their ports into a shared route graph, and answers structural questions
 * about them. The builders register each block as both a route-graph element and a placement
 * location, then record it in dense side tables indexed by gid and by location. The queries read
 * only those tables and the route graph. A block must be added before its ports, its physical
 * implementation or its children, because all of them find it through its slot. The owner of a
 * routing element is found by decoding its gid into a location and mapping that location back to a
 * block. Searches walk fan-in or fan-out breadth-first and filter by element kind and owning port.
 */
#include "host/device/dev_place.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include "host/device/dsym.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"

namespace {
// Reports the failed condition text under the "DEV" tag with this file and the caller's line, then
// does not return.
[[noreturn]] void dev_internal_error(const char* text, int line) {
  MSG_INTERNAL_ERROR::report(text, "DEV", __FILE__, line);
}
// The do/while(0) wrapper makes the macro behave as a single statement inside an unbraced if/else.
#define DEV_ASSERT(cond) \
  do { if (!(cond)) dev_internal_error(#cond, __LINE__); } while (0)
}  // namespace

namespace {
struct element_name {
  int element;
  const char* name;
};
// Lookups scan this table linearly in both directions. Kinds left out of it, such as
// DEV_ELEMENT_IOPLL_COUNTER, have no name and no description.
constexpr element_name k_element_names[] = {
    {DEV_ELEMENT_IO_IBUF, "IO_IBUF"},
    {DEV_ELEMENT_IO_OBUF, "IO_OBUF"},
    {DEV_ELEMENT_IOPLL, "IOPLL"},
    {DEV_ELEMENT_IO_TILE, "IO_TILE"},
    {DEV_ELEMENT_REFCLK_INPUT, "REFCLK_INPUT"},
    {DEV_ELEMENT_SPINE_TAP, "SPINE_TAP"},
    {DEV_ELEMENT_LOGICAL_PLL, "LOGICAL_PLL"},
    {DEV_ELEMENT_IO96, "IO96"},
    {DEV_ELEMENT_MPFE, "MPFE"},
    {DEV_ELEMENT_IO_CLUSTER, "IO_CLUSTER"},
    {DEV_ELEMENT_IO_PAD, "IO_PAD"},
    {DEV_ELEMENT_IO_BANK, "IO_BANK"},
    {DEV_ELEMENT_IOPLL_REFCLK_SELECT, "IOPLL_REFCLK_SELECT"},
    {DEV_ELEMENT_REFTREE_BAL, "REFTREE_BAL"},
    {DEV_ELEMENT_REFTREE_BAL_INPUT, "REFTREE_BAL_INPUT"},
    {DEV_ELEMENT_REFTREE_BAL_OUTPUT, "REFTREE_BAL_OUTPUT"},
    {DEV_ELEMENT_IO96_RE, "IO96_RE"},
    {DEV_ELEMENT_BYTE, "BYTE"},
    {DEV_ELEMENT_COMPENSATION_BLOCK, "COMPENSATION_BLOCK"},
};
}  // namespace

const char* dev_element_name(int element) {
  for (const element_name& e : k_element_names)
    if (e.element == element) return e.name;
  return nullptr;
}

int dev_element_of_name(const char* name) {
  if (!name) return DEV_ELEMENT_INVALID;
  for (const element_name& e : k_element_names)
    if (std::string_view(e.name) == name) return e.element;
  return DEV_ELEMENT_INVALID;
}

// Only get() calls this, and get() has already checked that the name exists, so the string is
// never built from null. For example, "IO_IBUF" becomes "IO IBUF".
DEV_ELEMENT_DESC::DEV_ELEMENT_DESC(int element) : m_element(element), m_description(dev_element_name(element)) {
  std::replace(m_description.begin(), m_description.end(), '_', ' ');
}

const DEV_ELEMENT_DESC* DEV_ELEMENT_DESC::get(int element) {
  // The map is heap-allocated and never freed, so returned pointers stay valid even during static
  // destruction. Each description is built once, on first request, and unique_ptr keeps its
  // address stable as the map grows.
  static auto& descriptions = *new std::map<int, std::unique_ptr<DEV_ELEMENT_DESC>>;
  if (!dev_element_name(element)) return nullptr;
  auto& d = descriptions[element];
  if (!d) d.reset(new DEV_ELEMENT_DESC(element));
  return d.get();
}

// Only fields 0 and 2 carry data; every other field number answers null.
const char* DEV_ELEMENT_DESC::get_string_data(int field) const {
  switch (field) {
    case 0: return dev_element_name(m_element);
    case 2: return m_description.c_str();
    default: return nullptr;
  }
}

// ---- place info queries -------------------------------------------------------------------

const std::vector<int>& DEV_PLACE_INFO::blocks_of_element(int element) const {
  // Returning a static empty list lets callers hold the reference for unknown kinds without a
  // dangling result.
  static const std::vector<int> k_none;
  const auto it = m_blocks_of_element.find(element);
  return it == m_blocks_of_element.end() ? k_none : it->second;
}

// Scans every block on each call and asks the route graph for the type of each block's location,
// so the cost grows with the total block count.
std::vector<int> DEV_PLACE_INFO::blocks_of_type(KSYM block_type) const {
  std::vector<int> out;
  for (const DEV_PLACE_BLOCK& b : m_blocks)
    if (m_route.get_location_block_type(location_of_block(b.gid)) == block_type) out.push_back(b.gid);
  return out;
}

int DEV_PLACE_INFO::slot_of(int gid) const {
  // A negative gid is rejected here before the size_t cast; -1 is also the fallback passed to the
  // table lookup.
  return gid < 0 ? -1 : host::value_at(m_block_slots, static_cast<std::size_t>(gid), -1);
}

const DEV_PLACE_BLOCK* DEV_PLACE_INFO::place_block(int gid) const {
  const int slot = slot_of(gid);
  return slot < 0 ? nullptr : &m_blocks[static_cast<std::size_t>(slot)];
}

int DEV_PLACE_INFO::element_of(int gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  return b ? b->element : DEV_ELEMENT_INVALID;
}

int DEV_PLACE_INFO::first_sub_block(int gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  return b && !b->sub_blocks.empty() ? b->sub_blocks.front() : DEV_ILLEGAL_GLOBAL_ID;
}

// Uses the sibling position stored by add_block. For a parent with sub-blocks [7, 9, 12], block 9
// (sibling 1) yields 12, while block 12 (sibling 2) fails the bound 3 >= 3 and ends the walk. A
// block with no parent also ends it.
int DEV_PLACE_INFO::next_sub_block(int gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  const DEV_PLACE_BLOCK* parent = b ? place_block(b->parent) : nullptr;
  if (!parent || b->sibling + 1 >= parent->sub_blocks.size()) return DEV_ILLEGAL_GLOBAL_ID;
  return parent->sub_blocks[b->sibling + 1];
}

// Appends to out without clearing it. The matching count is returned even when out is null.
int DEV_PLACE_INFO::get_child_blocks(int parent, int element, std::vector<int>* out) const {
  const DEV_PLACE_BLOCK* b = place_block(parent);
  int count = 0;
  if (!b) return 0;
  for (int child : b->sub_blocks) {
    if (element != DEV_ELEMENT_INVALID && element_of(child) != element) continue;
    ++count;
    if (out) out->push_back(child);
  }
  return count;
}

// The walk starts at gid itself, so a block of the requested kind answers its own gid. Each block
// visited counts as one unit of work.
int DEV_PLACE_INFO::ancestor_block(int gid, int element) const {
  for (const DEV_PLACE_BLOCK* b = place_block(gid); b; b = place_block(b->parent)) {
    host::work::count_list_nodes(1);
    if (b->element == element) return b->gid;
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

int DEV_PLACE_INFO::block_at_location(int location) const {
  return host::value_at(m_block_of_location, static_cast<std::size_t>(location), DEV_ILLEGAL_GLOBAL_ID);
}

int DEV_PLACE_INFO::top_level_place_block(int gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  if (!b) return DEV_ILLEGAL_GLOBAL_ID;
  while (const DEV_PLACE_BLOCK* up = place_block(b->parent)) b = up;
  return b->gid;
}

int DEV_PLACE_INFO::location_of_block(int gid) const {
  return host::value_at(m_location_of_block, static_cast<std::size_t>(gid), -1);
}

// A dropped port element answers an empty owner. The input decoding is tried first, and a
// non-negative location marks an input port; otherwise the output decoding is used. A location
// with no block resets the result to the default owner.
DEV_PORT_OWNER DEV_PLACE_INFO::port_owner(int re) const {
  DEV_PORT_OWNER owner;
  if (host::value_at(m_dropped, static_cast<std::size_t>(re), false)) return owner;
  DYGR_PORT_LOCATION at = m_route.decode_input_port_gid(re);
  owner.input = at.location >= 0;
  if (!owner.input) at = m_route.decode_output_port_gid(re);
  owner.block = block_at_location(at.location);
  if (owner.block == DEV_ILLEGAL_GLOBAL_ID) return DEV_PORT_OWNER{};
  owner.port = at.port_type;
  owner.index = at.port_index;
  return owner;
}

// Port elements get names like "<instance>.<port symbol>[3]". Any element without an owning block
// gets "RE_<gid>", for example "RE_42".
std::string DEV_PLACE_INFO::route_element_name(int re) const {
  const DEV_PORT_OWNER owner = port_owner(re);
  const DEV_PLACE_BLOCK* b = place_block(owner.block);
  if (!b) return fmt::format("RE_{}", re);
  return fmt::format("{}.{}[{}]", b->instance_name, dsym_port_type_symbol(owner.input, owner.port).cname(), owner.index);
}

int DEV_PLACE_INFO::block_of_route_element(int re, int element) const {
  return ancestor_block(port_owner(re).block, element);
}

// Dropped indexes are skipped here, whereas output_port_elements keeps them as
// DEV_ILLEGAL_GLOBAL_ID. Several descriptions with the same port number are concatenated in the
// order they were added.
std::vector<int> DEV_PLACE_INFO::input_port_elements(int block, int port) const {
  std::vector<int> out;
  const DEV_PLACE_BLOCK* b = place_block(block);
  if (!b || !b->phys_impl) return out;
  for (const DEV_PORT_DESC& d : b->phys_impl->ports)
    if (d.type == DEV_PORT_DESC_INPUT && d.port == port)
      for (int gid : d.gids)
        if (gid != DEV_ILLEGAL_GLOBAL_ID) out.push_back(gid);
  return out;
}

std::vector<int> DEV_PLACE_INFO::output_port_elements(int block, int port) const {
  std::vector<int> out;
  const DEV_PLACE_BLOCK* b = place_block(block);
  if (!b || !b->phys_impl) return out;
  for (const DEV_PORT_DESC& d : b->phys_impl->ports)
    if (d.type == DEV_PORT_DESC_OUTPUT && d.port == port) out.insert(out.end(), d.gids.begin(), d.gids.end());
  return out;
}

// Breadth-first search. The start element is marked visited, so it is never reported, and a start
// that is not in the graph answers empty. Every known neighbour is enqueued before the kind
// filter, so the walk passes through elements of other kinds. With an owner filter, a fan-in
// search keeps only output-port owners and a fan-out search keeps only input-port owners.
std::vector<int> DEV_PLACE_INFO::search(int re, bool fanin, int kind, int depth, int owner_element,
                                        int owner_port) const {
  std::vector<int> found;
  if (!m_route.get_route_element(re)) return found;
  host::small_id_set<int> visited(re);
  host::search_queue<std::pair<int, int>> queue{{re, 0}};
  for (; !queue.empty(); queue.pop_front()) {
    const auto [at, level] = queue.front();
    host::work::count_list_nodes(1);
    // Elements at the depth limit are reported but not expanded. With depth 2, the start's
    // neighbours are at level 1 and their neighbours at level 2, which stop the walk. Depth 0
    // finds nothing, and a negative depth never matches, so the walk covers everything reachable.
    if (level == depth) continue;
    const DYGR_ROUTE_ELEMENT* r = m_route.get_route_element(at);
    for (int next : fanin ? r->get_fanin() : r->get_fanout()) {
      if (!visited.insert(next)) continue;
      const DYGR_ROUTE_ELEMENT* n = m_route.get_route_element(next);
      if (!n) continue;
      queue.emplace_back(next, level + 1);
      if (n->get_element_enum() != kind) continue;
      if (owner_element != DEV_ELEMENT_INVALID) {
        const DEV_PORT_OWNER owner = port_owner(next);
        if (element_of(owner.block) != owner_element || owner.input == fanin || owner.port != owner_port) continue;
      }
      found.push_back(next);
    }
  }
  return found;
}

std::vector<int> DEV_PLACE_INFO::search_fanin(int re, int kind, int depth, int owner_element, int owner_port) const {
  return search(re, true, kind, depth, owner_element, owner_port);
}

std::vector<int> DEV_PLACE_INFO::search_fanout(int re, int kind, int depth, int owner_element, int owner_port) const {
  return search(re, false, kind, depth, owner_element, owner_port);
}

// ---- place info builders ------------------------------------------------------------------

DEV_PLACE_BLOCK& DEV_PLACE_INFO::block(int gid) {
  // Mutating access to a block. The builders depend on this assertion to fail loudly on a gid that
  // has no block.
  const int slot = slot_of(gid);
  DEV_ASSERT(slot >= 0);
  return m_blocks[static_cast<std::size_t>(slot)];
}

// The location's placed-block type is the element's name when it has one; for example,
// DEV_ELEMENT_IOPLL_COUNTER has none and gets "ELEMENT_9005".
int DEV_PLACE_INFO::add_block(int element, std::string instance_name, int parent, int x, int y) {
  if (parent != DEV_ILLEGAL_GLOBAL_ID) DEV_ASSERT(place_block(parent) != nullptr);
  const int gid = m_route.add_element(element, 0);
  const char* type = dev_element_name(element);
  const int location = m_route.add_location(
      KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, type ? std::string(type) : "ELEMENT_" + std::to_string(element)));
  host::grown_at(m_location_of_block, static_cast<std::size_t>(gid), -1) = location;
  host::grown_at(m_block_of_location, static_cast<std::size_t>(location), DEV_ILLEGAL_GLOBAL_ID) = gid;
  DEV_PLACE_BLOCK b;
  b.gid = gid;
  b.element = element;
  b.instance_name = std::move(instance_name);
  b.parent = parent;
  b.x = x;
  b.y = y;
  // The place index starts as the block's creation position; set_place_index can overwrite it
  // later.
  b.index = static_cast<int>(m_blocks.size());
  m_route.set_parent_gid(gid, parent);
  m_route.set_blc_place_block_gid(gid, gid);
  m_route.set_element_xyz(gid, x, y);
  if (parent != DEV_ILLEGAL_GLOBAL_ID) {
    // block(parent) asserts that the parent exists. The sibling position recorded here is what
    // next_sub_block relies on.
    std::vector<int>& siblings = block(parent).sub_blocks;
    b.sibling = siblings.size();
    siblings.push_back(gid);
  }
  // The slot is taken as the size before push_back, which equals the index the new block will
  // occupy.
  host::grown_at(m_block_slots, static_cast<std::size_t>(gid), -1) = static_cast<int>(m_blocks.size());
  m_blocks.push_back(std::move(b));
  m_blocks_of_element[element].push_back(gid);
  return gid;
}

void DEV_PLACE_INFO::set_place_index(int gid, int index) { block(gid).index = index; }
void DEV_PLACE_INFO::set_contained(int gid, bool contained) { block(gid).contained = contained; }

// m_phys_impls is node-based, so the stored pointer survives rehashing when other blocks'
// implementations are added.
void DEV_PLACE_INFO::set_base_phys_impl(int gid, int base) {
  DEV_PLACE_BLOCK& b = block(gid);
  m_phys_impls[gid].base = base;
  b.phys_impl = &m_phys_impls[gid];
}

// Creates the physical implementation lazily. Each of the width indexes gets its own port element
// carrying the block's coordinates. Width 0 records an empty port and answers
// DEV_ILLEGAL_GLOBAL_ID.
int DEV_PLACE_INFO::add_port(int gid, bool input, int port, int width, int kind) {
  DEV_PLACE_BLOCK& b = block(gid);
  const int location = location_of_block(gid);
  DEV_PHYS_IMPL& impl = m_phys_impls[gid];
  b.phys_impl = &impl;
  DEV_PORT_DESC desc{input ? DEV_PORT_DESC_INPUT : DEV_PORT_DESC_OUTPUT, port, {}};
  for (int i = 0; i < width; ++i) {
    desc.gids.push_back(input ? m_route.add_input_port(location, port, i, kind, i)
                              : m_route.add_output_port(location, port, i, kind, i));
    m_route.set_blc_place_block_gid(desc.gids.back(), gid);
    m_route.set_element_xyz(desc.gids.back(), b.x, b.y);
  }
  impl.ports.push_back(std::move(desc));
  return impl.ports.back().gids.empty() ? DEV_ILLEGAL_GLOBAL_ID : impl.ports.back().gids.front();
}

// Only the first description that matches the direction and port is considered. Its element is
// flagged in m_dropped so that port_owner ignores it. A missing port or an out-of-range index
// raises an internal error.
void DEV_PLACE_INFO::drop_port_element(int gid, bool input, int port, int index) {
  const DEV_PLACE_BLOCK& b = block(gid);
  DEV_ASSERT(b.phys_impl != nullptr);
  for (DEV_PORT_DESC& d : m_phys_impls[gid].ports)
    if (d.type == (input ? DEV_PORT_DESC_INPUT : DEV_PORT_DESC_OUTPUT) && d.port == port && index >= 0 &&
        index < static_cast<int>(d.gids.size())) {
      host::grown_at(m_dropped, static_cast<std::size_t>(d.gids[static_cast<std::size_t>(index)])) = true;
      d.gids[static_cast<std::size_t>(index)] = DEV_ILLEGAL_GLOBAL_ID;
      return;
    }
  dev_internal_error("no such port index", __LINE__);
}

int DEV_PLACE_INFO::add_route_element(int kind) { return m_route.add_element(kind, 0); }

// The fan-out list is scanned linearly, so repeated connects between the same pair add only one
// edge.
void DEV_PLACE_INFO::connect(int from, int to) {
  const DYGR_ROUTE_ELEMENT* f = m_route.get_route_element(from);
  DEV_ASSERT(f != nullptr && m_route.get_route_element(to) != nullptr);
  for (int existing : f->get_fanout())
    if (existing == to) return;
  m_route.add_edge(from, to);
}

// With hops 1 this adds the single edge from→to. With hops 3 it creates two wires and links
// from→w1→w2→to.
void DEV_PLACE_INFO::connect_through(int from, int to, int hops, int kind) {
  DEV_ASSERT(hops >= 1);
  int at = from;
  for (int i = 1; i < hops; ++i) {
    const int wire = add_route_element(kind);
    connect(at, wire);
    at = wire;
  }
  connect(at, to);
}

// ---- pad info ------------------------------------------------------------------------------

bool DEV_PAD_INFO::get_bool_attribute(int pad, int attribute, bool& value) const {
  // value is left untouched when the pad lacks the attribute.
  auto it = m_bools.find({pad, attribute});
  if (it == m_bools.end()) return false;
  value = it->second;
  return true;
}

const DEV_IO_STANDARD_DESC* DEV_PAD_INFO::get_default_desc_for_io_standard(DEV_IO_STANDARD_ENUM standard) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  return device ? device->get_default_io_standard_desc(standard) : nullptr;
}

// Rows with no recorded zipper answer 0.
int DEV_PLACE_INFO::zipper_x(int y) const {
  const auto it = m_zipper_x.find(y);
  return it == m_zipper_x.end() ? 0 : it->second;
}

// For example, number 5 at x 3, y 7 is named "P5X3Y7".
DEV_PAD::DEV_PAD(int gid, int number, int x, int y)
    : m_gid(gid), m_name(fmt::format("P{}X{}Y{}", number, x, y)) {}

const char* DEV_PAD::get_string_data(int field) const { return field == 6 ? m_name.c_str() : nullptr; }

// Entries of a std::map keep their addresses, so the returned pointer stays valid while other pads
// are added.
const DEV_PAD* DEV_PAD_INFO::get_pad_by_global_id(int gid) const {
  const auto it = m_pads.find(gid);
  return it == m_pads.end() ? nullptr : &it->second;
}
