#pragma once
// The logs the stand-in keeps of what a flow did (host calls, the design root's calls,
// settings reads, debug lines, posted messages and internal errors, profiling events,
// device-fact queries, the generic configuration library's answers, extracted route paths,
// replaced failure messages). A flow clears them when it starts, so a process that runs
// flow after flow keeps only the last one's, and what a flow did stays readable until the
// next one starts.
namespace host {
void clear_flow_logs();
}  // namespace host
