// The factory whose module is not built yet names itself and reports UNIMPLEMENTED.
#include <gtest/gtest.h>

#include "periph/helix/helix_factories.h"
#include "support/host_fixture.h"

namespace {

class helix_placeholder : public test::host_test {};

TEST_F(helix_placeholder, refclk_gen9_names_itself_and_reports_unimplemented) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  const host::internal_error e = test::expect_internal_error([] { (void)HELIX::create_refclk_input_gen9_module(); });
  EXPECT_EQ(e.text, "UNIMPLEMENTED");
  EXPECT_EQ(e.module, "HELIX");
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "HELIX::create_refclk_input_gen9_module is not built yet");
}

}  // namespace
