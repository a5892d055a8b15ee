// HELIX_GEN6's netlist checks before placement (the messages posted, which checks run for
// an IOPLL) and the wire LUTs it puts between output clocks and output buffers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_lutmask.h"
#include "host/netlist/cga.h"
#include "host/periphery/amm.h"
#include "host/runtime/call_log.h"
#include "host/runtime/design.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/msg.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace periph = host::periph;
using host::netlist_builder;

// Builder port numbers named by role. k_ff_data_in is the data input of use_output's new
// registers. k_core_data is the output wired from registers and other atoms. k_obuf_oe is a buffer
// input other than k_iport_obuf_data.
constexpr int k_ff_data_in = 1;
constexpr int k_core_data = 0;
constexpr int k_obuf_oe = 10;

class helix_gen6_netlist : public test::helix_gen6_test {
 public:
  // "<key> <text>" of each posted message, and the sub-messages' texts after " / ".
  static std::vector<std::string> posted() {
    std::vector<std::string> out;
    for (const auto& m : host::msg::posted()) {
      std::string line = m.key + " " + m.text;
      // Sub-message texts are appended in order, which is how the cascade chain error lists its
      // IOPLLs.
      for (const auto& sub : m.subs) line += " / " + sub.text;
      out.push_back(line);
    }
    return out;
  }

  // Thin wrappers over the fixture's builders. The names given become atom names, so they appear
  // in messages and hierarchical paths.
  CDB_ATOM_NODE* pll(const std::string& name) { return build().iopll(name); }
  CDB_ATOM_NODE* atom(const std::string& name, const char* kind) { return netlist_builder(netlist()).atom(name, kind); }
  CDB_ATOM_NODE* ff(const std::string& name) { return build().core_register(name); }
  periph::pin in_pin(const std::string& name) { return build().input_pin(name); }
  periph::pin out_pin(const std::string& name) { return build().output_pin(name); }
  // The output `port`[index] of `from` into a new register's data input.
  void use_output(CDB_ATOM_NODE* from, int port, int index = 0) {
    // The new register is named <from>_use<n>. m_uses keeps names unique across calls within one
    // test.
    netlist_builder::wire(from, port, ff(from->get_name() + "_use" + std::to_string(m_uses++)), k_ff_data_in, index);
  }
  static void outclk_count(CDB_ATOM_NODE* atom, int count) {
    // Sets the output clock count attribute that wire-LUT insertion reads. Only output clock
    // indices below it get a LUT, and an IOPLL without it gets none.
    cga_current_interface()->set_int_data(atom, k_attr_outclk_count, count);
  }
  static CDB_ATOM_ITERM* outclk_into(CDB_ATOM_NODE* iopll, int index, CDB_ATOM_NODE* to, int port = k_iport_obuf_data) {
    // Wires output clock `index` of the IOPLL into input `port`[0] of `to` and returns that input
    // term.
    return netlist_builder::wire(iopll, k_oport_outclk, to, port, index, 0);
  }
  // Builds a new module on every call, so a test calling it twice resets module in between.
  bool read_assignments() { return make_module().netlist_read_assignments(); }

 private:
  int m_uses = 0;
};

// Expected strings in posted()'s form, "<key> <text>".
const char* const k_zero_oports =
    "EHELIX_ZERO_PLL_OPORTS_USED None of the output clocks of IOPLL \"pll\" are connected. Please use at least one";
const char* const k_own_outclks = "EHELIX_PLL_DRIVEN_BY_ITS_OWN_OUTCLKS IOPLL \"pll\" is driven by its own output clocks.";
const char* const k_core_refclk_warning =
    "WHELIX_IOPLL_DRIVEN_BY_CORE_REFCLK IOPLL \"pll\" is driven by a core clock. This configuration is not recommended.";

// ---- the checks of one IOPLL ---------------------------------------------------------------

