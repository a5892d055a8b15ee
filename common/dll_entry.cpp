/*
 * Library entry dispatch and last-resort fatal-error handling. dll_guarded_entry runs
 * dll_dispatch_main inside a catch-all when main_eh_enabled() is true, and directly otherwise.
 * Dispatch brackets the library's dll_main with the runtime's attach and detach. Each thread
 * installs its structured-exception translator and terminate handler at most once. Both handlers
 * first set the shared termination flag so that a second entry exits at once. They then defer to a
 * callback the host registered, if there is one, and otherwise end the process with a fixed text.
 */
#include "common/dll_entry.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/lib_runtime.h"
#include "host/runtime/process_globals.h"

namespace {
// Set before main_eh_enabled() is checked, so a thread that declined is not asked again.
thread_local bool t_thread_handlers_done = false;
}

void dll_fatal_exit(const char* text) {
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::_Exit(2);
}

rt::BOOL dll_guarded_entry(rt::HINSTANCE instance, rt::DWORD reason, void* reserved) {
  rt::BOOL result = rt::TRUE;
  if (!main_eh_enabled()) return dll_dispatch_main(instance, reason, reserved);
  try {
    result = dll_dispatch_main(instance, reason, reserved);
  } catch (...) {
    dll_terminate_handler();
    // Reached only when a host terminator callback returned; the entry still reports success.
    result = rt::TRUE;
  }
  return result;
}

rt::BOOL dll_dispatch_main(rt::HINSTANCE instance, rt::DWORD reason, void* reserved) {
  lib::runtime_ops& ops = lib::runtime();
  const bool attach = reason == rt::DLL_PROCESS_ATTACH || reason == rt::DLL_THREAD_ATTACH;
  // A failed runtime attach returns before dll_main is called at all.
  if (attach && !ops.attach(instance, reason, reserved)) return rt::FALSE;

  rt::BOOL result = ops.dll_main(instance, reason, reserved);
  // A failed process attach is undone: dll_main sees a detach first, then the runtime detaches.
  if (reason == rt::DLL_PROCESS_ATTACH && !result) {
    ops.dll_main(instance, rt::DLL_PROCESS_DETACH, reserved);
    ops.detach(instance, rt::DLL_PROCESS_DETACH, reserved);
  }
  // For detach reasons the answer is true only if both dll_main and the runtime's detach succeed.
  if (!attach) {
    const rt::BOOL detached = ops.detach(instance, reason, reserved);
    result = (result && detached) ? rt::TRUE : rt::FALSE;
  }
  return result;
}

void dll_install_se_translator() {
  if (main_eh_enabled()) rt::set_se_translator(dll_se_translator);
}

void dll_install_thread_handlers() {
  if (t_thread_handlers_done) return;
  t_thread_handlers_done = true;
  if (!main_eh_enabled()) return;
  (void)main_terminate_called(false);
  rt::set_se_translator(dll_se_translator);
  rt::set_terminate(dll_terminate_handler);
}

bool dll_thread_handlers_done() { return t_thread_handlers_done; }

void dll_se_translator(unsigned int, rt::EXCEPTION_POINTERS* info) {
  // While termination is under way, further structured exceptions are ignored rather than
  // reported.
  if (main_terminate_called(false)) return;
  (void)dll_fatal_se_report(info);
}

long dll_fatal_se_report(rt::EXCEPTION_POINTERS* info) {
  try {
    // A true answer means termination had already begun, so a re-entry exits with the recursive
    // text.
    if (main_terminate_called(true)) dll_fatal_exit(k_recursive_termination_text);
    if (main_seh_callback_t callback = main_seh_callback.load()) return callback(info);
    // Without an exception record the reported code is -1.
    const std::int32_t code = (info && info->ExceptionRecord)
                                  ? static_cast<std::int32_t>(info->ExceptionRecord->ExceptionCode)
                                  : -1;
    char text[160];
    std::snprintf(text, sizeof text, k_se_thrown_format, static_cast<int>(code));
    dll_fatal_exit(text);
  } catch (...) {
    dll_fatal_exit(k_termination_failed_text);
  }
}

void dll_terminate_handler() {
  try {
    if (main_terminate_called(true)) dll_fatal_exit(k_recursive_termination_text);
    if (main_terminator_callback_t callback = main_terminator_callback.load()) {
      // A registered callback decides what happens next; this handler then returns instead of
      // exiting.
      callback();
      return;
    }
    dll_fatal_exit(k_termination_requested_text);
  } catch (...) {
    dll_fatal_exit(k_termination_failed_text);
  }
}
