#pragma once
// Atom netlist library: the design netlist, its atoms and their terms.
//
// The top netlist is the design: it owns every atom of the design (child netlists
// included) and hands out atom ids, unique across the design. A black-box atom may own a
// child netlist. A hierarchy boundary links an input term on one side of a black box to
// the output term that continues it on the other side (`cdb_hier_set_equivalent_oterm`):
//   - into the box: an input term of the black box <-> an output term inside its child;
//   - out of the box: an input term inside the child <-> an output term of the black box.
//
// Misuse of the edits (a term that is already driven, a boundary that does not cross a
// black box, ...) is an internal error of module "CDB". The "can be modified" flag only
// informs walks and queries; the stand-in does not refuse edits.
//
// Traversal modes (CDB_TRAVERSE) of the connectivity queries: modes 0 and 3 stay in a
// netlist (a term's own driver and fan-out); every other mode follows a signal across
// hierarchy boundaries, and mode 1 leaves out the boundary terms themselves, so it
// answers the atoms that really drive and take the signal.
//
// Hierarchical names (get_string_hpath): the names of the enclosing black boxes from the
// top down and the atom's name, joined by "|" ("top_box|inner_box|pll"); an output term
// adds "|", its port symbol and "[index]" ("pll|DB_OPORT_OUT_CLK[2]").
//
// The walks that report under the calling library's module id live in
// host/netlist/cdb_atom_iterators.h.
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <boost/container/flat_map.hpp>

#include "host/device/dsym.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_DYNAMIC;
class CDB_ATOM_BLACKBOX;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// ---- terms ------------------------------------------------------------------------
class CDB_ATOM_ITERM {
 public:
  CDB_ATOM_ITERM(const CDB_ATOM_ITERM&) = delete;
  CDB_ATOM_ITERM& operator=(const CDB_ATOM_ITERM&) = delete;

  CDB_ATOM_NODE* get_atom() const { return m_atom; }
  DB_INPUT_PORT_TYPE get_port_type() const { return m_type; }
  int get_port_index() const { return m_index; }
  // dsym_enum_to_symbol<DB_INPUT_PORT_TYPE>(get_port_type()).
  KSYM get_port_symbol() const;

  CDB_ATOM_OTERM* get_driver() const { return m_driver; }
  // Driven by an output term; with `include_constant`, a constant tie counts too.
  bool is_connected(bool include_constant = false) const {
    return m_driver != nullptr || (include_constant && m_constant);
  }
  void disconnect();
  // The output term the signal comes from in that traversal mode: the driver, or across
  // hierarchy boundaries the driver of the term the driver continues. Null when none.
  CDB_ATOM_OTERM* get_source(int traversal) const;

  // A constant tie replaces the driver.
  void tie_to_constant(bool level);
  bool is_constant() const { return m_constant; }
  bool get_constant_level() const { return m_level; }

  bool is_inverted() const { return m_inverted; }
  void set_inverted(bool inverted) { m_inverted = inverted; }
  // A term on the device's global clock network.
  bool is_global() const { return m_global; }
  void set_global(bool global) { m_global = global; }
  // An input the host marks as having no source of its own, connected or not (modules
  // leave such a term as it is).
  bool is_sourceless() const { return m_sourceless; }
  void set_sourceless(bool sourceless) { m_sourceless = sourceless; }
  // Tied to a constant, or driven by an atom of basic type VCC or GND.
  bool is_vcc_or_gnd() const;
  // The port kind the term is used as: its own kind unless a usage was set.
  bool is_used_as(int port_type) const { return (m_usage >= 0 ? m_usage : static_cast<int>(m_type)) == port_type; }
  void set_usage(int port_type) { m_usage = port_type; }
  // The index among the port's literal bits; the stand-in's ports are literal, so the port index.
  int get_literal_index() const { return m_index; }

  // A term is marked when its mark byte equals its netlist's current mark byte;
  // CDB_ATOM_NETLIST::clear_marks unmarks every term at once.
  std::uint8_t get_mark_byte() const { return m_mark; }
  bool is_marked() const;
  void mark();
  void unmark() { m_mark = 0; }

