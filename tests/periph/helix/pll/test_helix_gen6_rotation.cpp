// HELIX_GEN6's port rotation: the rotators of alter_device, which cell pairs may rotate,
// the extclk marks, and the parameters that follow a moved connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/netlist/cga.h"
#include "host/runtime/call_log.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_gen6_rotation.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace periph = host::periph;


// Flattens the (port kind, index) pairs of every rotator, in rotator order, so the test can count
// all output ports at once.
std::vector<std::pair<int, int>> ports_of(const std::vector<PCC_PORT_ROTATION_UTIL*>& rotators) {
  std::vector<std::pair<int, int>> out;
  for (const auto* r : rotators)
    for (const auto& p : r->ports()) out.push_back(p);
  return out;
}

// Reduces each rotator to the kind of its first port, which stands for the whole rotator in the
// table test; each rotator must hold at least one port, since front() on an empty list is
// undefined.
std::vector<int> kinds_of(const std::vector<PCC_PORT_ROTATION_UTIL*>& rotators) {
  std::vector<int> out;
  for (const auto* r : rotators) out.push_back(r->ports().front().first);
  return out;
}

// One site whose reference-clock inputs 0 and 1 have dedicated pins.
class helix_gen6_rotation : public test::helix_gen6_test {
 protected:
  // Makes two IO clusters and one IOPLL site at (0, 0) and stores the site in site; with with_pins
  // false the dedicated reference-clock pins are left out, so the site gets no input nodes.
  void build_site(bool with_pins = true) {
    periph::device_builder b(dev());
    const periph::io_cluster a = b.io_cluster_at("PIN_A");
    const periph::io_cluster c = b.io_cluster_at("PIN_C");
    site = b.iopll_site("SITE_0", 0, 0);
    if (with_pins) {
      b.dedicated_refclk(site, 0, a);
      b.dedicated_refclk(site, 1, c);
    }
  }
  // Runs create_device and then alter_device, the order every test here uses; EXPECT rather than
  // ASSERT lets the helper still return the module when a step fails.
  HELIX_GEN6& altered_module() {
    HELIX_GEN6& m = make_module();
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(m.alter_device());
    return m;
  }
  int site = 0;
};

TEST_F(helix_gen6_rotation, alter_device_builds_input_and_output_rotators_in_its_bin) {
  build_site();
  HELIX_GEN6& m = altered_module();
  ASSERT_EQ(m.input_rotators().size(), 1u);
  const PCC_PORT_ROTATION_UTIL* input = m.input_rotators()[0];
  EXPECT_TRUE(input->is_input());
  EXPECT_THAT(input->ports(), ElementsAre(std::pair{k_iport_refclk, 0}, std::pair{k_iport_refclk, 1}));
  ASSERT_EQ(input->sites().size(), 1u);
  // The rotator's site is found by the payload the builder gave it, so the int handle and the
  // site's payload must match.
  EXPECT_EQ(input->sites()[0]->payload(), static_cast<unsigned>(site));
  for (const PCC_PORT_ROTATION_UTIL* r : m.output_rotators()) {
    // All output rotators share one 13-row parameter table, the same table the callbacks below
    // copy counter parameters from.
    EXPECT_EQ(r->table(), helix_rotation_parameters);
    EXPECT_EQ(r->rows(), 13);
  }
  // Output nodes the device model lacked are made at the site.
  EXPECT_NE(input->sites()[0]->rr_node(oport(k_oport_outclk, 8)), nullptr);
  // Fifteen ports across the four output rotators, one term per rotator; the first term, nine,
  // matches outclk indices 0 to 8.
  EXPECT_EQ(ports_of(m.output_rotators()).size(), 9u + 2 + 2 + 2);
  // The search only needs the alter_device bin somewhere in the event list, not at a given
  // position.
  const auto& bins = host::profile::events();
  EXPECT_NE(std::find_if(bins.begin(), bins.end(), [](const auto& e) { return e.bin == "HELIX_GEN6::alter_device"; }),
            bins.end());
}

TEST_F(helix_gen6_rotation, the_input_rotator_offers_the_six_inputs_in_order) {
  periph::device_builder b(dev());
  site = b.iopll_site("SITE_0", 0, 0);
  // Pins are added for indices 3 down to 0, and below the core node is made before the cascade
  // node, so the expected list shows the ports follow a fixed order rather than creation order.
  for (int i = 3; i >= 0; --i) b.dedicated_refclk(site, i, b.io_cluster_at("PIN_" + std::to_string(i)));
  HELIX_GEN6& m = make_module();
  ASSERT_TRUE(m.create_device());
  // Nodes of the core reference-clock and cascade inputs, made in the other order.
  FPP_LOCATION* at = dev().fpp.get_location_by_payload(static_cast<unsigned>(site));
  // Made after create_device and before alter_device, so the rotator that alter_device builds
  // finds them among the site's input nodes.
  FPP_RR_NODE::create(at, iport(k_iport_core_refclk, 0), false, true);
  FPP_RR_NODE::create(at, iport(k_iport_cascade, 0), false, true);
  ASSERT_TRUE(m.alter_device());
  ASSERT_EQ(m.input_rotators().size(), 1u);
  EXPECT_THAT(m.input_rotators()[0]->ports(),
              ElementsAre(std::pair{k_iport_refclk, 0}, std::pair{k_iport_refclk, 1}, std::pair{k_iport_refclk, 2},
                          std::pair{k_iport_refclk, 3}, std::pair{k_iport_cascade, 0}, std::pair{k_iport_core_refclk, 0}));
}

