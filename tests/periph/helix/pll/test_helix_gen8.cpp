// HELIX_GEN8: the single instance, IO-bank and fabric-feeding sites with their resources,
// MPFE adjacency, the shared zero-delay-buffer feedback path, the reference-clock
// rotators and their callback, the PLL requirements, the capacity check and the netlist
// legalisation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/device/dev.h"
#include "host/netlist/cga.h"
#include "host/periphery/cclk.h"
#include "host/periphery/logdb.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/pll/helix_gen8.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/swap_location_pairs.h"
#include "periph/helix/promotion_rules.h"
#include "periph/helix/work_growth.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
namespace periph = host::periph;
using host::netlist_builder;

// Element type for sub-blocks that are neither IO tiles nor IOPLL sites. The tile-top case shows
// that the sub-block's name, not this type, decides whether a tile has a top.
constexpr int k_other_block = 9990;
// Input port type used for the data input of core registers. These are the fan-outs that the
// per-register promotion rules target by input term.
constexpr int k_ff_data_in = 1;
// pll() writes a fresh value per IOPLL, so no two of them share one. Writing -1 to several makes
// them equal, which lets them form one merge group.
constexpr int k_distinct = 9950;  // an attribute that keeps IOPLLs apart in merge groups

// Fixture that builds IO96 blocks, IOPLL sites and IOPLL atoms in the shared test device and
// design, then creates the module under test on top of them.
class helix_gen8 : public test::helix_gen6_test {
 protected:
  // The test device is made current before the module is created. Ownership goes to `module`, so
  // resetting it destroys the instance and frees its single-instance slot. Device and design are
  // set before any create_* step runs.
  HELIX_GEN8& make_gen8() {
    periph::make_current(dev());
    auto* m = static_cast<HELIX_GEN8*>(HELIX::create_gen8_module());
    module.reset(m);
    m->set_device(&dev().fpp);
    m->set_design(&design);
    return *m;
  }
  // Only valid after make_gen8; it casts the owned module back to its concrete type.
  HELIX_GEN8& gen8() { return static_cast<HELIX_GEN8&>(*module); }

  DEV_PLACE_INFO& place() { return dev().place; }
  // IO96 blocks have no parent and sit at y 0. Their x decides which block counts as the left-most
  // one reaching the MPFE.
  int io96(const std::string& name, int x) { return place().add_block(DEV_ELEMENT_IO96, name, DEV_ILLEGAL_GLOBAL_ID, x, 0); }
  // An IOPLL site of the implementation in the IO96 block; at an IO48 tile top when asked.
  int site(const std::string& name, int parent_io96, int impl, bool tile_top = false, int x = 0, int y = 0) {
    // Without tile_top the site hangs directly under the given parent. With it, a new IO tile goes
    // under the parent, the exactly named top sub-block goes under the tile, and the site goes
    // under the tile too.
    int parent = parent_io96;
    if (tile_top) {
      parent = place().add_block(DEV_ELEMENT_IO_TILE, name + "_tile", parent_io96, x, y);
      place().add_block(k_other_block, "ZRIO48TILE_TOP", parent, x, y);
    }
    // The site's gid becomes the payload of its FPP location, which is how location() finds it
    // later.
    const int gid = periph::device_builder(dev()).iopll_site(name, x, y, parent);
    // In these tests, 600 and 1 give IO-bank sites and 601 gives an FBR site. create_device
    // rejects any other implementation, such as 7.
    place().set_base_phys_impl(gid, impl);
    return gid;
  }
  // The site's output 14857 reaches an MPFE element in `steps` steps.
  void reach_mpfe(int site_gid, int steps = 3) {
    // One fan-out routing element on the output port. connect_through chains `steps` elements from
    // it to a new MPFE element, which the 20-step limit case probes.
    const int out = place().add_port(site_gid, false, k_oport_mpfe, 1, DEV_ELEMENT_RE_FANOUT);
    place().connect_through(out, place().add_route_element(DEV_ELEMENT_MPFE), steps, DEV_ELEMENT_RE_FANOUT);
  }
  // Locations are looked up by the site gid used as payload.
  FPP_LOCATION* location(int gid) { return dev().fpp.get_location_by_payload(static_cast<unsigned>(gid)); }
  std::vector<std::string> resources(int gid) {
    std::vector<std::string> out;
    // The location's own resource order is kept, because the expectations compare with
    // ElementsAre.
    for (const FPP_RESOURCE* r : location(gid)->resources()) out.push_back(r->symbol().cname());
    return out;
  }

  // An IOPLL of the PLL type and feedback mode, external clocks unused, distinct from others.
  CDB_ATOM_NODE* pll(const std::string& name, int type, int feedback = 2) {
    CDB_ATOM_NODE* p = build().iopll(name, 1, feedback);
    CGA_INTERFACE* cga = cga_current_interface();
    cga->set_enum_data(p, k_enum_iopll_type, type);
    cga->set_enum_data(p, k_enum_extclk_src[0], 12);
    cga->set_enum_data(p, k_enum_extclk_src[1], 12);
    // Post-increment gives each IOPLL its own value. The counter is per fixture instance, so it
    // keeps climbing across the rows of a looped test and values stay distinct.
    cga->set_int_data(p, k_distinct, m_plls++);
    return p;
  }
  std::vector<std::string> requirements(const CDB_ATOM_NODE* p, const FPP_DESIGN& d) {
    std::vector<std::string> out;
    // USEABLE_IOPLL is dropped, so expectations list only the location-kind and feedback
    // requirements.
    for (const FPP_REQUIREMENT& r : d.cell_with_payload(p->get_id())->requirements())
      if (r.symbol().cname() != std::string("USEABLE_IOPLL")) out.push_back(r.text());
    return out;
  }
  static std::vector<std::string> posted_texts() {
    std::vector<std::string> out;
    // Joined as "key: text", the form the capacity expectations are written in.
    for (const auto& m : host::msg::posted()) out.push_back(m.key + ": " + m.text);
    return out;
  }

 private:
  // Counter behind the k_distinct values written by pll().
  int m_plls = 0;
};

// ---- frame ---------------------------------------------------------------------------------

TEST_F(helix_gen8, one_instance_whose_destruction_frees_only_its_own_slot) {
  HELIX_GEN8& m = make_gen8();
  // Creating gen8 fills only the gen8 slot; the gen7 slot stays empty.
  EXPECT_EQ(s_helix_gen8, &m);
  EXPECT_EQ(s_helix_gen7, nullptr);
  EXPECT_EQ(m.name(), "HELIX_GEN6");
  // A second gen8 while one lives trips the module's check on its own slot, reported as an
  // internal error of HELIX.
  const auto e = test::expect_internal_error([] { (void)HELIX::create_gen8_module(); });
  EXPECT_EQ(e.text, "s_helix_gen8 == NULL");
  EXPECT_EQ(e.module, "HELIX");
  // A gen7 instance occupies its own slot alongside the live gen8.
  std::unique_ptr<PCC_MODULE> gen7(HELIX::create_gen7_module());
  // Destroying gen8 clears the gen8 slot and leaves the gen7 slot pointing at the live gen7
  // instance.
  module.reset();
  EXPECT_EQ(s_helix_gen8, nullptr);
  EXPECT_EQ(s_helix_gen7, gen7.get());
  // With the slot free, a new gen8 can be created; `again` owns it until scope exit.
  std::unique_ptr<PCC_MODULE> again(HELIX::create_gen8_module());
  EXPECT_EQ(s_helix_gen8, again.get());
}

// ---- device model --------------------------------------------------------------------------

