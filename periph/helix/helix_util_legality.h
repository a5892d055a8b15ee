#pragma once
// What the PLL modules share to judge PLL connections: the walk over clock paths through
// the design netlist with its expand and leaf functors, a few netlist and device block
// queries, and the legality checks of one IOPLL atom.
//
// Every netlist query here uses traversal mode 1 (the signal across hierarchy) and no
// filter. Atom kinds are the host's (host/netlist/cdb_atom_kind.h): IOPLL, PLL (the broader
// test), and the upstream and downstream pass-through atoms a clock may cross.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_DYNAMIC;
class CDB_ATOM_OTERM;
class DEV_PLACE_INFO;
class DYGR_ROUTE_INFO;
class FPP_DESIGN;

using helix_atom_list = std::vector<CDB_ATOM_NODE*>;
using helix_atom_set = std::unordered_set<CDB_ATOM_NODE*>;

namespace helix_detail {
// The walk itself, with a policy that may let atoms stay visited after backtracking or
// cut subtrees it has proven to change nothing. Without either it walks every simple path.
struct every_simple_path {
  static constexpr bool keep_visited = false;
  void enter(CDB_ATOM_NODE*) {}
  void met_on_path(CDB_ATOM_NODE*) {}
  bool prune(CDB_ATOM_NODE*) { return false; }
  void leave(CDB_ATOM_NODE*) {}
};

// Atoms stay visited: each is walked once.
struct each_atom_once : every_simple_path {
  static constexpr bool keep_visited = true;
};

// Iterative, so a long clock chain cannot exhaust the stack.
template <class Policy, class Leaf, class Expand>
void walk_atom_paths(CDB_ATOM_NODE* start, helix_atom_list& path, helix_atom_list& result, Leaf& leaf, Expand& expand,
                     helix_atom_set& visited, Policy& policy) {
  struct frame {
    CDB_ATOM_NODE* atom;
    helix_atom_list next;
    std::size_t at = 0;
    bool walked = false;
  };
  std::vector<frame> frames;
  const auto enter = [&](CDB_ATOM_NODE* atom) {
    if (!visited.insert(atom).second) return;
    path.push_back(atom);
    policy.enter(atom);
    helix_atom_list next = expand(atom, std::as_const(path), std::as_const(result));
    frames.push_back({atom, std::move(next)});
  };
  if (start) enter(start);
  while (!frames.empty()) {
    frame& f = frames.back();
    if (f.at < f.next.size()) {
      CDB_ATOM_NODE* next = f.next[f.at++];
      if (!next) continue;
      if (visited.count(next)) {
        policy.met_on_path(next);
        continue;
      }
      f.walked = true;
      if (!policy.prune(next)) enter(next);
      continue;
    }
    if (!f.walked) leaf(std::as_const(path), result);
    CDB_ATOM_NODE* const atom = f.atom;
    policy.leave(atom);
    path.pop_back();
    if constexpr (!Policy::keep_visited) visited.erase(atom);
    frames.pop_back();
  }
}
}  // namespace helix_detail

// ---- the path walk -------------------------------------------------------------------------
// Walks every simple path that starts at `start` (a null start walks nothing):
//   - an atom already in `visited` is not entered (so a start already there changes
//     nothing); entering appends it to `path` and asks `expand(atom, path, result)` for its
//     neighbours, which are walked in order, each unless it is visited;
//   - when no neighbour was walked, `leaf(path, result)` sees the path;
//   - leaving takes the atom off the path and out of `visited` again, so `visited` holds
//     exactly the atoms of the current path and an atom reached along two paths is walked
//     on each.
// The work is in `result`. The number of simple paths can grow exponentially with
// reconverging paths; the expand functors below stop at the first result.
template <class Leaf, class Expand>
void helix_walk_atom_paths(CDB_ATOM_NODE* start, helix_atom_list& path, helix_atom_list& result, Leaf&& leaf,
                           Expand&& expand, helix_atom_set& visited) {
  helix_detail::every_simple_path policy;
  helix_detail::walk_atom_paths(start, path, result, leaf, expand, visited, policy);
}

