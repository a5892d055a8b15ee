/*
 * Implements the TBX_GENERIC operations over configuration records so that every call leaves a
 * trace that can be inspected: each operation appends its call text and the answers it derived to
 * one process-wide, mutex-guarded state, and the host::tbx_generic functions copy that state out,
 * clear it or seed it. The seeded design data (instance paths, register names, unused registers,
 * mux routes) is what the path, register and mux operations read back. initialize_serial_data
 * yields an accessor, create_configs puts records into the database, and group_atoms then assigns
 * atoms to the nearest ancestor element that has a record, so it needs those records to exist
 * first. The port-map, register, rpi and translation operations walk each record's atoms through
 * its netlist view and its sub-records through the chip-model hierarchy. A term is mapped to a
 * chip pin by searching the route info breadth first for a top-level BLC port, and rpi_map_iterm
 * reads back the maps that the port-map operations wrote.
 */
#include "host/config/tbx_generic.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/call_log.h"
#include "host/runtime/ktl.h"

namespace {
// A register of an atom that is left unused; path is what the rename callback and the unmap
// callback receive, while kind goes only to the unmap callback.
struct unused_register {
  std::string path;
  std::string kind;
};

// A route seeded by add_mux_route; input stays none when the route was added without an input
// port.
struct mux_route {
  UDM_ROUTING::NODE output;
  boost::optional<UDM_ROUTING::NODE> input;
};

// All logs and seeded design data shared by every operation in this file; every access goes
// through mutex.
struct generic_state {
  std::mutex mutex;
  std::vector<host::tbx_generic::term_answer> answers;
  std::vector<host::tbx_generic::translation> translations;
  std::vector<host::tbx_generic::serial_data_request> requests;
  std::vector<std::pair<unsigned, std::string>> grouped;
  std::vector<host::tbx_generic::rename> renames;
  std::vector<host::tbx_generic::power_check> power_checks;
  std::vector<host::tbx_generic::rpi_bit> rpi_bits;
  std::vector<host::tbx_generic::gid_query> gid_queries;
  std::vector<std::string> calls;
  // Arms a single failure of initialize_serial_data; the failing call clears it again.
  bool fail_next = false;
  // Instance path per atom id, read by get_blc_instance_path.
  std::map<unsigned, std::string> paths;
  // Register names per atom id in the order they were added, duplicates kept; read by
  // map_registers and unmap_registers.
  std::map<unsigned, std::vector<std::string>> registers;
  std::map<unsigned, std::vector<unused_register>> unused_registers;
  // Seeded routes keyed by the chip-model element id that find_mux_out_to_in_pair takes from the
  // mux record.
  std::map<int, std::vector<mux_route>> mux_routes;
  std::uint64_t mux_ports = 0;  // identities of the routes' ports
};
generic_state& state() {
  // Allocated once and never destroyed, so the state stays usable even from code that runs during
  // static destruction; initialization of the local static is thread-safe.
  static auto& s = *new generic_state;
  return s;
}

template <class T>
void keep(std::vector<T> generic_state::*log, T entry) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  (s.*log).push_back(std::move(entry));
}

void note_call(std::string call) { keep(&generic_state::calls, std::move(call)); }

std::string record_name(const TBX_CONFIG* config) { return config->get_name().cname(); }

// "<operation>(<record>)" in the library's log and, for the translation calls, the host's.
void note_record_call(const char* operation, const TBX_CONFIG* config, bool host_log = false) {
  const std::string record = record_name(config);
  note_call(std::string(operation) + "(" + record + ")");
  // Of the callers shown, only set_shared_mux_group asks for the host log; translate_record writes
  // its own host entry.
  if (host_log) host::log_call(std::string("TBX_GENERIC::") + operation + "(" + record + ")");
}

std::vector<std::string> sorted_names(const std::unordered_set<KSYM>& symbols) {
  std::vector<std::string> names;
  for (KSYM symbol : symbols) names.emplace_back(symbol.cname());
  // Sorting makes the logged names independent of the unordered set's iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

// The record's atoms in ascending id with their views; nothing without a netlist view.
template <class FN>
void each_atom(const TBX_CONFIG* config, FN&& fn) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  // Without a netlist view the callback never runs, even when the record holds atoms.
  if (!view) return;
  for (unsigned id : *config) {
    const auto atom_view = view->get_node(id);
    // Atoms that the view cannot resolve to a node are skipped silently.
    if (atom_view && atom_view->get_node()) fn(id, *atom_view->get_node());
  }
}

const DYGR_ROUTE_INFO* route_info() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DYGR_DIE_INFO* die = device ? device->get_die_info().get_dygr_die_info() : nullptr;
  return die ? die->get_route_info() : nullptr;
}

