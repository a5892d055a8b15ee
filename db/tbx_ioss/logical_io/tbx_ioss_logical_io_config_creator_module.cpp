/*
 * Builds and maps the records of logical-IO tiles. create_configs makes a record for a device
 * element of block_type, and populate_config gives each record a BLC walker. The port-map passes
 * map each buffer's core-side term to the top-level port its route reaches and take its pad-side
 * term out of the map. rpi_map then reads the top-level port map to set RPI bits for inverted
 * inputs, so a term with no port in that map gets no bit. The routed-view answers the port maps
 * use are kept in routed_views for one flow and cleared when serial data starts and ends.
 */
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_config_creator_module.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_route.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"

// Uses io48tilelvds as the default block type, the same one the registrar passes explicitly.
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
  // A walker that is already present is kept, so populating a record twice does not replace it.
  if (config->get_blc_walker() == nullptr) config->set_blc_walker(new TBX_BLC_WALKER());
}

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                           const DBCM_CHIP* chip) {
  // The scope object lives until the map is built and ties the lookups below to this module's
  // routed_views. Type 0 is the timing map and type 1 the top-level map.
  const tbx_ioss_routed_view_scope routed_view(routed_views);
  tbx_ioss_lio_port_map(db, config, chip, TBX_PORT_MAP_TYPE_ENUM{0});
}

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                              const DBCM_CHIP* chip) {
  const tbx_ioss_routed_view_scope routed_view(routed_views);
  tbx_ioss_lio_port_map(db, config, chip, TBX_PORT_MAP_TYPE_ENUM{1});
}

bool TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::run_on_empty_blocks() const { return false; }

// A flow's routed design is another's: its answers start and end with it.
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER*) { routed_views.clear(); }
void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::cleanup_serial_data() { routed_views.clear(); }

// ---- port maps ----------------------------------------------------------------------------------

namespace {

constexpr DB_INPUT_PORT_TYPE k_ibuf_pad_in{k_iport_ibuf_padin};

// Follows DYGR fanin lists from a gid to the top-level gid that feeds it; fanout_search does the
// same along fanout lists.
unsigned fanin_search(unsigned gid) {
  return tbx_ioss_find_top_level_fanin(gid, &DYGR_ROUTE_INFO::begin_fanin_gids, &DYGR_ROUTE_INFO::end_fanin_gids);
}

unsigned fanout_search(unsigned gid) {
  return tbx_ioss_find_top_level_fanout(gid, &DYGR_ROUTE_INFO::begin_fanout_gids,
                                        &DYGR_ROUTE_INFO::end_fanout_gids);
}

// The logical IO tiles' routes have no element hops.
constexpr tbx_ioss_route_steps k_lio_route_steps{fanin_search, fanout_search, tbx_ioss_route_element_pin_name};

}  // namespace

void tbx_ioss_lio_port_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, const DBCM_CHIP* chip,
                           TBX_PORT_MAP_TYPE_ENUM type) {
  // An empty record writes nothing to either map.
  if (record->is_empty()) return;
  const tbx_ioss_routed_view_scope routed_view;
  const DBCM_DEVICE* device = chip->get_device();
  namespace basic = tbx_sym::g5::basic;
  for (unsigned atom_id : *record) {
    const KSYM kind = tbx_ioss_atom_view(record, atom_id)->get_basic_type();
    // An input buffer's data output maps to the top-level fanout of its route; when none is found,
    // the message with the gid is used. Its pad input is then taken out of the map.
    if (kind == basic::IO_IBUF) {
      tbx_ioss_map_output_routed_or_fanout(k_lio_route_steps, atom_id, record, db, type, device, k_oport_buffer_dataout,
                                           "Cannot find a fanout at top level BLC port to port map to.  RE gid = %u");
      const CDB_ATOM_NODE* atom = tbx_ioss_atom_view(record, atom_id)->get_node();
      tbx_ioss_unmap_iterm(db, static_cast<int>(atom_id), atom->get_input_term_by_type(k_ibuf_pad_in, 0), type);
    } else if (kind == basic::IO_OBUF) {
      tbx_ioss_map_input_by_fanin(k_lio_route_steps, atom_id, record, db, type, device, k_iport_obuf_datain,
                                  "Cannot find a fanin at top level BLC port to port map to.  RE gid = %u");
      const CDB_ATOM_NODE* atom = tbx_ioss_atom_view(record, atom_id)->get_node();
      tbx_ioss_unmap_oterm(db, static_cast<int>(atom_id),
                           atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{k_oport_buffer_dataout}, 0), type);
    } else if (kind == basic::LOGICAL_PLL) {
      tbx_ioss_lio_port_map_logical_pll(atom_id, record, db, type, device);
    } else if (kind == basic::IOPLL) {
      tbx_ioss_lio_port_map_iopll(atom_id, record, db, type, device);
    } else if (kind != basic::IO_PAD) {
      tbx_ioss_debug_line("Port-mapping is currently not supported for %s atom placed in a MW IO48 tile",
                          kind.cname());
    }
  }
}

