#pragma once
// The lookups that steer an IO96 bank's lanes: the UFI a lane talks to, the core interface
// that UFI serves, and the record's atoms filtered by kind.
#include <boost/range/adaptor/filtered.hpp>
#include <boost/range/adaptor/transformed.hpp>
#include <boost/range/iterator_range.hpp>

#include "common/lib_debug.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"

class CDB_ATOM_NODE;

// The UFI that drives one of the lane's UFI inputs (the first of them in port order), or
// that one of its UFI outputs feeds (through hierarchy ports); null when none.
CDB_ATOM_NODE* tbx_ioss_lane_ufi_fanin(const CDB_ATOM_NODE* lane);
CDB_ATOM_NODE* tbx_ioss_lane_ufi_fanout(const CDB_ATOM_NODE* lane);
bool tbx_ioss_drives_ufi(const CDB_ATOM_NODE* atom);
// The core-interface route element (kind 2997) the UFI reaches within 20 steps, forward from
// its output 4207 or (attribute 1814 not 0) backward from its input 14561; none is an
// internal error.
unsigned tbx_ioss_ufi_core_intf_gid(const CDB_ATOM_NODE* ufi);
// The route element's port text names interface 0.
bool tbx_ioss_route_element_on_if0(unsigned gid);

using tbx_ioss_atom_predicate = bool (*)(const CDB_ATOM_NODE*);

struct tbx_ioss_node_of {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist;
  // Null for an id the view does not know.
  CDB_ATOM_NODE* operator()(unsigned atom_id) const {
    const auto view = netlist->get_node(atom_id);
    return view ? view->get_node() : nullptr;
  }
};
struct tbx_ioss_atom_filter {
  tbx_ioss_atom_predicate predicate;
  bool operator()(const CDB_ATOM_NODE* atom) const { return atom && predicate(atom); }
};

// The record's atoms, ascending id, that pass the predicate, as nodes of its netlist view; a
// missing predicate or view is the range library's internal error.
inline auto tbx_ioss_config_atoms(const TBX_CONFIG& config, tbx_ioss_atom_predicate predicate) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist = config.get_netlist();
  if (!netlist || !predicate) LIB_INTERNAL_ERROR("m_impl");
  return boost::make_iterator_range(config.begin(), config.end()) |
         boost::adaptors::transformed(tbx_ioss_node_of{netlist}) |
         boost::adaptors::filtered(tbx_ioss_atom_filter{predicate});
}
