// HELIX_GEN6 after a legal placement: relinking outputs of IOPLLs that will share a site,
// the rotators' last steps, zero-delay-buffer input selects and the merge of the IOPLLs.
#include <map>
#include <optional>
#include <set>

#include "host/device/dev_place.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/hdb.h"
#include "host/periphery/logdb.h"
#include "host/runtime/cfg.h"
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/pll/helix_gen6_post.h"
#include "periph/helix/pll/helix_gen6_rotation.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util.h"

namespace {

// The families for which set_zdb_feedback_inputs does any work; any other m_family returns at
// once.
constexpr int k_zdb_families[] = {28, 29, 52};

// Read once per process, as the host's settings are for this switch.
std::optional<bool> g_alter_pll_connectivity;

void debug_no_free_counter(const CDB_ATOM_NODE* primary_atom) {
  helix_debug_line("HELIX_GEN6: IOPLL %s has no free output counter; its merge group is not relinked",
                   primary_atom->get_name());
}
void debug_log_db_entries(int count) { helix_debug_line("Log DB has %d entries", count); }
void debug_pll_merge(const std::string& absorbed, const std::string& surviving) {
  helix_debug_line("PLL merging absorbed %s into %s", absorbed, surviving);
}

// The atom behind a cell's payload, or null; callers treat null as an internal error.
CDB_ATOM_NODE* cell_atom(const FPP_CELL* cell) { return PERIPH_FLOW_ENV::get().find_atom(cell->payload()); }

// Only looks the term up; unlike has_fanout, it does not test for connections.
CDB_ATOM_OTERM* output(const CDB_ATOM_NODE* atom, int port, int index) {
  return atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
}

// Uses raw fan-out: true only if the term exists and has any raw sink.
bool has_fanout(const CDB_ATOM_NODE* atom, int port, int index) {
  const CDB_ATOM_OTERM* term = output(atom, port, index);
  return term && term->has_raw_fanout();
}

// The first atom in the output's fan-out that passes the test, or null.
template <class Test>
CDB_ATOM_NODE* first_fanout_atom(const CDB_ATOM_NODE* atom, int port, int index, Test test) {
  // A missing output term yields null, the same as having no matching sink.
  const CDB_ATOM_OTERM* term = output(atom, port, index);
  if (!term) return nullptr;
  for (CDB_ATOM_ITERM* destination_iterm : term->raw_iterm_fanout()) {
    if (!destination_iterm) LIB_INTERNAL_ERROR("destination_iterm != NULL");
    CDB_ATOM_NODE* destination_node = destination_iterm->get_atom();
    if (!destination_node) LIB_INTERNAL_ERROR("destination_node != NULL");
    if (test(destination_node)) return destination_node;
  }
  return nullptr;
}

// Every output term keeps its user's name when its fan-out moves to another counter.
void move_output(AMM_ATOM_MOD_UTILITY& utility, CDB_ATOM_NODE* atom, int from_port, int from_index, int to_port,
                 int to_index) {
  // The instance name is read before the move and re-applied to the term at its new counter; an
  // empty name is an internal error.
  CDB_ATOM_OTERM* outclk_oterm = output(atom, from_port, from_index);
  if (!outclk_oterm) LIB_INTERNAL_ERROR("outclk_oterm != NULL");
  const std::string oterm_name = hdb_oterm_instance_name(outclk_oterm);
  if (oterm_name.empty()) LIB_INTERNAL_ERROR("oterm_name != NULL");
  utility.move_oterm(atom, from_port, from_index, atom, to_port, to_index, 0);
  utility.rename_oterm(outclk_oterm, atom, to_port, to_index, oterm_name);
}

}  // namespace

// Clears the cached switch, so the next relink_rotated_outputs reads the setting again.
void helix_gen6_reset_post_state() { g_alter_pll_connectivity.reset(); }

// ---- counters ------------------------------------------------------------------------------

