#pragma once
// The libFuzzer side of a target: one check per input, a broken property is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/checks/reader_checks.h"

namespace reader_check {
inline int fuzz_one(outcome (*check)(std::string_view), const std::uint8_t* data, std::size_t size) {
  if (const outcome broken = check({reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "broken property: %s\n", broken->c_str());
    std::abort();
  }
  return 0;
}
}  // namespace reader_check
