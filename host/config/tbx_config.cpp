/*
 * Configuration records and their framework state. A TBX_CONFIG builds its child tree recursively
 * from a chip-model branch, then can be searched by child symbol, symbol path or name path, or
 * asked for an atom of a basic type. TBX_CFG_DB owns records by name and keeps the names in
 * first-insertion order. Walker port translation reads two maps filled by
 * host::tbx::set_walker_link. Atomic counters track live walkers and records, and an armed flag
 * makes the next create_hier_config throw std::bad_alloc.
 */
#include "host/config/tbx_config.h"

#include <atomic>
#include <mutex>
#include <new>

#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dygr.h"

namespace {
// Forward maps a block's global id to the top-level one and backward the reverse; both maps share
// one mutex.
struct walker_links {
  std::mutex mutex;
  std::map<int, int> forward;
  std::map<int, int> backward;
};
walker_links& links() {
  // Never freed, so it stays usable through static teardown.
  static auto& l = *new walker_links;
  return l;
}
std::atomic<int> g_live_walkers{0};
std::atomic<int> g_live_records{0};
std::atomic<bool> g_fail_next_hier_config{false};

int translate(const std::map<int, int>& table, int gid) {
  auto it = table.find(gid);
  // An id with no link answers DEV_ILLEGAL_GLOBAL_ID.
  return it == table.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}
}  // namespace

TBX_BLC_WALKER::TBX_BLC_WALKER() { ++g_live_walkers; }
TBX_BLC_WALKER::~TBX_BLC_WALKER() { --g_live_walkers; }

int TBX_BLC_WALKER::perform_forward_port_translation(int gid) const {
  std::lock_guard l(links().mutex);
  return translate(links().forward, gid);
}
int TBX_BLC_WALKER::perform_backward_port_translation(int gid) const {
  std::lock_guard l(links().mutex);
  return translate(links().backward, gid);
}

KSYM TBX_PROPERTIES::get_symbol(KSYM key) const {
  auto it = m_values.find(key);
  // A missing key answers a default-constructed KSYM.
  return it == m_values.end() ? KSYM() : it->second;
}

TBX_CONFIG::TBX_CONFIG(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type, KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> element_type,
                       const DBCM_DEVICE* device)
    : m_block_type(block_type), m_element_type(element_type), m_device(device) {
  ++g_live_records;
}

TBX_CONFIG::TBX_CONFIG(child_tag, KSYM block_type, KSYM element_type, const DBCM_DEVICE* device)
    : m_block_type(block_type), m_element_type(element_type), m_device(device) {
  ++g_live_records;
}

TBX_CONFIG::~TBX_CONFIG() { --g_live_records; }

void TBX_CONFIG::create_hier_config(const DBCM_BRANCH& branch) {
  // exchange disarms the flag, so one arming fails only the first call that sees it, which is the
  // outermost call since children are built after this check.
  if (g_fail_next_hier_config.exchange(false)) throw std::bad_alloc();
  const DBCM_TREE& tree = branch.get_tree();
  m_instance_id = branch.get_root();
  m_name = tree.get_symbol(m_instance_id);
  // Rebuilding replaces the name and drops any earlier children.
  m_children.clear();
  for (int child : tree.get_children(m_instance_id)) {
    // Each child keeps the parent's block type and takes its own element type from the tree.
    auto record = std::unique_ptr<TBX_CONFIG>(new TBX_CONFIG(child_tag{}, m_block_type, tree.get_type(child), m_device));
    record->m_parent = this;
    record->create_hier_config(DBCM_BRANCH(tree, child));
    m_children.push_back(std::move(record));
  }
}

const TBX_CONFIG* TBX_CONFIG::get_top_level_parent() const {
  const TBX_CONFIG* top = this;
  while (top->m_parent) top = top->m_parent;
  return top;
}

TBX_CONFIG* TBX_CONFIG::get_child(KSYM symbol) const {
  // With duplicate names, the first child added wins.
  for (const auto& child : m_children)
    if (child->m_name == symbol) return child.get();
  return nullptr;
}

TBX_CONFIG* TBX_CONFIG::get_child(const KSYM_PATH& path) const {
  auto* record = const_cast<TBX_CONFIG*>(this);
  // An empty path answers this record; any missing step answers nullptr.
  for (const KSYM symbol : path)
    if (!(record = record->get_child(symbol))) return nullptr;
  return record;
}

TBX_CONFIG* TBX_CONFIG::get_descendant(const std::vector<std::string>& path) const {
  auto* record = const_cast<TBX_CONFIG*>(this);
  for (const std::string& name : path) {
    TBX_CONFIG* next = nullptr;
    for (const auto& child : record->m_children)
      if (name == child->m_name.cname()) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    record = next;
  }
  return record;
}

unsigned TBX_CONFIG::get_atom_of_type(KSYM basic_type) const {
  // Answers the first atom, in m_atoms order, whose netlist node has the type; with no netlist or
  // no match it answers unsigned -1, which has_atom_of_type tests for.
  if (const auto* netlist = get_netlist())
    for (unsigned id : m_atoms)
      if (const auto view = netlist->get_node(id); view && view->get_basic_type() == basic_type) return id;
  return static_cast<unsigned>(-1);
}

bool TBX_CONFIG::has_atom_of_type(KSYM basic_type) const {
  return get_atom_of_type(basic_type) != static_cast<unsigned>(-1);
}

std::vector<TBX_CONFIG*> TBX_CONFIG::children() const {
  std::vector<TBX_CONFIG*> out;
  for (const auto& child : m_children) out.push_back(child.get());
  return out;
}

TBX_CFG_DB::TBX_CFG_DB() = default;
TBX_CFG_DB::~TBX_CFG_DB() = default;

// The flag argument is ignored. Re-adding a name deletes the old record through reset and keeps
// the name's first position in names().
void TBX_CFG_DB::add_config(KSYM name, TBX_CONFIG* config, bool) {
  auto [it, inserted] = m_configs.try_emplace(name);
  it->second.reset(config);
  if (inserted) m_names.push_back(name);
}

TBX_CONFIG* TBX_CFG_DB::get_config(KSYM name) const {
  auto it = m_configs.find(name);
  return it == m_configs.end() ? nullptr : it->second.get();
}

std::vector<KSYM> TBX_CFG_DB::names() const { return m_names; }

std::unique_ptr<TBX_CONFIG> host_make_record(const DBCM_DEVICE* device, int element) {
  const KSYM type = device->get_tree().get_type(element);
  // A top-level record takes both its block and element type from the element's own type.
  std::unique_ptr<TBX_CONFIG> record(new TBX_CONFIG(TBX_CONFIG::child_tag{}, type, type, device));
  record->create_hier_config(device->get_tree().get_branch(element));
  return record;
}

namespace host::tbx {
std::unique_ptr<TBX_CONFIG> make_record(const DBCM_DEVICE* device, int element) {
  return host_make_record(device, element);
}

void set_walker_link(int block_gid, int top_gid) {
  std::lock_guard l(links().mutex);
  // Each link fills both directions; a later link with the same key overwrites the earlier one.
  links().forward[block_gid] = top_gid;
  links().backward[top_gid] = block_gid;
}
void clear_walker_links() {
  std::lock_guard l(links().mutex);
  links().forward.clear();
  links().backward.clear();
}
int live_walkers() { return g_live_walkers.load(); }
int live_records() { return g_live_records.load(); }
void fail_next_hier_config(bool armed) { g_fail_next_hier_config = armed; }
bool hier_config_fails_next() { return g_fail_next_hier_config.load(); }
}  // namespace host::tbx
