// Which IO PLLs need a refclk network, the refclk atoms put in front of them, the checks of
// their sources, and the walks along refclk chains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "periph/helix/refclk_fixture.h"
#include "periph/helix/helix_host_numbers.h"
#include "support/library_reload.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Helpers over the refclk fixture for reading who drives what after the module has rewired the
// netlist.
class refclk_atoms : public test::refclk_test {
 protected:
  // The atom driving element `index` of input `port`, found through CUT_ATOM_UTIL.
  static CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* atom, int port, int index = 0) {
    return CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, index);
  }
  // Prints "(null)" for a missing atom, so that comparing names needs no null check.
  static std::string name(const CDB_ATOM_NODE* atom) { return atom ? atom->get_name() : "(null)"; }
  // A refclk atom chained above `below`: below's UP_OUT into its DOWN_IN, its DOWN_OUT into
  // below's UP_IN, at `index`.
  static void chain(CDB_ATOM_NODE* below, CDB_ATOM_NODE* above, int index = 0) {
    // Both directions use the same index. The upward walks follow UP_OUT into DOWN_IN; the
    // downward walks follow DOWN_OUT into UP_IN.
    drive(below, k_oport_up_out, above, k_iport_down_in, index, index);
    drive(above, k_oport_down_out, below, k_iport_up_in, index, index);
  }
};

// `build` gets the fixture, so the netlist is built before make_modules reads it.
struct required_case {
  const char* name;
  std::function<void(test::refclk_test&)> build;
  bool required;
};
void PrintTo(const required_case& c, std::ostream* os) { *os << c.name; }

class refclk_required : public test::refclk_test, public ::testing::WithParamInterface<required_case> {};

TEST_P(refclk_required, follows_the_netlist) {
  GetParam().build(*this);
  // The verdict comes from is_required on the module make_modules returns, after `build` has made
  // the netlist.
  EXPECT_EQ(make_modules().is_required(), GetParam().required);
}

