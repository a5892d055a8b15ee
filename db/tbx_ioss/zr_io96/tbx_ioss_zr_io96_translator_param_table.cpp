// The calibration master of an IO96 bank row, and the IO-subsystem manager's parameter
// table that the translator stores as a firmware section of the chip.
#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_ufi_reset.h"
#include "host/config/ioss_param_table.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/runtime/cfg.h"
#include "host/runtime/mio.h"

// ---- calibration master ------------------------------------------------------------------------

namespace {
// Bound on the route elements `tbx_ioss_phyclk_from_right` inspects before it gives up and returns
// false.
constexpr int k_max_examined = 10;

// The current device must exist (asserted), but the die info returned may be null; both callers
// test it before use.
const DYGR_DIE_INFO* die_info() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  return device->get_die_info().get_dygr_die_info();
}

const DYGR_ROUTE_INFO* route_info() {
  const DYGR_DIE_INFO* die = die_info();
  return die ? die->get_route_info() : nullptr;
}

// True only for a PHY-clock input on an IO96 bank block whose port name contains "FROM_RIGHT";
// failing to look up its identifiers is an internal error rather than a false answer.
bool tbx_ioss_is_from_right_phyclk_input(const DYGR_ROUTE_INFO& route, const DYGR_ROUTE_ELEMENT* re_elem) {
  int block_type = 0;
  std::string direction;
  std::string port;
  if (!route.get_blc_identifiers(k_element_phyclk_input, re_elem->get_index(), &block_type, &direction, &port))
    LIB_INTERNAL_ERROR(
        "route_info->get_blc_identifiers(DEV_ELEMENT_IO48_PHYCLK_INPUT, re_elem->get_index(), &block_type, "
        "&direction, &port)");
  return block_type == k_element_io96_bank && port.find("FROM_RIGHT") != std::string::npos;
}
}  // namespace

// Follows the route from the bank's PHY-clock output port, one element at a time, until it reaches
// a PHY-clock input, then judges that input; a missing element, a dead end or running out of steps
// all give false.
bool tbx_ioss_phyclk_from_right(unsigned bank_gid) {
  const DYGR_ROUTE_INFO* route = route_info();
  if (!route) return false;
  int element = route->get_output_port_gid(static_cast<int>(bank_gid), k_oport_bank_phyclk, 0);
  // The start element is examined with steps 0 and each move increments steps before the test, so
  // at most k_max_examined elements are looked at: the start plus nine successors.
  for (int steps = 0;;) {
    const DYGR_ROUTE_ELEMENT* re_elem = route->get_route_element(element);
    if (!re_elem) return false;
    if (re_elem->get_element_enum() == k_element_phyclk_input) return tbx_ioss_is_from_right_phyclk_input(*route, re_elem);
    std::vector<int> valid_fanouts;
    for (auto it = route->begin_fanout_gids(element); it != route->end_fanout_gids(element); ++it) {
      const DYGR_ROUTE_ELEMENT* next = route->get_route_element(*it);
      // Only successors that exist and are unexpanded are dropped; a missing successor is kept, so
      // the walk moves onto it and the next pass returns false.
      if (!next || next->get_element_enum() != k_element_unexpanded) valid_fanouts.push_back(*it);
    }
    // The walk expects an unbranched chain; two or more candidate successors is an internal error.
    if (!(valid_fanouts.size() < 2)) LIB_INTERNAL_ERROR("valid_fanouts.size() < 2");
    if (valid_fanouts.empty()) return false;
    element = valid_fanouts.front();
    if (++steps == k_max_examined) return false;
  }
}

