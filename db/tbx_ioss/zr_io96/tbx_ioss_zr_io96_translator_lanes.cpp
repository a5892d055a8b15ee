// The lanes of an IO96 bank and the UFIs they talk to: the lookups, the lane interface
// select and the 48-tile lane multiplexers.
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_lanes.h"

#include <boost/algorithm/string/replace.hpp>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_generic.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

namespace {
// Root of every lane submux path written below. For lane 2 of the top tile, the full path reads
// x0/zrio96_core_inst/zrio96_vio_sig_mux_top/lane2_sig_mux/u_zrio96_lane_sig_mux_submux.
constexpr const char* k_core = "x0/zrio96_core_inst/";

// A missing route element becomes an internal error, so callers get a reference and never test for
// null.
const DYGR_ROUTE_ELEMENT& route_element(const DYGR_ROUTE_INFO& info, unsigned gid) {
  const DYGR_ROUTE_ELEMENT* re_elem = info.get_route_element(static_cast<int>(gid));
  if (!re_elem) LIB_INTERNAL_ERROR("re_elem");
  return *re_elem;
}

// The lane's number within its tile's multiplexers: lane instances x1 to x4 are lanes 0 to 3.
int lane_of_instance(const std::string& instance) {
  // Only a two-character name counts: "x3" gives 2, while "x5" and "x10" give -1.
  if (instance.size() == 2 && instance[0] == 'x' && instance[1] >= '1' && instance[1] <= '4') return instance[1] - '1';
  return -1;
}

// The UFI's core-interface element is found first, so a UFI without one ends in an internal error
// rather than answering false.
bool ufi_on_if0(const CDB_ATOM_NODE* ufi) { return tbx_ioss_route_element_on_if0(tbx_ioss_ufi_core_intf_gid(ufi)); }

KSYM bcm(const std::string& name) { return tbx_ioss_bcm_symbol(name); }
}  // namespace

// ---- lookups ----------------------------------------------------------------------------------

CDB_ATOM_NODE* tbx_ioss_lane_ufi_fanin(const CDB_ATOM_NODE* lane) {
  // Port types are tried in the table's order, each at index 0 only. Unconnected ports and drivers
  // that are not UFIs are passed over, so the first UFI driver wins.
  for (int type : k_iports_lane_from_ufi) {
    const CDB_ATOM_ITERM* term = lane->get_input_term_by_type(DB_INPUT_PORT_TYPE{type}, 0);
    if (!term || !term->is_connected()) continue;
    CDB_ATOM_NODE* driver = CUT_ATOM_UTIL::get_atom_via_iterm(term);
    if (driver && cdb_is_ufi(driver)) return driver;
  }
  return nullptr;
}

CDB_ATOM_NODE* tbx_ioss_lane_ufi_fanout(const CDB_ATOM_NODE* lane) {
  // Each output type is tried at index 0. Within a connected output, the first fanout atom that is
  // a UFI is returned and other sinks are ignored.
  for (int type : k_oports_lane_to_ufi) {
    const CDB_ATOM_OTERM* term = lane->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{type}, 0);
    if (!cdb_is_connected(term, 1)) continue;
    for (CDB_ATOM_ITERM* input : cdb_atom_fanout(term, 1))
      if (cdb_is_ufi(input->get_atom())) return input->get_atom();
  }
  return nullptr;
}

// Only the fanout direction counts. A lane that merely receives from a UFI answers false, and that
// is what the 48-tile multiplexer pass filters on.
bool tbx_ioss_drives_ufi(const CDB_ATOM_NODE* atom) { return tbx_ioss_lane_ufi_fanout(atom) != nullptr; }

