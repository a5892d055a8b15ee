// The placement framework stand-in: symbols, the location tree, resources, routing nodes,
// cells, links and the writers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/periphery/fpp.h"
#include "host/runtime/msg.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;

std::vector<std::string> names(const std::vector<FPP_LOCATION*>& list) {
  std::vector<std::string> out;
  for (auto* l : list) out.push_back(l->name());
  return out;
}

// Looking up an unused name twice and getting null both times shows that lookup adds no symbol,
// while use does; the null symbol prints as "NULL", and a value made from it is null, unlike one
// made from 7u.
TEST(fpp_symbol, lookup_never_creates) {
  EXPECT_TRUE(FPP_SYMBOL::lookup("FPP_TEST_NEVER_USED").is_null());
  EXPECT_TRUE(FPP_SYMBOL::lookup("FPP_TEST_NEVER_USED").is_null());
  const FPP_SYMBOL s = FPP_SYMBOL::use("FPP_TEST_USED");
  EXPECT_EQ(FPP_SYMBOL::lookup("FPP_TEST_USED"), s);
  EXPECT_STREQ(s.cname(), "FPP_TEST_USED");
  EXPECT_EQ(FPP_SYMBOL::NULL_VALUE(), FPP_NULL);
  EXPECT_EQ(FPP_NULL.text(), "NULL");
  EXPECT_TRUE(FPP_VAL(FPP_NULL).is_null());
  EXPECT_EQ(FPP_VAL(7u).text(), "7");
}

// Each test gets a fresh device, so locations and payload lookups never carry over between tests;
// only the interned symbols are shared process-wide.
class fpp_device : public ::testing::Test {
 protected:
  FPP_DEVICE device;
  FPP_SYMBOL bank = FPP_SYMBOL::use("IO_BANK");
  FPP_SYMBOL cluster = FPP_SYMBOL::use("IO_CLUSTER");
  FPP_SYMBOL pad = FPP_SYMBOL::use("IO_PAD");
};

TEST_F(fpp_device, location_tree_ancestors_and_descendants) {
  FPP_LOCATION* b = device.create_location(bank, 1, "bank");
  FPP_LOCATION* c0 = device.create_location(cluster, 2, "c0");
  FPP_LOCATION* c1 = device.create_location(cluster, 3, "c1");
  FPP_LOCATION* p0 = device.create_location(pad, 4, "p0");
  b->add_child(c0);
  b->add_child(c1);
  c0->add_child(p0);

  // Descendants come depth first in the order children were added: c0, then its child p0, then c1.
  // Filtering by type keeps that order and drops p0.
  EXPECT_THAT(names(b->descendants()), ElementsAre("c0", "p0", "c1"));
  EXPECT_THAT(names(b->descendants(cluster)), ElementsAre("c0", "c1"));
  EXPECT_EQ(p0->ancestor(bank), b);
  EXPECT_EQ(c0->ancestor(cluster), c0);  // itself included
  EXPECT_EQ(p0->ancestor(FPP_SYMBOL::use("IOPLL")), nullptr);
  std::vector<FPP_LOCATION*> up;
  p0->get_ancestors_with_type(cluster, up);
  EXPECT_THAT(names(up), ElementsAre("c0"));
  EXPECT_EQ(device.get_location_by_payload(3), c1);
  EXPECT_THAT(names(device.get_locations(cluster)), ElementsAre("c0", "c1"));

  // Giving p0, which already sits under c0, a second parent is refused, and the error text is the
  // failed condition itself.
  EXPECT_EQ(test::expect_internal_error([&] { c1->add_child(p0); }).text, "child->m_parent == nullptr");
  // Placing the bank under its own grandchild is refused as well; only the module that reports it
  // is checked here.
  EXPECT_EQ(test::expect_internal_error([&] { p0->add_child(b); }).module, "FPP");
  FPP_DEVICE other;
  FPP_LOCATION* foreign = other.create_location(pad, FPP_NO_PAYLOAD, "foreign");
  // A location from another device is refused even though it has no parent yet.
  EXPECT_EQ(test::expect_internal_error([&] { c1->add_child(foreign); }).text, "&child->device() == m_device");
}

