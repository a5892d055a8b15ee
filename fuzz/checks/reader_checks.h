#pragma once
// Property checks of the readers that take outside text: the settings reader, the IO96
// parameter-table image and the port maps' path and route-element name parsers. The fuzz
// targets and the seeded random-input tests run the same checks.
//
// A check feeds one input to its readers and answers the first property they break (what
// and where, printable), or nothing when they keep them all. An internal error of the
// library with the expected text is a sound answer to malformed data; any other exception
// leaving a reader is a break. The bankcfg checks need the library loaded. Each check
// clears the host's logs it fills, so a long run stays within memory.
#include <optional>
#include <string>
#include <string_view>

namespace reader_check {
using outcome = std::optional<std::string>;

outcome settings(std::string_view input);
outcome param_table_image(std::string_view input);
outcome port_map_paths(std::string_view input);
outcome route_element_names(std::string_view input);

// The input as a message shows it: printable ASCII kept, other bytes escaped.
std::string shown(std::string_view input);
}  // namespace reader_check