// The first top-level BLC port breadth first from `gid`, or DEV_ILLEGAL_GLOBAL_ID.
int nearest_top_level_port(const DYGR_ROUTE_INFO& route, int gid, bool fanin) {
  // The start id is unmarked before the search; the second field counts hops from it.
  std::deque<std::pair<int, int>> queue{{dygr_unmark_element_id(gid), 0}};
  std::unordered_set<int> seen{queue.front().first};
  while (!queue.empty()) {
    const auto [at, depth] = queue.front();
    queue.pop_front();
    // The start element itself counts, so a port that is already top-level is returned at depth 0.
    if (route.is_top_level_blc_port(at)) return at;
    // Elements 20 hops away are still tested but not expanded, so the search reaches at most 20
    // hops.
    if (depth >= 20) continue;
    // fanin walks back from the element and fanout walks forward; seen queues each element once,
    // so cycles end.
    const DYGR_ROUTE_ELEMENT* element = route.get_route_element(at);
    for (int next : fanin ? element->get_fanin() : element->get_fanout())
      if (seen.insert(next).second) queue.emplace_back(next, depth + 1);
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

// The record's pin named by the route element's second name, or none.
std::optional<std::uint64_t> element_pin(const TBX_CONFIG& record, const DBCM_CHIP& chip, const DYGR_ROUTE_INFO& route,
                                         int gid) {
  // A missing element, or one without names, yields none.
  const DYGR_ROUTE_ELEMENT* element = route.get_route_element(gid);
  const char* first = nullptr;
  const char* second = nullptr;
  if (!element || !route.get_element_names(element->get_element_enum(), element->get_index(), first, second))
    return std::nullopt;
  // Only the second name is used, lowercased into the BCM namespace, as a port of the record's own
  // chip-model element.
  return chip.get_device()->get_bcm_port_id(record.get_instance_id(), KSYM::use(ksym_ns::BCM, stl_tolower(second)));
}

// The record's pin that the term's route reaches at the top level, or none.
std::optional<std::uint64_t> top_level_pin(const TBX_CONFIG& record, const DBCM_CHIP& chip, const CDB_ATOM_NODE& atom,
                                           bool input, int port_type, int port_index) {
  // No current device or die info means no route info, so the term gets no pin.
  const DYGR_ROUTE_INFO* route = route_info();
  if (!route) return std::nullopt;
  // The atom's location index, with the port type and index, picks the port gid; input terms use
  // input ports.
  const int port = input ? route->get_input_port_gid(atom.get_location_index(), port_type, port_index)
                         : route->get_output_port_gid(atom.get_location_index(), port_type, port_index);
  if (port == DEV_ILLEGAL_GLOBAL_ID) return std::nullopt;
  // The search direction follows the term: an input walks fanin and an output walks fanout.
  return element_pin(record, chip, *route, nearest_top_level_port(*route, port, input));
}

template <class TERM>
TBX_LOGICAL_PORT logical_port(unsigned atom_id, const TERM& term) {
  // The port index is narrowed to 16 bits and the last field is always 0, so the same term always
  // yields the same key.
  return {static_cast<int>(atom_id), static_cast<int>(term.get_port_symbol().get_handle()),
          static_cast<std::uint16_t>(term.get_port_index()), 0};
}

template <class FILTER, class TERM>
int first_admitting(std::initializer_list<FILTER> filters, const TERM* term) {
  // Numbers are 1-based and absent filters still take their number: with {null, f} and f
  // admitting, the answer is 2; 0 means no filter admitted the term.
  int number = 0;
  for (FILTER filter : filters) {
    ++number;
    if (filter && filter(term)) return number;
  }
  return 0;
}

void generic_map(const char* map, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                 TBX_GENERIC::NODE_FILTER node, std::initializer_list<TBX_GENERIC::OTERM_FILTER> outs,
                 std::initializer_list<TBX_GENERIC::ITERM_FILTER> ins, TBX_PORT_MAP_TYPE_ENUM type) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  // With no netlist view there are no answers and no maps.
  if (!view) return;
  for (unsigned id : *config) {
    const auto atom_view = view->get_node(id);
    if (!atom_view) continue;
    const CDB_ATOM_NODE* atom = atom_view->get_node();
    // An absent node filter excludes every atom.
    if (!node || !node(atom)) continue;
    const auto offer = [&](const auto* term, int filter, bool input, int port_type) {
      {
        auto& s = state();
        std::lock_guard l(s.mutex);
        // Every term is logged with its filter number before the zero check, so rejected terms
        // appear in answers too.
        s.answers.push_back({map, id, input, port_type, term->get_port_index(), filter});
      }
      if (filter == 0) return;
      // Only terms admitted by some filter are mapped, and only when the route resolves to a pin
      // of the record; the caller's type tags the entry.
      if (const auto pin = top_level_pin(*config, *chip, *atom, input, port_type, term->get_port_index()))
        db->map(logical_port(id, *term), *pin, type);
    };
    // Output terms are offered before input terms, each with the number of the first admitting
    // filter of its own kind.
    for (const CDB_ATOM_OTERM* term : atom->oterms())
      offer(term, first_admitting(outs, term), false, term->get_port_type());
    for (const CDB_ATOM_ITERM* term : atom->iterms())
      offer(term, first_admitting(ins, term), true, term->get_port_type());
  }
}

// The translation calls: the record's atoms of the kinds to the atom filter, its instances
// and those of its descendant records to the instance test, in walk order.
template <class INSTANCE_TEST>
void translate_record(const char* operation, const std::string& call, TBX_CONFIG* config, DBCM_CHIP* chip,
                      const TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms, const std::unordered_set<KSYM>& kinds,
                      bool design_model, TBX_GENERIC::ATOM_FILTER atom_filter, const std::set<std::string>* names,
                      INSTANCE_TEST&& left_out) {
  // Written to both the library's call log and the host log.
  note_call(call);
  host::log_call(std::string("TBX_GENERIC::") + operation + "(" + record_name(config) + ")");
  host::tbx_generic::translation t;
  t.record = record_name(config);
  t.atoms = &atoms;
  t.kinds = sorted_names(kinds);
  t.design_model = design_model;
  t.instances_offered = 0;
  t.instances_filtered = 0;
  t.operation = operation;
  // Only whether a name set was given is logged, not its contents.
  t.names_given = names != nullptr;
  // The stand-in's design model lists no modules, so the module filter is never asked.
  each_atom(config, [&](unsigned id, const CDB_ATOM_NODE& atom) {
    // An atom must be of one of the kinds and, when names were given, carry one of them; the atom
    // filter then sends it to filtered_atoms instead of translated.
    if (kinds.count(atom.get_basic_type()) == 0 || (names && names->count(atom.get_name()) == 0)) return;
    (atom_filter && atom_filter(&atom) ? t.filtered_atoms : t.translated).push_back(id);
  });
  // Iterative preorder walk of the record and all its descendants; children are pushed in reverse
  // so they pop in chip-model order, e.g. A with children B (which has child D) and C visits A, B,
  // D, C.
  std::vector<const TBX_CONFIG*> pending{config};
  while (!pending.empty()) {
    const TBX_CONFIG* at = pending.back();
    pending.pop_back();
    // Every visited record, the starting one included, is offered as the chip instance of its
    // element id.
    const DBCM_INSTANCE instance = chip->get_instance(at->get_instance_id());
    ++t.instances_offered;
    // Left-out instances are only counted; kept ones are logged by name.
    if (left_out(instance)) ++t.instances_filtered;
    else t.kept_instances.emplace_back(instance.get_name().cname());
    const std::vector<TBX_CONFIG*> children = at->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  // The translation is logged once, after the walk.
  keep(&generic_state::translations, std::move(t));
}

// Every sub-record below `config` with its path from there, depth first.
void each_sub_record(const TBX_CONFIG* config, const std::string& path,
                     const std::function<void(const TBX_CONFIG&, const std::string&)>& fn) {
  // Preorder over the children; the starting record itself is never passed to fn.
  for (const TBX_CONFIG* child : config->children()) {
    // First-level paths have no leading slash, so a child B and its child D give B, then B/D.
    const std::string child_path = path.empty() ? child->get_name().cname() : path + "/" + child->get_name().cname();
    fn(*child, child_path);
    each_sub_record(child, child_path, fn);
  }
}

std::vector<std::string> registers_of(unsigned atom_id) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  auto it = s.registers.find(atom_id);
  // Returns a copy so callers can iterate without the mutex, which keep and renamed lock again;
  // std::mutex is not recursive.
  return it == s.registers.end() ? std::vector<std::string>() : it->second;
}

// The names the rename callback adds for a register; logged.
std::set<std::string> renamed(const TBX_CONFIG* config, unsigned atom_id, const std::string& name,
                              TBX_GENERIC::REGISTER_RENAME rename) {
  std::set<std::string> names;
  // Without a callback the set stays empty; the set also drops duplicate names and sorts them.
  if (rename) rename(name, names);
  // Logged even when the callback added no names.
  keep(&generic_state::renames,
       host::tbx_generic::rename{record_name(config), atom_id, name, std::vector<std::string>(names.begin(), names.end())});
  return names;
}

bool is_iopll(const CDB_ATOM_NODE& atom) { return atom.get_basic_type() == cdb_basic_type("IOPLL"); }

// The element of a chip-model instance and its ancestors, nearest first.
int record_element(const DBCM_DEVICE& device, const TBX_CFG_DB& db, const std::unordered_set<KSYM>& block_types,
                   int element) {
  const DBCM_TREE& tree = device.get_tree();
  // Walks from the element up through its parents while the tree contains them; the first one
  // whose type is a block type and whose symbol names a record wins, otherwise the answer is
  // DBCM_TREE::INVALID.
  for (int at = element; tree.contains(at); at = tree.get_parent(at))
    if (block_types.count(tree.get_type(at)) != 0 && db.get_config(tree.get_symbol(at)) != nullptr) return at;
  return DBCM_TREE::INVALID;
}
}  // namespace

