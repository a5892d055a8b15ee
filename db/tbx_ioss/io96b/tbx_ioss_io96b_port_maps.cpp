// The IO96B creator's own per-atom port maps: the dispatcher, IO buffers, byte blocks and
// their controls, fabric and SSM adaptors, and periphery registers.
#include <string>
#include <string_view>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_port_maps.h"

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

namespace {
// These are the map kinds this file compares against: 0 is the timing map and 2 is the power map,
// in the same numbering as the dispatcher's kind argument.
constexpr TBX_PORT_MAP_TYPE_ENUM k_timing{0};
constexpr TBX_PORT_MAP_TYPE_ENUM k_power{2};

bool is_buffer(const CDB_ATOM_NODE* node) { return cdb_is_io_ibuf(node) || cdb_is_io_obuf(node); }

// Always asks for the first term (index 0) of the port type. A missing port gives whatever the
// node answers for it.
CDB_ATOM_ITERM* input(const CDB_ATOM_NODE* node, int port) {
  return node->get_input_term_by_type(DB_INPUT_PORT_TYPE{port}, 0);
}
CDB_ATOM_OTERM* output(const CDB_ATOM_NODE* node, int port) {
  return node->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, 0);
}

// Pieces are joined with "/" and no leading separator: {"a","b"} gives "a/b". An empty first piece
// leaves the text empty, so {"","b"} gives "b", while {"a","","b"} gives "a//b".
std::string joined(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& c : components) text += (text.empty() ? "" : "/") + c;
  return text;
}

// The path is taken by value and an extended copy is answered, so the caller's vector is left
// unchanged.
std::vector<std::string> with(std::vector<std::string> path, std::initializer_list<std::string> more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

// The pin instance of a buffer below its PHY.
std::string buffer_pin_instance(const CDB_ATOM_NODE* node, int pin) {
  // For example, pin 7 of an input buffer gives "io75xddrzrxrx_rxtop_7", and output buffers take
  // the tx name instead.
  return (cdb_is_io_ibuf(node) ? "io75xddrzrxrx_rxtop_" : "io75xddrzrxtx_txtop_") + std::to_string(pin);
}

// What the buffer mappers read from a buffer's path, or none (with a debug line) when the
// path does not name its lane and pin.
struct buffer_place {
  tbx_ioss_io96b_buffer_index index;
  std::vector<std::string> base;
};
std::optional<buffer_place> place_of_buffer(unsigned atom_id, const CDB_ATOM_NODE* node, const TBX_CONFIG* config,
                                            const DBCM_CHIP* chip) {
  const std::vector<std::string> path = tbx_ioss_io96b_split_blc_path(atom_id, config, chip);
  const std::string text = joined(path);
  const auto index = tbx_ioss_io96b_buffer_indices(text);
  auto base = tbx_ioss_io96b_buffer_phy_base(path);
  // Both the index and the PHY base must be found. If either is missing, one skip line is printed
  // and none is answered.
  if (!index || !base) {
    tbx_ioss_io96b_skip_atom("buffer", atom_id, text);
    return std::nullopt;
  }
  // Passing true builds this line whenever level-2 debugging is enabled, without the
  // tbx_ioss_io96b_verbose_debug setting that the byte and register mappers check.
  lib::costly_debug_line(true, [&] {
    return tbx_ioss_io96b_format_buffer_debug(node->get_string_hpath(), text, index->lane, index->pair, index->pin);
  });
  return buffer_place{*index, std::move(*base)};
}
}  // namespace

// ---- the dispatcher -----------------------------------------------------------------------------------------

