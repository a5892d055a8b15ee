/*
 * Builds port rotators and keeps each one on a process-wide doubly linked list, in creation order,
 * from construction until destruction, so that live() can list them. A create function checks its
 * inputs, fills a new rotator and passes it to enlist, which links it at the tail. Each placement
 * hook and rotate call appends its name to m_calls. The hooks answer true unless their name is in
 * m_failing_hooks, and rotate_input and rotate_output forward to the callback stored at creation.
 * The file also copies atom counter parameters between counter numbers and records rotated IOPLL
 * output counters.
 */
#include "host/periphery/pcc.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/periphery/pcc_assert.h"
#include "host/runtime/call_log.h"
#include "host/runtime/work_counters.h"

// ---- port rotation -------------------------------------------------------------------------

namespace {
// The ends of the list of live rotators, in creation order.
struct live_rotator_list {
  // Both ends are null when no rotator is live. Otherwise first has no m_prev_live and last has no
  // m_next_live.
  PCC_PORT_ROTATION_UTIL* first = nullptr;
  PCC_PORT_ROTATION_UTIL* last = nullptr;
};
// A function-local static, so the list exists before the first rotator is enlisted.
live_rotator_list& live_rotators() {
  static live_rotator_list live;
  return live;
}
}  // namespace

// Unlinks this rotator. A missing neighbour means this node was an end of the list, so the list's
// first or last pointer is updated instead. Removing the only node leaves both ends null.
PCC_PORT_ROTATION_UTIL::~PCC_PORT_ROTATION_UTIL() {
  live_rotator_list& live = live_rotators();
  (m_prev_live ? m_prev_live->m_next_live : live.first) = m_next_live;
  (m_next_live ? m_next_live->m_prev_live : live.last) = m_prev_live;
  // Counts the one list node touched, for the work counters.
  host::work::count_list_nodes(1);
}

// Appends the rotator at the tail in O(1). When the list is empty, live.last is null, so the
// rotator also becomes live.first. Returns its argument so the create functions can end with this
// call.
PCC_PORT_ROTATION_UTIL* PCC_PORT_ROTATION_UTIL::enlist(PCC_PORT_ROTATION_UTIL* rotator) {
  live_rotator_list& live = live_rotators();
  rotator->m_prev_live = live.last;
  (live.last ? live.last->m_next_live : live.first) = rotator;
  live.last = rotator;
  // The three placement hooks, once each.
  rotator->m_calls.reserve(3);
  return rotator;
}

// Walks the list from first to last, so rotators come back in creation order. The list stays
// unchanged.
std::vector<const PCC_PORT_ROTATION_UTIL*> PCC_PORT_ROTATION_UTIL::live() {
  std::vector<const PCC_PORT_ROTATION_UTIL*> out;
  for (const PCC_PORT_ROTATION_UTIL* r = live_rotators().first; r; r = r->m_next_live) out.push_back(r);
  return out;
}

// Builds "input" or "output", then the ports, with runs of the same port type and consecutive
// indices merged into one range, then " at" and the site names. For example, ports
// (5,0),(5,1),(5,2),(7,0) print as " <type 5>[0..2] <type 7>[0]". A null site prints as NULL.
std::string PCC_PORT_ROTATION_UTIL::text() const {
  std::string out = is_input() ? "input" : "output";
  for (std::size_t i = 0; i < m_ports.size();) {
    std::size_t j = i;
    // j advances while the next port has the same type as the run's first port and an index one
    // above the current one.
    while (j + 1 < m_ports.size() && m_ports[j + 1].first == m_ports[i].first &&
           m_ports[j + 1].second == m_ports[j].second + 1)
      ++j;
    out += fmt::format(" {}[{}", dsym_port_type_symbol(is_input(), m_ports[i].first).cname(), m_ports[i].second);
    if (j > i) out += fmt::format("..{}", m_ports[j].second);
    out += "]";
    // Continues from the first port after the run, so each port is printed once.
    i = j + 1;
  }
  out += " at";
  for (const FPP_LOCATION* site : m_sites) out += " " + (site ? site->name() : std::string("NULL"));
  return out;
}

// Returns false when the hook's name appears in m_failing_hooks, and true otherwise.
bool PCC_PORT_ROTATION_UTIL::answer(const char* hook) const {
  return std::find(m_failing_hooks.begin(), m_failing_hooks.end(), hook) == m_failing_hooks.end();
}

bool PCC_PORT_ROTATION_UTIL::on_legal_placement() {
  m_calls.emplace_back("on_legal_placement");
  return answer("on_legal_placement");
}

bool PCC_PORT_ROTATION_UTIL::on_alter_design() {
  m_calls.emplace_back("on_alter_design");
  return answer("on_alter_design");
}

bool PCC_PORT_ROTATION_UTIL::on_legal_placement_done(bool success) {
  // The recorded entry keeps the success flag. The failing-hook lookup uses the bare hook name, so
  // the same answer applies whether success is true or false.
  m_calls.emplace_back(success ? "on_legal_placement_done(true)" : "on_legal_placement_done(false)");
  return answer("on_legal_placement_done");
}

