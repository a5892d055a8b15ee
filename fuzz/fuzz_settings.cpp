// The settings reader on any text.
#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return reader_check::fuzz_one(reader_check::settings, data, size);
}
