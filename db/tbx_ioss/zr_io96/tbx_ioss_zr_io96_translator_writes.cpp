/*
 * Helpers shared by the translation passes. They find a configuration's sub-instance by block
 * path, read an instance's intent name or an atom's block path, and write symbol or bit-vector
 * settings. Each setting write goes through instance_at, which splits the path, takes the
 * descendant configuration and hands it with the path to tbx_ioss_instance_of to get the chip
 * instance.
 */
#include <string>

#include <boost/algorithm/string/replace.hpp>

#include "common/lib_debug.h"
#include "common/lib_runtime.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/ktl.h"

// The setting writes and block-path readers every translation pass shares.

// A missing one is a broken chip model or a block path the design should not have: never a
// sub-instance to skip quietly.
TBX_CONFIG* tbx_ioss_setting_config(const TBX_CONFIG* config, const std::string& path) {
  TBX_CONFIG* descendant = config->get_descendant(tbx_ioss_split_path(path));
  if (!descendant) LIB_INTERNAL_ERROR_FMT("descendant != nullptr: %s", path.c_str());
  return descendant;
}

std::string tbx_ioss_intent_name(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  return chip->get_device()->get_intent_instance(config->get_instance_id()).get_name().cname();
}

std::string tbx_ioss_io_blc_path(unsigned atom_id) {
  // Lower-cased, the GPIO wrapper joined, then every double underscore becomes a slash, so a path
  // the join leaves alone, X__Y, becomes x/y.
  std::string path = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id));
  tbx_ioss_join_gpio_wrapper(path);
  boost::replace_all(path, "__", "/");
  return path;
}

namespace {
DBCM_INSTANCE instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip, const std::string& path) {
  return tbx_ioss_instance_of(config->get_descendant(tbx_ioss_split_path(path)), chip, path);
}

}  // namespace

void tbx_ioss_set_instance_setting(const TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                   KSYM value) {
  instance_at(config, chip, path).set_symbol(attribute, value);
}

void tbx_ioss_set_instance_bitvec(const TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                  int width, unsigned value) {
  DBCM_INSTANCE instance = instance_at(config, chip, path);
  // A negative width gives a vector of no bits; set_low_bits then fills the vector's low bits from
  // value.
  KTL_BOOL_VECTOR bits(static_cast<std::size_t>(width < 0 ? 0 : width));
  bits.set_low_bits(value);
  instance.set_bitvec(attribute, bits);
}

std::string tbx_ioss_atom_blc_path(const CDB_ATOM_NODE* atom) { return tbx_ioss_atom_blc_path_text(atom->get_id()); }

bool tbx_ioss_is_esram_or_ciopio_block(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  const KSYM type = chip->get_instance(config->get_instance_id()).get_type();
  return type == KSYM::use(ksym_ns::BCM, "zresram_bf") || type == KSYM::use(ksym_ns::BCM, "zrciopio_top");
}

