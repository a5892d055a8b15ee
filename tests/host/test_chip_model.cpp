// The stand-in's chip configuration model and configuration tree: the rules the modules
// rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "host/config/tbx_config.h"
#include "host/config/tbx_module.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"

namespace {

using ::testing::ElementsAre;

// chip
//  +- lio_0 (io48tilelvds) at (1, 0)
//  |   +- x5 (sub)
//  |       +- u4_2 (leaf)
//  +- lio_1 (io48tilelvds) at (2, 0)
class chip_model : public ::testing::Test {
 protected:
  // SetUp builds the tree drawn above anew for each test, so a symbol or RPI bit set by one test
  // never reaches another. Each add returns the new element's id, and the fields keep those ids
  // for the tests.
  void SetUp() override {
    host::dbcm::device_builder b;
    lio_0 = b.add(b.root(), "io48tilelvds", "lio_0");
    x5 = b.add(lio_0, "sub", "x5");
    u4_2 = b.add(x5, "leaf", "u4_2");
    lio_1 = b.add(b.root(), "io48tilelvds", "lio_1");
    // place_unnamed puts an instance at (3, 0) with no element behind it, so that coordinate
    // exists yet resolves to INVALID. rpi_port marks lio_0's data_in pin as an RPI port, which the
    // port-id and RPI tests use.
    b.place(lio_0, {1, 0}).place(lio_1, {2, 0}).place_unnamed({3, 0}).rpi_port(lio_0, "data_in");
    device = b.build();
  }
  // Element ids stay -1 until SetUp fills them.
  int lio_0 = -1, x5 = -1, u4_2 = -1, lio_1 = -1;
  std::unique_ptr<DBCM_DEVICE> device;
};

// A chip port id carries both the element and the pin, and decodes back to both. The same pin on
// another element gives a different id. Only the pin registered with rpi_port reports as an RPI
// port.
TEST_F(chip_model, chip_port_ids_decode_back_to_element_and_pin) {
  const KSYM pin = KSYM::use(ksym_ns::BCM, "io_m1_out0");
  const std::uint64_t port = device->get_bcm_port_id(u4_2, pin);
  EXPECT_EQ(device->get_port_element(port), u4_2);
  EXPECT_STREQ(device->get_port_name(port), "io_m1_out0");
  EXPECT_NE(device->get_bcm_port_id(lio_0, pin), port);
  EXPECT_TRUE(device->is_rpi_port(device->get_bcm_port_id(lio_0, KSYM::use(ksym_ns::BCM, "data_in"))));
  EXPECT_FALSE(device->is_rpi_port(port));
}

TEST_F(chip_model, intent_instances_by_coordinate_and_element) {
  EXPECT_TRUE(device->instance_exists({1, 0}));
  EXPECT_FALSE(device->instance_exists({1, 1}));
  const DBCM_INTENT_INSTANCE at = device->get_intent_instance_at({2, 0});
  EXPECT_EQ(at.get_instance_id(), lio_1);
  EXPECT_STREQ(at.get_name().cname(), "lio_1");
  EXPECT_TRUE(device->instance_exists({3, 0}));
  // (3, 0) holds the unnamed instance, so it exists but has no element id.
  EXPECT_EQ(device->get_intent_instance_at({3, 0}).get_instance_id(), DBCM_TREE::INVALID);
  EXPECT_EQ(device->get_intent_instance(99).get_instance_id(), DBCM_TREE::INVALID);
  EXPECT_EQ(device->get_coordinate("lio_1"), std::make_pair(2, 0));
  // x5 was never placed, so its coordinate comes back as (-1, -1).
  EXPECT_EQ(device->get_coordinate("x5"), std::make_pair(-1, -1));
}

// The bool of get_path and get_id says whether the path carries the root name "chip". In
// get_element_path the third argument adds the root, and the fourth adds each element's type in
// parentheses.
TEST_F(chip_model, paths_and_names) {
  const DBCM_TREE& tree = device->get_tree();
  EXPECT_EQ(tree.get_path(u4_2, false), "lio_0/x5/u4_2");
  EXPECT_EQ(tree.get_id("lio_0/x5/u4_2", false), u4_2);
  EXPECT_EQ(tree.get_id("chip/lio_0", true), lio_0);
  EXPECT_EQ(tree.get_id("lio_0/nothing", false), DBCM_TREE::INVALID);
  EXPECT_EQ(device->get_element_path(x5, "/", true, false), "chip/lio_0/x5");
  EXPECT_EQ(device->get_element_path(x5, ".", false, true), "lio_0(io48tilelvds).x5(sub)");
  EXPECT_EQ(device->get_hierarchical_name(u4_2, "|", false), "lio_0|x5|u4_2");
}

// DBCM_INSTANCE is a handle: a symbol set through one handle reads back through a fresh
// get_instance for the same element. An attribute never set reads as the null KSYM.
TEST_F(chip_model, instances_are_handles_onto_the_chip) {
  DBCM_CHIP chip(device.get());
  const KSYM attribute = KSYM::use(ksym_ns::BCM, "x0_is_flipped");
  const KSYM value = KSYM::use(ksym_ns::BCM, "X0_IS_FLIPPED_FLIPPED");
  DBCM_INSTANCE one = chip.get_instance(lio_0);
  one.set_symbol(attribute, value);
  EXPECT_EQ(chip.get_instance(lio_0).get_symbol(attribute), value);
  EXPECT_EQ(chip.get_instance(lio_1).get_symbol(attribute), KSYM());
  EXPECT_STREQ(one.get_name().cname(), "lio_0");
  EXPECT_STREQ(one.get_type().cname(), "io48tilelvds");

  DBCM_INSTANCE other = chip.get_instance(lio_1);
  // set_symbol_if_valid_and_missing refuses a null value, sets a missing one, and refuses once a
  // value is there. After all three calls the first value is kept.
  EXPECT_FALSE(other.set_symbol_if_valid_and_missing(attribute, KSYM()));
  EXPECT_TRUE(other.set_symbol_if_valid_and_missing(attribute, value));
  EXPECT_FALSE(other.set_symbol_if_valid_and_missing(attribute, KSYM::use(ksym_ns::BCM, "X0_IS_FLIPPED_UNFLIPPED")));
  EXPECT_EQ(other.get_symbol(attribute), value);

  // The debug dump writes one line per symbol in the form "root path: attribute = value".
  std::ostringstream dump;
  chip.write_heir_debug_file(dump, lio_0);
  EXPECT_EQ(dump.str(), "chip/lio_0: x0_is_flipped = X0_IS_FLIPPED_FLIPPED\n");
}

TEST_F(chip_model, rpi_bits_and_sections) {
  DBCM_CHIP chip(device.get());
  const std::uint64_t port = device->get_bcm_port_id(lio_0, KSYM::use(ksym_ns::BCM, "data_in"));
  // The bit lands on the element the port id decodes to, lio_0, and not on lio_1.
  TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, port, &chip);
  EXPECT_TRUE(chip.get_rpi(lio_0).has_rpi_setting(port));
  EXPECT_FALSE(chip.get_rpi(lio_1).has_rpi_setting(port));
  chip.get_rpi(lio_0).unset_rpi_bit(port);
  EXPECT_FALSE(chip.get_rpi(lio_0).has_rpi_setting(port));

