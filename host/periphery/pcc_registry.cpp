/*
 * Holds the process-wide list of PCC modules and runs their phases in order. Each phase calls one
 * member function on every required module, in registration order. A phase stops at the first
 * module that returns false, and the next phase runs only if the previous one succeeded. Every
 * attempted call is written to m_operation_log.
 */
#include "host/periphery/pcc.h"

#include <algorithm>

#include "host/periphery/pcc_assert.h"

// ---- the registry ----------------------------------------------------------------------------

PCC_ENV& PCC_ENV::get() {
  // Never destroyed, so the registry can still be reached during static destruction.
  static auto& env = *new PCC_ENV;
  return env;
}

void PCC_ENV::register_module(PCC_MODULE* module) {
  PCC_ASSERT(module != nullptr);
  // Registering the same module twice trips the assertion.
  PCC_ASSERT(std::find(m_modules.begin(), m_modules.end(), module) == m_modules.end());
  m_modules.push_back(module);
}

void PCC_ENV::clear_modules() {
  // A module's destructor may look the registry up; empty it first.
  std::vector<PCC_MODULE*> modules;
  modules.swap(m_modules);
  // The registry owns its modules and deletes them here.
  for (PCC_MODULE* m : modules) delete m;
  m_operation_log.clear();
}

std::vector<PCC_MODULE*> PCC_ENV::required_modules() const {
  // Keeps registration order.
  std::vector<PCC_MODULE*> required;
  for (PCC_MODULE* m : m_modules)
    if (m->is_required()) required.push_back(m);
  return required;
}

bool PCC_ENV::run_operation(const std::vector<PCC_MODULE*>& modules, const char* name, bool (PCC_MODULE::*call)()) {
  for (PCC_MODULE* m : modules) {
    // Logged before the call, so a failing module is the last entry in the log.
    m_operation_log.push_back(m->name() + "::" + name);
    if (!(m->*call)()) return false;
  }
  return true;
}

bool PCC_ENV::run_netlist_operations() {
  const std::vector<PCC_MODULE*> required = required_modules();
  return run_operation(required, "netlist_read_assignments", &PCC_MODULE::netlist_read_assignments) &&
         run_operation(required, "netlist_legalize_without_design", &PCC_MODULE::netlist_legalize_without_design);
}

bool PCC_ENV::run_model_operations(FPP_DEVICE& device, FPP_DESIGN& design) {
  // Every required module gets the device and design before create_device runs, because later
  // phases may use them.
  const std::vector<PCC_MODULE*> required = required_modules();
  for (PCC_MODULE* m : required) {
    m->set_device(&device);
    m->set_design(&design);
  }
  return run_operation(required, "create_device", &PCC_MODULE::create_device) &&
         run_operation(required, "alter_device", &PCC_MODULE::alter_device) &&
         run_operation(required, "create_design", &PCC_MODULE::create_design) &&
         run_operation(required, "alter_design", &PCC_MODULE::alter_design);
}

bool PCC_ENV::run_post_placement() {
  return run_operation(required_modules(), "post_process_legal_placement", &PCC_MODULE::post_process_legal_placement);
}
