// The reference-clock module's frame (single instance per class, construction, name,
// cleanup) and its location bookkeeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/lib_runtime.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reaches the design-side members that later steps fill.
class refclk_probe : public REFCLK_INPUT_GEN6 {
 public:
  // Puts one entry in every design-side container and in both atom-to-atom maps; the second
  // network entry is null, so cleanup_design also runs on a vector that holds a null element.
  void fill() {
    m_refclk_pll_ids = {7};
    m_refclk_kind_map[3] = 1;
    m_ibuf_to_refclk_map.emplace(5, 3);
    m_upstream_pll_to_downstream_pll_map[7] = 8;
    m_refclk_to_upstream_pll_map[4] = 7;
    m_refclk_networks.push_back(std::make_unique<REFCLK_NETWORK>());
    m_refclk_networks.push_back(nullptr);
  }
  // Covers only the four design-side containers; the two atom-to-atom maps are counted apart by
  // atom_to_atom_entries, because cleanup_design keeps them.
  bool design_side_empty() const {
    return m_refclk_pll_ids.empty() && m_refclk_kind_map.empty() && m_ibuf_to_refclk_map.empty() &&
           m_refclk_networks.empty();
  }
  // After fill this is 1 + 1 = 2, and the cleanup test expects it to stay 2.
  std::size_t atom_to_atom_entries() const {
    return m_upstream_pll_to_downstream_pll_map.size() + m_refclk_to_upstream_pll_map.size();
  }
};

// Clears the translator's registrations before and after each test, so the check of what
// construction registered sees only this test's work and nothing carries over to the next test.
class refclk_frame : public test::host_test {
 protected:
  void SetUp() override {
    host_test::SetUp();
    PCC_TRANSLATOR::get().clear_registrations();
  }
  void TearDown() override {
    PCC_TRANSLATOR::get().clear_registrations();
    host_test::TearDown();
  }
};

// The factory records each module in a global slot per class; a second create while the slot is
// held raises an internal error and leaves the slot unchanged, and deleting the module clears its
// slot so the factory works again.
TEST_F(refclk_frame, one_instance_per_class) {
  std::unique_ptr<PCC_MODULE> first(HELIX::create_refclk_input_gen6_module());
  EXPECT_EQ(s_refclk_input_gen6, first.get());
  // The error carries the failed condition's text and the module it was raised in.
  auto e = test::expect_internal_error([] { (void)HELIX::create_refclk_input_gen6_module(); });
  EXPECT_EQ(e.text, "s_refclk_input_gen6 == NULL");
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_EQ(s_refclk_input_gen6, first.get());

  // A gen7 module lives beside it, under its own rule.
  std::unique_ptr<PCC_MODULE> gen7(HELIX::create_refclk_input_gen7_module());
  EXPECT_EQ(s_refclk_input_gen7, gen7.get());
  EXPECT_EQ(s_refclk_input_gen6, first.get());
  // The gen7 module reports the gen6 name, and the test pins that down.
  EXPECT_EQ(gen7->name(), "REFCLK_INPUT_GEN6");
  e = test::expect_internal_error([] { (void)HELIX::create_refclk_input_gen7_module(); });
  EXPECT_EQ(e.text, "s_refclk_input_gen7 == NULL");
  EXPECT_EQ(e.module, "HELIX");

  // Deleting the gen7 module leaves the gen6 module's slot alone.
  gen7.reset();
  // Destroying the gen7 module nulls only its own slot; the gen6 slot still holds the first
  // module.
  EXPECT_EQ(s_refclk_input_gen7, nullptr);
  EXPECT_EQ(s_refclk_input_gen6, first.get());
  first.reset();
  EXPECT_EQ(s_refclk_input_gen6, nullptr);
  // The slot is null after the reset, so this create passes the check that failed above.
  std::unique_ptr<PCC_MODULE> again(HELIX::create_refclk_input_gen6_module());
  EXPECT_EQ(again->name(), "REFCLK_INPUT_GEN6");
}

