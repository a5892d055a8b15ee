/*
 * Models reference-clock trees on the device routing graph and rewrites the design around them.
 * create_device tags the node feeding each IOPLL's ref_clk0 with REFTREE_BUFFER, adds a central
 * node inside each reftree block joining its three inputs to its three outputs, records each block
 * as an instance keyed by its input node gids, and links instances into left-to-right chains
 * within a row. Before placement is post-processed, create_design restricts IOPLL ref clock ports
 * according to each IOPLL's driver and reftree mode. post_process_legal_placement then runs once:
 * it inserts reftree atoms where chosen ref_clk0 routes cross reftree blocks, rewires the IOPLLs
 * through them and sets WIDTH, SOURCE and INDEX along each connected chain. A later create_design
 * restricts the central nodes and pins each inserted atom to its block.
 */
#include "periph/helix/refclk/refclk_gen9.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/hdb.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"
#include "periph/helix/helix_host_numbers.h"

namespace {
// A buffer node's fan-in reaches exactly this many input-buffer elements; any other nonzero count
// is an internal error in choose_buffer_node.
constexpr int k_input_buffers_of_a_buffer_node = 6;
// The tree-side fan-in of a buffer node must reach exactly this many reftree output elements.
constexpr int k_reftree_outputs_of_a_tree_node = 4;
// Nodes down to depth 5 are examined, with refclk0 itself at depth -1, so at most seven nodes
// along the single-fan-in chain.
constexpr int k_max_buffer_search_depth = 5;
// Depths handed to the search helpers: counting fan-in elements, finding a core connection, and
// following a chain from one reftree block to the next.
constexpr int k_fanin_search_depth = 30;
constexpr int k_core_search_depth = 40;
constexpr int k_chain_search_depth = 50;
// Name given to every central node, so port_node can skip central nodes when it looks for the
// routing node beside a port.
constexpr const char* k_central_node = "CENTRAL_NODE";

// Load-time switches; both keep these initial values until refclk_gen9_read_load_time_settings
// reads the configuration.
constinit bool g_enable_gen9_refclk_sharing = true;
constinit bool g_reftree_debug = false;

// Maps a placed-block-type name to its device element number, narrowed to 16 bits.
std::uint16_t element_of(const char* name) {
  return static_cast<std::uint16_t>(dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, name)).get());
}

// Fan-ins first, then fan-outs: the order the device model links a port's nodes in.
std::vector<FPP_RR_NODE*> neighbours(const FPP_RR_NODE* node) {
  std::vector<FPP_RR_NODE*> out(node->fanins().begin(), node->fanins().end());
  out.insert(out.end(), node->fanouts().begin(), node->fanouts().end());
  return out;
}

// Lets debug lines print a null atom without dereferencing it.
std::string hpath(const CDB_ATOM_NODE* atom) { return atom ? atom->get_string_hpath() : std::string("(null)"); }

// Builds the text only when reftree debugging is on; costly_debug_line below passes true instead
// of that switch.
template <class... Args>
void reftree_debug_line(const char* format, const Args&... args) {
  lib::costly_debug_line(g_reftree_debug, [&] { return lib::sprintf_text(format, args...); });
}

template <class... Args>
void costly_debug_line(const char* format, const Args&... args) {
  lib::costly_debug_line(true, [&] { return lib::sprintf_text(format, args...); });
}
}  // namespace

void refclk_gen9_read_load_time_settings() {
  g_enable_gen9_refclk_sharing = cfg_is_on("enable_gen9_refclk_sharing", true);
  g_reftree_debug = cfg_is_on("reftree_debug", false);
}
bool refclk_gen9_sharing_enabled() { return g_enable_gen9_refclk_sharing; }
bool refclk_gen9_reftree_debug() { return g_reftree_debug; }

