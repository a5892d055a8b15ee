// Reference-clock connection rules of PLL atoms: which input carries the reference, that it
// is driven, virtual pins, and the sources behind it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "periph/helix/helix_netlist_fixture.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_legality.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/legality/helix_atom_legality.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Each test makes its own atoms and clears posted messages where it needs to, so the fixture holds
// only the factories, the expected texts and one shared legality object.
class helix_refclk_rules : public test::helix_netlist_test {
 public:
  // The default name "pll" lets single-PLL tests skip naming. Rows that build many PLLs pass their
  // row name instead, so atoms from different rows never share a name.
  CDB_ATOM_NODE* marlow(const std::string& name = "pll") { return b.atom(name, "MARLOW_IOPLL", "IOPLL"); }
  CDB_ATOM_NODE* zirconridge(const std::string& name = "pll") { return b.atom(name, "ZIRCONRIDGE_IOPLL", "IOPLL"); }
  CDB_ATOM_NODE* ibuf(const std::string& name) { return b.atom(name, "IO_IBUF"); }
  // Static because it needs no fixture state. It goes through whichever CGA interface is current,
  // so it must run after the fixture has set one up.
  static void set_enum(CDB_ATOM_NODE* a, int attribute, int value) {
    cga_current_interface()->set_enum_data(a, attribute, value);
  }
  // Keeps the posted order and pairs each id with its text, so tests can match whole messages with
  // ElementsAre over std::pair.
  static std::vector<std::pair<unsigned, std::string>> messages() {
    std::vector<std::pair<unsigned, std::string>> out;
    for (const auto& m : host::msg::posted()) out.emplace_back(m.id, m.text);
    return out;
  }
  // The text the tests expect with id 20521. The source is either an atom name such as "ff" or the
  // phrase "a virtual pin".
  static std::string illegal_source(const std::string& iopll, const std::string& source) {
    return "The input refclk of IOPLL " + iopll + " is driven by an illegal source: " + source +
           ". An IOPLL refclk's source must be either another IOPLL or a dedicated refclk input pin.";
  }
  // The text the tests expect with id 19822 when the protocol-mode rule rejects the reference
  // input.
  static std::string prot_mode(const std::string& iopll) {
    return "For IOPLL \"" + iopll + "\", the following parameter was set incorrectly : prot_mode. The IOPLL must be "
           "instantiated using Joinery, and the IOPLL IP files cannot be changed after generation.";
  }

  // Shared by tests that only look at return values and messages. Tests that inspect is_legal() or
  // failures() make a local CUT_ATOM_LEGALITY, so nothing recorded earlier leaks in.
  CUT_ATOM_LEGALITY legality;
};

// ---- the selected reference input ------------------------------------------------------------