bool helix_counter_in_use(const CDB_ATOM_NODE* iopll, int counter) {
  // The attribute name is built from the counter: counter 5 reads iopll_c5_out_en. An unreadable
  // attribute is an internal error.
  const int attribute = CGA_BOOL_ENUM_TRANSLATOR::name_to_enum("iopll_c" + std::to_string(counter) + "_out_en");
  bool in_use = false;
  const bool bool_valid = cga_current_interface()->get_bool_data(iopll, attribute, &in_use);
  if (!bool_valid) LIB_INTERNAL_ERROR("bool_valid");
  return in_use;
}

// Free counters are gathered from count-1 down to 0. For example, with count 9 and counters 0, 1,
// 2, 4 and 5 in use, the list is [8, 7, 6, 3]; the ascending scan returns 6. If only counters 1
// and 3 are free, none is above 3 and 3, the highest, is returned. A count of 0 gives nullopt.
std::optional<int> helix_pick_free_counter(const CDB_ATOM_NODE* iopll, int count) {
  std::vector<int> free_counters;  // highest first
  for (int n = count - 1; n >= 0; --n)
    if (!helix_counter_in_use(iopll, n)) free_counters.push_back(n);
  if (free_counters.empty()) return std::nullopt;
  // The lowest free counter above 3, else the highest free one.
  for (auto it = free_counters.rbegin(); it != free_counters.rend(); ++it)
    if (*it > 3) return *it;
  return free_counters.front();
}

namespace {
// For example, a row with prefix P and suffix S, at counter 4, names P4S.
std::string counter_param_name(const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& row, int counter) {
  return std::string(row.prefix) + std::to_string(counter) + row.suffix;
}

// Both attributes must be readable, or the matching message is raised; the value at the target is
// read only for that check, then overwritten with the source value.
template <class Value, class Get, class Set>
void copy_param(CDB_ATOM_NODE* atom, int from, int to, Get get, Set set, const char* old_valid, const char* new_valid) {
  CGA_INTERFACE* cga = cga_current_interface();
  Value old_value{};
  Value new_value{};
  if (!(cga->*get)(atom, from, &old_value)) LIB_INTERNAL_ERROR(old_valid);
  if (!(cga->*get)(atom, to, &new_value)) LIB_INTERNAL_ERROR(new_valid);
  (cga->*set)(atom, to, old_value);
}
}  // namespace

// row.kind selects the attribute kind: 0 time, 1 integer, 2 boolean, 3 enum. Each kind converts
// the two names with its own translator; any other kind is an internal error.
void helix_copy_counter_param(CDB_ATOM_NODE* atom, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& row, int from,
                              int to) {
  const std::string a = counter_param_name(row, from);
  const std::string b = counter_param_name(row, to);
  switch (row.kind) {
    case 0:
      copy_param<BIG_TIME>(atom, CGA_TIME_ENUM_TRANSLATOR::name_to_enum(a), CGA_TIME_ENUM_TRANSLATOR::name_to_enum(b),
                           &CGA_INTERFACE::get_time_data, &CGA_INTERFACE::set_time_data, "old_time_valid",
                           "new_time_valid");
      break;
    case 1:
      copy_param<std::int64_t>(atom, CGA_INT_ENUM_TRANSLATOR::name_to_enum(a), CGA_INT_ENUM_TRANSLATOR::name_to_enum(b),
                               &CGA_INTERFACE::get_int_data, &CGA_INTERFACE::set_int_data, "old_int_valid",
                               "new_int_valid");
      break;
    case 2:
      copy_param<bool>(atom, CGA_BOOL_ENUM_TRANSLATOR::name_to_enum(a), CGA_BOOL_ENUM_TRANSLATOR::name_to_enum(b),
                       &CGA_INTERFACE::get_bool_data, &CGA_INTERFACE::set_bool_data, "old_bool_valid",
                       "new_bool_valid");
      break;
    case 3:
      copy_param<int>(atom, CGA_ENUM_ENUM_TRANSLATOR::name_to_enum(a), CGA_ENUM_ENUM_TRANSLATOR::name_to_enum(b),
                      &CGA_INTERFACE::get_enum_data, &CGA_INTERFACE::set_enum_data, "old_enum_valid",
                      "new_enum_valid");
      break;
    default: LIB_INTERNAL_ERROR("Unsupported parameter type for output port rotation");
  }
}

