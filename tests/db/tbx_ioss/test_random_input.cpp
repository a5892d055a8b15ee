// bankcfg's readers of design text on seeded random inputs: the fuzz targets' checks in
// the suite.
#include <gtest/gtest.h>

#include "fuzz/checks/reader_checks.h"
#include "support/host_fixture.h"
#include "support/random_input.h"

namespace {

// Pairs a corpus name with the check that runs each generated input.
struct reader {
  const char* name;  // also the seed corpus
  reader_check::outcome (*check)(std::string_view);
};
void PrintTo(const reader& c, std::ostream* os) { *os << c.name; }

const reader k_readers[] = {
    {"param_table_image", reader_check::param_table_image},
    {"port_map_paths", reader_check::port_map_paths},
    {"route_element_names", reader_check::route_element_names},
};

class random_input : public test::host_test, public ::testing::WithParamInterface<reader> {};

// Each reader's corpus must hold at least 10 seeds. From them 4000 inputs are derived, and each is
// run through the reader's check.
TEST_P(random_input, keeps_the_reader_properties) {
  const std::vector<std::string> seeds = test::read_corpus(GetParam().name);
  ASSERT_GE(seeds.size(), 10u);
  for (const std::string& input : test::random_inputs(seeds, 4000)) {
    // An empty outcome means the properties held. Otherwise it holds the message printed with the
    // input.
    const reader_check::outcome broken = GetParam().check(input);
    // The assertion stops at the first broken input, and the input is printed in shown() form.
    ASSERT_FALSE(broken) << *broken << "\ninput: " << reader_check::shown(input);
  }
}

INSTANTIATE_TEST_SUITE_P(readers, random_input, ::testing::ValuesIn(k_readers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
