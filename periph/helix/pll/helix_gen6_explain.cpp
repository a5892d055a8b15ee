// HELIX_GEN6: explanations of a failed placement, handed to the host in its override
// record (the host posts them).
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"

namespace {

// Number of reference clock input indices, 0 to 3, that is_refclk_link_failure compares against
// the failed link's destination port.
constexpr int k_refclk_inputs = 4;

// The failed link's source and destination, each falling back to the failure's cell.
std::pair<FPP_CELL*, FPP_CELL*> link_ends(const FPP_FAILED_CONSTRAINT& failure) {
  // A null link end is replaced by the failure's own cell, so a failure that names only a cell
  // yields that cell as both source and destination.
  FPP_CELL* src = failure.link_source ? failure.link_source : failure.cell;
  FPP_CELL* dst = failure.link_destination ? failure.link_destination : failure.cell;
  return {src, dst};
}

}  // namespace

// The explanations are tried in this order and a later one replaces an earlier one.
void HELIX_GEN6::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) {
  const FPP_SYMBOL iopll = FPP_SYMBOL::lookup("IOPLL");
  if (iopll == FPP_NULL) LIB_INTERNAL_ERROR("IOPLL != FPP_NULL");
  const FPP_SYMBOL iopll_refclk_pin = FPP_SYMBOL::use("IOPLL_REFCLK_PIN");

  // Fires whenever there are more merge groups than IOPLL locations. For example, 5 groups and 4
  // locations give a message quoting 5 and 4. m_num_merge_groups comes from
  // add_requirements_on_mergeable_cells.
  if (m_num_iopll_locations < m_num_merge_groups)
    helix_set_failure_message(result, helix_msg_more_iopll_merge_groups_than_locations(m_num_merge_groups, m_num_iopll_locations));

  // The bank-count explanation is tried only when the failure is on a refclk link and the
  // shared-refclk explanation posts nothing. It may post nothing either, when there are enough
  // banks.
  if (is_refclk_link_failure(failure) && !explain_shared_refclk(result, failure))
    explain_more_plls_than_io_banks(result);

  // A single unmet IOPLL_REFCLK_PIN requirement on a known cell is checked last, so its message
  // replaces either earlier one.
  if (failure.kind == FPP_FAILED_CONSTRAINT::UNMET_REQUIREMENT && failure.count == 1 &&
      failure.requirement == iopll_refclk_pin && failure.cell)
    helix_set_failure_message(result, helix_msg_refclk_tied_to_nondedicated_pin(failure.cell->user_cname(false)));
}

// True only for a FAILED_LINK whose destination, after the fallback to the failure's cell, is an
// IOPLL and whose destination port is one of that IOPLL's refclk inputs 0 to 3.
bool HELIX_GEN6::is_refclk_link_failure(const FPP_FAILED_CONSTRAINT& failure) const {
  if (failure.kind != FPP_FAILED_CONSTRAINT::FAILED_LINK) return false;
  const auto [src, dst] = link_ends(failure);
  // After the fallback, a failed link with no source or no destination is treated as an internal
  // error rather than as "not a refclk failure".
  if (!(src && dst)) LIB_INTERNAL_ERROR("src && dst");
  const FPP_SYMBOL iopll_type = PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL);
  if (!(dst->type() == iopll_type)) return false;
  for (int i = 0; i < k_refclk_inputs; ++i)
    if (failure.link_destination_port == helix_iport_symbol(iopll_type, k_iport_refclk, i)) return true;
  return false;
}

// Counts the IOPLL cells linked from the failed link's source. For example, one reference clock
// driving 3 IOPLLs gives a message with 3 and the source's user name. Fewer than two IOPLLs, or no
// source, returns false so the caller can try the bank-count explanation.
bool HELIX_GEN6::explain_shared_refclk(FPP_MSG_OVERRIDE& result, const FPP_FAILED_CONSTRAINT& failure) const {
  FPP_CELL* src = link_ends(failure).first;
  if (!src) return false;
  std::vector<FPP_CELL*> ioplls;
  src->get_linked_cells(ioplls, false, true, false, PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL));
  if (ioplls.size() < 2) return false;
  helix_set_failure_message(result, helix_msg_iopll_promote_shared_refclk(static_cast<int>(ioplls.size()), src->user_cname(false)));
  return true;
}

// A bank counts once if any of its m_io_cluster descendants has both a bonded IO pad and an IOPLL
// refclk pin; the break stops the search after the first such cluster.
int HELIX_GEN6::count_io_banks_with_refclk_pins() const {
  const FPP_SYMBOL bonded_io_pad = FPP_SYMBOL::lookup("BONDED_IO_PAD");
  if (bonded_io_pad == FPP_NULL) LIB_INTERNAL_ERROR("BONDED_IO_PAD != FPP_NULL");
  const FPP_SYMBOL io_bank_type_hssi = FPP_SYMBOL::lookup("IO_BANK_TYPE_HSSI");
  if (io_bank_type_hssi == FPP_NULL) LIB_INTERNAL_ERROR("IO_BANK_TYPE_HSSI != FPP_NULL");
  const FPP_SYMBOL io_bank = FPP_SYMBOL::lookup("IO_BANK");
  if (io_bank == FPP_NULL) LIB_INTERNAL_ERROR("IO_BANK != FPP_NULL");
  const FPP_SYMBOL iopll_refclk_pin = FPP_SYMBOL::use("IOPLL_REFCLK_PIN");

  int banks = 0;
  // Without a device the count is 0, so explain_more_plls_than_io_banks then posts whenever there
  // is at least one merge group.
  if (m_fpp_device) {
    for (const FPP_LOCATION* bank : m_fpp_device->get_locations(io_bank)) {
      for (const FPP_LOCATION* cluster : bank->descendants(m_io_cluster)) {
        if (cluster->has_resource(bonded_io_pad) && cluster->has_resource(iopll_refclk_pin)) {
          ++banks;
          break;
        }
      }
    }
  }
  return banks;
}

bool HELIX_GEN6::explain_more_plls_than_io_banks(FPP_MSG_OVERRIDE& result) const {
  const int banks = count_io_banks_with_refclk_pins();
  // For example, 6 merge groups and 4 qualifying banks give a message with 6, 4 and a shortfall of
  // 2. With equal counts, nothing is posted.
  if (banks >= m_num_merge_groups) return false;
  helix_set_failure_message(result, helix_msg_more_plls_than_io_banks(m_num_merge_groups, banks, m_num_merge_groups - banks));
  return true;
}
