#pragma once
// The generic configuration library: the atom database of a run, the port maps that every
// block kind shares (steered by the module's filters), and the block-level paths of atoms.
//
// Stand-in rules the modules rely on:
//  - initialize_serial_data answers an accessor holding the name and the atom types it was
//    given, unless a test made the next call answer nothing (fail_next_initialize);
//  - port_map_timing and port_map_top_level walk the record's atoms in ascending id. An atom
//    the node filter admits offers each output term to the output filters and each input
//    term to the input filters, in slot order; a term that a filter admits is mapped, with
//    the map type, to the pin of the record named by the top-level BLC port its route reaches
//    (fan-out for outputs, fan-in for inputs, within 20 steps), when one does. Every term's
//    answer is logged (answers());
//  - UTILS::get_blc_instance_path answers the text a builder gave the atom, "" otherwise.
#include <boost/optional.hpp>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/config/tbx_port_map.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY_WRAPPER;
class DBCM_CHIP;
class TBX_CONFIG;

namespace TBX_GENERIC {

class ATOM_DATABASE_ACCESSOR {
 public:
  ATOM_DATABASE_ACCESSOR() = default;
  ATOM_DATABASE_ACCESSOR(std::string name, std::unordered_set<KSYM> types)
      : m_name(std::move(name)), m_types(std::move(types)) {}
  // Empties the database.
  void clear() {
    m_name.clear();
    m_types.clear();
  }
  bool empty() const { return m_name.empty() && m_types.empty(); }
  const std::string& name() const { return m_name; }
  const std::unordered_set<KSYM>& types() const { return m_types; }

 private:
  std::string m_name;
  std::unordered_set<KSYM> m_types;
};

using NODE_FILTER = bool (*)(const CDB_ATOM_NODE* atom);
using OTERM_FILTER = bool (*)(const CDB_ATOM_OTERM* term);
using ITERM_FILTER = bool (*)(const CDB_ATOM_ITERM* term);

boost::optional<ATOM_DATABASE_ACCESSOR> initialize_serial_data(
    CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, const std::unordered_set<KSYM>& atom_types,
    const std::unordered_set<KSYM>& second_types, const std::unordered_set<KSYM>& third_types, bool flag,
    const std::string& name, boost::optional<ATOM_DATABASE_ACCESSOR&> existing, const std::string& text);

void port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                     ATOM_DATABASE_ACCESSOR& atoms, NODE_FILTER node, OTERM_FILTER out1, ITERM_FILTER in1,
                     OTERM_FILTER out2, ITERM_FILTER in2, bool flag);
void port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                        ATOM_DATABASE_ACCESSOR& atoms, NODE_FILTER node, OTERM_FILTER out1, ITERM_FILTER in1,
                        OTERM_FILTER out2, ITERM_FILTER in2, OTERM_FILTER out3, ITERM_FILTER in3, bool flag);

namespace UTILS {
std::string get_blc_instance_path(unsigned atom_id);
}  // namespace UTILS

}  // namespace TBX_GENERIC

namespace host::tbx_generic {
// One term offered to a generic map's filters.
struct term_answer {
  const char* map;  // "timing" or "top level"
  unsigned atom_id;
  bool input;
  int port_type;
  int port_index;
  int filter;  // the number (1 to 3) of the first filter that admitted it; 0 for none
};
std::vector<term_answer> answers();
// "initialize_serial_data(<name>, <n> types)", "port_map_timing(<record>)",
// "port_map_top_level(<record>)", in call order.
std::vector<std::string> calls();
void fail_next_initialize();
void set_blc_instance_path(unsigned atom_id, std::string path);
// Forgets answers, calls, the failure and the paths.
void reset();
}  // namespace host::tbx_generic
