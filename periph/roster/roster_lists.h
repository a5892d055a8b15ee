#pragma once
// The module roster: which periphery modules take part in periphery placement for a device
// family, and the loading of the periphery libraries' atom-legality plugins.
#include "host/device/dev.h"
#include "periph/roster/roster_export.h"

namespace ROSTER {
// Creates the periphery modules of the family and registers each with PCC_ENV, which owns
// it from then on. Nothing when `roster_skip` is on; an internal error for a family the
// roster does not know.
ROSTER_EXPORT void create_modules(DEV_FAMILY_ENUM family);
}  // namespace ROSTER

// Has the periphery libraries register their atom-legality plugins, in a fixed order.
extern "C" ROSTER_EXPORT void roster_load_cut_atom_legality_plugins();

// The family branches. The family only goes to the transceiver factory.
void roster_create_gen6_modules(DEV_FAMILY_ENUM family);
void roster_create_gen7_modules(DEV_FAMILY_ENUM family);
