/*
 * Ties the DPRIO clock input of modifiable IOPLLs to a constant LCELL when that input is absent or
 * constant without a driver. netlist_legalize_without_design inserts one LCELL per partition,
 * records it in m_partition_lcells, and may add a promotion rule for the DPRIO clock. After
 * placement, post_process_legal_placement groups the IOPLLs still driven by their partition's
 * LCELL by the sector of the spine tap on their DPRIO clock route. It then gives each sector
 * per-partition LCELLs and removes shared LCELLs left without fanout. m_inserted and m_split let
 * each stage succeed at most once, and configuration options can turn either stage off.
 */
#include "periph/helix/pll/helix_lcell.h"

#include <fmt/format.h>

#include "host/device/clk.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cdb_lutmask.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/hdb.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util.h"

namespace {

// Width of the tie-off LUT; the VCC mask and the set mask both use six inputs.
constexpr int k_lut_inputs = 6;
// A suffix keeps names unique: "dprio_tieoff_lutmask0" for the first partition, and
// "dprio_tieoff_lutmask_3_5__0" for the first partition in sector (3, 5).
constexpr const char* k_lcell_name = "dprio_tieoff_lutmask";

// ---- debug lines, one routine per format ----
void debug_creating_lcell(const std::string& partition) {
  helix_debug_line("PLL DPRIO CLK creating LCELL for partition: %s", partition);
}
void debug_tied_off(unsigned iopll, unsigned lcell) {
  helix_debug_line("PLL DPRIO CLK is tied off for PLL: %i; use common LCELL: %u", iopll, lcell);
}
void debug_not_tied_off(unsigned iopll) {
  helix_debug_line("PLL DPRIO CLK is not tied off for PLL: %i; do nothing", iopll);
}
void debug_new_sector_lcell(int first, int second, unsigned iopll, const std::string& partition) {
  helix_debug_line(
      "PLL DPRIO CLK requires new LCELL for sector_coords (%i, %i); basing off of PLL: %u; for partition: %s", first,
      second, iopll, partition);
}
void debug_connecting(unsigned iopll, unsigned lcell, int first, int second) {
  helix_debug_line("PLL DPRIO CLK connecting PLL %u to per-sector LCELL %u for sector_coords (%i, %i)", iopll, lcell,
                   first, second);
}
void debug_found_common(unsigned lcell, unsigned iopll) {
  helix_debug_line("PLL DPRIO CLK found common lcell atom: %u, for PLL: %u", lcell, iopll);
}
void debug_spine_tap(int fanin, int place_block, int top_level) {
  helix_debug_line("PLL DPRIO CLK spine tap fanin_gid: %u, place_block_gid: %u, top_level_place_block_gid: %u", fanin,
                   place_block, top_level);
}

// True as soon as any output term reports fanout; an atom without output terms has none.
bool has_fanout(const CDB_ATOM_NODE* atom) {
  for (const CDB_ATOM_OTERM* term : atom->oterms())
    if (term->has_fanout(1)) return true;
  return false;
}

// The DPRIO clock input term at index 0; callers treat a null result as no such input.
CDB_ATOM_ITERM* dprio_clk(const CDB_ATOM_NODE* iopll) {
  return iopll->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_dprio_clk), 0);
}

}  // namespace

HELIX_LCELL::HELIX_LCELL() = default;
HELIX_LCELL::~HELIX_LCELL() = default;

PCC_MODULE* HELIX::create_lcell_module() { return new HELIX_LCELL(); }

const std::string& HELIX_LCELL::name() const {
  static const std::string name = "HELIX_LCELL";
  return name;
}

// The key of both the shared and the per-sector LCELL maps: IOPLLs with the same short hierarchy
// path share an LCELL.
std::string HELIX_LCELL::partition_of(const CDB_ATOM_NODE* atom) {
  return HDB_INSTANCE_NAME(atom->get_parent_netlist()->get_instance_name()).get_short_hpath(false);
}

// ---- before placement ----------------------------------------------------------------------

bool HELIX_LCELL::netlist_legalize_without_design() {
  // With this option off, neither insertion nor the promotion rule happens; both options default
  // to on.
  if (!cfg_is_on("vxr_pll_insert_dprio_clock_tie_off_lcell", true)) return true;
  // Once insertion succeeds, later calls insert nothing more.
  if (!m_inserted && insert_tie_off_lcells()) m_inserted = true;
  if (cfg_is_on("vxr_pll_insert_dprio_clock_tie_off_lcell_set_global", true)) {
    using row = helix_promotion_rule_row;
    // Any source driving the DPRIO clock of an IOPLL; the option is left unset.
    const row rule{k_helix_any, k_helix_any, k_iport_dprio_clk, DEV_ELEMENT_IOPLL, row::option_unset, false};
    helix_add_promotion_rules(&rule, 1);
  }
  return true;
}