// The search keeps the engine's set of queued gids: a second copy of a gid would be judged
// the same, only deeper, so the answer is the plain search's.
unsigned tbx_ioss_ufi_core_intf_gid(const CDB_ATOM_NODE* ufi) {
  // The read's return value is ignored. Direction 0 selects a forward search from the UFI's output
  // port; any other value selects a backward search from its input port.
  int direction = 0;
  cga_current_interface()->get_enum_data(ufi, k_attr_ufi_direction, &direction);
  const int location = ufi->get_location_index();
  const DYGR_ROUTE_INFO& info = *tbx_ioss_current_route_info();
  // Stops the search at the first core-interface element reached; every other element lets it
  // continue.
  const auto visit = [&info](unsigned gid) {
    return route_element(info, gid).get_element_enum() == k_element_core_interface ? tbx_ioss_route_step::stop
                                                                               : tbx_ioss_route_step::go_on;
  };
  // Starts at the no-gid sentinel, so a search that never stops ends in the internal error below.
  unsigned found = k_tbx_ioss_no_gid;
  if (direction == 0) {
    const int start = info.get_output_port_gid(location, k_oport_ufi_out, 0);
    found = tbx_ioss_route_search(
        static_cast<unsigned>(start), false,
        tbx_ioss_fanout_ops{&DYGR_ROUTE_INFO::begin_fanout_gids, &DYGR_ROUTE_INFO::end_fanout_gids}, visit,
        tbx_ioss_no_hop);
  } else {
    const int start = info.get_input_port_gid(location, k_iport_ufi_in, 0);
    found = tbx_ioss_route_search(
        static_cast<unsigned>(start), false,
        tbx_ioss_fanin_ops{&DYGR_ROUTE_INFO::begin_fanin_gids, &DYGR_ROUTE_INFO::end_fanin_gids}, visit,
        tbx_ioss_no_hop);
  }
  if (found == k_tbx_ioss_no_gid)
    LIB_INTERNAL_ERROR_FMT("Could not get the gid for DEV_ELEMENT_IO96CORE_INTF_FS_RE for ufi:'%u'",
                           static_cast<unsigned>(location));
  return found;
}

bool tbx_ioss_route_element_on_if0(unsigned gid) {
  const DYGR_ROUTE_INFO& info = *tbx_ioss_current_route_info();
  const DYGR_ROUTE_ELEMENT& element = route_element(info, gid);
  int block_type = 0;
  std::string direction;
  std::string port;
  info.get_blc_identifiers(element.get_element_enum(), element.get_index(), &block_type, &direction, &port);
  // Any occurrence of "if0" in the port text counts. Block type and direction are filled by the
  // call but not used.
  return port.find("if0") != std::string::npos;
}

// ---- the passes ---------------------------------------------------------------------------------

// Steered by the UFI the lane talks to, its input side first.
void tbx_ioss_set_lane_if_sel(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // Records of ESRAM or CIOPIO blocks get no interface select from this pass.
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  for (const CDB_ATOM_NODE* lane : tbx_ioss_config_atoms(*config, cdb_is_io_12_lane)) {
    const std::string path = tbx_ioss_atom_blc_path(lane);
    // The UFI that drives the lane is preferred; the UFI the lane feeds is used only when no UFI
    // drives it.
    const CDB_ATOM_NODE* ufi = tbx_ioss_lane_ufi_fanin(lane);
    if (!ufi) ufi = tbx_ioss_lane_ufi_fanout(lane);
    if (!ufi) {
      tbx_ioss_debug_line("Could not find a per interface ufi from lane:'%s'", lane->get_string_hpath().c_str());
      continue;
    }
    const std::vector<std::string> names = tbx_ioss_split_path(path);
    // The lane number comes from the fourth part of the split block path. A shorter path or any
    // other instance name gives -1, which is reported and not written.
    const int number = names.size() > 3 ? lane_of_instance(names[3]) : -1;
    if (number < 0) {
      tbx_ioss_debug_line("Lane '%s' lies in no lane instance x1 to x4 (block path '%s'); no interface select written",
                          lane->get_string_hpath().c_str(), path.c_str());
      continue;
    }
    const std::string side = path.find("zrio48tile_top") != std::string::npos ? "top/" : "bot/";
    const std::string submux = std::string(k_core) + "zrio96_vio_sig_mux_" + side + "lane" + std::to_string(number) +
                               "_sig_mux/u_zrio96_lane_sig_mux_submux";
    // SEL_IF0 when the chosen UFI sits on interface 0, otherwise SEL_IF1.
    tbx_ioss_set_instance_setting(config, chip, submux, bcm("a_rb_if_sel"), bcm(ufi_on_if0(ufi) ? "SEL_IF0" : "SEL_IF1"));
  }
}

