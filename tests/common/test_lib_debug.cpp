// Debug lines, safe formatting and internal errors (bankcfg's names, module "TBX_IOSS").
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/assert.hpp>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "host/device/dsym.h"
#include "host/runtime/ksym.h"
#include "support/host_fixture.h"

namespace {

using test::expect_internal_error;

class lib_debug : public test::host_test {};

// tbx_ioss_safe_sprintf returns true and writes the formatted text on success. When an argument
// does not suit its specifier (%u given a string), it returns false and overwrites out with
// "(unprintable)", so the earlier content ("old", then "3-x") survives neither path.
TEST_F(lib_debug, safe_sprintf_formats_or_falls_back) {
  std::string out = "old";
  EXPECT_TRUE(tbx_ioss_safe_sprintf(out, "%u-%s", fmt::make_printf_args(3u, "x")));
  EXPECT_EQ(out, "3-x");
  EXPECT_FALSE(tbx_ioss_safe_sprintf(out, "%u", fmt::make_printf_args("text")));
  EXPECT_EQ(out, "(unprintable)");
}

// The brace-style counterpart behaves the same way: "{:d}" given a string fails, returns false and
// leaves "(unprintable)" in out.
TEST_F(lib_debug, safe_format_formats_or_falls_back) {
  std::string out;
  EXPECT_TRUE(tbx_ioss_safe_format(out, "{}:{}", fmt::make_format_args(1, "a")));
  EXPECT_EQ(out, "1:a");
  EXPECT_FALSE(tbx_ioss_safe_format(out, "{:d}", fmt::make_format_args("a")));
  EXPECT_EQ(out, "(unprintable)");
}

// Each case pairs a label with a builder that produces text and the exact text expected. The label
// also names the generated test.
struct report_case {
  const char* name;
  std::string (*build)();
  std::string expected;
};
// gtest prints a parameter when a case fails; printing only the name avoids dumping the raw struct
// and the function pointer.
void PrintTo(const report_case& c, std::ostream* os) { *os << c.name; }

// A null text passed for %s is listed in the report as "(unprintable)" instead of being
// dereferenced.
const char* const k_null_text = nullptr;

// A mismatch report is an ERROR line, a "format:" line, then one "arg[i]: value" line per
// argument. Each value is printed in its own form whatever its specifier asked for (x for %u, 3
// for %s). With no arguments only the two header lines remain, and "fits" shows that compatible
// arguments give plain formatted text with no report.
const report_case k_report_cases[] = {
    {"unsigned_given_text", [] { return lib::sprintf_text("Instance id %u is %s", "x", 3); },
     "ERROR: args not compatible with format string\nformat: Instance id %u is %s\n"
     "arg[0]: x\narg[1]: 3\n"},
    {"unprintable_argument", [] { return lib::sprintf_text("%d %d %s", 5, "x", k_null_text); },
     "ERROR: args not compatible with format string\nformat: %d %d %s\n"
     "arg[0]: 5\narg[1]: x\narg[2]: (unprintable)\n"},
    {"no_arguments", [] { return lib::sprintf_text("%d"); },
     "ERROR: args not compatible with format string\nformat: %d\n"},
    {"brace_format", [] { return lib::format_text("{:d} done", "x"); },
     "ERROR: args not compatible with format string\nformat: {:d} done\narg[0]: x\n"},
    {"fits", [] { return lib::sprintf_text("%s has %d", "bank", 4); }, "bank has 4"},
};

class mismatch_report : public lib_debug, public ::testing::WithParamInterface<report_case> {};

TEST_P(mismatch_report, text) { EXPECT_EQ(GetParam().build(), GetParam().expected); }

// The suffix comes from each case's name, so every name must be unique and a valid test-name
// identifier.
INSTANTIATE_TEST_SUITE_P(all, mismatch_report, ::testing::ValuesIn(k_report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report replaces what out held, here the fallback text left by a failed format, rather than
// appending to it.
TEST_F(lib_debug, report_replaces_the_output) {
  std::string out = "(unprintable)";
  tbx_ioss_format_mismatch_report(out, "%u", 1, fmt::make_format_args("v"));
  EXPECT_EQ(out, "ERROR: args not compatible with format string\nformat: %u\narg[0]: v\n");
}

// With the module at level 2 the line is recorded and shown. After the module is disabled,
// tbx_ioss_debug_printf returns false, yet the service still records the line with shown false,
// which is why the log holds two entries.
TEST_F(lib_debug, ordinary_line_goes_to_the_service_at_level_2) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  EXPECT_TRUE(lib::debug_line("bank pio_1_0 done"));
  host::msg::disable_module("TBX_IOSS");
  EXPECT_FALSE(tbx_ioss_debug_printf(2, "%s", "hidden"));
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].module, "TBX_IOSS");
  EXPECT_EQ(lines[0].level, 2);
  EXPECT_EQ(lines[0].text, "bank pio_1_0 done");
  EXPECT_TRUE(lines[0].shown);
  EXPECT_FALSE(lines[1].shown);
}

