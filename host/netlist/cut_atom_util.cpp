/*
 * Finds the atoms connected to an atom through its typed input and output terms, keeping only
 * those an optional filter accepts, and classifies periphery registers by their register role. A
 * process-wide table, filled by host::cut::set_port_size and cleared by reset_port_sizes, answers
 * port widths by primitive type and port type, and a second get_port_size answers fixed widths by
 * cell number. The LCELL helpers tell constant-ground and constant-VCC logic cells apart by their
 * LUT_MASK parameter. The safe setters log each call before they write the attribute through the
 * current attribute interface.
 */
#include "host/netlist/cut_atom_util.h"

#include "host/netlist/cdb_lutmask.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/runtime/call_log.h"
#include "host/runtime/msg.h"

namespace {
// A null atom is never accepted, and a null filter accepts every atom.
bool accepted(const CDB_ATOM_NODE* atom, CUT_ATOM_FILTER filter) { return atom && (!filter || filter(atom)); }

// The port number is cast to the port-type enumeration unchecked, and a null atom gives a null
// term.
const CDB_ATOM_OTERM* output_of(const CDB_ATOM_NODE* atom, int port, int index) {
  return atom ? atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port), index) : nullptr;
}
const CDB_ATOM_ITERM* input_of(const CDB_ATOM_NODE* atom, int port, int index) {
  return atom ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), index) : nullptr;
}
}  // namespace

namespace {
// Register-role numbers that tell an input periphery register from an output one.
constexpr int k_input_register_role = 396;
constexpr int k_output_register_role = 397;

// Widths keyed by primitive type and port type; each access holds `mutex`.
struct port_sizes {
  std::mutex mutex;
  std::map<std::pair<KSYM, int>, int> sizes;
};
port_sizes& sizes() {
  static auto& s = *new port_sizes;
  return s;
}
}  // namespace

bool CUT_ATOM_UTIL::is_periphery_ff(const CDB_ATOM_NODE* atom) {
  // A register counts as a periphery register only when it carries a register role.
  return cdb_is_ff(atom) && atom->has_register_role();
}
bool CUT_ATOM_UTIL::is_periphery_input_ff(const CDB_ATOM_NODE* atom) {
  return is_periphery_ff(atom) && atom->get_register_role() == k_input_register_role;
}
bool CUT_ATOM_UTIL::is_periphery_output_ff(const CDB_ATOM_NODE* atom) {
  return is_periphery_ff(atom) && atom->get_register_role() == k_output_register_role;
}

int CUT_ATOM_UTIL::get_port_size(KSYM primitive_type, int port_type) {
  auto& s = sizes();
  std::lock_guard l(s.mutex);
  auto it = s.sizes.find({primitive_type, port_type});
  // Pairs that were never set have width 1.
  return it == s.sizes.end() ? 1 : it->second;
}

