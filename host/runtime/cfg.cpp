/*
 * Holds the process's settings in one locked store, filled from parsed settings text and from
 * code, and answers the reads cfg_is_on, cfg_get_value and cfg_get_int_value. A file is read
 * through one non-blocking descriptor, split into lines by parser, and applied to the store only
 * after every line has parsed. The first lookup, load_file, set, set_unless_set or unset reads the
 * file named by the environment once, and clear marks it read without reading it. lookup also
 * records each key read, in order, for read_count and read_log. A value of the wrong kind makes
 * the read answer its default and goes to the handler, or else into bad_values.
 */
#include "host/runtime/cfg.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "host/runtime/call_log.h"
#include "host/runtime/work_counters.h"

namespace {

// A stored value with where it came from; read is set by lookup and cleared whenever a file or set
// gives the key a new value, which unread_keys relies on.
struct entry {
  std::string value;
  host::cfg::origin where;
  bool read = false;
};

struct settings {
  std::mutex mutex;
  // std::less<> lets lookup find a string_view key without building a std::string.
  std::map<std::string, entry, std::less<>> values;
  // Every read in order, as the keys read: modules read a few keys, often (per IO pin).
  std::set<std::string, std::less<>> read_keys;
  // Points into read_keys, whose nodes stay put while they remain in the set, so each read costs
  // one pointer rather than a string copy; clear_read_log empties both together so no pointer is
  // left dangling.
  std::vector<const std::string*> reads;
  std::vector<host::cfg::bad_value> bad_values;
  // When set, bad values go to it instead of into bad_values.
  host::cfg::bad_value_handler handler = nullptr;
  // The default of the one-argument cfg_is_on.
  bool service_default = false;
  // True once the environment's file has been read, or once clear has ruled it out.
  bool env_loaded = false;
};

settings& store() {
  static auto& s = *new settings;
  return s;
}

// The byte at `at` as a message shows it, quoted.
std::string shown(std::string_view line, std::size_t at) {
  // Appended, not prepended to a temporary, which trips GCC 12's -Wrestrict.
  std::string out = "'";
  out.append(host::cfg::escaped(line.substr(at, 1))).append("'");
  return out;
}

// Tab is allowed in a value; the other bytes below 0x20 and 0x7f are not, while bytes from 0x80 up
// pass, so UTF-8 values are kept.
bool is_key_byte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; }
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Turns settings text into setting records line by line, stopping at the first error.
class parser {
 public:
  parser(const std::string& name, host::cfg::load_error* error) : m_name(name), m_error(error) {}

  // Fills the error only when one was asked for, and answers false so callers can return it
  // directly.
  bool fail(int line, int column, std::string message) {
    if (m_error) *m_error = {m_name, line, column, std::move(message)};
    return false;
  }

  bool parse(std::string_view text, std::vector<host::cfg::setting>& out) {
    // Drops a UTF-8 byte-order mark so the first key does not begin with it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Line of each key's first appearance, for the duplicate message.
    std::map<std::string, int> first_line;
    int number = 0;
    while (!text.empty()) {
      // Each of CR, LF and CRLF ends a line: for "a=1\r\nb=2" the first line is "a=1" and skip is
      // 2, while a lone CR skips 1.
      const std::size_t end = text.find_first_of("\r\n");
      const std::string_view line = text.substr(0, end);
      ++number;
      // The last line may lack a line end, and text that ends with one yields no empty extra line,
      // since the loop stops on empty text.
      if (end == std::string_view::npos) {
        text = {};
      } else {
        const std::size_t skip = text.substr(end, 2) == "\r\n" ? 2 : 1;
        text.remove_prefix(end + skip);
      }
      // The column reported is the first byte past the limit.
      if (line.size() > host::cfg::k_max_line_bytes)
        return fail(number, static_cast<int>(host::cfg::k_max_line_bytes) + 1,
                    fmt::format("line longer than {} bytes", host::cfg::k_max_line_bytes));
      if (!parse_line(line, number, first_line, out)) return false;
    }
    return true;
  }

