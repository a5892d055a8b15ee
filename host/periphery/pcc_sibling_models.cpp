/*
 * Maps a module name to the device model that sibling module contributes. Setting a name again
 * replaces its model. A lookup of an unknown name returns null.
 */
#include "host/periphery/pcc.h"

#include <map>
#include <string>

// ---- device models of the sibling modules ------------------------------------------------------

namespace {
std::map<std::string, host::periph::sibling_device_model>& sibling_models() {
  // Never destroyed, so lookups still work during static destruction.
  static auto& models = *new std::map<std::string, host::periph::sibling_device_model>;
  return models;
}
}  // namespace

void host::periph::set_sibling_device_model(const std::string& module, sibling_device_model model) {
  sibling_models()[module] = std::move(model);
}

const host::periph::sibling_device_model* host::periph::find_sibling_device_model(const std::string& module) {
  const auto it = sibling_models().find(module);
  // The pointer stays valid through later insertions, because std::map does not move its nodes.
  // Replacing or clearing the entry ends that.
  return it == sibling_models().end() ? nullptr : &it->second;
}

void host::periph::clear_sibling_device_models() { sibling_models().clear(); }
