// The built-in IO96 bank sample device and design.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "host/config/tbx_route.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/samples/io96_bank.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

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
  k_core_in = 1,
  k_core_out = 1,
  k_pad_in = 1,
  k_pad_out = 1,
  k_io_standard = 15,
  k_pdo_data_mode = 314,
  k_pdo_oe_mode = 315,
  k_tile_ab_in_use = 1452,
  k_tile_c_in_use = 1453,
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
  // The IO buffers' options, the cores behind a CPA and a UFI, the SRAM's channels.
  k_oct_block = 311,
  k_vref_mode = 41,
  k_rzq = 653,
  k_core_interface_kind = 2997,
  k_mpfe_core_interface = 3295,
  k_tile_ctrl_mode = 1691,
  k_esram_ch0 = 5753,
  k_esram_ch4 = 5769,
};

// The pads and the input buffer of the bottom tile's first lane, at their GPIO registers.
// Copy k stands k_copy_rows rows above the sample, so that each copy's bank has a row of its
// own: its UFI reset table and calibration master are its own.
constexpr int k_copy_rows = 8;
DBCM_COORDINATE io96_copy_coordinate(const sample_copy& c, int x, int y) {
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + c.index * k_copy_rows)};
}

#define k_rx_site "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_1__GPIO_REG__"
#define k_tx_wrapper "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_0__"
#define k_tx_site k_tx_wrapper "GPIO_REG__"
#define k_diff_wrapper "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__"
#define k_diff_site k_diff_wrapper "GPIO_REG__"

constexpr const char* k_top_tile = "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP";
constexpr const char* k_bottom_tile = "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT";

// One atom of every kind the ZR IO96 creator maps, each at a location of its own in bank
// pio_1_2 (at the bank's coordinate), with the routes, attributes and drivers that make its
// handler map something.
class io96_sample_blocks {
 public:
  io96_sample_blocks(sample_device& d, const sample_copy& c, TBX_RE_TO_TREE_ID_CACHE& cache)
      : m_d(d), m_c(c), m_cache(cache) {}

  // The bottom tile's controller: core clocks and resets from the top level, core activity,
  // an IO buffer input and its used phy-clock variants.
  void tile_ctrl() {
    const int at = location();
    route_builder& r = m_d.routes();
    r.path({top("tile_core_clk[0]"), r.in(at, 14543)});
    r.path({top("tile_dprio_rst"), r.wire(), r.in(at, 14541)});
    r.path({r.out(at, 15210), top("tile_cal_done")});
    CDB_ATOM_NODE* tile = placed("tile_ctrl", "TILE_CTRL", std::string(k_bottom_tile) + "/X5", at);
    for (const int port : {14543, 14541, 14245, 14551}) driven(tile, port);
    driven(tile, 14556, 0);
    netlist_builder::input(tile, 14556, 1);
    for (const int port : {15219, 15210}) loaded(tile, port);
    m_tile_ctrl = tile;
  }

  // The top tile's CPA: its core clock routed, its reconfiguration ports used per bit.
  CDB_ATOM_NODE* cpa() {
    const int at = location();
    route_builder& r = m_d.routes();
    const int clock_top = top("cpa_core_clk[2]");
    const int clock = r.in(at, 727);
    r.path({clock_top, clock});
    CDB_RE_ROUTING& routing = m_d.routing();
    const int e_top = routing.add_root(dygr_mark_element_id(clock_top));
    const int e_port = routing.add_child(e_top, dygr_mark_element_id(clock));
    m_d.route().set_edge_graph(clock_top, clock, 1);
    m_cache.add(clock, e_port);
    for (const int bit : {0, 1})
      r.path({top("cpa_dprio_addr[" + std::to_string(bit) + "]"), r.in(at, 5720, bit)});
    r.path({r.out(at, 6672, 0), top("cpa_dprio_readdata[0]")});
    CDB_ATOM_NODE* cpa = placed("cpa", "CPA", std::string(k_top_tile) + "/X5__U1_0__X0", at);
    for (const int port : {727, 5725}) driven(cpa, port);
    for (const int bit : {0, 1}) driven(cpa, 5720, bit);
    loaded(cpa, 6672, 0);
    return cpa;
  }

