/*
 * Keeps one process-wide part catalogue behind a single mutex, answers the part and family
 * managers from it, and owns the one current device. Each manager query takes the lock and notes
 * itself in the fact-query log. It then looks up the part by device number, or scans for a part
 * whose effective part enum matches. open_device closes any previous device and builds a new one
 * from the catalogue entry, or from a bare part that carries only the device number. The log keeps
 * query names and arguments and makes them into text only when fact_queries reads it.
 */
#include "host/device/dev.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "host/device/udm.h"

namespace {
// All state shared by the functions below. Parts are keyed by device number, so adding a part with
// a number already present replaces that entry.
struct catalogue {
  std::mutex mutex;
  std::map<int, host::dev::part> parts;
  // Read without the lock: every route search of the plug-ins asks for it.
  std::atomic<DEV_DEVICE*> current{nullptr};
  // Noted as query name and arguments, formatted only when read: the plug-ins ask on hot paths.
  struct fact_query {
    const char* query;
    int args[2];
    int arity;
    std::string text;  // a query noted whole
  };
  std::vector<fact_query> fact_queries;
  // Maps a family to its base family; a family missing here is its own base.
  std::map<int, DEV_FAMILY_ENUM> base_families;
};
// Allocated once and never deleted, so the catalogue stays usable even from the destructors of
// other static objects.
catalogue& store() {
  static auto& c = *new catalogue;
  return c;
}

const host::dev::part* find(const catalogue& c, DEV_DEVICE_ENUM device) {
  auto it = c.parts.find(device);
  return it == c.parts.end() ? nullptr : &it->second;
}

// A part_enum of 0 stands for the device number, so part(7, 29) answers part enum 7.
DEV_PART_ENUM part_enum_of(const host::dev::part& p) {
  return p.part_enum != 0 ? p.part_enum : DEV_PART_ENUM{static_cast<int>(p.device)};
}

// Under the catalogue's lock.
void note(catalogue& c, const char* query, int a) { c.fact_queries.push_back({query, {a, 0}, 1, {}}); }
void note(catalogue& c, const char* query, int a, int b) { c.fact_queries.push_back({query, {a, b}, 2, {}}); }

// Builds the text of a noted query: name "test_device_trait_of" with arguments {7, 41} and arity 2
// gives "test_device_trait_of(7, 41)". A query noted whole has a null name and is returned as
// stored.
std::string text_of(const catalogue::fact_query& q) {
  if (!q.query) return q.text;
  std::string text = std::string(q.query) + "(" + std::to_string(q.args[0]);
  if (q.arity == 2) text += ", " + std::to_string(q.args[1]);
  return text + ")";
}
}  // namespace

// The only code here that can call DEV_DEVICE's private constructor and set the base device, which
// it does as a friend.
struct device_access {
  static DEV_DEVICE* make(const host::dev::part& p) {
    auto* device = new DEV_DEVICE(p.device, p.family, part_enum_of(p), p.name, p.package);
    device->m_basic.m_base = p.base;
    return device;
  }
};

bool DEV_IO_STANDARD_DESC::get_bool_data(int fact) const {
  auto it = m_bools.find(fact);
  return it != m_bools.end() && it->second;
}

DEV_DIE_INFO::~DEV_DIE_INFO() = default;

// Records the call as "kind:name", with a null name written as empty: load(2, nullptr) records
// "2:" and marks kind 2 loaded.
void DEV_DIE_INFO::load(int info_kind, const char* name) {
  m_load_calls.push_back(std::to_string(info_kind) + ":" + (name ? name : ""));
  m_loaded.insert(info_kind);
}

void DEV_DIE_INFO::set_loaded(int info_kind, bool loaded) {
  if (loaded) m_loaded.insert(info_kind);
  else m_loaded.erase(info_kind);
}

DEV_DEVICE::DEV_DEVICE(DEV_DEVICE_ENUM device, DEV_FAMILY_ENUM family, DEV_PART_ENUM part, std::string name,
                       std::string package)
    : m_udm(std::make_shared<UDM_DB>()) {
  m_basic.m_device = device;
  m_basic.m_family = family;
  m_basic.m_part = part;
  m_basic.m_name = std::move(name);
  m_package.m_name = std::move(package);
}
DEV_DEVICE::~DEV_DEVICE() = default;

const DEV_IO_STANDARD_DESC* DEV_DEVICE::get_default_io_standard_desc(DEV_IO_STANDARD_ENUM standard) const {
  auto it = m_io_standards.find(standard);
  return it == m_io_standards.end() ? nullptr : &it->second;
}

DEV_DEVICE* DMGR_UTILITY::get_current_device() { return store().current.load(std::memory_order_acquire); }

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_base_device_of(DEV_DEVICE_ENUM device) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_base_device_of", device);
  const auto* p = find(c, device);
  return p ? p->base : DEV_DEVICE_ENUM{};
}

bool DEV_PART_MANAGER::test_device_trait_of(DEV_DEVICE_ENUM device, int trait) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "test_device_trait_of", device, trait);
  const auto* p = find(c, device);
  return p && p->traits.count(trait) != 0;
}

DEV_FAMILY_ENUM DEV_PART_MANAGER::get_family_of(DEV_DEVICE_ENUM device) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_family_of", device);
  const auto* p = find(c, device);
  return p ? p->family : DEV_FAMILY_ENUM{};
}

