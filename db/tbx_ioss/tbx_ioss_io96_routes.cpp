/*
 * Searches the device's route graph around IO96 banks and turns the results into port-map entries,
 * pin symbols and path texts. Each search runs through tbx_ioss_route_search with two callbacks:
 * one decides per gid whether to stop, treat it as a leaf or go on, and one can replace a gid
 * before it is expanded. That replacement is how a walk crosses a UFI: an input hop jumps to the
 * matching output and an output hop jumps back to the matching input. Top-level BLC ports are the
 * usual targets, and map_to_top_level_end binds a term to the pin named after the element it
 * finds. Every function reads the graph through tbx_ioss_current_route_info(), so all of them
 * share whatever graph that returns when they are called.
 */
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"

#include <boost/algorithm/string/replace.hpp>

#include <optional>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/device/dsym.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/runtime/ktl.h"

namespace {

// Only the low 16 bits of the element value are compared with the element kinds, so the mask must
// stay before any comparison.
int element_kind(const DYGR_ROUTE_INFO& route_info, unsigned gid) {
  return route_info.get_dev_element_from_gid(static_cast<int>(gid)) & 0xFFFF;
}

bool is_hop_source(const DYGR_ROUTE_INFO& route_info, unsigned gid) {
  // Decoding gives location -1 when the gid is not an input port, and that check comes before the
  // kind and port-type checks.
  const DYGR_PORT_LOCATION in = route_info.decode_input_port_gid(static_cast<int>(gid));
  return in.location != -1 && element_kind(route_info, gid) == k_element_ufi_in && in.port_type == k_iport_ufi_in;
}

// The hop target of a gid, when it has a hop (the target may be no gid at all).
std::optional<unsigned> hop_of(const DYGR_ROUTE_INFO& route_info, unsigned gid) {
  // The input side (UFI input to UFI output) is tried first. For an input gid the output branch
  // below never matches, because that decode yields location -1.
  if (is_hop_source(route_info, gid)) {
    const DYGR_PORT_LOCATION in = route_info.decode_input_port_gid(static_cast<int>(gid));
    // The target keeps the source's location and port index and only switches the port kind, so
    // index n of the UFI input lands on index n of the UFI output. A missing port is still cast to
    // unsigned and returned.
    return static_cast<unsigned>(route_info.get_output_port_gid(in.location, k_oport_ufi_out, in.port_index));
  }
  const DYGR_PORT_LOCATION out = route_info.decode_output_port_gid(static_cast<int>(gid));
  if (out.location != -1 && element_kind(route_info, gid) == k_element_ufi_out && out.port_type == k_oport_ufi_out)
    return static_cast<unsigned>(route_info.get_input_port_gid(out.location, k_iport_ufi_in, out.port_index));
  return std::nullopt;
}

// The hop replaces the item before it is expanded.
auto replacing_hop(const DYGR_ROUTE_INFO* route_info) {
  // A gid without a hop is returned unchanged. It is never dropped, so every reached gid is still
  // expanded, either as itself or as its hop target.
  return [route_info](unsigned gid, const auto&) -> std::optional<unsigned> {
    return hop_of(*route_info, gid).value_or(gid);
  };
}

// The first search argument is true here and false in collect_top_level; the walk ends at the
// first gid the predicate accepts. Callers compare the result with k_tbx_ioss_no_gid to tell that
// nothing was found.
template <class NEIGHBOURS>
unsigned find_hop(unsigned start, const NEIGHBOURS& neighbours, const std::function<bool(unsigned)>& found) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  return tbx_ioss_route_search(
      start, true, neighbours,
      [&found](unsigned gid) { return found(gid) ? tbx_ioss_route_step::stop : tbx_ioss_route_step::go_on; },
      replacing_hop(route_info));
}

// Every top-level BLC port reached is collected and treated as a leaf, so a walk never continues
// past one. With outside_lanes set, a hop target that is a lane-interface element gets no
// expansion, which keeps the search out of the lanes.
template <class NEIGHBOURS>
ROUTE_GID_SET collect_top_level(unsigned start, const NEIGHBOURS& neighbours, bool outside_lanes) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  ROUTE_GID_SET collected;
  tbx_ioss_route_search(
      start, false, neighbours,
      [&](unsigned gid) {
        if (!route_info->is_top_level_blc_port(static_cast<int>(gid))) return tbx_ioss_route_step::go_on;
        collected.insert(gid);
        return tbx_ioss_route_step::leaf;
      },
      [&](unsigned gid, const auto&) -> std::optional<unsigned> {
        const unsigned target = hop_of(*route_info, gid).value_or(gid);
        // The lane test runs on the hop target, not on the original gid, so a UFI hop that leads
        // into a lane interface is cut as well.
        if (outside_lanes && tbx_ioss_route_element_is_lane_interface(target)) return std::nullopt;
        return target;
      });
  return collected;
}

