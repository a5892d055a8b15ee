/*
 * Builds the IOPLL part of the periphery placement model and keeps the netlist in step when
 * placement moves ports. create_device makes one location per IOPLL block, routing nodes from
 * IO-cluster buffers into refclk and feedback inputs and from extclk outputs to clusters, and a
 * usable-IOPLL resource. create_design makes one cell per IOPLL atom with the matching links,
 * requirements and restrictions. alter_device adds port rotators whose callbacks rewrite counter
 * and source attributes of the moved IOPLL, and alter_design adds counter restrictions and merge
 * groups. Dump counters, the warning flag and the rotated-counter maps are process-wide until
 * helix_gen6_reset_process_state.
 */
#include "periph/helix/helix_gen6.h"
#include "periph/helix/helix_host_numbers.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "host/device/dsym.h"
#include "host/netlist/a2c.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/hdb.h"
#include "host/runtime/cfg.h"
#include "host/runtime/mem.h"
#include "periph/helix/helix_util.h"

// The one live HELIX_GEN6. create_gen6_module reports an internal error while it is set, and only
// that same object's destructor clears it.
HELIX_GEN6* s_helix_gen6 = nullptr;

namespace {

// The element kinds the module places and merges, and how far it searches for buffers.
constexpr int k_search_depth = 5;
// Block kinds that get an IOPLL location in create_iopll_locations. k_merge_elements lists the
// cell types that add_requirements_on_mergeable_cells registers with the merge groups.
constexpr int k_site_elements[] = {DEV_ELEMENT_IOPLL};
constexpr int k_merge_elements[] = {DEV_ELEMENT_IOPLL};
// Families whose ports rotate through A2C when pcc_use_a2c_for_rotation is on, and for which
// restrict_rotation treats IOPLL cells differently; the values are compared with m_family.
constexpr int k_a2c_families[] = {15, 28, 29, 52, 54};
// lvds_clk, loaden and extclk each have indices 0 and 1, so each of their rotators spans two
// ports.
constexpr int k_pair_width = 2;

// Process-wide: dump counters and the banner's once-flag.
int g_design_dumps = 0;
int g_device_dumps = 0;
bool g_hack_warning_printed = false;
// The output counters the rotation callbacks moved, one map per path.
PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP g_rotated_counters;
// Both maps fill through remap_lutmask and are emptied only by helix_gen6_reset_process_state, so
// they outlast a module; helix_rotated_output_counters picks one by path.
PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP g_rotated_counters_a2c;

// ---- debug lines, one routine per format ----
void debug_loading_route_info() { lib::debug_line("HELIX_GEN6: Loading ROUTE info..."); }
void debug_missing_refclk_ibuf(int gid) { helix_debug_line("GID of missing refclk ibuf location: %u", gid); }
void debug_created_cells(int count) { helix_debug_line("HELIX_GEN6: Created %d cells from IOPLL atoms", count); }
void debug_create_design_failed() { lib::debug_line("HELIX_GEN6: create_design failed!"); }
void debug_dumping_design(const std::string& file) { helix_debug_line("HELIX_GEN6: Dumping design into %s", file); }
void debug_dumping_device(const std::string& file) { helix_debug_line("HELIX_GEN6: Dumping device into %s", file); }

// The type by which IOPLL site locations and IOPLL cells are found, and the first part of every
// port-symbol lookup here.
FPP_SYMBOL site_symbol() { return PCC_TRANSLATOR::get().symbol(DEV_ELEMENT_IOPLL); }

}  // namespace

// ---- frame ---------------------------------------------------------------------------------

HELIX_GEN6::HELIX_GEN6() {
  // Dumping defaults to off; the other switches rely on cfg_is_on's own default.
  m_dump = cfg_is_on("periph_pll_module_dump", false);
  m_verbose_debug = cfg_is_on("periph_pll_module_verbose_debug_msg");
  // Both rotation switches start from the same key; set_disable_oport_rotation can set them apart
  // later.
  m_disable_outclk_rotation = cfg_is_on("helix_disable_oport_rotation");
  m_disable_other_oport_rotation = cfg_is_on("helix_disable_oport_rotation");
  // Starts true, and restrict_output_counters clears it for good at the first IOPLL atom without
  // A2C constraints.
  m_all_ioplls_have_a2c = true;
  // Symbols are interned once here and later compared by value, for example cell types against
  // m_iopll and location types against m_io_cluster.
  m_type = FPP_SYMBOL::use("TYPE");
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  m_iopll = FPP_SYMBOL::use("IOPLL");
  m_io_tile_lock_id = FPP_SYMBOL::use("IO_TILE_LOCK_ID");
  m_useable_iopll = FPP_SYMBOL::use("USEABLE_IOPLL");
  m_all_extclk = FPP_SYMBOL::use("ALL_EXTCLK");
  PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  translator.add_iport_symbols(DEV_ELEMENT_IOPLL, k_iport_cascade, FPP_SYMBOL::NULL_VALUE(), FPP_SYMBOL::NULL_VALUE(), 0);
  translator.add_iport_symbols(DEV_ELEMENT_IOPLL, k_iport_core_refclk, FPP_SYMBOL::NULL_VALUE(), FPP_SYMBOL::NULL_VALUE(),
                               0);
}

HELIX_GEN6::~HELIX_GEN6() {
  // Only this object's own slot: a derived module going away must not free the slot of a
  // gen6 module that still lives.
  if (s_helix_gen6 == this) s_helix_gen6 = nullptr;
  // Rotators are deleted by cleanup_device; those a host never cleaned up go here, so
  // that the module does not lose them.
  for (PCC_PORT_ROTATION_UTIL* owned : m_owned_objects) delete owned;
  // Swapping with empty vectors drops their storage as well as their contents; the pointers were
  // already freed above or by cleanup_device.
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_owned_objects);
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_output_rotators);
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_input_rotators);
}

// A second call while a gen6 module still lives reports an internal error.
PCC_MODULE* HELIX::create_gen6_module() {
  if (s_helix_gen6) LIB_INTERNAL_ERROR("s_helix_gen6 == NULL");
  s_helix_gen6 = new HELIX_GEN6();
  return s_helix_gen6;
}

// A function-local static, so the returned reference stays valid after the call.
const std::string& HELIX_GEN6::name() const {
  static const std::string name = "HELIX_GEN6";
  return name;
}

// This stage, like cleanup_design, pre_placement_legality_checks and modify_placement, only times
// itself through the profiling bin and answers true.
bool HELIX_GEN6::validate_design() {
  helix_profile_bin bin("HELIX_GEN6::validate_design");
  return true;
}

bool HELIX_GEN6::cleanup_design() {
  helix_profile_bin bin("HELIX_GEN6::cleanup_design");
  return true;
}

bool HELIX_GEN6::pre_placement_legality_checks() {
  helix_profile_bin bin("HELIX_GEN6::pre_placement_legality_checks");
  return true;
}

bool HELIX_GEN6::modify_placement() {
  helix_profile_bin bin("HELIX_GEN6::modify_placement");
  return true;
}

// Overrides both switches read in the constructor. It affects only work done after the call,
// because create_port_rotators and restrict_disabled_oport_rotation read the fields when they run.
void HELIX_GEN6::set_disable_oport_rotation(bool outclk_counters, bool other_output_ports) {
  m_disable_outclk_rotation = outclk_counters;
  m_disable_other_oport_rotation = other_output_ports;
}

// Uses the process-wide flag, so the warning appears at most once until
// helix_gen6_reset_process_state clears it.
void helix_print_hack_warning(const char* file, int line) { helix_print_hack_warning(g_hack_warning_printed, file, line); }

