// modroster's module id, its module switches and its load-time sequence.
#include "periph/roster/roster_load.h"

#include "common/lib_runtime.h"
#include "common/properties_symbols.h"
#include "periph/roster/roster_debug.h"

// The host code declares this pointer; this library defines it and points it at the roster's
// module id constant.
const char* const host::k_module_id = k_roster_module_id;

// Constant-initialised: the load hook writes them before any dynamic initialisation.
constinit bool roster_enable_auxnine = false;
// The false set here only holds until the switches are read. The default passed to the settings
// read comes from k_switches below, and it is true for every switch except roster_enable_optlink.
constinit bool roster_enable_genpad = false;
constinit bool roster_enable_gpio = false;
constinit bool roster_enable_helix = false;
constinit bool roster_enable_cpa = false;
constinit bool roster_enable_ufi = false;
constinit bool roster_enable_auxblk = false;
constinit bool roster_enable_emif = false;
constinit bool roster_enable_refclk = false;
constinit bool roster_enable_lvds = false;
constinit bool roster_enable_hps = false;
constinit bool roster_enable_oct = false;
constinit bool roster_enable_diebus = false;
constinit bool roster_enable_esram = false;
constinit bool roster_enable_hssi = false;
constinit bool roster_enable_cclk = false;
constinit bool roster_enable_phyclk = false;
constinit bool roster_enable_noc = false;
constinit bool roster_enable_bankaid = false;
constinit bool roster_enable_bankaid_hvio = false;
constinit bool roster_enable_bankaid_common = false;
constinit bool roster_enable_iodly = false;
constinit bool enable_cut_noc_checks = false;
constinit bool roster_enable_yv8_diebus = false;
constinit bool roster_enable_yv8_refclk = false;
// This is the one switch whose default in k_switches is false, so it is the only one still off
// after a read that falls back to the defaults.
constinit bool roster_enable_optlink = false;
constinit bool enable_cut_diebus_checks = false;
constinit bool roster_enable_diebusfbrpll = false;

namespace {

// The key is the variable's own name, turned into a string by the macro. Renaming a flag therefore
// renames the setting it is read from. The third field is the flag's address, which the settings
// read writes through.
#define ROSTER_SWITCH(key, default_value) {#key, default_value, &key}
// This can be constexpr because the address of a global with static storage is a constant
// expression. The order of the entries is the read order that roster_switches reports.
constexpr lib::load_setting k_switches[] = {
    ROSTER_SWITCH(roster_enable_auxnine, true),
    ROSTER_SWITCH(roster_enable_genpad, true),
    ROSTER_SWITCH(roster_enable_gpio, true),
    ROSTER_SWITCH(roster_enable_helix, true),
    ROSTER_SWITCH(roster_enable_cpa, true),
    ROSTER_SWITCH(roster_enable_ufi, true),
    ROSTER_SWITCH(roster_enable_auxblk, true),
    ROSTER_SWITCH(roster_enable_emif, true),
    ROSTER_SWITCH(roster_enable_refclk, true),
    ROSTER_SWITCH(roster_enable_lvds, true),
    ROSTER_SWITCH(roster_enable_hps, true),
    ROSTER_SWITCH(roster_enable_oct, true),
    ROSTER_SWITCH(roster_enable_diebus, true),
    ROSTER_SWITCH(roster_enable_esram, true),
    ROSTER_SWITCH(roster_enable_hssi, true),
    ROSTER_SWITCH(roster_enable_cclk, true),
    ROSTER_SWITCH(roster_enable_phyclk, true),
    ROSTER_SWITCH(roster_enable_noc, true),
    ROSTER_SWITCH(roster_enable_bankaid, true),
    ROSTER_SWITCH(roster_enable_bankaid_hvio, true),
    ROSTER_SWITCH(roster_enable_bankaid_common, true),
    ROSTER_SWITCH(roster_enable_iodly, true),
    ROSTER_SWITCH(enable_cut_noc_checks, true),
    ROSTER_SWITCH(roster_enable_yv8_diebus, true),
    ROSTER_SWITCH(roster_enable_yv8_refclk, true),
    ROSTER_SWITCH(roster_enable_optlink, false),
    ROSTER_SWITCH(enable_cut_diebus_checks, true),
    ROSTER_SWITCH(roster_enable_diebusfbrpll, true),
};
#undef ROSTER_SWITCH

// Fills every flag from the settings in a single pass. It is registered as an initialiser below,
// so it runs once while the library loads and is never run again.
void read_switches() { lib::read_load_settings(k_switches); }

}  // namespace

// Returns the same table that read_switches uses, so callers see each key, its default and its
// flag in read order.
std::span<const lib::load_setting> roster_switches() { return k_switches; }

namespace lib {
namespace {
// The switches come after the start-up statics that every library shares.
constexpr initialiser k_initialisers[] = {
    k_se_translator_initialiser,
    k_memory_initialiser,
    {"Properties symbols", register_properties_symbols, nullptr},
    {"module switches", read_switches, nullptr},
};
}  // namespace

// The load sequence runs these entries in array order. Because the switches come last, code run by
// the earlier initialisers still sees every flag at its constant-initialised false.
std::span<const initialiser> static_initialisers() { return k_initialisers; }
}  // namespace lib