// Resolves every symbol and port number once: the three node attributes, the reftree element and
// basic type, its input and output port symbols, the IOPLL ref clock ports and the atom parameter
// names and values.
REFCLK_INPUT_GEN9::REFCLK_INPUT_GEN9() {
  m_reftree_not_bal = FPP_SYMBOL::use("REFTREE_NOT_BAL");
  m_reftree_bal = FPP_SYMBOL::use("REFTREE_BAL");
  m_reftree_buffer = FPP_SYMBOL::use("REFTREE_BUFFER");

  m_reftree_element = element_of("REFTREE_BAL");
  m_reftree_basic_type =
      static_cast<std::uint16_t>(dsym_symbol_to_enum<CDB_ATOM_BASIC_TYPE>(cdb_basic_type("REFTREE_BAL")).get());
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  const FPP_SYMBOL reftree = translator.symbol(m_reftree_element);

  m_iport_btm_clk_bidir_in = static_cast<std::uint32_t>(helix_iport_type("DB_IPORT_BTM_CLK_BIDIR_IN"));
  m_iport_tp_clk_bidir_in = static_cast<std::uint32_t>(helix_iport_type("DB_IPORT_TP_CLK_BIDIR_IN"));
  m_iport_self_clk_in = static_cast<std::uint32_t>(helix_iport_type("DB_IPORT_SELF_CLK_IN"));
  m_oport_btm_clk_bidir_out = static_cast<std::uint32_t>(helix_oport_type("DB_OPORT_BTM_CLK_BIDIR_OUT"));
  m_oport_tp_clk_bidir_out = static_cast<std::uint32_t>(helix_oport_type("DB_OPORT_TP_CLK_BIDIR_OUT"));
  m_oport_self_clk_out = static_cast<std::uint32_t>(helix_oport_type("DB_OPORT_SELF_CLK_OUT"));
  const std::uint32_t inputs[] = {m_iport_btm_clk_bidir_in, m_iport_tp_clk_bidir_in, m_iport_self_clk_in};
  const std::uint32_t outputs[] = {m_oport_btm_clk_bidir_out, m_oport_tp_clk_bidir_out, m_oport_self_clk_out};
  // Index k pairs bottom, top and self ports in the same order for inputs and outputs; a port the
  // translator does not resolve is an internal error.
  for (int k = 0; k < 3; ++k) {
    m_reftree_in[k] = translator.iport_enum_to_symbol(reftree, static_cast<int>(inputs[k]), 0).second;
    m_reftree_out[k] = translator.oport_enum_to_symbol(reftree, static_cast<int>(outputs[k]), 0).second;
    if (m_reftree_in[k].is_null() || m_reftree_out[k].is_null()) LIB_INTERNAL_ERROR("sym != FPP_SYMBOL::FPP_NULL");
  }

  const std::uint16_t iopll = element_of("IOPLL");
  const FPP_SYMBOL iopll_symbol = translator.symbol(iopll);
  m_iport_ref_clk0 = static_cast<std::uint32_t>(helix_iport_type("DB_IPORT_REF_CLK0"));
  m_iport_ref_clk1 = static_cast<std::uint32_t>(helix_iport_type("DB_IPORT_REF_CLK1"));
  m_iopll_ref_clk0 = translator.iport_enum_to_symbol(iopll_symbol, static_cast<int>(m_iport_ref_clk0), 0).second;
  m_iopll_ref_clk1 = translator.iport_enum_to_symbol(iopll_symbol, static_cast<int>(m_iport_ref_clk1), 0).second;

  m_reftree_input_element = element_of("REFTREE_BAL_INPUT");
  m_reftree_output_element = element_of("REFTREE_BAL_OUTPUT");
  m_iopll_element = iopll;
  m_io96_re_element = element_of("IO96_RE");

  m_mode = KSYM::use(ksym_ns::ATOM_PARAMETER, "MODE");
  m_width = KSYM::use(ksym_ns::ATOM_PARAMETER, "WIDTH");
  m_source = KSYM::use(ksym_ns::ATOM_PARAMETER, "SOURCE");
  m_index = KSYM::use(ksym_ns::ATOM_PARAMETER, "INDEX");
  m_mode_direct = KSYM::use(ksym_ns::PARAMETER_VALUE, "MODE_DIRECT");
  m_mode_balanced = KSYM::use(ksym_ns::PARAMETER_VALUE, "MODE_BALANCED");
}

// Inserted-atom entries hold instance pointers, so they are dropped before release_instances cuts
// the chains and clears the instances.
REFCLK_INPUT_GEN9::~REFCLK_INPUT_GEN9() {
  m_inserted_atoms.clear();
  release_instances();
}

PCC_MODULE* HELIX::create_refclk_input_gen9_module() { return new REFCLK_INPUT_GEN9(); }

const std::string& REFCLK_INPUT_GEN9::name() const {
  static const std::string name = "REFCLK_INPUT_GEN9";
  return name;
}

// Builds a per-block resource name from its coordinates, e.g. x 3, y 7, z 0 gives
// ABSOLUTE_REFTREE_LOC_X3_Y7_Z0; create_reftree_locations adds it as a resource and
// restrict_after_insertion requires it.
std::string REFCLK_INPUT_GEN9::location_resource_name(const FPP_LOCATION* location) const {
  const xyz at = coordinates(location);
  return "ABSOLUTE_REFTREE_LOC_X" + std::to_string(at.x) + "_Y" + std::to_string(at.y) + "_Z" + std::to_string(at.z);
}

// Without route info or a route element for the location, value-initialised coordinates come back,
// so such locations share one coordinate and one resource name.
REFCLK_INPUT_GEN9::xyz REFCLK_INPUT_GEN9::coordinates(const FPP_LOCATION* location) const {
  const DYGR_ROUTE_ELEMENT* block =
      m_route_info ? m_route_info->get_route_element(get_gid_from_fpp_location(location)) : nullptr;
  if (!block) return {};
  return {block->get_x(), block->get_y(), block->get_z()};
}

