// Loading the real plug-ins with dlopen, as the host does. Each case runs in a child
// process so that every load is a first load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "host/config/tbx_module.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/ksym.h"
#include "host/runtime/process_globals.h"
#include "host/runtime/runtime.h"
#include "host/runtime/thr.h"

namespace {

using ::testing::ExitedWithCode;

// This builds PLUGIN_DIR/lib<name>.so. RTLD_NOW resolves every symbol during dlopen, so unresolved
// references fail here, and RTLD_LOCAL keeps the plug-in's symbols out of the global scope. On
// failure it prints dlerror and returns null.
void* load(const std::string& name) {
  const std::string path = std::string(PLUGIN_DIR) + "/lib" + name + ".so";
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
  return handle;
}

// This gives the position of the first matching entry, or -1 when absent, so callers can compare
// orders and test presence with >= 0.
int index_of(const std::vector<std::string>& log, const std::string& entry) {
  auto it = std::find(log.begin(), log.end(), entry);
  return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

// The log is printed only on failure. stderr is flushed by hand because _Exit skips stdio
// flushing, atexit handlers and static destructors, so the child ends without running plug-in
// teardown that would add to the log.
[[noreturn]] void finish(bool ok, const std::vector<std::string>& log) {
  if (!ok) {
    std::fprintf(stderr, "call log:\n");
    for (const auto& e : log) std::fprintf(stderr, "  %s\n", e.c_str());
  }
  std::fflush(stderr);
  std::_Exit(ok ? 0 : 1);
}

// The size check keeps log.end() - 3 from pointing before the start. The three handler entries
// must be the final ones and in this order.
bool ends_with_thread_handlers(const std::vector<std::string>& log) {
  const std::vector<std::string> expected{"main_terminate_called(false)", "set_se_translator", "set_terminate"};
  return log.size() >= expected.size() && std::equal(expected.begin(), expected.end(), log.end() - 3);
}

// module_id is the name that appears in that plug-in's MEM_INITIALIZER entries.
struct plugin_case {
  const char* library;
  const char* module_id;
};
void PrintTo(const plugin_case& c, std::ostream* os) { *os << c.library; }

class start_up : public ::testing::TestWithParam<plugin_case> {};

// Each case runs inside EXPECT_EXIT, so the load happens in a fresh child process. With exception
// handling on, the module's memory tag must come immediately after set_se_translator (mem >= 1
// keeps log[mem - 1] valid). The log must end with the thread handlers, and both handlers must be
// set for the loading thread.
TEST_P(start_up, translator_then_memory_tag_then_rest_then_thread_handlers) {
  const auto [library, module_id] = GetParam();
  EXPECT_EXIT(
      {
        host::process::set_eh_enabled(true);
        host::clear_call_log();
        bool ok = load(library) != nullptr;
        const auto log = host::call_log();
        const int mem = index_of(log, std::string("MEM_INITIALIZER(") + module_id + ")");
        ok = ok && mem >= 1 && log[mem - 1] == "set_se_translator";
        ok = ok && ends_with_thread_handlers(log);
        ok = ok && rt::get_terminate() != nullptr && rt::get_se_translator() != nullptr;
        finish(ok, log);
      },
      ExitedWithCode(0), "");
}

// With exception handling off, the memory tag is still created, but neither handler call appears
// and no terminate handler is set.
TEST_P(start_up, nothing_is_installed_without_eh) {
  const auto [library, module_id] = GetParam();
  EXPECT_EXIT(
      {
        host::process::set_eh_enabled(false);
        host::clear_call_log();
        bool ok = load(library) != nullptr;
        const auto log = host::call_log();
        ok = ok && index_of(log, std::string("MEM_INITIALIZER(") + module_id + ")") >= 0;
        ok = ok && index_of(log, "set_se_translator") < 0 && index_of(log, "set_terminate") < 0;
        ok = ok && rt::get_terminate() == nullptr;
        finish(ok, log);
      },
      ExitedWithCode(0), "");
}

// RTLD_NOLOAD returns null only if the library is really gone after dlclose. The module's tag
// destructor must then be the last logged call, except for modroster, whose last entry may be
// clockplace's HELIX tag.
TEST_P(start_up, unload_destroys_the_memory_tag_last) {
  const auto [library, module_id] = GetParam();
  EXPECT_EXIT(
      {
        void* handle = load(library);
        host::clear_call_log();
        bool ok = handle && ::dlclose(handle) == 0;
        const std::string path = std::string(PLUGIN_DIR) + "/lib" + library + ".so";
        ok = ok && ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr;
        const auto log = host::call_log();
        ok = ok && index_of(log, std::string("~MEM_INITIALIZER(") + module_id + ")") >= 0;
        // modroster takes clockplace down with it; its own tag goes first.
        ok = ok && (log.back() == std::string("~MEM_INITIALIZER(") + module_id + ")" ||
                    (std::string(library) == "modroster" && log.back() == "~MEM_INITIALIZER(HELIX)"));
        finish(ok, log);
      },
      ExitedWithCode(0), "");
}

// There is one run per plug-in, each labelled by its library name.
INSTANTIATE_TEST_SUITE_P(all, start_up,
                         ::testing::Values(plugin_case{"bankcfg", "TBX_IOSS"}, plugin_case{"clockplace", "HELIX"},
                                           plugin_case{"modroster", "ROSTER"}),
                         [](const auto& info) { return std::string(info.param.library); });

// The old thread waits on the latch, so its check runs after the load, and it must still have no
// handlers. A thread started through host::thread::start after the load must have the terminate
// handler, so handlers reach only threads created after loading.
TEST(loading, threads_older_than_the_library_keep_their_handlers) {
  EXPECT_EXIT(
      {
        host::process::set_eh_enabled(true);
        std::latch loaded(1);
        bool old_thread_untouched = false;
        bool new_thread_handled = false;
        std::thread old_thread([&] {
          loaded.wait();
          old_thread_untouched = rt::get_terminate() == nullptr && rt::get_se_translator() == nullptr;
        });
        bool ok = load("bankcfg") != nullptr;
        loaded.count_down();
        old_thread.join();
        host::thread::start([&] { new_thread_handled = rt::get_terminate() != nullptr; }).join();
        finish(ok && old_thread_untouched && new_thread_handled, host::call_log());
      },
      ExitedWithCode(0), "");
}

// bankcfg's own steps between its memory tag and the thread handlers: the logical-IO
// registrar, 2 + 4 settings, the six ZR IO96 registrars, the mutex, 13 settings and the
// IO96B registrar, last (symbols and tables leave no call).
TEST(loading, bankcfg_enrols_reads_its_settings_and_creates_its_mutex_in_load_order) {
  // Entries after the memory tag, minus the final three thread-handler calls (i + 3 < log.size()),
  // are compared against the expected order, with every cfg_is_on( read folded to "setting". The
  // 19 reads are the 6 + 13 settings, and 8 enrolments are the 1 + 6 + 1 registrars, none of them
  // reset. mem >= 0 in the loop condition stops the loop at once when the tag is missing.
  EXPECT_EXIT(
      {
        host::process::set_eh_enabled(true);
        host::clear_call_log();
        host::cfg::clear_read_log();
        bool ok = load("bankcfg") != nullptr;
        const auto log = host::call_log();
        const int mem = index_of(log, "MEM_INITIALIZER(TBX_IOSS)");
        std::vector<std::string> steps;
        for (std::size_t i = mem + 1; mem >= 0 && i + 3 < log.size(); ++i)
          steps.push_back(log[i].rfind("cfg_is_on(", 0) == 0 ? "setting" : log[i]);
        std::vector<std::string> expected{"TBX_MODULE_REGISTRAR()"};
        expected.insert(expected.end(), 6, "setting");
        expected.insert(expected.end(), 6, "TBX_MODULE_REGISTRAR()");  // the ZR IO96 registrars
        expected.push_back("thr_mutex_create");
        expected.insert(expected.end(), 13, "setting");
        expected.push_back("TBX_MODULE_REGISTRAR()");  // the IO96B registrar
        ok = ok && steps == expected && ends_with_thread_handlers(log);
        ok = ok && host::cfg::read_log().size() == 19;
        ok = ok && host::ksym::members(KSYM::use_namespace("REGISTER")).size() == 46;
        ok = ok && host::tbx::enrolments().size() == 8;
        for (const auto& e : host::tbx::enrolments()) ok = ok && !e.reset;
        finish(ok, log);
      },
      ExitedWithCode(0), "");
}

// This is the load order reversed: the IO96B registrar, the mutex, the six ZR IO96 registrars and
// the logical-IO registrar, then the memory tag. Settings leave no call on unload.
const std::vector<std::string> k_bankcfg_unload{
    "~TBX_MODULE_REGISTRAR()",  // the IO96B registrar
    "thr_mutex_destroy",       "~TBX_MODULE_REGISTRAR()", "~TBX_MODULE_REGISTRAR()", "~TBX_MODULE_REGISTRAR()",
    "~TBX_MODULE_REGISTRAR()", "~TBX_MODULE_REGISTRAR()", "~TBX_MODULE_REGISTRAR()", "~TBX_MODULE_REGISTRAR()",
    "~MEM_INITIALIZER(TBX_IOSS)"};

// After dlclose the log must match the reverse order exactly, with one mutex created and
// destroyed. All 8 registrars remain enrolled but each is marked reset, and asking for modules of
// family 29, device 1 then yields none.
TEST(loading, bankcfg_unloads_in_reverse_and_its_registrar_stays_enrolled) {
  EXPECT_EXIT(
      {
        void* handle = load("bankcfg");
        host::clear_call_log();
        bool ok = handle && ::dlclose(handle) == 0;
        const auto log = host::call_log();
        ok = ok && log == k_bankcfg_unload;
        ok = ok && host::thr::counts().created == 1 && host::thr::counts().destroyed == 1;
        const auto enrolled = host::tbx::enrolments();
        ok = ok && enrolled.size() == 8;
        for (const auto& e : enrolled) ok = ok && e.reset;
        ok = ok && host::tbx::create_modules(DEV_FAMILY_ENUM{29}, DEV_DEVICE_ENUM{1}).empty();
        finish(ok, log);
      },
      ExitedWithCode(0), "");
}

// Loading modroster must bring in clockplace first (HELIX tag before ROSTER). RTLD_NOLOAD
// succeeding proves the sibling library was already mapped as a dependency.
TEST(loading, modroster_brings_clockplace_and_the_siblings_by_name) {
  EXPECT_EXIT(
      {
        host::clear_call_log();
        bool ok = load("modroster") != nullptr;
        const auto log = host::call_log();
        ok = ok && index_of(log, "MEM_INITIALIZER(HELIX)") >= 0 &&
             index_of(log, "MEM_INITIALIZER(HELIX)") < index_of(log, "MEM_INITIALIZER(ROSTER)");
        // The sibling periphery libraries are bound by name as well.
        const std::string siblings = std::string(PLUGIN_DIR) + "/libperiph_siblings.so";
        ok = ok && ::dlopen(siblings.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
        finish(ok, log);
      },
      ExitedWithCode(0), "");
}

}  // namespace
