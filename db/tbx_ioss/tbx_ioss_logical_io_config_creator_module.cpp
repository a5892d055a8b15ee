/*
 * Builds and fills logical-IO records, maps their atoms' ports to top-level BLC pins, and sets RPI
 * bits from that port map. port_map_timing and port_map_top_level both run tbx_ioss_lio_port_map,
 * with map type 0 and 1 respectively. That function sends each IBUF, OBUF, logical PLL and IOPLL
 * atom to an lio_mapper. The mapper turns the atom's location and port into a route gid, searches
 * its fan-in or fan-out for a top-level port, and maps the term to that port's pin, or writes a
 * debug line when none is found. rpi_map then reads the finished port map back to mark inverted
 * inputs.
 */
#include "db/tbx_ioss/tbx_ioss_logical_io_config_creator_module.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_zr_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_route.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"

// The block type held here is what create_configs hands to tbx_ioss_create_record, so the
// constructor chosen fixes the kind of record made.
TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE()
    : block_type(tbx_sym::g5::bcm::io48tilelvds) {}

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> type)
    : block_type(type) {}

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE(
    const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& other) = default;

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::operator=(
    const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE& other) = default;

TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::~TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE() = default;

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db) {
  tbx_ioss_create_record(device, element, db, block_type);
}

// The framework never asks this module for the records of an intent instance.
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::create_configs(const DBCM_INTENT_INSTANCE*, TBX_CFG_DB*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}

// The walker is what the RPI map translates ports back through.
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER*,
                                                           const DBCM_DEVICE*) {
  // A walker is created only when the config has none, so populating the same config twice keeps
  // the first walker.
  if (config->get_blc_walker() == nullptr) config->set_blc_walker(new TBX_BLC_WALKER());
}

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                           const DBCM_CHIP* chip) {
  // Map type 0 is the timing map; logical_pll relies on this value to map the global clock at the
  // seam.
  tbx_ioss_lio_port_map(db, config, chip, TBX_PORT_MAP_TYPE_ENUM{0});
}

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                              const DBCM_CHIP* chip) {
  // Map type 1 is the top-level map; logical_pll unmaps the global-clock input for this type.
  tbx_ioss_lio_port_map(db, config, chip, TBX_PORT_MAP_TYPE_ENUM{1});
}

bool TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::run_on_empty_blocks() const { return false; }

// ---- port maps ----------------------------------------------------------------------------------

namespace {

constexpr DB_INPUT_PORT_TYPE k_obuf_data_in{9};
constexpr DB_INPUT_PORT_TYPE k_ibuf_pad_in{10};
constexpr DB_INPUT_PORT_TYPE k_pll_coreclk_in{21581};
constexpr DB_INPUT_PORT_TYPE k_pll_reset_in{3058};
constexpr DB_INPUT_PORT_TYPE k_pll_gclk_in{3164};
// Both buffers use this output type: ibuf maps it through a fan-out search, and obuf unmaps it.
constexpr DB_OUTPUT_PORT_TYPE k_buffer_out{114};
constexpr DB_OUTPUT_PORT_TYPE k_pll_locked_out{13};
constexpr DB_OUTPUT_PORT_TYPE k_pll_outclk_out{4550};

// Used only by the timing map of a logical PLL, for the global-clock input and the pll_e_reg
// register.
constexpr const char* k_gclk_seam_pin = "io_m1_0_0__gclk_seam__gclk_a_4__buffer_out";

// These searches take no element hops; the routing starts and stops at the route graph's own
// fan-in and fan-out lists.
unsigned fanin_search(unsigned gid) {
  return tbx_ioss_find_top_level_fanin(gid, &DYGR_ROUTE_INFO::begin_fanin_gids, &DYGR_ROUTE_INFO::end_fanin_gids);
}

unsigned fanout_search(unsigned gid) {
  return tbx_ioss_find_top_level_fanout(gid, &DYGR_ROUTE_INFO::begin_fanout_gids,
                                        &DYGR_ROUTE_INFO::end_fanout_gids);
}

// The routed design first, the route graph when it does not settle the target.
unsigned cached_or_fanout_search(unsigned gid, const TBX_CONFIG* record) {
  const unsigned target = tbx_ioss_cached_top_level_fanout(gid, record);
  return target != k_tbx_ioss_no_gid ? target : fanout_search(gid);
}

// Turns the route element's pin name into a BCM symbol; both map_input and map_output go through
// it.
KSYM pin_of(unsigned target) { return tbx_ioss_bcm_symbol(tbx_ioss_route_element_pin_name(target)); }

// The terms of one atom of a record, mapped with one map type.
struct lio_mapper {
  // view must be declared before atom, because atom is initialised from view->get_node();
  // reordering the fields would read an unset view.
  lio_mapper(TBX_PORT_MAP_DB* db_, const DBCM_DEVICE* device_, const TBX_CONFIG* record_, unsigned atom_id_,
             TBX_PORT_MAP_TYPE_ENUM type_)
      : db(db_), device(device_), record(record_), atom_id(atom_id_), type(type_), view(tbx_ioss_atom_view(record_, atom_id_)),
        atom(view->get_node()), route_info(tbx_ioss_current_route_info()) {}

