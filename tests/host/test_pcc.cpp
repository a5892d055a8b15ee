// The periphery placement core stand-in: translator, module services, registry, rotators,
// merge groups, the atom modification utility and the periphery builders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"
#include "host/samples/periph_builder.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
namespace periph = host::periph;

// Collects location names in list order so ElementsAre can compare them.
std::vector<std::string> names(const std::vector<FPP_LOCATION*>& list) {
  std::vector<std::string> out;
  for (auto* l : list) out.push_back(l->name());
  return out;
}

class pcc_translator : public test::host_test {};

TEST_F(pcc_translator, default_symbols_and_registrations) {
  PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  // The translator is one shared instance, so each test clears registrations at the start and
  // again at the end to keep other tests' names out.
  t.clear_registrations();
  const FPP_SYMBOL iopll = t.symbol(DEV_ELEMENT_IOPLL);
  EXPECT_STREQ(iopll.cname(), "IOPLL");
  // The counter element has no default symbol, so the answer is null.
  EXPECT_TRUE(t.symbol(DEV_ELEMENT_IOPLL_COUNTER).is_null());
  // With nothing registered, port symbols are generated as DB_IPORT_<type>[<index>] or
  // DB_OPORT_<type>[<index>].
  EXPECT_STREQ(t.iport_symbol(3164, 2).cname(), "DB_IPORT_3164[2]");
  EXPECT_STREQ(t.oport_symbol(14856, 0).cname(), "DB_OPORT_14856[0]");
  // An unregistered port answers with its element symbol paired with its generated port symbol.
  EXPECT_EQ(t.iport_enum_to_symbol(iopll, 3164, 1), std::pair(iopll, t.iport_symbol(3164, 1)));
  EXPECT_EQ(t.iport_location_symbols(DEV_ELEMENT_IOPLL, 14272, 0), std::pair(iopll, t.iport_symbol(14272, 0)));

  // Null symbols declare the port with its defaults; others override.
  t.add_iport_symbols(DEV_ELEMENT_IOPLL, 14272, FPP_NULL, FPP_NULL, 0);
  // Both symbols were null, so the answer is still the default pair, yet the call still counts as
  // a registration (see the count of two below).
  EXPECT_EQ(t.iport_enum_to_symbol(iopll, 14272, 0), std::pair(iopll, t.iport_symbol(14272, 0)));
  const FPP_SYMBOL cluster = FPP_SYMBOL::use("IO_CLUSTER");
  const FPP_SYMBOL cascade = FPP_SYMBOL::use("CASCADE_IN");
  t.add_iport_symbols(DEV_ELEMENT_IOPLL, 14261, cluster, cascade, 0);
  // With both symbols given, they replace the element and port symbols in both lookups.
  EXPECT_EQ(t.iport_enum_to_symbol(iopll, 14261, 0), std::pair(cluster, cascade));
  EXPECT_EQ(t.iport_location_symbols(DEV_ELEMENT_IOPLL, 14261, 0), std::pair(cluster, cascade));
  // One registration per distinct port: 14272 and 14261.
  EXPECT_EQ(t.registrations().size(), 2u);
  // A module made again registers its ports again: the port keeps its place, the latest
  // symbols answer.
  t.add_iport_symbols(DEV_ELEMENT_IOPLL, 14272, cascade, FPP_NULL, 0);
  using reg = PCC_TRANSLATOR::registration;
  // Registering 14272 again replaced its entry in place: it is still first, now with cascade, and
  // the count stays two.
  EXPECT_THAT(t.registrations(), ElementsAre(reg{true, DEV_ELEMENT_IOPLL, 14272, cascade, FPP_NULL, 0},
                                             reg{true, DEV_ELEMENT_IOPLL, 14261, cluster, cascade, 0}));
  // The non-null cascade replaces the element symbol, and the null second symbol still falls back
  // to the generated port name.
  EXPECT_EQ(t.iport_location_symbols(DEV_ELEMENT_IOPLL, 14272, 0), std::pair(cascade, t.iport_symbol(14272, 0)));
  t.clear_registrations();
}

TEST_F(pcc_translator, module_names_win_until_cleared) {
  PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  t.clear_registrations();
  const FPP_SYMBOL group = FPP_SYMBOL::use("REFCLK_GROUP");
  // With no override, the text is the symbol's own text, and FPP_NULL gives the empty string.
  EXPECT_EQ(t.location_type_text(group), "REFCLK_GROUP");
  EXPECT_EQ(t.location_type_text(FPP_NULL), "");
  t.add_element_symbol(DEV_ELEMENT_IOPLL, FPP_SYMBOL::use("A"));
  t.add_element_symbol(DEV_ELEMENT_IOPLL, FPP_SYMBOL::use("B"));
  t.add_oport_symbol(388, 0, FPP_SYMBOL::use("CLKOUT"));
  t.set_location_type_text(group, "network");
  // The later element name replaces the earlier one instead of adding to it.
  EXPECT_STREQ(t.symbol(DEV_ELEMENT_IOPLL).cname(), "B");
  EXPECT_STREQ(t.oport_symbol(388, 0).cname(), "CLKOUT");
  EXPECT_STREQ(t.oport_symbol(388, 1).cname(), "DB_OPORT_388[1]");  // one index only
  EXPECT_EQ(t.location_type_text(group), "network");
  t.clear_registrations();
  // Clearing brings back all three defaults: element symbol, generated port name and location type
  // text.
  EXPECT_STREQ(t.symbol(DEV_ELEMENT_IOPLL).cname(), "IOPLL");
  EXPECT_STREQ(t.oport_symbol(388, 0).cname(), "DB_OPORT_388[0]");
  EXPECT_EQ(t.location_type_text(group), "REFCLK_GROUP");
}