// IO96 block A (x 0): a tile-top site, a plain IO-bank site and its FBR sibling; the top
// site reaches the MPFE. IO96 block B (x 5): a default-implementation site and its FBR.
TEST_F(helix_gen8, sites_get_their_kind_feedback_and_shared_zdb_path) {
  const int a = io96("IO96_A", 0), b = io96("IO96_B", 5);
  const int top = site("TOP", a, 600, true);
  const int bank = site("BANK", a, 600);
  const int fbr_a = site("FBR_A", a, 601);
  const int dflt = site("DFLT", b, 1);
  const int fbr_b = site("FBR_B", b, 601);
  reach_mpfe(top);
  HELIX_GEN8& m = make_gen8();
  EXPECT_TRUE(m.create_device());
  // Five sites in all. IO-bank sites are TOP, BANK and DFLT; fabric-feeding sites are FBR_A and
  // FBR_B. IO96_A drives the MPFE, so its IO-bank sites TOP and BANK lose normal feedback, leaving
  // 5 - 2 = 3.
  EXPECT_EQ(m.num_iopll_locations(), 5);
  EXPECT_EQ(m.num_io_bank_locations(), 3);
  EXPECT_EQ(m.num_fabric_feeding_locations(), 2);
  EXPECT_EQ(m.num_normal_ss_feedback_locations(), 3);
  // The tile top carries both the IO96-top and the IO48 location kinds, and no NORMAL_SS_FEEDBACK
  // because its block reaches the MPFE.
  EXPECT_THAT(resources(top), ElementsAre("IO_TILE_LOCK_ID", "IO96_TOP_IOPLL_LOCATION", "IO48_IOPLL_LOCATION",
                                          "ZDB_EXT_FEEDBACK", "USEABLE_IOPLL"));
  EXPECT_THAT(resources(bank), ElementsAre("IO_TILE_LOCK_ID", "IO48_IOPLL_LOCATION", "ZDB_EXT_FEEDBACK", "USEABLE_IOPLL"));
  EXPECT_THAT(resources(fbr_a),
              ElementsAre("IO_TILE_LOCK_ID", "FBRPLL_LOCATION", "NORMAL_SS_FEEDBACK", "ZDB_EXT_FEEDBACK", "USEABLE_IOPLL"));
  EXPECT_THAT(resources(dflt),
              ElementsAre("IO_TILE_LOCK_ID", "IO48_IOPLL_LOCATION", "NORMAL_SS_FEEDBACK", "ZDB_EXT_FEEDBACK", "USEABLE_IOPLL"));
  // The plain site and its sibling compete for one path; the tile top keeps its own.
  const FPP_SYMBOL zdb = sym("ZDB_EXT_FEEDBACK");
  // The same resource object is shared by a plain IO-bank site and its block's FBR site; pointer
  // equality is what shows the sharing.
  EXPECT_EQ(location(bank)->resource(zdb), location(fbr_a)->resource(zdb));
  EXPECT_EQ(location(dflt)->resource(zdb), location(fbr_b)->resource(zdb));
  EXPECT_NE(location(top)->resource(zdb), location(bank)->resource(zdb));
  // The shared resource is compared by text with an option of the two external-feedback sources
  // and count 1.
  const std::unique_ptr<FPP_RESOURCE> expected(FPP_RESOURCE::create_option(zdb, {sym("ZDB_EXT_IO"), sym("ZDB_EXT_FBR")}, 1));
  EXPECT_EQ(location(bank)->resource(zdb)->text(), expected->text());
  // Sub-blocks that get a location hang under the site.
  EXPECT_EQ(location(top)->children().size(), 1u);
}

TEST_F(helix_gen8, route_info_is_loaded_once) {
  site("TOP", io96("IO96_A", 0), 600, true);
  // Debug output is switched on at level 2 for HELIX, so the loading message is recorded.
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  HELIX_GEN8& m = make_gen8();
  EXPECT_TRUE(m.create_device());
  // Exactly one load request reaches the die.
  EXPECT_THAT(dev().die().load_calls(), ElementsAre("2:"));
  EXPECT_THAT(debug_texts(), Contains("HELIX_GEN8: Loading ROUTE info..."));

  // The message log is cleared so the next check sees only what the second creation posts.
  host::msg::clear();
  EXPECT_TRUE(m.cleanup_device());
  // After cleanup_device a new create_device makes no further load and posts no loading message:
  // the route info outlives the cleanup.
  EXPECT_TRUE(m.create_device());
  EXPECT_THAT(dev().die().load_calls(), ElementsAre("2:"));
  EXPECT_THAT(debug_texts(), ::testing::Not(Contains("HELIX_GEN8: Loading ROUTE info...")));
}

// Only a sub-block named exactly ZRIO48TILE_TOP makes a tile top; any other leaves a plain
// IO-bank site, which shares its path with the FBR PLL of its IO96 block.
TEST_F(helix_gen8, a_tile_without_the_top_sub_block_holds_a_plain_io_bank_site) {
  const int a = io96("IO96_A", 0);
  const int tile = place().add_block(DEV_ELEMENT_IO_TILE, "TILE", a, 0, 0);
  // The name differs from the required one by a trailing character, so this tile has no top.
  place().add_block(k_other_block, "ZRIO48TILE_TOP2", tile, 0, 0);
  const int bank = site("BANK", tile, 600);
  const int fbr = site("FBR", a, 601);
  // Only the first FBR site made under the IO96 block becomes the sibling; FBR_LATER gets no
  // ZDB_EXT_FEEDBACK resource at all.
  const int later_fbr = site("FBR_LATER", a, 601);  // the first FBR PLL of the block is the sibling
  make_gen8().create_device();
  // A plain bank site has no IO96-top kind. It keeps normal feedback because nothing reaches the
  // MPFE here.
  EXPECT_THAT(resources(bank),
              ElementsAre("IO_TILE_LOCK_ID", "IO48_IOPLL_LOCATION", "NORMAL_SS_FEEDBACK", "ZDB_EXT_FEEDBACK", "USEABLE_IOPLL"));
  const FPP_SYMBOL zdb = sym("ZDB_EXT_FEEDBACK");
  EXPECT_EQ(location(bank)->resource(zdb), location(fbr)->resource(zdb));
  EXPECT_EQ(location(later_fbr)->resource(zdb), nullptr);
}

TEST_F(helix_gen8, without_mpfe_every_site_has_normal_feedback) {
  const int a = io96("IO96_A", 0);
  site("T1", a, 600, true);
  site("F1", a, 601);
  HELIX_GEN8& m = make_gen8();
  m.create_device();
  // No output reaches an MPFE, so no block is adjacent and every site keeps normal feedback.
  EXPECT_EQ(m.num_normal_ss_feedback_locations(), m.num_iopll_locations());
  // T1 is an IO-bank site; F1 is the only fabric-feeding one.
  EXPECT_EQ(m.num_fabric_feeding_locations(), 1);
}