bool is_top_level(unsigned gid) { return tbx_ioss_current_route_info()->is_top_level_blc_port(static_cast<int>(gid)); }

const DYGR_ROUTE_ELEMENT* route_element(unsigned gid) {
  return tbx_ioss_current_route_info()->get_route_element(static_cast<int>(gid));
}

KSYM pin_of_element(unsigned gid) { return tbx_ioss_bcm_symbol(tbx_ioss_route_element_name(gid)); }

// Joins with "/" only after the text has become non-empty, so {"a", "b"} gives "a/b". The result
// is used only in the debug line of tbx_ioss_descendant.
std::string joined(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& name : path) text += (text.empty() ? "" : "/") + name;
  return text;
}
}  // namespace

// ---- element hops ------------------------------------------------------------------------------

unsigned tbx_ioss_route_hop_target(unsigned gid) {
  // Unlike hop_of, the absence of a hop is folded into k_tbx_ioss_no_gid here, so callers cannot
  // tell it apart from a hop whose target is not a gid.
  return hop_of(*tbx_ioss_current_route_info(), gid).value_or(k_tbx_ioss_no_gid);
}

bool tbx_ioss_is_hop_source(unsigned gid) { return is_hop_source(*tbx_ioss_current_route_info(), gid); }

bool tbx_ioss_route_element_is_lane_interface(unsigned gid) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  const DYGR_ROUTE_ELEMENT* re_elem = route_info->get_route_element(static_cast<int>(gid));
  // A gid with no route element is an internal error. An element whose names cannot be read, or
  // that has no second name, simply counts as not a lane interface.
  if (!re_elem) LIB_INTERNAL_ERROR("re_elem");
  const char* first = nullptr;
  const char* second = nullptr;
  if (!route_info->get_element_names(re_elem->get_element_enum(), re_elem->get_index(), first, second) || !second)
    return false;
  const std::string_view name(second);
  // The marker is matched anywhere in the element's second name, and that name is not lowercased
  // here, unlike in tbx_ioss_route_element_name.
  return name.find("LANE_IF0_") != std::string_view::npos || name.find("LANE_IF1_") != std::string_view::npos;
}

// ---- searches ----------------------------------------------------------------------------------------

unsigned tbx_ioss_find_top_level_fanin_hop(unsigned start, tbx_ioss_fanin_op begin, tbx_ioss_fanin_op end) {
  // The default predicate stops at the first top-level BLC port found towards the sources,
  // crossing UFI hops on the way.
  return find_hop(start, tbx_ioss_fanin_ops{begin, end}, is_top_level);
}

unsigned tbx_ioss_find_top_level_fanout_hop(unsigned start, tbx_ioss_fanout_op begin, tbx_ioss_fanout_op end) {
  return find_hop(start, tbx_ioss_fanout_ops{begin, end}, is_top_level);
}

unsigned tbx_ioss_find_fanin_matching(unsigned start, const std::function<bool(unsigned)>& test,
                                      tbx_ioss_fanin_op begin, tbx_ioss_fanin_op end) {
  return find_hop(start, tbx_ioss_fanin_ops{begin, end}, test);
}

ROUTE_GID_SET tbx_ioss_collect_top_level_fanins(unsigned start, tbx_ioss_fanin_op begin, tbx_ioss_fanin_op end) {
  return collect_top_level(start, tbx_ioss_fanin_ops{begin, end}, false);
}

ROUTE_GID_SET tbx_ioss_collect_top_level_fanouts(unsigned start, tbx_ioss_fanout_op begin, tbx_ioss_fanout_op end) {
  return collect_top_level(start, tbx_ioss_fanout_ops{begin, end}, false);
}

ROUTE_GID_SET tbx_ioss_collect_top_level_fanins_outside_lanes(unsigned start, tbx_ioss_fanin_op begin,
                                                              tbx_ioss_fanin_op end) {
  return collect_top_level(start, tbx_ioss_fanin_ops{begin, end}, true);
}

