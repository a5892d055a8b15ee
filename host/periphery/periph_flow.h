#pragma once
// The host's periphery flow on the built-in sample, as the host program runs it: the module
// roster's two exports choose, create and register the modules, then the environment drives
// them. The program resolves the exports in the loaded roster library.
#include <cstdio>

#include "host/device/dev.h"
#include "host/samples/periph_samples.h"

namespace host::periph {

struct roster_exports {
  void (*create_modules)(DEV_FAMILY_ENUM family) = nullptr;
  void (*load_cut_atom_legality_plugins)() = nullptr;
};

struct periph_flow_options {
  std::FILE* out = nullptr;  // what the flow prints; nothing when null
  bool trace_calls = false;  // also the calls the legality loaders and the roster made
  bool interleaved = false;  // family 15's IOPLL cascades placed interleaved
};

// What a run made, for measuring it.
struct periph_flow_counts {
  std::size_t cells = 0;
  std::size_t rotators = 0;  // live after the model operations
  std::size_t merges = 0;    // merge-log entries after placement
};

// `skipped`: the settings left the flow without a module it needs; it said so and stopped.
enum class periph_flow_result { ok, failed, skipped };

// The flow on a built sample (host/samples/periph_samples.h): makes it current, loads the
// legality plugins, has the roster register the modules of its family, runs the netlist
// operations (gen9 sample) and the model operations, places it legally and runs
// post-placement. The stand-in's logs of the previous flow are cleared first
// (host/runtime/flow_logs.h); the modules are gone afterwards, and the sample's netlist is
// edited, so a sample runs once. With `out`, it prints the registered modules, the promotion
// rules, the placement problem, the placed cells, post-placement's changes, the messages
// posted on the way and a summary line (locations, cells, links, merges, messages).
periph_flow_result run_periph_flow(const roster_exports& roster, periph_sample_design& sample,
                                   const periph_flow_options& options, periph_flow_counts* counts = nullptr);

// The flow on the built-in sample (size 1), printed; family 15 runs a second time with its
// cascades interleaved. Answers false when an operation failed; when the settings leave the
// flow without a module it needs, it says so in one line and answers true. With
// `trace_calls`, it also prints the calls the legality loaders and the roster made.
bool run_sample_flow(const roster_exports& roster, periph_sample sample, std::FILE* out, bool trace_calls = false);

}  // namespace host::periph
