#pragma once
// Builders of the periphery flow's device and design, used by the tests and by the host
// program's built-in sample. They stand in for the host's device database and for the
// host's IO modules, which make the IO banks, IO clusters, buffers and pads (locations
// and cells) before the PLL modules run.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/device/dev.h"
#include "host/device/dev_place.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/periphery/fpp.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

namespace host::periph {

// Port kinds of the blocks and atoms the builders make (the host's numbers).
inline constexpr int k_iport_refclk = 3164;     // IOPLL reference-clock input, indices 0 to 3
inline constexpr int k_iport_feedback = 14282;  // IOPLL feedback input
inline constexpr int k_oport_extclk = 14856;    // IOPLL external-clock output, indices 0 and 1
inline constexpr int k_oport_outclk = 4550;     // IOPLL output clock (counter), indices 0 to 8
inline constexpr int k_oport_buffer_data = 114; // data output of an input buffer (and an output buffer's pad side)
inline constexpr int k_iport_obuf_data = 9;     // data input of an output buffer
inline constexpr int k_iport_ibuf_pad = 10;     // input buffer's input from its pad
inline constexpr int k_oport_pad = 116;         // pad's output into its input buffer
inline constexpr int k_iport_pad = 25;          // pad's input from its output buffer
inline constexpr int k_oport_core_data = 0;     // data output of a core register
inline constexpr int k_iport_dprio_clk = 469;   // IOPLL DPRIO clock input
inline constexpr int k_oport_spine_tap = 1;     // the stand-in's output of a clock spine tap
inline constexpr int k_gen9_outclks = 7;        // DB_OPORT_OUT_CLK 0 to 6 of a generation-9 IOPLL

// A device and design of the periphery flow: a sample device (host/samples/sample_device.h: a
// catalogue part of the family opened as the current device, its route graph and die, and
// the design netlist) with the place blocks, pad facts and placement device on top.
struct device {
  explicit device(int family_code) : sample(900000 + family_code, family_code) {}
  device(const device&) = delete;
  device& operator=(const device&) = delete;

  int family() { return static_cast<int>(sample.device().get_family_enum()); }
  DEV_DIE_INFO& die() { return sample.device().die_info(); }
  DYGR_ROUTE_INFO& route() { return sample.route(); }
  CDB_ATOM_NETLIST& netlist() { return sample.netlist(); }

  host::sample_device sample;
  DEV_PLACE_INFO place{sample.route()};
  DEV_PAD_INFO pads;
  FPP_DEVICE fpp{"sample_device"};
};

// A reference-tree block: the routing elements beside its ports (bottom, top, self) and its
// location.
struct reftree_block {
  int block = DEV_ILLEGAL_GLOBAL_ID;
  int inputs[3] = {DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID};
  int outputs[3] = {DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID};
  FPP_LOCATION* location = nullptr;
};

// The shape of a row of reference-clock trees (device_builder::refclk_trees).
struct gen9_refclk_row_shape {
  int trees = 4;
  int balanced = 2;  // the first trees are balanced, the others not
  int y = 4;
  int tree_outputs = 4;  // trees whose self outputs the tree node joins
  bool core = true;      // a core route into the tree node
  std::string prefix;    // before the trees' location names
  int x_offset = 0;      // added to the trees' x
};

// A row of reference-clock trees and what feeds them: the input buffers' routing elements,
// the buffer node and the entry node they feed, the trees and the tree node.
struct gen9_refclk_row {
  std::vector<int> ibufs;
  int buffer_node = DEV_ILLEGAL_GLOBAL_ID;
  int entry_node = DEV_ILLEGAL_GLOBAL_ID;
  std::vector<reftree_block> trees;
  int tree_node = DEV_ILLEGAL_GLOBAL_ID;
};

// The blocks of one IO cluster, and its location.
struct io_cluster {
  int cluster = DEV_ILLEGAL_GLOBAL_ID;
  int ibuf = DEV_ILLEGAL_GLOBAL_ID;
  int obuf = DEV_ILLEGAL_GLOBAL_ID;
  int pad = DEV_ILLEGAL_GLOBAL_ID;
  FPP_LOCATION* location = nullptr;
};

class device_builder {
 public:
  explicit device_builder(device& d) : m_device(d) {}

