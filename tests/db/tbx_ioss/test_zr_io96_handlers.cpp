// The ZR IO96 creator's per-kind port-map handlers.
#include <algorithm>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_zr_io96_handlers.h"
#include "db/tbx_ioss/tbx_ioss_zr_io96_routes.h"
#include "host/config/tbx_route.h"
#include "host/netlist/cut_atom_util.h"
#include "zr_io96_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;

// These are the port-map types passed to the handlers. Timing-map targets are read with
// targets(x). Top-level-map targets are read with targets(x, 1) and come back as top-level names
// such as :pll_coreclk.
constexpr TBX_PORT_MAP_TYPE_ENUM k_timing{0};
constexpr TBX_PORT_MAP_TYPE_ENUM k_top{1};

// Upper-case placement paths of the two tiles. The element paths the handlers map to come back
// lower-case, as x0/zrio96_core_inst/zrio48tile_top and so on.
constexpr const char* k_top_tile = "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP";
constexpr const char* k_bottom_tile = "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT";

class zr_handlers : public test::zr_io96 {
 protected:
  // Appends rest to the top tile's path, or to the bottom tile's path when top is false.
  std::string tile(const char* rest, bool top = true) const { return std::string(top ? k_top_tile : k_bottom_tile) + rest; }
  // The arcs cut for an atom, as "<path>:<from> -> <pin>" with the path below the bank.
  std::vector<std::string> cut_arcs() const {
    std::vector<std::string> out;
    const DBCM_DEVICE* model = d->model();
    const auto name = [model](std::uint64_t port) {
      const std::string path = model->get_element_path(model->get_port_element(port), "/", false, false);
      return path.substr(8) + ":" + model->get_port_name(port);
    };
    // Arcs are listed in the order the port-map database recorded them, and the tests compare them
    // by position.
    for (const auto& arc : db.cut_arcs()) out.push_back(name(arc.from) + " -> " + name(arc.to));
    return out;
  }
};

// ---- LOGICAL_PLL and ESRAM ---------------------------------------------------------------------------

TEST_F(zr_handlers, logical_pll_ports_follow_element_hops_and_every_outclk_in_order) {
  // The PLL sits on the fixture's own location, and the paths below tie that location's route
  // ports to top-level ports.
  const int at = own_location();
  // The core clock comes through a UFI element's hop: its output 4207 back to its input 14561.
  const int ufi = d->location("UFI", {7, 7});
  const int hop_out = d->route().add_output_port(ufi, 4207, 0, 3131, 0);
  const int hop_in = d->route().add_input_port(ufi, 14561, 0, 3130, 0);
  // There are two routed legs. pll_coreclk reaches the hop input, and the hop output reaches the
  // PLL's 21581. So the map must cross the UFI element to arrive at pll_coreclk.
  r().path({r().top("pll_coreclk"), hop_in});
  r().path({hop_out, r().in(at, 21581)});
  // Each bit i of 4550 is routed to its own top-level port outclki.
  for (int i = 0; i < 4; ++i) r().path({r().out(at, 4550, i), r().top(("outclk" + std::to_string(i)).c_str())});
  CDB_ATOM_NODE* pll = atom_at("pll", "LOGICAL_PLL", "", at);
  driven(pll, 21581);
  // 3164 is connected but has no route, so it is expected to end in an unmap call.
  driven(pll, 3164);
  // All four bits of 4550 are loaded, so each is mapped and the order of the outclk names can be
  // checked.
  for (int i = 0; i < 4; ++i) loaded(pll, 4550, i);
  const auto record = record_of({pll});
  tbx_ioss_port_map_logical_pll(pll->get_id(), record.get(), &db, k_top, d->model());
  EXPECT_THAT(targets(in(pll, 21581), 1), ElementsAre(":pll_coreclk"));
  for (int i = 0; i < 4; ++i) EXPECT_THAT(targets(out(pll, 4550, i), 1), ElementsAre(":outclk" + std::to_string(i)));
  EXPECT_THAT(calls().back(), (call{"unmap", in(pll, 3164), 0, -1}));  // the reference clock at the top level
}

TEST_F(zr_handlers, esram_maps_its_block_icd_ports_and_a_port_without_route_element_is_an_internal_error) {
  const int at = own_location();
  const int clock = r().in(at, 5732);
  const int data = r().out(at, 5800, 1);
  r().path({r().top("esram_clk"), r().wire(), clock});
  r().path({data, r().top("esram_q")});
  // Block ICD ports 1 and 2 tie the ESRAM's location to its clock and data route ports. The clock
  // is reached through a plain wire, the data directly.
  d->route().add_block_icd_port(at, 1, "CLK", clock);
  d->route().add_block_icd_port(at, 2, "Q1", data);
  CDB_ATOM_NODE* esram = atom_at("esram", "ESRAM", "", at);
  driven(esram, 5732);
  loaded(esram, 5800, 1);
  const auto record = record_of({esram});
  tbx_ioss_port_map_esram(esram->get_id(), record.get(), &db, k_top, d->model());
  EXPECT_THAT(targets(in(esram, 5732), 1), ElementsAre(":esram_clk"));
  EXPECT_THAT(targets(out(esram, 5800, 1), 1), ElementsAre(":esram_q"));
  // A port name with no block ICD port has no route element id, which raises this internal error.
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_map_block_icd_output(esram->get_id(), record.get(), &db, k_top, d->model(), "NONE");
            }).text,
            "re_gid != DEV_ILLEGAL_GLOBAL_ID");
}

// ---- PHY clocks and the tile controller's timing ----------------------------------------------------------

struct variant_case {
  const char* name;
  // connected lists the ports given a load. mapped lists those that must keep timing targets, and
  // unmapped those that must get an explicit timing_unmap call.
  std::vector<int> connected;
  std::vector<int> mapped;
  std::vector<int> unmapped;
};
void PrintTo(const variant_case& c, std::ostream* os) { *os << c.name; }

class zr_phy_clock : public zr_handlers, public ::testing::WithParamInterface<variant_case> {};

// Side A keeps its first variant when 14797 is used, side B its second when 14800 is.
TEST_P(zr_phy_clock, the_used_variant_of_each_side_is_mapped_and_the_other_unmapped) {
  const variant_case& c = GetParam();
  // Builds the element under the bank that the PHY clock's top-tile placement path resolves to.
  sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_top", "x5", "u4_2"});
  CDB_ATOM_NODE* phy = atom("phy", "IO48_PHYCLK", tile("/IO48_PHYCLK").c_str());
  for (const int port : c.connected) loaded(phy, port);
  const auto record = record_of({phy});
  tbx_ioss_port_map_io48_phyclk(phy->get_id(), record.get(), &db, k_timing, d->model());
  const std::vector<call> made = calls();
  // True when port is one of ports.
  const auto in_list = [](const std::vector<int>& ports, int port) {
    return std::find(ports.begin(), ports.end(), port) != ports.end();
  };
  for (const int port : c.connected) {
    // A connected port has timing targets exactly when the case lists it as mapped.
    EXPECT_EQ(targets(out(phy, port)).empty(), !in_list(c.mapped, port)) << port;
    // A timing_unmap call is made exactly for the ports the case lists as unmapped.
    EXPECT_EQ(std::find(made.begin(), made.end(), call{"timing_unmap", out(phy, port), 0, -1}) != made.end(),
              in_list(c.unmapped, port))
        << port;
  }
}

