/*
 * Models logical PLLs for periphery placement and ties each reference clock to a dedicated IO
 * input buffer pin. create_device creates a site per logical PLL block and links the buffer output
 * of the IO cluster that holds its refclk buffer to the site's refclk node. It also gives that
 * cluster an IOPLL_REFCLK_PIN resource. create_design creates a cell per logical PLL atom and,
 * unless the refclk comes from the core, links the IO cluster cell of the refclk source to it with
 * a matching requirement. netlist_legalize_without_design registers two promotion rules, first
 * disconnecting refclks when an option is on. netlist_read_assignments inserts wire LUTs on
 * outclks only under its option.
 */
#include "periph/helix/pll/helix_logical.h"

#include <cstdint>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/runtime/cfg.h"
#include "periph/helix/pll/helix_gen6_netlist.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_util.h"

// The one live instance: create_logical_module sets it, and the destructor clears it only while it
// still points at that object.
HELIX_LOGICAL* s_helix_logical = nullptr;

namespace {

// How many levels the fanin search from the PLL's refclk routing element goes looking for an input
// buffer's data output.
constexpr int k_refclk_search_depth = 5;
// Passed to the constant IOPLL_REFCLK_PIN resource of each IO cluster; each linked PLL cell's
// requirement asks for 1.
constexpr int k_refclk_pin_weight = 10;

using row = helix_promotion_rule_row;
constexpr int any = k_helix_any;
// The first row is any source into a logical PLL's refclk, with option true; the second is a
// logical PLL's outclk to any sink, with option unset.
constexpr row k_logical_promotion_rules[] = {
    {any, any, k_iport_refclk, DEV_ELEMENT_LOGICAL_PLL, row::option_true, true},
    {DEV_ELEMENT_LOGICAL_PLL, k_oport_outclk, any, any, row::option_unset, false},
};

// True only if the attribute is present and its value is true; a missing attribute counts as
// false.
bool refclk_from_core(const CDB_ATOM_NODE* atom) {
  bool from_core = false;
  return cga_current_interface()->get_bool_data(atom, k_attr_refclk_from_core, &from_core) && from_core;
}

}  // namespace

HELIX_LOGICAL::HELIX_LOGICAL() {
  m_type = FPP_SYMBOL::use("TYPE");
  m_logical_pll = FPP_SYMBOL::use("LOGICAL_PLL");
  m_logical_pll = PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_LOGICAL_PLL);
  // IO_CLUSTER is the location and cell type searched for around refclk input buffers.
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
}

HELIX_LOGICAL::~HELIX_LOGICAL() {
  // Clearing the global lets a later create_logical_module succeed.
  if (s_helix_logical == this) s_helix_logical = nullptr;
}

PCC_MODULE* HELIX::create_logical_module() {
  // Creating a second module while one is alive is an internal error.
  if (s_helix_logical) LIB_INTERNAL_ERROR("s_helix_logical == NULL");
  s_helix_logical = new HELIX_LOGICAL();
  return s_helix_logical;
}

const std::string& HELIX_LOGICAL::name() const {
  static const std::string name = "HELIX_LOGICAL";
  return name;
}

bool HELIX_LOGICAL::is_required() {
  // The module is required when the environment demands every module; otherwise only when the
  // netlist has a logical PLL atom.
  if (PCC_ENV::get().require_all_modules()) return true;
  return !helix_design_atoms(m_atom_netlist, cdb_is_logical_pll).empty();
}

// ---- device --------------------------------------------------------------------------------

bool HELIX_LOGICAL::create_device() {
  helix_profile_bin bin("HELIX_LOGICAL::create_device");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  // A site is created for each logical PLL block, and its refclk is tied to its dedicated pin; a
  // failed site creation is an internal error.
  for (int gid : m_place_info->blocks_of_element(DEV_ELEMENT_LOGICAL_PLL)) {
    FPP_LOCATION* location = create_location(gid);
    if (!location) LIB_INTERNAL_ERROR("location != NULL");
    connect_dedicated_refclk_pin(location);
  }
  return true;
}

FPP_SYMBOL HELIX_LOGICAL::refclk_port_symbol() const {
  const PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  // The translator maps refclk port 0 of a logical PLL to a (location type, port) pair. The type
  // must be the logical PLL's own symbol, and only the port is returned.
  const PCC_TRANSLATOR::symbol_pair t = translator.iport_location_symbols(DEV_ELEMENT_LOGICAL_PLL, k_iport_refclk, 0);
  if (!(t.first == translator.symbol(DEV_ELEMENT_LOGICAL_PLL))) LIB_INTERNAL_ERROR("t.first == PCC_TRANSLATOR::get().symbol(block)");
  return t.second;
}