// Building the probe directly, not through the factory, reads no setting, leaves the global slot
// null, and makes the placement symbols known; in_symbol and out_symbol map k 0 to 2 onto IN1 to
// IN3 and OUT1 to OUT3.
TEST_F(refclk_frame, construction_reads_no_setting_and_names_its_placement_symbols) {
  // Empties the log so any setting read during construction would show up.
  host::cfg::clear_read_log();
  refclk_probe m;
  EXPECT_THAT(host::cfg::read_log(), IsEmpty());
  EXPECT_EQ(s_refclk_input_gen6, nullptr);  // only the factory sets it
  EXPECT_FALSE(m.post_placement_done());
  EXPECT_EQ(m.previously_rewired(), 2);
  for (const char* s : {"TYPE", "IO_CLUSTER", "REFCLK_GROUP", "REFCLK2LANE", "NUM_TILES", "REFCLK_INPUT_PIN",
                        "REFCLK_INPUT", "REFCLK_PLL_GROUP", "UP", "DOWN", "CLKOUT", "REF_CLKIN", "IO_CLKOUT", "W0",
                        "W1", "W2", "W3", "N", "PLL_CASCADE_IN"})
    EXPECT_FALSE(FPP_SYMBOL::lookup(s).is_null()) << s;
  for (unsigned k = 0; k < 3; ++k) {
    // The symbol names count from 1, so k 0 gives "IN1" and k 2 gives "IN3".
    EXPECT_EQ(m.in_symbol(k), FPP_SYMBOL::use("IN" + std::to_string(k + 1)));
    EXPECT_EQ(m.out_symbol(k), FPP_SYMBOL::use("OUT" + std::to_string(k + 1)));
  }
  // Index 3 breaks the precondition k < 3 and raises an internal error instead of reading past the
  // three symbols.
  EXPECT_EQ(test::expect_internal_error([&] { (void)m.out_symbol(3); }).text, "k < 3");
  // The translator is a shared instance reached through get(); its ids and location text are
  // checked just as it holds them.
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  EXPECT_EQ(t.symbol(1535), FPP_SYMBOL::use("REFCLK_INPUT"));
  EXPECT_EQ(t.oport_symbol(388, 0), FPP_SYMBOL::use("CLKOUT"));
  EXPECT_EQ(t.location_type_text(FPP_SYMBOL::use("REFCLK_GROUP")), "I/O PLL reference clock network");
  EXPECT_THAT(t.registrations(), IsEmpty());  // no port of the PLL is renamed
}

// Each cleanup_design call returns true, empties the design side and keeps both atom-to-atom maps,
// and it opens and closes one profile bin. Two calls therefore give four events.
TEST_F(refclk_frame, cleanup_design_empties_the_design_side_in_its_bin) {
  refclk_probe m;
  // Drops earlier profile events so only the two cleanup calls are counted.
  host::profile::clear();
  EXPECT_TRUE(m.cleanup_design());  // on a fresh module
  EXPECT_TRUE(m.design_side_empty());
  m.fill();
  EXPECT_TRUE(m.cleanup_design());
  EXPECT_TRUE(m.design_side_empty());
  EXPECT_EQ(m.atom_to_atom_entries(), 2u);
  std::vector<std::string> bins;
  // Encodes an opening event as "+tag bin" and a closing event as "-bin", so the order of opens
  // and closes can be compared as strings.
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" + e.tag + " " : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX REFCLK_INPUT_GEN6::cleanup_design", "-REFCLK_INPUT_GEN6::cleanup_design",
                                "+HELIX REFCLK_INPUT_GEN6::cleanup_design", "-REFCLK_INPUT_GEN6::cleanup_design"));
  // The legality check passes and records no profile event, so the count stays at the four from
  // cleanup.
  EXPECT_TRUE(m.pre_placement_legality_checks());
  EXPECT_EQ(host::profile::events().size(), 4u);  // that one opens no bin
}

