// The ZR IO96 creator's per-kind port-map handlers.
#include <algorithm>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_route.h"
#include "host/netlist/cut_atom_util.h"
#include "zr_io96_fixture.h"
#include "zr_map_steps.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;

// Port-map kinds passed to the handlers. Kind 0 builds the timing map, whose targets the tests
// read as pin paths inside the bank. Kind 1 builds the top-level map, whose targets read as
// ':<port>' and whose map_steps lines end in ' top'.
constexpr TBX_PORT_MAP_TYPE_ENUM k_timing{0};
constexpr TBX_PORT_MAP_TYPE_ENUM k_top{1};

// Atom locations are written in upper case, with '__' between the levels below the tile. Expected
// targets are lower-case element paths with '/' between levels. tile() puts one of these two roots
// in front of an atom path.
constexpr const char* k_top_tile = "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP";
constexpr const char* k_bottom_tile = "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT";

class zr_handlers : public test::zr_io96 {
 protected:
  // Joins a tile root and the rest of an atom path, using the top tile unless top is false. For
  // example, tile("/X5", false) gives X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5, where the
  // tile-controller fixture places its atom.
  std::string tile(const char* rest, bool top = true) const { return std::string(top ? k_top_tile : k_bottom_tile) + rest; }
  // The arcs cut for an atom, as "<path>:<from> -> <pin>" with the path below the bank.
  std::vector<std::string> cut_arcs() const {
    std::vector<std::string> out;
    const DBCM_DEVICE* model = d->model();
    const auto name = [model](std::uint64_t port) {
      // Builds the element path with '/' separators. substr(8) drops its first eight characters,
      // the 'pio_1_2/' bank prefix that the SERDES release lines show, so each string starts below
      // the bank. A path shorter than eight characters would make substr throw std::out_of_range.
      const std::string path = model->get_element_path(model->get_port_element(port), "/", false, false);
      return path.substr(8) + ":" + model->get_port_name(port);
    };
    // Keeps the order in which cut_arcs() reports the arcs, so tests can check arcs by position
    // (arcs[0], arcs[8]) as well as with ElementsAre.
    for (const auto& arc : db.cut_arcs()) out.push_back(name(arc.from) + " -> " + name(arc.to));
    return out;
  }
};

// ---- LOGICAL_PLL and ESRAM ---------------------------------------------------------------------------

TEST_F(zr_handlers, logical_pll_ports_follow_element_hops_and_every_outclk_in_order) {
  // Every PLL port below is addressed on this location index, the same one atom_at gives the PLL
  // atom.
  const int at = own_location();
  // The core clock comes through a UFI element's hop: its output 4207 back to its input 14561.
  const int ufi = d->location("UFI", {7, 7});
  const int hop_out = d->route().add_output_port(ufi, 4207, 0, 3131, 0);
  const int hop_in = d->route().add_input_port(ufi, 14561, 0, 3130, 0);
  // The two paths share no node: one ends at hop_in and the other starts at hop_out. The top-level
  // port can therefore reach input 21581 only by crossing the UFI element from its output back to
  // its input.
  r().path({r().top("pll_coreclk"), hop_in});
  r().path({hop_out, r().in(at, 21581)});
  // One route per bit of output 4550, each to its own top-level port outclk<i>, so the check below
  // can tell the bits apart.
  for (int i = 0; i < 4; ++i) r().path({r().out(at, 4550, i), r().top(("outclk" + std::to_string(i)).c_str())});
  CDB_ATOM_NODE* pll = atom_at("pll", "LOGICAL_PLL", "", at);
  // 3164 is driven but has no route to any top-level port. The last expectation wants it unmapped
  // rather than left with a generic entry.
  driven(pll, 21581);
  driven(pll, 3164);
  // Loads bits 0 to 3 of output 4550, so all four outclk routes are in use.
  for (int i = 0; i < 4; ++i) loaded(pll, 4550, i);
  const auto record = record_of({pll});
  tbx_ioss_port_map_logical_pll(pll->get_id(), record.get(), &db, k_top, d->model());
  // The core clock is found even though its route runs through the UFI hop.
  EXPECT_THAT(targets(in(pll, 21581), 1), ElementsAre(":pll_coreclk"));
  // Bit i must land on outclk<i>; two bits that swapped targets would fail here.
  for (int i = 0; i < 4; ++i) EXPECT_THAT(targets(out(pll, 4550, i), 1), ElementsAre(":outclk" + std::to_string(i)));
  EXPECT_THAT(calls().back(), (call{"unmap", in(pll, 3164), 0, -1}));  // the reference clock at the top level
}

TEST_F(zr_handlers, logical_pll_timing_map_takes_its_ports_in_order_and_ties_the_reference_clock_to_the_seam) {
  const int at = own_location();
  r().path({r().top("coreclk"), r().in(at, 21581)});
  r().path({r().top("reset"), r().in(at, 3058)});
  r().path({r().out(at, 13), r().top("locked")});
  for (int i = 0; i < 2; ++i) r().path({r().out(at, 4550, i), r().top(("outclk" + std::to_string(i)).c_str())});
  CDB_ATOM_NODE* pll = atom_at("pll", "LOGICAL_PLL", "", at);
  // 3164 gets no route. In the timing map it still gets an entry, the gclk seam buffer output, and
  // pll_e_reg is then bound to that same pin, as the last two expected lines show.
  for (const int port : {21581, 3058, 3164}) driven(pll, port);
  for (const int port : {13, 4550}) loaded(pll, port);
  // The loop above loads bit 0 of 4550; this adds bit 1, matching the two outclk routes.
  loaded(pll, 4550, 1);
  const auto record = record_of({pll});
  tbx_ioss_port_map_logical_pll(pll->get_id(), record.get(), &db, k_timing, d->model());
  // Steps come in port order: inputs 21581 and 3058, output 13, both bits of 4550 in bit order,
  // then 3164 and the register bind that shares its pin.
  EXPECT_THAT(test::map_steps(db, *d),
              ElementsAre("map pll in21581[0] :coreclk", "map pll in3058[0] :reset", "map pll out13[0] :locked",
                          "map pll out4550[0] :outclk0", "map pll out4550[1] :outclk1",
                          "map pll in3164[0] :io_m1_0_0__gclk_seam__gclk_a_4__buffer_out",
                          "bind pll pll_e_reg :io_m1_0_0__gclk_seam__gclk_a_4__buffer_out"));
}

TEST_F(zr_handlers, esram_maps_its_block_icd_ports_and_a_port_without_route_element_is_an_internal_error) {
  const int at = own_location();
  const int clock = r().in(at, 5732);
  const int data = r().out(at, 5800, 1);
  // The clock reaches esram_clk through an intermediate wire node, so the handler has to follow
  // the route past its first hop.
  r().path({r().top("esram_clk"), r().wire(), clock});
  r().path({data, r().top("esram_q")});
  // Declares block ICD port 1 'CLK' and port 2 'Q1' on the ESRAM location, tied to the two route
  // ports set up above.
  d->route().add_block_icd_port(at, 1, "CLK", clock);
  d->route().add_block_icd_port(at, 2, "Q1", data);
  CDB_ATOM_NODE* esram = atom_at("esram", "ESRAM", "", at);
  driven(esram, 5732);
  loaded(esram, 5800, 1);
  const auto record = record_of({esram});
  tbx_ioss_port_map_esram(esram->get_id(), record.get(), &db, k_top, d->model());
  EXPECT_THAT(targets(in(esram, 5732), 1), ElementsAre(":esram_clk"));
  EXPECT_THAT(targets(out(esram, 5800, 1), 1), ElementsAre(":esram_q"));
  // Mapping a block ICD output named 'NONE', which neither entry above declares, trips the
  // handler's assertion. The error text is the asserted expression.
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_map_block_icd_output(esram->get_id(), record.get(), &db, k_top, d->model(), "NONE");
            }).text,
            "re_gid != DEV_ILLEGAL_GLOBAL_ID");
}

// ---- PHY clocks and the tile controller's timing ----------------------------------------------------------

struct variant_case {
  // Case label, printed by PrintTo and used as the suffix of the generated test name.
  const char* name;
  // Outputs of the PHY clock atom that get loads; every other output stays unconnected.
  std::vector<int> connected;
  // Connected outputs expected to keep timing targets.
  std::vector<int> mapped;
  // Connected outputs expected to get a timing_unmap call. A connected port in neither list must
  // end with no targets and no unmap.
  std::vector<int> unmapped;
};
// gtest calls this overload to print a parameter, so a failure names the case instead of dumping
// the struct's bytes.
void PrintTo(const variant_case& c, std::ostream* os) { *os << c.name; }

// Runs the variant test once for each variant_case in the instantiation below.
class zr_phy_clock : public zr_handlers, public ::testing::WithParamInterface<variant_case> {};

// Side A keeps its first variant when 14797 is used, side B its second when 14800 is.
TEST_P(zr_phy_clock, the_used_variant_of_each_side_is_mapped_and_the_other_unmapped) {
  const variant_case& c = GetParam();
  // The PHY clock pins are expected under x5/u4_2 of the top tile, so that element has to exist
  // before the handler runs.
  sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_top", "x5", "u4_2"});
  CDB_ATOM_NODE* phy = atom("phy", "IO48_PHYCLK", tile("/IO48_PHYCLK").c_str());
  for (const int port : c.connected) loaded(phy, port);
  const auto record = record_of({phy});
  tbx_ioss_port_map_io48_phyclk(phy->get_id(), record.get(), &db, k_timing, d->model());
  // A local vector of the recorded calls, searched once per port below.
  const std::vector<call> made = calls();
  const auto in_list = [](const std::vector<int>& ports, int port) {
    return std::find(ports.begin(), ports.end(), port) != ports.end();
  };
  for (const int port : c.connected) {
    // A connected port has timing targets exactly when it is listed in mapped; the port number is
    // streamed so a failure names it.
    EXPECT_EQ(targets(out(phy, port)).empty(), !in_list(c.mapped, port)) << port;
    // A timing_unmap call for the port exists exactly when it is listed in unmapped.
    EXPECT_EQ(std::find(made.begin(), made.end(), call{"timing_unmap", out(phy, port), 0, -1}) != made.end(),
              in_list(c.unmapped, port))
        << port;
  }
}

// Reading the cases: 14797 belongs to side A's first variant and 14798 to its second; 14799 to
// side B's first and 14800 to its second. With neither 14797 nor 14800 loaded, 14798, 14790 and
// 14799 all keep their targets. With both loaded, 14797 and 14800 win and 14798 and 14799 lose
// theirs. With only 14800 loaded, side B drops 14795 while side A keeps 14798.
INSTANTIATE_TEST_SUITE_P(
    sides, zr_phy_clock,
    ::testing::Values(variant_case{"neither_deciding_output", {14798, 14790, 14799}, {14798, 14790, 14799}, {}},
                      variant_case{"both_deciding_outputs", {14797, 14798, 14799, 14800}, {14797, 14800}, {14798, 14799}},
                      variant_case{"only_side_b_deciding", {14798, 14795, 14800}, {14798, 14800}, {14795}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_handlers, phy_clock_terms_of_a_wide_kind_get_indexed_pins_and_min_pulses_follow_timing_entries) {
  sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_top", "x5", "u4_2"});
  CDB_ATOM_NODE* phy = atom("phy", "IO48_PHYCLK", tile("/IO48_PHYCLK").c_str());
  // Widens output 14797 of this atom type to four bits, so the handler has to map each bit to the
  // matching index of the pin.
  host::cut::set_port_size(phy->get_atom_type(), 14797, 4);
  for (int i = 0; i < 4; ++i) loaded(phy, 14797, i);
  driven(phy, 14200);  // connected, but no timing entry to bind to
  const auto record = record_of({phy});
  tbx_ioss_port_map_io48_phyclk(phy->get_id(), record.get(), &db, k_timing, d->model());
  // Bit i of 14797 maps to phy_clk[i] of the m77 pin; the ordered test below shows the one-bit
  // form of the same pin.
  for (int i = 0; i < 4; ++i)
    EXPECT_THAT(targets(out(phy, 14797, i)),
                ElementsAre("x0/zrio96_core_inst/zrio48tile_top/x5/u4_2:m77__ioclknet48_phyclk_to_io12lane__phy_clk[" +
                            std::to_string(i) + "]"));
  // phy_clk_min_pulse5 is the register the ordered test ties to 14797's pin. With a wide port, it
  // takes the target of bit 0.
  EXPECT_THAT(targets(reg(phy, "phy_clk_min_pulse5")), ElementsAre(targets(out(phy, 14797, 0)).front()));
  // Its term 14200 is connected but was never given a timing entry, so phy_clk_min_pulse0 stays
  // unbound.
  EXPECT_THAT(targets(reg(phy, "phy_clk_min_pulse0")), IsEmpty());
}

// Both sides' chosen variants are mapped (side A first), the others unmapped, then the
// min-pulse registers bound in their order to the timing entries their terms have.
TEST_F(zr_handlers, phy_clock_variants_and_min_pulse_registers_in_order) {
  // target is the element on which the setup below creates the p<port> pins.
  const int target = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_top", "x5", "u4_2"});
  CDB_ATOM_NODE* phy = atom("phy", "IO48_PHYCLK", tile("/IO48_PHYCLK").c_str());
  // All twelve variant outputs are loaded: three per variant, two variants per side, so each side
  // has to pick one.
  for (const int port : {14797, 14789, 14793, 14798, 14790, 14794, 14799, 14791, 14795, 14800, 14792, 14796})
    loaded(phy, port);
  // Terms of the min-pulse table that only the generic map gives entries.
  const auto record = record_of({phy});
  // Creates an entry p<port> for each of these inputs before the handler runs. The comma operator
  // then marks the port driven. The handler has to bind min-pulse registers to entries that
  // already exist.
  for (const int port : {14200, 14201, 14215, 14214, 14212, 14213})
    db.map(in(phy, port), pin(target, ("p" + std::to_string(port)).c_str()), k_timing), driven(phy, port);
  db.map(in(phy, 14200), pin(target, "p14200_second"), k_timing);  // the register takes the first entry
  // Outputs 14801 to 14803 likewise get entries p<port> and loads; they supply min-pulse registers
  // 2 to 4.
  for (const int port : {14801, 14802, 14803})
    db.map(out(phy, port), pin(target, ("p" + std::to_string(port)).c_str()), k_timing), loaded(phy, port);
  // Counts the steps recorded before the handler runs. The slice below skips that many lines, so
  // only the handler's own steps are compared; this relies on map_steps giving one line per
  // recorded call.
  const std::size_t before = db.calls().size();
  tbx_ioss_port_map_io48_phyclk(phy->get_id(), record.get(), &db, k_timing, d->model());
  const std::vector<std::string> lines = test::map_steps(db, *d, "x0/zrio96_core_inst/zrio48tile_top/x5/u4_2");
  // Order: side A's kept variant (14797, 14789, 14793), then side B's (14800, 14792, 14796), then
  // the six timing_unmap lines of the losing variants. The min-pulse binds follow in
  // register-index order, with index 5 bound to 14797's pin.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              ElementsAre("map phy out14797[0] :m77__ioclknet48_phyclk_to_io12lane__phy_clk",
                          "map phy out14789[0] :m204__zrioclknet48_to_zrio12lane_0_1__phy_clk_local_early_right",
                          "map phy out14793[0] :m204__zrioclknet48_to_zrio12lane_0_1__phy_clk_local_late_right",
                          "map phy out14800[0] :m81__ioclknet48_phyclk_to_io12lane__phy_clk",
                          "map phy out14792[0] :m205__zrioclknet48_to_zrio12lane_2_3__phy_clk_local_early_left",
                          "map phy out14796[0] :m205__zrioclknet48_to_zrio12lane_2_3__phy_clk_local_late_left",
                          "timing_unmap phy out14798[0]", "timing_unmap phy out14790[0]",
                          "timing_unmap phy out14794[0]", "timing_unmap phy out14799[0]",
                          "timing_unmap phy out14791[0]", "timing_unmap phy out14795[0]",
                          "bind phy phy_clk_min_pulse0 :p14200", "bind phy phy_clk_min_pulse1 :p14201",
                          "bind phy phy_clk_min_pulse2 :p14801", "bind phy phy_clk_min_pulse3 :p14802",
                          "bind phy phy_clk_min_pulse4 :p14803",
                          "bind phy phy_clk_min_pulse5 :m77__ioclknet48_phyclk_to_io12lane__phy_clk",
                          // 14799 lost its entry to the variant selection: no min_pulse6
                          "bind phy phy_clk_min_pulse7 :p14215", "bind phy phy_clk_min_pulse8 :p14214",
                          "bind phy phy_clk_min_pulse9 :p14212", "bind phy phy_clk_min_pulse10 :p14213"));
}

// Bottom-tile fixture. Its tile-controller atom sits at /X5, and it provides elements for the
// memory-controller clocks (x5/u4_0/x0), the DLL clock (x5/u4_2/x0) and the IO buffer pad pins
// (x1/u1_2/x0/xiobuf_x2_2).
class zr_tile_ctrl : public zr_handlers {
 protected:
  void SetUp() override {
    zr_handlers::SetUp();
    const int x5 = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_bot", "x5"});
    sub(x5, {"u4_2", "x0"});
    sub(x5, {"u4_0", "x0"});
    // The pad_resout pins expected by the IO-buffer tests are on the xiobuf_x2_2 child added below
    // this element.
    buffers = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_bot", "x1", "u1_2", "x0"});
    sub(buffers, {"xiobuf_x2_2"});
    tile_ctrl = atom("tile", "TILE_CTRL", tile("/X5", false).c_str());
  }
  // An IO buffer of wrapper `wrapper` that drives the tile controller's input 14525.
  CDB_ATOM_NODE* io_buffer(int wrapper) {
    // The wrapper number is part of the buffer's location. The tests expect wrapper 3 to map to
    // pad_resout3 and wrapper 4 to pad_resout4.
    CDB_ATOM_NODE* buffer =
        atom("ibuf" + std::to_string(wrapper), "IO_IBUF",
             tile(("/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_" + std::to_string(wrapper) + "__IBUF").c_str(), false)
                 .c_str());
    // Output 114 of the buffer drives input 14525 of the tile controller. Tests that need another
    // input wire their buffers themselves.
    host::netlist_builder::wire(buffer, 114, tile_ctrl, 14525);
    return buffer;
  }
  // -1 until SetUp assigns the element.
  int buffers = -1;
  CDB_ATOM_NODE* tile_ctrl = nullptr;
};

