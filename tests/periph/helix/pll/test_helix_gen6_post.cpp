// HELIX_GEN6 after a legal placement: relinked counters of IOPLLs that share a site, the
// rotators' last steps, zero-delay-buffer input selects and the merge with its log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <set>
#include <string>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/netlist/cga.h"
#include "host/periphery/logdb.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_gen6_post.h"
#include "periph/helix/pll/helix_gen6_rotation.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace periph = host::periph;

constexpr int k_pll_in = 3164, k_serializer_in = 1;

class helix_gen6_post : public test::helix_gen6_test {
 protected:
  void SetUp() override {
    helix_gen6_test::SetUp();
    LOGDB_DATABASE::open();
  }
  void TearDown() override {
    helix_gen6_test::TearDown();
    LOGDB_DATABASE::close();
  }

  // An IOPLL whose counters 0 to 8 carry every rotation parameter (values that tell the
  // counter apart), those in `used` enabled.
  CDB_ATOM_NODE* pll(const std::string& name, const std::set<int>& used, int feedback_mode = 0) {
    CDB_ATOM_NODE* atom = build().iopll(name, 1, feedback_mode);
    for (int n = 0; n < 9; ++n) {
      for (const auto& row : helix_rotation_parameters) {
        const std::string param = row.prefix + std::to_string(n) + row.suffix;
        switch (row.kind) {
          case 0: host::netlist_builder::text_param(atom, param.c_str(), std::to_string(n) + "00 ps"); break;
          case 3: host::netlist_builder::enum_param(atom, param.c_str(), ("SRC_" + std::to_string(n)).c_str()); break;
          default: host::netlist_builder::int_param(atom, param.c_str(), n); break;
        }
      }
      host::netlist_builder::int_param(atom, ("iopll_c" + std::to_string(n) + "_out_en").c_str(), used.count(n));
    }
    return atom;
  }
  // The output drives a new atom of the basic type at its input 0.
  CDB_ATOM_NODE* load(CDB_ATOM_NODE* pll, int port, int index, const char* basic_type, int input = k_pll_in) {
    CDB_ATOM_NODE* to = host::netlist_builder(netlist()).atom(
        pll->get_name() + "_" + std::to_string(port) + "_" + std::to_string(index), basic_type);
    host::netlist_builder::wire(pll, port, to, input, index, 0);
    return to;
  }
  static std::int64_t int_param(const CDB_ATOM_NODE* atom, const std::string& name) {
    return atom->get_int_param(host::atom_param_name(name.c_str())).value_or(-1);
  }
  static std::string text_param(const CDB_ATOM_NODE* atom, const std::string& name) {
    return atom->get_text_param(host::atom_param_name(name.c_str())).value_or("");
  }
  static std::string driver(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_ITERM* in = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_pll_in), 0);
    return in && in->is_connected()
               ? in->get_driver()->get_atom()->get_name() + "[" + std::to_string(in->get_driver()->get_port_index()) + "]"
               : "";
  }

  // Two IOPLLs whose output clock 1 each feeds a PLL, the first using counters 0 to 2.
  std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*> shared_counter_1_to_plls() {
    CDB_ATOM_NODE* primary = pll("primary", {0, 1, 2});
    CDB_ATOM_NODE* other = pll("other", {1});
    load(primary, k_oport_outclk, 1, "CORE_PLL");
    load(other, k_oport_outclk, 1, "CORE_PLL");
    return {primary, other};
  }

  // The module with its cells made; the IOPLL cells in merge group 0.
  HELIX_GEN6& designed(bool one_group = true) {
    HELIX_GEN6& m = make_module();
    EXPECT_TRUE(m.create_device());
    EXPECT_TRUE(m.create_design());
    if (one_group)
      for (FPP_CELL* c : design.cells_of_type(sym("IOPLL"))) c->set_merge_group(0);
    return m;
  }
  FPP_CELL* cell(const CDB_ATOM_NODE* atom) const { return design.cell_with_payload(atom->get_id()); }

  // Two merged IOPLLs using counters 0 to 2, each feeding a serializer from output
  // (port, 0), the two serializers placed apart; the primary also has (port, 1) and
  // drives a register from output clock `outclk`. The module is designed.
  struct serializers_apart {
    CDB_ATOM_NODE* primary;
    CDB_ATOM_NODE* other;
    CDB_ATOM_NODE* outclk_load;
    CDB_ATOM_NODE* ser_a;
    CDB_ATOM_NODE* ser_b;
    FPP_CELL* a;
    FPP_CELL* b;
  };
  serializers_apart merged_with_serializers_apart(int port, int outclk, bool second_output = true) {
    serializers_apart g = serializers_apart_netlist(port, outclk, second_output);
    designed();
    place_serializers_apart(g);
    return g;
  }
  // The atoms alone; the serializers' cells are made and placed once the design is.
  serializers_apart serializers_apart_netlist(int port, int outclk, bool second_output = true) {
    serializers_apart g{};
    g.primary = pll("primary", {0, 1, 2});
    g.other = pll("other", {0, 1, 2});
    g.outclk_load = load(g.primary, k_oport_outclk, outclk, "FF");
    g.ser_a = load(g.primary, port, 0, "LVDS_TX", k_serializer_in);
    g.ser_b = load(g.other, port, 0, "LVDS_TX", k_serializer_in);
    if (second_output) host::netlist_builder::output(g.primary, port, 1);
    return g;
  }
  void place_serializers_apart(serializers_apart& g) {
    g.a = design.create_cell(sym("LVDS_TX"), g.ser_a->get_id(), "ser_a");
    g.b = design.create_cell(sym("LVDS_TX"), g.ser_b->get_id(), "ser_b");
    design.place(g.a, dev().fpp.create_location(sym("LVDS"), FPP_NO_PAYLOAD, "lvds0"));
    design.place(g.b, dev().fpp.create_location(sym("LVDS"), FPP_NO_PAYLOAD, "lvds1"));
  }
  // The output index that drives the atom's input 0 of the kind.
  static int driver_index(const CDB_ATOM_NODE* atom, int input) {
    return atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(input), 0)->get_driver()->get_port_index();
  }
};

