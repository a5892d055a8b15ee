/*
 * Drives every module made for the current device through the configuration steps and records each
 * operation that ran. run_config_flow checks that the design's device is the current one, resets
 * between flows, pairs each created module with an empty record database and runs one module_run
 * per module in creation order. A module_run holds references into its module pair, the result and
 * the design, calls the creator and translator in a fixed order, and appends a step line after
 * each operation. The port maps of every module go into the result's single database.
 */
#include "host/program/config_flow.h"

#include <functional>
#include <string>
#include <string_view>

#include "host/config/tbx_netlist.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom.h"
#include "host/program/host_reset.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"

namespace host {
namespace {

// Every atom of the design, black-box contents included.
void collect_atoms(const CDB_ATOM_NETLIST& netlist, KTL_INT_SET_T<unsigned>& ids) {
  // Atom ids go into a set, so an id met twice is kept once; black boxes are followed into their
  // child netlists recursively.
  for (const CDB_ATOM_NODE* atom : netlist.get_atoms()) {
    ids.insert(atom->get_id());
    if (atom->is_blackbox())
      if (const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist())
        collect_atoms(*child, ids);
  }
}

// The translator's type information lives in the plug-in that defines it, so the host
// must not ask for it (as a dynamic type check would).
class module_run {
 public:
  // The creator and translator getters must answer non-null, since both are dereferenced here.
  __attribute__((no_sanitize("vptr"))) module_run(config_flow_module& m, config_flow_result& result, sample_device& design)
      : m_creator(*m.module->get_config_creator()),
        m_translator(*m.module->get_translator()),
        m_records(*m.records),
        m_result(result),
        m_design(design),
        m_name(m.module->get_name().cname()) {}

  __attribute__((no_sanitize("vptr"))) void run() {
    m_creator.initialize_serial_data(nullptr);
    step("initialize_serial_data");

    const DBCM_DEVICE* model = m_design.model();
    // Elements are visited by index, 0 up to the tree's size minus one, each with the same record
    // database.
    for (int element = 0; element < model->get_tree().size(); ++element)
      m_creator.create_configs(model, element, &m_records);
    step("create_configs");
    // Records are attached only once create_configs has added them all, and before group_atoms,
    // which needs the attached views.
    for (KSYM name : m_records.names()) m_design.attach(*m_records.get_config(name));

    KTL_INT_SET_T<unsigned> atoms;
    collect_atoms(m_design.netlist(), atoms);
    m_translator.group_atoms(&atoms, &m_design.placement(), model, &m_records);
    step("group_atoms");

    DBCM_CHIP* chip = m_design.chip();
    TBX_PORT_MAP_DB* maps = &m_result.port_maps;
    each_record("populate_config", [&](TBX_CONFIG* r) { m_creator.populate_config(r, nullptr, model); });
    each_record("port_map_timing", [&](TBX_CONFIG* r) { m_creator.port_map_timing(maps, r, chip); });
    each_record("port_map_top_level", [&](TBX_CONFIG* r) { m_creator.port_map_top_level(maps, r, chip); });
    each_record("port_map_power", [&](TBX_CONFIG* r) { m_creator.port_map_power(maps, r, chip); });
    each_record("rpi_map", [&](TBX_CONFIG* r) { m_creator.rpi_map(maps, r, chip, nullptr); });
    // The translator's answer for each driven record is kept in its step line rather than stopping
    // the flow.
    for (TBX_CONFIG* r : driven_records()) {
      const bool translated = m_translator.translate_config(r, chip);
      step("translate_config ", r->get_name().cname(), translated ? " -> true" : " -> false");
    }

    m_creator.cleanup_serial_data();
    step("cleanup_serial_data");
  }

 private:
  // "<module>: <what...>", built in one piece: a step is noted per record and operation.
  template <class... Parts>
  void step(const Parts&... what) {
    std::string line;
    // Reserves the module name, the two characters of ": " and every part; for example "IOSS" with
    // "rpi_map", " ", "r0" needs 4+2+7+1+2 = 16.
    line.reserve(m_name.size() + 2 + (std::string_view(what).size() + ...));
    line.append(m_name).append(": ");
    (line.append(what), ...);
    m_result.steps.push_back(std::move(line));
  }

  // Rebuilt at each step, so a record's emptiness is judged as it stands when that step starts.
  std::vector<TBX_CONFIG*> driven_records() const {
    std::vector<TBX_CONFIG*> records;
    for (KSYM name : m_records.names()) {
      TBX_CONFIG* r = m_records.get_config(name);
      if (!r->is_empty() || m_creator.run_on_empty_blocks()) records.push_back(r);
    }
    return records;
  }

  void each_record(const char* operation, const std::function<void(TBX_CONFIG*)>& fn) {
    for (TBX_CONFIG* r : driven_records()) {
      fn(r);
      // The step is noted only after the operation returns, so an operation that throws leaves no
      // line.
      step(operation, " ", r->get_name().cname());
    }
  }

  TBX_CONFIG_CREATOR_MODULE& m_creator;
  TBX_TRANSLATOR_MODULE& m_translator;
  TBX_CFG_DB& m_records;
  config_flow_result& m_result;
  sample_device& m_design;
  std::string m_name;
};

}  // namespace

std::unique_ptr<config_flow_result> run_config_flow(sample_device& design) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device != &design.device())
    MSG_INTERNAL_ERROR::report("run_config_flow: the design's device is not the current device", "HOST", __FILE__,
                               __LINE__);
  // Resets before the modules are made, so logs and state from the previous flow do not mix into
  // this one.
  reset(reset_depth::between_flows);
  auto result = std::make_unique<config_flow_result>();
  const DEV_BASIC_INFO& info = device->get_basic_info();
  for (auto& module : tbx::create_modules(info.get_family_enum(), info.get_device_enum()))
    result->modules.push_back({std::move(module), std::make_unique<TBX_CFG_DB>()});
  for (config_flow_module& m : result->modules) module_run(m, *result, design).run();
  return result;
}

}  // namespace host
