#pragma once
// The translator base (its members are this library's) and the checked way from a
// translator to the config creator of its own module.
#include "host/config/tbx_module.h"
#include "host/runtime/module_context.h"

// The owner module's config creator as the translator's own creator class. A creator of
// another class (or no owner yet) is the internal error "config_creator", reported at the
// caller's file and line.
template <class CREATOR>
CREATOR* tbx_ioss_own_config_creator(const TBX_TRANSLATOR_MODULE* translator, const char* file, int line) {
  const TBX_MODULE* owner = translator->get_owner();
  auto* creator = owner ? dynamic_cast<CREATOR*>(owner->get_config_creator()) : nullptr;
  if (creator == nullptr) MSG_INTERNAL_ERROR::report("config_creator", host::k_module_id, file, line);
  return creator;
}
#define TBX_IOSS_OWN_CONFIG_CREATOR(CREATOR) tbx_ioss_own_config_creator<CREATOR>(this, __FILE__, __LINE__)
