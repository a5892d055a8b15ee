/*
 * Builds the generation-8 IOPLL placement problem and finishes it before placement. create_device
 * turns each IOPLL block into a site carrying resources for its kind: IO-bank, fabric-feeding,
 * normal or source-synchronous feedback, and zero-delay external feedback. It also counts each
 * kind. create_design makes one cell per IOPLL atom, with requirements naming those resources, and
 * alter_design compares merge-group counts with the site counts and posts the first capacity
 * error. alter_device adds one rotator per site over its four refclk inputs; the rotator's
 * callback rewrites the refclk-select attributes.
 */
#include "periph/helix/pll/helix_gen8.h"
#include "periph/helix/helix_host_numbers.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "host/device/dev.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/periphery/cclk.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"

// Set only by create_gen8_module and cleared by the destructor of the object it points to.
HELIX_GEN8* s_helix_gen8 = nullptr;

namespace {

// How many levels of fanout are searched from an IOPLL MPFE output before giving up.
constexpr int k_mpfe_search_depth = 20;
// Refclk inputs per IOPLL; also the range of values a refclk-select attribute may hold.
constexpr int k_refclk_inputs = 4;
constexpr const char* k_io48_tile_top = "ZRIO48TILE_TOP";

using row = helix_promotion_rule_row;
constexpr int any = k_helix_any;
// Handed whole to helix_add_promotion_rules in netlist_legalize_without_design.
constexpr row k_gen8_promotion_rules[] = {
    {any, any, k_iport_cascade, DEV_ELEMENT_IOPLL, row::option_false, true},
    {any, any, k_iport_refclk_input, DEV_ELEMENT_REFCLK_INPUT, row::option_false, true},
    {any, any, k_iport_refclk, DEV_ELEMENT_IOPLL, row::option_false, true},
    {DEV_ELEMENT_IOPLL, k_oport_outclk, any, any, row::option_unset, false},
    {DEV_ELEMENT_IOPLL, k_oport_mpfe, any, any, row::option_unset, false},
    {any, any, k_iport_core_refclk, DEV_ELEMENT_IOPLL, row::option_false, false},
};

void debug_loading_route_info() { lib::debug_line("HELIX_GEN8: Loading ROUTE info..."); }

// Unlike FPP_SYMBOL::use, this only looks the symbol up, so a symbol that was never registered is
// an internal error rather than being created.
FPP_SYMBOL existing_symbol(const char* text, const char* failure) {
  const FPP_SYMBOL symbol = FPP_SYMBOL::lookup(text);
  if (symbol == FPP_NULL) LIB_INTERNAL_ERROR(failure);
  return symbol;
}

}  // namespace

// ---- frame ---------------------------------------------------------------------------------

HELIX_GEN8::HELIX_GEN8() {
  // Interned once here; the resource and requirement code below compares against these members.
  FBRPLL_LOCATION = FPP_SYMBOL::use("FBRPLL_LOCATION");
  IO48_IOPLL_LOCATION = FPP_SYMBOL::use("IO48_IOPLL_LOCATION");
  NORMAL_SS_FEEDBACK = FPP_SYMBOL::use("NORMAL_SS_FEEDBACK");
  IO96_TOP_IOPLL_LOCATION = FPP_SYMBOL::use("IO96_TOP_IOPLL_LOCATION");
  ZDB_EXT_FEEDBACK = FPP_SYMBOL::use("ZDB_EXT_FEEDBACK");
  ZDB_EXT_IO = FPP_SYMBOL::use("ZDB_EXT_IO");
  ZDB_EXT_FBR = FPP_SYMBOL::use("ZDB_EXT_FBR");
  apply_rotation_settings();
}

// Clears the global only when it points at this object.
HELIX_GEN8::~HELIX_GEN8() {
  if (s_helix_gen8 == this) s_helix_gen8 = nullptr;
}

PCC_MODULE* HELIX::create_gen8_module() {
  // Creating a second instance while one is live is an internal error.
  if (s_helix_gen8) LIB_INTERNAL_ERROR("s_helix_gen8 == NULL");
  s_helix_gen8 = new HELIX_GEN8();
  return s_helix_gen8;
}

