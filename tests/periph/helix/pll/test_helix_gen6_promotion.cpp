// HELIX_GEN6's core-clock promotion rules, as the clock network library keeps them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/periphery/cclk.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/promotion_rules.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using test::rule_texts;

// Expected text of each registered rule in registration order: its conditions, then the module
// name, then a flag that reads true, false or unset.
const std::vector<std::string> k_expected = {
    "add_dst_port_type(14272) add_dst_atom_type(1381) set_preferred_clock_types({4294967295}) | HELIX | false",
    "add_dst_port_type(774) add_dst_atom_type(1535) set_preferred_clock_types({4294967295}) | HELIX | false",
    "add_dst_port_type(3164) add_dst_atom_type(1381) | HELIX | true",
    "add_src_port_type(4550) add_src_atom_type(1381) add_dst_port_type(3164) add_dst_atom_type(1381) | HELIX | true",
    "add_src_atom_type(646) add_dst_port_type(3164) add_dst_atom_type(1381) "
    "set_preferred_clock_types({4294967295}) | HELIX | true",
    "add_src_atom_type(1535) add_dst_port_type(3164) add_dst_atom_type(1381) "
    "set_preferred_clock_types({4294967295}) | HELIX | true",
    "add_src_port_type(4550) add_src_atom_type(1381) | HELIX | unset",
    "add_src_port_type(14857) add_src_atom_type(1381) | HELIX | unset",
};

// Clears the rule registry around each test, since rules stay registered until cleared and would
// otherwise pile onto the next test's expected list.
class helix_gen6_promotion : public test::helix_gen6_test {
 protected:
  void SetUp() override {
    helix_gen6_test::SetUp();
    CCLK_PROMOTION_RULE::clear_rules();
  }
  void TearDown() override {
    CCLK_PROMOTION_RULE::clear_rules();
    helix_gen6_test::TearDown();
  }
};

TEST_F(helix_gen6_promotion, eight_rules_in_table_order_without_a_bin) {
  // Profile events are cleared first so that the empty check below sees only this call;
  // registering the rules records no profile bin.
  host::profile::clear();
  EXPECT_TRUE(make_module().netlist_legalize_without_design());
  EXPECT_THAT(rule_texts(), ElementsAreArray(k_expected));
  EXPECT_THAT(host::profile::events(), IsEmpty());
}

// Registration does not skip rules already registered, so the second legalization appends the same
// eight again, and the list becomes k_expected twice, sixteen entries.
TEST_F(helix_gen6_promotion, every_call_registers_eight_more) {
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.netlist_legalize_without_design());
  EXPECT_TRUE(m.netlist_legalize_without_design());
  std::vector<std::string> twice = k_expected;
  twice.insert(twice.end(), k_expected.begin(), k_expected.end());
  EXPECT_THAT(rule_texts(), ElementsAreArray(twice));
}

}  // namespace
