// The PLL atom-legality plugin: what the loader registers, and the dispatch of an atom to
// its checks by type, protocol mode and settings, run through the host's framework.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "helix_netlist_fixture.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_legality.h"
#include "periph/helix/helix_atom_legality_plugin.h"
#include "periph/helix/helix_factories.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test in this fixture runs with part 7 (family 15, speed grade 6) added and opened before
// the plugin loader runs, and TearDown clears the legality registry before the base fixture tears
// down, so each test starts with exactly the one registration its own SetUp made.
class helix_legality_plugin : public test::helix_netlist_test {
 public:
  void SetUp() override {
    helix_netlist_test::SetUp();
    host::dev::add_part(host::dev::part(7, 15).with_speed_grades({6}));
    host::dev::open_device(DEV_DEVICE_ENUM{7});
    // The registration that registered() reads in the tests below is made here; a test that needs
    // a different registry state has to reset it after this point.
    HELIX::load_cut_atom_legality_plugin();
  }
  void TearDown() override {
    // Without this reset the next test's loader would add a second entry, and
    // loader_registers_the_four_types would see a size above 1.
    host::legality::reset();
    helix_netlist_test::TearDown();
  }
  static void set_enum(CDB_ATOM_NODE* a, int attribute, int value) {
    // Writes through the current CGA interface rather than through the fixture's netlist, so it
    // also works on the local netlists that some tests build in place of top.
    cga_current_interface()->set_enum_data(a, attribute, value);
  }
  static std::vector<unsigned> ids() {
    std::vector<unsigned> out;
    // Keeps only the message ids, in posted order, so ElementsAre checks both which messages came
    // out and their order.
    for (const auto& m : host::msg::posted()) out.push_back(m.id);
    return out;
  }
  // The one verdict of a run over the design.
  host::legality::verdict run_one() {
    // The run yields one verdict per atom of a served type, so a design holding exactly one served
    // atom must give exactly one verdict.
    const auto verdicts = host::legality::run(top);
    EXPECT_EQ(verdicts.size(), 1u);
    // Falls back to a default verdict on an empty result, so a failed count check above reports a
    // test failure instead of indexing past the end.
    return verdicts.empty() ? host::legality::verdict{} : verdicts[0];
  }
};

// The registered type list is compared in its exact order, and exactly one plugin entry is
// expected.
TEST_F(helix_legality_plugin, loader_registers_the_four_types) {
  const auto plugins = host::legality::registered();
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].atom_types, (std::vector<int>{4, 256, 101, 9400}));
  // The dynamic_cast confirms that the registered object really is the helix plugin, not just some
  // plugin registered for these types.
  EXPECT_NE(dynamic_cast<HELIX_ATOM_LEGALITY_PLUGIN*>(plugins[0].plugin), nullptr);
  // Atoms of other types are not run.
  atom("ff", "FF");
  // An FF is not one of the four registered types, so the run hands it to no plugin and returns no
  // verdict at all.
  EXPECT_THAT(host::legality::run(top), IsEmpty());
}

TEST_F(helix_legality_plugin, null_atoms) {
  // Each of the three entry points asserts its atom before using it; the plugin entry's assertion
  // text ("atom != 0") differs from the two free checks' ("atom != nullptr").
  CUT_ATOM_LEGALITY l;
  EXPECT_EQ(test::expect_internal_error([&] { host::legality::registered()[0].plugin->check_atom(&l, nullptr); }).text,
            "atom != 0");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_zirconridge_iopll(&l, nullptr); }).text, "atom != nullptr");
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_dynamic_iopll(&l, nullptr); }).text, "atom != nullptr");
}

// The host only hands over atoms of the served types; any other is a broken invariant,
// never a cast to the wrong kind of atom.
TEST_F(helix_legality_plugin, an_atom_of_a_type_it_does_not_serve_is_an_internal_error) {
  // The FF is passed straight to the plugin's check_atom, skipping the type filter that
  // host::legality::run applies.
  CUT_ATOM_LEGALITY l;
  CDB_ATOM_NODE* ff = atom("ff", "FF");
  const auto e = test::expect_internal_error([&] { host::legality::registered()[0].plugin->check_atom(&l, ff); });
  // The failure is an internal error raised by the HELIX module, and no user message is posted
  // alongside it.
  EXPECT_EQ(e.text, "atom->get_atom_type() == KELPIE_PH2_IOPLL");
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_THAT(host::msg::posted(), IsEmpty());
}

