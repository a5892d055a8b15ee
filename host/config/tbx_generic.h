#pragma once
// The generic configuration library: the atom database of a run, the records of a block
// type and their atoms, the port maps that every block kind shares (steered by the module's
// filters), register maps, the RPI map, translation, and the block-level paths of atoms.
//
// Stand-in rules the modules rely on:
//  - initialize_serial_data answers an accessor holding the name, the atom types, the block
//    types and the placed-block types it was given, unless a test made the next call answer
//    nothing (fail_next_initialize); every request is kept (serial_data_requests());
//  - create_configs makes a record of the element when the element is of the block type
//    (its UID property the element's symbol, its hierarchy the element's branch);
//  - group_atoms puts an atom whose basic type is one of the run's atom types, and every
//    periphery register, into the record of the nearest element, from the instance at the
//    atom's coordinate upwards, that is of one of the run's block types and has a record
//    (grouped()); the placed-block types are kept in the accessor;
//  - port_map_timing and port_map_top_level walk the record's atoms in ascending id. An atom
//    the node filter admits offers each output term to the output filters and each input
//    term to the input filters, in slot order; a term that a filter admits is mapped, with
//    the map type, to the pin of the record named by the top-level BLC port its route reaches
//    (fan-out for outputs, fan-in for inputs, within 20 steps), when one does. Every term's
//    answer is logged (answers());
//  - port_map_power walks the record's atoms in ascending id: an atom the first node filter
//    admits and the second does not has its terms, outputs then inputs in slot order, offered
//    to the term filters; a term neither leaves out goes to its mapper, and a route-graph id
//    the mapper answers (not k_no_gid) maps the term, with type 2, to the record's pin named by
//    that element's second name. The design model lists no modules, so the module filter is
//    never asked. Each mapper answer (gid and flag) is logged;
//  - check_power_port_maps offers the path of every sub-record (below the record, "/"-joined)
//    to the name filter; a path it admits is left out, the others are checked for a power-map
//    entry on their element (power_checks());
//  - registers are what a builder gave the atoms (add_register). register_map maps each
//    register of the record's atoms but IOPLLs (TBX_YV_IOPLL those of IOPLLs) to the record's
//    pin of the register's lower-case name, with type 0; register_unmap offers each such
//    register name to the rename callback and, when it adds a name, removes the register's
//    timing entry (renames());
//  - UTILS::do_unused_atom_register_unmap takes, for each atom of the record in ascending id,
//    the unused registers a builder listed (add_unused_register): the rename callback is
//    offered the register path as register_unmap does, then the unmap callback is called
//    with (path, kind, atom);
//  - UTILS::do_register_map maps the atom's register port of that name (REGISTER namespace)
//    to the pin of the instance's element, with type 0; do_register_unmap maps its unregister
//    port (UNREGISTER namespace, "") there, so the pin carries no register of the atom;
//  - rpi_map offers every connected input term of the record's atoms (ascending id, slot
//    order) to the two filters: a term the first admits is left to the module; the others get
//    rpi_map_iterm with the term's inversion flag, inverted once more when the second admits
//    it. rpi_map_iterm sets the bit, not final, on every top-level and timing chip port of the
//    term, and is logged (rpi_bits());
//  - translate, translate_atoms, set_powerdown_settings and translate_muxes offer the
//    record's atoms (ascending id) whose basic type is one of the kinds (the run's atom types
//    for translate_atoms) to the atom filter, the record's chip-model instance and those of
//    its descendant records to the instance (or multiplexer) filter, and the design model's
//    modules to the module filter (none without a design model); a filter that answers true
//    leaves its object out. They record what they were asked and what they kept
//    (translations()), and write nothing into the chip;
//  - find_mux_paths walks the record's descendant records; find_mux_out_to_in_pair answers the
//    multiplexer routes a builder gave the chip-model instance at the path (add_mux_route),
//    none for a path that names no record;
//  - run_constra records its call and answers true;
//  - the translation calls also note themselves in the host's call log
//    ("TBX_GENERIC::translate(<record>)", "TBX_GENERIC::run_constra(<record>)", ...), so their
//    place among the chip writes shows;
//  - UTILS::get_blc_instance_path answers the text a builder gave the atom, "" otherwise;
//  - UTILS::get_gid_from_udm answers the route-graph id of the module's instance at the
//    "/"-joined path (k_no_gid when none) and leaves the second path alone (gid_queries()).
#include <boost/optional.hpp>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/config/tbx_port_map.h"
#include "host/device/dev.h"
#include "host/device/udm.h"
#include "host/runtime/ksym.h"
#include "host/runtime/ktl.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY_WRAPPER;
class DBCM_CHIP;
class DBCM_INSTANCE;
class DBCM_DEVICE;
class TBX_CFG_DB;
class TBX_CONFIG;
class UDM_DB;
class UDM_MODULE;
class UDM_UNFOLDED_MODULE;
namespace TBX_NETLIST {
class NETLIST;
}

