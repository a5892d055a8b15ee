// HELIX_IO96_GEN9: cascade and feedback resources of IO96 sites, the FBRPLL attribute of
// fabric sites, requirements and restrictions of cascading IOPLLs, the cascade-upstream
// check and the promotion rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "periph/helix/helix_gen9_fixture.h"
#include "periph/helix/pll/helix_io96_gen9.h"
#include "periph/helix/promotion_rules.h"
#include "support/library_reload.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected text of the cascade resource, which both external-clock and fabric IO96 sites get.
constexpr const char* k_can_cascade = "CAN_CASCADE simple NULL capacity 1 weight 1";
// The expected text of the external-feedback resource; in the device test only the XIOPLLA and
// XIOPLLB sites get it.
constexpr const char* k_zdb = "ZDB_EXT_FEEDBACK simple NULL capacity 1 weight 1";

class helix_io96_gen9 : public test::helix_gen9_test {
 protected:
  // Builds the module through the fixture's make; the fixture's module member refers to the same
  // object later, as in the internal-error test.
  HELIX_IO96_GEN9& make_module() { return make<HELIX_IO96_GEN9>(HELIX::create_io96_gen9_module); }
  static int refclk0() { return port("DB_IPORT_REF_CLK0"); }
  static int refclk1() { return port("DB_IPORT_REF_CLK1"); }
  static int outclk() { return port("DB_OPORT_OUT_CLK"); }
  // The routing nodes of a site that carry FBRPLL.
  std::vector<std::string> fbrpll_nodes(int site) {
    std::vector<std::string> out;
    // Walks the site's routing nodes in location order, so the names come out in that order.
    for (const FPP_RR_NODE* node : location(site)->rr_nodes())
      if (node->has_attribute(sym("FBRPLL"))) out.push_back(node->name().text());
    return out;
  }
};

// ---- device --------------------------------------------------------------------------------

TEST_F(helix_io96_gen9, extclk_sites_get_feedback_and_fabric_sites_fbrpll_nodes) {
  host::periph::device_builder b = device();
  const int io96 = b.io96_bank("IO96_0", 0, 0);
  const int ext = b.gen9_iopll_site("IOPLL_A", "XIOPLLA", io96, 0, 1);
  const int fabric = b.gen9_iopll_site("IOPLL_F", "XFBRPLL", io96, 0, 2);
  // A site given DEV_ILLEGAL_GLOBAL_ID as its bank lies in no IO96 bank and must get no resources.
  const int outside = b.gen9_iopll_site("IOPLL_O", "XIOPLLA", DEV_ILLEGAL_GLOBAL_ID, 5, 5);  // in no IO96 bank
  // A site in a second bank checks that sites outside the first bank are handled as well.
  const int next_bank = b.gen9_iopll_site("IOPLL_B", "XIOPLLB", b.io96_bank("IO96_1", 1, 0), 1, 1);

  EXPECT_TRUE(make_module().create_device());
  EXPECT_THAT(resources(location(ext)), ElementsAre(k_can_cascade, k_zdb));
  EXPECT_THAT(fbrpll_nodes(ext), IsEmpty());
  EXPECT_THAT(resources(location(fabric)), ElementsAre(k_can_cascade));
  // Ten nodes in all: the two reference-clock inputs, OUT_CLK[0] to [6] and the one cascade
  // output.
  EXPECT_THAT(fbrpll_nodes(fabric),
              ElementsAre("DB_IPORT_REF_CLK0[0]", "DB_IPORT_REF_CLK1[0]", "DB_OPORT_OUT_CLK[0]", "DB_OPORT_OUT_CLK[1]",
                          "DB_OPORT_OUT_CLK[2]", "DB_OPORT_OUT_CLK[3]", "DB_OPORT_OUT_CLK[4]", "DB_OPORT_OUT_CLK[5]",
                          "DB_OPORT_OUT_CLK[6]", "DB_OPORT_OUT_CLK_CASCADE[0]"));
  EXPECT_THAT(resources(location(outside)), IsEmpty());
  EXPECT_THAT(resources(location(next_bank)), ElementsAre(k_can_cascade, k_zdb));
}

TEST_F(helix_io96_gen9, a_site_without_location_or_routing_node_is_an_internal_error) {
  host::periph::device_builder b = device();
  const int io96 = b.io96_bank("IO96_0", 0, 0);
  // This block has no location yet, so the first create_device stops at "pll_location".
  const int bare = dev().place.add_block(DEV_ELEMENT_IOPLL, "XFBRPLL", io96);
  EXPECT_EQ(test::expect_internal_error([&] { make_module().create_device(); }).text, "pll_location");
  // With a location that has no routing nodes, a second create_device on the same module object
  // gets past the location check and stops at "rr_node" instead.
  dev().fpp.create_location(sym("IOPLL"), static_cast<unsigned>(bare), "IOPLL_BARE");  // no routing nodes
  const host::internal_error e = test::expect_internal_error([&] { module->create_device(); });
  EXPECT_EQ(e.text, "rr_node");
  EXPECT_EQ(e.module, "HELIX");
}

