// HELIX_GEN6 port rotation: the rotators of each IOPLL site and the callbacks that keep an
// IOPLL's parameters in step with a moved connection.
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/pll/helix_gen6_rotation.h"
#include "periph/helix/helix_host_numbers.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/hdb.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"

namespace {

// Device families that take the A2C rotation path; use_a2c_for_rotation also requires the
// pcc_use_a2c_for_rotation switch, and restrict_rotation uses only this list.
constexpr int k_a2c_families[] = {15, 28, 29, 52, 54};

// The output counters the rotation callbacks moved, one map per path.
PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP g_rotated_counters;
// The A2C path records into its own map, so the two paths never share entries;
// helix_rotated_output_counters picks one and helix_gen6_reset_rotation_state empties both.
PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP g_rotated_counters_a2c;

}  // namespace

// Both maps are emptied together, so the next run starts with no moved counters on either path.
void helix_gen6_reset_rotation_state() {
  g_rotated_counters.clear();
  g_rotated_counters_a2c.clear();
}

// kind picks the typed copy in helix_rotate_counter_params (0 time, 1 int, 2 bool, 3 enum), and
// the attribute name is prefix + counter + suffix; counter 2 on the "_hi_div" row gives
// iopll_c_cnt_2_hi_div. The declared size is k_helix_rotation_parameter_rows, so a fourteenth row
// does not compile.
const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO helix_rotation_parameters[k_helix_rotation_parameter_rows] = {
    {0, "output_clock_frequency_", ""},
    {0, "phase_shift_", ""},
    {1, "duty_cycle_", ""},
    {1, "iopll_c_cnt_", "_ph_mux_prst"},
    {1, "iopll_c_cnt_", "_prst"},
    {2, "iopll_c_cnt_", "_bypass_en"},
    {2, "iopll_c_cnt_", "_even_duty_en"},
    {1, "iopll_c_cnt_", "_hi_div"},
    {1, "iopll_c_cnt_", "_lo_div"},
    {0, "iopll_c_cnt_", "_coarse_dly"},
    {0, "iopll_c_cnt_", "_fine_dly"},
    {3, "iopll_c_cnt_", "_in_src"},
    {2, "iopll_c", "_out_en"},
};

// lvds_clk and loaden share counters 0 to 3 with the output clocks: lvds_clk[1] gives 2 and
// loaden[0] gives 1. Any other index gives the first choice, so lvds_clk[5] gives 0, and an
// unknown port also gives 0.
int helix_counter_of_oport(int port, int index) {
  switch (port) {
    case k_oport_outclk: return index;
    case k_oport_lvds_clk: return index == 1 ? 2 : 0;
    case k_oport_loaden: return index == 1 ? 3 : 1;
    default: return 0;
  }
}

// Source values 0 to 8 are the counter numbers themselves; any other value gives -1, which callers
// treat as "not a counter" and leave unchanged.
int helix_counter_of_src_enum(int value) { return value >= 0 && value <= 8 ? value : -1; }

// Values 10 to 13 name reference clocks 0 to 3 (12 gives 2); the counter values 0 to 8 give -1
// here.
int helix_refclk_of_dll_src(int value) { return value >= 10 && value <= 13 ? value - 10 : -1; }

// Values 6 to 9 give refclk 0 to 3 (8 gives refclk[2]); 10 gives cascade and 11 gives core_refclk,
// both at index 0.
std::pair<int, int> helix_port_of_clkin_src(int value) {
  if (value >= 6 && value <= 9) return {k_iport_refclk, value - 6};
  if (value == 10) return {k_iport_cascade, 0};
  if (value == 11) return {k_iport_core_refclk, 0};
  return {-1, -1};
}

// Returns a reference to the live map, so its contents change with later rotations and are emptied
// by helix_gen6_reset_rotation_state.
const PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& helix_rotated_output_counters(bool a2c) {
  return a2c ? g_rotated_counters_a2c : g_rotated_counters;
}

