// HELIX_LOGICAL: the single instance, whether it is required, sites with their dedicated
// reference-clock pins, cells linked to their pins, promotion rules with the optional
// disconnection, and wire LUTs on output clocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "periph/helix/helix_gen9_fixture.h"
#include "host/netlist/cga.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_logical.h"
#include "periph/helix/promotion_rules.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Fixture for the HELIX_LOGICAL module on the gen9 helix base; its helpers build device blocks and
// netlist atoms, which the tests then pass to create_device, create_design or the netlist passes.
class helix_logical : public test::helix_gen9_test {
 protected:
  // Goes through HELIX::create_logical_module. A second create while one instance lives is an
  // internal error, so each test calls this once unless it resets `module` first.
  HELIX_LOGICAL& make_module() { return make<HELIX_LOGICAL>(HELIX::create_logical_module); }
  // A logical PLL block with `width` reference-clock input elements, the first fed from the
  // pin's input buffer in `steps` steps when a pin is given.
  int logical_site(const std::string& name, const host::periph::io_cluster* pin, int width = 1, int steps = 2) {
    const int block = dev().place.add_block(DEV_ELEMENT_LOGICAL_PLL, name);
    // The refclk port is an input (true) with `width` elements. create_device wants exactly one
    // element, so width 2 is how the two_inputs fault is built.
    dev().place.add_port(block, true, k_iport_refclk, width, DEV_ELEMENT_RE_FANIN);
    // With no pin, no route is made, and the site has no input buffer upstream; the no_buffer case
    // relies on this.
    if (pin) device().refclk_route(block, k_iport_refclk, 0, *pin, steps);
    return block;
  }
  // An input buffer block outside every IO cluster, with or without a location.
  host::periph::io_cluster lone_buffer(const std::string& name, bool with_location) {
    // Only ibuf is filled in, so the buffer belongs to no IO cluster and its cluster has no
    // location. The buffer_outside_cluster and buffer_without_location cases rely on this.
    host::periph::io_cluster pin;
    pin.ibuf = dev().place.add_block(DEV_ELEMENT_IO_IBUF, name);
    // The buffer's data port is an output (false), so refclk_route can start from it.
    dev().place.add_port(pin.ibuf, false, host::periph::k_oport_buffer_data, 1, DEV_ELEMENT_RE_FANIN);
    // Only with_location registers an IO_IBUF location keyed by the block id. Without it,
    // create_device stops on "ibuf_loc != NULL".
    if (with_location) dev().fpp.create_location(sym("IO_IBUF"), static_cast<unsigned>(pin.ibuf), name);
    return pin;
  }
  // A LOGICAL_PLL atom in the netlist; having one is enough to make the module required.
  CDB_ATOM_NODE* logical_pll(const std::string& name) { return atoms().atom(name, "LOGICAL_PLL"); }
};

// ---- frame ---------------------------------------------------------------------------------

TEST_F(helix_logical, one_instance_lives_at_a_time) {
  make_module();
  // While it lives, the module is published through the global s_helix_logical.
  EXPECT_EQ(s_helix_logical, module.get());
  // Creating a second one fails the check that the global is null; the error is tagged with module
  // HELIX.
  const host::internal_error e = test::expect_internal_error([] { (void)HELIX::create_logical_module(); });
  EXPECT_EQ(e.text, "s_helix_logical == NULL");
  EXPECT_EQ(e.module, "HELIX");
  // Dropping the owner clears the global, and that is what lets the last line build a fresh
  // instance.
  module.reset();
  EXPECT_EQ(s_helix_logical, nullptr);
  EXPECT_EQ(make_module().name(), "HELIX_LOGICAL");
}

TEST_F(helix_logical, is_required_for_a_logical_pll_or_when_every_module_is) {
  HELIX_LOGICAL& m = make_module();
  // There is no LOGICAL_PLL atom and the require-all setting is off, so the module is not
  // required.
  EXPECT_FALSE(m.is_required());
  PCC_ENV::get().set_require_all_modules(true);
  EXPECT_TRUE(m.is_required());
  // The setting is turned off again before the atom is added, so the last check shows that the
  // atom alone is enough.
  PCC_ENV::get().set_require_all_modules(false);
  logical_pll("lp");
  EXPECT_TRUE(m.is_required());
}

