/*
 * Holds the reference-clock module's settings, its creation and its symbol setup. Three settings
 * are read into globals by refclk_read_load_time_settings, and until it runs their accessors
 * return the constinit defaults. The other settings live in one process-wide struct of optionals;
 * each is read from the configuration on its first call and kept until refclk_reset_process_state
 * empties them. The constructor names the placement symbols and registers the element, the clkout
 * port and the group location text with the translator. The factory allows one live GEN6 module
 * through s_refclk_input_gen6, which the destructor clears only when it points at the object being
 * destroyed.
 */
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/refclk/refclk_gen6.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "host/runtime/cfg.h"
#include "periph/helix/helix_util.h"

REFCLK_INPUT_GEN6* s_refclk_input_gen6 = nullptr;

namespace {
// Families whose tile-count relaxation defaults to off unless the caller asks for relaxed refclk
// checks.
constexpr int k_relaxed_default_families[] = {15, 52, 54};

constinit bool g_dump_connection_created = false;
constinit bool g_enable_emif_refclk_sharing = true;
constinit bool g_force_disable_previously_rewired = false;
}  // namespace

void refclk_read_load_time_settings() {
  g_dump_connection_created = cfg_is_on("refclk_dump_connection_created", false);
  g_enable_emif_refclk_sharing = cfg_is_on("helix_enable_emif_refclk_sharing", true);
  g_force_disable_previously_rewired = cfg_is_on("helix_force_disable_refclk_network_previously_rewired", false);
}
bool refclk_dump_connection_created() { return g_dump_connection_created; }
bool refclk_enable_emif_refclk_sharing() { return g_enable_emif_refclk_sharing; }
bool refclk_force_disable_previously_rewired() { return g_force_disable_previously_rewired; }

namespace {
struct first_use_settings {
  std::optional<bool> allow_3v_tiles;
  std::optional<bool> dont_add_merge_group_requirement;
  std::optional<bool> skip_source_check;
  std::optional<bool> add_clk0_fcd_edges;
  std::optional<bool> dump_input_params;
  std::optional<bool> skip_cascade_check;
  std::optional<refclk_tile_count_settings> tile_count;
};
first_use_settings& first_use() {
  // Allocated once and never deleted, so the settings stay usable even from code that runs during
  // static destruction.
  static auto& settings = *new first_use_settings;
  return settings;
}

// The key is read on the first call only, because an empty optional means not yet read; later
// configuration changes go unseen until a reset.
bool read_once(std::optional<bool>& on, const char* key, bool default_value) {
  if (!on) on = cfg_is_on(key, default_value);
  return *on;
}
}  // namespace

bool refclk_allow_placement_in_3v_tiles() {
  return read_once(first_use().allow_3v_tiles, "emif_allow_placement_in_3v_tiles", true);
}

bool refclk_dont_add_merge_group_requirement() {
  return read_once(first_use().dont_add_merge_group_requirement, "refclk_dont_add_merge_grp_req_on_refclk_grp_cell",
                   false);
}

bool refclk_skip_source_check() {
  std::optional<bool>& on = first_use().skip_source_check;
  // Either key being on skips the source check, and the combined answer is cached like the other
  // settings.
  if (!on)
    on = cfg_is_on("refclk_skip_pll_refclk_check", false) || cfg_is_on("emif_allow_plls_without_refclk_network", false);
  return *on;
}

bool refclk_add_clk0_fcd_edges() {
  return read_once(first_use().add_clk0_fcd_edges, "refclk_add_clk0_fcd_edges_in_fpp", true);
}

bool refclk_dump_input_params() { return read_once(first_use().dump_input_params, "dump_refclk_input_params", false); }

bool refclk_skip_cascade_check() {
  return read_once(first_use().skip_cascade_check, "refclk_skip_pll_refclk_check", false);
}

// Only the first call's family and relax flag count; later calls get the cached settings whatever
// they pass. Example: family 15 with relax false gives a relaxed default of false, while family 20
// gives true, and the key refclk_relaxed_tile_count can still override either default.
const refclk_tile_count_settings& refclk_tile_count_settings_for(int family, bool relax_refclk_checks) {
  std::optional<refclk_tile_count_settings>& settings = first_use().tile_count;
  if (!settings) {
    const bool strict_family = std::find(std::begin(k_relaxed_default_families), std::end(k_relaxed_default_families),
                                         family) != std::end(k_relaxed_default_families);
    const bool relaxed_default = relax_refclk_checks || !strict_family;
    settings = refclk_tile_count_settings{
        cfg_is_on("refclk_relaxed_tile_count", relaxed_default),
        cfg_get_int_value("refclk_tile_count_offset", 0),
        cfg_is_on("refclk_include_intermediat_unused_tiles_in_constrained_tile_count", true),
        cfg_is_on("emif_preserve_rtl_lane_tile_grouping", true),
    };
  }
  return *settings;
}

// Assigning a fresh struct empties every optional, the tile counts included, so each setting is
// read again on its next use.
void refclk_reset_process_state() { first_use() = first_use_settings{}; }