namespace {

bool a2c_family(int family) {
  return std::find(std::begin(k_a2c_families), std::end(k_a2c_families), family) != std::end(k_a2c_families);
}

// The config switch defaults to on, so an A2C family takes the A2C path unless the switch is
// turned off.
bool use_a2c_for_rotation(int family) { return a2c_family(family) && cfg_is_on("pcc_use_a2c_for_rotation", true); }

// The flag selects the input-port symbol space; oport_name passes false for output ports.
const char* iport_name(int port) { return dsym_port_type_symbol(true, port).cname(); }
const char* oport_name(int port) { return dsym_port_type_symbol(false, port).cname(); }

// Logs the moved input as IOPLL id, old port[index] and new port[index].
void debug_rotated_input(const AMM_CONNECTION& o, const AMM_CONNECTION& n) {
  helix_debug_line("HELIX_GEN6: Rotated IOPLL_REFCLK_SELECT %d iterm %s[%u] to %s[%u]",
                   static_cast<int>(o.dst_atom->get_id()), iport_name(o.iport_type), static_cast<unsigned>(o.dst_index),
                   iport_name(n.iport_type), static_cast<unsigned>(n.dst_index));
}

void debug_rotated_output(const AMM_CONNECTION& o, const AMM_CONNECTION& n) {
  helix_debug_line("HELIX_GEN6: Rotated IOPLL %d oterm %s[%u] to %s[%u] (atom name: %s)",
                   static_cast<int>(o.src_atom->get_id()), oport_name(o.oport_type), static_cast<unsigned>(o.src_index),
                   oport_name(n.oport_type), static_cast<unsigned>(n.src_index),
                   hdb_short_hpath(o.src_atom));
}

void debug_remapping_lutmask(const CDB_ATOM_NODE* iopll, const AMM_CONNECTION& third, const AMM_CONNECTION& n) {
  helix_debug_line("HELIX_GEN6: Remapping lutmask for %d oterm %s[%u] to %s[%u]", static_cast<int>(iopll->get_id()),
                   oport_name(third.oport_type), static_cast<unsigned>(third.src_index), oport_name(n.oport_type),
                   static_cast<unsigned>(n.src_index));
}

// The old connection's destination, which must be an IOPLL.
CDB_ATOM_NODE* rotated_input_iopll(const AMM_CONNECTION& old_connection) {
  // The null check comes first, so cdb_is_iopll is only asked about a real atom.
  if (!old_connection.dst_atom) LIB_INTERNAL_ERROR("old_connection.dst_atom != NULL");
  if (!cdb_is_iopll(old_connection.dst_atom)) LIB_INTERNAL_ERROR("old_connection.dst_atom->is_iopll()");
  return old_connection.dst_atom;
}

// The output-side counterpart: an output rotation moves the IOPLL's source end, so the source atom
// must be the IOPLL.
CDB_ATOM_NODE* rotated_output_iopll(const AMM_CONNECTION& old_connection) {
  if (!old_connection.src_atom) LIB_INTERNAL_ERROR("old_connection.src_atom != NULL");
  if (!cdb_is_iopll(old_connection.src_atom)) LIB_INTERNAL_ERROR("old_connection.src_atom->is_iopll()");
  return old_connection.src_atom;
}

// Same checks for an IOPLL handed in directly by the rotate helpers, which can also be called
// outside the callbacks.
void check_iopll(const CDB_ATOM_NODE* iopll) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!cdb_is_iopll(iopll)) LIB_INTERNAL_ERROR("iopll->is_iopll()");
}

// The step both output callbacks share: LUT masks follow a counter that moved within one
// output kind.
void remap_lutmask(PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& rotated, CDB_ATOM_NODE* iopll,
                   const AMM_CONNECTION& new_connection, const AMM_CONNECTION& third_connection,
                   AMM_ATOM_MOD_UTILITY& utility) {
  // Remapping happens only when the third connection has the same output kind as the new one at a
  // different index; third outclk[1] with new outclk[3] remaps from index 1 to 3, while a
  // different kind or the same index leaves the LUT masks alone.
  if (new_connection.oport_type != third_connection.oport_type ||
      new_connection.src_index == third_connection.src_index)
    return;
  debug_remapping_lutmask(iopll, third_connection, new_connection);
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  // With no current device, family 0 is passed on.
  const int family = device ? static_cast<int>(device->get_family_enum()) : 0;
  // The caller's map is passed in, so the plain and A2C paths each keep their own record of moved
  // counters.
  PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(
      utility, rotated, iopll, nullptr, third_connection.src_index, new_connection.src_index, family);
}

