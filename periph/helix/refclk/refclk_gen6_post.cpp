// After a legal placement: the cascade checks, the refclk networks turned into netlist (one
// refclk atom per tile, constrained and chained), their tile parameters written onto the
// atoms, and the explanation of a failed refclk group.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/refclk/refclk_gen6.h"

using namespace refclk_numbers;

namespace {

// set_refclk_tile_params writes the fields from this index to the end before fields 0 up to it, so
// each atom gets the position settings first.
constexpr int k_first_position_field = 25;  // tnum, location and the three refclkN_dwn go first
// These are the only family numbers for which check_two_upstream_per_io96 and the cascade_index
// upstream tally do anything.
constexpr int k_families_two_upstream_check[] = {28, 29};

// The settings of each refclk line's bottom enables, lines 3, 2, 1 in this order.
struct line_enables {
  // The refclk line number, used directly as the input-term index when apply_refclk_chain_params
  // cuts that line's input.
  int line;
  int REFCLK_TILE_PARAMS::*up;
  int REFCLK_TILE_PARAMS::*down;
};
constexpr line_enables k_line_enables[] = {
    {3, &REFCLK_TILE_PARAMS::refclk3_btm_upen, &REFCLK_TILE_PARAMS::refclk3_btm_dwnen},
    {2, &REFCLK_TILE_PARAMS::refclk2_btm_upen, &REFCLK_TILE_PARAMS::refclk2_btm_dwnen},
    {1, &REFCLK_TILE_PARAMS::refclk1_btm_upen, &REFCLK_TILE_PARAMS::refclk1_btm_dwnen},
};

// Guards every later params[i] read: record i must exist and describe tile start_index + i, or the
// internal error carries the caller's failure text.
void require_record(const REFCLK_NETWORK& network, const std::vector<REFCLK_TILE_PARAMS>& params, std::size_t i,
                    const char* failure) {
  if (!(i < params.size() && network.start_index + static_cast<int>(i) == params[i].tile)) LIB_INTERNAL_ERROR(failure);
}

// Callers use the result without a null test, so a missing atom or one that is not a refclk input
// stops here with an internal error.
CDB_ATOM_NODE* refclk_atom_of(std::uint32_t id) {
  CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(id);
  if (!(atom && cdb_is_refclk_input(atom))) LIB_INTERNAL_ERROR("atom && atom->is_refclk_input()");
  return atom;
}

// The name carries tile count, pad index, start, end and first atom id. For example, start 3, end
// 7, pad 23 and first atom 41 give "refclk_col5_p23_s3_e7_41_params.txt". A cascade network has
// pad index -1, so "p-1" appears.
std::string network_file_name(const REFCLK_NETWORK& network) {
  return lib::sprintf_text("refclk_col%d_p%d_s%d_e%d_%d_params.txt", network.end_index - network.start_index + 1,
                           network.pad_index, network.start_index, network.end_index,
                           network.refclk_atom_ids.empty() ? 0u : network.refclk_atom_ids.front());
}

}  // namespace

// The first two loops always run to the end and only clear the flag; the group loop returns at the
// first unplaced group or child.
bool REFCLK_INPUT_GEN6::placement_ready() const {
  const FPP_SYMBOL pll_type = PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL);
  bool ready = true;
  for (const FPP_CELL* cell : m_fpp_design->cells_of_type(pll_type))
    // An IO PLL merged into another after placement stands for nothing left to place.
    if (!cell->location() && get_atom_from_fpp_cell(cell)) ready = false;
  const FPP_SYMBOL tile_ctrl = refclk_known_symbol("TILE_CTRL");
  for (const FPP_CELL* cell : m_fpp_design->cells_of_type(tile_ctrl)) {
    bool set = false;
    const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    // A TILE_CTRL cell counts as not ready when it has no atom, when the attribute cannot be read,
    // or when the attribute reads false.
    if (!atom || !cga_current_interface()->get_bool_data(atom, k_attr_tile_ctrl_ready, &set) || !set) ready = false;
  }
  if (!ready) return false;
  for (const FPP_CELL* group : m_fpp_design->cells_of_type(m_refclk_group)) {
    if (!group->location()) return false;
    for (const FPP_CELL* child : group->children())
      if (!child->location()) return false;
  }
  return true;
}

