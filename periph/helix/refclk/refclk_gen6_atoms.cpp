// Which IO PLLs need a refclk network, the refclk input atoms in front of them, and the
// checks of their sources.
#include <algorithm>
#include <string>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/refclk/refclk_gen6.h"

using namespace refclk_numbers;

namespace {

constexpr int k_lvds_check_families[] = {15, 54};

// The kind of atom the PLL modules accept as a dedicated refclk driver besides an input
// buffer (a refclk input is tested on its own).
bool dedicated_clock_source(const CDB_ATOM_NODE* atom) {
  // Ruling out input buffers and refclk inputs leaves only the other dedicated drivers, which the
  // callers test apart from those two kinds.
  return cdb_is_dedicated_refclk_driver(atom) && !cdb_is_io_ibuf(atom) && !cdb_is_refclk_input(atom);
}

CDB_ATOM_NODE* refclk_input_driver(const CDB_ATOM_NODE* pll) {
  // A PLL's reference clock arrives on index 0 of its cascade input port, so that port's driver is
  // its refclk source.
  return CUT_ATOM_UTIL::get_atom_via_atom_iterm(pll, k_iport_cascade, 0);
}

void require_pll(const CDB_ATOM_NODE* atom) {
  if (!atom) LIB_INTERNAL_ERROR("pll_atom");
  if (!cdb_is_iopll(atom)) LIB_INTERNAL_ERROR("pll_atom->is_iopll()");
}

}  // namespace

// True only when at least one load on phase output 0 is a tile controller and the refclk comes
// from none of a refclk input, another dedicated driver or the core refclk input. Example: a PLL
// whose phase output drives a tile controller and whose cascade input comes from a core atom, with
// nothing on the core refclk input, returns true.
bool REFCLK_INPUT_GEN6::needs_refclk_for_tile_ctrl(const CDB_ATOM_NODE* pll_atom) {
  require_pll(pll_atom);
  const std::vector<CDB_ATOM_NODE*> phase_loads = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(pll_atom, k_oport_phout, 0);
  if (std::none_of(phase_loads.begin(), phase_loads.end(), cdb_is_tile_ctrl)) return false;
  const CDB_ATOM_NODE* driver = refclk_input_driver(pll_atom);
  return !cdb_is_refclk_input(driver) && !dedicated_clock_source(driver) &&
         !CUT_ATOM_UTIL::get_atom_via_atom_iterm(pll_atom, k_iport_core_refclk, 0);
}

bool REFCLK_INPUT_GEN6::refclk_from_cascade(const CDB_ATOM_NODE* pll_atom) {
  require_pll(pll_atom);
  const CDB_ATOM_ITERM* term = pll_atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_cascade), 0);
  if (!term) return false;
  const CDB_ATOM_OTERM* source = term->get_source(1);
  const CDB_ATOM_NODE* driver = source ? source->get_atom() : nullptr;
  // A refclk input in front of the PLL means the cascade already has its atom, so the PLL needs no
  // new one.
  if (cdb_is_refclk_input(driver)) return false;
  return source && source->get_port_type() == k_oport_cascade && cdb_is_iopll(driver);
}

bool REFCLK_INPUT_GEN6::pll_feeds_lvds(const CDB_ATOM_NODE* iopll_atom) {
  if (!iopll_atom) LIB_INTERNAL_ERROR("iopll_atom");
  if (!cdb_is_iopll(iopll_atom)) LIB_INTERNAL_ERROR("iopll_atom->is_iopll()");
  // Loads on both indices 0 and 1 of the LVDS clock port are gathered; one serdes load whose side
  // output drives an atom is enough.
  std::vector<CDB_ATOM_NODE*> clocked = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(iopll_atom, k_oport_lvds_clk, 0);
  const std::vector<CDB_ATOM_NODE*> second = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(iopll_atom, k_oport_lvds_clk, 1);
  clocked.insert(clocked.end(), second.begin(), second.end());
  return std::any_of(clocked.begin(), clocked.end(), [](const CDB_ATOM_NODE* atom) {
    return cdb_is_lvds_serdes(atom) && CUT_ATOM_UTIL::get_atom_via_atom_oterm(atom, k_oport_lvds_side, 0);
  });
}

