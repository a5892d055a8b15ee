// The sized samples: a copy of a sample is the sample itself under its prefix, so copy 0 of
// any size is the built-in sample, and the flows find every copy's work; both flows run
// through the real plug-ins, loaded as the host program loads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "host/config/tbx_generic.h"
#include "host/netlist/cdb_atom.h"
#include "host/periphery/design_walk.h"
#include "host/program/config_flow.h"
#include "host/program/periph_flow.h"
#include "host/program/plugins.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "host/samples/periph_samples.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"
#include "support/host_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const host::periph::roster_exports& roster() {
  static const host::periph::roster_exports r = [] {
    static host::program::plugins plugins;
    std::string error;
    host::periph::roster_exports exports;
    EXPECT_TRUE(host::program::load_plugins(PLUGIN_DIR, plugins, &error)) << error;
    EXPECT_TRUE(host::program::roster_entry_points(plugins.modroster.handle, &exports));
    return exports;
  }();
  return r;
}

// The netlist as text by copy: each atom's line (its name without the copy's prefix, type,
// and what each output drives) under the copy its name says.
std::map<int, std::vector<std::string>> lines_by_copy(const CDB_ATOM_NETLIST& netlist) {
  const auto split = [](const std::string& name, int* copy) {
    *copy = 0;
    if (name.size() > 1 && name[0] == 'C' && std::isdigit(static_cast<unsigned char>(name[1]))) {
      const std::size_t underscore = name.find('_');
      *copy = std::stoi(name.substr(1, underscore - 1));
      return name.substr(underscore + 1);
    }
    return name;
  };
  std::map<int, std::vector<std::string>> lines;
  host::for_each_design_atom(&netlist, [&](const CDB_ATOM_NODE* atom) {
    int copy = 0;
    std::string line = split(atom->get_name(), &copy);
    line += std::string(" ") + atom->get_atom_type().cname();
    for (const CDB_ATOM_OTERM* out : atom->oterms())
      for (const CDB_ATOM_ITERM* to : out->raw_iterm_fanout()) {
        int to_copy = 0;
        const std::string to_name = split(to->get_atom()->get_name(), &to_copy);
        line += " " + std::to_string(out->get_port_type()) + "->" + to_name + (to_copy == copy ? "" : " (another copy)");
      }
    lines[copy].push_back(line);
  });
  return lines;
}

class sized_samples : public ::testing::Test {
 protected:
  void SetUp() override {
    roster();
    host::clear_call_log();
    host::msg::clear();
    host::cfg::clear_read_log();
  }
};

TEST_F(sized_samples, logical_io_copies_are_the_sample_under_their_prefix) {
  const auto one = lines_by_copy(host::make_config_sample(host::config_sample::logical_io)->netlist());
  const auto three = lines_by_copy(host::make_logical_io_sample(host::sample_size{3})->netlist());
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(three.size(), 3u);
  for (const auto& [copy, lines] : three) EXPECT_EQ(lines, one.at(0)) << "copy " << copy;
}

// Every copy of a bank sample holds its bank's design: an IO96B copy is the whole sample, an
// IO96 copy the design of the sample's bank pio_1_2 (the sample's other banks stay its own).
TEST_F(sized_samples, bank_copies_are_the_bank_under_their_prefix) {
  const auto io96b = lines_by_copy(host::make_config_sample(host::config_sample::io96b, {3})->netlist());
  ASSERT_EQ(io96b.size(), 3u);
  for (const auto& [copy, lines] : io96b)
    EXPECT_EQ(lines, lines_by_copy(host::make_io96b_sample()->netlist()).at(0)) << "copy " << copy;

  const auto io96 = lines_by_copy(host::make_config_sample(host::config_sample::io96, {3})->netlist());
  ASSERT_EQ(io96.size(), 3u);
  EXPECT_EQ(io96.at(1), io96.at(2));
  std::vector<std::string> in_sample = io96.at(0);
  std::multiset<std::string> left(in_sample.begin(), in_sample.end());
  for (const std::string& line : io96.at(1)) {
    const auto it = left.find(line);
    ASSERT_NE(it, left.end()) << line;
    left.erase(it);
  }
  EXPECT_FALSE(left.empty());
}

