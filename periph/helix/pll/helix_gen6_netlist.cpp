// HELIX_GEN6's netlist checks before placement, and the wire LUTs it can put on output
// clocks that drive output buffers.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cdb_lutmask.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/hdb.h"
#include "host/periphery/amm.h"
#include "host/runtime/cfg.h"
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_netlist.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"

namespace {

// Number of phout output indices, 0 to 7, that connected_output_terms inspects.
constexpr int k_further_width = 8;
// The wire LUT: an LCELL whose output 9 passes its input 12 through.
constexpr int k_wire_lut_inputs = 6;

void debug_no_outclk_count(const std::string& pll) {
  helix_debug_line("No output clock count on %s: no wire LUTs inserted", pll);
}

// Takes ownership of a heap-allocated message, posts it, and deletes it on return, even if post
// throws.
template <class MSG>
void post(MSG* message) {
  std::unique_ptr<MSG> owned(message);
  owned->post();
}

// A reference clock source counts as a clock source if it is an IOPLL, a PLL, a refclk input or an
// IO input buffer; anything else fails check_refclk_driver.
bool driven_by_clock_source(const CDB_ATOM_NODE* source) {
  return cdb_is_iopll(source) || cdb_is_pll(source) || cdb_is_refclk_input(source) || cdb_is_io_ibuf(source);
}

}  // namespace

// ---- checks --------------------------------------------------------------------------------

bool HELIX_GEN6::netlist_read_assignments() {
  // Every IOPLL is checked, so every message gets posted, but one failure makes the result false.
  helix_profile_bin bin("HELIX_GEN6::netlist_read_assignments");
  bool result = true;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    CDB_ATOM_NODE* source = refclk_source_atom(atom);
    // A failed refclk driver or own-outclk check skips the remaining checks for that IOPLL.
    if (!check_refclk_driver(atom, source)) {
      result = false;
      continue;
    }
    if (!check_not_own_refclk(atom, source)) {
      result = false;
      continue;
    }
    // Short-circuit: when the output check fails, the cascade chain length check is not run for
    // that atom.
    if (!check_outputs_used(atom) || !helix_check_cascade_chain_length(atom)) result = false;
  }
  // Wire LUTs are inserted whenever the switch is on (off by default), even if a check above
  // failed.
  if (cfg_is_on("helix_insert_wireluts_on_outclks", false)) insert_wireluts_on_outclks();
  return result;
}

// Follows refclk 0 first and falls back to core_refclk 0 only when refclk yields no atom; returns
// null when neither input leads to an atom.
CDB_ATOM_NODE* HELIX_GEN6::refclk_source_atom(const CDB_ATOM_NODE* iopll) {
  CDB_ATOM_NODE* source = nullptr;
  if (iopll->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_refclk), 0))
    source = CUT_ATOM_UTIL::get_atom_via_atom_iterm(iopll, k_iport_refclk, 0, false, nullptr, 1);
  if (!source && iopll->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_core_refclk), 0))
    source = CUT_ATOM_UTIL::get_atom_via_atom_iterm(iopll, k_iport_core_refclk, 0, false, nullptr, 1);
  return source;
}

bool HELIX_GEN6::check_refclk_driver(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* source) {
  // With the connectivity checks switched off, or with no source found, the driver check passes.
  if (!cfg_is_on("pll_enable_refclk_connectivity_checks")) return true;
  if (!source || driven_by_clock_source(source)) return true;
  helix_debug_driven_by_coreclk(iopll->get_id(), source->get_string_hpath(), source->get_id());
  // Suppressed, the warning is silent; the check fails all the same.
  post(helix_msg_iopll_driven_by_core_refclk(iopll->get_string_hpath()));
  return false;
}

bool HELIX_GEN6::check_not_own_refclk(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* source) {
  return helix_check_driven_by_own_outclks(iopll, source);
}

bool HELIX_GEN6::check_outputs_used(const CDB_ATOM_NODE* iopll) {
  return helix_check_outputs_connected(iopll, connected_output_terms);
}

// Collects connected outputs in this fixed order: output clocks, phout 0 to 7, then LVDS clock,
// loaden and extclk interleaved for indices 0 and 1, then cascade 0. It is passed to
// helix_check_outputs_connected as a callback.
std::vector<CDB_ATOM_OTERM*> HELIX_GEN6::connected_output_terms(const CDB_ATOM_NODE* iopll) {
  std::vector<CDB_ATOM_OTERM*> out;
  const auto keep = [&](int port, int index) {
    CDB_ATOM_OTERM* term = iopll->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
    if (term && cdb_is_connected(term, 1)) out.push_back(term);
  };
  for (int i = 0; i < k_outclk_width; ++i) keep(k_oport_outclk, i);
  for (int i = 0; i < k_further_width; ++i) keep(k_oport_phout, i);
  for (int j = 0; j < 2; ++j) {
    keep(k_oport_lvds_clk, j);
    keep(k_oport_loaden, j);
    keep(k_oport_extclk, j);
  }
  keep(k_oport_cascade, 0);
  return out;
}

// ---- wire LUTs -----------------------------------------------------------------------------

void HELIX_GEN6::insert_wireluts_on_outclks() {
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) helix_insert_wireluts_on_pll_outclks(m_atom_mod_utility, atom);
}