// Networks are built only once: on the first call that finds placement ready, no rewiring and no
// earlier build. Every call then still recomputes and writes the parameters of all networks built
// so far.
bool REFCLK_INPUT_GEN6::post_process_legal_placement() {
  (void)refclk_known_symbol("EMIF_GROUP");
  (void)refclk_known_symbol("LANECORE_GROUP");
  // Read once, so every network of this call is dumped or none is.
  const bool dump = refclk_dump_input_params();

  // Only the build pass of this call fills this, so later calls remove no atoms.
  std::vector<std::uint32_t> removed;
  // Only cascade networks set this, both while building and in the parameter loop below. A pin
  // network is computed with whatever value was set last.
  bool direction = false;
  if (m_fpp_design && placement_ready() && !m_post_placement_done && m_previously_rewired == 0) {
    // Failing here returns before m_post_placement_done is set, so the next call runs the check
    // and the build again.
    if (!check_refclk_cascades()) return false;
    m_post_placement_done = true;
    const auto erase = [&](std::uint32_t id) {
      if (m_refclk_kind_map.erase(id)) removed.push_back(id);
    };
    // Each pass erases at least its seed from the map, so the loop ends once every refclk atom
    // belongs to some network.
    while (!m_refclk_kind_map.empty()) {
      const auto [seed_id, kind] = *m_refclk_kind_map.begin();
      CDB_ATOM_NODE* seed = PERIPH_FLOW_ENV::get().find_atom(seed_id);
      std::unique_ptr<REFCLK_NETWORK> network;
      if (kind == k_refclk_kind_pin) {
        network = build_group_refclk_network(seed);
      } else if (kind == k_refclk_kind_cascade) {
        bool network_direction = false;
        network = build_cascade_refclk_network(seed, network_direction);
        if (!network) return false;
        // A cascade network has no clock pin. Because of this, the zipper path below skips
        // helix_set_refclk_clkpin_select for it.
        network->pad_index = -1;
        network->direction = network_direction;
        direction = network_direction;
      } else {
        LIB_INTERNAL_ERROR("Invalid refclock atom type");
      }
      // Atoms covered by this network must not seed another network later.
      for (std::uint32_t id : network->refclk_atom_ids) erase(id);
      // A seed its network left out would be taken again and again.
      erase(seed_id);
      m_refclk_networks.push_back(std::move(network));
    }
    if (!extend_refclk_networks()) return false;
  }

  // Erased atoms are deleted only if none of their output terms reports fanout; atoms that still
  // drive something stay in the netlist.
  for (std::uint32_t id : removed) {
    CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(id);
    if (!atom) continue;
    bool drives = false;
    for (const CDB_ATOM_OTERM* term : atom->oterms()) drives = drives || term->has_fanout(1);
    if (!drives) m_atom_mod_utility.remove_atom(atom, 0, 0);
  }

  // A 1-based count in m_refclk_networks order, written as each atom's network number in zipper
  // families.
  int number = 0;
  for (const auto& network : m_refclk_networks) {
    ++number;
    if (network->kind == k_refclk_kind_cascade) direction = network->direction;
    // A network too long for the tree's tile numbers computes nothing (after its message),
    // and is not dumped either.
    std::vector<REFCLK_TILE_PARAMS> params;
    // Only non-zipper families run the full computation. A false result, such as a network over 12
    // tiles, aborts the remaining networks as well.
    if (!refclk_zipper_family(m_family) &&
        !helix_compute_refclk_tile_params(network->start_index, network->end_index, network->driver_index,
                                          network->pad_index, network->kind, direction, params, nullptr, nullptr))
      return false;
    // The dump recomputes the network itself, so it runs for zipper families too, even though they
    // never call the full computation.
    if (dump)
      helix_dump_refclk_tile_params(network->start_index, network->end_index, network->driver_index,
                                    network->pad_index, network->kind, direction, network_file_name(*network), nullptr,
                                    nullptr);
    if (!refclk_zipper_family(m_family)) {
      // Order matters: the settings go onto the atoms first, then the chain inputs the settings
      // leave unused are cut, then the clk0 paths are added.
      set_refclk_tile_params(*network, params);
      apply_refclk_chain_params(*network, params);
      add_clk0_fcd_re_paths(network->refclk_atom_ids);
    } else {
      // params is still empty here because the computation was skipped. Zipper families get only
      // the initial records plus, for pin networks, the clock-pin choice, with no routing.
      helix_init_refclk_tile_params(network->start_index, network->end_index, network->driver_index, params, nullptr,
                                    nullptr);
      if (network->kind != k_refclk_kind_cascade)
        helix_set_refclk_clkpin_select(network->start_index, network->driver_index, network->pad_index, params);
      set_refclk_network_attributes(*network, params, number);
      // Shared atoms are connected for every cascade network, and for pin networks only when EMIF
      // refclk sharing is on. A failure aborts the remaining networks.
      if ((refclk_enable_emif_refclk_sharing() || network->kind == k_refclk_kind_cascade) &&
          !connect_shared_refclk_atoms(network->refclk_atom_ids))
        return false;
    }
  }
  return true;
}