// Two IO96 blocks, each with a site whose output reaches the MPFE; the one further left
// wins, and of two as far left the first found.
TEST_F(helix_gen8, the_leftmost_io96_block_reaching_the_mpfe_wins) {
  const struct {
    const char* name;
    int first_x, second_x;
    bool first_adjacent;
  } rows[] = {{"second_further_left", 9, 2, false}, {"first_further_left", 2, 9, true}, {"as_far_left", 4, 4, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The previous row's module is dropped so the single-instance slot is free for this row's
    // make_gen8.
    module.reset();
    use_family(15);
    const int first = site("FIRST", io96("IO96_FIRST", r.first_x), 600, true);
    const int second = site("SECOND", io96("IO96_SECOND", r.second_x), 600, true);
    reach_mpfe(first);
    reach_mpfe(second);
    HELIX_GEN8& m = make_gen8();
    // Adjacency is asked straight after construction, without create_device.
    EXPECT_EQ(m.is_mpfe_adjacent(first), r.first_adjacent);
    EXPECT_EQ(m.is_mpfe_adjacent(second), !r.first_adjacent);
    // Reaching the MPFE is a per-site property that holds for both sites; only adjacency singles
    // one out.
    EXPECT_TRUE(m.output_reaches_mpfe(first));
  }
}

TEST_F(helix_gen8, an_mpfe_is_reached_within_twenty_steps) {
  // Twenty steps from the output still reach the MPFE; twenty-one do not, and then the site is not
  // adjacent either.
  for (const int steps : {20, 21}) {
    SCOPED_TRACE(steps);
    module.reset();
    use_family(15);
    const int top = site("TOP", io96("IO96_A", 0), 600, true);
    reach_mpfe(top, steps);
    HELIX_GEN8& m = make_gen8();
    EXPECT_EQ(m.output_reaches_mpfe(top), steps == 20);
    EXPECT_EQ(m.is_mpfe_adjacent(top), steps == 20);
  }
}

// The output has two routing elements; the second alone reaches the MPFE.
TEST_F(helix_gen8, any_routing_element_of_the_output_may_reach_the_mpfe) {
  const int top = site("TOP", io96("IO96_A", 0), 600, true);
  // The output port gets two routing elements; only the second is chained to the MPFE.
  place().add_port(top, false, k_oport_mpfe, 2, DEV_ELEMENT_RE_FANOUT);
  const std::vector<int> outputs = place().output_port_elements(top, k_oport_mpfe);
  ASSERT_EQ(outputs.size(), 2u);
  place().connect_through(outputs[1], place().add_route_element(DEV_ELEMENT_MPFE), 3, DEV_ELEMENT_RE_FANOUT);
  HELIX_GEN8& m = make_gen8();
  EXPECT_TRUE(m.output_reaches_mpfe(top));
  EXPECT_TRUE(m.is_mpfe_adjacent(top));
}

TEST_F(helix_gen8, broken_site_hierarchies_are_internal_errors) {
  struct row {
    const char* name;
    int impl;
    bool with_fbr;
    const char* error;
    bool in_tile = false;  // the site sits in an IO tile (not at its top), not in the IO96 block itself
  };
  // no_sibling is a plain bank site with no FBR site in its block. odd_impl uses an implementation
  // outside the two accepted ones. The third row puts the site inside a tile, so the IO96 block
  // itself holds no IOPLL.
  for (const row& c : {row{"no_sibling", 600, false, "sibling_fbrpll != sibling_plls.end()"},
                       row{"odd_impl", 7, true, "base_phys_impl == DEV_PHYS_IMPL_IOPLL || base_phys_impl == DEV_PHYS_IMPL_DEFAULT"},
                       row{"no_iopll_in_the_io96_block", 600, false,
                           "m_block_hierarchy_info->get_child_blocks(parent_io96, DEV_ELEMENT_IOPLL, &sibling_plls) > 0", true}}) {
    SCOPED_TRACE(c.name);
    module.reset();
    use_family(15);
    const int a = io96("IO96_A", 0);
    // in_tile wraps the site in an IO tile under the block; otherwise the site hangs under the
    // block directly.
    site("S", c.in_tile ? place().add_block(DEV_ELEMENT_IO_TILE, "TILE", a, 0, 0) : a, c.impl);
    if (c.with_fbr) site("F", a, 601);
    HELIX_GEN8& m = make_gen8();
    EXPECT_EQ(test::expect_internal_error([&] { m.create_device(); }).text, c.error);
  }
  module.reset();
  use_family(15);
  // The site has no parent block, so asking for its adjacency finds no IO96 ancestor and fails the
  // module's check.
  periph::device_builder(dev()).iopll_site("LONE", 0, 0);  // no IO96 block
  HELIX_GEN8& m = make_gen8();
  EXPECT_EQ(test::expect_internal_error([&] { (void)m.is_mpfe_adjacent(0); }).text, "io96_gid_i != DEV_ILLEGAL_GLOBAL_ID");
}

// Every IO-bank site asks whether its IO96 block is the one that drives the MPFE. The answer
// is the same for all of them, so the device is searched once however many sites ask.
TEST_F(helix_gen8, the_mpfe_search_grows_linearly_with_the_io96_blocks) {
  // Builds `blocks` IO96 blocks, each with a bank site that reaches the MPFE and an FBR sibling,
  // and returns the list nodes visited by create_iopll_sites.
  const auto work = [this](int blocks) {
    module.reset();
    use_family(15);
    int leftmost_bank = DEV_ILLEGAL_GLOBAL_ID;
    for (int k = 0; k < blocks; ++k) {
      const std::string n = std::to_string(k);
      // x = blocks - k. For blocks = 3, x runs 3, 2, 1, so the last block made is the left-most.
      const int block = io96("IO96_" + n, blocks - k);  // the last one made is the left-most
      leftmost_bank = site("BANK_" + n, block, 600);
      reach_mpfe(leftmost_bank);
      site("FBR_" + n, block, 601);
    }
    (void)sym("IO_TILE_LOCK_ID");
    HELIX_GEN8& m = make_gen8();
    // Counters are reset after construction, so only create_iopll_sites is measured.
    host::work::reset();
    m.create_iopll_sites();
    const std::uint64_t visited = host::work::snapshot().list_nodes;
    // Every site keeps normal feedback except the left-most block's bank site: 2 * blocks sites
    // minus one.
    EXPECT_EQ(m.num_normal_ss_feedback_locations(), 2 * blocks - 1);
    EXPECT_THAT(resources(leftmost_bank), ::testing::Not(Contains("NORMAL_SS_FEEDBACK")));
    return visited;
  };
  // The visited count must grow linearly with the block count, checked up to 32 blocks.
  test::expect_linear_work(work, 32);
}

// ---- rotation ------------------------------------------------------------------------------

TEST_F(helix_gen8, a_refclk_rotator_per_site_needs_all_four_inputs) {
  periph::device_builder b(dev());
  const int a = io96("IO96_A", 0);
  const int s = site("S", a, 600, true);
  // All four dedicated refclk inputs of the site are wired to pins.
  for (int i = 0; i < 4; ++i) b.dedicated_refclk(s, i, b.io_cluster_at("PIN_" + std::to_string(i)));
  HELIX_GEN8& m = make_gen8();
  m.create_device();
  // alter_device builds one input rotator per site with its four ports, and no output rotators.
  EXPECT_TRUE(m.alter_device());
  ASSERT_EQ(m.input_rotators().size(), 1u);
  EXPECT_THAT(m.output_rotators(), IsEmpty());
  EXPECT_EQ(m.input_rotators()[0]->ports().size(), 4u);

  module.reset();
  use_family(15);
  periph::device_builder b2(dev());
  const int s2 = site("S", io96("IO96_A", 0), 600, true);
  // Only input 0 is wired. Building the rotator then fails the module's rr_node check, so every
  // input must exist.
  b2.dedicated_refclk(s2, 0, b2.io_cluster_at("PIN_0"));
  HELIX_GEN8& m2 = make_gen8();
  m2.create_device();
  EXPECT_EQ(test::expect_internal_error([&] { m2.alter_device(); }).text, "rr_node");
}

TEST_F(helix_gen8, a_rotation_moves_only_the_selection_that_named_the_old_input) {
  CDB_ATOM_NODE* p = pll("p", 2);
  CDB_ATOM_NODE* clk = build().input_pin("clk").buffer;
  // Selection 0 names refclk input 1 and selection 1 names input 0. The rotation below moves input
  // 1 to input 3.
  cga_current_interface()->set_enum_data(p, k_enum_refclk_select[0], 1);
  cga_current_interface()->set_enum_data(p, k_enum_refclk_select[1], 0);
  const AMM_CONNECTION from{clk, k_oport_buffer_data, 0, p, k_iport_refclk, 1};
  const AMM_CONNECTION to{clk, k_oport_buffer_data, 0, p, k_iport_refclk, 3};
  host::msg::enable_module("HELIX", 2);
  HELIX_GEN8::on_refclk_rotation(from, to);
  int v0 = -1, v1 = -1;
  cga_current_interface()->get_enum_data(p, k_enum_refclk_select[0], &v0);
  cga_current_interface()->get_enum_data(p, k_enum_refclk_select[1], &v1);
  // Selection 0 named the old input and now names the new one; selection 1 named another input and
  // is unchanged.
  EXPECT_EQ(v0, 3);
  EXPECT_EQ(v1, 0);
  ASSERT_FALSE(debug_texts().empty());
  // The debug line gives the atom id and the old and new refclk input terms.
  EXPECT_EQ(debug_texts().back(), "HELIX_GEN8: Rotated IOPLL_REFCLK_SELECT " + std::to_string(p->get_id()) +
                                      " iterm DB_IPORT_3164[1] to DB_IPORT_3164[3]");

  AMM_CONNECTION wrong = from;
  // A connection on any other input type is rejected before the selections are looked at.
  wrong.iport_type = k_iport_core_refclk;
  EXPECT_EQ(test::expect_internal_error([&] { HELIX_GEN8::on_refclk_rotation(wrong, to); }).text,
            "old_connection.iport_type == DB_IPORT_REFCLK");
  // A selection value of 9, or -1 below, has no entry in the rotation map, so the lookup fails as
  // an internal error.
  cga_current_interface()->set_enum_data(p, k_enum_refclk_select[0], 9);
  EXPECT_EQ(test::expect_internal_error([&] { HELIX_GEN8::on_refclk_rotation(from, to); }).text,
            "old_iter != iopll_refclk_rotation_map.end()");
  cga_current_interface()->set_enum_data(p, k_enum_refclk_select[0], -1);
  EXPECT_EQ(test::expect_internal_error([&] { HELIX_GEN8::on_refclk_rotation(from, to); }).text,
            "old_iter != iopll_refclk_rotation_map.end()");
}

// Each of the two selections follows a rotation only when it named the old input.
TEST_F(helix_gen8, each_refclk_selection_follows_a_rotation_of_the_input_it_names) {
  struct row {
    int select0, select1;  // before the rotation from input 1 to input 3
    int expected0, expected1;
  };
  // Rotation from input 1 to 3. For example, {1, 1} becomes {3, 3}, while {2, 0} names neither old
  // input and stays as it was.
  const row rows[] = {{1, 0, 3, 0}, {0, 1, 0, 3}, {1, 1, 3, 3}, {2, 0, 2, 0}};
  CDB_ATOM_NODE* p = pll("p", 2);
  CDB_ATOM_NODE* clk = build().input_pin("clk").buffer;
  const AMM_CONNECTION from{clk, k_oport_buffer_data, 0, p, k_iport_refclk, 1};
  const AMM_CONNECTION to{clk, k_oport_buffer_data, 0, p, k_iport_refclk, 3};
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.select0) + "/" + std::to_string(r.select1));
    // Both selections are set before each call, so rows do not inherit the previous row's result
    // on the shared atom.
    cga_current_interface()->set_enum_data(p, k_enum_refclk_select[0], r.select0);
    cga_current_interface()->set_enum_data(p, k_enum_refclk_select[1], r.select1);
    HELIX_GEN8::on_refclk_rotation(from, to);
    int v0 = -1, v1 = -1;
    cga_current_interface()->get_enum_data(p, k_enum_refclk_select[0], &v0);
    cga_current_interface()->get_enum_data(p, k_enum_refclk_select[1], &v1);
    EXPECT_EQ(v0, r.expected0);
    EXPECT_EQ(v1, r.expected1);
  }
}