void helix_print_hack_warning(bool& printed, const char* file, int line) {
  // A caller-owned flag lets each caller choose its own once-scope.
  if (printed) return;
  const std::string lines[] = {
      lib::format_text("****** HACK WARNING ******"),
      lib::format_text("\t{}({})", file, line),
      lib::format_text("\tDescription: {}.",
                       "Could not find an IOPLL's refclk location (ibuf gid = %u). Skipping IE."),
      lib::format_text("**** END HACK WARNING ****"),
  };
  for (const std::string& text : lines)
    if (helix_debug_enabled(2)) msg_local_vdebug_no_checking_impl(k_helix_module_id, "%s", text.c_str());
  // The flag is set even when level 2 debugging is off, so a call that printed nothing still
  // silences later calls.
  printed = true;
}

// Returns every file-scope value and the post-stage state to its start, so a new run in the same
// process numbers dumps from zero and can print the warning again.
void helix_gen6_reset_process_state() {
  g_design_dumps = 0;
  g_device_dumps = 0;
  g_hack_warning_printed = false;
  g_rotated_counters.clear();
  g_rotated_counters_a2c.clear();
  helix_gen6_reset_post_state();
}

// The translator answers a (type, symbol) pair. Getting back a type other than the one asked for
// is an internal error; otherwise the symbol for port at index is returned.
FPP_SYMBOL helix_iport_symbol(FPP_SYMBOL type, int port, int index) {
  const auto t = PCC_TRANSLATOR::get().iport_enum_to_symbol(type, port, index);
  if (!(t.first == type)) LIB_INTERNAL_ERROR("t.first == type");
  return t.second;
}

FPP_SYMBOL helix_oport_symbol(FPP_SYMBOL type, int port, int index) {
  const auto t = PCC_TRANSLATOR::get().oport_enum_to_symbol(type, port, index);
  if (!(t.first == type)) LIB_INTERNAL_ERROR("t.first == type");
  return t.second;
}

// ---- dumps ---------------------------------------------------------------------------------

void HELIX_GEN6::dump_design(const char* stage) {
  if (!m_dump) return;
  // The file name joins the stage with a process-wide counter, so the third design dump at stage
  // pll_create_design is des_pll_create_design2.txt. The counter advances even when there is no
  // design to write.
  const std::string file = MEM_DETAIL::stl_raw_sprintf("des_%s%d.txt", stage, g_design_dumps);
  debug_dumping_design(file);
  if (m_fpp_design) m_fpp_design->write(file);
  ++g_design_dumps;
}

void HELIX_GEN6::dump_device(const char* stage) {
  if (!m_dump) return;
  // Device dumps are numbered separately from design dumps.
  const std::string file = MEM_DETAIL::stl_raw_sprintf("dev_%s%d.txt", stage, g_device_dumps);
  debug_dumping_device(file);
  if (m_fpp_device) m_fpp_device->write(file, true);
  ++g_device_dumps;
}

// ---- device model --------------------------------------------------------------------------

bool HELIX_GEN6::create_device() {
  helix_profile_bin bin("HELIX_GEN6::create_device");
  // Route info is loaded on demand, before any step below reads the fanin or fanout of route
  // elements.
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  if (!m_die_info->is_loaded(DEV_DIE_INFO::ROUTE_INFO)) {
    debug_loading_route_info();
    m_die_info->load(DEV_DIE_INFO::ROUTE_INFO, "");
  }
  // Locations come first because the connect and resource steps walk the device's IOPLL locations.
  create_iopll_locations();
  connect_dedicated_clk_feedback_pins();
  connect_extclk_pins();
  create_resource_for_unblacklisted_ioplls();
  dump_device("pll_create_device");
  return true;
}