void tbx_ioss_io96b_port_map_atoms(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, int kind) {
  // Empty records are skipped before any device or atom lookup, so they raise no internal error.
  if (config->is_empty()) return;
  tbx_ioss_io96b_device(chip);
  const tbx_ioss_io96b_atom_types& types = tbx_ioss_io96b_types();
  // Byte lanes first: the buffers' power maps need the lanes that hold a byte block.
  std::vector<std::string> byte_lanes;
  for (unsigned id : *config) {
    if (tbx_ioss_io96b_node(config, id)->get_atom_type() != types.byte) continue;
    const std::vector<std::string> path = tbx_ioss_io96b_split_blc_path(id, config, chip);
    // The lane is the component just above the byte atom's own: "top/lane3/byte" records "lane3".
    // A path with fewer than two pieces gives a skip line instead.
    if (path.size() >= 2) byte_lanes.push_back(path[path.size() - 2]);
    else tbx_ioss_io96b_skip_atom("byte", id, joined(path));
  }
  // Only kind 2 runs the power mappers. Only kind 0 runs the register and adaptor maps. Any other
  // kind runs just the buffer and byte port maps with that kind.
  const bool power = kind == k_power;
  for (unsigned id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, id);
    const KSYM type = node->get_atom_type();
    // Each atom takes only the first branch it fits. A buffer or periphery flip-flop is therefore
    // handled by its own branch, whatever its atom type.
    if (is_buffer(node)) {
      tbx_ioss_io96b_port_map_io_buffer(id, db, config, chip, kind);
      // byte_lanes is passed by value, so it is copied once for each buffer.
      if (power) tbx_ioss_io96b_power_map_io_buffer(id, db, config, chip, byte_lanes);
    } else if (CUT_ATOM_UTIL::is_periphery_ff(node)) {
      if (kind == k_timing) tbx_ioss_io96b_port_map_io_ff(id, db, config, chip);
    } else if (type == types.byte) {
      tbx_ioss_io96b_port_map_byte(id, db, config, chip, kind);
      if (power) tbx_ioss_io96b_power_map_byte(id, db, config, chip);
    } else if (type == types.byte_control) {
      if (power) tbx_ioss_io96b_power_map_byte_control(id, db, config, chip);
    } else if (type == types.lane_c2p || type == types.lane_p2c || type == types.hmc_c2p || type == types.hmc_p2c) {
      if (kind == k_timing) tbx_ioss_io96b_port_map_fabric_adaptor(id, db, config, chip);
    } else if (type == types.ssm_p2c || type == types.ssm_c2p) {
      if (kind == k_timing) tbx_ioss_io96b_port_map_ssm_adaptor(id, db, config, chip);
    }
  }
}

// ---- IO buffers ------------------------------------------------------------------------------------------------

std::string tbx_ioss_io96b_format_buffer_debug(const std::string& hpath, const std::string& blc_path, int lane,
                                               int pair, int pin) {
  return lib::format_text("Buffer atom:'{}' blc:'{}' lane_index:{} pair_index:{} pin_index:{}", hpath, blc_path, lane,
                          pair, pin);
}

void tbx_ioss_io96b_port_map_io_buffer(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                       const DBCM_CHIP* chip, int kind) {
  if (config->is_empty()) return;
  const DBCM_DEVICE* device = tbx_ioss_io96b_device(chip);
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  if (!is_buffer(node)) return;
  const std::optional<buffer_place> place = place_of_buffer(atom_id, node, config, chip);
  if (!place) return;
  const bool ibuf = cdb_is_io_ibuf(node);
  // An input buffer's data comes from its pad input, and an output buffer's from its data input.
  const CDB_ATOM_ITERM* data = input(node, ibuf ? k_iport_ibuf_padin : k_iport_obuf_datain);
  const char* data_pin = "padsig";
  if (!ibuf) {
    // The source is asked for only when the term exists. An output buffer fed by a byte block maps
    // to "i_tx_clkpi"; any other source, or none, maps to the override value pin.
    const CDB_ATOM_OTERM* source = data ? data->get_source(1) : nullptr;
    const bool from_byte = source && source->get_atom()->get_atom_type() == tbx_ioss_io96b_types().byte;
    data_pin = from_byte ? "i_tx_clkpi" : "i_tx_data_ovrd_val";
  }
  if (!data) LIB_INTERNAL_ERROR("data_iterm");
  const CDB_ATOM_OTERM* out = output(node, k_oport_buffer_dataout);
  if (!out) LIB_INTERNAL_ERROR("bufout_oterm");
  // For example, base {top, lane1} and pin 7 of an output buffer looks up
  // top/lane1/io12phy/io75xddrzrxtx_txtop_7. A record without that instance maps nothing and
  // prints no message.
  const TBX_CONFIG* instance =
      tbx_ioss_descendant(config, with(place->base, {"io12phy", buffer_pin_instance(node, place->index.pin)}));
  if (!instance) return;
  // The kind is passed through unchanged, so the same pins are mapped for whichever map was asked.
  const TBX_PORT_MAP_TYPE_ENUM type{kind};
  const int id = static_cast<int>(atom_id);
  tbx_ioss_map_iterm_to_pin(db, device, instance, id, data, tbx_ioss_bcm_symbol(data_pin), type);
  tbx_ioss_map_oterm_to_pin(db, device, instance, id, out, tbx_ioss_bcm_symbol("padsig"), type);
  // Output buffers also map their output enable to the drive-enable override pin; input buffers
  // have no enable to map.
  if (!ibuf)
    tbx_ioss_map_iterm_to_pin(db, device, instance, id, input(node, k_iport_obuf_oe),
                              tbx_ioss_bcm_symbol("i_tx_drven_ovrd_val"), type);
}

