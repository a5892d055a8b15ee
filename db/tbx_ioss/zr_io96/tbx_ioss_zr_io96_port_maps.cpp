// The ZR IO96 creator's port maps: the two drivers, their filters, the per-atom dispatcher,
// the shared predicates, and the IO buffer and pseudo-differential output maps.
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <initializer_list>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"
#include "host/netlist/a2c.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "host/runtime/ktl.h"

namespace {

// Local names for the shared tbx_ioss connection and attribute helpers used throughout this file.
bool oterm_connected(const CDB_ATOM_OTERM* term) { return tbx_ioss_oterm_is_connected(term); }
bool iterm_connected(const CDB_ATOM_ITERM* term) { return tbx_ioss_iterm_is_connected(term); }
int enum_attribute(const CDB_ATOM_NODE* atom, int attribute) { return tbx_ioss_enum_attribute(atom, attribute); }

// Reject-everything filters: handed to the generic timing pass so that each of its filter slots
// returns false, leaving the mapping to the per-atom dispatcher.
bool never(const CDB_ATOM_NODE*) { return false; }
bool never_oterm(const CDB_ATOM_OTERM*) { return false; }
bool never_iterm(const CDB_ATOM_ITERM*) { return false; }

// Dereferences the current route info without a check, so callers need one to be in place.
const DYGR_ROUTE_INFO& route_info() { return *tbx_ioss_current_route_info(); }

// The index defaults to 0, the first port of that type.
const CDB_ATOM_ITERM* input(const CDB_ATOM_NODE* node, int port, int index = 0) {
  return tbx_ioss_input(node, port, index);
}
const CDB_ATOM_OTERM* output(const CDB_ATOM_NODE* node, int port, int index = 0) {
  return tbx_ioss_output(node, port, index);
}

// Turns a pin name into the symbol that the map helpers and get_bcm_port_id take.
KSYM pin(const std::string& name) { return tbx_ioss_bcm_symbol(name); }

constexpr TBX_PORT_MAP_TYPE_ENUM k_timing = k_tbx_ioss_timing;
constexpr TBX_PORT_MAP_TYPE_ENUM k_top_level = k_tbx_ioss_top_level;

}  // namespace

// ---- drivers and filters ------------------------------------------------------------------------

bool tbx_ioss_zr_top_level_node_filter(const CDB_ATOM_NODE* atom) {
  // True for every atom except IOSSM, IOPLL, UFI, IO48 phy clock, CPA, SERDES DPA and termination
  // atoms, so those kinds never pass this node test.
  return !(cdb_is_iossm(atom) || cdb_is_iopll(atom) || cdb_is_ufi(atom) || cdb_is_io48_phyclk(atom) ||
           cdb_is_cpa(atom) || cdb_is_io_serdes_dpa(atom) || cdb_is_termination(atom));
}

// Unconnected outputs never pass; a connected one passes only for the listed kinds: IOPLL outputs
// in the top-level list, the termination's top-level port, three IOSSM read-side ports, and a UFI
// output only in write direction. Any other atom kind fails.
bool tbx_ioss_zr_top_level_oterm_filter_1(const CDB_ATOM_OTERM* term) {
  const CDB_ATOM_NODE* atom = term->get_atom();
  const int port = term->get_port_type();
  if (!oterm_connected(term)) return false;
  if (cdb_is_iopll(atom)) return tbx_ioss_one_of(port, k_oports_iopll_top_level);
  if (cdb_is_termination(atom)) return port == k_oport_termination_top_level;
  if (cdb_is_iossm(atom))
    return tbx_ioss_one_of(port, {k_oport_iossm_readdatavalid_n, k_oport_iossm_readdata, k_oport_iossm_waitrequest});
  if (cdb_is_ufi(atom)) return port == k_oport_ufi_out && tbx_ioss_ufi_mode(atom) == k_ufi_direction_write;
  return false;
}

