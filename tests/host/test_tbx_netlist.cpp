// The stand-in's netlist layer and the sample device that ties the services together.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "host/config/tbx_module.h"
#include "host/netlist/cut.h"
#include "host/runtime/recycled.h"
#include "host/samples/sample_device.h"

namespace {

// Fixture: one io48tilelvds tile under the chip model's root, a location of block type
// IO_48_LVDS_TILE at {1, 0} on it, and three atoms, of which only the IO buffers get placed there.
class sample : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& chip_model = d.chip_model();
    tile = chip_model.add(chip_model.root(), "io48tilelvds", "lio_0");
    location = d.location("IO_48_LVDS_TILE", tile, {1, 0});
    ibuf = d.atoms().atom("ibuf", "IO_IBUF");
    obuf = d.atoms().atom("obuf", "IO_OBUF");
    unplaced = d.atoms().atom("unplaced", "IO_PAD");
    // The pad is left unplaced so the tests can check what placement answers for an atom with no
    // location.
    d.place(ibuf, location);
    d.place(obuf, location);
  }
  host::sample_device d{101, 29, {41}};
  // Both stay -1 until SetUp stores the ids that add and location return.
  int tile = -1, location = -1;
  CDB_ATOM_NODE* ibuf = nullptr;
  CDB_ATOM_NODE* obuf = nullptr;
  CDB_ATOM_NODE* unplaced = nullptr;
};

