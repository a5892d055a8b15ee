#pragma once
// Template support library: the host's small containers. Header-only; their checks report
// internal errors under the including library's module id.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/runtime/module_context.h"

// ---- KTL_INT_SET_T ------------------------------------------------------------------
// A set of unsigned ids kept as chunk -> 64-bit mask; id = chunk * 64 + bit. Chunks
// whose mask becomes empty are dropped.
template <class T = unsigned>
class KTL_INT_SET_T {
  static_assert(std::is_unsigned_v<T>, "KTL_INT_SET_T holds unsigned ids");
  using chunk_map = std::map<T, std::uint64_t>;

 public:
  using value_type = T;

  // Ascending ids. Holds the current chunk node, the end node and the bit number.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    const_iterator() = default;

    T operator*() const { return static_cast<T>(m_node->first * 64u + m_bit); }
    const_iterator& operator++() {
      if (++m_bit > 63) {
        ++m_node;
        m_bit = 0;
      }
      skip_clear();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.m_node == b.m_node && a.m_bit == b.m_bit;
    }

   private:
    friend class KTL_INT_SET_T;
    const_iterator(typename chunk_map::const_iterator node,
                   typename chunk_map::const_iterator end, unsigned bit)
        : m_node(node), m_end(end), m_bit(bit) {}

    // Moves forward to the next set bit, across chunks, or to the end.
    void skip_clear() {
      while (m_node != m_end && !((m_node->second >> m_bit) & 1u)) {
        if (++m_bit > 63) {
          ++m_node;
          m_bit = 0;
        }
      }
    }

    typename chunk_map::const_iterator m_node{};
    typename chunk_map::const_iterator m_end{};
    unsigned m_bit = 0;
  };
  using iterator = const_iterator;

  KTL_INT_SET_T() = default;
  KTL_INT_SET_T(std::initializer_list<T> ids) {
    for (T id : ids) insert(id);
  }

  const_iterator begin() const {
    const_iterator it(m_chunks.begin(), m_chunks.end(), 0);
    it.skip_clear();
    return it;
  }
  const_iterator end() const { return const_iterator(m_chunks.end(), m_chunks.end(), 0); }

  // Answers whether the id was new.
  bool insert(T id) {
    std::uint64_t& mask = m_chunks[id / 64u];
    const std::uint64_t bit = std::uint64_t{1} << (id % 64u);
    const bool added = !(mask & bit);
    mask |= bit;
    return added;
  }
  // Answers whether the id was there.
  bool erase(T id) {
    auto it = m_chunks.find(id / 64u);
    if (it == m_chunks.end()) return false;
    const std::uint64_t bit = std::uint64_t{1} << (id % 64u);
    const bool present = it->second & bit;
    it->second &= ~bit;
    if (it->second == 0) m_chunks.erase(it);
    return present;
  }
  bool contains(T id) const {
    auto it = m_chunks.find(id / 64u);
    return it != m_chunks.end() && ((it->second >> (id % 64u)) & 1u);
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& [chunk, mask] : m_chunks) n += static_cast<std::size_t>(std::popcount(mask));
    return n;
  }
  bool empty() const { return m_chunks.empty(); }
  void clear() { m_chunks.clear(); }

  friend bool operator==(const KTL_INT_SET_T&, const KTL_INT_SET_T&) = default;

 private:
  chunk_map m_chunks;
};

// ---- KTL_BOOL_VECTOR ----------------------------------------------------------------
// A bit vector of 32-bit words: bit i lies in word i / 32 at position i % 32. The
// capacity is counted in words.
class KTL_BOOL_VECTOR {
 public:
  KTL_BOOL_VECTOR() = default;
  explicit KTL_BOOL_VECTOR(std::size_t n) : m_words(words_for(n), 0u), m_size(n) {}

