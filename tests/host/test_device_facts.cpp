// The device facts that module selection asks of the catalogue, and their query log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/device/clk.h"
#include "host/device/dsym.h"
#include "host/device/noc.h"
#include "host/netlist/cut.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;

// Each test adds the parts it needs through host::dev.
class device_facts : public test::host_test {};

TEST_F(device_facts, base_family_is_the_base_devices_family) {
  host::dev::add_part(host::dev::part(7, 66).with_base(8));
  host::dev::add_part(host::dev::part(8, 44));
  host::dev::add_part(host::dev::part(9, 28));
  const DEV_PART_MANAGER parts;
  // Part 7 names 8 as its base, so it reports 8's family, 44; a part without a base reports its
  // own family, and an unknown device reports 0.
  EXPECT_EQ(parts.get_base_family_of(DEV_DEVICE_ENUM{7}), 44);
  EXPECT_EQ(parts.get_base_family_of(DEV_DEVICE_ENUM{9}), 28);
  EXPECT_EQ(parts.get_base_family_of(DEV_DEVICE_ENUM{5}), 0);
}

TEST_F(device_facts, die_types_by_part_and_location) {
  const DEV_DIE_LOCATION_ENUM d10 = dstr_get_dev_die_location_enum_by_string("DIEBUS_10");
  EXPECT_NE(d10, dstr_get_dev_die_location_enum_by_string("DIEBUS_00"));
  // An unknown location string gives -1.
  EXPECT_EQ(dstr_get_dev_die_location_enum_by_string("DIEBUS_22"), -1);
  host::dev::add_part(host::dev::part(7, 29).with_part_enum(70).with_die(d10, 5));
  EXPECT_EQ(host::dev::open_device(DEV_DEVICE_ENUM{7}).get_basic_info().get_part_enum(), 70);
  const DEV_PART_MANAGER parts;
  EXPECT_EQ(parts.get_device_die_type_of(DEV_PART_ENUM{70}, d10), 5);
  // A die location the part does not list answers k_no_die.
  EXPECT_EQ(parts.get_device_die_type_of(DEV_PART_ENUM{70}, dstr_get_dev_die_location_enum_by_string("DIEBUS_11")),
            DEV_PART_MANAGER::k_no_die);
  // Without a part number of its own a device's part is its device number.
  host::dev::add_part(host::dev::part(8, 29));
  EXPECT_EQ(host::dev::open_device(DEV_DEVICE_ENUM{8}).get_basic_info().get_part_enum(), 8);
}

TEST_F(device_facts, tiles_clock_network_and_noc_of_the_device_in_query_order) {
  // With no device open, every tile query answers false.
  EXPECT_FALSE(CUT_ATOM_IO::device_has_tile(1));  // no current device
  host::dev::add_part(host::dev::part(7, 29).with_io_tiles({1, 3}).with_programmable_clock_network());
  host::dev::add_part(host::dev::part(8, 29).with_noc());
  DEV_DEVICE& device = host::dev::open_device(DEV_DEVICE_ENUM{7});
  // Clears the queries made while opening, so the log below holds only the calls made in this
  // test, in order.
  host::dev::clear_fact_queries();
  EXPECT_TRUE(CUT_ATOM_IO::device_has_tile(1));
  EXPECT_FALSE(CUT_ATOM_IO::device_has_tile(0));
  EXPECT_TRUE(clk_device_has_programmable_clock_network(&device));
  // A null device answers false and is logged as 0.
  EXPECT_FALSE(clk_device_has_programmable_clock_network(nullptr));
  // device_has_noc looks a device up by number, so part 8 answers without being opened.
  EXPECT_FALSE(NOC::DEVICE_UTIL::device_has_noc(DEV_DEVICE_ENUM{7}));
  EXPECT_TRUE(NOC::DEVICE_UTIL::device_has_noc(DEV_DEVICE_ENUM{8}));
  EXPECT_FALSE(DEV_PART_MANAGER().test_device_trait_of(DEV_DEVICE_ENUM{7}, 41));
  EXPECT_THAT(host::dev::fact_queries(),
              ElementsAre("device_has_tile(1)", "device_has_tile(0)", "clk_device_has_programmable_clock_network(7)",
                          "clk_device_has_programmable_clock_network(0)", "device_has_noc(7)", "device_has_noc(8)",
                          "test_device_trait_of(7, 41)"));
}

}  // namespace
