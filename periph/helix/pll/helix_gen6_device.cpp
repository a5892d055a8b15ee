// HELIX_GEN6 device model: IOPLL sites, their dedicated pins and their resources.
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/pll/helix_gen6_common.h"
#include "periph/helix/helix_host_numbers.h"

#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"

namespace {

// IO buffers are searched this many routing steps away from an IOPLL port.
constexpr int k_search_depth = 5;
// The element kinds that become IOPLL sites; create_iopll_locations walks them in this order.
constexpr int k_site_elements[] = {DEV_ELEMENT_IOPLL};

void debug_loading_route_info() { lib::debug_line("HELIX_GEN6: Loading ROUTE info..."); }
void debug_missing_refclk_ibuf(int gid) { helix_debug_line("GID of missing refclk ibuf location: %u", gid); }

}  // namespace

bool HELIX_GEN6::create_device() {
  helix_profile_bin bin("HELIX_GEN6::create_device");
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  // Route info is loaded before the pin connections, whose fan-in and fan-out searches walk
  // routing elements, and only when it is not already loaded.
  if (!m_die_info->is_loaded(DEV_DIE_INFO::ROUTE_INFO)) {
    debug_loading_route_info();
    m_die_info->load(DEV_DIE_INFO::ROUTE_INFO, "");
  }
  // Sites must exist first, because the three steps after this one all find them through
  // helix_gen6_sites.
  create_iopll_locations();
  connect_dedicated_clk_feedback_pins();
  connect_extclk_pins();
  create_resource_for_unblacklisted_ioplls();
  dump_device("pll_create_device");
  return true;
}

void HELIX_GEN6::create_iopll_locations() {
  // lookup, not use: the symbol must already be interned, which the constructor does.
  const FPP_SYMBOL io_tile_lock_id = FPP_SYMBOL::lookup("IO_TILE_LOCK_ID");
  if (io_tile_lock_id == FPP_NULL) LIB_INTERNAL_ERROR("IO_TILE_LOCK_ID != FPP_NULL");
  if (!m_place_info) LIB_INTERNAL_ERROR("m_place_info != NULL");
  // Reset so that a repeated call counts the blocks anew rather than adding to the old count.
  m_num_iopll_locations = 0;
  for (int element : k_site_elements) {
    if (element == DEV_ELEMENT_INVALID) LIB_INTERNAL_ERROR("element_type != DEV_ELEMENT_INVALID");
    for (int gid : m_place_info->blocks_of_element(element)) {
      ++m_num_iopll_locations;
      FPP_LOCATION* location = create_location(gid);
      if (!location) LIB_INTERNAL_ERROR("location != NULL");
      // Each site offers IO_TILE_LOCK_ID over 0 to 2147483647, the largest 32-bit int.
      location->add_resource(FPP_RESOURCE::create_range(io_tile_lock_id, 0, 2147483647, 1), true);
      // Sub-blocks are walked until DEV_ILLEGAL_GLOBAL_ID; a sub-block that yields no location is
      // simply not added.
      for (int sub = m_place_info->first_sub_block(gid); sub != DEV_ILLEGAL_GLOBAL_ID;
           sub = m_place_info->next_sub_block(sub))
        if (FPP_LOCATION* child = create_location_recursively(sub)) location->add_child(child);
    }
  }
}

void HELIX_GEN6::connect_dedicated_clk_feedback_pins() {
  helix_profile_bin bin("HELIX_GEN6::connect_dedicated_clk_feedback_pins");
  for (FPP_LOCATION* site : helix_gen6_sites(m_fpp_device)) {
    // Only reference-clock ports mark IO clusters as refclk pins; feedback ports get the routing
    // nodes alone.
    connect_dedicated_input_pin(site, k_iport_refclk, true);
    connect_dedicated_input_pin(site, k_iport_feedback, false);
  }
}

void HELIX_GEN6::connect_extclk_pins() {
  helix_profile_bin bin("HELIX_GEN6::connect_extclk_pins");
  for (FPP_LOCATION* site : helix_gen6_sites(m_fpp_device)) connect_extclk_pin(site, k_oport_extclk);
}

