#include "periph/helix/helix_gen6.h"

#include "host/cdb_atom.h"
#include "host/cdb_atom_iterators.h"
#include "host/cdb_atom_kind.h"
#include "host/cfg.h"
#include "host/cga.h"
#include "host/mem.h"
#include "periph/helix/helix_util.h"

HELIX_GEN6* s_helix_gen6 = nullptr;

namespace {

// Host numbers of the generation-6 PLL code.
constexpr int k_element_iopll = 1381;
constexpr int k_element_ibuf = 646;
constexpr int k_element_obuf = 647;
constexpr int k_re_fanout = 903;
constexpr int k_re_fanin = 905;
constexpr int k_iport_refclk = 3164;
constexpr int k_iport_feedback = 14282;
constexpr int k_iport_core_refclk = 14261;
constexpr int k_iport_cascade = 14272;
constexpr int k_iport_obuf_data = 9;
constexpr int k_oport_outclk = 4550;
constexpr int k_oport_lvds_clk = 14862;
constexpr int k_oport_loaden = 4388;
constexpr int k_oport_extclk = 14856;
constexpr int k_oport_ibuf_data = 114;
constexpr int k_search_depth = 5;
constexpr int k_route_info = 2;
constexpr int k_port_desc_input = 2;
constexpr int k_compensation_core_routing = 6;
constexpr int k_compensation_extclk_exempt = 7;
constexpr int k_feedback_extclk_exempt = 3;
constexpr int k_site_elements[] = {k_element_iopll};

// Process-wide: dump counters and the banner's once-flag.
int g_design_dumps = 0;
int g_device_dumps = 0;
bool g_hack_warning_printed = false;

// ---- debug lines, one routine per format ----
void debug_loading_route_info() { lib::debug_line("HELIX_GEN6: Loading ROUTE info..."); }
void debug_missing_refclk_ibuf(int gid) { helix_debug_line("GID of missing refclk ibuf location: %u", gid); }
void debug_created_cells(int count) { helix_debug_line("HELIX_GEN6: Created %d cells from IOPLL atoms", count); }
void debug_create_design_failed() { lib::debug_line("HELIX_GEN6: create_design failed!"); }
void debug_dumping_design(const std::string& file) { helix_debug_line("HELIX_GEN6: Dumping design into %s", file); }
void debug_dumping_device(const std::string& file) { helix_debug_line("HELIX_GEN6: Dumping device into %s", file); }

FPP_SYMBOL site_symbol() { return PCC_TRANSLATOR::get().symbol(k_element_iopll); }

// The atom driving the input (kind, index), when the input is connected.
CDB_ATOM_NODE* input_source(CDB_ATOM_NODE* atom, int port, unsigned index) {
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), static_cast<int>(index));
  if (!term || !term->is_connected()) return nullptr;
  return term->get_driver()->get_atom();
}

int read_enum(const CDB_ATOM_NODE* atom, int attribute, const char* failure) {
  int value = 0;
  if (!cga_current_interface()->get_enum_data(atom, attribute, &value)) LIB_INTERNAL_ERROR(failure);
  return value;
}

}  // namespace

// ---- frame ---------------------------------------------------------------------------------

HELIX_GEN6::HELIX_GEN6() {
  m_dump = cfg_is_on("periph_pll_module_dump", false);
  m_verbose_debug = cfg_is_on("periph_pll_module_verbose_debug_msg");
  m_disable_outclk_rotation = cfg_is_on("helix_disable_oport_rotation");
  m_disable_other_oport_rotation = cfg_is_on("helix_disable_oport_rotation");
  m_all_ioplls_have_a2c = true;
  m_type = FPP_SYMBOL::use("TYPE");
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  m_iopll = FPP_SYMBOL::use("IOPLL");
  m_io_tile_lock_id = FPP_SYMBOL::use("IO_TILE_LOCK_ID");
  m_useable_iopll = FPP_SYMBOL::use("USEABLE_IOPLL");
  m_all_extclk = FPP_SYMBOL::use("ALL_EXTCLK");
  PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  translator.add_iport_symbols(k_element_iopll, k_iport_cascade, FPP_SYMBOL::NULL_VALUE(), FPP_SYMBOL::NULL_VALUE(), 0);
  translator.add_iport_symbols(k_element_iopll, k_iport_core_refclk, FPP_SYMBOL::NULL_VALUE(), FPP_SYMBOL::NULL_VALUE(),
                               0);
}

HELIX_GEN6::~HELIX_GEN6() {
  s_helix_gen6 = nullptr;
  // Rotators are deleted by cleanup_device; those a host never cleaned up go here, so
  // that the module does not lose them.
  for (PCC_PORT_ROTATION_UTIL* owned : m_owned_objects) delete owned;
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_owned_objects);
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_output_rotators);
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_input_rotators);
}

