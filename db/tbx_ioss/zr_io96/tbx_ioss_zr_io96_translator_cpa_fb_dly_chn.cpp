/*
 * Sets the feedback gate delay, its selector and the feedback path of the phase-adjust blocks
 * below each CPA or tile-controller atom that a descriptor's predicate accepts. For each such
 * atom, tbx_ioss_set_cpa_feedback_delay_chain takes the UFI mode from the atom's own clock loop,
 * the core interface from where its routed output lands, and the IO48 tile from its block path,
 * then maps the three to a gate and path symbol pair. The descriptors and the setting texts are
 * process-wide objects that tbx_ioss_build_cpa_fb_dly_chn_statics must construct before any
 * descriptor is fetched or the pass runs, and tbx_ioss_destroy_cpa_fb_dly_chn_statics tears down
 * afterwards. Each decision is logged when the verbose debug flag is on.
 */
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_cpa_fb_dly_chn.h"

#include <initializer_list>
#include <unordered_set>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_ufi_reset.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/hdb.h"

namespace {
// Outputs of the source clock atom that the first hop of the candidate search follows.
constexpr int k_source_outputs[] = {k_oport_loaden, k_oport_lvds_clk};
// Indices tried on each of those ports; an index with no term is skipped.
constexpr int k_source_output_indices = 2;
// Outputs that the second hop follows, from each first-hop atom toward the DPAs.
constexpr int k_dpa_feeds[] = {k_oport_phyclk_to_lane_0, k_oport_phyclk_to_lane_1, k_oport_phyclk_to_lane_2,
                                k_oport_phyclk_to_lane_3};
// Indices tried on each second-hop port; indices without a term add nothing.
constexpr int k_dpa_feed_indices = 5;

// Instance paths and setting names that the pass writes; the instance paths are appended to the
// atom's block path plus the descriptor's sub path.
struct fb_dly_chn_texts {
  std::string gate_instance = "xio_phase_adjust/xio_pa_feedback_gate_0";
  std::string path_instance = "xio_phase_adjust/xio_pa_feedback_path_0";
  std::string gate = "a_rbpa_feedback_gate";
  std::string gate_sel = "a_rbpa_feedback_gate_sel";
  std::string path = "a_rbpa_feedback_path";
  std::string gate_skew_periphery = "GATE_SKEW_PERIPHERY";
};

// Constructed and destroyed only by the build and destroy calls below, not during static
// initialisation.
constinit lib::static_object<fb_dly_chn_texts> g_texts;
constinit lib::static_object<CPA_FB_DLY_CHN_DESCRIPTOR> g_tile_ctrl_descriptor;
constinit lib::static_object<CPA_FB_DLY_CHN_DESCRIPTOR> g_cpa_descriptor;

// Wrapper that lets the kind test fit the descriptor's plain function-pointer predicate.
bool is_tile_ctrl(const CDB_ATOM_NODE* atom) { return cdb_is_tile_ctrl(atom); }

// Names used only in debug output; values outside the enum print UNKNOWN.
const char* mode_name(int mode) {
  switch (mode) {
    case k_cpa_no_ufi: return "NO_UFI";
    case k_cpa_bypass: return "BYPASS";
    case k_cpa_fifo: return "FIFO";
    default: return "UNKNOWN";
  }
}
const char* core_interface_name(int core_interface) {
  switch (core_interface) {
    case k_cpa_core_none: return "NONE";
    case k_cpa_core_mpfe: return "MPFE";
    case k_cpa_core_io_spacer: return "IO_SPACER";
    default: return "UNKNOWN";
  }
}
const char* location_name(int location) {
  switch (location) {
    case k_cpa_io48_top: return "TOP";
    case k_cpa_io48_bottom: return "BOTTOM";
    default: return "UNKNOWN";
  }
}

// Logs only when the verbose flag is on, but callers' arguments are still evaluated, so every call
// site pays for building them.
template <class... Args>
void verbose_line(const char* format, const Args&... args) {
  if (tbx_ioss_cpa_feedback_delay_chain_verbose_debug) tbx_ioss_debug_line(format, args...);
}

// Looks the name up in the BCM namespace on every call; nothing is cached here.
KSYM bcm(const std::string& name) { return KSYM::use(ksym_ns::BCM, name.c_str()); }

// The atoms that the atom's outputs of those kinds (indices below `indices`) reach through
// the hierarchy; missing terms are skipped.
void add_fanout_atoms(const CDB_ATOM_NODE* atom, std::initializer_list<int> ports, int indices,
                      std::unordered_set<const CDB_ATOM_NODE*>& atoms) {
  // Each port is tried at indices 0 to indices-1; the set keeps a reached atom once, however many
  // terms lead to it.
  for (int port : ports)
    for (int index = 0; index < indices; ++index)
      if (const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, index))
        for (const CDB_ATOM_ITERM* input : cdb_atom_fanout(term, 1)) atoms.insert(input->get_atom());
}
}  // namespace

