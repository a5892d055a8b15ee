// The refclk networks after placement: one refclk atom per tile between a network's ends,
// each constrained to its tile's refclk location and chained UP and DOWN to its neighbours.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/refclk/refclk_gen6.h"

using namespace refclk_numbers;

namespace {

// The four input ports that make_refclk_network_keep_ports clears on each atom of a modifiable
// network, when connected and not sourceless, before connect_refclk_neighbours wires the atoms
// again.
constexpr int k_iport_chain_partner[] = {k_iport_partner, k_iport_cross, k_iport_cross_back, k_iport_from_partner};

// Off unless the zr_refclk_port_hack setting is on; for zipper families both network builders then
// pick make_refclk_network_port_hack over make_refclk_network_keep_ports.
bool port_hack_on() { return cfg_is_on("zr_refclk_port_hack", false); }

// Keeps the atoms' order, so the ids stay index-matched to the tiles the atoms were built for.
std::vector<std::uint32_t> ids_of(const std::vector<CDB_ATOM_NODE*>& atoms) {
  std::vector<std::uint32_t> ids;
  for (const CDB_ATOM_NODE* atom : atoms) ids.push_back(atom->get_id());
  return ids;
}

// Compares only x and y, so a PLL location and a refclk location on the same tile count as equal
// although they are different locations.
bool same_tile(const FPP_LOCATION* a, const FPP_LOCATION* b) { return a->x() == b->x() && a->y() == b->y(); }

}  // namespace

