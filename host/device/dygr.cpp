/*
 * Holds the routing graph and placement tables a device gives to routing and placement code.
 * DYGR_ROUTE_INFO numbers elements densely in the order they are added: the gid is the element's
 * position. Every table kept per gid (parents, place blocks, follow-to nodes, top-level flags,
 * decoded ports) is indexed by that position after dygr_unmark_element_id strips any mark. Ports
 * belong to locations made with add_location and are kept sorted per location so lookups can
 * binary-search. DYGR_PLACE_INFO maps locations to placed blocks, coordinates and sub-blocks, and
 * DYGR_UDM_TRANSLATOR finds design-model routing nodes while a counter tracks the live
 * translators.
 */
#include "host/device/dygr.h"

#include <algorithm>

#include <atomic>

#include "host/device/dev.h"
#include "host/device/udm.h"
#include "host/runtime/msg.h"

namespace {
// Raised by each translator constructor and lowered by its destructor. It is atomic so translators
// can be made and dropped on any thread.
std::atomic<int> g_live_udm_translators{0};
}

// The gid is the next free position in m_elements: the first element gets 0, the next 1.
// get_route_element can therefore index directly, and m_gids_of_kind lists each kind's gids in the
// order they were made.
int DYGR_ROUTE_INFO::add_element(int element_enum, int index) {
  const int gid = static_cast<int>(m_elements.size());
  m_elements.emplace_back(gid, element_enum, index);
  m_gids_of_kind[element_enum].push_back(gid);
  return gid;
}

// Both ends are resolved first, so marked ids are accepted. The edge is stored on both sides, as
// fanout of the source and fanin of the target, and adding the same edge twice stores it twice.
void DYGR_ROUTE_INFO::add_edge(int from, int to) {
  const auto* a = get_route_element(from);
  const auto* b = get_route_element(to);
  if (!a || !b) MSG_INTERNAL_ERROR::report("add_edge: no such route element", "DYGR", __FILE__, __LINE__);
  m_elements[static_cast<std::size_t>(a->get_gid())].m_fanout.push_back(b->get_gid());
  m_elements[static_cast<std::size_t>(b->get_gid())].m_fanin.push_back(a->get_gid());
}

const DYGR_ROUTE_ELEMENT* DYGR_ROUTE_INFO::get_route_element(int gid) const {
  // DEV_ILLEGAL_GLOBAL_ID is rejected before unmarking. Any other id, marked or not, is unmarked
  // and bounds-checked, giving null past the end.
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  const auto index = static_cast<std::size_t>(dygr_unmark_element_id(gid));
  return index < m_elements.size() ? &m_elements[index] : nullptr;
}

int DYGR_ROUTE_INFO::get_dev_element_from_gid(int gid) const {
  const DYGR_ROUTE_ELEMENT* element = get_route_element(gid);
  // -1 for an id that names no element.
  return element ? element->get_element_enum() : -1;
}

const std::vector<int>& DYGR_ROUTE_INFO::gids(int element_enum) const {
  // A kind never added returns a shared empty vector, so callers can loop without a check.
  // Iterators into a real list become invalid at the next add_element of that kind.
  static const std::vector<int> k_none;
  auto it = m_gids_of_kind.find(element_enum);
  return it == m_gids_of_kind.end() ? k_none : it->second;
}

void DYGR_ROUTE_INFO::set_element_xyz(int gid, int x, int y, int z) {
  const DYGR_ROUTE_ELEMENT* element = get_route_element(gid);
  if (!element) MSG_INTERNAL_ERROR::report("set_element_xyz: no such route element", "DYGR", __FILE__, __LINE__);
  // Writes through the element's own unmarked gid, because get_route_element only hands out a
  // const pointer.
  DYGR_ROUTE_ELEMENT& e = m_elements[static_cast<std::size_t>(element->get_gid())];
  e.m_x = x;
  e.m_y = y;
  e.m_z = z;
}

// Per-gid values live beside the elements: every block and port sets them, and searches
// read them on every step.
int DYGR_ROUTE_INFO::gid_value(const std::vector<int>& table, int gid) {
  // value_at gets DEV_ILLEGAL_GLOBAL_ID as its fallback, so a gid past the table reads as unset.
  // Tables grow only when a value is set.
  return host::value_at(table, static_cast<std::size_t>(dygr_unmark_element_id(gid)), DEV_ILLEGAL_GLOBAL_ID);
}

