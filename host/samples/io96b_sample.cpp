// The built-in IO96B bank sample device and design.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/config/tbx_generic.h"
#include "host/device/dygr.h"
#include "host/device/udm.h"
#include "host/netlist/cut.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

namespace host {
namespace {

// Port kinds of the atoms: the host's numbers, and the stand-in's for the named kinds
// (host/device/dsym.h).
enum : int {
  k_core_in = 1,
  k_core_out = 1,
  k_ff_data_in = 20,
  k_ff_clock_in = 7,
  k_ff_enable_in = 8,
  k_ff_clear_in = 6,
  k_ff_out = 10,
  k_obuf_data_in = 9,
  k_ibuf_pad_in = 10,
  k_obuf_enable_in = 22,
  k_buffer_out = 114,
  k_ddio_oe_out = 3,
  k_pad_in = 1,
  k_pad_out = 1,
  k_gpio_din = 9260,
  k_tx_wrdata_en0 = 9170,
  k_gpio_oe = 9182,
  k_sdll0_dqsp = 9183,
  k_pllvcoclk = 9186,
  k_rddata_en = 9187,
  k_clk_fr = 9188,
  k_mipi_fwd_clk = 9189,
  k_c2p = 9190,
  k_rzq_in = 10,
  k_tx_clkpi = 9261,
  k_ctrl_sdll0_dqsp = 9264,
  // Element kinds of the PHY block and its interface ports in the route graph.
  k_phy_block_kind = 9500,
  k_icd_port_kind = 9501,
  k_input_register_role = 396,
  k_output_register_role = 397,
  k_enable_register_role = 398,
};

}  // namespace

void add_io96b_translation_blocks(dbcm::device_builder& model, int bank, bool sel_present) {
  // A leaf of that type below its (plain) parents.
  const auto leaf = [&](const std::string& path, const char* type) {
    const std::size_t slash = path.rfind('/');
    model.add(model.path(bank, path.substr(0, slash)), type, path.substr(slash + 1).c_str());
  };
  for (int lane = 0; lane < 8; ++lane) {
    const std::string adaptor = "x0/xiofbradapt/xio12_" + std::to_string(lane) + "/";
    leaf(adaptor + "xp2c/xflyby", "iofbradapt_p2c_gpio_flyby");
    leaf(adaptor + "xc2p/xwrapback", "iofbradapt_io12_c2p_wrapback_mux_w");
    leaf(adaptor + "xp2c/xmux/xctrl", "iofbradapt_p2c_mux21_4bit");
  }
  leaf("x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap", "iofbradapt_sclk_wrapback_w");
  leaf("x0/xiofbradapt/xcenter/xcoreclk_wrap", "iofbradapt_coreclk_wrapback_w");
  leaf("x0/xiofbradapt/xssm/xwrap", "iofbradapt_ssm_wrapback_mux_w");
  leaf("x0/xiofbradapt/xhmc_0/xwrap", "iofbradapt_hmc_wrapback_mux_w");
  leaf("x0/xiofbradapt/xhmc_1/xwrap", "iofbradapt_hmc_wrapback_mux_w");
  leaf("x0/xiocompblock", "iocompblock");
  for (const char* type : {"iofbradapt_p2c_gpio_flyby", "iofbradapt_io12_c2p_wrapback_mux_w",
                           "iofbradapt_sclk_wrapback_w", "iofbradapt_coreclk_wrapback_w",
                           "iofbradapt_ssm_wrapback_mux_w", "iofbradapt_hmc_wrapback_mux_w"})
    model.type_attribute(type, "sel", sel_present);
}

namespace {

// An IO buffer pin of a bank: lane 0 to 7, its pair 0 to 5 and the pair's buffer 0 or 1 (pin
// 2 * pair + buffer of the lane's PHY).
struct io96b_pin {
  int lane;
  int pair;
  int buffer;
  std::string phy() const { return "x0/xio12phytop_" + std::to_string(lane) + "/"; }
};
constexpr int k_lanes_per_sub_bank = 4;
constexpr int k_pins_per_lane = 12;

// The further receivers of each sub-bank at its lanes' free pins, in lane and pin order (the
// sample's own pins in lanes 0 and 1 are taken).
std::vector<io96b_pin> io96b_receiver_pins(int buffers_per_tile) {
  static constexpr io96b_pin k_taken[] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 2, 0}, {1, 2, 1}};
  std::vector<io96b_pin> pins;
  for (int sub_bank = 0; sub_bank < 2; ++sub_bank) {
    int added = 0;
    for (int n = 0; n < k_lanes_per_sub_bank * k_pins_per_lane && added + 1 < buffers_per_tile; ++n) {
      const io96b_pin pin{sub_bank * k_lanes_per_sub_bank + n / k_pins_per_lane, n % k_pins_per_lane / 2, n % 2};
      if (std::any_of(std::begin(k_taken), std::end(k_taken), [&](const io96b_pin& t) {
            return t.lane == pin.lane && t.pair == pin.pair && t.buffer == pin.buffer;
          }))
        continue;
      pins.push_back(pin);
      ++added;
    }
  }
  return pins;
}