// Builds the pin network of the seed's group over the group location's refclk locations, sorted by
// index, from the first to the last that is the pin's tile or holds an IO PLL fed by one of the
// group's refclk cells. Each tile gets the group's placed refclk or a duplicate of the seed
// constrained there, and each such PLL's cascade input is driven from its tile's refclk clkout.
std::unique_ptr<REFCLK_NETWORK> REFCLK_INPUT_GEN6::build_group_refclk_network(CDB_ATOM_NODE* seed) {
  if (!seed) LIB_INTERNAL_ERROR("refclk_atom_to_duplicate != NULL");
  FPP_CELL* seed_cell = m_fpp_design->cell_with_payload(seed->get_id());
  if (!seed_cell) LIB_INTERNAL_ERROR("refclk_cell");
  FPP_CELL* group_cell = seed_cell->parent();
  if (!group_cell) LIB_INTERNAL_ERROR("refclk_grp_cell");
  FPP_LOCATION* group_loc = group_cell->location();
  if (!group_loc) LIB_INTERNAL_ERROR("refclk_grp_loc");

  std::vector<FPP_LOCATION*> candidates;
  for (FPP_LOCATION* member : group_loc->members())
    if (member->type() == m_refclk_input) candidates.push_back(member);
  if (candidates.empty()) LIB_INTERNAL_ERROR("!refclk_input_locs.empty()");
  // A stable sort keeps members() order among locations of equal index; the sorted order becomes
  // the network's tile order.
  std::stable_sort(candidates.begin(), candidates.end(), [this](FPP_LOCATION* a, FPP_LOCATION* b) {
    return m_loc_info->get_index(a) < m_loc_info->get_index(b);
  });

  // The group's IO PLLs by where they stand.
  std::map<FPP_LOCATION*, CDB_ATOM_NODE*, refclk_location_less> pll_at;
  std::vector<FPP_CELL*> refclk_cells;
  for (FPP_CELL* child : group_cell->children())
    if (child->type() == m_refclk_input) refclk_cells.push_back(child);
  if (refclk_cells.empty()) LIB_INTERNAL_ERROR("!refclk_input_cells.empty()");
  // Each atom on a refclk cell's clkout must be an IO PLL; anything else there is fatal.
  for (const FPP_CELL* refclk_cell : refclk_cells) {
    for (CDB_ATOM_NODE* atom :
         CUT_ATOM_UTIL::get_atoms_via_atom_oterm(get_atom_from_fpp_cell(refclk_cell), k_oport_clkout, 0)) {
      if (!cdb_is_iopll(atom)) LIB_INTERNAL_ERROR("atom->is_iopll()");
      const FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(atom->get_id());
      FPP_LOCATION* pll_loc = pll_cell ? pll_cell->location() : nullptr;
      // An IO PLL without a placed location falls back to its region constraint's location; one
      // with neither is fatal.
      if (!pll_loc) {
        const FPP_REGION_CONSTRAINT* constraint = m_location_constraints->get(atom);
        pll_loc = constraint ? constraint->location : nullptr;
        if (!pll_loc) LIB_INTERNAL_ERROR("constraint.location()");
      }
      // Keyed by location, so two PLLs at the same location leave only the later one in the map.
      pll_at[pll_loc] = atom;
    }
  }

  // Only the first IO cluster descendant is used; its location is what the network builders
  // receive to name the driver and pad indices.
  const std::vector<FPP_CELL*> pin_cells = group_cell->descendants(m_io_cluster);
  if (pin_cells.empty()) LIB_INTERNAL_ERROR("refclk_io_cell");
  FPP_LOCATION* pin_loc = pin_cells.front()->location();
  if (!pin_loc) LIB_INTERNAL_ERROR("refclk_io_loc");
  const std::vector<FPP_LOCATION*> pin_pads = pin_loc->children(refclk_known_symbol("IO_PAD"));
  // Null when the pin location has no IO_PAD child or no refclk location is found for its first
  // pad; the span then rests on the PLLs alone.
  FPP_LOCATION* pin_tile = pin_pads.empty() ? nullptr : m_loc_info->find_refclk_loc_of_pad(pin_pads.front());

  // From the first tile that holds one of the group's IO PLLs to the last; the pin's tile
  // stays in too, since the refclk enters the network there.
  const auto in_network = [&](FPP_LOCATION* candidate) {
    return candidate == pin_tile || pll_at.count(m_loc_info->get_pll_loc(candidate)) > 0;
  };
  // For example, with candidates at indices 0 to 4, the pin's tile at 1 and one PLL on tile 3,
  // first points at 1 and last at 3, so tiles holds 1, 2 and 3; tile 2 joins though it holds
  // neither. last.base() is one past the last match, which makes the range inclusive.
  const auto first = std::find_if(candidates.begin(), candidates.end(), in_network);
  const auto last = std::find_if(candidates.rbegin(), candidates.rend(), in_network);
  if (first == candidates.end()) LIB_INTERNAL_ERROR("!refclk_input_locs.empty()");
  const std::vector<FPP_LOCATION*> tiles(first, last.base());

  std::vector<CDB_ATOM_NODE*> atoms;
  for (FPP_LOCATION* tile : tiles) {
    const auto pll = pll_at.find(m_loc_info->get_pll_loc(tile));
    CDB_ATOM_NODE* pll_atom = pll == pll_at.end() ? nullptr : pll->second;
    const std::vector<FPP_CELL*>& cells = tile->cells();
    CDB_ATOM_NODE* refclk = nullptr;
    // A tile whose first cell belongs to this group keeps that placed refclk; since cells is not
    // empty, both branches of the size check demand a single cell.
    if (!cells.empty() && cells.front()->parent() == group_cell) {
      if (pll_atom ? cells.size() != 1 : cells.size() > 1) LIB_INTERNAL_ERROR("cells.size() == 1");
      refclk = get_atom_from_fpp_cell(cells.front());
      // The PLL is rewired only when its cascade input does not already come from this refclk; the
      // old driver is cut first so the input ends with one source.
      if (pll_atom && CUT_ATOM_UTIL::get_atom_via_atom_iterm(pll_atom, k_iport_cascade, 0) != refclk) {
        disconnect_refclk_input(pll_atom);
        m_atom_mod_utility.connect({refclk, k_oport_clkout, 0, pll_atom, k_iport_cascade, 0});
      }
    } else {
      // An empty tile, or one whose first cell belongs to another group, gets a fresh duplicate of
      // the seed pinned to the tile by a location constraint.
      refclk = m_atom_mod_utility.duplicate_atom(seed);
      m_location_constraints->add(refclk, tile);
      if (pll_atom) {
        disconnect_refclk_input(pll_atom);
        m_atom_mod_utility.connect({refclk, k_oport_clkout, 0, pll_atom, k_iport_cascade, 0});
      }
    }
    atoms.push_back(refclk);
  }

  std::unique_ptr<REFCLK_NETWORK> network;
  // Non-zipper families link neighbouring atoms in list order; zipper families pick port hack or
  // keep ports by setting. Of the three builders only keep ports can return null, and a null here
  // is fatal.
  if (!refclk_zipper_family(m_family)) network = make_refclk_network(atoms, pin_loc, tiles, k_refclk_kind_pin);
  else if (port_hack_on()) network = make_refclk_network_port_hack(atoms, pin_loc, tiles, k_refclk_kind_pin);
  else network = make_refclk_network_keep_ports(atoms, pin_loc, tiles, k_refclk_kind_pin);
  if (!network) LIB_INTERNAL_ERROR("refclk_network != NULL");
  return network;
}

