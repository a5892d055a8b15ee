/*
 * Checks the runtime's structured exceptions and module notices: a translator set on one thread is
 * unseen by threads it starts and receives the code raised, an unhandled raise aborts with the
 * code in its message, and only threads from host::thread::start notify registered modules.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/runtime/runtime.h"

namespace {

int g_translated = 0;
// Checks that the raised code reached it, then counts the call.
void translator(unsigned code, rt::EXCEPTION_POINTERS* info) {
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ExceptionRecord->ExceptionCode, code);
  ++g_translated;
}

TEST(runtime, se_translator_is_per_thread) {
  std::thread([] {
    // A new thread starts with no translator, so setting one returns null.
    EXPECT_EQ(rt::set_se_translator(translator), nullptr);
    std::thread([] { EXPECT_EQ(rt::get_se_translator(), nullptr); }).join();
    rt::raise_structured_exception(0xC0000005u);
    EXPECT_EQ(g_translated, 1);
  }).join();
}

TEST(runtime, unhandled_structured_exception_aborts) {
  EXPECT_DEATH(rt::raise_structured_exception(0xC0000005u), "Unhandled structured exception 0xc0000005");
}

int g_attached = 0, g_detached = 0;
// Counts attach and detach notices and always returns TRUE.
rt::BOOL entry(rt::HINSTANCE, rt::DWORD reason, void*) {
  if (reason == rt::DLL_THREAD_ATTACH) ++g_attached;
  if (reason == rt::DLL_THREAD_DETACH) ++g_detached;
  return rt::TRUE;
}

TEST(runtime, started_threads_announce_themselves_to_loaded_modules) {
  static char instance;
  rt::register_loaded_module(&instance, entry);
  host::thread::start([] { EXPECT_EQ(g_attached, 1); }).join();
  // A plain std::thread sends neither notice.
  std::thread([] {}).join();  // not announced
  rt::unregister_loaded_module(&instance);
  host::thread::start([] {}).join();
  EXPECT_EQ(g_attached, 1);
  EXPECT_EQ(g_detached, 1);
}

}  // namespace
