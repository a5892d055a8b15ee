#include "host/config/tbx_generic.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/call_log.h"
#include "host/runtime/ktl.h"

namespace {
struct generic_state {
  std::mutex mutex;
  std::vector<host::tbx_generic::term_answer> answers;
  std::vector<host::tbx_generic::translation> translations;
  std::vector<std::string> calls;
  bool fail_next = false;
  std::map<unsigned, std::string> paths;
};
generic_state& state() {
  static auto& s = *new generic_state;
  return s;
}

void note_call(std::string call) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.calls.push_back(std::move(call));
}

const DYGR_ROUTE_INFO* route_info() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DYGR_DIE_INFO* die = device ? device->get_die_info().get_dygr_die_info() : nullptr;
  return die ? die->get_route_info() : nullptr;
}

// The first top-level BLC port breadth first from `gid`, or DEV_ILLEGAL_GLOBAL_ID.
int nearest_top_level_port(const DYGR_ROUTE_INFO& route, int gid, bool fanin) {
  std::deque<std::pair<int, int>> queue{{dygr_unmark_element_id(gid), 0}};
  std::unordered_set<int> seen{queue.front().first};
  while (!queue.empty()) {
    const auto [at, depth] = queue.front();
    queue.pop_front();
    if (route.is_top_level_blc_port(at)) return at;
    if (depth >= 20) continue;
    const DYGR_ROUTE_ELEMENT* element = route.get_route_element(at);
    for (int next : fanin ? element->get_fanin() : element->get_fanout())
      if (seen.insert(next).second) queue.emplace_back(next, depth + 1);
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

// The record's pin that the term's route reaches at the top level, or none.
std::optional<std::uint64_t> top_level_pin(const TBX_CONFIG& record, const DBCM_CHIP& chip, const CDB_ATOM_NODE& atom,
                                           bool input, int port_type, int port_index) {
  const DYGR_ROUTE_INFO* route = route_info();
  if (!route) return std::nullopt;
  const int port = input ? route->get_input_port_gid(atom.get_location_index(), port_type, port_index)
                         : route->get_output_port_gid(atom.get_location_index(), port_type, port_index);
  if (port == DEV_ILLEGAL_GLOBAL_ID) return std::nullopt;
  const int top = nearest_top_level_port(*route, port, input);
  const DYGR_ROUTE_ELEMENT* element = route->get_route_element(top);
  const char* first = nullptr;
  const char* second = nullptr;
  if (!element || !route->get_element_names(element->get_element_enum(), element->get_index(), first, second))
    return std::nullopt;
  return chip.get_device()->get_bcm_port_id(record.get_instance_id(), KSYM::use(ksym_ns::BCM, stl_tolower(second)));
}

template <class FILTER, class TERM>
int first_admitting(std::initializer_list<FILTER> filters, const TERM* term) {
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
  if (!view) return;
  for (unsigned id : *config) {
    const auto atom_view = view->get_node(id);
    if (!atom_view) continue;
    const CDB_ATOM_NODE* atom = atom_view->get_node();
    if (!node || !node(atom)) continue;
    const auto offer = [&](const auto* term, int filter, bool input, int port_type) {
      {
        auto& s = state();
        std::lock_guard l(s.mutex);
        s.answers.push_back({map, id, input, port_type, term->get_port_index(), filter});
      }
      if (filter == 0) return;
      if (const auto pin = top_level_pin(*config, *chip, *atom, input, port_type, term->get_port_index()))
        db->map({static_cast<int>(id), static_cast<int>(term->get_port_symbol().get_handle()),
                 static_cast<std::uint16_t>(term->get_port_index()), 0},
                *pin, type);
    };
    for (const CDB_ATOM_OTERM* term : atom->oterms())
      offer(term, first_admitting(outs, term), false, term->get_port_type());
    for (const CDB_ATOM_ITERM* term : atom->iterms())
      offer(term, first_admitting(ins, term), true, term->get_port_type());
  }
}
}  // namespace

namespace TBX_GENERIC {

boost::optional<ATOM_DATABASE_ACCESSOR> initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER*,
                                                               const std::unordered_set<KSYM>& atom_types,
                                                               const std::unordered_set<KSYM>&,
                                                               const std::unordered_set<KSYM>&, bool,
                                                               const std::string& name,
                                                               boost::optional<ATOM_DATABASE_ACCESSOR&>,
                                                               const std::string&) {
  note_call("initialize_serial_data(" + name + ", " + std::to_string(atom_types.size()) + " types)");
  auto& s = state();
  {
    std::lock_guard l(s.mutex);
    if (s.fail_next) {
      s.fail_next = false;
      return boost::none;
    }
  }
  return ATOM_DATABASE_ACCESSOR(name, atom_types);
}

void port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR&,
                     NODE_FILTER node, OTERM_FILTER out1, ITERM_FILTER in1, OTERM_FILTER out2, ITERM_FILTER in2,
                     bool) {
  note_call(std::string("port_map_timing(") + config->get_name().cname() + ")");
  generic_map("timing", db, config, chip, node, {out1, out2}, {in1, in2}, TBX_PORT_MAP_TYPE_ENUM{0});
}

