#pragma once
// Atom modification utility: every netlist edit of the periphery modules goes through it.
// Each call really edits the atom netlist, so later queries see the change, and is
// recorded as one line of the utility's edit log.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
enum CDB_ATOM_BASIC_TYPE : int;
enum DB_OUTPUT_PORT_TYPE : int;

// A connection from an atom's output (port kind, index) to an atom's input. Fields a
// caller does not need keep their empty values.
struct AMM_CONNECTION {
  CDB_ATOM_NODE* src_atom = nullptr;
  int oport_type = -1;
  int src_index = -1;
  CDB_ATOM_NODE* dst_atom = nullptr;
  int iport_type = -1;
  int dst_index = -1;
};

class AMM_ATOM_MOD_UTILITY {
 public:
  AMM_ATOM_MOD_UTILITY() = default;
  AMM_ATOM_MOD_UTILITY(const AMM_ATOM_MOD_UTILITY&) = delete;
  AMM_ATOM_MOD_UTILITY& operator=(const AMM_ATOM_MOD_UTILITY&) = delete;

  // A new atom of a numbered atom type (see cdb_atom_kind.h) in `parent`; `variant` is
  // kept as the atom's "VARIANT" parameter. An LCELL comes with its output 9[0].
  CDB_ATOM_NODE* create_atom(int atom_type, int variant, const std::string& name, CDB_ATOM_NETLIST* parent);
  // The same in the reference atom's netlist.
  CDB_ATOM_NODE* create_atom_beside(int atom_type, int variant, CDB_ATOM_NODE* reference, const std::string& name);
  // A new atom of a numbered atom type with its output (port kind, index 0), in the
  // reference atom's netlist, named after the reference: "<reference name>~<name>".
  CDB_ATOM_NODE* create_atom_for(int atom_type, int oport_type, CDB_ATOM_NODE* reference, const std::string& name);
  // A new atom of a numbered basic type (its type of the same name) in the reference atom's
  // netlist, with its output `oport`[0]. It is named "<reference name>~<name>", with "_<n>"
  // (n from 1) added while the netlist already has an atom of that name.
  CDB_ATOM_NODE* create_atom_beside(CDB_ATOM_BASIC_TYPE basic_type, DB_OUTPUT_PORT_TYPE oport, CDB_ATOM_NODE* reference,
                                    const std::string& name);
  // A copy of the atom beside it: the same types and parameters, its inputs driven (or
  // tied) as the original's are, its outputs without fan-out. It is named like an atom made
  // for the original's owner, "<owner>~<kind>_Duplicate_<k>": the owner is the original's
  // name before its last "~" (the whole name when it has none), the kind the first word of
  // its basic type in lower case ("REFCLK_INPUT" gives "refclk"), and k counts from 1,
  // passing over names the netlist already has. So a copy of a copy is one more of the same
  // owner and kind, and a netlist shows its copies whatever its own atoms are called.
  CDB_ATOM_NODE* duplicate_atom(CDB_ATOM_NODE* atom);
  // An output term of the atom (an existing one is taken) with the instance name `name`.
  CDB_ATOM_OTERM* create_oterm(CDB_ATOM_NODE* atom, int port, int index, const std::string& name);
  // The LUT mask of `inputs` inputs, kept as the atom's "LUT_MASK" parameter.
  void set_lut_mask(CDB_ATOM_NODE* atom, std::uint64_t mask, int inputs);
  // Disconnects the input; with `remove`, the input term goes too.
  void disconnect_iterm(CDB_ATOM_ITERM* term, bool remove);
  // Drives the destination input from the source output, making either term when absent;
  // a driven destination is disconnected first.
  void connect(const AMM_CONNECTION& connection);
  // Moves the driver of an atom's input (port kind, index) to another input (made when
  // absent; a driven one is disconnected first); the old input is left undriven. An input
  // without a driver moves nothing.
  void move_iterm(CDB_ATOM_NODE* atom, int port, int index, CDB_ATOM_NODE* new_atom, int new_port, int new_index);
  // connect() from the source's output (kind, index 0) to the destination's input (kind,
  // index 0).
  void connect_ports(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport);
  // Moves the whole fan-out of one output to another (made when absent).
  void move_oterm(CDB_ATOM_NODE* from, int from_port, int from_index, CDB_ATOM_NODE* to, int to_port, int to_index,
                  int options);
  // Gives the output of `atom` (port kind, index) the instance name `name`, which the
  // output `old_term` had (null when none); the name is kept with the atom.
  void rename_oterm(CDB_ATOM_OTERM* old_term, CDB_ATOM_NODE* atom, int port, int index, const std::string& name);
  // Deletes the atom with its connections.
  void remove_atom(CDB_ATOM_NODE* atom, int options, int flags);

  // The instance name an output term was given, or "".
  static std::string oterm_instance_name(const CDB_ATOM_OTERM* term);
  // One line per edit, in order.
  const std::vector<std::string>& edits() const { return m_edits; }

 private:
  void record(std::string edit) { m_edits.push_back(std::move(edit)); }
  std::vector<std::string> m_edits;
  std::map<std::string, int> m_duplicates;  // the last k by "<owner>~<kind>"
};
