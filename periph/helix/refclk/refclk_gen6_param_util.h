#pragma once
// The 30 settings of the reference-clock tree of each IO tile of one refclk network, and
// their text form. A network is a stretch of one column from tile index `start` to `end`,
// with the refclk entering at tile index `driver`: kind 1 from a clock pin of the driver
// tile, kind 2 from an IO PLL's cascade output at one end of the stretch.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// One tile's settings; each holds a value of the host enumeration its field names.
struct REFCLK_TILE_PARAMS {
  int tile = 0;  // start + position
  const char* prefix = nullptr;  // instance name around the tile index in the text form
  const char* suffix = nullptr;
  int pllin_msel = 2;
  int refclk0in_msel = 3;
  int refclk1in_msel = 2;
  int refclk2in_msel = 0;
  int refclk3in_msel = 0;
  int refclk1_muxin_en = 0;
  int refclk2_muxin_en = 0;
  int refclk3_muxin_en = 0;
  int refclk1_tp_upen = 0;
  int refclk1_tp_dwnen = 0;
  int refclk1_btm_upen = 0;
  int refclk1_btm_dwnen = 0;
  int refclk2_tp_upen = 0;
  int refclk2_tp_dwnen = 0;
  int refclk2_btm_upen = 0;
  int refclk2_btm_dwnen = 0;
  int refclk3_tp_upen = 0;
  int refclk3_tp_dwnen = 0;
  int refclk3_btm_upen = 0;
  int refclk3_btm_dwnen = 0;
  int ref2to3_en = 0;
  int ref3to2_en = 0;
  int clkpin_select = 0;
  int refclk_2_up_n = 1;  // 1 no weak pull-up, 0 weak pull-up on
  int refclk_3_up_n = 1;
  int tnum = 0;
  int location = 0;
  int refclk1_dwn = 0;
  int refclk2_dwn = 0;
  int refclk3_dwn = 0;
};

// The settings in their fixed order, with the host enumeration of each.
struct refclk_tile_param_field {
  const char* name;
  const char* enumeration;
  int REFCLK_TILE_PARAMS::*member;
};
inline constexpr int k_refclk_tile_param_count = 30;
extern const refclk_tile_param_field k_refclk_tile_param_fields[k_refclk_tile_param_count];

// Kinds of refclk network.
inline constexpr int k_refclk_kind_pin = 1;
inline constexpr int k_refclk_kind_cascade = 2;
// Pad indices of the four clock pins of a tile.
inline constexpr int k_refclk_first_pad_index = 22;

// The whole computation. Kind 1 needs start <= driver <= end. A network of more than 12
// tiles posts EHELIX_UNSUPPORTED_REFCLK_NETWORK_SIZE and computes nothing (the vector is
// left empty, the answer false): its tile numbers have no setting values. The indices are
// checked and the size bounded before any record is made. The pad index is wide so that
// one taken from a setting plus the first pad's index is still exact.
bool helix_compute_refclk_tile_params(int start, int end, int driver, std::int64_t pad_index, int kind,
                                      bool direction, std::vector<REFCLK_TILE_PARAMS>& params, const char* prefix,
                                      const char* suffix);
// Its steps.
void helix_init_refclk_tile_params(int start, int end, int driver, std::vector<REFCLK_TILE_PARAMS>& params,
                                   const char* prefix, const char* suffix);
void helix_route_refclk_from_driver(int start, int end, int driver, std::vector<REFCLK_TILE_PARAMS>& params);
void helix_set_refclk_tile_params_by_size(int start, int end, std::vector<REFCLK_TILE_PARAMS>& params);
void helix_finish_refclk_tile_params(int start, int end, std::vector<REFCLK_TILE_PARAMS>& params);
// Direction false: the IO PLL sits at the last tile and the refclk runs down to the first;
// true: the other way.
void helix_route_cascade_refclk(int start, int end, bool direction, std::vector<REFCLK_TILE_PARAMS>& params);
// The driver tile's clock pin from its pad index (22 to 25).
void helix_set_refclk_clkpin_select(int start, int driver, std::int64_t pad_index,
                                    std::vector<REFCLK_TILE_PARAMS>& params);

// One record as text: a line per setting, `<line prefix><field> = "<value name>";`, then an
// empty line. The line prefix is prefix, tile and suffix when both are set, else "Tile <n>: ".
std::ostream& helix_write_refclk_tile_params(std::ostream& out, const REFCLK_TILE_PARAMS& params);
// Computes a network and writes its records to the file (a name relative to the working
// folder), each followed by one more empty line. The file is written whole or not at all;
// answers whether it was. An empty name or a file that cannot be written gives a debug line;
// a network that computes nothing writes nothing.
bool helix_dump_refclk_tile_params(int start, int end, int driver, std::int64_t pad_index, int kind, bool direction,
                                   const std::string& file_name, const char* prefix, const char* suffix);
