#pragma once
// REFCLK_INPUT_GEN6: the periphery placement module of the IO PLL reference-clock network
// on devices whose IO banks stand in columns of IO tiles. A refclk enters at a clock pad
// of one tile, or leaves an IO PLL, and runs up or down the column through the per-tile
// refclk tree to the IO PLLs of neighbouring tiles. It runs beside the PLL module of the
// same generation.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"
#include "periph/helix/refclk_loc_info.h"

// One IO tile of the die.
struct REFCLK_PLACE_BLOCK {
  std::uint32_t refclk_gid = 0;  // child block of the refclk input kind
  std::uint32_t pll_gid = 0;     // child block of the IOPLL kind
  std::vector<std::uint32_t> lane_gids;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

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

class REFCLK_INPUT_GEN6 : public PCC_MODULE {
 public:
  REFCLK_INPUT_GEN6();
  ~REFCLK_INPUT_GEN6() override;

  const std::string& name() const override;
  bool cleanup_design() override;
  bool pre_placement_legality_checks() override;

  // What tests and the module's later steps read.
  REFCLK_LOC_INFO& loc_info() { return *m_loc_info; }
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