  // A lane of the top tile: DQS inputs, core data paths used and unused, and a DQS strobe
  // from an IO buffer that the tile controller takes too.
  void lane() {
    const int at = location();
    CDB_ATOM_NODE* lane = placed("lane_0", "IO_12_LANE", std::string(k_top_tile) + "/X1__U1_0__X0", at);
    driven(lane, 609, 0);
    driven(lane, 14236);
    netlist_builder::input(lane, 14237)->tie_to_constant(false);
    netlist_builder::input(lane, 14247, 13);
    driven(lane, 566, 0);
    loaded(lane, 14822);
    cga_current_interface()->set_enum_data(lane, 1503, 2);
    cga_current_interface()->set_enum_data(lane, 1504, 3);
    // The strobe's input buffer, its pad, and the tile controller beside the lane.
    const std::string wrapper = std::string(k_top_tile) + "/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_1__";
    const int buffer_at = location();
    CDB_ATOM_NODE* pad = placed("dqs_pad", "IO_PAD", wrapper + "GPIO_REG__PAD", buffer_at);
    CDB_ATOM_NODE* buffer = placed("dqs_buf", "IO_IBUF", wrapper + "GPIO_REG__IBUF", buffer_at);
    cga_current_interface()->set_enum_data(pad, 15, 4);
    netlist_builder::wire(pad, 1, buffer, 10);
    netlist_builder::wire(buffer, 114, lane, 20);
    if (m_tile_ctrl) netlist_builder::output(buffer, 114)->connect(netlist_builder::input(m_tile_ctrl, 14525));
  }

  // The top tile's IOPLL: its core reference clock through the core interface, feedback on
  // the M counter, counters 0 to 3 only.
  void iopll() {
    const int at = location();
    route_builder& r = m_d.routes();
    r.path({top("core_pll_refclk[3]"), r.wire(),
            r.element(2997, m_c.name("io48top_s42_19_0__core_to_iopll__coreclkin").c_str()), r.in(at, 14261)});
    CDB_ATOM_NODE* pll = placed("io_pll", "IOPLL", std::string(k_top_tile) + "/X5__U4_3__X0", at);
    driven(pll, 14261);
    driven(pll, 469);
    CGA_INTERFACE& cga = *cga_current_interface();
    cga.set_enum_data(pll, 1655, 7);
    cga.set_enum_data(pll, 1658, 5);
    cga.set_enum_data(pll, 1662, 2);
    for (const int counter : {920, 915, 929}) cga.set_bool_data(pll, counter, true);
  }

  // The top tile's PHY clock tree: side A from its first variant, side B from its first.
  void phy_clock() {
    CDB_ATOM_NODE* phy = placed("phy_clock", "IO48_PHYCLK", std::string(k_top_tile) + "/IO48_PHYCLK", location());
    for (const int port : {14797, 14789, 14799}) loaded(phy, port);
    driven(phy, 14200);
  }

  // The bottom tile's reference-clock input: from pin 1, three lanes of different bidi
  // settings, the bank chain used.
  void refclk() {
    host::cga::add_enum_value("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", "REFCLK_REFCLK_SRC_CLKIN_PIN1", 1);
    CDB_ATOM_NODE* refclk = placed("refclk", "REFCLK_INPUT", std::string(k_bottom_tile) + "/X5__U4_1__X0", location());
    CGA_INTERFACE& cga = *cga_current_interface();
    cga.set_enum_data(refclk, 1665, 0);
    cga.set_enum_data(refclk, 1675, 1);
    for (const int port : {774, 14333, 14337, 14338, 14339, 14341}) driven(refclk, port);
    for (const int port : {14944, 14947, 14948}) loaded(refclk, port);
    m_refclk = refclk;
  }
  // The lanes' bidi settings are the chip's: set once the chip model is built.
  void refclk_lanes(const std::string& bank) {
    const DBCM_DEVICE* model = m_d.model();
    const std::string base = bank + "/x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_ref_clk";
    const KSYM setting = KSYM::use(ksym_ns::BCM, "a_rbrefclk_bidi_setting");
    const char* values[] = {"BIDI_BTDN_TPUP", "BIDI_TPDN_REFCLKTOREFCLK"};
    for (int n = 1; n <= 2; ++n)
      m_d.chip()
          ->get_instance(model->get_tree().get_id(base + std::to_string(n) + "/xio_ref_clk_base", false))
          .set_symbol(setting, KSYM::use(ksym_ns::BCM, values[n - 1]));
  }

  void logical_pll() {
    const int at = location();
    route_builder& r = m_d.routes();
    r.path({top("lpll_coreclk"), r.wire(), r.in(at, 21581)});
    r.path({top("lpll_reset"), r.in(at, 3058)});
    r.path({r.out(at, 13), top("lpll_locked")});
    for (const int i : {0, 1}) r.path({r.out(at, 4550, i), top("lpll_outclk[" + std::to_string(i) + "]")});
    CDB_ATOM_NODE* pll = placed("logical_pll", "LOGICAL_PLL", "X0/ZRIO96_CORE_INST/LOGICAL_PLL", at);
    for (const int port : {21581, 3058, 3164}) driven(pll, port);
    loaded(pll, 13);
    for (const int i : {0, 1}) loaded(pll, 4550, i);
  }

