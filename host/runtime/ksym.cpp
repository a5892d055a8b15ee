/*
 * Interns (parent, text) pairs as 32-bit handles in one process-wide table that is never
 * destroyed. A hash index under a shared mutex finds and creates symbols, while each handle's
 * parent and text sit in fixed blocks read without the lock. Handle 0 is the null symbol; 1 to 15
 * are made at startup.
 */
#include "host/runtime/ksym.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/runtime/work_counters.h"

namespace {

// (parent, text) keys, looked up by a view of the text so a lookup copies nothing.
using symbol_key = std::pair<std::uint32_t, std::string>;
using symbol_key_view = std::pair<std::uint32_t, std::string_view>;
struct key_hash {
  using is_transparent = void;
  std::size_t operator()(const symbol_key_view& k) const noexcept {
    // Text hash times 31 plus parent; the owned-key overload goes through a view so both key forms
    // hash alike for lookup by view.
    return std::hash<std::string_view>{}(k.second) * 31u + k.first;
  }
  std::size_t operator()(const symbol_key& k) const noexcept { return (*this)(symbol_key_view{k.first, k.second}); }
};
struct key_equal {
  using is_transparent = void;
  static symbol_key_view view(const symbol_key& k) { return {k.first, k.second}; }
  static symbol_key_view view(const symbol_key_view& k) { return k; }
  bool operator()(const auto& a, const auto& b) const noexcept { return view(a) == view(b); }
};

// A symbol's parent and text, by handle, in blocks that never move: a symbol's text and
// namespace are read on every dump and kind test, so reading them takes no lock. A handle
// is published (the count raised) only after its entry is written.
struct symbol_entry {
  std::uint32_t parent;
  const std::string* text;
};
class symbol_entries {
 public:
  // Handle 1500 lies in block 1, slot 476; 65536 blocks of 1024 give 2^26 handles.
  static constexpr std::uint32_t k_block_bits = 10;
  static constexpr std::uint32_t k_block_size = 1u << k_block_bits;
  static constexpr std::uint32_t k_blocks = 1u << 16;  // room for 2^26 symbols

  std::uint32_t size() const { return m_size.load(std::memory_order_acquire); }
  // Null for a handle not (yet) made.
  const symbol_entry* find(std::uint32_t handle) const {
    // The acquire load of the size pairs with the release store in push_back, so any entry below
    // the size is fully written and its block pointer visible.
    if (handle >= size()) return nullptr;
    return &m_blocks[handle >> k_block_bits].load(std::memory_order_acquire)[handle & (k_block_size - 1)];
  }
  // Under the table's writer lock.
  std::uint32_t push_back(symbol_entry e) {
    const std::uint32_t handle = m_size.load(std::memory_order_relaxed);
    const std::uint32_t block = handle >> k_block_bits;
    if (block >= k_blocks) {
      // 64 million symbols: something interns without end, and handles would wrap.
      std::fputs("internal error: the symbol table is full\n", stderr);
      std::abort();
    }
    symbol_entry* entries = m_blocks[block].load(std::memory_order_relaxed);
    if (!entries) {
      // A block is never freed or moved, so readers may keep entry pointers without a lock.
      entries = new symbol_entry[k_block_size];
      m_blocks[block].store(entries, std::memory_order_release);
    }
    entries[handle & (k_block_size - 1)] = e;
    m_size.store(handle + 1, std::memory_order_release);
    return handle;
  }

 private:
  std::atomic<std::uint32_t> m_size{0};
  std::atomic<symbol_entry*> m_blocks[k_blocks] = {};
};

struct symbol_table {
  std::shared_mutex mutex;
  // The texts live in the index's keys, whose nodes never move; entries point at them.
  std::unordered_map<symbol_key, std::uint32_t, key_hash, key_equal> index;
  symbol_entries entries;
  const std::string empty;

  symbol_table() {
    // Handle 0 gets no index entry, so no lookup answers the null symbol.
    entries.push_back({0, &empty});  // null symbol
    // Interning names 1 to 15 in order gives each numbered namespace its number, so use_namespace
    // with BCM finds handle 1.
    for (std::uint32_t n = 1; n <= ksym_ns::LAST_NUMBERED; ++n) add(0, ksym_get_debug_string(static_cast<int>(n)));
  }

  // Needs the writer lock and a key known absent; the new handle is the next entry index, and its
  // entry points at the text inside the index key.
  std::uint32_t add(std::uint32_t parent, std::string text) {
    const std::uint32_t handle = entries.size();
    auto [it, inserted] = index.emplace(symbol_key{parent, std::move(text)}, handle);
    entries.push_back({parent, &it->first.second});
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
  host::work::count_symbol_intern();
  auto& t = table();
  const symbol_key_view key{parent.get_handle(), name ? name : ""};
  {
    // Existing symbols are found under the shared lock, so readers run in parallel.
    std::shared_lock l(t.mutex);
    if (auto it = t.index.find(key); it != t.index.end()) return KSYM(it->second);
  }
  std::unique_lock l(t.mutex);
  // Checked again, as another thread may add the same key between the two locks; skipping this
  // would give one key two handles.
  if (auto it = t.index.find(key); it != t.index.end()) return KSYM(it->second);
  return KSYM(t.add(key.first, std::string(key.second)));
}

KSYM KSYM::use_namespace(const char* name) { return use(KSYM(), name); }

KSYM KSYM::get(KSYM parent, const char* name) {
  host::work::count_symbol_intern();
  auto& t = table();
  std::shared_lock l(t.mutex);
  auto it = t.index.find(symbol_key_view{parent.get_handle(), name ? name : ""});
  return it == t.index.end() ? KSYM() : KSYM(it->second);
}

const char* KSYM::cname() const {
  // No lock: an unpublished or never-made handle gives no entry, hence empty text.
  const symbol_entry* e = table().entries.find(m_handle);
  return e ? e->text->c_str() : "";
}

KSYM KSYM::get_namespace() const {
  const symbol_entry* e = table().entries.find(m_handle);
  return e ? KSYM(e->parent) : KSYM();
}

std::string KSYM::get_full_name() const {
  if (is_null()) return "";
  const KSYM parent = get_namespace();
  if (parent.is_null()) return cname();
  // Recurses to the root: a symbol x under BCM gives BCM::x.
  return parent.get_full_name() + "::" + cname();
}

namespace host::ksym {
std::vector<KSYM> members(KSYM parent) {
  auto& t = table();
  std::shared_lock l(t.mutex);
  std::vector<KSYM> out;
  // Ascending handles are creation order; the shared lock keeps the size still during the scan.
  for (std::uint32_t h = 1; h < t.entries.size(); ++h)
    if (t.entries.find(h)->parent == parent.get_handle()) out.emplace_back(h);
  return out;
}
}  // namespace host::ksym