// Among the IO96 banks on row y, the master is the leftmost one fed from the right, otherwise the
// leftmost bank. Example: banks at x 2, 5 and 8, with 5 and 8 fed from the right, give 5; with
// none fed from the right, 2.
bool tbx_ioss_is_calib_master(int x, int y) {
  const DYGR_DIE_INFO* die = die_info();
  const DYGR_PLACE_INFO* place = die ? die->get_place_info() : nullptr;
  if (!place || place->get_element_count(k_element_io96_bank) == 0) return false;
  int leftmost = INT_MAX;
  int leftmost_from_right = INT_MAX;
  for (int gid : place->get_gids(k_element_io96_bank)) {
    const DYGR_PLACE_BLOCK* block = place->get_place_block(gid);
    // Banks without a place block, or on another row, are skipped; if none is on row y, both
    // minima stay INT_MAX and x is compared with INT_MAX.
    if (!block || block->get_y() != y) continue;
    leftmost = std::min(leftmost, block->get_x());
    if (tbx_ioss_phyclk_from_right(static_cast<unsigned>(gid)))
      leftmost_from_right = std::min(leftmost_from_right, block->get_x());
  }
  return x == (leftmost_from_right == INT_MAX ? leftmost : leftmost_from_right);
}

// ---- the parameter table ---------------------------------------------------------------------

