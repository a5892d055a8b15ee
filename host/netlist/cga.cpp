/*
 * Stores typed attributes of atoms as atom parameters, naming each integer attribute by an
 * interned parameter symbol. Named attributes registered through the translators get numbers from
 * CGA_FIRST_NAMED_ATTRIBUTE upward; any other number is named "CGA_<number>". Getters read with
 * find_param and accept only the variant alternative that fits the requested type. Setters write
 * with set_param unless the atom and attribute pair was refused. Registered enum value tables back
 * the enum translators in both directions, and BIG_TIME turns frequency text with a unit into a
 * count in hertz.
 */
#include "host/netlist/cga.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/netlist/cdb_atom.h"

namespace {
// Attribute names, each interned once: attributes are read and written on hot paths.
struct attribute_names {
  // A name's position here, plus CGA_FIRST_NAMED_ATTRIBUTE, is its attribute number. Names are
  // never removed, so numbers stay stable.
  std::vector<std::string> named;  // by attribute - CGA_FIRST_NAMED_ATTRIBUTE
  std::vector<KSYM> named_symbols;
  std::unordered_map<int, KSYM> numbered;  // "CGA_<attribute>"
};
attribute_names& attributes() {
  static auto& names = *new attribute_names;
  return names;
}

// A repeated name gets its earlier number. A new name is appended together with its symbol, which
// keeps named and named_symbols the same length; the first distinct name gets
// CGA_FIRST_NAMED_ATTRIBUTE, the second one more.
int named_attribute(const std::string& name) {
  attribute_names& a = attributes();
  auto it = std::find(a.named.begin(), a.named.end(), name);
  if (it == a.named.end()) {
    it = a.named.insert(a.named.end(), name);
    a.named_symbols.push_back(host::atom_param_name(name.c_str()));
  }
  return CGA_FIRST_NAMED_ATTRIBUTE + static_cast<int>(it - a.named.begin());
}

// Registered named numbers use their stored symbol. Any other number, including one below the
// named range, is named "CGA_<number>" (for example "CGA_56420"), interned on first use and
// cached.
KSYM attribute_name(int attribute) {
  attribute_names& a = attributes();
  const int named = attribute - CGA_FIRST_NAMED_ATTRIBUTE;
  if (named >= 0 && named < static_cast<int>(a.named_symbols.size())) return a.named_symbols[static_cast<std::size_t>(named)];
  const auto [it, inserted] = a.numbered.try_emplace(attribute);
  if (inserted) it->second = host::atom_param_name(("CGA_" + std::to_string(attribute)).c_str());
  return it->second;
}

// An integer parameter is always accepted. A symbol parameter is accepted only when `symbols` is
// set, and then yields its handle. A missing parameter or any other alternative fails and leaves
// `value` untouched.
bool read(const CDB_ATOM_NODE* atom, int attribute, std::int64_t& value, bool symbols = false) {
  if (!atom) return false;
  const CDB_ATOM_PARAM_VALUE* v = atom->find_param(attribute_name(attribute));
  if (!v) return false;
  if (const auto* number = std::get_if<std::int64_t>(v)) {
    value = *number;
    return true;
  }
  if (const auto* symbol = std::get_if<KSYM>(v); symbol && symbols) {
    value = symbol->get_handle();
    return true;
  }
  return false;
}

std::set<std::pair<const CDB_ATOM_NODE*, int>>& refused_writes() {
  static auto& refused = *new std::set<std::pair<const CDB_ATOM_NODE*, int>>;
  return refused;
}

// Value names per enumeration name.
std::map<std::string, std::map<std::string, int>>& enum_values() {
  static auto& values = *new std::map<std::string, std::map<std::string, int>>;
  return values;
}

bool refused(const CDB_ATOM_NODE* atom, int attribute) { return refused_writes().count({atom, attribute}) != 0; }

// Fails when the enumeration or the name is unregistered. A null `value` still reports whether the
// name exists.
template <class E>
bool enum_value(const char* enumeration, const std::string& name, E* value) {
  const auto values = enum_values().find(enumeration);
  if (values == enum_values().end()) return false;
  const auto it = values->second.find(name);
  if (it == values->second.end()) return false;
  if (value) *value = static_cast<E>(it->second);
  return true;
}

// A null atom or a refused pair writes nothing. When `symbols` is set and the existing parameter
// is a symbol, the number is written back as a symbol handle, so the parameter keeps its symbol
// form; otherwise it is stored as an integer, including when no parameter exists yet.
bool write(CDB_ATOM_NODE* atom, int attribute, std::int64_t value, bool symbols = false) {
  if (!atom || refused(atom, attribute)) return false;
  const KSYM name = attribute_name(attribute);
  const CDB_ATOM_PARAM_VALUE* old = atom->find_param(name);
  if (symbols && old && std::holds_alternative<KSYM>(*old))
    atom->set_param(name, KSYM(static_cast<std::uint32_t>(value)));
  else
    atom->set_param(name, value);
  return true;
}
}  // namespace