void tbx_ioss_io96b_power_map_io_buffer(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, std::vector<std::string> byte_lanes) {
  if (config->is_empty()) return;
  const DBCM_DEVICE* device = tbx_ioss_io96b_device(chip);
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  if (!is_buffer(node)) return;
  const std::optional<buffer_place> place = place_of_buffer(atom_id, node, config, chip);
  if (!place) return;
  const bool ibuf = cdb_is_io_ibuf(node);
  const int id = static_cast<int>(atom_id);
  const std::string pin = std::to_string(place->index.pin);
  // Input buffers get a null enable, but enabled is read only in the output-buffer branch below.
  const CDB_ATOM_ITERM* enable = ibuf ? nullptr : input(node, k_iport_obuf_oe);
  const bool enabled = tbx_ioss_iterm_is_connected(enable);
  const CDB_ATOM_OTERM* out = output(node, k_oport_buffer_dataout);
  // The PHY-level pins are indexed by pin number: pin 7 uses io_phy_pad_sig[7] and
  // o_phy_io_pad_doe_7. A missing PHY skips only these two maps, not the pin-level ones below.
  if (const TBX_CONFIG* phy = tbx_ioss_descendant(config, with(place->base, {"io12phy"}))) {
    const KSYM pad_sig = tbx_ioss_bcm_symbol("io_phy_pad_sig[" + pin + "]");
    if (ibuf) {
      tbx_ioss_map_oterm_to_pin(db, device, phy, id, out, pad_sig, k_power);
    } else {
      tbx_ioss_map_iterm_to_pin(db, device, phy, id, input(node, k_iport_obuf_datain), pad_sig, k_power);
      tbx_ioss_map_iterm_to_pin(db, device, phy, id, enable, tbx_ioss_bcm_symbol("o_phy_io_pad_doe_" + pin), k_power);
    }
  }
  // The byte block of the lane maps the lane's enables.
  const std::string& lane = place->base.back();
  // The lane is compared with the names the dispatcher collected from each byte atom's parent
  // component. A match ends this buffer's mapping here.
  for (const std::string& byte_lane : byte_lanes)
    if (byte_lane == lane) return;
  const TBX_CONFIG* pin_instance =
      tbx_ioss_descendant(config, with(place->base, {"io12phy", buffer_pin_instance(node, place->index.pin)}));
  if (!pin_instance) return;
  // In a lane without a byte block, an input buffer maps its output to the sense-amp enable pin.
  if (ibuf) {
    tbx_ioss_map_oterm_to_pin(db, device, pin_instance, id, out, tbx_ioss_bcm_symbol("i_rx_senseampen"), k_power);
    return;
  }
  // Both drive pins take the same source: the enable when it is connected, otherwise the buffer's
  // output.
  for (const char* drive : {"i_tx_drven_ph0", "i_tx_drven_ovrd_en"}) {
    if (enabled) tbx_ioss_map_iterm_to_pin(db, device, pin_instance, id, enable, tbx_ioss_bcm_symbol(drive), k_power);
    else tbx_ioss_map_oterm_to_pin(db, device, pin_instance, id, out, tbx_ioss_bcm_symbol(drive), k_power);
  }
}

