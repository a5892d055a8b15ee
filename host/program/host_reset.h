#pragma once
// The stand-in's process-wide state, cleared role by role (each role's list is in
// host/<role>/<role>_reset.h) to one of three depths.
namespace host {
enum class reset_depth {
  // The logs of what a flow did (host calls, the design root's calls, settings reads, debug
  // lines, posted messages and internal errors, profiling events, memory-initialisation-file
  // calls, device-fact queries, the generic configuration library's answers, extracted route
  // paths, replaced failure messages). A flow clears them when it starts, so a process that
  // runs flow after flow keeps only the last one's, and what a flow did stays readable until
  // the next one starts. The loaded plug-ins' registrations, the parts, settings and symbols
  // stay, as in a host that stays up between compiles.
  between_flows,
  // What a periphery flow built (its modules, legality plugins, sibling device models, flow
  // environment, promotion rules), dropped when the flow ends; its logs stay readable.
  after_periph_flow,
  // Everything, as a fresh process has it: between tests.
  between_tests,
};
void reset(reset_depth depth);
}  // namespace host
