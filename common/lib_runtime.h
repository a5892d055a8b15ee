#pragma once
// The runtime side of a plug-in's load and unload, shared by all three libraries.
//
// Each library lists its static initialisers in one ordered table (lib::static_initialisers,
// defined by the library). The runtime's process attach runs them in table order and then
// the per-thread initialisers for the loading thread; its process detach undoes the ones
// that ran, in reverse order. Nothing depends on the order of static objects across files.
#include <cstddef>
#include <new>
#include <span>
#include <utility>

#include "common/dll_entry.h"
#include "host/runtime/runtime.h"

namespace lib {

struct initialiser {
  const char* name;
  void (*init)();
  void (*fini)();  // may be null
};

// The library's table, first entry first. Defined once per library.
std::span<const initialiser> static_initialisers();

void construct_memory_initializer();
void destroy_memory_initializer();

// The first two entries of every table. Tables are constexpr: they are read by the load
// hook before any dynamic initialisation of the library could have run.
inline constexpr initialiser k_se_translator_initialiser{"dll_install_se_translator", dll_install_se_translator,
                                                         nullptr};
inline constexpr initialiser k_memory_initialiser{"MEM_INITIALIZER", construct_memory_initializer,
                                                  destroy_memory_initializer};

// The runtime's attach and detach, and the default DllMain (which always succeeds).
rt::BOOL runtime_attach(rt::HINSTANCE instance, rt::DWORD reason, void* reserved);
rt::BOOL runtime_detach(rt::HINSTANCE instance, rt::DWORD reason, void* reserved);
rt::BOOL default_dll_main(rt::HINSTANCE instance, rt::DWORD reason, void* reserved);

// What dll_dispatch_main calls; tests swap in their own to check the dispatch order.
struct runtime_ops {
  rt::BOOL (*attach)(rt::HINSTANCE, rt::DWORD, void*) = runtime_attach;
  rt::BOOL (*detach)(rt::HINSTANCE, rt::DWORD, void*) = runtime_detach;
  rt::BOOL (*dll_main)(rt::HINSTANCE, rt::DWORD, void*) = default_dll_main;
};
runtime_ops& runtime();

// Names of the initialisers that have run and not been undone, in order.
std::span<const char* const> constructed_initialisers();

// What the loader does with the library: process attach through the entry point, then
// the module is announced for thread attach and detach. `unload` reverses it.
rt::BOOL load(rt::HINSTANCE instance);
rt::BOOL unload(rt::HINSTANCE instance);

// Storage for a static object that a table entry constructs and destroys. Declare each
// one constinit: the load hook runs before the library's dynamic initialisation, which
// would otherwise wipe what the hook constructed.
template <class T>
class static_object {
 public:
  constexpr static_object() noexcept = default;

  template <class... Args>
  T& construct(Args&&... args) {
    m_object = new (&m_storage) T(std::forward<Args>(args)...);
    return *m_object;
  }
  void destroy() {
    if (m_object) std::exchange(m_object, nullptr)->~T();
  }
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  alignas(T) std::byte m_storage[sizeof(T)]{};
  T* m_object = nullptr;
};

}  // namespace lib