TEST_F(helix_gen6_rotation, a_site_without_input_nodes_gets_no_input_rotator) {
  build_site(false);
  HELIX_GEN6& m = altered_module();
  EXPECT_THAT(m.input_rotators(), IsEmpty());
  // Even with no input nodes, alter_device still makes all four output rotators of the default
  // family.
  EXPECT_EQ(m.output_rotators().size(), 4u);
}

// One row of the rotator table: family picks the device family, outclk_off and other_off go to
// set_disable_oport_rotation, a2c_setting false turns pcc_use_a2c_for_rotation off, and
// output_kinds lists each output rotator's first-port kind in order.
struct rotator_case {
  const char* name;
  int family;
  bool outclk_off;
  bool other_off;
  bool a2c_setting;
  std::vector<int> output_kinds;
};
// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const rotator_case& c, std::ostream* os) { *os << c.name; }

class helix_gen6_rotator_table : public helix_gen6_rotation, public ::testing::WithParamInterface<rotator_case> {};

TEST_P(helix_gen6_rotator_table, output_rotators_by_path_and_flags) {
  const rotator_case& c = GetParam();
  // The family and the setting are applied before the module is made, and the disable flags before
  // create_device and alter_device, so alter_device builds its rotators under them.
  use_family(c.family);
  if (!c.a2c_setting) setting("pcc_use_a2c_for_rotation", "off");
  build_site();
  HELIX_GEN6& m = make_module();
  m.set_disable_oport_rotation(c.outclk_off, c.other_off);
  ASSERT_TRUE(m.create_device());
  ASSERT_TRUE(m.alter_device());
  EXPECT_THAT(kinds_of(m.output_rotators()), ::testing::ElementsAreArray(c.output_kinds));
  EXPECT_EQ(m.input_rotators().size(), 1u);
}

