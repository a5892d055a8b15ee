/*
 * Implements the atom netlist. Input terms hang in a doubly linked fan-out list owned by their
 * driving output term. Hierarchy boundaries pair an input term on one side of a black box with the
 * output term that continues it. Every atom is owned by the top netlist's id table, and each
 * netlist lists and names its own atoms. Traversal codes other than 0 and 3 follow those
 * boundaries both when walking fan-out and when looking up a source. Visited marks compare a
 * per-term byte with the netlist's current mark byte. The builders at the end create terms on
 * demand and store parameters under parameter-namespace symbols.
 */
#include "host/netlist/cdb_atom.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "host/runtime/id_hash.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"

// Misuse of the netlist's own edits is the atom netlist library's internal error.
#define CDB_CHECK(cond, text) \
  do { if (!(cond)) ::MSG_INTERNAL_ERROR::report((text), "CDB", __FILE__, __LINE__); } while (0)

// ---- terms ------------------------------------------------------------------------
KSYM CDB_ATOM_ITERM::get_port_symbol() const {
  return dsym_enum_to_symbol<DB_INPUT_PORT_TYPE>(m_type);
}

void CDB_ATOM_ITERM::disconnect() {
  // Leaves the driver's fan-out list and drops any constant tie, so the term ends up floating.
  if (m_driver) m_driver->unlink(this);
  m_constant = false;
  m_level = false;
}

void CDB_ATOM_ITERM::tie_to_constant(bool level) {
  // Disconnecting first keeps a term from being both driven and tied to a constant.
  disconnect();
  m_constant = true;
  m_level = level;
}

bool CDB_ATOM_ITERM::is_vcc_or_gnd() const {
  if (m_constant) return true;
  // An undriven, untied term yields an invalid symbol and so answers false.
  const KSYM kind = m_driver ? m_driver->get_atom()->get_basic_type() : KSYM();
  return kind.is_valid() &&
         (kind == KSYM::get(ksym_ns::ATOM_BASIC_TYPE, "VCC") || kind == KSYM::get(ksym_ns::ATOM_BASIC_TYPE, "GND"));
}

bool CDB_ATOM_ITERM::is_marked() const {
  // Marks become stale together when clear_marks advances the netlist's byte, without touching any
  // term.
  return m_mark == m_atom->get_parent_netlist()->get_mark_byte();
}

void CDB_ATOM_ITERM::mark() { m_mark = m_atom->get_parent_netlist()->get_mark_byte(); }

CDB_ATOM_ITERM* CDB_ATOM_ITERM::get_next_fanout(const CDB_ATOM_ITERM* term, int traversal) {
  (void)traversal;
  // The traversal code is ignored; this follows the raw linked list within one netlist.
  return term ? term->m_next_fanout : nullptr;
}

namespace {
// Traversals 0 and 3 stay inside one netlist; every other code follows boundaries.
bool crosses_hierarchy(int traversal) { return traversal != 0 && traversal != 3; }

// Depth-first over the fan-out, a boundary term replaced by the fan-out of the term that
// continues it; an output term already open on the way down is not entered again.
void collect_fanout(const CDB_ATOM_OTERM* oterm, int traversal, std::vector<const CDB_ATOM_OTERM*>& open,
                    std::vector<CDB_ATOM_ITERM*>& out) {
  // open holds only the output terms on the current path, so a boundary cycle stops, but an output
  // term reached by two separate paths is walked twice.
  open.push_back(oterm);
  for (CDB_ATOM_ITERM* term : oterm->raw_iterm_fanout()) {
    const CDB_ATOM_OTERM* other = crosses_hierarchy(traversal) ? cdb_hier_get_equivalent_oterm(term) : nullptr;
    // A boundary whose continuation has no fan-out, or is already open, is not entered and falls
    // through to be kept or skipped as a leaf.
    if (other && other->has_raw_fanout() && std::find(open.begin(), open.end(), other) == open.end()) {
      collect_fanout(other, traversal, open, out);
      continue;
    }
    // Traversal 1 drops such unexpanded boundary terms; other crossing codes keep them as
    // endpoints.
    if (traversal == 1 && cdb_hier_get_equivalent_oterm(term)) continue;
    out.push_back(term);
  }
  open.pop_back();
}
}  // namespace

CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(int traversal) const {
  CDB_ATOM_OTERM* source = m_driver;
  // Traversals 0 and 3 answer the immediate driver, even a boundary output.
  if (!crosses_hierarchy(traversal)) return source;
  // A loop through feed-through boxes has no source.
  std::unordered_set<const CDB_ATOM_OTERM*> seen;
  // m_equivalent_of is the input term this output continues, so each step moves to that input's
  // driver. If A continues an input driven by B and B continues one driven by A, the walk meets A
  // again and answers null.
  while (source && source->m_equivalent_of) {
    if (!seen.insert(source).second) return nullptr;
    source = source->m_equivalent_of->m_driver;
  }
  return source;
}

