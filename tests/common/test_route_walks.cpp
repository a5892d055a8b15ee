// Routing-tree steps and route-graph fan-in as bankcfg walks them ("TBX_IOSS").
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "host/device/dygr.h"
#include "host/netlist/cdb_routing.h"
#include "support/host_fixture.h"

namespace {

using test::expect_internal_error;

// This follows route_tree_next from the root until it returns -1 and collects each node's value,
// giving the walk order.
std::vector<std::int32_t> preorder(const CDB_RE_ROUTING& tree, int root) {
  std::vector<std::int32_t> values;
  for (int node = root; node != -1; node = route_tree_next(tree, node))
    values.push_back(route_tree_value(tree, node));
  return values;
}

// A lone root has no child, sibling or parent, and route_tree_next returns -1, so the walk ends
// after one node.
TEST(routing_tree, single_node_walk_ends_at_once) {
  CDB_RE_ROUTING tree;
  const int root = tree.add_root(7);
  EXPECT_EQ(route_tree_first_child(tree, root), -1);
  EXPECT_EQ(route_tree_next_sibling(tree, root), -1);
  EXPECT_EQ(route_tree_parent(tree, root), -1);
  EXPECT_EQ(route_tree_next(tree, root), -1);
}

// The shape is r(1) with children a(2) and b(6); a has a1(3) and 5; a1 has 4; b has 7. After leaf
// 4, which has no sibling, the walk climbs to a1's sibling 5, then climbs again to a's sibling b,
// giving 1 to 7 in order.
TEST(routing_tree, walk_is_preorder_and_climbs_to_the_next_sibling) {
  CDB_RE_ROUTING tree;
  const int r = tree.add_root(1);
  const int a = tree.add_child(r, 2);
  const int a1 = tree.add_child(a, 3);
  tree.add_child(a1, 4);
  tree.add_child(a, 5);
  const int b = tree.add_child(r, 6);
  tree.add_child(b, 7);
  EXPECT_EQ(preorder(tree, r), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(route_tree_parent(tree, a1), a);
  EXPECT_EQ(route_tree_next_sibling(tree, a), b);
}

// The entry holding 99 is folded onto root t. Sibling, index and walk steps all go to t instead,
// so 99 never appears and t's child 4 is visited after 3.
TEST(routing_tree, folded_entries_are_replaced_by_what_they_stand_for) {
  CDB_RE_ROUTING tree;
  const int r = tree.add_root(1);
  const int a = tree.add_child(r, 2);
  const int folded = tree.add_child(r, 99);
  const int t = tree.add_root(3);  // what the folded entry stands for
  tree.add_child(t, 4);
  tree.fold(folded, t);
  EXPECT_TRUE(tree.is_folded(folded));
  EXPECT_EQ(route_tree_node_index(tree, folded), t);
  EXPECT_EQ(route_tree_next_sibling(tree, a), t);
  EXPECT_EQ(preorder(tree, r), (std::vector<std::int32_t>{1, 2, 3, 4}));

  // Folds chain.
  const int again = tree.add_root(98);
  // again folds onto folded, which folds onto t, so resolution follows the chain to t.
  tree.fold(again, folded);
  EXPECT_EQ(route_tree_node_index(tree, again), t);
}

// A fold to an index that does not exist (42) and a fold cycle (x to y to x) both throw
// std::out_of_range with "Key not found". Asking for r's first child throws too, because that
// child is the dangling fold.
TEST(routing_tree, unresolvable_fold_throws_key_not_found) {
  CDB_RE_ROUTING tree;
  const int r = tree.add_root(1);
  const int dangling = tree.add_child(r, 2);
  tree.fold(dangling, 42);
  const int x = tree.add_root(3);
  const int y = tree.add_root(4);
  tree.fold(x, y);
  tree.fold(y, x);
  for (int entry : {dangling, x}) {
    try {
      route_tree_node_index(tree, entry);
      ADD_FAILURE() << "no exception for entry " << entry;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "Key not found");
    }
  }
  EXPECT_THROW(route_tree_first_child(tree, r), std::out_of_range);
}

// ---- route-graph fan-in -------------------------------------------------------------
class route_fanin : public test::host_test {
 protected:
  // sink has two fan-in elements, first and second. Only first gets a follow-to node id (100),
  // which mode 1 exposes.
  void SetUp() override {
    test::host_test::SetUp();
    sink = graph.add_element(5, 0);
    first = graph.add_element(6, 1);
    second = graph.add_element(6, 2);
    graph.add_edge(first, sink);
    graph.add_edge(second, sink);
    graph.set_follow_to_node_id(first, 100);
  }

  std::vector<int> fanin(int gid, int mode) const {
    std::vector<int> ids;
    for (auto it = graph.begin_fanin_gids(gid, mode); it != graph.end_fanin_gids(gid, mode); ++it)
      ids.push_back(*it);
    return ids;
  }

  DYGR_ROUTE_INFO graph;
  int sink = 0, first = 0, second = 0;
};

// Mode 0 yields each fan-in element's id passed through dygr_mark_element_id, which gives a
// negative value. The sink can be named by its plain or its marked id with the same result.
TEST_F(route_fanin, mode0_gives_fanin_gids_as_element_ids) {
  EXPECT_EQ(fanin(sink, 0),
            (std::vector<int>{dygr_mark_element_id(first), dygr_mark_element_id(second)}));
  EXPECT_LT(dygr_mark_element_id(first), 0);
  // Either id form reaches the element.
  EXPECT_EQ(fanin(dygr_mark_element_id(sink), 0), fanin(sink, 0));
}

// Mode 1 yields the marked follow-to node id, 100 for first. second has none, so it yields
// DEV_ILLEGAL_GLOBAL_ID in its place.
TEST_F(route_fanin, mode1_gives_follow_to_node_ids_as_element_ids) {
  EXPECT_EQ(fanin(sink, 1), (std::vector<int>{dygr_mark_element_id(100), DEV_ILLEGAL_GLOBAL_ID}));
}

// Creating the iterator with mode 2 raises nothing; the "Unhandled mode" internal error comes only
// when it is dereferenced.
TEST_F(route_fanin, other_modes_are_an_internal_error) {
  const auto it = graph.begin_fanin_gids(sink, 2);
  const auto e = expect_internal_error([&] { (void)*it; });
  EXPECT_EQ(e.text, "Unhandled mode");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

}  // namespace