void HELIX_GEN6::create_iopll_locations() {
  // Looked up rather than interned: the constructor has already interned it.
  const FPP_SYMBOL io_tile_lock_id = FPP_SYMBOL::lookup("IO_TILE_LOCK_ID");
  if (io_tile_lock_id == FPP_NULL) LIB_INTERNAL_ERROR("IO_TILE_LOCK_ID != FPP_NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  // Recounted from zero, so a second call does not add to the old total.
  m_num_iopll_locations = 0;
  for (int element : k_site_elements) {
    if (element == DEV_ELEMENT_INVALID) LIB_INTERNAL_ERROR("element_type != DEV_ELEMENT_INVALID");
    for (int gid : m_place_info->blocks_of_element(element)) {
      ++m_num_iopll_locations;
      FPP_LOCATION* location = create_location(gid);
      if (!location) LIB_INTERNAL_ERROR("location != NULL");
      // Each site offers every IO_TILE_LOCK_ID value from 0 to the largest int.
      // add_requirements_on_mergeable_cells makes each IOPLL cell require its merge-group value on
      // this resource.
      location->add_resource(FPP_RESOURCE::create_range(io_tile_lock_id, 0, 2147483647, 1), true);
      // Sub-blocks are walked as a list until the illegal id. A sub-block whose location cannot be
      // made is left out rather than treated as an error.
      for (int sub = m_place_info->first_sub_block(gid); sub != DEV_ILLEGAL_GLOBAL_ID;
           sub = m_place_info->next_sub_block(sub))
        if (FPP_LOCATION* child = create_location_recursively(sub)) location->add_child(child);
    }
  }
}

namespace {
// Returns every IOPLL location of the device. A missing device or a null entry is an internal
// error, so callers do not check again.
std::vector<FPP_LOCATION*> iopll_sites(const FPP_DEVICE* device) {
  if (!device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  std::vector<FPP_LOCATION*> sites = device->get_locations(site_symbol());
  for (const FPP_LOCATION* site : sites)
    if (!site) LIB_INTERNAL_ERROR("location != NULL");
  return sites;
}
}  // namespace

void HELIX_GEN6::connect_dedicated_clk_feedback_pins() {
  helix_profile_bin bin("HELIX_GEN6::connect_dedicated_clk_feedback_pins");
  // Refclk pins also tag their IO clusters as refclk pins; feedback pins only get the routing
  // edge.
  for (FPP_LOCATION* site : iopll_sites(m_fpp_device)) {
    connect_dedicated_input_pin(site, k_iport_refclk, true);
    connect_dedicated_input_pin(site, k_iport_feedback, false);
  }
}

void HELIX_GEN6::connect_extclk_pins() {
  helix_profile_bin bin("HELIX_GEN6::connect_extclk_pins");
  for (FPP_LOCATION* site : iopll_sites(m_fpp_device)) connect_extclk_pin(site, k_oport_extclk);
}

void HELIX_GEN6::create_resource_for_unblacklisted_ioplls() {
  helix_profile_bin bin("HELIX_GEN6::create_resource_for_unblacklisted_ioplls");
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  // Only sites whose gid the die info enables get USEABLE_IOPLL. add_useable_iopll_requirements
  // gives each IOPLL cell the matching requirement.
  for (FPP_LOCATION* site : iopll_sites(m_fpp_device))
    if (m_die_info->is_global_id_enabled(get_gid_from_fpp_location(site)))
      site->add_resource(FPP_RESOURCE::create_constant(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1), true);
}

// Collects, in descriptor order, the route-element gids of the block's input descriptors for port,
// dropping illegal gids. A missing block, place block or physical implementation is an internal
// error.
std::vector<int> HELIX_GEN6::get_port_re_gids(int block, int port) const {
  if (block == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("Expect a valid block GID argument.");
  const DEV_PLACE_BLOCK* place_block = m_place_info ? m_place_info->place_block(block) : nullptr;
  if (!place_block) LIB_INTERNAL_ERROR("place_block != NULL");
  const DEV_PHYS_IMPL* phys_impl = place_block->phys_impl;
  if (!phys_impl) LIB_INTERNAL_ERROR("phys_impl != NULL");
  std::vector<int> gids;
  for (const DEV_PORT_DESC& desc : phys_impl->ports)
    if (desc.type == DEV_PORT_DESC_INPUT && desc.port == port)
      for (int gid : desc.gids)
        if (gid != DEV_ILLEGAL_GLOBAL_ID) gids.push_back(gid);
  return gids;
}

void HELIX_GEN6::connect_dedicated_input_pin(FPP_LOCATION* site, int port, bool refclk_pin) {
  const int iopll_gid = get_gid_from_fpp_location(site);
  if (iopll_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  // Asked per IO pin: interned once.
  static const FPP_SYMBOL buffer_out = FPP_SYMBOL::use("OPORT_BUFFEROUT");
  static const FPP_SYMBOL refclk_pin_symbol = FPP_SYMBOL::use("IOPLL_REFCLK_PIN");
  static const FPP_SYMBOL need_diff_sstl_buf = FPP_SYMBOL::use("NEED_DIFF_SSTL_BUF");
  // k indexes the site's port symbols and advances once per IO buffer that was linked; a buffer
  // with no location leaves it unchanged.
  int k = 0;
  for (int port_re : get_port_re_gids(iopll_gid, port)) {
    const FPP_SYMBOL port_symbol = helix_iport_symbol(site_symbol(), port, k);
    std::vector<int> ibuf_res;
    // Searches the route element's fanin up to k_search_depth levels for IO input buffers reached
    // through their buffer-data output.
    collect_res_in_fanin_by_port_type(port_re, DEV_ELEMENT_RE_FANIN, k_search_depth, ibuf_res, DEV_ELEMENT_IO_IBUF,
                                      k_oport_buffer_data);
    for (int ibuf_re : ibuf_res) {
      if (ibuf_re == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_re_gid != DEV_ILLEGAL_GLOBAL_ID");
      const int ibuf_gid = get_block_gid_from_re_gid(ibuf_re, DEV_ELEMENT_IO_IBUF);
      if (ibuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* ibuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(ibuf_gid));
      // A buffer with no device location is reported once per process and skipped, instead of
      // stopping the build.
      if (!ibuf_loc) {
        helix_print_hack_warning(__FILE__, __LINE__);
        debug_missing_refclk_ibuf(ibuf_gid);
        continue;
      }
      FPP_RR_NODE* site_node = site->rr_node(port_symbol);
      // The site's port node is made on first use and then shared by every buffer that feeds it.
      if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
      std::vector<FPP_LOCATION*> clusters;
      ibuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
        // Only refclk pins tag the cluster, and the has_resource checks add each tag at most once.
        // NEED_DIFF_SSTL_BUF also needs helix_allow_iostds_for_refclk on. connect_refclk_link
        // later requires IOPLL_REFCLK_PIN on the driving cluster cell.
        if (refclk_pin) {
          if (!io_cluster_loc->has_resource(refclk_pin_symbol))
            io_cluster_loc->add_resource(FPP_RESOURCE::create_constant(refclk_pin_symbol, FPP_SYMBOL::NULL_VALUE(), 10),
                                         true);
          if (!io_cluster_loc->has_resource(need_diff_sstl_buf) && cfg_is_on("helix_allow_iostds_for_refclk", false))
            io_cluster_loc->add_resource(
                FPP_RESOURCE::create_constant(need_diff_sstl_buf, FPP_SYMBOL::NULL_VALUE(), 1), true);
        }
        FPP_RR_NODE* cluster_node = io_cluster_loc->rr_node(buffer_out);
        if (!cluster_node) cluster_node = FPP_RR_NODE::create(io_cluster_loc, buffer_out, false, true);
        // The cluster's shared OPORT_BUFFEROUT node feeds the site port, the same port pair that
        // connect_refclk_link and connect_feedback_input link on the design side.
        cluster_node->add_fanout(site_node);
      }
      ++k;
    }
  }
}

void HELIX_GEN6::connect_extclk_pin(FPP_LOCATION* site, int port) {
  const int iopll_gid = get_gid_from_fpp_location(site);
  if (iopll_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  // Output route element i of the extclk port becomes index i of the site's extclk symbols.
  const std::vector<int> output_res = get_blk_output_re_gids(iopll_gid, port);
  for (std::size_t i = 0; i < output_res.size(); ++i) {
    const FPP_SYMBOL port_symbol = helix_oport_symbol(site_symbol(), port, static_cast<int>(i));
    std::vector<int> obuf_res;
    collect_res_in_fanout_by_port_type(output_res[i], DEV_ELEMENT_RE_FANOUT, k_search_depth, obuf_res, DEV_ELEMENT_IO_OBUF,
                                       k_iport_obuf_data);
    // An output that reaches no output buffer within the search depth gets no site node at all.
    if (obuf_res.empty()) continue;
    FPP_RR_NODE* site_node = site->rr_node(port_symbol);
    if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
    for (int obuf_re : obuf_res) {
      const int obuf_gid = get_block_gid_from_re_gid(obuf_re, DEV_ELEMENT_IO_OBUF);
      if (obuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* obuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(obuf_gid));
      // Unlike the input side, an output buffer without a location is an internal error.
      if (!obuf_loc) LIB_INTERNAL_ERROR("ibuf_loc != NULL");
      std::vector<FPP_LOCATION*> clusters;
      obuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
        // Clusters always use index 0 of the extclk symbol, so both extclk outputs of a site feed
        // the same-named node in a cluster; connect_extclk_output links to that same index-0 port.
        const FPP_SYMBOL cluster_symbol = helix_oport_symbol(site_symbol(), port, 0);
        FPP_RR_NODE* cluster_node = io_cluster_loc->rr_node(cluster_symbol);
        if (!cluster_node) cluster_node = FPP_RR_NODE::create(io_cluster_loc, cluster_symbol, false, true);
        site_node->add_fanout(cluster_node);
      }
    }
  }
}

// Rotators are freed only through m_owned_objects. The input and output lists hold the same
// pointers and are only emptied, so the destructor then finds nothing left to delete.
bool HELIX_GEN6::cleanup_device() {
  helix_profile_bin bin("HELIX_GEN6::cleanup_device");
  for (PCC_PORT_ROTATION_UTIL* owned : m_owned_objects) delete owned;
  m_owned_objects.clear();
  m_input_rotators.clear();
  m_output_rotators.clear();
  return true;
}

// ---- design model --------------------------------------------------------------------------

bool HELIX_GEN6::create_design() {
  helix_profile_bin bin("HELIX_GEN6::create_design");
  // Requirements are added whatever the cell step answers, and the design is dumped even on
  // failure.
  const bool ok = create_iopll_cells();
  add_useable_iopll_requirements();
  if (!ok) debug_create_design_failed();
  dump_design("pll_create_design");
  return ok;
}

bool HELIX_GEN6::create_iopll_cells() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  int count = 0;
  // With no atom netlist, no cells are made and the logged count is 0.
  if (m_atom_netlist) {
    for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
      if (!cdb_is_iopll(atom)) continue;
      ++count;
      // The cell must exist before the connect steps, because each of them looks up the IOPLL's
      // cell by payload and reports an internal error when it is missing.
      create_cell(PCC_TRANSLATOR::get().atom_type_symbol(atom->get_atom_type()), atom);
      connect_all_refclk_inputs(atom);
      connect_extclk_outputs(atom);
      // Only feedback input 0 is linked.
      connect_feedback_input(atom, 0);
      restrict_disabled_oport_rotation(atom);
    }
  }
  debug_created_cells(count);
  return true;
}

void HELIX_GEN6::connect_all_refclk_inputs(CDB_ATOM_NODE* iopll) {
  // Refclk inputs 0 to 3, each linked and then possibly restricted to core routing.
  for (unsigned i = 0; i < 4; ++i) connect_refclk_input(iopll, i);
}

void HELIX_GEN6::connect_extclk_outputs(CDB_ATOM_NODE* iopll) {
  connect_extclk_output(iopll, 0);
  connect_extclk_output(iopll, 1);
}

void HELIX_GEN6::connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index) {
  connect_refclk_link(iopll, refclk_index);
  restrict_refclk_to_core_routing(iopll, refclk_index, CGA_ENUM_PLL_COMPENSATION_MODE, k_compensation_core_routing);
}

void HELIX_GEN6::connect_refclk_link(CDB_ATOM_NODE* iopll, unsigned refclk_index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const int index = static_cast<int>(refclk_index);
  // Only a source that has a cell and sits inside an IO cluster is linked. Any other source leaves
  // the refclk input unlinked, without error.
  if (CDB_ATOM_NODE* source = helix_input_source(iopll, k_iport_refclk, refclk_index)) {
    if (FPP_CELL* source_cell = m_fpp_design->cell_with_payload(source->get_id())) {
      FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(iopll->get_id());
      if (!destination_cell) LIB_INTERNAL_ERROR("destination_cell != NULL");
      FPP_CELL* parent = source_cell->parent();
      if (parent && parent->type() == m_io_cluster) {
        // Links the cluster's OPORT_BUFFEROUT to refclk index of the IOPLL cell, mirroring the
        // device edge made by connect_dedicated_input_pin, and asks the cluster for one
        // IOPLL_REFCLK_PIN.
        FPP_LINK::create(parent, FPP_SYMBOL::use("OPORT_BUFFEROUT"), destination_cell,
                         helix_iport_symbol(site_symbol(), k_iport_refclk, index), false);
        parent->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_SYMBOL::NULL_VALUE(), 1, 0));
      }
    }
  }
}

