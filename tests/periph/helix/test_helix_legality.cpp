// The shared legality checks of one IOPLL atom: legal and illegal cases with the exact
// messages, the settings that switch them off, their debug lines, and walks on netlists
// whose simple paths are too many to enumerate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "helix_io_standards.h"
#include "helix_netlist_fixture.h"
#include "host/device/dev.h"
#include "host/device/dev_place.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/periphery/fpp.h"
#include "host/runtime/design.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util_legality.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Helpers shared by every check test below: message and debug-line readers, and an exact
// single-error matcher.
class helix_legality : public test::helix_netlist_test {
 protected:
  static std::vector<host::msg::posted_message> posted() { return host::msg::posted(); }
  static std::vector<std::string> debug_texts() {
    std::vector<std::string> out;
    // Lines not shown (suppressed or filtered) are dropped, so the expected lists hold only what a
    // user would see.
    for (const auto& line : host::msg::debug_lines())
      if (line.shown) out.push_back(line.text);
    return out;
  }
  // Debug lines reach debug_texts only when debug is on globally and HELIX is enabled at level 2.
  static void debug_on() {
    host::msg::set_debug_enabled(true);
    host::msg::enable_module("HELIX", 2);
  }
  // The ASSERT inside this helper returns only from the helper, so the calling test goes on to its
  // next check even after a count mismatch.
  static void expect_one_error(unsigned id, const std::string& key, const std::string& text) {
    const auto messages = posted();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MSG_KIND::ERROR);
    EXPECT_EQ(messages[0].id, id);
    EXPECT_EQ(messages[0].key, key);
    EXPECT_EQ(messages[0].text, text);
    EXPECT_THAT(messages[0].subs, IsEmpty());
  }
  // Sets the CASCADE_MODE enum parameter of the IOPLL.
  static void cascade_mode(CDB_ATOM_NODE* p, const char* mode) {
    host::netlist_builder::enum_param(p, "CASCADE_MODE", mode);
  }
};

// ---- cascade upstream ----------------------------------------------------------------------

TEST_F(helix_legality, cascade_upstream) {
  // Each row has a name for SCOPED_TRACE, a builder that wires things around the upstream IOPLL,
  // and the expected result.
  struct row {
    const char* name;
    std::function<void(helix_legality&, CDB_ATOM_NODE* up)> build;
    bool legal;
  };
  // Looked up once and captured by reference in the row lambdas.
  const auto out_clk = port("DB_OPORT_OUT_CLK");
  const row rows[] = {
      {"drives nothing", [](helix_legality&, CDB_ATOM_NODE*) {}, true},
      {"drives an IOPLL", [](helix_legality& t, CDB_ATOM_NODE* up) { cascade(up, t.pll("down")); }, false},
      {"reaches another PLL kind through pass-through atoms",
       [&](helix_legality& t, CDB_ATOM_NODE* up) {
         CDB_ATOM_NODE* mux = t.atom("mux", "CLKMUX");
         CDB_ATOM_NODE* div = t.atom("div", "CLKDIV");
         // A CLKMUX and a CLKDIV in a row are both crossed, and a FABRIC_PLL at the end still
         // counts as another PLL for this check.
         drive(up, mux, 4, 0, out_clk);
         drive(mux, div, 4);
         drive(div, t.atom("fabric", "FABRIC_PLL"), 4);
       },
       false},
      {"drives an IOPLL and is upstream",
       [](helix_legality& t, CDB_ATOM_NODE* up) {
         cascade(up, t.pll("down"));
         cascade_mode(up, "CASCADE_MODE_UPSTREAM");
       },
       true},
      {"comes back only to itself",
       [&](helix_legality& t, CDB_ATOM_NODE* up) {
         CDB_ATOM_NODE* buf = t.atom("buf", "CLKBUF");
         drive(up, buf, 4, 0, out_clk);
         // The output comes back into the same IOPLL's refclk input and goes nowhere else, which
         // is legal.
         drive(buf, up, k_iport_refclk);
       },
       true},
      {"comes back to itself first, and reaches another IOPLL further on",
       [&](helix_legality& t, CDB_ATOM_NODE* up) {
         CDB_ATOM_NODE* buf = t.atom("buf", "CLKBUF");
         CDB_ATOM_NODE* further = t.atom("further", "CLKBUF");
         drive(up, buf, 4, 0, out_clk);
         drive(buf, up, k_iport_refclk);
         // Reaching up a second time must not end the walk on buf, because buf's other fanout
         // still leads to down.
         drive(buf, further, 4);
         drive(further, t.pll("down"), k_iport_cascade);
       },
       false},
      {"reaches an IOPLL only through a register",
       [&](helix_legality& t, CDB_ATOM_NODE* up) {
         CDB_ATOM_NODE* ff = t.atom("ff", "FF");
         // The walk stops at a register, so an IOPLL behind the FF is not reached.
         drive(up, ff, 4, 0, out_clk);
         drive(ff, t.pll("down"), k_iport_cascade);
       },
       true},
      {"drives an IOPLL from another output clock index",
       [&](helix_legality& t, CDB_ATOM_NODE* up) { drive(up, t.pll("down"), k_iport_cascade, 0, out_clk, 1); }, true},
  };
  // Messages are cleared per row, so expect_one_error sees only the current row's error.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    host::msg::clear();
    CDB_ATOM_NODE* up = pll("up");
    // STANDALONE is set before the build runs, so only the upstream row, which overrides it inside
    // its builder, turns a driven IOPLL legal.
    cascade_mode(up, "CASCADE_MODE_STANDALONE");
    r.build(*this, up);
    EXPECT_EQ(helix_check_cascade_upstream(up), r.legal);
    if (r.legal) {
      EXPECT_THAT(posted(), IsEmpty());
    } else {
      expect_one_error(22851, "EHELIX_PLL_UPSTREAM_UNSET",
                       "IOPLL \"up\" drives another IOPLL but it's not configured as a upstream IOPLL.");
    }
  }
}

// Three IOPLLs cascaded a to b to c would fail all three checks; the setting makes each of them
// pass without posting anything.
TEST_F(helix_legality, the_cascade_setting_lets_all_three_cascade_checks_pass) {
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* b1 = pll("b");
  CDB_ATOM_NODE* c = pll("c");
  cascade(a, b1);
  cascade(b1, c);
  setting("helix_allow_illegal_cascade_configuration", true);
  // The route, placement and design are empty, so the fabric check finds no placed IOPLL to
  // compare against.
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place(route);
  FPP_DESIGN design;
  EXPECT_TRUE(helix_check_cascade_upstream(a));
  EXPECT_TRUE(helix_check_cascade_chain_length(c));
  EXPECT_TRUE(helix_check_fabric_fabric_cascade(c, &design, route, place));
  EXPECT_THAT(posted(), IsEmpty());
  // It is read at every call, with the service's own default.
  host::cfg::unset("helix_allow_illegal_cascade_configuration");
  host::cfg::set_service_default(true);
  EXPECT_TRUE(helix_check_cascade_chain_length(c));
  host::cfg::set_service_default(false);
  EXPECT_FALSE(helix_check_cascade_chain_length(c));
}

