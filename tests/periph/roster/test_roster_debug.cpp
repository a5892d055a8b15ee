// modroster's twin of the debug printer (module "ROSTER").
#include <gtest/gtest.h>

#include "periph/roster/roster_debug.h"
#include "support/host_fixture.h"

namespace {

// Each test starts from the state the shared host fixture sets up, so the debug log begins empty
// and only lines produced here are counted.
class roster_debug : public test::host_test {};

TEST_F(roster_debug, lines_carry_the_module_id) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("ROSTER", 2);
  // With ROSTER enabled at level 2, the printer records the line as shown and returns true.
  EXPECT_TRUE(roster_debug_printf(2, "%s", "creating modules"));
  host::msg::enable_module("TBX_IOSS", 2);
  host::msg::disable_module("ROSTER");
  // ROSTER is now disabled while another module stays enabled, so this call is still recorded but
  // not shown, and the printer returns false.
  EXPECT_FALSE(roster_debug_printf(2, "%s", "hidden"));
  const auto lines = host::msg::debug_lines();
  // Both calls land in the debug log whether shown or not, which is why two lines are expected.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].module, "ROSTER");
  EXPECT_TRUE(lines[0].shown);
  EXPECT_FALSE(lines[1].shown);
}

}  // namespace