TEST_F(helix_gen6_post, free_counter_pick) {
  struct row {
    std::set<int> used;
    std::optional<int> expected;
  };
  const row rows[] = {
      {{0, 1, 2}, 4},                   // lowest free above 3
      {{0, 1, 4, 5, 6, 7, 8}, 3},       // only 2 and 3 free: the highest
      {{}, 4},                          //
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
      {{4, 5, 6, 7, 8}, 3},
      {{0, 1, 2, 3, 4, 6, 7}, 5},
  };
  int i = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(i);
    EXPECT_EQ(helix_pick_free_counter(pll("p" + std::to_string(i++), r.used), 9), r.expected);
  }
}

TEST_F(helix_gen6_post, counter_use_must_be_readable) {
  CDB_ATOM_NODE* bare = build().iopll("bare");
  const auto e = test::expect_internal_error([&] { helix_counter_in_use(bare, 0); });
  EXPECT_EQ(e.text, "bool_valid");
  EXPECT_EQ(e.module, "HELIX");
}

TEST_F(helix_gen6_post, counter_copy_needs_both_parameters) {
  CDB_ATOM_NODE* a = pll("a", {0});
  helix_copy_counter_params(a, 1, 4);
  EXPECT_EQ(text_param(a, "output_clock_frequency_4"), "100 ps");
  EXPECT_EQ(int_param(a, "iopll_c_cnt_4_hi_div"), 1);
  EXPECT_EQ(a->get_symbol_param(host::atom_param_name("iopll_c_cnt_4_in_src")).cname(), std::string("SRC_1"));
  EXPECT_EQ(int_param(a, "iopll_c4_out_en"), 0);  // counter 1 is not in use either

  a->erase_param(host::atom_param_name("iopll_c_cnt_5_hi_div"));
  auto e = test::expect_internal_error([&] { helix_copy_counter_params(a, 1, 5); });
  EXPECT_EQ(e.text, "new_int_valid");
  a->erase_param(host::atom_param_name("phase_shift_2"));
  e = test::expect_internal_error([&] { helix_copy_counter_params(a, 2, 3); });
  EXPECT_EQ(e.text, "old_time_valid");
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO bad{7, "x_", ""};
  e = test::expect_internal_error([&] { helix_copy_counter_param(a, bad, 0, 1); });
  EXPECT_EQ(e.text, "Unsupported parameter type for output port rotation");
}