// One IO96B bank with the sub-instances its atoms map onto.
int add_io96b_instances(dbcm::device_builder& model, const std::string& bank_name) {
  const int bank = model.add(model.root(), "io96", bank_name.c_str());
  const std::string lane0 = "x0/xio12phytop_0/";
  const std::string lane1 = "x0/xio12phytop_1/";
  for (const std::string& path :
       {lane0 + "io12phy/io75xddrzrxtx_txtop_0", lane0 + "io12phy/io75xddrzrxtx_txtop_1",
        lane0 + "io12phy/io75xddrzrxrx_rxtop_2", lane0 + "io12phyctrl_wrp/io12phyctrl/u_io75xddrzrxdll_mdllpitop",
        lane0 + "io12phyctrl_wrp/io12phyctrl/u_io75xddrzrxsdll_sdlpitop_0", lane1 + "io12phy/io75xddrzrxrx_rxtop_4",
        lane1 + "io12phy/io75xddrzrxtx_txtop_5", lane1 + "io12phyctrl_wrp/io12phyctrl",
        std::string("x0/xiophyadaptwr_0/x_gpio_0/xio_jtag"),
        lane0 + "xgpio_0/xio_gpio_ireg", lane0 + "xgpio_1/xio_gpio_oreg/xio_gpio_ddio_out",
        lane0 + "xgpio_1/xio_gpio_ereg", lane0 + "xgpio_2/xio_gpio_ereg/xio_gpio_oe_reg",
        std::string("x0/xiofbradapt/xio12_0/xp2c"), std::string("x0/xiofbradapt/xio12_0/xc2p"),
        std::string("x0/xiofbradapt/xssm")})
    model.path(bank, path);
  return bank;
}

// What the translation writes: the multiplexers of the fabric and PHY adaptors (the
// wrap-backs carry `sel`), a PHY clock multiplexer and a 2-to-1 multiplexer the generic
// library finds, the compensation block, and the two sub-banks' supplies.
void add_io96b_translation_targets(dbcm::device_builder& model, int bank) {
  add_io96b_translation_blocks(model, bank);
  model.add(model.path(bank, "x0/xiofbradapt/xio12_0"), "iofbradapt_phy_clk_mux", "xphy_clk_mux");
  model.add(model.path(bank, "x0/xiophyadaptwr_0"), "iophyadaptwr_mux2to1_2b", "xmux2to1");
  // The 2-to-1 multiplexer's values, as the chip model's description of its type names them.
  for (const char* value : {"SEL_I_DIN0", "SEL_I_DIN1"}) KSYM::use(ksym_ns::BCM, value);
  const auto route = [&](const std::string& path, UDM_PORT output, std::optional<UDM_PORT> input) {
    tbx_generic::add_mux_route(model.path(bank, path), std::move(output), std::move(input));
  };
  route("x0/xiofbradapt/xio12_0/xp2c/xflyby", UDM_PORT("o_out", "o_out", 0), UDM_PORT("i_c2p", "i_c2p", 0));
  route("x0/xiofbradapt/xio12_0/xp2c/xmux/xctrl", UDM_PORT("o_out", "o_out", 0),
        UDM_PORT("i_p2c_data[0]", "i_p2c_data", 0));
  route("x0/xiofbradapt/xio12_1/xp2c/xmux/xctrl", UDM_PORT("o_out", "o_out", 0),
        UDM_PORT("i_bypass[1]", "i_bypass", 1));
  route("x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap", UDM_PORT("o_clk", "o_clk", 0), UDM_PORT("i_muxin", "i_muxin", 0));
  route("x0/xiofbradapt/xssm/xwrap", UDM_PORT("o_clk", "o_clk", 0), std::nullopt);
  route("x0/xiofbradapt/xio12_0/xphy_clk_mux", UDM_PORT("o_phy_clk_fr", "o_phy_clk_fr", 0),
        UDM_PORT("phy_clkb_fr", "phy_clkb_fr", 0));
  route("x0/xiofbradapt/xio12_0/xphy_clk_mux", UDM_PORT("o_pclk_to_core", "o_pclk_to_core", 0),
        UDM_PORT("i_mipi_fwd_clk", "i_mipi_fwd_clk", 0));
  route("x0/xiophyadaptwr_0/xmux2to1", UDM_PORT("o_dout[0]", "o_dout", 0), UDM_PORT("i_din0[0]", "i_din0", 0));
  route("x0/xiophyadaptwr_0/xmux2to1", UDM_PORT("o_dout[1]", "o_dout", 1), UDM_PORT("i_din1[1]", "i_din1", 1));
}

