/*
 * Builds the UFI reset table of one bank row's parameter table. walk_row walks the netlist once
 * and collects the row's PHY clocks, plus the CPA or clocked tile-controller atoms that may serve
 * them, keyed by even base tile and top or bottom IO48 tile. For each PHY clock that drives a UFI
 * and has a nonzero clock select, tbx_ioss_ufi_reset_entry finds its server and derives id,
 * bypass, cpa_id and pll_id. A second pass sets the top flags at each PHY clock's own tile id. The
 * table's UFI reset elements are then zeroed and each entry is packed into its id's element.
 */
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_ufi_reset.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/ioss_param_table.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"

namespace {
constexpr DB_INPUT_PORT_TYPE k_tile_ctrl_clock_in{k_iport_tile_ctrl_core_clk};
constexpr DB_OUTPUT_PORT_TYPE k_cpa_out{k_oport_cpa_out};
constexpr DB_OUTPUT_PORT_TYPE k_tile_ctrl_out{k_oport_tile_ctrl_out};
// The three UFI PHY-clock outputs, which tbx_ioss_phyclk_drives_ufi tries in this order, stopping
// at the first that reaches a UFI.
constexpr DB_OUTPUT_PORT_TYPE k_phyclk_outs[] = {DB_OUTPUT_PORT_TYPE{k_oport_phyclk_ufi_0},
                                                 DB_OUTPUT_PORT_TYPE{k_oport_phyclk_ufi_1},
                                                 DB_OUTPUT_PORT_TYPE{k_oport_phyclk_ufi_2}};
// Ids at or past this count are dropped by in_table.
constexpr int k_table_entries = IOSS_PARAM_TABLE::k_ufi_reset_elements;
constexpr unsigned k_id_limit = 32;  // both ids have five bits of the packed word

// Returns whether the read succeeded; several callers ignore that and preset value so their range
// check handles a failed read.
bool enum_value(const CDB_ATOM_NODE* atom, int attribute, int& value) {
  return cga_current_interface()->get_enum_data(atom, attribute, &value);
}

// False both when the attribute cannot be read and when it holds another value.
bool enum_is(const CDB_ATOM_NODE* atom, int attribute, int expected) {
  int value = 0;
  return enum_value(atom, attribute, value) && value == expected;
}

// Rounded toward zero to an even number.
std::int32_t even(std::int32_t tile) { return tile - tile % 2; }

// 2, 4 or 6 for the tile-number modes 0, 1 and 2.
int tile_number(const CDB_ATOM_NODE* phyclk, int attribute, const char* unsupported) {
  // Preset to -1 so a failed read also falls into the unsupported case; mode 1, for example, gives
  // tile number 4.
  int mode = -1;
  enum_value(phyclk, attribute, mode);
  if (mode < 0 || mode > 2) LIB_INTERNAL_ERROR(unsupported);
  return 2 + 2 * mode;
}

// Such a server makes tbx_ioss_ufi_reset_entry skip the reset-select read and clear bypass.
bool tile_ctrl_with_mode_0(const CDB_ATOM_NODE* atom) {
  return cdb_is_tile_ctrl(atom) && enum_is(atom, k_attr_tile_ctrl_mode, 0);
}

// The bank's row (y of its instance), and an atom's (y of its placement).
int bank_row(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  const KSYM bank = chip->get_instance(config->get_instance_id()).get_name();
  return chip->get_device()->get_coordinate(bank.cname()).second;
}
std::int16_t atom_row(const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION& view, const CDB_ATOM_NODE* atom) {
  return view.get_coordinate(atom->get_id(), true).y;
}

// One walk of the whole design collects what the table needs from the bank's row.
struct row_atoms {
  tbx_ioss_serving_atoms serving;
  std::vector<const CDB_ATOM_NODE*> phyclks;  // walk order
};

row_atoms walk_row(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  row_atoms row;
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  // With no view or no netlist the row is empty, and the table update then only zeroes the table.
  if (!view || !view->get_netlist()) return row;
  const int row_y = bank_row(config, chip);
  for (CDB_ATOM_ITERATOR it(view->get_netlist()), end; it != end; ++it) {
    const CDB_ATOM_NODE* atom = *it;
    const bool phyclk = cdb_is_io48_phyclk(atom);
    // A CPA always counts as serving; a tile controller counts only when its core-clock input is
    // connected.
    bool serving = cdb_is_cpa(atom);
    if (!serving && cdb_is_tile_ctrl(atom)) {
      const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(k_tile_ctrl_clock_in, 0);
      serving = clock && clock->is_connected(false);
    }
    // Only PHY clocks and serving atoms whose y equals the bank's row go on.
    if ((!phyclk && !serving) || atom_row(*view, atom) != row_y) continue;
    if (phyclk) row.phyclks.push_back(atom);
    if (!serving) continue;
    // A serving atom whose half bank has no tile id serves no PHY clock.
    const std::int32_t tile = tbx_ioss_atom_tile_id(atom, config, chip);
    // The key pairs the even tile with whether the block path names io48tile_top: tile 5 in a top
    // tile keys (4, true), and try_emplace keeps the first atom seen for a key.
    if (tile >= 0)
      row.serving.try_emplace({even(tile), tbx_ioss_atom_blc_path(atom).find("io48tile_top") != std::string::npos},
                              tbx_ioss_serving_atom{atom, tile});
  }
  return row;
}

// Accepts ids 0 through k_table_entries - 1; any other id is logged and left out of the table.
bool in_table(std::int32_t id, const CDB_ATOM_NODE* phyclk) {
  if (id >= 0 && id < k_table_entries) return true;
  tbx_ioss_debug_line("UFI_RESET: PHYCLK atom %s gives entry id %d, outside 0 to 15; skipped",
                      phyclk->get_string_hpath().c_str(), id);
  return false;
}

const char* text(bool value) { return value ? "true" : "false"; }
}  // namespace