// With families 15, 28 and 54 and the setting on, outclk_off leaves only the extclk rotator,
// other_off leaves only outclk, and both together leave none. Family 44, or the setting off, gives
// outclk, lvds_clk and loaden without extclk and ignores both flags. Every case keeps one input
// rotator.
INSTANTIATE_TEST_SUITE_P(
    paths, helix_gen6_rotator_table,
    ::testing::Values(
        rotator_case{"a2c_all", 15, false, false, true, {k_oport_outclk, k_oport_lvds_clk, k_oport_loaden, k_oport_extclk}},
        rotator_case{"plain_family_44", 44, false, false, true, {k_oport_outclk, k_oport_lvds_clk, k_oport_loaden}},
        rotator_case{"a2c_setting_off", 15, false, false, false, {k_oport_outclk, k_oport_lvds_clk, k_oport_loaden}},
        rotator_case{"a2c_outclk_off", 15, true, false, true, {k_oport_extclk}},
        rotator_case{"a2c_other_off", 28, false, true, true, {k_oport_outclk}},
        rotator_case{"a2c_both_off", 54, true, true, true, {}},
        rotator_case{"plain_ignores_flags", 44, true, true, true, {k_oport_outclk, k_oport_lvds_clk, k_oport_loaden}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(helix_gen6_rotation, the_a2c_families_free_iopll_pairs) {
  // Families on which restrict_rotation frees a pair of IOPLLs are marked true; families that keep
  // such a pair restricted are marked false.
  const struct {
    int family;
    bool a2c;
  } rows[] = {{15, true}, {28, true}, {29, true}, {52, true}, {54, true},
              {14, false}, {16, false}, {44, false}, {53, false}};
  // One IOPLL cell serves as both ends of the pair in every row.
  FPP_CELL* pll = design.create_cell(sym("IOPLL"), 100u, "pll");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.family);
    // The module is dropped first so that make_module builds a new one for the family set next;
    // SCOPED_TRACE tags any failure with that family.
    module.reset();
    use_family(r.family);
    EXPECT_EQ(make_module().restrict_rotation(pll, pll), !r.a2c);
  }
}

TEST_F(helix_gen6_rotation, restrict_rotation_frees_pairs_with_an_iopll_on_a2c_families_only) {
  build_site();
  FPP_CELL* pll = design.create_cell(sym("IOPLL"), 100u, "pll");
  FPP_CELL* other = design.create_cell(sym("IO_CLUSTER"), 101u, "pin");
  HELIX_GEN6& m = make_module();
  // On the default family a pair with an IOPLL at either end is freed and a pair with none stays
  // restricted; on family 44 even a pair of IOPLLs stays restricted.
  EXPECT_FALSE(m.restrict_rotation(pll, other));
  EXPECT_FALSE(m.restrict_rotation(other, pll));
  EXPECT_TRUE(m.restrict_rotation(other, other));
  module.reset();
  use_family(44);
  HELIX_GEN6& m44 = make_module();
  EXPECT_TRUE(m44.restrict_rotation(pll, pll));
}

// Extclk marking: the site's extclk 0 routing node (payload: its routing element) is fed by a
// node that also feeds three IO clusters; only the cluster whose pad says attribute 14 is
// false gets ALL_EXTCLK, not one whose pad does not say. Extclk 1 has a feed of its own that
// reaches a fourth cluster, which extclk 0 does not.
class helix_gen6_extclk_marks : public helix_gen6_rotation {
 protected:
  // Extclk 0 serves free_pin and extclk 1 serves second_pin; attribute 14 is false on free_pin and
  // second_pin, true on kept_pin, and never set on silent_pin.
  void SetUp() override {
    helix_gen6_rotation::SetUp();
    periph::device_builder b(dev());
    free_pin = b.io_cluster_at("PIN_FREE");
    kept_pin = b.io_cluster_at("PIN_KEPT");
    silent_pin = b.io_cluster_at("PIN_SILENT");
    second_pin = b.io_cluster_at("PIN_SECOND");
    site = b.iopll_site("SITE_0", 0, 0);
    b.extclk(site, 0, free_pin);
    b.extclk(site, 1, second_pin);
    dev().pads.set_bool_attribute(free_pin.pad, 14, false);
    dev().pads.set_bool_attribute(kept_pin.pad, 14, true);
    dev().pads.set_bool_attribute(second_pin.pad, 14, false);
  }
  // Hangs the free, kept and silent cluster nodes off the feed of extclk 0, and the second
  // cluster's node off a separate feed of extclk 1, so each extclk reaches its clusters only
  // through its own feed.
  void wire_nodes() {
    FPP_RR_NODE* feed = extclk_feed(0);
    free_node = FPP_RR_NODE::create(free_pin.location, sym("EXT_IN"), false, true);
    kept_node = FPP_RR_NODE::create(kept_pin.location, sym("EXT_IN"), false, true);
    silent_node = FPP_RR_NODE::create(silent_pin.location, sym("EXT_IN"), false, true);
    feed->add_fanout(free_node);
    feed->add_fanout(kept_node);
    feed->add_fanout(silent_node);
    second_node = FPP_RR_NODE::create(second_pin.location, sym("EXT_IN"), false, true);
    extclk_feed(1)->add_fanout(second_node);
  }
  // Wiring comes after create_device and before marking so that the marker finds the added nodes;
  // an ASSERT here only ends this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test.
  void mark_nodes() {
    HELIX_GEN6& m = make_module();
    ASSERT_TRUE(m.create_device());
    wire_nodes();
    m.mark_all_extclk_nodes();
  }
  // The routing node of extclk `index` and a node that feeds it.
  FPP_RR_NODE* extclk_feed(int index) {
    FPP_LOCATION* site_loc = dev().fpp.get_location_by_payload(static_cast<unsigned>(site));
    // The extclk node's payload is the site's routing element for that extclk index, taken from
    // the placement's list for the extclk port kind.
    FPP_RR_NODE* extclk_node = FPP_RR_NODE::create(site_loc, oport(k_oport_extclk, index), false, true);
    extclk_node->set_payload(
        static_cast<unsigned>(dev().place.output_port_elements(site, k_oport_extclk)[static_cast<std::size_t>(index)]));
    // A name per index gives the feeds of extclk 0 and 1 distinct names.
    const std::string feed_name = "EXTCLK_FEED_" + std::to_string(index);
    FPP_RR_NODE* feed = FPP_RR_NODE::create(site_loc, sym(feed_name.c_str()), false, true);
    feed->add_fanout(extclk_node);
    return feed;
  }
  periph::io_cluster free_pin, kept_pin, silent_pin, second_pin;
  FPP_RR_NODE* free_node = nullptr;
  FPP_RR_NODE* kept_node = nullptr;
  FPP_RR_NODE* silent_node = nullptr;
  FPP_RR_NODE* second_node = nullptr;
};

TEST_F(helix_gen6_extclk_marks, only_clusters_whose_pad_is_not_extclk_capable) {
  ASSERT_NO_FATAL_FAILURE(mark_nodes());
  EXPECT_TRUE(free_node->has_attribute(sym("ALL_EXTCLK")));
  EXPECT_FALSE(kept_node->has_attribute(sym("ALL_EXTCLK")));
  EXPECT_FALSE(silent_node->has_attribute(sym("ALL_EXTCLK")));
}

TEST_F(helix_gen6_extclk_marks, a_cluster_reached_from_extclk_1_alone_is_marked) {
  ASSERT_NO_FATAL_FAILURE(mark_nodes());
  EXPECT_TRUE(second_node->has_attribute(sym("ALL_EXTCLK")));
}

TEST_F(helix_gen6_extclk_marks, skipped_by_the_setting) {
  // The setting is applied before mark_nodes makes the module; with it on, no cluster of either
  // extclk is marked.
  setting("helix_skip_removing_extclk_test", "on");
  ASSERT_NO_FATAL_FAILURE(mark_nodes());
  EXPECT_FALSE(free_node->has_attribute(sym("ALL_EXTCLK")));
  EXPECT_FALSE(second_node->has_attribute(sym("ALL_EXTCLK")));
}

// ---- the callbacks ----

class helix_gen6_callbacks : public test::helix_gen6_test {
 protected:
  void SetUp() override {
    helix_gen6_test::SetUp();
    pll = build().iopll("pll");
    reg = build().core_register("reg");
    // Debug output is on so that debug_texts holds the callbacks' messages checked below.
    host::msg::set_debug_enabled(true);
  }
  // Designated initializers leave every other connection field value-initialized, so an out
  // connection has no destination and an in connection has no source.
  static AMM_CONNECTION out(CDB_ATOM_NODE* atom, int port, int index) {
    return {.src_atom = atom, .oport_type = port, .src_index = index};
  }
  static AMM_CONNECTION in(CDB_ATOM_NODE* atom, int port, int index) {
    return {.dst_atom = atom, .iport_type = port, .dst_index = index};
  }
  // Reads an enum attribute of the IOPLL; returns -1, with a failed expectation, when the read
  // fails.
  int attr(int attribute) {
    int v = -1;
    EXPECT_TRUE(cga_current_interface()->get_enum_data(pll, attribute, &v));
    return v;
  }
  void set_attr(int attribute, int value) { cga_current_interface()->set_enum_data(pll, attribute, value); }
  // Source selections that name no counter (the plain output callback reads them).
  void set_unrelated_sources() {
    // Without valid selections the output callback fails its extclk_src_enum_valid or
    // dll_src_enum_valid check, as output_callback_errors shows; 12 passes those checks.
    for (int attribute : {1659, 1660, 56391}) set_attr(attribute, 12);
  }
  // Gives every counter parameter of `counter` a value of its kind, distinct per row.
  void set_counter_params(int counter) {
    // Each row's name is prefix, counter and suffix, so a row with prefix duty_cycle_ and no
    // suffix gives duty_cycle_2 for counter 2. Kind 0 gets the row number in ps as text, kind 3 an
    // enum, and any other kind the row number as an int.
    for (int row = 0; row < k_helix_rotation_parameter_rows; ++row) {
      const auto& p = helix_rotation_parameters[row];
      const std::string name = p.prefix + std::to_string(counter) + p.suffix;
      if (p.kind == 0) host::netlist_builder::text_param(pll, name.c_str(), std::to_string(row) + " ps");
      else if (p.kind == 3) host::netlist_builder::enum_param(pll, name.c_str(), "C_CNT_SRC");
      else host::netlist_builder::int_param(pll, name.c_str(), row);
    }
  }
  const CDB_ATOM_PARAM_VALUE* param(const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& p, int counter) {
    // Null when the IOPLL has no parameter of that name, which is how the A2C test shows that
    // nothing was copied.
    return pll->find_param(host::atom_param_name((p.prefix + std::to_string(counter) + p.suffix).c_str()));
  }
  void rotate_output(AMM_CONNECTION o, AMM_CONNECTION n, AMM_CONNECTION third = {}) {
    // third defaults to an empty connection; every call passes the shared 13-row table and the
    // fixture's utility.
    helix_on_output_rotation(o, n, third, helix_rotation_parameters, k_helix_rotation_parameter_rows, utility);
  }

  CDB_ATOM_NODE* pll = nullptr;
  CDB_ATOM_NODE* reg = nullptr;
  AMM_ATOM_MOD_UTILITY utility;
};

TEST_F(helix_gen6_callbacks, counter_maps) {
  // An outclk index is its counter; lvds_clk and loaden interleave over counters 0 to 3, with
  // lvds_clk i on 2i and loaden i on 2i+1, so loaden 1 is counter 3.
  EXPECT_EQ(helix_counter_of_oport(k_oport_outclk, 7), 7);
  EXPECT_EQ(helix_counter_of_oport(k_oport_lvds_clk, 0), 0);
  EXPECT_EQ(helix_counter_of_oport(k_oport_lvds_clk, 1), 2);
  EXPECT_EQ(helix_counter_of_oport(k_oport_loaden, 0), 1);
  EXPECT_EQ(helix_counter_of_oport(k_oport_loaden, 1), 3);
  EXPECT_EQ(helix_counter_of_oport(k_oport_extclk, 1), 0);
  // Source enum 8 names counter 8 and 9 names none; dll source 13 names reference clock 3; clkin
  // source 6 is reference clock 0, 9 is reference clock 3, 10 the cascade input, 11 the core
  // input, and 12 no port.
  EXPECT_EQ(helix_counter_of_src_enum(8), 8);
  EXPECT_EQ(helix_counter_of_src_enum(9), -1);
  EXPECT_EQ(helix_refclk_of_dll_src(13), 3);
  EXPECT_EQ(helix_refclk_of_dll_src(9), -1);
  EXPECT_EQ(helix_port_of_clkin_src(6), (std::pair{k_iport_refclk, 0}));
  EXPECT_EQ(helix_port_of_clkin_src(9), (std::pair{k_iport_refclk, 3}));
  EXPECT_EQ(helix_port_of_clkin_src(10), (std::pair{k_iport_cascade, 0}));
  EXPECT_EQ(helix_port_of_clkin_src(11), (std::pair{k_iport_core_refclk, 0}));
  EXPECT_EQ(helix_port_of_clkin_src(12), (std::pair{-1, -1}));
}

TEST_F(helix_gen6_callbacks, output_clock_rotation_copies_all_thirteen_counter_parameters) {
  set_unrelated_sources();
  set_counter_params(2);
  // Outclk 2 to outclk 5 is counter 2 to counter 5, so each of counter 5's 13 parameters must
  // equal its counter 2 value, with one debug line naming both ports.
  rotate_output(out(pll, k_oport_outclk, 2), out(pll, k_oport_outclk, 5));
  for (const auto& p : helix_rotation_parameters) {
    ASSERT_NE(param(p, 5), nullptr) << p.prefix << p.suffix;
    EXPECT_EQ(*param(p, 5), *param(p, 2)) << p.prefix << p.suffix;
  }
  EXPECT_THAT(debug_texts(),
              ElementsAre("HELIX_GEN6: Rotated IOPLL " + std::to_string(pll->get_id()) +
                          " oterm DB_OPORT_4550[2] to DB_OPORT_4550[5] (atom name: pll)"));
}

// The counter parameters a rotation carries along, each named and valued by its own kind.
TEST_F(helix_gen6_callbacks, a_rotated_counter_carries_its_parameters_by_name_and_kind) {
  // The local kinds mirror how values are filled: time as text in ps, integer and boolean as ints,
  // enumeration as an enum.
  enum kind { time, integer, boolean, enumeration };
  const struct {
    kind k;
    const char* prefix;
    const char* suffix;
  } params[] = {
      {time, "output_clock_frequency_", ""},  {time, "phase_shift_", ""},
      {integer, "duty_cycle_", ""},           {integer, "iopll_c_cnt_", "_ph_mux_prst"},
      {integer, "iopll_c_cnt_", "_prst"},     {boolean, "iopll_c_cnt_", "_bypass_en"},
      {boolean, "iopll_c_cnt_", "_even_duty_en"}, {integer, "iopll_c_cnt_", "_hi_div"},
      {integer, "iopll_c_cnt_", "_lo_div"},   {time, "iopll_c_cnt_", "_coarse_dly"},
      {time, "iopll_c_cnt_", "_fine_dly"},    {enumeration, "iopll_c_cnt_", "_in_src"},
      {boolean, "iopll_c", "_out_en"},
  };
  set_unrelated_sources();
  // value starts at 2 and rises with each time or integer row, so those parameters all differ;
  // booleans are 1 and the enum is fixed text.
  int value = 2;
  for (const auto& p : params) {
    // The last row's prefix has no trailing underscore, so it names iopll_c3_out_en.
    const std::string name = p.prefix + std::string("3") + p.suffix;
    switch (p.k) {
      case time: host::netlist_builder::text_param(pll, name.c_str(), std::to_string(value++) + " ps"); break;
      case integer: host::netlist_builder::int_param(pll, name.c_str(), value++); break;
      case boolean: host::netlist_builder::int_param(pll, name.c_str(), 1); break;
      case enumeration: host::netlist_builder::enum_param(pll, name.c_str(), "C_CNT_SRC_3"); break;
    }
  }
  rotate_output(out(pll, k_oport_loaden, 1), out(pll, k_oport_loaden, 0));  // counter 3 to counter 1
  for (const auto& p : params) {
    const std::string from = p.prefix + std::string("3") + p.suffix;
    const std::string to = p.prefix + std::string("1") + p.suffix;
    SCOPED_TRACE(to);
    const CDB_ATOM_PARAM_VALUE* copied = pll->find_param(host::atom_param_name(to.c_str()));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(*copied, *pll->find_param(host::atom_param_name(from.c_str())));
  }
}

TEST_F(helix_gen6_callbacks, lvds_clk_rotation_moves_between_its_counters) {
  set_unrelated_sources();
  set_counter_params(2);
  // lvds_clk 1 is counter 2 and lvds_clk 0 is counter 0, so row 7 of counter 0 must now equal row
  // 7 of counter 2.
  rotate_output(out(pll, k_oport_lvds_clk, 1), out(pll, k_oport_lvds_clk, 0));
  ASSERT_NE(param(helix_rotation_parameters[7], 0), nullptr);
  EXPECT_EQ(*param(helix_rotation_parameters[7], 0), *param(helix_rotation_parameters[7], 2));
}

TEST_F(helix_gen6_callbacks, source_selections_follow_only_the_counter_that_moved) {
  set_attr(56391, 3);  // dll source: counter 3
  set_attr(1659, 3);
  set_attr(1660, 1);
  // Only selections naming counter 3 follow outclk 3 to outclk 6: the dll source and 1659 become
  // 6, while 1660, on counter 1, stays.
  rotate_output(out(pll, k_oport_outclk, 3), out(pll, k_oport_outclk, 6));
  EXPECT_EQ(attr(56391), 6);
  EXPECT_EQ(attr(1659), 6);
  EXPECT_EQ(attr(1660), 1);
  set_attr(56391, 1);
  // A dll source on counter 1 stays when counter 6 moves to 7.
  rotate_output(out(pll, k_oport_outclk, 6), out(pll, k_oport_outclk, 7));
  EXPECT_EQ(attr(56391), 1);
}

// Both extclk selections and the dll source follow on their own, up to the last counter.
TEST_F(helix_gen6_callbacks, every_counter_selection_follows_up_to_the_last_counter) {
  for (int attribute : {1659, 1660, 56391}) set_attr(attribute, 7);
  // Moving counter 7 onto 8 rewrites all three selections, so 8 is a valid target for each of
  // them.
  rotate_output(out(pll, k_oport_outclk, 7), out(pll, k_oport_outclk, 8));
  EXPECT_EQ(attr(1659), 8);
  EXPECT_EQ(attr(1660), 8);
  EXPECT_EQ(attr(56391), 8);
}

TEST_F(helix_gen6_callbacks, a_counter_moved_within_its_kind_remaps_the_lut_masks) {
  set_unrelated_sources();
  // The search starts after the calls already logged, so only a remap call made by this rotation
  // counts.
  const int from = static_cast<int>(host::call_log().size());
  rotate_output(out(pll, k_oport_outclk, 1), out(pll, k_oport_outclk, 4), out(pll, k_oport_outclk, 2));
  const std::string id = std::to_string(pll->get_id());
  // The third connection's index 2 is the remap's source and the new index 4 is its target; the
  // remap is recorded once as {id, 2, 4} in the map chosen by false.
  EXPECT_GE(host::find_call("PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(" + id +
                                ", 2, 4, 15)",
                            from),
            0);
  EXPECT_EQ(debug_texts().back(), "HELIX_GEN6: Remapping lutmask for " + id + " oterm DB_OPORT_4550[2] to DB_OPORT_4550[4]");
  ASSERT_EQ(helix_rotated_output_counters(false).size(), 1u);
  EXPECT_EQ(helix_rotated_output_counters(false).begin()->second,
            (PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT{pll->get_id(), 2, 4}));
  // Same index, or another kind: nothing to remap.
  rotate_output(out(pll, k_oport_outclk, 1), out(pll, k_oport_outclk, 4), out(pll, k_oport_outclk, 4));
  rotate_output(out(pll, k_oport_outclk, 1), out(pll, k_oport_outclk, 4), out(pll, k_oport_loaden, 0));
  // Still one entry: a third connection at the new index, or of another port kind, leaves the map
  // unchanged.
  EXPECT_EQ(helix_rotated_output_counters(false).size(), 1u);
}

TEST_F(helix_gen6_callbacks, the_a2c_output_callback_moves_no_parameters_and_keeps_its_own_map) {
  set_counter_params(2);
  set_attr(56391, 2);
  // The A2C output callback copies nothing to counter 5 and leaves the dll source on 2; its entry
  // goes to the map chosen by true, so the other map stays empty.
  helix_on_output_rotation_a2c(out(pll, k_oport_outclk, 2), out(pll, k_oport_outclk, 5), out(pll, k_oport_outclk, 4),
                               helix_rotation_parameters, k_helix_rotation_parameter_rows, utility);
  for (const auto& p : helix_rotation_parameters) EXPECT_EQ(param(p, 5), nullptr) << p.prefix << p.suffix;
  EXPECT_EQ(attr(56391), 2);
  EXPECT_EQ(helix_rotated_output_counters(true).size(), 1u);
  EXPECT_TRUE(helix_rotated_output_counters(false).empty());
}

TEST_F(helix_gen6_callbacks, output_callback_errors) {
  // Row kind 7 is not a kind the callback handles, which raises the unsupported-type error.
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO bad_table[] = {{7, "x_", ""}};
  struct error_case {
    std::function<void()> call;
    const char* text;
  };
  // The cases run in order and only the last sets 1659 and 1660. The fifth therefore fails on the
  // unset extclk selections, and the sixth, with those now valid, fails on the unset dll source.
  const error_case cases[] = {
      {[&] { rotate_output(out(nullptr, k_oport_outclk, 0), out(pll, k_oport_outclk, 1)); }, "old_connection.src_atom != NULL"},
      {[&] { rotate_output(out(reg, k_oport_outclk, 0), out(pll, k_oport_outclk, 1)); }, "old_connection.src_atom->is_iopll()"},
      {[&] { rotate_output(out(pll, k_oport_outclk, 0), out(pll, k_oport_loaden, 1)); },
       "old_connection.oport_type == new_connection.oport_type"},
      {[&] { helix_on_output_rotation(out(pll, k_oport_outclk, 0), out(pll, k_oport_outclk, 1), {}, bad_table, 1, utility); },
       "Unsupported parameter type for output port rotation"},
      {[&] { rotate_output(out(pll, k_oport_outclk, 0), out(pll, k_oport_outclk, 1)); }, "extclk_src_enum_valid"},
      {[&] {
         set_attr(1659, 0);
         set_attr(1660, 0);
         rotate_output(out(pll, k_oport_outclk, 0), out(pll, k_oport_outclk, 1));
       },
       "dll_src_enum_valid"},
  };
  // Each call must raise an internal error tagged with module HELIX and carrying exactly the
  // listed text.
  for (const error_case& c : cases) {
    const host::internal_error e = test::expect_internal_error(c.call);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.module, "HELIX");
  }
}

