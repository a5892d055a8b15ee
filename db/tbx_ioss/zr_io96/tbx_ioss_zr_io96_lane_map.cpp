// The ZR IO96 timing handler of IO_12_LANE atoms: register bindings, pin releases and arc
// cuts of the lane's hardware blocks, and the read samplers of the IO registers its DQS
// inputs come from.
#include <boost/regex.hpp>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/runtime/ktl.h"

namespace {

// Appends n in decimal to base, e.g. indexed("ioereg_top_", 3) yields "ioereg_top_3"; callers add
// any trailing underscore themselves.
std::string indexed(const char* base, int n) { return base + std::to_string(n); }

// The arcs a core data-path input stands for: cut when nothing real drives it.
std::vector<tbx_ioss_lane_arc> data_path_arcs(const TBX_CONFIG* lane, const CDB_ATOM_ITERM* term) {
  // The port index picks the bus bit of the target pin; for the output-enable case it also picks
  // which register or mux instance holds that bit.
  const int i = term->get_port_index();
  // Each call resolves the path under the lane configuration afresh, so dbc() walks the same
  // data-buffer path once per case that uses it.
  const auto on = [&](std::vector<std::string> path) { return tbx_ioss_sub_config(lane, path); };
  const auto dbc = [&] { return on({"data_buffer", "iodbccmn_dbc_inst"}); };
  // Packs the atom input, the from-pin, the configuration record and the to-pin into one arc; the
  // caller cuts each arc on its own record.
  const auto arc = [term](const TBX_CONFIG* record, std::string from, std::string to) {
    return tbx_ioss_lane_arc(term, from, record, to);
  };
  // The three k_iport_core_in types that is_data_path_input admits land in the default case: they
  // yield no arcs, so they are reported when driven by logic but never cut.
  switch (static_cast<int>(term->get_port_type())) {
    case k_iport_lane_core_rd_data_rdy:
      return {arc(dbc(), "core_clk", "core2dbc_rd_data_rdy")};
    case k_iport_lane_core_wr_data_vld:
      return {arc(dbc(), "core_clk", "core2dbc_wr_data_vld0")};
    case k_iport_lane_core_wr_ecc_info:
      return {arc(dbc(), "core_clk", "core2dbc_wr_ecc_info[" + std::to_string(i) + "]")};
    case k_iport_lane_core_wr_data:
      return {arc(dbc(), "core_clk", "core2dbc_wr_data[" + std::to_string(i) + "]")};
    // Each output-enable input names two arcs. Example with i = 13: register ioereg_top_1_ (13 /
    // 8) with pin core_oeb[5] (13 % 8), and mux io_data_buffer_out_mux_inst_3 (13 / 4) with pin
    // oe_from_core[1] (13 % 4).
    case k_iport_lane_core_oe:
      return {arc(on({indexed("ioereg_top_", i / 8) + "_", "ioereg_pnr_x2", "write_path"}), "phy_clk_lane_tmux_p",
                  "core_oeb[" + std::to_string(i % 8) + "]"),
              arc(on({"data_buffer", "data_buffer_out_if_inst", indexed("io_data_buffer_out_mux_inst_", i / 4)}),
                  "clk", "oe_from_core[" + std::to_string(i % 4) + "]")};
    default:
      return {};
  }
}

// Selects the inputs the first loop of the lane map inspects: the five lane core ports plus the
// three core_in ports.
bool is_data_path_input(int port_type) {
  switch (port_type) {
    case k_iport_lane_core_rd_data_rdy:
    case k_iport_lane_core_wr_data_vld:
    case k_iport_lane_core_wr_ecc_info:
    case k_iport_lane_core_wr_data:
    case k_iport_lane_core_oe:
    case k_iport_core_in_a:
    case k_iport_core_in_b:
    case k_iport_core_in_c:
      return true;
    default:
      return false;
  }
}

// Tested against each output's any-usage, so an output counts when it is used as any one of the
// lane-core usages.
bool is_core_output_usage(int usage) {
  return tbx_ioss_one_of(usage, k_ousages_lane_core);
}

// A DQS side's mode: enabled unless above the last or in the disabled three; plain by the set.
bool side_enabled(int mode) {
  // The disabled range is inclusive at both ends, and a mode equal to k_lane_dqs_mode_last is
  // still enabled.
  return mode <= k_lane_dqs_mode_last &&
         (mode < k_lane_dqs_mode_disabled_first || mode > k_lane_dqs_mode_disabled_last);
}
bool side_plain(int mode) {
  return tbx_ioss_one_of(mode, k_lane_dqs_modes_plain);
}

// The eight arcs into the read samplers of one IO register.
void cut_read_sampler_arcs(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const CDB_ATOM_NODE* lane,
                           const TBX_CONFIG* samplers) {
  // Unlike the per-register loop at the end of the lane map, which picks one strobe name by
  // register position, this cuts both dqs_out_a and dqs_out_b at both bits into both delayed
  // inputs.
  for (const char* to : {"dq_in_del[0]", "dq_in_del[1]"})
    for (const char* from : {"dqs_out_a[0]", "dqs_out_b[0]", "dqs_out_a[1]", "dqs_out_b[1]"})
      tbx_ioss_cut_arc_if(db, device, lane, samplers, from, to);
}

}  // namespace