// For a connected IOPLL input the tests run in order: the DPRIO reset always passes; a placed-list
// port passes at an impl-601 location or in the top IO48 tile; otherwise a non-tie-off input
// passes if in the driven list, or if it is the DPRIO clock while the tie-off assumption setting
// is off. A tied-off IOPLL input that matched nothing falls through and fails.
bool tbx_ioss_zr_top_level_iterm_filter_1(const CDB_ATOM_ITERM* term) {
  const CDB_ATOM_NODE* atom = term->get_atom();
  const int port = term->get_port_type();
  const bool connected = iterm_connected(term);
  if (cdb_is_iopll(atom) && connected) {
    if (port == k_iport_dprio_rst_n) return true;
    if (tbx_ioss_one_of(port, k_iports_iopll_top_level_placed) &&
        (tbx_ioss_location_is_impl_601(atom) || tbx_ioss_in_io48tile_top(atom)))
      return true;
    if (!tbx_ioss_is_tie_off(term)) {
      if (tbx_ioss_one_of(port, k_iports_iopll_top_level_driven)) return true;
      return !tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off && port == k_iport_iopll_dprio_clk;
    }
  }
  // UFI inputs pass on port type alone, connected or not.
  if (cdb_is_ufi(atom)) return port == k_iport_ufi_in;
  // Connected IOSSM inputs pass for the address, byte-enable, clock, read, write and write-data
  // ports.
  if (cdb_is_iossm(atom) && connected)
    return tbx_ioss_one_of(port, {k_iport_iossm_address, k_iport_iossm_byteenable, k_iport_iossm_clk, k_iport_iossm_read,
                                  k_iport_iossm_write, k_iport_iossm_writedata});
  return false;
}

// Passes an IOPLL lane-fanout output only when tbx_ioss_fanout_only_lane_or_tile_ctrl accepts its
// fanout range.
bool tbx_ioss_zr_top_level_oterm_filter_2(const CDB_ATOM_OTERM* term) {
  return cdb_is_iopll(term->get_atom()) && term->get_port_type() == k_oport_iopll_lane_fanout &&
         tbx_ioss_fanout_only_lane_or_tile_ctrl(CDB_ATOM_FANOUT_ITERATOR(term, 1), CDB_ATOM_FANOUT_ITERATOR());
}

// Mirrors the DPRIO clock clause of the first input filter: this one passes the IOPLL DPRIO clock
// only while the tie-off assumption setting is on, that clause only while it is off; no connection
// test is made here.
bool tbx_ioss_zr_top_level_iterm_filter_3(const CDB_ATOM_ITERM* term) {
  return tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off && cdb_is_iopll(term->get_atom()) &&
         term->get_port_type() == k_iport_iopll_dprio_clk;
}

// The release passes run only on non-empty configurations whose block is one of these five wrapper
// types.
bool tbx_ioss_zr_gets_release_passes(const TBX_CONFIG* config) {
  namespace bcm = tbx_sym::g2::bcm;
  return !config->is_empty() && tbx_ioss_one_of(config->get_block_type(), {bcm::zrio96fs_wr, bcm::zrio96fs_lt_wr,
                                                                  bcm::zrio96pls_wr, bcm::zrio96pls_lt_wr,
                                                                  bcm::zrio96zr5fs_rt_wr});
}

// The routed-view scope object lives for the whole call, around both passes. The generic pass gets
// reject-all filters, each atom is then dispatched with the timing type, and only after that are
// unoccupied blocks and GPIO registers released, for qualifying configurations.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                        const DBCM_CHIP* chip) {
  const tbx_ioss_routed_view_scope routed_view(routed_views);
  TBX_GENERIC::port_map_timing(db, config, chip, atom_database, never, never_oterm, never_iterm, never_oterm,
                               never_iterm, false);
  tbx_ioss_port_map_atoms(db, config, chip, k_timing);
  if (!tbx_ioss_zr_gets_release_passes(config)) return;
  tbx_ioss_zr_release_unoccupied_blocks(config, db, chip->get_device());
  tbx_ioss_zr_release_unoccupied_gpio_registers(config, db, chip->get_device());
}