TEST_F(zr_tile_ctrl, without_core_activity_both_memory_controller_clocks_are_released) {
  // Both bits of 14556 are driven, but no input or output that counts as core activity is
  // connected.
  driven(tile_ctrl, 14556, 0);
  driven(tile_ctrl, 14556, 1);
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_timing(tile_ctrl->get_id(), record.get(), &db, k_timing, d->model());
  // Without core activity neither phy_clk bit is bound: both are on the release list, bit 0 before
  // bit 1.
  EXPECT_THAT(targets(unreg(tile_ctrl)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[0]",
                                                     "x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[1]"));
  // dll_reg is bound with or without activity; the ordered test shows the same bind.
  EXPECT_THAT(targets(reg(tile_ctrl, "dll_reg")),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_2/x0:dllclk_in"));
}

TEST_F(zr_tile_ctrl, core_activity_binds_the_used_memory_controller_clock_and_the_phy_clock_variants_follow) {
  driven(tile_ctrl, 14556, 0);
  // Bit 1 of 14556 exists as an input, but nothing drives it.
  host::netlist_builder::input(tile_ctrl, 14556, 1);
  // An input driven by a constant cell is no activity; a real driver is.
  CDB_ATOM_NODE* ground = d->atoms().atom("gnd_lut", "LCELL");
  ground->set_param(host::atom_param_name("LUT_MASK"), std::int64_t{0});
  // 14245 is an input that counts for activity, but a zero LUT mask makes its driver constant, so
  // has_core_activity stays false.
  host::netlist_builder::wire(ground, 9, tile_ctrl, 14245);
  EXPECT_FALSE(tbx_ioss_tile_ctrl_has_core_activity(tile_ctrl));
  // A real driver on 14250 turns activity on.
  driven(tile_ctrl, 14250);
  EXPECT_TRUE(tbx_ioss_tile_ctrl_has_core_activity(tile_ctrl));
  loaded(tile_ctrl, 15222);  // left side: its second variant
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_timing(tile_ctrl->get_id(), record.get(), &db, k_timing, d->model());
  // With activity, the driven bit 0 of 14556 binds hmc_reg0 to phy_clk[0], while the undriven bit
  // 1 leaves phy_clk[1] released.
  EXPECT_THAT(targets(reg(tile_ctrl, "hmc_reg0")), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[0]"));
  EXPECT_THAT(targets(unreg(tile_ctrl)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_0/x0:phy_clk[1]"));
  // The left side's second variant 15222 maps to phy_clk_phs_left.
  EXPECT_THAT(targets(out(tile_ctrl, 15222)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_2/x0:phy_clk_phs_left"));
}

TEST_F(zr_tile_ctrl, the_timing_map_runs_its_steps_in_order) {
  // Loads all eight variant outputs, four per side. Per the expected lines, the right side keeps
  // 15219 and 15185, the left side keeps 15222 and 15188, and the other four get timing_unmap.
  for (const int port : {15219, 15185, 15220, 15186, 15221, 15187, 15222, 15188}) loaded(tile_ctrl, port);
  driven(tile_ctrl, 14250);  // core activity
  driven(tile_ctrl, 14556, 0);
  host::netlist_builder::input(tile_ctrl, 14556, 1);
  io_buffer(3);  // input 14525
  // The last input of the range, and the kinds beside the range.
  for (const auto& [wrapper, port] : {std::pair{4, 14539}, std::pair{5, 14540}, std::pair{1, 14524}})
    host::netlist_builder::wire(
        atom("ibuf" + std::to_string(wrapper), "IO_IBUF",
             tile(("/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_" + std::to_string(wrapper) + "__IBUF").c_str(), false)
                 .c_str()),
        114, tile_ctrl, port);
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_timing(tile_ctrl->get_id(), record.get(), &db, k_timing, d->model());
  // Order: the kept variant outputs, the four timing_unmap lines, dll_reg, the memory-controller
  // clock bind and release, then the IO-buffer inputs in port order. Paths are shown relative to
  // the bottom tile.
  EXPECT_THAT(test::map_steps(db, *d, "x0/zrio96_core_inst/zrio48tile_bot"),
              ElementsAre("map tile out15219[0] x5/u4_2/x0:phy_clk_phs_right",
                          "map tile out15185[0] x5/u4_2/x0:dllclk_right",
                          "map tile out15222[0] x5/u4_2/x0:phy_clk_phs_left",
                          "map tile out15188[0] x5/u4_2/x0:dllclk_left", "timing_unmap tile out15220[0]",
                          "timing_unmap tile out15186[0]", "timing_unmap tile out15221[0]",
                          "timing_unmap tile out15187[0]", "bind tile dll_reg x5/u4_2/x0:dllclk_in",
                          "bind tile hmc_reg0 x5/u4_0/x0:phy_clk[0]", "release tile x5/u4_0/x0:phy_clk[1]",
                          "map tile in14525[0] x1/u1_2/x0/xiobuf_x2_2:pad_resout3",
                          "map tile in14539[0] x1/u1_2/x0/xiobuf_x2_2:pad_resout4"));
}

// Core activity: a real driver on one of the listed inputs, or a connected output of one of
// the listed usages; the kinds beside them do not count.
TEST_F(zr_tile_ctrl, core_activity_comes_from_the_listed_inputs_and_output_usages) {
  // Each counting port sits beside ports that do not count. Inputs 14513 and 14515 to 14517 count,
  // but 14514 and 14518 do not; 14542 counts, but 14541 and 14543 do not. Outputs 15179 to 15181
  // count, but 15178 and 15182 do not; 15209 counts, but 15210 does not.
  const struct {
    bool input;
    int port;
    bool activity;
  } cases[] = {{true, 14245, true},   {true, 14250, true},   {true, 14513, true},   {true, 14515, true},
               {true, 14516, true},   {true, 14517, true},   {true, 14542, true},   {true, 14244, false},
               {true, 14514, false},  {true, 14518, false},  {true, 14541, false},  {true, 14543, false},
               {false, 15173, true},  {false, 15179, true},  {false, 15180, true},  {false, 15181, true},
               {false, 15209, true},  {false, 15172, false}, {false, 15178, false}, {false, 15182, false},
               {false, 15210, false}};
  int n = 0;
  for (const auto& c : cases) {
    // A fresh TILE_CTRL per case, so only that case's single connection decides the answer.
    CDB_ATOM_NODE* a = atom("activity_" + std::to_string(n++), "TILE_CTRL");
    if (c.input) driven(a, c.port);
    else loaded(a, c.port);
    EXPECT_EQ(tbx_ioss_tile_ctrl_has_core_activity(a), c.activity) << c.port;
  }
  // A listed output that is not connected is none, nor is a listed input whose driver, a
  // boundary of the hierarchy, has nothing behind it.
  CDB_ATOM_NODE* idle = atom("idle", "TILE_CTRL");
  // 15173 is an output that counts for activity, but here it has no connection.
  host::netlist_builder::output(idle, 15173);
  EXPECT_FALSE(tbx_ioss_tile_ctrl_has_core_activity(idle));
  CDB_ATOM_BLACKBOX* box = d->atoms().blackbox("box");
  // A builder over the box's child netlist, used to add an atom inside the box.
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_OTERM* box_out = host::netlist_builder::output(box, 2);
  // The inside atom's input 3 has no driver, and it becomes the boundary behind box output 2. A
  // walk from 14245 therefore ends at a boundary with no source.
  host::netlist_builder::boundary(inside.input(inside.atom("port_out"), 3), box_out);
  // idle's 14245 is now connected, yet its only driver is that empty boundary.
  box_out->connect(host::netlist_builder::input(idle, 14245));
  EXPECT_FALSE(tbx_ioss_tile_ctrl_has_core_activity(idle));
}

TEST_F(zr_tile_ctrl, io_buffer_inputs_map_to_the_buffers_pad_pin) {
  CDB_ATOM_NODE* buffer = io_buffer(3);
  const auto record = record_of({tile_ctrl});
  tbx_ioss_map_tile_ctrl_io_buffer_inputs(tile_ctrl, record.get(), &db, d->model());
  EXPECT_THAT(targets(in(tile_ctrl, 14525)),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x1/u1_2/x0/xiobuf_x2_2:pad_resout3"));
  // A buffer whose pair input is in use answers on its DQS pin.
  driven(buffer, 11);
  // A new map, so the second check sees only the second run's entry for 14525.
  db = TBX_PORT_MAP_DB();
  tbx_ioss_map_tile_ctrl_io_buffer_inputs(tile_ctrl, record.get(), &db, d->model());
  // The DQS pin is pad_resout0_dqs, even though the buffer is in wrapper 3.
  EXPECT_THAT(targets(in(tile_ctrl, 14525)),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x1/u1_2/x0/xiobuf_x2_2:pad_resout0_dqs"));
}

// ---- the reference-clock input --------------------------------------------------------------------------

struct refclk_lane_case {
  // Case label, used as the suffix of the generated test name.
  const char* name;
  // Value written to lane 1's a_rbrefclk_bidi_setting. The unset case has an empty name and writes
  // nothing.
  const char* bidi;
  int bottom;  // the port mapped to the bottom pin
  int top;     // the port mapped to the top pin; 0 for none
};
void PrintTo(const refclk_lane_case& c, std::ostream* os) { *os << c.name; }

// Bottom-tile fixture with the refclk block x5/u4_1/x0, its clock-in mux and three lanes. It also
// provides a REFCLK_INPUT atom whose clock-in, chain and lane-1 ports are already connected.
class zr_refclk : public zr_handlers, public ::testing::WithParamInterface<refclk_lane_case> {
 protected:
  void SetUp() override {
    zr_handlers::SetUp();
    const int block = sub(bank, {"x0", "zrio96_core_inst", "zrio48tile_bot", "x5", "u4_1", "x0"});
    sub(block, {"xio_refclk_mux"});
    for (const char* lane : {"xio_ref_clk1", "xio_ref_clk2", "xio_ref_clk3"}) sub(block, {lane, "xio_ref_clk_base"});
    // Registers names for source values 0 and 2; value 1 is added only in the test that uses pin
    // 1. The last refclk test shows that a run with no source attribute written fails.
    host::cga::add_enum_value("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", "REFCLK_REFCLK_SRC_CLKIN_PIN0", 0);
    host::cga::add_enum_value("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", "REFCLK_REFCLK_SRC_CLKIN_PIN2", 2);
    refclk = atom("refclk", "REFCLK_INPUT", tile("/X5__U4_1__X0", false).c_str());
    // Per the expectations, 774 is the clock-in pin, 14333 and 14334 are chain inputs, and 14336
    // and 14337 are lane-1 inputs. 14944 and 14945 are chain outputs, and 14947 and 14948 lane-1
    // outputs.
    for (const int port : {774, 14333, 14334, 14336, 14337}) driven(refclk, port);
    for (const int port : {14944, 14945, 14947, 14948}) loaded(refclk, port);
  }
  // Writes attribute 1675, which the tests treat as the clock-in pin, and attribute 1665, which
  // the tests' notes give as 0 for the lower chain and 1 for the upper.
  void source(int value, int low = 0) {
    enum_attr(refclk, 1675, value);
    enum_attr(refclk, 1665, low);
  }
  // Sets the bidi symbol on lane 1 only; lanes 2 and 3 have no setting unless a test writes one.
  void bidi(const char* value) {
    d->chip()
        ->get_instance(element("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_ref_clk1/xio_ref_clk_base"))
        .set_symbol(bcm("a_rbrefclk_bidi_setting"), bcm(value));
  }
  CDB_ATOM_NODE* refclk = nullptr;
};

TEST_P(zr_refclk, a_lanes_bidi_setting_picks_its_ports) {
  const refclk_lane_case& c = GetParam();
  // Source 3 has no name registered in this fixture, and this test checks only the lane ports, not
  // 774.
  source(3);
  const auto record = record_of({refclk});
  // The unset case writes no symbol at all.
  if (*c.bidi) bidi(c.bidi);
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  const std::string base = "x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_ref_clk1/xio_ref_clk_base:";
  // The inputs of this atom are numbered below 14900 and its outputs above, so one helper reads
  // both kinds.
  const auto mapped = [&](int port) {
    return port < 14900 ? targets(in(refclk, port)) : targets(out(refclk, port));
  };
  EXPECT_THAT(mapped(c.bottom), ElementsAre(base + "ref_clk_inout_btm"));
  if (c.top) {
    EXPECT_THAT(mapped(c.top), ElementsAre(base + "ref_clk_inout_tp"));
  }
  // 14336 and 14947 are the two ports that can land on the top pin; the one the case does not name
  // must stay unmapped.
  for (const int port : {14336, 14947}) {
    if (port == c.top) continue;
    EXPECT_THAT(mapped(port), IsEmpty()) << port;
  }
}

// With no setting, TPDN, or a lower-case value, only input 14337 goes to the bottom pin. BTDN_TPUP
// turns the lane around: output 14948 goes to the bottom and output 14947 to the top. DRIVEREFCLK
// and WKUP keep 14337 at the bottom and add output 14947 at the top. TPDIS_REFCLKTOREFCLK_WKUP
// puts input 14336 at the top instead. Matching is exact, so btdn_tpup behaves as unset.
INSTANTIATE_TEST_SUITE_P(
    lanes, zr_refclk,
    ::testing::Values(refclk_lane_case{"unset", "", 14337, 0},
                      refclk_lane_case{"bottom_down_top_up", "BTDN_TPUP", 14948, 14947},
                      refclk_lane_case{"top_down_without_refclk_to_refclk", "TPDN", 14337, 0},
                      refclk_lane_case{"drive_refclk_drives_the_top", "DRIVEREFCLK", 14337, 14947},
                      refclk_lane_case{"wake_up_drives_the_top", "WKUP", 14337, 14947},
                      refclk_lane_case{"top_disabled_refclk_to_refclk_and_wake_up", "TPDIS_REFCLKTOREFCLK_WKUP", 14337,
                                       14336},
                      refclk_lane_case{"lower_case_is_not_a_match", "btdn_tpup", 14337, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_refclk, the_pad_pin_follows_the_source_and_the_chain_is_mapped_at_the_top_level_only) {
  // Source 2 sends 774 to clock-in pin 2 in the timing map; chain input 14333 gets nothing in that
  // map.
  source(2);
  const auto record = record_of({refclk});
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  EXPECT_THAT(targets(in(refclk, 774)), ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0:ref_clkin_pin[2]"));
  EXPECT_THAT(targets(in(refclk, 14333)), IsEmpty());
  // Each run starts from a new map, so a target that is absent was never written by that run.
  db = TBX_PORT_MAP_DB();
  source(0, 1);  // pin 0, the upper chain
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  // On the upper chain, 774 goes to the mux output instead of a ref_clkin_pin bit.
  EXPECT_THAT(targets(in(refclk, 774)),
              ElementsAre("x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_refclk_mux:clkpin_mux_o"));
  db = TBX_PORT_MAP_DB();
  // Same attributes in the top-level map. The upper chain's ports get s1/m1 names at site 55, lane
  // 1's input gets a 440 name, and 774 gets nothing.
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_top, d->model(), d->chip());
  EXPECT_THAT(targets(in(refclk, 14333), 1), ElementsAre(":s1_0_0__clknet48_to_clknet48__ref0_to"));
  EXPECT_THAT(targets(out(refclk, 14945), 1), ElementsAre(":m1_0_55__clknet48_to_clknet48__ref0_to"));
  EXPECT_THAT(targets(in(refclk, 14337), 1), ElementsAre(":m440_0_0__ioclknet48_tile_inout__ref_clk1_inout"));
  EXPECT_THAT(targets(in(refclk, 774), 1), IsEmpty());
}

// The whole map of each type, all three lanes with settings of their own.
TEST_F(zr_refclk, every_lane_and_chain_port_in_order) {
  // Adds the name for source 1, which the fixture does not register.
  host::cga::add_enum_value("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", "REFCLK_REFCLK_SRC_CLKIN_PIN1", 1);
  // Lanes 2 and 3 need their own driven inputs (14338 to 14341) and loaded outputs (14949 to
  // 14952).
  for (const int port : {14338, 14339, 14340, 14341}) driven(refclk, port);
  for (const int port : {14949, 14950, 14951, 14952}) loaded(refclk, port);
  source(1);  // pin 1, the lower chain
  const auto record = record_of({refclk});
  const std::string block = "x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0";
  const auto lane_setting = [&](int lane, const char* value) {
    d->chip()
        ->get_instance(element(block + "/xio_ref_clk" + std::to_string(lane) + "/xio_ref_clk_base"))
        .set_symbol(bcm("a_rbrefclk_bidi_setting"), bcm(value));
  };
  // Lane 1 is turned around, lane 2 is set top-down with refclk-to-refclk, and lane 3 is left
  // unset.
  lane_setting(1, "BTDN_TPUP");
  lane_setting(2, "TPDN_REFCLKTOREFCLK");
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_top, d->model(), d->chip());
  // Top map order: the four chain ports, then each lane with its bottom pin before its top pin.
  // With the lower chain, names use s2/m2 and 441 at sites 0 and 55. Lane 1 contributes outputs
  // 14948 and 14947, lane 2 inputs 14339 and 14338, and lane 3 only 14341.
  EXPECT_THAT(test::map_steps(db, *d),
              ElementsAre("map refclk in14333[0] :s2_0_0__clknet48_to_clknet48__ref0_to top",
                          "map refclk out14944[0] :s2_0_0__clknet48_to_clknet48__ref0_from top",
                          "map refclk in14334[0] :m2_0_55__clknet48_to_clknet48__ref0_from top",
                          "map refclk out14945[0] :m2_0_55__clknet48_to_clknet48__ref0_to top",
                          "map refclk out14948[0] :m441_0_0__ioclknet48_tile_inout__ref_clk1_inout top",
                          "map refclk out14947[0] :s441_0_55__ioclknet48_tile_inout__ref_clk1_inout top",
                          "map refclk in14339[0] :m441_0_0__ioclknet48_tile_inout__ref_clk2_inout top",
                          "map refclk in14338[0] :s441_0_55__ioclknet48_tile_inout__ref_clk2_inout top",
                          "map refclk in14341[0] :m441_0_0__ioclknet48_tile_inout__ref_clk3_inout top"));
  db = TBX_PORT_MAP_DB();
  tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
  // Timing map: 774 goes to pin 1 first, then the same lane ports land on each lane's
  // ref_clk_inout pins. Chain ports get nothing in this map.
  EXPECT_THAT(test::map_steps(db, *d, block),
              ElementsAre("map refclk in774[0] :ref_clkin_pin[1]",
                          "map refclk out14948[0] xio_ref_clk1/xio_ref_clk_base:ref_clk_inout_btm",
                          "map refclk out14947[0] xio_ref_clk1/xio_ref_clk_base:ref_clk_inout_tp",
                          "map refclk in14339[0] xio_ref_clk2/xio_ref_clk_base:ref_clk_inout_btm",
                          "map refclk in14338[0] xio_ref_clk2/xio_ref_clk_base:ref_clk_inout_tp",
                          "map refclk in14341[0] xio_ref_clk3/xio_ref_clk_base:ref_clk_inout_btm"));
}

// The banks of both "pls" kinds take site 56 in their chain and lane pins.
TEST_F(zr_refclk, pls_banks_take_site_56) {
  const std::string lane_base = "x0/zrio96_core_inst/zrio48tile_bot/x5/u4_1/x0/xio_ref_clk1/xio_ref_clk_base";
  // Bank element type and instance name for each pls kind.
  const std::pair<const char*, const char*> banks[] = {{"zrio96pls_wr", "pio_3_1"}, {"zrio96pls_lt_wr", "pio_3_2"}};
  std::vector<int> elements;
  for (const auto& [type, name] : banks) {
    // Each pls bank is added under the chip model root with the full path down to lane 1, so its
    // refclk block mirrors the fixture's own.
    elements.push_back(d->chip_model().add(d->chip_model().root(), type, name));
    sub(elements.back(), {"x0", "zrio96_core_inst", "zrio48tile_bot", "x5", "u4_1", "x0", "xio_ref_clk1", "xio_ref_clk_base"});
  }
  source(3, 1);  // the upper chain
  for (std::size_t b = 0; b < std::size(banks); ++b) {
    const std::string name = banks[b].second;
    const int pls = elements[b];
    SCOPED_TRACE(name);
    // The record of the pls bank, with the refclk atom added, so the handler maps the atom as part
    // of that bank.
    auto record = d->record(pls);
    record->add_atom(refclk->get_id());
    // TPUP on that bank's own lane 1, looked up through the bank-prefixed path.
    d->chip()
        ->get_instance(d->model()->get_tree().get_id(name + "/" + lane_base, false))
        .set_symbol(bcm("a_rbrefclk_bidi_setting"), bcm("TPUP"));
    db = TBX_PORT_MAP_DB();
    tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_top, d->model(), d->chip());
    // The names match the upper chain of the fixture's bank, except that site 55 becomes 56. Lane
    // 1 maps 14337 to the bottom and 14947 to the top.
    EXPECT_THAT(test::map_steps(db, *d->model(), d->netlist(), name),
                ElementsAre("map refclk in14333[0] :s1_0_0__clknet48_to_clknet48__ref0_to top",
                            "map refclk out14944[0] :s1_0_0__clknet48_to_clknet48__ref0_from top",
                            "map refclk in14334[0] :m1_0_56__clknet48_to_clknet48__ref0_from top",
                            "map refclk out14945[0] :m1_0_56__clknet48_to_clknet48__ref0_to top",
                            "map refclk in14337[0] :m440_0_0__ioclknet48_tile_inout__ref_clk1_inout top",
                            "map refclk out14947[0] :s440_0_56__ioclknet48_tile_inout__ref_clk1_inout top"));
  }
}

TEST_F(zr_refclk, an_unreadable_attribute_is_an_internal_error) {
  // No source attribute is written, so reading it fails; the internal error carries the asserted
  // text 'success'.
  const auto record = record_of({refclk});
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_port_map_refclk_input(refclk->get_id(), record.get(), &db, k_timing, d->model(), d->chip());
            }).text,
            "success");
}

// ---- the tile controller's and the CPA's top-level maps ------------------------------------------------------

TEST_F(zr_handlers, tile_controller_core_ports_map_to_their_top_level_ports) {
  const int at = own_location();
  // rst and cal_done have direct routes, while core_clk first passes a wire node.
  r().path({r().top("rst"), r().in(at, 14541)});
  r().path({r().top("core_clk"), r().wire(), r().in(at, 14543)});
  r().path({r().out(at, 15213), r().top("cal_done")});
  // Route port for input 5727; its only upstream node is a bare wire.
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
  // The debug lines show two input passes. 5727 is searched for in the pass marked 'with core
  // tieoff' and is reported by its route node id; the 'without core tieoff' pass and the output
  // pass follow.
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
  // Bits 0 to 2 of 5720 each get their own top-level port addr[bit].
  for (int bit = 0; bit < 3; ++bit)
    r().path({r().top(("addr[" + std::to_string(bit) + "]").c_str()), r().in(at, 5720, bit)});
  // Only bit 1 of 6672 has a route, through a wire node, to readdata[1].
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
  // readdata[1] is found through the wire node that sits between the output and the top-level
  // port.
  EXPECT_THAT(targets(out(cpa, 6672, 1), 1), ElementsAre(":readdata[1]"));
  EXPECT_THAT(calls(), Contains(call{"unmap", in(cpa, 5719), 0, -1}));
  EXPECT_THAT(calls(), Contains(call{"unmap", out(cpa, 6672, 2), 0, -1}));
}

// A used bit whose route reaches no top-level port keeps the generic map's entry and says so.
TEST_F(zr_handlers, a_cpa_reconfiguration_bit_without_a_top_level_port_is_a_debug_line) {
  const int at = own_location();
  // Bit 0 of 5720 has a route node whose only upstream node is a wire.
  const int addr = r().in(at, 5720, 0);
  r().path({r().wire(), addr});
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", "", at);
  driven(cpa, 5720, 0);
  const auto record = record_of({cpa});
  tbx_ioss_port_map_cpa_reconfig(cpa->get_id(), record.get(), &db, k_top, d->model());
  // No unmap either: the generic entry is left in place.
  EXPECT_THAT(calls(), IsEmpty());
  // The debug line carries the route node id of that bit.
  EXPECT_THAT(debug_texts(), ElementsAre("Cannot find a fanin at top level BLC port to port map to.  RE gid = " +
                                         std::to_string(addr)));
}

// Each input set takes its kinds (the second never a tie-off), then the output set; the
// kinds beside them are left alone.
TEST_F(zr_handlers, tile_controller_top_level_sets_in_order) {
  const int at = own_location();
  const struct {
    bool input;
    int port;
    // Whether the input is tied to a constant instead of driven.
    bool tied;
  } ports[] = {{true, 14545, false}, {true, 14543, true},  {true, 14541, false}, {true, 5721, false},
               {true, 5727, false},  {true, 14542, false}, {true, 14544, false}, {false, 15225, false},
               {false, 15210, false}, {false, 15213, false}, {false, 15211, false}};
  CDB_ATOM_NODE* tile_ctrl = atom_at("tile", "TILE_CTRL", "", at);
  // Every port gets a top-level port t<port>; inputs are driven or tied, and outputs are loaded.
  for (const auto& p : ports) {
    const std::string top = "t" + std::to_string(p.port);
    if (p.input) {
      r().path({r().top(top.c_str()), r().in(at, p.port)});
      // 14543 is the tied input; it gets no line even though a route to t14543 exists.
      if (p.tied) host::netlist_builder::input(tile_ctrl, p.port)->tie_to_constant(true);
      else driven(tile_ctrl, p.port);
    } else {
      r().path({r().out(at, p.port), r().top(top.c_str())});
      loaded(tile_ctrl, p.port);
    }
  }
  const auto record = record_of({tile_ctrl});
  tbx_ioss_port_map_tile_ctrl_top_level(tile_ctrl->get_id(), record.get(), &db, k_top, d->model());
  // Order: the first input set 14541, 5721, 5727; then 14545, with the tied 14543 missing; then
  // outputs 15225, 15210, 15213. 14542, 14544 and 15211 get nothing.
  EXPECT_THAT(test::map_steps(db, *d),
              ElementsAre("map tile in14541[0] :t14541 top", "map tile in5721[0] :t5721 top",
                          "map tile in5727[0] :t5727 top", "map tile in14545[0] :t14545 top",
                          "map tile out15225[0] :t15225 top", "map tile out15210[0] :t15210 top",
                          "map tile out15213[0] :t15213 top"));
}

// The last bit of each reconfiguration port is mapped; a bit past its width is not looked at.
TEST_F(zr_handlers, cpa_reconfiguration_ports_have_their_widths) {
  const int at = own_location();
  const struct {
    bool input;
    int port;
    // The bit of the port on which the route and the connection are made.
    int bit;
  } bits[] = {{true, 5721, 0},  {true, 5721, 1},  {true, 5719, 0},  {true, 5719, 1},  {true, 5720, 8},
              {true, 5720, 9},  {true, 5722, 0},  {true, 5722, 1},  {true, 5723, 7},  {true, 5723, 8},
              {false, 6671, 0}, {false, 6671, 1}, {false, 6672, 7}, {false, 6672, 8}};
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", "", at);
  // Each bit gets top-level port t<port>_<bit> and a connection.
  for (const auto& b : bits) {
    const std::string top = "t" + std::to_string(b.port) + "_" + std::to_string(b.bit);
    if (b.input) {
      r().path({r().top(top.c_str()), r().in(at, b.port, b.bit)});
      driven(cpa, b.port, b.bit);
    } else {
      r().path({r().out(at, b.port, b.bit), r().top(top.c_str())});
      loaded(cpa, b.port, b.bit);
    }
  }
  const auto record = record_of({cpa});
  tbx_ioss_port_map_cpa_reconfig(cpa->get_id(), record.get(), &db, k_top, d->model());
  // The widths follow from the result. 5721, 5719, 5722 and 6671 have only bit 0; 5720 ends at bit
  // 8; 5723 and 6672 end at bit 7. The bit past each end gets no line. Inputs come in the order
  // 5721, 5719, 5720, 5722, 5723, and the outputs after them.
  EXPECT_THAT(test::map_steps(db, *d),
              ElementsAre("map cpa in5721[0] :t5721_0 top", "map cpa in5719[0] :t5719_0 top",
                          "map cpa in5720[8] :t5720_8 top", "map cpa in5722[0] :t5722_0 top",
                          "map cpa in5723[7] :t5723_7 top", "map cpa out6671[0] :t6671_0 top",
                          "map cpa out6672[7] :t6672_7 top"));
}

// ---- UFI and IOSSM -----------------------------------------------------------------------------------------

class zr_ufi : public zr_handlers {
 protected:
  // UFI fixture: the fifo pair element with its write and read fifos, top-level read clocks
  // rd_clk0 and rd_clk1, and a UFI atom. The atom has all four clock inputs 14562 to 14565 driven
  // and attribute 1814 set to 1.
  void SetUp() override {
    zr_handlers::SetUp();
    // The pair below intf_lab4_3 that the atom's location names; a location naming another pair
    // fails with 'ufi_config'.
    pair = sub(bank, {"x0", "zrio96core_intf_fs_inst", "intf_lab4_3", "xufi_18bits_5", "xufi_2bits_7"});
    for (const char* fifo : {"xufi_write_1", "xufi_read_1"}) sub(pair, {fifo});
    at = own_location();
    // The read clocks get top-level routes here; the write clocks get theirs only in the
    // parameterised test.
    r().path({r().top("rd_clk1"), r().in(at, 14563)});
    r().path({r().top("rd_clk0"), r().in(at, 14562)});
    // The location ends in XUFI_WRITE_1 under the same pair that the element path builds.
    ufi = atom_at("ufi", "UFI", "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_3/XUFI_18BITS_5__XUFI_2BITS_7__XUFI_WRITE_1", at);
    for (const int port : {14562, 14563, 14564, 14565}) driven(ufi, port);
    // 1814 is the side; the mode test treats 0 as the read side and any other value as the write
    // side.
    enum_attr(ufi, 1814, 1);
  }
  // Lower-case path of a fifo in the pair, used for expected targets.
  std::string fifo(const char* name) const {
    return std::string("x0/zrio96core_intf_fs_inst/intf_lab4_3/xufi_18bits_5/xufi_2bits_7/") + name;
  }
  int pair = -1, at = -1;
  CDB_ATOM_NODE* ufi = nullptr;
};

TEST_F(zr_ufi, a_write_side_fifo_on_both_clocks_binds_both_registers_to_clock_0) {
  // Clock mode 2 on the write side maps both write clocks, 14564 to clk0 and 14565 to clk1; the
  // read clocks go to their top-level sources.
  enum_attr(ufi, 1813, 2);
  const auto record = record_of({ufi});
  tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(targets(in(ufi, 14564)), ElementsAre(fifo("xufi_write_1:clk0")));
  EXPECT_THAT(targets(in(ufi, 14565)), ElementsAre(fifo("xufi_write_1:clk1")));
  EXPECT_THAT(targets(in(ufi, 14563)), ElementsAre(":rd_clk1"));
  EXPECT_THAT(targets(in(ufi, 14562)), ElementsAre(":rd_clk0"));
  // Both registers bind to clk0 of their fifo, even though clk1 is also in use.
  EXPECT_THAT(targets(reg(ufi, "ufi_write_reg")), ElementsAre(fifo("xufi_write_1:clk0")));
  EXPECT_THAT(targets(reg(ufi, "ufi_read_reg")), ElementsAre(fifo("xufi_read_1:clk0")));
}

TEST_F(zr_ufi, fifo_modes_7_and_8_release_the_clock_pins_and_a_missing_fifo_pair_is_an_internal_error) {
  // FIFO mode 8; the clock mode is left unwritten.
  enum_attr(ufi, 1812, 8);
  const auto record = record_of({ufi});
  tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model());
  // Mode 8 releases all four fifo clock pins, the write fifo's first.
  EXPECT_THAT(targets(unreg(ufi)), ElementsAre(fifo("xufi_write_1:clk0"), fifo("xufi_write_1:clk1"),
                                               fifo("xufi_read_1:clk0"), fifo("xufi_read_1:clk1")));
  EXPECT_THAT(targets(in(ufi, 14564)), ElementsAre(fifo("xufi_write_1:clk0")));  // clock mode 0: clock 0 alone
  EXPECT_THAT(targets(in(ufi, 14565)), IsEmpty());
  // Moves the atom to a lab that has no fifo pair in the bank, so the next run fails on the pair
  // lookup.
  d->blc_path(ufi, "X0/ZRIO96CORE_INTF_FS_INST/INTF_LAB4_9/XUFI_18BITS_0__XUFI_2BITS_0__XUFI_WRITE_0");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model()); }).text,
            "ufi_config");
}