// ---- device model --------------------------------------------------------------------------

bool HELIX_GEN8::create_device() {
  helix_profile_bin bin("HELIX_GEN8::create_device");
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  // Route info is loaded only if it is not loaded yet. The steps below then run in this fixed
  // order, and the result is always true.
  if (!m_die_info->is_loaded(DEV_DIE_INFO::ROUTE_INFO)) {
    debug_loading_route_info();
    m_die_info->load(DEV_DIE_INFO::ROUTE_INFO, "");
  }
  create_iopll_sites();
  connect_dedicated_clk_feedback_pins();
  connect_extclk_pins();
  create_resource_for_unblacklisted_ioplls();
  dump_device("pll_create_device");
  return true;
}

namespace {
// Returns 0 when the block or its physical implementation is missing.
int base_phys_impl(const DEV_PLACE_INFO* info, int gid) {
  const DEV_PLACE_BLOCK* block = info->place_block(gid);
  return block && block->phys_impl ? block->phys_impl->base : 0;
}
}  // namespace

void HELIX_GEN8::create_iopll_sites() {
  const FPP_SYMBOL io_tile_lock_id = existing_symbol("IO_TILE_LOCK_ID", "IO_TILE_LOCK_ID != FPP_NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  if (!m_block_hierarchy_info) LIB_INTERNAL_ERROR("m_block_hierarchy_info != NULL");
  // The counters are reset so that a repeated call does not add to earlier totals; check_capacity
  // reads them. For example, three IO-bank blocks and one FBR block leave 4, 3 and 1 in the first
  // three counters.
  m_num_iopll_locations = 0;
  m_num_io_bank_locations = 0;
  m_num_fabric_feeding_locations = 0;
  m_num_normal_ss_feedback_locations = 0;
  const auto simple = [](FPP_SYMBOL symbol) { return FPP_RESOURCE::create_simple(symbol, FPP_SYMBOL::NULL_VALUE(), 1, 1); };
  // Empty until the first non-FBR site asks; from then on it holds the MPFE IO96 block, or null,
  // for the rest of the loop.
  std::optional<const DEV_PLACE_BLOCK*> mpfe_io96;

  for (int gid : m_place_info->blocks_of_element(DEV_ELEMENT_IOPLL)) {
    ++m_num_iopll_locations;
    FPP_LOCATION* location = create_location(gid);
    if (!location) LIB_INTERNAL_ERROR("location != NULL");
    // Every site gets this lock-ID range resource, from 0 up to the largest 32-bit int.
    location->add_resource(FPP_RESOURCE::create_range(io_tile_lock_id, 0, 2147483647, 1), true);
    const int impl = base_phys_impl(m_place_info, gid);
    // The default implementation is treated as an IO-bank PLL. A site on a top IO48 tile also gets
    // the IO96-top resource, so an IO96-top requirement can only be met there.
    if (impl == k_phys_impl_iopll || impl == k_phys_impl_default) {
      if (is_io48_tile_top(gid)) location->add_resource(simple(IO96_TOP_IOPLL_LOCATION), true);
      location->add_resource(simple(IO48_IOPLL_LOCATION), true);
      ++m_num_io_bank_locations;
    } else if (impl == k_phys_impl_fbrpll) {
      location->add_resource(simple(FBRPLL_LOCATION), true);
      ++m_num_fabric_feeding_locations;
    } else {
      // Any other implementation is an internal error.
      LIB_INTERNAL_ERROR("base_phys_impl == DEV_PHYS_IMPL_IOPLL || base_phys_impl == DEV_PHYS_IMPL_DEFAULT");
    }
    // FBR sites are never MPFE-adjacent, so each of them gets NORMAL_SS_FEEDBACK; only IO-bank
    // sites under the MPFE's IO96 block go without it.
    if (!is_mpfe_adjacent(gid, mpfe_io96)) {
      location->add_resource(simple(NORMAL_SS_FEEDBACK), true);
      ++m_num_normal_ss_feedback_locations;
    }
    std::vector<int> children;
    // Child blocks of any element become child locations; a child for which no location is made is
    // skipped.
    m_block_hierarchy_info->get_child_blocks(gid, DEV_ELEMENT_INVALID, &children);
    for (int child : children)
      if (FPP_LOCATION* child_location = create_location_recursively(child)) location->add_child(child_location);
  }

  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  // A second pass, run once every site exists, because sharing needs the sibling FBR location to
  // be present.
  for (FPP_LOCATION* site : m_fpp_device->get_locations(PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL))) {
    const int gid = get_gid_from_fpp_location(site);
    if (base_phys_impl(m_place_info, gid) == k_phys_impl_fbrpll) continue;
    // One option resource with the two path values ZDB_EXT_IO and ZDB_EXT_FBR, placed on IO-bank
    // sites only.
    FPP_RESOURCE* zdb = FPP_RESOURCE::create_option(ZDB_EXT_FEEDBACK, {ZDB_EXT_IO, ZDB_EXT_FBR}, 1);
    site->add_resource(zdb, true);
    // A site on a top IO48 tile keeps the option to itself; every other IO-bank site shares it
    // with an FBR sibling.
    if (!is_io48_tile_top(gid)) share_zdb_feedback_with_sibling(site, zdb);
  }
}

