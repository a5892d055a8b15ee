#pragma once
// The process-wide state of the runtime services, cleared in two depths: the logs of what
// the last flow did, and everything, back to how a fresh process has it. New state of this
// role joins one of these lists (host/program/host_reset.h calls them).
namespace host::runtime {
// The call log, the design root's calls, debug lines and posted messages and internal
// errors, settings reads, profiling events and memory-initialisation-file calls.
void clear_logs();
// The logs and: message switches, thread counts, process hooks and exception handling, the
// design root, settings and their service default, the working folder and the work counters.
void reset_state();
}  // namespace host::runtime
