#pragma once
// The process-wide state of the configuration framework, cleared in two depths
// (host/program/host_reset.h calls them); new state of this role joins one of these lists.
namespace host::config {
// The generic configuration library's answers, calls and translations.
void clear_logs();
// The logs and: walker links, the tracer, the route-element cache, the atom cache's
// netlist, the generic library's design data, the armed allocation and initialisation
// failures, and the IO parameter table.
void reset_state();
}  // namespace host::config