// Builds the whole fan-out list just to test for emptiness, so the cost grows with fan-out size.
bool CDB_ATOM_OTERM::has_fanout(int traversal) const { return !get_fanout_iterms(traversal).empty(); }

std::vector<CDB_ATOM_ITERM*> CDB_ATOM_OTERM::get_fanout_iterms(int traversal) const {
  std::vector<CDB_ATOM_ITERM*> out;
  std::vector<const CDB_ATOM_OTERM*> open;
  collect_fanout(this, traversal, open, out);
  return out;
}

std::string CDB_ATOM_OTERM::get_string_hpath() const {
  // An atom at path "b|a" with port index 2 gives "b|a|" followed by the port symbol name and
  // "[2]".
  return m_atom->get_string_hpath() + "|" + get_port_symbol().cname() + "[" + std::to_string(m_index) + "]";
}

KSYM CDB_ATOM_OTERM::get_port_symbol() const {
  return dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(m_type);
}

void CDB_ATOM_OTERM::connect(CDB_ATOM_ITERM* term) {
  CDB_CHECK(term != nullptr, "connect: null input term");
  // An input term has at most one driver; reconnect only after disconnect.
  CDB_CHECK(term->m_driver == nullptr, "connect: input term is already driven");
  term->m_constant = false;
  term->m_level = false;
  term->m_driver = this;
  // Appends at the tail in constant time, so the fan-out list keeps connection order.
  term->m_prev_fanout = m_last;
  term->m_next_fanout = nullptr;
  (m_last ? m_last->m_next_fanout : m_first) = term;
  m_last = term;
  ++m_fanout_count;
}

void CDB_ATOM_OTERM::disconnect_all() {
  while (m_first) unlink(m_first);
}

// Splices the term out of the list, fixing the head and tail when it was first or last.
void CDB_ATOM_OTERM::unlink(CDB_ATOM_ITERM* term) {
  (term->m_prev_fanout ? term->m_prev_fanout->m_next_fanout : m_first) = term->m_next_fanout;
  (term->m_next_fanout ? term->m_next_fanout->m_prev_fanout : m_last) = term->m_prev_fanout;
  // Cleared links and driver let connect accept the term again.
  term->m_prev_fanout = term->m_next_fanout = nullptr;
  term->m_driver = nullptr;
  --m_fanout_count;
}

namespace {
bool is_child_of(const CDB_ATOM_NODE* inner, const CDB_ATOM_NODE* box) {
  // True when inner sits directly in the child netlist of box; an atom that is not a black box
  // never qualifies.
  return box->is_blackbox() &&
         inner->get_parent_netlist() ==
             static_cast<const CDB_ATOM_BLACKBOX*>(box)->get_child_netlist();
}
}  // namespace

void cdb_hier_set_equivalent_oterm(CDB_ATOM_ITERM* term, CDB_ATOM_OTERM* oterm) {
  CDB_CHECK(term != nullptr && oterm != nullptr, "boundary: null term");
  // Pairs are one to one: neither side may already be on a boundary.
  CDB_CHECK(term->m_equivalent == nullptr && oterm->m_equivalent_of == nullptr,
            "boundary: term already on a boundary");
  // The pairing may run either way: the output term inside the box's child with the input term on
  // the box, or the reverse.
  CDB_CHECK(is_child_of(oterm->get_atom(), term->get_atom()) ||
                is_child_of(term->get_atom(), oterm->get_atom()),
            "boundary: terms must lie on the two sides of one black box");
  term->m_equivalent = oterm;
  oterm->m_equivalent_of = term;
}

void CDB_ATOM_ITERM::detach() {
  disconnect();
  // Clears both halves of the pair so the partner keeps no pointer to this term.
  if (m_equivalent) m_equivalent->m_equivalent_of = nullptr;
  m_equivalent = nullptr;
}

void CDB_ATOM_OTERM::detach() {
  disconnect_all();
  if (m_equivalent_of) m_equivalent_of->m_equivalent = nullptr;
  m_equivalent_of = nullptr;
}

// ---- atoms ------------------------------------------------------------------------
CDB_ATOM_NODE::CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, unsigned id, std::string name,
                             KSYM type, KSYM basic_type)
    : m_netlist(netlist), m_id(id), m_name(std::move(name)), m_type(type),
      m_basic_type(basic_type) {}

