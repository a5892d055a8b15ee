/*
 * Builds small synthetic periphery devices and matching designs for clocking samples, then places
 * and partly routes them. device_builder adds blocks, ports and routing elements to a device's
 * placement info and mirrors them as FPP locations and routing nodes whose payloads are the place
 * ids. design_builder adds pads, buffers, IOPLLs and registers to an atom netlist. create_io_cells
 * and create_iopll_cells turn those atoms into design cells, and placement_index finds cells and
 * locations by name for the place_ functions. The expected order is device, design, cells, then
 * placement, with every name passed through the same sample_copy.
 */
#include <array>
#include "host/samples/periph_builder.h"

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/hdb.h"
#include "host/periphery/design_walk.h"
#include "host/periphery/pcc.h"
#include "host/runtime/msg.h"

namespace host::periph {

namespace {
// Reports an internal error tagged "PCC" with this file and the caller's line. Being [[noreturn]]
// lets cell_named and similar functions end after the call without a return.
[[noreturn]] void builder_error(const char* text, int line) { MSG_INTERNAL_ERROR::report(text, "PCC", __FILE__, line); }
// The condition is passed as its own source text, and the do/while(0) wrapper keeps the macro a
// single statement inside unbraced if/else.
#define BUILDER_ASSERT(cond) \
  do { if (!(cond)) builder_error(#cond, __LINE__); } while (0)

// Interns the element's device name, which serves as the FPP location or cell type for that
// element kind.
FPP_SYMBOL element_symbol(int element) { return FPP_SYMBOL::use(dev_element_name(element)); }

// Returns the global id of one bit of a block's input or output port. An index outside the port's
// width, or a bit with no legal id, is an internal error; for example the 1-bit buffer-data port
// of an ibuf accepts only index 0.
int port_element(const DEV_PLACE_INFO& place, int block, bool input, int port, int index) {
  const std::vector<int> gids = input ? place.input_port_elements(block, port) : place.output_port_elements(block, port);
  BUILDER_ASSERT(index >= 0 && index < static_cast<int>(gids.size()));
  BUILDER_ASSERT(gids[static_cast<std::size_t>(index)] != DEV_ILLEGAL_GLOBAL_ID);
  return gids[static_cast<std::size_t>(index)];
}
}  // namespace

// ---- device ------------------------------------------------------------------------------


int device_builder::io_bank(const std::string& name) {
  // The bank's location gets the bank block id as its payload, which io_cluster_at later uses to
  // find it, so io_bank must run before clusters join the bank.
  const int bank = m_device.place.add_block(DEV_ELEMENT_IO_BANK, name);
  m_device.fpp.create_location(element_symbol(DEV_ELEMENT_IO_BANK), static_cast<unsigned>(bank), name);
  // The IO module names the bank kinds whenever it makes banks.
  FPP_SYMBOL::use("IO_BANK_TYPE_HSSI");
  return bank;
}

// Builds a cluster block with ibuf, obuf and pad children, plus a location tree that mirrors them
// with block ids as payloads. When bonded, the cluster location carries a constant BONDED_IO_PAD
// resource of 1. A bank of DEV_ILLEGAL_GLOBAL_ID leaves the cluster location without a parent.
io_cluster device_builder::io_cluster_at(const std::string& name, int bank, bool bonded) {
  DEV_PLACE_INFO& place = m_device.place;
  io_cluster c;
  c.cluster = place.add_block(DEV_ELEMENT_IO_CLUSTER, name, bank);
  c.ibuf = place.add_block(DEV_ELEMENT_IO_IBUF, name + "_ibuf", c.cluster);
  c.obuf = place.add_block(DEV_ELEMENT_IO_OBUF, name + "_obuf", c.cluster);
  c.pad = place.add_block(DEV_ELEMENT_IO_PAD, name + "_pad", c.cluster);
  // These 1-bit ports are the ends that dedicated_refclk, dedicated_feedback, extclk and
  // refclk_route resolve through port_element at index 0.
  place.add_port(c.ibuf, false, k_oport_buffer_data, 1, DEV_ELEMENT_RE_FANIN);
  place.add_port(c.obuf, true, k_iport_obuf_data, 1, DEV_ELEMENT_RE_FANOUT);

  FPP_DEVICE& fpp = m_device.fpp;
  c.location = fpp.create_location(element_symbol(DEV_ELEMENT_IO_CLUSTER), static_cast<unsigned>(c.cluster), name);
  // Child locations take the block's instance name, that is, the cluster name with _ibuf, _obuf or
  // _pad appended.
  for (int block : {c.ibuf, c.obuf, c.pad}) {
    const DEV_PLACE_BLOCK* b = place.place_block(block);
    c.location->add_child(fpp.create_location(element_symbol(b->element), static_cast<unsigned>(block), b->instance_name));
  }
  const FPP_SYMBOL bonded_io_pad = FPP_SYMBOL::use("BONDED_IO_PAD");
  if (bonded) c.location->add_resource(FPP_RESOURCE::create_constant(bonded_io_pad, FPP_NULL, 1), true);
  if (bank != DEV_ILLEGAL_GLOBAL_ID) {
    FPP_LOCATION* bank_location = fpp.get_location_by_payload(static_cast<unsigned>(bank));
    // Fails when the bank has no location, which happens if the bank block was not made by
    // io_bank.
    BUILDER_ASSERT(bank_location != nullptr);
    bank_location->add_child(c.location);
  }
  return c;
}

// Makes a site with a 4-bit refclk input, a 1-bit feedback input and a 2-bit extclk output, plus
// refclk-select and counter children at the same coordinates. Unlike gen9_iopll_site, it creates
// no FPP location or routing nodes.
int device_builder::iopll_site(const std::string& name, int x, int y, int parent) {
  DEV_PLACE_INFO& place = m_device.place;
  const int site = place.add_block(DEV_ELEMENT_IOPLL, name, parent, x, y);
  place.add_port(site, true, k_iport_refclk, 4, DEV_ELEMENT_RE_FANIN);
  place.add_port(site, true, k_iport_feedback, 1, DEV_ELEMENT_RE_FANIN);
  place.add_port(site, false, k_oport_extclk, 2, DEV_ELEMENT_RE_FANOUT);
  place.add_block(DEV_ELEMENT_IOPLL_REFCLK_SELECT, name + "_refclk_select", site, x, y);
  place.add_block(DEV_ELEMENT_IOPLL_COUNTER, name + "_counter", site, x, y);
  return site;
}

// Runs from the pin's ibuf data output to refclk bit index, which must be 0 to 3, through hops
// steps.
void device_builder::dedicated_refclk(int site, int index, const io_cluster& pin, int hops) {
  DEV_PLACE_INFO& place = m_device.place;
  place.connect_through(port_element(place, pin.ibuf, false, k_oport_buffer_data, 0),
                        port_element(place, site, true, k_iport_refclk, index), hops, DEV_ELEMENT_RE_FANIN);
}

void device_builder::dedicated_feedback(int site, const io_cluster& pin, int hops) {
  DEV_PLACE_INFO& place = m_device.place;
  place.connect_through(port_element(place, pin.ibuf, false, k_oport_buffer_data, 0),
                        port_element(place, site, true, k_iport_feedback, 0), hops, DEV_ELEMENT_RE_FANIN);
}

// Runs in the opposite direction to the refclk links: from the site's extclk bit, 0 or 1, into the
// obuf's data input.
void device_builder::extclk(int site, int index, const io_cluster& pin, int hops) {
  DEV_PLACE_INFO& place = m_device.place;
  place.connect_through(port_element(place, site, false, k_oport_extclk, index),
                        port_element(place, pin.obuf, true, k_iport_obuf_data, 0), hops, DEV_ELEMENT_RE_FANOUT);
}

// A top-level block without a parent or location, used as the parent of the generation-9 sites and
// trees.
int device_builder::io96_bank(const std::string& name, int x, int y) {
  return m_device.place.add_block(DEV_ELEMENT_IO96, name, DEV_ILLEGAL_GLOBAL_ID, x, y);
}

// The block takes instance as its name, while the location uses name. Each port bit gets a routing
// node under that location, and its payload links it back to the place element so that
// routing_node and get_rr_node_by_payload can reach it.
int device_builder::gen9_iopll_site(const std::string& name, const std::string& instance, int parent, int x, int y) {
  DEV_PLACE_INFO& place = m_device.place;
  const int site = place.add_block(DEV_ELEMENT_IOPLL, instance, parent, x, y);
  const int refclk0 = host::dsym::port_type("DB_IPORT_REF_CLK0");
  const int refclk1 = host::dsym::port_type("DB_IPORT_REF_CLK1");
  const int outclk = host::dsym::port_type("DB_OPORT_OUT_CLK");
  const int cascade = host::dsym::port_type("DB_OPORT_OUT_CLK_CASCADE");
  struct port {
    bool input;
    int kind;
    int width;
  };
  // Each port is 1 bit wide except the output clock, which has k_gen9_outclks bits.
  const port ports[] = {{true, refclk0, 1},
                        {true, refclk1, 1},
                        {true, k_iport_dprio_clk, 1},
                        {false, outclk, k_gen9_outclks},
                        {false, cascade, 1}};
  FPP_LOCATION* location =
      m_device.fpp.create_location(element_symbol(DEV_ELEMENT_IOPLL), static_cast<unsigned>(site), name);
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  for (const port& p : ports) {
    const int first = place.add_port(site, p.input, p.kind, p.width,
                                     p.input ? DEV_ELEMENT_RE_FANIN : DEV_ELEMENT_RE_FANOUT);
    for (int i = 0; i < p.width; ++i) {
      const FPP_SYMBOL symbol = p.input ? translator.iport_symbol(p.kind, i) : translator.oport_symbol(p.kind, i);
      // The bit's id is taken as first + i, so the code relies on add_port returning the first of
      // the port's consecutive ids.
      FPP_RR_NODE::create(location, symbol, false, true)->set_payload(static_cast<unsigned>(first + i));
    }
  }
  return site;
}

void device_builder::refclk_route(int site, int port, int index, const io_cluster& pin, int hops) {
  DEV_PLACE_INFO& place = m_device.place;
  place.connect_through(port_element(place, pin.ibuf, false, k_oport_buffer_data, 0),
                        port_element(place, site, true, port, index), hops, DEV_ELEMENT_RE_FANIN);
}

// Makes one tap block with a single 1-bit output, a location, and one routing node for that
// output. Because this is the location's only node, place_gen9_sample can take rr_nodes().front()
// as it.
FPP_RR_NODE* device_builder::spine_tap(const std::string& name, int x, int y) {
  const int tap = m_device.place.add_block(DEV_ELEMENT_SPINE_TAP, name, DEV_ILLEGAL_GLOBAL_ID, x, y);
  const int out = m_device.place.add_port(tap, false, k_oport_spine_tap, 1, DEV_ELEMENT_RE_FANOUT);
  FPP_LOCATION* location =
      m_device.fpp.create_location(element_symbol(DEV_ELEMENT_SPINE_TAP), static_cast<unsigned>(tap), name);
  FPP_RR_NODE* node = FPP_RR_NODE::create(location, PCC_TRANSLATOR::get().oport_symbol(k_oport_spine_tap, 0), false, true);
  node->set_payload(static_cast<unsigned>(out));
  return node;
}

int device_builder::port_gid(int block, bool input, int port, int index) const {
  return port_element(m_device.place, block, input, port, index);
}

// Creates the routing node at once, so wire can link the new element through routing_node.
int device_builder::routing_element(int kind) {
  const int gid = m_device.place.add_route_element(kind);
  (void)routing_node(gid);
  return gid;
}

// Returns the node that already carries this payload, or else creates one at device level.
// Repeated calls for one gid therefore never make duplicate nodes.
FPP_RR_NODE* device_builder::routing_node(int gid) {
  if (FPP_RR_NODE* node = m_device.fpp.get_rr_node_by_payload(static_cast<unsigned>(gid))) return node;
  FPP_RR_NODE* node = FPP_RR_NODE::create(&m_device.fpp);
  node->set_payload(static_cast<unsigned>(gid));
  return node;
}

// Links from to to through hops steps, creating hops - 1 intermediate fanout elements. For hops =
// 3 the chain is from → e1 → e2 → to. Each link is recorded both as a place connection and as an
// rr fanout, and hops below 1 is an internal error.
void device_builder::wire(int from, int to, int hops) {
  BUILDER_ASSERT(hops >= 1);
  int at = from;
  for (int i = 1; i < hops; ++i) {
    const int next = routing_element(DEV_ELEMENT_RE_FANOUT);
    wire(at, next);
    at = next;
  }
  m_device.place.connect(at, to);
  routing_node(at)->add_fanout(routing_node(to));
}

// Makes a balanced reference-tree block with bottom, top and self ports in both directions. Each
// input pin is fed by a new REFTREE_BAL_INPUT element, and each output pin drives a new
// REFTREE_BAL_OUTPUT element. r.inputs and r.outputs hold those outer elements, not the pins, so
// callers wire to them.
reftree_block device_builder::reftree(const std::string& name, const std::string& instance, int parent, int x,
                                      int y) {
  DEV_PLACE_INFO& place = m_device.place;
  reftree_block r;
  r.block = place.add_block(DEV_ELEMENT_REFTREE_BAL, instance, parent, x, y);
  r.location = m_device.fpp.create_location(element_symbol(DEV_ELEMENT_REFTREE_BAL), static_cast<unsigned>(r.block), name);
  r.location->set_xy(x, y);
  static constexpr const char* k_inputs[] = {"DB_IPORT_BTM_CLK_BIDIR_IN", "DB_IPORT_TP_CLK_BIDIR_IN",
                                             "DB_IPORT_SELF_CLK_IN"};
  static constexpr const char* k_outputs[] = {"DB_OPORT_BTM_CLK_BIDIR_OUT", "DB_OPORT_TP_CLK_BIDIR_OUT",
                                              "DB_OPORT_SELF_CLK_OUT"};
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  // Index k follows the order bottom, top, self, which refclk_trees relies on through k_bottom,
  // k_top and k_self.
  for (int k = 0; k < 3; ++k) {
    for (const bool input : {true, false}) {
      const int port = host::dsym::port_type(input ? k_inputs[k] : k_outputs[k]);
      const int pin = place.add_port(r.block, input, port, 1, DEV_ELEMENT_RE_FANOUT);
      // The second symbol of the location pair is the one tree_port_node later uses to find this
      // pin's node.
      const FPP_SYMBOL symbol = input ? translator.iport_location_symbols(DEV_ELEMENT_REFTREE_BAL, port, 0).second
                                      : translator.oport_location_symbols(DEV_ELEMENT_REFTREE_BAL, port, 0).second;
      FPP_RR_NODE::create(r.location, symbol, false, true)->set_payload(static_cast<unsigned>(pin));
      if (input) {
        r.inputs[k] = routing_element(DEV_ELEMENT_REFTREE_BAL_INPUT);
        wire(r.inputs[k], pin);
      } else {
        r.outputs[k] = routing_element(DEV_ELEMENT_REFTREE_BAL_OUTPUT);
        wire(pin, r.outputs[k]);
      }
    }
  }
  return r;
}

// Every pin's ibuf feeds both buffer_node and entry_node, and entry_node feeds each tree's self
// input. The first shape.balanced trees get XREFTREE instance names and the rest get XCLKMUX
// names. Trees sit at x_offset + 1 + 4i, so three trees land at offsets 1, 5 and 9.
gen9_refclk_row device_builder::refclk_trees(const std::vector<io_cluster>& pins, int io96,
                                                const gen9_refclk_row_shape& shape) {
  constexpr int k_bottom = 0, k_top = 1, k_self = 2;
  gen9_refclk_row row;
  row.buffer_node = routing_element(DEV_ELEMENT_RE_FANOUT);
  row.entry_node = routing_element(DEV_ELEMENT_RE_FANOUT);
  for (const io_cluster& pin : pins) {
    row.ibufs.push_back(port_gid(pin.ibuf, false, k_oport_buffer_data));
    wire(row.ibufs.back(), row.buffer_node);
    wire(row.ibufs.back(), row.entry_node);
  }
  for (int i = 0; i < shape.trees; ++i) {
    const std::string instance = (i < shape.balanced ? "XREFTREE" : "XCLKMUX") + std::to_string(i);
    row.trees.push_back(
        reftree(shape.prefix + "REFTREE_" + std::to_string(i), instance, io96, shape.x_offset + 1 + 4 * i, shape.y));
    wire(row.entry_node, row.trees.back().inputs[k_self]);
    // Tree 0 has no predecessor. Each later tree receives the bottom chain from the tree before it
    // and sends the top chain back to it.
    if (i == 0) continue;
    const std::size_t at = static_cast<std::size_t>(i);
    wire(row.trees[at - 1].outputs[k_bottom], row.trees[at].inputs[k_bottom]);
    wire(row.trees[at].outputs[k_top], row.trees[at - 1].inputs[k_top]);
  }
  row.tree_node = routing_element(DEV_ELEMENT_RE_FANOUT);
  // The loop is bounded by both counts, so a tree_outputs larger than trees cannot index past
  // row.trees.
  for (int i = 0; i < shape.tree_outputs && i < shape.trees; ++i)
    wire(row.trees[static_cast<std::size_t>(i)].outputs[k_self], row.tree_node);
  // With shape.core set, an IO96 routing element also feeds tree_node, alongside the tree self
  // outputs.
  if (shape.core) wire(routing_element(DEV_ELEMENT_IO96_RE), row.tree_node);
  return row;
}

// Every fanin feeds a fresh join element, which then runs to the site's REF_CLK0 input.
// join_to_input later stops at this join because it has more than one fanin.
int device_builder::refclk_join(int site, const std::vector<int>& fanins, int hops) {
  const int join = routing_element(DEV_ELEMENT_RE_FANOUT);
  for (int fanin : fanins) wire(fanin, join);
  wire(join, port_gid(site, true, host::dsym::port_type("DB_IPORT_REF_CLK0")), hops);
  return join;
}

// ---- design ------------------------------------------------------------------------------

pin design_builder::input_pin(const std::string& name) const {
  // Wires the pad's output to the ibuf's pad input. The pad takes the bare name, and the buffer
  // takes the name with _ibuf appended.
  netlist_builder b(m_netlist);
  pin p{b.atom(name, "IO_PAD"), b.atom(name + "_ibuf", "IO_IBUF")};
  netlist_builder::wire(p.pad, k_oport_pad, p.buffer, k_iport_ibuf_pad);
  netlist_builder::output(p.buffer, k_oport_buffer_data);
  return p;
}

pin design_builder::output_pin(const std::string& name) const {
  netlist_builder b(m_netlist);
  pin p{b.atom(name, "IO_PAD"), b.atom(name + "_obuf", "IO_OBUF")};
  netlist_builder::wire(p.buffer, k_oport_buffer_data, p.pad, k_iport_pad);
  netlist_builder::input(p.buffer, k_iport_obuf_data);
  return p;
}

// Records the last atom present, or that the netlist was empty, so for_each_new can visit only
// atoms added later. m_last is computed from m_first, so m_first must be declared before m_last in
// the class.
atom_mark::atom_mark(const CDB_ATOM_NETLIST& netlist)
    : m_atoms(netlist.get_atoms()), m_first(m_atoms.empty()), m_last(m_first ? m_atoms.end() : std::prev(m_atoms.end())) {}

// Clears the enables iopll_c0_out_en through iopll_c8_out_en on each IOPLL atom added since the
// mark. The enum ids are resolved once, by a static lambda on the first call.
void disable_iopll_counters(const atom_mark& since) {
  constexpr int k_counters = 9;
  static const std::array<int, k_counters> enables = [] {
    std::array<int, k_counters> e{};
    for (int n = 0; n < k_counters; ++n)
      e[n] = CGA_BOOL_ENUM_TRANSLATOR::name_to_enum("iopll_c" + std::to_string(n) + "_out_en");
    return e;
  }();
  since.for_each_new([](CDB_ATOM_NODE* atom) {
    if (!cdb_is_iopll(atom)) return;
    for (const int enable : enables) cga_current_interface()->set_bool_data(atom, enable, false);
  });
}

CDB_ATOM_NODE* design_builder::iopll(const std::string& name, int compensation_mode, int feedback_mode) const {
  CDB_ATOM_NODE* atom = netlist_builder(m_netlist).atom(name, "IOPLL");
  cga_current_interface()->set_enum_data(atom, CGA_ENUM_PLL_COMPENSATION_MODE, compensation_mode);
  cga_current_interface()->set_enum_data(atom, CGA_ENUM_IOPLL_FEEDBACK, feedback_mode);
  return atom;
}

CDB_ATOM_NODE* design_builder::core_register(const std::string& name) const {
  return netlist_builder(m_netlist).atom(name, "FF");
}

namespace {
// An input buffer drives from its buffer-data output, and any other driver, such as a core
// register, drives from the core-data output.
int data_output(const CDB_ATOM_NODE* driver) {
  return cdb_is_io_ibuf(driver) ? k_oport_buffer_data : k_oport_core_data;
}
}  // namespace

// Connects the driver's data output bit 0 to refclk bit index on the IOPLL. extclk swaps the two
// indices because there the PLL is the source.
void design_builder::refclk(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* driver) {
  netlist_builder::wire(driver, data_output(driver), iopll, k_iport_refclk, 0, index);
}

void design_builder::feedback(CDB_ATOM_NODE* iopll, CDB_ATOM_NODE* driver) {
  netlist_builder::wire(driver, data_output(driver), iopll, k_iport_feedback);
}

void design_builder::extclk(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* obuf) {
  netlist_builder::wire(iopll, k_oport_extclk, obuf, k_iport_obuf_data, index, 0);
}

// For each ibuf or obuf atom, makes an IO-cluster cell with no payload and one child cell for the
// buffer, whose payload is the atom id. The cluster takes the pad's name when the pad is found: an
// ibuf's pad is the driver of its pad input, and an obuf's pad is the first raw fanout of its data
// output. Pads get no cell of their own.
void create_io_cells(FPP_DESIGN& design, const CDB_ATOM_NETLIST& netlist) {
  const FPP_SYMBOL cluster_type = element_symbol(DEV_ELEMENT_IO_CLUSTER);
  host::for_each_design_atom(&netlist, [&](CDB_ATOM_NODE* buffer) {
    CDB_ATOM_NODE* pad = nullptr;
    if (cdb_is_io_ibuf(buffer)) {
      const CDB_ATOM_ITERM* in = buffer->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_ibuf_pad), 0);
      pad = in && in->get_driver() ? in->get_driver()->get_atom() : nullptr;
    } else if (cdb_is_io_obuf(buffer)) {
      const CDB_ATOM_OTERM* out = buffer->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_buffer_data), 0);
      if (out && out->has_raw_fanout()) pad = (*out->begin_raw_iterm_fanout())->get_atom();
    } else {
      return;
    }
    FPP_CELL* cluster = design.create_cell(cluster_type, FPP_NO_PAYLOAD, pad ? pad->get_name() : buffer->get_name());
    cluster->add_child(
        design.create_cell(FPP_SYMBOL::use(buffer->get_atom_type().cname()), buffer->get_id(), buffer->get_name()));
  });
}

