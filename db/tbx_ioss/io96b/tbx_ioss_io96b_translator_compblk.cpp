// The IO96B translator's compensation-block stage: the block is powered only while an RZQ
// pin is used, and learns the IO standard and terminations of each RZQ group and cycle from
// the buffers the bank's byte blocks serve.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_passes.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev_place.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

namespace {
// Every compensation-block setting in this file is written to this one instance path.
constexpr const char* k_compensation_block = "x0/xiocompblock";

// The symbols are built together once, on the first call to `symbols()`.
struct compblk_symbols {
  KSYM base_address = KSYM::use(ksym_ns::BCM, "base_address");
  // Parameter names live in the namespace the symbol library names for its namespace 7.
  KSYM parameters = KSYM::use_namespace(ksym_get_debug_string(7));
  KSYM usage_mode = KSYM::use(parameters, "USAGE_MODE");
  KSYM io_standard = KSYM::use(parameters, "IO_STANDARD");
  KSYM termination = KSYM::use(parameters, "TERMINATION");
};
// A function-local static, so it is constructed on first use and then shared by every caller.
const compblk_symbols& symbols() {
  static const compblk_symbols s;
  return s;
}

// The element kind of a placed-block type (namespace 12); -1 when the name names none.
int placed_kind(const char* name) {
  const boost::optional<DEV_ELEMENT_ENUM> kind =
      dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, name));
  return kind ? static_cast<int>(*kind) : -1;
}
// A null atom is on no kind.
bool placed_on(const CDB_ATOM_NODE* atom, int kind) { return atom && static_cast<int>(atom->get_element_kind()) == kind; }

// The name of an enumeration parameter's value; "" when the atom has none.
std::string parameter_text(const CDB_ATOM_NODE* atom, KSYM name) {
  // An atom that is not dynamic and a parameter with no value both give the empty string.
  const CDB_ATOM_DYNAMIC* dynamic = atom->as_dynamic();
  const KSYM value = dynamic ? dynamic->get_enum_parameter_value(name) : KSYM();
  return value.is_null() ? std::string() : std::string(value.cname());
}
}  // namespace

void tbx_ioss_io96b_set_path_symbol(TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                    KSYM value) {
  // The attribute is set on the instance found at `path`.
  tbx_ioss_io96b_instance_at(config, chip, path).set_symbol(attribute, value);
}

void tbx_ioss_io96b_clear_base_address(TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path,
                                       KSYM attribute) {
  // Builds a 16-bit vector filled from 0. Unlike `tbx_ioss_io96b_set_path_symbol`, the path is
  // split before the instance lookup.
  KTL_BOOL_VECTOR zeros(16);
  zeros.set_low_bits(0);
  tbx_ioss_io96b_instance_at(config, chip, tbx_ioss_split_path(path)).set_bitvec(attribute, zeros);
}

bool tbx_ioss_io96b_has_rzq_pin(const TBX_CONFIG& atoms, const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view) {
  // A missing netlist view means no RZQ pin.
  if (!view) return false;
  for (unsigned id : atoms) {
    const auto atom = view->get_node(id);
    const CDB_ATOM_NODE* node = atom ? atom->get_node() : nullptr;
    // Returns at the first input buffer whose USAGE_MODE is RZQ. Ids with no node in the view are
    // skipped.
    if (node && cdb_is_io_ibuf(node) && parameter_text(node, symbols().usage_mode) == "USAGE_MODE_RZQ") return true;
  }
  return false;
}

