#include "host/periphery/pcc.h"

#include <boost/container/small_vector.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/periphery/design_walk.h"
#include "host/runtime/call_log.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"

namespace {
[[noreturn]] void pcc_internal_error(const char* text, int line) {
  MSG_INTERNAL_ERROR::report(text, "PCC", __FILE__, line);
}
#define PCC_ASSERT(cond) \
  do { if (!(cond)) pcc_internal_error(#cond, __LINE__); } while (0)

}  // namespace

// ---- the flow's environment -----------------------------------------------------------------

PERIPH_FLOW_ENV& PERIPH_FLOW_ENV::get() {
  static auto& env = *new PERIPH_FLOW_ENV;
  return env;
}

CDB_ATOM_NODE* PERIPH_FLOW_ENV::find_atom(unsigned id) const {
  return m_current.netlist ? m_current.netlist->find_atom(id) : nullptr;
}

// ---- location constraints -------------------------------------------------------------------

const FPP_REGION_CONSTRAINT* PFLOW_LOCATION_CONSTRAINTS::get(unsigned atom_id) const {
  const auto it = m_by_atom.find(atom_id);
  return it == m_by_atom.end() ? nullptr : &it->second;
}

const FPP_REGION_CONSTRAINT* PFLOW_LOCATION_CONSTRAINTS::get(const CDB_ATOM_NODE* atom) const {
  return atom ? get(atom->get_id()) : nullptr;
}

const FPP_REGION_CONSTRAINT* PFLOW_LOCATION_CONSTRAINTS::get(const FPP_CELL* cell) const {
  return cell && cell->payload() != FPP_NO_PAYLOAD ? get(cell->payload()) : nullptr;
}

void PFLOW_LOCATION_CONSTRAINTS::add(const CDB_ATOM_NODE* atom, FPP_LOCATION* location) {
  PCC_ASSERT(atom != nullptr && location != nullptr);
  m_by_atom[atom->get_id()] = FPP_REGION_CONSTRAINT{location, {}};
}

void PFLOW_LOCATION_CONSTRAINTS::add_region(const CDB_ATOM_NODE* atom, std::vector<FPP_BBOX> boxes) {
  PCC_ASSERT(atom != nullptr && !boxes.empty());
  m_by_atom[atom->get_id()] = FPP_REGION_CONSTRAINT{nullptr, std::move(boxes)};
}

// ---- the translator -------------------------------------------------------------------------

PCC_TRANSLATOR& PCC_TRANSLATOR::get() {
  static auto& translator = *new PCC_TRANSLATOR;
  return translator;
}

std::size_t PCC_TRANSLATOR::port_key_hash::operator()(const port_key& k) const noexcept {
  return host::hash_ids({k.input, static_cast<std::size_t>(k.element), static_cast<std::size_t>(k.port),
                    static_cast<std::size_t>(k.index)});
}

std::size_t PCC_TRANSLATOR::port_text_key_hash::operator()(const port_text_key& k) const noexcept {
  return host::hash_ids({k.input, static_cast<std::uint32_t>(k.port_type), static_cast<std::uint32_t>(k.index),
                         k.short_form});
}

FPP_SYMBOL PCC_TRANSLATOR::symbol(int element) const {
  if (auto it = m_element_symbols.find(element); it != m_element_symbols.end()) return it->second;
  auto [it, added] = m_element_names.try_emplace(element);
  if (added) {
    const char* name = dev_element_name(element);
    it->second = name ? FPP_SYMBOL::use(name) : FPP_NULL;
  }
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::atom_type_symbol(KSYM atom_type) const {
  if (atom_type.is_null()) return FPP_NULL;
  auto [it, added] = m_atom_types.try_emplace(atom_type);
  if (added) it->second = FPP_SYMBOL::use(atom_type.cname());
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::port_text_symbol(bool input, int port, int index, bool short_form) const {
  auto [it, added] = m_port_texts.try_emplace(port_text_key{input, port, index, short_form});
  if (added) {
    // A reference tree names its ports with the device's short names: "I_BTM_CLK_BIDIR_IN[0]".
    const std::string name = dsym_port_type_symbol(input, port).cname();
    std::string text;
    if (short_form) text.append(1, input ? 'I' : 'O').append(name, std::string("DB_IPORT").size());
    else text = name;
    it->second = FPP_SYMBOL::use(text.append("[").append(std::to_string(index)).append("]"));
  }
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::iport_symbol(int port, int index) const { return port_text_symbol(true, port, index, false); }

FPP_SYMBOL PCC_TRANSLATOR::oport_symbol(int port, int index) const {
  if (auto it = m_oport_symbols.find({port, index}); it != m_oport_symbols.end()) return it->second;
  return port_text_symbol(false, port, index, false);
}

const PCC_TRANSLATOR::registration* PCC_TRANSLATOR::find(bool input, int element, int port, int index) const {
  const auto it = m_registration_of.find(port_key{input, element, port, index});
  return it == m_registration_of.end() ? nullptr : &m_registrations[it->second];
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::port_symbols(bool input, int element, int port, int index) const {
  const port_key key{input, element, port, index};
  if (const auto kept = m_port_answers.find(key); kept != m_port_answers.end()) return kept->second;
  symbol_pair answer{symbol(element), input ? iport_symbol(port, index) : oport_symbol(port, index)};
  if (element == DEV_ELEMENT_REFTREE_BAL) answer.second = port_text_symbol(input, port, index, true);
  if (const registration* r = find(input, element, port, index)) {
    if (!r->type.is_null()) answer.first = r->type;
    if (!r->port_symbol.is_null()) answer.second = r->port_symbol;
  }
  m_port_answers.emplace(key, answer);
  return answer;
}

int PCC_TRANSLATOR::element_of_symbol(FPP_SYMBOL element) const {
  if (const auto kept = m_element_of.find(element); kept != m_element_of.end()) return kept->second;
  const int kind = [&] {
    // A module registers a handful of ports, each once: a short list.
    for (const registration& r : m_registrations) {
      host::work::count_list_nodes(1);
      if (symbol(r.element) == element) return r.element;
    }
    return element.is_null() ? DEV_ELEMENT_INVALID : dev_element_of_name(element.cname());
  }();
  m_element_of.emplace(element, kind);
  return kind;
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::iport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  const int kind = element_of_symbol(element);
  if (kind == DEV_ELEMENT_INVALID) return {element, iport_symbol(port, index)};
  return port_symbols(true, kind, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::oport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  const int kind = element_of_symbol(element);
  if (kind == DEV_ELEMENT_INVALID) return {element, oport_symbol(port, index)};
  return port_symbols(false, kind, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::iport_location_symbols(int element, int port, int index) const {
  return port_symbols(true, element, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::oport_location_symbols(int element, int port, int index) const {
  return port_symbols(false, element, port, index);
}

void PCC_TRANSLATOR::add(const registration& r) {
  // The latest registration of a port answers; the port keeps its first place in the list.
  const auto [it, added] = m_registration_of.try_emplace(port_key{r.input, r.element, r.port, r.index},
                                                         m_registrations.size());
  if (added) {
    m_registrations.push_back(r);
  } else {
    // A module made again registers the same symbols: nothing answers differently.
    if (m_registrations[it->second] == r) return;
    m_registrations[it->second] = r;
  }
  forget_answers();
}

void PCC_TRANSLATOR::forget_answers() {
  m_port_answers.clear();
  m_element_of.clear();
}

void PCC_TRANSLATOR::add_iport_symbols(int element, int port, FPP_SYMBOL type, FPP_SYMBOL port_symbol, int index) {
  add({true, element, port, type, port_symbol, index});
}

void PCC_TRANSLATOR::add_oport_symbols(int element, int port, FPP_SYMBOL type, FPP_SYMBOL port_symbol, int index) {
  add({false, element, port, type, port_symbol, index});
}

std::vector<PCC_TRANSLATOR::registration> PCC_TRANSLATOR::registrations() const { return m_registrations; }
void PCC_TRANSLATOR::add_element_symbol(int element, FPP_SYMBOL symbol) {
  m_element_symbols[element] = symbol;
  forget_answers();
}

void PCC_TRANSLATOR::add_oport_symbol(int port, int index, FPP_SYMBOL symbol) {
  m_oport_symbols[{port, index}] = symbol;
  forget_answers();
}

void PCC_TRANSLATOR::set_location_type_text(FPP_SYMBOL type, std::string text) {
  m_location_type_texts[type] = std::move(text);
}

std::string PCC_TRANSLATOR::location_type_text(FPP_SYMBOL type) const {
  if (auto it = m_location_type_texts.find(type); it != m_location_type_texts.end()) return it->second;
  return type.is_null() ? std::string() : std::string(type.cname());
}

void PCC_TRANSLATOR::clear_registrations() {
  m_registrations.clear();
  m_registration_of.clear();
  m_element_symbols.clear();
  m_oport_symbols.clear();
  m_location_type_texts.clear();
  forget_answers();
}

// ---- port rotation -------------------------------------------------------------------------

namespace {
// The ends of the list of live rotators, in creation order.
struct live_rotator_list {
  PCC_PORT_ROTATION_UTIL* first = nullptr;
  PCC_PORT_ROTATION_UTIL* last = nullptr;
};
live_rotator_list& live_rotators() {
  static live_rotator_list live;
  return live;
}
}  // namespace

PCC_PORT_ROTATION_UTIL::~PCC_PORT_ROTATION_UTIL() {
  live_rotator_list& live = live_rotators();
  (m_prev_live ? m_prev_live->m_next_live : live.first) = m_next_live;
  (m_next_live ? m_next_live->m_prev_live : live.last) = m_prev_live;
  host::work::count_list_nodes(1);
}

PCC_PORT_ROTATION_UTIL* PCC_PORT_ROTATION_UTIL::enlist(PCC_PORT_ROTATION_UTIL* rotator) {
  live_rotator_list& live = live_rotators();
  rotator->m_prev_live = live.last;
  (live.last ? live.last->m_next_live : live.first) = rotator;
  live.last = rotator;
  // The three placement hooks, once each.
  rotator->m_calls.reserve(3);
  return rotator;
}

std::vector<const PCC_PORT_ROTATION_UTIL*> PCC_PORT_ROTATION_UTIL::live() {
  std::vector<const PCC_PORT_ROTATION_UTIL*> out;
  for (const PCC_PORT_ROTATION_UTIL* r = live_rotators().first; r; r = r->m_next_live) out.push_back(r);
  return out;
}

std::string PCC_PORT_ROTATION_UTIL::text() const {
  std::string out = is_input() ? "input" : "output";
  for (std::size_t i = 0; i < m_ports.size();) {
    std::size_t j = i;
    while (j + 1 < m_ports.size() && m_ports[j + 1].first == m_ports[i].first &&
           m_ports[j + 1].second == m_ports[j].second + 1)
      ++j;
    out += fmt::format(" {}[{}", dsym_port_type_symbol(is_input(), m_ports[i].first).cname(), m_ports[i].second);
    if (j > i) out += fmt::format("..{}", m_ports[j].second);
    out += "]";
    i = j + 1;
  }
  out += " at";
  for (const FPP_LOCATION* site : m_sites) out += " " + (site ? site->name() : std::string("NULL"));
  return out;
}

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
  m_calls.emplace_back(success ? "on_legal_placement_done(true)" : "on_legal_placement_done(false)");
  return answer("on_legal_placement_done");
}

PCC_PORT_ROTATION_UTIL* PCC_PORT_ROTATION_UTIL::create_input_ports_rotator(AMM_ATOM_MOD_UTILITY& utility,
                                                                           std::vector<FPP_RR_NODE*> nodes,
                                                                           std::vector<FPP_LOCATION*> sites,
                                                                           std::vector<std::pair<int, int>> ports,
                                                                           PCC_INPUT_ROTATION_CALLBACK callback) {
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
  if (!atom) return false;
  auto name = [&](int counter) {
    return host::atom_param_name((std::string(prefix ? prefix : "") + std::to_string(counter) + (suffix ? suffix : "")).c_str());
  };
  const CDB_ATOM_PARAM_VALUE* value = atom->find_param(name(from));
  if (!value || std::find(kinds.begin(), kinds.end(), value->index()) == kinds.end()) return false;
  const CDB_ATOM_PARAM_VALUE copy = *value;
  atom->set_param(name(to), copy);
  return true;
}
constexpr std::size_t k_symbol = 0, k_number = 1, k_text = 2;
}  // namespace

bool PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix,
                                                       int from, int to) {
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

void PCC_PORT_ROTATION_UTIL::rotate_input(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection) {
  PCC_ASSERT(m_input_callback != nullptr);
  m_calls.emplace_back("rotate_input");
  m_input_callback(old_connection, new_connection);
}

void PCC_PORT_ROTATION_UTIL::rotate_output(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                           const AMM_CONNECTION& third_connection) {
  PCC_ASSERT(m_output_callback != nullptr);
  m_calls.emplace_back("rotate_output");
  m_output_callback(old_connection, new_connection, third_connection, m_table, m_rows, m_utility);
}

// ---- LUT masks of rotated output counters ---------------------------------------------------

void PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(AMM_ATOM_MOD_UTILITY&,
                                                                       PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& rotated,
                                                                       CDB_ATOM_NODE* iopll, void*, int from_index,
                                                                       int to_index, int family) {
  PCC_ASSERT(iopll != nullptr);
  rotated.emplace(iopll->get_id(), PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT{iopll->get_id(), from_index, to_index});
  host::log_call("PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(" +
                 std::to_string(iopll->get_id()) + ", " + std::to_string(from_index) + ", " +
                 std::to_string(to_index) + ", " + std::to_string(family) + ")");
}

// ---- the module base -----------------------------------------------------------------------

PCC_MODULE::PCC_MODULE() {
  const PERIPH_FLOW_ENV& env = PERIPH_FLOW_ENV::get();
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  m_family = device ? static_cast<int>(device->get_family_enum()) : 0;
  m_die_info = device ? &device->die_info() : nullptr;
  m_atom_netlist = env.netlist();
  m_route_info = env.route_info();
  m_place_info = env.place_info();
  m_pad_info = env.pad_info();
  m_block_hierarchy_info = env.place_info();
  m_location_constraints = &PERIPH_FLOW_ENV::get().location_constraints();
}

PCC_MODULE::~PCC_MODULE() = default;

int PCC_MODULE::id() const {
  const auto& modules = PCC_ENV::get().modules();
  auto it = std::find(modules.begin(), modules.end(), this);
  return it == modules.end() ? -1 : static_cast<int>(it - modules.begin());
}

bool PCC_MODULE::move(FPP_CELL*, FPP_LOCATION*) { return true; }
bool PCC_MODULE::can_likely_place(const FPP_CELL*, const FPP_LOCATION*) const { return true; }
bool PCC_MODULE::forward_check(const FPP_CELL*, const FPP_LOCATION*) { return true; }
bool PCC_MODULE::on_place(FPP_CELL*, FPP_LOCATION*) { return true; }
bool PCC_MODULE::on_unplace(FPP_CELL*, FPP_LOCATION*) { return true; }
FPP_CELL* PCC_MODULE::next_cell_to_place(const std::vector<FPP_CELL*>& candidates) {
  return candidates.empty() ? nullptr : candidates.front();
}
bool PCC_MODULE::sort_locations(const FPP_CELL*, std::vector<FPP_LOCATION*>&) { return true; }
bool PCC_MODULE::adjust_flexibility(const FPP_CELL*, int&) { return true; }
bool PCC_MODULE::adjust_flexibility(const FPP_LOCATION*, int&) { return true; }
bool PCC_MODULE::cell_extents(const FPP_CELL*, int& width, int& height) const {
  width = height = 1;
  return true;
}
std::string PCC_MODULE::guess_atom_name(const FPP_CELL* cell) const { return cell ? cell->name() : ""; }
std::string PCC_MODULE::clk_reg_cell_detailed_info(const FPP_CELL*) const { return ""; }
std::string PCC_MODULE::user_ip_name(const FPP_CELL*) const { return ""; }
std::string PCC_MODULE::user_name(const FPP_CELL* cell) const { return cell ? cell->user_cname(false) : ""; }
std::string PCC_MODULE::user_description(const FPP_CELL* cell) const { return cell ? cell->user_cname(true) : ""; }
std::string PCC_MODULE::user_location(const FPP_LOCATION* location) const { return location ? location->name() : ""; }
std::string PCC_MODULE::user_type(const FPP_CELL* cell) const { return cell ? cell->type().text() : ""; }
std::string PCC_MODULE::user_error_port_signal(const FPP_CELL*, FPP_SYMBOL port) const { return port.text(); }
void PCC_MODULE::user_error(const FPP_FAILED_CONSTRAINT&, FPP_MSG_OVERRIDE&) {}
bool PCC_MODULE::get_competing_signals_and_generate_report(const FPP_FAILED_CONSTRAINT&) { return false; }
void PCC_MODULE::set_device(FPP_DEVICE* device) { m_fpp_device = device; }
void PCC_MODULE::set_design(FPP_DESIGN* design) { m_fpp_design = design; }
bool PCC_MODULE::is_required() { return true; }
bool PCC_MODULE::create_device() { return true; }
bool PCC_MODULE::validate_device() { return true; }
bool PCC_MODULE::alter_device() { return true; }
bool PCC_MODULE::cleanup_device() { return true; }
bool PCC_MODULE::create_design() { return true; }
bool PCC_MODULE::validate_design() { return true; }
bool PCC_MODULE::alter_design() { return true; }
bool PCC_MODULE::cleanup_design() { return true; }
bool PCC_MODULE::netlist_read_assignments() { return true; }
bool PCC_MODULE::netlist_legalize_without_design() { return true; }
bool PCC_MODULE::netlist_legalize_with_design() { return true; }
bool PCC_MODULE::netlist_flush() { return true; }
bool PCC_MODULE::design_read_assignments() { return true; }
bool PCC_MODULE::pre_placement_legality_checks() { return true; }
bool PCC_MODULE::modify_placement() { return true; }
bool PCC_MODULE::post_process_legal_placement() { return true; }
bool PCC_MODULE::create_pr_rcf_for_global_signals() { return true; }
bool PCC_MODULE::publish_routing() { return true; }
bool PCC_MODULE::post_placement_annotation_op() { return true; }
bool PCC_MODULE::generate_post_placement_report() { return true; }
bool PCC_MODULE::auto_promote_io_std() { return true; }
bool PCC_MODULE::failed_placement_postop() { return true; }
bool PCC_MODULE::add_optional_constraints() { return true; }
bool PCC_MODULE::post_placement_convergence_operations() { return true; }
bool PCC_MODULE::post_core_clock_planning_op() { return true; }
bool PCC_MODULE::lock_placed_cells() { return true; }
bool PCC_MODULE::add_placer_hint(FPP_CELL*, FPP_LOCATION*) { return true; }
bool PCC_MODULE::clear_placer_hints() { return true; }

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom) {
  PCC_ASSERT(m_fpp_design != nullptr);
  PCC_ASSERT(atom != nullptr);
  return m_fpp_design->create_cell(type, atom->get_id(), atom->get_name());
}

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, const std::string& name) {
  PCC_ASSERT(m_fpp_design != nullptr);
  return m_fpp_design->create_cell(type, FPP_NO_PAYLOAD, name);
}

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom, FPP_CELL* parent) {
  PCC_ASSERT(parent != nullptr);
  FPP_CELL* cell = create_cell(type, atom);
  parent->add_child(cell);
  return cell;
}

FPP_CELL* PCC_MODULE::clone_cell(const FPP_CELL* cell) {
  PCC_ASSERT(m_fpp_design != nullptr);
  PCC_ASSERT(cell != nullptr);
  return m_fpp_design->create_cell(cell->type(), FPP_NO_PAYLOAD, cell->name() + "~clone");
}

bool PCC_MODULE::restrict_rotation(const FPP_CELL*, const FPP_CELL*) const { return true; }

FPP_SYMBOL PCC_MODULE::get_atom_symbol(const CDB_ATOM_NODE* atom) const {
  return atom ? PCC_TRANSLATOR::get().atom_type_symbol(atom->get_atom_type()) : FPP_NULL;
}

FPP_SYMBOL PCC_MODULE::dev_element_enum_to_symbol(int element) const { return PCC_TRANSLATOR::get().symbol(element); }

PCC_TRANSLATOR::symbol_pair PCC_MODULE::iport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  return PCC_TRANSLATOR::get().iport_enum_to_symbol(element, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_MODULE::oport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  return PCC_TRANSLATOR::get().oport_enum_to_symbol(element, port, index);
}

void PCC_MODULE::get_non_atom_cells(std::vector<FPP_CELL*>& out) const {
  if (!m_fpp_design) return;
  for (FPP_CELL* c : m_fpp_design->cells())
    if (c->payload() == FPP_NO_PAYLOAD) out.push_back(c);
}

int PCC_MODULE::get_gid_from_fpp_location(const FPP_LOCATION* location) {
  return location && location->payload() != FPP_NO_PAYLOAD ? static_cast<int>(location->payload())
                                                          : DEV_ILLEGAL_GLOBAL_ID;
}

FPP_LOCATION* PCC_MODULE::create_location(int gid) {
  if (!m_fpp_device || !m_place_info) return nullptr;
  const DEV_PLACE_BLOCK* block = m_place_info->place_block(gid);
  if (!block) return nullptr;
  const FPP_SYMBOL type = PCC_TRANSLATOR::get().symbol(block->element);
  if (type.is_null()) return nullptr;
  FPP_LOCATION* location = m_fpp_device->create_location(type, static_cast<unsigned>(gid), block->instance_name);
  location->set_xy(block->x, block->y);  // it stands where its block does
  return location;
}

FPP_LOCATION* PCC_MODULE::create_location_recursively(int gid) {
  FPP_LOCATION* location = create_location(gid);
  if (!location) return nullptr;
  for (int sub = m_place_info->first_sub_block(gid); sub != DEV_ILLEGAL_GLOBAL_ID;
       sub = m_place_info->next_sub_block(sub))
    if (FPP_LOCATION* child = create_location_recursively(sub)) location->add_child(child);
  return location;
}

std::vector<int> PCC_MODULE::get_iport_re_gid_from_block_gid(int block, int port) const {
  return m_place_info ? m_place_info->input_port_elements(block, port) : std::vector<int>{};
}

std::vector<int> PCC_MODULE::get_blk_output_re_gids(int block, int port) const {
  return m_place_info ? m_place_info->output_port_elements(block, port) : std::vector<int>{};
}

int PCC_MODULE::get_block_gid_from_re_gid(int re, int element) const {
  return m_place_info ? m_place_info->block_of_route_element(re, element) : DEV_ILLEGAL_GLOBAL_ID;
}

void PCC_MODULE::collect_res_in_fanin_by_port_type(int re, int kind, int depth, std::vector<int>& out,
                                                   int owner_element, int owner_port) const {
  if (!m_place_info) return;
  for (int gid : m_place_info->search_fanin(re, kind, depth, owner_element, owner_port)) out.push_back(gid);
}

void PCC_MODULE::collect_res_in_fanout_by_port_type(int re, int kind, int depth, std::vector<int>& out,
                                                    int owner_element, int owner_port) const {
  if (!m_place_info) return;
  for (int gid : m_place_info->search_fanout(re, kind, depth, owner_element, owner_port)) out.push_back(gid);
}

void PCC_MODULE::collect_res_in_fanout_by_type(int re, int kind, int depth, std::vector<int>& out) const {
  if (!m_place_info) return;
  for (int gid : m_place_info->search_fanout(re, kind, depth, DEV_ELEMENT_INVALID, -1)) out.push_back(gid);
}

FPP_LOCATION* PCC_MODULE::create_location_with_gid(FPP_SYMBOL type, unsigned gid) {
  if (!m_fpp_device) return nullptr;
  const DEV_PLACE_BLOCK* block = m_place_info ? m_place_info->place_block(static_cast<int>(gid)) : nullptr;
  return m_fpp_device->create_location(type, gid, block ? block->instance_name : "GID_" + std::to_string(gid));
}

unsigned PCC_MODULE::get_zipper_x_coordinate(unsigned y) const {
  return m_place_info ? static_cast<unsigned>(m_place_info->zipper_x(static_cast<int>(y))) : 0;
}

void PCC_MODULE::find_locs_from_fpp_rr_graph(std::vector<FPP_LOCATION*>& out, const FPP_LOCATION* start,
                                             FPP_SYMBOL out_port, FPP_SYMBOL type, FPP_SYMBOL entry_port) const {
  FPP_RR_NODE* first = start ? start->rr_node(out_port) : nullptr;
  if (!first) return;
  host::small_id_set<const FPP_RR_NODE*> seen(first);
  host::small_id_set<const FPP_LOCATION*> found;
  // Two levels reused by turns; a level is a few nodes, held in place.
  boost::container::small_vector<FPP_RR_NODE*, 16> levels[2] = {{first}, {}};
  for (int at = 0; !levels[at].empty(); at ^= 1) {
    auto& next = levels[at ^ 1];
    next.clear();
    for (const FPP_RR_NODE* node : levels[at])
      for (FPP_RR_NODE* to : node->fanouts()) {
        if (!seen.insert(to)) continue;
        if (to->location()->type() == type && to->name() == entry_port) {
          if (found.insert(to->location())) out.push_back(to->location());
          continue;
        }
        next.push_back(to);
      }
  }
}

CDB_ATOM_NODE* PCC_MODULE::get_atom_from_fpp_cell(const FPP_CELL* cell) const {
  if (!cell || cell->payload() == FPP_NO_PAYLOAD || !m_atom_netlist) return nullptr;
  return m_atom_netlist->find_atom(cell->payload());
}

std::string PCC_MODULE::get_atom_name(const CDB_ATOM_NODE* atom) const { return atom ? atom->get_name() : ""; }

int PCC_MODULE::get_num_connections_to_res_in_fanin(const FPP_RR_NODE* node, int kind, int depth) const {
  const int re = PCC::gid_from_rr_node(node);
  if (!m_place_info || re == DEV_ILLEGAL_GLOBAL_ID) return 0;
  return static_cast<int>(m_place_info->search_fanin(re, kind, depth, DEV_ELEMENT_INVALID, -1).size());
}

int PCC::gid_from_rr_node(const FPP_RR_NODE* node) {
  return node && node->payload() != FPP_NO_PAYLOAD ? static_cast<int>(node->payload()) : DEV_ILLEGAL_GLOBAL_ID;
}

// ---- merge groups ----------------------------------------------------------------------------

CUT_TORRENTV_PLL_MERGE_LEGALITY::~CUT_TORRENTV_PLL_MERGE_LEGALITY() = default;

namespace {
// What the stand-in's merge rule compares: two atoms may merge exactly when both have a
// key and the keys are equal. None for an atom that merges with nothing.
struct merge_key {
  const CDB_ATOM_NODE* refclk0_driver;
  const CDB_ATOM_NODE* atom;  // whose parameters are compared
  std::size_t hash;           // of both, so that only keys of equal hash are compared
};

std::size_t merge_hash(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* atom) {
  std::size_t h = std::hash<const void*>{}(driver);
  for (const auto& [name, value] : atom->get_params()) {
    h = host::hash_combine(h, name.get_handle());
    h = host::hash_combine(
        h, std::visit([](const auto& v) -> std::size_t { return std::hash<std::decay_t<decltype(v)>>{}(v); }, value));
  }
  return h;
}

std::optional<merge_key> key_of(const CDB_ATOM_NODE* atom) {
  if (!cdb_is_iopll(atom)) return std::nullopt;
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(3164), 0);
  const CDB_ATOM_NODE* driver = term && term->get_driver() ? term->get_driver()->get_atom() : nullptr;
  return merge_key{driver, atom, merge_hash(driver, atom)};
}

bool same_key(const merge_key& a, const merge_key& b) {
  return a.hash == b.hash && a.refclk0_driver == b.refclk0_driver && a.atom->get_params() == b.atom->get_params();
}

struct merge_key_hash {
  std::size_t operator()(const merge_key& key) const noexcept { return key.hash; }
};
// A key met in the hash's bucket is a merge check only when its hash is the same.
struct merge_key_equal {
  bool operator()(const merge_key& a, const merge_key& b) const {
    if (a.hash != b.hash) return false;
    host::work::count_merge_check();
    return same_key(a, b);
  }
};
}  // namespace

bool CUT_TORRENTV_PLL_MERGE_LEGALITY::can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  host::work::count_merge_check();
  const std::optional<merge_key> key_a = key_of(a);
  const std::optional<merge_key> key_b = key_a ? key_of(b) : std::nullopt;
  return key_b && same_key(*key_a, *key_b);
}

namespace {
bool atom_of_element(const CDB_ATOM_NODE* atom, int element) {
  switch (element) {
    case DEV_ELEMENT_IOPLL: return cdb_is_iopll(atom);
    case DEV_ELEMENT_REFCLK_INPUT: return cdb_is_refclk_input(atom);
    case DEV_ELEMENT_LOGICAL_PLL: return cdb_is_logical_pll(atom);
    default: return false;
  }
}

void pcc_debug_line(const std::string& text) { msg_local_vdebug_no_checking_impl("PCC", "%s", text.c_str()); }
}  // namespace

PCC_MERGE_ATOM_GROUPS::PCC_MERGE_ATOM_GROUPS(const char* name, const CUT_TORRENTV_PLL_MERGE_LEGALITY* checker,
                                             std::vector<int> elements)
    : m_name(name ? name : ""), m_checker(checker), m_elements(std::move(elements)) {
  PCC_ASSERT(m_checker != nullptr);
}

void PCC_MERGE_ATOM_GROUPS::add_atoms_from_design(const CDB_ATOM_NETLIST* netlist) {
  if (!netlist) return;
  // The stand-in's rule is an equivalence: an atom's first fitting group is the group of
  // its key, and an atom without a key fits none. Another checker is asked member by member.
  const bool by_key = typeid(*m_checker) == typeid(CUT_TORRENTV_PLL_MERGE_LEGALITY);
  std::unordered_map<merge_key, unsigned, merge_key_hash, merge_key_equal> group_of_key;
  if (by_key)
    for (std::size_t g = 0; g < m_groups.size(); ++g)
      if (const std::optional<merge_key> key = key_of(m_groups[g].front()))
        group_of_key.emplace(*key, static_cast<unsigned>(g));
  host::for_each_design_atom(netlist, [&](CDB_ATOM_NODE* atom) {
    const bool wanted =
        std::any_of(m_elements.begin(), m_elements.end(), [&](int e) { return atom_of_element(atom, e); });
    if (!wanted || group_of(atom->get_id()) != FPP_NO_MERGE_GROUP) return;
    auto group = static_cast<unsigned>(m_groups.size());
    if (by_key) {
      if (const std::optional<merge_key> key = key_of(atom)) group = group_of_key.emplace(*key, group).first->second;
    } else {
      auto fits = [&](const std::vector<CDB_ATOM_NODE*>& members) {
        return std::all_of(members.begin(), members.end(),
                           [&](const CDB_ATOM_NODE* m) { return m_checker->can_merge(m, atom); });
      };
      group = static_cast<unsigned>(std::find_if(m_groups.begin(), m_groups.end(), fits) - m_groups.begin());
    }
    if (group == m_groups.size()) m_groups.emplace_back();
    m_groups[group].push_back(atom);
    m_group_of.emplace(atom->get_id(), group);
  });
}

unsigned PCC_MERGE_ATOM_GROUPS::group_of(unsigned atom_id) const {
  const auto it = m_group_of.find(atom_id);
  return it == m_group_of.end() ? FPP_NO_MERGE_GROUP : it->second;
}

void PCC_MERGE_ATOM_GROUPS::add_requirement(FPP_CELL* cell, bool) {
  PCC_ASSERT(cell != nullptr);
  cell->set_merge_group(cell->payload() == FPP_NO_PAYLOAD ? FPP_NO_MERGE_GROUP : group_of(cell->payload()));
}

void PCC_MERGE_ATOM_GROUPS::print_debug_msgs() const {
  pcc_debug_line("Merge groups " + m_name + ": " + std::to_string(m_groups.size()));
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    std::string line = "  group " + std::to_string(g) + ":";
    for (const CDB_ATOM_NODE* atom : m_groups[g]) line += " " + atom->get_name();
    pcc_debug_line(line);
  }
}

// ---- the registry ----------------------------------------------------------------------------

PCC_ENV& PCC_ENV::get() {
  static auto& env = *new PCC_ENV;
  return env;
}

void PCC_ENV::register_module(PCC_MODULE* module) {
  PCC_ASSERT(module != nullptr);
  PCC_ASSERT(std::find(m_modules.begin(), m_modules.end(), module) == m_modules.end());
  m_modules.push_back(module);
}

void PCC_ENV::clear_modules() {
  // A module's destructor may look the registry up; empty it first.
  std::vector<PCC_MODULE*> modules;
  modules.swap(m_modules);
  for (PCC_MODULE* m : modules) delete m;
  m_operation_log.clear();
}

std::vector<PCC_MODULE*> PCC_ENV::required_modules() const {
  std::vector<PCC_MODULE*> required;
  for (PCC_MODULE* m : m_modules)
    if (m->is_required()) required.push_back(m);
  return required;
}

bool PCC_ENV::run_operation(const std::vector<PCC_MODULE*>& modules, const char* name, bool (PCC_MODULE::*call)()) {
  for (PCC_MODULE* m : modules) {
    m_operation_log.push_back(m->name() + "::" + name);
    if (!(m->*call)()) return false;
  }
  return true;
}

bool PCC_ENV::run_netlist_operations() {
  const std::vector<PCC_MODULE*> required = required_modules();
  return run_operation(required, "netlist_read_assignments", &PCC_MODULE::netlist_read_assignments) &&
         run_operation(required, "netlist_legalize_without_design", &PCC_MODULE::netlist_legalize_without_design);
}

bool PCC_ENV::run_model_operations(FPP_DEVICE& device, FPP_DESIGN& design) {
  const std::vector<PCC_MODULE*> required = required_modules();
  for (PCC_MODULE* m : required) {
    m->set_device(&device);
    m->set_design(&design);
  }
  return run_operation(required, "create_device", &PCC_MODULE::create_device) &&
         run_operation(required, "alter_device", &PCC_MODULE::alter_device) &&
         run_operation(required, "create_design", &PCC_MODULE::create_design) &&
         run_operation(required, "alter_design", &PCC_MODULE::alter_design);
}

bool PCC_ENV::run_post_placement() {
  return run_operation(required_modules(), "post_process_legal_placement", &PCC_MODULE::post_process_legal_placement);
}

// ---- merging -------------------------------------------------------------------------------

void PCC_LOGDB_MERGE_LOG::add_merge(const std::string& element_name, const std::string& absorbed,
                                    const std::string& surviving) {
  LOGDB_ENTRY entry{LOGDB_KIND_MERGE, element_name, absorbed, surviving};
  if (LOGDB_DATABASE* db = LOGDB_DATABASE::get_database()) db->add_entry(entry);
  m_entries.push_back(std::move(entry));
}

int PCC_MODULE::merge_atoms_with_custom_checker(FPP_SYMBOL location_type, const CUT_TORRENTV_PLL_MERGE_LEGALITY* checker,
                                                PCC_LOGDB_MERGE_LOG* log, void*, bool) {
  PCC_ASSERT(m_fpp_device != nullptr);
  PCC_ASSERT(m_fpp_design != nullptr);
  const CUT_TORRENTV_PLL_MERGE_LEGALITY default_checker;
  if (!checker) checker = &default_checker;
  int absorbed = 0;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(location_type)) {
    const int element = m_place_info ? m_place_info->element_of(static_cast<int>(location->payload())) : DEV_ELEMENT_INVALID;
    const DEV_ELEMENT_DESC* desc = DEV_ELEMENT_DESC::get(element);
    const std::string element_name = desc ? desc->get_string_data(2) : location_type.text();
    std::vector<CDB_ATOM_NODE*> survivors;
    const std::vector<FPP_CELL*> cells = location->cells();  // absorbed cells leave the location
    for (FPP_CELL* cell : cells) {
      CDB_ATOM_NODE* atom = m_atom_netlist ? m_atom_netlist->find_atom(cell->payload()) : nullptr;
      if (!atom) continue;
      auto survivor = std::find_if(survivors.begin(), survivors.end(),
                                   [&](const CDB_ATOM_NODE* s) { return checker->can_merge(s, atom); });
      if (survivor == survivors.end()) {
        survivors.push_back(atom);
        continue;
      }
      std::vector<std::pair<int, int>> outputs;
      for (const CDB_ATOM_OTERM* term : atom->oterms())
        if (term->has_raw_fanout()) outputs.emplace_back(term->get_port_type(), term->get_port_index());
      for (const auto& [port, index] : outputs) m_atom_mod_utility.move_oterm(atom, port, index, *survivor, port, index, 0);
      const std::string absorbed_name = atom->get_name();
      m_atom_mod_utility.remove_atom(atom, 0, 0);
      m_fpp_design->place(cell, nullptr);
      if (log) log->add_merge(element_name, absorbed_name, (*survivor)->get_name());
      ++absorbed;
    }
  }
  return absorbed;
}

// ---- device models of the sibling modules ------------------------------------------------------

namespace {
std::map<std::string, host::periph::sibling_device_model>& sibling_models() {
  static auto& models = *new std::map<std::string, host::periph::sibling_device_model>;
  return models;
}
}  // namespace

void host::periph::set_sibling_device_model(const std::string& module, sibling_device_model model) {
  sibling_models()[module] = std::move(model);
}

const host::periph::sibling_device_model* host::periph::find_sibling_device_model(const std::string& module) {
  const auto it = sibling_models().find(module);
  return it == sibling_models().end() ? nullptr : &it->second;
}

void host::periph::clear_sibling_device_models() { sibling_models().clear(); }

// ---- simple routing-element paths --------------------------------------------------------------

namespace {
std::vector<std::vector<std::vector<int>>>& extracted() {
  static auto& lists = *new std::vector<std::vector<std::vector<int>>>;
  return lists;
}
}  // namespace

void PCC::extract_simple_re_paths(const std::vector<std::vector<int>>& paths, const DEV_DIE_INFO*) {
  extracted().push_back(paths);
  host::log_call("PCC::extract_simple_re_paths(" + std::to_string(paths.size()) + " paths)");
}

const std::vector<std::vector<std::vector<int>>>& host::periph::extracted_re_paths() { return extracted(); }
void host::periph::clear_extracted_re_paths() { extracted().clear(); }
