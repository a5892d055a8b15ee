// Properties of the settings reader on any text.
#include <fmt/format.h>

#include <cctype>
#include <string>
#include <vector>

#include "fuzz/checks/check_support.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"

namespace reader_check {

// Messages show inputs through the settings library's own escaping.
std::string shown(std::string_view input) { return host::cfg::escaped(input); }

namespace {
// File name handed to the reader; every error and setting position must name it.
constexpr const char* k_name = "input.ini";

// The lines as the reader counts them: LF, CRLF and CR each end one.
std::vector<std::string_view> lines_of(std::string_view text) {
  // A leading byte-order mark is dropped before counting, so line numbers match the reader's.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  // For example, "a\r\nb\rc\n" gives "a", "b", "c". A final line end adds no empty line, and empty
  // text gives no lines.
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    // CRLF is skipped as two bytes so it ends one line, not two.
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

// True only for bytes 0x20 to 0x7E; empty text counts as printable.
bool printable(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}

struct parse_result {
  bool ok = false;
  std::vector<host::cfg::setting> settings;
  host::cfg::load_error error;
};

// A reader that answers false with an error is a normal answer; only an internal error escaping
// parse_text becomes a thrown broken.
parse_result parse(std::string_view text) {
  parse_result r;
  const run_result ran = run("parse_text", [&] { r.ok = host::cfg::parse_text(k_name, text, r.settings, &r.error); });
  if (!ran.answered) throw broken{"parse_text: internal error: " + ran.error.text};
  return r;
}

// Compares keys and values in order and ignores positions, since rewritten text puts the settings
// on other lines.
bool same_settings(const std::vector<host::cfg::setting>& a, const std::vector<host::cfg::setting>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].value != b[i].value) return false;
  return true;
}

// An error must have a printable message, this file's name and a line within the text. Its column
// may be one past the line's end, so a 5-byte line admits columns 0 to 6.
outcome check_error(const host::cfg::load_error& error, const std::vector<std::string_view>& lines) {
  if (error.message.empty()) return "an error without a message";
  if (!printable(error.message)) return "error message with raw bytes: " + shown(error.message);
  if (error.file != k_name) return "error names file " + shown(error.file);
  if (error.line < 1 || static_cast<std::size_t>(error.line) > lines.size())
    return fmt::format("error on line {} of {}", error.line, lines.size());
  const std::size_t length = lines[static_cast<std::size_t>(error.line) - 1].size();
  if (error.column < 0 || static_cast<std::size_t>(error.column) > length + 1)
    return fmt::format("error at column {} of a line of {} bytes", error.column, length);
  if (error.text().rfind(std::string(k_name) + ":", 0) != 0) return "error text " + shown(error.text());
  return std::nullopt;
}

// Keys must use alphanumerics, '_' or '.'. Values must hold no control byte but tab, no DEL and no
// '#', and have no outer blanks. Line numbers must strictly rise, so there is at most one setting
// per line, and each column must be 1 to one past the line's end.
outcome check_settings(const std::vector<host::cfg::setting>& settings, const std::vector<std::string_view>& lines) {
  int previous_line = 0;
  for (const host::cfg::setting& s : settings) {
    if (s.key.empty()) return "an empty key";
    for (const char c : s.key)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return "key " + shown(s.key);
    for (const char c : s.value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f || c == '#') return "value " + shown(s.value);
    if (!s.value.empty() && (s.value.front() == ' ' || s.value.front() == '\t' || s.value.back() == ' ' ||
                             s.value.back() == '\t'))
      return "untrimmed value " + shown(s.value);
    if (s.where.file != k_name || s.where.line <= previous_line ||
        static_cast<std::size_t>(s.where.line) > lines.size() || s.where.column < 1 ||
        static_cast<std::size_t>(s.where.column) > lines[static_cast<std::size_t>(s.where.line) - 1].size() + 1)
      return fmt::format("key {} placed at line {} column {}", s.key, s.where.line, s.where.column);
    previous_line = s.where.line;
  }
  return std::nullopt;
}

// Written back in the plainest form, and again with a byte-order mark and CRLF, the
// settings read the same.
outcome check_round_trip(const std::vector<host::cfg::setting>& settings) {
  // Two passes: plain LF text, then the same settings with a byte-order mark and CRLF endings.
  for (const char* ending : {"\n", "\r\n"}) {
    std::string text = std::string_view(ending) == "\r\n" ? "\xEF\xBB\xBF" : "";
    // Written as "key = value"; because read values are trimmed, the blanks around '=' must vanish
    // again on rereading.
    for (const host::cfg::setting& s : settings) text += s.key + " = " + s.value + ending;
    const parse_result again = parse(text);
    if (!again.ok) return "written back, the settings fail: " + again.error.text();
    if (!same_settings(settings, again.settings)) return "written back, the settings read otherwise";
  }
  return std::nullopt;
}

// Digits alone, signed or not: a number read as decimal whatever zeros lead.
bool decimal_digits(std::string_view value) {
  // For example, "-007" is digits and "+" or an empty value is not.
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
  return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
}

// A value read as a switch or a number answers the default exactly when it is reported bad.
outcome check_value_reads(const std::vector<host::cfg::setting>& settings) {
  for (const host::cfg::setting& s : settings) {
    host::cfg::set(s.key, s.value);
    const std::size_t bad_before = host::cfg::bad_values().size();
    // Reading with both defaults shows whether the value was used: if the answers differ, both
    // reads fell back to their defaults and must each have logged a bad value, so two reports are
    // expected, or none when they agree.
    const bool off_default = cfg_is_on(s.key.c_str(), false);
    const bool on_default = cfg_is_on(s.key.c_str(), true);
    const std::size_t bad_switch = host::cfg::bad_values().size() - bad_before;
    if (bad_switch != (off_default != on_default ? 2u : 0u))
      return "switch " + shown(s.value) + " answered its default without a report, or the reverse";
    // The same test for numbers, with -7 and 7 as defaults that no accepted value can match both
    // of.
    const int low = cfg_get_int_value(s.key.c_str(), -7);
    const int high = cfg_get_int_value(s.key.c_str(), 7);
    const std::size_t bad_number = host::cfg::bad_values().size() - bad_before - bad_switch;
    if (bad_number != (low != high ? 2u : 0u))
      return "number " + shown(s.value) + " answered its default without a report, or the reverse";
    if (low == high && decimal_digits(s.value) && low != std::stoll(s.value))
      return "number " + shown(s.value) + fmt::format(" reads as {}", low);
    if (low == high) {
      // An accepted number written back in decimal must read as itself. The default low ^ 1 always
      // differs from low, so a fallback would show.
      host::cfg::set(s.key, std::to_string(low));
      if (cfg_get_int_value(s.key.c_str(), low ^ 1) != low) return "number " + shown(s.value) + " does not read back";
    }
  }
  return std::nullopt;
}
}  // namespace

outcome settings(std::string_view input) {
  // Clears the settings, their read log and the call log, so only this input's reads and bad-value
  // reports are counted.
  host::cfg::clear();
  host::cfg::clear_read_log();
  host::clear_call_log();
  return guarded([&]() -> outcome {
    const std::vector<std::string_view> lines = lines_of(input);
    const parse_result first = parse(input);
    // A leading byte-order mark changes nothing.
    if (input.substr(0, 3) != "\xEF\xBB\xBF") {
      const parse_result marked = parse("\xEF\xBB\xBF" + std::string(input));
      if (marked.ok != first.ok || !same_settings(marked.settings, first.settings) ||
          marked.error.text() != first.error.text())
        return std::string("a byte-order mark changes the reading");
    }
    // A failed read is judged only by its error; a successful one goes through the settings,
    // round-trip and value-read checks in that order, stopping at the first break.
    if (!first.ok) return check_error(first.error, lines);
    if (auto found = check_settings(first.settings, lines)) return found;
    if (auto found = check_round_trip(first.settings)) return found;
    return check_value_reads(first.settings);
  });
}

}  // namespace reader_check
