// clockplace's module id and its load-time sequence.
#include "common/lib_runtime.h"
#include "common/properties_symbols.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_msg.h"
#include "periph/helix/helix_util.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "periph/helix/refclk/refclk_gen9.h"

// The host reads the module id through this definition. It is the same value helix_util.cpp stamps
// on each promotion rule it creates and on its debug lines.
const char* const host::k_module_id = k_helix_module_id;

namespace lib {
namespace {
// Each entry names a load step and gives its load call and its unload call. A nullptr unload marks
// a step that only reads settings or registers symbols and has nothing to undo.
constexpr initialiser k_initialisers[] = {
    k_se_translator_initialiser,
    k_memory_initialiser,
    {"MSG_ID_REGISTRAR", helix_register_msg_ids, helix_unregister_msg_ids},
    {"IOPLL_ATOM_SYMBOLS", helix_register_iopll_atom_symbols, helix_release_iopll_atom_symbols},
    {"enable_refclk0_routing_via_core", helix_read_load_time_settings, nullptr},
    {"refclk_gen6 settings", refclk_read_load_time_settings, nullptr},
    {"refclk_gen9 settings", refclk_gen9_read_load_time_settings, nullptr},
    {"atom legality ports", helix_atom_legality_load, helix_atom_legality_unload},
    {"Properties symbols", register_properties_symbols, nullptr},
};
}  // namespace

// The span's length comes from the array itself, so adding an entry above needs no count kept
// anywhere else.
std::span<const initialiser> static_initialisers() { return k_initialisers; }
}  // namespace lib