TEST_F(helix_refclk_rules, selected_input_must_be_driven) {
  // marlow picks both the checker and the three attribute numbers. driven_port and driven_index
  // name the one input the buffer drives. legal is expected from both the return value and
  // l.is_legal().
  struct row {
    const char* name;
    bool marlow;
    int selector, source_0, source_1;
    int driven_port, driven_index;
    bool legal;
  };
  // A worked case: a marlow with selector 0 and source_0 = 1 needs index 1 of 3164 driven, so
  // driving index 3 fails. Any nonzero selector (1 or 2) switches to source_1 = 3, so index 3
  // passes. Sources 4 and 5 move to 14272 and 14261. Source 2 is illegal, and 7 or -1 fall back to
  // 3269. On zirconridge, source 2 means 3164[2], and an unknown source 9 means 3164[0].
  const row rows[] = {
      {"256 selector 0 takes source 0", true, 0, 1, 3, 3164, 1, true},
      {"256 selector 0, source 0 undriven", true, 0, 1, 3, 3164, 3, false},
      {"256 selector set takes source 1", true, 1, 1, 3, 3164, 3, true},
      {"256 any selector but 0 takes source 1", true, 2, 1, 3, 3164, 3, true},
      {"256 source 4 is the cascade input", true, 0, 4, 0, 14272, 0, true},
      {"256 source 5 is the core input", true, 0, 5, 0, 14261, 0, true},
      {"256 source 2 is index 2 only", true, 0, 2, 0, 3164, 0, false},
      {"256 other source is 3269", true, 0, 7, 0, 3269, 0, true},
      {"256 negative source is 3269", true, 0, -1, 0, 3269, 0, true},
      {"101 mux 0 takes 1649", false, 0, 2, 0, 3164, 2, true},
      {"101 mux set takes 1658", false, 1, 2, 5, 14261, 0, true},
      {"101 mux set, 1658 undriven", false, 1, 5, 4, 14261, 0, false},
      {"101 other source is 3164[0]", false, 0, 9, 0, 3164, 0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Cleared per row so the IsEmpty check below covers only this row's call.
    host::msg::clear();
    CDB_ATOM_NODE* p = r.marlow ? marlow(r.name) : zirconridge(r.name);
    // The attribute numbers differ by kind: 56373/56376/56377 on marlow and 1657/1649/1658 on
    // zirconridge, in the order selector, source 0, source 1.
    set_enum(p, r.marlow ? 56373 : 1657, r.selector);
    set_enum(p, r.marlow ? 56376 : 1649, r.source_0);
    set_enum(p, r.marlow ? 56377 : 1658, r.source_1);
    drive(ibuf(std::string(r.name) + "_in"), p, r.driven_port, r.driven_index, k_oport_buffer_data);
    CUT_ATOM_LEGALITY l;
    const bool legal = r.marlow ? helix_check_marlow_iopll_refclk(&l, p) : helix_check_zirconridge_refclk_port(&l, p);
    // The verdict shows only in the return value and in l. No row posts a message, legal or not.
    EXPECT_EQ(legal, r.legal);
    EXPECT_EQ(l.is_legal(), r.legal);
    EXPECT_THAT(messages(), IsEmpty());
  }
}

TEST_F(helix_refclk_rules, protocol_mode_2_allows_only_the_cascade_input) {
  // Attribute 1650 is written with the same number on both kinds, so one loop covers both
  // checkers.
  for (bool is_marlow : {true, false}) {
    host::msg::clear();
    CDB_ATOM_NODE* p = is_marlow ? marlow("m") : zirconridge("z");
    set_enum(p, 1650, 2);
    // Index 0 of 3164 is not the cascade input. The checker posts 19822 and returns false, but
    // leaves l legal.
    drive(ibuf(p->get_name() + "_in"), p, 3164, 0, k_oport_buffer_data);
    CUT_ATOM_LEGALITY l;
    EXPECT_FALSE(is_marlow ? helix_check_marlow_iopll_refclk(&l, p) : helix_check_zirconridge_refclk_port(&l, p));
    EXPECT_TRUE(l.is_legal());  // the input itself is not checked
    EXPECT_THAT(messages(), ElementsAre(std::pair{19822u, prot_mode(p->get_name())}));
    // Source 4 is allowed; undriven, the rule fails.
    host::msg::clear();
    // Source 0 = 4 selects the cascade input 14272. Because it is undriven, the failure goes into
    // l, with the port and index range, instead of into a message. l still holds the earlier
    // call's state, which was legal.
    set_enum(p, is_marlow ? 56376 : 1649, 4);
    EXPECT_FALSE(is_marlow ? helix_check_marlow_iopll_refclk(&l, p) : helix_check_zirconridge_refclk_port(&l, p));
    EXPECT_THAT(l.failures(), ElementsAre("IPORT_MUST_BE_DRIVEN(14272[0..0])"));
    EXPECT_THAT(messages(), IsEmpty());
  }
}

TEST_F(helix_refclk_rules, protocol_mode_3_virtual_pin) {
  CDB_ATOM_NODE* p = marlow();
  // Mode 3 on marlow checks whether the reference is a virtual pin.
  set_enum(p, 1650, 3);
  // Undriven: the rule fails, no virtual-pin error.
  EXPECT_FALSE(helix_check_marlow_iopll_refclk(&legality, p));
  EXPECT_THAT(messages(), IsEmpty());

  // The LCELL is registered as a virtual pin before it drives 3164[0], so the checker sees it as
  // one.
  CDB_ATOM_NODE* vpin = b.atom("vpin", "LCELL");
  host::cut::add_virtual_pin("vpin");
  drive(vpin, p, 3164, 0);
  CUT_ATOM_LEGALITY l;
  // The input is driven, so l stays legal. The rejection comes only from the virtual-pin source,
  // through message 20521 and a false return.
  EXPECT_FALSE(helix_check_marlow_iopll_refclk(&l, p));
  EXPECT_TRUE(l.is_legal());
  EXPECT_THAT(messages(), ElementsAre(std::pair{20521u, illegal_source("pll", "a virtual pin")}));

  // Type 101 does not ask about virtual pins in mode 3.
  host::msg::clear();
  // The same virtual pin drives the zirconridge atom in mode 3, yet it passes with no message.
  CDB_ATOM_NODE* z = zirconridge("z");
  set_enum(z, 1650, 3);
  drive(vpin, z, 3164, 0);
  CUT_ATOM_LEGALITY zl;
  EXPECT_TRUE(helix_check_zirconridge_refclk_port(&zl, z));
  EXPECT_THAT(messages(), IsEmpty());
}

// Each checker asserts the atom kind first. The atom "x" has the plain IOPLL kind and fails each
// one, and the internal error's text is the asserted expression. A null atom trips "pll_atom"
// instead.
TEST_F(helix_refclk_rules, type_assertions) {
  CDB_ATOM_NODE* other = b.atom("x", "IOPLL");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_marlow_iopll_refclk(&legality, other); }).text,
            "atom->get_atom_type() == CDB_ATOM_MARLOW_IOPLL_ENUM");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_zirconridge_refclk_port(&legality, other); }).text,
            "atom->get_atom_type() == CDB_ATOM_ZIRCONRIDGE_IOPLL_ENUM");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_logical_pll_refclk(&legality, other); }).text,
            "atom->get_atom_type() == CDB_ATOM_MARLOW_LOGICAL_PLL_ENUM");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_cascading_pll_driving_lvds(&legality, nullptr); }).text,
            "pll_atom");
}