TEST_F(helix_gen6_post, merged_plls_driving_plls_from_one_counter_move_to_a_free_one) {
  const auto [primary, other] = shared_counter_1_to_plls();
  const CDB_ATOM_NODE* primary_load = netlist().find_atom("primary_4550_1");
  const CDB_ATOM_NODE* other_load = netlist().find_atom("other_4550_1");
  CDB_ATOM_NODE* third = pll("third", {});  // merged too, without output clock 1
  HELIX_GEN6& m = designed();

  EXPECT_TRUE(m.relink_outclk_counters(k_oport_outclk, 9));
  EXPECT_EQ(driver(primary_load), "primary[1]");
  EXPECT_EQ(driver(other_load), "other[4]");
  for (const CDB_ATOM_NODE* a : {primary, other, third}) {
    EXPECT_EQ(text_param(a, "output_clock_frequency_4"), "100 ps");
    EXPECT_EQ(int_param(a, "duty_cycle_4"), 1);
  }
  EXPECT_THAT(m.atom_mod_utility().edits(),
              ElementsAre("move_oterm other.DB_OPORT_4550[1] -> other.DB_OPORT_4550[4] (options 0)",
                          "rename_oterm other.DB_OPORT_4550[4] other|DB_OPORT_4550[1]"));
}

// A primary IOPLL with no counter in use: neither parameters nor outputs move.
TEST_F(helix_gen6_post, a_primary_without_a_counter_in_use_relinks_nothing) {
  CDB_ATOM_NODE* primary = pll("primary", {});
  CDB_ATOM_NODE* other = pll("other", {1});
  load(primary, k_oport_outclk, 1, "CORE_PLL");
  const CDB_ATOM_NODE* other_load = load(other, k_oport_outclk, 1, "CORE_PLL");
  HELIX_GEN6& m = designed();
  EXPECT_FALSE(m.relink_outclk_counters(k_oport_outclk, 9));
  EXPECT_EQ(driver(other_load), "other[1]");
  for (const CDB_ATOM_NODE* a : {primary, other}) EXPECT_EQ(text_param(a, "output_clock_frequency_4"), "400 ps");
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());
}

TEST_F(helix_gen6_post, no_relink_for_one_pll_load_or_other_groups) {
  CDB_ATOM_NODE* primary = pll("primary", {0, 1, 2});
  CDB_ATOM_NODE* other = pll("other", {1});
  load(primary, k_oport_outclk, 1, "CORE_PLL");
  load(other, k_oport_outclk, 1, "FF");  // not a PLL
  HELIX_GEN6& m = designed();
  EXPECT_FALSE(m.relink_outclk_counters(k_oport_outclk, 9));
  load(other, k_oport_outclk, 2, "CORE_PLL");
  load(primary, k_oport_outclk, 2, "CORE_PLL");
  cell(other)->set_merge_group(1);  // apart, nothing to share
  EXPECT_FALSE(m.relink_outclk_counters(k_oport_outclk, 9));
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());
}

TEST_F(helix_gen6_post, a_group_without_a_free_counter_is_left_alone) {
  CDB_ATOM_NODE* primary = pll("primary", {0, 1, 2, 3, 4, 5, 6, 7, 8});
  CDB_ATOM_NODE* other = pll("other", {1});
  const CDB_ATOM_NODE* primary_load = load(primary, k_oport_outclk, 1, "CORE_PLL");
  const CDB_ATOM_NODE* other_load = load(other, k_oport_outclk, 1, "CORE_PLL");
  load(primary, k_oport_outclk, 2, "FF");
  CDB_ATOM_NODE* ser = load(primary, k_oport_lvds_clk, 0, "LVDS_TX", k_serializer_in);
  HELIX_GEN6& m = designed();
  host::msg::set_debug_enabled(true);

  EXPECT_FALSE(m.relink_outclk_counters(k_oport_outclk, 9));
  EXPECT_FALSE(m.relink_lvds_outputs(k_oport_lvds_clk, 2, true));
  EXPECT_EQ(driver(primary_load), "primary[1]");
  EXPECT_EQ(driver(other_load), "other[1]");
  EXPECT_EQ(ser->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_serializer_in), 0)->get_driver()->get_port_index(), 0);
  for (const CDB_ATOM_NODE* a : {primary, other})
    for (int n = 0; n < 9; ++n) EXPECT_EQ(int_param(a, "duty_cycle_" + std::to_string(n)), n);
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());
  EXPECT_THAT(debug_texts(), Contains("HELIX_GEN6: IOPLL primary has no free output counter; its merge group is not "
                                      "relinked"));
}