void tbx_ioss_io96b_record_pin_settings(TBX_IO96B_RZQ_PIN_TABLE& table, const CDB_ATOM_NODE* buffer, int cycle) {
  // The group id is checked only after the settings are derived. Only groups 0 and 1 and cycles 0
  // and 1 reach the table.
  const int id = CUT_ATOM_IO::get_rzq_id(buffer);
  std::string standard = parameter_text(buffer, symbols().io_standard);
  // The differential ASICPROTO name is folded into the single-ended one, so both record the same
  // standard.
  if (standard == "IO_STANDARD_IOSTD_DIFF_ASICPROTO") standard = "IO_STANDARD_IOSTD_ASICPROTO";
  std::string rt = "TERMINATION_RT_OFF";
  std::string series = "TERMINATION_SERIES_OFF";
  const std::string termination = parameter_text(buffer, symbols().termination);
  // A missing termination leaves both at OFF, which records nothing.
  if (!termination.empty() && cdb_is_io_ibuf(buffer)) {
    // Differential receivers of these standards calibrate their series termination instead.
    if ((standard == "IO_STANDARD_IOSTD_SLVS" || standard == "IO_STANDARD_IOSTD_DPHY") &&
        termination == "TERMINATION_RT_DIFF")
      series = "TERMINATION_SERIES_45_OHM_CAL";
    else
      rt = termination;
  } else if (!termination.empty()) {
    // On an output buffer the termination is taken as the series (TX) setting.
    series = termination;
  }
  // An out-of-range group or cycle records nothing and writes no debug line.
  if (id < 0 || id > 1 || cycle < 0 || cycle > 1) return;
  if (standard.empty() || termination.empty())
    tbx_ioss_debug_line("IO96B RZQ pin '%s' (atom %u) has no %s parameter; RZQ group %d cycle %d keeps what other "
                        "pins recorded",
                        buffer->get_string_hpath().c_str(), buffer->get_id(),
                        standard.empty() ? (termination.empty() ? "IO_STANDARD or TERMINATION" : "IO_STANDARD")
                                         : "TERMINATION",
                        id, cycle);
  // Rows are grouped by RZQ group, then cycle; for example, group 1 cycle 0 is row 2.
  const int row = 2 * id + cycle;
  // A later pin for the same row overwrites an earlier one. The order is the config's iteration
  // order.
  if (!standard.empty()) table.rows[row].io_standard = standard;
  // RT termination is a per-group setting. It is written to both cycles of the group, for example
  // rows 2 and 3 for group 1, so an input pin in either cycle sets it.
  if (rt != "TERMINATION_RT_OFF") table.rows[2 * id].rt_termination = table.rows[2 * id + 1].rt_termination = rt;
  if (series != "TERMINATION_SERIES_OFF") table.rows[row].series_termination = series;
}

void tbx_ioss_io96b_record_input_pin(const CDB_ATOM_NODE* buffer, TBX_IO96B_RZQ_PIN_TABLE& table) {
  // Only input buffers whose data output reaches an atom placed on a BYTE block are recorded.
  const CDB_ATOM_NODE* byte = CUT_ATOM_UTIL::get_atom_via_atom_oterm(buffer, k_oport_buffer_dataout, 0, nullptr, 1);
  if (!placed_on(byte, placed_kind("BYTE"))) return;
  const CDB_ATOM_OTERM* out = buffer->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{k_oport_buffer_dataout}, 0);
  const CDB_ATOM_ITERM* iterm = nullptr;
  if (out && cdb_is_connected(out, 1)) {
    const std::vector<CDB_ATOM_ITERM*> fanout = out->get_fanout_iterms(1);
    if (!fanout.empty()) iterm = fanout.front();
  }
  // A byte atom was found through this output, so an empty fanout here is an internal error.
  if (!iterm) LIB_INTERNAL_ERROR("iterm");
  // The byte's input port index chooses the RX cycle. -1 means that port belongs to no cycle, and
  // the pin is skipped.
  const int cycle = CUT_ATOM_IO::get_rzq_cycle(byte, iterm->get_port_index(), "RX");
  if (cycle != -1) tbx_ioss_io96b_record_pin_settings(table, buffer, cycle);
}