void tbx_ioss_lio_port_map_iopll(unsigned atom_id, const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                 TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  tbx_ioss_map_block_icd_ports(k_lio_route_steps, atom_id, record, db, type, device);
}

void tbx_ioss_lio_port_map_logical_pll(unsigned atom_id, const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  tbx_ioss_map_logical_pll_ports(k_lio_route_steps, atom_id, record, db, type, device);
}

// ---- RPI map ---------------------------------------------------------------------------------------

void TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE::rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                                   DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER*) {
  // Output buffers go through tbx_ioss_lio_rpi_obuf, which looks only at the data input. Every
  // other atom has all its input terms checked.
  if (config->is_empty()) return;
  for (unsigned atom_id : *config) {
    const KSYM_SCOPED_SYMBOL<CDB_ATOM_BASIC_TYPE_NAMESPACE> type = tbx_ioss_record_node(config, atom_id)->get_basic_type();
    if (type == tbx_sym::g5::basic::IO_OBUF) tbx_ioss_lio_rpi_obuf(atom_id, db, config, chip);
    else tbx_ioss_lio_rpi_iterms(atom_id, db, config, chip);
  }
}

void tbx_ioss_lio_rpi_obuf(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip) {
  const auto node = tbx_ioss_record_node(record, atom_id);
  const KSYM curr_atom_type = node->get_basic_type();
  if (!(curr_atom_type == tbx_sym::g5::basic::IO_OBUF)) LIB_INTERNAL_ERROR("curr_atom_type == obuf");
  const CDB_ATOM_ITERM* term = node->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_obuf_datain}, 0);
  if (term == nullptr) return;
  // The data input's inversion is read from the term itself, not through is_iterm_inverted as for
  // other atoms.
  const bool inverted = term->is_inverted();
  const std::optional<std::uint64_t> port =
      tbx_ioss_single_top_level_port(db, tbx_ioss_logical_port(static_cast<int>(atom_id), term));
  // With no top-level port found there is no bit to reset or set.
  if (!port) return;
  // A bit left from an earlier run must not survive a data input that is no longer inverted.
  DBCM_RPI& rpi = chip->get_rpi(chip->get_device()->get_port_element(*port));
  if (rpi.has_rpi_setting(*port)) rpi.unset_rpi_bit(*port);
  // After the reset, the bit is set again only when the term is inverted.
  tbx_ioss_lio_set_rpi_for_iterm(atom_id, term, inverted, db, record, chip);
}

void tbx_ioss_lio_rpi_iterms(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip) {
  const auto node = tbx_ioss_record_node(record, atom_id);
  for (const CDB_ATOM_ITERM* term : node->input_terms())
    tbx_ioss_lio_set_rpi_for_iterm(atom_id, term, TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(node.get(), term), db,
                                   record, chip);
}

void tbx_ioss_lio_set_rpi_for_iterm(unsigned atom_id, const CDB_ATOM_ITERM* term, bool inverted,
                                    const TBX_PORT_MAP_DB* db, const TBX_CONFIG* record, DBCM_CHIP* chip) {
  // A missing, unconnected or non-inverted term sets nothing, and this function never clears a
  // bit.
  if (term == nullptr || !term->is_connected()) return;
  const std::optional<std::uint64_t> found =
      tbx_ioss_single_top_level_port(db, tbx_ioss_logical_port(static_cast<int>(atom_id), term));
  if (!found || !inverted) return;
  const std::uint64_t port = *found;
  const DBCM_DEVICE* device = chip->get_device();
  // A port that takes an RPI bit itself gets the bit. Otherwise the bit goes to the mux port that
  // tbx_ioss_rpi_mux_port derives, but only if that port takes RPI bits; if neither does, nothing
  // is set.
  if (device->is_rpi_port(port)) {
    TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, port, chip, false);
    return;
  }
  const std::uint64_t mux_port = tbx_ioss_rpi_mux_port(port, record, device);
  if (device->is_rpi_port(mux_port)) TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, mux_port, chip, false);
}
