// The host's configuration flow on the built-in logical-IO sample, through the real
// bankcfg plug-in loaded with dlopen (once per test process; it stays loaded).
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_route.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/program/config_flow.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Before each test, SetUp builds the logical-IO sample and runs the whole configuration flow on
// it. The tests then only read the result, through helpers that turn atoms, records and chip ports
// into names.
class config_flow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static local makes the plug-in open once per process, and the io96 and io96b suites
    // share it because they inherit this SetUpTestSuite. RTLD_NOW resolves every symbol at load,
    // so an unresolved one fails here and not partway through the flow.
    static void* const bankcfg = ::dlopen(PLUGIN_DIR "/libbankcfg.so", RTLD_NOW | RTLD_LOCAL);
    if (!bankcfg) std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
    ASSERT_NE(bankcfg, nullptr);
  }
  void SetUp() override {
    // Messages are cleared so that counts of debug lines and internal errors see only this test's
    // run.
    host::msg::clear();
    design = host::make_logical_io_sample();
    result = host::run_config_flow(*design);
  }

  const CDB_ATOM_NODE* atom(const char* name) const { return design->netlist().find_atom(std::string(name)); }
  // Lists the names of the atoms in module 0's record of that name, in the record's ascending id
  // order. Returns an empty list when there is no such record.
  std::vector<std::string> atoms_of(const char* record_name) const {
    std::vector<std::string> names;
    const TBX_CONFIG* record = result->modules.at(0).records->get_config(KSYM::use(ksym_ns::BCM, record_name));
    if (record)
      for (unsigned id : *record) names.push_back(design->netlist().find_atom(id)->get_name());
    return names;
  }
  // "tile:pin" of each chip port the atom's term maps to with that type.
  std::vector<std::string> targets(const TBX_LOGICAL_PORT& key, int type) const {
    // Each mapped port becomes the tile's own symbol, which is not a full path, plus ":" and the
    // pin name. type picks the map: 1 is the top-level map and 0 the timing map, as the rows below
    // pair them.
    std::vector<std::string> out;
    const DBCM_DEVICE* model = design->model();
    for (std::uint64_t port : result->port_maps.get(key, TBX_PORT_MAP_TYPE_ENUM{type}))
      out.push_back(std::string(model->get_tree().get_symbol(model->get_port_element(port)).cname()) + ":" +
                    model->get_port_name(port));
    return out;
  }
  // A logical port key is the atom's id, the handle of the input or output port-type symbol, and
  // the port index. The last field is 0.
  TBX_LOGICAL_PORT in(const char* name, int port, int index = 0) const {
    return {static_cast<int>(atom(name)->get_id()), static_cast<int>(dsym_port_type_symbol(true, port).get_handle()),
            static_cast<std::uint16_t>(index), 0};
  }
  TBX_LOGICAL_PORT out(const char* name, int port, int index = 0) const {
    return {static_cast<int>(atom(name)->get_id()), static_cast<int>(dsym_port_type_symbol(false, port).get_handle()),
            static_cast<std::uint16_t>(index), 0};
  }

  std::unique_ptr<host::sample_device> design;
  std::unique_ptr<host::config_flow_result> result;
};

