/*
 * Shared helpers of clockplace: a table of IOPLL symbols, a load-time configuration flag,
 * conversions between port symbols and port numbers, host promotion-rule creation and small
 * netlist readers. The symbol table is built by helix_register_iopll_atom_symbols and destroyed by
 * helix_release_iopll_atom_symbols. helix_iopll_atom_symbols asserts the table exists, so it is
 * usable only between those two calls. helix_read_load_time_settings sets the refclk0 routing flag
 * once at load, and helix_enable_refclk0_routing_via_core reads it afterwards.
 */
#include "periph/helix/helix_util.h"

#include <memory>

#include "common/lib_runtime.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cga.h"
#include "host/periphery/cclk.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "periph/helix/helix_host_numbers.h"

namespace {
// The table stays empty until its load step constructs it.
constinit lib::static_object<IOPLL_ATOM_SYMBOLS> g_iopll_atom_symbols;
// The flag reads false until helix_read_load_time_settings runs.
constinit bool g_enable_refclk0_routing_via_core = false;

// A debug-string number such as k_debug_string_iopll_names selects the namespace that the symbol
// names below are looked up in.
KSYM ns_by_debug_name(int number) { return KSYM::use_namespace(ksym_get_debug_string(number)); }
}  // namespace

// Parameter names and their values are looked up in two different namespaces. Port, atom and
// placed-block symbols come from the host's fixed namespaces.
IOPLL_ATOM_SYMBOLS::IOPLL_ATOM_SYMBOLS() {
  const KSYM names = ns_by_debug_name(k_debug_string_iopll_names);
  cascade_mode = KSYM::use(names, "CASCADE_MODE");
  clk_switch_auto_en = KSYM::use(names, "CLK_SWITCH_AUTO_EN");
  clk_switch_manual_en = KSYM::use(names, "CLK_SWITCH_MANUAL_EN");
  compensation_clk_source = KSYM::use(names, "COMPENSATION_CLK_SOURCE");
  compensation_mode = KSYM::use(names, "COMPENSATION_MODE");
  out_clk_cascading_source = KSYM::use(names, "OUT_CLK_CASCADING_SOURCE");
  protocol_mode = KSYM::use(names, "PROTOCOL_MODE");

  const KSYM values = ns_by_debug_name(k_debug_string_iopll_values);
  cascade_mode_downstream = KSYM::use(values, "CASCADE_MODE_DOWNSTREAM");
  cascade_mode_standalone = KSYM::use(values, "CASCADE_MODE_STANDALONE");
  cascade_mode_upstream = KSYM::use(values, "CASCADE_MODE_UPSTREAM");
  compensation_clk_source_extclk0 = KSYM::use(values, "COMPENSATION_CLK_SOURCE_EXTCLK0");
  compensation_clk_source_extclk1 = KSYM::use(values, "COMPENSATION_CLK_SOURCE_EXTCLK1");
  compensation_clk_source_lvds_clk = KSYM::use(values, "COMPENSATION_CLK_SOURCE_LVDS_CLK");
  // This loop fills seven entries, COMPENSATION_CLK_SOURCE_OUTCLK0 through
  // COMPENSATION_CLK_SOURCE_OUTCLK6.
  for (int i = 0; i < 7; ++i)
    compensation_clk_source_outclk[i] = KSYM::use(values, "COMPENSATION_CLK_SOURCE_OUTCLK" + std::to_string(i));
  compensation_mode_ext_fb = KSYM::use(values, "COMPENSATION_MODE_EXT_FB");
  compensation_mode_normal = KSYM::use(values, "COMPENSATION_MODE_NORMAL");
  compensation_mode_source_sync = KSYM::use(values, "COMPENSATION_MODE_SOURCE_SYNC");
  compensation_mode_zdb = KSYM::use(values, "COMPENSATION_MODE_ZDB");
  out_clk_cascading_source_unused = KSYM::use(values, "OUT_CLK_CASCADING_SOURCE_UNUSED");
  protocol_mode_emif_mode = KSYM::use(values, "PROTOCOL_MODE_EMIF_MODE");
  protocol_mode_lvds_mode = KSYM::use(values, "PROTOCOL_MODE_LVDS_MODE");
  protocol_mode_diebus = KSYM::use(values, "PROTOCOL_MODE_DIEBUS");
  protocol_mode_diebus_fabric = KSYM::use(values, "PROTOCOL_MODE_DIEBUS_FABRIC");

  db_iport_ref_clk0 = KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_REF_CLK0");
  db_iport_ref_clk1 = KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_REF_CLK1");
  struct cal_port {
    const char* name;
    int width;
  };
  // The address is 22 bits wide, the write data is 32 bits, and every other port is a single bit.
  constexpr cal_port k_cal_bus[] = {
      {"DB_IPORT_CAL_BUS_ADDRESS", 22}, {"DB_IPORT_CAL_BUS_CLK", 1},   {"DB_IPORT_CAL_BUS_READ", 1},
      {"DB_IPORT_CAL_BUS_RST_N", 1},    {"DB_IPORT_CAL_BUS_WRITE", 1}, {"DB_IPORT_CAL_BUS_WRITEDATA", 32},
  };
  // Ports and widths are pushed in pairs, so index i of cal_bus_ports and index i of
  // cal_bus_widths describe the same port.
  for (const cal_port& p : k_cal_bus) {
    cal_bus_ports.push_back(KSYM::use(ksym_ns::INPUT_PORT_TYPE, p.name));
    cal_bus_widths.push_back(p.width);
  }
  db_oport_out_clk_external0 = KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_OUT_CLK_EXTERNAL0");
  db_oport_out_clk_external1 = KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_OUT_CLK_EXTERNAL1");

  kelpie_ph2_iopll = KSYM::use(ksym_ns::ATOM_TYPE, "KELPIE_PH2_IOPLL");
  io96 = KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96");
}

