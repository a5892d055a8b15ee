// Library start-up and last-resort fatal-error handling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/dll_entry.h"
#include "common/lib_runtime.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;

// Each test starts from the host_test state: handler hooks, the call log and the
// exception-handling flag.
class dll_entry : public test::host_test {};

// Regex that matches exactly `text` on standard error.
std::string exactly(const std::string& text) {
  // The leading ^ and trailing $ make EXPECT_EXIT's regex match the whole of standard error, not a
  // substring. Every regex metacharacter is escaped, so "a.b" becomes "^a\.b$". Other characters,
  // newline included, pass through as they are.
  std::string out = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out + "$";
}

// If the file cannot be opened, nothing is inserted into the stream and the result is the empty
// string.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- fatal texts and exit code 2 ----------------------------------------------------------

struct fatal_case {
  const char* name;
  void (*scenario)();
  std::string text;
};
void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.name; }

// This throws from inside the SE hook, so the report must fall back to k_termination_failed_text
// rather than let the exception escape.
long throwing_seh_hook(rt::EXCEPTION_POINTERS*) { throw std::runtime_error("hook failed"); }
// Throws a non-standard type from the terminator hook, so the handler must catch any type to reach
// the failed-termination text.
void throwing_terminator() { throw 42; }

// Each scenario runs in a death-test child process. Its text is compared against the whole of
// standard error, and the child must exit with code 2.
const fatal_case k_fatal_cases[] = {
    {"terminate_first_time", [] { dll_terminate_handler(); }, k_termination_requested_text},
    {"terminate_recursive",
     [] {
       (void)main_terminate_called(true);
       // Marking termination first makes the handler see a second entry, so it writes the
       // recursive text instead of the first-time text.
       dll_terminate_handler();
     },
     k_recursive_termination_text},
    {"terminate_hook_throws",
     [] {
       main_terminator_callback = throwing_terminator;
       dll_terminate_handler();
     },
     k_termination_failed_text},
    {"se_access_violation", [] { rt::raise_structured_exception(rt::EXCEPTION_ACCESS_VIOLATION); },
     "Fatal error: SE -1073741819 thrown. The Corvel Summit software will now exit.\n"},
    {"se_positive_code", [] { rt::raise_structured_exception(0x40010005u); },
     "Fatal error: SE 1073807365 thrown. The Corvel Summit software will now exit.\n"},
    {"se_without_information", [] { (void)dll_fatal_se_report(nullptr); },
     "Fatal error: SE -1 thrown. The Corvel Summit software will now exit.\n"},
    {"se_report_recursive",
     [] {
       (void)main_terminate_called(true);
       (void)dll_fatal_se_report(nullptr);
     },
     k_recursive_termination_text},
    {"se_hook_throws",
     [] {
       main_seh_callback = throwing_seh_hook;
       // This is the same raise as se_access_violation; only the hook differs, and its throw turns
       // the report into the failed text.
       rt::raise_structured_exception(rt::EXCEPTION_ACCESS_VIOLATION);
     },
     k_termination_failed_text},
};

class fatal_path : public dll_entry, public ::testing::WithParamInterface<fatal_case> {};

TEST_P(fatal_path, writes_its_text_and_exits_with_2) {
  const fatal_case& c = GetParam();
  // The translator is installed inside the child because the se_* scenarios rely on it to turn the
  // raised exception into the report. If a scenario returns, _Exit(0) gives exit code 0, which
  // fails the check for 2.
  EXPECT_EXIT(
      {
        rt::set_se_translator(dll_se_translator);
        c.scenario();
        std::_Exit(0);  // not reached
      },
      ExitedWithCode(2), exactly(c.text));
}