// The three settings are read when the library loads: changing them does nothing until an unload
// and load, and unsetting them and loading again restores the defaults.
TEST_F(refclk_frame, settings_are_read_at_load) {
  // Its address is the handle passed to lib::unload and lib::load.
  static char instance;
  EXPECT_FALSE(refclk_dump_connection_created());
  EXPECT_TRUE(refclk_enable_emif_refclk_sharing());
  EXPECT_FALSE(refclk_force_disable_previously_rewired());
  const char* keys[] = {"refclk_dump_connection_created", "helix_enable_emif_refclk_sharing",
                        "helix_force_disable_refclk_network_previously_rewired"};
  host::cfg::set(keys[0], "on");
  host::cfg::set(keys[1], "off");
  host::cfg::set(keys[2], "on");
  // This is still false after the set, because the value was taken at load.
  EXPECT_FALSE(refclk_dump_connection_created());
  (void)lib::unload(&instance);
  (void)lib::load(&instance);
  EXPECT_TRUE(refclk_dump_connection_created());
  EXPECT_FALSE(refclk_enable_emif_refclk_sharing());
  EXPECT_TRUE(refclk_force_disable_previously_rewired());
  // Unsets all three keys and reloads, so the tests that follow see the defaults again.
  for (const char* key : keys) host::cfg::unset(key);
  (void)lib::unload(&instance);
  (void)lib::load(&instance);
  EXPECT_TRUE(refclk_enable_emif_refclk_sharing());
}

// ---- the location bookkeeping ------------------------------------------------------------

class refclk_loc_info : public test::host_test {
 protected:
  // add_refclk_location raises an internal error unless IO_PAD is already a symbol, as the death
  // test below shows, so both symbols are made before any tile is added.
  void SetUp() override {
    host_test::SetUp();
    (void)FPP_SYMBOL::use("IO_PAD");
    (void)FPP_SYMBOL::use("IO_CLUSTER");
  }
  // Makes a location of type T with no payload and places it at (x, y).
  FPP_LOCATION* loc(const char* name, int x = 0, int y = 0) {
    FPP_LOCATION* l = fpp.create_location(FPP_SYMBOL::use("T"), FPP_NO_PAYLOAD, name);
    l->set_xy(x, y);
    return l;
  }
  // Builds the five routing nodes in the order W3, W2, W1, W0, N; the tests read them back through
  // the named members w3 and n.
  REFCLK_RR_NODES nodes(FPP_LOCATION* at) {
    return {FPP_RR_NODE::create(at, FPP_SYMBOL::use("W3"), false, true),
            FPP_RR_NODE::create(at, FPP_SYMBOL::use("W2"), false, true),
            FPP_RR_NODE::create(at, FPP_SYMBOL::use("W1"), false, true),
            FPP_RR_NODE::create(at, FPP_SYMBOL::use("W0"), false, true),
            FPP_RR_NODE::create(at, FPP_SYMBOL::use("N"), false, true)};
  }
  // One tile: an IO PLL at (x, y) and its refclk location, added to column `col`.
  struct tile {
    FPP_LOCATION* refclk;
    FPP_LOCATION* pll;
  };
  // Puts a refclk location and a PLL location at the same (x, y) and files them under column col.
  // The defaults keep parent_x below zipper_x, like the "before" case.
  tile add(std::uint16_t col, int x, int y, unsigned parent_x = 0, unsigned zipper_x = 100,
           std::vector<FPP_LOCATION*> clusters = {}) {
    tile t{loc("refclk", x, y), loc("pll", x, y)};
    info.add_refclk_location(t.refclk, t.pll, clusters, nodes(t.refclk), col, parent_x, zipper_x);
    return t;
  }
  std::vector<FPP_LOCATION*> between(FPP_LOCATION* a, FPP_LOCATION* b) {
    // The vector is seeded with a, so a result without a shows that get_refclk_locs_between
    // replaces the contents.
    std::vector<FPP_LOCATION*> out{a};  // cleared first
    info.get_refclk_locs_between(out, a, b);
    return out;
  }
  // Keeps only the error's text, for checks where the module is not compared.
  static std::string text_of(const std::function<void()>& fn) { return test::expect_internal_error(fn).text; }

  FPP_DEVICE fpp;
  REFCLK_LOC_INFO info;
};