struct ufi_case {
  const char* name;
  int side;  // 1814
  // Attribute 1813.
  int clock_mode;
  // Attribute 1812.
  int fifo_mode;
  // Expected map_steps lines, relative to the fifo pair.
  std::vector<std::string> expected;
};
void PrintTo(const ufi_case& c, std::ostream* os) { *os << c.name; }

class zr_ufi_modes : public zr_ufi, public ::testing::WithParamInterface<ufi_case> {};

// The periphery side's clocks by the clock mode, the other side's from the top level, then
// the registers or the releases by the FIFO mode.
TEST_P(zr_ufi_modes, clocks_and_registers_follow_side_and_modes) {
  const ufi_case& c = GetParam();
  // The write clocks also get top-level routes, for the read-side cases in which they are not
  // periphery clocks.
  r().path({r().top("wr_clk1"), r().in(at, 14565)});
  r().path({r().top("wr_clk0"), r().in(at, 14564)});
  enum_attr(ufi, 1814, c.side);
  enum_attr(ufi, 1813, c.clock_mode);
  enum_attr(ufi, 1812, c.fifo_mode);
  const auto record = record_of({ufi});
  tbx_ioss_port_map_ufi(ufi->get_id(), record.get(), &db, d->model());
  // The periphery side's clock comes first, then the other side's top-level clocks, then the binds
  // or releases.
  EXPECT_EQ(test::map_steps(db, *d, "x0/zrio96core_intf_fs_inst/intf_lab4_3/xufi_18bits_5/xufi_2bits_7"), c.expected);
}

