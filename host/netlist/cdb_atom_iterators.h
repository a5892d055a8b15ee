#pragma once
// Walks of the atom netlist: fan-out through the hierarchy and atoms through black
// boxes. Header-only; broken positions report internal errors under the including
// library's module id (so host sources do not use these walks).
#include <algorithm>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/runtime/module_context.h"

// ---- fan-out through the hierarchy --------------------------------------------------
// Depth-first visit of the input terms fed by an output term.
//
// Modes 0 and 3 stay in the output term's own fan-out; every other mode replaces a
// boundary term whose equivalent output term (cdb_hier_get_equivalent_oterm) has a
// fan-out by that fan-out, recursively, and resumes after the boundary term when the
// fan-out on the other side is done. A term is visited when the mode is 3, or when it is
// unmarked (or marked terms are admitted) and, in mode 1, it has no equivalent output
// term.
//
// The first position is found like an increment: the first term of the fan-out,
// normalised (descended), then skipped forward to the first accepted term.
//
// An output term that is already open on the way down is not entered again, so a loop
// through a feed-through black box ends; acyclic hierarchies are unaffected.
//
// Editing the fan-out of a term the walk stands on invalidates the walk.
class CDB_ATOM_FANOUT_ITERATOR {
 public:
  using raw_iterator = CDB_ATOM_OTERM::raw_iterm_iterator;
  using iterator_category = std::input_iterator_tag;
  using value_type = CDB_ATOM_ITERM*;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = CDB_ATOM_ITERM*;

  // The end of every walk.
  CDB_ATOM_FANOUT_ITERATOR() = default;
  CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_OTERM* oterm, int mode, bool admit_marked = false)
      : m_mode(mode), m_admit_marked(admit_marked) {
    if (oterm == nullptr) HOST_INTERNAL_ERROR("oterm != nullptr");
    m_current = {oterm->begin_raw_iterm_fanout(), oterm};
    normalise();
    if (!at_end() && !accepted()) ++*this;
  }

  CDB_ATOM_ITERM* operator*() const {
    if (!(m_current.it != end_raw()))
      HOST_INTERNAL_ERROR("m_current.it != m_current.oterm->end_raw_iterm_fanout()");
    return *m_current.it;
  }
  // The output term whose fan-out holds the current term.
  const CDB_ATOM_OTERM* get_current_oterm() const { return m_current.oterm; }
  // How many boundaries the walk has crossed to reach the current term.
  std::size_t get_depth() const { return m_stack.size(); }

  CDB_ATOM_FANOUT_ITERATOR& operator++() {
    if (!(m_current.it != end_raw()))
      HOST_INTERNAL_ERROR("m_current.it != m_current.oterm->end_raw_iterm_fanout()");
    do {
      m_current.it = raw_iterator(CDB_ATOM_ITERM::get_next_fanout(*m_current.it, 3));
      normalise();
    } while (!at_end() && !accepted());
    return *this;
  }
  void operator++(int) { ++*this; }

  bool at_end() const { return m_current.it == end_raw() && m_stack.empty(); }
  friend bool operator==(const CDB_ATOM_FANOUT_ITERATOR& a, const CDB_ATOM_FANOUT_ITERATOR& b) {
    if (a.at_end() || b.at_end()) return a.at_end() == b.at_end();
    return a.m_current.it == b.m_current.it && a.m_stack.size() == b.m_stack.size();
  }

 private:
  struct position {
    raw_iterator it;
    const CDB_ATOM_OTERM* oterm = nullptr;
  };

  static raw_iterator end_raw() { return raw_iterator(); }
  bool descends() const { return m_mode != 0 && m_mode != 3; }

  bool open_on_the_way_down(const CDB_ATOM_OTERM* oterm) const {
    return oterm == m_current.oterm ||
           std::any_of(m_stack.begin(), m_stack.end(),
                       [oterm](const position& p) { return p.oterm == oterm; });
  }

  void normalise() {
    if (!descends()) return;
    for (;;) {
      if (m_current.it != end_raw()) {
        const CDB_ATOM_OTERM* other = cdb_hier_get_equivalent_oterm(*m_current.it);
        if (!other || !other->has_raw_fanout() || open_on_the_way_down(other)) return;
        m_stack.push_back(m_current);
        m_current = {other->begin_raw_iterm_fanout(), other};
        continue;
      }
      if (m_stack.empty()) return;
      pop();
    }
  }

  // Back to the boundary term, and on past it: it was replaced by the fan-out just done.
  void pop() {
    if (!(m_current.it == end_raw()))
      HOST_INTERNAL_ERROR("m_current.it == m_current.oterm->end_raw_iterm_fanout()");
    if (!(!m_stack.empty())) HOST_INTERNAL_ERROR("!m_stack.empty()");
    m_current = m_stack.back();
    m_stack.pop_back();
    if (!(m_current.it != end_raw()))
      HOST_INTERNAL_ERROR("m_current.it != m_current.oterm->end_raw_iterm_fanout()");
    m_current.it = raw_iterator(CDB_ATOM_ITERM::get_next_fanout(*m_current.it, 3));
  }

  bool accepted() const {
    if (m_mode == 3) return true;
    const CDB_ATOM_ITERM* term = *m_current.it;
    return (!term->is_marked() || m_admit_marked) &&
           (m_mode != 1 || cdb_hier_get_equivalent_oterm(term) == nullptr);
  }

  position m_current;
  std::vector<position> m_stack;
  int m_mode = 0;
  bool m_admit_marked = false;
};