// Only lanes that feed a UFI steer the multiplexers; the bottom tile's multiplexer tells
// each interface which tile its lane comes from.
void tbx_ioss_set_48tile_lane_mux(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  // Matched as substrings in this order, so the first name found sets the lane number, 0 to 3.
  static const char* const k_lane_blocks[] = {"x1__u1_0__x0", "x2__u1_0__x0", "x3__u1_0__x0", "x4__u1_0__x0"};
  for (const CDB_ATOM_NODE* lane : tbx_ioss_config_atoms(*config, cdb_is_io_12_lane) |
                                       boost::adaptors::filtered(tbx_ioss_atom_filter{tbx_ioss_drives_ufi})) {
    // Lower-cased so the lower-case block names and tile text below match regardless of the case
    // the instance path uses.
    const std::string path = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(lane->get_id()));
    int number = -1;
    for (int n = 0; n < 4 && number < 0; ++n)
      if (path.find(k_lane_blocks[n]) != std::string::npos) number = n;
    // Lanes outside the four lane blocks, or outside any 48-tile, are skipped without a message.
    if (number < 0) continue;
    const std::size_t tile_at = path.find("zrio48tile_");
    if (tile_at == std::string::npos) continue;
    const std::string prefix = path.substr(0, tile_at) + "zrio96_vio_sig_mux_";
    // 11 is the length of "zrio48tile_", so the four characters after it name the tile in the
    // multiplexer path. Because that text was found, substr cannot start past the end.
    std::string tile_mux = prefix + path.substr(tile_at + 11, 4) + "u_zrio96_48tile_mux";
    std::string bottom_mux = prefix + "bot/u_zrio96_48tile_mux";
    boost::replace_all(tile_mux, "__", "/");
    boost::replace_all(bottom_mux, "__", "/");

    // The filter above guarantees a UFI fanout, so this never looks up a null UFI.
    const bool if0 = ufi_on_if0(tbx_ioss_lane_ufi_fanout(lane));
    const std::string lane_name = std::to_string(number);
    // The tile's multiplexer gets only the select of this lane's interface, naming the lane
    // number; for example, lane 2 on interface 1 writes IF1_SEL_LANE2.
    if (if0)
      tbx_ioss_set_instance_setting(config, chip, tile_mux, bcm("a_rb_lane_p2c_if0_sel"),
                                    bcm("IF0_SEL_LANE" + lane_name));
    else
      tbx_ioss_set_instance_setting(config, chip, tile_mux, bcm("a_rb_lane_p2c_if1_sel"),
                                    bcm("IF1_SEL_LANE" + lane_name));
    const std::string interface = if0 ? "IF0" : "IF1";
    // The bottom multiplexer sees a top-tile lane as the other 48-tile's and a bottom-tile lane as
    // its own; for example, a top-tile lane on interface 0 writes IF0_SEL_OTHER_48TILE_LANE.
    const std::string own = tbx_ioss_atom_in_top_io48tile(lane) ? "_SEL_OTHER_48TILE_LANE" : "_SEL_OWN_48TILE_LANE";
    tbx_ioss_set_instance_setting(config, chip, bottom_mux, bcm(if0 ? "a_rb_if0_lane_sel" : "a_rb_if1_lane_sel"),
                                  bcm(interface + own));
  }
}