namespace {
constexpr DEV_FAMILY_ENUM k_param_table_family{29};
// The default section is always this long; the default table fills only its first 32 or 132 bytes
// (8 or 33 words of 4 bytes), and the rest stay zero.
constexpr int k_default_section_bytes = 4096;
constexpr int k_firmware_type = 0;           // DBCM_VSECTIONS::TYPE::T_FIRMWARE
constexpr int k_firmware_data_subtype = 1;   // DBCM_VSECTIONS::SUBTYPE::FIRMWARE_DATA
// The memory image is the calibration code followed by these attributes, in this order.
constexpr int k_iossm_mem_contents[] = {k_attr_iossm_mem_contents_0, k_attr_iossm_mem_contents_1,
                                         k_attr_iossm_mem_contents_2};
// Hex digits in one 32-bit word.
constexpr int k_word_digits = 8;
constexpr const char* k_larger_table_setting = "tbx_ioss_zr_io96_translator_use_larger_param_table_size";

using table_ptr = std::unique_ptr<IOSS_PARAM_TABLE>;

// The larger table needs both the base-device trait and the setting; the setting counts as on when
// unset.
bool use_larger_table() { return tbx_ioss_base_device_trait_58() && cfg_is_on(k_larger_table_setting, true); }

// Reads hex[at] and hex[at + 1]; both callers have already made sure the pair lies inside the
// string.
bool is_hex_pair(const std::string& hex, std::size_t at) {
  return std::isxdigit(static_cast<unsigned char>(hex[at])) && std::isxdigit(static_cast<unsigned char>(hex[at + 1]));
}

// Expects a digit that already passed isxdigit; letters of either case map through toupper, so 'c'
// gives 12.
int hex_value(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// Only called when emif_dump_parameter_table is on; the file is named after the bank and holds one
// 8-digit entry per table word.
void write_default_table_hex_file(const std::string& bank, const std::string& hex, int words) {
  MIO_FILE file(true);
  file.set_file_type(0);
  file.set_word_size(32);
  file.set_memory_radix(3);
  file.set_address_radix(3);
  file.set_memory_initialize_value("0");
  file.set_number_of_words(use_larger_table() ? 34 : 12);
  const std::string name = bank + "_hex_file.hex";
  file.set_file_name(name);
  std::vector<std::string> data;
  // Word i is digits 8i to 8i+7, so word 5 is digits 40 to 47.
  for (int i = 0; i < words; ++i) data.push_back(hex.substr(static_cast<std::size_t>(k_word_digits * i), k_word_digits));
  file.set_data_words(data);
  if (!file.write_file()) LIB_INTERNAL_ERROR_FMT("Cannot write hex file: %s", name.c_str());
}

// Each character of the byte string becomes one section byte.
std::vector<std::uint8_t> as_section(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }
}  // namespace

// A short or broken image is reported rather than parsed in part: it is design data.
std::string tbx_ioss_image_param_table_hex(const std::string& image, const IOSS_PARAM_TABLE& table, unsigned atom_id) {
  // Offset and size count bytes, but the image is hex text, hence the doubling: offset 16 and size
  // 64 take digits 32 to 159.
  const int offset = table.get_offset();
  if (offset < 0)
    LIB_INTERNAL_ERROR_FMT("IOSSM atom %u: the parameter table's offset %d lies before the memory image", atom_id,
                           offset);
  const std::size_t start = 2 * static_cast<std::size_t>(offset);
  const std::size_t length = 2 * static_cast<std::size_t>(table.get_size());
  if (image.size() < start + length)
    LIB_INTERNAL_ERROR_FMT("IOSSM atom %u: memory image of %zu hex digits ends before the parameter table (%zu digits)",
                           atom_id, image.size(), start + length);
  // Every pair in the window is checked before anything is returned, so load_hex gets either a
  // whole, valid table or nothing.
  for (std::size_t i = start; i < start + length; i += 2)
    if (!is_hex_pair(image, i))
      LIB_INTERNAL_ERROR_FMT("IOSSM atom %u: memory image digits %zu and %zu are not a hex byte", atom_id, i, i + 1);
  return image.substr(start, length);
}

std::string tbx_ioss_bank_name(const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  // The bank name is the chip instance name of the config's top-level parent.
  return chip->get_instance(config->get_top_level_parent()->get_instance_id()).get_name().cname();
}

std::string tbx_ioss_param_table_section_name(const std::string& prefix, const std::string& bank) {
  // A name not starting with "pio" is only prefixed. "pio_1_2" with prefix "IO_PARAM_TABLE_"
  // becomes "IO_PARAM_TABLE_PIO_SR1_SC2".
  if (bank.find("pio") != 0) return prefix + bank;
  const std::size_t separator_pos = bank.find('_');
  if (!(separator_pos != std::string::npos)) LIB_INTERNAL_ERROR("separator_pos != STL_STRING::npos");
  // Both numbers must be there: a name such as "pio_1" or "pio_x_2" names no bank.
  const auto digits_at = [&bank](std::size_t at) {
    std::size_t end = at;
    while (end < bank.size() && std::isdigit(static_cast<unsigned char>(bank[end]))) ++end;
    return end;
  };
  const std::size_t row_begin = separator_pos + 1;
  const std::size_t row_end = digits_at(row_begin);
  const std::size_t column_begin = row_end + 1;
  // When the row digits run to the end of the name there is no column, so column_end equals
  // column_begin and the check below rejects the name.
  const std::size_t column_end = row_end < bank.size() ? digits_at(column_begin) : column_begin;
  // At most nine digits each keeps std::stoi within int range. Text after the column digits is
  // ignored, so "pio_1_2_top" still parses as row 1, column 2.
  if (row_end == row_begin || column_end == column_begin || row_end - row_begin > 9 || column_end - column_begin > 9)
    LIB_INTERNAL_ERROR("bad bank name");
  return prefix + lib::sprintf_text("PIO_SR%d_SC%d", std::stoi(bank.substr(row_begin, row_end - row_begin)),
                                    std::stoi(bank.substr(column_begin, column_end - column_begin)));
}

// Decodes the hex into the start of bytes, then reverses every 4-byte group across the whole
// buffer, padding included. For example, "00000002" decodes to 00 00 00 02 and ends as 02 00 00
// 00.
void tbx_ioss_hex_to_section_bytes(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) LIB_INTERNAL_ERROR("pt_data does not have even number of bytes!");
  // The caller sizes bytes beforehand: 4096 for the default table, or half the saved hex length
  // for an image table.
  LIB_ASSERT(bytes.size() >= hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (!is_hex_pair(hex, i)) LIB_INTERNAL_ERROR_FMT("pt_data digits %zu and %zu are not a hex byte", i, i + 1);
    bytes[i / 2] = static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
  }
  // The check is on the whole buffer, not on the hex, because the swap below walks every word of
  // bytes.
  if (bytes.size() % 4 != 0) LIB_INTERNAL_ERROR("updated_param_table_bytes is not aligned to 32b!");
  for (std::size_t word = 0; word < bytes.size(); word += 4) {
    std::swap(bytes[word], bytes[word + 3]);
    std::swap(bytes[word + 1], bytes[word + 2]);
  }
}