// A value is set only for a route element: a stray id would size the arrays by itself.
std::size_t DYGR_ROUTE_INFO::element_id(int gid) const {
  // With 3 elements, id 3 or higher is reported, while id 2 lets a table grow to 3 entries.
  const auto id = static_cast<std::size_t>(dygr_unmark_element_id(gid));
  if (id >= m_elements.size())
    MSG_INTERNAL_ERROR::report("set a value of a gid: no such route element", "DYGR", __FILE__, __LINE__);
  return id;
}

void DYGR_ROUTE_INFO::set_gid_value(std::vector<int>& table, int gid, int value) {
  // The fill value is DEV_ILLEGAL_GLOBAL_ID, so any entries added between the old end and this id
  // read as unset.
  host::grown_at(table, element_id(gid), DEV_ILLEGAL_GLOBAL_ID) = value;
}

// Each getter and setter pair uses one per-gid table. Reading an unset gid gives
// DEV_ILLEGAL_GLOBAL_ID, and setting one needs a real element.
int DYGR_ROUTE_INFO::get_parent_gid(int gid) const { return gid_value(m_parents, gid); }
void DYGR_ROUTE_INFO::set_parent_gid(int gid, int parent) { set_gid_value(m_parents, gid, parent); }
int DYGR_ROUTE_INFO::get_blc_place_block_gid(int gid) const { return gid_value(m_place_blocks, gid); }
void DYGR_ROUTE_INFO::set_blc_place_block_gid(int gid, int block) { set_gid_value(m_place_blocks, gid, block); }
void DYGR_ROUTE_INFO::set_follow_to_node_id(int gid, int node_id) { set_gid_value(m_follow_to_node, gid, node_id); }
int DYGR_ROUTE_INFO::follow_to_node_id(int gid) const { return gid_value(m_follow_to_node, gid); }

ROUTE_FANIN_ITERATOR DYGR_ROUTE_INFO::begin_fanin_gids(int gid, int mode) const {
  // For an unknown gid the element is null, so begin and end both sit at position 0 and the range
  // is empty; mode is passed on to the iterator.
  return ROUTE_FANIN_ITERATOR(this, get_route_element(gid), mode, 0);
}

ROUTE_FANIN_ITERATOR DYGR_ROUTE_INFO::end_fanin_gids(int gid, int mode) const {
  const auto* element = get_route_element(gid);
  return ROUTE_FANIN_ITERATOR(this, element, mode, element ? element->get_fanin().size() : 0);
}

ROUTE_FANOUT_ITERATOR DYGR_ROUTE_INFO::begin_fanout_gids(int gid) const {
  // Like the fanin pair: an unknown gid gives an empty range.
  return ROUTE_FANOUT_ITERATOR(get_route_element(gid), 0);
}

ROUTE_FANOUT_ITERATOR DYGR_ROUTE_INFO::end_fanout_gids(int gid) const {
  const auto* element = get_route_element(gid);
  return ROUTE_FANOUT_ITERATOR(element, element ? element->get_fanout().size() : 0);
}

// ---- placement locations and their ports ----------------------------------------------

int DYGR_ROUTE_INFO::add_location(KSYM block_type) {
  // Locations are numbered 0, 1, 2 in the order added. A location added with a null type is
  // refused by add_port, which needs a non-null type.
  m_locations.push_back(block_type);
  return static_cast<int>(m_locations.size()) - 1;
}

KSYM DYGR_ROUTE_INFO::get_location_block_type(int location) const {
  // A negative or out-of-range location gives a null KSYM, which add_port treats as no such
  // location.
  return location >= 0 && static_cast<std::size_t>(location) < m_locations.size()
             ? m_locations[static_cast<std::size_t>(location)]
             : KSYM();
}

namespace {
// The entry of (port type, index) in a location's sorted ports, or where it would go.
template <class LIST>
auto port_entry_at(LIST& list, int port_type, int port_index) {
  // Orders by (port_type, port_index) pairs, so all indices of one type sit together: (5,0) <
  // (5,3) < (6,0).
  return std::lower_bound(list.begin(), list.end(), std::pair(port_type, port_index),
                          [](const auto& entry, const std::pair<int, int>& key) {
                            return std::pair(entry.port_type, entry.port_index) < key;
                          });
}
}  // namespace