void HELIX_GEN8::share_zdb_feedback_with_sibling(FPP_LOCATION* site, FPP_RESOURCE* zdb) {
  const int parent_io96 = m_place_info->ancestor_block(get_gid_from_fpp_location(site), DEV_ELEMENT_IO96);
  std::vector<int> sibling_plls;
  // The parent IO96 block must have at least one IOPLL child.
  if (!(m_block_hierarchy_info->get_child_blocks(parent_io96, DEV_ELEMENT_IOPLL, &sibling_plls) > 0))
    LIB_INTERNAL_ERROR("m_block_hierarchy_info->get_child_blocks(parent_io96, DEV_ELEMENT_IOPLL, &sibling_plls) > 0");
  auto sibling_fbrpll = sibling_plls.begin();
  // Picks the first FBR PLL among the siblings; having none is an internal error.
  while (sibling_fbrpll != sibling_plls.end() && base_phys_impl(m_place_info, *sibling_fbrpll) != k_phys_impl_fbrpll)
    ++sibling_fbrpll;
  if (sibling_fbrpll == sibling_plls.end()) LIB_INTERNAL_ERROR("sibling_fbrpll != sibling_plls.end()");
  // The sibling's location is found by using its block gid as the payload.
  FPP_LOCATION* sibling_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(*sibling_fbrpll));
  if (sibling_loc == nullptr) LIB_INTERNAL_ERROR("sibling_loc != nullptr");
  // The site owns the option; the sibling competes for the same path.
  sibling_loc->add_resource(zdb, false);
}

bool HELIX_GEN8::is_io48_tile_top(int site) const {
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  const int tile = m_place_info->ancestor_block(site, DEV_ELEMENT_IO_TILE);
  // A site outside any IO tile is never on a top tile.
  if (tile == DEV_ILLEGAL_GLOBAL_ID) return false;
  // Decided by the instance name of the tile's first sub-block alone.
  const DEV_PLACE_BLOCK* sub_block = m_place_info->place_block(m_place_info->first_sub_block(tile));
  return sub_block && sub_block->instance_name == k_io48_tile_top;
}

bool HELIX_GEN8::is_mpfe_adjacent(int site) const {
  // Uses a fresh cache, so each call searches the device again; a loop over many sites should pass
  // its own cache instead.
  std::optional<const DEV_PLACE_BLOCK*> mpfe_io96;
  return is_mpfe_adjacent(site, mpfe_io96);
}

bool HELIX_GEN8::is_mpfe_adjacent(int site, std::optional<const DEV_PLACE_BLOCK*>& mpfe_io96) const {
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  // FBR sites return before the cache is touched.
  if (base_phys_impl(m_place_info, site) == k_phys_impl_fbrpll) return false;
  if (!mpfe_io96) mpfe_io96 = find_mpfe_io96();
  // False when no IO96 block reaches the MPFE; otherwise true only for sites under that block.
  return *mpfe_io96 && m_place_info->ancestor_block(site, DEV_ELEMENT_IO96) == (*mpfe_io96)->gid;
}