  // An IO bank block with its IO_BANK location; the bank-kind symbol IO_BANK_TYPE_HSSI
  // is interned with it.
  int io_bank(const std::string& name);
  // An IO cluster: blocks IO_CLUSTER > IO_IBUF (output 114), IO_OBUF (input 9), IO_PAD,
  // each with its location, the cluster's under the bank's when a bank is given. A bonded
  // pad's cluster location carries the resource BONDED_IO_PAD.
  io_cluster io_cluster_at(const std::string& name, int bank = DEV_ILLEGAL_GLOBAL_ID, bool bonded = true);
  // An IOPLL site block at x, y with reference-clock (3164 x 4) and feedback (14282)
  // inputs, extclk outputs (14856 x 2) and two sub-blocks: IOPLL_REFCLK_SELECT, which gets
  // a location, and IOPLL_COUNTER, which does not. Its locations are the PLL module's.
  // With a parent, the site lies in that block.
  int iopll_site(const std::string& name, int x, int y, int parent = DEV_ILLEGAL_GLOBAL_ID);
  // Dedicated routing: from the cluster's input buffer into the site's input, or from the
  // site's extclk output into the cluster's output buffer, over `hops` edges.
  void dedicated_refclk(int site, int index, const io_cluster& pin, int hops = 2);
  void dedicated_feedback(int site, const io_cluster& pin, int hops = 2);
  void extclk(int site, int index, const io_cluster& pin, int hops = 2);

  // ---- generation 9 ----
  // An IO96 bank block (placed-block type IO96) at x, y.
  int io96_bank(const std::string& name, int x, int y);
  // A generation-9 IOPLL block under `parent` whose sub-block instance name tells its kind
  // ("XIOPLLA", "XIOPLLB": extclk-capable; "XFBRPLL", "XFBRPLL0": fabric; "XDIEBUSPLL"),
  // with inputs DB_IPORT_REF_CLK0/1 and the DPRIO clock (469), outputs DB_OPORT_OUT_CLK 0
  // to 6 and DB_OPORT_OUT_CLK_CASCADE. The host's device model makes its location `name`
  // with a routing node per port, named by the placement core's port symbol and standing
  // for the port's routing element.
  int gen9_iopll_site(const std::string& name, const std::string& instance, int parent, int x, int y);
  // Routing from the cluster's input buffer into input `port` (index) of the site.
  void refclk_route(int site, int port, int index, const io_cluster& pin, int hops = 2);
  // A clock spine tap (a top-level block of element 1853) at x, y with one output, and its
  // location with the routing node that stands for that output.
  FPP_RR_NODE* spine_tap(const std::string& name, int x, int y);

  // ---- generation-9 reference-clock trees ----
  // The routing element of a block's port (index), which must exist.
  int port_gid(int block, bool input, int port, int index = 0) const;
  // A routing element of the kind with the host's routing node for it: a node of the
  // device at no location, without a name.
  int routing_element(int kind);
  // The routing node of an element: the one standing for it (a location's node for a
  // block port), else a new node of the device at no location.
  FPP_RR_NODE* routing_node(int gid);
  // An edge in the route graph and the same edge between the elements' routing nodes;
  // through `hops` - 1 new elements (routing_element, kind DEV_ELEMENT_RE_FANOUT).
  void wire(int from, int to, int hops = 1);
  // A reference-tree block (element REFTREE_BAL) under `parent` at x, y, whose sub-block
  // instance name tells whether its tree is balanced ("XREFTREE..."). Each port is a
  // routing element of the block standing behind the location's node of the port's
  // placement symbol, with a routing element of kind REFTREE_BAL_INPUT wired into the
  // input, or REFTREE_BAL_OUTPUT wired from the output. Nothing inside the block joins its
  // inputs to its outputs.
  reftree_block reftree(const std::string& name, const std::string& instance, int parent, int x, int y);
  // The reference-clock trees of an IO96 bank: the pins' input buffers meet at the buffer
  // node and, apart from it, at an entry node that feeds every tree's self input. Trees
  // "REFTREE_<i>" stand under `io96` at x = 1, 5, 9, ... of row y, instance "XREFTREE<i>"
  // while balanced and "XCLKMUX<i>" after; each bottom output feeds the next tree's bottom
  // input, each top output the previous tree's top input. The tree node joins the self
  // outputs of the first trees and a core route (element IO96_RE).
  gen9_refclk_row refclk_trees(const std::vector<io_cluster>& pins, int io96, const gen9_refclk_row_shape& shape = {});
  // The site's first reference input fed, through `hops` single steps, by a node that
  // joins `fanins` (in that order); answers the joining node.
  int refclk_join(int site, const std::vector<int>& fanins, int hops = 2);

