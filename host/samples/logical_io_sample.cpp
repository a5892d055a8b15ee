// The built-in logical-IO sample device and design.
#include <cstdint>
#include <string>
#include <vector>

#include "host/config/tbx_route.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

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

// One copy of the sample: its two tiles with their sites and routes first (the chip model is
// complete once first asked for), then its RPI ports' tracing and its atoms.
struct logical_io_copy {
  sample_copy c;
  int lio_1 = 0;
  int rx_site = 0, tx_site = 0, pll_site = 0, iopll_site = 0;
  std::vector<int> more_rx_sites;  // the tile's further receivers
};

logical_io_copy add_logical_io_tiles(sample_device* d, const sample_copy& c, TBX_RE_TO_TREE_ID_CACHE& cache) {
  auto& chip_model = d->chip_model();
  const int lio_0 = chip_model.add(chip_model.root(), "io48tilelvds", c.name("lio_0").c_str());
  const int lio_1 = chip_model.add(chip_model.root(), "io48tilelvds", c.name("lio_1").c_str());
  if (c.index == 0) chip_model.add(chip_model.root(), "io48tilelvds_edge", "lio_edge");
  chip_model.rpi_port(lio_0, "io_m1_tx_data0").rpi_port(lio_1, "io_m1_pll_rst_rpi");

  // The copy's columns.
  const auto column = [&c](int x) { return DBCM_COORDINATE{static_cast<std::int16_t>(x + c.x_offset), 0}; };
  const int rx_site = d->location("IO_48_LVDS_TILE", lio_0, column(1));
  const int tx_site = d->location("IO_48_LVDS_TILE", lio_0, column(1));
  const int pll_site = d->location("IO_48_LVDS_TILE", lio_1, column(2));
  const int iopll_site = d->location("IO_48_LVDS_TILE", lio_1, column(2));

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
  cache.add(clk0, e_clk0);

  logical_io_copy copy{c, lio_1, rx_site, tx_site, pll_site, iopll_site, {}};
  // The tile's further receivers, each at a site of its own.
  for (int i = 1; i < c.buffers_per_tile; ++i) {
    const int site = d->location("IO_48_LVDS_TILE", lio_0, column(1));
    r.path({r.out(site, k_buffer_out), r.wire(), r.wire(), r.top(("IO_M1_Rx_Data" + std::to_string(i)).c_str())});
    copy.more_rx_sites.push_back(site);
  }
  return copy;
}

void add_logical_io_design(sample_device* d, const logical_io_copy& copy) {
  const sample_copy& c = copy.c;
  const int lio_1 = copy.lio_1, rx_site = copy.rx_site, tx_site = copy.tx_site, pll_site = copy.pll_site,
            iopll_site = copy.iopll_site;
  // The PLL's reset pin reaches its RPI multiplexer through a port of its own.
  const DBCM_DEVICE* model = d->model();
  tbx::set_tracer_rpi_mux(model->get_bcm_port_id(lio_1, KSYM::use(ksym_ns::BCM, "io_m1_pll_rst")),
                          model->get_bcm_port_id(lio_1, KSYM::use(ksym_ns::BCM, "io_m1_pll_rst_rpi")));

  // The design: buffers with their pads, the PLLs, and the core registers around them.
  auto atoms = d->atoms();
  const auto core = [&](const std::string& name) { return atoms.atom(c.name(name), "FF"); };
  const auto placed = [&](const std::string& name, const char* kind, int site) {
    CDB_ATOM_NODE* atom = atoms.atom(c.name(name), kind);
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

  for (std::size_t i = 0; i < copy.more_rx_sites.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const int site = copy.more_rx_sites[i];
    CDB_ATOM_NODE* pad = placed("rx_pad" + n, "IO_PAD", site);
    CDB_ATOM_NODE* buf = placed("rx_buf" + n, "IO_IBUF", site);
    netlist_builder::wire(pad, 1, buf, k_ibuf_pad_in);
    netlist_builder::wire(buf, k_buffer_out, core("rx_reg" + n), k_core_in);
  }
}

}  // namespace

std::unique_ptr<sample_device> make_logical_io_sample(const sample_size& size) {
  auto d = std::make_unique<sample_device>(4101, 41, std::set<int>{41});
  tbx::clear_tracer();
  tbx::clear_walker_links();
  TBX_RE_TO_TREE_ID_CACHE& cache = *tbx::install_re_to_tree_id_cache(true);
  if (size.first_routed_net > 0) {
    route_builder& r = d->routes();
    CDB_RE_ROUTING& routing = d->routing();
    const int root = routing.add_root(dygr_mark_element_id(r.wire()));
    for (int i = 1; i < size.first_routed_net; ++i) routing.add_child(root, dygr_mark_element_id(r.wire()));
  }
  // Each copy's tiles stand two columns right of the previous copy's.
  std::vector<logical_io_copy> copies;
  for (int copy = 0; copy < size.copies; ++copy)
    copies.push_back(add_logical_io_tiles(d.get(), sample_copy(copy, 2, size.buffers_per_tile), cache));
  for (const logical_io_copy& copy : copies) add_logical_io_design(d.get(), copy);
  return d;
}

std::unique_ptr<sample_device> make_logical_io_sample() { return make_logical_io_sample(sample_size{}); }

}  // namespace host
