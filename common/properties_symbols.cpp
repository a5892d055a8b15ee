/*
 * Interns a two-level symbol tree. Each row name is interned under the "Properties" namespace.
 * Each member name is then interned under a namespace named after that row's symbol. The table
 * uses initializer_list members, so rows of different lengths stay constant data.
 */
#include "common/properties_symbols.h"

#include <initializer_list>

#include "host/runtime/ksym.h"

namespace lib {
namespace {
struct property_row {
  const char* name;
  std::initializer_list<const char*> members;
};
// Read by the load hook, before any dynamic initialisation: constant-initialised.
constexpr property_row k_properties[] = {
    {"adc_noise_tolerant_non_user", {"user_pin_type", "non_user_pin_type"}},
    {"adc_noise_tolerant_user", {"user_pin_type"}},
    {"adc_pin_coupling_factor", {"io_std_internal_name", "current_strength", "termination", "property"}},
    {"adc_pin_type", {"pin_aux"}},
    {"lvds_pkg_properties", {"property"}},
    {"lvds_ii_and_ti_rise", {"io_std", "drive_strength", "termination", "slew_rate", "property"}},
    {"lvds_max_ssn_total", {"property", "iobank"}},
    {"lvds_rx_fvid_factor", {"vid", "property"}},
    {"lvds_rx_sw_pre", {"slew_rate"}},
    {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
    {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
    {"lvds_tx_tj_nor", {"iobank", "property"}},
};
}  // namespace

void register_properties_symbols() {
  const KSYM properties = KSYM::use_namespace("Properties");
  // All row symbols are interned first. Each member namespace is then opened by the row symbol's
  // own cname rather than by the table text.
  KSYM row_symbols[std::size(k_properties)];
  for (std::size_t i = 0; i < std::size(k_properties); ++i)
    row_symbols[i] = KSYM::use(properties, k_properties[i].name);
  for (std::size_t i = 0; i < std::size(k_properties); ++i) {
    const KSYM ns = KSYM::use_namespace(row_symbols[i].cname());
    for (const char* member : k_properties[i].members) (void)KSYM::use(ns, member);
  }
}
}  // namespace lib