TEST_F(helix_legality_plugin, marlow_without_checks) {
  // Each pair runs on a fresh local netlist, so the atom from one round is never checked again in
  // the next; both settings come out legal and post nothing.
  for (auto [prot, feedback] : {std::pair{0, 0}, std::pair{1, 6}}) {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* p = host::netlist_builder{netlist}.atom("pll", "MARLOW_IOPLL", "IOPLL");
    set_enum(p, 1650, prot);
    set_enum(p, 1655, feedback);
    const auto verdicts = host::legality::run(netlist);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(verdicts[0].legal);
    EXPECT_THAT(ids(), IsEmpty());
  }
}

TEST_F(helix_legality_plugin, marlow_protocol_mode_3_ignores_the_refclk_setting) {
  // With the refclk group switched off, value 3 of attribute 1650 still yields the two
  // undriven-input failures below.
  setting("helix_checker_ignore_refclk", true);
  CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
  set_enum(p, 1650, 3);
  const auto v = run_one();
  EXPECT_FALSE(v.legal);
  // The cascade input rule (with 16301) and the selected reference input (3164[0]).
  EXPECT_THAT(v.failures, ElementsAre("IPORT_MUST_BE_DRIVEN(14272[0..65535])", "IPORT_MUST_BE_DRIVEN(3164[0..0])"));
  // Two failures, but only one posted message id.
  EXPECT_THAT(ids(), ElementsAre(16301u));
}

TEST_F(helix_legality_plugin, marlow_extclk_setting_skips_index_0_only) {
  // Only extclk index 0 is skipped under this setting; the virtual pin on index 1 is still
  // reported.
  setting("helix_checker_ignore_extclk_check", true);
  CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
  set_enum(p, 1650, 1);
  for (int index : {0, 1}) {
    // One IO_OBUF is placed on each of output indices 0 and 1 of port 14856, and each is made a
    // virtual pin.
    host::netlist_builder::wire(p, 14856, atom("v" + std::to_string(index), "IO_OBUF"), 0, index, 0);
    host::cut::add_virtual_pin("v" + std::to_string(index));
  }
  run_one();
  const auto posted = host::msg::posted();
  int virtual_extclk = 0;
  // Counts the 20076 messages; exactly one is expected, and it must name v1, the pin on index 1.
  for (const auto& m : posted)
    if (m.id == 20076u) {
      ++virtual_extclk;
      EXPECT_THAT(m.text, testing::HasSubstr("v1"));
    }
  EXPECT_EQ(virtual_extclk, 1);
}