using R = test::refclk_test;
// Which netlists need a refclk network: an existing refclk atom, a memory-interface PLL on a pin,
// or a cascade between two IOPLLs. A plain IOPLL on a pin does not.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_required,
    ::testing::Values(
        required_case{"empty", [](test::refclk_test&) {}, false},
        required_case{"refclk_atom", [](test::refclk_test& t) { t.refclk("rc"); }, true},
        required_case{"emif_pll_from_a_pin", [](test::refclk_test& t) { t.emif_pll("p", t.pin("clk")); }, true},
        required_case{"plain_pll_from_a_pin",
                      [](test::refclk_test& t) { R::drive(t.pin("clk"), k_oport_buffer_data, t.pll("p"), k_iport_cascade); }, false},
        required_case{"cascade",
                      [](test::refclk_test& t) { R::drive(t.pll("up"), k_oport_cascade, t.pll("down"), k_iport_cascade); }, true},
        // A core refclk feeds the IOPLL, or a dedicated reference tree: no network.
        required_case{"emif_pll_with_a_core_refclk",
                      [](test::refclk_test& t) {
                        CDB_ATOM_NODE* p = t.emif_pll("p", t.pin("clk"));
                        // A core driver on the core refclk input of a pin-fed memory PLL is enough
                        // to drop the need.
                        R::drive(t.b().atom("ff", "FF"), 0, p, k_iport_core_refclk);
                      },
                      false},
        required_case{"emif_pll_from_a_reference_tree",
                      [](test::refclk_test& t) { t.emif_pll("p", t.b().atom("tree", "REFTREE_BAL")); }, false},
        // Only another IOPLL's cascade calls for a network.
        required_case{"cascade_from_a_pll_of_another_kind",
                      [](test::refclk_test& t) {
                        // The cascade comes from a CORE_PLL atom, so it does not count as an IOPLL
                        // cascade.
                        R::drive(t.b().atom("core", "CORE_PLL"), k_oport_cascade, t.pll("p"), k_iport_cascade);
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_atoms, two_plls_on_one_pin_share_one_new_refclk_atom) {
  CDB_ATOM_NODE* clk = pin("clk");
  CDB_ATOM_NODE* a = emif_pll("pll_a", clk);
  CDB_ATOM_NODE* b2 = emif_pll("pll_b", clk);
  REFCLK_INPUT_GEN6& m = make_modules();
  // Collection lists the PLLs in netlist order. The kind map stays empty until atoms are inserted.
  m.collect_refclk_atoms();
  EXPECT_THAT(m.refclk_pll_ids(), ElementsAre(a->get_id(), b2->get_id()));
  EXPECT_THAT(m.refclk_kind_map(), IsEmpty());
  // Zero: no atom from an earlier rewiring was found.
  EXPECT_EQ(m.previously_rewired(), 0);
  // The sources are checked before insertion, which is the order create_design uses.
  ASSERT_TRUE(m.check_refclk_sources());
  m.insert_refclk_atoms();

  CDB_ATOM_NODE* rc = driver_of(a, k_iport_cascade);
  // The shared atom takes the name of the first PLL collected, pll_a, with a ~refclk suffix.
  EXPECT_EQ(name(rc), "pll_a~refclk");
  EXPECT_EQ(driver_of(b2, k_iport_cascade), rc);
  EXPECT_EQ(driver_of(rc, k_iport_refclk_input), clk);
  // The pin's buffer output now drives only the new atom, so neither PLL stays directly on the
  // pin.
  EXPECT_THAT(CUT_ATOM_UTIL::get_atoms_via_atom_oterm(clk, k_oport_buffer_data, 0), ElementsAre(rc));
  // A pin-fed atom gets kind 1.
  EXPECT_THAT(m.refclk_kind_map(), ElementsAre(std::pair{rc->get_id(), 1}));
  // There is no cascade, so the upstream map stays empty.
  EXPECT_THAT(m.upstream_to_downstream_pll_map(), IsEmpty());
}

TEST_F(refclk_atoms, a_cascade_goes_through_a_new_refclk_atom) {
  CDB_ATOM_NODE* up = pll("up");
  drive(pin("clk"), k_oport_buffer_data, up, k_iport_cascade);
  CDB_ATOM_NODE* down = pll("down");
  drive(up, k_oport_cascade, down, k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  // up, a plain IOPLL on a pin, is not collected; only down, fed by a cascade, is.
  EXPECT_THAT(m.refclk_pll_ids(), ElementsAre(down->get_id()));
  m.insert_refclk_atoms();
  CDB_ATOM_NODE* rc = driver_of(down, k_iport_cascade);
  EXPECT_EQ(name(rc), "down~refclk");
  // The new atom sits between the two: it takes up's cascade on its own cascade input.
  EXPECT_EQ(driver_of(rc, k_iport_cascade), up);
  EXPECT_EQ(m.refclk_kind_map().at(rc->get_id()), 2);  // the upstream IOPLL clocks no lanes
  EXPECT_THAT(m.upstream_to_downstream_pll_map(), ElementsAre(std::pair{up->get_id(), down->get_id()}));
  EXPECT_THAT(m.refclk_to_upstream_pll_map(), ElementsAre(std::pair{rc->get_id(), up->get_id()}));
  EXPECT_EQ(m.find_upstream_pll(rc), up);
  EXPECT_EQ(m.find_downstream_pll(rc), down);
  // The static lookup now returns the inserted atom as up's cascade destination.
  EXPECT_EQ(REFCLK_INPUT_GEN6::find_cascade_destination(up), rc);
}

TEST_F(refclk_atoms, source_checks_post_every_error_of_every_pll) {
  CDB_ATOM_NODE* undriven = emif_pll("undriven", nullptr);
  CDB_ATOM_NODE* core = emif_pll("core_fed", b().atom("ff", "FF"));
  CDB_ATOM_NODE* up = pll("up");
  CDB_ATOM_NODE* from_pll = emif_pll("pll_fed", up);
  CDB_ATOM_NODE* lvds = b().atom("lvds_tx", "LVDS_TX");
  // pll_fed also clocks an LVDS_TX whose other output has a load. This adds a second error about
  // the same two PLLs.
  drive(from_pll, 14862, lvds, 1, 1);
  drive(lvds, 17145, b().atom("serial", "FF"), 0);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  (void)undriven;
  (void)core;
  // Checking does not stop at the first failure: each PLL's errors are posted.
  EXPECT_FALSE(m.check_refclk_sources());
  // Each entry holds the message ids with their arguments, in the order of the PLLs.
  EXPECT_THAT(posted_ids(), ElementsAre("16301 16302:PLL: undriven", "16301 16302:PLL: core_fed",
                                        "18101 18102:Upstream PLL: up 18103:Downstream PLL: pll_fed",
                                        "22261 22262:Upstream PLL: up 22263:Downstream PLL: pll_fed"));
  // create_design stops there: nothing is inserted.
  host::msg::clear();
  // create_design runs the same checks, fails, and inserts nothing: pll_fed is still driven by up,
  // and no cells are made.
  EXPECT_FALSE(m.create_design());
  EXPECT_EQ(driver_of(from_pll, k_iport_cascade), up);
  EXPECT_TRUE(design.cells().empty());
}

TEST_F(refclk_atoms, lvds_check_belongs_to_families_15_and_54_and_its_setting) {
  // Only family 54 with the setting on posts. Family 15 with it off, and family 28 with it on,
  // post nothing.
  for (const auto& [family, setting_value, posted] : {std::tuple{54, "on", true}, {15, "off", false}, {28, "on", false}}) {
    use_family(family);
    host::msg::clear();
    host::cfg::set("k22_refclk_tree_prevent_usage_with_lvds", setting_value);
    CDB_ATOM_NODE* p = emif_pll("p", pin("clk"));
    CDB_ATOM_NODE* lvds = b().atom("lvds_rx", "LVDS_RX");
    drive(p, 14862, lvds, 1);
    drive(lvds, 17145, b().atom("ff", "FF"), 0);
    REFCLK_INPUT_GEN6& m = make_modules();
    m.collect_refclk_atoms();
    // The check fails exactly when the LVDS message is posted.
    EXPECT_EQ(m.check_refclk_sources(), !posted) << family;
    EXPECT_EQ(posted_ids().size(), posted ? 1u : 0u) << family;
  }
}

// An IOPLL feeds an LVDS interface only through an LVDS atom on its LVDS clocks whose side
// output has a load.
TEST_F(refclk_atoms, lvds_check_needs_an_lvds_atom_whose_side_output_is_used) {
  for (const bool lvds_atom : {true, false}) {
    SCOPED_TRACE(lvds_atom ? "lvds_atom_without_a_load" : "other_atom_with_a_load");
    use_family(15);
    host::msg::clear();
    CDB_ATOM_NODE* p = emif_pll("p", pin("clk"));
    CDB_ATOM_NODE* clocked = b().atom("clocked", lvds_atom ? "LVDS_RX" : "FF");
    drive(p, 14862, clocked, 1);
    // Only the FF variant gets a load on the side output, so neither variant has an LVDS atom with
    // a used side output.
    if (!lvds_atom) drive(clocked, 17145, b().atom("ff", "FF"), 0);
    REFCLK_INPUT_GEN6& m = make_modules();
    m.collect_refclk_atoms();
    EXPECT_TRUE(m.check_refclk_sources());
    EXPECT_THAT(posted_ids(), IsEmpty());
  }
}

TEST_F(refclk_atoms, a_driver_of_another_partition_is_reported) {
  CDB_ATOM_BLACKBOX* box = b().blackbox("part");
  host::netlist_builder inner(*box->get_child_netlist());
  // The inner port atom continues the box input inside the partition.
  CDB_ATOM_NODE* port = inner.atom("part_in", "BOUNDARY");
  CDB_ATOM_NODE* p = inner.atom("pll", "IOPLL");
  // add_emif makes the inner IOPLL a memory-interface PLL, so it is collected.
  host::periph::add_emif(*box->get_child_netlist(), p, "e");
  CDB_ATOM_ITERM* box_in = host::netlist_builder::input(box, 7);
  host::netlist_builder::connect(host::netlist_builder::output(pin("clk"), k_oport_buffer_data), box_in);
  CDB_ATOM_OTERM* continued = host::netlist_builder::output(port, 0);
  host::netlist_builder::boundary(box_in, continued);
  host::netlist_builder::connect(continued, host::netlist_builder::input(p, k_iport_cascade));
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  EXPECT_THAT(m.refclk_pll_ids(), ElementsAre(p->get_id()));
  EXPECT_FALSE(m.check_refclk_sources());
  // The message names the PLL by its partition path and the driver outside by its buffer name.
  EXPECT_THAT(posted_ids(), ElementsAre("18559 18560:IOPLL \"part|pll\" REFCLK input is driven by: \"clk_ibuf\""));
}

TEST_F(refclk_atoms, skipped_checks_drop_plls_without_a_usable_source) {
  // With the checks skipped, PLLs without a usable source are dropped silently rather than
  // reported.
  setting("refclk_skip_pll_refclk_check", "on");
  CDB_ATOM_NODE* undriven = emif_pll("undriven", nullptr);
  CDB_ATOM_NODE* core = emif_pll("core_fed", b().atom("ff", "FF"));
  CDB_ATOM_NODE* good = emif_pll("good", pin("clk"));
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  ASSERT_TRUE(m.check_refclk_sources());
  m.insert_refclk_atoms();
  // Only the pin-fed PLL keeps its place. undriven stays without a driver, and core_fed keeps its
  // FF.
  EXPECT_THAT(m.refclk_pll_ids(), ElementsAre(good->get_id()));
  EXPECT_EQ(driver_of(undriven, k_iport_cascade), nullptr);
  EXPECT_EQ(name(driver_of(core, k_iport_cascade)), "ff");
  EXPECT_EQ(name(driver_of(good, k_iport_cascade)), "good~refclk");
  EXPECT_THAT(host::msg::posted(), IsEmpty());

  // Read once: turning the setting off later changes nothing in this process.
  host::cfg::set("refclk_skip_pll_refclk_check", "off");
  // The setting is cached after its first read, so switching it off does not bring the checks
  // back.
  EXPECT_TRUE(m.check_refclk_sources());
  EXPECT_EQ(host::cfg::read_count("refclk_skip_pll_refclk_check"), 1);
  // When the skip setting is on, the memory-interface setting is never read.
  EXPECT_EQ(host::cfg::read_count("emif_allow_plls_without_refclk_network"), 0);
}

// A memory interface allowed IOPLLs without a network skips the checks as well.
TEST_F(refclk_atoms, memory_interfaces_allowed_without_a_network_skip_the_checks_too) {
  setting("emif_allow_plls_without_refclk_network", "on");
  emif_pll("undriven", nullptr);
  emif_pll("core_fed", b().atom("ff", "FF"));
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  ASSERT_EQ(m.refclk_pll_ids().size(), 2u);
  EXPECT_TRUE(m.check_refclk_sources());
  EXPECT_THAT(host::msg::posted(), IsEmpty());
  // The skip setting is off here, so it is read once and the memory-interface setting is read
  // after it.
  EXPECT_EQ(host::cfg::read_count("refclk_skip_pll_refclk_check"), 1);
  EXPECT_EQ(host::cfg::read_count("emif_allow_plls_without_refclk_network"), 1);
}

// The tile controller need not be the first load of the phase output: the IOPLL still needs
// a pin network, and its refclk atom is of the pin kind.
TEST_F(refclk_atoms, a_tile_controller_behind_other_phase_loads_still_calls_for_a_pin_network) {
  CDB_ATOM_NODE* p = pll("p");
  drive(pin("clk"), k_oport_buffer_data, p, k_iport_cascade);
  // The FF is put on the phase output before add_emif adds its loads, so the tile controller is
  // not the first load.
  drive(p, k_oport_phout, b().atom("ff", "FF"), 0);
  emifs.push_back(host::periph::add_emif(netlist(), p, "p"));
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  EXPECT_THAT(m.refclk_pll_ids(), ElementsAre(p->get_id()));
  m.insert_refclk_atoms();
  const CDB_ATOM_NODE* rc = driver_of(p, k_iport_cascade);
  // The cascade input is driven by a refclk atom, so one was inserted.
  ASSERT_TRUE(rc && cdb_is_refclk_input(rc));
  EXPECT_THAT(m.refclk_kind_map(), ElementsAre(std::pair{rc->get_id(), 1}));
}

// One upstream IOPLL cascading into two: its first downstream IOPLL is the one kept, and
// each new refclk atom knows the upstream IOPLL.
TEST_F(refclk_atoms, an_upstream_iopll_keeps_its_first_downstream_iopll) {
  CDB_ATOM_NODE* up = pll("up");
  drive(pin("clk"), k_oport_buffer_data, up, k_iport_cascade);
  CDB_ATOM_NODE* first = pll("first");
  CDB_ATOM_NODE* second = pll("second");
  drive(up, k_oport_cascade, first, k_iport_cascade);
  drive(up, k_oport_cascade, second, k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  // Both downstream IOPLLs are collected, in wiring order.
  ASSERT_THAT(m.refclk_pll_ids(), ElementsAre(first->get_id(), second->get_id()));
  m.insert_refclk_atoms();
  // The map keeps one entry per upstream IOPLL; the first one wins.
  EXPECT_THAT(m.upstream_to_downstream_pll_map(), ElementsAre(std::pair{up->get_id(), first->get_id()}));
  const CDB_ATOM_NODE* first_rc = driver_of(first, k_iport_cascade);
  const CDB_ATOM_NODE* second_rc = driver_of(second, k_iport_cascade);
  ASSERT_TRUE(first_rc && second_rc);
  // Although the first map holds only one downstream IOPLL, both new atoms are mapped back to up.
  EXPECT_THAT(m.refclk_to_upstream_pll_map(), UnorderedElementsAre(std::pair{first_rc->get_id(), up->get_id()},
                                                                   std::pair{second_rc->get_id(), up->get_id()}));
}

// A pin that feeds refclk atoms already lends its IOPLL the first of them.
TEST_F(refclk_atoms, an_iopll_on_a_pin_reuses_the_pins_first_refclk_atom) {
  CDB_ATOM_NODE* clk = pin("clk");
  CDB_ATOM_NODE* first = refclk("first");
  CDB_ATOM_NODE* second = refclk("second");
  drive(clk, k_oport_buffer_data, first, k_iport_refclk_input);
  drive(clk, k_oport_buffer_data, second, k_iport_refclk_input);
  // The pin's two existing atoms each feed a memory PLL that has no pin of its own.
  drive(first, k_oport_clkout, emif_pll("fed", nullptr), k_iport_cascade);
  drive(second, k_oport_clkout, emif_pll("also_fed", nullptr), k_iport_cascade);
  CDB_ATOM_NODE* p = emif_pll("p", clk);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  // Only p is collected; the IOPLLs already behind refclk atoms are left out.
  ASSERT_THAT(m.refclk_pll_ids(), ElementsAre(p->get_id()));
  m.insert_refclk_atoms();
  // No atom is created. p is put on `first`, and the pin's fanout stays as it was.
  EXPECT_EQ(driver_of(p, k_iport_cascade), first);
  EXPECT_THAT(CUT_ATOM_UTIL::get_atoms_via_atom_oterm(clk, k_oport_buffer_data, 0), ElementsAre(first, second));
}

// The cascade destination of an upstream IOPLL: the first atom on its cascade output that
// passes the cascade on through exactly one fan-out of its CLKOUT or of index 3 of a chain
// output; failing that, the last atom on the output.
struct destination_case {
  const char* name;
  // Which output of `first` carries the cascade on, besides CLKOUT.
  int port;  // the output of the first atom with one fan-out; 0 for none
  int index;
  const char* destination;
};
void PrintTo(const destination_case& c, std::ostream* os) { *os << c.name; }

class refclk_cascade_destination : public refclk_atoms, public ::testing::WithParamInterface<destination_case> {};

TEST_P(refclk_cascade_destination, is_the_first_that_passes_it_on) {
  const destination_case& c = GetParam();
  CDB_ATOM_NODE* up = pll("up");
  CDB_ATOM_NODE* first = refclk("first");
  // up's cascade output feeds `first`, then `last`, so `last` is the fallback when `first` passes
  // nothing on.
  drive(up, k_oport_cascade, first, k_iport_cascade);
  drive(up, k_oport_cascade, refclk("last"), k_iport_cascade);
  drive(first, k_oport_clkout, pll("a"), k_iport_cascade);
  if (c.port == k_oport_clkout) {
    // Its one fan-out.
  } else {
    drive(first, k_oport_clkout, pll("b"), k_iport_cascade);  // two fan-outs pass nothing on
    // The extra output into a refclk atom, at the case's index.
    if (c.port) drive(first, c.port, refclk("next"), k_iport_down_in, c.index, c.index);
  }
  make_modules();
  EXPECT_EQ(name(REFCLK_INPUT_GEN6::find_cascade_destination(up)), c.destination);
}

// CLKOUT with one fanout, or UP_OUT or DOWN_OUT at index 3, picks `first`. Index 2, or no extra
// output, falls back to `last`.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_cascade_destination,
    ::testing::Values(destination_case{"clkout", k_oport_clkout, 0, "first"},
                      destination_case{"up_out_3", k_oport_up_out, 3, "first"},
                      destination_case{"down_out_3", k_oport_down_out, 3, "first"},
                      destination_case{"up_out_2", k_oport_up_out, 2, "last"},
                      destination_case{"none", 0, 0, "last"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_atoms, an_earlier_duplicate_marks_the_netlist_rewired_once) {
  CDB_ATOM_NODE* p = pll("p");
  // The atom's name marks it as a duplicate left by an earlier rewiring.
  CDB_ATOM_NODE* dup = refclk("rc~refclk_Duplicate_1");
  drive(dup, k_oport_clkout, p, k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  EXPECT_EQ(m.previously_rewired(), 1);
  // Kind 2 is recorded while the atoms are collected, with no insertion step.
  EXPECT_THAT(m.refclk_kind_map(), ElementsAre(std::pair{dup->get_id(), 2}));
  netlist().delete_atom(dup);
  m.collect_refclk_atoms();
  // Deleting the duplicate changes nothing, because the first result is kept.
  EXPECT_EQ(m.previously_rewired(), 1);  // not scanned again
}

// With the load-time setting on, a netlist holding earlier duplicates is rewired again.
TEST_F(refclk_atoms, the_force_setting_rewires_a_netlist_with_earlier_duplicates) {
  // Read when the library loads: set, then loaded again, and the other way round at the end.
  struct forced_at_load {
    forced_at_load() {
      // The setting is set and the library loaded again, because the setting is read only at load.
      host::cfg::set("helix_force_disable_refclk_network_previously_rewired", "on");
      test::reload_library();
    }
    ~forced_at_load() {
      // The setting is removed and the library loaded once more, so tests after this one see it
      // unset.
      host::cfg::unset("helix_force_disable_refclk_network_previously_rewired");
      test::reload_library();
    }
  } const forced;
  drive(refclk("rc~refclk_Duplicate_1"), k_oport_clkout, pll("p"), k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  // The duplicate is present, but the forced setting keeps the result at 0.
  EXPECT_EQ(m.previously_rewired(), 0);
}

TEST_F(refclk_atoms, kind_follows_the_chain_to_its_pll) {
  CDB_ATOM_NODE* p = emif_pll("p", nullptr);
  CDB_ATOM_NODE* low = refclk("low");
  CDB_ATOM_NODE* mid = refclk("mid");
  CDB_ATOM_NODE* high = refclk("high");
  chain(low, mid);
  // The upper link of the chain uses index 2, which the upward search still follows.
  chain(mid, high, 2);
  drive(high, k_oport_clkout, p, k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  EXPECT_EQ(m.refclk_kind_of(low), 1);  // upward through any index
  CDB_ATOM_NODE* above = refclk("above");
  drive(above, k_oport_down_out, high, k_iport_up_in, 1, 1);  // nothing upward: the downward search finds it
  EXPECT_EQ(m.refclk_kind_of(above), 1);
  CDB_ATOM_NODE* below = refclk("below");
  // below's downward path ends at an atom with no PLL, and nothing lies above it.
  drive(below, k_oport_down_out, refclk("dead_end"), k_iport_up_in);
  EXPECT_EQ(test::expect_internal_error([&] { m.refclk_kind_of(below); }).text,
            "Cannot find PLL atom connected to refclk_input");
}

// An IOPLL up the chain and another down it, of opposite kinds: the upward one decides.
TEST_F(refclk_atoms, kind_takes_the_pll_up_the_chain_before_the_one_down_it) {
  REFCLK_INPUT_GEN6& m = make_modules();
  for (const bool memory_up : {true, false}) {
    SCOPED_TRACE(memory_up);
    const std::string n = memory_up ? "a" : "b";
    CDB_ATOM_NODE* up = refclk(n + "_up");
    CDB_ATOM_NODE* mid = refclk(n + "_mid");
    CDB_ATOM_NODE* down = refclk(n + "_down");
    chain(mid, up);
    chain(down, mid);
    drive(up, k_oport_clkout, memory_up ? emif_pll(n + "_emif", nullptr) : pll(n + "_pll"), k_iport_cascade);
    drive(down, k_oport_clkout, memory_up ? pll(n + "_pll") : emif_pll(n + "_emif", nullptr), k_iport_cascade);
    // The PLL above mid decides: a memory PLL above gives 1 and a plain one gives 2, whatever sits
    // below.
    EXPECT_EQ(m.refclk_kind_of(mid), memory_up ? 1 : 2);
  }
}

// Families 28 and 29 follow the network number: the IOPLL feeding the network decides, the
// first one it feeds only when nothing feeds it.
struct numbered_kind_case {
  const char* name;
  // Which IOPLL type `up` names; null means no IOPLL above the atom.
  const char* up;  // "memory", "plain" or null: the IOPLL whose cascade feeds the atom
  std::vector<const char*> down;  // the IOPLLs the atom feeds, in wiring order
  int kind;
};
void PrintTo(const numbered_kind_case& c, std::ostream* os) { *os << c.name; }

class refclk_numbered_kind : public test::refclk_test, public ::testing::WithParamInterface<numbered_kind_case> {
 protected:
  CDB_ATOM_NODE* iopll_of(const std::string& kind, const std::string& name) {
    // "memory" gives a memory-interface PLL; any other text gives a plain one.
    return kind == "memory" ? emif_pll(name, nullptr) : pll(name);
  }
};

TEST_P(refclk_numbered_kind, is_decided_up_the_network_first) {
  const numbered_kind_case& c = GetParam();
  for (const int family : {28, 29}) {
    SCOPED_TRACE(family);
    use_family(family);
    CDB_ATOM_NODE* rc = refclk("rc");
    // The atom carries network number 7.
    cga_current_interface()->set_int_data(rc, k_attr_network_number, 7);
    if (c.up) drive(iopll_of(c.up, "up"), k_oport_cascade, rc, k_iport_cascade);
    for (std::size_t i = 0; i < c.down.size(); ++i)
      drive(rc, k_oport_clkout, iopll_of(c.down[i], "down" + std::to_string(i)), k_iport_cascade);
    EXPECT_EQ(make_modules().refclk_kind_of(rc), c.kind);
  }
}

// An IOPLL above decides the kind. Otherwise the first IOPLL below decides: memory gives 1, plain
// gives 2.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_numbered_kind,
    ::testing::Values(numbered_kind_case{"memory_pll_up_plain_pll_down", "memory", {"plain"}, 1},
                      numbered_kind_case{"plain_pll_up_memory_pll_down", "plain", {"memory"}, 2},
                      numbered_kind_case{"memory_pll_down_only", nullptr, {"memory"}, 1},
                      numbered_kind_case{"plain_pll_down_only", nullptr, {"plain"}, 2},
                      numbered_kind_case{"memory_pll_first_of_two_down", nullptr, {"memory", "plain"}, 1},
                      numbered_kind_case{"plain_pll_first_of_two_down", nullptr, {"plain", "memory"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(refclk_atoms, numbered_kind_errors) {
  use_family(28);
  CDB_ATOM_NODE* lone = refclk("lone");
  CDB_ATOM_NODE* fed = refclk("fed");
  CDB_ATOM_NODE* below = refclk("below");
  // All three atoms sit in network 7.
  for (CDB_ATOM_NODE* atom : {lone, fed, below}) cga_current_interface()->set_int_data(atom, k_attr_network_number, 7);
  drive(pll("a"), k_oport_cascade, fed, k_iport_cascade);
  drive(pll("b"), k_oport_cascade, below, k_iport_cascade);
  // below's DOWN_OUT at index 3 reaches fed, which already has pll a above it. fed can then see
  // two IOPLLs feeding it in its network.
  drive(below, k_oport_down_out, fed, k_iport_up_in, 3, 3);
  REFCLK_INPUT_GEN6& m = make_modules();
  // fed fails on its upstream count, lone fails because it feeds no IOPLL, and the upstream lookup
  // on lone wants exactly one IOPLL above it.
  EXPECT_EQ(test::expect_internal_error([&] { m.refclk_kind_of(fed); }).text, "plls_upstream_of_refclk.size() == 0");
  EXPECT_EQ(test::expect_internal_error([&] { m.refclk_kind_of(lone); }).text, "plls_downstream_of_refclk.size() > 0");
  EXPECT_EQ(test::expect_internal_error([&] { m.find_upstream_pll(lone); }).text, "plls_upstream_of_refclk.size() == 1");
}

TEST_F(refclk_atoms, kind_errors) {
  REFCLK_INPUT_GEN6& m = make_modules();
  CDB_ATOM_NODE* lone = refclk("lone");
  // An atom connected to nothing finds no PLL.
  EXPECT_EQ(test::expect_internal_error([&] { m.refclk_kind_of(lone); }).text,
            "Cannot find PLL atom connected to refclk_input");
  // Sixteen atoms before the PLL: the sixteenth step is one too many.
  std::vector<CDB_ATOM_NODE*> atoms;
  for (int i = 0; i < 16; ++i) atoms.push_back(refclk("r" + std::to_string(i)));
  // r0 is at the bottom; each atom's UP_OUT feeds the next one's DOWN_IN.
  for (int i = 0; i + 1 < 16; ++i) drive(atoms[i], k_oport_up_out, atoms[i + 1], k_iport_down_in);
  drive(atoms.back(), k_oport_clkout, pll("p"), k_iport_cascade);
  EXPECT_EQ(test::expect_internal_error([&] { m.refclk_kind_of(atoms[0]); }).text,
            "Cannot find a refclk_input atom connected to a PLL!");
  EXPECT_EQ(m.refclk_kind_of(atoms[1]), 2);  // fifteen steps are enough
  // What the chain reaches must be an IOPLL.
  CDB_ATOM_NODE* to_logic = refclk("to_logic");
  // CLKOUT goes to an FF rather than an IOPLL.
  drive(to_logic, k_oport_clkout, b().atom("ff", "FF"), k_iport_cascade);
  EXPECT_EQ(test::expect_internal_error([&] { m.refclk_kind_of(to_logic); }).text,
            "Cannot find PLL atom connected to refclk_input");
  const host::internal_error e = test::expect_internal_error([&] { m.refclk_kind_of(pll("x")); });
  // Calling it on an atom that is not a refclk atom breaks its precondition.
  EXPECT_EQ(e.text, "refclk_atom && refclk_atom->is_refclk_input()");
  EXPECT_EQ(e.module, "HELIX");
}

// A netlist found free of earlier duplicates is not scanned again.
TEST_F(refclk_atoms, a_netlist_found_not_rewired_stays_so) {
  drive(refclk("rc"), k_oport_clkout, pll("p"), k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  m.collect_refclk_atoms();
  EXPECT_EQ(m.previously_rewired(), 0);
  // The duplicate added after the first scan goes unseen, because the "not rewired" result is
  // kept.
  drive(refclk("rc~refclk_Duplicate_1"), k_oport_clkout, pll("q"), k_iport_cascade);
  m.collect_refclk_atoms();
  EXPECT_EQ(m.previously_rewired(), 0);
}

// ---- walks ---------------------------------------------------------------------------------

TEST_F(refclk_atoms, chain_of_refclk_atoms_both_ways) {
  CDB_ATOM_NODE* low = refclk("low");
  CDB_ATOM_NODE* mid = refclk("mid");
  CDB_ATOM_NODE* high = refclk("high");
  CDB_ATOM_NODE* lone = refclk("lone");
  chain(low, mid);
  chain(mid, high);
  REFCLK_INPUT_GEN6& m = make_modules();
  // The set starts with 99, which shows that the walk clears it before filling it.
  std::set<std::uint32_t> ids{99};
  m.collect_refclk_chain(ids, mid->get_id());
  EXPECT_THAT(ids, UnorderedElementsAre(low->get_id(), mid->get_id(), high->get_id()));
  m.collect_refclk_chain(ids, lone->get_id());
  // A lone atom's chain is itself alone, and the earlier ids are gone.
  EXPECT_THAT(ids, ElementsAre(lone->get_id()));
  // A chain that closes on itself ends.
  drive(high, k_oport_up_out, low, k_iport_down_in);
  m.collect_refclk_chain(ids, low->get_id());
  EXPECT_EQ(ids.size(), 3u);
  // A chain leading into an atom that is not a refclk atom is an internal error.
  drive(lone, k_oport_up_out, pll("p"), k_iport_down_in);
  EXPECT_EQ(test::expect_internal_error([&] { m.collect_refclk_chain(ids, lone->get_id()); }).text,
            "dst_atom->is_refclk_input()");
}

TEST_F(refclk_atoms, cascade_walks_along_index_three) {
  CDB_ATOM_NODE* up = pll("up");
  CDB_ATOM_NODE* down = pll("down");
  CDB_ATOM_NODE* first = refclk("first");
  CDB_ATOM_NODE* second = refclk("second");
  drive(up, k_oport_cascade, first, k_iport_cascade);
  // The chain link at index 3 is the one the cascade walks follow.
  chain(first, second, 3);
  drive(second, k_oport_clkout, down, k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  EXPECT_EQ(m.find_downstream_pll(first), down);
  EXPECT_EQ(m.find_upstream_pll(second), up);
  // A null atom breaks the downstream walk's precondition.
  EXPECT_EQ(test::expect_internal_error([&] { m.find_downstream_pll(nullptr); }).text,
            "refclk_atom_to_duplicate != NULL");
  // Two fan-outs of the cascade output cannot be followed.
  drive(first, k_oport_up_out, refclk("other"), k_iport_down_in, 3, 3);
  EXPECT_EQ(test::expect_internal_error([&] { m.find_downstream_pll(first); }).text, "oterm->has_fanout_exactly(1)");
  CDB_ATOM_NODE* lone = refclk("lone");
  // Walking up needs a driven cascade input, but walking down from the same lone atom just yields
  // null.
  EXPECT_EQ(test::expect_internal_error([&] { m.find_upstream_pll(lone); }).text, "iterm != NULL");
  EXPECT_EQ(m.find_downstream_pll(lone), nullptr);
  // Its DOWN_IN index 3 there but its wire cut: no source to follow.
  CDB_ATOM_NODE* cut = refclk("cut");
  drive(refclk("feeder"), k_oport_up_out, cut, k_iport_down_in, 3, 3);
  // The DOWN_IN element stays but loses its driver.
  cut->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_down_in), 3)->disconnect();
  EXPECT_EQ(test::expect_internal_error([&] { m.find_upstream_pll(cut); }).text, "source_oterm != NULL");
  // A cascade chain that closes on itself reaches no IOPLL upward.
  CDB_ATOM_NODE* ring_low = refclk("ring_low");
  chain(ring_low, refclk("ring_high"), 3);
  // A ring of two atoms with no IOPLL feeding either makes the upward walk end without one.
  EXPECT_EQ(test::expect_internal_error([&] { m.find_upstream_pll(ring_low); }).text, "upstream_pll != nullptr");
}

// An UP output whose wire was cut leads nowhere: the walk goes down instead.
TEST_F(refclk_atoms, the_downstream_walk_goes_down_past_a_cut_up_output) {
  CDB_ATOM_NODE* up = pll("up");
  CDB_ATOM_NODE* down = pll("down");
  CDB_ATOM_NODE* first = refclk("first");
  CDB_ATOM_NODE* below = refclk("below");
  drive(up, k_oport_cascade, first, k_iport_cascade);
  drive(first, k_oport_up_out, refclk("above"), k_iport_down_in, 3, 3);
  // The UP_OUT element keeps its term but loses every fanout.
  first->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_up_out), 3)->disconnect_all();
  drive(first, k_oport_down_out, below, k_iport_up_in, 3, 3);
  drive(below, k_oport_clkout, down, k_iport_cascade);
  REFCLK_INPUT_GEN6& m = make_modules();
  // The walk skips the dead UP_OUT and reaches down through below's CLKOUT.
  EXPECT_EQ(m.find_downstream_pll(first), down);
}

// Upward, a cascade is followed into UP_IN before DOWN_IN.
TEST_F(refclk_atoms, the_upstream_walk_takes_up_in_first) {
  CDB_ATOM_NODE* rc = refclk("rc");
  CDB_ATOM_NODE* below = refclk("below");
  CDB_ATOM_NODE* above = refclk("above");
  drive(pll("from_below"), k_oport_cascade, below, k_iport_cascade);
  drive(pll("from_above"), k_oport_cascade, above, k_iport_cascade);
  drive(below, k_oport_down_out, rc, k_iport_up_in, 3, 3);
  // rc is fed from below through UP_IN and from above through DOWN_IN; from_below wins.
  drive(above, k_oport_up_out, rc, k_iport_down_in, 3, 3);
  REFCLK_INPUT_GEN6& m = make_modules();
  EXPECT_EQ(name(m.find_upstream_pll(rc)), "from_below");
}

TEST_F(refclk_atoms, numbered_networks_of_families_28_and_29) {
  use_family(28);
  CDB_ATOM_NODE* a = refclk("a");
  CDB_ATOM_NODE* b2 = refclk("b");
  CDB_ATOM_NODE* other = refclk("other");
  CGA_INTERFACE& cga = *cga_current_interface();
  // a and b share the value 7 under attribute 514, and `other` has 8.
  cga.set_int_data(a, 514, 7);
  cga.set_int_data(b2, 514, 7);
  cga.set_int_data(other, 514, 8);
  CDB_ATOM_NODE* p = pll("p");
  chain(a, b2, 1);
  drive(b2, k_oport_clkout, p, k_iport_cascade);
  drive(b2, k_oport_clkout, p, 3164, 0, 1);  // the same PLL twice in a row counts once
  chain(a, other, 2);
  drive(other, k_oport_clkout, pll("q"), k_iport_cascade);  // another network's PLL is not reached
  REFCLK_INPUT_GEN6& m = make_modules();
  // Walking down from a through b reaches p, and `other`'s PLL is not counted.
  EXPECT_EQ(m.find_downstream_pll(a), p);
  // A second, distinct IOPLL on a's own DOWN_OUT makes the downstream target ambiguous.
  drive(a, k_oport_down_out, pll("second"), 3164, 3, 2);
  EXPECT_EQ(m.find_downstream_pll(a), nullptr);
  // The walk returns null and posts message 22069 rather than raising an internal error.
  EXPECT_THAT(posted_ids(), ElementsAre("22069"));
  CDB_ATOM_NODE* up = pll("up");
  drive(up, k_oport_cascade, a, k_iport_cascade);
  // Walking up from b goes through a to the IOPLL that feeds a's cascade input.
  EXPECT_EQ(m.find_upstream_pll(b2), up);
}

}  // namespace