// Payloads are gids, dense from 0, but any value may be given: the first location with a
// payload keeps it, far payloads are found too, and none answers for the empty payload.
TEST_F(fpp_device, locations_by_payload_first_kept_near_and_far) {
  FPP_LOCATION* first = device.create_location(pad, 5, "first");
  // This second location with payload 5 is still listed by type below, but the payload lookup
  // keeps answering with the first.
  device.create_location(pad, 5, "second");
  FPP_LOCATION* far = device.create_location(pad, 0xFFFFFFF0u, "far");
  device.create_location(pad, FPP_NO_PAYLOAD, "none");
  EXPECT_EQ(device.get_location_by_payload(5), first);
  EXPECT_EQ(device.get_location_by_payload(0xFFFFFFF0u), far);
  // The payloads on either side of 5 answer null, so the lookup is exact and never the nearest
  // match.
  EXPECT_EQ(device.get_location_by_payload(4), nullptr);
  EXPECT_EQ(device.get_location_by_payload(6), nullptr);
  EXPECT_EQ(device.get_location_by_payload(FPP_NO_PAYLOAD), nullptr);
  EXPECT_THAT(names(device.get_locations(pad)), ElementsAre("first", "second", "far", "none"));
  EXPECT_EQ(device.get_locations().size(), 4u);
}

// One resource object hangs on two locations, added with true on one and false on the other. The
// device is destroyed at the end of the test while both locations still hold it, which is the case
// the test's name is about.
TEST_F(fpp_device, a_shared_resource_is_deleted_once) {
  FPP_LOCATION* a = device.create_location(cluster, FPP_NO_PAYLOAD, "a");
  FPP_LOCATION* b = device.create_location(cluster, FPP_NO_PAYLOAD, "b");
  FPP_RESOURCE* shared = FPP_RESOURCE::create_option(FPP_SYMBOL::use("SITE_KIND"), {cluster, pad}, 1);
  a->add_resource(shared, true);
  b->add_resource(shared, false);
  EXPECT_TRUE(a->has_resource(shared->symbol()));
  EXPECT_EQ(b->resource(shared->symbol()), shared);
  // The text gives the resource's symbol, then its option symbols in braces in the order given,
  // then its weight.
  EXPECT_EQ(shared->text(), "SITE_KIND option {IO_CLUSTER, IO_PAD} weight 1");
  // Lookup goes by the resource's own symbol: IO_PAD is one of its options, yet the location does
  // not report it.
  EXPECT_FALSE(a->has_resource(pad));
}

TEST_F(fpp_device, routing_nodes_are_unique_per_name_and_edges_per_pair) {
  FPP_LOCATION* a = device.create_location(cluster, FPP_NO_PAYLOAD, "a");
  FPP_LOCATION* b = device.create_location(cluster, FPP_NO_PAYLOAD, "b");
  const FPP_SYMBOL out = FPP_SYMBOL::use("OPORT_BUFFEROUT");
  FPP_RR_NODE* n = FPP_RR_NODE::create(a, out, false, true);
  // Creating a node again with the same location and name returns the existing node; adding the
  // same fanout twice also leaves a single edge, with the matching fanin on the other end.
  EXPECT_EQ(FPP_RR_NODE::create(a, out, false, true), n);
  EXPECT_EQ(a->rr_node(out), n);
  FPP_RR_NODE* m = FPP_RR_NODE::create(b, out, false, true);
  n->add_fanout(m);
  n->add_fanout(m);
  EXPECT_THAT(n->fanouts(), ElementsAre(m));
  EXPECT_THAT(m->fanins(), ElementsAre(n));
  m->set_payload(77);
  EXPECT_EQ(device.get_rr_node_by_payload(77), m);
  // Moving a node to a new payload removes its old payload from the lookup.
  m->set_payload(78);
  EXPECT_EQ(device.get_rr_node_by_payload(77), nullptr);
  EXPECT_EQ(device.get_rr_node_by_payload(78), m);
}

class fpp_design : public ::testing::Test {
 protected:
  FPP_DESIGN design;
  FPP_SYMBOL cluster = FPP_SYMBOL::use("IO_CLUSTER");
  FPP_SYMBOL iopll = FPP_SYMBOL::use("IOPLL");
  FPP_SYMBOL out = FPP_SYMBOL::use("OPORT_BUFFEROUT");
  FPP_SYMBOL in = FPP_SYMBOL::use("REFCLK0");
};