// On the write side, mode 2 maps both write clocks and mode 5 only 14565. On the read side, mode 0
// maps only 14562 and mode 1 only 14563. FIFO modes 7 and 8 release all four clock pins; modes 0
// and 3 bind both registers to clk0, and mode 6 to clk1. The other side's clocks always come
// second, clock 1 before clock 0.
INSTANTIATE_TEST_SUITE_P(
    modes, zr_ufi_modes,
    ::testing::Values(
        ufi_case{"write_both_clocks",
                 1,
                 2,
                 0,
                 {"map ufi in14564[0] xufi_write_1:clk0", "map ufi in14565[0] xufi_write_1:clk1",
                  "map ufi in14563[0] pio_1_2:rd_clk1", "map ufi in14562[0] pio_1_2:rd_clk0",
                  "bind ufi ufi_write_reg xufi_write_1:clk0", "bind ufi ufi_read_reg xufi_read_1:clk0"}},
        ufi_case{"write_clock_1_released",
                 1,
                 5,
                 8,
                 {"map ufi in14565[0] xufi_write_1:clk1", "map ufi in14563[0] pio_1_2:rd_clk1",
                  "map ufi in14562[0] pio_1_2:rd_clk0", "release ufi xufi_write_1:clk0", "release ufi xufi_write_1:clk1",
                  "release ufi xufi_read_1:clk0", "release ufi xufi_read_1:clk1"}},
        ufi_case{"read_clock_0",
                 0,
                 0,
                 3,
                 {"map ufi in14562[0] xufi_read_1:clk0", "map ufi in14565[0] pio_1_2:wr_clk1",
                  "map ufi in14564[0] pio_1_2:wr_clk0", "bind ufi ufi_write_reg xufi_write_1:clk0",
                  "bind ufi ufi_read_reg xufi_read_1:clk0"}},
        ufi_case{"read_clock_1_released",
                 0,
                 1,
                 7,
                 {"map ufi in14563[0] xufi_read_1:clk1", "map ufi in14565[0] pio_1_2:wr_clk1",
                  "map ufi in14564[0] pio_1_2:wr_clk0", "release ufi xufi_write_1:clk0", "release ufi xufi_write_1:clk1",
                  "release ufi xufi_read_1:clk0", "release ufi xufi_read_1:clk1"}},
        ufi_case{"read_clock_1_bound",
                 0,
                 1,
                 6,
                 {"map ufi in14563[0] xufi_read_1:clk1", "map ufi in14565[0] pio_1_2:wr_clk1",
                  "map ufi in14564[0] pio_1_2:wr_clk0", "bind ufi ufi_write_reg xufi_write_1:clk1",
                  "bind ufi ufi_read_reg xufi_read_1:clk1"}},
        // Any side other than 0 is the write side.
        ufi_case{"write_side_of_another_value",
                 2,
                 0,
                 0,
                 {"map ufi in14564[0] xufi_write_1:clk0", "map ufi in14563[0] pio_1_2:rd_clk1",
                  "map ufi in14562[0] pio_1_2:rd_clk0", "bind ufi ufi_write_reg xufi_write_1:clk0",
                  "bind ufi ufi_read_reg xufi_read_1:clk0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every slave port to its pin, the clock's register right after the clock, everything else
// unmapped.
TEST_F(zr_handlers, iossm_maps_each_slave_port_to_its_pin_in_term_order) {
  // The slave pins are expected under iossm_inst.
  sub(bank, {"x0", "zrio96_core_inst", "iossm_inst"});
  CDB_ATOM_NODE* iossm = atom("iossm", "IOSSM", "X0/ZRIO96_CORE_INST/IOSSM_INST");
  // 14318 is driven but is not a slave port. Its number lies between 14317 and 14319, yet its
  // timing_unmap comes after 14321.
  for (const int port : {14315, 14316, 14317, 14319, 14320, 14321, 14318}) driven(iossm, port);
  // 14932 still follows 14933 in the result, and 14935 is not a slave port.
  for (const int port : {14933, 14932, 14934, 14935}) loaded(iossm, port);
  const auto record = record_of({iossm});
  tbx_ioss_port_map_iossm(iossm->get_id(), record.get(), &db, d->model());
  // iossm_kestrel_reg is bound right after the clock 14317.
  EXPECT_THAT(test::map_steps(db, *d, "x0/zrio96_core_inst/iossm_inst"),
              ElementsAre("map iossm in14315[0] :f2c_slave0_address", "map iossm in14316[0] :f2c_slave0_byteenable",
                          "map iossm in14317[0] :f2c_slave0_clk", "bind iossm iossm_kestrel_reg :f2c_slave0_clk",
                          "map iossm in14319[0] :f2c_slave0_read", "map iossm in14320[0] :f2c_slave0_write",
                          "map iossm in14321[0] :f2c_slave0_writedata", "timing_unmap iossm in14318[0]",
                          "map iossm out14933[0] :f2c_slave0_readdata",
                          "map iossm out14932[0] :f2c_slave0_readdatavalid_n",
                          "map iossm out14934[0] :f2c_slave0_waitrequest", "timing_unmap iossm out14935[0]"));
}

TEST_F(zr_handlers, iossm_slave_ports_map_to_their_pins_and_other_ports_lose_their_timing_entries) {
  sub(bank, {"x0", "zrio96_core_inst", "iossm_inst"});
  CDB_ATOM_NODE* iossm = atom("iossm", "IOSSM", "X0/ZRIO96_CORE_INST/IOSSM_INST");
  // Address 14315 is widened to two bits. Only bit 1 is driven, and it maps to address[1].
  host::cut::set_port_size(iossm->get_atom_type(), 14315, 2);
  driven(iossm, 14315, 1);
  host::netlist_builder::input(iossm, 14317);  // the clock unconnected
  driven(iossm, 14318);
  loaded(iossm, 14932);
  // 14999 is loaded but is not a slave output.
  loaded(iossm, 14999);
  const auto record = record_of({iossm});
  tbx_ioss_port_map_iossm(iossm->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(targets(in(iossm, 14315, 1)), ElementsAre("x0/zrio96_core_inst/iossm_inst:f2c_slave0_address[1]"));
  EXPECT_THAT(targets(out(iossm, 14932)), ElementsAre("x0/zrio96_core_inst/iossm_inst:f2c_slave0_readdatavalid_n"));
  // With the clock unconnected, its pin f2c_slave0_clk ends among the IOSSM's released targets
  // instead of being bound.
  EXPECT_THAT(targets(unreg(iossm)), ElementsAre("x0/zrio96_core_inst/iossm_inst:f2c_slave0_clk"));
  EXPECT_THAT(calls(), Contains(call{"timing_unmap", in(iossm, 14318), 0, -1}));
  EXPECT_THAT(calls(), Contains(call{"timing_unmap", out(iossm, 14999), 0, -1}));
  // A location outside iossm_inst fails the element lookup with 'iossm_config'.
  d->blc_path(iossm, "X0/ELSEWHERE");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_iossm(iossm->get_id(), record.get(), &db, d->model()); }).text,
            "iossm_config");
}

}  // namespace

namespace {

// ---- IO_12_LANE ------------------------------------------------------------------------------------------

class zr_lane : public zr_handlers {
 protected:
  // Lane fixture: the full bank of elements and an IO_12_LANE atom at the top tile's X1__U1_0__X0,
  // with the expected pins under k_lane.
  void SetUp() override {
    zr_handlers::SetUp();
    full_bank();
    lane = atom("lane", "IO_12_LANE", tile("/X1__U1_0__X0").c_str());
  }
  static constexpr const char* k_lane = "x0/zrio96_core_inst/zrio48tile_top/x1/u1_0/x0";
  // Appends a path below the lane element; an empty argument returns the lane element itself.
  std::string at(const std::string& below) const { return std::string(k_lane) + (below.empty() ? "" : "/" + below); }
  // A DQS strobe from the IO buffer of that path, which also feeds a tile controller.
  CDB_ATOM_NODE* strobe(const std::string& buffer_path, bool pair) {
    // The tests vary buffer_path to choose the IO register and wrapper; a path with no IOEREG
    // level names no register.
    CDB_ATOM_NODE* buffer = atom("strobe_buf", "IO_IBUF", buffer_path.c_str());
    // pair drives the buffer's input 11, which the IO-buffer test shows moves a buffer onto its
    // DQS pin.
    if (pair) driven(buffer, 11);
    // The buffer feeds lane input 20 and also input 14525 of a new tile controller in the bottom
    // tile. Plain DQS modes need that tile controller before their clean registers bind.
    host::netlist_builder::wire(buffer, 114, lane, 20);
    host::netlist_builder::output(buffer, 114)->connect(
        host::netlist_builder::input(atom("tile", "TILE_CTRL", tile("/X5", false).c_str()), 14525));
    return buffer;
  }
  CDB_ATOM_NODE* lane = nullptr;
};

TEST_F(zr_lane, undriven_data_path_inputs_cut_their_arcs_and_a_driven_one_binds_the_core_clocks) {
  enum_attr(lane, 1503, 13);  // side a off
  // Side b at 2, which is on and not plain.
  enum_attr(lane, 1504, 2);
  CDB_ATOM_NODE* ground = atom("gnd", "GND");
  host::netlist_builder::wire(ground, 1, lane, 14236);      // tied to ground: undriven
  host::netlist_builder::input(lane, 14247, 13);             // unconnected
  host::netlist_builder::input(lane, 14240);                 // no arcs, no test
  // Bit 2 of 14242 is driven. This is the core connection that the debug line reports, naming the
  // atom behind source 1 of that input.
  CDB_ATOM_ITERM* data = driven(lane, 14242, 2);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Cuts come in connection order. The undriven 14236 cuts the data buffer's core_clk to
  // core2dbc_rd_data_rdy. Bit 13 of 14247 lands on ioereg_top_1_'s core_oeb[5] and on output mux
  // 3's oe_from_core[1].
  EXPECT_THAT(cut_arcs(),
              ElementsAre(at("data_buffer/iodbccmn_dbc_inst:core_clk") + " -> " +
                              at("data_buffer/iodbccmn_dbc_inst:core2dbc_rd_data_rdy"),
                          at("ioereg_top_1_/ioereg_pnr_x2/write_path:phy_clk_lane_tmux_p") + " -> " +
                              at("ioereg_top_1_/ioereg_pnr_x2/write_path:core_oeb[5]"),
                          at("data_buffer/data_buffer_out_if_inst/io_data_buffer_out_mux_inst_3:clk") + " -> " +
                              at("data_buffer/data_buffer_out_if_inst/io_data_buffer_out_mux_inst_3:oe_from_core[1]")));
  EXPECT_THAT(debug_texts(), Contains("Lane " + std::to_string(lane->get_id()) +
                                      " is used for core input connections from atom " +
                                      std::to_string(data->get_source(1)->get_atom()->get_id()) + "\n"));
  // With a core connection, pwy_reg is bound.
  EXPECT_THAT(targets(reg(lane, "pwy_reg")), ElementsAre(std::string(k_lane) + ":pwy_clk_in"));
  // Side a is off: its clean registers are released, and no read sampler is cut.
  EXPECT_THAT(targets(unreg(lane)), Contains(at("custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[0]")));
}

TEST_F(zr_lane, without_core_connection_the_core_clocks_are_released_and_attribute_1482_frees_the_write_paths) {
  // 1482 set to 1 releases the tmux clocks of all six write paths.
  enum_attr(lane, 1482, 1);
  enum_attr(lane, 1503, 16);  // above 15: off
  // Bit 0 of strobe clock 609 is driven, so phy_reg0 binds phy_clk_dqs[0] and bit 1's pin is
  // released.
  driven(lane, 609, 0);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  const std::vector<std::string> released = targets(unreg(lane));
  // There is no core connection, so the core-clock pins and pwy_clk_in are all released.
  for (const char* pin : {":phy_clk_0[0]", ":phy_clk_local_late[0]", ":phy_clk_local_early[0]", ":pwy_clk_in",
                          ":phy_clk_dqs[1]"})
    EXPECT_THAT(released, Contains(std::string(k_lane) + pin));
  // Six write paths, each with a p and an n pin, give 12 releases.
  EXPECT_EQ(std::count_if(released.begin(), released.end(),
                          [](const std::string& t) { return t.find("/write_path:phy_clk_lane_tmux_") != std::string::npos; }),
            12);
  EXPECT_THAT(targets(reg(lane, "phy_reg0")), ElementsAre(std::string(k_lane) + ":phy_clk_dqs[0]"));
  EXPECT_THAT(targets(reg(lane, "lane_reg")), ElementsAre(std::string(k_lane) + ":clk_pll"));
  EXPECT_THAT(cut_arcs(), IsEmpty());
}

// The ECC input cuts the arc of its own bit; the three core inputs without arcs cut nothing
// and, when driven, are core connections.
TEST_F(zr_lane, the_ecc_input_cuts_the_arc_of_its_bit_and_core_inputs_without_arcs_are_core_connections) {
  enum_attr(lane, 1503, 13);  // side a off: no read samplers
  // Bit 3 of ECC input 14238 exists but is unconnected. It cuts only its own bit's arc, to
  // core2dbc_wr_ecc_info[3].
  host::netlist_builder::input(lane, 14238, 3);
  auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(cut_arcs(), ElementsAre(at("data_buffer/iodbccmn_dbc_inst:core_clk") + " -> " +
                                      at("data_buffer/iodbccmn_dbc_inst:core2dbc_wr_ecc_info[3]")));
  for (const int port : {14245, 14246, 14250}) {
    SCOPED_TRACE(port);
    // A separate lane atom per port at the same location, so only that one port is driven.
    CDB_ATOM_NODE* other = atom("lane_" + std::to_string(port), "IO_12_LANE", tile("/X1__U1_0__X0").c_str());
    enum_attr(other, 1503, 13);
    driven(other, port);
    db = TBX_PORT_MAP_DB();
    // A fresh record and map for the new atom.
    record = record_of({other});
    tbx_ioss_port_map_io_12_lane(other->get_id(), record.get(), &db, d->model());
    EXPECT_THAT(cut_arcs(), IsEmpty());
    // Each of 14245, 14246 and 14250, when driven, counts as a core connection and binds pwy_reg.
    EXPECT_THAT(targets(reg(other, "pwy_reg")), ElementsAre(std::string(k_lane) + ":pwy_clk_in"));
  }
}

// Only a connected output of a core usage is a core connection; the second strobe clock
// binds its own register.
TEST_F(zr_lane, an_output_of_another_usage_or_unconnected_is_no_core_connection) {
  enum_attr(lane, 1503, 13);
  // 14821 is loaded, but it is not an output of a core usage.
  loaded(lane, 14821);
  // 14823 exists with no connection.
  host::netlist_builder::output(lane, 14823);
  // Bit 1 of 609 is driven, so phy_reg1 binds dqs[1] and dqs[0] is released; this mirrors the
  // bit-0 case.
  driven(lane, 609, 1);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Neither output counts, so pwy_reg stays unbound and its pin is released.
  EXPECT_THAT(targets(reg(lane, "pwy_reg")), IsEmpty());
  EXPECT_THAT(targets(unreg(lane)), Contains(std::string(k_lane) + ":pwy_clk_in"));
  EXPECT_THAT(targets(reg(lane, "phy_reg1")), ElementsAre(std::string(k_lane) + ":phy_clk_dqs[1]"));
  EXPECT_THAT(targets(unreg(lane)), Contains(std::string(k_lane) + ":phy_clk_dqs[0]"));
}

// A strobe input that is not connected drives nothing: the clean registers of an enabled
// side that is not plain stay released; with side b off, no read sampler is cut.
TEST_F(zr_lane, a_strobe_input_that_is_not_connected_drives_nothing) {
  // Side a at 2 (on, not plain); side b at 13 (off).
  enum_attr(lane, 1503, 2);
  enum_attr(lane, 1504, 13);
  // Side a's strobe input 566[0] is used.
  driven(lane, 566, 0);
  // Input 20 exists but has no driver.
  host::netlist_builder::input(lane, 20);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Side a's clean registers are released instead of bound.
  EXPECT_THAT(targets(unreg(lane)), Contains(at("custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[0]")));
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
  // Each load is a separate core atom on output 14822, connected in vector order; the loads
  // flagged in marked get mark().
  for (std::size_t i = 0; i < c.marked.size(); ++i) {
    loads.push_back(core("out_load_" + std::to_string(i)));
    CDB_ATOM_ITERM* input = host::netlist_builder::input(loads.back(), 1);
    host::netlist_builder::output(lane, 14822)->connect(input);
    if (c.marked[i]) input->mark();
  }
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // The named load is the first unmarked one; when every load is marked, the line names the first
  // load (all_marked names index 0).
  EXPECT_THAT(debug_texts(), Contains("Lane " + std::to_string(lane->get_id()) +
                                      " is used for core output connection to atom " +
                                      std::to_string(loads[c.named]->get_id()) + "\n"));
  EXPECT_THAT(targets(reg(lane, "pwy_reg")), ElementsAre(std::string(k_lane) + ":pwy_clk_in"));
  // A core output connection also binds min_pulse1 to phy_clk_0[0].
  EXPECT_THAT(targets(reg(lane, "min_pulse1")), ElementsAre(std::string(k_lane) + ":phy_clk_0[0]"));
}

INSTANTIATE_TEST_SUITE_P(loads, zr_lane_core_output,
                         ::testing::Values(core_output_case{"one_unmarked", {false}, 0},
                                           core_output_case{"marked_before_unmarked", {true, false}, 1},
                                           core_output_case{"only_marked", {true}, 0},
                                           core_output_case{"all_marked", {true, true}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_lane, a_strobe_shared_with_a_tile_controller_cuts_its_io_registers_read_samplers) {
  driven(lane, 566, 0);
  // The buffer is in wrapper 0 of IO register 4, so its own register is xioereg_x1_0 and its
  // partner xioereg_x1_1.
  const std::string buffer_path = tile("/X1__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_0__IBUF");
  // With pair set, the buffer drives input 20 and also feeds a tile controller.
  strobe(buffer_path, true);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Eight cuts of the buffer's own register, eight of its partner's, and 48 of the lane's
  // samplers (both sides are on); eight of those repeat earlier arcs.
  const std::vector<call> made = calls();
  // 8 + 8 + 48 = 64 cut calls.
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const call& c) { return c.op == "unregister_map"; }), 64);
  const std::vector<std::string> arcs = cut_arcs();
  // 64 minus the eight repeats gives 56 distinct arcs. The repeats are the lane samplers of
  // xioereg_x2_4, whose arcs the buffer's own cuts have already made.
  ASSERT_EQ(arcs.size(), 56u);
  // First arc: the own register x1_0, strobe pin dqs_out_a[0] to dq_in_del[0].
  EXPECT_EQ(arcs[0], at("custom_wrapper/xioereg_x2_4/xioereg_x1_0/xread_samplers:dqs_out_a[0]") + " -> " +
                         at("custom_wrapper/xioereg_x2_4/xioereg_x1_0/xread_samplers:dq_in_del[0]"));
  // Arc 8 starts the partner's eight cuts.
  EXPECT_EQ(arcs[8], at("custom_wrapper/xioereg_x2_4/xioereg_x1_1/xread_samplers:dqs_out_a[0]") + " -> " +
                         at("custom_wrapper/xioereg_x2_4/xioereg_x1_1/xread_samplers:dq_in_del[0]"));
  EXPECT_THAT(calls(), Contains(call{"timing_unmap", in(lane, 20), 0, -1}));
  // Plain modes need the tile controller, which the strobe has.
  EXPECT_THAT(targets(reg(lane, "low_dff_a")), ElementsAre(at("custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[0]")));
}

// Every step of the lane map in one run, in order: the data-path arcs, the lane's clock
// registers, the strobe inputs, the DQS clean registers and the read samplers.
TEST_F(zr_lane, the_whole_lane_map_runs_its_steps_in_order) {
  driven(lane, 609, 0);
  enum_attr(lane, 1482, 1);
  driven(lane, 5728, 0);
  host::netlist_builder::input(lane, 14236);  // undriven
  driven(lane, 14237);                        // driven: a core connection
  // Bit 9 of 14247 is unconnected. It cuts ioereg_top_1_'s core_oeb[1] and output mux 2's
  // oe_from_core[1].
  host::netlist_builder::input(lane, 14247, 9);
  driven(lane, 566, 0);
  // Bit 1 of the strobe input exists but is unconnected. In the expected lines, side b's clean
  // registers are released although side b is on.
  host::netlist_builder::input(lane, 566, 1);
  enum_attr(lane, 1503, 2);  // side a: on, not plain
  enum_attr(lane, 1504, 4);  // side b: on, plain
  // The strobe buffer is in wrapper 1 of IO register 4, so its own register is xioereg_x1_1 and
  // its partner xioereg_x1_0; it also feeds a tile controller.
  strobe(tile("/X1__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_1__IBUF"), true);  // input 20[0]
  CDB_ATOM_NODE* plain_buffer = atom("plain_buf", "IO_IBUF", tile("/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__IBUF").c_str());
  // Bit 1 of input 20 comes from a plain buffer in IO register 2 and maps to
  // u1_2/x0/xiobuf_x2_2:pad_resout0.
  host::netlist_builder::wire(plain_buffer, 114, lane, 20, 0, 1);
  host::netlist_builder::wire(atom("gnd", "GND"), 1, lane, 20, 0, 2);  // tied to ground
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());

  // Expected lines are relative to the top tile's x1.
  const std::string dbc = "u1_0/x0/data_buffer/iodbccmn_dbc_inst:";
  const auto write_path = [](int n, const char* pin) {
    return "u1_0/x0/ioereg_top_" + std::to_string(n) + "_/ioereg_pnr_x2/write_path:" + pin;
  };
  const std::string mux2 = "u1_0/x0/data_buffer/data_buffer_out_if_inst/io_data_buffer_out_mux_inst_2:";
  // The data-path cuts come first (14236, then bit 9 of 14247's two arcs), followed by phy_reg0
  // from 609.
  std::vector<std::string> expected = {
      "cut lane " + dbc + "core_clk -> " + dbc + "core2dbc_rd_data_rdy",
      "cut lane " + write_path(1, "phy_clk_lane_tmux_p") + " -> " + write_path(1, "core_oeb[1]"),
      "cut lane " + mux2 + "clk -> " + mux2 + "oe_from_core[1]",
      "bind lane phy_reg0 u1_0/x0:phy_clk_dqs[0]",
  };
  // 1482 releases both tmux pins of write paths 0 to 5.
  for (int n = 0; n <= 5; ++n) {
    expected.push_back("release lane " + write_path(n, "phy_clk_lane_tmux_p"));
    expected.push_back("release lane " + write_path(n, "phy_clk_lane_tmux_n"));
  }
  // Next come the lane's clock registers: the dqs[1] release, lane_reg, the two phase registers,
  // min_pulse1 to 3 and pwy_reg. The last four are bound because 14237 is a core connection.
  for (const char* line :
       {"release lane u1_0/x0:phy_clk_dqs[1]", "bind lane lane_reg u1_0/x0:clk_pll",
        "bind lane out_phy_reg u1_0/x0:phy_clk_phs_dqs[0]", "bind lane phs_reg u1_0/x0:phy_clk_phs_dqs[2]",
        "bind lane min_pulse1 u1_0/x0:phy_clk_0[0]", "bind lane min_pulse2 u1_0/x0:phy_clk_local_late[0]",
        "bind lane min_pulse3 u1_0/x0:phy_clk_local_early[0]", "bind lane pwy_reg u1_0/x0:pwy_clk_in"})
    expected.push_back(line);
  // The cuts into the read samplers of one IO register, in the order of the driver's walk.
  const auto register_samplers = [&](const char* x1) {
    const std::string at = "u1_0/x0/custom_wrapper/xioereg_x2_4/" + std::string(x1) + "/xread_samplers:";
    for (const char* to : {"dq_in_del[0]", "dq_in_del[1]"})
      for (const char* from : {"dqs_out_a[0]", "dqs_out_b[0]", "dqs_out_a[1]", "dqs_out_b[1]"})
        expected.push_back("cut lane " + at + from + " -> " + at + to);
  };
  // Buffer cuts: the dq_in_del bit is the outer loop and the strobe pin the inner loop, with the
  // own register before the partner.
  register_samplers("xioereg_x1_1");  // the buffer's own register
  register_samplers("xioereg_x1_0");  // its partner's
  // Input 20: bit 0 is unmapped, bit 1 is mapped to the plain buffer's pad, and bit 2 (ground) is
  // unmapped. Then side a's clean registers are bound and side b's released.
  for (const char* line : {"timing_unmap lane in20[0]", "map lane in20[1] u1_2/x0/xiobuf_x2_2:pad_resout0",
                           "timing_unmap lane in20[2]",
                           "bind lane low_dff_a u1_0/x0/custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[0]",
                           "bind lane high_dff_a u1_0/x0/custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg:dqs_clean[1]",
                           "release lane u1_0/x0/custom_wrapper/xdqs_x2/xdqs_x1_b/xpstamble_reg:dqs_clean[0]",
                           "release lane u1_0/x0/custom_wrapper/xdqs_x2/xdqs_x1_b/xpstamble_reg:dqs_clean[1]"})
    expected.push_back(line);
  // The lane's own samplers: side b's strobe serves registers 0 to 2, side a's 3 to 5.
  const auto lane_samplers = [&](int x2, int x1, const char* strobe_side) {
    const std::string at = "u1_0/x0/custom_wrapper/xioereg_x2_" + std::to_string(x2) + "/xioereg_x1_" +
                           std::to_string(x1) + "/xread_samplers:";
    const std::string s = std::string("dqs_out_") + strobe_side;
    for (const char* to : {"dq_in_del[0]", "dq_in_del[1]"})
      for (const char* bit : {"[0]", "[1]"}) expected.push_back("cut lane " + at + s + bit + " -> " + at + to);
  };
  // Side b's strobe serves x2_0 to x2_2 and side a's serves x2_3 to x2_5; the x2_4 lines repeat
  // arcs of the buffer cuts above.
  lane_samplers(0, 0, "b");
  lane_samplers(0, 1, "b");
  lane_samplers(1, 0, "b");
  lane_samplers(1, 1, "b");
  lane_samplers(2, 0, "b");
  lane_samplers(2, 1, "b");
  lane_samplers(3, 0, "a");
  lane_samplers(3, 1, "a");
  lane_samplers(4, 0, "a");
  lane_samplers(4, 1, "a");
  lane_samplers(5, 0, "a");
  lane_samplers(5, 1, "a");
  // A single ordered comparison; EXPECT_EQ on vectors prints both sides on failure.
  EXPECT_EQ(test::map_steps(db, *d, "x0/zrio96_core_inst/zrio48tile_top/x1"), expected);
}