void HELIX_GEN6::create_resource_for_unblacklisted_ioplls() {
  helix_profile_bin bin("HELIX_GEN6::create_resource_for_unblacklisted_ioplls");
  if (!m_die_info) LIB_INTERNAL_ERROR("m_die_info != NULL");
  // A disabled site gets no USEABLE_IOPLL, so the one that each IOPLL cell requires cannot be met
  // there.
  for (FPP_LOCATION* site : helix_gen6_sites(m_fpp_device))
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
  // Only input descriptors of the given port count, taken in descriptor order and then gid order,
  // with illegal gids dropped; an empty result makes the pin loops below do nothing.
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
  int k = 0;
  for (int port_re : get_port_re_gids(iopll_gid, port)) {
    const FPP_SYMBOL port_symbol = helix_iport_symbol(helix_gen6_site_symbol(), port, k);
    std::vector<int> ibuf_res;
    collect_res_in_fanin_by_port_type(port_re, DEV_ELEMENT_RE_FANIN, k_search_depth, ibuf_res, DEV_ELEMENT_IO_IBUF,
                                      k_oport_buffer_data);
    for (int ibuf_re : ibuf_res) {
      if (ibuf_re == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_re_gid != DEV_ILLEGAL_GLOBAL_ID");
      const int ibuf_gid = get_block_gid_from_re_gid(ibuf_re, DEV_ELEMENT_IO_IBUF);
      if (ibuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* ibuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(ibuf_gid));
      // An input buffer with no location in the device gets the once-per-process banner and a
      // debug line, and is skipped without a node or a pin index.
      if (!ibuf_loc) {
        helix_print_hack_warning(__FILE__, __LINE__);
        debug_missing_refclk_ibuf(ibuf_gid);
        continue;
      }
      FPP_RR_NODE* site_node = site->rr_node(port_symbol);
      // Nodes are made on first use and found again later, so several buffers and repeated calls
      // share one node per port symbol.
      if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
      std::vector<FPP_LOCATION*> clusters;
      ibuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
        if (refclk_pin) {
          // A cluster reached from several sites keeps the first IOPLL_REFCLK_PIN resource, of
          // value 10; each linked reference clock requires 1 of it.
          if (!io_cluster_loc->has_resource(refclk_pin_symbol))
            io_cluster_loc->add_resource(FPP_RESOURCE::create_constant(refclk_pin_symbol, FPP_SYMBOL::NULL_VALUE(), 10),
                                         true);
          // NEED_DIFF_SSTL_BUF is added only when helix_allow_iostds_for_refclk is on, which is
          // off by default.
          if (!io_cluster_loc->has_resource(need_diff_sstl_buf) && cfg_is_on("helix_allow_iostds_for_refclk", false))
            io_cluster_loc->add_resource(
                FPP_RESOURCE::create_constant(need_diff_sstl_buf, FPP_SYMBOL::NULL_VALUE(), 1), true);
        }
        FPP_RR_NODE* cluster_node = io_cluster_loc->rr_node(buffer_out);
        if (!cluster_node) cluster_node = FPP_RR_NODE::create(io_cluster_loc, buffer_out, false, true);
        // This device edge matches the design link that connect_refclk_link makes from the
        // cluster's OPORT_BUFFEROUT to the IOPLL input.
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
    const FPP_SYMBOL port_symbol = helix_oport_symbol(helix_gen6_site_symbol(), port, static_cast<int>(i));
    std::vector<int> obuf_res;
    collect_res_in_fanout_by_port_type(output_res[i], DEV_ELEMENT_RE_FANOUT, k_search_depth, obuf_res,
                                       DEV_ELEMENT_IO_OBUF, k_iport_obuf_data);
    // An extclk output that reaches no output buffer gets no node on the site.
    if (obuf_res.empty()) continue;
    FPP_RR_NODE* site_node = site->rr_node(port_symbol);
    if (!site_node) site_node = FPP_RR_NODE::create(site, port_symbol, false, true);
    for (int obuf_re : obuf_res) {
      const int obuf_gid = get_block_gid_from_re_gid(obuf_re, DEV_ELEMENT_IO_OBUF);
      if (obuf_gid == DEV_ILLEGAL_GLOBAL_ID) LIB_INTERNAL_ERROR("ibuf_gid != DEV_ILLEGAL_GLOBAL_ID");
      FPP_LOCATION* obuf_loc = m_fpp_device->get_location_by_payload(static_cast<unsigned>(obuf_gid));
      // Unlike the input-pin path, an output buffer with no location is an internal error rather
      // than a skip.
      if (!obuf_loc) LIB_INTERNAL_ERROR("ibuf_loc != NULL");
      std::vector<FPP_LOCATION*> clusters;
      obuf_loc->get_ancestors_with_type(m_io_cluster, clusters);
      for (FPP_LOCATION* io_cluster_loc : clusters) {
        if (!(io_cluster_loc->type() == m_io_cluster)) LIB_INTERNAL_ERROR("io_cluster_loc->type() == IO_CLUSTER");
        // All extclk outputs land on index 0 of the cluster, which is the port
        // connect_extclk_output links to.
        const FPP_SYMBOL cluster_symbol = helix_oport_symbol(helix_gen6_site_symbol(), port, 0);
        FPP_RR_NODE* cluster_node = io_cluster_loc->rr_node(cluster_symbol);
        if (!cluster_node) cluster_node = FPP_RR_NODE::create(io_cluster_loc, cluster_symbol, false, true);
        site_node->add_fanout(cluster_node);
      }
    }
  }
}

bool HELIX_GEN6::cleanup_device() {
  helix_profile_bin bin("HELIX_GEN6::cleanup_device");
  // Deletes the owned rotators and only empties the other lists, which point to the same objects;
  // the destructor then finds nothing left to delete.
  for (PCC_PORT_ROTATION_UTIL* owned : m_owned_objects) delete owned;
  m_owned_objects.clear();
  m_input_rotators.clear();
  m_output_rotators.clear();
  return true;
}