// Moves a counter-valued source selection from the old output's counter to the new one's.
void rotate_counter_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                        const AMM_CONNECTION& new_connection, int values, const char* valid_text,
                        const char* found_text) {
  // Only connections with a source atom on both sides have an output counter to move.
  if (!old_connection.src_atom || !new_connection.src_atom) return;
  check_iopll(iopll);
  const int value = helix_read_enum(iopll, attribute, valid_text);
  const int counter = helix_counter_of_src_enum(value);
  // The attribute is rewritten only if it currently selects the old output's counter: value 3 with
  // old loaden[1] (counter 3) qualifies, but with old outclk[2] it is left as is.
  if (counter < 0 || counter != helix_counter_of_oport(old_connection.oport_type, old_connection.src_index)) return;
  const int wanted = helix_counter_of_oport(new_connection.oport_type, new_connection.src_index);
  // Looks for the first value below values that names the wanted counter; because values 0 to 8
  // map to themselves, this is wanted itself when it lies within both ranges.
  for (int v = 0; v < values; ++v)
    if (helix_counter_of_src_enum(v) == wanted) {
      cga_current_interface()->set_enum_data(iopll, attribute, v);
      return;
    }
  // Reached only when the value range holds no value for the wanted counter, so the new connection
  // cannot be expressed in this attribute.
  LIB_INTERNAL_ERROR(found_text);
}

}  // namespace

bool HELIX_GEN6::alter_device() {
  // The profiling scope lives until the method returns, so it covers all three steps.
  helix_profile_bin bin("HELIX_GEN6::alter_device");
  // Rotators are created before extclk nodes are marked, and the device is dumped last so the dump
  // shows both.
  create_port_rotators();
  mark_all_extclk_nodes();
  dump_device("pll_alter_device");
  return true;
}

// Input rotators are always built. On the A2C path, disabling outclk rotation also drops lvds_clk
// and loaden, while extclk rotators exist only on this path and follow the other-port switch
// alone. The plain path ignores both switches and never rotates extclk.
void HELIX_GEN6::create_port_rotators() {
  create_input_rotators();
  if (use_a2c_for_rotation(m_family)) {
    if (!m_disable_outclk_rotation) {
      create_output_rotators(k_oport_outclk, k_outclk_width, helix_on_output_rotation_a2c);
      if (!m_disable_other_oport_rotation) {
        create_output_rotators(k_oport_lvds_clk, k_helix_gen6_pair_width, helix_on_output_rotation_a2c);
        create_output_rotators(k_oport_loaden, k_helix_gen6_pair_width, helix_on_output_rotation_a2c);
      }
    }
    if (!m_disable_other_oport_rotation)
      create_output_rotators(k_oport_extclk, k_helix_gen6_pair_width, helix_on_output_rotation_a2c);
  } else {
    create_output_rotators(k_oport_outclk, k_outclk_width, helix_on_output_rotation);
    create_output_rotators(k_oport_lvds_clk, k_helix_gen6_pair_width, helix_on_output_rotation);
    create_output_rotators(k_oport_loaden, k_helix_gen6_pair_width, helix_on_output_rotation);
  }
}

