/*
 * Builds the roster of periphery placement modules for the current device and registers each with
 * the shared PCC environment, which owns it from then on. create_modules picks a list by family
 * number; the gen6 and VNX lists gate each module by roster flags, config options and, for cclk,
 * the clock network, while the gen7 list first reads the device facts once and then chooses
 * variants row by row by tile kind, base family and traits. Modules are registered in the order
 * the rows run. roster_load_cut_atom_legality_plugins loads the legality checks separately and
 * takes no family.
 */
#include "periph/roster/roster_lists.h"

#include "host/device/clk.h"
#include "host/device/dsym.h"
#include "host/device/noc.h"
#include "host/netlist/cut.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "host/siblings/periph_siblings.h"
#include "periph/helix/helix_factories.h"
#include "periph/roster/roster_debug.h"
#include "periph/roster/roster_load.h"

namespace {

// Host enumeration values, compared as numbers.
constexpr int k_trait_logical = 41;
constexpr int k_trait_gen9 = 64;
// A die-type answer equal to this marks a location with no die.
constexpr DEV_DIE_TYPE_ENUM k_empty_die_location{63};
constexpr const char* k_die_locations[] = {"DIEBUS_00", "DIEBUS_01", "DIEBUS_10", "DIEBUS_11"};

// Every roster message goes out at debug level 2.
void debug(const char* text) { roster_debug_printf(2, "%s", text); }

// The gen7 roster reads the device at once; a host that made none current broke the order
// of calls it promised.
DEV_DEVICE& current_device() {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (!device) LIB_INTERNAL_ERROR("device != NULL");
  return *device;
}

// What the gen7 rows decide by, asked once per call in this order.
struct device_facts {
  DEV_DEVICE_ENUM device{};
  bool logical = false;
  bool gen9 = false;
  int base_family = 0;
  bool tile0 = false;
  bool tile1 = false;
  bool tile2 = false;
  bool tile3 = false;
  DEV_PART_ENUM part{};
  bool die_interface = false;
};

// The tile queries run in the order 1, 0, 2, 3 and the part is read after them, so fields are
// filled in that order rather than their declared one.
device_facts read_device_facts(const DEV_PART_MANAGER& parts) {
  device_facts d;
  d.device = current_device().get_basic_info().get_device_enum();
  d.logical = parts.test_device_trait_of(d.device, k_trait_logical);
  d.gen9 = parts.test_device_trait_of(d.device, k_trait_gen9);
  d.base_family = parts.get_base_family_of(d.device);
  d.tile1 = CUT_ATOM_IO::device_has_tile(1);
  d.tile0 = CUT_ATOM_IO::device_has_tile(0);
  d.tile2 = CUT_ATOM_IO::device_has_tile(2);
  d.tile3 = CUT_ATOM_IO::device_has_tile(3);
  d.part = current_device().get_basic_info().get_part_enum();
  // Every location is asked, also after a die was found.
  for (const char* name : k_die_locations) {
    const DEV_DIE_LOCATION_ENUM location = dstr_get_dev_die_location_enum_by_string(name);
    const bool has_die = parts.get_device_die_type_of(d.part, location) != k_empty_die_location;
    // The result is true once any of the four locations holds a die; only DIEBUS_10 occupied still
    // sets die_interface.
    d.die_interface = d.die_interface || has_die;
  }
  return d;
}

// Registers what a factory answers; the environment owns it from here on.
class roster_env {
 public:
  // Holds a reference to the PCC environment singleton, so several roster_env objects in one run
  // all register into the same place.
  roster_env() : m_env(PCC_ENV::get()) {}
  void add(PCC_MODULE* module) { m_env.register_module(module); }
  // Only the transceiver factory may answer null.
  void add_transceiver(DEV_FAMILY_ENUM family) {
    if (PCC_MODULE* module = hssi_fpp_create_module(family)) m_env.register_module(module);
  }

