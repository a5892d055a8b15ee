/*
 * Holds the device element tree, the device facts and the per-chip settings. The tree is a flat
 * vector indexed by element id, with the root at id 0; device_builder fills it, and parents and
 * children are stored by id. DBCM_DEVICE adds placement, type attributes, banks, RPI ports and
 * block global ids on top of the tree. DBCM_CHIP keeps its settings in one dbcm_chip_storage,
 * shared with every DBCM_INSTANCE it hands out, so each instance writes into the chip. Each
 * setting is logged with its element's path. Chip port ids pack the element into the high 32 bits
 * and the pin symbol's handle into the low 32.
 */
#include "host/device/dbcm.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <string_view>

#include "host/device/dygr.h"
#include "host/runtime/call_log.h"

namespace {
// Counts live DBCM_BRANCH objects across all threads, copies included; live_branches reads it.
std::atomic<int> g_live_branches{0};

// Gives get_children a reference to return for an unknown id.
const std::vector<int> k_no_children;

// Symbols of the element and its ancestors, top first; the root only when asked.
std::vector<int> lineage(const DBCM_TREE& tree, int id, bool include_root) {
  std::vector<int> ids;
  ids.reserve(16);  // deeper than any model's tree
  // Climbs parent links until the id leaves the tree, past the root's parent, then reverses so the
  // list runs top first.
  for (int e = id; tree.contains(e); e = tree.get_parent(e)) ids.push_back(e);
  std::reverse(ids.begin(), ids.end());
  // Only the root, id 0, is dropped, and only when it leads the list.
  if (!include_root && !ids.empty() && ids.front() == 0) ids.erase(ids.begin());
  return ids;
}

std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts, so one part gives no separator and no parts give an
    // empty string.
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}
}  // namespace

// ---- branches and the tree ----------------------------------------------------------------

DBCM_BRANCH::DBCM_BRANCH(const DBCM_TREE& tree, int root) : m_tree(&tree), m_root(root) { ++g_live_branches; }
DBCM_BRANCH::DBCM_BRANCH(const DBCM_BRANCH& other) : m_tree(other.m_tree), m_root(other.m_root) {
  ++g_live_branches;
}
DBCM_BRANCH::~DBCM_BRANCH() { --g_live_branches; }

KSYM DBCM_TREE::get_type(int id) const { return contains(id) ? m_elements[id].type : KSYM(); }
KSYM DBCM_TREE::get_symbol(int id) const { return contains(id) ? m_elements[id].symbol : KSYM(); }
int DBCM_TREE::get_parent(int id) const { return contains(id) ? m_elements[id].parent : INVALID; }
const std::vector<int>& DBCM_TREE::get_children(int id) const {
  return contains(id) ? m_elements[id].children : k_no_children;
}

// Written into one string: every setting's call-log entry names its element's path.
std::string DBCM_TREE::get_path(int id, bool include_root) const {
  std::string path;
  bool first = true;
  for (int e : lineage(*this, id, include_root)) {
    if (!first) path += '/';
    path += get_symbol(e).cname();
    first = false;
  }
  return path;
}

// Descends name by name, so a lookup costs the depth of the path, not the size of the tree.
int DBCM_TREE::get_id(const std::string& path, bool include_root) const {
  // Splits on every slash, so "a/b" yields names [a, b]; a trailing slash yields a final empty
  // name, which matches no child.
  if (m_elements.empty()) return INVALID;
  std::vector<std::string_view> names;
  for (std::size_t begin = 0;;) {
    const std::size_t slash = path.find('/', begin);
    names.emplace_back(std::string_view(path).substr(begin, slash == std::string::npos ? slash : slash - begin));
    if (slash == std::string::npos) break;
    begin = slash + 1;
  }
  // Siblings of one name (the builder never makes them) are tried in child order.
  const auto find = [&](auto&& self, int at, std::size_t next) -> int {
    if (next == names.size()) return at;
    for (int child : m_elements[at].children)
      if (get_symbol(child).cname() == names[next])
        if (const int found = self(self, child, next + 1); found != INVALID) return found;
    return INVALID;
  };
  // With the root included, the first name must be the root's symbol, and the descent starts at
  // the root's children with the second name.
  if (include_root) return get_symbol(0).cname() == names.front() ? find(find, 0, 1) : INVALID;
  // Without the root, the first name is matched against the root's children.
  return path.empty() ? INVALID : find(find, 0, 0);
}

// ---- the device ------------------------------------------------------------------------------

bool DBCM_DEVICE::instance_exists(DBCM_COORDINATE at) const { return m_placed.count(at) != 0; }

