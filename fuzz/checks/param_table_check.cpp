// Properties of the readers of the IO-subsystem manager's parameter table: the table cut
// from the manager's memory image, the table's own hex load, the section bytes and the
// section name made from a bank name.
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "fuzz/checks/check_support.h"
#include "host/config/ioss_param_table.h"

namespace reader_check {
namespace {
constexpr DEV_FAMILY_ENUM k_family{29};
// Atom id passed to the image reader, which shows up in its expected error texts as "IOSSM atom
// 7".
constexpr unsigned k_atom = 7;
constexpr const char* k_library = "TBX_IOSS";
// Table size given to set_table_geometry; each byte is two hex digits of image text.
constexpr int k_table_bytes = 256;
// Where the host may place the table: its usual offset, and offsets before the image.
constexpr int k_offsets[] = {16, -1, INT_MIN};

// True for empty text too.
bool all_hex(std::string_view text) { return std::all_of(text.begin(), text.end(), is_hex); }

// The byte that digits 2i and 2i + 1 of hex text stand for.
unsigned char byte_at(std::string_view hex, std::size_t i) {
  // Both digits must be hex; "3f" at i, for example, gives 3 * 16 + 15 = 63.
  return static_cast<unsigned char>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1]));
}

// The first pair of `text` from `start` on that is not a hex byte.
std::size_t first_bad_pair(std::string_view text, std::size_t start) {
  // Steps two digits at a time and skips a lone trailing digit; returns text.size() when every
  // pair is hex.
  for (std::size_t i = start; i + 1 < text.size(); i += 2)
    if (!is_hex(text[i]) || !is_hex(text[i + 1])) return i;
  return text.size();
}

// Passes only when the reader refused and its internal error has exactly the expected module and
// text.
outcome expect_error(const run_result& r, const char* reader, const char* module, const std::string& text) {
  if (r.answered) return fmt::format("{}: accepted malformed text", reader);
  if (r.error.module != module || r.error.text != text)
    return fmt::format("{}: internal error {} {} where {} was due", reader, r.error.module, shown(r.error.text),
                       shown(text));
  return std::nullopt;
}

// Section bytes are the table's 32-bit words, least significant byte first; past the text
// they stay zero.
outcome check_section_bytes(std::string_view hex, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Reverses the byte order within each four-byte word: i = 0 reads table byte 3, and i = 5
    // reads 4 + 3 - 1 = 6.
    const std::size_t from = (i & ~std::size_t{3}) + 3 - (i & 3);
    if (static_cast<unsigned char>(bytes[i]) != (from < hex.size() / 2 ? byte_at(hex, from) : 0))
      return fmt::format("section byte {} is not the table's", i);
  }
  return std::nullopt;
}

// The table the host places at `offset` bytes into the image.
outcome check_image(const std::string& image, int offset) {
  // Sets the table's place and size before the table is made and the image is cut.
  host::ioss::set_table_geometry(offset, k_table_bytes);
  const std::unique_ptr<IOSS_PARAM_TABLE> table(create_ioss_param_table(k_family));
  std::string hex;
  const run_result cut = run("image table", [&] { hex = tbx_ioss_image_param_table_hex(image, *table, k_atom); });
  // A negative offset must be refused before any length or digit test, with the offset in the
  // error text.
  if (offset < 0)
    return expect_error(cut, "image table", k_library,
                        fmt::format("IOSSM atom 7: the parameter table's offset {} lies before the memory image",
                                    offset));
  const std::size_t start = 2 * static_cast<std::size_t>(offset);
  const std::size_t length = 2 * static_cast<std::size_t>(k_table_bytes);
  const bool whole = image.size() >= start + length && all_hex(std::string_view(image).substr(start, length));
  // Length is judged before digits, so a short image with bad digits must report its length.
  if (image.size() < start + length)
    return expect_error(cut, "image table", k_library,
                        fmt::format("IOSSM atom 7: memory image of {} hex digits ends before the parameter table "
                                    "({} digits)", image.size(), start + length));
  if (!whole) {
    // The bad pair is sought from the table's start; with offset 16, that is digit 32.
    const std::size_t bad = first_bad_pair(image, start);
    return expect_error(cut, "image table", k_library,
                        fmt::format("IOSSM atom 7: memory image digits {} and {} are not a hex byte", bad, bad + 1));
  }
  if (!cut.answered) return "image table: a whole table refused: " + cut.error.text;
  // The cut must be exactly the image's digits, case kept.
  if (hex != image.substr(start, length)) return std::string("image table: not the table's digits");
  // What the image gave, the table takes, keeps and hands on as section bytes.
  const run_result loaded = run("load_hex", [&] { table->load_hex(hex); });
  if (!loaded.answered) return "load_hex: refused the image's table: " + loaded.error.text;
  std::string saved;
  table->save_hex(saved);
  // save_hex gives upper-case digits, so the comparison is with the upper-cased cut.
  if (saved != upper(hex)) return std::string("save_hex: not the loaded table");
  std::string bytes(saved.size() / 2, '\0');
  const run_result converted = run("section bytes", [&] { tbx_ioss_hex_to_section_bytes(saved, bytes); });
  if (!converted.answered) return "section bytes: refused a saved table: " + converted.error.text;
  return check_section_bytes(saved, bytes);
}