// Bits 12 and 13 stay zero. For pll_id 5, cpa_id 4, is_io48top, valid_is_io48top and valid with no
// bypass, the word is 5 + 128 + 1024 + 2048 + 32768 = 0x8C85.
std::uint16_t UFI_RESET_ENTRY::packed() const {
  return static_cast<std::uint16_t>(pll_id | cpa_id << 5 | is_io48top << 10 | valid_is_io48top << 11 | bypass << 14 |
                                    valid << 15);
}

// False when the configuration has no netlist view.
bool tbx_ioss_atom_in_bank_row(const TBX_CONFIG* config, const DBCM_CHIP* chip, const CDB_ATOM_NODE* atom) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  return view && bank_row(config, chip) == atom_row(*view, atom);
}

bool tbx_ioss_fanout_ufi_in_fifo_mode(const CDB_ATOM_OTERM* term) {
  return tbx_ioss_any_hier_fanout(cdb_atom_fanout(term, 1), [](const CDB_ATOM_ITERM* input) {
    const CDB_ATOM_NODE* atom = input->get_atom();
    if (!cdb_is_ufi(atom)) return false;
    int mode = 0;
    const bool enum_valid = enum_value(atom, k_attr_ufi_fifo_mode, mode);
    // A UFI whose FIFO mode cannot be read stops with an internal error rather than counting as
    // not in FIFO mode.
    if (!enum_valid) LIB_INTERNAL_ERROR("enum_valid");
    return mode == k_ufi_fifo_mode_fifo_a || mode == k_ufi_fifo_mode_fifo_b;
  });
}

bool tbx_ioss_phyclk_drives_ufi(const CDB_ATOM_NODE* phyclk) {
  if (!cdb_is_io48_phyclk(phyclk)) return false;
  // True as soon as one output is connected and fans out, through hierarchy, to any UFI input.
  for (DB_OUTPUT_PORT_TYPE type : k_phyclk_outs) {
    const CDB_ATOM_OTERM* term = phyclk->get_output_term_by_type(type, 0);
    if (cdb_is_connected(term, 1) &&
        tbx_ioss_any_hier_fanout(cdb_atom_fanout(term, 1),
                                 [](const CDB_ATOM_ITERM* input) { return cdb_is_ufi(input->get_atom()); }))
      return true;
  }
  return false;
}

