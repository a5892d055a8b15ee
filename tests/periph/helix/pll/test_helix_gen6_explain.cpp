// HELIX_GEN6's explanations of a failed placement: the message it leaves in the host's
// override record for each kind of failure.
#include <gtest/gtest.h>

#include <string>

#include "periph/helix/helix_gen6_fixture.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

namespace periph = host::periph;


// Explanation tests build the device and design in placed_problem and then hand hand-made failures
// to explained().
class helix_gen6_explain : public test::helix_gen6_test {
 protected:
  // `sites` IOPLL sites; `banks` IO banks, each with one pin whose dedicated routing
  // reaches a site's reference-clock input; `groups` IOPLLs that cannot merge, the first
  // `sharing` of them fed by pin "clk" (IOPLL i on its input i) when there are two or more.
  HELIX_GEN6& placed_problem(int sites, int banks, int groups, int sharing = 2) {
    periph::device_builder d(dev());
    std::vector<int> site_ids;
    for (int i = 0; i < sites; ++i) site_ids.push_back(d.iopll_site("site" + std::to_string(i), i, 0));
    for (int b = 0; b < banks; ++b) {
      const int bank = d.io_bank("bank" + std::to_string(b));
      const periph::io_cluster pin = d.io_cluster_at("refpin" + std::to_string(b), bank);
      // Bank b's pin feeds site b % sites on input b / sites. With 3 sites, bank 4 feeds site1 on
      // input 1.
      d.dedicated_refclk(site_ids[b % sites], b / sites, pin);
    }
    for (int g = 0; g < groups; ++g) plls.push_back(build().iopll("pll" + std::to_string(g), g + 1));
    if (groups > 1) {
      const periph::pin clk = build().input_pin("clk");
      // IOPLL i takes clk on reference-clock input i, so the shared pin reaches different input
      // indices.
      for (int i = 0; i < sharing; ++i) periph::design_builder::refclk(plls[i], i, clk.buffer);
    }
    // IO cells must exist before the module runs. Device, design and alteration then run in that
    // order.
    periph::create_io_cells(design, netlist());
    HELIX_GEN6& m = make_module();
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(m.create_design());
    EXPECT_TRUE(m.alter_design());
    EXPECT_EQ(m.num_merge_groups(), groups);
    return m;
  }
  // An IOPLL's cell is found by the payload equal to its atom id.
  FPP_CELL* pll_cell(int i) const { return design.cell_with_payload(plls[i]->get_id()); }
  // The clk pin's cluster is the parent of the cell made for its input buffer atom.
  FPP_CELL* clk_cluster() { return design.cell_with_payload(netlist().find_atom("clk_ibuf")->get_id())->parent(); }

  // Builds an unmet-requirement failure; count defaults to 1, the case most messages need.
  FPP_FAILED_CONSTRAINT unmet(const char* requirement, FPP_CELL* cell, int count = 1) const {
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::UNMET_REQUIREMENT;
    f.requirement = sym(requirement);
    f.cell = cell;
    f.count = count;
    return f;
  }
  FPP_FAILED_CONSTRAINT failed_link(FPP_CELL* source, FPP_CELL* destination, FPP_SYMBOL port) const {
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::FAILED_LINK;
    f.link_source = source;
    f.link_destination = destination;
    f.link_destination_port = port;
    f.count = 1;
    return f;
  }

  std::vector<CDB_ATOM_NODE*> plls;
};

// Four groups against three sites yield 18218, even though the failure given is only an unmet
// USEABLE_IOPLL.
TEST_F(helix_gen6_explain, more_merge_groups_than_sites_on_any_failure) {
  placed_problem(3, 1, 4);
  EXPECT_EQ(explained(unmet("USEABLE_IOPLL", pll_cell(2))),
            "18218 Attempted to fit 4 IOPLL merge groups in 3 locations.");
}

// Three groups in three sites fit, so there is no message.
TEST_F(helix_gen6_explain, as_many_merge_groups_as_sites_fit) {
  placed_problem(3, 1, 3);
  EXPECT_EQ(explained(unmet("USEABLE_IOPLL", pll_cell(2))), "");
}