// ---- device --------------------------------------------------------------------------------

bool REFCLK_INPUT_GEN9::create_device() {
  helix_profile_bin bin("REFCLK_INPUT_GEN9::create_device");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  if (!m_route_info) LIB_INTERNAL_ERROR("m_route_info != NULL");
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  // A second call models the device afresh; chains of the first would trip the checks.
  release_instances();
  mark_buffer_nodes();
  create_reftree_locations();
  link_reftree_chains();
  return true;
}

// The chains link instances both ways; cut them so the instances can go.
void REFCLK_INPUT_GEN9::release_instances() {
  for (const inst_ptr& inst : m_reftree_insts) {
    inst->prev.reset();
    inst->next.reset();
  }
  m_reftree_inputs.clear();
  m_reftree_insts.clear();
}

// Each IOPLL block that helix_in_iopll_block accepts and that has a location gets its buffer node
// tagged; a block with no buffer node found is an internal error.
void REFCLK_INPUT_GEN9::mark_buffer_nodes() {
  for (int gid : m_place_info->blocks_of_element(m_iopll_element)) {
    if (!helix_in_iopll_block(gid, *m_route_info, *m_place_info)) continue;
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(static_cast<unsigned>(gid));
    if (!location) continue;
    FPP_RR_NODE* refclk0 = location->rr_node(m_iopll_ref_clk0);
    if (!refclk0) LIB_INTERNAL_ERROR("refclk0");
    FPP_RR_NODE* buffer = find_buffer_node(refclk0);
    if (!buffer)
      LIB_INTERNAL_ERROR(
          "Could not find a routing node that connects to 6 input buffers. Could not add REFTREE_BUFFER attribute");
    buffer->add_attribute(m_reftree_buffer);
  }
}

// Breadth first towards the pins, through nodes of a single fan-in, to the first node
// where the input buffers' path and the trees' path meet.
FPP_RR_NODE* REFCLK_INPUT_GEN9::find_buffer_node(FPP_RR_NODE* refclk0) const {
  // Depth starts at -1 so the first fan-in of refclk0 is at depth 0.
  std::deque<std::pair<FPP_RR_NODE*, int>> queue{{refclk0, -1}};
  std::unordered_set<const FPP_RR_NODE*> visited{refclk0};
  while (!queue.empty()) {
    const auto [node, depth] = queue.front();
    queue.pop_front();
    if (depth > k_max_buffer_search_depth) continue;
    const FPP_RR_NODE_LIST& fanins = node->fanins();
    if (fanins.empty())
      LIB_INTERNAL_ERROR("Did not find any fanins from routing node. Expecting atleast 1 fanin.");
    // The first node with more than one fan-in ends the search; its fan-ins are the candidates and
    // choose_buffer_node's answer, null included, is returned.
    if (fanins.size() > 1) return choose_buffer_node(fanins);
    // visited keeps a cycle of single fan-ins from looping; a revisited node empties the queue and
    // the search returns null.
    if (visited.insert(fanins.front()).second) queue.emplace_back(fanins.front(), depth + 1);
  }
  return nullptr;
}

// Picks the first fan-in reaching exactly six input buffers, and requires the first fan-in not
// picked to reach four reftree outputs and the core. Example: fan-ins A with six buffers and B
// with none: A is picked, B is checked as the tree side on the next pass, and A is returned.
// Without a six-buffer fan-in the result is null.
FPP_RR_NODE* REFCLK_INPUT_GEN9::choose_buffer_node(const FPP_RR_NODE_LIST& fanins) const {
  FPP_RR_NODE* buffer = nullptr;
  bool tree_checked = false;
  for (FPP_RR_NODE* fanin : fanins) {
    bool chosen = false;
    if (!buffer) {
      const int buffers = get_num_connections_to_res_in_fanin(fanin, DEV_ELEMENT_RE_FANIN, k_fanin_search_depth);
      if (buffers == k_input_buffers_of_a_buffer_node) {
        buffer = fanin;
        chosen = true;
      } else if (buffers != 0) {
        LIB_INTERNAL_ERROR("Did not find exactly 6 input buffers");
      }
    }
    if (!chosen && !tree_checked) {
      tree_checked = true;
      if (get_num_connections_to_res_in_fanin(fanin, m_reftree_output_element, k_fanin_search_depth) !=
          k_reftree_outputs_of_a_tree_node)
        LIB_INTERNAL_ERROR("Did not find exactly 4 connections to reftree atoms");
      if (get_num_connections_to_res_in_fanin(fanin, m_io96_re_element, k_core_search_depth) < 1)
        LIB_INTERNAL_ERROR("Did not find a connection to the core");
    }
    if (buffer && tree_checked) return buffer;
  }
  return nullptr;
}