// Worked examples. With 14797 and 14800 both loaded, 14798 and 14799 are unmapped. With only 14800
// of the two, 14795 is unmapped while 14798 stays mapped. With neither, every connected port,
// 14790 included, keeps its targets.
INSTANTIATE_TEST_SUITE_P(
    sides, zr_phy_clock,
    ::testing::Values(variant_case{"neither_deciding_output", {14798, 14790, 14799}, {14798, 14790, 14799}, {}},
                      variant_case{"both_deciding_outputs", {14797, 14798, 14799, 14800}, {14797, 14800}, {14798, 14799}},
                      variant_case{"only_side_b_deciding", {14798, 14795, 14800}, {14798, 14800}, {14795}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_handlers, phy_clock_terms_of_a_wide_kind_get_indexed_pins_and_min_pulses_follow_timing_entries) {
  sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_top", "x5", "u4_2"});
  CDB_ATOM_NODE* phy = atom("phy", "IO48_PHYCLK", tile("/IO48_PHYCLK").c_str());
  // Port 14797 is made four bits wide, so each loaded bit maps to its own indexed phy_clk pin of
  // u4_2.
  host::cut::set_port_size(phy->get_atom_type(), 14797, 4);
  for (int i = 0; i < 4; ++i) loaded(phy, 14797, i);
  driven(phy, 14200);  // connected, but no timing entry to bind to
  const auto record = record_of({phy});
  tbx_ioss_port_map_io48_phyclk(phy->get_id(), record.get(), &db, k_timing, d->model());
  for (int i = 0; i < 4; ++i)
    EXPECT_THAT(targets(out(phy, 14797, i)),
                ElementsAre("x0/zrio96_core_inst/zrio48tile_top/x5/u4_2:m77__ioclknet48_phyclk_to_io12lane__phy_clk[" +
                            std::to_string(i) + "]"));
  // phy_clk_min_pulse5 is bound to the same pin as bit 0, while phy_clk_min_pulse0 gets no target.
  EXPECT_THAT(targets(reg(phy, "phy_clk_min_pulse5")), ElementsAre(targets(out(phy, 14797, 0)).front()));
  EXPECT_THAT(targets(reg(phy, "phy_clk_min_pulse0")), IsEmpty());
}

class zr_tile_ctrl : public zr_handlers {
 protected:
  // Builds the bottom tile's x5 with u4_2/x0 and u4_0/x0 under it, and the buffer block
  // xiobuf_x2_2 under x1/u1_2/x0. The tile controller sits at the bottom tile's X5.
  void SetUp() override {
    zr_handlers::SetUp();
    const int x5 = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_bot", "x5"});
    sub(x5, {"u4_2", "x0"});
    sub(x5, {"u4_0", "x0"});
    buffers = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_bot", "x1", "u1_2", "x0"});
    sub(buffers, {"xiobuf_x2_2"});
    tile_ctrl = atom("tile", "TILE_CTRL", tile("/X5", false).c_str());
  }
  // An IO buffer of wrapper `wrapper` that drives the tile controller's input 14525.
  CDB_ATOM_NODE* io_buffer(int wrapper) {
    // Worked example: wrapper 3 gives ...IOEREG_TOP_2___GPIO_WRAPPER_3__IBUF. The test below
    // expects this to land on x1/u1_2/x0/xiobuf_x2_2 with pin pad_resout3, the wrapper number
    // choosing the pin.
    CDB_ATOM_NODE* buffer =
        atom("ibuf" + std::to_string(wrapper), "IO_IBUF",
             tile(("/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_" + std::to_string(wrapper) + "__IBUF").c_str(), false)
                 .c_str());
    // Output 114 of the buffer drives the tile controller's input 14525, which is the input whose
    // map is checked.
    host::netlist_builder::wire(buffer, 114, tile_ctrl, 14525);
    return buffer;
  }
  int buffers = -1;
  CDB_ATOM_NODE* tile_ctrl = nullptr;
};

// Bits 0 and 1 of 14556 are driven, but there is no core activity. So both phy_clk pins of u4_0/x0
// are released, and dll_reg binds to u4_2's dllclk_in.
TEST_F(zr_tile_ctrl, without_core_activity_both_memory_controller_clocks_are_released) {
  driven(tile_ctrl, 14556, 0);
  driven(tile_ctrl, 14556, 1);
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_timing(tile_ctrl->get_id(), record.get(), &db, k_timing, d->model());
  EXPECT_THAT(targets(unreg(tile_ctrl)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[0]",
                                                     "x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[1]"));
  EXPECT_THAT(targets(reg(tile_ctrl, "dll_reg")),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_2/x0:dllclk_in"));
}

TEST_F(zr_tile_ctrl, core_activity_binds_the_used_memory_controller_clock_and_the_phy_clock_variants_follow) {
  driven(tile_ctrl, 14556, 0);
  // Bit 1 of 14556 exists but has no driver.
  host::netlist_builder::input(tile_ctrl, 14556, 1);
  // An input driven by a constant cell is no activity; a real driver is.
  CDB_ATOM_NODE* ground = d->atoms().atom("gnd_lut", "LCELL");
  // A LUT_MASK of 0 makes this cell a constant, so driving 14245 from it does not count as
  // activity.
  ground->set_param(host::atom_param_name("LUT_MASK"), std::int64_t{0});
  host::netlist_builder::wire(ground, 9, tile_ctrl, 14245);
  EXPECT_FALSE(tbx_ioss_tile_ctrl_has_core_activity(tile_ctrl));
  driven(tile_ctrl, 14250);
  // A real driver on 14250 is activity.
  EXPECT_TRUE(tbx_ioss_tile_ctrl_has_core_activity(tile_ctrl));
  loaded(tile_ctrl, 15222);  // left side: its second variant
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_timing(tile_ctrl->get_id(), record.get(), &db, k_timing, d->model());
  // Only the driven bit 0 binds hmc_reg0 to phy_clk[0]. The undriven bit 1's pin is released.
  EXPECT_THAT(targets(reg(tile_ctrl, "hmc_reg0")), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[0]"));
  EXPECT_THAT(targets(unreg(tile_ctrl)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[1]"));
  // The loaded 15222 maps to u4_2's left phase pin.
  EXPECT_THAT(targets(out(tile_ctrl, 15222)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_2/x0:phy_clk_phs_left"));
}

TEST_F(zr_tile_ctrl, io_buffer_inputs_map_to_the_buffers_pad_pin) {
  CDB_ATOM_NODE* buffer = io_buffer(3);
  const auto record = record_of({tile_ctrl});
  tbx_ioss_map_tile_ctrl_io_buffer_inputs(tile_ctrl, record.get(), &db, d->model());
  EXPECT_THAT(targets(in(tile_ctrl, 14525)),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x1/u1_2/x0/xiobuf_x2_2:pad_resout3"));
  // A buffer whose pair input is in use answers on its DQS pin.
  driven(buffer, 11);
  // The database is cleared so that only the second run's targets are read.
  db = TBX_PORT_MAP_DB();
  tbx_ioss_map_tile_ctrl_io_buffer_inputs(tile_ctrl, record.get(), &db, d->model());
  EXPECT_THAT(targets(in(tile_ctrl, 14525)),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x1/u1_2/x0/xiobuf_x2_2:pad_resout0_dqs"));
}

// ---- the reference-clock input --------------------------------------------------------------------------

struct refclk_lane_case {
  const char* name;
  // The symbol put on lane 1's base instance; an empty string leaves it unset.
  const char* bidi;
  int bottom;  // the port mapped to the bottom pin
  int top;     // the port mapped to the top pin; 0 for none
};
void PrintTo(const refclk_lane_case& c, std::ostream* os) { *os << c.name; }

class zr_refclk : public zr_handlers, public ::testing::WithParamInterface<refclk_lane_case> {
 protected:
  // Builds the reference-clock block under the bottom tile's u4_1/x0, with its mux and three
  // lanes, each lane with a base element.
  void SetUp() override {
    zr_handlers::SetUp();
    const int block = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_bot", "x5", "u4_1", "x0"});
    sub(block, {"xio_refclk_mux"});
    for (const char* lane : {"xio_ref_clk1", "xio_ref_clk2", "xio_ref_clk3"}) sub(block, {lane, "xio_ref_clk_base"});
    // Registers the source enum values 0 and 2, the two pins the source tests select.
    host::cga::add_enum_value("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", "REFCLK_REFCLK_SRC_CLKIN_PIN0", 0);
    host::cga::add_enum_value("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", "REFCLK_REFCLK_SRC_CLKIN_PIN2", 2);
    refclk = atom("refclk", "REFCLK_INPUT", tile("/X5__U4_1__X0", false).c_str());
    // Inputs 774, 14333, 14334, 14336 and 14337 are driven, and outputs 14944, 14945, 14947 and
    // 14948 are loaded.
    for (const int port : {774, 14333, 14334, 14336, 14337}) driven(refclk, port);
    for (const int port : {14944, 14945, 14947, 14948}) loaded(refclk, port);
  }
  // Sets attribute 1675 to value and 1665 to low. The tests pass low 1 together with pin 0 to pick
  // the upper chain.
  void source(int value, int low = 0) {
    enum_attr(refclk, 1675, value);
    enum_attr(refclk, 1665, low);
  }
  // Puts the a_rbrefclk_bidi_setting symbol on lane 1's base instance, whose pins the lane test
  // expects.
  void bidi(const char* value) {
    d->chip()
        ->get_instance(element("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_ref_clk1/xio_ref_clk_base"))
        .set_symbol(bcm("a_rbrefclk_bidi_setting"), bcm(value));
  }
  CDB_ATOM_NODE* refclk = nullptr;
};

TEST_P(zr_refclk, a_lanes_bidi_setting_picks_its_ports) {
  const refclk_lane_case& c = GetParam();
  source(3);
  const auto record = record_of({refclk});
  // *c.bidi is false only for the empty string.
  if (*c.bidi) bidi(c.bidi);
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  const std::string base = "x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_ref_clk1/xio_ref_clk_base:";
  const auto mapped = [&](int port) {
    // Every input set up is numbered below 14900 and every output above it, so the number alone
    // picks which term to look up.
    return port < 14900 ? targets(in(refclk, port)) : targets(out(refclk, port));
  };
  EXPECT_THAT(mapped(c.bottom), ElementsAre(base + "ref_clk_inout_btm"));
  if (c.top) {
    EXPECT_THAT(mapped(c.top), ElementsAre(base + "ref_clk_inout_tp"));
  }
  // 14336 and 14947 must stay unmapped unless the case names the port as its top port.
  for (const int port : {14336, 14947}) {
    if (port == c.top) continue;
    EXPECT_THAT(mapped(port), IsEmpty()) << port;
  }
}

// Only exact upper-case settings match. BTDN_TPUP moves the bottom pin to 14948 and puts 14947 on
// top. TPDIS_REFCLKTOREFCLK_WKUP adds 14336 on top. TPDN, the unset case and the lower-case
// spelling leave 14337 alone on the bottom.
INSTANTIATE_TEST_SUITE_P(
    lanes, zr_refclk,
    ::testing::Values(refclk_lane_case{"unset", "", 14337, 0},
                      refclk_lane_case{"bottom_down_top_up", "BTDN_TPUP", 14948, 14947},
                      refclk_lane_case{"top_down_without_refclk_to_refclk", "TPDN", 14337, 0},
                      refclk_lane_case{"top_disabled_refclk_to_refclk_and_wake_up", "TPDIS_REFCLKTOREFCLK_WKUP", 14337,
                                       14336},
                      refclk_lane_case{"lower_case_is_not_a_match", "btdn_tpup", 14337, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Source 2 maps 774 to pad pin ref_clkin_pin[2] and leaves 14333 out of the timing map. Source 0
// with low 1 maps 774 to the mux output instead.
TEST_F(zr_refclk, the_pad_pin_follows_the_source_and_the_chain_is_mapped_at_the_top_level_only) {
  source(2);
  const auto record = record_of({refclk});
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  EXPECT_THAT(targets(in(refclk, 774)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0:ref_clkin_pin[2]"));
  EXPECT_THAT(targets(in(refclk, 14333)), IsEmpty());
  db = TBX_PORT_MAP_DB();
  source(0, 1);  // pin 0, the upper chain
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  EXPECT_THAT(targets(in(refclk, 774)),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_refclk_mux:clkpin_mux_o"));
  db = TBX_PORT_MAP_DB();
  // In the top-level map, the chain ports get top-level names and the pad input 774 gets none.
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_top, d->model(), d->chip());
  EXPECT_THAT(targets(in(refclk, 14333), 1), ElementsAre(":s1_0_0__clknet48_to_clknet48__ref0_to"));
  EXPECT_THAT(targets(out(refclk, 14945), 1), ElementsAre(":m1_0_55__clknet48_to_clknet48__ref0_to"));
  EXPECT_THAT(targets(in(refclk, 14337), 1), ElementsAre(":m440_0_0__ioclknet48_tile_inout__ref_clk1_inout"));
  EXPECT_THAT(targets(in(refclk, 774), 1), IsEmpty());
}

// No source attribute was set, so reading it fails the check named success.
TEST_F(zr_refclk, an_unreadable_attribute_is_an_internal_error) {
  const auto record = record_of({refclk});
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
            }).text,
            "success");
}

// ---- the tile controller's and the CPA's top-level maps ------------------------------------------------------

TEST_F(zr_handlers, tile_controller_core_ports_map_to_their_top_level_ports) {
  // Three core ports are routed to top-level ports, 14543 through a plain wire. The route from
  // 5727 reaches no top-level port.
  const int at = own_location();
  r().path({r().top("rst"), r().in(at, 14541)});
  r().path({r().top("core_clk"), r().wire(), r().in(at, 14543)});
  r().path({r().out(at, 15213), r().top("cal_done")});
  const int loose = r().in(at, 5727);
  r().path({r().wire(), loose});  // reaches no top-level port
  CDB_ATOM_NODE* tile_ctrl = atom_at("tile", "TILE_CTRL", "", at);
  for (const int port : {14541, 14543, 5727}) driven(tile_ctrl, port);
  loaded(tile_ctrl, 15213);
  loaded(tile_ctrl, 15214);  // not a core output kind
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_top_level(tile_ctrl->get_id(), record.get(), &db, k_top, d->model());
  EXPECT_THAT(targets(in(tile_ctrl, 14541), 1), ElementsAre(":rst"));
  EXPECT_THAT(targets(in(tile_ctrl, 14543), 1), ElementsAre(":core_clk"));
  EXPECT_THAT(targets(out(tile_ctrl, 15213), 1), ElementsAre(":cal_done"));
  // Expected log order: the with-core-tieoff pass, then a line naming the loose input's route
  // element id, then the without-core-tieoff pass, then the output types.
  EXPECT_THAT(debug_texts(),
              ElementsAre("with core tieoff",
                          "Cannot find a fanin at top level BLC port to port map to IOPLL input.  RE gid = " +
                              std::to_string(loose),
                          "without core tieoff", "out_types"));
}

// Every used bit of a reconfiguration port finds its own pin; unused connected bits lose
// their top-level entries.
TEST_F(zr_handlers, cpa_reconfiguration_maps_each_used_bit_by_its_own_route) {
  const int at = own_location();
  // Bits 0 to 2 of 5720 each have their own route from addr[i].
  for (int bit = 0; bit < 3; ++bit)
    r().path({r().top(("addr[" + std::to_string(bit) + "]").c_str()), r().in(at, 5720, bit)});
  // Bit 1 of 6672 reaches readdata[1] through a wire.
  r().path({r().out(at, 6672, 1), r().wire(), r().top("readdata[1]")});
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", "", at);
  for (int bit = 0; bit < 3; ++bit) driven(cpa, 5720, bit);
  host::netlist_builder::wire(atom("pdo", "PSEUDO_DIFF_OUT"), 114, cpa, 5719);  // no timing source
  loaded(cpa, 6672, 1);
  host::netlist_builder::wire(cpa, 6672, atom("pll", "IOPLL"), 3164, 2);  // no timing sink
  const auto record = record_of({cpa});
  tbx_ioss_port_map_cpa_reconfig(cpa->get_id(), record.get(), &db, k_top, d->model());
  for (int bit = 0; bit < 3; ++bit)
    EXPECT_THAT(targets(in(cpa, 5720, bit), 1), ElementsAre(":addr[" + std::to_string(bit) + "]"));
  EXPECT_THAT(targets(out(cpa, 6672, 1), 1), ElementsAre(":readdata[1]"));
  // Connected bits without a route are unmapped: the input 5719 and bit 2 of 6672.
  EXPECT_THAT(calls(), Contains(call{"unmap", in(cpa, 5719), 0, -1}));
  EXPECT_THAT(calls(), Contains(call{"unmap", out(cpa, 6672, 2), 0, -1}));
}

// ---- UFI and IOSSM -----------------------------------------------------------------------------------------

class zr_ufi : public zr_handlers {
 protected:
  // Builds the FIFO pair with its write and read FIFOs and routes rd_clk0 and rd_clk1 to the
  // location's 14562 and 14563. It then places the UFI at the write FIFO's path, drives all four
  // clock inputs and sets attribute 1814 to 1.
  void SetUp() override {
    zr_handlers::SetUp();
    pair = sub(bank, {"x0", "zrio96core_intf_fs_inst", "intf_lab4_3", "xufi_18bits_5", "xufi_2bits_7"});
    for (const char* fifo : {"xufi_write_1", "xufi_read_1"}) sub(pair, {fifo});
    at = own_location();
    r().path({r().top("rd_clk1"), r().in(at, 14563)});
    r().path({r().top("rd_clk0"), r().in(at, 14562)});
    ufi = atom_at("ufi", "UFI", "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_3/XUFI_18BITS_5__XUFI_2BITS_7__XUFI_WRITE_1", at);
    for (const int port : {14562, 14563, 14564, 14565}) driven(ufi, port);
    enum_attr(ufi, 1814, 1);
  }
  // The element path of one FIFO of the pair.
  std::string fifo(const char* name) const {
    return std::string("x0/zrio96core_intf_fs_inst/intf_lab4_3/xufi_18bits_5/xufi_2bits_7/") + name;
  }
  int pair = -1, at = -1;
  CDB_ATOM_NODE* ufi = nullptr;
};

// A write-side FIFO on both clocks maps 14564 and 14565 to the write FIFO's clk0 and clk1. The
// read clocks keep their top-level names, and both registers bind to clock 0 of their own FIFO.
TEST_F(zr_ufi, a_write_side_fifo_on_both_clocks_binds_both_registers_to_clock_0) {
  enum_attr(ufi, 1813, 2);
  const auto record = record_of({ufi});
  tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(targets(in(ufi, 14564)), ElementsAre(fifo("xufi_write_1:clk0")));
  EXPECT_THAT(targets(in(ufi, 14565)), ElementsAre(fifo("xufi_write_1:clk1")));
  EXPECT_THAT(targets(in(ufi, 14563)), ElementsAre(":rd_clk1"));
  EXPECT_THAT(targets(in(ufi, 14562)), ElementsAre(":rd_clk0"));
  EXPECT_THAT(targets(reg(ufi, "ufi_write_reg")), ElementsAre(fifo("xufi_write_1:clk0")));
  EXPECT_THAT(targets(reg(ufi, "ufi_read_reg")), ElementsAre(fifo("xufi_read_1:clk0")));
}

TEST_F(zr_ufi, fifo_modes_7_and_8_release_the_clock_pins_and_a_missing_fifo_pair_is_an_internal_error) {
  // Mode 8 releases all four FIFO clock pins.
  enum_attr(ufi, 1812, 8);
  const auto record = record_of({ufi});
  tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(targets(unreg(ufi)), ElementsAre(fifo("xufi_write_1:clk0"), fifo("xufi_write_1:clk1"),
                                               fifo("xufi_read_1:clk0"), fifo("xufi_read_1:clk1")));
  EXPECT_THAT(targets(in(ufi, 14564)), ElementsAre(fifo("xufi_write_1:clk0")));  // clock mode 0: clock 0 alone
  EXPECT_THAT(targets(in(ufi, 14565)), IsEmpty());
  // At a placement path whose pair was never built, the same call raises ufi_config.
  d->blc_path(ufi, "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_9/XUFI_18BITS_0__XUFI_2BITS_0__XUFI_WRITE_0");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model()); }).text,
            "ufi_config");
}

// Port 14315 is two bits wide and only bit 1 is driven, so only that bit maps to address[1].
TEST_F(zr_handlers, iossm_slave_ports_map_to_their_pins_and_other_ports_lose_their_timing_entries) {
  sub(bank, {"x0", "zrio96_core_inst", "iossm_inst"});
  CDB_ATOM_NODE* iossm = atom("iossm", "IOSSM", "X0/ZRIO96_CORE_INST/IOSSM_INST");
  host::cut::set_port_size(iossm->get_atom_type(), 14315, 2);
  driven(iossm, 14315, 1);
  host::netlist_builder::input(iossm, 14317);  // the clock unconnected
  driven(iossm, 14318);
  loaded(iossm, 14932);
  loaded(iossm, 14999);
  const auto record = record_of({iossm});
  tbx_ioss_port_map_iossm(iossm->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(targets(in(iossm, 14315, 1)), ElementsAre("x0/zrio96_core_inst/iossm_inst:f2c_slave0_address[1]"));
  EXPECT_THAT(targets(out(iossm, 14932)), ElementsAre("x0/zrio96_core_inst/iossm_inst:f2c_slave0_readdatavalid_n"));
  EXPECT_THAT(targets(unreg(iossm)), ElementsAre("x0/zrio96_core_inst/iossm_inst:f2c_slave0_clk"));
  // Connected ports that are not slave ports get timing_unmap calls, inputs and outputs alike.
  EXPECT_THAT(calls(), Contains(call{"timing_unmap", in(iossm, 14318), 0, -1}));
  EXPECT_THAT(calls(), Contains(call{"timing_unmap", out(iossm, 14999), 0, -1}));
  // A placement path outside the IOSSM element raises iossm_config.
  d->blc_path(iossm, "X0/ELSEWHERE");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_iossm(iossm->get_id(), record.get(), &db, d->model()); }).text,
            "iossm_config");
}

}  // namespace

namespace {

// ---- IO_12_LANE ------------------------------------------------------------------------------------------

class zr_lane : public zr_handlers {
 protected:
  // Builds the whole bank and places the lane at the top tile's X1__U1_0__X0, which is the element
  // k_lane.
  void SetUp() override {
    zr_handlers::SetUp();
    full_bank();
    lane = atom("lane", "IO_12_LANE", tile("/X1__U1_0__X0").c_str());
  }
  static constexpr const char* k_lane = "x0/zrio96_core_inst/zrio48tile_top/x1/u1_0/x0";
  // The element path below the lane; an empty argument gives the lane itself.
  std::string at(const std::string& below) const { return std::string(k_lane) + (below.empty() ? "" : "/" + below); }
  // A DQS strobe from the IO buffer of that path, which also feeds a tile controller.
  CDB_ATOM_NODE* strobe(const std::string& buffer_path, bool pair) {
    // When pair is set, the buffer's input 11 is driven. Its output 114 feeds both the lane's
    // input 20 and a tile controller's 14525, the sharing the strobe tests rely on.
    CDB_ATOM_NODE* buffer = atom("strobe_buf", "IO_IBUF", buffer_path.c_str());
    if (pair) driven(buffer, 11);
    host::netlist_builder::wire(buffer, 114, lane, 20);
    host::netlist_builder::output(buffer, 114)->connect(
        host::netlist_builder::input(atom("tile", "TILE_CTRL", tile("/X5", false).c_str()), 14525));
    return buffer;
  }
  CDB_ATOM_NODE* lane = nullptr;
};

TEST_F(zr_lane, undriven_data_path_inputs_cut_their_arcs_and_a_driven_one_binds_the_core_clocks) {
  enum_attr(lane, 1503, 13);  // side a off
  enum_attr(lane, 1504, 2);
  CDB_ATOM_NODE* ground = atom("gnd", "GND");
  host::netlist_builder::wire(ground, 1, lane, 14236);      // tied to ground: undriven
  host::netlist_builder::input(lane, 14247, 13);             // unconnected
  host::netlist_builder::input(lane, 14240);                 // no arcs, no test
  // Bit 2 of 14242 is driven from another atom, which makes this lane a core-input lane.
  CDB_ATOM_ITERM* data = driven(lane, 14242, 2);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Only the two undriven inputs that have arcs add cuts, three arcs in all, compared in the order
  // they were recorded.
  EXPECT_THAT(cut_arcs(),
              ElementsAre(at("data_buffer/iodbccmn_dbc_inst:core_clk") + " -> " +
                              at("data_buffer/iodbccmn_dbc_inst:core2dbc_rd_data_rdy"),
                          at("ioereg_top_1_/ioereg_pnr_x2/write_path:phy_clk_lane_tmux_p") + " -> " +
                              at("ioereg_top_1_/ioereg_pnr_x2/write_path:core_oeb[5]"),
                          at("data_buffer/data_buffer_out_if_inst/io_data_buffer_out_mux_inst_3:clk") + " -> " +
                              at("data_buffer/data_buffer_out_if_inst/io_data_buffer_out_mux_inst_3:oe_from_core[1]")));
  // The line names the atom behind the driven input's source and ends in a newline.
  EXPECT_THAT(debug_texts(), Contains("Lane " + std::to_string(lane->get_id()) +
                                      " is used for core input connections from atom " +
                                      std::to_string(data->get_source(1)->get_atom()->get_id()) + "\n"));
  // A core input binds pwy_reg to the lane's pwy_clk_in.
  EXPECT_THAT(targets(reg(lane, "pwy_reg")), ElementsAre(std::string(k_lane) + ":pwy_clk_in"));
  // Side a is off: its clean registers are released, and no read sampler is cut.
  EXPECT_THAT(targets(unreg(lane)), Contains(at("custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[0]")));
}

TEST_F(zr_lane, without_core_connection_the_core_clocks_are_released_and_attribute_1482_frees_the_write_paths) {
  // Attribute 1482 set to 1 frees the write paths, which shows up below as twelve released
  // phy_clk_lane_tmux_ pins.
  enum_attr(lane, 1482, 1);
  enum_attr(lane, 1503, 16);  // above 15: off
  driven(lane, 609, 0);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // The core clocks and phy_clk_dqs[1] are released, while phy_reg0 keeps phy_clk_dqs[0] and
  // lane_reg keeps clk_pll.
  const std::vector<std::string> released = targets(unreg(lane));
  for (const char* pin : {":phy_clk_0[0]", ":phy_clk_local_late[0]", ":phy_clk_local_early[0]", ":pwy_clk_in",
                          ":phy_clk_dqs[1]"})
    EXPECT_THAT(released, Contains(std::string(k_lane) + pin));
  EXPECT_EQ(std::count_if(released.begin(), released.end(),
                          [](const std::string& t) { return t.find("/write_path:phy_clk_lane_tmux_") != std::string::npos; }),
            12);
  EXPECT_THAT(targets(reg(lane, "phy_reg0")), ElementsAre(std::string(k_lane) + ":phy_clk_dqs[0]"));
  EXPECT_THAT(targets(reg(lane, "lane_reg")), ElementsAre(std::string(k_lane) + ":clk_pll"));
  // With no core connection, no arcs are cut.
  EXPECT_THAT(cut_arcs(), IsEmpty());
}

struct core_output_case {
  const char* name;
  std::vector<bool> marked;  // the fan-out inputs of output 14822, in connection order
  std::size_t named;         // the one the debug line names
};
void PrintTo(const core_output_case& c, std::ostream* os) { *os << c.name; }

class zr_lane_core_output : public zr_lane, public ::testing::WithParamInterface<core_output_case> {};

// A core output counts as connected through marked inputs too; the line names the first
// unmarked load when there is one.
TEST_P(zr_lane_core_output, a_connected_core_output_is_a_core_connection_and_names_its_load) {
  const core_output_case& c = GetParam();
  enum_attr(lane, 1503, 13);
  std::vector<CDB_ATOM_NODE*> loads;
  // Each load is a core atom whose input 1 is connected to the lane's output 14822, and it is
  // marked when the case says so.
  for (std::size_t i = 0; i < c.marked.size(); ++i) {
    loads.push_back(core("out_load_" + std::to_string(i)));
    CDB_ATOM_ITERM* input = host::netlist_builder::input(loads.back(), 1);
    host::netlist_builder::output(lane, 14822)->connect(input);
    if (c.marked[i]) input->mark();
  }
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(debug_texts(), Contains("Lane " + std::to_string(lane->get_id()) +
                                      " is used for core output connection to atom " +
                                      std::to_string(loads[c.named]->get_id()) + "\n"));
  EXPECT_THAT(targets(reg(lane, "pwy_reg")), ElementsAre(std::string(k_lane) + ":pwy_clk_in"));
  EXPECT_THAT(targets(reg(lane, "min_pulse1")), ElementsAre(std::string(k_lane) + ":phy_clk_0[0]"));
}

// Worked examples. With one marked and then one unmarked load, the line names load 1. When every
// load is marked, the first one, load 0, is named.
INSTANTIATE_TEST_SUITE_P(loads, zr_lane_core_output,
                         ::testing::Values(core_output_case{"one_unmarked", {false}, 0},
                                           core_output_case{"marked_before_unmarked", {true, false}, 1},
                                           core_output_case{"only_marked", {true}, 0},
                                           core_output_case{"all_marked", {true, true}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_lane, a_strobe_shared_with_a_tile_controller_cuts_its_io_registers_read_samplers) {
  // Bit 0 of 566 is driven, and attribute 1503 is left unset.
  driven(lane, 566, 0);
  // IOEREG_TOP_4 and GPIO_WRAPPER_0 put the buffer's own register at xioereg_x2_4/xioereg_x1_0 and
  // its partner at xioereg_x1_1.
  const std::string buffer_path = tile("/X1__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_0__IBUF");
  strobe(buffer_path, true);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Eight cuts of the buffer's own register, eight of its partner's, and 48 of the lane's
  // samplers (both sides are on); eight of those repeat earlier arcs.
  const std::vector<call> made = calls();
  // Worked numbers: 8 + 8 + 48 = 64 unregister calls. Eight of them repeat, which leaves 56
  // distinct arcs.
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const call& c) { return c.op == "unregister_map"; }), 64);
  const std::vector<std::string> arcs = cut_arcs();
  ASSERT_EQ(arcs.size(), 56u);
  // The first eight arcs belong to the buffer's own register and the next eight to its partner.
  EXPECT_EQ(arcs[0], at("custom_wrapper/xioereg_x2_4/xioereg_x1_0/xread_samplers:dqs_out_a[0]") + " -> " +
                         at("custom_wrapper/xioereg_x2_4/xioereg_x1_0/xread_samplers:dq_in_del[0]"));
  EXPECT_EQ(arcs[8], at("custom_wrapper/xioereg_x2_4/xioereg_x1_1/xread_samplers:dqs_out_a[0]") + " -> " +
                         at("custom_wrapper/xioereg_x2_4/xioereg_x1_1/xread_samplers:dq_in_del[0]"));
  // The strobe input 20 itself leaves the timing map.
  EXPECT_THAT(calls(), Contains(call{"timing_unmap", in(lane, 20), 0, -1}));
  // Plain modes need the tile controller, which the strobe has.
  EXPECT_THAT(targets(reg(lane, "low_dff_a")), ElementsAre(at("custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[0]")));
}

TEST_F(zr_lane, a_strobe_driver_that_names_no_io_register_skips_its_read_samplers) {
  enum_attr(lane, 1503, 13);
  // A driver path with no IOEREG_TOP component names no IO register. So no samplers are cut, and a
  // line with the lower-cased path says why.
  strobe(tile("/X1__U1_0__X0__IBUF"), false);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(cut_arcs(), IsEmpty());
  EXPECT_THAT(debug_texts(), Contains("Read samplers of lane " + std::to_string(lane->get_id()) +
                                      " not released: driver path '" + stl_tolower(tile("/X1__U1_0__X0__IBUF")) +
                                      "' names no IO register"));
}

// ---- SERDES DPA, phase adjust and IOPLL registers ----------------------------------------------------------

struct serdes_case {
  const char* name;
  // The value given to attribute 1643.
  int mode;
  // The value given to attribute 1646.
  int clock_select;
  std::vector<std::pair<const char*, const char*>> bound;  // register, pin
  // Pins that must be released under the DPA block, in release order.
  std::vector<const char*> released;
};
void PrintTo(const serdes_case& c, std::ostream* os) { *os << c.name; }

class zr_serdes : public zr_handlers, public ::testing::WithParamInterface<serdes_case> {
 protected:
  void SetUp() override {
    zr_handlers::SetUp();
    full_bank();
    // Placed at ...IOSERDESDPA_3, which maps to element x2/u1_0/x0/ioserdesdpa_3 of the top tile.
    serdes = atom("serdes", "IO_SERDES_DPA", tile("/X2__U1_0__X0__IOSERDESDPA_3").c_str());
  }
  CDB_ATOM_NODE* serdes = nullptr;
};

TEST_P(zr_serdes, the_mode_and_clock_select_pick_the_bound_registers_and_released_pins) {
  const serdes_case& c = GetParam();
  enum_attr(serdes, 1643, c.mode);
  enum_attr(serdes, 1646, c.clock_select);
  const auto record = record_of({serdes});
  tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model());
  const std::string dpa = "x0/zrio96_core_inst/zrio48tile_top/x2/u1_0/x0/ioserdesdpa_3:";
  for (const auto& [name, pin] : c.bound) EXPECT_THAT(targets(reg(serdes, name)), ElementsAre(dpa + pin)) << name;
  std::vector<std::string> released;
  // Only releases under the DPA block are compared, with the block prefix removed.
  for (const std::string& t : targets(unreg(serdes)))
    if (t.rfind(dpa, 0) == 0) released.push_back(t.substr(dpa.size()));
  EXPECT_THAT(released, ::testing::ElementsAreArray(c.released));
  // The write path and PHY clocks around the block are released whatever the mode.
  EXPECT_EQ(targets(unreg(serdes)).size(), c.released.size() + 6);
}

// Transmit binds the index-0 fclk and loaden pins and releases index 1 and the four DPA clocks.
// Receive binds index 1 and releases index 0, and it also releases the DPA clocks when there is no
// DPA. DPA-only binds the four DPA clocks and releases nothing under the block.
INSTANTIATE_TEST_SUITE_P(
    modes, zr_serdes,
    ::testing::Values(
        serdes_case{"transmit_on_select_4", 0, 4, {{"tx_internal_reg", "fclk_in[0]"}, {"tx_internal_reg2", "loaden_in[0]"}},
                    {"fclk_in[1]", "loaden_in[1]", "crnt_clk", "n_crnt_clk", "next_clk", "n_next_clk"}},
        serdes_case{"dpa_only", 3, 4,
                    {{"dpa_reg", "crnt_clk"}, {"dpa_reg2", "n_crnt_clk"}, {"dpa_next_reg", "next_clk"},
                     {"dpa_next_reg2", "n_next_clk"}},
                    {}},
        serdes_case{"receive_with_dpa_on_select_7", 1, 7,
                    {{"rx_internal_reg", "fclk_in[1]"}, {"rx_internal_reg2", "loaden_in[1]"}, {"dpa_reg", "crnt_clk"}},
                    {"fclk_in[0]", "loaden_in[0]"}},
        serdes_case{"receive_without_dpa", 2, 0, {{"rx_internal_reg", "fclk_in[1]"}},
                    {"fclk_in[0]", "loaden_in[0]", "crnt_clk", "n_crnt_clk", "next_clk", "n_next_clk"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_serdes, a_missing_block_or_io_register_is_an_internal_error) {
  const auto record = record_of({serdes});
  // IOSERDESDPA without an index names no DPA block, which raises serdes_dpa_config.
  d->blc_path(serdes, tile("/X2__U1_0__X0__IOSERDESDPA").c_str());
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model()); }).text,
            "serdes_dpa_config");
  d->blc_path(serdes, tile("/X2__U1_0__X0").c_str());  // no block index: ioereg_top__
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model()); }).text,
            "ioereg_config");
}