const DEV_PLACE_BLOCK* HELIX_GEN8::find_mpfe_io96() const {
  const DEV_PLACE_BLOCK* mpfe_io96 = nullptr;
  // Scans every IOPLL on the device, not only the one being asked about.
  for (int iopll_gid_i : m_place_info->blocks_of_element(DEV_ELEMENT_IOPLL)) {
    if (iopll_gid_i == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid_i != DEV_ILLEGAL_GLOBAL_ID");
    const int io96_gid_i = m_place_info->ancestor_block(iopll_gid_i, DEV_ELEMENT_IO96);
    if (io96_gid_i == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("io96_gid_i != DEV_ILLEGAL_GLOBAL_ID");
    const DEV_PLACE_BLOCK* io96_block = m_place_info->place_block(io96_gid_i);
    if (!io96_block) LIB_INTERNAL_ERROR("io96_block");
    if (!output_reaches_mpfe(iopll_gid_i)) continue;
    // Keeps the smallest x, and on equal x the first block found stays: blocks at x 7, 3, 3 leave
    // the first block at x 3.
    if (!mpfe_io96 || io96_block->x < mpfe_io96->x) mpfe_io96 = io96_block;
  }
  return mpfe_io96;
}

bool HELIX_GEN8::output_reaches_mpfe(int block) const {
  // One routing element of the MPFE output with an MPFE in its fanout, within the search depth, is
  // enough.
  for (int re : get_blk_output_re_gids(block, k_oport_mpfe)) {
    if (re == DEV_ILLEGAL_GLOBAL_ID) continue;
    std::vector<int> found;
    collect_res_in_fanout_by_type(re, DEV_ELEMENT_MPFE, k_mpfe_search_depth, found);
    if (!found.empty()) return true;
  }
  return false;
}

// ---- rotation ------------------------------------------------------------------------------

bool HELIX_GEN8::alter_device() {
  helix_profile_bin bin("HELIX_GEN8::alter_device");
  // Extclk nodes are marked before the rotators are made.
  mark_all_extclk_nodes();
  create_refclk_rotators();
  return true;
}

void HELIX_GEN8::create_refclk_rotators() {
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  for (FPP_LOCATION* site : m_fpp_device->get_locations(PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL))) {
    std::vector<FPP_RR_NODE*> nodes;
    std::vector<std::pair<int, int>> ports;
    // Each site gets exactly k_refclk_inputs nodes in index order, paired one to one with (refclk,
    // index) ports.
    nodes.reserve(k_refclk_inputs);
    ports.reserve(k_refclk_inputs);
    for (int index = 0; index < k_refclk_inputs; ++index) {
      const auto [type, symbol] = PCC_TRANSLATOR::get().iport_location_symbols(DEV_ELEMENT_IOPLL, k_iport_refclk, index);
      // The node lives on the ancestor location of the type the translator gives for that refclk
      // index, not necessarily on the site itself.
      FPP_LOCATION* port_location = site->ancestor(type);
      if (!port_location) LIB_INTERNAL_ERROR("port_location != NULL");
      FPP_RR_NODE* rr_node = port_location->rr_node(symbol);
      if (!rr_node) LIB_INTERNAL_ERROR("rr_node");
      nodes.push_back(rr_node);
      ports.emplace_back(k_iport_refclk, index);
    }
    // The callback is static; everything it needs comes from the two connections.
    PCC_PORT_ROTATION_UTIL* rotator = PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(
        m_atom_mod_utility, std::move(nodes), {site}, std::move(ports), &HELIX_GEN8::on_refclk_rotation);
    if (!rotator) LIB_INTERNAL_ERROR("rotator");
    add_input_rotator(rotator);
  }
}

void HELIX_GEN8::on_refclk_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  if (!old_connection.dst_atom) LIB_INTERNAL_ERROR("old_connection.dst_atom != NULL");
  CDB_ATOM_NODE* iopll = old_connection.dst_atom;
  if (!cdb_is_iopll(iopll)) LIB_INTERNAL_ERROR("old_connection.dst_atom->is_iopll()");
  if (old_connection.iport_type != k_iport_refclk) LIB_INTERNAL_ERROR("old_connection.iport_type == DB_IPORT_REFCLK");
  helix_debug_line("HELIX_GEN8: Rotated IOPLL_REFCLK_SELECT %d iterm %s[%u] to %s[%u]",
                   static_cast<int>(iopll->get_id()), dsym_port_type_symbol(true, old_connection.iport_type).cname(),
                   static_cast<unsigned>(old_connection.dst_index),
                   dsym_port_type_symbol(true, new_connection.iport_type).cname(),
                   static_cast<unsigned>(new_connection.dst_index));
  // When either side has no source, only the debug line is written and the select attributes stay
  // unchanged.
  if (!old_connection.src_atom || !new_connection.src_atom) return;
  // Input (3164, i) is selected by value i.
  const auto value_of = [](const AMM_CONNECTION& c) {
    // -1 marks a connection that is not a refclk input in range.
    return c.iport_type == k_iport_refclk && c.dst_index >= 0 && c.dst_index < k_refclk_inputs ? c.dst_index : -1;
  };
  // Each select attribute must already hold a value from 0 to 3, and only those selecting the old
  // input change. Rotating refclk[1] to refclk[3] turns a value of 1 into 3 and leaves a value of
  // 2 as it is.
  for (int attribute : k_enum_refclk_select) {
    const int value = helix_read_enum(iopll, attribute, "enum_valid");
    if (value < 0 || value >= k_refclk_inputs) LIB_INTERNAL_ERROR("old_iter != iopll_refclk_rotation_map.end()");
    if (value != value_of(old_connection)) continue;
    const int new_value = value_of(new_connection);
    // Since the old input was a refclk, the new one must be one too.
    if (new_value < 0) LIB_INTERNAL_ERROR("new_iter != iopll_refclk_rotation_map.end()");
    cga_current_interface()->set_enum_data(iopll, attribute, new_value);
  }
}