// ---- the logical PLL -------------------------------------------------------------------------

TEST_F(helix_refclk_rules, logical_pll) {
  // By default the logical PLL's reference is 3164, and it must come from an input buffer's data
  // output.
  CDB_ATOM_NODE* lp = b.atom("lp", "MARLOW_LOGICAL_PLL", "LOGICAL_PLL");
  // Pin reference: 3164 must come from an input buffer's output 114.
  drive(b.atom("core", "LCELL"), lp, 3164, 0);
  // Driven by core logic instead, it posts 16301.
  EXPECT_FALSE(helix_check_logical_pll_refclk(&legality, lp));
  EXPECT_THAT(messages(), ElementsAre(std::pair{16301u, "IOPLL reference clock is not connected to a clock pin"}));

  host::msg::clear();
  CDB_ATOM_NODE* lp2 = b.atom("lp2", "MARLOW_LOGICAL_PLL", "LOGICAL_PLL");
  // lp2 is a fresh atom, so the LCELL driving lp's 3164 plays no part here.
  drive(ibuf("pin"), lp2, 3164, 0, k_oport_buffer_data);
  CUT_ATOM_LEGALITY pin;
  EXPECT_TRUE(helix_check_logical_pll_refclk(&pin, lp2));

  // Core reference: 21581 must be driven.
  cga_current_interface()->set_bool_data(lp2, 647, true);
  CUT_ATOM_LEGALITY core;
  EXPECT_FALSE(helix_check_logical_pll_refclk(&core, lp2));
  // Messages were not cleared, but the passing call before posted nothing, so only 19815 is
  // present.
  EXPECT_THAT(messages(),
              ElementsAre(std::pair{19815u, "IOPLL \"lp2\" coreclk input is selected as the refclk (use_core_refclk), "
                                            "but the coreclk input is disconnected."}));
  // Driving 21581 from core logic is enough for the core reference. No input buffer is needed.
  drive(b.atom("core2", "LCELL"), lp2, 21581, 0);
  CUT_ATOM_LEGALITY driven;
  EXPECT_TRUE(helix_check_logical_pll_refclk(&driven, lp2));
}

// ---- the source behind a type-101 reference ----------------------------------------------------

