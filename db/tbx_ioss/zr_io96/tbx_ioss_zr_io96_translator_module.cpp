/*
 * Translates a ZR IO96-family bank record into chip settings, and registers the module pairs that
 * carry this translator. The constructor makes a CUT_ATOM_IO utility for the current device's
 * family; the translator owns it and hands it to the IOB-supply pass. group_atoms attaches each
 * atom placed as the translator's kind to the record named after its device instance, then
 * upgrades the memory-controller relation of records that sit above a used tile. translate_config
 * runs a fixed sequence of setting passes, then the generic translation with this bank's atom
 * kinds, then the UFI defaults. Six registrars each build a creator and translator pair when their
 * device test holds, and are constructed and destroyed through explicit calls.
 */
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_module.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "common/lib_runtime.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_cpa_fb_dly_chn.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/runtime/cfg.h"
#include "host/runtime/file_util.h"
#include "host/runtime/fio.h"
#include "host/runtime/ktl.h"
#include "host/runtime/mem.h"

// Needs a current device. A utility that cannot be made is an internal error, so a constructed
// translator always holds one.
TBX_ZR_IO96_TRANSLATOR_MODULE::TBX_ZR_IO96_TRANSLATOR_MODULE(KSYM kind_) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  m_cut_io = CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), device->get_basic_info().get_family_enum(),
                                      false);
  if (!(m_cut_io != nullptr)) LIB_INTERNAL_ERROR("m_cut_io != nullptr");
  kind = kind_;
}

// The utility is this translator's alone: nothing else releases it.
TBX_ZR_IO96_TRANSLATOR_MODULE::~TBX_ZR_IO96_TRANSLATOR_MODULE() { delete m_cut_io; }

// ---- translation ------------------------------------------------------------------------------

std::unordered_set<KSYM> tbx_ioss_translated_kinds() {
  // The CPA is left to the passes.
  static const std::unordered_set<KSYM> kinds = [] {
    // Built once on the first call and returned by value, so each caller gets its own copy of the
    // twelve kinds.
    std::unordered_set<KSYM> made;
    for (const char* name : {"IO_IBUF", "IO_OBUF", "UFI", "IO48_PHYCLK", "IOPLL", "IO_12_LANE", "REFCLK_INPUT",
                             "IO_PAD", "TILE_CTRL", "IO_SERDES_DPA", "ESRAM", "TERMINATION"})
      made.insert(KSYM::use(ksym_ns::ATOM_BASIC_TYPE, name));
    return made;
  }();
  return kinds;
}

namespace {
void translate_generic(const TBX_ZR_IO96_TRANSLATOR_MODULE& translator, TBX_CONFIG* config, DBCM_CHIP* chip,
                       const std::unordered_set<KSYM>& kinds) {
  TBX_MODULE* owner = translator.get_owner();
  // The atom database comes from the owner's creator, which must be the IO96 creator. A missing
  // owner, a missing creator or any other creator type makes dynamic_cast yield null and ends in
  // an internal error.
  auto* config_creator =
      dynamic_cast<TBX_ZR_IO96_CONFIG_CREATOR_MODULE*>(owner ? owner->get_config_creator() : nullptr);
  if (!config_creator) LIB_INTERNAL_ERROR("config_creator");
  // No design model, and the filters leave nothing out.
  TBX_GENERIC::translate(
      config, chip, config_creator->get_atom_database(), kinds, nullptr, [](const UDM_MODULE*) { return false; },
      [](const DBCM_INSTANCE*) { return false; }, [](const CDB_ATOM_NODE*) { return false; });
  TBX_GENERIC::run_constra(config, chip, true);
}

// Written whole or not at all: a reader never sees half a dump. A file that cannot be written
// is left as it is, and nothing is reported.
void dump_translated_instance(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  // The dump is named after the record's chip instance; for example, instance bank0 gives
  // bank0.post_translate.attr.dump, resolved to a full path before writing.
  const std::string name = chip->get_instance(config->get_instance_id()).get_name().cname();
  const std::string file = name + ".post_translate.attr.dump";
  std::ostringstream text;
  // The whole hierarchy debug text is gathered in memory first and handed to the writer in one
  // call.
  chip->write_heir_debug_file(text, config->get_instance_id());
  host::write_file_whole(host::fio::native_path(fio_get_unc_full_path(file.c_str())).native(), text.str());
}
}  // namespace

