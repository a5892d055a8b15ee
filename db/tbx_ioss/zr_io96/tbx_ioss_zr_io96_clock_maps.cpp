// The ZR IO96 timing handlers of the bank's clock blocks: the PHY clock tree, the tile
// controller, the SERDES DPA, the phase adjust of CPAs and tile controllers, and the IOPLL's
// registers.
#include <boost/regex.hpp>

#include <algorithm>
#include <iterator>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

namespace {

// Turns a pin name into the BCM symbol that the pin-mapping calls below take.
KSYM pin(const std::string& name) { return tbx_ioss_bcm_symbol(name); }

// Takes the path by value, so a caller that passes it with std::move has the extra levels appended
// to its own buffer, and the result is returned.
std::vector<std::string> plus(std::vector<std::string> path, std::initializer_list<const char*> more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

// ---- the phy-clock variants ----
// Each physical clock output is offered by two output kinds; the one the design connects is
// mapped, the other unmapped, so the timing model sees one driver per pin.
struct phy_clock_variant {
  // Output port kind on the atom. It is used both to size the port and to fetch each of its terms.
  int kind;
  // Base pin name. tbx_ioss_sized_pin_name combines it with the bit index for each term of a
  // multi-bit port.
  const char* pin;
  // Side group the variant belongs to. Groups 0/1 and 2/3 are the two alternatives of one side,
  // and select_phy_clock_variants pairs them with XOR 1.
  int group;
};
// Groups: 0 A1, 1 A2, 2 B1, 3 B2 (PHY clocks); 0 R1, 1 R2, 2 L1, 3 L2 (tile controllers).
constexpr phy_clock_variant k_phyclk_variants[] = {
    {k_oport_phyclk_to_lane_0, "m77__ioclknet48_phyclk_to_io12lane__phy_clk", 0},
    {k_oport_phyclk_early_a1, "m204__zrioclknet48_to_zrio12lane_0_1__phy_clk_local_early_right", 0},
    {k_oport_phyclk_late_a1, "m204__zrioclknet48_to_zrio12lane_0_1__phy_clk_local_late_right", 0},
    {k_oport_phyclk_to_lane_1, "m77__ioclknet48_phyclk_to_io12lane__phy_clk", 1},
    {k_oport_phyclk_early_a2, "m204__zrioclknet48_to_zrio12lane_0_1__phy_clk_local_early_right", 1},
    {k_oport_phyclk_late_a2, "m204__zrioclknet48_to_zrio12lane_0_1__phy_clk_local_late_right", 1},
    {k_oport_phyclk_to_lane_2, "m81__ioclknet48_phyclk_to_io12lane__phy_clk", 2},
    {k_oport_phyclk_early_b1, "m205__zrioclknet48_to_zrio12lane_2_3__phy_clk_local_early_left", 2},
    {k_oport_phyclk_late_b1, "m205__zrioclknet48_to_zrio12lane_2_3__phy_clk_local_late_left", 2},
    {k_oport_phyclk_to_lane_3, "m81__ioclknet48_phyclk_to_io12lane__phy_clk", 3},
    {k_oport_phyclk_early_b2, "m205__zrioclknet48_to_zrio12lane_2_3__phy_clk_local_early_left", 3},
    {k_oport_phyclk_late_b2, "m205__zrioclknet48_to_zrio12lane_2_3__phy_clk_local_late_left", 3},
};
// Same layout as k_phyclk_variants: each group holds one phase-clock kind and one DLL-clock kind.
constexpr phy_clock_variant k_tile_ctrl_variants[] = {
    {k_oport_tile_ctrl_phy_clk_phs_r1, "phy_clk_phs_right", 0}, {k_oport_tile_ctrl_dllclk_r1, "dllclk_right", 0},
    {k_oport_tile_ctrl_phy_clk_phs_r2, "phy_clk_phs_right", 1}, {k_oport_tile_ctrl_dllclk_r2, "dllclk_right", 1},
    {k_oport_tile_ctrl_phy_clk_phs_l1, "phy_clk_phs_left", 2},  {k_oport_tile_ctrl_dllclk_l1, "dllclk_left", 2},
    {k_oport_tile_ctrl_phy_clk_phs_l2, "phy_clk_phs_left", 3},  {k_oport_tile_ctrl_dllclk_l2, "dllclk_left", 3},
};

// `first_group` and `second_group` are the groups the design uses on each side (first side
// first); the other group of each side is unmapped.
template <std::size_t N>
void select_phy_clock_variants(const phy_clock_variant (&table)[N], int first_group, int second_group,
                               const CDB_ATOM_NODE* node, const TBX_CONFIG* target, TBX_PORT_MAP_DB* db,
                               TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // Node id used as the atom key for every map and unmap call in this function.
  const int id = static_cast<int>(node->get_id());
  // Visits every bit of every table entry in the given group. A port whose size is zero for this
  // atom type contributes no terms.
  const auto each_term = [&](int group, auto&& fn) {
    for (const phy_clock_variant& v : table)
      if (v.group == group)
        for (int i = 0; i < CUT_ATOM_UTIL::get_port_size(node->get_atom_type(), v.kind); ++i)
          fn(v, i, tbx_ioss_output(node, v.kind, i));
  };
  // The chosen groups are mapped only when a target configuration exists; without one, nothing is
  // mapped but the other groups are still unmapped below.
  for (const int group : {first_group, second_group})
    each_term(group, [&](const phy_clock_variant& v, int i, const CDB_ATOM_OTERM* term) {
      // A null target means the descendant configuration was not found, so there is no pin to map
      // to.
      if (target)
        tbx_ioss_map_oterm_to_pin(db, device, target, id, term, pin(tbx_ioss_sized_pin_name(node, v.kind, v.pin, i)),
                                  type);
    });
  // Groups come in pairs per side: 0/1 and 2/3.
  for (const int group : {first_group ^ 1, second_group ^ 1})
    each_term(group, [&](const phy_clock_variant&, int, const CDB_ATOM_OTERM* term) {
      // Example: first_group 1 and second_group 3 unmap groups 0 and 2. Unmapping runs even when
      // target is null.
      tbx_ioss_unmap_oterm(db, id, term, type);
    });
}

// One register whose pulse constraint is attached to a single port term of the phy-clock atom.
struct min_pulse_register {
  const char* name;
  // True means port is an input kind and the register binds to the input term. False means it
  // binds to the output term. The other term argument is passed as null.
  bool input;
  // Port kind looked up on the node, as an input or an output according to the input field.
  int port;
};
// Pulse registers 0, 1 and 7 to 10 sit on input ports; 2 to 6 sit on outputs that carry the UFI
// and lane phy clocks.
constexpr min_pulse_register k_min_pulse_registers[] = {
    {"phy_clk_min_pulse0", true, k_iport_phyclk_min_pulse0},
    {"phy_clk_min_pulse1", true, k_iport_phyclk_min_pulse1},
    {"phy_clk_min_pulse2", false, k_oport_phyclk_ufi_0},
    {"phy_clk_min_pulse3", false, k_oport_phyclk_ufi_1},
    {"phy_clk_min_pulse4", false, k_oport_phyclk_ufi_2},
    {"phy_clk_min_pulse5", false, k_oport_phyclk_to_lane_0},
    {"phy_clk_min_pulse6", false, k_oport_phyclk_to_lane_2},
    {"phy_clk_min_pulse7", true, k_iport_phyclk_min_pulse7},
    {"phy_clk_min_pulse8", true, k_iport_phyclk_min_pulse8},
    {"phy_clk_min_pulse9", true, k_iport_phyclk_min_pulse9},
    {"phy_clk_min_pulse10", true, k_iport_phyclk_min_pulse10},
};

}  // namespace

// ---- IO48_PHYCLK ----------------------------------------------------------------------------------------

void tbx_ioss_port_map_io48_phyclk(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // The view holds the atom's node for the rest of the function.
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  // This path keeps its "__": only "/" separates levels here.
  std::vector<std::string> path = tbx_ioss_split_path(stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id)));
  // Drops the last level, so x5/u4_2 is looked up under the parent of the atom's own instance.
  path.pop_back();
  // May be null. select_phy_clock_variants then skips mapping but still unmaps.
  const TBX_CONFIG* target = tbx_ioss_descendant(config, plus(std::move(path), {"x5", "u4_2"}));
  // If lane 0 output is connected, the A1 group (0) is the one mapped and A2 (1) is unmapped;
  // otherwise the reverse.
  const int side_a = tbx_ioss_oterm_is_connected(tbx_ioss_output(node, k_oport_phyclk_to_lane_0)) ? 0 : 1;
  // The B side tests the lane 3 output instead: connected selects B2 (3), unconnected selects B1
  // (2).
  const int side_b = tbx_ioss_oterm_is_connected(tbx_ioss_output(node, k_oport_phyclk_to_lane_3)) ? 3 : 2;
  // Phy-clock variant selection runs for every map type. Only the pulse registers below are
  // limited to timing.
  select_phy_clock_variants(k_phyclk_variants, side_a, side_b, node, target, db, type, device);
  // Pulse-register binding is timing-only, so other map types stop here.
  if (type != k_tbx_ioss_timing) return;
  // Each register is bound whether or not its term is connected.
  for (const min_pulse_register& r : k_min_pulse_registers)
    tbx_ioss_bind_register_to_term_port(db, node, r.input ? tbx_ioss_input(node, r.port) : nullptr,
                                        r.input ? nullptr : tbx_ioss_output(node, r.port), r.name);
}