TEST_F(helix_gen6_callbacks, input_rotation_moves_clkin_and_dll_sources_naming_the_old_input) {
  set_attr(56376, 6);   // reference-clock input 0
  set_attr(56377, 11);  // the core reference-clock input
  set_attr(56391, 10);  // dll: reference-clock input 0
  // Reference clock 0 to 2: the first clkin selection moves from 6 to 8, the second stays on the
  // core input, and the dll source moves from 10 to 12, so reference clock i reads 10 + i as a dll
  // source.
  helix_on_input_rotation(in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 2));
  EXPECT_EQ(attr(56376), 8);
  EXPECT_EQ(attr(56377), 11);
  EXPECT_EQ(attr(56391), 12);
  EXPECT_THAT(debug_texts(), ElementsAre("HELIX_GEN6: Rotated IOPLL_REFCLK_SELECT " + std::to_string(pll->get_id()) +
                                         " iterm DB_IPORT_3164[0] to DB_IPORT_3164[2]"));
  // Onto the cascade input: clkin follows; the dll source names reference clocks only.
  helix_on_input_rotation(in(pll, k_iport_refclk, 2), in(pll, k_iport_cascade, 0));
  EXPECT_EQ(attr(56376), 10);
  EXPECT_EQ(attr(56391), 12);
  // A dll source naming another reference clock stays.
  helix_on_input_rotation(in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 3));
  EXPECT_EQ(attr(56391), 12);
  // Off the cascade input: its index 0 is not reference-clock input 0, whose dll source stays.
  set_attr(56391, 10);
  helix_on_input_rotation(in(pll, k_iport_cascade, 0), in(pll, k_iport_refclk, 1));
  EXPECT_EQ(attr(56391), 10);
  // The clkin selection follows from 10, the cascade, to 7, reference clock 1.
  EXPECT_EQ(attr(56376), 7);
  // Each clkin selection follows on its own, onto the last reference-clock input and onto
  // the core input; the dll source onto reference-clock input 3.
  helix_on_input_rotation(in(pll, k_iport_core_refclk, 0), in(pll, k_iport_refclk, 3));
  EXPECT_EQ(attr(56376), 7);
  // Core to reference clock 3 moves only the second selection, from 11 to 9, since the first is on
  // reference clock 1.
  EXPECT_EQ(attr(56377), 9);
  helix_on_input_rotation(in(pll, k_iport_refclk, 1), in(pll, k_iport_core_refclk, 0));
  // Reference clock 1 to core moves the first selection from 7 to 11 and leaves the second on 9.
  EXPECT_EQ(attr(56376), 11);
  EXPECT_EQ(attr(56377), 9);
  helix_on_input_rotation(in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 3));
  // A dll source of 10, on reference clock 0, becomes 13, on reference clock 3.
  EXPECT_EQ(attr(56391), 13);
}

