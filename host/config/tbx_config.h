#pragma once
// Configuration tree: one record (TBX_CONFIG) per chip-model element that a module
// configures, and the database of records (TBX_CFG_DB).
//
// Stand-in rules the modules rely on:
//  - a record is made from (block type, element type, device) and has no element yet;
//    create_hier_config (branch) gives it the branch root as its element
//    (get_instance_id) and one child record per child element, recursively, each named by
//    the child's symbol and with that child as its element;
//  - get_child and get_descendant answer null when there is no such record;
//  - atoms are kept as a set and iterate in ascending id;
//  - the framework attaches the netlist view and the routing tree; the record owns its
//    walker.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/runtime/ksym.h"

class CDB_RE_ROUTING;
class DBCM_BRANCH;
class DBCM_DEVICE;
namespace TBX_NETLIST {
class ATOM_NETLIST_ABSTRACTION;
}

// Translates route-element ids across the block-level boundary of a record: forward from
// a block-level id to its top-level id, backward the other way. It reads the framework's
// links (host::tbx::set_walker_link), so the default constructor is all a module needs.
class TBX_BLC_WALKER {
 public:
  TBX_BLC_WALKER();
  virtual ~TBX_BLC_WALKER();
  TBX_BLC_WALKER(const TBX_BLC_WALKER&) = delete;
  TBX_BLC_WALKER& operator=(const TBX_BLC_WALKER&) = delete;
  // DEV_ILLEGAL_GLOBAL_ID for an id without a translation.
  int perform_forward_port_translation(int gid) const;
  int perform_backward_port_translation(int gid) const;
};

// What the framework attaches to a record to reach the design: the atom view, which may
// be missing.
class TBX_NETLIST_BRIDGE {
 public:
  TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* get_atom_netlist() const { return m_atom_netlist; }

 private:
  friend class TBX_CONFIG;
  TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* m_atom_netlist = nullptr;
};

class TBX_PROPERTIES {
 public:
  bool has_symbol(KSYM key) const { return m_values.count(key) != 0; }
  // Null when the key is not set.
  KSYM get_symbol(KSYM key) const;
  const std::map<KSYM, KSYM>& values() const { return m_values; }

 private:
  friend class TBX_CONFIG;
  std::map<KSYM, KSYM> m_values;
};

class TBX_CONFIG {
 public:
  TBX_CONFIG(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type, KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> element_type,
             const DBCM_DEVICE* device);
  ~TBX_CONFIG();
  TBX_CONFIG(const TBX_CONFIG&) = delete;
  TBX_CONFIG& operator=(const TBX_CONFIG&) = delete;

  KSYM get_block_type() const { return m_block_type; }
  KSYM get_element_type() const { return m_element_type; }
  const DBCM_DEVICE* get_device() const { return m_device; }

  void create_hier_config(const DBCM_BRANCH& branch);
  // The chip-model element; -1 before create_hier_config.
  int get_instance_id() const { return m_instance_id; }
  KSYM get_name() const { return m_name; }
  TBX_CONFIG* get_parent() const { return m_parent; }
  const TBX_CONFIG* get_top_level_parent() const;
  TBX_CONFIG* get_child(KSYM symbol) const;
  // Follows the symbols child by child; an empty path answers the record itself.
  TBX_CONFIG* get_child(const KSYM_PATH& path) const;
  // Follows the names child by child; an empty path answers the record itself.
  TBX_CONFIG* get_descendant(const std::vector<std::string>& path) const;
  // Child records in the order of the chip model's children.
  std::vector<TBX_CONFIG*> children() const;

  void add_atom(unsigned id) { m_atoms.insert(id); }
  // Through the netlist view: whether an atom of the record has that basic type, and the
  // first such atom in ascending id (-1 when none).
  bool has_atom_of_type(KSYM basic_type) const;
  unsigned get_atom_of_type(KSYM basic_type) const;
  bool is_empty() const { return m_atoms.empty(); }
  using const_iterator = std::set<unsigned>::const_iterator;
  const_iterator begin() const { return m_atoms.begin(); }
  const_iterator end() const { return m_atoms.end(); }

  const TBX_PROPERTIES& properties() const { return m_properties; }
  void set_property(KSYM key, KSYM value) { m_properties.m_values[key] = value; }

  TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* get_netlist() const { return m_bridge.m_atom_netlist; }
  // Null until the framework attaches the design (set_netlist, even with a null view).
  const TBX_NETLIST_BRIDGE* get_netlist_bridge() const { return m_has_bridge ? &m_bridge : nullptr; }
  CDB_RE_ROUTING* get_routing() const { return m_routing; }
  TBX_BLC_WALKER* get_blc_walker() const { return m_walker.get(); }
  // Takes ownership; a previous walker is destroyed.
  void set_blc_walker(TBX_BLC_WALKER* walker) { m_walker.reset(walker); }

  // ---- the framework's ----
  void set_netlist(TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist) {
    m_has_bridge = true;
    m_bridge.m_atom_netlist = netlist;
  }
  void set_routing(CDB_RE_ROUTING* routing) { m_routing = routing; }

 private:
  KSYM m_block_type;
  KSYM m_element_type;
  const DBCM_DEVICE* m_device;
  KSYM m_name;
  int m_instance_id = -1;
  TBX_CONFIG* m_parent = nullptr;
  std::vector<std::unique_ptr<TBX_CONFIG>> m_children;
  std::set<unsigned> m_atoms;
  TBX_PROPERTIES m_properties;
  bool m_has_bridge = false;
  TBX_NETLIST_BRIDGE m_bridge;
  CDB_RE_ROUTING* m_routing = nullptr;
  std::unique_ptr<TBX_BLC_WALKER> m_walker;

  struct child_tag {};
  TBX_CONFIG(child_tag, KSYM block_type, KSYM element_type, const DBCM_DEVICE* device);
  friend std::unique_ptr<TBX_CONFIG> host_make_record(const DBCM_DEVICE* device, int element);
};

class TBX_CFG_DB {
 public:
  TBX_CFG_DB();
  ~TBX_CFG_DB();
  TBX_CFG_DB(const TBX_CFG_DB&) = delete;
  TBX_CFG_DB& operator=(const TBX_CFG_DB&) = delete;

  // Takes ownership. A record added under a name already present replaces that record.
  void add_config(KSYM name, TBX_CONFIG* config, bool replace = false);
  // Null when no record has that name.
  TBX_CONFIG* get_config(KSYM name) const;
  // Names in the order the records were first added.
  std::vector<KSYM> names() const;
  std::size_t size() const { return m_names.size(); }

 private:
  std::vector<KSYM> m_names;
  std::map<KSYM, std::unique_ptr<TBX_CONFIG>> m_configs;
};

namespace host::tbx {
// A record of a chip-model element as a config creator makes it: block and element type
// the element's type, its hierarchy built from the element's branch.
std::unique_ptr<TBX_CONFIG> make_record(const DBCM_DEVICE* device, int element);

// A link that every walker translates: forward(block_gid) = top_gid and
// backward(top_gid) = block_gid.
void set_walker_link(int block_gid, int top_gid);
void clear_walker_links();
// Walkers constructed and not yet destroyed.
int live_walkers();
// Records (child records included) constructed and not yet destroyed.
int live_records();
// The next create_hier_config throws std::bad_alloc, as a failed allocation would; armed
// until it fires or the role's reset disarms it (false).
void fail_next_hier_config(bool armed = true);
bool hier_config_fails_next();
}  // namespace host::tbx
