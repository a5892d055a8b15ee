// The ZR IO96 translation: the driver's pass order, the setting writes, the tile ids and bus
// identities, the calibration master, the parameter-table section and the UFI reset table.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_load.h"
#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_module.h"
#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_passes.h"
#include "db/tbx_ioss/tbx_ioss_zr_io96_translator_ufi_reset.h"
#include "host/config/ioss_param_table.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/fio.h"
#include "host/runtime/mio.h"
#include "zr_io96_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;

// Attributes and ports of the host's atoms.
enum : int {
  k_iossm_image_enabled = 962,
  k_io48top_select = 1454,
  k_curr_tnum = 1458,
  k_src_top_btm = 1460,
  k_src_tnum = 1463,
  k_ufi_phy_clk_sel = 1470,
  k_ufi_reset_select = 435,
  k_tile_ctrl_mode = 1691,
  k_ufi_mode = 1812,
  k_phyclk_out = 14801,
  k_ufi_in = 14561,
  k_cpa_out = 689,
  k_tile_ctrl_out = 15210,
  k_tile_ctrl_clock_in = 14543,
};

// Atom paths in the top and bottom tiles; tbx_ioss_atom_tile_id maps them to tile 4 and tile 5 in
// bank pio_1_2.
constexpr const char* k_top_path = "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X5__U4_1__ATOM";
constexpr const char* k_bot_path = "X0__ZRIO96_CORE_INST__ZRIO48TILE_BOT__X5__U4_1__ATOM";

