#pragma once
// clockplace's published interface (clockplace.map): the module factories and the
// atom-legality plugin loader. Each factory answers a new module that its caller hands to
// the periphery environment.
#include "host/periphery/pcc.h"
#include "periph/helix/helix_export.h"

namespace HELIX {
// A new HELIX_GEN6; an internal error while one lives.
HELIX_EXPORT PCC_MODULE* create_gen6_module();
// A new HELIX_GEN7; an internal error while one lives.
HELIX_EXPORT PCC_MODULE* create_gen7_module();
// A new HELIX_GEN8; an internal error while one lives.
HELIX_EXPORT PCC_MODULE* create_gen8_module();
// A new HELIX_LOGICAL; an internal error while one lives.
HELIX_EXPORT PCC_MODULE* create_logical_module();
// A new HELIX_COMMON_GEN9, HELIX_IO96_GEN9, HELIX_LCELL or HELIX_HVIO at every call.
HELIX_EXPORT PCC_MODULE* create_common_gen9_module();
HELIX_EXPORT PCC_MODULE* create_io96_gen9_module();
HELIX_EXPORT PCC_MODULE* create_lcell_module();
HELIX_EXPORT PCC_MODULE* create_hvio_module();
// A new REFCLK_INPUT_GEN6 / REFCLK_INPUT_GEN7; an internal error while one of the same
// class lives.
HELIX_EXPORT PCC_MODULE* create_refclk_input_gen6_module();
HELIX_EXPORT PCC_MODULE* create_refclk_input_gen7_module();
// A new REFCLK_INPUT_GEN9 at every call.
HELIX_EXPORT PCC_MODULE* create_refclk_input_gen9_module();
// Registers the PLL atom-legality plugin with the host's legality framework, which owns it.
HELIX_EXPORT void load_cut_atom_legality_plugin();
}  // namespace HELIX
