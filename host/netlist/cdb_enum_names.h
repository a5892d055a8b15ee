#pragma once
// The atom enum translator library's value names of the enumerations that modules print.
// An enumeration is named by its host name ("CDB_IO_REF_CLKTREE_A_TNUM_ENUM"). The stand-in
// knows the IO reference-clock tree enumerations (CDB_IO_REF_CLKTREE_A_*): each value's name
// is its enumerator without the enumeration's prefix ("DISABLE_MUXIN_1" for
// CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_MUXIN_EN_DISABLE_MUXIN_1).
#include <string>

// Null for an enumeration the library does not know or a value it does not have.
const char* cdb_enum_value_name(const std::string& enumeration, int value);