// Makes one cell per IOPLL atom, typed by atom type, with the atom id as payload.
void create_iopll_cells(FPP_DESIGN& design, const CDB_ATOM_NETLIST& netlist) {
  host::for_each_design_atom(&netlist, [&](CDB_ATOM_NODE* atom) {
    if (cdb_is_iopll(atom))
      design.create_cell(FPP_SYMBOL::use(atom->get_atom_type().cname()), atom->get_id(), atom->get_name());
  });
}

// Registers the device's netlist, route, placement and pads as the current periphery flow
// environment.
void make_current(device& d) {
  PERIPH_FLOW_ENV::get().set_current({&d.netlist(), &d.route(), &d.place, &d.pads});
}

// ---- the sample ----------------------------------------------------------------------------

void build_sample_device(device& d, const sample_copy& c) {
  // Builds one bank with pins A1 to A5 and four sites in column x_offset at rows 1 to 4. The
  // fourth site gets no connections; place_sample puts pll_core there.
  device_builder b(d);
  const int bank = b.io_bank(c.name("BANK_2A"));
  const io_cluster a1 = b.io_cluster_at(c.name("PIN_A1"), bank);
  const io_cluster a2 = b.io_cluster_at(c.name("PIN_A2"), bank);
  const io_cluster a3 = b.io_cluster_at(c.name("PIN_A3"), bank);
  const io_cluster a4 = b.io_cluster_at(c.name("PIN_A4"), bank);
  const io_cluster a5 = b.io_cluster_at(c.name("PIN_A5"), bank);
  const int x = c.x_offset;
  const int site0 = b.iopll_site(c.name("IOPLL_X0_Y1"), x, 1);
  const int site1 = b.iopll_site(c.name("IOPLL_X0_Y2"), x, 2);
  const int site2 = b.iopll_site(c.name("IOPLL_X0_Y3"), x, 3);
  b.iopll_site(c.name("IOPLL_X0_Y4"), x, 4);
  // Refclk reach: A1 goes to site0 and to site1 (over 3 hops), A2 goes to site1 bit 1, and A5 goes
  // to site2. A3 is site0's feedback, and site0's extclk 0 drives A4.
  b.dedicated_refclk(site0, 0, a1);
  b.dedicated_refclk(site1, 0, a1, 3);  // one pin that can reach two sites
  b.dedicated_refclk(site1, 1, a2);
  b.dedicated_refclk(site2, 0, a5);
  b.dedicated_feedback(site0, a3);
  b.extclk(site0, 0, a4);
  // site2 is disabled on the die only after its A5 connection exists.
  d.die().disable_global_id(site2);
  // The extra clusters continue the numbering at A6. For buffers_per_tile = 3 they are PIN_A6 and
  // PIN_A7, matching place_more_inputs with first = 6.
  for (int i = 1; i < c.buffers_per_tile; ++i) b.io_cluster_at(c.name("PIN_A" + std::to_string(5 + i)), bank);
}