// ---- TILE_CTRL (timing) -----------------------------------------------------------------------------------

bool tbx_ioss_tile_ctrl_has_core_activity(const CDB_ATOM_NODE* node) {
  // Any core-side input that is driven by logic is enough to count as core activity.
  for (const CDB_ATOM_ITERM* term : node->iterms())
    if (tbx_ioss_one_of(static_cast<int>(term->get_port_type()), k_iports_tile_ctrl_core) &&
        tbx_ioss_iterm_is_driven_by_logic(term))
      return true;
  // On the output side, any connected term whose usage is a core usage also counts. A node with
  // neither returns false.
  for (const CDB_ATOM_OTERM* term : node->oterms())
    if (tbx_ioss_one_of(static_cast<int>(term->get_any_usage_as()), k_ousages_tile_ctrl_core) &&
        tbx_ioss_oterm_is_connected(term))
      return true;
  return false;
}

// Maps the tile controller's clocks for a port-map type. The HMC phy clocks and the IO buffer
// inputs below are always handled as timing.
void tbx_ioss_port_map_tile_ctrl_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                        TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // Node of the atom; its terms decide which groups and registers are used.
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  // Rewritten BLC path of the atom; the DLL and HMC configurations are both looked up beneath it.
  const std::string rewritten = tbx_ioss_atom_blc_path_text(atom_id);
  // DLL configuration at <path>/u4_2/x0. It may be null, and it is passed on without a check.
  const TBX_CONFIG* dll = tbx_ioss_descendant(config, plus(tbx_ioss_split_path(rewritten), {"u4_2", "x0"}));
  KSYM_PATH hmc_path = tbx_ioss_split_to_symbols(rewritten, "/");
  hmc_path.push_back(tbx_ioss_bcm_symbol("u4_0"));
  hmc_path.push_back(tbx_ioss_bcm_symbol("x0"));
  // HMC configuration at <path>/u4_0/x0, found through a symbol path rather than string names.
  const TBX_CONFIG* hmc = config->get_child(hmc_path);
  // A missing HMC configuration is only logged. The release call below is then skipped for both
  // phy_clk bits.
  if (!hmc) tbx_ioss_debug_line("No configuration at '%s/u4_0/x0' below %s; its pins are skipped", rewritten.c_str(),
                                config->get_name().cname());
  // Right side: a connected R1 phase clock selects group 0, otherwise group 1.
  const int right = tbx_ioss_oterm_is_connected(tbx_ioss_output(node, k_oport_tile_ctrl_phy_clk_phs_r1)) ? 0 : 1;
  // Left side: a connected L2 phase clock selects group 3, otherwise group 2 (L1).
  const int left = tbx_ioss_oterm_is_connected(tbx_ioss_output(node, k_oport_tile_ctrl_phy_clk_phs_l2)) ? 3 : 2;
  select_phy_clock_variants(k_tile_ctrl_variants, right, left, node, dll, db, type, device);
  // DLL input clock register on the DLL configuration.
  tbx_ioss_bind_register_if(db, device, atom_id, dll, "dllclk_in", "dll_reg");
  // Computed once and shared by both phy_clk bits.
  const bool core_activity = tbx_ioss_tile_ctrl_has_core_activity(node);
  // Two HMC phy_clk bits, 0 and 1, each with its own register: hmc_reg0 or hmc_reg1.
  for (int n = 0; n < 2; ++n) {
    const std::string phy_clk = "phy_clk[" + std::to_string(n) + "]";
    // Bound only when this bit of the HMC clock input is connected and the tile controller has
    // core activity. Otherwise the pin is released.
    if (tbx_ioss_iterm_is_connected(tbx_ioss_input(node, k_iport_tile_ctrl_hmc_phy_clk, n)) && core_activity)
      tbx_ioss_bind_register_if(db, device, atom_id, hmc, phy_clk, "hmc_reg" + std::to_string(n));
    else if (hmc)
      tbx_ioss_release_pin(db, device, atom_id, hmc, pin(phy_clk));
  }
  // IO buffer inputs are mapped last, after every clock decision.
  tbx_ioss_map_tile_ctrl_io_buffer_inputs(node, config, db, device);
}

