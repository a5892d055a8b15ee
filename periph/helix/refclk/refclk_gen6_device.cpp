// The device side of the refclk placement problem: one refclk location per IO tile with the
// routing of its refclk tree, the groups of consecutive tiles a pin's network may span, and
// the IO PLL cascade routing.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "periph/helix/swap_location_pairs.h"

using namespace refclk_numbers;

namespace {

// Two IO PLLs further apart than this in a column are not cascaded directly.
constexpr int k_max_cascade_distance = 5;
// A pair is dropped when the IO96 indices differ by 3 or more, so at most 2 apart connects. The
// row distance above is inclusive: 5 apart still connects.
constexpr int k_max_cascade_io96_distance = 3;

// Every routing node in this file is made here, so all of them share the same two flag arguments.
FPP_RR_NODE* node(FPP_LOCATION* location, FPP_SYMBOL name) { return FPP_RR_NODE::create(location, name, false, true); }

// The header goes out through lib::debug_line and the lane names through helix_debug_line.
void debug_skipped_3v_group(const std::vector<FPP_LOCATION*>& lanes) {
  lib::debug_line("Skipping creation of REFCLK_GRP location containing following lanes (one of the lanes is a 3V lane)");
  for (const FPP_LOCATION* lane : lanes) helix_debug_line("\t %s", lane->name());
}

}  // namespace

// Clearing the block map, location info and IO96 location table first lets the device be rebuilt
// from scratch. Zipper families group tiles by row (y) and sort each row by x; other families
// group by column (x) and sort by y. The later steps run in this order because group locations,
// chaining and cascade routing all read the refclk locations that create_refclk_locations records
// in m_loc_info.
bool REFCLK_INPUT_GEN6::create_device() {
  m_place_block_map.clear();
  m_loc_info->reset();
  m_io96_refclk_locs.reset();
  const bool by_row = refclk_zipper_family(m_family);
  for (const REFCLK_PLACE_BLOCK& tile : collect_io_tiles()) m_place_block_map[by_row ? tile.y : tile.x].push_back(tile);
  for (auto& [key, tiles] : m_place_block_map) {
    if (by_row) {
      std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
      // The flag is false only for the lowest row key (the map's first), so every other row is
      // passed true. Example: rows 3 and 7 give false for 3 and true for 7.
      swap_location_pairs(tiles, key != m_place_block_map.begin()->first);
    } else {
      std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    }
  }
  create_refclk_locations();
  create_refclk_group_locations();
  chain_refclk_locations();
  create_pll_cascade_routing();
  return true;
}

// Returns nothing when m_place_info is null. Each sub-block is walked through the first/next links
// until DEV_ILLEGAL_GLOBAL_ID. Every lane element is collected, but only the last IOPLL and the
// last REFCLK_INPUT seen are kept.
std::vector<REFCLK_PLACE_BLOCK> REFCLK_INPUT_GEN6::collect_io_tiles() const {
  std::vector<REFCLK_PLACE_BLOCK> tiles;
  if (!m_place_info) return tiles;
  for (int element : k_refclk_tile_elements) {
    for (int gid : m_place_info->blocks_of_element(element)) {
      const DEV_PLACE_BLOCK* block = m_place_info->place_block(gid);
      if (!block) LIB_INTERNAL_ERROR("block");
      REFCLK_PLACE_BLOCK tile;
      for (int child = m_place_info->first_sub_block(gid); child != DEV_ILLEGAL_GLOBAL_ID;
           child = m_place_info->next_sub_block(child)) {
        const int kind = m_place_info->element_of(child);
        if (kind == DEV_ELEMENT_INVALID) LIB_INTERNAL_ERROR("dev_element != DEV_ELEMENT_INVALID");
        if (std::find(std::begin(k_refclk_lane_elements), std::end(k_refclk_lane_elements), kind) != std::end(k_refclk_lane_elements))
          tile.lane_gids.push_back(static_cast<std::uint32_t>(child));
        else if (kind == DEV_ELEMENT_IOPLL)
          tile.pll_gid = static_cast<std::uint32_t>(child);
        else if (kind == DEV_ELEMENT_REFCLK_INPUT)
          tile.refclk_gid = static_cast<std::uint32_t>(child);
      }
      // The block coordinates are narrowed to 16 bits here.
      tile.x = static_cast<std::uint16_t>(block->x);
      tile.y = static_cast<std::uint16_t>(block->y);
      tiles.push_back(tile);
    }
  }
  return tiles;
}

