// The ZR IO96 creator's RPI (inversion) map.
#include <algorithm>
#include <optional>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_route.h"
#include "host/device/dbcm.h"
#include "host/device/dsym.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"

namespace {
// Depth limit for the fan-out search in tbx_ioss_port_feeds_mpfe.
constexpr std::uint64_t k_mpfe_search_depth = 5;

// Dereferences the pointer from tbx_ioss_current_route_info without a check.
const DYGR_ROUTE_INFO& route_info() { return *tbx_ioss_current_route_info(); }

std::optional<std::uint64_t> single_top_level_port(const TBX_PORT_MAP_DB* db, unsigned atom_id,
                                                   const CDB_ATOM_ITERM* term) {
  // Returns empty when the atom's input term maps to no single top-level port; every caller then
  // writes nothing for that term.
  return tbx_ioss_single_top_level_port(db, tbx_ioss_logical_port(static_cast<int>(atom_id), term));
}

// Terms matched here are never written by tbx_ioss_rpi_iterm, nor by the output-enable step of
// tbx_ioss_rpi_pdo.
bool hacked(const CDB_ATOM_ITERM* term) { return rpi_hack_enabled && term->get_port_type() == k_iport_tile_ctrl_rpi; }

// Inputs whose RPI bit is written even when they are not inverted.
bool forced(KSYM type, int port) {
  namespace basic = tbx_sym::g2::basic;
  // The UFI test accepts every port number from the read-clk0 constant to the write-clk1 constant,
  // so it relies on those constants forming a range.
  return (type == basic::UFI && port >= k_iport_ufi_read_clk0 && port <= k_iport_ufi_write_clk1) ||
         (type == basic::TILE_CTRL && port == k_iport_tile_ctrl_core_clk) ||
         (type == basic::CPA && port == k_iport_cpa_core_clk) || (type == basic::ESRAM && port == k_iport_esram_rpi);
}
}  // namespace

void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                                                CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  // An empty configuration gets no RPI bits at all, not even for non-atom ports.
  if (config->is_empty()) return;
  // Evaluated once and passed to every writer. In an above-MPFE bank, writers then skip
  // multiplexer ports that feed the MPFE.
  const bool above = is_above_used_mpfe(config, chip, wrapper);
  namespace basic = tbx_sym::g2::basic;
  for (unsigned atom_id : *config) {
    const auto node = tbx_ioss_record_node(config, atom_id);
    const KSYM_SCOPED_SYMBOL<CDB_ATOM_BASIC_TYPE_NAMESPACE> type = node->get_basic_type();
    const CDB_ATOM_NODE* atom = node->get_atom();
    // Read only when get_enum_data succeeds, since the && chain stops before the comparison
    // otherwise.
    int lane_mode = 0;
    // Output buffers get their own handler. Pseudo-differential outputs carrying that name flag,
    // and lanes in rpi-sources mode, get handlers that add to the ordinary per-input pass. Every
    // other atom gets only that pass.
    if (type == basic::IO_OBUF) {
      tbx_ioss_rpi_obuf(atom_id, db, config, chip, above);
    } else if (type == basic::PSEUDO_DIFF_OUT && cdb_is_pseudo_diff_out(atom) &&
               atom->get_instance_name_flags().test_flag(0x4000)) {
      tbx_ioss_rpi_pdo(atom_id, db, config, chip, above);
    } else if (type == basic::IO_12_LANE && cdb_is_io_12_lane(atom) &&
               cga_current_interface()->get_enum_data(atom, k_attr_lane_mode, &lane_mode) &&
               lane_mode == k_lane_mode_rpi_sources) {
      tbx_ioss_rpi_lane(atom_id, db, config, chip, above);
    } else {
      tbx_ioss_rpi_iterms(atom_id, db, config, chip, above);
    }
  }
  // Runs after all atoms, so its writes follow theirs.
  tbx_ioss_rpi_map_non_atom_ports(config, chip, above);
}

