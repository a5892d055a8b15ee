// HELIX_LCELL: one tie-off LCELL per partition before placement, split per clock sector
// after placement, with the shared LCELLs left without fan-out removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "periph/helix/helix_gen9_fixture.h"
#include "host/netlist/cut_atom_util.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_lcell.h"
#include "periph/helix/promotion_rules.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A design of IOPLLs in partitions (black boxes), their DPRIO clock inputs tied off,
// missing, driven or left open:
//   part_a: a1 (tied), a2 (no input), u (driven by a register)
//   part_b: b1 (tied), open (input left unconnected)
//   part_c: n1 (tied; the netlist cannot be modified)
//   part_d: d1 (driven by a register)
class helix_lcell : public test::helix_gen9_test {
 protected:
  void SetUp() override {
    helix_gen9_test::SetUp();
    CDB_ATOM_NETLIST* a = partition("part_a");
    CDB_ATOM_NETLIST* b = partition("part_b");
    CDB_ATOM_NETLIST* c = partition("part_c");
    CDB_ATOM_NETLIST* d = partition("part_d");
    c->set_can_be_modified(false);
    a1 = iopll("a1", a);
    tie_off(a1);
    a2 = iopll("a2", a);
    u = iopll("u", a);
    drive(host::netlist_builder(*a).atom("reg_a", "FF"), u, k_iport_dprio_clk);
    b1 = iopll("b1", b);
    tie_off(b1);
    open = iopll("open", b);
    host::netlist_builder::input(open, k_iport_dprio_clk);
    n1 = iopll("n1", c);
    tie_off(n1);
    d1 = iopll("d1", d);
    drive(host::netlist_builder(*d).atom("reg_d", "FF"), d1, k_iport_dprio_clk);
  }

  CDB_ATOM_NETLIST* partition(const std::string& name) { return atoms().blackbox(name)->get_child_netlist(); }
  static void tie_off(CDB_ATOM_NODE* iopll) { host::netlist_builder::input(iopll, k_iport_dprio_clk)->tie_to_constant(false); }
  HELIX_LCELL& make_module() { return make<HELIX_LCELL>(HELIX::create_lcell_module); }
  static std::string id(const CDB_ATOM_NODE* atom) { return std::to_string(atom->get_id()); }
  // The atom driving the IOPLL's DPRIO clock, or "".
  static std::string dprio_driver(const CDB_ATOM_NODE* iopll) {
    const CDB_ATOM_ITERM* term = iopll->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_dprio_clk), 0);
    return term && term->get_driver() ? term->get_driver()->get_atom()->get_name() : "";
  }
  static CDB_ATOM_NODE* atom_named(const CDB_ATOM_NODE* beside, const std::string& name) {
    return beside->get_parent_netlist()->find_atom(name);
  }
  const std::vector<std::string>& edits() { return module->atom_mod_utility().edits(); }

  CDB_ATOM_NODE* a1 = nullptr;
  CDB_ATOM_NODE* a2 = nullptr;
  CDB_ATOM_NODE* u = nullptr;
  CDB_ATOM_NODE* b1 = nullptr;
  CDB_ATOM_NODE* open = nullptr;
  CDB_ATOM_NODE* n1 = nullptr;
  CDB_ATOM_NODE* d1 = nullptr;
};

// ---- before placement ----------------------------------------------------------------------

TEST_F(helix_lcell, each_partition_gets_one_tie_off_lcell_for_its_tied_off_ioplls) {
  show_debug_lines();
  HELIX_LCELL& m = make_module();
  EXPECT_TRUE(m.netlist_legalize_without_design());

  CDB_ATOM_NODE* l0 = atom_named(a1, "dprio_tieoff_lutmask0");
  CDB_ATOM_NODE* l1 = atom_named(b1, "dprio_tieoff_lutmask1");
  ASSERT_NE(l0, nullptr);
  ASSERT_NE(l1, nullptr);
  EXPECT_THAT(edits(), ElementsAre("create_atom LCELL 9 dprio_tieoff_lutmask0 in part_a",
                                   "set_lut_mask dprio_tieoff_lutmask0 0xffffffffffffffff 6",
                                   "disconnect_iterm a1 DB_IPORT_469[0]",
                                   "connect dprio_tieoff_lutmask0.DB_OPORT_9[0] -> a1.DB_IPORT_469[0]",
                                   "connect dprio_tieoff_lutmask0.DB_OPORT_9[0] -> a2.DB_IPORT_469[0]",
                                   "create_atom LCELL 9 dprio_tieoff_lutmask1 in part_b",
                                   "set_lut_mask dprio_tieoff_lutmask1 0xffffffffffffffff 6",
                                   "disconnect_iterm b1 DB_IPORT_469[0]",
                                   "connect dprio_tieoff_lutmask1.DB_OPORT_9[0] -> b1.DB_IPORT_469[0]"));
  EXPECT_EQ(dprio_driver(u), "reg_a");
  EXPECT_EQ(dprio_driver(n1), "");
  EXPECT_THAT(debug_texts(),
              ElementsAre("PLL DPRIO CLK creating LCELL for partition: part_a",
                          "PLL DPRIO CLK is tied off for PLL: " + id(a1) + "; use common LCELL: " + id(l0),
                          "PLL DPRIO CLK is tied off for PLL: " + id(a2) + "; use common LCELL: " + id(l0),
                          "PLL DPRIO CLK is not tied off for PLL: " + id(u) + "; do nothing",
                          "PLL DPRIO CLK creating LCELL for partition: part_b",
                          "PLL DPRIO CLK is tied off for PLL: " + id(b1) + "; use common LCELL: " + id(l1),
                          "PLL DPRIO CLK is not tied off for PLL: " + id(open) + "; do nothing",
                          "PLL DPRIO CLK is not tied off for PLL: " + id(d1) + "; do nothing"));
  EXPECT_THAT(test::rule_texts(), ElementsAre("add_dst_port_type(469) add_dst_atom_type(1381) | HELIX | unset"));
}

