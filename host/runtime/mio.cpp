/*
 * Writes memory contents as hex-record text. Each MIO_FILE setter stores one setting and appends a
 * line naming the call to a shared, mutex-guarded log. write_file checks the settings, turns each
 * declared word into one data record (words past the given data take the initialise value), adds
 * an end record and writes the whole text in one call. host::mio::calls copies the log out and
 * reset empties it.
 */
#include "host/runtime/mio.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "host/runtime/file_util.h"
#include "host/runtime/fio.h"

namespace {
struct mio_state {
  std::mutex mutex;
  std::vector<std::string> calls;
};
mio_state& state() {
  // Allocated and never freed, so the log stays usable during static destruction.
  static auto& s = *new mio_state;
  return s;
}
void note(std::string call) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.calls.push_back(std::move(call));
}

bool parse_hex(const std::string& text, int bits, unsigned long long& value) {
  // At most one hex digit per four bits: for 10 bits (10 + 3) / 4 = 3 digits.
  if (text.empty() || text.size() > static_cast<std::size_t>((bits + 3) / 4)) return false;
  value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
  }
  // Digits alone can exceed the width: for 10 bits "3FF" (1023) passes but "400" (1024) fails
  // here.
  return bits >= 64 || value < (1ull << bits);
}

std::string record(unsigned address, int type, const std::vector<unsigned char>& data) {
  // The checksum covers the count byte, both address bytes, the type and the data. The final byte
  // is its two's complement, so a record's bytes sum to 0 modulo 256. For example, the end record
  // sums to 1 and ends in FF.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + static_cast<unsigned>(type);
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
  std::string line = head;
  char byte[3];
  for (unsigned char b : data) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    line += byte;
    sum += b;
  }
  std::snprintf(byte, sizeof byte, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + byte + "\n";
}
}  // namespace

MIO_FILE::MIO_FILE(bool overwrite) : m_overwrite(overwrite) {}
void MIO_FILE::set_file_type(int type) {
  m_type = type;
  note("set_file_type(" + std::to_string(type) + ")");
}
void MIO_FILE::set_word_size(int bits) {
  m_word_size = bits;
  note("set_word_size(" + std::to_string(bits) + ")");
}
void MIO_FILE::set_memory_radix(int radix) {
  m_memory_radix = radix;
  note("set_memory_radix(" + std::to_string(radix) + ")");
}
void MIO_FILE::set_address_radix(int radix) {
  m_address_radix = radix;
  note("set_address_radix(" + std::to_string(radix) + ")");
}
void MIO_FILE::set_memory_initialize_value(const std::string& value) {
  m_initialize_value = value;
  note("set_memory_initialize_value(" + value + ")");
}
void MIO_FILE::set_number_of_words(int words) {
  m_words = words;
  note("set_number_of_words(" + std::to_string(words) + ")");
}
void MIO_FILE::set_file_name(const std::string& name) {
  m_name = name;
  note("set_file_name(" + name + ")");
}
void MIO_FILE::set_data_words(const std::vector<std::string>& words) {
  m_data = words;
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
  note("set_data_words(" + joined + ")");
}

bool MIO_FILE::write_file() {
  // Every return goes through answer, so each outcome is logged with the file name.
  const auto answer = [this](bool ok) {
    note("write_file(" + m_name + ") -> " + (ok ? "true" : "false"));
    return ok;
  };
  // Only type 0, radix 3 and a whole number of bytes per word are written. Fewer declared words
  // than data words also fails.
  if (m_type != 0 || m_memory_radix != 3 || m_word_size <= 0 || m_word_size % 8 != 0 || m_name.empty() ||
      m_words < static_cast<int>(m_data.size()))
    return answer(false);
  unsigned long long fill = 0;
  if (!parse_hex(m_initialize_value, m_word_size, fill)) return answer(false);
  const std::filesystem::path path = host::fio::native_path(fio_get_unc_full_path(m_name.c_str()));
  std::error_code unknown;
  // Without overwrite, both an existing file and a failed existence check refuse the write.
  if (!m_overwrite && (std::filesystem::exists(path, unknown) || unknown)) return answer(false);
  std::string text;
  for (int address = 0; address < m_words; ++address) {
    unsigned long long value = fill;
    // One bad data word fails the whole write before anything is written.
    if (address < static_cast<int>(m_data.size()) && !parse_hex(m_data[static_cast<std::size_t>(address)], m_word_size, value))
      return answer(false);
    std::vector<unsigned char> bytes;
    // Most significant byte first: a 16-bit word 0x1234 gives 12, then 34.
    for (int shift = m_word_size - 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
    text += record(static_cast<unsigned>(address), 0, bytes);
  }
  // The end record: no data, address 0, type 1.
  text += record(0, 1, {});
  return answer(host::write_file_whole(path.string(), text));
}

namespace host::mio {
std::vector<std::string> calls() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.calls;
}
void reset() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.calls.clear();
}
}  // namespace host::mio
