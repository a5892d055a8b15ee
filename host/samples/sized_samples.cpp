#include "host/samples/sized_samples.h"

#include <fmt/format.h>

#include "host/config/config_flow.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"

namespace host {

// Formatted: a literal joined to a temporary string trips a false -Wrestrict of the optimiser.
sample_copy::sample_copy(int copy, int x_stride, int buffers)
    : index(copy), x_offset(copy * x_stride), buffers_per_tile(buffers),
      prefix(copy == 0 ? std::string() : fmt::format("C{}_", copy)) {}

const char* config_sample_name(config_sample sample) {
  return sample == config_sample::io96 ? "io96" : "logical_io";
}

std::unique_ptr<sample_device> make_config_sample(config_sample sample, const sample_size& size) {
  if (sample == config_sample::logical_io) return make_logical_io_sample(size);
  if (size.copies != 1 || size.buffers_per_tile != 1 || size.first_routed_net != 0)
    MSG_INTERNAL_ERROR::report("make_config_sample: the IO96 bank sample has one size", "HOST", __FILE__, __LINE__);
  return make_io96_sample();
}

}  // namespace host