// ---- design --------------------------------------------------------------------------------

struct design_case {
  const char* name;
  const char* compensation;
  const char* cascade;
  // When null, the test does not touch the setting at all.
  const char* allow;  // helix_allow_illegal_cascade_configuration; null: unset
  // Passed to host::cfg::set_service_default before the module reads any setting.
  bool service_default;
  // Requirement texts in the order the module adds them; the whole vector is compared.
  std::vector<std::string> requirements;
  // True when both reference-clock inputs must be restricted to FBRPLL nodes.
  bool restricted;
};
void PrintTo(const design_case& c, std::ostream* os) { *os << c.name; }

class helix_io96_gen9_design : public helix_io96_gen9, public ::testing::WithParamInterface<design_case> {};

TEST_P(helix_io96_gen9_design, requirements_and_restrictions_follow_feedback_and_cascading) {
  const design_case& c = GetParam();
  // Applied before the cells and the module exist.
  if (c.allow) setting("helix_allow_illegal_cascade_configuration", c.allow);
  host::cfg::set_service_default(c.service_default);
  CDB_ATOM_NODE* pll = iopll("pll");
  // Both parameters are set before create_host_cells runs.
  host::netlist_builder::enum_param(pll, "COMPENSATION_MODE", c.compensation);
  host::netlist_builder::enum_param(pll, "CASCADE_MODE", c.cascade);
  create_host_cells();

  EXPECT_TRUE(make_module().create_design());
  EXPECT_EQ(requirements(cell(pll)), c.requirements);
  // The expected list when restricted: refclk0, then refclk1, each to FBRPLL with a value of 1;
  // the whole vector is compared, so the order matters.
  const std::vector<FPP_PORT_RESTRICTION> fbrpll_only = {{iport(refclk0()), sym("FBRPLL"), 1},
                                                         {iport(refclk1()), sym("FBRPLL"), 1}};
  EXPECT_EQ(cell(pll)->port_restrictions(), c.restricted ? fbrpll_only : std::vector<FPP_PORT_RESTRICTION>{});
}

