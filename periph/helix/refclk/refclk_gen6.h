#pragma once
// REFCLK_INPUT_GEN6: the periphery placement module of the IO PLL reference-clock network
// on devices whose IO banks stand in columns of IO tiles. A refclk enters at a clock pad
// of one tile, or leaves an IO PLL, and runs up or down the column through the per-tile
// refclk tree to the IO PLLs of neighbouring tiles. It runs beside the PLL module of the
// same generation.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"
#include "periph/helix/refclk/refclk_gen6_param_util.h"
#include "periph/helix/refclk/refclk_loc_info.h"
#include "periph/helix/helix_host_numbers.h"

// One IO tile of the die.
struct REFCLK_PLACE_BLOCK {
  std::uint32_t refclk_gid = 0;  // child block of the refclk input kind
  std::uint32_t pll_gid = 0;     // child block of the IOPLL kind
  std::vector<std::uint32_t> lane_gids;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

// Where an IO PLL block stands among the refclk columns: the first column (in column order)
// that holds it and its place in that column.
struct refclk_column_place {
  static constexpr std::size_t k_none = static_cast<std::size_t>(-1);
  std::size_t column = k_none;
  std::size_t position = 0;
};
using refclk_column_places = std::unordered_map<std::uint32_t, refclk_column_place>;

// One refclk network after placement: its atoms in tile order and where it starts, ends
// and is driven.
struct REFCLK_NETWORK {
  std::vector<std::uint32_t> refclk_atom_ids;
  int kind = 0;  // 1 refclk group, 2 carried from an upstream IO PLL
  int start_index = -1;
  int end_index = -1;
  int driver_index = -1;
  int pad_index = -1;
  bool direction = false;
};

// Cells ordered by id, so that every walk over a set of cells is reproducible.
struct refclk_cell_less {
  bool operator()(const FPP_CELL* a, const FPP_CELL* b) const { return a->id() < b->id(); }
};
using refclk_cell_set = std::set<FPP_CELL*, refclk_cell_less>;

// The lanes a group of IO PLLs clocks, by the tiles they need.
struct refclk_lane_counts {
  int x36 = 0;
  int x18 = 0;
  int other = 0;  // x4 lanes and the rest
  int cmd = 0;    // address/command lanes
  friend bool operator==(const refclk_lane_counts&, const refclk_lane_counts&) = default;
};

class REFCLK_INPUT_GEN6 : public PCC_MODULE {
 public:
  REFCLK_INPUT_GEN6();
  ~REFCLK_INPUT_GEN6() override;

  const std::string& name() const override;
  bool is_required() override;
  bool create_device() override;
  bool create_design() override;
  bool alter_design() override;
  bool cleanup_design() override;
  bool pre_placement_legality_checks() override;
  bool post_process_legal_placement() override;
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) override;

  // ---- the device model ----
  // The IO tile place blocks of the die, in the scan order of their kinds.
  std::vector<REFCLK_PLACE_BLOCK> collect_io_tiles() const;
  void create_refclk_locations();
  void create_refclk_group_locations();
  void chain_refclk_locations();
  void create_pll_cascade_routing();

  // ---- the design model ----
  void add_refclk_cell(CDB_ATOM_NODE* atom, int kind);
  bool add_pll_cascade_links();
  // Writes the network the settings describe and ends in an internal error.
  [[noreturn]] void dump_refclk_params_for_simulation();

  // ---- reference-clock atoms and their sources ----
  void collect_refclk_atoms();
  int refclk_kind_of(CDB_ATOM_NODE* refclk_atom) const;
  bool check_refclk_sources();
  void insert_refclk_atoms();
  CDB_ATOM_NODE* find_or_create_refclk_atom(CDB_ATOM_NODE* pll_atom);
  static bool needs_refclk_for_tile_ctrl(const CDB_ATOM_NODE* pll_atom);
  static bool refclk_from_cascade(const CDB_ATOM_NODE* pll_atom);
  static bool pll_feeds_lvds(const CDB_ATOM_NODE* iopll_atom);
  static CDB_ATOM_NODE* first_fanout_atom(const CDB_ATOM_NODE* refclk_atom, int kind);

