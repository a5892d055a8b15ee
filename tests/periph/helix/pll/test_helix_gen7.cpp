// HELIX_GEN7: the single instance and rotation flags, the required-module test, the chain
// of netlist checks with its two checks of its own, the core-routing rule of reference-clock
// inputs, and the VCO frequency bands written after placement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "periph/helix/helix_gen6_fixture.h"
#include "periph/helix/helix_io_standards.h"
#include "host/netlist/cga.h"
#include "host/periphery/cclk.h"
#include "host/periphery/logdb.h"
#include "host/runtime/call_log.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/msg.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_gen7.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace periph = host::periph;
using host::netlist_builder;

// Port numbers passed to netlist_builder::wire: every register made by use() or by a test takes
// its data on k_ff_data_in, and k_core_data is the oscillator output wired into a reference-clock
// input.
constexpr int k_ff_data_in = 1;
constexpr int k_core_data = 0;
// IO standards of the fixture's device.
constexpr int k_pseudo_differential = test::io_standard::pseudo_differential;
// In the tests below only k_true_differential and k_undescribed pads pass the extclk IO-standard
// check; k_pseudo_differential pads are refused with EHELIX_UNSUPPORTED_IOSTD_SETTING.
constexpr int k_true_differential = test::io_standard::true_differential;
constexpr int k_undescribed = test::io_standard::undescribed;

// Extends the gen6 fixture with helpers that build IOPLLs, their used outputs and extclk pins into
// the fixture's netlist, plus a factory that installs a HELIX_GEN7 in the fixture's module slot;
// the builders are public so the row lambdas, which receive the fixture by reference, can call
// them.
class helix_gen7 : public test::helix_gen6_test {
 public:
  // "<key>" of each posted message.
  static std::vector<std::string> posted_keys() {
    // Keys are kept in posting order, so tests that compare with ElementsAre or vector equality
    // also check which check posted first.
    std::vector<std::string> out;
    for (const auto& m : host::msg::posted()) out.push_back(m.key);
    return out;
  }
  using helix_gen6_test::build;
  using helix_gen6_test::setting;

 protected:
  // The standards are described after the base SetUp so that pads made by pad() on the default
  // device carry known standards.
  void SetUp() override {
    helix_gen6_test::SetUp();
    describe_standards();
  }
  // A fresh device of family 15 whose IO standards are described.
  void new_device() {
    // use_family switches the device, which drops the descriptions made in SetUp, so they are made
    // again.
    use_family(15);
    describe_standards();
  }
  void describe_standards() { test::io_standard::describe(dev().sample.device()); }

  // The factory raises an internal error while another gen7 instance exists, so tests that make
  // more than one module call module.reset() before calling this again; the current device is set
  // first so the factory sees the fixture's device.
  HELIX_GEN7& make_gen7() {
    periph::make_current(dev());
    // The factory returns a base-class pointer, so it is cast to reach the gen7 members the tests
    // call.
    auto* m = static_cast<HELIX_GEN7*>(HELIX::create_gen7_module());
    module.reset(m);
    // Device and design are attached before returning, so callers can go straight to
    // create_device, create_design or the netlist checks.
    m->set_device(&dev().fpp);
    m->set_design(&design);
    return *m;
  }

 public:
  CDB_ATOM_NODE* atom(const std::string& name, const char* kind) { return netlist_builder(netlist()).atom(name, kind); }
  // An IOPLL in the feedback mode, fed by a pin, its output clock 0 used.
  CDB_ATOM_NODE* pll(const std::string& name, int feedback_mode = 2) {
    // The returned IOPLL has a pin-driven refclk 0 and one used output, so it passes every check
    // in the chain; rows then break one thing at a time.
    CDB_ATOM_NODE* p = build().iopll(name, 1, feedback_mode);
    periph::design_builder::refclk(p, 0, build().input_pin(name + "_clk").buffer);
    // Without a used output the IOPLL would fall into EHELIX_ZERO_PLL_OPORTS_USED.
    use(p, k_oport_outclk, 0);
    return p;
  }
  // Each call makes a register with a name no other call gives, because m_uses counts across all
  // atoms: pll("first") makes "first_use0", then use(second, ...) makes "second_use1", use(third,
  // ...) makes "third_use2" and pll("last") makes "last_use3".
  void use(CDB_ATOM_NODE* from, int port, int index) {
    netlist_builder::wire(from, port, build().core_register(from->get_name() + "_use" + std::to_string(m_uses++)),
                          k_ff_data_in, index);
  }
  // The standard is stored as the CGA IO-standard enum on the pad atom; that enum is what the
  // extclk check reads.
  CDB_ATOM_NODE* pad(const std::string& name, int standard) {
    CDB_ATOM_NODE* p = atom(name, "IO_PAD");
    cga_current_interface()->set_enum_data(p, CGA_ENUM_IO_STANDARD, standard);
    return p;
  }
  // External clock `index` into an output buffer into a pad of the standard.
  void extclk_pin(CDB_ATOM_NODE* iopll, int index, int standard) {
    // Names follow the IOPLL and index: extclk_pin(last, 1, ...) makes buffer "last_ext1_obuf" and
    // pad "last_ext1", which is the text a_failing_iopll_does_not_stop_the_others looks for in the
    // message.
    const std::string name = iopll->get_name() + "_ext" + std::to_string(index);
    CDB_ATOM_NODE* obuf = atom(name + "_obuf", "IO_OBUF");
    netlist_builder::wire(iopll, k_oport_extclk, obuf, k_iport_obuf_data, index, 0);
    netlist_builder::wire(obuf, k_oport_buffer_data, pad(name, standard), k_iport_pad);
  }

