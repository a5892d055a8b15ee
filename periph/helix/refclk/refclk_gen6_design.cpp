// The design side of the refclk placement problem: a cell per refclk input atom with the
// links of its chain and tree, the cascade links between IO PLL cells, and one group cell
// per input buffer that keeps a pin and its refclk chain within one run of tiles.
#include <cstdint>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/hdb.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "periph/helix/refclk/refclk_gen6_param_util.h"

using namespace refclk_numbers;

namespace {

// Every design link in this file goes through this wrapper, so all of them pass false as the last
// argument of create_unless_exists.
void link(FPP_CELL* source, FPP_SYMBOL source_port, FPP_CELL* destination, FPP_SYMBOL destination_port) {
  FPP_LINK::create_unless_exists(source, source_port, destination, destination_port, false);
}

}  // namespace

// The steps run in a fixed order: atoms are collected and their sources checked before any cell
// exists, so a failed check returns false with nothing created. Cells are made from
// m_refclk_kind_map, and IO PLL cascade links come last, once every refclk cell exists.
bool REFCLK_INPUT_GEN6::create_design() {
  helix_profile_bin bin("REFCLK_INPUT_GEN6::create_design");
  // This call never returns normally: it ends the run with an internal error after writing its
  // files.
  if (cfg_is_on("dump_refclk_param_files_for_simulation_and_die", false)) dump_refclk_params_for_simulation();
  collect_refclk_atoms();
  if (!check_refclk_sources()) return false;
  insert_refclk_atoms();

  // This is a multimap (alter_design walks it with equal_range), so one input buffer can map to
  // several refclk atoms; clearing it keeps a second call from piling up entries.
  m_ibuf_to_refclk_map.clear();
  (void)refclk_known_symbol("EMIF_GROUP");
  (void)refclk_known_symbol("LANECORE_GROUP");
  for (const auto& [id, kind] : m_refclk_kind_map) {
    CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(id);
    add_refclk_cell(atom, kind);
    const CDB_ATOM_ITERM* from_buffer = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk_input), 0);
    // An atom whose refclk input is not driven still gets its cell, but no buffer entry.
    if (!from_buffer || !from_buffer->is_connected()) continue;
    const CDB_ATOM_NODE* buffer = CUT_ATOM_UTIL::get_atom_via_iterm(from_buffer);
    if (!buffer) LIB_INTERNAL_ERROR("io_buffer_atom");
    // Only IO input buffers are recorded; other drivers are skipped without error.
    if (cdb_is_io_ibuf(buffer)) m_ibuf_to_refclk_map.emplace(buffer->get_id(), id);
  }
  return add_pll_cascade_links();
}

void REFCLK_INPUT_GEN6::dump_refclk_params_for_simulation() {
  // Each integer setting falls back to 0 when it is absent.
  const int start = cfg_get_int_value("refclk_param_start_index", 0);
  const int end = cfg_get_int_value("refclk_param_end_index", 0);
  const int source = cfg_get_int_value("refclk_param_src_index", 0);
  const int pin = cfg_get_int_value("refclk_param_pin_index", 0);
  const std::string file = cfg_get_value("refclk_param_filename");
  const std::string prefix = cfg_get_value("refclk_param_initial_instance_str");
  const std::string suffix = cfg_get_value("refclk_param_final_instance_str");
  // Any pin index gives its exact pad index; the tile parameters reject those of no pin.
  helix_dump_refclk_tile_params(start, end, source, std::int64_t{pin} + k_refclk_first_pad_index, k_refclk_kind_pin,
                                false, file, prefix.c_str(), suffix.c_str());
  LIB_INTERNAL_ERROR("Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI");
}

