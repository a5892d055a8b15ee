#pragma once
// Route-graph searches with element hops, route-element names, the top-level and timing
// port-map steps, and the small port-map routines that the IO96 bank modules (ZR IO96 and
// IO96B) build their port maps from.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "host/config/tbx_port_map.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DBCM_DEVICE;
class TBX_CONFIG;

// ---- element hops ------------------------------------------------------------------------
// At a UFI location the searches step between the input port 14561 of an element of kind
// 3130 and the output port 4207 of an element of kind 3131 at the same location and index.
// The other end of such a port, or k_tbx_ioss_no_gid when the gid is neither.
unsigned tbx_ioss_route_hop_target(unsigned gid);
// The input-port end of a hop.
bool tbx_ioss_is_hop_source(unsigned gid);
// A lane interface: the element's second name holds "LANE_IF0_" or "LANE_IF1_" (exact case).
bool tbx_ioss_route_element_is_lane_interface(unsigned gid);

// ---- searches with hops (breadth first, depth limit 20) -----------------------------------
// The first top-level BLC port, or k_tbx_ioss_no_gid. The hop of an item replaces it before
// it is expanded.
unsigned tbx_ioss_find_top_level_fanin_hop(unsigned start,
                                           tbx_ioss_fanin_op begin = &DYGR_ROUTE_INFO::begin_fanin_gids,
                                           tbx_ioss_fanin_op end = &DYGR_ROUTE_INFO::end_fanin_gids);
unsigned tbx_ioss_find_top_level_fanout_hop(unsigned start,
                                            tbx_ioss_fanout_op begin = &DYGR_ROUTE_INFO::begin_fanout_gids,
                                            tbx_ioss_fanout_op end = &DYGR_ROUTE_INFO::end_fanout_gids);
// The first gid of the fan-in that passes `test`, or k_tbx_ioss_no_gid.
unsigned tbx_ioss_find_fanin_matching(unsigned start, const std::function<bool(unsigned)>& test,
                                      tbx_ioss_fanin_op begin = &DYGR_ROUTE_INFO::begin_fanin_gids,
                                      tbx_ioss_fanin_op end = &DYGR_ROUTE_INFO::end_fanin_gids);
// Every top-level BLC port reachable (collected, not expanded).
ROUTE_GID_SET tbx_ioss_collect_top_level_fanins(unsigned start,
                                                tbx_ioss_fanin_op begin = &DYGR_ROUTE_INFO::begin_fanin_gids,
                                                tbx_ioss_fanin_op end = &DYGR_ROUTE_INFO::end_fanin_gids);
ROUTE_GID_SET tbx_ioss_collect_top_level_fanouts(unsigned start,
                                                 tbx_ioss_fanout_op begin = &DYGR_ROUTE_INFO::begin_fanout_gids,
                                                 tbx_ioss_fanout_op end = &DYGR_ROUTE_INFO::end_fanout_gids);
// As tbx_ioss_collect_top_level_fanins, without expanding lane interfaces.
ROUTE_GID_SET tbx_ioss_collect_top_level_fanins_outside_lanes(
    unsigned start, tbx_ioss_fanin_op begin = &DYGR_ROUTE_INFO::begin_fanin_gids,
    tbx_ioss_fanin_op end = &DYGR_ROUTE_INFO::end_fanin_gids);
// Every hop source reachable (collected, not expanded); other items are replaced by their
// hop target when they have one; top-level BLC ports end the walk there.
std::set<unsigned> tbx_ioss_collect_hop_sources(unsigned start,
                                                tbx_ioss_fanin_op begin = &DYGR_ROUTE_INFO::begin_fanin_gids,
                                                tbx_ioss_fanin_op end = &DYGR_ROUTE_INFO::end_fanin_gids);
// The first gid of a collected set in the set's order, or k_tbx_ioss_no_gid.
unsigned tbx_ioss_first_gid(const ROUTE_GID_SET& gids);
// The first fan-in of a gid (bit 31 set), or k_tbx_ioss_no_gid when it has none.
unsigned tbx_ioss_first_fanin(unsigned gid);

// ---- route elements ----------------------------------------------------------------------
// The pin a route element stands for: its second port name, lower case.
std::string tbx_ioss_route_element_name(unsigned gid);
// An IO96 core-interface element (kind 2997).
bool tbx_ioss_is_core_interface_route_element(unsigned gid);

