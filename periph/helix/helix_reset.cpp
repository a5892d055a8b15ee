/*
 * Restores the process-wide state of the gen6 PLL dump, banner, rotation and post code, the gen9
 * common code and the gen6 reference-clock model, with one reset call each.
 */
#include "periph/helix/helix_reset.h"

#include "periph/helix/pll/helix_common_gen9.h"
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/pll/helix_gen6_post.h"
#include "periph/helix/pll/helix_gen6_rotation.h"
#include "periph/helix/refclk/refclk_gen6.h"

void helix_reset_process_state() {
  helix_gen6_reset_dump_state();
  helix_gen6_reset_banner_state();
  helix_gen6_reset_rotation_state();
  helix_gen6_reset_post_state();
  helix_common_gen9_reset_process_state();
  refclk_reset_process_state();
}