void HELIX_GEN6::restrict_refclk_to_core_routing(CDB_ATOM_NODE* iopll, unsigned refclk_index, int attribute,
                                                 int core_routing_value) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  // The CORE_ROUTING restriction is added only when the attribute reads as core_routing_value;
  // connect_refclk_input passes the compensation mode.
  if (helix_read_enum(iopll, attribute, "enum_valid") != core_routing_value) return;
  FPP_CELL* iopll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!iopll_cell) LIB_INTERNAL_ERROR("iopll_cell != NULL");
  iopll_cell->add_port_restriction(helix_iport_symbol(site_symbol(), k_iport_refclk, static_cast<int>(refclk_index)),
                                   FPP_SYMBOL::use("CORE_ROUTING"), 0);
}

void HELIX_GEN6::connect_feedback_input(CDB_ATOM_NODE* iopll, unsigned index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  CDB_ATOM_NODE* source = helix_input_source(iopll, k_iport_feedback, index);
  FPP_CELL* source_cell = source ? m_fpp_design->cell_with_payload(source->get_id()) : nullptr;
  // A missing feedback source, a source without a cell, or one outside an IO cluster returns
  // without linking.
  if (!source_cell) return;
  FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!destination_cell) LIB_INTERNAL_ERROR("destination_cell != NULL");
  FPP_CELL* parent = source_cell->parent();
  if (!parent || !(parent->type() == m_io_cluster)) return;
  FPP_LINK::create(parent, FPP_SYMBOL::use("OPORT_BUFFEROUT"), destination_cell,
                   helix_iport_symbol(site_symbol(), k_iport_feedback, static_cast<int>(index)), false);
}

void HELIX_GEN6::connect_extclk_output(CDB_ATOM_NODE* iopll, unsigned index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const CDB_ATOM_OTERM* extclk =
      iopll->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_oport_extclk), static_cast<int>(index));
  // An absent or unconnected extclk output adds nothing.
  if (!extclk || !cdb_is_connected(extclk, 1)) return;
  for (CDB_ATOM_ITERM* destination_iterm : cdb_atom_fanout(extclk, 1)) {
    if (!destination_iterm) LIB_INTERNAL_ERROR("destination_iterm != NULL");
    CDB_ATOM_NODE* destination_node = destination_iterm->get_atom();
    if (!destination_node) LIB_INTERNAL_ERROR("destination_node != NULL");
    FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(destination_node->get_id());
    // Destinations without a cell, or whose parent is not an IO cluster, are skipped.
    if (!destination_cell) continue;
    FPP_CELL* source_cell = m_fpp_design->cell_with_payload(iopll->get_id());
    if (!source_cell) LIB_INTERNAL_ERROR("source_cell != NULL");
    FPP_CELL* parent = destination_cell->parent();
    if (!parent || !(parent->type() == m_io_cluster)) continue;
    const FPP_SYMBOL port_symbol = helix_oport_symbol(site_symbol(), k_oport_extclk, static_cast<int>(index));
    // Every extclk index links to the cluster's extclk index 0, the node name that
    // connect_extclk_pin built on the device side.
    FPP_LINK::create(source_cell, port_symbol, parent, helix_oport_symbol(site_symbol(), k_oport_extclk, 0), false);
    // This is the same switch mark_all_extclk_nodes reads, so the ALL_EXTCLK restriction here and
    // the ALL_EXTCLK node attributes there are added or skipped together.
    if (cfg_is_on("helix_skip_removing_extclk_test", false)) continue;
    bool exempt;
    // Families 15 and 54 take the exemption from the compensation mode, and other families from
    // the feedback mode. A non-exempt output gets the ALL_EXTCLK restriction on its port.
    if (m_family == 15 || m_family == 54) {
      exempt = helix_read_enum(iopll, CGA_ENUM_PLL_COMPENSATION_MODE,
                         "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_PLL_COMPENSATION_MODE, "
                         "&compensation_mode)") == k_compensation_extclk_exempt;
    } else {
      exempt = helix_read_enum(iopll, CGA_ENUM_IOPLL_FEEDBACK,
                         "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_IOPLL_FEEDBACK, "
                         "&feedback_mode)") == k_feedback_extclk_exempt;
    }
    if (!exempt) source_cell->add_port_restriction(port_symbol, m_all_extclk, 0);
  }
}

void HELIX_GEN6::restrict_disabled_oport_rotation(CDB_ATOM_NODE* iopll) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  FPP_CELL* pll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
  if (!pll_cell) LIB_INTERNAL_ERROR("pll_cell != NULL");
  // Each listed output is restricted against PCC_PORT_ROTATION_UTIL's source-rotator symbol.
  const FPP_SYMBOL target = PCC_PORT_ROTATION_UTIL::source_rotator();
  auto restrict = [&](int port, int index) {
    pll_cell->add_port_restriction(helix_oport_symbol(site_symbol(), port, index), target, 0);
  };
  // With outclk rotation off, outclk 0 to 8 and both lvds_clk and loaden outputs are restricted.
  // With the other switch off, lvds_clk, loaden and extclk 0 and 1 are restricted.
  if (m_disable_outclk_rotation) {
    for (int i = 0; i <= 8; ++i) restrict(k_oport_outclk, i);
    for (int j = 0; j <= 1; ++j) {
      restrict(k_oport_lvds_clk, j);
      restrict(k_oport_loaden, j);
    }
  }
  if (m_disable_other_oport_rotation) {
    for (int j = 0; j <= 1; ++j) {
      restrict(k_oport_lvds_clk, j);
      restrict(k_oport_loaden, j);
      restrict(k_oport_extclk, j);
    }
  }
}

void HELIX_GEN6::add_useable_iopll_requirements() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  // Without a netlist there are no IOPLL cells to constrain.
  if (!m_atom_netlist) return;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (!cdb_is_iopll(atom)) continue;
    FPP_CELL* iopll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!iopll_cell) LIB_INTERNAL_ERROR("iopll_cell != NULL");
    // Each IOPLL cell requires one USEABLE_IOPLL, the resource that
    // create_resource_for_unblacklisted_ioplls puts only on enabled sites.
    iopll_cell->add_requirement(FPP_REQUIREMENT(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1, 0));
  }
}

// ---- port rotation -------------------------------------------------------------------------

const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO helix_rotation_parameters[k_helix_rotation_parameter_rows] = {
    {0, "output_clock_frequency_", ""},
    {0, "phase_shift_", ""},
    {1, "duty_cycle_", ""},
    {1, "iopll_c_cnt_", "_ph_mux_prst"},
    {1, "iopll_c_cnt_", "_prst"},
    {2, "iopll_c_cnt_", "_bypass_en"},
    {2, "iopll_c_cnt_", "_even_duty_en"},
    {1, "iopll_c_cnt_", "_hi_div"},
    {1, "iopll_c_cnt_", "_lo_div"},
    {0, "iopll_c_cnt_", "_coarse_dly"},
    {0, "iopll_c_cnt_", "_fine_dly"},
    {3, "iopll_c_cnt_", "_in_src"},
    {2, "iopll_c", "_out_en"},
};