  // '0'/'1' text; the last character becomes bit 0. The vector is rebuilt with one bit
  // per character. The text is checked whole before the vector changes.
  KTL_BOOL_VECTOR& operator=(const char* bit_str) {
    if (bit_str == nullptr) HOST_INTERNAL_ERROR("bit_str != 0");
    const std::size_t n = std::strlen(bit_str);
    for (std::size_t i = 0; i < n; ++i)
      if (bit_str[i] != '0' && bit_str[i] != '1')
        HOST_INTERNAL_ERROR("Invalid character seen in KTL_BOOL_VECTOR::operator =");
    clear();
    reserve_words(words_for(n));
    m_size = n;
    for (std::size_t i = 0; i < n; ++i)
      if (bit_str[n - 1 - i] == '1') set_unchecked(i, true);
    return *this;
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::size_t word_capacity() const { return m_words.size(); }
  const std::uint32_t* words() const { return m_words.data(); }

  bool get(std::size_t idx) const {
    check_index(idx);
    return (m_words[idx / 32] >> (idx % 32)) & 1u;
  }
  bool operator[](std::size_t idx) const { return get(idx); }
  void set(std::size_t idx, bool value = true) {
    check_index(idx);
    set_unchecked(idx, value);
  }

  // A full vector first grows to 1.5 times its bits, in whole words, and by at least one
  // bit.
  void push_back(bool bit) {
    if (m_size == m_words.size() * 32) {
      const std::size_t grown = std::max(m_size + (m_size + 1) / 2, m_size + 1);
      reserve_words(words_for(grown));
    }
    set_unchecked(m_size++, bit);
  }

  // Bits below min(size, 32) take the value's bits; higher bits keep theirs.
  void set_low_bits(unsigned value) {
    const std::size_t start_idx = 0;
    if (!(start_idx < size())) HOST_INTERNAL_ERROR("start_idx < size()");
    const std::size_t n = std::min<std::size_t>(m_size, 32);
    for (std::size_t i = 0; i < n; ++i) set_unchecked(i, (value >> i) & 1u);
  }

  // Size 0, storage kept.
  void clear() {
    std::fill(m_words.begin(), m_words.end(), 0u);
    m_size = 0;
  }

  // The bits as text, highest first (the form operator= reads).
  std::string to_string() const {
    std::string text(m_size, '0');
    for (std::size_t i = 0; i < m_size; ++i)
      if (get(i)) text[m_size - 1 - i] = '1';
    return text;
  }

  friend bool operator==(const KTL_BOOL_VECTOR& a, const KTL_BOOL_VECTOR& b) {
    if (a.m_size != b.m_size) return false;
    for (std::size_t i = 0; i < a.m_size; ++i)
      if (a.get(i) != b.get(i)) return false;
    return true;
  }

 private:
  static std::size_t words_for(std::size_t bits) { return (bits + 31) / 32; }
  void reserve_words(std::size_t words) {
    if (words > m_words.size()) m_words.resize(words, 0u);
  }
  void check_index(std::size_t idx) const {
    if (!(idx < m_size)) HOST_INTERNAL_ERROR("idx < size()");
  }
  void set_unchecked(std::size_t idx, bool value) {
    const std::uint32_t bit = std::uint32_t{1} << (idx % 32);
    if (value)
      m_words[idx / 32] |= bit;
    else
      m_words[idx / 32] &= ~bit;
  }

  std::vector<std::uint32_t> m_words;  // size() is the capacity in words
  std::size_t m_size = 0;
};

// ---- KTL_TINY_VECTOR ----------------------------------------------------------------
// A small vector of 4-byte elements (symbols): one element in place, or one heap block.
// A fresh vector has capacity 0; capacity 1 is the in-place slot.
template <class T>
class KTL_TINY_VECTOR {
  static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>,
                "KTL_TINY_VECTOR holds 4-byte trivially copyable elements");

 public:
  using value_type = T;
  using const_iterator = const T*;
  using iterator = T*;