// Copies every parameter row from counter from to counter to on one atom.
void helix_copy_counter_params(CDB_ATOM_NODE* atom, int from, int to) {
  for (const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& row : helix_rotation_parameters)
    helix_copy_counter_param(atom, row, from, to);
}

// ---- post_process_legal_placement ----------------------------------------------------------

bool HELIX_GEN6::post_process_legal_placement() {
  helix_profile_bin bin("HELIX_GEN6::post_process_legal_placement");
  // merge_plls runs even when the earlier steps fail; the result is false if either part failed.
  const bool ok = post_placement_steps_before_merge();
  return merge_plls() && ok;
}

// Relinking comes first, and its result decides whether the output rotators take part. The ZDB
// input selects are set last and unconditionally.
bool HELIX_GEN6::post_placement_steps_before_merge() {
  const bool relinked = relink_rotated_outputs();
  bool ok = rotators_on_legal_placement(relinked);
  if (!input_rotators_done()) ok = false;
  if (!relinked && !output_rotators_done()) ok = false;
  return set_zdb_feedback_inputs() && ok;
}

bool HELIX_GEN6::relink_rotated_outputs() {
  // The switch is read on the first call only, then cached until helix_gen6_reset_post_state.
  if (!g_alter_pll_connectivity) g_alter_pll_connectivity = cfg_is_on("helix_enable_alter_pll_connectivity");
  if (!*g_alter_pll_connectivity) return false;
  // Each relink is stored before the OR, so all three always run.
  const bool outclks = relink_outclk_counters(k_oport_outclk, k_outclk_width);
  const bool lvds_clks = relink_lvds_outputs(k_oport_lvds_clk, k_helix_gen6_pair_width, true);
  const bool loadens = relink_lvds_outputs(k_oport_loaden, k_helix_gen6_pair_width, false);
  return outclks || lvds_clks || loadens;
}

bool HELIX_GEN6::rotators_on_legal_placement(bool relinked) {
  // The first rotator that fails stops the loop, and later rotators are not told.
  for (PCC_PORT_ROTATION_UTIL* rotator : m_input_rotators)
    if (!rotator->on_legal_placement()) return false;
  // After any relink, the output rotators are skipped both here and in output_rotators_done.
  if (!relinked)
    for (PCC_PORT_ROTATION_UTIL* rotator : m_output_rotators)
      if (!rotator->on_legal_placement()) return false;
  return true;
}

bool HELIX_GEN6::input_rotators_done() {
  for (PCC_PORT_ROTATION_UTIL* rotator : m_input_rotators)
    if (!rotator->on_legal_placement_done(false)) return false;
  return true;
}

bool HELIX_GEN6::output_rotators_done() {
  for (PCC_PORT_ROTATION_UTIL* rotator : m_output_rotators)
    if (!rotator->on_legal_placement_done(false)) return false;
  return true;
}