// Answers are kept per port and element symbol: each later name or registration is seen.
TEST_F(pcc_translator, answers_asked_before_follow_later_names) {
  // Every query below repeats an earlier one after a single change, so a remembered answer that
  // did not follow the change would fail.
  PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  t.clear_registrations();
  const FPP_SYMBOL iopll = t.symbol(DEV_ELEMENT_IOPLL);
  const FPP_SYMBOL a = FPP_SYMBOL::use("A");
  const FPP_SYMBOL clkout = FPP_SYMBOL::use("CLKOUT");
  const FPP_SYMBOL cluster = FPP_SYMBOL::use("IO_CLUSTER");
  EXPECT_EQ(t.oport_location_symbols(DEV_ELEMENT_IOPLL, 388, 0), std::pair(iopll, t.oport_symbol(388, 0)));
  EXPECT_EQ(t.oport_enum_to_symbol(a, 388, 1), std::pair(a, t.oport_symbol(388, 1)));  // "A" names no element

  t.add_element_symbol(DEV_ELEMENT_IOPLL, a);
  // a is now IOPLL's element symbol, so it replaces IOPLL as the first part.
  EXPECT_EQ(t.oport_location_symbols(DEV_ELEMENT_IOPLL, 388, 0), std::pair(a, t.oport_symbol(388, 0)));
  t.add_oport_symbol(388, 0, clkout);
  // Naming output 388 index 0 changes only the second part.
  EXPECT_EQ(t.oport_location_symbols(DEV_ELEMENT_IOPLL, 388, 0), std::pair(a, clkout));
  EXPECT_EQ(t.oport_enum_to_symbol(a, 388, 1), std::pair(a, t.oport_symbol(388, 1)));  // no registration names "A"
  t.add_oport_symbols(DEV_ELEMENT_IOPLL, 388, cluster, FPP_NULL, 1);
  // a is IOPLL's symbol since the add_element_symbol above, so this IOPLL registration now answers
  // a query by a: cluster replaces a, and the null port symbol falls back to the generated name.
  EXPECT_EQ(t.oport_enum_to_symbol(a, 388, 1), std::pair(cluster, t.oport_symbol(388, 1)));
  // The same registration again changes nothing.
  t.add_oport_symbols(DEV_ELEMENT_IOPLL, 388, cluster, FPP_NULL, 1);
  EXPECT_EQ(t.oport_enum_to_symbol(a, 388, 1), std::pair(cluster, t.oport_symbol(388, 1)));

  t.clear_registrations();
  // After clearing, a names no element again and both queries return the defaults.
  EXPECT_EQ(t.oport_location_symbols(DEV_ELEMENT_IOPLL, 388, 0), std::pair(iopll, t.oport_symbol(388, 0)));
  EXPECT_EQ(t.oport_enum_to_symbol(a, 388, 1), std::pair(a, t.oport_symbol(388, 1)));
}

TEST_F(pcc_translator, atom_type_symbols_are_the_type_texts) {
  EXPECT_STREQ(PCC_TRANSLATOR::get().atom_type_symbol(KSYM::use(ksym_ns::ATOM_TYPE, "IOPLL")).cname(), "IOPLL");
  // A null KSYM maps to a null symbol.
  EXPECT_TRUE(PCC_TRANSLATOR::get().atom_type_symbol(KSYM()).is_null());
}

// A module of the tests: the base's services, reachable.
class probe_module : public PCC_MODULE {
 public:
  const std::string& name() const override {
    static const std::string n = "PROBE";
    return n;
  }
  // Each overridden operation appends its name to log, so the order in which the registry calls
  // them can be checked.
  bool create_device() override {
    log.push_back("create_device");
    return true;
  }
  bool create_design() override {
    log.push_back("create_design");
    // Reports failure when fail_design is set, after logging the call.
    return !fail_design;
  }
  // A module set not required still runs when the environment requires all modules; the registry
  // test uses this to switch b on.
  bool is_required() override { return required || PCC_ENV::get().require_all_modules(); }
  using PCC_MODULE::collect_res_in_fanin_by_port_type;
  using PCC_MODULE::collect_res_in_fanout_by_port_type;
  using PCC_MODULE::create_location;
  using PCC_MODULE::create_location_recursively;
  using PCC_MODULE::get_blk_output_re_gids;
  using PCC_MODULE::get_block_gid_from_re_gid;
  using PCC_MODULE::get_gid_from_fpp_location;
  using PCC_MODULE::merge_atoms_with_custom_checker;
  // m_family is set by the base; the module test expects the current device's family, 15.
  int family() const { return m_family; }
  // Names of the overridden operations, in call order.
  std::vector<std::string> log;
  bool required = true;
  bool fail_design = false;
};

class pcc_module : public ::testing::Test {
 protected:
  // The device is made current before any module is built, because a module takes its family from
  // it.
  void SetUp() override { periph::make_current(device); }
  void TearDown() override {
    // Modules and flow state are shared by all modules, so they are dropped after each test.
    PCC_ENV::get().clear_modules();
    PERIPH_FLOW_ENV::get().clear();
  }
  periph::device device{15};
  // Bound to device's netlist; device is declared first, so it is built before this reference is
  // taken.
  CDB_ATOM_NETLIST& netlist = device.netlist();
  FPP_DESIGN design;
};