TEST_F(helix_gen6_callbacks, the_a2c_input_callback_only_reports) {
  set_attr(56376, 6);
  // The A2C input callback leaves the selection at 6 and writes only one debug line.
  helix_on_input_rotation_a2c(in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 1));
  EXPECT_EQ(attr(56376), 6);
  EXPECT_EQ(debug_texts().size(), 1u);
}

TEST_F(helix_gen6_callbacks, input_callback_errors) {
  struct error_case {
    std::function<void()> call;
    const char* text;
  };
  // The fourth case has a valid source but a feedback target, which maps to no clkin source enum;
  // the last three call the helpers directly with a null or non-IOPLL atom.
  const error_case cases[] = {
      {[&] { helix_on_input_rotation(in(nullptr, k_iport_refclk, 0), in(pll, k_iport_refclk, 1)); },
       "old_connection.dst_atom != NULL"},
      {[&] { helix_on_input_rotation(in(reg, k_iport_refclk, 0), in(pll, k_iport_refclk, 1)); },
       "old_connection.dst_atom->is_iopll()"},
      {[&] { helix_on_input_rotation(in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 1)); }, "clkin_src_enum_valid"},
      {[&] {
         set_attr(56376, 6);
         helix_on_input_rotation(in(pll, k_iport_refclk, 0), in(pll, k_iport_feedback, 0));
       },
       "clkin_src_enum != CDB_IOPLL_PLL_CLKIN_0_SRC_INVALID"},
      {[&] { helix_rotate_clkin_src(nullptr, 56376, in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 1)); }, "iopll != NULL"},
      {[&] { helix_rotate_clkin_src(reg, 56376, in(pll, k_iport_refclk, 0), in(pll, k_iport_refclk, 1)); }, "iopll->is_iopll()"},
      {[&] { helix_rotate_counter_params(nullptr, out(pll, k_oport_outclk, 0), out(pll, k_oport_outclk, 1), nullptr, 0); },
       "atom != NULL"},
  };
  for (const error_case& c : cases) EXPECT_EQ(test::expect_internal_error(c.call).text, c.text);
}