// Builds the cascade network from the seed's upstream IO PLL to a downstream IO PLL, each looked
// up in the cached maps before being searched for, and returns null when no downstream PLL is
// found. The upstream tile's refclk takes the upstream cascade output, the downstream tile's
// refclk drives the downstream cascade input, and tiles between carry the clock only over the UP
// and DOWN chain.
std::unique_ptr<REFCLK_NETWORK> REFCLK_INPUT_GEN6::build_cascade_refclk_network(CDB_ATOM_NODE* seed,
                                                                                bool& direction) {
  if (!seed) LIB_INTERNAL_ERROR("refclk_atom_to_duplicate != NULL");
  PERIPH_FLOW_ENV& env = PERIPH_FLOW_ENV::get();
  CDB_ATOM_NODE* upstream = nullptr;
  if (const auto it = m_refclk_to_upstream_pll_map.find(seed->get_id()); it != m_refclk_to_upstream_pll_map.end())
    upstream = env.find_atom(it->second);
  else
    upstream = find_upstream_pll(seed);
  if (!upstream) LIB_INTERNAL_ERROR("upstream_pll != NULL");
  const FPP_CELL* upstream_cell = m_fpp_design->cell_with_payload(upstream->get_id());
  if (!upstream_cell) LIB_INTERNAL_ERROR("upstream_pll_cell");
  FPP_LOCATION* upstream_loc = upstream_cell->location();
  if (!upstream_loc) LIB_INTERNAL_ERROR("upstream_pll_loc");

  CDB_ATOM_NODE* downstream = nullptr;
  if (const auto it = m_upstream_pll_to_downstream_pll_map.find(upstream->get_id());
      it != m_upstream_pll_to_downstream_pll_map.end())
    downstream = env.find_atom(it->second);
  // Falls back to searching from the seed when the map has no entry or the cached id finds no
  // atom.
  if (!downstream) downstream = find_downstream_pll(seed);
  // An upstream IO PLL whose cascade output feeds nothing leaves no atom to search from.
  if (!downstream) downstream = find_downstream_pll(find_cascade_destination(upstream));
  // No downstream PLL means no network; the null is returned without an error.
  if (!downstream) return nullptr;
  const FPP_CELL* downstream_cell = m_fpp_design->cell_with_payload(downstream->get_id());
  if (!downstream_cell) LIB_INTERNAL_ERROR("downstream_pll_cell");
  FPP_LOCATION* downstream_loc = downstream_cell->location();
  if (!downstream_loc) LIB_INTERNAL_ERROR("downstream_pll_loc");

  std::vector<FPP_LOCATION*> tiles;
  m_loc_info->get_refclk_locs_between(tiles, upstream_loc, downstream_loc);
  if (tiles.empty()) LIB_INTERNAL_ERROR("refclk_input_locs.begin() != refclk_input_locs.end()");
  // True when the tiles run from the upstream PLL's tile, false when they start at the downstream
  // end; the caller receives it through the reference.
  direction = same_tile(tiles.front(), upstream_loc);

  const auto placed_atom = [this](const std::vector<FPP_CELL*>& cells) {
    if (cells.size() != 1) LIB_INTERNAL_ERROR("cells.size() == 1");
    return get_atom_from_fpp_cell(cells.front());
  };
  const auto pll_of = [this](const FPP_CELL* cell, const char* failure) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (!atom) LIB_INTERNAL_ERROR(failure);
    return atom;
  };
  std::vector<CDB_ATOM_NODE*> atoms;
  for (FPP_LOCATION* tile : tiles) {
    const std::vector<FPP_CELL*>& cells = tile->cells();
    CDB_ATOM_NODE* refclk = nullptr;
    // The upstream check comes first, so a tile matching both PLLs is wired only as the upstream
    // end.
    if (same_tile(tile, upstream_loc)) {
      CDB_ATOM_NODE* up = pll_of(upstream_cell, "upstream_pll != NULL");
      if (cells.empty()) {
        refclk = m_atom_mod_utility.duplicate_atom(seed);
        // Any cascade input the duplicate has is cleared before it is tied to the upstream PLL's
        // cascade output.
        disconnect_refclk_input(refclk);
        m_atom_mod_utility.connect({up, k_oport_cascade, 0, refclk, k_iport_cascade, 0});
        m_location_constraints->add(refclk, tile);
      } else {
        refclk = placed_atom(cells);
        // Rewired only when the refclk's cascade input is not already driven from the upstream
        // PLL's cascade output.
        if (CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(refclk, k_iport_cascade, k_oport_cascade) != up) {
          disconnect_refclk_input(refclk);
          m_atom_mod_utility.connect({up, k_oport_cascade, 0, refclk, k_iport_cascade, 0});
        }
      }
    } else if (same_tile(tile, downstream_loc)) {
      CDB_ATOM_NODE* down = pll_of(downstream_cell, "downstream_pll != NULL");
      if (cells.empty()) {
        refclk = m_atom_mod_utility.duplicate_atom(seed);
        disconnect_refclk_input(refclk);
        disconnect_refclk_input(down);
        m_atom_mod_utility.connect({refclk, k_oport_clkout, 0, down, k_iport_cascade, 0});
        m_location_constraints->add(refclk, tile);
      } else {
        refclk = placed_atom(cells);
        // At the downstream end the placed refclk's own cascade input is always cleared; the
        // downstream PLL is rewired only when it is not already fed by this refclk's clkout.
        disconnect_refclk_input(refclk);
        if (CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(down, k_iport_cascade, k_oport_clkout) != refclk) {
          disconnect_refclk_input(down);
          m_atom_mod_utility.connect({refclk, k_oport_clkout, 0, down, k_iport_cascade, 0});
        }
      }
    } else if (cells.empty()) {
      refclk = m_atom_mod_utility.duplicate_atom(seed);
      disconnect_refclk_input(refclk);
      m_location_constraints->add(refclk, tile);
    } else {
      refclk = placed_atom(cells);
      disconnect_refclk_input(refclk);
    }
    atoms.push_back(refclk);
  }

  if (!refclk_zipper_family(m_family)) {
    std::unique_ptr<REFCLK_NETWORK> network = make_refclk_network(atoms, nullptr, tiles, k_refclk_kind_cascade);
    if (!network) LIB_INTERNAL_ERROR("refclk_network != NULL");
    return network;
  }
  // Without a pin either way of chaining names its last tile the driver: the tile
  // attributes look the driver up among the network's tiles.
  if (port_hack_on()) {
    std::unique_ptr<REFCLK_NETWORK> network =
        make_refclk_network_port_hack(atoms, nullptr, tiles, k_refclk_kind_cascade);
    if (!network) LIB_INTERNAL_ERROR("refclk_network != NULL");
    // The last tile's index overwrites whatever driver index the builder set from the null pin.
    network->driver_index = m_loc_info->get_index(tiles.back());
    return network;
  }
  std::unique_ptr<REFCLK_NETWORK> network = make_refclk_network_keep_ports(atoms, nullptr, tiles, k_refclk_kind_cascade);
  // A null from keep ports, where a neighbour connection failed, goes back to the caller
  // unchanged.
  if (network) network->driver_index = m_loc_info->get_index(tiles.back());
  return network;
}