// ---- design model --------------------------------------------------------------------------

TEST_F(helix_gen8, pll_requirements_follow_type_feedback_and_external_clocks) {
  struct row {
    const char* name;
    int type;
    int feedback;
    int extclk_src;
    bool allow_mpfe;
    std::vector<std::string> expected;
    // Defaults to the value pll() already writes; only the last row overrides it.
    int extclk_src0 = 12;
  };
  // Type 2 gives FBRPLL_LOCATION, 3 gives IO48 and 0 gives IO96_TOP. Feedback 0, 1, 7 and 8 add
  // NORMAL_SS_FEEDBACK, but 7 does not when the MPFE setting is on. Feedback 2, 3, or 5 with an
  // external clock source changed from pll()'s value add ZDB_EXT_FEEDBACK: ZDB_EXT_FBR for FBR
  // types, ZDB_EXT_IO otherwise. Feedback 4 adds nothing.
  const std::vector<row> rows = {
      {"fbr_normal", 2, 0, 12, false, {"FBRPLL_LOCATION = NULL (1, 0)", "NORMAL_SS_FEEDBACK = NULL (1, 0)"}},
      {"io48_zdb", 3, 2, 12, false, {"IO48_IOPLL_LOCATION = NULL (1, 0)", "ZDB_EXT_FEEDBACK = ZDB_EXT_IO (1, 0)"}},
      {"top_extclk", 0, 5, 4, false,
       {"IO96_TOP_IOPLL_LOCATION = NULL (1, 0)", "ZDB_EXT_FEEDBACK = ZDB_EXT_IO (1, 0)"}},
      {"fbr_ext_feedback", 2, 3, 12, false, {"FBRPLL_LOCATION = NULL (1, 0)", "ZDB_EXT_FEEDBACK = ZDB_EXT_FBR (1, 0)"}},
      {"mpfe_allowed", 3, 7, 12, true, {"IO48_IOPLL_LOCATION = NULL (1, 0)"}},
      {"io48_source_sync", 3, 1, 12, false, {"IO48_IOPLL_LOCATION = NULL (1, 0)", "NORMAL_SS_FEEDBACK = NULL (1, 0)"}},
      {"io48_feedback_7", 3, 7, 12, false, {"IO48_IOPLL_LOCATION = NULL (1, 0)", "NORMAL_SS_FEEDBACK = NULL (1, 0)"}},
      {"top_feedback_8", 0, 8, 12, false, {"IO96_TOP_IOPLL_LOCATION = NULL (1, 0)", "NORMAL_SS_FEEDBACK = NULL (1, 0)"}},
      {"io48_feedback_4", 3, 4, 12, false, {"IO48_IOPLL_LOCATION = NULL (1, 0)"}},
      {"fbr_extclk0_used", 2, 5, 12, false,
       {"FBRPLL_LOCATION = NULL (1, 0)", "ZDB_EXT_FEEDBACK = ZDB_EXT_FBR (1, 0)"}, 0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    module.reset();
    use_family(15);
    if (c.allow_mpfe) setting("helix_allow_mpfe_adjacent_core_feedback", "on");
    CDB_ATOM_NODE* p = pll("p", c.type, c.feedback);
    cga_current_interface()->set_enum_data(p, k_enum_extclk_src[0], c.extclk_src0);
    cga_current_interface()->set_enum_data(p, k_enum_extclk_src[1], c.extclk_src);
    // Each row gets a fresh design, so cells and requirements of earlier rows are not counted.
    FPP_DESIGN local;
    HELIX_GEN8& m = make_gen8();
    m.set_design(&local);
    EXPECT_TRUE(m.create_design());
    EXPECT_EQ(requirements(p, local), c.expected);
    // The setting is unset after each row so later rows see it off.
    host::cfg::unset("helix_allow_mpfe_adjacent_core_feedback");
  }
  module.reset();
  use_family(15);
  // Type 1 is neither of the two supported types, and create_design rejects it.
  pll("odd", 1);
  HELIX_GEN8& m = make_gen8();
  EXPECT_EQ(test::expect_internal_error([&] { m.create_design(); }).text,
            "Only PLL types CENTER and TOP_BOTTOM are currently supported");
}

// ---- capacity ------------------------------------------------------------------------------

// Sites: IO-bank sites and FBR sites in one IO96 block (tile tops, so no sibling needed
// but one FBR); PLLs: IO48 (type 3) and FBR (type 2) ones, each its own merge group.
struct capacity_case {
  const char* name;
  int io_bank_sites;
  int fbr_sites;
  int io48_plls;
  int fbr_plls;
  int normal_plls;  // of the IO48 ones, in feedback mode 0
  bool mpfe;        // the IO-bank sites are MPFE-adjacent
  int part_count;   // resource count of kind 10; -1: helix_allow_more_plls_than_device_ddb on
  std::vector<std::string> posted;
  bool one_io48_group = false;  // the IO48 PLLs may merge: one group for all of them
};
// Names each parameter case by its name in test output.
void PrintTo(const capacity_case& c, std::ostream* os) { *os << c.name; }

class helix_gen8_capacity : public helix_gen8, public ::testing::WithParamInterface<capacity_case> {};

TEST_P(helix_gen8_capacity, posts_the_first_rule_that_holds) {
  const capacity_case& c = GetParam();
  periph::device_builder builder(dev());
  // Creates an IO bank with one pad.
  builder.io_cluster_at("PIN", builder.io_bank("BANK"));  // the bank and pad symbols
  const int a = io96("IO96_A", 0);
  for (int i = 0; i < c.io_bank_sites; ++i) {
    // Tile-top sites at x = i in one block; in the mpfe cases each of them reaches the MPFE, which
    // makes the block adjacent.
    const int s = site("B" + std::to_string(i), a, 600, true, i);
    if (c.mpfe) reach_mpfe(s);
  }
  for (int i = 0; i < c.fbr_sites; ++i) site("F" + std::to_string(i), a, 601);
  for (int i = 0; i < c.io48_plls; ++i) {
    // The first normal_plls IO48 PLLs use feedback mode 0; the rest use mode 2.
    CDB_ATOM_NODE* p = pll("io" + std::to_string(i), 3, i < c.normal_plls ? 0 : 2);
    if (c.one_io48_group) cga_current_interface()->set_int_data(p, k_distinct, -1);
  }
  for (int i = 0; i < c.fbr_plls; ++i) pll("fbr" + std::to_string(i), 2);
  // A negative count lifts the part limit through the setting. Otherwise the part gets a copy with
  // its resource count of kind 10 replaced.
  if (c.part_count < 0) {
    setting("helix_allow_more_plls_than_device_ddb", "on");
  } else {
    host::dev::part p = *host::dev::find_part(dev().sample.device().get_basic_info().get_device_enum());
    host::dev::add_part(p.with_resource_count(10, c.part_count));
  }
  HELIX_GEN8& m = make_gen8();
  m.create_device();
  m.create_design();
  // alter_design succeeds exactly when it posts nothing.
  EXPECT_EQ(m.alter_design(), c.posted.empty());
  EXPECT_EQ(posted_texts(), c.posted);
}

// Shared opening of the per-kind overflow messages.
const std::string k_sub = "EHELIX_MORE_SUB_IOPLL_MERGE_GROUPS_THAN_LOCATIONS: Attempted to fit ";

// The part check comes first. Example: 2 IO48 groups + 1 FBR group = 3 against a part count of 2.
// Then IO-bank overflow is checked, then fabric-feeding overflow, then normal feedback. Free
// counts of the other kind are clamped at zero: one FBR site against 2 FBR groups leaves 0. In
// normal_feedback_overflow both bank sites are MPFE-adjacent, so only the FBR site offers normal
// feedback: 2 groups into 1.
INSTANTIATE_TEST_SUITE_P(
    cases, helix_gen8_capacity,
    ::testing::Values(
        capacity_case{"fits", 2, 1, 2, 1, 0, false, -1, {}},
        capacity_case{"more_groups_than_part_allows", 2, 1, 2, 1, 0, false, 2,
                      {"EHELIX_MORE_IOPLL_MERGE_GROUPS_THAN_LOCATIONS: Attempted to fit 3 IOPLL merge groups in 2 "
                       "locations."}},
        capacity_case{"fabric_feeding_overflow", 3, 1, 1, 2, 0, false, -1,
                      {k_sub + "2 Fabric-Feeding IOPLL merge groups into 1 locations. There are 2 free IO Bank IOPLL "
                               "locations remaining."}},
        // The other kind overflows too: none of its sites is free (never a negative count).
        capacity_case{"both_overflow_io_bank_wins", 1, 1, 2, 2, 0, false, 10,
                      {k_sub + "2 IO Bank IOPLL merge groups into 1 locations. There are 0 free Fabric-Feeding "
                               "IOPLL locations remaining."}},
        capacity_case{"io_bank_overflow", 1, 1, 2, 0, 0, false, -1,
                      {k_sub + "2 IO Bank IOPLL merge groups into 1 locations. There are 1 free Fabric-Feeding IOPLL "
                               "locations remaining."}},
        capacity_case{"more_groups_than_part_allows_before_io_bank_overflow", 1, 1, 3, 0, 0, false, 2,
                      {"EHELIX_MORE_IOPLL_MERGE_GROUPS_THAN_LOCATIONS: Attempted to fit 3 IOPLL merge groups in 2 "
                       "locations."}},
        capacity_case{"fabric_feeding_overflow_before_normal_feedback", 2, 1, 2, 2, 2, true, 10,
                      {k_sub + "2 Fabric-Feeding IOPLL merge groups into 1 locations. There are 0 free IO Bank IOPLL "
                               "locations remaining."}},
        capacity_case{"normal_feedback_overflow", 2, 1, 2, 0, 2, true, -1,
                      {k_sub + "2 Normal and Source Synchronous Feedback IOPLL merge groups into 1 locations. There "
                               "are 0 free Normal and Source Synchronous Feedback IOPLL locations remaining."}},
        // Groups are counted, not cells: two IO48 PLLs of one group fit one IO-bank site.
        capacity_case{"two_io48_plls_of_one_group_fit_one_site", 1, 1, 2, 1, 0, false, -1, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- netlist legalisation ------------------------------------------------------------------

TEST_F(helix_gen8, legalisation_registers_six_rules_and_promotes_other_refclk_fanouts) {
  CDB_ATOM_NODE* p = pll("p", 3);
  // Protocol mode 4 makes p an IOPLL whose refclk buffer's other fan-outs get promoted.
  cga_current_interface()->set_enum_data(p, k_enum_prot_mode, 4);
  CDB_ATOM_NODE* ibuf = build().input_pin("clk").buffer;
  // The input buffer drives p's cascade input, which is what marks the buffer as its refclk
  // source.
  netlist_builder::wire(ibuf, k_oport_buffer_data, p, k_iport_cascade);
  CDB_ATOM_NODE* reg = build().core_register("reg");
  netlist_builder::wire(ibuf, k_oport_buffer_data, reg, k_ff_data_in);
  CDB_ATOM_NODE* q = pll("q", 3);  // an IOPLL fan-out gets no rule of its own
  netlist_builder::wire(ibuf, k_oport_buffer_data, q, k_iport_refclk, 0, 0);
  CDB_ATOM_NODE* refclk_in = netlist_builder(netlist()).atom("refclk_in", "REFCLK_INPUT");  // nor does this one
  netlist_builder::wire(ibuf, k_oport_buffer_data, refclk_in, k_iport_refclk_input);
  CCLK_PROMOTION_RULE::clear_rules();
  HELIX_GEN8& m = make_gen8();
  EXPECT_TRUE(m.netlist_legalize_without_design());
  const auto rules = CCLK_PROMOTION_RULE::rules();
  // Six rules come from the table and one from the register fan-out; the IOPLL and REFCLK_INPUT
  // fan-outs add none.
  ASSERT_EQ(rules.size(), 7u);
  EXPECT_THAT(rules[0]->dst_port_types(), ElementsAre(k_iport_cascade));
  EXPECT_THAT(rules[2]->dst_port_types(), ElementsAre(k_iport_refclk));
  // Destination-port rules carry option false; the source-port rules leave it unset.
  EXPECT_EQ(rules[2]->m_option, false);
  EXPECT_THAT(rules[4]->src_port_types(), ElementsAre(k_oport_mpfe));
  EXPECT_FALSE(rules[4]->m_option.has_value());
  EXPECT_THAT(rules[5]->dst_port_types(), ElementsAre(k_iport_core_refclk));
  EXPECT_EQ(rules[5]->m_option, false);
  EXPECT_FALSE(rules[5]->preferred_clock_types().has_value());
  // The extra rule targets the register's data input term by itself and is owned by HELIX.
  EXPECT_THAT(rules[6]->dst_iterms(), ElementsAre(reg->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_ff_data_in), 0)));
  EXPECT_EQ(rules[6]->m_owner, "HELIX");
  EXPECT_EQ(rules[6]->m_option, false);
  CCLK_PROMOTION_RULE::clear_rules();
}

// Another protocol mode, or a cascade input that no input buffer drives: nothing is promoted.
TEST_F(helix_gen8, only_a_promotion_mode_iopll_fed_by_an_input_buffer_promotes_its_fanouts) {
  CDB_ATOM_NODE* other_mode = pll("other_mode", 3);
  // Mode 3 is not the promotion mode, so its buffer's register fan-out gets no rule.
  cga_current_interface()->set_enum_data(other_mode, k_enum_prot_mode, 3);
  CDB_ATOM_NODE* ibuf = build().input_pin("clk").buffer;
  netlist_builder::wire(ibuf, k_oport_buffer_data, other_mode, k_iport_cascade);
  netlist_builder::wire(ibuf, k_oport_buffer_data, build().core_register("reg"), k_ff_data_in);
  CDB_ATOM_NODE* from_core = pll("from_core", 3);
  cga_current_interface()->set_enum_data(from_core, k_enum_prot_mode, 4);
  // This cascade input is driven by a core register, not an input buffer, so nothing is promoted
  // for it.
  netlist_builder::wire(build().core_register("src"), periph::k_oport_core_data, from_core, k_iport_cascade);
  CCLK_PROMOTION_RULE::clear_rules();
  EXPECT_TRUE(make_gen8().netlist_legalize_without_design());
  // Only the six table rules remain.
  EXPECT_EQ(CCLK_PROMOTION_RULE::rules().size(), 6u);
  CCLK_PROMOTION_RULE::clear_rules();
}

// A promotion-mode IOPLL fed from the core comes first and is skipped; the buffer of the next
// one feeds two IOPLLs before two registers, and each register gets a rule of its own.
TEST_F(helix_gen8, every_other_fanout_of_the_refclk_buffer_gets_a_rule_of_its_own) {
  CDB_ATOM_NODE* from_core = pll("from_core", 3);
  cga_current_interface()->set_enum_data(from_core, k_enum_prot_mode, 4);
  netlist_builder::wire(build().core_register("src"), periph::k_oport_core_data, from_core, k_iport_cascade);
  CDB_ATOM_NODE* p = pll("p", 3);
  cga_current_interface()->set_enum_data(p, k_enum_prot_mode, 4);
  CDB_ATOM_NODE* ibuf = build().input_pin("clk").buffer;
  netlist_builder::wire(ibuf, k_oport_buffer_data, p, k_iport_cascade);
  netlist_builder::wire(ibuf, k_oport_buffer_data, pll("q", 3), k_iport_refclk, 0, 0);
  CDB_ATOM_NODE* first = build().core_register("first");
  CDB_ATOM_NODE* second = build().core_register("second");
  netlist_builder::wire(ibuf, k_oport_buffer_data, first, k_ff_data_in);
  netlist_builder::wire(ibuf, k_oport_buffer_data, second, k_ff_data_in);
  CCLK_PROMOTION_RULE::clear_rules();
  EXPECT_TRUE(make_gen8().netlist_legalize_without_design());
  const auto rules = CCLK_PROMOTION_RULE::rules();
  // Six table rules plus one for each register. The second IOPLL fed by the same buffer gets none.
  ASSERT_EQ(rules.size(), 8u);
  EXPECT_THAT(rules[6]->dst_iterms(), ElementsAre(first->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_ff_data_in), 0)));
  EXPECT_THAT(rules[7]->dst_iterms(), ElementsAre(second->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_ff_data_in), 0)));
  CCLK_PROMOTION_RULE::clear_rules();
}