namespace TBX_GENERIC {

boost::optional<ATOM_DATABASE_ACCESSOR> initialize_serial_data(
    CDB_CHIP_DB_ENTRY_WRAPPER*, const std::unordered_set<KSYM>& atom_types, const std::unordered_set<KSYM>& block_types,
    const std::unordered_set<KSYM>& placed_types, bool flag, const std::string& name,
    boost::optional<ATOM_DATABASE_ACCESSOR&> existing, const std::string& text) {
  // Logged with the full request before the failure check, so a failing call still leaves its
  // request.
  note_call("initialize_serial_data(" + name + ", " + std::to_string(atom_types.size()) + " types)");
  keep(&generic_state::requests,
       host::tbx_generic::serial_data_request{sorted_names(atom_types), sorted_names(block_types),
                                              sorted_names(placed_types), flag, name, existing.has_value(), text});
  auto& s = state();
  {
    std::lock_guard l(s.mutex);
    // One-shot failure: the flag is cleared as it fires, so the following call succeeds.
    if (s.fail_next) {
      s.fail_next = false;
      return boost::none;
    }
  }
  // Each call builds a fresh accessor; an existing accessor is only noted as present in the log.
  return ATOM_DATABASE_ACCESSOR(name, atom_types, block_types, placed_types);
}

void create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db, KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> block_type,
                    ATOM_DATABASE_ACCESSOR&) {
  note_call("create_configs(" + std::to_string(element) + ", " + block_type.cname() + ")");
  const DBCM_TREE& tree = device->get_tree();
  // Nothing is created for an element outside the tree or of another type.
  if (!tree.contains(element) || tree.get_type(element) != block_type) return;
  // The element's symbol names the record in the database and is also stored as its UID property.
  const KSYM name = tree.get_symbol(element);
  // The element is of the block type, so the host's record maker gives the same record.
  std::unique_ptr<TBX_CONFIG> record = host::tbx::make_record(device, element);
  record->set_property(KSYM::use(ksym_ns::BCM, "UID"), name);
  // The database takes ownership; release keeps the unique_ptr from deleting the record.
  db->add_config(name, record.release());
}