PCC_MODULE* HELIX::create_gen6_module() {
  if (s_helix_gen6) LIB_INTERNAL_ERROR("s_helix_gen6 == NULL");
  s_helix_gen6 = new HELIX_GEN6();
  return s_helix_gen6;
}

const std::string& HELIX_GEN6::name() const {
  static const std::string name = "HELIX_GEN6";
  return name;
}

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

void HELIX_GEN6::set_disable_oport_rotation(bool outclk_counters, bool other_output_ports) {
  m_disable_outclk_rotation = outclk_counters;
  m_disable_other_oport_rotation = other_output_ports;
}

void helix_print_hack_warning(const char* file, int line) {
  if (g_hack_warning_printed) return;
  const std::string lines[] = {
      lib::format_text("****** HACK WARNING ******"),
      lib::format_text("\t{}({})", file, line),
      lib::format_text("\tDescription: {}.",
                       "Could not find an IOPLL's refclk location (ibuf gid = %u). Skipping IE."),
      lib::format_text("**** END HACK WARNING ****"),
  };
  for (const std::string& text : lines)
    if (helix_debug_enabled(2)) msg_local_vdebug_no_checking_impl(k_helix_module_id, "%s", text.c_str());
  g_hack_warning_printed = true;
}

void helix_gen6_reset_process_state() {
  g_design_dumps = 0;
  g_device_dumps = 0;
  g_hack_warning_printed = false;
}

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
  const std::string file = MEM_DETAIL::stl_raw_sprintf("des_%s%d.txt", stage, g_design_dumps);
  debug_dumping_design(file);
  if (m_fpp_design) m_fpp_design->write(file);
  ++g_design_dumps;
}

void HELIX_GEN6::dump_device(const char* stage) {
  if (!m_dump) return;
  const std::string file = MEM_DETAIL::stl_raw_sprintf("dev_%s%d.txt", stage, g_device_dumps);
  debug_dumping_device(file);
  if (m_fpp_device) m_fpp_device->write(file, true);
  ++g_device_dumps;
}

// ---- device model --------------------------------------------------------------------------

bool HELIX_GEN6::create_device() {
  helix_profile_bin bin("HELIX_GEN6::create_device");
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  if (!m_die_info->is_loaded(k_route_info)) {
    debug_loading_route_info();
    m_die_info->load(k_route_info, "");
  }
  create_iopll_locations();
  connect_dedicated_clk_feedback_pins();
  connect_extclk_pins();
  create_resource_for_unblacklisted_ioplls();
  dump_device("pll_create_device");
  return true;
}

