// HELIX_COMMON_GEN9: site resources and dedicated reference-clock pins, cell requirements
// and reference-clock links, the pin requirement of the driving IO cluster, the netlist
// checks, the promotion rules, the fabric cascade check after placement and the failure
// explanation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "periph/helix/helix_gen9_fixture.h"
#include "periph/helix/helix_io_standards.h"
#include "host/netlist/cga.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/promotion_rules.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The site and pin resource texts create_device is expected to attach. The two site resources have
// capacity 1, and the pin resources are constants, with the reference-pin one weighted 10.
constexpr const char* k_useable_iopll = "USEABLE_IOPLL simple NULL capacity 1 weight 1";
constexpr const char* k_useable_extclks = "USEABLE_EXTCLKS simple NULL capacity 1 weight 1";
constexpr const char* k_bonded = "BONDED_IO_PAD constant NULL weight 1";
constexpr const char* k_refclk_pin = "IOPLL_REFCLK_PIN constant NULL weight 10";

class helix_common_gen9 : public test::helix_gen9_test {
 protected:
  HELIX_COMMON_GEN9& make_module() { return make<HELIX_COMMON_GEN9>(HELIX::create_common_gen9_module); }
  static int refclk0() { return port("DB_IPORT_REF_CLK0"); }
  static int refclk1() { return port("DB_IPORT_REF_CLK1"); }
  static int outclk() { return port("DB_OPORT_OUT_CLK"); }
  // Turns profile events into "open X" and "close X", so tests can check that each timed section
  // opens and closes exactly once.
  std::vector<std::string> bins() const {
    std::vector<std::string> out;
    for (const auto& e : host::profile::events()) out.push_back((e.open ? "open " : "close ") + e.bin);
    return out;
  }
};

// ---- device --------------------------------------------------------------------------------

TEST_F(helix_common_gen9, create_device_marks_usable_sites_external_clocks_and_refclk_pins) {
  // Only the XIOPLLA site gets both resources. XFBRPLL and XDIEBUSPLL sites get USEABLE_IOPLL
  // alone, and the disabled site loses USEABLE_IOPLL but keeps USEABLE_EXTCLKS. A pin is marked if
  // any non-diebus site reaches it within 65 levels.
  host::periph::device_builder b = device();
  const int bank = b.io_bank("BANK_3A");
  const host::periph::io_cluster near = b.io_cluster_at("PIN_A1", bank);
  const host::periph::io_cluster far = b.io_cluster_at("PIN_A2", bank);
  const host::periph::io_cluster beyond = b.io_cluster_at("PIN_A3", bank);
  const host::periph::io_cluster diebus_pin = b.io_cluster_at("PIN_A4", bank);
  const int io96 = b.io96_bank("IO96_0", 0, 0);
  const int ext = b.gen9_iopll_site("IOPLL_A", "XIOPLLA", io96, 0, 1);
  const int fabric = b.gen9_iopll_site("IOPLL_F", "XFBRPLL", io96, 0, 2);
  const int diebus = b.gen9_iopll_site("IOPLL_D", "XDIEBUSPLL", io96, 0, 3);
  const int disabled = b.gen9_iopll_site("IOPLL_B", "XIOPLLB", io96, 0, 4);
  dev().place.add_block(DEV_ELEMENT_IOPLL, "XIOPLLA", io96);  // no location: left alone
  b.refclk_route(ext, refclk0(), 0, near);
  b.refclk_route(fabric, refclk1(), 0, near);      // a second site reaching the same pin
  b.refclk_route(fabric, refclk0(), 0, far, 65);   // the farthest a pin is looked for
  b.refclk_route(ext, refclk1(), 0, beyond, 66);   // one level too far
  // A pin reachable only from the diebus site is never marked.
  b.refclk_route(diebus, refclk0(), 0, diebus_pin);
  dev().die().disable_global_id(disabled);

  // The near pin is reached from two sites but gets IOPLL_REFCLK_PIN once. Every pin keeps
  // BONDED_IO_PAD whether marked or not.
  EXPECT_TRUE(make_module().create_device());
  EXPECT_THAT(resources(location(ext)), ElementsAre(k_useable_iopll, k_useable_extclks));
  EXPECT_THAT(resources(location(fabric)), ElementsAre(k_useable_iopll));
  EXPECT_THAT(resources(location(diebus)), ElementsAre(k_useable_iopll));
  EXPECT_THAT(resources(location(disabled)), ElementsAre(k_useable_extclks));
  EXPECT_THAT(resources(near.location), ElementsAre(k_bonded, k_refclk_pin));
  EXPECT_THAT(resources(far.location), ElementsAre(k_bonded, k_refclk_pin));
  EXPECT_THAT(resources(beyond.location), ElementsAre(k_bonded));
  EXPECT_THAT(resources(diebus_pin.location), ElementsAre(k_bonded));
  // create_device runs under exactly one profile bin.
  EXPECT_THAT(bins(), ElementsAre("open HELIX_COMMON_GEN9::create_device", "close HELIX_COMMON_GEN9::create_device"));
}

