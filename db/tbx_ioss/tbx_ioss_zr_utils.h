#pragma once
// Small functions that the IO bank modules share: a device test, the rewriting of IO-buffer
// instance paths, the orientation and supply-voltage attributes of an IO96 bank, and the
// design name space (the library's only lock).
#include "host/thr.h"

// Created at load, destroyed at unload; held only inside tbx_ioss_design_namespace.
extern THR_MUTEX* tbx_ioss_utils_mutex;
void tbx_ioss_create_utils_mutex();
void tbx_ioss_destroy_utils_mutex();