DEV_FAMILY_ENUM DEV_FAMILY_MANAGER::get_base_family_enum(DEV_FAMILY_ENUM family) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_base_family_enum", family);
  auto it = c.base_families.find(family);
  return it == c.base_families.end() ? family : it->second;
}

DEV_FAMILY_ENUM DEV_PART_MANAGER::get_base_family_of(DEV_DEVICE_ENUM device) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_base_family_of", device);
  const auto* p = find(c, device);
  if (!p) return DEV_FAMILY_ENUM{};
  // A base number of 0 means none. A base that is missing from the catalogue also falls back to
  // the device's own family.
  const auto* base = p->base != 0 ? find(c, p->base) : nullptr;
  return base ? base->family : p->family;
}

std::vector<int> DEV_PART_MANAGER::get_speed_grades_of(DEV_DEVICE_ENUM device) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_speed_grades_of", device);
  const auto* p = find(c, device);
  return p ? p->speed_grades : std::vector<int>{};
}

namespace {
// Scans the parts in device-number order and stops at the first whose effective part enum matches.
// It answers that part's first speed grade, or 0 when the part has none or nothing matches.
int first_speed_grade(const catalogue& c, DEV_PART_ENUM part) {
  for (const auto& [number, p] : c.parts)
    if (part_enum_of(p) == part) return p.speed_grades.empty() ? 0 : p.speed_grades.front();
  return 0;
}
}  // namespace

int DEV_PART_MANAGER::get_marketing_speed_of(DEV_PART_ENUM part, bool fastest) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_marketing_speed_of", part, fastest ? 1 : 0);
  return first_speed_grade(c, part);
}

int DEV_PART_MANAGER::get_speed_of(DEV_PART_ENUM part) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_speed_of", part);
  return first_speed_grade(c, part);
}

DEV_DIE_TYPE_ENUM DEV_PART_MANAGER::get_device_die_type_of(DEV_PART_ENUM part, DEV_DIE_LOCATION_ENUM location) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_device_die_type_of", part, location);
  // Only the first part with a matching part enum is consulted; its die map decides the answer
  // even if a later part shares the enum.
  for (const auto& [number, p] : c.parts) {
    if (part_enum_of(p) != part) continue;
    auto it = p.dies.find(location);
    return it == p.dies.end() ? k_no_die : it->second;
  }
  return k_no_die;
}

int DEV_PART_MANAGER::get_device_resource_count_of(DEV_PART_ENUM part, int kind) const {
  auto& c = store();
  std::lock_guard l(c.mutex);
  note(c, "get_device_resource_count_of", part, kind);
  for (const auto& [number, p] : c.parts) {
    if (part_enum_of(p) != part) continue;
    auto it = p.resource_counts.find(kind);
    return it == p.resource_counts.end() ? 0 : it->second;
  }
  return 0;
}

namespace host::dev {
void add_part(part p) {
  auto& c = store();
  std::lock_guard l(c.mutex);
  const int key = p.device;
  c.parts[key] = std::move(p);
}

void clear_parts() {
  auto& c = store();
  std::lock_guard l(c.mutex);
  c.parts.clear();
  c.base_families.clear();
}

void set_base_family(DEV_FAMILY_ENUM family, DEV_FAMILY_ENUM base) {
  auto& c = store();
  std::lock_guard l(c.mutex);
  c.base_families[family] = base;
}

// close_device runs before this lock is taken because it locks the same mutex, which is not
// recursive. An unknown device opens from a default part: family 0, no base, empty name, package
// "package".
DEV_DEVICE& open_device(DEV_DEVICE_ENUM device) {
  close_device();
  auto& c = store();
  std::lock_guard l(c.mutex);
  const part* p = find(c, device);
  part unknown;
  unknown.device = device;
  DEV_DEVICE* const opened = device_access::make(p ? *p : unknown);
  // The release store pairs with the acquire load in get_current_device, so a reader that skips
  // the lock sees the fully built device.
  c.current.store(opened, std::memory_order_release);
  return *opened;
}

void close_device() {
  auto& c = store();
  std::lock_guard l(c.mutex);
  // Null is swapped in before the delete, so get_current_device answers null from then on.
  // Deleting null when no device is open does nothing.
  delete c.current.exchange(nullptr, std::memory_order_acq_rel);
}

std::optional<part> find_part(DEV_DEVICE_ENUM device) {
  auto& c = store();
  std::lock_guard l(c.mutex);
  const part* p = find(c, device);
  return p ? std::optional<part>(*p) : std::nullopt;
}

void note_fact_query(std::string query) {
  auto& c = store();
  std::lock_guard l(c.mutex);
  c.fact_queries.push_back({nullptr, {0, 0}, 0, std::move(query)});
}

// The text is formatted under the lock, so the log cannot change while it is read.
std::vector<std::string> fact_queries() {
  auto& c = store();
  std::lock_guard l(c.mutex);
  std::vector<std::string> out;
  out.reserve(c.fact_queries.size());
  for (const catalogue::fact_query& q : c.fact_queries) out.push_back(text_of(q));
  return out;
}

void clear_fact_queries() {
  auto& c = store();
  std::lock_guard l(c.mutex);
  c.fact_queries.clear();
}
}  // namespace host::dev