// ---- device --------------------------------------------------------------------------------

TEST_F(helix_logical, each_site_is_wired_from_its_dedicated_refclk_pin) {
  // Two pins in one bank, each routed to its own site in the default two steps.
  host::periph::device_builder b = device();
  const int bank = b.io_bank("BANK_1A");
  const host::periph::io_cluster pin_a = b.io_cluster_at("PIN_A1", bank);
  const host::periph::io_cluster pin_b = b.io_cluster_at("PIN_A2", bank);
  const int site_a = logical_site("LPLL_A", &pin_a);
  const int site_b = logical_site("LPLL_B", &pin_b);

  EXPECT_TRUE(make_module().create_device());
  const FPP_SYMBOL refclk_node = iport(k_iport_refclk);
  // Each site is checked against its own pin, so a route that went to the other site would fail
  // here.
  for (const auto& [site, pin] : {std::pair{site_a, pin_a}, std::pair{site_b, pin_b}}) {
    const FPP_LOCATION* loc = location(site);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->type(), sym("LOGICAL_PLL"));
    ASSERT_NE(loc->rr_node(refclk_node), nullptr);
    // The pin's location gains a refclk-pin resource of weight 10 next to its bonded pad of weight
    // 1.
    EXPECT_THAT(resources(pin.location),
                ElementsAre("BONDED_IO_PAD constant NULL weight 1", "IOPLL_REFCLK_PIN constant NULL weight 10"));
    const FPP_RR_NODE* buffer_out = pin.location->rr_node(sym("OPORT_BUFFEROUT"));
    ASSERT_NE(buffer_out, nullptr);
    // The buffer output has exactly one fanout, the site's refclk node, even though the route was
    // built in two steps.
    EXPECT_THAT(buffer_out->fanouts(), ElementsAre(loc->rr_node(refclk_node)));
  }
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events()) bins.push_back(e.bin);
  // One create_device call leaves two profile events, both in the HELIX_LOGICAL::create_device
  // bin.
  EXPECT_THAT(bins, ElementsAre("HELIX_LOGICAL::create_device", "HELIX_LOGICAL::create_device"));
}

// A route of 5 steps is found and one of 6 is not. When no buffer is found, the error is the same
// "gid_vec.size()==1" as for a site with no buffer at all.
TEST_F(helix_logical, the_dedicated_pin_is_looked_for_within_five_steps) {
  for (const int steps : {5, 6}) {
    SCOPED_TRACE(steps);
    // The device is loaded again on each pass, so the second site does not sit beside the first.
    use_device(29);
    const host::periph::io_cluster pin = device().io_cluster_at("PIN_A1");
    logical_site("LPLL", &pin, 1, steps);
    HELIX_LOGICAL& m = make_module();
    if (steps == 5) {
      EXPECT_TRUE(m.create_device());
      EXPECT_THAT(resources(pin.location), Contains("IOPLL_REFCLK_PIN constant NULL weight 10"));
    } else {
      EXPECT_EQ(test::expect_internal_error([&] { m.create_device(); }).text, "gid_vec.size()==1");
    }
  }
}

// One value for each way a site can miss having exactly one dedicated pin, plus a site with no
// location.
enum class site_fault { two_inputs, no_buffer, two_buffers, buffer_without_location, buffer_outside_cluster,
                        foreign_port_type, no_location };

struct site_case {
  const char* name;
  site_fault fault;
  const char* text;
};
// Gives gtest readable parameter names in its output.
void PrintTo(const site_case& c, std::ostream* os) { *os << c.name; }

class helix_logical_site : public helix_logical, public ::testing::WithParamInterface<site_case> {};