PCC_PORT_ROTATION_UTIL* PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(AMM_ATOM_MOD_UTILITY& utility,
                                                                           std::vector<FPP_RR_NODE*> nodes,
                                                                           std::vector<FPP_LOCATION*> sites,
                                                                           std::vector<std::pair<int, int>> ports,
                                                                           PCC_INPUT_ROTATION_CALLBACK callback) {
  // Returns null, with nothing allocated or enlisted, when the callback is missing, when there are
  // no nodes, or when nodes and ports differ in length. Sites are not checked against either
  // length.
  if (!callback || nodes.empty() || nodes.size() != ports.size()) return nullptr;
  auto* r = new PCC_PORT_ROTATION_UTIL(utility);
  r->m_nodes = std::move(nodes);
  r->m_sites = std::move(sites);
  r->m_ports = std::move(ports);
  r->m_input_callback = callback;
  return enlist(r);
}

PCC_PORT_ROTATION_UTIL* PCC_PORT_ROTATION_UTIL::create_output_ports_rotator(
    AMM_ATOM_MOD_UTILITY& utility, std::vector<FPP_RR_NODE*> nodes, std::vector<FPP_LOCATION*> sites,
    std::vector<std::pair<int, int>> ports, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
    PCC_OUTPUT_ROTATION_CALLBACK callback) {
  // As for the input rotator, with one more check: a positive row count needs a table. When rows
  // is zero or negative, a null table is accepted.
  if (!callback || nodes.empty() || nodes.size() != ports.size() || (rows > 0 && !table)) return nullptr;
  auto* r = new PCC_PORT_ROTATION_UTIL(utility);
  r->m_nodes = std::move(nodes);
  r->m_sites = std::move(sites);
  r->m_ports = std::move(ports);
  r->m_table = table;
  r->m_rows = rows;
  r->m_output_callback = callback;
  return enlist(r);
}

FPP_SYMBOL PCC_PORT_ROTATION_UTIL::source_rotator() { return FPP_SYMBOL::use("SOURCE_ROTATOR"); }

namespace {
// Copies a counter parameter to another counter when its value holds one of `kinds`
// (variant indices of CDB_ATOM_PARAM_VALUE).
bool copy_counter_parameter(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix, int from, int to,
                            std::initializer_list<std::size_t> kinds) {
  // Returns false, and sets nothing, for a null atom, for a missing source parameter, or for a
  // value whose variant index is not in kinds.
  if (!atom) return false;
  // Builds a name from prefix, counter number and suffix, with a null prefix or suffix treated as
  // empty. For example, prefix "P", counter 3 and suffix "_S" give "P3_S".
  auto name = [&](int counter) {
    return host::atom_param_name((std::string(prefix ? prefix : "") + std::to_string(counter) + (suffix ? suffix : "")).c_str());
  };
  const CDB_ATOM_PARAM_VALUE* value = atom->find_param(name(from));
  if (!value || std::find(kinds.begin(), kinds.end(), value->index()) == kinds.end()) return false;
  // Copied before set_param, so the write never reads from the atom's parameter storage while it
  // may be changing that storage.
  const CDB_ATOM_PARAM_VALUE copy = *value;
  atom->set_param(name(to), copy);
  return true;
}
constexpr std::size_t k_symbol = 0, k_number = 1, k_text = 2;
}  // namespace

bool PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix,
                                                       int from, int to) {
  // Time data may be held as a number or as text. The int, bool and enum variants below accept
  // only a number, only a number, and only a symbol.
  return copy_counter_parameter(atom, prefix, suffix, from, to, {k_number, k_text});
}
bool PCC_PORT_ROTATION_UTIL::on_set_atom_cga_int_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix,
                                                      int from, int to) {
  return copy_counter_parameter(atom, prefix, suffix, from, to, {k_number});
}
bool PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bool_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix,
                                                       int from, int to) {
  return copy_counter_parameter(atom, prefix, suffix, from, to, {k_number});
}
bool PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix,
                                                       int from, int to) {
  return copy_counter_parameter(atom, prefix, suffix, from, to, {k_symbol});
}

// Only a rotator made by create_input_ports_rotator has this callback set. The call is recorded
// before the callback runs.
void PCC_PORT_ROTATION_UTIL::rotate_input(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  PCC_ASSERT(m_input_callback != nullptr);
  m_calls.emplace_back("rotate_input");
  m_input_callback(old_connection, new_connection);
}

void PCC_PORT_ROTATION_UTIL::rotate_output(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                           const AMM_CONNECTION& third_connection) {
  PCC_ASSERT(m_output_callback != nullptr);
  m_calls.emplace_back("rotate_output");
  // The output callback also gets the rotator's parameter table, its row count and its utility.
  m_output_callback(old_connection, new_connection, third_connection, m_table, m_rows, m_utility);
}

// ---- LUT masks of rotated output counters ---------------------------------------------------

void PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(AMM_ATOM_MOD_UTILITY&,
                                                                       PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& rotated,
                                                                       CDB_ATOM_NODE* iopll, void*, int from_index,
                                                                       int to_index, int family) {
  // Records the rotation keyed by the IOPLL's id, then logs the call with its id, both counter
  // indices and the family.
  PCC_ASSERT(iopll != nullptr);
  rotated.emplace(iopll->get_id(), PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT{iopll->get_id(), from_index, to_index});
  host::log_call("PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(" +
                 std::to_string(iopll->get_id()) + ", " + std::to_string(from_index) + ", " +
                 std::to_string(to_index) + ", " + std::to_string(family) + ")");
}
