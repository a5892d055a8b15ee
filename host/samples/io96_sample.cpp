// The built-in IO96 bank sample device and design.
#include <string>
#include <utility>

#include "host/config/config_flow.h"
#include "host/config/tbx_route.h"
#include "host/device/dygr.h"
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
  // The translator's: banks and PHY-clock inputs of the place information, the PHY clock's
  // selects, its UFI and the CPA that serves it.
  k_bank_element = 3215,
  k_phyclk_input_element = 3216,
  k_bank_phyclk_port = 14812,
  k_phyclk_ufi_out = 14801,
  k_cpa_out = 689,
  k_ufi_phyclk_in = 14561,
  k_ufi_cpa_in = 14562,
  k_ufi_reset_select = 435,
  k_phyclk_io48top_select = 1454,
  k_phyclk_curr_tnum = 1458,
  k_phyclk_src_top_btm = 1460,
  k_phyclk_src_tnum = 1463,
  k_ufi_phy_clk_sel = 1470,
  k_ufi_mode = 1812,
};

}  // namespace

void add_io96_translation_blocks(dbcm::device_builder& model, int bank) {
  const std::string core = "x0/zrio96_core_inst/";
  model.path(bank, core + "zrioadcpnr_config_inst");
  model.path(bank, core + "zrfbrpllwrap_top_inst/xdprio_dps_iopll");
  for (const char* half : {"zrio48tile_bot", "zrio48tile_top"}) {
    const std::string tile = core + half + "/";
    model.path(bank, tile + "x5/u4_0/x0/iophyseq_inst");
    for (const char* lane : {"x1", "x2", "x3", "x4"}) model.path(bank, tile + lane + "/u1_0/x0/data_buffer/pwy_lane_inst");
    model.path(bank, tile + "x5/u4_2/x1/clknet_48_misc/xio_duty_state");
    model.path(bank, tile + "x5/u4_3/x0/xdprio_dps_iopll");
    for (const char* lane : {"x1", "x2", "x3", "x4"}) {
      model.path(bank, tile + lane + "/u1_2/x0/xiodigi");
      model.path(bank, tile + lane + "/u1_2/x0/xiovref");
    }
  }
  const std::string intf = "x0/zrio96core_intf_fs_inst/";
  for (const char* fifo : {"fifo_ptr_p0", "fifo_ptr_p1"}) model.path(bank, intf + fifo + "/xclkmux_tile");
  model.path(bank, intf + "xclkmux_slave0_clk");
  const std::string ufi = intf + "intf_lab4_6/xufi_18bits_5/xufi_2bits_2";
  model.path(bank, ufi + "/xufi_read_1");
  model.path(bank, ufi + "/xufi_write_1");
  for (const char* side : {"bot", "top"}) {
    const std::string mux = core + "zrio96_vio_sig_mux_" + side + "/";
    model.path(bank, mux + "u_zrio96_48tile_mux");
    for (const char* lane : {"lane0", "lane1", "lane2", "lane3"})
      model.path(bank, mux + lane + "_sig_mux/u_zrio96_lane_sig_mux_submux");
  }
}

std::unique_ptr<sample_device> make_io96_sample() {
  auto d = std::make_unique<sample_device>(dev::part(4960, 52).with_io_tiles({1}).with_base(490));
  dev::add_part(dev::part(490, 52).with_traits({58}));

  // Two banks; pio_1_2 lies above memory-controller tile AB on this base device.
  auto& model = d->chip_model();
  const int bank = model.add(model.root(), "zrio96fs_wr", "pio_1_2");
  const int neighbour = model.add(model.root(), "zrio96fs_wr", "pio_1_1");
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
  add_io96_translation_blocks(model, bank);
  add_io96_translation_blocks(model, neighbour);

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

  // The row's banks in the place information: pio_1_2's PHY clock comes from the right, so
  // it calibrates the row although pio_1_1 lies left of it.
  DYGR_PLACE_INFO& place = d->route().place_info();
  const int left = d->location("IO96FS_WR", {0, 2});
  for (const auto& [at, x] : {std::pair{left, 0}, std::pair{site, 1}}) {
    place.place_block(at, x, 2);
    place.set_element_type(at, k_bank_element);
  }
  const int phyclk_input = r.element(k_phyclk_input_element, "io48_phyclk_input");
  d->route().set_blc_identifiers(k_phyclk_input_element, d->route().get_route_element(phyclk_input)->get_index(),
                                 k_bank_element, "input", "PHYCLK_FROM_RIGHT");
  r.path({r.out(site, k_bank_phyclk_port), r.wire(), phyclk_input});

  // The top tile's PHY clock feeds a UFI that the CPA serves in FIFO mode: the UFI reset
  // table gets its entry and the top/bottom mark of its tile.
  CDB_ATOM_NODE* phyclk = placed("phy_clk", "IO48_PHYCLK", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X5__U4_1__PHYCLK");
  CDB_ATOM_NODE* ufi = placed("ufi_0", "UFI", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X1__U1_0__UFI");
  for (const auto& [attribute, value] :
       {std::pair{k_phyclk_io48top_select, 1}, std::pair{k_phyclk_curr_tnum, 0}, std::pair{k_phyclk_src_tnum, 0},
        std::pair{k_phyclk_src_top_btm, 0}, std::pair{k_ufi_phy_clk_sel, 2}})
    cga.set_enum_data(phyclk, attribute, value);
  cga.set_int_data(phyclk, k_ufi_reset_select, 1);
  cga.set_enum_data(ufi, k_ufi_mode, 0);
  netlist_builder::wire(phyclk, k_phyclk_ufi_out, ufi, k_ufi_phyclk_in);
  netlist_builder::wire(cpa, k_cpa_out, ufi, k_ufi_cpa_in);
  return d;
}

}  // namespace host