TEST_F(helix_gen6_netlist, checks_of_one_iopll) {
  // Each row builds one IOPLL "pll" with its own wiring, sets whether refclk connectivity checks
  // run, and expects netlist_read_assignments' result and the exact posted messages.
  struct row {
    const char* name;
    std::function<void(helix_gen6_netlist&, CDB_ATOM_NODE* pll)> build;
    bool refclk_checks;
    bool legal;
    std::vector<std::string> messages;
  };
  // A register refclk posts a warning yet fails the read when checks are on, and passes when they
  // are off. A failed refclk check stops the zero-output check. Cascade and extclk outputs count
  // as used, while an output that exists but drives nothing does not.
  const row rows[] = {
      {"pin refclk, one output used",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         periph::design_builder::refclk(p, 0, t.in_pin("clk").buffer);
         t.use_output(p, k_oport_outclk);
       },
       true, true, {}},
      {"no output used", [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         periph::design_builder::refclk(p, 0, t.in_pin("clk").buffer);
       },
       true, false, {k_zero_oports}},
      {"only the cascade output used", [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) { t.use_output(p, k_oport_cascade); },
       true, true, {}},
      {"only extclk 1 used", [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) { t.use_output(p, k_oport_extclk, 1); }, true, true,
       {}},
      {"an output that exists but drives nothing",
       [](helix_gen6_netlist&, CDB_ATOM_NODE* p) { netlist_builder::output(p, k_oport_outclk, 0); }, true, false,
       {k_zero_oports}},
      {"refclk from a register, checks on",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) { periph::design_builder::refclk(p, 0, t.ff("core")); }, true, false,
       {k_core_refclk_warning}},
      {"refclk from a register, checks off",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         periph::design_builder::refclk(p, 0, t.ff("core"));
         t.use_output(p, k_oport_outclk);
       },
       false, true, {}},
      {"a core refclk that fails stops the other checks (no output used)",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) { periph::design_builder::refclk(p, 0, t.ff("core")); }, true, false,
       {k_core_refclk_warning}},
      {"refclk from another PLL kind",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         // A refclk from an atom of another PLL kind is not treated as a core clock and passes.
         netlist_builder::wire(t.atom("fabric", "FABRIC_PLL"), k_core_data, p, k_iport_refclk);
         t.use_output(p, k_oport_outclk);
       },
       true, true, {}},
      {"refclk from a reference-clock input atom",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         netlist_builder::wire(t.atom("refclk", "REFCLK_INPUT"), k_core_data, p, k_iport_refclk);
         t.use_output(p, k_oport_outclk);
       },
       true, true, {}},
      {"core refclk input from a register when refclk 0 is undriven",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         // Refclk 0 exists but is undriven, so the source is taken from the core refclk input,
         // which a register drives.
         netlist_builder::input(p, k_iport_refclk, 0);
         netlist_builder::wire(t.ff("core"), k_core_data, p, k_iport_core_refclk);
         t.use_output(p, k_oport_outclk);
       },
       true, false, {k_core_refclk_warning}},
      {"refclk 0 from a pin wins over a register on the core refclk input",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         // A pin on refclk 0 takes precedence, so the register on the core refclk input is not
         // looked at.
         periph::design_builder::refclk(p, 0, t.in_pin("clk").buffer);
         netlist_builder::wire(t.ff("core"), k_core_data, p, k_iport_core_refclk);
         t.use_output(p, k_oport_outclk);
       },
       true, true, {}},
      {"refclk 1 from a register is not the source",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         // Only refclk 0 is taken as the source; a register on refclk 1 passes.
         periph::design_builder::refclk(p, 1, t.ff("core"));
         t.use_output(p, k_oport_outclk);
       },
       true, true, {}},
      {"driven by its own output clock",
       [](helix_gen6_netlist&, CDB_ATOM_NODE* p) { netlist_builder::wire(p, k_oport_outclk, p, k_iport_refclk, 2, 0); }, true,
       false, {k_own_outclks}},
      {"no output used stops before the cascade chain",
       [](helix_gen6_netlist& t, CDB_ATOM_NODE* p) {
         // first → second → pll form a chain of three, but pll uses no output. The zero-output
         // failure comes first, so no chain error is posted.
         CDB_ATOM_NODE* first = t.pll("first");
         CDB_ATOM_NODE* second = t.pll("second");
         netlist_builder::wire(first, k_oport_cascade, second, k_iport_cascade);
         netlist_builder::wire(second, k_oport_cascade, p, k_iport_cascade);
       },
       true, false, {k_zero_oports}},
  };
  // Each row starts with family 15 and an empty message list. It resets the module at the end so
  // the next row's make_module can construct again.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    use_family(15);
    host::msg::clear();
    setting("pll_enable_refclk_connectivity_checks", r.refclk_checks ? "on" : "off");
    CDB_ATOM_NODE* p = pll("pll");
    r.build(*this, p);
    EXPECT_EQ(read_assignments(), r.legal);
    EXPECT_EQ(posted(), r.messages);
    module.reset();
  }
}

