// How many IO tiles the refclk network of one group of chained refclk atoms must be allowed
// to span, from the lanes its IO PLLs clock, their merge groups, the user's pad
// constraints and the memory interface's own grouping of lanes into tiles.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "periph/helix/helix_host_numbers.h"

using namespace refclk_numbers;

namespace {

// Works out how many IO tiles the refclk network of one chain of refclk atoms must be allowed to
// span. required_tile_count follows each refclk atom's clock out to its IO PLLs, their tile
// controllers and the IO lanes behind them, keeping each lane's design cell both per PLL and in
// one flat list. Per-PLL lane counts from count_group_lanes become tile counts, summed when the
// settings are relaxed and otherwise packed by merge group. The span implied by the pads'
// placement constraints replaces that count when every lane is constrained or the span is larger.
// The RTL lane grouping can only raise it. The result is capped at a refclk column's length,
// shifted by the settings' offset and clamped to the int range from zero.
constexpr int k_lanes_per_tile = 4;
// In count_group_lanes, x4 groups add their pad counts to a running sum, and a lane is closed once
// the sum passes this value.
constexpr int k_x4_pads_per_lane = 12;
// Only the low bits of the RTL lane attribute are read, at most this many, fewer if the bit vector
// is shorter.
constexpr std::size_t k_rtl_lane_bits = 9;
// Dividing an RTL lane number by this gives its RTL tile, e.g. lane 19 falls in RTL tile 2.
constexpr int k_rtl_lanes_per_tile = 8;
// For these families the command tile mode is read from k_attr_cmd_tile_mode, and for every other
// non-zipper family from k_attr_cmd_tile_mode_other.
constexpr int k_cmd_tile_mode_families[] = {15, 54};

// The address/command lanes and data lanes a PLL's lanes take, the command tile's free
// lanes taking data lanes.
std::pair<int, int> command_and_data_lanes(const refclk_lane_counts& c) {
  // With 1 to 3 command lanes and at least one other lane, the command tile is counted as full and
  // its free lanes are taken off the data lanes. E.g. cmd 2, other 3, x18 2 gives {4, 3+2+2-4 =
  // 3}, which is one command tile and one data tile.
  if (c.cmd >= 1 && c.cmd <= 3 && c.other >= 1) return {k_lanes_per_tile, c.other + c.x36 + c.x18 + c.cmd - k_lanes_per_tile};
  // This is only reached when the branch above was not taken, so command lanes beyond one tile are
  // an internal error whatever the other counts are.
  if (c.cmd > k_lanes_per_tile) LIB_INTERNAL_ERROR("lanes_in_addr_cmd_tile <= LANES_PER_TILE");
  // With no command lanes, or no other lanes, the command lanes stand alone and cmd 0 gives no
  // command tile.
  return {c.cmd, c.other + c.x36 + c.x18};
}

// Whole tiles, a count of -3 to 0 lanes giving none.
int tiles_of(int lanes) { return (lanes + k_lanes_per_tile - 1) / k_lanes_per_tile; }

}  // namespace

