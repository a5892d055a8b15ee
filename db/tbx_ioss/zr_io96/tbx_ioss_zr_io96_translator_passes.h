#pragma once
// The passes of the ZR IO96 translation and the helpers they share: the setting writes, the
// atom's block path, the tile ids of half banks, the calibration master and the IO-subsystem
// manager's parameter table.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class CUT_ATOM_IO;
class DBCM_CHIP;
class IOSS_PARAM_TABLE;
class TBX_CONFIG;
namespace TBX_NETLIST {
class ATOM_NETLIST_ABSTRACTION;
}

// ---- setting writes ------------------------------------------------------------------------
// The sub-configuration at `path` ("/"-separated, relative to the record). The passes' paths
// name sub-instances every bank has, so one that names none is an internal error naming it.
TBX_CONFIG* tbx_ioss_setting_config(const TBX_CONFIG* config, const std::string& path);
// The attribute of the sub-instance at `path` ("/"-separated, relative to the record).
void tbx_ioss_set_instance_setting(const TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                   KSYM value);
// The low `width` bits of `value` (at most 32 of them) as a bit vector of that width.
void tbx_ioss_set_instance_bitvec(const TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                  int width, unsigned value);
// The atom's BLC instance path, lower case, every "__" read as "/".
std::string tbx_ioss_atom_blc_path(const CDB_ATOM_NODE* atom);
// As the block path, with "__gpio_wrapper" read as "/gpio_wrapper" first: the path of an IO
// pad or buffer below its GPIO wrapper.
std::string tbx_ioss_io_blc_path(unsigned atom_id);
// The name of the intent instance of the record's element ("pio_1_2").
std::string tbx_ioss_intent_name(const TBX_CONFIG* config, const DBCM_CHIP* chip);

// The embedded-SRAM bank and the zrciopio_top block, which most translation passes leave alone.
bool tbx_ioss_is_esram_or_ciopio_block(const TBX_CONFIG* config, const DBCM_CHIP* chip);

// The atom basic types the generic translation covers.
std::unordered_set<KSYM> tbx_ioss_translated_kinds();

// ---- tile ids --------------------------------------------------------------------------------
using tbx_ioss_tile_id_map = std::unordered_map<std::string, std::int32_t>;
// The half-bank tile ids of the current device ("pio_1_2_top" -> 3); empty, with a debug
// line, for a device outside the known groups.
const tbx_ioss_tile_id_map& tbx_ioss_get_bank_to_tile_id_map();
// Built at load and destroyed at unload.
void tbx_ioss_build_bank_to_tile_id_maps();
void tbx_ioss_destroy_bank_to_tile_id_maps();