// The warning is posted with id 19241 and severity 1. With HELIX debug on, a debug line names the
// PLL and its driver atom by name and id.
TEST_F(helix_gen6_netlist, the_core_refclk_warning_and_its_debug_line) {
  setting("pll_enable_refclk_connectivity_checks", "on");
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  CDB_ATOM_NODE* p = pll("pll");
  CDB_ATOM_NODE* core = ff("core");
  periph::design_builder::refclk(p, 0, core);
  EXPECT_FALSE(read_assignments());
  const auto messages = host::msg::posted();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MSG_KIND::WARNING);
  EXPECT_EQ(messages[0].id, 19241u);
  EXPECT_EQ(messages[0].severity, 1);
  EXPECT_THAT(debug_texts(), ::testing::Contains("PLL " + std::to_string(p->get_id()) +
                                                 " is driven by a coreclk, the driver atom is core (" +
                                                 std::to_string(core->get_id()) + ")"));
}

// A suppressed warning posts nothing, yet the read still returns false, so the failure comes from
// the check, not from posting. Suppression is global and is undone at the end.
TEST_F(helix_gen6_netlist, a_suppressed_core_refclk_warning_is_silent_and_still_fails) {
  setting("pll_enable_refclk_connectivity_checks", "on");
  host::msg::suppress(19241);
  CDB_ATOM_NODE* p = pll("pll");
  periph::design_builder::refclk(p, 0, ff("core"));
  use_output(p, k_oport_outclk);
  EXPECT_FALSE(read_assignments());
  EXPECT_THAT(posted(), IsEmpty());
  host::msg::suppress(19241, false);  // the message service outlives the test
}

// pll_enable_refclk_connectivity_checks follows the service default. When it is on, a register
// driver fails check_refclk_driver; when it is off, the same driver passes.
TEST_F(helix_gen6_netlist, refclk_checks_follow_the_service_default) {
  CDB_ATOM_NODE* p = pll("pll");
  periph::design_builder::refclk(p, 0, ff("core"));
  use_output(p, k_oport_outclk);
  host::cfg::set_service_default(true);
  EXPECT_FALSE(HELIX_GEN6::check_refclk_driver(p, HELIX_GEN6::refclk_source_atom(p)));
  host::cfg::set_service_default(false);
  EXPECT_TRUE(HELIX_GEN6::check_refclk_driver(p, HELIX_GEN6::refclk_source_atom(p)));
}

// An IOPLL fed by its own output clock fails with only that error. The call log shows neither the
// output-check setting nor the cascade setting was read, so both checks are skipped.
TEST_F(helix_gen6_netlist, an_iopll_driven_by_itself_skips_the_output_and_cascade_checks) {
  CDB_ATOM_NODE* p = pll("pll");
  netlist_builder::wire(p, k_oport_outclk, p, k_iport_refclk);
  host::clear_call_log();
  EXPECT_FALSE(read_assignments());
  EXPECT_THAT(posted(), ElementsAre(k_own_outclks));
  for (const std::string& call : host::call_log()) {
    EXPECT_NE(call, "cfg_is_on(pll_disable_oport_connectivity_checks)");
    EXPECT_NE(call, "cfg_is_on(helix_allow_illegal_cascade_configuration)");
  }
}