inline cdb_range<CDB_ATOM_FANOUT_ITERATOR> cdb_atom_fanout(const CDB_ATOM_OTERM* oterm, int mode,
                                                           bool admit_marked = false) {
  return {CDB_ATOM_FANOUT_ITERATOR(oterm, mode, admit_marked), CDB_ATOM_FANOUT_ITERATOR()};
}

// Whether the fan-out walk of `oterm` in `traversal` mode (marked terms admitted) visits
// any term. A null term is not connected.
inline bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, int traversal = 1) {
  return oterm != nullptr && !CDB_ATOM_FANOUT_ITERATOR(oterm, traversal, true).at_end();
}

// ---- atoms through black boxes ------------------------------------------------------
// Visits a netlist's atoms in list order. A black box whose child netlist exists, is
// enabled and is not empty is replaced by the child's atoms, recursively; the walk then
// goes on after the black box. With `blackboxes_only`, a netlist that cannot be modified
// contributes only its black-box list; others contribute their whole atom list.
//
// Deleting the atom the walk stands on invalidates the walk.
class CDB_ATOM_ITERATOR {
 public:
  using atom_list = CDB_ATOM_NETLIST::atom_list;
  using iterator_category = std::input_iterator_tag;
  using value_type = CDB_ATOM_NODE*;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = CDB_ATOM_NODE*;

  // The end of every walk.
  CDB_ATOM_ITERATOR() = default;
  explicit CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* netlist, bool blackboxes_only = false)
      : m_blackboxes_only(blackboxes_only) {
    if (netlist == nullptr) HOST_INTERNAL_ERROR("netlist != nullptr");
    m_current = {netlist, get_atom_iterator_begin(netlist)};
    normalise();
  }

  CDB_ATOM_NODE* operator*() const {
    if (!(m_current.it != get_atom_iterator_end(m_current.netlist)))
      HOST_INTERNAL_ERROR("m_current.it != get_atom_iterator_end(m_current.netlist)");
    CDB_ATOM_NODE* atom = *m_current.it;
    if (!atom) HOST_INTERNAL_ERROR("atom");
    return atom;
  }
  // The netlist that holds the current atom.
  const CDB_ATOM_NETLIST* get_current_netlist() const { return m_current.netlist; }

  CDB_ATOM_ITERATOR& operator++() {
    if (!(m_current.it != get_atom_iterator_end(m_current.netlist)))
      HOST_INTERNAL_ERROR("m_current.it != get_atom_iterator_end(m_current.netlist)");
    ++m_current.it;
    normalise();
    return *this;
  }
  void operator++(int) { ++*this; }

  bool at_end() const {
    return m_current.netlist == nullptr ||
           (m_current.it == get_atom_iterator_end(m_current.netlist) && m_stack.empty());
  }
  friend bool operator==(const CDB_ATOM_ITERATOR& a, const CDB_ATOM_ITERATOR& b) {
    if (a.at_end() || b.at_end()) return a.at_end() == b.at_end();
    return a.m_current.it == b.m_current.it && a.m_stack.size() == b.m_stack.size();
  }

 private:
  struct position {
    const CDB_ATOM_NETLIST* netlist = nullptr;
    atom_list::const_iterator it;
  };

  const atom_list& walked_list(const CDB_ATOM_NETLIST* netlist) const {
    return m_blackboxes_only && !netlist->can_be_modified() ? netlist->get_blackboxes()
                                                             : netlist->get_atoms();
  }
  atom_list::const_iterator get_atom_iterator_begin(const CDB_ATOM_NETLIST* netlist) const {
    return walked_list(netlist).begin();
  }
  atom_list::const_iterator get_atom_iterator_end(const CDB_ATOM_NETLIST* netlist) const {
    return walked_list(netlist).end();
  }

  static const CDB_ATOM_NETLIST* enterable_child(const CDB_ATOM_NODE* atom) {
    if (!atom->is_blackbox()) return nullptr;
    const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
    return child && child->is_enabled() && !child->empty() ? child : nullptr;
  }

  void normalise() {
    for (;;) {
      if (m_current.it != get_atom_iterator_end(m_current.netlist)) {
        const CDB_ATOM_NODE* atom = *m_current.it;
        if (!atom) HOST_INTERNAL_ERROR("atom");
        const CDB_ATOM_NETLIST* child = enterable_child(atom);
        if (!child) return;
        m_stack.push_back(m_current);
        m_current = {child, get_atom_iterator_begin(child)};
        continue;
      }
      if (m_stack.empty()) return;
      pop();
    }
  }

  // Back to the black box, and on past it: it was replaced by its child's atoms.
  void pop() {
    if (!(m_current.it == get_atom_iterator_end(m_current.netlist)))
      HOST_INTERNAL_ERROR("m_current.it == get_atom_iterator_end(m_current.netlist)");
    if (!(!m_stack.empty())) HOST_INTERNAL_ERROR("!m_stack.empty()");
    m_current = m_stack.back();
    m_stack.pop_back();
    if (!(m_current.it != get_atom_iterator_end(m_current.netlist)))
      HOST_INTERNAL_ERROR("m_current.it != get_atom_iterator_end(m_current.netlist)");
    ++m_current.it;
  }

  position m_current;
  std::vector<position> m_stack;
  bool m_blackboxes_only = false;
};

inline cdb_range<CDB_ATOM_ITERATOR> cdb_netlist_atoms(const CDB_ATOM_NETLIST* netlist,
                                                      bool blackboxes_only = false) {
  return {CDB_ATOM_ITERATOR(netlist, blackboxes_only), CDB_ATOM_ITERATOR()};
}
