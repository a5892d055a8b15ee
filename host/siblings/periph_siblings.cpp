/*
 * Defines every sibling-library factory and loader declared in the header through two macros. Each
 * factory logs its qualified name followed by "()" and returns a new module carrying that name;
 * each loader only logs. The transceiver factory logs its family number and answers a module or
 * null according to a process-wide atomic flag. Module constructors and destructors keep an atomic
 * count of live modules, so tests can detect modules nobody deleted. create_device applies the
 * device model registered for the module's name to the module's FPP device.
 */
#include "host/siblings/periph_siblings.h"

#include <atomic>
#include <string>

#include "host/runtime/call_log.h"

namespace {
// Read by hssi_fpp_create_module and written by set_transceiver_answers_module and reset. Being
// atomic, it can be read and written from different threads without a data race.
std::atomic<bool> g_transceiver_answers_module{true};
// Raised in each module constructor and lowered in its destructor; live_modules reads it.
std::atomic<int> g_live_modules{0};

// The caller owns the returned module. The log text is the module name plus "()", e.g.
// "GENPAD::create_gen6_module" logs "GENPAD::create_gen6_module()".
PCC_MODULE* make(const char* factory) {
  host::log_call(std::string(factory) + "()");
  return new host::siblings::module(factory);
}
}  // namespace

// Stringizing and adjacent-literal concatenation build the name at compile time. For example,
// SIBLING_FACTORY(GENPAD, create_gen6_module) defines GENPAD::create_gen6_module returning
// make("GENPAD::create_gen6_module"). A qualified definition needs the header's declaration in
// that namespace.
#define SIBLING_FACTORY(library, factory) \
  PCC_MODULE* library::factory() { return make(#library "::" #factory); }
// A loader leaves only its log entry and registers nothing.
#define SIBLING_LOADER(library, loader) \
  void library::loader() { host::log_call(#library "::" #loader "()"); }

SIBLING_FACTORY(GENPAD, create_gen6_module)
SIBLING_FACTORY(GENPAD, create_gen8_module)
SIBLING_FACTORY(GENPAD, create_gen9_module)
SIBLING_FACTORY(GENPAD, create_logical_module)
SIBLING_LOADER(GENPAD, load_cut_atom_legality_plugin)

SIBLING_FACTORY(EMIF, create_gpio_gen6_module)
SIBLING_FACTORY(EMIF, create_gpio_gen7_module)
SIBLING_FACTORY(EMIF, create_emif_gen6_module)
SIBLING_FACTORY(EMIF, create_emif_gen8_module)
SIBLING_LOADER(EMIF, load_cut_atom_legality_plugins)

SIBLING_FACTORY(CCLK, create_module)
SIBLING_FACTORY(CCLK, create_gen7_module)
SIBLING_LOADER(CCLK, load_cut_atom_legality_plugin)

SIBLING_FACTORY(AUXBLK, create_module)
SIBLING_FACTORY(AUXBLK, create_gen7_module)
SIBLING_FACTORY(AUXBLK, create_gen9_module)

SIBLING_FACTORY(LVDS, create_gen6_module)
SIBLING_FACTORY(LVDS, create_gen7_module)
SIBLING_LOADER(LVDS, thistle_load_cut_atom_legality_plugins)

SIBLING_FACTORY(HPS, create_gen6_module)
SIBLING_FACTORY(HPS, create_gen7_module)
SIBLING_LOADER(HPS, load_cut_atom_legality_plugin)

SIBLING_FACTORY(OCT, create_gen6_module)
SIBLING_FACTORY(OCT, create_gen7_module)
SIBLING_FACTORY(OCT, create_io96b_module)
SIBLING_LOADER(OCT, load_cut_atom_legality_plugin)

SIBLING_FACTORY(OPTDES, create_module)

SIBLING_FACTORY(AUXNINE, create_gen9_module)

SIBLING_FACTORY(IODLY, create_io96b_module)

SIBLING_FACTORY(BANKAID, create_common_module)
SIBLING_FACTORY(BANKAID, create_io96b_module)
SIBLING_FACTORY(BANKAID, create_hvio_module)
SIBLING_LOADER(BANKAID, load_cut_atom_legality_plugin)
SIBLING_LOADER(BANKAID, bankaid_hvio_load_cut_atom_legality_plugin)

SIBLING_FACTORY(CPA, create_gen6_module)
SIBLING_FACTORY(CPA, create_gen7_module)
SIBLING_LOADER(CPA, thistle_load_cut_atom_legality_plugins)

SIBLING_FACTORY(PHYCLK, create_gen7_module)

SIBLING_FACTORY(DIEBUS, create_gen7_module)
SIBLING_FACTORY(DIEBUS, create_gen9_module)
SIBLING_FACTORY(DIEBUS, create_diebusfbrpll_module)
SIBLING_LOADER(DIEBUS, load_cut_atom_legality_plugin)

SIBLING_FACTORY(ESRAM, create_gen7_module)
SIBLING_FACTORY(ESRAM, create_gen8_module)

SIBLING_FACTORY(UFI, create_gen8_module)

SIBLING_FACTORY(NOC, create_gen9_module)
SIBLING_FACTORY(NOC, create_fake_io_module)
SIBLING_LOADER(NOC, load_cut_atom_legality_plugin)

SIBLING_FACTORY(OPTLINK, create_optlink_yv4_module)

#undef SIBLING_FACTORY
#undef SIBLING_LOADER

PCC_MODULE* hssi_fpp_create_module(DEV_FAMILY_ENUM family) {
  // The family is logged as its integer value, and the call is logged whether or not a module is
  // answered.
  host::log_call("hssi_fpp_create_module(" + std::to_string(static_cast<int>(family)) + ")");
  return g_transceiver_answers_module ? new host::siblings::module("hssi_fpp_create_module") : nullptr;
}

namespace host::siblings {
// Every construction counts here, both through make and through hssi_fpp_create_module.
module::module(std::string name) : m_name(std::move(name)) { ++g_live_modules; }
module::~module() { --g_live_modules; }

bool module::create_device() {
  const host::periph::sibling_device_model* model = host::periph::find_sibling_device_model(m_name);
  // With no model registered for the name, or a null m_fpp_device, this reports success without
  // doing anything; otherwise it answers the model's result.
  return model && m_fpp_device ? (*model)(*m_fpp_device) : true;
}

void set_transceiver_answers_module(bool answers) { g_transceiver_answers_module = answers; }
int live_modules() { return g_live_modules.load(); }
// Only the transceiver flag is restored; the live-module count still tracks existing objects.
void reset() { g_transceiver_answers_module = true; }
}  // namespace host::siblings