// The walk visits every IOPLL: "idle" fails and "clean" passes, and the overall result is false
// with only idle's message.
TEST_F(helix_gen6_netlist, every_iopll_is_checked_and_one_failure_fails_the_walk) {
  pll("idle");
  CDB_ATOM_NODE* clean = pll("clean");
  use_output(clean, k_oport_outclk);
  EXPECT_FALSE(read_assignments());
  EXPECT_THAT(posted(), ElementsAre("EHELIX_ZERO_PLL_OPORTS_USED None of the output clocks of IOPLL \"idle\" are "
                                    "connected. Please use at least one"));
}

// IOPLLs inside a black box's child netlist are checked too, and the message names them by
// hierarchical path.
TEST_F(helix_gen6_netlist, ioplls_inside_black_boxes_are_checked_by_hierarchical_name) {
  CDB_ATOM_BLACKBOX* box = netlist_builder(netlist()).blackbox("box");
  netlist_builder(*box->get_child_netlist()).atom("inner", "IOPLL");
  EXPECT_FALSE(read_assignments());
  EXPECT_THAT(posted(), ElementsAre("EHELIX_ZERO_PLL_OPORTS_USED None of the output clocks of IOPLL \"box|inner\" "
                                    "are connected. Please use at least one"));
}

// The zero-output check is skipped when pll_disable_oport_connectivity_checks is on, or for a PR
// partition. An IOPLL with no outputs then passes with no message.
TEST_F(helix_gen6_netlist, output_checks_are_off_by_setting_or_partial_reconfiguration) {
  pll("pll");
  setting("pll_disable_oport_connectivity_checks", "on");
  EXPECT_TRUE(read_assignments());
  module.reset();
  setting("pll_disable_oport_connectivity_checks", "off");
  host::design::set_pr_partition(true);
  EXPECT_TRUE(read_assignments());
  host::design::set_pr_partition(false);
  EXPECT_THAT(posted(), IsEmpty());
}

// a and b use only their cascade outputs, which count as used, and c uses an output clock. The
// only failure is the chain check, whose sub-messages list the IOPLLs in chain order.
TEST_F(helix_gen6_netlist, a_cascade_chain_of_three_is_reported_for_its_last_iopll) {
  CDB_ATOM_NODE* a = pll("a");
  CDB_ATOM_NODE* b = pll("b");
  CDB_ATOM_NODE* c = pll("c");
  netlist_builder::wire(a, k_oport_cascade, b, k_iport_cascade);
  netlist_builder::wire(b, k_oport_cascade, c, k_iport_cascade);
  use_output(c, k_oport_outclk);
  EXPECT_FALSE(read_assignments());
  EXPECT_THAT(posted(), ElementsAre("EHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG Found an IOPLL cascade chain of three or "
                                    "more IOPLLs. The first three IOPLLs found are listed below. / \"a\" / \"b\" / \"c\""));
}

TEST_F(helix_gen6_netlist, read_assignments_runs_in_its_profiling_bin) {
  make_module();
  host::profile::clear();
  module->netlist_read_assignments();
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" + e.tag + " " : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX HELIX_GEN6::netlist_read_assignments", "-HELIX_GEN6::netlist_read_assignments"));
}

