#pragma once
// Device route graph library: the routing graph of the die. A route element is known by
// its global id (gid); ids handed to neighbour walks carry bit 31 ("element id" form), and
// the graph accepts both forms.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "host/module_context.h"

inline constexpr int DEV_ILLEGAL_GLOBAL_ID = -1;

inline constexpr std::uint32_t k_dygr_element_bit = 0x80000000u;
// The element-id form of a gid (bit 31 set) and back.
constexpr int dygr_mark_element_id(int gid) {
  return static_cast<int>(static_cast<std::uint32_t>(gid) | k_dygr_element_bit);
}
constexpr int dygr_unmark_element_id(int id) {
  return static_cast<int>(static_cast<std::uint32_t>(id) & ~k_dygr_element_bit);
}

class DYGR_ROUTE_ELEMENT {
 public:
  DYGR_ROUTE_ELEMENT(int gid, int element_enum, int index)
      : m_gid(gid), m_element_enum(element_enum), m_index(index) {}

  int get_gid() const { return m_gid; }
  int get_element_enum() const { return m_element_enum; }  // element kind
  int get_index() const { return m_index; }
  // Neighbour gids in edge order (plain form).
  const std::vector<int>& get_fanin() const { return m_fanin; }
  const std::vector<int>& get_fanout() const { return m_fanout; }

 private:
  friend class DYGR_ROUTE_INFO;
  int m_gid;
  int m_element_enum;
  int m_index;
  std::vector<int> m_fanin;
  std::vector<int> m_fanout;
};

class ROUTE_FANIN_ITERATOR;

class DYGR_ROUTE_INFO {
 public:
  // A new element; answers its gid (numbered from 0 in creation order).
  int add_element(int element_enum, int index);
  // An edge `from` -> `to`: appended to from's fan-out and to's fan-in.
  void add_edge(int from, int to);
  // Either id form; null when absent.
  const DYGR_ROUTE_ELEMENT* get_route_element(int gid) const;
  std::size_t size() const { return m_elements.size(); }

  // The design model's follow-to-node lookup: the node a route element leads to, or
  // DEV_ILLEGAL_GLOBAL_ID. The stand-in keeps the table beside the graph.
  void set_follow_to_node_id(int gid, int node_id);
  int follow_to_node_id(int gid) const;

  // Fan-in walk of an element (either id form); mode 0 route graph, 1 design model.
  ROUTE_FANIN_ITERATOR begin_fanin_gids(int gid, int mode = 0) const;
  ROUTE_FANIN_ITERATOR end_fanin_gids(int gid, int mode = 0) const;

 private:
  std::deque<DYGR_ROUTE_ELEMENT> m_elements;  // by gid; references stay valid as it grows
  std::unordered_map<int, int> m_follow_to_node;
};

// Walks the fan-in of one route element. Dereferencing answers an element id (bit 31
// set): mode 0 the fan-in gid at the current index, mode 1 the node id the design model
// follows that fan-in to. Other modes are an internal error.
class ROUTE_FANIN_ITERATOR {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = int;

  ROUTE_FANIN_ITERATOR(const DYGR_ROUTE_INFO* info, const DYGR_ROUTE_ELEMENT* element, int mode,
                       std::size_t index = 0)
      : m_info(info), m_element(element), m_mode(mode), m_index(index) {}

  int operator*() const {
    if (m_mode != 0 && m_mode != 1) HOST_INTERNAL_ERROR("Unhandled mode");
    if (!(m_element && m_index < m_element->get_fanin().size()))
      HOST_INTERNAL_ERROR("fan-in index past the end");
    const int fanin = m_element->get_fanin()[m_index];
    return dygr_mark_element_id(m_mode == 0 ? fanin : m_info->follow_to_node_id(fanin));
  }
  ROUTE_FANIN_ITERATOR& operator++() {
    ++m_index;
    return *this;
  }
  void operator++(int) { ++m_index; }
  std::size_t get_index() const { return m_index; }
  friend bool operator==(const ROUTE_FANIN_ITERATOR& a, const ROUTE_FANIN_ITERATOR& b) {
    return a.m_element == b.m_element && a.m_index == b.m_index;
  }

 private:
  const DYGR_ROUTE_INFO* m_info;
  const DYGR_ROUTE_ELEMENT* m_element;
  int m_mode;
  std::size_t m_index;
};