TEST_F(config_flow, drives_the_logical_io_pair_in_the_frameworks_order) {
  ASSERT_EQ(result->modules.size(), 1u);
  EXPECT_STREQ(result->modules[0].module->get_name().cname(), "io48tilelvds");
  // All three module-wide steps run first. Then each per-record pass runs over lio_0 and lio_1
  // before the next pass begins, and translation reports its result per record.
  const char* const expected[] = {
      "initialize_serial_data", "create_configs", "group_atoms",
      "populate_config lio_0", "populate_config lio_1", "port_map_timing lio_0", "port_map_timing lio_1",
      "port_map_top_level lio_0", "port_map_top_level lio_1", "port_map_power lio_0", "port_map_power lio_1",
      "rpi_map lio_0", "rpi_map lio_1", "translate_config lio_0 -> true", "translate_config lio_1 -> true",
      "cleanup_serial_data"};
  std::vector<std::string> steps;
  // Every step is recorded with the module's name in front of it.
  for (const char* step : expected) steps.push_back(std::string("io48tilelvds: ") + step);
  EXPECT_EQ(result->steps, steps);
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

TEST_F(config_flow, records_of_the_tiles_hold_the_atoms_placed_on_them) {
  // Atoms are listed in the record's ascending id order. Both records get a walker.
  EXPECT_THAT(result->modules[0].records->names(),
              ElementsAre(KSYM::use(ksym_ns::BCM, "lio_0"), KSYM::use(ksym_ns::BCM, "lio_1")));
  EXPECT_THAT(atoms_of("lio_0"), ElementsAre("rx_pad", "rx_buf", "tx_buf", "tx_pad"));
  EXPECT_THAT(atoms_of("lio_1"), ElementsAre("sys_pll", "io_pll"));
  for (const char* name : {"lio_0", "lio_1"})
    EXPECT_NE(result->modules[0].records->get_config(KSYM::use(ksym_ns::BCM, name))->get_blc_walker(), nullptr);
}

TEST_F(config_flow, port_maps_reach_the_top_level_pins) {
  struct row {
    TBX_LOGICAL_PORT key;
    std::vector<std::string> top_level;
    std::vector<std::string> timing;
  };
  // The seam pin turns up only in the timing map, for the global clock input and for the PLL
  // register port.
  const char* seam = "lio_1:io_m1_0_0__gclk_seam__gclk_a_4__buffer_out";
  const row rows[] = {
      {out("rx_buf", 114), {"lio_0:io_m1_rx_data0"}, {"lio_0:io_m1_rx_data0"}},
      {in("rx_buf", 10), {}, {}},
      {in("tx_buf", 9), {"lio_0:io_m1_tx_data0"}, {"lio_0:io_m1_tx_data0"}},
      {out("tx_buf", 114), {}, {}},
      {in("sys_pll", 21581), {"lio_1:io_m1_pll_coreclk"}, {"lio_1:io_m1_pll_coreclk"}},
      {in("sys_pll", 3058), {"lio_1:io_m1_pll_rst"}, {"lio_1:io_m1_pll_rst"}},
      {out("sys_pll", 13), {}, {}},
      {out("sys_pll", 4550, 0), {"lio_1:io_m1_pll_outclk0"}, {"lio_1:io_m1_pll_outclk0"}},
      {out("sys_pll", 4550, 1), {"lio_1:io_m1_pll_outclk1"}, {"lio_1:io_m1_pll_outclk1"}},
      // The global clock is a timing-map pin: the top-level pass's unmap leaves it there.
      {in("sys_pll", 3164), {}, {seam}},
      {TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(atom("sys_pll")->get_id()), "pll_e_reg"),
       {},
       {seam}},
      {in("io_pll", 200), {"lio_1:io_m1_iopll_refclk"}, {"lio_1:io_m1_iopll_refclk"}},
      {out("io_pll", 300, 0), {"lio_1:io_m1_iopll_outclk0"}, {"lio_1:io_m1_iopll_outclk0"}},
  };
  for (const row& r : rows) {
    // The trace tags each failure with the atom id and the port symbol's name.
    SCOPED_TRACE(std::to_string(r.key.atom_id) + " " + KSYM(static_cast<std::uint32_t>(r.key.port_symbol)).cname());
    EXPECT_THAT(targets(r.key, 1), ElementsAreArray(r.top_level));
    EXPECT_THAT(targets(r.key, 0), ElementsAreArray(r.timing));
  }
  // Eight rows above have a top-level target. Those eight plus the two seam rows make the ten
  // timing entries, so the rows account for every entry, and no entries of type 2 exist.
  EXPECT_EQ(result->port_maps.entries(TBX_PORT_MAP_TYPE_ENUM{1}).size(), 8u);
  EXPECT_EQ(result->port_maps.entries(TBX_PORT_MAP_TYPE_ENUM{0}).size(), 10u);
  EXPECT_TRUE(result->port_maps.entries(TBX_PORT_MAP_TYPE_ENUM{2}).empty());
}

TEST_F(config_flow, inverted_inputs_get_the_rpi_bits_of_their_multiplexers) {
  const DBCM_DEVICE* model = design->model();
  const int lio_0 = model->get_tree().get_id("lio_0", false);
  const int lio_1 = model->get_tree().get_id("lio_1", false);
  std::vector<std::string> bits;
  // Only settings whose value is set count. Elements are read lio_0 first, so the expected order
  // is the tx buffer's bit, then the PLL reset's.
  for (int element : {lio_0, lio_1})
    for (const auto& [port, setting] : design->chip()->get_rpi(element).settings())
      if (setting.value) bits.push_back(model->get_port_name(port));
  EXPECT_THAT(bits, ElementsAre("io_m1_tx_data0", "io_m1_pll_rst_rpi"));
}