namespace {
// The IOPLL atoms of the design's IOPLL cells by merge group, in design-cell order; the
// first of a group is its primary atom. Cells in no group merge with nothing.
std::map<unsigned, std::vector<CDB_ATOM_NODE*>> iopll_merge_groups(const FPP_DESIGN* design) {
  // A std::map orders groups by ascending merge group value. Each vector is non-empty because it
  // is created only on push_back, so front() is always an atom.
  if (!design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const FPP_SYMBOL type = PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL);
  std::map<unsigned, std::vector<CDB_ATOM_NODE*>> groups;
  for (const FPP_CELL* cell : design->cells()) {
    if (!cell) LIB_INTERNAL_ERROR("cell != NULL");
    if (!(cell->type() == type) || cell->merge_group() == FPP_NO_MERGE_GROUP) continue;
    CDB_ATOM_NODE* atom = cell_atom(cell);
    if (!atom) LIB_INTERNAL_ERROR("atom != NULL");
    groups[cell->merge_group()].push_back(atom);
  }
  return groups;
}
}  // namespace

// Two passes. First, every output index with fan-out on any grouped IOPLL is collected. Then, per
// group and index, outputs are moved when at least two of the group's atoms feed a PLL from that
// index.
bool HELIX_GEN6::relink_outclk_counters(int port, int width) {
  const auto groups = iopll_merge_groups(m_fpp_design);
  std::set<int> used_indices;
  for (const auto& [value, atoms] : groups)
    for (const CDB_ATOM_NODE* atom : atoms)
      for (int i = 0; i < width; ++i)
        if (has_fanout(atom, port, i)) used_indices.insert(i);

  bool relinked = false;
  for (const auto& [value, atoms] : groups) {
    CDB_ATOM_NODE* primary_atom = atoms.front();
    if (!primary_atom) LIB_INTERNAL_ERROR("primary_atom != NULL");
    for (const int g : used_indices) {
      std::vector<CDB_ATOM_NODE*> plls;
      for (const CDB_ATOM_NODE* atom : atoms)
        if (CDB_ATOM_NODE* pll_atom = first_fanout_atom(atom, port, g, cdb_is_pll)) plls.push_back(pll_atom);
      // For example, if only one atom of the group drives a PLL from index g, there is nothing to
      // separate.
      if (plls.size() < 2) continue;

      int used = 0;
      // Counts the primary atom's enabled counters; a primary with none moves nothing.
      for (int n = 0; n < width; ++n) used += helix_counter_in_use(primary_atom, n) ? 1 : 0;
      const std::optional<int> free_counter = helix_pick_free_counter(primary_atom, width);
      if (!free_counter) {
        debug_no_free_counter(primary_atom);
        // With no free counter, the rest of this group's indices are abandoned, and the next group
        // is still processed.
        break;
      }
      const int unused_outclk_index = *free_counter;
      if (!(unused_outclk_index < width)) LIB_INTERNAL_ERROR("unused_outclk_index < width");
      if (used == 0) continue;
      for (CDB_ATOM_NODE* atom : atoms) {
        // Counter parameters are copied on every atom, including the primary, but only non-primary
        // outputs move. The primary keeps index g, and the others take the free counter.
        helix_copy_counter_params(atom, g, unused_outclk_index);
        if (atom != primary_atom && output(atom, port, g)) {
          move_output(m_atom_mod_utility, atom, port, g, port, unused_outclk_index);
          relinked = true;
        }
      }
    }
  }
  return relinked;
}