namespace TBX_GENERIC {

// A route-graph id that names nothing.
inline constexpr unsigned k_no_gid = ~0u;

class ATOM_DATABASE_ACCESSOR {
 public:
  ATOM_DATABASE_ACCESSOR() = default;
  // A view of the device's atom database.
  explicit ATOM_DATABASE_ACCESSOR(DEV_DEVICE_ENUM device) : m_device(device) {}
  ATOM_DATABASE_ACCESSOR(std::string name, std::unordered_set<KSYM> types, std::unordered_set<KSYM> block_types = {},
                         std::unordered_set<KSYM> placed_types = {})
      : m_name(std::move(name)),
        m_types(std::move(types)),
        m_block_types(std::move(block_types)),
        m_placed_types(std::move(placed_types)) {}
  // Empties the database.
  void clear() { *this = ATOM_DATABASE_ACCESSOR(); }
  bool empty() const { return m_name.empty() && m_types.empty() && m_block_types.empty() && m_placed_types.empty(); }
  const std::string& name() const { return m_name; }
  const std::unordered_set<KSYM>& types() const { return m_types; }
  const std::unordered_set<KSYM>& block_types() const { return m_block_types; }
  const std::unordered_set<KSYM>& placed_types() const { return m_placed_types; }
  DEV_DEVICE_ENUM device() const { return m_device; }

 private:
  std::string m_name;
  std::unordered_set<KSYM> m_types;
  std::unordered_set<KSYM> m_block_types;
  std::unordered_set<KSYM> m_placed_types;
  DEV_DEVICE_ENUM m_device{};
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
using MUX_FILTER = bool (*)(const DBCM_INSTANCE& instance);
using ATOM_FILTER = bool (*)(const CDB_ATOM_NODE* atom);
using NAME_FILTER = bool (*)(std::string name);
// The power maps' term mappers: a route-graph id, or k_no_gid; they may set the flag.
using POWER_ITERM_MAPPER = unsigned (*)(const CDB_ATOM_ITERM* term, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, bool& flag);
using POWER_OTERM_MAPPER = unsigned (*)(const CDB_ATOM_OTERM* term, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                                        const DBCM_CHIP* chip, bool& flag);
// Adds to `names` the names a register goes by in the chip model.
using REGISTER_RENAME = void (*)(std::string name, std::set<std::string>& names);

void create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db, KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type,
                    ATOM_DATABASE_ACCESSOR& atoms);
void group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids, const TBX_NETLIST::NETLIST* netlist, const DBCM_DEVICE* device,
                 const TBX_CFG_DB* db, ATOM_DATABASE_ACCESSOR& atoms);