// Cuts the cascade input at index 0 when the atom has one; an atom without that port is left as it
// is.
void REFCLK_INPUT_GEN6::disconnect_refclk_input(CDB_ATOM_NODE* atom) {
  if (CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_cascade), 0))
    m_atom_mod_utility.disconnect_iterm(input, false);
}

namespace {
// A new record of the atoms' ids over the tiles; the pin, when given, names the driver.
std::unique_ptr<REFCLK_NETWORK> new_network(const std::vector<CDB_ATOM_NODE*>& atoms,
                                            const std::vector<FPP_LOCATION*>& locs, int kind,
                                            const REFCLK_LOC_INFO& loc_info) {
  // Sets only kind, the end indices and the atom ids; driver and pad indices are left to the
  // caller. front() and back() rely on require_same_size having rejected an empty list.
  auto network = std::make_unique<REFCLK_NETWORK>();
  network->kind = kind;
  network->start_index = loc_info.get_index(locs.front());
  network->end_index = loc_info.get_index(locs.back());
  network->refclk_atom_ids = ids_of(atoms);
  return network;
}

void require_same_size(const std::vector<CDB_ATOM_NODE*>& atoms, const std::vector<FPP_LOCATION*>& locs) {
  if (atoms.size() != locs.size()) LIB_INTERNAL_ERROR("refclk_atoms.size() == refclk_input_locs.size()");
  // A network of no tile has no ends to name.
  if (locs.empty()) LIB_INTERNAL_ERROR("!refclk_input_locs.empty()");
}
}  // namespace

