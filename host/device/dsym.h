#pragma once
// Device symbol translator: port kinds (and other device enumerations) to symbols.
#include <boost/optional.hpp>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/device/dev.h"
#include "host/runtime/ksym.h"

enum DB_INPUT_PORT_TYPE : int {};
enum DB_OUTPUT_PORT_TYPE : int {};
// Atom types by number (host/netlist/cdb_atom_kind.h).
enum CDB_ATOM_TYPE : int {};
enum CDB_ATOM_BASIC_TYPE : int {};
// Device element kinds (host/device/dev_place.h).
enum DEV_ELEMENT_ENUM : int;

template <class E>
struct dsym_traits;
template <>
struct dsym_traits<DB_INPUT_PORT_TYPE> {
  using ns = DB_INPUT_PORT_TYPE_NAMESPACE;
  static constexpr bool input = true;
};
template <>
struct dsym_traits<DB_OUTPUT_PORT_TYPE> {
  using ns = DB_OUTPUT_PORT_TYPE_NAMESPACE;
  static constexpr bool input = false;
};

// The symbol of a port kind: "DB_IPORT_<NAME>" in namespace 8 or "DB_OPORT_<NAME>" in 9.
// Atom terms of that kind answer the same symbol.
KSYM dsym_port_type_symbol(bool input, int port_type);
// The port kind of a port symbol, or -1.
int dsym_port_type_of_symbol(bool input, KSYM symbol);

// Names of device enumerations for debug output: a port kind's symbol text.
struct DBS_TRANSLATOR {
  static const char* get_debug_string_name(DB_INPUT_PORT_TYPE port_type);
  static const char* get_debug_string_name(DB_OUTPUT_PORT_TYPE port_type);
};

template <class E>
KSYM_SCOPED_SYMBOL<typename dsym_traits<E>::ns> dsym_enum_to_symbol(int value) {
  return KSYM_SCOPED_SYMBOL<typename dsym_traits<E>::ns>(
      dsym_port_type_symbol(dsym_traits<E>::input, value));
}

// The die location of a name ("DIEBUS_00", "DIEBUS_01", "DIEBUS_10", "DIEBUS_11"), or -1
// for a name that is none. Noted in the device-fact query log.
DEV_DIE_LOCATION_ENUM dstr_get_dev_die_location_enum_by_string(const char* name);

// The port kind of a port symbol of the enumeration's namespace; none when the symbol
// names no kind.
template <class E>
boost::optional<E> dsym_symbol_to_enum(KSYM symbol) {
  const int kind = dsym_port_type_of_symbol(dsym_traits<E>::input, symbol);
  return kind < 0 ? boost::optional<E>() : boost::optional<E>(static_cast<E>(kind));
}

// The numbered atom type of an atom-type symbol (namespace 10); none without a number.
// This and the basic-type answer are defined beside the numbering, in the netlist's atom
// kinds (host/netlist/cdb_atom_kind.cpp).
template <>
boost::optional<CDB_ATOM_TYPE> dsym_symbol_to_enum<CDB_ATOM_TYPE>(KSYM symbol);
// The numbered basic type of a basic-type symbol (namespace 11); none without a number.
template <>
boost::optional<CDB_ATOM_BASIC_TYPE> dsym_symbol_to_enum<CDB_ATOM_BASIC_TYPE>(KSYM symbol);
// The element kind of a placed-block type symbol (namespace 12: the element's name); none
// for a symbol that names no kind.
template <>
boost::optional<DEV_ELEMENT_ENUM> dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM symbol);

// One past the last element kind of the device's element enumeration.
int dsym_get_generic_dev_element_enum();
// The symbol of an element kind: "DEV_ELEMENT_<number>" in the namespace "DEV_ELEMENT".
KSYM dsym_element_enum_to_symbol(int element);

// Raised for a device element number outside the enumeration; defined by each plug-in.
[[noreturn]] void dsym_invalid_element(int element);

// The debug name of an IO standard; "" for a standard without one.
const char* dstr_get_debug_string(DEV_IO_STANDARD_ENUM standard);
// The debug name of a device: its catalogue name, else "DEVICE_<number>".
const char* dstr_get_debug_string(DEV_DEVICE_ENUM device);

