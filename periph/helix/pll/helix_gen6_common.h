#pragma once
// What the gen6 IOPLL module's parts share: the IOPLL site type and sites, the element
// kinds IOPLLs merge into, the output pair width, and the module's banner.
#include <vector>

#include "host/device/dev_place.h"
#include "host/periphery/fpp.h"

// The type symbol of an IOPLL site.
FPP_SYMBOL helix_gen6_site_symbol();
// The device's IOPLL sites.
std::vector<FPP_LOCATION*> helix_gen6_sites(const FPP_DEVICE* device);
// The element kinds whose sites IOPLLs merge into.
inline constexpr int k_helix_gen6_merge_elements[] = {DEV_ELEMENT_IOPLL};
// lvds_clk, loaden and extclk outputs come in pairs.
inline constexpr int k_helix_gen6_pair_width = 2;

// The banner of the missing refclk-buffer workaround at file:line; at most once per
// process, and only its lines that debug output for "HELIX" lets through.
void helix_print_hack_warning(const char* file, int line);
// The banner's once-flag back to load time.
void helix_gen6_reset_banner_state();
