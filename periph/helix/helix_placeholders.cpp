// PLACEHOLDERS. The factories of the PLL and reference-clock modules that are not built
// yet. They exist so that modroster, which binds every
// factory by name, links and loads; each one goes when its module is built.
//
// A placeholder factory names itself in a debug line (callers' tests tell them apart by
// it) and reports "UNIMPLEMENTED"; it never answers a module.
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_factories.h"

namespace {
[[noreturn]] void unimplemented(const char* factory) {
  helix_debug_line("%s is not built yet", factory);
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}
}  // namespace

PCC_MODULE* HELIX::create_common_gen9_module() { unimplemented("HELIX::create_common_gen9_module"); }
PCC_MODULE* HELIX::create_io96_gen9_module() { unimplemented("HELIX::create_io96_gen9_module"); }
PCC_MODULE* HELIX::create_hvio_module() { unimplemented("HELIX::create_hvio_module"); }
PCC_MODULE* HELIX::create_logical_module() { unimplemented("HELIX::create_logical_module"); }
PCC_MODULE* HELIX::create_lcell_module() { unimplemented("HELIX::create_lcell_module"); }
PCC_MODULE* HELIX::create_refclk_input_gen9_module() { unimplemented("HELIX::create_refclk_input_gen9_module"); }