// Same shape as the timing driver, but the generic pass gets the real top-level filters and no
// release passes follow.
void TBX_ZR_IO96_CONFIG_CREATOR_MODULE::port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                           const DBCM_CHIP* chip) {
  const tbx_ioss_routed_view_scope routed_view(routed_views);
  TBX_GENERIC::port_map_top_level(db, config, chip, atom_database, tbx_ioss_zr_top_level_node_filter,
                                  tbx_ioss_zr_top_level_oterm_filter_1, tbx_ioss_zr_top_level_iterm_filter_1,
                                  tbx_ioss_zr_top_level_oterm_filter_2, never_iterm, never_oterm,
                                  tbx_ioss_zr_top_level_iterm_filter_3, false);
  tbx_ioss_port_map_atoms(db, config, chip, k_top_level);
}

// ---- the dispatcher -----------------------------------------------------------------------------

namespace {
// Only logs; the atom is left unmapped and the loop goes on.
void unsupported(KSYM type) {
  tbx_ioss_debug_line("Port-mapping is currently not supported for %s atom placed in a ZR IO96 tile", type.cname());
}
}  // namespace

void tbx_ioss_port_map_atoms(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                             TBX_PORT_MAP_TYPE_ENUM type) {
  // An empty configuration maps nothing.
  if (config->is_empty()) return;
  const DBCM_DEVICE* device = chip->get_device();
  namespace basic = tbx_sym::g2::basic;
  // Any type other than 1 takes the timing branch below; the same value 1 selects plain unmap in
  // unmap_iterm_key and is required by the input-buffer top-level map.
  const bool timing = type != 1;
  for (unsigned atom_id : *config) {
    const auto view = tbx_ioss_atom_view(config, atom_id);
    const KSYM kind = view->get_basic_type();
    const CDB_ATOM_NODE* node = view->get_node();
    // Each basic type goes to its own map; IOPLL, lane, IO48 phy clock, UFI, SERDES DPA and IOSSM
    // atoms are mapped in the timing pass only, while the logical PLL, pad, reference clock and
    // ESRAM maps receive the type and run in both passes.
    if (kind == basic::IO_IBUF) {
      if (timing) tbx_ioss_port_map_ibuf_timing(atom_id, config, db, device);
      else tbx_ioss_port_map_ibuf_top_level(atom_id, config, db, device, type);
    } else if (kind == basic::IO_OBUF) {
      if (timing) tbx_ioss_port_map_obuf_timing(atom_id, config, db, device);
      else tbx_ioss_port_map_obuf_top_level(atom_id, config, db, device, type);
    } else if (kind == basic::PSEUDO_DIFF_OUT) {
      if (timing) tbx_ioss_port_map_pdo_timing(atom_id, config, db, device);
      else tbx_ioss_port_map_pdo_top_level(atom_id, config, db, device, type);
    } else if (kind == basic::LOGICAL_PLL) {
      tbx_ioss_port_map_logical_pll(atom_id, config, db, type, device);
    } else if (kind == basic::IOPLL) {
      if (timing) tbx_ioss_port_map_iopll(atom_id, config, db, device);
    } else if (kind == basic::IO_PAD) {
      tbx_ioss_port_map_io_pad(atom_id, config, db, device, type);
    } else if (kind == basic::FF) {
      // Periphery flip-flops are skipped silently here; any other flip-flop is logged as
      // unsupported.
      if (!CUT_ATOM_UTIL::is_periphery_ff(node)) unsupported(kind);
    } else if (kind == basic::DDIO_IN || kind == basic::DDIO_OUT) {
      // Mapped with the pad they serve.
    } else if (kind == basic::IO_12_LANE) {
      if (timing) tbx_ioss_port_map_io_12_lane(atom_id, config, db, device);
    } else if (kind == basic::IO48_PHYCLK) {
      if (timing) tbx_ioss_port_map_io48_phyclk(atom_id, config, db, k_timing, device);
    } else if (kind == basic::REFCLK_INPUT) {
      tbx_ioss_port_map_refclk_input(atom_id, config, db, type, device, chip);
    } else if (kind == basic::ESRAM) {
      tbx_ioss_port_map_esram(atom_id, config, db, type, device);
      // After the shared ESRAM map, the timing pass also maps the atom's esram_reg register port 0
      // to the clk pin of the configuration's instance.
      if (timing)
        db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(atom_id), "esram_reg", 0),
                device->get_bcm_port_id(config->get_instance_id(), pin("clk")), k_timing);
    } else if (kind == basic::UFI) {
      if (timing) tbx_ioss_port_map_ufi(atom_id, config, db, device);
    } else if (kind == basic::TILE_CTRL) {
      // Tile control gets both the tile-control and phase-adjust maps in the timing pass, only the
      // tile-control map at top level.
      if (timing) {
        tbx_ioss_port_map_tile_ctrl_timing(atom_id, config, db, type, device);
        tbx_ioss_port_map_phase_adjust(atom_id, config, db, device);
      } else {
        tbx_ioss_port_map_tile_ctrl_top_level(atom_id, config, db, type, device);
      }
    } else if (kind == KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "CPA")) {
      // CPA atoms get the phase-adjust map in timing; at top level they are mapped only when
      // lvds_enable_cpa_reconfig is on, which defaults to off, and then always with k_top_level.
      if (timing) tbx_ioss_port_map_phase_adjust(atom_id, config, db, device);
      else if (cfg_is_on("lvds_enable_cpa_reconfig", false))
        tbx_ioss_port_map_cpa_reconfig(atom_id, config, db, k_top_level, device);
    } else if (kind == KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IO_SERDES_DPA")) {
      if (timing) tbx_ioss_port_map_serdes_dpa(atom_id, config, db, device);
    } else if (kind == basic::IOSSM) {
      if (timing) tbx_ioss_port_map_iossm(atom_id, config, db, device);
    } else {
      unsupported(kind);
    }
  }
}