TEST_F(pcc_module, takes_the_flow_environment_and_builds_locations) {
  periph::device_builder b(device);
  const periph::io_cluster pin = b.io_cluster_at("PIN_A1");
  const int site = b.iopll_site("IOPLL_X0_Y1", 0, 1);
  b.dedicated_refclk(site, 2, pin, 3);

  probe_module m;
  EXPECT_EQ(m.family(), 15);
  // A module needs its device set before it can create locations or walk routing.
  m.set_device(&device.fpp);
  // Builds the site's location and its sub-locations, but only those whose element has a placement
  // type.
  FPP_LOCATION* loc = m.create_location_recursively(site);
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(m.get_gid_from_fpp_location(loc), site);
  EXPECT_STREQ(loc->type().cname(), "IOPLL");
  // The counter sub-block has no placement type, so only the refclk select gets one.
  EXPECT_THAT(names(loc->children()), ElementsAre("IOPLL_X0_Y1_refclk_select"));
  // An illegal global id yields no location, and a null location maps back to the illegal id.
  EXPECT_EQ(m.create_location(DEV_ILLEGAL_GLOBAL_ID), nullptr);
  EXPECT_EQ(m.get_gid_from_fpp_location(nullptr), DEV_ILLEGAL_GLOBAL_ID);

  const int port = device.place.input_port_elements(site, 3164)[2];
  std::vector<int> found;
  // The fan-in search from that port must find exactly one routing element, which maps back to
  // both the pin's ibuf and its cluster.
  m.collect_res_in_fanin_by_port_type(port, DEV_ELEMENT_RE_FANIN, 5, found, DEV_ELEMENT_IO_IBUF, 114);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(m.get_block_gid_from_re_gid(found[0], DEV_ELEMENT_IO_IBUF), pin.ibuf);
  EXPECT_EQ(m.get_block_gid_from_re_gid(found[0], DEV_ELEMENT_IO_CLUSTER), pin.cluster);
  // The site has two output elements of type 14856.
  EXPECT_EQ(m.get_blk_output_re_gids(site, 14856).size(), 2u);
}

TEST_F(pcc_module, cells_carry_their_atom) {
  probe_module m;
  CDB_ATOM_NODE* pll = periph::design_builder(netlist).iopll("pll_a");
  // create_cell needs a design; without one it raises an internal error naming that check.
  EXPECT_EQ(test::expect_internal_error([&] { m.create_cell(FPP_SYMBOL::use("IOPLL"), pll); }).text, "m_fpp_design != nullptr");
  m.set_design(&design);
  FPP_CELL* group = m.create_cell(FPP_SYMBOL::use("GROUP"), std::string("grp"));
  // A cell made for an atom carries the atom's id as payload and its name, takes the given parent,
  // and the atom becomes findable in the flow environment.
  FPP_CELL* cell = m.create_cell(m.get_atom_symbol(pll), pll, group);
  EXPECT_EQ(cell->payload(), pll->get_id());
  EXPECT_EQ(cell->name(), "pll_a");
  EXPECT_EQ(cell->parent(), group);
  EXPECT_EQ(design.cell_with_payload(pll->get_id()), cell);
  EXPECT_EQ(PERIPH_FLOW_ENV::get().find_atom(pll->get_id()), pll);
  std::vector<FPP_CELL*> non_atom;
  // Only the group cell has no atom behind it.
  m.get_non_atom_cells(non_atom);
  EXPECT_THAT(non_atom, ElementsAre(group));
}

TEST_F(pcc_module, registry_owns_modules_and_runs_operations_in_the_host_order) {
  auto* a = new probe_module;
  auto* b = new probe_module;
  b->required = false;
  // Both modules are handed to the registry with new and never deleted here; TearDown's
  // clear_modules drops them.
  PCC_ENV::get().register_module(a);
  PCC_ENV::get().register_module(b);
  // The second module registered gets id 1.
  EXPECT_EQ(b->id(), 1);
  FPP_DESIGN d;
  EXPECT_TRUE(PCC_ENV::get().run_model_operations(device.fpp, d));
  // Only a ran: b is not required. The log prefixes each operation with the module name, and the
  // alter steps, which probe_module does not override, are logged between the create steps.
  EXPECT_THAT(PCC_ENV::get().operation_log(),
              ElementsAre("PROBE::create_device", "PROBE::alter_device", "PROBE::create_design", "PROBE::alter_design"));
  EXPECT_TRUE(b->log.empty());
  EXPECT_EQ(a->fpp_device(), &device.fpp);

  PCC_ENV::get().set_require_all_modules(true);
  b->fail_design = true;
  // With all modules required, b runs; its create_design fails, and that fails the whole run.
  EXPECT_FALSE(PCC_ENV::get().run_model_operations(device.fpp, d));
  EXPECT_THAT(b->log, ElementsAre("create_device", "create_design"));  // alter_design never ran
  PCC_ENV::get().set_require_all_modules(false);
  // Registering a module a second time is an internal error of module PCC.
  EXPECT_EQ(test::expect_internal_error([&] { PCC_ENV::get().register_module(a); }).module, "PCC");
}

// Records every rotation callback; cleared right before the rotations so that only their calls
// appear.
std::vector<std::string> g_rotations;
void on_input(const AMM_CONNECTION& o, const AMM_CONNECTION& n) {
  // Records the destination index before and after, as "old->new".
  g_rotations.push_back(std::to_string(o.dst_index) + "->" + std::to_string(n.dst_index));
}
void on_output(const AMM_CONNECTION& o, const AMM_CONNECTION& n, const AMM_CONNECTION&,
               const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows, AMM_ATOM_MOD_UTILITY&) {
  // Records the source indexes, the first table row's prefix and the row count.
  g_rotations.push_back(std::to_string(o.src_index) + "->" + std::to_string(n.src_index) + " " + table[0].prefix +
                        " " + std::to_string(rows));
}