// Each DQS side mode with the other side on and not plain, and no strobe shared with a tile
// controller: the side's clean registers need it enabled and not plain, and the lane's
// read samplers need it enabled.
TEST_F(zr_lane, dqs_side_modes_decide_the_clean_registers_and_the_read_samplers) {
  // Modes 12, 13, 14 and 16 are off, with no samplers. Of the enabled modes, 0, 1, 4, 5, 8 and 9
  // are plain (samplers are cut but nothing is bound), while 2, 3, 6, 7, 10, 11 and 15 bind the
  // clean registers.
  const struct {
    int mode;
    bool bound;
    bool samplers;
  } cases[] = {{0, false, true},  {1, false, true},  {2, true, true},   {3, true, true},   {4, false, true},
               {5, false, true},  {6, true, true},   {7, true, true},   {8, false, true},  {9, false, true},
               {10, true, true},  {11, true, true},  {12, false, false}, {13, false, false}, {14, false, false},
               {15, true, true},  {16, false, false}};
  // Side a's strobe input is used in every case.
  driven(lane, 566, 0);
  CDB_ATOM_NODE* buffer = atom("strobe_buf", "IO_IBUF", tile("/X1__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__IBUF").c_str());
  host::netlist_builder::wire(buffer, 114, lane, 20);  // driven, no tile controller
  // Side b stays at 2 (on, not plain), so only side a's mode varies.
  enum_attr(lane, 1504, 2);
  const auto record = record_of({lane});
  // The same atom and record serve every case; each case resets the map and rewrites 1503.
  for (const auto& c : cases) {
    db = TBX_PORT_MAP_DB();
    enum_attr(lane, 1503, c.mode);
    tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
    EXPECT_EQ(targets(reg(lane, "low_dff_a")).size(), c.bound ? 1u : 0u) << c.mode;
    // 48 = 12 IO registers times two strobe bits times two dq_in_del bits.
    EXPECT_EQ(cut_arcs().size(), c.samplers ? 48u : 0u) << c.mode;
  }
}

// The checks that bind a side's clean registers, each failing alone.
TEST_F(zr_lane, each_check_of_the_dqs_clean_binding_fails_alone) {
  // Each row differs from all_pass in one field, except plain_with_tile_controller, which changes
  // both the mode and the tile controller.
  struct check_case {
    const char* name;
    bool strobe_used;  // input 566[0] connected
    int mode;
    int other_mode;     // of side b
    bool input_driven;  // a type-20 input connected
    bool tile_ctrl;     // its source also feeds a tile controller
    bool bound;
  };
  const check_case cases[] = {
      {"all_pass", true, 2, 2, true, false, true},
      {"strobe_input_unused", false, 2, 2, true, false, false},
      {"side_disabled", true, 13, 2, true, false, false},
      {"no_driven_input", true, 2, 2, false, false, false},
      {"plain_without_tile_controller", true, 4, 2, true, false, false},
      {"plain_with_tile_controller", true, 4, 2, true, true, true},
      {"other_side_plain_without_tile_controller", true, 2, 4, true, false, false},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh device per case, so atoms and attributes from earlier cases are gone and the lane
    // atom is made again.
    open(k_base_device);
    full_bank();
    lane = atom("lane", "IO_12_LANE", tile("/X1__U1_0__X0").c_str());
    if (c.strobe_used) driven(lane, 566, 0);
    enum_attr(lane, 1503, c.mode);
    enum_attr(lane, 1504, c.other_mode);
    // With a tile controller, the strobe buffer (no pair) drives input 20; otherwise input 20 is
    // driven directly when the case asks for it.
    if (c.tile_ctrl) strobe(tile("/X1__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_1__IBUF"), false);
    else if (c.input_driven) driven(lane, 20);
    db = TBX_PORT_MAP_DB();
    const auto record = record_of({lane});
    tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
    const std::string clean = at("custom_wrapper/xdqs_x2/xdqs_x1_a/xpstamble_reg");
    EXPECT_EQ(targets(reg(lane, "low_dff_a")), c.bound ? std::vector<std::string>{clean + ":dqs_clean[0]"}
                                                       : std::vector<std::string>{});
    EXPECT_EQ(targets(reg(lane, "high_dff_a")), c.bound ? std::vector<std::string>{clean + ":dqs_clean[1]"}
                                                        : std::vector<std::string>{});
  }
}

// Any buffer index but 0 has register 0 as its partner.
TEST_F(zr_lane, the_partner_of_a_buffer_other_than_0_is_register_0) {
  enum_attr(lane, 1503, 13);  // no lane samplers
  // Wrapper 3 of IO register 4, with pair.
  strobe(tile("/X1__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_3__IBUF"), true);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  // Register 3's samplers do not exist; its partner's are cut.
  const std::vector<std::string> arcs = cut_arcs();
  // Only the partner's eight cuts.
  ASSERT_EQ(arcs.size(), 8u);
  for (const std::string& arc : arcs)
    EXPECT_EQ(arc.find(at("custom_wrapper/xioereg_x2_4/xioereg_x1_0/xread_samplers:")), 0u) << arc;
}

TEST_F(zr_lane, a_strobe_driver_that_names_no_io_register_skips_its_read_samplers) {
  enum_attr(lane, 1503, 13);
  // A buffer path with no IOEREG level.
  strobe(tile("/X1__U1_0__X0__IBUF"), false);
  const auto record = record_of({lane});
  tbx_ioss_port_map_io_12_lane(lane->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(cut_arcs(), IsEmpty());
  // The debug line shows the path in lower case.
  EXPECT_THAT(debug_texts(), Contains("Read samplers of lane " + std::to_string(lane->get_id()) +
                                      " not released: driver path '" + stl_tolower(tile("/X1__U1_0__X0__IBUF")) +
                                      "' names no IO register"));
}

// ---- SERDES DPA, phase adjust and IOPLL registers ----------------------------------------------------------

struct serdes_case {
  const char* name;
  // Attribute 1643.
  int mode;
  // Attribute 1646.
  int clock_select;
  std::vector<std::pair<const char*, const char*>> bound;  // register, pin
  // Pins below the SERDES block that are expected to be released.
  std::vector<const char*> released;
};
void PrintTo(const serdes_case& c, std::ostream* os) { *os << c.name; }

class zr_serdes : public zr_handlers, public ::testing::WithParamInterface<serdes_case> {
 protected:
  void SetUp() override {
    zr_handlers::SetUp();
    full_bank();
    // The SERDES is at block index 3 of the top tile's x2/u1_0/x0, so its write path is
    // ioereg_top_3_.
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
  // Each listed register must bind exactly its pin.
  for (const auto& [name, pin] : c.bound) EXPECT_THAT(targets(reg(serdes, name)), ElementsAre(dpa + pin)) << name;
  std::vector<std::string> released;
  // Keeps only released targets under the SERDES block, without the block prefix; rfind(dpa, 0) ==
  // 0 tests for the prefix.
  for (const std::string& t : targets(unreg(serdes)))
    if (t.rfind(dpa, 0) == 0) released.push_back(t.substr(dpa.size()));
  EXPECT_THAT(released, ::testing::ElementsAreArray(c.released));
  // The write path and PHY clocks around the block are released whatever the mode.
  EXPECT_EQ(targets(unreg(serdes)).size(), c.released.size() + 6);
}

// Going by the case names, mode 0 transmits, mode 1 receives with DPA, mode 2 receives without
// DPA, and mode 3 is DPA only. Mode 0 with select 4 uses index 0 of fclk_in and loaden_in and
// releases index 1. Mode 1 with select 7 and mode 2 with select 0 use index 1. Modes without DPA
// release the four DPA clocks.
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
  // A block name without an index matches no ioserdesdpa element.
  d->blc_path(serdes, tile("/X2__U1_0__X0__IOSERDESDPA").c_str());
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model()); }).text,
            "serdes_dpa_config");
  d->blc_path(serdes, tile("/X2__U1_0__X0").c_str());  // no block index: ioereg_top__
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model()); }).text,
            "ioereg_config");
}

// The blocks around the SERDES are looked up too: its lane's data buffer, the tile three
// levels above the lane, and that tile's memory controller; each missing one is an error.
TEST_F(zr_handlers, a_serdes_without_the_blocks_around_it_is_an_internal_error) {
  // Opens a fresh device with a lane either three levels deep (t/x/l) or directly under the bank,
  // plus its SERDES block and write path. The data buffer is added only when asked. Returns the
  // internal error text.
  const auto error = [&](bool deep, bool data_buffer) {
    open(k_base_device);
    const int lane = deep ? sub(bank, {"t", "x", "l"}) : sub(bank, {"l"});
    sub(lane, {"ioserdesdpa_0"});
    sub(lane, {"ioereg_top_0_", "ioereg_pnr_x2", "write_path"});
    if (data_buffer) sub(lane, {"data_buffer"});
    CDB_ATOM_NODE* serdes = atom("serdes", "IO_SERDES_DPA", deep ? "T__X__L__IOSERDESDPA_0" : "L__IOSERDESDPA_0");
    const auto record = record_of({serdes});
    return expect_internal_error([&] { tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model()); })
        .text;
  };
  // Deep enough, but without a data buffer.
  EXPECT_EQ(error(true, false), "data_buffer_config");
  EXPECT_EQ(error(false, true), "io48tile_config");  // fewer than three levels above the lane
  EXPECT_EQ(error(true, true), "iohmc_config");      // three levels up is the bank, without x5/u4_0/x0
}

TEST_F(zr_serdes, each_mode_runs_its_steps_in_order) {
  const auto record = record_of({serdes});
  // Two modes, each checked as a whole ordered list.
  const struct {
    int mode;
    int clock_select;
    std::vector<std::string> steps;
  } cases[] = {
      {0, 7,
       {"bind serdes tx_internal_reg ioserdesdpa_3:fclk_in[1]", "bind serdes tx_internal_reg2 ioserdesdpa_3:loaden_in[1]",
        "release serdes ioserdesdpa_3:fclk_in[0]", "release serdes ioserdesdpa_3:loaden_in[0]",
        "release serdes ioserdesdpa_3:crnt_clk", "release serdes ioserdesdpa_3:n_crnt_clk",
        "release serdes ioserdesdpa_3:next_clk", "release serdes ioserdesdpa_3:n_next_clk"}},
      {1, 4,
       {"bind serdes rx_internal_reg ioserdesdpa_3:fclk_in[0]", "bind serdes rx_internal_reg2 ioserdesdpa_3:loaden_in[0]",
        "release serdes ioserdesdpa_3:fclk_in[1]", "release serdes ioserdesdpa_3:loaden_in[1]",
        "bind serdes dpa_reg ioserdesdpa_3:crnt_clk", "bind serdes dpa_reg2 ioserdesdpa_3:n_crnt_clk",
        "bind serdes dpa_next_reg ioserdesdpa_3:next_clk", "bind serdes dpa_next_reg2 ioserdesdpa_3:n_next_clk"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    enum_attr(serdes, 1643, c.mode);
    enum_attr(serdes, 1646, c.clock_select);
    db = TBX_PORT_MAP_DB();
    tbx_ioss_port_map_serdes_dpa(serdes->get_id(), record.get(), &db, d->model());
    std::vector<std::string> expected = c.steps;
    // The six releases follow each mode's own lines. The memory-controller lines lie outside the
    // x2/u1_0/x0 prefix and keep the full pio_1_2 bank path.
    for (const char* line : {"release serdes ioereg_top_3_/ioereg_pnr_x2/write_path:phy_clk_lane_tmux_p",
                             "release serdes ioereg_top_3_/ioereg_pnr_x2/write_path:phy_clk_lane_tmux_n",
                             "release serdes data_buffer:phy_clk[0]", "release serdes data_buffer:phy_clk[1]",
                             "release serdes pio_1_2/x0/zrio96_core_inst/zrio48tile_top/x5/u4_0/x0:phy_clk[0]",
                             "release serdes pio_1_2/x0/zrio96_core_inst/zrio48tile_top/x5/u4_0/x0:phy_clk[1]"})
      expected.push_back(line);
    EXPECT_EQ(test::map_steps(db, *d, "x0/zrio96_core_inst/zrio48tile_top/x2/u1_0/x0"), expected);
  }
}

struct phase_adjust_case {
  const char* name;
  // Atom kind, either CPA or TILE_CTRL.
  const char* kind;
  const char* path;  // below the top tile
  int enable;        // 0: the enable is not connected
  // The clock input port.
  int clock;
  // Whether bit 1 of the clock is driven, which brings in feedback channel 1.
  bool channel_1;
  // The expected feedback-divider lines, which come before the common ones.
  std::vector<std::string> feedback;
};
void PrintTo(const phase_adjust_case& c, std::ostream* os) { *os << c.name; }

class zr_phase_adjust : public zr_handlers, public ::testing::WithParamInterface<phase_adjust_case> {};

TEST_P(zr_phase_adjust, feedback_channels_core_clock_and_phase_align_pins_in_order) {
  const phase_adjust_case& c = GetParam();
  full_bank();
  const int at = own_location();
  // Top-level route for the clock; it is used only when the enable is connected.
  r().path({r().top("core_clk"), r().in(at, c.clock)});
  CDB_ATOM_NODE* a = atom_at("a", c.kind, tile(c.path), at);
  if (c.enable) driven(a, c.enable);
  driven(a, c.clock, 0);
  if (c.channel_1) driven(a, c.clock, 1);
  const auto record = record_of({a});
  tbx_ioss_port_map_phase_adjust(a->get_id(), record.get(), &db, d->model());
  std::vector<std::string> expected = c.feedback;
  // Clock 0 goes to its top-level source only while the enable is connected.
  if (c.enable) expected.push_back("map a in" + std::to_string(c.clock) + "[0] pio_1_2:core_clk");
  // Common tail: the pa_pnr_reg and fifo_ptr_reg binds, then both bits of the phase-align
  // periphery and core clocks released.
  for (const char* line : {"bind a pa_pnr_reg :phy_clk_phs[0]", "bind a fifo_ptr_reg :core_clk_in[0]",
                           "release a xio_phase_align_pnr:periphery_clk_in[0]",
                           "release a xio_phase_align_pnr:periphery_clk_in[1]",
                           "release a xio_phase_align_pnr:core_clk_in[0]", "release a xio_phase_align_pnr:core_clk_in[1]"})
    expected.push_back(line);
  EXPECT_EQ(test::map_steps(db, *d, "x0/zrio96_core_inst/zrio48tile_top/x5/u1_0/x0"), expected);
}

// The CPA uses enable 5725 and clock 727; the tile controller uses 14551 and 14543. Channel 1
// binds only when bit 1 of the clock is driven. Otherwise its two divider registers are unbound
// and pa_pd2 does not appear.
INSTANTIATE_TEST_SUITE_P(
    kinds, zr_phase_adjust,
    ::testing::Values(
        phase_adjust_case{"cpa_both_channels", "CPA", "/X5__U1_0__X0", 5725, 727, true,
                          {"bind a pa_feedback_div_core0_reg xio_phase_adjust/xio_pa_feedback_div_c0:clk_in",
                           "bind a pa_feedback_div_periph0_reg xio_phase_adjust/xio_pa_feedback_div_p0:clk_in",
                           "bind a pa_pd xio_phase_adjust/xio_pa_feedback_div_p0:clk_out_p",
                           "bind a pa_feedback_div_core1_reg xio_phase_adjust/xio_pa_feedback_div_c1:clk_in",
                           "bind a pa_feedback_div_periph1_reg xio_phase_adjust/xio_pa_feedback_div_p1:clk_in",
                           "bind a pa_pd2 xio_phase_adjust/xio_pa_feedback_div_p1:clk_out_p"}},
        phase_adjust_case{"tile_controller_channel_0", "TILE_CTRL", "/X5", 14551, 14543, false,
                          {"bind a pa_feedback_div_core0_reg xio_phase_adjust/xio_pa_feedback_div_c0:clk_in",
                           "bind a pa_feedback_div_periph0_reg xio_phase_adjust/xio_pa_feedback_div_p0:clk_in",
                           "bind a pa_pd xio_phase_adjust/xio_pa_feedback_div_p0:clk_out_p",
                           "unbind a pa_feedback_div_core1_reg xio_phase_adjust/xio_pa_feedback_div_c1:clk_in",
                           "unbind a pa_feedback_div_periph1_reg xio_phase_adjust/xio_pa_feedback_div_p1:clk_in"}},
        phase_adjust_case{"cpa_without_enable", "CPA", "/X5__U1_0__X0", 0, 727, false,
                          {"bind a pa_feedback_div_core0_reg xio_phase_adjust/xio_pa_feedback_div_c0:clk_in",
                           "bind a pa_feedback_div_periph0_reg xio_phase_adjust/xio_pa_feedback_div_p0:clk_in",
                           "bind a pa_pd xio_phase_adjust/xio_pa_feedback_div_p0:clk_out_p",
                           "unbind a pa_feedback_div_core1_reg xio_phase_adjust/xio_pa_feedback_div_c1:clk_in",
                           "unbind a pa_feedback_div_periph1_reg xio_phase_adjust/xio_pa_feedback_div_p1:clk_in"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_handlers, phase_adjust_binds_the_used_feedback_channel_and_unbinds_the_other) {
  full_bank();
  const int at = own_location();
  r().path({r().top("cpa_clk"), r().in(at, 727)});
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", tile("/X5__U1_0__X0"), at);
  driven(cpa, 727, 0);
  // Bit 1 of the clock exists but is not driven.
  host::netlist_builder::input(cpa, 727, 1);
  driven(cpa, 5725);
  const auto record = record_of({cpa});
  tbx_ioss_port_map_phase_adjust(cpa->get_id(), record.get(), &db, d->model());
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x5/u1_0/x0";
  EXPECT_THAT(targets(reg(cpa, "pa_pd")), ElementsAre(block + "/xio_phase_adjust/xio_pa_feedback_div_p0:clk_out_p"));
  EXPECT_THAT(targets(unreg(cpa, "pa_feedback_div_core1_reg")),
              ElementsAre(block + "/xio_phase_adjust/xio_pa_feedback_div_c1:clk_in"));
  EXPECT_THAT(targets(reg(cpa, "pa_pd2")), IsEmpty());
  EXPECT_THAT(targets(reg(cpa, "fifo_ptr_reg")), ElementsAre(block + ":core_clk_in[0]"));
  EXPECT_THAT(targets(in(cpa, 727)), ElementsAre(":cpa_clk"));
  // The first debug line names the lower-case block path.
  EXPECT_EQ(debug_texts().front(), "tile ctrl blc path '" + block + "'");
  // A lane atom in the same place is a kind this handler rejects; the error text is the asserted
  // expression.
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", tile("/X5__U1_0__X0").c_str());
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_phase_adjust(lane->get_id(), record.get(), &db, d->model()); }).text,
            "atom_node->get_basic_type() == BASIC_ATOM_TYPE_SYMBOL(\"CPA\")");
}

// With the enable in use but clock 0 not connected, clock 0 has no top-level source to look
// for (its port reaches none, which a search would report).
TEST_F(zr_handlers, phase_adjust_looks_for_the_source_of_clock_0_only_when_it_is_connected) {
  full_bank();
  const int at = own_location();
  // A route port for 727 with nothing upstream.
  r().in(at, 727);
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", tile("/X5__U1_0__X0"), at);
  driven(cpa, 5725);
  // Clock bit 0 exists but is not connected.
  host::netlist_builder::input(cpa, 727, 0);
  const auto record = record_of({cpa});
  tbx_ioss_port_map_phase_adjust(cpa->get_id(), record.get(), &db, d->model());
  // Only the block-path line appears, with no 'cannot find' line.
  EXPECT_THAT(debug_texts(), ElementsAre("tile ctrl blc path 'x0/zrio96_core_inst/zrio48tile_top/x5/u1_0/x0'"));
  EXPECT_THAT(targets(in(cpa, 727)), IsEmpty());
}

TEST_F(zr_handlers, iopll_registers_follow_its_feedback_reference_and_counters) {
  full_bank();
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL", tile("/X5__U4_3__X0").c_str());
  // Feedback 7: mcntr_reg binds fbclk_mcnt, and vcoph[0] is released.
  enum_attr(pll, 1655, 7);
  // Second source 5: pll_refclk_reg binds coreclkin.
  enum_attr(pll, 1658, 5);
  // Counter set 2: four output counters, c0 to c3.
  enum_attr(pll, 1662, 2);
  // Counter 0's attribute is set, so c0cntr_reg binds while c1 to c3 are unbound.
  cga_current_interface()->set_bool_data(pll, 920, true);
  cga_current_interface()->set_bool_data(pll, 950, true);  // C4: not entered while 1662 is 2
  // The reconfiguration input 469 exists but is undriven, so its clock pin is released.
  host::netlist_builder::input(pll, 469);
  const auto record = record_of({pll});
  tbx_ioss_port_map_iopll(pll->get_id(), record.get(), &db, d->model());
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x5/u4_3/x0";
  EXPECT_THAT(targets(reg(pll, "mcntr_reg")), ElementsAre(block + "/xiopll_custom/xiopll_core/xmcnt_iopll:fbclk_mcnt"));
  EXPECT_THAT(targets(reg(pll, "pll_refclk_reg")), ElementsAre(block + ":coreclkin"));
  EXPECT_THAT(targets(reg(pll, "c0cntr_reg")), ElementsAre(block + "/xiopll_custom/xccnt_iopll0:vcoph[0]"));
  EXPECT_THAT(targets(unreg(pll, "c1cntr_reg")), ElementsAre(block + "/xiopll_custom/xccnt_iopll1:vcoph[0]"));
  EXPECT_THAT(targets(reg(pll, "c4cntr_reg")), IsEmpty());
  EXPECT_THAT(targets(unreg(pll, "c4cntr_reg")), IsEmpty());
  // No switchover attribute is set, so pll_so_reg1 is unbound.
  EXPECT_THAT(targets(unreg(pll, "pll_so_reg1")), ElementsAre(block + "/xiopll_custom/xclkin_sw/xpm_pll_so:clk[1]"));
  EXPECT_THAT(targets(unreg(pll)), ElementsAre(block + "/xiopll_custom/xiopll_core/xmcnt_iopll:vcoph[0]",
                                               block + "/xdprio_dps_iopll:core_pwy_clk"));
  std::vector<std::string> order;
  // The register symbol of each call, in call order.
  for (const call& c : calls()) order.push_back(KSYM(static_cast<std::uint32_t>(c.port.port_symbol)).cname());
  // The two empty names fall where the two releases are: after mcntr_reg and after pll_ctrl_reg.
  EXPECT_THAT(order, ElementsAre("mcntr_reg", "", "ncntr_reg", "pll_refclk_reg", "pll_vco_min_pulse", "pll_feedback_reg",
                                 "pll_lock_reg", "pll_e_reg", "pll_ctrl_reg", "", "c0cntr_reg", "c1cntr_reg",
                                 "c2cntr_reg", "c3cntr_reg", "pll_so_reg0", "pll_so_reg1"));
  // An element path that does not exist fails with 'iopll_config'.
  d->blc_path(pll, "X0/NOWHERE");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_iopll(pll->get_id(), record.get(), &db, d->model()); }).text,
            "iopll_config");
}