  int id() const { return static_cast<int>(atom_id); }
  // Every port gid lookup in the mapper is addressed by this location index.
  int location() const { return atom->get_location_index(); }

  void map_input(const CDB_ATOM_ITERM* term, unsigned target) const {
    tbx_ioss_map_iterm_to_pin(db, device, record, id(), term, pin_of(target), type);
  }
  void map_output(const CDB_ATOM_OTERM* term, unsigned target) const {
    tbx_ioss_map_oterm_to_pin(db, device, record, id(), term, pin_of(target), type);
  }

  // An input towards the core: mapped to the top-level pin its fan-in reaches.
  void input_by_fanin(DB_INPUT_PORT_TYPE port, const char* not_found) const {
    // Port index 0 is used, so only the first port of this type is mapped.
    const auto gid = static_cast<unsigned>(route_info->get_input_port_gid(location(), port, 0));
    const unsigned target = fanin_search(gid);
    // not_found is a printf format that takes the gid as its single %u.
    if (target == k_tbx_ioss_no_gid) tbx_ioss_debug_line(not_found, gid);
    else map_input(atom->get_input_term_by_type(port, 0), target);
  }

  // An output towards the core; with `cached`, the routed design is asked first.
  void output_by_fanout(DB_OUTPUT_PORT_TYPE port, bool cached, const char* not_found) const {
    const auto gid = static_cast<unsigned>(route_info->get_output_port_gid(location(), port, 0));
    // With cached set, the routed design's answer is used first; otherwise the route graph alone
    // is searched.
    const unsigned target = cached ? cached_or_fanout_search(gid, record) : fanout_search(gid);
    if (target == k_tbx_ioss_no_gid) tbx_ioss_debug_line(not_found, gid);
    else map_output(atom->get_output_term_by_type(port, 0), target);
  }

  void ibuf() const {
    output_by_fanout(k_buffer_out, true, "Cannot find a fanout at top level BLC port to port map to.  RE gid = %u");
    // The pad input is unmapped, so only the buffer output of an IBUF keeps a port-map entry.
    tbx_ioss_unmap_iterm(db, id(), atom->get_input_term_by_type(k_ibuf_pad_in, 0), type);
  }

  void obuf() const {
    input_by_fanin(k_obuf_data_in, "Cannot find a fanin at top level BLC port to port map to.  RE gid = %u");
    // The buffer output is unmapped, so only the data input of an OBUF keeps a port-map entry.
    tbx_ioss_unmap_oterm(db, id(), atom->get_output_term_by_type(k_buffer_out, 0), type);
  }