TEST_F(pcc_module, rotators_keep_what_they_were_given_and_call_back) {
  AMM_ATOM_MOD_UTILITY utility;
  FPP_LOCATION* site = device.fpp.create_location(FPP_SYMBOL::use("IOPLL"), 1, "site");
  FPP_RR_NODE* node = FPP_RR_NODE::create(site, FPP_SYMBOL::use("REFCLK"), false, true);
  // With no routing nodes there is nothing to rotate, and no rotator is made.
  EXPECT_EQ(PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(utility, {}, {site}, {}, on_input), nullptr);
  std::unique_ptr<PCC_PORT_ROTATION_UTIL> in(
      PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(utility, {node}, {site}, {{3164, 0}}, on_input));
  ASSERT_TRUE(in);
  EXPECT_TRUE(in->is_input());
  // One row, so the output callback is told 1 row, and its prefix shows in the record.
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO table[] = {{0, "output_clock_frequency_", ""}};
  std::unique_ptr<PCC_PORT_ROTATION_UTIL> out(
      PCC_PORT_ROTATION_UTIL::create_output_ports_rotator(utility, {node}, {site}, {{4550, 0}}, table, 1, on_output));
  ASSERT_TRUE(out);
  g_rotations.clear();
  AMM_CONNECTION old_c, new_c;
  old_c.dst_index = 0;
  new_c.dst_index = 2;
  // Moving input index 0 to 2 must reach on_input with both connections as given.
  in->rotate_input(old_c, new_c);
  old_c.src_index = 2;
  new_c.src_index = 5;
  out->rotate_output(old_c, new_c, {});
  EXPECT_THAT(g_rotations, ElementsAre("0->2", "2->5 output_clock_frequency_ 1"));
  EXPECT_TRUE(out->on_alter_design());
  // calls() lists only what was done to the rotator after creation, in order.
  EXPECT_THAT(out->calls(), ElementsAre("rotate_output", "on_alter_design"));
  // The rotator kind has a fixed symbol, SOURCE_ROTATOR.
  EXPECT_STREQ(PCC_PORT_ROTATION_UTIL::source_rotator().cname(), "SOURCE_ROTATOR");
}

// The live rotators stay in creation order whichever of them goes first.
TEST_F(pcc_module, live_rotators_keep_creation_order_as_they_go) {
  AMM_ATOM_MOD_UTILITY utility;
  FPP_LOCATION* site = device.fpp.create_location(FPP_SYMBOL::use("IOPLL"), 1, "site");
  FPP_RR_NODE* node = FPP_RR_NODE::create(site, FPP_SYMBOL::use("REFCLK"), false, true);
  std::vector<std::unique_ptr<PCC_PORT_ROTATION_UTIL>> made;
  for (int i = 0; i < 4; ++i)
    made.emplace_back(PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(utility, {node}, {site}, {{3164, i}}, on_input));
  // Each rotator is told apart by the index in its single (3164, i) port pair.
  const auto live_ports = [] {
    std::vector<int> out;
    for (const PCC_PORT_ROTATION_UTIL* r : PCC_PORT_ROTATION_UTIL::live()) out.push_back(r->ports().front().second);
    return out;
  };
  EXPECT_THAT(live_ports(), ElementsAre(0, 1, 2, 3));
  made[1].reset();  // from the middle
  // Destroying a rotator takes it off the live list at once; the others keep their order.
  EXPECT_THAT(live_ports(), ElementsAre(0, 2, 3));
  made[3].reset();  // the last
  made[0].reset();  // the first
  EXPECT_THAT(live_ports(), ElementsAre(2));
  made.emplace_back(PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(utility, {node}, {site}, {{3164, 9}}, on_input));
  // A rotator made later joins at the end, after the survivor 2.
  EXPECT_THAT(live_ports(), ElementsAre(2, 9));
  made.clear();
  // Destroying the last owners empties the live list.
  EXPECT_TRUE(PCC_PORT_ROTATION_UTIL::live().empty());
}

TEST_F(pcc_module, rotation_copies_counter_parameters_of_their_kind) {
  CDB_ATOM_NODE* pll = periph::design_builder(netlist).iopll("pll");
  host::netlist_builder::int_param(pll, "iopll_c_cnt_2_hi_div", 7);
  host::netlist_builder::text_param(pll, "output_clock_frequency_2", "100.0 MHz");
  host::netlist_builder::enum_param(pll, "iopll_c_cnt_2_in_src", "C_CNT_IN_SRC_PH_MUX_CLK");
  // Copies iopll_c_cnt_2_hi_div to iopll_c_cnt_5_hi_div, built as prefix + index + suffix, so
  // counter 5 gets the value 7.
  EXPECT_TRUE(PCC_PORT_ROTATION_UTIL::on_set_atom_cga_int_data(pll, "iopll_c_cnt_", "_hi_div", 2, 5));
  EXPECT_EQ(pll->get_int_param(host::atom_param_name("iopll_c_cnt_5_hi_div")), 7);
  EXPECT_TRUE(PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(pll, "output_clock_frequency_", "", 2, 5));
  EXPECT_EQ(pll->get_text_param(host::atom_param_name("output_clock_frequency_5")), "100.0 MHz");
  EXPECT_TRUE(PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(pll, "iopll_c_cnt_", "_in_src", 2, 5));
  // _hi_div is an int parameter, so the enum copy finds no source of its kind and returns false;
  // the bool copy fails the same way because no _bypass_en parameter exists.
  EXPECT_FALSE(PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(pll, "iopll_c_cnt_", "_hi_div", 2, 6));
  EXPECT_FALSE(PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bool_data(pll, "iopll_c_cnt_", "_bypass_en", 2, 5));
  // A failed copy writes nothing, so counter 6 has no hi_div.
  EXPECT_FALSE(pll->find_param(host::atom_param_name("iopll_c_cnt_6_hi_div")));
}