  // An embedded SRAM with one block ICD port each way.
  void esram() {
    const int at = location();
    route_builder& r = m_d.routes();
    const int clock = r.in(at, 5732);
    const int data = r.out(at, 5800);
    r.path({top("esram_clk"), clock});
    r.path({data, r.wire(), top("esram_q")});
    m_d.route().add_block_icd_port(at, 1, "ESRAM_CLK", clock);
    m_d.route().add_block_icd_port(at, 2, "ESRAM_Q", data);
    CDB_ATOM_NODE* esram = placed("esram", "ESRAM", "X0/ZRIO96_CORE_INST/ESRAM", at);
    driven(esram, 5732);
    loaded(esram, 5800);
  }

  // A write-side UFI clocked on both periphery clocks, its read clocks from the top level.
  void ufi() {
    const int at = location();
    route_builder& r = m_d.routes();
    r.path({top("ufi_rd_clk1"), r.in(at, 14563)});
    r.path({top("ufi_rd_clk0"), r.wire(), r.in(at, 14562)});
    CDB_ATOM_NODE* ufi = placed("ufi", "UFI",
                                "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_3/XUFI_18BITS_5__XUFI_2BITS_7__XUFI_WRITE_1", at);
    CGA_INTERFACE& cga = *cga_current_interface();
    cga.set_enum_data(ufi, 1814, 1);
    cga.set_enum_data(ufi, 1813, 2);
    for (const int port : {14564, 14565, 14563, 14562}) driven(ufi, port);
  }

  // The IO-subsystem manager's slave port: a two-bit address, the clock, read data.
  void iossm() {
    CDB_ATOM_NODE* iossm = placed("iossm", "IOSSM", "X0/ZRIO96_CORE_INST/IOSSM_INST", location());
    cut::set_port_size(iossm->get_atom_type(), 14315, 2);
    for (const int bit : {0, 1}) driven(iossm, 14315, bit);
    driven(iossm, 14317);
    loaded(iossm, 14933);
    loaded(iossm, 14999);
  }

  // A receiving SERDES with DPA in the top tile's second lane.
  void serdes() {
    CDB_ATOM_NODE* serdes =
        placed("serdes", "IO_SERDES_DPA", std::string(k_top_tile) + "/X2__U1_0__X0__IOSERDESDPA_3", location());
    cga_current_interface()->set_enum_data(serdes, 1643, 1);
    cga_current_interface()->set_enum_data(serdes, 1646, 4);
    driven(serdes, 3385);
  }

  // A pad with its three GPIO registers: a full-rate DDIO input, an output FF and an
  // output-enable FF.
  void gpio_registers() {
    const std::string wrapper = std::string(k_top_tile) + "/X3__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_0__";
    const int at = location();
    CDB_ATOM_NODE* pad = placed("gpio_pad", "IO_PAD", wrapper + "GPIO_REG__PAD", at);
    CDB_ATOM_NODE* ibuf = placed("gpio_ibuf", "IO_IBUF", wrapper + "GPIO_REG__IBUF", at);
    m_gpio_pad = pad;
    m_gpio_ibuf = ibuf;
    CDB_ATOM_NODE* obuf = placed("gpio_obuf", "IO_OBUF", wrapper + "OBUF", at);
    CGA_INTERFACE& cga = *cga_current_interface();
    cga.set_enum_data(pad, 15, 4);
    cga.set_enum_data(pad, 313, 2);
    cga.set_enum_data(pad, 315, 3);
    netlist_builder::wire(pad, 1, ibuf, 10);
    netlist_builder::wire(obuf, 114, pad, 1);
    // The buffer's inputs come from its registers: their route elements reach no top-level port.
    for (const int port : {9, 22}) m_d.routes().path({m_d.routes().wire(), m_d.routes().in(at, port)});

    const int ddio_at = location();
    route_builder& r = m_d.routes();
    r.path({r.out(ddio_at, 514), r.wire(), top("gpio_rx_data[1]")});
    r.path({r.out(ddio_at, 513), top("gpio_rx_data[0]")});
    CDB_ATOM_NODE* ddio = placed("gpio_ddio_in", "DDIO_IN", wrapper + "GPIO_REG/IPATH/DDIO_IN_FR", ddio_at);
    netlist_builder::wire(ibuf, 114, ddio, 20);
    driven(ddio, 7);
    loaded(ddio, 514);
    loaded(ddio, 513);

    const int out_at = location();
    r.path({top("gpio_tx_data"), r.in(out_at, 558)});
    CDB_ATOM_NODE* data = placed("gpio_out_ff", "FF", wrapper + "GPIO_REG/OPATH/DDIO_OUT_FR", out_at);
    data->set_register_role(397);
    driven(data, 20);
    driven(data, 7);
    netlist_builder::wire(data, 10, obuf, 9);

    CDB_ATOM_NODE* oe = placed("gpio_oe_ff", "FF", wrapper + "GPIO_REG/OEPATH/FF", location());
    oe->set_register_role(398);
    driven(oe, 20);
    driven(oe, 7);
    netlist_builder::wire(oe, 10, obuf, 22);
  }