namespace {
// The design cell of an IO PLL and where it was placed; the internal errors name the role.
FPP_LOCATION* placed_pll(const FPP_DESIGN& design, std::uint32_t id, const char* no_cell, const char* no_location) {
  // Both failures are internal errors, so callers may assume the IO PLL is placed.
  const FPP_CELL* cell = design.cell_with_payload(id);
  if (!cell) LIB_INTERNAL_ERROR(no_cell);
  FPP_LOCATION* location = cell->location();
  if (!location) LIB_INTERNAL_ERROR(no_location);
  return location;
}

// The order of the bounds does not matter and both ends are excluded. For example, 5 lies between
// 7 and 3, but 3 does not.
bool strictly_between(int value, int a, int b) { return (a < value && value < b) || (b < value && value < a); }

// Whether a sorted range holds a value strictly between a and b.
template <typename T>
bool holds_between(const std::vector<T>& sorted, T a, T b) {
  // The first element above the smaller bound is the only candidate, so one binary search answers
  // the question. With {2,4,9}, a=7 and b=3, upper_bound(3) finds 4, and 4 < 7 gives true. Equal
  // bounds always give false.
  const auto it = std::upper_bound(sorted.begin(), sorted.end(), std::min(a, b));
  return it != sorted.end() && *it < std::max(a, b);
}

// An IO PLL missing from the map gets a value-initialized place instead of failing.
refclk_column_place column_place(const refclk_column_places& columns, const FPP_LOCATION* location) {
  const auto it = columns.find(static_cast<std::uint32_t>(PCC_MODULE::get_gid_from_fpp_location(location)));
  return it == columns.end() ? refclk_column_place{} : it->second;
}

// Without place info every IO PLL counts as outside any IO96 block, which turns the two-upstream
// check off.
int io96_of(const DEV_PLACE_INFO* place_info, const FPP_LOCATION* location) {
  return place_info ? place_info->ancestor_block(PCC_MODULE::get_gid_from_fpp_location(location), DEV_ELEMENT_IO96)
                    : DEV_ILLEGAL_GLOBAL_ID;
}

bool two_upstream_check_family(int family) {
  return std::find(std::begin(k_families_two_upstream_check), std::end(k_families_two_upstream_check), family) !=
         std::end(k_families_two_upstream_check);
}

// The config switch is read at most once per optional (default on), and the answer is reused by
// every later call that shares it.
bool two_upstream_check_on(std::optional<bool>& enabled) {
  if (!enabled) enabled = cfg_is_on("do_refclk_pll_cascade_two_upstream_per_io96_check", true);
  return *enabled;
}

// An atom that no longer exists yields an empty path in the message instead of failing.
std::string path_of(std::uint32_t id) {
  const CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(id);
  return atom ? atom->get_string_hpath() : std::string();
}

// Tells, for one cascade, whether comparing it with every cascade (as the pairwise check
// does) can post an error or fail, from every cascade IO PLL located once: by column x the
// sorted rows, by row and refclk column the sorted places, upstream IO PLLs per IO96 block.
class cascade_index {
 public:
  // An IO PLL in several cascades is added once per appearance. m_locations keeps its first entry,
  // but the row and place lists and counts grow each time; duplicates do not change the
  // strict-between searches.
  cascade_index(const FPP_DESIGN& design, const DEV_PLACE_INFO* place_info, int family,
                const std::map<std::uint32_t, std::uint32_t>& cascades, const refclk_column_places& columns)
      : m_columns(columns) {
    const auto add = [&](std::uint32_t id) {
      const FPP_CELL* cell = design.cell_with_payload(id);
      const FPP_LOCATION* location = cell ? cell->location() : nullptr;
      if (!location) {
        m_all_placed = false;
        return;
      }
      m_locations.emplace(id, location);
      m_rows_by_x[location->x()].push_back(location->y());
      const refclk_column_place place = column_place(columns, location);
      m_places_by_row[{location->y(), place.column}].push_back(place.position);
      ++m_count_by_row[location->y()];
    };
    for (const auto& [up, down] : cascades) {
      add(up);
      add(down);
    }
    // holds_between needs ascending order, so both kinds of list are sorted once here.
    for (auto& [x, rows] : m_rows_by_x) std::sort(rows.begin(), rows.end());
    for (auto& [row, places] : m_places_by_row) std::sort(places.begin(), places.end());
    // Upstream IO PLLs are counted per IO96 block only when every cascade IO PLL is placed and the
    // family is one that the two-upstream check covers.
    if (!m_all_placed || !two_upstream_check_family(family)) return;
    for (const auto& [up, down] : cascades) {
      const int io96 = io96_of(place_info, m_locations.at(up));
      // An upstream IO PLL outside any IO96 block can never share one, matching
      // check_two_upstream_per_io96.
      if (io96 == DEV_ILLEGAL_GLOBAL_ID) continue;
      m_io96_of_upstream.emplace(up, io96);
      // Upstream ids are distinct keys of the cascade map, so a count above 1 means a different
      // upstream IO PLL shares the block, which the pairwise check would report.
      ++m_upstreams_by_io96[io96];
    }
  }