 private:
  device& m_device;
};

// A pin of the design: its pad and its buffer atom.
struct pin {
  CDB_ATOM_NODE* pad = nullptr;
  CDB_ATOM_NODE* buffer = nullptr;
};

class design_builder {
 public:
  explicit design_builder(CDB_ATOM_NETLIST& netlist) : m_netlist(netlist) {}

  // Pad `name` into input buffer `name`_ibuf; output buffer `name`_obuf into pad `name`.
  pin input_pin(const std::string& name) const;
  pin output_pin(const std::string& name) const;
  // An IOPLL atom (type and basic type IOPLL) with its compensation and feedback modes.
  CDB_ATOM_NODE* iopll(const std::string& name, int compensation_mode = 1, int feedback_mode = 0) const;
  // A register of the core (basic type FF).
  CDB_ATOM_NODE* core_register(const std::string& name) const;

  // The driver's data output (an input buffer's 114, else 0) into a reference-clock or
  // the feedback input; an extclk output into an output buffer's data input.
  static void refclk(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* driver);
  static void feedback(CDB_ATOM_NODE* iopll, CDB_ATOM_NODE* driver);
  static void extclk(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* obuf);

 private:
  CDB_ATOM_NETLIST& m_netlist;
};

// The cells the host's IO module makes: for each input or output buffer atom, an
// IO_CLUSTER cell named after its pad with the buffer's cell (payload the atom's id, type
// the atom's type) as its child.
void create_io_cells(FPP_DESIGN& design, const CDB_ATOM_NETLIST& netlist);

// The cells the host makes for IOPLL atoms before the generation-9 modules run: one per
// IOPLL (payload the atom's id, type the atom's type).
void create_iopll_cells(FPP_DESIGN& design, const CDB_ATOM_NETLIST& netlist);

// The first cell and location of that name; an internal error of "PCC" when there is none
// (what a placement of a sample puts where).
FPP_CELL* cell_named(FPP_DESIGN& design, const char* name);
FPP_LOCATION* location_named(device& d, const char* name);
// The same, null when there is none.
FPP_CELL* find_cell(const FPP_DESIGN& design, const char* name);
FPP_LOCATION* find_location(const device& d, const char* name);

// The cells and locations of a design and device by name, indexed once, so that a placement
// of many copies finds each in constant time; the first of a name wins, as with cell_named
// and location_named. Built after the modules made their cells and locations.
class placement_index {
 public:
  placement_index(device& d, FPP_DESIGN& design);
  device& dev() const { return m_device; }
  FPP_DESIGN& design() const { return m_design; }
  // Internal errors of "PCC" when there is none. A location of `type` is taken first, one of
  // any type when none of that type has the name.
  FPP_CELL* cell(const std::string& name) const;
  FPP_LOCATION* location(const std::string& name, FPP_SYMBOL type = FPP_NULL) const;
  // The same, null when there is none.
  FPP_CELL* find_cell(const std::string& name) const;
  FPP_LOCATION* find_location(const std::string& name, FPP_SYMBOL type = FPP_NULL) const;
  // Places the cell at the location when the modules made both (settings can leave a flow
  // without the modules that make them); answers the cell placed, or null. A cell stands at
  // a location of its own type, so that type's locations are searched first.
  FPP_CELL* place_if_modelled(const std::string& cell_name, const std::string& location_name) const;
  // Whether the reference-tree module modelled the trees' central nodes.
  bool reference_trees_modelled() const { return m_reference_trees_modelled; }
  // The refclk group location whose refclk-input members are exactly these, in order.
  FPP_LOCATION* refclk_group(const std::vector<std::string>& refclk_locations) const;

