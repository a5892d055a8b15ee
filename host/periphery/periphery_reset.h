#pragma once
// The process-wide state of the periphery framework, in three lists (host/program/host_reset.h
// calls them); new state of this role joins one of them.
namespace host::periphery {
// Extracted route paths and replaced failure messages.
void clear_logs();
// What a periphery flow built: its modules, the sibling device models, the flow environment
// and the clock promotion rules. The translator's registrations stay: they belong to the
// loaded plug-ins.
void clear_flow_state();
// The logs, the flow state and: the translator's registrations and the merge log.
void reset_state();
}  // namespace host::periphery
