// The ZR IO96 handlers of atoms that reach the core through the route graph or through
// fixed pins of their blocks: LOGICAL_PLL, ESRAM, REFCLK_INPUT, the tile controller's and
// the CPA's top-level maps, UFI and IOSSM.
#include <boost/regex.hpp>

#include <algorithm>
#include <iterator>
#include <span>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"
#include "host/netlist/cga.h"

namespace {

// Names a route element by its global id. It is the naming step of k_zr_route_steps, and the CPA
// map also uses it to name the pin of the top-level element that a bit reaches.
std::string element_name(unsigned gid) { return tbx_ioss_route_element_name(gid); }

// The IO96 routes step across the UFI elements' hops.
constexpr tbx_ioss_route_steps k_zr_route_steps{
    [](unsigned gid) { return tbx_ioss_find_top_level_fanin_hop(gid); },
    [](unsigned gid) { return tbx_ioss_find_top_level_fanout_hop(gid); }, element_name};

// Turns a pin name that the handlers assemble, such as "s1_0_0__" followed by
// "clknet48_to_clknet48__ref0_to", into its chip-model symbol.
KSYM pin(const std::string& name) { return tbx_ioss_bcm_symbol(name); }

// The pointer from tbx_ioss_current_route_info is dereferenced as it stands, so a route info has
// to be current whenever the CPA map reaches a gid lookup.
const DYGR_ROUTE_INFO& route_info() { return *tbx_ioss_current_route_info(); }

}  // namespace

// ---- LOGICAL_PLL and ESRAM ---------------------------------------------------------------------------

void tbx_ioss_port_map_logical_pll(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // The LOGICAL_PLL and ESRAM maps hand their work to the shared IO96 helpers and pass
  // k_zr_route_steps as the fan-in, fan-out and naming steps of every route walk.
  tbx_ioss_map_logical_pll_ports(k_zr_route_steps, atom_id, config, db, type, device);
}

void tbx_ioss_port_map_esram(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                             TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  tbx_ioss_map_block_icd_ports(k_zr_route_steps, atom_id, config, db, type, device);
}

// The input and output forms differ only in the 1 or 2 they pass, together with the port name, to
// tbx_ioss_map_block_icd_port.
void tbx_ioss_map_block_icd_input(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, const std::string& name) {
  tbx_ioss_map_block_icd_port(k_zr_route_steps, 1, atom_id, config, db, type, device, name);
}

void tbx_ioss_map_block_icd_output(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, const std::string& name) {
  tbx_ioss_map_block_icd_port(k_zr_route_steps, 2, atom_id, config, db, type, device, name);
}

// ---- REFCLK_INPUT --------------------------------------------------------------------------------------

namespace {

// The ports of one reference-clock lane.
struct refclk_lane {
  // These hold port kinds, not indices; each is read from the atom with tbx_ioss_input or
  // tbx_ioss_output.
  int top_in;
  int bottom_in;
  int top_out;
  int bottom_out;
};
// Row n-1 holds lane n, so the lane loop below reads row 0 for lane 1 through row 2 for lane 3.
constexpr refclk_lane k_refclk_lanes[] = {
    {k_iport_refclk_lane1_top, k_iport_refclk_lane1_bottom, k_oport_refclk_lane1_top, k_oport_refclk_lane1_bottom},
    {k_iport_refclk_lane2_top, k_iport_refclk_lane2_bottom, k_oport_refclk_lane2_top, k_oport_refclk_lane2_bottom},
    {k_iport_refclk_lane3_top, k_iport_refclk_lane3_bottom, k_oport_refclk_lane3_top, k_oport_refclk_lane3_bottom}};

// The lane code reads flags out of the bidi setting's name by searching for fragments such as
// "BTDN", so a fragment anywhere in the name matches.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Reads an enum attribute of the atom. A failed read is an internal error, so the starting 0 is
// never returned as if it had been read.
int refclk_attribute(const CGA_INTERFACE* iface, const CDB_ATOM_NODE* node, int attribute) {
  int value = 0;
  const bool success = iface->get_enum_data(node, attribute, &value);
  if (!success) LIB_INTERNAL_ERROR("success");
  return value;
}
}  // namespace

