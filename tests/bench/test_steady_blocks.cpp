// The steady-state figure: block means after a warm-up, so that slow first runs neither hide
// a growth nor pass for one.
#include <gtest/gtest.h>

#include <vector>

#include "bench/bench_support.h"

namespace {

// `warm` runs of `warm_ms`, then `steady` runs whose i-th takes `at(i)` ms.
template <class At>
std::vector<double> runs(int warm, double warm_ms, int steady, At&& at) {
  std::vector<double> times(static_cast<std::size_t>(warm), warm_ms * 1e-3);
  for (int i = 0; i < steady; ++i) times.push_back(at(i) * 1e-3);
  return times;
}

TEST(steady_blocks, slow_first_runs_stay_in_the_warm_up) {
  const auto f = bench::steady_blocks(runs(100, 5.6, 900, [](int) { return 0.29; }), 100, 100);
  EXPECT_NEAR(f.warm_up_mean, 5.6e-3, 1e-12);
  EXPECT_NEAR(f.first, 0.29e-3, 1e-12);
  EXPECT_NEAR(f.last, 0.29e-3, 1e-12);
  EXPECT_NEAR(f.slowest / f.fastest, 1.0, 1e-9);
}

// A flow that becomes 20 times slower half-way must show 20, although its first runs were
// as slow as its last.
TEST(steady_blocks, a_growth_after_the_warm_up_shows_whole) {
  const auto f = bench::steady_blocks(runs(100, 5.6, 900, [](int i) { return i < 400 ? 0.29 : 5.8; }), 100, 100);
  EXPECT_NEAR(f.first, 0.29e-3, 1e-12);
  EXPECT_NEAR(f.last, 5.8e-3, 1e-12);
  EXPECT_NEAR(f.last / f.first, 20.0, 1e-9);
  EXPECT_NEAR(f.slowest / f.fastest, 20.0, 1e-9);
}

// Growth run by run: the last block against the first after the warm-up.
TEST(steady_blocks, a_steady_climb_shows_in_the_ratio_of_the_end_blocks) {
  const auto f = bench::steady_blocks(runs(100, 5.6, 900, [](int i) { return 0.29 * (1 + 19.0 * i / 899); }), 100, 100);
  EXPECT_GT(f.last / f.first, 8.0);
  EXPECT_NEAR(f.slowest, f.last, 1e-15);
  EXPECT_NEAR(f.fastest, f.first, 1e-15);
}

// The middle block is the slowest: only the slowest-over-fastest figure sees a passing spike.
TEST(steady_blocks, a_slow_middle_block_shows_in_slowest_over_fastest) {
  const auto f = bench::steady_blocks(runs(10, 1.0, 30, [](int i) { return i >= 10 && i < 20 ? 3.0 : 1.5; }), 10, 10);
  EXPECT_NEAR(f.last / f.first, 1.0, 1e-9);
  EXPECT_NEAR(f.slowest / f.fastest, 2.0, 1e-9);
}

// Runs after the last whole block are left out, so each mean is over as many runs.
TEST(steady_blocks, only_whole_blocks_count) {
  const auto f = bench::steady_blocks(runs(2, 1.0, 25, [](int i) { return i < 20 ? 1.0 : 50.0; }), 2, 10);
  EXPECT_NEAR(f.last, 1.0e-3, 1e-12);
  EXPECT_NEAR(f.slowest / f.fastest, 1.0, 1e-9);
}

TEST(steady_blocks, fewer_runs_than_the_warm_up_give_no_blocks) {
  const auto f = bench::steady_blocks(runs(5, 2.0, 0, [](int) { return 0.0; }), 10, 10);
  EXPECT_NEAR(f.warm_up_mean, 2.0e-3, 1e-12);
  EXPECT_EQ(f.first, 0.0);
  EXPECT_EQ(f.last, 0.0);
}

}  // namespace