 private:
  bool parse_line(std::string_view line, int number, std::map<std::string, int>& first_line,
                  std::vector<host::cfg::setting>& out) {
    // Everything from the first '#' is a comment, so no value can contain '#'.
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    // Blank and comment-only lines are skipped.
    if (i == line.size()) return true;
    const std::size_t key_start = i;
    while (i < line.size() && is_key_byte(static_cast<unsigned char>(line[i]))) ++i;
    const std::string key(line.substr(key_start, i - key_start));
    while (i < line.size() && is_blank(line[i])) ++i;
    // A key with nothing after it gets column 0, blaming the whole line.
    if (i == line.size()) return fail(number, 0, "expected 'key = value'");
    if (line[i] != '=') {
      const int column = static_cast<int>(i) + 1;
      // A stop right at the key's end, or with no key at all, means a byte that no key may hold:
      // for "ab-c = 1" the '-' at column 3 is reported; a stop after blanks, as in "ab c = 1",
      // means a second word where '=' belongs.
      if (key.empty() || i == key_start + key.size())
        return fail(number, column, "invalid character " + shown(line, i) + " in key");
      return fail(number, column, "expected '=' after the key");
    }
    // A line such as "= 1" arrives here with no key, reported at column 1.
    if (key.empty()) return fail(number, static_cast<int>(i) + 1, "empty key");
    ++i;
    while (i < line.size() && is_blank(line[i])) ++i;
    // The value runs from the first non-blank after '=' to the last non-blank; an empty value is
    // allowed.
    std::size_t value_end = line.size();
    while (value_end > i && is_blank(line[value_end - 1])) --value_end;
    for (std::size_t j = i; j < value_end; ++j)
      if (is_control(static_cast<unsigned char>(line[j])))
        return fail(number, static_cast<int>(j) + 1,
                    "control character " + shown(line, j) + " in value");
    // A key given twice in one text is an error rather than an overwrite, reported at the second
    // key's column.
    const auto [it, fresh] = first_line.emplace(key, number);
    if (!fresh) return fail(number, static_cast<int>(key_start) + 1,
                            fmt::format("key '{}' given twice (first on line {})", key, it->second));
    // The origin column is the value's first byte, 1-based: for "k = v" it is 5.
    out.push_back({key, std::string(line.substr(i, value_end - i)), {m_name, number, static_cast<int>(i) + 1}});
    return true;
  }

  // A reference to the caller's name, copied into each error and origin, so the parser must not
  // outlive that string.
  const std::string& m_name;
  host::cfg::load_error* m_error;
};

// text is assigned only on success and left as it was on any failure.
bool read_file(const std::string& path, std::string& text, host::cfg::load_error* error) {
  auto fail = [&](std::string message) {
    if (error) *error = {path, 0, 0, std::move(message)};
    return false;
  };
  auto fail_errno = [&](const char* what) { return fail(std::string(what) + std::strerror(errno)); };
  if (path.empty()) return fail("no file name");
  // Opened once, without blocking, and checked through the descriptor: a check of the name
  // could pass a file that is swapped for a FIFO before the open, which would then wait for
  // a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return fail_errno("cannot open: ");
  // Closes the descriptor on every return below.
  const struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close_at_end{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail_errno("cannot read: ");
  // Directories, devices and FIFOs are refused before any read.
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  const auto too_large = [&] { return fail(fmt::format("larger than {} bytes", host::cfg::k_max_file_bytes)); };
  // A file already too large by fstat is refused without reading it.
  if (static_cast<std::size_t>(info.st_size) > host::cfg::k_max_file_bytes) return too_large();
  // Read to its end, since it may have grown after fstat; past the limit is too large.
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      // A read cut short by a signal is retried, not reported.
      if (errno == EINTR) continue;
      return fail_errno("cannot read: ");
    }
    content.append(chunk, static_cast<std::size_t>(n));
    if (content.size() > host::cfg::k_max_file_bytes) return too_large();
  }
  text = std::move(content);
  return true;
}