struct refused_size {
  const char* name;
  host::config_sample sample;
  host::sample_size size;
  const char* text;
};
void PrintTo(const refused_size& c, std::ostream* os) { *os << c.name; }
const refused_size k_refused_sizes[] = {
    {"io96_copies", host::config_sample::io96, {host::k_io96_max_copies + 1},
     "make_config_sample: the io96 sample has at most 5 copies"},
    {"io96_buffers", host::config_sample::io96, {1, host::k_io96_max_buffers_per_tile + 1},
     "make_config_sample: the io96 sample has at most 46 IO buffers per tile"},
    {"io96b_buffers", host::config_sample::io96b, {1, host::k_io96b_max_buffers_per_tile + 1},
     "make_config_sample: the io96b sample has at most 44 IO buffers per tile"},
    {"io96b_routed_net", host::config_sample::io96b, {1, 1, 10},
     "make_config_sample: the io96b sample has at most 0 entries of a first routed net"},
    {"io96_no_copy", host::config_sample::io96, {0},
     "make_config_sample: a bank sample has at least one copy and one IO buffer per tile"},
};

class refused_sizes : public sized_samples, public ::testing::WithParamInterface<refused_size> {};
TEST_P(refused_sizes, raise_an_internal_error) {
  const refused_size& c = GetParam();
  const host::internal_error e = test::expect_internal_error([&] { host::make_config_sample(c.sample, c.size); });
  EXPECT_EQ(e.text, c.text);
  EXPECT_EQ(e.module, "HOST");
}
INSTANTIATE_TEST_SUITE_P(, refused_sizes, ::testing::ValuesIn(k_refused_sizes),
                         [](const ::testing::TestParamInfo<refused_size>& info) { return std::string(info.param.name); });

// The configuration flow translates each bank copy as a record of its own and maps its ports
// as it maps the sample bank's, and each further receiver once more.
TEST_F(sized_samples, the_configuration_flow_maps_every_bank_copy) {
  for (const auto sample : {host::config_sample::io96, host::config_sample::io96b}) {
    const auto count = [sample](const host::sample_size& size) {
      // The generic library's registers of a design outlive it (by atom id): a new design
      // starts without them, as in the benchmark.
      host::tbx_generic::reset();
      auto design = host::make_config_sample(sample, size);
      auto result = host::run_config_flow(*design);
      long records = 0;
      for (const auto& m : result->modules)
        for (KSYM name : m.records->names()) records += m.records->get_config(name)->is_empty() ? 0 : 1;
      return std::pair{records, static_cast<long>(result->port_maps.calls().size())};
    };
    const auto minus = [](std::pair<long, long> a, std::pair<long, long> b) {
      return std::pair{a.first - b.first, a.second - b.second};
    };
    SCOPED_TRACE(host::config_sample_name(sample));
    const auto one = count({});
    const auto copy = minus(count({2}), one);
    EXPECT_EQ(copy.first, 1);
    EXPECT_GT(copy.second, 0);
    EXPECT_EQ(minus(count({4}), one), std::pair(3 * copy.first, 3 * copy.second));
    const auto receivers = minus(count({1, 3}), one);
    EXPECT_EQ(receivers.first, 0);
    EXPECT_GT(receivers.second, 0);
    EXPECT_EQ(minus(count({2, 3}), one), std::pair(copy.first, copy.second + 2 * receivers.second));
  }
}

// The largest sizes are ones the flow translates: every copy's bank and every pin in use.
TEST_F(sized_samples, the_bank_samples_largest_sizes_translate) {
  for (const auto& [sample, size] : {std::pair{host::config_sample::io96, host::sample_size{host::k_io96_max_copies,
                                                                                          host::k_io96_max_buffers_per_tile}},
                                     std::pair{host::config_sample::io96b,
                                               host::sample_size{2, host::k_io96b_max_buffers_per_tile}}}) {
    SCOPED_TRACE(host::config_sample_name(sample));
    auto design = host::make_config_sample(sample, size);
    auto result = host::run_config_flow(*design);
    EXPECT_TRUE(host::msg::internal_errors().empty());
    std::size_t translated = 0;
    for (const std::string& step : result->steps) translated += step.ends_with(" -> true") ? 1 : 0;
    EXPECT_GE(translated, static_cast<std::size_t>(size.copies));
  }
}