void HELIX_GEN6::create_iopll_locations() {
  const FPP_SYMBOL io_tile_lock_id = FPP_SYMBOL::lookup("IO_TILE_LOCK_ID");
  if (io_tile_lock_id == FPP_NULL) LIB_INTERNAL_ERROR("IO_TILE_LOCK_ID != FPP_NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  m_num_iopll_locations = 0;
  for (int element : k_site_elements) {
    if (element == DEV_ELEMENT_INVALID) LIB_INTERNAL_ERROR("element_type != DEV_ELEMENT_INVALID");
    for (int gid : m_place_info->blocks_of_element(element)) {
      ++m_num_iopll_locations;
      FPP_LOCATION* location = create_location(gid);
      if (!location) LIB_INTERNAL_ERROR("location != NULL");
      location->add_resource(FPP_RESOURCE::create_range(io_tile_lock_id, 0, 2147483647, 1), true);
      for (int sub = m_place_info->first_sub_block(gid); sub != DEV_ILLEGAL_GLOBAL_ID;
           sub = m_place_info->next_sub_block(sub))
        if (FPP_LOCATION* child = create_location_recursively(sub)) location->add_child(child);
    }
  }
}

namespace {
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
  for (FPP_LOCATION* site : iopll_sites(m_fpp_device))
    if (m_die_info->is_global_id_enabled(get_gid_from_fpp_location(site)))
      site->add_resource(FPP_RESOURCE::create_constant(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1), true);
}

std::vector<int> HELIX_GEN6::get_port_re_gids(int block, int port) const {
  if (block == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("Expect a valid block GID argument.");
  const DEV_PLACE_BLOCK* place_block = m_place_info ? m_place_info->place_block(block) : nullptr;
  if (!place_block) LIB_INTERNAL_ERROR("place_block != NULL");
  const DEV_PHYS_IMPL* phys_impl = place_block->phys_impl;
  if (!phys_impl) LIB_INTERNAL_ERROR("phys_impl != NULL");
  std::vector<int> gids;
  for (const DEV_PORT_DESC& desc : phys_impl->ports)
    if (desc.type == k_port_desc_input && desc.port == port)
      for (int gid : desc.gids)
        if (gid != DEV_ILLEGAL_GLOBAL_ID) gids.push_back(gid);
  return gids;
}

void HELIX_GEN6::connect_dedicated_input_pin(FPP_LOCATION* site, int port, bool refclk_pin) {
  const int iopll_gid = get_gid_from_fpp_location(site);
  if (iopll_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  const FPP_SYMBOL buffer_out = FPP_SYMBOL::use("OPORT_BUFFEROUT");
  const FPP_SYMBOL refclk_pin_symbol = FPP_SYMBOL::use("IOPLL_REFCLK_PIN");
  const FPP_SYMBOL need_diff_sstl_buf = FPP_SYMBOL::use("NEED_DIFF_SSTL_BUF");
  int k = 0;
  for (int port_re : get_port_re_gids(iopll_gid, port)) {
    const FPP_SYMBOL port_symbol = helix_iport_symbol(site_symbol(), port, k);
    std::vector<int> ibuf_res;
    collect_res_in_fanin_by_port_type(port_re, k_re_fanin, k_search_depth, ibuf_res, k_element_ibuf,
                                      k_oport_ibuf_data);
    for (int ibuf_re : ibuf_res) {
      if (ibuf_re == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_re_gid != DEV_ILLEGAL_GLOBAL_ID");
      const int ibuf_gid = get_block_gid_from_re_gid(ibuf_re, k_element_ibuf);
      if (ibuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* ibuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(ibuf_gid));
      if (!ibuf_loc) {
        helix_print_hack_warning(__FILE__, __LINE__);
        debug_missing_refclk_ibuf(ibuf_gid);
        continue;
      }
      FPP_RR_NODE* site_node = site->rr_node(port_symbol);
      if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
      std::vector<FPP_LOCATION*> clusters;
      ibuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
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
        cluster_node->add_fanout(site_node);
      }
      ++k;
    }
  }
}

void HELIX_GEN6::connect_extclk_pin(FPP_LOCATION* site, int port) {
  const int iopll_gid = get_gid_from_fpp_location(site);
  if (iopll_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("iopll_gid != DEV_ILLEGAL_GLOBAL_ID");
  const std::vector<int> output_res = get_blk_output_re_gids(iopll_gid, port);
  for (std::size_t i = 0; i < output_res.size(); ++i) {
    const FPP_SYMBOL port_symbol = helix_oport_symbol(site_symbol(), port, static_cast<int>(i));
    std::vector<int> obuf_res;
    collect_res_in_fanout_by_port_type(output_res[i], k_re_fanout, k_search_depth, obuf_res, k_element_obuf,
                                       k_iport_obuf_data);
    if (obuf_res.empty()) continue;
    FPP_RR_NODE* site_node = site->rr_node(port_symbol);
    if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
    for (int obuf_re : obuf_res) {
      const int obuf_gid = get_block_gid_from_re_gid(obuf_re, k_element_obuf);
      if (obuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* obuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(obuf_gid));
      if (!obuf_loc) LIB_INTERNAL_ERROR("ibuf_loc != NULL");
      std::vector<FPP_LOCATION*> clusters;
      obuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
        const FPP_SYMBOL cluster_symbol = helix_oport_symbol(site_symbol(), port, 0);
        FPP_RR_NODE* cluster_node = io_cluster_loc->rr_node(cluster_symbol);
        if (!cluster_node) cluster_node = FPP_RR_NODE::create(io_cluster_loc, cluster_symbol, false, true);
        site_node->add_fanout(cluster_node);
      }
    }
  }
}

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
  const bool ok = create_iopll_cells();
  add_useable_iopll_requirements();
  if (!ok) debug_create_design_failed();
  dump_design("pll_create_design");
  return ok;
}

bool HELIX_GEN6::create_iopll_cells() {
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  int count = 0;
  if (m_atom_netlist) {
    for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
      if (!cdb_is_iopll(atom)) continue;
      ++count;
      create_cell(PCC_TRANSLATOR::get().atom_type_symbol(atom->get_atom_type()), atom);
      connect_all_refclk_inputs(atom);
      connect_extclk_outputs(atom);
      connect_feedback_input(atom, 0);
      restrict_disabled_oport_rotation(atom);
    }
  }
  debug_created_cells(count);
  return true;
}

void HELIX_GEN6::connect_all_refclk_inputs(CDB_ATOM_NODE* iopll) {
  for (unsigned i = 0; i < 4; ++i) connect_refclk_input(iopll, i);
}

void HELIX_GEN6::connect_extclk_outputs(CDB_ATOM_NODE* iopll) {
  connect_extclk_output(iopll, 0);
  connect_extclk_output(iopll, 1);
}

void HELIX_GEN6::connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  const int index = static_cast<int>(refclk_index);
  if (CDB_ATOM_NODE* source = input_source(iopll, k_iport_refclk, refclk_index)) {
    if (FPP_CELL* source_cell = m_fpp_design->cell_with_payload(source->get_id())) {
      FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(iopll->get_id());
      if (!destination_cell) LIB_INTERNAL_ERROR("destination_cell != NULL");
      FPP_CELL* parent = source_cell->parent();
      if (parent && parent->type() == m_io_cluster) {
        FPP_LINK::create(parent, FPP_SYMBOL::use("OPORT_BUFFEROUT"), destination_cell,
                         helix_iport_symbol(site_symbol(), k_iport_refclk, index), false);
        parent->add_requirement(FPP_REQUIREMENT(FPP_SYMBOL::use("IOPLL_REFCLK_PIN"), FPP_SYMBOL::NULL_VALUE(), 1, 0));
      }
    }
  }
  if (read_enum(iopll, CGA_ENUM_PLL_COMPENSATION_MODE, "enum_valid") == k_compensation_core_routing) {
    FPP_CELL* iopll_cell = m_fpp_design->cell_with_payload(iopll->get_id());
    if (!iopll_cell) LIB_INTERNAL_ERROR("iopll_cell != NULL");
    iopll_cell->add_port_restriction(helix_iport_symbol(site_symbol(), k_iport_refclk, index),
                                     FPP_SYMBOL::use("CORE_ROUTING"), 0);
  }
}