// For each reftree block, a fresh CENTRAL_NODE takes the three input-side routing nodes as fan-ins
// and feeds the three output-side ones, so a route through the block passes input node, central
// node, output node. The input nodes' gids key m_reftree_inputs, which later maps route nodes back
// to instances.
void REFCLK_INPUT_GEN9::create_reftree_locations() {
  const FPP_SYMBOL central_name = FPP_SYMBOL::use(k_central_node);
  for (int gid : m_place_info->blocks_of_element(m_reftree_element)) {
    reftree_debug_line("getting reftree loc with gid: %d", gid);
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(static_cast<unsigned>(gid));
    if (!location) LIB_INTERNAL_ERROR("reftree_loc");
    FPP_RR_NODE* central = FPP_RR_NODE::create(m_fpp_device);
    if (!central) LIB_INTERNAL_ERROR("central_node");
    central->set_name(central_name);

    auto inst = std::make_shared<REFTREE_INST>();
    inst->central_node = central;
    inst->location = location;
    for (int k = 0; k < 3; ++k) {
      FPP_RR_NODE* in = port_node(location, m_reftree_in[k]);
      in->add_fanout(central);
      inst->input_gids[k] = static_cast<std::uint32_t>(PCC::gid_from_rr_node(in));
    }
    for (int k = 0; k < 3; ++k) central->add_fanout(port_node(location, m_reftree_out[k]));
    m_reftree_insts.push_back(inst);
    for (std::uint32_t input : inst->input_gids) m_reftree_inputs[input] = inst;

    // Blocks helix_is_reftree_block accepts get REFTREE_BAL on their central node, the rest
    // REFTREE_NOT_BAL; the port restrictions added in create_design name these attributes.
    central->add_attribute(helix_is_reftree_block(gid, *m_place_info) ? m_reftree_bal : m_reftree_not_bal);
    // A constant resource of 1 named after the block's coordinates; restrict_after_insertion makes
    // an inserted atom require it, tying the atom to this block.
    location->add_resource(
        FPP_RESOURCE::create_constant(FPP_SYMBOL::use(location_resource_name(location)), FPP_SYMBOL::NULL_VALUE(), 1),
        true);
  }
}

// The routing node next to the location's node of a port.
FPP_RR_NODE* REFCLK_INPUT_GEN9::port_node(const FPP_LOCATION* location, FPP_SYMBOL port) const {
  const FPP_RR_NODE* node = location->rr_node(port);
  if (!node) LIB_INTERNAL_ERROR("node");
  const FPP_SYMBOL central_name = FPP_SYMBOL::use(k_central_node);
  // The first non-null neighbour, fan-ins before fan-outs, whose name is not the central node's.
  const std::vector<FPP_RR_NODE*> f = neighbours(node);
  const auto f_iter =
      std::find_if(f.begin(), f.end(), [&](const FPP_RR_NODE* n) { return n && !(n->name() == central_name); });
  if (f_iter == f.end()) LIB_INTERNAL_ERROR("f_iter != f.end()");
  FPP_RR_NODE* port_node = *f_iter;
  if (!port_node) LIB_INTERNAL_ERROR("port_node");
  return port_node;
}

// Follows each instance's bottom and top outputs to reftree input elements and links it to the one
// instance found further right. Every instance reached must share the row; those at a smaller or
// equal x are ignored, and more than one to the right is an internal error. Example: an instance
// at x 4 reaching instances at x 2 and x 6 links only to x 6.
void REFCLK_INPUT_GEN9::link_reftree_chains() {
  for (const inst_ptr& reftree_inst : m_reftree_insts) {
    // next is only set on the instance being visited, so a set next here means the instance was
    // already linked.
    if (reftree_inst->next) LIB_INTERNAL_ERROR("!reftree_inst->next");
    const xyz cur = coordinates(reftree_inst->location);
    std::vector<std::uint32_t> next_reftree_gid_vec;
    // Only the bottom and top bidirectional outputs are followed, not the self output.
    for (FPP_SYMBOL output : {m_reftree_out[0], m_reftree_out[1]}) {
      std::vector<int> found;
      collect_res_in_fanout_by_type(PCC::gid_from_rr_node(reftree_inst->location->rr_node(output)),
                                    m_reftree_input_element, k_chain_search_depth, found);
      for (int route_gid : found) {
        auto it = m_reftree_inputs.find(static_cast<std::uint32_t>(route_gid));
        // A gid found must be one of the input nodes recorded by create_reftree_locations.
        if (it == m_reftree_inputs.end()) LIB_INTERNAL_ERROR("m_reftree_inputs.count(route_gid) != 0");
        const xyz next = coordinates(it->second->location);
        if (cur.y != next.y) LIB_INTERNAL_ERROR("cur_y == next_y");
        if (next.x > cur.x) next_reftree_gid_vec.push_back(static_cast<std::uint32_t>(route_gid));
      }
    }
    if (next_reftree_gid_vec.size() > 1) LIB_INTERNAL_ERROR("next_reftree_gid_vec.size() <= 1");
    if (next_reftree_gid_vec.empty()) continue;
    auto it = m_reftree_inputs.find(next_reftree_gid_vec.front());
    if (it == m_reftree_inputs.end()) LIB_INTERNAL_ERROR("m_reftree_inputs.count(next_gid) != 0");
    const inst_ptr& next_reftree_inst = it->second;
    reftree_debug_line("Adding reftree chain link: %u -> %u",
                       static_cast<unsigned>(get_gid_from_fpp_location(reftree_inst->location)),
                       static_cast<unsigned>(get_gid_from_fpp_location(next_reftree_inst->location)));
    // An instance can follow only one predecessor.
    if (next_reftree_inst->prev) LIB_INTERNAL_ERROR("!next_reftree_inst->prev");
    next_reftree_inst->prev = reftree_inst;
    reftree_inst->next = next_reftree_inst;
  }
}

