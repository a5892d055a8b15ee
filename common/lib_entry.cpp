// The load hook of a plug-in: the ELF constructor plays the loader's process attach,
// the ELF destructor its process detach. Linked into the shared library only.
#include "common/lib_runtime.h"

namespace {
// The module instance: any address inside the library will do.
char g_instance;

__attribute__((constructor(101))) void on_load() { (void)lib::load(&g_instance); }
__attribute__((destructor(101))) void on_unload() { (void)lib::unload(&g_instance); }
}  // namespace