  // Reads the two-upstream switch where the pairwise check first would: past the
  // interleaving checks of the cascade's first pair, which stop there only by failing.
  bool may_stop(std::uint32_t up_id, std::uint32_t down_id, std::optional<bool>& two_upstream_enabled) const {
    if (!m_all_placed) return true;  // the first cascade's pairs reach the unplaced IO PLL
    const FPP_LOCATION* up = m_locations.at(up_id);
    const FPP_LOCATION* down = m_locations.at(down_id);
    // This mirrors check_interleaved_cascade: the same x goes to the column search, and anything
    // else goes to the row rules.
    if (up->x() == down->x() ? column_may_stop(up, down) : row_may_stop(up, down)) return true;
    // With the switch off, the pairwise two-upstream check returns false for every pair, so
    // nothing more can stop the loop.
    if (!two_upstream_check_on(two_upstream_enabled)) return false;
    const auto io96 = m_io96_of_upstream.find(up_id);
    return io96 != m_io96_of_upstream.end() && m_upstreams_by_io96.at(io96->second) > 1;
  }

 private:
  // The upstream IO PLL itself was added to its own x, so the lookup always finds an entry.
  bool column_may_stop(const FPP_LOCATION* up, const FPP_LOCATION* down) const {
    const auto rows = m_rows_by_x.find(up->x());
    return holds_between(rows->second, up->y(), down->y());
  }

  std::size_t count_at(int row, std::size_t column) const {
    const auto it = m_places_by_row.find({row, column});
    return it == m_places_by_row.end() ? 0 : it->second.size();
  }

