// The IO96B translator (grouping through the generic library, and the six-stage translation)
// and its registrar.
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_module.h"

#include <memory>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_passes.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "host/config/tbx_generic.h"
#include "host/device/dev.h"
#include "host/netlist/cut.h"
#include "host/runtime/cfg.h"

TBX_IO96B_TRANSLATOR_MODULE::~TBX_IO96B_TRANSLATOR_MODULE() = default;

TBX_IO96B_CONFIG_CREATOR_MODULE& TBX_IO96B_TRANSLATOR_MODULE::config_creator() const {
  // A null owner, or an owner whose creator is not the IO96B class, stops with an internal error.
  TBX_MODULE* module = get_owner();
  auto* creator = dynamic_cast<TBX_IO96B_CONFIG_CREATOR_MODULE*>(module ? module->get_config_creator() : nullptr);
  if (!creator) LIB_INTERNAL_ERROR("config_creator");
  return *creator;
}

void TBX_IO96B_TRANSLATOR_MODULE::group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids,
                                              const TBX_NETLIST::NETLIST* netlist, const DBCM_DEVICE* device,
                                              const TBX_CFG_DB* db) {
  // Grouping is left to the generic library, using the creator's atom database.
  TBX_GENERIC::group_atoms(atom_ids, netlist, device, db, config_creator().get_atom_database());
}

namespace {
// Predicates that answer false for every argument, handed to the generic stages.
bool no_atom(const CDB_ATOM_NODE*) { return false; }
bool no_module(const UDM_MODULE*) { return false; }

// Fetched afresh for every call that takes it.
std::shared_ptr<const UDM_DB> design_model() {
  // A missing current device fails the assertion. Each call re-reads the device's model instead of
  // caching it.
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  return device->get_udm_db();
}
}  // namespace

bool TBX_IO96B_TRANSLATOR_MODULE::translate_config(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // All six are read, in this order, before any stage runs.
  const bool translate_atoms = cfg_is_on("tbx_ioss_yv_io96_translate_atoms", true);
  const bool powerdown = cfg_is_on("tbx_ioss_yv_io96_powerdown", true);
  const bool translate_ip_root = cfg_is_on("tbx_ioss_yv_io96_translate_ip_root", true);
  const bool translate_muxes = cfg_is_on("tbx_ioss_yv_io96_translate_muxes", true);
  const bool translate_compblk = cfg_is_on("tbx_ioss_yv_io96_translate_compblk", true);
  const bool run_constra = cfg_is_on("tbx_ioss_yv_io96_run_constra", true);
  TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms = config_creator().get_atom_database();
  // The generic atom translation runs first, then the module's flip-flop pass.
  if (translate_atoms) {
    TBX_GENERIC::translate_atoms(config, chip, atoms, design_model(), no_atom, nullptr);
    tbx_ioss_io96b_translate_io_ff_atoms(config, chip);
  }
  if (translate_ip_root) tbx_ioss_io96b_set_ip_root_attributes(config, chip);
  // The module's buffer pass runs after the generic powerdown settings.
  if (powerdown) {
    TBX_GENERIC::set_powerdown_settings(config, chip, design_model(), atoms, no_module);
    tbx_ioss_io96b_keep_used_buffer_phys_on(config, chip);
  }
  if (translate_muxes) {
    // When the sclk wrap has a `sel` attribute, the generic pass gets the filter for all nine
    // adaptor kinds; otherwise it gets the filter for only the two routed kinds.
    const bool sel = tbx_ioss_io96b_sclk_wrap_has_sel(config, chip);
    TBX_GENERIC::translate_muxes(config, chip, atoms, design_model(),
                                 sel ? tbx_ioss_io96b_all_adaptor_mux_filter : tbx_ioss_io96b_routed_mux_filter, true,
                                 "mux");
    // The module's own adaptor pass follows the generic one. The shared mux group is set last.
    tbx_ioss_io96b_translate_fabric_adaptor_muxes(config, chip, atoms, design_model());
    TBX_GENERIC::set_shared_mux_group(config, chip, atoms);
  }
  // The compensation block comes after the mux stage and before the constraint stage.
  if (translate_compblk) tbx_ioss_io96b_translate_compensation_block(config, chip);
  // When the constraint stage is off, the result is true regardless of the earlier stages.
  return run_constra ? TBX_GENERIC::run_constra(config, chip, false) : true;
}

// ---- registrar ----------------------------------------------------------------------------------------

TBX_MODULE* TBX_IOSS_IO96B_REGISTRAR::create_module(DEV_FAMILY_ENUM, DEV_DEVICE_ENUM) {
  // Read on every call, not once at load.
  if (!cfg_is_on("tbx_ioss_io96b_registrar_enable_io96b_module", true)) return nullptr;
  // A device without IO tiles of kind 0 gets no module.
  if (!CUT_ATOM_IO::device_has_tile(0)) return nullptr;
  // Both are held until the module owns them, so a failure on the way frees both.
  auto translator = std::make_unique<TBX_IO96B_TRANSLATOR_MODULE>();
  auto creator = std::make_unique<TBX_IO96B_CONFIG_CREATOR_MODULE>();
  const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> name = tbx_sym::g1::bcm::io96;
  // The module is handed raw pointers. The `unique_ptr`s give up ownership only after `create`
  // returns.
  TBX_MODULE* module = TBX_MODULE::create(name, creator.get(), translator.get());
  creator.release();
  translator.release();
  return module;
}

namespace {
// Constant-initialized storage; the registrar object exists only between the explicit construct
// and destroy calls below.
constinit lib::static_object<TBX_IOSS_IO96B_REGISTRAR> g_io96b_registrar;
}  // namespace

void tbx_ioss_construct_io96b_registrar() { g_io96b_registrar.construct(); }
void tbx_ioss_destroy_io96b_registrar() { g_io96b_registrar.destroy(); }