 private:
  using by_name = std::unordered_map<std::string_view, FPP_LOCATION*>;
  const by_name& locations_of(FPP_SYMBOL type) const;

  device& m_device;
  FPP_DESIGN& m_design;
  // Keyed by the names the cells and locations own: no copy of a name per entry. A device
  // has many more locations than a placement asks for, so they are indexed per type, and
  // only the types asked for (FPP_NULL: every location).
  std::unordered_map<std::string_view, FPP_CELL*> m_cells;
  mutable std::unordered_map<FPP_SYMBOL, by_name> m_locations;
  bool m_reference_trees_modelled = false;
};

// Makes the device's facts and its netlist current for the periphery flow (PERIPH_FLOW_ENV).
void make_current(device& d);

// The atoms a builder adds after the mark is taken (the netlist keeps them in order), so that
// each copy of a sample visits its own atoms only.
class atom_mark {
 public:
  explicit atom_mark(const CDB_ATOM_NETLIST& netlist);
  template <class Visit>
  void for_each_new(Visit&& visit) const {
    for (auto it = m_first ? m_atoms.begin() : std::next(m_last); it != m_atoms.end(); ++it) visit(*it);
  }

 private:
  const CDB_ATOM_NETLIST::atom_list& m_atoms;
  bool m_first;  // the netlist was empty
  CDB_ATOM_NETLIST::atom_list::const_iterator m_last;
};

// A compiled IOPLL says of each output counter whether it is enabled ("iopll_c<n>_out_en",
// n 0 to 8), which post-placement reads; the samples' IOPLLs enable none.
void disable_iopll_counters(const atom_mark& since);

// The built-in sample of family 15: an IO bank with five pins and four IOPLL sites
// (site 2 disabled by the die); a design of four IOPLLs, three fed by dedicated pins (two
// of them alike, so they merge) and one by a core register, one driving an extclk pin.
// A copy (host/samples/sized_samples.h) prefixes the names and shifts the sites; its further
// IO buffers are pins PIN_A6, ... of the bank, each an input "io_in<i>" into a register.
void build_sample_device(device& d, const sample_copy& c = {});
void build_sample_design(CDB_ATOM_NETLIST& netlist, const sample_copy& c = {});
// A legal placement of the sample, as the placer would choose it: the pins at PIN_A1 to
// PIN_A4, the two alike IOPLLs together at the first site (a copy's further pins at theirs).
void place_sample(device& d, FPP_DESIGN& design);
void place_sample(const placement_index& at, const sample_copy& c);

// The built-in sample of family 29 with IO tile kinds 0 and 1 and clock sectors of 10 x 10:
// an IO bank with six pins, an IO96 bank with two extclk-capable IOPLL sites and a fabric
// one, its row of four reference-clock trees (refclk_trees) through which every site's
// first reference input reaches the pins, the first pin also routed to the fabric site's
// second reference input, and two clock spine taps in different sectors. Its design: two
// IOPLLs fed by the first two pins, one in EMIF mode, one in zero-delay-buffer compensation
// whose reference clock is to use balanced trees (option 1277 = 33), each clocking a core
// register; their DPRIO clock inputs are tied off or missing. The host's cells: the IO
// clusters and the IOPLLs.
// A copy's further IO buffers are pins PIN_B7, ... of the bank (outside the trees), each an
// input "io_in<i>" into a register.
void build_gen9_sample_device(device& d, const sample_copy& c = {});
void build_gen9_sample_design(CDB_ATOM_NETLIST& netlist, const sample_copy& c = {});
void create_gen9_sample_cells(FPP_DESIGN& design, const CDB_ATOM_NETLIST& netlist);
// A legal placement of it: the pins at PIN_B1 and PIN_B2, the IOPLLs at the two
// extclk-capable sites, and the DPRIO clock of each IOPLL routed from the LCELL that drives
// it through the spine tap of its site's sector (the LCELL's cell and link stand in for the
// clock network's). The reference clocks are routed too: pll_mem's through the pins' buffer
// node, pll_io's through the first two (balanced) trees.
void place_gen9_sample(device& d, FPP_DESIGN& design);
void place_gen9_sample(const placement_index& at, const sample_copy& c);

}  // namespace host::periph