TEST_F(helix_gen8, legalisation_registers_the_six_rules_in_table_order) {
  CCLK_PROMOTION_RULE::clear_rules();
  EXPECT_TRUE(make_gen8().netlist_legalize_without_design());
  // The table gives four destination-port rules and two source-port rules, the latter without an
  // option. The order is checked as registered.
  EXPECT_THAT(
      test::rule_texts(),
      ElementsAre(
          "add_dst_port_type(14272) add_dst_atom_type(1381) set_preferred_clock_types({4294967295}) | HELIX | false",
          "add_dst_port_type(774) add_dst_atom_type(1535) set_preferred_clock_types({4294967295}) | HELIX | false",
          "add_dst_port_type(3164) add_dst_atom_type(1381) set_preferred_clock_types({4294967295}) | HELIX | false",
          "add_src_port_type(4550) add_src_atom_type(1381) | HELIX | unset",
          "add_src_port_type(14857) add_src_atom_type(1381) | HELIX | unset",
          "add_dst_port_type(14261) add_dst_atom_type(1381) | HELIX | false"));
  CCLK_PROMOTION_RULE::clear_rules();
}

TEST_F(helix_gen8, legalisation_may_disconnect_every_refclk_input) {
  CDB_ATOM_NODE* p = pll("p", 3);
  CDB_ATOM_NODE* ibuf = build().input_pin("clk").buffer;
  netlist_builder::wire(ibuf, k_oport_buffer_data, p, k_iport_refclk, 0, 2);
  netlist_builder::wire(ibuf, k_oport_buffer_data, p, k_iport_cascade);
  // With disconnection on, every refclk-type input of the IOPLL is cut, including the cascade
  // input.
  setting("helix_disconnect_zr_iopll_refclks", "on");
  // Promotion to other fan-outs is switched off alongside.
  setting("disable_clock_promotion_to_other_fanouts_of_refclk", "on");
  HELIX_GEN8& m = make_gen8();
  m.netlist_legalize_without_design();
  EXPECT_FALSE(p->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk), 2)->is_connected());
  EXPECT_FALSE(p->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_cascade), 0)->is_connected());
  CCLK_PROMOTION_RULE::clear_rules();
}