// Only output terms with fanout are returned, ordered by port type in a fixed order and by index
// within a port, whatever the wiring order. Terms that exist but drive nothing are left out.
TEST_F(helix_gen6_netlist, connected_output_terms_in_port_order) {
  CDB_ATOM_NODE* p = pll("pll");
  // Made out of order; 4550[3] and 14862[1] exist but drive nothing.
  use_output(p, k_oport_cascade);
  use_output(p, k_oport_extclk, 1);
  use_output(p, k_oport_lvds_clk, 1);
  netlist_builder::output(p, k_oport_lvds_clk, 0);
  use_output(p, k_oport_loaden, 0);
  use_output(p, k_oport_phout, 7);
  use_output(p, k_oport_outclk, 8);
  netlist_builder::output(p, k_oport_outclk, 3);
  use_output(p, k_oport_outclk, 0);
  std::vector<std::string> names;
  for (const CDB_ATOM_OTERM* t : HELIX_GEN6::connected_output_terms(p)) names.push_back(t->get_string_hpath());
  EXPECT_THAT(names, ElementsAre("pll|DB_OPORT_4550[0]", "pll|DB_OPORT_4550[8]", "pll|DB_OPORT_4359[7]",
                                 "pll|DB_OPORT_4388[0]", "pll|DB_OPORT_14862[1]", "pll|DB_OPORT_14856[1]",
                                 "pll|DB_OPORT_14863[0]"));
}

// ---- wire LUTs -----------------------------------------------------------------------------

class helix_gen6_wire_luts : public helix_gen6_netlist {
 protected:
  // Every test of this fixture runs with wire-LUT insertion switched on.
  void SetUp() override {
    helix_gen6_netlist::SetUp();
    setting("helix_insert_wireluts_on_outclks", "on");
  }
  // Hierarchical path of the driver of input `port`[index], or "(none)" when the term or its
  // driver is absent.
  static std::string driver_of(const CDB_ATOM_NODE* atom, int port, int index = 0) {
    const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
    const CDB_ATOM_OTERM* driver = term ? term->get_driver() : nullptr;
    return driver ? driver->get_string_hpath() : "(none)";
  }
  // Each fanout as "<atom>.<port symbol>". The output term must exist.
  static std::vector<std::string> fanout_of(const CDB_ATOM_NODE* atom, int port, int index = 0) {
    std::vector<std::string> out;
    const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
    for (const CDB_ATOM_ITERM* t : term->raw_iterm_fanout())
      out.push_back(t->get_atom()->get_name() + "." + t->get_port_symbol().cname());
    return out;
  }
  // Names of all LCELL atoms in the netlist's iteration order.
  std::vector<std::string> lcells() {
    std::vector<std::string> out;
    for (const CDB_ATOM_NODE* a : cdb_netlist_atoms(&netlist()))
      if (std::string(a->get_atom_type().cname()) == "LCELL") out.push_back(a->get_name());
    return out;
  }
  // The atom modification utility's ordered log of its netlist edits.
  const std::vector<std::string>& edits() const { return module->atom_mod_utility().edits(); }
};

