/*
 * Fills and answers the refclk location index declared in its header. add_refclk_location and
 * set_pad_locations build it while the device is created, and reset empties every map and zeroes
 * both counters so a later device starts from nothing. Most const getters raise an internal error
 * for a location, PLL or column never added; get_io_clusters answers none, find_refclk_loc_of_pad
 * answers null, and the four zipper and parity queries insert a default entry. The getters that
 * look up one location, pad or column bump m_lookups, which tests read to measure what a walk
 * cost.
 */
#include "periph/helix/refclk/refclk_loc_info.h"

#include <algorithm>
#include <iterator>

#include "periph/helix/helix_debug.h"

void REFCLK_LOC_INFO::reset() {
  m_iocol_to_refclk_loc_map.clear();
  m_longest_column = 0;
  m_refclk_to_pll_loc_map.clear();
  m_pll_to_refclk_loc_map.clear();
  m_refclk_loc_to_rrnodes_map.clear();
  m_refclk_loc_to_index_map.clear();
  m_refclk_loc_to_col_idx_map.clear();
  m_refclk_loc_to_io_clusters_map.clear();
  m_pad_to_refclk_loc_map.clear();
  m_refclk_loc_to_tile_parity_map.clear();
  m_refclk_loc_at_zipper_map.clear();
  m_refclk_loc_to_zipper_side_map.clear();
  m_refclk_loc_to_io96_index_map.clear();
  m_lookups = 0;
}

void REFCLK_LOC_INFO::add_refclk_location(FPP_LOCATION* refclk_loc, FPP_LOCATION* pll_loc,
                                          const std::vector<FPP_LOCATION*>& io_clusters,
                                          const REFCLK_RR_NODES& rr_nodes, std::uint16_t col_idx, unsigned parent_x,
                                          unsigned zipper_x) {
  // Checked until both are found, then no more: a symbol never goes away.
  [[maybe_unused]] static const bool known = [] {
    if (FPP_SYMBOL::lookup("IO_PAD") == FPP_NULL) LIB_INTERNAL_ERROR("IO_PAD != FPP_NULL");
    if (FPP_SYMBOL::lookup("IO_CLUSTER") == FPP_NULL) LIB_INTERNAL_ERROR("IO_CLUSTER != FPP_NULL");
    return true;
  }();

  // Position is the column's size before the append, so locations are numbered in the order they
  // are added: the third refclk added to column 4 gets index 2. Adding the same location twice
  // puts it in the column twice, and its maps keep the later position.
  std::vector<FPP_LOCATION*>& column = m_iocol_to_refclk_loc_map[col_idx];
  const int index = static_cast<int>(column.size());
  column.push_back(refclk_loc);
  m_longest_column = std::max(m_longest_column, column.size());

  m_refclk_to_pll_loc_map[refclk_loc] = pll_loc;
  m_pll_to_refclk_loc_map[pll_loc] = refclk_loc;
  m_refclk_loc_to_rrnodes_map[refclk_loc] = rr_nodes;
  m_refclk_loc_to_index_map[refclk_loc] = index;
  m_refclk_loc_to_col_idx_map[refclk_loc] = col_idx;
  // Two consecutive positions share one IO96 index: positions 4 and 5 both give 2.
  m_refclk_loc_to_io96_index_map[refclk_loc] = index / 2;

  // Both x values are truncated to 16 bits before comparing. A parent at or right of the zipper is
  // on the zipper side, and parity flips with the side: with parent 10 and zipper 4, index 3 gives
  // parity false, while with parent 2 it gives true.
  const auto parent = static_cast<std::uint16_t>(parent_x);
  const auto zipper = static_cast<std::uint16_t>(zipper_x);
  const bool zipper_side = parent >= zipper;
  m_refclk_loc_at_zipper_map[refclk_loc] = parent == zipper;
  m_refclk_loc_to_zipper_side_map[refclk_loc] = zipper_side;
  m_refclk_loc_to_tile_parity_map[refclk_loc] = zipper_side ? index % 2 == 0 : index % 2 == 1;

  // Clusters go into an id-ordered set, so repeats collapse, and a second add of the same location
  // merges its clusters rather than replacing them.
  m_refclk_loc_to_io_clusters_map[refclk_loc].insert(io_clusters.begin(), io_clusters.end());
}