TEST_F(helix_common_gen9, a_pin_reached_through_refclk1_alone_is_marked) {
  host::periph::device_builder b = device();
  const host::periph::io_cluster pin = b.io_cluster_at("PIN_A1", b.io_bank("BANK_3A"));
  b.refclk_route(b.gen9_iopll_site("IOPLL_A", "XIOPLLA", b.io96_bank("IO96_0", 0, 0), 0, 1), refclk1(), 0, pin);
  EXPECT_TRUE(make_module().create_device());
  EXPECT_THAT(resources(pin.location), ElementsAre(k_bonded, k_refclk_pin));
}

TEST_F(helix_common_gen9, every_pin_one_reference_input_reaches_is_marked) {
  host::periph::device_builder b = device();
  const int bank = b.io_bank("BANK_3A");
  const host::periph::io_cluster first = b.io_cluster_at("PIN_A1", bank);
  const host::periph::io_cluster second = b.io_cluster_at("PIN_A2", bank);
  const int site = b.gen9_iopll_site("IOPLL_A", "XIOPLLA", b.io96_bank("IO96_0", 0, 0), 0, 1);
  b.refclk_route(site, refclk0(), 0, first);
  // The second route is three levels deep, still within the limit.
  b.refclk_route(site, refclk0(), 0, second, 3);
  EXPECT_TRUE(make_module().create_device());
  EXPECT_THAT(resources(first.location), ElementsAre(k_bonded, k_refclk_pin));
  EXPECT_THAT(resources(second.location), ElementsAre(k_bonded, k_refclk_pin));
}

TEST_F(helix_common_gen9, the_extclk_setting_gives_every_site_external_clocks) {
  // With the setting on, the fabric site XFBRPLL0 also gets USEABLE_EXTCLKS.
  setting("zr_ph2_enable_extclks_on_all_ioplls", "on");
  host::periph::device_builder b = device();
  const int io96 = b.io96_bank("IO96_0", 0, 0);
  b.gen9_iopll_site("IOPLL_A", "XIOPLLA", io96, 0, 1);
  const int fabric = b.gen9_iopll_site("IOPLL_F", "XFBRPLL0", io96, 0, 2);
  make_module().create_device();
  EXPECT_THAT(resources(location(fabric)), ElementsAre(k_useable_iopll, k_useable_extclks));
  // Read for the one site outside an extclk-capable block.
  EXPECT_EQ(host::cfg::read_count("zr_ph2_enable_extclks_on_all_ioplls"), 1);
}