// ---- design model --------------------------------------------------------------------------

bool HELIX_GEN8::create_design() {
  helix_profile_bin bin("HELIX_GEN8::create_design");
  if (m_atom_netlist) {
    for (CDB_ATOM_NODE* iopll : cdb_netlist_atoms(m_atom_netlist)) {
      if (!cdb_is_iopll(iopll)) continue;
      // The cell must exist before add_pll_requirements runs, because that method finds it by the
      // atom id.
      create_cell(PCC_TRANSLATOR::get().atom_type_symbol(iopll->get_atom_type()), iopll);
      connect_all_refclk_inputs(iopll);
      connect_extclk_outputs(iopll);
      // Only feedback input 0 is connected here.
      connect_feedback_input(iopll, 0);
      add_pll_requirements(iopll);
    }
  }
  // Runs once, after all IOPLL cells exist; the result is always true.
  add_useable_iopll_requirements();
  dump_design("pll_create_design");
  return true;
}

void HELIX_GEN8::add_pll_requirements(CDB_ATOM_NODE* iopll) {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell != NULL");
  const auto require = [pll_cell](FPP_SYMBOL symbol, FPP_VAL value) {
    pll_cell->add_requirement(FPP_REQUIREMENT(symbol, value, 1, 0));
  };
  // Each PLL type needs the matching site resource; any other type is an internal error.
  const int pll_type = helix_read_enum(iopll, k_enum_iopll_type, "pll_type_enum_valid");
  if (pll_type == k_iopll_type_fbr) require(FBRPLL_LOCATION, FPP_SYMBOL::NULL_VALUE());
  else if (pll_type == k_iopll_type_io48) require(IO48_IOPLL_LOCATION, FPP_SYMBOL::NULL_VALUE());
  else if (pll_type == k_iopll_type_io96_top) require(IO96_TOP_IOPLL_LOCATION, FPP_SYMBOL::NULL_VALUE());
  else LIB_INTERNAL_ERROR("Only PLL types CENTER and TOP_BOTTOM are currently supported");

  const int feedback = helix_read_enum(iopll, CGA_ENUM_IOPLL_FEEDBACK, "feedback_enum_valid");
  // Feedback modes 0, 1, 7 and 8 need a site with NORMAL_SS_FEEDBACK unless
  // helix_allow_mpfe_adjacent_core_feedback is on.
  if ((feedback == 0 || feedback == 1 || feedback == 7 || feedback == 8) &&
      !cfg_is_on("helix_allow_mpfe_adjacent_core_feedback", false))
    require(NORMAL_SS_FEEDBACK, FPP_SYMBOL::NULL_VALUE());

  bool extclk_used = false;
  for (int attribute : k_enum_extclk_src)
    if (helix_read_enum(iopll, attribute, "extclk_cnt_src_enum_valid") != k_extclk_src_unused) extclk_used = true;
  // Feedback modes 2 and 3, or any extclk counter source in use, need the zero-delay path of the
  // PLL's own kind. For example, an IO48 PLL with one extclk counter in use requires
  // ZDB_EXT_FEEDBACK with the value ZDB_EXT_IO.
  if (feedback == 2 || feedback == 3 || extclk_used)
    require(ZDB_EXT_FEEDBACK, FPP_VAL(pll_type == k_iopll_type_fbr ? ZDB_EXT_FBR : ZDB_EXT_IO));
}

