#pragma once
// IO parameter table library: the parameter table of an IO96 bank's IO-subsystem manager,
// with its hex text load, save and dump.
//
// Stand-in rules the modules rely on:
//  - the table is get_size() bytes (256 unless a test says otherwise); hex text is two
//    digits per byte, first byte first, so a 32-bit word is eight digits, most significant
//    first;
//  - parameter i is the 32-bit word at bytes 4i to 4i + 3, except parameter 4: sixteen
//    16-bit elements from the element base on (byte 32 unless a test says otherwise;
//    element j at bytes base + 2j, high byte first);
//  - load_hex fills the table from the start, as far as the text reaches; the text must be
//    an even number of hex digits no longer than the table (else an internal error "IOSS");
//  - save_hex answers the whole table in upper-case digits.
#include <string>
#include <vector>

#include "host/device/dev.h"

class IOSS_PARAM_TABLE {
 public:
  virtual ~IOSS_PARAM_TABLE();
  // Byte offset of the table inside the manager's memory image.
  virtual int get_offset() const;
  virtual int get_size() const;
  virtual void load_hex(const std::string& hex);
  virtual void save_hex(std::string& hex) const;
  virtual int get_param(int id) const;
  virtual void set_param(int id, int value);
  virtual void set_param_element(int id, int index, int value);

  // A readable dump, one parameter a line, written whole or not at all.
  void dump_contents(const std::string& file_name) const;
  int get_param_element(int id, int index) const;

  static constexpr int k_ufi_reset_param = 4;
  static constexpr int k_ufi_reset_elements = 16;

 protected:
  friend IOSS_PARAM_TABLE* create_ioss_param_table(DEV_FAMILY_ENUM family);
  IOSS_PARAM_TABLE(int offset, int size, int element_base);

 private:
  int m_offset;
  int m_element_base;
  std::string m_bytes;
};

// A new table of the family's layout; the caller deletes it.
IOSS_PARAM_TABLE* create_ioss_param_table(DEV_FAMILY_ENUM family);

namespace host::ioss {
// Tables made from now on have this offset and size, and their UFI reset elements start at
// this byte.
void set_table_geometry(int offset, int size, int element_base = 32);
// Tables made so far, and those not yet deleted.
int tables_made();
int live_tables();
// Families asked of create_ioss_param_table, in order.
std::vector<int> families_asked();
// Offset 16, size 256, elements at byte 32; the counters cleared.
void reset();
}  // namespace host::ioss