// Returns the UFI input ports reached through the fanins of start. The walk stops at these inputs
// and at top-level ports, which both count as leaves.
std::set<unsigned> tbx_ioss_collect_hop_sources(unsigned start, tbx_ioss_fanin_op begin, tbx_ioss_fanin_op end) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  std::set<unsigned> sources;
  tbx_ioss_route_search(
      start, true, tbx_ioss_fanin_ops{begin, end},
      [&](unsigned gid) {
        if (is_hop_source(*route_info, gid)) {
          sources.insert(gid);
          return tbx_ioss_route_step::leaf;
        }
        return route_info->is_top_level_blc_port(static_cast<int>(gid)) ? tbx_ioss_route_step::leaf
                                                                         : tbx_ioss_route_step::go_on;
      },
      // A hop target is queued in place of the item's neighbours.
      [&](unsigned gid, const auto& enqueue) -> std::optional<unsigned> {
        const std::optional<unsigned> target = hop_of(*route_info, gid);
        if (!target) return gid;
        enqueue(*target);
        return std::nullopt;
      });
  return sources;
}

// The first gid in the set's iteration order, or k_tbx_ioss_no_gid when the set is empty.
unsigned tbx_ioss_first_gid(const ROUTE_GID_SET& gids) {
  return gids.begin() == gids.end() ? k_tbx_ioss_no_gid : *gids.begin();
}

unsigned tbx_ioss_first_fanin(unsigned gid) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  // Only fanin list 0 (the second argument) is read, and only its first entry, passed through
  // dygr_mark_element_id.
  const ROUTE_FANIN_ITERATOR first = route_info->begin_fanin_gids(static_cast<int>(gid), 0);
  if (first == route_info->end_fanin_gids(static_cast<int>(gid), 0)) return k_tbx_ioss_no_gid;
  return static_cast<unsigned>(dygr_mark_element_id(*first));
}

// ---- route elements --------------------------------------------------------------------------------

std::string tbx_ioss_route_element_name(unsigned gid) {
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  const DYGR_ROUTE_ELEMENT* re = route_info->get_route_element(static_cast<int>(gid));
  // A missing element or unreadable port names is an internal error. Only the second name is used,
  // lowercased so it can serve as a BCM pin symbol (see pin_of_element).
  if (!re) LIB_INTERNAL_ERROR("re");
  int number = 0;
  std::string first;
  std::string second;
  const bool ptrs_valid = route_info->get_element_port_names(re->get_element_enum(), re->get_index(), number, first,
                                                             second);
  if (!ptrs_valid) LIB_INTERNAL_ERROR("ptrs_valid");
  return stl_tolower(second);
}

bool tbx_ioss_is_core_interface_route_element(unsigned gid) {
  const DYGR_ROUTE_ELEMENT* re_elem = route_element(gid);
  if (!re_elem) LIB_INTERNAL_ERROR("re_elem");
  return re_elem->get_element_enum() == k_element_core_interface;
}

// ---- symbols and paths ----------------------------------------------------------------------------

std::vector<KSYM> tbx_ioss_split_to_symbols(const std::string& text, const std::string& separators) {
  std::vector<KSYM> symbols;
  std::string::size_type begin = 0;
  // One separator (the usual "/") is a plain find, not a search of the separators per character.
  const bool one = separators.size() == 1;
  for (;;) {
    const std::string::size_type at =
        one ? text.find(separators[0], begin) : text.find_first_of(separators, begin);
    symbols.push_back(tbx_ioss_bcm_symbol(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin)));
    if (at == std::string::npos) return symbols;
    begin = at + 1;
  }
}

// Splits only on "/", so "x/y/z" gives {"x", "y", "z"}. It follows the same piece rules as
// tbx_ioss_split_to_symbols, but keeps strings rather than symbols.
std::vector<std::string> tbx_ioss_split_path(const std::string& text) {
  std::vector<std::string> names;
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type at = text.find('/', begin);
    names.push_back(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
    if (at == std::string::npos) return names;
    begin = at + 1;
  }
}

// The text is lowercased before every "__" becomes "/". boost::replace_all works left to right
// without overlap, so "A__B" gives "a/b" and "a___b" gives "a/_b".
std::string tbx_ioss_atom_blc_path_text(unsigned atom_id) {
  std::string path = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id));
  boost::replace_all(path, "__", "/");
  return path;
}

std::vector<std::string> tbx_ioss_atom_block_path(unsigned atom_id) {
  return tbx_ioss_split_path(tbx_ioss_atom_blc_path_text(atom_id));
}

TBX_CONFIG* tbx_ioss_descendant(const TBX_CONFIG* record, const std::vector<std::string>& path) {
  // A null record or an empty path gives null without searching. A null from any cause logs the
  // joined path, and callers skip that record's pins.
  TBX_CONFIG* found = record && !path.empty() ? record->get_descendant(path) : nullptr;
  if (!found)
    tbx_ioss_debug_line("No configuration at '%s' below %s; its pins are skipped", joined(path).c_str(),
                        record ? record->get_name().cname() : "(none)");
  return found;
}

