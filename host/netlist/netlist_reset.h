#pragma once
// The process-wide state of the netlist role (host/program/host_reset.h calls these); new
// state of this role joins one of these lists. The role keeps no per-flow logs.
namespace host::netlist {
// What a periphery flow registered: the atom-legality plugins.
void clear_flow_state();
// Everything: atom utilities, legality plugins, numbered basic types, the legality support
// libraries, port-kind names, constraints and hierarchy names.
void reset_state();
}  // namespace host::netlist
