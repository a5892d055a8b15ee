#pragma once
// The atom and block-path helpers the IO96B creator's sources and translator share.
#include <optional>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "host/device/dsym.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class DBCM_CHIP;
class DBCM_DEVICE;
class TBX_CONFIG;

// ---- atoms ------------------------------------------------------------------------------------------
// The chip's device; a chip without one is the internal error "device".
const DBCM_DEVICE* tbx_ioss_io96b_device(const DBCM_CHIP* chip);
// The atom through the record's netlist view; an atom it does not know is the internal error
// "atom".
CDB_ATOM_NODE* tbx_ioss_io96b_node(const TBX_CONFIG* config, unsigned atom_id);
// The atom types (namespace 10) the mappers tell atoms apart by, interned once.
struct tbx_ioss_io96b_atom_types {
  KSYM byte;
  KSYM byte_control;
  KSYM lane_c2p;
  KSYM lane_p2c;
  KSYM hmc_c2p;
  KSYM hmc_p2c;
  KSYM ssm_p2c;
  KSYM ssm_c2p;
};
const tbx_ioss_io96b_atom_types& tbx_ioss_io96b_types();
// The port kind of a full port name ("DB_IPORT_..." in namespace 8, "DB_OPORT_..." in 9); none
// when the name names no kind.
boost::optional<DB_INPUT_PORT_TYPE> tbx_ioss_io96b_input_kind(const char* name);
boost::optional<DB_OUTPUT_PORT_TYPE> tbx_ioss_io96b_output_kind(const char* name);
// The atom's debug line when a path leaves its ports unmapped.
void tbx_ioss_io96b_skip_atom(const char* what, unsigned atom_id, const std::string& blc_path);

// ---- block paths --------------------------------------------------------------------------------
// The atom's BLC instance path, lower case, split at "/" (empty pieces kept). A chip without
// a device and an atom the record's view does not know are internal errors.
std::vector<std::string> tbx_ioss_io96b_split_blc_path(unsigned atom_id, const TBX_CONFIG* config,
                                                        const DBCM_CHIP* chip);
// The lane, pair and pin index of an IO buffer's lower-case block path; none when a digit is
// missing.
struct tbx_ioss_io96b_buffer_index {
  int lane;
  int pair;
  int pin;
};
std::optional<tbx_ioss_io96b_buffer_index> tbx_ioss_io96b_buffer_indices(const std::string& path);
// The path components left above an IO buffer's PHY: the last three dropped, two when
// "vdiff_ibuf_inst" appears anywhere; none when nothing would be left.
std::optional<std::vector<std::string>> tbx_ioss_io96b_buffer_phy_base(const std::vector<std::string>& path);
// The lane index of a byte block's lower-case block path ("xio12phytop_<digit>"); none when
// absent.
std::optional<int> tbx_ioss_io96b_byte_lane_index(const std::string& path);

// Exists, is connected and is no constant tie-off: a usable clock input, a driven register
// input.
bool tbx_ioss_io96b_is_driven(const CDB_ATOM_ITERM* term);