 private:
  // Shared by every use() call of one test, so register names never repeat within a test.
  int m_uses = 0;
};

// ---- frame ---------------------------------------------------------------------------------

TEST_F(helix_gen7, one_instance_and_its_destruction_leaves_a_live_gen6_slot) {
  // The factory fills only s_helix_gen7; the module still reports the gen6 name, and a second
  // factory call raises an internal error under HELIX without touching the live pointer.
  HELIX_GEN7& m = make_gen7();
  EXPECT_EQ(s_helix_gen7, &m);
  EXPECT_EQ(s_helix_gen6, nullptr);  // the factory fills only its own pointer
  EXPECT_EQ(m.name(), "HELIX_GEN6");
  const auto e = test::expect_internal_error([] { (void)HELIX::create_gen7_module(); });
  EXPECT_EQ(e.text, "s_helix_gen7 == NULL");
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_EQ(s_helix_gen7, &m);

  // A gen6 module may live beside it; destroying the gen7 one frees only its own slot, so
  // a second gen6 module is still refused.
  std::unique_ptr<PCC_MODULE> gen6(HELIX::create_gen6_module());
  // Destroying the gen7 module clears only s_helix_gen7, so a gen6 module keeps its slot, a second
  // gen6 creation is still refused, and a new gen7 module can be made.
  EXPECT_EQ(s_helix_gen6, gen6.get());
  module.reset();
  EXPECT_EQ(s_helix_gen7, nullptr);
  EXPECT_EQ(s_helix_gen6, gen6.get());
  EXPECT_EQ(test::expect_internal_error([] { (void)HELIX::create_gen6_module(); }).text, "s_helix_gen6 == NULL");
  std::unique_ptr<PCC_MODULE> again(HELIX::create_gen7_module());
  EXPECT_EQ(s_helix_gen7, again.get());
}

// Each row sets the two keys (or leaves them unset) and the service default, then reads both flags
// from a freshly made module: the outclk flag depends only on the enable key, the other flag only
// on the disable key, and unset keys take the service default.
TEST_F(helix_gen7, rotation_flags_come_from_two_settings) {
  struct row {
    const char* disable;  // helix_disable_oport_rotation (null: unset)
    const char* enable_outclk;
    bool service_default;
    bool outclk_disabled;
    bool other_disabled;
  };
  const row rows[] = {
      {nullptr, nullptr, false, true, false},  // counters stay unrotatable by default
      {"off", "on", false, false, false},
      {"on", "on", false, false, true},
      {"on", "off", false, true, true},  // whatever the disable key says, outclks follow the enable key
      {"off", "off", false, true, false},
      {nullptr, nullptr, true, false, true},  // keys without a default take the service's
  };
  // Per row the module is released so the factory accepts a new one, and both keys are unset so a
  // value from an earlier row does not carry over.
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.disable ? r.disable : "-") + "/" + (r.enable_outclk ? r.enable_outclk : "-"));
    module.reset();
    host::cfg::unset("helix_disable_oport_rotation");
    host::cfg::unset("helix_enable_outclk_oport_rotation");
    if (r.disable) setting("helix_disable_oport_rotation", r.disable);
    if (r.enable_outclk) setting("helix_enable_outclk_oport_rotation", r.enable_outclk);
    host::cfg::set_service_default(r.service_default);
    // The read log is cleared just before construction, so the expected list shows exactly the
    // reads made by make_gen7: two debug settings, the disable key three times, then the enable
    // key once.
    host::cfg::clear_read_log();
    const HELIX_GEN7& m = make_gen7();
    EXPECT_EQ(m.disable_outclk_rotation(), r.outclk_disabled);
    EXPECT_EQ(m.disable_other_oport_rotation(), r.other_disabled);
    EXPECT_THAT(host::cfg::read_log(),
                ElementsAre("periph_pll_module_dump", "periph_pll_module_verbose_debug_msg",
                            "helix_disable_oport_rotation", "helix_disable_oport_rotation",
                            "helix_disable_oport_rotation", "helix_enable_outclk_oport_rotation"));
  }
}

// On an A2C family only the extclk outputs get rotators unless the outclk key is on.
TEST_F(helix_gen7, output_clock_counters_stay_unrotatable_by_default) {
  for (const bool enable : {false, true}) {
    SCOPED_TRACE(enable);
    module.reset();
    // A new device per iteration is needed because device_builder adds a site and a refclk each
    // time.
    new_device();
    setting("helix_enable_outclk_oport_rotation", enable ? "on" : "off");
    periph::device_builder d(dev());
    // One IOPLL site with a dedicated reference clock at PIN_A gives alter_device one IOPLL whose
    // output rotators can be counted.
    d.dedicated_refclk(d.iopll_site("site", 0, 0), 0, d.io_cluster_at("PIN_A"));
    HELIX_GEN7& m = make_gen7();
    ASSERT_TRUE(m.create_device());
    ASSERT_TRUE(m.alter_device());
    std::vector<int> kinds;
    // The first port of each rotator's port list tells which output kind it rotates; with the key
    // on there are four rotators, outclk first and extclk last, and with it off only the extclk
    // one.
    for (const auto* r : m.output_rotators()) kinds.push_back(r->ports().front().first);
    const std::vector<int> expected =
        enable ? std::vector<int>{k_oport_outclk, 14862, 4388, k_oport_extclk} : std::vector<int>{k_oport_extclk};
    EXPECT_EQ(kinds, expected);
  }
}

