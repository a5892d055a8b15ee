// HELIX_GEN6's alter_design: output-counter and A2C port restrictions, the rotators'
// design hook, and the merge groups with their lock requirements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/config/tbx_port_map.h"
#include "host/netlist/cga.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
namespace periph = host::periph;

constexpr int k_core_data_in = 1;

// Fixture for the restriction and merge-group tests: each test starts with one IOPLL atom `pll`
// and one core register `sink`. The helpers wire core registers to the IOPLL's ports, build the
// design model, and read back the restrictions placed on a port.
class helix_gen6_alter_design : public test::helix_gen6_test {
 protected:
  // The base setup runs first, and only then are the IOPLL and the sink built, so both atoms exist
  // before any test body wires to them.
  void SetUp() override {
    helix_gen6_test::SetUp();
    pll = build().iopll("pll");
    sink = build().core_register("sink");
  }
  // pll's output (port, index) drives a core register.
  void use_output(int port, int index) {
    // The register's name carries the port and the index, so each call to use_output makes its own
    // register, even when several outputs of the IOPLL are used in one test.
    CDB_ATOM_NODE* reg = build().core_register("load_" + std::to_string(port) + "_" + std::to_string(index));
    // Argument order is source, source port, destination, destination port, source index,
    // destination index. Index `index` of pll's output therefore feeds index 0 of the register's
    // data input.
    host::netlist_builder::wire(pll, port, reg, k_core_data_in, index, 0);
  }
  void use_input(int port, int index) {
    // This mirrors use_output: output index 0 of a new core register drives index `index` of the
    // IOPLL input `port`.
    CDB_ATOM_NODE* reg = build().core_register("drv_" + std::to_string(port) + "_" + std::to_string(index));
    host::netlist_builder::wire(reg, periph::k_oport_core_data, pll, port, 0, index);
  }
  HELIX_GEN6& designed_module() {
    // The module is built but only create_design is run. A false result is recorded as a non-fatal
    // failure and the module is still returned, so the test goes on to call
    // restrict_output_counters itself.
    HELIX_GEN6& m = make_module();
    EXPECT_TRUE(m.create_design());
    return m;
  }
  FPP_CELL* pll_cell() { return design.cell_with_payload(pll->get_id()); }
  // Restrictions of the pll cell (or of another IOPLL's) on `port` as "target" texts.
  std::vector<std::string> targets(FPP_SYMBOL port, const CDB_ATOM_NODE* of = nullptr) {
    std::vector<std::string> out;
    // The cell is looked up by the atom's id, with pll used when `of` is null. Restrictions keep
    // the order in which they were added, so tests can compare them with ElementsAre or ==.
    for (const auto& r : design.cell_with_payload((of ? of : pll)->get_id())->port_restrictions())
      if (r.port == port && r.target != FPP_SYMBOL::use("CORE_ROUTING")) out.push_back(r.target.text());
    return out;
  }
  static std::vector<std::string> outclks_except(int kept) {
    std::vector<std::string> out;
    // Nine output-clock indices, 0 to 8, minus the kept one. For example, kept = 4 gives
    // 0,1,2,3,5,6,7,8, which is eight entries.
    for (int j = 0; j < 9; ++j)
      if (j != kept) out.push_back(oport(k_oport_outclk, j).text());
    return out;
  }
  // A2C: pll has constraints and the bundle holds a port-map database.
  TBX_PORT_MAP_INTERFACE& a2c_mappings() {
    // Order matters: the constraints are registered for pll, then the bundle gets the database,
    // and only then is the interface for that database fetched, so the mappings a test adds land
    // where the module will read them.
    host::a2c::add_constraints(pll->get_id());
    host::a2c::install_bundle(&port_maps);
    return *TBX_PORT_MAP_INTERFACE::get_instance(&port_maps, nullptr);
  }

  CDB_ATOM_NODE* pll = nullptr;
  CDB_ATOM_NODE* sink = nullptr;
  // Owned by the fixture, so it outlives every use of the bundle the tests install.
  TBX_PORT_MAP_DB port_maps;
};