// Chains each neighbouring pair in list order: a's UP output drives b's DOWN input and b's DOWN
// output drives a's UP input on each chain index from the first one. A pair already linked is left
// alone, and the record's driver and pad indices come from pin_loc.
std::unique_ptr<REFCLK_NETWORK> REFCLK_INPUT_GEN6::make_refclk_network(const std::vector<CDB_ATOM_NODE*>& atoms,
                                                                       FPP_LOCATION* pin_loc,
                                                                       const std::vector<FPP_LOCATION*>& locs, int kind) {
  require_same_size(atoms, locs);
  for (std::size_t i = 0; i + 1 < atoms.size(); ++i) {
    CDB_ATOM_NODE* a = atoms[i];
    CDB_ATOM_NODE* b = atoms[i + 1];
    bool linked = false;
    // One existing link in either direction, on any index, counts the pair as chained.
    for (int index = 0; index < k_chain_width && !linked; ++index)
      linked = CUT_ATOM_UTIL::get_atom_via_atom_iterm(a, k_iport_up_in, index) == b ||
               CUT_ATOM_UTIL::get_atom_via_atom_iterm(b, k_iport_down_in, index) == a;
    if (linked) continue;
    m_atom_mod_utility.create_oterm(a, k_oport_up_out, 0, "_UP_OUT");
    // Cascade networks start at k_cascade_index, so lower chain indices stay unconnected between
    // their atoms.
    const int first = kind == k_refclk_kind_cascade ? k_cascade_index : 0;
    for (int index = first; index < k_chain_width; ++index) {
      m_atom_mod_utility.connect({a, k_oport_up_out, index, b, k_iport_down_in, index});
      m_atom_mod_utility.connect({b, k_oport_down_out, index, a, k_iport_up_in, index});
    }
  }
  std::unique_ptr<REFCLK_NETWORK> network = new_network(atoms, locs, kind, *m_loc_info);
  refclk_pin_of_location(network->driver_index, network->pad_index, pin_loc);
  return network;
}

// Rewires only when every atom is modifiable: the partner inputs are cleared and
// connect_refclk_neighbours links each atom against the recorded ids, any failure giving null. If
// one atom cannot be modified the record is returned with the connections untouched.
std::unique_ptr<REFCLK_NETWORK> REFCLK_INPUT_GEN6::make_refclk_network_keep_ports(
    const std::vector<CDB_ATOM_NODE*>& atoms, FPP_LOCATION* pin_loc, const std::vector<FPP_LOCATION*>& locs, int kind) {
  require_same_size(atoms, locs);
  const bool modifiable =
      std::all_of(atoms.begin(), atoms.end(), [](const CDB_ATOM_NODE* atom) { return atom->is_modifiable(); });
  if (modifiable)
    for (CDB_ATOM_NODE* atom : atoms)
      for (int port : k_iport_chain_partner) {
        CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), 0);
        if (input && input->is_connected(false) && !input->is_sourceless())
          m_atom_mod_utility.disconnect_iterm(input, false);
      }
  std::unique_ptr<REFCLK_NETWORK> network = new_network(atoms, locs, kind, *m_loc_info);
  if (pin_loc) refclk_pin_of_location(network->driver_index, network->pad_index, pin_loc);
  if (modifiable)
    for (CDB_ATOM_NODE* atom : atoms)
      if (!connect_refclk_neighbours(network->refclk_atom_ids, atom)) return nullptr;
  return network;
}