TEST_F(zr_handlers, phase_adjust_binds_the_used_feedback_channel_and_unbinds_the_other) {
  full_bank();
  const int at = own_location();
  // Bit 0 of 727 is routed from cpa_clk, bit 1 has no driver, and 5725 is driven.
  r().path({r().top("cpa_clk"), r().in(at, 727)});
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", tile("/X5__U1_0__X0"), at);
  driven(cpa, 727, 0);
  host::netlist_builder::input(cpa, 727, 1);
  driven(cpa, 5725);
  const auto record = record_of({cpa});
  tbx_ioss_port_map_phase_adjust(cpa->get_id(), record.get(), &db, d->model());
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x5/u1_0/x0";
  // The driven bit 0 binds pa_pd to feedback divider p0 and unbinds core1's divider, while pa_pd2
  // gets nothing.
  EXPECT_THAT(targets(reg(cpa, "pa_pd")), ElementsAre(block + "/xio_phase_adjust/xio_pa_feedback_div_p0:clk_out_p"));
  EXPECT_THAT(targets(unreg(cpa, "pa_feedback_div_core1_reg")),
              ElementsAre(block + "/xio_phase_adjust/xio_pa_feedback_div_c1:clk_in"));
  EXPECT_THAT(targets(reg(cpa, "pa_pd2")), IsEmpty());
  EXPECT_THAT(targets(reg(cpa, "fifo_ptr_reg")), ElementsAre(block + ":core_clk_in[0]"));
  EXPECT_THAT(targets(in(cpa, 727)), ElementsAre(":cpa_clk"));
  // The first log line names the tile controller's element path.
  EXPECT_EQ(debug_texts().front(), "tile ctrl blc path '" + block + "'");
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", tile("/X5__U1_0__X0").c_str());
  // Any atom other than a CPA fails the basic-type check.
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_phase_adjust(lane->get_id(), record.get(), &db, d->model()); }).text,
            "atom_node->get_basic_type() == BASIC_ATOM_TYPE_SYMBOL(\"CPA\")");
}

