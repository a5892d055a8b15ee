// The built-in logical-IO sample device and design.
#include <string>

#include "host/config/config_flow.h"
#include "host/config/tbx_route.h"
#include "host/samples/sample_device.h"

namespace host {
namespace {

// Port kinds of the atoms (the host's numbers).
enum : int {
  k_obuf_data_in = 9,
  k_ibuf_pad_in = 10,
  k_locked_out = 13,
  k_buffer_out = 114,
  k_reset_in = 3058,
  k_gclk_in = 3164,
  k_outclk_out = 4550,
  k_coreclk_in = 21581,
  k_iopll_refclk_in = 200,
  k_iopll_clk_out = 300,
  k_core_in = 1,
  k_core_out = 1,
};

}  // namespace

std::unique_ptr<sample_device> make_logical_io_sample() {
  auto d = std::make_unique<sample_device>(4101, 41, std::set<int>{41});
  auto& chip_model = d->chip_model();
  const int lio_0 = chip_model.add(chip_model.root(), "io48tilelvds", "lio_0");
  const int lio_1 = chip_model.add(chip_model.root(), "io48tilelvds", "lio_1");
  chip_model.add(chip_model.root(), "io48tilelvds_edge", "lio_edge");
  chip_model.rpi_port(lio_0, "io_m1_tx_data0").rpi_port(lio_1, "io_m1_pll_rst_rpi");

  const int rx_site = d->location("IO_48_LVDS_TILE", lio_0, {1, 0});
  const int tx_site = d->location("IO_48_LVDS_TILE", lio_0, {1, 0});
  const int pll_site = d->location("IO_48_LVDS_TILE", lio_1, {2, 0});
  const int iopll_site = d->location("IO_48_LVDS_TILE", lio_1, {2, 0});

  route_builder& r = d->routes();
  // Receive: the buffer's core side reaches the top level through two wires.
  r.path({r.out(rx_site, k_buffer_out), r.wire(), r.wire(), r.top("IO_M1_Rx_Data0")});
  // Transmit: the top level feeds the buffer's data input through one wire.
  r.path({r.top("IO_M1_Tx_Data0"), r.wire(), r.in(tx_site, k_obuf_data_in)});
  // The logical PLL: core clock and reset from the top level, two output clocks to it; its
  // locked output ends inside the tile.
  r.path({r.top("IO_M1_PLL_CoreClk"), r.in(pll_site, k_coreclk_in)});
  r.path({r.top("IO_M1_PLL_Rst"), r.wire(), r.in(pll_site, k_reset_in)});
  r.path({r.out(pll_site, k_locked_out), r.wire()});
  r.in(pll_site, k_gclk_in);
  r.path({r.out(pll_site, k_outclk_out, 0), r.top("IO_M1_PLL_OutClk0")});
  r.path({r.out(pll_site, k_outclk_out, 1), r.wire(), r.top("IO_M1_PLL_OutClk1")});
  // The IOPLL: named block ports, one reference clock in, two clocks out.
  auto& graph = d->route();
  const int refclk = r.in(iopll_site, k_iopll_refclk_in);
  const int clk0 = r.out(iopll_site, k_iopll_clk_out, 0);
  const int clk1 = r.out(iopll_site, k_iopll_clk_out, 1);
  r.path({r.top("IO_M1_IOPLL_RefClk"), refclk});
  const int clk0_wire = r.wire();
  const int clk0_top = r.top("IO_M1_IOPLL_OutClk0");
  r.path({clk0, clk0_wire, clk0_top});
  r.path({clk1, r.top("IO_M1_IOPLL_OutClk1")});
  graph.add_block_icd_port(iopll_site, 1, "REFCLK", refclk);
  graph.add_block_icd_port(iopll_site, 2, "OUTCLK0", clk0);
  graph.add_block_icd_port(iopll_site, 2, "OUTCLK1", clk1);

  // The routed design knows the IOPLL's first clock.
  CDB_RE_ROUTING& routing = d->routing();
  const int e_clk0 = routing.add_root(dygr_mark_element_id(clk0));
  const int e_wire = routing.add_child(e_clk0, dygr_mark_element_id(clk0_wire));
  routing.add_child(e_wire, dygr_mark_element_id(clk0_top));
  graph.set_edge_graph(clk0, clk0_wire, 1);
  graph.set_edge_graph(clk0_wire, clk0_top, 1);
  tbx::install_re_to_tree_id_cache(true)->add(clk0, e_clk0);

  // The PLL's reset pin reaches its RPI multiplexer through a port of its own.
  const DBCM_DEVICE* model = d->model();
  tbx::clear_tracer();
  tbx::clear_walker_links();
  tbx::set_tracer_rpi_mux(model->get_bcm_port_id(lio_1, KSYM::use(ksym_ns::BCM, "io_m1_pll_rst")),
                          model->get_bcm_port_id(lio_1, KSYM::use(ksym_ns::BCM, "io_m1_pll_rst_rpi")));

  // The design: buffers with their pads, the PLLs, and the core registers around them.
  auto atoms = d->atoms();
  const auto core = [&](const std::string& name) { return atoms.atom(name, "FF"); };
  const auto placed = [&](const char* name, const char* kind, int site) {
    CDB_ATOM_NODE* atom = atoms.atom(name, kind);
    d->place(atom, site);
    return atom;
  };
  CDB_ATOM_NODE* rx_pad = placed("rx_pad", "IO_PAD", rx_site);
  CDB_ATOM_NODE* rx_buf = placed("rx_buf", "IO_IBUF", rx_site);
  netlist_builder::wire(rx_pad, 1, rx_buf, k_ibuf_pad_in);
  netlist_builder::wire(rx_buf, k_buffer_out, core("rx_reg"), k_core_in);

  CDB_ATOM_NODE* tx_buf = placed("tx_buf", "IO_OBUF", tx_site);
  CDB_ATOM_NODE* tx_pad = placed("tx_pad", "IO_PAD", tx_site);
  netlist_builder::wire(core("tx_reg"), k_core_out, tx_buf, k_obuf_data_in)->set_inverted(true);
  netlist_builder::wire(tx_buf, k_buffer_out, tx_pad, 1);

  CDB_ATOM_NODE* pll = placed("sys_pll", "LOGICAL_PLL", pll_site);
  netlist_builder::wire(core("pll_refclk"), k_core_out, pll, k_coreclk_in);
  netlist_builder::wire(core("pll_reset_n"), k_core_out, pll, k_reset_in)->set_inverted(true);
  netlist_builder::wire(core("gclk_driver"), k_core_out, pll, k_gclk_in);
  netlist_builder::wire(pll, k_locked_out, core("pll_locked_reg"), k_core_in);
  netlist_builder::wire(pll, k_outclk_out, core("fast_reg"), k_core_in, 0);
  netlist_builder::wire(pll, k_outclk_out, core("slow_reg"), k_core_in, 1);

  CDB_ATOM_NODE* iopll = placed("io_pll", "IOPLL", iopll_site);
  netlist_builder::wire(core("io_refclk"), k_core_out, iopll, k_iopll_refclk_in);
  netlist_builder::wire(iopll, k_iopll_clk_out, core("io_clk_reg"), k_core_in, 0);
  return d;
}

}  // namespace host