outcome check_load_hex(const std::string& text) {
  const std::unique_ptr<IOSS_PARAM_TABLE> table(create_ioss_param_table(k_family));
  // Text fits when it has an even digit count and at most two digits per table byte; the fit error
  // is expected before the hex error.
  const bool fits = text.size() % 2 == 0 && text.size() <= 2 * static_cast<std::size_t>(table->get_size());
  const run_result loaded = run("load_hex", [&] { table->load_hex(text); });
  if (!fits) return expect_error(loaded, "load_hex", "IOSS", "load_hex: text does not fit the table");
  if (!all_hex(text)) return expect_error(loaded, "load_hex", "IOSS", "load_hex: not a hex digit");
  if (!loaded.answered) return "load_hex: refused good text: " + loaded.error.text;
  std::string saved;
  table->save_hex(saved);
  std::string expected = upper(text);
  // Short text fills the front of the table and the rest saves as zeros, so "ab" on a four-byte
  // table saves as AB000000.
  expected.resize(2 * static_cast<std::size_t>(table->get_size()), '0');
  if (saved != expected) return std::string("load_hex: the table is not the text");
  return std::nullopt;
}

outcome check_section_text(const std::string& text) {
  // Sized to whole 32-bit words: ten digits give five bytes, rounded up to 8.
  std::string bytes((text.size() / 2 + 3) / 4 * 4, '\0');
  const run_result converted = run("section bytes", [&] { tbx_ioss_hex_to_section_bytes(text, bytes); });
  // An odd digit count is expected to be reported before any bad digit.
  if (text.size() % 2 != 0)
    return expect_error(converted, "section bytes", k_library, "pt_data does not have even number of bytes!");
  if (!all_hex(text)) {
    const std::size_t bad = first_bad_pair(text, 0);
    return expect_error(converted, "section bytes", k_library,
                        fmt::format("pt_data digits {} and {} are not a hex byte", bad, bad + 1));
  }
  if (!converted.answered) return "section bytes: refused good text: " + converted.error.text;
  return check_section_bytes(text, bytes);
}

bool decimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A bank name "pio_<row>_<column>" names section PIO_SR<row>_SC<column>; other names are
// taken as they are.
outcome check_section_name(const std::string& bank) {
  std::string name;
  const run_result made = run("section name", [&] { name = tbx_ioss_param_table_section_name("P_", bank); });
  // A name not starting with pio must come back with only the prefix added, with no error.
  if (bank.rfind("pio", 0) != 0) {
    if (!made.answered || name != "P_" + bank) return std::string("section name: a plain bank name changed");
    return std::nullopt;
  }
  // A refused pio name must report the missing separator when it has no underscore, and "bad bank
  // name" otherwise.
  if (!made.answered)
    return expect_error(made, "section name", k_library,
                        bank.find('_') == std::string::npos ? "separator_pos != STL_STRING::npos" : "bad bank name");
  const std::string_view made_name(name);
  const std::size_t column = made_name.find("_SC");
  // An accepted name must read P_PIO_SR, digits, _SC, digits; substr(8) skips the eight characters
  // of P_PIO_SR.
  if (made_name.rfind("P_PIO_SR", 0) != 0 || column == std::string_view::npos ||
      !decimal(made_name.substr(8, column - 8)) || !decimal(made_name.substr(column + 3)))
    return "section name: " + shown(name);
  return std::nullopt;
}
}  // namespace

// Runs every property on one input in turn and returns the first failure; messages and ioss state
// are cleared first.
outcome param_table_image(std::string_view input) {
  host::msg::clear();
  host::ioss::reset();
  return guarded([&]() -> outcome {
    const std::string text(input);
    // Each placement in k_offsets is tried on the same text.
    for (const int offset : k_offsets)
      if (auto found = check_image(text, offset)) return found;
    // Reset again, since the image checks changed the table geometry.
    host::ioss::reset();
    if (auto found = check_load_hex(text)) return found;
    if (auto found = check_section_text(text)) return found;
    return check_section_name(text);
  });
}

}  // namespace reader_check
