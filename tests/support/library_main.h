#pragma once
// What a test program of a plug-in's internals sets up before its tests run.
namespace test {
// A symbol interned right after the library was loaded: every symbol with a smaller handle
// came from the load.
inline constexpr const char* k_tests_start_symbol = "~tests start here";
}  // namespace test
