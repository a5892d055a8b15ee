#pragma once
// Atom attribute access: typed attributes of atoms, by attribute number. The stand-in
// keeps an attribute as an integer parameter of the atom named "CGA_<number>"
// (namespace 7), so it lives and dies with the atom; enumerations and booleans are
// integers there. An attribute the atom does not carry is not valid.
//
// Named attributes (the counter parameters "iopll_c3_out_en", ...): the translators of
// attribute names answer one number per name, from CGA_FIRST_NAMED_ATTRIBUTE up, and such
// an attribute lives in the atom parameter of its name, where the placement core's
// counter copies find it too. A named enumeration holding a value symbol (namespace 14)
// reads as the symbol's handle and is written back as a symbol.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/runtime/module_context.h"

class CDB_ATOM_NODE;

enum CGA_ATTRIBUTE : int {
  CGA_ENUM_IOPLL_FEEDBACK = 1655,
  CGA_ENUM_PLL_COMPENSATION_MODE = 1974,
  // The IO standard of a pad (DEV_IO_STANDARD_ENUM). The host's number is not known
  // here; this one is the stand-in's own.
  CGA_ENUM_IO_STANDARD = 9001,
};

inline constexpr int CGA_FIRST_NAMED_ATTRIBUTE = 1 << 24;

// A time value as an atom carries it: a number or a text with its unit.
// Counts are Hz for a frequency text ("600000000 Hz", "1.5 GHz"); a number is a count.
struct BIG_TIME {
  std::variant<std::int64_t, std::string> value;
  // Takes a frequency text as its count; answers false (and keeps the value) when the text
  // is not a number with a frequency unit. `strict` is the host's flag, accepted as given.
  bool set_time(const std::string& text, bool strict);
  // The count the value holds; 0 for a text that is not a frequency.
  std::int64_t count() const;
  friend bool operator==(const BIG_TIME&, const BIG_TIME&) = default;
};

// The translators of attribute names, one per kind; all answer the same number for a name.
struct CGA_BOOL_ENUM_TRANSLATOR {
  static int name_to_enum(const std::string& name);
};
struct CGA_INT_ENUM_TRANSLATOR {
  static int name_to_enum(const std::string& name);
};
struct CGA_ENUM_ENUM_TRANSLATOR {
  static int name_to_enum(const std::string& name);
};
struct CGA_TIME_ENUM_TRANSLATOR {
  static int name_to_enum(const std::string& name);
};

// The bits of a bit-vector attribute, bit 0 first. Reading a value out of it checks its
// bounds under the calling library's module id, as the host's template does.
class CGA_BIT_VECTOR {
 public:
  static constexpr std::size_t BIT_STORE_SIZE = 64;
  CGA_BIT_VECTOR() = default;
  explicit CGA_BIT_VECTOR(std::vector<bool> bits) : m_bits(std::move(bits)) {}
  std::size_t size() const { return m_bits.size(); }
  const std::vector<bool>& bits() const { return m_bits; }
  // The number that `num_bits` bits from `start_idx` form (bit start_idx worth 1); bits past
  // the end count as 0.
  std::uint64_t get_value(std::size_t start_idx, std::size_t num_bits) const {
    HOST_ASSERT(num_bits <= BIT_STORE_SIZE && start_idx < size());
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < num_bits && start_idx + i < size(); ++i)
      if (m_bits[start_idx + i]) value |= std::uint64_t{1} << i;
    return value;
  }

 private:
  std::vector<bool> m_bits;
};

class CGA_INTERFACE {
 public:
  // A bit-vector attribute is kept as a text of '0' and '1', bit 0 first.
  bool get_bit_vector_data(const CDB_ATOM_NODE* atom, int attribute, CGA_BIT_VECTOR* value) const;
  bool set_bit_vector_data(CDB_ATOM_NODE* atom, int attribute, const CGA_BIT_VECTOR& value);
  // Each answers whether the attribute is valid; `value` receives it when it is.
  bool get_enum_data(const CDB_ATOM_NODE* atom, int attribute, int* value) const;
  bool get_int_data(const CDB_ATOM_NODE* atom, int attribute, std::int64_t* value) const;
  bool get_bool_data(const CDB_ATOM_NODE* atom, int attribute, bool* value) const;
  bool get_time_data(const CDB_ATOM_NODE* atom, int attribute, BIG_TIME* value) const;
  bool get_string_data(const CDB_ATOM_NODE* atom, int attribute, std::string* value) const;
  // Each answers whether the write took.
  bool set_time_data(CDB_ATOM_NODE* atom, int attribute, const BIG_TIME& value);
  bool set_enum_data(CDB_ATOM_NODE* atom, int attribute, int value);
  bool set_int_data(CDB_ATOM_NODE* atom, int attribute, std::int64_t value);
  // The host's second integer writer: a 32-bit value into the same integer attribute.
  bool set_int32_data(CDB_ATOM_NODE* atom, int attribute, int value);
  bool set_bool_data(CDB_ATOM_NODE* atom, int attribute, bool value);
  bool set_string_data(CDB_ATOM_NODE* atom, int attribute, const std::string& value);
};

CGA_INTERFACE* cga_current_interface();

// ---- enumerations of IOPLL atom parameters whose values modules look up by name ----
enum CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM : int {};
enum CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM : int {};

// The translator of one such enumeration's value names.
template <class E>
struct CDB_ENUM_TRANSLATOR {
  // Whether the name is a value of E; `value` receives it when it is.
  static bool name_to_enum(const std::string& name, E* value);
};
template <>
struct CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM> {
  static bool name_to_enum(const std::string& name, CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM* value);
};
template <>
struct CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM> {
  static bool name_to_enum(const std::string& name, CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM* value);
};

// ---- enumerations whose value names modules read (value to name) ----
enum CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM : int {};
enum CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM : int {};

template <class E>
struct KTL_ENUM_NAME_TRANSLATOR;
template <>
struct KTL_ENUM_NAME_TRANSLATOR<CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM> {
  // "" for a value without a name.
  std::string to_name(CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM value) const;
};
template <>
struct KTL_ENUM_NAME_TRANSLATOR<CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM> {
  std::string to_name(CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM value) const;
};
template <class E>
const KTL_ENUM_NAME_TRANSLATOR<E>& ktl_get_translator() {
  static const KTL_ENUM_NAME_TRANSLATOR<E> translator;
  return translator;
}

namespace host::cga {
// The host's value lists are not known here: the stand-in's start empty, and a test or
// sample names the values it needs ("CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM", name, value;
// "CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM" and "CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM" alike).
void add_enum_value(const std::string& enumeration, const std::string& name, int value);
// Writes of the attribute to the atom fail from now on (answer false, change nothing),
// as a host's write of an attribute the atom cannot take does.
void refuse_writes(const CDB_ATOM_NODE* atom, int attribute);
// Forgets the value names and the refused writes.
void reset();

// What a numbered attribute holds, as output for a user shows it beside the number
// ("pllin_msel" for 56420, the first of the 30 reference-clock tree settings of an IO tile);
// null for an attribute without a known name.
const char* numbered_attribute_name(int attribute);
}  // namespace host::cga