  // The upstream IO PLL itself stands in its row and column, so its pairs always reach the
  // column search.
  bool row_may_stop(const FPP_LOCATION* up, const FPP_LOCATION* down) const {
    // Different rows and columns make the pairwise check raise its same-row internal error, so the
    // full comparison must run to reach it.
    if (down->y() != up->y()) return true;
    const int row = up->y();
    const refclk_column_place u = column_place(m_columns, up);
    const refclk_column_place d = column_place(m_columns, down);
    const std::size_t in_row = m_count_by_row.at(row);
    if (d.column < u.column) return true;
    // If any cascade IO PLL of the row is outside the upstream's column group, the pairwise
    // column-order tests can hit an internal error, so the full comparison must run. Otherwise
    // nothing is reported.
    if (u.column == refclk_column_place::k_none) return in_row > count_at(row, refclk_column_place::k_none);
    if (d.column != u.column || in_row > count_at(row, u.column)) return true;
    // With every IO PLL of the row in the upstream's column, only a place strictly between
    // upstream and downstream gets reported.
    return holds_between(m_places_by_row.at({row, u.column}), u.position, d.position);
  }

  // A reference: the index must not outlive the columns it was built from. check_refclk_cascades
  // keeps both in one scope.
  const refclk_column_places& m_columns;
  bool m_all_placed = true;
  std::unordered_map<std::uint32_t, const FPP_LOCATION*> m_locations;
  std::unordered_map<int, std::vector<int>> m_rows_by_x;
  std::map<std::pair<int, std::size_t>, std::vector<std::size_t>> m_places_by_row;
  std::unordered_map<int, std::size_t> m_count_by_row;
  std::unordered_map<std::uint32_t, int> m_io96_of_upstream;
  std::unordered_map<int, int> m_upstreams_by_io96;
};
}  // namespace

// Fewer than two cascades cannot interleave. The first reported pair or failed check ends the
// whole check with false.
bool REFCLK_INPUT_GEN6::check_refclk_cascades() {
  if (refclk_skip_cascade_check() || m_upstream_pll_to_downstream_pll_map.size() < 2) return true;
  const refclk_column_places columns = column_places();
  // The column places are built once here and passed to every pairwise check, instead of being
  // rebuilt per pair as the three-id overload does.
  const cascade_index index(*m_fpp_design, m_place_info, m_family, m_upstream_pll_to_downstream_pll_map, columns);
  std::optional<bool> two_upstream_enabled;
  for (const auto& [a, b] : m_upstream_pll_to_downstream_pll_map) {
    // Comparing every pair is quadratic in the cascades; the index picks the one cascade
    // whose pairs post or fail, and only its pairs are compared, in the same order.
    if (!index.may_stop(a, b, two_upstream_enabled)) continue;
    for (const auto& [c, d] : m_upstream_pll_to_downstream_pll_map)
      if (check_interleaved_cascade(columns, a, b, c) || check_interleaved_cascade(columns, a, b, d) ||
          check_two_upstream_per_io96(a, c, two_upstream_enabled))
        return false;
  }
  return true;
}

// Columns are numbered in m_place_block_map iteration order, and a position is the tile's index
// within its column. A repeated pll_gid keeps its first place.
refclk_column_places REFCLK_INPUT_GEN6::column_places() const {
  refclk_column_places places;
  std::size_t column = 0;
  for (const auto& [key, tiles] : m_place_block_map) {
    for (std::size_t position = 0; position < tiles.size(); ++position)
      places.emplace(tiles[position].pll_gid, refclk_column_place{column, position});
    ++column;
  }
  return places;
}

// This rebuilds the whole column map on each call.
bool REFCLK_INPUT_GEN6::check_interleaved_cascade(std::uint32_t up_id, std::uint32_t down_id,
                                                  std::uint32_t check_id) {
  return check_interleaved_cascade(column_places(), up_id, down_id, check_id);
}

