#pragma once
// Builders of columns of IO tiles and of the memory interfaces they clock, for the
// reference-clock module: what the host's device database and its IO and memory-interface
// modules hold before the module runs.
#include <string>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/periphery/fpp.h"
#include "host/samples/periph_builder.h"

namespace host::periph {

// Port kinds of the reference-clock network (the host's numbers).
inline constexpr int k_iport_iopll_refclk = 14272;  // IOPLL refclk input; a refclk atom's cascade input
inline constexpr int k_oport_iopll_cascade = 14863;
inline constexpr int k_oport_iopll_phout = 4359;
inline constexpr int k_oport_iopll_lvds_clk = 14862;
inline constexpr int k_tile_ctrl_lane_outputs[] = {15185, 15186, 15187, 15188};
inline constexpr int k_iport_lane_clock = 1;  // an IO 12-lane atom's clock from its tile controller
inline constexpr int k_attr_rtl_lane = 29938;  // the lane's place in the memory interface's RTL
inline constexpr int k_first_refclk_pad_number = 22;
// The refclk input block's ports to its neighbours in the column, four wires each.
inline constexpr int k_oport_refclk_up_out = 14953;
inline constexpr int k_oport_refclk_down_out = 14942;
inline constexpr int k_iport_refclk_down_in = 14331;
inline constexpr int k_iport_refclk_up_in = 14346;

// One IO tile: its blocks and the locations the host's modules make for them.
struct io_tile {
  int tile = DEV_ILLEGAL_GLOBAL_ID;
  int pll = DEV_ILLEGAL_GLOBAL_ID;     // the IOPLL site
  int refclk = DEV_ILLEGAL_GLOBAL_ID;  // the refclk input block
  std::vector<int> lanes;              // four lane blocks
  std::vector<io_cluster> clusters;    // one per lane, holding its lane location
  std::vector<FPP_LOCATION*> lane_locations;
  FPP_LOCATION* tile_ctrl = nullptr;
};

class io_tile_builder {
 public:
  explicit io_tile_builder(device& d) : m_device(d) {}

  // An IO tile block of `element` at (x, y) under `parent`, with sub-blocks in this order:
  // an IOPLL site, a refclk input block (with its UP/DOWN ports) and four lane blocks
  // (kind 162). Each lane has an
  // IO cluster at (x, y) (its pad numbered 22 + lane, bonded unless said) holding the lane's
  // IO_LANE location; a TILE_CTRL location's CLKS_OUT<i> feeds lane i's CLKS_IN. The pad of
  // cluster refclk_pins[i] is routed into the IOPLL's refclk input i; the other refclk inputs
  // have no routing element.
  io_tile tile(const std::string& name, int x, int y, const std::vector<int>& refclk_pins = {0, 1},
               int element = 1393, int parent = DEV_ILLEGAL_GLOBAL_ID, bool bonded = true);
  // A column of `count` tiles at x, y = 1, 2, ..., the UP_OUT of each refclk block routed
  // to the DOWN_IN of the one above and its DOWN_IN's partner DOWN_OUT back to UP_IN. The
  // tiles are named "<prefix>_X<x>_Y<y>" and stand `x_offset` further right.
  std::vector<io_tile> column(const std::string& prefix, int x, int count, const std::vector<int>& refclk_pins = {0, 1},
                              int x_offset = 0);
  // The IO96 block (kind 2967) two neighbouring tiles stand in; answers its gid.
  int io96(const std::string& name, int x, int y);

 private:
  device& m_device;
};

// What the memory-interface module adds once the IOPLL sites have locations: each IOPLL
// location's lvds_clk output 14862[0] into its tile controller's CLK0_IN (none while no module
// modelled the sites).
void connect_tile_controllers(FPP_DEVICE& fpp, const std::vector<io_tile>& tiles);

// A memory interface's atoms: a tile controller driven by an IOPLL's phase output 4359[0]
// and an IO 12-lane atom on each of its lane outputs, lane i's RTL place (attribute 29938)
// being i.
struct emif {
  CDB_ATOM_NODE* tile_ctrl = nullptr;
  std::vector<CDB_ATOM_NODE*> lanes;
};
emif add_emif(CDB_ATOM_NETLIST& netlist, CDB_ATOM_NODE* iopll, const std::string& name, int lanes = 4);
// Its cells as the memory-interface module makes them: an EMIF_GROUP cell holding one x36
// DQ_GRP cell, which holds an IO_LANE cell per lane atom, each with an IO_PAD cell.
FPP_CELL* create_emif_cells(FPP_DESIGN& design, const emif& e, const std::string& name);

// The reference-clock part of the built-in sample of family 15: a column of three IO tiles
// at x 2 and one of four at x 4 (two refclk pins each); in the design, two memory-interface
// IOPLLs fed by one reference-clock pin, and two IOPLL cascades whose upstream IOPLLs other
// pins feed.
// A copy (host/samples/sized_samples.h) prefixes the names and shifts the columns.
std::vector<io_tile> build_refclk_sample_device(device& d, const sample_copy& c = {});
std::vector<emif> build_refclk_sample_design(CDB_ATOM_NETLIST& netlist, const sample_copy& c = {});
// A legal placement of that part: the memory-interface IOPLLs on the first two tiles of
// x 2 with their pin on the first, the group on those two tiles, and the two cascades on
// the column at x 4, one pair after the other; `interleaved` puts the second cascade's
// upstream IOPLL between the first pair's IOPLLs instead, which the reference-clock module
// refuses after placement.
void place_refclk_sample(device& d, FPP_DESIGN& design, bool interleaved);
void place_refclk_sample(const placement_index& at, const sample_copy& c, bool interleaved);

}  // namespace host::periph