// Three sites and three banks against four IOPLLs: 4 − 3 = 1 IOPLL must use a global clock.
TEST_F(helix_gen6_explain, refclk_link_failure_replaces_the_merge_group_message) {
  placed_problem(3, 3, 4);
  // No source cell: the failure's cell stands in, and it feeds no IOPLL; the banks explain it.
  // Any of the four reference-clock inputs, the last one too.
  for (int input = 0; input < 4; ++input) {
    SCOPED_TRACE(input);
    // The source is null and the failure's cell is an IOPLL, not a cluster, so the bank count
    // explains it.
    FPP_FAILED_CONSTRAINT f = failed_link(nullptr, pll_cell(2), iport(k_iport_refclk, input));
    f.cell = pll_cell(2);
    EXPECT_EQ(explained(f),
              "19451 There are 4 IOPLLs in this design, but only 3 IOPLL locations with bonded reference clock input "
              "pins are available. 1 IOPLLs must be driven from a global clock or cascaded from another IOPLL.");
  }
}

TEST_F(helix_gen6_explain, shared_dedicated_pin) {
  placed_problem(3, 1, 2);
  // clk feeds pll0 on input 0 and pll1 on input 1, so it reaches 2 IOPLLs.
  EXPECT_EQ(explained(failed_link(clk_cluster(), pll_cell(1), iport(k_iport_refclk, 1))),
            "18515 Attempted to route one dedicated refclk pin, clk, to 2 IOPLLs. In order to feed multiple IOPLLs, "
            "this signal must be promoted to a global clock.");
  // The source may come from the failure's own cell.
  FPP_FAILED_CONSTRAINT f = failed_link(nullptr, pll_cell(1), iport(k_iport_refclk, 1));
  // The source comes from f.cell. With no destination, the cluster is used as the destination and
  // is not an IOPLL, so there is no message.
  f.cell = clk_cluster();
  f.link_destination = nullptr;
  EXPECT_EQ(explained(f), "");  // the destination falls back to the cluster, which is no IOPLL
}

TEST_F(helix_gen6_explain, a_pin_shared_by_three_ioplls_counts_all_three) {
  // sharing 3 puts clk on inputs 0, 1 and 2 of three IOPLLs.
  placed_problem(3, 1, 3, 3);
  EXPECT_EQ(explained(failed_link(clk_cluster(), pll_cell(2), iport(k_iport_refclk, 2))),
            "18515 Attempted to route one dedicated refclk pin, clk, to 3 IOPLLs. In order to feed multiple IOPLLs, "
            "this signal must be promoted to a global clock.");
}

TEST_F(helix_gen6_explain, feedback_link_failure_is_not_a_refclk_failure) {
  placed_problem(3, 1, 2);
  // A feedback-port failure is not counted as a refclk failure and gets no message.
  EXPECT_FALSE(module->is_refclk_link_failure(failed_link(clk_cluster(), pll_cell(1), iport(k_iport_feedback, 0))));
  EXPECT_EQ(explained(failed_link(clk_cluster(), pll_cell(1), iport(k_iport_feedback, 0))), "");
}

struct bank_count_row {
  int groups;
  bool explained;
  const char* text;
};
void PrintTo(const bank_count_row& c, std::ostream* os) { *os << c.groups << "_groups"; }

class helix_gen6_bank_count : public helix_gen6_explain, public ::testing::WithParamInterface<bank_count_row> {};