// Rewrites bits 6 to 10 of parameter 2 and keeps the other bits. The mask 0x7C0 clears those bits
// and the field sets 0x5C0 or 0x500, so 0x7C1 becomes 0x501 without the trait.
void tbx_ioss_set_param_table_bits(IOSS_PARAM_TABLE* table) {
  const unsigned value = static_cast<unsigned>(table->get_param(2));
  const unsigned field = tbx_ioss_base_device_trait_58() ? 0x5C0u : 0x500u;
  table->set_param(2, static_cast<int>(field | (value & ~0x7C0u)));
}

// Overwrites image with the concatenated hex text; the calibration code or any memory-contents
// piece being empty is an internal error.
void tbx_ioss_read_iossm_calcode(const CDB_ATOM_NODE* iossm, std::string& image) {
  if (!(iossm && cdb_is_iossm(iossm))) LIB_INTERNAL_ERROR("iossm && iossm->is_iossm()");
  const CGA_INTERFACE* cga = cga_current_interface();
  std::string hex_calcode;
  cga->get_string_data(iossm, k_attr_iossm_calcode, &hex_calcode);
  if (!(!hex_calcode.empty())) LIB_INTERNAL_ERROR("!hex_calcode.empty()");
  image = hex_calcode;
  for (int attribute : k_iossm_mem_contents) {
    std::string mem_contents;
    cga->get_string_data(iossm, attribute, &mem_contents);
    if (!(!mem_contents.empty())) LIB_INTERNAL_ERROR("!mem_contents.empty()");
    image += mem_contents;
  }
}

void tbx_ioss_default_param_table(const std::string& bank, std::string& bytes, bool master, TBX_CONFIG* config,
                                  DBCM_CHIP* chip) {
  // Word 3 is 0x10 for a master and 0 otherwise. Word 5 depends on whether the table has 8 or 33
  // words.
  const int words = use_larger_table() ? 33 : 8;
  const std::string word5 = words == 33 ? "00000084" : "00000064";
  const std::string defaults[] = {"00000002", "00000001", "00000001", master ? "00000010" : "00000000",
                                  "0003D090", word5};
  const table_ptr table(create_ioss_param_table(k_param_table_family));
  // Only the first 4 × words bytes survive the save below, so 33 words need a table of at least
  // 132 bytes.
  if (table->get_size() < 4 * words)
    LIB_INTERNAL_ERROR_FMT("the parameter table of %d bytes cannot hold the %d default words", table->get_size(),
                           words);
  // The whole table starts as zero digits so load_hex gets a full-length text; defaults[i] then
  // overwrites digits 8i to 8i+7.
  std::string text(2 * static_cast<std::size_t>(table->get_size()), '0');
  for (std::size_t i = 0; i < std::size(defaults); ++i) text.replace(k_word_digits * i, k_word_digits, defaults[i]);
  table->load_hex(text);
  tbx_ioss_set_param_table_bits(table.get());
  // Only a master's table gets the UFI reset update, matching the image path, which applies it
  // unconditionally.
  if (master) tbx_ioss_update_ufi_reset_table(table.get(), config, chip);
  std::string saved;
  table->save_hex(saved);
  // Keeps 8 × words digits and drops the rest of the table.
  std::string hex = saved.substr(0, static_cast<std::size_t>(k_word_digits * words));
  // The word the firmware reads the table's extent from keeps its default.
  hex.replace(k_word_digits * 5, k_word_digits, word5);
  if (cfg_is_on("emif_dump_parameter_table", false)) write_default_table_hex_file(bank, hex, words);
  // Zero padding to the fixed section size must come before decoding, which writes into the buffer
  // in place.
  bytes.assign(k_default_section_bytes, '\0');
  tbx_ioss_hex_to_section_bytes(hex, bytes);
}

