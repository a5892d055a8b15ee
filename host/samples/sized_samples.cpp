/*
 * Maps each configuration sample to its display name, its size limits and its sized builder, and
 * checks a requested size against those limits. config_sample_limits supplies the bounds that
 * check_config_sample_size reads. make_config_sample dispatches to the builder for the sample's
 * kind. In each switch, logical_io breaks out so that it and any value outside the listed
 * enumerators reach the final logical-IO return.
 */
#include "host/samples/sized_samples.h"

#include <fmt/format.h>

#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"

namespace host {

// Formatted: a literal joined to a temporary string trips a false -Wrestrict of the optimiser.
sample_copy::sample_copy(int copy, int x_stride, int buffers)
    : index(copy), x_offset(copy * x_stride), buffers_per_tile(buffers),
      prefix(copy == 0 ? std::string() : fmt::format("C{}_", copy)) {}

const char* config_sample_name(config_sample sample) {
  switch (sample) {
    case config_sample::io96: return "io96";
    case config_sample::io96b: return "io96b";
    case config_sample::logical_io: break;
  }
  return "logical_io";
}

sample_limits config_sample_limits(config_sample sample) {
  switch (sample) {
    case config_sample::io96: return {k_io96_max_copies, k_io96_max_buffers_per_tile, false};
    case config_sample::io96b: return {0, k_io96b_max_buffers_per_tile, false};
    case config_sample::logical_io: break;
  }
  // For logical IO, 0 means neither copies nor buffers per tile are bounded, and true lets a first
  // routed net be given.
  return {0, 0, true};
}

void check_config_sample_size(config_sample sample, const sample_size& size) {
  const sample_limits limits = config_sample_limits(sample);
  // The message names the sample, the bound and the dimension. For example, io96 asked for 6
  // copies reports "the io96 sample has at most 5 copies", since k_io96_max_copies is 5.
  const auto refuse = [&](const char* what, int most) {
    const std::string text = fmt::format("make_config_sample: the {} sample has at most {} {}",
                                         config_sample_name(sample), most, what);
    MSG_INTERNAL_ERROR::report(text.c_str(), "HOST", __FILE__, __LINE__);
  };
  if (size.copies < 1 || size.buffers_per_tile < 1)
    MSG_INTERNAL_ERROR::report("make_config_sample: a bank sample has at least one copy and one IO buffer per tile",
                               "HOST", __FILE__, __LINE__);
  // A limit of 0 means no bound, so each comparison applies only when the limit is positive.
  if (limits.copies > 0 && size.copies > limits.copies) refuse("copies", limits.copies);
  if (limits.buffers_per_tile > 0 && size.buffers_per_tile > limits.buffers_per_tile)
    refuse("IO buffers per tile", limits.buffers_per_tile);
  // Only logical IO allows a first routed net, so for io96 and io96b any nonzero first_routed_net
  // is refused with a bound of 0.
  if (!limits.first_routed_net && size.first_routed_net != 0) refuse("entries of a first routed net", 0);
}

std::unique_ptr<sample_device> make_config_sample(config_sample sample, const sample_size& size) {
  switch (sample) {
    case config_sample::io96: return make_io96_sample(size);
    case config_sample::io96b: return make_io96b_sample(size);
    case config_sample::logical_io: break;
  }
  return make_logical_io_sample(size);
}

}  // namespace host
