// The small steps the ZR IO96 handlers share.
#include <boost/algorithm/string/replace.hpp>
#include <boost/regex.hpp>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

// A null term counts as unconnected. The 1 passed here matches the 1 given to the fan-out iterator
// and to get_source elsewhere in this file.
bool tbx_ioss_oterm_is_connected(const CDB_ATOM_OTERM* term) { return term != nullptr && cdb_is_connected(term, 1); }

const CDB_ATOM_NODE* tbx_ioss_first_fanout_atom(const CDB_ATOM_OTERM* term, bool admit_marked) {
  // Only the iterator's starting position is read, so the walk stops at the first fan-out input it
  // yields.
  const CDB_ATOM_FANOUT_ITERATOR first(term, 1, admit_marked);
  // An iterator already at its end means no fan-out passed the filter, so null is returned without
  // dereferencing it.
  return first.at_end() ? nullptr : (*first)->get_atom();
}

bool tbx_ioss_iterm_is_usable(const CDB_ATOM_ITERM* term) {
  return tbx_ioss_iterm_is_connected(term) && !cdb_is_constant_without_driver(term);
}

bool tbx_ioss_iterm_is_driven_by_logic(const CDB_ATOM_ITERM* term) {
  // A null or unconnected term, or one tied to VCC or GND, returns false before get_source is ever
  // called.
  if (!tbx_ioss_iterm_is_connected(term) || term->is_vcc_or_gnd()) return false;
  const CDB_ATOM_OTERM* source = term->get_source(1);
  // A missing source gives a null driver, which returns false. Constants are rejected twice: as
  // ties on the term, and as combinational GND/VCC cells driving it.
  const CDB_ATOM_NODE* driver = source ? source->get_atom() : nullptr;
  return driver != nullptr && !CUT_LCELL_UTIL::node_is_comb_gnd_or_vcc(driver);
}

int tbx_ioss_enum_attribute(const CDB_ATOM_NODE* atom, int attribute) {
  int value = 0;
  // The lookup's return value decides. On failure 0 is returned whatever get_enum_data may have
  // written into value.
  return cga_current_interface()->get_enum_data(atom, attribute, &value) ? value : 0;
}

bool tbx_ioss_bool_attribute(const CDB_ATOM_NODE* atom, int attribute) {
  bool value = false;
  // False both when the atom lacks the attribute and when it stores false, so callers cannot tell
  // these apart.
  return cga_current_interface()->get_bool_data(atom, attribute, &value) && value;
}

std::string tbx_ioss_sized_pin_name(const CDB_ATOM_NODE* atom, int port, const std::string& base, int index) {
  // Width comes from the atom type and port, not from the connections. For a 4-bit port, base
  // "din" and index 3 give "din[3]"; for a 1-bit port the result is "din" and index is ignored.
  if (CUT_ATOM_UTIL::get_port_size(atom->get_atom_type(), port) == 1) return base;
  return base + "[" + std::to_string(index) + "]";
}

std::string tbx_ioss_first_capture(const std::string& text, const boost::regex& pattern) {
  boost::smatch match;
  // regex_search finds the pattern anywhere in text, not only as a full match. match.str(1) relies
  // on the pattern having at least one capture group.
  return boost::regex_search(text, match, pattern) ? match.str(1) : std::string();
}

tbx_ioss_wrapper_path tbx_ioss_gpio_wrapper_path(unsigned atom_id, const char* label) {
  // The path is lower-cased before matching so the lower-case pattern below applies. index starts
  // empty, so a path without a wrapper keeps "".
  tbx_ioss_wrapper_path found{stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id)), ""};
  lib::costly_debug_line(tbx_ioss_io96_verbose_debug, [&found] { return "blc_name: " + found.path; });
  // Compiled once, on the first call. The group takes a single digit: ".../gpio_wrapper_3/..."
  // gives "3", while "gpio_wrapper_12" gives "1".
  static const boost::regex k_wrapper("gpio_wrapper_(\\d)");
  found.index = tbx_ioss_first_capture(found.path, k_wrapper);
  lib::costly_debug_line(tbx_ioss_io96_verbose_debug,
                         [&found, label] { return std::string(label) + ": " + found.index + " \n"; });
  return found;
}

// ---- sub-configurations -----------------------------------------------------------------------------

TBX_CONFIG* tbx_ioss_child(const TBX_CONFIG* record, const std::string& name) {
  // A null parent returns null silently. Only a missing child of an existing record is logged, so
  // a missing branch is reported once, at its top.
  if (!record) return nullptr;
  // The name is looked up as a BCM symbol, not as the raw string.
  TBX_CONFIG* child = record->get_child(tbx_ioss_bcm_symbol(name));
  if (!child)
    tbx_ioss_debug_line("No configuration at '%s' below %s; its pins are skipped", name.c_str(),
                        record->get_name().cname());
  return child;
}

