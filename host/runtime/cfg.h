#pragma once
// Settings service: named settings of the host's settings file.
//
// Initial values come from the file named by the environment variable HOST_SETTINGS_FILE
// (read on first use; a bad file ends the process with exit code 2 and the reason), or from
// host::cfg::load_file, which the host program calls with each --settings argument before
// it loads any plug-in. Values can be changed afterwards.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class VELTOR_BOOL {
 public:
  constexpr VELTOR_BOOL() = default;
  constexpr explicit VELTOR_BOOL(bool value) : m_value(value) {}
  constexpr operator bool() const { return m_value; }  // NOLINT: the host's wrapper converts

 private:
  bool m_value = false;
};

VELTOR_BOOL cfg_is_on(const char* key, bool default_value);
// Without a default the service's own default applies (host::cfg::set_service_default).
VELTOR_BOOL cfg_is_on(const char* key);
// The text of a key; empty when unset.
std::string cfg_get_value(const char* key);
int cfg_get_int_value(const char* key, int default_value);

namespace host::cfg {
inline constexpr const char* k_settings_env = "HOST_SETTINGS_FILE";
// Limits of a settings file: its size and the length of one line, in bytes.
inline constexpr std::size_t k_max_file_bytes = 1 << 20;
inline constexpr std::size_t k_max_line_bytes = 4096;

// Where a value was given: a file's line and the column of the value's first byte (1-based).
// Values set in code have no file.
struct origin {
  std::string file;
  int line = 0;
  int column = 0;
};

// Outside text (a file name, an argument, a value) as a message shows it: one line, safe on
// a terminal. Printable ASCII stays, a backslash is doubled, any other byte is \xHH.
std::string escaped(std::string_view text);

struct load_error {
  std::string file;
  int line = 0;    // 0 when the error concerns the file as a whole
  int column = 0;  // 0 when the error concerns the line as a whole
  std::string message;
  // "file:line:column: message" (parts that are 0 left out; the file name escaped).
  std::string text() const;
};

struct setting {
  std::string key;
  std::string value;
  origin where;
};

// Parses settings text named `name`: "key = value" lines, '#' starts a comment, a line ends
// with LF, CRLF or CR, and a UTF-8 byte-order mark may lead. Keys are letters, digits, '_'
// and '.'; a value is the rest of the line, trimmed, without control characters. A line
// holds at most k_max_line_bytes bytes and a key comes once. Answers false with the first
// error; `out` is then unspecified.
bool parse_text(const std::string& name, std::string_view text, std::vector<setting>& out,
                load_error* error = nullptr);

// Reads a settings file: a regular file of at most k_max_file_bytes, parsed as above.
// Applied whole or not at all; its keys replace values given before (by code or an earlier
// file). Answers false, with the reason (the system's for an open or read failure), when the
// file cannot be read or is malformed.
bool load_file(const std::string& path, load_error* error = nullptr);
void set(const std::string& key, const std::string& value);
// Sets the key only when it has no value yet (from a file or an earlier set).
void set_unless_set(const std::string& key, const std::string& value);
void unset(const std::string& key);
void clear();
void set_service_default(bool on);
// How often a key was read, and all reads in order.
int read_count(const std::string& key);
std::vector<std::string> read_log();
void clear_read_log();

// The settings a file gave that nothing has read since, in key order.
std::vector<std::string> unread_keys();

// A value read as a kind it is not: a switch that is none of on/off, true/false, yes/no,
// 1/0 (any case), or an integer that is not a whole number (decimal, a leading zero
// included, or 0x hexadecimal) within 32 bits. The read answers the default; the handler,
// when one is set (the host program ends with an error), or else the record below, says so.
struct bad_value {
  std::string key;
  std::string value;
  std::string expected;  // "a switch (on/off, true/false, yes/no, 1/0)" or "a whole number"
  origin where;
};
using bad_value_handler = void (*)(const bad_value&);
void set_bad_value_handler(bad_value_handler handler);
std::vector<bad_value> bad_values();
}  // namespace host::cfg