TEST_P(helix_logical_site, a_site_without_exactly_one_dedicated_pin_is_an_internal_error) {
  host::periph::device_builder b = device();
  const host::periph::io_cluster pin = b.io_cluster_at("PIN_A1");
  switch (GetParam().fault) {
    case site_fault::two_inputs:
      logical_site("LPLL", &pin, 2);
      break;
    case site_fault::no_buffer:
      logical_site("LPLL", nullptr);
      break;
    case site_fault::two_buffers:
      // A second route, from another pin into the same element 0, puts two buffers upstream of the
      // site.
      b.refclk_route(logical_site("LPLL", &pin), k_iport_refclk, 0, b.io_cluster_at("PIN_A2"));
      break;
    case site_fault::buffer_without_location: {
      const host::periph::io_cluster lone = lone_buffer("lone_ibuf", false);
      logical_site("LPLL", &lone);
      break;
    }
    case site_fault::buffer_outside_cluster: {
      const host::periph::io_cluster lone = lone_buffer("lone_ibuf", true);
      logical_site("LPLL", &lone);
      break;
    }
    case site_fault::foreign_port_type:
      logical_site("LPLL", &pin);
      // Registers another type symbol for the refclk port, so the type found at the location no
      // longer matches the block's translator symbol.
      PCC_TRANSLATOR::get().add_iport_symbols(DEV_ELEMENT_LOGICAL_PLL, k_iport_refclk, sym("ELSEWHERE"), FPP_NULL, 0);
      break;
    case site_fault::no_location:
      logical_site("LPLL", &pin);
      break;
  }
  HELIX_LOGICAL& m = make_module();
  if (GetParam().fault == site_fault::no_location) m.set_device(nullptr);  // the core makes no location then
  const host::internal_error e = test::expect_internal_error([&] { m.create_device(); });
  EXPECT_EQ(e.text, GetParam().text);
  EXPECT_EQ(e.module, "HELIX");
  // Even when create_device stops with an internal error, no profile bin is left open.
  EXPECT_TRUE(host::profile::open_bins().empty());
}

