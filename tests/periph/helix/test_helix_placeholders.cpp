// The factories whose modules are not built yet: each names itself and reports UNIMPLEMENTED.
#include <gtest/gtest.h>

#include <string>

#include "periph/helix/helix_factories.h"
#include "support/host_fixture.h"

namespace {

struct placeholder {
  const char* name;
  PCC_MODULE* (*factory)();
};

class helix_placeholder : public test::host_test, public ::testing::WithParamInterface<placeholder> {};

TEST_P(helix_placeholder, names_itself_and_reports_unimplemented) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  const host::internal_error e = test::expect_internal_error([] { (void)GetParam().factory(); });
  EXPECT_EQ(e.text, "UNIMPLEMENTED");
  EXPECT_EQ(e.module, "HELIX");
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, std::string(GetParam().name) + " is not built yet");
}

INSTANTIATE_TEST_SUITE_P(
    all, helix_placeholder,
    ::testing::Values(placeholder{"HELIX::create_common_gen9_module", HELIX::create_common_gen9_module},
                      placeholder{"HELIX::create_io96_gen9_module", HELIX::create_io96_gen9_module},
                      placeholder{"HELIX::create_hvio_module", HELIX::create_hvio_module},
                      placeholder{"HELIX::create_logical_module", HELIX::create_logical_module},
                      placeholder{"HELIX::create_lcell_module", HELIX::create_lcell_module},
                      placeholder{"HELIX::create_refclk_input_gen9_module", HELIX::create_refclk_input_gen9_module}),
    [](const auto& info) { return std::string(info.param.name).substr(7); });

}  // namespace
