// The ZR IO96 translation: the driver's pass order, the setting writes, the tile ids and bus
// identities, the calibration master, the parameter-table section and the UFI reset table.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/lib_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_ufi_reset.h"
#include "host/config/ioss_param_table.h"
#include "host/netlist/cut.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/fio.h"
#include "host/runtime/mio.h"
#include "support/scratch_folder.h"
#include "zr_translate_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;

using namespace test::zr_translation;


// ---- the driver ------------------------------------------------------------------------------

TEST_F(zr_translate, the_passes_run_in_their_order_and_the_driver_answers_true) {
  // An empty record is enough here, because the driver's passes write into the bank's own
  // instances whatever atoms the record holds.
  auto record = record_of({});
  // The log is cleared after the record is built, so only the calls made by translate_config are
  // in it and the positions found below count from zero.
  host::clear_call_log();
  EXPECT_TRUE(translator().translate_config(record.get(), d->chip()));
  const std::vector<std::string> log = host::call_log();
  // The lambda gives the index of the first log entry equal to the text, or -1 when the call never
  // happened; -1 then fails the Ge(0) check further down.
  const auto at = [&log](const std::string& entry) {
    const auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  };
  const std::string core = "pio_1_2/x0/zrio96_core_inst/";
  // One call stands for each pass, in the order the driver has to run them: the section setting is
  // read, the parameter-table section is added, the sequencer and lane ids are set, then the base
  // addresses, then the generic translation and its constraints, and last the debug-dump setting
  // is read. The tile-4 sequencer id 36 is 000100100 in nine bits, and the tile-5 one 44 is
  // 000101100.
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
  // Every pass must have left a log entry; a pass the driver skipped would show up as -1 here.
  EXPECT_THAT(order, ::testing::Each(::testing::Ge(0)));
  // A sorted list of first positions means that no pass ran ahead of one listed before it.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // The generic translator's last call must pass true as its second argument.
  EXPECT_EQ(host::tbx_generic::calls().back(), "run_constra(pio_1_2, true)");
}

// The generic translation is given the creator module's own atom database, not a copy, together
// with a fixed list of twelve atom kinds in alphabetical order.
TEST_F(zr_translate, the_generic_translation_gets_the_creators_atoms_and_twelve_kinds) {
  CDB_ATOM_NODE* pad = io_atom("pad", "IO_PAD", "BOT", 1, 0, 0, "PAD");
  CDB_ATOM_NODE* cpa = atom("cpa", "CPA");
  auto record = record_of({pad, cpa});
  translator().translate_config(record.get(), d->chip());
  const auto translations = host::tbx_generic::translations();
  ASSERT_EQ(translations.size(), 1u);
  const auto& t = translations[0];
  // The creator comes back typed as its base, so it is cast here to reach get_atom_database and
  // compare that database's address with the pointer the generic translation was given.
  auto* creator_module = static_cast<TBX_ZR_IO96_CONFIG_CREATOR_MODULE*>(module->get_config_creator());
  EXPECT_EQ(t.atoms, &creator_module->get_atom_database());
  EXPECT_THAT(t.kinds, ElementsAre("ESRAM", "IO48_PHYCLK", "IOPLL", "IO_12_LANE", "IO_IBUF", "IO_OBUF", "IO_PAD",
                                   "IO_SERDES_DPA", "REFCLK_INPUT", "TERMINATION", "TILE_CTRL", "UFI"));
  EXPECT_FALSE(t.design_model);
  // Only atoms whose kind appears in the list are translated, so of the pad and the CPA the result
  // holds the pad alone.
  EXPECT_THAT(t.translated, ElementsAre(pad->get_id()));  // the CPA is not a generic kind
  EXPECT_THAT(t.filtered_atoms, IsEmpty());
  // The bank built by the fixture offers more than twenty instances, and with no filter applied
  // none of them is dropped.
  EXPECT_GT(t.instances_offered, 20);
  EXPECT_EQ(t.instances_filtered, 0);
}

TEST_F(zr_translate, with_the_section_setting_off_no_section_is_added_and_the_rest_runs) {
  // With the setting off, the section pass adds nothing, yet every later pass still runs.
  host::cfg::set("tbx_enable_zr_iossm_to_vsection", "off");
  auto record = record_of({});
  translator().translate_config(record.get(), d->chip());
  EXPECT_TRUE(d->chip()->get_vsections()->sections().empty());
  // The bottom half is tile 5, so its sequencer's hmc id is 8 * 5 + 5 = 45, held in nine bits;
  // this shows that the id pass ran after the section pass was skipped.
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrio48tile_top/x5/u4_0/x0/iophyseq_inst", "a_rb_hmc_id"), std::pair(std::size_t{9}, 37u));
  EXPECT_EQ(host::tbx_generic::translations().size(), 1u);
}

TEST_F(zr_translate, an_esram_bank_gets_its_power_down_and_the_generic_translation_only) {
  // Both bank types are checked in turn. For each one the device is reopened and the generic log
  // reset, so that no write from the previous type is counted.
  for (const char* type : {"zresram_bf", "zrciopio_top"}) {
    SCOPED_TRACE(type);
    host::tbx_generic::reset();
    open(k_base_device);
    // The bank is added as an instance of the type under test, in place of the fixture's usual
    // IO96 bank, and the translation blocks are then hung under it.
    bank = d->chip_model().add(d->chip_model().root(), type, "pio_1_2");
    host::add_io96_translation_blocks(d->chip_model(), bank);
    auto record = record_of({});
    host::clear_call_log();
    EXPECT_TRUE(translator().translate_config(record.get(), d->chip()));
    std::vector<std::string> expected = {"TBX_GENERIC::translate(pio_1_2)", "TBX_GENERIC::run_constra(pio_1_2)"};
    // Only the ESRAM type gets the power-down symbol, and it comes before the generic calls;
    // neither type gets tile ids or base addresses.
    if (std::string(type) == "zresram_bf")
      expected.insert(expected.begin(), "DBCM_INSTANCE::set_symbol(pio_1_2, powerdown_mode, TRUE)");
    EXPECT_EQ(writes(), expected);
  }
}