// Maps an output to its counter: outclk i is counter i, lvds_clk 0 and 1 are counters 0 and 2,
// loaden 0 and 1 are counters 1 and 3, and any other port answers 0.
int helix_counter_of_oport(int port, int index) {
  switch (port) {
    case k_oport_outclk: return index;
    case k_oport_lvds_clk: return index == 1 ? 2 : 0;
    case k_oport_loaden: return index == 1 ? 3 : 1;
    default: return 0;
  }
}

// Source values 0 to 8 name counters 0 to 8; any other value answers -1.
int helix_counter_of_src_enum(int value) { return value >= 0 && value <= 8 ? value : -1; }

// Dll source values 10 to 13 name refclk 0 to 3, so 12 gives 2; other values answer -1.
// helix_rotate_dll_src_on_output reads the same attribute's values 0 to 8 as counters.
int helix_refclk_of_dll_src(int value) { return value >= 10 && value <= 13 ? value - 10 : -1; }

// Clock-input source values 6 to 9 are refclk 0 to 3, 10 is cascade 0 and 11 is core refclk 0. Any
// other value answers (-1, -1), which matches no real port.
std::pair<int, int> helix_port_of_clkin_src(int value) {
  if (value >= 6 && value <= 9) return {k_iport_refclk, value - 6};
  if (value == 10) return {k_iport_cascade, 0};
  if (value == 11) return {k_iport_core_refclk, 0};
  return {-1, -1};
}

// Picks the map filled on the A2C path or the one filled on the other path.
const PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& helix_rotated_output_counters(bool a2c) {
  return a2c ? g_rotated_counters_a2c : g_rotated_counters;
}

namespace {

bool a2c_family(int family) {
  return std::find(std::begin(k_a2c_families), std::end(k_a2c_families), family) != std::end(k_a2c_families);
}

// A2C rotation needs a listed family and pcc_use_a2c_for_rotation, which counts as on when unset.
bool use_a2c_for_rotation(int family) { return a2c_family(family) && cfg_is_on("pcc_use_a2c_for_rotation", true); }

// Port-type names, used only in debug lines.
const char* iport_name(int port) { return dsym_port_type_symbol(true, port).cname(); }
const char* oport_name(int port) { return dsym_port_type_symbol(false, port).cname(); }

void debug_rotated_input(const AMM_CONNECTION& o, const AMM_CONNECTION& n) {
  helix_debug_line("HELIX_GEN6: Rotated IOPLL_REFCLK_SELECT %d iterm %s[%u] to %s[%u]",
                   static_cast<int>(o.dst_atom->get_id()), iport_name(o.iport_type), static_cast<unsigned>(o.dst_index),
                   iport_name(n.iport_type), static_cast<unsigned>(n.dst_index));
}

void debug_rotated_output(const AMM_CONNECTION& o, const AMM_CONNECTION& n) {
  helix_debug_line("HELIX_GEN6: Rotated IOPLL %d oterm %s[%u] to %s[%u] (atom name: %s)",
                   static_cast<int>(o.src_atom->get_id()), oport_name(o.oport_type), static_cast<unsigned>(o.src_index),
                   oport_name(n.oport_type), static_cast<unsigned>(n.src_index),
                   hdb_short_hpath(o.src_atom));
}

void debug_remapping_lutmask(const CDB_ATOM_NODE* iopll, const AMM_CONNECTION& third, const AMM_CONNECTION& n) {
  helix_debug_line("HELIX_GEN6: Remapping lutmask for %d oterm %s[%u] to %s[%u]", static_cast<int>(iopll->get_id()),
                   oport_name(third.oport_type), static_cast<unsigned>(third.src_index), oport_name(n.oport_type),
                   static_cast<unsigned>(n.src_index));
}

// The old connection's destination, which must be an IOPLL.
CDB_ATOM_NODE* rotated_input_iopll(const AMM_CONNECTION& old_connection) {
  if (!old_connection.dst_atom) LIB_INTERNAL_ERROR("old_connection.dst_atom != NULL");
  if (!cdb_is_iopll(old_connection.dst_atom)) LIB_INTERNAL_ERROR("old_connection.dst_atom->is_iopll()");
  return old_connection.dst_atom;
}

CDB_ATOM_NODE* rotated_output_iopll(const AMM_CONNECTION& old_connection) {
  if (!old_connection.src_atom) LIB_INTERNAL_ERROR("old_connection.src_atom != NULL");
  if (!cdb_is_iopll(old_connection.src_atom)) LIB_INTERNAL_ERROR("old_connection.src_atom->is_iopll()");
  return old_connection.src_atom;
}

void check_iopll(const CDB_ATOM_NODE* iopll) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!cdb_is_iopll(iopll)) LIB_INTERNAL_ERROR("iopll->is_iopll()");
}

// The step both output callbacks share: LUT masks follow a counter that moved within one
// output kind.
void remap_lutmask(PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& rotated, CDB_ATOM_NODE* iopll,
                   const AMM_CONNECTION& new_connection, const AMM_CONNECTION& third_connection,
                   AMM_ATOM_MOD_UTILITY& utility) {
  // Only a third connection of the same output kind at another index has its LUT mask remapped.
  // Without a current device, the family passed is 0.
  if (new_connection.oport_type != third_connection.oport_type ||
      new_connection.src_index == third_connection.src_index)
    return;
  debug_remapping_lutmask(iopll, third_connection, new_connection);
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const int family = device ? static_cast<int>(device->get_family_enum()) : 0;
  PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(
      utility, rotated, iopll, nullptr, third_connection.src_index, new_connection.src_index, family);
}

// Moves a counter-valued source selection from the old output's counter to the new one's.
void rotate_counter_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                        const AMM_CONNECTION& new_connection, int values, const char* valid_text,
                        const char* found_text) {
  // Both ends need a source atom; otherwise the attribute is left as it is.
  if (!old_connection.src_atom || !new_connection.src_atom) return;
  check_iopll(iopll);
  const int value = helix_read_enum(iopll, attribute, valid_text);
  const int counter = helix_counter_of_src_enum(value);
  // The attribute moves only when it names the old output's counter; for example, a value of 3
  // follows loaden 1, whose counter is 3.
  if (counter < 0 || counter != helix_counter_of_oport(old_connection.oport_type, old_connection.src_index)) return;
  const int wanted = helix_counter_of_oport(new_connection.oport_type, new_connection.src_index);
  // Writes the first value below values that names the new counter, so moving loaden 1 to loaden 0
  // wants counter 1 and writes 1. If no value matches, found_text is reported as an internal
  // error.
  for (int v = 0; v < values; ++v)
    if (helix_counter_of_src_enum(v) == wanted) {
      cga_current_interface()->set_enum_data(iopll, attribute, v);
      return;
    }
  LIB_INTERNAL_ERROR(found_text);
}

}  // namespace

bool HELIX_GEN6::alter_device() {
  helix_profile_bin bin("HELIX_GEN6::alter_device");
  // Rotators are built before ALL_EXTCLK marking, and the dump shows both.
  create_port_rotators();
  mark_all_extclk_nodes();
  dump_device("pll_alter_device");
  return true;
}

void HELIX_GEN6::create_port_rotators() {
  create_input_rotators();
  // On the A2C path the switches decide which rotators exist: outclk only with outclk rotation on,
  // lvds_clk and loaden only with both switches on, extclk only with other rotation on. The other
  // path always makes outclk, lvds_clk and loaden rotators and no extclk rotator; there the
  // switches act only through restrict_disabled_oport_rotation.
  if (use_a2c_for_rotation(m_family)) {
    if (!m_disable_outclk_rotation) {
      create_output_rotators(k_oport_outclk, k_outclk_width, helix_on_output_rotation_a2c);
      if (!m_disable_other_oport_rotation) {
        create_output_rotators(k_oport_lvds_clk, k_pair_width, helix_on_output_rotation_a2c);
        create_output_rotators(k_oport_loaden, k_pair_width, helix_on_output_rotation_a2c);
      }
    }
    if (!m_disable_other_oport_rotation)
      create_output_rotators(k_oport_extclk, k_pair_width, helix_on_output_rotation_a2c);
  } else {
    create_output_rotators(k_oport_outclk, k_outclk_width, helix_on_output_rotation);
    create_output_rotators(k_oport_lvds_clk, k_pair_width, helix_on_output_rotation);
    create_output_rotators(k_oport_loaden, k_pair_width, helix_on_output_rotation);
  }
}