// Walks the node's inputs whose port kind lies in the inclusive IO-buffer range. Usable ones are
// mapped to the driving buffer's pad pin; all others are timing-unmapped.
void tbx_ioss_map_tile_ctrl_io_buffer_inputs(const CDB_ATOM_NODE* node, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                             const DBCM_DEVICE* device) {
  for (const CDB_ATOM_ITERM* term : node->iterms()) {
    const int kind = term->get_port_type();
    // Port kinds outside first..last, bounds included, are not IO-buffer inputs.
    if (kind < k_iport_tile_ctrl_io_buffer_first || kind > k_iport_tile_ctrl_io_buffer_last) continue;
    if (tbx_ioss_iterm_is_usable(term)) tbx_ioss_map_io_buffer_input(node, term, config, db, device);
    else tbx_ioss_timing_unmap_iterm(db, static_cast<int>(node->get_id()), term);
  }
}

// Maps one tile-controller input to the result-output pin of the IO buffer that drives it, for
// timing only.
void tbx_ioss_map_io_buffer_input(const CDB_ATOM_NODE* node, const CDB_ATOM_ITERM* term, const TBX_CONFIG* config,
                                  TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device) {
  // A missing source or source atom leaves the input unmapped, with a debug line only.
  const CDB_ATOM_OTERM* source = term->get_source(1);
  const CDB_ATOM_NODE* buffer = source ? source->get_atom() : nullptr;
  if (!buffer) {
    tbx_ioss_debug_line("Input %s[%d] of atom %u has no driving IO buffer; not mapped", term->get_port_symbol().cname(),
                        term->get_port_index(), node->get_id());
    return;
  }
  // Wrapper path of the buffer together with its index text, which becomes the pin suffix.
  const tbx_ioss_wrapper_path path = tbx_ioss_gpio_wrapper_path(buffer->get_id(), "io_buf_index_str");
  const TBX_CONFIG* buffer_config = tbx_ioss_descendant(config, tbx_ioss_split_legacy_buffer_path(path.path, true));
  // No configuration for the buffer: the input is left unmapped without a message.
  if (!buffer_config) return;
  // If the buffer's pair input is connected, the DQS result pin is used. Otherwise the buffer
  // index picks the pin; an index of "3" gives "pad_resout3".
  const std::string pin_name =
      tbx_ioss_iterm_is_connected(tbx_ioss_input(buffer, k_iport_ibuf_pair)) ? "pad_resout0_dqs"
                                                                             : "pad_resout" + path.index;
  tbx_ioss_map_iterm_to_pin(db, device, buffer_config, static_cast<int>(node->get_id()), term, pin(pin_name),
                            k_tbx_ioss_timing);
}