TEST_F(pcc_module, merge_groups_put_plls_sharing_a_refclk_and_settings_together) {
  periph::design_builder b(netlist);
  const periph::pin clk = b.input_pin("clk");
  const periph::pin other = b.input_pin("other");
  CDB_ATOM_NODE* a = b.iopll("a");
  CDB_ATOM_NODE* c = b.iopll("c");
  CDB_ATOM_NODE* d = b.iopll("d", 6);  // other settings
  CDB_ATOM_NODE* e = b.iopll("e");
  periph::design_builder::refclk(a, 0, clk.buffer);
  periph::design_builder::refclk(c, 0, clk.buffer);
  periph::design_builder::refclk(d, 0, clk.buffer);
  periph::design_builder::refclk(e, 0, other.buffer);

  CUT_TORRENTV_PLL_MERGE_LEGALITY checker;
  PCC_MERGE_ATOM_GROUPS groups("IOPLL", &checker, {DEV_ELEMENT_IOPLL});
  groups.add_atoms_from_design(&netlist);
  ASSERT_EQ(groups.groups().size(), 3u);
  // a and c share clk and the default settings; d (settings 6) and e (its own refclk) each stand
  // alone, which makes three groups.
  EXPECT_THAT(groups.groups()[0], ElementsAre(a, c));

  FPP_CELL* cell_c = design.create_cell(FPP_SYMBOL::use("IOPLL"), c->get_id(), "c");
  FPP_CELL* cell_e = design.create_cell(FPP_SYMBOL::use("IOPLL"), e->get_id(), "e");
  FPP_CELL* pin_cell = design.create_cell(FPP_SYMBOL::use("IO_CLUSTER"), FPP_NO_PAYLOAD, "clk");
  groups.add_requirement(cell_c, true);
  groups.add_requirement(cell_e, true);
  groups.add_requirement(pin_cell, true);
  // A cell takes the index of its atom's group: c joins a in group 0, and e, built last, is group
  // 2.
  EXPECT_EQ(cell_c->merge_group(), 0u);
  EXPECT_EQ(cell_e->merge_group(), 2u);
  // A cell with no atom payload gets no merge group.
  EXPECT_EQ(pin_cell->merge_group(), FPP_NO_MERGE_GROUP);
}

// A checker of another type is asked member by member; the stand-in's own rule groups through
// a hash. On interleaved keys, with atoms that merge with nothing among them, both give the
// same groups.
TEST_F(pcc_module, merge_groups_by_hash_are_the_first_fit_groups) {
  // A subclass is a checker of another type, so the groups ask it pair by pair, while the base
  // rule is grouped through its hash.
  struct forwarding_checker : CUT_TORRENTV_PLL_MERGE_LEGALITY {
    bool can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const override {
      return CUT_TORRENTV_PLL_MERGE_LEGALITY::can_merge(a, b);
    }
  };
  periph::design_builder b(netlist);
  const periph::pin clk[] = {b.input_pin("clk0"), b.input_pin("clk1")};
  // Twelve PLLs: every third (i % 3 == 2) has settings 6, every fourth (i % 4 == 3) has no refclk,
  // and the refclks alternate clk0/clk1. For example pll0 and pll4 share clk0 and settings 1 and
  // may merge, but pll2 has settings 6. A register per PLL adds atoms that are not IOPLLs.
  for (int i = 0; i < 12; ++i) {
    CDB_ATOM_NODE* pll = b.iopll("pll" + std::to_string(i), i % 3 == 2 ? 6 : 1);
    if (i % 4 != 3) periph::design_builder::refclk(pll, 0, clk[i % 2].buffer);
    b.core_register("reg" + std::to_string(i));
  }
  const CUT_TORRENTV_PLL_MERGE_LEGALITY rule;
  const forwarding_checker first_fit;
  PCC_MERGE_ATOM_GROUPS by_hash("IOPLL", &rule, {DEV_ELEMENT_IOPLL, DEV_ELEMENT_REFCLK_INPUT});
  PCC_MERGE_ATOM_GROUPS by_members("IOPLL", &first_fit, {DEV_ELEMENT_IOPLL, DEV_ELEMENT_REFCLK_INPUT});
  by_hash.add_atoms_from_design(&netlist);
  by_members.add_atoms_from_design(&netlist);
  EXPECT_EQ(by_hash.groups(), by_members.groups());
  // Some PLLs must have merged, or equal groups would prove little.
  EXPECT_LT(by_hash.groups().size(), 12u);
  // Registers are checked too, so both ways must agree on atoms that belong to no group.
  for (CDB_ATOM_NODE* atom : netlist.get_atoms())
    EXPECT_EQ(by_hash.group_of(atom->get_id()), by_members.group_of(atom->get_id())) << atom->get_name();
  // A second pass over the same design adds nothing.
  by_hash.add_atoms_from_design(&netlist);
  EXPECT_EQ(by_hash.groups(), by_members.groups());
}