TEST_F(helix_refclk_rules, refclk_source) {
  // build receives the fixture and the zirconridge atom. An empty expected list means the check
  // returns true.
  struct row {
    const char* name;
    std::function<void(helix_refclk_rules&, CDB_ATOM_NODE*)> build;
    std::vector<std::pair<unsigned, std::string>> expected;
  };
  // The text expected with id 20724 when plain core logic drives 3164.
  const std::string tied =
      "No dedicated path available for refclk signal, pll. Please indicate in the IOPLL Parameter Editor that this "
      "IOPLL refclk is a global clock.";
  const row rows[] = {
      {"nothing connected", [](auto&, auto*) {}, {}},
      {"input buffer", [](auto& t, auto* p) { drive(t.ibuf("pin"), p, 3164, 0, k_oport_buffer_data); }, {}},
      {"reference-clock input", [](auto& t, auto* p) { drive(t.atom("refclk_in", "REFCLK_INPUT"), p, 3164); }, {}},
      {"virtual pin", [](auto& t, auto* p) { drive(t.atom("vp", "LCELL"), p, 3164); host::cut::add_virtual_pin("vp"); },
       {{20521u, illegal_source("pll", "a virtual pin")}}},
      {"core signal", [](auto& t, auto* p) { drive(t.atom("core", "LCELL"), p, 3164); }, {{20724u, tied}}},
      {"cascade from an IOPLL through buffers",
       [](auto& t, auto* p) {
         // The walk goes back through the CLKBUF on the cascade input and finds the IOPLL "up", a
         // legal source.
         CDB_ATOM_NODE* buf = t.atom("buf", "CLKBUF");
         drive(buf, p, 14272);
         drive(t.pll("up"), buf, 0);
       },
       {}},
      {"core input from logic through buffers",
       [](auto& t, auto* p) {
         // On the core input, a flip-flop behind a buffer is named as the illegal source.
         CDB_ATOM_NODE* buf = t.atom("buf", "CLKBUF");
         drive(buf, p, 14261);
         drive(t.atom("ff", "FF"), buf, 0);
       },
       {{20521u, illegal_source("pll", "ff")}}},
      {"cascade input first",
       [](auto& t, auto* p) {
         // Both inputs are driven. The legal IOPLL on the cascade input settles the check, so the
         // oscillator on 14261 is never reported.
         drive(t.pll("up"), p, 14272);
         drive(t.atom("osc", "OSCILLATOR"), p, 14261);
       },
       {}},
      {"another PLL kind", [](auto& t, auto* p) { drive(t.atom("fpll", "FABRIC_PLL"), p, 14272); },
       {{20521u, illegal_source("pll", "fpll")}}},
      // A later path's sources go in front of those found before: the second one is named.
      {"illegal sources on two paths",
       [](auto& t, auto* p) {
         // Two flip-flops feed indexes 0 and 1 of the same buffer. Only ff_second appears in the
         // single message.
         CDB_ATOM_NODE* buf = t.atom("buf", "CLKBUF");
         drive(buf, p, 14272);
         drive(t.atom("ff_first", "FF"), buf, 0, 0);
         drive(t.atom("ff_second", "FF"), buf, 0, 1);
       },
       {{20521u, illegal_source("pll", "ff_second")}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    host::msg::clear();
    // The reset drops virtual-pin registrations from earlier rows, so "vp" counts only in its own
    // row.
    host::cut::reset();
    CDB_ATOM_NODE* p = zirconridge();  // names repeat across rows; each row has its own atoms
    r.build(*this, p);
    // The check returns true exactly when it posts nothing.
    EXPECT_EQ(helix_check_refclk_source(p), r.expected.empty());
    EXPECT_EQ(messages(), r.expected);
  }
}

// Reconverging buffers: many simple paths, one answer.
TEST_F(helix_refclk_rules, refclk_source_walk_on_reconverging_buffers) {
  CDB_ATOM_NODE* p = zirconridge();
  // Each level's buffer is fed by a CLKBUF and a CLKMUX, both fed by the next level's buffer. That
  // doubles the paths per level, giving 2^40 between p and the IOPLL "up" after 40 levels.
  CDB_ATOM_NODE* level = atom("b0", "CLKBUF");
  drive(level, p, 14272);
  for (int i = 1; i <= 40; ++i) {
    CDB_ATOM_NODE* a = atom("a" + std::to_string(i), "CLKBUF");
    CDB_ATOM_NODE* c = atom("c" + std::to_string(i), "CLKMUX");
    drive(a, level, 0, 0);
    drive(c, level, 0, 1);
    CDB_ATOM_NODE* next = atom("b" + std::to_string(i), "CLKBUF");
    drive(next, a, 0);
    drive(next, c, 0);
    level = next;
  }
  drive(pll("up"), level, 0);
  // Every path ends at the IOPLL, so the check passes.
  EXPECT_TRUE(helix_check_refclk_source(p));
  // Core logic on a second input of the farthest buffer: found behind 2^40 simple paths.
  host::netlist_builder::wire(atom("ff", "FF"), 0, level, 1);
  EXPECT_FALSE(helix_check_refclk_source(p));
  EXPECT_THAT(messages(), ElementsAre(std::pair{20521u, illegal_source("pll", "ff")}));
}

TEST_F(helix_refclk_rules, virtual_pin_on_a_named_input) {
  CDB_ATOM_NODE* p = pll("dyn");
  const int ref_clk1 = port("DB_IPORT_REF_CLK1");
  // With the input undriven there is no source to reject.
  EXPECT_TRUE(helix_check_refclk_virtual_pin(p, ref_clk1));
  drive(atom("vp", "LCELL"), p, ref_clk1);
  EXPECT_TRUE(helix_check_refclk_virtual_pin(p, ref_clk1));
  // The pin is registered after the wire is made. The check reads the registry at call time and
  // now fails.
  host::cut::add_virtual_pin("vp");
  EXPECT_FALSE(helix_check_refclk_virtual_pin(p, ref_clk1));
  EXPECT_THAT(messages(), ElementsAre(std::pair{20521u, illegal_source("dyn", "a virtual pin")}));
}

TEST_F(helix_refclk_rules, cascading_pll_driving_lvds) {
  CDB_ATOM_NODE* p = pll("lvds_pll");
  // A PLL with no reference inputs driven passes.
  EXPECT_TRUE(helix_check_cascading_pll_driving_lvds(&legality, p));
  drive(ibuf("pin"), p, port("DB_IPORT_REF_CLK0"), 0, k_oport_buffer_data);
  // The balanced reference tree's self output on REF_CLK1 is a legal source, like the input buffer
  // on REF_CLK0.
  drive(b.atom("tree", "REFTREE", "REFTREE_BAL"), p, port("DB_IPORT_REF_CLK1"), 0, port("DB_OPORT_SELF_CLK_OUT"));
  EXPECT_TRUE(helix_check_cascading_pll_driving_lvds(&legality, p));
  EXPECT_THAT(messages(), IsEmpty());

  CDB_ATOM_NODE* q = pll("lvds_pll2");
  // An upstream PLL's cascade output on REF_CLK1 is rejected with 22261.
  drive(pll("up"), q, port("DB_IPORT_REF_CLK1"), 0, port("DB_OPORT_OUT_CLK_CASCADE"));
  EXPECT_FALSE(helix_check_cascading_pll_driving_lvds(&legality, q));
  EXPECT_THAT(messages(), ElementsAre(std::pair{22261u, "An LVDS IP reference clock fed by a cascaded PLL. Connect "
                                                        "the LVDS IP core reference clock to an input buffer."}));
}

// A device database without the balanced reference tree cannot name that legal source.
TEST_F(helix_refclk_rules, cascading_pll_driving_lvds_needs_the_reference_tree_basic_type) {
  CDB_ATOM_NODE* p = pll("lvds_pll");
  // With basic type 9301 withdrawn, even a PLL with no inputs driven hits the assertion, so the
  // lookup happens before any input is examined.
  host::atom_kinds::withdraw_basic_type_number(9301);
  const auto e = test::expect_internal_error([&] { helix_check_cascading_pll_driving_lvds(&legality, p); });
  EXPECT_EQ(e.text, "this->is_initialized()");
  EXPECT_EQ(e.module, "HELIX");
}

}  // namespace