  // The term after `term` in its driver's fan-out, or null. Every traversal mode gives
  // the driver's own fan-out order here; hierarchy is crossed by the fan-out iterator.
  static CDB_ATOM_ITERM* get_next_fanout(const CDB_ATOM_ITERM* term, int traversal);

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_OTERM;
  friend class CDB_ATOM_NETLIST;
  friend void cdb_hier_set_equivalent_oterm(CDB_ATOM_ITERM*, CDB_ATOM_OTERM*);
  friend CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM*);
  CDB_ATOM_ITERM(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type, int index)
      : m_atom(atom), m_type(type), m_index(index) {}
  // Disconnects and ends the boundary.
  void detach();

  CDB_ATOM_NODE* m_atom;
  DB_INPUT_PORT_TYPE m_type;
  int m_index;
  CDB_ATOM_OTERM* m_driver = nullptr;
  CDB_ATOM_ITERM* m_prev_fanout = nullptr;
  CDB_ATOM_ITERM* m_next_fanout = nullptr;
  CDB_ATOM_OTERM* m_equivalent = nullptr;  // across a hierarchy boundary
  bool m_constant = false;
  bool m_level = false;
  bool m_inverted = false;
  bool m_global = false;
  bool m_sourceless = false;
  std::uint8_t m_mark = 0;
  int m_usage = -1;
};

class CDB_ATOM_OTERM {
 public:
  CDB_ATOM_OTERM(const CDB_ATOM_OTERM&) = delete;
  CDB_ATOM_OTERM& operator=(const CDB_ATOM_OTERM&) = delete;

  // Walks the fan-out list in connection order; the end is the null term.
  class raw_iterm_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CDB_ATOM_ITERM*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = CDB_ATOM_ITERM*;

    raw_iterm_iterator() = default;
    explicit raw_iterm_iterator(CDB_ATOM_ITERM* term) : m_term(term) {}
    CDB_ATOM_ITERM* operator*() const { return m_term; }
    raw_iterm_iterator& operator++() {
      m_term = CDB_ATOM_ITERM::get_next_fanout(m_term, 3);
      return *this;
    }
    raw_iterm_iterator operator++(int) {
      raw_iterm_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(raw_iterm_iterator, raw_iterm_iterator) = default;

   private:
    CDB_ATOM_ITERM* m_term = nullptr;
  };
  struct raw_iterm_range {
    raw_iterm_iterator first;
    raw_iterm_iterator begin() const { return first; }
    raw_iterm_iterator end() const { return {}; }
  };

  CDB_ATOM_NODE* get_atom() const { return m_atom; }
  DB_OUTPUT_PORT_TYPE get_port_type() const { return m_type; }
  int get_port_index() const { return m_index; }
  // dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(get_port_type()).
  KSYM get_port_symbol() const;

  raw_iterm_iterator begin_raw_iterm_fanout() const { return raw_iterm_iterator(m_first); }
  raw_iterm_iterator end_raw_iterm_fanout() const { return {}; }
  raw_iterm_range raw_iterm_fanout() const { return {begin_raw_iterm_fanout()}; }
  std::size_t get_fanout_count() const { return m_fanout_count; }
  bool has_raw_fanout() const { return m_first != nullptr; }
  // Whether the signal reaches any input term in that traversal mode.
  bool has_fanout(int traversal) const;
  // The input terms the signal reaches in that traversal mode, in the order of the
  // fan-out walk (host/netlist/cdb_atom_iterators.h; marks play no part).
  std::vector<CDB_ATOM_ITERM*> get_fanout_iterms(int traversal) const;
  std::string get_string_hpath() const;
  // A term on the device's global clock network.
  bool is_global() const { return m_global; }
  void set_global(bool global) { m_global = global; }
  // The port kind the term is used as: its own kind unless a usage was set.
  DB_OUTPUT_PORT_TYPE get_any_usage_as() const { return DB_OUTPUT_PORT_TYPE{m_usage >= 0 ? m_usage : static_cast<int>(m_type)}; }
  bool is_used_as(int port_type) const { return static_cast<int>(get_any_usage_as()) == port_type; }
  void set_usage(int port_type) { m_usage = port_type; }
  // As for input terms, the port index.
  int get_literal_index() const { return m_index; }