// ---- top-level port-map steps ---------------------------------------------------------------------

namespace {
// Both directions of the top-level steps: an input towards its source, an output towards
// its sink.
void map_to_top_level_end(const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                          const DBCM_DEVICE* device, const CDB_ATOM_ITERM* input, const CDB_ATOM_OTERM* output) {
  // Exactly one of input and output is expected to be non-null. When input is given it wins and
  // the search runs towards sources; otherwise it runs towards sinks.
  const bool towards_source = input != nullptr;
  const CDB_ATOM_NODE* node = towards_source ? input->get_atom() : output->get_atom();
  const DYGR_ROUTE_INFO* route_info = tbx_ioss_current_route_info();
  const int re_gid =
      towards_source
          ? route_info->get_input_port_gid(node->get_location_index(), input->get_port_type(), input->get_port_index())
          : route_info->get_output_port_gid(node->get_location_index(), output->get_port_type(),
                                            output->get_port_index());
  // The atom's port must exist in the route graph at the atom's location; without it there is no
  // start for the search.
  if (!(re_gid != DEV_ILLEGAL_GLOBAL_ID)) LIB_INTERNAL_ERROR("re_gid != DEV_ILLEGAL_GLOBAL_ID");
  const auto gid = static_cast<unsigned>(re_gid);
  // A record-specific route end is tried first, and only if it yields no gid does the generic hop
  // search run in the same direction.
  unsigned top = tbx_ioss_top_level_route_end(gid, record, towards_source);
  if (top == k_tbx_ioss_no_gid)
    top = towards_source ? tbx_ioss_find_top_level_fanin_hop(gid) : tbx_ioss_find_top_level_fanout_hop(gid);
  if (top == k_tbx_ioss_no_gid) {
    tbx_ioss_debug_line(towards_source
                            ? "Cannot find a fanin at top level BLC port to port map to IOPLL input.  RE gid = %u"
                            : "Cannot find a fanout at top level BLC port to port map to IOPLL output.  RE gid = %u",
                        gid);
    // When neither search finds a port, nothing is mapped and only a debug line is written. The
    // message names IOPLL for every caller.
    return;
  }
  const int atom_id = static_cast<int>(node->get_id());
  // The pin is the lowercased name of the top-level route element found, so the term maps to the
  // port of that name on the record's instance.
  if (towards_source) tbx_ioss_map_iterm_to_pin(db, device, record, atom_id, input, pin_of_element(top), type);
  else tbx_ioss_map_oterm_to_pin(db, device, record, atom_id, output, pin_of_element(top), type);
}
}  // namespace

void tbx_ioss_map_iterm_to_top_level_source(const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                            TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device,
                                            const CDB_ATOM_ITERM* term) {
  map_to_top_level_end(record, db, type, device, term, nullptr);
}

void tbx_ioss_map_oterm_to_top_level_sink(const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                          const DBCM_DEVICE* device, const CDB_ATOM_OTERM* term) {
  map_to_top_level_end(record, db, type, device, nullptr, term);
}

void tbx_ioss_map_oterm_to_a2c_pins(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record,
                                    int atom_id, const CDB_ATOM_OTERM* term, std::vector<KSYM> a2c_map,
                                    TBX_PORT_MAP_TYPE_ENUM port_map_type) {
  // Only port-map type 1, the top-level type, is accepted, and the map must list at least one pin;
  // either violation is an internal error.
  if (!(port_map_type == 1)) LIB_INTERNAL_ERROR("port_map_type == TBX_PORT_MAP_TYPE_TOP_LEVEL");
  if (!(a2c_map.size() > 0)) LIB_INTERNAL_ERROR("a2c_map.size()>0");
  // Unconnected terms add no entries at all.
  if (!cdb_is_connected(term, 1)) return;
  const TBX_LOGICAL_PORT key = tbx_ioss_logical_port(atom_id, term);
  // The same logical port is mapped to every pin in the list, so a single output term can fan out
  // to several BCM ports.
  for (const KSYM pin : a2c_map) {
    const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> bcm_pin = pin;
    db->map(key, device->get_bcm_port_id(record->get_instance_id(), bcm_pin), TBX_PORT_MAP_TYPE_ENUM{1});
  }
}

// ---- timing port-map steps -----------------------------------------------------------------------