TEST_F(zr_translate, a_translator_without_an_io96_creator_is_an_internal_error) {
  // This translator is built on its own, without the fixture's IO96 config creator, so
  // translate_config stops on its check of config_creator before any pass runs.
  TBX_ZR_IO96_TRANSLATOR_MODULE alone(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"));
  auto record = record_of({});
  const auto e = expect_internal_error([&] { alone.translate_config(record.get(), d->chip()); });
  EXPECT_EQ(e.text, "config_creator");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// Each test writes in a folder of its own, whose name holds bytes past ASCII, valid UTF-8 and a
// lone 0xFF, as a user's folder may: every file the translator writes must land there.
class zr_translate_files : public zr_translate {
 protected:
  // The base fixture's SetUp must run first, because the folder is made afterwards and its path is
  // kept in folder for the tests below.
  void SetUp() override {
    zr_translate::SetUp();
    // The test's own name is added to the folder name, so every test writes into a folder of its
    // own. The é (as UTF-8) and the lone 0xFF byte check that the file paths are passed on byte
    // for byte.
    scratch = std::make_unique<test::scratch_folder>(
        "zr_translate_caf\xC3\xA9_\xFF_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    folder = scratch->path();
  }
  void TearDown() override {
    // The scratch folder is released before the base fixture is torn down, which is the reverse of
    // the order in which SetUp made them.
    scratch.reset();
    zr_translate::TearDown();
  }
  // These helpers list and read files in the scratch folder only, so any file written somewhere
  // else never shows up in files().
  std::vector<std::string> files() const { return scratch->files(); }
  std::string read(const std::string& name) const { return scratch->read(name); }
  std::unique_ptr<test::scratch_folder> scratch;
  std::filesystem::path folder;
};

// The dump's name is the bank instance name with .post_translate.attr.dump added, and its content
// must equal what write_heir_debug_file writes for the bank.
TEST_F(zr_translate_files, the_dump_is_the_instance_name_with_its_suffix_rewritten_on_each_call) {
  host::cfg::set("tbx_generic_debug", "on");
  auto record = record_of({});
  translator().translate_config(record.get(), d->chip());
  std::ostringstream expected;
  // The expected text is written to a string stream from the same chip and bank, so the test does
  // not depend on the dump's format.
  d->chip()->write_heir_debug_file(expected, bank);
  EXPECT_THAT(files(), ElementsAre("pio_1_2.post_translate.attr.dump"));
  EXPECT_EQ(read("pio_1_2.post_translate.attr.dump"), expected.str());
  // Stale text is put into the file by hand. After the second translation the file must hold the
  // full dump again, which shows that each call replaces the file instead of appending to it.
  std::ofstream(folder / "pio_1_2.post_translate.attr.dump") << "stale";
  translator().translate_config(record.get(), d->chip());
  EXPECT_EQ(read("pio_1_2.post_translate.attr.dump"), expected.str());
}

// No dump is written while the tbx_generic_debug setting is off. With the setting on but a folder
// that does not exist, the dump is dropped without a trace, and the driver still answers true.
TEST_F(zr_translate_files, without_the_setting_or_a_writable_folder_no_dump_is_left) {
  auto record = record_of({});
  translator().translate_config(record.get(), d->chip());
  EXPECT_THAT(files(), IsEmpty());
  host::cfg::set("tbx_generic_debug", "on");
  // The folder that does not exist also has a 0xFF byte in its name, so a failed open must not
  // depend on how the name is encoded.
  host::fio::set_working_folder((folder / "missing_\xFF").string());
  EXPECT_TRUE(translator().translate_config(record.get(), d->chip()));
  EXPECT_THAT(files(), IsEmpty());
}

// ---- the write helpers -------------------------------------------------------------------------

TEST_F(zr_translate, the_write_helpers_name_a_missing_path_in_their_internal_error) {
  // Both paths fail to resolve: the first names a child that does not exist, and the second has an
  // empty step between the two slashes. The internal error text holds the path exactly as it was
  // given.
  auto record = record_of({});
  for (const std::string path : {"x0/zrio96_core_inst/missing", "x0//zrio96_core_inst"}) {
    const auto e = expect_internal_error([&] {
      tbx_ioss_set_instance_setting(record.get(), d->chip(), path, bcm("a"), bcm("B"));
    });
    EXPECT_EQ(e.text, "descendant != nullptr: " + path);
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
  // A bit vector of width 0 fails the check start_idx < size(), since an empty vector has no index
  // 0.
  const auto e = expect_internal_error([&] {
    tbx_ioss_set_instance_bitvec(record.get(), d->chip(), "x0/zrio96_core_inst/zrioadcpnr_config_inst", bcm("a"), 0, 1);
  });
  EXPECT_EQ(e.text, "start_idx < size()");
}

// Only the low bits of the value that fit the width are kept. 0x1D is 11101 in binary, so a width
// of 4 keeps 1101, which is 0xD.
TEST_F(zr_translate, a_bit_vector_keeps_the_low_bits_of_a_wider_value) {
  auto record = record_of({});
  tbx_ioss_set_instance_bitvec(record.get(), d->chip(), "x0/zrio96_core_inst/zrioadcpnr_config_inst", bcm("a_x"), 4,
                               0x1Du);
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrioadcpnr_config_inst", "a_x"), std::pair(std::size_t{4}, 0xDu));
}

TEST_F(zr_translate, the_block_path_is_lower_case_with_each_pair_of_underscores_a_slash) {
  // The path is lower-cased and each pair of underscores becomes a slash, read from left to right:
  // X0__ gives x0/, ___ gives /_ (a pair, then one underscore left over), and ____ gives //.
  EXPECT_EQ(tbx_ioss_atom_blc_path(atom("a", "UFI", "X0__ZRIO48TILE_TOP___LANE____Q")), "x0/zrio48tile_top/_lane//q");
}

// ---- the bank-to-tile-id maps --------------------------------------------------------------------

struct tile_map_case {
  // The case name is only used for gtest's printing and for the test names.
  const char* name;
  // The base device number that the test opens before it reads the map.
  int base_device;
  // Each inner vector is one row of half banks, and a key's index in its row is the tile id the
  // map must give it.
  std::vector<std::vector<const char*>> rows;  // keys in tile-id order
};
// With this printer, a failing case is shown by its name instead of as raw bytes.
void PrintTo(const tile_map_case& c, std::ostream* os) { *os << c.name; }

class tile_maps : public zr_translate, public ::testing::WithParamInterface<tile_map_case> {};

// Written from the tables of the maps, key by key.
TEST_P(tile_maps, every_key_has_its_position_in_its_row) {
  // The map is read again for each key, so every lookup goes through
  // tbx_ioss_get_bank_to_tile_id_map for the open device.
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
  // The map has no key beyond those in the rows: its size must equal the number of keys checked,
  // which also rules out the same key in two rows.
  EXPECT_EQ(tbx_ioss_get_bank_to_tile_id_map().size(), keys);
  // A device that has a map writes no debug line.
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// Each case is one base device, and its name is used as the test suffix. Base 509 has rows of
// unequal length: six keys in row 0 and four in row 1.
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

// Devices 432, 433 and 618 have no base device of their own, so each is looked up as its own base,
// and each map gives pio_1_3_bot the tile id 7.
TEST_F(zr_translate, a_device_is_its_own_base_device_when_it_has_none) {
  for (int base : {432, 433, 618}) {
    open(base);
    EXPECT_EQ(tbx_ioss_get_bank_to_tile_id_map().at("pio_1_3_bot"), 7);
  }
  // After a part for device 433 is added and the device is reopened, the map that is used has
  // pio_0_0_bot at tile 0.
  host::dev::add_part(host::dev::part(433, 52));
  host::dev::close_device();
  host::dev::open_device(DEV_DEVICE_ENUM{433});
  EXPECT_EQ(tbx_ioss_get_bank_to_tile_id_map().at("pio_0_0_bot"), 0);
}

// Device 340 has no map. Each call answers with an empty map and writes one debug line, so two
// calls give two identical lines; a failed lookup is not remembered between calls.
TEST_F(zr_translate, another_device_gets_the_empty_map_and_a_debug_line_on_every_call) {
  host::dev::add_part(host::dev::part(340, 52));
  open(340);
  host::msg::clear();
  EXPECT_TRUE(tbx_ioss_get_bank_to_tile_id_map().empty());
  EXPECT_TRUE(tbx_ioss_get_bank_to_tile_id_map().empty());
  const std::string line = "Could not find the io96_bank_to_tile_id map for the following base_device: 'DEVICE_340s'";
  EXPECT_THAT(debug_texts(), ElementsAre(line, line));
}

// Keys are matched exactly: a half bank that its row does not list, an upper-case name and a bank
// name without its _top or _bot half are all absent.
TEST_F(zr_translate, keys_are_exact) {
  const auto& map = tbx_ioss_get_bank_to_tile_id_map();
  EXPECT_EQ(map.count("pio_0_0_top"), 0u);
  EXPECT_EQ(map.count("PIO_1_0_TOP"), 0u);
  EXPECT_EQ(map.count("pio_1_0"), 0u);
  EXPECT_EQ(map.at("pio_1_0_top"), 1);
}

// ---- tile ids, bus enables and base addresses ------------------------------------------------------

TEST_F(zr_translate, each_half_bank_gets_the_ids_of_its_tile) {
  // The three passes are called directly, without the driver, in the same order the driver uses.
  auto record = record_of({});
  tbx_ioss_set_phy_sequencer_ids(record.get(), d->chip());
  tbx_ioss_set_lane_ids(record.get(), d->chip());
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  const std::string core = "x0/zrio96_core_inst/";
  // The fixture's bank pio_1_2 is split into tile 4 (the top half) and tile 5 (the bottom half).
  for (const auto& [half, tile] : {std::pair{"zrio48tile_top", 4u}, std::pair{"zrio48tile_bot", 5u}}) {
    SCOPED_TRACE(half);
    const std::string t = core + half + "/";
    // The sequencer's tile id is 8 * tile + 4 and its hmc id is one more. For tile 4 that gives 36
    // and 37, and for tile 5 it gives 44 and 45, all in nine bits.
    EXPECT_EQ(bits(t + "x5/u4_0/x0/iophyseq_inst", "a_rb_tile_id"), std::pair(std::size_t{9}, 8 * tile + 4));
    EXPECT_EQ(bits(t + "x5/u4_0/x0/iophyseq_inst", "a_rb_hmc_id"), std::pair(std::size_t{9}, 8 * tile + 5));
    EXPECT_EQ(symbol(t + "x5/u4_0/x0/iophyseq_inst", "a_rb_pwy_ena"), bcm("PWY_ENABLE"));
    for (unsigned lane = 0; lane < 4; ++lane) {
      const std::string path = t + "x" + std::to_string(lane + 1) + "/u1_0/x0/data_buffer/pwy_lane_inst";
      // Lane x(lane + 1) gets 8 * tile + lane, so tile 5's four lanes get 40 to 43. The
      // sequencer's + 4 follows these four lane ids.
      EXPECT_EQ(bits(path, "a_rb_tile_id"), std::pair(std::size_t{9}, 8 * tile + lane));
      EXPECT_EQ(symbol(path, "a_rb_pwy_ena"), bcm("PWY_ENABLE"));
    }
    // The duty-cycle block gets 16 * tile + 12 in ten bits, and the tile's PLL gets 16 * tile + 13
    // in eight bits: 76 and 77 for tile 4, 92 and 93 for tile 5.
    EXPECT_EQ(bits(t + "x5/u4_2/x1/clknet_48_misc/xio_duty_state", "a_rb_pwy_base_address"),
              std::pair(std::size_t{10}, 16 * tile + 12));
    EXPECT_EQ(bits(t + "x5/u4_3/x0/xdprio_dps_iopll", "uc_channel_base_addr"), std::pair(std::size_t{8}, 16 * tile + 13));
  }
  // Without trait 58, the configuration block gets 448 (0111000000) and the fabric PLL gets 0,
  // neither of which depends on a tile.
  EXPECT_EQ(bits(core + "zrioadcpnr_config_inst", "a_pwy_base_address"), std::pair(std::size_t{10}, 448u));
  EXPECT_EQ(bits(core + "zrfbrpllwrap_top_inst/xdprio_dps_iopll", "uc_channel_base_addr"), std::pair(std::size_t{8}, 0u));
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// Tiles 4 (top) and 5 (bottom): the sequencers top first, the lanes bottom first, then the
// configuration block, the fabric PLL and each tile's duty-cycle and PLL blocks bottom first.
TEST_F(zr_translate, the_bus_identities_are_written_in_their_order) {
  // Here the order of the writes matters as well as their values, so the log is cleared just
  // before the passes run.
  auto record = record_of({});
  host::clear_call_log();
  tbx_ioss_set_phy_sequencer_ids(record.get(), d->chip());
  tbx_ioss_set_lane_ids(record.get(), d->chip());
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  // Each expected entry is a logged set_bitvec or set_symbol call on a path under pio_1_2. Bit
  // vectors are logged in binary, with the most significant bit first.
  const std::string bits = "DBCM_INSTANCE::set_bitvec(pio_1_2/x0/zrio96_core_inst/";
  const std::string symbol = "DBCM_INSTANCE::set_symbol(pio_1_2/x0/zrio96_core_inst/";
  const std::string seq_top = "zrio48tile_top/x5/u4_0/x0/iophyseq_inst";
  const std::string seq_bot = "zrio48tile_bot/x5/u4_0/x0/iophyseq_inst";
  const auto lane = [](const char* tile, int x) {
    return std::string("zrio48tile_") + tile + "/x" + std::to_string(x) + "/u1_0/x0/data_buffer/pwy_lane_inst";
  };
  // Each sequencer gets its two ids, then its enable symbol. Each lane gets its id, then its
  // enable symbol. For example, tile 5 lane 2 is 8 * 5 + 2 = 42, which is 000101010.
  const std::vector<std::string> expected = {
      bits + seq_top + ", a_rb_tile_id, 000100100)",
      bits + seq_top + ", a_rb_hmc_id, 000100101)",
      symbol + seq_top + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + seq_bot + ", a_rb_tile_id, 000101100)",
      bits + seq_bot + ", a_rb_hmc_id, 000101101)",
      symbol + seq_bot + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("bot", 1) + ", a_rb_tile_id, 000101000)",
      symbol + lane("bot", 1) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("bot", 2) + ", a_rb_tile_id, 000101001)",
      symbol + lane("bot", 2) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("bot", 3) + ", a_rb_tile_id, 000101010)",
      symbol + lane("bot", 3) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("bot", 4) + ", a_rb_tile_id, 000101011)",
      symbol + lane("bot", 4) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("top", 1) + ", a_rb_tile_id, 000100000)",
      symbol + lane("top", 1) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("top", 2) + ", a_rb_tile_id, 000100001)",
      symbol + lane("top", 2) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("top", 3) + ", a_rb_tile_id, 000100010)",
      symbol + lane("top", 3) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + lane("top", 4) + ", a_rb_tile_id, 000100011)",
      symbol + lane("top", 4) + ", a_rb_pwy_ena, PWY_ENABLE)",
      bits + "zrioadcpnr_config_inst, a_pwy_base_address, 0111000000)",
      bits + "zrfbrpllwrap_top_inst/xdprio_dps_iopll, uc_channel_base_addr, 00000000)",
      bits + "zrio48tile_bot/x5/u4_2/x1/clknet_48_misc/xio_duty_state, a_rb_pwy_base_address, 0001011100)",
      bits + "zrio48tile_top/x5/u4_2/x1/clknet_48_misc/xio_duty_state, a_rb_pwy_base_address, 0001001100)",
      bits + "zrio48tile_bot/x5/u4_3/x0/xdprio_dps_iopll, uc_channel_base_addr, 01011101)",
      bits + "zrio48tile_top/x5/u4_3/x0/xdprio_dps_iopll, uc_channel_base_addr, 01001101)"};
  EXPECT_EQ(writes(), expected);
}

TEST_F(zr_translate, a_half_bank_missing_from_the_map_gets_a_debug_line_per_instance_and_no_ids) {
  host::dev::add_part(host::dev::part(509, 52));
  // The part is added before the open, because open(509) needs a part for that base device.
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
  // One debug line for each instance that needs a tile id: two sequencers, eight lanes, and the
  // duty-cycle and PLL blocks of both halves.
  ASSERT_EQ(missing.size(), 2u + 8u + 4u);
  EXPECT_EQ(missing.front(), "Could not find 'pio_1_2_top' in the tile_id_map");
  EXPECT_EQ(missing.back(), "Could not find 'pio_1_2_top' in the tile_id_map");
  // Only the two writes that need no tile id.
  EXPECT_EQ(writes().size(), 2u);
}

// With trait 58, the configuration block's base address comes from the record's PHY clock, and
// without one it is set to all ones.
TEST_F(zr_translate, the_configuration_base_address_follows_trait_58_and_the_phy_clock) {
  base_traits({58});
  const std::string config_block = "x0/zrio96_core_inst/zrioadcpnr_config_inst";
  {
    auto record = record_of({});
    tbx_ioss_set_base_addresses(record.get(), d->chip());
    // With no PHY clock in the record, all ten bits are set: 1023.
    EXPECT_EQ(bits(config_block, "a_pwy_base_address"), std::pair(std::size_t{10}, 1023u));
  }
  {
    auto record = record_of({atom("pll", "IOPLL"), phyclk("clk", k_bot_path, {})});
    tbx_ioss_set_base_addresses(record.get(), d->chip());
    // The bottom-half PHY clock is in tile 5, and the integer division 5 / 2 gives 2, so the
    // address is 448 + 2 = 450.
    EXPECT_EQ(bits(config_block, "a_pwy_base_address"), std::pair(std::size_t{10}, 448u + 5 / 2));
  }
}

// Tile 2 of pio_1_1 gives 449, tile 5 of this bank 450: the record's first PHY clock decides.
TEST_F(zr_translate, the_first_phy_clock_of_the_record_sets_the_configuration_base_address) {
  // Bank pio_1_1 is added to the left of the fixture's bank so that a PHY clock can be placed in
  // one of its tiles.
  base_traits({58});
  const int left = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_1");
  CDB_ATOM_NODE* first = phyclk("first", k_top_path, {});
  // The first PHY clock is placed in pio_1_1, which gives tile 2, and 448 + 2 / 2 = 449. The
  // second, in tile 5, would give 450, but it comes later in the record and is not used.
  d->place(first, d->location("IO96FS_WR", left, {0, 2}));
  auto record = record_of({first, phyclk("second", k_bot_path, {})});
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrioadcpnr_config_inst", "a_pwy_base_address"), std::pair(std::size_t{10}, 449u));
}

TEST_F(zr_translate, a_phy_clock_without_a_tile_id_leaves_only_the_configuration_base_address_unwritten) {
  base_traits({58});
  // pio_1_7 is a bank that the base device's map does not list, so an atom placed there has no
  // tile id.
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_7");
  const int other_site = d->location("IO96FS_WR", other, {3, 2});
  CDB_ATOM_NODE* clk = phyclk("clk", k_top_path, {});
  d->place(clk, other_site);
  auto record = record_of({clk});
  // An atom with no tile id gets -1 here instead of an error.
  EXPECT_EQ(tbx_ioss_atom_tile_id(clk, record.get(), d->chip()), -1);
  tbx_ioss_set_base_addresses(record.get(), d->chip());
  // When the PHY clock has no tile id, the configuration block's base address is never written, so
  // its width reads 0. The tile blocks still get their values from the bank, for example 16 * 4 +
  // 13 = 77 for the top PLL.
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrioadcpnr_config_inst", "a_pwy_base_address").first, 0u);
  EXPECT_EQ(bits("x0/zrio96_core_inst/zrio48tile_top/x5/u4_3/x0/xdprio_dps_iopll", "uc_channel_base_addr"),
            std::pair(std::size_t{8}, 77u));
}

// An atom that is not placed elsewhere sits in the fixture's bank, and its path's half then picks
// tile 4 (top) or tile 5 (bottom).
TEST_F(zr_translate, an_atoms_tile_id_comes_from_its_placement_and_its_half) {
  auto record = record_of({});
  EXPECT_EQ(tbx_ioss_atom_tile_id(atom("t", "UFI", k_top_path), record.get(), d->chip()), 4);
  EXPECT_EQ(tbx_ioss_atom_tile_id(atom("b", "UFI", k_bot_path), record.get(), d->chip()), 5);
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// ---- the calibration master --------------------------------------------------------------------

class calib_master : public zr_translate {
 protected:
  // Short names for the element types of an IO96 bank and of a PHY-clock input, used by the
  // helpers below.
  static constexpr int k_bank_element = k_element_io96_bank;
  static constexpr int k_phyclk_input = k_element_phyclk_input;
  // A bank of the place information at (x, y).
  int bank_at(int x, int y) {
    // A new placed-block location for an IO96 bank, at column x of row y. tbx_ioss_is_calib_master
    // compares the banks of one row by x.
    const int at = d->route().add_location(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"));
    d->route().place_info().place_block(at, x, y);
    d->route().place_info().set_element_type(at, k_bank_element);
    return at;
  }
  // The bank's PHY-clock port reaches an input element after `hops` edges.
  int feed(int at, int hops, int block_type = k_bank_element, const char* port = "PHYCLK_FROM_RIGHT_1") {
    // The chain starts at an output port of the bank. Each further hop adds a plain element of
    // type 4 joined by one edge, and the last one connects to an input element whose block
    // identifiers name the given block type, direction and port. Element indices come from
    // m_elements, so no two elements share an index.
    int from = d->route().add_output_port(at, 14812, 0, 4, m_elements++);
    for (int i = 1; i < hops; ++i) {
      const int wire = d->route().add_element(4, m_elements++);
      d->route().add_edge(from, wire);
      from = wire;
    }
    // The input element takes the index that its block identifiers are set on, and only afterwards
    // is the counter advanced.
    const int input = d->route().add_element(k_phyclk_input, m_elements);
    d->route().set_blc_identifiers(k_phyclk_input, m_elements++, block_type, "in", port);
    d->route().add_edge(from, input);
    // The element just before the input is returned, so a test can add more fanouts to it.
    return from;
  }
  // Element indices start at 100, well away from the small indices that the tests use when they
  // add elements by hand.
  int m_elements = 100;
};

// With no bank fed from the right, the leftmost bank of the row, at x = 2, is the master. Once the
// bank at x = 9 is fed from the right, it becomes the master, because it is the only bank that
// qualifies.
TEST_F(calib_master, the_leftmost_bank_fed_from_the_right_wins_else_the_leftmost_bank) {
  bank_at(2, 4);
  bank_at(5, 4);
  const int right = bank_at(9, 4);
  // The bank at (0, 5) is alone in its row, so it is that row's master whatever happens in row 4.
  bank_at(0, 5);  // another row
  EXPECT_TRUE(tbx_ioss_is_calib_master(2, 4));
  EXPECT_FALSE(tbx_ioss_is_calib_master(9, 4));
  feed(right, 1);
  EXPECT_TRUE(tbx_ioss_is_calib_master(9, 4));
  EXPECT_FALSE(tbx_ioss_is_calib_master(2, 4));
  EXPECT_TRUE(tbx_ioss_is_calib_master(0, 5));
  EXPECT_FALSE(tbx_ioss_is_calib_master(0, 6));  // a row without banks
}

// The place information lists the banks of a row in no order of x.
TEST_F(calib_master, the_leftmost_bank_wins_in_whatever_order_the_banks_are_listed) {
  const int nine = bank_at(9, 4);
  const int five = bank_at(5, 4);
  bank_at(2, 4);
  const int seven = bank_at(7, 4);
  EXPECT_TRUE(tbx_ioss_is_calib_master(2, 4));
  for (int x : {9, 5, 7}) EXPECT_FALSE(tbx_ioss_is_calib_master(x, 4)) << x;
  // Once the banks at 9, 5 and 7 are all fed from the right, the leftmost of them, at x = 5, wins.
  // The bank at x = 2 is further left but is not fed, so it loses.
  for (int fed : {nine, five, seven}) feed(fed, 1);
  EXPECT_TRUE(tbx_ioss_is_calib_master(5, 4));
  for (int x : {9, 2, 7}) EXPECT_FALSE(tbx_ioss_is_calib_master(x, 4)) << x;
}

TEST_F(calib_master, a_device_without_banks_has_no_master) { EXPECT_FALSE(tbx_ioss_is_calib_master(1, 2)); }

// The walk counts the port and the input along with the hops. Nine hops give a port, eight wires
// and the input, ten elements in all, which is found. Ten hops need eleven elements, so the input
// lies past the limit.
TEST_F(calib_master, the_walk_examines_at_most_ten_elements) {
  const int nine = bank_at(1, 1);
  const int ten = bank_at(2, 1);
  feed(nine, 9);
  feed(ten, 10);
  EXPECT_TRUE(tbx_ioss_phyclk_from_right(static_cast<unsigned>(nine)));
  EXPECT_FALSE(tbx_ioss_phyclk_from_right(static_cast<unsigned>(ten)));
}

// The port leads to a single wire and then stops, so the walk reaches no input element.
TEST_F(calib_master, a_walk_that_ends_before_an_input_element_is_not_fed_from_the_right) {
  const int dead_end = bank_at(1, 1);
  const int port = d->route().add_output_port(dead_end, 14812, 0, 4, m_elements++);
  d->route().add_edge(port, d->route().add_element(4, m_elements++));
  EXPECT_FALSE(tbx_ioss_phyclk_from_right(static_cast<unsigned>(dead_end)));
}

// An input element only counts when its block type is the bank's and its port text says that the
// clock comes from the right. Block type 3000 and the port PHYCLK_FROM_LEFT both fail.
TEST_F(calib_master, only_a_bank_input_whose_port_text_says_from_the_right_counts) {
  const int other_block = bank_at(1, 1);
  const int other_port = bank_at(2, 1);
  feed(other_block, 2, 3000);
  feed(other_port, 2, k_bank_element, "PHYCLK_FROM_LEFT");
  EXPECT_FALSE(tbx_ioss_phyclk_from_right(static_cast<unsigned>(other_block)));
  EXPECT_FALSE(tbx_ioss_phyclk_from_right(static_cast<unsigned>(other_port)));
}

// The element returned by feed gets a second fanout of type 1544. The walk skips it, so one valid
// fanout is left. A further type-4 fanout leaves two valid ones, which fails the check
// valid_fanouts.size() < 2.
TEST_F(calib_master, a_fork_is_an_internal_error_unless_one_branch_is_a_skipped_hop) {
  const int at = bank_at(1, 1);
  const int last = feed(at, 2);
  // The index 1 given to this element is outside the fixture's counter range.
  const int skipped = d->route().add_element(1544, 1);
  d->route().add_edge(last, skipped);
  EXPECT_TRUE(tbx_ioss_phyclk_from_right(static_cast<unsigned>(at)));
  d->route().add_edge(last, d->route().add_element(4, 999));
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_phyclk_from_right(static_cast<unsigned>(at)); }).text,
            "valid_fanouts.size() < 2");
}

// The input element is added without set_blc_identifiers, so the lookup of its block type,
// direction and port fails, and the failing call is the error text.
TEST_F(calib_master, an_input_element_without_block_identifiers_is_an_internal_error) {
  const int at = bank_at(1, 1);
  d->route().add_edge(d->route().add_output_port(at, 14812, 0, 4, 1), d->route().add_element(k_phyclk_input, 77));
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_phyclk_from_right(static_cast<unsigned>(at)); }).text,
            "route_info->get_blc_identifiers(DEV_ELEMENT_IO48_PHYCLK_INPUT, re_elem->get_index(), &block_type, "
            "&direction, &port)");
}

// ---- the parameter table -------------------------------------------------------------------------

TEST(param_table_names, a_pio_bank_is_named_by_row_and_column) {
  // A pio_R_C bank is named PIO_SR<R>_SC<C>, with the numbers read as integers, so 07 becomes 7.
  // Any name that does not start with pio_, including the two-letter pi, keeps its original text
  // after the prefix.
  EXPECT_EQ(tbx_ioss_param_table_section_name("IO_PARAM_TABLE_", "pio_0_3"), "IO_PARAM_TABLE_PIO_SR0_SC3");
  EXPECT_EQ(tbx_ioss_param_table_section_name("IO_PARAM_TABLE_", "pio_12_07"), "IO_PARAM_TABLE_PIO_SR12_SC7");
  EXPECT_EQ(tbx_ioss_param_table_section_name("IO_PARAM_TABLE_", "hps_io"), "IO_PARAM_TABLE_hps_io");
  EXPECT_EQ(tbx_ioss_param_table_section_name("IO_PARAM_TABLE_", "xpio_1_2"), "IO_PARAM_TABLE_xpio_1_2");
  EXPECT_EQ(tbx_ioss_param_table_section_name("IO_PARAM_TABLE_", "pi"), "IO_PARAM_TABLE_pi");
}

// Each parameter is a bank name together with the internal error text expected for it.
class param_table_bad_names : public test::host_test, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(param_table_bad_names, a_pio_name_without_its_numbers_is_an_internal_error) {
  const auto e = expect_internal_error([] { tbx_ioss_param_table_section_name("P_", GetParam().first); });
  EXPECT_EQ(e.text, GetParam().second);
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// pio12 has no underscore at all, so it fails the search for a separator. The other names have a
// separator but lack a column, have a non-numeric row, or have an empty column.
INSTANTIATE_TEST_SUITE_P(names, param_table_bad_names,
                         ::testing::Values(std::pair{"pio12", "separator_pos != STL_STRING::npos"},
                                           std::pair{"pio_1", "bad bank name"}, std::pair{"pio_x_2", "bad bank name"},
                                           std::pair{"pio_1_", "bad bank name"}),
                         [](const auto& info) { return "n" + std::to_string(info.index); });

class section_bytes : public test::host_test {};

// Each eight-digit hex word is stored least significant byte first: 0003d090 becomes 90 D0 03 00.
// Buffer bytes past the text keep their value, 0x7F here.
TEST_F(section_bytes, each_word_is_stored_little_endian_over_the_whole_buffer) {
  std::string bytes(8, '\x7F');
  tbx_ioss_hex_to_section_bytes("0003d090", bytes);
  EXPECT_EQ(bytes, std::string("\x90\xD0\x03\x00\x7F\x7F\x7F\x7F", 8));
}

// The text must have an even number of digits, and each pair must be a hex byte; a bad pair is
// named by the indices of its two digits. The buffer size must also be a multiple of four bytes.
TEST_F(section_bytes, malformed_text_and_misaligned_buffers_are_internal_errors) {
  std::string bytes(8, '\0');
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_hex_to_section_bytes("000", bytes); }).text,
            "pt_data does not have even number of bytes!");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_hex_to_section_bytes("001G", bytes); }).text,
            "pt_data digits 2 and 3 are not a hex byte");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_hex_to_section_bytes("-1", bytes); }).text,
            "pt_data digits 0 and 1 are not a hex byte");
  // Six bytes is not a whole number of 32-bit words, so even a valid byte of text is refused.
  std::string six(6, '\0');
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_hex_to_section_bytes("00", six); }).text,
            "updated_param_table_bytes is not aligned to 32b!");
}