  // Appends `term` to the fan-out; the term must not be driven already.
  void connect(CDB_ATOM_ITERM* term);
  void disconnect_all();

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_ITERM;
  friend class CDB_ATOM_NETLIST;
  friend void cdb_hier_set_equivalent_oterm(CDB_ATOM_ITERM*, CDB_ATOM_OTERM*);
  CDB_ATOM_OTERM(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type, int index)
      : m_atom(atom), m_type(type), m_index(index) {}
  void unlink(CDB_ATOM_ITERM* term);
  // Disconnects the fan-out and ends the boundary.
  void detach();

  CDB_ATOM_NODE* m_atom;
  DB_OUTPUT_PORT_TYPE m_type;
  int m_index;
  CDB_ATOM_ITERM* m_first = nullptr;
  CDB_ATOM_ITERM* m_last = nullptr;
  std::size_t m_fanout_count = 0;
  bool m_global = false;
  int m_usage = -1;
  CDB_ATOM_ITERM* m_equivalent_of = nullptr;  // the boundary term this continues
};

// The output term that continues `term` across a hierarchy boundary, or null.
inline CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* term) {
  return term ? term->m_equivalent : nullptr;
}
// Makes `oterm` the continuation of `term` across a black box's boundary (see the top of
// this header). Each side takes part in one boundary at most.
void cdb_hier_set_equivalent_oterm(CDB_ATOM_ITERM* term, CDB_ATOM_OTERM* oterm);

// ---- term slots -------------------------------------------------------------------
// Walks an atom's term slots in slot order and skips empty ones.
template <class TERM>
class ATOM_TERM_SLOT_ITERATOR {
 public:
  using slot_vector = std::vector<std::unique_ptr<TERM>>;
  using iterator_category = std::forward_iterator_tag;
  using value_type = TERM*;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = TERM*;

  ATOM_TERM_SLOT_ITERATOR() = default;
  ATOM_TERM_SLOT_ITERATOR(typename slot_vector::const_iterator it,
                          typename slot_vector::const_iterator end)
      : m_it(it), m_end(end) {
    skip_empty();
  }
  TERM* operator*() const { return m_it->get(); }
  ATOM_TERM_SLOT_ITERATOR& operator++() {
    ++m_it;
    skip_empty();
    return *this;
  }
  ATOM_TERM_SLOT_ITERATOR operator++(int) {
    ATOM_TERM_SLOT_ITERATOR old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const ATOM_TERM_SLOT_ITERATOR& a, const ATOM_TERM_SLOT_ITERATOR& b) {
    return a.m_it == b.m_it;
  }

 private:
  void skip_empty() {
    while (m_it != m_end && !*m_it) ++m_it;
  }
  typename slot_vector::const_iterator m_it{};
  typename slot_vector::const_iterator m_end{};
};
using ATOM_ITERM_ITERATOR = ATOM_TERM_SLOT_ITERATOR<CDB_ATOM_ITERM>;
using ATOM_OTERM_ITERATOR = ATOM_TERM_SLOT_ITERATOR<CDB_ATOM_OTERM>;

template <class It>
struct cdb_range {
  It first;
  It last;
  It begin() const { return first; }
  It end() const { return last; }
};

// ---- atoms ------------------------------------------------------------------------
// The flags of an atom's instance name (the hierarchy name library's bits).
class HDB_INSTANCE_NAME_FLAG {
 public:
  explicit HDB_INSTANCE_NAME_FLAG(unsigned bits = 0) : m_bits(bits) {}
  bool test_flag(unsigned flag) const { return (m_bits & flag) == flag && flag != 0; }

 private:
  unsigned m_bits;
};

// An atom parameter value: a symbol (values live in namespace 14), an integer or a text.
using CDB_ATOM_PARAM_VALUE = std::variant<KSYM, std::int64_t, std::string>;
// An atom's parameters by name, in name order. One array per atom: the flows read and set a
// few dozen per IOPLL, and a tree would allocate a node for each.
using CDB_ATOM_PARAMS = boost::container::flat_map<KSYM, CDB_ATOM_PARAM_VALUE>;

class CDB_ATOM_NODE {
 public:
  virtual ~CDB_ATOM_NODE();
  CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
  CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;