// Sorts the lanes into address/command lanes and DQ groups, then counts each DQ group by its width
// requirement. An x36 group counts its IO_LANE children and an x18 group counts two. Any group
// without a width requirement counts one. x4 groups are bucketed by the read-data-enable source of
// their first lane and packed by pads.
refclk_lane_counts REFCLK_INPUT_GEN6::count_group_lanes(const refclk_cell_set& lane_cells) {
  // Asked per refclk group: looked up on the first call (where a missing one is the same
  // internal error) and kept, as a symbol never goes away.
  static const FPP_SYMBOL dq_grp = refclk_known_symbol("DQ_GRP");
  static const FPP_SYMBOL io_lane = refclk_known_symbol("IO_LANE");
  static const FPP_SYMBOL dq_x18 = refclk_known_symbol("DQ_X18");
  static const FPP_SYMBOL dq_x36 = refclk_known_symbol("DQ_X36");
  static const FPP_SYMBOL lane_type = refclk_known_symbol("LANE_TYPE");
  static const FPP_SYMBOL addr_cmd_lane = refclk_known_symbol("ADDR_CMD_LANE");
  static const FPP_SYMBOL dq_x4 = refclk_known_symbol("DQ_X4");
  static const FPP_SYMBOL rdata_en_src_id = refclk_known_symbol("RDATA_EN_SRC_ID");
  static const FPP_SYMBOL io_pad = refclk_known_symbol("IO_PAD");

  refclk_lane_counts counts;
  refclk_cell_set dq_groups;
  for (FPP_CELL* lane : lane_cells) {
    // A command lane is counted here and its group is never looked at. A lane that is neither a
    // command lane nor under a DQ_GRP is not counted. Lanes of one group collapse into one set
    // entry, so the group counts once.
    if (lane->has_requirement(lane_type, addr_cmd_lane)) ++counts.cmd;
    else if (FPP_CELL* group = lane->ancestor(dq_grp)) dq_groups.insert(group);
  }
  // The map walks sources in ascending key order, and within a source the groups keep the order in
  // which they were pushed.
  std::map<long long, std::vector<int>> x4_pads_by_source;
  for (const FPP_CELL* group : dq_groups) {
    if (group->has_requirement(dq_x36)) {
      // Only direct IO_LANE children are counted, not deeper descendants.
      counts.x36 += static_cast<int>(std::count_if(group->children().begin(), group->children().end(),
                                                   [&](const FPP_CELL* c) { return c->type() == io_lane; }));
    } else if (group->has_requirement(dq_x18)) {
      // An x18 group counts two lanes whatever its children are.
      counts.x18 += 2;
    } else if (group->has_requirement(dq_x4)) {
      const std::vector<FPP_CELL*> lanes = group->descendants(io_lane);
      if (lanes.empty()) LIB_INTERNAL_ERROR("lane_cell");
      // A first lane without the source requirement is filed under -1, so all such groups share
      // one bucket.
      const FPP_REQUIREMENT* source = lanes.front()->requirement(rdata_en_src_id);
      x4_pads_by_source[source ? source->value().number() : -1].push_back(
          static_cast<int>(group->descendants(io_pad).size()));
    } else {
      ++counts.other;
    }
  }
  // x4 groups share lanes, up to 12 pads a lane; the sum carries across sources.
  int full = 0, pads = 0;
  for (const auto& [source, counts_of_source] : x4_pads_by_source)
    for (int group_pads : counts_of_source) {
      pads += group_pads;
      // Trace for three groups of 6 pads: the sum goes 6, then 12 (not past 12), then 18, which
      // closes one lane and resets the sum to 0. The three groups therefore make one lane, because
      // the group that overflows goes into the closed lane.
      if (pads > k_x4_pads_per_lane) {
        ++full;
        pads = 0;
      }
    }
  // A leftover sum above zero opens one more lane.
  counts.other += full + (pads > 0 ? 1 : 0);
  return counts;
}

// Command and data lanes are rounded up to tiles separately, so they never share a tile. E.g. {4,
// 3} gives 2 tiles.
int REFCLK_INPUT_GEN6::pll_tiles(const refclk_lane_counts& counts) {
  const auto [cmd, data] = command_and_data_lanes(counts);
  return tiles_of(cmd) + tiles_of(data);
}