// A coordinate placed without an element stores DBCM_TREE::INVALID, and get_intent_instance
// answers that only if the tree contains the id.
DBCM_INTENT_INSTANCE DBCM_DEVICE::get_intent_instance_at(DBCM_COORDINATE at) const {
  auto it = m_placed.find(at);
  return it == m_placed.end() ? DBCM_INTENT_INSTANCE() : get_intent_instance(it->second);
}

DBCM_INTENT_INSTANCE DBCM_DEVICE::get_intent_instance(int element) const {
  if (!m_tree.contains(element)) return {};
  return {m_tree.get_symbol(element), element};
}

// Both unplaced coordinates and unnamed placements give DBCM_TREE::INVALID, while instance_exists
// is true for the unnamed ones.
int DBCM_DEVICE::get_element_at(DBCM_COORDINATE at) const {
  auto it = m_placed.find(at);
  return it == m_placed.end() ? DBCM_TREE::INVALID : it->second;
}

const DBCM_TYPE_ATTRIBUTE* DBCM_DEVICE::find_type_attribute(KSYM type, KSYM name) const {
  auto described = m_type_attributes.find(type);
  if (described == m_type_attributes.end()) return nullptr;
  auto it = described->second.find(name);
  return it == described->second.end() ? nullptr : &it->second;
}

// An explicit bank entry wins; otherwise the climb stops below the root and returns the top-level
// ancestor. Example: element 5 under 3 under the root gives 3. The root itself has no bank.
int DBCM_DEVICE::get_bank_element(int element) const {
  if (!m_tree.contains(element) || element == 0) return DBCM_TREE::INVALID;
  if (auto it = m_banks.find(element); it != m_banks.end()) return it->second;
  while (m_tree.get_parent(element) != 0) element = m_tree.get_parent(element);
  return element;
}

std::uint64_t DBCM_DEVICE::get_bcm_port_id(int element, KSYM pin) const {
  // Example: element 3 and a pin whose handle is 7 give 0x0000000300000007; get_port_element and
  // get_port_name undo this split.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(element)) << 32) | pin.get_handle();
}

const char* DBCM_DEVICE::get_port_name(std::uint64_t port) const {
  return KSYM(static_cast<std::uint32_t>(port & 0xFFFFFFFFu)).cname();
}

int DBCM_DEVICE::get_port_element(std::uint64_t port) const { return static_cast<int>(port >> 32); }

bool DBCM_DEVICE::is_rpi_port(std::uint64_t port) const { return m_rpi_ports.count(port) != 0; }

std::string DBCM_DEVICE::get_element_path(int element, const char* separator, bool include_root, bool types) const {
  std::vector<std::string> names;
  for (int e : lineage(m_tree, element, include_root)) {
    std::string name = m_tree.get_symbol(e).cname();
    if (types) name += std::string("(") + m_tree.get_type(e).cname() + ")";
    names.push_back(std::move(name));
  }
  return join(names, separator);
}

std::string DBCM_DEVICE::get_hierarchical_name(int element, const char* separator, bool include_root) const {
  return get_element_path(element, separator, include_root, false);
}

// A linear scan that returns the first element in the coordinate table whose symbol name equals
// the given name; a miss answers {-1, -1}.
std::pair<int, int> DBCM_DEVICE::get_coordinate(const char* instance_name) const {
  const std::string name = instance_name ? instance_name : "";
  for (const auto& [element, at] : m_coordinates)
    if (name == m_tree.get_symbol(element).cname()) return {at.x, at.y};
  return {-1, -1};
}