CDB_ATOM_NODE::~CDB_ATOM_NODE() = default;
CDB_ATOM_BLACKBOX::~CDB_ATOM_BLACKBOX() = default;

bool CDB_ATOM_NODE::is_modifiable() const { return m_netlist->can_be_modified(); }

CDB_ATOM_BLACKBOX* CDB_ATOM_NODE::as_blackbox() {
  return is_blackbox() ? static_cast<CDB_ATOM_BLACKBOX*>(this) : nullptr;
}

// Null for atoms that are not dynamic, such as those made by create_blackbox.
CDB_ATOM_DYNAMIC* CDB_ATOM_NODE::as_dynamic() { return dynamic_cast<CDB_ATOM_DYNAMIC*>(this); }
const CDB_ATOM_DYNAMIC* CDB_ATOM_NODE::as_dynamic() const { return dynamic_cast<const CDB_ATOM_DYNAMIC*>(this); }

std::string CDB_ATOM_NODE::get_string_hpath() const {
  std::string path = m_name;
  // Prepends each enclosing black box name. Atom "a" in the child of box "b" under the top gives
  // "b|a".
  for (const CDB_ATOM_BLACKBOX* box = m_netlist->get_parent_blackbox(); box;
       box = box->get_parent_netlist()->get_parent_blackbox())
    path = box->get_name() + "|" + path;
  return path;
}

bool CDB_ATOM_DYNAMIC::get_bool_parameter_value(KSYM name) const {
  const auto value = get_int_param(name);
  // A missing or non-integer parameter answers false.
  return value && *value != 0;
}

