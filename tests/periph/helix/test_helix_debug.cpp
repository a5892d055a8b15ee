// clockplace's twins of the debug and formatting helpers (module "HELIX").
#include <gtest/gtest.h>

#include <boost/assert.hpp>

#include "periph/helix/helix_debug.h"
#include "support/host_fixture.h"

namespace {

// Adds nothing to the host fixture; each test turns on the debug state it needs.
class helix_debug : public test::host_test {};

TEST_F(helix_debug, lines_carry_the_module_id) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  // Returns true because level 2 is enabled for HELIX, and the line is recorded under that module.
  EXPECT_TRUE(helix_debug_printf(2, "%s", "Checking pad atom"));
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].module, "HELIX");
}

TEST_F(helix_debug, debug_enabled_takes_the_level) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  EXPECT_TRUE(helix_debug_enabled(2));
  EXPECT_FALSE(helix_debug_enabled(3));
  host::msg::set_debug_enabled(false);
  // With debug globally off, the level check must return false without building a message
  // descriptor, which the unchanged construction count shows.
  const int built = host::msg::md_constructions();
  EXPECT_FALSE(helix_debug_enabled(2));
  EXPECT_EQ(host::msg::md_constructions(), built);
}

TEST_F(helix_debug, mismatch_report_and_assertions) {
  std::string out;
  // "%d" with a string argument is rejected, and the report lists the format and each argument on
  // its own line.
  EXPECT_FALSE(helix_safe_sprintf(out, "%d", fmt::make_printf_args("pll")));
  helix_format_mismatch_report(out, "%d", 1, fmt::make_format_args("pll"));
  EXPECT_EQ(out, "ERROR: args not compatible with format string\nformat: %d\narg[0]: pll\n");
  // BOOST_ASSERT is routed to the host's internal error, carrying the asserted expression as its
  // text and HELIX as its module.
  auto e = test::expect_internal_error([] { BOOST_ASSERT(false); });
  EXPECT_EQ(e.text, "false");
  EXPECT_EQ(e.module, "HELIX");
}

}  // namespace