tbx_ioss_serving_atom tbx_ioss_find_serving_atom(const CDB_ATOM_NODE* phyclk, const tbx_ioss_serving_atoms& serving,
                                                 const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  // A missing tile id, an unsupported mode, a negative base or a missing server each stops with an
  // internal error.
  const std::int32_t tile = tbx_ioss_atom_tile_id(phyclk, config, chip);
  if (tile == -1) LIB_INTERNAL_ERROR_FMT("Cannot find tile ID for PHYCLK atom %s", phyclk->get_string_hpath().c_str());
  const int current = tile_number(phyclk, k_attr_phyclk_curr_io96_tnum, "Unsupported PHYCLK_CURR_IO96_TNUM mode");
  const int source = tile_number(phyclk, k_attr_phyclk_src_io96_tnum, "Unsupported PHYCLK_SRC_IO96_TNUM mode");
  int top_btm = -1;
  enum_value(phyclk, k_attr_io48_src_tile_top_btm, top_btm);
  if (top_btm != 0 && top_btm != 1) LIB_INTERNAL_ERROR("Unsupported IO48_SRC_TILE_TOP_BTM mode");
  // The tile numbers are 2, 4 or 6. For a PHY clock on tile 7 with current mode 1 (4) and source
  // mode 0 (2), the base is 6 + 2 - 4 = 4.
  const std::int32_t base = even(tile) + source - current;
  if (base < 0) LIB_INTERNAL_ERROR_FMT("CPA base tile ID cannot be negative: %d", base);
  // Source top/bottom 0 looks up the top-tile server, matching the flag walk_row took from the
  // block path.
  const auto it = serving.find({base, top_btm == 0});
  if (it == serving.end())
    LIB_INTERNAL_ERROR_FMT("Cannot find CPA / TILE_CTRL atom for this PHYCLK %s", phyclk->get_string_hpath().c_str());
  return it->second;
}

UFI_RESET_ENTRY tbx_ioss_ufi_reset_entry(const CDB_ATOM_NODE* phyclk, const TBX_CONFIG* config,
                                         const DBCM_CHIP* chip, const tbx_ioss_serving_atoms& serving) {
  const tbx_ioss_serving_atom server = tbx_ioss_find_serving_atom(phyclk, serving, config, chip);
  // Even base of the PHY clock's own tile; id and pll_id are this plus 0 or 1.
  const std::int32_t tile = even(tbx_ioss_atom_tile_id(phyclk, config, chip));
  const bool select_top = enum_is(phyclk, k_attr_io48top_select, 1);
  const bool unbypassed_tile_ctrl = tile_ctrl_with_mode_0(server.atom);
  std::int64_t select = 0;
  // select stays 0 for an unbypassed tile controller; otherwise the reset select must read and be
  // 0 or 1.
  if (!unbypassed_tile_ctrl) {
    const bool read = cga_current_interface()->get_int_data(phyclk, k_attr_ufi_reset_select, &select);
    if (!read || (select != 0 && select != 1))
      LIB_INTERNAL_ERROR_FMT("Unsupported UFI reset select (attribute 435) of PHYCLK atom %s",
                             phyclk->get_string_hpath().c_str());
  }
  UFI_RESET_ENTRY entry;
  // With top select the id is tile + select, otherwise tile + 1 - select. For tile 4 and select 1,
  // top gives 5 and bottom gives 4.
  entry.id = static_cast<std::uint16_t>(tile + (select_top ? select : 1 - select));
  entry.valid = true;
  if (unbypassed_tile_ctrl) {
    entry.bypass = false;
  } else {
    const CDB_ATOM_OTERM* out =
        server.atom->get_output_term_by_type(cdb_is_cpa(server.atom) ? k_cpa_out : k_tile_ctrl_out, 0);
    // Bypass holds unless the server's output (CPA out for a CPA, tile-controller out otherwise)
    // exists and feeds a UFI in FIFO mode.
    entry.bypass = !out || !tbx_ioss_fanout_ufi_in_fifo_mode(out);
  }
  entry.valid_is_io48top = true;
  // Top when the id's parity matches the select: even for top select, odd otherwise, so top select
  // with id 5 gives false.
  entry.is_io48top = select_top ? entry.id % 2 == 0 : entry.id % 2 == 1;
  // cpa_id must fit the five bits packed() gives it, so 0 to 31.
  if (server.tile_id < 0 || static_cast<unsigned>(server.tile_id) >= k_id_limit)
    LIB_INTERNAL_ERROR_FMT("cpa_id must fit in 5 bits: %d", server.tile_id);
  entry.cpa_id = static_cast<std::uint16_t>(server.tile_id);
  int clk_sel = 0;
  enum_value(phyclk, k_attr_ufi_phy_clk_sel, clk_sel);
  // Select 0 does not reach here from the table update, which skips such PHY clocks; values
  // outside 1 to 6 stop with an internal error.
  if (clk_sel < 1 || clk_sel > 6) LIB_INTERNAL_ERROR("Unsupported UFI_PHY_CLK_SEL mode");
  const bool sel_1_to_3 = clk_sel <= 3;
  // Adds 1 when exactly one of "select 1 to 3" and top select holds. For tile 4, select 2 and top
  // select, both hold, so pll_id is 4.
  const std::int32_t pll_id = tile + (sel_1_to_3 != select_top ? 1 : 0);
  if (static_cast<unsigned>(pll_id) >= k_id_limit) LIB_INTERNAL_ERROR_FMT("pll_id must fit in 5 bits: %d", pll_id);
  entry.pll_id = static_cast<std::uint16_t>(pll_id);
  return entry;
}