  unsigned get_id() const { return m_id; }
  const std::string& get_name() const { return m_name; }
  KSYM get_atom_type() const { return m_type; }         // namespace 10
  KSYM get_basic_type() const { return m_basic_type; }  // namespace 11
  CDB_ATOM_NETLIST* get_parent_netlist() const { return m_netlist; }
  bool is_modifiable() const;
  virtual bool is_blackbox() const { return false; }
  CDB_ATOM_BLACKBOX* as_blackbox();
  // Every atom but a black box is a dynamic atom (a parameter view); null for a box.
  CDB_ATOM_DYNAMIC* as_dynamic();
  const CDB_ATOM_DYNAMIC* as_dynamic() const;
  std::string get_string_hpath() const;
  // The name user assignments address the atom by: the stand-in's is the hierarchy path.
  std::string get_instance_name() const { return get_string_hpath(); }
  HDB_INSTANCE_NAME_FLAG get_instance_name_flags() const { return HDB_INSTANCE_NAME_FLAG(m_name_flags); }
  void set_instance_name_flags(unsigned bits) { m_name_flags = bits; }

  // The register role of a periphery register (396 input, 397 output, 398 output enable).
  bool has_register_role() const { return m_register_role >= 0; }
  // -1 without a role.
  int get_register_role() const { return m_register_role; }
  void set_register_role(int role) { m_register_role = role; }

  // Placement location; -1 while unplaced.
  int get_location_index() const { return m_location; }
  void set_location_index(int location) { m_location = location; }
  // The element kind (DEV_ELEMENT_ENUM) of the block the atom is placed on; 0 while unplaced
  // or on a block of no known kind.
  std::uint16_t get_element_kind() const { return m_element_kind; }
  void set_element_kind(std::uint16_t kind) { m_element_kind = kind; }

  // Terms are added in slot order; (type, index) is unique per direction.
  CDB_ATOM_ITERM* add_input_term(DB_INPUT_PORT_TYPE type, int index);
  CDB_ATOM_OTERM* add_output_term(DB_OUTPUT_PORT_TYPE type, int index);
  // Disconnects the term, ends its boundary and empties its slot.
  void remove_input_term(CDB_ATOM_ITERM* term);
  void remove_output_term(CDB_ATOM_OTERM* term);
  CDB_ATOM_ITERM* get_input_term_by_type(DB_INPUT_PORT_TYPE type, int index) const;
  CDB_ATOM_OTERM* get_output_term_by_type(DB_OUTPUT_PORT_TYPE type, int index) const;

  ATOM_ITERM_ITERATOR iterm_begin() const { return {m_iterms.begin(), m_iterms.end()}; }
  ATOM_ITERM_ITERATOR iterm_end() const { return {m_iterms.end(), m_iterms.end()}; }
  ATOM_OTERM_ITERATOR oterm_begin() const { return {m_oterms.begin(), m_oterms.end()}; }
  ATOM_OTERM_ITERATOR oterm_end() const { return {m_oterms.end(), m_oterms.end()}; }
  cdb_range<ATOM_ITERM_ITERATOR> iterms() const { return {iterm_begin(), iterm_end()}; }
  cdb_range<ATOM_OTERM_ITERATOR> oterms() const { return {oterm_begin(), oterm_end()}; }
  std::size_t get_input_slot_count() const { return m_iterms.size(); }
  std::size_t get_output_slot_count() const { return m_oterms.size(); }

  // Parameters by name symbol (namespace 7).
  void set_param(KSYM name, CDB_ATOM_PARAM_VALUE value);
  bool erase_param(KSYM name);
  const CDB_ATOM_PARAM_VALUE* find_param(KSYM name) const;
  // Null / empty when absent or of another kind.
  KSYM get_symbol_param(KSYM name) const;
  std::optional<std::int64_t> get_int_param(KSYM name) const;
  std::optional<std::string> get_text_param(KSYM name) const;
  const CDB_ATOM_PARAMS& get_params() const { return m_params; }