  void logical_pll() const {
    input_by_fanin(k_pll_coreclk_in,
                   "Cannot find a fanin at top level BLC port to port map to logical PLL coreclk input.  RE gid = %u");
    input_by_fanin(k_pll_reset_in,
                   "Cannot find a fanin at top level BLC port to port map to logical PLL reset input.  RE gid = %u");
    // The locked output uses only the route graph, while every outclk below asks the routed design
    // first.
    output_by_fanout(k_pll_locked_out, false,
                     "Cannot find a fanout at top level BLC port to port map to logical PLL locked output.  RE gid = %u");
    // A 16-bit index: a location cannot offer more outclk ports than that.
    for (std::uint16_t i = 0; i < 0xFFFF; ++i) {
      const int port_gid = route_info->get_output_port_gid(location(), k_pll_outclk_out, i);
      // The loop ends at the first illegal gid. For example, with outclk ports 0 to 3 present,
      // index 4 returns DEV_ILLEGAL_GLOBAL_ID and the loop stops. A missing target only logs a
      // line and moves on to the next index.
      if (port_gid == DEV_ILLEGAL_GLOBAL_ID) break;
      const auto gid = static_cast<unsigned>(port_gid);
      const unsigned target = cached_or_fanout_search(gid, record);
      if (target == k_tbx_ioss_no_gid)
        tbx_ioss_debug_line(
            "Cannot find a fanout at top level BLC port to port map to logical PLL outclk%d output.  RE gid = %u",
            static_cast<int>(i), gid);
      else map_output(atom->get_output_term_by_type(k_pll_outclk_out, i), target);
    }
    const CDB_ATOM_ITERM* gclk = atom->get_input_term_by_type(k_pll_gclk_in, 0);
    // At top level the global-clock input is unmapped and the seam mapping below is skipped.
    if (type == 1) {
      tbx_ioss_unmap_iterm(db, id(), gclk, type);
      return;
    }
    // The timing model sees the global clock, and the PLL's enable register, at the seam.
    const KSYM seam = tbx_ioss_bcm_symbol(k_gclk_seam_pin);
    tbx_ioss_map_iterm_to_pin(db, device, record, id(), gclk, seam, type);
    // Register port index 0, named pll_e_reg, is mapped to the same BCM port of this record's
    // instance as the global clock.
    db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(id(), "pll_e_reg", 0),
            device->get_bcm_port_id(record->get_instance_id(), seam), type);
  }

  void iopll() const {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // Kind 1 lists the input names and kind 2 the output names, matching the input and output
    // decoders used below.
    route_info->get_block_icd_port_names(inputs, location(), 1);
    route_info->get_block_icd_port_names(outputs, location(), 2);
    for (const std::string& name : inputs) {
      const int re_gid = route_info->get_block_icd_port_gid(location(), 1, name);
      // Checked before decoding: an illegal id names no port.
      if (!(re_gid != DEV_ILLEGAL_GLOBAL_ID)) LIB_INTERNAL_ERROR("re_gid != DEV_ILLEGAL_GLOBAL_ID");
      // The decoded port type and index select the atom term that has the same type and index.
      const DYGR_PORT_LOCATION port = route_info->decode_input_port_gid(re_gid);
      const unsigned target = fanin_search(static_cast<unsigned>(re_gid));
      if (target == k_tbx_ioss_no_gid)
        tbx_ioss_debug_line("Cannot find a fanin at top level BLC port to port map to IOPLL input.  RE gid = %u",
                            static_cast<unsigned>(re_gid));
      else map_input(atom->get_input_term_by_type(DB_INPUT_PORT_TYPE{port.port_type}, port.port_index), target);
    }
    for (const std::string& name : outputs) {
      const int re_gid = route_info->get_block_icd_port_gid(location(), 2, name);
      if (!(re_gid != DEV_ILLEGAL_GLOBAL_ID)) LIB_INTERNAL_ERROR("re_gid != DEV_ILLEGAL_GLOBAL_ID");
      const DYGR_PORT_LOCATION port = route_info->decode_output_port_gid(re_gid);
      // Outputs ask the routed design first, while the inputs above search the route graph only.
      const unsigned target = cached_or_fanout_search(static_cast<unsigned>(re_gid), record);
      if (target == k_tbx_ioss_no_gid)
        tbx_ioss_debug_line("Cannot find a fanout at top level BLC port to port map to IOPLL output.  RE gid = %u",
                            static_cast<unsigned>(re_gid));
      else map_output(atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port.port_type}, port.port_index), target);
    }
  }

  TBX_PORT_MAP_DB* db;
  const DBCM_DEVICE* device;
  const TBX_CONFIG* record;
  unsigned atom_id;
  TBX_PORT_MAP_TYPE_ENUM type;
  maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION> view;
  const CDB_ATOM_NODE* atom;
  const DYGR_ROUTE_INFO* route_info;
};

}  // namespace

void tbx_ioss_lio_port_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, const DBCM_CHIP* chip,
                           TBX_PORT_MAP_TYPE_ENUM type) {
  // An empty record gets no mapping and no debug lines.
  if (record->is_empty()) return;
  const DBCM_DEVICE* device = chip->get_device();
  namespace basic = tbx_sym::g5::basic;
  for (unsigned atom_id : *record) {
    const KSYM kind = tbx_ioss_atom_view(record, atom_id)->get_basic_type();
    // Logical PLLs and IOPLLs go through the wrapper functions, which build the same mapper.
    // IO_PAD atoms are skipped without a message, and any other kind only logs a debug line.
    if (kind == basic::IO_IBUF) lio_mapper(db, device, record, atom_id, type).ibuf();
    else if (kind == basic::IO_OBUF) lio_mapper(db, device, record, atom_id, type).obuf();
    else if (kind == basic::LOGICAL_PLL) tbx_ioss_lio_port_map_logical_pll(atom_id, record, db, type, device);
    else if (kind == basic::IOPLL) tbx_ioss_lio_port_map_iopll(atom_id, record, db, type, device);
    else if (kind == basic::IO_PAD) continue;
    else
      tbx_ioss_debug_line("Port-mapping is currently not supported for %s atom placed in a MW IO48 tile",
                          kind.cname());
  }
}

