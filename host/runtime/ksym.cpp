#include "host/runtime/ksym.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct symbol_table {
  std::shared_mutex mutex;
  // The texts live in the index's keys, which never move; entries point at them.
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> index;
  std::vector<std::pair<std::uint32_t, const std::string*>> entries;  // parent, text
  const std::string empty;

  symbol_table() {
    entries.emplace_back(0, &empty);  // null symbol
    for (std::uint32_t n = 1; n <= ksym_ns::LAST_NUMBERED; ++n) add(0, ksym_get_debug_string(static_cast<int>(n)));
  }

  std::uint32_t add(std::uint32_t parent, std::string text) {
    const auto handle = static_cast<std::uint32_t>(entries.size());
    auto [it, inserted] = index.emplace(std::pair<std::uint32_t, std::string>{parent, std::move(text)}, handle);
    entries.emplace_back(parent, &it->first.second);
    return handle;
  }
};

symbol_table& table() {
  static auto& t = *new symbol_table;
  return t;
}

}  // namespace

const char* ksym_get_debug_string(int n) {
  switch (n) {
    case 1: return "BCM";
    case 7: return "ATOM_PARAMETER";
    case 8: return "DB_INPUT_PORT_TYPE";
    case 9: return "DB_OUTPUT_PORT_TYPE";
    case 10: return "CDB_ATOM_TYPE";
    case 11: return "CDB_ATOM_BASIC_TYPE";
    case 12: return "PLACED_BLOCK_TYPE";
    case 14: return "ATOM_PARAMETER_VALUE";
    case 2: return "KSYM_NAMESPACE_2";
    case 3: return "KSYM_NAMESPACE_3";
    case 4: return "KSYM_NAMESPACE_4";
    case 5: return "KSYM_NAMESPACE_5";
    case 6: return "KSYM_NAMESPACE_6";
    case 13: return "KSYM_NAMESPACE_13";
    case 15: return "KSYM_NAMESPACE_15";
    default: return "";
  }
}

KSYM KSYM::use(KSYM parent, const char* name) {
  if (!name) name = "";
  auto& t = table();
  std::pair<std::uint32_t, std::string> key{parent.get_handle(), name};
  {
    std::shared_lock l(t.mutex);
    if (auto it = t.index.find(key); it != t.index.end()) return KSYM(it->second);
  }
  std::unique_lock l(t.mutex);
  if (auto it = t.index.find(key); it != t.index.end()) return KSYM(it->second);
  return KSYM(t.add(key.first, std::move(key.second)));
}

KSYM KSYM::use_namespace(const char* name) { return use(KSYM(), name); }

KSYM KSYM::get(KSYM parent, const char* name) {
  auto& t = table();
  std::shared_lock l(t.mutex);
  auto it = t.index.find(std::pair<std::uint32_t, std::string>{parent.get_handle(), name ? name : ""});
  return it == t.index.end() ? KSYM() : KSYM(it->second);
}

const char* KSYM::cname() const {
  auto& t = table();
  std::shared_lock l(t.mutex);
  return m_handle < t.entries.size() ? t.entries[m_handle].second->c_str() : "";
}

KSYM KSYM::get_namespace() const {
  auto& t = table();
  std::shared_lock l(t.mutex);
  return m_handle < t.entries.size() ? KSYM(t.entries[m_handle].first) : KSYM();
}

std::string KSYM::get_full_name() const {
  if (is_null()) return "";
  const KSYM parent = get_namespace();
  if (parent.is_null()) return cname();
  return parent.get_full_name() + "::" + cname();
}

namespace host::ksym {
std::vector<KSYM> members(KSYM parent) {
  auto& t = table();
  std::shared_lock l(t.mutex);
  std::vector<KSYM> out;
  for (std::uint32_t h = 1; h < t.entries.size(); ++h)
    if (t.entries[h].first == parent.get_handle()) out.emplace_back(h);
  return out;
}
}  // namespace host::ksym
