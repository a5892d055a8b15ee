/*
 * Checks IOPLL atoms of the netlist for illegal configurations; each check posts a message and
 * returns false when the configuration is illegal, and returns true when it is legal or its cfg
 * option turns it off. The cascade checks find chains by walking atom paths with
 * helix_detail::walk_atom_paths, which takes three things: an expand functor that picks the next
 * atoms (clock fanout, clock fanin or refclk fanin), a leaf functor that fills the result from a
 * path, and a policy. The other checks read parameters and terminals of the IOPLL directly. The
 * fixed-format debug lines at the end log the rejected cascades and restrictions.
 */
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util_legality.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "host/device/dev_place.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/periphery/fpp.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "host/runtime/design.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"

namespace {

// The IOPLL's reference-clock inputs the walk follows.
constexpr int k_refclk_indices = 4;

// When this cfg option is on, all three cascade checks pass at once, without walking.
constexpr const char* k_allow_illegal_cascade = "helix_allow_illegal_cascade_configuration";

// A null atom or one that is not dynamic yields a default-constructed KSYM instead of a parameter
// read.
KSYM enum_parameter(const CDB_ATOM_NODE* atom, KSYM name) {
  const CDB_ATOM_DYNAMIC* dynamic = atom ? atom->as_dynamic() : nullptr;
  return dynamic ? dynamic->get_enum_parameter_value(name) : KSYM();
}

// ---- the walks of the checks -----------------------------------------------------------

using helix_detail::each_atom_once;

// Walks the simple paths of a leaf that fills the result once a path holds `k_needed`
// counted atoms, and cuts what cannot change the answer. A subtree that ended with the
// result still empty is remembered with the count of counted atoms above it and with the
// atoms above it whose being on the path kept its walk from going on (met on the path). A
// later walk of the same atom with no more counted above it, while those atoms are all on
// the path again, can only walk a subset of the paths it walked then, each with no more
// counted atoms: the result stays empty, so it is cut. Without cycles no atom is ever
// met on the path, and each atom is walked at most k_needed times.
template <class Leaf>
class cut_failed_subtrees {
 public:
  // No visited marks are kept across branches, so an atom reached by several paths is walked again
  // on each one; only prune limits how often that happens.
  static constexpr bool keep_visited = false;

  // Both references must outlive the policy. The policy reads the result to learn whether the walk
  // has already succeeded.
  cut_failed_subtrees(const Leaf& leaf, const helix_atom_list& result) : m_leaf(leaf), m_result(result) {}

  // The atom's depth is the index of its own frame. Its `above` is the parent's `through`.
  // Example: on the path IOPLL A, pass-through B, IOPLL C, the frames hold A{0,1}, B{1,1}, C{1,2}.
  void enter(CDB_ATOM_NODE* atom) {
    const int above = m_frames.empty() ? 0 : m_frames.back().through;
    m_depth[atom] = m_frames.size();
    m_frames.push_back({above, above + (m_leaf.counts(atom) ? 1 : 0), {}});
  }

  // The walk stopped here because the atom is already on the path. The current subtree's outcome
  // depends on that, so the atom is recorded.
  void met_on_path(CDB_ATOM_NODE* atom) { m_frames.back().met.push_back(atom); }

  // Before the atom is entered, the top frame is its parent, so the parent's `through` is the
  // count of counted atoms above the atom. Example: a failure {above 1, met {}} cuts a later visit
  // with 0 or 1 counted atoms above, but not one with 2.
  bool prune(CDB_ATOM_NODE* atom) {
    // Once a path has filled the result, recorded failures no longer say anything, so nothing is
    // cut.
    if (!m_result.empty()) return false;
    auto it = m_failed.find(atom);
    if (it == m_failed.end()) return false;
    const int above = m_frames.back().through;
    for (const failure& f : it->second) {
      if (above > f.above || !all_on_path(f.met)) continue;
      // A cut subtree still depends on the atoms its failure met, so they pass to the parent as if
      // the subtree had been walked.
      m_frames.back().met.insert(m_frames.back().met.end(), f.met.begin(), f.met.end());
      return true;
    }
    return false;
  }

