// The parameter-table readers of the IO96 translator: the manager's memory image, hex text,
// section bytes and bank names.
#include "fuzz/fuzz_bankcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return reader_check::fuzz_one(reader_check::param_table_image, data, size);
}
