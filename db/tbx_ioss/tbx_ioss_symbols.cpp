// Constant-initialised: the load hook writes them before any dynamic initialisation.
#define TBX_SYM_STORAGE constinit
#include "db/tbx_ioss/tbx_ioss_symbols.h"

#include <cstdint>

namespace {

// How a row's global is interned: under a numbered parent symbol, under a named namespace, or as
// an input or output port-type symbol.
enum class parent { numbered, named, input_port, output_port };

// One row per entry of tbx_ioss_symbols.def. Only the fields that `how` selects are set; the rest
// are zero or null. `global` points at the header's global, which registration overwrites.
struct symbol_row {
  int group;
  parent how;
  std::uint32_t numbered;  // parent::numbered
  const char* text;        // the name, or the namespace's name for parent::named
  const char* name;        // parent::named
  int port_type;           // ports
  KSYM* global;
};

// The row macros pass the second character of the group token, so g3 gives 3. Only a single digit
// after the first character is read.
constexpr int group_number(char digit) { return digit - '0'; }

namespace kind {
constexpr std::uint32_t bcm = 1;
constexpr std::uint32_t basic = 11;
constexpr std::uint32_t placed = 12;
}  // namespace kind

// Unlike the header, where TBX_SYM_AGAIN declares nothing, here it makes a full row. That row
// writes the global its group and kind already declare, so the name is interned again in that
// group's pass.
#define TBX_SYM(group, kind_name, name) \
  {group_number(#group[1]), parent::numbered, kind::kind_name, #name, nullptr, 0, &tbx_sym::group::kind_name::name},
#define TBX_SYM_AGAIN(group, kind_name, name) TBX_SYM(group, kind_name, name)
#define TBX_SYM_NAMED(group, kind_name, space, name) \
  {group_number(#group[1]), parent::named, 0, space, #name, 0, &tbx_sym::group::kind_name::name},
#define TBX_SYM_IPORT(group, number) \
  {group_number(#group[1]), parent::input_port, 0, nullptr, nullptr, number, &tbx_sym::group::iport::p##number},
#define TBX_SYM_OPORT(group, number) \
  {group_number(#group[1]), parent::output_port, 0, nullptr, nullptr, number, &tbx_sym::group::oport::p##number},
constexpr symbol_row k_rows[] = {
#include "db/tbx_ioss/tbx_ioss_symbols.def"
};
#undef TBX_SYM
#undef TBX_SYM_NAMED
#undef TBX_SYM_AGAIN
#undef TBX_SYM_IPORT
#undef TBX_SYM_OPORT

}  // namespace

// Scans the whole table on each call and handles only matching rows, so a group's globals are
// written in table order. A group with no rows writes nothing, and calling twice rewrites the same
// globals.
void tbx_ioss_register_symbol_group(int group) {
  for (const symbol_row& row : k_rows) {
    if (row.group != group) continue;
    switch (row.how) {
      case parent::numbered:
        *row.global = KSYM::use(KSYM(row.numbered), row.text);
        break;
      case parent::named:
        *row.global = KSYM::use(KSYM::use_namespace(row.text), row.name);
        break;
      case parent::input_port:
        *row.global = dsym_enum_to_symbol<DB_INPUT_PORT_TYPE>(row.port_type);
        break;
      case parent::output_port:
        *row.global = dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(row.port_type);
        break;
    }
  }
}