// All four translators share one numbering, so a name maps to the same attribute whatever its
// value type.
int CGA_BOOL_ENUM_TRANSLATOR::name_to_enum(const std::string& name) { return named_attribute(name); }
int CGA_INT_ENUM_TRANSLATOR::name_to_enum(const std::string& name) { return named_attribute(name); }
int CGA_ENUM_ENUM_TRANSLATOR::name_to_enum(const std::string& name) { return named_attribute(name); }
int CGA_TIME_ENUM_TRANSLATOR::name_to_enum(const std::string& name) { return named_attribute(name); }

bool CGA_INTERFACE::get_time_data(const CDB_ATOM_NODE* atom, int attribute, BIG_TIME* value) const {
  if (!atom) return false;
  const CDB_ATOM_PARAM_VALUE* v = atom->find_param(attribute_name(attribute));
  // Symbol parameters are rejected. An integer or a string is copied into the BIG_TIME unchanged,
  // and a string is not parsed here.
  if (!v || std::holds_alternative<KSYM>(*v)) return false;
  if (value) {
    if (const auto* number = std::get_if<std::int64_t>(v)) value->value = *number;
    else value->value = std::get<std::string>(*v);
  }
  return true;
}

bool CGA_INTERFACE::get_string_data(const CDB_ATOM_NODE* atom, int attribute, std::string* value) const {
  if (!atom) return false;
  const CDB_ATOM_PARAM_VALUE* v = atom->find_param(attribute_name(attribute));
  const auto* text = v ? std::get_if<std::string>(v) : nullptr;
  if (!text) return false;
  if (value) *value = *text;
  return true;
}

bool CGA_INTERFACE::set_string_data(CDB_ATOM_NODE* atom, int attribute, const std::string& value) {
  if (!atom || refused(atom, attribute)) return false;
  atom->set_param(attribute_name(attribute), value);
  return true;
}

bool CGA_INTERFACE::set_time_data(CDB_ATOM_NODE* atom, int attribute, const BIG_TIME& value) {
  if (!atom || refused(atom, attribute)) return false;
  std::visit([&](const auto& v) { atom->set_param(attribute_name(attribute), v); }, value.value);
  return true;
}

bool CGA_INTERFACE::get_enum_data(const CDB_ATOM_NODE* atom, int attribute, int* value) const {
  std::int64_t v = 0;
  // Unlike the int and bool reads, this accepts a symbol parameter and returns its handle.
  if (!read(atom, attribute, v, true)) return false;
  if (value) *value = static_cast<int>(v);
  return true;
}

bool CGA_INTERFACE::get_int_data(const CDB_ATOM_NODE* atom, int attribute, std::int64_t* value) const {
  std::int64_t v = 0;
  if (!read(atom, attribute, v)) return false;
  if (value) *value = v;
  return true;
}

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, int attribute, bool* value) const {
  std::int64_t v = 0;
  if (!read(atom, attribute, v)) return false;
  // Any nonzero integer reads as true.
  if (value) *value = v != 0;
  return true;
}

bool CGA_INTERFACE::set_enum_data(CDB_ATOM_NODE* atom, int attribute, int value) {
  return write(atom, attribute, value, true);
}
bool CGA_INTERFACE::set_int_data(CDB_ATOM_NODE* atom, int attribute, std::int64_t value) {
  return write(atom, attribute, value);
}
bool CGA_INTERFACE::set_int32_data(CDB_ATOM_NODE* atom, int attribute, int value) {
  return write(atom, attribute, value);
}
bool CGA_INTERFACE::set_bool_data(CDB_ATOM_NODE* atom, int attribute, bool value) {
  // Stored as the integer 0 or 1, so get_int_data reads it as well.
  return write(atom, attribute, value ? 1 : 0);
}

bool CGA_INTERFACE::get_bit_vector_data(const CDB_ATOM_NODE* atom, int attribute, CGA_BIT_VECTOR* value) const {
  if (!atom) return false;
  const CDB_ATOM_PARAM_VALUE* v = atom->find_param(attribute_name(attribute));
  const auto* text = v ? std::get_if<std::string>(v) : nullptr;
  // Only text made of '0' and '1' qualifies; empty text passes and gives an empty vector. The
  // first character becomes the first bit, the same order set_bit_vector_data writes, so a value
  // survives a write and a read.
  if (!text || text->find_first_not_of("01") != std::string::npos) return false;
  if (value) {
    std::vector<bool> bits;
    for (char c : *text) bits.push_back(c == '1');
    *value = CGA_BIT_VECTOR(std::move(bits));
  }
  return true;
}

