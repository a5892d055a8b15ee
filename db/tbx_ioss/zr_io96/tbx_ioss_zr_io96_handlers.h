#pragma once
// The ZR IO96 creator's per-kind port-map handlers, the clock release of unoccupied blocks
// and GPIO register sites, and the small steps they share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/regex_fwd.hpp>

#include "host/config/tbx_port_map.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/ksym.h"

class DBCM_CHIP;
class DBCM_DEVICE;
class TBX_CONFIG;

inline constexpr TBX_PORT_MAP_TYPE_ENUM k_tbx_ioss_timing{0};
inline constexpr TBX_PORT_MAP_TYPE_ENUM k_tbx_ioss_top_level{1};

// ---- terms and attributes ------------------------------------------------------------------------
template <class T>
bool tbx_ioss_one_of(T value, std::initializer_list<T> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}
template <class T, std::size_t N>
bool tbx_ioss_one_of(T value, const T (&values)[N]) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}
inline CDB_ATOM_ITERM* tbx_ioss_input(const CDB_ATOM_NODE* node, int port, int index = 0) {
  return node ? node->get_input_term_by_type(DB_INPUT_PORT_TYPE{port}, index) : nullptr;
}
inline CDB_ATOM_OTERM* tbx_ioss_output(const CDB_ATOM_NODE* node, int port, int index = 0) {
  return node ? node->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, index) : nullptr;
}
bool tbx_ioss_oterm_is_connected(const CDB_ATOM_OTERM* term);
// The atom of an output's first fan-out input through the hierarchy (traversal 1), marked
// inputs skipped unless admitted; null when the walk finds none.
const CDB_ATOM_NODE* tbx_ioss_first_fanout_atom(const CDB_ATOM_OTERM* term, bool admit_marked = false);
// Connected, and not a constant tie without a driver.
bool tbx_ioss_iterm_is_usable(const CDB_ATOM_ITERM* term);
// Connected, not tied to VCC or GND, and its source atom is no constant cell.
bool tbx_ioss_iterm_is_driven_by_logic(const CDB_ATOM_ITERM* term);
// Whether a term counts for timing: driven by an output that starts a timing path, or an
// input that ends one (some fan-out input of the output does).
bool tbx_ioss_is_timing_source(const CDB_ATOM_ITERM* term);
bool tbx_ioss_is_timing_sink(const CDB_ATOM_ITERM* term);
bool tbx_ioss_has_timing_sink(const CDB_ATOM_OTERM* term);
// A UFI atom's mode (its direction attribute); another atom is an internal error.
int tbx_ioss_ufi_mode(const CDB_ATOM_NODE* node);
void tbx_ioss_unmap_all_oterms(TBX_PORT_MAP_DB* db, const CDB_ATOM_NODE* node, TBX_PORT_MAP_TYPE_ENUM type);
// An enumerated attribute of an atom; 0 when the atom does not carry it.
int tbx_ioss_enum_attribute(const CDB_ATOM_NODE* atom, int attribute);
bool tbx_ioss_bool_attribute(const CDB_ATOM_NODE* atom, int attribute);
// A port's pin name: the base name alone for a port of width 1, else "<base>[<index>]".
std::string tbx_ioss_sized_pin_name(const CDB_ATOM_NODE* atom, int port, const std::string& base, int index);
// The first capture of `pattern` in `text`; "" when it does not match.
std::string tbx_ioss_first_capture(const std::string& text, const boost::regex& pattern);
// An atom's lower-case BLC path and the digit of its GPIO wrapper ("" for none), with the
// verbose lines "blc_name: <path>" and "<label>: <digit> \n".
struct tbx_ioss_wrapper_path {
  std::string path;
  std::string index;
};
tbx_ioss_wrapper_path tbx_ioss_gpio_wrapper_path(unsigned atom_id, const char* label);

// ---- sub-configurations ------------------------------------------------------------------------
// The child record of that name; null, with a debug line, when there is none (quietly for a
// null parent, whose absence was reported already).
TBX_CONFIG* tbx_ioss_child(const TBX_CONFIG* record, const std::string& name);
// tbx_ioss_descendant of a parent that may be missing (quietly null then).
TBX_CONFIG* tbx_ioss_sub_config(const TBX_CONFIG* record, const std::vector<std::string>& path);