// Within a column, indices follow the order tiles were added: a gets 0 and b gets 1. Their parity
// alternates, the PLL and refclk maps answer both ways, and column indices come back sorted.
TEST_F(refclk_loc_info, a_column_numbers_its_tiles_in_order) {
  FPP_LOCATION* c1 = loc("c1");
  FPP_LOCATION* c0 = loc("c0");
  // c1 is passed twice so the test can see duplicates removed.
  const tile a = add(4, 4, 1, 0, 100, {c1, c0, c1});
  const tile b = add(4, 4, 2);
  const tile other = add(2, 2, 1);
  EXPECT_EQ(info.get_index(a.refclk), 0);
  EXPECT_EQ(info.get_index(b.refclk), 1);
  EXPECT_EQ(info.get_col_idx(b.refclk), 4);
  EXPECT_EQ(info.get_io96_index(a.refclk), 0);
  EXPECT_EQ(info.get_io96_index(b.refclk), 0);
  EXPECT_NE(info.get_tile_parity(a.refclk), info.get_tile_parity(b.refclk));
  EXPECT_EQ(info.get_pll_loc(b.refclk), b.pll);
  EXPECT_EQ(info.get_refclk_loc(a.pll), a.refclk);
  EXPECT_EQ(info.get_rr_nodes(a.refclk).n->name(), FPP_SYMBOL::use("N"));
  EXPECT_EQ(info.get_rr_nodes(a.refclk).w3->name(), FPP_SYMBOL::use("W3"));
  EXPECT_THAT(info.get_col_refclk_locs(4), ElementsAre(a.refclk, b.refclk));
  // Seeded with 99 to show the call replaces the vector; columns come out as 2 then 4 even though
  // column 4 was added first.
  std::vector<unsigned> cols{99};
  info.get_col_indices(cols);
  EXPECT_THAT(cols, ElementsAre(2u, 4u));
  // Seeded with a.pll, which does not appear in the result, so the call clears the vector first.
  std::vector<FPP_LOCATION*> clusters{a.pll};
  info.get_io_clusters(clusters, a.refclk);
  EXPECT_THAT(clusters, ElementsAre(c1, c0));  // by id, once each
  info.get_io_clusters(clusters, other.pll);   // never added: none, no error
  EXPECT_THAT(clusters, IsEmpty());

  // After reset, both the column list and the per-location maps are empty, so get_index on a tile
  // that used to be known becomes an internal error.
  info.reset();
  info.get_col_indices(cols);
  EXPECT_THAT(cols, IsEmpty());
  EXPECT_EQ(text_of([&] { info.get_index(a.refclk); }), "it != m_refclk_loc_to_index_map.end()");
}

struct zipper_case {
  const char* name;
  // Only the low 16 bits are compared with zipper_x: 0x10003 reads as 3, below 5, and 0x10005
  // reads as 5, equal to it.
  unsigned parent_x;
  unsigned zipper_x;
  bool at_zipper;
  bool zipper_side;
  bool parity_of_first;  // position 0
};
// Lets gtest name each case by its name field in failure output.
void PrintTo(const zipper_case& c, std::ostream* os) { *os << c.name; }

class refclk_zipper : public refclk_loc_info, public ::testing::WithParamInterface<zipper_case> {};

// Two tiles in one column share parent_x and zipper_x; the flags of the first follow the case, and
// the second's parity is the opposite of the first's.
TEST_P(refclk_zipper, flags_follow_the_parent_x) {
  const zipper_case& c = GetParam();
  const tile first = add(1, 1, 1, c.parent_x, c.zipper_x);
  const tile second = add(1, 1, 2, c.parent_x, c.zipper_x);
  EXPECT_EQ(info.is_at_zipper(first.refclk), c.at_zipper);
  EXPECT_EQ(info.is_zipper_side(first.refclk), c.zipper_side);
  EXPECT_EQ(info.get_tile_parity(first.refclk), c.parity_of_first);
  EXPECT_EQ(info.get_tile_parity(second.refclk), !c.parity_of_first);
}