bool REFCLK_INPUT_GEN6::is_required() {
  // Without a netlist the module is never needed; with one, the first refclk input or first PLL
  // needing a refclk ends the scan.
  if (!m_atom_netlist) return false;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (cdb_is_refclk_input(atom)) return true;
    if (cdb_is_iopll(atom) && (needs_refclk_for_tile_ctrl(atom) || refclk_from_cascade(atom))) return true;
  }
  return false;
}

void REFCLK_INPUT_GEN6::collect_refclk_atoms() {
  m_refclk_pll_ids.clear();
  m_refclk_kind_map.clear();
  if (m_atom_netlist) {
    for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
      if (cdb_is_refclk_input(atom)) {
        // Only the first matching name while the state is still unknown sets 1, so one duplicate
        // marks the whole netlist.
        if (m_previously_rewired == 2 && atom->get_string_hpath().find("~refclk_Duplicate") != std::string::npos)
          m_previously_rewired = 1;
        // Existing refclk inputs get their kind now; PLLs that still need one are listed for
        // insert_refclk_atoms.
        m_refclk_kind_map[atom->get_id()] = refclk_kind_of(atom);
      } else if (cdb_is_iopll(atom) && (needs_refclk_for_tile_ctrl(atom) || refclk_from_cascade(atom))) {
        m_refclk_pll_ids.push_back(atom->get_id());
      }
    }
  }
  // No duplicate found gives 0, and the force setting also turns a found duplicate into 0.
  if (m_previously_rewired == 2 || refclk_force_disable_previously_rewired()) m_previously_rewired = 0;
}

CDB_ATOM_NODE* REFCLK_INPUT_GEN6::first_fanout_atom(const CDB_ATOM_NODE* refclk_atom, int kind) {
  if (!(refclk_atom && cdb_is_refclk_input(refclk_atom)))
    LIB_INTERNAL_ERROR("refclk_atom && refclk_atom->is_refclk_input()");
  // Index count comes from the refclk cell type, and the lowest index with a load wins.
  const int indices = CUT_ATOM_UTIL::get_port_size(k_cell_type_refclk, kind);
  for (int index = 0; index < indices; ++index)
    if (CDB_ATOM_NODE* atom = CUT_ATOM_UTIL::get_atom_via_atom_oterm(refclk_atom, kind, index)) return atom;
  return nullptr;
}

namespace {
// Walks a refclk chain one way (through the first fan-out of `kind`) to the atom that an
// IO PLL drives or that drives an IO PLL; null when the chain ends first.
CDB_ATOM_NODE* pll_along_chain(CDB_ATOM_NODE* current, int kind) {
  for (int iteration = 1; current; ++iteration) {
    // At most 15 atoms are visited; a sixteenth step is an internal error instead of an endless
    // loop.
    if (iteration > k_max_chain_steps) LIB_INTERNAL_ERROR("Cannot find a refclk_input atom connected to a PLL!");
    // A PLL feeding this atom's cascade input is preferred over one this atom's clkout drives.
    CDB_ATOM_NODE* pll = CUT_ATOM_UTIL::get_atom_via_atom_iterm(current, k_iport_cascade, 0);
    if (!pll) pll = CUT_ATOM_UTIL::get_atom_via_atom_oterm(current, k_oport_clkout, 0);
    if (pll) return pll;
    current = REFCLK_INPUT_GEN6::first_fanout_atom(current, kind);
  }
  return nullptr;
}
}  // namespace

