// The questions the design-side and post-placement steps keep asking: the chains of refclk
// atoms, the IO PLLs around them, and where they and their pins stand.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util_legality.h"
#include "periph/helix/refclk/refclk_gen6.h"

using namespace refclk_numbers;

namespace {

// Walks the refclk atom netlist and answers where refclk atoms and their pins stand.
// collect_refclk_chain follows up and down cascade links from a seed to gather a chain.
// find_downstream_pll and find_upstream_pll follow those links, or for zipper families the
// network-numbered paths of refclk_numbered_plls, to the IO PLL a refclk atom feeds or is fed by.
// Location queries go from placed cells to constraints to PLL placements, parse pad names, pair
// refclk locations sharing an IO96 block through a cache built on first use, and trace an IOPLL's
// four lanes through the routing graph. Each chain walk keeps a visited set, so a loop ends it.
constexpr int k_zipper_families[] = {28, 29};
// Pad numbers at or above this are folded back by subtracting it, e.g. P50 gives pad 2 while P5
// stays 5.
constexpr int k_pad_numbers_per_side = 48;
// This is the index of the pad's string data that is parsed as its name.
constexpr int k_pad_name_field = 6;

// Returns nullopt when the atom has no network number. Two atoms that both lack one compare equal,
// so refclk_numbered_plls walks through them as one network.
std::optional<std::int64_t> network_number(const CDB_ATOM_NODE* atom) {
  std::int64_t value = 0;
  if (!cga_current_interface()->get_int_data(atom, k_attr_network_number, &value)) return std::nullopt;
  return value;
}

// The single fan-out of a chain output, which must exist.
CDB_ATOM_NODE* single_fanout_atom(const CDB_ATOM_OTERM* oterm) {
  // Anything but exactly one fan-out term, or a term or atom that is null, is an internal error.
  const std::vector<CDB_ATOM_ITERM*> fanout = oterm->get_fanout_iterms(1);
  if (fanout.size() != 1) LIB_INTERNAL_ERROR("oterm->has_fanout_exactly(1)");
  const CDB_ATOM_ITERM* iterm = fanout.front();
  if (!iterm) LIB_INTERNAL_ERROR("iterm != NULL");
  CDB_ATOM_NODE* node = iterm->get_atom();
  if (!node) LIB_INTERNAL_ERROR("iterm_node != NULL");
  return node;
}

// A missing output term gives false, not an error, so callers can probe ports freely.
bool has_single_fanout(const CDB_ATOM_NODE* atom, int port, int index) {
  const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
  return oterm && oterm->get_fanout_iterms(1).size() == 1;
}

}  // namespace

bool refclk_zipper_family(int family) {
  return std::find(std::begin(k_zipper_families), std::end(k_zipper_families), family) != std::end(k_zipper_families);
}