TEST_F(config_flow, an_unrouted_output_is_reported_once_per_pass) {
  // The locked output (port 13, index 0) of sys_pll has no fanout, as its empty row in the
  // port-map test shows. The gid comes from the route at the atom's location.
  const int locked = design->route().get_output_port_gid(atom("sys_pll")->get_location_index(), 13, 0);
  const std::string line =
      "Cannot find a fanout at top level BLC port to port map to logical PLL locked output.  RE gid = " +
      std::to_string(locked);
  int count = 0;
  // The bool adds 0 or 1, so count is the number of lines from TBX_IOSS with exactly that text.
  for (const auto& l : host::msg::debug_lines()) count += l.module == "TBX_IOSS" && l.text == line;
  EXPECT_EQ(count, 2);
}

TEST_F(config_flow, the_host_gets_back_everything_it_lent) {
  // Destroying the result alone must bring every counter to zero, even though design is still
  // alive. The result therefore holds the last reference to all of these.
  result.reset();
  EXPECT_EQ(host::tbx::live_config_creators(), 0);
  EXPECT_EQ(host::tbx::live_records(), 0);
  EXPECT_EQ(host::tbx::live_walkers(), 0);
  EXPECT_EQ(host::tbx::live_node_views(), 0);
  EXPECT_EQ(host::tbx::re_to_tree_id_cache_references(), 0);
  EXPECT_EQ(host::dbcm::live_branches(), 0);
}

// ---- the IO96 bank sample ------------------------------------------------------------------------

class io96_config_flow : public config_flow {
 protected:
  void SetUp() override {
    host::msg::clear();
    // The setting is made before the sample is built, and TearDown removes it so that later suites
    // see the default.
    host::cfg::set("lvds_enable_cpa_reconfig", "on");  // as the host program runs the sample
    design = host::make_io96_sample();
    result = host::run_config_flow(*design);
  }
  void TearDown() override { host::cfg::unset("lvds_enable_cpa_reconfig"); }
  // Returns pio_1_2's record from the first module, or null when it is missing.
  const TBX_CONFIG* bank() const {
    return result->modules.at(0).records->get_config(KSYM::use(ksym_ns::BCM, "pio_1_2"));
  }
  // Walks from the bank record down the given child path. Returns the null KSYM when the path
  // reaches no record.
  KSYM property(std::initializer_list<const char*> path, const char* key) const {
    const TBX_CONFIG* at = bank()->get_descendant(std::vector<std::string>(path.begin(), path.end()));
    return at ? at->properties().get_symbol(KSYM::use(ksym_ns::BCM, key)) : KSYM();
  }
};

