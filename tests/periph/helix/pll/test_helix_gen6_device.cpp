// HELIX_GEN6's device model: IOPLL sites, dedicated pins, extclk outputs and usable sites.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/runtime/gen_profile.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace periph = host::periph;

// Collects location names in list order, so ElementsAre checks the order as well as the members.
std::vector<std::string> names(const std::vector<FPP_LOCATION*>& list) {
  std::vector<std::string> out;
  for (auto* l : list) out.push_back(l->name());
  return out;
}

// Each entry reads "<location name>.<node name>", for example "SITE_0.DB_IPORT_3164[0]", so one
// string pins both the owning location and the port index.
std::vector<std::string> node_names(const FPP_RR_NODE_LIST& list) {
  std::vector<std::string> out;
  for (auto* n : list) out.push_back(n->location()->name() + "." + n->name().text());
  return out;
}

// The resources of a location but the bonded-pad mark the host's IO module gives a cluster.
std::vector<std::string> resource_texts(const FPP_LOCATION* l) {
  std::vector<std::string> out;
  for (const FPP_RESOURCE* r : l->resources())
    if (r->symbol() != FPP_SYMBOL::use("BONDED_IO_PAD")) out.push_back(r->text());
  return out;
}

// Two sites: pin A reaches the reference-clock input 0 of both, pin B site 0's feedback
// input, and site 0's extclk 1 reaches pin C's output buffer.
class helix_gen6_device : public test::helix_gen6_test {
 protected:
  // The base SetUp must run first because dev() and the builder need the base fixture's device.
  // The trailing 5 and 4 are levels between buffer and site that stay within the limit a later
  // test crosses with 6.
  void SetUp() override {
    helix_gen6_test::SetUp();
    periph::device_builder b(dev());
    a = b.io_cluster_at("PIN_A");
    pin_b = b.io_cluster_at("PIN_B");
    c = b.io_cluster_at("PIN_C");
    site0 = b.iopll_site("SITE_0", 0, 0);
    site1 = b.iopll_site("SITE_1", 0, 1);
    b.dedicated_refclk(site0, 0, a);
    b.dedicated_refclk(site1, 0, a, 5);
    b.dedicated_feedback(site0, pin_b);
    b.extclk(site0, 1, c, 4);
  }
  // Sites are looked up by their global id, used as the location payload.
  FPP_LOCATION* site(int gid) { return dev().fpp.get_location_by_payload(static_cast<unsigned>(gid)); }

  periph::io_cluster a, pin_b, c;
  // Global ids returned by iopll_site; they double as payloads for site().
  int site0 = 0, site1 = 0;
};

// 2147483647 is INT_MAX, so the lock-id range spans every non-negative int. A default site has
// exactly one child, its refclk select.
TEST_F(helix_gen6_device, sites_get_locations_lock_ranges_and_sub_block_children) {
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_device());
  EXPECT_EQ(m.num_iopll_locations(), 2);
  EXPECT_THAT(names(dev().fpp.get_locations(sym("IOPLL"))), ElementsAre("SITE_0", "SITE_1"));
  EXPECT_THAT(names(site(site0)->children()), ElementsAre("SITE_0_refclk_select"));
  EXPECT_THAT(resource_texts(site(site0)),
              ElementsAre("IO_TILE_LOCK_ID range [0, 2147483647] weight 1", "USEABLE_IOPLL constant NULL weight 1"));
}

// The site's sub-blocks are walked to the end: one without a location (the counter) does
// not stop the walk before a later one that has.
TEST_F(helix_gen6_device, every_sub_block_with_a_location_becomes_a_child) {
  // A second select block on site0, added after the builder's counter block, which has no
  // location.
  dev().place.add_block(DEV_ELEMENT_IOPLL_REFCLK_SELECT, "SITE_0_second_select", site0, 0, 0);
  EXPECT_TRUE(make_module().create_device());
  EXPECT_THAT(names(site(site0)->children()), ElementsAre("SITE_0_refclk_select", "SITE_0_second_select"));
}