// The register of an atom bound to (flag true) or released at (false) a pin of a
// sub-instance: `sub_path` is "<instance>/.../<pin>" below the element.
void tbx_ioss_map_register_port(const std::string& register_name, const std::string& sub_path, unsigned atom_id,
                                int element, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, bool flag);

// ---- timing steps on a record that may be missing (nothing happens then) --------------------------
void tbx_ioss_bind_register_if(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id,
                               const TBX_CONFIG* record, const std::string& pin, const std::string& register_name);
void tbx_ioss_release_pins_if(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, unsigned atom_id,
                              const TBX_CONFIG* record, std::initializer_list<const char*> pins);
void tbx_ioss_cut_arc_if(TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device, const CDB_ATOM_NODE* atom,
                         const TBX_CONFIG* record, const std::string& from_pin, const std::string& to_pin);

// The top-level port an input's route comes from: the routed net's end, else the first of
// the collected top-level fan-ins (outside the lanes when asked); k_tbx_ioss_no_gid for none.
unsigned tbx_ioss_top_level_source(unsigned gid, const TBX_CONFIG* config, bool outside_lanes);
// The top-level port an output's route leads to: the routed net's end, else the first of the
// collected top-level fan-outs.
unsigned tbx_ioss_top_level_sink(unsigned gid, const TBX_CONFIG* config);

// The register of a connected term's timing entry: bound to that entry's pin.
void tbx_ioss_bind_register_to_term_port(TBX_PORT_MAP_DB* db, const CDB_ATOM_NODE* node, const CDB_ATOM_ITERM* input,
                                         const CDB_ATOM_OTERM* output, const std::string& register_name);

