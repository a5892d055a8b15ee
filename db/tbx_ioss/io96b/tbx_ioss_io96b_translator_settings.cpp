// The IO96B translator's settings of stages 1 to 3: periphery registers, the bank's own
// (IP-root) attributes, and the PHYs of used buffers kept powered; and the checked instance
// lookups every settings pass writes through.
#include <string>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_passes.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "host/runtime/ktl.h"

namespace {
namespace bcm = tbx_sym::g1::bcm;

// Joins the components with "/" and no leading slash, e.g. {"a","b"} gives "a/b" and an empty
// vector gives an empty string; the text goes to tbx_ioss_instance_of along with the node it
// looked up.
std::string joined(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& c : components) text += (text.empty() ? "" : "/") + c;
  return text;
}

// Writes only a debug line for an atom whose block path is too short to derive an instance from;
// the caller then moves on to the next atom, so nothing is written for it.
void skip_short_path(const char* what, unsigned atom_id, const std::string& blc_path) {
  tbx_ioss_debug_line("IO96B %s atom %u: block path '%s' is too short; no settings written", what, atom_id,
                      blc_path.c_str());
}
}  // namespace

// ---- instances below a record -------------------------------------------------------------------------

KSYM tbx_ioss_io96b_bool_symbol(bool value) {
  // The library does not intern these at load.
  static const KSYM k_true = KSYM::use(ksym_ns::BCM, "TRUE");
  static const KSYM k_false = KSYM::use(ksym_ns::BCM, "FALSE");
  // Each call returns one of the two function-local symbols, which are created on the first call.
  return value ? k_true : k_false;
}

// Resolves a list of component strings below the record through get_descendant, and
// tbx_ioss_instance_of turns the result into the chip instance.
DBCM_INSTANCE tbx_ioss_io96b_instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                         const std::vector<std::string>& components) {
  return tbx_ioss_instance_of(config->get_descendant(components), chip, joined(components));
}

// Does the same lookup for a path of chip-model symbols, through get_child; the path text it
// passes has no leading slash.
DBCM_INSTANCE tbx_ioss_io96b_instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip, const KSYM_PATH& path) {
  return tbx_ioss_instance_of(config->get_child(path), chip, tbx_ioss_io96b_join_symbol_path(path, false));
}

// Splits a path such as "a/b/c" into symbols and hands it to the KSYM_PATH overload, so string
// paths and symbol paths resolve the same way.
DBCM_INSTANCE tbx_ioss_io96b_instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip, const std::string& path) {
  return tbx_ioss_io96b_instance_at(config, chip, tbx_ioss_split_to_symbols(path, "/"));
}

// With leading_slash the slash goes before every name, otherwise only between names: {a, b} gives
// "a/b" or "/a/b". An empty path gives an empty string either way.
std::string tbx_ioss_io96b_join_symbol_path(const KSYM_PATH& path, bool leading_slash) {
  std::string text;
  for (KSYM name : path) {
    if (leading_slash || !text.empty()) text += '/';
    text += name.cname();
  }
  return text;
}

// ---- stage 1: periphery registers --------------------------------------------------------------------

std::vector<std::string> tbx_ioss_io96b_io_ff_register_path(unsigned atom_id, const CDB_ATOM_NODE* node) {
  // Example: the block path "Top/Tile/Slot" is lower-cased, loses "slot" and gains the register
  // kind, giving {"top","tile","xio_gpio_ireg"} for an input register.
  const std::string blc = stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id));
  lib::costly_debug_line(tbx_ioss_yv_io96_verbose_debug, [&] {
    return lib::format_text("Translating IO_FF atom:'{}' blc:'{}'", node->get_string_hpath(), blc);
  });
  std::vector<std::string> path = tbx_ioss_split_path(blc);
  // A one-component path would leave only the register kind, so it counts as too short and the
  // caller skips the atom.
  if (path.size() < 2) return {};
  path.pop_back();
  // The input-register test comes first. Among the rest, the output role picks oreg and every
  // other role falls to ereg.
  path.emplace_back(CUT_ATOM_UTIL::is_periphery_input_ff(node)         ? "xio_gpio_ireg"
                    : node->get_register_role() == k_role_output_register ? "xio_gpio_oreg"
                                                                       : "xio_gpio_ereg");
  return path;
}