void group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids, const TBX_NETLIST::NETLIST* netlist, const DBCM_DEVICE* device,
                 const TBX_CFG_DB* db, ATOM_DATABASE_ACCESSOR& atoms) {
  note_call("group_atoms(" + std::to_string(atom_ids->size()) + " atoms)");
  const std::shared_ptr<const TBX_ATOM_CACHE> cache = tbx_get_atom_cache();
  // Without an atom cache no atom is grouped and only the call is logged.
  if (!cache) return;
  for (unsigned id : *atom_ids) {
    const CDB_ATOM_NODE* atom = cache->get(id);
    // Atoms unknown to the cache, or neither of the accessor's types nor periphery flip-flops, are
    // skipped.
    if (!atom || (atoms.types().count(atom->get_basic_type()) == 0 && !CUT_ATOM_UTIL::is_periphery_ff(atom))) continue;
    // The atom's coordinate locates the chip-model element it sits on.
    const int at = device->get_element_at(netlist->get_coordinate(id, true));
    const int element = record_element(*device, *db, atoms.block_types(), at);
    // Atoms with no ancestor record stay ungrouped; record_element only returns elements whose
    // record exists, so the lookup below finds one.
    if (element == DBCM_TREE::INVALID) continue;
    TBX_CONFIG* record = db->get_config(device->get_tree().get_symbol(element));
    record->add_atom(id);
    // The pairing is logged with the record's name.
    keep(&generic_state::grouped, std::pair<unsigned, std::string>(id, record_name(record)));
  }
}

void port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR&,
                     NODE_FILTER node, OTERM_FILTER out1, ITERM_FILTER in1, OTERM_FILTER out2, ITERM_FILTER in2,
                     bool) {
  note_record_call("port_map_timing", config);
  // Two filter pairs, entries of map type 0.
  generic_map("timing", db, config, chip, node, {out1, out2}, {in1, in2}, TBX_PORT_MAP_TYPE_ENUM{0});
}

