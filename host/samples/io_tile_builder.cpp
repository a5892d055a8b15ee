/*
 * Builds the reference-clock sample: IO tile columns in the device database, memory-interface and
 * cascade atoms in the netlist, and the cells and placements other modules would produce for them.
 * io_tile_builder::tile lays out one tile's blocks, locations and routing, and column stacks tiles
 * and chains their refclk blocks. add_emif and create_emif_cells mirror one memory interface as
 * atoms and as cells. connect_tile_controllers runs only after some module has given the IOPLL
 * sites locations. place_refclk_sample expects both the device and the design builders to have run
 * with the same sample_copy, because it finds cells and locations by the copy's names.
 */
#include "host/samples/io_tile_builder.h"

#include <span>

#include "host/netlist/cga.h"
#include "host/periphery/pcc.h"
#include "host/runtime/msg.h"

namespace host::periph {

namespace {
// Hands the failed condition text and the caller's line to the host's internal-error report under
// "PCC"; being [[noreturn]], it never comes back to the failed check.
[[noreturn]] void builder_error(const char* text, int line) { MSG_INTERNAL_ERROR::report(text, "PCC", __FILE__, line); }
#define BUILDER_ASSERT(cond) \
  do { if (!(cond)) builder_error(#cond, __LINE__); } while (0)

constexpr int k_element_lane = 162;
constexpr int k_element_io96 = 2967;
constexpr int k_lanes_per_tile = 4;
// Number of wires in each UP/DOWN refclk port; column connects exactly this many per port.
constexpr int k_refclk_chain_width = 4;

FPP_SYMBOL sym(const std::string& text) { return FPP_SYMBOL::use(text); }
FPP_RR_NODE* node(FPP_LOCATION* at, const std::string& name) { return FPP_RR_NODE::create(at, sym(name), false, true); }

// The names the memory-interface module gives its locations, cells and requirements.
void name_emif_symbols() {
  for (const char* text : {"LANE_3V", "TILE_CTRL", "IO_LANE", "CLK0_IN", "CLKS_IN", "EMIF_GROUP", "LANECORE_GROUP",
                           "DQ_GRP", "DQ_X4", "DQ_X18", "DQ_X36", "LANE_TYPE", "ADDR_CMD_LANE", "ADDR_CMD_GRP",
                           "RDATA_EN_SRC_ID", "IO_TILE_LOCK_ID"})
    (void)sym(text);
  // Adds CLKS_OUT0 to CLKS_OUT3, one per lane output of the tile controller.
  for (int i = 0; i < k_lanes_per_tile; ++i) (void)sym("CLKS_OUT" + std::to_string(i));
}
}  // namespace

io_tile io_tile_builder::tile(const std::string& name, int x, int y, const std::vector<int>& refclk_pins, int element,
                              int parent, bool bonded) {
  name_emif_symbols();
  DEV_PLACE_INFO& place = m_device.place;
  device_builder b(m_device);
  io_tile t;
  // The tile block goes in first because its gid is the parent of the refclk block and the lane
  // blocks added below.
  t.tile = place.add_block(element, name, parent, x, y);
  t.pll = b.iopll_site(name + "_IOPLL", x, y, t.tile);
  t.refclk = place.add_block(DEV_ELEMENT_REFCLK_INPUT, name + "_REFCLK", t.tile, x, y);
  // The refclk block gets two 4-wide outputs and two 4-wide inputs; column later fetches these
  // port elements by index 0 to 3.
  for (int port : {k_oport_refclk_up_out, k_oport_refclk_down_out})
    place.add_port(t.refclk, false, port, k_refclk_chain_width, DEV_ELEMENT_RE_FANOUT);
  for (int port : {k_iport_refclk_down_in, k_iport_refclk_up_in})
    place.add_port(t.refclk, true, port, k_refclk_chain_width, DEV_ELEMENT_RE_FANIN);
  // The controller's CLK0_IN node created next is the sink that connect_tile_controllers later
  // drives from the IOPLL's lvds_clk.
  t.tile_ctrl = m_device.fpp.create_location(sym("TILE_CTRL"), FPP_NO_PAYLOAD, name + "_TILE_CTRL");
  node(t.tile_ctrl, "CLK0_IN");
  for (int i = 0; i < k_lanes_per_tile; ++i) {
    const std::string lane_name = name + "_LANE" + std::to_string(i);
    const int lane = place.add_block(k_element_lane, lane_name, t.tile, x, y);
    io_cluster cluster = b.io_cluster_at(name + "_PIN" + std::to_string(i), DEV_ILLEGAL_GLOBAL_ID, bonded);
    cluster.location->set_xy(x, y);
    // Pads are numbered from k_first_refclk_pad_number, so lanes 0 to 3 get pads 22 to 25.
    m_device.pads.add_pad(cluster.pad, k_first_refclk_pad_number + i, x, y);
    // The lane location's payload is the lane block's gid, linking the location back to the block.
    FPP_LOCATION* lane_loc = m_device.fpp.create_location(sym("IO_LANE"), static_cast<unsigned>(lane), lane_name);
    lane_loc->set_xy(x, y);
    cluster.location->add_child(lane_loc);
    // Each CLKS_OUT<i> on the controller feeds the CLKS_IN of lane i's location.
    node(t.tile_ctrl, "CLKS_OUT" + std::to_string(i))->add_fanout(node(lane_loc, "CLKS_IN"));
    t.lanes.push_back(lane);
    t.clusters.push_back(cluster);
    t.lane_locations.push_back(lane_loc);
  }
  // At most four pins, and each index must name one of the four lane clusters built above, which
  // must exist before dedicated_refclk reads t.clusters.
  BUILDER_ASSERT(refclk_pins.size() <= static_cast<std::size_t>(k_lanes_per_tile));
  for (std::size_t input = 0; input < refclk_pins.size(); ++input) {
    BUILDER_ASSERT(refclk_pins[input] >= 0 && refclk_pins[input] < k_lanes_per_tile);
    // IOPLL refclk input `input` is fed from cluster refclk_pins[input]; with {0, 1}, inputs 0 and
    // 1 come from clusters 0 and 1.
    b.dedicated_refclk(t.pll, static_cast<int>(input), t.clusters[static_cast<std::size_t>(refclk_pins[input])]);
  }
  // Every input without a pin loses its routing element: with {0, 1}, inputs 2 and 3; with an
  // empty list, all four.
  for (int i = static_cast<int>(refclk_pins.size()); i < k_lanes_per_tile; ++i)
    place.drop_port_element(t.pll, true, k_iport_refclk, i);
  return t;
}

std::vector<io_tile> io_tile_builder::column(const std::string& prefix, int x, int count,
                                             const std::vector<int>& refclk_pins, int x_offset) {
  std::vector<io_tile> tiles;
  // y counts from 1. The name keeps the unshifted x, but the tile stands at x + x_offset.
  for (int y = 1; y <= count; ++y)
    tiles.push_back(tile(prefix + "_X" + std::to_string(x) + "_Y" + std::to_string(y), x + x_offset, y, refclk_pins));
  DEV_PLACE_INFO& place = m_device.place;
  // Writing the bound as k + 1 < size keeps an empty column from wrapping the unsigned count; a
  // one-tile column gets no chaining.
  for (std::size_t k = 0; k + 1 < tiles.size(); ++k) {
    const int low = tiles[k].refclk;
    const int high = tiles[k + 1].refclk;
    // Lower tile's UP_OUT feeds the upper tile's DOWN_IN, and the upper DOWN_OUT returns to the
    // lower UP_IN. A three-tile column has two such pairs, making 2 × 4 × 2 = 16 connections.
    const auto up_out = place.output_port_elements(low, k_oport_refclk_up_out);
    const auto down_in = place.input_port_elements(high, k_iport_refclk_down_in);
    const auto down_out = place.output_port_elements(high, k_oport_refclk_down_out);
    const auto up_in = place.input_port_elements(low, k_iport_refclk_up_in);
    for (std::size_t i = 0; i < static_cast<std::size_t>(k_refclk_chain_width); ++i) {
      place.connect(up_out[i], down_in[i]);
      place.connect(down_out[i], up_in[i]);
    }
  }
  return tiles;
}

int io_tile_builder::io96(const std::string& name, int x, int y) {
  return m_device.place.add_block(k_element_io96, name, DEV_ILLEGAL_GLOBAL_ID, x, y);
}

// For each tile, wires the IOPLL location's lvds_clk output into the tile controller's CLK0_IN.
void connect_tile_controllers(FPP_DEVICE& fpp, const std::vector<io_tile>& tiles) {
  for (const io_tile& t : tiles) {
    // Without the PLL module (settings) nobody modelled the IOPLL site.
    FPP_LOCATION* pll = fpp.get_location_by_payload(static_cast<unsigned>(t.pll));
    if (!pll) continue;
    // Translates output port k_oport_iopll_lvds_clk, index 0, for this location's type into its
    // node symbol.
    const FPP_SYMBOL lvds_clk = PCC_TRANSLATOR::get().oport_enum_to_symbol(pll->type(), k_oport_iopll_lvds_clk, 0).second;
    FPP_RR_NODE::create(pll, lvds_clk, false, true)->add_fanout(t.tile_ctrl->rr_node(sym("CLK0_IN")));
  }
}

emif add_emif(CDB_ATOM_NETLIST& netlist, CDB_ATOM_NODE* iopll, const std::string& name, int lanes) {
  name_emif_symbols();
  netlist_builder b(netlist);
  emif e;
  e.tile_ctrl = b.atom(name + "_tile_ctrl", "TILE_CTRL");
  netlist_builder::wire(iopll, k_oport_iopll_phout, e.tile_ctrl, 0);
  // The count is capped by the four controller lane outputs: lanes = 6 yields 4 lanes, and lanes
  // <= 0 yields none.
  for (int i = 0; i < lanes && i < k_lanes_per_tile; ++i) {
    CDB_ATOM_NODE* lane = b.atom(name + "_lane" + std::to_string(i), "IO_12_LANE");
    netlist_builder::wire(e.tile_ctrl, k_tile_ctrl_lane_outputs[i], lane, k_iport_lane_clock);
    std::vector<bool> bits;
    // Lane index in 9 bits, least significant first: i = 3 gives 1,1,0,0,0,0,0,0,0.
    for (int bit = 0; bit < 9; ++bit) bits.push_back(((i >> bit) & 1) != 0);
    cga_current_interface()->set_bit_vector_data(lane, k_attr_rtl_lane, CGA_BIT_VECTOR(bits));
    e.lanes.push_back(lane);
  }
  return e;
}

FPP_CELL* create_emif_cells(FPP_DESIGN& design, const emif& e, const std::string& name) {
  FPP_CELL* group = design.create_cell(sym("EMIF_GROUP"), FPP_NO_PAYLOAD, name);
  FPP_CELL* dq = design.create_cell(sym("DQ_GRP"), FPP_NO_PAYLOAD, name + "_dq");
  dq->add_requirement(FPP_REQUIREMENT(sym("DQ_X36"), FPP_NULL, 1, 0));
  group->add_child(dq);
  for (const CDB_ATOM_NODE* lane : e.lanes) {
    // Each lane cell carries its atom's id as payload and the atom's name, which ties the cell to
    // its atom.
    FPP_CELL* lane_cell = design.create_cell(sym("IO_LANE"), lane->get_id(), lane->get_name());
    dq->add_child(lane_cell);
    lane_cell->add_child(design.create_cell(sym("IO_PAD"), FPP_NO_PAYLOAD, lane->get_name() + "_pad"));
  }
  return group;
}

std::vector<io_tile> build_refclk_sample_device(device& d, const sample_copy& c) {
  io_tile_builder b(d);
  // Two separate columns under one prefix, x 2 with three tiles and x 4 with four, returned as
  // seven tiles with x 2 first. The columns are not chained to each other.
  std::vector<io_tile> tiles = b.column(c.name("IOTILE"), 2, 3, {0, 1}, c.x_offset);
  const std::vector<io_tile> cascades = b.column(c.name("IOTILE"), 4, 4, {0, 1}, c.x_offset);
  tiles.insert(tiles.end(), cascades.begin(), cascades.end());
  return tiles;
}

std::vector<emif> build_refclk_sample_design(CDB_ATOM_NETLIST& netlist, const sample_copy& c) {
  // The mark is taken before any atom is added and is handed to disable_iopll_counters once all
  // IOPLLs exist.
  const atom_mark mark(netlist);
  design_builder b(netlist);
  const pin emif_refclk = b.input_pin(c.name("emif_refclk"));
  std::vector<emif> emifs;
  for (const char* base : {"emif_pll_a", "emif_pll_b"}) {
    const std::string name = c.name(base);
    CDB_ATOM_NODE* pll = b.iopll(name);
    // Both memory-interface IOPLLs share the single emif_refclk pin.
    netlist_builder::wire(emif_refclk.buffer, k_oport_buffer_data, pll, k_iport_iopll_refclk);
    emifs.push_back(add_emif(netlist, pll, name + "_mem"));
  }
  for (const char* prefix : {"cascade", "cascade2"}) {
    const std::string name = c.name(prefix);
    const pin refclk = b.input_pin(name + "_refclk");
    CDB_ATOM_NODE* upstream = b.iopll(name + "_up");
    netlist_builder::wire(refclk.buffer, k_oport_buffer_data, upstream, k_iport_iopll_refclk);
    // The downstream IOPLL has no pin; its refclk input comes only from the upstream IOPLL's
    // cascade output.
    netlist_builder::wire(upstream, k_oport_iopll_cascade, b.iopll(name + "_down"), k_iport_iopll_refclk);
  }
  disable_iopll_counters(mark);
  return emifs;
}

void place_refclk_sample(device& d, FPP_DESIGN& design, bool interleaved) {
  // Uses the default sample_copy, so names carry no copy prefix.
  place_refclk_sample(placement_index(d, design), sample_copy{}, interleaved);
}

void place_refclk_sample(const placement_index& at, const sample_copy& c, bool interleaved) {
  struct placement {
    const char* cell;
    const char* location;
  };
  static constexpr placement k_memory_interfaces[] = {
      {"emif_pll_a", "IOTILE_X2_Y1_IOPLL"},
      {"emif_pll_b", "IOTILE_X2_Y2_IOPLL"},
      {"emif_refclk", "IOTILE_X2_Y1_PIN0"},
      {"emif_pll_a~refclk", "IOTILE_X2_Y1_REFCLK"},
  };
  // Each cascade's downstream refclk atom stands with its IOPLL, as their group asks.
  static constexpr placement k_cascades[] = {
      {"cascade_up", "IOTILE_X4_Y1_IOPLL"},
      {"cascade_refclk", "IOTILE_X4_Y1_PIN0"},
      {"cascade_down", "IOTILE_X4_Y2_IOPLL"},
      {"cascade_down~refclk", "IOTILE_X4_Y2_REFCLK"},
      {"cascade_down~refclk~REFCLK_PLL_GROUP", "IOTILE_X4_Y2_IOPLL~REFCLK_IOPLL_GROUP"},
      {"cascade2_up", "IOTILE_X4_Y3_IOPLL"},
      {"cascade2_refclk", "IOTILE_X4_Y3_PIN0"},
      {"cascade2_down", "IOTILE_X4_Y4_IOPLL"},
      {"cascade2_down~refclk", "IOTILE_X4_Y4_REFCLK"},
      {"cascade2_down~refclk~REFCLK_PLL_GROUP", "IOTILE_X4_Y4_IOPLL~REFCLK_IOPLL_GROUP"},
  };
  static constexpr placement k_interleaved[] = {
      {"cascade_up", "IOTILE_X4_Y1_IOPLL"},
      {"cascade_refclk", "IOTILE_X4_Y1_PIN0"},
      {"cascade2_up", "IOTILE_X4_Y2_IOPLL"},
      {"cascade2_refclk", "IOTILE_X4_Y2_PIN0"},
      {"cascade_down", "IOTILE_X4_Y3_IOPLL"},
      {"cascade_down~refclk", "IOTILE_X4_Y3_REFCLK"},
      {"cascade_down~refclk~REFCLK_PLL_GROUP", "IOTILE_X4_Y3_IOPLL~REFCLK_IOPLL_GROUP"},
      {"cascade2_down", "IOTILE_X4_Y4_IOPLL"},
      {"cascade2_down~refclk", "IOTILE_X4_Y4_REFCLK"},
      {"cascade2_down~refclk~REFCLK_PLL_GROUP", "IOTILE_X4_Y4_IOPLL~REFCLK_IOPLL_GROUP"},
  };
  // The memory-interface table goes first because the group lookup below needs the emif_refclk
  // cell by name.
  for (const placement& p : k_memory_interfaces) at.place_if_modelled(c.name(p.cell), c.name(p.location));
  // Every copy's group cell has the same name: the one holding the copy's pin is its own.
  const FPP_CELL* pin = at.find_cell(c.name("emif_refclk"));
  FPP_CELL* group = pin ? pin->parent() : nullptr;
  // The group is placed only when the pin's parent is REFCLK_GRP, spanning the refclk blocks of
  // the first two tiles at x 2.
  if (group && group->name() == "REFCLK_GRP")
    at.design().place(group, at.refclk_group({c.name("IOTILE_X2_Y1_REFCLK"), c.name("IOTILE_X2_Y2_REFCLK")}));
  // The sequential table stacks cascade at Y1 to Y2 and cascade2 at Y3 to Y4. The interleaved
  // table puts cascade2_up at Y2, between cascade_up at Y1 and cascade_down at Y3.
  for (const placement& p : interleaved ? std::span<const placement>(k_interleaved) : std::span<const placement>(k_cascades))
    at.place_if_modelled(c.name(p.cell), c.name(p.location));
}

}  // namespace host::periph