void tbx_ioss_io96b_translate_io_ff_atoms(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (config->is_empty()) return;
  // Checks the first term of the given input port type; tbx_ioss_io96b_is_driven decides whether
  // that term counts.
  const auto driven = [](const CDB_ATOM_NODE* node, int port) {
    return tbx_ioss_io96b_is_driven(node->get_input_term_by_type(DB_INPUT_PORT_TYPE{port}, 0));
  };
  for (unsigned id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, id);
    // Only periphery flip-flops map to register instances; this stage leaves the record's other
    // atoms alone.
    if (!CUT_ATOM_UTIL::is_periphery_ff(node)) continue;
    const std::vector<std::string> path = tbx_ioss_io96b_io_ff_register_path(id, node);
    if (path.empty()) {
      skip_short_path("register", id, TBX_GENERIC::UTILS::get_blc_instance_path(id));
      continue;
    }
    DBCM_INSTANCE instance = tbx_ioss_io96b_instance_at(config, chip, path);
    // Every register that is written is powered up and set to SDR. The clear settings below depend
    // on which control inputs are driven.
    instance.set_symbol(bcm::powerdown_mode, tbx_ioss_io96b_bool_symbol(false));
    instance.set_symbol(bcm::mode, bcm::MODE_SDR);
    // A clear wins over a preset.
    instance.set_symbol(bcm::asclr_ena, driven(node, k_iport_reg_aclr)      ? bcm::ASCLR_ENA_CLEAR
                                        : driven(node, k_iport_reg_apreset) ? bcm::ASCLR_ENA_PRESET
                                                                            : bcm::ASCLR_ENA_NONE);
    // Synchronous clear likewise wins over synchronous load, and a load is written as the preset
    // setting. With neither input driven, the register gets SCLR_ENA_NONE.
    instance.set_symbol(bcm::sclr_ena, driven(node, k_iport_reg_sclr)      ? bcm::SCLR_ENA_CLEAR
                                       : driven(node, k_iport_reg_sload) ? bcm::SCLR_ENA_PRESET
                                                                         : bcm::SCLR_ENA_NONE);
  }
}

// ---- stage 2: the bank's own attributes ---------------------------------------------------------------

namespace {
// Compares the family enum as a raw integer. Any family not listed gives a null symbol, which
// set_ip_attribute skips, so X0_FAMILY stays unset.
KSYM family_value(DEV_FAMILY_ENUM family) {
  switch (static_cast<int>(family)) {
    case 29: return bcm::X0_FAMILY_YV;
    case 66: return bcm::X0_FAMILY_WK;
    case 23: return bcm::X0_FAMILY_YK;
    default: return {};
  }
}

// Uses the part's speed number in the same way: a value outside the four listed leaves
// X0_SPEEDGRADE unset.
KSYM speed_grade_value(int speed) {
  switch (speed) {
    case 1: return bcm::X0_SPEEDGRADE_DASH1;
    case 6: return bcm::X0_SPEEDGRADE_DASH2;
    case 12: return bcm::X0_SPEEDGRADE_DASH3;
    case 16: return bcm::X0_SPEEDGRADE_DASH4;
    default: return {};
  }
}

// Writes the attribute unless the device refuses it, which is only a debug line.
void set_ip_attribute(DBCM_INSTANCE& instance, KSYM attribute, KSYM value, const char* refusal) {
  // A null value is skipped without a message. When the setter returns false, the refusal text,
  // with the value's name in place of {}, goes to the debug log if debugging is on, and nothing
  // else happens.
  if (value.is_null() || instance.set_symbol_if_valid_and_missing(attribute, value)) return;
  if (tbx_ioss_debug_enabled()) {
    const std::string text = lib::format_text(refusal, value.cname());
    msg_local_vdebug_no_checking_impl(k_tbx_ioss_module_id, "%s", text.c_str());
  }
}
}  // namespace

