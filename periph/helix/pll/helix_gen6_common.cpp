/*
 * Supplies the helpers shared by the generation-6 IOPLL parts: the site type symbol from the
 * translator, the device's IOPLL sites with null checks, and the once-per-process banner, whose
 * flag lives here and is cleared by helix_gen6_reset_banner_state.
 */
#include "periph/helix/pll/helix_gen6_common.h"

#include "host/periphery/pcc.h"
#include "periph/helix/helix_util.h"

namespace {
// Process-wide, like the host's own banners.
bool g_hack_warning_printed = false;
}  // namespace

FPP_SYMBOL helix_gen6_site_symbol() { return PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL); }

std::vector<FPP_LOCATION*> helix_gen6_sites(const FPP_DEVICE* device) {
  if (!device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  std::vector<FPP_LOCATION*> sites = device->get_locations(helix_gen6_site_symbol());
  for (const FPP_LOCATION* site : sites)
    if (!site) LIB_INTERNAL_ERROR("location != NULL");
  return sites;
}

void helix_print_hack_warning(const char* file, int line) { helix_print_hack_warning(g_hack_warning_printed, file, line); }

void helix_gen6_reset_banner_state() { g_hack_warning_printed = false; }
