/*
 * Keeps a placement model made of blocks in a parent/child tree keyed by global id, physical
 * implementations listing port id ranges, and route elements linked by symmetric fanin and fanout
 * lists. Builders take ids from one counter shared by blocks and route elements, and raise a "DEV"
 * internal error for unknown ids. Queries walk the block tree upward or search the route graph
 * breadth-first. Die info records load calls, and pad info answers stored bool attributes.
 */
#include "host/dev_place.h"

#include <algorithm>
#include <deque>

#include "host/msg.h"

namespace {
// The line comes from the macro, so the report points at the failing assertion; the condition's
// text serves as the message.
[[noreturn]] void dev_internal_error(const char* text, int line) {
  MSG_INTERNAL_ERROR::report(text, "DEV", __FILE__, line);
}
// The do/while(0) wrapper makes the macro a single statement, even inside an unbraced if/else.
#define DEV_ASSERT(cond) \
  do { if (!(cond)) dev_internal_error(#cond, __LINE__); } while (0)
}  // namespace

const char* dev_element_name(int element) {
  switch (element) {
    case DEV_ELEMENT_IO_IBUF: return "IO_IBUF";
    case DEV_ELEMENT_IO_OBUF: return "IO_OBUF";
    case DEV_ELEMENT_IOPLL: return "IOPLL";
    case DEV_ELEMENT_IO_TILE: return "IO_TILE";
    case DEV_ELEMENT_REFCLK_INPUT: return "REFCLK_INPUT";
    case DEV_ELEMENT_SPINE_TAP: return "SPINE_TAP";
    case DEV_ELEMENT_LOGICAL_PLL: return "LOGICAL_PLL";
    case DEV_ELEMENT_IO96: return "IO96";
    case DEV_ELEMENT_MPFE: return "MPFE";
    case DEV_ELEMENT_IO_CLUSTER: return "IO_CLUSTER";
    case DEV_ELEMENT_IO_PAD: return "IO_PAD";
    case DEV_ELEMENT_IO_BANK: return "IO_BANK";
    case DEV_ELEMENT_IOPLL_REFCLK_SELECT: return "IOPLL_REFCLK_SELECT";
    // Unlisted elements give nullptr.
    default: return nullptr;
  }
}

// ---- place info queries -------------------------------------------------------------------

std::vector<unsigned> DEV_PLACE_INFO::blocks_of_element(int element) const {
  std::vector<unsigned> out;
  // Walks m_block_order so results come in creation order; every ordered id is expected to have a
  // block, or at() throws.
  for (unsigned gid : m_block_order)
    if (m_blocks.at(gid).element == element) out.push_back(gid);
  return out;
}

const DEV_PLACE_BLOCK* DEV_PLACE_INFO::place_block(unsigned gid) const {
  auto it = m_blocks.find(gid);
  return it == m_blocks.end() ? nullptr : &it->second;
}

int DEV_PLACE_INFO::element_of(unsigned gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  return b ? b->element : DEV_ELEMENT_INVALID;
}

unsigned DEV_PLACE_INFO::first_sub_block(unsigned gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  // Returns the first child in insertion order, or DEV_ILLEGAL_GLOBAL_ID for an unknown block or
  // one with no children.
  return b && !b->sub_blocks.empty() ? b->sub_blocks.front() : DEV_ILLEGAL_GLOBAL_ID;
}

// Finds gid among its parent's children by a linear scan. A root, an unknown id or the last child
// gives DEV_ILLEGAL_GLOBAL_ID.
unsigned DEV_PLACE_INFO::next_sub_block(unsigned gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  const DEV_PLACE_BLOCK* parent = b ? place_block(b->parent) : nullptr;
  if (!parent) return DEV_ILLEGAL_GLOBAL_ID;
  auto it = std::find(parent->sub_blocks.begin(), parent->sub_blocks.end(), gid);
  if (it == parent->sub_blocks.end() || ++it == parent->sub_blocks.end()) return DEV_ILLEGAL_GLOBAL_ID;
  return *it;
}

// DEV_ELEMENT_INVALID matches every child. The count is returned even when out is null, and out is
// appended to, never cleared.
int DEV_PLACE_INFO::get_child_blocks(unsigned parent, int element, std::vector<unsigned>* out) const {
  const DEV_PLACE_BLOCK* b = place_block(parent);
  int count = 0;
  if (!b) return 0;
  for (unsigned child : b->sub_blocks) {
    if (element != DEV_ELEMENT_INVALID && element_of(child) != element) continue;
    ++count;
    if (out) out->push_back(child);
  }
  return count;
}

// The search starts at gid itself, so a block of the wanted element returns its own id. It climbs
// until a parent id has no block.
unsigned DEV_PLACE_INFO::ancestor_block(unsigned gid, int element) const {
  for (const DEV_PLACE_BLOCK* b = place_block(gid); b; b = place_block(b->parent))
    if (b->element == element) return b->gid;
  return DEV_ILLEGAL_GLOBAL_ID;
}

unsigned DEV_PLACE_INFO::top_level_place_block(unsigned gid) const {
  const DEV_PLACE_BLOCK* b = place_block(gid);
  if (!b) return DEV_ILLEGAL_GLOBAL_ID;
  while (const DEV_PLACE_BLOCK* up = place_block(b->parent)) b = up;
  return b->gid;
}

const DEV_ROUTE_ELEMENT* DEV_PLACE_INFO::route_element(unsigned gid) const {
  auto it = m_route_elements.find(gid);
  return it == m_route_elements.end() ? nullptr : &it->second;
}

unsigned DEV_PLACE_INFO::block_of_route_element(unsigned re, int element) const {
  const DEV_ROUTE_ELEMENT* r = route_element(re);
  return r ? ancestor_block(r->owner_block, element) : DEV_ILLEGAL_GLOBAL_ID;
}

std::vector<unsigned> DEV_PLACE_INFO::input_port_elements(unsigned block, int port) const {
  std::vector<unsigned> out;
  const DEV_PLACE_BLOCK* b = place_block(block);
  if (!b || !b->phys_impl) return out;
  // Descriptor ranges may include removed route elements, so only elements still present are
  // returned and the list can be shorter than the port width.
  for (const DEV_PORT_DESC& d : b->phys_impl->ports)
    if (d.type == DEV_PORT_DESC_INPUT && d.port == port)
      for (unsigned i = 0; i < d.count; ++i)
        if (route_element(d.first_gid + i)) out.push_back(d.first_gid + i);
  return out;
}

std::vector<unsigned> DEV_PLACE_INFO::output_port_elements(unsigned block, int port) const {
  std::vector<unsigned> out;
  const DEV_PLACE_BLOCK* b = place_block(block);
  if (!b || !b->phys_impl) return out;
  for (const DEV_PORT_DESC& d : b->phys_impl->ports)
    if (d.type == DEV_PORT_DESC_OUTPUT && d.port == port)
      for (unsigned i = 0; i < d.count; ++i)
        out.push_back(route_element(d.first_gid + i) ? d.first_gid + i : DEV_ILLEGAL_GLOBAL_ID);
  return out;
}

// A breadth-first search from re along fanins or fanouts; re itself is never reported. Depth 0
// finds nothing, depth 1 covers only direct neighbours, and a negative depth never equals a level,
// so it covers everything reachable.
std::vector<unsigned> DEV_PLACE_INFO::search(unsigned re, bool fanin, int kind, int depth, int owner_element,
                                             int owner_port) const {
  std::vector<unsigned> found;
  if (!route_element(re)) return found;
  std::set<unsigned> visited{re};
  std::deque<std::pair<unsigned, int>> queue{{re, 0}};
  while (!queue.empty()) {
    const auto [at, level] = queue.front();
    queue.pop_front();
    if (level == depth) continue;
    const DEV_ROUTE_ELEMENT& r = m_route_elements.at(at);
    for (unsigned next : fanin ? r.fanins : r.fanouts) {
      // Each element is visited once, which keeps cycles from looping.
      if (!visited.insert(next).second) continue;
      const DEV_ROUTE_ELEMENT* n = route_element(next);
      if (!n) continue;
      // The element is queued before the kind and owner filters, so the search continues through
      // elements that do not match.
      queue.emplace_back(next, level + 1);
      if (n->kind != kind) continue;
      // With an owner element given, the match must sit on a port of a block of that element, on
      // the side opposite the search: a fanin search accepts output ports and a fanout search
      // accepts input ports. The port number must also match.
      if (owner_element != DEV_ELEMENT_INVALID &&
          (element_of(n->owner_block) != owner_element || n->owner_input == fanin || n->owner_port != owner_port))
        continue;
      found.push_back(next);
    }
  }
  return found;
}

std::vector<unsigned> DEV_PLACE_INFO::search_fanin(unsigned re, int kind, int depth, int owner_element,
                                                   int owner_port) const {
  return search(re, true, kind, depth, owner_element, owner_port);
}

std::vector<unsigned> DEV_PLACE_INFO::search_fanout(unsigned re, int kind, int depth, int owner_element,
                                                    int owner_port) const {
  return search(re, false, kind, depth, owner_element, owner_port);
}

// ---- place info builders ------------------------------------------------------------------

DEV_PLACE_BLOCK& DEV_PLACE_INFO::block(unsigned gid) {
  auto it = m_blocks.find(gid);
  // Unknown ids are reported rather than inserted, unlike operator[] on the map.
  DEV_ASSERT(it != m_blocks.end());
  return it->second;
}

unsigned DEV_PLACE_INFO::add_block(int element, std::string instance_name, unsigned parent, int x, int y) {
  const unsigned gid = next_gid();
  DEV_PLACE_BLOCK b;
  b.gid = gid;
  b.element = element;
  b.instance_name = std::move(instance_name);
  b.parent = parent;
  b.x = x;
  b.y = y;
  // DEV_ILLEGAL_GLOBAL_ID makes a root block; any other parent must already exist, or block()
  // reports an error.
  if (parent != DEV_ILLEGAL_GLOBAL_ID) block(parent).sub_blocks.push_back(gid);
  m_blocks.emplace(gid, std::move(b));
  m_block_order.push_back(gid);
  return gid;
}

void DEV_PLACE_INFO::set_base_phys_impl(unsigned gid, int base) {
  DEV_PLACE_BLOCK& b = block(gid);
  // operator[] creates the implementation if absent, and the block keeps a pointer to that entry.
  m_phys_impls[gid].base = base;
  b.phys_impl = &m_phys_impls[gid];
}

unsigned DEV_PLACE_INFO::add_port(unsigned gid, bool input, int port, unsigned width, int kind) {
  DEV_PLACE_BLOCK& b = block(gid);
  DEV_PHYS_IMPL& impl = m_phys_impls[gid];
  b.phys_impl = &impl;
  // first is read before the loop so the descriptor range first through first+width-1 names the
  // ids the loop allocates. Width 0 adds an empty descriptor and no elements.
  const unsigned first = m_next_gid;
  for (unsigned i = 0; i < width; ++i) {
    DEV_ROUTE_ELEMENT r;
    r.gid = next_gid();
    r.kind = kind;
    r.owner_block = gid;
    r.owner_input = input;
    r.owner_port = port;
    r.owner_index = static_cast<int>(i);
    m_route_elements.emplace(r.gid, std::move(r));
  }
  impl.ports.push_back({input ? DEV_PORT_DESC_INPUT : DEV_PORT_DESC_OUTPUT, port, first, width});
  return first;
}

void DEV_PLACE_INFO::remove_route_element(unsigned gid) {
  auto it = m_route_elements.find(gid);
  DEV_ASSERT(it != m_route_elements.end());
  // Unlinking from both neighbours first leaves no fanin or fanout naming the removed id. Port
  // descriptors still cover it, which is why the port queries check route_element.
  for (unsigned from : it->second.fanins) std::erase(m_route_elements.at(from).fanouts, gid);
  for (unsigned to : it->second.fanouts) std::erase(m_route_elements.at(to).fanins, gid);
  m_route_elements.erase(it);
}

// Creates a free-standing element that keeps the default owner fields.
unsigned DEV_PLACE_INFO::add_route_element(int kind) {
  const unsigned gid = next_gid();
  DEV_ROUTE_ELEMENT r;
  r.gid = gid;
  r.kind = kind;
  m_route_elements.emplace(gid, std::move(r));
  return gid;
}

void DEV_PLACE_INFO::connect(unsigned from, unsigned to) {
  auto f = m_route_elements.find(from);
  auto t = m_route_elements.find(to);
  DEV_ASSERT(f != m_route_elements.end() && t != m_route_elements.end());
  // A duplicate edge is ignored, which keeps each fanout list and its matching fanin list
  // symmetric.
  if (std::find(f->second.fanouts.begin(), f->second.fanouts.end(), to) != f->second.fanouts.end()) return;
  f->second.fanouts.push_back(to);
  t->second.fanins.push_back(from);
}

// Creates hops-1 new wires of kind between the two ends. For example, hops 3 gives from, w1, w2,
// to, and hops 1 connects from to to directly.
void DEV_PLACE_INFO::connect_through(unsigned from, unsigned to, int hops, int kind) {
  DEV_ASSERT(hops >= 1);
  unsigned at = from;
  for (int i = 1; i < hops; ++i) {
    const unsigned wire = add_route_element(kind);
    connect(at, wire);
    at = wire;
  }
  connect(at, to);
}

// ---- die and pad info ---------------------------------------------------------------------

void DEV_DIE_INFO::load(int info_kind, const char* name) {
  // Every call is recorded as "<kind>:<name>", with a null name recorded as empty, and the kind is
  // marked loaded.
  m_load_calls.push_back(std::to_string(info_kind) + ":" + (name ? name : ""));
  m_loaded.insert(info_kind);
}

// Changes the loaded state without recording a load call.
void DEV_DIE_INFO::set_loaded(int info_kind, bool loaded) {
  if (loaded) m_loaded.insert(info_kind);
  else m_loaded.erase(info_kind);
}

// Returns false, leaving value untouched, when nothing is stored for this pad and attribute.
bool DEV_PAD_INFO::get_bool_attribute(unsigned pad, int attribute, bool& value) const {
  auto it = m_bools.find({pad, attribute});
  if (it == m_bools.end()) return false;
  value = it->second;
  return true;
}