// Maps a reference-clock atom in three stages: the clock-chain ports for non-timing maps, the
// input pad for timing maps, and then the three lanes' top and bottom ports for every map type.
// Pin names depend on two choices made up front: the site ("56" for the zrio96pls_wr and
// zrio96pls_lt_wr block types, "55" otherwise) and the low flag read from the atom.
void tbx_ioss_port_map_refclk_input(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, const DBCM_CHIP* chip) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  namespace bcm = tbx_sym::g2::bcm;
  const KSYM block_type = config->get_block_type();
  const std::string site = block_type == bcm::zrio96pls_wr || block_type == bcm::zrio96pls_lt_wr ? "56" : "55";
  // This may be null. The pad stage checks it before mapping any source other than PIN0.
  const TBX_CONFIG* refclk = tbx_ioss_descendant(config, tbx_ioss_atom_block_path(atom_id));
  const CGA_INTERFACE* iface = cga_current_interface();
  if (!(iface != nullptr)) LIB_INTERNAL_ERROR("iface != NULL");
  // The low flag picks the second pin family: "s2_"/"m2_" instead of "s1_"/"m1_" on the chain
  // pins, and "s441"/"m441" instead of "s440"/"m440" on the lane pins.
  const bool low = refclk_attribute(iface, node, k_attr_refclk_low) == k_refclk_low_value;
  // The source enum is turned into its name, and the branches below compare that name, not the
  // number.
  const std::string source = ktl_get_translator<CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM>().to_name(
      CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM{refclk_attribute(iface, node, k_attr_refclk_source)});
  const int id = static_cast<int>(atom_id);

  // Example: low on a "55" site gives s = "s2_0_0__" and m = "m2_0_55__", so the middle input maps
  // to "m2_0_55__clknet48_to_clknet48__ref0_from". The bank chain's input goes to a "_to" pin and
  // its output to a "_from" pin, while the middle chain pairs them the other way.
  if (type != k_tbx_ioss_timing) {
    const std::string s = low ? "s2_0_0__" : "s1_0_0__";
    const std::string m = std::string(low ? "m2_0_" : "m1_0_") + site + "__";
    tbx_ioss_map_iterm_to_pin(db, device, config, id, tbx_ioss_input(node, k_iport_refclk_chain_bank),
                              pin(s + "clknet48_to_clknet48__ref0_to"), type);
    tbx_ioss_map_oterm_to_pin(db, device, config, id, tbx_ioss_output(node, k_oport_refclk_chain_bank),
                              pin(s + "clknet48_to_clknet48__ref0_from"), type);
    tbx_ioss_map_iterm_to_pin(db, device, config, id, tbx_ioss_input(node, k_iport_refclk_chain_middle),
                              pin(m + "clknet48_to_clknet48__ref0_from"), type);
    tbx_ioss_map_oterm_to_pin(db, device, config, id, tbx_ioss_output(node, k_oport_refclk_chain_middle),
                              pin(m + "clknet48_to_clknet48__ref0_to"), type);
  } else if (source == "REFCLK_REFCLK_SRC_CLKIN_PIN0") {
    // A PIN0 source is mapped on the output pin of the xio_refclk_mux child. When that child is
    // absent, the pad input stays unmapped.
    if (const TBX_CONFIG* mux = tbx_ioss_child(refclk, "xio_refclk_mux"))
      tbx_ioss_map_iterm_to_pin(db, device, mux, id, tbx_ioss_input(node, k_iport_refclk_in), pin("clkpin_mux_o"),
                                k_tbx_ioss_timing);
  } else if (refclk) {
    // Any source other than PIN0, PIN1 and PIN2 falls through to ref_clkin_pin[3].
    const char* pad_pin = source == "REFCLK_REFCLK_SRC_CLKIN_PIN1"   ? "ref_clkin_pin[1]"
                          : source == "REFCLK_REFCLK_SRC_CLKIN_PIN2" ? "ref_clkin_pin[2]"
                                                                     : "ref_clkin_pin[3]";
    tbx_ioss_map_iterm_to_pin(db, device, refclk, id, tbx_ioss_input(node, k_iport_refclk_in), pin(pad_pin),
                              k_tbx_ioss_timing);
  }

  // Each lane whose xio_ref_clkN/xio_ref_clk_base record exists is mapped for every map type; a
  // lane without that record is skipped.
  for (int n = 1; n <= 3; ++n) {
    const refclk_lane& lane = k_refclk_lanes[n - 1];
    const std::string number = std::to_string(n);
    const TBX_CONFIG* base = tbx_ioss_sub_config(refclk, {"xio_ref_clk" + number, "xio_ref_clk_base"});
    if (!base) continue;
    // The lane's direction is read as text from the a_rbrefclk_bidi_setting symbol of its
    // chip-model instance.
    const std::string bidi =
        chip->get_instance(base->get_instance_id()).get_symbol(tbx_ioss_bcm_symbol("a_rbrefclk_bidi_setting")).cname();
    // Top-level maps put both pins on the bank's own record with full names; other maps use the
    // lane record's ref_clk_inout_tp and ref_clk_inout_btm. Example: lane 2, low off, site "55"
    // gives "s440_0_55__ioclknet48_tile_inout__ref_clk2_inout" on top and
    // "m440_0_0__ioclknet48_tile_inout__ref_clk2_inout" on the bottom. The bottom name never
    // carries the site.
    const bool top_level = type == k_tbx_ioss_top_level;
    const TBX_CONFIG* target = top_level ? config : base;
    const std::string top_pin =
        top_level ? std::string(low ? "s441_0_" : "s440_0_") + site + "__ioclknet48_tile_inout__ref_clk" + number +
                        "_inout"
                  : "ref_clk_inout_tp";
    const std::string bottom_pin =
        top_level ? std::string(low ? "m441_0_0__" : "m440_0_0__") + "ioclknet48_tile_inout__ref_clk" + number +
                        "_inout"
                  : "ref_clk_inout_btm";
    // The bottom pin is always mapped: as the lane's output when the setting contains "BTDN", else
    // as its input.
    if (contains(bidi, "BTDN"))
      tbx_ioss_map_oterm_to_pin(db, device, target, id, tbx_ioss_output(node, lane.bottom_out), pin(bottom_pin), type);
    else
      tbx_ioss_map_iterm_to_pin(db, device, target, id, tbx_ioss_input(node, lane.bottom_in), pin(bottom_pin), type);
    // The top pin is an input only when "REFCLKTOREFCLK" appears together with "TPDN" or "TPDIS".
    // Failing that, it is an output on "TPUP", "DRIVEREFCLK" or "WKUP". A setting with none of
    // these leaves the top pin unmapped.
    if ((contains(bidi, "TPDN") || contains(bidi, "TPDIS")) && contains(bidi, "REFCLKTOREFCLK"))
      tbx_ioss_map_iterm_to_pin(db, device, target, id, tbx_ioss_input(node, lane.top_in), pin(top_pin), type);
    else if (contains(bidi, "TPUP") || contains(bidi, "DRIVEREFCLK") || contains(bidi, "WKUP"))
      tbx_ioss_map_oterm_to_pin(db, device, target, id, tbx_ioss_output(node, lane.top_out), pin(top_pin), type);
  }
}