TEST_F(io96_config_flow, the_zr_io96_registrars_make_the_pairs_of_a_device_with_io96_tiles) {
  std::vector<std::string> modules;
  for (const auto& m : result->modules) modules.push_back(m.module->get_name().cname());
  // Six modules are paired, and module 0's records come in the order pio_1_2, pio_1_1, pio_1_3,
  // which is not sorted by name. The esram record lives in module 2, which is why the test reads
  // module 2 and not module 0.
  EXPECT_THAT(modules, ElementsAre("zrio96fs_wr", "zrio96fs_lt_wr", "zresram_bf", "zrciopio_top", "zrio96pls_lt_wr",
                                   "zrio96zr5fs_rt_wr"));
  EXPECT_THAT(result->modules[0].records->names(),
              ElementsAre(KSYM::use(ksym_ns::BCM, "pio_1_2"), KSYM::use(ksym_ns::BCM, "pio_1_1"),
                          KSYM::use(ksym_ns::BCM, "pio_1_3")));
  EXPECT_THAT(atoms_of("pio_1_2"),
              ElementsAre("rx_pad", "rx_buf", "tx_buf", "tx_pad", "diff_out", "diff_buf", "diff_pad", "tile_ctrl",
                          "cpa", "lane_0", "dqs_pad", "dqs_buf", "io_pll", "phy_clock", "refclk", "logical_pll",
                          "esram", "ufi", "iossm", "serdes", "gpio_pad", "gpio_ibuf", "gpio_obuf", "gpio_ddio_in",
                          "gpio_out_ff", "gpio_oe_ff", "fb_cpa", "lane_2", "phy_clk", "ufi_0"));
  EXPECT_THAT(atoms_of("pio_1_3"), ElementsAre("pio_1_3_top_phyclk", "pio_1_3_bot_phyclk", "pio_1_3_tile_ctrl"));
  const TBX_CONFIG* sram_bank = result->modules.at(2).records->get_config(KSYM::use(ksym_ns::BCM, "esram_1_0"));
  ASSERT_NE(sram_bank, nullptr);
  ASSERT_EQ(std::distance(sram_bank->begin(), sram_bank->end()), 1);
  EXPECT_EQ(design->netlist().find_atom(*sram_bank->begin())->get_name(), "esram_1");
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

TEST_F(io96_config_flow, the_used_memory_controller_tile_and_the_clock_selects_are_written) {
  EXPECT_EQ(bank()->properties().get_symbol(KSYM::use(ksym_ns::BCM, "MPFE_RELATION")),
            KSYM::use(ksym_ns::BCM, "ABOVE_USED_TILEAB"));
  EXPECT_EQ(property({"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0"}, "a_rb_top_cpa_core_clk_in_sel"),
            KSYM::use(ksym_ns::BCM, "TOP_CPA_CORE_CLK_IN_SEL_CORECLK_OTHER"));
  EXPECT_EQ(property({"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0"}, "a_rb_bot_cpa_core_clk_in_sel"),
            KSYM::use(ksym_ns::BCM, "BOT_CPA_CORE_CLK_IN_SEL_CORECLK_SELF"));
  EXPECT_EQ(property({"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0", "xclkmux_tile", "xclkmux_pll_coreclkin"},
                     "a_clksel"),
            KSYM::use(ksym_ns::BCM, "SEL_CLK3"));
}

TEST_F(io96_config_flow, buffers_map_to_their_pins_and_inverted_inputs_get_rpi_bits) {
  EXPECT_THAT(targets(out("rx_buf", 114), 0), ElementsAre("xrx_x2:pad_resout1"));
  EXPECT_THAT(targets(in("rx_buf", 10), 0), ElementsAre("xiobuf_x2_3:pad_resout1"));
  EXPECT_THAT(targets(out("rx_buf", 114), 1), ElementsAre("pio_1_2:rx_data_in"));
  EXPECT_THAT(targets(in("tx_buf", 9), 1), ElementsAre("pio_1_2:tx_data_out"));
  EXPECT_THAT(targets(in("diff_out", 10), 0), ElementsAre("xio_gpio_oreg:iodout[0]"));
  EXPECT_THAT(targets(in("diff_buf", 9), 0), ElementsAre("xiobuf_x2_2:din0"));
  const DBCM_DEVICE* model = design->model();
  std::vector<std::string> bits;
  // Unlike the logical-IO test, every setting of pio_1_2 is listed, whatever its value. Only
  // pdo_oe carries the final mark.
  for (const auto& [port, setting] :
       design->chip()->get_rpi(model->get_tree().get_id("pio_1_2", false)).settings())
    bits.push_back(std::string(model->get_port_name(port)) + (setting.final ? " final" : ""));
  EXPECT_THAT(bits, ElementsAre("tx_data_out", "tx_oe", "pdo_oe final", "esram_clk"));
}

// The bank's chip model has one hierarchy: each IO buffer pair and IO register block stands
// once, in its tile's lane, and the buffers of the bottom tile's first lane map there.
TEST_F(io96_config_flow, an_io_buffer_pair_stands_under_one_chip_path) {
  const DBCM_DEVICE* model = design->model();
  const DBCM_TREE& tree = model->get_tree();
  for (const char* block : {"xiobuf_x2_", "ioereg_top_"}) {
    std::vector<std::string> outside_the_tiles;
    int count = 0;
    for (int id = 0; id < tree.size(); ++id) {
      const std::string path = tree.get_path(id, false);
      // rfind(prefix, 0) == 0 is a prefix test. An element counts only when it lies under pio_1_2
      // and its own symbol starts with the block name.
      if (path.rfind("pio_1_2/", 0) != 0 || std::string(tree.get_symbol(id).cname()).rfind(block, 0) != 0) continue;
      ++count;
      if (path.rfind("pio_1_2/x0/zrio96_core_inst/zrio48tile_", 0) != 0) outside_the_tiles.push_back(path);
    }
    // Each prefix must match 2 * 4 * 6 = 48 elements, and every one of them must sit under one of
    // the core's zrio48tile_ branches.
    EXPECT_EQ(count, 2 * 4 * 6) << block;
    EXPECT_THAT(outside_the_tiles, IsEmpty()) << block;
  }
  // Same as targets, but it gives the element's full path without the root and without types, so
  // one copy of a block cannot be mistaken for another.
  const auto full_targets = [&](const TBX_LOGICAL_PORT& key) {
    std::vector<std::string> out;
    for (std::uint64_t port : result->port_maps.get(key, TBX_PORT_MAP_TYPE_ENUM{0}))
      out.push_back(model->get_element_path(model->get_port_element(port), "/", false, false) + ":" +
                    model->get_port_name(port));
    return out;
  };
  const std::string lane = "pio_1_2/x0/zrio96_core_inst/zrio48tile_bot/x1/";
  const struct {
    TBX_LOGICAL_PORT key;
    std::string target;
  } cases[] = {
      {in("rx_buf", 10), lane + "u1_2/x0/xiobuf_x2_3:pad_resout1"},
      {in("tx_buf", 9), lane + "u1_2/x0/xiobuf_x2_3:din0"},
      {in("diff_buf", 9), lane + "u1_2/x0/xiobuf_x2_2:din0"},
      {in("diff_out", 10), lane + "u1_0/x0/ioereg_top_2_/gpio_wrapper_0/gpio_reg/xio_gpio_oreg:iodout[0]"},
      {in("diff_out", 850), lane + "u1_0/x0/ioereg_top_2_/gpio_wrapper_0/gpio_reg/xio_gpio_ereg:noe[0]"},
  };
  for (const auto& c : cases) EXPECT_THAT(full_targets(c.key), ElementsAre(c.target));
}

// Every kind's handler leaves its mark, and the release passes release what no atom holds
// (all on behalf of the bank's first atom that is no pad).
TEST_F(io96_config_flow, every_kind_of_atom_is_mapped_and_unoccupied_blocks_are_released) {
  // Builds the register port of an atom by register name, at index 0.
  const auto reg = [this](const char* atom_name, const char* name) {
    return TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(atom(atom_name)->get_id()), name, 0);
  };
  const struct {
    TBX_LOGICAL_PORT key;
    int type;
    const char* target;
  } cases[] = {
      {in("logical_pll", 21581), 0, "pio_1_2:lpll_coreclk"},
      {out("esram", 5800), 1, "pio_1_2:esram_q"},
      {out("phy_clock", 14797), 0, "u4_2:m77__ioclknet48_phyclk_to_io12lane__phy_clk"},
      {reg("tile_ctrl", "hmc_reg0"), 0, "x0:phy_clk[0]"},
      {in("tile_ctrl", 14541), 1, "pio_1_2:tile_dprio_rst"},
      {in("refclk", 774), 0, "x0:ref_clkin_pin[1]"},
      {in("cpa", 5720, 1), 1, "pio_1_2:cpa_dprio_addr[1]"},
      {reg("ufi", "ufi_write_reg"), 0, "xufi_write_1:clk0"},
      {in("iossm", 14315, 1), 0, "iossm_inst:f2c_slave0_address[1]"},
      {reg("lane_0", "phy_reg0"), 0, "x0:phy_clk_dqs[0]"},
      {reg("serdes", "dpa_reg"), 0, "ioserdesdpa_3:crnt_clk"},
      {reg("cpa", "pa_pnr_reg"), 0, "x0:phy_clk_phs[0]"},
      {reg("io_pll", "mcntr_reg"), 0, "xmcnt_iopll:fbclk_mcnt"},
      {reg("gpio_ddio_in", "ddio_in_fr"), 0, "xio_gpio_ireg:fr_in_clk"},
      {out("gpio_ddio_in", 514), 1, "pio_1_2:gpio_rx_data[1]"},
  };
  // Contains only asks that this target be among the port's targets, since one port can map to
  // several.
  for (const auto& c : cases) EXPECT_THAT(targets(c.key, c.type), Contains(c.target)) << c.target;
  // The unregister port of rx_buf, with an empty name, collects the timing-map ports that the
  // release passes freed.
  const auto released = targets(
      TBX_LOGICAL_PORT_FACTORY::create_unregister_port(static_cast<int>(atom("rx_buf")->get_id()), "", 0), 0);
  // Six free lanes, two free PLLs (one the fabric wrapper), a free tile controller, 47 free
  // SERDES blocks, 2159 free UFI FIFOs and 95 free sites of each GPIO register kind.
  EXPECT_EQ(released.size(), 6u * 164 + 21 + 16 + 3 + 47 * 10 + 2159 * 4 + 95 * (3 + 3 + 2));
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

// Worked out by hand: the default table of a calibration master on a device with trait 58
// (33 words), parameter 2's bits 6 to 10 set to 23, and in parameter 4 (bytes 32 to 63 of
// the table) the UFI reset entries of the PHY clock in tile 4: entry 5 (select 1 on a top
// select: tile 4 + 1; CPA 4 in FIFO mode, so no bypass; pll 4) packs to 0x8884, and entry 4
// gets only its top mark, 0x0C00. Each word lies little-endian in the section.
TEST_F(io96_config_flow, the_bank_gets_its_parameter_table_section) {
  DBCM_VSECTIONS* sections = design->chip()->get_vsections();
  ASSERT_NE(sections, nullptr);
  ASSERT_EQ(sections->sections().size(), 2u);  // pio_1_3's too
  const DBCM_VSECTIONS::section* section = sections->find("IO_PARAM_TABLE_PIO_SR1_SC2");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->type, 0);
  EXPECT_EQ(section->subtype, 1);
  // Starts from a table of 4096 zero bytes. Word w of the list fills bytes 4w to 4w + 3, so the
  // six words cover bytes 0 to 23, and word 10 fills bytes 40 to 43.
  std::vector<std::uint8_t> expected(4096, 0);
  const std::uint8_t words[][4] = {{0x02, 0, 0, 0}, {0x01, 0, 0, 0}, {0xC1, 0x05, 0, 0}, {0x10, 0, 0, 0},
                                   {0x90, 0xD0, 0x03, 0}, {0x84, 0, 0, 0}};
  for (std::size_t w = 0; w < std::size(words); ++w)
    std::copy(std::begin(words[w]), std::end(words[w]), expected.begin() + 4 * static_cast<std::ptrdiff_t>(w));
  const std::uint8_t word10[] = {0x84, 0x88, 0x00, 0x0C};
  std::copy(std::begin(word10), std::end(word10), expected.begin() + 40);
  EXPECT_EQ(section->bytes, expected);
}