 protected:
  CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, unsigned id, std::string name, KSYM type,
                KSYM basic_type);

 private:
  friend class CDB_ATOM_NETLIST;
  // Disconnects every term and ends every boundary (before the atom is deleted).
  void detach_terms();

  CDB_ATOM_NETLIST* m_netlist;
  // Where the atom stands in its netlist's lists, so deleting it takes no search.
  std::list<CDB_ATOM_NODE*>::iterator m_in_atoms;
  std::list<CDB_ATOM_NODE*>::iterator m_in_blackboxes;
  unsigned m_id;
  std::string m_name;
  KSYM m_type;
  KSYM m_basic_type;
  int m_location = -1;
  std::uint16_t m_element_kind = 0;
  unsigned m_name_flags = 0;
  int m_register_role = -1;
  std::vector<std::unique_ptr<CDB_ATOM_ITERM>> m_iterms;  // slots; null = empty
  std::vector<std::unique_ptr<CDB_ATOM_OTERM>> m_oterms;
  CDB_ATOM_PARAMS m_params;
};

// An atom whose parameters are named: enumerations by name symbol (namespace 7) with value
// symbols (namespace 14), booleans and unsigned numbers as integers. Reads of a parameter
// the atom does not carry (or of another kind) answer the null symbol / false / nothing.
class CDB_ATOM_DYNAMIC : public CDB_ATOM_NODE {
 public:
  KSYM get_enum_parameter_value(KSYM name) const { return get_symbol_param(name); }
  bool get_bool_parameter_value(KSYM name) const;
  std::optional<std::uint64_t> get_uint_parameter_value(KSYM name) const;
  void set_enum_parameter_value(KSYM name, KSYM value) { set_param(name, value); }
  void set_bool_parameter_value(KSYM name, bool value) { set_param(name, std::int64_t{value ? 1 : 0}); }
  void set_uint_parameter_value(KSYM name, std::uint64_t value) { set_param(name, static_cast<std::int64_t>(value)); }

 private:
  friend class CDB_ATOM_NETLIST;
  CDB_ATOM_DYNAMIC(CDB_ATOM_NETLIST* netlist, unsigned id, std::string name, KSYM type, KSYM basic_type)
      : CDB_ATOM_NODE(netlist, id, std::move(name), type, basic_type) {}
};

class CDB_ATOM_BLACKBOX : public CDB_ATOM_NODE {
 public:
  ~CDB_ATOM_BLACKBOX() override;
  bool is_blackbox() const override { return true; }
  // Null when the black box has no child netlist.
  CDB_ATOM_NETLIST* get_child_netlist() const { return m_child.get(); }

 private:
  friend class CDB_ATOM_NETLIST;
  CDB_ATOM_BLACKBOX(CDB_ATOM_NETLIST* netlist, unsigned id, std::string name, KSYM type,
                    KSYM basic_type)
      : CDB_ATOM_NODE(netlist, id, std::move(name), type, basic_type) {}
  std::unique_ptr<CDB_ATOM_NETLIST> m_child;
};

// ---- netlists ---------------------------------------------------------------------
class CDB_ATOM_NETLIST {
 public:
  using atom_list = std::list<CDB_ATOM_NODE*>;

  // A top netlist: a design of its own.
  explicit CDB_ATOM_NETLIST(std::string instance_name = "top");
  ~CDB_ATOM_NETLIST();
  CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
  CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

  const std::string& get_instance_name() const { return m_instance_name; }
  CDB_ATOM_NETLIST* get_top() { return m_top; }
  const CDB_ATOM_NETLIST* get_top() const { return m_top; }
  // The black box that owns this netlist; null for the top.
  CDB_ATOM_BLACKBOX* get_parent_blackbox() const { return m_parent; }

  // Atoms in list order (creation order), and the black boxes among them.
  const atom_list& get_atoms() const { return m_atoms; }
  const atom_list& get_blackboxes() const { return m_blackboxes; }
  std::size_t size() const { return m_atoms.size(); }
  bool empty() const { return m_atoms.empty(); }

  bool is_enabled() const { return m_enabled; }
  void set_enabled(bool enabled) { m_enabled = enabled; }
  bool can_be_modified() const { return m_modifiable; }
  void set_can_be_modified(bool modifiable) { m_modifiable = modifiable; }

