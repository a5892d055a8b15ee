/*
 * Stores route elements in a vector where each element's position is its gid, and keeps each
 * directed edge on both ends as a fanout and a fanin gid list. A separate map links gids to node
 * ids, and fanin iterators run from index 0 to the element's fanin count.
 */
#include "host/dygr.h"

#include "host/msg.h"

int DYGR_ROUTE_INFO::add_element(int element_enum, int index) {
  // The gid is the vector size before insertion, so the first element gets 0 and the next gets 1.
  const int gid = static_cast<int>(m_elements.size());
  m_elements.emplace_back(gid, element_enum, index);
  return gid;
}

void DYGR_ROUTE_INFO::add_edge(int from, int to) {
  const auto* a = get_route_element(from);
  const auto* b = get_route_element(to);
  if (!a || !b) MSG_INTERNAL_ERROR::report("add_edge: no such route element", "DYGR", __FILE__, __LINE__);
  m_elements[static_cast<std::size_t>(a->get_gid())].m_fanout.push_back(b->get_gid());
  m_elements[static_cast<std::size_t>(b->get_gid())].m_fanin.push_back(a->get_gid());
}

const DYGR_ROUTE_ELEMENT* DYGR_ROUTE_INFO::get_route_element(int gid) const {
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  // An illegal id, or an index past the end, yields null rather than an error.
  const auto index = static_cast<std::size_t>(dygr_unmark_element_id(gid));
  return index < m_elements.size() ? &m_elements[index] : nullptr;
}

void DYGR_ROUTE_INFO::set_follow_to_node_id(int gid, int node_id) {
  // Keys are unmarked both here and in follow_to_node_id, so the marked and unmarked forms of one
  // id share an entry.
  m_follow_to_node[dygr_unmark_element_id(gid)] = node_id;
}

int DYGR_ROUTE_INFO::follow_to_node_id(int gid) const {
  auto it = m_follow_to_node.find(dygr_unmark_element_id(gid));
  return it == m_follow_to_node.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

ROUTE_FANIN_ITERATOR DYGR_ROUTE_INFO::begin_fanin_gids(int gid, int mode) const {
  return ROUTE_FANIN_ITERATOR(this, get_route_element(gid), mode, 0);
}

ROUTE_FANIN_ITERATOR DYGR_ROUTE_INFO::end_fanin_gids(int gid, int mode) const {
  const auto* element = get_route_element(gid);
  // For an unknown gid, begin and end both sit at index 0, which gives an empty range.
  return ROUTE_FANIN_ITERATOR(this, element, mode, element ? element->get_fanin().size() : 0);
}