// One LCELL per output buffer fed by output clock 0, none for the register. Each LUT is named from
// the clock term's path plus "~lcell_<n>". Each insertion creates the atom, sets a 6-input mask,
// disconnects the buffer's data input, and connects the clock into the LUT and the LUT into the
// buffer.
TEST_F(helix_gen6_wire_luts, an_output_clock_into_two_buffers_and_a_register) {
  CDB_ATOM_NODE* p = pll("pll");
  outclk_count(p, 1);
  const periph::pin a = out_pin("a");
  const periph::pin b = out_pin("b");
  CDB_ATOM_NODE* reg = ff("reg");
  outclk_into(p, 0, a.buffer);
  outclk_into(p, 0, reg, k_ff_data_in);
  outclk_into(p, 0, b.buffer);

  EXPECT_TRUE(read_assignments());
  const std::string lut0 = "pll|DB_OPORT_4550[0]~lcell_0";
  const std::string lut1 = "pll|DB_OPORT_4550[0]~lcell_1";
  EXPECT_THAT(lcells(), ElementsAre(lut0, lut1));
  EXPECT_THAT(edits(), ElementsAre("create_atom LCELL 9 " + lut0 + " in top",
                                   "set_lut_mask " + lut0 + " 0xaaaaaaaaaaaaaaaa 6",
                                   "disconnect_iterm a_obuf DB_IPORT_9[0]",
                                   "connect pll.DB_OPORT_4550[0] -> " + lut0 + ".DB_IPORT_12[0]",
                                   "connect " + lut0 + ".DB_OPORT_9[0] -> a_obuf.DB_IPORT_9[0]",
                                   "create_atom LCELL 9 " + lut1 + " in top",
                                   "set_lut_mask " + lut1 + " 0xaaaaaaaaaaaaaaaa 6",
                                   "disconnect_iterm b_obuf DB_IPORT_9[0]",
                                   "connect pll.DB_OPORT_4550[0] -> " + lut1 + ".DB_IPORT_12[0]",
                                   "connect " + lut1 + ".DB_OPORT_9[0] -> b_obuf.DB_IPORT_9[0]"));
  // The register keeps its direct connection; each buffer now takes its LUT.
  EXPECT_THAT(fanout_of(p, k_oport_outclk), ElementsAre("reg.DB_IPORT_1", lut0 + ".DB_IPORT_12", lut1 + ".DB_IPORT_12"));
  EXPECT_EQ(driver_of(a.buffer, k_iport_obuf_data), lut0 + "|DB_OPORT_9[0]");
  EXPECT_EQ(driver_of(b.buffer, k_iport_obuf_data), lut1 + "|DB_OPORT_9[0]");
  const CDB_ATOM_NODE* lut = netlist().find_atom(lut0);
  // The stored mask and input count match the set_lut_mask edit: CDB_LUTMASK::imask(6, 0) over 6
  // inputs.
  EXPECT_EQ(lut->get_int_param(host::atom_param_name("LUT_MASK")),
            static_cast<std::int64_t>(CDB_LUTMASK::imask(6, 0).get_value()));
  EXPECT_EQ(lut->get_int_param(host::atom_param_name("LUT_INPUTS")), 6);
  EXPECT_THAT(posted(), IsEmpty());
}

// The LUT number counts within one IOPLL in output clock index order, not wiring order, and
// restarts for the next IOPLL. Index 1 of "second" lies beyond its count of 1, and extclk is not
// an output clock, so w and v stay driven directly.
TEST_F(helix_gen6_wire_luts, numbers_run_over_output_clocks_and_restart_per_iopll) {
  CDB_ATOM_NODE* first = pll("first");
  CDB_ATOM_NODE* second = pll("second");
  outclk_count(first, 3);
  outclk_count(second, 1);
  outclk_into(first, 2, out_pin("x").buffer);
  outclk_into(first, 0, out_pin("y").buffer);
  outclk_into(second, 0, out_pin("z").buffer);
  // Beyond the count: no LUT; nor on another output kind within it.
  outclk_into(second, 1, out_pin("w").buffer);
  netlist_builder::wire(second, k_oport_extclk, out_pin("v").buffer, k_iport_obuf_data, 0, 0);

  EXPECT_TRUE(read_assignments());
  EXPECT_THAT(lcells(), ElementsAre("first|DB_OPORT_4550[0]~lcell_0", "first|DB_OPORT_4550[2]~lcell_1",
                                    "second|DB_OPORT_4550[0]~lcell_0"));
  EXPECT_EQ(driver_of(netlist().find_atom("w_obuf"), k_iport_obuf_data), "second|DB_OPORT_4550[1]");
  EXPECT_EQ(driver_of(netlist().find_atom("v_obuf"), k_iport_obuf_data), "second|DB_OPORT_14856[0]");
}

