/*
 * Keeps the library's one lock pointer: creation fills it and asserts it is non-null, and
 * destruction frees it and leaves null behind.
 */
#include "db/tbx_ioss/tbx_ioss_zr_utils.h"

#include <utility>

#include "db/tbx_ioss/tbx_ioss_debug.h"

constinit THR_MUTEX* tbx_ioss_utils_mutex = nullptr;

void tbx_ioss_create_utils_mutex() {
  tbx_ioss_utils_mutex = thr_mutex_create();
  LIB_ASSERT(tbx_ioss_utils_mutex != nullptr);
}

void tbx_ioss_destroy_utils_mutex() { thr_mutex_destroy(std::exchange(tbx_ioss_utils_mutex, nullptr)); }
