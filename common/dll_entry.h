#pragma once
// Library start-up and last-resort fatal-error handling. Compiled into every plug-in; only
// the module id differs.
#include "host/runtime/runtime.h"

rt::BOOL dll_guarded_entry(rt::HINSTANCE instance, rt::DWORD reason, void* reserved);
rt::BOOL dll_dispatch_main(rt::HINSTANCE instance, rt::DWORD reason, void* reserved);
void dll_install_se_translator();
void dll_install_thread_handlers();
void dll_se_translator(unsigned int code, rt::EXCEPTION_POINTERS* info);
long dll_fatal_se_report(rt::EXCEPTION_POINTERS* info);
void dll_terminate_handler();

// The fatal texts.
inline constexpr const char* k_recursive_termination_text =
    "\n*** Internal Error: Recursive termination requested.\n";
inline constexpr const char* k_termination_requested_text =
    "Fatal error: Program termination requested. The Corvel Summit software will now exit.\n";
inline constexpr const char* k_se_thrown_format =
    "Fatal error: SE %d thrown. The Corvel Summit software will now exit.\n";
inline constexpr const char* k_termination_failed_text =
    "\n*** Fatal Error: Failed to complete termination procedures\n";

// Flushes standard output, writes the text to standard error, flushes it and ends the
// process with exit code 2 at once: no destructors, exit handlers or unwinding.
[[noreturn]] void dll_fatal_exit(const char* text);

// The calling thread has had its handlers installed (or declined) by this library.
bool dll_thread_handlers_done();