void tbx_ioss_rpi_iterms(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                         bool above) {
  const auto node = tbx_ioss_record_node(config, atom_id);
  // Each input term's inversion comes from the base module and is written through
  // tbx_ioss_rpi_iterm.
  for (const CDB_ATOM_ITERM* term : node->input_terms())
    tbx_ioss_rpi_iterm(atom_id, term, TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(node.get(), term), db, config,
                       chip, above);
}

void tbx_ioss_rpi_iterm(unsigned atom_id, const CDB_ATOM_ITERM* term, bool inverted, const TBX_PORT_MAP_DB* db,
                        const TBX_CONFIG* config, DBCM_CHIP* chip, bool above) {
  if (!tbx_ioss_iterm_is_connected(term)) return;
  const std::optional<std::uint64_t> port = single_top_level_port(db, atom_id, term);
  if (!port) return;
  const KSYM type = term->get_atom()->get_basic_type();
  const int port_type = term->get_port_type();
  // A forced input that is not inverted still reaches the write, with value false, so its bit is
  // written as clear.
  if (!(inverted || forced(type, port_type)) || hacked(term)) return;
  // The ESRAM RPI input is written on its own port even when the device does not list that port as
  // an RPI port.
  const bool use_as_is = type == tbx_sym::g2::basic::ESRAM && port_type == k_iport_esram_rpi;
  tbx_ioss_set_rpi_for_port(*port, inverted, config, chip, above, false, use_as_is);
}

void tbx_ioss_set_rpi_for_port(std::uint64_t port, bool value, const TBX_CONFIG* config, DBCM_CHIP* chip, bool above,
                               bool final, bool use_as_is) {
  const DBCM_DEVICE* device = chip->get_device();
  // A port that carries an RPI bit itself is written directly.
  if (device->is_rpi_port(port) || use_as_is) {
    TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(value, port, chip, final);
    return;
  }
  // Otherwise the bit goes to the multiplexer port that tbx_ioss_rpi_mux_port finds, with
  // tbx_ioss_rpi_fallback_port handed to it.
  const std::uint64_t mux_port = tbx_ioss_rpi_mux_port(port, config, device, tbx_ioss_rpi_fallback_port);
  // Skipped if the found port has no RPI bit, or if the bank is above a used MPFE and the port
  // feeds the MPFE.
  if (!device->is_rpi_port(mux_port) || (above && tbx_ioss_port_feeds_mpfe(mux_port))) return;
  TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(value, mux_port, chip, final);
}

// Handed to tbx_ioss_rpi_mux_port and also called directly for non-atom ports.
std::uint64_t tbx_ioss_rpi_fallback_port(std::uint64_t port) {
  const TBX_RE_NETWORK_TRACER& tracer = get_re_network_tracer();
  const auto g = static_cast<unsigned>(tracer.get_port_re_gid(port));
  const unsigned d = tbx_ioss_first_fanin(g);
  // Only a port whose first fan-in is an MPFE element is redirected; any other port comes back
  // unchanged.
  if (d == k_tbx_ioss_no_gid || route_info().get_dev_element_from_gid(static_cast<int>(d)) != DEV_ELEMENT_MPFE)
    return port;
  // Without the fan-ins the element is expected to have, the port stays as it is.
  const unsigned e = tbx_ioss_first_fanin(d);
  // The walk goes two more fan-ins back from the MPFE element before looking for the top-level
  // hop: port, then d (MPFE), then e, then f, then hop t, whose port is returned.
  const unsigned f = e == k_tbx_ioss_no_gid ? k_tbx_ioss_no_gid : tbx_ioss_first_fanin(e);
  if (f == k_tbx_ioss_no_gid) return port;
  const unsigned t = tbx_ioss_find_top_level_fanin_hop(f);
  return t == k_tbx_ioss_no_gid ? port : tracer.get_re_port_id(static_cast<int>(t));
}

