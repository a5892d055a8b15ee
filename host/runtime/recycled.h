#pragma once
// Memory for small objects that are made and dropped at a high rate (a view per atom visit):
// each thread keeps a few freed blocks of a size for the next object of that size, in place of
// a round trip through the allocator per object. Under AddressSanitizer every block goes back
// to the allocator, so a use after release is still caught.
#include <cstddef>
#include <new>

// gcc says AddressSanitizer is on with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define HOST_RECYCLED_BLOCKS_KEPT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_RECYCLED_BLOCKS_KEPT 0
#endif
#endif
#ifndef HOST_RECYCLED_BLOCKS_KEPT
#define HOST_RECYCLED_BLOCKS_KEPT 1
#endif

namespace host {

// Whether freed blocks are kept for reuse in this build (not under AddressSanitizer).
inline constexpr bool k_recycled_blocks_kept = HOST_RECYCLED_BLOCKS_KEPT;

template <std::size_t Size>
class recycled_blocks {
 public:
  static void* take() {
#if HOST_RECYCLED_BLOCKS_KEPT
    free_list& list = local();
    if (block* b = list.top) {
      list.top = b->next;
      --list.count;
      return b;
    }
#endif
    return ::operator new(Size);
  }

  static void give(void* p) noexcept {
#if HOST_RECYCLED_BLOCKS_KEPT
    free_list& list = local();
    if (list.count < k_kept) {
      list.top = ::new (p) block{list.top};
      ++list.count;
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  static_assert(Size >= sizeof(void*));
  // The unsized form: clang offers the sized one only with -fsized-deallocation.
  static constexpr std::size_t k_kept = 64;
  struct block {
    block* next;
  };
  struct free_list {
    block* top = nullptr;
    std::size_t count = 0;
    free_list() = default;
    free_list(const free_list&) = delete;
    free_list& operator=(const free_list&) = delete;
    ~free_list() {
      while (block* b = top) {
        top = b->next;
        ::operator delete(b);
      }
    }
  };
  static free_list& local() {
    thread_local free_list list;
    return list;
  }
};

// A class's own operator new and delete through recycled_blocks; a derived class of another
// size goes to the allocator.
template <class T>
void* recycled_new(std::size_t size) {
  return size == sizeof(T) ? recycled_blocks<sizeof(T)>::take() : ::operator new(size);
}

template <class T>
void recycled_delete(void* p, std::size_t size) noexcept {
  if (size == sizeof(T)) recycled_blocks<sizeof(T)>::give(p);
  else ::operator delete(p);
}

}  // namespace host