  DBCM_VSECTIONS* sections = chip.get_vsections();
  ASSERT_NE(sections, nullptr);
  // add_section refuses a duplicate name and an empty name. A refused add leaves the first bytes
  // in place. Built with false, a chip has no sections at all.
  ASSERT_TRUE(sections->add_section("IO_PARAM_TABLE_1_0", 0, 1, {1, 2, 3, 4}, true));
  EXPECT_TRUE(sections->has_section("IO_PARAM_TABLE_1_0"));
  EXPECT_FALSE(sections->add_section("IO_PARAM_TABLE_1_0", 0, 1, {9}, true));
  EXPECT_FALSE(sections->add_section("", 0, 1, {9}, true));
  EXPECT_THAT(sections->find("IO_PARAM_TABLE_1_0")->bytes, ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(DBCM_CHIP(device.get(), false).get_vsections(), nullptr);
}

// The branch count is the same while the record is alive. get_child reaches only direct children,
// so u4_2 is found only through get_descendant. An empty path returns the record itself.
TEST_F(chip_model, a_record_takes_the_branch_as_its_hierarchy) {
  const int branches = host::dbcm::live_branches();
  auto record = host::tbx::make_record(device.get(), lio_0);
  EXPECT_EQ(host::dbcm::live_branches(), branches);
  EXPECT_EQ(record->get_instance_id(), lio_0);
  TBX_CONFIG* sub = record->get_child(KSYM::use(ksym_ns::BCM, "x5"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->get_instance_id(), x5);
  EXPECT_EQ(sub->get_element_type(), KSYM::use(ksym_ns::BCM, "sub"));
  TBX_CONFIG* leaf = record->get_descendant({"x5", "u4_2"});
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->get_instance_id(), u4_2);
  EXPECT_EQ(leaf->get_top_level_parent(), record.get());
  EXPECT_EQ(record->get_descendant({"x5", "nothing"}), nullptr);
  EXPECT_EQ(record->get_descendant({}), record.get());
  EXPECT_EQ(record->get_child(KSYM::use(ksym_ns::BCM, "u4_2")), nullptr);
}

TEST_F(chip_model, records_hold_atoms_ascending_and_properties) {
  auto record = host::tbx::make_record(device.get(), lio_1);
  EXPECT_TRUE(record->is_empty());
  // Atoms come back ascending and without duplicates: {9, 3, 130, 3} is stored as 3, 9, 130.
  for (unsigned id : {9u, 3u, 130u, 3u}) record->add_atom(id);
  EXPECT_THAT(std::vector<unsigned>(record->begin(), record->end()), ElementsAre(3u, 9u, 130u));
  const KSYM uid = KSYM::use(ksym_ns::BCM, "UID");
  EXPECT_FALSE(record->properties().has_symbol(uid));
  record->set_property(uid, KSYM::use(ksym_ns::BCM, "lio_1"));
  EXPECT_EQ(record->properties().get_symbol(uid), KSYM::use(ksym_ns::BCM, "lio_1"));
}

TEST_F(chip_model, the_database_owns_records_by_name) {
  TBX_CFG_DB db;
  const KSYM name = KSYM::use(ksym_ns::BCM, "lio_0");
  // release() hands each record to db. A second add under the same name still leaves one entry.
  TBX_CONFIG* record = host::tbx::make_record(device.get(), lio_0).release();
  db.add_config(name, record);
  EXPECT_EQ(db.get_config(name), record);
  EXPECT_EQ(db.get_config(KSYM::use(ksym_ns::BCM, "lio_1")), nullptr);
  db.add_config(name, host::tbx::make_record(device.get(), lio_0).release());
  EXPECT_EQ(db.size(), 1u);
}

TEST(walker, translates_the_frameworks_links_both_ways) {
  // Walker links are global, so they are cleared first and links from other tests cannot match.
  // Backward translation of an id that was never a target gives DEV_ILLEGAL_GLOBAL_ID.
  host::tbx::clear_walker_links();
  const int top = dygr_mark_element_id(0x40);
  host::tbx::set_walker_link(12, top);
  const TBX_BLC_WALKER walker;
  EXPECT_EQ(walker.perform_forward_port_translation(12), top);
  EXPECT_EQ(walker.perform_backward_port_translation(top), 12);
  EXPECT_EQ(walker.perform_backward_port_translation(12), DEV_ILLEGAL_GLOBAL_ID);
}

}  // namespace

namespace {

TEST_F(chip_model, element_ids_of_paths_by_descent) {
  EXPECT_EQ(device->get_tree().get_id("lio_0/x5/u4_2", false), u4_2);
  EXPECT_EQ(device->get_tree().get_id("chip/lio_0/x5", true), x5);
  // Without the root flag a lookup fails in each of these cases: a level is skipped, there is one
  // level too many, the path is empty, or the path carries the root name.
  for (const char* missing : {"lio_0/u4_2", "lio_0/x5/u4_2/more", "", "chip/lio_0"})
    EXPECT_EQ(device->get_tree().get_id(missing, false), DBCM_TREE::INVALID) << missing;
}

}  // namespace