// The PLL's registers in one run, in order, for three sets of attributes.
struct iopll_case {
  const char* name;
  int feedback;       // 1655
  int refclk_source;  // 1649
  int second_source;  // 1658
  bool dprio_driven;  // input 469
  int counter_set;    // 1662
  int switchover;     // 0 none, else the attribute set (929 or 930)
  // The lines that depend on the attributes: the M counter's, the reference clock's, the
  // reconfiguration clock's, how many output counters, and the second switchover line.
  std::vector<std::string> m_counter;
  // The reference clock line.
  const char* reference;
  // The reconfiguration clock line.
  const char* dprio;
  // How many cN unbind lines follow.
  int counters;
  // The pll_so_reg1 line.
  const char* switchover_1;
};
void PrintTo(const iopll_case& c, std::ostream* os) { *os << c.name; }

class zr_iopll : public zr_handlers, public ::testing::WithParamInterface<iopll_case> {
 protected:
  void SetUp() override {
    zr_handlers::SetUp();
    full_bank();
    pll = atom("pll", "IOPLL", tile("/X5__U4_3__X0").c_str());
  }
  static constexpr const char* k_block = "x0/zrio96_core_inst/zrio48tile_top/x5/u4_3/x0";
  CDB_ATOM_NODE* pll = nullptr;
};

TEST_P(zr_iopll, the_registers_are_entered_in_order) {
  const iopll_case& c = GetParam();
  enum_attr(pll, 1655, c.feedback);
  enum_attr(pll, 1649, c.refclk_source);
  enum_attr(pll, 1658, c.second_source);
  enum_attr(pll, 1662, c.counter_set);
  if (c.dprio_driven) driven(pll, 469);
  if (c.switchover) cga_current_interface()->set_bool_data(pll, c.switchover, true);
  const auto record = record_of({pll});
  tbx_ioss_port_map_iopll(pll->get_id(), record.get(), &db, d->model());
  std::vector<std::string> expected = c.m_counter;
  for (const char* line :
       {"bind pll ncntr_reg xiopll_custom/xiopll_core/xncnt_iopll:clk", c.reference,
        "bind pll pll_vco_min_pulse xiopll_custom/xiopll_core:vcoph[0]",
        "bind pll pll_feedback_reg xiopll_custom/xiopll_core/xfb:clkout", "bind pll pll_lock_reg xfpll_ctrl:lock",
        "bind pll pll_e_reg xiopll_custom/xiopll_core/xncnt_iopll:clkout", "bind pll pll_ctrl_reg xfpll_ctrl:pllrefclk",
        c.dprio})
    expected.push_back(line);
  // No counter attribute is set, so every counter of the set is unbound.
  for (int n = 0; n < c.counters; ++n)
    expected.push_back("unbind pll c" + std::to_string(n) + "cntr_reg xiopll_custom/xccnt_iopll" + std::to_string(n) +
                       ":vcoph[0]");
  expected.push_back("bind pll pll_so_reg0 xiopll_custom/xclkin_sw/xpm_pll_so:clk[0]");
  expected.push_back(c.switchover_1);
  EXPECT_EQ(test::map_steps(db, *d, k_block), expected);
}

// Feedback 7 or 8 binds fbclk_mcnt and releases vcoph[0]; the default binds vcoph[0]. Reference
// source 5 or second source 5 binds coreclkin; otherwise coreclkin is released. A driven 469 binds
// pll_dprio_reg. Counter set 2 gives four counters and set 0 gives nine. Either switchover
// attribute binds pll_so_reg1.
INSTANTIATE_TEST_SUITE_P(
    attributes, zr_iopll,
    ::testing::Values(
        iopll_case{"defaults", 0, 0, 0, false, 0, 0,
                   {"bind pll mcntr_reg xiopll_custom/xiopll_core/xmcnt_iopll:vcoph[0]"}, "release pll :coreclkin",
                   "release pll xdprio_dps_iopll:core_pwy_clk", 9,
                   "unbind pll pll_so_reg1 xiopll_custom/xclkin_sw/xpm_pll_so:clk[1]"},
        iopll_case{"feedback_8_core_reference_dprio_four_counters_switchover", 8, 5, 0, true, 2, 930,
                   {"bind pll mcntr_reg xiopll_custom/xiopll_core/xmcnt_iopll:fbclk_mcnt",
                    "release pll xiopll_custom/xiopll_core/xmcnt_iopll:vcoph[0]"},
                   "bind pll pll_refclk_reg :coreclkin", "bind pll pll_dprio_reg xdprio_dps_iopll:core_pwy_clk", 4,
                   "bind pll pll_so_reg1 xiopll_custom/xclkin_sw/xpm_pll_so:clk[1]"},
        iopll_case{"feedback_7_second_reference_and_first_switchover", 7, 0, 5, false, 0, 929,
                   {"bind pll mcntr_reg xiopll_custom/xiopll_core/xmcnt_iopll:fbclk_mcnt",
                    "release pll xiopll_custom/xiopll_core/xmcnt_iopll:vcoph[0]"},
                   "bind pll pll_refclk_reg :coreclkin", "release pll xdprio_dps_iopll:core_pwy_clk", 9,
                   "bind pll pll_so_reg1 xiopll_custom/xclkin_sw/xpm_pll_so:clk[1]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each output counter is in use by an attribute of its own: that counter alone is bound.
TEST_F(zr_iopll, each_output_counter_follows_its_own_attribute) {
  const struct {
    int counter;
    int attribute;
  } cases[] = {{0, 920}, {1, 915}, {2, 918}, {3, 942}, {4, 950}, {5, 919}, {6, 949}, {7, 941}, {8, 943}};
  const auto record = record_of({pll});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    // Exactly one attribute is true per case; the address comparison picks out the current entry.
    for (const auto& other : cases) cga_current_interface()->set_bool_data(pll, other.attribute, &other == &c);
    db = TBX_PORT_MAP_DB();
    tbx_ioss_port_map_iopll(pll->get_id(), record.get(), &db, d->model());
    std::vector<std::string> counters;
    // Keeps only the counter lines, in order.
    for (const std::string& line : test::map_steps(db, *d, k_block))
      if (line.find("cntr_reg xiopll_custom/xccnt") != std::string::npos) counters.push_back(line);
    std::vector<std::string> expected;
    for (int n = 0; n <= 8; ++n)
      expected.push_back(std::string(n == c.counter ? "bind" : "unbind") + " pll c" + std::to_string(n) +
                         "cntr_reg xiopll_custom/xccnt_iopll" + std::to_string(n) + ":vcoph[0]");
    EXPECT_EQ(counters, expected);
  }
}

}  // namespace

namespace {

// ---- IO pads and their GPIO registers ------------------------------------------------------------------

// A pad with an input and an output buffer in GPIO wrapper 0 of IO register 4 of the top
// tile's third lane, whose registers sit in that wrapper's register block.
class zr_pad : public zr_handlers {
 protected:
  // pad_with_buffers gives the pad and its input and output buffers in wrapper 0.
  void SetUp() override {
    zr_handlers::SetUp();
    const pad_buffers made = pad_with_buffers(wrapper);
    pad = made.pad;
    ibuf = made.ibuf;
    obuf = made.obuf;
  }
  // Places a register atom at the wrapper's GPIO_REG/<site> on a new location, and sets a register
  // role unless role is -1.
  CDB_ATOM_NODE* reg(const char* name, const char* kind, const char* site, int role = -1) {
    CDB_ATOM_NODE* made = atom_at(name, kind, wrapper + "GPIO_REG/" + site, own_location());
    if (role >= 0) made->set_register_role(role);
    return made;
  }
  using zr_handlers::reg;
  // Ends in '__', so a site is appended as GPIO_REG/<site>.
  const std::string wrapper = tile("/X3__U1_0__X0__IOEREG_TOP_4___GPIO_WRAPPER_0__");
  // Lower-case element path of the wrapper's register block, the root of the expected timing pins.
  const std::string block = "x0/zrio96_core_inst/zrio48tile_top/x3/u1_0/x0/ioereg_top_4_/gpio_wrapper_0/gpio_reg";
  CDB_ATOM_NODE* pad = nullptr;
  CDB_ATOM_NODE* ibuf = nullptr;
  CDB_ATOM_NODE* obuf = nullptr;
};

TEST_F(zr_pad, the_registers_of_a_pad_are_found_through_its_buffers) {
  CDB_ATOM_NODE* ddio = reg("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  CDB_ATOM_NODE* ff = reg("ff", "FF", "IPATH/FF", 396);
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  // ff is connected after ddio to the same buffer output.
  host::netlist_builder::output(ibuf, 114)->connect(host::netlist_builder::input(ff, 20));
  EXPECT_EQ(tbx_ioss_pad_input_register(pad), ff);  // the later of two
  // An output register behind a pseudo-differential output, unless the buffer takes the
  // output's usage-115 side.
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  // Role 397 on an output-path flip-flop that feeds the pseudo-differential output's input 10.
  CDB_ATOM_NODE* out_ff = reg("out_ff", "FF", "OPATH/DDIO_OUT_FR", 397);
  host::netlist_builder::wire(out_ff, 10, pdo, 10);
  CDB_ATOM_OTERM* pdo_out = host::netlist_builder::output(pdo, 114);
  // The pseudo-differential output's 114 feeds the output buffer's data input 9.
  pdo_out->connect(host::netlist_builder::input(obuf, 9));
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), out_ff);
  // Usage 115 on that output: the search no longer reaches out_ff.
  pdo_out->set_usage(115);
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), nullptr);
  // Any flip-flop drives the output enable; one without a role is found but not mapped.
  CDB_ATOM_NODE* oe = reg("oe", "FF", "OEPATH/FF");
  // A flip-flop with no role on the buffer's output-enable input 22.
  host::netlist_builder::wire(oe, 10, obuf, 22);
  EXPECT_EQ(tbx_ioss_pad_oe_register(pad), oe);
  // The full bank is needed only for the map run below.
  full_bank();
  const auto record = record_of({pad});
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  // The flip-flop with no role gets no entry.
  EXPECT_THAT(targets(in(oe, 20)), IsEmpty());
  // The input flip-flop's data maps to ireg_din0.
  EXPECT_THAT(targets(in(ff, 20)), ElementsAre(block + "/xio_gpio_ireg:ireg_din0"));
}

// An output-enable register behind a pseudo-differential output is the one on the output's
// enable input, not on its data input; none when the buffer takes the output's usage-726 side.
TEST_F(zr_pad, an_output_enable_register_behind_a_pseudo_differential_output_drives_its_enable) {
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  host::netlist_builder::wire(reg("data_ff", "FF", "OPATH/FF", 397), 10, pdo, 10);
  CDB_ATOM_NODE* oe_ff = reg("oe_ff", "FF", "OEPATH/FF", 398);
  // oe_ff drives the pseudo-differential output's enable input 850; data_ff drives its data input
  // 10.
  host::netlist_builder::wire(oe_ff, 10, pdo, 850);
  // Index 1 of its output 114 feeds the buffer's enable input 22.
  CDB_ATOM_OTERM* pdo_oe = host::netlist_builder::output(pdo, 114, 1);
  pdo_oe->connect(host::netlist_builder::input(obuf, 22));
  EXPECT_EQ(tbx_ioss_pad_oe_register(pad), oe_ff);
  pdo_oe->set_usage(726);
  EXPECT_EQ(tbx_ioss_pad_oe_register(pad), nullptr);
}

// A data load of the input buffer with another role is no input register; logic that is no
// register drives the output buffer without being one, whatever role it carries.
TEST_F(zr_pad, atoms_of_another_kind_or_role_are_no_registers_of_the_pad) {
  // Output role 397 on an atom of the input path.
  host::netlist_builder::wire(ibuf, 114, reg("out_role", "FF", "IPATH/FF", 397), 20);
  EXPECT_EQ(tbx_ioss_pad_input_register(pad), nullptr);
  CDB_ATOM_NODE* logic = atom("logic", "LCELL");
  // A role on an atom of a non-register kind.
  logic->set_register_role(397);
  host::netlist_builder::wire(logic, 1, obuf, 9);
  host::netlist_builder::wire(logic, 2, obuf, 22);
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), nullptr);
  EXPECT_EQ(tbx_ioss_pad_oe_register(pad), nullptr);
}

// A second buffer on one side of the pad leaves that side without a register, not the other.
TEST_F(zr_pad, a_second_buffer_on_a_side_leaves_that_side_without_register) {
  CDB_ATOM_NODE* in_ff = reg("in_ff", "FF", "IPATH/FF", 396);
  host::netlist_builder::wire(ibuf, 114, in_ff, 20);
  CDB_ATOM_NODE* out_ff = reg("out_ff", "FF", "OPATH/FF", 397);
  host::netlist_builder::wire(out_ff, 10, obuf, 9);
  // A second IO_IBUF on pad port 1.
  host::netlist_builder::wire(pad, 1, atom("ibuf2", "IO_IBUF"), 10);
  EXPECT_EQ(tbx_ioss_pad_input_register(pad), nullptr);
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), out_ff);
  // A second IO_OBUF into pad port 2.
  host::netlist_builder::wire(atom("obuf2", "IO_OBUF"), 114, pad, 2);
  EXPECT_EQ(tbx_ioss_pad_output_register(pad), nullptr);
}