void tbx_ioss_io96b_set_ip_root_attributes(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // The root is the chip instance that carries the record's own instance id.
  DBCM_INSTANCE root = chip->get_instance(config->get_instance_id());
  // With the switch on (its default), an empty record powers its bank down and a used record
  // powers it up.
  if (cfg_is_on("tbx_ioss_enable_io96_powerdown_setting", true))
    root.set_symbol(bcm::powerdown_mode, config->is_empty() ? tbx_ioss_io96b_bool_symbol(true) : tbx_ioss_io96b_bool_symbol(false));
  // When the switch is off, whatever powerdown value the root already holds decides whether the
  // attributes below are written.
  if (root.get_symbol(bcm::powerdown_mode) == tbx_ioss_io96b_bool_symbol(true)) return;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  set_ip_attribute(root, bcm::x0_family, family_value(device->get_basic_info().get_family_enum()),
                   "IP level attribute X0_FAMILY is not set to {} due to attribute not in device");
  set_ip_attribute(root, bcm::x0_speedgrade,
                   speed_grade_value(DEV_PART_MANAGER().get_speed_of(device->get_basic_info().get_part_enum())),
                   "IP level attribute X0_SPEEDGRADE is not set to {} due to attribute not in device");
  // A missing flip answer becomes a null symbol, which set_ip_attribute skips.
  set_ip_attribute(root, bcm::x0_is_flipped, tbx_ioss_is_flipped(config, chip).value_or(KSYM()),
                   "IP level attribute X0_IS_FLIPPED is not set to {} due to attribute not in device");
  // Sub-bank position 0 feeds x0_vccnl and position 1 feeds x0_vccnr.
  set_ip_attribute(root, bcm::x0_vccnl, *tbx_ioss_vccio_symbol(config, chip, IO96_SUB_BANK_POSITION{0}),
                   "IP level attribute x0_vccnl is not set to {} due to attribute not in device");
  set_ip_attribute(root, bcm::x0_vccnr, *tbx_ioss_vccio_symbol(config, chip, IO96_SUB_BANK_POSITION{1}),
                   "IP level attribute x0_vccnr is not set to {} due to attribute not in device");
}

// ---- stage 3: buffer PHYs kept powered -----------------------------------------------------------------

std::vector<std::string> tbx_ioss_io96b_buffer_phy_path(unsigned atom_id) {
  std::vector<std::string> path =
      tbx_ioss_split_path(stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id)));
  // Example: "a/b/c/d/e" drops three components to give {"a","b"}, and
  // "a/b/c/io12phytop_vdiff_ibuf_inst" drops two to give the same {"a","b"}.
  const std::size_t dropped = path.back() == "io12phytop_vdiff_ibuf_inst" ? 2 : 3;
  // A path exactly as long as the drop count also returns empty, so a non-empty result always
  // keeps at least one component.
  if (path.size() <= dropped) return {};
  path.resize(path.size() - dropped);
  return path;
}

void tbx_ioss_io96b_clear_powerdown(TBX_CONFIG* config, DBCM_CHIP* chip, const KSYM_PATH& path) {
  // Powers the instance up, then sends the path, without a leading slash, to the powerdown debug
  // line.
  tbx_ioss_io96b_instance_at(config, chip, path).set_symbol(bcm::powerdown_mode, tbx_ioss_io96b_bool_symbol(false));
  lib::costly_debug_line(tbx_generic_powerdown_debug, [&] {
    return lib::sprintf_text("TBX_IOSS Powerdown: %s set to False\n", tbx_ioss_io96b_join_symbol_path(path, false));
  });
}

void tbx_ioss_io96b_keep_used_buffer_phys_on(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (config->is_empty()) return;
  for (unsigned id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(config, id);
    // Only input and output buffers keep their PHYs on. When several buffers share a PHY block,
    // the same two instances are just written again.
    if (!cdb_is_io_ibuf(node) && !cdb_is_io_obuf(node)) continue;
    const std::vector<std::string> phy = tbx_ioss_io96b_buffer_phy_path(id);
    if (phy.empty()) {
      skip_short_path("buffer", id, TBX_GENERIC::UTILS::get_blc_instance_path(id));
      continue;
    }
    // Both instances sit below the PHY block: first <phy>/io12phy, then
    // <phy>/io12phyctrl_wrp/io12phyctrl. The pop_back reuses the shared prefix.
    KSYM_PATH path;
    for (const std::string& component : phy) path.push_back(tbx_ioss_bcm_symbol(component));
    path.push_back(bcm::io12phy);
    tbx_ioss_io96b_clear_powerdown(config, chip, path);
    path.pop_back();
    path.push_back(bcm::io12phyctrl_wrp);
    path.push_back(bcm::io12phyctrl);
    tbx_ioss_io96b_clear_powerdown(config, chip, path);
  }
}