namespace {
// A copy's further IO buffers: inputs into core registers.
void add_more_inputs(design_builder& b, const sample_copy& c) {
  // Adds buffers_per_tile - 1 input pins named io_in1 onward, each buffer driving a register named
  // after the pin with _q appended.
  for (int i = 1; i < c.buffers_per_tile; ++i) {
    const std::string name = c.name("io_in" + std::to_string(i));
    netlist_builder::wire(b.input_pin(name).buffer, k_oport_buffer_data, b.core_register(name + "_q"),
                          k_oport_core_data + 1);
  }
}

// A pin's cluster at its location, and its buffer at the cluster's location of the buffer's kind.
void place_pin(FPP_DESIGN& design, FPP_CELL* cluster, FPP_LOCATION* at) {
  // A buffer goes to the cluster location's first child of the same type. A buffer with no such
  // child stays unplaced.
  design.place(cluster, at);
  for (FPP_CELL* buffer : cluster->children())
    if (const std::vector<FPP_LOCATION*> spots = at->children(buffer->type()); !spots.empty())
      design.place(buffer, spots.front());
}

// Where a copy's further pins stand: the clusters `first`, first + 1, ... of the bank.
void place_more_inputs(const placement_index& at, const sample_copy& c, const char* pin_prefix, int first) {
  // io_in i goes to pin_prefix followed by first + i - 1. For example, with first = 6, io_in1 goes
  // to PIN_A6 and io_in2 to PIN_A7.
  for (int i = 1; i < c.buffers_per_tile; ++i) {
    FPP_CELL* cluster = at.cell(c.name("io_in" + std::to_string(i)));
    place_pin(at.design(), cluster, at.location(c.name(pin_prefix + std::to_string(first + i - 1)), cluster->type()));
  }
}
}  // namespace