// Rows check each trigger alone: a plain FF does not require the module, an IOPLL, REFCLK_INPUT or
// FABRIC_PLL atom does, and the host's require-all flag does so even with no atom.
TEST_F(helix_gen7, required_for_pll_related_atoms_or_when_the_host_requires_all) {
  struct row {
    const char* kind;  // an atom of this basic type in the netlist (null: none)
    bool require_all;
    bool required;
  };
  const row rows[] = {{nullptr, false, false}, {"FF", false, false},          {"IOPLL", false, true},
                      {"REFCLK_INPUT", false, true}, {"FABRIC_PLL", false, true}, {nullptr, true, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind ? r.kind : "-");
    module.reset();
    use_family(15);
    if (r.kind) atom("a", r.kind);
    // PCC_ENV::get() is process-wide, so the flag is put back to false after the loop to keep it
    // from reaching later tests.
    PCC_ENV::get().set_require_all_modules(r.require_all);
    EXPECT_EQ(make_gen7().is_required(), r.required);
  }
  PCC_ENV::get().set_require_all_modules(false);
  // No profiling event is recorded, so is_required opens no profiling bin.
  EXPECT_TRUE(host::profile::events().empty());
}

TEST_F(helix_gen7, required_by_an_iopll_inside_a_black_box) {
  CDB_ATOM_BLACKBOX* box = netlist_builder(netlist()).blackbox("box");
  // The IOPLL lives only in the black box's child netlist, so a true result shows the search goes
  // into child netlists.
  netlist_builder(*box->get_child_netlist()).atom("pll", "IOPLL");
  EXPECT_TRUE(make_gen7().is_required());
}

TEST_F(helix_gen7, promotion_rules_are_the_gen6_ones_and_always_succeed) {
  // Rules are cleared before and after, so the count of 8 is exactly what this call registers and
  // nothing leaks into other tests.
  CCLK_PROMOTION_RULE::clear_rules();
  EXPECT_TRUE(make_gen7().netlist_legalize_without_design());
  EXPECT_EQ(CCLK_PROMOTION_RULE::rules().size(), 8u);
  CCLK_PROMOTION_RULE::clear_rules();
  EXPECT_TRUE(host::profile::events().empty());
}

// ---- the chain of netlist checks -----------------------------------------------------------

TEST_F(helix_gen7, no_iopll_passes_silently_in_its_bin) {
  // With no IOPLL the method returns true and posts nothing, yet still opens and closes one
  // profiling bin named after itself.
  atom("ff", "FF");
  EXPECT_TRUE(make_gen7().netlist_read_assignments());
  EXPECT_THAT(posted_keys(), IsEmpty());
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX_GEN7::netlist_read_assignments", "-HELIX_GEN7::netlist_read_assignments"));
}

