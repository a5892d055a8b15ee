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
//  - translate offers the record's atoms (ascending id) whose basic type is one of the
//    kinds to the atom filter, the record's chip-model instance and those of its descendant
//    records to the instance filter, and the design model's modules to the module filter
//    (none without a design model); a filter that answers true leaves its object out. It
//    records what it was asked and which atoms it translated (translations()), and writes
//    nothing into the chip;
//  - run_constra records its call and answers true;
//  - both also note themselves in the host's call log ("TBX_GENERIC::translate(<record>)",
//    "TBX_GENERIC::run_constra(<record>)"), so their place among the chip writes shows;
//  - UTILS::get_blc_instance_path answers the text a builder gave the atom, "" otherwise.
#include <boost/optional.hpp>

#include <cstddef>
#include <memory>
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
class DBCM_INSTANCE;
class TBX_CONFIG;
class UDM_DB;
class UDM_MODULE;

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

using MODULE_FILTER = bool (*)(const UDM_MODULE* module);
using INSTANCE_FILTER = bool (*)(const DBCM_INSTANCE* instance);
using ATOM_FILTER = bool (*)(const CDB_ATOM_NODE* atom);

// Translates the record's atoms of those kinds into chip settings.
void translate(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms, std::unordered_set<KSYM> kinds,
               std::shared_ptr<const UDM_DB> design_model, MODULE_FILTER module_filter,
               INSTANCE_FILTER instance_filter, ATOM_FILTER atom_filter);
// Runs the record's constraints; answers whether they hold.
bool run_constra(TBX_CONFIG* config, DBCM_CHIP* chip, bool flag);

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
// One call of translate.
struct translation {
  std::string record;
  const TBX_GENERIC::ATOM_DATABASE_ACCESSOR* atoms;  // the accessor it was handed
  std::vector<std::string> kinds;                     // names, sorted
  bool design_model;
  std::vector<unsigned> translated;      // atoms of the kinds the atom filter kept, ascending
  std::vector<unsigned> filtered_atoms;  // atoms of the kinds the atom filter left out
  int instances_offered;
  int instances_filtered;
};
std::vector<translation> translations();
// "initialize_serial_data(<name>, <n> types)", "port_map_timing(<record>)",
// "port_map_top_level(<record>)", "translate(<record>)", "run_constra(<record>, <flag>)", in
// call order.
std::vector<std::string> calls();
void fail_next_initialize();
void set_blc_instance_path(unsigned atom_id, std::string path);
// Forgets answers, calls, translations, the failure and the paths.
void reset();
// Forgets answers, calls and translations only (a new flow's start).
void clear_logs();
}  // namespace host::tbx_generic