// ---- cascade chain length ------------------------------------------------------------------

TEST_F(helix_legality, two_cascaded_iopll_are_no_long_chain) {
  // Two IOPLLs are below the limit; a failure needs three on one path.
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* b1 = pll("b");
  cascade(a, b1);
  EXPECT_TRUE(helix_check_cascade_chain_length(b1));
  EXPECT_THAT(posted(), IsEmpty());
}

TEST_F(helix_legality, a_chain_of_three_names_the_three_from_the_farthest_upstream) {
  // a -> (refclk input atom) -> b -> (clock buffer) -> c, through the inputs the walk takes.
  CDB_ATOM_NODE* a = pll("a");
  // Each hop uses a different input kind or index, so the walk has to follow the REFCLK_INPUT
  // atom's pass-through, REF_CLK1, and the refclk input at index 2.
  CDB_ATOM_NODE* b1 = pll("b");
  CDB_ATOM_NODE* c = pll("c");
  CDB_ATOM_NODE* refclk_in = atom("refclk_in", "REFCLK_INPUT");
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  drive(a, refclk_in, 774, 0, port("DB_OPORT_OUT_CLK"));
  drive(refclk_in, b1, port("DB_IPORT_REF_CLK1"), 0, 388);
  drive(b1, buf, 4, 0, port("DB_OPORT_OUT_CLK"));
  drive(buf, c, k_iport_refclk, 2);
  debug_on();
  // The walk starts from c, the farthest downstream IOPLL, and goes upstream.
  EXPECT_FALSE(helix_check_cascade_chain_length(c));
  const auto messages = posted();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 19063u);
  EXPECT_EQ(messages[0].key, "EHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG");
  EXPECT_EQ(messages[0].text,
            "Found an IOPLL cascade chain of three or more IOPLLs. The first three IOPLLs found are listed below.");
  ASSERT_EQ(messages[0].subs.size(), 3u);
  for (const auto& sub : messages[0].subs) {
    EXPECT_EQ(sub.id, 19064u);
    EXPECT_EQ(sub.key, "IHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG_IOPLL_NAME");
  }
  // The sub-messages list the chain from the farthest upstream IOPLL down to c, and the debug line
  // gives the atom ids in the same order.
  EXPECT_THAT(texts(messages[0].subs), ElementsAre("\"a\"", "\"b\"", "\"c\""));
  EXPECT_THAT(debug_texts(), ElementsAre("ERROR: 3 PLLS CASCADE IS UNSUPPORTED! " + std::to_string(a->get_id()) +
                                         "->" + std::to_string(b1->get_id()) + "->" + std::to_string(c->get_id())));
  // Suppressed name lines go in silent: the error shows none.
  host::msg::clear();
  // Suppressing 19064 still posts 19063, but with no name lines under it; the suppression is
  // lifted again before the checks that follow.
  host::msg::suppress(19064);
  EXPECT_FALSE(helix_check_cascade_chain_length(c));
  host::msg::suppress(19064, false);
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].id, 19063u);
  EXPECT_THAT(posted()[0].subs, IsEmpty());
}

TEST_F(helix_legality, a_chain_of_four_is_reported_with_the_three_nearest) {
  // The message names only the three IOPLLs nearest c (a, b, c), while helix_long_iopll_chain
  // returns the whole chain from c up to z.
  CDB_ATOM_NODE* z = pll("z");
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* b1 = pll("b");
  CDB_ATOM_NODE* c = pll("c");
  cascade(z, a);
  cascade(a, b1);
  cascade(b1, c);
  EXPECT_FALSE(helix_check_cascade_chain_length(c));
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_THAT(texts(posted()[0].subs), ElementsAre("\"a\"", "\"b\"", "\"c\""));
  EXPECT_THAT(names(helix_long_iopll_chain(c)), ElementsAre("c", "b", "a", "z"));
}

TEST_F(helix_legality, the_chain_is_found_on_a_longer_path_through_an_atom_reached_first_directly) {
  // s is fed by q directly (first) and through p; only s <- p <- q holds three IOPLLs.
  CDB_ATOM_NODE* s = pll("s");
  // If reaching q first over the direct edge stopped the walk from reaching q again through p, the
  // check would pass; it must fail.
  CDB_ATOM_NODE* p = pll("p");
  CDB_ATOM_NODE* q = pll("q");
  drive(q, s, k_iport_cascade, 0, port("DB_OPORT_OUT_CLK"));
  drive(p, s, k_iport_core_refclk, 0, port("DB_OPORT_OUT_CLK"));
  cascade(q, p);
  EXPECT_FALSE(helix_check_cascade_chain_length(s));
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_THAT(texts(posted()[0].subs), ElementsAre("\"q\"", "\"p\"", "\"s\""));
}

// A CLKMUX between b and c breaks the chain for this walk, although the upstream check crosses
// CLKMUX atoms.
TEST_F(helix_legality, the_chain_walk_crosses_only_upstream_pass_through_atoms) {
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* b1 = pll("b");
  CDB_ATOM_NODE* c = pll("c");
  cascade(a, b1);
  CDB_ATOM_NODE* mux = atom("mux", "CLKMUX");
  drive(b1, mux, 4, 0, port("DB_OPORT_OUT_CLK"));
  drive(mux, c, k_iport_cascade);
  EXPECT_TRUE(helix_check_cascade_chain_length(c));
  // Only the reference-clock inputs of an IOPLL lead upstream.
  CDB_ATOM_NODE* d = pll("d");
  // Input 14282 is not a reference-clock input, so the walk does not go upstream through it from
  // d.
  drive(b1, d, 14282, 0, port("DB_OPORT_OUT_CLK"), 1);
  EXPECT_TRUE(helix_check_cascade_chain_length(d));
  EXPECT_THAT(posted(), IsEmpty());
}

// ---- fabric-fabric cascade ------------------------------------------------------------------