  // Only met atoms that stay on the path above the leaving atom are kept. Atoms at its own depth
  // or deeper lie inside the finished subtree, and their cycles are closed. The list is sorted and
  // deduplicated, then passed to the parent. When the result is still empty, it is also stored as
  // a failure of the atom.
  void leave(CDB_ATOM_NODE* atom) {
    frame left = std::move(m_frames.back());
    m_frames.pop_back();
    const std::size_t depth = m_frames.size();
    std::vector<CDB_ATOM_NODE*> met;
    for (CDB_ATOM_NODE* m : left.met) {
      auto d = m_depth.find(m);
      // The leaving atom's depth equals the new frame count, so the atom itself is dropped here.
      if (d != m_depth.end() && d->second < depth) met.push_back(m);
    }
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());
    m_depth.erase(atom);
    if (!m_frames.empty()) m_frames.back().met.insert(m_frames.back().met.end(), met.begin(), met.end());
    if (m_result.empty()) m_failed[atom].push_back({left.above, std::move(met)});
  }

 private:
  // One frame per atom on the current path, in path order.
  struct frame {
    int above;    // counted atoms on the path above this one
    int through;  // ... and this one
    // Path atoms above this frame that its subtree met on the path.
    std::vector<CDB_ATOM_NODE*> met;
  };
  // A subtree of the atom that ended with the result empty. `above` is the count of counted atoms
  // above it; `met` lists the atoms it depended on.
  struct failure {
    int above;
    std::vector<CDB_ATOM_NODE*> met;
  };

  // An empty list is always on the path, so a failure without cycles applies whenever the count
  // allows it.
  bool all_on_path(const std::vector<CDB_ATOM_NODE*>& atoms) const {
    return std::all_of(atoms.begin(), atoms.end(), [this](CDB_ATOM_NODE* a) { return m_depth.count(a) != 0; });
  }

  const Leaf& m_leaf;
  const helix_atom_list& m_result;
  std::vector<frame> m_frames;
  // Each atom appears at most once, because a path is simple; leave erases the entry.
  std::unordered_map<CDB_ATOM_NODE*, std::size_t> m_depth;  // atoms of the path
  // Failures are appended in leave order, and prune uses the first one that applies.
  std::unordered_map<CDB_ATOM_NODE*, std::vector<failure>> m_failed;
};

// Path, result and visited set are new on each call, and the walk begins at `start` itself, so
// `start` can be one of the counted atoms.
template <class Leaf, class Expand>
helix_atom_list walk_to_count(CDB_ATOM_NODE* start, const Leaf& leaf, Expand& expand) {
  helix_atom_list path;
  helix_atom_list result;
  helix_atom_set visited;
  cut_failed_subtrees<Leaf> policy(leaf, result);
  helix_detail::walk_atom_paths(start, path, result, leaf, expand, visited, policy);
  return result;
}

// ---- the block walk --------------------------------------------------------------------

bool lies_in_place_block(const DEV_PLACE_BLOCK* place_block, const DYGR_ROUTE_INFO& route_info) {
  // In mode 0 a block must have an index other than -1; in mode 1 it must pass is_contained. A
  // null block fails both. Any other mode is an internal error.
  switch (route_info.get_place_info_mode()) {
    case 0:
      return place_block && place_block->index != -1;
    case 1:
      return place_block && place_block->is_contained();
    default:
      LIB_INTERNAL_ERROR("Unhandled");
  }
}