 private:
  PCC_ENV& m_env;
};

// Gen7 row 6: the PLL modules of clockplace.
void add_pll_modules(roster_env& env, const device_facts& d) {
  // The common gen9 module does not depend on logical, so a logical device with tile kind 0 gets
  // both it and the logical module.
  if (d.tile0 || d.tile3 || d.gen9) env.add(HELIX::create_common_gen9_module());
  if (d.logical) {
    env.add(HELIX::create_logical_module());
    return;
  }
  // Only one of io96 gen9, gen8 and gen7 is added, in that precedence; the config switches can
  // force the first two on any non-logical device, and a device with none of tile kinds 0, 1, 2
  // and neither switch gets none.
  if (d.tile0 || cfg_is_on("helix_enable_gen9_module", false))
    env.add(HELIX::create_io96_gen9_module());
  else if (d.tile1 || cfg_is_on("helix_enable_gen8_module", false))
    env.add(HELIX::create_gen8_module());
  else if (d.tile2)
    env.add(HELIX::create_gen7_module());
  // The hvio module is decided apart from that chain and can join any of its choices.
  if ((d.tile3 && roster_enable_bankaid_hvio) || cfg_is_on("helix_enable_hvio_module", false))
    env.add(HELIX::create_hvio_module());
}

void create_vnx_modules() {
  debug("Creating VNX modules");
  roster_env env;
  if (cfg_is_on("roster_enable_optdes_module")) env.add(OPTDES::create_module());
  if (roster_enable_cclk && clk_device_has_programmable_clock_network(DMGR_UTILITY::get_current_device()))
    env.add(CCLK::create_gen7_module());
}

}  // namespace

void roster_create_gen6_modules(DEV_FAMILY_ENUM family) {
  debug("Creating gen6 modules");
  roster_env env;
  if (roster_enable_genpad) env.add(GENPAD::create_gen6_module());
  if (roster_enable_gpio) env.add(EMIF::create_gpio_gen6_module());
  if (roster_enable_helix) env.add(HELIX::create_gen6_module());
  if (roster_enable_cclk) env.add(CCLK::create_module());
  if (roster_enable_auxblk) env.add(AUXBLK::create_module());
  if (roster_enable_emif) env.add(EMIF::create_emif_gen6_module());
  if (roster_enable_refclk) env.add(HELIX::create_refclk_input_gen6_module());
  if (roster_enable_lvds) env.add(LVDS::create_gen6_module());
  if (roster_enable_hps) env.add(HPS::create_gen6_module());
  if (roster_enable_oct) env.add(OCT::create_gen6_module());
  // The transceiver row goes through add_transceiver, which drops a null answer; every other row
  // registers what its factory returns.
  if (roster_enable_hssi) env.add_transceiver(family);
  if (cfg_is_on("roster_enable_optdes_module")) env.add(OPTDES::create_module());
}

