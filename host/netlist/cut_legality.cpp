/*
 * Implements the legality rule classes and the plugin framework that runs them. Each rule's
 * process() calls its subclass check(); on failure it records the subclass describe() text on the
 * shared CUT_ATOM_LEGALITY and posts any messages. The output-port rules share destinations() and
 * an optional total fan-out cap from their common base. Plugins and the last run's verdicts live
 * in one process-wide store guarded by a mutex. run() takes a snapshot of the registrations, walks
 * every atom (black-box children included), and gives each serving plugin a fresh
 * CUT_ATOM_LEGALITY per atom.
 */
#include "host/netlist/cut_legality.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/runtime/call_log.h"
#include "host/runtime/msg.h"

namespace {
// The input terms of the port within the index range, in slot order.
std::vector<const CDB_ATOM_ITERM*> terms_in_range(const CDB_ATOM_NODE* atom, int port, int first, int last) {
  // A null atom yields no terms, and null entries are skipped. Both bounds are inclusive, so first
  // 0 and last 3 keep indices 0, 1, 2 and 3.
  std::vector<const CDB_ATOM_ITERM*> out;
  if (!atom) return out;
  for (const CDB_ATOM_ITERM* term : atom->iterms())
    if (term && term->get_port_type() == port && term->get_port_index() >= first && term->get_port_index() <= last)
      out.push_back(term);
  return out;
}
}  // namespace

// Nothing sets m_legal back to true, so one failed rule makes the whole verdict illegal; failures
// stay in processing order.
void CUT_ATOM_LEGALITY::note_failure(std::string rule) {
  m_legal = false;
  m_failures.push_back(std::move(rule));
}

CUT_ATOM_LEGALITY_RULE::CUT_ATOM_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom)
    : m_legality(legality), m_atom(atom) {}

CUT_ATOM_LEGALITY_RULE::~CUT_ATOM_LEGALITY_RULE() = default;

// The unique_ptr deletes any message set earlier, so the last call wins for each slot.
void CUT_ATOM_LEGALITY_RULE::add_sub_msg_for_display_if_necessary(MSG_POST* msg) { m_msg.reset(msg); }
void CUT_ATOM_LEGALITY_RULE::set_override_msg(MSG_POST* msg) { m_override.reset(msg); }

// A passing rule posts nothing, and its messages are deleted with the rule. On failure the display
// message is released into the override, which then owns it, so only the override is posted. With
// a null legality the messages are still posted but nothing is recorded.
bool CUT_ATOM_LEGALITY_RULE::process() {
  if (check()) return true;
  if (m_legality) m_legality->note_failure(describe());
  if (m_override) {
    if (m_msg) m_override->add_msg(m_msg.release());
    m_override->post();
  } else if (m_msg) {
    m_msg->post();
  }
  return false;
}

CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE::CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int time_param, int time_unit, const BIG_TIME& minimum,
    const BIG_TIME& maximum)
    : CUT_ATOM_LEGALITY_RULE(legality, atom), m_param(time_param), m_unit(time_unit), m_min(minimum), m_max(maximum) {}

// When the atom has no such time parameter, get_time_data fails and the rule passes. Otherwise
// only counts are compared, inclusively: with bounds 600000000 and 1600000000, a count of
// 1600000000 passes and 1600000001 fails.
bool CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE::check() const {
  BIG_TIME value;
  if (!cga_current_interface()->get_time_data(atom(), m_param, &value)) return true;
  const auto count = value.count();
  return count >= m_min.count() && count <= m_max.count();
}

std::string CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE::describe() const {
  return fmt::format("TIME_PARAM_VALUE({}, {}, {})", m_param, m_min.count(), m_max.count());
}

CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE::CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int first_index, int last_index, int)
    : CUT_ATOM_LEGALITY_RULE(legality, atom), m_port(port), m_first(first_index), m_last(last_index) {}

// An empty range fails, because the port must exist in that range. Every term in the range needs a
// source in traversal mode 1; a single undriven index fails the rule.
bool CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE::check() const {
  const auto terms = terms_in_range(atom(), m_port, m_first, m_last);
  if (terms.empty()) return false;
  for (const CDB_ATOM_ITERM* term : terms)
    if (!term->get_source(1)) return false;
  return true;
}

std::string CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE::describe() const {
  return fmt::format("IPORT_MUST_BE_DRIVEN({}[{}..{}])", m_port, m_first, m_last);
}

CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE::CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int source_basic_type, int source_port, int, int,
    int first_index, int last_index, int)
    : CUT_ATOM_LEGALITY_RULE(legality, atom),
      m_port(port),
      m_basic_type(source_basic_type),
      m_source_port(source_port),
      m_first(first_index),
      m_last(last_index) {}

