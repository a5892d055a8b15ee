/*
 * Builds, for devices that carry trait 41, one module that pairs a logical IO translator for the
 * placed IO_48_LVDS_TILE block type with a config creator for the io48tilelvds BCM cell,
 * registered under the BCM symbol of that name. The registrar sits in static storage that is
 * constructed and destroyed only through the two free functions at the end, so the calls to them
 * bracket every use of it.
 */
#include "db/tbx_ioss/tbx_ioss_logical_io_translator_module.h"

#include <memory>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_logical_io_config_creator_module.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"

// Grouping the atoms of this pair is not built yet.
void TBX_LOGICAL_IO_TRANSLATOR_MODULE::group_atoms(const KTL_INT_SET_T<unsigned>*, const TBX_NETLIST::NETLIST*,
                                                   const DBCM_DEVICE*, const TBX_CFG_DB*) {
  LIB_INTERNAL_ERROR("UNIMPLEMENTED");
}

bool TBX_LOGICAL_IO_TRANSLATOR_MODULE::translate_config(TBX_CONFIG*, DBCM_CHIP*) { return true; }

TBX_MODULE* TBX_LOGICAL_IO_REGISTRAR::create_module(DEV_FAMILY_ENUM, DEV_DEVICE_ENUM device) {
  // A device without the trait gets no module at all; callers see null and must handle it.
  if (!DEV_PART_MANAGER().test_device_trait_of(device, 41)) return nullptr;
  // Both objects are held until the module owns them, so a failure on the way frees both.
  auto translator = std::make_unique<TBX_LOGICAL_IO_TRANSLATOR_MODULE>();
  // The translator is told which placed block type it handles before the module takes it over.
  translator->block_type = tbx_sym::g5::placed::IO_48_LVDS_TILE;
  auto creator = std::make_unique<TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE>(tbx_sym::g5::bcm::io48tilelvds);
  const KSYM name = KSYM::use(ksym_ns::BCM, "io48tilelvds");
  TBX_MODULE* module = TBX_MODULE::create(name, creator.get(), translator.get());
  // Ownership is released only after TBX_MODULE::create has returned, so from here on the module
  // holds both objects.
  creator.release();
  translator.release();
  return module;
}

namespace {
// constinit storage holds no live registrar until construct() runs, and none after destroy().
constinit lib::static_object<TBX_LOGICAL_IO_REGISTRAR> g_logical_io_registrar;
}

void tbx_ioss_construct_logical_io_registrar() { g_logical_io_registrar.construct(); }
void tbx_ioss_destroy_logical_io_registrar() { g_logical_io_registrar.destroy(); }