// ---- IO_SERDES_DPA -----------------------------------------------------------------------------------------

void tbx_ioss_port_map_serdes_dpa(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  const DBCM_DEVICE* device) {
  // Binds the SERDES DPA clock registers according to its mode and clock select, then releases the
  // phy-clock pins on the write path, data buffer and HMC around it.
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const std::string rewritten = tbx_ioss_atom_blc_path_text(atom_id);
  // The DPA's own configuration is required. Its absence is an internal error.
  const TBX_CONFIG* serdes_dpa_config = config->get_descendant(tbx_ioss_split_path(rewritten));
  if (!serdes_dpa_config) LIB_INTERNAL_ERROR("serdes_dpa_config");
  const int mode = tbx_ioss_enum_attribute(node, k_attr_dpa_mode);
  const int clock_select = tbx_ioss_enum_attribute(node, k_attr_dpa_clock_select);
  // Both helpers act on serdes_dpa_config only.
  const auto bind = [&](const char* pin_name, const char* reg) {
    tbx_ioss_bind_register(db, device, atom_id, serdes_dpa_config, pin_name, reg);
  };
  const auto release = [&](std::initializer_list<const char*> pins) {
    tbx_ioss_release_pins_if(db, device, atom_id, serdes_dpa_config, pins);
  };
  // In any mode except unused, exactly one fclk/loaden index is bound and the other index is
  // released.
  if (mode != k_dpa_mode_unused) {
    // Any mode other than TX, including the DPA-clocks mode, uses the RX register names.
    const bool tx = mode == k_dpa_mode_tx;
    const char* reg = tx ? "tx_internal_reg" : "rx_internal_reg";
    const char* reg2 = tx ? "tx_internal_reg2" : "rx_internal_reg2";
    // Index 0 selected binds fclk_in[0]/loaden_in[0] and releases index 1. Any other select value
    // does the reverse.
    if (clock_select == k_dpa_clock_select_index0) {
      bind("fclk_in[0]", reg);
      bind("loaden_in[0]", reg2);
      release({"fclk_in[1]", "loaden_in[1]"});
    } else {
      bind("fclk_in[1]", reg);
      bind("loaden_in[1]", reg2);
      release({"fclk_in[0]", "loaden_in[0]"});
    }
    // The four DPA clock pins are released here only in the TX/RX modes.
    if (mode != k_dpa_mode_dpa_clocks) release({"crnt_clk", "n_crnt_clk", "next_clk", "n_next_clk"});
  }
  // In DPA-clocks mode this binds them after the fclk pair. In unused mode only these four are
  // bound, and the fclk/loaden pins are left untouched.
  if (mode == k_dpa_mode_dpa_clocks || mode == k_dpa_mode_unused) {
    bind("crnt_clk", "dpa_reg");
    bind("n_crnt_clk", "dpa_reg2");
    bind("next_clk", "dpa_next_reg");
    bind("n_next_clk", "dpa_next_reg2");
  }

  // The write path and PHY clocks around the SERDES.
  static const boost::regex k_block_index("ioserdesdpa_(\\d)");
  // One digit after the ioserdesdpa_ prefix. For example, "ioserdesdpa_2" yields "2" and the write
  // path "ioereg_top_2_/ioereg_pnr_x2/write_path".
  const std::string d = tbx_ioss_first_capture(rewritten, k_block_index);
  // The lane is the DPA configuration's parent. The write path, the data buffer and the tile are
  // all found from it.
  const TBX_CONFIG* lane = serdes_dpa_config->get_parent();
  const TBX_CONFIG* ioereg_config =
      lane ? lane->get_descendant({"ioereg_top_" + d + "_", "ioereg_pnr_x2", "write_path"}) : nullptr;
  if (!ioereg_config) LIB_INTERNAL_ERROR("ioereg_config");
  // lane is non-null here, because a null lane would have failed the write-path check just above.
  const TBX_CONFIG* data_buffer_config = lane->get_child(pin("data_buffer"));
  if (!data_buffer_config) LIB_INTERNAL_ERROR("data_buffer_config");
  const TBX_CONFIG* io48tile_config = lane;
  // Climbs three levels from the lane to the tile. A missing level at any step ends the walk with
  // null and an internal error.
  for (int up = 0; up < 3 && io48tile_config; ++up) io48tile_config = io48tile_config->get_parent();
  if (!io48tile_config) LIB_INTERNAL_ERROR("io48tile_config");
  const TBX_CONFIG* iohmc_config = io48tile_config->get_descendant({"x5", "u4_0", "x0"});
  if (!iohmc_config) LIB_INTERNAL_ERROR("iohmc_config");
  // These releases run in every mode, unused included.
  tbx_ioss_release_pins_if(db, device, atom_id, ioereg_config, {"phy_clk_lane_tmux_p", "phy_clk_lane_tmux_n"});
  tbx_ioss_release_pins_if(db, device, atom_id, data_buffer_config, {"phy_clk[0]", "phy_clk[1]"});
  tbx_ioss_release_pins_if(db, device, atom_id, iohmc_config, {"phy_clk[0]", "phy_clk[1]"});
}