TEST_F(helix_gen6_callbacks, a_missing_atom_leaves_the_source_selections) {
  set_attr(56376, 6);
  // The new connection has no atom, so the selection stays at 6 and no error is raised.
  helix_rotate_clkin_src(pll, 56376, in(pll, k_iport_refclk, 0), in(nullptr, k_iport_refclk, 1));
  EXPECT_EQ(attr(56376), 6);
}

// The module hands the plain callbacks to the host's rotators off the A2C families.
TEST_F(helix_gen6_rotation, the_plain_path_rotators_keep_parameters_in_step) {
  // Family 44 takes the plain path; all three selections are set to 0 so that the callback's
  // validity checks pass.
  use_family(44);
  build_site();
  CDB_ATOM_NODE* pll = build().iopll("pll");
  host::netlist_builder::int_param(pll, "duty_cycle_0", 50);
  cga_current_interface()->set_enum_data(pll, 1659, 0);
  cga_current_interface()->set_enum_data(pll, 1660, 0);
  cga_current_interface()->set_enum_data(pll, 56391, 0);
  HELIX_GEN6& m = altered_module();
  AMM_CONNECTION o, n;
  o.src_atom = n.src_atom = pll;
  o.oport_type = n.oport_type = k_oport_outclk;
  o.src_index = 0;
  n.src_index = 4;
  // On family 44 the first output rotator is the outclk one, as the rotator table shows; outclk 0
  // to 4 carries duty_cycle_0 into duty_cycle_4.
  m.output_rotators()[0]->rotate_output(o, n, {});
  EXPECT_EQ(pll->get_int_param(host::atom_param_name("duty_cycle_4")), 50);
  // Empty connections make the input rotator fail the plain input callback's null-atom check,
  // which shows that callback is wired in.
  EXPECT_EQ(test::expect_internal_error([&] { m.input_rotators()[0]->rotate_input({}, {}); }).text,
            "old_connection.dst_atom != NULL");
}

TEST_F(helix_gen6_rotation, cleanup_device_deletes_every_rotator) {
  build_site();
  HELIX_GEN6& m = altered_module();
  // Five live rotators: one input and four output for the default family's site.
  EXPECT_EQ(PCC_PORT_ROTATION_UTIL::live().size(), 5u);
  // cleanup_device deletes every rotator and empties both lists.
  EXPECT_TRUE(m.cleanup_device());
  EXPECT_TRUE(PCC_PORT_ROTATION_UTIL::live().empty());
  EXPECT_THAT(m.input_rotators(), IsEmpty());
  EXPECT_THAT(m.output_rotators(), IsEmpty());
}

}  // namespace