class helix_fabric_cascade : public helix_legality {
 protected:
  // Registers an IO96 block, then an IOPLL block under it, then makes a location whose payload is
  // the IOPLL block's id; in these tests, sub-block names starting XFBRPLL give fabric sites and
  // XIOPLLA or XIOPLLB give non-fabric sites.
  FPP_LOCATION* site(const char* sub_block) {
    const int gid = place.add_block(DEV_ELEMENT_IOPLL, sub_block, place.add_block(DEV_ELEMENT_IO96, "io96"));
    return device.create_location(FPP_SYMBOL::use("IOPLL"), static_cast<unsigned>(gid), sub_block);
  }
  // Every IOPLL gets a cell keyed by its atom id; a null location leaves that cell unplaced.
  CDB_ATOM_NODE* placed_pll(const std::string& name, FPP_LOCATION* at) {
    CDB_ATOM_NODE* p = pll(name);
    FPP_CELL* c = design.create_cell(FPP_SYMBOL::use("IOPLL"), p->get_id(), name);
    if (at) design.place(c, at);
    return p;
  }
  // Runs the fabric check with this fixture's design, route and placement.
  bool check(CDB_ATOM_NODE* p) { return helix_check_fabric_fabric_cascade(p, &design, route, place); }

  // route is declared before place because place is built from it, and members are initialized in
  // declaration order.
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place{route};
  FPP_DEVICE device;
  FPP_DESIGN design;
};

// While up is unplaced only one fabric IOPLL sits on the path, so the check passes.
TEST_F(helix_fabric_cascade, two_placed_fabric_iopll_fail_once_both_are_placed) {
  CDB_ATOM_NODE* up = placed_pll("up", nullptr);
  CDB_ATOM_NODE* down = placed_pll("down", site("XFBRPLL"));
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  drive(up, buf, 4, 0, port("DB_OPORT_OUT_CLK"));
  drive(buf, down, 14282);  // any input of an IOPLL leads upstream here
  EXPECT_TRUE(check(down));
  // up's cell is found by its payload, the atom id, and then placed at a second fabric site.
  design.place(design.cell_with_payload(up->get_id()), site("XFBRPLL0"));
  debug_on();
  EXPECT_FALSE(check(down));
  expect_one_error(22863, "EHELIX_IOPLL_FABRIC_FABRIC_CASCADE",
                   "Found an IOPLL cascade chain of two or more fabric IOPLLs. Fabric IOPLLs cannot be cascaded "
                   "together.");
  EXPECT_THAT(debug_texts(), ElementsAre("ERROR: FABRIC-FABRIC PLL CASCADING IS UNSUPPORTED! " +
                                         std::to_string(up->get_id()) + "->" + std::to_string(down->get_id())));
}

TEST_F(helix_fabric_cascade, an_iopll_at_an_extclk_capable_site_is_no_fabric_iopll) {
  // top and down are at fabric sites and io at an XIOPLLA site, chained top to io to down.
  CDB_ATOM_NODE* top_pll = placed_pll("top", site("XFBRPLL"));
  CDB_ATOM_NODE* io = placed_pll("io", site("XIOPLLA"));
  CDB_ATOM_NODE* down = placed_pll("down", site("XFBRPLL1"));
  cascade(top_pll, io);
  cascade(io, down);
  // down <- io <- top: io does not count, but the path still holds two fabric IOPLLs.
  EXPECT_FALSE(check(down));
  host::msg::clear();
  EXPECT_TRUE(check(io));  // io itself does not count: top alone
  EXPECT_THAT(posted(), IsEmpty());
}

// ---- reference-clock driver checks ----------------------------------------------------------

TEST_F(helix_legality, driven_by_its_own_outclks) {
  // A null driver, or any IOPLL other than p, is legal; only p driving itself fails.
  CDB_ATOM_NODE* p = pll("p");
  EXPECT_TRUE(helix_check_driven_by_own_outclks(p, nullptr));
  EXPECT_TRUE(helix_check_driven_by_own_outclks(p, pll("other")));
  EXPECT_THAT(posted(), IsEmpty());
  EXPECT_FALSE(helix_check_driven_by_own_outclks(p, p));
  expect_one_error(19258, "EHELIX_PLL_DRIVEN_BY_ITS_OWN_OUTCLKS", "IOPLL \"p\" is driven by its own output clocks.");
}

TEST_F(helix_legality, driven_by_an_oscillator_unless_the_setting_allows_it) {
  CDB_ATOM_NODE* p = pll("p");
  // The oscillator sits inside a blackbox, so the message names it by its hierarchical path,
  // box|osc.
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  CDB_ATOM_NODE* osc = host::netlist_builder(*box->get_child_netlist()).atom("osc", "OSCILLATOR");
  const char* key = "pll_enable_refclk_from_oscillator";
  EXPECT_TRUE(helix_check_driven_by_oscillator(p, nullptr));
  EXPECT_TRUE(helix_check_driven_by_oscillator(p, atom("ff", "FF")));
  // The setting is read only when the driver is an oscillator: no reads for the null and FF
  // drivers, one read after the oscillator case.
  EXPECT_EQ(host::cfg::read_count(key), 0);  // read only for an oscillator
  EXPECT_FALSE(helix_check_driven_by_oscillator(p, osc));
  expect_one_error(19461, "EHELIX_PLL_DRIVEN_BY_OSCILLATOR",
                   "IOPLL \"p\" is driven by an internal oscillator (\"box|osc\"). This configuration is not supported.");
  EXPECT_EQ(host::cfg::read_count(key), 1);
  host::msg::clear();
  setting(key, true);
  EXPECT_TRUE(helix_check_driven_by_oscillator(p, osc));
  EXPECT_THAT(posted(), IsEmpty());
}

// ---- output clocks -------------------------------------------------------------------------

TEST_F(helix_legality, connected_output_clocks_in_the_order_tried) {
  // Each output drives the same FF at its next free input slot, so every output gets its own
  // input; out returns the driving terminal.
  CDB_ATOM_NODE* p = pll("p");
  CDB_ATOM_NODE* sink = atom("sink", "FF");
  const auto out = [&](const char* name, int index) {
    return drive(p, sink, 4, static_cast<int>(sink->get_input_slot_count()), port(name), index)->get_driver();
  };
  CDB_ATOM_OTERM* cascade_out = out("DB_OPORT_OUT_CLK_CASCADE", 0);
  CDB_ATOM_OTERM* ext1 = out("DB_OPORT_OUT_CLK_EXTERNAL1", 0);
  CDB_ATOM_OTERM* vco0 = out("DB_OPORT_VCO_CLK", 0);
  CDB_ATOM_OTERM* out3 = out("DB_OPORT_OUT_CLK", 3);
  CDB_ATOM_OTERM* periph1 = out("DB_OPORT_OUT_CLK_PERIPH1", 0);
  out("DB_OPORT_OUT_CLK", 7);        // not an output clock that counts
  out("DB_OPORT_OUT_CLK_PERIPH0", 1);  // index 0 only
  host::netlist_builder::output(p, port("DB_OPORT_OUT_CLK"), 0);  // not connected
  // The result follows the order in which the check tries the ports, not the order of creation;
  // OUT_CLK[7], PERIPH0[1] and the unconnected OUT_CLK[0] are left out.
  EXPECT_THAT(helix_any_output_clock_connected(p), ElementsAre(out3, vco0, periph1, ext1, cascade_out));
}

