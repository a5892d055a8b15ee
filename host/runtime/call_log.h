#pragma once
// One log of the host calls whose order is behaviour (start-up, memory tags, settings reads,
// mutexes, registrations). Tests read it; the host program can print it.
#include <string>
#include <vector>

namespace host {
void log_call(std::string entry);
std::vector<std::string> call_log();
void clear_call_log();
// Index of the first entry equal to `entry` at or after `from`, or -1.
int find_call(const std::string& entry, int from = 0);
}  // namespace host