// ---- symbols and paths ---------------------------------------------------------------------
// The pieces of `text` between any of the separator characters, empty ones included, each
// as a chip-model symbol.
std::vector<KSYM> tbx_ioss_split_to_symbols(const std::string& text, const std::string& separators);
// The pieces of `text` between the "/" characters, empty ones included.
std::vector<std::string> tbx_ioss_split_path(const std::string& text);
// The atom's BLC instance path, lower case, every "__" read as "/" (left to right).
std::string tbx_ioss_atom_blc_path_text(unsigned atom_id);
// That path split at "/": the path of its sub-configuration below the bank record.
std::vector<std::string> tbx_ioss_atom_block_path(unsigned atom_id);
// The sub-configuration at `path` below `record`; null, with a debug line naming the path,
// when there is none.
TBX_CONFIG* tbx_ioss_descendant(const TBX_CONFIG* record, const std::vector<std::string>& path);

// ---- top-level port-map steps ----------------------------------------------------------------
// An atom term to the top-level BLC port that its route reaches: the routed net's end
// first, else the route graph (hops included); a debug line when there is none.
void tbx_ioss_map_iterm_to_top_level_source(const TBX_CONFIG* record, TBX_PORT_MAP_DB* db,
                                            TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device,
                                            const CDB_ATOM_ITERM* term);
void tbx_ioss_map_oterm_to_top_level_sink(const TBX_CONFIG* record, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                          const DBCM_DEVICE* device, const CDB_ATOM_OTERM* term);
// One top-level entry of a connected output term per pin of the user's pin mapping, which
// must not be empty; the map type must be the top level.
void tbx_ioss_map_oterm_to_a2c_pins(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const TBX_CONFIG* record,
                                    int atom_id, const CDB_ATOM_OTERM* term, std::vector<KSYM> a2c_map,
                                    TBX_PORT_MAP_TYPE_ENUM type);

// ---- timing port-map steps (map type 0) ------------------------------------------------------
// The atom's timing register sits at the pin.
void tbx_ioss_bind_register(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id,
                            const TBX_CONFIG* record, const std::string& pin, const std::string& register_name);
// The pin carries no register of the atom.
void tbx_ioss_release_pin(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id, const TBX_CONFIG* record,
                          KSYM pin);
// The timing arc from pin B of record B to pin A of record A does not exist.
void tbx_ioss_cut_arc(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const CDB_ATOM_NODE* atom,
                      const TBX_CONFIG* record_a, const std::string& pin_a, const TBX_CONFIG* record_b,
                      const std::string& pin_b, const std::string& clock_data_name);

// ---- fan-out filters ---------------------------------------------------------------------------
// Whether every input the walk visits is port 854 of an IO_12_LANE atom or port 14558 of a
// TILE_CTRL atom (true for an empty walk).
bool tbx_ioss_fanout_only_lane_or_tile_ctrl(CDB_ATOM_FANOUT_ITERATOR begin, CDB_ATOM_FANOUT_ITERATOR end);
// Appends the connected inputs of output buffers that the walk visits.
std::vector<CDB_ATOM_ITERM*>& tbx_ioss_collect_obuf_fanout_iterms(CDB_ATOM_FANOUT_ITERATOR begin,
                                                                  CDB_ATOM_FANOUT_ITERATOR end,
                                                                  std::vector<CDB_ATOM_ITERM*>& iterms);

// ---- debug texts ---------------------------------------------------------------------------------
bool tbx_ioss_mpfe_check_message(unsigned gid, const std::string& name, bool feeds);
bool tbx_ioss_lane_core_input_message(int lane, int atom_id);
bool tbx_ioss_lane_core_output_message(int lane, int atom_id);
// The IO standard's debug name; "" when it has none.
std::string tbx_ioss_print_io_standard_name(DEV_IO_STANDARD_ENUM standard);

// An entry of the per-term arc lists of the IO_12_LANE timing map.
struct tbx_ioss_lane_arc {
  tbx_ioss_lane_arc(const void* term_, const std::string& text_a_, const TBX_CONFIG* record_,
                    const std::string& text_b_)
      : text_b(text_b_), record(record_), text_a(text_a_), term(term_) {}
  std::string text_b;
  const TBX_CONFIG* record;
  std::string text_a;
  const void* term;
};
