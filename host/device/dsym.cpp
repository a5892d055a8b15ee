/*
 * Translates port kinds between numbers and symbols, and gives debug names for devices, IO
 * standards, die locations and element kinds. Port names come from a table per direction, seeded
 * from k_named_ports; a kind missing from it is named by its decimal number, so the reverse lookup
 * tries the table first and then parses digits. Symbols already built stay in a hash keyed by
 * direction and kind, and name_port_type drops one entry so the next request rebuilds it with the
 * new name. One mutex guards the tables, the cache and the name stores, and reset restores the
 * seeded tables and empties the rest.
 */
#include "host/device/dsym.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/device/dev.h"
#include "host/device/dev_place.h"

namespace {
// Guards the port-name tables, the port-symbol cache, the IO-standard names and the set of device
// names.
std::mutex g_mutex;
// Port kinds whose names the stand-in knows; every other kind is named by its number.
std::map<int, std::string> named_from_start(bool input) {
  std::map<int, std::string> out;
  for (const host::dsym::named_port& p : host::dsym::k_named_ports)
    if (p.input == input) out.emplace(p.port_type, p.name);
  return out;
}

// The language makes building these statics thread-safe; every lookup and every change
// (name_port_type, reset) runs with g_mutex held.
std::map<int, std::string>& names(bool input) {
  static std::map<int, std::string> inputs = named_from_start(true);
  static std::map<int, std::string> outputs = named_from_start(false);
  return input ? inputs : outputs;
}

// The caller holds g_mutex.
std::string port_name(bool input, int port_type) {
  auto& table = names(input);
  auto it = table.find(port_type);
  // Input kind 9101 gives "DB_IPORT_REF_CLK0"; an unnamed input kind 14525 gives "DB_IPORT_14525".
  const std::string tail = it != table.end() ? it->second : std::to_string(port_type);
  return std::string(input ? "DB_IPORT_" : "DB_OPORT_") + tail;
}
}  // namespace

namespace {
// The symbols of port kinds asked for so far, by direction and kind; naming a kind (or a
// reset) forgets them. Asked on every term's port symbol, so found through a hash.
struct port_symbol_cache {
  std::unordered_map<std::uint64_t, KSYM> by_kind;

  // The direction takes bit 32 and the kind, reinterpreted as unsigned, the low 32 bits, so input
  // kind 5 has key 0x100000005 and a negative kind still gets its own key.
  static std::uint64_t key(bool input, int port_type) {
    return (std::uint64_t{input} << 32) | static_cast<std::uint32_t>(port_type);
  }
  // operator[] inserts a null KSYM for an unseen key; dsym_port_type_symbol detects it with
  // is_null and fills it.
  KSYM* find_or_add(bool input, int port_type) { return &by_kind[key(input, port_type)]; }
  void forget(bool input, int port_type) { by_kind.erase(key(input, port_type)); }
  void clear() { by_kind.clear(); }
};
port_symbol_cache& port_symbols() {
  // Allocated once and never destroyed, so it is still usable while other statics are torn down.
  static auto& symbols = *new port_symbol_cache;
  return symbols;
}
}  // namespace

// Lookup and fill both run under g_mutex, so two threads asking for the same new kind build its
// symbol once. The name is read only at fill time, so a rename shows up only after forget has
// dropped the cached entry.
KSYM dsym_port_type_symbol(bool input, int port_type) {
  std::lock_guard l(g_mutex);
  KSYM* symbol = port_symbols().find_or_add(input, port_type);
  if (symbol->is_null())
    *symbol = KSYM::use(input ? ksym_ns::INPUT_PORT_TYPE : ksym_ns::OUTPUT_PORT_TYPE, port_name(input, port_type));
  return *symbol;
}

// Both overloads go through the symbol cache, so the debug name is the same text as the kind's
// symbol.
const char* DBS_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE port_type) {
  return dsym_port_type_symbol(true, port_type).cname();
}
const char* DBS_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE port_type) {
  return dsym_port_type_symbol(false, port_type).cname();
}

// A symbol of the wrong namespace or prefix gives -1. Otherwise the tail is matched against the
// name table first and is taken as a number only if it is all decimal digits: "DB_IPORT_REF_CLK0"
// gives 9101, "DB_IPORT_14525" gives 14525 and "DB_IPORT_12a" gives -1.
int dsym_port_type_of_symbol(bool input, KSYM symbol) {
  if (symbol.get_namespace() != (input ? ksym_ns::INPUT_PORT_TYPE : ksym_ns::OUTPUT_PORT_TYPE))
    return -1;
  const std::string text = symbol.cname();
  const std::string prefix = input ? "DB_IPORT_" : "DB_OPORT_";
  // rfind starting at position 0 can only match at the start, so this tests for the prefix.
  if (text.rfind(prefix, 0) != 0) return -1;
  const std::string tail = text.substr(prefix.size());
  std::lock_guard l(g_mutex);
  for (const auto& [number, name] : names(input))
    if (name == tail) return number;
  if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(tail);
}

