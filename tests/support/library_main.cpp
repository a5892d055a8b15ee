// Test programs of a plug-in's internals start with the library loaded through its own
// entry point, and unload it at the end.
#include <gtest/gtest.h>

#include "common/lib_runtime.h"
#include "host/runtime/ksym.h"
#include "support/library_main.h"

namespace {
char g_instance;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  (void)lib::load(&g_instance);
  // Symbols are never withdrawn: this marks where the tests' own symbols begin.
  (void)KSYM::use(KSYM(), test::k_tests_start_symbol);
  const int result = RUN_ALL_TESTS();
  (void)lib::unload(&g_instance);
  return result;
}