TEST_F(zr_handlers, iopll_registers_follow_its_feedback_reference_and_counters) {
  full_bank();
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL", tile("/X5__U4_3__X0").c_str());
  // Attributes 1655, 1658 and 1662, together with booleans 920 and 950, decide which counters and
  // registers are bound below.
  enum_attr(pll, 1655, 7);
  enum_attr(pll, 1658, 5);
  enum_attr(pll, 1662, 2);
  cga_current_interface()->set_bool_data(pll, 920, true);
  cga_current_interface()->set_bool_data(pll, 950, true);  // C4: not entered while 1662 is 2
  // 469 is an input with no driver.
  host::netlist_builder::input(pll, 469);
  const auto record = record_of({pll});
  tbx_ioss_port_map_iopll(pll->get_id(), record.get(), &db, d->model());
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x5/u4_3/x0";
  EXPECT_THAT(targets(reg(pll, "mcntr_reg")), ElementsAre(block + "/xiopll_custom/xiopll_core/xmcnt_iopll:fbclk_mcnt"));
  EXPECT_THAT(targets(reg(pll, "pll_refclk_reg")), ElementsAre(block + ":coreclkin"));
  EXPECT_THAT(targets(reg(pll, "c0cntr_reg")), ElementsAre(block + "/xiopll_custom/xccnt_iopll0:vcoph[0]"));
  // c1cntr_reg is unbound, while c0cntr_reg is bound.
  EXPECT_THAT(targets(unreg(pll, "c1cntr_reg")), ElementsAre(block + "/xiopll_custom/xccnt_iopll1:vcoph[0]"));
  // c4cntr_reg is neither bound nor unbound.
  EXPECT_THAT(targets(reg(pll, "c4cntr_reg")), IsEmpty());
  EXPECT_THAT(targets(unreg(pll, "c4cntr_reg")), IsEmpty());
  EXPECT_THAT(targets(unreg(pll, "pll_so_reg1")), ElementsAre(block + "/xiopll_custom/xclkin_sw/xpm_pll_so:clk[1]"));
  EXPECT_THAT(targets(unreg(pll)), ElementsAre(block + "/xiopll_custom/xiopll_core/xmcnt_iopll:vcoph[0]",
                                               block + "/xdprio_dps_iopll:core_pwy_clk"));
  std::vector<std::string> order;
  // Turns each recorded call's port symbol into its name. Two calls have an empty name, and the
  // expected list fixes the exact call order.
  for (const call& c : calls()) order.push_back(KSYM(static_cast<std::uint32_t>(c.port.port_symbol)).cname());
  EXPECT_THAT(order, ElementsAre("mcntr_reg", "", "ncntr_reg", "pll_refclk_reg", "pll_vco_min_pulse", "pll_feedback_reg",
                                 "pll_lock_reg", "pll_e_reg", "pll_ctrl_reg", "", "c0cntr_reg", "c1cntr_reg",
                                 "c2cntr_reg", "c3cntr_reg", "pll_so_reg0", "pll_so_reg1"));
  // An unknown placement path raises iopll_config.
  d->blc_path(pll, "X0/NOWHERE");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_iopll(pll->get_id(), record.get(), &db, d->model()); }).text,
            "iopll_config");
}

}  // namespace