void HELIX_GEN6::create_input_rotators() {
  const PCC_INPUT_ROTATION_CALLBACK callback =
      use_a2c_for_rotation(m_family) ? helix_on_input_rotation_a2c : helix_on_input_rotation;
  static constexpr std::pair<int, int> k_inputs[] = {{k_iport_refclk, 0},  {k_iport_refclk, 1},
                                                     {k_iport_refclk, 2},  {k_iport_refclk, 3},
                                                     {k_iport_cascade, 0}, {k_iport_core_refclk, 0}};
  for (FPP_LOCATION* site : helix_gen6_sites(m_fpp_device)) {
    std::vector<FPP_RR_NODE*> nodes;
    std::vector<std::pair<int, int>> ports;
    nodes.reserve(std::size(k_inputs));
    ports.reserve(std::size(k_inputs));
    // An input with no routing node at this site is skipped, and ports is appended together with
    // nodes so the two stay aligned index for index.
    for (const auto& [port, index] : k_inputs) {
      const auto [type, symbol] = PCC_TRANSLATOR::get().iport_location_symbols(DEV_ELEMENT_IOPLL, port, index);
      FPP_LOCATION* port_location = site->ancestor(type);
      // A missing ancestor location means the translator and the device disagree, which is an
      // internal error; a missing node is not.
      if (!port_location) LIB_INTERNAL_ERROR("port_location != NULL");
      FPP_RR_NODE* node = port_location->rr_node(symbol);
      if (!node) continue;
      nodes.push_back(node);
      ports.emplace_back(port, index);
    }
    // A site with none of the six inputs gets no rotator.
    if (nodes.empty()) continue;
    PCC_PORT_ROTATION_UTIL* rotator =
        PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(m_atom_mod_utility, std::move(nodes), {site},
                                                           std::move(ports), callback);
    if (!rotator) LIB_INTERNAL_ERROR("rotator");
    add_input_rotator(rotator);
  }
}

// The rotator goes both into the list of input rotators and into m_owned_objects, alongside the
// output rotators.
void HELIX_GEN6::add_input_rotator(PCC_PORT_ROTATION_UTIL* rotator) {
  m_input_rotators.push_back(rotator);
  m_owned_objects.push_back(rotator);
}

// Unlike inputs, a missing output node is created, so every index from 0 to width-1 gets a node;
// nodes is empty only when width is zero or less.
void HELIX_GEN6::create_output_rotators(int port, int width, PCC_OUTPUT_ROTATION_CALLBACK callback) {
  for (FPP_LOCATION* site : helix_gen6_sites(m_fpp_device)) {
    std::vector<FPP_RR_NODE*> nodes;
    std::vector<std::pair<int, int>> ports;
    nodes.reserve(static_cast<std::size_t>(width));
    ports.reserve(static_cast<std::size_t>(width));
    for (int index = 0; index < width; ++index) {
      const auto [type, symbol] = PCC_TRANSLATOR::get().oport_location_symbols(DEV_ELEMENT_IOPLL, port, index);
      FPP_LOCATION* port_location = site->ancestor(type);
      if (!port_location) LIB_INTERNAL_ERROR("port_location != NULL");
      FPP_RR_NODE* node = port_location->rr_node(symbol);
      if (!node) node = FPP_RR_NODE::create(port_location, symbol, false, true);
      nodes.push_back(node);
      ports.emplace_back(port, index);
    }
    if (nodes.empty()) continue;
    // The parameter table travels with the rotator, which hands it and its row count to the
    // callback on each move.
    PCC_PORT_ROTATION_UTIL* rotator = PCC_PORT_ROTATION_UTIL::create_output_ports_rotator(
        m_atom_mod_utility, std::move(nodes), {site}, std::move(ports), helix_rotation_parameters,
        k_helix_rotation_parameter_rows, callback);
    if (!rotator) LIB_INTERNAL_ERROR("rotator");
    m_output_rotators.push_back(rotator);
    m_owned_objects.push_back(rotator);
  }
}

// Returns true for families outside the A2C list. For A2C families it returns true only when
// neither cell is of the IOPLL type, and a null cell counts as not an IOPLL.
bool HELIX_GEN6::restrict_rotation(const FPP_CELL* a, const FPP_CELL* b) const {
  if (!a2c_family(m_family)) return true;
  const bool a_iopll = a && a->type() == m_iopll;
  const bool b_iopll = b && b->type() == m_iopll;
  return !(a_iopll || b_iopll);
}

