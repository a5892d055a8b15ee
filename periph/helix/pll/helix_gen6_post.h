#pragma once
// The gen6 IOPLL module after a legal placement: which output counters are free, and the
// copy of a counter's parameters when a connection moves to another counter.
#include <optional>

#include "host/periphery/pcc.h"

// Whether output counter n of the IOPLL is in use (its "iopll_c<n>_out_en" is true); the
// attribute must be readable.
bool helix_counter_in_use(const CDB_ATOM_NODE* iopll, int counter);
// The counter of counters 0..count-1 to move a connection to: the lowest free one above
// 3, else the highest free one; none when every counter is in use (moving onto a used
// counter would overwrite its settings).
std::optional<int> helix_pick_free_counter(const CDB_ATOM_NODE* iopll, int count);
// Copies one row's parameter (kind, prefix + n + suffix) from counter `from` to counter
// `to`; both must be readable.
void helix_copy_counter_param(CDB_ATOM_NODE* atom, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& row, int from,
                              int to);
// Every row of the rotation parameter table.
void helix_copy_counter_params(CDB_ATOM_NODE* atom, int from, int to);

// The post-placement switch back to load time, so that it is read again (the library's
// reset list calls it).
void helix_gen6_reset_post_state();
