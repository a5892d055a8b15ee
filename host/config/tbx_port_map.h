#pragma once
// Port maps of the configuration framework: which chip ports the ports of the atoms of a
// record stand for, per map type, and the calls that built them.
//
// Stand-in rules the modules rely on:
//  - a logical port can map to several chip ports of one type; they are kept in the order
//    mapped, and mapping the same target again changes nothing;
//  - unmap removes the port's entries of the non-timing maps (top level, power), and
//    timing_unmap only those of the timing map: a port mapped for timing alone (the
//    logical PLL's global clock) keeps its timing entry when the top-level pass, which
//    runs after the timing pass, unmaps it;
//  - every map, unmap, timing_unmap and unregister_map call is logged, whether or not it
//    changed anything.
#include <boost/assert.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

// Map types: 0 timing, 1 top level, 2 power.
enum TBX_PORT_MAP_TYPE_ENUM : int {};

struct TBX_LOGICAL_PORT {
  int atom_id = 0;
  int port_symbol = 0;
  std::uint16_t port_index = 0;
  std::uint16_t reserved = 0;
  friend constexpr bool operator==(const TBX_LOGICAL_PORT&, const TBX_LOGICAL_PORT&) = default;
  friend constexpr auto operator<=>(const TBX_LOGICAL_PORT&, const TBX_LOGICAL_PORT&) = default;
};

class TBX_LOGICAL_PORT_FACTORY {
 public:
  // Ports that stand for a register of the atom ("REGISTER" namespace) or for the arc cut
  // by unregistering it ("UNREGISTER" namespace); the name is interned there.
  static TBX_LOGICAL_PORT create_register_port(int atom_id, const char* name, int index = 0);
  static TBX_LOGICAL_PORT create_unregister_port(int atom_id, const char* name, int index = 0);

  // ---- stand-in: which of those a port is (neither: a port of one of the atom's terms) ----
  enum class kind { term, register_port, unregister_port };
  static kind kind_of(const TBX_LOGICAL_PORT& port);
};

// The chip ports of one logical port and type. A single one is stored in place.
class TBX_PORT_MAP_CONTAINER {
 public:
  bool is_single() const { return m_size == 1; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::uint64_t storage_to_value(std::size_t i) const { return m_size == 1 ? m_single : m_many[i]; }
  bool contains(std::uint64_t value) const;
  void push_back(std::uint64_t value);

 private:
  std::size_t m_size = 0;
  std::uint64_t m_single = 0;
  std::vector<std::uint64_t> m_many;
  // The values of m_many, so a port mapped to thousands of pins stays cheap to extend.
  std::unordered_set<std::uint64_t> m_index;
};

class PORT_MAP_RANGE {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::uint64_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::uint64_t;

    std::uint64_t operator*() const { return m_container->storage_to_value(m_single ? 0 : m_position); }
    iterator& operator++() {
      if (m_container->is_single()) m_single = false;
      else ++m_position;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    // Equal on the same container with the same in-place flag (one element) or position.
    friend bool operator==(const iterator& a, const iterator& b) {
      if (a.m_container != b.m_container) return false;
      if (a.m_container && a.m_container->is_single()) return a.m_single == b.m_single;
      return a.m_position == b.m_position;
    }

   private:
    friend class PORT_MAP_RANGE;
    iterator(const TBX_PORT_MAP_CONTAINER* container, bool single, std::size_t position)
        : m_container(container), m_single(single), m_position(position) {}
    const TBX_PORT_MAP_CONTAINER* m_container;
    bool m_single;
    std::size_t m_position;
  };

  explicit PORT_MAP_RANGE(const TBX_PORT_MAP_CONTAINER* container) : m_container(container) {}
  const TBX_PORT_MAP_CONTAINER* container() const { return m_container; }
  bool empty() const { return m_container->empty(); }
  iterator begin() const { return {m_container, m_container->is_single(), 0}; }
  iterator end() const { return {m_container, false, m_container->size()}; }
  // The first chip port. An empty range fails the assertion "!empty()".
  std::uint64_t front() const {
    BOOST_ASSERT(!empty());
    return m_container->storage_to_value(0);
  }

 private:
  const TBX_PORT_MAP_CONTAINER* m_container;
};

class TBX_PORT_MAP_DB {
 public:
  void map(const TBX_LOGICAL_PORT& port, std::uint64_t chip_port, TBX_PORT_MAP_TYPE_ENUM type);
  void unmap(const TBX_LOGICAL_PORT& port);
  void timing_unmap(const TBX_LOGICAL_PORT& port);
  // Cuts the timing arc of an atom between two chip ports.
  void unregister_map(int atom_id, std::uint64_t from, std::uint64_t to);
  // The chip ports of the port and type (an empty range when none).
  PORT_MAP_RANGE get(const TBX_LOGICAL_PORT& port, TBX_PORT_MAP_TYPE_ENUM type) const;

  // ---- stand-in: what the modules did ----
  struct call {
    std::string op;  // "map", "unmap", "timing_unmap", "unregister_map"
    TBX_LOGICAL_PORT port;
    std::uint64_t chip_port = 0;  // map: the target; unregister_map: from
    std::uint64_t to = 0;         // unregister_map
    int type = -1;                // map
  };
  const std::vector<call>& calls() const { return m_calls; }
  const std::map<TBX_LOGICAL_PORT, TBX_PORT_MAP_CONTAINER>& entries(TBX_PORT_MAP_TYPE_ENUM type) const;
  struct arc {
    int atom_id;
    std::uint64_t from;
    std::uint64_t to;
    friend auto operator<=>(const arc&, const arc&) = default;
  };
  const std::vector<arc>& cut_arcs() const { return m_cut_arcs; }

 private:
  std::map<int, std::map<TBX_LOGICAL_PORT, TBX_PORT_MAP_CONTAINER>> m_maps;
  std::vector<call> m_calls;
  std::vector<arc> m_cut_arcs;  // in the order first cut
  std::set<arc> m_cut_arc_set;
};