void HELIX_GEN6::mark_all_extclk_nodes() {
  // The config switch is off by default; turning it on skips all marking.
  if (cfg_is_on("helix_skip_removing_extclk_test", false)) return;
  const FPP_SYMBOL io_cluster = FPP_SYMBOL::lookup("IO_CLUSTER");
  if (io_cluster == FPP_NULL) LIB_INTERNAL_ERROR("IO_CLUSTER != FPP_NULL");
  const FPP_SYMBOL io_pad = FPP_SYMBOL::lookup("IO_PAD");
  if (io_pad == FPP_NULL) LIB_INTERNAL_ERROR("IO_PAD != FPP_NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  // For each IOPLL block's extclk outputs, walks back to the drivers of the extclk node and then
  // out to their other fanouts that sit in an IO_CLUSTER.
  for (int block : m_place_info->blocks_of_element(DEV_ELEMENT_IOPLL)) {
    for (int gid : get_blk_output_re_gids(block, k_oport_extclk)) {
      // An extclk output without a global id, or whose id has no routing node, is skipped.
      if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
      const FPP_RR_NODE* extclk_node = m_fpp_device->get_rr_node_by_payload(static_cast<unsigned>(gid));
      if (!extclk_node) continue;
      for (const FPP_RR_NODE* fanin : extclk_node->fanins()) {
        for (FPP_RR_NODE* node : fanin->fanouts()) {
          if (!(node->location()->type() == io_cluster)) continue;
          for (const FPP_LOCATION* child : node->location()->children()) {
            if (!(child->type() == io_pad)) continue;
            const int pad = static_cast<int>(child->payload());
            bool value = false;
            // A node is tagged only when the pad's extclk attribute reads successfully as false;
            // an unreadable attribute or a missing m_pad_info leaves it untagged. The tag is added
            // once for each qualifying pad.
            if (m_pad_info && m_pad_info->get_bool_attribute(pad, k_pad_attr_extclk, value) && !value)
              node->add_attribute(m_all_extclk);
          }
        }
      }
    }
  }
}

// Every clkin source attribute is rewritten first, then the dll source; each helper changes only a
// value that pointed at the old input.
void helix_on_input_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  CDB_ATOM_NODE* iopll = rotated_input_iopll(old_connection);
  debug_rotated_input(old_connection, new_connection);
  for (int attribute : k_enum_clkin_src) helix_rotate_clkin_src(iopll, attribute, old_connection, new_connection);
  helix_rotate_dll_src_on_input(iopll, k_enum_dll_src, old_connection, new_connection);
}

// The A2C path only checks that the destination is an IOPLL and logs the move; it changes no
// attribute.
void helix_on_input_rotation_a2c(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  rotated_input_iopll(old_connection);
  debug_rotated_input(old_connection, new_connection);
}

void helix_rotate_clkin_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                            const AMM_CONNECTION& new_connection) {
  // Only connections with a destination atom on both sides have an input to move.
  if (!old_connection.dst_atom || !new_connection.dst_atom) return;
  check_iopll(iopll);
  const int value = helix_read_enum(iopll, attribute, "clkin_src_enum_valid");
  // Example: moving refclk[1] to refclk[3] matches value 7, then the search below picks 9,
  // provided 9 is below k_clkin_src_values.
  if (helix_port_of_clkin_src(value) != std::pair{old_connection.iport_type, old_connection.dst_index}) return;
  for (int v = 0; v < k_clkin_src_values; ++v)
    if (helix_port_of_clkin_src(v) == std::pair{new_connection.iport_type, new_connection.dst_index}) {
      cga_current_interface()->set_enum_data(iopll, attribute, v);
      return;
    }
  LIB_INTERNAL_ERROR("clkin_src_enum != CDB_IOPLL_PLL_CLKIN_0_SRC_INVALID");
}

void helix_rotate_dll_src_on_input(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                                   const AMM_CONNECTION& new_connection) {
  if (!old_connection.dst_atom || !new_connection.dst_atom) return;
  check_iopll(iopll);
  const int value = helix_read_enum(iopll, attribute, "dll_src_enum_valid");
  // Only reference-clock inputs have a dll source value; a move to or from another input
  // kind leaves it alone.
  if (old_connection.iport_type != k_iport_refclk || new_connection.iport_type != k_iport_refclk) return;
  const int refclk = helix_refclk_of_dll_src(value);
  // Example: value 11 names refclk 1; with old refclk[1] and new refclk[2], the search below
  // writes 12.
  if (refclk < 0 || refclk != old_connection.dst_index) return;
  for (int v = 0; v < k_dll_src_values; ++v)
    if (helix_refclk_of_dll_src(v) == new_connection.dst_index) {
      cga_current_interface()->set_enum_data(iopll, attribute, v);
      return;
    }
  LIB_INTERNAL_ERROR("dll_src_enum != CDB_IOPLL_DLL_SRC_INVALID");
}