// ---- design --------------------------------------------------------------------------------

// The design's IOPLLs; one placed elsewhere than in an IOPLL block is not this module's.
std::vector<CDB_ATOM_NODE*> REFCLK_INPUT_GEN9::iopll_atoms() const {
  std::vector<CDB_ATOM_NODE*> out;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    // Without placement or routing info, or with a negative location index, the block counts as
    // illegal and the atom is kept.
    const int block = m_place_info && m_route_info && atom->get_location_index() >= 0
                          ? m_place_info->block_at_location(atom->get_location_index())
                          : DEV_ILLEGAL_GLOBAL_ID;
    if (block != DEV_ILLEGAL_GLOBAL_ID && !helix_in_iopll_block(block, *m_route_info, *m_place_info)) continue;
    out.push_back(atom);
  }
  return out;
}

// Compares basic type numbers against the reftree basic type; a null atom is never a reftree atom.
bool REFCLK_INPUT_GEN9::is_reftree_atom(const CDB_ATOM_NODE* atom) const {
  return atom && cdb_basic_type_number(atom->get_basic_type()) == m_reftree_basic_type;
}

std::vector<CDB_ATOM_NODE*> REFCLK_INPUT_GEN9::reftree_atoms() const {
  std::vector<CDB_ATOM_NODE*> out;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, [](const CDB_ATOM_NODE*) { return true; }))
    if (is_reftree_atom(atom)) out.push_back(atom);
  return out;
}

// Adds one port restriction per target symbol, each with value 0.
void REFCLK_INPUT_GEN9::restrict(FPP_CELL* cell, FPP_SYMBOL port, std::initializer_list<FPP_SYMBOL> targets) const {
  for (FPP_SYMBOL target : targets) cell->add_port_restriction(port, target, 0);
}

bool REFCLK_INPUT_GEN9::create_design() {
  helix_profile_bin bin("REFCLK_INPUT_GEN9::create_design");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  // The flag is set by post_process_legal_placement, so the second branch runs only after atoms
  // have been inserted.
  if (m_post_placement_done)
    restrict_after_insertion();
  else
    restrict_by_design();
  return true;
}

// Reads the derived reftree-mode option of the IOPLL's instance. Direct is chosen when sharing is
// off, the option is negative or direct, or ref_clk0 is a global input; otherwise the option picks
// balanced or not balanced, and any other value gives none, which adds no ref_clk0 restriction.
REFCLK_INPUT_GEN9::reftree_mode REFCLK_INPUT_GEN9::mode_of(const CDB_ATOM_NODE* iopll) const {
  const int option = HDB_DERIVED_OPTION::get_single_option(iopll->get_instance_name(), k_option_reftree_mode, true);
  const CDB_ATOM_ITERM* refclk0 = iopll->get_input_term_by_type(DB_INPUT_PORT_TYPE(m_iport_ref_clk0), 0);
  if (!g_enable_gen9_refclk_sharing || option < 0 || option == k_reftree_direct || (refclk0 && refclk0->is_global()))
    return reftree_mode::direct;
  if (option == k_reftree_balanced) return reftree_mode::balanced;
  if (option == k_reftree_not_balanced) return reftree_mode::not_balanced;
  return reftree_mode::none;
}