// The file fixture is reused, because the pass can write a hex file and a text dump into the
// working folder.
class param_table : public zr_translate_files {
 protected:
  const DBCM_VSECTIONS::section* section() const {
    return d->chip()->get_vsections()->find("IO_PARAM_TABLE_PIO_SR1_SC2");
  }
  // The section's words as the firmware reads them.
  std::vector<unsigned> words(std::size_t n) const {
    // If the section is missing, n zero words are returned after the failure is recorded, so the
    // caller can still compare a vector of the expected length.
    std::vector<unsigned> out;
    if (!section()) {
      ADD_FAILURE() << "no parameter-table section";
      return std::vector<unsigned>(n, 0);
    }
    for (std::size_t w = 0; w < n; ++w) {
      unsigned v = 0;
      // The bytes of word w are read from index 4w + 3 down to 4w, so the byte at the lowest index
      // ends up least significant, matching the little-endian layout that
      // tbx_ioss_hex_to_section_bytes writes.
      for (int b = 3; b >= 0; --b) v = (v << 8) | section()->bytes.at(4 * w + static_cast<std::size_t>(b));
      out.push_back(v);
    }
    return out;
  }
  // An IOSSM atom whose memory image holds the table (offset 16 bytes) with the given words.
  CDB_ATOM_NODE* iossm(const std::vector<std::string>& table_words, bool enabled = true) {
    // The table's words are joined and padded with '0' to 512 hex digits, which is 256 bytes.
    // Attribute 44 holds 32 digits (16 bytes) before the table, which is the offset 16. The table
    // is then spread over attributes 45 (100 digits), 46 (400 digits) and 47 (the last 12 digits
    // followed by FFFF).
    CDB_ATOM_NODE* a = atom("iossm", "IOSSM");
    std::string table;
    for (const std::string& w : table_words) table += w;
    table.resize(512, '0');
    CGA_INTERFACE& cga = *cga_current_interface();
    cga.set_bool_data(a, k_iossm_image_enabled, enabled);
    cga.set_string_data(a, 44, std::string(32, 'A'));
    cga.set_string_data(a, 45, table.substr(0, 100));
    cga.set_string_data(a, 46, table.substr(100, 400));
    cga.set_string_data(a, 47, table.substr(500) + "FFFF");
    return a;
  }
};