void build_sample_design(CDB_ATOM_NETLIST& netlist, const sample_copy& c) {
  // The mark is taken before any atom is added, so disable_iopll_counters touches only this call's
  // IOPLLs.
  const atom_mark mark(netlist);
  design_builder b(netlist);
  const pin clk_a = b.input_pin(c.name("clk_a"));
  const pin clk_b = b.input_pin(c.name("clk_b"));
  const pin fb_a = b.input_pin(c.name("fb_a"));
  const pin ext_a = b.output_pin(c.name("ext_a"));
  CDB_ATOM_NODE* core = b.core_register(c.name("core_div"));

  CDB_ATOM_NODE* sys = b.iopll(c.name("pll_sys"));
  design_builder::refclk(sys, 0, clk_a.buffer);
  design_builder::feedback(sys, fb_a.buffer);
  design_builder::extclk(sys, 0, ext_a.buffer);

  CDB_ATOM_NODE* io = b.iopll(c.name("pll_io"));
  design_builder::refclk(io, 0, clk_b.buffer);

  CDB_ATOM_NODE* from_core = b.iopll(c.name("pll_core"), 6);
  // pll_core's reference comes from a core register, so data_output picks the core-data port.
  design_builder::refclk(from_core, 0, core);

  // Merges with pll_sys: the same reference clock and parameters.
  CDB_ATOM_NODE* sys_b = b.iopll(c.name("pll_sys_b"));
  design_builder::refclk(sys_b, 0, clk_a.buffer);
  add_more_inputs(b, c);
  disable_iopll_counters(mark);
}