// Builds, for every grouped tile, a REFCLK_INPUT location with its port nodes and its refclk tree.
// It also builds a group location pairing it with the tile's IO PLL, and the IO clusters that can
// drive that IO PLL. Everything is recorded in m_loc_info under the tile's row or column key.
void REFCLK_INPUT_GEN6::create_refclk_locations() {
  const FPP_SYMBOL bonded_io_pad = refclk_known_symbol("BONDED_IO_PAD");
  const FPP_SYMBOL io_tile_lock_id = refclk_known_symbol("IO_TILE_LOCK_ID");
  const FPP_SYMBOL io_pad = refclk_known_symbol("IO_PAD");
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  const FPP_SYMBOL refclk_type = t.symbol(DEV_ELEMENT_REFCLK_INPUT);
  const FPP_SYMBOL w_attributes[] = {m_w0, m_w1, m_w2, m_w3, m_n};

  for (const auto& [key, tiles] : m_place_block_map) {
    if (tiles.empty()) continue;
    const DEV_PLACE_BLOCK* first = m_place_info->place_block(static_cast<int>(tiles.front().refclk_gid));
    if (!first) LIB_INTERNAL_ERROR("block");
    // The zipper x coordinate is taken once per key, from the y of the first tile's refclk block.
    const unsigned zipper_x = get_zipper_x_coordinate(static_cast<unsigned>(first->y));
    for (const REFCLK_PLACE_BLOCK& tile : tiles) {
      FPP_LOCATION* refclk_loc = create_location_with_gid(refclk_type, tile.refclk_gid);
      if (!refclk_loc) LIB_INTERNAL_ERROR("refclk_loc");
      refclk_loc->set_xy(tile.x, tile.y);
      for (FPP_SYMBOL port : {m_in1, m_in2, m_in3, m_out1, m_out2, m_out3, m_clkout, m_up, m_down})
        node(refclk_loc, port);

      // The tile's refclk tree: W0 to W3 and N, free of any port.
      FPP_RR_NODE* w[5];
      for (int i = 0; i < 5; ++i) {
        w[i] = node(refclk_loc, w_attributes[i]);
        w[i]->add_attribute(w_attributes[i]);
      }
      const REFCLK_RR_NODES rr_nodes{w[3], w[2], w[1], w[0], w[4]};
      // Traced paths: clkout reaches N through W0, and out3 reaches in3, then W2 and in2, W1 and
      // in1, and finally W0 and N. W1 is the one wire clkout does not drive directly, and only W3
      // and W2 drive each other both ways.
      FPP_RR_NODE* clkout = refclk_loc->rr_node(m_clkout);
      clkout->add_fanout(rr_nodes.w0);
      clkout->add_fanout(rr_nodes.w2);
      clkout->add_fanout(rr_nodes.w3);
      refclk_loc->rr_node(m_out1)->add_fanout(rr_nodes.w1);
      rr_nodes.w1->add_fanout(refclk_loc->rr_node(m_in1));
      refclk_loc->rr_node(m_out2)->add_fanout(rr_nodes.w2);
      rr_nodes.w2->add_fanout(refclk_loc->rr_node(m_in2));
      refclk_loc->rr_node(m_out3)->add_fanout(rr_nodes.w3);
      rr_nodes.w3->add_fanout(refclk_loc->rr_node(m_in3));
      rr_nodes.w3->add_fanout(rr_nodes.w2);
      rr_nodes.w2->add_fanout(rr_nodes.w3);
      rr_nodes.w2->add_fanout(rr_nodes.w1);
      rr_nodes.w1->add_fanout(rr_nodes.w0);
      rr_nodes.w0->add_fanout(rr_nodes.n);

      FPP_LOCATION* pll_loc = m_fpp_device->get_location_by_payload(tile.pll_gid);
      if (!pll_loc) LIB_INTERNAL_ERROR("pll_loc");
      FPP_LOCATION* group = m_fpp_device->create_location(m_refclk_pll_group, FPP_NO_PAYLOAD,
                                                          pll_loc->name() + "~REFCLK_IOPLL_GROUP");
      group->add_member(pll_loc);
      group->add_member(refclk_loc);

      // The IO clusters whose bonded pads can drive the IO PLL's refclk inputs.
      FPP_RR_NODE* ref_clkin = node(refclk_loc, m_ref_clkin);
      std::vector<FPP_LOCATION*> clusters;
      // One IO PLL port index is used per refclk routing element, and each port's node must
      // already exist with an IO cluster as its first fanin.
      const std::vector<int> inputs = get_iport_re_gid_from_block_gid(static_cast<int>(tile.pll_gid), k_iport_refclk);
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        const FPP_SYMBOL port = helix_iport_symbol(pll_loc->type(), k_iport_refclk, static_cast<int>(i));
        const FPP_RR_NODE* rclk_in_rr = pll_loc->rr_node(port);
        if (!rclk_in_rr) LIB_INTERNAL_ERROR("rclk_in_rr");
        FPP_LOCATION* fanin_loc = rclk_in_rr->fanins().empty() ? nullptr : rclk_in_rr->fanins().front()->location();
        if (!(fanin_loc && fanin_loc->type() == m_io_cluster))
          LIB_INTERNAL_ERROR("fanin_loc && fanin_loc->type() == IO_CLUSTER");
        std::vector<FPP_LOCATION*> drivers;
        // A cluster without a bonded pad adds no drivers; otherwise the ancestor clusters of its
        // first IO pad count as drivers.
        if (fanin_loc->has_resource(bonded_io_pad)) {
          const std::vector<FPP_LOCATION*> pads = fanin_loc->children(io_pad);
          if (pads.empty()) LIB_INTERNAL_ERROR("pad_loc");
          pads.front()->get_ancestors_with_type(m_io_cluster, drivers);
        }
        for (FPP_LOCATION* cluster : drivers) {
          // A cluster reached through more than one input is given its pin resource and its
          // io_clkout fanout only once.
          if (std::find(clusters.begin(), clusters.end(), cluster) != clusters.end()) continue;
          clusters.push_back(cluster);
          cluster->add_resource(FPP_RESOURCE::create_constant(m_refclk_input_pin, FPP_NULL, 1), true);
          node(cluster, m_io_clkout)->add_fanout(ref_clkin);
        }
      }

      // One lock id for the tile: the IO PLL's resource, shared (not owned) by the rest.
      auto* lock = const_cast<FPP_RESOURCE*>(pll_loc->resource(io_tile_lock_id));
      if (!lock) LIB_INTERNAL_ERROR("pll_resource");
      refclk_loc->add_resource(lock, false);
      for (FPP_LOCATION* cluster : clusters) cluster->add_resource(lock, false);

      const DEV_PLACE_BLOCK* refclk_block = m_place_info->place_block(static_cast<int>(tile.refclk_gid));
      // With no refclk block or no parent block, 0 is recorded as the parent x.
      const DEV_PLACE_BLOCK* parent = refclk_block ? m_place_info->place_block(refclk_block->parent) : nullptr;
      m_loc_info->add_refclk_location(refclk_loc, pll_loc, clusters, rr_nodes, key,
                                      parent ? static_cast<unsigned>(parent->x) : 0u, zipper_x);

      // The set collects, without duplicates, the IO pads of every IO cluster that is an ancestor
      // of one of the tile's lanes.
      refclk_location_set pads;
      for (std::uint32_t lane : tile.lane_gids) {
        const FPP_LOCATION* lane_loc = m_fpp_device->get_location_by_payload(lane);
        if (!lane_loc) continue;
        std::vector<FPP_LOCATION*> lane_clusters;
        lane_loc->get_ancestors_with_type(m_io_cluster, lane_clusters);
        for (const FPP_LOCATION* cluster : lane_clusters)
          for (FPP_LOCATION* pad : cluster->children(io_pad)) pads.insert(pad);
      }
      m_loc_info->set_pad_locations(refclk_loc, std::move(pads));
    }
  }
}