int DBCM_DEVICE::get_top_level_block_gid(int element) const {
  auto it = m_block_gids.find(element);
  return it == m_block_gids.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

// ---- the chip ----------------------------------------------------------------------------------

struct dbcm_chip_storage {
  // Not owned; the device must outlive the chip and every instance taken from it.
  const DBCM_DEVICE* device;
  std::map<int, std::map<KSYM, KSYM>> symbols;
  std::map<int, std::map<KSYM, std::vector<bool>>> bitvecs;
  std::map<int, DBCM_RPI> rpi;
  // Null when the chip was built without sections.
  std::unique_ptr<DBCM_VSECTIONS> sections;
};

bool DBCM_VSECTIONS::add_section(const std::string& name, int type, int subtype,
                                 const std::vector<std::uint8_t>& bytes, bool) {
  // Refuses when the sections refuse, when the name is empty, or when it is already present; only
  // successful adds are logged.
  if (m_refuse || name.empty() || has_section(name)) return false;
  m_sections.emplace(name, section{type, subtype, bytes});
  host::log_call("DBCM_VSECTIONS::add_section(" + name + ")");
  return true;
}

const DBCM_VSECTIONS::section* DBCM_VSECTIONS::find(const std::string& name) const {
  auto it = m_sections.find(name);
  return it == m_sections.end() ? nullptr : &it->second;
}

KSYM DBCM_INSTANCE::get_name() const { return m_storage->device->get_tree().get_symbol(m_element); }
std::string DBCM_INSTANCE::get_path() const { return m_storage->device->get_tree().get_path(m_element, false); }

KSYM DBCM_INSTANCE::get_type() const { return m_storage->device->get_tree().get_type(m_element); }

KSYM DBCM_INSTANCE::get_symbol(KSYM attribute) const {
  auto element = m_storage->symbols.find(m_element);
  if (element == m_storage->symbols.end()) return {};
  auto it = element->second.find(attribute);
  return it == element->second.end() ? KSYM() : it->second;
}

void DBCM_INSTANCE::set_symbol(KSYM attribute, KSYM value) {
  m_storage->symbols[m_element][attribute] = value;
  host::log_call("DBCM_INSTANCE::set_symbol(" + m_storage->device->get_tree().get_path(m_element, false) + ", " +
                 attribute.cname() + ", " + value.cname() + ")");
}

const DBCM_TYPE_ATTRIBUTE* DBCM_INSTANCE::get_type_attribute(KSYM name) const {
  return m_storage->device->find_type_attribute(get_type(), name);
}

// Refuses a null attribute or value, or one already set. When the device describes the instance's
// type, the attribute must also be described there and marked present.
bool DBCM_INSTANCE::set_symbol_if_valid_and_missing(KSYM attribute, KSYM value) {
  if (attribute.is_null() || value.is_null() || get_symbol(attribute).is_valid()) return false;
  if (m_storage->device->has_type_description(get_type())) {
    const DBCM_TYPE_ATTRIBUTE* described = get_type_attribute(attribute);
    if (!described || !described->is_present()) return false;
  }
  set_symbol(attribute, value);
  return true;
}

void DBCM_INSTANCE::set_bitvec(KSYM attribute, const KTL_BOOL_VECTOR& bits) {
  // Read word by word: the vector's checked accessors are the plug-ins'.
  std::vector<bool> value(bits.size());
  // Bit i comes from word i/32 at bit position i%32, so words hold the low bits first.
  for (std::size_t i = 0; i < bits.size(); ++i) value[i] = (bits.words()[i / 32] >> (i % 32)) & 1u;
  std::string text;
  // The logged text runs from the highest bit down. Example: three bits from word 0b110 store [0,
  // 1, 1] and log "110".
  for (auto bit = value.rbegin(); bit != value.rend(); ++bit) text += *bit ? '1' : '0';
  m_storage->bitvecs[m_element][attribute] = std::move(value);
  host::log_call("DBCM_INSTANCE::set_bitvec(" + m_storage->device->get_tree().get_path(m_element, false) + ", " +
                 attribute.cname() + ", " + text + ")");
}

std::vector<bool> DBCM_INSTANCE::get_bitvec(KSYM attribute) const {
  auto element = m_storage->bitvecs.find(m_element);
  if (element == m_storage->bitvecs.end()) return {};
  auto it = element->second.find(attribute);
  return it == element->second.end() ? std::vector<bool>{} : it->second;
}

DBCM_CHIP::DBCM_CHIP(const DBCM_DEVICE* device, bool with_sections)
    : m_storage(std::make_shared<dbcm_chip_storage>()) {
  m_storage->device = device;
  if (with_sections) m_storage->sections = std::make_unique<DBCM_VSECTIONS>();
}
DBCM_CHIP::~DBCM_CHIP() = default;

const DBCM_DEVICE* DBCM_CHIP::get_device() const { return m_storage->device; }
DBCM_INSTANCE DBCM_CHIP::get_instance(int element) const { return DBCM_INSTANCE(m_storage, element); }
DBCM_RPI& DBCM_CHIP::get_rpi(int element) { return m_storage->rpi[element]; }
// map::operator[] through the shared storage pointer, so even this const overload creates a
// default RPI entry on first access.
const DBCM_RPI& DBCM_CHIP::get_rpi(int element) const { return m_storage->rpi[element]; }
DBCM_VSECTIONS* DBCM_CHIP::get_vsections() { return m_storage->sections.get(); }

void DBCM_CHIP::write_heir_debug_file(std::ostream& out, int element) const {
  const DBCM_TREE& tree = get_device()->get_tree();
  // An explicit stack walks the subtree in preorder. Children are pushed in reverse so the first
  // child is popped first, giving each element's symbols, then its bit vectors, then its children
  // in order.
  std::vector<int> pending{element};
  while (!pending.empty()) {
    const int e = pending.back();
    pending.pop_back();
    if (auto it = m_storage->symbols.find(e); it != m_storage->symbols.end())
      for (const auto& [attribute, value] : it->second)
        out << tree.get_path(e, true) << ": " << attribute.cname() << " = " << value.cname() << '\n';
    if (auto it = m_storage->bitvecs.find(e); it != m_storage->bitvecs.end())
      for (const auto& [attribute, bits] : it->second) {
        out << tree.get_path(e, true) << ": " << attribute.cname() << " = ";
        for (auto bit = bits.rbegin(); bit != bits.rend(); ++bit) out << (*bit ? '1' : '0');
        out << '\n';
      }
    const auto& children = tree.get_children(e);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// ---- building -----------------------------------------------------------------------------------

namespace host::dbcm {
device_builder::device_builder(const char* root_type, const char* root_symbol)
    : m_device(std::make_unique<DBCM_DEVICE>()) {
  // The root gets id 0 and DBCM_TREE::INVALID as its parent, which ends the climbs in lineage and
  // get_bank_element.
  m_device->m_tree.m_elements.push_back(
      {KSYM::use(ksym_ns::BCM, root_type), KSYM::use(ksym_ns::BCM, root_symbol), DBCM_TREE::INVALID, {}});
}

int device_builder::add(int parent, KSYM type, KSYM symbol) {
  auto& elements = m_device->m_tree.m_elements;
  // The new id is the element count before the push, so ids stay dense and each child's id is
  // larger than its parent's.
  const int id = static_cast<int>(elements.size());
  elements.push_back({type, symbol, parent, {}});
  elements.at(static_cast<std::size_t>(parent)).children.push_back(id);
  return id;
}

int device_builder::add(int parent, const char* type, const char* symbol) {
  return add(parent, KSYM::use(ksym_ns::BCM, type), KSYM::use(ksym_ns::BCM, symbol));
}

device_builder& device_builder::place(int element, DBCM_COORDINATE at) {
  // Records both directions: m_placed answers by coordinate and m_coordinates answers by element.
  m_device->m_placed[at] = element;
  m_device->m_coordinates[element] = at;
  return *this;
}

device_builder& device_builder::place_unnamed(DBCM_COORDINATE at) {
  m_device->m_placed[at] = DBCM_TREE::INVALID;
  return *this;
}

device_builder& device_builder::rpi_port(int element, const char* pin) {
  // Uses the same packing as get_bcm_port_id, so is_rpi_port matches ids built from the same
  // element and pin.
  m_device->m_rpi_ports[m_device->get_bcm_port_id(element, KSYM::use(ksym_ns::BCM, pin))] = true;
  return *this;
}

device_builder& device_builder::block_gid(int element, int gid) {
  m_device->m_block_gids[element] = gid;
  return *this;
}

device_builder& device_builder::bank(int element, int bank_element) {
  m_device->m_banks[element] = bank_element;
  return *this;
}

device_builder& device_builder::type_attribute(const char* type, const char* attribute, bool present) {
  // insert_or_assign, so describing an attribute again replaces its presence flag.
  m_device->m_type_attributes[KSYM::use(ksym_ns::BCM, type)].insert_or_assign(KSYM::use(ksym_ns::BCM, attribute),
                                                                             DBCM_TYPE_ATTRIBUTE(present));
  return *this;
}

int device_builder::path(int from, const std::string& names, const char* type) {
  int at = from;
  std::size_t start = 0;
  // The <= also lets a string without a trailing slash yield its last name. Example: "a/b" of size
  // 3 yields "a", then "b", then start 4 ends the loop. An empty string returns from.
  while (start <= names.size()) {
    const std::size_t end = std::min(names.find('/', start), names.size());
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    // Empty names from doubled or leading slashes are skipped.
    if (name.empty()) continue;
    const KSYM symbol = KSYM::use(ksym_ns::BCM, name);
    int next = DBCM_TREE::INVALID;
    for (int child : m_device->m_tree.get_children(at))
      if (m_device->m_tree.get_symbol(child) == symbol) next = child;
    at = next != DBCM_TREE::INVALID ? next : add(at, type, name.c_str());
  }
  return at;
}

// Moves the device out, leaving the builder empty, so build must be the last call on it.
std::unique_ptr<DBCM_DEVICE> device_builder::build() { return std::move(m_device); }

int live_branches() { return g_live_branches.load(); }
}  // namespace host::dbcm