// ---- byte blocks ---------------------------------------------------------------------------------------------------

std::string tbx_ioss_io96b_format_byte_debug(const std::string& hpath, const std::string& blc_path, int lane) {
  return lib::format_text("Buffer atom:'{}' blc:'{}' lane_index:{}", hpath, blc_path, lane);
}

// A port name containing "DB_IPORT" is read as an input; any other name is read as an output. The
// term must exist and be connected, otherwise nothing is mapped. sub is then appended to base, and
// the pin is mapped on that instance when it exists.
void tbx_ioss_io96b_map_byte_port_to_pin(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                         const DBCM_DEVICE* device, std::vector<std::string> base, std::string sub,
                                         std::string port, std::string pin, int index) {
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  const int id = static_cast<int>(atom_id);
  if (port.find("DB_IPORT") != std::string::npos) {
    const auto kind = tbx_ioss_io96b_input_kind(port.c_str());
    // A name with no port kind gives no term, which ends the call without a message.
    const CDB_ATOM_ITERM* term = kind ? node->get_input_term_by_type(*kind, index) : nullptr;
    if (!tbx_ioss_iterm_is_connected(term)) return;
    base.push_back(std::move(sub));
    if (const TBX_CONFIG* instance = tbx_ioss_descendant(config, base))
      tbx_ioss_map_iterm_to_pin(db, device, instance, id, term, tbx_ioss_bcm_symbol(pin), k_power);
  } else {
    const auto kind = tbx_ioss_io96b_output_kind(port.c_str());
    const CDB_ATOM_OTERM* term = kind ? node->get_output_term_by_type(*kind, index) : nullptr;
    if (!term || !cdb_is_connected(term, 1)) return;
    base.push_back(std::move(sub));
    if (const TBX_CONFIG* instance = tbx_ioss_descendant(config, base))
      tbx_ioss_map_oterm_to_pin(db, device, instance, id, term, tbx_ioss_bcm_symbol(pin), k_power);
  }
}

void tbx_ioss_io96b_port_map_byte(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                  const DBCM_CHIP* chip, int kind) {
  if (config->is_empty()) return;
  const DBCM_DEVICE* device = tbx_ioss_io96b_device(chip);
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  const std::vector<std::string> path = tbx_ioss_io96b_split_blc_path(atom_id, config, chip);
  const std::string text = joined(path);
  const std::optional<int> lane = tbx_ioss_io96b_byte_lane_index(text);
  // Both the lane digit and at least two path pieces are needed, because the adaptor path drops
  // the last two.
  if (!lane || path.size() < 2) {
    tbx_ioss_io96b_skip_atom("byte", atom_id, text);
    return;
  }
  lib::costly_debug_line(tbx_ioss_io96b_verbose_debug,
                         [&] { return tbx_ioss_io96b_format_byte_debug(node->get_string_hpath(), text, *lane); });
  // For example, path {top, bank, lane, byte} with lane index 2 gives top/bank/xiophyadaptwr_2.
  std::vector<std::string> adaptor(path.begin(), path.end() - 2);
  adaptor.push_back("xiophyadaptwr_" + std::to_string(*lane));
  static const KSYM k_gpio_din = KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_PHY_GPIO_DIN");
  // The symbol is interned once, and the conversion is expected to answer a port kind.
  const DB_OUTPUT_PORT_TYPE gpio_din = dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(k_gpio_din).get();
  // Each connected term among the twelve is mapped to "datovr" on its own instance. For example, i
  // = 5 uses .../xiophyadaptwr_2/x_gpio_5/xio_jtag, and a missing instance skips only that index.
  for (int i = 0; i < 12; ++i) {
    const CDB_ATOM_OTERM* term = node->get_output_term_by_type(gpio_din, i);
    if (!term || !cdb_is_connected(term, 1)) continue;
    if (const TBX_CONFIG* instance =
            tbx_ioss_descendant(config, with(adaptor, {"x_gpio_" + std::to_string(i), "xio_jtag"})))
      tbx_ioss_map_oterm_to_pin(db, device, instance, static_cast<int>(atom_id), term, tbx_ioss_bcm_symbol("datovr"),
                                TBX_PORT_MAP_TYPE_ENUM{kind});
  }
}