// Skipped entirely when there is no netlist, or no IO 12-lane or tile-control atom. Otherwise
// every contiguous run of tiles in a column, of each length, becomes a candidate group location.
// Example: a column of 4 tiles gives 4+3+2+1 = 10 runs, less any run skipped for a 3V lane. Each
// group holds its refclk locations and their IO clusters, routes REFCLK2LANE to every lane of the
// runs' IO PLLs, and offers num_tiles equal to the run length.
void REFCLK_INPUT_GEN6::create_refclk_group_locations() {
  const FPP_SYMBOL lane_3v = refclk_known_symbol("LANE_3V");
  bool has_lanes = false;
  if (m_atom_netlist)
    for (const CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist))
      if (cdb_is_io_12_lane(atom) || cdb_is_tile_ctrl(atom)) {
        has_lanes = true;
        break;
      }
  if (!has_lanes) return;

  std::vector<unsigned> columns;
  m_loc_info->get_col_indices(columns);
  for (unsigned column : columns) {
    const std::vector<FPP_LOCATION*>& tiles = m_loc_info->get_col_refclk_locs(column);
    const int max_tiles = static_cast<int>(tiles.size());
    for (int run = 1; run <= max_tiles; ++run) {
      for (int first = 0; first + run <= max_tiles; ++first) {
        std::vector<FPP_LOCATION*> children;
        std::vector<FPP_LOCATION*> lanes;
        for (int index = first; index < first + run; ++index) {
          if (!(index < max_tiles)) LIB_INTERNAL_ERROR("index < max_tiles");
          FPP_LOCATION* refclk_loc = tiles[static_cast<std::size_t>(index)];
          children.push_back(refclk_loc);
          std::vector<FPP_LOCATION*> clusters;
          m_loc_info->get_io_clusters(clusters, refclk_loc);
          children.insert(children.end(), clusters.begin(), clusters.end());
          std::vector<FPP_LOCATION*> tile_lanes;
          pll_lane_locations(tile_lanes, m_loc_info->get_pll_loc(refclk_loc));
          lanes.insert(lanes.end(), tile_lanes.begin(), tile_lanes.end());
        }
        if (!refclk_allow_placement_in_3v_tiles() &&
            std::any_of(lanes.begin(), lanes.end(), [&](const FPP_LOCATION* l) { return l->has_resource(lane_3v); })) {
          debug_skipped_3v_group(lanes);
          continue;
        }
        FPP_LOCATION* group =
            m_fpp_device->create_location(m_refclk_group, FPP_NO_PAYLOAD, lib::sprintf_text("REFCLK_GROUP_x%d", run));
        if (!group) LIB_INTERNAL_ERROR("refclk_grp_loc");
        for (FPP_LOCATION* child : children) group->add_member(child);
        FPP_RR_NODE* group_rr = node(group, m_refclk2lane);
        if (!group_rr) LIB_INTERNAL_ERROR("refclk_grp_rr");
        for (FPP_LOCATION* lane : lanes) {
          FPP_RR_NODE* lane_rr = node(lane, m_refclk2lane);
          if (!lane_rr) LIB_INTERNAL_ERROR("lane_rr");
          group_rr->add_fanout(lane_rr);
        }
        group->add_resource(FPP_RESOURCE::create_simple(m_num_tiles, run, 1, 1), true);
      }
    }
  }
}