TEST_F(helix_gen6_post, lvds_serializers_apart_take_the_second_output) {
  const serializers_apart g = merged_with_serializers_apart(k_oport_lvds_clk, 2);
  HELIX_GEN6& m = *module;

  EXPECT_TRUE(m.relink_lvds_outputs(k_oport_lvds_clk, 2, true));
  // Output clock 2 moved to the free counter 4; lvds_clk 0 to 1 on the primary only.
  EXPECT_EQ(driver_index(g.outclk_load, k_pll_in), 4);
  EXPECT_EQ(driver_index(g.ser_a, k_serializer_in), 1);
  EXPECT_EQ(driver_index(g.ser_b, k_serializer_in), 0);
  for (const CDB_ATOM_NODE* atom : {g.primary, g.other}) {
    EXPECT_EQ(int_param(atom, "duty_cycle_4"), 2);  // counter 2 copied to 4 first
    EXPECT_EQ(int_param(atom, "duty_cycle_2"), 0);  // then counter 0 to 2
  }

  // Serializers together: only the output clock moves.
  design.place(g.b, g.a->location());
  EXPECT_FALSE(m.relink_lvds_outputs(k_oport_loaden, 2, false));
  const auto e = test::expect_internal_error([&] { m.relink_lvds_outputs(14856, 2, false); });
  EXPECT_EQ(e.text, "Unsupported output type");
}

// Loaden 0 of merged IOPLLs whose serializers sit apart: the primary's moves to loaden 1
// and counter 1 is copied to counter 3 on each; the output clocks stay where they are.
TEST_F(helix_gen6_post, loaden_serializers_apart_take_the_second_output) {
  const serializers_apart g = merged_with_serializers_apart(k_oport_loaden, 3);
  EXPECT_TRUE(module->relink_lvds_outputs(k_oport_loaden, 2, false));
  EXPECT_EQ(driver_index(g.outclk_load, k_pll_in), 3);
  EXPECT_EQ(driver_index(g.ser_a, k_serializer_in), 1);
  EXPECT_EQ(driver_index(g.ser_b, k_serializer_in), 0);
  for (const CDB_ATOM_NODE* atom : {g.primary, g.other}) {
    EXPECT_EQ(int_param(atom, "duty_cycle_3"), 1);
    EXPECT_EQ(int_param(atom, "duty_cycle_2"), 2);
  }
}

// One serializer apart from the primary's makes the whole group apart: a later one that sits
// with the primary's does not undo it, whatever the order of the group.
TEST_F(helix_gen6_post, one_serializer_apart_is_enough_for_the_group) {
  serializers_apart g = serializers_apart_netlist(k_oport_loaden, 3);
  CDB_ATOM_NODE* third = pll("third", {0, 1, 2});
  CDB_ATOM_NODE* ser_c = load(third, k_oport_loaden, 0, "LVDS_TX", k_serializer_in);
  designed();
  place_serializers_apart(g);
  design.place(design.create_cell(sym("LVDS_TX"), ser_c->get_id(), "ser_c"), g.a->location());
  EXPECT_TRUE(module->relink_lvds_outputs(k_oport_loaden, 2, false));
  EXPECT_EQ(driver_index(g.ser_a, k_serializer_in), 1);
  for (const CDB_ATOM_NODE* atom : {g.primary, g.other, third}) EXPECT_EQ(int_param(atom, "duty_cycle_3"), 1);
}

// Only the primary's serializer stands for the group: without one, nothing is apart.
TEST_F(helix_gen6_post, no_relink_when_the_primary_drives_no_serializer) {
  CDB_ATOM_NODE* primary = pll("primary", {0, 1, 2});
  CDB_ATOM_NODE* other = pll("other", {0, 1, 2});
  CDB_ATOM_NODE* ser = load(other, k_oport_loaden, 0, "LVDS_TX", k_serializer_in);
  designed();
  design.place(design.create_cell(sym("LVDS_TX"), ser->get_id(), "ser"),
               dev().fpp.create_location(sym("LVDS"), FPP_NO_PAYLOAD, "lvds0"));
  EXPECT_FALSE(module->relink_lvds_outputs(k_oport_loaden, 2, false));
  for (const CDB_ATOM_NODE* atom : {primary, other}) EXPECT_EQ(int_param(atom, "duty_cycle_3"), 3);
  EXPECT_THAT(module->atom_mod_utility().edits(), IsEmpty());
}

struct second_output_row {
  const char* name;
  bool exists;
  bool used;
};
void PrintTo(const second_output_row& r, std::ostream* os) { *os << r.name; }

class helix_gen6_second_output : public helix_gen6_post, public ::testing::WithParamInterface<second_output_row> {};