// Input by input, every IOPLL in netlist order.
TEST_F(helix_gen8, disconnection_goes_input_by_input_over_every_iopll) {
  CDB_ATOM_NODE* ibuf = build().input_pin("clk").buffer;
  for (const char* name : {"p", "q"}) {
    CDB_ATOM_NODE* pll_atom = pll(name, 3);
    // The wiring order is shuffled on purpose, so the edit order below shows the module's own
    // order rather than the wiring order.
    for (const auto& [port, index] : {std::pair{k_iport_cascade, 0}, std::pair{k_iport_refclk, 3}, std::pair{k_iport_refclk, 1},
                                      std::pair{k_iport_refclk, 0}, std::pair{k_iport_core_refclk, 0}, std::pair{k_iport_refclk, 2}})
      netlist_builder::wire(ibuf, k_oport_buffer_data, pll_atom, port, 0, index);
  }
  // An input that exists but is unconnected produces no edit.
  netlist_builder::input(pll("open", 3), k_iport_refclk, 1);  // there but open: left alone
  setting("helix_disconnect_zr_iopll_refclks", "on");
  setting("disable_clock_promotion_to_other_fanouts_of_refclk", "on");
  HELIX_GEN8& m = make_gen8();
  m.netlist_legalize_without_design();
  // The outer order is by input: core refclk first, then refclk 0 to 3, then cascade. Within one
  // input the IOPLLs follow netlist order, p before q.
  EXPECT_THAT(m.atom_mod_utility().edits(),
              ElementsAre("disconnect_iterm p DB_IPORT_14261[0]", "disconnect_iterm q DB_IPORT_14261[0]",
                          "disconnect_iterm p DB_IPORT_3164[0]", "disconnect_iterm q DB_IPORT_3164[0]",
                          "disconnect_iterm p DB_IPORT_3164[1]", "disconnect_iterm q DB_IPORT_3164[1]",
                          "disconnect_iterm p DB_IPORT_3164[2]", "disconnect_iterm q DB_IPORT_3164[2]",
                          "disconnect_iterm p DB_IPORT_3164[3]", "disconnect_iterm q DB_IPORT_3164[3]",
                          "disconnect_iterm p DB_IPORT_14272[0]", "disconnect_iterm q DB_IPORT_14272[0]"));
  CCLK_PROMOTION_RULE::clear_rules();
}

// The switches that are off unless set do not follow the settings service's own default.
class helix_gen8_unset_switches : public helix_gen8, public ::testing::WithParamInterface<bool> {};

TEST_P(helix_gen8_unset_switches, stay_off_whatever_the_service_default) {
  // The service default is flipped on and off, and the switches must read as off either way.
  host::cfg::set_service_default(GetParam());
  periph::device_builder builder(dev());
  builder.io_cluster_at("PIN", builder.io_bank("BANK"));  // the bank and pad symbols
  const int a = io96("IO96_A", 0);
  site("B0", a, 600, true);
  CDB_ATOM_NODE* p = pll("p", 3, 0);
  cga_current_interface()->set_enum_data(p, k_enum_prot_mode, 4);
  CDB_ATOM_NODE* ibuf = build().input_pin("clk").buffer;
  netlist_builder::wire(ibuf, k_oport_buffer_data, p, k_iport_refclk, 0, 0);
  netlist_builder::wire(ibuf, k_oport_buffer_data, p, k_iport_cascade);
  netlist_builder::wire(ibuf, k_oport_buffer_data, build().core_register("reg"), k_ff_data_in);
  host::dev::part part = *host::dev::find_part(dev().sample.device().get_basic_info().get_device_enum());
  // A part count of 0 lets the capacity check fail unless the allow-more setting were on.
  host::dev::add_part(part.with_resource_count(10, 0));
  CCLK_PROMOTION_RULE::clear_rules();
  HELIX_GEN8& m = make_gen8();

  EXPECT_TRUE(m.netlist_legalize_without_design());
  // Disconnection is off, so the refclk input stays wired.
  EXPECT_TRUE(p->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk), 0)->is_connected());
  // Promotion stays enabled: six table rules plus the register's rule.
  EXPECT_EQ(CCLK_PROMOTION_RULE::rules().size(), 7u);  // the buffer's other fan-out is promoted
  CCLK_PROMOTION_RULE::clear_rules();
  m.create_device();
  m.create_design();
  // The MPFE core-feedback switch is off, so feedback 0 still requires normal feedback.
  EXPECT_THAT(requirements(p, design), Contains("NORMAL_SS_FEEDBACK = NULL (1, 0)"));
  // The allow-more switch is off, so the part's count of 0 applies even though one site exists.
  EXPECT_FALSE(m.alter_design());  // the part's count, not the site count
  EXPECT_THAT(posted_texts(), ElementsAre("EHELIX_MORE_IOPLL_MERGE_GROUPS_THAN_LOCATIONS: Attempted to fit 1 IOPLL "
                                          "merge groups in 0 locations."));
}

INSTANTIATE_TEST_SUITE_P(service_default, helix_gen8_unset_switches, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "on" : "off"); });

// ---- failure explanation -------------------------------------------------------------------

class helix_gen8_explain : public helix_gen8 {
 protected:
  // Two tile-top sites, two IO banks with dedicated refclk pins, `groups` IOPLLs that
  // cannot merge. BANK0 holds two such pins and still counts as one bank.
  // With `shared_pin`, pin "clk" feeds the reference-clock inputs of the first two.
  HELIX_GEN8& problem(int groups, bool shared_pin = false) {
    // Builds a problem with two tile-top sites at x 0 and 1. BANK0 carries two dedicated pins and
    // BANK1 one, so two banks are bonded to refclk pins.
    periph::device_builder d(dev());
    const int a = io96("IO96_A", 0);
    const int s0 = site("S0", a, 600, true, 0), s1 = site("S1", a, 600, true, 1);
    const int bank0 = d.io_bank("BANK0");
    d.dedicated_refclk(s0, 0, d.io_cluster_at("REF0", bank0));
    d.dedicated_refclk(s1, 1, d.io_cluster_at("REF0B", bank0));
    d.dedicated_refclk(s1, 0, d.io_cluster_at("REF1", d.io_bank("BANK1")));
    // Every IOPLL gets its own k_distinct value, so each is its own group.
    for (int g = 0; g < groups; ++g) plls.push_back(pll("pll" + std::to_string(g), 3));
    if (shared_pin) {
      const periph::pin clk = build().input_pin("clk");
      // Pin clk drives input 0 of the first IOPLL and input 1 of the second; create_io_cells adds
      // the design cells for the pin.
      periph::design_builder::refclk(plls[0], 0, clk.buffer);
      periph::design_builder::refclk(plls[1], 1, clk.buffer);
      periph::create_io_cells(design, netlist());
    }
    // The part limit is lifted so that only the explanation logic decides what is reported.
    setting("helix_allow_more_plls_than_device_ddb", "on");
    HELIX_GEN8& m = make_gen8();
    m.create_device();
    m.create_design();
    (void)m.alter_design();  // may report the capacity; the groups are counted either way
    // Messages from creation are cleared, so explained() is checked against its own output alone.
    host::msg::clear();
    return m;
  }
  // The design cell of the i-th IOPLL, found by its atom id.
  FPP_CELL* cell(int i) const { return design.cell_with_payload(plls[i]->get_id()); }
  // Builds a one-cell unmet requirement, with the locations it failed at given or left empty.
  static FPP_FAILED_CONSTRAINT unmet(const char* requirement, FPP_CELL* c, std::vector<FPP_LOCATION*> at = {}) {
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::UNMET_REQUIREMENT;
    f.requirement = sym(requirement);
    f.cell = c;
    f.count = 1;
    f.locations = std::move(at);
    return f;
  }
  std::vector<CDB_ATOM_NODE*> plls;
};

