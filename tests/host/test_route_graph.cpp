// The stand-in's route graph: atom ports whose gids decode back, block ICD ports, the top
// level, element names, fan-out; every query takes a gid with or without bit 31.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_routing.h"
#include "host/runtime/chunked_store.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/work_counters.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;

// Each test gets a fresh graph with one IO location, an input port, an output port and an element,
// with edges from the output to the element and then to the input; that edge order fixes the
// fan-out order checked later.
class route_graph : public ::testing::Test {
 protected:
  void SetUp() override {
    // The location keeps its block-type symbol, which get_location_block_type gives back.
    location = graph.add_location(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO_48_LVDS_TILE"));
    in = graph.add_input_port(location, 9, 0, 3, 10);
    out = graph.add_output_port(location, 4550, 2, 3, 11);
    top = graph.add_element(5, 0);
    graph.add_edge(out, top);
    graph.add_edge(out, in);
  }
  DYGR_ROUTE_INFO graph;
  int location = -1, in = -1, out = -1, top = -1;
};

TEST_F(route_graph, port_gids_decode_back_in_either_form) {
  // A port gid is found by location plus the two numbers given when it was added; a mismatch in
  // either number, or a lookup in the wrong direction, gives DEV_ILLEGAL_GLOBAL_ID.
  EXPECT_EQ(graph.get_input_port_gid(location, 9, 0), in);
  EXPECT_EQ(graph.get_output_port_gid(location, 4550, 2), out);
  EXPECT_EQ(graph.get_output_port_gid(location, 4550, 3), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(graph.get_input_port_gid(location, 4550, 2), DEV_ILLEGAL_GLOBAL_ID);
  const DYGR_PORT_LOCATION expected{location, 4550, 2};
  // Decoding gives back the location and both numbers whether or not the gid is marked; decoding
  // an output gid as an input, or the illegal id, gives location -1.
  EXPECT_EQ(graph.decode_output_port_gid(out), expected);
  EXPECT_EQ(graph.decode_output_port_gid(dygr_mark_element_id(out)), expected);
  EXPECT_EQ(graph.decode_input_port_gid(out).location, -1);
  EXPECT_EQ(graph.decode_input_port_gid(DEV_ILLEGAL_GLOBAL_ID).location, -1);
  EXPECT_STREQ(graph.get_location_block_type(location).cname(), "IO_48_LVDS_TILE");
}

TEST_F(route_graph, ports_given_in_any_order_are_found_and_given_once) {
  // Ports added out of key order (9/5, then 2/7, then 9/1) are all found, as is the 9/0 port from
  // SetUp, so lookups do not depend on insertion order.
  const int late = graph.add_input_port(location, 9, 5, 3, 12);
  const int early = graph.add_input_port(location, 2, 7, 3, 13);
  const int between = graph.add_input_port(location, 9, 1, 3, 14);
  EXPECT_EQ(graph.get_input_port_gid(location, 9, 5), late);
  EXPECT_EQ(graph.get_input_port_gid(location, 2, 7), early);
  EXPECT_EQ(graph.get_input_port_gid(location, 9, 1), between);
  EXPECT_EQ(graph.get_input_port_gid(location, 9, 0), in);
  // An unknown or negative location returns the illegal id rather than raising an error.
  EXPECT_EQ(graph.get_input_port_gid(location + 1, 9, 0), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(graph.get_input_port_gid(-1, 9, 0), DEV_ILLEGAL_GLOBAL_ID);
  // Adding a port whose location and numbers already exist raises an internal error, and
  // expect_internal_error hands back its text.
  EXPECT_EQ(test::expect_internal_error([&] { graph.add_input_port(location, 2, 7, 3, 15); }).text,
            "add_port: the port exists");
}

TEST_F(route_graph, per_gid_values_belong_to_route_elements) {
  // A value set through the marked gid reads back through the unmarked one; a gid with nothing set
  // gives the illegal id.
  graph.set_parent_gid(dygr_mark_element_id(in), top);
  EXPECT_EQ(graph.get_parent_gid(in), top);
  EXPECT_EQ(graph.get_parent_gid(out), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(graph.get_parent_gid(DEV_ILLEGAL_GLOBAL_ID), DEV_ILLEGAL_GLOBAL_ID);
  // For an id past the last element the query answers the illegal id, but setters raise an
  // internal error from module DYGR.
  EXPECT_EQ(graph.follow_to_node_id(top + 1000), DEV_ILLEGAL_GLOBAL_ID);
  const auto error = test::expect_internal_error([&] { graph.set_blc_place_block_gid(top + 1000, top); });
  EXPECT_EQ(error.text, "set a value of a gid: no such route element");
  EXPECT_EQ(error.module, "DYGR");
  EXPECT_EQ(test::expect_internal_error([&] { graph.set_top_level_blc_port(DEV_ILLEGAL_GLOBAL_ID); }).text,
            "set a value of a gid: no such route element");
  // The query tolerates the illegal id and answers false, where the setter above raised an error.
  EXPECT_FALSE(graph.is_top_level_blc_port(DEV_ILLEGAL_GLOBAL_ID));
}

TEST_F(route_graph, block_icd_ports_keep_their_order) {
  // Names at one location and index come back in insertion order, not sorted, so AAA follows
  // OUTCLK2.
  graph.add_block_icd_port(location, 2, "OUTCLK2", out);
  graph.add_block_icd_port(location, 2, "AAA", top);
  graph.add_block_icd_port(location, 1, "DATA", in);
  std::vector<std::string> names{"stale"};
  // The call replaces the vector's contents: the stale entry is gone, and a location with no ICD
  // ports leaves the vector empty.
  graph.get_block_icd_port_names(names, location, 2);
  EXPECT_THAT(names, ElementsAre("OUTCLK2", "AAA"));
  EXPECT_EQ(graph.get_block_icd_port_gid(location, 2, "OUTCLK2"), out);
  EXPECT_EQ(graph.get_block_icd_port_gid(location, 1, "OUTCLK2"), DEV_ILLEGAL_GLOBAL_ID);
  graph.get_block_icd_port_names(names, location + 1, 1);
  EXPECT_TRUE(names.empty());
}

TEST_F(route_graph, top_level_ports_edges_and_names_in_either_form) {
  graph.set_top_level_blc_port(dygr_mark_element_id(top));
  EXPECT_TRUE(graph.is_top_level_blc_port(top));
  EXPECT_TRUE(graph.is_top_level_blc_port(dygr_mark_element_id(top)));
  EXPECT_FALSE(graph.is_top_level_blc_port(out));
  EXPECT_FALSE(graph.is_top_level_blc_port(DEV_ILLEGAL_GLOBAL_ID));

  // The graph number is stored for the directed edge out to top; the reverse direction returns the
  // default given as the last argument, 0.
  graph.set_edge_graph(out, top, 1);
  EXPECT_EQ(graph.get_top_level_graph_from_edge(dygr_mark_element_id(out), dygr_mark_element_id(top), 0), 1);
  EXPECT_EQ(graph.get_top_level_graph_from_edge(dygr_mark_element_id(top), dygr_mark_element_id(out), 0), 0);
  // Marking then unmarking gives back the plain id; get_global_id maps it to top with first
  // argument 0 and gives the illegal id with 1.
  EXPECT_EQ(graph.get_global_id(0, dygr_unmark_element_id(dygr_mark_element_id(top))), top);
  EXPECT_EQ(graph.get_global_id(1, top), DEV_ILLEGAL_GLOBAL_ID);

  // Names are keyed by the same two numbers given to add_element(5, 0); a different second number
  // finds nothing and returns false.
  graph.set_element_names(5, 0, "IO_M1", "IO_M1_OUT0");
  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_TRUE(graph.get_element_names(5, 0, first, second));
  EXPECT_STREQ(second, "IO_M1_OUT0");
  EXPECT_FALSE(graph.get_element_names(5, 1, first, second));
}

TEST_F(route_graph, fan_out_in_edge_order_as_element_ids) {
  // begin takes the marked gid and end the unmarked one, so both forms name one range; the fan-out
  // comes back as marked ids in SetUp's edge order.
  std::vector<int> fanout(graph.begin_fanout_gids(dygr_mark_element_id(out)), graph.end_fanout_gids(out));
  EXPECT_THAT(fanout, ElementsAre(dygr_mark_element_id(top), dygr_mark_element_id(in)));
  // An element with no outgoing edges, and the illegal id, both give an empty range.
  EXPECT_EQ(graph.begin_fanout_gids(top), graph.end_fanout_gids(top));
  EXPECT_EQ(graph.begin_fanout_gids(DEV_ILLEGAL_GLOBAL_ID), graph.end_fanout_gids(DEV_ILLEGAL_GLOBAL_ID));
}

TEST_F(route_graph, the_design_model_knows_route_elements_by_their_unfolded_port) {
  host::dev::add_part(host::dev::part(3, 29).with_traits({44}));
  DEV_DEVICE& device = host::dev::open_device(DEV_DEVICE_ENUM{3});
  // The routing node is registered under the marked gid of out, with unfolded port {7, 2}.
  device.udm().routing().add_node(dygr_mark_element_id(out), {7, 2});
  {
    // While the translator is held it counts as one live translator and one UDM reference; both
    // drop to 0 once it leaves scope.
    const auto translator = DYGR_UDM_TRANSLATOR::obtain(&device, nullptr);
    EXPECT_EQ(host::dygr::live_udm_translators(), 1);
    EXPECT_EQ(device.udm_db_references(), 1);
    for (int id : {out, dygr_mark_element_id(out)}) {
      const UDM_ROUTING::NODE* node = translator->get_udm_routing_node(id);
      ASSERT_NE(node, nullptr);
      const UDM_UNFOLDED_PORT_ID expected{7, 2};
      EXPECT_EQ(node->get_unfolded_inst_port()->get_unfolded_port(UDM_VIEW_TYPE_RANK(5)).get_identity(), expected);
    }
    // in has no routing node, so the translator returns null, as it does for the illegal id.
    EXPECT_EQ(translator->get_udm_routing_node(in), nullptr);
    EXPECT_EQ(translator->get_udm_routing_node(DEV_ILLEGAL_GLOBAL_ID), nullptr);
  }
  EXPECT_EQ(host::dygr::live_udm_translators(), 0);
  EXPECT_EQ(device.udm_db_references(), 0);
  host::dev::close_device();
}

// ---- the routing tree of a routed net --------------------------------------------------

class routing_tree_builder : public test::host_test {
 protected:
  // The routing-tree entries touched while a root gets `fanout` children.
  static std::uint64_t build_work(int fanout) {
    // Each call builds a fresh tree, and the counters are reset after the root is added, so only
    // the add_child work is counted.
    CDB_RE_ROUTING tree;
    const int root = tree.add_root(0);
    host::work::reset();
    for (int i = 1; i <= fanout; ++i) tree.add_child(root, i);
    const std::uint64_t work = host::work::snapshot().tree_entries;
    EXPECT_EQ(tree.size(), static_cast<std::size_t>(fanout) + 1);
    return work;
  }
};

// Children appended to several parents in turn keep, per parent, the order they came in;
// the stored links are exactly those of appending at the end of each sibling chain.
TEST_F(routing_tree_builder, children_appended_in_turn_are_chained_per_parent_in_order) {
  // Children of a are added between children of other parents and of a second root, yet each
  // parent's chain stays in arrival order: a1, a2, a3.
  CDB_RE_ROUTING tree;
  const int root = tree.add_root(100);
  const int a = tree.add_child(root, 1);
  const int b = tree.add_child(root, 2);
  const int a1 = tree.add_child(a, 11);
  const int c = tree.add_child(root, 3);
  const int b1 = tree.add_child(b, 21);
  const int a2 = tree.add_child(a, 12);
  const int other = tree.add_root(200);
  const int o1 = tree.add_child(other, 201);
  const int a3 = tree.add_child(a, 13);
  struct links {
    int index, first_child, next_sibling, parent;
  };
  // Indices follow creation order and -1 means no link; the two roots have no parent and no next
  // sibling.
  const links expected[] = {{root, a, -1, -1}, {a, a1, b, root}, {b, b1, c, root},  {a1, -1, a2, a},
                            {c, -1, -1, root}, {b1, -1, -1, b},  {a2, -1, a3, a},   {other, o1, -1, -1},
                            {o1, -1, -1, other}, {a3, -1, -1, a}};
  ASSERT_EQ(tree.size(), std::size(expected));
  for (const links& l : expected) {
    SCOPED_TRACE(l.index);
    const CDB_RE_ROUTING::entry& e = tree.get_entry(l.index);
    EXPECT_EQ(e.first_child, l.first_child);
    EXPECT_EQ(e.next_sibling, l.next_sibling);
    EXPECT_EQ(e.parent, l.parent);
  }
  EXPECT_EQ(tree.get_entry(a3).value, 13);
}

// Appending a child touches a fixed number of entries, however many siblings it has: a
// net's fan-out is built in linear time.
TEST_F(routing_tree_builder, a_wide_fan_out_is_built_in_linear_work) {
  // Quadrupling the fan-out may cost at most 4.5 times the work; a per-child cost that grew with
  // the sibling count would give about 16 times.
  constexpr int k_fanout = 2000;
  const std::uint64_t at_n = build_work(k_fanout);
  const std::uint64_t at_4n = build_work(4 * k_fanout);
  EXPECT_GT(at_n, 0u);
  EXPECT_LE(static_cast<double>(at_4n), 4.5 * static_cast<double>(at_n)) << at_n << " at N, " << at_4n << " at 4N";
}

// A search's visited set: a short array, then a hash set once more than it holds are seen.
TEST(small_id_set, each_id_is_new_once_before_and_after_it_spills) {
  // The set starts holding 7, so inserting 7 reports false; the 100 ids then go past the short
  // array and still report new exactly once.
  host::small_id_set<int> seen(7);
  EXPECT_FALSE(seen.insert(7));
  for (int id = 100; id < 200; ++id) EXPECT_TRUE(seen.insert(id)) << id;
  for (int id = 100; id < 200; ++id) EXPECT_FALSE(seen.insert(id)) << id;
  EXPECT_FALSE(seen.insert(7));
  // 0 was never inserted, so it is new even after the spill.
  EXPECT_TRUE(seen.insert(0));
}

// Objects kept in blocks keep their place as more blocks are added, and each is destroyed
// once, with the store.
TEST(chunked_store, objects_keep_their_address_across_blocks_and_die_with_the_store) {
  // Each destruction bumps a shared counter, so the test can count how often the store destroys.
  struct counted {
    explicit counted(int v, int* destroyed) : value(v), destroyed(destroyed) {}
    ~counted() { ++*destroyed; }
    int value;
    int* destroyed;
  };
  int destroyed = 0;
  {
    // With blocks of 4, the 11 objects span three blocks, and each pointer from make still equals
    // store[i] after later blocks are added.
    host::chunked_store<counted, 4> store;
    std::vector<counted*> made;
    for (int i = 0; i < 11; ++i) made.push_back(store.make(i, &destroyed));
    ASSERT_EQ(store.size(), 11u);
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(store[static_cast<std::size_t>(i)], made[static_cast<std::size_t>(i)]);
      EXPECT_EQ(made[static_cast<std::size_t>(i)]->value, i);
    }
    EXPECT_EQ(destroyed, 0);
  }
  // Leaving the scope destroys all 11 objects, each exactly once.
  EXPECT_EQ(destroyed, 11);
}

}  // namespace