// ---- phase adjust of CPAs and tile controllers ---------------------------------------------------------------

void tbx_ioss_port_map_phase_adjust(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    const DBCM_DEVICE* device) {
  // Maps the phase-adjust registers of a CPA or a tile controller. For a tile controller, the
  // phase-adjust block sits at u1_0/x0 below the atom's path.
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const std::string rewritten = tbx_ioss_atom_blc_path_text(atom_id);
  tbx_ioss_debug_line("tile ctrl blc path '%s'", rewritten.c_str());
  namespace basic = tbx_sym::g2::basic;
  const bool tile_ctrl = view->get_basic_type() == basic::TILE_CTRL;
  std::vector<std::string> path = tbx_ioss_split_path(rewritten);
  if (tile_ctrl) path = plus(std::move(path), {"u1_0", "x0"});
  const TBX_CONFIG* cpa_config = config->get_descendant(path);
  if (!cpa_config) LIB_INTERNAL_ERROR("cpa_config");
  // Instance id of the phase-adjust configuration. Every register mapping below uses it as the
  // element.
  const int element = cpa_config->get_instance_id();
  if (!tile_ctrl && !(view->get_basic_type() == basic::CPA))
    LIB_INTERNAL_ERROR("atom_node->get_basic_type() == BASIC_ATOM_TYPE_SYMBOL(\"CPA\")");
  // Enable and core-clock ports come from the tile-controller or CPA port kinds, according to the
  // atom type.
  const CDB_ATOM_ITERM* enable = tbx_ioss_input(node, tile_ctrl ? k_iport_tile_ctrl_pa_enable : k_iport_cpa_pa_enable);
  const int clock_port = tile_ctrl ? k_iport_tile_ctrl_core_clk : k_iport_cpa_core_clk;
  const auto map = [&](const char* reg, const char* pin_path, bool bind) {
    tbx_ioss_map_register_port(reg, pin_path, atom_id, element, db, device, bind);
  };
  // Two channels, 0 and 1. Channel n is used when bit n of the core clock input is connected.
  for (int channel = 0; channel < 2; ++channel) {
    const std::string c = std::to_string(channel);
    const std::string core_reg = "pa_feedback_div_core" + c + "_reg";
    const std::string periph_reg = "pa_feedback_div_periph" + c + "_reg";
    const std::string core_path = "xio_phase_adjust/xio_pa_feedback_div_c" + c + "/clk_in";
    const std::string periph_path = "xio_phase_adjust/xio_pa_feedback_div_p" + c;
    const bool used = tbx_ioss_iterm_is_connected(tbx_ioss_input(node, clock_port, channel));
    // The core and periphery divider registers are always mapped, with the channel's used flag as
    // the bind argument.
    map(core_reg.c_str(), core_path.c_str(), used);
    map(periph_reg.c_str(), (periph_path + "/clk_in").c_str(), used);
    // The phase-detect register is mapped only for a used channel: pa_pd for channel 0, pa_pd2 for
    // channel 1.
    if (used) map(channel == 0 ? "pa_pd" : "pa_pd2", (periph_path + "/clk_out_p").c_str(), true);
  }
  const CDB_ATOM_ITERM* clock0 = tbx_ioss_input(node, clock_port, 0);
  // Core clock bit 0 is traced to its top-level source only when the enable input is connected and
  // bit 0 is usable.
  if (tbx_ioss_iterm_is_connected(enable) && tbx_ioss_iterm_is_usable(clock0))
    tbx_ioss_map_iterm_to_top_level_source(config, db, k_tbx_ioss_timing, device, clock0);
  map("pa_pnr_reg", "phy_clk_phs[0]", true);
  map("fifo_ptr_reg", "core_clk_in[0]", true);
  // The four phase-align clock inputs are mapped with no register name and bind false.
  for (const char* pin_path : {"xio_phase_align_pnr/periphery_clk_in[0]", "xio_phase_align_pnr/periphery_clk_in[1]",
                               "xio_phase_align_pnr/core_clk_in[0]", "xio_phase_align_pnr/core_clk_in[1]"})
    map("", pin_path, false);
}