int REFCLK_INPUT_GEN6::refclk_kind_of(CDB_ATOM_NODE* refclk_atom) const {
  CDB_ATOM_NODE* pll = nullptr;
  if (!refclk_zipper_family(m_family)) {
    // Rowless families walk up from the atom itself, which also checks the atom's own PLL links.
    pll = pll_along_chain(refclk_atom, k_oport_up_out);
    if (!pll) {
      // The down walk starts one atom below, since the up walk has already checked the atom
      // itself.
      pll = pll_along_chain(first_fanout_atom(refclk_atom, k_oport_down_out), k_oport_down_out);
      if (!pll) LIB_INTERNAL_ERROR("Cannot find PLL atom connected to refclk_input");
    }
  } else {
    const std::vector<CDB_ATOM_NODE*> upstream = refclk_numbered_plls(refclk_atom, refclk_walk::upstream);
    // Only one upstream PLL is allowed; with none, the first downstream PLL is used.
    if (upstream.size() > 1) LIB_INTERNAL_ERROR("plls_upstream_of_refclk.size() == 0");
    if (upstream.size() == 1) {
      pll = upstream.front();
    } else {
      const std::vector<CDB_ATOM_NODE*> downstream = refclk_numbered_plls(refclk_atom, refclk_walk::downstream);
      if (downstream.empty()) LIB_INTERNAL_ERROR("plls_downstream_of_refclk.size() > 0");
      pll = downstream.front();
    }
  }
  if (!cdb_is_iopll(pll)) LIB_INTERNAL_ERROR("Cannot find PLL atom connected to refclk_input");
  const std::vector<CDB_ATOM_NODE*> phase_loads = CUT_ATOM_UTIL::get_atoms_via_atom_oterm(pll, k_oport_phout, 0);
  // Kind 1 when the PLL's phase output drives a tile controller, else kind 2.
  return std::any_of(phase_loads.begin(), phase_loads.end(), cdb_is_tile_ctrl) ? 1 : 2;
}

// Every listed PLL is checked and each failure posts its own message, so one run reports all bad
// sources; the result is false after any failure.
bool REFCLK_INPUT_GEN6::check_refclk_sources() {
  if (refclk_skip_source_check()) return true;
  bool ok = true;
  for (std::uint32_t id : m_refclk_pll_ids) {
    CDB_ATOM_NODE* pll = PERIPH_FLOW_ENV::get().find_atom(id);
    if (!pll) LIB_INTERNAL_ERROR("pll_atom");
    CDB_ATOM_NODE* driver = refclk_input_driver(pll);
    const std::string pll_path = pll->get_string_hpath();
    // A missing driver, or one that is neither input buffer, IO PLL nor refclk input, is an
    // invalid connection.
    if (!driver || !(cdb_is_io_ibuf(driver) || cdb_is_iopll(driver) || cdb_is_refclk_input(driver))) {
      MSG_E* message = helix_msg_invalid_pll_refclk_connection();
      message->add_msg(helix_msg_invalid_pll_refclk_connection_i0(pll_path));
      helix_post(message);
      ok = false;
      // The later checks print the driver's path, so a PLL without a driver stops here.
      if (!driver) continue;
    }
    const std::string driver_path = driver->get_string_hpath();
    // A PLL that needs the refclk for a tile controller may not take it from another IO PLL.
    if (needs_refclk_for_tile_ctrl(pll) && cdb_is_iopll(driver)) {
      MSG_E* message = helix_msg_invalid_emif_pll_refclk_connection();
      message->add_msg(helix_msg_invalid_emif_pll_refclk_connection_i0(driver_path));
      message->add_msg(helix_msg_invalid_emif_pll_refclk_connection_i1(pll_path));
      helix_post(message);
      ok = false;
    }
    // The LVDS check applies only to families in k_lvds_check_families, and only while its
    // configuration key stays on.
    if (pll_feeds_lvds(pll) &&
        std::find(std::begin(k_lvds_check_families), std::end(k_lvds_check_families), m_family) !=
            std::end(k_lvds_check_families) &&
        cfg_is_on("k22_refclk_tree_prevent_usage_with_lvds", true)) {
      MSG_E* message = helix_msg_invalid_lvds_pll_refclk_connection();
      message->add_msg(helix_msg_invalid_lvds_pll_refclk_connection_i0(driver_path));
      message->add_msg(helix_msg_invalid_lvds_pll_refclk_connection_i1(pll_path));
      helix_post(message);
      ok = false;
    }
    // Driver and PLL in different parent netlists are refused.
    if (driver->get_parent_netlist() != pll->get_parent_netlist()) {
      MSG_E* message = helix_msg_invalid_khd_pll_refclk_connection();
      message->add_msg(helix_msg_invalid_khd_pll_refclk_connection_i0(pll_path, driver_path));
      helix_post(message);
      ok = false;
    }
  }
  return ok;
}