void HELIX_GEN6::create_input_rotators() {
  const PCC_INPUT_ROTATION_CALLBACK callback =
      use_a2c_for_rotation(m_family) ? helix_on_input_rotation_a2c : helix_on_input_rotation;
  // Six inputs per site: refclk 0 to 3, cascade 0 and core refclk 0, handed to the rotator in this
  // order.
  static constexpr std::pair<int, int> k_inputs[] = {{k_iport_refclk, 0},  {k_iport_refclk, 1},
                                                     {k_iport_refclk, 2},  {k_iport_refclk, 3},
                                                     {k_iport_cascade, 0}, {k_iport_core_refclk, 0}};
  for (FPP_LOCATION* site : iopll_sites(m_fpp_device)) {
    std::vector<FPP_RR_NODE*> nodes;
    std::vector<std::pair<int, int>> ports;
    nodes.reserve(std::size(k_inputs));
    ports.reserve(std::size(k_inputs));
    for (const auto& [port, index] : k_inputs) {
      const auto [type, symbol] = PCC_TRANSLATOR::get().iport_location_symbols(DEV_ELEMENT_IOPLL, port, index);
      FPP_LOCATION* port_location = site->ancestor(type);
      if (!port_location) LIB_INTERNAL_ERROR("port_location != NULL");
      FPP_RR_NODE* node = port_location->rr_node(symbol);
      // An input whose routing node was never made, such as a refclk with no buffer found, is left
      // out; nodes and ports keep the same length.
      if (!node) continue;
      nodes.push_back(node);
      ports.emplace_back(port, index);
    }
    // A site with no input nodes gets no input rotator.
    if (nodes.empty()) continue;
    PCC_PORT_ROTATION_UTIL* rotator =
        PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(m_atom_mod_utility, std::move(nodes), {site},
                                                           std::move(ports), callback);
    if (!rotator) LIB_INTERNAL_ERROR("rotator");
    add_input_rotator(rotator);
  }
}

void HELIX_GEN6::add_input_rotator(PCC_PORT_ROTATION_UTIL* rotator) {
  // Listed twice; m_owned_objects is the list that frees it.
  m_input_rotators.push_back(rotator);
  m_owned_objects.push_back(rotator);
}

void HELIX_GEN6::create_output_rotators(int port, int width, PCC_OUTPUT_ROTATION_CALLBACK callback) {
  for (FPP_LOCATION* site : iopll_sites(m_fpp_device)) {
    std::vector<FPP_RR_NODE*> nodes;
    std::vector<std::pair<int, int>> ports;
    nodes.reserve(static_cast<std::size_t>(width));
    ports.reserve(static_cast<std::size_t>(width));
    for (int index = 0; index < width; ++index) {
      const auto [type, symbol] = PCC_TRANSLATOR::get().oport_location_symbols(DEV_ELEMENT_IOPLL, port, index);
      FPP_LOCATION* port_location = site->ancestor(type);
      if (!port_location) LIB_INTERNAL_ERROR("port_location != NULL");
      FPP_RR_NODE* node = port_location->rr_node(symbol);
      // Missing output nodes are created, so each site's rotator covers all width indices.
      if (!node) node = FPP_RR_NODE::create(port_location, symbol, false, true);
      nodes.push_back(node);
      ports.emplace_back(port, index);
    }
    if (nodes.empty()) continue;
    // Output rotators also carry the parameter table, which helix_on_output_rotation walks when
    // counters move.
    PCC_PORT_ROTATION_UTIL* rotator = PCC_PORT_ROTATION_UTIL::create_output_ports_rotator(
        m_atom_mod_utility, std::move(nodes), {site}, std::move(ports), helix_rotation_parameters,
        k_helix_rotation_parameter_rows, callback);
    if (!rotator) LIB_INTERNAL_ERROR("rotator");
    m_output_rotators.push_back(rotator);
    m_owned_objects.push_back(rotator);
  }
}

// Answers true outside the A2C families. Inside them it answers false when either cell is
// IOPLL-typed, and a null cell counts as not IOPLL.
bool HELIX_GEN6::restrict_rotation(const FPP_CELL* a, const FPP_CELL* b) const {
  if (!a2c_family(m_family)) return true;
  const bool a_iopll = a && a->type() == m_iopll;
  const bool b_iopll = b && b->type() == m_iopll;
  return !(a_iopll || b_iopll);
}

void HELIX_GEN6::mark_all_extclk_nodes() {
  if (cfg_is_on("helix_skip_removing_extclk_test", false)) return;
  const FPP_SYMBOL io_cluster = FPP_SYMBOL::lookup("IO_CLUSTER");
  if (io_cluster == FPP_NULL) LIB_INTERNAL_ERROR("IO_CLUSTER != FPP_NULL");
  const FPP_SYMBOL io_pad = FPP_SYMBOL::lookup("IO_PAD");
  if (io_pad == FPP_NULL) LIB_INTERNAL_ERROR("IO_PAD != FPP_NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  if (!m_fpp_device) LIB_INTERNAL_ERROR("m_fpp_device != NULL");
  // For each IOPLL extclk output node, every node that shares a fanin with it and sits in an IO
  // cluster is tagged ALL_EXTCLK when an IO_PAD child has the extclk pad attribute set false. A
  // pad without that attribute, or missing pad info, leaves the node untagged.
  for (int block : m_place_info->blocks_of_element(DEV_ELEMENT_IOPLL)) {
    for (int gid : get_blk_output_re_gids(block, k_oport_extclk)) {
      if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
      // Output gids with no device node are skipped.
      const FPP_RR_NODE* extclk_node = m_fpp_device->get_rr_node_by_payload(static_cast<unsigned>(gid));
      if (!extclk_node) continue;
      for (const FPP_RR_NODE* fanin : extclk_node->fanins()) {
        for (FPP_RR_NODE* node : fanin->fanouts()) {
          if (!(node->location()->type() == io_cluster)) continue;
          for (const FPP_LOCATION* child : node->location()->children()) {
            if (!(child->type() == io_pad)) continue;
            const int pad = static_cast<int>(child->payload());
            bool value = false;
            if (m_pad_info && m_pad_info->get_bool_attribute(pad, k_pad_attr_extclk, value) && !value)
              node->add_attribute(m_all_extclk);
          }
        }
      }
    }
  }
}

void helix_on_input_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  CDB_ATOM_NODE* iopll = rotated_input_iopll(old_connection);
  debug_rotated_input(old_connection, new_connection);
  // Every clock-input source attribute is checked first, then the dll source; each changes only if
  // it named the old input.
  for (int attribute : k_enum_clkin_src) helix_rotate_clkin_src(iopll, attribute, old_connection, new_connection);
  helix_rotate_dll_src_on_input(iopll, k_enum_dll_src, old_connection, new_connection);
}

void helix_on_input_rotation_a2c(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  // On the A2C path the attributes stay as they are; the call only checks the IOPLL and logs.
  rotated_input_iopll(old_connection);
  debug_rotated_input(old_connection, new_connection);
}

void helix_rotate_clkin_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                            const AMM_CONNECTION& new_connection) {
  if (!old_connection.dst_atom || !new_connection.dst_atom) return;
  check_iopll(iopll);
  const int value = helix_read_enum(iopll, attribute, "clkin_src_enum_valid");
  // For example, value 7 is refclk 1: moving refclk 1 to refclk 3 finds 9 first and writes it, and
  // a move to cascade writes 10. An unmatched target is an internal error.
  if (helix_port_of_clkin_src(value) != std::pair{old_connection.iport_type, old_connection.dst_index}) return;
  for (int v = 0; v < k_clkin_src_values; ++v)
    if (helix_port_of_clkin_src(v) == std::pair{new_connection.iport_type, new_connection.dst_index}) {
      cga_current_interface()->set_enum_data(iopll, attribute, v);
      return;
    }
  LIB_INTERNAL_ERROR("clkin_src_enum != CDB_IOPLL_PLL_CLKIN_0_SRC_INVALID");
}

