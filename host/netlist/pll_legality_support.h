#pragma once
// Libraries the PLL legality checks and modules call beside the atom-legality framework:
// the IO bank support module's legality helpers, the PLL settings utility, the package die
// interface utility, and the module and executable names the checks compare.
#include <string>
#include <vector>

#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class CDB_ATOM_DYNAMIC;
class CUT_ATOM_LEGALITY;

class BANKAID_LEGALITY_UTIL {
 public:
  // The numbered basic type of a basic-type name (host/netlist/cdb_atom_kind.h); -1 when it has none.
  static int get_basic_type_from_sym(const char* name);
  // Whether the IOPLL drives every bit of the atom's calibration bus (input ports with their
  // widths); a failure is noted in the legality ("SEQ_TO_ATOM(<iopll>, <atom>)"). Each
  // call is noted in the call log.
  static bool check_seq_to_atom_connectivity(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* iopll,
                                             const CDB_ATOM_NODE* atom, std::vector<KSYM> ports,
                                             std::vector<int> widths);
};

class PLL_UTIL {
 public:
  // Answers true; notes "PLL_UTIL::are_settings_optimal(<atom name>)" in the call log.
  static bool are_settings_optimal(const CDB_ATOM_DYNAMIC* atom);
};

// The package die interface utility.
class DIEBUS_UTILS {
 public:
  // Whether the PLL belongs to the package die interface: the stand-in's rule is a
  // PROTOCOL_MODE parameter of PROTOCOL_MODE_DIEBUS or PROTOCOL_MODE_DIEBUS_FABRIC.
  static bool is_diebus_pll(const CDB_ATOM_NODE* atom);
};

// The file of the running module (a path) and the name of an executable by number; the
// stand-in answers what host::pll_support set, empty texts until then.
std::string gen_get_module_filename();
std::string fstr_get_exe_name(int executable);

class FIO_PATH {
 public:
  explicit FIO_PATH(std::string path) : m_path(std::move(path)) {}
  // The file name without folders and extension ("/a/libx.so" -> "libx").
  std::string base() const;

 private:
  std::string m_path;
};

namespace host::pll_support {
void set_module_filename(std::string path);
void set_exe_name(int executable, std::string name);
void reset();
}  // namespace host::pll_support