// Inputs and outputs each have their own sorted lists and decoded table, so an input and an output
// may share a type and index at one location. The element is made only after the duplicate check
// and is inserted at the lower_bound position, which keeps the list sorted.
int DYGR_ROUTE_INFO::add_port(std::vector<location_ports>& ports, std::vector<DYGR_PORT_LOCATION>& decoded,
                              int location, int port_type, int port_index, int element_enum, int element_index) {
  if (get_location_block_type(location).is_null())
    MSG_INTERNAL_ERROR::report("add_port: no such location", "DYGR", __FILE__, __LINE__);
  // The lists grow to reach this location; locations in between get empty lists.
  location_ports& list = host::grown_at(ports, static_cast<std::size_t>(location));
  const auto at = port_entry_at(list, port_type, port_index);
  if (at != list.end() && at->port_type == port_type && at->port_index == port_index)
    MSG_INTERNAL_ERROR::report("add_port: the port exists", "DYGR", __FILE__, __LINE__);
  const int gid = add_element(element_enum, element_index);
  list.insert(at, port_entry{port_type, port_index, gid});
  // The decoded table is indexed by the new gid, and only this direction's table is written.
  host::grown_at(decoded, static_cast<std::size_t>(gid)) = {location, port_type, port_index};
  return gid;
}

int DYGR_ROUTE_INFO::add_input_port(int location, int port_type, int port_index, int element_enum,
                                    int element_index) {
  return add_port(m_input_ports, m_input_decoded, location, port_type, port_index, element_enum, element_index);
}

int DYGR_ROUTE_INFO::add_output_port(int location, int port_type, int port_index, int element_enum,
                                     int element_index) {
  return add_port(m_output_ports, m_output_decoded, location, port_type, port_index, element_enum, element_index);
}

int DYGR_ROUTE_INFO::find_port(const std::vector<location_ports>& ports, int location, int port_type,
                               int port_index) {
  // A negative location, one past the lists, or a port never added gives DEV_ILLEGAL_GLOBAL_ID.
  if (location < 0 || static_cast<std::size_t>(location) >= ports.size()) return DEV_ILLEGAL_GLOBAL_ID;
  const location_ports& list = ports[static_cast<std::size_t>(location)];
  const auto at = port_entry_at(list, port_type, port_index);
  return at != list.end() && at->port_type == port_type && at->port_index == port_index ? at->gid
                                                                                      : DEV_ILLEGAL_GLOBAL_ID;
}

int DYGR_ROUTE_INFO::get_input_port_gid(int location, int port_type, int port_index) const {
  return find_port(m_input_ports, location, port_type, port_index);
}

int DYGR_ROUTE_INFO::get_output_port_gid(int location, int port_type, int port_index) const {
  return find_port(m_output_ports, location, port_type, port_index);
}

DYGR_PORT_LOCATION DYGR_ROUTE_INFO::decode(const std::vector<DYGR_PORT_LOCATION>& decoded, int gid) {
  // The gid is unmarked before indexing, so a marked port gid decodes the same.
  // DEV_ILLEGAL_GLOBAL_ID and gids past the table give an empty location.
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return {};
  return host::value_at(decoded, static_cast<std::size_t>(dygr_unmark_element_id(gid)), DYGR_PORT_LOCATION{});
}

DYGR_PORT_LOCATION DYGR_ROUTE_INFO::decode_input_port_gid(int gid) const { return decode(m_input_decoded, gid); }
DYGR_PORT_LOCATION DYGR_ROUTE_INFO::decode_output_port_gid(int gid) const { return decode(m_output_decoded, gid); }

void DYGR_ROUTE_INFO::add_block_icd_port(int location, int direction, std::string name, int gid) {
  // Entries are appended with no duplicate check; when two share a name, get_block_icd_port_gid
  // returns the first one added.
  m_icd_ports[{location, direction}].emplace_back(std::move(name), gid);
}

void DYGR_ROUTE_INFO::get_block_icd_port_names(std::vector<std::string>& names, int location, int direction) const {
  // The output is cleared first, so an unknown (location, direction) leaves it empty; names come
  // in the order they were added.
  names.clear();
  auto it = m_icd_ports.find({location, direction});
  if (it == m_icd_ports.end()) return;
  for (const auto& [name, gid] : it->second) names.push_back(name);
}

int DYGR_ROUTE_INFO::get_block_icd_port_gid(int location, int direction, const std::string& name) const {
  auto it = m_icd_ports.find({location, direction});
  if (it == m_icd_ports.end()) return DEV_ILLEGAL_GLOBAL_ID;
  for (const auto& [port_name, gid] : it->second)
    if (port_name == name) return gid;
  return DEV_ILLEGAL_GLOBAL_ID;
}