// The position in k_locations is the enum value, so "DIEBUS_10" gives 2. Null is taken as the
// empty string, which matches nothing and gives -1. Every call is logged, whether it finds a
// location or not.
DEV_DIE_LOCATION_ENUM dstr_get_dev_die_location_enum_by_string(const char* name) {
  static constexpr const char* k_locations[] = {"DIEBUS_00", "DIEBUS_01", "DIEBUS_10", "DIEBUS_11"};
  const std::string text = name ? name : "";
  host::dev::note_fact_query("dstr_get_dev_die_location_enum_by_string(" + text + ")");
  for (int i = 0; i < static_cast<int>(std::size(k_locations)); ++i)
    if (text == k_locations[i]) return DEV_DIE_LOCATION_ENUM{i};
  return DEV_DIE_LOCATION_ENUM{-1};
}

namespace {
// Filled only by name_io_standard and emptied by reset. It is never destroyed, so the pointers
// dstr_get_debug_string hands out stay valid until that entry is replaced or cleared.
std::map<int, std::string>& io_standard_names() {
  static auto& m = *new std::map<int, std::string>;
  return m;
}
}  // namespace

int dsym_get_generic_dev_element_enum() { return 10000; }

// No local cache: each call builds the symbol again, so element 7 gives "DEV_ELEMENT_7".
KSYM dsym_element_enum_to_symbol(int element) {
  return KSYM::use(KSYM::use_namespace("DEV_ELEMENT"), "DEV_ELEMENT_" + std::to_string(element));
}

// The pointer comes from the stored string, so a later name_io_standard for the same standard, or
// a reset, makes it invalid.
const char* dstr_get_debug_string(DEV_IO_STANDARD_ENUM standard) {
  std::lock_guard l(g_mutex);
  auto it = io_standard_names().find(standard);
  return it == io_standard_names().end() ? "" : it->second.c_str();
}

// With no catalogue part, or a part with an empty name, the result is "DEVICE_<number>". insert
// returns the element already there for a repeated name, so the same text always yields the same
// pointer and the set grows only with distinct names.
const char* dstr_get_debug_string(DEV_DEVICE_ENUM device) {
  const std::optional<host::dev::part> part = host::dev::find_part(device);
  std::string name = part && !part->name.empty() ? part->name : "DEVICE_" + std::to_string(static_cast<int>(device));
  // Handed-out names stay valid for the process.
  static auto& names = *new std::set<std::string>;
  std::lock_guard l(g_mutex);
  return names.insert(std::move(name)).first->c_str();
}

