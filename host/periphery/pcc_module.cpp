/*
 * Supplies the placement module base. Its constructor copies device and flow-environment handles,
 * its virtual hooks by default accept everything, and its helpers build design cells and device
 * locations and query the placement info. Cells carry an atom id as payload, or the no-payload
 * marker when they have no atom. Locations and routing nodes carry a global id the same way.
 * Device and design pointers arrive later through set_device and set_design, and the helpers that
 * need them assert, or return null or empty, while they are unset.
 */
#include "host/periphery/pcc.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <string>

#include "host/netlist/cdb_atom.h"
#include "host/periphery/pcc_assert.h"
#include "host/runtime/id_hash.h"

// ---- the module base -----------------------------------------------------------------------

PCC_MODULE::PCC_MODULE() {
  // Handles are copied once here, so a module built before the environment is filled keeps null
  // pointers.
  const PERIPH_FLOW_ENV& env = PERIPH_FLOW_ENV::get();
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  // Without a current device, the family is 0 and the die info is null.
  m_family = device ? static_cast<int>(device->get_family_enum()) : 0;
  m_die_info = device ? &device->die_info() : nullptr;
  m_atom_netlist = env.netlist();
  m_route_info = env.route_info();
  m_place_info = env.place_info();
  m_pad_info = env.pad_info();
  // The block hierarchy info is the same object as the place info.
  m_block_hierarchy_info = env.place_info();
  m_location_constraints = &PERIPH_FLOW_ENV::get().location_constraints();
}

PCC_MODULE::~PCC_MODULE() = default;

int PCC_MODULE::id() const {
  // Position of this module in the environment's module list, found by linear search, or -1 when
  // it is not listed.
  const auto& modules = PCC_ENV::get().modules();
  auto it = std::find(modules.begin(), modules.end(), this);
  return it == modules.end() ? -1 : static_cast<int>(it - modules.begin());
}

