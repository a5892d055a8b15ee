/*
 * Implements the generation-7 IOPLL placement module on top of the generation-6 one. The
 * constructor sets the output-port rotation flags from settings, and create_gen7_module registers
 * the single live instance in s_helix_gen7, which the destructor clears. Before placement,
 * netlist_read_assignments runs a chain of legality checks on each IOPLL, including the two static
 * checks defined here. While the design is built, refclk inputs get an extra core-routing
 * restriction. After a legal placement, the VCO frequency bands are written to every placed IOPLL
 * before the PLLs are merged.
 */
#include "periph/helix/pll/helix_gen7.h"
#include "periph/helix/helix_host_numbers.h"

#include <cstdint>
#include <string>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/helix_util_legality.h"

// Set only by create_gen7_module and cleared by the destructor of the object it points to.
HELIX_GEN7* s_helix_gen7 = nullptr;

namespace {

// Debug output only; the caller then treats the PLL as passing the check.
void debug_no_clock_to_compensate(const std::string& pll) {
  helix_debug_line("No clock_to_compensate index on %s: its output is not checked", pll);
}

}  // namespace

// ---- frame ---------------------------------------------------------------------------------

HELIX_GEN7::HELIX_GEN7() { apply_rotation_settings(); }

// Clears the global only when it points at this object, so destroying another instance leaves it
// intact.
HELIX_GEN7::~HELIX_GEN7() {
  if (s_helix_gen7 == this) s_helix_gen7 = nullptr;
}

void HELIX_GEN7::apply_rotation_settings() {
  const bool other_output_ports = cfg_is_on("helix_disable_oport_rotation");
  const bool outclk_counters = !cfg_is_on("helix_enable_outclk_oport_rotation");
  // The two flags read their settings in opposite senses. The first argument, for outclk counters,
  // is true unless helix_enable_outclk_oport_rotation is on. The second is true only when
  // helix_disable_oport_rotation is on.
  set_disable_oport_rotation(outclk_counters, other_output_ports);
}

PCC_MODULE* HELIX::create_gen7_module() {
  // Creating a second instance while one is live is an internal error; the message text names the
  // condition that must hold.
  if (s_helix_gen7) LIB_INTERNAL_ERROR("s_helix_gen7 == NULL");
  s_helix_gen7 = new HELIX_GEN7();
  return s_helix_gen7;
}

bool HELIX_GEN7::is_required() {
  // Required when the environment asks for all modules; otherwise only when the netlist has at
  // least one IOPLL, refclk-input or PLL atom. With no netlist the module is not required.
  if (PCC_ENV::get().require_all_modules()) return true;
  if (!m_atom_netlist) return false;
  for (const CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist))
    if (cdb_is_iopll(atom) || cdb_is_refclk_input(atom) || cdb_is_pll(atom)) return true;
  return false;
}

bool HELIX_GEN7::netlist_legalize_without_design() {
  (void)HELIX_GEN6::netlist_legalize_without_design();
  return true;
}

// ---- netlist checks ------------------------------------------------------------------------

bool HELIX_GEN7::netlist_read_assignments() {
  helix_profile_bin bin("HELIX_GEN7::netlist_read_assignments");
  bool result = true;
  if (m_atom_netlist) {
    for (CDB_ATOM_NODE* iopll : cdb_netlist_atoms(m_atom_netlist)) {
      if (!cdb_is_iopll(iopll)) continue;
      const CDB_ATOM_NODE* source = refclk_source_atom(iopll);
      // The checks are joined with &&, so for each IOPLL they stop at the first failure and only
      // that failure's message is posted. The loop still goes on, so every IOPLL is checked.
      const bool legal = check_refclk_driver(iopll, source) && check_not_own_refclk(iopll, source) &&
                         helix_check_driven_by_oscillator(iopll, source) && check_outputs_used(iopll) &&
                         check_clock_to_compensate(iopll) && helix_check_cascade_chain_length(iopll) &&
                         check_extclk_io_standard(iopll, 0) && check_extclk_io_standard(iopll, 1);
      if (!legal) result = false;
    }
  }
  // Off unless the setting is turned on, and runs whether or not any check failed.
  if (cfg_is_on("helix_insert_wireluts_on_outclks", false)) insert_wireluts_on_outclks();
  return result;
}

bool HELIX_GEN7::check_clock_to_compensate(const CDB_ATOM_NODE* iopll) {
  // This setting turns the whole check off.
  if (cfg_is_on("pll_disable_compensation_settings_checks")) return true;
  int feedback = 0;
  // The feedback enum must be readable; failing to read it is an internal error.
  if (!cga_current_interface()->get_enum_data(iopll, CGA_ENUM_IOPLL_FEEDBACK, &feedback))
    LIB_INTERNAL_ERROR("success");
  // Every other feedback mode passes without looking at the outputs.
  if (feedback != k_feedback_normal && feedback != k_feedback_source_sync) return true;
  std::int64_t index = 0;
  // An IOPLL with no clock_to_compensate attribute passes after a debug line.
  if (!cga_current_interface()->get_int_data(iopll, k_attr_clock_to_compensate, &index)) {
    debug_no_clock_to_compensate(iopll->get_string_hpath());
    return true;
  }
  // The host keeps the index in 16 bits.
  const CDB_ATOM_OTERM* term = iopll->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_outclk),
                                                              static_cast<std::uint16_t>(index));
  // A missing outclk term at that index also passes; only an existing term without fanout fails.
  if (!term || term->has_fanout(1)) return true;
  helix_report_unconnected_compensation_clock(iopll, term);
  return false;
}