void roster_create_gen7_modules(DEV_FAMILY_ENUM family) {
  debug("Creating gen7 modules");
  roster_env env;
  const DEV_PART_MANAGER parts;
  const device_facts d = read_device_facts(parts);

  if (roster_enable_auxnine && d.base_family == 29 && parts.test_device_trait_of(d.device, k_trait_gen9))
    env.add(AUXNINE::create_gen9_module());
  // Logical outranks base family; within base family 29 the gen9 trait picks gen9 over gen8, and
  // any other family gets gen6.
  if (roster_enable_genpad) {
    if (d.logical)
      env.add(GENPAD::create_logical_module());
    else if (d.base_family == 29)
      env.add(d.gen9 ? GENPAD::create_gen9_module() : GENPAD::create_gen8_module());
    else
      env.add(GENPAD::create_gen6_module());
  }
  if (roster_enable_gpio) {
    if (d.tile1)
      env.add(EMIF::create_gpio_gen7_module());
    else if (d.tile2)
      env.add(EMIF::create_gpio_gen6_module());
  }
  if (roster_enable_iodly && d.tile0) env.add(IODLY::create_io96b_module());
  if (roster_enable_bankaid) {
    if (roster_enable_bankaid_common && (d.tile0 || d.tile3)) env.add(BANKAID::create_common_module());
    if (d.tile0) env.add(BANKAID::create_io96b_module());
    if (roster_enable_bankaid_hvio && d.tile3) env.add(BANKAID::create_hvio_module());
  }
  if (roster_enable_helix) add_pll_modules(env, d);
  if (roster_enable_cpa && !d.logical) {
    if (d.tile1)
      env.add(CPA::create_gen7_module());
    else if (d.tile2)
      env.add(CPA::create_gen6_module());
  }
  // Unlike most rows this one is not gated on tile kind or logical: every gen7 device with the
  // flag gets one of the two.
  if (roster_enable_auxblk) env.add(d.base_family == 44 ? AUXBLK::create_gen9_module() : AUXBLK::create_gen7_module());
  // Tile kind 2 goes first here, unlike the GPIO row.
  if (roster_enable_emif && !d.logical) {
    if (d.tile2)
      env.add(EMIF::create_emif_gen6_module());
    else if (d.tile1)
      env.add(EMIF::create_emif_gen8_module());
  }
  // Tile kind 0 takes the gen9 refclk module only with its own flag; a device with tile kinds 0
  // and 1 but without that flag falls through to the gen6 module, and one with tile kind 0 alone
  // gets none.
  if (roster_enable_refclk && !d.logical) {
    if (d.tile0 && roster_enable_yv8_refclk)
      env.add(HELIX::create_refclk_input_gen9_module());
    else if (d.tile2 || d.tile1)
      env.add(HELIX::create_refclk_input_gen6_module());
  }
  if (roster_enable_phyclk && !d.logical && d.tile1) env.add(PHYCLK::create_gen7_module());
  if (roster_enable_lvds && !d.logical) {
    if (d.tile1)
      env.add(LVDS::create_gen7_module());
    else if (d.tile2)
      env.add(LVDS::create_gen6_module());
  }
  if (roster_enable_hps && d.base_family == 52) env.add(HPS::create_gen7_module());
  if (roster_enable_oct && !d.logical) {
    if (d.tile0)
      env.add(OCT::create_io96b_module());
    else if (d.tile1)
      env.add(OCT::create_gen7_module());
    else if (d.tile2)
      env.add(OCT::create_gen6_module());
  }
  if (roster_enable_diebus) {
    // Only a base-family-29 gen9 device with a die at some location takes the gen9 branch, where
    // each of its two modules has its own flag so neither may be added; every other device gets
    // the gen7 module.
    if (d.base_family == 29 && d.gen9 && d.die_interface) {
      if (roster_enable_yv8_diebus) env.add(DIEBUS::create_gen9_module());
      if (roster_enable_diebusfbrpll) env.add(DIEBUS::create_diebusfbrpll_module());
    } else {
      env.add(DIEBUS::create_gen7_module());
    }
  }
  if (roster_enable_esram)
    env.add(d.base_family == 28 || d.base_family == 29 ? ESRAM::create_gen8_module() : ESRAM::create_gen7_module());
  if (roster_enable_ufi && d.tile1) env.add(UFI::create_gen8_module());
  // No logical test here: a logical device still gets the lcell module.
  if (roster_enable_helix && (d.tile1 || cfg_is_on("helix_enable_gen8_module", false)))
    env.add(HELIX::create_lcell_module());
  if (roster_enable_hssi) env.add_transceiver(family);
  if (cfg_is_on("roster_enable_optdes_module")) env.add(OPTDES::create_module());
  // Either the device reports a NOC or fpp_noc_use_microdevice holds a value; the fake IO module
  // joins only together with the NOC module.
  if (roster_enable_noc &&
      (NOC::DEVICE_UTIL::device_has_noc(d.device) || !cfg_get_value("fpp_noc_use_microdevice").empty())) {
    env.add(NOC::create_gen9_module());
    if (cfg_is_on("roster_enable_noc_fake_io", false)) env.add(NOC::create_fake_io_module());
  }
  // Base family 29 also needs roster_create_cclk_module_for_zr; other families need only the flag
  // and a programmable clock network.
  if (roster_enable_cclk && clk_device_has_programmable_clock_network(&current_device()) &&
      (d.base_family != 29 || cfg_is_on("roster_create_cclk_module_for_zr", true)))
    env.add(CCLK::create_gen7_module());
  if (roster_enable_optlink) env.add(OPTLINK::create_optlink_yv4_module());
}

void ROSTER::create_modules(DEV_FAMILY_ENUM family) {
  if (cfg_is_on("roster_skip")) return;
  // roster_skip returns before this switch so no module is created at all, and any family number
  // outside these cases is an internal error.
  switch (static_cast<int>(family)) {
    case 15:
    case 54:
      roster_create_gen6_modules(family);
      return;
    case 28:
    case 29:
    case 52:
    case 66:
      roster_create_gen7_modules(family);
      return;
    case 44:
      create_vnx_modules();
      return;
    default:
      LIB_INTERNAL_ERROR("unknown family");
  }
}

// All plugins load unconditionally except the NOC and diebus checks, each behind its own enable
// flag.
void roster_load_cut_atom_legality_plugins() {
  GENPAD::load_cut_atom_legality_plugin();
  OCT::load_cut_atom_legality_plugin();
  EMIF::load_cut_atom_legality_plugins();
  LVDS::thistle_load_cut_atom_legality_plugins();
  HPS::load_cut_atom_legality_plugin();
  CCLK::load_cut_atom_legality_plugin();
  HELIX::load_cut_atom_legality_plugin();
  CPA::thistle_load_cut_atom_legality_plugins();
  BANKAID::load_cut_atom_legality_plugin();
  BANKAID::bankaid_hvio_load_cut_atom_legality_plugin();
  if (enable_cut_noc_checks) NOC::load_cut_atom_legality_plugin();
  if (enable_cut_diebus_checks) DIEBUS::load_cut_atom_legality_plugin();
}