// Rebuilds the chain from each atom's io96 index and tile parity rather than list order. After all
// UP and DOWN inputs are cleared, an atom of true parity is linked both ways with the first
// false-parity atom of its io96, and each atom with the first atom of its own parity in the next
// io96. For example, atoms at (0, true), (0, false) and (1, true): the first two pair, and the
// first chains to the third.
std::unique_ptr<REFCLK_NETWORK> REFCLK_INPUT_GEN6::make_refclk_network_port_hack(
    const std::vector<CDB_ATOM_NODE*>& atoms, FPP_LOCATION* pin_loc, const std::vector<FPP_LOCATION*>& locs, int kind) {
  require_same_size(atoms, locs);
  for (CDB_ATOM_NODE* atom : atoms)
    for (int port : {k_iport_up_in, k_iport_down_in})
      for (int index = 0; index < k_chain_width; ++index)
        if (CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index))
          m_atom_mod_utility.disconnect_iterm(input, false);

  struct place {
    int io96;
    bool parity;
  };
  std::vector<place> places;
  for (const CDB_ATOM_NODE* atom : atoms) {
    FPP_LOCATION* location = refclk_atom_location(atom->get_id());
    places.push_back({m_loc_info->get_io96_index(location), m_loc_info->get_tile_parity(location)});
  }
  // The first match in atoms order; later atoms at the same io96 and parity are never chosen.
  const auto first_at = [&](bool parity, int io96) -> CDB_ATOM_NODE* {
    for (std::size_t i = 0; i < atoms.size(); ++i)
      if (places[i].parity == parity && places[i].io96 == io96) return atoms[i];
    return nullptr;
  };
  // `a` drives `b` and `b` drives `a`, on every index.
  const auto both_ways = [this](CDB_ATOM_NODE* a, int a_out, CDB_ATOM_NODE* b, int b_in, int b_out, int a_in) {
    for (int index = 0; index < k_chain_width; ++index) {
      m_atom_mod_utility.connect({a, a_out, index, b, b_in, index});
      m_atom_mod_utility.connect({b, b_out, index, a, a_in, index});
    }
  };
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    CDB_ATOM_NODE* atom = atoms[i];
    if (places[i].parity)
      if (CDB_ATOM_NODE* partner = first_at(false, places[i].io96)) {
        // The atom drives its partner through UP_OUT, so that output is created first.
        m_atom_mod_utility.create_oterm(atom, k_oport_up_out, 0, "_UP_OUT");
        both_ways(atom, k_oport_up_out, partner, k_iport_down_in, k_oport_down_out, k_iport_up_in);
      }
    if (CDB_ATOM_NODE* next = first_at(places[i].parity, places[i].io96 + 1)) {
      // Here next drives back through its UP_OUT, so the output is created on next.
      m_atom_mod_utility.create_oterm(next, k_oport_up_out, 0, "_UP_OUT");
      both_ways(atom, k_oport_down_out, next, k_iport_up_in, k_oport_up_out, k_iport_down_in);
    }
  }
  std::unique_ptr<REFCLK_NETWORK> network = new_network(atoms, locs, kind, *m_loc_info);
  refclk_pin_of_location(network->driver_index, network->pad_index, pin_loc);
  return network;
}

