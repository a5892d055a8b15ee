/*
 * Builds and places the periphery flow's built-in samples at a requested number of copies.
 * build_periph_sample makes every copy's device part first, then every copy's design part, and
 * then makes the host's cells once over the whole netlist. place_periph_sample indexes the
 * finished cells and locations once, then places each copy through that shared index.
 */
#include "host/samples/periph_samples.h"

namespace host::periph {
namespace {
// Copies stand this many columns apart: past the family-15 sample's columns at x 0 to 4, and
// a whole number of the generation-9 sample's clock sectors.
constexpr int k_family_15_stride = 8;
constexpr int k_gen9_stride = 20;

// Generation-9 samples are built on family 29; every other sample is built on family 15.
int family_of(periph_sample s) { return s == periph_sample::gen9 ? 29 : 15; }
int stride_of(periph_sample s) { return s == periph_sample::gen9 ? k_gen9_stride : k_family_15_stride; }
}  // namespace

const char* periph_sample_name(periph_sample sample) { return sample == periph_sample::gen9 ? "gen9" : "family_15"; }

// Generation 9 gets both netlist operations and reference trees, while only family 15 gets refclk
// tiles.
periph_sample_design::periph_sample_design(periph_sample s, const sample_size& z)
    : sample(s),
      size(z),
      netlist_operations(s == periph_sample::gen9),
      reference_trees(s == periph_sample::gen9),
      refclk_tiles(s == periph_sample::family_15),
      dev(family_of(s)) {}

std::unique_ptr<periph_sample_design> build_periph_sample(periph_sample sample, const sample_size& size) {
  auto s = std::make_unique<periph_sample_design>(sample, size);
  const bool gen9 = sample == periph_sample::gen9;
  // Family 15's IO tiles are gathered across all copies as each copy's device part is built.
  for (int copy = 0; copy < size.copies; ++copy) {
    const sample_copy c(copy, stride_of(sample), size.buffers_per_tile);
    if (gen9) {
      build_gen9_sample_device(s->dev, c);
    } else {
      build_sample_device(s->dev, c);
      const std::vector<io_tile> tiles = build_refclk_sample_device(s->dev, c);
      s->tiles.insert(s->tiles.end(), tiles.begin(), tiles.end());
    }
  }
  for (int copy = 0; copy < size.copies; ++copy) {
    const sample_copy c(copy, stride_of(sample), size.buffers_per_tile);
    if (gen9) {
      build_gen9_sample_design(s->dev.netlist(), c);
    } else {
      build_sample_design(s->dev.netlist(), c);
      // Memory interfaces of every copy are collected here so that their cells can be made after
      // the IO cells.
      const std::vector<emif> emifs = build_refclk_sample_design(s->dev.netlist(), c);
      s->emifs.insert(s->emifs.end(), emifs.begin(), emifs.end());
    }
  }
  // A single call covers all copies, because the cell makers walk the whole netlist once every
  // copy's atoms exist.
  if (gen9) create_gen9_sample_cells(s->design, s->dev.netlist());
  else create_io_cells(s->design, s->dev.netlist());
  // Each group name comes from the tile controller's name: a controller named "t0" gives
  // "t0_group".
  for (const emif& e : s->emifs) create_emif_cells(s->design, e, e.tile_ctrl->get_name() + "_group");
  return s;
}

void place_periph_sample(periph_sample_design& s, bool interleaved) {
  // Built once after all cells and locations exist, and shared by every copy, so each lookup takes
  // constant time.
  const placement_index at(s.dev, s.design);
  for (int copy = 0; copy < s.size.copies; ++copy) {
    const sample_copy c(copy, stride_of(s.sample), s.size.buffers_per_tile);
    if (s.sample == periph_sample::gen9) {
      place_gen9_sample(at, c);
    } else {
      place_sample(at, c);
      // The interleaved flag changes only family 15's reference-clock placement.
      place_refclk_sample(at, c, interleaved);
    }
  }
}

}  // namespace host::periph
