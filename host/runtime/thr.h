#pragma once
// Thread primitives: host mutexes. Locks and unlocks are counted per mutex.
struct THR_MUTEX;

THR_MUTEX* thr_mutex_create();
void thr_mutex_destroy(THR_MUTEX* mutex);
void thr_mutex_lock(THR_MUTEX* mutex);
void thr_mutex_unlock(THR_MUTEX* mutex);

namespace host::thr {
struct mutex_counts {
  int created = 0;
  int destroyed = 0;
  int locks = 0;
  int unlocks = 0;
};
mutex_counts counts();
void reset_counts();
}  // namespace host::thr