void tbx_ioss_set_phy_sequencer_ids(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_lane_ids(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_base_addresses(TBX_CONFIG* config, DBCM_CHIP* chip);
// The tile id of the atom's half bank; -1 when the map lacks it.
std::int32_t tbx_ioss_atom_tile_id(const CDB_ATOM_NODE* atom, const TBX_CONFIG* config, const DBCM_CHIP* chip);

// ---- calibration master ------------------------------------------------------------------------
// Whether the bank at (x, y) calibrates its row: the leftmost bank fed from the right, else
// the leftmost bank.
bool tbx_ioss_is_calib_master(int x, int y);
bool tbx_ioss_phyclk_from_right(unsigned bank_gid);

// ---- the IO-subsystem manager's parameter table ------------------------------------------------
void tbx_ioss_store_param_table(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_default_param_table(const std::string& bank, std::string& bytes, bool master, TBX_CONFIG* config,
                                  DBCM_CHIP* chip);
void tbx_ioss_read_iossm_calcode(const CDB_ATOM_NODE* iossm, std::string& image);
// The parameter table's hex digits cut whole from the manager's memory image (hex text), or
// an internal error naming the atom.
std::string tbx_ioss_image_param_table_hex(const std::string& image, const IOSS_PARAM_TABLE& table, unsigned atom_id);
std::string tbx_ioss_param_table_section_name(const std::string& prefix, const std::string& bank);
void tbx_ioss_hex_to_section_bytes(const std::string& hex, std::string& bytes);
void tbx_ioss_set_param_table_bits(IOSS_PARAM_TABLE* table);
std::string tbx_ioss_bank_name(const TBX_CONFIG* config, const DBCM_CHIP* chip);

// ---- calibration master, clock selects and unused CPA blocks ------------------------------------
void tbx_ioss_set_calib_master(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_copy_clksel_settings(TBX_CONFIG* config, DBCM_CHIP* chip);
// The clock select the creator stored on each child of `sub` (on `sub` itself), written on
// the child's (its) instance.
void tbx_ioss_copy_clksel_of_children(const TBX_CONFIG* sub, DBCM_CHIP* chip);
void tbx_ioss_copy_clksel(const TBX_CONFIG* sub, DBCM_CHIP* chip);
void tbx_ioss_copy_cpa_core_clk_in_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_clear_unused_cpa_frequency(TBX_CONFIG* config, DBCM_CHIP* chip);

// ---- OCT blocks, Vref modes, supply, receivers and RZQ of the IO buffers ----------------------------
void tbx_ioss_set_oct_blocks(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_vref_modes(TBX_CONFIG* config, DBCM_CHIP* chip);
// Lane block path -> the ids of the lane's atoms of one kind.
using tbx_ioss_lane_atoms = std::unordered_map<std::string, std::unordered_set<unsigned>>;
// The eight lane blocks with that suffix ("/u1_2/x0/xiodigi"): bottom tile lanes x1 to x4,
// then the top tile's.
std::vector<std::string> tbx_ioss_lane_iobuffer_keys(const std::string& suffix);
tbx_ioss_lane_atoms tbx_ioss_map_iobuffer_dig_to_pads(const TBX_CONFIG* config);
tbx_ioss_lane_atoms tbx_ioss_map_iobuffer_vref_ibufs(const TBX_CONFIG* config);
KSYM tbx_ioss_lane_oct_block(const TBX_CONFIG* config, std::unordered_set<unsigned> pads);
KSYM tbx_ioss_lane_vref_mode(const TBX_CONFIG* config, std::unordered_set<unsigned> ibufs);
KSYM tbx_ioss_oct_block_symbol(int value);
// Some tile controller of the record has attribute 1691 equal to 0.
bool tbx_ioss_tile_ctrl_test(const TBX_CONFIG* config);
void tbx_ioss_set_iob_supply(const CUT_ATOM_IO* cut_io, TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_hprx_settings(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_rzq_pin(TBX_CONFIG* config, DBCM_CHIP* chip);

// ---- UFI PHY-clock selects and the UFI defaults of pio_1_3 -------------------------------------------
void tbx_ioss_set_ufi_phy_clk_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_ufi_phy_clk_sel_paired(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_ufi_defaults(TBX_CONFIG* config, DBCM_CHIP* chip);
// The record's atoms of that basic type, ascending id.
std::vector<CDB_ATOM_NODE*> tbx_ioss_config_atoms_of_type(KSYM basic_type, const TBX_CONFIG* config,
                                                          const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* netlist);
// Whether the atom's block lies in the top IO48 tile; a block in neither tile is an internal
// error.
bool tbx_ioss_atom_in_top_io48tile(const CDB_ATOM_NODE* atom);

// ---- lanes and their UFIs (tbx_ioss_zr_io96_translator_lanes.h) ------------------------------------
void tbx_ioss_set_lane_if_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_48tile_lane_mux(TBX_CONFIG* config, DBCM_CHIP* chip);

// The CPA feedback delay chain: tbx_ioss_zr_io96_translator_cpa_fb_dly_chn.h.

// ---- the embedded-SRAM bank ----------------------------------------------------------------------------
void tbx_ioss_set_esram_power_down(TBX_CONFIG* config, DBCM_CHIP* chip);