// Each row holds a port name, a term index, a base (0 for the atom's own path, 1 for the control
// path built in run_power_rows), a sub-instance and a pin. The rows are built once, on the first
// call.
const std::vector<tbx_ioss_io96b_power_row>& tbx_ioss_io96b_byte_power_rows() {
  static const std::vector<tbx_ioss_io96b_power_row> rows = [] {
    std::vector<tbx_ioss_io96b_power_row> made;
    const auto n_text = [](int n) { return std::to_string(n); };
    const auto tx = [&](int n) { return "io75xddrzrxtx_txtop_" + n_text(n); };
    const auto rx = [&](int n) { return "io75xddrzrxrx_rxtop_" + n_text(n); };
    // tx pins 0–3 and 8–11 use WRDATA_EN<n>, and pins 4–7 use WR_DQS_EN<n>. For example, n = 5
    // gives DB_IPORT_PHY_TX_WR_DQS_EN5 on io75xddrzrxtx_txtop_5, term 0.
    for (int n = 0; n < 4; ++n) made.push_back({"DB_IPORT_PHY_TX_WRDATA_EN" + n_text(n), 0, 0, tx(n), "i_tx_drven_ph0"});
    for (int n = 4; n < 8; ++n) made.push_back({"DB_IPORT_PHY_TX_WR_DQS_EN" + n_text(n), 0, 0, tx(n), "i_tx_drven_ph0"});
    for (int n = 8; n < 12; ++n)
      made.push_back({"DB_IPORT_PHY_TX_WRDATA_EN" + n_text(n), 0, 0, tx(n), "i_tx_drven_ph0"});
    for (int n = 0; n < 12; ++n) made.push_back({"DB_IPORT_PHY_GPIO_OE", n, 0, tx(n), "i_tx_drven_ovrd_en"});
    // rx pins 0–5 use SDLL0 terms 0–5, and pins 6–11 use SDLL1 terms 0–5. Each term is mapped
    // twice: once to its rx pin and once to o_piclk[12] or [13] on the control path. For example,
    // n = 8 gives SDLL1 term 2, rx pin 8 and o_piclk[13].
    for (int n = 0; n < 12; ++n) {
      const bool first = n < 6;
      const std::string port = first ? "DB_IPORT_PHY_SDLL0_DQSP" : "DB_IPORT_PHY_SDLL1_DQSP";
      const int index = first ? n : n - 6;
      made.push_back({port, index, 0, rx(n), "i_rx_clkrx0dqsp"});
      made.push_back({port, index, 1, "u_io75xddrzrxdll_mdllpitop", first ? "o_piclk[12]" : "o_piclk[13]"});
    }
    for (int n = 0; n < 12; ++n) made.push_back({"DB_IPORT_PHY_RX_SENSEAMPEN", n, 0, rx(n), "i_rx_senseampen"});
    return made;
  }();
  // The table has 4 + 4 + 4 + 12 + 24 + 12 = 60 rows, and only the 12 o_piclk rows use the control
  // path.
  return rows;
}

