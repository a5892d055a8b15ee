// HELIX_GEN8 after the placer: explanations of a failed placement, and the site numbers
// of a legal one.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "host/netlist/cut_atom_util.h"
#include "periph/helix/pll/helix_gen8.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/swap_location_pairs.h"

namespace {

// Site numbers in a row start here and grow by k_site_number_step: 13, 29, 45 and so on.
constexpr int k_first_site_number = 13;
constexpr int k_site_number_step = 16;
// Used by explain_more_plls_than_io_banks.
constexpr int k_plls_per_io_bank = 3;

}  // namespace

void HELIX_GEN8::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) {
  const FPP_SYMBOL iopll = FPP_SYMBOL::lookup("IOPLL");
  if (iopll == FPP_NULL) LIB_INTERNAL_ERROR("IOPLL != FPP_NULL");
  const FPP_SYMBOL iopll_refclk_pin = FPP_SYMBOL::use("IOPLL_REFCLK_PIN");

  // A refclk link failure that explain_shared_refclk does not explain is blamed on merge groups
  // outnumbering three per refclk IO bank, when they do.
  if (is_refclk_link_failure(failure) && !explain_shared_refclk(result, failure)) {
    MSG_E* message = nullptr;
    if (explain_more_plls_than_io_banks(message)) helix_set_failure_message(result, message);
  }

  // The remaining messages need an unmet requirement that involves exactly one cell.
  if (!(failure.kind == FPP_FAILED_CONSTRAINT::UNMET_REQUIREMENT && failure.count == 1 && failure.cell)) return;
  if (failure.requirement == iopll_refclk_pin) {
    helix_set_failure_message(result, helix_msg_refclk_tied_to_nondedicated_pin_gui(failure.cell->user_cname(false)));
  } else if (failure.requirement == NORMAL_SS_FEEDBACK && failure.location_count() == 1 && failure.locations[0]) {
    helix_set_failure_message(result, helix_msg_unavailable_iopll_feature_at_location(
        failure.cell->user_cname(false), failure.locations[0]->cname(), "Normal or Source Synchronous Compensation"));
  }
}

bool HELIX_GEN8::explain_more_plls_than_io_banks(MSG_E*& out) const {
  // For example, 2 IO banks with refclk pins give a capacity of 6, and 8 merge groups then yield a
  // message with 8, 6 and 2.
  const int capacity = k_plls_per_io_bank * count_io_banks_with_refclk_pins();
  if (m_num_merge_groups <= capacity) return false;
  out = helix_msg_more_plls_than_io_banks(m_num_merge_groups, capacity, m_num_merge_groups - capacity);
  return true;
}

bool HELIX_GEN8::post_process_legal_placement() {
  helix_profile_bin bin("HELIX_GEN8::post_process_legal_placement");
  // set_zdb_feedback_inputs runs both before and after numbering, and each step runs even after an
  // earlier one fails.
  bool ok = set_zdb_feedback_inputs();
  ok = number_iopll_sites() && ok;
  ok = set_zdb_feedback_inputs() && ok;
  ok = merge_plls() && ok;
  return input_rotators_done() && ok;
}

namespace {
// The atom of the one cell placed at the site, or null when none is.
CDB_ATOM_NODE* placed_iopll(const FPP_LOCATION* site) {
  const std::vector<FPP_CELL*>& cell_list = site->cells();
  // A site holding more than one cell is an internal error.
  if (!(cell_list.size() <= 1)) LIB_INTERNAL_ERROR("cell_list.size() <= 1");
  if (cell_list.empty()) return nullptr;
  CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(cell_list.front()->payload());
  if (!atom) LIB_INTERNAL_ERROR("iopll_atom != NULL");
  return atom;
}
}  // namespace

bool HELIX_GEN8::number_iopll_sites() {
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  const auto block_of = [this](const FPP_LOCATION* site) {
    const DEV_PLACE_BLOCK* block = m_place_info->place_block(get_gid_from_fpp_location(site));
    if (!block) LIB_INTERNAL_ERROR("place_block != NULL");
    return block;
  };
  bool ok = true;
  std::map<std::int16_t, std::vector<FPP_LOCATION*>> rows;
  for (FPP_LOCATION* site : m_fpp_device->get_locations(PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL))) {
    const DEV_PLACE_BLOCK* block = block_of(site);
    const int impl = block->phys_impl ? block->phys_impl->base : 0;
    // Placed FBR PLLs get site number 0; only IO-bank sites are numbered by position.
    if (impl == k_phys_impl_fbrpll) {
      if (CDB_ATOM_NODE* atom = placed_iopll(site))
        ok = CUT_ATOM_SAFE_SET::safe_set_int_data(atom, k_attr_site_number, 0, false) && ok;
    } else {
      // Rows are keyed by y in a std::map, so they are visited from the lowest y upward.
      rows[static_cast<std::int16_t>(block->y)].push_back(site);
    }
  }
  if (rows.empty()) return ok;
  const std::int16_t y0 = rows.begin()->first;
  for (const auto& [y, row] : rows) {
    std::vector<FPP_LOCATION*> sorted = row;
    // Sorted by x; the sort is stable, so sites with equal x keep their device order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const FPP_LOCATION* a, const FPP_LOCATION* b) { return block_of(a)->x < block_of(b)->x; });
    // Every row above the lowest one gets the pair swap.
    swap_location_pairs(sorted, y > y0);
    // An empty site still takes its number, so numbers stay tied to positions.
    int n = k_first_site_number;
    for (const FPP_LOCATION* site : sorted) {
      if (CDB_ATOM_NODE* atom = placed_iopll(site))
        ok = CUT_ATOM_SAFE_SET::safe_set_int_data(atom, k_attr_site_number, n, true) && ok;
      // A row of three sites with an empty middle site writes 13 and 45.
      n += k_site_number_step;
    }
  }
  return ok;
}