// Parses only after a successful read; on a read failure the error stays as read_file set it.
bool parse_file(const std::string& path, std::vector<host::cfg::setting>& out, host::cfg::load_error* error) {
  std::string text;
  return read_file(path, text, error) && host::cfg::parse_text(path, text, out, error);
}

// Each parsed key replaces any earlier value and starts unread; keys the text does not name keep
// their values.
void apply_settings(settings& s, const std::vector<host::cfg::setting>& parsed) {
  for (const host::cfg::setting& p : parsed) s.values[p.key] = {p.value, p.where, false};
}

// Under the store's lock.
void load_env_once(settings& s) {
  if (s.env_loaded) return;
  // Marked before the read, so the file is read at most once even when it fails.
  s.env_loaded = true;
  const char* path = std::getenv(host::cfg::k_settings_env);
  // An unset or empty variable means no file.
  if (!path || !*path) return;
  std::vector<host::cfg::setting> parsed;
  host::cfg::load_error error;
  if (!parse_file(path, parsed, &error)) {
    // A settings file that a test or user named must not be ignored silently.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", host::cfg::escaped(program_invocation_short_name).c_str(), error.text().c_str());
    std::fflush(stderr);
    // _Exit ends the process without running exit handlers or static destructors.
    std::_Exit(2);
  }
  apply_settings(s, parsed);
}

// The value of a key, marked read; none when unset.
std::optional<entry> lookup(const char* key) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  host::work::count_keyed_lookup();
  // A null key is looked up as the empty key.
  const std::string_view name = key ? key : "";
  auto read = s.read_keys.find(name);
  if (read == s.read_keys.end()) read = s.read_keys.emplace(name).first;
  // Each read is recorded whether or not the key has a value, so unset keys also count in
  // read_count.
  s.reads.push_back(&*read);
  auto it = s.values.find(name);
  if (it == s.values.end()) return std::nullopt;
  // Marked read before the copy is returned, so unread_keys drops the key even when its value then
  // proves bad.
  it->second.read = true;
  return it->second;
}

// Takes the handler under the lock but calls it after releasing it, so a handler may use the
// settings service itself without blocking on the store's non-recursive mutex.
void report_bad_value(const char* key, const entry& e, const char* expected) {
  host::cfg::bad_value bad{key ? key : "", e.value, expected, e.where};
  host::cfg::bad_value_handler handler;
  {
    auto& s = store();
    std::lock_guard l(s.mutex);
    handler = s.handler;
    if (!handler) s.bad_values.push_back(bad);
  }
  if (handler) handler(bad);
}

// Decimal, or hexadecimal after "0x" (past the blanks and sign strtoll takes): a leading
// zero is no octal mark.
int number_base(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  const std::string_view prefix = value.substr(i, 2);
  // For " -0x1F" the base is 16 and strtoll reads -31; for "010" it is 10 and reads 10.
  return prefix == "0x" || prefix == "0X" ? 16 : 10;
}

// Lowers each byte first, so "ON" and "Yes" are true; anything else, an empty value included, is
// none.
std::optional<bool> truth(const std::string& value) {
  std::string v;
  for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "on" || v == "true" || v == "1" || v == "yes") return true;
  if (v == "off" || v == "false" || v == "0" || v == "no") return false;
  return std::nullopt;
}

}  // namespace

VELTOR_BOOL cfg_is_on(const char* key, bool default_value) {
  // Only the switch reads enter the call log, with the key as given.
  host::log_call(std::string("cfg_is_on(") + (key ? key : "") + ")");
  const auto e = lookup(key);
  // An unset key answers the default and reports nothing.
  if (!e) return VELTOR_BOOL(default_value);
  const std::optional<bool> on = truth(e->value);
  if (!on) report_bad_value(key, *e, "a switch (on/off, true/false, yes/no, 1/0)");
  // A bad value is reported, then answers the default.
  return VELTOR_BOOL(on.value_or(default_value));
}