void helix_rotate_dll_src_on_input(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                                   const AMM_CONNECTION& new_connection) {
  if (!old_connection.dst_atom || !new_connection.dst_atom) return;
  check_iopll(iopll);
  const int value = helix_read_enum(iopll, attribute, "dll_src_enum_valid");
  // Only reference-clock inputs have a dll source value; a move to or from another input
  // kind leaves it alone.
  if (old_connection.iport_type != k_iport_refclk || new_connection.iport_type != k_iport_refclk) return;
  const int refclk = helix_refclk_of_dll_src(value);
  // For example, value 11 names refclk 1, and a move of refclk 1 to refclk 0 writes 10.
  if (refclk < 0 || refclk != old_connection.dst_index) return;
  for (int v = 0; v < k_dll_src_values; ++v)
    if (helix_refclk_of_dll_src(v) == new_connection.dst_index) {
      cga_current_interface()->set_enum_data(iopll, attribute, v);
      return;
    }
  LIB_INTERNAL_ERROR("dll_src_enum != CDB_IOPLL_DLL_SRC_INVALID");
}

void helix_on_output_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                              const AMM_CONNECTION& third_connection,
                              const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
                              AMM_ATOM_MOD_UTILITY& utility) {
  CDB_ATOM_NODE* iopll = rotated_output_iopll(old_connection);
  debug_rotated_output(old_connection, new_connection);
  // A rotation between different output kinds is an internal error.
  if (old_connection.oport_type != new_connection.oport_type)
    LIB_INTERNAL_ERROR("old_connection.oport_type == new_connection.oport_type");
  // Counter settings move first, then LUT masks, then the extclk and dll sources that point at a
  // counter.
  helix_rotate_counter_params(iopll, old_connection, new_connection, table, rows);
  remap_lutmask(g_rotated_counters, iopll, new_connection, third_connection, utility);
  for (int attribute : k_enum_extclk_src) helix_rotate_extclk_src(iopll, attribute, old_connection, new_connection);
  helix_rotate_dll_src_on_output(iopll, k_enum_dll_src, old_connection, new_connection);
}

void helix_on_output_rotation_a2c(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                  const AMM_CONNECTION& third_connection,
                                  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO*, int, AMM_ATOM_MOD_UTILITY& utility) {
  CDB_ATOM_NODE* iopll = rotated_output_iopll(old_connection);
  debug_rotated_output(old_connection, new_connection);
  // The A2C path only remaps LUT masks, into its own map; the parameter table is ignored.
  remap_lutmask(g_rotated_counters_a2c, iopll, new_connection, third_connection, utility);
}

void helix_rotate_counter_params(CDB_ATOM_NODE* atom, const AMM_CONNECTION& old_connection,
                                 const AMM_CONNECTION& new_connection,
                                 const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows) {
  if (!atom) LIB_INTERNAL_ERROR("atom != NULL");
  const int from = helix_counter_of_oport(old_connection.oport_type, old_connection.src_index);
  const int to = helix_counter_of_oport(new_connection.oport_type, new_connection.src_index);
  // A null table or zero rows moves nothing. Each row's kind picks the setter: 0 time, 1 int, 2
  // bool, 3 enum. For example, lvds_clk 0 to lvds_clk 1 moves every listed setting from counter 0
  // to counter 2.
  for (int row = 0; table && row < rows; ++row) {
    const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& p = table[row];
    switch (p.kind) {
      case 0: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(atom, p.prefix, p.suffix, from, to); break;
      case 1: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_int_data(atom, p.prefix, p.suffix, from, to); break;
      case 2: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bool_data(atom, p.prefix, p.suffix, from, to); break;
      case 3: PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(atom, p.prefix, p.suffix, from, to); break;
      default: LIB_INTERNAL_ERROR("Unsupported parameter type for output port rotation");
    }
  }
}

void helix_rotate_extclk_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                             const AMM_CONNECTION& new_connection) {
  rotate_counter_src(iopll, attribute, old_connection, new_connection, k_extclk_src_values, "extclk_src_enum_valid",
                     "extclk_src_enum != CDB_IOPLL_EXTCLK_CNT_SRC_INVALID");
}

void helix_rotate_dll_src_on_output(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                                    const AMM_CONNECTION& new_connection) {
  // On outputs the dll source is read through the counter mapping for values 0 to 8; refclk values
  // 10 to 13 fall outside it and stay unchanged.
  rotate_counter_src(iopll, attribute, old_connection, new_connection, k_dll_src_values, "dll_src_enum_valid",
                     "dll_src_enum != CDB_IOPLL_DLL_SRC_INVALID");
}

// ---- counter restrictions and merge groups -------------------------------------------------

bool HELIX_GEN6::alter_design() {
  helix_profile_bin bin("HELIX_GEN6::alter_design");
  // Counter restrictions are added before the output rotators see the design, and merge groups
  // come last.
  restrict_output_counters();
  for (PCC_PORT_ROTATION_UTIL* rotator : m_output_rotators) rotator->on_alter_design();
  add_merge_groups();
  return true;
}

namespace {

void debug_checking_outclk(const std::string& hpath) {
  helix_debug_line("Checking %s for relinking based on output clock restriction", hpath);
}
void debug_a2c_outclk(const std::string& pll, int from, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for outclk index %d to index %d", pll, from, to);
}
void debug_a2c_refclk(const std::string& pll, int from, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for refclk index %d to index %d", pll, from, to);
}
void debug_a2c_core_refclk(const std::string& pll, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for CORE_REFCLK index 0 to index %d", pll, to);
}
void debug_a2c_cascade_in(const std::string& pll, int to) {
  helix_debug_line("for pll %s, found an A2C restriction from for PLL_CASCADE_IN index 0 to index %d", pll, to);
}
void debug_merge_group(const char* type, int cell, const std::string& name, unsigned value) {
  helix_debug_line("HELIX_GEN6:: Cell %s %d  has merge group (%s) value: %d", type, cell, name,
                   static_cast<int>(value));
}
void debug_merge_groups_used(int count) { helix_debug_line("HELIX_GEN6: There were %d merge groups used!", count); }
void debug_in_creating_requirements() {
  lib::debug_line("HELIX_GEN6::add_requirements_on_mergeable_cells -- in creating requirements");
}

// Returns the term, or null when it is missing or not connected.
CDB_ATOM_OTERM* connected_output(const CDB_ATOM_NODE* atom, int port, int index) {
  CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
  return term && cdb_is_connected(term, 1) ? term : nullptr;
}

bool input_connected(const CDB_ATOM_NODE* atom, int port, int index) {
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
  return term && term->is_connected();
}

// Restricts outclk index against port other_index.
void restrict_outclk(FPP_CELL* cell, int index, int port, int other_index) {
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  cell->add_port_restriction(t.oport_symbol(k_oport_outclk, index), t.oport_symbol(port, other_index), 0);
}

// Keeps the input (port, index) off every candidate input but its mapping.
void restrict_input_to_mapping(FPP_CELL* cell, int port, int index, TBX_PORT_MAP_INTERFACE::mapping mapping) {
  const PCC_TRANSLATOR& t = PCC_TRANSLATOR::get();
  const FPP_SYMBOL input = t.iport_symbol(port, index);
  const auto [l, m] = mapping;
  for (int j = 0; j <= 3; ++j)
    if (!(l == k_iport_refclk && j == m)) cell->add_port_restriction(input, t.iport_symbol(k_iport_refclk, j), 0);
  if (l != k_iport_core_refclk) cell->add_port_restriction(input, t.iport_symbol(k_iport_core_refclk, 0), 0);
  if (l != k_iport_cascade) cell->add_port_restriction(input, t.iport_symbol(k_iport_cascade, 0), 0);
}

}  // namespace