// Linear scans that return the first match by name, or null when there is none.
FPP_CELL* find_cell(const FPP_DESIGN& design, const char* name) {
  for (FPP_CELL* c : design.cells())
    if (c->name() == name) return c;
  return nullptr;
}

FPP_LOCATION* find_location(const device& d, const char* name) {
  for (FPP_LOCATION* l : d.fpp.get_locations())
    if (l->name() == name) return l;
  return nullptr;
}

// Same lookup, but a miss is an internal error instead of null.
FPP_CELL* cell_named(FPP_DESIGN& design, const char* name) {
  if (FPP_CELL* c = find_cell(design, name)) return c;
  builder_error("no cell of that name", __LINE__);
}

FPP_LOCATION* location_named(device& d, const char* name) {
  if (FPP_LOCATION* l = find_location(d, name)) return l;
  builder_error("no location of that name", __LINE__);
}

// Builds the name-to-cell map once. With duplicate names, emplace keeps the first cell. Reference
// trees count as modelled only if the CENTRAL_NODE symbol already exists (lookup does not create
// it) and the device has a node with that name.
placement_index::placement_index(device& d, FPP_DESIGN& design) : m_device(d), m_design(design) {
  m_cells.reserve(design.cells().size());
  for (FPP_CELL* c : design.cells()) m_cells.emplace(c->name(), c);
  const FPP_SYMBOL central = FPP_SYMBOL::lookup("CENTRAL_NODE");
  m_reference_trees_modelled = !central.is_null() && d.fpp.has_rr_node_named(central);
}