VELTOR_BOOL cfg_is_on(const char* key) {
  // Copied under the lock, which is released before lookup takes it again.
  bool service_default;
  {
    auto& s = store();
    std::lock_guard l(s.mutex);
    service_default = s.service_default;
  }
  return cfg_is_on(key, service_default);
}

std::string cfg_get_value(const char* key) {
  const auto e = lookup(key);
  return e ? e->value : "";
}

int cfg_get_int_value(const char* key, int default_value) {
  const auto e = lookup(key);
  if (!e) return default_value;
  // Cleared so that an ERANGE left by an earlier call is not taken for this one.
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(e->value.c_str(), &end, number_base(e->value));
  // Refuses an empty value, trailing text such as "12 kB", overflow of long long, and values
  // outside int: "2147483648" parses but exceeds INT_MAX, so the default is answered.
  if (e->value.empty() || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
    report_bad_value(key, *e, "a whole number");
    return default_value;
  }
  return static_cast<int>(n);
}

namespace host::cfg {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') out += "\\\\";
    else if (byte >= 0x20 && byte < 0x7f) out += c;
    else out += fmt::format("\\x{:02X}", byte);
  }
  return out;
}

// A line of 0 drops the column as well, since a column is shown only with a line: "f:3:7: msg",
// "f:3: msg" or "f: msg".
std::string load_error::text() const {
  std::string out = escaped(file);
  if (line > 0) out.append(":").append(std::to_string(line));
  if (line > 0 && column > 0) out.append(":").append(std::to_string(column));
  return out + ": " + message;
}

bool parse_text(const std::string& name, std::string_view text, std::vector<setting>& out, load_error* error) {
  return parser(name, error).parse(text, out);
}

// Parses outside the lock, then reads the environment's file first, so this file's keys replace
// its values and are not replaced later.
bool load_file(const std::string& path, load_error* error) {
  std::vector<setting> parsed;
  if (!parse_file(path, parsed, error)) return false;
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  apply_settings(s, parsed);
  return true;
}

void set(const std::string& key, const std::string& value) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  // Values set in code have no file in their origin, so unread_keys never lists them.
  s.values[key] = {value, {}, false};
}

void set_unless_set(const std::string& key, const std::string& value) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  // emplace leaves an existing value untouched, its read mark included.
  s.values.emplace(key, entry{value, {}, false});
}

void unset(const std::string& key) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  s.values.erase(key);
}

// Marks the environment's file as read, so after clear it is never read; the read log, the handler
// and the service default are kept.
void clear() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.env_loaded = true;
  s.values.clear();
  s.bad_values.clear();
}

void set_service_default(bool on) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.service_default = on;
}

int read_count(const std::string& key) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  // Scans every read since the last clear_read_log.
  return static_cast<int>(std::count_if(s.reads.begin(), s.reads.end(), [&](const std::string* k) { return *k == key; }));
}

std::vector<std::string> read_log() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  std::vector<std::string> out;
  out.reserve(s.reads.size());
  for (const std::string* k : s.reads) out.push_back(*k);
  return out;
}

void clear_read_log() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.reads.clear();
  s.read_keys.clear();
}

std::vector<std::string> unread_keys() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  std::vector<std::string> out;
  for (const auto& [key, e] : s.values)
    if (!e.where.file.empty() && !e.read) out.push_back(key);
  return out;
}

void set_bad_value_handler(bad_value_handler handler) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.handler = handler;
}

std::vector<bad_value> bad_values() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  // A copy, which grows only while no handler is set.
  return s.bad_values;
}

}  // namespace host::cfg