namespace host::dsym {
// The port kinds the translator names from the start: those the modules look up by name.
// The host's numbers are not known here, so these are the stand-in's own (from
// 9100 for inputs, 9200 for outputs), distinct from every kind the modules use by number.
struct named_port {
  bool input;
  int port_type;
  const char* name;  // without the DB_IPORT_/DB_OPORT_ prefix
};
inline constexpr named_port k_named_ports[] = {
    {true, 9101, "REF_CLK0"},
    {true, 9102, "REF_CLK1"},
    {true, 9103, "REF_CLK_SWITCH_N"},
    {true, 9104, "PERMIT_CAL"},
    {true, 9105, "PHYCTRL_PLL_LOCK"},
    {true, 9106, "PHY_TRAINRESET"},
    {true, 9120, "FB_CLK_IN"},
    {true, 9130, "BTM_CLK_BIDIR_IN"},
    {true, 9131, "TP_CLK_BIDIR_IN"},
    {true, 9132, "SELF_CLK_IN"},
    // IO96B byte blocks, byte controls and fabric adaptors
    {true, 9170, "PHY_TX_WRDATA_EN0"},
    {true, 9171, "PHY_TX_WRDATA_EN1"},
    {true, 9172, "PHY_TX_WRDATA_EN2"},
    {true, 9173, "PHY_TX_WRDATA_EN3"},
    {true, 9174, "PHY_TX_WR_DQS_EN4"},
    {true, 9175, "PHY_TX_WR_DQS_EN5"},
    {true, 9176, "PHY_TX_WR_DQS_EN6"},
    {true, 9177, "PHY_TX_WR_DQS_EN7"},
    {true, 9178, "PHY_TX_WRDATA_EN8"},
    {true, 9179, "PHY_TX_WRDATA_EN9"},
    {true, 9180, "PHY_TX_WRDATA_EN10"},
    {true, 9181, "PHY_TX_WRDATA_EN11"},
    {true, 9182, "PHY_GPIO_OE"},
    {true, 9183, "PHY_SDLL0_DQSP"},
    {true, 9184, "PHY_SDLL1_DQSP"},
    {true, 9185, "PHY_RX_SENSEAMPEN"},
    {true, 9186, "PHYCTRL_PLLVCOCLK"},
    {true, 9187, "PHYCTRL_RDDATA_EN"},
    {true, 9188, "PHY_CLK_FR"},
    {true, 9189, "MIPI_FWD_CLK"},
    {true, 9190, "C2P"},
    {false, 9201, "OUT_CLK"},
    {false, 9202, "VCO_CLK"},
    {false, 9203, "OUT_CLK_PERIPH0"},
    {false, 9204, "OUT_CLK_PERIPH1"},
    {false, 9205, "OUT_CLK_EXTERNAL0"},
    {false, 9206, "OUT_CLK_EXTERNAL1"},
    {false, 9207, "VCO_CLK_PERIPH"},
    {false, 9208, "OUT_CLK_CASCADE"},
    {false, 9209, "SELF_CLK_OUT"},
    {false, 9210, "LOCK"},
    {false, 9211, "PHYCTRL_TRAINRESET"},
    {false, 9220, "FB_CLK_OUT_PH2"},
    {false, 9230, "BTM_CLK_BIDIR_OUT"},
    {false, 9231, "TP_CLK_BIDIR_OUT"},
    // IO96B byte blocks, byte controls and output-enable delay chains
    {false, 9260, "PHY_GPIO_DIN"},
    {false, 9261, "PHYCTRL_TX_CLKPI"},
    {false, 9262, "PHYCTRL_TX_CLKREFDIVBY2"},
    {false, 9263, "PHYCTRL_U_IO12PHYCTRL_LOGIC_O_PHY_CLK_GATED"},
    {false, 9264, "PHYCTRL_SDLL0_DQSP"},
    {false, 9265, "PHYCTRL_SDLL1_DQSP"},
    {false, 9266, "EREG_DOUT"},
};
// The kind of a full port name ("DB_OPORT_OUT_CLK"), or -1.
int port_type(const char* name);

// What a numbered port kind is for, as output for a user shows it beside the number
// ("refclk" for input 3164); null for a kind without a known role.
const char* port_role(bool input, int port_type);
// The text with each numbered port kind of a known role followed by it:
// "pll.DB_IPORT_3164[0]" reads "pll.DB_IPORT_3164(refclk)[0]".
std::string with_port_roles(std::string_view text);
// printf to the stream, numbered port kinds with their roles (as with_port_roles).
void print(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Names a port kind (without the DB_IPORT_/DB_OPORT_ prefix). Unnamed kinds are called
// by their number ("DB_IPORT_14525").
void name_port_type(bool input, int port_type, const char* name);
// Names an IO standard for dstr_get_debug_string (forgotten by reset).
void name_io_standard(DEV_IO_STANDARD_ENUM standard, const char* name);
// Only the port kinds named from the start keep a name; no IO standard has one.
void reset();
}  // namespace host::dsym