bool tbx_ioss_port_feeds_mpfe(std::uint64_t port) {
  const auto b = static_cast<unsigned>(get_re_network_tracer().get_port_re_gid(port));
  const DYGR_ROUTE_INFO& info = route_info();
  // Follows fan-outs from the port for up to five levels, and yields a gid other than
  // k_tbx_ioss_no_gid only when it stops at an MPFE block.
  const bool feeds =
      tbx_ioss_route_search(
          b, false, tbx_ioss_fanout_ops{&DYGR_ROUTE_INFO::begin_fanout_gids, &DYGR_ROUTE_INFO::end_fanout_gids},
          [&info, b](unsigned gid) {
            const int kind = info.get_dev_element_from_gid(static_cast<int>(gid));
            // Reaching an MPFE block ends the search with a hit. The start element b is expanded
            // whatever its kind.
            if (kind == k_element_mpfe_block) return tbx_ioss_route_step::stop;
            // A neighbour of this kind is not followed: neither answered nor expanded.
            return kind == k_element_unexpanded && gid != b ? tbx_ioss_route_step::leaf : tbx_ioss_route_step::go_on;
          },
          tbx_ioss_no_hop, k_mpfe_search_depth) != k_tbx_ioss_no_gid;
  // Debug output only: it checks the element kind and reports the result without changing it.
  if (tbx_ioss_io96_verbose_debug) {
    const DYGR_ROUTE_ELEMENT* re_elem = info.get_route_element(static_cast<int>(b));
    if (!re_elem) LIB_INTERNAL_ERROR("re_elem");
    const int kind = re_elem->get_element_enum();
    if (kind == 0 || kind >= dsym_get_generic_dev_element_enum()) dsym_invalid_element(kind);
    tbx_ioss_mpfe_check_message(b, dsym_element_enum_to_symbol(kind).cname(), feeds);
  }
  return feeds;
}

void tbx_ioss_rpi_obuf(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                       bool above) {
  const auto node = tbx_ioss_record_node(config, atom_id);
  const KSYM curr_atom_type = node->get_basic_type();
  // Only IO_OBUF atoms may come here; anything else is an internal error.
  if (!(curr_atom_type == tbx_sym::g2::basic::IO_OBUF)) LIB_INTERNAL_ERROR("curr_atom_type == obuf");
  for (const int port_type : {k_iport_obuf_datain, k_iport_obuf_oe}) {
    const CDB_ATOM_ITERM* term = node->get_input_term_by_type(DB_INPUT_PORT_TYPE{port_type}, 0);
    if (!term) continue;
    // The output enable is active low at the multiplexer: its bit is set when it is not inverted.
    const bool value = term->is_inverted() != (port_type == k_iport_obuf_oe);
    const std::optional<std::uint64_t> port = single_top_level_port(db, atom_id, term);
    if (!port) continue;
    // A bit left from an earlier run must not survive an input that is no longer inverted.
    DBCM_RPI& rpi = chip->get_rpi(chip->get_device()->get_port_element(*port));
    // The clear happens before the connection test, so an unconnected term also ends with no bit.
    if (rpi.has_rpi_setting(*port)) rpi.unset_rpi_bit(*port);
    // Only a true value is ever written.
    if (tbx_ioss_iterm_is_connected(term) && value)
      tbx_ioss_set_rpi_for_port(*port, true, config, chip, above, false, false);
  }
}

void tbx_ioss_rpi_pdo(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                      bool above) {
  // All inputs, the output enable included, go through the per-input pass first; the step below
  // can then add a final write for the output enable.
  tbx_ioss_rpi_iterms(atom_id, db, config, chip, above);
  const auto node = tbx_ioss_record_node(config, atom_id);
  const CDB_ATOM_ITERM* oe = node->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_pdo_oe}, 0);
  // The output enable gets a true, final bit only when it is connected, not inverted and not
  // matched by hacked.
  if (!tbx_ioss_iterm_is_connected(oe) || oe->is_inverted() || hacked(oe)) return;
  if (const std::optional<std::uint64_t> port = single_top_level_port(db, atom_id, oe))
    tbx_ioss_set_rpi_for_port(*port, true, config, chip, above, true, false);
}