// Fills the map for a type from the device on the first request and reuses it afterwards.
// Locations of that type created after the first request are not seen.
const placement_index::by_name& placement_index::locations_of(FPP_SYMBOL type) const {
  const auto [it, made] = m_locations.try_emplace(type);
  if (made) {
    const std::vector<FPP_LOCATION*> locations = m_device.fpp.get_locations(type);
    it->second.reserve(locations.size());
    for (FPP_LOCATION* l : locations) it->second.emplace(l->name(), l);
  }
  return it->second;
}

FPP_CELL* placement_index::find_cell(const std::string& name) const {
  const auto it = m_cells.find(name);
  return it == m_cells.end() ? nullptr : it->second;
}

// A miss under a non-null type retries once under FPP_NULL. A miss under FPP_NULL ends there,
// which stops any recursion.
FPP_LOCATION* placement_index::find_location(const std::string& name, FPP_SYMBOL type) const {
  const by_name& of_type = locations_of(type);
  if (const auto it = of_type.find(name); it != of_type.end()) return it->second;
  return type.is_null() ? nullptr : find_location(name, FPP_NULL);
}

FPP_CELL* placement_index::cell(const std::string& name) const {
  FPP_CELL* c = find_cell(name);
  if (!c) builder_error("no cell of that name", __LINE__);
  return c;
}

FPP_LOCATION* placement_index::location(const std::string& name, FPP_SYMBOL type) const {
  FPP_LOCATION* l = find_location(name, type);
  if (!l) builder_error("no location of that name", __LINE__);
  return l;
}

// Finds the REFCLK_GROUP whose REFCLK_INPUT members, in order, are exactly the given names;
// members of other types are ignored. Among matches, the lowest id wins. For names {A, B}, a group
// with inputs A, B matches, while A, B, C and plain A do not. With no names, all groups are
// scanned and only a group without refclk inputs can match.
FPP_LOCATION* placement_index::refclk_group(const std::vector<std::string>& refclk_locations) const {
  const FPP_SYMBOL refclk_input = FPP_SYMBOL::use("REFCLK_INPUT");
  const FPP_SYMBOL refclk_group = FPP_SYMBOL::use("REFCLK_GROUP");
  // A group's refclk-input members, in order, are exactly the names.
  const auto over = [&](const FPP_LOCATION* group) {
    std::size_t next = 0;
    for (const FPP_LOCATION* member : group->members()) {
      if (member->type() != refclk_input) continue;
      if (next == refclk_locations.size() || member->name() != refclk_locations[next]) return false;
      ++next;
    }
    return next == refclk_locations.size();
  };
  // The first such group the device made; the first name's groups hold every candidate.
  FPP_LOCATION* found = nullptr;
  const auto consider = [&](FPP_LOCATION* group) {
    // over runs last, so the cheap type and id checks can skip it.
    if (group->type() == refclk_group && (!found || group->id() < found->id()) && over(group)) found = group;
  };
  if (refclk_locations.empty()) {
    for (FPP_LOCATION* group : m_device.fpp.get_locations(refclk_group)) consider(group);
  } else {
    const by_name& inputs = locations_of(refclk_input);
    if (const auto first = inputs.find(refclk_locations.front()); first != inputs.end())
      for (FPP_LOCATION* group : first->second->groups()) consider(group);
  }
  if (!found) builder_error("no refclk group over those tiles", __LINE__);
  return found;
}

// Returns null without error when either the cell or the location is missing. The location is
// searched under the cell's type first, then under FPP_NULL.
FPP_CELL* placement_index::place_if_modelled(const std::string& cell_name, const std::string& location_name) const {
  FPP_CELL* cell = find_cell(cell_name);
  FPP_LOCATION* location = cell ? find_location(location_name, cell->type()) : nullptr;
  if (!cell || !location) return nullptr;
  m_design.place(cell, location);
  return cell;
}

// Places a single copy built with a default sample_copy.
void place_sample(device& d, FPP_DESIGN& design) { place_sample(placement_index(d, design), sample_copy{}); }

void place_sample(const placement_index& at, const sample_copy& c) {
  // pll_sys and pll_sys_b share IOPLL_X0_Y1, and nothing is placed on the disabled IOPLL_X0_Y3.
  static constexpr std::pair<const char*, const char*> k_placement[] = {
      {"clk_a", "PIN_A1"},         {"clk_b", "PIN_A2"},         {"fb_a", "PIN_A3"},
      {"ext_a", "PIN_A4"},         {"pll_sys", "IOPLL_X0_Y1"},  {"pll_sys_b", "IOPLL_X0_Y1"},
      {"pll_io", "IOPLL_X0_Y2"},   {"pll_core", "IOPLL_X0_Y4"},
  };
  for (const auto& [cell_name, location_name] : k_placement) at.place_if_modelled(c.name(cell_name), c.name(location_name));
  place_more_inputs(at, c, "PIN_A", 6);
}

// ---- the generation-9 sample -----------------------------------------------------------------

namespace {
constexpr int k_gen9_family = 29;
constexpr int k_gen9_pins = 6;
constexpr int k_reftree_mode_option = 1277;
constexpr int k_reftree_mode_balanced = 33;
constexpr int k_oport_lcell = 9;
constexpr int k_sector_size = 10;

// Both external outputs are set unused and cascade is set standalone; only protocol and
// compensation vary per call.
CDB_ATOM_NODE* gen9_iopll(const netlist_builder& b, const std::string& name, const char* protocol,
                          const char* compensation) {
  CDB_ATOM_NODE* atom = b.atom(name, "IOPLL");
  netlist_builder::enum_param(atom, "OUT_CLK_EXTERNAL_0_SOURCE", "OUT_CLK_EXTERNAL_0_SOURCE_UNUSED");
  netlist_builder::enum_param(atom, "OUT_CLK_EXTERNAL_1_SOURCE", "OUT_CLK_EXTERNAL_1_SOURCE_UNUSED");
  netlist_builder::enum_param(atom, "CASCADE_MODE", "CASCADE_MODE_STANDALONE");
  netlist_builder::enum_param(atom, "PROTOCOL_MODE", protocol);
  netlist_builder::enum_param(atom, "COMPENSATION_MODE", compensation);
  return atom;
}
}  // namespace