// A device without trait 58 and with no IOSSM image gets a default table. The section is 4096
// bytes, only its first 32 bytes (eight words) are non-zero, and family 29 is asked for the table.
TEST_F(param_table, the_default_table_of_a_device_without_trait_58_has_eight_words) {
  host::cfg::set("emif_dump_parameter_table", "on");
  auto record = record_of({});
  tbx_ioss_store_param_table(record.get(), d->chip());
  ASSERT_NE(section(), nullptr);
  EXPECT_EQ(section()->bytes.size(), 4096u);
  EXPECT_THAT(words(8), ElementsAre(2u, 1u, 0x501u, 0u, 0x3D090u, 0x64u, 0u, 0u));
  EXPECT_TRUE(std::all_of(section()->bytes.begin() + 32, section()->bytes.end(), [](std::uint8_t b) { return b == 0; }));
  // With emif_dump_parameter_table on, the eight words are also written as a hex file through the
  // memory-init writer, with 32-bit words, a 12-word size and a name taken from the bank.
  EXPECT_THAT(host::mio::calls(),
              ElementsAre("set_file_type(0)", "set_word_size(32)", "set_memory_radix(3)", "set_address_radix(3)",
                          "set_memory_initialize_value(0)", "set_number_of_words(12)",
                          "set_file_name(pio_1_2_hex_file.hex)",
                          "set_data_words(00000002 00000001 00000501 00000000 0003D090 00000064 00000000 00000000)",
                          "write_file(pio_1_2_hex_file.hex) -> true"));
  const std::string hex = read("pio_1_2_hex_file.hex");
  // The file is in Intel HEX format. The first record has length 04, address 0000, type 00 and
  // data 00000002, and its checksum FA is 0x100 minus the byte sum 0x06.
  EXPECT_EQ(hex.substr(0, 20), ":0400000000000002FA\n");  // word 0 at address 0, then its checksum
  EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 13);
  EXPECT_EQ(host::ioss::families_asked(), std::vector<int>{29});
  // No parameter table made during the pass is still alive when it returns.
  EXPECT_EQ(host::ioss::live_tables(), 0);
}