  // ---- netlist walks and location lookups ----
  void collect_refclk_chain(std::set<std::uint32_t>& out, std::uint32_t seed_id) const;
  CDB_ATOM_NODE* find_downstream_pll(CDB_ATOM_NODE* refclk_atom) const;
  CDB_ATOM_NODE* find_upstream_pll(CDB_ATOM_NODE* refclk_atom) const;
  static CDB_ATOM_NODE* find_cascade_destination(CDB_ATOM_NODE* upstream_pll);
  FPP_LOCATION* refclk_atom_location(std::uint32_t refclk_id) const;
  void refclk_pin_of_location(int& index, int& pad, FPP_LOCATION* location) const;
  FPP_LOCATION* find_opposite_refclk_location(FPP_LOCATION* location) const;
  void pll_lane_locations(std::vector<FPP_LOCATION*>& out, FPP_LOCATION* pll_loc) const;

  // ---- after placement: the pass and its cascade checks ----
  // Every IO PLL, tile controller and refclk group in place, so the networks can be built.
  bool placement_ready() const;
  bool check_refclk_cascades();
  // True when an error was posted.
  bool check_interleaved_cascade(std::uint32_t up_id, std::uint32_t down_id, std::uint32_t check_id);
  bool check_interleaved_cascade(const refclk_column_places& columns, std::uint32_t up_id, std::uint32_t down_id,
                                 std::uint32_t check_id);
  bool check_two_upstream_per_io96(std::uint32_t up_a_id, std::uint32_t up_b_id);
  // `enabled` holds the check's switch once read, so that a run over many pairs reads it once.
  bool check_two_upstream_per_io96(std::uint32_t up_a_id, std::uint32_t up_b_id, std::optional<bool>& enabled);
  refclk_column_places column_places() const;

  // ---- connections between the refclk atoms of tiles ----
  bool cross_connect_refclk_atoms(CDB_ATOM_NODE* a, CDB_ATOM_NODE* b);
  bool connect_refclk_neighbours(const std::vector<std::uint32_t>& refclk_ids, CDB_ATOM_NODE* atom);
  bool connect_shared_refclk_atoms(const std::vector<std::uint32_t>& refclk_ids);
  void add_clk0_fcd_re_paths(const std::vector<std::uint32_t>& refclk_ids);
  // Refuses (EHELIX_ZR_INTERLEAVED_IOPLL_CASCADE, false) an input another output drives;
  // an input this very output drives already needs nothing.
  bool connect_refclk_ports(CDB_ATOM_NODE* source, int oport, int oindex, CDB_ATOM_NODE* target, int iport,
                            int iindex);
  static bool have_same_refclk_source(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b);

  // ---- the networks ----
  std::unique_ptr<REFCLK_NETWORK> build_group_refclk_network(CDB_ATOM_NODE* seed);
  std::unique_ptr<REFCLK_NETWORK> build_cascade_refclk_network(CDB_ATOM_NODE* seed, bool& direction);
  std::unique_ptr<REFCLK_NETWORK> make_refclk_network(const std::vector<CDB_ATOM_NODE*>& atoms, FPP_LOCATION* pin_loc,
                                                      const std::vector<FPP_LOCATION*>& locs, int kind);
  std::unique_ptr<REFCLK_NETWORK> make_refclk_network_keep_ports(const std::vector<CDB_ATOM_NODE*>& atoms,
                                                                 FPP_LOCATION* pin_loc,
                                                                 const std::vector<FPP_LOCATION*>& locs, int kind);
  std::unique_ptr<REFCLK_NETWORK> make_refclk_network_port_hack(const std::vector<CDB_ATOM_NODE*>& atoms,
                                                                FPP_LOCATION* pin_loc,
                                                                const std::vector<FPP_LOCATION*>& locs, int kind);
  bool extend_refclk_networks();
  // Disconnects the atom's refclk input (14272[0]) when it has one.
  void disconnect_refclk_input(CDB_ATOM_NODE* atom);