bool REFCLK_INPUT_GEN6::check_interleaved_cascade(const refclk_column_places& columns, std::uint32_t up_id,
                                                  std::uint32_t down_id, std::uint32_t check_id) {
  // All three IO PLLs must be placed, or an internal error follows.
  const FPP_LOCATION* up = placed_pll(*m_fpp_design, up_id, "up_pll_cell", "up_pll_loc");
  const FPP_LOCATION* down = placed_pll(*m_fpp_design, down_id, "down_pll_cell", "down_pll_loc");
  const FPP_LOCATION* check = placed_pll(*m_fpp_design, check_id, "check_pll_cell", "check_pll_loc");
  const auto report = [&] {
    helix_post(helix_msg_interleaved_iopll_cascade(path_of(check_id), path_of(up_id), path_of(down_id)));
    return true;
  };
  // Same column x: the check IO PLL interleaves only if it sits in that column at a row strictly
  // between the two.
  if (up->x() == down->x()) {
    if (check->x() == up->x() && strictly_between(check->y(), up->y(), down->y())) return report();
    return false;
  }
  // Cascades in different x must share a row, or an internal error follows.
  if (!(down->y() == up->y())) LIB_INTERNAL_ERROR("down_pll_loc->y() == up_pll_loc->y()");
  if (check->y() != up->y()) return false;
  // The columns in order: those before the upstream IO PLL's may hold none of the three, and
  // its own must hold all three.
  const refclk_column_place u = column_place(columns, up);
  const refclk_column_place d = column_place(columns, down);
  const refclk_column_place c = column_place(columns, check);
  if (d.column < u.column || c.column < u.column)
    LIB_INTERNAL_ERROR("(down_it == refclk_col.second.end()) && (check_it == refclk_col.second.end())");
  // An upstream IO PLL with no refclk column is never reported in the row case.
  if (u.column == refclk_column_place::k_none) return false;
  if (d.column != u.column || c.column != u.column)
    LIB_INTERNAL_ERROR("(down_it != refclk_col.second.end()) && (check_it != refclk_col.second.end())");
  // The check IO PLL interleaves when its position in the column lies strictly between those of
  // the upstream and downstream IO PLLs.
  if (strictly_between(static_cast<int>(c.position), static_cast<int>(u.position), static_cast<int>(d.position)))
    return report();
  return false;
}

// A fresh optional, so the config switch is read on every call of this overload.
bool REFCLK_INPUT_GEN6::check_two_upstream_per_io96(std::uint32_t up_a_id, std::uint32_t up_b_id) {
  std::optional<bool> enabled;
  return check_two_upstream_per_io96(up_a_id, up_b_id, enabled);
}

bool REFCLK_INPUT_GEN6::check_two_upstream_per_io96(std::uint32_t up_a_id, std::uint32_t up_b_id,
                                                    std::optional<bool>& enabled) {
  // The switch is read before the family test, so it is consulted for every family.
  // cascade_index::may_stop reads it at the same point.
  if (!two_upstream_check_on(enabled)) return false;
  // An upstream IO PLL is never compared with itself.
  if (!two_upstream_check_family(m_family) || up_a_id == up_b_id) return false;
  const FPP_LOCATION* a = placed_pll(*m_fpp_design, up_a_id, "up_pll_cell_a", "up_pll_loc_a");
  const FPP_LOCATION* b = placed_pll(*m_fpp_design, up_b_id, "up_pll_cell_b", "up_pll_loc_b");
  const int io96_a = io96_of(m_place_info, a);
  // IO PLLs in no IO96 block share none.
  if (io96_a == DEV_ILLEGAL_GLOBAL_ID || io96_a != io96_of(m_place_info, b)) return false;
  // Any two distinct upstream IO PLLs in one IO96 block are reported and stop the check.
  helix_post(helix_msg_zr_interleaved_iopll_cascade());
  return true;
}

// Only failed links whose source cell is a refclk group set the override flag; every other failure
// leaves result untouched.
void REFCLK_INPUT_GEN6::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) {
  const FPP_SYMBOL refclk_group = refclk_known_symbol("REFCLK_GROUP");
  if (failure.kind == FPP_FAILED_CONSTRAINT::FAILED_LINK && failure.link_source &&
      failure.link_source->type() == refclk_group)
    result.set_flag(true);
}