const IOPLL_ATOM_SYMBOLS& helix_iopll_atom_symbols() {
  // This assertion fires on any call made before the load step constructs the table or after the
  // unload step destroys it.
  LIB_ASSERT(g_iopll_atom_symbols);
  return *g_iopll_atom_symbols.get();
}

int helix_iport_type(KSYM symbol) { return dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(symbol).get(); }
int helix_oport_type(KSYM symbol) { return dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(symbol).get(); }
// The name overloads first resolve the name in the matching port-type namespace, then convert that
// symbol to a port number as the overloads above do.
int helix_iport_type(const char* name) { return helix_iport_type(KSYM::use(ksym_ns::INPUT_PORT_TYPE, name)); }
int helix_oport_type(const char* name) { return helix_oport_type(KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, name)); }

bool helix_enable_refclk0_routing_via_core() { return g_enable_refclk0_routing_via_core; }

void helix_register_iopll_atom_symbols() { g_iopll_atom_symbols.construct(); }
void helix_release_iopll_atom_symbols() { g_iopll_atom_symbols.destroy(); }

void helix_read_load_time_settings() {
  // The setting defaults to off when it is absent from the configuration.
  g_enable_refclk0_routing_via_core = cfg_is_on("enable_refclk0_routing_via_core", false);
}

// Each row creates one host promotion rule. A field equal to k_helix_any adds no constraint of
// that kind. The option field is three-state: unset leaves the rule's own value, and otherwise the
// rule's option is true only for option_true.
void helix_add_promotion_rules(const helix_promotion_rule_row* rows, int count) {
  for (int i = 0; i < count; ++i) {
    const helix_promotion_rule_row& row = rows[i];
    CCLK_PROMOTION_RULE* rule = CCLK_PROMOTION_RULE::create();
    if (row.src_port != k_helix_any) rule->add_src_port_type(row.src_port);
    if (row.src_atom != k_helix_any) rule->add_src_atom_type(row.src_atom);
    if (row.dst_port != k_helix_any) rule->add_dst_port_type(row.dst_port);
    if (row.dst_atom != k_helix_any) rule->add_dst_atom_type(row.dst_atom);
    rule->m_owner = k_helix_module_id;
    if (row.option != helix_promotion_rule_row::option_unset)
      rule->m_option = row.option == helix_promotion_rule_row::option_true;
    if (row.preferred_clock_types)
      rule->set_preferred_clock_types({static_cast<CDB_CLKBUF_CLOCK_TYPE_ENUM>(0xFFFFFFFFu)});
  }
}

// The result is nullptr when the atom has no term of that port and index, when the term is
// unconnected, or when it has no source.
CDB_ATOM_NODE* helix_input_source(const CDB_ATOM_NODE* atom, int port, unsigned index) {
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), static_cast<int>(index));
  if (!term || !term->is_connected()) return nullptr;
  const CDB_ATOM_OTERM* source = term->get_source(1);
  return source ? source->get_atom() : nullptr;
}

int helix_read_enum(const CDB_ATOM_NODE* atom, int attribute, const char* failure) {
  int value = 0;
  // A failed read raises an internal error whose text is `failure`, so a caller never sees the
  // zero starting value as a real result.
  if (!cga_current_interface()->get_enum_data(atom, attribute, &value)) LIB_INTERNAL_ERROR(failure);
  return value;
}


// A null netlist gives an empty vector. Otherwise atoms that pass `kind` are kept in the netlist's
// own iteration order.
std::vector<CDB_ATOM_NODE*> helix_design_atoms(const CDB_ATOM_NETLIST* netlist, bool (*kind)(const CDB_ATOM_NODE*)) {
  std::vector<CDB_ATOM_NODE*> out;
  if (!netlist) return out;
  for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(netlist))
    if (kind(atom)) out.push_back(atom);
  return out;
}

FPP_SYMBOL helix_iport_symbol(FPP_SYMBOL type, int port, int index) {
  const auto t = PCC_TRANSLATOR::get().iport_enum_to_symbol(type, port, index);
  // The translator returns an atom type together with the symbol. Any mismatch with the requested
  // type is treated as an internal error rather than returned.
  if (!(t.first == type)) LIB_INTERNAL_ERROR("t.first == type");
  return t.second;
}

FPP_SYMBOL helix_oport_symbol(FPP_SYMBOL type, int port, int index) {
  const auto t = PCC_TRANSLATOR::get().oport_enum_to_symbol(type, port, index);
  if (!(t.first == type)) LIB_INTERNAL_ERROR("t.first == type");
  return t.second;
}

// The warning text is formatted fresh on each call, but printed is set even when debug level 2 is
// off. After the first call, later calls with the same flag print nothing, whatever the debug
// level.
void helix_print_hack_warning(bool& printed, const char* file, int line) {
  if (printed) return;
  const std::string lines[] = {
      lib::format_text("****** HACK WARNING ******"),
      lib::format_text("\t{}({})", file, line),
      lib::format_text("\tDescription: {}.",
                       "Could not find an IOPLL's refclk location (ibuf gid = %u). Skipping IE."),
      lib::format_text("**** END HACK WARNING ****"),
  };
  for (const std::string& text : lines)
    if (helix_debug_enabled(2)) msg_local_vdebug_no_checking_impl(k_helix_module_id, "%s", text.c_str());
  printed = true;
}
