#pragma once
// Process globals: the host's fatal-error hooks, shared by every plug-in of the process.
#include <atomic>

#include "host/runtime/runtime.h"

bool main_eh_enabled();
// true marks that termination has begun and answers whether it had begun before;
// false only asks.
bool main_terminate_called(bool mark);

using main_seh_callback_t = long (*)(rt::EXCEPTION_POINTERS*);
using main_terminator_callback_t = void (*)();
extern std::atomic<main_seh_callback_t> main_seh_callback;
extern std::atomic<main_terminator_callback_t> main_terminator_callback;

namespace host::process {
void set_eh_enabled(bool on);
// Clears the termination mark and both hooks (tests only; a real process never does this).
void reset_for_test();
}  // namespace host::process