void port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                        ATOM_DATABASE_ACCESSOR&, NODE_FILTER node, OTERM_FILTER out1, ITERM_FILTER in1,
                        OTERM_FILTER out2, ITERM_FILTER in2, OTERM_FILTER out3, ITERM_FILTER in3, bool) {
  note_record_call("port_map_top_level", config);
  // Three filter pairs, entries of map type 1.
  generic_map("top level", db, config, chip, node, {out1, out2, out3}, {in1, in2, in3}, TBX_PORT_MAP_TYPE_ENUM{1});
}

void port_map_power(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR&,
                    NODE_FILTER mapped, NODE_FILTER left_out, OTERM_FILTER out, ITERM_FILTER in, MODULE_FILTER,
                    POWER_ITERM_MAPPER map_iterm, POWER_OTERM_MAPPER map_oterm) {
  note_record_call("port_map_power", config);
  // Route info is fetched once; without it answers are still logged, but nothing is mapped.
  const DYGR_ROUTE_INFO* route = route_info();
  each_atom(config, [&](unsigned id, const CDB_ATOM_NODE& atom) {
    // An atom must be admitted by mapped and not by left_out; an absent mapped filter excludes
    // every atom.
    if (!mapped || !mapped(&atom) || (left_out && left_out(&atom))) return;
    const auto offer = [&](const auto& term, bool excluded, auto mapper) {
      // input comes from the term's static type: only input terms make &term a const
      // CDB_ATOM_ITERM*. The flag is 1 for excluded terms.
      host::tbx_generic::term_answer answer{"power", id, std::is_same_v<decltype(&term), const CDB_ATOM_ITERM*>,
                                            static_cast<int>(term.get_port_type()), term.get_port_index(),
                                            excluded ? 1 : 0};
      // The mapper runs only for terms that are not excluded and receives the answer's flag with
      // the record and chip; its gid is what gets logged.
      if (!excluded && mapper) answer.gid = mapper(&term, db, config, chip, answer.flag);
      keep(&generic_state::answers, answer);
      if (answer.gid == k_no_gid || !route) return;
      // Unlike the other maps, the gid is used as the route element directly, with no search for a
      // top-level port; entries get type 2.
      if (const auto pin = element_pin(*config, *chip, *route, static_cast<int>(answer.gid)))
        db->map(logical_port(id, term), *pin, TBX_PORT_MAP_TYPE_ENUM{2});
    };
    for (const CDB_ATOM_OTERM* term : atom.oterms()) offer(*term, out && out(term), map_oterm);
    for (const CDB_ATOM_ITERM* term : atom.iterms()) offer(*term, in && in(term), map_iterm);
  });
}

void check_power_port_maps(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                           ATOM_DATABASE_ACCESSOR&, NAME_FILTER names, MODULE_FILTER) {
  note_record_call("check_power_port_maps", config);
  std::unordered_set<int> mapped_elements;
  // Collects the chip-model element of every chip port targeted by a power entry (type 2).
  for (const auto& [port, targets] : db->entries(TBX_PORT_MAP_TYPE_ENUM{2}))
    for (std::size_t i = 0; i < targets.size(); ++i)
      mapped_elements.insert(chip->get_device()->get_port_element(targets.storage_to_value(i)));
  // Each sub-record below config, not config itself, is logged with its path, whether the name
  // filter accepts that path, and whether its element got a power map; the database is only read.
  each_sub_record(config, "", [&](const TBX_CONFIG& sub, const std::string& path) {
    const bool filtered = names && names(path);
    keep(&generic_state::power_checks,
         host::tbx_generic::power_check{record_name(config), path, filtered,
                                        mapped_elements.count(sub.get_instance_id()) != 0});
  });
}

void register_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR&) {
  note_record_call("register_map", config);
  // Maps only atoms that are not IOPLL.
  host::tbx_generic::map_registers(db, config, chip, false);
}

void register_unmap(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP*, ATOM_DATABASE_ACCESSOR&,
                    REGISTER_RENAME rename) {
  note_record_call("register_unmap", config);
  // Unmaps only atoms that are not IOPLL.
  host::tbx_generic::unmap_registers(db, config, rename, false);
}

void rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper,
             ITERM_FILTER left_to_module, ITERM_FILTER inverted) {
  note_record_call("rpi_map", config);
  each_atom(config, [&](unsigned id, const CDB_ATOM_NODE& atom) {
    for (const CDB_ATOM_ITERM* term : atom.iterms()) {
      // Only input terms for which is_connected(true) holds are considered.
      if (!term->is_connected(true)) continue;
      // 1 means left to the module, 2 means inverted, 0 means neither.
      const int filter = first_admitting({left_to_module, inverted}, term);
      keep(&generic_state::answers, host::tbx_generic::term_answer{"rpi", id, true, static_cast<int>(term->get_port_type()),
                                                                   term->get_port_index(), filter});
      // Filter 1 skips the term; filter 2 flips the term's own inversion, e.g. an inverted term
      // admitted as inverted gets bit false, while filter 0 keeps it.
      if (filter != 1) rpi_map_iterm(db, config, chip, wrapper, term, term->is_inverted() != (filter == 2));
    }
  });
}

