// The port maps' readers of instance paths.
#include "fuzz/fuzz_bankcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return reader_check::fuzz_one(reader_check::port_map_paths, data, size);
}
