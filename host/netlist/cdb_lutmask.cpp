/*
 * Builds and evaluates LUT truth-table masks; a violated range check is reported as an internal
 * error and execution continues.
 */
#include "host/netlist/cdb_lutmask.h"

#include "host/runtime/msg.h"

namespace {
#define LUTMASK_CHECK(cond) \
  do { if (!(cond)) ::MSG_INTERNAL_ERROR::report(#cond, "CDB", __FILE__, __LINE__); } while (0)

// Example: 2 inputs give 4 rows and mask 0xF. For 6 inputs, 64 rows, a shift by 64 would be
// undefined, so the full mask is taken instead.
std::uint64_t used_bits(int inputs) {
  const int rows = 1 << inputs;
  return rows == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows) - 1;
}
}  // namespace

CDB_LUTMASK CDB_LUTMASK::imask(int inputs, int input) {
  LUTMASK_CHECK(inputs >= 1 && inputs <= k_max_inputs);
  LUTMASK_CHECK(input >= 0 && input < inputs);
  std::uint64_t value = 0;
  // Example: imask(2, 1) sets the bits of rows 2 and 3, giving 0xC.
  for (int row = 0; row < (1 << inputs); ++row)
    if ((row >> input) & 1) value |= std::uint64_t{1} << row;
  return {inputs, value};
}

CDB_LUTMASK CDB_LUTMASK::get_vcc_mask(int inputs) {
  LUTMASK_CHECK(inputs >= 0 && inputs <= k_max_inputs);
  return {inputs, used_bits(inputs)};
}

bool CDB_LUTMASK::output(std::uint64_t inputs) const {
  LUTMASK_CHECK(inputs < (std::uint64_t{1} << m_inputs));
  return (m_value >> inputs) & 1;
}