TBX_CONFIG* tbx_ioss_sub_config(const TBX_CONFIG* record, const std::vector<std::string>& path) {
  // Same null guard as tbx_ioss_child, but nothing is logged.
  return record ? tbx_ioss_descendant(record, path) : nullptr;
}

std::vector<std::string> tbx_ioss_instance_config_path(const std::string& instance_path) {
  std::string path = stl_tolower(instance_path);
  // Example: "Bank0__Lane3" becomes "bank0/lane3" before tbx_ioss_split_path receives it.
  boost::replace_all(path, "__", "/");
  return tbx_ioss_split_path(path);
}

// ---- timing steps on a record that may be missing ----------------------------------------------------

void tbx_ioss_bind_register_if(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id,
                               const TBX_CONFIG* record, const std::string& pin, const std::string& register_name) {
  // A null record skips the binding entirely.
  if (record) tbx_ioss_bind_register(db, device, atom_id, record, pin, register_name);
}

void tbx_ioss_release_pins_if(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id,
                              const TBX_CONFIG* record, std::initializer_list<const char*> pins) {
  if (!record) return;
  // Each pin name is converted to a BCM symbol and released separately, all against the same
  // record.
  for (const char* pin : pins) tbx_ioss_release_pin(db, device, atom_id, record, tbx_ioss_bcm_symbol(pin));
}

void tbx_ioss_cut_arc_if(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const CDB_ATOM_NODE* atom,
                         const TBX_CONFIG* record, const std::string& from_pin, const std::string& to_pin) {
  // The call takes the destination pin before the source pin, with the same record for both ends.
  if (record) tbx_ioss_cut_arc(db, device, atom, record, to_pin, record, from_pin, "");
}

unsigned tbx_ioss_top_level_source(unsigned gid, const TBX_CONFIG* config, bool outside_lanes) {
  // The routed net's end is preferred. The collected fan-ins are used only when the route yields
  // k_tbx_ioss_no_gid. true asks for the source end; the sink lookup below passes false.
  const unsigned source = tbx_ioss_top_level_route_end(gid, config, true);
  if (source != k_tbx_ioss_no_gid) return source;
  return tbx_ioss_first_gid(outside_lanes ? tbx_ioss_collect_top_level_fanins_outside_lanes(gid)
                                          : tbx_ioss_collect_top_level_fanins(gid));
}

unsigned tbx_ioss_top_level_sink(unsigned gid, const TBX_CONFIG* config) {
  const unsigned sink = tbx_ioss_top_level_route_end(gid, config, false);
  return sink != k_tbx_ioss_no_gid ? sink : tbx_ioss_first_gid(tbx_ioss_collect_top_level_fanouts(gid));
}

void tbx_ioss_bind_register_to_term_port(TBX_PORT_MAP_DB* db, const CDB_ATOM_NODE* node, const CDB_ATOM_ITERM* input,
                                         const CDB_ATOM_OTERM* output, const std::string& register_name) {
  const int id = static_cast<int>(node->get_id());
  TBX_LOGICAL_PORT key;
  // When both terms are connected, the input wins. When neither is, nothing is bound.
  if (input && tbx_ioss_iterm_is_connected(input)) key = tbx_ioss_logical_port(id, input);
  else if (output && tbx_ioss_oterm_is_connected(output)) key = tbx_ioss_logical_port(id, output);
  else return;
  // The term must already have a timing entry, so this runs after the term itself is mapped. With
  // no entry, nothing happens.
  const PORT_MAP_RANGE entries = db->get(key, k_tbx_ioss_timing);
  if (entries.empty()) return;
  // Only the first timing entry is used. Element 0 of the named register is mapped onto that same
  // pin.
  db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(id, register_name.c_str(), 0), entries.front(),
          k_tbx_ioss_timing);
}

// ---- timing terms, UFI mode and register ports -------------------------------------------------------

void tbx_ioss_map_register_port(const std::string& register_name, const std::string& sub_path, unsigned atom_id,
                                int element, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, bool flag) {
  const int id = static_cast<int>(atom_id);
  // flag chooses a register port or an unregister port; both use element 0 of register_name.
  const TBX_LOGICAL_PORT key = flag ? TBX_LOGICAL_PORT_FACTORY::create_register_port(id, register_name.c_str(), 0)
                                    : TBX_LOGICAL_PORT_FACTORY::create_unregister_port(id, register_name.c_str(), 0);
  const DBCM_TREE& tree = device->get_tree();
  std::string path = tree.get_path(element, false);
  std::string rest = sub_path;
  // Each segment before the last '/' becomes a tree level; what is left after the loop is the pin.
  // With element path "a/b" and sub_path "io/buf/pin", the levels become "a/b/io/buf" and the pin
  // "pin". This assumes the symbols keep those names.
  for (std::string::size_type slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
    // The separator is skipped while path is empty, so the result never begins with '/'.
    if (!path.empty()) path += '/';
    path += tbx_ioss_bcm_symbol(rest.substr(0, slash)).cname();
    rest.erase(0, slash + 1);
  }
  const int sub_bcm_id = tree.get_id(path, false);
  // A sub-path that does not resolve is an internal error, not a skipped mapping.
  if (!(sub_bcm_id != DBCM_TREE::INVALID)) LIB_INTERNAL_ERROR("sub_bcm_id != DBCM_TREE::INVALID");
  db->map(key, device->get_bcm_port_id(sub_bcm_id, tbx_ioss_bcm_symbol(rest)), k_tbx_ioss_timing);
}