namespace {

// ---- IO pads and their GPIO registers ------------------------------------------------------------------

// A pad with an input and an output buffer in GPIO wrapper 0 of IO register 4 of the top
// tile's third lane, whose registers sit in that wrapper's register block.
class zr_pad : public zr_handlers {
 protected:
  // pad_with_buffers makes the pad and its input and output buffers in the wrapper.
  void SetUp() override {
    zr_handlers::SetUp();
    const pad_buffers made = pad_with_buffers(wrapper);
    pad = made.pad;
    ibuf = made.ibuf;
    obuf = made.obuf;
  }
  // Makes a register atom at a site under the wrapper's GPIO_REG on the fixture's location. A
  // negative role leaves the role unset.
  CDB_ATOM_NODE* reg(const char* name, const char* kind, const char* site, int role = -1) {
    CDB_ATOM_NODE* made = atom_at(name, kind, wrapper + "GPIO_REG/" + site, own_location());
    if (role >= 0) made->set_register_role(role);
    return made;
  }
  using zr_handlers::reg;
  // The placement path prefix ends in __, so a site such as GPIO_REG/IPATH/FF is appended
  // directly.
  const std::string wrapper = tile("/X3__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_0__");
  // The element path that the wrapper's registers map to.
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x3/u1_0/x0/ioereg_top_4_/gpio_wrapper_0/gpio_reg";
  CDB_ATOM_NODE* pad = nullptr;
  CDB_ATOM_NODE* ibuf = nullptr;
  CDB_ATOM_NODE* obuf = nullptr;
};

TEST_F(zr_pad, the_registers_of_a_pad_are_found_through_its_buffers) {
  CDB_ATOM_NODE* ddio = reg("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  CDB_ATOM_NODE* ff = reg("ff", "FF", "IPATH/FF", 396);
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  host::netlist_builder::output(ibuf, 114)->connect(host::netlist_builder::input(ff, 20));
  EXPECT_EQ(tbx_ioss_pad_input_register(pad), ff);  // the later of two
  // An output register behind a pseudo-differential output, unless the buffer takes the
  // output's usage-115 side.
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  CDB_ATOM_NODE* out_ff = reg("out_ff", "FF", "OPATH/DDIO_OUT_FR", 397);
  host::netlist_builder::wire(out_ff, 10, pdo, 10);
  CDB_ATOM_OTERM* pdo_out = host::netlist_builder::output(pdo, 114);
  pdo_out->connect(host::netlist_builder::input(obuf, 9));
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), out_ff);
  // With usage 115 on the output, no output register is reported.
  pdo_out->set_usage(115);
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), nullptr);
  // Any flip-flop drives the output enable; one without a role is found but not mapped.
  CDB_ATOM_NODE* oe = reg("oe", "FF", "OEPATH/FF");
  host::netlist_builder::wire(oe, 10, obuf, 22);
  // A flip-flop with no role is still found as the OE register.
  EXPECT_EQ(tbx_ioss_pad_oe_register(pad), oe);
  full_bank();
  const auto record = record_of({pad});
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  // The OE register with no role is not mapped, while ff, with role 396, maps to ireg_din0.
  EXPECT_THAT(targets(in(oe, 20)), IsEmpty());
  EXPECT_THAT(targets(in(ff, 20)), ElementsAre(block + "/xio_gpio_ireg:ireg_din0"));
}