// The steps run in a fixed order because later ones read flags set by earlier ones: the core input
// and output loops set lane_has_core_connection for the clock bindings, and the IO buffer loop
// sets input_driven and tile_ctrl_seen for the DQS clean registers.
void tbx_ioss_port_map_io_12_lane(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  const DBCM_DEVICE* device) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const int id = static_cast<int>(atom_id);
  // The atom's rewritten BLC path text, split into names, locates the lane's own configuration;
  // every sub-configuration below is resolved from it.
  const std::string rewritten = tbx_ioss_atom_blc_path_text(atom_id);
  tbx_ioss_debug_line("lane blc path '%s'", rewritten.c_str());
  const TBX_CONFIG* lane = tbx_ioss_descendant(config, tbx_ioss_split_path(rewritten));
  // Whether each DQS clock input is connected decides whether its phy_clk_dqs pin is bound to a
  // register or released.
  const bool dqs0_used = tbx_ioss_iterm_is_connected(tbx_ioss_input(node, k_iport_lane_dqs_clk, 0));
  const bool dqs1_used = tbx_ioss_iterm_is_connected(tbx_ioss_input(node, k_iport_lane_dqs_clk, 1));
  bool lane_has_core_connection = false;

  for (const CDB_ATOM_ITERM* term : node->iterms()) {
    if (!is_data_path_input(term->get_port_type())) continue;
    // The arcs are built for every data-path input but used only when the input is not driven by
    // logic.
    const std::vector<tbx_ioss_lane_arc> arcs = data_path_arcs(lane, term);
    if (tbx_ioss_iterm_is_driven_by_logic(term)) {
      // Reports the atom behind the input's source and marks the lane as connected to the core;
      // the arcs stay uncut.
      tbx_ioss_lane_core_input_message(id, static_cast<int>(term->get_source(1)->get_atom()->get_id()));
      lane_has_core_connection = true;
    } else {
      // An undriven input cuts both arcs of an output-enable bit, one arc for each other lane core
      // port, and nothing for the core_in ports.
      for (const tbx_ioss_lane_arc& arc : arcs) tbx_ioss_cut_arc_if(db, device, node, arc.record, arc.text_a, arc.text_b);
    }
  }
  for (const CDB_ATOM_OTERM* term : node->oterms()) {
    // Only connected outputs with a lane-core usage count; each one found is reported with its
    // first load and sets the core connection flag.
    if (!is_core_output_usage(term->get_any_usage_as()) || !tbx_ioss_oterm_is_connected(term)) continue;
    // The connection test admits marked inputs: an output that reaches only those names the
    // first of them.
    const CDB_ATOM_NODE* load = tbx_ioss_first_fanout_atom(term);
    if (!load) load = tbx_ioss_first_fanout_atom(term, true);
    tbx_ioss_lane_core_output_message(id, static_cast<int>(load->get_id()));
    lane_has_core_connection = true;
  }

  // The lane's clock registers.
  const auto bind = [&](const char* pin, const char* reg) { tbx_ioss_bind_register_if(db, device, atom_id, lane, pin, reg); };
  const auto release = [&](std::initializer_list<const char*> pins) {
    tbx_ioss_release_pins_if(db, device, atom_id, lane, pins);
  };
  if (dqs0_used) {
    bind("phy_clk_dqs[0]", "phy_reg0");
    // With the tmux release attribute on, the p and n tmux clock pins are released on the write
    // path of all six IO registers, ioereg_top_0_ through ioereg_top_5_; this happens only when
    // DQS 0 is used.
    if (tbx_ioss_enum_attribute(node, k_attr_lane_tmux_release) == k_lane_tmux_release_on)
      for (int n = 0; n <= 5; ++n)
        tbx_ioss_release_pins_if(db, device, atom_id,
                                 tbx_ioss_sub_config(lane, {indexed("ioereg_top_", n) + "_", "ioereg_pnr_x2", "write_path"}),
                                 {"phy_clk_lane_tmux_p", "phy_clk_lane_tmux_n"});
  } else {
    release({"phy_clk_dqs[0]"});
  }
  if (dqs1_used) bind("phy_clk_dqs[1]", "phy_reg1");
  else release({"phy_clk_dqs[1]"});
  // These two bindings happen on every lane, whatever its connections.
  bind("clk_pll", "lane_reg");
  // Unlike the DQS pins, phy_clk_phs_dqs[0] is neither bound nor released when the phase clock
  // input is unconnected.
  if (tbx_ioss_iterm_is_connected(tbx_ioss_input(node, k_iport_phy_clk_phs))) bind("phy_clk_phs_dqs[0]", "out_phy_reg");
  bind("phy_clk_phs_dqs[2]", "phs_reg");
  // The four minimum-pulse and pwy bindings need a core input driven by logic or a connected core
  // output; a lane with neither releases all four pins.
  if (lane_has_core_connection) {
    bind("phy_clk_0[0]", "min_pulse1");
    bind("phy_clk_local_late[0]", "min_pulse2");
    bind("phy_clk_local_early[0]", "min_pulse3");
    bind("pwy_clk_in", "pwy_reg");
  } else {
    release({"phy_clk_0[0]", "phy_clk_local_late[0]", "phy_clk_local_early[0]", "pwy_clk_in"});
  }

  // Inputs from the GPIO wrappers' IO buffers.
  bool input_driven = false;
  // Sticky across all inputs: one tile-control fanout on any input is enough for the plain-mode
  // test below.
  bool tile_ctrl_seen = false;
  for (const CDB_ATOM_ITERM* term : node->iterms()) {
    // Only inputs used as register data-in are handled by this loop.
    if (!term->is_used_as(k_iport_reg_datain)) continue;
    // Unconnected or constant inputs are removed from the timing map and do not count as driving
    // the lane.
    if (!tbx_ioss_iterm_is_connected(term) || term->is_vcc_or_gnd()) {
      tbx_ioss_unmap_iterm(db, id, term, k_tbx_ioss_timing);
      continue;
    }
    input_driven = true;
    bool to_tile_ctrl = false;
    // Scans every fanout of the input's source; each tile-control fanout found sets both flags and
    // runs the read-sampler release, once per such fanout.
    if (const CDB_ATOM_OTERM* source = term->get_source(1))
      for (const CDB_ATOM_ITERM* fanout : cdb_atom_fanout(source, 1))
        if (cdb_is_tile_ctrl(fanout->get_atom())) {
          to_tile_ctrl = tile_ctrl_seen = true;
          tbx_ioss_release_read_samplers(node, term, lane, db, device);
        }
    // An input whose source also feeds tile control is unmapped instead of being mapped to its IO
    // buffer.
    if (to_tile_ctrl) tbx_ioss_unmap_iterm(db, id, term, k_tbx_ioss_timing);
    else tbx_ioss_map_io_buffer_input(node, term, config, db, device);
  }

  // The DQS clean registers of both sides.
  const int mode_a = tbx_ioss_enum_attribute(node, k_attr_lane_dqs_mode_a);
  const int mode_b = tbx_ioss_enum_attribute(node, k_attr_lane_dqs_mode_b);
  // One plain side is enough to put both sides under the tile-control requirement.
  const bool plain_mode = side_plain(mode_a) || side_plain(mode_b);
  // One row per DQS side: the dqs_clean input index, the side's mode, and the names of its xdqs_x1
  // block and its low and high registers.
  const struct {
    int index;
    int mode;
    const char* x1;
    const char* low;
    const char* high;
  } sides[] = {{0, mode_a, "xdqs_x1_a", "low_dff_a", "high_dff_a"}, {1, mode_b, "xdqs_x1_b", "low_dff_b", "high_dff_b"}};
  for (const auto& side : sides) {
    const TBX_CONFIG* clean = tbx_ioss_sub_config(lane, {"custom_wrapper", "xdqs_x2", side.x1, "xpstamble_reg"});
    // Both clean pins of a side are bound only when its dqs_clean input is connected, the side is
    // enabled, some data-in input is driven and, in plain mode, a tile-control fanout was seen;
    // e.g. plain mode with no tile-control fanout releases both pins on both sides.
    if (tbx_ioss_iterm_is_connected(tbx_ioss_input(node, k_iport_lane_dqs_clean, side.index)) && side_enabled(side.mode) &&
        input_driven && (!plain_mode || tile_ctrl_seen)) {
      tbx_ioss_bind_register_if(db, device, atom_id, clean, "dqs_clean[0]", side.low);
      tbx_ioss_bind_register_if(db, device, atom_id, clean, "dqs_clean[1]", side.high);
    } else {
      tbx_ioss_release_pins_if(db, device, atom_id, clean, {"dqs_clean[0]", "dqs_clean[1]"});
    }
  }

  // The read samplers, when both sides work.
  if (!side_enabled(mode_a) || !side_enabled(mode_b)) return;
  // Visits 12 sampler blocks (x2 0 to 5, x1 0 to 1) and cuts 4 arcs in each, 48 in all; registers
  // 0 to 2 use dqs_out_b and 3 to 5 dqs_out_a, e.g. x2 = 4 cuts dqs_out_a[0] and dqs_out_a[1] into
  // both dq_in_del bits.
  for (int x2 = 0; x2 <= 5; ++x2)
    for (int x1 = 0; x1 <= 1; ++x1) {
      const TBX_CONFIG* samplers = tbx_ioss_sub_config(
          lane, {"custom_wrapper", indexed("xioereg_x2_", x2), indexed("xioereg_x1_", x1), "xread_samplers"});
      const std::string dqs = x2 <= 2 ? "dqs_out_b" : "dqs_out_a";
      for (const char* to : {"dq_in_del[0]", "dq_in_del[1]"})
        for (const char* bit : {"[0]", "[1]"}) tbx_ioss_cut_arc_if(db, device, node, samplers, dqs + bit, to);
    }
}

