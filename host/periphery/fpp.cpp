/*
 * Implements the FPP model. A device holds locations, which form a tree and also carry member
 * groups, resources and routing nodes with fan-in and fan-out edges. A design holds cells, which
 * also form a tree, joined by links that may carry a route of routing nodes. Device and design
 * number their objects by creation order and index them by payload when one is given.
 * m_links_through maps each routing node to the links routed over it, and FPP_LINK::set_route
 * keeps that map in step. Misuse such as re-parenting, cross-device edges or tree cycles stops at
 * FPP_ASSERT. The text functions print device and design as indented lines.
 */
#include "host/periphery/fpp.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/runtime/file_util.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"

namespace {

// Misuse of the framework by a module is the host's internal error.
[[noreturn]] void fpp_internal_error(const char* text, int line) {
  // The error is reported under the "FPP" tag with this file and the failing line.
  MSG_INTERNAL_ERROR::report(text, "FPP", __FILE__, line);
}
// The condition text goes into the report. The do/while(0) wrapper keeps the macro a single
// statement.
#define FPP_ASSERT(cond) \
  do { if (!(cond)) fpp_internal_error(#cond, __LINE__); } while (0)

KSYM fpp_namespace() {
  // The namespace symbol is made once, on the first call, as a function-local static.
  static const KSYM ns = KSYM::use_namespace("FPP_SYMBOL");
  return ns;
}

// Appends to one of a location's short lists (members, groups, resources, routing nodes):
// room for `first` entries is made at the first, so one allocation serves most.
template <class T, class ITEM>
void push_short(std::vector<T>& list, ITEM&& item, std::size_t first = 4) {
  // Room is reserved only on the first push; later growth follows the vector's own rule.
  if (list.empty()) list.reserve(first);
  list.emplace_back(std::forward<ITEM>(item));
}

// A node's edge lists keep their first entries in the node; past them a list doubles, as
// the few nodes with many edges (clock spines) would otherwise grow by steps of a half.
template <class LIST, class T>
void push_once(LIST& list, T* item) {
  // An item already present is not added again, so each edge or membership is recorded once.
  if (std::find(list.begin(), list.end(), item) != list.end()) return;
  // A plain vector takes the short-list growth; any other list type doubles its capacity when
  // full.
  if constexpr (std::is_same_v<LIST, std::vector<T*>>) {
    push_short(list, item);
  } else {
    // Example: a full list of capacity 4 reserves 8 before the fifth push.
    if (list.size() == list.capacity()) list.reserve(2 * list.capacity());
    list.push_back(item);
  }
}

}  // namespace

// ---- symbols and values ---------------------------------------------------------------

FPP_SYMBOL FPP_SYMBOL::use(const char* text) { return FPP_SYMBOL(KSYM::use(fpp_namespace(), text ? text : "")); }

// A null text is passed on as "" rather than dereferenced. Unlike use, this goes through
// KSYM::get.
FPP_SYMBOL FPP_SYMBOL::lookup(const char* text) {
  return FPP_SYMBOL(KSYM::get(fpp_namespace(), text ? text : ""));
}

// A null symbol prints "NULL".
std::string FPP_SYMBOL::text() const { return is_null() ? "NULL" : cname(); }

std::string FPP_VAL::text() const {
  // A value holding neither a symbol nor a number prints "NULL".
  switch (m_kind) {
    case kind::symbol: return m_symbol.text();
    case kind::number: return std::to_string(m_number);
    default: return "NULL";
  }
}

// ---- resources and requirements ---------------------------------------------------------

FPP_RESOURCE* FPP_RESOURCE::create_simple(FPP_SYMBOL symbol, FPP_VAL value, int capacity, int weight) {
  // Only the fields of the chosen kind are set; the others keep their defaults. The caller gets
  // the resource, and add_resource with hand_over puts it on a location's owned list.
  auto* r = new FPP_RESOURCE(symbol, kind::simple);
  r->m_value = value;
  r->m_capacity = capacity;
  r->m_weight = weight;
  return r;
}

FPP_RESOURCE* FPP_RESOURCE::create_constant(FPP_SYMBOL symbol, FPP_VAL value, int weight) {
  auto* r = new FPP_RESOURCE(symbol, kind::constant);
  r->m_value = value;
  r->m_weight = weight;
  return r;
}

FPP_RESOURCE* FPP_RESOURCE::create_range(FPP_SYMBOL symbol, long long low, long long high, int weight) {
  auto* r = new FPP_RESOURCE(symbol, kind::range);
  r->m_low = low;
  r->m_high = high;
  r->m_weight = weight;
  return r;
}

FPP_RESOURCE* FPP_RESOURCE::create_option(FPP_SYMBOL symbol, std::vector<FPP_SYMBOL> options, int weight) {
  auto* r = new FPP_RESOURCE(symbol, kind::option);
  r->m_options = std::move(options);
  r->m_weight = weight;
  return r;
}

std::string FPP_RESOURCE::text() const {
  std::string out = m_symbol.text();
  switch (m_kind) {
    case kind::simple:
      // Example: a simple resource prints as "<symbol> simple <value> capacity <n> weight <w>".
      // Every kind ends with its weight.
      out += " simple " + m_value.text() + " capacity " + std::to_string(m_capacity);
      break;
    case kind::constant:
      out += " constant " + m_value.text();
      break;
    case kind::range:
      out += " range [" + std::to_string(m_low) + ", " + std::to_string(m_high) + "]";
      break;
    case kind::option: {
      out += " option {";
      // Options print inside braces, joined by ", ".
      for (std::size_t i = 0; i < m_options.size(); ++i) out += (i ? ", " : "") + m_options[i].text();
      out += "}";
      break;
    }
  }
  return out + " weight " + std::to_string(m_weight);
}

std::string FPP_REQUIREMENT::text() const {
  // Example: symbol X, value 1, amount 2, mode 0 gives "X = 1 (2, 0)". labelled_text gives "X = 1
  // (amount 2, mode 0)".
  return m_symbol.text() + " = " + m_value.text() + " (" + std::to_string(m_amount) + ", " + std::to_string(m_mode) +
         ")";
}

std::string FPP_REQUIREMENT::labelled_text() const {
  return m_symbol.text() + " = " + m_value.text() + " (amount " + std::to_string(m_amount) + ", mode " +
         std::to_string(m_mode) + ")";
}

// ---- locations ----------------------------------------------------------------------------

void FPP_LOCATION::add_child(FPP_LOCATION* child) {
  // The child must exist, have no parent yet, and belong to this location's device.
  FPP_ASSERT(child != nullptr);
  FPP_ASSERT(child->m_parent == nullptr);
  FPP_ASSERT(&child->device() == m_device);
  // Walking up from this location, meeting the child would mean the child is this location or one
  // of its ancestors, and linking it would make a cycle.
  for (const FPP_LOCATION* up = this; up; up = up->m_parent) FPP_ASSERT(up != child);
  child->m_parent = this;
  m_children.push_back(child);
}

// Direct children only, filtered by exact type equality.
std::vector<FPP_LOCATION*> FPP_LOCATION::children(FPP_SYMBOL type) const {
  std::vector<FPP_LOCATION*> out;
  for (FPP_LOCATION* c : m_children)
    if (c->type() == type) out.push_back(c);
  return out;
}

namespace {
// Every node below `root` whose type is `type` (any for the null type), depth first in
// child order; locations and cells form the same kind of tree.
template <class NODE>
std::vector<NODE*> descendants_of(const NODE* root, FPP_SYMBOL type) {
  std::vector<NODE*> out;
  std::vector<const NODE*> stack{root};
  while (!stack.empty()) {
    const NODE* at = stack.back();
    stack.pop_back();
    // Children are pushed in reverse, so the first child is popped next. Example: a root with
    // children A (child a1) and B gives A, a1, B.
    for (auto it = at->children().rbegin(); it != at->children().rend(); ++it) stack.push_back(*it);
    // The root itself is never included.
    if (at != root && (type.is_null() || at->type() == type)) out.push_back(const_cast<NODE*>(at));
  }
  return out;
}
}  // namespace

std::vector<FPP_LOCATION*> FPP_LOCATION::descendants(FPP_SYMBOL type) const { return descendants_of(this, type); }

FPP_LOCATION* FPP_LOCATION::ancestor(FPP_SYMBOL type) const {
  // The walk starts at this location, so a location of the requested type answers itself.
  for (const FPP_LOCATION* at = this; at; at = at->m_parent)
    if (at->type() == type) return const_cast<FPP_LOCATION*>(at);
  return nullptr;
}

void FPP_LOCATION::get_ancestors_with_type(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const {
  // Matches are appended nearest first; `out` is not cleared beforehand.
  for (const FPP_LOCATION* at = this; at; at = at->m_parent)
    if (at->type() == type) out.push_back(const_cast<FPP_LOCATION*>(at));
}

void FPP_LOCATION::add_member(FPP_LOCATION* member) {
  FPP_ASSERT(member != nullptr);
  FPP_ASSERT(&member->device() == m_device);
  // Both sides are kept: the member in this group's list, and this group in the member's groups,
  // each once.
  push_once(m_members, member);
  push_once(member->m_groups, this);
}

void FPP_LOCATION::add_resource(FPP_RESOURCE* resource, bool hand_over) {
  FPP_ASSERT(resource != nullptr);
  // Every resource is listed for lookup. With hand_over, it also joins m_owned_resources.
  push_short(m_resources, resource);
  if (hand_over) push_short(m_owned_resources, resource);
}

const FPP_RESOURCE* FPP_LOCATION::resource(FPP_SYMBOL symbol) const {
  // The first resource with the symbol wins when several share it.
  for (const FPP_RESOURCE* r : m_resources)
    if (r->symbol() == symbol) return r;
  return nullptr;
}

FPP_RR_NODE* FPP_LOCATION::rr_node(FPP_SYMBOL name) const {
  const auto it = std::find(m_rr_node_names.begin(), m_rr_node_names.end(), name);
  // Names and nodes are parallel lists, so a name's index is its node's index.
  return it == m_rr_node_names.end() ? nullptr : m_rr_nodes[static_cast<std::size_t>(it - m_rr_node_names.begin())];
}

// ---- routing nodes ----------------------------------------------------------------------

FPP_RR_NODE* FPP_RR_NODE::create(FPP_LOCATION* location, FPP_SYMBOL name, bool fixed, bool routable) {
  FPP_ASSERT(location != nullptr);
  // A node of that name at this location is returned as it is; the fixed and routable arguments of
  // this call are then ignored.
  if (FPP_RR_NODE* existing = location->rr_node(name)) return existing;
  FPP_DEVICE& device = location->device();
  FPP_RR_NODE* raw =
      device.m_rr_nodes.make(static_cast<int>(device.m_rr_nodes.size()), &device, location, name, fixed, routable);
  // The device's name set gathers every name given to a node.
  device.m_rr_node_name_set.insert(name);
  // A location has a handful of nodes (its ports).
  push_short(location->m_rr_nodes, raw, 8);
  push_short(location->m_rr_node_names, name, 8);
  return raw;
}

FPP_RR_NODE* FPP_RR_NODE::create(FPP_DEVICE* device) {
  FPP_ASSERT(device != nullptr);
  // A device-level node has no location and a null name, is not fixed, is routable, and takes the
  // next id.
  return device->m_rr_nodes.make(static_cast<int>(device->m_rr_nodes.size()), device, nullptr, FPP_NULL, false, true);
}

void FPP_RR_NODE::set_name(FPP_SYMBOL name) {
  m_name = name;
  // The new name joins the device's name set.
  m_device->m_rr_node_name_set.insert(name);
}

void FPP_RR_NODE::set_payload(unsigned gid) {
  FPP_DEVICE& device = *m_device;
  // The payload index is updated: the old entry is erased before the new one is added.
  // FPP_NO_PAYLOAD leaves the node out of the index.
  if (m_payload != FPP_NO_PAYLOAD) device.m_rr_node_by_payload.erase(m_payload);
  m_payload = gid;
  if (gid != FPP_NO_PAYLOAD) device.m_rr_node_by_payload.add(gid, this);
}

void FPP_RR_NODE::add_fanout(FPP_RR_NODE* to) {
  FPP_ASSERT(to != nullptr);
  FPP_ASSERT(&to->device() == m_device);
  // Both directions are recorded, each at most once, so fan-in and fan-out stay mirror images.
  push_once(m_fanouts, to);
  push_once(to->m_fanins, this);
}

void FPP_RR_NODE::add_attribute(FPP_SYMBOL attribute) {
  // An attribute is kept once, in first-added order.
  if (!has_attribute(attribute)) m_attributes.push_back(attribute);
}

bool FPP_RR_NODE::has_attribute(FPP_SYMBOL attribute) const {
  return std::find(m_attributes.begin(), m_attributes.end(), attribute) != m_attributes.end();
}

// ---- device ------------------------------------------------------------------------------

FPP_DEVICE::FPP_DEVICE(std::string name) : m_name(std::move(name)) {}
FPP_DEVICE::~FPP_DEVICE() = default;

FPP_LOCATION* FPP_DEVICE::create_location(FPP_SYMBOL type, unsigned payload, std::string name) {
  // A location's id is the device's location count at creation.
  FPP_LOCATION* raw = m_locations.make(this, static_cast<int>(m_locations.size()), type, payload, std::move(name));
  // Locations are also indexed by type, in creation order.
  m_locations_of_type[type].push_back(raw);
  // Only locations with a payload enter the payload index.
  if (payload != FPP_NO_PAYLOAD) m_location_by_payload.add(payload, raw);
  return raw;
}

std::vector<FPP_LOCATION*> FPP_DEVICE::get_locations(FPP_SYMBOL type) const {
  // A non-null type returns a copy of that type's list, or an empty list. The null type returns
  // every location in creation order.
  if (!type.is_null()) {
    const auto it = m_locations_of_type.find(type);
    return it == m_locations_of_type.end() ? std::vector<FPP_LOCATION*>{} : it->second;
  }
  std::vector<FPP_LOCATION*> out;
  out.reserve(m_locations.size());
  for (std::size_t i = 0; i < m_locations.size(); ++i) out.push_back(m_locations[i]);
  return out;
}

FPP_LOCATION* FPP_DEVICE::get_location_by_payload(unsigned payload) const {
  return m_location_by_payload.find(payload);
}

FPP_RR_NODE* FPP_DEVICE::get_rr_node_by_payload(unsigned payload) const {
  return m_rr_node_by_payload.find(payload);
}

std::vector<FPP_RR_NODE*> FPP_DEVICE::rr_nodes() const {
  std::vector<FPP_RR_NODE*> out;
  out.reserve(m_rr_nodes.size());
  for (std::size_t i = 0; i < m_rr_nodes.size(); ++i) out.push_back(m_rr_nodes[i]);
  return out;
}

namespace {
std::string payload_text(unsigned payload) {
  // Empty when there is no payload; otherwise " payload N".
  return payload == FPP_NO_PAYLOAD ? std::string() : " payload " + std::to_string(payload);
}
// A node of the device at no location is known by its number (and its name, when it has one).
std::string node_name(const FPP_RR_NODE* n) {
  // Example: node "p" at location "L" prints "L.p". A device-level node with id 7 prints "#7", or
  // "#7.x" when named "x".
  std::string out = n->location() ? n->location()->name() : "#" + std::to_string(n->id());
  if (n->location() || !n->name().is_null()) out.append(1, '.').append(n->name().text());
  return out;
}

void rr_node_text(const FPP_RR_NODE* n, const std::string& indent, std::string& out) {
  // Under its location a node prints only its own name; a device-level node prints its full name.
  out += indent + "rr_node " + (n->location() ? n->name().text() : node_name(n)) + payload_text(n->payload());
  for (FPP_SYMBOL a : n->attributes()) out += " [" + a.text() + "]";
  out += "\n";
  // Fan-out targets print with full names, since they may be at other locations.
  for (const FPP_RR_NODE* to : n->fanouts()) out += indent + "  -> " + node_name(to) + "\n";
}

void location_text(const FPP_LOCATION* l, int depth, bool verbose, std::string& out) {
  // Each depth level indents two spaces.
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent + "location " + l->name() + " type " + l->type().text() + payload_text(l->payload()) + "\n";
  for (const FPP_RESOURCE* r : l->resources()) out += indent + "  resource " + r->text() + "\n";
  if (verbose) {
    // Routing nodes print only in verbose mode.
    for (const FPP_RR_NODE* n : l->rr_nodes()) rr_node_text(n, indent + "  ", out);
  }
  for (const FPP_LOCATION* m : l->members()) out += indent + "  member " + m->name() + "\n";
  // Children print through recursion one level deeper, so each location prints once, under its
  // parent.
  for (const FPP_LOCATION* c : l->children()) location_text(c, depth + 1, verbose, out);
}
}  // namespace

std::string FPP_DEVICE::text(bool verbose) const {
  std::string out = "device " + m_name + "\n";
  for (std::size_t i = 0; i < m_locations.size(); ++i)
    if (!m_locations[i]->parent()) location_text(m_locations[i], 1, verbose, out);
  // Device-level nodes have no location to print under, so verbose mode lists them after all
  // locations.
  if (verbose)
    for (std::size_t i = 0; i < m_rr_nodes.size(); ++i)
      if (!m_rr_nodes[i]->location()) rr_node_text(m_rr_nodes[i], "  ", out);
  return out;
}

bool FPP_DEVICE::write(const std::string& file, bool verbose) const {
  // Returns whatever write_file_whole reports.
  return host::write_file_whole(file, text(verbose));
}

// ---- cells, links, design ----------------------------------------------------------------

std::string FPP_CELL::user_cname(bool full) const { return full ? m_type.text() + " " + m_name : m_name; }

void FPP_CELL::add_child(FPP_CELL* child) {
  // Same rules as for locations: an unparented child from the same design, and no cycle.
  FPP_ASSERT(child != nullptr);
  FPP_ASSERT(child->m_parent == nullptr);
  FPP_ASSERT(&child->design() == m_design);
  for (const FPP_CELL* up = this; up; up = up->m_parent) FPP_ASSERT(up != child);
  child->m_parent = this;
  m_children.push_back(child);
}

FPP_CELL* FPP_CELL::ancestor(FPP_SYMBOL type) const {
  for (const FPP_CELL* at = this; at; at = at->m_parent)
    if (at->type() == type) return const_cast<FPP_CELL*>(at);
  return nullptr;
}

// Follows parents to the root; a cell without a parent returns itself.
FPP_CELL* FPP_CELL::top_ancestor() const {
  const FPP_CELL* at = this;
  while (at->m_parent) at = at->m_parent;
  return const_cast<FPP_CELL*>(at);
}

std::vector<FPP_CELL*> FPP_CELL::descendants(FPP_SYMBOL type) const { return descendants_of(this, type); }

void FPP_CELL::add_module(FPP_MODULE* module) {
  FPP_ASSERT(module != nullptr);
  // A module is added to the cell once.
  push_once(m_modules, module);
}

bool FPP_CELL::has_requirement(FPP_SYMBOL symbol, const FPP_VAL& value) const {
  // A requirement matches only when both symbol and value are equal.
  return std::any_of(m_requirements.begin(), m_requirements.end(),
                     [&](const FPP_REQUIREMENT& r) { return r.symbol() == symbol && r.value() == value; });
}

const FPP_REQUIREMENT* FPP_CELL::requirement(FPP_SYMBOL symbol) const {
  // Returns the first requirement with the symbol, or null.
  for (const FPP_REQUIREMENT& r : m_requirements)
    if (r.symbol() == symbol) return &r;
  return nullptr;
}

void FPP_CELL::add_port_qualification(FPP_SYMBOL port, FPP_SYMBOL qualification) {
  // Each port and qualification pair is kept once.
  if (!has_port_qualification(port, qualification)) m_qualifications.emplace_back(port, qualification);
}

bool FPP_CELL::has_port_qualification(FPP_SYMBOL port, FPP_SYMBOL qualification) const {
  return std::find(m_qualifications.begin(), m_qualifications.end(), std::pair{port, qualification}) !=
         m_qualifications.end();
}

bool FPP_CELL::has_port_restriction(FPP_SYMBOL port, FPP_SYMBOL target) const {
  return std::any_of(m_restrictions.begin(), m_restrictions.end(),
                     [&](const FPP_PORT_RESTRICTION& r) { return r.port == port && r.target == target; });
}

std::vector<FPP_LINK*> FPP_CELL::links_on_port(FPP_SYMBOL port) const {
  std::vector<FPP_LINK*> out;
  // A link counts on either end. A self-link sits once in m_links, so it appears once.
  for (FPP_LINK* l : m_links)
    if ((l->source() == this && l->source_port() == port) || (l->destination() == this && l->destination_port() == port))
      out.push_back(l);
  return out;
}

void FPP_CELL::get_linked_cells(std::vector<FPP_CELL*>& out, bool sources, bool destinations, bool transitive,
                                FPP_SYMBOL type) const {
  // Breadth-first walk. seen starts with this cell, so the cell never reports itself, and each
  // other cell is reported at most once.
  std::set<const FPP_CELL*> seen{this};
  std::vector<const FPP_CELL*> frontier{this};
  while (!frontier.empty()) {
    std::vector<const FPP_CELL*> next;
    for (const FPP_CELL* at : frontier) {
      for (const FPP_LINK* l : at->m_links) {
        FPP_CELL* other = nullptr;
        // With destinations, a link leaving the cell gives its destination. Failing that, with
        // sources, a link entering it gives its source.
        if (destinations && l->source() == at) other = l->destination();
        else if (sources && l->destination() == at) other = l->source();
        if (!other || !seen.insert(other).second) continue;
        // Cells of another type are not reported but are still walked through. Example: A->B->C
        // with destinations, transitive, and C's type reports only C.
        if (type.is_null() || other->type() == type) out.push_back(other);
        next.push_back(other);
      }
    }
    // Without transitive, only directly linked cells are collected.
    if (!transitive) break;
    frontier = std::move(next);
  }
}

FPP_LINK* FPP_LINK::create(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination,
                           FPP_SYMBOL destination_port, bool optional) {
  // Both ends must exist and share one design.
  FPP_ASSERT(source != nullptr && destination != nullptr);
  FPP_ASSERT(&source->design() == &destination->design());
  return source->design().add_link(source, source_port, destination, destination_port, optional);
}

FPP_LINK* FPP_LINK::create_unless_exists(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination,
                                         FPP_SYMBOL destination_port, bool optional) {
  FPP_ASSERT(source != nullptr && destination != nullptr);
  // A link with the same four ends is returned, and its optional flag is left as it was. The
  // search covers only the source's links.
  for (FPP_LINK* l : source->links())
    if (l->source() == source && l->source_port() == source_port && l->destination() == destination &&
        l->destination_port() == destination_port)
      return l;
  return create(source, source_port, destination, destination_port, optional);
}

std::string FPP_LINK::text() const {
  // Prints as "<source>.<port> -> <destination>.<port>".
  return m_source->name() + "." + m_source_port.text() + " -> " + m_destination->name() + "." +
         m_destination_port.text();
}

std::string FPP_LINK::route_text() const {
  std::string out;
  // Route nodes join with " -> ", using full node names.
  for (const FPP_RR_NODE* n : m_route) out.append(out.empty() ? "" : " -> ").append(node_name(n));
  return out;
}

FPP_DESIGN::FPP_DESIGN(std::string name) : m_name(std::move(name)) {}
FPP_DESIGN::~FPP_DESIGN() = default;

FPP_CELL* FPP_DESIGN::create_cell(FPP_SYMBOL type, unsigned payload, std::string name) {
  // A cell's id is the design's cell count at creation.
  auto cell = std::unique_ptr<FPP_CELL>(
      new FPP_CELL(this, static_cast<int>(m_cells.size()), type, payload, std::move(name)));
  FPP_CELL* raw = cell.get();
  m_cells.push_back(std::move(cell));
  m_cell_order.push_back(raw);
  // Only cells with a payload enter the payload index.
  if (payload != FPP_NO_PAYLOAD) m_cell_by_payload.add(payload, raw);
  return raw;
}

// Cells are returned in creation order.
std::vector<FPP_CELL*> FPP_DESIGN::cells_of_type(FPP_SYMBOL type) const {
  std::vector<FPP_CELL*> out;
  for (FPP_CELL* c : m_cell_order)
    if (c->type() == type) out.push_back(c);
  return out;
}

FPP_CELL* FPP_DESIGN::cell_with_payload(unsigned payload) const {
  // Each payload lookup is counted in the work counters.
  host::work::count_keyed_lookup();
  return m_cell_by_payload.find(payload);
}

void FPP_DESIGN::add_cell_to_merge_group(FPP_CELL* cell, unsigned group) {
  FPP_ASSERT(cell != nullptr && &cell->design() == this);
  // The cell must belong to this design; the group number is stored on the cell.
  cell->set_merge_group(group);
}

FPP_LINK* FPP_DESIGN::add_link(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination,
                               FPP_SYMBOL destination_port, bool optional) {
  FPP_ASSERT(&source->design() == this);
  auto link = std::unique_ptr<FPP_LINK>(new FPP_LINK(static_cast<int>(m_links.size()), source, source_port,
                                                     destination, destination_port, optional));
  FPP_LINK* raw = link.get();
  m_links.push_back(std::move(link));
  m_link_order.push_back(raw);
  source->m_links.push_back(raw);
  // A self-link is listed on its cell once.
  if (destination != source) destination->m_links.push_back(raw);
  return raw;
}

void FPP_DESIGN::place(FPP_CELL* cell, FPP_LOCATION* location) {
  FPP_ASSERT(cell != nullptr && &cell->design() == this);
  // The cell leaves its old location's list before it is placed. A null location leaves it
  // unplaced.
  if (FPP_LOCATION* old = cell->m_location) std::erase(old->m_cells, cell);
  cell->m_location = location;
  if (location) location->m_cells.push_back(cell);
}

namespace {
void cell_line(const FPP_CELL* c, std::string& out) {
  out += "  cell " + c->name() + " type " + c->type().text() + payload_text(c->payload());
  if (c->parent()) out += " parent " + c->parent()->name();
  if (c->location()) out += " at " + c->location()->name();
  // The merge group prints only when one is set.
  if (c->merge_group() != FPP_NO_MERGE_GROUP) out += " merge_group " + std::to_string(c->merge_group());
  out += "\n";
}
}  // namespace

std::string FPP_DESIGN::text() const { return "design " + m_name + "\n" + text_since(0, 0); }

// Cells from index `cells` and links from index `links` print in creation order. Passing earlier
// counts prints only what was added since.
std::string FPP_DESIGN::text_since(std::size_t cells, std::size_t links) const {
  std::string out;
  for (std::size_t i = cells; i < m_cell_order.size(); ++i) {
    const FPP_CELL* c = m_cell_order[i];
    cell_line(c, out);
    // Modules add one requirement per cell they link (two IOPLLs fed by one pin): alike ones
    // print once with their count.
    std::vector<std::string> order;
    std::unordered_map<std::string, int> counts;
    for (const FPP_REQUIREMENT& r : c->requirements())
      if (++counts[order.emplace_back(r.labelled_text())] > 1) order.pop_back();
    for (const std::string& text : order) {
      const int count = counts[text];
      out += "    requirement " + text + (count > 1 ? ", " + std::to_string(count) + " times" : "") + "\n";
    }
    for (const FPP_PORT_RESTRICTION& r : c->port_restrictions())
      out += "    restriction " + r.port.text() + " not on " + r.target.text() + " (mode " + std::to_string(r.mode) +
             ")\n";
  }
  for (std::size_t i = links; i < m_link_order.size(); ++i) {
    const FPP_LINK* l = m_link_order[i];
    out += "  link " + l->text() + "\n";
    // A route line prints only for a link that has a route.
    if (!l->route().empty()) out += "    route " + l->route_text() + "\n";
  }
  return out;
}

std::string FPP_DESIGN::placed_text() const {
  std::string out;
  int placed = 0;
  // Only placed cells print, and the header gives placed over all cells.
  for (const FPP_CELL* c : m_cell_order)
    if (c->location()) {
      cell_line(c, out);
      ++placed;
    }
  return "placed design " + m_name + ": " + std::to_string(placed) + " of " + std::to_string(m_cell_order.size()) +
         " cells\n" + out;
}

bool FPP_DESIGN::write(const std::string& file) const { return host::write_file_whole(file, text()); }

void FPP_LINK::set_route(std::vector<FPP_RR_NODE*> route) {
  auto& through = m_source->design().m_links_through;
  // For each node of the old route, one entry of this link is erased. A node listed twice
  // therefore loses both of its entries, matching the one entry per occurrence added below.
  for (const FPP_RR_NODE* node : m_route) {
    const auto [from, to] = through.equal_range(node);
    for (auto it = from; it != to; ++it)
      if (it->second == this) {
        through.erase(it);
        break;
      }
  }
  m_route = std::move(route);
  // The new route adds one entry per node occurrence.
  for (const FPP_RR_NODE* node : m_route) through.emplace(node, this);
}

// The first link in design order, as a walk over the links would find it.
FPP_LINK* fpp_get_a_link_routed_through(const FPP_DESIGN& design, const FPP_RR_NODE* node) {
  // Among the links through the node, the lowest id wins, which is the earliest created. The
  // result is null when none passes through. Each entry looked at is counted.
  FPP_LINK* first = nullptr;
  const auto [from, to] = design.m_links_through.equal_range(node);
  for (auto it = from; it != to; ++it) {
    host::work::count_list_nodes(1);
    if (!first || it->second->id() < first->id()) first = it->second;
  }
  return first;
}

std::vector<FPP_RR_NODE*> fpp_get_route(const FPP_LINK* link) {
  // A null link gives an empty route; otherwise the route is returned by value.
  return link ? link->route() : std::vector<FPP_RR_NODE*>{};
}

std::vector<std::vector<FPP_RR_NODE*>> fpp_get_routes(const FPP_LINK* link) {
  // A link yields at most one route, and a link without a route yields none.
  if (!link || link->route().empty()) return {};
  return {link->route()};
}

// ---- failure explanation ------------------------------------------------------------------

FPP_MSG_OVERRIDE::~FPP_MSG_OVERRIDE() { delete m_message; }

namespace {
// Owned here only so that a test process does not leak them.
std::vector<std::unique_ptr<MSG_E>>& orphaned() {
  // The vector is heap-allocated and never deleted, so it survives static destruction.
  static auto* messages = new std::vector<std::unique_ptr<MSG_E>>;
  return *messages;
}
}  // namespace

void FPP_MSG_OVERRIDE::set_message(MSG_E* message) {
  // Setting the held message again changes nothing. A replaced message is not deleted but parked
  // in the orphaned list.
  if (message == m_message) return;
  if (m_message) orphaned().emplace_back(m_message);
  m_message = message;
}

// The number of replaced messages parked since the last reset.
int host::fpp::orphaned_override_messages() { return static_cast<int>(orphaned().size()); }
// Destroys every parked message.
void host::fpp::reset() { orphaned().clear(); }

// The caller takes the message; the override then holds none and will not delete it.
MSG_E* FPP_MSG_OVERRIDE::release() { return std::exchange(m_message, nullptr); }
