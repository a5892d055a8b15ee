// The settings reader on seeded random text: the fuzz target's checks in the suite.
#include <gtest/gtest.h>

#include "fuzz/checks/reader_checks.h"
#include "support/host_fixture.h"
#include "support/random_input.h"

namespace {

class settings_random_input : public test::host_test {};

TEST_F(settings_random_input, keeps_the_reader_properties) {
  const std::vector<std::string> seeds = test::read_corpus("settings");
  ASSERT_GE(seeds.size(), 10u);
  for (const std::string& input : test::random_inputs(seeds, 4000)) {
    const reader_check::outcome broken = reader_check::settings(input);
    ASSERT_FALSE(broken) << *broken << "\ninput: " << reader_check::shown(input);
  }
}

}  // namespace