TEST_F(sized_samples, periphery_copies_are_the_sample_under_their_prefix) {
  for (const auto sample : host::periph::k_periph_samples) {
    const auto one = lines_by_copy(host::periph::build_periph_sample(sample)->dev.netlist());
    const auto three = lines_by_copy(host::periph::build_periph_sample(sample, {3})->dev.netlist());
    ASSERT_EQ(three.size(), 3u) << host::periph::periph_sample_name(sample);
    for (const auto& [copy, lines] : three)
      EXPECT_EQ(lines, one.at(0)) << host::periph::periph_sample_name(sample) << " copy " << copy;
  }
}

// The configuration flow maps each copy's tiles as it maps the sample's, and each
// further receiver of a tile once more.
TEST_F(sized_samples, the_configuration_flow_maps_every_copy) {
  const auto count = [](const host::sample_size& size) {
    auto design = host::make_logical_io_sample(size);
    auto result = host::run_config_flow(*design);
    std::size_t records = 0;
    for (const auto& m : result->modules)
      for (KSYM name : m.records->names()) records += m.records->get_config(name)->is_empty() ? 0 : 1;
    return std::pair{records, result->port_maps.entries(TBX_PORT_MAP_TYPE_ENUM{1}).size()};
  };
  const auto [records, top_level] = count({});
  EXPECT_EQ(count({4}), std::pair(4 * records, 4 * top_level));
  EXPECT_EQ(count({4, 3}), std::pair(4 * records, 4 * (top_level + 2)));
}

// The periphery flow succeeds on copies and merges each copy's alike IOPLLs.
TEST_F(sized_samples, the_periphery_flow_runs_every_copy) {
  for (const auto sample : host::periph::k_periph_samples) {
    const auto run = [sample](const host::sample_size& size) {
      host::periph::periph_flow_counts counts;
      auto design = host::periph::build_periph_sample(sample, size);
      EXPECT_EQ(host::periph::run_periph_flow(roster(), *design, {}, &counts), host::periph::periph_flow_result::ok);
      return counts;
    };
    const auto one = run({});
    const auto four = run({4, 2});
    EXPECT_EQ(four.merges, 4 * one.merges) << host::periph::periph_sample_name(sample);
    EXPECT_EQ(four.rotators, 4 * one.rotators) << host::periph::periph_sample_name(sample);
    EXPECT_GT(four.cells, 4 * one.cells - 4) << host::periph::periph_sample_name(sample);
  }
}

// A later run of a sample prints an earlier run's section again only where it differs, and of
// the placed cells those placed otherwise or no longer placed.
TEST_F(sized_samples, a_later_run_prints_again_only_what_differs) {
  using host::periph::periph_flow_printed;
  const auto run = [](const periph_flow_printed* earlier, periph_flow_printed* printed) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    auto design = host::periph::build_periph_sample(host::periph::periph_sample::family_15);
    EXPECT_EQ(host::periph::run_periph_flow(roster(), *design, {.out = out, .earlier = earlier, .printed = printed}),
              host::periph::periph_flow_result::ok);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
  };
  periph_flow_printed first;
  const std::string whole = run(nullptr, &first);
  ASSERT_THAT(whole, HasSubstr("\nplacement problem:\n"));
  EXPECT_THAT(whole, HasSubstr(first.placed.front().second));

  const std::string again = run(&first, nullptr);
  EXPECT_THAT(again, HasSubstr("\n  registered modules: as in the run above\n"
                               "  model operations and placement problem: as in the run above\n"
                               "placed design sample_design: 23 of 50 cells, placed as in the run above\n"
                               "after placement: ok\n"));
  EXPECT_THAT(again, Not(HasSubstr("placement problem:\n")));

  periph_flow_printed changed = first;
  changed.sections["model operations and placement problem"] += "  one line more\n";
  changed.placed.front().second += "x";
  changed.placed.emplace_back("gone", "  cell gone type IOPLL at IOPLL_X0_Y1\n");
  const std::string differing = run(&changed, nullptr);
  EXPECT_THAT(differing, HasSubstr("\nplacement problem:\n"));
  EXPECT_THAT(differing, HasSubstr("placed design sample_design: 23 of 50 cells, 2 of them placed otherwise than in the "
                                   "run above\n" + first.placed.front().second + "  cell gone not placed\nafter placement"));
}

}  // namespace