std::optional<std::uint64_t> CDB_ATOM_DYNAMIC::get_uint_parameter_value(KSYM name) const {
  const auto value = get_int_param(name);
  // A negative value answers nullopt: -1 gives none, 5 gives 5.
  return value && *value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*value)) : std::nullopt;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_input_term(DB_INPUT_PORT_TYPE type, int index) {
  // Each (port type, index) pair has at most one term per atom.
  CDB_CHECK(get_input_term_by_type(type, index) == nullptr, "add_input_term: term exists");
  // Terms live on the heap, so their pointers stay valid as the vector grows.
  m_iterms.push_back(std::unique_ptr<CDB_ATOM_ITERM>(new CDB_ATOM_ITERM(this, type, index)));
  return m_iterms.back().get();
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_output_term(DB_OUTPUT_PORT_TYPE type, int index) {
  CDB_CHECK(get_output_term_by_type(type, index) == nullptr, "add_output_term: term exists");
  m_oterms.push_back(std::unique_ptr<CDB_ATOM_OTERM>(new CDB_ATOM_OTERM(this, type, index)));
  return m_oterms.back().get();
}

namespace {
template <class TERM>
auto slot_of(std::vector<std::unique_ptr<TERM>>& slots, const TERM* term) {
  return std::find_if(slots.begin(), slots.end(),
                      [term](const auto& slot) { return term && slot.get() == term; });
}

template <class TERM, class TYPE>
TERM* term_in(const std::vector<std::unique_ptr<TERM>>& slots, TYPE type, int index) {
  for (const auto& t : slots)
    if (t && t->get_port_type() == type && t->get_port_index() == index) return t.get();
  return nullptr;
}
}  // namespace

void CDB_ATOM_NODE::remove_input_term(CDB_ATOM_ITERM* term) {
  // A null term matches no slot, so the check fails.
  auto it = slot_of(m_iterms, term);
  CDB_CHECK(it != m_iterms.end(), "remove_input_term: not a term of the atom");
  term->detach();
  // The slot is nulled rather than erased; lookups and detach_terms skip null slots.
  it->reset();
}

void CDB_ATOM_NODE::remove_output_term(CDB_ATOM_OTERM* term) {
  auto it = slot_of(m_oterms, term);
  CDB_CHECK(it != m_oterms.end(), "remove_output_term: not a term of the atom");
  term->detach();
  it->reset();
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(DB_INPUT_PORT_TYPE type, int index) const {
  return term_in(m_iterms, type, index);
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(DB_OUTPUT_PORT_TYPE type,
                                                       int index) const {
  return term_in(m_oterms, type, index);
}

void CDB_ATOM_NODE::detach_terms() {
  for (const auto& t : m_iterms)
    if (t) t->detach();
  for (const auto& t : m_oterms)
    if (t) t->detach();
}

void CDB_ATOM_NODE::set_param(KSYM name, CDB_ATOM_PARAM_VALUE value) {
  CDB_CHECK(name.get_namespace() == ksym_ns::ATOM_PARAMETER,
            "set_param: parameter names live in namespace 7");
  // Replaces any earlier value stored under the same name.
  m_params.insert_or_assign(name, std::move(value));
}

bool CDB_ATOM_NODE::erase_param(KSYM name) { return m_params.erase(name) > 0; }

const CDB_ATOM_PARAM_VALUE* CDB_ATOM_NODE::find_param(KSYM name) const {
  auto it = m_params.find(name);
  return it == m_params.end() ? nullptr : &it->second;
}

KSYM CDB_ATOM_NODE::get_symbol_param(KSYM name) const {
  const auto* value = find_param(name);
  const auto* symbol = value ? std::get_if<KSYM>(value) : nullptr;
  // A missing parameter, or one holding another type, answers the invalid symbol.
  return symbol ? *symbol : KSYM{};
}

std::optional<std::int64_t> CDB_ATOM_NODE::get_int_param(KSYM name) const {
  const auto* value = find_param(name);
  const auto* number = value ? std::get_if<std::int64_t>(value) : nullptr;
  return number ? std::optional<std::int64_t>(*number) : std::nullopt;
}

std::optional<std::string> CDB_ATOM_NODE::get_text_param(KSYM name) const {
  const auto* value = find_param(name);
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// ---- netlists ---------------------------------------------------------------------
CDB_ATOM_NETLIST::CDB_ATOM_NETLIST(std::string instance_name)
    : m_instance_name(std::move(instance_name)), m_top(this), m_parent(nullptr) {}

CDB_ATOM_NETLIST::CDB_ATOM_NETLIST(std::string instance_name, CDB_ATOM_NETLIST* top,
                                   CDB_ATOM_BLACKBOX* parent)
    : m_instance_name(std::move(instance_name)), m_top(top), m_parent(parent) {}

// The top's id map owns every atom; child netlists own nothing.
CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() = default;

template <class NODE>
NODE* CDB_ATOM_NETLIST::add_atom(std::string name, KSYM atom_type, KSYM basic_type) {
  // Ids come from the top's counter, so they are unique across the whole hierarchy and never
  // reused.
  const unsigned id = m_top->m_next_id++;
  auto* node = new NODE(this, id, std::move(name), atom_type, basic_type);
  // The top's id table takes ownership, even for atoms of child netlists.
  host::grown_at(m_top->m_by_id, id).reset(node);
  // The stored list position lets delete_atom erase the atom in constant time.
  node->m_in_atoms = m_atoms.insert(m_atoms.end(), node);
  // A multimap, so several atoms may share a name.
  m_by_name.emplace(node->get_name(), node);
  return node;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::create_atom(std::string name, KSYM atom_type, KSYM basic_type) {
  return add_atom<CDB_ATOM_DYNAMIC>(std::move(name), atom_type, basic_type);
}

CDB_ATOM_BLACKBOX* CDB_ATOM_NETLIST::create_blackbox(std::string name, KSYM atom_type,
                                                     KSYM basic_type, bool with_child) {
  // The name is copied, not moved, because the child netlist reuses it.
  auto* box = add_atom<CDB_ATOM_BLACKBOX>(name, atom_type, basic_type);
  box->m_in_blackboxes = m_blackboxes.insert(m_blackboxes.end(), box);
  if (with_child)
    box->m_child.reset(new CDB_ATOM_NETLIST(std::move(name), m_top, box));
  return box;
}

void CDB_ATOM_NETLIST::delete_atom(CDB_ATOM_NODE* atom) {
  CDB_CHECK(atom != nullptr && atom->get_parent_netlist() == this,
            "delete_atom: not an atom of this netlist");
  // Empties the child back to front first, recursing through nested boxes, before the box itself
  // goes.
  if (auto* box = atom->as_blackbox(); box && box->m_child) {
    CDB_ATOM_NETLIST& child = *box->m_child;
    while (!child.m_atoms.empty()) child.delete_atom(child.m_atoms.back());
  }
  // Detaching before destruction leaves no other term pointing into this atom.
  atom->detach_terms();
  m_atoms.erase(atom->m_in_atoms);
  // Removes only this atom's entry among atoms with the same name.
  const auto [first, last] = m_by_name.equal_range(atom->get_name());
  for (auto it = first; it != last; ++it)
    if (it->second == atom) {
      m_by_name.erase(it);
      break;
    }
  if (atom->is_blackbox()) m_blackboxes.erase(atom->m_in_blackboxes);
  host::work::count_list_nodes(1);
  // Resetting the owning slot destroys the atom last, after every index has dropped it; the id
  // stays empty.
  m_top->m_by_id[atom->get_id()].reset();
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::find_atom(unsigned id) const {
  // Ids past the table or of deleted atoms answer null.
  return id < m_top->m_by_id.size() ? m_top->m_by_id[id].get() : nullptr;
}

// Of atoms that share the name, the first in list order: ids grow with creation and the
// list keeps creation order.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::find_atom(const std::string& name) const {
  CDB_ATOM_NODE* first = nullptr;
  const auto [from, to] = m_by_name.equal_range(name);
  for (auto it = from; it != to; ++it) {
    host::work::count_list_nodes(1);
    // The smallest id is the earliest created, so duplicates resolve to the oldest atom.
    if (!first || it->second->get_id() < first->get_id()) first = it->second;
  }
  return first;
}

void CDB_ATOM_NETLIST::clear_marks() {
  // A nonzero new byte makes every earlier mark stale at no cost. Zero is avoided: after a wrap,
  // terms are unmarked and the byte restarts at 1.
  if (++m_mark != 0) return;
  // The byte wrapped: old marks could match again, so wipe them.
  for (CDB_ATOM_NODE* atom : m_atoms)
    for (CDB_ATOM_ITERM* term : atom->iterms()) term->unmark();
  m_mark = 1;
}

// ---- builders -----------------------------------------------------------------------
namespace host {

KSYM atom_param_name(const char* name) { return KSYM::use(ksym_ns::ATOM_PARAMETER, name); }

KSYM oterm_name_param(int port, int index) {
  // Port 3, index 1 gives the parameter name "OTERM_NAME_3_1".
  return atom_param_name(("OTERM_NAME_" + std::to_string(port) + "_" + std::to_string(index)).c_str());
}

std::string oterm_instance_name(const CDB_ATOM_OTERM* term) {
  if (!term) return "";
  // Empty for a null term, or when the parameter is missing or is not text.
  return term->get_atom()->get_text_param(oterm_name_param(term->get_port_type(), term->get_port_index())).value_or("");
}

CDB_ATOM_NODE* netlist_builder::atom(std::string name, const char* type,
                                     const char* basic_type) const {
  // Without a basic type, the atom type doubles as its basic type.
  return m_netlist.create_atom(std::move(name), KSYM::use(ksym_ns::ATOM_TYPE, type),
                               KSYM::use(ksym_ns::ATOM_BASIC_TYPE, basic_type ? basic_type : type));
}

CDB_ATOM_BLACKBOX* netlist_builder::blackbox(std::string name, const char* type,
                                             bool with_child) const {
  return m_netlist.create_blackbox(std::move(name), KSYM::use(ksym_ns::ATOM_TYPE, type),
                                   KSYM::use(ksym_ns::ATOM_BASIC_TYPE, type), with_child);
}

CDB_ATOM_ITERM* netlist_builder::input(CDB_ATOM_NODE* atom, int port_type, int index) {
  const auto type = static_cast<DB_INPUT_PORT_TYPE>(port_type);
  CDB_ATOM_ITERM* term = atom->get_input_term_by_type(type, index);
  // Get-or-create, so repeated calls for one port answer the same term.
  return term ? term : atom->add_input_term(type, index);
}

CDB_ATOM_OTERM* netlist_builder::output(CDB_ATOM_NODE* atom, int port_type, int index) {
  const auto type = static_cast<DB_OUTPUT_PORT_TYPE>(port_type);
  CDB_ATOM_OTERM* term = atom->get_output_term_by_type(type, index);
  return term ? term : atom->add_output_term(type, index);
}

CDB_ATOM_ITERM* netlist_builder::wire(CDB_ATOM_NODE* from, int oport, CDB_ATOM_NODE* to,
                                      int iport, int oindex, int iindex) {
  // Wiring an input that is already driven trips connect's check.
  CDB_ATOM_ITERM* term = input(to, iport, iindex);
  output(from, oport, oindex)->connect(term);
  return term;
}

void netlist_builder::enum_param(CDB_ATOM_NODE* atom, const char* name, const char* value) {
  // The value is stored as a symbol in the parameter-value namespace, so get_symbol_param reads it
  // back.
  atom->set_param(atom_param_name(name), KSYM::use(ksym_ns::PARAMETER_VALUE, value));
}

void netlist_builder::int_param(CDB_ATOM_NODE* atom, const char* name, std::int64_t value) {
  atom->set_param(atom_param_name(name), value);
}

void netlist_builder::text_param(CDB_ATOM_NODE* atom, const char* name, std::string value) {
  atom->set_param(atom_param_name(name), std::move(value));
}

}  // namespace host