// Returns the first gid whose route element name lacks "ioclkin", or last when every name has it
// or the range is empty.
ROUTE_GID_SET::set_type::const_iterator tbx_ioss_first_non_ioclkin(ROUTE_GID_SET::set_type::const_iterator first,
                                                                   ROUTE_GID_SET::set_type::const_iterator last) {
  return std::find_if(first, last, [](unsigned gid) {
    return tbx_ioss_route_element_name(gid).find("ioclkin") == std::string::npos;
  });
}

// ---- IO buffers and pseudo-differential outputs -------------------------------------------------------

std::string tbx_ioss_io_standard_class(const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist, unsigned atom_id) {
  const auto view = netlist->get_node(atom_id);
  LIB_ASSERT(view && view->get_node() != nullptr);
  // Buckets the pad's IO standard value by inclusive ranges tried in order; e.g. 14 falls in
  // 13..17 and gives "SE_NON_VREF", 41 gives "SE_WITH_VREF". A value in no range is logged by name
  // and raises an internal error instead of returning a class.
  const int standard = enum_attribute(view->get_node(), k_attr_pad_io_standard);
  const auto in = [standard](std::initializer_list<std::pair<int, int>> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [standard](std::pair<int, int> r) { return standard >= r.first && standard <= r.second; });
  };
  if (in({{4, 5}, {9, 10}, {13, 17}})) return "SE_NON_VREF";
  if (in({{33, 38}, {41, 41}, {44, 44}, {48, 49}, {52, 57}, {120, 120}})) return "SE_WITH_VREF";
  if (in({{59, 59}, {66, 66}, {71, 71}, {103, 103}, {128, 128}})) return "LVDS";
  if (in({{78, 85}, {89, 94}, {97, 97}, {100, 100}, {122, 122}})) return "DIFF_WITH_VREF";
  tbx_ioss_debug_line("%s", tbx_ioss_print_io_standard_name(DEV_IO_STANDARD_ENUM{standard}).c_str());
  LIB_INTERNAL_ERROR("Unknown I/O Standard");
}

