// Properties of the port maps' readers of instance paths and route-element names.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "fuzz/checks/check_support.h"
#include "host/runtime/ksym.h"

namespace reader_check {
namespace {
// Module name that the expected internal error from the route-element index reader must carry.
constexpr const char* k_library = "TBX_IOSS";

// Puts "/" between the names with no separator at either end, so {"a", "", "b"} gives "a//b" and
// an empty vector gives an empty string; used to check that the split pieces rebuild the input.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "/" : "") + names[i];
  return out;
}

// A name of a sub-configuration path: no separator left in it, no "__" (read as one), and,
// where asked, no upper-case letter.
outcome check_names(const char* reader, const std::vector<std::string>& names, bool lower_case) {
  // Answers the first bad name, labelled with the reader, or nothing when every name passes; the
  // upper-case test covers ASCII A to Z only.
  for (const std::string& name : names)
    if (name.find('/') != std::string::npos || name.find("__") != std::string::npos ||
        (lower_case && std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })))
      return fmt::format("{}: name {}", reader, shown(name));
  return std::nullopt;
}

// Runs one reader through run(); a reader that does not answer becomes a thrown broken, so the
// caller only ever sees a value. The reader's result type must be default-constructible, since the
// value is made before the call and filled through the captured reference.
template <class Reader>
auto answer(const char* reader, Reader&& read) {
  decltype(read()) value{};
  const run_result r = run(reader, [&] { value = read(); });
  if (!r.answered) throw broken{std::string(reader) + ": internal error " + shown(r.error.text)};
  return value;
}

// The value of the first "[digits]" of a name, capped at 32; none when there is none.
std::optional<int> first_bracketed_number(std::string_view name) {
  // Tries each '[' in turn, so "a[x][12]" skips the first bracket and answers 12. Each step caps
  // at 32, so "[99999]" goes 9, 32, 32, … and never overflows.
  for (std::size_t open = name.find('['); open != std::string_view::npos; open = name.find('[', open + 1)) {
    std::size_t end = open + 1;
    int value = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
      value = std::min(32, value * 10 + (name[end++] - '0'));
    // Needs at least one digit followed directly by ']'; "a[12" or "a[]" answers nothing for that
    // bracket.
    if (end > open + 1 && end < name.size() && name[end] == ']') return value;
  }
  return std::nullopt;
}
}  // namespace

outcome port_map_paths(std::string_view input) {
  // Clears the host's messages first, so messages from earlier inputs neither pile up nor count
  // here.
  host::msg::clear();
  return guarded([&]() -> outcome {
    const std::string text(input);
    const std::vector<std::string> split = answer("split_path", [&] { return tbx_ioss_split_path(text); });
    // The piece count must be the slash count plus one, so "a//b" must give the three pieces "a",
    // "", "b", and empty text must give one empty piece.
    if (joined(split) != text || split.size() != static_cast<std::size_t>(std::count(text.begin(), text.end(), '/')) + 1)
      return std::string("split_path: the names do not make the path");

    // The same pieces as chip-model symbols (the symbol table keeps a name up to a NUL byte).
    const std::vector<KSYM> symbols = answer("split_to_symbols", [&] { return tbx_ioss_split_to_symbols(text, "/"); });
    if (symbols.size() != split.size()) return std::string("split_to_symbols: not one symbol a piece");
    // Each symbol must be in the namespace of a chip-model symbol and equal its piece cut at the
    // first NUL byte, which is all the symbol table keeps.
    for (std::size_t i = 0; i < split.size(); ++i)
      if (symbols[i].get_namespace() != tbx_ioss_bcm_symbol("").get_namespace() ||
          symbols[i].cname() != split[i].substr(0, split[i].find('\0')))
        return fmt::format("split_to_symbols: symbol {} is not {}", i, shown(split[i]));

    // Names of an instance path must also be lower-case. The legacy buffer names below are checked
    // without that rule.
    if (auto found = check_names("instance path",
                                answer("instance path", [&] { return tbx_ioss_instance_config_path(text); }), true))
      return found;

    const std::vector<std::string> receive =
        answer("legacy buffer path", [&] { return tbx_ioss_split_legacy_buffer_path(text, true); });
    const std::vector<std::string> transmit =
        answer("legacy buffer path", [&] { return tbx_ioss_split_legacy_buffer_path(text, false); });
    // Both directions split the same text, so they must give the same number of names before each
    // is checked.
    if (receive.size() != transmit.size()) return std::string("legacy buffer path: the directions differ in length");
    if (auto found = check_names("legacy buffer path", receive, false)) return found;
    return check_names("legacy buffer path", transmit, false);
  });
}

outcome route_element_names(std::string_view input) {
  host::msg::clear();
  return guarded([&]() -> outcome {
    const std::string name(input);
    // Stays -1 when the reader throws, which is what the mismatch message reports.
    int index = -1;
    const run_result r = run("route element index", [&] { index = tbx_ioss_route_element_name_index(name); });
    const std::optional<int> expected = first_bracketed_number(name);
    // A name with no bracketed number, or one above 31, must end in the library's internal error
    // and not in an index. For example, "p[40]" caps at 32 and takes this branch.
    if (!expected || *expected > 31) {
      if (r.answered) return fmt::format("route element index: {} for a name without one", index);
      // An internal error's text is a C string: a NUL byte of the name ends it.
      const std::string text = "Top level port map:" + name + " index [] is not in the range range 0 to 31";
      // Both the module and the exact text must match; any other internal error is reported as a
      // break.
      if (r.error.module != k_library || r.error.text != text.substr(0, text.find('\0')))
        return "route element index: internal error " + shown(r.error.text);
    } else if (!r.answered || index != *expected) {
      return fmt::format("route element index: {} where the name says {}", r.answered ? index : -1, *expected);
    }

    const std::string path = answer("clock mux path", [&] { return tbx_ioss_clock_mux_path_of(name); });
    // Every name that gets this far, good index or not, must give a clock-mux path under this
    // prefix.
    if (path.rfind("x0/zrio96core_intf_fs_inst/", 0) != 0) return "clock mux path: " + shown(path);
    return std::nullopt;
  });
}

}  // namespace reader_check
