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

// The configuration samples (each at its built-in size below).
enum class config_sample {
  logical_io,
  io96,
  io96b,
};
inline constexpr config_sample k_config_samples[] = {config_sample::logical_io, config_sample::io96,
                                                     config_sample::io96b};
const char* config_sample_name(config_sample sample);

// The largest size of each dimension of a sample (0: no bound); beyond it
// make_config_sample raises an internal error of "HOST".
struct sample_limits {
  int copies = 0;
  int buffers_per_tile = 0;
  bool first_routed_net = false;
};
sample_limits config_sample_limits(config_sample sample);
// The internal error for a size beyond the sample's limits, or of no copy or no IO buffer
// (each bank sample's builder checks).
void check_config_sample_size(config_sample sample, const sample_size& size);

// The IO96 bank sample's copies stand in banks of the base device's own, whose half banks
// must have tile ids in the translator (a PHY clock that feeds a UFI needs one): the
// sample's bank pio_1_2, then pio_1_0, pio_0_1, pio_0_2 and pio_0_3; pio_1_1 is the
// sample's empty neighbour. A tile has 48 GPIO register sites, of which the sample's pins
// take up to three.
inline constexpr int k_io96_max_copies = 5;
inline constexpr int k_io96_max_buffers_per_tile = 46;
// An IO96B bank has two sub-banks (its tiles) of four lanes of twelve pins; the sample's
// pins take five of the first.
inline constexpr int k_io96b_max_buffers_per_tile = 44;

// The built-in logical-IO sample: a part with device trait 41 opened as the current device,
// two logical IO tiles with IO buffers and pads, a logical PLL and an IOPLL placed on
// them, their routes to named top-level ports (one of them also in the routed design),
// and the RPI ports, tracer and walker tables the RPI map needs.
std::unique_ptr<sample_device> make_logical_io_sample();

// The built-in IO96 bank sample: a part with IO96 tiles and base device 490 (device trait
// 58) opened as the current device, the bank above memory-controller tile AB (pio_1_2,
// whose tile is in use) and its neighbour, and in the bank a tile controller, a lane, IO
// buffers with their pads, a pseudo-differential output, a CPA and an IOPLL fed from the
// core, with their routes to named top-level ports (the CPA's also in the routed design)
// and the RPI ports; for the translator, both banks in the place information (pio_1_2's
// PHY clock fed from the right) and a PHY clock in pio_1_2's top tile driving a UFI that
// the CPA serves in FIFO mode.
std::unique_ptr<sample_device> make_io96_sample();

// The built-in IO96B bank sample: a part of family 66 with IO tiles of kind 0 opened as the
// current device, bank io96_b0 with its PHY, GPIO and fabric-adaptor sub-instances, and in
// it two lanes of IO buffers with their pads, a byte block and its control, a DDIO output
// enable, an input, an output and an output-enable register, a lane P2C adaptor in MIPI
// bypass, a lane C2P adaptor on a block of its own and an SSM adaptor; the design model's
// module of the bank's block with the lanes' PHY blocks and their interface ports, and the
// registers and the unused register the generic library knows of; for the translation an
// RZQ pin, the multiplexer and compensation-block sub-instances with multiplexer routes, a
// speed grade and the sub-banks' supplies.
std::unique_ptr<sample_device> make_io96b_sample();
std::unique_ptr<sample_device> make_config_sample(config_sample sample, const sample_size& size = {});
// Copy k of the logical-IO sample has its own two IO tiles "c<k>_lio_0", "c<k>_lio_1"; the
// extra IO buffers of a tile are receivers into top-level ports "IO_M1_Rx_Data<i>".
std::unique_ptr<sample_device> make_logical_io_sample(const sample_size& size);
// Copy k > 0 of the IO96 bank sample is the design of its bank pio_1_2 (not the further
// banks, the embedded SRAM or the memory controller) in its own bank, k_copy_rows rows
// above; the extra IO buffers of a tile are receivers at its free GPIO register sites into
// top-level ports "rx_data_in_<bot|top>_<i>".
std::unique_ptr<sample_device> make_io96_sample(const sample_size& size);
// Copy k of the IO96B bank sample is bank "io96_b<k>" with its own sub-banks, k columns to
// the right; the extra IO buffers of a sub-bank are receivers in its lanes' free pins.
std::unique_ptr<sample_device> make_io96b_sample(const sample_size& size);

}  // namespace host
