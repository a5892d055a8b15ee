#include "host/samples/sized_samples.h"

#include "host/config/config_flow.h"
#include "host/samples/sample_device.h"

namespace host {

const char* config_sample_name(config_sample sample) {
  return sample == config_sample::io96 ? "io96" : "logical_io";
}

std::unique_ptr<sample_device> make_config_sample(config_sample sample, const sample_size& size) {
  return sample == config_sample::io96 ? make_io96_sample() : make_logical_io_sample(size);
}

}  // namespace host