// Counts each PLL's tiles as pll_tiles does, but takes out a partly used data tile and keeps its
// lane count under the PLL's merge group. Within each merge group, the largest leftover is paired
// with the smallest when both fit in one tile, and each step adds one tile. The result is at least
// the number of distinct merge groups.
int REFCLK_INPUT_GEN6::merge_group_tile_count(const std::map<std::uint32_t, refclk_cell_set>& pll_lanes) const {
  std::set<unsigned> merge_groups;
  std::map<unsigned, std::multiset<int>> partial_tiles;
  int total = 0;
  for (const auto& [pll_id, lanes] : pll_lanes) {
    // Each PLL id must resolve to a design cell with a merge group, or this is an internal error.
    const FPP_CELL* pll_cell = m_fpp_design ? m_fpp_design->cell_with_payload(pll_id) : nullptr;
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    const unsigned group = pll_cell->merge_group();
    if (group == FPP_NO_MERGE_GROUP) LIB_INTERNAL_ERROR("pll_merge_group_id != -1");
    merge_groups.insert(group);
    const auto [cmd, data] = command_and_data_lanes(count_group_lanes(lanes));
    total += tiles_of(cmd) + tiles_of(data);
    // These are the lanes left in the last data tile, e.g. 7 data lanes leave 3. The command tile
    // is never shared.
    const int remainder = data % k_lanes_per_tile;
    if (remainder != 0) {
      if (remainder >= k_lanes_per_tile) LIB_INTERNAL_ERROR("lane_count_for_partially_used_tile < LANES_PER_TILE");
      // tiles_of already counted this partly used tile. It is removed here and comes back through
      // the packing below.
      --total;
      partial_tiles[group].insert(remainder);
    }
  }
  // Partly used tiles of one merge group share a tile when their lanes fit.
  int shared = 0;
  for (unsigned group : merge_groups) {
    // operator[] gives an empty set to merge groups with no partial tiles, and the loop then does
    // nothing for them.
    std::multiset<int>& left = partial_tiles[group];
    while (!left.empty()) {
      // Trace for leftovers {1, 2, 3}: 3+1 fits, so 1 and 3 go and shared becomes 1. {2} is then
      // left alone and shared becomes 2, so three partial tiles use two.
      if (left.size() > 1 && *left.begin() + *left.rbegin() <= k_lanes_per_tile) left.erase(left.begin());
      left.erase(std::prev(left.end()));
      ++shared;
    }
  }
  // Each merge group takes at least one tile, even when its PLLs clock no lanes.
  return std::max(static_cast<int>(merge_groups.size()), total + shared);
}

// Maps a pad cell to the refclk location its placement constraint implies. An exact location maps
// through find_refclk_loc_of_pad. Region boxes pick the first refclk location of the device whose
// first IO cluster's bounding box lies wholly inside any box. The result is null with no
// constraint, no boxes, no device or no match.
FPP_LOCATION* REFCLK_INPUT_GEN6::pad_cell_refclk_location(const FPP_CELL* pad_cell) const {
  // Asked per pad cell: kept after the first call, as in count_group_lanes.
  static const FPP_SYMBOL io_pad = refclk_known_symbol("IO_PAD");
  static const FPP_SYMBOL io_lane [[maybe_unused]] = refclk_known_symbol("IO_LANE");
  if (!(pad_cell && pad_cell->type() == io_pad)) LIB_INTERNAL_ERROR("pad->type() == IO_PAD");
  const FPP_REGION_CONSTRAINT* constraint = m_location_constraints->get(pad_cell);
  if (!constraint) return nullptr;
  if (constraint->location) return m_loc_info->find_refclk_loc_of_pad(constraint->location);
  if (constraint->boxes.empty() || !m_fpp_device) return nullptr;
  for (FPP_LOCATION* refclk_loc : m_fpp_device->get_locations(m_refclk_input)) {
    std::vector<FPP_LOCATION*> clusters;
    m_loc_info->get_io_clusters(clusters, refclk_loc);
    // Refclk locations with no IO cluster cannot be tested and are skipped.
    if (clusters.empty()) continue;
    const FPP_BBOX box = clusters.front()->bbox();
    if (std::any_of(constraint->boxes.begin(), constraint->boxes.end(),
                    [&](const FPP_BBOX& region) { return region.contains(box); }))
      return refclk_loc;
  }
  return nullptr;
}