bool HELIX_LCELL::insert_tie_off_lcells() {
  // Suffix counter over partitions: the first LCELL created ends in 0, the next in 1.
  int k = 0;
  for (CDB_ATOM_NODE* iopll : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    if (!iopll->is_modifiable()) continue;
    CDB_ATOM_ITERM* input = dprio_clk(iopll);
    // A real driver is kept. Only an absent input, or a constant without a driver, is tied off.
    if (input && !cdb_is_constant_without_driver(input)) {
      debug_not_tied_off(iopll->get_id());
      continue;
    }
    const std::string partition = partition_of(iopll);
    // A reference into the map: the first IOPLL of a partition creates and stores the LCELL, and
    // later ones reuse it.
    CDB_ATOM_NODE*& lcell = m_partition_lcells[partition];
    if (!lcell) {
      debug_creating_lcell(partition);
      lcell = create_tie_off_lcell(iopll, std::to_string(k++));
    }
    debug_tied_off(iopll->get_id(), lcell->get_id());
    // An existing constant connection is removed before the LCELL output is connected to that
    // input.
    if (input) m_atom_mod_utility.disconnect_iterm(input, false);
    connect_tie_off_lcell(lcell, iopll);
  }
  return true;
}

CDB_ATOM_NODE* HELIX_LCELL::create_tie_off_lcell(CDB_ATOM_NODE* iopll, const std::string& suffix) {
  // The LCELL is created beside the IOPLL, as the LUT variant, named base plus suffix.
  CDB_ATOM_NODE* lcell =
      m_atom_mod_utility.create_atom_beside(CDB_ATOM_TYPE_LCELL, k_lcell_variant_lut, iopll, k_lcell_name + suffix);
  m_atom_mod_utility.set_lut_mask(lcell, CDB_LUTMASK::get_vcc_mask(k_lut_inputs).get_value(), k_lut_inputs);
  return lcell;
}

void HELIX_LCELL::connect_tie_off_lcell(CDB_ATOM_NODE* lcell_atom, CDB_ATOM_NODE* iopll) {
  if (!lcell_atom) LIB_INTERNAL_ERROR("lcell_atom");
  // LUT output 0 must exist before connecting; its absence is an internal error.
  if (!lcell_atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_lut), 0)) LIB_INTERNAL_ERROR("oterm");
  AMM_CONNECTION connection;
  connection.src_atom = lcell_atom;
  connection.oport_type = k_oport_lut;
  connection.src_index = 0;
  connection.dst_atom = iopll;
  connection.iport_type = k_iport_dprio_clk;
  connection.dst_index = 0;
  m_atom_mod_utility.connect(connection);
}

// ---- after placement -----------------------------------------------------------------------

bool HELIX_LCELL::post_process_legal_placement() {
  // Splitting needs both the insertion option and the split option; both default to on.
  const bool split = cfg_is_on("vxr_pll_insert_dprio_clock_tie_off_lcell", true) &&
                     cfg_is_on("vxr_pll_insert_dprio_clock_tie_off_split_lcell", true);
  // m_split stays false while splitting returns false, so a later call retries once every IOPLL
  // has a cell.
  if (split && !m_split && split_tie_off_lcells()) m_split = true;
  return true;
}