// Pin A feeds two sites yet carries a single weight-10 resource; pin B only feeds a feedback
// input.
TEST_F(helix_gen6_device, dedicated_pins_become_edges_and_refclk_pins_are_marked_once) {
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_device());
  EXPECT_THAT(resource_texts(a.location), ElementsAre("IOPLL_REFCLK_PIN constant NULL weight 10"));
  EXPECT_THAT(resource_texts(pin_b.location), IsEmpty());  // a feedback pin gets no resource

  FPP_RR_NODE* out_a = a.location->rr_node(sym("OPORT_BUFFEROUT"));
  ASSERT_NE(out_a, nullptr);
  // Both sites' reference-clock input 0 hang off pin A's one output node, each at port index 0.
  EXPECT_THAT(node_names(out_a->fanouts()), ElementsAre("SITE_0.DB_IPORT_3164[0]", "SITE_1.DB_IPORT_3164[0]"));
  // Both ends of a dedicated edge stay unfixed and routable, so the router may still choose them.
  for (const FPP_RR_NODE* node : {out_a, out_a->fanouts()[0]}) {
    EXPECT_FALSE(node->fixed());
    EXPECT_TRUE(node->routable());
  }
  FPP_RR_NODE* out_b = pin_b.location->rr_node(sym("OPORT_BUFFEROUT"));
  ASSERT_NE(out_b, nullptr);
  EXPECT_THAT(node_names(out_b->fanouts()), ElementsAre("SITE_0.DB_IPORT_14282[0]"));

  // The cluster's side of an extclk is named by extclk index 0.
  FPP_RR_NODE* ext = site(site0)->rr_node(oport(14856, 1));
  ASSERT_NE(ext, nullptr);
  // Site0's extclk 1 lands on PIN_C's DB_OPORT_14856 at index 0, not 1.
  EXPECT_THAT(node_names(ext->fanouts()), ElementsAre("PIN_C.DB_OPORT_14856[0]"));
  // Site1 has no extclk, so it gets no output node.
  EXPECT_EQ(site(site1)->rr_node(oport(14856, 0)), nullptr);
}

TEST_F(helix_gen6_device, diff_sstl_buffers_only_with_the_setting) {
  // The setting adds a second resource to refclk pins only; feedback pin B still has none.
  setting("helix_allow_iostds_for_refclk", "on");
  EXPECT_TRUE(make_module().create_device());
  EXPECT_THAT(resource_texts(a.location), ElementsAre("IOPLL_REFCLK_PIN constant NULL weight 10",
                                                      "NEED_DIFF_SSTL_BUF constant NULL weight 1"));
  EXPECT_THAT(resource_texts(pin_b.location), IsEmpty());
}

TEST_F(helix_gen6_device, disabled_sites_are_not_useable) {
  // Disabling site1's global id before create_device drops USEABLE_IOPLL from that site alone.
  dev().die().disable_global_id(site1);
  EXPECT_TRUE(make_module().create_device());
  EXPECT_TRUE(site(site0)->has_resource(sym("USEABLE_IOPLL")));
  EXPECT_FALSE(site(site1)->has_resource(sym("USEABLE_IOPLL")));
}

TEST_F(helix_gen6_device, route_info_is_loaded_once_and_steps_run_in_nested_bins) {
  // Level 2 debugging for HELIX is switched on so the load message is captured by debug_texts().
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_device());
  // One load call, recorded as "2:".
  EXPECT_THAT(dev().die().load_calls(), ElementsAre("2:"));
  EXPECT_EQ(debug_texts().at(0), "HELIX_GEN6: Loading ROUTE info...");
  std::vector<std::string> bins;
  // Profile events become "+bin" on open and "-bin" on close. The three steps must sit inside
  // create_device's bin in this order.
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX_GEN6::create_device", "+HELIX_GEN6::connect_dedicated_clk_feedback_pins",
                                "-HELIX_GEN6::connect_dedicated_clk_feedback_pins", "+HELIX_GEN6::connect_extclk_pins",
                                "-HELIX_GEN6::connect_extclk_pins",
                                "+HELIX_GEN6::create_resource_for_unblacklisted_ioplls",
                                "-HELIX_GEN6::create_resource_for_unblacklisted_ioplls",
                                "-HELIX_GEN6::create_device"));

  // After cleanup a second create_device neither reloads route info nor prints the loading
  // message, so the load is kept across cleanup.
  host::msg::clear();
  EXPECT_TRUE(m.cleanup_device());
  EXPECT_TRUE(m.create_device());
  EXPECT_THAT(dev().die().load_calls(), ElementsAre("2:"));
  EXPECT_THAT(debug_texts(), IsEmpty());
}

