#pragma once
// Loads the library under test again, as the host would on its next load: what the library
// reads at load (its settings switches) is read anew.
#include "common/lib_runtime.h"

namespace test {
inline void reload_library() {
  static char instance;
  (void)lib::unload(&instance);
  (void)lib::load(&instance);
}
}  // namespace test