// The bank pio_1_2 (tiles 4 top and 5 bottom of row 1 on base device 490) with the blocks the
// translator writes, and a module pair that owns the translator.
class zr_translate : public test::zr_io96 {
 protected:
  // Adds the blocks that the translator writes, and creates the module from a config creator and a
  // translator for placed block type IO96FS_WR; later tests reach both through module.
  void SetUp() override {
    zr_io96::SetUp();
    host::add_io96_translation_blocks(d->chip_model(), bank);
    module.reset(TBX_MODULE::create(bcm("zrio96fs_wr"), new TBX_ZR_IO96_CONFIG_CREATOR_MODULE(bcm("zrio96fs_wr")),
                                    new TBX_ZR_IO96_TRANSLATOR_MODULE(
                                        KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"))));
    host::cfg::set("emif_enable_fw_insertion_in_sof", "on");
  }
  // The module is released before the base teardown, and the process-wide UFI reset verbose flag
  // is cleared so that it cannot carry over to later tests.
  void TearDown() override {
    module.reset();
    TBX_IOSS_UFI_RESET_DEBUG_VERBOSE = false;
    zr_io96::TearDown();
  }
  TBX_ZR_IO96_TRANSLATOR_MODULE& translator() const {
    // The cast holds because SetUp built the module with a TBX_ZR_IO96_TRANSLATOR_MODULE.
    return *static_cast<TBX_ZR_IO96_TRANSLATOR_MODULE*>(module->get_translator());
  }
  // The base device's traits (the catalogue is asked at each test).
  void base_traits(std::set<int> traits) { host::dev::add_part(host::dev::part(k_base_device, 52).with_traits(traits)); }

  // The value and width of a bit-vector setting below the bank.
  std::pair<std::size_t, unsigned> bits(const std::string& path, const char* attribute) {
    // Packs the bits with element i at bit i, so value[0] is the least significant bit; for
    // example {1,0,1} gives 5. The width is returned as well, so an unwritten setting shows as
    // width 0.
    const std::vector<bool> value =
        d->chip()->get_instance(element(path)).get_bitvec(bcm(attribute));
    unsigned number = 0;
    for (std::size_t i = 0; i < value.size(); ++i) number |= (value[i] ? 1u : 0u) << i;
    return {value.size(), number};
  }
  KSYM symbol(const std::string& path, const char* attribute) {
    return d->chip()->get_instance(element(path)).get_symbol(bcm(attribute));
  }
  // Paths are given relative to the bank and looked up under "pio_1_2/".
  int element(const std::string& path) { return d->model()->get_tree().get_id("pio_1_2/" + path, false); }

  // The host call log's chip writes and generic calls, without the settings reads.
  static std::vector<std::string> writes() {
    std::vector<std::string> out;
    // Drops every entry that starts with "cfg_is_on", which leaves the chip writes and the generic
    // calls.
    for (const std::string& entry : host::call_log())
      if (entry.rfind("cfg_is_on", 0) != 0) out.push_back(entry);
    return out;
  }

  // Creates an IO48_PHYCLK atom and sets each attribute/value pair as an enum attribute.
  CDB_ATOM_NODE* phyclk(const std::string& name, const char* path, std::initializer_list<std::pair<int, int>> enums) {
    CDB_ATOM_NODE* p = atom(name, "IO48_PHYCLK", path);
    for (const auto& [attribute, value] : enums) enum_attr(p, attribute, value);
    return p;
  }
  std::unique_ptr<TBX_MODULE> module;
};

// ---- the driver ------------------------------------------------------------------------------

TEST_F(zr_translate, the_passes_run_in_their_order_and_the_driver_answers_true) {
  auto record = record_of({});
  host::clear_call_log();
  EXPECT_TRUE(translator().translate_config(record.get(), d->chip()));
  const std::vector<std::string> log = host::call_log();
  // The index of an entry's first occurrence in the log, or -1 when it is absent.
  const auto at = [&log](const std::string& entry) {
    const auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  };
  const std::string core = "pio_1_2/x0/zrio96_core_inst/";
  // The logged bit strings are most significant bit first: 000100100 is 36 = 8*4+4, 000101100 is
  // 44 = 8*5+4, 0111000000 is 448 and 01001101 is 77 = 16*4+13.
  const std::vector<int> order = {
      at("cfg_is_on(tbx_enable_zr_iossm_to_vsection)"),
      at("DBCM_VSECTIONS::add_section(IO_PARAM_TABLE_PIO_SR1_SC2)"),
      at("DBCM_INSTANCE::set_bitvec(" + core + "zrio48tile_top/x5/u4_0/x0/iophyseq_inst, a_rb_tile_id, 000100100)"),
      at("DBCM_INSTANCE::set_bitvec(" + core + "zrio48tile_bot/x5/u4_0/x0/iophyseq_inst, a_rb_tile_id, 000101100)"),
      at("DBCM_INSTANCE::set_bitvec(" + core + "zrio48tile_bot/x1/u1_0/x0/data_buffer/pwy_lane_inst, a_rb_tile_id, "
         "000101000)"),
      at("DBCM_INSTANCE::set_bitvec(" + core + "zrio48tile_top/x4/u1_0/x0/data_buffer/pwy_lane_inst, a_rb_tile_id, "
         "000100011)"),
      at("DBCM_INSTANCE::set_bitvec(" + core + "zrioadcpnr_config_inst, a_pwy_base_address, 0111000000)"),
      at("DBCM_INSTANCE::set_bitvec(" + core + "zrio48tile_top/x5/u4_3/x0/xdprio_dps_iopll, uc_channel_base_addr, "
         "01001101)"),
      at("TBX_GENERIC::translate(pio_1_2)"),
      at("TBX_GENERIC::run_constra(pio_1_2)"),
      at("cfg_is_on(tbx_generic_debug)")};
  // Every entry is present and the indices rise, so the setting read, the section, the ids, the
  // base addresses, the generic translation, its constraint run and the debug check happen in that
  // order.
  EXPECT_THAT(order, ::testing::Each(::testing::Ge(0)));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(host::tbx_generic::calls().back(), "run_constra(pio_1_2, true)");
}

// A single generic translation runs over the creator's own atom database with twelve kinds. Only
// the pad is translated, since CPA is not among the kinds.
TEST_F(zr_translate, the_generic_translation_gets_the_creators_atoms_and_twelve_kinds) {
  CDB_ATOM_NODE* pad = atom("pad", "IO_PAD");
  CDB_ATOM_NODE* cpa = atom("cpa", "CPA");
  auto record = record_of({pad, cpa});
  translator().translate_config(record.get(), d->chip());
  const auto translations = host::tbx_generic::translations();
  ASSERT_EQ(translations.size(), 1u);
  const auto& t = translations[0];
  auto* creator_module = static_cast<TBX_ZR_IO96_CONFIG_CREATOR_MODULE*>(module->get_config_creator());
  EXPECT_EQ(t.atoms, &creator_module->get_atom_database());
  EXPECT_THAT(t.kinds, ElementsAre("ESRAM", "IO48_PHYCLK", "IOPLL", "IO_12_LANE", "IO_IBUF", "IO_OBUF", "IO_PAD",
                                   "IO_SERDES_DPA", "REFCLK_INPUT", "TERMINATION", "TILE_CTRL", "UFI"));
  EXPECT_FALSE(t.design_model);
  EXPECT_THAT(t.translated, ElementsAre(pad->get_id()));  // the CPA is not a generic kind
  EXPECT_THAT(t.filtered_atoms, IsEmpty());
  // More than 20 instances are offered to the generic translation and none are filtered out.
  EXPECT_GT(t.instances_offered, 20);
  EXPECT_EQ(t.instances_filtered, 0);
}

// With the section setting off, the ids are still written; for example the top tile's hmc id is 37
// = 8*4+5.
TEST_F(zr_translate, with_the_section_setting_off_no_section_is_added_and_the_rest_runs) {
  host::cfg::set("tbx_enable_zr_iossm_to_vsection", "off");
  auto record = record_of({});
  translator().translate_config(record.get(), d->chip());
  EXPECT_TRUE(d->chip()->get_vsections()->sections().empty());
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrio48tile_top/x5/u4_0/x0/iophyseq_inst", "a_rb_hmc_id"), std::pair(std::size_t{9}, 37u));
  EXPECT_EQ(host::tbx_generic::translations().size(), 1u);
}

TEST_F(zr_translate, an_esram_bank_gets_only_the_generic_translation) {
  // For each type, the device is reopened and pio_1_2 is re-added with that type. Only the two
  // generic calls appear among the writes, so no section, id or base address is written.
  for (const char* type : {"zresram_bf", "zrciopio_top"}) {
    SCOPED_TRACE(type);
    host::tbx_generic::reset();
    open(k_base_device);
    bank = d->chip_model().add(d->chip_model().root(), type, "pio_1_2");
    host::add_io96_translation_blocks(d->chip_model(), bank);
    auto record = record_of({});
    host::clear_call_log();
    EXPECT_TRUE(translator().translate_config(record.get(), d->chip()));
    EXPECT_THAT(writes(), ElementsAre("TBX_GENERIC::translate(pio_1_2)", "TBX_GENERIC::run_constra(pio_1_2)"));
  }
}

// Built without a config creator, the translator raises the creator assertion from module
// TBX_IOSS.
TEST_F(zr_translate, a_translator_without_an_io96_creator_is_an_internal_error) {
  TBX_ZR_IO96_TRANSLATOR_MODULE alone(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"));
  auto record = record_of({});
  const auto e = expect_internal_error([&] { alone.translate_config(record.get(), d->chip()); });
  EXPECT_EQ(e.text, "config_creator");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// Each test gets its own temporary folder, named after the test and emptied before use; it serves
// as the host's working folder and is removed at teardown.
class zr_translate_files : public zr_translate {
 protected:
  void SetUp() override {
    zr_translate::SetUp();
    folder = std::filesystem::path(::testing::TempDir()) /
             ("zr_translate_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    host::fio::set_working_folder(folder.string());
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    zr_translate::TearDown();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(folder / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path folder;
};

// The dump is named after the instance and holds exactly what write_heir_debug_file produces.
// Overwriting it with "stale" and translating again restores that content, so the file is
// rewritten on each call rather than appended to.
TEST_F(zr_translate_files, the_dump_is_the_instance_name_with_its_suffix_rewritten_on_each_call) {
  host::cfg::set("tbx_generic_debug", "on");
  auto record = record_of({});
  translator().translate_config(record.get(), d->chip());
  std::ostringstream expected;
  d->chip()->write_heir_debug_file(expected, bank);
  EXPECT_THAT(files(), ElementsAre("pio_1_2.post_translate.attr.dump"));
  EXPECT_EQ(read("pio_1_2.post_translate.attr.dump"), expected.str());
  std::ofstream(folder / "pio_1_2.post_translate.attr.dump") << "stale";
  translator().translate_config(record.get(), d->chip());
  EXPECT_EQ(read("pio_1_2.post_translate.attr.dump"), expected.str());
}

// With the setting off nothing is written. With it on but the working folder missing, translation
// still returns true and no file appears in the test folder.
TEST_F(zr_translate_files, without_the_setting_or_a_writable_folder_no_dump_is_left) {
  auto record = record_of({});
  translator().translate_config(record.get(), d->chip());
  EXPECT_THAT(files(), IsEmpty());
  host::cfg::set("tbx_generic_debug", "on");
  host::fio::set_working_folder((folder / "missing").string());
  EXPECT_TRUE(translator().translate_config(record.get(), d->chip()));
  EXPECT_THAT(files(), IsEmpty());
}

// ---- the write helpers -------------------------------------------------------------------------

TEST_F(zr_translate, the_write_helpers_name_a_missing_path_in_their_internal_error) {
  auto record = record_of({});
  // Both a missing block and an empty path segment fail the lookup, and the error text includes
  // the path as given.
  for (const std::string path : {"x0/zrio96_core_inst/missing", "x0//zrio96_core_inst"}) {
    const auto e = expect_internal_error([&] {
      tbx_ioss_set_instance_setting(record.get(), d->chip(), path, bcm("a"), bcm("B"));
    });
    EXPECT_EQ(e.text, "descendant != nullptr: " + path);
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
  // A width of 0 fails the start index assertion.
  const auto e = expect_internal_error([&] {
    tbx_ioss_set_instance_bitvec(record.get(), d->chip(), "x0/zrio96_core_inst/zrioadcpnr_config_inst", bcm("a"), 0, 1);
  });
  EXPECT_EQ(e.text, "start_idx < size()");
}

// 0x1D is 11101 in binary; at width 4 only 1101 = 0xD remains.
TEST_F(zr_translate, a_bit_vector_keeps_the_low_bits_of_a_wider_value) {
  auto record = record_of({});
  tbx_ioss_set_instance_bitvec(record.get(), d->chip(), "x0/zrio96_core_inst/zrioadcpnr_config_inst", bcm("a_x"), 4,
                               0x1Du);
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrioadcpnr_config_inst", "a_x"), std::pair(std::size_t{4}, 0xDu));
}

TEST_F(zr_translate, the_block_path_is_lower_case_with_each_pair_of_underscores_a_slash) {
  // "__" pairs are replaced left to right, so "___" becomes "/_" and "____" becomes "//", and
  // everything is lowered.
  EXPECT_EQ(tbx_ioss_atom_blc_path(atom("a", "UFI", "X0__ZRIO48TILE_TOP___LANE____Q")), "x0/zrio48tile_top/_lane//q");
}

// ---- the bank-to-tile-id maps --------------------------------------------------------------------

struct tile_map_case {
  const char* name;
  int base_device;
  // A key's tile id is its position in its row, and each row starts again at 0.
  std::vector<std::vector<const char*>> rows;  // keys in tile-id order
};
void PrintTo(const tile_map_case& c, std::ostream* os) { *os << c.name; }

class tile_maps : public zr_translate, public ::testing::WithParamInterface<tile_map_case> {};

// Written from the tables of the maps, key by key.
TEST_P(tile_maps, every_key_has_its_position_in_its_row) {
  open(GetParam().base_device);
  std::size_t keys = 0;
  for (const auto& row : GetParam().rows) {
    for (std::size_t tile = 0; tile < row.size(); ++tile) {
      SCOPED_TRACE(row[tile]);
      const auto& map = tbx_ioss_get_bank_to_tile_id_map();
      ASSERT_EQ(map.count(row[tile]), 1u);
      EXPECT_EQ(map.at(row[tile]), static_cast<int>(tile));
    }
    keys += row.size();
  }
  EXPECT_EQ(tbx_ioss_get_bank_to_tile_id_map().size(), keys);
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// Row 1 of base_509 stops at pio_1_1, which the missing-tile test depends on.
INSTANTIATE_TEST_SUITE_P(
    base_devices, tile_maps,
    ::testing::Values(
        tile_map_case{"base_490",
                      490,
                      {{"pio_0_1_top", "pio_0_1_bot", "pio_0_2_top", "pio_0_2_bot", "pio_0_3_top", "pio_0_3_bot"},
                       {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_top", "pio_1_1_bot", "pio_1_2_top", "pio_1_2_bot"}}},
        tile_map_case{"base_599",
                      599,
                      {{"pio_0_0_bot", "pio_0_0_top", "pio_0_1_bot", "pio_0_1_top", "pio_0_2_top", "pio_0_2_bot",
                        "pio_0_3_top", "pio_0_3_bot"},
                       {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_bot", "pio_1_1_top", "pio_1_2_top", "pio_1_2_bot",
                        "pio_1_3_top", "pio_1_3_bot"}}},
        tile_map_case{"base_509",
                      509,
                      {{"pio_0_5_top", "pio_0_5_bot", "pio_0_2_top", "pio_0_2_bot", "pio_0_3_top", "pio_0_3_bot"},
                       {"pio_1_0_top", "pio_1_0_bot", "pio_1_1_top", "pio_1_1_bot"}}},
        tile_map_case{"base_341",
                      341,
                      {{"pio_0_1_bot", "pio_0_1_top", "pio_0_2_bot", "pio_0_2_top", "pio_0_3_bot", "pio_0_3_top",
                        "pio_0_4_top", "pio_0_4_bot", "pio_0_5_top", "pio_0_5_bot", "pio_0_6_top", "pio_0_6_bot"},
                       {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_bot", "pio_1_1_top", "pio_1_2_bot", "pio_1_2_top",
                        "pio_1_3_bot", "pio_1_3_top", "pio_1_4_top", "pio_1_4_bot", "pio_1_5_top", "pio_1_5_bot"}}},
        tile_map_case{"base_590",
                      590,
                      {{"pio_0_0_bot", "pio_0_0_top", "pio_0_1_bot", "pio_0_1_top", "pio_0_2_top", "pio_0_2_bot"},
                       {"pio_1_0_bot", "pio_1_0_top", "pio_1_1_bot", "pio_1_1_top", "pio_1_2_top", "pio_1_2_bot"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Devices 432, 433 and 618, opened directly, each get a map with pio_1_3_bot at 7. Registering a
// part for 433 and reopening still gives a map with pio_0_0_bot at 0.
TEST_F(zr_translate, a_device_is_its_own_base_device_when_it_has_none) {
  for (int base : {432, 433, 618}) {
    open(base);
    EXPECT_EQ(tbx_ioss_get_bank_to_tile_id_map().at("pio_1_3_bot"), 7);
  }
  host::dev::add_part(host::dev::part(433, 52));
  host::dev::close_device();
  host::dev::open_device(DEV_DEVICE_ENUM{433});
  EXPECT_EQ(tbx_ioss_get_bank_to_tile_id_map().at("pio_0_0_bot"), 0);
}

// An unknown base device gets an empty map, and each lookup repeats the debug line naming the
// device.
TEST_F(zr_translate, another_device_gets_the_empty_map_and_a_debug_line_on_every_call) {
  host::dev::add_part(host::dev::part(340, 52));
  open(340);
  host::msg::clear();
  EXPECT_TRUE(tbx_ioss_get_bank_to_tile_id_map().empty());
  EXPECT_TRUE(tbx_ioss_get_bank_to_tile_id_map().empty());
  const std::string line = "Could not find the io96_bank_to_tile_id map for the following base_device: 'DEVICE_340s'";
  EXPECT_THAT(debug_texts(), ElementsAre(line, line));
}

// Lookups are exact: no case folding and no half-less prefix. pio_0_0_top is not a key of this
// device's map.
TEST_F(zr_translate, keys_are_exact) {
  const auto& map = tbx_ioss_get_bank_to_tile_id_map();
  EXPECT_EQ(map.count("pio_0_0_top"), 0u);
  EXPECT_EQ(map.count("PIO_1_0_TOP"), 0u);
  EXPECT_EQ(map.count("pio_1_0"), 0u);
  EXPECT_EQ(map.at("pio_1_0_top"), 1);
}

// ---- tile ids, bus enables and base addresses ------------------------------------------------------

TEST_F(zr_translate, each_half_bank_gets_the_ids_of_its_tile) {
  auto record = record_of({});
  tbx_ioss_set_phy_sequencer_ids(record.get(), d->chip());
  tbx_ioss_set_lane_ids(record.get(), d->chip());
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  const std::string core = "x0/zrio96_core_inst/";
  for (const auto& [half, tile] : {std::pair{"zrio48tile_top", 4u}, std::pair{"zrio48tile_bot", 5u}}) {
    SCOPED_TRACE(half);
    const std::string t = core + half + "/";
    EXPECT_EQ(bits(t + "x5/u4_0/x0/iophyseq_inst", "a_rb_tile_id"), std::pair(std::size_t{9}, 8 * tile + 4));
    EXPECT_EQ(bits(t + "x5/u4_0/x0/iophyseq_inst", "a_rb_hmc_id"), std::pair(std::size_t{9}, 8 * tile + 5));
    EXPECT_EQ(symbol(t + "x5/u4_0/x0/iophyseq_inst", "a_rb_pwy_ena"), bcm("PWY_ENABLE"));
    for (unsigned lane = 0; lane < 4; ++lane) {
      const std::string path = t + "x" + std::to_string(lane + 1) + "/u1_0/x0/data_buffer/pwy_lane_inst";
      EXPECT_EQ(bits(path, "a_rb_tile_id"), std::pair(std::size_t{9}, 8 * tile + lane));
      EXPECT_EQ(symbol(path, "a_rb_pwy_ena"), bcm("PWY_ENABLE"));
    }
    EXPECT_EQ(bits(t + "x5/u4_2/x1/clknet_48_misc/xio_duty_state", "a_rb_pwy_base_address"),
              std::pair(std::size_t{10}, 16 * tile + 12));
    EXPECT_EQ(bits(t + "x5/u4_3/x0/xdprio_dps_iopll", "uc_channel_base_addr"), std::pair(std::size_t{8}, 16 * tile + 13));
  }
  EXPECT_EQ(bits(core + "zrioadcpnr_config_inst", "a_pwy_base_address"), std::pair(std::size_t{10}, 448u));
  EXPECT_EQ(bits(core + "zrfbrpllwrap_top_inst/xdprio_dps_iopll", "uc_channel_base_addr"), std::pair(std::size_t{8}, 0u));
  EXPECT_THAT(debug_texts(), IsEmpty());
}

TEST_F(zr_translate, a_half_bank_missing_from_the_map_gets_a_debug_line_per_instance_and_no_ids) {
  host::dev::add_part(host::dev::part(509, 52));
  // Without pio_1_2 in row 1, each instance that needs a tile id logs a line: 2 sequencers, 8
  // lanes and 4 base addresses give 14 lines.
  open(509);  // row 1 of base device 509 ends at pio_1_1
  host::add_io96_translation_blocks(d->chip_model(), bank);
  auto record = record_of({});
  host::msg::clear();
  host::clear_call_log();
  tbx_ioss_set_phy_sequencer_ids(record.get(), d->chip());
  tbx_ioss_set_lane_ids(record.get(), d->chip());
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  std::vector<std::string> missing;
  for (const std::string& line : debug_texts())
    if (line.find("in the tile_id_map") != std::string::npos) missing.push_back(line);
  EXPECT_EQ(missing.size(), 2u + 8u + 4u);
  EXPECT_EQ(missing.front(), "Could not find 'pio_1_2_top' in the tile_id_map");
  EXPECT_EQ(missing.back(), "Could not find 'pio_1_2_top' in the tile_id_map");
  // Only the two writes that need no tile id.
  EXPECT_EQ(writes().size(), 2u);
}

// With trait 58 and no phy clock, the configuration base address is all ten bits set (1023). With
// an IOPLL and a phy clock in tile 5, it is 448 + 5/2 = 450, using integer division.
TEST_F(zr_translate, the_configuration_base_address_follows_trait_58_and_the_phy_clock) {
  base_traits({58});
  const std::string config_block = "x0/zrio96_core_inst/zrioadcpnr_config_inst";
  {
    auto record = record_of({});
    tbx_ioss_set_base_addresses(record.get(), d->chip());
    EXPECT_EQ(bits(config_block, "a_pwy_base_address"), std::pair(std::size_t{10}, 1023u));
  }
  {
    auto record = record_of({atom("pll", "IOPLL"), phyclk("clk", k_bot_path, {})});
    tbx_ioss_set_base_addresses(record.get(), d->chip());
    EXPECT_EQ(bits(config_block, "a_pwy_base_address"), std::pair(std::size_t{10}, 448u + 5 / 2));
  }
}

TEST_F(zr_translate, a_phy_clock_without_a_tile_id_leaves_only_the_configuration_base_address_unwritten) {
  base_traits({58});
  // The phy clock is placed in bank pio_1_7, which has no key in the map, so its tile id is -1.
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_7");
  const int other_site = d->location("IO96FS_WR", other, {3, 2});
  CDB_ATOM_NODE* clk = phyclk("clk", k_top_path, {});
  d->place(clk, other_site);
  auto record = record_of({clk});
  EXPECT_EQ(tbx_ioss_atom_tile_id(clk, record.get(), d->chip()), -1);
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  // Width 0 means the configuration base address was never written, while the top tile's PLL still
  // gets 77 = 16*4+13.
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrioadcpnr_config_inst", "a_pwy_base_address").first, 0u);
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrio48tile_top/x5/u4_3/x0/xdprio_dps_iopll", "uc_channel_base_addr"),
            std::pair(std::size_t{8}, 77u));
}

// The tile id comes from the bank the atom is placed in and from the top or bottom half in its
// path: 4 and 5 for pio_1_2.
TEST_F(zr_translate, an_atoms_tile_id_comes_from_its_placement_and_its_half) {
  auto record = record_of({});
  EXPECT_EQ(tbx_ioss_atom_tile_id(atom("t", "UFI", k_top_path), record.get(), d->chip()), 4);
  EXPECT_EQ(tbx_ioss_atom_tile_id(atom("b", "UFI", k_bot_path), record.get(), d->chip()), 5);
  EXPECT_THAT(debug_texts(), IsEmpty());
}

}  // namespace