void HELIX_GEN6::insert_wire_lut(int number, CDB_ATOM_OTERM* outclk, CDB_ATOM_ITERM* iterm) {
  helix_insert_wire_lut(m_atom_mod_utility, number, outclk, iterm);
}

// Without the output clock count attribute, nothing is inserted and 0 is returned.
int helix_insert_wireluts_on_pll_outclks(AMM_ATOM_MOD_UTILITY& utility, CDB_ATOM_NODE* pll) {
  std::int64_t count = 0;
  if (!cga_current_interface()->get_int_data(pll, k_attr_outclk_count, &count)) {
    debug_no_outclk_count(pll->get_string_hpath());
    return 0;
  }
  // The output clocks below the count that exist, in index order (a count far beyond
  // the atom's outputs costs nothing).
  std::vector<CDB_ATOM_OTERM*> outclks;
  // oterms() order is not relied on: terms are filtered by index against the count and then
  // sorted. For example, a count of 3 keeps existing output clocks 0, 1 and 2 in that order.
  for (CDB_ATOM_OTERM* term : pll->oterms())
    if (term->get_port_type() == k_oport_outclk && term->get_port_index() >= 0 && term->get_port_index() < count)
      outclks.push_back(term);
  std::sort(outclks.begin(), outclks.end(), [](const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) {
    return a->get_port_index() < b->get_port_index();
  });
  // n runs across all output clocks. If output clock 0 drives two buffers and output clock 2
  // drives one, the LUTs are lcell_0, lcell_1 and lcell_2.
  int n = 0;
  for (CDB_ATOM_OTERM* outclk : outclks) {
    if (!cdb_is_connected(outclk, 1)) continue;
    // Taken whole first: each insertion edits this fan-out.
    std::vector<CDB_ATOM_ITERM*> buffers;
    for (CDB_ATOM_ITERM* term : outclk->get_fanout_iterms(1)) {
      if (!term) LIB_INTERNAL_ERROR("destination_iterm != nullptr");
      const CDB_ATOM_NODE* dest_node = term->get_atom();
      if (!dest_node) LIB_INTERNAL_ERROR("dest_node != nullptr");
      if (cdb_is_io_obuf(dest_node)) buffers.push_back(term);
    }
    // Each buffer input gathered above gets its own LUT, numbered by the running n.
    for (CDB_ATOM_ITERM* term : buffers) helix_insert_wire_lut(utility, n++, outclk, term);
  }
  return n;
}

void helix_insert_wire_lut(AMM_ATOM_MOD_UTILITY& utility, int number, CDB_ATOM_OTERM* outclk,
                           CDB_ATOM_ITERM* iterm) {
  // Preconditions: both terms exist, and the destination is an output buffer.
  if (!outclk) LIB_INTERNAL_ERROR("outclk != nullptr");
  if (!iterm) LIB_INTERNAL_ERROR("destination_iterm != nullptr");
  CDB_ATOM_NODE* dest_node = iterm->get_atom();
  if (!dest_node) LIB_INTERNAL_ERROR("dest_node != nullptr");
  if (!cdb_is_io_obuf(dest_node)) LIB_INTERNAL_ERROR("dest_node->is_io_obuf()");

  // The name is synthesized from the output clock's instance name with the suffix lcell_<number>,
  // so distinct numbers keep LUTs on the same clock apart.
  const std::string name = HDB_INSTANCE_NAME::create_synthesized_name(
      hdb_oterm_instance_name(outclk), "lcell_" + std::to_string(number), 0, true, nullptr);
  // The LUT is created in the buffer's netlist, not the PLL's.
  CDB_ATOM_NODE* lut =
      utility.create_atom(CDB_ATOM_TYPE_LCELL, k_lcell_variant_lut, name, dest_node->get_parent_netlist());
  // The mask is CDB_LUTMASK::imask for input 0 of six inputs, matching the single connection made
  // to LUT input 0 below.
  utility.set_lut_mask(lut, CDB_LUTMASK::imask(k_wire_lut_inputs, 0).get_value(), k_wire_lut_inputs);
  // The LUT takes over the input it was put in front of (normally the buffer's data
  // input 9[0]), so no other input of the buffer loses its driver.
  const int buffer_port = iterm->get_port_type();
  const int buffer_index = iterm->get_port_index();
  // The buffer input is freed before reconnecting so that afterward the LUT is its only driver;
  // its port and index were saved above to reconnect the same slot.
  utility.disconnect_iterm(iterm, false);
  // Output clock, at its own atom, port and index, into LUT input index 0.
  AMM_CONNECTION into_lut;
  into_lut.src_atom = outclk->get_atom();
  into_lut.oport_type = outclk->get_port_type();
  into_lut.src_index = outclk->get_port_index();
  into_lut.dst_atom = lut;
  into_lut.iport_type = k_iport_lut;
  into_lut.dst_index = 0;
  utility.connect(into_lut);
  // LUT output 0 into the buffer input slot saved above.
  AMM_CONNECTION into_buffer;
  into_buffer.src_atom = lut;
  into_buffer.oport_type = k_oport_lut;
  into_buffer.src_index = 0;
  into_buffer.dst_atom = dest_node;
  into_buffer.iport_type = buffer_port;
  into_buffer.dst_index = buffer_index;
  utility.connect(into_buffer);
}
