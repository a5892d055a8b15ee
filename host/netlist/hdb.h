#pragma once
// Hierarchy names and the options that user assignments derive onto them, and the
// assignment-option catalogue's families.
//
// Stand-in rules: an output term's instance name is the name it was given
// (AMM_ATOM_MOD_UTILITY::rename_oterm), else "<atom name>|<port kind name>[<index>]";
// it is also the output's hierarchy path. An option nobody set answers -1.
#include <string>
#include <utility>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
struct HDB_NAMESPACE;

class HDB_INSTANCE_NAME {
 public:
  HDB_INSTANCE_NAME() = default;
  explicit HDB_INSTANCE_NAME(std::string name) : m_name(std::move(name)) {}
  // The name as a short hierarchy path. The stand-in's names carry no decorations to
  // drop, so it is the name itself, with or without `full`.
  std::string get_short_hpath(bool full) const;

  // A name for a new atom made from an existing instance name and a text. Stand-in rule:
  // "<instance name>~<text>". The index, the uniqueness flag and the name space are the
  // host's business; the stand-in needs none of them to give distinct texts distinct names.
  static std::string create_synthesized_name(const std::string& instance_name, const std::string& text, int index,
                                             bool unique, HDB_NAMESPACE* name_space);

 private:
  std::string m_name;
};

class HDB_DERIVED_OPTION {
 public:
  // The integer value of `option` on the instance, -1 when it has none. `inherit` is kept
  // for the host's lookup through parents; the stand-in has no parents to look through.
  static int get_single_option(const std::string& instance_name, int option, bool inherit);
};

// Whether the assignment option is offered for the device family.
bool acf_variable_includes_family(int option, int family);

std::string hdb_oterm_instance_name(const CDB_ATOM_OTERM* term);

// The short hierarchy path of an atom, as messages name it: the short form of its instance
// name, so the path through its black boxes ("box|pll").
std::string hdb_short_hpath(const CDB_ATOM_NODE* atom);

namespace host::hdb {
void set_option(const std::string& instance_name, int option, int value);
void include_family(int option, int family);
// No options, no families.
void reset();
}  // namespace host::hdb
