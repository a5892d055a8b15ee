/*
 * Tests the host settings store: switch and integer reads with defaults, reporting of malformed
 * values, escaping of outside text in messages, and loading and parsing of key = value files. The
 * store is process-wide, so each test starts through the settings fixture, which clears values and
 * the read log and turns the service default off. File tests write into gtest's temporary
 * directory. Parameterised suites pair an input with its expected number, escaped text, parsed
 * settings or error text. PrintTo and the name generators show case names instead of raw bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <optional>

#include "host/runtime/cfg.h"

namespace {

using ::testing::ElementsAre;

// Truncates any earlier file of that name. The temporary stream closes at the end of its
// statement, so the text is fully written before the path is returned and loaded.
std::string write_settings(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

class settings : public ::testing::Test {
 protected:
  void SetUp() override {
    host::cfg::clear();
    host::cfg::clear_read_log();
    // With the service default off, a read that gives only a key answers false unless a test turns
    // it on.
    host::cfg::set_service_default(false);
  }
};

// "Off" reads as off, so switch words are matched regardless of case. The read log counts both
// reads of the absent key even though neither found a value.
TEST_F(settings, defaults_and_values) {
  EXPECT_TRUE(cfg_is_on("absent_key", true));
  EXPECT_FALSE(cfg_is_on("absent_key", false));
  host::cfg::set("flag", "on");
  host::cfg::set("other", "Off");
  EXPECT_TRUE(cfg_is_on("flag", false));
  EXPECT_FALSE(cfg_is_on("other", true));
  EXPECT_EQ(host::cfg::read_count("absent_key"), 2);
}

// A value of the wrong kind answers the default and is reported, never taken as a guess.
TEST_F(settings, a_value_of_the_wrong_kind_answers_the_default_and_is_reported) {
  host::cfg::set("garbled", "maybe");
  host::cfg::set("semicolon", "off;");
  host::cfg::set("empty", "");
  host::cfg::set("bad", "12abc");
  // Fits no 32-bit int, so it is refused like text, not truncated.
  host::cfg::set("huge", "99999999999");
  EXPECT_TRUE(cfg_is_on("garbled", true));
  EXPECT_FALSE(cfg_is_on("semicolon", false));
  EXPECT_TRUE(cfg_is_on("empty", true));
  EXPECT_EQ(cfg_get_int_value("bad", 3), 3);
  EXPECT_EQ(cfg_get_int_value("huge", 4), 4);
  // Reports come out in the order of the reads, each with the key, the raw value and the kind that
  // was expected.
  std::vector<std::string> reported;
  for (const auto& b : host::cfg::bad_values()) reported.push_back(b.key + "=" + b.value + ": " + b.expected);
  EXPECT_THAT(reported, ElementsAre("garbled=maybe: a switch (on/off, true/false, yes/no, 1/0)",
                                    "semicolon=off;: a switch (on/off, true/false, yes/no, 1/0)",
                                    "empty=: a switch (on/off, true/false, yes/no, 1/0)",
                                    "bad=12abc: a whole number", "huge=99999999999: a whole number"));

  // Static so the captureless handler lambda can reach it without capturing anything.
  static std::vector<std::string> handled;
  handled.clear();
  host::cfg::set_bad_value_handler([](const host::cfg::bad_value& b) { handled.push_back(b.key); });
  EXPECT_FALSE(cfg_is_on("garbled", false));
  host::cfg::set_bad_value_handler(nullptr);
  EXPECT_THAT(handled, ElementsAre("garbled"));
  EXPECT_EQ(host::cfg::bad_values().size(), 5u);  // a handler takes it instead of the record
}

// A switch read with no default argument takes the service default, which set_service_default
// changes.
TEST_F(settings, key_alone_takes_the_service_default) {
  EXPECT_FALSE(cfg_is_on("roster_skip"));
  host::cfg::set_service_default(true);
  EXPECT_TRUE(cfg_is_on("roster_skip"));
}

// An unset text key reads as empty. "0x10" is read as hexadecimal, giving 16.
TEST_F(settings, text_and_integer_values) {
  EXPECT_EQ(cfg_get_value("name"), "");
  host::cfg::set("name", "pio_1_0");
  host::cfg::set("count", "0x10");
  host::cfg::set("negative", "-12");
  EXPECT_EQ(cfg_get_value("name"), "pio_1_0");
  EXPECT_EQ(cfg_get_int_value("count", 3), 16);
  EXPECT_EQ(cfg_get_int_value("negative", 3), -12);
  EXPECT_EQ(cfg_get_int_value("missing", -4), -4);
}

// Decimal whatever zeros lead, or hexadecimal after 0x; anything else, or past 32 bits, is
// refused.
struct number_case {
  const char* name;
  const char* value;
  std::optional<int> number;  // none: refused
};
void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

class settings_numbers : public settings, public ::testing::WithParamInterface<number_case> {};

// Each value is read with two different defaults. A refused value must answer whichever default
// the caller gave, not one fixed fallback, and each of the two refused reads is reported once,
// giving 2.
TEST_P(settings_numbers, read_as_decimal_or_hexadecimal) {
  host::cfg::set("n", GetParam().value);
  const int low = cfg_get_int_value("n", -5);
  const int high = cfg_get_int_value("n", 5);
  if (GetParam().number) {
    EXPECT_EQ(low, *GetParam().number);
    EXPECT_EQ(high, *GetParam().number);
    EXPECT_TRUE(host::cfg::bad_values().empty());
  } else {
    EXPECT_EQ(low, -5);
    EXPECT_EQ(high, 5);
    EXPECT_EQ(host::cfg::bad_values().size(), 2u);
  }
}

// Leading zeros stay decimal ("08" is 8, "010" is 10). INT_MAX and INT_MIN are accepted, one past
// either is refused, and so are a bare sign, a bare "0x" and an "0o" prefix.
INSTANTIATE_TEST_SUITE_P(
    cases, settings_numbers,
    ::testing::Values(number_case{"zero", "0", 0}, number_case{"leading_zero", "010", 10},
                      number_case{"leading_zero_eight", "08", 8}, number_case{"negative_leading_zero", "-010", -10},
                      number_case{"plus_leading_zero", "+007", 7}, number_case{"hexadecimal", "0x10", 16},
                      number_case{"hexadecimal_capital_x", "0X1f", 31}, number_case{"negative_hexadecimal", "-0x10", -16},
                      number_case{"plus_hexadecimal", "+0x10", 16},
                      number_case{"int_max", "2147483647", INT_MAX}, number_case{"int_min", "-2147483648", INT_MIN},
                      number_case{"hexadecimal_int_max", "0x7fffffff", INT_MAX},
                      number_case{"empty", "", std::nullopt}, number_case{"trailing_letters", "12abc", std::nullopt},
                      number_case{"prefix_alone", "0x", std::nullopt}, number_case{"zero_o_prefix", "0o10", std::nullopt},
                      number_case{"past_int_max", "2147483648", std::nullopt},
                      number_case{"past_int_min", "-2147483649", std::nullopt},
                      number_case{"hexadecimal_past_int_max", "0x80000000", std::nullopt},
                      number_case{"past_64_bits", "99999999999999999999", std::nullopt},
                      number_case{"sign_alone", "-", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Outside text in a message: one line, and nothing a terminal would act on.
struct escape_case {
  const char* name;
  std::string text;
  std::string shown;
};
void PrintTo(const escape_case& c, std::ostream* os) { *os << c.name; }

class settings_escaped : public ::testing::TestWithParam<escape_case> {};

TEST_P(settings_escaped, keeps_printable_ascii_and_escapes_the_rest) {
  EXPECT_EQ(host::cfg::escaped(GetParam().text), GetParam().shown);
}

// Each byte outside printable ASCII becomes backslash, x and two uppercase hex digits, one byte at
// a time, so a UTF-8 character becomes two escapes. That covers newline, tab, NUL, ESC, DEL and
// the eight-bit CSI byte.
INSTANTIATE_TEST_SUITE_P(
    cases, settings_escaped,
    ::testing::Values(escape_case{"printable", "dir/my settings.ini", "dir/my settings.ini"},
                      escape_case{"newline", "a\nb", "a\\x0Ab"}, escape_case{"tab", "a\tb", "a\\x09b"},
                      escape_case{"nul", std::string("a\0b", 3), "a\\x00b"},
                      escape_case{"escape_sequence", "\x1B[31mred", "\\x1B[31mred"},
                      escape_case{"delete", "\x7F", "\\x7F"}, escape_case{"eight_bit_csi", "\x9B" "31m", "\\x9B31m"},
                      escape_case{"utf8", "caf\xC3\xA9", "caf\\xC3\\xA9"},
                      // Doubled, so that a name holding "\x0A" is not read as a newline.
                      escape_case{"backslash", "a\\x0A", "a\\\\x0A"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file name in a settings error is outside text too.
TEST_F(settings, a_settings_error_names_the_file_on_one_line) {
  // The name holds a newline and an ESC. error.file keeps the raw name, while text() shows it
  // escaped, as in the escape suite.
  const std::string missing = ::testing::TempDir() + "a\nb\x1B[31m.ini";
  host::cfg::load_error error;
  EXPECT_FALSE(host::cfg::load_file(missing, &error));
  EXPECT_EQ(error.file, missing);
  EXPECT_EQ(error.text(), ::testing::TempDir() + "a\\x0Ab\\x1B[31m.ini: cannot open: No such file or directory");
}

TEST_F(settings, set_unless_set_keeps_a_value_already_given) {
  host::cfg::set("given", "on");
  // An existing value is kept; only the unset key takes the given value.
  host::cfg::set_unless_set("given", "off");
  host::cfg::set_unless_set("new", "off");
  EXPECT_TRUE(cfg_is_on("given", false));
  EXPECT_FALSE(cfg_is_on("new", true));
}

TEST_F(settings, file_is_read_whole_or_not_at_all) {
  // Surrounding blanks are trimmed, whole-line and trailing # comments dropped, and blank lines
  // skipped.
  const std::string good = write_settings("good.ini", "# comment\n a_key = on  \nb.key=17 # trailing\n\n");
  ASSERT_TRUE(host::cfg::load_file(good));
  EXPECT_TRUE(cfg_is_on("a_key", false));
  EXPECT_EQ(cfg_get_int_value("b.key", 0), 17);

  const std::string bad = write_settings("bad.ini", "c_key = on\nno equals sign\n");
  host::cfg::load_error error;
  EXPECT_FALSE(host::cfg::load_file(bad, &error));
  EXPECT_EQ(error.text(), bad + ":2:4: expected '=' after the key");
  EXPECT_FALSE(cfg_is_on("c_key", false));
}

// Several files load in order: a later file wins where it repeats a key.
TEST_F(settings, a_later_file_wins_where_a_key_repeats) {
  ASSERT_TRUE(host::cfg::load_file(write_settings("first.ini", "a = on\nb = 1\n")));
  ASSERT_TRUE(host::cfg::load_file(write_settings("second.ini", "b = 2\n")));
  EXPECT_TRUE(cfg_is_on("a", false));
  EXPECT_EQ(cfg_get_int_value("b", 0), 2);
}

// Refused in turn: an empty name, a missing file, a directory, the character device /dev/zero, and
// a file one byte over k_max_file_bytes. Each refusal fills error with its own message.
TEST_F(settings, only_a_readable_regular_file_is_read_and_the_reason_is_given) {
  host::cfg::load_error error;
  EXPECT_FALSE(host::cfg::load_file("", &error));
  EXPECT_EQ(error.text(), ": no file name");
  const std::string missing = ::testing::TempDir() + "missing.ini";
  EXPECT_FALSE(host::cfg::load_file(missing, &error));
  EXPECT_EQ(error.text(), missing + ": cannot open: No such file or directory");
  EXPECT_FALSE(host::cfg::load_file(::testing::TempDir(), &error));
  EXPECT_EQ(error.message, "not a regular file");
  EXPECT_FALSE(host::cfg::load_file("/dev/zero", &error));
  EXPECT_EQ(error.message, "not a regular file");
  EXPECT_FALSE(host::cfg::load_file(write_settings("big.ini", std::string(host::cfg::k_max_file_bytes + 1, '#')),
                                    &error));
  EXPECT_EQ(error.message, "larger than 1048576 bytes");
}

// The keys a file gave that nothing read: a misspelt key is the commonest mistake.
TEST_F(settings, keys_a_file_gave_and_nothing_read_are_listed) {
  // Only keys that came from a file are listed. from_code was set in code and never read, yet it
  // does not appear.
  ASSERT_TRUE(host::cfg::load_file(write_settings("keys.ini", "used = on\nmisspelt = on\n")));
  host::cfg::set("from_code", "on");
  EXPECT_TRUE(cfg_is_on("used", false));
  EXPECT_THAT(host::cfg::unread_keys(), ElementsAre("misspelt"));
}

// Column is the byte at which the value starts. In "a = on" that is 5; for an empty value it is
// one past '=', so "p =" gives 4.
struct parse_case {
  const char* name;
  std::string text;
  std::vector<std::string> settings;  // "key=value@line:column"
};
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.name; }

class settings_text : public ::testing::TestWithParam<parse_case> {};

TEST_P(settings_text, parses) {
  std::vector<host::cfg::setting> out;
  host::cfg::load_error error;
  ASSERT_TRUE(host::cfg::parse_text("s.ini", GetParam().text, out, &error)) << error.text();
  std::vector<std::string> got;
  for (const auto& p : out)
    got.push_back(p.key + "=" + p.value + "@" + std::to_string(p.where.line) + ":" + std::to_string(p.where.column));
  EXPECT_EQ(got, GetParam().settings);
}

// LF, CRLF and lone CR all end a line. A leading byte-order mark is skipped without shifting
// columns. A tab counts as one column: in the tabs case, v sits at column 10. Trailing blanks and
// comments are cut from the value, so it reads "v w".
INSTANTIATE_TEST_SUITE_P(
    cases, settings_text,
    ::testing::Values(parse_case{"lf", "a = on\nb=off\n", {"a=on@1:5", "b=off@2:3"}},
                      parse_case{"crlf", "a = on\r\nb = off\r\n", {"a=on@1:5", "b=off@2:5"}},
                      parse_case{"cr_only", "a = on\rb = off", {"a=on@1:5", "b=off@2:5"}},
                      parse_case{"byte_order_mark", "\xEF\xBB\xBF" "a = on\n", {"a=on@1:5"}},
                      parse_case{"comments_blanks_and_tabs", "# c\n\t\n\tk.x_1 =\tv w \t# c\n", {"k.x_1=v w@3:10"}},
                      parse_case{"empty_value_and_utf8", "p =\nq = caf\xC3\xA9\n", {"p=@1:4", "q=caf\xC3\xA9@2:5"}},
                      parse_case{"empty_text", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct error_case {
  const char* name;
  std::string text;
  std::string error;
};
void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

class settings_errors : public ::testing::TestWithParam<error_case> {};

TEST_P(settings_errors, name_the_line_column_and_byte) {
  std::vector<host::cfg::setting> out;
  host::cfg::load_error error;
  EXPECT_FALSE(host::cfg::parse_text("s.ini", GetParam().text, out, &error));
  EXPECT_EQ(error.text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    cases, settings_errors,
    ::testing::Values(
        error_case{"no_equals_sign", "a on\n", "s.ini:1:3: expected '=' after the key"},
        error_case{"key_alone", "a\n", "s.ini:1: expected 'key = value'"},
        error_case{"empty_key", " = on\n", "s.ini:1:2: empty key"},
        error_case{"bad_key_byte", "a-b = on\n", "s.ini:1:2: invalid character '-' in key"},
        error_case{"backslash_in_key", "a\\b = on\n", "s.ini:1:2: invalid character '\\\\' in key"},
        error_case{"mark_not_first", "a = 1\n\xEF\xBB\xBF" "b = 2\n", "s.ini:2:1: invalid character '\\xEF' in key"},
        error_case{"binary_junk", "\x01\x02", "s.ini:1:1: invalid character '\\x01' in key"},
        error_case{"control_in_value", std::string("a = o\0n\n", 8), "s.ini:1:6: control character '\\x00' in value"},
        error_case{"twice_in_one_file", "a = on\n\nb = 1\na = off\n", "s.ini:4:1: key 'a' given twice (first on line 1)"},
        error_case{"too_long_a_line", "a = " + std::string(host::cfg::k_max_line_bytes, 'x'),
                   "s.ini:1:4097: line longer than 4096 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
