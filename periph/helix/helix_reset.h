#pragma once
// Process-wide state of every clockplace module back to how a fresh load has it, so that
// the order of tests never matters. New process-wide state of a module joins this list.
void helix_reset_process_state();