bool HELIX_LCELL::split_tie_off_lcells() {
  const std::vector<CDB_ATOM_NODE*> ioplls = helix_design_atoms(m_atom_netlist, cdb_is_iopll);
  // Before every IOPLL has a cell there is nothing placed to split by; a later call tries again.
  for (const CDB_ATOM_NODE* iopll : ioplls)
    if (!m_fpp_design || !m_fpp_design->cell_with_payload(iopll->get_id())) return false;

  // Sectors are visited in map order, so creation order and names repeat from run to run.
  for (const auto& [coords, sector_ioplls] : collect_pll_sectors()) {
    // For sector (3, 5) the suffix is "_3_5"; the first LCELL there becomes
    // "dprio_tieoff_lutmask_3_5__0".
    const std::string suffix = fmt::format("_{}_{}", coords.first, coords.second);
    // A fresh map for each sector: IOPLLs of one partition in one sector share an LCELL, and the
    // same partition in another sector gets another one.
    std::unordered_map<std::string, CDB_ATOM_NODE*> sector_lcells;
    int j = 0;
    for (CDB_ATOM_NODE* iopll : sector_ioplls) {
      const std::string partition = partition_of(iopll);
      CDB_ATOM_NODE*& lcell = sector_lcells[partition];
      if (!lcell) {
        debug_new_sector_lcell(coords.first, coords.second, iopll->get_id(), partition);
        lcell = create_tie_off_lcell(iopll, suffix + "__" + std::to_string(j++));
      }
      debug_connecting(iopll->get_id(), lcell->get_id(), coords.first, coords.second);
      // The IOPLL's DPRIO input moves from the shared LCELL to the sector LCELL.
      if (CDB_ATOM_ITERM* input = dprio_clk(iopll)) m_atom_mod_utility.disconnect_iterm(input, false);
      connect_tie_off_lcell(lcell, iopll);
    }
  }

  // A removed LCELL leaves the map too, so no entry points at a deleted atom.
  for (auto it = m_partition_lcells.begin(); it != m_partition_lcells.end();) {
    CDB_ATOM_NODE* lcell = it->second;
    // A shared LCELL whose IOPLLs all moved has no fanout and is removed. One still driving an
    // IOPLL that was not collected stays in the map.
    if (lcell && !has_fanout(lcell)) {
      m_atom_mod_utility.remove_atom(lcell, 0, 0);
      it = m_partition_lcells.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

HELIX_LCELL::sector_map HELIX_LCELL::collect_pll_sectors() {
  sector_map sectors;
  // Used to find the DPRIO clock routing node of each placed IOPLL.
  const FPP_SYMBOL dprio_clk_port = PCC_TRANSLATOR::get().iport_symbol(k_iport_dprio_clk, 0);
  for (CDB_ATOM_NODE* iopll : helix_design_atoms(m_atom_netlist, cdb_is_iopll)) {
    if (!iopll->is_modifiable()) continue;
    // The atom driving the IOPLL's DPRIO clock, found through its input term.
    const CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_atom_iterm(iopll, k_iport_dprio_clk, 0);
    const auto common = m_partition_lcells.find(partition_of(iopll));
    const CDB_ATOM_NODE* lcell = common == m_partition_lcells.end() ? nullptr : common->second;
    // Only IOPLLs driven by exactly their partition's shared LCELL, with both atoms modifiable
    // LCELLs, are collected. A user driver, or an LCELL of another partition, is skipped.
    if (!driver || !lcell || !cdb_is_lcell(driver) || !cdb_is_lcell(lcell) || !driver->is_modifiable() ||
        !lcell->is_modifiable() || driver->get_id() != lcell->get_id())
      continue;
    debug_found_common(lcell->get_id(), iopll->get_id());
    // From here on, each collected IOPLL must have a placed cell and a routed DPRIO clock link;
    // anything missing is an internal error.
    const FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
    if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell");
    const FPP_LOCATION* pll_loc = pll_cell->location();
    if (!pll_loc) LIB_INTERNAL_ERROR("pll_loc");
    const FPP_RR_NODE* fanin_rr = pll_loc->rr_node(dprio_clk_port);
    if (!fanin_rr) LIB_INTERNAL_ERROR("fanin_rr");
    const FPP_LINK* fanin_link = fpp_get_a_link_routed_through(*m_fpp_design, fanin_rr);
    if (!fanin_link) LIB_INTERNAL_ERROR("fanin_link");
    // The full route of one link through the DPRIO clock node; an empty route is an internal
    // error.
    const std::vector<FPP_RR_NODE*> fanin_rrs = fpp_get_route(fanin_link);
    if (fanin_rrs.empty()) LIB_INTERNAL_ERROR("fanin_rrs.size() > 0");
    const std::optional<sector> coords = sector_of_route(fanin_rrs);
    // A route with no spine tap leaves the IOPLL without a sector, which is an internal error.
    if (!coords) LIB_INTERNAL_ERROR_FMT("Could not find sector coords for PLL atom: %u", iopll->get_id());
    sectors[*coords].push_back(iopll);
  }
  return sectors;
}

std::optional<HELIX_LCELL::sector> HELIX_LCELL::sector_of_route(const std::vector<FPP_RR_NODE*>& nodes) const {
  if (!m_route_info) LIB_INTERNAL_ERROR("m_route_info != NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  // Walks from the last node backwards, so the spine tap nearest the end of the route decides the
  // sector.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const int fanin_gid = PCC::gid_from_rr_node(*it);
    // Nodes lacking a global ID, a place block or a top-level place block are skipped, not treated
    // as errors.
    if (fanin_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int place_block_gid = m_route_info->get_blc_place_block_gid(fanin_gid);
    if (place_block_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int top_level_gid = m_place_info->top_level_place_block(place_block_gid);
    if (top_level_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const DEV_PLACE_BLOCK* top_level_place_block = m_place_info->place_block(top_level_gid);
    if (!top_level_place_block) LIB_INTERNAL_ERROR("top_level_place_block");
    // Only a top-level spine tap block decides the sector; other blocks are passed over.
    if (top_level_place_block->element != DEV_ELEMENT_SPINE_TAP) continue;

    debug_spine_tap(fanin_gid, place_block_gid, top_level_gid);
    const DYGR_ROUTE_ELEMENT* re_elem = m_route_info->get_route_element(fanin_gid);
    if (!re_elem) LIB_INTERNAL_ERROR("re_elem");
    // The first spine tap found ends the walk: the current device's clock block database maps the
    // route element's (x, y) to its sector.
    const CLK::BLOCK_DB* clk_block_db_ptr = CLK::obtain_block_db(DMGR_UTILITY::get_current_device(), false);
    if (!clk_block_db_ptr) LIB_INTERNAL_ERROR("clk_block_db_ptr");
    return clk_block_db_ptr->get_sector_containing_device_coord(re_elem->get_x(), re_elem->get_y(), true);
  }
  return std::nullopt;
}