bool TBX_ZR_IO96_TRANSLATOR_MODULE::translate_config(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // A copy of the shared kind set, taken before any pass runs and used only by the generic
  // translation.
  const std::unordered_set<KSYM> kinds = tbx_ioss_translated_kinds();
  // The parameter table is stored unless this option is turned off; it is on by default.
  if (cfg_is_on("tbx_enable_zr_iossm_to_vsection", true)) tbx_ioss_store_param_table(config, chip);
  tbx_ioss_set_calib_master(config, chip);
  tbx_ioss_copy_clksel_settings(config, chip);
  tbx_ioss_copy_cpa_core_clk_in_sel(config, chip);
  tbx_ioss_clear_unused_cpa_frequency(config, chip);
  tbx_ioss_set_oct_blocks(config, chip);
  tbx_ioss_set_vref_modes(config, chip);
  tbx_ioss_set_phy_sequencer_ids(config, chip);
  tbx_ioss_set_lane_ids(config, chip);
  tbx_ioss_set_base_addresses(config, chip);
  tbx_ioss_set_iob_supply(get_cut_io(), config, chip);
  tbx_ioss_set_hprx_settings(config, chip);
  tbx_ioss_set_lane_if_sel(config, chip);
  tbx_ioss_set_ufi_phy_clk_sel(config, chip);
  tbx_ioss_set_ufi_phy_clk_sel_paired(config, chip);
  tbx_ioss_set_48tile_lane_mux(config, chip);
  // The feedback delay-chain pass runs twice with different descriptors: first the tile-control
  // chain, then the CPA chain.
  tbx_ioss_set_cpa_feedback_delay_chain(config, chip, tbx_ioss_tile_ctrl_fb_dly_chn_descriptor());
  tbx_ioss_set_cpa_feedback_delay_chain(config, chip, tbx_ioss_cpa_fb_dly_chn_descriptor());
  tbx_ioss_set_esram_power_down(config, chip);
  tbx_ioss_set_rzq_pin(config, chip);
  // Every setting pass above runs before the generic translation; the UFI defaults run only after
  // it.
  translate_generic(*this, config, chip, kinds);
  tbx_ioss_set_ufi_defaults(config, chip);
  // Taken last, so the dump shows the instance after every pass and after the generic translation.
  if (cfg_is_on("tbx_generic_debug", false)) dump_translated_instance(config, chip);
  return true;
}

namespace {
}  // namespace