// With trait 58, word 2 becomes 0x5C1, word 5 becomes 0x84 and the file size becomes 34 words.
// When the larger-table setting is off, the trait no longer changes word 5, which is back at 0x64,
// or the size of 12.
TEST_F(param_table, trait_58_gives_thirty_three_words_unless_the_setting_says_no) {
  base_traits({58});
  host::cfg::set("emif_dump_parameter_table", "on");
  {
    auto record = record_of({});
    tbx_ioss_store_param_table(record.get(), d->chip());
    EXPECT_THAT(words(6), ElementsAre(2u, 1u, 0x5C1u, 0u, 0x3D090u, 0x84u));
    EXPECT_EQ(host::mio::calls().at(5), "set_number_of_words(34)");
  }
  // The device is reopened, and its translation blocks added again, so that the second half starts
  // without the section the first half added; a section that is already there is kept as it is.
  open(k_base_device);
  host::add_io96_translation_blocks(d->chip_model(), bank);
  host::mio::reset();
  host::cfg::set("tbx_ioss_zr_io96_translator_use_larger_param_table_size", "off");
  auto record = record_of({});
  tbx_ioss_store_param_table(record.get(), d->chip());
  EXPECT_EQ(words(6).back(), 0x64u);
  EXPECT_EQ(host::mio::calls().at(5), "set_number_of_words(12)");
}

// The only bank of row 2, at x = 1, is the calibration master, so word 3 gets 0x10, and the
// bottom-half PHY clock's UFI reset mark is written into the table.
TEST_F(param_table, the_calibration_master_gets_word_3_and_the_ufi_reset_entries) {
  base_traits({58});
  const int at = d->route().add_location(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"));
  d->route().place_info().place_block(at, 1, 2);
  d->route().place_info().set_element_type(at, 3215);
  CDB_ATOM_NODE* clk = phyclk("clk", k_bot_path, {{k_ufi_phy_clk_sel, 0}, {k_io48top_select, 0}});
  auto record = record_of({clk});
  tbx_ioss_store_param_table(record.get(), d->chip());
  EXPECT_EQ(words(4)[3], 0x10u);
  // Element 5 (tile 5, bottom half, odd): only its top/bottom mark, in word 10's low half.
  EXPECT_EQ(words(11)[10], 0x0C00u);
}

// A table whose UFI reset elements start at byte 20 has them over words 5 to 12: the update
// clears word 5, and the section still holds its default.
TEST_F(param_table, the_default_word_5_survives_a_ufi_reset_update_over_it) {
  // The three numbers are the table's offset and size and the byte where the UFI reset elements
  // start.
  host::ioss::set_table_geometry(16, 256, 20);
  const int at = d->route().add_location(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"));
  d->route().place_info().place_block(at, 1, 2);
  d->route().place_info().set_element_type(at, 3215);
  auto record = record_of({phyclk("clk", k_bot_path, {{k_ufi_phy_clk_sel, 0}, {k_io48top_select, 0}})});
  tbx_ioss_store_param_table(record.get(), d->chip());
  // Element 5 (tile 5's mark) is the low half of word 7.
  EXPECT_THAT(words(8), ElementsAre(2u, 1u, 0x501u, 0x10u, 0x3D090u, 0x64u, 0u, 0x0C00u));
}

// A second bank at x = 0 in the same row is further left, so the fixture's bank at x = 1 is not
// the master. It then gets neither word 3 nor any UFI reset entry, even though it has a PHY clock.
TEST_F(param_table, another_bank_gets_no_ufi_reset_entries_in_its_default_table) {
  base_traits({58});
  auto record = record_of({phyclk("clk", k_bot_path, {{k_ufi_phy_clk_sel, 0}, {k_io48top_select, 0}})});
  for (const auto& [at, x] : {std::pair{site, 1}, std::pair{d->location("IO96FS_WR", {0, 2}), 0}}) {
    d->route().place_info().place_block(at, x, 2);
    d->route().place_info().set_element_type(at, 3215);
  }
  tbx_ioss_store_param_table(record.get(), d->chip());
  EXPECT_EQ(words(11)[3], 0u);
  EXPECT_EQ(words(11)[10], 0u);
}

// When an enabled IOSSM image is present, the table is read from it instead of the defaults, so
// the section is the image's 256 bytes.
TEST_F(param_table, an_iossm_image_gives_the_table_with_its_bits_and_ufi_reset_entries) {
  host::cfg::set("emif_dump_parameter_table", "on");
  CDB_ATOM_NODE* a = iossm({"11111111", "22222222", "FFFFFFFF", "33333333", "44444444", "55555555"});
  CDB_ATOM_NODE* clk = phyclk("clk", k_bot_path, {{k_ufi_phy_clk_sel, 0}, {k_io48top_select, 0}});
  auto record = record_of({a, clk});
  tbx_ioss_store_param_table(record.get(), d->chip());
  ASSERT_NE(section(), nullptr);
  EXPECT_EQ(section()->bytes.size(), 256u);
  // Word 2 read from the image has bits 0x2C0 cleared (0xFFFFFFFF becomes 0xFFFFFD3F). The other
  // image words pass through unchanged, and the bottom PHY clock's mark goes into word 10.
  EXPECT_THAT(words(11), ElementsAre(0x11111111u, 0x22222222u, 0xFFFFFD3Fu, 0x33333333u, 0x44444444u, 0x55555555u,
                                     0u, 0u, 0u, 0u, 0x0C00u));
  // The dump of the updated table is named after the IOSSM atom's id, and no hex file is written
  // on this path.
  EXPECT_THAT(files(), ElementsAre("pt_ioaux_" + std::to_string(a->get_id()) + "_after_xlat.txt"));
}

// When the image-enabled flag is false, the atom is passed over and the 4096-byte default table is
// used instead.
TEST_F(param_table, a_disabled_iossm_image_is_ignored) {
  auto record = record_of({iossm({"11111111"}, false)});
  tbx_ioss_store_param_table(record.get(), d->chip());
  ASSERT_NE(section(), nullptr);
  EXPECT_EQ(section()->bytes.size(), 4096u);
  EXPECT_EQ(words(1)[0], 2u);
}

// The errors below are reached in turn as the image's attributes are damaged one at a time, each
// error coming from an earlier check than the one before.
TEST_F(param_table, a_broken_iossm_image_is_an_internal_error_naming_the_atom) {
  CDB_ATOM_NODE* a = iossm({"1111111G"});
  auto record = record_of({a});
  const std::string id = std::to_string(a->get_id());
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "IOSSM atom " + id + ": memory image digits 38 and 39 are not a hex byte");
  // With attribute 47 cut to one digit, the image is 32 + 100 + 400 + 1 = 533 digits, but the
  // table needs 32 + 512 = 544.
  cga_current_interface()->set_string_data(a, 47, "0");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "IOSSM atom " + id + ": memory image of 533 hex digits ends before the parameter table (544 digits)");
  cga_current_interface()->set_string_data(a, 46, "");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "!mem_contents.empty()");
  // Once attribute 44 is empty as well, the error changes to the calcode check, which comes before
  // the memory-image check.
  cga_current_interface()->set_string_data(a, 44, "");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "!hex_calcode.empty()");
  // An atom that is not an IOSSM is refused before any attribute is read.
  std::string image;
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_read_iossm_calcode(atom("pad", "IO_PAD"), image); }).text,
            "iossm && iossm->is_iossm()");
}