bool CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE::check() const {
  const auto terms = terms_in_range(atom(), m_port, m_first, m_last);
  if (terms.empty()) return false;
  // The numbered basic type is turned into a KSYM once, so each term's source atom can be compared
  // by symbol.
  const KSYM basic_type = cdb_basic_type_of_number(m_basic_type);
  for (const CDB_ATOM_ITERM* term : terms) {
    const CDB_ATOM_OTERM* source = term->get_source(1);
    // Every term must match both the output kind and the basic type of its driver. Any undriven or
    // wrongly driven term fails the whole rule.
    if (!source || source->get_port_type() != m_source_port || source->get_atom()->get_basic_type() != basic_type)
      return false;
  }
  return true;
}

std::string CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE::describe() const {
  return fmt::format("IPORT_MUST_BE_DRIVEN_BY({}[{}..{}], {}:{})", m_port, m_first, m_last, m_basic_type,
                     m_source_port);
}

CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int, int)
    : CUT_ATOM_LEGALITY_RULE(legality, atom), m_port(port) {}

void CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::add_legal_source(int basic_type, int source_port,
                                                                         int first_index, int last_index) {
  m_sources.push_back({basic_type, source_port, first_index, last_index});
}

bool CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::check() const {
  // The range 0..65535 takes every index of the port. A port with no terms, or with only undriven
  // terms, passes.
  for (const CDB_ATOM_ITERM* term : terms_in_range(atom(), m_port, 0, 65535)) {
    const CDB_ATOM_OTERM* source = term->get_source(1);
    if (!source) continue;
    bool legal = false;
    // A source is legal when any listed entry matches its basic type number, output kind and index
    // range. With no entries added, any driven term fails.
    for (const auto& s : m_sources)
      legal = legal || (cdb_basic_type_number(source->get_atom()->get_basic_type()) == s.basic_type && source->get_port_type() == s.port &&
                        source->get_port_index() >= s.first && source->get_port_index() <= s.last);
    if (!legal) return false;
  }
  return true;
}

std::string CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::describe() const {
  return fmt::format("CAN_BE_DRIVEN_BY_COMPOSITE({})", m_port);
}

CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE::CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality,
                                                                                 const CDB_ATOM_NODE* atom, int)
    : CUT_ATOM_LEGALITY_RULE(legality, atom) {}

bool CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE::check() const {
  // A null atom fails. The loop passes on the first output term that has fan-out in mode 1, so all
  // outputs are looked at together.
  if (!atom()) return false;
  for (const CDB_ATOM_OTERM* term : atom()->oterms())
    if (term && term->has_fanout(1)) return true;
  return false;
}

std::string CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE::describe() const { return "MUST_HAVE_FANOUT"; }

CUT_ATOM_OPORT_LEGALITY_RULE::CUT_ATOM_OPORT_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom,
                                                           int port, int first_index, int last_index)
    : CUT_ATOM_LEGALITY_RULE(legality, atom), m_port(port), m_first(first_index), m_last(last_index) {}

// Only output terms of m_port within [m_first, m_last] contribute. Their fan-out input terms are
// appended term by term, so the result is the total fan-out of the range.
std::vector<const CDB_ATOM_ITERM*> CUT_ATOM_OPORT_LEGALITY_RULE::destinations() const {
  std::vector<const CDB_ATOM_ITERM*> out;
  if (!atom()) return out;
  for (const CDB_ATOM_OTERM* term : atom()->oterms()) {
    if (!term || term->get_port_type() != m_port || term->get_port_index() < m_first ||
        term->get_port_index() > m_last)
      continue;
    for (const CDB_ATOM_ITERM* d : term->get_fanout_iterms(1)) out.push_back(d);
  }
  return out;
}

bool CUT_ATOM_OPORT_LEGALITY_RULE::fanout_within_maximum() const {
  // The default of -1 means no cap. A cap of 2 with three destinations fails, and a cap of 0
  // allows no destinations.
  return m_max_fanout < 0 || destinations().size() <= static_cast<std::size_t>(m_max_fanout);
}

CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE::CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int destination_basic_type,
    int destination_port, int, int first_index, int last_index)
    : CUT_ATOM_OPORT_LEGALITY_RULE(legality, atom, port, first_index, last_index),
      m_basic_type(destination_basic_type),
      m_destination_port(destination_port) {}

bool CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE::check() const {
  // Destinations are checked first and the cap last. An output with no destinations passes
  // whenever the cap is not exceeded.
  for (const CDB_ATOM_ITERM* d : destinations())
    if (d->get_port_type() != m_destination_port ||
        cdb_basic_type_number(d->get_atom()->get_basic_type()) != m_basic_type)
      return false;
  return fanout_within_maximum();
}

std::string CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE::describe() const {
  return fmt::format("OPORT_CAN_ONLY_DRIVE({}, {}:{})", port(), m_basic_type, m_destination_port);
}

CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE::CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int, int first_index, int last_index)
    : CUT_ATOM_OPORT_LEGALITY_RULE(legality, atom, port, first_index, last_index) {}

void CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE::add_legal_destination(int basic_type,
                                                                                  int destination_port) {
  m_destinations.emplace_back(basic_type, destination_port);
}