// ---- expand functors -----------------------------------------------------------------------
// The drivers of the atom's input terms, in term order (undriven terms skipped).
helix_atom_list helix_fanin_atoms(const CDB_ATOM_NODE* atom);
// The atoms each output term feeds, in term order and then fan-out order.
helix_atom_list helix_fanout_atoms(const CDB_ATOM_NODE* atom);
// Each gives nothing once the result holds anything:
//   - clock fan-out: the fan-out of a downstream pass-through;
//   - clock fan-in: the fan-in of an IOPLL or an upstream pass-through;
//   - reference-clock fan-in: the fan-in of an upstream pass-through, and of an IOPLL the
//     drivers of its reference-clock inputs: 14272, 14261, DB_IPORT_REF_CLK0,
//     DB_IPORT_REF_CLK1 (index 0 each), then 3164 indices 0 to 3.
helix_atom_list helix_expand_clock_fanout(CDB_ATOM_NODE* atom, const helix_atom_list& path,
                                          const helix_atom_list& result);
helix_atom_list helix_expand_clock_fanin(CDB_ATOM_NODE* atom, const helix_atom_list& path,
                                         const helix_atom_list& result);
helix_atom_list helix_expand_refclk_fanin(CDB_ATOM_NODE* atom, const helix_atom_list& path,
                                          const helix_atom_list& result);

// ---- leaf functors -------------------------------------------------------------------------
// Puts the path's PLLs, in path order, in front of what the result holds (whatever it
// already holds).
void helix_collect_path_plls(const helix_atom_list& path, helix_atom_list& result);

// Leaves that fill an empty result once a path holds `k_needed` atoms that count: the
// counted atoms of that path, in path order.
//   - a long IOPLL chain: 3 IOPLLs;
//   - a placed fabric IOPLL chain: 2 IOPLLs that have cells placed at locations outside
//     every extclk-capable IOPLL block ("XIOPLLA", "XIOPLLB").
struct helix_collect_long_iopll_chain {
  static constexpr int k_needed = 3;
  static bool counts(const CDB_ATOM_NODE* atom);
  void operator()(const helix_atom_list& path, helix_atom_list& result) const;
};

class helix_collect_placed_fabric_iopll_chain {
 public:
  static constexpr int k_needed = 2;
  // A null design has no cells.
  helix_collect_placed_fabric_iopll_chain(const FPP_DESIGN* design, const DYGR_ROUTE_INFO& route_info,
                                          const DEV_PLACE_INFO& place_info)
      : m_design(design), m_route_info(route_info), m_place_info(place_info) {}
  bool counts(const CDB_ATOM_NODE* atom) const;
  void operator()(const helix_atom_list& path, helix_atom_list& result) const;

 private:
  const FPP_DESIGN* m_design;
  const DYGR_ROUTE_INFO& m_route_info;
  const DEV_PLACE_INFO& m_place_info;
};

// ---- the walks of the checks ---------------------------------------------------------------
// Each gives the result of the check's walk from a fresh path, result and visited set.
// - The PLLs that the IOPLL's DB_OPORT_OUT_CLK output (index 0) reaches through downstream
//   pass-through atoms (clock fan-out, path PLLs). The IOPLL stands at the head of every
//   path, so it is never one of them, and each atom is walked once: which PLLs are reached
//   does not depend on the path taken.
helix_atom_list helix_downstream_plls(CDB_ATOM_NODE* iopll);
// - The IOPLLs of the first path upstream (reference-clock fan-in) that holds three,
//   the IOPLL itself first; empty when none does.
helix_atom_list helix_long_iopll_chain(CDB_ATOM_NODE* iopll);
// - The placed fabric IOPLLs of the first upstream path (clock fan-in) that holds two.
helix_atom_list helix_placed_fabric_iopll_chain(CDB_ATOM_NODE* iopll, const FPP_DESIGN* design,
                                                const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info);
// The last two depend on which simple paths exist, so they walk simple paths as the walk
// above does; a subtree that already failed to reach the count is not walked again when
// no more of it can be reached now (the answer is the same, the work polynomial on a
// netlist without cycles).

// ---- netlist queries -----------------------------------------------------------------------
// The atom driving the IOPLL's DB_IPORT_REF_CLK0 input (index 0); null when it has none.
CDB_ATOM_NODE* helix_refclk0_driver(const CDB_ATOM_NODE* atom);
// Whether external clock output 0 or 1 is used: its OUT_CLK_EXTERNAL_<i>_SOURCE parameter
// is neither ..._UNUSED nor ..._FBCLK. Other indices are not used.
bool helix_extclk_output_used(int index, const CDB_ATOM_DYNAMIC* atom);