TEST_F(zr_pad, register_top_level_maps_use_location_ports_and_leave_an_unrouted_clock_alone) {
  const int at = own_location();
  CDB_ATOM_NODE* ff = atom_at("in_ff", "FF", wrapper + "GPIO_REG/IPATH/FF", at);
  ff->set_register_role(396);
  host::netlist_builder::wire(ibuf, 114, ff, 20);
  loaded(ff, 10);
  driven(ff, 7);
  driven(ff, 8);
  // Output 10 reaches the top through location port 514, and enable 8 through location port 8.
  r().path({r().out(at, 514), r().top("rx")});
  r().path({r().top("ena"), r().in(at, 8)});
  r().path({r().top("clk"), r().in(at, 7)});  // reachable, but the routed design does not lead there
  const auto record = record_of({pad});
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(targets(out(ff, 10), 1), ElementsAre(":rx"));
  EXPECT_THAT(targets(in(ff, 8), 1), ElementsAre(":ena"));
  // The clock has a top-level port on the route graph but gets no mapping, and no debug line
  // either.
  EXPECT_THAT(targets(in(ff, 7), 1), IsEmpty());
  EXPECT_THAT(debug_texts(), IsEmpty());
}

TEST_F(zr_pad, a_half_rate_ddio_input_maps_both_half_rate_registers_and_releases_no_half_rate_clock) {
  full_bank();
  // Input rate 4, the half rate.
  enum_attr(pad, 313, 4);
  CDB_ATOM_NODE* ddio = reg("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  CDB_ATOM_NODE* half_a = reg("half_a", "DDIO_IN", "IPATH/HR_A");
  CDB_ATOM_NODE* half_b = reg("half_b", "DDIO_IN", "IPATH/HR_B");
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  // High output 514 feeds half_a, and low output 513 feeds half_b.
  host::netlist_builder::wire(ddio, 514, half_a, 20);
  host::netlist_builder::wire(ddio, 513, half_b, 20);
  for (CDB_ATOM_NODE* a : {half_a, half_b}) loaded(a, 513);
  const auto record = record_of({pad});
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  // The full-rate DDIO's 514 goes to dout[1], half_a's data to hrate_in1, and half_b's 513 to
  // ireg_cdatain[0].
  EXPECT_THAT(targets(out(ddio, 514)), ElementsAre(block + "/xio_gpio_ireg/xio_gpio_ddio_in:dout[1]"));
  EXPECT_THAT(targets(in(half_a, 20)), ElementsAre(block + "/xio_gpio_ireg/xio_gpio_hrate_in1:din"));
  EXPECT_THAT(targets(out(half_b, 513)), ElementsAre(block + "/xio_gpio_ireg:ireg_cdatain[0]"));
  EXPECT_THAT(targets(reg(half_b, "ddio_in_hr")), ElementsAre(block + "/xio_gpio_ireg:hr_in_clk"));
  // At half rate the half-rate clocks are in use, so the DDIO releases none of them.
  EXPECT_THAT(targets(unreg(ddio)), IsEmpty());
  // Any other rate maps no data path.
  db = TBX_PORT_MAP_DB();
  // Rate 3.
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
  // Modes 4 and 2 choose the data pin, noe[0] or hrate_ereg_data respectively.
  for (const int mode : {4, 2}) {
    db = TBX_PORT_MAP_DB();
    enum_attr(pad, 315, mode);
    tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
    EXPECT_THAT(targets(in(oe, 20)),
                ElementsAre(block + "/xio_gpio_ereg/xio_gpio_oe_reg:" + (mode == 4 ? "noe[0]" : "hrate_ereg_data")));
    // In either mode, hr_out_clk is released while no DDIO drives the flip-flop.
    EXPECT_THAT(targets(unreg(oe)), ElementsAre(block + "/xio_gpio_ereg:hr_out_clk"));
  }
  // Frees input 20 so the DDIO can drive it.
  data->disconnect();
  CDB_ATOM_NODE* ddio = reg("ddio", "DDIO_OUT", "OEPATH/DDIO");
  host::netlist_builder::wire(ddio, 3, oe, 20);
  db = TBX_PORT_MAP_DB();
  tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), k_timing);
  EXPECT_THAT(targets(unreg(oe)), IsEmpty());
  // The DDIO binds hr_out_clk, and the flip-flop no longer releases it.
  EXPECT_THAT(targets(reg(ddio, "ddio_oe")), ElementsAre(block + "/xio_gpio_ereg:hr_out_clk"));
}

// Registers of the pad, each on a location of its own whose ports reach top-level ports
// named after the register and port ("<name>_i<port>", "<name>_o<port>").
class zr_gpio : public zr_pad {
 protected:
  void SetUp() override {
    zr_pad::SetUp();
    full_bank();
  }
  // Like reg() in zr_pad, places a register on a location of its own.
  CDB_ATOM_NODE* placed(const char* name, const char* kind, const char* site, int role = -1) {
    CDB_ATOM_NODE* made = atom_at(name, kind, wrapper + "GPIO_REG/" + site, own_location());
    if (role >= 0) made->set_register_role(role);
    return made;
  }
  // Inputs driven from the core and routed from the top level.
  void inputs(CDB_ATOM_NODE* reg, std::initializer_list<int> ports) {
    // Each port is driven and routed from top-level port <name>_i<port> to the location port with
    // the same number.
    for (const int port : ports) {
      driven(reg, port);
      r().path({r().top((reg->get_name() + "_i" + std::to_string(port)).c_str()), r().in(reg->get_location_index(), port)});
    }
  }
  // Location ports routed from the top level, whether or not the atom has such an input.
  void routed_inputs(CDB_ATOM_NODE* reg, std::initializer_list<int> ports) {
    // Makes no connection; used where the location port numbers differ from the atom's input
    // numbers.
    for (const int port : ports)
      r().path({r().top((reg->get_name() + "_i" + std::to_string(port)).c_str()), r().in(reg->get_location_index(), port)});
  }
  // Outputs that feed the core and reach the top level.
  void outputs(CDB_ATOM_NODE* reg, std::initializer_list<int> ports) {
    for (const int port : ports) {
      loaded(reg, port);
      // Each port is loaded and routed to <name>_o<port>.
      r().path({r().out(reg->get_location_index(), port), r().top((reg->get_name() + "_o" + std::to_string(port)).c_str())});
    }
  }
  // A DDIO register of the pad and its two half-rate registers, wired as a half-rate input
  // or output.
  struct halves {
    // The full-rate DDIO; a and b are the two half-rate registers.
    CDB_ATOM_NODE* reg;
    CDB_ATOM_NODE* a;
    CDB_ATOM_NODE* b;
  };
  halves ddio_in_halves() {
    const halves made{placed("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR"), placed("hra", "DDIO_IN", "IPATH/HR_A"),
                      placed("hrb", "DDIO_IN", "IPATH/HR_B")};
    // Buffer data goes into the DDIO, 514 to a and 513 to b, as the half-rate input tests expect.
    host::netlist_builder::wire(ibuf, 114, made.reg, 20);
    host::netlist_builder::wire(made.reg, 514, made.a, 20);
    host::netlist_builder::wire(made.reg, 513, made.b, 20);
    return made;
  }
  halves ddio_out_halves(const char* b_kind) {
    const halves made{placed("ddio", "DDIO_OUT", "OPATH/DDIO_OUT_FR"), placed("hra", "DDIO_OUT", "OPATH/HR_A"),
                      placed("hrb", b_kind, "OPATH/HR_B")};
    // DDIO output 3 goes to the buffer's data input 9; a feeds 559 and b feeds 558.
    host::netlist_builder::wire(made.reg, 3, obuf, 9);
    host::netlist_builder::wire(made.a, 3, made.reg, 559);
    host::netlist_builder::wire(made.b, 3, made.reg, 558);
    return made;
  }
  // The lines of inputs mapped to their routed top-level ports, port by port, and within a
  // port atom by atom.
  static void add_top_level_inputs(std::vector<std::string>& lines, std::initializer_list<const char*> ports,
                                   std::initializer_list<const char*> atoms) {
    // Port-major order: for each port, every atom in turn, each line ending in ' top'.
    for (const char* port : ports)
      for (const char* a : atoms)
        lines.push_back(std::string("map ") + a + " in" + port + "[0] :" + a + "_i" + port + " top");
  }
  std::vector<std::string> run(TBX_PORT_MAP_TYPE_ENUM type) {
    const auto record = record_of({pad});
    tbx_ioss_port_map_io_pad(pad->get_id(), record.get(), &db, d->model(), type);
    // Timing lines are relative to the register block; top-level lines take no prefix.
    return test::map_steps(db, *d, type == 1 ? "" : block);
  }
};

TEST_F(zr_gpio, a_full_rate_ddio_input_register_in_timing) {
  // Input rate 2, the full rate.
  enum_attr(pad, 313, 2);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  inputs(ddio, {7, 8, 73, 74});
  outputs(ddio, {514, 513});
  // Clock, data and both outputs go onto DDIO pins, then come the bind and the release of both
  // half-rate clocks. The control inputs 8, 73 and 74 map to their top-level ports even in the
  // timing map.
  EXPECT_THAT(run(k_timing),
              ElementsAre("map ddio in7[0] xio_gpio_ireg:fr_in_clk", "map ddio in20[0] xio_gpio_ireg:ireg_din0",
                          "map ddio out514[0] xio_gpio_ireg:ireg_cdatain[1]",
                          "map ddio out513[0] xio_gpio_ireg:ireg_cdatain[0]", "bind ddio ddio_in_fr xio_gpio_ireg:fr_in_clk",
                          "release ddio xio_gpio_ireg/xio_gpio_hrate_in0:hrate_clk",
                          "release ddio xio_gpio_ireg/xio_gpio_hrate_in1:hrate_clk", "map ddio in8[0] pio_1_2:ddio_i8",
                          "map ddio in73[0] pio_1_2:ddio_i73", "map ddio in74[0] pio_1_2:ddio_i74"));
}

TEST_F(zr_gpio, a_half_rate_ddio_input_register_in_timing) {
  enum_attr(pad, 313, 4);
  const halves ddio = ddio_in_halves();
  for (CDB_ATOM_NODE* a : {ddio.reg, ddio.a, ddio.b}) inputs(a, {7, 8, 73, 74});
  for (CDB_ATOM_NODE* a : {ddio.a, ddio.b}) outputs(a, {514, 513});
  // Per atom: ddio, then hra, then hrb. hra takes cdatain 3 and 1 and hrate_in1; hrb takes 2 and 0
  // and hrate_in0. The binds follow, then the controls port-major, with the half-rate registers
  // before the DDIO.
  EXPECT_THAT(run(k_timing),
              ElementsAre("map ddio in7[0] xio_gpio_ireg:fr_in_clk", "map ddio in20[0] xio_gpio_ireg:ireg_din0",
                          "map ddio out514[0] xio_gpio_ireg/xio_gpio_ddio_in:dout[1]",
                          "map ddio out513[0] xio_gpio_ireg/xio_gpio_ddio_in:dout[0]",
                          "map hra in7[0] xio_gpio_ireg:hr_in_clk", "map hra in20[0] xio_gpio_ireg/xio_gpio_hrate_in1:din",
                          "map hra out514[0] xio_gpio_ireg:ireg_cdatain[3]",
                          "map hra out513[0] xio_gpio_ireg:ireg_cdatain[1]", "map hrb in7[0] xio_gpio_ireg:hr_in_clk",
                          "map hrb in20[0] xio_gpio_ireg/xio_gpio_hrate_in0:din",
                          "map hrb out514[0] xio_gpio_ireg:ireg_cdatain[2]",
                          "map hrb out513[0] xio_gpio_ireg:ireg_cdatain[0]",
                          "bind ddio ddio_in_fr xio_gpio_ireg:fr_in_clk", "bind hra ddio_in_hr xio_gpio_ireg:hr_in_clk",
                          "bind hrb ddio_in_hr xio_gpio_ireg:hr_in_clk", "map hra in8[0] pio_1_2:hra_i8",
                          "map hrb in8[0] pio_1_2:hrb_i8", "map hra in73[0] pio_1_2:hra_i73",
                          "map hrb in73[0] pio_1_2:hrb_i73", "map hra in74[0] pio_1_2:hra_i74",
                          "map hrb in74[0] pio_1_2:hrb_i74", "map ddio in8[0] pio_1_2:ddio_i8",
                          "map ddio in73[0] pio_1_2:ddio_i73", "map ddio in74[0] pio_1_2:ddio_i74"));
}

TEST_F(zr_gpio, a_full_rate_ddio_output_register_in_timing) {
  enum_attr(pad, 314, 3);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_OUT", "OPATH/DDIO_OUT_FR");
  host::netlist_builder::wire(ddio, 3, obuf, 9);
  inputs(ddio, {7, 559, 558, 8, 73, 74});
  // The output side mirrors the input: 559 and 558 go onto iodout[1] and [0], and output 3 goes to
  // din.
  EXPECT_THAT(run(k_timing),
              ElementsAre("map ddio in7[0] xio_gpio_oreg:fr_out_clk", "map ddio in559[0] xio_gpio_oreg:iodout[1]",
                          "map ddio in558[0] xio_gpio_oreg:iodout[0]", "map ddio out3[0] xio_gpio_oreg:din",
                          "bind ddio ddio_out_fr xio_gpio_oreg:fr_out_clk",
                          "release ddio xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_0:hrate_clk",
                          "release ddio xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_1:hrate_clk",
                          "map ddio in8[0] pio_1_2:ddio_i8", "map ddio in73[0] pio_1_2:ddio_i73",
                          "map ddio in74[0] pio_1_2:ddio_i74"));
}

TEST_F(zr_gpio, a_half_rate_ddio_output_register_in_timing) {
  enum_attr(pad, 314, 4);
  const halves ddio = ddio_out_halves("FF");  // the second half-rate register may be of any kind
  inputs(ddio.reg, {7, 8, 73, 74});
  for (CDB_ATOM_NODE* a : {ddio.a, ddio.b}) inputs(a, {7, 559, 558, 8, 73, 74});
  // hra (on 559) takes iodout 3 and 1 and halfrate_oreg_ereg_1; hrb (on 558) takes iodout 2 and 0
  // and ereg_0.
  EXPECT_THAT(run(k_timing),
              ElementsAre("map ddio in7[0] xio_gpio_oreg:fr_out_clk",
                          "map ddio in559[0] xio_gpio_oreg/xio_gpio_ddio_out:din[1]",
                          "map ddio in558[0] xio_gpio_oreg/xio_gpio_ddio_out:din[0]",
                          "map ddio out3[0] xio_gpio_oreg:din", "map hra in7[0] xio_gpio_oreg:hr_out_clk",
                          "map hra in559[0] xio_gpio_oreg:iodout[3]", "map hra in558[0] xio_gpio_oreg:iodout[1]",
                          "map hra out3[0] xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_1:hrate_out_data",
                          "map hrb in7[0] xio_gpio_oreg:hr_out_clk", "map hrb in559[0] xio_gpio_oreg:iodout[2]",
                          "map hrb in558[0] xio_gpio_oreg:iodout[0]",
                          "map hrb out3[0] xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_0:hrate_out_data",
                          "bind ddio ddio_out_fr xio_gpio_oreg:fr_out_clk", "bind hra ddio_out_hr xio_gpio_oreg:hr_out_clk",
                          "bind hrb ddio_out_hr xio_gpio_oreg:hr_out_clk", "map hra in8[0] pio_1_2:hra_i8",
                          "map hrb in8[0] pio_1_2:hrb_i8", "map hra in73[0] pio_1_2:hra_i73",
                          "map hrb in73[0] pio_1_2:hrb_i73", "map hra in74[0] pio_1_2:hra_i74",
                          "map hrb in74[0] pio_1_2:hrb_i74", "map ddio in8[0] pio_1_2:ddio_i8",
                          "map ddio in73[0] pio_1_2:ddio_i73", "map ddio in74[0] pio_1_2:ddio_i74"));
}

// The three flip-flop sites: data, clock, the (empty) register binding, control pins, then
// the site's free half-rate clocks.
TEST_F(zr_gpio, the_flip_flop_registers_in_timing) {
  enum_attr(pad, 315, 3);
  CDB_ATOM_NODE* in_ff = placed("iff", "FF", "IPATH/FF", 396);
  host::netlist_builder::wire(ibuf, 114, in_ff, 20);
  loaded(in_ff, 10);
  CDB_ATOM_NODE* out_ff = placed("off", "FF", "OPATH/FF", 397);
  host::netlist_builder::wire(out_ff, 10, obuf, 9);
  CDB_ATOM_NODE* oe_ff = placed("eff", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe_ff, 10, obuf, 22);
  for (CDB_ATOM_NODE* a : {in_ff, out_ff, oe_ff}) {
    // Controls 8, 6, 1, 30 and 33 are driven on all three flip-flops; input 20 only on the output
    // and enable flip-flops, since the input flip-flop's 20 comes from the buffer.
    for (const int port : {7, 8, 6, 1, 30, 33}) driven(a, port);
    if (a != in_ff) driven(a, 20);
  }
  // '$' is replaced by the site; lines ending in 'e' (nce) also get the site's enable suffix.
  const std::vector<std::string> controls = {"in8[0] $:nce", "in6[0] $:naclr", "in1[0] $:naclr", "in30[0] $:nsclr",
                                             "in33[0] $:nsclr"};
  // Input site order: data, clock, output, then the bind with no register name.
  std::vector<std::string> expected = {"map iff in20[0] xio_gpio_ireg:ireg_din0", "map iff in7[0] xio_gpio_ireg:fr_in_clk",
                                       "map iff out10[0] xio_gpio_ireg:ireg_cdatain[1]", "bind iff xio_gpio_ireg:fr_in_clk"};
  const auto add_controls = [&](const char* atom_name, const char* site, const char* enable) {
    // Each template is copied, so replace does not change controls. For example, 'in8[0] $:nce'
    // with xio_gpio_oreg and 'out' becomes 'in8[0] xio_gpio_oreg:nceout'.
    for (std::string line : controls) {
      line.replace(line.find('$'), 1, site);
      if (line.back() == 'e') line += enable;
      expected.push_back(std::string("map ") + atom_name + " " + line);
    }
  };
  add_controls("iff", "xio_gpio_ireg", "in");
  // The output site binds its clock before mapping output 10. The enable site maps its clock,
  // binds it, maps output 10, then maps data to noe[0] under mode 3.
  for (const char* line : {"release iff xio_gpio_ireg/xio_gpio_hrate_in0:hrate_clk",
                           "release iff xio_gpio_ireg/xio_gpio_hrate_in1:hrate_clk",
                           "map off in20[0] xio_gpio_oreg:iodout[0]", "map off in7[0] xio_gpio_oreg:fr_out_clk",
                           "bind off xio_gpio_oreg:fr_out_clk", "map off out10[0] xio_gpio_oreg:din"})
    expected.push_back(line);
  add_controls("off", "xio_gpio_oreg", "out");
  for (const char* line : {"release off xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_0:hrate_clk",
                           "release off xio_gpio_oreg/xio_gpio_halfrate_oreg_ereg_1:hrate_clk",
                           "map eff in7[0] xio_gpio_ereg:fr_out_clk", "bind eff xio_gpio_ereg:fr_out_clk",
                           "map eff out10[0] xio_gpio_ereg:oeb", "map eff in20[0] xio_gpio_ereg/xio_gpio_oe_reg:noe[0]"})
    expected.push_back(line);
  add_controls("eff", "xio_gpio_ereg", "out");
  // The enable site releases hr_out_clk last, after its controls.
  expected.push_back("release eff xio_gpio_ereg:hr_out_clk");
  EXPECT_EQ(run(k_timing), expected);
}