// Cuts the read-sampler arcs of the IO register that drives term: its sampler block is found from
// the driver's GPIO wrapper path, plus the partner block when the driver has a connected pair
// input.
void tbx_ioss_release_read_samplers(const CDB_ATOM_NODE* lane, const CDB_ATOM_ITERM* term,
                                    const TBX_CONFIG* lane_config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device) {
  const CDB_ATOM_OTERM* source = term->get_source(1);
  const CDB_ATOM_NODE* driver = source ? source->get_atom() : nullptr;
  // An input with no source, or a source with no atom, leaves everything as it is.
  if (!driver) return;
  const tbx_ioss_wrapper_path path = tbx_ioss_gpio_wrapper_path(driver->get_id(), "io_buf_index_str");
  // Captures the single digit after ioereg_top_, e.g. a path holding ioereg_top_4 gives "4"; built
  // once as a function-local static.
  static const boost::regex k_register_index("ioereg_top_(\\d)");
  const std::string register_index = tbx_ioss_first_capture(path.path, k_register_index);
  lib::costly_debug_line(tbx_ioss_io96_verbose_debug,
                         [&register_index] { return "ioereg_top_index_str: " + register_index + " \n"; });
  // Without both indices the driver names no IO register: nothing to cut.
  if (path.index.empty() || register_index.empty()) {
    tbx_ioss_debug_line("Read samplers of lane %u not released: driver path '%s' names no IO register",
                        lane->get_id(), path.path.c_str());
    return;
  }
  // Only the first character of the index is read, as a digit: an index of "1" gives 1.
  const int buffer_index = path.index.front() - '0';
  const bool pair = tbx_ioss_iterm_is_connected(tbx_ioss_input(driver, k_iport_ibuf_pair));
  const std::string x2 = "xioereg_x2_" + register_index;
  // The x1 block is named with the whole index string, the x2 block with the captured register
  // digit.
  cut_read_sampler_arcs(db, device, lane,
                        tbx_ioss_sub_config(lane_config, {"custom_wrapper", x2, "xioereg_x1_" + path.index, "xread_samplers"}));
  // With a paired input the other x1 block of the same x2 register is cut too, so index "1" cuts
  // xioereg_x1_1 and xioereg_x1_0.
  if (!pair) return;
  // The partner index is 0 for every buffer but buffer 0.
  const std::string partner = buffer_index != 0 ? "0" : "1";
  cut_read_sampler_arcs(db, device, lane,
                        tbx_ioss_sub_config(lane_config, {"custom_wrapper", x2, "xioereg_x1_" + partner, "xread_samplers"}));
}