void port_map_power(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                    ATOM_DATABASE_ACCESSOR& atoms, NODE_FILTER mapped, NODE_FILTER left_out, OTERM_FILTER out,
                    ITERM_FILTER in, MODULE_FILTER module, POWER_ITERM_MAPPER map_iterm, POWER_OTERM_MAPPER map_oterm);
void check_power_port_maps(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                           ATOM_DATABASE_ACCESSOR& atoms, NAME_FILTER names, MODULE_FILTER module);
void register_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms);
void register_unmap(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                    ATOM_DATABASE_ACCESSOR& atoms, REGISTER_RENAME rename);

void rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper,
             ITERM_FILTER left_to_module, ITERM_FILTER inverted);
void rpi_map_iterm(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                   CDB_CHIP_DB_ENTRY_WRAPPER* wrapper, const CDB_ATOM_ITERM* term, bool bit);

// Translates the record's atoms of those kinds into chip settings.
void translate(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms, std::unordered_set<KSYM> kinds,
               std::shared_ptr<const UDM_DB> design_model, MODULE_FILTER module_filter,
               INSTANCE_FILTER instance_filter, ATOM_FILTER atom_filter);
// The record's atoms of the run's atom types; `names`, when given, limits them to atoms of
// those names.
void translate_atoms(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms,
                     std::shared_ptr<const UDM_DB> design_model, ATOM_FILTER atom_filter,
                     const std::set<std::string>* names);
void set_powerdown_settings(TBX_CONFIG* config, DBCM_CHIP* chip, std::shared_ptr<const UDM_DB> design_model,
                            ATOM_DATABASE_ACCESSOR& atoms, MODULE_FILTER module_filter);
void translate_muxes(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms,
                     std::shared_ptr<const UDM_DB> design_model, MUX_FILTER mux_filter, bool flag,
                     const std::string& kind);
void set_shared_mux_group(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms);
// The multiplexer paths below the record: the symbol path (below the record) of every
// descendant record whose chip-model instance the predicate admits, depth first in the chip
// model's child order.
std::vector<KSYM_PATH> find_mux_paths(const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms,
                                      std::shared_ptr<const UDM_DB> design_model, MUX_FILTER predicate,
                                      const std::string& kind);
// A multiplexer's outputs in the routed design, each with the input that drives it, when one
// does.
using MUX_PAIR_MAP = std::unordered_map<UDM_ROUTING::NODE, boost::optional<UDM_ROUTING::NODE>>;
MUX_PAIR_MAP find_mux_out_to_in_pair(const TBX_CONFIG* config, const DBCM_CHIP* chip, const KSYM_PATH& path,
                                     ATOM_DATABASE_ACCESSOR& atoms, std::shared_ptr<const UDM_DB> design_model,
                                     const std::string& kind);
// Runs the record's constraints; answers whether they hold.
bool run_constra(TBX_CONFIG* config, DBCM_CHIP* chip, bool flag);

namespace UTILS {
std::string get_blc_instance_path(unsigned atom_id);
using UNUSED_REGISTER_UNMAP = void (*)(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                       std::string path, std::string kind, unsigned atom_id);
void do_unused_atom_register_unmap(const TBX_CONFIG* config, const DBCM_CHIP* chip, TBX_PORT_MAP_DB* db,
                                   ATOM_DATABASE_ACCESSOR& atoms, REGISTER_RENAME rename, UNUSED_REGISTER_UNMAP unmap);
void do_register_map(TBX_PORT_MAP_DB* db, const DBCM_CHIP* chip, unsigned atom_id, const TBX_CONFIG* instance,
                     KSYM pin, const std::string& register_name);
void do_register_unmap(TBX_PORT_MAP_DB* db, const DBCM_CHIP* chip, unsigned atom_id, const TBX_CONFIG* instance,
                       KSYM pin);
unsigned get_gid_from_udm(const TBX_CONFIG* config, const UDM_DB& design_model, ATOM_DATABASE_ACCESSOR& atoms,
                          const KSYM_PATH& path, KSYM_PATH& found, const UDM_UNFOLDED_MODULE& module);
}  // namespace UTILS

}  // namespace TBX_GENERIC