// The atom must be a REFCLK_INPUT atom and its cell must be created, or this raises an internal
// error. A chain neighbour is linked only if its cell already exists, so whichever atom of a pair
// gets its cell second makes the one link between them. Up and down links are both suppressed when
// zr_refclk_port_hack is on.
void REFCLK_INPUT_GEN6::add_refclk_cell(CDB_ATOM_NODE* atom, int kind) {
  if (!atom) LIB_INTERNAL_ERROR("refclk_atom");
  if (!cdb_is_refclk_input(atom)) LIB_INTERNAL_ERROR("refclk_atom->is_refclk_input()");
  FPP_CELL* cell = create_cell(PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_REFCLK_INPUT), atom);
  if (!cell) LIB_INTERNAL_ERROR("refclk_cell");
  const bool port_hack = cfg_is_on("zr_refclk_port_hack", false);

  if (CDB_ATOM_NODE* up = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(atom, k_oport_up_out, k_iport_down_in)) {
    if (!cdb_is_refclk_input(up)) LIB_INTERNAL_ERROR("refclk_up_atom->is_refclk_input()");
    if (FPP_CELL* up_cell = m_fpp_design->cell_with_payload(up->get_id()); up_cell && !port_hack)
      link(up_cell, m_down, cell, m_up);
  }
  if (CDB_ATOM_NODE* down = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(atom, k_oport_down_out, k_iport_up_in)) {
    if (!cdb_is_refclk_input(down)) LIB_INTERNAL_ERROR("refclk_down_atom->is_refclk_input()");
    if (FPP_CELL* down_cell = m_fpp_design->cell_with_payload(down->get_id()); down_cell && !port_hack)
      link(cell, m_down, down_cell, m_up);
  }

  // A pin-kind cell loops its out2, out1 and out0 ports back to the inputs of the same number. A
  // cascade-kind cell gets only the out3 to in3 loop.
  if (kind == k_refclk_kind_pin) {
    for (unsigned k : {2u, 1u, 0u}) link(cell, out_symbol(k), cell, in_symbol(k));
  } else if (kind == k_refclk_kind_cascade) {
    link(cell, m_out3, cell, m_in3);
    const auto upstream = m_refclk_to_upstream_pll_map.find(atom->get_id());
    // With no clkout-to-cascade connection, or no known upstream IO PLL, the cell stays ungrouped.
    if (!CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(atom, k_oport_clkout, k_iport_cascade) ||
        upstream == m_refclk_to_upstream_pll_map.end())
      return;
    // After this point any missing map entry or cell raises an internal error instead of skipping
    // the group.
    if (!m_fpp_design->cell_with_payload(upstream->second)) LIB_INTERNAL_ERROR("upstream_pll_cell");
    const auto downstream = m_upstream_pll_to_downstream_pll_map.find(upstream->second);
    if (downstream == m_upstream_pll_to_downstream_pll_map.end())
      LIB_INTERNAL_ERROR("downstream_pll_query != m_upstream_pll_to_downstream_pll_map.end()");
    FPP_CELL* downstream_cell = m_fpp_design->cell_with_payload(downstream->second);
    if (!downstream_cell) LIB_INTERNAL_ERROR("downstream_pll_cell");
    // Keeps the refclk atom beside the IO PLL it feeds.
    FPP_CELL* group = create_cell(m_refclk_pll_group, get_atom_name(atom) + "~REFCLK_PLL_GROUP");
    group->add_child(cell);
    group->add_child(downstream_cell);
  }
}

// Returns true at once when there is no netlist. IO PLL cascades come in two cases: through a
// cascade-kind refclk atom, or one IO PLL's cascade output driving another directly. The only
// false result is a cascade refclk atom with no downstream IO PLL.
bool REFCLK_INPUT_GEN6::add_pll_cascade_links() {
  if (!m_atom_netlist) return true;
  const FPP_SYMBOL pll_type = PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL);
  const FPP_SYMBOL cascade_out = helix_oport_symbol(pll_type, k_oport_cascade, 0);
  const FPP_SYMBOL refclk_in = helix_iport_symbol(pll_type, k_iport_cascade, 0);
  const FPP_SYMBOL ibuf_in = helix_iport_symbol(pll_type, k_iport_refclk_input, 0);
  // Each cascade gives two links from the upstream cascade output: one to the downstream cascade
  // input and one to its refclk input, both at index 0.
  const auto link_cascade = [&](FPP_CELL* upstream, FPP_CELL* downstream) {
    link(upstream, cascade_out, downstream, refclk_in);
    link(upstream, cascade_out, downstream, ibuf_in);
  };
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (cdb_is_refclk_input(atom) && refclk_kind_of(atom) == k_refclk_kind_cascade) {
      CDB_ATOM_NODE* upstream = find_upstream_pll(atom);
      CDB_ATOM_NODE* downstream = find_downstream_pll(atom);
      if (!downstream) return false;
      FPP_CELL* upstream_cell = m_fpp_design->cell_with_payload(upstream->get_id());
      FPP_CELL* downstream_cell = m_fpp_design->cell_with_payload(downstream->get_id());
      // In the refclk-atom case a missing cell skips the link; in the direct case below it raises
      // an internal error.
      if (upstream_cell && downstream_cell) link_cascade(upstream_cell, downstream_cell);
    } else if (cdb_is_iopll(atom)) {
      const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_cascade), 0);
      if (!input) continue;
      const CDB_ATOM_OTERM* source = input->get_source(1);
      CDB_ATOM_NODE* driver = source ? source->get_atom() : nullptr;
      // Inputs with no driver, or driven by a refclk atom, are skipped here; refclk-driven
      // cascades belong to the branch above.
      if (cdb_is_refclk_input(driver) || source == nullptr) continue;
      // Only a direct IO PLL cascade output is linked in this branch; any other driver is skipped.
      if (source->get_port_type() != k_oport_cascade || !cdb_is_iopll(driver)) continue;
      FPP_CELL* upstream_cell = m_fpp_design->cell_with_payload(driver->get_id());
      if (!upstream_cell) LIB_INTERNAL_ERROR("upstream_pll_cell != NULL");
      FPP_CELL* downstream_cell = m_fpp_design->cell_with_payload(atom->get_id());
      if (!downstream_cell) LIB_INTERNAL_ERROR("downstream_pll_cell != NULL");
      link_cascade(upstream_cell, downstream_cell);
    }
  }
  return true;
}