// Walks fan-in or fan-out from a refclk atom, going on only through the start and refclk inputs
// with its network number. Any other atom ends its path. Each path that ends at an IO PLL beyond
// the start adds that PLL in walk order.
std::vector<CDB_ATOM_NODE*> refclk_numbered_plls(CDB_ATOM_NODE* refclk_atom, refclk_walk direction) {
  const std::optional<std::int64_t> number = network_number(refclk_atom);
  // Only which IO PLLs are reached, and which first, matters: every atom is walked once.
  auto expand = [&](CDB_ATOM_NODE* atom, const helix_atom_list&, const helix_atom_list&) {
    const bool through = atom == refclk_atom || (cdb_is_refclk_input(atom) && network_number(atom) == number);
    if (!through) return helix_atom_list{};
    return direction == refclk_walk::upstream ? helix_fanin_atoms(atom) : helix_fanout_atoms(atom);
  };
  auto leaf = [](const helix_atom_list& path, helix_atom_list& result) {
    // path.size() > 1 keeps the start atom out of the result even if it is itself an IO PLL.
    if (path.size() > 1 && cdb_is_iopll(path.back())) result.push_back(path.back());
  };
  helix_atom_list path, result;
  helix_atom_set visited;
  helix_detail::each_atom_once policy;
  helix_detail::walk_atom_paths(refclk_atom, path, result, leaf, expand, visited, policy);
  // std::unique only drops repeats that are next to each other.
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

// Clears out, then collects the seed and every refclk atom reached by following up_out into
// down_in, and separately down_out into up_in. Any non-refclk atom on these links is an internal
// error.
void REFCLK_INPUT_GEN6::collect_refclk_chain(std::set<std::uint32_t>& out, std::uint32_t seed_id) const {
  out.clear();
  CDB_ATOM_NODE* seed = PERIPH_FLOW_ENV::get().find_atom(seed_id);
  if (!(seed && cdb_is_refclk_input(seed))) LIB_INTERNAL_ERROR("seed_atom && seed_atom->is_refclk_input()");
  out.insert(seed_id);
  for (const auto& [oport, iport] : {std::pair{k_oport_up_out, k_iport_down_in}, {k_oport_down_out, k_iport_up_in}}) {
    // A chain that comes back on itself ends where it closes.
    std::set<const CDB_ATOM_NODE*> walked{seed};
    for (const CDB_ATOM_NODE* at = seed;;) {
      CDB_ATOM_NODE* next = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(at, oport, iport);
      // The direction ends when there is no next atom or the next one was already walked.
      if (!next || !walked.insert(next).second) break;
      if (!cdb_is_refclk_input(next)) LIB_INTERNAL_ERROR("dst_atom->is_refclk_input()");
      out.insert(next->get_id());
      at = next;
    }
  }
}

// At each atom, a clock output feeding an IO PLL's cascade input answers at once. Zipper families
// instead ask refclk_numbered_plls and need exactly one PLL, otherwise a message is posted and the
// result is null. Else the walk follows up_out when it has fan-out, then down_out, and a missing
// down_out gives null.
CDB_ATOM_NODE* REFCLK_INPUT_GEN6::find_downstream_pll(CDB_ATOM_NODE* refclk_atom) const {
  if (!refclk_atom) LIB_INTERNAL_ERROR("refclk_atom_to_duplicate != NULL");
  std::set<const CDB_ATOM_NODE*> walked;
  for (CDB_ATOM_NODE* at = refclk_atom; walked.insert(at).second;) {
    CDB_ATOM_NODE* fed = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(at, k_oport_clkout, k_iport_cascade);
    if (cdb_is_iopll(fed)) return fed;
    if (refclk_zipper_family(m_family)) {
      const std::vector<CDB_ATOM_NODE*> plls = refclk_numbered_plls(at, refclk_walk::downstream);
      // In zipper families the answer comes from the first atom without any cascade walk.
      if (plls.size() == 1) return plls.front();
      helix_post(helix_msg_zr_interleaved_iopll_cascade());
      return nullptr;
    }
    const CDB_ATOM_OTERM* up = at->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_up_out), k_cascade_index);
    if (up && up->has_fanout(1)) {
      at = single_fanout_atom(up);
      continue;
    }
    const CDB_ATOM_OTERM* down = at->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_down_out), k_cascade_index);
    if (!down) return nullptr;
    at = single_fanout_atom(down);
  }
  return nullptr;  // the cascade chain closed on itself
}

// Mirrors find_downstream_pll toward sources. An IO PLL driving the cascade input answers at once.
// Zipper families need exactly one numbered upstream PLL. Otherwise the walk follows the up_in
// source, falling back to down_in. Unlike the downstream walk, any failure, including a chain
// closing on itself, is an internal error and never null.
CDB_ATOM_NODE* REFCLK_INPUT_GEN6::find_upstream_pll(CDB_ATOM_NODE* refclk_atom) const {
  if (!refclk_atom) LIB_INTERNAL_ERROR("refclk_atom_to_duplicate != NULL");
  CDB_ATOM_NODE* upstream = nullptr;
  std::set<const CDB_ATOM_NODE*> walked;
  for (CDB_ATOM_NODE* at = refclk_atom; walked.insert(at).second;) {
    CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(at, k_iport_cascade, 0);
    if (cdb_is_iopll(driver)) {
      upstream = driver;
      break;
    }
    if (refclk_zipper_family(m_family)) {
      const std::vector<CDB_ATOM_NODE*> plls = refclk_numbered_plls(at, refclk_walk::upstream);
      if (plls.size() != 1) LIB_INTERNAL_ERROR("plls_upstream_of_refclk.size() == 1");
      upstream = plls.front();
      break;
    }
    const CDB_ATOM_ITERM* iterm = at->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_up_in), k_cascade_index);
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source(1) : nullptr;
    if (!source) {
      iterm = at->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_down_in), k_cascade_index);
      if (!iterm) LIB_INTERNAL_ERROR("iterm != NULL");
      source = iterm->get_source(1);
      if (!source) LIB_INTERNAL_ERROR("source_oterm != NULL");
    }
    at = source->get_atom();
  }
  if (!upstream) LIB_INTERNAL_ERROR("upstream_pll != nullptr");
  return upstream;
}