TEST_F(pcc_module, merging_absorbs_alike_atoms_placed_together_and_logs_it) {
  periph::device_builder(device).iopll_site("IOPLL_X0_Y1", 0, 1);
  periph::design_builder b(netlist);
  const periph::pin clk = b.input_pin("clk");
  CDB_ATOM_NODE* a = b.iopll("a");
  CDB_ATOM_NODE* c = b.iopll("c");
  CDB_ATOM_NODE* d = b.iopll("d", 6);  // placed there too, but not alike
  for (CDB_ATOM_NODE* pll : {a, c, d}) periph::design_builder::refclk(pll, 0, clk.buffer);
  CDB_ATOM_NODE* load = b.core_register("load");
  // c's output 4550, index 2 per the edits below, drives load, so the merge has a fanout to move.
  const CDB_ATOM_ITERM* load_in = host::netlist_builder::wire(c, 4550, load, 1, 2, 0);

  probe_module m;
  m.set_device(&device.fpp);
  m.set_design(&design);
  FPP_LOCATION* site = m.create_location(device.place.blocks_of_element(DEV_ELEMENT_IOPLL)[0]);
  std::vector<FPP_CELL*> cells;
  for (CDB_ATOM_NODE* pll : {a, c, d}) {
    cells.push_back(m.create_cell(FPP_SYMBOL::use("IOPLL"), pll));
    // All three cells share one site; only alike atoms there can merge.
    design.place(cells.back(), site);
  }
  // The log database is opened so the merge log also reaches it, as compared below.
  LOGDB_DATABASE::open();
  PCC_LOGDB_MERGE_LOG log;
  // One atom is absorbed: c into a. d sits on the same site but has other settings.
  EXPECT_EQ(m.merge_atoms_with_custom_checker(FPP_SYMBOL::use("IOPLL"), nullptr, &log, nullptr, false), 1);
  EXPECT_EQ(netlist.find_atom("c"), nullptr);
  // c's load is now driven by a's output of the same type and index.
  EXPECT_EQ(load_in->get_driver(), a->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(4550), 2));
  EXPECT_THAT(site->cells(), ElementsAre(cells[0], cells[2]));
  // Entry fields: kind, cell type, the atom absorbed, then the atom kept.
  EXPECT_THAT(log.entries(), ElementsAre(LOGDB_ENTRY{LOGDB_KIND_MERGE, "IOPLL", "c", "a"}));
  EXPECT_EQ(LOGDB_DATABASE::get_database()->entries(), log.entries());
  EXPECT_THAT(m.atom_mod_utility().edits(),
              ElementsAre("move_oterm c.DB_OPORT_4550[2] -> a.DB_OPORT_4550[2] (options 0)", "remove_atom c (options 0, flags 0)"));
  LOGDB_DATABASE::close();
  // Closing drops the database, so none can be found afterwards.
  EXPECT_EQ(LOGDB_DATABASE::get_database(), nullptr);
  EXPECT_STREQ(DEV_ELEMENT_DESC::get(DEV_ELEMENT_IO_CLUSTER)->get_string_data(2), "IO CLUSTER");
}

TEST_F(pcc_module, named_attributes_are_the_parameters_of_their_name) {
  CDB_ATOM_NODE* pll = periph::design_builder(netlist).iopll("pll");
  host::netlist_builder::int_param(pll, "iopll_c3_out_en", 1);
  host::netlist_builder::enum_param(pll, "iopll_c_cnt_3_in_src", "SRC_A");
  host::netlist_builder::enum_param(pll, "iopll_c_cnt_4_in_src", "SRC_B");
  host::netlist_builder::text_param(pll, "phase_shift_3", "10 ps");
  CGA_INTERFACE& cga = *cga_current_interface();
  // The bool and int translators give the same enum for one name.
  const int out_en = CGA_BOOL_ENUM_TRANSLATOR::name_to_enum("iopll_c3_out_en");
  EXPECT_EQ(CGA_INT_ENUM_TRANSLATOR::name_to_enum("iopll_c3_out_en"), out_en);
  bool on = false;
  // The int parameter 1 reads as true through the bool accessor.
  EXPECT_TRUE(cga.get_bool_data(pll, out_en, &on));
  EXPECT_TRUE(on);
  // Counter 4 has no out_en parameter; the read fails.
  EXPECT_FALSE(cga.get_bool_data(pll, CGA_BOOL_ENUM_TRANSLATOR::name_to_enum("iopll_c4_out_en"), &on));

  int src = 0;
  ASSERT_TRUE(cga.get_enum_data(pll, CGA_ENUM_ENUM_TRANSLATOR::name_to_enum("iopll_c_cnt_3_in_src"), &src));
  // The value read from counter 3 is written to counter 4, which now holds SRC_A instead of SRC_B.
  EXPECT_TRUE(cga.set_enum_data(pll, CGA_ENUM_ENUM_TRANSLATOR::name_to_enum("iopll_c_cnt_4_in_src"), src));
  EXPECT_STREQ(pll->get_symbol_param(host::atom_param_name("iopll_c_cnt_4_in_src")).cname(), "SRC_A");

  BIG_TIME t;
  EXPECT_TRUE(cga.get_time_data(pll, CGA_TIME_ENUM_TRANSLATOR::name_to_enum("phase_shift_3"), &t));
  EXPECT_EQ(t, BIG_TIME{std::string("10 ps")});
  // An enum parameter does not read as a time.
  EXPECT_FALSE(cga.get_time_data(pll, CGA_TIME_ENUM_TRANSLATOR::name_to_enum("iopll_c_cnt_3_in_src"), &t));
  // phase_shift_4 did not exist; writing the time 5 creates it, and it reads back as the int 5.
  EXPECT_TRUE(cga.set_time_data(pll, CGA_TIME_ENUM_TRANSLATOR::name_to_enum("phase_shift_4"), BIG_TIME{std::int64_t{5}}));
  EXPECT_EQ(pll->get_int_param(host::atom_param_name("phase_shift_4")), 5);
}