// For zipper families, gives each network of two or more atoms the refclk on the tile opposite
// each of its atoms, when that tile is in a neighbouring io96 with the same parity as one of the
// network's tiles. An atom already there, from any network, is connected as a neighbour; otherwise
// the atom is duplicated there, its id inserted in index order and the range widened. Returns
// false once a neighbour connection fails.
bool REFCLK_INPUT_GEN6::extend_refclk_networks() {
  if (!refclk_zipper_family(m_family)) return true;
  std::map<std::uint32_t, FPP_LOCATION*> location_of;  // refclk atom id -> its location
  std::map<unsigned, std::uint32_t> atom_at;           // location's global id -> refclk atom id
  for (const auto& network : m_refclk_networks)
    for (std::uint32_t id : network->refclk_atom_ids) {
      FPP_LOCATION* location = refclk_atom_location(id);
      if (!location) LIB_INTERNAL_ERROR("refclk_loc != nullptr");
      location_of.emplace(id, location);
      atom_at.emplace(location->payload(), id);
    }

  for (const auto& network : m_refclk_networks) {
    if (network->refclk_atom_ids.size() < 2) continue;
    // A copy, since ids grows during the walk; duplicates added here are not walked in turn.
    const std::vector<std::uint32_t> walked = network->refclk_atom_ids;
    for (std::uint32_t id : walked) {
      CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(id);
      if (!atom) LIB_INTERNAL_ERROR("refclk_atom != nullptr");
      const auto recorded = location_of.find(id);
      if (recorded == location_of.end() || !recorded->second) LIB_INTERNAL_ERROR("refclk_loc != nullptr");
      FPP_LOCATION* opposite = find_opposite_refclk_location(recorded->second);
      if (!opposite) LIB_INTERNAL_ERROR("opposite_loc != nullptr");

      std::vector<std::uint32_t>& ids = network->refclk_atom_ids;
      const auto location_in_network = [&](std::uint32_t other) {
        const auto it = location_of.find(other);
        return it == location_of.end() ? nullptr : it->second;
      };
      // Skips when the opposite location already holds an atom of this network.
      if (std::any_of(ids.begin(), ids.end(), [&](std::uint32_t other) { return location_in_network(other) == opposite; }))
        continue;
      const int opposite_io96 = m_loc_info->get_io96_index(opposite);
      const bool opposite_parity = m_loc_info->get_tile_parity(opposite);
      // For example, an opposite location at io96 3 with parity false is beside a network tile at
      // io96 2 or 4 with parity false.
      const bool beside = std::any_of(ids.begin(), ids.end(), [&](std::uint32_t other) {
        FPP_LOCATION* location = location_in_network(other);
        return location && location != opposite &&
               std::abs(m_loc_info->get_io96_index(location) - opposite_io96) == 1 &&
               m_loc_info->get_tile_parity(location) == opposite_parity;
      });
      if (!beside) continue;

      // The atom already there is linked to this network's atoms, but its id is not added to ids.
      if (const auto existing = atom_at.find(opposite->payload()); existing != atom_at.end()) {
        if (!connect_refclk_neighbours(ids, PERIPH_FLOW_ENV::get().find_atom(existing->second))) return false;
        continue;
      }
      CDB_ATOM_NODE* duplicate = m_atom_mod_utility.duplicate_atom(atom);
      if (!duplicate) LIB_INTERNAL_ERROR("duplicate_atom !=NULL");
      m_location_constraints->add(duplicate, opposite);
      ids.push_back(duplicate->get_id());
      location_of.emplace(duplicate->get_id(), opposite);
      atom_at.emplace(opposite->payload(), duplicate->get_id());
      // Resorting keeps ids in location-index order; every id has an entry in location_of, so at()
      // finds it.
      std::stable_sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m_loc_info->get_index(location_of.at(a)) < m_loc_info->get_index(location_of.at(b));
      });
      if (!connect_refclk_neighbours(ids, duplicate)) return false;
      // Each member is then connected against the duplicate alone, so the links are made from both
      // sides.
      for (std::uint32_t other : ids)
        if (!connect_refclk_neighbours({duplicate->get_id()}, PERIPH_FLOW_ENV::get().find_atom(other))) return false;
      // At most one end moves: the new index lies below the start, above the end, or inside the
      // range.
      const int index = m_loc_info->get_index(opposite);
      if (index < network->start_index) network->start_index = index;
      else if (index > network->end_index) network->end_index = index;
    }
  }
  return true;
}