bool CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE::check() const {
  for (const CDB_ATOM_ITERM* d : destinations()) {
    // The (basic type number, input kind) pair must equal a listed pair exactly. An empty list
    // therefore fails as soon as there is any destination.
    const std::pair<int, int> kind{cdb_basic_type_number(d->get_atom()->get_basic_type()), d->get_port_type()};
    if (std::find(m_destinations.begin(), m_destinations.end(), kind) == m_destinations.end()) return false;
  }
  return fanout_within_maximum();
}

std::string CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE::describe() const {
  return fmt::format("OPORT_CAN_ONLY_DRIVE_COMPOSITE({})", port());
}

CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE::CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int, int first_index, int last_index)
    : CUT_ATOM_OPORT_LEGALITY_RULE(legality, atom, port, first_index, last_index) {}

// Any destination fails. The fan-out cap plays no part here.
bool CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE::check() const { return destinations().empty(); }

std::string CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE::describe() const {
  return fmt::format("OPORT_MUST_NOT_BE_CONNECTED({})", port());
}

// ---- the framework ----
CUT_ATOM_LEGALITY_PLUGIN::~CUT_ATOM_LEGALITY_PLUGIN() = default;

namespace {
// Owns the plugins through unique_ptr in registration order, and holds only the verdicts of the
// latest run().
struct framework {
  std::mutex mutex;
  std::vector<std::unique_ptr<CUT_ATOM_LEGALITY_PLUGIN>> plugins;
  std::vector<host::legality::verdict> verdicts;
};
framework& store() {
  // Built on first use and never destroyed, so it stays usable while other statics are torn down.
  static auto& f = *new framework;
  return f;
}
}  // namespace

void CUT_ATOM_LEGALITY::add_plugin(CUT_ATOM_LEGALITY_PLUGIN* plugin) {
  // A null plugin is ignored and is not logged.
  if (!plugin) return;
  auto& f = store();
  std::lock_guard l(f.mutex);
  // Ownership passes to the store here. The caller must not delete the plugin afterwards.
  f.plugins.emplace_back(plugin);
  host::log_call(fmt::format("CUT_ATOM_LEGALITY::add_plugin({} types)", plugin->served_type_count()));
}

namespace host::legality {
// Copies each plugin's served types into a vector under the lock. The plugin pointers remain owned
// by the store and stay valid only until reset().
std::vector<registration> registered() {
  auto& f = store();
  std::lock_guard l(f.mutex);
  std::vector<registration> out;
  for (const auto& p : f.plugins) {
    registration r{p.get(), {}};
    for (int i = 0; i < p->served_type_count(); ++i) r.atom_types.push_back(p->served_types()[i]);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {
// The atoms of a netlist in list order, a black box's child netlist after the box.
void collect_atoms(const CDB_ATOM_NETLIST& netlist, std::vector<CDB_ATOM_NODE*>& out) {
  // Depth first: a black box is listed before the atoms of its child netlist, which come before
  // the box's next sibling.
  for (CDB_ATOM_NODE* atom : netlist.get_atoms()) {
    out.push_back(atom);
    if (const CDB_ATOM_BLACKBOX* box = atom->as_blackbox(); box && box->get_child_netlist())
      collect_atoms(*box->get_child_netlist(), out);
  }
}
}  // namespace

std::vector<verdict> run(CDB_ATOM_NETLIST& design) {
  // The lock is held only while taking this snapshot and while storing the result, so plugin code
  // runs unlocked. Plugins added during a run are used only from the next run.
  const auto plugins = registered();
  std::vector<verdict> out;
  std::vector<CDB_ATOM_NODE*> atoms;
  collect_atoms(design, atoms);
  for (CDB_ATOM_NODE* atom : atoms) {
    const int type = cdb_atom_type_number(atom);
    for (const registration& r : plugins) {
      // Atoms with a negative type number are skipped by every plugin. Each matching plugin adds
      // its own verdict, so an atom served by two plugins gets two verdicts.
      if (type < 0 || std::find(r.atom_types.begin(), r.atom_types.end(), type) == r.atom_types.end()) continue;
      CUT_ATOM_LEGALITY legality;
      const bool legal = r.plugin->check_atom(&legality, atom);
      out.push_back({atom->get_string_hpath(), type, legal, legality.failures()});
    }
  }
  auto& f = store();
  std::lock_guard l(f.mutex);
  // Replaces the stored verdicts wholesale, even with an empty list.
  f.verdicts = out;
  return out;
}

std::vector<verdict> runs() {
  auto& f = store();
  std::lock_guard l(f.mutex);
  return f.verdicts;
}

void reset() {
  // The plugins are swapped out under the lock and destroyed when this local vector goes out of
  // scope. That happens after the lock is released, so their destructors run outside the lock.
  std::vector<std::unique_ptr<CUT_ATOM_LEGALITY_PLUGIN>> plugins;
  {
    auto& f = store();
    std::lock_guard l(f.mutex);
    plugins.swap(f.plugins);
    f.verdicts.clear();
  }
}
}  // namespace host::legality