TEST_F(pcc_module, atom_edits_change_the_netlist_and_are_recorded) {
  periph::design_builder b(netlist);
  CDB_ATOM_NODE* pll = b.iopll("pll");
  const periph::pin out = b.output_pin("out");
  periph::design_builder::extclk(pll, 0, out.buffer);
  AMM_ATOM_MOD_UTILITY utility;

  // The new LCELL lands in the same netlist as out.buffer, which it is made beside.
  CDB_ATOM_NODE* lut = utility.create_atom_beside(CDB_ATOM_TYPE_LCELL, 9, out.buffer, "lcell_0");
  EXPECT_TRUE(cdb_is_lcell(lut));
  EXPECT_EQ(lut->get_parent_netlist(), &netlist);
  utility.set_lut_mask(lut, 0xAAAA, 6);
  // Moving pll's output 14856[0] to the LUT's output 114[0] hands over its fanout: out.buffer's
  // input 9 is now driven by the LUT.
  utility.move_oterm(pll, 14856, 0, lut, 114, 0, 0);
  EXPECT_EQ(out.buffer->get_input_term_by_type(DB_INPUT_PORT_TYPE(9), 0)->get_driver()->get_atom(), lut);
  utility.connect({pll, 14856, 0, lut, 12, 0});
  utility.rename_oterm(nullptr, lut, 114, 0, "lcell_0~out");
  EXPECT_EQ(AMM_ATOM_MOD_UTILITY::oterm_instance_name(lut->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(114), 0)),
            "lcell_0~out");
  utility.disconnect_iterm(lut->get_input_term_by_type(DB_INPUT_PORT_TYPE(12), 0), false);
  utility.remove_atom(lut, 0, 0);
  EXPECT_EQ(netlist.find_atom("lcell_0"), nullptr);
  // Removing the LUT also leaves the input it drove unconnected.
  EXPECT_FALSE(out.buffer->get_input_term_by_type(DB_INPUT_PORT_TYPE(9), 0)->is_connected());
  // Every call is recorded in order, with the LUT mask shown in hex.
  EXPECT_THAT(utility.edits(),
              ElementsAre("create_atom LCELL 9 lcell_0 in top", "set_lut_mask lcell_0 0xaaaa 6",
                          "move_oterm pll.DB_OPORT_14856[0] -> lcell_0.DB_OPORT_114[0] (options 0)",
                          "connect pll.DB_OPORT_14856[0] -> lcell_0.DB_IPORT_12[0]",
                          "rename_oterm lcell_0.DB_OPORT_114[0] lcell_0~out",
                          "disconnect_iterm lcell_0 DB_IPORT_12[0]", "remove_atom lcell_0 (options 0, flags 0)"));
}

// A copy is named for its original's owner and kind, so copies of one atom, copies of a
// copy and copies of atoms named by the user all read "<owner>~<kind>_Duplicate_<k>".
TEST_F(pcc_module, duplicates_are_named_for_the_owner_and_kind_of_their_original) {
  host::netlist_builder b(netlist);
  AMM_ATOM_MOD_UTILITY utility;
  // Owner and kind are the parts before and after the last ~; a name without ~ such as clk_in is
  // the owner itself, and the kind comes from the atom type, so the LCELL x~y~lut copies as
  // x~y~lcell.
  CDB_ATOM_NODE* made = b.atom("p1~refclk", "REFCLK_INPUT");
  CDB_ATOM_NODE* named = b.atom("clk_in", "REFCLK_INPUT");
  CDB_ATOM_NODE* lut = b.atom("x~y~lut", "LCELL");
  (void)b.atom("clk_in~refclk_Duplicate_2", "REFCLK_INPUT");  // the name is taken
  struct duplicate_case {
    CDB_ATOM_NODE* original;
    const char* name;
  };
  std::vector<CDB_ATOM_NODE*> copies;
  for (const duplicate_case& c : {duplicate_case{made, "p1~refclk_Duplicate_1"},
                                  duplicate_case{made, "p1~refclk_Duplicate_2"},
                                  duplicate_case{named, "clk_in~refclk_Duplicate_1"},
                                  duplicate_case{named, "clk_in~refclk_Duplicate_3"},
                                  duplicate_case{lut, "x~y~lcell_Duplicate_1"}}) {
    CDB_ATOM_NODE* copy = utility.duplicate_atom(c.original);
    // clk_in's second copy skips _Duplicate_2, which is already taken, and becomes _Duplicate_3.
    EXPECT_EQ(copy->get_name(), c.name);
    EXPECT_EQ(netlist.find_atom(c.name), copy);
    EXPECT_EQ(copy->get_atom_type(), c.original->get_atom_type());
    copies.push_back(copy);
  }
  // A copy of a copy is named after the first owner and kind, and takes the next free number, 3.
  EXPECT_EQ(utility.duplicate_atom(copies.front())->get_name(), "p1~refclk_Duplicate_3");
  EXPECT_EQ(utility.edits().back(), "duplicate_atom p1~refclk_Duplicate_1 as p1~refclk_Duplicate_3");
}

