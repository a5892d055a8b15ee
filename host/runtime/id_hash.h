#pragma once
// Small pieces the stand-in's indexes share: one hash of a few ids (or of hashes), arrays
// kept by a dense id, and the visited set and queue of a short search. Ordered maps cost a tree walk
// per query on the flows' hot paths; these cost one or two memory reads.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <utility>
#include <vector>

namespace host {

// The tables are bucketed by a prime, so this cheap mix spreads keys of a few ids well.
constexpr std::size_t hash_combine(std::size_t h, std::size_t v) noexcept {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

constexpr std::size_t hash_ids(std::initializer_list<std::size_t> values) noexcept {
  std::size_t h = 0;
  for (const std::size_t v : values) h = hash_combine(h, v);
  return h;
}

struct id_pair_hash {
  std::size_t operator()(const std::pair<int, int>& k) const noexcept {
    return hash_ids({static_cast<std::uint32_t>(k.first), static_cast<std::uint32_t>(k.second)});
  }
};

// The entry of an array kept by a dense id, the array grown (with `fill`) to hold it.
template <class T>
typename std::vector<T>::reference grown_at(std::vector<T>& table, std::size_t id) {
  if (id >= table.size()) table.resize(id + 1);
  return table[id];
}
template <class T>
typename std::vector<T>::reference grown_at(std::vector<T>& table, std::size_t id, const T& fill) {
  if (id >= table.size()) table.resize(id + 1, fill);
  return table[id];
}

// The entry of an array kept by a dense id, or `none` past its end.
template <class T>
T value_at(const std::vector<T>& table, std::size_t id, T none) {
  return id < table.size() ? static_cast<T>(table[id]) : none;
}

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

// A breadth-first search's queue, first in, first out: taken from the front, appended at the
// back, in one array read from a moving front. A search queues each id once, so the array
// never outgrows it, where a double-ended queue allocates a map and a block per search.
template <class T>
class search_queue {
 public:
  search_queue(std::initializer_list<T> items) {
    m_items.reserve(16);  // most searches stay within a few steps
    m_items.insert(m_items.end(), items);
  }
  bool empty() const { return m_front == m_items.size(); }
  // Valid until the next item is queued.
  const T& front() const { return m_items[m_front]; }
  void pop_front() { ++m_front; }
  template <class... Args>
  void emplace_back(Args&&... args) {
    m_items.emplace_back(std::forward<Args>(args)...);
  }

 private:
  std::vector<T> m_items;
  std::size_t m_front = 0;
};

}  // namespace host
