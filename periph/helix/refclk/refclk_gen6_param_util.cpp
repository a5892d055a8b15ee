/*
 * Turns a refclk network's tile index range into one parameter record per tile and writes the
 * records as text. helix_compute_refclk_tile_params checks the indices, refuses more than twelve
 * tiles and fills fresh records; a pin network is then routed from its driver, given its size
 * settings, finished and given its clock pin, while a cascade network gets its clock pin, has
 * refclk3 routed end to end and is finished. The finish reads the settings made before it to
 * derive down flags and pull-ups, then checks every record. helix_dump_refclk_tile_params formats
 * records through the field table.
 */
#include "periph/helix/refclk/refclk_gen6_param_util.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <sstream>

#include "host/netlist/cdb_enum_names.h"
#include "host/runtime/file_util.h"
#include "host/runtime/fio.h"
#include "periph/helix/helix_debug.h"
#include "periph/helix/helix_msg.h"

using P = REFCLK_TILE_PARAMS;

// Printed in this order, one line per field; each value becomes its name through the enumeration
// named beside it, and a value with no name is fatal in helix_write_refclk_tile_params.
const refclk_tile_param_field k_refclk_tile_param_fields[k_refclk_tile_param_count] = {
    {"pllin_msel", "CDB_IO_REF_CLKTREE_A_RBREFCLK_PLLIN_MSEL_ENUM", &P::pllin_msel},
    {"refclk0in_msel", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK0IN_MSEL_ENUM", &P::refclk0in_msel},
    {"refclk1in_msel", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1IN_MSEL_ENUM", &P::refclk1in_msel},
    {"refclk2in_msel", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2IN_MSEL_ENUM", &P::refclk2in_msel},
    {"refclk3in_msel", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3IN_MSEL_ENUM", &P::refclk3in_msel},
    {"refclk1_muxin_en", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_MUXIN_EN_ENUM", &P::refclk1_muxin_en},
    {"refclk2_muxin_en", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_MUXIN_EN_ENUM", &P::refclk2_muxin_en},
    {"refclk3_muxin_en", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_MUXIN_EN_ENUM", &P::refclk3_muxin_en},
    {"refclk1_tp_upen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_TP_UPEN_ENUM", &P::refclk1_tp_upen},
    {"refclk1_tp_dwnen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_TP_DWNEN_ENUM", &P::refclk1_tp_dwnen},
    {"refclk1_btm_upen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_BTM_UPEN_ENUM", &P::refclk1_btm_upen},
    {"refclk1_btm_dwnen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_BTM_DWNEN_ENUM", &P::refclk1_btm_dwnen},
    {"refclk2_tp_upen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_TP_UPEN_ENUM", &P::refclk2_tp_upen},
    {"refclk2_tp_dwnen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_TP_DWNEN_ENUM", &P::refclk2_tp_dwnen},
    {"refclk2_btm_upen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_BTM_UPEN_ENUM", &P::refclk2_btm_upen},
    {"refclk2_btm_dwnen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_BTM_DWNEN_ENUM", &P::refclk2_btm_dwnen},
    {"refclk3_tp_upen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_TP_UPEN_ENUM", &P::refclk3_tp_upen},
    {"refclk3_tp_dwnen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_TP_DWNEN_ENUM", &P::refclk3_tp_dwnen},
    {"refclk3_btm_upen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_BTM_UPEN_ENUM", &P::refclk3_btm_upen},
    {"refclk3_btm_dwnen", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_BTM_DWNEN_ENUM", &P::refclk3_btm_dwnen},
    {"ref2to3_en", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REF2TO3_EN_ENUM", &P::ref2to3_en},
    {"ref3to2_en", "CDB_IO_REF_CLKTREE_A_RBREFCLK_REF3TO2_EN_ENUM", &P::ref3to2_en},
    {"clkpin_select", "CDB_IO_REF_CLKTREE_A_RBREFCLK_CLKPIN_SELECT_ENUM", &P::clkpin_select},
    {"refclk_2_up_n", "CDB_IO_REF_CLKTREE_A_RBREFCLK_2_UP_N_ENUM", &P::refclk_2_up_n},
    {"refclk_3_up_n", "CDB_IO_REF_CLKTREE_A_RBREFCLK_3_UP_N_ENUM", &P::refclk_3_up_n},
    {"tnum", "CDB_IO_REF_CLKTREE_A_TNUM_ENUM", &P::tnum},
    {"location", "CDB_IO_REF_CLKTREE_A_LOCATION_ENUM", &P::location},
    {"refclk1_dwn", "CDB_IO_REF_CLKTREE_A_REFCLK1_DWN_ENUM", &P::refclk1_dwn},
    {"refclk2_dwn", "CDB_IO_REF_CLKTREE_A_REFCLK2_DWN_ENUM", &P::refclk2_dwn},
    {"refclk3_dwn", "CDB_IO_REF_CLKTREE_A_REFCLK3_DWN_ENUM", &P::refclk3_dwn},
};

namespace {

// Tiles whose tile numbers the tree's enumerations can name.
constexpr int k_max_named_tiles = 12;
// The largest size the size table and pll_position cover; networks of nine to twelve tiles pass
// the count check but get a message instead of size settings.
constexpr int k_max_network_tiles = 8;

// A record member and the value apply writes into it; apply goes in list order, so a later entry
// for the same member wins.
struct setting {
  int P::*member;
  int value;
};
using settings = std::initializer_list<setting>;

void apply(P& p, settings list) {
  for (const setting& s : list) p.*s.member = s.value;
}

// Wide enough for any pair of indices: the indices may come from settings.
std::int64_t tile_count(int start, int end) { return std::int64_t{end} - start + 1; }

// The record count must equal end - start + 1; counting in 64 bits keeps start 0 and end INT_MAX,
// which count 2147483648 tiles, from wrapping into a false match.
void require_size(int start, int end, const std::vector<P>& params, const char* condition) {
  if (tile_count(start, end) != static_cast<std::int64_t>(params.size())) LIB_INTERNAL_ERROR(condition);
}

// Marked noreturn, so callers may treat a driver outside the range as the end of their path; the
// three indices go into the fatal message.
[[noreturn]] void driver_outside(std::int64_t start, std::int64_t end, std::int64_t driver) {
  LIB_INTERNAL_ERROR_FMT("start: %d, end: %d, driver: %d", start, end, driver);
}

// A pin-driven network's driver is one of its tiles.
void require_driver_inside(std::int64_t start, std::int64_t end, std::int64_t driver) {
  // Both ends are inclusive: with start 2 and end 5, drivers 2 through 5 pass.
  if (driver < start || driver > end) driver_outside(start, end, driver);
}

// All three indices must be non-negative and start no greater than end; the driver is checked only
// against the end, since a cascade's driver may lie below the start.
void require_network_indices(int start, int end, int driver) {
  if (!((start >= 0) && (end >= 0) && (driver >= 0)))
    LIB_INTERNAL_ERROR("(start_tile_index>=0) && (end_tile_index>=0) && (driver_tile_index>=0)");
  if (!(start <= end)) LIB_INTERNAL_ERROR("start_tile_index <= end_tile_index");
  if (driver > end) driver_outside(start, end, driver);
}

// Fresh records for the tiles start to end, which the caller has checked.
void fill_records(int start, int end, std::vector<P>& params, const char* prefix, const char* suffix) {
  // Earlier contents are dropped; each record starts from P's defaults with only tile, prefix and
  // suffix set.
  params.clear();
  const std::int64_t tiles = tile_count(start, end);
  for (std::int64_t position = 0; position < tiles; ++position) {
    P p;
    // For example, start 5 and end 7 give records for tiles 5, 6 and 7 at positions 0 to 2.
    p.tile = static_cast<int>(start + position);
    p.prefix = prefix;
    p.suffix = suffix;
    params.push_back(p);
  }
}

// The network-size message takes an int; only the whole index range counts one more tile.
void post_unsupported_size(std::int64_t tiles) {
  // For example, start 0 and end INT_MAX give INT_MAX + 1 tiles, clamped to INT_MAX for the
  // message.
  helix_post(helix_msg_unsupported_refclk_network_size(static_cast<int>(std::min<std::int64_t>(tiles, INT_MAX))));
}

// The position of the driver tile: its offset from the start, or the index itself for a
// driver below the start (a cascade network names no driver tile).
int driver_position(int start, int driver) { return driver - start >= 0 ? driver - start : driver; }

// The tile whose IO PLL the pin's refclk is routed to, by network size; -1 for none.
int pll_position(int tiles) {
  // For example, 6 tiles route to position 2 and 8 tiles to position 3; nine or more give -1.
  if (tiles <= 2) return 0;
  if (tiles <= 5) return 1;
  if (tiles <= 7) return 2;
  if (tiles == k_max_network_tiles) return 3;
  return -1;
}

// Settings by network size: (tiles, position, setting, value).
struct size_setting {
  int tiles;
  int position;
  int P::*member;
  int value;
};
// Rows for one size are applied in table order after the driver routing, overwriting any routed
// value on the same member. For example, a 3-tile network gets pllin_msel 0, 1 and 3 at positions
// 0, 1 and 2 and nothing else from here.
constexpr size_setting k_size_settings[] = {
    {1, 0, &P::pllin_msel, 2},
    {2, 0, &P::pllin_msel, 1},
    {2, 1, &P::pllin_msel, 3},
    {3, 0, &P::pllin_msel, 0},
    {3, 1, &P::pllin_msel, 1},
    {3, 2, &P::pllin_msel, 3},
    {4, 0, &P::pllin_msel, 0},
    {4, 1, &P::pllin_msel, 1}, {4, 1, &P::refclk0in_msel, 0}, {4, 1, &P::refclk1_muxin_en, 1}, {4, 1, &P::refclk1_tp_dwnen, 1},
    {4, 2, &P::pllin_msel, 1}, {4, 2, &P::refclk0in_msel, 0}, {4, 2, &P::refclk1_btm_upen, 1},
    {4, 3, &P::pllin_msel, 3},
    {5, 0, &P::pllin_msel, 1}, {5, 0, &P::refclk0in_msel, 0}, {5, 0, &P::refclk1_tp_dwnen, 1},
    {5, 1, &P::pllin_msel, 3}, {5, 1, &P::refclk1_muxin_en, 1}, {5, 1, &P::refclk1_tp_dwnen, 1}, {5, 1, &P::refclk1_btm_dwnen, 1},
    {5, 2, &P::pllin_msel, 0}, {5, 2, &P::refclk1_tp_upen, 1}, {5, 2, &P::refclk1_btm_upen, 1},
    {5, 3, &P::pllin_msel, 1}, {5, 3, &P::refclk0in_msel, 0}, {5, 3, &P::refclk1_btm_upen, 1},
    {5, 4, &P::pllin_msel, 3},
    {6, 0, &P::pllin_msel, 0},
    {6, 1, &P::pllin_msel, 1}, {6, 1, &P::refclk0in_msel, 0}, {6, 1, &P::refclk1_tp_dwnen, 1},
    {6, 2, &P::pllin_msel, 3}, {6, 2, &P::refclk1_muxin_en, 1}, {6, 2, &P::refclk1_tp_dwnen, 1}, {6, 2, &P::refclk1_btm_dwnen, 1},
    {6, 3, &P::pllin_msel, 0}, {6, 3, &P::refclk1_tp_upen, 1}, {6, 3, &P::refclk1_btm_upen, 1},
    {6, 4, &P::pllin_msel, 1}, {6, 4, &P::refclk0in_msel, 0}, {6, 4, &P::refclk1_btm_upen, 1},
    {6, 5, &P::pllin_msel, 3},
    {7, 0, &P::pllin_msel, 1}, {7, 0, &P::refclk0in_msel, 0}, {7, 0, &P::refclk1in_msel, 0}, {7, 0, &P::refclk1_muxin_en, 1}, {7, 0, &P::refclk1_tp_dwnen, 1},
    {7, 1, &P::pllin_msel, 1}, {7, 1, &P::refclk0in_msel, 0}, {7, 1, &P::refclk1_btm_upen, 1}, {7, 1, &P::refclk2_tp_dwnen, 1}, {7, 1, &P::refclk2_btm_dwnen, 1},
    {7, 2, &P::pllin_msel, 3}, {7, 2, &P::refclk2_tp_dwnen, 1}, {7, 2, &P::refclk2_btm_dwnen, 1}, {7, 2, &P::ref3to2_en, 1},
    {7, 3, &P::pllin_msel, 0}, {7, 3, &P::refclk2_tp_upen, 1}, {7, 3, &P::refclk2_btm_upen, 1},
    {7, 4, &P::pllin_msel, 1}, {7, 4, &P::refclk0in_msel, 0}, {7, 4, &P::refclk1in_msel, 0}, {7, 4, &P::refclk1_muxin_en, 1}, {7, 4, &P::refclk1_tp_dwnen, 1}, {7, 4, &P::refclk2_tp_upen, 1}, {7, 4, &P::refclk2_btm_upen, 1},
    {7, 5, &P::pllin_msel, 1}, {7, 5, &P::refclk0in_msel, 0}, {7, 5, &P::refclk1_btm_upen, 1},
    {7, 6, &P::pllin_msel, 3},
    {8, 0, &P::pllin_msel, 0},
    {8, 1, &P::pllin_msel, 1}, {8, 1, &P::refclk0in_msel, 0}, {8, 1, &P::refclk1in_msel, 0}, {8, 1, &P::refclk1_muxin_en, 1}, {8, 1, &P::refclk1_tp_dwnen, 1},
    {8, 2, &P::pllin_msel, 1}, {8, 2, &P::refclk0in_msel, 0}, {8, 2, &P::refclk1_btm_upen, 1}, {8, 2, &P::refclk2_tp_dwnen, 1}, {8, 2, &P::refclk2_btm_dwnen, 1},
    {8, 3, &P::pllin_msel, 3}, {8, 3, &P::refclk2_tp_dwnen, 1}, {8, 3, &P::refclk2_btm_dwnen, 1}, {8, 3, &P::ref3to2_en, 1},
    {8, 4, &P::pllin_msel, 0}, {8, 4, &P::refclk2_tp_upen, 1}, {8, 4, &P::refclk2_btm_upen, 1},
    {8, 5, &P::pllin_msel, 1}, {8, 5, &P::refclk0in_msel, 0}, {8, 5, &P::refclk1in_msel, 0}, {8, 5, &P::refclk1_muxin_en, 1}, {8, 5, &P::refclk1_tp_dwnen, 1}, {8, 5, &P::refclk2_tp_upen, 1}, {8, 5, &P::refclk2_btm_upen, 1},
    {8, 6, &P::pllin_msel, 1}, {8, 6, &P::refclk0in_msel, 0}, {8, 6, &P::refclk1_btm_upen, 1},
    {8, 7, &P::pllin_msel, 3},
};

// The tiles a cascade passes through carry refclk3 on, the same in both directions but
// for the switches that face the IO PLL.
void route_cascade(std::vector<P>& params, bool upward) {
  // Upward puts the source at position 0 and the sink at the last record; downward swaps them.
  const std::size_t last = params.size() - 1;
  // The source sets refclk3in_msel 1 with its refclk3 mux on, through tiles set the refclk3
  // switches for their direction with the mux off and refclk3in_msel 0, and the sink also sets
  // refclk1 fields, refclk0in_msel 0 and pllin_msel 2.
  const settings source_down = {{&P::refclk_3_up_n, 0},   {&P::refclk3_btm_dwnen, 1}, {&P::refclk3_btm_upen, 0},
                                {&P::refclk3_muxin_en, 1}, {&P::refclk3_tp_dwnen, 0}, {&P::refclk3_tp_upen, 0},
                                {&P::refclk3in_msel, 1}};
  const settings source_up = {{&P::refclk_3_up_n, 1},   {&P::refclk3_btm_dwnen, 0}, {&P::refclk3_btm_upen, 0},
                              {&P::refclk3_muxin_en, 1}, {&P::refclk3_tp_dwnen, 0}, {&P::refclk3_tp_upen, 1},
                              {&P::refclk3in_msel, 1}};
  const settings through_down = {{&P::refclk_3_up_n, 1},   {&P::refclk3_btm_dwnen, 1}, {&P::refclk3_btm_upen, 0},
                                 {&P::refclk3_muxin_en, 0}, {&P::refclk3_tp_dwnen, 1}, {&P::refclk3_tp_upen, 0},
                                 {&P::refclk3in_msel, 0}};
  const settings through_up = {{&P::refclk_3_up_n, 1},   {&P::refclk3_btm_dwnen, 0}, {&P::refclk3_btm_upen, 1},
                               {&P::refclk3_muxin_en, 0}, {&P::refclk3_tp_dwnen, 0}, {&P::refclk3_tp_upen, 1},
                               {&P::refclk3in_msel, 0}};
  const settings sink_down = {{&P::refclk_3_up_n, 1},   {&P::refclk3_btm_dwnen, 0}, {&P::refclk3_btm_upen, 0},
                              {&P::refclk3_muxin_en, 1}, {&P::refclk3_tp_dwnen, 0}, {&P::refclk3_tp_upen, 0},
                              {&P::refclk3in_msel, 0},   {&P::refclk1in_msel, 1},   {&P::refclk1_tp_dwnen, 1},
                              {&P::refclk1_muxin_en, 1}, {&P::refclk0in_msel, 0},   {&P::pllin_msel, 2}};
  const settings sink_up = {{&P::refclk_3_up_n, 1},     {&P::refclk3_btm_dwnen, 0}, {&P::refclk3_btm_upen, 1},
                            {&P::refclk3_muxin_en, 0},   {&P::refclk3_tp_dwnen, 0},  {&P::refclk3_tp_upen, 1},
                            {&P::refclk3in_msel, 0},     {&P::refclk1in_msel, 1},    {&P::refclk1_tp_upen, 0},
                            {&P::refclk1_tp_dwnen, 1},   {&P::refclk1_muxin_en, 1},  {&P::refclk1_btm_upen, 0},
                            {&P::refclk1_btm_dwnen, 0},  {&P::refclk0in_msel, 0},    {&P::pllin_msel, 2}};
  // With one tile the source and the sink are the same; the sink's settings come last.
  apply(params[upward ? 0 : last], upward ? source_up : source_down);
  // Covers positions 1 to last - 1 only, so networks of one or two tiles have no through tile.
  for (std::size_t i = 1; i < last; ++i) apply(params[i], upward ? through_up : through_down);
  apply(params[upward ? last : 0], upward ? sink_up : sink_down);
}

// Refclk2 and refclk3 follow the same rules, each with the switch that crosses into it from
// the other and its weak pull-up.
struct pulled_wire {
  int P::*dwn;
  int P::*cross_en;
  int P::*tp_upen;
  int P::*up_n;
  const char* cross_en_off;
  const char* tp_upen_off;
  const char* no_pullup;
};

// A wire fed from the tile above must have its cross switch and top up switch off and up_n at 1;
// otherwise a cross switch that is on needs the top up switch off and up_n 1, and any top up
// switch that is on needs up_n 1.
void check_pulled_wire(const P& p, const pulled_wire& w) {
  if (p.*w.dwn == 1) {
    if (p.*w.cross_en != 0) LIB_INTERNAL_ERROR(w.cross_en_off);
    if (p.*w.tp_upen != 0) LIB_INTERNAL_ERROR(w.tp_upen_off);
    if (p.*w.up_n != 1) LIB_INTERNAL_ERROR(w.no_pullup);
    return;
  }
  if (p.*w.cross_en == 1) {
    if (p.*w.tp_upen != 0) LIB_INTERNAL_ERROR(w.tp_upen_off);
    if (p.*w.up_n != 1) LIB_INTERNAL_ERROR(w.no_pullup);
  }
  if (p.*w.tp_upen == 1 && p.*w.up_n != 1) LIB_INTERNAL_ERROR(w.no_pullup);
}

void check_consistency(const P& p) {
  // Refclk1 has no cross switch or pull-up field: fed from above, its mux input and top up switch
  // must be off; otherwise a mux input that is on forbids the top up switch.
  if (p.refclk1_dwn == 1) {
    if (p.refclk1_muxin_en != 0)
      LIB_INTERNAL_ERROR("param_vec[i].refclk1_muxin_en == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_MUXIN_EN_DISABLE_MUXIN_1");
    if (p.refclk1_tp_upen != 0)
      LIB_INTERNAL_ERROR("param_vec[i].refclk1_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_TP_UPEN_DISABLE_TP_UP_1");
  } else if (p.refclk1_muxin_en == 1 && p.refclk1_tp_upen != 0) {
    LIB_INTERNAL_ERROR("param_vec[i].refclk1_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK1_TP_UPEN_DISABLE_TP_UP_1");
  }
  check_pulled_wire(p, {&P::refclk2_dwn, &P::ref3to2_en, &P::refclk2_tp_upen, &P::refclk_2_up_n,
                        "param_vec[i].ref3to2_en == CDB_IO_REF_CLKTREE_A_RBREFCLK_REF3TO2_EN_DISABLE_3TO2",
                        "param_vec[i].refclk2_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK2_TP_UPEN_DISABLE_TP_UP_2",
                        "param_vec[i].refclk_2_up_n == CDB_IO_REF_CLKTREE_A_RBREFCLK_2_UP_N_NO_WEAK_PULLUP_2"});
  check_pulled_wire(p, {&P::refclk3_dwn, &P::ref2to3_en, &P::refclk3_tp_upen, &P::refclk_3_up_n,
                        "param_vec[i].ref2to3_en == CDB_IO_REF_CLKTREE_A_RBREFCLK_REF2TO3_EN_DISABLE_2TO3",
                        "param_vec[i].refclk3_tp_upen == CDB_IO_REF_CLKTREE_A_RBREFCLK_REFCLK3_TP_UPEN_DISABLE_TP_UP_3",
                        "param_vec[i].refclk_3_up_n == CDB_IO_REF_CLKTREE_A_RBREFCLK_3_UP_N_NO_WEAK_PULLUP_3"});
}

// Both report through debug output only; the dump still returns false after either.
void debug_no_file_name() { lib::debug_line("REFCLK_INPUT: no file name for the tile parameters"); }
void debug_cannot_write(const std::string& file) { helix_debug_line("REFCLK_INPUT: cannot write %s", file); }

}  // namespace

// Checks the indices as a compute does and gives fresh records, with no routing or finish.
void helix_init_refclk_tile_params(int start, int end, int driver, std::vector<P>& params, const char* prefix,
                                   const char* suffix) {
  require_network_indices(start, end, driver);
  fill_records(start, end, params, prefix, suffix);
}

// Routes the pin from the driver's position p to the IO PLL position a on refclk3, setting only
// switches and inputs; the size table and the finish are meant to run after it.
void helix_route_refclk_from_driver(int start, int end, int driver, std::vector<P>& params) {
  require_size(start, end, params, "num_tiles == (int)param_vec.size()");
  require_driver_inside(start, end, driver);
  const int tiles = static_cast<int>(params.size());
  const int a = pll_position(tiles);
  const int p = driver - start;
  auto at = [&](int position) -> P& { return params[static_cast<std::size_t>(position)]; };

  // With fewer than four tiles a driver on the PLL tile sets refclk0in_msel 1; otherwise the pin
  // enters the driver's refclk3 mux with refclk3in_msel 2.
  if (p == a && tiles < 4) {
    at(p).refclk0in_msel = 1;
  } else {
    at(p).refclk3in_msel = 2;
    at(p).refclk3_muxin_en = 1;
  }
  if (tiles >= 4 && tiles <= 6) at(a).refclk1in_msel = 1;
  // In 2- or 3-tile networks whose driver is not the PLL tile, the PLL tile also turns on its
  // refclk1 mux input and refclk1_tp_dwnen.
  if (p != a && (tiles == 2 || tiles == 3))
    apply(at(a), {{&P::refclk1in_msel, 1}, {&P::refclk1_muxin_en, 1}, {&P::refclk1_tp_dwnen, 1}, {&P::refclk0in_msel, 0}});

  // Up to the PLL tile both up switches are on; down, the PLL tile takes the refclk through
  // its own down input, which the finish sets from the tile above.
  if (p < a) {
    // For example, 5 tiles with the driver at 0 and a at 1 turn on refclk3_tp_upen at 0 and both
    // up switches at 1.
    at(p).refclk3_tp_upen = 1;
    for (int i = p + 1; i <= a; ++i) apply(at(i), {{&P::refclk3_tp_upen, 1}, {&P::refclk3_btm_upen, 1}});
  } else if (p > a) {
    // For example, 8 tiles with the driver at 6 and a at 3 turn on refclk3_btm_dwnen at 6 and both
    // down switches at 5 and 4; tile 3 gets the down flag the finish copies from tile 4.
    at(p).refclk3_btm_dwnen = 1;
    for (int i = p - 1; i > a; --i) apply(at(i), {{&P::refclk3_tp_dwnen, 1}, {&P::refclk3_btm_dwnen, 1}});
  } else if (tiles >= 4 && tiles <= k_max_network_tiles) {
    // A driver on the PLL tile of a 4- to 8-tile network turns on only its top up switch.
    at(a).refclk3_tp_upen = 1;
  }
}

// Over eight tiles the message is posted and the records are left as they are; the caller goes on.
void helix_set_refclk_tile_params_by_size(int start, int end, std::vector<P>& params) {
  require_size(start, end, params, "num_tiles == param_vec.size()");
  const std::int64_t tiles = tile_count(start, end);
  if (tiles > k_max_network_tiles) {
    post_unsupported_size(tiles);
    return;
  }
  // Applies every row whose size equals the tile count, in table order.
  for (const size_setting& s : k_size_settings)
    if (s.tiles == tiles) params[static_cast<std::size_t>(s.position)].*s.member = s.value;
}

// Runs after every routing and size step: down flags come from the record above, the unused-path
// defaults read those flags, and the consistency check sees the final values.
void helix_finish_refclk_tile_params(int start, int end, std::vector<P>& params) {
  require_size(start, end, params, "num_tiles == param_vec.size()");
  // n is one less than the tile count; each record's tnum is n and location counts down, so 3
  // tiles give locations 2, 1, 0 at positions 0, 1, 2.
  const int n = end - start;
  for (int i = 0; i <= n; ++i) {
    P& p = params[static_cast<std::size_t>(i)];
    p.tnum = n;
    p.location = n - i;
    // A wire comes down into a tile when the tile above has its bottom down switch on; the top
    // record has nothing above.
    if (i < n) {
      const P& above = params[static_cast<std::size_t>(i) + 1];
      p.refclk1_dwn = above.refclk1_btm_dwnen == 1 ? 1 : 0;
      p.refclk2_dwn = above.refclk2_btm_dwnen == 1 ? 1 : 0;
      p.refclk3_dwn = above.refclk3_btm_dwnen == 1 ? 1 : 0;
    } else {
      p.refclk1_dwn = p.refclk2_dwn = p.refclk3_dwn = 0;
    }
    // Paths nobody uses: inputs muxed in, unused wires pulled up.
    if (p.refclk1_dwn == 0 && p.refclk1_tp_upen == 0) p.refclk1_muxin_en = 1;
    // The weak pull-up field goes to 0 only when the wire is neither fed from above, crossed into,
    // nor driven upward.
    if (p.refclk2_dwn == 0 && p.ref3to2_en == 0 && p.refclk2_tp_upen == 0) p.refclk_2_up_n = 0;
    if (p.refclk2_btm_upen == 0 && p.refclk2_tp_dwnen == 0) p.refclk2_muxin_en = 1;
    if (p.refclk3_dwn == 0 && p.ref2to3_en == 0 && p.refclk3_tp_upen == 0) p.refclk_3_up_n = 0;
    if (p.refclk3_btm_upen == 0 && p.refclk3_tp_dwnen == 0) p.refclk3_muxin_en = 1;
    check_consistency(p);
  }
}

void helix_route_cascade_refclk(int start, int end, bool direction, std::vector<P>& params) {
  require_size(start, end, params, "num_tiles == param_vec.size()");
  route_cascade(params, direction);
}

// The end comes from the record count and the driver must lie in the range. The pin is the pad
// index's offset from k_refclk_first_pad_index and must be 0 to 3; a pad index two past that first
// sets clkpin_select 2 on the driver's record.
void helix_set_refclk_clkpin_select(int start, int driver, std::int64_t pad_index, std::vector<P>& params) {
  const std::int64_t end = std::int64_t{start} + static_cast<std::int64_t>(params.size()) - 1;
  require_driver_inside(start, end, driver);
  const std::int64_t pin = pad_index - k_refclk_first_pad_index;
  if (pin < 0 || pin > 3) LIB_INTERNAL_ERROR_FMT("Invalid pad index (pad: %d)!", pad_index);
  params[static_cast<std::size_t>(std::int64_t{driver} - start)].clkpin_select = static_cast<int>(pin);
}

bool helix_compute_refclk_tile_params(int start, int end, int driver, std::int64_t pad_index, int kind,
                                      bool direction, std::vector<P>& params, const char* prefix,
                                      const char* suffix) {
  // The size is known before any record is made: the indices may come from settings.
  require_network_indices(start, end, driver);
  const std::int64_t tiles = tile_count(start, end);
  // More than twelve tiles: the records are cleared, the message posted and false returned, so
  // nothing is dumped.
  if (tiles > k_max_named_tiles) {
    params.clear();
    post_unsupported_size(tiles);
    return false;
  }
  fill_records(start, end, params, prefix, suffix);
  // Pin networks run routing, size table, finish and clock pin in that order; the clock-pin step
  // reads only the driver and pad, so it can follow the finish.
  if (kind == k_refclk_kind_pin) {
    helix_route_refclk_from_driver(start, end, driver, params);
    helix_set_refclk_tile_params_by_size(start, end, params);
    helix_finish_refclk_tile_params(start, end, params);
    helix_set_refclk_clkpin_select(start, driver, pad_index, params);
  } else if (kind == k_refclk_kind_cascade) {
    // A cascade names no driver tile; a driver index below the start stands for itself.
    const int p = driver_position(start, driver);
    // A position at or past the tile count is fatal before any record is indexed.
    if (p >= static_cast<int>(tiles)) driver_outside(start, end, driver);
    // Neither cascade routing nor the finish touches clkpin_select, so this 0 stays.
    params[static_cast<std::size_t>(p)].clkpin_select = 0;
    helix_route_cascade_refclk(start, end, direction, params);
    helix_finish_refclk_tile_params(start, end, params);
  } else {
    // Any kind other than pin or cascade is fatal.
    LIB_INTERNAL_ERROR("Invalid REFCLK_TYPE");
  }
  return true;
}

std::ostream& helix_write_refclk_tile_params(std::ostream& out, const P& params) {
  // The custom form needs both prefix and suffix: prefix "t", tile 3 and suffix ": " give "t3: ";
  // otherwise the line starts "Tile 3: ".
  const std::string line_prefix = params.prefix && params.suffix
                                      ? lib::sprintf_text("%s%d%s", params.prefix, params.tile, params.suffix)
                                      : lib::sprintf_text("Tile %d: ", params.tile);
  for (const refclk_tile_param_field& field : k_refclk_tile_param_fields) {
    const char* value = cdb_enum_value_name(field.enumeration, params.*field.member);
    if (!value) LIB_INTERNAL_ERROR("value_name != NULL");
    out << line_prefix << field.name << " = \"" << value << "\";\n";
  }
  // A blank line closes each record; the dump adds one more.
  return out << "\n";
}

bool helix_dump_refclk_tile_params(int start, int end, int driver, std::int64_t pad_index, int kind, bool direction,
                                   const std::string& file_name, const char* prefix, const char* suffix) {
  // An empty name gives a debug line and false before anything is computed.
  if (file_name.empty()) {
    debug_no_file_name();
    return false;
  }
  std::vector<P> params;
  if (!helix_compute_refclk_tile_params(start, end, driver, pad_index, kind, direction, params, prefix, suffix))
    return false;
  std::ostringstream text;
  // Each record ends with its own blank line plus the one added here, so records are separated by
  // two blank lines.
  for (const P& p : params) helix_write_refclk_tile_params(text, p) << "\n";
  // The name goes through fio_get_unc_full_path and host::fio::native_path before writing.
  const std::filesystem::path path = host::fio::native_path(fio_get_unc_full_path(file_name.c_str()));
  // The whole text is written in one call; a failure is reported through debug output and gives
  // false.
  if (!host::write_file_whole(path.string(), text.str())) {
    debug_cannot_write(file_name);
    return false;
  }
  return true;
}