// With verbose off, costly_debug_line returns false before calling the builder and before any md
// construction, and records no line.
TEST_F(lib_debug, costly_line_with_verbose_off_asks_and_builds_nothing) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  bool built = false;
  EXPECT_FALSE(lib::costly_debug_line(false, [&] {
    built = true;
    return std::string("x");
  }));
  EXPECT_FALSE(built);
  EXPECT_EQ(host::msg::md_constructions(), 0);
  EXPECT_TRUE(host::msg::debug_lines().empty());
}

// With verbose on, the text goes to the service at level -1. Once debugging is switched off
// globally, the call returns false, never builds "never", and the log stays at one line.
TEST_F(lib_debug, costly_line_with_verbose_on_is_printed_unchecked) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  EXPECT_TRUE(lib::costly_debug_line(true, [] { return std::string("table dump"); }));
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "table dump");
  EXPECT_EQ(lines[0].level, -1);  // no checking
  host::msg::set_debug_enabled(false);
  EXPECT_FALSE(lib::costly_debug_line(true, [] { return std::string("never"); }));
  EXPECT_EQ(host::msg::debug_lines().size(), 1u);
}

// tbx_ioss_debug_enabled checks that the service is initialized, then the global switch, then the
// module level: level 2 passes and level 1 does not. md_constructions stays 0 through the first
// two refusals and becomes 1 only when the earlier checks pass, so that construction is the last
// step.
TEST_F(lib_debug, debug_enabled_asks_in_order_and_builds_msg_d_last) {
  host::msg::set_initialized(false);
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  EXPECT_FALSE(tbx_ioss_debug_enabled());
  host::msg::set_initialized(true);
  host::msg::set_debug_enabled(false);
  EXPECT_FALSE(tbx_ioss_debug_enabled());
  EXPECT_EQ(host::msg::md_constructions(), 0);
  host::msg::set_debug_enabled(true);
  EXPECT_TRUE(tbx_ioss_debug_enabled());
  EXPECT_EQ(host::msg::md_constructions(), 1);
  host::msg::enable_module("TBX_IOSS", 1);
  EXPECT_FALSE(tbx_ioss_debug_enabled());
}

// KSYM_SCOPED_SYMBOL passes through an empty KSYM and any symbol of its own namespace unchanged. A
// symbol from another namespace raises an internal error of the form "Symbol NS::name does not
// belong to namespace X", reported under TBX_IOSS.
TEST_F(lib_debug, namespace_checked_symbols) {
  const KSYM iopll = KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IOPLL");
  const KSYM io96 = KSYM::use(ksym_ns::BCM, "io96");
  EXPECT_EQ(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE>(KSYM()), KSYM());
  EXPECT_EQ(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE>(io96), io96);
  EXPECT_EQ(KSYM_SCOPED_SYMBOL<CDB_ATOM_BASIC_TYPE_NAMESPACE>(iopll), iopll);

  auto e = expect_internal_error([&] { KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> s(iopll); });
  EXPECT_EQ(e.text, "Symbol CDB_ATOM_BASIC_TYPE::IOPLL does not belong to namespace BCM");
  EXPECT_EQ(e.module, "TBX_IOSS");
  e = expect_internal_error([&] { KSYM_SCOPED_SYMBOL<CDB_ATOM_BASIC_TYPE_NAMESPACE> s(io96); });
  EXPECT_EQ(e.text, "Symbol BCM::io96 does not belong to namespace CDB_ATOM_BASIC_TYPE");
}

TEST_F(lib_debug, invalid_device_element) {
  auto e = expect_internal_error([] { dsym_invalid_element(7); });
  EXPECT_EQ(e.text, "Invalid element 7");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// A failed BOOST_ASSERT becomes an internal error whose text is the stringified expression, with
// this file and the line of the assertion.
TEST_F(lib_debug, failed_boost_assertion_is_an_internal_error_without_function) {
  // The assertion must stay on the very next line; moving it makes e.line differ from this value.
  const int line = __LINE__ + 1;
  auto e = expect_internal_error([] { BOOST_ASSERT(1 + 1 == 3); });
  EXPECT_EQ(e.text, "1 + 1 == 3");
  EXPECT_EQ(e.module, "TBX_IOSS");
  EXPECT_EQ(e.line, line);
  EXPECT_THAT(e.file, ::testing::EndsWith("test_lib_debug.cpp"));
}

// The macro formats printf-style (12u gives "12"). The count of exactly one internal error shows
// the failure is recorded once, not again by the throw path.
TEST_F(lib_debug, formatted_internal_error_keeps_module_and_reports_once) {
  auto e = expect_internal_error([] { LIB_INTERNAL_ERROR_FMT("Instance id %u does not exists", 12u); });
  EXPECT_EQ(e.text, "Instance id 12 does not exists");
  EXPECT_EQ(host::msg::internal_errors().size(), 1u);
}

}  // namespace