// ---- the tile controller's and the CPA's top-level maps --------------------------------------------------

void tbx_ioss_port_map_tile_ctrl_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                           TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // Maps three groups of tile-controller ports to the top level, each under its own debug heading:
  // the two tied inputs and the DPRIO reset, then the core clock and RPI inputs, then the three
  // outputs. A term of any other kind is left untouched.
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  // True when the term's port type equals one of the listed kinds.
  const auto in_set = [](const auto* term, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), static_cast<int>(term->get_port_type())) != kinds.end();
  };
  tbx_ioss_debug_line("with core tieoff");
  // Only driven terms of these three kinds pass, and each is traced to its top-level source under
  // the current map type.
  for (const CDB_ATOM_ITERM* term : node->iterms())
    if (tbx_ioss_iterm_is_connected(term) &&
        in_set(term, {k_iport_tile_ctrl_core_tied_a, k_iport_dprio_rst_n, k_iport_tile_ctrl_core_tied_b}))
      tbx_ioss_map_iterm_to_top_level_source(config, db, type, device, term);
  tbx_ioss_debug_line("without core tieoff");
  // This group is filtered by tbx_ioss_iterm_is_usable instead of the driven-term test, so the
  // core clock and RPI inputs follow that helper's rule.
  for (const CDB_ATOM_ITERM* term : node->iterms())
    if (tbx_ioss_iterm_is_usable(term) && in_set(term, {k_iport_tile_ctrl_core_clk, k_iport_tile_ctrl_rpi}))
      tbx_ioss_map_iterm_to_top_level_source(config, db, type, device, term);
  tbx_ioss_debug_line("out_types");
  // Connected outputs of the three listed kinds are traced to top-level sinks rather than sources.
  for (const CDB_ATOM_OTERM* term : node->oterms())
    if (tbx_ioss_oterm_is_connected(term) &&
        in_set(term, {k_oport_tile_ctrl_out, k_oport_tile_ctrl_out_b, k_oport_tile_ctrl_out_c}))
      tbx_ioss_map_oterm_to_top_level_sink(config, db, type, device, term);
}