// What the bank passes wrote on the sample's banks: the pads' OCT block and the input
// buffers' Vref mode per lane, the RZQ resistor, the feedback CPA's delay chain (bypass, the
// memory controller's core interface, bottom tile), the lane steered to interface 1, the
// PHY-clock pair of pio_1_3 with its tile controller in one tile, the supply of a bank
// without IO buffers, and the embedded SRAM's channels.
TEST_F(io96_config_flow, every_bank_pass_writes_its_settings) {
  const DBCM_DEVICE* model = design->model();
  // Reads a symbol of the chip instance at a rootless path, with "-" standing for an unset symbol.
  const auto symbol = [&](const std::string& path, const char* attribute) {
    const KSYM value = design->chip()
                           ->get_instance(model->get_tree().get_id(path, false))
                           .get_symbol(KSYM::use(ksym_ns::BCM, attribute));
    return std::string(value.is_null() ? "-" : value.cname());
  };
  const std::string bot = "pio_1_2/x0/zrio96_core_inst/zrio48tile_bot/";
  const std::string top = "pio_1_2/x0/zrio96_core_inst/zrio48tile_top/";
  EXPECT_EQ(symbol(bot + "x1/u1_2/x0/xiodigi", "a_iob_oct_block"), "A_IOB_OCT_BLOCK_4");
  EXPECT_EQ(symbol(top + "x3/u1_2/x0/xiodigi", "a_iob_oct_block"), "A_IOB_OCT_BLOCK_0");
  EXPECT_EQ(symbol(top + "x2/u1_2/x0/xiodigi", "a_iob_oct_block"), "A_IOB_OCT_BLOCK_NONE");
  EXPECT_EQ(symbol(bot + "x1/u1_2/x0/xiovref", "a_vref_mode"), "A_VREF_DDR4_CAL");
  EXPECT_EQ(symbol(top + "x3/u1_2/x0/xiovref", "a_vref_mode"), "A_VREF_DDR4_NOCAL");
  EXPECT_EQ(symbol(bot + "x1/u1_2/x0/xiobuf_x2_3/xtx_x2", "a_iob_rzq"), "A_IOB_RZQ_ON");
  EXPECT_EQ(symbol(bot + "x1/u1_2/x0/xiobuf_x2_2/xtx_x2", "a_iob_rzq"), "A_IOB_RZQ_OFF");
  // The "-" means the bank pass wrote no supply on this lane's block.
  EXPECT_EQ(symbol(bot + "x1/u1_2/x0", "a_iob_supply"), "-");
  const std::string phase = bot + "x5/u1_0/x0/xio_phase_adjust/";
  EXPECT_EQ(symbol(phase + "xio_pa_feedback_gate_0", "a_rbpa_feedback_gate_sel"), "GATE_SKEW_PERIPHERY");
  EXPECT_EQ(symbol(phase + "xio_pa_feedback_gate_0", "a_rbpa_feedback_gate"), "FEEDBACK_GATE_DLY_4");
  EXPECT_EQ(symbol(phase + "xio_pa_feedback_path_0", "a_rbpa_feedback_path"), "FEEDBACK_PATH_3");
  const std::string mux = "pio_1_2/x0/zrio96_core_inst/zrio96_vio_sig_mux_";
  EXPECT_EQ(symbol(mux + "top/lane2_sig_mux/u_zrio96_lane_sig_mux_submux", "a_rb_if_sel"), "SEL_IF1");
  EXPECT_EQ(symbol(mux + "top/u_zrio96_48tile_mux", "a_rb_lane_p2c_if1_sel"), "IF1_SEL_LANE2");
  EXPECT_EQ(symbol(mux + "bot/u_zrio96_48tile_mux", "a_rb_if1_lane_sel"), "IF1_SEL_OTHER_48TILE_LANE");
  EXPECT_EQ(symbol("pio_1_2/x0/zrio96_core_inst", "a_iossm_is_calib_master"), "IS_MASTER");
  EXPECT_EQ(symbol("pio_1_3/x0/zrio96_core_inst", "a_iossm_is_calib_master"), "NOT_MASTER");
  EXPECT_EQ(symbol("pio_1_3/x0/zrio96core_intf_fs_inst/fifo_ptr_p0", "a_rb_ufi_phy_clk_sel"), "UFI_PHY_CLK_SEL_0");
  EXPECT_EQ(symbol("pio_1_3/x0/zrio96core_intf_fs_inst/fifo_ptr_p1", "a_rb_ufi_phy_clk_sel"), "UFI_PHY_CLK_SEL_0");
  EXPECT_EQ(symbol("pio_1_3/x0/zrio96_core_inst/zrio48tile_top/x4/u1_2/x0", "a_iob_supply"), "A_IOB_SUPPLY_1P2V");
  std::vector<std::string> esram;
  for (const char* attribute :
       {"powermode_dc_ch0", "powermode_dc_ch2", "powermode_dc_ch4", "powermode_dc_ch6", "powerdown_mode"})
    esram.push_back(symbol("esram_1_0", attribute));
  EXPECT_THAT(esram, ElementsAre("DC_CH0_ENABLED", "POWERDOWN_CH2", "DC_CH4_ENABLED", "POWERDOWN_CH6", "FALSE"));
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

// pio_1_2 holds tiles 4 (top) and 5 (bottom) of its row on base device 490.
TEST_F(io96_config_flow, the_bank_gets_its_tile_ids_and_base_addresses) {
  const DBCM_DEVICE* model = design->model();
  const auto bits = [&](const char* path, const char* attribute) {
    // Packs the bit vector with element i as bit i. For example {false, false, true} gives 4. The
    // vector's length is kept too, so the field width is checked as well as the value.
    const std::vector<bool> value =
        design->chip()->get_instance(model->get_tree().get_id(path, false)).get_bitvec(KSYM::use(ksym_ns::BCM, attribute));
    unsigned number = 0;
    for (std::size_t i = 0; i < value.size(); ++i) number |= (value[i] ? 1u : 0u) << i;
    return std::pair{value.size(), number};
  };
  // Nine-bit tile ids of 36 and 43.
  EXPECT_EQ(bits("pio_1_2/x0/zrio96_core_inst/zrio48tile_top/x5/u4_0/x0/iophyseq_inst", "a_rb_tile_id"),
            std::pair(std::size_t{9}, 36u));
  EXPECT_EQ(bits("pio_1_2/x0/zrio96_core_inst/zrio48tile_bot/x4/u1_0/x0/data_buffer/pwy_lane_inst", "a_rb_tile_id"),
            std::pair(std::size_t{9}, 43u));
  // Trait 58 and a PHY clock in tile 4: 448 + 4 / 2.
  EXPECT_EQ(bits("pio_1_2/x0/zrio96_core_inst/zrioadcpnr_config_inst", "a_pwy_base_address"),
            std::pair(std::size_t{10}, 450u));
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

// ---- the IO96B bank sample ------------------------------------------------------------------------

class io96b_config_flow : public config_flow {
 protected:
  void SetUp() override {
    host::msg::clear();
    // Unlike the io96 suite, this sample runs with no extra settings.
    design = host::make_io96b_sample();
    result = host::run_config_flow(*design);
  }
};

TEST_F(io96b_config_flow, the_io96b_pair_groups_the_banks_atoms_and_maps_them_in_each_map) {
  ASSERT_EQ(result->modules.size(), 1u);
  EXPECT_STREQ(result->modules[0].module->get_name().cname(), "io96");
  EXPECT_THAT(atoms_of("io96_b0"), ElementsAre("byte_0", "byte_ctrl_0", "tx_buf", "oe_buf", "oe_ddio", "rzq_buf", "rx_buf",
                                               "tx_buf_1", "in_ff", "out_ff", "oe_ff", "lane_p2c_0", "lane_c2p_0",
                                               "ssm_p2c"));
  const auto paths = [&](const TBX_LOGICAL_PORT& key, int type) {
    std::vector<std::string> out;
    const DBCM_DEVICE* model = design->model();
    for (std::uint64_t port : result->port_maps.get(key, TBX_PORT_MAP_TYPE_ENUM{type}))
      out.push_back(model->get_element_path(model->get_port_element(port), "/", false, false) + ":" +
                    model->get_port_name(port));
    return out;
  };
  EXPECT_THAT(paths(in("tx_buf", 9), 0),
              ElementsAre("io96_b0/x0/xio12phytop_0/io12phy/io75xddrzrxtx_txtop_1:i_tx_clkpi"));
  // In the map of type 2 one output maps to four ports, in this order, across the bank top and two
  // levels of the PHY.
  EXPECT_THAT(paths(out("rx_buf", 114), 2),
              ElementsAre("io96_b0:o_phytop_gpio_din[4]", "io96_b0/x0/xio12phytop_1/io12phy/io75xddrzrxrx_rxtop_4:padsig",
                          "io96_b0/x0/xio12phytop_1/io12phy:io_phy_pad_sig[4]",
                          "io96_b0/x0/xio12phytop_1/io12phy/io75xddrzrxrx_rxtop_4:i_rx_senseampen"));
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

TEST_F(io96b_config_flow, the_translation_writes_registers_bank_multiplexers_and_the_compensation_block) {
  const auto symbol = [&](const char* path, const char* attribute) {
    const KSYM value = design->chip()
                           ->get_instance(design->model()->get_tree().get_id(path, false))
                           .get_symbol(KSYM::use(ksym_ns::BCM, attribute));
    // An unset symbol reads as an empty string here.
    return std::string(value.is_null() ? "" : value.cname());
  };
  EXPECT_EQ(symbol("io96_b0", "x0_family"), "X0_FAMILY_WK");
  EXPECT_EQ(symbol("io96_b0", "x0_vccnr"), "X0_VCCNR_1P1");
  EXPECT_EQ(symbol("io96_b0/x0/xio12phytop_0/xgpio_0/xio_gpio_ireg", "asclr_ena"), "ASCLR_ENA_CLEAR");
  EXPECT_EQ(symbol("io96_b0/x0/xio12phytop_1/io12phyctrl_wrp/io12phyctrl", "powerdown_mode"), "FALSE");
  EXPECT_EQ(symbol("io96_b0/x0/xiofbradapt/xio12_1/xp2c/xmux/xctrl", "sel"), "SEL_I_BYPASS");
  EXPECT_EQ(symbol("io96_b0/x0/xiofbradapt/xio12_0/xphy_clk_mux", "sel_f"), "PHYCLKB_MIPICLK");
  EXPECT_EQ(symbol("io96_b0/x0/xiophyadaptwr_0/xmux2to1", "sel"), "SEL_I_DIN1");
  EXPECT_EQ(symbol("io96_b0/x0/xiocompblock", "rzq0_cyc2_tx_termination"),
            "RZQ0_CYC2_TX_TERMINATION_SERIES_34_OHM_CAL");
  EXPECT_TRUE(host::msg::internal_errors().empty());
}

TEST(io96b_exports, the_creator_class_is_published_whole) {
  // These tests use no fixture, so they open the plug-in themselves. dlopen on a library that is
  // already loaded returns its existing handle.
  void* const bankcfg = ::dlopen(PLUGIN_DIR "/libbankcfg.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bankcfg, nullptr);
  // Each symbol is looked up by its exact mangled name, and a non-null result means the plug-in
  // exports it.
  for (const char* symbol : {"_ZTV31TBX_IO96B_CONFIG_CREATOR_MODULE", "_ZN31TBX_IO96B_CONFIG_CREATOR_MODULEC1Ev",
                             "_ZN31TBX_IO96B_CONFIG_CREATOR_MODULE17get_atom_databaseEv"})
    EXPECT_NE(::dlsym(bankcfg, symbol), nullptr) << symbol;
}

TEST(io96_exports, the_creator_class_is_published_whole) {
  void* const bankcfg = ::dlopen(PLUGIN_DIR "/libbankcfg.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bankcfg, nullptr);
  // The ZR IO96 creator also has to export set_mpfe_tile_usage.
  for (const char* symbol : {"_ZTV33TBX_ZR_IO96_CONFIG_CREATOR_MODULE", "_ZN33TBX_ZR_IO96_CONFIG_CREATOR_MODULEC1Ev",
                             "_ZN33TBX_ZR_IO96_CONFIG_CREATOR_MODULE17get_atom_databaseEv",
                             "_ZN33TBX_ZR_IO96_CONFIG_CREATOR_MODULE19set_mpfe_tile_usageEv"})
    EXPECT_NE(::dlsym(bankcfg, symbol), nullptr) << symbol;
}

}  // namespace