// One output alone connected: those the check tries make the IOPLL's outputs used.
TEST_F(helix_legality, each_output_the_check_tries_counts_alone) {
  // OUT_CLK counts for indices 0 to 6, VCO_CLK for 0 to 7, and PERIPH0 and CASCADE only at index
  // 0.
  const struct {
    const char* port;
    int index;
    bool counts;
  } rows[] = {
      {"DB_OPORT_OUT_CLK", 0, true},          {"DB_OPORT_OUT_CLK", 6, true},
      {"DB_OPORT_OUT_CLK", 7, false},         {"DB_OPORT_VCO_CLK", 0, true},
      {"DB_OPORT_VCO_CLK", 7, true},          {"DB_OPORT_VCO_CLK", 8, false},
      {"DB_OPORT_OUT_CLK_PERIPH0", 0, true},  {"DB_OPORT_OUT_CLK_PERIPH0", 1, false},
      {"DB_OPORT_OUT_CLK_PERIPH1", 0, true},  {"DB_OPORT_OUT_CLK_EXTERNAL0", 0, true},
      {"DB_OPORT_OUT_CLK_EXTERNAL1", 0, true}, {"DB_OPORT_VCO_CLK_PERIPH", 0, true},
      {"DB_OPORT_OUT_CLK_CASCADE", 0, true},  {"DB_OPORT_OUT_CLK_CASCADE", 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.port) + "[" + std::to_string(r.index) + "]");
    host::msg::clear();
    // The pointer difference gives the row's position, so each row's IOPLL gets a distinct name.
    const std::string name = "p" + std::to_string(&r - rows);
    CDB_ATOM_NODE* p = pll(name);
    drive(p, atom(name + "_sink", "FF"), 4, 0, port(r.port), r.index);
    EXPECT_EQ(helix_check_output_clocks_used(p), r.counts);
    // An output that does not count leaves the IOPLL with no used output, which posts one message.
    EXPECT_EQ(posted().size(), r.counts ? 0u : 1u);
  }
}

TEST_F(helix_legality, zero_output_clocks_used) {
  CDB_ATOM_NODE* p = pll("p");
  // An output terminal exists but is not connected, which counts the same as having no output.
  host::netlist_builder::output(p, port("DB_OPORT_OUT_CLK"), 0);
  EXPECT_FALSE(helix_check_output_clocks_used(p));
  expect_one_error(19252, "EHELIX_ZERO_PLL_OPORTS_USED",
                   "None of the output clocks of IOPLL \"p\" are connected. Please use at least one");
  host::msg::clear();
  // In a partial-reconfiguration partition the check passes; the flag is cleared again before the
  // setting is tested.
  host::design::set_pr_partition(true);
  EXPECT_TRUE(helix_check_output_clocks_used(p));
  host::design::set_pr_partition(false);
  setting("pll_disable_oport_connectivity_checks", true);
  EXPECT_TRUE(helix_check_output_clocks_used(p));
  EXPECT_THAT(posted(), IsEmpty());
  host::cfg::unset("pll_disable_oport_connectivity_checks");
  // With the key unset again, one connected VCO_CLK_PERIPH is enough to pass.
  drive(p, atom("sink", "FF"), 4, 0, port("DB_OPORT_VCO_CLK_PERIPH"));
  EXPECT_TRUE(helix_check_output_clocks_used(p));
}

// ---- compensation clock --------------------------------------------------------------------

TEST_F(helix_legality, compensation_clock_on_the_feedback_path) {
  // One row per case: the compensation mode, the clock source, the output to create unconnected
  // and its index, and the expected result.
  struct row {
    const char* mode;
    const char* source;
    const char* port;  // the output the source names, made unconnected; null: none made
    int index;
    bool legal;
  };
  const row rows[] = {
      {"COMPENSATION_MODE_NORMAL", "COMPENSATION_CLK_SOURCE_OUTCLK2", "DB_OPORT_OUT_CLK", 2, false},
      {"COMPENSATION_MODE_SOURCE_SYNC", "COMPENSATION_CLK_SOURCE_OUTCLK6", "DB_OPORT_OUT_CLK", 6, false},
      {"COMPENSATION_MODE_NORMAL", "COMPENSATION_CLK_SOURCE_EXTCLK0", "DB_OPORT_OUT_CLK_EXTERNAL0", 0, false},
      {"COMPENSATION_MODE_NORMAL", "COMPENSATION_CLK_SOURCE_EXTCLK1", "DB_OPORT_OUT_CLK_EXTERNAL1", 0, false},
      {"COMPENSATION_MODE_SOURCE_SYNC", "COMPENSATION_CLK_SOURCE_LVDS_CLK", "DB_OPORT_OUT_CLK_PERIPH0", 0, false},
      {"COMPENSATION_MODE_NORMAL", "COMPENSATION_CLK_SOURCE_OUTCLK2", "DB_OPORT_OUT_CLK", 3, true},  // other index
      {"COMPENSATION_MODE_NORMAL", "COMPENSATION_CLK_SOURCE_OUTCLK2", nullptr, 0, true},
      {"COMPENSATION_MODE_ZDB", "COMPENSATION_CLK_SOURCE_OUTCLK2", "DB_OPORT_OUT_CLK", 2, true},
      {"COMPENSATION_MODE_EXT_FB", "COMPENSATION_CLK_SOURCE_OUTCLK2", "DB_OPORT_OUT_CLK", 2, true},
      {"COMPENSATION_MODE_NORMAL", "COMPENSATION_CLK_SOURCE_OTHER", "DB_OPORT_OUT_CLK", 0, true},
  };
  // Debug is on for every row, so each failing row's debug line is checked too.
  debug_on();
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + " " + r.source);
    host::msg::clear();
    CDB_ATOM_NODE* p = pll("pll" + std::to_string(&r - rows));
    host::netlist_builder::enum_param(p, "COMPENSATION_MODE", r.mode);
    host::netlist_builder::enum_param(p, "COMPENSATION_CLK_SOURCE", r.source);
    // The row's named output is created unconnected; the row with a null port creates no output at
    // all and passes.
    if (r.port) host::netlist_builder::output(p, port(r.port), r.index);
    EXPECT_EQ(helix_check_compensation_clock(p->as_dynamic()), r.legal);
    if (r.legal) {
      EXPECT_THAT(posted(), IsEmpty());
      continue;
    }
    // The terminal is named as atom name, port name and index, for example
    // pll0|DB_OPORT_OUT_CLK[2].
    const std::string terminal = p->get_name() + "|" + r.port + "[" + std::to_string(r.index) + "]";
    expect_one_error(19309, "EHELIX_PLL_CLOCK_TO_COMPENSATE_NOT_CONNECTED",
                     "For IOPLL \"" + p->get_name() + "\" clock \"" + terminal + "\" on the feedback path is not connected.");
    EXPECT_THAT(debug_texts(),
                ElementsAre("clock_to_compensate (" + terminal + ") of a PLL in NORMAL or SS modes is not used/connected"));
  }
}