// For each lane, the IO_PAD descendants of its parent group are scanned. The first pad with a
// constrained refclk location marks the lane as constrained and records that location. The count
// is the number of distinct refclk locations. Alternatively it is the inclusive index span between
// the lowest and highest when the settings ask for intermediate tiles and both ends share a
// column, e.g. indices 3 and 6 give 4.
int REFCLK_INPUT_GEN6::constrained_tile_count(bool& all_constrained, int& column,
                                              const std::vector<FPP_CELL*>& lane_cells) const {
  const FPP_SYMBOL io_pad = refclk_known_symbol("IO_PAD");
  const refclk_tile_count_settings& settings =
      refclk_tile_count_settings_for(m_family, PCC_ENV::get().relax_refclk_checks());
  // column stays -1 unless the span case below reports the shared column.
  column = -1;
  refclk_location_set refclk_locs;
  int lowest = INT_MAX, highest = -1, constrained = 0;
  FPP_LOCATION* lowest_pll = nullptr;
  FPP_LOCATION* highest_pll = nullptr;
  for (const FPP_CELL* lane : lane_cells) {
    const FPP_CELL* group = lane->parent();
    if (!group) LIB_INTERNAL_ERROR("grp_cell");
    for (const FPP_CELL* pad : group->descendants(io_pad)) {
      FPP_LOCATION* refclk_loc = pad_cell_refclk_location(pad);
      if (!refclk_loc) continue;
      refclk_locs.insert(refclk_loc);
      const int index = m_loc_info->get_index(refclk_loc);
      if (index < lowest) {
        lowest = index;
        // The extremes are kept as PLL locations and mapped back to refclk locations below, so the
        // span is measured between those refclk locations.
        lowest_pll = m_loc_info->get_pll_loc(refclk_loc);
      }
      if (index > highest) {
        highest = index;
        highest_pll = m_loc_info->get_pll_loc(refclk_loc);
      }
      ++constrained;
      // Only one pad per lane is counted, so constrained never exceeds the number of lanes.
      break;
    }
  }
  int count = static_cast<int>(refclk_locs.size());
  if (settings.include_intermediate_tiles && lowest_pll && highest_pll) {
    FPP_LOCATION* low = m_loc_info->get_refclk_loc(lowest_pll);
    FPP_LOCATION* high = m_loc_info->get_refclk_loc(highest_pll);
    if (m_loc_info->get_col_idx(low) == m_loc_info->get_col_idx(high)) {
      column = m_loc_info->get_col_idx(low);
      count = m_loc_info->get_index(high) - m_loc_info->get_index(low) + 1;
    }
  }
  // With no lanes at all, 0 equals 0 and every lane counts as constrained.
  all_constrained = constrained == static_cast<int>(lane_cells.size());
  return count;
}