bool in_block_named(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info,
                    std::initializer_list<std::string_view> names) {
  // A parent loop would never end; every block is looked at once.
  std::unordered_set<int> seen;
  // Walks from the block up its parent gids. It succeeds at the first block whose instance name is
  // listed, and fails at the first block that is not in a place block. It also stops when a gid
  // repeats: with parents 5 to 9 to 5, it looks at 5 and 9 and returns false.
  for (int gid = block; seen.insert(gid).second; gid = route_info.get_parent_gid(gid)) {
    const DEV_PLACE_BLOCK* place_block = place_info.place_block(gid);
    if (!lies_in_place_block(place_block, route_info)) return false;
    if (std::find(names.begin(), names.end(), place_block->instance_name) != names.end()) return true;
  }
  return false;
}

// ---- the switchover check --------------------------------------------------------------

bool disconnected(const CDB_ATOM_ITERM* term) {
  // An input counts as disconnected when it is missing, unconnected, has no source, or is tied to
  // a nonzero constant with no driver.
  return !term || !term->is_connected(true) ||
         (term->is_constant() && term->get_constant_level() && term->get_driver() == nullptr) ||
         term->get_source(1) == nullptr;
}

// The input of the port at index 0. A symbol that names no port kind fails inside
// helix_iport_type.
const CDB_ATOM_ITERM* input_term(const CDB_ATOM_NODE* atom, KSYM port) {
  return atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(helix_iport_type(port)), 0);
}

// ---- the pad check ---------------------------------------------------------------------

const CDB_ATOM_NODE* found_pad(const CDB_ATOM_NODE* pad) {
  // Turns a missing pad into an internal error so that callers can use the pointer directly.
  if (!pad) LIB_INTERNAL_ERROR("Could not find pad atom from buffer");
  return pad;
}

}  // namespace

// ---- expand functors -----------------------------------------------------------------------

helix_atom_list helix_fanin_atoms(const CDB_ATOM_NODE* atom) {
  // Drivers in input order, with unconnected inputs skipped. An atom that drives several inputs
  // appears once for each.
  helix_atom_list out;
  for (const CDB_ATOM_ITERM* term : atom->iterms())
    if (CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_iterm(term)) out.push_back(driver);
  return out;
}

// Fed atoms in output order; an atom fed by several outputs appears more than once.
helix_atom_list helix_fanout_atoms(const CDB_ATOM_NODE* atom) {
  helix_atom_list out;
  for (const CDB_ATOM_OTERM* term : atom->oterms()) {
    const helix_atom_list fed =
        CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, term->get_port_type(), term->get_port_index());
    out.insert(out.end(), fed.begin(), fed.end());
  }
  return out;
}

// Continues only through downstream pass-through atoms, and stops everywhere once the result holds
// anything.
helix_atom_list helix_expand_clock_fanout(CDB_ATOM_NODE* atom, const helix_atom_list&, const helix_atom_list& result) {
  if (!result.empty() || !cdb_is_downstream_pass_through(atom)) return {};
  return helix_fanout_atoms(atom);
}

// Continues through IOPLLs and upstream pass-throughs until the result holds anything.
helix_atom_list helix_expand_clock_fanin(CDB_ATOM_NODE* atom, const helix_atom_list&, const helix_atom_list& result) {
  if (!result.empty() || !(cdb_is_iopll(atom) || cdb_is_upstream_pass_through(atom))) return {};
  return helix_fanin_atoms(atom);
}

// A pass-through continues through all of its inputs. An IOPLL continues only through its cascade,
// core refclk, ref_clk0, ref_clk1 and four refclk inputs, in that order. Other atoms end the path.
helix_atom_list helix_expand_refclk_fanin(CDB_ATOM_NODE* atom, const helix_atom_list&, const helix_atom_list& result) {
  if (!result.empty()) return {};
  if (cdb_is_upstream_pass_through(atom)) return helix_fanin_atoms(atom);
  if (!cdb_is_iopll(atom)) return {};
  const IOPLL_ATOM_SYMBOLS& symbols = helix_iopll_atom_symbols();
  const std::pair<int, int> inputs[] = {
      {k_iport_cascade, 0},
      {k_iport_core_refclk, 0},
      {helix_iport_type(symbols.db_iport_ref_clk0), 0},
      {helix_iport_type(symbols.db_iport_ref_clk1), 0},
      {k_iport_refclk, 0},
      {k_iport_refclk, 1},
      {k_iport_refclk, 2},
      {k_iport_refclk, 3},
  };
  // Keeps the table in step with k_refclk_indices.
  static_assert(std::size(inputs) == 4 + k_refclk_indices);
  helix_atom_list out;
  for (const auto& [port, index] : inputs)
    if (CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, index)) out.push_back(driver);
  return out;
}