// Links each pair of column-neighbouring tiles k and k+1. Tile k+1's down node drives tile k's up
// node in that one direction only. W3, W2 and W1 are joined both ways, while W0 and N stay local
// to their tile.
void REFCLK_INPUT_GEN6::chain_refclk_locations() {
  std::vector<unsigned> columns;
  m_loc_info->get_col_indices(columns);
  for (unsigned column : columns) {
    const std::vector<FPP_LOCATION*>& tiles = m_loc_info->get_col_refclk_locs(column);
    for (std::size_t k = 0; k + 1 < tiles.size(); ++k) {
      FPP_RR_NODE* up = tiles[k]->rr_node(m_up);
      FPP_RR_NODE* down = tiles[k + 1]->rr_node(m_down);
      if (!(up && down)) LIB_INTERNAL_ERROR("up && down");
      down->add_fanout(up);
      const REFCLK_RR_NODES& lower = m_loc_info->get_rr_nodes(tiles[k]);
      const REFCLK_RR_NODES& upper = m_loc_info->get_rr_nodes(tiles[k + 1]);
      for (auto wire : {&REFCLK_RR_NODES::w3, &REFCLK_RR_NODES::w2, &REFCLK_RR_NODES::w1}) {
        (lower.*wire)->add_fanout(upper.*wire);
        (upper.*wire)->add_fanout(lower.*wire);
      }
    }
  }
}