TEST_F(helix_legality_plugin, every_failing_check_reports) {
  CDB_ATOM_NODE* p = b.atom("pll", "MARLOW_IOPLL", "IOPLL");
  set_enum(p, 1650, 1);
  set_enum(p, 56386, 1);  // feedback mux wrong for mode 0
  const auto v = run_one();
  EXPECT_FALSE(v.legal);
  // No output used; M, N and the nine counters out of range, the mux; and the undriven
  // reference.
  const auto posted = ids();
  // Thirteen ids in all: 19252 first (the id that zero_output_clocks_used pairs with
  // EHELIX_ZERO_PLL_OPORTS_USED), then twelve of 19822.
  ASSERT_EQ(posted.size(), 13u);
  EXPECT_EQ(posted[0], 19252u);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), 19822u), 12);
  EXPECT_THAT(v.failures, testing::Contains("IPORT_MUST_BE_DRIVEN(3164[0..0])"));
  // With every group off nothing is checked but extclk 1.
  host::msg::clear();
  for (const char* key : {"helix_checker_ignore_outclk", "helix_checker_ignore_refclk", "helix_checker_ignore_permit_cal",
                          "helix_checker_ignore_cascade_out", "helix_checker_ignore_extclk_check",
                          "helix_checker_ignore_parameters", "helix_checker_ignore_lvds_outputs"})
    setting(key, true);
  EXPECT_TRUE(run_one().legal);
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(helix_legality_plugin, zirconridge) {
  // One row per case: the value of attribute 1650, the value of attribute 1662, the output index
  // at which an FF is driven, and the verdict expected.
  struct row {
    int prot_mode;
    int iopll_type;
    int outclk_index;
    bool legal;
  };
  const row rows[] = {
      {0, 2, 0, true}, {3, 2, 0, true}, {4, 2, 0, true},          // no checks
      {1, 2, 0, false}, {1, 2, 4, false}, {1, 2, 8, false}, {1, 2, 3, true},
      {1, 1, 0, false}, {1, 1, 8, false}, {1, 1, 4, true},
  };
  // With the refclk and permit_cal groups off, the verdict in each row depends only on which
  // output index is driven.
  setting("helix_checker_ignore_refclk", true);
  setting("helix_checker_ignore_permit_cal", true);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.prot_mode << "/" << r.iopll_type << "/" << r.outclk_index);
    CDB_ATOM_NETLIST netlist{"top"};
    host::netlist_builder nb{netlist};
    CDB_ATOM_NODE* p = nb.atom("pll", "ZIRCONRIDGE_IOPLL", "IOPLL");
    set_enum(p, 1650, r.prot_mode);
    set_enum(p, 1662, r.iopll_type);
    // Drives the FF from output port 4550 at the row's index.
    host::netlist_builder::wire(p, 4550, nb.atom("ff", "FF"), 0, r.outclk_index, 0);
    const auto verdicts = host::legality::run(netlist);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].legal, r.legal);
  }
  // On top, with attribute 1662 never set, the same wiring is an internal error rather than a
  // verdict.
  CDB_ATOM_NODE* p = b.atom("pll", "ZIRCONRIDGE_IOPLL", "IOPLL");
  set_enum(p, 1650, 1);
  host::netlist_builder::wire(p, 4550, atom("ff", "FF"), 0, 3, 0);
  EXPECT_EQ(test::expect_internal_error([&] { host::legality::run(top); }).text, "pll_type_enum_valid");
}

TEST_F(helix_legality_plugin, logical_pll_settings) {
  // A logical PLL with nothing connected is illegal by default.
  b.atom("lp", "MARLOW_LOGICAL_PLL", "LOGICAL_PLL");
  EXPECT_FALSE(run_one().legal);
  // Each key is set alone and then set back to false, so each one is shown to make the atom legal
  // on its own.
  for (const char* key : {"helix_checker_ignore_refclk", "helix_disconnect_zr_iopll_refclks"}) {
    setting(key, true);
    EXPECT_TRUE(run_one().legal);
    setting(key, false);
  }
}

TEST_F(helix_legality_plugin, dynamic_protocol_modes) {
  // The only reference source is an LCELL made a virtual pin, on REF_CLK1.
  CDB_ATOM_NODE* p = b.atom("dyn", "KELPIE_PH2_IOPLL", "IOPLL");
  host::netlist_builder::wire(atom("vp", "LCELL"), 0, p, port("DB_IPORT_REF_CLK1"));
  host::cut::add_virtual_pin("vp");

  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_DIEBUS");
  EXPECT_FALSE(run_one().legal);
  EXPECT_THAT(ids(), ElementsAre(20521u));  // nothing else, not even the unused outputs
  // Switching the refclk group off alone is enough to make the diebus case legal; the setting is
  // turned back off before the next mode is tried.
  setting("helix_checker_ignore_refclk", true);
  host::msg::clear();
  EXPECT_TRUE(run_one().legal);
  setting("helix_checker_ignore_refclk", false);

  host::msg::clear();
  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_LVDS_MODE");
  EXPECT_FALSE(run_one().legal);  // the LCELL is no legal LVDS reference source
  // In LVDS mode only 22261 is posted; the undriven-input id 20521 does not appear.
  EXPECT_THAT(ids(), ElementsAre(22261u));

  host::msg::clear();
  host::netlist_builder::enum_param(p, "PROTOCOL_MODE", "PROTOCOL_MODE_BASIC");
  EXPECT_FALSE(run_one().legal);
  // In BASIC mode the refclk id 20521 comes first, then 19252, the unused-outputs id.
  EXPECT_THAT(ids(), ElementsAre(20521u, 19252u));
}

}  // namespace
