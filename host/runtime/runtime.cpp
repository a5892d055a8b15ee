/*
 * Models, on Linux, the structured-exception translators, terminate handlers and module thread
 * notifications that plug-ins expect. Fatal signals are turned into an exception record and handed
 * to the faulting thread's translator; if that returns, the signal takes its default action.
 * set_terminate installs one process-wide trampoline on first use and keeps the handler itself per
 * thread. Modules register their entry points in a mutex-guarded list, and each thread start or
 * end calls every entry from a copy of that list, so no entry runs while the list's mutex is held.
 */
#include "host/runtime/runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "host/runtime/call_log.h"

namespace rt {
namespace {

// Per thread: the signal handler reads the translator of the thread that faulted, and a translator
// set on one thread never serves another.
thread_local se_translator_function t_translator = nullptr;
thread_local std::terminate_handler t_terminate = nullptr;

std::once_flag g_signals_once;
std::once_flag g_terminate_once;
std::terminate_handler g_previous_terminate = nullptr;

// SIGSEGV and any signal not listed map to an access violation.
std::uint32_t code_of_signal(int sig) {
  switch (sig) {
    case SIGFPE: return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    default: return EXCEPTION_ACCESS_VIOLATION;
  }
}

// The translator gets a record with the faulting address when the kernel supplies one, and no
// context record.
void on_fatal_signal(int sig, siginfo_t* info, void*) {
  EXCEPTION_RECORD record{code_of_signal(sig), info ? info->si_addr : nullptr};
  EXCEPTION_POINTERS pointers{&record, nullptr};
  if (se_translator_function translator = t_translator) translator(record.ExceptionCode, &pointers);
  // Nobody took the exception: let the signal take its default course.
  std::signal(sig, SIG_DFL);
  // The default action was restored just above, so this raise ends the process or dumps core
  // instead of re-entering this handler.
  std::raise(sig);
}

void install_signal_handlers() {
  std::call_once(g_signals_once, [] {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // SA_NODEFER keeps the signal unblocked inside the handler, so the raise in on_fatal_signal is
    // delivered at once rather than after the handler returns.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // Runs once per process for all four signals; the previous handlers are discarded.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &action, nullptr);
  });
}

// Tries the calling thread's handler, then the handler that was current before the trampoline,
// then abort, so control never returns to the caller.
[[noreturn]] void terminate_trampoline() {
  if (std::terminate_handler handler = t_terminate) handler();
  // A per-thread handler that returns, or none at all: the runtime's own course.
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

struct loaded_module {
  HINSTANCE instance;
  dll_entry_function entry;
};
std::mutex g_modules_mutex;
// Never destroyed: modules unregister from their own unload, which may run at exit.
std::vector<loaded_module>& g_modules = *new std::vector<loaded_module>;

// Copies the list under the lock so that entry points run without holding g_modules_mutex.
std::vector<loaded_module> modules_snapshot() {
  std::lock_guard l(g_modules_mutex);
  return g_modules;
}

}  // namespace

se_translator_function set_se_translator(se_translator_function translator) {
  host::log_call("set_se_translator");
  install_signal_handlers();
  // Signal handlers are installed before the first translator can be needed; only the calling
  // thread's previous translator is returned.
  return std::exchange(t_translator, translator);
}
se_translator_function get_se_translator() { return t_translator; }

// With no translator, prints the code as eight hex digits, for example 0xc0000005, and aborts.
void raise_structured_exception(std::uint32_t code, EXCEPTION_POINTERS* info) {
  if (se_translator_function translator = t_translator) {
    translator(code, info);
    return;
  }
  std::fprintf(stderr, "Unhandled structured exception 0x%08x\n", static_cast<unsigned>(code));
  std::fflush(stderr);
  std::abort();
}

void raise_structured_exception(std::uint32_t code) {
  // The record carries no address, unlike one built from a signal.
  EXCEPTION_RECORD record{code, nullptr};
  EXCEPTION_POINTERS pointers{&record, nullptr};
  raise_structured_exception(code, &pointers);
}

std::terminate_handler set_terminate(std::terminate_handler handler) {
  host::log_call("set_terminate");
  // g_previous_terminate is captured only on the very first call; later calls only swap the
  // per-thread handler.
  std::call_once(g_terminate_once, [] { g_previous_terminate = std::set_terminate(terminate_trampoline); });
  return std::exchange(t_terminate, handler);
}
std::terminate_handler get_terminate() { return t_terminate; }

void register_loaded_module(HINSTANCE instance, dll_entry_function entry) {
  std::lock_guard l(g_modules_mutex);
  g_modules.push_back({instance, entry});
}

void unregister_loaded_module(HINSTANCE instance) {
  std::lock_guard l(g_modules_mutex);
  // Removes every entry with this instance, so duplicate registrations all go.
  std::erase_if(g_modules, [&](const loaded_module& m) { return m.instance == instance; });
}

void announce_thread_attach() {
  for (const auto& m : modules_snapshot()) m.entry(m.instance, DLL_THREAD_ATTACH, nullptr);
}
void announce_thread_detach() {
  for (const auto& m : modules_snapshot()) m.entry(m.instance, DLL_THREAD_DETACH, nullptr);
}

}  // namespace rt

namespace host::thread {
// If fn throws, the exception escapes the thread function, std::terminate runs, and thread detach
// is never announced.
std::thread start(std::function<void()> fn) {
  return std::thread([fn = std::move(fn)] {
    rt::announce_thread_attach();
    fn();
    rt::announce_thread_detach();
  });
}
}  // namespace host::thread