// An IOPLL fed by another IOPLL gets a REFTREE_BUFFER restriction on ref_clk0; one fed by an input
// buffer gets restrictions by mode: direct names both tree kinds, balanced names unbalanced trees
// and the buffer node, not balanced names only the buffer node. ref_clk1 is always restricted on
// both tree kinds.
void REFCLK_INPUT_GEN9::restrict_by_design() {
  reftree_debug_line("set refclk tree restrictions based on design");
  for (CDB_ATOM_NODE* atom : iopll_atoms()) {
    FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    const CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, static_cast<int>(m_iport_ref_clk0), 0);
    if (driver && cdb_is_iopll(driver)) {
      restrict(pll_cell, m_iopll_ref_clk0, {m_reftree_buffer});
    } else if (driver && cdb_is_io_ibuf(driver)) {
      switch (mode_of(atom)) {
        case reftree_mode::direct:
          restrict(pll_cell, m_iopll_ref_clk0, {m_reftree_not_bal, m_reftree_bal});
          costly_debug_line("Direct Reftree - Adding REFTREE_BAL and REFTREE_NOT_BAL restrictions to PLL: %s",
                            hpath(atom));
          break;
        case reftree_mode::balanced:
          restrict(pll_cell, m_iopll_ref_clk0, {m_reftree_not_bal, m_reftree_buffer});
          costly_debug_line("Balanced Reftree - Adding REFTREE_BUFFER and REFTREE_NOT_BAL restrictions to PLL: %s",
                            hpath(atom));
          break;
        case reftree_mode::not_balanced:
          restrict(pll_cell, m_iopll_ref_clk0, {m_reftree_buffer});
          costly_debug_line("Not Balanced Reftree - Adding REFTREE_BUFFER restriction to PLL: %s", hpath(atom));
          break;
        case reftree_mode::none:
          break;
      }
    }
    restrict(pll_cell, m_iopll_ref_clk1, {m_reftree_not_bal, m_reftree_bal});
  }
}

// Every IOPLL's ref_clk0 and every reftree atom's three inputs are restricted on both central-node
// attributes, and each inserted atom requires the resource of the block it was inserted for.
void REFCLK_INPUT_GEN9::restrict_after_insertion() {
  reftree_debug_line("restricting use of central reftree nodes");
  for (CDB_ATOM_NODE* atom : iopll_atoms()) {
    FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    restrict(pll_cell, m_iopll_ref_clk0, {m_reftree_not_bal, m_reftree_bal});
  }
  for (CDB_ATOM_NODE* atom : reftree_atoms()) {
    FPP_CELL* reftree_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!reftree_cell) LIB_INTERNAL_ERROR("reftree_cell");
    for (FPP_SYMBOL input : m_reftree_in) restrict(reftree_cell, input, {m_reftree_not_bal, m_reftree_bal});
  }
  reftree_debug_line("restricting location of new refclk trees");
  for (const auto& [atom, inst] : m_inserted_atoms) {
    FPP_CELL* reftree_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!reftree_cell) LIB_INTERNAL_ERROR("reftree_cell");
    const FPP_SYMBOL sym = FPP_SYMBOL::lookup(location_resource_name(inst->location));
    if (sym == FPP_NULL) LIB_INTERNAL_ERROR("sym != FPP_SYMBOL::FPP_NULL");
    reftree_cell->add_requirement(FPP_REQUIREMENT(sym, FPP_SYMBOL::NULL_VALUE(), 1, 0));
  }
}

// ---- after placement -----------------------------------------------------------------------

bool REFCLK_INPUT_GEN9::post_process_legal_placement() {
  helix_profile_bin bin("REFCLK_INPUT_GEN9::post_process_legal_placement");
  if (!m_post_placement_done) {
    insert_reftree_atoms();
    m_post_placement_done = true;
  }
  return true;
}

// For each IOPLL, walks the selected links into its ref_clk0 whose source is an IOPLL or input
// buffer and inserts atoms along every route of each link. Chain parameters are set only after all
// IOPLLs are done, so a chain's width counts atoms inserted for any of them.
void REFCLK_INPUT_GEN9::insert_reftree_atoms() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  for (CDB_ATOM_NODE* atom : iopll_atoms()) {
    FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    for (const FPP_LINK* link : pll_cell->links()) {
      if (!is_selected(link)) continue;
      CDB_ATOM_NODE* src_atom = get_atom_from_fpp_cell(link->source());
      CDB_ATOM_NODE* dst_atom = get_atom_from_fpp_cell(link->destination());
      if (!(cdb_is_iopll(src_atom) || cdb_is_io_ibuf(src_atom)) || dst_atom != atom) continue;
      for (const std::vector<FPP_RR_NODE*>& route : fpp_get_routes(link)) insert_along_route(src_atom, dst_atom, route);
    }
  }
  set_chain_parameters();
}

// Accepts a link only if both ends are placed cells, the destination is an IOPLL, and the link
// ends at the port symbol of that IOPLL's ref_clk0 input term.
bool REFCLK_INPUT_GEN9::is_selected(const FPP_LINK* link) const {
  if (!link->source() || !link->destination() || !link->source()->location() || !link->destination()->location())
    return false;
  const CDB_ATOM_NODE* dst_atom = get_atom_from_fpp_cell(link->destination());
  if (!cdb_is_iopll(dst_atom)) return false;
  const CDB_ATOM_ITERM* refclk0 = dst_atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(m_iport_ref_clk0), 0);
  return refclk0 &&
         link->destination_port() ==
             PCC_TRANSLATOR::get().iport_symbol(refclk0->get_port_type(), refclk0->get_port_index());
}