// Serializers apart, but the primary's loaden 1 is missing or already drives something:
// loaden 0 stays, and counter 1 is still copied to counter 3 on each IOPLL.
TEST_P(helix_gen6_second_output, the_primary_keeps_its_first_output) {
  const serializers_apart g = merged_with_serializers_apart(k_oport_loaden, 4, GetParam().exists);
  if (GetParam().used) load(g.primary, k_oport_loaden, 1, "FF");
  EXPECT_FALSE(module->relink_lvds_outputs(k_oport_loaden, 2, false));
  EXPECT_EQ(driver_index(g.ser_a, k_serializer_in), 0);
  for (const CDB_ATOM_NODE* atom : {g.primary, g.other}) EXPECT_EQ(int_param(atom, "duty_cycle_3"), 1);
  EXPECT_THAT(module->atom_mod_utility().edits(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(rows, helix_gen6_second_output,
                         ::testing::Values(second_output_row{"missing", false, false},
                                           second_output_row{"already_used", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two sites, each with its rotators; the module placed and ready for the last steps.
class helix_gen6_post_flow : public helix_gen6_post {
 protected:
  HELIX_GEN6& ready() {
    periph::device_builder d(dev());
    const int bank = d.io_bank("bank");
    for (int s = 0; s < 2; ++s) {
      const int site = d.iopll_site("site" + std::to_string(s), s, 0);
      d.dedicated_refclk(site, 0, d.io_cluster_at("ref" + std::to_string(s), bank));
    }
    HELIX_GEN6& m = designed();
    EXPECT_TRUE(m.alter_device());
    EXPECT_FALSE(m.input_rotators().empty());
    EXPECT_FALSE(m.output_rotators().empty());
    return m;
  }
  static std::vector<std::string> calls(const std::vector<PCC_PORT_ROTATION_UTIL*>& rotators) {
    std::set<std::string> out;
    for (const auto* r : rotators) out.insert(fmt::format("{}", fmt::join(r->calls(), ",")));
    return {out.begin(), out.end()};
  }
};

TEST_F(helix_gen6_post_flow, switch_off_relinks_nothing_and_every_rotator_runs_both_steps) {
  shared_counter_1_to_plls();
  HELIX_GEN6& m = ready();
  EXPECT_TRUE(m.post_process_legal_placement());
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());
  EXPECT_THAT(calls(m.input_rotators()), ElementsAre("on_legal_placement,on_legal_placement_done(false)"));
  EXPECT_THAT(calls(m.output_rotators()), ElementsAre("on_legal_placement,on_legal_placement_done(false)"));
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "open " : "close ") + e.bin);
  EXPECT_THAT(bins, Contains("open HELIX_GEN6::post_process_legal_placement"));
  EXPECT_THAT(host::profile::open_bins(), IsEmpty());
}

TEST_F(helix_gen6_post_flow, a_relink_leaves_the_output_rotators_alone) {
  setting("helix_enable_alter_pll_connectivity", "on");
  shared_counter_1_to_plls();
  HELIX_GEN6& m = ready();
  EXPECT_TRUE(m.post_process_legal_placement());
  EXPECT_THAT(m.atom_mod_utility().edits(), Contains("move_oterm other.DB_OPORT_4550[1] -> other.DB_OPORT_4550[4] (options 0)"));
  EXPECT_THAT(calls(m.input_rotators()), ElementsAre("on_legal_placement,on_legal_placement_done(false)"));
  EXPECT_THAT(calls(m.output_rotators()), ElementsAre(""));
}

TEST_F(helix_gen6_post_flow, failing_input_rotator_fails_the_step_but_the_merge_still_runs) {
  CDB_ATOM_NODE* a = pll("a", {0});
  CDB_ATOM_NODE* b = pll("b", {0});
  load(b, k_oport_outclk, 0, "FF");
  HELIX_GEN6& m = ready();
  m.input_rotators().front()->fail_hook("on_legal_placement");
  FPP_LOCATION* site = dev().fpp.get_locations(sym("IOPLL")).front();
  design.place(cell(a), site);
  design.place(cell(b), site);
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);

  EXPECT_FALSE(m.post_process_legal_placement());
  // The first step stopped at the failing rotator; the done steps still ran.
  EXPECT_THAT(m.input_rotators().front()->calls(),
              ElementsAre("on_legal_placement", "on_legal_placement_done(false)"));
  EXPECT_THAT(m.output_rotators().front()->calls(), ElementsAre("on_legal_placement_done(false)"));
  EXPECT_THAT(LOGDB_DATABASE::get_database()->entries(), ElementsAre(LOGDB_ENTRY{10, "IOPLL", "b", "a"}));
  EXPECT_EQ(netlist().find_atom("b"), nullptr);
  const std::vector<std::string> lines = debug_texts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
              ElementsAre("Log DB has 1 entries", "PLL merging absorbed b into a"));
  EXPECT_EQ(cell(a)->location(), site);
}

struct failing_hook_row {
  const char* name;
  bool input;  // the first input rotator fails, else the first output rotator
  const char* hook;
  std::vector<std::string> first;   // the failing rotator's calls
  std::vector<std::string> inputs;  // every other input rotator's
  std::vector<std::string> outputs;
};
void PrintTo(const failing_hook_row& r, std::ostream* os) { *os << r.name; }

class helix_gen6_failing_hook : public helix_gen6_post_flow, public ::testing::WithParamInterface<failing_hook_row> {};

// Each pass over the rotators stops at the first that fails; the other pass, the
// zero-delay-buffer step and the merge still run, and the result is false.
TEST_P(helix_gen6_failing_hook, stops_its_pass_and_fails_the_result) {
  const failing_hook_row& r = GetParam();
  CDB_ATOM_NODE* a = pll("a", {0});
  CDB_ATOM_NODE* b = pll("b", {0});
  load(b, k_oport_outclk, 0, "FF");
  HELIX_GEN6& m = ready();
  ASSERT_EQ(m.input_rotators().size(), 2u);
  PCC_PORT_ROTATION_UTIL* failing = r.input ? m.input_rotators().front() : m.output_rotators().front();
  failing->fail_hook(r.hook);
  FPP_LOCATION* site = dev().fpp.get_locations(sym("IOPLL")).front();
  design.place(cell(a), site);
  design.place(cell(b), site);

  EXPECT_FALSE(m.post_process_legal_placement());
  EXPECT_EQ(failing->calls(), r.first);
  std::vector<PCC_PORT_ROTATION_UTIL*> inputs = m.input_rotators();
  std::vector<PCC_PORT_ROTATION_UTIL*> outputs = m.output_rotators();
  std::vector<PCC_PORT_ROTATION_UTIL*>& others = r.input ? inputs : outputs;
  others.erase(others.begin());
  EXPECT_THAT(calls(inputs), ElementsAre(fmt::format("{}", fmt::join(r.inputs, ","))));
  EXPECT_THAT(calls(outputs), ElementsAre(fmt::format("{}", fmt::join(r.outputs, ","))));
  EXPECT_EQ(netlist().find_atom("b"), nullptr);
}

const std::vector<std::string> k_both_steps = {"on_legal_placement", "on_legal_placement_done(false)"};

INSTANTIATE_TEST_SUITE_P(
    rows, helix_gen6_failing_hook,
    ::testing::Values(failing_hook_row{"output_on_legal_placement", false, "on_legal_placement", k_both_steps,
                                       k_both_steps, {"on_legal_placement_done(false)"}},
                      failing_hook_row{"input_on_legal_placement_done", true, "on_legal_placement_done",
                                       k_both_steps, {"on_legal_placement"}, k_both_steps},
                      failing_hook_row{"output_on_legal_placement_done", false, "on_legal_placement_done",
                                       k_both_steps, k_both_steps, {"on_legal_placement"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct lvds_relink_row {
  const char* name;
  int outclk;        // the primary's output clock that drives a register
  bool apart;        // the loaden serializers sit apart
  int outclk_after;  // the counter that drives the register afterwards
  int ser_a_after;   // the loaden output that drives the primary's serializer afterwards
};
void PrintTo(const lvds_relink_row& r, std::ostream* os) { *os << r.name; }

class helix_gen6_lvds_relink : public helix_gen6_post_flow, public ::testing::WithParamInterface<lvds_relink_row> {};

// A relink of the lvds_clk outputs (the primary's output clock 2 moves) or of the loaden
// outputs (serializers apart) alone also leaves the output rotators alone. The loaden
// relink moves no output clock, not even the loaden's own counter 3.
TEST_P(helix_gen6_lvds_relink, leaves_the_output_rotators_alone) {
  const lvds_relink_row& r = GetParam();
  setting("helix_enable_alter_pll_connectivity", "on");
  serializers_apart g = serializers_apart_netlist(k_oport_loaden, r.outclk);
  HELIX_GEN6& m = ready();
  if (r.apart) place_serializers_apart(g);
  EXPECT_TRUE(m.post_process_legal_placement());
  EXPECT_EQ(driver_index(g.outclk_load, k_pll_in), r.outclk_after);
  EXPECT_EQ(driver_index(g.ser_a, k_serializer_in), r.ser_a_after);
  EXPECT_THAT(calls(m.input_rotators()), ElementsAre("on_legal_placement,on_legal_placement_done(false)"));
  EXPECT_THAT(calls(m.output_rotators()), ElementsAre(""));
}

INSTANTIATE_TEST_SUITE_P(outputs, helix_gen6_lvds_relink,
                         ::testing::Values(lvds_relink_row{"lvds_clk", 2, false, 4, 0},
                                           lvds_relink_row{"loaden", 5, true, 5, 1},
                                           lvds_relink_row{"loaden_beside_output_clock_3", 3, true, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(helix_gen6_post_flow, the_merge_log_lines_name_iopll_merges_only) {
  CDB_ATOM_NODE* a = pll("a", {0});
  CDB_ATOM_NODE* b = pll("b", {0});
  HELIX_GEN6& m = ready();
  FPP_LOCATION* site = dev().fpp.get_locations(sym("IOPLL")).front();
  design.place(cell(a), site);
  design.place(cell(b), site);
  LOGDB_DATABASE::get_database()->add_entry({LOGDB_KIND_MERGE, "LVDS", "ser_x", "ser_y"});
  LOGDB_DATABASE::get_database()->add_entry({LOGDB_KIND_MERGE + 1, "IOPLL", "p", "q"});
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  host::msg::clear();
  EXPECT_TRUE(m.merge_plls());
  EXPECT_THAT(debug_texts(), ElementsAre("Log DB has 3 entries", "PLL merging absorbed b into a"));
}

TEST_F(helix_gen6_post_flow, merge_needs_the_log_database) {
  HELIX_GEN6& m = ready();
  LOGDB_DATABASE::close();
  const auto e = test::expect_internal_error([&] { m.merge_plls(); });
  EXPECT_EQ(e.text, "log_db");
}

// Zero-delay-buffer IOPLLs: the feedback pin's cluster picks the input select.
class helix_gen6_zdb : public helix_gen6_post {
 protected:
  // A site whose feedback input is reached from clusters fb0, fb1 and fb2; an IOPLL in
  // feedback mode `mode` fed back from pin "fb", placed at the site with its pin at
  // cluster `at`.
  CDB_ATOM_NODE* placed_zdb_pll(int mode, int at, bool fed_back = true) {
    return placed_zdb_plls({{mode, at}}, fed_back).front();
  }
  // The same with an IOPLL for each {mode, at}, all at the site; IOPLL i > 0 is "zdb_<i>",
  // fed back from pin "fb_<i>".
  std::vector<CDB_ATOM_NODE*> placed_zdb_plls(const std::vector<std::pair<int, int>>& plls, bool fed_back = true) {
    periph::device_builder d(dev());
    const int bank = d.io_bank("bank");
    const int site = d.iopll_site("site", 0, 0);
    std::vector<periph::io_cluster> clusters;
    for (int i = 0; i < 3; ++i) {
      clusters.push_back(d.io_cluster_at("fb" + std::to_string(i), bank));
      d.dedicated_feedback(site, clusters.back());
    }
    const auto suffix = [](std::size_t i) { return i == 0 ? std::string() : "_" + std::to_string(i); };
    std::vector<CDB_ATOM_NODE*> atoms;
    for (std::size_t i = 0; i < plls.size(); ++i) {
      atoms.push_back(pll("zdb" + suffix(i), {0}, plls[i].first));
      const periph::pin fb = build().input_pin("fb" + suffix(i));
      if (fed_back) periph::design_builder::feedback(atoms.back(), fb.buffer);
    }
    periph::create_io_cells(design, netlist());
    designed();
    for (std::size_t i = 0; i < plls.size(); ++i) {
      design.place(cell(atoms[i]), dev().fpp.get_location_by_payload(static_cast<unsigned>(site)));
      FPP_CELL* pin = design.cell_with_payload(netlist().find_atom("fb" + suffix(i) + "_ibuf")->get_id())->parent();
      design.place(pin, clusters[static_cast<std::size_t>(plls[i].second)].location);
    }
    return atoms;
  }
  static int zdb_select(const CDB_ATOM_NODE* atom) {
    int v = -1;
    return cga_current_interface()->get_enum_data(atom, k_attr_zdb_input_select, &v) ? v : -1;
  }
};

TEST_F(helix_gen6_zdb, family_15_leaves_the_select) {
  CDB_ATOM_NODE* atom = placed_zdb_pll(2, 1);
  EXPECT_TRUE(module->set_zdb_feedback_inputs());
  EXPECT_EQ(zdb_select(atom), -1);
}

struct zdb_row {
  int mode;
  int at;
  int expected;
};
void PrintTo(const zdb_row& c, std::ostream* os) { *os << "mode_" << c.mode << "_pin_in_cluster_" << c.at; }

class helix_gen6_zdb_rows : public helix_gen6_zdb, public ::testing::WithParamInterface<zdb_row> {};

TEST_P(helix_gen6_zdb_rows, family_28_selects_the_feedback_cluster) {
  use_family(28);
  CDB_ATOM_NODE* atom = placed_zdb_pll(GetParam().mode, GetParam().at);
  EXPECT_TRUE(module->set_zdb_feedback_inputs());
  EXPECT_EQ(zdb_select(atom), GetParam().expected);
}

// Feedback modes 2 and 3 take the select from the cluster's place in the fan-in: 0 for the
// first, 1 for any later one; other modes keep it unset.
INSTANTIATE_TEST_SUITE_P(rows, helix_gen6_zdb_rows,
                         ::testing::Values(zdb_row{2, 1, 1}, zdb_row{3, 0, 0}, zdb_row{1, 1, -1}, zdb_row{2, 2, 1}),
                         ::testing::PrintToStringParamName());

struct zdb_family {
  int family;
  int expected;
};
void PrintTo(const zdb_family& c, std::ostream* os) { *os << "family_" << c.family; }

class helix_gen6_zdb_families : public helix_gen6_zdb, public ::testing::WithParamInterface<zdb_family> {};

TEST_P(helix_gen6_zdb_families, only_some_families_select_the_feedback_cluster) {
  use_family(GetParam().family);
  CDB_ATOM_NODE* atom = placed_zdb_pll(2, 1);
  EXPECT_TRUE(module->set_zdb_feedback_inputs());
  EXPECT_EQ(zdb_select(atom), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(families, helix_gen6_zdb_families,
                         ::testing::Values(zdb_family{29, 1}, zdb_family{52, 1}, zdb_family{54, -1},
                                           zdb_family{44, -1}),
                         ::testing::PrintToStringParamName());

// Each IOPLL placed at the site takes the select of its own pin's cluster.
TEST_F(helix_gen6_zdb, each_iopll_at_the_site_selects_its_own_cluster) {
  use_family(28);
  const std::vector<CDB_ATOM_NODE*> atoms = placed_zdb_plls({{2, 2}, {3, 0}});
  EXPECT_TRUE(module->set_zdb_feedback_inputs());
  EXPECT_EQ(zdb_select(atoms[0]), 1);
  EXPECT_EQ(zdb_select(atoms[1]), 0);
}

TEST_F(helix_gen6_zdb, feedback_pin_must_sit_in_a_fanin_cluster) {
  use_family(28);
  placed_zdb_pll(2, 0);
  FPP_CELL* pin = design.cell_with_payload(netlist().find_atom("fb_ibuf")->get_id())->parent();
  design.place(pin, nullptr);
  const auto e = test::expect_internal_error([&] { module->set_zdb_feedback_inputs(); });
  EXPECT_EQ(e.text, "found_zdb_input");
}

// An IOPLL with a compensation mode but no feedback mode gets through the design model of
// family 28 (it drives no extclk pin), and is refused once placed.
TEST_F(helix_gen6_zdb, a_placed_iopll_needs_its_feedback_mode) {
  use_family(28);
  CDB_ATOM_NODE* odd = host::netlist_builder(netlist()).atom("odd", "IOPLL");
  cga_current_interface()->set_enum_data(odd, CGA_ENUM_PLL_COMPENSATION_MODE, 1);
  const CDB_ATOM_NODE* zdb = placed_zdb_pll(2, 0);
  design.place(cell(odd), cell(zdb)->location());
  const auto e = test::expect_internal_error([&] { module->set_zdb_feedback_inputs(); });
  EXPECT_EQ(e.text, "cga_current_interface()->get_enum_data( iopll_atom, CGA_ENUM_IOPLL_FEEDBACK, &compensation_mode)");
}

TEST_F(helix_gen6_zdb, zdb_pll_needs_exactly_one_feedback_link) {
  use_family(28);
  placed_zdb_pll(3, 0, false);
  const auto e = test::expect_internal_error([&] { module->set_zdb_feedback_inputs(); });
  EXPECT_EQ(e.text, "zdb_io_links.size() == 1");
}

}  // namespace