void REFCLK_LOC_INFO::set_pad_locations(FPP_LOCATION* refclk_loc, refclk_location_set&& pads) {
  // A pad already mapped is overwritten by the newer refclk location; the caller's set is emptied
  // afterwards.
  for (FPP_LOCATION* pad : pads) m_pad_to_refclk_loc_map[pad] = refclk_loc;
  pads.clear();
}

void REFCLK_LOC_INFO::get_col_indices(std::vector<unsigned>& out) const {
  out.clear();
  // Indices come out ascending because the column map is ordered.
  for (const auto& [col_idx, locations] : m_iocol_to_refclk_loc_map) out.push_back(col_idx);
}

const std::vector<FPP_LOCATION*>& REFCLK_LOC_INFO::get_col_refclk_locs(unsigned col_idx) const {
  ++m_lookups;
  // A wider index than any column's names no column.
  const auto it = col_idx > 0xFFFFu ? m_iocol_to_refclk_loc_map.end()
                                    : m_iocol_to_refclk_loc_map.find(static_cast<std::uint16_t>(col_idx));
  // Without the width test, 0x10003 would truncate to 3 and return column 3's list; instead it
  // reaches this error.
  if (it == m_iocol_to_refclk_loc_map.end())
    LIB_INTERNAL_ERROR("m_iocol_to_refclk_loc_map.find(col_idx) != m_iocol_to_refclk_loc_map.end()");
  return it->second;
}

FPP_LOCATION* REFCLK_LOC_INFO::get_pll_loc(FPP_LOCATION* refclk_loc) const {
  ++m_lookups;
  const auto it = m_refclk_to_pll_loc_map.find(refclk_loc);
  if (it == m_refclk_to_pll_loc_map.end())
    LIB_INTERNAL_ERROR("m_refclk_to_pll_loc_map.find(refclk_loc) != m_refclk_to_pll_loc_map.end()");
  return it->second;
}

FPP_LOCATION* REFCLK_LOC_INFO::get_refclk_loc(FPP_LOCATION* pll_loc) const {
  ++m_lookups;
  const auto it = m_pll_to_refclk_loc_map.find(pll_loc);
  if (it == m_pll_to_refclk_loc_map.end())
    LIB_INTERNAL_ERROR("m_pll_to_refclk_loc_map.find(pll_loc) != m_pll_to_refclk_loc_map.end()");
  return it->second;
}

const REFCLK_RR_NODES& REFCLK_LOC_INFO::get_rr_nodes(FPP_LOCATION* refclk_loc) const {
  ++m_lookups;
  const auto it = m_refclk_loc_to_rrnodes_map.find(refclk_loc);
  if (it == m_refclk_loc_to_rrnodes_map.end())
    LIB_INTERNAL_ERROR("m_refclk_loc_to_rrnodes_map.find(refclk_loc) != m_refclk_loc_to_rrnodes_map.end()");
  return it->second;
}

int REFCLK_LOC_INFO::get_index(FPP_LOCATION* refclk_loc) const {
  ++m_lookups;
  const auto it = m_refclk_loc_to_index_map.find(refclk_loc);
  if (it == m_refclk_loc_to_index_map.end()) LIB_INTERNAL_ERROR("it != m_refclk_loc_to_index_map.end()");
  return it->second;
}

int REFCLK_LOC_INFO::get_col_idx(FPP_LOCATION* refclk_loc) const {
  ++m_lookups;
  const auto it = m_refclk_loc_to_col_idx_map.find(refclk_loc);
  if (it == m_refclk_loc_to_col_idx_map.end()) LIB_INTERNAL_ERROR("it != m_refclk_loc_to_col_idx_map.end()");
  return it->second;
}

void REFCLK_LOC_INFO::get_io_clusters(std::vector<FPP_LOCATION*>& out, FPP_LOCATION* refclk_loc) const {
  ++m_lookups;
  // Cleared first, so a location without clusters leaves out empty rather than holding the
  // caller's old contents.
  out.clear();
  const auto it = m_refclk_loc_to_io_clusters_map.find(refclk_loc);
  if (it != m_refclk_loc_to_io_clusters_map.end()) out.assign(it->second.begin(), it->second.end());
}

