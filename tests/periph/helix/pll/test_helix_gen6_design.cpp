// HELIX_GEN6's design model: IOPLL cells, their links, requirements and restrictions; and
// the whole sample through the host's registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/netlist/cga.h"
#include "host/periphery/logdb.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace periph = host::periph;

// Link texts in the order the design holds its links.
std::vector<std::string> link_texts(const FPP_DESIGN& design) {
  std::vector<std::string> out;
  for (const FPP_LINK* l : design.links()) out.push_back(l->text());
  return out;
}

// Every restriction on the cell as "port target", CORE_ROUTING included, in the order they were
// added.
std::vector<std::string> restriction_texts(const FPP_CELL* cell) {
  std::vector<std::string> out;
  for (const auto& r : cell->port_restrictions()) out.push_back(r.port.text() + " " + r.target.text());
  return out;
}

std::vector<std::string> requirement_texts(const FPP_CELL* cell) {
  std::vector<std::string> out;
  for (const auto& r : cell->requirements()) out.push_back(r.text());
  return out;
}

class helix_gen6_design : public test::helix_gen6_test {
 protected:
  // Looks the cell up by the atom's id; the result can be null when no cell was made, which tests
  // check with ASSERT_NE.
  FPP_CELL* cell(const CDB_ATOM_NODE* atom) const { return design.cell_with_payload(atom->get_id()); }
  FPP_CELL* cell(const char* name) { return cell(netlist().find_atom(name)); }
  // Must run before create_design: links are made only to buffers whose cells sit inside IO
  // clusters.
  void io_cells() { periph::create_io_cells(design, netlist()); }
};

TEST_F(helix_gen6_design, pin_fed_refclks_and_feedback_become_links) {
  const periph::pin clk = build().input_pin("clk");
  const periph::pin fb = build().input_pin("fb");
  CDB_ATOM_NODE* pll = build().iopll("pll");
  periph::design_builder::refclk(pll, 0, clk.buffer);
  // The same buffer feeds reference clocks 0 and 2, which gives two links and two requirements on
  // one cluster.
  periph::design_builder::refclk(pll, 2, clk.buffer);
  periph::design_builder::feedback(pll, fb.buffer);
  io_cells();
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);

  EXPECT_TRUE(make_module().create_design());
  ASSERT_NE(cell(pll), nullptr);
  EXPECT_STREQ(cell(pll)->type().cname(), "IOPLL");
  EXPECT_THAT(link_texts(design),
              ElementsAre("clk.OPORT_BUFFEROUT -> pll.DB_IPORT_3164[0]", "clk.OPORT_BUFFEROUT -> pll.DB_IPORT_3164[2]",
                          "fb.OPORT_BUFFEROUT -> pll.DB_IPORT_14282[0]"));
  const FPP_CELL* clk_cluster = cell("clk_ibuf")->parent();
  // One IOPLL_REFCLK_PIN requirement is added per reference-clock link, so the cluster holding clk
  // gets two. The feedback pin's cluster gets none.
  EXPECT_THAT(requirement_texts(clk_cluster),
              ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)", "IOPLL_REFCLK_PIN = NULL (1, 0)"));
  EXPECT_THAT(requirement_texts(cell("fb_ibuf")->parent()), IsEmpty());
  EXPECT_THAT(requirement_texts(cell(pll)), ElementsAre("USEABLE_IOPLL = NULL (1, 0)"));
  EXPECT_THAT(restriction_texts(cell(pll)), IsEmpty());
  // Debug level 2 for HELIX is what makes this count message appear.
  EXPECT_THAT(debug_texts(), ElementsAre("HELIX_GEN6: Created 1 cells from IOPLL atoms"));
}