// One IOPLL through the chain: the first failing check posts, the rest do not run.
TEST_F(helix_gen7, chain_of_one_iopll) {
  // Each row changes the default IOPLL from pll() and lists the keys it should post in order; an
  // empty list means a true result, and any key, including a W-prefixed one, makes the result
  // false. Rows that add a later-failing part show that the first check failing stops the rest.
  struct row {
    const char* name;
    std::function<void(helix_gen7&, CDB_ATOM_NODE* pll)> build;
    std::vector<std::string> keys;
  };
  const row rows[] = {
      {"legal", [](helix_gen7&, CDB_ATOM_NODE*) {}, {}},
      {"core refclk stops the chain",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         // The core-refclk check runs only with this setting on; the loop unsets it before every
         // row.
         t.setting("pll_enable_refclk_connectivity_checks", "on");
         // The pin buffer wired by pll() is disconnected first so the core register becomes the
         // only refclk driver.
         p->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk), 0)->disconnect();
         periph::design_builder::refclk(p, 0, t.build().core_register("core"));
         t.extclk_pin(p, 0, k_pseudo_differential);
       },
       {"WHELIX_IOPLL_DRIVEN_BY_CORE_REFCLK"}},
      {"driven by its own output",
       [](helix_gen7&, CDB_ATOM_NODE* p) {
         p->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk), 0)->disconnect();
         // Output clock 3 of the IOPLL is wired back into its own refclk 0.
         netlist_builder::wire(p, k_oport_outclk, p, k_iport_refclk, 3, 0);
       },
       {"EHELIX_PLL_DRIVEN_BY_ITS_OWN_OUTCLKS"}},
      {"oscillator refclk stops the chain",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         p->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk), 0)->disconnect();
         // The oscillator drives refclk 0 through its k_core_data output; the extclk pad added
         // after it is never checked.
         netlist_builder::wire(t.atom("osc", "OSCILLATOR"), k_core_data, p, k_iport_refclk);
         t.extclk_pin(p, 1, k_pseudo_differential);
       },
       {"EHELIX_PLL_DRIVEN_BY_OSCILLATOR"}},
      {"no output used",
       [](helix_gen7&, CDB_ATOM_NODE* p) {
         // Removes the single use made by pll(), leaving no used output.
         p->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_outclk), 0)->disconnect_all();
       },
       {"EHELIX_ZERO_PLL_OPORTS_USED"}},
      {"no output used, before the compensated clock",
       [](helix_gen7&, CDB_ATOM_NODE* p) {
         p->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_outclk), 0)->disconnect_all();
         // Feedback mode 0 with compensated clock 2 and an unused output 2 would fail the
         // compensated-clock check, but the zero-used check runs first and its key is the only one
         // posted.
         cga_current_interface()->set_enum_data(p, CGA_ENUM_IOPLL_FEEDBACK, 0);
         cga_current_interface()->set_int_data(p, k_attr_clock_to_compensate, 2);
         netlist_builder::output(p, k_oport_outclk, 2);
       },
       {"EHELIX_ZERO_PLL_OPORTS_USED"}},
      {"compensated clock unused",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         // Output 0 keeps its use from pll(), so the IOPLL gets past the zero-used check and stops
         // at the unused compensated clock 2; the extclk pad is not reached.
         cga_current_interface()->set_enum_data(p, CGA_ENUM_IOPLL_FEEDBACK, 0);
         cga_current_interface()->set_int_data(p, k_attr_clock_to_compensate, 2);
         netlist_builder::output(p, k_oport_outclk, 2);
         t.extclk_pin(p, 0, k_pseudo_differential);
       },
       {"EHELIX_PLL_CLOCK_TO_COMPENSATE_NOT_CONNECTED"}},
      {"compensated clock unused, before the cascade chain",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         cga_current_interface()->set_enum_data(p, CGA_ENUM_IOPLL_FEEDBACK, 0);
         cga_current_interface()->set_int_data(p, k_attr_clock_to_compensate, 2);
         netlist_builder::output(p, k_oport_outclk, 2);
         // A cascade chain first -> second -> pll is built as well, but the compensated-clock key
         // comes first and the chain key is never posted.
         CDB_ATOM_NODE* first = t.build().iopll("first", 1, 2);
         CDB_ATOM_NODE* second = t.build().iopll("second", 1, 2);
         netlist_builder::wire(first, k_oport_outclk, second, k_iport_cascade, 1, 0);
         netlist_builder::wire(second, k_oport_outclk, p, k_iport_cascade, 1, 0);
       },
       {"EHELIX_PLL_CLOCK_TO_COMPENSATE_NOT_CONNECTED"}},
      {"cascade chain before the extclk pads",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         // The same three-deep cascade chain without a compensation problem posts the chain-length
         // key, and the extclk pad after it is not checked.
         CDB_ATOM_NODE* first = t.build().iopll("first", 1, 2);
         CDB_ATOM_NODE* second = t.build().iopll("second", 1, 2);
         netlist_builder::wire(first, k_oport_outclk, second, k_iport_cascade, 1, 0);
         netlist_builder::wire(second, k_oport_outclk, p, k_iport_cascade, 1, 0);
         t.extclk_pin(p, 0, k_pseudo_differential);
       },
       {"EHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG"}},
      {"extclk 0 pad", [](helix_gen7& t, CDB_ATOM_NODE* p) { t.extclk_pin(p, 0, k_pseudo_differential); },
       {"EHELIX_UNSUPPORTED_IOSTD_SETTING"}},
      {"extclk 0 fails, extclk 1 is not checked",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         // Both pads would be refused, but only one key is posted: extclk outputs are checked in
         // index order and the first refusal stops the loop.
         t.extclk_pin(p, 0, k_pseudo_differential);
         t.extclk_pin(p, 1, k_pseudo_differential);
       },
       {"EHELIX_UNSUPPORTED_IOSTD_SETTING"}},
      {"extclk 0 drives nothing, extclk 1 still checked",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         // An extclk 0 output that drives nothing passes, so the loop reaches extclk 1 and refuses
         // its pad.
         netlist_builder::output(p, k_oport_extclk, 0);
         t.extclk_pin(p, 1, k_pseudo_differential);
       },
       {"EHELIX_UNSUPPORTED_IOSTD_SETTING"}},
      {"true differential extclks pass",
       [](helix_gen7& t, CDB_ATOM_NODE* p) {
         // A true-differential pad on extclk 0 and an undescribed one on extclk 1 both pass.
         t.extclk_pin(p, 0, k_true_differential);
         t.extclk_pin(p, 1, k_undescribed);
       },
       {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Setting, module, device and messages are all reset so each row starts from the same state;
    // the IOPLL is built before the module is made.
    host::cfg::unset("pll_enable_refclk_connectivity_checks");
    module.reset();
    new_device();
    host::msg::clear();
    CDB_ATOM_NODE* p = pll("pll");
    r.build(*this, p);
    EXPECT_EQ(make_gen7().netlist_read_assignments(), r.keys.empty());
    EXPECT_EQ(posted_keys(), r.keys);
  }
}

// The first IOPLL fails the chain-length check, so its extclk pads are not checked; the
// next one still goes through the chain.
TEST_F(helix_gen7, a_failing_iopll_does_not_stop_the_others) {
  // first uses its outclk to cascade into second and second into third, forming a three-deep
  // chain; last is a separate IOPLL with a refused pad on extclk 1.
  CDB_ATOM_NODE* first = pll("first");
  CDB_ATOM_NODE* second = build().iopll("second", 1, 2);
  CDB_ATOM_NODE* third = build().iopll("third", 1, 2);
  netlist_builder::wire(first, k_oport_outclk, second, k_iport_cascade, 1, 0);
  netlist_builder::wire(second, k_oport_outclk, third, k_iport_cascade, 1, 0);
  use(second, k_oport_outclk, 0);
  use(third, k_oport_outclk, 0);
  extclk_pin(third, 0, k_pseudo_differential);
  CDB_ATOM_NODE* last = pll("last");
  extclk_pin(last, 1, k_pseudo_differential);

  EXPECT_FALSE(make_gen7().netlist_read_assignments());
  EXPECT_THAT(posted_keys(), ElementsAre("EHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG", "EHELIX_UNSUPPORTED_IOSTD_SETTING"));
  // Only two keys are posted; the second names last's pad and not third's, so third's
  // pseudo-differential pad was never checked while last still went through the chain.
  EXPECT_EQ(host::msg::posted()[1].text.find("third"), std::string::npos);
  EXPECT_NE(host::msg::posted()[1].text.find("last_ext1"), std::string::npos);
}

