/*
 * Clears the netlist role's process-wide stores. clear_flow_state resets only the atom-legality
 * plugins, and reset_state resets every store of the role, calling clear_flow_state among them.
 */
#include "host/netlist/netlist_reset.h"

#include "host/netlist/a2c.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_legality.h"
#include "host/netlist/hdb.h"
#include "host/netlist/pll_legality_support.h"

namespace host::netlist {

void clear_flow_state() { legality::reset(); }

void reset_state() {
  cut::reset();
  clear_flow_state();
  cga::reset();
  pll_support::reset();
  atom_kinds::reset();
  a2c::reset();
  hdb::reset();
}

}  // namespace host::netlist