void tbx_ioss_bind_register(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id,
                            const TBX_CONFIG* record, const std::string& pin, const std::string& register_name) {
  // The register port gets index 0 and map type 0. The pin string is turned into a BCM symbol on
  // the record's instance.
  db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(atom_id), register_name.c_str(), 0),
          device->get_bcm_port_id(record->get_instance_id(), tbx_ioss_bcm_symbol(pin)), TBX_PORT_MAP_TYPE_ENUM{0});
}

void tbx_ioss_release_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id, const TBX_CONFIG* record,
                          KSYM pin) {
  db->map(TBX_LOGICAL_PORT_FACTORY::create_unregister_port(static_cast<int>(atom_id), "", 0),
          device->get_bcm_port_id(record->get_instance_id(), pin), TBX_PORT_MAP_TYPE_ENUM{0});
}

void tbx_ioss_cut_arc(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const CDB_ATOM_NODE* atom,
                      const TBX_CONFIG* record_a, const std::string& pin_a, const TBX_CONFIG* record_b,
                      const std::string& pin_b, const std::string& clock_data_name) {
  const std::uint64_t port_a = device->get_bcm_port_id(record_a->get_instance_id(), tbx_ioss_bcm_symbol(pin_a));
  const std::uint64_t port_b = device->get_bcm_port_id(record_b->get_instance_id(), tbx_ioss_bcm_symbol(pin_b));
  // Interns clock_data_name in the REG_CLK_DATA symbol namespace; the value returned by the call
  // is not used here.
  KSYM::use(KSYM::use_namespace("REG_CLK_DATA"), clock_data_name);
  // Both pin ids are resolved on their own records' instances first, then passed to unregister_map
  // with port_b before port_a.
  db->unregister_map(static_cast<int>(atom->get_id()), port_b, port_a);
}

// ---- fan-out filters ---------------------------------------------------------------------------------

bool tbx_ioss_fanout_only_lane_or_tile_ctrl(CDB_ATOM_FANOUT_ITERATOR begin, CDB_ATOM_FANOUT_ITERATOR end) {
  // A null term or atom fails the test at once. An empty range passes, because no fanout breaks
  // the rule.
  for (; begin != end; ++begin) {
    const CDB_ATOM_ITERM* term = *begin;
    const CDB_ATOM_NODE* atom = term ? term->get_atom() : nullptr;
    if (!atom) return false;
    // Both the port kind and the atom kind must match: a lane fanout input on a non-lane atom
    // fails, and so does a tile-controller fanout input on a non-tile-controller atom.
    const bool lane = term->get_port_type() == k_iport_lane_fanout_in && cdb_is_io_12_lane(atom);
    const bool tile_ctrl = term->get_port_type() == k_iport_tile_ctrl_fanout_in && cdb_is_tile_ctrl(atom);
    if (!lane && !tile_ctrl) return false;
  }
  return true;
}

std::vector<CDB_ATOM_ITERM*>& tbx_ioss_collect_obuf_fanout_iterms(CDB_ATOM_FANOUT_ITERATOR begin,
                                                                  CDB_ATOM_FANOUT_ITERATOR end,
                                                                  std::vector<CDB_ATOM_ITERM*>& iterms) {
  // Appends to iterms without clearing it, and skips null, atom-less and unconnected terms. The
  // vector is returned by reference, so repeated calls accumulate in one vector.
  for (; begin != end; ++begin) {
    CDB_ATOM_ITERM* term = *begin;
    if (term && term->get_atom() && term->is_connected(false) && cdb_is_io_obuf(term->get_atom()))
      iterms.push_back(term);
  }
  return iterms;
}

// ---- debug texts -------------------------------------------------------------------------------------

bool tbx_ioss_mpfe_check_message(unsigned gid, const std::string& name, bool feeds) {
  // Returns the result of tbx_ioss_debug_line and prints feeds as 1 or 0.
  return tbx_ioss_debug_line("MPFE CHECK: %u (%s) feeds the MPFE: %i", gid, name.c_str(), feeds ? 1 : 0);
}

bool tbx_ioss_lane_core_input_message(int lane, int atom_id) {
  return tbx_ioss_debug_line("Lane %i is used for core input connections from atom %i\n", lane, atom_id);
}

bool tbx_ioss_lane_core_output_message(int lane, int atom_id) {
  return tbx_ioss_debug_line("Lane %i is used for core output connection to atom %i\n", lane, atom_id);
}

std::string tbx_ioss_print_io_standard_name(DEV_IO_STANDARD_ENUM standard) {
  const char* name = dstr_get_debug_string(standard);
  // A null debug string becomes an empty name, so callers always get a std::string.
  return name ? name : "";
}