// For every tile, this wires the IO PLL's cascade output into its own tree at W3 and W2, and the
// tree's N node into the IO PLL's cascade input. The cascade output also drives the refclk input
// of every other IO PLL in the column within k_max_cascade_distance by index. In zipper families
// those IO PLLs must also lie in a different IO96 block and fewer than 3 IO96 indices away.
void REFCLK_INPUT_GEN6::create_pll_cascade_routing() {
  const bool zipper = refclk_zipper_family(m_family);
  const auto io96_block = [&](const FPP_LOCATION* l) {
    return m_place_info ? m_place_info->ancestor_block(get_gid_from_fpp_location(l), DEV_ELEMENT_IO96)
                        : DEV_ILLEGAL_GLOBAL_ID;
  };
  // Each tile as the downstream end of a cascade, looked up once per tile.
  struct downstream_pll {
    FPP_LOCATION* pll;
    int index;  // of its refclk location
    int io96_block;
    int io96_index;
  };
  std::vector<downstream_pll> plls;
  std::vector<std::pair<int, std::size_t>> by_index;  // (index, place in the column)
  std::vector<std::size_t> near;
  std::vector<unsigned> columns;
  m_loc_info->get_col_indices(columns);
  for (unsigned column : columns) {
    const std::vector<FPP_LOCATION*>& tiles = m_loc_info->get_col_refclk_locs(column);
    plls.clear();
    by_index.clear();
    for (FPP_LOCATION* other : tiles) {
      FPP_LOCATION* downstream = m_loc_info->get_pll_loc(other);
      if (!downstream) LIB_INTERNAL_ERROR("downstream_pll_location != NULL");
      FPP_LOCATION* downstream_refclk = m_loc_info->get_refclk_loc(downstream);
      // plls[r] is filled in the same order as tiles, so plls[r] belongs to tiles[r] in the loop
      // below.
      plls.push_back({downstream, m_loc_info->get_index(downstream_refclk),
                      zipper ? io96_block(downstream) : DEV_ILLEGAL_GLOBAL_ID,
                      zipper ? m_loc_info->get_io96_index(downstream_refclk) : 0});
      by_index.emplace_back(plls.back().index, plls.size() - 1);
    }
    // Sorted by index so that each tile's window can be found by binary search, not by a scan of
    // the whole column.
    std::sort(by_index.begin(), by_index.end());

    for (std::size_t r = 0; r < tiles.size(); ++r) {
      FPP_LOCATION* refclk_loc = tiles[r];
      FPP_LOCATION* pll_loc = plls[r].pll;
      FPP_RR_NODE* refclk_in = node(pll_loc, helix_iport_symbol(pll_loc->type(), k_iport_cascade, 0));
      FPP_RR_NODE* cascade_out = node(pll_loc, helix_oport_symbol(pll_loc->type(), k_oport_cascade, 0));
      const REFCLK_RR_NODES& tree = m_loc_info->get_rr_nodes(refclk_loc);
      cascade_out->add_fanout(tree.w3);
      cascade_out->add_fanout(tree.w2);
      tree.n->add_fanout(refclk_in);

      const int index = m_loc_info->get_index(refclk_loc);
      const int own_io96_block = zipper ? io96_block(pll_loc) : DEV_ILLEGAL_GLOBAL_ID;
      const int own_io96_index = zipper ? m_loc_info->get_io96_index(refclk_loc) : 0;
      // Only tiles near enough can connect: those, in column order.
      near.clear();
      // A second member of 0 is the smallest possible, so lower_bound lands on the first entry
      // with index at least index-5. Example: index 10 covers entries 5 through 15.
      const std::pair<int, std::size_t> lowest{index - k_max_cascade_distance, 0};
      for (auto it = std::lower_bound(by_index.begin(), by_index.end(), lowest);
           it != by_index.end() && it->first <= index + k_max_cascade_distance; ++it)
        near.push_back(it->second);
      // Sorting positions back into column order means the fanouts are added in column order, not
      // in index order.
      std::sort(near.begin(), near.end());
      for (std::size_t q : near) {
        const downstream_pll& downstream = plls[q];
        if (downstream.pll == pll_loc) continue;
        // Outside zipper families both block ids are DEV_ILLEGAL_GLOBAL_ID and both IO96 indices
        // are 0, so neither this test nor the distance test below excludes anything.
        if (zipper && own_io96_block == downstream.io96_block) continue;
        if (std::abs(own_io96_index - downstream.io96_index) >= k_max_cascade_io96_distance) continue;
        FPP_RR_NODE* downstream_in = node(downstream.pll, helix_iport_symbol(downstream.pll->type(), k_iport_refclk_input, 0));
        if (!downstream_in) LIB_INTERNAL_ERROR("refclk_in_rr != NULL");
        cascade_out->add_fanout(downstream_in);
      }
    }
  }
}