// The setting makes the unconnected compensation clock pass; after unsetting it the check fails
// until OUT_CLK[1] drives a sink.
TEST_F(helix_legality, a_connected_compensation_clock_or_the_setting_passes) {
  CDB_ATOM_NODE* p = pll("p");
  host::netlist_builder::enum_param(p, "COMPENSATION_MODE", "COMPENSATION_MODE_NORMAL");
  host::netlist_builder::enum_param(p, "COMPENSATION_CLK_SOURCE", "COMPENSATION_CLK_SOURCE_OUTCLK1");
  host::netlist_builder::output(p, port("DB_OPORT_OUT_CLK"), 1);
  setting("pll_disable_compensation_settings_checks", true);
  EXPECT_TRUE(helix_check_compensation_clock(p->as_dynamic()));
  host::cfg::unset("pll_disable_compensation_settings_checks");
  EXPECT_FALSE(helix_check_compensation_clock(p->as_dynamic()));
  host::msg::clear();
  drive(p, atom("sink", "FF"), 4, 0, port("DB_OPORT_OUT_CLK"), 1);
  EXPECT_TRUE(helix_check_compensation_clock(p->as_dynamic()));
  EXPECT_THAT(posted(), IsEmpty());
}

// ---- reference-clock switchover --------------------------------------------------------------

TEST_F(helix_legality, refclk_switchover) {
  // The ways an input may be left: absent, present but undriven, tied to 1 or 0, driven by an FF,
  // or driven by an LCELL whose LUT mask is 0.
  enum class input { missing, undriven, tied_high, tied_low, driven, comb_gnd };
  struct row {
    const char* name;
    bool manual;
    bool automatic;
    input refclk1;
    input extswitch;
    int error;  // 0: legal
  };
  // Tied constants and a zero-mask LCELL count as unconnected; in the manual row with both inputs
  // missing only the refclk1 error appears, so each case posts at most one error.
  const row rows[] = {
      {"no switchover", false, false, input::missing, input::missing, 0},
      {"automatic, refclk1 connected", false, true, input::driven, input::missing, 0},
      {"automatic, refclk1 missing", false, true, input::missing, input::driven, 22873},
      {"automatic, refclk1 undriven", false, true, input::undriven, input::driven, 22873},
      {"automatic, refclk1 tied high", false, true, input::tied_high, input::driven, 22873},
      {"automatic, refclk1 tied low", false, true, input::tied_low, input::driven, 22873},
      {"manual, refclk1 missing", true, false, input::missing, input::missing, 22873},
      {"manual, extswitch missing", true, false, input::driven, input::missing, 22872},
      {"manual, extswitch tied low", true, true, input::driven, input::tied_low, 22872},
      {"manual, extswitch from a combinational ground", true, false, input::driven, input::comb_gnd, 22872},
      {"manual, both connected", true, true, input::driven, input::driven, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    host::msg::clear();
    // A fresh IOPLL per row, named by its row position.
    CDB_ATOM_NODE* p = pll("p" + std::to_string(&r - rows));
    host::netlist_builder::bool_param(p, "CLK_SWITCH_MANUAL_EN", r.manual);
    host::netlist_builder::bool_param(p, "CLK_SWITCH_AUTO_EN", r.automatic);
    const auto make = [&](const char* name, input how) {
      const int kind = port(name);
      switch (how) {
        case input::missing: break;
        case input::undriven: host::netlist_builder::input(p, kind); break;
        case input::tied_high: host::netlist_builder::input(p, kind)->tie_to_constant(true); break;
        case input::tied_low: host::netlist_builder::input(p, kind)->tie_to_constant(false); break;
        // The FF is named after the IOPLL and the port, so drivers from different rows never share
        // a name.
        case input::driven: drive(atom(p->get_name() + name, "FF"), p, kind); break;
        case input::comb_gnd: {
          CDB_ATOM_NODE* lcell = atom(p->get_name() + name, "LCELL");
          host::netlist_builder::int_param(lcell, "LUT_MASK", 0);
          drive(lcell, p, kind);
          break;
        }
      }
    };
    make("DB_IPORT_REF_CLK1", r.refclk1);
    make("DB_IPORT_REF_CLK_SWITCH_N", r.extswitch);
    EXPECT_EQ(helix_check_refclk_switchover(p->as_dynamic()), r.error == 0);
    if (r.error == 22873)
      expect_one_error(22873, "EHELIX_DISCONNECTED_REFCLK1",
                       "The refclk1 input port of IOPLL \"" + p->get_name() + "\" is not connected in switchover mode.");
    else if (r.error == 22872)
      expect_one_error(22872, "EHELIX_DISCONNECTED_EXTSWITCH",
                       "The extswitch input port of IOPLL \"" + p->get_name() +
                           "\" is not connected in switchover manual mode.");
    else
      EXPECT_THAT(posted(), IsEmpty());
  }
  // Under the skip setting, manual switchover with neither input present passes and posts nothing.
  setting("helix_skip_refclk_switchover_checks", true);
  CDB_ATOM_NODE* skipped = pll("skipped");
  host::netlist_builder::bool_param(skipped, "CLK_SWITCH_MANUAL_EN", true);
  host::msg::clear();
  EXPECT_TRUE(helix_check_refclk_switchover(skipped->as_dynamic()));
  EXPECT_THAT(posted(), IsEmpty());
}

// ---- IO standards of reference-clock and external-clock pads --------------------------------

class helix_pad_io_standard : public helix_legality {
 protected:
  // Aliases for the standards that test::io_standard::describe sets up on the device.
  static constexpr int k_pseudo_differential = test::io_standard::pseudo_differential;
  static constexpr int k_true_differential = test::io_standard::true_differential;
  static constexpr int k_single_ended = test::io_standard::single_ended;
  static constexpr int k_undescribed = test::io_standard::undescribed;
  // The differential fact valid but off; and on, with no true-differential fact.
  static constexpr int k_not_differential = 7;
  static constexpr int k_differential_only = 8;

  // Opens device 77 and describes its standards, then changes the facts of standards 7 and 8 so
  // that they give the two extra cases.
  void SetUp() override {
    helix_legality::SetUp();
    DEV_DEVICE& device = host::dev::open_device(DEV_DEVICE_ENUM{77});
    test::io_standard::describe(device);
    device.io_standard_desc(DEV_IO_STANDARD_ENUM{k_not_differential}).set_bool_data(14, false);
    device.io_standard_desc(DEV_IO_STANDARD_ENUM{k_not_differential}).set_bool_data(15, false);
    device.io_standard_desc(DEV_IO_STANDARD_ENUM{k_differential_only}).set_bool_data(14, true);
  }

  // Sets the pad's IO standard enum through the current CGA interface.
  CDB_ATOM_NODE* pad(const std::string& name, int standard) {
    CDB_ATOM_NODE* p = atom(name, "IO_PAD");
    cga_current_interface()->set_enum_data(p, CGA_ENUM_IO_STANDARD, standard);
    return p;
  }
  // A pad into an input buffer into the IOPLL's reference-clock input.
  void refclk_pin(CDB_ATOM_NODE* iopll, const char* input, const std::string& name, int standard) {
    // The pad's output 116 feeds the buffer's input 10, and the buffer's output 114 feeds the
    // IOPLL input.
    CDB_ATOM_NODE* ibuf = atom(name + "_ibuf", "IO_IBUF");
    drive(pad(name, standard), ibuf, 10, 0, 116);
    drive(ibuf, iopll, port(input), 0, 114);
  }
  // The IOPLL's external clock into an output buffer into a pad.
  void extclk_pin(CDB_ATOM_NODE* iopll, const char* output, const std::string& name, int standard) {
    // The IOPLL output feeds the buffer's input 9, and the buffer's output 114 feeds the pad's
    // input 25.
    CDB_ATOM_NODE* obuf = atom(name + "_obuf", "IO_OBUF");
    drive(iopll, obuf, 9, 0, port(output));
    drive(obuf, pad(name, standard), 25, 0, 114);
  }
};

// Only pseudo-differential and differential-only fail; an undescribed standard passes.
TEST_F(helix_pad_io_standard, only_a_differential_standard_that_is_not_true_differential_fails) {
  const struct {
    int standard;
    bool legal;
  } rows[] = {{k_pseudo_differential, false}, {k_true_differential, true}, {k_single_ended, true},
              {k_undescribed, true},         {k_not_differential, true},  {k_differential_only, false}};
  // Each pad, legal or not, logs one "Checking pad atom" line.
  debug_on();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.standard);
    host::msg::clear();
    CDB_ATOM_NODE* p = pad("pin" + std::to_string(r.standard), r.standard);
    EXPECT_EQ(helix_check_pad_io_standard(p), r.legal);
    EXPECT_THAT(debug_texts(), ElementsAre("Checking pad atom"));
    if (r.legal) {
      EXPECT_THAT(posted(), IsEmpty());
    } else {
      expect_one_error(23160, "EHELIX_UNSUPPORTED_IOSTD_SETTING",
                       "The IO Standard setting for \"" + p->get_name() +
                           "\" must be set to a True Differential IO Standard. Reference clocks and external clock "
                           "outputs support only True Differential IO Standards");
    }
  }
  // A non-pad atom is an internal error, not an illegal result.
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_pad_io_standard(atom("ibuf", "IO_IBUF")); }).text,
            "Atom is not a pad atom");
}

