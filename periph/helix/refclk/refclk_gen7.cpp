/*
 * Tracks the live REFCLK_INPUT_GEN7 through a global pointer: the HELIX factory raises an internal
 * error if one is already set, and the destructor clears it.
 */
#include "periph/helix/helix_debug.h"
#include "periph/helix/refclk/refclk_gen6.h"

REFCLK_INPUT_GEN7* s_refclk_input_gen7 = nullptr;

REFCLK_INPUT_GEN7::~REFCLK_INPUT_GEN7() {
  if (s_refclk_input_gen7 == this) s_refclk_input_gen7 = nullptr;
}

PCC_MODULE* HELIX::create_refclk_input_gen7_module() {
  if (s_refclk_input_gen7) LIB_INTERNAL_ERROR("s_refclk_input_gen7 == NULL");
  s_refclk_input_gen7 = new REFCLK_INPUT_GEN7();
  return s_refclk_input_gen7;
}