// Every row has base 0, which is why run_power_rows builds no control path for this table. The
// count is 12 + 3 + 2 × 7 = 29 rows.
const std::vector<tbx_ioss_io96b_power_row>& tbx_ioss_io96b_byte_control_power_rows() {
  static const std::vector<tbx_ioss_io96b_power_row> rows = [] {
    std::vector<tbx_ioss_io96b_power_row> made;
    const std::string dll = "u_io75xddrzrxdll_mdllpitop";
    for (int n = 0; n < 12; ++n)
      made.push_back({"DB_OPORT_PHYCTRL_TX_CLKPI", n, 0, dll, "o_piclk[" + std::to_string(n) + "]"});
    made.push_back({"DB_OPORT_PHYCTRL_TX_CLKREFDIVBY2", 0, 0, dll, "o_refpiclk"});
    made.push_back({"DB_IPORT_PHYCTRL_PLLVCOCLK", 0, 0, dll, "i_vcoclk"});
    made.push_back(
        {"DB_OPORT_PHYCTRL_U_IO12PHYCTRL_LOGIC_O_PHY_CLK_GATED", 0, 0, "u_io75xddrzrxdll_clkalignphdet", "i_phyclk"});
    // For example, s = 1 and k = 4 maps output term 4 of DB_OPORT_PHYCTRL_SDLL1_DQSP to
    // o_clkdqspi_p[4] of u_io75xddrzrxsdll_sdlpitop_1, and RDDATA_EN term 1 to its i_rcvenpiclk.
    for (int s = 0; s < 2; ++s) {
      const std::string sdll = "u_io75xddrzrxsdll_sdlpitop_" + std::to_string(s);
      for (int k = 0; k < 6; ++k)
        made.push_back({"DB_OPORT_PHYCTRL_SDLL" + std::to_string(s) + "_DQSP", k, 0, sdll,
                        "o_clkdqspi_p[" + std::to_string(k) + "]"});
      made.push_back({"DB_IPORT_PHYCTRL_RDDATA_EN", s, 0, sdll, "i_rcvenpiclk"});
    }
    return made;
  }();
  return rows;
}

namespace {
void run_power_rows(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                    const std::vector<tbx_ioss_io96b_power_row>& rows, bool with_control) {
  if (config->is_empty()) return;
  const DBCM_DEVICE* device = tbx_ioss_io96b_device(chip);
  const std::vector<std::string> own = tbx_ioss_io96b_split_blc_path(atom_id, config, chip);
  std::vector<std::string> control;
  if (with_control) {
    // The split answers one piece at least.
    control.assign(own.begin(), own.end() - 1);
    // The atom's last component is replaced, so {top, lane1, byte} gives
    // top/lane1/io12phyctrl_wrp/io12phyctrl.
    control.insert(control.end(), {"io12phyctrl_wrp", "io12phyctrl"});
  }
  // Rows are applied in table order and each on its own. A row whose term or instance is missing
  // simply maps nothing.
  for (const tbx_ioss_io96b_power_row& row : rows)
    tbx_ioss_io96b_map_byte_port_to_pin(atom_id, db, config, device, row.base == 0 ? own : control, row.sub, row.port,
                                        row.pin, row.index);
}
}  // namespace

void tbx_ioss_io96b_power_map_byte(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                   const DBCM_CHIP* chip) {
  run_power_rows(atom_id, db, config, chip, tbx_ioss_io96b_byte_power_rows(), true);
}

void tbx_ioss_io96b_power_map_byte_control(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                           const DBCM_CHIP* chip) {
  run_power_rows(atom_id, db, config, chip, tbx_ioss_io96b_byte_control_power_rows(), false);
}

// ---- fabric and SSM adaptors ---------------------------------------------------------------------------------------