// An output enable from a DDIO: the DDIO's map first, then the flip-flop's, which keeps the
// half-rate clock the DDIO bound.
TEST_F(zr_gpio, a_ddio_driven_output_enable_in_timing) {
  // Mode 2: the flip-flop's data comes from the DDIO's half-rate path.
  enum_attr(pad, 315, 2);
  CDB_ATOM_NODE* oe_ff = placed("eff", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe_ff, 10, obuf, 22);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_OUT", "OEPATH/DDIO");
  host::netlist_builder::wire(ddio, 3, oe_ff, 20);
  inputs(ddio, {7, 559, 558, 8, 73, 74});
  driven(oe_ff, 7);
  // The DDIO's lines come first: clock to hr_out_clk, both data inputs to noe bits, output 3, the
  // ddio_oe bind, then its controls. The flip-flop's lines follow; its data goes to
  // hrate_ereg_data, and it releases no hr_out_clk.
  EXPECT_THAT(run(k_timing),
              ElementsAre("map ddio in7[0] xio_gpio_ereg:hr_out_clk", "map ddio in559[0] xio_gpio_ereg:noe[0]",
                          "map ddio in558[0] xio_gpio_ereg:noe[1]",
                          "map ddio out3[0] xio_gpio_ereg/xio_gpio_halfrate_oreg_ereg:hrate_out_data",
                          "bind ddio ddio_oe xio_gpio_ereg:hr_out_clk", "map ddio in8[0] pio_1_2:ddio_i8",
                          "map ddio in73[0] pio_1_2:ddio_i73", "map ddio in74[0] pio_1_2:ddio_i74",
                          "map eff in7[0] xio_gpio_ereg:fr_out_clk", "bind eff xio_gpio_ereg:fr_out_clk",
                          "map eff out10[0] xio_gpio_ereg:oeb",
                          "map eff in20[0] xio_gpio_ereg/xio_gpio_oe_reg:hrate_ereg_data"));
}

// A DDIO input at half rate whose data output feeds no DDIO input has no second half-rate
// register: its data path is not mapped, in either map.
TEST_F(zr_gpio, a_half_rate_ddio_input_without_a_ddio_behind_it_maps_no_data_path) {
  enum_attr(pad, 313, 4);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  // A flip-flop, not a DDIO input, on the high output.
  host::netlist_builder::wire(ddio, 514, placed("hra", "FF", "IPATH/HR_A"), 20);
  host::netlist_builder::wire(ddio, 513, placed("hrb", "DDIO_IN", "IPATH/HR_B"), 20);
  inputs(ddio, {8});
  // Only the control input is mapped.
  EXPECT_THAT(run(k_timing), ElementsAre("map ddio in8[0] pio_1_2:ddio_i8"));
  db = TBX_PORT_MAP_DB();
  EXPECT_THAT(run(k_top), IsEmpty());
}

// A DDIO output at half rate whose high data comes from nothing, or from no DDIO output,
// has no first half-rate register: no data path is mapped, in either map.
TEST_F(zr_gpio, a_half_rate_ddio_output_without_a_ddio_before_it_maps_no_data_path) {
  enum_attr(pad, 314, 4);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_OUT", "OPATH/DDIO_OUT_FR");
  host::netlist_builder::wire(ddio, 3, obuf, 9);
  // Only the low half-rate register is present; 559 is unconnected.
  host::netlist_builder::wire(placed("hrb", "DDIO_OUT", "OPATH/HR_B"), 3, ddio, 558);
  inputs(ddio, {8});
  EXPECT_THAT(run(k_timing), ElementsAre("map ddio in8[0] pio_1_2:ddio_i8"));
  // A flip-flop on 559 does not count either.
  host::netlist_builder::wire(placed("hra", "FF", "OPATH/HR_A"), 10, ddio, 559);
  db = TBX_PORT_MAP_DB();
  EXPECT_THAT(run(k_timing), ElementsAre("map ddio in8[0] pio_1_2:ddio_i8"));
  db = TBX_PORT_MAP_DB();
  EXPECT_THAT(run(k_top), IsEmpty());
}

// The first half-rate register of a DDIO input is the last load of its high output; the
// second comes when some load is the data input of a DDIO input, not any other of its inputs.
TEST_F(zr_gpio, a_half_rate_ddio_input_takes_the_last_load_of_its_high_output) {
  enum_attr(pad, 313, 4);
  const halves ddio = ddio_in_halves();
  // A third load of 514, on its clock port 7, connected last.
  host::netlist_builder::wire(ddio.reg, 514, placed("last", "DDIO_IN", "IPATH/LAST"), 7);
  std::vector<std::string> lines = run(k_timing);
  // The last load is taken as the first half-rate register even though it is fed on port 7; hra is
  // not taken.
  EXPECT_THAT(lines, Contains("bind last ddio_in_hr xio_gpio_ireg:hr_in_clk"));
  EXPECT_THAT(lines, Contains("bind hrb ddio_in_hr xio_gpio_ireg:hr_in_clk"));
  EXPECT_THAT(lines, Not(Contains("bind hra ddio_in_hr xio_gpio_ireg:hr_in_clk")));
  // Once hra's data input is disconnected, no load of 514 sits on a DDIO data input.
  ddio.a->get_input_term_by_type(DB_INPUT_PORT_TYPE{20}, 0)->disconnect();
  db = TBX_PORT_MAP_DB();
  lines = run(k_timing);
  EXPECT_THAT(lines, Not(Contains("bind last ddio_in_hr xio_gpio_ireg:hr_in_clk")));
  // Without such a load, even the full-rate register is not bound.
  EXPECT_THAT(lines, Not(Contains("bind ddio ddio_in_fr xio_gpio_ireg:fr_in_clk")));
}

// Nor has a DDIO input at half rate without a high output.
TEST_F(zr_gpio, a_half_rate_ddio_input_without_its_high_output_maps_no_data_path) {
  enum_attr(pad, 313, 4);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  EXPECT_THAT(run(k_timing), IsEmpty());
}

// A register port whose route reaches no top-level port keeps its entry and says so; a
// clock that is not connected is looked for all the same.
TEST_F(zr_gpio, register_ports_that_reach_no_top_level_port_are_debug_lines) {
  enum_attr(pad, 313, 2);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  host::netlist_builder::wire(ibuf, 114, ddio, 20);
  // Output 514 and enable 8 are connected, and their location ports exist without routes.
  loaded(ddio, 514);
  driven(ddio, 8);
  const int data = r().out(ddio->get_location_index(), 514);
  const int enable = r().in(ddio->get_location_index(), 8);
  CDB_ATOM_NODE* out_ff = placed("off", "FF", "OPATH/FF", 397);
  host::netlist_builder::wire(out_ff, 10, obuf, 9);
  // The output flip-flop's clock has a location port, but the clock input is not connected.
  const int clock = r().in(out_ff->get_location_index(), 7);
  // Only the output flip-flop's output 10 is unmapped; the ports that were searched for keep their
  // entries.
  EXPECT_THAT(run(k_top), ElementsAre("unmap off out10[0]"));
  const std::string text = "Cannot find a fanin at top level BLC port to port map to for ddio/FF.  RE gid = ";
  // One line per failed search, each with the route node id: DDIO data, DDIO enable, flip-flop
  // clock.
  EXPECT_THAT(debug_texts(), ElementsAre(text + std::to_string(data), text + std::to_string(enable),
                                         text + std::to_string(clock)));
}

// The routed design's source of a register input comes before the route graph's.
TEST_F(zr_gpio, register_inputs_take_the_routed_source_before_the_route_graph) {
  enum_attr(pad, 315, 2);
  CDB_ATOM_NODE* in_ff = placed("iff", "FF", "IPATH/FF", 396);
  host::netlist_builder::wire(ibuf, 114, in_ff, 20);
  CDB_ATOM_NODE* oe_ff = placed("eff", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe_ff, 10, obuf, 22);
  for (CDB_ATOM_NODE* a : {in_ff, oe_ff}) {
    const int port = r().in(a->get_location_index(), 8);
    // Each flip-flop's port 8 gets both a route-graph path to <name>_graph and a routed source
    // <name>_routed.
    r().path({r().top((a->get_name() + "_graph").c_str()), port});
    routed(r().top((a->get_name() + "_routed").c_str()), port);
    driven(a, 8);
  }
  // The routed names are the ones mapped, and eff's output 10 is unmapped.
  EXPECT_THAT(run(k_top),
              ElementsAre("map iff in8[0] :iff_routed top", "map eff in8[0] :eff_routed top", "unmap eff out10[0]"));
}

// At the top level a DDIO at a rate neither full nor half maps nothing, though its
// half-rate registers are there.
TEST_F(zr_gpio, ddio_registers_at_another_rate_map_nothing_at_the_top_level) {
  enum_attr(pad, 313, 3);
  enum_attr(pad, 314, 5);
  const halves in_ddio = ddio_in_halves();
  for (CDB_ATOM_NODE* a : {in_ddio.reg, in_ddio.a, in_ddio.b}) inputs(a, {8});
  CDB_ATOM_NODE* out_ddio = placed("oddio", "DDIO_OUT", "OPATH/DDIO_OUT_FR");
  host::netlist_builder::wire(out_ddio, 3, obuf, 9);
  host::netlist_builder::wire(placed("ohra", "DDIO_OUT", "OPATH/HR_A"), 3, out_ddio, 559);
  host::netlist_builder::wire(placed("ohrb", "DDIO_OUT", "OPATH/HR_B"), 3, out_ddio, 558);
  inputs(out_ddio, {8});
  EXPECT_THAT(run(k_top), IsEmpty());
}

TEST_F(zr_gpio, ddio_registers_at_the_top_level) {
  enum_attr(pad, 313, 2);
  enum_attr(pad, 314, 3);
  CDB_ATOM_NODE* in_ddio = placed("iddio", "DDIO_IN", "IPATH/DDIO_IN_FR");
  host::netlist_builder::wire(ibuf, 114, in_ddio, 20);
  inputs(in_ddio, {8, 73, 74, 7});
  outputs(in_ddio, {514, 513});
  CDB_ATOM_NODE* out_ddio = placed("oddio", "DDIO_OUT", "OPATH/DDIO_OUT_FR");
  host::netlist_builder::wire(out_ddio, 3, obuf, 9);
  inputs(out_ddio, {559, 558, 8, 73, 74, 7});
  // Input DDIO: outputs first, then 8, 73, 74, 7. Output DDIO: 559, 558, then the same four, then
  // output 3 unmapped.
  EXPECT_THAT(run(k_top),
              ElementsAre("map iddio out514[0] :iddio_o514 top", "map iddio out513[0] :iddio_o513 top",
                          "map iddio in8[0] :iddio_i8 top", "map iddio in73[0] :iddio_i73 top",
                          "map iddio in74[0] :iddio_i74 top", "map iddio in7[0] :iddio_i7 top",
                          "map oddio in559[0] :oddio_i559 top", "map oddio in558[0] :oddio_i558 top",
                          "map oddio in8[0] :oddio_i8 top", "map oddio in73[0] :oddio_i73 top",
                          "map oddio in74[0] :oddio_i74 top", "map oddio in7[0] :oddio_i7 top",
                          "unmap oddio out3[0]"));
}

TEST_F(zr_gpio, half_rate_ddio_input_at_the_top_level) {
  enum_attr(pad, 313, 4);
  const halves ddio = ddio_in_halves();
  for (CDB_ATOM_NODE* a : {ddio.reg, ddio.a, ddio.b}) inputs(a, {8, 73, 74, 7});
  for (CDB_ATOM_NODE* a : {ddio.a, ddio.b}) outputs(a, {514, 513});
  // Outputs come port-major over hra and hrb; the DDIO's own outputs are unmapped later.
  std::vector<std::string> expected = {"map hra out514[0] :hra_o514 top", "map hrb out514[0] :hrb_o514 top",
                                       "map hra out513[0] :hra_o513 top", "map hrb out513[0] :hrb_o513 top"};
  add_top_level_inputs(expected, {"8", "73", "74", "7"}, {"hra", "hrb", "ddio"});
  // Last, the internal connections are unmapped: the DDIO's two outputs and the data inputs of all
  // three registers.
  for (const char* line : {"unmap ddio out514[0]", "unmap ddio out513[0]", "unmap hra in20[0]", "unmap hrb in20[0]",
                           "unmap ddio in20[0]"})
    expected.push_back(line);
  EXPECT_EQ(run(k_top), expected);
}

TEST_F(zr_gpio, half_rate_ddio_output_at_the_top_level) {
  enum_attr(pad, 314, 4);
  const halves ddio = ddio_out_halves("DDIO_OUT");
  inputs(ddio.reg, {8, 73, 74, 7});
  for (CDB_ATOM_NODE* a : {ddio.a, ddio.b}) inputs(a, {559, 558, 8, 73, 74, 7});
  std::vector<std::string> expected;
  // The half-rate registers' inputs first, then the DDIO's four, then the internal links unmapped.
  add_top_level_inputs(expected, {"559", "558", "8", "73", "74", "7"}, {"hra", "hrb"});
  add_top_level_inputs(expected, {"8", "73", "74", "7"}, {"ddio"});
  for (const char* line : {"unmap ddio in559[0]", "unmap ddio in558[0]", "unmap hra out3[0]", "unmap hrb out3[0]",
                           "unmap ddio out3[0]"})
    expected.push_back(line);
  EXPECT_EQ(run(k_top), expected);
}

// The flip-flops' pairs of location port and atom input; their order is free.
TEST_F(zr_gpio, flip_flop_registers_at_the_top_level) {
  enum_attr(pad, 315, 4);
  CDB_ATOM_NODE* in_ff = placed("iff", "FF", "IPATH/FF", 396);
  host::netlist_builder::wire(ibuf, 114, in_ff, 20);
  loaded(in_ff, 10);
  r().path({r().out(in_ff->get_location_index(), 514), r().top("iff_o514")});
  CDB_ATOM_NODE* out_ff = placed("off", "FF", "OPATH/FF", 397);
  host::netlist_builder::wire(out_ff, 10, obuf, 9);
  for (CDB_ATOM_NODE* a : {in_ff, out_ff}) {
    for (const int port : {8, 6, 30, 7}) driven(a, port);
    // Location ports 8, 73, 74, 7 and 558 are routed. Per the expected lines, 73 and 74 carry atom
    // inputs 6 and 30, and 558 carries the output flip-flop's 20.
    routed_inputs(a, {8, 73, 74, 7, 558});
  }
  driven(out_ff, 20);
  CDB_ATOM_NODE* oe_ff = placed("eff", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe_ff, 10, obuf, 22);
  inputs(oe_ff, {20, 8, 6, 30, 7});
  const std::vector<std::string> lines = run(k_top);
  // The clocks (7) have no routed source and are left alone.
  ASSERT_EQ(lines.size(), 15u) << ::testing::PrintToString(lines);
  // iff's output 10 reaches the top through location port 514.
  EXPECT_EQ(lines[0], "map iff out10[0] :iff_o514 top");
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
              ::testing::UnorderedElementsAre("map iff in8[0] :iff_i8 top", "map iff in6[0] :iff_i73 top",
                                              "map iff in30[0] :iff_i74 top"));
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 4, lines.begin() + 8),
              ::testing::UnorderedElementsAre("map off in8[0] :off_i8 top", "map off in20[0] :off_i558 top",
                                              "map off in6[0] :off_i73 top", "map off in30[0] :off_i74 top"));
  // The enable flip-flop uses same-numbered location ports, clock 7 included, in a fixed order.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 8, lines.end()),
              ElementsAre("unmap off out10[0]", "map eff in20[0] :eff_i20 top", "map eff in8[0] :eff_i8 top",
                          "map eff in6[0] :eff_i6 top", "map eff in30[0] :eff_i30 top", "map eff in7[0] :eff_i7 top",
                          "unmap eff out10[0]"));
}

TEST_F(zr_gpio, output_enables_at_the_top_level) {
  enum_attr(pad, 315, 2);  // the flip-flop's data is not mapped
  CDB_ATOM_NODE* oe_ff = placed("eff", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe_ff, 10, obuf, 22);
  CDB_ATOM_NODE* ddio = placed("ddio", "DDIO_OUT", "OEPATH/DDIO");
  host::netlist_builder::wire(ddio, 3, oe_ff, 20);
  inputs(ddio, {559, 558, 8, 73, 74, 7});
  inputs(oe_ff, {8, 6, 30, 7});
  // Mode 2: eff's input 20 is unmapped rather than mapped to the top level.
  EXPECT_THAT(run(k_top),
              ElementsAre("map ddio in559[0] :ddio_i559 top", "map ddio in558[0] :ddio_i558 top",
                          "map ddio in8[0] :ddio_i8 top", "map ddio in73[0] :ddio_i73 top",
                          "map ddio in74[0] :ddio_i74 top", "map ddio in7[0] :ddio_i7 top", "unmap ddio out3[0]",
                          "unmap eff in20[0]", "map eff in8[0] :eff_i8 top", "map eff in6[0] :eff_i6 top",
                          "map eff in30[0] :eff_i30 top", "map eff in7[0] :eff_i7 top", "unmap eff out10[0]"));
}

// Mode 3 takes the output-enable flip-flop's data to the top level, as mode 4 does.
TEST_F(zr_gpio, an_output_enable_of_mode_3_maps_its_data_at_the_top_level) {
  enum_attr(pad, 315, 3);
  CDB_ATOM_NODE* oe_ff = placed("eff", "FF", "OEPATH/FF", 398);
  host::netlist_builder::wire(oe_ff, 10, obuf, 22);
  inputs(oe_ff, {20, 8, 6, 30, 7});
  EXPECT_THAT(run(k_top), ElementsAre("map eff in20[0] :eff_i20 top", "map eff in8[0] :eff_i8 top",
                                      "map eff in6[0] :eff_i6 top", "map eff in30[0] :eff_i30 top",
                                      "map eff in7[0] :eff_i7 top", "unmap eff out10[0]"));
}

TEST(zr_gpio_path, the_register_block_drops_the_last_two_levels_and_keeps_the_wrapper_apart) {
  // '__' separates levels, the last two levels (X and Y) are dropped, and the result is
  // lower-cased.
  EXPECT_THAT(tbx_ioss_gpio_register_path("A__GPIO_WRAPPER_1__X__Y"), ElementsAre("a", "gpio_wrapper_1"));
  // The two '/' levels IPATH and DDIO_IN_FR are dropped. The '___' split leaves ioereg_top_5_ with
  // its trailing underscore, and gpio_reg stays.
  EXPECT_THAT(tbx_ioss_gpio_register_path("X2__U1_0__X0__IOEREG_TOP_5___GPIO_WRAPPER_1__GPIO_REG/IPATH/DDIO_IN_FR"),
              ElementsAre("x2", "u1_0", "x0", "ioereg_top_5_", "gpio_wrapper_1", "gpio_reg"));
  EXPECT_THAT(tbx_ioss_gpio_register_path("A/B"), IsEmpty());
}

}  // namespace