void HELIX_GEN6::restrict_output_counters() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  // Counter assignments are read only for families that the option lists.
  const bool family_has_assignment = acf_variable_includes_family(k_option_counter_assignment, m_family);
  for (FPP_CELL* cell : m_fpp_design->cells()) {
    if (!cell) LIB_INTERNAL_ERROR("cell != NULL");
    if (!(cell->type() == site_symbol())) continue;
    CDB_ATOM_NODE* atom = PERIPH_FLOW_ENV::get().find_atom(cell->payload());
    if (!atom) LIB_INTERNAL_ERROR("atom != NULL");

    if (!m_disable_outclk_rotation) {
      for (int i = 0; i < k_outclk_width; ++i) {
        const CDB_ATOM_OTERM* outclk = connected_output(atom, k_oport_outclk, i);
        if (!outclk) continue;
        const std::string name = hdb_oterm_instance_name(outclk);
        debug_checking_outclk(name);
        // An assignment restricts outclk i against every other outclk index. Without one, a
        // connected lvds_clk 0 restricts outclk i against outclk 0 to 3, unless the compensation
        // mode reads as the LVDS one; an unreadable mode also restricts.
        const int counter = family_has_assignment
                                ? HDB_DERIVED_OPTION::get_single_option(name, k_option_counter_assignment, true)
                                : -1;
        if (counter != -1) {
          for (int j = 0; j < k_outclk_width; ++j)
            if (j != counter) restrict_outclk(cell, i, k_oport_outclk, j);
        } else if (connected_output(atom, k_oport_lvds_clk, 0)) {
          int compensation_mode = 0;
          if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_PLL_COMPENSATION_MODE, &compensation_mode) ||
              compensation_mode != k_compensation_lvds)
            for (int j = 0; j <= 3; ++j) restrict_outclk(cell, i, k_oport_outclk, j);
        }
      }
    }

    const A2C_INTERFACE* a2c_interface = A2C_INTERFACE::get_instance();
    if (!a2c_interface) LIB_INTERNAL_ERROR("a2c_interface != NULL");
    const bool has_a2c = a2c_interface->has_constraints(atom);
    // Once cleared the flag stays false, so under the revisit switch it reflects only the cells
    // visited so far in this loop.
    if (m_all_ioplls_have_a2c && !has_a2c) m_all_ioplls_have_a2c = false;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE::get_current();
    // With the revisit switch on, a modifiable atom is skipped once any IOPLL so far lacked A2C
    // constraints; with it off, any atom without them is skipped. Both cases skip when there is no
    // current bundle.
    if (cfg_is_on("helix_revisit_iopll_counter_rotation")) {
      if ((atom->is_modifiable() && !m_all_ioplls_have_a2c) || !bundle) continue;
    } else if (!has_a2c || !bundle) {
      continue;
    }
    TBX_PORT_MAP_DB* port_map_db = bundle->port_map_db();
    if (!port_map_db) LIB_INTERNAL_ERROR("port_map_db");
    const TBX_PORT_MAP_INTERFACE* port_map_iface = TBX_PORT_MAP_INTERFACE::get_instance(port_map_db, nullptr);
    if (!port_map_iface) LIB_INTERNAL_ERROR("port_map_iface");
    const std::string pll = cell->user_cname(false);

    if (!m_disable_outclk_rotation && port_map_iface->has_output_mappings(atom)) {
      for (int i = 0; i < k_outclk_width; ++i) {
        if (!connected_output(atom, k_oport_outclk, i)) continue;
        // Each connected outclk i is restricted against every index of the mapped port except the
        // mapped index m.
        const auto [l, m] = port_map_iface->get_output_mapping(atom, k_oport_outclk, i);
        debug_a2c_outclk(pll, i, m);
        for (int j = 0; j < k_outclk_width; ++j)
          if (j != m) restrict_outclk(cell, i, l, j);
      }
    }
    // Input mappings are applied even when outclk rotation is off.
    if (port_map_iface->has_input_mappings(atom)) {
      for (int i = 0; i <= 3; ++i) {
        if (!input_connected(atom, k_iport_refclk, i)) continue;
        const auto mapping = port_map_iface->get_input_mapping(atom, k_iport_refclk, i);
        debug_a2c_refclk(pll, i, mapping.second);
        restrict_input_to_mapping(cell, k_iport_refclk, i, mapping);
      }
      if (input_connected(atom, k_iport_core_refclk, 0)) {
        const auto mapping = port_map_iface->get_input_mapping(atom, k_iport_core_refclk, 0);
        debug_a2c_core_refclk(pll, mapping.second);
        restrict_input_to_mapping(cell, k_iport_core_refclk, 0, mapping);
      }
      if (input_connected(atom, k_iport_cascade, 0)) {
        const auto mapping = port_map_iface->get_input_mapping(atom, k_iport_cascade, 0);
        debug_a2c_cascade_in(pll, mapping.second);
        restrict_input_to_mapping(cell, k_iport_cascade, 0, mapping);
      }
    }
  }
}

bool HELIX_GEN6::add_merge_groups() {
  // The groups receive only checker.get(); ownership of both objects stays in this function.
  const std::unique_ptr<CUT_TORRENTV_PLL_MERGE_LEGALITY> checker(new CUT_TORRENTV_PLL_MERGE_LEGALITY());
  std::unique_ptr<PCC_MERGE_ATOM_GROUPS> mergeable_atom_groups(new PCC_MERGE_ATOM_GROUPS(
      "IOPLL", checker.get(), std::vector<int>(std::begin(k_merge_elements), std::end(k_merge_elements))));
  if (!mergeable_atom_groups) LIB_INTERNAL_ERROR("mergeable_atom_groups != NULL");
  mergeable_atom_groups->add_atoms_from_design(m_atom_netlist);
  add_requirements_on_mergeable_cells(*mergeable_atom_groups);
  // The groups go before the checker they use.
  mergeable_atom_groups.reset();
  return true;
}

void HELIX_GEN6::add_requirements_on_mergeable_cells(PCC_MERGE_ATOM_GROUPS& groups) {
  const FPP_SYMBOL io_tile_lock_id = FPP_SYMBOL::lookup("IO_TILE_LOCK_ID");
  if (io_tile_lock_id == FPP_NULL) LIB_INTERNAL_ERROR("IO_TILE_LOCK_ID != FPP_NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  std::vector<FPP_CELL*> mergeable;
  for (int element : k_merge_elements) {
    const FPP_SYMBOL type = PCC_TRANSLATOR::get().symbol(element);
    for (FPP_CELL* cell : m_fpp_design->cells()) {
      if (!cell) LIB_INTERNAL_ERROR("cell != NULL");
      if (!(cell->type() == type)) continue;
      // Each cell is registered with the groups before its merge group is read for the
      // IO_TILE_LOCK_ID requirement on the next line.
      groups.add_requirement(cell, true);
      cell->add_requirement(FPP_REQUIREMENT(io_tile_lock_id, cell->merge_group(), 1, 0));
      mergeable.push_back(cell);
    }
  }
  std::set<unsigned> values;
  for (const FPP_CELL* cell : mergeable) {
    const unsigned value = cell->merge_group();
    // Every registered cell must have a merge group by now; one without is an internal error.
    if (value == FPP_NO_MERGE_GROUP)
      LIB_INTERNAL_ERROR_FMT("Mergeable cell %s %d is not part of a merge group constraint! (%s)",
                             cell->type().cname(), cell->id(), cell->name().c_str());
    debug_merge_group(cell->type().cname(), cell->id(), cell->name(), value);
    values.insert(value);
  }
  // Counts distinct group values, so cells in groups 4, 4 and 7 give 2.
  m_num_merge_groups = static_cast<int>(values.size());
  debug_merge_groups_used(m_num_merge_groups);
  if (m_verbose_debug) {
    debug_in_creating_requirements();
    groups.print_debug_msgs();
  }
}
