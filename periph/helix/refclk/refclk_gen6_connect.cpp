// The connections between the refclk atoms of neighbouring tiles after placement: the IO96
// partner tile, the next and previous IO96 block, the refclk shared across IO96 blocks, and
// the clk0 routing paths handed to the placement core.
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/periphery/pcc.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "periph/helix/helix_host_numbers.h"

using namespace refclk_numbers;

namespace {

// Where an atom of a network stands in the IO96 structure.
struct tile_place {
  // Filled from the atom's location through m_loc_info; here io96 is its IO96 index and parity its
  // tile parity.
  int io96 = 0;
  bool parity = false;
  // Only connect_shared_refclk_atoms fills this field; connect_refclk_neighbours always leaves it
  // false, because its port choices do not depend on the zipper side.
  bool zipper_side = false;
};

// Logs an about-to-be-made connection as atom ids plus the debug names of both port types. The
// only caller is connect_refclk_ports, and only when refclk_dump_connection_created() is on.
void debug_connection(const CDB_ATOM_NODE* source, int oport, int oindex, const CDB_ATOM_NODE* target, int iport,
                      int iindex) {
  helix_debug_line("connecting %d, %s, %d -> %d, %s, %d", source->get_id(),
                   DBS_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE(oport)), oindex, target->get_id(),
                   DBS_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE(iport)), iindex);
}

void debug_re_path(const char* what, const std::string& from, int from_gid, const std::string& to, int to_gid) {
  helix_debug_line("REFCLK_INPUT: adding re path(%s): %s(%u) to  %s(%u)", what, from, static_cast<unsigned>(from_gid),
                   to, static_cast<unsigned>(to_gid));
}

// True only when the output term exists and has_fanout(1) holds for it; a missing term counts as
// unconnected.
bool output_connected(const CDB_ATOM_NODE* atom, int port, int index) {
  const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
  return term && term->has_fanout(1);
}

// True only when the input term exists and reports is_connected(false); a missing term counts as
// unconnected.
bool input_connected(const CDB_ATOM_NODE* atom, int port, int index) {
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
  return term && term->is_connected(false);
}

// The routing element of port index 0, or DEV_ILLEGAL_GLOBAL_ID when the block has none.
int first_element(const std::vector<int>& elements) {
  // Any later elements of the list are ignored, so a multi-index port contributes only its index
  // 0.
  return elements.empty() ? DEV_ILLEGAL_GLOBAL_ID : elements.front();
}

}  // namespace

// Both atoms must be non-null, or this raises an internal error. An input that is still free is
// connected and gives true. An input already driven by exactly this output (same atom, port type
// and port index) also gives true without connecting again. Any other driver posts the interleaved
// cascade message and gives false, and the existing connection stays as it was.
bool REFCLK_INPUT_GEN6::connect_refclk_ports(CDB_ATOM_NODE* source, int oport, int oindex, CDB_ATOM_NODE* target,
                                             int iport, int iindex) {
  if (!(source && target)) LIB_INTERNAL_ERROR("source_atom_node && target_atom_node");
  const CDB_ATOM_ITERM* input = target->get_input_term_by_type(DB_INPUT_PORT_TYPE(iport), iindex);
  if (input && input->is_connected(false)) {
    // A repeated pass finds its own connections made: nothing to refuse.
    const CDB_ATOM_OTERM* driver = input->get_driver();
    if (driver->get_atom() == source && driver->get_port_type() == oport && driver->get_port_index() == oindex)
      return true;
    helix_post(helix_msg_zr_interleaved_iopll_cascade());
    return false;
  }
  // The log line is written before the connection is made, so it appears even when connect then
  // raises an error.
  if (refclk_dump_connection_created()) debug_connection(source, oport, oindex, target, iport, iindex);
  m_atom_mod_utility.connect({source, oport, oindex, target, iport, iindex});
  return true;
}

// Both atoms must be REFCLK_INPUT atoms, or this raises an internal error. Each source is the atom
// driving input port k_iport_refclk_input index 0. The result is true only when both sources exist
// and their ids are equal, so two undriven atoms count as different.
bool REFCLK_INPUT_GEN6::have_same_refclk_source(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
  for (const CDB_ATOM_NODE* atom : {a, b})
    if (!cdb_is_refclk_input(atom))
      LIB_INTERNAL_ERROR_FMT("Atom must be of type REFCLK_INPUT: %s", atom ? atom->get_string_hpath() : "");
  const auto source_of = [](const CDB_ATOM_NODE* atom) -> const CDB_ATOM_NODE* {
    const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk_input), 0);
    const CDB_ATOM_OTERM* source = input ? input->get_source(1) : nullptr;
    return source ? source->get_atom() : nullptr;
  };
  const CDB_ATOM_NODE* source_a = source_of(a);
  const CDB_ATOM_NODE* source_b = source_of(b);
  return source_a && source_b && source_a->get_id() == source_b->get_id();
}