// Order of steps: check the IOPLL, copy counter parameters, remap LUT masks, then rewrite extclk
// and dll sources. A move between different output kinds is an internal error.
void helix_on_output_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                              const AMM_CONNECTION& third_connection,
                              const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
                              AMM_ATOM_MOD_UTILITY& utility) {
  CDB_ATOM_NODE* iopll = rotated_output_iopll(old_connection);
  debug_rotated_output(old_connection, new_connection);
  if (old_connection.oport_type != new_connection.oport_type)
    LIB_INTERNAL_ERROR("old_connection.oport_type == new_connection.oport_type");
  helix_rotate_counter_params(iopll, old_connection, new_connection, table, rows);
  remap_lutmask(g_rotated_counters, iopll, new_connection, third_connection, utility);
  for (int attribute : k_enum_extclk_src) helix_rotate_extclk_src(iopll, attribute, old_connection, new_connection);
  helix_rotate_dll_src_on_output(iopll, k_enum_dll_src, old_connection, new_connection);
}

// The table and row count are ignored; only the LUT masks are remapped, into the A2C map.
void helix_on_output_rotation_a2c(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                  const AMM_CONNECTION& third_connection,
                                  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO*, int, AMM_ATOM_MOD_UTILITY& utility) {
  CDB_ATOM_NODE* iopll = rotated_output_iopll(old_connection);
  debug_rotated_output(old_connection, new_connection);
  remap_lutmask(g_rotated_counters_a2c, iopll, new_connection, third_connection, utility);
}

void helix_rotate_counter_params(CDB_ATOM_NODE* atom, const AMM_CONNECTION& old_connection,
                                 const AMM_CONNECTION& new_connection,
                                 const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows) {
  if (!atom) LIB_INTERNAL_ERROR("atom != NULL");
  // Example: old lvds_clk[1] gives counter 2 and new lvds_clk[0] gives counter 0, so each row is
  // copied from counter 2 to counter 0.
  const int from = helix_counter_of_oport(old_connection.oport_type, old_connection.src_index);
  const int to = helix_counter_of_oport(new_connection.oport_type, new_connection.src_index);
  // A null table runs no rows; an unknown kind in the table is an internal error.
  for (int row = 0; table && row < rows; ++row) {
    const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& p = table[row];
    switch (p.kind) {
      case 0: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(atom, p.prefix, p.suffix, from, to); break;
      case 1: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_int_data(atom, p.prefix, p.suffix, from, to); break;
      case 2: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bool_data(atom, p.prefix, p.suffix, from, to); break;
      case 3: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(atom, p.prefix, p.suffix, from, to); break;
      default: LIB_INTERNAL_ERROR("Unsupported parameter type for output port rotation");
    }
  }
}

void helix_rotate_extclk_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                             const AMM_CONNECTION& new_connection) {
  // Extclk source values name counters directly (0 to 8), so the shared counter helper applies.
  rotate_counter_src(iopll, attribute, old_connection, new_connection, k_extclk_src_values, "extclk_src_enum_valid",
                     "extclk_src_enum != CDB_IOPLL_EXTCLK_CNT_SRC_INVALID");
}

// On outputs the dll source is read as a counter (0 to 8), whereas helix_rotate_dll_src_on_input
// reads the same attribute as a reference clock (10 to 13); a value in one range is never
// rewritten by the other helper.
void helix_rotate_dll_src_on_output(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                                    const AMM_CONNECTION& new_connection) {
  rotate_counter_src(iopll, attribute, old_connection, new_connection, k_dll_src_values, "dll_src_enum_valid",
                     "dll_src_enum != CDB_IOPLL_DLL_SRC_INVALID");
}