TEST_F(pcc_module, attributes_live_with_the_atom) {
  // iopll's extra arguments become the compensation mode 7 and the feedback 3 read below.
  CDB_ATOM_NODE* pll = periph::design_builder(netlist).iopll("pll", 7, 3);
  int mode = 0;
  EXPECT_TRUE(cga_current_interface()->get_enum_data(pll, CGA_ENUM_PLL_COMPENSATION_MODE, &mode));
  EXPECT_EQ(mode, 7);
  EXPECT_TRUE(cga_current_interface()->get_enum_data(pll, CGA_ENUM_IOPLL_FEEDBACK, &mode));
  EXPECT_EQ(mode, 3);
  bool on = true;
  // Attribute 647 is absent: the read fails and leaves on as it was.
  EXPECT_FALSE(cga_current_interface()->get_bool_data(pll, 647, &on));
  EXPECT_TRUE(on);
}

// The sample placer puts a cell at a location of its own type when one has the name, else at
// the first location of that name; a refclk group is the one over exactly the named inputs.
TEST_F(pcc_module, sample_placer_finds_locations_of_the_cell_type_first) {
  const FPP_SYMBOL iopll = FPP_SYMBOL::use("IOPLL");
  const FPP_SYMBOL input = FPP_SYMBOL::use("REFCLK_INPUT");
  const FPP_SYMBOL group = FPP_SYMBOL::use("REFCLK_GROUP");
  FPP_LOCATION* other = device.fpp.create_location(FPP_SYMBOL::use("TILE_CTRL"), FPP_NO_PAYLOAD, "X");
  FPP_LOCATION* site = device.fpp.create_location(iopll, FPP_NO_PAYLOAD, "X");
  FPP_LOCATION* a = device.fpp.create_location(input, FPP_NO_PAYLOAD, "A");
  FPP_LOCATION* b = device.fpp.create_location(input, FPP_NO_PAYLOAD, "B");
  FPP_LOCATION* just_a = device.fpp.create_location(group, FPP_NO_PAYLOAD, "G1");
  just_a->add_member(a);
  FPP_LOCATION* a_and_b = device.fpp.create_location(group, FPP_NO_PAYLOAD, "G2");
  a_and_b->add_member(a);
  a_and_b->add_member(b);
  FPP_CELL* pll = design.create_cell(iopll, FPP_NO_PAYLOAD, "pll");
  FPP_CELL* lcell = design.create_cell(FPP_SYMBOL::use("LCELL"), FPP_NO_PAYLOAD, "lcell");

  const periph::placement_index at(device, design);
  // Two locations are named X; the pll goes to the IOPLL one, which matches its cell type.
  EXPECT_EQ(at.place_if_modelled("pll", "X"), pll);
  EXPECT_EQ(pll->location(), site);
  EXPECT_EQ(at.place_if_modelled("lcell", "X"), lcell);
  // No LCELL location is named X, so the first X location made, the TILE_CTRL one, is taken.
  EXPECT_EQ(lcell->location(), other);
  EXPECT_EQ(at.place_if_modelled("pll", "nowhere"), nullptr);
  EXPECT_EQ(at.place_if_modelled("nobody", "X"), nullptr);
  // G2 also holds A but holds B too; only a group over exactly the named inputs matches.
  EXPECT_EQ(at.refclk_group({"A"}), just_a);
  EXPECT_EQ(at.refclk_group({"A", "B"}), a_and_b);
}

TEST(periph_builder, sample_device_and_design_have_the_documented_shape) {
  periph::device device{15};
  periph::build_sample_device(device);
  // The sample device has four IOPLL blocks and five IO clusters, with all five pads under the
  // first bank.
  EXPECT_EQ(device.place.blocks_of_element(DEV_ELEMENT_IOPLL).size(), 4u);
  EXPECT_THAT(names(device.fpp.get_locations(FPP_SYMBOL::use("IO_CLUSTER"))),
              ElementsAre("PIN_A1", "PIN_A2", "PIN_A3", "PIN_A4", "PIN_A5"));
  FPP_LOCATION* bank = device.fpp.get_locations(FPP_SYMBOL::use("IO_BANK")).at(0);
  EXPECT_EQ(bank->descendants(FPP_SYMBOL::use("IO_PAD")).size(), 5u);
  // The third IOPLL block is disabled in the die.
  EXPECT_FALSE(device.die().is_global_id_enabled(device.place.blocks_of_element(DEV_ELEMENT_IOPLL)[2]));

  CDB_ATOM_NETLIST& netlist = device.netlist();
  periph::build_sample_design(netlist);
  FPP_DESIGN design;
  periph::create_io_cells(design, netlist);
  std::vector<std::string> clusters;
  for (FPP_CELL* c : design.cells_of_type(FPP_SYMBOL::use("IO_CLUSTER"))) clusters.push_back(c->name());
  // create_io_cells makes one cluster cell per sample pin, in this order.
  EXPECT_THAT(clusters, ElementsAre("clk_a", "clk_b", "fb_a", "ext_a"));
  const FPP_CELL* ibuf = design.cell_with_payload(netlist.find_atom("clk_a_ibuf")->get_id());
  ASSERT_NE(ibuf, nullptr);
  // Buffer cells are nested under their pin's cluster cell.
  EXPECT_EQ(ibuf->parent()->name(), "clk_a");
  int plls = 0;
  // cdb_is_iopll's result adds as 0 or 1, so plls counts the IOPLL atoms.
  for (CDB_ATOM_NODE* atom : netlist.get_atoms()) plls += cdb_is_iopll(atom);
  EXPECT_EQ(plls, 4);
}

}  // namespace
