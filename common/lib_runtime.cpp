/*
 * Runs a library's table of static initialisers on process attach and undoes them on detach.
 * runtime_attach calls each entry's init in table order and records the entry and its name in
 * fixed arrays; runtime_detach pops those arrays in reverse and calls each non-null fini.
 * constructed_initialisers exposes the recorded names. load sends the attach through
 * dll_guarded_entry before it registers the module for thread notifications, and unload
 * unregisters the module first and then sends the detach.
 */
#include "common/lib_runtime.h"


#include "common/dll_entry.h"
#include "common/lib_debug.h"
#include "host/runtime/mem.h"
#include "host/runtime/module_context.h"

namespace lib {
namespace {

// Plain constant-initialised storage: the process detach can run at exit, after the
// library's destructible statics are gone.
constexpr std::size_t k_max_initialisers = 64;
constinit const initialiser* g_constructed[k_max_initialisers]{};
constinit const char* g_constructed_names[k_max_initialisers]{};
constinit std::size_t g_constructed_count = 0;

constinit static_object<MEM_INITIALIZER> g_memory_initializer;

// The per-thread initialisers of the library.
void run_thread_initialisers() { dll_install_thread_handlers(); }

}  // namespace

void construct_memory_initializer() { g_memory_initializer.construct(host::k_module_id); }
void destroy_memory_initializer() { g_memory_initializer.destroy(); }

rt::BOOL runtime_attach(rt::HINSTANCE, rt::DWORD reason, void*) {
  if (reason == rt::DLL_PROCESS_ATTACH) {
    for (const initialiser& entry : static_initialisers()) {
      // The check comes before both init and the store, so a table longer than 64 entries is
      // caught at its 65th entry.
      LIB_ASSERT(g_constructed_count < k_max_initialisers);
      entry.init();
      // An entry is recorded only after its init returns, so detach undoes just the entries that
      // completed.
      g_constructed[g_constructed_count] = &entry;
      g_constructed_names[g_constructed_count++] = entry.name;
    }
  }
  // This runs for every reason passed in, not only for the process attach.
  run_thread_initialisers();
  return rt::TRUE;
}

rt::BOOL runtime_detach(rt::HINSTANCE, rt::DWORD reason, void*) {
  if (reason != rt::DLL_PROCESS_DETACH) return rt::TRUE;
  while (g_constructed_count > 0) {
    const initialiser* entry = g_constructed[--g_constructed_count];
    if (entry->fini) entry->fini();
  }
  return rt::TRUE;
}

rt::BOOL default_dll_main(rt::HINSTANCE, rt::DWORD, void*) { return rt::TRUE; }

runtime_ops& runtime() {
  static runtime_ops ops;
  return ops;
}

std::span<const char* const> constructed_initialisers() { return {g_constructed_names, g_constructed_count}; }

rt::BOOL load(rt::HINSTANCE instance) {
  const rt::BOOL result = dll_guarded_entry(instance, rt::DLL_PROCESS_ATTACH, nullptr);
  rt::register_loaded_module(instance, dll_guarded_entry);
  return result;
}

rt::BOOL unload(rt::HINSTANCE instance) {
  rt::unregister_loaded_module(instance);
  return dll_guarded_entry(instance, rt::DLL_PROCESS_DETACH, nullptr);
}

}  // namespace lib