void rpi_map_iterm(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip, CDB_CHIP_DB_ENTRY_WRAPPER*,
                   const CDB_ATOM_ITERM* term, bool bit) {
  // The atom id comes from the term, so it matches the id used when the port was mapped.
  const unsigned atom_id = term->get_atom()->get_id();
  keep(&generic_state::rpi_bits, host::tbx_generic::rpi_bit{record_name(config), atom_id,
                                                            static_cast<int>(term->get_port_type()),
                                                            term->get_port_index(), bit});
  // Built the same way as in the port-map calls, so the lookups hit the entries they wrote.
  const TBX_LOGICAL_PORT port = logical_port(atom_id, *term);
  // Top-level entries (type 1) are applied before timing entries (type 0), and power entries are
  // not read; each chip port's element selects the rpi to set.
  for (int type : {1, 0})
    for (std::uint64_t chip_port : db->get(port, TBX_PORT_MAP_TYPE_ENUM{type}))
      chip->get_rpi(chip->get_device()->get_port_element(chip_port)).set_rpi_bit(chip_port, bit, false);
}

void translate(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms, std::unordered_set<KSYM> kinds,
               std::shared_ptr<const UDM_DB> design_model, MODULE_FILTER, INSTANCE_FILTER instance_filter,
               ATOM_FILTER atom_filter) {
  // Instances are left out by the instance filter; an absent filter leaves none out.
  translate_record("translate", "translate(" + record_name(config) + ")", config, chip, atoms, kinds, design_model != nullptr, atom_filter, nullptr,
                   [&](const DBCM_INSTANCE& instance) { return instance_filter && instance_filter(&instance); });
}

void translate_atoms(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms,
                     std::shared_ptr<const UDM_DB> design_model, ATOM_FILTER atom_filter,
                     const std::set<std::string>* names) {
  // The kinds are the accessor's own types, names restrict the atoms, and no instance is left out.
  translate_record("translate_atoms", "translate_atoms(" + record_name(config) + ")", config, chip, atoms, atoms.types(), design_model != nullptr, atom_filter, names,
                   [](const DBCM_INSTANCE&) { return false; });
}

void set_powerdown_settings(TBX_CONFIG* config, DBCM_CHIP* chip, std::shared_ptr<const UDM_DB> design_model,
                            ATOM_DATABASE_ACCESSOR& atoms, MODULE_FILTER) {
  // With no kinds no atom is collected, so only the instance walk is logged.
  translate_record("set_powerdown_settings", "set_powerdown_settings(" + record_name(config) + ")", config, chip, atoms, {}, design_model != nullptr, nullptr, nullptr,
                   [](const DBCM_INSTANCE&) { return false; });
}

void translate_muxes(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms,
                     std::shared_ptr<const UDM_DB> design_model, MUX_FILTER mux_filter, bool flag,
                     const std::string& kind) {
  // flag and kind appear only in the call text; the mux filter decides which instances are left
  // out.
  translate_record("translate_muxes",
                   "translate_muxes(" + record_name(config) + ", " + (flag ? "true" : "false") + ", " + kind + ")", config, chip, atoms, {}, design_model != nullptr, nullptr, nullptr,
                   [&](const DBCM_INSTANCE& instance) { return mux_filter && mux_filter(instance); });
}

void set_shared_mux_group(TBX_CONFIG* config, DBCM_CHIP*, ATOM_DATABASE_ACCESSOR&) {
  // Only logs the call, to both logs.
  note_record_call("set_shared_mux_group", config, true);
}

std::vector<KSYM_PATH> find_mux_paths(const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR&,
                                      std::shared_ptr<const UDM_DB>, MUX_FILTER predicate, const std::string& kind) {
  note_call("find_mux_paths(" + record_name(config) + ", " + kind + ")");
  std::vector<KSYM_PATH> found;
  KSYM_PATH path;
  // Depth first from config's children; path holds the names from config down to the current
  // child, so an admitted grandchild Y under X yields {X, Y}; config itself is never tested.
  const std::function<void(const TBX_CONFIG&)> walk = [&](const TBX_CONFIG& record) {
    for (const TBX_CONFIG* child : record.children()) {
      path.push_back(child->get_name());
      if (predicate && predicate(chip->get_instance(child->get_instance_id()))) found.push_back(path);
      walk(*child);
      // Popping restores the path for the next sibling.
      path.pop_back();
    }
  };
  walk(*config);
  return found;
}