TEST_F(helix_gen6_alter_design, an_assigned_counter_keeps_the_output_off_every_other_counter) {
  use_output(k_oport_outclk, 0);
  use_output(k_oport_lvds_clk, 0);
  // The family must be included for the option below to be read; the case
  // assignment_outside_the_family shows that a value set without it is ignored.
  host::hdb::include_family(1192, 15);
  host::hdb::set_option("pll|DB_OPORT_4550[0]", 1192, 4);
  host::msg::set_debug_enabled(true);
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  // The assigned counter 4 is the only one left open. Counters 0 to 3 appear once each, so the
  // LVDS rule does not add them a second time while an assignment applies.
  EXPECT_EQ(targets(oport(k_oport_outclk, 0)), outclks_except(4));
  EXPECT_THAT(debug_texts(), ::testing::Contains("Checking pll|DB_OPORT_4550[0] for relinking based on output clock restriction"));
}

// One scenario for the LVDS rule on output clock 5. `restrictions` is the expected count of
// targets, and `assigned_counter` stays -1 when no counter option is set.
struct lvds_case {
  const char* name;
  bool lvds_used;
  int compensation_mode;
  bool family_offers_assignment;
  std::size_t restrictions;
  int assigned_counter = -1;  // the output clock's counter assignment, when it has one
};
// gtest prints the case by name in failure messages instead of dumping raw bytes.
void PrintTo(const lvds_case& c, std::ostream* os) { *os << c.name; }

class helix_gen6_lvds_rule : public helix_gen6_alter_design, public ::testing::WithParamInterface<lvds_case> {};

TEST_P(helix_gen6_lvds_rule, output_clocks_stay_off_the_lvds_counters) {
  const lvds_case& c = GetParam();
  // The compensation mode must be set before create_design. Mode 8 is the case in which the rule
  // is expected to add nothing.
  cga_current_interface()->set_enum_data(pll, CGA_ENUM_PLL_COMPENSATION_MODE, c.compensation_mode);
  use_output(k_oport_outclk, 5);
  if (c.lvds_used) use_output(k_oport_lvds_clk, 0);
  if (c.family_offers_assignment) host::hdb::include_family(1192, 15);
  if (c.assigned_counter != -1) host::hdb::set_option("pll|DB_OPORT_4550[5]", 1192, c.assigned_counter);
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  const auto t = targets(oport(k_oport_outclk, 5));
  EXPECT_EQ(t.size(), c.restrictions);
  // Only in the four-restriction cases are the targets checked one by one: they are output clocks
  // 0 to 3, in ascending order.
  if (c.restrictions == 4u) {
    EXPECT_THAT(t, ElementsAre(oport(k_oport_outclk, 0).text(), oport(k_oport_outclk, 1).text(), oport(k_oport_outclk, 2).text(),
                               oport(k_oport_outclk, 3).text()));
  }
}

