#pragma once
// Interned symbol library. A KSYM is a 32-bit handle of an interned text under a parent
// (its namespace); 0 is the null symbol. Handles 1 to 15 are the numbered namespaces.
// Handles are given out in creation order, so a later symbol has a greater handle.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

class KSYM {
 public:
  constexpr KSYM() = default;
  constexpr explicit KSYM(std::uint32_t handle) : m_handle(handle) {}

  // Get or create the symbol `name` under `parent`. Idempotent.
  static KSYM use(KSYM parent, const char* name);
  static KSYM use(KSYM parent, const std::string& name) { return use(parent, name.c_str()); }
  // Get or create the namespace `name` (a symbol at the root). The debug name of a
  // numbered namespace answers its number.
  static KSYM use_namespace(const char* name);
  static KSYM use_namespace(const std::string& name) { return use_namespace(name.c_str()); }
  // Look up without creating; null when absent.
  static KSYM get(KSYM parent, const char* name);

  constexpr std::uint32_t get_handle() const { return m_handle; }
  constexpr bool is_null() const { return m_handle == 0; }
  constexpr bool is_valid() const { return m_handle != 0; }
  const char* cname() const;         // "" for the null symbol
  KSYM get_namespace() const;        // the parent; null at the root
  std::string get_full_name() const; // "NAMESPACE::name", outermost first

  friend constexpr bool operator==(KSYM, KSYM) = default;
  friend constexpr auto operator<=>(KSYM a, KSYM b) { return a.m_handle <=> b.m_handle; }

 private:
  std::uint32_t m_handle = 0;
};

// A path of symbols, outermost first.
using KSYM_PATH = std::vector<KSYM>;

// The numbered namespaces.
namespace ksym_ns {
inline constexpr KSYM BCM{1};                 // chip-model names
inline constexpr KSYM ATOM_PARAMETER{7};      // atom parameter names
inline constexpr KSYM INPUT_PORT_TYPE{8};     // DB_INPUT_PORT_TYPE
inline constexpr KSYM OUTPUT_PORT_TYPE{9};    // DB_OUTPUT_PORT_TYPE
inline constexpr KSYM ATOM_TYPE{10};          // atom types
inline constexpr KSYM ATOM_BASIC_TYPE{11};    // atom basic types
inline constexpr KSYM PLACED_BLOCK_TYPE{12};  // placed-block types
inline constexpr KSYM PARAMETER_VALUE{14};    // atom parameter values
inline constexpr std::uint32_t LAST_NUMBERED = 15;
}  // namespace ksym_ns

namespace host::ksym {
// The symbols interned under `parent`, in the order they were created.
std::vector<KSYM> members(KSYM parent);
}  // namespace host::ksym

// Debug name of a numbered namespace ("BCM", "CDB_ATOM_BASIC_TYPE", ...).
const char* ksym_get_debug_string(int numbered_namespace);

// Namespace tags of typed symbols. `checked` tags verify the namespace when a typed
// symbol is made from a plain one.
struct BCM_NAMESPACE {
  static constexpr std::uint32_t handle = 1;
  static constexpr bool checked = true;
};
struct CDB_ATOM_BASIC_TYPE_NAMESPACE {
  static constexpr std::uint32_t handle = 11;
  static constexpr bool checked = true;
};
struct DB_INPUT_PORT_TYPE_NAMESPACE {
  static constexpr std::uint32_t handle = 8;
  static constexpr bool checked = false;
};
struct DB_OUTPUT_PORT_TYPE_NAMESPACE {
  static constexpr std::uint32_t handle = 9;
  static constexpr bool checked = false;
};

// Raised by a failed namespace check; defined by each plug-in (it formats and reports an
// internal error under the plug-in's module id). Does not return.
[[noreturn]] void ksym_namespace_mismatch(const char* full_name, const char* namespace_name);

template <class NS>
class KSYM_SCOPED_SYMBOL : public KSYM {
 public:
  constexpr KSYM_SCOPED_SYMBOL() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): the host converts implicitly.
  KSYM_SCOPED_SYMBOL(KSYM symbol) : KSYM(symbol) {
    if constexpr (NS::checked) check();
  }

 private:
  void check() const {
    if (is_null()) return;
    static const KSYM expected{NS::handle};
    if (get_namespace() != expected) {
      const std::string full = get_full_name();
      ksym_namespace_mismatch(full.c_str(), expected.cname());
    }
  }
};

template <>
struct std::hash<KSYM> {
  std::size_t operator()(KSYM s) const noexcept { return s.get_handle(); }
};