MUX_PAIR_MAP find_mux_out_to_in_pair(const TBX_CONFIG* config, const DBCM_CHIP*, const KSYM_PATH& path,
                                     ATOM_DATABASE_ACCESSOR&, std::shared_ptr<const UDM_DB>, const std::string& kind) {
  std::string text;
  // The joined path is used only for the log.
  for (KSYM name : path) text += (text.empty() ? "" : "/") + std::string(name.cname());
  note_call("find_mux_out_to_in_pair(" + record_name(config) + ", " + text + ", " + kind + ")");
  MUX_PAIR_MAP pairs;
  // An empty path names config itself.
  const TBX_CONFIG* mux = config->get_child(path);
  if (!mux) return pairs;
  auto& s = state();
  std::lock_guard l(s.mutex);
  // Routes are looked up by the mux record's element id; with none seeded the map is empty.
  auto routes = s.mux_routes.find(mux->get_instance_id());
  if (routes != s.mux_routes.end())
    for (const mux_route& route : routes->second) pairs.insert_or_assign(route.output, route.input);
  return pairs;
}

bool run_constra(TBX_CONFIG* config, DBCM_CHIP*, bool flag) {
  const std::string record = record_name(config);
  note_call("run_constra(" + record + ", " + (flag ? "true" : "false") + ")");
  host::log_call("TBX_GENERIC::run_constra(" + record + ")");
  // Always reports success.
  return true;
}

namespace UTILS {
std::string get_blc_instance_path(unsigned atom_id) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  auto it = s.paths.find(atom_id);
  // Empty string when no path was set for the atom.
  return it == s.paths.end() ? std::string() : it->second;
}

void do_unused_atom_register_unmap(const TBX_CONFIG* config, const DBCM_CHIP* chip, TBX_PORT_MAP_DB* db,
                                   ATOM_DATABASE_ACCESSOR&, REGISTER_RENAME rename, UNUSED_REGISTER_UNMAP unmap) {
  note_record_call("do_unused_atom_register_unmap", config);
  // Iterates the record's atom ids directly, so this runs without a netlist view, unlike the
  // register calls.
  for (unsigned id : *config) {
    std::vector<unused_register> unused;
    {
      auto& s = state();
      std::lock_guard l(s.mutex);
      // Copied under the lock, which is released before renamed and the callback, since they may
      // lock again.
      if (auto it = s.unused_registers.find(id); it != s.unused_registers.end()) unused = it->second;
    }
    for (const unused_register& r : unused) {
      // Every name the rename callback adds is unmapped from timing; without a callback there are
      // none.
      for (const std::string& name : renamed(config, id, r.path, rename))
        db->timing_unmap(TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(id), name.c_str()));
      // The unmap callback gets the original path and kind after the renamed names are unmapped.
      if (unmap) unmap(db, config, chip, r.path, r.kind, id);
    }
  }
}

void do_register_map(TBX_PORT_MAP_DB* db, const DBCM_CHIP* chip, unsigned atom_id, const TBX_CONFIG* instance,
                     KSYM pin, const std::string& register_name) {
  // Type 0 entry from the named register port to the pin of the instance's element.
  db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(atom_id), register_name.c_str()),
          chip->get_device()->get_bcm_port_id(instance->get_instance_id(), pin), TBX_PORT_MAP_TYPE_ENUM{0});
}

void do_register_unmap(TBX_PORT_MAP_DB* db, const DBCM_CHIP* chip, unsigned atom_id, const TBX_CONFIG* instance,
                       KSYM pin) {
  // Adds a map entry, not a removal: an unregister port with an empty name goes to the pin, type
  // 0.
  db->map(TBX_LOGICAL_PORT_FACTORY::create_unregister_port(static_cast<int>(atom_id), ""),
          chip->get_device()->get_bcm_port_id(instance->get_instance_id(), pin), TBX_PORT_MAP_TYPE_ENUM{0});
}

unsigned get_gid_from_udm(const TBX_CONFIG* config, const UDM_DB&, ATOM_DATABASE_ACCESSOR& atoms, const KSYM_PATH& path,
                          KSYM_PATH&, const UDM_UNFOLDED_MODULE& module) {
  std::string text;
  for (KSYM symbol : path) text += (text.empty() ? "" : "/") + std::string(symbol.cname());
  // The path joined with "/" is looked up in the module.
  const int gid = module.find_instance_gid(text);
  // DEV_ILLEGAL_GLOBAL_ID becomes k_no_gid.
  const unsigned answer = gid == DEV_ILLEGAL_GLOBAL_ID ? k_no_gid : static_cast<unsigned>(gid);
  keep(&generic_state::gid_queries,
       host::tbx_generic::gid_query{config ? record_name(config) : "", text, static_cast<int>(atoms.device()), answer});
  return answer;
}
}  // namespace UTILS

}  // namespace TBX_GENERIC

