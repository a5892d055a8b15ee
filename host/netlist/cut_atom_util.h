#pragma once
// Atom utility library: the neighbours of an atom in the design netlist, and facts of
// LCELLs. Every walk takes a traversal mode (host/netlist/cdb_atom.h) and an optional filter:
// atoms the filter refuses are left out of the answer.
#include <vector>

#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

using CUT_ATOM_FILTER = bool (*)(const CDB_ATOM_NODE* atom);

class CUT_ATOM_UTIL {
 public:
  // A flip-flop with a register role is a periphery register; by its role an input (396)
  // or an output (397) register.
  static bool is_periphery_ff(const CDB_ATOM_NODE* atom);
  static bool is_periphery_input_ff(const CDB_ATOM_NODE* atom);
  static bool is_periphery_output_ff(const CDB_ATOM_NODE* atom);
  // The width of a port kind of an atom type (namespace 10); 1 unless the host was told
  // otherwise (host::cut::set_port_size).
  static int get_port_size(KSYM primitive_type, int port_type);

  // The atom whose output drives the input term (its source in the traversal mode).
  static CDB_ATOM_NODE* get_atom_via_iterm(const CDB_ATOM_ITERM* term, CUT_ATOM_FILTER filter = nullptr,
                                           int traversal = 1);
  // The atom driving the atom's input (port kind, index); null when the atom has no such
  // input or nothing drives it. `option` is a host option the modules leave off; the
  // stand-in models only that form (on is an internal error).
  static CDB_ATOM_NODE* get_atom_via_atom_iterm(const CDB_ATOM_NODE* atom, int port, int index, bool option = false,
                                                CUT_ATOM_FILTER filter = nullptr, int traversal = 1);
  // The atoms the atom's output (port kind, index) feeds, in fan-out order (an atom fed
  // on two inputs comes twice), and the first of them.
  static std::vector<CDB_ATOM_NODE*> get_atoms_via_atom_oterm(const CDB_ATOM_NODE* atom, int port, int index,
                                                              CUT_ATOM_FILTER filter = nullptr, int traversal = 1);
  static CDB_ATOM_NODE* get_atom_via_atom_oterm(const CDB_ATOM_NODE* atom, int port, int index,
                                                CUT_ATOM_FILTER filter = nullptr, int traversal = 1);
  // The atom driving the atom's input (iport, index) from an output of kind oport.
  static CDB_ATOM_NODE* get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, int iport, int oport, int index = 0,
                                                      CUT_ATOM_FILTER filter = nullptr, int traversal = 1);
  // The atoms of numbered basic type `basic_type` (host/netlist/cdb_atom_kind.h) that the atom's
  // output (oport, index) feeds at an input of kind iport, in fan-out order, each once.
  static std::vector<CDB_ATOM_NODE*> get_atoms_via_atom_oterm_iterm_type(const CDB_ATOM_NODE* atom, int oport,
                                                                         int iport, int basic_type, int index = 0,
                                                                         int traversal = 1);
  // How many indices a port kind has on atoms of a cell type. The stand-in knows the
  // reference-clock input's cell type 382, whose chain ports (outputs 14953 and 14942,
  // inputs 14331 and 14346) have four indices; every other port has one.
  static int get_port_size(int cell_type, int port);
  // The first atom that the atom's output (oport, index) feeds at an input of kind iport.
  static CDB_ATOM_NODE* get_atom_via_atom_oterm_iterm(const CDB_ATOM_NODE* atom, int oport, int iport, int index = 0,
                                                      CUT_ATOM_FILTER filter = nullptr, int traversal = 1);
};

// Attribute writes that answer whether they took (host/netlist/cga.h) and are noted in the call log
// ("CUT_ATOM_SAFE_SET::safe_set_enum_data(pll, 56370, 19, true)", safe_set_int_data alike). `option` is a host
// option the stand-in only notes.
class CUT_ATOM_SAFE_SET {
 public:
  static bool safe_set_enum_data(CDB_ATOM_NODE* atom, int attribute, int value, bool option);
  static bool safe_set_int_data(CDB_ATOM_NODE* atom, int attribute, long long value, bool option);
};

namespace host::cut {
void set_port_size(KSYM primitive_type, int port_type, int size);
// Forgets the port sizes (host::cut::reset does too).
void reset_port_sizes();
}  // namespace host::cut

class CUT_LCELL_UTIL {
 public:
  // Whether the output is that of an LCELL whose LUT computes constant 0: an LCELL
  // (host/netlist/cdb_atom_kind.h) whose "LUT_MASK" parameter (host/periphery/amm.h) is 0.
  static bool oterm_is_comb_gnd(const CDB_ATOM_OTERM* oterm);
  // An LCELL whose LUT computes a constant, 0 or 1, whatever its inputs.
  static bool node_is_comb_gnd_or_vcc(const CDB_ATOM_NODE* node);
};
