// PLACEHOLDER. The factory of the gen9 reference-clock module, which is not built yet. It
// exists so that modroster, which binds every factory by name, links and loads; it goes
// when its module is built.
//
// The placeholder names itself in a debug line (callers' tests tell them apart by
// it) and reports "UNIMPLEMENTED"; it never answers a module.
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_factories.h"

namespace {
[[noreturn]] void unimplemented(const char* factory) {
  helix_debug_line("%s is not built yet", factory);
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}
}  // namespace

PCC_MODULE* HELIX::create_refclk_input_gen9_module() { unimplemented("HELIX::create_refclk_input_gen9_module"); }
