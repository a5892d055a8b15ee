// HELIX_GEN6: the IOPLL connections that take part in core-clock promotion.
#include <iterator>

#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_host_numbers.h"

namespace {

using row = helix_promotion_rule_row;
// Wildcard value for the element and port columns of the rule rows below, so one row can match
// every kind in that position.
constexpr int any = k_helix_any;

// Eight rules; each row names element and port kinds, with any matching every kind in that
// position, followed by an option state and a flag that helix_add_promotion_rules interprets.
constexpr row k_gen6_promotion_rules[] = {
    {any, any, k_iport_cascade, DEV_ELEMENT_IOPLL, row::option_false, true},
    {any, any, k_iport_refclk_input, DEV_ELEMENT_REFCLK_INPUT, row::option_false, true},
    {any, any, k_iport_refclk, DEV_ELEMENT_IOPLL, row::option_true, false},
    {DEV_ELEMENT_IOPLL, k_oport_outclk, k_iport_refclk, DEV_ELEMENT_IOPLL, row::option_true, false},
    {DEV_ELEMENT_IO_IBUF, any, k_iport_refclk, DEV_ELEMENT_IOPLL, row::option_true, true},
    {DEV_ELEMENT_REFCLK_INPUT, any, k_iport_refclk, DEV_ELEMENT_IOPLL, row::option_true, true},
    {DEV_ELEMENT_IOPLL, k_oport_outclk, any, any, row::option_unset, false},
    {DEV_ELEMENT_IOPLL, k_oport_mpfe, any, any, row::option_unset, false},
};

}  // namespace

bool HELIX_GEN6::netlist_legalize_without_design() {
  // The row count comes from the array itself, so adding a row needs no other edit; registration
  // cannot fail here, so the method always returns true.
  helix_add_promotion_rules(k_gen6_promotion_rules, static_cast<int>(std::size(k_gen6_promotion_rules)));
  return true;
}