bool HELIX_GEN6::relink_lvds_outputs(int port, int, bool move_outclk) {
  int c0 = 0;
  int u = 0;
  // The LVDS clock uses counters 0 and 2 and loaden uses 1 and 3, as c0 and u; any other port is
  // an internal error.
  switch (port) {
    case k_oport_lvds_clk: c0 = 0, u = 2; break;
    case k_oport_loaden: c0 = 1, u = 3; break;
    default: LIB_INTERNAL_ERROR("Unsupported output type");
  }
  // The design cell of the first LVDS serializer on this atom's output index 0, or null when there
  // is none.
  auto serializer_cell = [&](const CDB_ATOM_NODE* atom) -> FPP_CELL* {
    const CDB_ATOM_NODE* serializer = first_fanout_atom(atom, port, 0, cdb_is_lvds_serializer);
    return serializer ? m_fpp_design->cell_with_payload(serializer->get_id()) : nullptr;
  };

  bool relinked = false;
  for (const auto& [value, atoms] : iopll_merge_groups(m_fpp_design)) {
    CDB_ATOM_NODE* primary_atom = atoms.front();
    if (!primary_atom) LIB_INTERNAL_ERROR("primary_atom != NULL");
    const FPP_CELL* d0 = serializer_cell(primary_atom);
    // Every group, whether or not it moves anything, needs a free counter on its primary atom; a
    // group without one is skipped.
    const std::optional<int> free_counter = helix_pick_free_counter(primary_atom, k_outclk_width);
    if (!free_counter) {
      debug_no_free_counter(primary_atom);
      continue;
    }
    const int unused_outclk_index = *free_counter;
    if (!(unused_outclk_index < 9)) LIB_INTERNAL_ERROR("unused_outclk_index < 9");

    // Only the LVDS clock call asks for this: the primary's output clock u, if it has fan-out, is
    // moved to the free counter, and every atom's counter parameters follow.
    if (move_outclk && has_fanout(primary_atom, k_oport_outclk, u)) {
      relinked = true;
      move_output(m_atom_mod_utility, primary_atom, k_oport_outclk, u, k_oport_outclk, unused_outclk_index);
      for (CDB_ATOM_NODE* atom : atoms) helix_copy_counter_params(atom, u, unused_outclk_index);
    }

    // Serializers of the group's IOPLLs at different locations cannot share one counter.
    bool apart = false;
    // A group is "apart" if any atom's serializer sits at another location than the primary's.
    // Atoms without a serializer, or a primary without one, never count.
    for (const CDB_ATOM_NODE* w : atoms) {
      const FPP_CELL* d = serializer_cell(w);
      if (d && d0 && d->location() != d0->location()) apart = true;
    }
    if (!apart) continue;
    for (CDB_ATOM_NODE* atom : atoms) {
      // The primary's output 0 moves to 1 only when output 1 exists, 0 has fan-out and 1 has none.
      if (atom == primary_atom && output(atom, port, 1) && has_fanout(atom, port, 0) && !has_fanout(atom, port, 1)) {
        move_output(m_atom_mod_utility, atom, port, 0, port, 1);
        relinked = true;
      }
      // Every atom in an apart group gets counter c0's parameters copied into counter u.
      helix_copy_counter_params(atom, c0, u);
    }
  }
  return relinked;
}

