/*
 * Answers value names for IO reference-clock tree enumerations. It builds, once, a map from each
 * enumeration name to a list of value names, where a value's number is its index in that list. The
 * lists are generated from name fragments rather than written out.
 */
#include "host/netlist/cdb_enum_names.h"

#include <map>
#include <string>
#include <vector>

namespace {

using name_table = std::map<std::string, std::vector<std::string>>;

// numbered("SEL_", 4) gives SEL_0 to SEL_3, so each value's number appears in its own name.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Index 0 is the DISABLE_ name and index 1 the ENABLE_ name, so value 1 means enabled.
std::vector<std::string> switch_names(const std::string& what) { return {"DISABLE_" + what, "ENABLE_" + what}; }

name_table build_tables() {
  const std::string tree = "CDB_IO_REF_CLKTREE_A_";
  const std::string rb = tree + "RBREFCLK_";
  name_table t;
  for (const char* msel : {"PLLIN", "REFCLK0IN", "REFCLK1IN", "REFCLK2IN", "REFCLK3IN"})
    t[rb + msel + "_MSEL_ENUM"] = numbered("SEL_", 4);
  for (const char* n : {"1", "2", "3"}) {
    const std::string refclk = rb + "REFCLK" + n;
    t[refclk + "_MUXIN_EN_ENUM"] = switch_names(std::string("MUXIN_") + n);
    t[refclk + "_TP_UPEN_ENUM"] = switch_names(std::string("TP_UP_") + n);
    t[refclk + "_TP_DWNEN_ENUM"] = switch_names(std::string("TP_DWN_") + n);
    t[refclk + "_BTM_UPEN_ENUM"] = switch_names(std::string("BTM_UP_") + n);
    t[refclk + "_BTM_DWNEN_ENUM"] = switch_names(std::string("BTM_DWN_") + n);
    t[tree + "REFCLK" + n + "_DWN_ENUM"] = switch_names(std::string("DWN_") + n);
  }
  t[rb + "REF2TO3_EN_ENUM"] = switch_names("2TO3");
  t[rb + "REF3TO2_EN_ENUM"] = switch_names("3TO2");
  t[rb + "CLKPIN_SELECT_ENUM"] = numbered("CLKPIN_", 4);
  for (const char* n : {"2", "3"})
    t[rb + n + "_UP_N_ENUM"] = {std::string("WEAK_PULLUP_") + n, std::string("NO_WEAK_PULLUP_") + n};
  t[tree + "TNUM_ENUM"] = numbered("TNUM_", 12);
  t[tree + "LOCATION_ENUM"] = numbered("LOCATION_", 12);
  return t;
}

}  // namespace

const char* cdb_enum_value_name(const std::string& enumeration, int value) {
  // Never destroyed, so the returned c_str() pointers stay valid for the rest of the program.
  static const name_table& tables = *new name_table(build_tables());
  const auto it = tables.find(enumeration);
  // Example: the TNUM enumeration has 12 names, so value 11 gives "TNUM_11" while 12 or -1 give
  // null.
  if (it == tables.end() || value < 0 || value >= static_cast<int>(it->second.size())) return nullptr;
  return it->second[static_cast<std::size_t>(value)].c_str();
}