// ---- device block queries ------------------------------------------------------------------
// Whether the block, or a block above it, has the sub-block instance name of an
// extclk-capable IOPLL ("XIOPLLA", "XIOPLLB"), of any IOPLL (those and "XFBRPLL"), or of a
// die-bus or fabric PLL ("XDIEBUSPLL", "XFBRPLL0", "XFBRPLL1"). The walk goes up through
// the parents while the block lies in a place block.
bool helix_in_extclk_iopll_block(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info);
bool helix_in_iopll_block(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info);
bool helix_in_diebus_or_fbr_pll_block(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info);
// Whether the block's own sub-block instance name begins with "XREFTREE".
bool helix_is_reftree_block(int block, const DEV_PLACE_INFO& place_info);

// ---- legality checks of one IOPLL atom -----------------------------------------------------
// Each answers true when legal. On failure it posts its one numbered error (the chain
// length with its three infos), and answers false. None changes the netlist. Names in
// messages are hierarchical names.
bool helix_check_cascade_upstream(CDB_ATOM_NODE* iopll);
bool helix_check_cascade_chain_length(CDB_ATOM_NODE* iopll);
// After placement: it needs cell locations.
bool helix_check_fabric_fabric_cascade(CDB_ATOM_NODE* iopll, const FPP_DESIGN* design,
                                       const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info);
// `driver` is what helix_refclk0_driver answers (may be null).
bool helix_check_driven_by_own_outclks(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* driver);
bool helix_check_driven_by_oscillator(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* driver);
bool helix_check_output_clocks_used(const CDB_ATOM_NODE* iopll);
// The used-output check over the outputs that `connected` lists for the IOPLL (the
// generations differ in which outputs count): legal when the setting
// pll_disable_oport_connectivity_checks is on, the design has a partial-reconfiguration
// partition, or the list is not empty; otherwise it posts EHELIX_ZERO_PLL_OPORTS_USED.
bool helix_check_outputs_connected(const CDB_ATOM_NODE* iopll,
                                   std::vector<CDB_ATOM_OTERM*> (*connected)(const CDB_ATOM_NODE* iopll));
bool helix_check_compensation_clock(const CDB_ATOM_DYNAMIC* iopll);
bool helix_check_refclk_switchover(const CDB_ATOM_DYNAMIC* iopll);
// Checks the pads of both reference-clock inputs and both external clock outputs, all of
// them; each failing pad posts its own error.
bool helix_check_refclk_pad_io_standard(const CDB_ATOM_NODE* iopll);
bool helix_check_pad_io_standard(const CDB_ATOM_NODE* pad);
// The judgement of both pad checks, on an atom known to be a pad: legal without a
// description of its IO standard, or unless the standard is differential and not truly
// so; otherwise it posts EHELIX_UNSUPPORTED_IOSTD_SETTING.
bool helix_pad_io_standard_supported(const CDB_ATOM_NODE* pad);
// The debug line and EHELIX_PLL_CLOCK_TO_COMPENSATE_NOT_CONNECTED of an IOPLL whose
// compensated output `term` drives nothing.
void helix_report_unconnected_compensation_clock(const CDB_ATOM_NODE* iopll, const CDB_ATOM_OTERM* term);

// The IOPLL's output terms that exist and are connected: DB_OPORT_OUT_CLK 0 to 6,
// DB_OPORT_VCO_CLK 0 to 7, then DB_OPORT_OUT_CLK_PERIPH0, _PERIPH1, _EXTERNAL0,
// _EXTERNAL1, DB_OPORT_VCO_CLK_PERIPH and DB_OPORT_OUT_CLK_CASCADE (index 0 each).
std::vector<CDB_ATOM_OTERM*> helix_any_output_clock_connected(const CDB_ATOM_NODE* iopll);

// ---- debug lines of fixed formats ----------------------------------------------------------
bool helix_debug_fabric_fabric_cascade(unsigned upstream_id, unsigned downstream_id);
bool helix_debug_three_plls_cascade(unsigned first_id, unsigned second_id, unsigned third_id);
bool helix_debug_clock_to_compensate(const std::string& terminal);
bool helix_debug_driven_by_coreclk(unsigned iopll_id, const std::string& driver, unsigned driver_id);
bool helix_debug_a2c_refclk_restriction(const std::string& pll, int from_index, int to_index);
bool helix_debug_a2c_outclk_restriction(const std::string& pll, int from_index, int to_index);