TEST_F(fpp_design, linked_cells_follow_direction_type_and_transitivity) {
  FPP_CELL* pin = design.create_cell(cluster, FPP_NO_PAYLOAD, "pin");
  FPP_CELL* a = design.create_cell(iopll, 10, "pll_a");
  FPP_CELL* b = design.create_cell(iopll, 11, "pll_b");
  FPP_CELL* c = design.create_cell(cluster, FPP_NO_PAYLOAD, "out_pin");
  FPP_LINK::create(pin, out, a, in, false);
  FPP_LINK::create(pin, out, b, in, false);
  FPP_LINK::create(a, out, c, in, false);
  ASSERT_EQ(design.links().size(), 3u);
  // create_unless_exists with the same ends and ports as the first link returns that link, and the
  // count stays at 3.
  EXPECT_EQ(FPP_LINK::create_unless_exists(pin, out, a, in, false), design.links()[0]);
  EXPECT_EQ(design.links().size(), 3u);

  std::vector<FPP_CELL*> linked;
  pin->get_linked_cells(linked, false, true, false, iopll);
  EXPECT_THAT(linked, ElementsAre(a, b));
  linked.clear();
  // With the third flag set, the search continues through the cells it finds: from pin to a, and
  // from a on to c. Without it, only the direct fanouts are returned, filtered here to IOPLLs.
  pin->get_linked_cells(linked, false, true, true);
  EXPECT_THAT(linked, ElementsAre(a, b, c));
  linked.clear();
  // The first flag looks at fanins instead, so from a only pin is found.
  a->get_linked_cells(linked, true, false, false);
  EXPECT_THAT(linked, ElementsAre(pin));
  EXPECT_EQ(design.cell_with_payload(11), b);
  EXPECT_EQ(design.cell_with_payload(12), nullptr);
  EXPECT_THAT(a->links_on_port(in), ElementsAre(design.links()[0]));
}

TEST_F(fpp_design, placement_and_routes) {
  FPP_DEVICE device;
  FPP_LOCATION* site = device.create_location(iopll, 5, "site");
  FPP_CELL* a = design.create_cell(iopll, 10, "pll_a");
  FPP_CELL* pin = design.create_cell(cluster, FPP_NO_PAYLOAD, "pin");
  design.place(a, site);
  EXPECT_EQ(a->location(), site);
  EXPECT_THAT(site->cells(), ElementsAre(a));
  // Placing at nullptr unplaces the cell, and its old site lists it no more.
  design.place(a, nullptr);
  EXPECT_TRUE(site->cells().empty());

  FPP_RR_NODE* node = FPP_RR_NODE::create(site, in, false, true);
  FPP_LINK* link = FPP_LINK::create(pin, out, a, in, false);
  // A link is found by a node only once its route contains that node.
  EXPECT_EQ(fpp_get_a_link_routed_through(design, node), nullptr);
  link->set_route({node});
  EXPECT_EQ(fpp_get_a_link_routed_through(design, node), link);
  EXPECT_THAT(fpp_get_route(link), ElementsAre(node));
}

TEST_F(fpp_design, text_lists_cells_requirements_restrictions_and_links) {
  FPP_CELL* pin = design.create_cell(cluster, FPP_NO_PAYLOAD, "pin");
  FPP_CELL* a = design.create_cell(iopll, 10, "pll_a");
  // Cells print in creation order, and the payload is shown only when one was given. The pin's
  // requirement with amount 2 differs from the other two, so it gets a line of its own.
  a->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("USEABLE_IOPLL"), FPP_NULL, 1, 0));
  a->add_port_restriction(in, FPP_SYMBOL::use("CORE_ROUTING"), 0);
  // One requirement per IOPLL the pin feeds: alike ones print once with their count.
  for (int i = 0; i < 2; ++i) pin->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_NULL, 1, 0));
  pin->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_NULL, 2, 0));
  FPP_LINK::create(pin, out, a, in, false);
  EXPECT_EQ(design.text(),
            "design design\n"
            "  cell pin type IO_CLUSTER\n"
            "    requirement IOPLL_REFCLK_PIN = NULL (amount 1, mode 0), 2 times\n"
            "    requirement IOPLL_REFCLK_PIN = NULL (amount 2, mode 0)\n"
            "  cell pll_a type IOPLL payload 10\n"
            "    requirement USEABLE_IOPLL = NULL (amount 1, mode 0)\n"
            "    restriction REFCLK0 not on CORE_ROUTING (mode 0)\n"
            "  link pin.OPORT_BUFFEROUT -> pll_a.REFCLK0\n");
}

