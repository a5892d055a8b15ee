#pragma once
// The passes of the ZR IO96 translation, in the order translate_config runs them, and the
// helpers they share: the setting writes, the atom's block path, the tile ids of half banks,
// the calibration master and the IO-subsystem manager's parameter table.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class DBCM_CHIP;
class IOSS_PARAM_TABLE;
class TBX_CONFIG;
class TBX_ZR_IO96_TRANSLATOR_MODULE;
struct CPA_FB_DLY_CHN_DESCRIPTOR;

// ---- setting writes ------------------------------------------------------------------------
// The attribute of the sub-instance at `path` ("/"-separated, relative to the record).
void tbx_ioss_set_instance_setting(const TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                   KSYM value);
// The low `width` bits of `value` (at most 32 of them) as a bit vector of that width.
void tbx_ioss_set_instance_bitvec(const TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                  int width, unsigned value);
// The atom's BLC instance path, lower case, every "__" read as "/".
std::string tbx_ioss_atom_blc_path(const CDB_ATOM_NODE* atom);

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

// ---- passes built elsewhere; until they are, each writes nothing ---------------------------------
void tbx_ioss_set_calib_master(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_copy_clksel_settings(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_copy_cpa_core_clk_in_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_clear_unused_cpa_frequency(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_oct_blocks(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_vref_modes(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_iob_supply(const TBX_ZR_IO96_TRANSLATOR_MODULE* translator, TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_hprx_settings(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_lane_if_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_ufi_phy_clk_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_ufi_phy_clk_sel_paired(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_48tile_lane_mux(TBX_CONFIG* config, DBCM_CHIP* chip);
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_tile_ctrl_fb_dly_chn_descriptor();
const CPA_FB_DLY_CHN_DESCRIPTOR& tbx_ioss_cpa_fb_dly_chn_descriptor();
void tbx_ioss_set_cpa_feedback_delay_chain(TBX_CONFIG* config, DBCM_CHIP* chip,
                                           const CPA_FB_DLY_CHN_DESCRIPTOR& descriptor);
void tbx_ioss_set_esram_power_down(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_rzq_pin(TBX_CONFIG* config, DBCM_CHIP* chip);
void tbx_ioss_set_ufi_defaults(TBX_CONFIG* config, DBCM_CHIP* chip);