// The {1, 0} given to the location comes back as the coordinate {1, 0, 0}, and the model's
// instance there is the tile; the unplaced pad and id 9999, which no atom has, get an empty KSYM.
TEST_F(sample, placement_answers_block_type_and_coordinate_of_an_atoms_location) {
  const TBX_NETLIST::NETLIST& placement = d.placement();
  EXPECT_EQ(placement.get_placed_block_type(ibuf->get_id()), KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO_48_LVDS_TILE"));
  EXPECT_EQ(placement.get_coordinate(ibuf->get_id()), (DBCM_COORDINATE{1, 0, 0}));
  EXPECT_EQ(d.model()->get_intent_instance_at(placement.get_coordinate(ibuf->get_id())).get_instance_id(), tile);
  EXPECT_EQ(placement.get_placed_block_type(unplaced->get_id()), KSYM());
  EXPECT_EQ(placement.get_coordinate(unplaced->get_id()), TBX_NETLIST::NETLIST::k_unplaced);
  EXPECT_EQ(placement.get_placed_block_type(9999), KSYM());
}

TEST_F(sample, the_device_knows_the_element_by_its_locations_block) {
  EXPECT_EQ(DMGR_UTILITY::get_current_device(), &d.device());
  EXPECT_EQ(d.device().get_die_info().get_dygr_die_info()->get_route_info(), &d.route());
  const auto util = cut_dev_obtain_dygr_dbcm_util(d.device().get_die_info().get_dygr_die_info(), d.model());
  EXPECT_EQ(util->get_top_level_dygr_block_gid(tile), d.block_gid(location));
  // Instance 0 has no top-level block, so the lookup answers DEV_ILLEGAL_GLOBAL_ID.
  EXPECT_EQ(util->get_top_level_dygr_block_gid(0), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_F(sample, records_see_the_atoms_through_released_views) {
  // The atoms go in as obuf and then ibuf, yet the type lookup still finds ibuf; the views those
  // lookups make are all released, so the live count reads 0 afterwards.
  auto record = d.record(tile);
  record->add_atom(obuf->get_id());
  record->add_atom(ibuf->get_id());
  const KSYM ibuf_type = KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IO_IBUF");
  EXPECT_TRUE(record->has_atom_of_type(ibuf_type));
  EXPECT_EQ(record->get_atom_of_type(ibuf_type), ibuf->get_id());
  EXPECT_FALSE(record->has_atom_of_type(KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IO_PAD")));
  EXPECT_EQ(host::tbx::live_node_views(), 0);

  // get_node hands back an owning view that counts as live until reset, and an empty pointer for
  // an unknown id.
  auto view = record->get_netlist()->get_node(obuf->get_id());
  ASSERT_TRUE(view);
  EXPECT_TRUE(view.owns());
  EXPECT_EQ(view->get_node(), obuf);
  EXPECT_EQ(host::tbx::live_node_views(), 1);
  view.reset();
  EXPECT_EQ(host::tbx::live_node_views(), 0);
  EXPECT_FALSE(record->get_netlist()->get_node(9999));
}

// A view's memory serves the next view made on the thread; more views alive at once than
// the thread keeps still come and go whole.
TEST_F(sample, view_memory_is_recycled) {
  auto record = d.record(tile);
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist = record->get_netlist();
  // It is unused when recycled blocks are not kept, because the comparison below is then compiled
  // out.
  [[maybe_unused]] const void* first = nullptr;  // compared where blocks are recycled
  {
    auto view = netlist->get_node(ibuf->get_id());
    first = view.get();
  }
  auto again = netlist->get_node(obuf->get_id());
  // The address check only holds when freed blocks are kept for reuse; the node answer is checked
  // in every case.
  if constexpr (host::k_recycled_blocks_kept) {
    EXPECT_EQ(again.get(), first);
  }
  EXPECT_EQ(again->get_node(), obuf);
  again.reset();

  std::vector<maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION>> views;
  std::vector<TBX_NETLIST::TBX_AUTO_PTR<TBX_NETLIST::NODE>> nodes;
  // Odd i asks for ibuf, so views[1] holds ibuf and views[298] holds obuf; the framework nodes
  // held alongside leave the count at 300, so they are not counted as node views.
  for (int i = 0; i < 300; ++i) {
    views.push_back(netlist->get_node(i % 2 ? ibuf->get_id() : obuf->get_id()));
    nodes.push_back(netlist->get_tbx_node(ibuf->get_id()));
  }
  EXPECT_EQ(host::tbx::live_node_views(), 300);
  EXPECT_EQ(views[1]->get_node(), ibuf);
  EXPECT_EQ(views[298]->get_node(), obuf);
  views.clear();
  nodes.clear();
  EXPECT_EQ(host::tbx::live_node_views(), 0);
  // After the mass release a fresh framework node still resolves to its atom.
  EXPECT_EQ(netlist->get_tbx_node(obuf->get_id())->get_atom(), obuf);
}

TEST_F(sample, framework_nodes_answer_terms_and_their_inversion) {
  // Port 9 has only index 0, so asking for index 1 gives null; input_terms lists the inverted term
  // first.
  CDB_ATOM_ITERM* data = host::netlist_builder::input(obuf, 9, 0);
  data->set_inverted(true);
  host::netlist_builder::input(obuf, 22, 0);
  const auto node = d.atom_view().get_tbx_node(obuf->get_id());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->get_input_term_by_type(DB_INPUT_PORT_TYPE{9}, 0), data);
  EXPECT_EQ(node->get_input_term_by_type(DB_INPUT_PORT_TYPE{9}, 1), nullptr);
  std::vector<CDB_ATOM_ITERM*> terms(node->input_terms().begin(), node->input_terms().end());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_TRUE(TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(node.get(), terms[0]));
  EXPECT_FALSE(TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(node.get(), terms[1]));
}

TEST_F(sample, the_atom_cache_is_never_null) {
  // With no netlist the cache still exists but resolves nothing; the last line clears it again so
  // other tests never see this fixture's netlist.
  host::tbx::set_atom_cache_netlist(nullptr);
  ASSERT_NE(tbx_get_atom_cache(), nullptr);
  EXPECT_EQ(tbx_get_atom_cache()->get(ibuf->get_id()), nullptr);
  host::tbx::set_atom_cache_netlist(&d.netlist());
  EXPECT_EQ(tbx_get_atom_cache()->get(ibuf->get_id()), ibuf);
  host::tbx::set_atom_cache_netlist(nullptr);
}

TEST_F(sample, bit_vectors_are_stored_bit_0_first) {
  KTL_BOOL_VECTOR bits;
  // Pushed as 1, 1, 0, 0, 1; the debug dump writes bit 0 first, so it reads 10011.
  for (bool bit : {true, true, false, false, true}) bits.push_back(bit);  // bit 0 first
  DBCM_INSTANCE instance = d.chip()->get_instance(tile);
  const KSYM attribute = KSYM::use(ksym_ns::BCM, "lane_mask");
  instance.set_bitvec(attribute, bits);
  EXPECT_EQ(d.chip()->get_instance(tile).get_bitvec(attribute), (std::vector<bool>{true, true, false, false, true}));
  std::ostringstream dump;
  d.chip()->write_heir_debug_file(dump, tile);
  EXPECT_EQ(dump.str(), "chip/lio_0: lane_mask = 10011\n");
}

}  // namespace