void tbx_ioss_build_cpa_fb_dly_chn_statics() {
  g_texts.construct();
  // Tile controllers use their tile-control output and core-clock input, and their blocks lie
  // under "u1_0/x0/", so a block path P gives "P/u1_0/x0/xio_phase_adjust/xio_pa_feedback_gate_0".
  g_tile_ctrl_descriptor.construct(CPA_FB_DLY_CHN_DESCRIPTOR{k_oport_tile_ctrl_out, k_iport_tile_ctrl_core_clk,
                                                             is_tile_ctrl, std::string("u1_0/x0") + "/"});
  // CPAs use the CPA output and core-clock input, are filtered by the DPA search, and have their
  // phase-adjust blocks directly under their block path.
  g_cpa_descriptor.construct(
      CPA_FB_DLY_CHN_DESCRIPTOR{k_oport_cpa_out, k_iport_cpa_core_clk, tbx_ioss_cpa_delay_chain_candidate, ""});
}

void tbx_ioss_destroy_cpa_fb_dly_chn_statics() {
  // Teardown runs in the reverse order of construction.
  g_cpa_descriptor.destroy();
  g_tile_ctrl_descriptor.destroy();
  g_texts.destroy();
}

// The reference is good only between the build and destroy calls.
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_tile_ctrl_fb_dly_chn_descriptor() { return *g_tile_ctrl_descriptor.get(); }
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_cpa_fb_dly_chn_descriptor() { return *g_cpa_descriptor.get(); }

// FIFO when the atom clocks itself and one of its first two outputs feeds a UFI in FIFO
// mode; BYPASS when it clocks itself otherwise. A clock input the host holds to have no
// source of its own clocks nothing.
int tbx_ioss_cpa_ufi_mode(const CDB_ATOM_NODE* atom, const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor) {
  // Stays NO_UFI unless the atom's clock input is driven from the atom itself.
  int mode = k_cpa_no_ufi;
  const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{descriptor.in_port}, 0);
  // An unconnected or sourceless input gives no source, which leaves the mode at NO_UFI.
  const CDB_ATOM_OTERM* source =
      input && input->is_connected() && !input->is_sourceless() ? input->get_source(1) : nullptr;
  // Self-clocked: the driving output belongs to this same atom, so the mode is at least BYPASS.
  if (source && source->get_atom()->get_id() == atom->get_id()) {
    mode = k_cpa_bypass;
    // Tries output indices 0 and 1 and stops at the first one that reaches a UFI in FIFO mode.
    for (int index = 0; index < 2 && mode != k_cpa_fifo; ++index) {
      const CDB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{descriptor.out_port}, index);
      if (cdb_is_connected(out, 1) && tbx_ioss_fanout_ufi_in_fifo_mode(out)) mode = k_cpa_fifo;
    }
  }
  verbose_line("CPA_FB_DLY_CHN: UFI_MODE of %s is %s",
               HDB_INSTANCE_NAME(atom->get_instance_name()).get_short_hpath(false).c_str(), mode_name(mode));
  return mode;
}

int tbx_ioss_cpa_core_interface(const TBX_CONFIG* config, const DBCM_CHIP* chip, const CDB_ATOM_NODE* atom,
                                const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor) {
  // Banks whose intent name contains "pio_0_" keep NONE and skip the route lookup.
  const std::string name = tbx_ioss_intent_name(config, chip);
  int core_interface = k_cpa_core_none;
  if (name.find("pio_0_") == std::string::npos) {
    const DYGR_ROUTE_INFO& info = *tbx_ioss_current_route_info();
    const TBX_BLC_WALKER* walker = config->get_blc_walker();
    // Translating the port needs the walker; a record without one is an internal error.
    if (!walker) LIB_INTERNAL_ERROR("blc_walker != nullptr");
    // Global id of output index 0 of the descriptor's output port at the atom's location; forward
    // translation follows it to the port it reaches, and that port's device element decides the
    // answer.
    const int port = info.get_output_port_gid(atom->get_location_index(), descriptor.out_port, 0);
    const int core = walker->perform_forward_port_translation(port);
    // Any element other than MPFE counts as IO spacer.
    core_interface =
        info.get_dev_element_from_gid(core) == DEV_ELEMENT_MPFE ? k_cpa_core_mpfe : k_cpa_core_io_spacer;
  }
  lib::costly_debug_line(tbx_ioss_cpa_feedback_delay_chain_verbose_debug, [&] {
    return lib::sprintf_text("CPA_FB_DLY_CHN: CORE_INTERFACE of %s is %s", name.c_str(),
                             core_interface_name(core_interface));
  });
  return core_interface;
}

int tbx_ioss_cpa_io48_location(const CDB_ATOM_NODE* atom) {
  const std::string path = tbx_ioss_atom_blc_path(atom);
  // Only a path containing "io48tile_top" is TOP; every other path, including one that names
  // neither tile, is BOTTOM.
  const int location = path.find("io48tile_top") != std::string::npos ? k_cpa_io48_top : k_cpa_io48_bottom;
  verbose_line("CPA_FB_DLY_CHN: IO48_LOCATION of %s is %s", path.c_str(), location_name(location));
  return location;
}

