#pragma once
// The configuration flow of the host: the module pairs that the enrolled registrars make
// for the current device, driven over the device's chip model and the placed design.
//
// For each module, in enrolment order, and within a step for each record in the order the
// records were added:
//   initialize_serial_data; create_configs for every chip-model element; (the framework
//   attaches the atom view and the routed design to each record); group_atoms over every
//   atom of the design; populate_config; port_map_timing; port_map_top_level;
//   port_map_power; rpi_map; translate_config; cleanup_serial_data.
// Empty records are skipped by the per-record steps unless the creator's
// run_on_empty_blocks says otherwise. The port maps of all modules go into one database.
// An internal error ends the flow (host::internal_error reaches the caller). The flow
// starts by clearing the stand-in's logs of the previous one (host/program/host_reset.h).
#include <memory>
#include <string>
#include <vector>

#include "host/config/tbx_config.h"
#include "host/config/tbx_module.h"
#include "host/config/tbx_port_map.h"

namespace host {
class sample_device;

struct config_flow_module {
  std::unique_ptr<TBX_MODULE> module;
  std::unique_ptr<TBX_CFG_DB> records;
};

struct config_flow_result {
  std::vector<config_flow_module> modules;
  TBX_PORT_MAP_DB port_maps;
  // "<module>: <operation>[ <record>]" in the order the operations ran; translate_config
  // ends with " -> true" or " -> false".
  std::vector<std::string> steps;
};

// Runs the flow on the current device and design that `design` describes. The result
// holds objects of the plug-ins: drop it before they unload.
std::unique_ptr<config_flow_result> run_config_flow(sample_device& design);
}  // namespace host
