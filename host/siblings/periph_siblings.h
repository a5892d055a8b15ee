#pragma once
// The sibling periphery libraries: their module factories and atom-legality plugin
// loaders, by the names modroster calls. One stand-in library answers for all of them.
//
// A factory call is noted in the host's call log as "GENPAD::create_gen6_module()" (the
// transceiver factory as "hssi_fpp_create_module(<family>)") and answers a new module whose
// name is the factory's, "GENPAD::create_gen6_module"; a loader call is noted the same way
// and registers nothing. The transceiver factory answers null while tests say so.
#include <string>

#include "host/device/dev.h"
#include "host/periphery/pcc.h"

namespace GENPAD {
PCC_MODULE* create_gen6_module();
PCC_MODULE* create_gen8_module();
PCC_MODULE* create_gen9_module();
PCC_MODULE* create_logical_module();
void load_cut_atom_legality_plugin();
}  // namespace GENPAD

namespace EMIF {
PCC_MODULE* create_gpio_gen6_module();
PCC_MODULE* create_gpio_gen7_module();
PCC_MODULE* create_emif_gen6_module();
PCC_MODULE* create_emif_gen8_module();
void load_cut_atom_legality_plugins();
}  // namespace EMIF

namespace CCLK {
PCC_MODULE* create_module();
PCC_MODULE* create_gen7_module();
void load_cut_atom_legality_plugin();
}  // namespace CCLK

namespace AUXBLK {
PCC_MODULE* create_module();
PCC_MODULE* create_gen7_module();
PCC_MODULE* create_gen9_module();
}  // namespace AUXBLK

namespace LVDS {
PCC_MODULE* create_gen6_module();
PCC_MODULE* create_gen7_module();
void thistle_load_cut_atom_legality_plugins();
}  // namespace LVDS

namespace HPS {
PCC_MODULE* create_gen6_module();
PCC_MODULE* create_gen7_module();
void load_cut_atom_legality_plugin();
}  // namespace HPS

namespace OCT {
PCC_MODULE* create_gen6_module();
PCC_MODULE* create_gen7_module();
PCC_MODULE* create_io96b_module();
void load_cut_atom_legality_plugin();
}  // namespace OCT

namespace OPTDES {
PCC_MODULE* create_module();
}  // namespace OPTDES

namespace AUXNINE {
PCC_MODULE* create_gen9_module();
}  // namespace AUXNINE

namespace IODLY {
PCC_MODULE* create_io96b_module();
}  // namespace IODLY

namespace BANKAID {
PCC_MODULE* create_common_module();
PCC_MODULE* create_io96b_module();
PCC_MODULE* create_hvio_module();
void load_cut_atom_legality_plugin();
void bankaid_hvio_load_cut_atom_legality_plugin();
}  // namespace BANKAID

namespace CPA {
PCC_MODULE* create_gen6_module();
PCC_MODULE* create_gen7_module();
void thistle_load_cut_atom_legality_plugins();
}  // namespace CPA

namespace PHYCLK {
PCC_MODULE* create_gen7_module();
}  // namespace PHYCLK

namespace DIEBUS {
PCC_MODULE* create_gen7_module();
PCC_MODULE* create_gen9_module();
PCC_MODULE* create_diebusfbrpll_module();
void load_cut_atom_legality_plugin();
}  // namespace DIEBUS

namespace ESRAM {
PCC_MODULE* create_gen7_module();
PCC_MODULE* create_gen8_module();
}  // namespace ESRAM

namespace UFI {
PCC_MODULE* create_gen8_module();
}  // namespace UFI

namespace NOC {
PCC_MODULE* create_gen9_module();
PCC_MODULE* create_fake_io_module();
void load_cut_atom_legality_plugin();
}  // namespace NOC

namespace OPTLINK {
PCC_MODULE* create_optlink_yv4_module();
}  // namespace OPTLINK

// The transceiver library's factory; may answer null.
PCC_MODULE* hssi_fpp_create_module(DEV_FAMILY_ENUM family);

namespace host::siblings {
// A module of a sibling library. Its placement operations are the base's defaults, but for
// a device model the flow may give it.
class module final : public PCC_MODULE {
 public:
  explicit module(std::string name);
  ~module() override;
  const std::string& name() const override { return m_name; }
  // The device model the flow set for this module's name (host::periph), else nothing.
  bool create_device() override;

 private:
  std::string m_name;
};

// Whether the transceiver factory answers a module (the default) or null.
void set_transceiver_answers_module(bool answers);
// Sibling modules alive now: whoever owns them must delete them.
int live_modules();
// Back to the defaults.
void reset();
}  // namespace host::siblings