// A receiver's lane has its PHY control, whose settings the translation writes.
void add_io96b_receiver_controls(dbcm::device_builder& model, int bank, const std::vector<io96b_pin>& receivers) {
  for (const io96b_pin& pin : receivers) {
    model.path(bank, pin.phy() + "io12phyctrl_wrp/io12phyctrl");
    model.path(bank, pin.phy() + "io12phy/io75xddrzrxrx_rxtop_" + std::to_string(2 * pin.pair + pin.buffer));
  }
}

// Each copy's sub-banks have numbers of their own.
void set_io96b_sub_banks(const std::string& bank_name, int copy) {
  const int sub_bank = 10 + 2 * copy;
  cut::set_sub_bank_id(bank_name.c_str(), 0, sub_bank);
  cut::set_sub_bank_id(bank_name.c_str(), 1, sub_bank + 1);
  cut::set_vccio(sub_bank, DEV_VOLTAGE_ENUM{34});
  cut::set_vccio(sub_bank + 1, DEV_VOLTAGE_ENUM{29});
}

// The design model's module of the bank's block holds the two lanes' PHY blocks, whose
// interface ports carry the buffers' data for the power map.
void add_io96b_lane_phys(sample_device* d, int site) {
  d->place_block(site, 1, UDM_ORIENTATION::N);
  route_builder& r = d->routes();
  UDM_LEGACY_PLACE_INFO& place_info = d->device().udm().legacy_api().place_info();
  // A table of its own: an initializer list nested in a pair would not outlive the pair's
  // construction.
  struct phy_port {
    int direction;
    const char* name;
  };
  struct lane_phy {
    const char* lane;
    phy_port ports[2];
  };
  static constexpr lane_phy k_lane_phys[] = {
      {"x0/xio12phytop_0", {{1, "i_phytop_gpio_dout[1]"}, {1, "i_phytop_gpio_dout[0]"}}},
      {"x0/xio12phytop_1", {{2, "o_phytop_gpio_din[4]"}, {1, "i_phytop_gpio_dout[5]"}}},
  };
  for (const lane_phy& l : k_lane_phys) {
    const int phy = r.element(k_phy_block_kind, l.lane);
    place_info.add_module_instance(d->block_gid(site), l.lane, phy);
    for (const phy_port& p : l.ports)
      d->route().add_block_icd_port(phy, p.direction, p.name, r.element(k_icd_port_kind, p.name));
  }
}

// The bank's design: its atoms, placed at the bank's site unless said otherwise, each
// input the sample leaves open driven by a core register of its own.
class io96b_design {
 public:
  io96b_design(sample_device* d, const sample_copy& c, int site) : m_d(d), m_c(c), m_atoms(d->atoms()), m_site(site) {}

