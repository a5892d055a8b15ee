#pragma once
// clockplace's load-time statics and the conventions all its PLL code follows: the IOPLL
// atom symbols, the one setting read at load, and profiling bins.
#include <vector>

#include "host/periphery/fpp.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/ksym.h"
#include "host/runtime/msg.h"
#include "periph/helix/helix_debug.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

// Interned symbols that the PLL code compares atom parameters, ports and types with.
struct IOPLL_ATOM_SYMBOLS {
  IOPLL_ATOM_SYMBOLS();

  // Parameter names (namespace 7).
  KSYM cascade_mode;
  KSYM clk_switch_auto_en;
  KSYM clk_switch_manual_en;
  KSYM compensation_clk_source;
  KSYM compensation_mode;
  KSYM out_clk_cascading_source;
  KSYM protocol_mode;

  // Parameter values (namespace 14).
  KSYM cascade_mode_downstream;
  KSYM cascade_mode_standalone;
  KSYM cascade_mode_upstream;
  KSYM compensation_clk_source_extclk0;
  KSYM compensation_clk_source_extclk1;
  KSYM compensation_clk_source_lvds_clk;
  KSYM compensation_clk_source_outclk[7];
  KSYM compensation_mode_ext_fb;
  KSYM compensation_mode_normal;
  KSYM compensation_mode_source_sync;
  KSYM compensation_mode_zdb;
  KSYM out_clk_cascading_source_unused;
  KSYM protocol_mode_emif_mode;
  KSYM protocol_mode_lvds_mode;
  KSYM protocol_mode_diebus;
  KSYM protocol_mode_diebus_fabric;

  // Ports (namespaces 8 and 9). The calibration bus is two parallel lists: the ports
  // and their bus widths.
  KSYM db_iport_ref_clk0;
  KSYM db_iport_ref_clk1;
  std::vector<KSYM> cal_bus_ports;
  std::vector<int> cal_bus_widths;
  KSYM db_oport_out_clk_external0;
  KSYM db_oport_out_clk_external1;

  // Atom type of the dynamic IOPLL atom (namespace 10) and a place-block type (12).
  KSYM kelpie_ph2_iopll;
  KSYM io96;
};

// The set registered at load. Internal error when the library is not loaded.
const IOPLL_ATOM_SYMBOLS& helix_iopll_atom_symbols();

// `enable_refclk0_routing_via_core` as read once at load.
bool helix_enable_refclk0_routing_via_core();

// Port kinds of port symbols, through the device symbol translator; a symbol that names
// no kind fails the translator's optional value (a Boost assertion: an internal error).
// The names are the symbols' texts in namespaces 8 and 9 ("DB_OPORT_OUT_CLK").
int helix_iport_type(KSYM symbol);
int helix_oport_type(KSYM symbol);
int helix_iport_type(const char* name);
int helix_oport_type(const char* name);

// The port symbol of an IOPLL input or output; the translator must answer for `type`.
FPP_SYMBOL helix_iport_symbol(FPP_SYMBOL type, int port, int index);
FPP_SYMBOL helix_oport_symbol(FPP_SYMBOL type, int port, int index);

// The banner of the missing refclk-buffer workaround at file:line, once under the caller's
// flag, and only its lines that debug output for "HELIX" lets through.
void helix_print_hack_warning(bool& printed, const char* file, int line);

// The load-time entries of these statics (the library's initialiser table runs them).
void helix_register_iopll_atom_symbols();
void helix_release_iopll_atom_symbols();
void helix_read_load_time_settings();

// One row of a module's core-clock promotion rules: -1 leaves a kind out (the rule covers
// all); the option may stay unset; the preferred clock types, when set, are {0xFFFFFFFF}.
struct helix_promotion_rule_row {
  enum option_t { option_unset, option_false, option_true };
  int src_atom;
  int src_port;
  int dst_port;
  int dst_atom;
  option_t option;
  bool preferred_clock_types;
};
inline constexpr int k_helix_any = -1;

// Registers one rule per row, in order, owned by "HELIX": source setters (port, then
// atom), destination setters (port, then atom), the owner, the option, the clock types.
void helix_add_promotion_rules(const helix_promotion_rule_row* rows, int count);

// The design's atoms of one kind (every node, into black boxes) in netlist order, taken
// whole so that the caller may edit the netlist as it goes. A null netlist has none.
std::vector<CDB_ATOM_NODE*> helix_design_atoms(const CDB_ATOM_NETLIST* netlist, bool (*kind)(const CDB_ATOM_NODE*));

// The atom the input (kind, index) takes its signal from, across hierarchy boundaries (a
// black box's port is no source), when the input is connected; null when nothing drives it.
CDB_ATOM_NODE* helix_input_source(const CDB_ATOM_NODE* atom, int port, unsigned index);

// An enumeration attribute of the atom that must be readable; else the internal error
// `failure`.
int helix_read_enum(const CDB_ATOM_NODE* atom, int attribute, const char* failure);

// A profiling bin of a host-called operation: opened under "HELIX" for the guard's life,
// so it is closed on every exit, an internal error included.
class helix_profile_bin {
 public:
  explicit helix_profile_bin(const char* bin) : m_bin(bin) {
    GEN_PROFILE_BINS::open_with_tag(k_helix_module_id, bin, 0x7fffffff, nullptr);
  }
  ~helix_profile_bin() { GEN_PROFILE_BINS::close(m_bin); }
  helix_profile_bin(const helix_profile_bin&) = delete;
  helix_profile_bin& operator=(const helix_profile_bin&) = delete;

 private:
  const char* m_bin;
};