// The pin's buffer drives the black box, whose port inside drives the IOPLL: the link
// follows the signal to its source across the boundary.
TEST_F(helix_gen6_design, refclk_and_feedback_sources_are_found_across_hierarchy) {
  constexpr int k_box_in = 1, k_box_out = 2;
  const periph::pin clk = build().input_pin("clk");
  const periph::pin fb = build().input_pin("fb");
  host::netlist_builder top(netlist());
  CDB_ATOM_BLACKBOX* box = top.blackbox("box");
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* port = inside.atom("port");
  CDB_ATOM_NODE* pll = periph::design_builder(*box->get_child_netlist()).iopll("pll");
  for (int i = 0; i < 2; ++i) {
    // Buffer i drives box input index i, and the boundary ties that input to the inner port's
    // output index i: clk goes in on index 0, fb on index 1.
    host::netlist_builder::wire(i == 0 ? clk.buffer : fb.buffer, k_oport_buffer_data, box, k_box_in, 0, i);
    host::netlist_builder::boundary(host::netlist_builder::input(box, k_box_in, i),
                                    host::netlist_builder::output(port, k_box_out, i));
  }
  // Inner output 0 (from clk) drives reference clock 1, and inner output 1 (from fb) drives the
  // feedback input. The links name the outer buffers, not the inner port.
  host::netlist_builder::wire(port, k_box_out, pll, k_iport_refclk, 0, 1);
  host::netlist_builder::wire(port, k_box_out, pll, k_iport_feedback, 1, 0);
  io_cells();

  EXPECT_TRUE(make_module().create_design());
  EXPECT_THAT(link_texts(design), ElementsAre("clk.OPORT_BUFFEROUT -> pll.DB_IPORT_3164[1]",
                                              "fb.OPORT_BUFFEROUT -> pll.DB_IPORT_14282[0]"));
  EXPECT_THAT(requirement_texts(cell("clk_ibuf")->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
}

TEST_F(helix_gen6_design, core_fed_refclk_gets_no_link_but_core_routing_on_every_input) {
  // The second argument of iopll is the compensation mode, here 6.
  CDB_ATOM_NODE* pll = build().iopll("pll", 6);
  periph::design_builder::refclk(pll, 0, build().core_register("core"));
  io_cells();
  EXPECT_TRUE(make_module().create_design());
  EXPECT_THAT(link_texts(design), IsEmpty());
  // A core driver on reference clock 0 alone puts CORE_ROUTING on all four indices, 0 to 3, of
  // that input.
  EXPECT_THAT(restriction_texts(cell(pll)),
              ElementsAre("DB_IPORT_3164[0] CORE_ROUTING", "DB_IPORT_3164[1] CORE_ROUTING",
                          "DB_IPORT_3164[2] CORE_ROUTING", "DB_IPORT_3164[3] CORE_ROUTING"));
}

TEST_F(helix_gen6_design, only_drivers_and_destinations_inside_io_clusters_are_linked) {
  CDB_ATOM_NODE* up = build().iopll("pll_up");
  CDB_ATOM_NODE* down = build().iopll("pll_down");
  const periph::pin clk = build().input_pin("clk");
  const periph::pin fb = build().input_pin("fb");
  const periph::pin out = build().output_pin("out");
  // The upstream IOPLL's cell has no parent, so this reference clock is not linked.
  periph::design_builder::refclk(down, 1, up);  // a cascade: the driver's cell has no parent
  periph::design_builder::refclk(down, 2, clk.buffer);
  periph::design_builder::feedback(down, fb.buffer);
  periph::design_builder::extclk(down, 0, out.buffer);
  periph::design_builder::extclk(down, 1, build().core_register("ext_load"));  // a destination without a cell
  CDB_ATOM_NODE* side = build().iopll("pll_side");
  periph::design_builder::feedback(side, up);
  // The buffers' cells sit in a bank cell, not in an IO cluster.
  FPP_CELL* bank = design.create_cell(sym("IO_BANK"), FPP_NO_PAYLOAD, "bank");
  for (const CDB_ATOM_NODE* buffer : {clk.buffer, fb.buffer, out.buffer})
    bank->add_child(design.create_cell(sym("IO_IBUF"), buffer->get_id(), buffer->get_name()));
  EXPECT_TRUE(make_module().create_design());
  // No link is made, and with no links the bank gets no requirements and neither IOPLL gets
  // restrictions, not even ALL_EXTCLK.
  EXPECT_THAT(link_texts(design), IsEmpty());
  EXPECT_THAT(requirement_texts(bank), IsEmpty());
  EXPECT_THAT(restriction_texts(cell(down)), IsEmpty());
  EXPECT_THAT(restriction_texts(cell(side)), IsEmpty());
}

// One family/mode combination for the external-clock rule; `restrictions` is the expected
// ALL_EXTCLK count for each linked destination.
struct extclk_case {
  const char* name;
  int family;
  int compensation_mode;
  int feedback_mode;
  bool skip_setting;
  int restrictions;  // per destination
};
void PrintTo(const extclk_case& c, std::ostream* os) { *os << c.name; }

// Compensation mode 7 is exempt in families 15 and 54 but not in 28. Feedback mode 3 is exempt
// only in 28. The skip setting removes the rule in every family.
const extclk_case k_extclk_cases[] = {
    {"family_15_normal", 15, 1, 0, false, 1},     {"family_15_exempt_compensation", 15, 7, 3, false, 0},
    {"family_54_exempt_compensation", 54, 7, 0, false, 0}, {"family_28_compensation_not_exempt", 28, 7, 0, false, 1},
    {"family_28_exempt_feedback", 28, 1, 3, false, 0},     {"skip_setting", 15, 1, 0, true, 0},
    // Families 15 and 54 look at the compensation mode only.
    {"family_15_feedback_not_exempt", 15, 1, 3, false, 1}, {"family_54_feedback_not_exempt", 54, 1, 3, false, 1},
};

class extclk_restrictions : public helix_gen6_design, public ::testing::WithParamInterface<extclk_case> {};

TEST_P(extclk_restrictions, one_link_per_destination_cluster_and_all_extclk_unless_exempt) {
  const extclk_case& p = GetParam();
  use_family(p.family);
  if (p.skip_setting) setting("helix_skip_removing_extclk_test", "on");
  CDB_ATOM_NODE* pll = build().iopll("pll", p.compensation_mode, p.feedback_mode);
  const periph::pin out0 = build().output_pin("out0");
  const periph::pin out1 = build().output_pin("out1");
  periph::design_builder::extclk(pll, 1, out0.buffer);
  periph::design_builder::extclk(pll, 1, out1.buffer);
  io_cells();
  EXPECT_TRUE(make_module().create_design());
  // Each output pin is its own destination cluster, so one output index fans out into two links.
  EXPECT_THAT(link_texts(design), ElementsAre("pll.DB_OPORT_14856[1] -> out0.DB_OPORT_14856[0]",
                                              "pll.DB_OPORT_14856[1] -> out1.DB_OPORT_14856[0]"));
  // Two destinations times the per-destination count. For example, 1 gives two identical
  // ALL_EXTCLK entries, and 0 gives none.
  std::vector<std::string> expected(static_cast<std::size_t>(2 * p.restrictions), "DB_OPORT_14856[1] ALL_EXTCLK");
  EXPECT_EQ(restriction_texts(cell(pll)), expected);
}

INSTANTIATE_TEST_SUITE_P(all, extclk_restrictions, ::testing::ValuesIn(k_extclk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct rotation_case {
  const char* name;
  bool outclk;
  bool other;
  std::vector<std::string> ports;
};
void PrintTo(const rotation_case& c, std::ostream* os) { *os << c.name; }

// Builds the expected restriction texts. Each (port, index) pair becomes an output-port text
// followed by " SOURCE_ROTATOR".
std::vector<std::string> ports(std::initializer_list<std::pair<int, int>> list) {
  std::vector<std::string> out;
  for (auto [port, index] : list) out.push_back(test::helix_gen6_test::oport(port, index).text() + " SOURCE_ROTATOR");
  return out;
}

// Thirteen restrictions with the outclk flag and six with the other flag. The pairs on ports 14862
// and 4388 appear in both lists.
const rotation_case k_rotation_cases[] = {
    {"both_off", false, false, {}},
    {"outclk",
     true,
     false,
     ports({{4550, 0}, {4550, 1}, {4550, 2}, {4550, 3}, {4550, 4}, {4550, 5}, {4550, 6}, {4550, 7}, {4550, 8},
            {14862, 0}, {4388, 0}, {14862, 1}, {4388, 1}})},
    {"other", false, true, ports({{14862, 0}, {4388, 0}, {14856, 0}, {14862, 1}, {4388, 1}, {14856, 1}})},
};

class rotation_restrictions : public helix_gen6_design, public ::testing::WithParamInterface<rotation_case> {};

TEST_P(rotation_restrictions, disabled_outputs_are_kept_on_their_source) {
  CDB_ATOM_NODE* pll = build().iopll("pll");
  HELIX_GEN6& m = make_module();
  // The flags are set before create_design; it is create_design that adds the SOURCE_ROTATOR
  // restrictions.
  m.set_disable_oport_rotation(GetParam().outclk, GetParam().other);
  EXPECT_TRUE(m.create_design());
  EXPECT_EQ(restriction_texts(cell(pll)), GetParam().ports);
}

INSTANTIATE_TEST_SUITE_P(all, rotation_restrictions, ::testing::ValuesIn(k_rotation_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(helix_gen6_design, both_rotation_flags_restrict_lvds_and_loaden_twice) {
  CDB_ATOM_NODE* pll = build().iopll("pll");
  HELIX_GEN6& m = make_module();
  m.set_disable_oport_rotation(true, true);
  EXPECT_TRUE(m.create_design());
  // 13 + 6 = 19: with both flags on, the four ports common to both lists are restricted twice.
  EXPECT_EQ(cell(pll)->port_restrictions().size(), 19u);
}

// A later generation that links its reference-clock inputs its own way.
class own_refclk_gen6 : public HELIX_GEN6 {
 public:
  void connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index) override {
    calls.push_back(iopll->get_name() + ":" + std::to_string(refclk_index));
  }
  std::vector<std::string> calls;
};

TEST_F(helix_gen6_design, reference_clock_inputs_are_connected_through_the_virtual) {
  const periph::pin clk = build().input_pin("clk");
  const periph::pin fb = build().input_pin("fb");
  CDB_ATOM_NODE* first = build().iopll("pll_a");
  CDB_ATOM_NODE* second = build().iopll("pll_b");
  periph::design_builder::refclk(first, 0, clk.buffer);
  periph::design_builder::feedback(second, fb.buffer);
  io_cells();
  // Instead of using make_module, the module is wired by hand: the device is made current, then
  // the device and design are set before create_design.
  periph::make_current(dev());
  own_refclk_gen6 m;
  m.set_device(&dev().fpp);
  m.set_design(&design);
  EXPECT_TRUE(m.create_design());
  // The hook is called for indices 0 to 3 of each IOPLL in design order, whether or not an index
  // is driven.
  EXPECT_THAT(m.calls, ElementsAre("pll_a:0", "pll_a:1", "pll_a:2", "pll_a:3", "pll_b:0", "pll_b:1", "pll_b:2",
                                   "pll_b:3"));
  // Feedback is still linked by the base code; only the reference-clock link is gone.
  EXPECT_THAT(link_texts(design), ElementsAre("fb.OPORT_BUFFEROUT -> pll_b.DB_IPORT_14282[0]"));
  EXPECT_THAT(requirement_texts(cell(first)), ElementsAre("USEABLE_IOPLL = NULL (1, 0)"));
}

TEST_F(helix_gen6_design, a_design_without_iopll_makes_no_cells) {
  build().input_pin("clk");
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  EXPECT_TRUE(make_module().create_design());
  EXPECT_TRUE(design.cells().empty());
  EXPECT_THAT(debug_texts(), ElementsAre("HELIX_GEN6: Created 0 cells from IOPLL atoms"));
}

// Each call checks its own precondition and stops with an internal error named after it.
TEST_F(helix_gen6_design, broken_invariants_are_internal_errors) {
  const periph::pin clk = build().input_pin("clk");
  const periph::pin out = build().output_pin("out");
  // With no attributes and no cell, every step that looks up the IOPLL's cell fails.
  CDB_ATOM_NODE* bare = host::netlist_builder(netlist()).atom("bare", "IOPLL");  // no attributes, no cell
  periph::design_builder::refclk(bare, 0, clk.buffer);
  periph::design_builder::extclk(bare, 0, out.buffer);
  io_cells();
  HELIX_GEN6& m = make_module();
  auto text_of = [](auto&& fn) { return test::expect_internal_error(fn).text; };
  EXPECT_EQ(text_of([&] { m.connect_refclk_input(nullptr, 0); }), "iopll != NULL");
  EXPECT_EQ(text_of([&] { m.connect_refclk_input(bare, 0); }), "destination_cell != NULL");
  EXPECT_EQ(text_of([&] { m.connect_extclk_output(bare, 0); }), "source_cell != NULL");
  EXPECT_EQ(text_of([&] { m.restrict_disabled_oport_rotation(bare); }), "pll_cell != NULL");
  EXPECT_EQ(text_of([&] { m.add_useable_iopll_requirements(); }), "iopll_cell != NULL");
  // With the cell in place, the checks that come after the cell lookup are reached.
  design.create_cell(sym("IOPLL"), bare->get_id(), "bare");
  EXPECT_EQ(text_of([&] { m.connect_refclk_input(bare, 1); }), "enum_valid");
  EXPECT_EQ(text_of([&] { m.connect_extclk_output(bare, 0); }),
            "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_PLL_COMPENSATION_MODE, &compensation_mode)");
  module->set_design(nullptr);
  EXPECT_EQ(text_of([&] { module->create_design(); }), "m_fpp_design != NULL");
  // Even after these internal errors, every profile bin was closed again.
  EXPECT_TRUE(host::profile::open_bins().empty());
}

TEST_F(helix_gen6_design, unreadable_feedback_mode_outside_families_15_and_54) {
  use_family(28);
  const periph::pin out = build().output_pin("out");
  CDB_ATOM_NODE* bare = host::netlist_builder(netlist()).atom("bare", "IOPLL");
  periph::design_builder::extclk(bare, 0, out.buffer);
  io_cells();
  design.create_cell(sym("IOPLL"), bare->get_id(), "bare");
  HELIX_GEN6& m = make_module();
  // In family 28 the feedback-mode read is the one that fails on an attribute-less atom; families
  // 15 and 54 never read it.
  EXPECT_EQ(test::expect_internal_error([&] { m.connect_extclk_output(bare, 0); }).text,
            "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_IOPLL_FEEDBACK, &feedback_mode)");
}

TEST_F(helix_gen6_design, sample_through_the_registry) {
  periph::build_sample_device(dev());
  periph::build_sample_design(netlist());
  periph::create_io_cells(design, netlist());
  periph::make_current(dev());
  PCC_ENV::get().register_module(HELIX::create_gen6_module());
  // The registry runs the four operations of the registered module in the order logged below.
  ASSERT_TRUE(PCC_ENV::get().run_model_operations(dev().fpp, design));
  EXPECT_THAT(PCC_ENV::get().operation_log(),
              ElementsAre("HELIX_GEN6::create_device", "HELIX_GEN6::alter_device", "HELIX_GEN6::create_design",
                          "HELIX_GEN6::alter_design"));

  const auto sites = dev().fpp.get_locations(sym("IOPLL"));
  // Of the sample's four sites, three carry the USEABLE_IOPLL resource.
  ASSERT_EQ(sites.size(), 4u);
  EXPECT_EQ(std::count_if(sites.begin(), sites.end(), [](auto* s) { return s->has_resource(sym("USEABLE_IOPLL")); }),
            3);
  EXPECT_THAT(link_texts(design), ElementsAre("clk_a.OPORT_BUFFEROUT -> pll_sys.DB_IPORT_3164[0]",
                                              "pll_sys.DB_OPORT_14856[0] -> ext_a.DB_OPORT_14856[0]",
                                              "fb_a.OPORT_BUFFEROUT -> pll_sys.DB_IPORT_14282[0]",
                                              "clk_b.OPORT_BUFFEROUT -> pll_io.DB_IPORT_3164[0]",
                                              "clk_a.OPORT_BUFFEROUT -> pll_sys_b.DB_IPORT_3164[0]"));
  EXPECT_THAT(restriction_texts(cell("pll_sys")), ElementsAre("DB_OPORT_14856[0] ALL_EXTCLK"));
  // pll_core gets four restrictions and no links.
  EXPECT_EQ(cell("pll_core")->port_restrictions().size(), 4u);
  // alter_design puts the IOPLLs in merge groups: only pll_sys_b is like pll_sys.
  EXPECT_THAT(requirement_texts(cell("pll_sys")), ElementsAre("USEABLE_IOPLL = NULL (1, 0)", "IO_TILE_LOCK_ID = 0 (1, 0)"));
  EXPECT_THAT(requirement_texts(cell("pll_io")), ElementsAre("USEABLE_IOPLL = NULL (1, 0)", "IO_TILE_LOCK_ID = 1 (1, 0)"));
  EXPECT_THAT(requirement_texts(cell("pll_core")), ElementsAre("USEABLE_IOPLL = NULL (1, 0)", "IO_TILE_LOCK_ID = 2 (1, 0)"));
  EXPECT_THAT(requirement_texts(cell("pll_sys_b")), ElementsAre("USEABLE_IOPLL = NULL (1, 0)", "IO_TILE_LOCK_ID = 0 (1, 0)"));

  // The sample's placement puts the alike pair at one site, where they merge.
  LOGDB_DATABASE::open();
  FPP_CELL* absorbed = cell("pll_sys_b");
  periph::place_sample(dev(), design);
  EXPECT_EQ(absorbed->location(), cell("pll_sys")->location());
  EXPECT_TRUE(PCC_ENV::get().run_post_placement());
  // The absorbed IOPLL's atom is gone from the netlist and its cell has no location. The log entry
  // names the absorbed IOPLL and then the one that absorbed it.
  EXPECT_EQ(netlist().find_atom("pll_sys_b"), nullptr);
  EXPECT_EQ(absorbed->location(), nullptr);
  EXPECT_THAT(LOGDB_DATABASE::get_database()->entries(), ElementsAre(LOGDB_ENTRY{10, "IOPLL", "pll_sys_b", "pll_sys"}));
  LOGDB_DATABASE::close();
}

}  // namespace