// What the placer adds after the problem was printed: later cells and links only, a routed
// link with its route (a node at no location by its number).
TEST_F(fpp_design, text_since_lists_the_later_cells_and_links_with_their_routes) {
  FPP_DEVICE device;
  FPP_LOCATION* site = device.create_location(iopll, 5, "site");
  FPP_CELL* pin = design.create_cell(cluster, FPP_NO_PAYLOAD, "pin");
  FPP_CELL* a = design.create_cell(iopll, 10, "pll_a");
  FPP_LINK::create(pin, out, a, in, false);
  FPP_CELL* source = design.create_cell(FPP_SYMBOL::use("LCELL"), 12, "tie");
  FPP_LINK::create(source, out, a, in, false)
      ->set_route({FPP_RR_NODE::create(&device), FPP_RR_NODE::create(site, in, false, true)});
  FPP_LINK::create(source, out, pin, in, false);
  // Here 2 cells and 1 link were printed earlier: pin, pll_a and their link. Everything from the
  // third cell (tie) and the second link onward follows, each routed link with its nodes.
  EXPECT_EQ(design.text_since(2, 1),
            "  cell tie type LCELL payload 12\n"
            "  link tie.OPORT_BUFFEROUT -> pll_a.REFCLK0\n"
            "    route #0 -> site.REFCLK0\n"
            "  link tie.OPORT_BUFFEROUT -> pin.REFCLK0\n");
  // With the counts equal to the design's current 3 cells and 3 links, nothing remains to print.
  EXPECT_EQ(design.text_since(3, 3), "");
}

TEST_F(fpp_design, placed_text_lists_the_placed_cells_at_their_locations) {
  FPP_DEVICE device;
  FPP_LOCATION* site = device.create_location(iopll, 7, "IOPLL_X0_Y1");
  FPP_CELL* a = design.create_cell(iopll, 10, "pll_a");
  design.create_cell(iopll, 11, "pll_b");
  FPP_CELL* c = design.create_cell(iopll, 12, "pll_c");
  design.place(a, site);
  design.place(c, site);
  // The header counts placed cells against all cells. Unplaced pll_b is left out, and cells
  // sharing a site each get a line.
  EXPECT_EQ(design.placed_text(),
            "placed design design: 2 of 3 cells\n"
            "  cell pll_a type IOPLL payload 10 at IOPLL_X0_Y1\n"
            "  cell pll_c type IOPLL payload 12 at IOPLL_X0_Y1\n");
  design.place(c, nullptr);
  EXPECT_EQ(design.placed_text(),
            "placed design design: 1 of 3 cells\n"
            "  cell pll_a type IOPLL payload 10 at IOPLL_X0_Y1\n");
}

TEST(fpp_write, writes_whole_files_or_none) {
  // The pid in the folder name keeps concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("fpp_write_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FPP_DESIGN design("d");
  EXPECT_TRUE(design.write((dir / "des.txt").string()));
  std::ifstream in(dir / "des.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "design d\n");
  // The write fails into a folder that does not exist. The entry count that follows shows it left
  // nothing behind in the parent either.
  EXPECT_FALSE(design.write((dir / "missing" / "des.txt").string()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

TEST(fpp_msg_override, a_new_message_replaces_and_deletes_the_old) {
  FPP_MSG_OVERRIDE result;
  result.set_message(new MSG_E);
  auto* second = new MSG_E;
  result.set_message(second);
  EXPECT_EQ(result.message(), second);
  // release hands the message to the caller and leaves the override empty; the unique_ptr then
  // owns it. The first message, replaced earlier, is the one the test's name says was deleted.
  std::unique_ptr<MSG_E> taken(result.release());
  EXPECT_EQ(result.message(), nullptr);
}

}  // namespace