// Buckets the lanes of each EMIF group by RTL tile and counts the buckets. It subtracts one for
// each pair of groups whose smallest non-command buckets fit in one tile. applies is set only when
// the settings keep RTL grouping, the family is not a zipper family, and some command tile
// controller is in grouped mode. Otherwise count stays -1 or is ignored.
void REFCLK_INPUT_GEN6::rtl_lane_tile_count(int& count, bool& applies, const std::vector<FPP_CELL*>& lane_cells) const {
  const FPP_SYMBOL addr_cmd_grp = refclk_known_symbol("ADDR_CMD_GRP");
  const FPP_SYMBOL tile_ctrl = refclk_known_symbol("TILE_CTRL");
  const FPP_SYMBOL emif_group = refclk_known_symbol("EMIF_GROUP");
  applies = false;
  count = -1;
  if (!refclk_tile_count_settings_for(m_family, PCC_ENV::get().relax_refclk_checks()).preserve_rtl_lane_grouping)
    return;
  const bool zipper = refclk_zipper_family(m_family);
  const CGA_INTERFACE& cga = *cga_current_interface();
  const auto in_command_group = [&](const FPP_CELL* lane) {
    return lane->parent() && lane->parent()->type() == addr_cmd_grp;
  };

  refclk_cell_set command_controllers;
  std::map<int, int> smallest_lanes;  // by EMIF group
  std::map<std::pair<int, int>, refclk_cell_set> lanes_by_tile;  // (RTL tile, EMIF group)
  for (FPP_CELL* lane : lane_cells) {
    const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(lane);
    if (in_command_group(lane)) {
      // A command lane's parent group must hold a TILE_CTRL, and the first one found stands for
      // that group's command tile.
      const std::vector<FPP_CELL*> controllers = lane->parent()->descendants(tile_ctrl);
      if (controllers.empty()) LIB_INTERNAL_ERROR("tile_ctrl_cell");
      command_controllers.insert(controllers.front());
    }
    const FPP_CELL* top = lane->top_ancestor();
    const int group = top->type() == emif_group ? top->id() : -1;
    CGA_BIT_VECTOR bits;
    if (!cga.get_bit_vector_data(atom, k_attr_rtl_lane, &bits) &&
        !cga.get_bit_vector_data(atom, zipper ? k_attr_rtl_lane_zipper : k_attr_rtl_lane_other, &bits))
      LIB_INTERNAL_ERROR("enum_valid");
    const int rtl_tile =
        static_cast<int>(bits.get_value(0, std::min(bits.size(), k_rtl_lane_bits))) / k_rtl_lanes_per_tile;
    // Lanes whose top ancestor is not an EMIF group are left out of every bucket and of the
    // pairing.
    if (group != -1) {
      // Each group starts at a full tile, so a group whose only buckets are command lanes keeps 4.
      // 4 plus any other bucket size leaves negative waste, so such a group never pairs.
      smallest_lanes[group] = k_lanes_per_tile;
      lanes_by_tile[{rtl_tile, group}].insert(lane);
    }
  }
  for (const auto& [key, lanes] : lanes_by_tile) {
    if (lanes.empty()) LIB_INTERNAL_ERROR("!lanes.empty()");
    // The bucket's first lane in set order decides whether it is a command bucket.
    if (!in_command_group(*lanes.begin()))
      smallest_lanes[key.second] = std::min(smallest_lanes[key.second], static_cast<int>(lanes.size()));
  }
  // Two groups whose partly used tiles fit in one tile count once.
  int pairs = 0;
  while (smallest_lanes.size() > 1) {
    const auto first = smallest_lanes.begin();
    auto best = smallest_lanes.end();
    int best_waste = 0;
    // Trace for smallest lanes {g1: 1, g2: 3, g3: 2}: g1 with g2 wastes 0 and g1 with g3 wastes 1.
    // g1 and g2 pair, pairs becomes 1, and g3 is then left alone.
    for (auto it = std::next(first); it != smallest_lanes.end(); ++it) {
      const int waste = k_lanes_per_tile - it->second - first->second;
      if (waste >= 0 && waste < k_lanes_per_tile && (best == smallest_lanes.end() || waste < best_waste)) {
        best = it;
        best_waste = waste;
      }
    }
    if (best != smallest_lanes.end()) {
      smallest_lanes.erase(best);
      ++pairs;
    }
    // The lowest-keyed group always leaves, paired or not, so the loop ends.
    smallest_lanes.erase(first);
  }

  // Zipper families never set applies, so their RTL count is never used.
  if (!zipper) {
    const bool numbered_family = std::find(std::begin(k_cmd_tile_mode_families), std::end(k_cmd_tile_mode_families),
                                           m_family) != std::end(k_cmd_tile_mode_families);
    const int attribute = numbered_family ? k_attr_cmd_tile_mode : k_attr_cmd_tile_mode_other;
    for (const FPP_CELL* controller : command_controllers) {
      int mode = 0;
      if (!cga.get_enum_data(get_atom_from_fpp_cell(controller), attribute, &mode)) LIB_INTERNAL_ERROR("enum_valid");
      if (mode == k_cmd_tile_mode_grouped) applies = true;
    }
  }
  // Command buckets are included in the count, and only pairs are taken off.
  count = static_cast<int>(lanes_by_tile.size()) - pairs;
}