void HELIX_LOGICAL::connect_dedicated_refclk_pin(FPP_LOCATION* site) {
  const int iopll_gid = get_gid_from_fpp_location(site);
  if (iopll_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  // The site's block must have exactly one refclk routing element.
  const std::vector<int> iopll_re_gid_vec = get_iport_re_gid_from_block_gid(iopll_gid, k_iport_refclk);
  if (iopll_re_gid_vec.size() != 1) LIB_INTERNAL_ERROR("iopll_re_gid_vec.size() == 1");
  std::vector<int> gid_vec;
  // Exactly one input buffer data output must be found within the search depth, so each logical
  // PLL has one dedicated pin.
  collect_res_in_fanin_by_port_type(iopll_re_gid_vec[0], DEV_ELEMENT_RE_FANIN, k_refclk_search_depth, gid_vec,
                                    DEV_ELEMENT_IO_IBUF, k_oport_buffer_data);
  if (gid_vec.size() != 1) LIB_INTERNAL_ERROR("gid_vec.size()==1");
  const int ibuf_re_gid = gid_vec[0];
  if (ibuf_re_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_re_gid != DEV_ILLEGAL_GLOBAL_ID");
  const int ibuf_gid = get_block_gid_from_re_gid(ibuf_re_gid, DEV_ELEMENT_IO_IBUF);
  if (ibuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
  const FPP_LOCATION* ibuf_loc = m_fpp_device ? m_fpp_device->get_location_by_payload(static_cast<unsigned>(ibuf_gid)) : nullptr;
  if (!ibuf_loc) LIB_INTERNAL_ERROR("ibuf_loc != NULL");
  std::vector<FPP_LOCATION*> io_cluster_locs;
  // The buffer's site must lie inside exactly one IO cluster ancestor, whose buffer output then
  // feeds the PLL.
  ibuf_loc->get_ancestors_with_type(m_io_cluster, io_cluster_locs);
  if (io_cluster_locs.size() != 1) LIB_INTERNAL_ERROR("io_cluster_locs.size() == 1");
  FPP_LOCATION* io_cluster_loc = io_cluster_locs[0];
  if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");

  const FPP_SYMBOL port_symbol = refclk_port_symbol();
  FPP_RR_NODE* site_node = site->rr_node(port_symbol);
  // Both routing nodes are created when missing, so the link does not depend on another module
  // having made them.
  if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
  // The resource that the IO cluster requirements added by create_design draw on.
  io_cluster_loc->add_resource(
      FPP_RESOURCE::create_constant(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_SYMBOL::NULL_VALUE(), k_refclk_pin_weight),
      true);
  const FPP_SYMBOL buffer_out = FPP_SYMBOL::use("OPORT_BUFFEROUT");
  FPP_RR_NODE* cluster_node = io_cluster_loc->rr_node(buffer_out);
  if (!cluster_node) cluster_node = FPP_RR_NODE::create(io_cluster_loc, buffer_out, false, true);
  // The cluster's buffer output now fans out to the PLL's refclk node.
  cluster_node->add_fanout(site_node);
}

// ---- design --------------------------------------------------------------------------------

bool HELIX_LOGICAL::create_design() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_logical_pll)) {
    // A cell is created for every logical PLL, even one fed from the core or without a source;
    // only the link depends on them.
    FPP_CELL* pll_cell = create_cell(PCC_TRANSLATOR::get().atom_type_symbol(atom->get_atom_type()), atom);
    if (refclk_from_core(atom)) continue;
    // The pin may sit outside a black box that holds the PLL: its source, not the box's port.
    const CDB_ATOM_NODE* source_node = helix_input_source(atom, k_iport_refclk, 0);
    if (!source_node) continue;
    const FPP_CELL* source_cell = m_fpp_design->cell_with_payload(source_node->get_id());
    if (!source_cell) LIB_INTERNAL_ERROR("source_cell != NULL");
    FPP_CELL* parent = source_cell->parent();
    // Only a source whose parent cell is an IO cluster is linked; the other PLLs keep a bare cell.
    if (!parent || !(parent->type() == m_io_cluster)) continue;
    // Mirrors the device-side fanout and asks the cluster for one IOPLL_REFCLK_PIN.
    FPP_LINK::create(parent, FPP_SYMBOL::use("OPORT_BUFFEROUT"), pll_cell, refclk_port_symbol(), false);
    parent->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_SYMBOL::NULL_VALUE(), 1, 0));
  }
  return true;
}

// ---- netlist -------------------------------------------------------------------------------

bool HELIX_LOGICAL::netlist_legalize_without_design() {
  // With this option on (default off), both refclk inputs of every logical PLL are disconnected
  // where connected.
  if (cfg_is_on("helix_disconnect_zr_iopll_refclks", false)) {
    for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_logical_pll))
      for (int port : {k_iport_refclk, k_iport_logical_core_refclk})
        if (CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), 0);
            term && term->is_connected(true))
          m_atom_mod_utility.disconnect_iterm(term, false);
  }
  // Registered on every call, whatever the option.
  helix_add_promotion_rules(k_logical_promotion_rules, 2);
  return true;
}

bool HELIX_LOGICAL::netlist_read_assignments() {
  // The option defaults to off, and without it no wire LUTs are inserted.
  if (!cfg_is_on("logical_io_insert_wireluts_at_outclks_only", false)) return true;
  for (CDB_ATOM_NODE* atom : helix_design_atoms(m_atom_netlist, cdb_is_logical_pll))
    helix_insert_wireluts_on_pll_outclks(m_atom_mod_utility, atom);
  return true;
}

void HELIX_LOGICAL::insert_wire_lut(int number, CDB_ATOM_OTERM* outclk, CDB_ATOM_ITERM* iterm) {
  // Forwards to the shared helper with this module's atom modification utility.
  helix_insert_wire_lut(m_atom_mod_utility, number, outclk, iterm);
}
