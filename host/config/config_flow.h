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
// starts by clearing the stand-in's logs of the previous one (host/runtime/flow_logs.h).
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
}  // namespace host