// The per-bank pass is skipped when firmware insertion is off or the block is eSRAM or ciopio. The
// table is built from the manager's memory image when one is enabled, and from defaults otherwise.
void tbx_ioss_store_param_table(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (!cfg_is_on("emif_enable_fw_insertion_in_sof", true)) return;
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  const std::string bank = tbx_ioss_bank_name(config, chip);
  const std::string pt_vsection = tbx_ioss_param_table_section_name("IO_PARAM_TABLE_", bank);
  const TBX_NETLIST_BRIDGE* bridge = config->get_netlist_bridge();
  if (!(bridge != nullptr)) LIB_INTERNAL_ERROR("bridge != nullptr");
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* atom_netlist = bridge->get_atom_netlist();
  if (!(atom_netlist != nullptr)) LIB_INTERNAL_ERROR("atom_netlist != nullptr");

  // iossm stays null when the config has no IOSSM atom or the netlist lacks its node;
  // image_enabled then stays false and the default path is taken.
  const CDB_ATOM_NODE* iossm = nullptr;
  if (config->has_atom_of_type(tbx_sym::g2::basic::IOSSM))
    if (const auto node = atom_netlist->get_node(config->get_atom_of_type(tbx_sym::g2::basic::IOSSM)))
      iossm = node->get_node();
  bool image_enabled = false;
  if (iossm) cga_current_interface()->get_bool_data(iossm, k_attr_iossm_image_enabled, &image_enabled);

  std::string param_table;
  if (image_enabled) {
    std::string image;
    tbx_ioss_read_iossm_calcode(iossm, image);
    // The slice is cut using this table's own offset and size, so it matches what load_hex
    // expects.
    const table_ptr table(create_ioss_param_table(k_param_table_family));
    table->load_hex(tbx_ioss_image_param_table_hex(image, *table, iossm->get_id()));
    tbx_ioss_set_param_table_bits(table.get());
    tbx_ioss_update_ufi_reset_table(table.get(), config, chip);
    std::string saved;
    table->save_hex(saved);
    // Here the section is exactly the saved table's byte count, not the default path's 4096.
    param_table.assign(saved.size() / 2, '\0');
    tbx_ioss_hex_to_section_bytes(saved, param_table);
    if (cfg_is_on("emif_dump_parameter_table", false))
      table->dump_contents("pt_ioaux_" + std::to_string(iossm->get_id()) + "_after_xlat.txt");
  } else {
    // The master decision uses the coordinate of the config's own instance.
    const KSYM name = chip->get_instance(config->get_instance_id()).get_name();
    const auto [x, y] = chip->get_device()->get_coordinate(name.cname());
    tbx_ioss_default_param_table(bank, param_table, tbx_ioss_is_calib_master(x, y), config, chip);
  }

  DBCM_VSECTIONS* sis = chip->get_vsections();
  if (!sis) LIB_INTERNAL_ERROR("sis");
  // A section already stored under this name is kept, and the table just built is dropped.
  if (sis->has_section(pt_vsection)) return;
  if (!sis->add_section(pt_vsection, k_firmware_type, k_firmware_data_subtype, as_section(param_table), true))
    LIB_INTERNAL_ERROR(
        "sis->add_section(pt_vsection, DBCM_VSECTIONS::TYPE::T_FIRMWARE, DBCM_VSECTIONS::SUBTYPE::FIRMWARE_DATA, "
        "param_table, true)");
}