void TBX_ZR_IO96_TRANSLATOR_MODULE::group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids,
                                                const TBX_NETLIST::NETLIST* netlist, const DBCM_DEVICE* device,
                                                const TBX_CFG_DB* db) {
  // Held for the whole loop so the cached nodes stay available; a missing cache is an internal
  // error.
  const std::shared_ptr<const TBX_ATOM_CACHE> atom_cache = tbx_get_atom_cache();
  if (!atom_cache) LIB_INTERNAL_ERROR("atom_cache");
  namespace bcm = tbx_sym::g2::bcm;
  bool tile_ab_used = false;
  bool tile_c_used = false;
  std::vector<TBX_CONFIG*> related;
  // One pass over the atoms does both jobs: it groups atoms of this kind and notes which
  // memory-controller tiles any atom marks as used.
  for (const unsigned atom_id : *atom_ids) {
    const KSYM placed_type = netlist->get_placed_block_type(atom_id, true);
    if (placed_type == kind) {
      const DBCM_COORDINATE at = netlist->get_coordinate(atom_id, true);
      // An atom at a coordinate with no device instance is reported and left ungrouped.
      if (!device->instance_exists(at)) {
        tbx_ioss_debug_line("Instance id %u does not exists. The element at id %u is %s", atom_id, atom_id,
                            placed_type.cname());
      } else {
        const DBCM_INTENT_INSTANCE instance = device->get_intent_instance_at(at);
        if (!(instance.get_instance_id() != DBCM_TREE::INVALID))
          LIB_INTERNAL_ERROR("instance.get_instance_id() != DBCM_TREE::INVALID");
        // Only elements of the creator's block type have records.
        if (TBX_CONFIG* config = db->get_config(instance.get_name())) {
          config->add_atom(atom_id);
          // A record enters the list once per atom it receives, so it may appear more than once.
          if (config->properties().has_symbol(bcm::MPFE_RELATION)) related.push_back(config);
        } else {
          tbx_ioss_debug_line("No configuration named %s for the atom at id %u; it stays ungrouped",
                              instance.get_name().cname(), atom_id);
        }
      }
    }
    // Checked for every atom, whatever its placed type. The tile flags are only ever set, so one
    // marking atom anywhere in the set is enough.
    const CDB_ATOM_NODE* node = atom_cache->get(atom_id);
    if (node && cdb_atom_type_number(node) == CDB_ATOM_ZIRCONRIDGE_MPFE_ENUM) {
      int value = 0;
      // Both attributes must be readable on a memory-controller atom; the same value variable
      // serves both reads.
      const bool valid_tileab_setting = cga_current_interface()->get_enum_data(node, k_attr_tile_ab, &value);
      if (!valid_tileab_setting) LIB_INTERNAL_ERROR("valid_tileab_setting");
      if (value == k_tile_used) tile_ab_used = true;
      const bool valid_tilec_setting = cga_current_interface()->get_enum_data(node, k_attr_tile_c, &value);
      if (!valid_tilec_setting) LIB_INTERNAL_ERROR("valid_tilec_setting");
      if (value == k_tile_used) tile_c_used = true;
    }
  }
  // A bank above a memory-controller tile that the design uses says so in its relation.
  for (TBX_CONFIG* config : related) {
    if (!config->properties().has_symbol(bcm::MPFE_RELATION))
      LIB_INTERNAL_ERROR("config->properties().has_symbol(MPFE_RELATION)");
    const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> relation = config->properties().get_symbol(bcm::MPFE_RELATION);
    // A relation above an unused tile, or any other relation, is left as it stands.
    if (relation == bcm::ABOVE_TILEAB && tile_ab_used)
      config->set_property(bcm::MPFE_RELATION, bcm::ABOVE_USED_TILEAB);
    else if (relation == bcm::ABOVE_TILEC && tile_c_used)
      config->set_property(bcm::MPFE_RELATION, bcm::ABOVE_USED_TILEC);
  }
}

// ---- registrars ---------------------------------------------------------------------------------

namespace {
// The family argument is not used; the answer comes from the utility's tile query alone.
bool has_io96_tiles(DEV_FAMILY_ENUM) { return CUT_ATOM_IO::device_has_tile(k_io_tile_kind_io96); }

bool of_base_family_29(DEV_FAMILY_ENUM family) { return DEV_FAMILY_MANAGER().get_base_family_enum(family) == 29; }

// The current device's base device (the device itself when it has none) lacks trait 64.
bool esram_applies(DEV_FAMILY_ENUM family) {
  if (!of_base_family_29(family)) return false;
  const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(current != nullptr);
  const DEV_DEVICE_ENUM device = current->get_basic_info().get_device_enum();
  const DEV_DEVICE_ENUM base = DEV_PART_MANAGER().get_base_device_of(device);
  // A device with this trait gets no ESRAM pair.
  return !DEV_PART_MANAGER().test_device_trait_of(base != 0 ? base : device, k_trait_no_esram);
}

// Builds the pair of one bank kind; both objects are held until the module owns them, so a
// failure on the way frees both.
TBX_MODULE* create_pair(KSYM kind, KSYM block_type) {
  auto translator = std::make_unique<TBX_ZR_IO96_TRANSLATOR_MODULE>(kind);
  auto creator = std::make_unique<TBX_ZR_IO96_CONFIG_CREATOR_MODULE>(block_type);
  // The module is named by the block type's text, taken into the BCM symbol namespace.
  const KSYM name = KSYM::use(ksym_ns::BCM, block_type.cname());
  TBX_MODULE* module = TBX_MODULE::create(name, creator.get(), translator.get());
  creator.release();
  translator.release();
  return module;
}
}  // namespace