  KTL_TINY_VECTOR() = default;
  KTL_TINY_VECTOR(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  KTL_TINY_VECTOR(const KTL_TINY_VECTOR& other) { append(other.begin(), other.end()); }
  KTL_TINY_VECTOR(KTL_TINY_VECTOR&& other) noexcept { take(other); }
  KTL_TINY_VECTOR& operator=(const KTL_TINY_VECTOR& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  KTL_TINY_VECTOR& operator=(KTL_TINY_VECTOR&& other) noexcept {
    if (this != &other) {
      deallocate();
      take(other);
    }
    return *this;
  }
  ~KTL_TINY_VECTOR() {
    clear();
    deallocate();
  }

  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_capacity; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_heap ? m_heap : &m_inline; }
  const T* data() const { return m_heap ? m_heap : &m_inline; }
  T* begin() { return data(); }
  T* end() { return data() + m_size; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + m_size; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& operator[](std::size_t i) { return data()[i]; }

  // n == 0 doubles the capacity (1 from none); otherwise n must exceed the capacity.
  void reserve(std::size_t n) {
    const std::size_t saved_capacity = m_capacity;
    if (n == 0) n = saved_capacity == 0 ? 1 : saved_capacity * 2;
    if (!(n > saved_capacity)) HOST_INTERNAL_ERROR("n > saved_capacity");
    T* block = n > 1 ? new T[n] : nullptr;
    T* target = block ? block : &m_inline;
    if (target != data()) std::copy(begin(), end(), target);
    delete[] m_heap;
    m_heap = block;
    m_capacity = n;
  }

  // Appends in order, reserving exactly the room needed when short.
  template <class It>
  void append(It first, It last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (m_size + count > m_capacity) reserve(m_size + count);
    std::copy(first, last, data() + m_size);
    m_size += count;
  }
  void push_back(const T& item) {
    if (m_size == m_capacity) reserve(0);
    data()[m_size++] = item;
  }

  // Removes the elements, keeps the storage.
  void clear() { m_size = 0; }
  // Frees the heap block (and the elements with it): empty, capacity 0.
  void deallocate() {
    delete[] m_heap;
    m_heap = nullptr;
    m_capacity = 0;
    m_size = 0;
  }

  friend bool operator==(const KTL_TINY_VECTOR& a, const KTL_TINY_VECTOR& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void take(KTL_TINY_VECTOR& other) {
    m_inline = other.m_inline;
    m_heap = std::exchange(other.m_heap, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }

  T m_inline{};
  T* m_heap = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// ---- maybe_owned_ptr ----------------------------------------------------------------
// A pointer that owns its object or not; views the host hands out are released this way.
template <class T>
class maybe_owned_ptr {
 public:
  maybe_owned_ptr() = default;
  maybe_owned_ptr(T* ptr, bool owned) : m_ptr(ptr), m_owned(owned) {}
  maybe_owned_ptr(const maybe_owned_ptr&) = delete;
  maybe_owned_ptr& operator=(const maybe_owned_ptr&) = delete;
  maybe_owned_ptr(maybe_owned_ptr&& other) noexcept
      : m_ptr(std::exchange(other.m_ptr, nullptr)), m_owned(std::exchange(other.m_owned, false)) {}
  maybe_owned_ptr& operator=(maybe_owned_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      m_ptr = std::exchange(other.m_ptr, nullptr);
      m_owned = std::exchange(other.m_owned, false);
    }
    return *this;
  }
  ~maybe_owned_ptr() { reset(); }

  // Deletes the object when owning; always clears.
  void reset() {
    if (m_owned) delete m_ptr;
    m_ptr = nullptr;
    m_owned = false;
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  bool owns() const { return m_owned; }
  explicit operator bool() const { return m_ptr != nullptr; }

 private:
  T* m_ptr = nullptr;
  bool m_owned = false;
};

// ---- text -------------------------------------------------------------------------
// ASCII lower case.
inline std::string stl_tolower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
