/*
 * An in-memory IO parameter table plus its process-wide bookkeeping. One mutex-guarded table_state
 * holds the geometry that create_ioss_param_table gives each new table, the families asked for,
 * and counts of tables made and still alive; the host::ioss functions set, read and reset it. Each
 * table stores its bytes in a string, and the accessors turn a parameter id into a big-endian byte
 * position. Bad hex text or an id or index out of range ends in an internal error of module
 * "IOSS".
 */
#include "host/config/ioss_param_table.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "host/runtime/file_util.h"
#include "host/runtime/fio.h"
#include "host/runtime/msg.h"

namespace {
struct table_state {
  std::mutex mutex;
  // These defaults match what reset() restores.
  int offset = 16;
  int size = 256;
  int element_base = 32;
  int made = 0;
  int live = 0;
  std::vector<int> families;
};
table_state& state() {
  // Allocated once and never deleted, so a table destroyed during static teardown can still lock
  // it.
  static auto& s = *new table_state;
  return s;
}

[[noreturn]] void fail(const char* text) { MSG_INTERNAL_ERROR::report(text, "IOSS", __FILE__, __LINE__); }

int hex_digit(char c) {
  if (!std::isxdigit(static_cast<unsigned char>(c))) fail("load_hex: not a hex digit");
  // For example, 'b' becomes 'B' - 'A' + 10 = 11.
  return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}
}  // namespace

IOSS_PARAM_TABLE::IOSS_PARAM_TABLE(int offset, int size, int element_base)
    : m_offset(offset), m_element_base(element_base), m_bytes(static_cast<std::size_t>(size), '\0') {
  auto& s = state();
  std::lock_guard l(s.mutex);
  ++s.made;
  ++s.live;
}

IOSS_PARAM_TABLE::~IOSS_PARAM_TABLE() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  --s.live;
}

int IOSS_PARAM_TABLE::get_offset() const { return m_offset; }
int IOSS_PARAM_TABLE::get_size() const { return static_cast<int>(m_bytes.size()); }

void IOSS_PARAM_TABLE::load_hex(const std::string& hex) {
  // Odd-length text, or more bytes than the table holds, fails; shorter text leaves the remaining
  // bytes as they were. "0A1B" sets byte 0 to 0x0A and byte 1 to 0x1B.
  if (hex.size() % 2 != 0 || hex.size() / 2 > m_bytes.size()) fail("load_hex: text does not fit the table");
  for (std::size_t i = 0; i < hex.size(); i += 2)
    m_bytes[i / 2] = static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
}

void IOSS_PARAM_TABLE::save_hex(std::string& hex) const {
  hex.clear();
  char pair[3];
  for (char byte : m_bytes) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(byte));
    hex += pair;
  }
}

namespace {
// The first byte of a scalar parameter, and of an element of the UFI reset parameter.
std::size_t scalar_at(int id, int size) {
  // Parameter 4 is refused because it is the element array, and the whole word must fit: with 256
  // bytes, ids 0 to 63 other than 4. With the default base 32, the elements' bytes 32 to 63 are
  // the same bytes as words 8 to 15.
  if (id == IOSS_PARAM_TABLE::k_ufi_reset_param || id < 0 || 4 * id + 4 > size) fail("no such scalar parameter");
  return 4 * static_cast<std::size_t>(id);
}
std::size_t element_at(int id, int index, int base, int size) {
  // Only parameter 4 has elements, with index 0 to 15, and both bytes of the element must lie
  // inside the table.
  if (id != IOSS_PARAM_TABLE::k_ufi_reset_param || index < 0 || index >= IOSS_PARAM_TABLE::k_ufi_reset_elements ||
      base + 2 * index + 2 > size)
    fail("no such parameter element");
  return static_cast<std::size_t>(base + 2 * index);
}
}  // namespace

int IOSS_PARAM_TABLE::get_param(int id) const {
  const std::size_t at = scalar_at(id, get_size());
  unsigned value = 0;
  // High byte first: bytes 12 34 56 78 read as 0x12345678.
  for (std::size_t b = 0; b < 4; ++b) value = (value << 8) | static_cast<unsigned char>(m_bytes[at + b]);
  return static_cast<int>(value);
}

void IOSS_PARAM_TABLE::set_param(int id, int value) {
  const std::size_t at = scalar_at(id, get_size());
  // b = 0 takes bits 24 to 31, so the most significant byte lands first.
  for (std::size_t b = 0; b < 4; ++b) m_bytes[at + b] = static_cast<char>((static_cast<unsigned>(value) >> (24 - 8 * b)) & 0xFF);
}

void IOSS_PARAM_TABLE::set_param_element(int id, int index, int value) {
  const std::size_t at = element_at(id, index, m_element_base, get_size());
  // Only the low 16 bits of value are stored.
  m_bytes[at] = static_cast<char>((value >> 8) & 0xFF);
  m_bytes[at + 1] = static_cast<char>(value & 0xFF);
}

int IOSS_PARAM_TABLE::get_param_element(int id, int index) const {
  const std::size_t at = element_at(id, index, m_element_base, get_size());
  return (static_cast<unsigned char>(m_bytes[at]) << 8) | static_cast<unsigned char>(m_bytes[at + 1]);
}

void IOSS_PARAM_TABLE::dump_contents(const std::string& file_name) const {
  std::string text = "offset " + std::to_string(m_offset) + ", size " + std::to_string(get_size()) + "\n";
  char line[64];
  // Lists ids 0 to 7 that fit the table; id 4 expands into its elements that fit, and the text is
  // written only once it is complete.
  for (int id = 0; 4 * id + 4 <= get_size() && id < 8; ++id) {
    if (id == k_ufi_reset_param) {
      for (int i = 0; i < k_ufi_reset_elements && m_element_base + 2 * i + 2 <= get_size(); ++i) {
        std::snprintf(line, sizeof line, "param 4[%d] = 0x%04X\n", i, get_param_element(id, i));
        text += line;
      }
      continue;
    }
    std::snprintf(line, sizeof line, "param %d = 0x%08X\n", id, static_cast<unsigned>(get_param(id)));
    text += line;
  }
  host::write_file_whole(host::fio::native_path(fio_get_unc_full_path(file_name.c_str())).native(), text);
}

IOSS_PARAM_TABLE* create_ioss_param_table(DEV_FAMILY_ENUM family) {
  auto& s = state();
  int offset = 0;
  int size = 0;
  int element_base = 0;
  {
    std::lock_guard l(s.mutex);
    s.families.push_back(static_cast<int>(family));
    offset = s.offset;
    size = s.size;
    element_base = s.element_base;
  }
  // Built after the lock is released, because the constructor takes the same non-recursive mutex.
  return new IOSS_PARAM_TABLE(offset, size, element_base);
}

namespace host::ioss {
void set_table_geometry(int offset, int size, int element_base) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.offset = offset;
  s.size = size;
  s.element_base = element_base;
}
int tables_made() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.made;
}
int live_tables() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.live;
}
std::vector<int> families_asked() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.families;
}
// The live count is left alone, since tables still alive will decrement it when they are deleted.
void reset() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.offset = 16;
  s.size = 256;
  s.element_base = 32;
  s.made = 0;
  s.families.clear();
}
}  // namespace host::ioss