void tbx_ioss_rpi_lane(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                       bool above) {
  // The per-input pass runs first. The loops below add bits for route sources that no placed atom
  // occupies.
  tbx_ioss_rpi_iterms(atom_id, db, config, chip, above);
  const auto node = tbx_ioss_record_node(config, atom_id);
  const CDB_ATOM_NODE* atom = node->get_atom();
  const DYGR_ROUTE_INFO& info = route_info();
  const TBX_RE_NETWORK_TRACER& tracer = get_re_network_tracer();
  for (const int port_type : {k_iport_core_in_a, k_iport_core_in_b}) {
    // Each of the two core-input ports is scanned over every index its atom type declares; indices
    // without a term are skipped.
    const int size = CUT_ATOM_UTIL::get_port_size(atom->get_atom_type(), port_type);
    // Kept per port type, so a source reached from several indices of one port is written once for
    // it.
    std::set<unsigned> unused_sources;
    for (int index = 0; index < size; ++index) {
      const CDB_ATOM_ITERM* term = node->get_input_term_by_type(DB_INPUT_PORT_TYPE{port_type}, index);
      if (!term) continue;
      const auto g = static_cast<unsigned>(
          info.get_input_port_gid(atom->get_location_index(), term->get_port_type(), term->get_port_index()));
      // An index without a fan-in reaches no source.
      const unsigned first = tbx_ioss_first_fanin(g);
      if (first == k_tbx_ioss_no_gid) continue;
      for (const unsigned source : tbx_ioss_collect_hop_sources(first)) {
        const DYGR_ROUTE_ELEMENT* element = info.get_route_element(static_cast<int>(source));
        const int location =
            element ? info.get_place_info().get_location(element->get_x(), element->get_y(), element->get_z()) : -1;
        // A source with no route element is looked up at location -1. A source with no atom at its
        // location counts as unused.
        if (PLACE_DB::get_atom(location) == nullptr) unused_sources.insert(source);
      }
    }
    for (const unsigned source : unused_sources) {
      const unsigned first = tbx_ioss_first_fanin(source);
      if (first == k_tbx_ioss_no_gid) continue;
      // Each unused source is traced to its top-level hop, whose port gets a true, final bit.
      // Sources without a fan-in or a top-level hop are left alone.
      const unsigned top = tbx_ioss_find_top_level_fanin_hop(first);
      if (top != k_tbx_ioss_no_gid)
        tbx_ioss_set_rpi_for_port(tracer.get_re_port_id(static_cast<int>(top)), true, config, chip, above, true, false);
    }
  }
}

// ---- ports that belong to no atom -----------------------------------------------------------------------

std::vector<unsigned> l_get_non_atom_port_re_gids(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  const DYGR_ROUTE_INFO& info = route_info();
  // The bank's coordinates, taken from its instance name, decide which UFI outputs count.
  const DBCM_INSTANCE bank = chip->get_instance(config->get_instance_id());
  const auto [bank_x, bank_y] = chip->get_device()->get_coordinate(bank.get_name().cname());
  // A fan-in qualifies when its output port decodes to a real location, has the UFI output port
  // type and sits on a UFI output element.
  const auto is_ufi_output = [&info](unsigned gid) {
    const DYGR_PORT_LOCATION out = info.decode_output_port_gid(static_cast<int>(gid));
    return out.location != -1 && out.port_type == k_oport_ufi_out &&
           info.get_dev_element_from_gid(static_cast<int>(gid)) == k_element_ufi_out;
  };
  std::vector<unsigned> kept;
  for (const int a : info.gids(k_element_core_interface)) {
    const DYGR_ROUTE_ELEMENT* element = info.get_route_element(a);
    int number = 0;
    std::string first;
    std::string second;
    // Only core-interface elements whose second port name contains dft_core2db are considered;
    // elements without names are skipped.
    if (!info.get_element_port_names(element->get_element_enum(), element->get_index(), number, first, second) ||
        second.find("dft_core2db") == std::string::npos)
      continue;
    // The matching UFI output fan-in decides: the element is kept only when that output's place
    // block lies at the bank's coordinates.
    const unsigned b = tbx_ioss_find_fanin_matching(static_cast<unsigned>(a), is_ufi_output);
    if (b == k_tbx_ioss_no_gid) continue;
    const DYGR_PLACE_BLOCK* block =
        info.get_place_info().get_place_block(info.decode_output_port_gid(static_cast<int>(b)).location);
    if (block && block->x == bank_x && block->y == bank_y) kept.push_back(static_cast<unsigned>(a));
  }
  if (tbx_ioss_io96_verbose_debug) {
    tbx_ioss_debug_line("TRKTRK: l_get_non_atom_port_re_gids returns:");
    for (const unsigned gid : kept) tbx_ioss_debug_line("TRKTRK:    %u", gid);
  }
  return kept;
}

