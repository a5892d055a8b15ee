#pragma once
// The periphery flow's built-in samples at any size (host/samples/sized_samples.h): the
// device, the design and the host's cells, built before the flow runs, and their legal
// placement, which the flow asks for between the model operations and post-placement.
#include <memory>
#include <vector>

#include "host/periphery/fpp.h"
#include "host/samples/io_tile_builder.h"
#include "host/samples/periph_builder.h"
#include "host/samples/sized_samples.h"

namespace host::periph {

// Family 15, whose gen6 modules the flow drives from the model operations on (with IO tiles
// of reference-clock pins and memory interfaces), and a family-29 device with IO96 tiles,
// whose generation-9 modules also take part in the netlist operations before them.
enum class periph_sample { family_15, gen9 };
inline constexpr periph_sample k_periph_samples[] = {periph_sample::family_15, periph_sample::gen9};
const char* periph_sample_name(periph_sample sample);

struct periph_sample_design {
  periph_sample_design(periph_sample s, const sample_size& z);
  periph_sample_design(const periph_sample_design&) = delete;
  periph_sample_design& operator=(const periph_sample_design&) = delete;

  periph_sample sample;
  sample_size size;
  bool netlist_operations;  // the flow runs the netlist operations first
  bool reference_trees;     // the device has generation-9 reference-clock trees
  bool refclk_tiles;        // IO tiles with reference-clock pins and memory interfaces
  device dev;
  FPP_DESIGN design{"sample_design"};
  std::vector<io_tile> tiles;
  std::vector<emif> emifs;
};

// The sample at that size: every copy's device part, then every copy's design, then the
// host's cells (IO clusters, IOPLLs of generation 9, memory interfaces).
std::unique_ptr<periph_sample_design> build_periph_sample(periph_sample sample, const sample_size& size = {});

// A legal placement of every copy; `interleaved` places family 15's IOPLL cascades
// interleaved, which the reference-clock module refuses.
void place_periph_sample(periph_sample_design& s, bool interleaved = false);

}  // namespace host::periph