// ---- the top level -------------------------------------------------------------------------

void DYGR_ROUTE_INFO::set_top_level_blc_port(int gid) {
  // element_id accepts only real elements. value_at's false fallback makes every gid never set
  // read as not top level.
  host::grown_at(m_top_level_ports, element_id(gid)) = true;
}

bool DYGR_ROUTE_INFO::is_top_level_blc_port(int gid) const {
  return gid != DEV_ILLEGAL_GLOBAL_ID &&
         host::value_at(m_top_level_ports, static_cast<std::size_t>(dygr_unmark_element_id(gid)), false);
}

void DYGR_ROUTE_INFO::set_edge_graph(int parent, int child, DYGR_GRAPH_TYPE type) {
  // Keyed on unmarked ids, so the marked and plain forms of one edge share an entry, and a later
  // call overwrites its type. There is no check that the edge exists in the graph.
  m_edge_graphs[{dygr_unmark_element_id(parent), dygr_unmark_element_id(child)}] = type;
}

DYGR_GRAPH_TYPE DYGR_ROUTE_INFO::get_top_level_graph_from_edge(std::int32_t parent, std::int32_t child, int) const {
  auto it = m_edge_graphs.find({dygr_unmark_element_id(parent), dygr_unmark_element_id(child)});
  // An edge with no recorded type gives graph type 0; the trailing int is ignored.
  return it == m_edge_graphs.end() ? 0 : it->second;
}

int DYGR_ROUTE_INFO::get_global_id(DYGR_GRAPH_TYPE type, int id) const {
  // Only graph type 0 resolves ids, turning a marked id into the element's plain gid. Any other
  // type, or an unknown id, gives DEV_ILLEGAL_GLOBAL_ID.
  if (type != 0) return DEV_ILLEGAL_GLOBAL_ID;
  const DYGR_ROUTE_ELEMENT* element = get_route_element(id);
  return element ? element->get_gid() : DEV_ILLEGAL_GLOBAL_ID;
}

// ---- element names ------------------------------------------------------------------------------

void DYGR_ROUTE_INFO::set_element_names(int element_enum, int index, std::string first, std::string second) {
  // Keyed on (element kind, index), so a later call replaces both names.
  m_element_names[{element_enum, index}] = {std::move(first), std::move(second)};
}

bool DYGR_ROUTE_INFO::get_element_names(int element_enum, int index, const char*& first, const char*& second) const {
  // The returned pointers point into the stored strings and stay valid until that entry is
  // replaced. On a miss the outputs are left untouched.
  auto it = m_element_names.find({element_enum, index});
  if (it == m_element_names.end()) return false;
  first = it->second.first.c_str();
  second = it->second.second.c_str();
  return true;
}

void DYGR_ROUTE_INFO::set_element_port_names(int element_enum, int index, int number, std::string first,
                                             std::string second) {
  m_element_port_names[{element_enum, index}] = {number, std::move(first), std::move(second)};
}

bool DYGR_ROUTE_INFO::get_element_port_names(int element_enum, int index, int& number, std::string& first,
                                             std::string& second) const {
  auto it = m_element_port_names.find({element_enum, index});
  if (it == m_element_port_names.end()) return false;
  // std::tie assigns all three outputs from the stored tuple; on a miss they keep their old
  // values.
  std::tie(number, first, second) = it->second;
  return true;
}

void DYGR_ROUTE_INFO::set_blc_identifiers(int element_enum, int index, int block_type, std::string direction,
                                          std::string port) {
  m_blc_identifiers[{element_enum, index}] = {block_type, std::move(direction), std::move(port)};
}

bool DYGR_ROUTE_INFO::get_blc_identifiers(int element_enum, int index, int* block_type, std::string* direction,
                                          std::string* port) const {
  // Any output pointer may be null to skip that field.
  auto it = m_blc_identifiers.find({element_enum, index});
  if (it == m_blc_identifiers.end()) return false;
  if (block_type) *block_type = std::get<0>(it->second);
  if (direction) *direction = std::get<1>(it->second);
  if (port) *port = std::get<2>(it->second);
  return true;
}

// ---- place information ---------------------------------------------------------------------------

