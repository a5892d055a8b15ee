// HELIX_GEN6: the IOPLL connections that take part in core-clock promotion.
#include <iterator>

#include "periph/helix/helix_gen6.h"
#include "periph/helix/helix_util.h"

namespace {

using row = helix_promotion_rule_row;
constexpr int any = k_helix_any;
constexpr int k_iopll = 1381, k_refclk_input = 1535, k_ibuf = 646;
constexpr int k_cascade_in = 14272, k_refclk_input_in = 774, k_refclk_in = 3164;
constexpr int k_outclk = 4550, k_cascade_out = 14857;

// Eight rows, handed over together in the order written; the first three rows leave their first
// two columns as any, and the last two leave their last two columns as any.
constexpr row k_gen6_promotion_rules[] = {
    {any, any, k_cascade_in, k_iopll, row::option_false, true},
    {any, any, k_refclk_input_in, k_refclk_input, row::option_false, true},
    {any, any, k_refclk_in, k_iopll, row::option_true, false},
    {k_iopll, k_outclk, k_refclk_in, k_iopll, row::option_true, false},
    {k_ibuf, any, k_refclk_in, k_iopll, row::option_true, true},
    {k_refclk_input, any, k_refclk_in, k_iopll, row::option_true, true},
    {k_iopll, k_outclk, any, any, row::option_unset, false},
    {k_iopll, k_cascade_out, any, any, row::option_unset, false},
};

}  // namespace

bool HELIX_GEN6::netlist_legalize_without_design() {
  // std::size yields the array's element count, 8 here, cast to int for the call; the method
  // returns true unconditionally, so adding the rules never reports failure.
  helix_add_promotion_rules(k_gen6_promotion_rules, static_cast<int>(std::size(k_gen6_promotion_rules)));
  return true;
}