void HELIX_GEN6::connect_feedback_input(CDB_ATOM_NODE* iopll, unsigned index) {
  if (!iopll) LIB_INTERNAL_ERROR("iopll != NULL");
  if (!m_fpp_design) LIB_INTERNAL_ERROR("m_fpp_design != NULL");
  CDB_ATOM_NODE* source = input_source(iopll, k_iport_feedback, index);
  FPP_CELL* source_cell = source ? m_fpp_design->cell_with_payload(source->get_id()) : nullptr;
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
  if (!extclk || !cdb_is_connected(extclk, 1)) return;
  for (CDB_ATOM_ITERM* destination_iterm : cdb_atom_fanout(extclk, 1)) {
    if (!destination_iterm) LIB_INTERNAL_ERROR("destination_iterm != NULL");
    CDB_ATOM_NODE* destination_node = destination_iterm->get_atom();
    if (!destination_node) LIB_INTERNAL_ERROR("destination_node != NULL");
    FPP_CELL* destination_cell = m_fpp_design->cell_with_payload(destination_node->get_id());
    if (!destination_cell) continue;
    FPP_CELL* source_cell = m_fpp_design->cell_with_payload(iopll->get_id());
    if (!source_cell) LIB_INTERNAL_ERROR("source_cell != NULL");
    FPP_CELL* parent = destination_cell->parent();
    if (!parent || !(parent->type() == m_io_cluster)) continue;
    const FPP_SYMBOL port_symbol = helix_oport_symbol(site_symbol(), k_oport_extclk, static_cast<int>(index));
    FPP_LINK::create(source_cell, port_symbol, parent, helix_oport_symbol(site_symbol(), k_oport_extclk, 0), false);
    if (cfg_is_on("helix_skip_removing_extclk_test", false)) continue;
    bool exempt;
    if (m_family == 15 || m_family == 54) {
      exempt = read_enum(iopll, CGA_ENUM_PLL_COMPENSATION_MODE,
                         "::cga_current_interface()->get_enum_data( iopll, CGA_ENUM_PLL_COMPENSATION_MODE, "
                         "&compensation_mode)") == k_compensation_extclk_exempt;
    } else {
      exempt = read_enum(iopll, CGA_ENUM_IOPLL_FEEDBACK,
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
  const FPP_SYMBOL target = PCC_PORT_ROTATION_UTIL::source_rotator();
  auto restrict = [&](int port, int index) {
    pll_cell->add_port_restriction(helix_oport_symbol(site_symbol(), port, index), target, 0);
  };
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
  if (!m_atom_netlist) return;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(m_atom_netlist)) {
    if (!cdb_is_iopll(atom)) continue;
    FPP_CELL* iopll_cell = m_fpp_design->cell_with_payload(atom->get_id());
    if (!iopll_cell) LIB_INTERNAL_ERROR("iopll_cell != NULL");
    iopll_cell->add_requirement(FPP_REQUIREMENT(m_useable_iopll, FPP_SYMBOL::NULL_VALUE(), 1, 0));
  }
}