TEST_P(helix_gen6_bank_count, against_merge_groups) {
  // Five sites and three banks. Five groups exceed three banks, giving 5 − 3 = 2; three groups do
  // not exceed them, so the result is false and the message is empty.
  placed_problem(5, 3, GetParam().groups);
  FPP_MSG_OVERRIDE result;
  EXPECT_EQ(module->explain_more_plls_than_io_banks(result), GetParam().explained);
  // The message is written as its id and text, or as an empty string when none was set.
  EXPECT_EQ(result.message() ? std::to_string(result.message()->id()) + " " + result.message()->text() : "",
            GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    rows, helix_gen6_bank_count,
    ::testing::Values(bank_count_row{5, true,
                                     "19451 There are 5 IOPLLs in this design, but only 3 IOPLL locations with bonded "
                                     "reference clock input pins are available. 2 IOPLLs must be driven from a global "
                                     "clock or cascaded from another IOPLL."},
                      bank_count_row{3, false, ""}),
    ::testing::PrintToStringParamName());

// One more bank beside the problem's: it counts once, and only through a bonded pin whose
// dedicated routing reaches a site, however many such pins it holds and however deep in
// the bank they sit.
struct extra_bank_row {
  const char* name;
  // With 1, the problem's bank already makes the total one, so the extra bank must not count. With
  // 0, the extra bank itself must count once.
  int banks;  // the problem's, each with one pin that counts
  int pins;
  bool bonded;
  bool reaches_site;
  bool under_a_tile;
};
void PrintTo(const extra_bank_row& r, std::ostream* os) { *os << r.name; }

class helix_gen6_extra_bank : public helix_gen6_explain, public ::testing::WithParamInterface<extra_bank_row> {};

TEST_P(helix_gen6_extra_bank, counts_once_for_its_bonded_refclk_pins) {
  const extra_bank_row& r = GetParam();
  periph::device_builder d(dev());
  const int bank = d.io_bank("bank_extra");
  // A site is built only when the pins should reach one.
  const int site = r.reaches_site ? d.iopll_site("site_extra", 9, 0) : DEV_ILLEGAL_GLOBAL_ID;
  FPP_LOCATION* tile = nullptr;
  if (r.under_a_tile) {
    tile = dev().fpp.create_location(sym("IO_TILE"), FPP_NO_PAYLOAD, "tile_extra");
    dev().fpp.get_location_by_payload(static_cast<unsigned>(bank))->add_child(tile);
  }
  std::vector<periph::io_cluster> pins;
  for (int p = 0; p < r.pins; ++p) {
    const std::string name = "extra_pin" + std::to_string(p);
    // Under a tile, a pin joins the bank through the tile rather than directly.
    pins.push_back(d.io_cluster_at(name, tile ? DEV_ILLEGAL_GLOBAL_ID : bank, r.bonded));
    if (tile) tile->add_child(pins.back().location);
    if (r.reaches_site) d.dedicated_refclk(site, p, pins.back());
  }
  // Two groups against the expected single counted bank always produce the message.
  placed_problem(2, r.banks, 2);
  for (const periph::io_cluster& pin : pins)
    ASSERT_EQ(pin.location->has_resource(sym("IOPLL_REFCLK_PIN")), r.reaches_site);
  FPP_MSG_OVERRIDE result;
  ASSERT_TRUE(module->explain_more_plls_than_io_banks(result));
  ASSERT_NE(result.message(), nullptr);
  EXPECT_NE(result.message()->text().find("There are 2 IOPLLs in this design, but only 1 IOPLL locations"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    rows, helix_gen6_extra_bank,
    ::testing::Values(extra_bank_row{"pins_reach_no_site", 1, 1, true, false, false},
                      extra_bank_row{"refclk_pin_unbonded", 1, 1, false, true, false},
                      extra_bank_row{"two_refclk_pins", 0, 2, true, true, false},
                      extra_bank_row{"refclk_pin_under_a_tile", 0, 1, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 18805 is given only when one cell is unmet. A count of 2, or a USEABLE_IOPLL failure with two
// groups in three sites, gives nothing.
TEST_F(helix_gen6_explain, nondedicated_refclk_pin_only_for_a_single_cell) {
  placed_problem(3, 1, 2);
  EXPECT_EQ(explained(unmet("IOPLL_REFCLK_PIN", clk_cluster())),
            "18805 No dedicated path available for refclk signal, clk. Please promote your refclk to a global clock "
            "or move it to a dedicated IOPLL refclk pin.");
  EXPECT_EQ(explained(unmet("IOPLL_REFCLK_PIN", clk_cluster(), 2)), "");
  EXPECT_EQ(explained(unmet("USEABLE_IOPLL", pll_cell(0))), "");
}

TEST_F(helix_gen6_explain, failed_link_without_cells_is_an_internal_error) {
  placed_problem(1, 1, 1);
  FPP_MSG_OVERRIDE result;
  // A failed link with neither source nor destination stops inside HELIX with the "src && dst"
  // check.
  const auto e = test::expect_internal_error([&] { module->user_error(failed_link(nullptr, nullptr, FPP_NULL), result); });
  EXPECT_EQ(e.text, "src && dst");
  EXPECT_EQ(e.module, "HELIX");
}

}  // namespace