namespace {
// Type 1 removes the key with unmap, any other type with timing_unmap.
void unmap_iterm_key(TBX_PORT_MAP_DB* db, unsigned atom_id, const CDB_ATOM_ITERM* term, TBX_PORT_MAP_TYPE_ENUM type) {
  const TBX_LOGICAL_PORT key = tbx_ioss_logical_port(static_cast<int>(atom_id), term);
  if (type == 1) db->unmap(key);
  else db->timing_unmap(key);
}

// Maps an input to its top-level source, or says there is none.
void map_input_to_top_level_source(const CDB_ATOM_NODE* node, const CDB_ATOM_ITERM* term, unsigned gid,
                                   const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device,
                                   TBX_PORT_MAP_TYPE_ENUM type) {
  // Looks up the top-level source of the input's route gid; without one the input keeps whatever
  // mapping it has and only a debug line is written.
  const unsigned source = tbx_ioss_top_level_source(gid, config, true);
  if (source == k_tbx_ioss_no_gid) {
    tbx_ioss_debug_line("Cannot find a fanin at top level BLC port to port map to.  RE gid = %u", gid);
    return;
  }
  // Maps the input to the pin named after the source route element.
  tbx_ioss_map_iterm_to_pin(db, device, config, static_cast<int>(node->get_id()), term,
                            pin(tbx_ioss_route_element_name(source)), type);
}
}  // namespace

// Walks from the input buffer's pad-in input to its source output and that output's atom, the pad;
// any missing link raises an internal error. The pad's IO standard class then chooses the pin
// names.
void tbx_ioss_port_map_ibuf_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   const DBCM_DEVICE* device) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const CDB_ATOM_ITERM* it = input(node, k_iport_ibuf_padin);
  if (!it) LIB_INTERNAL_ERROR("it");
  const CDB_ATOM_OTERM* ot = it->get_source(1);
  if (!ot) LIB_INTERNAL_ERROR("ot");
  const CDB_ATOM_NODE* pad_atom = ot->get_atom();
  if (!pad_atom) LIB_INTERNAL_ERROR("pad_atom");
  const std::string io_class = tbx_ioss_io_standard_class(config->get_netlist(), pad_atom->get_id());
  const tbx_ioss_wrapper_path path = tbx_ioss_gpio_wrapper_path(atom_id, "io_buf_index");
  // Without a buffer configuration the atom is left unmapped; the path is split with the legacy
  // rule passing true, where the output buffer map passes false.
  TBX_CONFIG* buffer = tbx_ioss_descendant(config, tbx_ioss_split_legacy_buffer_path(path.path, true));
  if (!buffer) return;
  const TBX_CONFIG* parent = buffer->get_parent();
  const CDB_ATOM_OTERM* out = output(node, k_oport_buffer_dataout);
  const int id = static_cast<int>(atom_id);
  // Maps the pad input on the buffer's parent configuration and the data output on the buffer
  // itself, both to the same pin name; a buffer with no parent maps only the output.
  const auto map_both = [&](const std::string& name) {
    if (parent) tbx_ioss_map_iterm_to_pin(db, device, parent, id, it, pin(name), k_timing);
    else tbx_ioss_debug_line("The buffer configuration of atom %u has no parent; pin %s skipped", atom_id, name.c_str());
    tbx_ioss_map_oterm_to_pin(db, device, buffer, id, out, pin(name), k_timing);
  };
  if (io_class == "SE_NON_VREF" || io_class == "SE_WITH_VREF") {
    // Single-ended standards append the wrapper index, e.g. index "2" gives pad_resout2.
    map_both("pad_resout" + path.index);
  } else if (io_class == "DIFF_WITH_VREF" || io_class == "LVDS") {
    // Differential standards use pin 0 whatever the index: LVDS takes pad_resout0, DIFF_WITH_VREF
    // pad_resout0_dqs; a connected pair input is removed from the timing map.
    map_both(io_class == "LVDS" ? "pad_resout0" : "pad_resout0_dqs");
    const CDB_ATOM_ITERM* pair = input(node, k_iport_ibuf_pair);
    if (iterm_connected(pair)) db->timing_unmap(tbx_ioss_logical_port(id, pair));
  } else {
    LIB_INTERNAL_ERROR("Unknown io std");
  }
}