namespace host::cut {
void set_port_size(KSYM primitive_type, int port_type, int size) {
  auto& s = sizes();
  std::lock_guard l(s.mutex);
  // A later call for the same pair replaces the earlier width.
  s.sizes[{primitive_type, port_type}] = size;
}
void reset_port_sizes() {
  auto& s = sizes();
  std::lock_guard l(s.mutex);
  s.sizes.clear();
}
}  // namespace host::cut

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_iterm(const CDB_ATOM_ITERM* term, CUT_ATOM_FILTER filter, int traversal) {
  const CDB_ATOM_OTERM* source = term ? term->get_source(traversal) : nullptr;
  CDB_ATOM_NODE* atom = source ? source->get_atom() : nullptr;
  // Both a missing source and a source the filter rejects give null.
  return accepted(atom, filter) ? atom : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_iterm(const CDB_ATOM_NODE* atom, int port, int index, bool option,
                                                      CUT_ATOM_FILTER filter, int traversal) {
  // The option is reported as an internal error, but the lookup still goes ahead without it.
  if (option) MSG_INTERNAL_ERROR::report("get_atom_via_atom_iterm: option not modelled", "CUT", __FILE__, __LINE__);
  return get_atom_via_iterm(input_of(atom, port, index), filter, traversal);
}

// Atoms come in fan-out order, and an atom reached through two terms appears twice.
std::vector<CDB_ATOM_NODE*> CUT_ATOM_UTIL::get_atoms_via_atom_oterm(const CDB_ATOM_NODE* atom, int port, int index,
                                                                    CUT_ATOM_FILTER filter, int traversal) {
  std::vector<CDB_ATOM_NODE*> out;
  if (const CDB_ATOM_OTERM* oterm = output_of(atom, port, index))
    for (CDB_ATOM_ITERM* term : oterm->get_fanout_iterms(traversal))
      if (accepted(term->get_atom(), filter)) out.push_back(term->get_atom());
  return out;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_oterm(const CDB_ATOM_NODE* atom, int port, int index,
                                                      CUT_ATOM_FILTER filter, int traversal) {
  const std::vector<CDB_ATOM_NODE*> fed = get_atoms_via_atom_oterm(atom, port, index, filter, traversal);
  // The first accepted atom in fan-out order, or null when none is accepted.
  return fed.empty() ? nullptr : fed.front();
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, int iport, int oport,
                                                            int index, CUT_ATOM_FILTER filter, int traversal) {
  const CDB_ATOM_ITERM* term = input_of(atom, iport, index);
  const CDB_ATOM_OTERM* source = term ? term->get_source(traversal) : nullptr;
  // The source's port type must equal `oport`; a source on another output of the same atom gives
  // null.
  if (!source || source->get_port_type() != oport) return nullptr;
  return accepted(source->get_atom(), filter) ? source->get_atom() : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(const CDB_ATOM_NODE* atom, int oport, int iport,
                                                            int index, CUT_ATOM_FILTER filter, int traversal) {
  if (const CDB_ATOM_OTERM* oterm = output_of(atom, oport, index))
    for (CDB_ATOM_ITERM* term : oterm->get_fanout_iterms(traversal))
      if (term->get_port_type() == iport && accepted(term->get_atom(), filter)) return term->get_atom();
  return nullptr;
}

std::vector<CDB_ATOM_NODE*> CUT_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(const CDB_ATOM_NODE* atom, int oport,
                                                                              int iport, int basic_type, int index,
                                                                              int traversal) {
  std::vector<CDB_ATOM_NODE*> out;
  // An unknown type number gives a null symbol, which makes the result empty; there is no filter
  // here, and each atom is listed once.
  const KSYM type = cdb_basic_type_of_number(basic_type);
  if (const CDB_ATOM_OTERM* oterm = output_of(atom, oport, index))
    for (CDB_ATOM_ITERM* term : oterm->get_fanout_iterms(traversal)) {
      CDB_ATOM_NODE* d = term->get_atom();
      if (term->get_port_type() == iport && !type.is_null() && d->get_basic_type() == type &&
          std::find(out.begin(), out.end(), d) == out.end())
        out.push_back(d);
    }
  return out;
}

bool CUT_LCELL_UTIL::oterm_is_comb_gnd(const CDB_ATOM_OTERM* oterm) {
  const CDB_ATOM_NODE* atom = oterm ? oterm->get_atom() : nullptr;
  if (!cdb_is_lcell(atom)) return false;
  const auto mask = atom->get_int_param(host::atom_param_name("LUT_MASK"));
  // Only an LCELL whose LUT_MASK is present and exactly 0 counts, so a missing mask answers false.
  return mask && *mask == 0;
}

bool CUT_LCELL_UTIL::node_is_comb_gnd_or_vcc(const CDB_ATOM_NODE* node) {
  if (!cdb_is_lcell(node)) return false;
  const auto mask = node->get_int_param(host::atom_param_name("LUT_MASK"));
  if (!mask) return false;
  const auto bits = static_cast<std::uint64_t>(*mask);
  // A mask of 0 answers true before any VCC mask is built.
  if (bits == 0) return true;
  // Each input count from 0 to k_max_inputs has its own all-ones VCC mask, so the mask is compared
  // with each of them.
  for (int inputs = 0; inputs <= CDB_LUTMASK::k_max_inputs; ++inputs)
    if (bits == CDB_LUTMASK::get_vcc_mask(inputs).get_value()) return true;
  return false;
}

bool CUT_ATOM_SAFE_SET::safe_set_enum_data(CDB_ATOM_NODE* atom, int attribute, int value, bool option) {
  // The call is logged with the atom's name, or "null", before the write; for example
  // "CUT_ATOM_SAFE_SET::safe_set_enum_data(pll0, 1655, 2, false)". The option is only logged.
  host::log_call("CUT_ATOM_SAFE_SET::safe_set_enum_data(" + (atom ? atom->get_name() : std::string("null")) + ", " +
                 std::to_string(attribute) + ", " + std::to_string(value) + ", " + (option ? "true" : "false") + ")");
  return cga_current_interface()->set_enum_data(atom, attribute, value);
}

bool CUT_ATOM_SAFE_SET::safe_set_int_data(CDB_ATOM_NODE* atom, int attribute, long long value, bool option) {
  host::log_call("CUT_ATOM_SAFE_SET::safe_set_int_data(" + (atom ? atom->get_name() : std::string("null")) + ", " +
                 std::to_string(attribute) + ", " + std::to_string(value) + ", " + (option ? "true" : "false") + ")");
  // The 64-bit writer is used, so the full value reaches the attribute.
  return cga_current_interface()->set_int_data(atom, attribute, value);
}

// Widths here come from fixed numbers, not from the table that host::cut::set_port_size fills.
int CUT_ATOM_UTIL::get_port_size(int cell_type, int port) {
  constexpr int k_refclk_input_cell = 382;
  constexpr int k_chain_ports[] = {14953, 14942, 14331, 14346};
  // Cell 382 has width 4 on each of the four listed ports; every other pair has width 1.
  if (cell_type == k_refclk_input_cell)
    for (int chain : k_chain_ports)
      if (chain == port) return 4;
  return 1;
}