std::vector<std::string> tbx_ioss_non_atom_port_names(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  std::vector<std::string> names;
  for (const unsigned gid : l_get_non_atom_port_re_gids(config, chip)) {
    if (tbx_ioss_io96_verbose_debug && tbx_ioss_debug_enabled())
      tbx_ioss_debug_line("TRKTRK: trying to find top level port for RE with GID %u", gid);
    // Gids with no top-level fan-in hop drop out, so there can be fewer names than gids.
    const unsigned top = tbx_ioss_find_top_level_fanin_hop(gid);
    if (top != k_tbx_ioss_no_gid) names.push_back(tbx_ioss_route_element_name(top));
  }
  return names;
}

namespace {
// Prints the names the search found beside those the bank is known to have; changes nothing.
void cross_check_non_atom_port_names(std::vector<std::string> found) {
  // Sixteen expected names, eight bits from each of two periphery ports. Both lists are sorted so
  // they line up when printed.
  std::vector<std::string> expected;
  for (int bit = 11; bit <= 18; ++bit)
    expected.push_back("s235_0_34__vio_mlab_core_periphery__c2p[" + std::to_string(bit) + "]");
  for (int bit = 6; bit <= 13; ++bit)
    expected.push_back("s235_0_38__vio_mlab_core_periphery__c2p[" + std::to_string(bit) + "]");
  std::sort(expected.begin(), expected.end());
  // found is a copy, so sorting it leaves the caller's list in its original order.
  std::sort(found.begin(), found.end());
  tbx_ioss_debug_line("TRKTRK: hardcoded");
  for (const std::string& name : expected) tbx_ioss_debug_line("TRKTRK: %s", name.c_str());
  tbx_ioss_debug_line("TRKTRK: traversed");
  for (const std::string& name : found) tbx_ioss_debug_line("TRKTRK: %s", name.c_str());
}
}  // namespace

void tbx_ioss_rpi_map_non_atom_ports(const TBX_CONFIG* config, DBCM_CHIP* chip, bool above) {
  // Blocks of type zresram_bf get no non-atom RPI bits.
  if (config->get_block_type() == tbx_sym::g2::bcm::zresram_bf) return;
  const std::vector<std::string> names = tbx_ioss_non_atom_port_names(config, chip);
  if (tbx_ioss_io96_verbose_debug) cross_check_non_atom_port_names(names);
  const DBCM_DEVICE* device = chip->get_device();
  for (const std::string& name : names) {
    // Each name is resolved to a BCM port of this bank. A port without its own RPI bit is
    // redirected through tbx_ioss_rpi_fallback_port rather than the multiplexer lookup used by
    // tbx_ioss_set_rpi_for_port.
    std::uint64_t port = device->get_bcm_port_id(config->get_instance_id(), tbx_ioss_bcm_symbol(name));
    if (!device->is_rpi_port(port)) port = tbx_ioss_rpi_fallback_port(port);
    // The same RPI-port and MPFE checks as in tbx_ioss_set_rpi_for_port apply; each port that
    // passes gets a true, non-final bit.
    if (!device->is_rpi_port(port) || (above && tbx_ioss_port_feeds_mpfe(port))) continue;
    TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, port, chip, false);
  }
}
