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

// Loads the legality plugins, has the roster register the modules of the sample's family
// (family 15), runs the model operations and prints what they built and the messages posted
// on the way. The modules are gone afterwards. Answers false when an operation failed.
bool run_sample_flow(const roster_exports& roster, std::FILE* out);

}  // namespace host::periph