// Returns the dynamic view needed to set parameters; a null atom or one without that view is an
// internal error.
CDB_ATOM_DYNAMIC* REFCLK_INPUT_GEN9::dynamic_atom(CDB_ATOM_NODE* atom) const {
  CDB_ATOM_DYNAMIC* dynamic = atom ? atom->as_dynamic() : nullptr;
  if (!dynamic) LIB_INTERNAL_ERROR("dynamic_atom");
  return dynamic;
}

// Walks the route node by node; a node whose gid is a reftree input marks a block the route
// enters. The block's instance gets a new reftree atom beside the IOPLL if it has none, else its
// atom is reused, so routes crossing one block share one atom. The IOPLL's ref_clk0 is then
// rewired through that atom.
void REFCLK_INPUT_GEN9::insert_along_route(CDB_ATOM_NODE* src_atom, CDB_ATOM_NODE* dst_atom,
                                           const std::vector<FPP_RR_NODE*>& path) {
  if (!(cdb_is_iopll(src_atom) || cdb_is_io_ibuf(src_atom)))
    LIB_INTERNAL_ERROR("src_atom->is_iopll() || src_atom->is_io_ibuf()");
  if (!cdb_is_iopll(dst_atom)) LIB_INTERNAL_ERROR("dst_atom->is_iopll()");
  const FPP_CELL* dst_cell = m_fpp_design->cell_with_payload(dst_atom->get_id());
  if (!dst_cell) LIB_INTERNAL_ERROR("dst_cell");
  costly_debug_line("working on reftree addition for path from %s to %s", hpath(src_atom), hpath(dst_atom));

  const int refclk0 = static_cast<int>(m_iport_ref_clk0);
  const CDB_ATOM_NODE* feeder = src_atom;
  for (auto node_it = path.begin(); node_it != path.end(); ++node_it) {
    const auto gid = static_cast<std::uint32_t>(PCC::gid_from_rr_node(*node_it));
    helix_debug_line("  rr_node in refclk path with gid: %u", gid);
    auto entry = m_reftree_inputs.find(gid);
    if (entry == m_reftree_inputs.end()) continue;
    const inst_ptr inst = entry->second;

    if (!inst->atom) {
      CDB_ATOM_NODE* new_reftree_atom = m_atom_mod_utility.create_atom_beside(
          CDB_ATOM_BASIC_TYPE{m_reftree_basic_type}, DB_OUTPUT_PORT_TYPE(m_oport_btm_clk_bidir_out), dst_atom,
          "refclk");
      if (!new_reftree_atom) LIB_INTERNAL_ERROR("new_reftree_atom");
      inst->atom = new_reftree_atom;
      // Only an atom created for the first block on a route, fed straight from the IOPLL or input
      // buffer, is marked as a source; set_chain_parameters turns the mark into a SOURCE position.
      if (!is_reftree_atom(feeder)) inst->source = 1;
      m_inserted_atoms.emplace_back(new_reftree_atom, inst);
      costly_debug_line("inserted reftree %s", hpath(new_reftree_atom));
      // New atoms start in direct mode; the check below switches an atom, new or reused, to
      // balanced when the IOPLL's ref_clk0 carries both the REFTREE_NOT_BAL and REFTREE_BUFFER
      // restrictions, as balanced mode in restrict_by_design adds.
      dynamic_atom(new_reftree_atom)->set_enum_parameter_value(m_mode, m_mode_direct);
    } else {
      costly_debug_line("using existing reftree atom %s", hpath(inst->atom));
    }
    feeder = inst->atom;
    if (dst_cell->has_port_restriction(m_iopll_ref_clk0, m_reftree_not_bal) &&
        dst_cell->has_port_restriction(m_iopll_ref_clk0, m_reftree_buffer))
      dynamic_atom(inst->atom)->set_enum_parameter_value(m_mode, m_mode_balanced);

    // A reftree input node must be followed on the route by the central node and then an output
    // node.
    if (!((node_it + 1) != path.end() && (node_it + 2) != path.end()))
      LIB_INTERNAL_ERROR("(node_it + 1) != path.end() && (node_it + 2) != path.end()");
    // The atom's input port kind comes from the input node and its output port kind from the node
    // two steps on, past the central node.
    const int in_kind = route_port_kind(*node_it, true);
    const int out_kind = route_port_kind(*(node_it + 2), false);

    const CDB_ATOM_ITERM* atom_input = inst->atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(in_kind), 0);
    // If the atom's input is already connected, the IOPLL's ref_clk0 is only disconnected;
    // otherwise that connection is moved onto the atom's input. Either way ref_clk0 is then fed
    // from the atom's output, so a route crossing two blocks ends as driver, atom 1, atom 2,
    // IOPLL.
    if (atom_input && atom_input->is_connected()) {
      CDB_ATOM_ITERM* dst_iterm = dst_atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(refclk0), 0);
      if (!dst_iterm) LIB_INTERNAL_ERROR("dst_iterm");
      m_atom_mod_utility.disconnect_iterm(dst_iterm, false);
    } else {
      m_atom_mod_utility.move_iterm(dst_atom, refclk0, 0, inst->atom, in_kind, 0);
    }
    m_atom_mod_utility.connect_ports(inst->atom, out_kind, dst_atom, refclk0);
    // With the loop's own increment, skips the central and output nodes so the search resumes past
    // this block.
    node_it += 2;
  }
}