// The part is registered only for copy 0, and later copies reuse it. Six pins B1 to B6, two IOPLL
// sites at row 5 (x + 2 and x + 12), and a fabric PLL at (x + 2, 15) all hang under the IO96
// block.
void build_gen9_sample_device(device& d, const sample_copy& c) {
  if (c.index == 0)
    host::dev::add_part(host::dev::part(static_cast<int>(d.sample.device().get_basic_info().get_device_enum()),
                                        k_gen9_family)
                            .with_io_tiles({0, 1})
                            .with_clock_sectors(k_sector_size, k_sector_size));
  device_builder b(d);
  const int x = c.x_offset;
  const int bank = b.io_bank(c.name("BANK_3A"));
  std::vector<io_cluster> pins;
  for (int i = 1; i <= k_gen9_pins; ++i) pins.push_back(b.io_cluster_at(c.name("PIN_B" + std::to_string(i)), bank));
  const int io96 = b.io96_bank(c.name("IO96_0"), x, 0);
  const int site_a = b.gen9_iopll_site(c.name("IOPLL_X2_Y5"), "XIOPLLA", io96, x + 2, 5);
  const int site_b = b.gen9_iopll_site(c.name("IOPLL_X12_Y5"), "XIOPLLB", io96, x + 12, 5);
  const int fabric = b.gen9_iopll_site(c.name("FBRPLL_X2_Y15"), "XFBRPLL", io96, x + 2, 15);
  // Each site's first reference input joins the pins' buffer node and the trees.
  gen9_refclk_row_shape shape;
  shape.prefix = c.prefix;
  shape.x_offset = x;
  const gen9_refclk_row row = b.refclk_trees(pins, io96, shape);
  // Every site's REF_CLK0 joins the buffer path and the tree path, which route_gen9_refclks later
  // picks between.
  for (int site : {site_a, site_b, fabric}) b.refclk_join(site, {row.buffer_node, row.tree_node});
  // Only the fabric site gets a REF_CLK1 connection, from PIN_B1 over 3 hops.
  b.refclk_route(fabric, host::dsym::port_type("DB_IPORT_REF_CLK1"), 0, pins.front(), 3);
  // Each tap sits one column right of the site whose dprio clock place_gen9_sample routes from it.
  b.spine_tap(c.name("SPINE_TAP_X3_Y8"), x + 3, 8);
  b.spine_tap(c.name("SPINE_TAP_X13_Y8"), x + 13, 8);
  // The extra pins continue at PIN_B7, matching place_more_inputs with first = k_gen9_pins + 1.
  for (int i = 1; i < c.buffers_per_tile; ++i)
    b.io_cluster_at(c.name("PIN_B" + std::to_string(k_gen9_pins + i)), bank);
}

void build_gen9_sample_design(CDB_ATOM_NETLIST& netlist, const sample_copy& c) {
  const atom_mark mark(netlist);
  design_builder b(netlist);
  const netlist_builder atoms(netlist);
  const pin mem_clk = b.input_pin(c.name("mem_clk"));
  const pin io_clk = b.input_pin(c.name("io_clk"));
  const int refclk0 = host::dsym::port_type("DB_IPORT_REF_CLK0");
  const int outclk = host::dsym::port_type("DB_OPORT_OUT_CLK");

  CDB_ATOM_NODE* mem = gen9_iopll(atoms, c.name("pll_mem"), "PROTOCOL_MODE_EMIF_MODE", "COMPENSATION_MODE_NORMAL");
  netlist_builder::wire(mem_clk.buffer, k_oport_buffer_data, mem, refclk0);
  netlist_builder::wire(mem, outclk, b.core_register(c.name("mem_q")), k_oport_core_data + 1);
  // pll_mem's dprio clock input is tied to a constant false; pll_io's is left as it is.
  netlist_builder::input(mem, k_iport_dprio_clk)->tie_to_constant(false);

  CDB_ATOM_NODE* io = gen9_iopll(atoms, c.name("pll_io"), "PROTOCOL_MODE_BASIC", "COMPENSATION_MODE_ZDB");
  netlist_builder::wire(io_clk.buffer, k_oport_buffer_data, io, refclk0);
  // Sets the reference-tree mode option to k_reftree_mode_balanced on pll_io's instance;
  // route_gen9_refclks routes pll_io through the trees.
  host::hdb::set_option(io->get_instance_name(), k_reftree_mode_option, k_reftree_mode_balanced);
  netlist_builder::wire(io, outclk, b.core_register(c.name("io_q")), k_oport_core_data + 1);
  add_more_inputs(b, c);
  disable_iopll_counters(mark);
}

void create_gen9_sample_cells(FPP_DESIGN& design, const CDB_ATOM_NETLIST& netlist) {
  create_io_cells(design, netlist);
  create_iopll_cells(design, netlist);
}

