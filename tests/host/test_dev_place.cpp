// The place side of the device graph: blocks, sub-blocks, ports and routing searches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/device/dev.h"
#include "host/device/dev_place.h"

namespace {

using ::testing::ElementsAre;

// add_block returns the new block's global id, and the optional third argument makes it a
// sub-block of that parent. Sub-blocks are walked in the order they were added, and a block with
// no children answers DEV_ILLEGAL_GLOBAL_ID.
TEST(dev_place, sub_blocks_and_ancestors) {
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place(route);
  const int site = place.add_block(DEV_ELEMENT_IOPLL, "pll_site");
  const int a = place.add_block(DEV_ELEMENT_IOPLL_REFCLK_SELECT, "a", site);
  const int b = place.add_block(DEV_ELEMENT_IOPLL_COUNTER, "b", site);
  EXPECT_EQ(place.first_sub_block(site), a);
  EXPECT_EQ(place.next_sub_block(a), b);
  EXPECT_EQ(place.next_sub_block(b), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(place.first_sub_block(b), DEV_ILLEGAL_GLOBAL_ID);
  std::vector<int> children;
  // get_child_blocks keeps only children of the given element kind, fills the vector with them and
  // returns how many it found.
  EXPECT_EQ(place.get_child_blocks(site, DEV_ELEMENT_IOPLL_COUNTER, &children), 1);
  EXPECT_THAT(children, ElementsAre(b));
  EXPECT_EQ(place.ancestor_block(b, DEV_ELEMENT_IOPLL), site);
  EXPECT_EQ(place.top_level_place_block(b), site);
  EXPECT_THAT(place.blocks_of_element(DEV_ELEMENT_IOPLL), ElementsAre(site));
  // A global id that was never added has no element kind.
  EXPECT_EQ(place.element_of(12345), DEV_ELEMENT_INVALID);
  // Blocks are elements of the route graph.
  EXPECT_EQ(route.get_route_element(b)->get_element_enum(), DEV_ELEMENT_IOPLL_COUNTER);
}

// Modules read the blocks of a kind once per site: each read is the stored list itself, not
// a copy of it (which made a loop over the sites quadratic in the device).
TEST(dev_place, blocks_of_an_element_are_read_in_place) {
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place(route);
  const int a = place.add_block(DEV_ELEMENT_IOPLL, "a");
  // Held by reference: a second read returns the same storage, checked through data().
  const std::vector<int>& read = place.blocks_of_element(DEV_ELEMENT_IOPLL);
  EXPECT_EQ(place.blocks_of_element(DEV_ELEMENT_IOPLL).data(), read.data());
  const int b = place.add_block(DEV_ELEMENT_IOPLL, "b");
  (void)place.add_block(DEV_ELEMENT_IO96, "other kind");
  // The list read before holds the block added since.
  EXPECT_THAT(read, ElementsAre(a, b));
  // A kind with no blocks reads as an empty list.
  EXPECT_TRUE(place.blocks_of_element(DEV_ELEMENT_MPFE).empty());
}

TEST(dev_place, the_route_graph_knows_block_parents_and_place_blocks_their_index) {
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place(route);
  const int site = place.add_block(DEV_ELEMENT_IOPLL, "pll_site");
  const int a = place.add_block(DEV_ELEMENT_IOPLL_REFCLK_SELECT, "a", site);
  // The route graph records each block's parent, and a marked element id resolves to the same
  // parent. Top-level blocks and the illegal id have none.
  EXPECT_EQ(route.get_parent_gid(a), site);
  EXPECT_EQ(route.get_parent_gid(dygr_mark_element_id(a)), site);
  EXPECT_EQ(route.get_parent_gid(site), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(route.get_parent_gid(DEV_ILLEGAL_GLOBAL_ID), DEV_ILLEGAL_GLOBAL_ID);
  // Place indexes follow the order of addition, starting at 0. Blocks start out contained, and
  // both setters overwrite what was stored.
  EXPECT_EQ(place.place_block(site)->index, 0);
  EXPECT_EQ(place.place_block(a)->index, 1);
  EXPECT_TRUE(place.place_block(a)->is_contained());
  place.set_place_index(a, -1);
  place.set_contained(a, false);
  EXPECT_EQ(place.place_block(a)->index, -1);
  EXPECT_FALSE(place.place_block(a)->is_contained());
  EXPECT_EQ(route.get_place_info_mode(), 0);
}

TEST(dev_place, port_elements_keep_index_order_and_mark_invalid_outputs) {
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place(route);
  const int site = place.add_block(DEV_ELEMENT_IOPLL, "pll_site");
  // add_port returns the id of a port's first element, and the other elements follow it
  // consecutively: refclk has elements refclk to refclk+3.
  const int refclk = place.add_port(site, true, 3164, 4, DEV_ELEMENT_RE_FANIN);
  const int extclk = place.add_port(site, false, 14856, 2, DEV_ELEMENT_RE_FANOUT);
  place.drop_port_element(site, true, 3164, 1);
  place.drop_port_element(site, false, 14856, 0);
  // Dropping input element 1 removes it from the list.
  EXPECT_THAT(place.input_port_elements(site, 3164), ElementsAre(refclk, refclk + 2, refclk + 3));
  // Dropping output element 0 leaves DEV_ILLEGAL_GLOBAL_ID in its slot, so later elements keep
  // their positions.
  EXPECT_THAT(place.output_port_elements(site, 14856), ElementsAre(DEV_ILLEGAL_GLOBAL_ID, extclk + 1));
  // A port number the block lacks gives an empty list.
  EXPECT_TRUE(place.output_port_elements(site, 4550).empty());
  ASSERT_NE(place.place_block(site)->phys_impl, nullptr);
  // The two ports added above are recorded on the block's physical implementation.
  EXPECT_EQ(place.place_block(site)->phys_impl->ports.size(), 2u);
}

TEST(dev_place, searches_honour_depth_kind_owner_port_and_cycles) {
  DYGR_ROUTE_INFO route;
  DEV_PLACE_INFO place(route);
  const int site = place.add_block(DEV_ELEMENT_IOPLL, "pll_site");
  const int cluster = place.add_block(DEV_ELEMENT_IO_CLUSTER, "cluster");
  const int ibuf = place.add_block(DEV_ELEMENT_IO_IBUF, "ibuf", cluster);
  const int far_ibuf = place.add_block(DEV_ELEMENT_IO_IBUF, "far_ibuf", cluster);
  const int port = place.add_port(site, true, 3164, 1, DEV_ELEMENT_RE_FANIN);
  const int out = place.add_port(ibuf, false, 114, 1, DEV_ELEMENT_RE_FANIN);
  // Same block and port number as out, but an input; the fan-in searches below never return it.
  const int in = place.add_port(ibuf, true, 114, 1, DEV_ELEMENT_RE_FANIN);  // an input of the same number
  const int far = place.add_port(far_ibuf, false, 114, 1, DEV_ELEMENT_RE_FANIN);
  // The third argument sets how deep a search must go to reach port: out at 3 is found with limit
  // 5 but not with limit 2, and far at 6 is found only with limit 6.
  place.connect_through(out, port, 3, DEV_ELEMENT_RE_FANIN);
  place.connect_through(in, port, 1, DEV_ELEMENT_RE_FANIN);
  place.connect_through(far, port, 6, DEV_ELEMENT_RE_FANIN);
  place.connect(port, out);  // a cycle must not loop

  EXPECT_THAT(place.search_fanin(port, DEV_ELEMENT_RE_FANIN, 5, DEV_ELEMENT_IO_IBUF, 114), ElementsAre(out));
  EXPECT_TRUE(place.search_fanin(port, DEV_ELEMENT_RE_FANIN, 2, DEV_ELEMENT_IO_IBUF, 114).empty());
  EXPECT_THAT(place.search_fanin(port, DEV_ELEMENT_RE_FANIN, 6, DEV_ELEMENT_IO_IBUF, 114), ElementsAre(out, far));
  // Walks up the block parents from the element until it finds the requested kind: ibuf, then
  // cluster, and none for IOPLL.
  EXPECT_EQ(place.block_of_route_element(out, DEV_ELEMENT_IO_IBUF), ibuf);
  EXPECT_EQ(place.block_of_route_element(out, DEV_ELEMENT_IO_CLUSTER), cluster);
  EXPECT_EQ(place.block_of_route_element(out, DEV_ELEMENT_IOPLL), DEV_ILLEGAL_GLOBAL_ID);
  // The forward search from out reaches the IOPLL port 3164 within three steps.
  EXPECT_THAT(place.search_fanout(out, DEV_ELEMENT_RE_FANIN, 3, DEV_ELEMENT_IOPLL, 3164), ElementsAre(port));
}

TEST(dev_die_info, loads_are_recorded_and_gids_enabled_by_default) {
  DEV_DIE_INFO& die = host::dev::open_device(DEV_DEVICE_ENUM{4242}).die_info();
  // A load is recorded and logged in the form shown.
  EXPECT_FALSE(die.is_loaded(DEV_DIE_INFO::ROUTE_INFO));
  die.load(DEV_DIE_INFO::ROUTE_INFO, "");
  EXPECT_TRUE(die.is_loaded(DEV_DIE_INFO::ROUTE_INFO));
  EXPECT_THAT(die.load_calls(), ElementsAre("2:"));
  // A global id stays enabled until disable_global_id turns it off; the device is closed at the
  // end so later tests do not see it.
  EXPECT_TRUE(die.is_global_id_enabled(5));
  die.disable_global_id(5);
  EXPECT_FALSE(die.is_global_id_enabled(5));
  host::dev::close_device();
}

}  // namespace
