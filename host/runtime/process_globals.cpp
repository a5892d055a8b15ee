/*
 * Holds the process-wide exception-handling switch, the termination mark and two fatal-error hooks
 * as atomics, readable from any thread without a lock. The host::process functions let tests set
 * the switch and clear the rest.
 */
#include "host/runtime/process_globals.h"

#include "host/runtime/call_log.h"

namespace {
std::atomic<bool> g_eh_enabled{true};
std::atomic<bool> g_terminate_called{false};
}  // namespace

std::atomic<main_seh_callback_t> main_seh_callback{nullptr};
std::atomic<main_terminator_callback_t> main_terminator_callback{nullptr};

bool main_eh_enabled() { return g_eh_enabled.load(); }

bool main_terminate_called(bool mark) {
  host::log_call(mark ? "main_terminate_called(true)" : "main_terminate_called(false)");
  // exchange sets the mark and returns its earlier value in one step, so of several threads
  // marking at once, only one sees false.
  return mark ? g_terminate_called.exchange(true) : g_terminate_called.load();
}

namespace host::process {
void set_eh_enabled(bool on) { g_eh_enabled = on; }
void reset_for_test() {
  g_terminate_called = false;
  main_seh_callback = nullptr;
  main_terminator_callback = nullptr;
}
}  // namespace host::process
