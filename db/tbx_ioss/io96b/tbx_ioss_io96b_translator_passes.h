#pragma once
// The IO96B translator's own passes, in the stage order of translate_config: register
// settings of the periphery flip-flops (stage 1), the IP-root attributes (stage 2), the PHYs
// of used buffers kept powered (stage 3), the fabric-adaptor multiplexers with the sel test
// and the two filters handed to the generic multiplexer translation (stage 4), and the
// compensation block with its RZQ pin standards (stage 5).
//
// Sources: tbx_ioss_io96b_translator_settings.cpp (stages 1 to 3 and the instance lookups),
// tbx_ioss_io96b_translator_muxes.cpp (stage 4), tbx_ioss_io96b_translator_compblk.cpp
// (stage 5).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_NODE;
class TBX_CONFIG;
class UDM_DB;
namespace TBX_NETLIST {
class ATOM_NETLIST_ABSTRACTION;
}

// ---- instances below a record: a path that names no record is an internal error ------------------
DBCM_INSTANCE tbx_ioss_io96b_instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                         const std::vector<std::string>& components);
DBCM_INSTANCE tbx_ioss_io96b_instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip, const KSYM_PATH& path);
// A "/"-separated path, split into chip-model symbols.
DBCM_INSTANCE tbx_ioss_io96b_instance_at(const TBX_CONFIG* config, const DBCM_CHIP* chip, const std::string& path);
// "TRUE" or "FALSE" of the chip model.
KSYM tbx_ioss_io96b_bool_symbol(bool value);
// The names of the path's symbols joined by "/", with a leading "/" when asked.
std::string tbx_ioss_io96b_join_symbol_path(const KSYM_PATH& path, bool leading_slash);

// ---- stage 1: periphery registers --------------------------------------------------------------------
void tbx_ioss_io96b_translate_io_ff_atoms(TBX_CONFIG* config, DBCM_CHIP* chip);
// The register instance's path: the lower-case block path without its last component, then
// the register kind's instance; empty when the block path has nothing left to drop.
std::vector<std::string> tbx_ioss_io96b_io_ff_register_path(unsigned atom_id, const CDB_ATOM_NODE* node);

// ---- stage 2: the bank's own attributes ---------------------------------------------------------------
void tbx_ioss_io96b_set_ip_root_attributes(TBX_CONFIG* config, DBCM_CHIP* chip);

// ---- stage 3: buffer PHYs kept powered -----------------------------------------------------------------
void tbx_ioss_io96b_keep_used_buffer_phys_on(TBX_CONFIG* config, DBCM_CHIP* chip);
// The PHY block's path of a buffer: the lower-case block path without its last three
// components, two when it ends in "io12phytop_vdiff_ibuf_inst"; empty when nothing is left.
std::vector<std::string> tbx_ioss_io96b_buffer_phy_path(unsigned atom_id);
void tbx_ioss_io96b_clear_powerdown(TBX_CONFIG* config, DBCM_CHIP* chip, const KSYM_PATH& path);

// ---- stage 4: multiplexers -------------------------------------------------------------------------------
bool tbx_ioss_io96b_sclk_wrap_has_sel(TBX_CONFIG* config, DBCM_CHIP* chip);
bool tbx_ioss_io96b_all_adaptor_mux_filter(const DBCM_INSTANCE& instance);
bool tbx_ioss_io96b_routed_mux_filter(const DBCM_INSTANCE& instance);
bool tbx_ioss_io96b_is_phy_clk_mux(const DBCM_INSTANCE& instance);
bool tbx_ioss_io96b_is_mux2to1(const DBCM_INSTANCE& instance);
void tbx_ioss_io96b_translate_fabric_adaptor_muxes(TBX_CONFIG* config, DBCM_CHIP* chip,
                                                   TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms,
                                                   std::shared_ptr<const UDM_DB> design_model);
void tbx_ioss_io96b_set_mux_sel(TBX_CONFIG* config, DBCM_CHIP* chip, TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms,
                                std::shared_ptr<const UDM_DB> design_model, const std::string& path, KSYM value);
void tbx_ioss_io96b_set_p2c_mux_sel(const TBX_GENERIC::MUX_PAIR_MAP& pairs, DBCM_INSTANCE instance);
void tbx_ioss_io96b_set_phy_clk_mux_sel(const TBX_GENERIC::MUX_PAIR_MAP& pairs, const KSYM_PATH& path,
                                        DBCM_INSTANCE instance);
void tbx_ioss_io96b_set_mux2to1_sel(const TBX_GENERIC::MUX_PAIR_MAP& pairs, DBCM_INSTANCE instance);

// ---- stage 5: compensation block and RZQ pins ------------------------------------------------------------
// Per RZQ id and cycle (row 2 x id + cycle): the IO standard and the RT and series terminations.
struct TBX_IO96B_RZQ_PIN_TABLE {
  struct row {
    std::string io_standard = "IO_STANDARD_IOSTD_OFF";
    std::string rt_termination = "TERMINATION_RT_OFF";
    std::string series_termination = "TERMINATION_SERIES_OFF";
  };
  std::array<row, 4> rows;
};
void tbx_ioss_io96b_translate_compensation_block(TBX_CONFIG* config, DBCM_CHIP* chip);
bool tbx_ioss_io96b_has_rzq_pin(const TBX_CONFIG& atoms, const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view);
void tbx_ioss_io96b_record_input_pin(const CDB_ATOM_NODE* buffer, TBX_IO96B_RZQ_PIN_TABLE& table);
void tbx_ioss_io96b_record_pin_settings(TBX_IO96B_RZQ_PIN_TABLE& table, const CDB_ATOM_NODE* buffer, int cycle);
void tbx_ioss_io96b_set_rzq_cycle_settings(TBX_CONFIG* config, DBCM_CHIP* chip, int rzq_id, int cycle_number,
                                           const std::string& io_standard, const std::string& rt_termination,
                                           const std::string& series_termination);
void tbx_ioss_io96b_set_path_symbol(TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute,
                                    KSYM value);
void tbx_ioss_io96b_clear_base_address(TBX_CONFIG* config, DBCM_CHIP* chip, const std::string& path, KSYM attribute);