// Finds the pad as the first fanout atom of the data output and chooses pins by its IO standard
// class; a missing output or pad raises an internal error, while a missing buffer configuration
// leaves the atom unmapped.
void tbx_ioss_port_map_obuf_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   const DBCM_DEVICE* device) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const CDB_ATOM_OTERM* ot = output(node, k_oport_buffer_dataout);
  if (!ot) LIB_INTERNAL_ERROR("ot");
  const CDB_ATOM_NODE* pad_atom = tbx_ioss_first_fanout_atom(ot);
  if (!pad_atom) LIB_INTERNAL_ERROR("pad_atom");
  const std::string io_class = tbx_ioss_io_standard_class(config->get_netlist(), pad_atom->get_id());
  const int differential_input = enum_attribute(pad_atom, k_attr_differential_input);
  const tbx_ioss_wrapper_path path = tbx_ioss_gpio_wrapper_path(atom_id, "io_buf_index");
  const TBX_CONFIG* buffer = tbx_ioss_descendant(config, tbx_ioss_split_legacy_buffer_path(path.path, false));
  if (!buffer) return;
  const int id = static_cast<int>(atom_id);
  // Single-ended and DIFF_WITH_VREF buffers map data, output enable and pad pins with the wrapper
  // index, e.g. index "1" gives din1, oe1 and padsig1.
  if (io_class == "SE_NON_VREF" || io_class == "SE_WITH_VREF" || io_class == "DIFF_WITH_VREF") {
    tbx_ioss_map_iterm_to_pin(db, device, buffer, id, input(node, k_iport_obuf_datain), pin("din" + path.index), k_timing);
    tbx_ioss_map_iterm_to_pin(db, device, buffer, id, input(node, k_iport_obuf_oe), pin("oe" + path.index), k_timing);
    tbx_ioss_map_oterm_to_pin(db, device, buffer, id, ot, pin("padsig" + path.index), k_timing);
  } else if (io_class == "LVDS") {
    // LVDS uses pin 0 only: data goes to diff_din when the pad's differential-input attribute is
    // 1, otherwise to din0; the output-enable input is not touched and the inverted output is
    // removed from the timing map.
    tbx_ioss_map_iterm_to_pin(db, device, buffer, id, input(node, k_iport_obuf_datain),
                              pin(differential_input == 1 ? "diff_din" : "din0"), k_timing);
    tbx_ioss_map_oterm_to_pin(db, device, buffer, id, ot, pin("padsig0"), k_timing);
    tbx_ioss_unmap_oterm(db, id, output(node, k_oport_buffer_dataout_bar), k_timing);
  } else {
    LIB_INTERNAL_ERROR("Unknown io std type");
  }
}