bool CGA_INTERFACE::set_bit_vector_data(CDB_ATOM_NODE* atom, int attribute, const CGA_BIT_VECTOR& value) {
  if (!atom || refused(atom, attribute)) return false;
  std::string text;
  for (bool bit : value.bits()) text += bit ? '1' : '0';
  atom->set_param(attribute_name(attribute), text);
  return true;
}

CGA_INTERFACE* cga_current_interface() {
  // One shared instance for all callers, created on first call.
  static CGA_INTERFACE interface;
  return &interface;
}

bool CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM>::name_to_enum(const std::string& name,
                                                                         CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM* value) {
  return enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM", name, value);
}

bool CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM>::name_to_enum(const std::string& name,
                                                                         CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM* value) {
  return enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM", name, value);
}

namespace {
// Names are visited in the map's sorted order, so if several names share `value` the
// alphabetically first is returned. An unknown enumeration or value gives an empty string.
std::string enum_name(const char* enumeration, int value) {
  const auto values = enum_values().find(enumeration);
  if (values == enum_values().end()) return "";
  for (const auto& [name, number] : values->second)
    if (number == value) return name;
  return "";
}
}  // namespace

std::string KTL_ENUM_NAME_TRANSLATOR<CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM>::to_name(
    CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM value) const {
  return enum_name("CDB_REFCLK_INPUT_A_REFCLK_REFCLK_SRC_ENUM", static_cast<int>(value));
}

std::string KTL_ENUM_NAME_TRANSLATOR<CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM>::to_name(
    CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM value) const {
  return enum_name("CDB_IO48_PHYCLK_A_RB_UFI_PHY_CLK_SEL_ENUM", static_cast<int>(value));
}

void host::cga::add_enum_value(const std::string& enumeration, const std::string& name, int value) {
  // Registering the same name again replaces its number.
  enum_values()[enumeration][name] = value;
}

void host::cga::refuse_writes(const CDB_ATOM_NODE* atom, int attribute) { refused_writes().insert({atom, attribute}); }

// Interned attribute names and their numbers are kept.
void host::cga::reset() {
  enum_values().clear();
  refused_writes().clear();
}

namespace {
// The reference-clock tree settings of an IO tile, attributes 56420 on, in their order.
constexpr int k_first_refclk_tree_attribute = 56420;
// Example: 56420 gives "pllin_msel", and the 30th entry, 56449, gives "refclk3_dwn"; numbers
// outside that range give null.
constexpr const char* k_refclk_tree_attributes[] = {
    "pllin_msel",       "refclk0in_msel",    "refclk1in_msel",   "refclk2in_msel",   "refclk3in_msel",
    "refclk1_muxin_en", "refclk2_muxin_en",  "refclk3_muxin_en", "refclk1_tp_upen",  "refclk1_tp_dwnen",
    "refclk1_btm_upen", "refclk1_btm_dwnen", "refclk2_tp_upen",  "refclk2_tp_dwnen", "refclk2_btm_upen",
    "refclk2_btm_dwnen", "refclk3_tp_upen",  "refclk3_tp_dwnen", "refclk3_btm_upen", "refclk3_btm_dwnen",
    "ref2to3_en",       "ref3to2_en",        "clkpin_select",    "refclk_2_up_n",    "refclk_3_up_n",
    "tnum",             "location",          "refclk1_dwn",      "refclk2_dwn",      "refclk3_dwn",
};
}  // namespace

const char* host::cga::numbered_attribute_name(int attribute) {
  const int index = attribute - k_first_refclk_tree_attribute;
  return index >= 0 && index < static_cast<int>(std::size(k_refclk_tree_attributes))
             ? k_refclk_tree_attributes[index]
             : nullptr;
}

namespace {
// Example: "125 MHz" parses 125, strips the leading space, scales by 1e6 and rounds by adding 0.5,
// giving 125000000. Text with no unit, an unlisted unit, trailing spaces after the unit, a
// negative number or no leading number gives nullopt.
std::optional<std::int64_t> frequency_count(const std::string& text) {
  std::size_t used = 0;
  double number = 0;
  try {
    number = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string unit = text.substr(used);
  unit.erase(0, unit.find_first_not_of(' '));
  static const std::map<std::string, double> scale{{"Hz", 1}, {"KHz", 1e3}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}};
  const auto it = scale.find(unit);
  if (it == scale.end() || number < 0) return std::nullopt;
  return static_cast<std::int64_t>(number * it->second + 0.5);
}
}  // namespace

// The second argument is ignored. On failure the stored value is left unchanged.
bool BIG_TIME::set_time(const std::string& text, bool) {
  const auto count = frequency_count(text);
  if (!count) return false;
  value = *count;
  return true;
}

std::int64_t BIG_TIME::count() const {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  // A stored integer is returned as is; text that does not parse counts as 0.
  return frequency_count(std::get<std::string>(value)).value_or(0);
}
