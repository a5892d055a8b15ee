#pragma once
// The process-wide state of the device role, cleared in two depths (host/program/host_reset.h
// calls them); new state of this role joins one of these lists.
namespace host::device {
// The device-fact queries.
void clear_logs();
// The queries and: the current device, the part catalogue and the device symbols.
void reset_state();
}  // namespace host::device