bool HELIX_GEN7::check_extclk_io_standard(const CDB_ATOM_NODE* iopll, int index) {
  if (!iopll) LIB_INTERNAL_ERROR("atom!=nullptr");
  // With no atom on extclk output `index` there is nothing to check.
  const CDB_ATOM_NODE* obuf = CUT_ATOM_UTIL::get_atom_via_atom_oterm(iopll, k_oport_extclk, index);
  if (!obuf) return true;
  if (!cdb_is_io_obuf(obuf)) {
    // Any driven atom other than an output buffer or a pseudo-differential output passes.
    if (!cdb_is_pseudo_diff_out(obuf)) return true;
    const CDB_ATOM_NODE* pseudo_diff = obuf;
    int extclk_oterm = k_oport_buffer_data;
    // The pseudo-differential atom is left through its buffer-data output when it has one, else
    // through its complement output. Having neither is an internal error.
    if (!pseudo_diff->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(extclk_oterm), 0)) extclk_oterm = k_oport_complement;
    if (!pseudo_diff->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(extclk_oterm), 0)) LIB_INTERNAL_ERROR("extclk_oterm");
    // Follows that output to an output buffer's data input; whatever it reaches must be an output
    // buffer.
    obuf = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(pseudo_diff, extclk_oterm, k_iport_obuf_data);
    if (!cdb_is_io_obuf(obuf)) LIB_INTERNAL_ERROR("obuf->is_io_obuf()");
  }
  const CDB_ATOM_NODE* pad_atom = CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(obuf, k_oport_buffer_data, k_iport_pad);
  // An output buffer that drives no pad passes; otherwise the answer is whether the pad's IO
  // standard is supported.
  if (!pad_atom) return true;
  if (!cdb_is_io_pad(pad_atom)) LIB_INTERNAL_ERROR("pad_atom->is_io_pad()");
  return helix_pad_io_standard_supported(pad_atom);
}

// ---- design model --------------------------------------------------------------------------

void HELIX_GEN7::connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index) {
  // Links first, then adds the restriction that applies when the IOPLL's feedback enum is core
  // routing.
  connect_refclk_link(iopll, refclk_index);
  restrict_refclk_to_core_routing(iopll, refclk_index, CGA_ENUM_IOPLL_FEEDBACK, k_feedback_core_routing);
}

// ---- after placement -----------------------------------------------------------------------

bool HELIX_GEN7::post_process_legal_placement() {
  helix_profile_bin bin("HELIX_GEN7::post_process_legal_placement");
  // Each step is called on the left of `&& ok`, so a failed step does not stop later ones, and
  // merge_plls always runs.
  bool ok = post_placement_steps_before_merge();
  // On by default.
  if (cfg_is_on("set_pll_vco_frequency_in_fpp", true)) ok = set_vco_frequency_bands() && ok;
  return merge_plls() && ok;
}

bool HELIX_GEN7::set_vco_frequency_bands() {
  // Both names come from the same setting: a value "V" gives "PLL_FREQ_CLK0_V" and
  // "PLL_FREQ_CLK1_V". Unless both names translate, both bands keep the default, so one band is
  // never set alone.
  const std::string v = cfg_get_value("pll_vco_frequency_in_fpp");
  int band0 = k_vco_band_default;
  int band1 = k_vco_band_default;
  if (!v.empty()) {
    CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM named0{};
    CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM named1{};
    if (CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM>::name_to_enum("PLL_FREQ_CLK0_" + v, &named0) &&
        CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM>::name_to_enum("PLL_FREQ_CLK1_" + v, &named1)) {
      band0 = named0;
      band1 = named1;
    }
  }
  // Without a device model nothing is placed, which counts as success.
  if (!m_fpp_device) return true;
  bool ok = true;
  for (FPP_LOCATION* site : m_fpp_device->get_locations(PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL))) {
    for (FPP_CELL* cell : site->cells()) {
      // Every cell placed at an IOPLL location must map back to an atom.
      CDB_ATOM_NODE* iopll_atom = PERIPH_FLOW_ENV::get().find_atom(cell->payload());
      if (!iopll_atom) LIB_INTERNAL_ERROR("iopll_atom != NULL");
      // A failed write makes the result false, but the remaining writes still happen.
      ok = CUT_ATOM_SAFE_SET::safe_set_enum_data(iopll_atom, k_enum_vco_band[0], band0, true) && ok;
      ok = CUT_ATOM_SAFE_SET::safe_set_enum_data(iopll_atom, k_enum_vco_band[1], band1, true) && ok;
    }
  }
  return ok;
}
