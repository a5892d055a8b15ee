#pragma once
// Netlist layer of the configuration framework: where the design's atoms are placed (the
// translator's view), the per-record view of atoms, the framework's node with its input
// terms, and the atom cache.
#include <cstddef>
#include <map>
#include <memory>

#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/ktl.h"

class DYGR_ROUTE_INFO;

namespace TBX_NETLIST {

template <class T>
using TBX_AUTO_PTR = std::unique_ptr<T>;

// Placement as translators ask it. An atom's location (CDB_ATOM_NODE::get_location_index)
// gives its placed-block type (the route graph's block type of the location) and its
// chip-model coordinate (the framework's table of location coordinates).
class NETLIST {
 public:
  NETLIST(const CDB_ATOM_NETLIST* netlist, const DYGR_ROUTE_INFO* route_info);
  virtual ~NETLIST();
  // Null for an unknown or unplaced atom.
  virtual KSYM get_placed_block_type(unsigned atom_id, bool placed = true) const;
  // k_unplaced for an unknown or unplaced atom, or a location without a coordinate.
  virtual DBCM_COORDINATE get_coordinate(unsigned atom_id, bool placed = true) const;
  static constexpr DBCM_COORDINATE k_unplaced{-1, -1, -1};

  // ---- stand-in: building ----
  void set_location_coordinate(int location, DBCM_COORDINATE at) { m_coordinates[location] = at; }

 private:
  const CDB_ATOM_NODE* placed_atom(unsigned atom_id) const;
  const CDB_ATOM_NETLIST* m_netlist;
  const DYGR_ROUTE_INFO* m_route_info;
  std::map<int, DBCM_COORDINATE> m_coordinates;
};

class ATOM_NODE_ABSTRACTION {
 public:
  explicit ATOM_NODE_ABSTRACTION(CDB_ATOM_NODE* node);
  virtual ~ATOM_NODE_ABSTRACTION();
  ATOM_NODE_ABSTRACTION(const ATOM_NODE_ABSTRACTION&) = delete;
  ATOM_NODE_ABSTRACTION& operator=(const ATOM_NODE_ABSTRACTION&) = delete;
  virtual KSYM get_basic_type() const { return m_node->get_basic_type(); }
  virtual CDB_ATOM_NODE* get_node() const { return m_node; }
  // Made and dropped per atom visit: the memory is recycled.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

 private:
  CDB_ATOM_NODE* m_node;
};

// The framework's handle of an input term: valid when the atom has the term and it is
// connected (driven, or tied to a constant).
class ITERM {
 public:
  explicit ITERM(CDB_ATOM_ITERM* term) : m_term(term) {}
  bool is_valid() const { return m_term != nullptr && m_term->is_connected(true); }
  CDB_ATOM_ITERM* get_term() const { return m_term; }

 private:
  CDB_ATOM_ITERM* m_term;
};

// The framework's node of an atom: its basic type and input terms.
class NODE {
 public:
  explicit NODE(CDB_ATOM_NODE* node) : m_node(node) {}
  KSYM get_basic_type() const { return m_node->get_basic_type(); }
  CDB_ATOM_NODE* get_atom() const { return m_node; }
  // Null when the atom has no such term.
  CDB_ATOM_ITERM* get_input_term_by_type(DB_INPUT_PORT_TYPE type, int index) const {
    return m_node->get_input_term_by_type(type, index);
  }
  ITERM get_iterm(DB_INPUT_PORT_TYPE type, int index) const { return ITERM(get_input_term_by_type(type, index)); }
  // The input terms in the node's slot order.
  cdb_range<ATOM_ITERM_ITERATOR> input_terms() const { return m_node->iterms(); }
  // Made and dropped per atom visit: the memory is recycled.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

 private:
  CDB_ATOM_NODE* m_node;
};

// The atoms of the design as the records of a run see them.
class ATOM_NETLIST_ABSTRACTION {
 public:
  explicit ATOM_NETLIST_ABSTRACTION(const CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
  virtual ~ATOM_NETLIST_ABSTRACTION();
  // A view owned by the caller, released when dropped; empty for an unknown id.
  virtual maybe_owned_ptr<ATOM_NODE_ABSTRACTION> get_node(unsigned id) const;
  // The framework's node of an atom, owned by the caller; empty for an unknown id.
  virtual TBX_AUTO_PTR<NODE> get_tbx_node(unsigned id) const;
  const CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
  // The atom's chip-model coordinate, as the placement view answers it; NETLIST::k_unplaced
  // without one.
  virtual DBCM_COORDINATE get_coordinate(unsigned atom_id, bool placed = true) const;

  // ---- the framework's ----
  void set_placement(const NETLIST* placement) { m_placement = placement; }

 private:
  const CDB_ATOM_NETLIST* m_netlist;
  const NETLIST* m_placement = nullptr;
};

}  // namespace TBX_NETLIST

// The framework's cache of the design's atoms by id.
class TBX_ATOM_CACHE {
 public:
  explicit TBX_ATOM_CACHE(const CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
  // Null for an unknown id (or when the framework has no design).
  CDB_ATOM_NODE* get(unsigned id) const { return m_netlist ? m_netlist->find_atom(id) : nullptr; }

 private:
  const CDB_ATOM_NETLIST* m_netlist;
};

// A shared reference; null only when a test took the cache away
// (host::tbx::set_atom_cache_available).
std::shared_ptr<const TBX_ATOM_CACHE> tbx_get_atom_cache();

// The placement database: the atom placed at a location.
class PLACE_DB {
 public:
  // Null when no atom of the cache's design sits there.
  static const CDB_ATOM_NODE* get_atom(int location);
};

namespace host::tbx {
// The design whose atoms the cache answers (null for none).
void set_atom_cache_netlist(const CDB_ATOM_NETLIST* netlist);
// Whether tbx_get_atom_cache answers (on unless a test says otherwise; the netlist reset
// turns it on again).
void set_atom_cache_available(bool available);
// Atom views handed out by ATOM_NETLIST_ABSTRACTION::get_node and not yet released, counted
// on the calling thread (made there less released there).
int live_node_views();
}  // namespace host::tbx