// An input buffer without a location is skipped with a debug line each time, under a
// banner printed once, apart from the generation-6 module's banner.
TEST_F(helix_common_gen9, a_refclk_buffer_without_a_location_is_skipped_under_a_banner_of_its_own) {
  // The first banner and its messages are printed and cleared, so the texts below contain only
  // what create_device prints. It still prints its own banner.
  show_debug_lines();
  helix_print_hack_warning("elsewhere.cpp", 1);
  host::msg::clear();
  show_debug_lines();
  host::periph::device_builder b = device();
  // The cluster and buffer are made directly, without io_cluster_at, so the buffer has no
  // location.
  const int cluster = dev().place.add_block(DEV_ELEMENT_IO_CLUSTER, "PIN_B1");
  host::periph::io_cluster pin;
  pin.ibuf = dev().place.add_block(DEV_ELEMENT_IO_IBUF, "PIN_B1_ibuf", cluster);
  // The buffer's data output port lets refclk_route lead to it.
  dev().place.add_port(pin.ibuf, false, host::periph::k_oport_buffer_data, 1, DEV_ELEMENT_RE_FANIN);
  const int io96 = b.io96_bank("IO96_0", 0, 0);
  b.refclk_route(b.gen9_iopll_site("IOPLL_A", "XIOPLLA", io96, 0, 1), refclk0(), 0, pin);
  b.refclk_route(b.gen9_iopll_site("IOPLL_B", "XIOPLLB", io96, 0, 2), refclk0(), 0, pin);

  // A missing location is skipped, not treated as an error.
  EXPECT_TRUE(make_module().create_device());
  const std::string missing = "GID of missing refclk ibuf location: " + std::to_string(pin.ibuf);
  const std::vector<std::string> texts = debug_texts();
  // Six lines: four banner lines printed once, then one skip line for each of the two sites routed
  // to this buffer.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "****** HACK WARNING ******");
  EXPECT_THAT(texts[1], HasSubstr("helix_common_gen9"));
  // The description carries a literal %u; the gid appears only in the separate skip lines.
  EXPECT_EQ(texts[2], "\tDescription: Could not find an IOPLL's refclk location (ibuf gid = %u). Skipping IE..");
  EXPECT_EQ(texts[3], "**** END HACK WARNING ****");
  EXPECT_EQ(texts[4], missing);
  EXPECT_EQ(texts[5], missing);
}

