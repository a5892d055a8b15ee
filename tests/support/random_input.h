#pragma once
// Seeded random inputs for the readers of outside text: the fuzz targets' seed corpora,
// mutated as a fuzzer would, and random bytes. The same seed gives the same inputs, so a
// failure replays.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace test {

// Every file of the seed corpus `name` (fuzz/corpus/<name>/), in name order.
inline std::vector<std::string> read_corpus(const std::string& name) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(READER_CORPUS_DIR) / name))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> seeds;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

// `count` inputs: the seeds themselves, then each a seed with one to four mutations (a bit
// flipped, a byte set to one that separators and numbers are made of, bytes inserted,
// erased or repeated, a piece of another seed spliced in, the end cut off); every eighth is
// random bytes only.
inline std::vector<std::string> random_inputs(const std::vector<std::string>& seeds, std::size_t count,
                                              std::uint32_t seed = 1919) {
  std::mt19937 random(seed);
  const auto below = [&random](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  static constexpr char k_bytes[] = "\0\xff\r\n /_[]=#.0123456789aAfFgx\t\xef\xbb\xbf";
  std::vector<std::string> inputs(seeds.begin(), seeds.end());
  while (inputs.size() < count && !seeds.empty()) {
    if (inputs.size() % 8 == 0) {
      std::string bytes(below(700), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      inputs.push_back(std::move(bytes));
      continue;
    }
    std::string s = seeds[below(seeds.size())];
    for (std::size_t m = 1 + below(4); m > 0; --m) {
      const std::size_t at = below(s.size() + 1);
      switch (below(7)) {
        case 0:
          if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << below(8)));
          break;
        case 1:
          if (at < s.size()) s[at] = k_bytes[below(sizeof k_bytes - 1)];
          break;
        case 2:
          s.insert(at, 1 + below(4), static_cast<char>(random()));
          break;
        case 3:
          s.erase(at, 1 + below(16));
          break;
        case 4:
          s.insert(at, s.substr(below(s.size() + 1), 1 + below(32)));
          break;
        case 5: {
          const std::string& other = seeds[below(seeds.size())];
          s.insert(at, other.substr(below(other.size() + 1), 1 + below(64)));
          break;
        }
        default:
          s.resize(at);
      }
    }
    inputs.push_back(std::move(s));
  }
  return inputs;
}

}  // namespace test