namespace host::dsym {
namespace {
// One row of the role table. A number can appear in both directions with different roles: 9 is
// "datain" as an input and "combout" as an output.
struct port_role_entry {
  bool input;
  int port_type;
  const char* role;
};
// The numbered port kinds the samples and modules use, by the role they play.
constexpr port_role_entry k_port_roles[] = {
    {true, 9, "datain"},
    {true, 10, "padin"},
    {true, 22, "oe"},
    {true, 25, "pad"},
    {true, 469, "dprio_clk"},
    {true, 727, "core_clk"},
    {true, 774, "refclk_in"},
    {true, 3058, "reset"},
    {true, 3060, "permit_cal"},
    {true, 3164, "refclk"},
    {true, 5720, "dprio_addr"},
    {true, 14261, "core_refclk"},
    {true, 14272, "cascade_in"},
    {true, 14282, "fbclk"},
    {true, 14317, "iossm_clk"},
    {true, 14331, "refclk_down_in"},
    {true, 14333, "cross_in"},
    {true, 14334, "cross_back_in"},
    {true, 14346, "refclk_up_in"},
    {true, 14543, "core_clk"},
    {true, 14562, "rd_clk0"},
    {true, 14563, "rd_clk1"},
    {true, 14564, "wr_clk0"},
    {true, 14565, "wr_clk1"},
    {true, 21581, "core_refclk"},
    {false, 9, "combout"},
    {false, 13, "locked"},
    {false, 114, "dataout"},
    {false, 115, "dataout_b"},
    {false, 116, "pad"},
    {false, 388, "clkout"},
    {false, 4359, "phout"},
    {false, 4388, "loaden"},
    {false, 4550, "outclk"},
    {false, 14856, "extclk"},
    {false, 14862, "lvds_clk"},
    {false, 14863, "cascade_out"},
    {false, 14942, "refclk_down_out"},
    {false, 14944, "cross_out"},
    {false, 14945, "cross_back_out"},
    {false, 14953, "refclk_up_out"},
};
}  // namespace

// Linear search by direction and number; the first row that matches wins.
const char* port_role(bool input, int port_type) {
  for (const port_role_entry& e : k_port_roles)
    if (e.input == input && e.port_type == port_type) return e.role;
  return nullptr;
}

std::string with_port_roles(std::string_view text) {
  static constexpr std::string_view k_prefixes[] = {"DB_IPORT_", "DB_OPORT_"};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = std::string_view::npos;
    // Taking the smaller of the two finds picks whichever prefix comes first; npos is the largest
    // value, so a prefix that is absent never wins.
    for (std::string_view prefix : k_prefixes) next = std::min(next, text.find(prefix, i));
    if (next == std::string_view::npos) break;
    // Both prefixes are 9 characters long, so comparing 9 characters with the input prefix decides
    // the direction.
    const bool input = text.compare(next, 9, k_prefixes[0]) == 0;
    std::size_t end = next + 9;
    int number = 0;
    // At most 9 digits are read, so the number always fits in an int. In "DB_IPORT_1234567890" the
    // tenth digit follows the ninth, and the match is not taken as whole.
    while (end < text.size() && end - next < 9 + 9 && text[end] >= '0' && text[end] <= '9')
      number = number * 10 + (text[end++] - '0');
    // A match is whole only with at least one digit and no letter, digit or underscore after it.
    // "DB_OPORT_9x" and "DB_IPORT_REF_CLK0" therefore get no role and are copied unchanged.
    const bool whole = end > next + 9 && (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                                                   text[end] == '_'));
    out.append(text.substr(i, end - i));
    const char* role = whole ? port_role(input, number) : nullptr;
    // A text shown once already keeps its roles as they are.
    const std::size_t length = role ? std::strlen(role) : 0;
    // The size check makes sure "(", the role and ")" all fit before they are compared. This lets
    // a second pass over "DB_IPORT_3164(refclk)" leave it unchanged.
    const bool shown = role && end + length + 2 <= text.size() && text[end] == '(' &&
                       text.compare(end + 1, length, role) == 0 && text[end + 1 + length] == ')';
    if (role && !shown) out.append("(").append(role).append(")");
    // Scanning resumes after the digits, so text already copied is never searched again.
    i = end;
  }
  out.append(text.substr(i));
  return out;
}

// Formats in two passes. The first vsnprintf, with a null buffer, only measures. The va_copy feeds
// the second pass, because args cannot be reused once consumed. size()+1 lets the terminator land
// on the string's own trailing null. A negative size prints nothing.
void print(std::FILE* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  std::fputs(with_port_roles(text).c_str(), out);
}

// A null name counts as empty and gives -1. Both "DB_OPORT_OUT_CLK" and "DB_OPORT_9201" give 9201:
// the first through the name table, the second by parsing its digits.
int port_type(const char* name) {
  const std::string text = name ? name : "";
  const bool input = text.rfind("DB_IPORT_", 0) == 0;
  if (!input && text.rfind("DB_OPORT_", 0) != 0) return -1;
  return dsym_port_type_of_symbol(input, KSYM::use(input ? ksym_ns::INPUT_PORT_TYPE : ksym_ns::OUTPUT_PORT_TYPE, text));
}

// Replaces any earlier name, seeded ones included, and drops only that kind's cached symbol. A
// KSYM already handed out keeps the old text.
void name_port_type(bool input, int port_type, const char* name) {
  std::lock_guard l(g_mutex);
  names(input)[port_type] = name;
  port_symbols().forget(input, port_type);
}

// A null name stores "", which dstr_get_debug_string returns just as it does for an unnamed
// standard.
void name_io_standard(DEV_IO_STANDARD_ENUM standard, const char* name) {
  std::lock_guard l(g_mutex);
  io_standard_names()[standard] = name ? name : "";
}

// The tables are reassigned from k_named_ports rather than cleared, so the seeded names come back.
// The cache is emptied so no symbol built from a later name survives.
void reset() {
  std::lock_guard l(g_mutex);
  names(true) = named_from_start(true);
  names(false) = named_from_start(false);
  port_symbols().clear();
  io_standard_names().clear();
}
}  // namespace host::dsym

template <>
boost::optional<DEV_ELEMENT_ENUM> dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM symbol) {
  // Only placed-block type symbols are accepted. Their text is resolved by dev_element_of_name,
  // and DEV_ELEMENT_INVALID becomes an empty optional.
  if (symbol.is_null() || symbol.get_namespace() != ksym_ns::PLACED_BLOCK_TYPE) return {};
  const int element = dev_element_of_name(symbol.cname());
  return element == DEV_ELEMENT_INVALID ? boost::optional<DEV_ELEMENT_ENUM>()
                                        : boost::optional<DEV_ELEMENT_ENUM>(DEV_ELEMENT_ENUM{element});
}
