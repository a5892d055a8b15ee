#pragma once
// Atom utility library (IO facts of banks) and the device cross-reference utility between
// the route graph and the chip configuration model.
#include <memory>
#include <string>
#include <vector>

#include "host/device/dev.h"

struct MEM_SEGMENT;
class CDB_ATOM_NODE;
struct HDB_NAMESPACE;
class DBCM_DEVICE;

enum IO96_SUB_BANK_POSITION : int {};

class CUT_ATOM_IO {
 public:
  virtual ~CUT_ATOM_IO();
  CUT_ATOM_IO(const CUT_ATOM_IO&) = delete;
  CUT_ATOM_IO& operator=(const CUT_ATOM_IO&) = delete;

  // The bank number of a sub-bank of the named IO96 instance; -1 when unknown.
  static int get_sub_bank_id_from_uid(const char* intent_name, IO96_SUB_BANK_POSITION position);
  // The bank number of the named IO96 instance; -1 when unknown.
  static int get_bank_id_from_uid(const std::string& intent_name);
  // A new utility for the family, owned by the caller (delete it). Null for a family
  // without IO facts.
  static CUT_ATOM_IO* create_util(MEM_SEGMENT* segment, DEV_FAMILY_ENUM family, bool lazy = false);
  // Whether the current device has IO tiles of a kind (0 to 3); false without a device.
  // Noted in the device-fact query log.
  static bool device_has_tile(int tile_kind);

  // An output-enable delay chain: basic type OE_DELAY_CHAIN.
  static bool is_io_oe_delay_chain(const CDB_ATOM_NODE* atom);

  // The RZQ group of an IO buffer: its integer parameter "RZQ_ID", -1 without one.
  static int get_rzq_id(const CDB_ATOM_NODE* buffer);
  // The calibration cycle of a byte block's port, for direction "TX" or "RX": the byte's
  // integer parameter "RZQ_CYCLE_<direction>_<port index>", -1 without one.
  static int get_rzq_cycle(const CDB_ATOM_NODE* byte, int port_index, const char* direction);

  // The IO standard a pad atom carries as its attribute CGA_ENUM_IO_STANDARD (host/netlist/cga.h);
  // DEV_IO_STANDARD_NONE when it carries none.
  static DEV_IO_STANDARD_ENUM get_atom_io_std_using_cga(const CDB_ATOM_NODE* pad);
  // The pad of an IO buffer: the first pad its outputs feed, else the first pad that
  // drives one of its inputs, in that traversal mode; null when none.
  static CDB_ATOM_NODE* get_pad_from_buffer(const CDB_ATOM_NODE* buffer, int traversal);
  // The input buffer a pad feeds, and the output buffer that drives a pad (the first in
  // fan-out or slot order, across hierarchy); null when none. `several` is set when the
  // pad has more than one such buffer.
  static CDB_ATOM_NODE* get_input_buffer(const CDB_ATOM_NODE* pad, bool& several);
  static CDB_ATOM_NODE* get_output_buffer(const CDB_ATOM_NODE* pad, bool& several);

  // The VCCIO voltage of a bank in the design's name space; 0 when the bank has none.
  DEV_VOLTAGE_ENUM get_vccio_voltage_at_io_bank(int bank, const DEV_PACKAGE_INFO& package,
                                               HDB_NAMESPACE* design_namespace) const;

 private:
  CUT_ATOM_IO();
  friend CUT_ATOM_IO* make_cut_atom_io();
};

class CUT_DEV_DYGR_DBCM_UTIL {
 public:
  explicit CUT_DEV_DYGR_DBCM_UTIL(const DBCM_DEVICE* device);
  ~CUT_DEV_DYGR_DBCM_UTIL();
  CUT_DEV_DYGR_DBCM_UTIL(const CUT_DEV_DYGR_DBCM_UTIL&) = delete;
  CUT_DEV_DYGR_DBCM_UTIL& operator=(const CUT_DEV_DYGR_DBCM_UTIL&) = delete;

  // The place-graph block of a chip-model element, or DEV_ILLEGAL_GLOBAL_ID.
  int get_top_level_dygr_block_gid(int element) const;

 private:
  const DBCM_DEVICE* m_device;
};

// A shared reference; the caller releases it by dropping it.
std::shared_ptr<CUT_DEV_DYGR_DBCM_UTIL> cut_dev_obtain_dygr_dbcm_util(const DYGR_DIE_INFO* die,
                                                                      const DBCM_DEVICE* device);

// Virtual pins: the user's virtual-IO assignments, by instance name.
class CUT_VIRTUAL_IO_UTIL {
 public:
  static bool has_user_vio_assignment(const std::string& instance_name);
};

namespace host::cut {
// A user virtual-IO assignment on the instance name (cleared by reset).
void add_virtual_pin(const std::string& instance_name);
void set_sub_bank_id(const std::string& intent_name, int position, int bank);
void set_bank_id(const std::string& intent_name, int bank);
void set_vccio(int bank, DEV_VOLTAGE_ENUM voltage);
// Families for which create_util answers null.
void set_family_without_io_facts(DEV_FAMILY_ENUM family, bool without = true);

struct vccio_query {
  int bank;
  std::string package;
  HDB_NAMESPACE* design_namespace;
};
std::vector<vccio_query> vccio_queries();
int live_io_utils();
int live_dygr_dbcm_utils();
// Forgets banks, bank ids, voltages, families and queries.
void reset();
}  // namespace host::cut