namespace {
// The routing node beside a reference tree's port: what feeds an input's node, what an
// output's node feeds.
FPP_RR_NODE* tree_port_node(const placement_index& at, const std::string& tree, bool input, const char* port) {
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  const int kind = host::dsym::port_type(port);
  const FPP_SYMBOL symbol = input ? t.iport_location_symbols(DEV_ELEMENT_REFTREE_BAL, kind, 0).second
                                  : t.oport_location_symbols(DEV_ELEMENT_REFTREE_BAL, kind, 0).second;
  const FPP_RR_NODE* pin = at.location(tree)->rr_node(symbol);
  BUILDER_ASSERT(pin != nullptr);
  const auto& beside = input ? pin->fanins() : pin->fanouts();
  BUILDER_ASSERT(!beside.empty());
  return beside.front();
}

// The tree's central node, which its device model put behind every input.
FPP_RR_NODE* central_node(const FPP_RR_NODE* input) {
  for (FPP_RR_NODE* n : input->fanouts())
    if (n->name() == FPP_SYMBOL::lookup("CENTRAL_NODE")) return n;
  builder_error("no central node", __LINE__);
}

// The nodes from the one where a site's input joins its sources to the input itself.
std::vector<FPP_RR_NODE*> join_to_input(FPP_RR_NODE* input) {
  std::vector<FPP_RR_NODE*> path{input};
  while (path.front()->fanins().size() == 1) path.insert(path.begin(), path.front()->fanins().front());
  return path;
}

FPP_RR_NODE* ibuf_node(const placement_index& at, const std::string& pin) {
  device& d = at.dev();
  // The pin location's payload is the cluster block id set by io_cluster_at, and the cluster must
  // have exactly one ibuf.
  const int cluster = static_cast<int>(at.location(pin)->payload());
  std::vector<int> ibufs;
  d.place.get_child_blocks(cluster, DEV_ELEMENT_IO_IBUF, &ibufs);
  BUILDER_ASSERT(ibufs.size() == 1);
  return d.fpp.get_rr_node_by_payload(static_cast<unsigned>(d.place.output_port_elements(ibufs.front(), k_oport_buffer_data).front()));
}

// The routes of the reference clocks: pll_mem's straight through the buffer node, pll_io's
// (balanced) through the first two trees: into the first's self input, along the chain,
// out of the second's self output into the tree node.
void route_gen9_refclks(const placement_index& at, const sample_copy& c) {
  // Both sites' REF_CLK0 paths start at their refclk_join join, found by join_to_input.
  const FPP_SYMBOL refclk0 = PCC_TRANSLATOR::get().iport_symbol(host::dsym::port_type("DB_IPORT_REF_CLK0"), 0);
  const std::vector<FPP_RR_NODE*> to_mem = join_to_input(at.location(c.name("IOPLL_X2_Y5"))->rr_node(refclk0));
  const std::vector<FPP_RR_NODE*> to_io = join_to_input(at.location(c.name("IOPLL_X12_Y5"))->rr_node(refclk0));
  FPP_RR_NODE* mem_ibuf = ibuf_node(at, c.name("PIN_B1"));
  FPP_RR_NODE* io_ibuf = ibuf_node(at, c.name("PIN_B2"));
  FPP_RR_NODE* self_in = tree_port_node(at, c.name("REFTREE_0"), true, "DB_IPORT_SELF_CLK_IN");
  FPP_RR_NODE* btm_in = tree_port_node(at, c.name("REFTREE_1"), true, "DB_IPORT_BTM_CLK_BIDIR_IN");

  // The join's first fanin is taken as buffer_node, the first source refclk_join wired into it.
  std::vector<FPP_RR_NODE*> mem_route = {mem_ibuf, to_mem.front()->fanins().front()};
  mem_route.insert(mem_route.end(), to_mem.begin(), to_mem.end());
  // The ibuf's last fanout is taken as entry_node, wired after buffer_node in refclk_trees, and
  // the join's last fanin is taken as tree_node. Both rely on fanin and fanout lists keeping
  // wiring order.
  std::vector<FPP_RR_NODE*> io_route = {io_ibuf,
                                        io_ibuf->fanouts().back(),
                                        self_in,
                                        central_node(self_in),
                                        tree_port_node(at, c.name("REFTREE_0"), false, "DB_OPORT_BTM_CLK_BIDIR_OUT"),
                                        btm_in,
                                        central_node(btm_in),
                                        tree_port_node(at, c.name("REFTREE_1"), false, "DB_OPORT_SELF_CLK_OUT"),
                                        to_io.front()->fanins().back()};
  io_route.insert(io_route.end(), to_io.begin(), to_io.end());

  // Every link on the PLL's REF_CLK0 port gets the same route.
  for (const auto& [pll, route] : {std::pair{"pll_mem", &mem_route}, std::pair{"pll_io", &io_route}})
    for (FPP_LINK* link : at.cell(c.name(pll))->links_on_port(refclk0)) link->set_route(*route);
}
}  // namespace

void place_gen9_sample(device& d, FPP_DESIGN& design) { place_gen9_sample(placement_index(d, design), sample_copy{}); }

// Pins are placed only when both the cell and its location exist. Each placed PLL whose dprio
// input reaches an atom gets a link from that atom's cell, made as an LCELL cell when missing. The
// link is routed from the spine tap's node to the site's dprio node.
void place_gen9_sample(const placement_index& at, const sample_copy& c) {
  device& d = at.dev();
  FPP_DESIGN& design = at.design();
  static constexpr std::pair<const char*, const char*> k_pins[] = {{"mem_clk", "PIN_B1"}, {"io_clk", "PIN_B2"}};
  for (const auto& [cell_name, location_name] : k_pins)
    if (FPP_CELL* cluster = at.find_cell(c.name(cell_name)))
      if (FPP_LOCATION* location = at.find_location(c.name(location_name), cluster->type()))
        place_pin(design, cluster, location);

  struct iopll_placement {
    const char* iopll;
    const char* site;
    const char* spine_tap;
  };
  static constexpr iopll_placement k_ioplls[] = {{"pll_mem", "IOPLL_X2_Y5", "SPINE_TAP_X3_Y8"},
                                                 {"pll_io", "IOPLL_X12_Y5", "SPINE_TAP_X13_Y8"}};
  const FPP_SYMBOL dprio_clk = PCC_TRANSLATOR::get().iport_symbol(k_iport_dprio_clk, 0);
  bool all_placed = true;
  for (const iopll_placement& p : k_ioplls) {
    FPP_CELL* pll = at.place_if_modelled(c.name(p.iopll), c.name(p.site));
    if (!pll) {
      all_placed = false;
      continue;
    }
    // This is the site place_if_modelled just placed the PLL on.
    FPP_LOCATION* site = pll->location();
    const CDB_ATOM_NODE* atom = d.netlist().find_atom(pll->payload());
    const CDB_ATOM_NODE* lcell = CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, k_iport_dprio_clk, 0);
    if (!lcell) continue;
    FPP_CELL* source = design.cell_with_payload(lcell->get_id());
    if (!source) source = design.create_cell(FPP_SYMBOL::use("LCELL"), lcell->get_id(), lcell->get_name());
    FPP_RR_NODE* tap = at.location(c.name(p.spine_tap))->rr_nodes().front();
    FPP_LINK::create(source, PCC_TRANSLATOR::get().oport_symbol(k_oport_lcell, 0), pll, dprio_clk, false)
        ->set_route({tap, site->rr_node(dprio_clk)});
  }
  // The reference-tree module models the trees' central nodes; without it (settings) the
  // reference-clock links stay unrouted.
  if (all_placed && at.reference_trees_modelled()) route_gen9_refclks(at, c);
  // With k_gen9_pins = 6 the extra pins start at PIN_B7, matching build_gen9_sample_device.
  place_more_inputs(at, c, "PIN_B", k_gen9_pins + 1);
}

}  // namespace host::periph
