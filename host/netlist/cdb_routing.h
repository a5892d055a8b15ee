#pragma once
// Routing netlist library: the routing tree of a routed net (CDB_RE_ROUTING).
//
// Entries are numbered from 0; each holds an element value and its first child, next
// sibling and parent (-1 for none). A folded entry stands for another entry: every
// navigation step replaces it by the entry it stands for (folds may chain). A fold that
// leads nowhere (to no entry, or round in a circle) cannot be resolved and throws
// std::out_of_range("Key not found"), the only exception these steps let out.
#include <cstdint>
#include <unordered_map>
#include <vector>

class DYGR_ROUTE_INFO;

class CDB_RE_ROUTING {
 public:
  struct entry {
    std::int32_t value = 0;
    int first_child = -1;
    int next_sibling = -1;
    int parent = -1;
  };

  // A new root (or detached entry) / a new last child of `parent`; answers its number.
  int add_root(std::int32_t value);
  int add_child(int parent, std::int32_t value);
  // `entry_index` stands for `target` from now on (target need not exist yet).
  void fold(int entry_index, int target);
  bool is_folded(int entry_index) const { return m_folds.count(entry_index) != 0; }

  std::size_t size() const { return m_entries.size(); }
  // The entry as stored (no fold resolution); the number must exist.
  const entry& get_entry(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }

  // The graph the tree's element values refer to.
  DYGR_ROUTE_INFO* get_dygr_route_info() const { return m_route_info; }
  void set_dygr_route_info(DYGR_ROUTE_INFO* info) { m_route_info = info; }

 private:
  friend int route_tree_node_index(const CDB_RE_ROUTING& tree, int index);
  std::vector<entry> m_entries;
  // Per entry, its last child as stored (-1: none), so that a net of any fan-out is built
  // in linear time.
  std::vector<int> m_last_child;
  std::unordered_map<int, int> m_folds;  // folded entry -> the entry it stands for
  DYGR_ROUTE_INFO* m_route_info = nullptr;
};

// The entry `index` stands for (itself when not folded); -1 stays -1.
int route_tree_node_index(const CDB_RE_ROUTING& tree, int index);
// Navigation with folded entries resolved, or -1.
int route_tree_first_child(const CDB_RE_ROUTING& tree, int index);
int route_tree_next_sibling(const CDB_RE_ROUTING& tree, int index);
int route_tree_parent(const CDB_RE_ROUTING& tree, int index);
// The element value of the entry `index` stands for.
std::int32_t route_tree_value(const CDB_RE_ROUTING& tree, int index);
// The next entry in pre-order: first child, else next sibling, else the next sibling of
// the nearest ancestor that has one; -1 past the root.
int route_tree_next(const CDB_RE_ROUTING& tree, int index);