// Each side is 0 or 1, and it shifts the port numbers: the output ports count down from the *_back
// base and the input ports count up from the k_iport_cross base. Example: a on the zipper side
// (side_a 1), b not (side_b 0): a's k_oport_cross_back-1 drives b's k_iport_cross, and b's
// k_oport_cross drives a's k_iport_cross_back-1.
bool REFCLK_INPUT_GEN6::cross_connect_refclk_atoms(CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) {
  const int side_a = m_loc_info->is_zipper_side(refclk_atom_location(a->get_id())) ? 1 : 0;
  const int side_b = m_loc_info->is_zipper_side(refclk_atom_location(b->get_id())) ? 1 : 0;
  const auto disconnect = [&](CDB_ATOM_NODE* atom, int port) {
    if (CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), 0))
      m_atom_mod_utility.disconnect_iterm(term, false);
  };
  // Both target inputs are freed first; otherwise a stale driver would make connect_refclk_ports
  // refuse and return false.
  disconnect(b, k_iport_cross + side_b);
  disconnect(a, k_iport_cross_back - side_a);
  // With && the return path is attempted only if the forward connection succeeded.
  return connect_refclk_ports(a, k_oport_cross_back - side_a, 0, b, k_iport_cross + side_b, 0) &&
         connect_refclk_ports(b, k_oport_cross + side_b, 0, a, k_iport_cross_back - side_a, 0);
}

// The lookup scans refclk_ids in order and takes the first atom whose parity and IO96 index match,
// so among duplicates at one place the earliest wins. Example: for an atom of parity true in IO96
// 2, the partner is at (false, 2), the next block is (true, 3) and the previous block is (true,
// 1).
bool REFCLK_INPUT_GEN6::connect_refclk_neighbours(const std::vector<std::uint32_t>& refclk_ids, CDB_ATOM_NODE* atom) {
  const auto place_of = [this](std::uint32_t id) {
    FPP_LOCATION* location = refclk_atom_location(id);
    return tile_place{m_loc_info->get_io96_index(location), m_loc_info->get_tile_parity(location), false};
  };
  const auto first_at = [&](bool parity, int io96) -> CDB_ATOM_NODE* {
    for (std::uint32_t id : refclk_ids) {
      const tile_place p = place_of(id);
      if (p.parity == parity && p.io96 == io96) return PERIPH_FLOW_ENV::get().find_atom(id);
    }
    return nullptr;
  };
  const tile_place own = place_of(atom->get_id());
  // Only a parity-true atom makes the two partner connections: its own output to the partner, and
  // the partner's output back.
  if (own.parity) {
    if (CDB_ATOM_NODE* partner = first_at(false, own.io96)) {
      if (!connect_refclk_ports(atom, k_oport_to_partner, 0, partner, k_iport_from_partner, 0) ||
          !connect_refclk_ports(partner, k_oport_from_partner, 0, atom, k_iport_partner, 0))
        return false;
    }
  }
  if (CDB_ATOM_NODE* next = first_at(own.parity, own.io96 + 1))
    if (!cross_connect_refclk_atoms(atom, next)) return false;
  // An atom listed in refclk_ids stops here, so the previous-block link is made only for atoms not
  // in the list.
  if (std::find(refclk_ids.begin(), refclk_ids.end(), atom->get_id()) != refclk_ids.end()) return true;
  CDB_ATOM_NODE* previous = first_at(own.parity, own.io96 - 1);
  if (!previous) return true;
  // When the previous block's atom already shares this atom's refclk source, no cross connection
  // is made and the result is true.
  return have_same_refclk_source(previous, atom) || cross_connect_refclk_atoms(previous, atom);
}

