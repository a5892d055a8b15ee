/*
 * Holds the generation-6 module's frame. The constructor reads configuration switches, interns the
 * symbols that the design and device parts use, and registers two IOPLL input kinds with the
 * translator. The factory keeps one live object in s_helix_gen6, and several pipeline steps only
 * open a profiling bin and answer true. The dump helpers write numbered text files of the
 * placement design and device, using counters that every module object in the process shares until
 * helix_gen6_reset_dump_state zeroes them.
 */
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/helix_host_numbers.h"

#include "host/runtime/cfg.h"
#include "host/runtime/mem.h"
#include "periph/helix/helix_util.h"

HELIX_GEN6* s_helix_gen6 = nullptr;

namespace {

// Process-wide: dump counters.
int g_design_dumps = 0;
// Design and device dumps count separately, so one run can write des_pll_create_design0.txt next
// to dev_pll_create_device0.txt.
int g_device_dumps = 0;

void debug_dumping_design(const std::string& file) { helix_debug_line("HELIX_GEN6: Dumping design into %s", file); }
void debug_dumping_device(const std::string& file) { helix_debug_line("HELIX_GEN6: Dumping device into %s", file); }

}  // namespace

// ---- frame ---------------------------------------------------------------------------------

HELIX_GEN6::HELIX_GEN6() {
  m_dump = cfg_is_on("periph_pll_module_dump", false);
  m_verbose_debug = cfg_is_on("periph_pll_module_verbose_debug_msg");
  // Both rotation flags start from the same switch; set_disable_oport_rotation can set them apart.
  m_disable_outclk_rotation = cfg_is_on("helix_disable_oport_rotation");
  m_disable_other_oport_rotation = cfg_is_on("helix_disable_oport_rotation");
  m_all_ioplls_have_a2c = true;
  m_type = FPP_SYMBOL::use("TYPE");
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  m_iopll = FPP_SYMBOL::use("IOPLL");
  m_io_tile_lock_id = FPP_SYMBOL::use("IO_TILE_LOCK_ID");
  m_useable_iopll = FPP_SYMBOL::use("USEABLE_IOPLL");
  m_all_extclk = FPP_SYMBOL::use("ALL_EXTCLK");
  PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  translator.add_iport_symbols(DEV_ELEMENT_IOPLL, k_iport_cascade, FPP_SYMBOL::NULL_VALUE(), FPP_SYMBOL::NULL_VALUE(), 0);
  translator.add_iport_symbols(DEV_ELEMENT_IOPLL, k_iport_core_refclk, FPP_SYMBOL::NULL_VALUE(), FPP_SYMBOL::NULL_VALUE(),
                               0);
}

HELIX_GEN6::~HELIX_GEN6() {
  // Only this object's own slot: a derived module going away must not free the slot of a
  // gen6 module that still lives.
  if (s_helix_gen6 == this) s_helix_gen6 = nullptr;
  // Rotators are deleted by cleanup_device; those a host never cleaned up go here, so
  // that the module does not lose them.
  for (PCC_PORT_ROTATION_UTIL* owned : m_owned_objects) delete owned;
  // Swapping with an empty vector also gives back the capacity; the two rotator lists only point
  // to objects held in m_owned_objects, so they are emptied without deleting.
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_owned_objects);
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_output_rotators);
  std::vector<PCC_PORT_ROTATION_UTIL*>().swap(m_input_rotators);
}

PCC_MODULE* HELIX::create_gen6_module() {
  // A second call while an object lives is an internal error; the destructor clears the slot so
  // that a later call can build a new one.
  if (s_helix_gen6) LIB_INTERNAL_ERROR("s_helix_gen6 == NULL");
  s_helix_gen6 = new HELIX_GEN6();
  return s_helix_gen6;
}

const std::string& HELIX_GEN6::name() const {
  static const std::string name = "HELIX_GEN6";
  return name;
}

// Like cleanup_design, pre_placement_legality_checks and modify_placement, it only records a
// profiling bin.
bool HELIX_GEN6::validate_design() {
  helix_profile_bin bin("HELIX_GEN6::validate_design");
  return true;
}

bool HELIX_GEN6::cleanup_design() {
  helix_profile_bin bin("HELIX_GEN6::cleanup_design");
  return true;
}

bool HELIX_GEN6::pre_placement_legality_checks() {
  helix_profile_bin bin("HELIX_GEN6::pre_placement_legality_checks");
  return true;
}

bool HELIX_GEN6::modify_placement() {
  helix_profile_bin bin("HELIX_GEN6::modify_placement");
  return true;
}

// Read by restrict_disabled_oport_rotation as each IOPLL cell is made, so it must be called before
// create_design to take effect.
void HELIX_GEN6::set_disable_oport_rotation(bool outclk_counters, bool other_output_ports) {
  m_disable_outclk_rotation = outclk_counters;
  m_disable_other_oport_rotation = other_output_ports;
}

void helix_gen6_reset_dump_state() {
  g_design_dumps = 0;
  g_device_dumps = 0;
}

// ---- dumps ---------------------------------------------------------------------------------

void HELIX_GEN6::dump_design(const char* stage) {
  if (!m_dump) return;
  const std::string file = MEM_DETAIL::stl_raw_sprintf("des_%s%d.txt", stage, g_design_dumps);
  debug_dumping_design(file);
  if (m_fpp_design) m_fpp_design->write(file);
  // The counter advances even when there is no design to write, so file numbers follow the calls.
  ++g_design_dumps;
}

void HELIX_GEN6::dump_device(const char* stage) {
  if (!m_dump) return;
  const std::string file = MEM_DETAIL::stl_raw_sprintf("dev_%s%d.txt", stage, g_device_dumps);
  debug_dumping_device(file);
  if (m_fpp_device) m_fpp_device->write(file, true);
  ++g_device_dumps;
}