bool HELIX_GEN8::alter_design() {
  helix_profile_bin bin("HELIX_GEN8::alter_design");
  // Merge groups must exist before the capacity check counts them.
  if (!add_merge_groups()) return false;
  // Succeeds only when no capacity error was posted.
  return !check_capacity();
}

bool HELIX_GEN8::check_capacity() {
  // The last three symbols are only checked to exist.
  const FPP_SYMBOL iopll = existing_symbol("IOPLL", "IOPLL != FPP_NULL");
  existing_symbol("BONDED_IO_PAD", "BONDED_IO_PAD != FPP_NULL");
  existing_symbol("IO_BANK_TYPE_HSSI", "IO_BANK_TYPE_HSSI != FPP_NULL");
  existing_symbol("IO_BANK", "IO_BANK != FPP_NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");

  // Counts distinct merge groups, not cells, among IOPLL cells that have a null-valued requirement
  // on the symbol, so two cells in one group count once.
  const auto groups_with = [&](FPP_SYMBOL requirement) {
    std::set<unsigned> groups;
    for (const FPP_CELL* cell : m_fpp_design->cells()) {
      if (!(cell->type() == iopll)) continue;
      for (const FPP_REQUIREMENT& r : cell->requirements())
        if (r.symbol() == requirement && r.value().is_null()) groups.insert(cell->merge_group());
    }
    return static_cast<int>(groups.size());
  };
  const int f = groups_with(FBRPLL_LOCATION);
  const int b = groups_with(IO48_IOPLL_LOCATION);
  const int n = groups_with(NORMAL_SS_FEEDBACK);

  // The site count is the limit only when helix_allow_more_plls_than_device_ddb is on; otherwise
  // the part's IOPLL resource count is used.
  int capacity = m_num_iopll_locations;
  if (!cfg_is_on("helix_allow_more_plls_than_device_ddb", false)) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device) LIB_INTERNAL_ERROR("device != NULL");
    capacity = DEV_PART_MANAGER().get_device_resource_count_of(device->get_basic_info().get_part_enum(),
                                                                k_resource_kind_iopll);
  }

  // Both kinds may overflow at once; the other kind then has no free location, not fewer.
  const auto free_count = [](int locations, int groups) { return std::max(0, locations - groups); };
  const char* io_bank = "IO Bank";
  const char* fabric_feeding = "Fabric-Feeding";
  const char* normal_ss = "Normal and Source Synchronous Feedback";
  // Only the first case that holds is posted, in this order. With 5 IO-bank groups on 4 IO-bank
  // locations, and 2 fabric locations holding 1 fabric group, the message gets 5, IO Bank, 4, 1
  // free and Fabric-Feeding. The normal-ss case passes 0 free.
  if (m_num_merge_groups > capacity)
    helix_post(helix_msg_more_iopll_merge_groups_than_locations(m_num_merge_groups, capacity));
  else if (b > m_num_io_bank_locations)
    helix_post(helix_msg_more_sub_iopll_merge_groups_than_locations(b, io_bank, m_num_io_bank_locations,
                                                              free_count(m_num_fabric_feeding_locations, f),
                                                              fabric_feeding));
  else if (f > m_num_fabric_feeding_locations)
    helix_post(helix_msg_more_sub_iopll_merge_groups_than_locations(f, fabric_feeding, m_num_fabric_feeding_locations,
                                                              free_count(m_num_io_bank_locations, b), io_bank));
  else if (n > m_num_normal_ss_feedback_locations)
    helix_post(helix_msg_more_sub_iopll_merge_groups_than_locations(n, normal_ss, m_num_normal_ss_feedback_locations, 0,
                                                              normal_ss));
  else
    return false;
  // True only when one of the messages above was posted.
  return true;
}

