#pragma once
// How the work of a model step grows with the device: measured at N and at 4N, it may grow
// at most 4.5 times (linear, with room for what does not grow). Counting work rather than
// time keeps the check exact on any machine.
#include <gtest/gtest.h>

#include <cstdint>

namespace test {

inline constexpr double k_linear_work_growth = 4.5;

// `work(n)` builds a device of size n and answers the work the step did on it.
template <class Work>
void expect_linear_work(Work&& work, int n) {
  const std::uint64_t at_n = work(n);
  const std::uint64_t at_4n = work(4 * n);
  EXPECT_GT(at_n, 0u);
  EXPECT_LE(static_cast<double>(at_4n), k_linear_work_growth * static_cast<double>(at_n))
      << at_n << " at N = " << n << ", " << at_4n << " at 4N";
}

}  // namespace test