// ---- the tile parameters onto the atoms --------------------------------------------------------

void REFCLK_INPUT_GEN6::set_refclk_tile_params(const REFCLK_NETWORK& network,
                                               const std::vector<REFCLK_TILE_PARAMS>& params) {
  // Unmodifiable atoms are skipped before their record is checked, so their records may be absent
  // or mismatched.
  CGA_INTERFACE* cga = cga_current_interface();
  for (std::size_t i = 0; i < network.refclk_atom_ids.size(); ++i) {
    CDB_ATOM_NODE* atom = refclk_atom_of(network.refclk_atom_ids[i]);
    if (!atom->is_modifiable()) continue;
    require_record(network, params, i, "(refclk_network->start_index+i) == params.index");
    // Each field goes to its own attribute, k_attr_tile_params plus the field's index in
    // k_refclk_tile_param_fields.
    const auto write = [&](int field) {
      (void)cga->set_int_data(atom, k_attr_tile_params + field, params[i].*k_refclk_tile_param_fields[field].member);
    };
    for (int field = k_first_position_field; field < k_refclk_tile_param_count; ++field) write(field);
    for (int field = 0; field < k_first_position_field; ++field) write(field);
  }
}

// Atoms i and i+1 are adjacent tiles, since their records are checked against start_index + i.
// Only the upper tile's bottom enables decide the cut. A network with fewer than two atoms cuts
// nothing.
void REFCLK_INPUT_GEN6::apply_refclk_chain_params(const REFCLK_NETWORK& network,
                                                  const std::vector<REFCLK_TILE_PARAMS>& params) {
  // An input that is missing or not connected is left alone.
  const auto cut = [this](CDB_ATOM_NODE* atom, int port, int index) {
    CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
    if (input && input->is_connected(true)) m_atom_mod_utility.disconnect_iterm(input, false);
  };
  // i + 1 < size also keeps an empty id list from wrapping the bound.
  for (std::size_t i = 0; i + 1 < network.refclk_atom_ids.size(); ++i) {
    CDB_ATOM_NODE* current = PERIPH_FLOW_ENV::get().find_atom(network.refclk_atom_ids[i]);
    CDB_ATOM_NODE* up = PERIPH_FLOW_ENV::get().find_atom(network.refclk_atom_ids[i + 1]);
    if (!(current && up)) LIB_INTERNAL_ERROR("curr_atom && up_atom");
    require_record(network, params, i, "(refclk_network->start_index+i) == curr_params.index");
    require_record(network, params, i + 1, "(refclk_network->start_index+i+1) == up_params.index");
    const REFCLK_TILE_PARAMS& upper = params[i + 1];
    for (const line_enables& line : k_line_enables) {
      // If the upper tile's bottom up-enable is off, the upper atom's down-in input of that line
      // is cut. If its bottom down-enable is off, the lower atom's up-in input is cut.
      if (upper.*line.up == 0) cut(up, k_iport_down_in, line.line);
      if (upper.*line.down == 0) cut(current, k_iport_up_in, line.line);
    }
  }
}

namespace {
// Starting values for min_io96 and source_io96. The second exceeds the first, so a network with no
// driver tile passes the ordering test and is caught by the null-source test.
constexpr int k_no_io96 = 100;
constexpr int k_no_source_io96 = 101;
// These are source-select values: the first goes to a cascade network's source tile, the second to
// every tile that is not the source.
constexpr int k_cascade_source_select = 4;
constexpr int k_not_source_select = 6;
}  // namespace