// The name starts from the clock term's current path, so after rename_oterm the LUT is
// sys_clk~lcell_0.
TEST_F(helix_gen6_wire_luts, the_lut_name_starts_from_the_output_clocks_instance_name) {
  CDB_ATOM_NODE* p = pll("pll");
  outclk_count(p, 1);
  outclk_into(p, 0, out_pin("a").buffer);
  make_module().atom_mod_utility().rename_oterm(nullptr, p, k_oport_outclk, 0, "sys_clk");
  EXPECT_TRUE(module->netlist_read_assignments());
  EXPECT_THAT(lcells(), ElementsAre("sys_clk~lcell_0"));
}

// With the setting off no LUT is made. Insertion also runs when a check fails: "idle" fails the
// zero-output check and the result is false, yet pll's existing wiring still gets its LUT.
TEST_F(helix_gen6_wire_luts, off_by_default_and_failed_checks_do_not_stop_them) {
  CDB_ATOM_NODE* p = pll("pll");
  outclk_count(p, 1);
  outclk_into(p, 0, out_pin("a").buffer);
  setting("helix_insert_wireluts_on_outclks", "off");
  EXPECT_TRUE(read_assignments());
  EXPECT_THAT(lcells(), IsEmpty());
  module.reset();

  // An IOPLL that fails its checks still gets its LUTs, and the result stays false.
  setting("helix_insert_wireluts_on_outclks", "on");
  pll("idle");
  EXPECT_FALSE(read_assignments());
  EXPECT_THAT(lcells(), ElementsAre("pll|DB_OPORT_4550[0]~lcell_0"));
}

// Without the output clock count attribute nothing is inserted, and with HELIX debug on a debug
// line says so.
TEST_F(helix_gen6_wire_luts, an_iopll_without_an_output_count_gets_none) {
  CDB_ATOM_NODE* p = pll("pll");
  outclk_into(p, 0, out_pin("a").buffer);
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  EXPECT_TRUE(read_assignments());
  EXPECT_THAT(lcells(), IsEmpty());
  EXPECT_THAT(debug_texts(), ::testing::Contains("No output clock count on pll: no wire LUTs inserted"));
}

// The LUT goes into the same buffer input the clock fed (k_obuf_oe here). The data input, driven
// by the register, is untouched.
TEST_F(helix_gen6_wire_luts, a_buffer_input_other_than_data_keeps_its_port) {
  CDB_ATOM_NODE* p = pll("pll");
  outclk_count(p, 1);
  const periph::pin a = out_pin("a");
  CDB_ATOM_NODE* data = ff("data");
  netlist_builder::wire(data, k_core_data, a.buffer, k_iport_obuf_data);
  outclk_into(p, 0, a.buffer, k_obuf_oe);
  EXPECT_TRUE(read_assignments());
  const std::string lut = "pll|DB_OPORT_4550[0]~lcell_0";
  EXPECT_EQ(driver_of(a.buffer, k_obuf_oe), lut + "|DB_OPORT_9[0]");
  EXPECT_EQ(driver_of(a.buffer, k_iport_obuf_data), "data|DB_OPORT_0[0]");
}

// insert_wire_lut requires a non-null destination on an output buffer. Either violation raises a
// HELIX internal error before any edit is logged.
TEST_F(helix_gen6_wire_luts, a_lut_only_in_front_of_an_output_buffer) {
  CDB_ATOM_NODE* p = pll("pll");
  CDB_ATOM_ITERM* into_reg = outclk_into(p, 0, ff("reg"), k_ff_data_in);
  CDB_ATOM_OTERM* outclk = p->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_outclk), 0);
  make_module();
  const auto not_a_buffer = test::expect_internal_error([&] { module->insert_wire_lut(0, outclk, into_reg); });
  EXPECT_EQ(not_a_buffer.text, "dest_node->is_io_obuf()");
  EXPECT_EQ(not_a_buffer.module, "HELIX");
  EXPECT_EQ(test::expect_internal_error([&] { module->insert_wire_lut(0, outclk, nullptr); }).text,
            "destination_iterm != nullptr");
  EXPECT_THAT(edits(), IsEmpty());
}

}  // namespace