// clk0 and ext1 both fail, so the check continues past the first failure, and the refclk pad is
// reported before the extclk pad.
TEST_F(helix_pad_io_standard, every_reference_and_external_clock_pad_is_checked) {
  CDB_ATOM_NODE* p = pll("p");
  refclk_pin(p, "DB_IPORT_REF_CLK0", "clk0", k_pseudo_differential);
  refclk_pin(p, "DB_IPORT_REF_CLK1", "clk1", k_true_differential);
  extclk_pin(p, "DB_OPORT_OUT_CLK_EXTERNAL0", "ext0", k_true_differential);
  extclk_pin(p, "DB_OPORT_OUT_CLK_EXTERNAL1", "ext1", k_pseudo_differential);
  EXPECT_FALSE(helix_check_refclk_pad_io_standard(p));
  EXPECT_THAT(texts(posted()),
              ElementsAre(::testing::HasSubstr("\"clk0\""), ::testing::HasSubstr("\"ext1\"")));
  host::msg::clear();
  CDB_ATOM_NODE* legal = pll("legal");
  refclk_pin(legal, "DB_IPORT_REF_CLK0", "clk2", k_true_differential);
  drive(atom("core", "FF"), legal, port("DB_IPORT_REF_CLK1"));  // not a pin: not checked
  // An external clock driving a register leads to no pad, so it is not checked.
  drive(legal, atom("reg", "FF"), 4, 0, port("DB_OPORT_OUT_CLK_EXTERNAL0"));
  extclk_pin(legal, "DB_OPORT_OUT_CLK_EXTERNAL1", "ext2", k_true_differential);
  EXPECT_TRUE(helix_check_refclk_pad_io_standard(legal));
  EXPECT_THAT(posted(), IsEmpty());
}

// An IO_IBUF with no pad behind it is an internal error.
TEST_F(helix_pad_io_standard, a_buffer_without_its_pad_and_a_missing_iopll_are_internal_errors) {
  CDB_ATOM_NODE* p = pll("p");
  drive(atom("lonely_ibuf", "IO_IBUF"), p, port("DB_IPORT_REF_CLK1"), 0, 114);
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_refclk_pad_io_standard(p); }).text,
            "Could not find pad atom from buffer");
  CDB_ATOM_NODE* q = pll("q");
  CDB_ATOM_NODE* obuf = atom("lonely_obuf", "IO_OBUF");
  drive(q, obuf, 9, 0, port("DB_OPORT_OUT_CLK_EXTERNAL0"));
  // The buffer drives an FF rather than a pad, which is the same internal error on the output
  // side.
  drive(obuf, atom("not_a_pad_input", "FF"), 24, 0, 114);
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_refclk_pad_io_standard(q); }).text,
            "Could not find pad atom from buffer");
  // A null IOPLL fails its own assertion, raised under HELIX.
  const auto e = test::expect_internal_error([] { helix_check_refclk_pad_io_standard(nullptr); });
  EXPECT_EQ(e.text, "atom");
  EXPECT_EQ(e.module, "HELIX");
}