// ---- leaf functors -------------------------------------------------------------------------

void helix_collect_path_plls(const helix_atom_list& path, helix_atom_list& result) {
  // Every PLL on the path goes to the front of the result. Results accumulate across paths, and a
  // later path's PLLs come before an earlier one's.
  helix_atom_list plls;
  std::copy_if(path.begin(), path.end(), std::back_inserter(plls), [](const CDB_ATOM_NODE* a) { return cdb_is_pll(a); });
  result.insert(result.begin(), plls.begin(), plls.end());
}

namespace {
// Only the first path with at least `needed` counted atoms fills the result. All of that path's
// counted atoms are kept, in path order, so a path holding more than `needed` of them gives a
// longer result.
template <class Counts>
void collect_counted(const helix_atom_list& path, helix_atom_list& result, int needed, Counts counts) {
  if (!result.empty()) return;
  helix_atom_list counted;
  std::copy_if(path.begin(), path.end(), std::back_inserter(counted), counts);
  if (static_cast<int>(counted.size()) >= needed) result.insert(result.begin(), counted.begin(), counted.end());
}
}  // namespace

// Takes no state, so the lambda in operator() can call it without capture.
bool helix_collect_long_iopll_chain::counts(const CDB_ATOM_NODE* atom) { return cdb_is_iopll(atom); }

void helix_collect_long_iopll_chain::operator()(const helix_atom_list& path, helix_atom_list& result) const {
  collect_counted(path, result, k_needed, [](const CDB_ATOM_NODE* a) { return counts(a); });
}

// Counts an IOPLL only when the design has a placed cell for it and its location lies outside the
// extclk IOPLL blocks. With a null design nothing counts, so the result stays empty.
bool helix_collect_placed_fabric_iopll_chain::counts(const CDB_ATOM_NODE* atom) const {
  const FPP_CELL* cell = m_design ? m_design->cell_with_payload(atom->get_id()) : nullptr;
  return cell && cell->location() && cdb_is_iopll(atom) &&
         !helix_in_extclk_iopll_block(PCC_MODULE::get_gid_from_fpp_location(cell->location()), m_route_info,
                                      m_place_info);
}

void helix_collect_placed_fabric_iopll_chain::operator()(const helix_atom_list& path, helix_atom_list& result) const {
  collect_counted(path, result, k_needed, [this](const CDB_ATOM_NODE* a) { return counts(a); });
}

// ---- the walks of the checks ---------------------------------------------------------------

helix_atom_list helix_downstream_plls(CDB_ATOM_NODE* iopll) {
  // The walk starts at the atom on OUT_CLK index 0, and the IOPLL itself is seeded into the
  // visited set. It collects every PLL on each downstream path.
  CDB_ATOM_NODE* start =
      CUT_ATOM_UTIL::get_atom_via_atom_oterm(iopll, helix_oport_type("DB_OPORT_OUT_CLK"), 0);
  helix_atom_list path;
  helix_atom_list result;
  helix_atom_set visited{iopll};
  each_atom_once policy;
  helix_detail::walk_atom_paths(start, path, result, helix_collect_path_plls, helix_expand_clock_fanout, visited,
                                policy);
  return result;
}

// Empty unless some refclk fanin path holds k_needed or more IOPLLs.
helix_atom_list helix_long_iopll_chain(CDB_ATOM_NODE* iopll) {
  return walk_to_count(iopll, helix_collect_long_iopll_chain{}, helix_expand_refclk_fanin);
}