namespace {
// The CPA's reconfiguration ports: kind, width in bits, hardware name.
struct dprio_port {
  // The width is the number of bit terms looked up for the port, one route search per bit.
  int kind;
  int width;
  const char* name;
};
// The widths give 1+1+9+1+8 = 20 input bits, so dprio_reg_addr alone asks for bits 0 through 8.
constexpr dprio_port k_dprio_inputs[] = {{k_iport_dprio_rst_n, 1, "dprio_rst_n"},
                                         {k_iport_dprio_read, 1, "dprio_read"},
                                         {k_iport_dprio_reg_addr, 9, "dprio_reg_addr"},
                                         {k_iport_dprio_write, 1, "dprio_write"},
                                         {k_iport_dprio_writedata, 8, "dprio_writedata"}};
// The outputs add 1+8 = 9 more bits, each traced to a top-level sink.
constexpr dprio_port k_dprio_outputs[] = {{k_oport_dprio_block_select, 1, "dprio_block_select"},
                                          {k_oport_dprio_readdata, 8, "dprio_readdata"}};

// The text is printf-style; its %u takes the gid of the route element at the bit's end.
constexpr const char* k_no_fanin_text = "Cannot find a fanin at top level BLC port to port map to.  RE gid = %u";
}  // namespace

// Every used bit is looked up by its own route element and term: repeating bit 0 for the
// upper bits would leave them with the generic map's entries.
void tbx_ioss_port_map_cpa_reconfig(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const int location = node->get_location_index();
  const int id = static_cast<int>(atom_id);
  // Inputs are walked before outputs, port by port and bit by bit. On each step exactly one of
  // input and output is set.
  for (const bool inputs : {true, false})
    for (const dprio_port& port : inputs ? std::span<const dprio_port>(k_dprio_inputs) : k_dprio_outputs)
      for (int bit = 0; bit < port.width; ++bit) {
        const CDB_ATOM_ITERM* input = inputs ? tbx_ioss_input(node, port.kind, bit) : nullptr;
        const CDB_ATOM_OTERM* output = inputs ? nullptr : tbx_ioss_output(node, port.kind, bit);
        // A bit that is not a timing source (input) or has no timing sink (output) gets no pin. It
        // is unmapped if connected and otherwise left as it is.
        if (inputs ? !tbx_ioss_is_timing_source(input) : !tbx_ioss_has_timing_sink(output)) {
          if (inputs ? tbx_ioss_iterm_is_connected(input) : tbx_ioss_oterm_is_connected(output))
            db->unmap(inputs ? tbx_ioss_logical_port(id, input) : tbx_ioss_logical_port(id, output));
          continue;
        }
        // The route element comes from the atom's location index, the port kind and the bit. For
        // example, dprio_reg_addr bit 5 asks for the gid of that bit at this location.
        const int gid = inputs ? route_info().get_input_port_gid(location, port.kind, bit)
                               : route_info().get_output_port_gid(location, port.kind, bit);
        const auto end = static_cast<unsigned>(gid);
        // An illegal gid skips the search and counts as having no top-level element.
        const unsigned top = gid == DEV_ILLEGAL_GLOBAL_ID ? k_tbx_ioss_no_gid
                             : inputs                      ? tbx_ioss_top_level_source(end, config, false)
                                                           : tbx_ioss_top_level_sink(end, config);
        // When no top-level element is found, the bit is only logged with its gid; an entry it
        // already has is not unmapped.
        if (top == k_tbx_ioss_no_gid) {
          tbx_ioss_debug_line(k_no_fanin_text, end);
          continue;
        }
        // The pin is named after the top-level element that was found, through element_name and
        // then pin.
        if (inputs) tbx_ioss_map_iterm_to_pin(db, device, config, id, input, pin(element_name(top)), type);
        else tbx_ioss_map_oterm_to_pin(db, device, config, id, output, pin(element_name(top)), type);
      }
}

