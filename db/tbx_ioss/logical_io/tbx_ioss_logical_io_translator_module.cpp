/*
 * Groups placed atoms into logical-IO records and registers the module pair for devices with the
 * logical-IO trait. group_atoms adds each atom placed on block_type to the record named after the
 * intent instance at its coordinate. translate_config returns true and leaves every record
 * untouched.
 */
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_translator_module.h"

#include <memory>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_config_creator_module.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"

void TBX_LOGICAL_IO_TRANSLATOR_MODULE::group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids,
                                                   const TBX_NETLIST::NETLIST* netlist, const DBCM_DEVICE* device,
                                                   const TBX_CFG_DB* db) {
  for (const unsigned atom_id : *atom_ids) {
    // Atoms placed on other block types are left for other modules.
    if (netlist->get_placed_block_type(atom_id, true) != block_type) continue;
    const DBCM_COORDINATE at = netlist->get_coordinate(atom_id, true);
    // An atom at a coordinate with no instance, or whose instance has no record, is logged and
    // left out of every record; this is not an error.
    if (!device->instance_exists(at)) {
      tbx_ioss_debug_line("Instance id %u does not exists. The element at id %u is %s", atom_id, atom_id,
                          block_type.cname());
      continue;
    }
    const DBCM_INTENT_INSTANCE instance = device->get_intent_instance_at(at);
    if (!(instance.get_instance_id() != DBCM_TREE::INVALID))
      LIB_INTERNAL_ERROR("instance.get_instance_id() != DBCM_TREE::INVALID");
    // Only elements of the creator's block type have records.
    TBX_CONFIG* record = db->get_config(instance.get_name());
    if (record == nullptr) {
      tbx_ioss_debug_line("No configuration named %s for the atom at id %u; it stays ungrouped",
                          instance.get_name().cname(), atom_id);
      continue;
    }
    record->add_atom(atom_id);
  }
}

bool TBX_LOGICAL_IO_TRANSLATOR_MODULE::translate_config(TBX_CONFIG*, DBCM_CHIP*) { return true; }

TBX_MODULE* TBX_LOGICAL_IO_REGISTRAR::create_module(DEV_FAMILY_ENUM, DEV_DEVICE_ENUM device) {
  // Devices without the trait get no module.
  if (!DEV_PART_MANAGER().test_device_trait_of(device, k_trait_logical_io)) return nullptr;
  // Both objects are held until the module owns them, so a failure on the way frees both.
  auto translator = std::make_unique<TBX_LOGICAL_IO_TRANSLATOR_MODULE>();
  translator->block_type = tbx_sym::g5::placed::IO_48_LVDS_TILE;
  auto creator = std::make_unique<TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE>(tbx_sym::g5::bcm::io48tilelvds);
  const KSYM name = KSYM::use(ksym_ns::BCM, "io48tilelvds");
  // Both objects are released only after create returns, so the unique pointers still free them if
  // create throws.
  TBX_MODULE* module = TBX_MODULE::create(name, creator.get(), translator.get());
  creator.release();
  translator.release();
  return module;
}

namespace {
constinit lib::static_object<TBX_LOGICAL_IO_REGISTRAR> g_logical_io_registrar;
}

// The registrar object is constructed and destroyed only through these two calls.
void tbx_ioss_construct_logical_io_registrar() { g_logical_io_registrar.construct(); }
void tbx_ioss_destroy_logical_io_registrar() { g_logical_io_registrar.destroy(); }