void tbx_ioss_unmap_all_oterms(TBX_PORT_MAP_DB* db, const CDB_ATOM_NODE* node, TBX_PORT_MAP_TYPE_ENUM type) {
  // Every output term is unmapped under the caller's type, keyed by the node's id.
  for (const CDB_ATOM_OTERM* term : node->oterms())
    tbx_ioss_unmap_oterm(db, static_cast<int>(node->get_id()), term, type);
}

bool tbx_ioss_is_timing_source(const CDB_ATOM_ITERM* term) {
  // A null term, a term without a driver, or a global driver is never a timing source.
  const CDB_ATOM_OTERM* driver = term ? term->get_source(1) : nullptr;
  if (!driver || driver->is_global()) return false;
  const CDB_ATOM_NODE* atom = driver->get_atom();
  const int port = driver->get_port_type();
  // Each clause pairs an atom kind with its untimed output ports. A pseudo-differential output
  // excludes all its ports, as does a UFI in read direction. The && ensures tbx_ioss_ufi_mode only
  // sees UFI atoms.
  const bool excluded =
      (cdb_is_iopll(atom) && tbx_ioss_one_of(port, {k_oport_clkout, k_oport_iopll_extclk})) ||
      (CUT_ATOM_UTIL::is_periphery_output_ff(atom) && tbx_ioss_one_of(port, k_oports_output_ff_untimed)) ||
      (cdb_is_ddio_out(atom) && tbx_ioss_one_of(port, k_oports_ddio_out_untimed)) ||
      (cdb_is_io_12_lane(atom) && tbx_ioss_one_of(port, k_oports_lane_untimed)) ||
      (cdb_is_io_serdes_dpa(atom) && port == k_oport_dpa_untimed) || cdb_is_pseudo_diff_out(atom) ||
      (cdb_is_ufi(atom) && tbx_ioss_ufi_mode(atom) == k_ufi_direction_read);
  return !excluded;
}

bool tbx_ioss_is_timing_sink(const CDB_ATOM_ITERM* term) {
  // Null and global inputs are never timing sinks.
  if (!term || term->is_global()) return false;
  const CDB_ATOM_NODE* atom = term->get_atom();
  const int port = term->get_port_type();
  // The sink-side mirror of the source exclusions. A UFI in write direction excludes all of its
  // inputs.
  const bool excluded =
      (cdb_is_iopll(atom) &&
       tbx_ioss_one_of(port, {k_iport_pll_refclk, k_iport_iopll_cascade_in, k_iport_iopll_feedback})) ||
      (cdb_is_refclk_input(atom) && port == k_iport_refclk_in) ||
      ((CUT_ATOM_UTIL::is_periphery_input_ff(atom) || cdb_is_ddio_in(atom) || cdb_is_io_12_lane(atom)) &&
       port == k_iport_reg_datain) ||
      (cdb_is_io_serdes_dpa(atom) && port == k_iport_dpa_untimed) ||
      (cdb_is_tile_ctrl(atom) && tbx_ioss_one_of(port, k_iports_tile_ctrl_untimed)) ||
      (cdb_is_ufi(atom) && tbx_ioss_ufi_mode(atom) == k_ufi_direction_write) ||
      ((cdb_is_input_delay_chain(atom) || cdb_is_output_delay_chain(atom)) &&
       tbx_ioss_one_of(port, k_iports_delay_chain_untimed)) ||
      (cdb_is_termination(atom) && port == k_iport_termination_untimed);
  return !excluded;
}

bool tbx_ioss_has_timing_sink(const CDB_ATOM_OTERM* term) {
  if (!term) return false;
  // True as soon as any hierarchical fan-out input of the output passes tbx_ioss_is_timing_sink.
  return tbx_ioss_any_hier_fanout(cdb_atom_fanout(term, 1), tbx_ioss_is_timing_sink);
}

int tbx_ioss_ufi_mode(const CDB_ATOM_NODE* node) {
  // Callers must check cdb_is_ufi first, as both timing predicates above do through &&.
  if (!cdb_is_ufi(node)) LIB_INTERNAL_ERROR("ufi_atom->is_ufi()");
  // A UFI without the direction attribute reads as mode 0.
  return tbx_ioss_enum_attribute(node, k_attr_ufi_direction);
}