// The last lambda names each instance after its case, for example
// faults/helix_logical_site.a_site..._/two_inputs.
INSTANTIATE_TEST_SUITE_P(
    faults, helix_logical_site,
    ::testing::Values(site_case{"two_inputs", site_fault::two_inputs, "iopll_re_gid_vec.size() == 1"},
                      site_case{"no_buffer", site_fault::no_buffer, "gid_vec.size()==1"},
                      site_case{"two_buffers", site_fault::two_buffers, "gid_vec.size()==1"},
                      site_case{"buffer_without_location", site_fault::buffer_without_location, "ibuf_loc != NULL"},
                      site_case{"buffer_outside_cluster", site_fault::buffer_outside_cluster,
                                "io_cluster_locs.size() == 1"},
                      site_case{"foreign_port_type", site_fault::foreign_port_type,
                                "t.first == PCC_TRANSLATOR::get().symbol(block)"},
                      site_case{"no_location", site_fault::no_location, "location != NULL"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- design --------------------------------------------------------------------------------

TEST_F(helix_logical, cells_link_to_the_io_cluster_of_their_refclk_pin) {
  host::periph::design_builder b(netlist());
  const host::periph::pin clk = b.input_pin("clk");
  const host::periph::pin clk_core = b.input_pin("clk_core");
  CDB_ATOM_NODE* reg = b.core_register("reg");
  // Refclk from an input pin's buffer: this one gets a link and puts a requirement on the pin's
  // cluster.
  CDB_ATOM_NODE* pinned = logical_pll("pinned");
  drive(clk.buffer, pinned, k_iport_refclk);
  CDB_ATOM_NODE* from_core = logical_pll("from_core");  // the reference clock comes from the core
  drive(clk_core.buffer, from_core, k_iport_refclk);
  // With the from-core attribute true, from_core gets no link, and clk_core's cluster gets no
  // requirement.
  cga_current_interface()->set_bool_data(from_core, k_attr_refclk_from_core, true);
  const host::periph::pin clk_pin = b.input_pin("clk_pin");
  // In the link list, from_pin appears exactly as pinned does.
  CDB_ATOM_NODE* from_pin = logical_pll("from_pin");  // read as false: linked like an unset one
  drive(clk_pin.buffer, from_pin, k_iport_refclk);
  cga_current_interface()->set_bool_data(from_pin, k_attr_refclk_from_core, false);
  CDB_ATOM_NODE* no_cluster = logical_pll("no_cluster");
  // The driver is a core register with no IO cluster, so the PLL gets a cell but no link.
  drive(reg, no_cluster, k_iport_refclk);
  CDB_ATOM_NODE* undriven = logical_pll("undriven");
  CDB_ATOM_NODE* lab_reg = b.core_register("lab_reg");
  CDB_ATOM_NODE* in_lab = logical_pll("in_lab");
  // The driver's cell has a LAB parent rather than an IO cluster: no link, and the LAB gets no
  // requirement.
  drive(lab_reg, in_lab, k_iport_refclk);
  // Builds the IO cluster cells for the three input pins; the registers get their cells by hand
  // below.
  host::periph::create_io_cells(design, netlist());
  design.create_cell(sym("FF"), reg->get_id(), "reg");  // a cell without a parent
  FPP_CELL* lab = design.create_cell(sym("LAB"), FPP_NO_PAYLOAD, "lab");  // a parent of another type
  lab->add_child(design.create_cell(sym("FF"), lab_reg->get_id(), "lab_reg"));

  EXPECT_TRUE(make_module().create_design());
  // Each LOGICAL_PLL atom gets a LOGICAL_PLL cell, whatever drives it and whether or not anything
  // does.
  for (const CDB_ATOM_NODE* p : {pinned, from_core, from_pin, no_cluster, undriven, in_lab}) {
    ASSERT_NE(cell(p), nullptr);
    EXPECT_EQ(cell(p)->type(), sym("LOGICAL_PLL"));
  }
  EXPECT_THAT(link_texts(), ElementsAre("clk.OPORT_BUFFEROUT -> pinned.DB_IPORT_3164[0]",
                                        "clk_pin.OPORT_BUFFEROUT -> from_pin.DB_IPORT_3164[0]"));
  // The requirement goes on the buffer cell's parent, its IO cluster, and not on the buffer.
  EXPECT_THAT(requirements(cell(clk.buffer)->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
  EXPECT_THAT(requirements(cell(clk_pin.buffer)->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
  EXPECT_THAT(requirements(cell(clk_core.buffer)->parent()), IsEmpty());
  EXPECT_THAT(requirements(lab), IsEmpty());
  // Unlike create_device, create_design records no profile events.
  EXPECT_THAT(host::profile::events(), IsEmpty());
}

// The pin's buffer drives a black box whose port inside drives the PLL: the link follows
// the signal across the boundary to the pin. A box input nobody drives gives no link.
TEST_F(helix_logical, a_pll_inside_a_black_box_links_to_the_pin_outside_it) {
  // Port numbers used only on the black box and its inner port atom.
  constexpr int k_box_in = 1, k_box_out = 2;
  const host::periph::pin clk = host::periph::design_builder(netlist()).input_pin("clk");
  CDB_ATOM_BLACKBOX* box = atoms().blackbox("box");
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* port = inside.atom("port");
  CDB_ATOM_NODE* fed = inside.atom("fed", "LOGICAL_PLL");
  CDB_ATOM_NODE* open = inside.atom("open", "LOGICAL_PLL");
  host::netlist_builder::wire(clk.buffer, host::periph::k_oport_buffer_data, box, k_box_in);
  // Box input elements 0 and 1 both cross the boundary to the inner port's output. Only element 0
  // is fed by the wire from clk above, so element 1 has no driver outside.
  for (int i = 0; i < 2; ++i)
    host::netlist_builder::boundary(host::netlist_builder::input(box, k_box_in, i),
                                    host::netlist_builder::output(port, k_box_out, i));
  host::netlist_builder::wire(port, k_box_out, fed, k_iport_refclk, 0, 0);
  // open reads element 1 of the port output, the one nobody drives outside.
  host::netlist_builder::wire(port, k_box_out, open, k_iport_refclk, 1, 0);
  host::periph::create_io_cells(design, netlist());

  EXPECT_TRUE(make_module().create_design());
  ASSERT_NE(cell(fed), nullptr);
  ASSERT_NE(cell(open), nullptr);
  // The link names clk's buffer output as the source and skips the box and its port.
  EXPECT_THAT(link_texts(), ElementsAre("clk.OPORT_BUFFEROUT -> fed.DB_IPORT_3164[0]"));
  EXPECT_THAT(requirements(cell(clk.buffer)->parent()), ElementsAre("IOPLL_REFCLK_PIN = NULL (1, 0)"));
}

TEST_F(helix_logical, a_refclk_driver_without_a_cell_is_an_internal_error) {
  // The FF driver is created without a cell, and create_io_cells is never called.
  drive(atoms().atom("reg", "FF"), logical_pll("lp"), k_iport_refclk);
  EXPECT_EQ(test::expect_internal_error([&] { make_module().create_design(); }).text, "source_cell != NULL");
}

// ---- netlist -------------------------------------------------------------------------------

TEST_F(helix_logical, two_promotion_rules_after_the_optional_disconnection) {
  // First in the netlist, its reference input left open, its core reference input absent:
  // nothing to disconnect, and the ones after it are still visited.
  host::netlist_builder::input(logical_pll("lp_open"), k_iport_refclk);
  // lp has both a refclk driver and a core refclk driver, so the disconnection removes two inputs
  // from it.
  CDB_ATOM_NODE* lp = logical_pll("lp");
  drive(atoms().atom("clk", "IO_IBUF"), lp, k_iport_refclk);
  drive(atoms().atom("core_clk", "FF"), lp, k_iport_logical_core_refclk);
  drive(atoms().atom("clk2", "IO_IBUF"), logical_pll("lp2"), k_iport_refclk);
  // Expected rule texts, given as produced by test::rule_text: first a destination rule whose
  // option is true, then a source rule with no option set.
  const std::vector<std::string> rules = {
      "add_dst_port_type(3164) add_dst_atom_type(2922) set_preferred_clock_types({4294967295}) | HELIX | true",
      "add_src_port_type(4550) add_src_atom_type(2922) | HELIX | unset"};

  HELIX_LOGICAL& m = make_module();
  // With the disconnection setting off, the rules are still added and no edits are made.
  EXPECT_TRUE(m.netlist_legalize_without_design());
  EXPECT_EQ(test::rule_texts(), rules);
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());

  // The kept rules are cleared so that the second pass's rules can be compared on their own.
  CCLK_PROMOTION_RULE::clear_rules();
  setting("helix_disconnect_zr_iopll_refclks", "on");
  EXPECT_TRUE(m.netlist_legalize_without_design());
  EXPECT_EQ(test::rule_texts(), rules);
  // With the setting on, lp loses both of its inputs and lp2 its one. lp_open, placed first with
  // nothing connected, gives no edit, and the PLLs after it are still reached.
  EXPECT_THAT(m.atom_mod_utility().edits(),
              ElementsAre("disconnect_iterm lp DB_IPORT_3164[0]", "disconnect_iterm lp DB_IPORT_21581[0]",
                          "disconnect_iterm lp2 DB_IPORT_3164[0]"));
}

// Each output clock into two output buffers: LUTs numbered from 0 for each logical PLL.
TEST_F(helix_logical, wire_luts_go_between_output_clocks_and_output_buffers_when_asked) {
  host::periph::design_builder b(netlist());
  for (const char* name : {"lp1", "lp2"}) {
    CDB_ATOM_NODE* lp = logical_pll(name);
    // Each PLL has its output-clock count attribute set to 1, and its output clock feeds two
    // output buffers.
    cga_current_interface()->set_int_data(lp, k_attr_outclk_count, 1);
    for (const char* side : {"_x", "_y"})
      host::netlist_builder::wire(lp, k_oport_outclk, b.output_pin(std::string(name) + side).buffer,
                                  host::periph::k_iport_obuf_data);
  }
  HELIX_LOGICAL& m = make_module();
  // With the setting off, the pass makes no edits.
  EXPECT_TRUE(m.netlist_read_assignments());
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());

  setting("logical_io_insert_wireluts_at_outclks_only", "on");
  EXPECT_TRUE(m.netlist_read_assignments());
  std::vector<std::string> created;
  // Only creation edits are compared; other edit kinds in the list are filtered out here.
  for (const std::string& edit : m.atom_mod_utility().edits())
    if (edit.rfind("create_atom", 0) == 0) created.push_back(edit);
  // One LCELL per output buffer load. The suffix counts from 0 within each PLL, so lp2 starts
  // again at lcell_0.
  EXPECT_THAT(created, ElementsAre("create_atom LCELL 9 lp1|DB_OPORT_4550[0]~lcell_0 in top",
                                   "create_atom LCELL 9 lp1|DB_OPORT_4550[0]~lcell_1 in top",
                                   "create_atom LCELL 9 lp2|DB_OPORT_4550[0]~lcell_0 in top",
                                   "create_atom LCELL 9 lp2|DB_OPORT_4550[0]~lcell_1 in top"));
}

}  // namespace