  // ---- the tile parameters onto the atoms ----
  void set_refclk_tile_params(const REFCLK_NETWORK& network, const std::vector<REFCLK_TILE_PARAMS>& params);
  void apply_refclk_chain_params(const REFCLK_NETWORK& network, const std::vector<REFCLK_TILE_PARAMS>& params);
  void set_refclk_network_attributes(const REFCLK_NETWORK& network, const std::vector<REFCLK_TILE_PARAMS>& params,
                                     int network_number);

  // ---- the tile count of a refclk group ----
  int required_tile_count(const std::set<std::uint32_t>& refclk_ids, std::vector<FPP_CELL*>& lane_cells);
  static refclk_lane_counts count_group_lanes(const refclk_cell_set& lane_cells);
  static int pll_tiles(const refclk_lane_counts& counts);
  int merge_group_tile_count(const std::map<std::uint32_t, refclk_cell_set>& pll_lanes) const;
  int constrained_tile_count(bool& all_constrained, int& column, const std::vector<FPP_CELL*>& lane_cells) const;
  FPP_LOCATION* pad_cell_refclk_location(const FPP_CELL* pad_cell) const;
  void rtl_lane_tile_count(int& count, bool& applies, const std::vector<FPP_CELL*>& lane_cells) const;

  // What tests and the host program read.
  const std::map<std::uint16_t, std::vector<REFCLK_PLACE_BLOCK>>& place_block_map() const { return m_place_block_map; }
  const std::vector<std::uint32_t>& refclk_pll_ids() const { return m_refclk_pll_ids; }
  const std::map<std::uint32_t, int>& refclk_kind_map() const { return m_refclk_kind_map; }
  const std::multimap<std::uint32_t, std::uint32_t>& ibuf_to_refclk_map() const { return m_ibuf_to_refclk_map; }
  const std::map<std::uint32_t, std::uint32_t>& upstream_to_downstream_pll_map() const {
    return m_upstream_pll_to_downstream_pll_map;
  }
  const std::map<std::uint32_t, std::uint32_t>& refclk_to_upstream_pll_map() const {
    return m_refclk_to_upstream_pll_map;
  }
  const std::vector<std::unique_ptr<REFCLK_NETWORK>>& refclk_networks() const { return m_refclk_networks; }

  // What tests and the module's later steps read.
  REFCLK_LOC_INFO& loc_info() const { return *m_loc_info; }
  bool post_placement_done() const { return m_post_placement_done; }
  int previously_rewired() const { return m_previously_rewired; }
  // "IN<k+1>" and "OUT<k+1>" for k = 0, 1, 2; any other k is an internal error.
  FPP_SYMBOL in_symbol(unsigned k) const;
  FPP_SYMBOL out_symbol(unsigned k) const;

 protected:
  std::unique_ptr<REFCLK_LOC_INFO> m_loc_info;
  std::map<std::uint16_t, std::vector<REFCLK_PLACE_BLOCK>> m_place_block_map;
  std::vector<std::uint32_t> m_refclk_pll_ids;
  std::map<std::uint32_t, int> m_refclk_kind_map;
  std::multimap<std::uint32_t, std::uint32_t> m_ibuf_to_refclk_map;
  std::map<std::uint32_t, std::uint32_t> m_upstream_pll_to_downstream_pll_map;  // first entry wins
  std::map<std::uint32_t, std::uint32_t> m_refclk_to_upstream_pll_map;          // first entry wins
  std::vector<std::unique_ptr<REFCLK_NETWORK>> m_refclk_networks;
  bool m_post_placement_done = false;
  int m_previously_rewired = 2;  // 2 not yet known, 1 the netlist holds duplicates, 0 it does not
  // Each IO96 block's first two refclk locations in column order, for the opposite-tile
  // search; made by the first search after the device model.
  mutable std::optional<std::unordered_map<int, std::pair<FPP_LOCATION*, FPP_LOCATION*>>> m_io96_refclk_locs;