  // Lane 0's byte block and its control.
  CDB_ATOM_NODE* add_byte(int byte_site) {
    CDB_ATOM_NODE* byte = placed("byte_0", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_0/IO12PHY", byte_site);
    CDB_ATOM_NODE* control = placed("byte_ctrl_0", "KELPIE_BYTE_CONTROL", "BYTE_CONTROL",
                                    "X0/XIO12PHYTOP_0/IO12PHYCTRL_WRP/IO12PHYCTRL", m_site);
    netlist_builder::wire(byte, k_gpio_din, core_reg("gpio_din_0"), k_core_in);
    driven(byte, k_tx_wrdata_en0);
    driven(byte, k_gpio_oe, 1);
    netlist_builder::wire(control, k_tx_clkpi, byte, k_sdll0_dqsp, 0, 2);
    driven(control, k_pllvcoclk);
    driven(control, k_rddata_en);
    netlist_builder::wire(control, k_ctrl_sdll0_dqsp, core_reg("dqs_0"), k_core_in);
    return byte;
  }

  // Lane 0's output buffers: one the byte drives (returned), and one that a DDIO output
  // enable enables.
  CDB_ATOM_NODE* add_lane0_buffers(CDB_ATOM_NODE* byte) {
    CDB_ATOM_NODE* tx_buf = placed("tx_buf", "IO_OBUF", "IO_OBUF",
                                   "X0/XIO12PHYTOP_0/IO12PHYTOP_VBUFF_RXTX_PAIR_0/IO12PHYTOP_VBUFF_RXTX_1/OBUF", m_site);
    netlist_builder::wire(byte, k_core_out, tx_buf, k_obuf_data_in);
    netlist_builder::wire(tx_buf, k_buffer_out, m_atoms.atom(m_c.name("tx_pad"), "IO_PAD"), k_pad_in);

    CDB_ATOM_NODE* oe_buf = placed("oe_buf", "IO_OBUF", "IO_OBUF",
                                   "X0/XIO12PHYTOP_0/IO12PHYTOP_VBUFF_RXTX_PAIR_0/IO12PHYTOP_VBUFF_RXTX_0/OBUF", m_site);
    CDB_ATOM_NODE* ddio_oe = placed("oe_ddio", "DDIO_OE", "DDIO_OE", "X0/XIO12PHYTOP_0/XGPIO_1/DDIO_OE", m_site);
    driven(ddio_oe, k_obuf_enable_in)->set_inverted(true);
    netlist_builder::wire(ddio_oe, k_ddio_oe_out, oe_buf, k_obuf_enable_in);
    driven(oe_buf, k_obuf_data_in);
    netlist_builder::wire(oe_buf, k_buffer_out, m_atoms.atom(m_c.name("oe_pad"), "IO_PAD"), k_pad_in);
    tbx_generic::add_unused_register(oe_buf->get_id(), "X0/XIO12PHYTOP_0/XGPIO_2/XIO_GPIO_EREG", "xio_gpio_ereg");
    return tx_buf;
  }

  // The RZQ pin of group 0 and the byte's calibration cycles: cycle 0 receives the pin (the
  // byte's input 10[3]), cycle 1 serves tx_buf (the byte's output 1[0]).
  void add_rzq(CDB_ATOM_NODE* byte, CDB_ATOM_NODE* tx_buf) {
    CDB_ATOM_NODE* rzq_buf = placed("rzq_buf", "IO_IBUF", "IO_IBUF",
                                    "X0/XIO12PHYTOP_0/IO12PHYTOP_VBUFF_RXTX_PAIR_1/IO12PHYTOP_VBUFF_RXTX_0/IBUF", m_site);
    netlist_builder::wire(m_atoms.atom(m_c.name("rzq_pad"), "IO_PAD"), k_pad_out, rzq_buf, k_ibuf_pad_in);
    netlist_builder::wire(rzq_buf, k_buffer_out, byte, k_rzq_in, 0, 3);
    for (CDB_ATOM_NODE* buffer : {rzq_buf, tx_buf}) {
      netlist_builder::int_param(buffer, "RZQ_ID", 0);
      netlist_builder::enum_param(buffer, "IO_STANDARD", "IO_STANDARD_IOSTD_SSTL12");
    }
    netlist_builder::enum_param(rzq_buf, "USAGE_MODE", "USAGE_MODE_RZQ");
    netlist_builder::enum_param(rzq_buf, "TERMINATION", "TERMINATION_RT_50_OHM_CAL");
    netlist_builder::enum_param(tx_buf, "TERMINATION", "TERMINATION_SERIES_34_OHM_CAL");
    netlist_builder::int_param(byte, "RZQ_CYCLE_RX_3", 0);
    netlist_builder::int_param(byte, "RZQ_CYCLE_TX_0", 1);
  }

  // Lane 1: an input buffer and an output buffer of their own.
  void add_lane1_buffers() {
    CDB_ATOM_NODE* rx_buf = placed("rx_buf", "IO_IBUF", "IO_IBUF",
                                   "X0/XIO12PHYTOP_1/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_0/IBUF", m_site);
    netlist_builder::wire(m_atoms.atom(m_c.name("rx_pad"), "IO_PAD"), k_pad_out, rx_buf, k_ibuf_pad_in);
    netlist_builder::wire(rx_buf, k_buffer_out, core_reg("rx_reg"), k_core_in);
    CDB_ATOM_NODE* lane1_buf = placed("tx_buf_1", "IO_OBUF", "IO_OBUF",
                                      "X0/XIO12PHYTOP_1/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_1/OBUF", m_site);
    driven(lane1_buf, k_obuf_data_in);
    driven(lane1_buf, k_obuf_enable_in);
    netlist_builder::wire(lane1_buf, k_buffer_out, m_atoms.atom(m_c.name("tx_pad_1"), "IO_PAD"), k_pad_in);
  }

  // Registers of each kind in lane 0's GPIO blocks.
  void add_gpio_registers() {
    CDB_ATOM_NODE* in_ff = io_register("in_ff", "X0/XIO12PHYTOP_0/XGPIO_0/IREG", k_input_register_role);
    driven(in_ff, k_ff_clear_in);
    tbx_generic::add_register(in_ff->get_id(), "x0/xio12phytop_0/xgpio_0/XIO_IN_FF");
    CDB_ATOM_NODE* out_ff = io_register("out_ff", "X0/XIO12PHYTOP_0/XGPIO_1/OREG", k_output_register_role);
    tbx_generic::add_register(out_ff->get_id(), "x0/xio12phytop_0/xgpio_1/XIO_OUT_FF");
    io_register("oe_ff", "X0/XIO12PHYTOP_0/XGPIO_1/EREG", k_enable_register_role)
        ->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_ff_enable_in}, 0)
        ->set_inverted(true);
  }

  // Fabric adaptors: a lane P2C adaptor in MIPI bypass, a lane C2P adaptor on its own block
  // with its bit 55, and an SSM adaptor.
  void add_fabric_adaptors(int c2p_site) {
    CDB_ATOM_NODE* p2c = placed("lane_p2c_0", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR",
                                "X0/XIOFBRADAPT/XIO12_0/XP2C", m_site);
    driven(p2c, k_clk_fr);
    driven(p2c, k_mipi_fwd_clk);
    netlist_builder::enum_param(p2c, "FA_CORE_PERIPH_CLK_SEL_DATA_MODE", "FA_CORE_PERIPH_CLK_SEL_DATA_MODE_UNUSED");
    netlist_builder::enum_param(p2c, "FWD_CLOCK_DIVIDE_DATA_MODE", "FWD_CLOCK_DIVIDE_DATA_MODE_BYPASS");
    CDB_ATOM_NODE* c2p = placed("lane_c2p_0", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR",
                                "X0/XIOFBRADAPT/XIO12_0/XC2P", c2p_site);
    netlist_builder::input(c2p, k_clk_fr)->tie_to_constant(false);
    driven(c2p, k_c2p, 55);
    CDB_ATOM_NODE* ssm =
        placed("ssm_p2c", "KELPIE_SSM_P2C_FABRIC_ADAPTOR", "SSM_P2C_FABRIC_ADAPTOR", "X0/XIOFBRADAPT/XSSM", m_site);
    driven(ssm, k_clk_fr);
  }

  // The sub-banks' further receivers, each a pad and an input buffer into a core register.
  void add_receivers(const std::vector<io96b_pin>& receivers) {
    for (const io96b_pin& pin : receivers) {
      const std::string n = std::to_string(pin.lane) + "_" + std::to_string(2 * pin.pair + pin.buffer);
      const std::string blc_path = fmt::format("X0/XIO12PHYTOP_{}/IO12PHYTOP_VBUFF_RXTX_PAIR_{}/IO12PHYTOP_VBUFF_RXTX_{}/IBUF",
                                               pin.lane, pin.pair, pin.buffer);
      CDB_ATOM_NODE* buf = placed(("rx_buf_" + n).c_str(), "IO_IBUF", "IO_IBUF", blc_path.c_str(), m_site);
      netlist_builder::wire(m_atoms.atom(m_c.name("rx_pad_" + n), "IO_PAD"), k_pad_out, buf, k_ibuf_pad_in);
      netlist_builder::wire(buf, k_buffer_out, core_reg("rx_reg_" + n), k_core_in);
    }
  }

 private:
  CDB_ATOM_NODE* core_reg(const std::string& name) { return m_atoms.atom(m_c.name(name), "FF"); }

  CDB_ATOM_NODE* placed(const char* name, const char* type, const char* basic, const char* blc_path, int at) {
    CDB_ATOM_NODE* atom = m_atoms.atom(m_c.name(name), type, basic);
    m_d->place(atom, at);
    m_d->blc_path(atom, blc_path);
    return atom;
  }

  CDB_ATOM_ITERM* driven(CDB_ATOM_NODE* atom, int port, int index = 0) {
    return netlist_builder::wire(
        m_atoms.atom(atom->get_name() + "_src_" + std::to_string(port) + "_" + std::to_string(index), "FF"), k_core_out,
        atom, port, 0, index);
  }

  CDB_ATOM_NODE* io_register(const char* name, const char* blc_path, int role) {
    CDB_ATOM_NODE* ff = placed(name, "FF", "FF", blc_path, m_site);
    ff->set_register_role(role);
    for (int port : {k_ff_data_in, k_ff_clock_in, k_ff_enable_in}) driven(ff, port);
    netlist_builder::wire(ff, k_ff_out, core_reg(std::string(name) + "_load"), k_core_in);
    return ff;
  }

  sample_device* m_d;
  const sample_copy& m_c;
  netlist_builder m_atoms;
  int m_site;
};

