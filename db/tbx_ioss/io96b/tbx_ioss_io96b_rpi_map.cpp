// The IO96B RPI map: the generic map for most inputs, then the inputs whose polarity depends
// on the path to the output buffer: output enables of DDIO registers, pseudo-differential
// outputs and output-enable delay chains, and the register-like inputs.
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"

namespace {
namespace basic = tbx_sym::g1::basic;

// The symbol is built once and kept in a static; each call still converts it to the port enum, and
// the `.get()` takes the converted value as present.
DB_OUTPUT_PORT_TYPE ereg_dout() {
  static const KSYM name = KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_EREG_DOUT");
  return dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(name).get();
}

// The framework's node of the atom and its input term of that kind, when that term is valid.
struct handled_term {
  // Null when the config has no netlist or the netlist has no node for the atom; `term` is then
  // left null too.
  TBX_NETLIST::TBX_AUTO_PTR<TBX_NETLIST::NODE> node;
  CDB_ATOM_ITERM* term = nullptr;
};
// Only index 0 of the port is looked at. `term` is set only after the node check passes, so
// callers test just `term` and may then dereference `node`.
handled_term term_of(const TBX_CONFIG* config, unsigned atom_id, int port_type) {
  handled_term handled;
  handled.node = config->get_netlist() ? config->get_netlist()->get_tbx_node(atom_id) : nullptr;
  if (!handled.node) return handled;
  const TBX_NETLIST::ITERM term = handled.node->get_iterm(DB_INPUT_PORT_TYPE{port_type}, 0);
  if (term.is_valid()) handled.term = term.get_term();
  return handled;
}

// Yields 0 or 1 so that callers can add it to, or XOR it with, other inversion counts.
int inverted(const TBX_NETLIST::NODE& node, const CDB_ATOM_ITERM* term) {
  return TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(&node, term) ? 1 : 0;
}

// The one output buffer that the output (of that kind) of `start` enables; anything else is
// the internal error `count_text`.
const CDB_ATOM_NODE* enabled_obuf(const CDB_ATOM_NODE* start, int out_port, const char* count_text) {
  // Follows the output of `start` to atoms reached on an OBUF output-enable input whose basic type
  // is an output buffer. Finding zero or several such atoms stops with an internal error whose
  // message is `count_text`.
  const std::vector<CDB_ATOM_NODE*> obufs = CUT_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(
      start, out_port, k_iport_obuf_oe, k_basic_type_obuf, 0, 1);
  if (obufs.size() != 1) LIB_INTERNAL_ERROR(count_text);
  const CDB_ATOM_NODE* src = obufs.front();
  // The single result must still be an IO output buffer; anything else is an internal error.
  if (!(src && cdb_is_io_obuf(src))) LIB_INTERNAL_ERROR("src && src->is_io_obuf()");
  return src;
}

// A missing output-enable term counts as not inverted, giving 0.
int obuf_enable_flag(const CDB_ATOM_NODE* obuf) {
  const CDB_ATOM_ITERM* term = obuf->get_input_term_by_type(DB_INPUT_PORT_TYPE{k_iport_obuf_oe}, 0);
  return term && term->is_inverted() ? 1 : 0;
}

// The pseudo-differential output's and the delay chain's rule: the input's inversion against
// the buffer's enable flag.
template <class OUT_PORT>
void map_enable_against_obuf(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                             CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, int in_port, OUT_PORT out_port,
                             const char* count_text) {
  // Returns quietly when the atom has no valid input of this kind, so the buffer search and its
  // internal errors happen only for atoms that have the term.
  const handled_term h = term_of(config, atom_id, in_port);
  if (!h.term) return;
  const CDB_ATOM_NODE* obuf = enabled_obuf(h.node->get_atom(), out_port(), count_text);
  // Worked example: the input is inverted (1) and the buffer's enable is inverted (1), so 1 ^ 1 =
  // 0 and the flag is false. With exactly one of the two inverted, the flag is true.
  TBX_GENERIC::rpi_map_iterm(db, config, chip, wrapper, h.term, (inverted(*h.node, h.term) ^ obuf_enable_flag(obuf)) != 0);
}
}  // namespace

void TBX_IO96B_CONFIG_CREATOR_MODULE::rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                                              CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  // An empty config gets neither the generic map nor the output-enable pass.
  if (config->is_empty()) return;
  // The first classifier marks the same port-and-kind pairs that
  // `tbx_ioss_io96b_rpi_map_output_enables` then maps itself, and it runs after the generic map.
  TBX_GENERIC::rpi_map(db, config, chip, wrapper, tbx_ioss_io96b_rpi_is_output_enable_term,
                       tbx_ioss_io96b_rpi_is_lane_c2p_bit);
  tbx_ioss_io96b_rpi_map_output_enables(db, config, chip, wrapper);
}

bool tbx_ioss_io96b_rpi_is_output_enable_term(const CDB_ATOM_ITERM* iterm) {
  // A null term, or a term with no atom, is never an output-enable term.
  const CDB_ATOM_NODE* atom = iterm ? iterm->get_atom() : nullptr;
  if (!atom) return false;
  const int port = iterm->get_port_type();
  const KSYM type = atom->get_basic_type();
  // All three DDIO kinds share the clear and enable ports below. `reg_ena` also qualifies on
  // periphery flip-flops.
  const bool ddio = type == basic::DDIO_OE || type == basic::DDIO_OUT || type == basic::DDIO_IN;
  return (port == k_iport_obuf_oe && type == basic::DDIO_OE) || (port == k_iport_pdo_oe && type == basic::PSEUDO_DIFF_OUT) ||
         ((port == k_iport_ddio_aclr || port == k_iport_reg_ena || port == k_iport_ddio_sclr) && ddio) ||
         (port == k_iport_reg_ena && CUT_ATOM_UTIL::is_periphery_ff(atom)) ||
         (port == k_iport_delay_chain_in && CUT_ATOM_IO::is_io_oe_delay_chain(atom));
}