// A first pass over all atoms, including unmodifiable ones, collects locations, IO96 blocks and
// the driver tile, so offsets and counts cover the whole network. A second pass writes the
// attributes of the modifiable atoms.
void REFCLK_INPUT_GEN6::set_refclk_network_attributes(const REFCLK_NETWORK& network,
                                                      const std::vector<REFCLK_TILE_PARAMS>& params,
                                                      int network_number) {
  std::vector<FPP_LOCATION*> locations;
  std::set<int> io96_indices;
  int min_io96 = k_no_io96;
  FPP_LOCATION* source = nullptr;
  int source_io96 = k_no_source_io96;
  for (std::uint32_t id : network.refclk_atom_ids) {
    (void)refclk_atom_of(id);
    FPP_LOCATION* location = refclk_atom_location(id);
    if (!location) LIB_INTERNAL_ERROR("refclk_loc");
    locations.push_back(location);
    const int io96 = m_loc_info->get_io96_index(location);
    io96_indices.insert(io96);
    min_io96 = std::min(min_io96, io96);
    // The source is the tile whose index equals the network's driver index.
    if (m_loc_info->get_index(location) == network.driver_index) {
      source = location;
      source_io96 = io96;
    }
  }
  if (!(source_io96 >= min_io96)) LIB_INTERNAL_ERROR("src_io96_index >= min_io96_index");
  if (!source) LIB_INTERNAL_ERROR("src_loc");

  CGA_INTERFACE* cga = cga_current_interface();
  const int atoms = static_cast<int>(network.refclk_atom_ids.size());
  const int io96_count = static_cast<int>(io96_indices.size());
  const bool source_parity = m_loc_info->get_tile_parity(source);
  const bool pin = network.kind == k_refclk_kind_pin;
  for (std::size_t i = 0; i < network.refclk_atom_ids.size(); ++i) {
    CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(network.refclk_atom_ids[i]);
    if (!atom->is_modifiable()) continue;
    require_record(network, params, i, "(refclk_network->start_index+i) == params.index");
    FPP_LOCATION* location = locations[i];
    // This offset counts from the network's lowest IO96 block. For example, blocks 4, 5 and 6 give
    // offsets 0, 1 and 2.
    const int io96_offset = m_loc_info->get_io96_index(location) - min_io96;
    const bool zipper_side = m_loc_info->is_zipper_side(location);
    const bool parity = m_loc_info->get_tile_parity(location);
    const bool is_source = location == source;
    // True for a zipper-side tile in the last IO96 block of a 2- or 3-block network, with the
    // source's parity and the source in a lower block. For example, blocks {4,5} with the source
    // in 4 and a matching zipper-side tile in 5 write not_across_zipper 0.
    const bool across_zipper = zipper_side && (io96_count == 2 || io96_count == 3) && io96_offset + 1 == io96_count &&
                        parity == source_parity && source_io96 - min_io96 < io96_offset;
    const auto write = [&](int attribute, int value) {
      if (!cga->set_int_data(atom, attribute, value)) LIB_INTERNAL_ERROR("set_status");
    };
    if (!cga->set_int32_data(atom, k_attr_network_number, network_number)) LIB_INTERNAL_ERROR("set_status");
    write(k_attr_zipper_side, zipper_side ? 1 : 0);
    // Several flags are stored inverted: 1 when the condition is false.
    write(k_attr_parity_clear, parity ? 0 : 1);
    write(k_attr_not_at_zipper, m_loc_info->is_at_zipper(location) ? 0 : 1);
    write(k_attr_io96_offset, io96_offset);
    write(k_attr_more_than_one_tile, atoms == 1 ? 0 : 1);
    write(k_attr_source_parity_clear, source_parity ? 0 : 1);
    // This stores the last tile index, not the count: three atoms write 2.
    write(k_attr_last_tile, atoms - 1);
    write(k_attr_last_io96, io96_count - 1);
    write(k_attr_source_io96_offset, source_io96 - min_io96);
    write(k_attr_enabled, 1);
    write(k_attr_kind, pin ? 1 : 2);
    write(k_attr_from_pll, pin ? 0 : 1);
    write(k_attr_is_source, is_source ? 1 : 0);
    // A pin network's source takes the clock-pin choice made by helix_set_refclk_clkpin_select in
    // post_process_legal_placement.
    write(k_attr_source_select, is_source ? (pin ? params[i].clkpin_select : k_cascade_source_select)
                                          : k_not_source_select);
    write(k_attr_not_across_zipper, across_zipper ? 0 : 1);
  }
}
