#pragma once
// Atom attribute access: typed attributes of atoms, by attribute number. The stand-in
// keeps an attribute as an integer parameter of the atom named "CGA_<number>"
// (namespace 7), so it lives and dies with the atom; enumerations and booleans are
// integers there. An attribute the atom does not carry is not valid.
#include <cstdint>

class CDB_ATOM_NODE;

enum CGA_ATTRIBUTE : int {
  CGA_ENUM_IOPLL_FEEDBACK = 1655,
  CGA_ENUM_PLL_COMPENSATION_MODE = 1974,
  // The IO standard of a pad (DEV_IO_STANDARD_ENUM). The host's number is not known
  // here; this one is the stand-in's own.
  CGA_ENUM_IO_STANDARD = 9001,
};

class CGA_INTERFACE {
 public:
  // Each answers whether the attribute is valid; `value` receives it when it is.
  bool get_enum_data(const CDB_ATOM_NODE* atom, int attribute, int* value) const;
  bool get_int_data(const CDB_ATOM_NODE* atom, int attribute, std::int64_t* value) const;
  bool get_bool_data(const CDB_ATOM_NODE* atom, int attribute, bool* value) const;
  // Each answers whether the write took.
  bool set_enum_data(CDB_ATOM_NODE* atom, int attribute, int value);
  bool set_int_data(CDB_ATOM_NODE* atom, int attribute, std::int64_t value);
  bool set_bool_data(CDB_ATOM_NODE* atom, int attribute, bool value);
};

CGA_INTERFACE* cga_current_interface();