// Default hooks do nothing and report success, so a derived module passes every step it does not
// override.
bool PCC_MODULE::move(FPP_CELL*, FPP_LOCATION*) { return true; }
bool PCC_MODULE::can_likely_place(const FPP_CELL*, const FPP_LOCATION*) const { return true; }
bool PCC_MODULE::forward_check(const FPP_CELL*, const FPP_LOCATION*) { return true; }
bool PCC_MODULE::on_place(FPP_CELL*, FPP_LOCATION*) { return true; }
bool PCC_MODULE::on_unplace(FPP_CELL*, FPP_LOCATION*) { return true; }
FPP_CELL* PCC_MODULE::next_cell_to_place(const std::vector<FPP_CELL*>& candidates) {
  // The first candidate, or null when there are none.
  return candidates.empty() ? nullptr : candidates.front();
}
bool PCC_MODULE::sort_locations(const FPP_CELL*, std::vector<FPP_LOCATION*>&) { return true; }
bool PCC_MODULE::adjust_flexibility(const FPP_CELL*, int&) { return true; }
bool PCC_MODULE::adjust_flexibility(const FPP_LOCATION*, int&) { return true; }
bool PCC_MODULE::cell_extents(const FPP_CELL*, int& width, int& height) const {
  // Every cell counts as one by one unless overridden.
  width = height = 1;
  return true;
}
// The naming helpers give an empty string for a null argument.
std::string PCC_MODULE::guess_atom_name(const FPP_CELL* cell) const { return cell ? cell->name() : ""; }
std::string PCC_MODULE::clk_reg_cell_detailed_info(const FPP_CELL*) const { return ""; }
std::string PCC_MODULE::user_ip_name(const FPP_CELL*) const { return ""; }
std::string PCC_MODULE::user_name(const FPP_CELL* cell) const { return cell ? cell->user_cname(false) : ""; }
std::string PCC_MODULE::user_description(const FPP_CELL* cell) const { return cell ? cell->user_cname(true) : ""; }
std::string PCC_MODULE::user_location(const FPP_LOCATION* location) const { return location ? location->name() : ""; }
std::string PCC_MODULE::user_type(const FPP_CELL* cell) const { return cell ? cell->type().text() : ""; }
std::string PCC_MODULE::user_error_port_signal(const FPP_CELL*, FPP_SYMBOL port) const { return port.text(); }
void PCC_MODULE::user_error(const FPP_FAILED_CONSTRAINT&, FPP_MSG_OVERRIDE&) {}
bool PCC_MODULE::get_competing_signals_and_generate_report(const FPP_FAILED_CONSTRAINT&) { return false; }
void PCC_MODULE::set_device(FPP_DEVICE* device) { m_fpp_device = device; }
void PCC_MODULE::set_design(FPP_DESIGN* design) { m_fpp_design = design; }
bool PCC_MODULE::is_required() { return true; }
bool PCC_MODULE::create_device() { return true; }
bool PCC_MODULE::validate_device() { return true; }
bool PCC_MODULE::alter_device() { return true; }
bool PCC_MODULE::cleanup_device() { return true; }
bool PCC_MODULE::create_design() { return true; }
bool PCC_MODULE::validate_design() { return true; }
bool PCC_MODULE::alter_design() { return true; }
bool PCC_MODULE::cleanup_design() { return true; }
bool PCC_MODULE::netlist_read_assignments() { return true; }
bool PCC_MODULE::netlist_legalize_without_design() { return true; }
bool PCC_MODULE::netlist_legalize_with_design() { return true; }
bool PCC_MODULE::netlist_flush() { return true; }
bool PCC_MODULE::design_read_assignments() { return true; }
bool PCC_MODULE::pre_placement_legality_checks() { return true; }
bool PCC_MODULE::modify_placement() { return true; }
bool PCC_MODULE::post_process_legal_placement() { return true; }
bool PCC_MODULE::create_pr_rcf_for_global_signals() { return true; }
bool PCC_MODULE::publish_routing() { return true; }
bool PCC_MODULE::post_placement_annotation_op() { return true; }
bool PCC_MODULE::generate_post_placement_report() { return true; }
bool PCC_MODULE::auto_promote_io_std() { return true; }
bool PCC_MODULE::failed_placement_postop() { return true; }
bool PCC_MODULE::add_optional_constraints() { return true; }
bool PCC_MODULE::post_placement_convergence_operations() { return true; }
bool PCC_MODULE::post_core_clock_planning_op() { return true; }
bool PCC_MODULE::lock_placed_cells() { return true; }
bool PCC_MODULE::add_placer_hint(FPP_CELL*, FPP_LOCATION*) { return true; }
bool PCC_MODULE::clear_placer_hints() { return true; }

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom) {
  PCC_ASSERT(m_fpp_design != nullptr);
  PCC_ASSERT(atom != nullptr);
  // The payload is the atom id, which is how get_atom_from_fpp_cell finds the atom again.
  return m_fpp_design->create_cell(type, atom->get_id(), atom->get_name());
}

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, const std::string& name) {
  PCC_ASSERT(m_fpp_design != nullptr);
  // With the no-payload marker, this cell is listed by get_non_atom_cells.
  return m_fpp_design->create_cell(type, FPP_NO_PAYLOAD, name);
}

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom, FPP_CELL* parent) {
  PCC_ASSERT(parent != nullptr);
  // A null atom or design is caught by the inner create_cell's asserts.
  FPP_CELL* cell = create_cell(type, atom);
  parent->add_child(cell);
  return cell;
}

FPP_CELL* PCC_MODULE::clone_cell(const FPP_CELL* cell) {
  PCC_ASSERT(m_fpp_design != nullptr);
  PCC_ASSERT(cell != nullptr);
  // The payload is not copied, so the clone has no atom. Example: a cell named pll0 is cloned as
  // pll0~clone.
  return m_fpp_design->create_cell(cell->type(), FPP_NO_PAYLOAD, cell->name() + "~clone");
}

bool PCC_MODULE::restrict_rotation(const FPP_CELL*, const FPP_CELL*) const { return true; }