// For example, upstream_external_feedback: the EXT_FB compensation gives ZDB_EXT_FEEDBACK, the
// upstream cascade adds CAN_CASCADE, and the inputs are restricted; downstream_allowed sets the
// key to "on" and so is not restricted.
INSTANTIATE_TEST_SUITE_P(
    modes, helix_io96_gen9_design,
    ::testing::Values(
        design_case{"standalone_normal", "COMPENSATION_MODE_NORMAL", "CASCADE_MODE_STANDALONE", nullptr, false, {},
                    false},
        design_case{"standalone_zdb", "COMPENSATION_MODE_ZDB", "CASCADE_MODE_STANDALONE", nullptr, false,
                    {"ZDB_EXT_FEEDBACK = NULL (1, 0)"}, false},
        design_case{"upstream_external_feedback", "COMPENSATION_MODE_EXT_FB", "CASCADE_MODE_UPSTREAM", nullptr, false,
                    {"ZDB_EXT_FEEDBACK = NULL (1, 0)", "CAN_CASCADE = NULL (1, 0)"}, true},
        design_case{"downstream_allowed", "COMPENSATION_MODE_SOURCE_SYNC", "CASCADE_MODE_DOWNSTREAM", "on", false,
                    {"CAN_CASCADE = NULL (1, 0)"}, false},
        // The key defaults to off here, whatever the settings service's own default.
        design_case{"downstream_service_default_on", "COMPENSATION_MODE_NORMAL", "CASCADE_MODE_DOWNSTREAM", nullptr,
                    true, {"CAN_CASCADE = NULL (1, 0)"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(helix_io96_gen9, an_iopll_without_a_cell_is_an_internal_error) {
  // create_host_cells is not called here, so the IOPLL has no cell and create_design stops at
  // "pll_cell".
  iopll("pll");
  EXPECT_EQ(test::expect_internal_error([&] { make_module().create_design(); }).text, "pll_cell");
}

// ---- netlist -------------------------------------------------------------------------------

// Every IOPLL is checked: an upstream IOPLL not set as such is reported, each once.
TEST_F(helix_io96_gen9, every_iopll_gets_the_cascade_upstream_check) {
  // Three cascaded pairs; set_up is declared upstream and must not be reported, while up and
  // up_again are not and must be.
  CDB_ATOM_NODE* up = iopll("up");
  CDB_ATOM_NODE* down = iopll("down");
  host::netlist_builder::wire(up, outclk(), down, refclk0());
  CDB_ATOM_NODE* set_up = iopll("set_up");
  host::netlist_builder::enum_param(set_up, "CASCADE_MODE", "CASCADE_MODE_UPSTREAM");
  host::netlist_builder::wire(set_up, outclk(), iopll("set_down"), refclk0());
  CDB_ATOM_NODE* up_again = iopll("up_again");
  host::netlist_builder::wire(up_again, outclk(), iopll("down_again"), refclk0());

  // The check returns false once it posts any message.
  EXPECT_FALSE(make_module().netlist_read_assignments());
  const auto posted = host::msg::posted();
  // Exactly two messages, in netlist order: one for "up", then one for "up_again".
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id, 22851u);
  EXPECT_EQ(posted[1].id, 22851u);
  EXPECT_NE(posted[0].text.find("\"up\""), std::string::npos);
  EXPECT_NE(posted[1].text.find("\"up_again\""), std::string::npos);
}

class helix_io96_gen9_rules : public helix_io96_gen9 {
 protected:
  // The protocol modes of three IOPLLs.
  void add_ioplls(const char* a, const char* b, const char* c) {
    // Mode a goes to pll0, b to pll1 and c to pll2.
    const char* modes[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      CDB_ATOM_NODE* pll = iopll("pll" + std::to_string(i));
      host::netlist_builder::enum_param(pll, "PROTOCOL_MODE", modes[i]);
      // Each IOPLL gets a first reference-clock input, which the third rule needs before it takes
      // an IOPLL as a destination.
      host::netlist_builder::input(pll, refclk0());
    }
  }
  // Atom names of the rule's destination terms, in the rule's order.
  static std::vector<std::string> destination_atoms(const CCLK_PROMOTION_RULE* rule) {
    std::vector<std::string> out;
    for (const CDB_ATOM_ITERM* term : rule->dst_iterms()) out.push_back(term->get_atom()->get_name());
    return out;
  }
  // The two output-clock rules are identical except for the destination port type.
  static constexpr const char* k_outclk_rule0 =
      "add_src_port_type(9201) add_src_atom_type(1381) add_dst_port_type(9101) add_dst_atom_type(1381) | HELIX | true";
  static constexpr const char* k_outclk_rule1 =
      "add_src_port_type(9201) add_src_atom_type(1381) add_dst_port_type(9102) add_dst_atom_type(1381) | HELIX | true";
};

TEST_F(helix_io96_gen9_rules, emif_and_lvds_refclk0_inputs_get_a_rule_of_their_own) {
  add_ioplls("PROTOCOL_MODE_EMIF_MODE", "PROTOCOL_MODE_BASIC", "PROTOCOL_MODE_LVDS_MODE");
  // An EMIF IOPLL without a first reference input adds no destination.
  host::netlist_builder::enum_param(iopll("no_input"), "PROTOCOL_MODE", "PROTOCOL_MODE_EMIF_MODE");
  EXPECT_TRUE(make_module().netlist_legalize_without_design());
  // The third rule has two destination terms: pll0 (EMIF) and pll2 (LVDS); pll1 (BASIC) and
  // no_input are left out.
  EXPECT_THAT(test::rule_texts(),
              ElementsAre(k_outclk_rule0, k_outclk_rule1,
                          "add_dst_iterm_vec(2) set_preferred_clock_types({4294967295}) | HELIX | false"));
  EXPECT_THAT(destination_atoms(CCLK_PROMOTION_RULE::rules()[2]), ElementsAre("pll0", "pll2"));
}

TEST_F(helix_io96_gen9_rules, without_emif_or_lvds_ioplls_there_are_two_rules) {
  // Neither BASIC nor DIEBUS asks for the third rule.
  add_ioplls("PROTOCOL_MODE_BASIC", "PROTOCOL_MODE_BASIC", "PROTOCOL_MODE_DIEBUS");
  EXPECT_TRUE(make_module().netlist_legalize_without_design());
  EXPECT_THAT(test::rule_texts(), ElementsAre(k_outclk_rule0, k_outclk_rule1));
}

// The setting is read at load: the library is loaded again to see it.
TEST_F(helix_io96_gen9_rules, refclk0_routing_via_core_leaves_the_third_rule_out) {
  setting("enable_refclk0_routing_via_core", "on");
  // The library is reloaded so that it reads the setting when it loads.
  test::reload_library();
  add_ioplls("PROTOCOL_MODE_EMIF_MODE", "PROTOCOL_MODE_LVDS_MODE", "PROTOCOL_MODE_EMIF_MODE");
  // The result is kept so that the setting can be removed and the library reloaded before the
  // checks, leaving later tests with the default.
  const bool ok = make_module().netlist_legalize_without_design();
  host::cfg::unset("enable_refclk0_routing_via_core");
  test::reload_library();
  EXPECT_TRUE(ok);
  EXPECT_THAT(test::rule_texts(), ElementsAre(k_outclk_rule0, k_outclk_rule1));
}

}  // namespace