// ---- debug lines -----------------------------------------------------------------------------

TEST_F(helix_legality, debug_lines_of_fixed_formats) {
  // Each helper writes one line in a fixed format, in call order, all under the HELIX module.
  debug_on();
  helix_debug_fabric_fabric_cascade(4, 9);
  helix_debug_three_plls_cascade(1, 2, 3);
  helix_debug_clock_to_compensate("pll|DB_OPORT_OUT_CLK[0]");
  helix_debug_driven_by_coreclk(7, "core|ff", 8);
  helix_debug_a2c_refclk_restriction("pll", 0, 2);
  helix_debug_a2c_outclk_restriction("pll", 3, 1);
  EXPECT_THAT(debug_texts(),
              ElementsAre("ERROR: FABRIC-FABRIC PLL CASCADING IS UNSUPPORTED! 4->9",
                          "ERROR: 3 PLLS CASCADE IS UNSUPPORTED! 1->2->3",
                          "clock_to_compensate (pll|DB_OPORT_OUT_CLK[0]) of a PLL in NORMAL or SS modes is not "
                          "used/connected",
                          "PLL 7 is driven by a coreclk, the driver atom is core|ff (8)",
                          "for pll pll, found an A2C restriction from for refclk index 0 to index 2",
                          "for pll pll, found an A2C restriction from for outclk index 3 to index 1"));
  for (const auto& line : host::msg::debug_lines()) EXPECT_EQ(line.module, "HELIX");
}

// ---- netlists with too many simple paths -----------------------------------------------------

// A ladder of `stages` pairs of clock buffers, each fed by both of the stage before: 2^stages
// simple paths from the last pair to the first. Answers the first pair.
std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*> ladder(host::netlist_builder& b, CDB_ATOM_NODE* last_a,
                                                 CDB_ATOM_NODE* last_b, int stages, bool upstream) {
  // Each stage adds two buffers, and each is wired to both buffers of the pair before it, so k
  // stages give 2^k simple paths between the ends; for example, 3 stages give 8.
  CDB_ATOM_NODE* a = last_a;
  CDB_ATOM_NODE* c = last_b;
  for (int i = 0; i < stages; ++i) {
    CDB_ATOM_NODE* na = b.atom("la" + std::to_string(i), "CLKBUF");
    CDB_ATOM_NODE* nc = b.atom("lb" + std::to_string(i), "CLKBUF");
    // Upstream: the new pair drives the old pair on input 4 at indices 0 and 1. Downstream: the
    // old pair drives the new pair.
    if (upstream) {  // na and nc drive a and c
      host::netlist_builder::wire(na, 0, a, 4, 0, 0);
      host::netlist_builder::wire(nc, 0, a, 4, 0, 1);
      host::netlist_builder::wire(na, 0, c, 4, 0, 0);
      host::netlist_builder::wire(nc, 0, c, 4, 0, 1);
    } else {  // a and c drive na and nc
      host::netlist_builder::wire(a, 0, na, 4, 0, 0);
      host::netlist_builder::wire(c, 0, na, 4, 0, 1);
      host::netlist_builder::wire(a, 0, nc, 4, 0, 0);
      host::netlist_builder::wire(c, 0, nc, 4, 0, 1);
    }
    a = na;
    c = nc;
  }
  return {a, c};
}

// 48 stages give 2^48 simple paths, far too many to enumerate, so each walk must finish without
// trying every path.
constexpr int k_stages = 48;

TEST_F(helix_legality, the_chain_walk_over_a_ladder_of_reconverging_paths) {
  CDB_ATOM_NODE* s = pll("s");
  CDB_ATOM_NODE* a = atom("a", "CLKBUF");
  CDB_ATOM_NODE* c = atom("c", "CLKBUF");
  drive(a, s, k_iport_refclk, 0);
  drive(c, s, k_iport_refclk, 1);
  auto [far_a, far_c] = ladder(b, a, c, k_stages, true);
  // Only two IOPLLs on any path: every path must be ruled out.
  CDB_ATOM_NODE* p = pll("p");
  // p drives both far-end buffers, so every path from s reaches p, and every path holds only two
  // IOPLLs.
  drive(p, far_a, 4, 0, port("DB_OPORT_OUT_CLK"));
  drive(p, far_c, 4, 0, port("DB_OPORT_OUT_CLK"));
  EXPECT_TRUE(helix_check_cascade_chain_length(s));
  // Every buffer also takes s's own output: each subtree meets s on the path.
  for (CDB_ATOM_NODE* buf : top.get_atoms())
    if (buf->get_name().rfind("l", 0) == 0) drive(s, buf, 4, 2, port("DB_OPORT_OUT_CLK"));
  // Every ladder buffer (names starting with l) now also takes s's OUT_CLK on input 4 index 2, so
  // every subtree loops back to s.
  EXPECT_TRUE(helix_check_cascade_chain_length(s));
  EXPECT_THAT(posted(), IsEmpty());
  // A third IOPLL behind the far end.
  cascade(pll("q"), p);
  // q cascaded into p puts three IOPLLs on every path, and the chain is reported from q down to s.
  EXPECT_FALSE(helix_check_cascade_chain_length(s));
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_THAT(texts(posted()[0].subs), ElementsAre("\"q\"", "\"p\"", "\"s\""));
}

TEST_F(helix_fabric_cascade, the_fabric_walk_over_a_ladder_of_reconverging_paths) {
  // Only down and, later, fabric sit at fabric sites; up at XIOPLLB does not count.
  CDB_ATOM_NODE* down = placed_pll("down", site("XFBRPLL"));
  CDB_ATOM_NODE* a = atom("a", "CLKBUF");
  CDB_ATOM_NODE* c = atom("c", "CLKBUF");
  drive(a, down, k_iport_refclk, 0);
  drive(c, down, k_iport_refclk, 1);
  auto [far_a, far_c] = ladder(b, a, c, k_stages, true);
  CDB_ATOM_NODE* up = placed_pll("up", site("XIOPLLB"));  // not a fabric IOPLL
  drive(up, far_a, 4, 0, port("DB_OPORT_OUT_CLK"));
  drive(up, far_c, 4, 0, port("DB_OPORT_OUT_CLK"));
  EXPECT_TRUE(check(down));
  EXPECT_THAT(posted(), IsEmpty());
  CDB_ATOM_NODE* fabric = placed_pll("fabric", site("XFBRPLL1"));
  cascade(fabric, up);
  // fabric behind up makes a second fabric IOPLL on the path, and the chain skips the non-fabric
  // up.
  EXPECT_FALSE(check(down));
  EXPECT_THAT(names(helix_placed_fabric_iopll_chain(down, &design, route, place)), ElementsAre("down", "fabric"));
}