FPP_SYMBOL PCC_MODULE::get_atom_symbol(const CDB_ATOM_NODE* atom) const {
  return atom ? PCC_TRANSLATOR::get().atom_type_symbol(atom->get_atom_type()) : FPP_NULL;
}

FPP_SYMBOL PCC_MODULE::dev_element_enum_to_symbol(int element) const { return PCC_TRANSLATOR::get().symbol(element); }

PCC_TRANSLATOR::symbol_pair PCC_MODULE::iport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  return PCC_TRANSLATOR::get().iport_enum_to_symbol(element, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_MODULE::oport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  return PCC_TRANSLATOR::get().oport_enum_to_symbol(element, port, index);
}

void PCC_MODULE::get_non_atom_cells(std::vector<FPP_CELL*>& out) const {
  if (!m_fpp_design) return;
  for (FPP_CELL* c : m_fpp_design->cells())
    if (c->payload() == FPP_NO_PAYLOAD) out.push_back(c);
}

int PCC_MODULE::get_gid_from_fpp_location(const FPP_LOCATION* location) {
  return location && location->payload() != FPP_NO_PAYLOAD ? static_cast<int>(location->payload())
                                                          : DEV_ILLEGAL_GLOBAL_ID;
}

// Returns null when device or place info is missing, when gid has no block, or when the block's
// element has no symbol. The payload is the gid, read back by get_gid_from_fpp_location.
FPP_LOCATION* PCC_MODULE::create_location(int gid) {
  if (!m_fpp_device || !m_place_info) return nullptr;
  const DEV_PLACE_BLOCK* block = m_place_info->place_block(gid);
  if (!block) return nullptr;
  const FPP_SYMBOL type = PCC_TRANSLATOR::get().symbol(block->element);
  if (type.is_null()) return nullptr;
  FPP_LOCATION* location = m_fpp_device->create_location(type, static_cast<unsigned>(gid), block->instance_name);
  location->set_xy(block->x, block->y);  // it stands where its block does
  return location;
}

FPP_LOCATION* PCC_MODULE::create_location_recursively(int gid) {
  FPP_LOCATION* location = create_location(gid);
  if (!location) return nullptr;
  // create_location succeeds only with place info present, so m_place_info is non-null here. The
  // walk is depth first, and a sub-block that cannot be built is skipped together with its
  // subtree.
  for (int sub = m_place_info->first_sub_block(gid); sub != DEV_ILLEGAL_GLOBAL_ID;
       sub = m_place_info->next_sub_block(sub))
    if (FPP_LOCATION* child = create_location_recursively(sub)) location->add_child(child);
  return location;
}

std::vector<int> PCC_MODULE::get_iport_re_gid_from_block_gid(int block, int port) const {
  // Without place info, these lookups give empty results.
  return m_place_info ? m_place_info->input_port_elements(block, port) : std::vector<int>{};
}

std::vector<int> PCC_MODULE::get_blk_output_re_gids(int block, int port) const {
  return m_place_info ? m_place_info->output_port_elements(block, port) : std::vector<int>{};
}

int PCC_MODULE::get_block_gid_from_re_gid(int re, int element) const {
  return m_place_info ? m_place_info->block_of_route_element(re, element) : DEV_ILLEGAL_GLOBAL_ID;
}

void PCC_MODULE::collect_res_in_fanin_by_port_type(int re, int kind, int depth, std::vector<int>& out,
                                                   int owner_element, int owner_port) const {
  if (!m_place_info) return;
  for (int gid : m_place_info->search_fanin(re, kind, depth, owner_element, owner_port)) out.push_back(gid);
}

void PCC_MODULE::collect_res_in_fanout_by_port_type(int re, int kind, int depth, std::vector<int>& out,
                                                    int owner_element, int owner_port) const {
  if (!m_place_info) return;
  for (int gid : m_place_info->search_fanout(re, kind, depth, owner_element, owner_port)) out.push_back(gid);
}