TEST_F(helix_lcell, lcells_are_inserted_once_and_a_rule_is_registered_at_every_call) {
  HELIX_LCELL& m = make_module();
  m.netlist_legalize_without_design();
  const std::size_t edit_count = edits().size();
  EXPECT_TRUE(m.netlist_legalize_without_design());
  EXPECT_EQ(edits().size(), edit_count);
  EXPECT_EQ(CCLK_PROMOTION_RULE::rules().size(), 2u);
  // A new module object starts over.
  EXPECT_FALSE(make_module().inserted());
}

struct switch_case {
  const char* name;
  const char* insert;      // vxr_pll_insert_dprio_clock_tie_off_lcell
  const char* set_global;  // vxr_pll_insert_dprio_clock_tie_off_lcell_set_global
  bool lcells;
  std::size_t rules;
};
void PrintTo(const switch_case& c, std::ostream* os) { *os << c.name; }

class helix_lcell_switches : public helix_lcell, public ::testing::WithParamInterface<switch_case> {};

TEST_P(helix_lcell_switches, decide_insertion_and_the_rule) {
  const switch_case& c = GetParam();
  setting("vxr_pll_insert_dprio_clock_tie_off_lcell", c.insert);
  setting("vxr_pll_insert_dprio_clock_tie_off_lcell_set_global", c.set_global);
  EXPECT_TRUE(make_module().netlist_legalize_without_design());
  EXPECT_EQ(atom_named(a1, "dprio_tieoff_lutmask0") != nullptr, c.lcells);
  EXPECT_EQ(CCLK_PROMOTION_RULE::rules().size(), c.rules);
}