// Only parent_x equal to zipper_x is at the zipper, while equal and greater are both on the zipper
// side; in each case shown, the first tile's parity matches the zipper-side flag.
INSTANTIATE_TEST_SUITE_P(
    all, refclk_zipper,
    ::testing::Values(zipper_case{"before", 3, 5, false, false, false}, zipper_case{"at", 5, 5, true, true, true},
                      zipper_case{"beyond", 9, 5, false, true, true},
                      // Only the low 16 bits count.
                      zipper_case{"wide_parent", 0x10003, 5, false, false, false},
                      zipper_case{"wide_equal", 0x10005, 5, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike get_index and the other lookups in the error table, these answer 0, false or null for a
// location that was never added.
TEST_F(refclk_loc_info, absent_locations_read_as_zero_or_false) {
  FPP_LOCATION* never = loc("never");
  EXPECT_EQ(info.get_io96_index(never), 0);
  EXPECT_FALSE(info.is_at_zipper(never));
  EXPECT_FALSE(info.is_zipper_side(never));
  EXPECT_FALSE(info.get_tile_parity(never));
  EXPECT_EQ(info.find_refclk_loc_of_pad(never), nullptr);
}

// A pad given to a second refclk location moves to it: p1 goes from a to b, while p0 stays with a.
TEST_F(refclk_loc_info, pads_map_to_the_latest_refclk_location) {
  const tile a = add(1, 1, 1);
  const tile b = add(1, 1, 2);
  FPP_LOCATION* p0 = loc("p0");
  FPP_LOCATION* p1 = loc("p1");
  refclk_location_set pads{p0, p1};
  info.set_pad_locations(a.refclk, std::move(pads));
  EXPECT_TRUE(pads.empty());  // consumed
  info.set_pad_locations(b.refclk, refclk_location_set{p1});
  EXPECT_EQ(info.find_refclk_loc_of_pad(p0), a.refclk);
  EXPECT_EQ(info.find_refclk_loc_of_pad(p1), b.refclk);
}

// The stretch is inclusive of both ends and comes out in column order whichever PLL is the source;
// the same PLL at both ends gives just its own tile.
TEST_F(refclk_loc_info, stretch_between_two_plls_of_a_column) {
  const tile t0 = add(3, 3, 1);
  const tile t1 = add(3, 3, 2);
  const tile t2 = add(3, 3, 3);
  const tile t3 = add(3, 3, 4);
  EXPECT_THAT(between(t1.pll, t3.pll), ElementsAre(t1.refclk, t2.refclk, t3.refclk));
  EXPECT_THAT(between(t3.pll, t1.pll), ElementsAre(t1.refclk, t2.refclk, t3.refclk));
  EXPECT_THAT(between(t2.pll, t2.pll), ElementsAre(t2.refclk));
  EXPECT_THAT(between(t0.pll, t1.pll), ElementsAre(t0.refclk, t1.refclk));
}

TEST_F(refclk_loc_info, stretch_along_a_row_uses_the_y_as_column) {
  // Both PLLs sit at y 7, so the walk runs along the row, and from b to a it still yields a then
  // b.
  const tile a = add(7, 1, 7);
  const tile b = add(7, 2, 7);
  EXPECT_THAT(between(b.pll, a.pll), ElementsAre(a.refclk, b.refclk));
}

TEST_F(refclk_loc_info, stretch_whose_end_comes_first_in_the_column_is_empty) {
  // Added against the coordinate order: the walk never reaches the end after the start.
  const tile high = add(3, 3, 5);
  // high was filed first at index 0 and low at index 1, so walking forward from low never reaches
  // high.
  const tile low = add(3, 3, 1);
  EXPECT_THAT(between(low.pll, high.pll), IsEmpty());
}

// Two IO PLLs at one place: the stretch starts at the destination's tile.
TEST_F(refclk_loc_info, stretch_between_two_plls_at_one_place_starts_at_the_destination) {
  // Both tiles sit at (3, 2); only the order they were added tells them apart.
  const tile first = add(3, 3, 2);
  const tile second = add(3, 3, 2);
  EXPECT_THAT(between(second.pll, first.pll), ElementsAre(first.refclk, second.refclk));
  EXPECT_THAT(between(first.pll, second.pll), IsEmpty());  // from the second tile on, the first never comes
}

TEST_F(refclk_loc_info, lookups_of_absent_locations_are_internal_errors) {
  const tile a = add(3, 3, 1);
  // Against a at (3, 1), this tile at (4, 2) shares neither x nor y, so the stretch fails the y
  // check.
  const tile diagonal = add(4, 4, 2);
  FPP_LOCATION* never = loc("never");
  // The stretch finds its column by the shared x of 5, where nothing was filed, so it meets an
  // empty column list.
  const tile elsewhere = add(9, 5, 8);  // at x 5, filed under column 9
  const tile elsewhere2 = add(9, 5, 9);
  struct row {
    std::function<void()> call;
    const char* text;
  };
  const row rows[] = {
      {[&] { info.get_col_refclk_locs(5); },
       "m_iocol_to_refclk_loc_map.find(col_idx) != m_iocol_to_refclk_loc_map.end()"},
      {[&] { info.get_pll_loc(never); }, "m_refclk_to_pll_loc_map.find(refclk_loc) != m_refclk_to_pll_loc_map.end()"},
      {[&] { info.get_refclk_loc(never); }, "m_pll_to_refclk_loc_map.find(pll_loc) != m_pll_to_refclk_loc_map.end()"},
      {[&] { info.get_rr_nodes(never); },
       "m_refclk_loc_to_rrnodes_map.find(refclk_loc) != m_refclk_loc_to_rrnodes_map.end()"},
      {[&] { info.get_index(never); }, "it != m_refclk_loc_to_index_map.end()"},
      {[&] { info.get_col_idx(never); }, "it != m_refclk_loc_to_col_idx_map.end()"},
      {[&] { between(a.pll, diagonal.pll); }, "src_pll_loc->y() == dst_pll_loc->y()"},
      {[&] { between(a.pll, loc("unknown", 3, 9)); }, "m_pll_to_refclk_loc_map.find(pll_loc) != m_pll_to_refclk_loc_map.end()"},
      {[&] { between(elsewhere.pll, elsewhere2.pll); }, "!refclk_col_locs.empty()"},
  };
  // Every failure must also report HELIX as the module that raised it.
  for (const row& r : rows) {
    const host::internal_error e = test::expect_internal_error(r.call);
    EXPECT_EQ(e.text, r.text);
    EXPECT_EQ(e.module, "HELIX");
  }
}

TEST_F(refclk_loc_info, null_refclk_location_is_an_internal_error_between) {
  FPP_LOCATION* pll = loc("pll", 1, 1);
  FPP_LOCATION* other = loc("pll2", 1, 2);
  // A null refclk location is accepted when filed; the error shows up only when a stretch walks
  // from it.
  info.add_refclk_location(nullptr, pll, {}, {}, 1, 0, 0);
  add(1, 1, 2);
  info.add_refclk_location(nullptr, other, {}, {}, 1, 0, 0);
  EXPECT_EQ(text_of([&] { between(pll, other); }), "start && end");
}

// A process where the placement core has not named pads yet.
TEST(refclk_loc_info_death, needs_the_pad_and_cluster_symbols) {
  // The threadsafe style runs the child in a fresh run of the test binary, so no symbol made by
  // earlier tests exists there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit 3 marks a child where IO_PAD already exists, so the test fails rather than passing for
  // the wrong reason.
  EXPECT_EXIT(
      {
        if (!FPP_SYMBOL::lookup("IO_PAD").is_null()) std::_Exit(3);
        REFCLK_LOC_INFO info;
        try {
          // Null arguments are enough here, since the IO_PAD check fires before they are used.
          info.add_refclk_location(nullptr, nullptr, {}, {}, 0, 0, 0);
        } catch (const host::internal_error& e) {
          // Exit code 0 only for the exact IO_PAD message; any other internal error exits with 1.
          std::_Exit(e.text == "IO_PAD != FPP_NULL" ? 0 : 1);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