// ---- IOPLL registers ----------------------------------------------------------------------------------------

namespace {
// One IOPLL output counter: the boolean attribute saying it is in use, its register name and its
// VCO-phase pin.
struct counter_register {
  int attribute;
  const char* name;
  const char* pin_path;
};
// Counters c0 to c8, in index order. The four-counter IOPLL type uses only the first four entries.
constexpr counter_register k_output_counters[] = {
    {k_attr_iopll_c0_in_use, "c0cntr_reg", "xiopll_custom/xccnt_iopll0/vcoph[0]"},
    {k_attr_iopll_c1_in_use, "c1cntr_reg", "xiopll_custom/xccnt_iopll1/vcoph[0]"},
    {k_attr_iopll_c2_in_use, "c2cntr_reg", "xiopll_custom/xccnt_iopll2/vcoph[0]"},
    {k_attr_iopll_c3_in_use, "c3cntr_reg", "xiopll_custom/xccnt_iopll3/vcoph[0]"},
    {k_attr_iopll_c4_in_use, "c4cntr_reg", "xiopll_custom/xccnt_iopll4/vcoph[0]"},
    {k_attr_iopll_c5_in_use, "c5cntr_reg", "xiopll_custom/xccnt_iopll5/vcoph[0]"},
    {k_attr_iopll_c6_in_use, "c6cntr_reg", "xiopll_custom/xccnt_iopll6/vcoph[0]"},
    {k_attr_iopll_c7_in_use, "c7cntr_reg", "xiopll_custom/xccnt_iopll7/vcoph[0]"},
    {k_attr_iopll_c8_in_use, "c8cntr_reg", "xiopll_custom/xccnt_iopll8/vcoph[0]"},
};
}  // namespace

