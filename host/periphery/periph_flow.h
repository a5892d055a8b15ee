#pragma once
// The host's periphery flow on the built-in sample, as the host program runs it: the module
// roster's two exports choose, create and register the modules, then the environment drives
// them. The program resolves the exports in the loaded roster library.
#include <cstdio>

#include "host/device/dev.h"

namespace host::periph {

struct roster_exports {
  void (*create_modules)(DEV_FAMILY_ENUM family) = nullptr;
  void (*load_cut_atom_legality_plugins)() = nullptr;
};

// The built-in samples (host/samples/periph_builder.h): family 15, whose gen6 modules the
// flow drives from the model operations on, and a family-29 device with IO96 tiles, whose
// generation-9 modules also take part in the netlist operations before them.
enum class periph_sample { family_15, gen9 };

// Loads the legality plugins, has the roster register the modules of the sample's family,
// runs the netlist operations (gen9 sample) and the model operations, and prints the
// promotion rules, the placement problem and the messages posted on the way; after a legal
// placement of the sample, the post-placement step and what it changed. The modules are
// gone afterwards; the stand-in's logs of the previous flow are cleared first
// (host/runtime/flow_logs.h). Answers false when an operation failed. With `trace_calls`, it also
// prints the calls the legality loaders and the roster made.
bool run_sample_flow(const roster_exports& roster, periph_sample sample, std::FILE* out, bool trace_calls = false);

}  // namespace host::periph
