// The stand-in's port-map database and route helpers: the rules the modules rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/config/tbx_port_map.h"
#include "host/config/tbx_route.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/runtime/ksym.h"

namespace {

using ::testing::ElementsAre;

// The three map types used below; unmap and timing_unmap treat the timing type apart from the
// other two.
constexpr TBX_PORT_MAP_TYPE_ENUM k_timing{0};
constexpr TBX_PORT_MAP_TYPE_ENUM k_top_level{1};
constexpr TBX_PORT_MAP_TYPE_ENUM k_power{2};

// These two ports differ only in their third member, so any test that keeps their entries apart
// shows that member is part of the lookup key.
const TBX_LOGICAL_PORT k_port{7, 1234, 0, 0};
const TBX_LOGICAL_PORT k_other_port{7, 1234, 1, 0};

// Copies the targets of one port and type into a vector so gmock matchers can check them in order;
// an unmapped pair gives an empty vector.
std::vector<std::uint64_t> targets(const TBX_PORT_MAP_DB& db, const TBX_LOGICAL_PORT& port,
                                   TBX_PORT_MAP_TYPE_ENUM type) {
  const PORT_MAP_RANGE range = db.get(port, type);
  return {range.begin(), range.end()};
}

// Lists the op name of every recorded database call in call order, so a test can see calls that
// changed nothing.
std::vector<std::string> ops(const TBX_PORT_MAP_DB& db) {
  std::vector<std::string> out;
  for (const auto& c : db.calls()) out.push_back(c.op);
  return out;
}

// Entries deduplicate per port and type and keep the order of first mapping, while the call log
// records every call, duplicates included.
TEST(port_map, mapping_again_changes_nothing_and_targets_keep_their_order) {
  TBX_PORT_MAP_DB db;
  db.map(k_port, 50, k_top_level);
  // The second identical map adds nothing: the range still holds one target and its container
  // still reports a single entry.
  db.map(k_port, 50, k_top_level);
  EXPECT_THAT(targets(db, k_port, k_top_level), ElementsAre(50u));
  EXPECT_TRUE(db.get(k_port, k_top_level).container()->is_single());
  db.map(k_port, 40, k_top_level);
  db.map(k_port, 60, k_top_level);
  // Remapping 50 and 60 after they exist does not move them, so the order stays 50, 40, 60 and
  // front() returns the earliest target.
  db.map(k_port, 50, k_top_level);  // the first of several
  db.map(k_port, 60, k_top_level);
  EXPECT_THAT(targets(db, k_port, k_top_level), ElementsAre(50u, 40u, 60u));
  EXPECT_EQ(db.get(k_port, k_top_level).front(), 50u);
  // All six map calls are logged, including the three repeats, so the log is not deduplicated the
  // way the entries are.
  EXPECT_THAT(ops(db), ElementsAre("map", "map", "map", "map", "map", "map"));
}

TEST(port_map, entries_are_kept_per_type) {
  TBX_PORT_MAP_DB db;
  db.map(k_port, 1, k_timing);
  db.map(k_port, 2, k_top_level);
  db.map(k_port, 3, k_top_level);
  db.map(k_other_port, 4, k_power);
  // The same port has one timing entry and two top-level entries; power was never mapped for it,
  // so get returns an empty range rather than failing.
  EXPECT_EQ(db.get(k_port, k_timing).container()->size(), 1u);
  EXPECT_EQ(db.get(k_port, k_top_level).container()->size(), 2u);
  EXPECT_TRUE(db.get(k_port, k_power).empty());
  EXPECT_THAT(targets(db, k_other_port, k_power), ElementsAre(4u));
  EXPECT_TRUE(targets(db, k_other_port, k_timing).empty());
}

TEST(port_map, unmap_leaves_the_timing_map_and_timing_unmap_touches_only_it) {
  TBX_PORT_MAP_DB db;
  // Maps target 9 for both ports under all three types, so each removal below can be checked
  // against what it must leave.
  for (TBX_PORT_MAP_TYPE_ENUM type : {k_timing, k_top_level, k_power}) {
    db.map(k_port, 9, type);
    db.map(k_other_port, 9, type);
  }
  // unmap clears the top-level and power entries of that port only; its timing entry survives.
  db.unmap(k_other_port);
  EXPECT_TRUE(db.get(k_other_port, k_top_level).empty());
  EXPECT_TRUE(db.get(k_other_port, k_power).empty());
  EXPECT_FALSE(db.get(k_other_port, k_timing).empty());
  // timing_unmap is the complement: it clears only the timing entry and leaves top level in place.
  db.timing_unmap(k_port);
  EXPECT_TRUE(db.get(k_port, k_timing).empty());
  EXPECT_FALSE(db.get(k_port, k_top_level).empty());
  // After both removals k_port has nothing left, and removals on k_port never reach k_other_port's
  // timing entry.
  db.unmap(k_port);
  EXPECT_TRUE(db.get(k_port, k_top_level).empty());
  EXPECT_TRUE(db.get(k_port, k_power).empty());
  EXPECT_FALSE(db.get(k_other_port, k_timing).empty());
  // A removal that removes nothing is still a call.
  db.unmap(k_port);
  EXPECT_EQ(ops(db).back(), "unmap");
  EXPECT_EQ(db.calls().back().port, k_port);
}

TEST(port_map, unregistering_cuts_a_timing_arc_once) {
  TBX_PORT_MAP_DB db;
  // The third call repeats the arc (3, 10, 11), so cut_arcs holds it once while the call log keeps
  // all three calls.
  db.unregister_map(3, 10, 11);
  db.unregister_map(4, 1, 2);
  db.unregister_map(3, 10, 11);
  using arc = TBX_PORT_MAP_DB::arc;
  EXPECT_THAT(db.cut_arcs(), ElementsAre(arc{3, 10, 11}, arc{4, 1, 2}));  // in the order first cut
  EXPECT_THAT(ops(db), ElementsAre("unregister_map", "unregister_map", "unregister_map"));
}

TEST(port_map, register_ports_are_named_in_their_namespace) {
  // A register port for atom 5 keeps the atom id and stores, as its port symbol, the KSYM handle
  // of the name in the REGISTER namespace.
  const TBX_LOGICAL_PORT reg = TBX_LOGICAL_PORT_FACTORY::create_register_port(5, "pll_e_reg", 0);
  EXPECT_EQ(reg.atom_id, 5);
  EXPECT_EQ(KSYM(static_cast<std::uint32_t>(reg.port_symbol)),
            KSYM::use(KSYM::use_namespace("REGISTER"), "pll_e_reg"));
  // With the same atom, name and last argument, an unregister port still compares unequal to the
  // register port.
  EXPECT_NE(TBX_LOGICAL_PORT_FACTORY::create_unregister_port(5, "pll_e_reg", 0), reg);
}

TEST(port_map, a_port_tells_which_kind_the_factory_made_it) {
  using kind = TBX_LOGICAL_PORT_FACTORY::kind;
  // Each case pairs a port with the kind kind_of must report; the empty-name cases show the kind
  // follows the factory call rather than the name, and a port built by hand from a BCM-namespace
  // symbol counts as a term.
  const struct {
    TBX_LOGICAL_PORT port;
    kind expected;
  } cases[] = {
      {TBX_LOGICAL_PORT_FACTORY::create_register_port(5, "pll_e_reg", 0), kind::register_port},
      {TBX_LOGICAL_PORT_FACTORY::create_register_port(5, "", 0), kind::register_port},
      {TBX_LOGICAL_PORT_FACTORY::create_unregister_port(5, "c2cntr_reg", 0), kind::unregister_port},
      {TBX_LOGICAL_PORT_FACTORY::create_unregister_port(5, "", 0), kind::unregister_port},
      {{5, static_cast<int>(KSYM::use(ksym_ns::BCM, "pll_e_reg").get_handle()), 0, 0}, kind::term},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TBX_LOGICAL_PORT_FACTORY::kind_of(c.port), c.expected) << c.port.port_symbol;
}

TEST(tracer, answers_the_port_itself_when_nothing_lies_between) {
  // Clears the shared tracer state so entries set by other tests cannot change these answers.
  host::tbx::clear_tracer();
  TBX_RE_NETWORK_TRACER& tracer = get_re_network_tracer();
  // With no mux recorded for 77 the tracer answers 77 itself.
  EXPECT_EQ(tracer.get_port_connect_to_rpi_mux(77), 77u);
  host::tbx::set_tracer_rpi_mux(77, 78);
  const int gid = dygr_mark_element_id(5);
  // Once 78 is recorded behind 77 and given a gid, lookups run both ways: port to gid and gid back
  // to port.
  host::tbx::set_tracer_port_gid(78, gid);
  EXPECT_EQ(tracer.get_port_connect_to_rpi_mux(77), 78u);
  EXPECT_EQ(tracer.get_port_re_gid(78), gid);
  EXPECT_EQ(tracer.get_re_port_id(gid), 78u);
  // A gid never recorded gives TBX_NO_CHIP_PORT, and port 77, which has no gid of its own, gives
  // DEV_ILLEGAL_GLOBAL_ID.
  EXPECT_EQ(tracer.get_re_port_id(6), TBX_NO_CHIP_PORT);
  EXPECT_EQ(tracer.get_port_re_gid(77), DEV_ILLEGAL_GLOBAL_ID);
}

TEST(re_cache, may_be_absent_and_answers_whether_found) {
  // Installing with false leaves no cache, so the getter returns null and callers must check it.
  host::tbx::install_re_to_tree_id_cache(false);
  EXPECT_EQ(tbx_get_blc_re_gid_to_cdb_re_routing_id_cache(), nullptr);
  const int gid = dygr_mark_element_id(3);
  // Installing with true returns the new cache to fill; here the marked gid of 3 maps to 4.
  host::tbx::install_re_to_tree_id_cache(true)->add(gid, 4);
  int entry = -1;
  {
    // The held handle counts as one reference; leaving this block drops the count to 0.
    const auto cache = tbx_get_blc_re_gid_to_cdb_re_routing_id_cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(host::tbx::re_to_tree_id_cache_references(), 1);
    EXPECT_TRUE(cache->get_cdb_re_routing_id(gid, entry));
    // The unmarked 3 misses, so this cache does not treat a gid and its marked form alike; the
    // miss also leaves entry at the 4 written by the hit.
    EXPECT_FALSE(cache->get_cdb_re_routing_id(3, entry));
  }
  EXPECT_EQ(entry, 4);
  EXPECT_EQ(host::tbx::re_to_tree_id_cache_references(), 0);
}

TEST(part_manager, base_devices_traits_and_families) {
  host::dev::clear_parts();
  // Part 7 belongs to family 29, has base device 8, trait 41 and speed grades 1 and 2; device 8
  // has no base of its own, so its query gives DEV_DEVICE_ENUM{0}.
  host::dev::add_part(host::dev::part(7, 29).with_base(8).with_traits({41}).with_speed_grades({1, 2}));
  const DEV_PART_MANAGER parts;
  EXPECT_EQ(parts.get_base_device_of(DEV_DEVICE_ENUM{7}), DEV_DEVICE_ENUM{8});
  EXPECT_EQ(parts.get_base_device_of(DEV_DEVICE_ENUM{8}), DEV_DEVICE_ENUM{0});
  EXPECT_TRUE(parts.test_device_trait_of(DEV_DEVICE_ENUM{7}, 41));
  EXPECT_FALSE(parts.test_device_trait_of(DEV_DEVICE_ENUM{7}, 44));
  EXPECT_EQ(parts.get_family_of(DEV_DEVICE_ENUM{7}), DEV_FAMILY_ENUM{29});
  EXPECT_THAT(parts.get_speed_grades_of(DEV_DEVICE_ENUM{7}), ElementsAre(1, 2));
  // Opening makes the device current until close_device, after which the current device is null
  // again.
  DEV_DEVICE& device = host::dev::open_device(DEV_DEVICE_ENUM{7});
  EXPECT_EQ(DMGR_UTILITY::get_current_device(), &device);
  EXPECT_EQ(device.get_basic_info().get_device_enum(), DEV_DEVICE_ENUM{7});
  EXPECT_EQ(device.get_family_enum(), DEV_FAMILY_ENUM{29});
  host::dev::close_device();
  EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
}

}  // namespace