INSTANTIATE_TEST_SUITE_P(settings, helix_lcell_switches,
                         ::testing::Values(switch_case{"both_on", "on", "on", true, 1},
                                           switch_case{"insertion_off", "off", "on", false, 0},
                                           switch_case{"global_off", "on", "off", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- after placement -----------------------------------------------------------------------

// Clock sectors of 10 x 10; IOPLL sites under an IO96 bank; two spine taps, T1 in sector
// (0, 1) and T2 in sector (2, 0). After the insertion, the host makes a cell for every IOPLL
// and each shared LCELL, and the placer routes each LCELL's link into an IOPLL's DPRIO clock
// through a spine tap.
class helix_lcell_split : public helix_lcell {
 protected:
  void SetUp() override {
    helix_lcell::SetUp();
    host::dev::add_part(host::dev::part(900029, 29).with_clock_sectors(10, 10));
    host::periph::device_builder b = device();
    const int io96 = b.io96_bank("IO96_0", 0, 0);
    for (int i = 0; i < 4; ++i) site[i] = b.gen9_iopll_site("IOPLL_" + std::to_string(i), "XIOPLLA", io96, 5 + 20 * i, 5);
    t1 = b.spine_tap("TAP_1", 3, 15);
    t2 = b.spine_tap("TAP_2", 25, 5);
    make_module().netlist_legalize_without_design();
    host::periph::create_iopll_cells(design, netlist());
  }
  // Places the IOPLL at a site with its DPRIO clock link routed through a spine tap.
  void place(CDB_ATOM_NODE* iopll, int at, FPP_RR_NODE* tap, FPP_RR_NODE* earlier_tap = nullptr) {
    design.place(cell(iopll), location(at));
    const CDB_ATOM_NODE* lcell = CUT_ATOM_UTIL::get_atom_via_atom_iterm(iopll, k_iport_dprio_clk, 0);
    FPP_CELL* source = cell(lcell) ? cell(lcell) : design.create_cell(sym("LCELL"), lcell->get_id(), lcell->get_name());
    FPP_LINK* link = FPP_LINK::create(source, oport(k_oport_lut), cell(iopll), iport(k_iport_dprio_clk), false);
    if (earlier_tap) link->set_route({earlier_tap, tap, location(at)->rr_node(iport(k_iport_dprio_clk))});
    else if (tap) link->set_route({tap, location(at)->rr_node(iport(k_iport_dprio_clk))});
  }
  void place_all() {
    place(a1, site[0], t1);
    place(a2, site[1], t2);
    place(b1, site[2], t1);
  }
  HELIX_LCELL& lcells() { return static_cast<HELIX_LCELL&>(*module); }

  int site[4] = {};  // the last one free for a test's own IOPLL
  FPP_RR_NODE* t1 = nullptr;
  FPP_RR_NODE* t2 = nullptr;
};

TEST_F(helix_lcell_split, each_sector_gets_its_own_lcell_and_the_shared_ones_go) {
  show_debug_lines();
  place_all();
  const std::size_t before = edits().size();
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_TRUE(lcells().split());

  // Sector (0, 1) takes its partitions in order: part_a's LCELL __0, part_b's __1.
  EXPECT_EQ(dprio_driver(a1), "dprio_tieoff_lutmask_0_1__0");
  EXPECT_EQ(dprio_driver(b1), "dprio_tieoff_lutmask_0_1__1");
  EXPECT_EQ(dprio_driver(a2), "dprio_tieoff_lutmask_2_0__0");
  EXPECT_EQ(atom_named(b1, "dprio_tieoff_lutmask_0_1__1")->get_parent_netlist()->get_instance_name(), "part_b");
  EXPECT_EQ(atom_named(a1, "dprio_tieoff_lutmask0"), nullptr);
  EXPECT_EQ(atom_named(b1, "dprio_tieoff_lutmask1"), nullptr);
  EXPECT_EQ(dprio_driver(u), "reg_a");
  EXPECT_EQ(dprio_driver(d1), "reg_d");
  // Removed LCELLs leave the map, and a partition without one gets no entry.
  EXPECT_THAT(lcells().partition_lcells(), IsEmpty());
  const std::vector<std::string> split_edits(edits().begin() + static_cast<std::ptrdiff_t>(before), edits().end());
  EXPECT_THAT(split_edits, Contains("remove_atom dprio_tieoff_lutmask0 (options 0, flags 0)"));
  EXPECT_THAT(split_edits, Contains("remove_atom dprio_tieoff_lutmask1 (options 0, flags 0)"));
  const int tap = PCC::gid_from_rr_node(t1);
  const int tap_block = dev().route().get_blc_place_block_gid(tap);
  EXPECT_EQ(dev().place.element_of(tap_block), DEV_ELEMENT_SPINE_TAP);
  EXPECT_THAT(debug_texts(), Contains("PLL DPRIO CLK spine tap fanin_gid: " + std::to_string(tap) +
                                      ", place_block_gid: " + std::to_string(tap_block) +
                                      ", top_level_place_block_gid: " + std::to_string(tap_block)));
  EXPECT_THAT(debug_texts(), Contains("PLL DPRIO CLK requires new LCELL for sector_coords (0, 1); basing off of PLL: " +
                                      id(a1) + "; for partition: part_a"));

  // Once split, later calls change nothing.
  const std::size_t after = edits().size();
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(edits().size(), after);
}

// A route through two spine taps: the one nearest the IOPLL gives the sector.
TEST_F(helix_lcell_split, the_spine_tap_nearest_the_iopll_gives_the_sector) {
  place(a1, site[0], t1, t2);
  place(a2, site[1], t2);
  place(b1, site[2], t1);
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(dprio_driver(a1), "dprio_tieoff_lutmask_0_1__0");
  EXPECT_EQ(dprio_driver(a2), "dprio_tieoff_lutmask_2_0__0");
}

// a1 and a2 of part_a routed through one spine tap: one LCELL of that sector drives both.
TEST_F(helix_lcell_split, ioplls_of_one_partition_in_one_sector_share_its_lcell) {
  place(a1, site[0], t1);
  place(a2, site[1], t1);
  place(b1, site[2], t2);
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(dprio_driver(a1), "dprio_tieoff_lutmask_0_1__0");
  EXPECT_EQ(dprio_driver(a2), "dprio_tieoff_lutmask_0_1__0");
  EXPECT_EQ(dprio_driver(b1), "dprio_tieoff_lutmask_2_0__0");
}

// An IOPLL of part_a clocked by an LCELL of its own, placed and routed like the others.
TEST_F(helix_lcell_split, an_iopll_driven_by_another_lcell_stays_out_of_the_split) {
  CDB_ATOM_NETLIST& part_a = *a1->get_parent_netlist();
  CDB_ATOM_NODE* own = iopll("own", &part_a);
  host::netlist_builder::wire(host::netlist_builder(part_a).atom("own_lcell", "LCELL"), k_oport_lut, own,
                              k_iport_dprio_clk);
  design.create_cell(sym("IOPLL"), own->get_id(), own->get_name());
  place_all();
  place(own, site[3], t1);
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(dprio_driver(own), "own_lcell");
  EXPECT_EQ(dprio_driver(a1), "dprio_tieoff_lutmask_0_1__0");
}

// part_b can no longer be modified after the insertion: b1 keeps part_b's shared LCELL,
// which still drives it and so stays.
TEST_F(helix_lcell_split, a_shared_lcell_that_still_drives_an_iopll_stays) {
  b1->get_parent_netlist()->set_can_be_modified(false);
  place(a1, site[0], t1);
  place(a2, site[1], t2);
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(dprio_driver(b1), "dprio_tieoff_lutmask1");
  EXPECT_EQ(atom_named(a1, "dprio_tieoff_lutmask0"), nullptr);
  EXPECT_EQ(lcells().partition_lcells().size(), 1u);
}

TEST_F(helix_lcell_split, until_every_iopll_has_a_cell_nothing_changes) {
  FPP_DESIGN partial;
  for (const CDB_ATOM_NODE* atom : {a1, a2, b1, u, open, n1})
    partial.create_cell(sym("IOPLL"), atom->get_id(), atom->get_name());
  lcells().set_design(&partial);
  const std::size_t before = edits().size();
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_FALSE(lcells().split());
  EXPECT_EQ(edits().size(), before);

  lcells().set_design(&design);
  place_all();
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_TRUE(lcells().split());
  EXPECT_EQ(dprio_driver(a1), "dprio_tieoff_lutmask_0_1__0");
}

TEST_F(helix_lcell_split, the_split_setting_keeps_the_shared_lcells) {
  place_all();
  setting("vxr_pll_insert_dprio_clock_tie_off_split_lcell", "off");
  const std::size_t before = edits().size();
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(edits().size(), before);
  EXPECT_EQ(dprio_driver(a1), "dprio_tieoff_lutmask0");

  // With the insertion off, the split key is not even read.
  host::cfg::clear_read_log();
  setting("vxr_pll_insert_dprio_clock_tie_off_lcell", "off");
  EXPECT_TRUE(lcells().post_process_legal_placement());
  EXPECT_EQ(host::cfg::read_count("vxr_pll_insert_dprio_clock_tie_off_split_lcell"), 0);
}

// What is wrong with a1's DPRIO clock route after placement.
enum class route_fault { unplaced, no_node, no_link, no_spine_tap, no_clock_sectors };

struct fault_case {
  const char* name;
  route_fault fault;
  const char* text;  // the id of a1 follows a text that ends in ": "
};
void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class helix_lcell_route_fault : public helix_lcell_split, public ::testing::WithParamInterface<fault_case> {};

TEST_P(helix_lcell_route_fault, is_an_internal_error) {
  const fault_case& c = GetParam();
  switch (c.fault) {
    case route_fault::unplaced:
      break;
    case route_fault::no_node:
      design.place(cell(a1), dev().fpp.create_location(sym("IOPLL"), FPP_NO_PAYLOAD, "BARE"));
      break;
    case route_fault::no_link:
      design.place(cell(a1), location(site[0]));
      break;
    case route_fault::no_spine_tap:
      place(a1, site[0], nullptr);
      design.links().back()->set_route({location(site[0])->rr_node(iport(k_iport_dprio_clk))});
      break;
    case route_fault::no_clock_sectors:
      host::dev::add_part(host::dev::part(900029, 29));
      place(a1, site[0], t1);
      break;
  }
  const host::internal_error e = test::expect_internal_error([&] { lcells().post_process_legal_placement(); });
  const std::string text = c.text;
  EXPECT_EQ(e.text, text.back() == ' ' ? text + id(a1) : text);
  EXPECT_EQ(e.module, "HELIX");
}

INSTANTIATE_TEST_SUITE_P(
    faults, helix_lcell_route_fault,
    ::testing::Values(fault_case{"unplaced", route_fault::unplaced, "pll_loc"},
                      fault_case{"no_routing_node", route_fault::no_node, "fanin_rr"},
                      fault_case{"no_link_routed", route_fault::no_link, "fanin_link"},
                      fault_case{"no_spine_tap", route_fault::no_spine_tap, "Could not find sector coords for PLL atom: "},
                      fault_case{"no_clock_sectors", route_fault::no_clock_sectors, "clk_block_db_ptr"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