void add_io96b_bank(sample_device* d, const sample_copy& c) {
  auto& model = d->chip_model();
  const std::string bank_name = "io96_b" + std::to_string(c.index);
  const int bank = add_io96b_instances(model, bank_name);
  const int c2p_instance = model.path(bank, "x0/xiofbradapt/xio12_0/xc2p");

  const auto at = [&c](int x, int y) { return DBCM_COORDINATE{static_cast<std::int16_t>(x + c.x_offset), static_cast<std::int16_t>(y)}; };
  const int site = d->location("IO96", bank, at(2, 0));
  const int c2p_site = d->location("LANE_C2P_FABRIC_ADAPTOR", c2p_instance, at(2, 1));
  const int byte_site = d->location("BYTE", model.path(bank, "x0/xio12phytop_0"), at(2, 2));

  add_io96b_translation_targets(model, bank);
  const std::vector<io96b_pin> receivers = io96b_receiver_pins(c.buffers_per_tile);
  add_io96b_receiver_controls(model, bank, receivers);
  set_io96b_sub_banks(bank_name, c.index);
  add_io96b_lane_phys(d, site);

  io96b_design design(d, c, site);
  CDB_ATOM_NODE* byte = design.add_byte(byte_site);
  CDB_ATOM_NODE* tx_buf = design.add_lane0_buffers(byte);
  design.add_rzq(byte, tx_buf);
  design.add_lane1_buffers();
  design.add_gpio_registers();
  design.add_fabric_adaptors(c2p_site);
  design.add_receivers(receivers);
}

}  // namespace

std::unique_ptr<sample_device> make_io96b_sample() { return make_io96b_sample(sample_size{}); }

std::unique_ptr<sample_device> make_io96b_sample(const sample_size& size) {
  check_config_sample_size(config_sample::io96b, size);
  auto d = std::make_unique<sample_device>(dev::part(7010, 66).with_io_tiles({0}).with_speed_grades({6}).named("io96b_sample"));
  // Each copy's bank stands one column right of the previous copy's.
  for (int copy = 0; copy < size.copies; ++copy) add_io96b_bank(d.get(), sample_copy(copy, 1, size.buffers_per_tile));
  return d;
}

}  // namespace host
