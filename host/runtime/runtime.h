#pragma once
// The operating system's runtime as the plug-ins see it: the loader's entry protocol,
// per-thread structured-exception translators and terminate handlers.
//
// Linux has none of these. They are modelled here:
//  - structured exceptions are raised by fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL)
//    or by raise_structured_exception, and reach the calling thread's translator;
//  - set_terminate keeps one handler per thread behind a process-wide trampoline;
//  - threads started through host::thread announce themselves to every loaded plug-in
//    (thread attach), and their end (thread detach).
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace rt {

using BOOL = int;
using DWORD = unsigned long;
using HINSTANCE = void*;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

struct EXCEPTION_RECORD {
  std::uint32_t ExceptionCode = 0;
  void* ExceptionAddress = nullptr;
};
struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord = nullptr;
  void* ContextRecord = nullptr;
};

inline constexpr std::uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
inline constexpr std::uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
inline constexpr std::uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
inline constexpr std::uint32_t EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;

using se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* info);

// The calling thread's translator; answers the previous one.
se_translator_function set_se_translator(se_translator_function translator);
se_translator_function get_se_translator();

// Raises a structured exception on the calling thread. With a translator installed the
// translator is called and, when it returns, so does this. Without one the process ends
// as an unhandled exception would (abort).
void raise_structured_exception(std::uint32_t code, EXCEPTION_POINTERS* info);
// The same, with exception information built from the code.
void raise_structured_exception(std::uint32_t code);

// The calling thread's terminate handler; answers the previous one.
std::terminate_handler set_terminate(std::terminate_handler handler);
std::terminate_handler get_terminate();

// The loader's view of a loaded module: its entry point, called with the reasons above.
using dll_entry_function = BOOL (*)(HINSTANCE, DWORD, void*);
void register_loaded_module(HINSTANCE instance, dll_entry_function entry);
void unregister_loaded_module(HINSTANCE instance);

// Tells every loaded module that the calling thread has started (thread attach) or is
// ending (thread detach).
void announce_thread_attach();
void announce_thread_detach();

}  // namespace rt

namespace host::thread {
// Starts a thread that announces itself to the loaded modules before running fn, and
// its end afterwards, as the operating system would.
std::thread start(std::function<void()> fn);
}  // namespace host::thread