void tbx_ioss_lio_port_map_iopll(unsigned atom_id, const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                 TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  lio_mapper(db, device, record, atom_id, type).iopll();
}

void tbx_ioss_lio_port_map_logical_pll(unsigned atom_id, const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  lio_mapper(db, device, record, atom_id, type).logical_pll();
}

// ---- RPI map ---------------------------------------------------------------------------------------

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                   DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER*) {
  // For an empty record, no RPI bit is read, set or cleared.
  if (config->is_empty()) return;
  for (unsigned atom_id : *config) {
    const KSYM_SCOPED_SYMBOL<CDB_ATOM_BASIC_TYPE_NAMESPACE> type = tbx_ioss_record_node(config, atom_id)->get_basic_type();
    // For an OBUF only the data input is handled; for every other kind each input term is handled.
    if (type == tbx_sym::g5::basic::IO_OBUF) tbx_ioss_lio_rpi_obuf(atom_id, db, config, chip);
    else tbx_ioss_lio_rpi_iterms(atom_id, db, config, chip);
  }
}

void tbx_ioss_lio_rpi_obuf(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip) {
  const auto node = tbx_ioss_record_node(record, atom_id);
  const KSYM curr_atom_type = node->get_basic_type();
  // Precondition: callers pass only OBUF atoms.
  if (!(curr_atom_type == tbx_sym::g5::basic::IO_OBUF)) LIB_INTERNAL_ERROR("curr_atom_type == obuf");
  const CDB_ATOM_ITERM* term = node->get_input_term_by_type(k_obuf_data_in, 0);
  // If the data input is missing, or it has no single top-level port, nothing is changed,
  // including any bit already set.
  if (term == nullptr) return;
  const bool inverted = term->is_inverted();
  const std::optional<std::uint64_t> port =
      tbx_ioss_single_top_level_port(db, tbx_ioss_logical_port(static_cast<int>(atom_id), term));
  if (!port) return;
  // A bit left from an earlier run must not survive a data input that is no longer inverted.
  DBCM_RPI& rpi = chip->get_rpi(chip->get_device()->get_port_element(*port));
  // A prior bit on the top-level port is cleared first; the call below sets a bit again only when
  // the input is inverted.
  if (rpi.has_rpi_setting(*port)) rpi.unset_rpi_bit(*port);
  tbx_ioss_lio_set_rpi_for_iterm(atom_id, term, inverted, db, record, chip);
}

void tbx_ioss_lio_rpi_iterms(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip) {
  const auto node = tbx_ioss_record_node(record, atom_id);
  // Inversion here comes from the module's is_iterm_inverted, whereas the OBUF path reads the
  // term's own flag.
  for (const CDB_ATOM_ITERM* term : node->input_terms())
    tbx_ioss_lio_set_rpi_for_iterm(atom_id, term, TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(node.get(), term), db,
                                   record, chip);
}

void tbx_ioss_lio_set_rpi_for_iterm(unsigned atom_id, const CDB_ATOM_ITERM* term, bool inverted,
                                    const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip) {
  // Missing or unconnected terms are skipped.
  if (term == nullptr || !term->is_connected()) return;
  const std::optional<std::uint64_t> found =
      tbx_ioss_single_top_level_port(db, tbx_ioss_logical_port(static_cast<int>(atom_id), term));
  // A non-inverted input sets nothing here and clears nothing either; clearing happens only in the
  // OBUF path.
  if (!found || !inverted) return;
  const std::uint64_t port = *found;
  const DBCM_DEVICE* device = chip->get_device();
  // The top-level port itself is tried first. If it cannot hold an RPI bit, its mux port is tried,
  // and if neither can, no bit is set.
  if (device->is_rpi_port(port)) {
    TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, port, chip, false);
    return;
  }
  const std::uint64_t mux_port = tbx_ioss_rpi_mux_port(port, record, device);
  if (device->is_rpi_port(mux_port)) TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, mux_port, chip, false);
}