  FPP_SYMBOL m_type;
  FPP_SYMBOL m_io_cluster;
  FPP_SYMBOL m_refclk_group;
  FPP_SYMBOL m_refclk2lane;
  FPP_SYMBOL m_num_tiles;
  FPP_SYMBOL m_refclk_input_pin;
  FPP_SYMBOL m_refclk_input;
  FPP_SYMBOL m_refclk_pll_group;
  // IN1..IN3 and OUT1..OUT3 stay consecutive; the k-th is chosen through in_symbol and
  // out_symbol, never by stepping a pointer across members.
  FPP_SYMBOL m_in1;
  FPP_SYMBOL m_in2;
  FPP_SYMBOL m_in3;
  FPP_SYMBOL m_out1;
  FPP_SYMBOL m_out2;
  FPP_SYMBOL m_out3;
  FPP_SYMBOL m_up;
  FPP_SYMBOL m_down;
  FPP_SYMBOL m_clkout;
  FPP_SYMBOL m_ref_clkin;
  FPP_SYMBOL m_io_clkout;
  FPP_SYMBOL m_w0;
  FPP_SYMBOL m_w1;
  FPP_SYMBOL m_w2;
  FPP_SYMBOL m_w3;
  FPP_SYMBOL m_n;
  FPP_SYMBOL m_pll_cascade_in;
};

// Same module under its own single-instance rule; not created by the roster.
class REFCLK_INPUT_GEN7 : public REFCLK_INPUT_GEN6 {
 public:
  ~REFCLK_INPUT_GEN7() override;
};

// The one live module of each class; null when there is none.
extern REFCLK_INPUT_GEN6* s_refclk_input_gen6;
extern REFCLK_INPUT_GEN7* s_refclk_input_gen7;

// Settings of the module read once at load.
void refclk_read_load_time_settings();
bool refclk_dump_connection_created();
bool refclk_enable_emif_refclk_sharing();
bool refclk_force_disable_previously_rewired();

// Settings read once, on first use, for the life of the process.
bool refclk_allow_placement_in_3v_tiles();
bool refclk_dont_add_merge_group_requirement();
// "refclk_skip_pll_refclk_check", else "emif_allow_plls_without_refclk_network".
bool refclk_skip_source_check();
bool refclk_add_clk0_fcd_edges();
bool refclk_dump_input_params();
// "refclk_skip_pll_refclk_check" alone, for the cascade checks after placement.
bool refclk_skip_cascade_check();
struct refclk_tile_count_settings {
  bool relaxed;
  int offset;
  bool include_intermediate_tiles;
  bool preserve_rtl_lane_grouping;
};
// The relaxed count's default needs the module's family and the environment's answer.
const refclk_tile_count_settings& refclk_tile_count_settings_for(int family, bool relax_refclk_checks);
// Forgets the settings read on first use (tests).
void refclk_reset_process_state();

// A placement symbol another module must have named; the internal error "<text> != FPP_NULL"
// when none did.
FPP_SYMBOL refclk_known_symbol(const char* text);

// The families whose IO tiles stand in rows (28 and 29), with a zipper in each row.
bool refclk_zipper_family(int family);

// The IO PLLs that a refclk atom's fan-in (fan-out) reaches through refclk atoms of its own
// network number (attribute 514), in walk order, adjacent repeats dropped.
enum class refclk_walk { upstream, downstream };
std::vector<CDB_ATOM_NODE*> refclk_numbered_plls(CDB_ATOM_NODE* refclk_atom, refclk_walk direction);

// The reference-clock code's own limits; its host numbers are in helix_host_numbers.h.
namespace refclk_numbers {
inline constexpr int k_cascade_index = 3;
inline constexpr int k_max_chain_steps = 15;
inline constexpr int k_chain_width = 4;  // indices 0 to 3 of the UP/DOWN ports
}  // namespace refclk_numbers