// Empty unless some clock fanin path holds k_needed or more placed fabric IOPLLs.
helix_atom_list helix_placed_fabric_iopll_chain(CDB_ATOM_NODE* iopll, const FPP_DESIGN* design,
                                                const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info) {
  return walk_to_count(iopll, helix_collect_placed_fabric_iopll_chain(design, route_info, place_info),
                       helix_expand_clock_fanin);
}

// ---- netlist queries -----------------------------------------------------------------------

CDB_ATOM_NODE* helix_refclk0_driver(const CDB_ATOM_NODE* atom) {
  // Null when the atom is null, has no ref_clk0 input, or that input has no driving atom.
  const int port = helix_iport_type(helix_iopll_atom_symbols().db_iport_ref_clk0);
  if (!atom || !atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), 0)) return nullptr;
  return CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, 0);
}

// Only indexes 0 and 1 exist. Example: index 1 reads OUT_CLK_EXTERNAL_1_SOURCE and counts as used
// unless its value is OUT_CLK_EXTERNAL_1_SOURCE_UNUSED or OUT_CLK_EXTERNAL_1_SOURCE_FBCLK.
bool helix_extclk_output_used(int index, const CDB_ATOM_DYNAMIC* atom) {
  if (index < 0 || index > 1 || !atom) return false;
  const std::string source = "OUT_CLK_EXTERNAL_" + std::to_string(index) + "_SOURCE";
  const KSYM value = atom->get_enum_parameter_value(KSYM::use(ksym_ns::ATOM_PARAMETER, source));
  return value != KSYM::use(ksym_ns::PARAMETER_VALUE, source + "_UNUSED") &&
         value != KSYM::use(ksym_ns::PARAMETER_VALUE, source + "_FBCLK");
}

// ---- device block queries ------------------------------------------------------------------

bool helix_in_extclk_iopll_block(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info) {
  return in_block_named(block, route_info, place_info, {"XIOPLLA", "XIOPLLB"});
}

// Same as the extclk set, with XFBRPLL added.
bool helix_in_iopll_block(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info) {
  return in_block_named(block, route_info, place_info, {"XIOPLLA", "XIOPLLB", "XFBRPLL"});
}

bool helix_in_diebus_or_fbr_pll_block(int block, const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info) {
  return in_block_named(block, route_info, place_info, {"XDIEBUSPLL", "XFBRPLL0", "XFBRPLL1"});
}

// Looks only at the block itself, not its parents, and matches the XREFTREE prefix.
bool helix_is_reftree_block(int block, const DEV_PLACE_INFO& place_info) {
  const DEV_PLACE_BLOCK* place_block = place_info.place_block(block);
  return place_block && place_block->instance_name.rfind("XREFTREE", 0) == 0;
}

// ---- legality checks -----------------------------------------------------------------------

bool helix_check_cascade_upstream(CDB_ATOM_NODE* iopll) {
  // Passes when no PLL other than this IOPLL lies downstream (an empty list included), or when the
  // IOPLL's cascade mode is upstream.
  if (cfg_is_on(k_allow_illegal_cascade)) return true;
  const helix_atom_list plls = helix_downstream_plls(iopll);
  if (std::all_of(plls.begin(), plls.end(), [iopll](const CDB_ATOM_NODE* p) { return p == iopll; })) return true;
  const IOPLL_ATOM_SYMBOLS& symbols = helix_iopll_atom_symbols();
  if (enum_parameter(iopll, symbols.cascade_mode) == symbols.cascade_mode_upstream) return true;
  helix_post(helix_msg_pll_upstream_unset(iopll->get_string_hpath()));
  return false;
}