TEST_F(param_table, a_table_offset_before_the_memory_image_is_an_internal_error_naming_the_atom) {
  CDB_ATOM_NODE* a = iossm({"11111111", "22222222"});
  auto record = record_of({a});
  // A negative offset, INT_MIN included, is refused with the offset named, and no table made on
  // the way is left alive.
  for (const int offset : {-1, -16, INT_MIN}) {
    host::ioss::set_table_geometry(offset, 256);
    const auto e = expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); });
    EXPECT_EQ(e.text, "IOSSM atom " + std::to_string(a->get_id()) + ": the parameter table's offset " +
                          std::to_string(offset) + " lies before the memory image");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
  EXPECT_EQ(host::ioss::live_tables(), 0);
}

TEST_F(param_table, table_sizes_the_section_cannot_take_are_internal_errors) {
  // A size of 254 bytes is not a whole number of words. A size of 28 bytes can hold only seven of
  // the eight default words.
  host::ioss::set_table_geometry(16, 254);
  auto record = record_of({iossm({})});
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "updated_param_table_bytes is not aligned to 32b!");
  host::ioss::set_table_geometry(16, 28);
  auto plain = record_of({});
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(plain.get(), d->chip()); }).text,
            "the parameter table of 28 bytes cannot hold the 8 default words");
  EXPECT_EQ(host::ioss::live_tables(), 0);
}

// A second call with trait 58 does not change the section added by the first, so the first section
// is kept. After emif_enable_fw_insertion_in_sof is turned off, the pass does not make a table at
// all.
TEST_F(param_table, a_section_already_there_is_kept_and_the_setting_can_turn_the_pass_off) {
  auto record = record_of({});
  tbx_ioss_store_param_table(record.get(), d->chip());
  ASSERT_NE(section(), nullptr);
  const std::vector<std::uint8_t> first = section()->bytes;
  base_traits({58});
  tbx_ioss_store_param_table(record.get(), d->chip());
  ASSERT_NE(section(), nullptr);
  EXPECT_EQ(section()->bytes, first);
  host::cfg::set("emif_enable_fw_insertion_in_sof", "off");
  host::ioss::reset();
  tbx_ioss_store_param_table(record.get(), d->chip());
  EXPECT_EQ(host::ioss::tables_made(), 0);
}

// Each step removes something the pass needs: the netlist bridge, the atom netlist, the chip's
// vsections, the right to add a section, and a writable folder for the hex file.
TEST_F(param_table, what_the_chip_or_the_record_lacks_is_an_internal_error) {
  host::cfg::set("emif_dump_parameter_table", "on");
  auto record = record_of({});
  // A bare config made only from the model has no netlist bridge, so the pass stops at its first
  // check.
  TBX_CONFIG bare(bcm("zrio96fs_wr"), bcm("zrio96fs_wr"), d->model());
  bare.create_hier_config(d->model()->get_tree().get_branch(bank));
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(&bare, d->chip()); }).text, "bridge != nullptr");
  bare.set_netlist(nullptr);
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(&bare, d->chip()); }).text,
            "atom_netlist != nullptr");
  // The false argument makes a chip without vsections, which the sis check catches.
  DBCM_CHIP no_sections(d->model(), false);
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), &no_sections); }).text, "sis");
  d->chip()->get_vsections()->refuse_new_sections();
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "sis->add_section(pt_vsection, DBCM_VSECTIONS::TYPE::T_FIRMWARE, DBCM_VSECTIONS::SUBTYPE::FIRMWARE_DATA, "
            "param_table, true)");
  host::fio::set_working_folder((folder / "missing_\xFF").string());
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_store_param_table(record.get(), d->chip()); }).text,
            "Cannot write hex file: pio_1_2_hex_file.hex");
}

// ---- the UFI reset table -------------------------------------------------------------------------

TEST(ufi_reset_entry, packs_its_fields_into_one_word) {
  // id does not appear in the packed word: valid 0x8000, valid_is_io48top 0x0800, is_io48top
  // 0x0400, cpa_id 2 << 5 = 0x40 and pll_id 3 give 0x8C43. The tests below add bypass as 0x4000.
  UFI_RESET_ENTRY e;
  e.id = 3;
  e.valid = true;
  e.valid_is_io48top = true;
  e.is_io48top = true;
  e.cpa_id = 2;
  e.pll_id = 3;
  EXPECT_EQ(e.packed(), 0x8C43);
}

class ufi_reset : public zr_translate {
 protected:
  void SetUp() override {
    zr_translate::SetUp();
    // Family 29 is the one the parameter-table pass asks for, and the table belongs to the fixture
    // until TearDown.
    table.reset(create_ioss_param_table(DEV_FAMILY_ENUM{29}));
    // All sixteen elements of group 4 start as 0xFFFF, so an element the update leaves untouched
    // stands out from the ones it clears or writes.
    for (int i = 0; i < 16; ++i) table->set_param_element(4, i, 0xFFFF);
  }
  void TearDown() override {
    table.reset();
    zr_translate::TearDown();
  }
  // Reads the sixteen elements of group 4 in index order, which is the order the expected vectors
  // use.
  std::vector<int> elements() const {
    std::vector<int> out;
    for (int i = 0; i < 16; ++i) out.push_back(table->get_param_element(4, i));
    return out;
  }
  // Each update reads a fresh record of the fixture's netlist, so atoms added before the call are
  // picked up.
  void update() {
    auto record = record_of({});
    tbx_ioss_update_ufi_reset_table(table.get(), record.get(), d->chip());
  }
  // A PHY clock whose output feeds a UFI (in mode 1812 = `mode`), with the selects given.
  CDB_ATOM_NODE* driving_phyclk(const std::string& name, const char* path, int sel, int top_select, int reset_select,
                                int mode = 0) {
    // The current and source tile numbers are both 0, and the source half is the PHY clock's own
    // half: 0 for the top path, 1 otherwise. Tests that need other values set these attributes
    // again afterwards.
    CDB_ATOM_NODE* p = phyclk(name, path,
                              {{k_ufi_phy_clk_sel, sel}, {k_io48top_select, top_select}, {k_curr_tnum, 0},
                               {k_src_tnum, 0}, {k_src_top_btm, path == k_top_path ? 0 : 1}});
    cga_current_interface()->set_int_data(p, k_ufi_reset_select, reset_select);
    CDB_ATOM_NODE* u = atom(name + "_ufi", "UFI");
    enum_attr(u, k_ufi_mode, mode);
    host::netlist_builder::wire(p, k_phyclk_out, u, k_ufi_in);
    return p;
  }
  // A CPA in a half, whose output feeds the UFI of mode `mode` (none when negative).
  CDB_ATOM_NODE* cpa(const std::string& name, const char* path, int mode) {
    // A negative mode leaves the CPA without a UFI on its output, which the bypass test uses.
    CDB_ATOM_NODE* c = atom(name, "CPA", path);
    if (mode >= 0) {
      CDB_ATOM_NODE* u = atom(name + "_ufi", "UFI");
      enum_attr(u, k_ufi_mode, mode);
      host::netlist_builder::wire(c, k_cpa_out, u, k_ufi_in);
    }
    return c;
  }
  std::unique_ptr<IOSS_PARAM_TABLE> table;
};

