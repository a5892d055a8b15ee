#pragma once
// Targets of bankcfg's readers start with the library loaded, as the host would have it.
#include "common/lib_runtime.h"
#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char instance;
  (void)lib::load(&instance);
  return 0;
}