  // What the translator's passes read: an OCT block on the pads of two lanes, Vref modes on
  // the input buffers, the RZQ resistor on the first lane's transmitting pad.
  void io_buffer_options(CDB_ATOM_NODE* rx_pad, CDB_ATOM_NODE* tx_pad, CDB_ATOM_NODE* rx_buf) {
    CGA_INTERFACE& cga = *cga_current_interface();
    cga.set_enum_data(rx_pad, k_oct_block, 5);
    cga.set_enum_data(tx_pad, k_oct_block, 5);
    cga.set_bool_data(tx_pad, k_rzq, true);
    cga.set_enum_data(rx_buf, k_vref_mode, 7);
    cga.set_enum_data(m_gpio_pad, k_oct_block, 1);
    cga.set_enum_data(m_gpio_ibuf, k_vref_mode, 9);
  }

  // The bottom tile's CPA in feedback mode: it clocks itself, its output feeds a UFI in
  // bypass, its core clock's source reaches a receiving SERDES (outside the bank) in two
  // hops, and its output port leads the block-level walker to the memory controller's core
  // interface.
  void feedback_cpa() {
    const int at = location();
    CDB_ATOM_NODE* cpa = placed("fb_cpa", "CPA", std::string(k_bottom_tile) + "/X5__U1_0__X0", at);
    netlist_builder::wire(cpa, k_cpa_out, cpa, 727);
    CDB_ATOM_NODE* ufi = m_d.atoms().atom(m_c.name("fb_ufi"), "UFI");
    cga_current_interface()->set_enum_data(ufi, k_ufi_mode, 1);
    netlist_builder::wire(cpa, k_cpa_out, ufi, k_ufi_cpa_in);
    CDB_ATOM_NODE* source = m_d.atoms().atom(m_c.name("fb_clock_src"), "FF");
    netlist_builder::wire(source, 1, cpa, 5728);
    CDB_ATOM_NODE* hop = m_d.atoms().atom(m_c.name("fb_clock_hop"), "FF");
    netlist_builder::wire(source, 4388, hop, 1);
    CDB_ATOM_NODE* dpa = m_d.atoms().atom(m_c.name("fb_dpa"), "IO_SERDES_DPA");
    cga_current_interface()->set_enum_data(dpa, 1643, 1);
    netlist_builder::wire(hop, 14797, dpa, 3385);
    tbx::set_walker_link(m_d.routes().out(at, k_cpa_out), m_d.route().add_element(k_mpfe_core_interface, 0));
  }

  // A lane of the top tile's third lane instance that feeds a UFI of core interface 1.
  void steered_lane() {
    CDB_ATOM_NODE* lane = placed("lane_2", "IO_12_LANE", std::string(k_top_tile) + "/X3__U1_0__X0", location());
    const int ufi_at = m_d.location("FABRIC", at(9, 8));
    CDB_ATOM_NODE* ufi = m_d.atoms().atom(m_c.name("lane_ufi"), "UFI");
    m_d.place(ufi, ufi_at);
    cga_current_interface()->set_enum_data(ufi, 1814, 0);
    netlist_builder::wire(lane, 14830, ufi, 14564);
    route_builder& r = m_d.routes();
    const int core = r.element(k_core_interface_kind, m_c.name("io96core_if1_lane2").c_str());
    m_d.route().set_blc_identifiers(k_core_interface_kind, m_d.route().get_route_element(core)->get_index(), 0, "output",
                                    m_c.name("core_if1_lane_data").c_str());
    r.path({r.out(ufi_at, 4207), r.wire(), core});
  }

 private:
  // A location of its own at the bank's coordinate.
  int location() { return m_d.location("IO96FS_WR", at(1, 2)); }
  // The copy's coordinate of a place of the sample.
  DBCM_COORDINATE at(int x, int y) const { return io96_copy_coordinate(m_c, x, y); }
  int top(const std::string& name) { return m_d.routes().top(m_c.name(name).c_str()); }
  CDB_ATOM_NODE* placed(const std::string& name, const char* kind, const std::string& blc_path, int at) {
    CDB_ATOM_NODE* atom = m_d.atoms().atom(m_c.name(name), kind);
    m_d.place(atom, at);
    m_d.blc_path(atom, blc_path.c_str());
    return atom;
  }
  void driven(CDB_ATOM_NODE* atom, int port, int index = 0) {
    netlist_builder::wire(m_d.atoms().atom(atom->get_name() + "_src_" + std::to_string(m_regs++), "FF"), 1, atom,
                          port, 0, index);
  }
  void loaded(CDB_ATOM_NODE* atom, int port, int index = 0) {
    netlist_builder::wire(atom, port, m_d.atoms().atom(atom->get_name() + "_load_" + std::to_string(m_regs++), "FF"),
                          1, index, 0);
  }