// Setting the family's option without a value ("lvds_used_no_assignment_value") still leaves the
// four LVDS restrictions. Only a compensation mode of 8 or an unused LVDS clock leaves none.
INSTANTIATE_TEST_SUITE_P(all, helix_gen6_lvds_rule,
                         ::testing::Values(lvds_case{"lvds_used", true, 1, false, 4},
                                           lvds_case{"lvds_used_no_assignment_value", true, 1, true, 4},
                                           lvds_case{"lvds_compensation", true, 8, false, 0},
                                           lvds_case{"no_lvds", false, 1, false, 0},
                                           // The family has no such assignment: the LVDS rule holds.
                                           lvds_case{"assignment_outside_the_family", true, 1, false, 4, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// An IOPLL whose design model a later generation made without reading its compensation mode.
TEST_F(helix_gen6_alter_design, an_unreadable_compensation_mode_is_not_the_lvds_mode) {
  // A plain netlist atom of type IOPLL with no attributes set, so its compensation mode cannot be
  // read.
  CDB_ATOM_NODE* bare = host::netlist_builder(netlist()).atom("bare", "IOPLL");
  for (const int port : {k_oport_outclk, k_oport_lvds_clk})
    host::netlist_builder::wire(bare, port, build().core_register("bare_load_" + std::to_string(port)), k_core_data_in);
  // The bare atom gets its cell by hand here, and restrict_output_counters below runs without
  // create_design.
  FPP_CELL* cell = design.create_cell(sym("IOPLL"), bare->get_id(), "bare");
  make_module().restrict_output_counters();
  std::vector<std::string> kept_off;
  for (const auto& r : cell->port_restrictions()) kept_off.push_back(r.port.text() + " " + r.target.text());
  const std::string outclk0 = oport(k_oport_outclk, 0).text();
  // The rule treats the unreadable mode like any other mode that is not the LVDS one: output clock
  // 0 is kept off counters 0 to 3, including its own counter 0.
  EXPECT_THAT(kept_off, ElementsAre(outclk0 + " " + outclk0, outclk0 + " " + oport(k_oport_outclk, 1).text(),
                                    outclk0 + " " + oport(k_oport_outclk, 2).text(),
                                    outclk0 + " " + oport(k_oport_outclk, 3).text()));
}

// Ports that exist but carry no signal take no part in either rule.
TEST_F(helix_gen6_alter_design, unconnected_ports_get_no_restrictions) {
  use_output(k_oport_outclk, 5);
  use_input(k_iport_refclk, 0);
  // These add ports to pll that nothing drives or loads: output clock 3, LVDS clock 0 and
  // reference clock 1.
  host::netlist_builder::output(pll, k_oport_outclk, 3);
  host::netlist_builder::output(pll, k_oport_lvds_clk, 0);
  host::netlist_builder::input(pll, k_iport_refclk, 1);
  TBX_PORT_MAP_INTERFACE& maps = a2c_mappings();
  maps.map_input(pll->get_id(), k_iport_refclk, 0, {k_iport_refclk, 2});
  maps.map_input(pll->get_id(), k_iport_refclk, 1, {k_iport_refclk, 3});
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  // LVDS clock 0 exists but carries no signal, so output clock 5 gets no LVDS restrictions.
  EXPECT_THAT(targets(oport(k_oport_outclk, 5)), IsEmpty());
  EXPECT_THAT(targets(oport(k_oport_outclk, 3)), IsEmpty());
  // Six candidates (reference clocks 0–3, core reference clock 0, cascade 0) minus the mapped one
  // (reference clock 2) leave five. Reference clock 1 is mapped too, but it has no driver, so it
  // gets none.
  EXPECT_EQ(targets(iport(k_iport_refclk, 0)).size(), 5u);
  EXPECT_THAT(targets(iport(k_iport_refclk, 1)), IsEmpty());
}

TEST_F(helix_gen6_alter_design, a2c_input_mappings_keep_inputs_off_every_other_candidate) {
  use_input(k_iport_refclk, 0);
  use_input(k_iport_refclk, 1);
  use_input(k_iport_cascade, 0);
  TBX_PORT_MAP_INTERFACE& maps = a2c_mappings();
  maps.map_input(pll->get_id(), k_iport_refclk, 0, {k_iport_refclk, 2});
  maps.map_input(pll->get_id(), k_iport_refclk, 1, {k_iport_core_refclk, 0});
  maps.map_input(pll->get_id(), k_iport_cascade, 0, {k_iport_cascade, 0});
  host::msg::set_debug_enabled(true);
  HELIX_GEN6& m = designed_module();
  // Clearing after create_design leaves only the messages that restrict_output_counters writes.
  host::msg::clear();
  m.restrict_output_counters();
  const std::string refclk[] = {iport(k_iport_refclk, 0).text(), iport(k_iport_refclk, 1).text(), iport(k_iport_refclk, 2).text(),
                                iport(k_iport_refclk, 3).text()};
  const std::string core = iport(k_iport_core_refclk, 0).text(), cascade = iport(k_iport_cascade, 0).text();
  // The candidate order is fixed: reference clocks 0 to 3, then the core reference clock, then the
  // cascade input. Each input loses only its mapped target, so reference clock 0 is even kept off
  // itself.
  EXPECT_THAT(targets(iport(k_iport_refclk, 0)), ElementsAre(refclk[0], refclk[1], refclk[3], core, cascade));
  EXPECT_THAT(targets(iport(k_iport_refclk, 1)), ElementsAre(refclk[0], refclk[1], refclk[2], refclk[3], cascade));
  EXPECT_THAT(targets(iport(k_iport_cascade, 0)), ElementsAre(refclk[0], refclk[1], refclk[2], refclk[3], core));
  const std::string name = pll_cell()->user_cname(false);
  // The message gives the input kind and both indices, but not the kind of the target: the
  // core-reference-clock target shows as "index 0".
  EXPECT_THAT(debug_texts(), ElementsAre("for pll " + name + ", found an A2C restriction from for refclk index 0 to index 2",
                                         "for pll " + name + ", found an A2C restriction from for refclk index 1 to index 0",
                                         "for pll " + name + ", found an A2C restriction from for PLL_CASCADE_IN index 0 to index 0"));
}

TEST_F(helix_gen6_alter_design, a2c_output_mappings_unless_outclk_rotation_is_off) {
  use_output(k_oport_outclk, 1);
  use_input(k_iport_core_refclk, 0);
  TBX_PORT_MAP_INTERFACE& maps = a2c_mappings();
  maps.map_output(pll->get_id(), k_oport_outclk, 1, {k_oport_outclk, 3});
  maps.map_input(pll->get_id(), k_iport_core_refclk, 0, {k_iport_refclk, 1});
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  // The output mapping to output clock 3 works like a counter assignment: all output clocks except
  // 3 are closed.
  EXPECT_EQ(targets(oport(k_oport_outclk, 1)), outclks_except(3));
  EXPECT_EQ(targets(iport(k_iport_core_refclk, 0)).size(), 5u);

  // With outclk rotation off, neither the assignment nor the output mapping adds any;
  // the input mapping still does.
  host::hdb::include_family(1192, 15);
  host::hdb::set_option("pll|DB_OPORT_4550[1]", 1192, 2);
  m.set_disable_oport_rotation(true, false);
  m.restrict_output_counters();
  // A second call appends to the cell's restrictions rather than replacing them. The output stays
  // at the 8 from the first call, so with outclk rotation off neither the assignment to counter 2
  // nor the output mapping adds any.
  EXPECT_EQ(targets(oport(k_oport_outclk, 1)).size(), 8u);
  // The input mapping is applied again and appends another 5, so the total is 5 + 5 = 10.
  EXPECT_EQ(targets(iport(k_iport_core_refclk, 0)).size(), 10u);
}

// The mapping names the port kind the output lands on; the other indices of that kind are
// closed to it.
TEST_F(helix_gen6_alter_design, an_a2c_output_mapping_to_another_port_kind) {
  use_output(k_oport_outclk, 2);
  a2c_mappings().map_output(pll->get_id(), k_oport_outclk, 2, {k_oport_phout, 5});
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  std::vector<std::string> expected;
  for (int j = 0; j < 9; ++j)
    if (j != 5) expected.push_back(oport(k_oport_phout, j).text());
  EXPECT_EQ(targets(oport(k_oport_outclk, 2)), expected);
}

TEST_F(helix_gen6_alter_design, a2c_rules_skip_atoms_without_constraints_or_without_a_bundle) {
  use_input(k_iport_refclk, 0);
  host::a2c::install_bundle(&port_maps);
  TBX_PORT_MAP_INTERFACE::get_instance(&port_maps, nullptr)->map_input(pll->get_id(), k_iport_refclk, 0, {k_iport_refclk, 1});
  HELIX_GEN6& m = designed_module();
  // The bundle holds a mapping, but pll has no constraints, so nothing is restricted.
  m.restrict_output_counters();  // no constraints on pll
  EXPECT_THAT(targets(iport(k_iport_refclk, 0)), IsEmpty());
  EXPECT_FALSE(m.all_ioplls_have_a2c());

  host::a2c::add_constraints(pll->get_id());
  // A removed bundle is skipped without error. Contrast restriction_errors, where a bundle
  // installed with a null database raises an internal error.
  host::a2c::remove_bundle();
  m.restrict_output_counters();
  EXPECT_THAT(targets(iport(k_iport_refclk, 0)), IsEmpty());
}

TEST_F(helix_gen6_alter_design, revisiting_applies_the_a2c_rules_to_unmodifiable_atoms_without_constraints) {
  use_input(k_iport_refclk, 0);
  host::a2c::install_bundle(&port_maps);
  TBX_PORT_MAP_INTERFACE::get_instance(&port_maps, nullptr)->map_input(pll->get_id(), k_iport_refclk, 0, {k_iport_refclk, 1});
  // Turns on the service default that enables revisiting, which the following tests rely on.
  host::cfg::set_service_default(true);
  HELIX_GEN6& m = designed_module();
  netlist().set_can_be_modified(false);
  // With the netlist unmodifiable, the A2C rules apply even though pll has no constraints: 5
  // targets.
  m.restrict_output_counters();
  EXPECT_EQ(targets(iport(k_iport_refclk, 0)).size(), 5u);
  netlist().set_can_be_modified(true);
  m.restrict_output_counters();  // modifiable, and not every IOPLL has A2C constraints
  // Still 5: the modifiable pass added nothing to what the first pass left.
  EXPECT_EQ(targets(iport(k_iport_refclk, 0)).size(), 5u);
}

TEST_F(helix_gen6_alter_design, revisiting_applies_the_a2c_rules_when_every_iopll_has_constraints_and_a_bundle) {
  use_input(k_iport_refclk, 0);
  a2c_mappings().map_input(pll->get_id(), k_iport_refclk, 0, {k_iport_refclk, 1});
  host::cfg::set_service_default(true);
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();  // modifiable, and every IOPLL has A2C constraints
  EXPECT_TRUE(m.all_ioplls_have_a2c());
  EXPECT_EQ(targets(iport(k_iport_refclk, 0)).size(), 5u);
  host::a2c::remove_bundle();
  m.restrict_output_counters();
  // Without the bundle the second pass adds nothing, and it raises no error.
  EXPECT_EQ(targets(iport(k_iport_refclk, 0)).size(), 5u);
}

// The flag is carried in design order: with revisiting on, the first modifiable IOPLL
// without constraints stops the A2C rules for itself and the IOPLLs after it, even those
// with constraints, but not for those before it.
TEST_F(helix_gen6_alter_design, revisiting_stops_the_a2c_rules_from_the_first_iopll_without_constraints) {
  CDB_ATOM_NODE* bare = build().iopll("pll_bare");
  CDB_ATOM_NODE* late = build().iopll("pll_late");
  TBX_PORT_MAP_INTERFACE& maps = a2c_mappings();
  host::a2c::add_constraints(late->get_id());
  // Design order is pll, pll_bare, pll_late. pll has constraints through a2c_mappings, pll_late
  // has them explicitly, and pll_bare has none. Each IOPLL gets a driven reference clock 0 that is
  // mapped to index 1.
  for (CDB_ATOM_NODE* atom : {pll, bare, late}) {
    host::netlist_builder::wire(build().core_register("drv_" + atom->get_name()), periph::k_oport_core_data, atom,
                                k_iport_refclk, 0, 0);
    maps.map_input(atom->get_id(), k_iport_refclk, 0, {k_iport_refclk, 1});
  }
  host::cfg::set_service_default(true);
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  EXPECT_EQ(targets(iport(k_iport_refclk, 0)).size(), 5u);
  EXPECT_THAT(targets(iport(k_iport_refclk, 0), bare), IsEmpty());
  // pll_late has constraints, yet it gets nothing because it comes after pll_bare.
  EXPECT_THAT(targets(iport(k_iport_refclk, 0), late), IsEmpty());
  EXPECT_FALSE(m.all_ioplls_have_a2c());
}

// The rules reach the top of each range: output clock 8 (kept off the LVDS counters and off
// all but its mapping) and reference-clock input 3.
TEST_F(helix_gen6_alter_design, the_last_output_clock_and_input_follow_the_rules) {
  use_output(k_oport_outclk, 8);
  use_output(k_oport_lvds_clk, 0);
  use_input(k_iport_refclk, 3);
  TBX_PORT_MAP_INTERFACE& maps = a2c_mappings();
  maps.map_output(pll->get_id(), k_oport_outclk, 8, {k_oport_outclk, 0});
  maps.map_input(pll->get_id(), k_iport_refclk, 3, {k_iport_cascade, 0});
  HELIX_GEN6& m = designed_module();
  m.restrict_output_counters();
  std::vector<std::string> outclk8 = {oport(k_oport_outclk, 0).text(), oport(k_oport_outclk, 1).text(),
                                      oport(k_oport_outclk, 2).text(), oport(k_oport_outclk, 3).text()};
  // Four LVDS targets (counters 0–3) followed by the eight from outclks_except(0) give twelve
  // entries. Counters 1 to 3 appear twice because the two rules do not merge their lists.
  for (const std::string& t : outclks_except(0)) outclk8.push_back(t);
  EXPECT_EQ(targets(oport(k_oport_outclk, 8)), outclk8);
  // Reference clock 3 is mapped to the cascade input, so that input alone is left out and
  // reference clock 3 itself stays in the list.
  EXPECT_THAT(targets(iport(k_iport_refclk, 3)),
              ElementsAre(iport(k_iport_refclk, 0).text(), iport(k_iport_refclk, 1).text(),
                          iport(k_iport_refclk, 2).text(), iport(k_iport_refclk, 3).text(),
                          iport(k_iport_core_refclk, 0).text()));
}

TEST_F(helix_gen6_alter_design, restriction_errors) {
  HELIX_GEN6& m = designed_module();
  host::a2c::set_available(false);
  // With no A2C interface at all, restrict_output_counters stops with an internal error instead of
  // skipping.
  EXPECT_EQ(test::expect_internal_error([&] { m.restrict_output_counters(); }).text, "a2c_interface != NULL");
  host::a2c::set_available(true);
  host::a2c::add_constraints(pll->get_id());
  host::a2c::install_bundle(nullptr);
  // Constraints on pll plus a bundle whose database is null is an internal error. When the bundle
  // is missing instead, the atom is skipped.
  EXPECT_EQ(test::expect_internal_error([&] { m.restrict_output_counters(); }).text, "port_map_db");
  // A cell whose payload id has no atom behind it. It is created after pll's cell, so it is
  // visited second.
  design.create_cell(sym("IOPLL"), 999999u, "ghost");
  const host::internal_error e = test::expect_internal_error([&] { m.restrict_output_counters(); });
  EXPECT_EQ(e.text, "port_map_db");  // pll comes first in design order
  host::a2c::remove_bundle();
  // Once the bundle is gone, pll is skipped and the ghost cell is reached, which reports its
  // missing atom.
  EXPECT_EQ(test::expect_internal_error([&] { m.restrict_output_counters(); }).text, "atom != NULL");
}

// ---- merge groups ----

TEST_F(helix_gen6_alter_design, iopll_that_may_share_a_site_share_a_merge_group) {
  const periph::pin clk = build().input_pin("clk");
  CDB_ATOM_NODE* b = build().iopll("pll_b");
  CDB_ATOM_NODE* c = build().iopll("pll_c");
  // All three IOPLLs take reference clock 0 from the same pin buffer, which is what puts them in a
  // single group.
  for (CDB_ATOM_NODE* atom : {pll, b, c}) periph::design_builder::refclk(atom, 0, clk.buffer);
  host::msg::set_debug_enabled(true);
  HELIX_GEN6& m = designed_module();
  host::msg::clear();
  EXPECT_TRUE(m.add_merge_groups());
  EXPECT_EQ(m.num_merge_groups(), 1);
  std::vector<std::string> lines;
  for (CDB_ATOM_NODE* atom : {pll, b, c}) {
    const FPP_CELL* cell = design.cell_with_payload(atom->get_id());
    // Each cell's last requirement is the lock on group 0.
    EXPECT_EQ(cell->requirements().back().text(), "IO_TILE_LOCK_ID = 0 (1, 0)");
    // The expected debug text has two spaces before "has"; one line per cell in design order,
    // followed by the total.
    lines.push_back("HELIX_GEN6:: Cell IOPLL " + std::to_string(cell->id()) + "  has merge group (" + cell->name() +
                    ") value: 0");
  }
  lines.push_back("HELIX_GEN6: There were 1 merge groups used!");
  EXPECT_EQ(debug_texts(), lines);
}

TEST_F(helix_gen6_alter_design, different_reference_clocks_make_different_groups) {
  CDB_ATOM_NODE* b = build().iopll("pll_b");
  periph::design_builder::refclk(b, 0, build().input_pin("clk").buffer);
  HELIX_GEN6& m = designed_module();
  m.add_merge_groups();
  // pll has no reference clock and pll_b has one, so they form two groups. pll, being first in
  // design order, takes group 0, and pll_b takes group 1.
  EXPECT_EQ(m.num_merge_groups(), 2);
  EXPECT_EQ(design.cell_with_payload(b->get_id())->merge_group(), 1u);
}

TEST_F(helix_gen6_alter_design, a_netlist_without_ioplls_has_no_merge_groups) {
  netlist().delete_atom(pll);
  HELIX_GEN6& m = designed_module();
  // alter_design succeeds with no IOPLL and makes no groups.
  EXPECT_TRUE(m.alter_design());
  EXPECT_EQ(m.num_merge_groups(), 0);
}

TEST_F(helix_gen6_alter_design, verbose_debug_prints_the_groups) {
  setting("periph_pll_module_verbose_debug_msg", "on");
  HELIX_GEN6& m = designed_module();
  // Debug output is turned on only after create_design, so the lines checked come from
  // add_merge_groups.
  host::msg::set_debug_enabled(true);
  m.add_merge_groups();
  const auto lines = debug_texts();
  EXPECT_THAT(lines, ::testing::Contains("HELIX_GEN6::add_requirements_on_mergeable_cells -- in creating requirements"));
  EXPECT_THAT(lines, ::testing::Contains("Merge groups IOPLL: 1"));
}

TEST_F(helix_gen6_alter_design, a_mergeable_cell_outside_every_group_is_an_internal_error) {
  HELIX_GEN6& m = designed_module();
  // An IOPLL cell with no atom behind it falls outside every group that add_merge_groups forms.
  FPP_CELL* ghost = design.create_cell(sym("IOPLL"), 999999u, "ghost");
  const host::internal_error e = test::expect_internal_error([&] { m.add_merge_groups(); });
  EXPECT_EQ(e.text, "Mergeable cell IOPLL " + std::to_string(ghost->id()) +
                        " is not part of a merge group constraint! (ghost)");
  EXPECT_EQ(e.module, "HELIX");
}

TEST_F(helix_gen6_alter_design, alter_design_restricts_tells_the_output_rotators_and_groups_in_its_bin) {
  periph::device_builder b(dev());
  // The device needs IO pads and an IOPLL site before create_device and alter_device can run;
  // those two run ahead of the design steps, in this order.
  b.io_cluster_at("PIN_A");  // the device has IO pads
  b.iopll_site("SITE_0", 0, 0);
  use_output(k_oport_outclk, 0);
  use_output(k_oport_lvds_clk, 0);
  HELIX_GEN6& m = make_module();
  ASSERT_TRUE(m.create_device());
  ASSERT_TRUE(m.alter_device());
  ASSERT_TRUE(m.create_design());
  EXPECT_TRUE(m.alter_design());
  // With the LVDS clock used, alter_design applies the output-counter rule: output clock 0 gets
  // four targets.
  EXPECT_EQ(targets(oport(k_oport_outclk, 0)).size(), 4u);
  // Each output rotator is told exactly once, and about nothing else.
  for (const PCC_PORT_ROTATION_UTIL* r : m.output_rotators()) EXPECT_THAT(r->calls(), ElementsAre("on_alter_design"));
  EXPECT_EQ(m.num_merge_groups(), 1);
  const auto events = host::profile::events();
  // The profile records an event for alter_design's own bin being opened.
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const auto& e) { return e.open && e.bin == "HELIX_GEN6::alter_design"; }));
}

}  // namespace
