// The built-in IO96 bank sample device and design.
#include <string>

#include "host/config/config_flow.h"
#include "host/config/tbx_route.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/samples/sample_device.h"

namespace host {
namespace {

// Port kinds and attributes of the atoms (the host's numbers).
enum : int {
  k_obuf_data_in = 9,
  k_ibuf_pad_in = 10,
  k_pdo_data_in = 10,
  k_obuf_oe_in = 22,
  k_buffer_out = 114,
  k_pdo_oe_in = 850,
  k_cpa_core_clk_in = 727,
  k_iopll_coreclk_in = 14261,
  k_tile_ctrl_core_clk_in = 14543,
  k_core_in = 1,
  k_core_out = 1,
  k_pad_in = 1,
  k_pad_out = 1,
  k_io_standard = 15,
  k_pdo_data_mode = 314,
  k_pdo_oe_mode = 315,
  k_tile_ab_in_use = 1452,
  k_tile_c_in_use = 1453,
  k_core_interface_kind = 2997,
  k_pdo_flag = 0x4000,
};

}  // namespace

std::unique_ptr<sample_device> make_io96_sample() {
  auto d = std::make_unique<sample_device>(dev::part(4960, 52).with_io_tiles({1}).with_base(490));
  dev::add_part(dev::part(490, 52));

  // Two banks; pio_1_2 lies above memory-controller tile AB on this base device.
  auto& model = d->chip_model();
  const int bank = model.add(model.root(), "zrio96fs_wr", "pio_1_2");
  model.add(model.root(), "zrio96fs_wr", "pio_1_1");
  const auto path = [&model](int from, std::initializer_list<const char*> names) {
    int at = from;
    for (const char* name : names) at = model.add(at, "inst", name);
    return at;
  };
  const int core = path(bank, {"x0", "zrio96core_intf_fs_inst"});
  for (const char* fifo : {"fifo_ptr_p0", "fifo_ptr_p1"}) {
    const int tile = path(core, {fifo, "xclkmux_tile"});
    for (const char* mux : {"xclkmux_pll_coreclkin", "xclkmux_pll_fbclk_in", "xclkmux_core_pwy_clk"})
      model.add(tile, "inst", mux);
  }
  const int x1 = path(bank, {"x1"});
  const int buffers = path(x1, {"u1_2", "x0"});
  path(buffers, {"xiobuf_x2_2"});
  path(buffers, {"xiobuf_x2_3"});
  const int wrapper = path(x1, {"u1_0", "x0", "ioereg_top_2_", "gpio_wrapper_0"});
  model.add(wrapper, "inst", "xio_gpio_oreg");
  model.add(wrapper, "inst", "xio_gpio_ereg");
  model.rpi_port(bank, "tx_data_out").rpi_port(bank, "tx_oe").rpi_port(bank, "pdo_oe");

  const int site = d->location("IO96FS_WR", bank, {1, 2});
  const int fabric = d->location("FABRIC", {9, 9});

  // Routes: the buffers' core sides, the PLL's core clock through the core interface, the
  // clocks of the CPA and the tile controller.
  route_builder& r = d->routes();
  r.path({r.out(site, k_buffer_out), r.wire(), r.top("rx_data_in")});
  r.path({r.top("tx_data_out"), r.wire(), r.in(site, k_obuf_data_in)});
  r.path({r.top("tx_oe"), r.in(site, k_obuf_oe_in)});
  r.path({r.top("pdo_data"), r.in(site, k_pdo_data_in)});
  r.path({r.top("pdo_oe"), r.in(site, k_pdo_oe_in)});
  r.path({r.top("core_pll_refclk[3]"), r.wire(),
          r.element(k_core_interface_kind, "io48top_s42_19_0__core_to_iopll__coreclkin"),
          r.in(site, k_iopll_coreclk_in)});
  const int cpa_clock_top = r.top("cpa_core_clk[2]");
  const int cpa_clock = r.in(site, k_cpa_core_clk_in);
  r.path({cpa_clock_top, cpa_clock});
  r.path({r.top("tile_core_clk[0]"), r.in(site, k_tile_ctrl_core_clk_in)});

  // The routed design knows the CPA's clock.
  CDB_RE_ROUTING& routing = d->routing();
  const int e_top = routing.add_root(dygr_mark_element_id(cpa_clock_top));
  const int e_port = routing.add_child(e_top, dygr_mark_element_id(cpa_clock));
  d->route().set_edge_graph(cpa_clock_top, cpa_clock, 1);
  tbx::install_re_to_tree_id_cache(true)->add(cpa_clock, e_port);
  tbx::clear_tracer();
  tbx::clear_walker_links();

  // The design.
  auto atoms = d->atoms();
  CGA_INTERFACE& cga = *cga_current_interface();
  const auto core_reg = [&](const std::string& name) { return atoms.atom(name, "FF"); };
  const auto placed = [&](const char* name, const char* kind, const char* blc_path) {
    CDB_ATOM_NODE* atom = atoms.atom(name, kind);
    d->place(atom, site);
    d->blc_path(atom, blc_path);
    return atom;
  };

  CDB_ATOM_NODE* rx_pad = placed("rx_pad", "IO_PAD", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_1__PAD");
  CDB_ATOM_NODE* rx_buf = placed("rx_buf", "IO_IBUF", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_1__IBUF");
  cga.set_enum_data(rx_pad, k_io_standard, 4);
  netlist_builder::wire(rx_pad, k_pad_out, rx_buf, k_ibuf_pad_in);
  netlist_builder::wire(rx_buf, k_buffer_out, core_reg("rx_reg"), k_core_in);

  CDB_ATOM_NODE* tx_buf = placed("tx_buf", "IO_OBUF", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_0__OBUF");
  CDB_ATOM_NODE* tx_pad = placed("tx_pad", "IO_PAD", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_0__PAD");
  cga.set_enum_data(tx_pad, k_io_standard, 4);
  netlist_builder::wire(core_reg("tx_reg"), k_core_out, tx_buf, k_obuf_data_in)->set_inverted(true);
  netlist_builder::wire(core_reg("tx_oe_reg"), k_core_out, tx_buf, k_obuf_oe_in);
  netlist_builder::wire(tx_buf, k_buffer_out, tx_pad, k_pad_in);

  CDB_ATOM_NODE* pdo = placed("diff_out", "PSEUDO_DIFF_OUT", "X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__PDO");
  CDB_ATOM_NODE* pdo_buf = placed("diff_buf", "IO_OBUF", "X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__OBUF");
  CDB_ATOM_NODE* pdo_pad = placed("diff_pad", "IO_PAD", "X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__PAD");
  pdo->set_instance_name_flags(k_pdo_flag);
  cga.set_enum_data(pdo_pad, k_io_standard, 59);
  cga.set_enum_data(pdo_pad, k_pdo_data_mode, 1);
  cga.set_enum_data(pdo_pad, k_pdo_oe_mode, 1);
  netlist_builder::wire(core_reg("pdo_data_reg"), k_core_out, pdo, k_pdo_data_in);
  netlist_builder::wire(core_reg("pdo_oe_reg"), k_core_out, pdo, k_pdo_oe_in);
  netlist_builder::wire(pdo, k_buffer_out, pdo_buf, k_obuf_data_in);
  netlist_builder::wire(pdo_buf, k_buffer_out, pdo_pad, k_pad_in);

  CDB_ATOM_NODE* tile_ctrl = placed("tile_ctrl", "TILE_CTRL", "X1__U1_0__X0__TILE_CTRL");
  netlist_builder::wire(core_reg("tile_clk_src"), k_core_out, tile_ctrl, k_tile_ctrl_core_clk_in);
  CDB_ATOM_NODE* cpa = placed("cpa", "CPA", "X1__U1_0__IO48TILE_TOP__CPA");
  netlist_builder::wire(core_reg("cpa_clk_src"), k_core_out, cpa, k_cpa_core_clk_in);
  placed("lane_0", "IO_12_LANE", "X1__U1_0__X0__LANE_0");
  CDB_ATOM_NODE* iopll = placed("io_pll", "IOPLL", "X1__U1_0__IO48TILE_TOP__IOPLL");
  netlist_builder::wire(core_reg("pll_refclk_src"), k_core_out, iopll, k_iopll_coreclk_in);

  // The memory controller uses tile AB.
  CDB_ATOM_NODE* mpfe = atoms.atom("mpfe", "ZIRCONRIDGE_MPFE", "MPFE");
  d->place(mpfe, fabric);
  cga.set_enum_data(mpfe, k_tile_ab_in_use, 1);
  cga.set_enum_data(mpfe, k_tile_c_in_use, 0);
  return d;
}

}  // namespace host