int DYGR_PLACE_INFO::get_element_count(int element_type) const {
  // Counts the entries added by set_element_type, so a location given the same type twice counts
  // twice.
  auto it = m_gids_of_type.find(element_type);
  return it == m_gids_of_type.end() ? 0 : static_cast<int>(it->second.size());
}

const std::vector<int>& DYGR_PLACE_INFO::get_gids(int element_type) const {
  static const std::vector<int> k_none;
  auto it = m_gids_of_type.find(element_type);
  return it == m_gids_of_type.end() ? k_none : it->second;
}

void DYGR_PLACE_INFO::set_element_type(int location, int element_type) {
  // The location must have been placed with place_block first. It is appended to the type's list,
  // so one location can be listed under several types.
  if (m_blocks.count(location) == 0)
    MSG_INTERNAL_ERROR::report("set_element_type: the location has no place block", "DYGR", __FILE__, __LINE__);
  m_gids_of_type[element_type].push_back(location);
}

const DYGR_PLACE_BLOCK* DYGR_PLACE_INFO::get_place_block(int location) const {
  auto it = m_blocks.find(location);
  return it == m_blocks.end() ? nullptr : &it->second;
}

const DYGR_BLK_SUBBLOCK_INFO* DYGR_PLACE_INFO::get_sub_block(int location, int element_enum) const {
  const DYGR_PLACE_BLOCK* block = get_place_block(location);
  if (!block) return nullptr;
  // Searches newest first, so among sub-blocks of one element kind the last one added wins.
  for (auto it = block->sub_blocks.rbegin(); it != block->sub_blocks.rend(); ++it)
    if (it->get_element_enum() == element_enum) return &*it;
  return nullptr;
}

int DYGR_PLACE_INFO::get_location(int x, int y, int z) const {
  auto it = m_locations.find({x, y, z});
  // -1 when nothing is recorded at (x, y, z).
  return it == m_locations.end() ? -1 : it->second;
}

DYGR_PLACE_BLOCK& DYGR_PLACE_INFO::place_block(int location, int x, int y, int z) {
  // operator[] creates the block on first use with its default coordinates. The old coordinate
  // entry is erased only if it still points to this location, so moving one block never removes
  // another's entry. A block already recorded at the new coordinates loses that entry to this one.
  DYGR_PLACE_BLOCK& block = m_blocks[location];
  if (auto it = m_locations.find({block.x, block.y, block.z}); it != m_locations.end() && it->second == location)
    m_locations.erase(it);
  block.x = x;
  block.y = y;
  block.z = z;
  m_locations[{x, y, z}] = location;
  return block;
}

void DYGR_PLACE_INFO::add_sub_block(int location, int element_enum, std::string instance_name) {
  auto it = m_blocks.find(location);
  // Needs place_block first; sub-blocks are kept in the order added.
  if (it == m_blocks.end())
    MSG_INTERNAL_ERROR::report("add_sub_block: the location has no place block", "DYGR", __FILE__, __LINE__);
  it->second.sub_blocks.emplace_back(element_enum, std::move(instance_name));
}

// ---- the design model's routing nodes -----------------------------------------------------------

std::shared_ptr<const DYGR_UDM_TRANSLATOR> DYGR_UDM_TRANSLATOR::obtain(const DEV_DEVICE* device, const void*) {
  // Each call builds a new translator that shares the device's design-model database; the second
  // argument is ignored.
  if (!device) MSG_INTERNAL_ERROR::report("DYGR_UDM_TRANSLATOR::obtain: no device", "DYGR", __FILE__, __LINE__);
  return std::make_shared<const DYGR_UDM_TRANSLATOR>(device->get_udm_db());
}

DYGR_UDM_TRANSLATOR::DYGR_UDM_TRANSLATOR(std::shared_ptr<const UDM_DB> udm) : m_udm(std::move(udm)) {
  ++g_live_udm_translators;
}
DYGR_UDM_TRANSLATOR::~DYGR_UDM_TRANSLATOR() { --g_live_udm_translators; }

const UDM_ROUTING::NODE* DYGR_UDM_TRANSLATOR::get_udm_routing_node(int gid) const {
  // A translator without a database returns null for every gid; otherwise the node is looked up by
  // gid in the routing database.
  return m_udm ? m_udm->get_routing_db().find(gid) : nullptr;
}

namespace host::dygr {
// A non-zero result means some translator that was obtained is still held.
int live_udm_translators() { return g_live_udm_translators.load(); }
}  // namespace host::dygr