// Goes through the fan-out of the PLL's cascade output and returns the first destination with
// exactly one fan-out on clkout, up_out or down_out. If none has one, it returns the last
// destination. With no fan-out at all it returns null.
CDB_ATOM_NODE* REFCLK_INPUT_GEN6::find_cascade_destination(CDB_ATOM_NODE* upstream_pll) {
  if (!upstream_pll) LIB_INTERNAL_ERROR("upstream_pll != NULL");
  const CDB_ATOM_OTERM* cascade_out = upstream_pll->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_cascade), 0);
  if (!cascade_out) LIB_INTERNAL_ERROR("cascade_out != NULL");
  CDB_ATOM_NODE* destination = nullptr;
  for (const CDB_ATOM_ITERM* iterm : cascade_out->get_fanout_iterms(1)) {
    if (!iterm) LIB_INTERNAL_ERROR("destination_iterm != NULL");
    destination = iterm->get_atom();
    if (!destination) LIB_INTERNAL_ERROR("destination_node != NULL");
    if (has_single_fanout(destination, k_oport_clkout, 0) ||
        has_single_fanout(destination, k_oport_up_out, k_cascade_index) ||
        has_single_fanout(destination, k_oport_down_out, k_cascade_index))
      break;
  }
  return destination;
}

// Tries in turn the placed design cell's location (returned even if null), the atom's fixed
// constraint location, and then the refclk location of the IO PLLs its clock output feeds. For
// each such PLL the constraint location is used, falling back to its placed cell.
FPP_LOCATION* REFCLK_INPUT_GEN6::refclk_atom_location(std::uint32_t refclk_id) const {
  if (m_fpp_design)
    if (const FPP_CELL* cell = m_fpp_design->cell_with_payload(refclk_id)) return cell->location();
  CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(refclk_id);
  if (const FPP_REGION_CONSTRAINT* constraint = m_location_constraints->get(atom); constraint && constraint->location)
    return constraint->location;
  if (!atom) LIB_INTERNAL_ERROR("refclk_atom");
  std::vector<FPP_LOCATION*> refclk_locs;
  for (CDB_ATOM_NODE* fed : CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, k_oport_clkout, 0)) {
    if (!cdb_is_iopll(fed)) continue;
    FPP_LOCATION* pll_loc = nullptr;
    if (const FPP_REGION_CONSTRAINT* constraint = m_location_constraints->get(fed)) pll_loc = constraint->location;
    if (!pll_loc) {
      const FPP_CELL* pll_cell = m_fpp_design ? m_fpp_design->cell_with_payload(fed->get_id()) : nullptr;
      if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
      pll_loc = pll_cell->location();
      if (!pll_loc) LIB_INTERNAL_ERROR("pll_loc");
    }
    FPP_LOCATION* refclk_loc = m_loc_info->get_refclk_loc(pll_loc);
    if (!refclk_loc) LIB_INTERNAL_ERROR("refclk_loc");
    refclk_locs.push_back(refclk_loc);
  }
  // Exactly one IO PLL must be found. None or several are an internal error.
  if (refclk_locs.size() != 1) LIB_INTERNAL_ERROR("refclk_locs.size()==1");
  return refclk_locs.front();
}

// A null location gives index 0 and pad -1. Otherwise the first IO_PAD child's device pad name
// gives the pad number, and the refclk location holding that pad gives the index.
void REFCLK_INPUT_GEN6::refclk_pin_of_location(int& index, int& pad, FPP_LOCATION* location) const {
  const FPP_SYMBOL io_pad = refclk_known_symbol("IO_PAD");
  if (!location) {
    index = 0;
    pad = -1;
    return;
  }
  const std::vector<FPP_LOCATION*> pads = location->children(io_pad);
  if (pads.empty()) LIB_INTERNAL_ERROR("pad_loc");
  FPP_LOCATION* pad_loc = pads.front();
  const DEV_PAD* device_pad = m_pad_info ? m_pad_info->get_pad_by_global_id(get_gid_from_fpp_location(pad_loc)) : nullptr;
  const char* name = device_pad ? device_pad->get_string_data(k_pad_name_field) : nullptr;
  int number = 0, x = 0, y = 0;
  // A pad whose name is not "P<n>X<x>Y<y>" is no pad of a refclk tile.
  if (!name || std::sscanf(name, "P%dX%dY%d", &number, &x, &y) != 3) LIB_INTERNAL_ERROR("pad");
  // E.g. "P50X3Y7" gives pad 2 and "P5X3Y7" gives pad 5.
  pad = number >= k_pad_numbers_per_side ? number - k_pad_numbers_per_side : number;
  FPP_LOCATION* refclk_loc = m_loc_info->find_refclk_loc_of_pad(pad_loc);
  if (!refclk_loc) LIB_INTERNAL_ERROR("refclk_loc");
  index = m_loc_info->get_index(refclk_loc);
}

