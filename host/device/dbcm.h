#pragma once
// Chip configuration model: the device's element tree (DBCM_DEVICE, DBCM_TREE), and the
// configurable chip built on it (DBCM_CHIP: instance attributes, RPI bits, sections).
//
// Stand-in rules the modules rely on:
//  - element 0 is the root; element ids grow in the order the builder adds them;
//  - every element is an intent instance named by its own symbol; an id of -1
//    (DBCM_TREE::INVALID) means none;
//  - a chip port id is (element << 32) | pin symbol handle, so get_port_element and
//    get_port_name decode exactly what get_bcm_port_id encoded;
//  - DBCM_INSTANCE is a handle by value: writes through any copy land in the chip;
//  - a type may have a description (device_builder::type_attribute): the attributes its
//    instances have, each answering whether it is present in the device. An instance of a
//    described type refuses set_symbol_if_valid_and_missing for an attribute the description
//    lacks or marks absent.
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/runtime/ksym.h"
#include "host/runtime/ktl.h"

struct DBCM_COORDINATE {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t z = 0;
  friend constexpr bool operator==(DBCM_COORDINATE, DBCM_COORDINATE) = default;
  friend constexpr auto operator<=>(DBCM_COORDINATE, DBCM_COORDINATE) = default;
};

class DBCM_TREE;
namespace host::dbcm {
class device_builder;
}

// A subtree of the element tree, handed out by DBCM_TREE::get_branch. Live branches are
// counted, so a test can see that a caller released its branch.
class DBCM_BRANCH {
 public:
  DBCM_BRANCH(const DBCM_TREE& tree, int root);
  DBCM_BRANCH(const DBCM_BRANCH& other);
  DBCM_BRANCH& operator=(const DBCM_BRANCH& other) = default;
  ~DBCM_BRANCH();

  const DBCM_TREE& get_tree() const { return *m_tree; }
  int get_root() const { return m_root; }

 private:
  const DBCM_TREE* m_tree;
  int m_root;
};

class DBCM_TREE {
 public:
  static constexpr int INVALID = -1;

  // Null symbols for an id outside the tree.
  KSYM get_type(int id) const;
  KSYM get_symbol(int id) const;
  DBCM_BRANCH get_branch(int id) const { return DBCM_BRANCH(*this, id); }
  int get_parent(int id) const;
  const std::vector<int>& get_children(int id) const;
  int size() const { return static_cast<int>(m_elements.size()); }
  bool contains(int id) const { return id >= 0 && id < size(); }

  // Symbols from the top joined by "/"; the root's own symbol only when asked.
  std::string get_path(int id, bool include_root) const;
  // The inverse of get_path; INVALID when no element has that path.
  int get_id(const std::string& path, bool include_root) const;

 private:
  friend class DBCM_DEVICE;
  friend class host::dbcm::device_builder;
  struct element {
    KSYM type;
    KSYM symbol;
    int parent;
    std::vector<int> children;
  };
  std::vector<element> m_elements;
};

class DBCM_INTENT_INSTANCE {
 public:
  DBCM_INTENT_INSTANCE() = default;
  DBCM_INTENT_INSTANCE(KSYM name, int id) : m_name(name), m_id(id) {}
  KSYM get_name() const { return m_name; }
  int get_instance_id() const { return m_id; }

 private:
  KSYM m_name;
  int m_id = DBCM_TREE::INVALID;
};

// An attribute of a chip-model type's description.
class DBCM_TYPE_ATTRIBUTE {
 public:
  explicit DBCM_TYPE_ATTRIBUTE(bool present) : m_present(present) {}
  // Whether the device has the attribute.
  bool is_present() const { return m_present; }

 private:
  bool m_present;
};

class DBCM_DEVICE {
 public:
  // The attribute `name` of the description of `type`; null when the type has no description
  // or the description no such attribute.
  const DBCM_TYPE_ATTRIBUTE* find_type_attribute(KSYM type, KSYM name) const;
  bool has_type_description(KSYM type) const { return m_type_attributes.count(type) != 0; }
  const DBCM_TREE& get_tree() const { return m_tree; }

  bool instance_exists(DBCM_COORDINATE at) const;
  // The instance placed at a coordinate; id -1 when none.
  DBCM_INTENT_INSTANCE get_intent_instance_at(DBCM_COORDINATE at) const;
  DBCM_INTENT_INSTANCE get_intent_instance(int element) const;
  // The element placed at a coordinate; INVALID when none.
  int get_element_at(DBCM_COORDINATE at) const;
  // The bank an element lies in: the one the builder named, else its ancestor right below
  // the root (itself when it is one); INVALID for an element outside the tree or the root.
  int get_bank_element(int element) const;

  std::uint64_t get_bcm_port_id(int element, KSYM pin) const;
  // The pin's text; "" for a port id that names no pin.
  const char* get_port_name(std::uint64_t port) const;
  int get_port_element(std::uint64_t port) const;
  bool is_rpi_port(std::uint64_t port) const;

  // Symbols from the top joined by `separator`, the root's own symbol only when asked; with
  // `types`, each level is written "symbol(type)".
  std::string get_element_path(int element, const char* separator, bool include_root, bool types) const;
  std::string get_hierarchical_name(int element, const char* separator, bool include_root) const;
  // (x, y) of the placed instance with that name: x grows to the right, y is the bank row.
  // (-1, -1) for a name that is not placed.
  std::pair<int, int> get_coordinate(const char* instance_name) const;

  // The top-level block of the element in the device's place graph, or DEV_ILLEGAL_GLOBAL_ID
  // (read by the device cross-reference utility).
  int get_top_level_block_gid(int element) const;