void tbx_ioss_update_ufi_reset_table(IOSS_PARAM_TABLE* table, TBX_CONFIG* config, DBCM_CHIP* chip) {
  const row_atoms row = walk_row(config, chip);
  std::map<std::uint16_t, UFI_RESET_ENTRY> entries;
  for (const CDB_ATOM_NODE* phyclk : row.phyclks) {
    // PHY clocks with clock select 0, or driving no UFI, get no full entry; a later entry with the
    // same id replaces an earlier one.
    if (enum_is(phyclk, k_attr_ufi_phy_clk_sel, 0) || !tbx_ioss_phyclk_drives_ufi(phyclk)) continue;
    const UFI_RESET_ENTRY entry = tbx_ioss_ufi_reset_entry(phyclk, config, chip, row.serving);
    if (in_table(entry.id, phyclk)) entries[entry.id] = entry;
  }
  // This pass overrides the top flags at each PHY clock's raw tile id. An id not yet present
  // becomes an entry with only those flags set, so valid and bypass stay false.
  for (const CDB_ATOM_NODE* phyclk : row.phyclks) {
    const std::int32_t tile = tbx_ioss_atom_tile_id(phyclk, config, chip);
    if (!in_table(tile, phyclk)) continue;
    // Top when top select differs from the tile's oddness: top select on tile 4 gives true, and on
    // tile 5 gives false.
    const bool top = enum_is(phyclk, k_attr_io48top_select, 1) != (tile % 2 == 1);
    const auto id = static_cast<std::uint16_t>(tile);
    auto [it, added] = entries.try_emplace(id);
    if (added) it->second.id = id;
    it->second.valid_is_io48top = true;
    it->second.is_io48top = top;
  }
  // Every element is zeroed first, so an id with no entry reads 0.
  for (int i = 0; i < k_table_entries; ++i) table->set_param_element(IOSS_PARAM_TABLE::k_ufi_reset_param, i, 0);
  const std::string instance = chip->get_device()->get_intent_instance(config->get_instance_id()).get_name().cname();
  for (const auto& [id, entry] : entries) {
    table->set_param_element(IOSS_PARAM_TABLE::k_ufi_reset_param, id, entry.packed());
    lib::costly_debug_line(TBX_IOSS_UFI_RESET_DEBUG_VERBOSE, [&, &entry = entry] {
      return lib::sprintf_text(
          "UFI_RESET: %s id:%d,valid:%s,bypass:%s,valid_is_io48top:%s,is_io48top:%s,cpa_id:%d,pll_id:%d,data:%x",
          instance.c_str(), static_cast<int>(entry.id), text(entry.valid), text(entry.bypass),
          text(entry.valid_is_io48top), text(entry.is_io48top), static_cast<int>(entry.cpa_id),
          static_cast<int>(entry.pll_id), static_cast<unsigned>(entry.packed()));
    });
  }
}
