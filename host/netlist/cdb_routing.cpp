#include "host/netlist/cdb_routing.h"

#include <stdexcept>

#include "host/runtime/work_counters.h"

int CDB_RE_ROUTING::add_root(std::int32_t value) {
  m_entries.push_back({value, -1, -1, -1});
  m_last_child.push_back(-1);
  return static_cast<int>(m_entries.size()) - 1;
}

int CDB_RE_ROUTING::add_child(int parent, std::int32_t value) {
  // Links are stored as given; folds apply when navigating.
  if (parent < 0 || static_cast<std::size_t>(parent) >= m_entries.size())
    throw std::out_of_range("Key not found");
  const int index = add_root(value);
  m_entries[static_cast<std::size_t>(index)].parent = parent;
  int& last = m_last_child[static_cast<std::size_t>(parent)];
  // The entry whose link takes the new child: the parent, or its last child.
  host::work::count_tree_entry();
  (last == -1 ? m_entries[static_cast<std::size_t>(parent)].first_child
              : m_entries[static_cast<std::size_t>(last)].next_sibling) = index;
  last = index;
  return index;
}

void CDB_RE_ROUTING::fold(int entry_index, int target) { m_folds[entry_index] = target; }

int route_tree_node_index(const CDB_RE_ROUTING& tree, int index) {
  if (index == -1) return -1;
  // A chain of distinct folds is no longer than the folds there are: a longer one has come
  // round in a circle.
  std::size_t steps = 0;
  for (auto it = tree.m_folds.find(index); it != tree.m_folds.end(); it = tree.m_folds.find(index)) {
    if (++steps > tree.m_folds.size()) throw std::out_of_range("Key not found");
    index = it->second;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= tree.m_entries.size())
    throw std::out_of_range("Key not found");
  return index;
}

namespace {
const CDB_RE_ROUTING::entry* resolved(const CDB_RE_ROUTING& tree, int index) {
  host::work::count_tree_entry();
  const int node = route_tree_node_index(tree, index);
  return node < 0 ? nullptr : &tree.get_entry(node);
}
}  // namespace

int route_tree_first_child(const CDB_RE_ROUTING& tree, int index) {
  const auto* e = resolved(tree, index);
  return e ? route_tree_node_index(tree, e->first_child) : -1;
}

int route_tree_next_sibling(const CDB_RE_ROUTING& tree, int index) {
  const auto* e = resolved(tree, index);
  return e ? route_tree_node_index(tree, e->next_sibling) : -1;
}

int route_tree_parent(const CDB_RE_ROUTING& tree, int index) {
  const auto* e = resolved(tree, index);
  return e ? route_tree_node_index(tree, e->parent) : -1;
}

std::int32_t route_tree_value(const CDB_RE_ROUTING& tree, int index) {
  const auto* e = resolved(tree, index);
  if (!e) throw std::out_of_range("Key not found");
  return e->value;
}

int route_tree_next(const CDB_RE_ROUTING& tree, int index) {
  if (const int child = route_tree_first_child(tree, index); child != -1) return child;
  // A malformed parent chain could loop; a climb never needs more steps than entries.
  for (std::size_t steps = 0; index != -1 && steps <= tree.size(); ++steps) {
    if (const int sibling = route_tree_next_sibling(tree, index); sibling != -1) return sibling;
    index = route_tree_parent(tree, index);
  }
  return -1;
}