TEST_F(helix_legality, the_cascade_walk_over_a_ladder_of_reconverging_paths) {
  CDB_ATOM_NODE* up = pll("up");
  // up reaches the ladder through two CLKMUX atoms, and the ladder grows downstream.
  CDB_ATOM_NODE* a = atom("a", "CLKMUX");
  CDB_ATOM_NODE* c = atom("c", "CLKMUX");
  drive(up, a, 4, 0, port("DB_OPORT_OUT_CLK"));
  drive(a, c, 4);
  auto [far_a, far_c] = ladder(b, a, c, k_stages, false);
  drive(far_a, atom("reg", "FF"), 4);
  // Only a register at the far end, so no IOPLL is reached.
  EXPECT_TRUE(helix_check_cascade_upstream(up));
  // One IOPLL on a single far-end buffer is reached across the whole ladder and posts exactly one
  // error.
  drive(far_c, pll("down"), k_iport_cascade);
  EXPECT_FALSE(helix_check_cascade_upstream(up));
  EXPECT_EQ(posted().size(), 1u);
}

// ---- the checks' walks answer as the plain walk does ---------------------------------------

// Random small netlists of IOPLLs, clock buffers and registers wired at random, loops and
// self-loops included.
class helix_walk_equivalence : public helix_fabric_cascade {
 protected:
  // Of each 20 draws, 9 give an IOPLL, 8 a CLKBUF and 3 an FF; names carry a per-netlist counter,
  // so netlists of different rounds never share a name.
  std::vector<CDB_ATOM_NODE*> random_netlist(std::mt19937& random, int size) {
    std::vector<CDB_ATOM_NODE*> atoms;
    const int id = ++m_netlists;
    for (int i = 0; i < size; ++i) {
      const int kind = static_cast<int>(random() % 20);
      const std::string name = "n" + std::to_string(id) + "_" + std::to_string(i);
      atoms.push_back(kind < 9 ? pll(name) : kind < 17 ? atom(name, "CLKBUF") : atom(name, "FF"));
    }
    // IOPLLs are driven on their cascade, core-refclk, REF_CLK0, REF_CLK1, refclk (indices 0 and
    // 2) and 14282 inputs; other atoms on input 4 at indices 0 to 2.
    const std::pair<int, int> pll_inputs[] = {{k_iport_cascade, 0},
                                              {k_iport_core_refclk, 0},
                                              {port("DB_IPORT_REF_CLK0"), 0},
                                              {port("DB_IPORT_REF_CLK1"), 0},
                                              {k_iport_refclk, 0},
                                              {k_iport_refclk, 2},
                                              {14282, 0}};
    const std::pair<int, int> other_inputs[] = {{4, 0}, {4, 1}, {4, 2}};
    for (CDB_ATOM_NODE* to : atoms) {
      const bool is_pll = to->get_basic_type() == KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IOPLL");
      const auto inputs = is_pll ? std::vector<std::pair<int, int>>(std::begin(pll_inputs), std::end(pll_inputs))
                                 : std::vector<std::pair<int, int>>(std::begin(other_inputs), std::end(other_inputs));
      // Each input is driven with a chance of 40 in 100 by any atom of the netlist, the target
      // itself included, which gives self-loops and loops.
      for (const auto& [kind, index] : inputs)
        if (random() % 100 < 40) drive(atoms[random() % atoms.size()], to, kind, index);
    }
    return atoms;
  }

  int m_netlists = 0;
};

TEST_F(helix_walk_equivalence, cut_walks_find_what_every_simple_path_finds) {
  // The fixed seed makes the 300 rounds the same on every run.
  std::mt19937 random(20240611);
  // Each atom is put at a fabric site, at an XIOPLLA site, or left unplaced, one of the three at
  // random.
  FPP_LOCATION* sites[] = {site("XFBRPLL"), site("XIOPLLA"), nullptr};
  int chains = 0;
  int fabric_chains = 0;
  for (int round = 0; round < 300; ++round) {
    const std::vector<CDB_ATOM_NODE*> atoms = random_netlist(random, 10);
    for (CDB_ATOM_NODE* a : atoms) {
      FPP_LOCATION* at = sites[random() % 3];
      // Every atom gets a cell, not only the IOPLLs.
      FPP_CELL* cell = design.create_cell(FPP_SYMBOL::use("IOPLL"), a->get_id(), a->get_name());
      if (at) design.place(cell, at);
    }
    for (CDB_ATOM_NODE* start : atoms) {
      if (start->get_basic_type() != KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IOPLL")) continue;
      {
        // The plain walk with the chain collector and the refclk expander must give the same
        // names, in the same order, as helix_long_iopll_chain.
        helix_atom_list path, result;
        helix_atom_set visited;
        helix_walk_atom_paths(start, path, result, helix_collect_long_iopll_chain{}, helix_expand_refclk_fanin,
                              visited);
        EXPECT_EQ(names(helix_long_iopll_chain(start)), names(result));
        chains += !result.empty();
      }
      {
        // The same comparison for fabric chains, with the placement-aware collector and the
        // clock-fanin expander.
        const helix_collect_placed_fabric_iopll_chain leaf(&design, route, place);
        helix_atom_list path, result;
        helix_atom_set visited;
        helix_walk_atom_paths(start, path, result, leaf, helix_expand_clock_fanin, visited);
        EXPECT_EQ(names(helix_placed_fabric_iopll_chain(start, &design, route, place)), names(result));
        fabric_chains += !result.empty();
      }
      {
        // The IOPLL heads every path; the PLLs reached are those of the plain walk.
        CDB_ATOM_NODE* fed = CUT_ATOM_UTIL::get_atom_via_atom_oterm(start, port("DB_OPORT_OUT_CLK"), 0);
        // visited starts holding start, so the plain walk never goes back into the IOPLL it began
        // from.
        helix_atom_list path, result;
        helix_atom_set visited{start};
        helix_walk_atom_paths(fed, path, result, helix_collect_path_plls, helix_expand_clock_fanout, visited);
        // The plain walk may reach a PLL more than once, so the result is sorted and deduplicated
        // before an unordered comparison.
        std::sort(result.begin(), result.end());
        result.erase(std::unique(result.begin(), result.end()), result.end());
        EXPECT_THAT(helix_downstream_plls(start), UnorderedElementsAreArray(result));
      }
    }
  }
  // The netlists held both outcomes.
  EXPECT_GT(chains, 20);
  // More than 20 non-empty results of each kind show that the random netlists exercised both
  // outcomes rather than only empty ones.
  EXPECT_GT(fabric_chains, 20);
}

}  // namespace
