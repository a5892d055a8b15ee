#pragma once
// Hashes of small tuples of ids, for the stand-in's indexes that are only ever looked up
// (ordered maps cost a tree walk per query on hot paths).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace host {

inline std::size_t mix_ids(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

inline std::uint64_t pack_ids(int a, int b) noexcept {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

struct id_pair_hash {
  std::size_t operator()(const std::pair<int, int>& k) const noexcept { return mix_ids(pack_ids(k.first, k.second)); }
};

// The ids a search has visited: most searches end within a few steps, so a short array
// scanned in place serves until it fills, then a hash set.
template <class T>
class small_id_set {
 public:
  small_id_set() = default;
  explicit small_id_set(T first) { insert(first); }
  // True when the id was not in the set.
  bool insert(T id) {
    if (m_long.empty()) {
      const auto end = m_short.begin() + static_cast<std::ptrdiff_t>(m_count);
      if (std::find(m_short.begin(), end, id) != end) return false;
      if (m_count < m_short.size()) {
        m_short[m_count++] = id;
        return true;
      }
      m_long.insert(m_short.begin(), m_short.end());
    }
    return m_long.insert(id).second;
  }

 private:
  std::array<T, 32> m_short{};
  std::size_t m_count = 0;
  std::unordered_set<T> m_long;
};

}  // namespace host
