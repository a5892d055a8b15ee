// modroster's module id and its load-time sequence.
#include "common/lib_runtime.h"
#include "common/properties_symbols.h"
#include "periph/roster/roster_debug.h"

const char* const host::k_module_id = k_roster_module_id;

namespace lib {
namespace {
constexpr initialiser k_initialisers[] = {
    k_se_translator_initialiser,
    k_memory_initialiser,
    {"Properties symbols", register_properties_symbols, nullptr},
};
}  // namespace

std::span<const initialiser> static_initialisers() { return k_initialisers; }
}  // namespace lib