// ---- before placement ----------------------------------------------------------------------

bool HELIX_GEN8::netlist_legalize_without_design() {
  // Off by default. When on, it disconnects the core refclk, the four refclk inputs and cascade
  // input 0 of every IOPLL.
  if (cfg_is_on("helix_disconnect_zr_iopll_refclks", false)) {
    static constexpr std::pair<int, int> k_inputs[] = {{k_iport_core_refclk, 0}, {k_iport_refclk, 0},
                                                       {k_iport_refclk, 1},      {k_iport_refclk, 2},
                                                       {k_iport_refclk, 3},      {k_iport_cascade, 0}};
    for (const auto& [port, index] : k_inputs) disconnect_iopll_inputs(port, index);
  }
  // Does not call the base version, and the promotion rules are added whether or not any refclk
  // was disconnected.
  helix_add_promotion_rules(k_gen8_promotion_rules, static_cast<int>(std::size(k_gen8_promotion_rules)));
  if (!cfg_is_on("disable_clock_promotion_to_other_fanouts_of_refclk", false)) promote_refclk_ibuf_fanouts();
  return true;
}

void HELIX_GEN8::disconnect_iopll_inputs(int port, int index) {
  if (!m_atom_netlist) return;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (!cdb_is_iopll(atom)) continue;
    CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
    // Terms that are absent or unconnected are skipped.
    if (term && term->is_connected()) m_atom_mod_utility.disconnect_iterm(term, false);
  }
}

void HELIX_GEN8::promote_refclk_ibuf_fanouts() {
  if (!m_atom_netlist) return;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (!cdb_is_iopll(atom)) continue;
    int prot_mode = 0;
    // IOPLLs whose mode enum cannot be read, or is not the refclk-promotion mode, are skipped.
    if (!cga_current_interface()->get_enum_data(atom, k_enum_prot_mode, &prot_mode) ||
        prot_mode != k_prot_mode_refclk_promotion)
      continue;
    // Finds the atom driving the IOPLL's cascade input through its buffer-data output; a driver
    // that is not an input buffer is an internal error.
    CDB_ATOM_NODE* refclk_ibuf =
        CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(atom, k_iport_cascade, k_oport_buffer_data, 0);
    if (!refclk_ibuf) continue;
    if (!cdb_is_io_ibuf(refclk_ibuf)) LIB_INTERNAL_ERROR("refclk_ibuf && refclk_ibuf->is_io_ibuf()");
    const CDB_ATOM_OTERM* ibuf_oterm = refclk_ibuf->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_buffer_data), 0);
    if (!ibuf_oterm) LIB_INTERNAL_ERROR("ibuf_oterm");
    for (CDB_ATOM_ITERM* fanout : ibuf_oterm->raw_iterm_fanout()) {
      if (!fanout->is_connected()) continue;
      const CDB_ATOM_NODE* ibuf_fanout_atom = fanout->get_atom();
      if (!ibuf_fanout_atom) LIB_INTERNAL_ERROR("ibuf_fanout_atom");
      // IOPLL and refclk-input fanouts are left alone; every other connected fanout gets its own
      // promotion rule with option false.
      if (cdb_is_iopll(ibuf_fanout_atom) || cdb_is_refclk_input(ibuf_fanout_atom)) continue;
      CCLK_PROMOTION_RULE* rule = CCLK_PROMOTION_RULE::create();
      rule->add_dst_iterm(fanout);
      rule->m_option = false;
      rule->m_owner = "HELIX";
    }
  }
}