// With the wire-LUT setting on, an lcell named after output 1's port appears after the checks,
// while the result and the empty message list are those of the checks alone.
TEST_F(helix_gen7, wire_luts_follow_the_checks_and_leave_the_result_alone) {
  CDB_ATOM_NODE* p = pll("pll");
  p->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_outclk), 0)->disconnect_all();  // fails the chain
  cga_current_interface()->set_int_data(p, 419, 2);
  netlist_builder::wire(p, k_oport_outclk, atom("obuf", "IO_OBUF"), k_iport_obuf_data, 1, 0);
  setting("helix_insert_wireluts_on_outclks", "on");
  HELIX_GEN7& m = make_gen7();
  EXPECT_TRUE(m.netlist_read_assignments());  // output 1 drives a buffer: used
  EXPECT_NE(netlist().find_atom("pll|DB_OPORT_4550[1]~lcell_0"), nullptr);
  EXPECT_THAT(posted_keys(), IsEmpty());
}

// ---- the compensated clock -----------------------------------------------------------------

TEST_F(helix_gen7, clock_to_compensate) {
  // Only feedback modes 0 and 1 (normal and source synchronous in the debug text) are checked; an
  // unset index, an index naming no existing output, or the disable setting all pass.
  struct row {
    const char* name;
    int feedback;
    std::int64_t index;  // attribute 487; -1: unset
    bool connected;
    bool disabled;
    bool legal;
  };
  const row rows[] = {
      {"normal, unused", 0, 2, false, false, false},
      {"source synchronous, unused", 1, 2, false, false, false},
      {"index in 16 bits", 1, 65536 + 2, false, false, false},
      {"zero delay buffer", 2, 2, false, false, true},
      {"mode 4", 4, 2, false, false, true},
      {"used", 0, 2, true, false, true},
      {"no such output", 0, 5, false, false, true},
      {"no index", 0, -1, false, false, true},
      {"checks off", 0, 2, false, true, true},
  };
  // Debug output is enabled for HELIX at level 2 so that debug_texts() holds the check's debug
  // line next to the posted message.
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    use_family(15);
    host::msg::clear();
    // Written as "on" or "off" every row rather than left unset, then unset after the loop so it
    // does not reach other tests.
    host::cfg::set("pll_disable_compensation_settings_checks", r.disabled ? "on" : "off");
    CDB_ATOM_NODE* p = build().iopll("pll", 1, r.feedback);
    if (r.index >= 0) cga_current_interface()->set_int_data(p, k_attr_clock_to_compensate, r.index);
    // Output 2 exists in every row, so only the mode, the index, the connection and the setting
    // decide the result.
    netlist_builder::output(p, k_oport_outclk, 2);
    if (r.connected) use(p, k_oport_outclk, 2);
    EXPECT_EQ(HELIX_GEN7::check_clock_to_compensate(p), r.legal);
    if (r.legal) {
      EXPECT_THAT(posted_keys(), IsEmpty());
      continue;
    }
    ASSERT_EQ(host::msg::posted().size(), 1u);
    EXPECT_EQ(host::msg::posted()[0].id, 19309);
    EXPECT_EQ(host::msg::posted()[0].text,
              "For IOPLL \"pll\" clock \"pll|DB_OPORT_4550[2]\" on the feedback path is not connected.");
    EXPECT_THAT(debug_texts(), Contains("clock_to_compensate (pll|DB_OPORT_4550[2]) of a PLL in NORMAL or SS modes is "
                                        "not used/connected"));
  }
  host::cfg::unset("pll_disable_compensation_settings_checks");
}

TEST_F(helix_gen7, clock_to_compensate_needs_a_feedback_mode) {
  // A bare IOPLL atom has no feedback-mode enum; the check raises an internal error under HELIX
  // instead of returning a result.
  CDB_ATOM_NODE* p = atom("pll", "IOPLL");
  const auto e = test::expect_internal_error([&] { HELIX_GEN7::check_clock_to_compensate(p); });
  EXPECT_EQ(e.text, "success");
  EXPECT_EQ(e.module, "HELIX");
}

// ---- the external clock's IO standard ------------------------------------------------------