// Without a PHY clock, every element is cleared from 0xFFFF to 0; no element keeps its old value.
TEST_F(ufi_reset, a_row_without_phy_clocks_clears_all_sixteen_elements) {
  update();
  EXPECT_EQ(elements(), std::vector<int>(16, 0));
}

// Select 0 asks for no entry, so tile 5 only gets its mark. An odd tile with a bottom select gives
// 0x0C00.
TEST_F(ufi_reset, a_phy_clock_with_select_0_gets_only_the_mark_of_its_tile) {
  phyclk("clk", k_bot_path, {{k_ufi_phy_clk_sel, 0}, {k_io48top_select, 0}});
  update();
  std::vector<int> expected(16, 0);
  expected[5] = 0x0C00;
  EXPECT_EQ(elements(), expected);
}

// The top-half CPA feeds a UFI in mode 4, which gives no bypass bit. The PHY clock with select 2
// and a top select is then served by it in element 5.
TEST_F(ufi_reset, a_cpa_in_fifo_mode_serves_its_tiles_phy_clock) {
  cpa("cpa", k_top_path, 4);
  driving_phyclk("clk", k_top_path, 2, 1, 1);
  update();
  std::vector<int> expected(16, 0);
  expected[4] = 0x0C00;  // the PHY clock's own tile: even, top select
  expected[5] = 0x8884;  // valid, cpa 4, pll 4 (select 2 on a top select), id 4 + 1
  EXPECT_EQ(elements(), expected);
}

// A mode of -1 leaves the CPA with no UFI on its output, and a mode of 1 is a bypassed UFI. Both
// set the bypass bit 0x4000.
TEST_F(ufi_reset, a_cpa_without_its_output_or_with_a_bypassed_ufi_bypasses) {
  for (int mode : {-1, 1}) {
    SCOPED_TRACE(mode);
    open(k_base_device);
    host::add_io96_translation_blocks(d->chip_model(), bank);
    cpa("cpa", k_top_path, mode);
    driving_phyclk("clk", k_top_path, 4, 0, 0);
    update();
    // id 4 + (1 - 0); bypass; not top (odd id on a bottom select... is_io48top = odd); pll 4 + (0 ^ 0).
    EXPECT_EQ(table->get_param_element(4, 5), 0x8000 | 0x4000 | 0x0800 | 0x0400 | 4 << 5 | 4);
  }
}

// Two CPAs sit in the same half, and only the first in walk order serves the PHY clock. Whether
// the second one bypasses never shows in the element.
TEST_F(ufi_reset, the_first_server_of_a_half_in_walk_order_serves_its_phy_clocks) {
  for (const bool fifo_first : {true, false}) {
    SCOPED_TRACE(fifo_first);
    open(k_base_device);
    host::add_io96_translation_blocks(d->chip_model(), bank);
    cpa("first", k_top_path, fifo_first ? 4 : 1);
    cpa("second", k_top_path, fifo_first ? 1 : 4);
    driving_phyclk("clk", k_top_path, 2, 1, 1);
    update();
    EXPECT_EQ(table->get_param_element(4, 5) & 0x4000, fifo_first ? 0 : 0x4000);  // the first one's bypass
  }
}

// A tile controller in mode 0 with a driven clock input serves the bottom-half PHY clock without
// bypass, and its own tile, 5, becomes cpa_id.
TEST_F(ufi_reset, a_tile_controller_in_mode_0_serves_without_bypass) {
  CDB_ATOM_NODE* tc = atom("tc", "TILE_CTRL", k_bot_path);
  enum_attr(tc, k_tile_ctrl_mode, 0);
  driven(tc, k_tile_ctrl_clock_in);
  driving_phyclk("clk", k_bot_path, 5, 1, 7);  // attribute 435 is not read for such a server
  update();
  // id = 4 + 0 on a top select; is_io48top: even id; cpa 5 (the server's own tile); pll 4 + (0 ^ 1).
  EXPECT_EQ(table->get_param_element(4, 4), 0x8000 | 0x0800 | 0x0400 | 5 << 5 | 5);
}

// The idle controller is in mode 0 too but has no driven clock input, so it is passed over and the
// mode-1 controller serves.
TEST_F(ufi_reset, a_tile_controller_in_another_mode_serves_as_a_cpa_does) {
  CDB_ATOM_NODE* idle = atom("idle", "TILE_CTRL", k_bot_path);  // without a clock input it serves nobody
  enum_attr(idle, k_tile_ctrl_mode, 0);
  CDB_ATOM_NODE* tc = atom("tc", "TILE_CTRL", k_bot_path);
  enum_attr(tc, k_tile_ctrl_mode, 1);
  driven(tc, k_tile_ctrl_clock_in);
  driving_phyclk("clk", k_bot_path, 5, 1, 1);
  update();
  // id = 4 + 1 on a top select; bypass, as the tile controller feeds no UFI; is_io48top: odd id; cpa 5;
  // pll 4 + (0 ^ 1).
  EXPECT_EQ(table->get_param_element(4, 5), 0x8000 | 0x4000 | 0x0800 | 5 << 5 | 5);
}

// Ports 14801 to 14803 count as outputs that drive a UFI, while 14800 and 14804 do not. A PHY
// clock that feeds a flip-flop does not count, and neither does a CPA that feeds a UFI, because
// only PHY-clock atoms are considered.
TEST_F(ufi_reset, a_phy_clock_drives_a_ufi_through_any_of_its_three_clock_outputs) {
  for (const auto& [port, drives] : {std::pair{14801, true}, std::pair{14802, true}, std::pair{14803, true},
                                     std::pair{14800, false}, std::pair{14804, false}}) {
    SCOPED_TRACE(port);
    CDB_ATOM_NODE* p = phyclk("clk" + std::to_string(port), k_top_path, {});
    host::netlist_builder::wire(p, port, atom("ufi" + std::to_string(port), "UFI"), k_ufi_in);
    EXPECT_EQ(tbx_ioss_phyclk_drives_ufi(p), drives);
  }
  CDB_ATOM_NODE* other = phyclk("other", k_top_path, {});
  host::netlist_builder::wire(other, k_phyclk_out, atom("reg", "FF"), 1);
  EXPECT_FALSE(tbx_ioss_phyclk_drives_ufi(other));
  CDB_ATOM_NODE* cpa = atom("cpa", "CPA");
  host::netlist_builder::wire(cpa, k_phyclk_out, atom("cpa_ufi", "UFI"), k_ufi_in);
  EXPECT_FALSE(tbx_ioss_phyclk_drives_ufi(cpa));
}

// Both PHY clocks write element 5, and the later one in the walk replaces the earlier one's value
// instead of combining with it.
TEST_F(ufi_reset, a_later_phy_clock_with_the_same_entry_wins) {
  cpa("cpa", k_top_path, 0);
  driving_phyclk("first", k_top_path, 1, 1, 1);
  driving_phyclk("second", k_top_path, 4, 1, 1);
  update();
  EXPECT_EQ(table->get_param_element(4, 5) & 31, 5);  // the second's pll: 4 + (0 ^ 1)
}

// Selects 1 to 3 take the other tile of the pair than 4 to 6 (on a top select: the even one).
TEST_F(ufi_reset, selects_1_to_3_and_4_to_6_pick_the_two_tiles_of_the_pair) {
  // Selects 1 and 3 give pll 4 and selects 4 and 6 give pll 5, for a top select and a source on
  // the top half. The rest of the word, 0x8000 | 0x0800 | 4 << 5, is the same for all four.
  for (const auto& [select, pll] : {std::pair{1, 4}, std::pair{3, 4}, std::pair{4, 5}, std::pair{6, 5}}) {
    SCOPED_TRACE(select);
    open(k_base_device);
    host::add_io96_translation_blocks(d->chip_model(), bank);
    cpa("cpa", k_top_path, 4);
    driving_phyclk("clk", k_top_path, select, 1, 1);
    update();
    EXPECT_EQ(table->get_param_element(4, 5), 0x8000 | 0x0800 | 4 << 5 | pll);
  }
}

// Without a serving atom in the row no entry could be built: both PHY clocks get only the
// mark of their tile.
TEST_F(ufi_reset, only_a_phy_clock_with_a_select_that_drives_a_ufi_gets_an_entry) {
  driving_phyclk("unselected", k_bot_path, 0, 0, 0);
  phyclk("undriving", k_top_path, {{k_ufi_phy_clk_sel, 2}, {k_io48top_select, 0}});
  update();
  std::vector<int> expected(16, 0);
  expected[4] = 0x0800;  // even tile, bottom select
  expected[5] = 0x0C00;  // odd tile, bottom select
  EXPECT_EQ(elements(), expected);
}

// The served entry goes into element 5, and the bottom-half clock's mark for tile 5 then adds
// 0x0400 to it, leaving the entry's own bits as they were.
TEST_F(ufi_reset, a_phy_clocks_mark_on_an_entry_sets_its_half_and_keeps_the_rest) {
  cpa("cpa", k_top_path, 4);
  driving_phyclk("clk", k_top_path, 2, 1, 1);                                   // entry 5: 0x8884, bottom half
  phyclk("other", k_bot_path, {{k_ufi_phy_clk_sel, 0}, {k_io48top_select, 0}});  // tile 5 on a bottom select: top
  update();
  EXPECT_EQ(table->get_param_element(4, 5), 0x8884 | 0x0400);
}