bool tbx_ioss_io96b_rpi_is_lane_c2p_bit(const CDB_ATOM_ITERM* iterm) {
  static const KSYM k_lane_c2p = KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "LANE_C2P_FABRIC_ADAPTOR");
  static const KSYM k_c2p = KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_C2P");
  const CDB_ATOM_NODE* atom = iterm ? iterm->get_atom() : nullptr;
  // The block type comes from the current route info at the atom's location. Atoms placed
  // elsewhere never qualify, whatever their port.
  if (!atom || tbx_ioss_current_route_info()->get_location_block_type(atom->get_location_index()) != k_lane_c2p)
    return false;
  // Only index 55 of the C2P input port matches.
  return iterm->get_port_type() == dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(k_c2p).get() &&
         iterm->get_port_index() == 55;
}

void tbx_ioss_io96b_rpi_map_output_enables(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                                           CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  if (config->is_empty()) return;
  tbx_ioss_io96b_device(chip);
  // Maps enable, asynchronous clear and synchronous clear in turn. A port the atom lacks is
  // skipped by `tbx_ioss_io96b_rpi_register_term`.
  const auto registers = [&](unsigned id) {
    for (int port : {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr})
      tbx_ioss_io96b_rpi_register_term(id, db, config, chip, wrapper, port);
  };
  // Each config atom is dereferenced, so `tbx_ioss_io96b_node` must return an atom for every id.
  // The chain stops at the first match: DDIO kinds are tested before periphery flip-flops and
  // delay chains, so an atom matching several kinds gets only the earliest handling.
  for (unsigned id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, id);
    const KSYM type = node->get_basic_type();
    if (type == basic::DDIO_OE) {
      tbx_ioss_io96b_rpi_ddio_oe(id, db, config, chip, wrapper);
      registers(id);
    } else if (type == basic::DDIO_IN || type == basic::DDIO_OUT) {
      registers(id);
    } else if (type == basic::PSEUDO_DIFF_OUT) {
      tbx_ioss_io96b_rpi_pseudo_diff_out_oe(id, db, config, chip, wrapper);
    } else if (CUT_ATOM_UTIL::is_periphery_ff(node)) {
      // Periphery flip-flops have only their enable mapped, not the clears.
      tbx_ioss_io96b_rpi_register_term(id, db, config, chip, wrapper, k_iport_reg_ena);
    } else if (CUT_ATOM_IO::is_io_oe_delay_chain(node)) {
      tbx_ioss_io96b_rpi_oe_delay_chain(id, db, config, chip, wrapper);
    }
  }
}

void tbx_ioss_io96b_rpi_register_term(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                      DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, int port_type) {
  const handled_term h = term_of(config, atom_id, port_type);
  // The flag is true when the term is not inverted. For example, an inverted term gives 1, 1 == 0
  // is false, so false is passed.
  if (h.term) TBX_GENERIC::rpi_map_iterm(db, config, chip, wrapper, h.term, inverted(*h.node, h.term) == 0);
}

void tbx_ioss_io96b_rpi_ddio_oe(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  const handled_term h = term_of(config, atom_id, k_iport_obuf_oe);
  if (!h.term) return;
  // `parity` counts the inversions on the way to the buffer: this term first, then a delay chain's
  // input if one follows.
  int parity = inverted(*h.node, h.term);
  const CDB_ATOM_NODE* start = h.node->get_atom();
  int start_out = k_oport_ddio_dataout;
  // By default the buffer is searched from the DDIO's data output.
  const CDB_ATOM_OTERM* out = start->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{k_oport_ddio_dataout}, 0);
  if (out && cdb_is_connected(out, 1)) {
    const std::vector<CDB_ATOM_ITERM*> fanout = out->get_fanout_iterms(1);
    const CDB_ATOM_ITERM* first = fanout.empty() ? nullptr : fanout.front();
    // Only the first fanout term is examined. When it is an output-enable delay chain, the search
    // restarts from the chain's `ereg_dout` output and adds that input's inversion.
    if (first && CUT_ATOM_IO::is_io_oe_delay_chain(first->get_atom())) {
      start = first->get_atom();
      start_out = ereg_dout();
      parity += first->is_inverted() ? 1 : 0;
    }
  }
  const CDB_ATOM_NODE* obuf = enabled_obuf(start, start_out, "(ddio_oe_fanout_obuf.size() == 1)");
  // Worked example: the term is inverted (1), the delay-chain input is inverted (1) and the
  // buffer's enable is not (0). Then (1 + 1 + 0) % 2 = 0, so the flag is false.
  TBX_GENERIC::rpi_map_iterm(db, config, chip, wrapper, h.term, (parity + obuf_enable_flag(obuf)) % 2 != 0);
}

void tbx_ioss_io96b_rpi_pseudo_diff_out_oe(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                           DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  // The port is a constant, wrapped in a callable to fit the shared template.
  map_enable_against_obuf(atom_id, db, config, chip, wrapper, k_iport_pdo_oe, [] { return k_oport_pdo_oe; },
                          "(pdo_oe_fanout_obuf.size() == 1)");
}

void tbx_ioss_io96b_rpi_oe_delay_chain(unsigned atom_id, const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                       DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) {
  // The enum from `ereg_dout()` is turned into `int` here, since the template expects the callable
  // to return the port number.
  map_enable_against_obuf(atom_id, db, config, chip, wrapper, k_iport_delay_chain_in, [] { return int{ereg_dout()}; },
                          "(oe_dly_fanout_obuf.size() == 1)");
}