FPP_LOCATION* REFCLK_LOC_INFO::find_refclk_loc_of_pad(FPP_LOCATION* pad_loc) const {
  ++m_lookups;
  const auto it = m_pad_to_refclk_loc_map.find(pad_loc);
  // Unlike the other getters, an unmapped pad is not an error and answers null.
  return it == m_pad_to_refclk_loc_map.end() ? nullptr : it->second;
}

void REFCLK_LOC_INFO::get_refclk_locs_between(std::vector<FPP_LOCATION*>& out, FPP_LOCATION* src_pll_loc,
                                              FPP_LOCATION* dst_pll_loc) const {
  // Each call adds two to m_lookups through get_refclk_loc and none for itself; the column search
  // below is not counted.
  FPP_LOCATION* start = nullptr;
  FPP_LOCATION* end = nullptr;
  int col_idx = 0;
  // Same x means the two PLLs stand in one vertical column ordered by y, and the column key is the
  // start refclk's x; otherwise they must share y, are ordered by x, and the key is the start's y.
  if (src_pll_loc->x() == dst_pll_loc->x()) {
    const bool src_first = src_pll_loc->y() < dst_pll_loc->y();
    start = get_refclk_loc(src_first ? src_pll_loc : dst_pll_loc);
    end = get_refclk_loc(src_first ? dst_pll_loc : src_pll_loc);
    if (!(start && end)) LIB_INTERNAL_ERROR("start && end");
    col_idx = start->x();
  } else {
    if (!(src_pll_loc->y() == dst_pll_loc->y())) LIB_INTERNAL_ERROR("src_pll_loc->y() == dst_pll_loc->y()");
    const bool src_first = src_pll_loc->x() < dst_pll_loc->x();
    start = get_refclk_loc(src_first ? src_pll_loc : dst_pll_loc);
    end = get_refclk_loc(src_first ? dst_pll_loc : src_pll_loc);
    if (!(start && end)) LIB_INTERNAL_ERROR("start && end");
    col_idx = start->y();
  }

  // A column the index does not name counts as empty.
  static const std::vector<FPP_LOCATION*> k_no_column;
  const auto column = col_idx < 0 || col_idx > 0xFFFF
                          ? m_iocol_to_refclk_loc_map.end()
                          : m_iocol_to_refclk_loc_map.find(static_cast<std::uint16_t>(col_idx));
  const std::vector<FPP_LOCATION*>& refclk_col_locs =
      column == m_iocol_to_refclk_loc_map.end() ? k_no_column : column->second;
  if (refclk_col_locs.empty()) LIB_INTERNAL_ERROR("!refclk_col_locs.empty()");

  out.clear();
  // Only a stretch that runs from the start forward to the end: an end before the start
  // (or a tile outside the column) answers nothing rather than the rest of the column.
  const auto first = std::find(refclk_col_locs.begin(), refclk_col_locs.end(), start);
  if (first == refclk_col_locs.end()) return;
  const auto last = std::find(first, refclk_col_locs.end(), end);
  if (last == refclk_col_locs.end()) return;
  // The range includes end: with column [A, B, C, D], start B and end D give [B, C, D], and start
  // equal to end gives that one location.
  out.assign(first, std::next(last));
}

// These four are non-const because entered may grow the map.
int REFCLK_LOC_INFO::get_io96_index(FPP_LOCATION* refclk_loc) { return entered(m_refclk_loc_to_io96_index_map, refclk_loc); }
bool REFCLK_LOC_INFO::is_at_zipper(FPP_LOCATION* refclk_loc) { return entered(m_refclk_loc_at_zipper_map, refclk_loc); }
bool REFCLK_LOC_INFO::is_zipper_side(FPP_LOCATION* refclk_loc) { return entered(m_refclk_loc_to_zipper_side_map, refclk_loc); }
bool REFCLK_LOC_INFO::get_tile_parity(FPP_LOCATION* refclk_loc) { return entered(m_refclk_loc_to_tile_parity_map, refclk_loc); }