// The port kind a route node stands for, read back from the placement symbol of its first
// named neighbour ("I_BTM_CLK_BIDIR_IN[0]" names DB_IPORT_BTM_CLK_BIDIR_IN).
int REFCLK_INPUT_GEN9::route_port_kind(const FPP_RR_NODE* node, bool input) const {
  const std::vector<FPP_RR_NODE*> f = neighbours(node);
  const auto f_iter = std::find_if(f.begin(), f.end(), [](const FPP_RR_NODE* n) { return n && !n->name().is_null(); });
  if (f_iter == f.end()) LIB_INTERNAL_ERROR("f_iter != f.end()");
  const FPP_RR_NODE* port_node = *f_iter;
  if (!port_node) LIB_INTERNAL_ERROR("port_node");
  const std::string name = port_node->name().cname();
  std::vector<std::string> res;
  boost::split(res, name, boost::is_any_of("["));
  if (!(res.size() > 0 && res[0].size() > 1)) LIB_INTERNAL_ERROR("res.size() > 0 && res[0].size() > 1");
  const std::string kind_name = std::string("DB_") + (input ? "I" : "O") + "PORT" + res[0].substr(1);
  reftree_debug_line("connecting reftree port %s (%s) [%s]", kind_name, name, input ? "input" : "output");
  return input ? helix_iport_type(kind_name.c_str()) : helix_oport_type(kind_name.c_str());
}

// True when either atom feeds the other through its top or bottom bidirectional output; the self
// output is not checked, and a null atom is never connected.
bool REFCLK_INPUT_GEN9::connected(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  if (!a || !b) return false;
  for (std::uint32_t output : {m_oport_tp_clk_bidir_out, m_oport_btm_clk_bidir_out}) {
    if (CUT_ATOM_UTIL::get_atom_via_atom_oterm(a, static_cast<int>(output), 0) == b) return true;
    if (CUT_ATOM_UTIL::get_atom_via_atom_oterm(b, static_cast<int>(output), 0) == a) return true;
  }
  return false;
}

// Starts at each instance with an atom that does not continue a connected chain from its
// predecessor, walks next links while consecutive atoms are connected to get the width, and keeps
// as source the 1-based position of the last instance marked as a source. Example: three connected
// atoms with only the second marked give width 3, source 2, indexes 1, 2, 3.
void REFCLK_INPUT_GEN9::set_chain_parameters() {
  for (const inst_ptr& first : m_reftree_insts) {
    if (!first->atom) continue;
    if (first->prev && first->prev->atom && connected(first->prev->atom, first->atom)) continue;
    int width = 1;
    int source = first->source ? 1 : 0;
    // connected returns false for a missing atom, so the walk stops at a block without one.
    for (const REFTREE_INST* at = first.get(); at->next && connected(at->atom, at->next->atom); at = at->next.get()) {
      ++width;
      if (at->next->source) source = width;
    }
    // A chain with no instance marked as a source leaves source at 0, an internal error.
    if (!(width > 0 && source > 0)) LIB_INTERNAL_ERROR("width > 0 && source > 0");
    const REFTREE_INST* at = first.get();
    for (int index = 1; index <= width; ++index, at = at->next.get()) {
      if (!(width > 0 && source > 0 && index > 0)) LIB_INTERNAL_ERROR("width > 0 && source > 0 && index > 0");
      reftree_debug_line("Setting param <width: %d, source: %d, index: %d> to reftree atom: %s", width, source, index,
                         hpath(at->atom));
      CDB_ATOM_DYNAMIC* dynamic = dynamic_atom(at->atom);
      dynamic->set_uint_parameter_value(m_width, static_cast<std::uint64_t>(width));
      dynamic->set_uint_parameter_value(m_source, static_cast<std::uint64_t>(source));
      dynamic->set_uint_parameter_value(m_index, static_cast<std::uint64_t>(index));
    }
  }
}