void tbx_ioss_port_map_iopll(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                             const DBCM_DEVICE* device) {
  // The IOPLL configuration is required. It also supplies the element id for every register
  // mapping.
  const TBX_CONFIG* iopll_config = config->get_descendant(tbx_ioss_atom_block_path(atom_id));
  if (!iopll_config) LIB_INTERNAL_ERROR("iopll_config");
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const int element = iopll_config->get_instance_id();
  const auto map = [&](const char* reg, const char* pin_path, bool bind) {
    tbx_ioss_map_register_port(reg, pin_path, atom_id, element, db, device, bind);
  };
  // External feedback (fbclk A or B) takes the M-counter register from the feedback pin and maps
  // the M-counter VCO phase with no register. Any other feedback mode puts the register on the VCO
  // phase.
  const int feedback = tbx_ioss_enum_attribute(node, CGA_ENUM_IOPLL_FEEDBACK);
  if (feedback == k_iopll_feedback_fbclk_a || feedback == k_iopll_feedback_fbclk_b) {
    map("mcntr_reg", "xiopll_custom/xiopll_core/xmcnt_iopll/fbclk_mcnt", true);
    map("", "xiopll_custom/xiopll_core/xmcnt_iopll/vcoph[0]", false);
  } else {
    map("mcntr_reg", "xiopll_custom/xiopll_core/xmcnt_iopll/vcoph[0]", true);
  }
  map("ncntr_reg", "xiopll_custom/xiopll_core/xncnt_iopll/clk", true);
  // Core reference clock is true if either clock-input source is set to core.
  const bool core_refclk = tbx_ioss_enum_attribute(node, k_attr_iopll_clkin_src_0) == k_iopll_clkin_src_core ||
                           tbx_ioss_enum_attribute(node, k_attr_iopll_clkin_src_1) == k_iopll_clkin_src_core;
  // Without a core reference clock, coreclkin is mapped with an empty register name and bind
  // false.
  map(core_refclk ? "pll_refclk_reg" : "", "coreclkin", core_refclk);
  map("pll_vco_min_pulse", "xiopll_custom/xiopll_core/vcoph[0]", true);
  map("pll_feedback_reg", "xiopll_custom/xiopll_core/xfb/clkout", true);
  map("pll_lock_reg", "xfpll_ctrl/lock", true);
  map("pll_e_reg", "xiopll_custom/xiopll_core/xncnt_iopll/clkout", true);
  map("pll_ctrl_reg", "xfpll_ctrl/pllrefclk", true);
  // The DPRIO register is bound only when the DPRIO clock input is usable.
  const bool dprio = tbx_ioss_iterm_is_usable(tbx_ioss_input(node, k_iport_iopll_dprio_clk));
  map(dprio ? "pll_dprio_reg" : "", "xdprio_dps_iopll/core_pwy_clk", dprio);
  // All nine in-use flags are read, even when only four counters get mapped.
  bool in_use[std::size(k_output_counters)];
  for (std::size_t n = 0; n < std::size(k_output_counters); ++n)
    in_use[n] = tbx_ioss_bool_attribute(node, k_output_counters[n].attribute);
  const bool four = tbx_ioss_enum_attribute(node, k_attr_iopll_type) == k_iopll_type_four_counters;
  // Four-counter type: counters c4 to c8 are not mapped at all, neither bound nor unbound.
  const std::size_t counters = four ? 4 : std::size(k_output_counters);
  for (std::size_t n = 0; n < counters; ++n) map(k_output_counters[n].name, k_output_counters[n].pin_path, in_use[n]);
  map("pll_so_reg0", "xiopll_custom/xclkin_sw/xpm_pll_so/clk[0]", true);
  // Second switchover clock register is bound if either of its two attributes is set.
  map("pll_so_reg1", "xiopll_custom/xclkin_sw/xpm_pll_so/clk[1]",
      tbx_ioss_bool_attribute(node, k_attr_iopll_so_clk1_a) || tbx_ioss_bool_attribute(node, k_attr_iopll_so_clk1_b));
}