TEST_F(helix_gen7, extclk_io_standard_through_a_pseudo_differential_atom) {
  // Each row routes extclk 1 through a pseudo-differential atom into a buffer and a pad; following
  // either the true or the complement output reaches the pad, and only a true-differential pad
  // passes.
  struct row {
    const char* name;
    int pseudo_out;  // the pseudo-differential output into the buffer
    bool with_true_out;  // output 114 exists (unconnected when the buffer hangs on 115)
    int standard;
    bool legal;
  };
  const row rows[] = {
      {"true output", k_oport_buffer_data, true, k_pseudo_differential, false},
      {"complement output only", k_oport_complement, false, k_pseudo_differential, false},
      {"true differential pad", k_oport_buffer_data, true, k_true_differential, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    new_device();
    host::msg::clear();
    CDB_ATOM_NODE* p = build().iopll("pll");
    CDB_ATOM_NODE* pseudo = atom("pdiff", "PSEUDO_DIFF_OUT");
    CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF");
    // extclk index 1 drives the pseudo-differential input 0, so extclk 0 stays unconnected and
    // passes on its own.
    netlist_builder::wire(p, k_oport_extclk, pseudo, 0, 1, 0);
    netlist_builder::wire(pseudo, r.pseudo_out, obuf, k_iport_obuf_data);
    netlist_builder::wire(obuf, k_oport_buffer_data, pad("pin", r.standard), k_iport_pad);
    EXPECT_TRUE(HELIX_GEN7::check_extclk_io_standard(p, 0));  // extclk 0 drives nothing
    EXPECT_EQ(HELIX_GEN7::check_extclk_io_standard(p, 1), r.legal);
    EXPECT_EQ(posted_keys(), r.legal ? std::vector<std::string>{}
                                     : std::vector<std::string>{"EHELIX_UNSUPPORTED_IOSTD_SETTING"});
  }
  // Messages are cleared at the start of each row, so an empty list here shows the last, legal row
  // posted nothing.
  EXPECT_EQ(host::msg::posted().size(), 0u);
}

// A pseudo-differential atom with both outputs: the true output leads to the pad checked.
TEST_F(helix_gen7, extclk_io_standard_follows_the_true_output_first) {
  CDB_ATOM_NODE* p = build().iopll("pll");
  CDB_ATOM_NODE* pseudo = atom("pdiff", "PSEUDO_DIFF_OUT");
  netlist_builder::wire(p, k_oport_extclk, pseudo, 0, 0, 0);
  const struct {
    int out;
    const char* name;
    int standard;
  } outputs[] = {{k_oport_buffer_data, "true_pin", k_pseudo_differential}, {k_oport_complement, "complement_pin", k_true_differential}};
  for (const auto& o : outputs) {
    CDB_ATOM_NODE* obuf = atom(std::string(o.name) + "_obuf", "IO_OBUF");
    netlist_builder::wire(pseudo, o.out, obuf, k_iport_obuf_data);
    netlist_builder::wire(obuf, k_oport_buffer_data, pad(o.name, o.standard), k_iport_pad);
  }
  // The true output leads to a pseudo-differential pad and the complement to a true-differential
  // one; a false result whose message names "true_pin" shows the true output is followed and the
  // complement's pad is not used.
  EXPECT_FALSE(HELIX_GEN7::check_extclk_io_standard(p, 0));
  ASSERT_EQ(host::msg::posted().size(), 1u);
  EXPECT_NE(host::msg::posted()[0].text.find("\"true_pin\""), std::string::npos);
}

TEST_F(helix_gen7, extclk_io_standard_passes_what_it_cannot_follow) {
  CDB_ATOM_NODE* p = build().iopll("pll");
  // Outputs the check cannot follow pass: extclk 0 into a register and extclk 1 into a buffer with
  // no pad both return true until a pseudo-differential pad is attached, which gives message
  // 23160.
  netlist_builder::wire(p, k_oport_extclk, build().core_register("ff"), k_ff_data_in, 0, 0);  // neither buffer kind
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF");
  netlist_builder::wire(p, k_oport_extclk, obuf, k_iport_obuf_data, 1, 0);  // a buffer without a pad
  EXPECT_TRUE(HELIX_GEN7::check_extclk_io_standard(p, 0));
  EXPECT_TRUE(HELIX_GEN7::check_extclk_io_standard(p, 1));
  netlist_builder::wire(obuf, k_oport_buffer_data, pad("pin", k_pseudo_differential), k_iport_pad);
  EXPECT_FALSE(HELIX_GEN7::check_extclk_io_standard(p, 1));
  ASSERT_EQ(host::msg::posted().size(), 1u);
  EXPECT_EQ(host::msg::posted()[0].id, 23160);
}

TEST_F(helix_gen7, extclk_io_standard_internal_errors) {
  // Each row builds a netlist the check does not accept as a shape and expects an internal error
  // under HELIX whose text is the failed condition: a null atom, a pseudo-differential atom with
  // no outputs, one feeding a register, and a buffer feeding a non-pad.
  struct row {
    const char* name;
    std::function<const CDB_ATOM_NODE*(helix_gen7&)> build;
    const char* text;
  };
  const row rows[] = {
      {"no atom", [](helix_gen7&) -> const CDB_ATOM_NODE* { return nullptr; }, "atom!=nullptr"},
      {"pseudo-differential atom without outputs",
       [](helix_gen7& t) -> const CDB_ATOM_NODE* {
         CDB_ATOM_NODE* p = t.build().iopll("pll");
         netlist_builder::wire(p, k_oport_extclk, t.atom("pdiff", "PSEUDO_DIFF_OUT"), 0);
         return p;
       },
       "extclk_oterm"},
      {"pseudo-differential atom into a register",
       [](helix_gen7& t) -> const CDB_ATOM_NODE* {
         CDB_ATOM_NODE* p = t.build().iopll("pll");
         CDB_ATOM_NODE* pseudo = t.atom("pdiff", "PSEUDO_DIFF_OUT");
         netlist_builder::wire(p, k_oport_extclk, pseudo, 0);
         netlist_builder::wire(pseudo, k_oport_buffer_data, t.build().core_register("ff"), k_iport_obuf_data);
         return p;
       },
       "obuf->is_io_obuf()"},
      {"buffer into something not a pad",
       [](helix_gen7& t) -> const CDB_ATOM_NODE* {
         CDB_ATOM_NODE* p = t.build().iopll("pll");
         CDB_ATOM_NODE* obuf = t.atom("obuf", "IO_OBUF");
         netlist_builder::wire(p, k_oport_extclk, obuf, k_iport_obuf_data);
         netlist_builder::wire(obuf, k_oport_buffer_data, t.build().core_register("ff"), k_iport_pad);
         return p;
       },
       "pad_atom->is_io_pad()"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    use_family(15);
    const CDB_ATOM_NODE* p = r.build(*this);
    const auto e = test::expect_internal_error([&] { HELIX_GEN7::check_extclk_io_standard(p, 0); });
    EXPECT_EQ(e.text, r.text);
    EXPECT_EQ(e.module, "HELIX");
  }
}

// ---- reference-clock inputs ----------------------------------------------------------------

TEST_F(helix_gen7, core_routing_restriction_follows_feedback_mode_4) {
  // Only the feedback-mode-4 IOPLL gets CORE_ROUTING restrictions, on refclk ports 0 to 3; the
  // mode-0 one gets none.
  CDB_ATOM_NODE* routed = build().iopll("routed", 1, 4);
  CDB_ATOM_NODE* compensated = build().iopll("compensated", 6, 0);  // gen6's rule, not gen7's
  const periph::pin clk = build().input_pin("clk");
  periph::design_builder::refclk(routed, 0, clk.buffer);
  // IO cells are made before create_design so the pin buffer has a design cell whose parent can
  // hold the requirement checked at the end.
  periph::create_io_cells(design, netlist());
  EXPECT_TRUE(make_gen7().create_design());
  // Collects, as text, the ports of the cell's restrictions that target CORE_ROUTING.
  const auto core_routing = [&](const CDB_ATOM_NODE* atom) {
    std::vector<std::string> out;
    for (const auto& r : design.cell_with_payload(atom->get_id())->port_restrictions())
      if (r.target == sym("CORE_ROUTING")) out.push_back(r.port.text());
    return out;
  };
  EXPECT_THAT(core_routing(routed),
              ElementsAre("DB_IPORT_3164[0]", "DB_IPORT_3164[1]", "DB_IPORT_3164[2]", "DB_IPORT_3164[3]"));
  EXPECT_THAT(core_routing(compensated), IsEmpty());
  // The link and the pin requirement are gen6's.
  EXPECT_EQ(design.cell_with_payload(clk.buffer->get_id())->parent()->requirements().size(), 1u);
}

TEST_F(helix_gen7, core_routing_needs_the_feedback_mode) {
  CDB_ATOM_NODE* p = atom("pll", "IOPLL");
  HELIX_GEN7& m = make_gen7();
  // The design cell is created so connect_refclk_input gets as far as reading the feedback enum,
  // which this atom lacks, giving "enum_valid"; a null IOPLL is refused earlier with its own text.
  design.create_cell(sym("IOPLL"), p->get_id(), "pll");
  const auto e = test::expect_internal_error([&] { m.connect_refclk_input(p, 0); });
  EXPECT_EQ(e.text, "enum_valid");
  EXPECT_EQ(test::expect_internal_error([&] { m.connect_refclk_input(nullptr, 0); }).text, "iopll != NULL");
}

// ---- after placement -----------------------------------------------------------------------

class helix_gen7_post : public helix_gen7 {
 protected:
  // The log database is open for each test and closed after the base TearDown, since the merge
  // done after placement records an entry in it.
  void SetUp() override {
    helix_gen7::SetUp();
    LOGDB_DATABASE::open();
  }
  void TearDown() override {
    helix_gen7::TearDown();
    LOGDB_DATABASE::close();
  }

  // Two IOPLLs placed at the first of two sites, a third at the second; the module ready.
  HELIX_GEN7& placed() {
    // Sites are added before make_gen7 so create_device sees them; a and b share the first IOPLL
    // location and c takes the second.
    periph::device_builder d(dev());
    d.iopll_site("site0", 0, 0);
    d.iopll_site("site1", 1, 0);
    m_plls = {build().iopll("a"), build().iopll("b"), build().iopll("c")};
    HELIX_GEN7& m = make_gen7();
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(m.create_design());
    const std::vector<FPP_LOCATION*> sites = dev().fpp.get_locations(sym("IOPLL"));
    design.place(cell(m_plls[0]), sites[0]);
    design.place(cell(m_plls[1]), sites[0]);
    design.place(cell(m_plls[2]), sites[1]);
    // The call log and profiling events are cleared so tests see only what happens after
    // placement.
    host::clear_call_log();
    host::profile::clear();
    return m;
  }
  FPP_CELL* cell(const CDB_ATOM_NODE* atom) const { return design.cell_with_payload(atom->get_id()); }
  // Returns -1 when the enum cannot be read, as for an atom whose band was never written or whose
  // write was refused.
  static int band(const CDB_ATOM_NODE* atom, int attribute) {
    int value = -1;
    return cga_current_interface()->get_enum_data(atom, attribute, &value) ? value : -1;
  }
  // One "name band0 band1" string per placed IOPLL, in a, b, c order.
  std::vector<std::string> bands() const {
    std::vector<std::string> out;
    for (const CDB_ATOM_NODE* a : m_plls)
      out.push_back(a->get_name() + " " + std::to_string(band(a, k_enum_vco_band[0])) + " " + std::to_string(band(a, k_enum_vco_band[1])));
    return out;
  }
  std::vector<CDB_ATOM_NODE*> m_plls;
};

TEST_F(helix_gen7_post, vco_bands_of_every_placed_iopll) {
  // The enum values are added so that a setting value can match names in both band enums; only
  // FAST has a name in both.
  host::cga::add_enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM", "PLL_FREQ_CLK0_FAST", 3);
  host::cga::add_enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM", "PLL_FREQ_CLK1_FAST", 5);
  host::cga::add_enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM", "PLL_FREQ_CLK0_SLOW", 1);
  host::cga::add_enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM", "PLL_FREQ_CLK1_MID", 7);
  struct row {
    const char* value;  // pll_vco_frequency_in_fpp (null: unset)
    int band0;
    int band1;
  };
  // A pair is written only when both names exist: "FAST" gives CLK0_FAST = 3 and CLK1_FAST = 5, so
  // "a 3 5"; "SLOW" exists only in band 0 and "MID" only in band 1, so those rows, "NONE" and the
  // unset row all write 19 to both bands.
  const row rows[] = {{nullptr, 19, 19}, {"FAST", 3, 5}, {"SLOW", 19, 19}, {"MID", 19, 19}, {"NONE", 19, 19}};
  HELIX_GEN7& m = placed();
  for (const row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "-");
    if (r.value) setting("pll_vco_frequency_in_fpp", r.value);
    // The setting persists from row to row, so each row after FAST shows that every call rewrites
    // all bands rather than keeping earlier values.
    EXPECT_TRUE(m.set_vco_frequency_bands());
    const std::string b = " " + std::to_string(r.band0) + " " + std::to_string(r.band1);
    EXPECT_THAT(bands(), ElementsAre("a" + b, "b" + b, "c" + b));
  }
  EXPECT_THAT(host::call_log(), Contains("CUT_ATOM_SAFE_SET::safe_set_enum_data(a, 56370, 19, true)"));
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

TEST_F(helix_gen7_post, a_refused_write_fails_the_step_but_every_write_is_tried) {
  HELIX_GEN7& m = placed();
  // Refusing a's band-0 write makes the step return false, yet a's band 1 and both bands of b and
  // c are still written.
  host::cga::refuse_writes(m_plls[0], k_enum_vco_band[0]);
  EXPECT_FALSE(m.set_vco_frequency_bands());
  EXPECT_THAT(bands(), ElementsAre("a -1 19", "b 19 19", "c 19 19"));
}

TEST_F(helix_gen7_post, a_placed_cell_needs_its_atom) {
  HELIX_GEN7& m = placed();
  // A placed cell whose payload id belongs to no atom makes the band step raise an internal error
  // instead of skipping the cell.
  design.place(design.create_cell(sym("IOPLL"), 999999, "ghost"), dev().fpp.get_locations(sym("IOPLL"))[1]);
  EXPECT_EQ(test::expect_internal_error([&] { m.set_vco_frequency_bands(); }).text, "iopll_atom != NULL");
}

TEST_F(helix_gen7_post, steps_in_order_with_the_bands_before_the_merge) {
  HELIX_GEN7& m = placed();
  // Refusing c's band-1 write makes the whole post-placement step return false, but the merge
  // still runs afterwards.
  host::cga::refuse_writes(m_plls[2], k_enum_vco_band[1]);
  EXPECT_FALSE(m.post_process_legal_placement());  // the failed write, yet the merge ran
  EXPECT_EQ(band(m_plls[0], k_enum_vco_band[0]), 19);
  // b's band write is logged although b no longer exists afterwards, so bands are written before b
  // is merged into a; the log entry records that merge.
  EXPECT_THAT(host::call_log(), Contains("CUT_ATOM_SAFE_SET::safe_set_enum_data(b, 56371, 19, true)"));
  EXPECT_EQ(netlist().find_atom("b"), nullptr);  // merged into a after its bands were written
  EXPECT_THAT(LOGDB_DATABASE::get_database()->entries(), ElementsAre(LOGDB_ENTRY{10, "IOPLL", "b", "a"}));
  // Exactly one profiling bin, named after post_process_legal_placement, is opened and closed.
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX_GEN7::post_process_legal_placement", "-HELIX_GEN7::post_process_legal_placement"));
}

// The bands written do not make up for an earlier step that failed.
TEST_F(helix_gen7_post, written_bands_keep_an_earlier_failure) {
  // The pad cluster is added before placed() because alter_device looks its pads up.
  periph::device_builder(dev()).io_cluster_at("PIN_A");  // alter_device looks its pads up
  HELIX_GEN7& m = placed();
  ASSERT_TRUE(m.alter_device());
  ASSERT_FALSE(m.output_rotators().empty());
  // The rotator's hook is made to fail, so the step returns false even though the band writes that
  // follow all succeed and b is still merged.
  m.output_rotators().front()->fail_hook("on_legal_placement_done");
  EXPECT_FALSE(m.post_process_legal_placement());
  for (const CDB_ATOM_NODE* kept : {m_plls[0], m_plls[2]})  // b was merged into a
    for (const int attribute : k_enum_vco_band) EXPECT_EQ(band(kept, attribute), 19);
  EXPECT_EQ(netlist().find_atom("b"), nullptr);
}

TEST_F(helix_gen7_post, bands_switched_off_leave_the_other_steps) {
  // With band writing off, no CUT_ATOM_SAFE_SET call is logged and bands stay unreadable (-1),
  // while the merge still runs and the step returns true.
  setting("set_pll_vco_frequency_in_fpp", "off");
  HELIX_GEN7& m = placed();
  EXPECT_TRUE(m.post_process_legal_placement());
  EXPECT_EQ(band(m_plls[0], k_enum_vco_band[0]), -1);
  EXPECT_EQ(netlist().find_atom("b"), nullptr);
  for (const std::string& call : host::call_log()) EXPECT_EQ(call.rfind("CUT_ATOM_SAFE_SET", 0), std::string::npos);
}

}  // namespace