FPP_SYMBOL refclk_known_symbol(const char* text) {
  const FPP_SYMBOL symbol = FPP_SYMBOL::lookup(text);
  if (symbol == FPP_NULL) LIB_INTERNAL_ERROR_FMT("%s != FPP_NULL", text);
  return symbol;
}

REFCLK_INPUT_GEN6::REFCLK_INPUT_GEN6() : m_loc_info(std::make_unique<REFCLK_LOC_INFO>()) {
  m_type = FPP_SYMBOL::use("TYPE");
  m_io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  m_refclk_group = FPP_SYMBOL::use("REFCLK_GROUP");
  m_refclk2lane = FPP_SYMBOL::use("REFCLK2LANE");
  m_num_tiles = FPP_SYMBOL::use("NUM_TILES");
  m_refclk_input_pin = FPP_SYMBOL::use("REFCLK_INPUT_PIN");
  m_refclk_pll_group = FPP_SYMBOL::use("REFCLK_PLL_GROUP");
  m_in1 = FPP_SYMBOL::use("IN1");
  m_in2 = FPP_SYMBOL::use("IN2");
  m_in3 = FPP_SYMBOL::use("IN3");
  m_out1 = FPP_SYMBOL::use("OUT1");
  m_out2 = FPP_SYMBOL::use("OUT2");
  m_out3 = FPP_SYMBOL::use("OUT3");
  m_up = FPP_SYMBOL::use("UP");
  m_down = FPP_SYMBOL::use("DOWN");
  m_clkout = FPP_SYMBOL::use("CLKOUT");
  m_ref_clkin = FPP_SYMBOL::use("REF_CLKIN");
  m_io_clkout = FPP_SYMBOL::use("IO_CLKOUT");
  m_w0 = FPP_SYMBOL::use("W0");
  m_w1 = FPP_SYMBOL::use("W1");
  m_w2 = FPP_SYMBOL::use("W2");
  m_w3 = FPP_SYMBOL::use("W3");
  m_n = FPP_SYMBOL::use("N");
  m_pll_cascade_in = FPP_SYMBOL::use("PLL_CASCADE_IN");
  m_refclk_input = FPP_SYMBOL::use("REFCLK_INPUT");

  // Registers the element symbol, clkout output port index 0 and the text shown for refclk group
  // locations, so the translator maps them to these names.
  PCC_TRANSLATOR& translator = PCC_TRANSLATOR::get();
  translator.add_element_symbol(DEV_ELEMENT_REFCLK_INPUT, m_refclk_input);
  translator.add_oport_symbol(k_oport_clkout, 0, m_clkout);
  translator.set_location_type_text(m_refclk_group, "I/O PLL reference clock network");

  m_post_placement_done = false;
  // 2 marks the duplicate scan as not yet run; collect_refclk_atoms turns it into 0 or 1.
  m_previously_rewired = 2;
}

REFCLK_INPUT_GEN6::~REFCLK_INPUT_GEN6() {
  m_loc_info.reset();
  // A GEN7 going away must not free the GEN6 slot of a GEN6 that still lives.
  if (s_refclk_input_gen6 == this) s_refclk_input_gen6 = nullptr;
  m_refclk_networks.clear();
  // Swapping with an empty vector frees the storage as well as the elements, which clear alone
  // would keep.
  std::vector<std::unique_ptr<REFCLK_NETWORK>>().swap(m_refclk_networks);
}

PCC_MODULE* HELIX::create_refclk_input_gen6_module() {
  // A second creation while a GEN6 module still lives is an internal error.
  if (s_refclk_input_gen6) LIB_INTERNAL_ERROR("s_refclk_input_gen6 == NULL");
  s_refclk_input_gen6 = new REFCLK_INPUT_GEN6();
  return s_refclk_input_gen6;
}

const std::string& REFCLK_INPUT_GEN6::name() const {
  static const std::string name = "REFCLK_INPUT_GEN6";
  return name;
}

// Drops the per-design lists and networks; m_previously_rewired and the place block map are kept.
bool REFCLK_INPUT_GEN6::cleanup_design() {
  helix_profile_bin bin("REFCLK_INPUT_GEN6::cleanup_design");
  m_refclk_pll_ids.clear();
  m_refclk_kind_map.clear();
  m_ibuf_to_refclk_map.clear();
  m_refclk_networks.clear();
  return true;
}

bool REFCLK_INPUT_GEN6::pre_placement_legality_checks() { return true; }

FPP_SYMBOL REFCLK_INPUT_GEN6::in_symbol(unsigned k) const {
  // The array is rebuilt from the three members on each call, so the k-th symbol is picked by
  // index and never by member layout.
  const FPP_SYMBOL symbols[] = {m_in1, m_in2, m_in3};
  if (!(k < 3)) LIB_INTERNAL_ERROR("k < 3");
  return symbols[k];
}

FPP_SYMBOL REFCLK_INPUT_GEN6::out_symbol(unsigned k) const {
  const FPP_SYMBOL symbols[] = {m_out1, m_out2, m_out3};
  if (!(k < 3)) LIB_INTERNAL_ERROR("k < 3");
  return symbols[k];
}