INSTANTIATE_TEST_SUITE_P(all, fatal_path, ::testing::ValuesIn(k_fatal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(dll_entry, fatal_exit_flushes_standard_output_first) {
  const std::string path = ::testing::TempDir() + "dll_entry_stdout.txt";
  // If the redirect fails, the child exits with 3, which makes the failure distinct from a handler
  // that returns. Text printed without a newline to a stdout redirected to a file is still
  // buffered. The file can only hold it if the handler flushed before exiting.
  EXPECT_EXIT(
      {
        if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(3);
        std::printf("pending output");  // still buffered when the handler runs
        dll_terminate_handler();
      },
      ExitedWithCode(2), exactly(k_termination_requested_text));
  // This runs in the parent process after the child has exited, so it reads what the child left on
  // disk.
  EXPECT_EQ(read_file(path), "pending output");
}

TEST_F(dll_entry, real_fault_on_a_thread_started_after_load_reaches_the_translator) {
  // This is a real signal raised on a thread started through host::thread::start. The expected
  // text is the same as se_access_violation's, so the fault reaches dll_se_translator as that
  // exception.
  EXPECT_EXIT(
      {
        host::thread::start([] { std::raise(SIGSEGV); }).join();
        std::_Exit(0);
      },
      ExitedWithCode(2), exactly("Fatal error: SE -1073741819 thrown. The Corvel Summit software will now exit.\n"));
}

// ---- hooks that take over ---------------------------------------------------------------

void returning_terminator() { host::log_call("terminator hook"); }
// Returns 7 when given information and -7 when given none. The caller's result therefore shows
// both which case ran and that the hook's answer was passed back unchanged.
long seh_hook(rt::EXCEPTION_POINTERS* info) {
  host::log_call("seh hook");
  return info ? 7 : -7;
}

// A hook that returns takes over completely. The handler marks termination, calls the hook and
// writes nothing, and the process keeps running.
TEST_F(dll_entry, terminator_hook_takes_over_and_nothing_is_written) {
  main_terminator_callback = returning_terminator;
  ::testing::internal::CaptureStderr();
  dll_terminate_handler();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(host::call_log(), ElementsAre("main_terminate_called(true)", "terminator hook"));
}

TEST_F(dll_entry, seh_hook_answer_is_returned_without_text) {
  main_seh_callback = seh_hook;
  rt::EXCEPTION_RECORD record{rt::EXCEPTION_ACCESS_VIOLATION, nullptr};
  rt::EXCEPTION_POINTERS info{&record, nullptr};
  ::testing::internal::CaptureStderr();
  // The information pointer is not null, so the hook answers 7, and the report returns that answer
  // as it is.
  EXPECT_EQ(dll_fatal_se_report(&info), 7);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(dll_entry, translator_returns_at_once_while_termination_is_under_way) {
  (void)main_terminate_called(true);
  main_seh_callback = seh_hook;
  // Clearing the log drops the marking call made above, so the log shows only what the translator
  // itself did.
  host::clear_call_log();
  ::testing::internal::CaptureStderr();
  dll_se_translator(rt::EXCEPTION_ACCESS_VIOLATION, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Only asked, never marked, and the report (with its hook) never ran.
  EXPECT_THAT(host::call_log(), ElementsAre("main_terminate_called(false)"));
}

// ---- the entry point and the dispatch --------------------------------------------------

struct fake_runtime {
  // These are static fields shared by all tests in the process. dispatch::SetUp resets them before
  // each test.
  static inline rt::BOOL attach_result = rt::TRUE;
  static inline rt::BOOL detach_result = rt::TRUE;
  static inline rt::BOOL main_result = rt::TRUE;
  static inline bool attach_throws = false;

  static rt::BOOL attach(rt::HINSTANCE, rt::DWORD reason, void*) {
    host::log_call("runtime attach " + std::to_string(reason));
    if (attach_throws) throw std::runtime_error("static initialiser failed");
    return attach_result;
  }
  static rt::BOOL detach(rt::HINSTANCE, rt::DWORD reason, void*) {
    host::log_call("runtime detach " + std::to_string(reason));
    return detach_result;
  }
  static rt::BOOL dll_main(rt::HINSTANCE, rt::DWORD reason, void*) {
    host::log_call("DllMain " + std::to_string(reason));
    // On process detach this always succeeds, whatever main_result is, so in the
    // detach-with-reason-0 cases the result can only fail through the runtime detach.
    return reason == rt::DLL_PROCESS_DETACH ? rt::TRUE : main_result;
  }
};

class dispatch : public dll_entry {
 protected:
  void SetUp() override {
    dll_entry::SetUp();
    // Swaps the fakes into lib::runtime() so that dispatch calls them. TearDown puts back the
    // saved operations for later tests.
    saved_ = lib::runtime();
    lib::runtime() = {fake_runtime::attach, fake_runtime::detach, fake_runtime::dll_main};
    fake_runtime::attach_result = fake_runtime::detach_result = fake_runtime::main_result = rt::TRUE;
    fake_runtime::attach_throws = false;
  }
  void TearDown() override { lib::runtime() = saved_; }

 private:
  lib::runtime_ops saved_;
};

struct dispatch_case {
  const char* name;
  rt::DWORD reason;
  rt::BOOL attach, main, detach;
  rt::BOOL result;
  std::vector<std::string> calls;
};
void PrintTo(const dispatch_case& c, std::ostream* os) { *os << c.name; }

// Columns: reason, then the results of the runtime attach, DllMain and the runtime detach, then
// the expected result and calls. A failed process attach is undone with DllMain 0 and then runtime
// detach 0, and the result is still 0. A failed thread attach is not undone. On detach, DllMain
// runs before the runtime, and a failure of either gives 0.
const dispatch_case k_dispatch_cases[] = {
    {"process_attach", 1, 1, 1, 1, 1, {"runtime attach 1", "DllMain 1"}},
    {"thread_attach", 2, 1, 1, 1, 1, {"runtime attach 2", "DllMain 2"}},
    {"attach_runtime_fails", 1, 0, 1, 1, 0, {"runtime attach 1"}},
    {"dllmain_fails_process_attach", 1, 1, 0, 1, 0,
     {"runtime attach 1", "DllMain 1", "DllMain 0", "runtime detach 0"}},
    {"dllmain_fails_thread_attach", 2, 1, 0, 1, 0, {"runtime attach 2", "DllMain 2"}},
    {"process_detach", 0, 1, 1, 1, 1, {"DllMain 0", "runtime detach 0"}},
    {"thread_detach", 3, 1, 1, 1, 1, {"DllMain 3", "runtime detach 3"}},
    {"detach_runtime_fails", 0, 1, 1, 0, 0, {"DllMain 0", "runtime detach 0"}},
    {"thread_detach_dllmain_fails", 3, 1, 0, 1, 0, {"DllMain 3", "runtime detach 3"}},
};

class dispatch_order : public dispatch, public ::testing::WithParamInterface<dispatch_case> {};

TEST_P(dispatch_order, calls_the_runtime_and_dllmain_in_the_standard_order) {
  const dispatch_case& c = GetParam();
  fake_runtime::attach_result = c.attach;
  fake_runtime::main_result = c.main;
  fake_runtime::detach_result = c.detach;
  EXPECT_EQ(dll_dispatch_main(nullptr, c.reason, nullptr), c.result);
  EXPECT_EQ(host::call_log(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(all, dispatch_order, ::testing::ValuesIn(k_dispatch_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With exception handling off, the guarded entry adds nothing. A FALSE result comes back as it is,
// and a throw from the runtime attach escapes to the caller.
TEST_F(dispatch, guarded_entry_without_eh_passes_results_and_exceptions_through) {
  host::process::set_eh_enabled(false);
  fake_runtime::attach_result = rt::FALSE;
  EXPECT_EQ(dll_guarded_entry(nullptr, rt::DLL_PROCESS_ATTACH, nullptr), rt::FALSE);
  fake_runtime::attach_throws = true;
  EXPECT_THROW(dll_guarded_entry(nullptr, rt::DLL_PROCESS_ATTACH, nullptr), std::runtime_error);
}

TEST_F(dispatch, guarded_entry_reports_failure_of_dispatch_with_eh) {
  fake_runtime::attach_result = rt::FALSE;
  EXPECT_EQ(dll_guarded_entry(nullptr, rt::DLL_PROCESS_ATTACH, nullptr), rt::FALSE);
}

// A throw during start-up goes to the terminate handler. Here the returning hook takes over, and
// the entry then reports TRUE instead of failing the load.
TEST_F(dispatch, throwing_start_up_runs_the_terminate_handler_then_reports_success) {
  fake_runtime::attach_throws = true;
  main_terminator_callback = returning_terminator;
  EXPECT_EQ(dll_guarded_entry(nullptr, rt::DLL_PROCESS_ATTACH, nullptr), rt::TRUE);
  EXPECT_THAT(host::call_log(),
              ElementsAre("runtime attach 1", "main_terminate_called(true)", "terminator hook"));
}

// With no hook installed, the same throw makes the handler write its text and end the process with
// code 2.
TEST_F(dispatch, throwing_start_up_without_a_hook_ends_the_process) {
  fake_runtime::attach_throws = true;
  EXPECT_EXIT(dll_guarded_entry(nullptr, rt::DLL_PROCESS_ATTACH, nullptr), ExitedWithCode(2),
              exactly(k_termination_requested_text));
}

// ---- per-thread handlers -----------------------------------------------------------------

TEST_F(dll_entry, thread_handlers_are_installed_once_per_thread_in_order) {
  // The second call does nothing: the log holds a single flag query, one translator install and
  // one terminate install, in that order.
  std::thread([] {
    dll_install_thread_handlers();
    dll_install_thread_handlers();
    EXPECT_EQ(rt::get_se_translator(), &dll_se_translator);
    EXPECT_EQ(rt::get_terminate(), &dll_terminate_handler);
  }).join();
  EXPECT_THAT(host::call_log(),
              ElementsAre("main_terminate_called(false)", "set_se_translator", "set_terminate"));
}

TEST_F(dll_entry, thread_handlers_need_eh_enabled) {
  host::process::set_eh_enabled(false);
  // With exception handling off, the thread is still recorded as done, but no handler is installed
  // and not even the flag is queried.
  std::thread([] {
    dll_install_thread_handlers();
    EXPECT_TRUE(dll_thread_handlers_done());
    EXPECT_EQ(rt::get_se_translator(), nullptr);
    EXPECT_EQ(rt::get_terminate(), nullptr);
  }).join();
  EXPECT_TRUE(host::call_log().empty());
}

TEST_F(dll_entry, se_translator_installer_needs_eh_enabled) {
  std::thread([] {
    host::process::set_eh_enabled(false);
    // The installer checks the flag on every call, so enabling exception handling and calling
    // again installs the translator on the same thread.
    dll_install_se_translator();
    EXPECT_EQ(rt::get_se_translator(), nullptr);
    host::process::set_eh_enabled(true);
    dll_install_se_translator();
    EXPECT_EQ(rt::get_se_translator(), &dll_se_translator);
  }).join();
}

TEST_F(dll_entry, announced_threads_get_handlers_and_unannounced_ones_do_not) {
  bool announced = false, unannounced = true;
  // Only threads started through host::thread::start get the handlers. A plain std::thread keeps a
  // null terminate handler.
  host::thread::start([&] { announced = rt::get_terminate() == &dll_terminate_handler; }).join();
  std::thread([&] { unannounced = rt::get_terminate() != nullptr; }).join();
  EXPECT_TRUE(announced);
  EXPECT_FALSE(unannounced);
}

TEST_F(dll_entry, loading_thread_got_its_handlers_after_the_static_initialisers) {
  // This test runs on the thread that loaded the library, which already holds both handlers.
  EXPECT_TRUE(dll_thread_handlers_done());
  EXPECT_EQ(rt::get_terminate(), &dll_terminate_handler);
  EXPECT_EQ(rt::get_se_translator(), &dll_se_translator);
}

}  // namespace