// Builds one REFCLK_GRP group cell per input buffer. It holds the buffer's IO cluster and every
// refclk atom the buffer reaches, chains included. It requires as many tiles as those atoms need.
// The first IO cluster already owned by another group posts a message and returns false; groups
// made for earlier buffers stay in place.
bool REFCLK_INPUT_GEN6::alter_design() {
  helix_profile_bin bin("REFCLK_INPUT_GEN6::alter_design");
  const FPP_SYMBOL refclk2lane = refclk_known_symbol("REFCLK2LANE");
  const FPP_SYMBOL io_tile_lock_id = refclk_known_symbol("IO_TILE_LOCK_ID");
  const bool no_merge_requirement = refclk_dont_add_merge_group_requirement();

  // upper_bound jumps past every entry of the current key, so each buffer id is handled once.
  for (auto at = m_ibuf_to_refclk_map.begin(); at != m_ibuf_to_refclk_map.end();
       at = m_ibuf_to_refclk_map.upper_bound(at->first)) {
    const std::uint32_t buffer_id = at->first;
    // Held in a std::set, so an atom reached both directly and through a chain is counted once,
    // and the ids are walked in ascending order.
    std::set<std::uint32_t> refclk_ids;
    const auto [first, last] = m_ibuf_to_refclk_map.equal_range(buffer_id);
    for (auto it = first; it != last; ++it) {
      refclk_ids.insert(it->second);
      std::set<std::uint32_t> chain;
      collect_refclk_chain(chain, it->second);
      refclk_ids.insert(chain.begin(), chain.end());
    }
    if (refclk_ids.empty()) LIB_INTERNAL_ERROR("!refclk_atom_ids.empty()");
    // Merge mode applies only to a lone refclk atom. Example: a buffer feeding one atom with an
    // empty chain gives a size of 1, and that atom is locked to its IO PLL's merge group unless
    // the option turns this off.
    const bool merge_mode = refclk_ids.size() == 1 && !no_merge_requirement;

    std::vector<CDB_ATOM_NODE*> refclk_dsts;
    // The IO PLL is the first clkout destination of the lowest id that has any, so later atoms'
    // destinations are not checked.
    for (std::uint32_t id : refclk_ids) {
      refclk_dsts = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(PERIPH_FLOW_ENV::get().find_atom(id), k_oport_clkout, 0);
      if (!refclk_dsts.empty()) break;
    }
    if (refclk_dsts.empty()) LIB_INTERNAL_ERROR("refclk_dsts.size() > 0");
    CDB_ATOM_NODE* pll_atom = refclk_dsts.front();
    if (!(pll_atom && cdb_is_iopll(pll_atom))) LIB_INTERNAL_ERROR("pll_atom && pll_atom->is_iopll()");
    const FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(pll_atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    const unsigned merge_group = pll_cell->merge_group();

    const FPP_CELL* buffer_cell = m_fpp_design->cell_with_payload(buffer_id);
    FPP_CELL* io_cluster_cell = buffer_cell ? buffer_cell->ancestor(m_io_cluster) : nullptr;
    if (!io_cluster_cell) LIB_INTERNAL_ERROR("io_cluster_cell");
    // A pin another group already holds: tested before the group cell exists, so that the
    // failure leaves no empty group behind.
    if (io_cluster_cell->parent()) {
      helix_post(helix_msg_invalid_pll_refclk_dedicated_path_connection(hdb_short_hpath(pll_atom)));
      return false;
    }
    FPP_CELL* group = create_cell(m_refclk_group, std::string("REFCLK_GRP"));
    group->add_child(io_cluster_cell);
    io_cluster_cell->add_requirement(FPP_REQUIREMENT(m_refclk_input_pin, FPP_NULL, 1, 0));
    io_cluster_cell->add_module(this);

    int refclk_cells = 0;
    for (std::uint32_t id : refclk_ids) {
      FPP_CELL* cell = m_fpp_design->cell_with_payload(id);
      if (!cell) LIB_INTERNAL_ERROR("refclk_cell");
      if (merge_mode) {
        m_fpp_design->add_cell_to_merge_group(cell, merge_group);
        cell->add_requirement(FPP_REQUIREMENT(io_tile_lock_id, merge_group, 1, 0));
      }
      group->add_child(cell);
      ++refclk_cells;
    }
    std::vector<FPP_CELL*> lane_cells;
    // required_tile_count also fills lane_cells; each lane is tied to the group through a
    // REFCLK2LANE link.
    int tiles = required_tile_count(refclk_ids, lane_cells);
    for (FPP_CELL* lane : lane_cells) {
      if (!lane) LIB_INTERNAL_ERROR("lane_cell");
      link(group, refclk2lane, lane, refclk2lane);
    }
    // Example: with 3 refclk cells and a count of 2 from required_tile_count, a zipper family
    // requires 3 tiles and other families 2.
    if (refclk_zipper_family(m_family) && refclk_cells > tiles) tiles = refclk_cells;
    group->add_requirement(FPP_REQUIREMENT(m_num_tiles, tiles, 1, 0));
  }
  return true;
}