// Requires the data output to reach exactly one output-buffer input; a missing output leaves the
// list empty and raises the same internal error. The pad is found from that buffer and must be an
// IO pad.
unsigned tbx_ioss_pdo_pad(const CDB_ATOM_NODE* node) {
  std::vector<CDB_ATOM_ITERM*> iterm_vec;
  if (const CDB_ATOM_OTERM* out = output(node, k_oport_buffer_dataout))
    tbx_ioss_collect_obuf_fanout_iterms(CDB_ATOM_FANOUT_ITERATOR(out, 1), CDB_ATOM_FANOUT_ITERATOR(), iterm_vec);
  if (!(iterm_vec.size() == 1)) LIB_INTERNAL_ERROR("iterm_vec.size() == 1");
  const CDB_ATOM_NODE* pad_atom = CUT_ATOM_IO::get_pad_from_buffer(iterm_vec.front()->get_atom(), 1);
  if (!pad_atom) LIB_INTERNAL_ERROR("pad_atom");
  if (!cdb_is_io_pad(pad_atom)) LIB_INTERNAL_ERROR("pad_atom->is_io_pad()");
  return pad_atom->get_id();
}

void tbx_ioss_port_map_pdo_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  const DBCM_DEVICE* device) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  // Lowercases the BLC instance path, joins the GPIO wrapper, turns each "__" into "/" and splits
  // on "/"; dropping the last name leaves the site whose registers are looked up next, e.g.
  // "a/b__c/pdo" becomes a, b, c, pdo and the site a, b, c.
  std::string path = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id));
  tbx_ioss_join_gpio_wrapper(path);
  boost::replace_all(path, "__", "/");
  std::vector<std::string> site;
  boost::split(site, path, [](char c) { return c == '/'; });
  site.pop_back();
  const auto at = [&](const char* reg) {
    std::vector<std::string> names = site;
    names.emplace_back(reg);
    return tbx_ioss_descendant(config, names);
  };
  // Either register may be absent; its pin is then skipped without being unmapped.
  const TBX_CONFIG* oreg = at("xio_gpio_oreg");
  const TBX_CONFIG* ereg = at("xio_gpio_ereg");
  const auto pad = tbx_ioss_atom_view(config, tbx_ioss_pdo_pad(node));
  // Both modes are read from the pad, not from the pseudo-differential atom.
  const int data_mode = enum_attribute(pad->get_node(), k_attr_output_rate);
  const int oe_mode = enum_attribute(pad->get_node(), k_attr_oe_mode);
  const int id = static_cast<int>(atom_id);
  // Output rate 1 maps data-in to the output register's iodout[0]; any other rate removes data-in
  // from the timing map.
  if (data_mode == 1) {
    if (oreg) tbx_ioss_map_iterm_to_pin(db, device, oreg, id, input(node, k_iport_pdo_datain), pin("iodout[0]"), k_timing);
  } else {
    tbx_ioss_unmap_iterm(db, id, input(node, k_iport_pdo_datain), k_timing);
  }
  // OE modes 1 and 2 map the output enable to the enable register's noe[0]; any other mode removes
  // it.
  if (oe_mode == 1 || oe_mode == 2) {
    if (ereg) tbx_ioss_map_iterm_to_pin(db, device, ereg, id, input(node, k_iport_pdo_oe), pin("noe[0]"), k_timing);
  } else {
    tbx_ioss_unmap_iterm(db, id, input(node, k_iport_pdo_oe), k_timing);
  }
  // Every output is removed from the timing map in all cases.
  tbx_ioss_unmap_all_oterms(db, node, k_timing);
}