// For each listed atom, this takes the first listed atom of equal parity in the next IO96 block.
// It then links them by three wires each way, shifting the atom's ports up by d and the other's
// down by h. Example: atom not on the zipper side (d 0), other on it (h 1): wire 0 goes from
// k_oport_shared[0] to k_iport_shared_from[0]-1. The first refusal returns false and leaves the
// connections made so far in place.
bool REFCLK_INPUT_GEN6::connect_shared_refclk_atoms(const std::vector<std::uint32_t>& refclk_ids) {
  const auto place_of = [this](std::uint32_t id) {
    FPP_LOCATION* location = refclk_atom_location(id);
    return tile_place{m_loc_info->get_io96_index(location), m_loc_info->get_tile_parity(location),
                      m_loc_info->is_zipper_side(location)};
  };
  for (std::uint32_t id : refclk_ids) {
    CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(id);
    if (!(atom && cdb_is_refclk_input(atom))) LIB_INTERNAL_ERROR("atom && atom->is_refclk_input()");
    const tile_place own = place_of(id);
    const int d = own.zipper_side ? 1 : 0;
    CDB_ATOM_NODE* other = nullptr;
    int h = 0;
    for (std::uint32_t candidate : refclk_ids) {
      const tile_place p = place_of(candidate);
      if (p.parity == own.parity && p.io96 == own.io96 + 1) {
        other = PERIPH_FLOW_ENV::get().find_atom(candidate);
        h = p.zipper_side ? 1 : 0;
        break;
      }
    }
    // An atom with no next-block partner (for example the one in the highest IO96 block) gets no
    // shared wires.
    if (!other) continue;
    for (int wire = 0; wire < 3; ++wire)
      if (!connect_refclk_ports(atom, k_oport_shared[wire] + d, 0, other, k_iport_shared_from[wire] - h, 0))
        return false;
    for (int wire = 0; wire < 3; ++wire)
      if (!connect_refclk_ports(other, k_oport_shared_back[wire] - h, 0, atom, k_iport_shared[wire] + d, 0))
        return false;
  }
  return true;
}

// Nothing is done unless refclk_add_clk0_fcd_edges() is on. Ids are paired as neighbours in list
// order (i, i+1), so n ids give n-1 pairs, and fewer than two ids hand an empty path list to the
// placement core. For each direction, a path is added only when both ends are already connected in
// the netlist.
void REFCLK_INPUT_GEN6::add_clk0_fcd_re_paths(const std::vector<std::uint32_t>& refclk_ids) {
  if (!refclk_add_clk0_fcd_edges()) return;
  // Where an atom stands after placement: its cell's location, else its constraint's.
  const auto placed_at = [this](const CDB_ATOM_NODE* atom) -> FPP_LOCATION* {
    // A cell counts only when m_fpp_design exists and the cell has a location.
    if (const FPP_CELL* cell = m_fpp_design ? m_fpp_design->cell_with_payload(atom->get_id()) : nullptr;
        cell && cell->location())
      return cell->location();
    const FPP_REGION_CONSTRAINT* constraint = m_location_constraints->get(atom);
    return constraint ? constraint->location : nullptr;
  };
  std::vector<std::vector<int>> paths;
  // From `source`'s output to `destination`'s input, each at index 0 of its tile's block.
  const auto add_path = [&](const char* what, const CDB_ATOM_NODE* source, int oport, const CDB_ATOM_NODE* destination,
                            int iport) {
    FPP_LOCATION* src_loc = placed_at(source);
    FPP_LOCATION* dst_loc = placed_at(destination);
    if (!(src_loc && dst_loc)) LIB_INTERNAL_ERROR("src_loc && dst_loc");
    // The block is found from the tile's location and then narrowed to its port's routing
    // elements; index 0 of each is used.
    const int from = first_element(get_blk_output_re_gids(get_gid_from_fpp_location(src_loc), oport));
    const int to = first_element(get_iport_re_gid_from_block_gid(get_gid_from_fpp_location(dst_loc), iport));
    // A tile block without these ports has no path to hand over.
    if (from == DEV_ILLEGAL_GLOBAL_ID || to == DEV_ILLEGAL_GLOBAL_ID || !m_place_info) return;
    debug_re_path(what, m_place_info->route_element_name(from), from, m_place_info->route_element_name(to), to);
    paths.push_back({from, to});
  };
  // Writing the bound as i + 1 < size avoids the unsigned wrap that size() - 1 would give on an
  // empty list.
  for (std::size_t i = 0; i + 1 < refclk_ids.size(); ++i) {
    const CDB_ATOM_NODE* current = PERIPH_FLOW_ENV::get().find_atom(refclk_ids[i]);
    const CDB_ATOM_NODE* up = PERIPH_FLOW_ENV::get().find_atom(refclk_ids[i + 1]);
    if (!(current && up)) LIB_INTERNAL_ERROR("curr_atom && up_atom");
    if (input_connected(current, k_iport_up_in, 0) && output_connected(up, k_oport_down_out, 0))
      add_path("DOWN_OUT->UP_IN", up, k_oport_down_out, current, k_iport_up_in);
    if (input_connected(up, k_iport_down_in, 0) && output_connected(current, k_oport_up_out, 0))
      add_path("UP_OUT->DOWN_IN", current, k_oport_up_out, up, k_iport_down_in);
  }
  PCC::extract_simple_re_paths(paths, m_die_info);
}