// Returns null when the PLL has no source, else the refclk atom that ends up driving the PLL's
// cascade input 0.
CDB_ATOM_NODE* REFCLK_INPUT_GEN6::find_or_create_refclk_atom(CDB_ATOM_NODE* pll_atom) {
  CDB_ATOM_NODE* source = refclk_input_driver(pll_atom);
  if (!source) return nullptr;
  const bool from_buffer = cdb_is_io_ibuf(source);
  if (!(from_buffer || cdb_is_iopll(source))) LIB_INTERNAL_ERROR("src_atom->is_io_ibuf() || src_atom->is_iopll()");

  CDB_ATOM_NODE* refclk = nullptr;
  if (from_buffer)
    for (CDB_ATOM_NODE* fed : CUT_ATOM_UTIL::get_atoms_via_atom_oterm(source, k_oport_buffer_data, 0))
      if (cdb_is_refclk_input(fed)) {
        refclk = fed;
        break;
      }
  const bool reused = refclk != nullptr;
  if (!refclk) {
    refclk = m_atom_mod_utility.create_atom_for(CDB_ATOM_TYPE_REFCLK_INPUT, k_oport_clkout, pll_atom, "refclk");
    if (!refclk) LIB_INTERNAL_ERROR("refclk_atom");
  }

  CDB_ATOM_ITERM* pll_input = pll_atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_iport_cascade), 0);
  // A buffer already feeding a refclk input reuses that atom, so only the PLL's old input
  // connection is cut.
  if (from_buffer && reused) {
    m_atom_mod_utility.disconnect_iterm(pll_input, false);
  } else if (from_buffer) {
    // A new atom takes over the buffer's connection on its refclk input, so the buffer now drives
    // the atom instead of the PLL.
    m_atom_mod_utility.move_iterm(pll_atom, k_iport_cascade, 0, refclk, k_iport_refclk_input, 0);
  } else {
    // An upstream PLL source is recorded in both maps, where emplace keeps the first entry, and
    // then feeds the atom through its cascade output.
    m_upstream_pll_to_downstream_pll_map.emplace(source->get_id(), pll_atom->get_id());
    m_refclk_to_upstream_pll_map.emplace(refclk->get_id(), source->get_id());
    m_atom_mod_utility.connect({source, k_oport_cascade, 0, refclk, k_iport_cascade, 0});
    m_atom_mod_utility.disconnect_iterm(pll_input, false);
  }
  m_atom_mod_utility.connect({refclk, k_oport_clkout, 0, pll_atom, k_iport_cascade, 0});
  return refclk;
}

void REFCLK_INPUT_GEN6::insert_refclk_atoms() {
  // With the source check skipped, a PLL whose source can take no refclk atom keeps its
  // connection and gets no network.
  if (refclk_skip_source_check())
    std::erase_if(m_refclk_pll_ids, [](std::uint32_t id) {
      const CDB_ATOM_NODE* driver = refclk_input_driver(PERIPH_FLOW_ENV::get().find_atom(id));
      return !(cdb_is_io_ibuf(driver) || cdb_is_iopll(driver));
    });
  for (std::uint32_t id : m_refclk_pll_ids) {
    CDB_ATOM_NODE* pll = PERIPH_FLOW_ENV::get().find_atom(id);
    if (!pll) LIB_INTERNAL_ERROR("pll_atom");
    CDB_ATOM_NODE* refclk = find_or_create_refclk_atom(pll);
    if (!refclk) LIB_INTERNAL_ERROR_FMT("Unable to connect reference clock to PLL (%s)", pll->get_string_hpath());
    // The kind is taken after the new connection to the PLL exists, since refclk_kind_of walks
    // from the atom to that PLL.
    m_refclk_kind_map[refclk->get_id()] = refclk_kind_of(refclk);
  }
}