void tbx_ioss_io96b_set_rzq_cycle_settings(TBX_CONFIG* config, DBCM_CHIP* chip, int rzq_id, int cycle_number,
                                           const std::string& io_standard, const std::string& rt_termination,
                                           const std::string& series_termination) {
  // For example, group 1 cycle 2 gives attribute `rzq1_cyc2_io_standard`. Its value is
  // `RZQ1_CYC2_` followed by the recorded standard.
  const std::string stem = "rzq" + std::to_string(rzq_id) + "_cyc" + std::to_string(cycle_number);
  const std::string value_stem = "RZQ" + std::to_string(rzq_id) + "_CYC" + std::to_string(cycle_number);
  const auto set = [&](const std::string& attribute, const std::string& value) {
    tbx_ioss_io96b_set_path_symbol(config, chip, k_compensation_block, tbx_ioss_bcm_symbol(attribute),
                                   tbx_ioss_bcm_symbol(value));
  };
  set(stem + "_io_standard", value_stem + "_" + io_standard);
  set(stem + "_rx_termination", value_stem + "_RX_" + rt_termination);
  set(stem + "_tx_termination", value_stem + "_TX_" + series_termination);
}

void tbx_ioss_io96b_translate_compensation_block(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (config->is_empty()) return;
  TBX_IO96B_RZQ_PIN_TABLE table;
  // Whether any RZQ pin exists decides between powering the block down and configuring it.
  const bool rzq = tbx_ioss_io96b_has_rzq_pin(*config, config->get_netlist());
  const int compensation_kind = placed_kind("COMPENSATION_BLOCK");
  const int byte_kind = placed_kind("BYTE");
  bool block_used = false;
  // The assignment inside the condition keeps the result and stops the scan at the first atom
  // placed on a compensation block.
  for (unsigned id : *config)
    if ((block_used = placed_on(tbx_ioss_io96b_node(config, id), compensation_kind))) break;
  // The table is filled from both input and output buffers before the RZQ check, though it is
  // written only when an RZQ pin exists.
  for (unsigned id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, id);
    if (cdb_is_io_ibuf(node)) {
      tbx_ioss_io96b_record_input_pin(node, table);
    } else if (cdb_is_io_obuf(node)) {
      // The byte atom driving the buffer's data input, and the port index of its driving output,
      // choose the TX cycle.
      const CDB_ATOM_NODE* byte = CUT_ATOM_UTIL::get_atom_via_atom_iterm(node, k_iport_obuf_datain, 0, false, nullptr, 1);
      if (!placed_on(byte, byte_kind)) continue;
      const CDB_ATOM_ITERM* data = node->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_obuf_datain}, 0);
      const CDB_ATOM_OTERM* source = data ? data->get_source(1) : nullptr;
      // A byte atom was found through this input, so a missing source is an internal error.
      if (!source) LIB_INTERNAL_ERROR("oterm");
      const int cycle = CUT_ATOM_IO::get_rzq_cycle(byte, source->get_port_index(), "TX");
      if (cycle != -1) tbx_ioss_io96b_record_pin_settings(table, node, cycle);
    }
  }
  // Without an RZQ pin the block is only powered down; its base address and cycle settings are
  // left untouched.
  if (!rzq) {
    tbx_ioss_io96b_set_path_symbol(config, chip, k_compensation_block, tbx_sym::g1::bcm::powerdown_mode,
                                   tbx_ioss_io96b_bool_symbol(true));
    return;
  }
  // The base address is zeroed only when no atom is placed on the block itself.
  if (!block_used) tbx_ioss_io96b_clear_base_address(config, chip, k_compensation_block, symbols().base_address);
  tbx_ioss_io96b_set_path_symbol(config, chip, k_compensation_block, tbx_sym::g1::bcm::powerdown_mode,
                                 tbx_ioss_io96b_bool_symbol(false));
  // All four rows are written, including ones no pin filled. Table cycles are 0-based while the
  // written cycle numbers are 1-based; for example, row 3 becomes group 1 cycle 2.
  for (int id = 0; id < 2; ++id)
    for (int cycle = 0; cycle < 2; ++cycle) {
      const TBX_IO96B_RZQ_PIN_TABLE::row& row = table.rows[2 * id + cycle];
      tbx_ioss_io96b_set_rzq_cycle_settings(config, chip, id, cycle + 1, row.io_standard, row.rt_termination,
                                            row.series_termination);
    }
}