// ---- UFI and IOSSM --------------------------------------------------------------------------------------

void tbx_ioss_port_map_ufi(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                           const DBCM_DEVICE* device) {
  // Maps a UFI atom's clocks. The FIFO on the atom's own side (write unless the direction is read)
  // gets its clk0/clk1 pins, and the opposite side's clock terms go to top-level sources. Then the
  // FIFO mode decides whether the pair's clock pins are released or bound to registers.
  const std::string rewritten = tbx_ioss_atom_blc_path_text(atom_id);
  // The single digit after "xufi_write_" names the FIFO pair; only one digit is captured.
  static const boost::regex k_write_index("xufi_write_(\\d)");
  const std::string n = tbx_ioss_first_capture(rewritten, k_write_index);
  // Dropping the last component leaves the record above the FIFOs, and pop_back needs at least one
  // component. Example: "a/b/xufi_write_1" gives n = "1" and looks up "a/b", whose children
  // xufi_write_1 and xufi_read_1 are then fetched.
  std::vector<std::string> path = tbx_ioss_split_path(rewritten);
  path.pop_back();
  const TBX_CONFIG* ufi_config = config->get_descendant(path);
  if (!ufi_config) LIB_INTERNAL_ERROR("ufi_config");
  // Without a netlist the view stays empty, and the atom check below raises the internal error.
  maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION> view;
  if (config->get_netlist()) view = config->get_netlist()->get_node(atom_id);
  const CDB_ATOM_NODE* atom = view ? view->get_node() : nullptr;
  if (!atom) LIB_INTERNAL_ERROR("atom");
  // Either child may be null; the own-side clock mapping checks fifo before using it.
  const TBX_CONFIG* write = tbx_ioss_child(ufi_config, "xufi_write_" + n);
  const TBX_CONFIG* read = tbx_ioss_child(ufi_config, "xufi_read_" + n);
  const int clock_mode = tbx_ioss_enum_attribute(atom, k_attr_ufi_clock_mode);
  const bool write_side = tbx_ioss_ufi_mode(atom) != k_ufi_direction_read;
  const int id = static_cast<int>(atom_id);

  // The periphery side's clocks go to the FIFO's own clock pins.
  const TBX_CONFIG* fifo = write_side ? write : read;
  const int clock0 = write_side ? k_iport_ufi_write_clk0 : k_iport_ufi_read_clk0;
  const int clock1 = write_side ? k_iport_ufi_write_clk1 : k_iport_ufi_read_clk1;
  if (fifo) {
    // The clock mode picks the own-side pins: clk0 for the clk0 and both modes, and clk1 for every
    // mode but clk0. So both maps the two pins, clk0 maps only clk0, and any other mode maps only
    // clk1.
    if (clock_mode == k_ufi_clock_mode_clk0 || clock_mode == k_ufi_clock_mode_both)
      tbx_ioss_map_iterm_to_pin(db, device, fifo, id, tbx_ioss_input(atom, clock0), pin("clk0"), k_tbx_ioss_timing);
    if (clock_mode != k_ufi_clock_mode_clk0)
      tbx_ioss_map_iterm_to_pin(db, device, fifo, id, tbx_ioss_input(atom, clock1), pin("clk1"), k_tbx_ioss_timing);
  }
  // The other side's clocks come from the top level.
  const int other_side[] = {write_side ? k_iport_ufi_read_clk1 : k_iport_ufi_write_clk1,
                            write_side ? k_iport_ufi_read_clk0 : k_iport_ufi_write_clk0};
  // The opposite side's clk1 and clk0 terms, where the atom has them, are traced to top-level
  // sources as timing entries.
  for (const int port : other_side)
    if (const CDB_ATOM_ITERM* term = tbx_ioss_input(atom, port))
      tbx_ioss_map_iterm_to_top_level_source(config, db, k_tbx_ioss_timing, device, term);

  const int fifo_mode = tbx_ioss_enum_attribute(atom, k_attr_ufi_fifo_mode);
  // In either released FIFO mode, both FIFOs' clk0 and clk1 pins are released. Otherwise the write
  // and read registers are bound to the one clock that the mode chose: clk0 for the clk0 and both
  // modes, else clk1.
  if (fifo_mode == k_ufi_fifo_mode_released_a || fifo_mode == k_ufi_fifo_mode_released_b) {
    tbx_ioss_release_pins_if(db, device, atom_id, write, {"clk0", "clk1"});
    tbx_ioss_release_pins_if(db, device, atom_id, read, {"clk0", "clk1"});
  } else {
    const char* clock =
        clock_mode == k_ufi_clock_mode_clk0 || clock_mode == k_ufi_clock_mode_both ? "clk0" : "clk1";
    tbx_ioss_bind_register_if(db, device, atom_id, write, clock, "ufi_write_reg");
    tbx_ioss_bind_register_if(db, device, atom_id, read, clock, "ufi_read_reg");
  }
}