TEST_F(helix_gen6_device, an_empty_device_has_no_sites) {
  // With this family the device has no locations, yet create_device still succeeds with zero
  // sites.
  use_family(15);
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_device());
  EXPECT_EQ(m.num_iopll_locations(), 0);
  EXPECT_TRUE(dev().fpp.get_locations().empty());
}

TEST_F(helix_gen6_device, buffers_further_than_five_levels_are_not_dedicated) {
  periph::device_builder b(dev());
  const periph::io_cluster far_in = b.io_cluster_at("PIN_FAR_IN");
  const periph::io_cluster far_out = b.io_cluster_at("PIN_FAR_OUT");
  // Both new paths are six levels deep, one past the five the test name allows.
  b.dedicated_refclk(site1, 3, far_in, 6);
  b.extclk(site1, 0, far_out, 6);
  EXPECT_TRUE(make_module().create_device());
  EXPECT_EQ(far_in.location->rr_node(sym("OPORT_BUFFEROUT")), nullptr);
  EXPECT_THAT(resource_texts(far_in.location), IsEmpty());
  // Had far_in been linked, it would be site1's second refclk buffer and take index 1 after pin
  // A's index 0. No node there means it was skipped.
  EXPECT_EQ(site(site1)->rr_node(iport(3164, 1)), nullptr);
  EXPECT_EQ(site(site1)->rr_node(oport(14856, 0)), nullptr);
  // Neither the far input pin nor the far output pin gets any routing node.
  EXPECT_THAT(far_out.location->rr_nodes(), IsEmpty());
}

TEST_F(helix_gen6_device, port_index_advances_per_found_buffer_and_missing_buffers_are_skipped) {
  periph::device_builder b(dev());
  const periph::io_cluster d = b.io_cluster_at("PIN_D");
  const periph::io_cluster e = b.io_cluster_at("PIN_E");
  // Site1's input 0 now has two buffers, A and D, using indices 0 and 1.
  b.dedicated_refclk(site1, 0, d);  // a second buffer on site 1's input 0
  b.dedicated_refclk(site1, 1, e);
  // A buffer block without a placement location.
  const int lone_ibuf = dev().place.add_block(DEV_ELEMENT_IO_IBUF, "lone_ibuf");
  // The lone buffer's output feeds site0's third 3164 element, but it has no location, so it
  // cannot become an edge.
  const int lone_out = dev().place.add_port(lone_ibuf, false, 114, 1, DEV_ELEMENT_RE_FANIN);
  dev().place.connect_through(lone_out, dev().place.input_port_elements(site0, 3164)[2], 2, DEV_ELEMENT_RE_FANIN);
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);

  EXPECT_TRUE(make_module().create_device());
  // Two buffers reach input 0, so input 1's buffer is linked under index 2.
  FPP_RR_NODE* out_e = e.location->rr_node(sym("OPORT_BUFFEROUT"));
  ASSERT_NE(out_e, nullptr);
  EXPECT_THAT(node_names(out_e->fanouts()), ElementsAre("SITE_1.DB_IPORT_3164[2]"));
  const auto lines = debug_texts();
  // The warning banner is printed once, however many buffers are skipped.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "****** HACK WARNING ******"), 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GID of missing refclk ibuf location: " + std::to_string(lone_ibuf)),
            lines.end());
  // Site0's input 0 keeps only pin A's fanin; the lone buffer adds nothing.
  EXPECT_EQ(site(site0)->rr_node(iport(3164, 0))->fanins().size(), 1u);
}

// arrange damages the device before create_device runs; text is the expected internal-error text.
struct device_error_case {
  const char* name;
  void (*arrange)(periph::device&, int site0);
  const char* text;
};
// gtest prints only the case name for failures and test names.
void PrintTo(const device_error_case& c, std::ostream* os) { *os << c.name; }

const device_error_case k_device_errors[] = {
    {"site_without_ports",
     [](periph::device& d, int) { d.place.add_block(DEV_ELEMENT_IOPLL, "bare"); }, "phys_impl != NULL"},
    {"output_buffer_without_location",
     [](periph::device& d, int site0) {
       const int obuf = d.place.add_block(DEV_ELEMENT_IO_OBUF, "lone_obuf");
       const int in = d.place.add_port(obuf, true, 9, 1, DEV_ELEMENT_RE_FANOUT);
       // Site0's first extclk element now drives an output buffer with no placement location.
       d.place.connect(d.place.output_port_elements(site0, 14856)[0], in);
     },
     "ibuf_loc != NULL"},
    {"translator_answers_for_another_type",
     [](periph::device&, int) {
       // The 3164 input symbols are registered under the IO_CLUSTER type, so the lookup answers
       // for the wrong location type.
       PCC_TRANSLATOR::get().add_iport_symbols(1381, 3164, FPP_SYMBOL::use("IO_CLUSTER"), FPP_NULL, 0);
     },
     "t.first == type"},
};