void PCC_MODULE::collect_res_in_fanout_by_type(int re, int kind, int depth, std::vector<int>& out) const {
  if (!m_place_info) return;
  // Same search as the port-type one, but with no owner element or port filter.
  for (int gid : m_place_info->search_fanout(re, kind, depth, DEV_ELEMENT_INVALID, -1)) out.push_back(gid);
}

// Unlike create_location, the type comes from the caller and no coordinates are set.
FPP_LOCATION* PCC_MODULE::create_location_with_gid(FPP_SYMBOL type, unsigned gid) {
  if (!m_fpp_device) return nullptr;
  const DEV_PLACE_BLOCK* block = m_place_info ? m_place_info->place_block(static_cast<int>(gid)) : nullptr;
  // Without a block, the name comes from the gid. Example: gid 42 gives GID_42.
  return m_fpp_device->create_location(type, gid, block ? block->instance_name : "GID_" + std::to_string(gid));
}

unsigned PCC_MODULE::get_zipper_x_coordinate(unsigned y) const {
  // Gives 0 without place info.
  return m_place_info ? static_cast<unsigned>(m_place_info->zipper_x(static_cast<int>(y))) : 0;
}

void PCC_MODULE::find_locs_from_fpp_rr_graph(std::vector<FPP_LOCATION*>& out, const FPP_LOCATION* start,
                                             FPP_SYMBOL out_port, FPP_SYMBOL type, FPP_SYMBOL entry_port) const {
  // Breadth-first walk from start's node for out_port. A node whose location has the given type
  // and whose name is entry_port is reported and not expanded. Other nodes are expanded.
  FPP_RR_NODE* first = start ? start->rr_node(out_port) : nullptr;
  if (!first) return;
  // The seen set holds the start node, so cycles end and no node is visited twice.
  host::small_id_set<const FPP_RR_NODE*> seen(first);
  host::small_id_set<const FPP_LOCATION*> found;
  // Two levels reused by turns; a level is a few nodes, held in place.
  boost::container::small_vector<FPP_RR_NODE*, 16> levels[2] = {{first}, {}};
  // at alternates between 0 and 1. The loop ends when a level adds no new node.
  for (int at = 0; !levels[at].empty(); at ^= 1) {
    auto& next = levels[at ^ 1];
    next.clear();
    for (const FPP_RR_NODE* node : levels[at])
      for (FPP_RR_NODE* to : node->fanouts()) {
        if (!seen.insert(to)) continue;
        if (to->location()->type() == type && to->name() == entry_port) {
          // A location reached through several nodes is reported once, in the order it is first
          // reached.
          if (found.insert(to->location())) out.push_back(to->location());
          continue;
        }
        next.push_back(to);
      }
  }
}

CDB_ATOM_NODE* PCC_MODULE::get_atom_from_fpp_cell(const FPP_CELL* cell) const {
  // Returns null for a null cell, a cell without an atom, or a missing netlist.
  if (!cell || cell->payload() == FPP_NO_PAYLOAD || !m_atom_netlist) return nullptr;
  return m_atom_netlist->find_atom(cell->payload());
}

std::string PCC_MODULE::get_atom_name(const CDB_ATOM_NODE* atom) const { return atom ? atom->get_name() : ""; }

int PCC_MODULE::get_num_connections_to_res_in_fanin(const FPP_RR_NODE* node, int kind, int depth) const {
  // Counts the fanin search results. Gives 0 when the node carries no gid or there is no place
  // info.
  const int re = PCC::gid_from_rr_node(node);
  if (!m_place_info || re == DEV_ILLEGAL_GLOBAL_ID) return 0;
  return static_cast<int>(m_place_info->search_fanin(re, kind, depth, DEV_ELEMENT_INVALID, -1).size());
}

int PCC::gid_from_rr_node(const FPP_RR_NODE* node) {
  // A routing node's payload is its global id.
  return node && node->payload() != FPP_NO_PAYLOAD ? static_cast<int>(node->payload()) : DEV_ILLEGAL_GLOBAL_ID;
}