std::pair<KSYM, KSYM> tbx_ioss_cpa_feedback_values(int mode, int core_interface, int location) {
  const bool top = location == k_cpa_io48_top;
  // FIFO, and NO_UFI if passed in, give gate DLY_3 with path 2 on top, and DLY_2 with path 0 on
  // the bottom.
  if (mode == k_cpa_fifo || mode == k_cpa_no_ufi)
    return {bcm(top ? "FEEDBACK_GATE_DLY_3" : "FEEDBACK_GATE_DLY_2"), bcm(top ? "FEEDBACK_PATH_2" : "FEEDBACK_PATH_0")};
  // BYPASS with no core interface gives gate DLY_15 on top and DLY_2 on the bottom, with path 3 on
  // both.
  if (mode == k_cpa_bypass && core_interface == k_cpa_core_none)
    return {bcm(top ? "FEEDBACK_GATE_DLY_15" : "FEEDBACK_GATE_DLY_2"), bcm("FEEDBACK_PATH_3")};
  // BYPASS toward MPFE or IO spacer, and any other combination, gives gate DLY_15 on top and DLY_4
  // on the bottom, with path 3.
  return {bcm(top ? "FEEDBACK_GATE_DLY_15" : "FEEDBACK_GATE_DLY_4"), bcm("FEEDBACK_PATH_3")};
}

bool tbx_ioss_cpa_delay_chain_candidate(const CDB_ATOM_NODE* atom) {
  if (!cdb_is_cpa(atom)) return false;
  // The search starts from whatever drives the CPA's phase-clock input; with no driver the CPA is
  // no candidate.
  const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_phy_clk_phs}, 0);
  const CDB_ATOM_OTERM* source = clock ? clock->get_source(1) : nullptr;
  if (!source) return false;
  std::unordered_set<const CDB_ATOM_NODE*> first_hop;
  // First hop: atoms reached from the source's loaden and LVDS clock outputs.
  add_fanout_atoms(source->get_atom(), {k_source_outputs[0], k_source_outputs[1]}, k_source_output_indices, first_hop);
  for (const CDB_ATOM_NODE* hop : first_hop) {
    std::unordered_set<const CDB_ATOM_NODE*> second_hop;
    // Second hop: atoms reached from each first-hop atom's four lane phy-clock outputs.
    add_fanout_atoms(hop, {k_dpa_feeds[0], k_dpa_feeds[1], k_dpa_feeds[2], k_dpa_feeds[3]}, k_dpa_feed_indices,
                     second_hop);
    for (const CDB_ATOM_NODE* dpa : second_hop) {
      if (!cdb_is_io_serdes_dpa(dpa)) continue;
      int mode = 0;
      // Every DPA reached must carry the mode enum; a missing one is an internal error, not a DPA
      // treated as unused.
      const bool enum_valid = cga_current_interface()->get_enum_data(dpa, k_attr_dpa_mode, &mode);
      if (!enum_valid) LIB_INTERNAL_ERROR("enum_valid");
      // One DPA in any mode other than unused is enough.
      if (mode != k_dpa_mode_unused) return true;
    }
  }
  return false;
}

void tbx_ioss_set_cpa_feedback_delay_chain(TBX_CONFIG* config, DBCM_CHIP* chip,
                                           const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  // Runs on trait-58 devices, and on other devices only when the rev-A enable flag is set.
  if (!tbx_ioss_base_device_trait_58() && !tbx_ioss_enable_cpa_delay_chain_setting_on_reva) return;
  const fb_dly_chn_texts& texts = *g_texts.get();
  for (unsigned atom_id : *config) {
    const CDB_ATOM_NODE* atom = tbx_ioss_atom_view(config, atom_id)->get_node();
    // The descriptor picks the atoms: tile controllers for one descriptor, DPA-fed CPAs for the
    // other.
    if (!descriptor.predicate(atom)) continue;
    const int mode = tbx_ioss_cpa_ufi_mode(atom, descriptor);
    // NO_UFI atoms are skipped before the route lookup, and their blocks get no write.
    if (mode == k_cpa_no_ufi) continue;
    const int core_interface = tbx_ioss_cpa_core_interface(config, chip, atom, descriptor);
    const int location = tbx_ioss_cpa_io48_location(atom);
    const auto [gate, path] = tbx_ioss_cpa_feedback_values(mode, core_interface, location);
    // For the CPA descriptor, a block path P gives the base "P/" and the gate instance
    // "P/xio_phase_adjust/xio_pa_feedback_gate_0".
    const std::string base = tbx_ioss_atom_blc_path(atom) + "/" + descriptor.sub_path;
    // The gate instance gets its selector set to GATE_SKEW_PERIPHERY as well as its delay; the
    // path value goes on the separate path instance.
    tbx_ioss_set_instance_setting(config, chip, base + texts.gate_instance, bcm(texts.gate_sel),
                                  bcm(texts.gate_skew_periphery));
    tbx_ioss_set_instance_setting(config, chip, base + texts.gate_instance, bcm(texts.gate), gate);
    tbx_ioss_set_instance_setting(config, chip, base + texts.path_instance, bcm(texts.path), path);
  }
}