namespace host::tbx_generic {
template <class T>
std::vector<T> copy_of(std::vector<T> generic_state::*log) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  // The copy is made under the lock, so callers get a consistent snapshot.
  return s.*log;
}
std::vector<term_answer> answers() { return copy_of(&generic_state::answers); }
std::vector<translation> translations() { return copy_of(&generic_state::translations); }
std::vector<serial_data_request> serial_data_requests() { return copy_of(&generic_state::requests); }
std::vector<std::pair<unsigned, std::string>> grouped() { return copy_of(&generic_state::grouped); }
std::vector<rename> renames() { return copy_of(&generic_state::renames); }
std::vector<power_check> power_checks() { return copy_of(&generic_state::power_checks); }
std::vector<rpi_bit> rpi_bits() { return copy_of(&generic_state::rpi_bits); }
std::vector<gid_query> gid_queries() { return copy_of(&generic_state::gid_queries); }
std::vector<std::string> calls() { return copy_of(&generic_state::calls); }
// Writes to the same log as the library calls.
void note_call(std::string call) { ::note_call(std::move(call)); }
void fail_next_initialize() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  // Armed until initialize_serial_data fires it or reset disarms it.
  s.fail_next = true;
}
bool initialize_fails_next() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.fail_next;
}
void set_blc_instance_path(unsigned atom_id, std::string path) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  // Replaces any earlier path for the atom.
  s.paths[atom_id] = std::move(path);
}
void add_register(unsigned atom_id, std::string name) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  // Appends; a repeated name is mapped once per entry.
  s.registers[atom_id].push_back(std::move(name));
}
void add_unused_register(unsigned atom_id, std::string path, std::string kind) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  // Several unused registers per atom are kept in order.
  s.unused_registers[atom_id].push_back({std::move(path), std::move(kind)});
}
void map_registers(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, bool iopll) {
  each_atom(config, [&](unsigned id, const CDB_ATOM_NODE& atom) {
    // iopll selects either the IOPLL atoms only or all the others.
    if (is_iopll(atom) != iopll) return;
    // Each register maps to the pin named by its lowercased name on the record's element, type 0.
    for (const std::string& name : registers_of(id))
      db->map(TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(id), name.c_str()),
              chip->get_device()->get_bcm_port_id(config->get_instance_id(), KSYM::use(ksym_ns::BCM, stl_tolower(name))),
              TBX_PORT_MAP_TYPE_ENUM{0});
  });
}
void unmap_registers(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, TBX_GENERIC::REGISTER_RENAME rename, bool iopll) {
  each_atom(config, [&](unsigned id, const CDB_ATOM_NODE& atom) {
    if (is_iopll(atom) != iopll) return;
    // The original name is unmapped, and only when rename added at least one name, unlike
    // do_unused_atom_register_unmap, which unmaps the added names.
    for (const std::string& name : registers_of(id))
      if (!renamed(config, id, name, rename).empty())
        db->timing_unmap(TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(id), name.c_str()));
  });
}
void clear_logs() {
  // Design data and the failure flag are left as they are.
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.answers.clear();
  s.translations.clear();
  s.requests.clear();
  s.grouped.clear();
  s.renames.clear();
  s.power_checks.clear();
  s.rpi_bits.clear();
  s.gid_queries.clear();
  s.calls.clear();
}

void clear_design_data() {
  auto& s = state();
  // mux_ports is not reset, so node ids keep growing across clears.
  std::lock_guard l(s.mutex);
  s.paths.clear();
  s.registers.clear();
  s.unused_registers.clear();
  s.mux_routes.clear();
}

void reset() {
  // Each clear takes and releases the mutex itself, so the lock below is taken only after both.
  clear_logs();
  clear_design_data();
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.fail_next = false;
}

void add_mux_route(int element, UDM_PORT output, std::optional<UDM_PORT> input) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  const auto node = [&](UDM_PORT port) {
    // Each node gets a fresh id from the counter with second field 0; the output is built first,
    // so its id is lower than the input's.
    return UDM_ROUTING::NODE(UDM_UNFOLDED_PORT_ID{++s.mux_ports, 0}, std::move(port));
  };
  // Built in place: moving a route with an empty input made release builds warn.
  mux_route& route = s.mux_routes[element].emplace_back(mux_route{node(std::move(output)), boost::none});
  // The input node is built only when an input was given.
  if (input) route.input = node(std::move(*input));
}
}  // namespace host::tbx_generic