bool helix_check_cascade_chain_length(CDB_ATOM_NODE* iopll) {
  if (cfg_is_on(k_allow_illegal_cascade)) return true;
  const helix_atom_list chain = helix_long_iopll_chain(iopll);
  if (chain.empty()) return true;
  // Ids and names are given upstream first, which is the reverse of result order.
  helix_debug_three_plls_cascade(chain[2]->get_id(), chain[1]->get_id(), chain[0]->get_id());
  // The error owns one sub-message per IOPLL of the chain. It is posted once, then released when
  // the pointer goes out of scope.
  std::unique_ptr<MSG_E> error(helix_msg_iopll_cascade_chain_too_long());
  for (const CDB_ATOM_NODE* link : {chain[2], chain[1], chain[0]})
    error->add_msg(helix_msg_iopll_cascade_chain_too_long_iopll_name(link->get_string_hpath()));
  error->post();
  return false;
}

bool helix_check_fabric_fabric_cascade(CDB_ATOM_NODE* iopll, const FPP_DESIGN* design,
                                       const DYGR_ROUTE_INFO& route_info, const DEV_PLACE_INFO& place_info) {
  if (cfg_is_on(k_allow_illegal_cascade)) return true;
  const helix_atom_list chain = helix_placed_fabric_iopll_chain(iopll, design, route_info, place_info);
  if (chain.empty()) return true;
  // Upstream id first, as in the three-IOPLL line.
  helix_debug_fabric_fabric_cascade(chain[1]->get_id(), chain[0]->get_id());
  helix_post(helix_msg_iopll_fabric_fabric_cascade());
  return false;
}

bool helix_check_driven_by_own_outclks(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* driver) {
  // Fails only when the driver is the IOPLL itself; a null driver passes.
  if (!driver || driver != iopll) return true;
  helix_post(helix_msg_pll_driven_by_its_own_outclks(iopll->get_string_hpath()));
  return false;
}

bool helix_check_driven_by_oscillator(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* driver) {
  // An oscillator driver is refused unless pll_enable_refclk_from_oscillator is on.
  if (!driver || !cdb_is_oscillator(driver)) return true;
  if (cfg_is_on("pll_enable_refclk_from_oscillator")) return true;
  helix_post(helix_msg_pll_driven_by_oscillator(iopll->get_string_hpath(), driver->get_string_hpath()));
  return false;
}

std::vector<CDB_ATOM_OTERM*> helix_any_output_clock_connected(const CDB_ATOM_NODE* iopll) {
  struct output_ports {
    const char* name;
    int count;
  };
  // Each output port kind comes with its index count, 21 terms in all: 7 OUT_CLK, 8 VCO_CLK and
  // one each of the rest.
  constexpr output_ports k_outputs[] = {
      {"DB_OPORT_OUT_CLK", 7},          {"DB_OPORT_VCO_CLK", 8},           {"DB_OPORT_OUT_CLK_PERIPH0", 1},
      {"DB_OPORT_OUT_CLK_PERIPH1", 1},  {"DB_OPORT_OUT_CLK_EXTERNAL0", 1}, {"DB_OPORT_OUT_CLK_EXTERNAL1", 1},
      {"DB_OPORT_VCO_CLK_PERIPH", 1},   {"DB_OPORT_OUT_CLK_CASCADE", 1},
  };
  std::vector<CDB_ATOM_OTERM*> out;
  for (const output_ports& ports : k_outputs) {
    const auto type = static_cast<DB_OUTPUT_PORT_TYPE>(helix_oport_type(ports.name));
    for (int index = 0; index < ports.count; ++index) {
      CDB_ATOM_OTERM* term = iopll->get_output_term_by_type(type, index);
      if (term && cdb_is_connected(term, 1)) out.push_back(term);
    }
  }
  return out;
}

bool helix_check_output_clocks_used(const CDB_ATOM_NODE* iopll) {
  return helix_check_outputs_connected(iopll, helix_any_output_clock_connected);
}

