#pragma once
// How a host program loads the plug-ins, shared by plughost and the benchmark: bankcfg,
// clockplace and modroster from the library folder beside the program, with dlopen, in that
// order, and modroster's two entry points of the periphery flow.
#include <cstddef>
#include <functional>
#include <string>

#include "host/program/periph_flow.h"

namespace host::program {

struct plugin {
  const char* name;
  const char* module_id;
  void* handle = nullptr;
};

// The plug-ins in load order.
struct plugins {
  plugin bankcfg{"bankcfg", "TBX_IOSS"};
  plugin clockplace{"clockplace", "HELIX"};
  plugin modroster{"modroster", "ROSTER"};
};

// The folder `relative` to the running program's own folder: the plug-ins live there, never
// where input points.
std::string plugin_dir(const char* relative);

// Loads each plug-in not loaded yet from `dir` ("lib<name>.so"); `loaded` hears of each with
// the call-log index where its start-up began. Answers false with the loader's text in
// `error` at the first that fails; those loaded stay loaded.
bool load_plugins(const std::string& dir, plugins& p, std::string* error,
                  const std::function<void(const plugin&, std::size_t log_from)>& loaded = {});

// modroster's exports of the periphery flow; false when either is missing.
bool roster_entry_points(void* modroster, host::periph::roster_exports* roster);

}  // namespace host::program