void tbx_ioss_port_map_ibuf_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM port_map_type) {
  // Only the top-level type is accepted here; the dispatcher calls this only when type is 1.
  if (!(port_map_type == 1)) LIB_INTERNAL_ERROR("port_map_type == TBX_PORT_MAP_TYPE_TOP_LEVEL");
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  const int id = static_cast<int>(atom_id);
  const CDB_ATOM_OTERM* out = output(node, k_oport_buffer_dataout);
  const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
  // A2C pins take precedence: when an A2C instance exists and gives a non-empty mapping for the
  // data output, those pins are used and the route search below is skipped.
  std::vector<KSYM> pins = a2c ? a2c->get_atom_mapping(out) : std::vector<KSYM>{};
  if (!pins.empty()) {
    tbx_ioss_map_oterm_to_a2c_pins(db, device, config, id, out, std::move(pins), port_map_type);
  } else {
    // Starts from the route gid of the buffer's data output at its location, port index 0.
    const auto gid = static_cast<unsigned>(route_info().get_output_port_gid(node->get_location_index(), k_oport_buffer_dataout, 0));
    const unsigned sink = tbx_ioss_top_level_route_end(gid, config, false);
    if (sink != k_tbx_ioss_no_gid)
      tbx_ioss_map_oterm_to_pin(db, device, config, id, out, pin(tbx_ioss_route_element_name(sink)), k_top_level);
    // An output with a timing sink is also mapped to the first top-level fanout that is not an
    // ioclkin element, when one exists and is not the no-gid value.
    const bool timing_sink = tbx_ioss_has_timing_sink(out);
    if (timing_sink) {
      const ROUTE_GID_SET fanouts = tbx_ioss_collect_top_level_fanouts(gid);
      const auto found = tbx_ioss_first_non_ioclkin(fanouts.begin(), fanouts.end());
      if (found != fanouts.end() && *found != k_tbx_ioss_no_gid)
        tbx_ioss_map_oterm_to_pin(db, device, config, id, out, pin(tbx_ioss_route_element_name(*found)), k_top_level);
    }
    // Only an output with neither a route end nor a timing sink is unmapped, so both mappings
    // above can apply together.
    if (sink == k_tbx_ioss_no_gid && !timing_sink) tbx_ioss_unmap_oterm(db, id, out, k_top_level);
  }
  // The pad-in input is removed at top level in every case.
  tbx_ioss_unmap_iterm(db, id, input(node, k_iport_ibuf_padin), k_top_level);
}

void tbx_ioss_port_map_obuf_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  // A timing source goes straight to its top-level source; a connected input that is neither a
  // timing source nor a tie-off is unmapped, an unconnected one skipped; a tie-off also goes to
  // its top-level source; a missing input that fails the timing-source test is skipped.
  for (const int port : {k_iport_obuf_datain, k_iport_obuf_oe}) {
    const CDB_ATOM_ITERM* t = input(node, port);
    if (!tbx_ioss_is_timing_source(t)) {
      if (!t) continue;
      if (!tbx_ioss_is_tie_off(t)) {
        if (iterm_connected(t)) unmap_iterm_key(db, atom_id, t, type);
        continue;
      }
    }
    const auto gid = static_cast<unsigned>(route_info().get_input_port_gid(node->get_location_index(), port, 0));
    map_input_to_top_level_source(node, t, gid, config, db, device, type);
  }
  // The data output is always unmapped with the given type.
  tbx_ioss_unmap_oterm(db, static_cast<int>(atom_id), output(node, k_oport_buffer_dataout), type);
}

void tbx_ioss_port_map_pdo_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                     const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type) {
  const auto view = tbx_ioss_atom_view(config, atom_id);
  const CDB_ATOM_NODE* node = view->get_node();
  for (const int port : {k_iport_pdo_datain, k_iport_pdo_oe}) {
    const CDB_ATOM_ITERM* t = input(node, port);
    // Only timing sources and tie-offs are considered; other inputs are left as they are, unlike
    // the output buffer map, which unmaps connected ones.
    if (!tbx_ioss_is_timing_source(t) && !tbx_ioss_is_tie_off(t)) continue;
    const int gid = route_info().get_input_port_gid(node->get_location_index(), port, 0);
    // An input with no legal route gid cannot be traced, so it is unmapped when connected and
    // skipped otherwise.
    if (gid == DEV_ILLEGAL_GLOBAL_ID) {
      if (iterm_connected(t)) unmap_iterm_key(db, atom_id, t, type);
      continue;
    }
    map_input_to_top_level_source(node, t, static_cast<unsigned>(gid), config, db, device, type);
  }
  // Every output of the atom is unmapped with the given type.
  tbx_ioss_unmap_all_oterms(db, node, type);
}