// Refills lane_cells from scratch with every IO lane reached from the given refclk atoms, through
// clock output, IO PLL, tile controller and lane output. Lanes without a design cell are dropped.
int REFCLK_INPUT_GEN6::required_tile_count(const std::set<std::uint32_t>& refclk_ids,
                                           std::vector<FPP_CELL*>& lane_cells) {
  const refclk_tile_count_settings& settings =
      refclk_tile_count_settings_for(m_family, PCC_ENV::get().relax_refclk_checks());
  lane_cells.clear();
  std::map<std::uint32_t, refclk_cell_set> pll_lanes;
  for (std::uint32_t id : refclk_ids) {
    for (CDB_ATOM_NODE* fed :
         CUT_ATOM_UTIL::get_atoms_via_atom_oterm(PERIPH_FLOW_ENV::get().find_atom(id), k_oport_clkout, 0)) {
      // The entry is made before the IO PLL test, so other fan-out atoms also get an empty lane
      // set.
      refclk_cell_set& lanes = pll_lanes[fed->get_id()];
      if (!cdb_is_iopll(fed)) continue;
      for (const CDB_ATOM_NODE* controller : CUT_ATOM_UTIL::get_atoms_via_atom_oterm(fed, k_oport_phout, 0)) {
        if (!cdb_is_tile_ctrl(controller)) continue;
        for (int output : k_tile_ctrl_lane_outputs) {
          const CDB_ATOM_NODE* lane = CUT_ATOM_UTIL::get_atom_via_atom_oterm(controller, output, 0);
          if (!lane) continue;
          // Every lane output of a tile controller that leads anywhere must lead to an IO_12 lane.
          if (!cdb_is_io_12_lane(lane)) LIB_INTERNAL_ERROR("tile_ctrl_dst->is_io_12_lane()");
          if (FPP_CELL* cell = m_fpp_design ? m_fpp_design->cell_with_payload(lane->get_id()) : nullptr) {
            lane_cells.push_back(cell);
            lanes.insert(cell);
          }
        }
      }
    }
  }
  int sum = 0;
  for (const auto& [pll, lanes] : pll_lanes) sum += pll_tiles(count_group_lanes(lanes));
  // Relaxed settings use the plain per-PLL sum, and otherwise partly used tiles are packed by
  // merge group.
  const int by_plls = settings.relaxed ? sum : merge_group_tile_count(pll_lanes);

  bool all_constrained = false;
  int column = -1;
  const int constrained = constrained_tile_count(all_constrained, column, lane_cells);
  // E.g. by_plls 3 with every lane constrained to a span of 2 gives 2. With only some lanes
  // constrained but a span of 5, it gives 5.
  int tiles = all_constrained || constrained > by_plls ? constrained : by_plls;
  int rtl = -1;
  bool rtl_applies = false;
  rtl_lane_tile_count(rtl, rtl_applies, lane_cells);
  // The RTL count can only raise the figure, never lower it.
  if (rtl_applies && rtl > tiles) tiles = rtl;

  // Asked once per refclk group: the longest column is kept, not searched for.
  if (!m_loc_info->has_columns()) LIB_INTERNAL_ERROR("!refclk_col_indices.empty()");
  // The column from the constrained span is used when its two ends shared one. Otherwise the
  // longest column bounds the count.
  const std::size_t column_size = column >= 0
                                      ? m_loc_info->get_col_refclk_locs(static_cast<unsigned>(column)).size()
                                      : m_loc_info->longest_column();
  // The offset comes from the settings: a count it would push below none or past the int
  // range stops there rather than wrapping or asking for a negative span.
  const std::int64_t count = std::int64_t{std::min(tiles, static_cast<int>(column_size))} + settings.offset;
  return static_cast<int>(std::clamp<std::int64_t>(count, 0, INT_MAX));
}