 private:
  friend class host::dbcm::device_builder;
  DBCM_TREE m_tree;
  std::map<DBCM_COORDINATE, int> m_placed;  // coordinate -> element (INVALID allowed)
  std::map<int, DBCM_COORDINATE> m_coordinates;
  std::map<std::uint64_t, bool> m_rpi_ports;
  std::map<int, int> m_block_gids;
  std::map<int, int> m_banks;
  std::map<KSYM, std::map<KSYM, DBCM_TYPE_ATTRIBUTE>> m_type_attributes;
};

// Inversion bits of one element's ports.
class DBCM_RPI {
 public:
  bool has_rpi_setting(std::uint64_t port) const { return m_bits.count(port) != 0; }
  void unset_rpi_bit(std::uint64_t port) { m_bits.erase(port); }
  void set_rpi_bit(std::uint64_t port, bool value, bool final) { m_bits[port] = {value, final}; }
  struct setting {
    bool value;
    bool final;
  };
  const std::map<std::uint64_t, setting>& settings() const { return m_bits; }

 private:
  std::map<std::uint64_t, setting> m_bits;
};

class DBCM_VSECTIONS {
 public:
  struct section {
    int type;
    int subtype;
    std::vector<std::uint8_t> bytes;
  };
  bool has_section(const std::string& name) const { return m_sections.count(name) != 0; }
  // False (and nothing stored) for an empty name or a name already present.
  bool add_section(const std::string& name, int type, int subtype, const std::vector<std::uint8_t>& bytes,
                   bool replace_existing_files);
  // Every later add_section answers false and stores nothing, as a full section table does.
  void refuse_new_sections() { m_refuse = true; }
  const section* find(const std::string& name) const;
  const std::map<std::string, section>& sections() const { return m_sections; }

 private:
  std::map<std::string, section> m_sections;
  bool m_refuse = false;
};

struct dbcm_chip_storage;

class DBCM_INSTANCE {
 public:
  int get_id() const { return m_element; }
  KSYM get_name() const;
  KSYM get_type() const;
  // The element's symbols from the top joined by "/", the root's left out.
  std::string get_path() const;
  // Null when the attribute is not set.
  KSYM get_symbol(KSYM attribute) const;
  void set_symbol(KSYM attribute, KSYM value);
  // Refuses (false) a null attribute or value, an attribute that already has a value, or one
  // that the description of the instance's type (when it has one) lacks or marks absent.
  bool set_symbol_if_valid_and_missing(KSYM attribute, KSYM value);
  // The attribute of the instance type's description; null when there is none.
  const DBCM_TYPE_ATTRIBUTE* get_type_attribute(KSYM name) const;
  // Bit i of the attribute is bit i of the vector (bit 0 first).
  void set_bitvec(KSYM attribute, const KTL_BOOL_VECTOR& bits);
  // The attribute's bits, bit 0 first; empty when not set.
  std::vector<bool> get_bitvec(KSYM attribute) const;

 private:
  friend class DBCM_CHIP;
  DBCM_INSTANCE(std::shared_ptr<dbcm_chip_storage> storage, int element)
      : m_storage(std::move(storage)), m_element(element) {}
  std::shared_ptr<dbcm_chip_storage> m_storage;
  int m_element;
};

class DBCM_CHIP {
 public:
  explicit DBCM_CHIP(const DBCM_DEVICE* device, bool with_sections = true);
  ~DBCM_CHIP();
  DBCM_CHIP(const DBCM_CHIP&) = delete;
  DBCM_CHIP& operator=(const DBCM_CHIP&) = delete;

  const DBCM_DEVICE* get_device() const;
  DBCM_INSTANCE get_instance(int element) const;
  DBCM_RPI& get_rpi(int element);
  const DBCM_RPI& get_rpi(int element) const;
  // Null for a chip made without sections.
  DBCM_VSECTIONS* get_vsections();
  // One line per set attribute of the element and its descendants: "path: attribute = value",
  // bit vectors written highest bit first.
  void write_heir_debug_file(std::ostream& out, int element) const;

 private:
  std::shared_ptr<dbcm_chip_storage> m_storage;
};

namespace host::dbcm {
// Builds a chip-model device in a few lines:
//   host::dbcm::device_builder b;
//   int bank = b.add(b.root(), "io48tilelvds", "lio_0");
//   b.place(bank, {1, 0}).rpi_port(bank, "data_in").block_gid(bank, 40);
//   auto device = b.build();
class device_builder {
 public:
  explicit device_builder(const char* root_type = "chip", const char* root_symbol = "chip");
  int root() const { return 0; }
  // Type and symbol of an element may be of any namespace; the texts are interned in 1.
  int add(int parent, KSYM type, KSYM symbol);
  int add(int parent, const char* type, const char* symbol);
  // The element is the instance at that coordinate.
  device_builder& place(int element, DBCM_COORDINATE at);
  // An instance exists at that coordinate but has no intent instance (id -1).
  device_builder& place_unnamed(DBCM_COORDINATE at);
  device_builder& rpi_port(int element, const char* pin);
  device_builder& block_gid(int element, int gid);
  // The element lies in that bank (get_bank_element).
  device_builder& bank(int element, int bank_element);
  // The description of `type` has the attribute, present in the device or not.
  device_builder& type_attribute(const char* type, const char* attribute, bool present = true);
  // The element at the end of a "/"-separated path of symbols below `from`: children that
  // exist are followed, missing ones are added with that type.
  int path(int from, const std::string& names, const char* type = "inst");
  // The builder is spent afterwards.
  std::unique_ptr<DBCM_DEVICE> build();

 private:
  std::unique_ptr<DBCM_DEVICE> m_device;
};

// Live DBCM_BRANCH objects.
int live_branches();
}  // namespace host::dbcm