namespace {
// A name with no port kind, or a node without that term, answers null.
const CDB_ATOM_ITERM* named_input(const CDB_ATOM_NODE* node, KSYM name) {
  const auto kind = dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(name);
  return kind ? node->get_input_term_by_type(*kind, 0) : nullptr;
}

KSYM enum_parameter(const CDB_ATOM_NODE* node, KSYM name) {
  const CDB_ATOM_DYNAMIC* dynamic = node->as_dynamic();
  return dynamic ? dynamic->get_enum_parameter_value(name) : KSYM();
}

// The symbols are interned once, on the first use of adaptor(). Port-type namespaces hold the
// clock inputs, atom-parameter and parameter-value namespaces hold the modes, and the BCM
// namespace holds the register fields.
struct adaptor_symbols {
  KSYM clock_fr = KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_PHY_CLK_FR");
  KSYM mipi_clock = KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_MIPI_FWD_CLK");
  KSYM data_mode = KSYM::use(ksym_ns::ATOM_PARAMETER, "FA_CORE_PERIPH_CLK_SEL_DATA_MODE");
  KSYM data_mode_unused = KSYM::use(ksym_ns::PARAMETER_VALUE, "FA_CORE_PERIPH_CLK_SEL_DATA_MODE_UNUSED");
  KSYM divide = KSYM::use(ksym_ns::ATOM_PARAMETER, "FWD_CLOCK_DIVIDE_DATA_MODE");
  KSYM divide_bypass = KSYM::use(ksym_ns::PARAMETER_VALUE, "FWD_CLOCK_DIVIDE_DATA_MODE_BYPASS");
  KSYM divide_by_2 = KSYM::use(ksym_ns::PARAMETER_VALUE, "FWD_CLOCK_DIVIDE_DATA_MODE_DIV2");
  KSYM clock_pin = KSYM::use(ksym_ns::BCM, "i_phy_clk_fr");
  KSYM core_delay = KSYM::use(ksym_ns::BCM, "phy_core_clk_delay");
  KSYM by_2_delay = KSYM::use(ksym_ns::BCM, "phy_clk_by_2_delay");
};
const adaptor_symbols& adaptor() {
  static const adaptor_symbols symbols;
  return symbols;
}
}  // namespace

namespace {
// The adaptor's clock divider: its clock pin on the instance along the atom's whole block path
// is register-mapped to `divider` when the clock input is usable; otherwise unmapped, when
// `unmap_unused`. Answers that instance, or null (with a debug line) when the bank lacks it.
const TBX_CONFIG* map_clock_divider(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                    const DBCM_CHIP* chip, const char* divider, bool unmap_unused) {
  tbx_ioss_io96b_device(chip);
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  // Unlike the other mappers, the instance is found along the atom's whole block path, not its
  // parent.
  const TBX_CONFIG* instance = tbx_ioss_descendant(config, tbx_ioss_io96b_split_blc_path(atom_id, config, chip));
  if (!instance) return nullptr;
  const adaptor_symbols& s = adaptor();
  // A driven clock input is register-mapped on the clock pin under the register name divider. An
  // undriven one is unmapped only when asked, so SSM adaptors leave it untouched.
  if (tbx_ioss_io96b_is_driven(named_input(node, s.clock_fr)))
    TBX_GENERIC::UTILS::do_register_map(db, chip, atom_id, instance, s.clock_pin, divider);
  else if (unmap_unused)
    TBX_GENERIC::UTILS::do_register_unmap(db, chip, atom_id, instance, s.clock_pin);
  return instance;
}
}  // namespace

void tbx_ioss_io96b_port_map_fabric_adaptor(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                            const DBCM_CHIP* chip) {
  if (config->is_empty()) return;
  const TBX_CONFIG* instance = map_clock_divider(atom_id, db, config, chip, "div_reg", true);
  if (!instance) return;
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  const adaptor_symbols& s = adaptor();
  // Only lane P2C adaptors with a driven MIPI forward clock and the unused data mode go on to the
  // delay fields. All other adaptors stop after the clock divider.
  if (node->get_atom_type() != tbx_ioss_io96b_types().lane_p2c ||
      !tbx_ioss_io96b_is_driven(named_input(node, s.mipi_clock)) ||
      enum_parameter(node, s.data_mode) != s.data_mode_unused)
    return;
  const KSYM divide = enum_parameter(node, s.divide);
  // Each delay field is mapped to lane_mipi_reg when its divide mode matches and unmapped
  // otherwise. For example, DIV2 maps phy_clk_by_2_delay and unmaps phy_core_clk_delay, and any
  // third mode unmaps both.
  const auto set = [&](KSYM field, bool mapped) {
    if (mapped) TBX_GENERIC::UTILS::do_register_map(db, chip, atom_id, instance, field, "lane_mipi_reg");
    else TBX_GENERIC::UTILS::do_register_unmap(db, chip, atom_id, instance, field);
  };
  set(s.core_delay, divide == s.divide_bypass);
  set(s.by_2_delay, divide == s.divide_by_2);
}

