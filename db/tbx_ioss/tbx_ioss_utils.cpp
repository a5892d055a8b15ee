/*
 * Helpers shared by the IO bank config creators: a base-device trait test, legacy buffer path
 * splitting, the flip and VCCIO symbols of a record's block, the design's name space and record
 * creation. Each call looks up the current device, which must exist. A process-wide mutex guards
 * the read of the open project's design in tbx_ioss_design_namespace. It exists only between
 * tbx_ioss_create_utils_mutex and tbx_ioss_destroy_utils_mutex, and any utils_lock must fall
 * inside that window.
 */
#include "db/tbx_ioss/tbx_ioss_utils.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/regex.hpp>
#include <memory>
#include <utility>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "host/config/tbx_config.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/runtime/mem.h"

constinit THR_MUTEX* tbx_ioss_utils_mutex = nullptr;

void tbx_ioss_create_utils_mutex() {
  tbx_ioss_utils_mutex = thr_mutex_create();
  LIB_ASSERT(tbx_ioss_utils_mutex != nullptr);
}

// The global is set to null before the mutex is destroyed, so it never points at a destroyed
// mutex.
void tbx_ioss_destroy_utils_mutex() { thr_mutex_destroy(std::exchange(tbx_ioss_utils_mutex, nullptr)); }

namespace {

DEV_DEVICE* current_device() {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  return device;
}

// Holds the utilities mutex for its scope, whichever way the scope is left.
class utils_lock {
 public:
  utils_lock() { thr_mutex_lock(tbx_ioss_utils_mutex); }
  ~utils_lock() { thr_mutex_unlock(tbx_ioss_utils_mutex); }
  utils_lock(const utils_lock&) = delete;
  utils_lock& operator=(const utils_lock&) = delete;
};

}  // namespace

bool tbx_ioss_base_device_trait_58() {
  const DEV_DEVICE_ENUM device = current_device()->get_basic_info().get_device_enum();
  const DEV_PART_MANAGER parts;
  const DEV_DEVICE_ENUM base = parts.get_base_device_of(device);
  // A part whose base device is answered as 0 is tested for the trait on its own device.
  return parts.test_device_trait_of(base != 0 ? base : device, k_trait_58);
}

std::vector<std::string> tbx_ioss_split_legacy_buffer_path(std::string path, bool receive) {
  static const boost::regex u1("u1_0");
  static const boost::regex ioereg("ioereg_top_(\\d)");
  static const boost::regex wrapper("gpio_wrapper_(\\d)");
  // The triple underscore must be replaced first: with "__" first, "a___b" would become "a/_b".
  // Example: "a__b___c__d" becomes "a__b/c__d", then "a/b/c/d".
  boost::replace_all(path, "___", "/");
  boost::replace_all(path, "__", "/");
  // "u1_0" becomes "u1_2", and ioereg_top_N becomes xiobuf_x2_N, keeping the digit. gpio_wrapper_N
  // becomes xrx_x2 or xtx_x2 by `receive`, dropping the digit.
  path = boost::regex_replace(path, u1, "u1_2");
  path = boost::regex_replace(path, ioereg, "xiobuf_x2_$1");
  path = boost::regex_replace(path, wrapper, receive ? "xrx_x2" : "xtx_x2");

  std::vector<std::string> names;
  // A path with no slash gives one name. Adjacent slashes or a trailing slash give empty names,
  // which are kept.
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    names.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // A path too short to drop two components names no record.
  if (names.size() < 2) return {};
  // The last two components are dropped: "a/b/c/d" gives {"a", "b"}.
  names.erase(names.end() - 2, names.end());
  return names;
}

void tbx_ioss_join_gpio_wrapper(std::string& path) { boost::replace_all(path, "__gpio_wrapper", "/gpio_wrapper"); }

bool tbx_ioss_unplaced_transform_message() {
  const std::string text =
      lib::format_text("Attempting to get_transform on an unplaced instance for orientation to determine is_flipped");
  return msg_local_vdebug_no_checking_impl(host::k_module_id, "%s", text.c_str());
}

std::optional<KSYM> tbx_ioss_is_flipped(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  DEV_DEVICE* device = current_device();
  const std::shared_ptr<UDM_DB> udm = device->get_udm_db();
  const std::shared_ptr<CUT_DEV_DYGR_DBCM_UTIL> util =
      cut_dev_obtain_dygr_dbcm_util(device->get_die_info().get_dygr_die_info(), chip->get_device());
  const int gid = util->get_top_level_dygr_block_gid(config->get_instance_id());
  const UDM_LEGACY_PLACE_BLOCK_ID pb_id(gid, udm->get_legacy_api().get_place_info());
  if (!pb_id.is_valid()) LIB_INTERNAL_ERROR("pb_id");
  const UDM_LEGACY_PLACE_BLOCK block(pb_id);
  const UDM_UNFOLDED_INSTANCE* instance = block.get_unfolded_instance();
  // An unfolded instance whose placement status is anything but 1 has no flip symbol.
  if (instance->get_placement_status() != 1) return std::nullopt;

  UDM_ORIENTATION orientation;
  try {
    orientation = instance->get_transform().get_orientation();
  } catch (const host::internal_error&) {
    throw;  // an internal error never returns
  } catch (...) {
    if (tbx_ioss_debug_enabled()) tbx_ioss_unplaced_transform_message();
    return std::nullopt;
  }
  // Only the FN and S orientations count as flipped; every other orientation is unflipped.
  const bool flipped = orientation == UDM_ORIENTATION::FN || orientation == UDM_ORIENTATION::S;
  return flipped ? tbx_sym::g1::bcm::X0_IS_FLIPPED_FLIPPED : tbx_sym::g1::bcm::X0_IS_FLIPPED_UNFLIPPED;
}