// ---- LOGICAL_PLL and ESRAM ---------------------------------------------------------------------------
void tbx_ioss_port_map_logical_pll(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_port_map_esram(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                             TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_map_block_icd_input(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, const std::string& name);
void tbx_ioss_map_block_icd_output(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, const std::string& name);

// ---- PHY clocks and tile controllers (timing) ----------------------------------------------------------
void tbx_ioss_port_map_io48_phyclk(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                   TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_port_map_tile_ctrl_timing(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                        TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
// Whether a tile controller's core-facing ports are in use.
bool tbx_ioss_tile_ctrl_has_core_activity(const CDB_ATOM_NODE* node);
void tbx_ioss_map_tile_ctrl_io_buffer_inputs(const CDB_ATOM_NODE* node, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                             const DBCM_DEVICE* device);
// An input driven by a GPIO wrapper's IO buffer, to that buffer's "pad_resout" pin.
void tbx_ioss_map_io_buffer_input(const CDB_ATOM_NODE* node, const CDB_ATOM_ITERM* term, const TBX_CONFIG* config,
                                  TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device);

// ---- reference-clock input ------------------------------------------------------------------------------
void tbx_ioss_port_map_refclk_input(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, const DBCM_CHIP* chip);

// ---- tile controller and CPA (top level) -----------------------------------------------------------------
void tbx_ioss_port_map_tile_ctrl_top_level(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                           TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_port_map_cpa_reconfig(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);

// ---- UFI and IOSSM (timing) --------------------------------------------------------------------------------
void tbx_ioss_port_map_ufi(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device);
void tbx_ioss_port_map_iossm(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                             const DBCM_DEVICE* device);

// ---- IO_12_LANE (timing) -----------------------------------------------------------------------------------
void tbx_ioss_port_map_io_12_lane(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  const DBCM_DEVICE* device);
void tbx_ioss_release_read_samplers(const CDB_ATOM_NODE* lane, const CDB_ATOM_ITERM* term, const TBX_CONFIG* lane_config,
                                    TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device);

// ---- SERDES DPA, phase adjust and IOPLL registers (timing) ----------------------------------------------------
void tbx_ioss_port_map_serdes_dpa(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                  const DBCM_DEVICE* device);
void tbx_ioss_port_map_phase_adjust(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    const DBCM_DEVICE* device);
void tbx_ioss_port_map_iopll(unsigned atom_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                             const DBCM_DEVICE* device);

// ---- IO pads and their GPIO registers ------------------------------------------------------------------------
void tbx_ioss_port_map_io_pad(unsigned pad_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                              const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type);
const CDB_ATOM_NODE* tbx_ioss_pad_input_register(const CDB_ATOM_NODE* pad);
const CDB_ATOM_NODE* tbx_ioss_pad_output_register(const CDB_ATOM_NODE* pad);
const CDB_ATOM_NODE* tbx_ioss_pad_oe_register(const CDB_ATOM_NODE* pad);
// The two half-rate registers of a DDIO register; null when either is missing.
struct tbx_ioss_half_rate {
  const CDB_ATOM_NODE* a = nullptr;
  const CDB_ATOM_NODE* b = nullptr;
  explicit operator bool() const { return a && b; }
};
tbx_ioss_half_rate tbx_ioss_ddio_in_half_rate(const CDB_ATOM_NODE* ddio);
tbx_ioss_half_rate tbx_ioss_ddio_out_half_rate(const CDB_ATOM_NODE* ddio);

void tbx_ioss_map_register_input_to_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                              TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, int port);
void tbx_ioss_map_register_output_to_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config,
                                               TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                               const DBCM_DEVICE* device, int port);
// (location port type, atom input type) pairs.
struct tbx_ioss_port_pair {
  int location_port;
  int atom_port;
};
void tbx_ioss_map_register_inputs_by_pairs(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                           TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device,
                                           const std::vector<tbx_ioss_port_pair>& pairs);
void tbx_ioss_map_gpio_ddio_in_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                         TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ddio_out_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                          TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ff_in_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_map_gpio_ff_out_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                        TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device);
void tbx_ioss_map_gpio_ff_oe_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, unsigned pad_id);

// The GPIO register block a register atom sits in (its BLC path less its last two levels);
// empty for a path too short to hold one.
std::vector<std::string> tbx_ioss_gpio_register_path(const std::string& blc_instance_path);
void tbx_ioss_map_gpio_ddio_in_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ddio_out_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                       const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ddio_oe_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ff_in_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ff_out_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                     const DBCM_DEVICE* device, unsigned pad_id);
void tbx_ioss_map_gpio_ff_oe_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    const DBCM_DEVICE* device, unsigned pad_id);

// ---- clock release of what the design leaves unoccupied (timing) ------------------------------------------
void tbx_ioss_zr_release_unoccupied_blocks(const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device);
void tbx_ioss_zr_release_unoccupied_gpio_registers(const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                                   const DBCM_DEVICE* device);

// Instance paths and their occupied flags, in the order the table was built; marking a path
// the table lacks adds it occupied, which releases nothing.
class tbx_ioss_usage_table {
 public:
  void add(std::string path);
  void mark(const std::string& path);
  bool occupied(const std::string& path) const;
  const std::vector<std::pair<std::string, bool>>& entries() const { return m_entries; }

 private:
  std::vector<std::pair<std::string, bool>> m_entries;
  std::unordered_map<std::string, std::size_t> m_index;
};
// Marks a family's table with the record's atoms of that basic type, then releases every
// block left unoccupied through `release` (block record, db, device, reference atom).
using tbx_ioss_block_release = std::function<void(const TBX_CONFIG*, TBX_PORT_MAP_DB*, const DBCM_DEVICE*, unsigned)>;
void tbx_ioss_zr_release_unoccupied_instances(const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, const DBCM_DEVICE* device,
                                              unsigned reference, tbx_ioss_usage_table& table, KSYM basic_type,
                                              const tbx_ioss_block_release& release_block);
// The 2160 write FIFOs of the bank's UFI blocks, none occupied.
tbx_ioss_usage_table tbx_ioss_zr_ufi_write_paths();
// The configuration path an upper-case instance path names: lower case, "__" read as "/".
std::vector<std::string> tbx_ioss_instance_config_path(const std::string& instance_path);