void tbx_ioss_io96b_port_map_ssm_adaptor(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                         const DBCM_CHIP* chip) {
  if (config->is_empty()) return;
  // The answered instance is not needed, because SSM adaptors only map their clock divider.
  map_clock_divider(atom_id, db, config, chip, "ssm_periph_fa_div_reg", false);
}

// ---- periphery registers --------------------------------------------------------------------------------------------

std::string tbx_ioss_io96b_format_io_ff_debug(const std::string& hpath, const std::string& blc_path) {
  return lib::format_text("IO_FF atom:'{}' blc:'{}'", hpath, blc_path);
}

void tbx_ioss_io96b_port_map_io_ff(unsigned atom_id, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                   const DBCM_CHIP* chip) {
  if (config->is_empty()) return;
  const DBCM_DEVICE* device = tbx_ioss_io96b_device(chip);
  const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, atom_id);
  const std::vector<std::string> path = tbx_ioss_io96b_split_blc_path(atom_id, config, chip);
  lib::costly_debug_line(tbx_ioss_io96b_verbose_debug,
                         [&] { return tbx_ioss_io96b_format_io_ff_debug(node->get_string_hpath(), joined(path)); });
  struct register_pins {
    const char* sub;
    const char* data;
    const char* clock;
    const char* out;
    const char* enable;
  };
  static constexpr register_pins k_input{"xio_gpio_ireg", "ireg_din", "fr_in_clk", "dout_ddio_in1", "ncein"};
  static constexpr register_pins k_output{"xio_gpio_oreg", "iodout0", "fr_out_clk", "sdr_wo_dly", "nceout"};
  static constexpr register_pins k_enable{"xio_gpio_ereg", "noe", "fr_out_clk", "ddr_oe", "nceout"};
  // A node that is neither an input register nor in the output-register role is handled as an
  // output-enable register.
  const bool output_register = !CUT_ATOM_UTIL::is_periphery_input_ff(node) &&
                               node->get_register_role() == k_role_output_register;
  const register_pins& pins =
      CUT_ATOM_UTIL::is_periphery_input_ff(node) ? k_input : output_register ? k_output : k_enable;
  // For example, {top, lane1, ff} for an input register gives top/lane1/xio_gpio_ireg.
  std::vector<std::string> at(path.begin(), path.end() - 1);  // the split answers one piece at least
  at.emplace_back(pins.sub);
  const TBX_CONFIG* instance = tbx_ioss_descendant(config, at);
  if (!instance) return;
  const int id = static_cast<int>(atom_id);
  const auto map_in = [&](const TBX_CONFIG* where, int port, const char* pin) {
    tbx_ioss_map_iterm_to_pin(db, device, where, id, input(node, port), tbx_ioss_bcm_symbol(pin), k_timing);
  };
  map_in(instance, k_iport_reg_datain, pins.data);
  map_in(instance, k_iport_ff_clock, pins.clock);
  map_in(instance, k_iport_reg_ena, pins.enable);
  // An output register's data-out pin sits on top/lane1/xio_gpio_oreg/xio_gpio_ddio_out. Input and
  // enable registers map it on the register instance itself. A missing ddio block skips only this
  // one map.
  const TBX_CONFIG* out_instance = output_register ? tbx_ioss_descendant(config, with(at, {"xio_gpio_ddio_out"}))
                                                   : instance;
  if (out_instance)
    tbx_ioss_map_oterm_to_pin(db, device, out_instance, id, output(node, k_oport_reg_dataout),
                              tbx_ioss_bcm_symbol(pins.out), k_timing);
  // After the port maps, the clock pin is also register-mapped, with an empty register name.
  TBX_GENERIC::UTILS::do_register_map(db, chip, atom_id, instance, tbx_ioss_bcm_symbol(pins.clock), "");
  // Asynchronous clear and preset share the naclr pin, and synchronous clear and load share the
  // nsclr pin.
  map_in(instance, k_iport_reg_aclr, "naclr");
  map_in(instance, k_iport_reg_apreset, "naclr");
  map_in(instance, k_iport_reg_sclr, "nsclr");
  map_in(instance, k_iport_reg_sload, "nsclr");
}