HDB_NAMESPACE* tbx_ioss_design_namespace() {
  HDB_NAMESPACE* name_space = nullptr;
  {
    // The lock covers only the project and design reads. An internal error thrown inside still
    // unlocks it through the lock's destructor.
    const utils_lock lock;
    const PROJ_PROJECT* project = PROJ_PROJECT::m_current;
    if (project && project->is_design_open()) {
      // A missing design or hierarchy leaves no name space: the "cap_inst" error below.
      if (const KHD_DESIGN* design = KHD_ROOT::get()->get_design(""))
        if (const KHD_HIERARCHY* hierarchy = design->get_hierarchy()) name_space = hierarchy->get_namespace();
    } else {
      const KCU_FRAMEWORK* kcu_inst = KCU_FRAMEWORK::get_kcu_instance();
      if (kcu_inst == nullptr) LIB_INTERNAL_ERROR("kcu_inst != nullptr");
      const KCU_FACADE* cmp_facade = kcu_inst->get_facade();
      if (cmp_facade == nullptr) LIB_INTERNAL_ERROR("cmp_facade != nullptr");
      name_space = cmp_facade->get_namespace();
    }
  }
  // Either branch may leave the name space null; both cases end in this one error, raised after
  // the lock is released.
  if (!name_space) LIB_INTERNAL_ERROR("cap_inst");
  return name_space;
}

std::optional<KSYM> tbx_ioss_vccio_symbol(const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                          IO96_SUB_BANK_POSITION position) {
  const DBCM_INTENT_INSTANCE instance = chip->get_device()->get_intent_instance(config->get_instance_id());
  const int bank_id = CUT_ATOM_IO::get_sub_bank_id_from_uid(instance.get_name().cname(), position);
  if (!(bank_id >= 0)) LIB_INTERNAL_ERROR("bank_id >= 0");

  const DEV_DEVICE* device = current_device();
  const std::unique_ptr<CUT_ATOM_IO> m_cut_io(
      CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), device->get_family_enum(), false));
  if (m_cut_io == nullptr) LIB_INTERNAL_ERROR("m_cut_io != nullptr");
  const DEV_VOLTAGE_ENUM voltage =
      m_cut_io->get_vccio_voltage_at_io_bank(bank_id, device->get_package_info(), tbx_ioss_design_namespace());

  namespace g1 = tbx_sym::g1::bcm;
  // Position 0 selects the VCCNL symbols and any other position the VCCNR ones.
  const bool left = position == 0;
  switch (static_cast<int>(voltage)) {
    case k_voltage_1p05v: return left ? g1::X0_VCCNL_1P05 : g1::X0_VCCNR_1P05;
    case k_voltage_1p1v: return left ? g1::X0_VCCNL_1P1 : g1::X0_VCCNR_1P1;
    case k_voltage_1p2v: return left ? g1::X0_VCCNL_1P2 : g1::X0_VCCNR_1P2;
    case k_voltage_1p3v: return left ? g1::X0_VCCNL_1P3 : g1::X0_VCCNR_1P3;
    // Any voltage outside the four listed ones gives the 1.2 V symbol of the chosen side.
    default:
      lib::debug_line("The voltage that was set is not in the valid range. Defaulting to 1.2V");
      return left ? g1::X0_VCCNL_1P2 : g1::X0_VCCNR_1P2;
  }
}

DBCM_INSTANCE tbx_ioss_instance_of(const TBX_CONFIG* found, const DBCM_CHIP* chip, const std::string& path) {
  // A null record is an internal error naming the path that was searched.
  if (!found) LIB_INTERNAL_ERROR_FMT("descendant != nullptr: %s", path.c_str());
  return chip->get_instance(found->get_instance_id());
}

KSYM tbx_ioss_bcm_symbol(const char* name) { return KSYM::use(ksym_ns::BCM, name); }
KSYM tbx_ioss_bcm_symbol(const std::string& name) { return KSYM::use(ksym_ns::BCM, name); }

// A null term counts as unconnected.
bool tbx_ioss_iterm_is_connected(const CDB_ATOM_ITERM* term) { return term != nullptr && term->is_connected(false); }

bool tbx_ioss_is_tie_off(const CDB_ATOM_ITERM* term) { return cdb_is_constant_without_driver(term); }

void tbx_ioss_create_record(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db, KSYM block_type,
                            const std::function<void(TBX_CONFIG& record, KSYM name)>& mark) {
  const DBCM_TREE& tree = device->get_tree();
  const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> type = tree.get_type(element);
  // Elements of any other type are skipped without a record.
  if (type != block_type) return;
  const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> name = tree.get_symbol(element);
  // The unique_ptr frees the record if marking or hierarchy creation throws. Ownership passes to
  // the database only at add_config.
  auto record = std::make_unique<TBX_CONFIG>(block_type, type, device);
  // The record's UID property and its database key are both the element's tree symbol.
  record->set_property(tbx_sym::g5::bcm::UID, name);
  // `mark` runs before the hierarchy config is built, and an empty function is skipped.
  if (mark) mark(*record, name);
  {
    const DBCM_BRANCH branch = tree.get_branch(element);
    record->create_hier_config(branch);
  }
  db->add_config(name, record.release(), false);
}
