#pragma once
// The built-in samples at any size, shared by the tests, the host program and the benchmark:
// `copies` copies of a sample side by side in one device and design, each IO tile with
// `buffers_per_tile` IO buffers. At the default size each is the built-in sample itself.
#include <memory>
#include <string>
#include <string_view>

namespace host {
class sample_device;

struct sample_size {
  int copies = 1;
  int buffers_per_tile = 1;
  // Entries of a routed net over wires of its own that comes before the sample's own nets
  // in the routed design (logical-IO sample; none when 0).
  int first_routed_net = 0;
};

// One copy of a sample. Copy 0 is the sample as it is; copy k > 0 prefixes every name it
// gives with "C<k>_" and stands `x_offset` columns to the right, so copies never share a
// name or a coordinate.
struct sample_copy {
  int index = 0;
  int x_offset = 0;
  int buffers_per_tile = 1;
  std::string prefix;

  sample_copy() = default;
  sample_copy(int copy, int x_stride, int buffers = 1);
  std::string name(std::string_view base) const { return prefix + std::string(base); }
};

// The configuration samples (host/config/config_flow.h describes each).
enum class config_sample {
  logical_io,
  io96,
  // The IO96B bank sample joins here once it exists.
};
inline constexpr config_sample k_config_samples[] = {config_sample::logical_io, config_sample::io96};
const char* config_sample_name(config_sample sample);

// The IO96 bank sample has its one size: its banks are the device's own, whose tile ids the
// translator knows, so a copy has no bank to stand in (an internal error of "HOST").
std::unique_ptr<sample_device> make_config_sample(config_sample sample, const sample_size& size = {});
// Copy k of the logical-IO sample has its own two IO tiles "c<k>_lio_0", "c<k>_lio_1"; the
// extra IO buffers of a tile are receivers into top-level ports "IO_M1_Rx_Data<i>".
std::unique_ptr<sample_device> make_logical_io_sample(const sample_size& size);

}  // namespace host