TEST_F(helix_gen8_explain, a_refclk_link_failure_counts_three_plls_per_bonded_refclk_bank) {
  // Three IOPLLs per bonded bank times two banks gives 6. Seven groups exceed that, so the failed
  // refclk link is explained with 7 and 6.
  problem(7);
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::FAILED_LINK;
  f.cell = cell(0);
  f.link_destination = cell(0);
  f.link_destination_port = iport(k_iport_refclk, 2);
  f.count = 1;
  EXPECT_EQ(explained(f),
            "19451 " + std::string(std::unique_ptr<MSG_E>(helix_msg_more_plls_than_io_banks(7, 6, 1))->text()));
}

// A pin shared by two IOPLLs explains the failed link; the bank count is not looked at.
TEST_F(helix_gen8_explain, a_shared_refclk_pin_explains_before_the_banks) {
  // The shared pin is checked first and explains the failure with the two IOPLLs it feeds and the
  // pin's name.
  problem(7, true);
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::FAILED_LINK;
  f.link_source = design.cell_with_payload(netlist().find_atom("clk_ibuf")->get_id())->parent();
  f.link_destination = cell(1);
  f.link_destination_port = iport(k_iport_refclk, 1);
  f.count = 1;
  EXPECT_EQ(explained(f), "18515 " + std::string(std::unique_ptr<MSG_E>(helix_msg_iopll_promote_shared_refclk(
                                                                            2, f.link_source->user_cname(false)))
                                                     ->text()));
}

TEST_F(helix_gen8_explain, six_groups_fit_two_banks) {
  // Six groups equal three per bank times two banks, so the failed link gets no explanation.
  problem(6);
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::FAILED_LINK;
  f.cell = cell(0);
  f.link_destination = cell(0);
  f.link_destination_port = iport(k_iport_refclk, 0);
  EXPECT_EQ(explained(f), "");
}

TEST_F(helix_gen8_explain, unmet_requirements_of_a_single_cell) {
  problem(1);
  FPP_LOCATION* s0 = dev().fpp.get_locations(sym("IOPLL"))[0];
  FPP_LOCATION* s1 = dev().fpp.get_locations(sym("IOPLL"))[1];
  const std::string name = cell(0)->user_cname(false);
  // A refclk tied to a non-dedicated pin is explained for a single cell.
  EXPECT_EQ(explained(unmet("IOPLL_REFCLK_PIN", cell(0))),
            "20724 " + std::string(std::unique_ptr<MSG_E>(helix_msg_refclk_tied_to_nondedicated_pin_gui(name))->text()));
  // Missing normal feedback is explained only when one location is named, and the message names
  // that location.
  EXPECT_EQ(explained(unmet("NORMAL_SS_FEEDBACK", cell(0), {s0})),
            "20561 " + std::string(std::unique_ptr<MSG_E>(helix_msg_unavailable_iopll_feature_at_location(
                                                              name, s0->cname(), "Normal or Source Synchronous Compensation"))
                                       ->text()));
  // Two locations, another requirement kind or a count of two cells yield no explanation.
  EXPECT_EQ(explained(unmet("NORMAL_SS_FEEDBACK", cell(0), {s0, s1})), "");
  EXPECT_EQ(explained(unmet("IO48_IOPLL_LOCATION", cell(0), {s0})), "");
  FPP_FAILED_CONSTRAINT two_cells = unmet("IOPLL_REFCLK_PIN", cell(0));
  two_cells.count = 2;
  EXPECT_EQ(explained(two_cells), "");
}

// ---- site numbering ------------------------------------------------------------------------

class helix_gen8_numbering : public helix_gen8 {
 protected:
  // A row of tile-top sites at x = 1..count and y, made from the right end when asked;
  // answers their gids in x order.
  std::vector<int> row(int count, int y, bool from_the_right = false) {
    // Each gid is stored at index x - 1, so the result is in x order whatever the build order.
    std::vector<int> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const int x = from_the_right ? count - i : i + 1;
      const std::string name = "S" + std::to_string(x) + "_" + std::to_string(y);
      out[static_cast<std::size_t>(x - 1)] = site(name, m_io96, 600, true, x, y);
    }
    return out;
  }
  void SetUp() override {
    helix_gen8::SetUp();
    // The block is made once in SetUp, so every row shares it; tests that rebuild the device make
    // it again.
    m_io96 = io96("IO96_A", 0);
  }
  HELIX_GEN8& ready() {
    HELIX_GEN8& m = make_gen8();
    m.create_device();
    return m;
  }
  CDB_ATOM_NODE* place_pll(int gid, const std::string& name) {
    CDB_ATOM_NODE* p = build().iopll(name);
    // The cell is placed straight at the site's location without running the placer.
    design.place(module->create_cell(sym("IOPLL"), p), location(gid));
    return p;
  }
  static long long site_number(const CDB_ATOM_NODE* p) {
    std::int64_t v = -1;
    // Reads the written site number; the value stays -1 when none was written.
    cga_current_interface()->get_int_data(p, 482, &v);
    return v;
  }
  int m_io96 = DEV_ILLEGAL_GLOBAL_ID;
};

// The device lists the higher row first, from its right end: the rows go by y and the sites
// of a row by x whatever the device's order.
TEST_F(helix_gen8_numbering, rows_are_paired_and_numbered_from_13_in_steps_of_16) {
  // The upper row is built from its right end, so device order differs from x order.
  const std::vector<int> high = row(12, 2, true);
  const std::vector<int> low = row(4, 1);
  const int fbr = site("FBR", m_io96, 601, false, 0, 1);
  site("FBR_EMPTY", m_io96, 601, false, 0, 2);
  HELIX_GEN8& m = ready();
  CDB_ATOM_NODE* lone = place_pll(low[3], "lone");  // x = 4 of the lowest row; x = 1..3 stay empty
  std::vector<CDB_ATOM_NODE*> upper;
  for (int i = 0; i < 12; ++i) upper.push_back(place_pll(high[i], "u" + std::to_string(i + 1)));
  CDB_ATOM_NODE* fabric = place_pll(fbr, "fabric");
  cga_current_interface()->set_int_data(fabric, 482, 77);
  EXPECT_TRUE(m.number_iopll_sites());
  // The lowest row of four has no swaps. x = 4 is entry 3: 13 + 16 * 3 = 61. x = 1 to 3 have no
  // cells and cause no error.
  EXPECT_EQ(site_number(lone), 61);
  // A fabric-feeding site gets 0, overwriting the 77 written before. The empty FBR site raises
  // nothing.
  EXPECT_EQ(site_number(fabric), 0);
  // In the upper row entries 0-1, 2-3, 4-5 and 6-7 swap. x = 1 takes entry 1 and gets 13 + 16 =
  // 29; x = 7 takes entry 7 and gets 125; x = 9 keeps entry 8 and gets 141.
  const std::vector<long long> expected = {29, 13, 61, 45, 93, 77, 125, 109, 141, 157, 173, 189};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(site_number(upper[i]), expected[i]) << "x = " << i + 1;
}

TEST_F(helix_gen8_numbering, the_lowest_row_keeps_entries_6_and_7) {
  const std::vector<int> only = row(12, 3);
  HELIX_GEN8& m = ready();
  CDB_ATOM_NODE* seven = place_pll(only[6], "seven");
  CDB_ATOM_NODE* eight = place_pll(only[7], "eight");
  EXPECT_TRUE(m.number_iopll_sites());
  // As the lowest row, entries 6 and 7 do not swap: x = 7 gets 13 + 16 * 6 = 109 and x = 8 gets
  // 125.
  EXPECT_EQ(site_number(seven), 109);
  EXPECT_EQ(site_number(eight), 125);
}