class device_errors : public helix_gen6_device, public ::testing::WithParamInterface<device_error_case> {};

TEST_P(device_errors, are_internal_errors_of_helix) {
  HELIX_GEN6& m = make_module();
  GetParam().arrange(dev(), site0);
  // Every case must fail inside HELIX and leave no profile bin open, so bins are closed on the
  // error path too.
  const auto e = test::expect_internal_error([&] { m.create_device(); });
  EXPECT_EQ(e.text, GetParam().text);
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_TRUE(host::profile::open_bins().empty());
}

INSTANTIATE_TEST_SUITE_P(all, device_errors, ::testing::ValuesIn(k_device_errors),
                         [](const auto& info) { return std::string(info.param.name); });

// get_port_re_gids rejects the illegal id and any id that is not a placement block.
TEST_F(helix_gen6_device, port_re_gids_need_a_block) {
  HELIX_GEN6& m = make_module();
  EXPECT_EQ(test::expect_internal_error([&] { m.get_port_re_gids(DEV_ILLEGAL_GLOBAL_ID, 3164); }).text,
            "Expect a valid block GID argument.");
  // A routing element of site0's port 3164, not a block, so the block lookup returns null.
  const int route_element = dev().place.input_port_elements(site0, 3164)[0];
  EXPECT_EQ(test::expect_internal_error([&] { m.get_port_re_gids(route_element, 3164); }).text,
            "place_block != NULL");
  // Site0 has four 3164 input elements.
  EXPECT_EQ(m.get_port_re_gids(site0, 3164).size(), 4u);
  // Without a device, create_device fails on its first location lookup.
  m.set_device(nullptr);
  EXPECT_EQ(test::expect_internal_error([&] { m.create_device(); }).text, "location != NULL");
}

TEST_F(helix_gen6_device, port_re_gids_come_from_input_descriptions_only) {
  HELIX_GEN6& m = make_module();
  const std::vector<int> inputs = m.get_port_re_gids(site0, 3164);
  // An output port sharing number 3164 must not be picked up, so the result is unchanged.
  dev().place.add_port(site0, false, 3164, 2, DEV_ELEMENT_RE_FANOUT);  // an output of the same kind number
  EXPECT_EQ(m.get_port_re_gids(site0, 3164), inputs);
}

// A module that owns rotators, as alter_device makes them.
class owning_gen6 : public HELIX_GEN6 {
 public:
  // The same rotator goes into both lists, so cleanup must delete it only once.
  void own(PCC_PORT_ROTATION_UTIL* rotator) {
    m_input_rotators.push_back(rotator);
    m_owned_objects.push_back(rotator);
  }
  // Sum of both lists; zero means cleanup emptied both.
  std::size_t owned() const { return m_owned_objects.size() + m_input_rotators.size(); }
};

// A rotation callback that does nothing, for rotators that are never run.
void ignore_rotation(const AMM_CONNECTION&, const AMM_CONNECTION&) {}

TEST_F(helix_gen6_device, cleanup_deletes_the_rotators_once) {
  // The device must be current before the module is built directly, rather than through
  // make_module.
  host::periph::make_current(dev());
  owning_gen6 m;
  m.set_device(&dev().fpp);
  ASSERT_TRUE(m.create_device());
  FPP_LOCATION* s = site(site0);
  FPP_RR_NODE* node = s->rr_node(iport(3164, 0));
  m.own(PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(m.atom_mod_utility(), {node}, {s}, {{3164, 0}},
                                                           ignore_rotation));
  // Cleanup deletes the rotator and clears both lists; a second cleanup with nothing left still
  // succeeds.
  EXPECT_TRUE(m.cleanup_device());
  EXPECT_EQ(m.owned(), 0u);
  EXPECT_TRUE(m.cleanup_device());
  // Left-over rotators go with the module (the sanitizer run checks for leaks).
  m.own(PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(m.atom_mod_utility(), {node}, {s}, {{3164, 0}},
                                                           ignore_rotation));
}

}  // namespace
