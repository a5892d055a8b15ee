#pragma once
// Objects made one at a time and kept until their owner goes (the periphery device's
// locations and routing nodes: thousands per IOPLL tile row). Kept in blocks, so that making
// one seldom allocates and objects made together stand together in memory.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace host {

template <class T, std::size_t N = 64>
class chunked_store {
 public:
  chunked_store() = default;
  chunked_store(const chunked_store&) = delete;
  chunked_store& operator=(const chunked_store&) = delete;
  ~chunked_store() {
    for (std::size_t i = 0; i < m_size; ++i) (*this)[i]->~T();
  }

  // A class with private constructors befriends chunked_store to be made here.
  template <class... Args>
  T* make(Args&&... args) {
    // Default-initialised: the bytes are written when objects are made, not zeroed first.
    if (m_size == m_blocks.size() * N) m_blocks.push_back(std::unique_ptr<block>(new block));
    T* made = ::new (static_cast<void*>(slot(m_size))) T(std::forward<Args>(args)...);
    ++m_size;
    return made;
  }

  std::size_t size() const { return m_size; }
  T* operator[](std::size_t i) const { return std::launder(reinterpret_cast<T*>(slot(i))); }

 private:
  struct block {
    alignas(T) std::byte bytes[sizeof(T) * N];
  };
  std::byte* slot(std::size_t i) const { return m_blocks[i / N]->bytes + (i % N) * sizeof(T); }

  std::vector<std::unique_ptr<block>> m_blocks;
  std::size_t m_size = 0;
};

}  // namespace host