TEST_F(helix_gen8_numbering, a_failed_write_leaves_the_rest_numbered) {
  const std::vector<int> r = row(4, 1);
  HELIX_GEN8& m = ready();
  CDB_ATOM_NODE* first = place_pll(r[0], "first");
  CDB_ATOM_NODE* last = place_pll(r[3], "last");
  // Writes to the first cell's attribute are refused, so numbering returns false.
  host::cga::refuse_writes(first, 482);
  EXPECT_FALSE(m.number_iopll_sites());
  // The refusal does not stop later sites: x = 4 still gets 61, written through safe_set_int_data
  // with a final true argument.
  EXPECT_EQ(site_number(last), 61);
  EXPECT_THAT(host::call_log(), ::testing::Contains("CUT_ATOM_SAFE_SET::safe_set_int_data(last, 482, 61, true)"));
}

TEST_F(helix_gen8_numbering, a_failed_write_at_a_fabric_feeding_site_leaves_the_next_written) {
  row(4, 1);
  const int fbr1 = site("FBR1", m_io96, 601, false, 0, 1);
  const int fbr2 = site("FBR2", m_io96, 601, false, 5, 1);
  HELIX_GEN8& m = ready();
  CDB_ATOM_NODE* first = place_pll(fbr1, "first");
  CDB_ATOM_NODE* second = place_pll(fbr2, "second");
  // A stale 77 on the second cell shows that its 0 is actually written after the first write
  // fails.
  cga_current_interface()->set_int_data(second, 482, 77);
  host::cga::refuse_writes(first, 482);
  EXPECT_FALSE(m.number_iopll_sites());
  EXPECT_EQ(site_number(second), 0);
}

TEST_F(helix_gen8_numbering, two_cells_at_a_site_or_an_odd_row_are_internal_errors) {
  const std::vector<int> r = row(4, 1);
  HELIX_GEN8& m = ready();
  place_pll(r[0], "a");
  place_pll(r[0], "b");
  // Two cells placed at one site trip the module's one-cell check.
  EXPECT_EQ(test::expect_internal_error([&] { m.number_iopll_sites(); }).text, "cell_list.size() <= 1");

  module.reset();
  use_family(15);
  m_io96 = io96("IO96_A", 0);
  row(5, 1);
  HELIX_GEN8& m5 = ready();
  // A row of five sites is rejected; only rows of 4, 6, 8 or 12 sites, or none, are accepted.
  EXPECT_EQ(test::expect_internal_error([&] { m5.number_iopll_sites(); }).text,
            "locations_list.empty() || locations_list.size() == 4 || locations_list.size() == 6 || "
            "locations_list.size() == 8 || locations_list.size() == 12");
}

// The sites are numbered before the IOPLLs that share one are merged: two cells at a site
// reach the numbering.
TEST_F(helix_gen8_numbering, post_placement_numbers_the_sites_before_the_merge) {
  const std::vector<int> r = row(4, 1);
  HELIX_GEN8& m = ready();
  place_pll(r[0], "a");
  place_pll(r[0], "b");
  LOGDB_DATABASE::open();
  // Numbering runs before the merge, so the two-cell error surfaces before the merge writes any
  // log entry.
  const host::internal_error e = test::expect_internal_error([&] { m.post_process_legal_placement(); });
  const auto entries = LOGDB_DATABASE::get_database()->entries();
  LOGDB_DATABASE::close();
  EXPECT_EQ(e.text, "cell_list.size() <= 1");
  EXPECT_THAT(entries, IsEmpty());
}

// A failed step fails the whole, and every later step still runs: the numbering of the
// other sites, the merge (its log line) and the rotators' last call.
TEST_F(helix_gen8_numbering, post_placement_runs_every_step_whatever_one_returns) {
  for (const bool failing_write : {false, true}) {  // the refusal last: it is kept by atom address
    SCOPED_TRACE(failing_write ? "failing_write" : "failing_rotator");
    module.reset();
    use_family(15);
    m_io96 = io96("IO96_A", 0);
    const std::vector<int> r = row(4, 1);
    periph::device_builder b(dev());
    for (const int s : r)
      for (int i = 0; i < 4; ++i) b.dedicated_refclk(s, i, b.io_cluster_at("PIN_" + std::to_string(s) + "_" + std::to_string(i)));
    HELIX_GEN8& m = ready();
    ASSERT_TRUE(m.alter_device());
    CDB_ATOM_NODE* first = place_pll(r[0], "first");
    CDB_ATOM_NODE* last = place_pll(r[3], "last");
    if (failing_write) host::cga::refuse_writes(first, 482);
    else m.input_rotators().front()->fail_hook("on_legal_placement_done");
    host::msg::clear();
    host::msg::set_debug_enabled(true);
    host::msg::enable_module("HELIX", 2);
    LOGDB_DATABASE::open();
    // Either failure makes the whole step return false.
    EXPECT_FALSE(m.post_process_legal_placement());
    LOGDB_DATABASE::close();
    // The later steps still run: x = 4 is numbered, the merge logs its entry count, and the
    // rotator's hook receives false.
    EXPECT_EQ(site_number(last), 61);
    EXPECT_THAT(debug_texts(), Contains("Log DB has 0 entries"));
    EXPECT_THAT(m.input_rotators().front()->calls(), ElementsAre("on_legal_placement_done(false)"));
  }
}

TEST_F(helix_gen8_numbering, post_placement_numbers_the_sites_in_its_bin) {
  const std::vector<int> r = row(4, 1);
  HELIX_GEN8& m = ready();
  CDB_ATOM_NODE* p = place_pll(r[1], "p");
  LOGDB_DATABASE::open();
  EXPECT_TRUE(m.post_process_legal_placement());
  LOGDB_DATABASE::close();
  // x = 2 takes entry 1: 13 + 16 = 29.
  EXPECT_EQ(site_number(p), 29);
  std::vector<std::string> bins;
  for (const auto& e : host::profile::events()) bins.push_back(e.bin);
  // The step is timed under its own profiling bin.
  EXPECT_THAT(bins, ::testing::Contains("HELIX_GEN8::post_process_legal_placement"));
}

// ---- location pairing ----------------------------------------------------------------------

struct pairing_case {
  const char* name;
  int base;
  int size;
  bool flag;
  std::vector<int> expected;
};
void PrintTo(const pairing_case& c, std::ostream* os) { *os << c.name; }

class swap_pairs : public test::host_test, public ::testing::WithParamInterface<pairing_case> {};

TEST_P(swap_pairs, reorders_by_size_flag_and_base_device) {
  const pairing_case& c = GetParam();
  // The part's base device selects the pairing table; the device is opened for this case and
  // closed after it.
  host::dev::add_part(host::dev::part(700590, 15).with_base(c.base));
  host::dev::open_device(DEV_DEVICE_ENUM{700590});
  std::vector<int> list;
  for (int i = 0; i < c.size; ++i) list.push_back(i);
  swap_location_pairs(list, c.flag);
  EXPECT_EQ(list, c.expected);
  host::dev::close_device();
}

// On base 7 a list of 12 swaps pairs 0-1, 2-3 and 4-5, plus 6-7 with the flag. A list of 8 swaps
// two pairs either way. A list of 6 swaps one pair, and only with the flag. A list of 4 stays. On
// base 590, 6 and 12 items swap two pairs, and an empty list stays empty.
INSTANTIATE_TEST_SUITE_P(
    cases, swap_pairs,
    ::testing::Values(pairing_case{"twelve_flag", 7, 12, true, {1, 0, 3, 2, 5, 4, 7, 6, 8, 9, 10, 11}},
                      pairing_case{"twelve", 7, 12, false, {1, 0, 3, 2, 5, 4, 6, 7, 8, 9, 10, 11}},
                      pairing_case{"eight", 7, 8, false, {1, 0, 3, 2, 4, 5, 6, 7}},
                      pairing_case{"eight_flag", 7, 8, true, {1, 0, 3, 2, 4, 5, 6, 7}},
                      pairing_case{"six_flag", 7, 6, true, {1, 0, 2, 3, 4, 5}},
                      pairing_case{"six", 7, 6, false, {0, 1, 2, 3, 4, 5}},
                      pairing_case{"four", 7, 4, true, {0, 1, 2, 3}},
                      pairing_case{"empty", 590, 0, true, {}},
                      pairing_case{"six_on_590", 590, 6, false, {1, 0, 3, 2, 4, 5}},
                      pairing_case{"twelve_on_590", 590, 12, true, {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
