#include "host/samples/periph_builder.h"

#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/periphery/design_walk.h"
#include "host/periphery/pcc.h"
#include "host/runtime/msg.h"

namespace host::periph {

namespace {
[[noreturn]] void builder_error(const char* text, int line) { MSG_INTERNAL_ERROR::report(text, "PCC", __FILE__, line); }
#define BUILDER_ASSERT(cond) \
  do { if (!(cond)) builder_error(#cond, __LINE__); } while (0)

FPP_SYMBOL element_symbol(int element) { return FPP_SYMBOL::use(dev_element_name(element)); }

int port_element(const DEV_PLACE_INFO& place, int block, bool input, int port, int index) {
  const std::vector<int> gids = input ? place.input_port_elements(block, port) : place.output_port_elements(block, port);
  BUILDER_ASSERT(index >= 0 && index < static_cast<int>(gids.size()));
  BUILDER_ASSERT(gids[static_cast<std::size_t>(index)] != DEV_ILLEGAL_GLOBAL_ID);
  return gids[static_cast<std::size_t>(index)];
}
}  // namespace

// ---- device ------------------------------------------------------------------------------


int device_builder::io_bank(const std::string& name) {
  const int bank = m_device.place.add_block(DEV_ELEMENT_IO_BANK, name);
  m_device.fpp.create_location(element_symbol(DEV_ELEMENT_IO_BANK), static_cast<unsigned>(bank), name);
  // The IO module names the bank kinds whenever it makes banks.
  FPP_SYMBOL::use("IO_BANK_TYPE_HSSI");
  return bank;
}

io_cluster device_builder::io_cluster_at(const std::string& name, int bank, bool bonded) {
  DEV_PLACE_INFO& place = m_device.place;
  io_cluster c;
  c.cluster = place.add_block(DEV_ELEMENT_IO_CLUSTER, name, bank);
  c.ibuf = place.add_block(DEV_ELEMENT_IO_IBUF, name + "_ibuf", c.cluster);
  c.obuf = place.add_block(DEV_ELEMENT_IO_OBUF, name + "_obuf", c.cluster);
  c.pad = place.add_block(DEV_ELEMENT_IO_PAD, name + "_pad", c.cluster);
  place.add_port(c.ibuf, false, k_oport_buffer_data, 1, DEV_ELEMENT_RE_FANIN);
  place.add_port(c.obuf, true, k_iport_obuf_data, 1, DEV_ELEMENT_RE_FANOUT);

  FPP_DEVICE& fpp = m_device.fpp;
  c.location = fpp.create_location(element_symbol(DEV_ELEMENT_IO_CLUSTER), static_cast<unsigned>(c.cluster), name);
  for (int block : {c.ibuf, c.obuf, c.pad}) {
    const DEV_PLACE_BLOCK* b = place.place_block(block);
    c.location->add_child(fpp.create_location(element_symbol(b->element), static_cast<unsigned>(block), b->instance_name));
  }
  const FPP_SYMBOL bonded_io_pad = FPP_SYMBOL::use("BONDED_IO_PAD");
  if (bonded) c.location->add_resource(FPP_RESOURCE::create_constant(bonded_io_pad, FPP_NULL, 1), true);
  if (bank != DEV_ILLEGAL_GLOBAL_ID) {
    FPP_LOCATION* bank_location = fpp.get_location_by_payload(static_cast<unsigned>(bank));
    BUILDER_ASSERT(bank_location != nullptr);
    bank_location->add_child(c.location);
  }
  return c;
}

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

void device_builder::extclk(int site, int index, const io_cluster& pin, int hops) {
  DEV_PLACE_INFO& place = m_device.place;
  place.connect_through(port_element(place, site, false, k_oport_extclk, index),
                        port_element(place, pin.obuf, true, k_iport_obuf_data, 0), hops, DEV_ELEMENT_RE_FANOUT);
}

// ---- design ------------------------------------------------------------------------------

pin design_builder::input_pin(const std::string& name) const {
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
int data_output(const CDB_ATOM_NODE* driver) {
  return cdb_is_io_ibuf(driver) ? k_oport_buffer_data : k_oport_core_data;
}
}  // namespace

void design_builder::refclk(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* driver) {
  netlist_builder::wire(driver, data_output(driver), iopll, k_iport_refclk, 0, index);
}

void design_builder::feedback(CDB_ATOM_NODE* iopll, CDB_ATOM_NODE* driver) {
  netlist_builder::wire(driver, data_output(driver), iopll, k_iport_feedback);
}

void design_builder::extclk(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* obuf) {
  netlist_builder::wire(iopll, k_oport_extclk, obuf, k_iport_obuf_data, index, 0);
}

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

void make_current(device& d) {
  PERIPH_FLOW_ENV::get().set_current({&d.netlist(), &d.route(), &d.place, &d.pads});
}

// ---- the sample ----------------------------------------------------------------------------

void build_sample_device(device& d) {
  device_builder b(d);
  const int bank = b.io_bank("BANK_2A");
  const io_cluster a1 = b.io_cluster_at("PIN_A1", bank);
  const io_cluster a2 = b.io_cluster_at("PIN_A2", bank);
  const io_cluster a3 = b.io_cluster_at("PIN_A3", bank);
  const io_cluster a4 = b.io_cluster_at("PIN_A4", bank);
  const io_cluster a5 = b.io_cluster_at("PIN_A5", bank);
  const int site0 = b.iopll_site("IOPLL_X0_Y1", 0, 1);
  const int site1 = b.iopll_site("IOPLL_X0_Y2", 0, 2);
  const int site2 = b.iopll_site("IOPLL_X0_Y3", 0, 3);
  b.iopll_site("IOPLL_X0_Y4", 0, 4);
  b.dedicated_refclk(site0, 0, a1);
  b.dedicated_refclk(site1, 0, a1, 3);  // one pin that can reach two sites
  b.dedicated_refclk(site1, 1, a2);
  b.dedicated_refclk(site2, 0, a5);
  b.dedicated_feedback(site0, a3);
  b.extclk(site0, 0, a4);
  d.die().disable_global_id(site2);
}

void build_sample_design(CDB_ATOM_NETLIST& netlist) {
  design_builder b(netlist);
  const pin clk_a = b.input_pin("clk_a");
  const pin clk_b = b.input_pin("clk_b");
  const pin fb_a = b.input_pin("fb_a");
  const pin ext_a = b.output_pin("ext_a");
  CDB_ATOM_NODE* core = b.core_register("core_div");

  CDB_ATOM_NODE* sys = b.iopll("pll_sys");
  design_builder::refclk(sys, 0, clk_a.buffer);
  design_builder::feedback(sys, fb_a.buffer);
  design_builder::extclk(sys, 0, ext_a.buffer);

  CDB_ATOM_NODE* io = b.iopll("pll_io");
  design_builder::refclk(io, 0, clk_b.buffer);

  CDB_ATOM_NODE* from_core = b.iopll("pll_core", 6);
  design_builder::refclk(from_core, 0, core);

  // Merges with pll_sys: the same reference clock and parameters.
  CDB_ATOM_NODE* sys_b = b.iopll("pll_sys_b");
  design_builder::refclk(sys_b, 0, clk_a.buffer);
}

void place_sample(device& d, FPP_DESIGN& design) {
  static constexpr std::pair<const char*, const char*> k_placement[] = {
      {"clk_a", "PIN_A1"},         {"clk_b", "PIN_A2"},         {"fb_a", "PIN_A3"},
      {"ext_a", "PIN_A4"},         {"pll_sys", "IOPLL_X0_Y1"},  {"pll_sys_b", "IOPLL_X0_Y1"},
      {"pll_io", "IOPLL_X0_Y2"},   {"pll_core", "IOPLL_X0_Y4"},
  };
  for (const auto& [cell_name, location_name] : k_placement) {
    FPP_CELL* cell = nullptr;
    for (FPP_CELL* c : design.cells())
      if (c->name() == cell_name) cell = c;
    FPP_LOCATION* location = nullptr;
    for (FPP_LOCATION* l : d.fpp.get_locations())
      if (l->name() == location_name) location = l;
    BUILDER_ASSERT(cell != nullptr && location != nullptr);
    design.place(cell, location);
  }
}

}  // namespace host::periph
