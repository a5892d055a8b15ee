#pragma once
// The device-side index of the reference-clock module: for every refclk location that
// create_device makes, the IO PLL location of its tile, its column and position there,
// the routing nodes of its refclk tree, the IO clusters and pads that can drive it, and
// where it stands relative to the die's zipper. Locations and nodes belong to the
// placement device; this only indexes them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "host/periphery/fpp.h"

// Orders locations by id, a null location first, so that every walk is reproducible.
struct refclk_location_less {
  bool operator()(const FPP_LOCATION* a, const FPP_LOCATION* b) const {
    if (!a || !b) return !a && b;
    return a->id() < b->id();
  }
};
using refclk_location_set = std::set<FPP_LOCATION*, refclk_location_less>;

// The five free routing nodes of one tile's refclk tree, in this order.
struct REFCLK_RR_NODES {
  FPP_RR_NODE* w3 = nullptr;
  FPP_RR_NODE* w2 = nullptr;
  FPP_RR_NODE* w1 = nullptr;
  FPP_RR_NODE* w0 = nullptr;
  FPP_RR_NODE* n = nullptr;
};

class REFCLK_LOC_INFO {
 public:
  void reset();

  // Appends the refclk location to its column; the column's size before is its position.
  // Needs the placement symbols "IO_PAD" and "IO_CLUSTER" to exist.
  void add_refclk_location(FPP_LOCATION* refclk_loc, FPP_LOCATION* pll_loc, const std::vector<FPP_LOCATION*>& io_clusters,
                           const REFCLK_RR_NODES& rr_nodes, std::uint16_t col_idx, unsigned parent_x, unsigned zipper_x);
  // Each pad maps to the refclk location (a pad seen before is moved over).
  void set_pad_locations(FPP_LOCATION* refclk_loc, refclk_location_set&& pads);

  void get_col_indices(std::vector<unsigned>& out) const;
  bool has_columns() const { return !m_iocol_to_refclk_loc_map.empty(); }
  // The size of the longest column, kept as locations are added (0 with none).
  std::size_t longest_column() const { return m_longest_column; }
  const std::vector<FPP_LOCATION*>& get_col_refclk_locs(unsigned col_idx) const;
  FPP_LOCATION* get_pll_loc(FPP_LOCATION* refclk_loc) const;
  FPP_LOCATION* get_refclk_loc(FPP_LOCATION* pll_loc) const;
  const REFCLK_RR_NODES& get_rr_nodes(FPP_LOCATION* refclk_loc) const;
  int get_index(FPP_LOCATION* refclk_loc) const;
  int get_col_idx(FPP_LOCATION* refclk_loc) const;
  // In id order; none for a location never added.
  void get_io_clusters(std::vector<FPP_LOCATION*>& out, FPP_LOCATION* refclk_loc) const;
  FPP_LOCATION* find_refclk_loc_of_pad(FPP_LOCATION* pad_loc) const;
  // The refclk locations of the column from the tile of one IO PLL to the other's, both
  // included, in column order whichever is passed first; the two must share x or y.
  void get_refclk_locs_between(std::vector<FPP_LOCATION*>& out, FPP_LOCATION* src_pll_loc,
                               FPP_LOCATION* dst_pll_loc) const;

  // A location never added is entered with 0 or false, and that is the answer.
  int get_io96_index(FPP_LOCATION* refclk_loc);
  bool is_at_zipper(FPP_LOCATION* refclk_loc);
  bool is_zipper_side(FPP_LOCATION* refclk_loc);
  bool get_tile_parity(FPP_LOCATION* refclk_loc);

  // Lookups of a location, a pad or a column answered since the last reset: how tests see
  // the work of the walks over the index.
  std::uint64_t lookups() const { return m_lookups; }

 private:
  template <class T>
  using by_location = std::map<FPP_LOCATION*, T, refclk_location_less>;

  std::map<std::uint16_t, std::vector<FPP_LOCATION*>> m_iocol_to_refclk_loc_map;
  std::size_t m_longest_column = 0;
  by_location<FPP_LOCATION*> m_refclk_to_pll_loc_map;
  by_location<FPP_LOCATION*> m_pll_to_refclk_loc_map;
  by_location<REFCLK_RR_NODES> m_refclk_loc_to_rrnodes_map;
  by_location<int> m_refclk_loc_to_index_map;
  by_location<int> m_refclk_loc_to_col_idx_map;
  by_location<refclk_location_set> m_refclk_loc_to_io_clusters_map;
  by_location<FPP_LOCATION*> m_pad_to_refclk_loc_map;
  by_location<bool> m_refclk_loc_to_tile_parity_map;
  by_location<bool> m_refclk_loc_at_zipper_map;
  by_location<bool> m_refclk_loc_to_zipper_side_map;
  by_location<int> m_refclk_loc_to_io96_index_map;
  mutable std::uint64_t m_lookups = 0;

  // The location's entry, entered with its default when new.
  template <class T>
  T& entered(by_location<T>& map, FPP_LOCATION* location) {
    ++m_lookups;
    return map[location];
  }
};