TEST_F(helix_common_gen9, marking_a_location_that_stands_for_no_block_is_an_internal_error) {
  HELIX_COMMON_GEN9& m = make_module();
  // FPP_NO_PAYLOAD gives the location no device block, so no IOPLL global id can be found for it.
  FPP_LOCATION* loose = dev().fpp.create_location(sym("IOPLL"), FPP_NO_PAYLOAD, "loose");
  const host::internal_error e = test::expect_internal_error([&] { m.mark_refclk_pins(loose, refclk0()); });
  EXPECT_EQ(e.text, "iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  EXPECT_EQ(e.module, "HELIX");
}

// ---- design --------------------------------------------------------------------------------

TEST_F(helix_common_gen9, create_design_requires_sites_and_links_refclk_buffers) {
  host::periph::design_builder b(netlist());
  const host::periph::pin clk_a = b.input_pin("clk_a");
  const host::periph::pin clk_b = b.input_pin("clk_b");
  CDB_ATOM_NODE* core = b.core_register("core");
  CDB_ATOM_NODE* pll = iopll("pll");
  // Enabling external clock 1 makes the cell require USEABLE_EXTCLKS as well as USEABLE_IOPLL.
  host::netlist_builder::enum_param(pll, "OUT_CLK_EXTERNAL_1_SOURCE", "OUT_CLK_EXTERNAL_1_SOURCE_OUTCLK2");
  drive(clk_a.buffer, pll, refclk0());
  drive(clk_b.buffer, pll, refclk1());
  CDB_ATOM_NODE* from_core = iopll("from_core");
  drive(core, from_core, refclk0());
  CDB_ATOM_NODE* diebus = iopll("diebus");
  // The diebus IOPLL is driven by clk_a's buffer too, yet it gets no link and no extclk
  // requirement.
  host::netlist_builder::enum_param(diebus, "PROTOCOL_MODE", "PROTOCOL_MODE_DIEBUS");
  drive(clk_a.buffer, diebus, refclk0());
  CDB_ATOM_NODE* ext0 = iopll("ext0");  // external clock 0 alone
  host::netlist_builder::enum_param(ext0, "OUT_CLK_EXTERNAL_0_SOURCE", "OUT_CLK_EXTERNAL_0_SOURCE_OUTCLK1");
  // Host cells must exist before create_design looks them up.
  create_host_cells();

  HELIX_COMMON_GEN9& m = make_module();
  EXPECT_TRUE(m.create_design());
  // Requirement texts read as name, value and the pair shown in parentheses, the same for every
  // cell here.
  EXPECT_THAT(requirements(cell(pll)), ElementsAre("USEABLE_IOPLL = NULL (1, 0)", "USEABLE_EXTCLKS = NULL (1, 0)"));
  EXPECT_THAT(requirements(cell(ext0)), ElementsAre("USEABLE_IOPLL = NULL (1, 0)", "USEABLE_EXTCLKS = NULL (1, 0)"));
  EXPECT_THAT(requirements(cell(from_core)), ElementsAre("USEABLE_IOPLL = NULL (1, 0)"));
  EXPECT_THAT(requirements(cell(diebus)), ElementsAre("USEABLE_IOPLL = NULL (1, 0)"));
  // Links are made only from input buffers. from_core's register driver and the diebus IOPLL give
  // none.
  const std::vector<std::string> links = {"clk_a_ibuf.DB_OPORT_114[0] -> pll.DB_IPORT_REF_CLK0[0]",
                                          "clk_b_ibuf.DB_OPORT_114[0] -> pll.DB_IPORT_REF_CLK1[0]"};
  EXPECT_EQ(link_texts(), links);
  m.link_refclk_ibufs(pll);  // an existing link is not made again
  EXPECT_EQ(link_texts(), links);
}

TEST_F(helix_common_gen9, missing_cells_and_atoms_are_internal_errors) {
  host::periph::design_builder b(netlist());
  const host::periph::pin clk = b.input_pin("clk");
  CDB_ATOM_NODE* pll = iopll("pll");
  drive(clk.buffer, pll, refclk0());
  HELIX_COMMON_GEN9& m = make_module();

  // io_cells and iopll_cells choose which cell sets the fresh design gets. run is the call made,
  // and text is the expected assertion.
  struct error_case {
    const char* name;
    bool io_cells;
    bool iopll_cells;
    std::function<void()> run;
    std::string text;
  };
  const error_case cases[] = {
      {"no IOPLL cell", true, false, [&] { m.create_design(); }, "pll_cell"},
      {"no IBUF cell", false, true, [&] { m.create_design(); },
       "FPP could not find IBUF cell with ID " + std::to_string(clk.buffer->get_id())},
      {"no PLL cell behind a buffer", true, false, [&] { m.link_refclk_ibufs(pll); },
       "FPP could not find PLL cell with ID " + std::to_string(pll->get_id())},
      {"no atom", true, true, [&] { m.link_refclk_ibufs(nullptr); }, "pll_atom"},
      {"not an IOPLL", true, true, [&] { m.link_refclk_ibufs(clk.buffer); }, "pll_atom->is_iopll()"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an empty local design, so the cells it leaves out are really missing. The
    // module is pointed at it before the call.
    FPP_DESIGN local;
    if (c.io_cells) host::periph::create_io_cells(local, netlist());
    if (c.iopll_cells) host::periph::create_iopll_cells(local, netlist());
    m.set_design(&local);
    const host::internal_error e = test::expect_internal_error(c.run);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.module, "HELIX");
  }
}

TEST_F(helix_common_gen9, alter_design_requires_the_pin_of_the_driving_io_cluster) {
  host::periph::design_builder b(netlist());
  const host::periph::pin clk_a = b.input_pin("clk_a");
  const host::periph::pin clk_b = b.input_pin("clk_b");
  const host::periph::pin clk_c = b.input_pin("clk_c");
  const host::periph::pin clk_d = b.input_pin("clk_d");
  CDB_ATOM_NODE* pll = iopll("pll");
  drive(clk_a.buffer, pll, refclk0());
  // The existing comment applies only once the qualification is set below.
  drive(clk_b.buffer, pll, refclk1());  // may use the global network
  const host::periph::pin clk_e = b.input_pin("clk_e");
  drive(clk_e.buffer, iopll("refclk1_only"), refclk1());
  CDB_ATOM_NODE* diebus_fabric = iopll("diebus_fabric");
  host::netlist_builder::enum_param(diebus_fabric, "PROTOCOL_MODE", "PROTOCOL_MODE_DIEBUS_FABRIC");
  drive(clk_c.buffer, diebus_fabric, refclk0());
  CDB_ATOM_NODE* diebus = iopll("diebus");
  host::netlist_builder::enum_param(diebus, "PROTOCOL_MODE", "PROTOCOL_MODE_DIEBUS");
  drive(clk_d.buffer, diebus, refclk0());
  drive(b.core_register("core"), iopll("from_core"), refclk0());
  CDB_ATOM_NODE* lab_reg = b.core_register("lab_reg");
  drive(lab_reg, iopll("from_lab"), refclk0());
  create_host_cells();
  // CAN_USE_GLOBAL_NETWORK on the pll's REF_CLK1 frees clk_b from the pin requirement. clk_e into
  // another IOPLL's REF_CLK1 lacks it, so it is still required.
  cell(pll)->add_port_qualification(iport(refclk1()), sym("CAN_USE_GLOBAL_NETWORK"));
  // A driver whose cell stands in a cell of another type than an IO cluster.
  FPP_CELL* lab = design.create_cell(sym("LAB"), FPP_NO_PAYLOAD, "lab");
  // The FF cell's payload is lab_reg's id, so the module finds lab_reg's cell inside a LAB, not an
  // IO cluster.
  lab->add_child(design.create_cell(sym("FF"), lab_reg->get_id(), "lab_reg"));

  EXPECT_TRUE(make_module().alter_design());
  EXPECT_THAT(requirements(cell(clk_a.buffer)->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
  EXPECT_THAT(requirements(cell(clk_b.buffer)->parent()), IsEmpty());
  EXPECT_THAT(requirements(cell(clk_e.buffer)->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
  // The DIEBUS_FABRIC and DIEBUS protocol modes require no pin of their drivers.
  EXPECT_THAT(requirements(cell(clk_c.buffer)->parent()), IsEmpty());
  EXPECT_THAT(requirements(cell(clk_d.buffer)->parent()), IsEmpty());
  EXPECT_THAT(requirements(lab), IsEmpty());
}

// The pin's buffer drives a black box whose port inside drives the IOPLL's first reference
// input: the buffer is the source, the port only the direct driver.
class helix_common_gen9_boxed : public helix_common_gen9 {
 protected:
  void SetUp() override {
    helix_common_gen9::SetUp();
    // Box pin numbers used only inside this setup.
    constexpr int k_box_in = 1, k_box_out = 2;
    clk = host::periph::design_builder(netlist()).input_pin("clk");
    CDB_ATOM_BLACKBOX* box = atoms().blackbox("box");
    CDB_ATOM_NODE* port = host::netlist_builder(*box->get_child_netlist()).atom("port");
    // The buffer's data output goes into box input 1, which the boundary joins to the port's
    // output 2 inside the child netlist. That output then drives the pll placed in the child
    // netlist.
    host::netlist_builder::wire(clk.buffer, host::periph::k_oport_buffer_data, box, k_box_in);
    host::netlist_builder::boundary(host::netlist_builder::input(box, k_box_in),
                                    host::netlist_builder::output(port, k_box_out));
    pll = iopll("pll", box->get_child_netlist());
    host::netlist_builder::wire(port, k_box_out, pll, refclk0());
    create_host_cells();
  }
  host::periph::pin clk;
  CDB_ATOM_NODE* pll = nullptr;
};

TEST_F(helix_common_gen9_boxed, the_refclk_buffer_is_linked_across_the_boundary) {
  EXPECT_TRUE(make_module().create_design());
  // The link names the buffer outside the box, not the port that drives the pll directly.
  EXPECT_THAT(link_texts(), ElementsAre("clk_ibuf.DB_OPORT_114[0] -> pll.DB_IPORT_REF_CLK0[0]"));
}

TEST_F(helix_common_gen9_boxed, the_pin_across_the_boundary_is_required) {
  EXPECT_TRUE(make_module().alter_design());
  EXPECT_THAT(requirements(cell(clk.buffer)->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
}

TEST_F(helix_common_gen9, alter_design_needs_the_translator_to_answer_for_the_iopll) {
  iopll("pll");
  create_host_cells();
  // An extra translator entry for the IOPLL's REF_CLK0 maps to ELSEWHERE. alter_design then stops
  // on the assertion "t.first == type".
  PCC_TRANSLATOR::get().add_iport_symbols(DEV_ELEMENT_IOPLL, refclk0(), sym("ELSEWHERE"), FPP_NULL, 0);
  HELIX_COMMON_GEN9& m = make_module();
  EXPECT_EQ(test::expect_internal_error([&] { m.alter_design(); }).text, "t.first == type");
}

// ---- netlist -------------------------------------------------------------------------------

// Every IOPLL is checked; an IOPLL's first failing check ends its checks.
TEST_F(helix_common_gen9, netlist_checks_stop_per_iopll_at_the_first_failure) {
  host::periph::design_builder b(netlist());
  const host::periph::pin clk = b.input_pin("clk");
  CDB_ATOM_NODE* core = b.core_register("core");
  // Missing outputs fail first, so the broken switchover is never reported.
  CDB_ATOM_NODE* unused = iopll("unused");  // no output; its switchover is broken too
  drive(clk.buffer, unused, refclk0());
  host::netlist_builder::bool_param(unused, "CLK_SWITCH_MANUAL_EN", true);
  CDB_ATOM_NODE* own = iopll("own");
  // Its own output clock drives its REF_CLK0, which posts 19258.
  host::netlist_builder::wire(own, outclk(), own, refclk0());
  CDB_ATOM_NODE* clean = iopll("clean");
  drive(clk.buffer, clean, refclk0());
  host::netlist_builder::wire(clean, outclk(), core, 1);

  EXPECT_FALSE(make_module().netlist_read_assignments());
  // Ids follow the order the IOPLLs were made, and "clean" posts nothing.
  EXPECT_THAT(posted_ids(), ElementsAre(19252u, 19258u));
  EXPECT_THAT(bins(), ElementsAre("open HELIX_COMMON_GEN9::netlist_read_assignments",
                                  "close HELIX_COMMON_GEN9::netlist_read_assignments"));
}

// The checks of one IOPLL, in their order. Each row builds the faults of a set of checks
// and expects the message of the first check of the set alone: a row with one fault shows
// that the check runs, a row with a fault in every later check too shows where it runs.
class helix_common_gen9_chain : public helix_common_gen9 {
 protected:
  // One bit per check, combined with | to build a row's fault set.
  enum fault : unsigned {
    chain_length = 1u << 0,
    own_outclks = 1u << 1,
    oscillator = 1u << 2,
    no_output = 1u << 3,
    compensation = 1u << 4,
    switchover = 1u << 5,
    pad_standard = 1u << 6,
  };

  // An IOPLL whose checks fail exactly for the faults given; the IOPLLs it cascades from
  // pass theirs.
  void build(unsigned faults) {
    // Describes the device's IO standards so the pad check can read the two standards set below.
    test::io_standard::describe(dev().sample.device());
    host::periph::design_builder b(netlist());
    CDB_ATOM_NODE* pll = iopll("pll");
    // first cascades into second, which cascades into pll, a chain long enough to post 19063.
    if (faults & chain_length) {
      CDB_ATOM_NODE* first = iopll("first");
      CDB_ATOM_NODE* second = iopll("second");
      host::netlist_builder::wire(first, outclk(), second, k_iport_cascade);
      host::netlist_builder::wire(second, outclk(), pll, k_iport_cascade);
    }
    // Output clock 7 is no output the used-output check counts.
    if (faults & own_outclks) host::netlist_builder::wire(pll, outclk(), pll, refclk0(), 7, 0);
    // The oscillator also drives REF_CLK0. No row sets it together with own_outclks.
    if (faults & oscillator) drive(atoms().atom("osc", "OSCILLATOR"), pll, refclk0());
    // A register on the output counts as a used output clock, so leaving it out is the no_output
    // fault.
    if (!(faults & no_output)) host::netlist_builder::wire(pll, outclk(), b.core_register("sink"), 1);
    host::netlist_builder::enum_param(pll, "COMPENSATION_MODE", "COMPENSATION_MODE_NORMAL");
    host::netlist_builder::enum_param(pll, "COMPENSATION_CLK_SOURCE", "COMPENSATION_CLK_SOURCE_OUTCLK2");
    // The compensation source is named as output clock 2. With the fault, output() is applied to
    // that clock and 19309 is expected.
    if (faults & compensation) host::netlist_builder::output(pll, outclk(), 2);
    // Manual switchover is enabled only with the fault. The extswitch input is never driven, so
    // that check fails.
    host::netlist_builder::bool_param(pll, "CLK_SWITCH_MANUAL_EN", (faults & switchover) != 0);
    // Reference clock 1 comes from a pin, so that only the extswitch input is missing.
    const host::periph::pin clk1 = b.input_pin("clk1");
    // A pseudo-differential pad on the REF_CLK1 pin fails with 23160, and a true-differential one
    // passes.
    cga_current_interface()->set_enum_data(
        clk1.pad, CGA_ENUM_IO_STANDARD, (faults & pad_standard) ? test::io_standard::pseudo_differential : test::io_standard::true_differential);
    drive(clk1.buffer, pll, refclk1());
  }

};

TEST_F(helix_common_gen9_chain, the_first_failing_check_of_an_iopll_alone_posts) {
  using f = helix_common_gen9_chain;
  struct row {
    const char* name;
    unsigned faults;
    unsigned posted;  // 0: legal
  };
  // The combined rows drop one earlier fault at a time. For example, "compensation clock next"
  // still expects 19309 while switchover and pad faults are also present.
  const row rows[] = {
      {"legal", 0, 0},
      {"cascade chain length", f::chain_length, 19063},
      {"driven by its own output clocks", f::own_outclks, 19258},
      {"driven by an oscillator", f::oscillator, 19461},
      {"no output clock used", f::no_output, 19252},
      {"compensation clock unconnected", f::compensation, 19309},
      {"switchover input disconnected", f::switchover, 22872},
      {"pad IO standard", f::pad_standard, 23160},
      {"cascade chain length first",
       f::chain_length | f::own_outclks | f::no_output | f::compensation | f::switchover | f::pad_standard, 19063},
      {"own output clocks next", f::own_outclks | f::no_output | f::compensation | f::switchover | f::pad_standard,
       19258},
      {"oscillator next", f::oscillator | f::no_output | f::compensation | f::switchover | f::pad_standard, 19461},
      {"used outputs next", f::no_output | f::compensation | f::switchover | f::pad_standard, 19252},
      {"compensation clock next", f::compensation | f::switchover | f::pad_standard, 19309},
      {"switchover before the pads", f::switchover | f::pad_standard, 22872},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Device setup is repeated and messages are cleared in each row before the netlist is built.
    use_device(29);
    host::msg::clear();
    build(r.faults);
    // netlist_read_assignments returns true only when nothing is posted.
    EXPECT_EQ(make_module().netlist_read_assignments(), r.posted == 0);
    EXPECT_EQ(posted_ids(), r.posted ? std::vector<unsigned>{r.posted} : std::vector<unsigned>{});
  }
}

TEST_F(helix_common_gen9, four_promotion_rules_without_a_bin) {
  EXPECT_TRUE(make_module().netlist_legalize_without_design());
  // Two destination-port rules with preferred clock types set and true, then two source rules left
  // unset. The last also names a destination port, and none opens a profile bin.
  EXPECT_THAT(test::rule_texts(),
              ElementsAre("add_dst_port_type(9101) add_dst_atom_type(1381) set_preferred_clock_types({4294967295}) "
                          "| HELIX | true",
                          "add_dst_port_type(9102) add_dst_atom_type(1381) set_preferred_clock_types({4294967295}) "
                          "| HELIX | true",
                          "add_src_port_type(9201) add_src_atom_type(1381) | HELIX | unset",
                          "add_src_port_type(9220) add_src_atom_type(1381) add_dst_port_type(9120) "
                          "add_dst_atom_type(1381) | HELIX | unset"));
  EXPECT_THAT(bins(), IsEmpty());
}

// ---- after placement -----------------------------------------------------------------------

class helix_common_gen9_cascade : public helix_common_gen9 {
 protected:
  void SetUp() override {
    helix_common_gen9::SetUp();
    host::periph::device_builder b = device();
    const int io96 = b.io96_bank("IO96_0", 0, 0);
    // Four fabric sites sit on row 0 of the IO96 bank and two extclk-capable sites on row 1. Each
    // up[i] output clock drives its down[i] REF_CLK0.
    for (int i = 0; i < 4; ++i) fabric[i] = b.gen9_iopll_site("FBR_" + std::to_string(i), "XFBRPLL", io96, 0, i);
    bank[0] = b.gen9_iopll_site("BANK_0", "XIOPLLA", io96, 1, 0);
    bank[1] = b.gen9_iopll_site("BANK_1", "XIOPLLB", io96, 1, 1);
    for (int i = 0; i < 2; ++i) {
      up[i] = iopll("up" + std::to_string(i));
      down[i] = iopll("down" + std::to_string(i));
      host::netlist_builder::wire(up[i], outclk(), down[i], refclk0());
    }
    create_host_cells();
  }
  // Puts the atom's cell at the site's location.
  void place(const CDB_ATOM_NODE* atom, int site) { design.place(cell(atom), location(site)); }

  int fabric[4] = {};
  int bank[2] = {};
  CDB_ATOM_NODE* up[2] = {};
  CDB_ATOM_NODE* down[2] = {};
};

TEST_F(helix_common_gen9_cascade, only_the_first_placed_fabric_cascade_is_reported) {
  show_debug_lines();
  for (int i = 0; i < 2; ++i) {
    // Pair 0 takes fabric sites 0 and 1, and pair 1 takes sites 2 and 3, so both are
    // fabric-to-fabric cascades.
    place(up[i], fabric[2 * i]);
    place(down[i], fabric[2 * i + 1]);
  }
  EXPECT_FALSE(make_module().post_process_legal_placement());
  // Only one 22863 and one debug line appear, naming the ids of up0 and down0.
  EXPECT_THAT(posted_ids(), ElementsAre(22863u));
  EXPECT_THAT(debug_texts(), ElementsAre("ERROR: FABRIC-FABRIC PLL CASCADING IS UNSUPPORTED! " +
                                         std::to_string(up[0]->get_id()) + "->" + std::to_string(down[0]->get_id())));
}

TEST_F(helix_common_gen9_cascade, cascades_into_extclk_capable_sites_pass) {
  for (int i = 0; i < 2; ++i) {
    // An upstream fabric site feeding a bank site with external clocks passes.
    place(up[i], fabric[i]);
    place(down[i], bank[i]);
  }
  EXPECT_TRUE(make_module().post_process_legal_placement());
  EXPECT_THAT(posted_ids(), IsEmpty());
}

// ---- failure explanation -------------------------------------------------------------------

struct explain_case {
  // kind 1 is the only failure kind that is explained. into picks REF_CLK0, REF_CLK1 or another
  // reference input.
  const char* name;
  int kind;
  bool source_present;
  bool from_buffer;      // the source port is an input buffer's data output
  const char* into;      // "REF_CLK0", "REF_CLK1" or another input
  bool explained;
};
// Names each parameter in test output by its case name.
void PrintTo(const explain_case& c, std::ostream* os) { *os << c.name; }

class helix_common_gen9_explain : public helix_common_gen9, public ::testing::WithParamInterface<explain_case> {};

TEST_P(helix_common_gen9_explain, explains_only_a_data_route_into_a_refclk_input) {
  const explain_case& c = GetParam();
  HELIX_COMMON_GEN9& m = make_module();
  FPP_FAILED_CONSTRAINT failure;
  failure.kind = c.kind;
  failure.link_source_element_present = c.source_present;
  failure.link_source_port = c.from_buffer ? oport(host::periph::k_oport_buffer_data) : oport(outclk());
  const std::string into = c.into;
  failure.link_destination_port = into == "REF_CLK0"   ? iport(refclk0())
                                  : into == "REF_CLK1" ? iport(refclk1())
                                                       : iport(host::periph::k_iport_refclk);
  failure.link_source_element_name = "PIN_A1";
  failure.link_destination_element_name = "IOPLL_A";

  FPP_MSG_OVERRIDE result;
  // The result starts with message 19252. An explanation replaces it with 23527 naming both
  // elements, and otherwise it is left as is.
  result.set_message(helix_msg_zero_pll_oports_used("earlier"));
  m.user_error(failure, result);
  ASSERT_NE(result.message(), nullptr);
  if (c.explained) {
    EXPECT_EQ(result.message()->id(), 23527u);
    EXPECT_THAT(result.message()->text(), HasSubstr("from \"PIN_A1\" to \"IOPLL_A\""));
  } else {
    EXPECT_EQ(result.message()->id(), 19252u);
  }
  EXPECT_THAT(posted_ids(), IsEmpty());
  // Replacing the message leaves no override message behind.
  EXPECT_EQ(host::fpp::orphaned_override_messages(), 0);  // the replaced message was freed
}

// Only kind 1, with the source present, from a buffer's data output into REF_CLK0 or REF_CLK1,
// gets explained.
INSTANTIATE_TEST_SUITE_P(
    failures, helix_common_gen9_explain,
    ::testing::Values(explain_case{"buffer_into_refclk0", 1, true, true, "REF_CLK0", true},
                      explain_case{"buffer_into_refclk1", 1, true, true, "REF_CLK1", true},
                      explain_case{"unmet_requirement", 0, true, true, "REF_CLK0", false},
                      explain_case{"source_absent", 1, false, true, "REF_CLK0", false},
                      explain_case{"from_an_output_clock", 1, true, false, "REF_CLK0", false},
                      explain_case{"into_another_input", 1, true, true, "DB_IPORT_3164", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
