/*
 * Wraps a recursive mutex in an opaque handle and keeps four counts (creations, destructions,
 * locks, unlocks), summed over all mutexes under one separate mutex. A lock is counted after it is
 * acquired and an unlock before it is released, so the count mutex is always taken while the
 * handle's mutex is held, in a single order.
 */
#include "host/runtime/thr.h"

#include <mutex>

#include "host/runtime/call_log.h"

struct THR_MUTEX {
  std::recursive_mutex m;
};

namespace {
std::mutex g_counts_mutex;
host::thr::mutex_counts g_counts;
}  // namespace

THR_MUTEX* thr_mutex_create() {
  host::log_call("thr_mutex_create");
  std::lock_guard l(g_counts_mutex);
  ++g_counts.created;
  return new THR_MUTEX;
}
void thr_mutex_destroy(THR_MUTEX* mutex) {
  host::log_call("thr_mutex_destroy");
  {
    std::lock_guard l(g_counts_mutex);
    ++g_counts.destroyed;
  }
  delete mutex;
}
void thr_mutex_lock(THR_MUTEX* mutex) {
  // Recursive: the owning thread may lock again, and each nested lock is counted.
  mutex->m.lock();
  std::lock_guard l(g_counts_mutex);
  ++g_counts.locks;
}
void thr_mutex_unlock(THR_MUTEX* mutex) {
  {
    std::lock_guard l(g_counts_mutex);
    ++g_counts.unlocks;
  }
  mutex->m.unlock();
}

namespace host::thr {
mutex_counts counts() {
  std::lock_guard l(g_counts_mutex);
  return g_counts;
}
void reset_counts() {
  std::lock_guard l(g_counts_mutex);
  g_counts = {};
}
}  // namespace host::thr
