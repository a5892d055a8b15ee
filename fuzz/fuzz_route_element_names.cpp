// The port maps' readers of route-element names: the bracketed index and the clock
// multiplexer's path.
#include "fuzz/fuzz_bankcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return reader_check::fuzz_one(reader_check::route_element_names, data, size);
}