  sample_device& m_d;
  const sample_copy& m_c;
  TBX_RE_TO_TREE_ID_CACHE& m_cache;
  CDB_ATOM_NODE* m_tile_ctrl = nullptr;
  CDB_ATOM_NODE* m_refclk = nullptr;
  CDB_ATOM_NODE* m_gpio_pad = nullptr;
  CDB_ATOM_NODE* m_gpio_ibuf = nullptr;
  int m_regs = 0;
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

namespace {

// The banks of the copies: the sample's, then the base device's further banks whose half
// banks have tile ids (the sample's neighbour pio_1_1 stays empty).
constexpr const char* k_io96_copy_banks[] = {"pio_1_2", "pio_1_0", "pio_0_1", "pio_0_2", "pio_0_3"};
static_assert(std::size(k_io96_copy_banks) == k_io96_max_copies);

// One copy of the bank's design: the bank and its sub-instances, its buffers, pads and
// blocks first (the chip model is complete once first asked for), then its row in the place
// information and its PHY clock's UFI.
struct io96_copy {
  sample_copy c;
  std::string bank_name;
  int bank = 0;
  int site = 0;
  int fabric = -1;  // the memory controller's location (the sample's own)
  CDB_ATOM_NODE* cpa = nullptr;
  std::unique_ptr<io96_sample_blocks> blocks;
};

// The bank and its sub-instances; the sample's copy also has its empty neighbour.
int add_io96_instances(dbcm::device_builder& model, const io96_copy& copy) {
  const sample_copy& c = copy.c;
  // Pio_1_2 lies above memory-controller tile AB on this base device.
  const int bank = model.add(model.root(), "zrio96fs_wr", copy.bank_name.c_str());
  int neighbour = -1;
  if (c.index == 0) {
    neighbour = model.add(model.root(), "zrio96fs_wr", "pio_1_1");
    // The empty neighbour has its bank number too, which a translation of empty blocks
    // (tbx_ioss_zr_io96_config_creator_run_on_empty) asks for.
    cut::set_bank_id("pio_1_1", 11);
  }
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
  model.rpi_port(bank, c.name("tx_data_out").c_str())
      .rpi_port(bank, c.name("tx_oe").c_str())
      .rpi_port(bank, c.name("pdo_oe").c_str());
  io96::add_bank_hierarchy(model, bank);
  add_io96_translation_blocks(model, bank);
  if (neighbour >= 0) add_io96_translation_blocks(model, neighbour);
  return bank;
}

// Routes: the buffers' core sides, the PLL's core clock through the core interface, the
// clocks of the CPA and the tile controller.
void add_io96_buffer_routes(sample_device& d, const sample_copy& c, int site) {
  route_builder& r = d.routes();
  const auto top = [&](const char* name) { return r.top(c.name(name).c_str()); };
  r.path({r.out(site, k_buffer_out), r.wire(), top("rx_data_in")});
  r.path({top("tx_data_out"), r.wire(), r.in(site, k_obuf_data_in)});
  r.path({top("tx_oe"), r.in(site, k_obuf_oe_in)});
  r.path({top("pdo_data"), r.in(site, k_pdo_data_in)});
  r.path({top("pdo_oe"), r.in(site, k_pdo_oe_in)});
}

// The GPIO atoms the bank's options read.
struct io96_buffers {
  CDB_ATOM_NODE* rx_pad;
  CDB_ATOM_NODE* tx_pad;
  CDB_ATOM_NODE* rx_buf;
};

// The design's buffers at the bank's site: a receiver, a transmitter with its output
// enable, and a pseudo-differential output with its buffer and pad.
io96_buffers add_io96_buffers(sample_device& d, const sample_copy& c, int site) {
  auto atoms = d.atoms();
  CGA_INTERFACE& cga = *cga_current_interface();
  const auto core_reg = [&](const std::string& name) { return atoms.atom(c.name(name), "FF"); };
  const auto placed = [&](const char* name, const char* kind, const char* blc_path) {
    CDB_ATOM_NODE* atom = atoms.atom(c.name(name), kind);
    d.place(atom, site);
    d.blc_path(atom, blc_path);
    return atom;
  };

  CDB_ATOM_NODE* rx_pad = placed("rx_pad", "IO_PAD", k_rx_site "PAD");
  CDB_ATOM_NODE* rx_buf = placed("rx_buf", "IO_IBUF", k_rx_site "IBUF");
  cga.set_enum_data(rx_pad, k_io_standard, 4);
  netlist_builder::wire(rx_pad, k_pad_out, rx_buf, k_ibuf_pad_in);
  netlist_builder::wire(rx_buf, k_buffer_out, core_reg("rx_reg"), k_core_in);

  CDB_ATOM_NODE* tx_buf = placed("tx_buf", "IO_OBUF", k_tx_wrapper "OBUF");
  CDB_ATOM_NODE* tx_pad = placed("tx_pad", "IO_PAD", k_tx_site "PAD");
  cga.set_enum_data(tx_pad, k_io_standard, 4);
  netlist_builder::wire(core_reg("tx_reg"), k_core_out, tx_buf, k_obuf_data_in)->set_inverted(true);
  netlist_builder::wire(core_reg("tx_oe_reg"), k_core_out, tx_buf, k_obuf_oe_in);
  netlist_builder::wire(tx_buf, k_buffer_out, tx_pad, k_pad_in);

  CDB_ATOM_NODE* pdo = placed("diff_out", "PSEUDO_DIFF_OUT", k_diff_site "PDO");
  CDB_ATOM_NODE* pdo_buf = placed("diff_buf", "IO_OBUF", k_diff_wrapper "OBUF");
  CDB_ATOM_NODE* pdo_pad = placed("diff_pad", "IO_PAD", k_diff_site "PAD");
  pdo->set_instance_name_flags(k_pdo_flag);
  cga.set_enum_data(pdo_pad, k_io_standard, 59);
  cga.set_enum_data(pdo_pad, k_pdo_data_mode, 1);
  cga.set_enum_data(pdo_pad, k_pdo_oe_mode, 1);
  netlist_builder::wire(core_reg("pdo_data_reg"), k_core_out, pdo, k_pdo_data_in);
  netlist_builder::wire(core_reg("pdo_oe_reg"), k_core_out, pdo, k_pdo_oe_in);
  netlist_builder::wire(pdo, k_buffer_out, pdo_buf, k_obuf_data_in);
  netlist_builder::wire(pdo_buf, k_buffer_out, pdo_pad, k_pad_in);
  return {rx_pad, tx_pad, rx_buf};
}

// The bank's blocks, in the order their atoms and routes are made.
void add_io96_blocks(sample_device& d, io96_copy& copy, TBX_RE_TO_TREE_ID_CACHE& cache, const io96_buffers& buffers) {
  copy.blocks = std::make_unique<io96_sample_blocks>(d, copy.c, cache);
  io96_sample_blocks& blocks = *copy.blocks;
  blocks.tile_ctrl();
  copy.cpa = blocks.cpa();
  blocks.lane();
  blocks.iopll();
  blocks.phy_clock();
  blocks.refclk();
  blocks.logical_pll();
  blocks.esram();
  blocks.ufi();
  blocks.iossm();
  blocks.serdes();
  blocks.gpio_registers();
  blocks.io_buffer_options(buffers.rx_pad, buffers.tx_pad, buffers.rx_buf);
  blocks.feedback_cpa();
  blocks.steered_lane();
}

void add_io96_bank(sample_device& d, io96_copy& copy, TBX_RE_TO_TREE_ID_CACHE& cache) {
  const sample_copy& c = copy.c;
  const int bank = add_io96_instances(d.chip_model(), copy);
  const int site = d.location("IO96FS_WR", bank, io96_copy_coordinate(c, 1, 2));
  if (c.index == 0) copy.fabric = d.location("FABRIC", {9, 9});
  add_io96_buffer_routes(d, c, site);
  const io96_buffers buffers = add_io96_buffers(d, c, site);
  add_io96_blocks(d, copy, cache, buffers);
  copy.bank = bank;
  copy.site = site;
}

// The bank's row in the place information: its PHY clock comes from the right, so it
// calibrates the row although the bank left of it (pio_1_1 for the sample) lies left. The
// top tile's PHY clock feeds a UFI that the CPA serves in FIFO mode: the UFI reset table
// gets its entry and the top/bottom mark of its tile.
void add_io96_row(sample_device& d, const io96_copy& copy) {
  const sample_copy& c = copy.c;
  const int site = copy.site;
  route_builder& r = d.routes();
  DYGR_PLACE_INFO& place = d.route().place_info();
  const DBCM_COORDINATE row = io96_copy_coordinate(c, 0, 2);
  const int left = d.location("IO96FS_WR", row);
  for (const auto& [at, x] : {std::pair{left, 0}, std::pair{site, 1}}) {
    place.place_block(at, x, row.y);
    place.set_element_type(at, k_bank_element);
  }
  const int phyclk_input = r.element(k_phyclk_input_element, c.name("io48_phyclk_input").c_str());
  d.route().set_blc_identifiers(k_phyclk_input_element, d.route().get_route_element(phyclk_input)->get_index(),
                                k_bank_element, "input", "PHYCLK_FROM_RIGHT");
  r.path({r.out(site, k_bank_phyclk_port), r.wire(), phyclk_input});

  auto atoms = d.atoms();
  CGA_INTERFACE& cga = *cga_current_interface();
  const auto placed = [&](const char* name, const char* kind, const char* blc_path) {
    CDB_ATOM_NODE* atom = atoms.atom(c.name(name), kind);
    d.place(atom, site);
    d.blc_path(atom, blc_path);
    return atom;
  };
  CDB_ATOM_NODE* phyclk = placed("phy_clk", "IO48_PHYCLK", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X5__U4_1__PHYCLK");
  CDB_ATOM_NODE* ufi = placed("ufi_0", "UFI", "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X1__U1_0__UFI");
  for (const auto& [attribute, value] :
       {std::pair{k_phyclk_io48top_select, 1}, std::pair{k_phyclk_curr_tnum, 0}, std::pair{k_phyclk_src_tnum, 0},
        std::pair{k_phyclk_src_top_btm, 0}, std::pair{k_ufi_phy_clk_sel, 2}})
    cga.set_enum_data(phyclk, attribute, value);
  cga.set_int_data(phyclk, k_ufi_reset_select, 1);
  cga.set_enum_data(ufi, k_ufi_mode, 0);
  netlist_builder::wire(phyclk, k_phyclk_ufi_out, ufi, k_ufi_phyclk_in);
  netlist_builder::wire(copy.cpa, k_cpa_out, ufi, k_ufi_cpa_in);
}

// The GPIO register sites of a bank's two tiles: four lanes of six IO-register pairs of two
// wrappers each. The sample's own pins come first, in each tile, and are skipped.
struct gpio_site {
  int lane;  // 1 to 4
  int ioereg;
  int wrapper;
};
constexpr gpio_site k_bottom_tile_pins[] = {{1, 3, 1}, {1, 3, 0}, {1, 2, 0}};
constexpr gpio_site k_top_tile_pins[] = {{1, 2, 1}, {3, 4, 0}};
constexpr int k_pins_per_tile = 4 * 6 * 2;

// The tiles' further receivers: each a pad and an input buffer at a free GPIO register site
// of a location of its own, its core side reaching top-level port "rx_data_in_<tile>_<i>".
void add_io96_receivers(sample_device& d, const io96_copy& copy) {
  const sample_copy& c = copy.c;
  route_builder& r = d.routes();
  auto atoms = d.atoms();
  CGA_INTERFACE& cga = *cga_current_interface();
  for (const bool top : {false, true}) {
    const std::span<const gpio_site> used = top ? std::span<const gpio_site>(k_top_tile_pins)
                                                : std::span<const gpio_site>(k_bottom_tile_pins);
    const char* tile = top ? k_top_tile : k_bottom_tile;
    int added = 0;
    for (int n = 0; n < k_pins_per_tile && added + 1 < c.buffers_per_tile; ++n) {
      const gpio_site pin{1 + n / 12, n / 2 % 6, n % 2};
      if (std::any_of(used.begin(), used.end(), [&](const gpio_site& u) {
            return u.lane == pin.lane && u.ioereg == pin.ioereg && u.wrapper == pin.wrapper;
          }))
        continue;
      ++added;
      const std::string name = std::string(top ? "top" : "bot") + "_" + std::to_string(added);
      const std::string at_site = fmt::format("{}/X{}__U1_0__X0__IOEREG_TOP_{}___GPIO_WRAPPER_{}__GPIO_REG__", tile,
                                              pin.lane, pin.ioereg, pin.wrapper);
      const int at = d.location("IO96FS_WR", io96_copy_coordinate(c, 1, 2));
      r.path({r.out(at, k_buffer_out), r.wire(), r.top(c.name("rx_data_in_" + name).c_str())});
      CDB_ATOM_NODE* pad = atoms.atom(c.name("rx_pad_" + name), "IO_PAD");
      CDB_ATOM_NODE* buf = atoms.atom(c.name("rx_buf_" + name), "IO_IBUF");
      for (CDB_ATOM_NODE* atom : {pad, buf}) d.place(atom, at);
      d.blc_path(pad, (at_site + "PAD").c_str());
      d.blc_path(buf, (at_site + "IBUF").c_str());
      cga.set_enum_data(pad, k_io_standard, 4);
      netlist_builder::wire(pad, k_pad_out, buf, k_ibuf_pad_in);
      netlist_builder::wire(buf, k_buffer_out, atoms.atom(c.name("rx_reg_" + name), "FF"), k_core_in);
    }
  }
}

}  // namespace

std::unique_ptr<sample_device> make_io96_sample() { return make_io96_sample(sample_size{}); }

std::unique_ptr<sample_device> make_io96_sample(const sample_size& size) {
  check_config_sample_size(config_sample::io96, size);
  auto d = std::make_unique<sample_device>(dev::part(4960, 52).with_io_tiles({1}).with_base(490));
  dev::add_part(dev::part(490, 52).with_traits({58}));
  tbx::clear_tracer();
  tbx::clear_walker_links();
  TBX_RE_TO_TREE_ID_CACHE& cache = *tbx::install_re_to_tree_id_cache(true);

  std::vector<io96_copy> copies(static_cast<std::size_t>(size.copies));
  for (int k = 0; k < size.copies; ++k) {
    io96_copy& copy = copies[static_cast<std::size_t>(k)];
    copy.c = sample_copy(k, 0, size.buffers_per_tile);
    copy.bank_name = k_io96_copy_banks[k];
    add_io96_bank(*d, copy, cache);
  }
  auto& model = d->chip_model();
  auto atoms = d->atoms();
  CGA_INTERFACE& cga = *cga_current_interface();
  const auto core_reg = [&](const std::string& name) { return atoms.atom(name, "FF"); };
  // Bank pio_1_3 beside the sample's bank holds only a PHY clock in each tile and a tile controller of
  // mode 0 in the bottom one, and lies in no tile map of this base device; its lanes are
  // supplied at 1.2 V.
  const int pio_1_3 = model.add(model.root(), "zrio96fs_wr", "pio_1_3");
  io96::add_bank_hierarchy(model, pio_1_3);
  add_io96_translation_blocks(model, pio_1_3);
  const int pio_1_3_site = d->location("IO96FS_WR", pio_1_3, {1, 3});
  cut::set_bank_id("pio_1_3", 13);
  cut::set_vccio(13, DEV_VOLTAGE_ENUM{34});
  cga::add_enum_value("CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM", "UFI_PHY_CLK_SEL_0", 0);
  for (const char* tile : {k_top_tile, k_bottom_tile}) {
    const bool top = tile == k_top_tile;
    CDB_ATOM_NODE* clock = atoms.atom(top ? "pio_1_3_top_phyclk" : "pio_1_3_bot_phyclk", "IO48_PHYCLK");
    d->place(clock, pio_1_3_site);
    d->blc_path(clock, (std::string(tile) + "/X5__U4_1__PHYCLK").c_str());
    cga.set_enum_data(clock, k_ufi_phy_clk_sel, 0);
  }
  CDB_ATOM_NODE* pio_1_3_tile_ctrl = atoms.atom("pio_1_3_tile_ctrl", "TILE_CTRL");
  d->place(pio_1_3_tile_ctrl, pio_1_3_site);
  d->blc_path(pio_1_3_tile_ctrl, (std::string(k_bottom_tile) + "/X5").c_str());
  cga.set_enum_data(pio_1_3_tile_ctrl, k_tile_ctrl_mode, 0);

  // An embedded-SRAM bank (the family's base family has them) whose SRAM uses channel 0 and
  // ties channel 4 to one.
  dev::set_base_family(DEV_FAMILY_ENUM{52}, DEV_FAMILY_ENUM{29});
  const int esram_bank = model.add(model.root(), "zresram_bf", "esram_1_0");
  CDB_ATOM_NODE* sram = atoms.atom("esram_1", "ESRAM");
  d->place(sram, d->location("ESRAM", esram_bank, {1, 5}));
  d->blc_path(sram, "ESRAM_1");
  netlist_builder::wire(core_reg("esram_1_ch0_src"), k_core_out, sram, k_esram_ch0);
  netlist_builder::input(sram, k_esram_ch4)->tie_to_constant(true);

  // The memory controller uses tile AB.
  CDB_ATOM_NODE* mpfe = atoms.atom("mpfe", "ZIRCONRIDGE_MPFE", "MPFE");
  d->place(mpfe, copies.front().fabric);
  cga.set_enum_data(mpfe, k_tile_ab_in_use, 1);
  cga.set_enum_data(mpfe, k_tile_c_in_use, 0);
  for (const io96_copy& copy : copies) copy.blocks->refclk_lanes(copy.bank_name);
  for (const io96_copy& copy : copies) add_io96_row(*d, copy);
  for (const io96_copy& copy : copies) add_io96_receivers(*d, copy);
  return d;
}

}  // namespace host