// Passes when the cfg option is on, when the design has a PR partition, or when `connected`
// returns any term.
bool helix_check_outputs_connected(const CDB_ATOM_NODE* iopll,
                                   std::vector<CDB_ATOM_OTERM*> (*connected)(const CDB_ATOM_NODE* iopll)) {
  if (cfg_is_on("pll_disable_oport_connectivity_checks")) return true;
  if (KHD_DESIGN_UTILS::has_pr_partition(KHD_ROOT::get()->get_design(""))) return true;
  if (!connected(iopll).empty()) return true;
  helix_post(helix_msg_zero_pll_oports_used(iopll->get_string_hpath()));
  return false;
}

bool helix_check_compensation_clock(const CDB_ATOM_DYNAMIC* iopll) {
  if (cfg_is_on("pll_disable_compensation_settings_checks")) return true;
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  const KSYM mode = iopll->get_enum_parameter_value(s.compensation_mode);
  // Only normal and source-synchronous compensation need a compensated clock; every other mode
  // passes.
  if (mode != s.compensation_mode_normal && mode != s.compensation_mode_source_sync) return true;

  const KSYM source = iopll->get_enum_parameter_value(s.compensation_clk_source);
  KSYM port;
  int index = 0;
  if (source == s.compensation_clk_source_extclk0) {
    port = s.db_oport_out_clk_external0;
  } else if (source == s.compensation_clk_source_extclk1) {
    port = s.db_oport_out_clk_external1;
  } else if (source == s.compensation_clk_source_lvds_clk) {
    port = KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_OUT_CLK_PERIPH0");
  } else {
    // outclk[i] maps to OUT_CLK index i. A source that matches no known value passes.
    const KSYM* outclk = std::find(std::begin(s.compensation_clk_source_outclk),
                                   std::end(s.compensation_clk_source_outclk), source);
    if (outclk == std::end(s.compensation_clk_source_outclk)) return true;
    port = KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_OUT_CLK");
    index = static_cast<int>(outclk - std::begin(s.compensation_clk_source_outclk));
  }
  const CDB_ATOM_OTERM* term =
      iopll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(helix_oport_type(port)), index);
  // A missing term passes. The check fails only when the term exists and has no fanout.
  if (!term || term->has_fanout(1)) return true;
  helix_report_unconnected_compensation_clock(iopll, term);
  return false;
}

void helix_report_unconnected_compensation_clock(const CDB_ATOM_NODE* iopll, const CDB_ATOM_OTERM* term) {
  helix_debug_clock_to_compensate(term->get_string_hpath());
  helix_post(helix_msg_pll_clock_to_compensate_not_connected(iopll->get_string_hpath(), term->get_string_hpath()));
}