// Returns another refclk location in the same IO96 block, or null when the tile is in none, the
// block is not cached, or the block has no second location.
FPP_LOCATION* REFCLK_INPUT_GEN6::find_opposite_refclk_location(FPP_LOCATION* location) const {
  if (!location || !m_place_info) return nullptr;
  const auto io96 = [&](const FPP_LOCATION* l) {
    return m_place_info->ancestor_block(get_gid_from_fpp_location(l), DEV_ELEMENT_IO96);
  };
  const int own = io96(location);
  // A tile in no IO96 has no partner.
  if (own == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  if (!m_io96_refclk_locs) {
    // Asked for every refclk atom of every network: the columns are walked once per model.
    auto& firsts = m_io96_refclk_locs.emplace();
    std::vector<unsigned> columns;
    m_loc_info->get_col_indices(columns);
    for (unsigned column : columns)
      for (FPP_LOCATION* other : m_loc_info->get_col_refclk_locs(column)) {
        const int block = io96(other);
        if (block == DEV_ILLEGAL_GLOBAL_ID) continue;
        // Only the first two distinct refclk locations met per block, in column order, are kept.
        auto& [first, second] = firsts[block];
        if (!first) first = other;
        else if (!second && other != first) second = other;
      }
  }
  const auto found = m_io96_refclk_locs->find(own);
  if (found == m_io96_refclk_locs->end()) return nullptr;
  const auto [first, second] = found->second;
  // For the first location the second is returned, which may be null. Any other location gets the
  // first.
  return first != location ? first : second;
}

// Requires an IOPLL location and clears out. It follows the routing graph from the PLL's LVDS
// clock output to exactly one tile controller CLK0_IN. Then each of the four CLKS_OUT ports must
// reach exactly one IO lane CLKS_IN.
void REFCLK_INPUT_GEN6::pll_lane_locations(std::vector<FPP_LOCATION*>& out, FPP_LOCATION* pll_loc) const {
  // Asked per IOPLL: looked up on the first call (where a missing one is the same internal
  // error) and kept, as a symbol never goes away.
  static const FPP_SYMBOL tile_ctrl = refclk_known_symbol("TILE_CTRL");
  static const FPP_SYMBOL io_lane = refclk_known_symbol("IO_LANE");
  static const FPP_SYMBOL clk0_in = refclk_known_symbol("CLK0_IN");
  static const FPP_SYMBOL clks_out[] = {refclk_known_symbol("CLKS_OUT0"), refclk_known_symbol("CLKS_OUT1"),
                                        refclk_known_symbol("CLKS_OUT2"), refclk_known_symbol("CLKS_OUT3")};
  static const FPP_SYMBOL clks_in = refclk_known_symbol("CLKS_IN");
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  const FPP_SYMBOL pll_type = t.symbol(DEV_ELEMENT_IOPLL);
  if (!(pll_loc && pll_loc->type() == pll_type))
    LIB_INTERNAL_ERROR("pll_loc && pll_loc->type()==t.symbol(DEV_ELEMENT_IOPLL)");
  out.clear();
  std::vector<FPP_LOCATION*> dst_locs;
  find_locs_from_fpp_rr_graph(dst_locs, pll_loc, t.oport_enum_to_symbol(pll_type, k_oport_lvds_clk, 0).second,
                              tile_ctrl, clk0_in);
  if (dst_locs.size() != 1) LIB_INTERNAL_ERROR("dst_locs.size()==1");
  FPP_LOCATION* controller = dst_locs.front();
  // out ends with four lanes in port order CLKS_OUT0 to CLKS_OUT3.
  for (FPP_SYMBOL out_port : clks_out) {
    dst_locs.clear();
    find_locs_from_fpp_rr_graph(dst_locs, controller, out_port, io_lane, clks_in);
    if (dst_locs.size() != 1) LIB_INTERNAL_ERROR("dst_locs.size()==1");
    out.push_back(dst_locs.front());
  }
}