namespace {
// The pin field is a base name; tbx_ioss_sized_pin_name widens it with the term's literal index.
struct iossm_pin {
  int kind;
  const char* pin;
};
// A kind missing from its table is unmapped rather than given a pin.
constexpr iossm_pin k_iossm_inputs[] = {{k_iport_iossm_address, "f2c_slave0_address"},
                                        {k_iport_iossm_byteenable, "f2c_slave0_byteenable"},
                                        {k_iport_iossm_clk, "f2c_slave0_clk"},
                                        {k_iport_iossm_read, "f2c_slave0_read"},
                                        {k_iport_iossm_write, "f2c_slave0_write"},
                                        {k_iport_iossm_writedata, "f2c_slave0_writedata"}};
constexpr iossm_pin k_iossm_outputs[] = {{k_oport_iossm_readdata, "f2c_slave0_readdata"},
                                         {k_oport_iossm_readdatavalid_n, "f2c_slave0_readdatavalid_n"},
                                         {k_oport_iossm_waitrequest, "f2c_slave0_waitrequest"}};

// Searches the table by kind; a kind that is not in the table gives null, which the IOSSM map
// treats as a term to unmap.
template <std::size_t N>
const char* iossm_pin_of(const iossm_pin (&table)[N], int kind) {
  const auto it = std::find_if(std::begin(table), std::end(table), [kind](const iossm_pin& p) { return p.kind == kind; });
  return it == std::end(table) ? nullptr : it->pin;
}
}  // namespace

// Maps each IOSSM term to its f2c_slave0 pin on the manager's own record, found by the atom's
// block path. A missing record is an internal error.
void tbx_ioss_port_map_iossm(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                             const DBCM_DEVICE* device) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const TBX_CONFIG* iossm_config = config->get_descendant(tbx_ioss_atom_block_path(atom_id));
  if (!iossm_config) LIB_INTERNAL_ERROR("iossm_config");
  // This is the record's chip-model instance id, passed to the clock's register-port map.
  const int element = iossm_config->get_instance_id();
  const int id = static_cast<int>(atom_id);
  for (const CDB_ATOM_ITERM* term : node->iterms()) {
    const int kind = term->get_port_type();
    const bool connected = tbx_ioss_iterm_is_connected(term);
    const char* base = iossm_pin_of(k_iossm_inputs, kind);
    // An input is mapped only when it is connected and of a listed kind; every other input is
    // removed from the timing map.
    if (connected && base)
      tbx_ioss_map_iterm_to_pin(db, device, iossm_config, id, term,
                                pin(tbx_ioss_sized_pin_name(node, kind, base, term->get_literal_index())),
                                k_tbx_ioss_timing);
    else
      tbx_ioss_timing_unmap_iterm(db, id, term);
    // The clock also gets a register port: "iossm_kestrel_reg" when connected, and an empty
    // register name with false when not, so the register map sees the disconnected case too.
    if (kind == k_iport_iossm_clk)
      tbx_ioss_map_register_port(connected ? "iossm_kestrel_reg" : "", "f2c_slave0_clk", atom_id, element, db, device,
                                 connected);
  }
  for (const CDB_ATOM_OTERM* term : node->oterms()) {
    const int kind = term->get_port_type();
    const char* base = iossm_pin_of(k_iossm_outputs, kind);
    // Outputs follow the same rule and are unmapped under the timing type when they are
    // unconnected or not listed.
    if (tbx_ioss_oterm_is_connected(term) && base)
      tbx_ioss_map_oterm_to_pin(db, device, iossm_config, id, term,
                                pin(tbx_ioss_sized_pin_name(node, kind, base, term->get_literal_index())),
                                k_tbx_ioss_timing);
    else
      tbx_ioss_unmap_oterm(db, id, term, k_tbx_ioss_timing);
  }
}