// For each IOPLL placed on a device site whose feedback mode reads 2 or 3, find which fan-in of
// the site's feedback routing node holds the cell driving its feedback input. The select is set to
// 0 for the first fan-in and to 1 for any other.
bool HELIX_GEN6::set_zdb_feedback_inputs() {
  if (std::find(std::begin(k_zdb_families), std::end(k_zdb_families), m_family) == std::end(k_zdb_families))
    return true;
  if (!m_fpp_device) return true;
  const int block = DEV_ELEMENT_IOPLL;
  const FPP_SYMBOL feedback_port = helix_iport_symbol(PCC_TRANSLATOR::get().symbol(block), k_iport_feedback, 0);

  for (FPP_LOCATION* site : m_fpp_device->get_locations(PCC_TRANSLATOR::get().symbol(block))) {
    for (FPP_CELL* cell : site->cells()) {
      CDB_ATOM_NODE* iopll_atom = cell_atom(cell);
      if (!iopll_atom) LIB_INTERNAL_ERROR("iopll_atom != NULL");
      int compensation_mode = 0;
      if (!cga_current_interface()->get_enum_data(iopll_atom, CGA_ENUM_IOPLL_FEEDBACK, &compensation_mode))
        LIB_INTERNAL_ERROR("cga_current_interface()->get_enum_data( iopll_atom, CGA_ENUM_IOPLL_FEEDBACK, &compensation_mode)");
      if (compensation_mode != 2 && compensation_mode != 3) continue;

      std::vector<FPP_LINK*> zdb_io_links;
      for (FPP_LINK* link : cell->links_on_port(feedback_port))
        if (link->destination() == cell) zdb_io_links.push_back(link);
      // Exactly one link must arrive at the feedback port; none or several is an internal error.
      if (!(zdb_io_links.size() == 1)) LIB_INTERNAL_ERROR("zdb_io_links.size() == 1");
      const FPP_CELL* feedback_cell = zdb_io_links.front()->source();

      // The feedback input's location symbols: the first must be the IOPLL block, whose ancestor
      // location owns the routing node named by the second.
      const auto t = PCC_TRANSLATOR::get().iport_location_symbols(block, k_iport_feedback, 0);
      if (!(t.first == PCC_TRANSLATOR::get().symbol(block)))
        LIB_INTERNAL_ERROR("t.first == PCC_TRANSLATOR::get().symbol(block)");
      const FPP_LOCATION* iopll_loc_ancestor = site->ancestor(t.first);
      if (!iopll_loc_ancestor) LIB_INTERNAL_ERROR("iopll_loc_ancestor");
      const FPP_RR_NODE* zdb_rr_node = iopll_loc_ancestor->rr_node(t.second);
      if (!zdb_rr_node) LIB_INTERNAL_ERROR("zdb_rr_node");
      const FPP_RR_NODE_LIST& zdb_io_clusters = zdb_rr_node->fanins();
      if (zdb_io_clusters.empty()) LIB_INTERNAL_ERROR("!zdb_io_clusters.empty()");

      bool found_zdb_input = false;
      // For example, with fan-ins [A, B, C] and the feedback cell placed in B, k = 1 gives select
      // 1; placed in A, it gives 0. Finding it in two fan-ins, or in none, is an internal error.
      for (std::size_t k = 0; k < zdb_io_clusters.size(); ++k) {
        const std::vector<FPP_CELL*>& placed = zdb_io_clusters[k]->location()->cells();
        if (std::find(placed.begin(), placed.end(), feedback_cell) == placed.end()) continue;
        if (found_zdb_input) LIB_INTERNAL_ERROR("!found_zdb_input");
        cga_current_interface()->set_enum_data(iopll_atom, k_attr_zdb_input_select, k == 0 ? 0 : 1);
        found_zdb_input = true;
      }
      if (!found_zdb_input) LIB_INTERNAL_ERROR("found_zdb_input");
    }
  }
  return true;
}

// Each merge element type is merged with the same legality checker used to form the groups,
// logging into one merge log. IOPLL merge entries are then read back from the log database for
// debug output. Always returns true.
bool HELIX_GEN6::merge_plls() {
  PCC_LOGDB_MERGE_LOG log;
  const CUT_TORRENTV_PLL_MERGE_LEGALITY checker;
  for (int element : k_helix_gen6_merge_elements) {
    const FPP_SYMBOL location_symbol = PCC_TRANSLATOR::get().symbol(element);
    if (location_symbol == FPP_NULL) LIB_INTERNAL_ERROR("location_symbol != FPP_NULL");
    merge_atoms_with_custom_checker(location_symbol, &checker, &log, nullptr, false);
  }
  const LOGDB_DATABASE* log_db = LOGDB_DATABASE::get_database();
  if (!log_db) LIB_INTERNAL_ERROR("log_db");
  debug_log_db_entries(log_db->get_entry_count());
  const DEV_ELEMENT_DESC* iopll_desc = DEV_ELEMENT_DESC::get(DEV_ELEMENT_IOPLL);
  const std::string iopll_description = iopll_desc ? iopll_desc->get_string_data(2) : "";
  for (const LOGDB_ENTRY& entry : log_db->entries())
    if (entry.kind == LOGDB_KIND_MERGE && entry.element_name == iopll_description)
      debug_pll_merge(entry.absorbed_name, entry.surviving_name);
  return true;
}