// A PHY clock in tile 2 (pio_1_1) whose source tile number is one above its current one is
// served by the CPA of tile 4.
TEST_F(ufi_reset, a_phy_clock_is_served_in_the_tile_its_source_number_names) {
  // Both pairs have a source one above the current tile number, and both lead to the CPA of tile 4
  // for the clock in tile 2.
  for (const auto& [current, source] : {std::pair{0, 1}, std::pair{1, 2}}) {
    SCOPED_TRACE(source);
    open(k_base_device);
    host::add_io96_translation_blocks(d->chip_model(), bank);
    const int left = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_1");
    cpa("cpa", k_top_path, 4);
    CDB_ATOM_NODE* clk = driving_phyclk("clk", k_top_path, 2, 1, 1);
    enum_attr(clk, k_curr_tnum, current);
    enum_attr(clk, k_src_tnum, source);
    d->place(clk, d->location("IO96FS_WR", left, {0, 2}));
    update();
    std::vector<int> expected(16, 0);
    expected[2] = 0x0C00;                        // the PHY clock's own tile
    expected[3] = 0x8000 | 0x0800 | 4 << 5 | 2;  // id 2 + 1, cpa 4, pll 2
    EXPECT_EQ(elements(), expected);
  }
}

// A mode-1 tile controller whose own output feeds a UFI in mode 0 gives no bypass. The bypass bit
// here comes from the controller's output and not from its mode.
TEST_F(ufi_reset, a_tile_controller_in_another_mode_takes_its_bypass_from_its_own_output) {
  CDB_ATOM_NODE* tc = atom("tc", "TILE_CTRL", k_bot_path);
  enum_attr(tc, k_tile_ctrl_mode, 1);
  driven(tc, k_tile_ctrl_clock_in);
  CDB_ATOM_NODE* u = atom("tc_ufi", "UFI");
  enum_attr(u, k_ufi_mode, 0);
  host::netlist_builder::wire(tc, k_tile_ctrl_out, u, k_ufi_in);
  driving_phyclk("clk", k_bot_path, 5, 1, 1);
  update();
  EXPECT_EQ(table->get_param_element(4, 5), 0x8000 | 0x0800 | 5 << 5 | 5);  // no bypass
}

// Tile 4 of row 0 (pio_0_3), first in the walk, serves nothing of row 1.
TEST_F(ufi_reset, a_server_of_another_row_serves_nobody) {
  // The far CPA is placed in row 0 and is the first in the walk, but only servers of the same row
  // are considered, so the row-1 CPA serves and gives 0x8884.
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_0_3");
  d->place(cpa("far", k_top_path, 1), d->location("IO96FS_WR", other, {1, 3}));
  cpa("cpa", k_top_path, 4);
  driving_phyclk("clk", k_top_path, 2, 1, 1);
  update();
  EXPECT_EQ(table->get_param_element(4, 5), 0x8884);
}

TEST_F(ufi_reset, the_verbose_debug_line_names_the_bank_and_every_field) {
  // The verbose flag, the debug switch and TBX_IOSS debug level 2 are all set, so the update
  // writes one line for each entry it sets.
  TBX_IOSS_UFI_RESET_DEBUG_VERBOSE = true;
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  cpa("cpa", k_top_path, 4);
  driving_phyclk("clk", k_top_path, 2, 1, 1);
  update();
  // Entry 4 is only tile 4's mark (data c00), and entry 5 is the CPA's entry (data 8884). Every
  // field is printed by name, and data is the packed word in hex.
  EXPECT_THAT(debug_texts(),
              ElementsAre("UFI_RESET: pio_1_2 id:4,valid:false,bypass:false,valid_is_io48top:true,is_io48top:true,"
                          "cpa_id:0,pll_id:0,data:c00",
                          "UFI_RESET: pio_1_2 id:5,valid:true,bypass:false,valid_is_io48top:true,is_io48top:false,"
                          "cpa_id:4,pll_id:4,data:8884"));
}

struct ufi_error_case {
  const char* name;
  // Enum attributes, given as attribute and value, that are set on the PHY clock after
  // driving_phyclk has set its defaults.
  std::vector<std::pair<int, int>> enums;
  // The value for the UFI reset select (attribute 435). Every case except one uses 1.
  int reset_select;
  // A printf format, and a %s in it is filled with the PHY clock's hierarchical path.
  const char* text;
};
void PrintTo(const ufi_error_case& c, std::ostream* os) { *os << c.name; }

class ufi_reset_errors : public ufi_reset, public ::testing::WithParamInterface<ufi_error_case> {};

// Each case makes one attribute of the PHY clock unsupported, and the update then stops with an
// internal error from TBX_IOSS.
TEST_P(ufi_reset_errors, a_phy_clock_that_cannot_be_served_is_an_internal_error) {
  cpa("cpa", k_top_path, 0);
  CDB_ATOM_NODE* p = driving_phyclk("clk", k_top_path, 2, 1, GetParam().reset_select);
  for (const auto& [attribute, value] : GetParam().enums) enum_attr(p, attribute, value);
  const auto e = expect_internal_error([&] { update(); });
  EXPECT_EQ(e.text, lib::sprintf_text(GetParam().text, p->get_string_hpath().c_str()));
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// In the no_server case the source half is set to the bottom, where no CPA sits, since the only
// CPA is on the top.
INSTANTIATE_TEST_SUITE_P(
    cases, ufi_reset_errors,
    ::testing::Values(ufi_error_case{"curr_tnum", {{k_curr_tnum, 3}}, 1, "Unsupported PHYCLK_CURR_IO96_TNUM mode"},
                      ufi_error_case{"src_tnum", {{k_src_tnum, -1}}, 1, "Unsupported PHYCLK_SRC_IO96_TNUM mode"},
                      ufi_error_case{"top_btm", {{k_src_top_btm, 2}}, 1, "Unsupported IO48_SRC_TILE_TOP_BTM mode"},
                      ufi_error_case{"no_server", {{k_src_top_btm, 1}}, 1,
                                     "Cannot find CPA / TILE_CTRL atom for this PHYCLK %s"},
                      ufi_error_case{"clk_sel", {{k_ufi_phy_clk_sel, 7}}, 1, "Unsupported UFI_PHY_CLK_SEL mode"},
                      ufi_error_case{"reset_select", {}, 2,
                                     "Unsupported UFI reset select (attribute 435) of PHYCLK atom %s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ufi_reset, a_base_tile_left_of_the_row_is_an_internal_error) {
  const int left = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_1");
  // The clock is placed in tile 2, and a current tile number of 2 gives a base tile of 2 + 2 - 6 =
  // -2, which is refused.
  CDB_ATOM_NODE* clk = driving_phyclk("clk", k_top_path, 2, 1, 1);  // tile 2: 2 + 2 - 6
  enum_attr(clk, k_curr_tnum, 2);
  d->place(clk, d->location("IO96FS_WR", left, {0, 2}));
  EXPECT_EQ(expect_internal_error([&] { update(); }).text, "CPA base tile ID cannot be negative: -2");
}

// A CPA in the unlisted bank pio_1_7 has no tile id and serves nobody, so the clock finds no
// server. Once the clock is moved there as well, its own missing tile id is the error.
TEST_F(ufi_reset, a_phy_clock_or_server_without_a_tile_id) {
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_7");
  const int other_site = d->location("IO96FS_WR", other, {3, 2});
  CDB_ATOM_NODE* lost_cpa = cpa("lost", k_top_path, 0);
  d->place(lost_cpa, other_site);
  CDB_ATOM_NODE* clk = driving_phyclk("clk", k_top_path, 2, 1, 1);
  // The CPA of an unknown half bank serves nobody.
  EXPECT_EQ(expect_internal_error([&] { update(); }).text,
            "Cannot find CPA / TILE_CTRL atom for this PHYCLK " + clk->get_string_hpath());
  d->place(clk, other_site);
  EXPECT_EQ(expect_internal_error([&] { update(); }).text,
            "Cannot find tile ID for PHYCLK atom " + clk->get_string_hpath());
}

// A clock whose tile id is -1 would index element -1. The update skips it with a debug line
// instead of an error, leaving all sixteen elements at 0.
TEST_F(ufi_reset, entries_outside_the_table_are_skipped_with_a_debug_line) {
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_7");
  CDB_ATOM_NODE* clk = phyclk("clk", k_top_path, {{k_ufi_phy_clk_sel, 0}});
  d->place(clk, d->location("IO96FS_WR", other, {3, 2}));
  update();
  EXPECT_EQ(elements(), std::vector<int>(16, 0));
  EXPECT_THAT(debug_texts(), ElementsAre("UFI_RESET: PHYCLK atom " + clk->get_string_hpath() +
                                         " gives entry id -1, outside 0 to 15; skipped"));
}

// A clock in pio_0_1 is in row 0, so it writes nothing into row 1's table. A CPA that is not
// placed elsewhere sits in the fixture's bank and so is counted as part of row 1.
TEST_F(ufi_reset, phy_clocks_of_other_rows_do_not_count) {
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_0_1");
  CDB_ATOM_NODE* clk = phyclk("clk", k_top_path, {{k_ufi_phy_clk_sel, 0}});
  d->place(clk, d->location("IO96FS_WR", other, {1, 3}));
  update();
  EXPECT_EQ(elements(), std::vector<int>(16, 0));
  auto record = record_of({});
  EXPECT_FALSE(tbx_ioss_atom_in_bank_row(record.get(), d->chip(), clk));
  EXPECT_TRUE(tbx_ioss_atom_in_bank_row(record.get(), d->chip(), atom("here", "CPA")));
}

}  // namespace