  CDB_ATOM_NODE* create_atom(std::string name, KSYM atom_type, KSYM basic_type);
  // With `with_child`, the black box owns an empty, enabled, modifiable child netlist
  // named after it.
  CDB_ATOM_BLACKBOX* create_blackbox(std::string name, KSYM atom_type, KSYM basic_type,
                                     bool with_child = true);
  // Disconnects the atom, ends its boundaries and deletes it; a black box takes its
  // child netlist with it.
  void delete_atom(CDB_ATOM_NODE* atom);

  // Any atom of the design by id, or null.
  CDB_ATOM_NODE* find_atom(unsigned id) const;
  // An atom of this netlist by name, or null.
  CDB_ATOM_NODE* find_atom(const std::string& name) const;

  std::uint8_t get_mark_byte() const { return m_mark; }
  // Unmarks every input term of this netlist.
  void clear_marks();

 private:
  friend class CDB_ATOM_NODE;
  CDB_ATOM_NETLIST(std::string instance_name, CDB_ATOM_NETLIST* top, CDB_ATOM_BLACKBOX* parent);
  template <class NODE>
  NODE* add_atom(std::string name, KSYM atom_type, KSYM basic_type);

  std::string m_instance_name;
  CDB_ATOM_NETLIST* m_top;
  CDB_ATOM_BLACKBOX* m_parent;
  atom_list m_atoms;
  atom_list m_blackboxes;
  bool m_enabled = true;
  bool m_modifiable = true;
  std::uint8_t m_mark = 1;
  // This netlist's atoms by name (the views are the atoms' own names, which never change);
  // a name given twice has an entry per atom.
  std::unordered_multimap<std::string_view, CDB_ATOM_NODE*> m_by_name;
  // Top only: every atom of the design, by id.
  unsigned m_next_id = 1;
  std::vector<std::unique_ptr<CDB_ATOM_NODE>> m_by_id;  // by id; ids are dense and never reused
};

// ---- builders -----------------------------------------------------------------------
namespace host {
// Builds a netlist in a few lines: type texts are interned in their namespaces (10 and
// 11; the basic type defaults to the type), terms are made on first use.
class netlist_builder {
 public:
  explicit netlist_builder(CDB_ATOM_NETLIST& netlist) : m_netlist(netlist) {}
  CDB_ATOM_NETLIST& netlist() const { return m_netlist; }

  CDB_ATOM_NODE* atom(std::string name, const char* type = "ATOM",
                      const char* basic_type = nullptr) const;
  CDB_ATOM_BLACKBOX* blackbox(std::string name, const char* type = "BLACKBOX",
                              bool with_child = true) const;

  // The term of that kind and index, made when absent.
  static CDB_ATOM_ITERM* input(CDB_ATOM_NODE* atom, int port_type, int index = 0);
  static CDB_ATOM_OTERM* output(CDB_ATOM_NODE* atom, int port_type, int index = 0);
  static void connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { from->connect(to); }
  // from's output (oport, oindex) drives to's input (iport, iindex); answers the input.
  static CDB_ATOM_ITERM* wire(CDB_ATOM_NODE* from, int oport, CDB_ATOM_NODE* to, int iport,
                              int oindex = 0, int iindex = 0);
  // `term` continues as `equivalent` on the other side of a black box.
  static void boundary(CDB_ATOM_ITERM* term, CDB_ATOM_OTERM* equivalent) {
    cdb_hier_set_equivalent_oterm(term, equivalent);
  }

  // Parameters by name text (namespace 7); `enum_param` interns the value in 14.
  static void enum_param(CDB_ATOM_NODE* atom, const char* name, const char* value);
  static void int_param(CDB_ATOM_NODE* atom, const char* name, std::int64_t value);
  static void bool_param(CDB_ATOM_NODE* atom, const char* name, bool value) { int_param(atom, name, value ? 1 : 0); }
  static void text_param(CDB_ATOM_NODE* atom, const char* name, std::string value);

 private:
  CDB_ATOM_NETLIST& m_netlist;
};

// The parameter name symbol of `name` (namespace 7).
KSYM atom_param_name(const char* name);
// The parameter of an atom that keeps the instance name given to its output (port kind,
// index).
KSYM oterm_name_param(int port, int index);
// The instance name given to an output term, or "" (none given, or no term).
std::string oterm_instance_name(const CDB_ATOM_OTERM* term);
}  // namespace host
