#pragma once
// The host's periphery flow on the built-in sample, as the host program runs it: the module
// roster's two exports choose, create and register the modules, then the environment drives
// them. The program resolves the exports in the loaded roster library.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/device/dev.h"
#include "host/samples/periph_samples.h"

namespace host::periph {

struct roster_exports {
  void (*create_modules)(DEV_FAMILY_ENUM family) = nullptr;
  void (*load_cut_atom_legality_plugins)() = nullptr;
};

// What a run printed, for a later run of the same sample to print only what differs.
struct periph_flow_printed {
  std::map<std::string, std::string> sections;  // by name ("placement problem", ...)
  std::vector<std::pair<std::string, std::string>> placed;  // each placed cell's name and line
};

struct periph_flow_options {
  std::FILE* out = nullptr;  // what the flow prints; nothing when null
  bool trace_calls = false;  // also the calls the legality loaders and the roster made
  bool interleaved = false;  // family 15's IOPLL cascades placed interleaved
  // An earlier run of the same sample: a section that reads the same shows as one line, and
  // of the placed cells only those placed otherwise show.
  const periph_flow_printed* earlier = nullptr;
  periph_flow_printed* printed = nullptr;  // receives what this run printed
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
// (host/program/host_reset.h); the modules are gone afterwards, and the sample's netlist is
// edited, so a sample runs once. With `out`, it prints the registered modules, the promotion
// rules, the placement problem, the placed cells and what the placer added (cells, routed
// links), post-placement's changes, the messages posted on the way and a summary line
// (locations, cells placed and how many of them a merge took away after placement, links,
// merges, messages).
periph_flow_result run_periph_flow(const roster_exports& roster, periph_sample_design& sample,
                                   const periph_flow_options& options, periph_flow_counts* counts = nullptr);

// The flow on the built-in sample (size 1), printed; family 15 runs a second time with its
// cascades interleaved, printed as far as it differs from the first run. Answers false when an operation failed; when the settings leave the
// flow without a module it needs, it says so in one line and answers true. With
// `trace_calls`, it also prints the calls the legality loaders and the roster made.
bool run_sample_flow(const roster_exports& roster, periph_sample sample, std::FILE* out, bool trace_calls = false);

}  // namespace host::periph