// IO96 bank kinds are offered only on devices with IO96 tiles. The device argument is unused by
// every registrar here.
TBX_MODULE* TBX_IOSS_ZR_IO96FS_REGISTRAR::create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM) {
  return has_io96_tiles(family) ? create_pair(tbx_sym::g4::placed::IO96FS_WR, tbx_sym::g2::bcm::zrio96fs_wr) : nullptr;
}

TBX_MODULE* TBX_IOSS_ZR_IO96FSLT_REGISTRAR::create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM) {
  return has_io96_tiles(family) ? create_pair(tbx_sym::g4::placed::IO96FS_LT_WR, tbx_sym::g2::bcm::zrio96fs_lt_wr)
                                : nullptr;
}

// ESRAM depends on base family 29 and the absence of the no-ESRAM trait, not on IO96 tiles.
TBX_MODULE* TBX_IOSS_ZR_ESRAM_REGISTRAR::create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM) {
  return esram_applies(family) ? create_pair(tbx_sym::g4::placed::ESRAM, tbx_sym::g2::bcm::zresram_bf) : nullptr;
}

// Its kind is the chip-model block symbol itself, as the registrar has always named it.
TBX_MODULE* TBX_IOSS_ZR_ZRCIOPIO_TOP_REGISTRAR::create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM) {
  return of_base_family_29(family) ? create_pair(tbx_sym::g2::bcm::zrciopio_top, tbx_sym::g2::bcm::zrciopio_top)
                                   : nullptr;
}

TBX_MODULE* TBX_IOSS_ZR_IO96PLSLT_REGISTRAR::create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM) {
  return has_io96_tiles(family) ? create_pair(tbx_sym::g4::placed::IO96PLS_LT_WR, tbx_sym::g2::bcm::zrio96pls_lt_wr)
                                : nullptr;
}

TBX_MODULE* TBX_IOSS_ZR_IO96ZR5FSRT_REGISTRAR::create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM) {
  return has_io96_tiles(family)
             ? create_pair(tbx_sym::g4::placed::IO96ZR5FS_RT_WR, tbx_sym::g2::bcm::zrio96zr5fs_rt_wr)
             : nullptr;
}

namespace {
// constinit makes each holder constant-initialized, so no dynamic initializer runs for them at
// load. The registrars themselves are built by tbx_ioss_construct_zr_io96_registrars.
constinit lib::static_object<TBX_IOSS_ZR_IO96FS_REGISTRAR> g_io96fs;
constinit lib::static_object<TBX_IOSS_ZR_IO96FSLT_REGISTRAR> g_io96fslt;
constinit lib::static_object<TBX_IOSS_ZR_ESRAM_REGISTRAR> g_esram;
constinit lib::static_object<TBX_IOSS_ZR_ZRCIOPIO_TOP_REGISTRAR> g_zrciopio_top;
constinit lib::static_object<TBX_IOSS_ZR_IO96PLSLT_REGISTRAR> g_io96plslt;
constinit lib::static_object<TBX_IOSS_ZR_IO96ZR5FSRT_REGISTRAR> g_io96zr5fsrt;
}  // namespace

void tbx_ioss_construct_zr_io96_registrars() {
  g_io96fs.construct();
  g_io96fslt.construct();
  g_esram.construct();
  g_zrciopio_top.construct();
  g_io96plslt.construct();
  g_io96zr5fsrt.construct();
}

void tbx_ioss_destroy_zr_io96_registrars() {
  g_io96zr5fsrt.destroy();
  g_io96plslt.destroy();
  g_zrciopio_top.destroy();
  g_esram.destroy();
  g_io96fslt.destroy();
  g_io96fs.destroy();
}