namespace host::tbx_generic {
// One term offered to a generic map's filters.
struct term_answer {
  const char* map;  // "timing", "top level", "power" or "rpi"
  unsigned atom_id;
  bool input;
  int port_type;
  int port_index;
  int filter;  // the number (1 to 3) of the first filter that admitted it; 0 for none
  unsigned gid = TBX_GENERIC::k_no_gid;  // power: the mapper's answer
  bool flag = false;                     // power: the flag as the mapper left it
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
  std::string operation = "translate";   // or translate_atoms, set_powerdown_settings, translate_muxes
  std::vector<std::string> kept_instances;  // the instances' names the filter kept, in walk order
  bool names_given = false;                 // translate_atoms: a set of names limited the atoms
};
std::vector<translation> translations();
// One call of initialize_serial_data: the sets as sorted names.
struct serial_data_request {
  std::vector<std::string> atom_types;
  std::vector<std::string> block_types;
  std::vector<std::string> placed_types;
  bool flag;
  std::string name;
  bool existing;  // an accessor was handed in
  std::string text;
};
std::vector<serial_data_request> serial_data_requests();
// Atoms group_atoms put into records: (atom, record name).
std::vector<std::pair<unsigned, std::string>> grouped();
// A register name offered to a rename callback and the names it added.
struct rename {
  std::string record;
  unsigned atom_id;
  std::string name;
  std::vector<std::string> names;
};
std::vector<rename> renames();
// A sub-record check_power_port_maps was asked about.
struct power_check {
  std::string record;
  std::string path;
  bool filtered;  // the name filter left it out
  bool mapped;    // it has a power-map entry
};
std::vector<power_check> power_checks();
// A bit rpi_map_iterm set.
struct rpi_bit {
  std::string record;
  unsigned atom_id;
  int port_type;
  int port_index;
  bool bit;
};
std::vector<rpi_bit> rpi_bits();
// A get_gid_from_udm query: the "/"-joined path, the accessor's device and the answer.
struct gid_query {
  std::string record;
  std::string path;
  int device;
  unsigned gid;
};
std::vector<gid_query> gid_queries();
// The generic library's calls in call order: "initialize_serial_data(<name>, <n> types)",
// "create_configs(<element>, <block type>)", "group_atoms(<n> atoms)", and
// "<operation>(<record>)" for the record operations ("run_constra(<record>, <flag>)",
// "translate_muxes(<record>, <flag>, <kind>)"); the IO PLL register maps note themselves
// here too ("TBX_YV_IOPLL::register_map(<record>)").
std::vector<std::string> calls();
void note_call(std::string call);
void fail_next_initialize();
bool initialize_fails_next();
void set_blc_instance_path(unsigned atom_id, std::string path);
// A register of the atom, by name, and an unused register of its block (path, kind).
void add_register(unsigned atom_id, std::string name);
void add_unused_register(unsigned atom_id, std::string path, std::string kind);
// A route through the multiplexer that the chip-model element stands for: an output port
// and, when the routed design uses it, the input port that drives it.
void add_mux_route(int element, UDM_PORT output, std::optional<UDM_PORT> input);
// The register maps of the record's atoms: of IOPLLs, or of every other atom.
void map_registers(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, bool iopll);
void unmap_registers(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, TBX_GENERIC::REGISTER_RENAME rename, bool iopll);
// Forgets answers, calls, translations, requests, the failure, the paths, the registers and
// the multiplexer routes.
void reset();
// Forgets answers, calls and translations only (a new flow's start).
void clear_logs();
// Forgets the design's model data: the paths, the registers and the multiplexer routes. A
// new design (host/samples/sample_device.h) starts with none, as the host has one open.
void clear_design_data();
}  // namespace host::tbx_generic