void port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                        ATOM_DATABASE_ACCESSOR&, NODE_FILTER node, OTERM_FILTER out1, ITERM_FILTER in1,
                        OTERM_FILTER out2, ITERM_FILTER in2, OTERM_FILTER out3, ITERM_FILTER in3, bool) {
  note_call(std::string("port_map_top_level(") + config->get_name().cname() + ")");
  generic_map("top level", db, config, chip, node, {out1, out2, out3}, {in1, in2, in3}, TBX_PORT_MAP_TYPE_ENUM{1});
}

void translate(TBX_CONFIG* config, DBCM_CHIP* chip, ATOM_DATABASE_ACCESSOR& atoms, std::unordered_set<KSYM> kinds,
               std::shared_ptr<const UDM_DB> design_model, MODULE_FILTER, INSTANCE_FILTER instance_filter,
               ATOM_FILTER atom_filter) {
  const std::string record = config->get_name().cname();
  note_call("translate(" + record + ")");
  host::log_call("TBX_GENERIC::translate(" + record + ")");
  host::tbx_generic::translation t{record, &atoms, {}, design_model != nullptr, {}, {}, 0, 0};
  for (KSYM kind : kinds) t.kinds.emplace_back(kind.cname());
  std::sort(t.kinds.begin(), t.kinds.end());
  // The stand-in's design model lists no modules, so the module filter is never asked.
  if (const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist())
    for (unsigned id : *config) {
      const auto node = view->get_node(id);
      if (!node || kinds.count(node->get_basic_type()) == 0) continue;
      (atom_filter && atom_filter(node->get_node()) ? t.filtered_atoms : t.translated).push_back(id);
    }
  std::vector<const TBX_CONFIG*> pending{config};
  while (!pending.empty()) {
    const TBX_CONFIG* at = pending.back();
    pending.pop_back();
    const DBCM_INSTANCE instance = chip->get_instance(at->get_instance_id());
    ++t.instances_offered;
    if (instance_filter && instance_filter(&instance)) ++t.instances_filtered;
    for (const TBX_CONFIG* child : at->children()) pending.push_back(child);
  }
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.translations.push_back(std::move(t));
}

bool run_constra(TBX_CONFIG* config, DBCM_CHIP*, bool flag) {
  const std::string record = config->get_name().cname();
  note_call("run_constra(" + record + ", " + (flag ? "true" : "false") + ")");
  host::log_call("TBX_GENERIC::run_constra(" + record + ")");
  return true;
}

namespace UTILS {
std::string get_blc_instance_path(unsigned atom_id) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  auto it = s.paths.find(atom_id);
  return it == s.paths.end() ? std::string() : it->second;
}
}  // namespace UTILS

}  // namespace TBX_GENERIC

namespace host::tbx_generic {
std::vector<term_answer> answers() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.answers;
}
std::vector<translation> translations() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.translations;
}
std::vector<std::string> calls() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  return s.calls;
}
void fail_next_initialize() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.fail_next = true;
}
void set_blc_instance_path(unsigned atom_id, std::string path) {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.paths[atom_id] = std::move(path);
}
void clear_logs() {
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.answers.clear();
  s.translations.clear();
  s.calls.clear();
}

void reset() {
  clear_logs();
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.fail_next = false;
  s.paths.clear();
}
}  // namespace host::tbx_generic