bool helix_check_refclk_switchover(const CDB_ATOM_DYNAMIC* iopll) {
  if (cfg_is_on("helix_skip_refclk_switchover_checks")) return true;
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  const bool manual = iopll->get_bool_parameter_value(s.clk_switch_manual_en);
  const bool automatic = iopll->get_bool_parameter_value(s.clk_switch_auto_en);
  // With neither switchover mode on, neither refclk1 nor the switch input matters.
  if (!manual && !automatic) return true;
  if (disconnected(input_term(iopll, s.db_iport_ref_clk1))) {
    helix_post(helix_msg_disconnected_refclk1(iopll->get_string_hpath()));
    return false;
  }
  // Automatic switchover needs only refclk1. Manual switchover also needs the switch input driven
  // by something other than a combinational ground.
  if (!manual) return true;
  const CDB_ATOM_ITERM* extswitch = input_term(iopll, KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_REF_CLK_SWITCH_N"));
  if (!disconnected(extswitch) && !CUT_LCELL_UTIL::oterm_is_comb_gnd(extswitch->get_source(1))) return true;
  helix_post(helix_msg_disconnected_extswitch(iopll->get_string_hpath()));
  return false;
}

// Checks the pad behind each input buffer driving ref_clk0 or ref_clk1, and the pad after each
// output buffer on the external outputs. `legal` is placed last in each `&&`, so every pad is
// checked and reported even after one fails.
bool helix_check_refclk_pad_io_standard(const CDB_ATOM_NODE* iopll) {
  if (!iopll) LIB_INTERNAL_ERROR("atom");
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  bool legal = true;
  for (KSYM port : {s.db_iport_ref_clk0, s.db_iport_ref_clk1}) {
    const CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(iopll, helix_iport_type(port), 0);
    if (!cdb_is_io_ibuf(driver)) continue;
    const CDB_ATOM_NODE* pad = CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(driver, k_iport_ibuf_pad, k_oport_pad, 0);
    legal = helix_check_pad_io_standard(found_pad(pad)) && legal;
  }
  for (KSYM port : {s.db_oport_out_clk_external0, s.db_oport_out_clk_external1}) {
    const CDB_ATOM_NODE* fed = CUT_ATOM_UTIL::get_atom_via_atom_oterm(iopll, helix_oport_type(port), 0);
    if (!cdb_is_io_obuf(fed)) continue;
    const CDB_ATOM_NODE* pad = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(fed, k_oport_buffer_data, k_iport_pad);
    legal = helix_check_pad_io_standard(found_pad(pad)) && legal;
  }
  return legal;
}

bool helix_check_pad_io_standard(const CDB_ATOM_NODE* pad) {
  // Anything that is not a pad is an internal error, a null one included.
  if (!cdb_is_io_pad(pad)) LIB_INTERNAL_ERROR("Atom is not a pad atom");
  lib::debug_line("Checking pad atom");
  return helix_pad_io_standard_supported(pad);
}

// An I/O standard with no default description passes. The check fails only for a standard that is
// differential but not true differential; single-ended and true-differential standards pass.
bool helix_pad_io_standard_supported(const CDB_ATOM_NODE* pad) {
  const DEV_IO_STANDARD_DESC* desc =
      DEV_PAD_INFO::get_default_desc_for_io_standard(CUT_ATOM_IO::get_atom_io_std_using_cga(pad));
  if (!desc) return true;
  const bool differential =
      desc->is_valid_bool_enum(k_iostd_differential) && desc->get_bool_data(k_iostd_differential);
  const bool true_differential =
      desc->is_valid_bool_enum(k_iostd_true_differential) && desc->get_bool_data(k_iostd_true_differential);
  if (!differential || true_differential) return true;
  helix_post(helix_msg_unsupported_iostd_setting(pad->get_string_hpath()));
  return false;
}

// ---- debug lines of fixed formats ----------------------------------------------------------

bool helix_debug_fabric_fabric_cascade(unsigned upstream_id, unsigned downstream_id) {
  // Each debug line returns helix_debug_line's result; the ids are given upstream first.
  return helix_debug_line("ERROR: FABRIC-FABRIC PLL CASCADING IS UNSUPPORTED! %d->%d", upstream_id, downstream_id);
}

bool helix_debug_three_plls_cascade(unsigned first_id, unsigned second_id, unsigned third_id) {
  return helix_debug_line("ERROR: 3 PLLS CASCADE IS UNSUPPORTED! %d->%d->%d", first_id, second_id, third_id);
}

bool helix_debug_clock_to_compensate(const std::string& terminal) {
  return helix_debug_line("clock_to_compensate (%s) of a PLL in NORMAL or SS modes is not used/connected", terminal);
}

// The driver is printed by name followed by its id.
bool helix_debug_driven_by_coreclk(unsigned iopll_id, const std::string& driver, unsigned driver_id) {
  return helix_debug_line("PLL %d is driven by a coreclk, the driver atom is %s (%d)", iopll_id, driver, driver_id);
}

// The refclk and outclk lines differ only in their wording.
bool helix_debug_a2c_refclk_restriction(const std::string& pll, int from_index, int to_index) {
  return helix_debug_line("for pll %s, found an A2C restriction from for refclk index %d to index %d", pll,
                          from_index, to_index);
}

bool helix_debug_a2c_outclk_restriction(const std::string& pll, int from_index, int to_index) {
  return helix_debug_line("for pll %s, found an A2C restriction from for outclk index %d to index %d", pll,
                          from_index, to_index);
}
