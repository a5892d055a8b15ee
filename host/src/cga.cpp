/*
 * Stores CGA attributes on atoms as integer parameters named "CGA_<attribute>". Every enum, int
 * and bool getter and setter goes through one read helper and one write helper. A single
 * function-local static interface is handed to all callers.
 */
#include "host/cga.h"

#include <string>

#include "host/cdb_atom.h"

namespace {
// For example, attribute 12 becomes the parameter "CGA_12".
KSYM attribute_name(int attribute) { return host::atom_param_name(("CGA_" + std::to_string(attribute)).c_str()); }

// Returns false, leaving value untouched, when the atom is null or has no such parameter.
bool read(const CDB_ATOM_NODE* atom, int attribute, std::int64_t& value) {
  if (!atom) return false;
  const auto v = atom->get_int_param(attribute_name(attribute));
  if (!v) return false;
  value = *v;
  return true;
}

bool write(CDB_ATOM_NODE* atom, int attribute, std::int64_t value) {
  if (!atom) return false;
  atom->set_param(attribute_name(attribute), value);
  return true;
}
}  // namespace

bool CGA_INTERFACE::get_enum_data(const CDB_ATOM_NODE* atom, int attribute, int* value) const {
  std::int64_t v = 0;
  if (!read(atom, attribute, v)) return false;
  // The out pointer may be null, in which case the call only reports presence. Enum values are
  // narrowed from 64 bits to int.
  if (value) *value = static_cast<int>(v);
  return true;
}

bool CGA_INTERFACE::get_int_data(const CDB_ATOM_NODE* atom, int attribute, std::int64_t* value) const {
  std::int64_t v = 0;
  if (!read(atom, attribute, v)) return false;
  if (value) *value = v;
  return true;
}

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, int attribute, bool* value) const {
  std::int64_t v = 0;
  if (!read(atom, attribute, v)) return false;
  // Any nonzero stored value reads as true.
  if (value) *value = v != 0;
  return true;
}

bool CGA_INTERFACE::set_enum_data(CDB_ATOM_NODE* atom, int attribute, int value) {
  return write(atom, attribute, value);
}
bool CGA_INTERFACE::set_int_data(CDB_ATOM_NODE* atom, int attribute, std::int64_t value) {
  return write(atom, attribute, value);
}
bool CGA_INTERFACE::set_bool_data(CDB_ATOM_NODE* atom, int attribute, bool value) {
  // A bool is stored as 1 or 0, so get_bool_data reads back the same value.
  return write(atom, attribute, value ? 1 : 0);
}

CGA_INTERFACE* cga_current_interface() {
  // Constructed on the first call, after which every call returns the same pointer.
  static CGA_INTERFACE interface;
  return &interface;
}