TEST_F(zr_pad, register_top_level_maps_use_location_ports_and_leave_an_unrouted_clock_alone) {
  const int at = own_location();
  CDB_ATOM_NODE* ff = atom_at("in_ff", "FF", wrapper + "GPIO_REG/IPATH/FF", at);
  ff->set_register_role(396);
  host::netlist_builder::wire(ibuf, 114, ff, 20);
  // Output 10 reaches rx through location port 514 and input 8 is fed from ena. Clock 7 has a
  // top-level path that the routed design does not use.
  loaded(ff, 10);
  driven(ff, 7);
  driven(ff, 8);
  r().path({r().out(at, 514), r().top("rx")});
  r().path({r().top("ena"), r().in(at, 8)});
  r().path({r().top("clk"), r().in(at, 7)});  // reachable, but the routed design does not lead there
  const auto record = record_of({pad});
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(targets(out(ff, 10), 1), ElementsAre(":rx"));
  EXPECT_THAT(targets(in(ff, 8), 1), ElementsAre(":ena"));
  // The unused clock path is left unmapped and logs nothing.
  EXPECT_THAT(targets(in(ff, 7), 1), IsEmpty());
  EXPECT_THAT(debug_texts(), IsEmpty());
}

TEST_F(zr_pad, a_half_rate_ddio_input_maps_both_half_rate_registers_and_releases_no_half_rate_clock) {
  full_bank();
  // Attribute 313 set to 4 is the half-rate DDIO mode this test checks.
  enum_attr(pad, 313, 4);
  CDB_ATOM_NODE* ddio = reg("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  CDB_ATOM_NODE* half_a = reg("half_a", "DDIO_IN", "IPATH/HR_A");
  CDB_ATOM_NODE* half_b = reg("half_b", "DDIO_IN", "IPATH/HR_B");
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  // The DDIO's outputs 514 and 513 feed the two half-rate registers.
  host::netlist_builder::wire(ddio, 514, half_a, 20);
  host::netlist_builder::wire(ddio, 513, half_b, 20);
  for (CDB_ATOM_NODE* a : {half_a, half_b}) loaded(a, 513);
  const auto record = record_of({pad});
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  EXPECT_THAT(targets(out(ddio, 514)), ElementsAre(block + "/xio_gpio_ireg/xio_gpio_ddio_in:dout[1]"));
  EXPECT_THAT(targets(in(half_a, 20)), ElementsAre(block + "/xio_gpio_ireg/xio_gpio_hrate_in1:din"));
  EXPECT_THAT(targets(out(half_b, 513)), ElementsAre(block + "/xio_gpio_ireg:ireg_cdatain[0]"));
  EXPECT_THAT(targets(reg(half_b, "ddio_in_hr")), ElementsAre(block + "/xio_gpio_ireg:hr_in_clk"));
  EXPECT_THAT(targets(unreg(ddio)), IsEmpty());
  // Any other rate maps no data path.
  db = TBX_PORT_MAP_DB();
  // With 313 at 3, the handler records no calls at all.
  enum_attr(pad, 313, 3);
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(zr_pad, the_output_enable_flip_flop_maps_its_data_by_mode_and_keeps_the_clock_of_a_ddio_driver) {
  full_bank();
  CDB_ATOM_NODE* oe = reg("oe", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe, 10, obuf, 22);
  CDB_ATOM_ITERM* data = driven(oe, 20);
  const auto record = record_of({pad});
  // Mode 4 maps the data to noe[0] and mode 2 to hrate_ereg_data. Both release the OE register's
  // half-rate clock.
  for (const int mode : {4, 2}) {
    db = TBX_PORT_MAP_DB();
    enum_attr(pad, 315, mode);
    tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
    EXPECT_THAT(targets(in(oe, 20)),
                ElementsAre(block + "/xio_gpio_ereg/xio_gpio_oe_reg:" + (mode == 4 ? "noe[0]" : "hrate_ereg_data")));
    EXPECT_THAT(targets(unreg(oe)), ElementsAre(block + "/xio_gpio_ereg:hr_out_clk"));
  }
  // Once the data comes from a DDIO_OUT, the OE clock is no longer released, and the DDIO's
  // ddio_oe takes hr_out_clk.
  data->disconnect();
  CDB_ATOM_NODE* ddio = reg("ddio", "DDIO_OUT", "OEPATH/DDIO");
  host::netlist_builder::wire(ddio, 3, oe, 20);
  db = TBX_PORT_MAP_DB();
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  EXPECT_THAT(targets(unreg(oe)), IsEmpty());
  EXPECT_THAT(targets(reg(ddio, "ddio_oe")), ElementsAre(block + "/xio_gpio_ereg:hr_out_clk"));
}

TEST(zr_gpio_path, the_register_block_drops_the_last_two_levels_and_keeps_the_wrapper_apart) {
  // The last two levels, X and Y, are dropped and the rest is lower-cased.
  EXPECT_THAT(tbx_ioss_gpio_register_path("A__GPIO_WRAPPER_1__X__Y"), ElementsAre("a", "gpio_wrapper_1"));
  // Here the dropped levels are IPATH and DDIO_IN_FR, and the triple underscore leaves its extra
  // underscore on ioereg_top_5_.
  EXPECT_THAT(tbx_ioss_gpio_register_path("X2__U1_0__X0__IOEREG_TOP_5___GPIO_WRAPPER_1__GPIO_REG/IPATH/DDIO_IN_FR"),
              ElementsAre("x2", "u1_0", "x0", "ioereg_top_5_", "gpio_wrapper_1", "gpio_reg"));
  // With only two levels, nothing remains.
  EXPECT_THAT(tbx_ioss_gpio_register_path("A/B"), IsEmpty());
}

}  // namespace
