// The ZR IO96 config creator: records and MPFE banks, serial data, clock selects, port-map
// drivers and dispatcher, IO buffer and pseudo-differential output maps, and the RPI map.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_route.h"
#include "host/netlist/a2c.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/cfg.h"
#include "zr_io96_fixture.h"
#include "zr_map_steps.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;
using access = tbx_ioss_zr_io96_creator_access;

// Port map types for the map calls below. The top-level maps of buffers and pseudo-differential
// outputs take k_top, and the input buffer's top-level map raises an internal error when handed
// k_timing. The dispatcher fixture passes the same two values as 0 and 1.
constexpr TBX_PORT_MAP_TYPE_ENUM k_timing{0};
constexpr TBX_PORT_MAP_TYPE_ENUM k_top{1};

// Adds nothing to the shared fixture. Its tests use that fixture's device d, bank element bank,
// placement site, port map db and creator, and reopen the device with open() where a row needs a
// fresh one.
class zr_creator : public test::zr_io96 {};

// ---- records and MPFE banks ---------------------------------------------------------------------

struct mpfe_case {
  const char* name;
  int base_device;  // 0: none, the device is looked up itself
  // Name of the element expected to carry MPFE_RELATION ABOVE_TILEAB; null when no element should.
  const char* ab_bank;
  // Likewise for ABOVE_TILEC; null when no element should carry it.
  const char* c_bank;
};
// Lets gtest print a failing row by its name rather than as the raw bytes of the struct.
void PrintTo(const mpfe_case& c, std::ostream* os) { *os << c.name; }

class zr_mpfe_banks : public test::zr_io96, public ::testing::WithParamInterface<mpfe_case> {};

TEST_P(zr_mpfe_banks, the_banks_above_the_memory_controller_tiles_are_marked) {
  const mpfe_case& c = GetParam();
  // Reopens the fixture's device for this row; a row of 0 builds it without a base device.
  open(c.base_device);
  // The part must be registered under the base device number for the creator to find it. The 0 row
  // registers none, so the lookup falls back to the device itself, and that row expects no marks.
  if (c.base_device != 0) host::dev::add_part(host::dev::part(c.base_device, 52));
  // Adds zrio96fs_wr elements at columns 0, 1, 3, 4 and 5. Column 2 is left out because the
  // fixture's bank pio_1_2 is already in the tree, which makes the six elements the assertion
  // below counts.
  for (int column = 0; column <= 5; ++column)
    if (column != 2) d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", ("pio_1_" + std::to_string(column)).c_str());
  // An element of the lt kind; the count of six shows that this creator makes no record for it.
  d->chip_model().add(d->chip_model().root(), "zrio96fs_lt_wr", "pio_2_3");
  // Serial data must be set up before create_configs, because that is where the creator reads the
  // base device and picks the MPFE banks the records are marked from.
  creator.initialize_serial_data(nullptr);
  TBX_CFG_DB db_records;
  // Every element of the tree is offered. Only those of the creator's block type produce a record,
  // keyed by element name.
  for (int element = 0; element < d->model()->get_tree().size(); ++element)
    creator.create_configs(d->model(), element, &db_records);
  ASSERT_EQ(db_records.size(), 6u);  // one per zrio96fs_wr element
  for (const KSYM name : db_records.names()) {
    const TBX_CONFIG* record = db_records.get_config(name);
    // Each record's UID property repeats the key it is stored under.
    EXPECT_EQ(record->properties().get_symbol(bcm("UID")), name);
    const KSYM relation = record->properties().get_symbol(bcm("MPFE_RELATION"));
    // Worked example for row b340: pio_1_5 expects ABOVE_TILEAB and pio_1_4 expects ABOVE_TILEC.
    // pio_1_0 to pio_1_3 expect no property at all, read back as an empty KSYM.
    const KSYM expected = c.ab_bank && name == bcm(c.ab_bank)  ? bcm("ABOVE_TILEAB")
                          : c.c_bank && name == bcm(c.c_bank) ? bcm("ABOVE_TILEC")
                                                               : KSYM();
    EXPECT_EQ(relation, expected) << name.cname();
  }
}

// Base devices 340 and 341 mark pio_1_5 and pio_1_4; 432, 433, 599 and 618 mark pio_1_3 and
// pio_1_2. 490 marks pio_1_2 and pio_1_1, and 509 marks pio_1_1 and pio_1_0. 590, an unlisted
// number and a device without base device mark nothing. The last argument names each generated
// test after its row.
INSTANTIATE_TEST_SUITE_P(
    base_devices, zr_mpfe_banks,
    ::testing::Values(mpfe_case{"b340", 340, "pio_1_5", "pio_1_4"}, mpfe_case{"b341", 341, "pio_1_5", "pio_1_4"},
                      mpfe_case{"b432", 432, "pio_1_3", "pio_1_2"}, mpfe_case{"b433", 433, "pio_1_3", "pio_1_2"},
                      mpfe_case{"b599", 599, "pio_1_3", "pio_1_2"}, mpfe_case{"b618", 618, "pio_1_3", "pio_1_2"},
                      mpfe_case{"b490", 490, "pio_1_2", "pio_1_1"}, mpfe_case{"b509", 509, "pio_1_1", "pio_1_0"},
                      mpfe_case{"b590", 590, nullptr, nullptr}, mpfe_case{"other", 777, nullptr, nullptr},
                      mpfe_case{"no_base_device", 0, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(zr_creator, a_device_without_base_device_is_looked_up_by_its_own_number) {
  // The fixture's device is replaced by one numbered 509 that has no base device; its part, with
  // I/O tile 1, is registered before the device is built.
  d.reset();
  host::dev::add_part(host::dev::part(509, 52).with_io_tiles({1}));
  d = std::make_unique<host::sample_device>(509, 52);
  d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_1");
  creator.initialize_serial_data(nullptr);
  // With no base device set, initialize_serial_data looks up 509 itself, which the table gives
  // banks for, so MPFE usage is turned on.
  EXPECT_TRUE(access::mpfe_usage_enabled(creator));
  TBX_CFG_DB records;
  // Offers element index 1 and reads back the pio_1_1 record. Number 509 marks pio_1_1
  // ABOVE_TILEAB, as in the parameterised table.
  creator.create_configs(d->model(), 1, &records);
  EXPECT_EQ(records.get_config(bcm("pio_1_1"))->properties().get_symbol(bcm("MPFE_RELATION")), bcm("ABOVE_TILEAB"));
}

// A creator keeps its MPFE banks from one run to the next: base device 590 turns them off,
// a device of no row leaves them as the last row set them.
TEST_F(zr_creator, a_later_run_on_base_device_590_drops_the_mpfe_banks_and_an_unlisted_device_keeps_them) {
  // Row 590 expects the relation to be gone. Row 777, a number no table row lists, expects what
  // the first run set.
  const struct {
    int base_device;
    const char* relation;  // of pio_1_2, above tile AB on base device 490
  } cases[] = {{590, nullptr}, {777, "ABOVE_TILEAB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_device);
    // The first run on the fixture's base device marks pio_1_2 ABOVE_TILEAB. cleanup_serial_data
    // does not reset the banks, which is what the second run relies on.
    open(k_base_device);
    TBX_ZR_IO96_CONFIG_CREATOR_MODULE banks{bcm("zrio96fs_wr")};
    banks.initialize_serial_data(nullptr);
    banks.cleanup_serial_data();
    // The second run reads the base device again. 590 clears the banks, while 777 matches no case
    // and leaves them as the first run set them.
    open(c.base_device);
    host::dev::add_part(host::dev::part(c.base_device, 52));
    banks.initialize_serial_data(nullptr);
    TBX_CFG_DB records;
    // bank is the fixture's pio_1_2 element, the one record read back.
    banks.create_configs(d->model(), bank, &records);
    const TBX_CONFIG* record = records.get_config(bcm("pio_1_2"));
    // ASSERT rather than EXPECT, because the next line dereferences the record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->properties().get_symbol(bcm("MPFE_RELATION")), c.relation ? bcm(c.relation) : KSYM());
  }
}

TEST_F(zr_creator, serial_data_is_made_once_per_run) {
  // The setting is read inside initialize_serial_data, and its value lands in the global
  // rpi_hack_enabled.
  host::cfg::set("tbx_enable_pa_dprio_clk_rpi_hack", "on");
  creator.initialize_serial_data(nullptr);
  // A second call without cleanup changes nothing: the setting is not read again and the generic
  // initialisation is not called again.
  creator.initialize_serial_data(nullptr);
  EXPECT_EQ(host::cfg::read_count("tbx_enable_pa_dprio_clk_rpi_hack"), 1);
  EXPECT_TRUE(rpi_hack_enabled);
  // The single generic call names the database ioss and asks for thirteen basic types.
  EXPECT_THAT(host::tbx_generic::calls(), ElementsAre("initialize_serial_data(ioss, 13 types)"));
  EXPECT_EQ(creator.get_atom_database().name(), "ioss");
  EXPECT_EQ(creator.get_atom_database().types().count(KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "IO_SERDES_DPA")), 1u);
  // Cleanup empties the atom database but leaves the MPFE banks as they were.
  creator.cleanup_serial_data();
  EXPECT_TRUE(creator.get_atom_database().empty());
  EXPECT_TRUE(access::mpfe_usage_enabled(creator));  // kept
  // With the setting removed, the next run reads it a second time, clears rpi_hack_enabled and
  // calls the generic initialisation again.
  host::cfg::unset("tbx_enable_pa_dprio_clk_rpi_hack");
  creator.initialize_serial_data(nullptr);
  EXPECT_EQ(host::cfg::read_count("tbx_enable_pa_dprio_clk_rpi_hack"), 2);
  EXPECT_FALSE(rpi_hack_enabled);
  EXPECT_EQ(host::tbx_generic::calls().size(), 2u);
}

TEST_F(zr_creator, serial_data_asks_for_the_thirteen_basic_types) {
  creator.initialize_serial_data(nullptr);
  std::vector<std::string> types;
  for (const KSYM type : creator.get_atom_database().types()) types.push_back(type.cname());
  // The test fixes which thirteen types are asked for, not the order they come back in.
  EXPECT_THAT(types, ::testing::UnorderedElementsAre("IO48_PHYCLK", "IOPLL", "IO_12_LANE", "REFCLK_INPUT", "TILE_CTRL",
                                                     "IO_IBUF", "IO_OBUF", "IO_PAD", "UFI", "ESRAM", "TERMINATION",
                                                     "CPA", "IO_SERDES_DPA"));
}

TEST_F(zr_creator, serial_data_without_an_atom_database_is_an_internal_error_and_can_be_retried) {
  // The stub makes the next generic initialisation leave the database uninitialised. The creator
  // reports this as an internal error of module TBX_IOSS.
  host::tbx_generic::fail_next_initialize();
  const auto e = expect_internal_error([&] { creator.initialize_serial_data(nullptr); });
  EXPECT_EQ(e.text, "this->is_initialized()");
  EXPECT_EQ(e.module, "TBX_IOSS");
  // The failed run is not counted as done: calling again reaches the generic initialisation once
  // more, making two calls.
  creator.initialize_serial_data(nullptr);
  EXPECT_EQ(host::tbx_generic::calls().size(), 2u);
}

TEST_F(zr_creator, construction_defaults_and_the_unsupported_overload) {
  const TBX_ZR_IO96_CONFIG_CREATOR_MODULE by_default;
  // A creator built without a block type uses io48tilelvds.
  EXPECT_EQ(access::block_type(by_default), bcm("io48tilelvds"));
  EXPECT_FALSE(creator.run_on_empty_blocks());
  // The overload that takes no element index is not supported and raises UNIMPLEMENTED.
  const auto e = expect_internal_error([&] { creator.create_configs(nullptr, nullptr); });
  EXPECT_EQ(e.text, "UNIMPLEMENTED");
}

TEST_F(zr_creator, only_a_promoted_relation_is_above_a_used_memory_controller) {
  // A record of the bank with no atoms; only its MPFE_RELATION property matters here.
  const auto record = record_of({});
  const struct {
    const char* value;
    bool above;
  } cases[] = {{nullptr, false}, {"ABOVE_TILEAB", false}, {"ABOVE_TILEC", false},
               {"ABOVE_USED_TILEAB", true}, {"ABOVE_USED_TILEC", true}};
  // Rows run in order on the same record. The first leaves it without the property and each later
  // row overwrites it. Of these values, only the two ABOVE_USED_ ones count as above a used
  // controller.
  for (const auto& c : cases) {
    if (c.value) record->set_property(bcm("MPFE_RELATION"), bcm(c.value));
    EXPECT_EQ(access::is_above_used_mpfe(creator, record.get(), d->chip()), c.above) << (c.value ? c.value : "none");
  }
  // The check logs nothing while tbx_ioss_io96_verbose_debug is off. The last row left
  // ABOVE_USED_TILEC on the record, so the verbose line ends in 1.
  EXPECT_THAT(debug_texts(), IsEmpty());
  tbx_ioss_io96_verbose_debug = true;
  access::is_above_used_mpfe(creator, record.get(), d->chip());
  EXPECT_THAT(debug_texts(), ElementsAre("MPFE_CHECK: Instance pio_1_2 :  Above Used MPFE : 1"));
}

// ---- populate: clock selects ----------------------------------------------------------------------

// The bank's core interface with its clock multiplexers, and core clocks that reach the
// bank's ports through top-level ports.
class zr_populate : public test::zr_io96 {
 protected:
  // Builds the bank's clock-multiplexer subtree on top of the shared fixture.
  void SetUp() override {
    zr_io96::SetUp();
    hierarchy();
  }
  // Kept apart from SetUp so tests that reopen the device can rebuild it. fifo_ptr_p0/xclkmux_tile
  // gets three PLL-side multiplexers and fifo_ptr_p1/xclkmux_tile gets xclkmux_lane2_. No slave
  // clock multiplexer is made, which the missing-multiplexer test depends on.
  void hierarchy() {
    const int core = sub(bank, {"x0", "zrio96core_intf_fs_inst"});
    p0 = sub(core, {"fifo_ptr_p0"});
    const int tile0 = sub(p0, {"xclkmux_tile"});
    coreclk_mux = sub(tile0, {"xclkmux_pll_coreclkin"});
    fbclk_mux = sub(tile0, {"xclkmux_pll_fbclk_in"});
    pwy_mux = sub(tile0, {"xclkmux_core_pwy_clk"});
    lane_mux = sub(sub(core, {"fifo_ptr_p1", "xclkmux_tile"}), {"xclkmux_lane2_"});
  }
  // A top-level port named `top` reaches the port through the core-interface element `intf`.
  int feed(int port_type, const char* top, const char* intf) {
    // The path runs top-level port, wire, an element of kind 2997 named intf, then the site's
    // input of type port_type, whose gid is returned. The index in top's brackets is what the
    // select takes: clk[5] gives SEL_CLK5.
    const int port = r().in(site, port_type);
    r().path({r().top(top), r().wire(), r().element(2997, intf), port});
    return port;
  }
  // Walks the record's hierarchy by child names.
  const TBX_CONFIG* at(const TBX_CONFIG& record, std::initializer_list<const char*> path) {
    return record.get_descendant(std::vector<std::string>(path.begin(), path.end()));
  }
  // Unset properties read back as an empty KSYM, which the tests compare against for a select that
  // was not written.
  static KSYM property(const TBX_CONFIG* c, const char* key) { return c->properties().get_symbol(bcm(key)); }
  // Element indices of the subtree, filled in by hierarchy().
  int p0 = -1, coreclk_mux = -1, fbclk_mux = -1, pwy_mux = -1, lane_mux = -1;
};

struct populate_case {
  const char* name;
  const char* kind;
  int role;  // -1: none
  // Type of the site input that the top-level clock reaches.
  int port;
  // Core-interface element the clock passes through; its name decides which multiplexer is
  // written.
  const char* element;
  const char* mux;  // the multiplexer that gets SEL_CLK5; null for none
};
void PrintTo(const populate_case& c, std::ostream* os) { *os << c.name; }

class zr_populate_rows : public zr_populate, public ::testing::WithParamInterface<populate_case> {};

// Each kind of atom sets the multiplexer of the port its row names.
TEST_P(zr_populate_rows, each_kind_selects_the_clock_of_its_port) {
  const populate_case& c = GetParam();
  // Trait 58 is added to the part for the IOSSM row; without it an IOSSM writes no select, as
  // an_iossm_writes_only_with_trait_58 shows.
  host::dev::add_part(host::dev::part(k_base_device, 52).with_traits({58}));
  // Every row is fed from clk[5], so a written select is always SEL_CLK5.
  feed(c.port, "clk[5]", c.element);
  CDB_ATOM_NODE* a = atom("a", c.kind);
  if (c.role >= 0) a->set_register_role(c.role);
  driven(a, c.port);
  auto record = record_of({a});
  // populate_config writes the a_clksel properties into the record's multiplexer children.
  creator.populate_config(record.get(), nullptr, d->model());
  const TBX_CONFIG* tile0 = at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0", "xclkmux_tile"});
  // All three multiplexers are checked, so a row also fails when its select lands on the wrong
  // one.
  for (const char* mux : {"xclkmux_pll_coreclkin", "xclkmux_pll_fbclk_in", "xclkmux_core_pwy_clk"})
    EXPECT_EQ(property(tile0->get_child(bcm(mux)), "a_clksel"), c.mux && std::strcmp(c.mux, mux) == 0 ? bcm("SEL_CLK5") : KSYM())
        << mux;
}

// A flip-flop with register role 397 selects; one without a role does not. DDIO inputs and outputs
// pick the fbclk and core_pwy multiplexers through their element. IOPLL ports 14261, 14267 and 469
// select coreclkin, fbclk_in and core_pwy_clk. An HMC selects nothing.
INSTANTIATE_TEST_SUITE_P(
    rows, zr_populate_rows,
    ::testing::Values(
        populate_case{"periphery_flip_flop", "FF", 397, 7, "io48top_s42_19_0__core_to_iopll__coreclkin",
                      "xclkmux_pll_coreclkin"},
        populate_case{"core_flip_flop", "FF", -1, 7, "io48top_s42_19_0__core_to_iopll__coreclkin", nullptr},
        populate_case{"ddio_in", "DDIO_IN", -1, 7, "io48top_s42_19_0__core_to_iopll__fbclk_in", "xclkmux_pll_fbclk_in"},
        populate_case{"ddio_out", "DDIO_OUT", -1, 7, "io48top_s42_19_0__core_to_iopll__core_pwy_clk",
                      "xclkmux_core_pwy_clk"},
        populate_case{"iopll_core_clock", "IOPLL", -1, 14261, "io48top_s42_19_0__core_to_iopll__coreclkin",
                      "xclkmux_pll_coreclkin"},
        populate_case{"iopll_feedback_clock", "IOPLL", -1, 14267, "io48top_s42_19_0__core_to_iopll__fbclk_in",
                      "xclkmux_pll_fbclk_in"},
        populate_case{"iopll_reconfiguration_clock", "IOPLL", -1, 469, "io48top_s42_19_0__core_to_iopll__core_pwy_clk",
                      "xclkmux_core_pwy_clk"},
        populate_case{"iossm_with_trait_58", "IOSSM", -1, 14317, "io48top_s42_19_0__core_to_iopll__coreclkin",
                      "xclkmux_pll_coreclkin"},
        populate_case{"other_kind", "HMC", -1, 7, "io48top_s42_19_0__core_to_iopll__coreclkin", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The CPA select of a CPA comes from its port 727, that of a tile controller from 14543.
TEST_F(zr_populate, cpa_and_tile_controller_selects_come_from_their_own_ports) {
  // The location has one input with no route to it. An unrouted source counts as index 0, so a
  // written key holds CORECLK_SELF.
  const struct {
    const char* kind;
    int port;  // the only port the atom's location has
    bool written;
  } cases[] = {{"CPA", 727, true}, {"TILE_CTRL", 14543, true}, {"TILE_CTRL", 727, false}, {"CPA", 14543, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.port));
    // Each row reopens the device and rebuilds the subtree, so the previous row's port is gone.
    open(k_base_device);
    hierarchy();
    r().in(site, c.port);
    // BOT in the location goes with the a_rb_bot key read below; a CPA at a TOP location writes
    // a_rb_top instead, as a later test shows.
    auto record = record_of({atom("a", c.kind, "X1__IO48TILE_BOT__A")});
    creator.populate_config(record.get(), nullptr, d->model());
    // A CPA with only port 14543, or a tile controller with only 727, writes nothing, because each
    // kind reads its own port.
    EXPECT_EQ(property(at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0"}), "a_rb_bot_cpa_core_clk_in_sel"),
              c.written ? bcm("BOT_CPA_CORE_CLK_IN_SEL_CORECLK_SELF") : KSYM());
  }
}

TEST_F(zr_populate, an_empty_record_gets_no_walker_and_no_property) {
  const auto record = record_of({});
  // With no atoms, populate_config returns before creating a BLC walker; a record with atoms gets
  // one, as the IOPLL select test checks.
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(record->get_blc_walker(), nullptr);
}

TEST_F(zr_populate, a_record_without_its_netlist_view_is_an_internal_error) {
  auto record = record_of({atom("cpa", "CPA")});
  // Dropping the netlist view trips the first check.
  record->set_netlist(nullptr);
  EXPECT_EQ(expect_internal_error([&] { creator.populate_config(record.get(), nullptr, d->model()); }).text,
            "atom_netlist != NULL");
  // A record made directly rather than through record_of holds an atom but no bridge, which trips
  // the second check.
  auto bare = std::make_unique<TBX_CONFIG>(bcm("zrio96fs_wr"), bcm("zrio96fs_wr"), d->model());
  bare->add_atom(1);
  EXPECT_EQ(expect_internal_error([&] { creator.populate_config(bare.get(), nullptr, d->model()); }).text,
            "bridge != NULL");
}

TEST_F(zr_populate, iopll_clock_selects_follow_the_index_of_the_top_level_source) {
  // Two top-level ports with different indices: 3 gives SEL_CLK3, and 31, the top of the range,
  // gives SEL_CLK31.
  feed(14261, "core_clk_a[3]", "io48top_s42_19_0__core_to_iopll__coreclkin");
  feed(14267, "core_clk_b[31]", "io48top_s42_19_0__core_to_iopll__fbclk_in");
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  // Only input 14261 is connected in the netlist, yet the fbclk select is still written. The
  // site's 14267 port reached from core_clk_b[31] is enough.
  driven(pll, 14261);
  auto record = record_of({pll});
  creator.populate_config(record.get(), nullptr, d->model());
  // A record with atoms gets a BLC walker from populate_config.
  EXPECT_NE(record->get_blc_walker(), nullptr);
  const TBX_CONFIG* mux_path = at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0", "xclkmux_tile"});
  EXPECT_EQ(property(mux_path->get_child(bcm("xclkmux_pll_coreclkin")), "a_clksel"), bcm("SEL_CLK3"));
  EXPECT_EQ(property(mux_path->get_child(bcm("xclkmux_pll_fbclk_in")), "a_clksel"), bcm("SEL_CLK31"));
  EXPECT_EQ(property(mux_path->get_child(bcm("xclkmux_core_pwy_clk")), "a_clksel"), KSYM());  // no 469 port
}

TEST_F(zr_populate, a_tied_off_core_clock_outside_the_tile_top_gets_no_select) {
  feed(14261, "core_clk_a[3]", "io48top_s42_19_0__core_to_iopll__coreclkin");
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  // The PLL's 14261 input is tied off rather than driven.
  host::netlist_builder::input(pll, 14261)->tie_to_constant(false);
  auto record = record_of({pll});
  creator.populate_config(record.get(), nullptr, d->model());
  const TBX_CONFIG* mux = at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0", "xclkmux_tile",
                                       "xclkmux_pll_coreclkin"});
  EXPECT_EQ(property(mux, "a_clksel"), KSYM());
  // In the tile top the select is written all the same.
  d->route().place_info().place_block(site, 1, 2);
  d->route().place_info().add_sub_block(site, 1393, "ZRIO48TILE_TOP");
  // populate_config runs again on the same record and now writes the select it skipped before.
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(property(mux, "a_clksel"), bcm("SEL_CLK3"));
}

TEST_F(zr_populate, a_clock_without_core_interface_is_an_internal_error) {
  const int port = r().in(site, 7);
  // The top-level port reaches the input directly, with no core-interface element on the path.
  r().path({r().top("clk[1]"), port});
  CDB_ATOM_NODE* ddio = atom("ddio", "DDIO_IN");
  auto record = record_of({ddio});
  EXPECT_EQ(expect_internal_error([&] { creator.populate_config(record.get(), nullptr, d->model()); }).text,
            "Could not get the gid for DEV_ELEMENT_IO96CORE_INTF_FS_RE");
}

TEST_F(zr_populate, a_missing_multiplexer_is_skipped_with_a_debug_line) {
  feed(7, "clk[1]", "f2c_slave0_clk");  // x0/zrio96core_intf_fs_inst/xclkmux_slave0_clk is not in the bank
  CDB_ATOM_NODE* ff = atom("ff", "FF");
  // Register role 396, like 397, makes the flip-flop look up its multiplexer.
  ff->set_register_role(396);
  auto record = record_of({ff});
  creator.populate_config(record.get(), nullptr, d->model());
  // The missing subtree is reported against the bank, and populate_config carries on instead of
  // raising an error.
  EXPECT_THAT(debug_texts(), ElementsAre("No configuration at 'x0/zrio96core_intf_fs_inst/xclkmux_slave0_clk' below "
                                         "pio_1_2; its pins are skipped"));
}

TEST_F(zr_populate, cpa_select_is_other_for_a_routed_source_with_a_nonzero_index) {
  const int port = r().in(site, 727);
  // cpa_clk[2] reaches the CPA's port 727 in the route graph but is not yet routed.
  const int top = r().top("cpa_clk[2]");
  r().path({top, port});
  CDB_ATOM_NODE* cpa = atom("cpa", "CPA", "X1__IO48TILE_TOP__CPA");
  // The tile controller has no 14543 port at the site, so the bottom key stays unwritten.
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL", "X1__IO48TILE_BOT__TILE");
  auto record = record_of({cpa, tile});
  const TBX_CONFIG* fifo = at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0"});
  creator.populate_config(record.get(), nullptr, d->model());
  // Not routed: index 0. The tile controller has no port at all.
  EXPECT_EQ(property(fifo, "a_rb_top_cpa_core_clk_in_sel"), bcm("TOP_CPA_CORE_CLK_IN_SEL_CORECLK_SELF"));
  EXPECT_EQ(property(fifo, "a_rb_bot_cpa_core_clk_in_sel"), KSYM());
  // Routes the path: a routing tree with the top-level port as root and the CPA port as child, a
  // cache mapping the port's gid to its tree id, and a graph edge between them. The source is now
  // routed from index 2, and a nonzero index gives CORECLK_OTHER.
  CDB_RE_ROUTING& routing = d->routing();
  const int e_top = routing.add_root(dygr_mark_element_id(top));
  host::tbx::install_re_to_tree_id_cache(true)->add(port, routing.add_child(e_top, dygr_mark_element_id(port)));
  d->route().set_edge_graph(top, port, 1);
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(property(fifo, "a_rb_top_cpa_core_clk_in_sel"), bcm("TOP_CPA_CORE_CLK_IN_SEL_CORECLK_OTHER"));
}

// The bottom key takes the same rule: a tile controller's clock routed from index 1.
TEST_F(zr_populate, a_bottom_cpa_select_is_other_for_a_routed_source_with_a_nonzero_index) {
  // routed() makes tile_clk[1] the routed source of the tile controller's 14543 port. Index 1 is
  // nonzero, so the select is OTHER.
  routed(r().top("tile_clk[1]"), r().in(site, 14543));
  auto record = record_of({atom("tile", "TILE_CTRL", "X1__IO48TILE_BOT__TILE")});
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(property(at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0"}), "a_rb_bot_cpa_core_clk_in_sel"),
            bcm("BOT_CPA_CORE_CLK_IN_SEL_CORECLK_OTHER"));
}

// A clock's routed source comes before the route graph's; a clock that reaches no
// top-level port at all selects nothing and asks for no multiplexer.
TEST_F(zr_populate, a_clock_takes_its_routed_source_first_and_without_any_selects_nothing) {
  const int port = feed(14261, "core_clk_a[3]", "io48top_s42_19_0__core_to_iopll__coreclkin");
  // core_clk_b[6] is the routed source of the same port, while the route graph leads to
  // core_clk_a[3]. The select is SEL_CLK6.
  routed(r().top("core_clk_b[6]"), port);
  // A 14267 port with no path from any top-level port.
  r().in(site, 14267);
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  driven(pll, 14261);
  auto record = record_of({pll});
  creator.populate_config(record.get(), nullptr, d->model());
  const TBX_CONFIG* tile0 = at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0", "xclkmux_tile"});
  EXPECT_EQ(property(tile0->get_child(bcm("xclkmux_pll_coreclkin")), "a_clksel"), bcm("SEL_CLK6"));
  EXPECT_EQ(property(tile0->get_child(bcm("xclkmux_pll_fbclk_in")), "a_clksel"), KSYM());
}

// Of two top-level ports that reach an unrouted clock, the select takes the first in gid
// order, not the first the route graph lists.
TEST_F(zr_populate, of_two_top_level_sources_the_first_in_gid_order_selects) {
  const int first = r().top("core_clk_a[3]");
  const int second = r().top("core_clk_b[7]");
  const int intf = r().element(2997, "io48top_s42_19_0__core_to_iopll__coreclkin");
  // The path from the later port is added first, so graph order and gid order disagree.
  // core_clk_a[3], the first in gid order, gives SEL_CLK3.
  r().path({second, intf});
  r().path({first, intf});
  r().path({intf, r().in(site, 14261)});
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  driven(pll, 14261);
  auto record = record_of({pll});
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(property(at(*record, {"x0", "zrio96core_intf_fs_inst", "fifo_ptr_p0", "xclkmux_tile", "xclkmux_pll_coreclkin"}),
                     "a_clksel"),
            bcm("SEL_CLK3"));
}

TEST_F(zr_populate, an_iossm_writes_only_with_trait_58) {
  feed(14317, "slave_clk[4]", "f2c_slave0_clk");
  CDB_ATOM_NODE* iossm = atom("iossm", "IOSSM");
  auto record = record_of({iossm});
  // The bank lacks the slave clock multiplexer, so any lookup would log a debug line. The empty
  // log shows the IOSSM is not looked at while the part has no trait 58.
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_THAT(debug_texts(), IsEmpty());  // no trait 58: not even looked at
}

TEST_F(zr_populate, multiplexer_paths_of_core_interface_elements) {
  const struct {
    const char* element;
    const char* path;
  } cases[] = {
      {"io48top_s42_19_0__core_to_iopll__coreclkin",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p0/xclkmux_tile/xclkmux_pll_coreclkin"},
      {"io48bot_s42_19_0__core_to_iopll__core_pwy_clk",
       "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_core_pwy_clk"},
      {"fbrpll_core_pwy_clk", "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_fbrpll_clk"},
      {"f2c_slave0_clk", "x0/zrio96core_intf_fs_inst/xclkmux_slave0_clk"},
      {"io48bot_lane2_x__core_to_io12lane__phy_clk_0", "x0/zrio96core_intf_fs_inst/fifo_ptr_p1/xclkmux_tile/xclkmux_lane2_phy_clk_0"},
      {"io48top_s1__x_clk_y", "x0/zrio96core_intf_fs_inst/fifo_ptr_p0/xclkmux_tile/xclkmux_x_clk_y"},
      {"other", "x0/zrio96core_intf_fs_inst/"},
  };
  // Examples: io48top_..._coreclkin goes to fifo_ptr_p0/xclkmux_tile/xclkmux_pll_coreclkin,
  // io48bot_..._core_pwy_clk to the same tile under fifo_ptr_p1, and the lane2 name to
  // xclkmux_lane2_phy_clk_0. f2c_slave0_clk sits beside the FIFO pointers. An unmatched name
  // leaves only the core-interface prefix with its trailing slash.
  for (const auto& c : cases)
    EXPECT_EQ(tbx_ioss_clock_mux_path(r().element(2997, c.element)), c.path) << c.element;
}

// A clock that comes through a core-interface element sets the select of that element's
// multiplexer and of no other.
TEST_F(zr_populate, each_core_interface_element_selects_its_own_multiplexer) {
  // fbrpll_fbclk_in and fbrpll_core_pwy_clk share the multiplexer name xclkmux_fbrpll_clk, but
  // under fifo_ptr_p0 and fifo_ptr_p1.
  const struct {
    const char* element;
    const char* fifo;  // null: the slave clock's multiplexer beside the FIFO pointers
    const char* mux;
  } cases[] = {
      {"io48top_s42_19_0__core_to_iopll__coreclkin", "fifo_ptr_p0", "xclkmux_pll_coreclkin"},
      {"io48top_s42_19_0__core_to_iopll__fbclk_in", "fifo_ptr_p0", "xclkmux_pll_fbclk_in"},
      {"io48top_s42_19_0__core_to_iopll__core_pwy_clk", "fifo_ptr_p0", "xclkmux_core_pwy_clk"},
      {"io48bot_s42_19_0__core_to_iopll__coreclkin", "fifo_ptr_p1", "xclkmux_pll_coreclkin"},
      {"io48bot_s42_19_0__core_to_iopll__fbclk_in", "fifo_ptr_p1", "xclkmux_pll_fbclk_in"},
      {"io48bot_s42_19_0__core_to_iopll__core_pwy_clk", "fifo_ptr_p1", "xclkmux_core_pwy_clk"},
      {"fbrpll_fbclk_in", "fifo_ptr_p0", "xclkmux_fbrpll_clk"},
      {"fbrpll_core_pwy_clk", "fifo_ptr_p1", "xclkmux_fbrpll_clk"},
      {"f2c_slave0_clk", nullptr, "xclkmux_slave0_clk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // A fresh device with the fixture's full bank, so every multiplexer checked below exists.
    open(k_base_device);
    full_bank();
    // clk[9] feeds every row, so the hit is the one multiplexer holding SEL_CLK9.
    feed(7, "clk[9]", c.element);
    CDB_ATOM_NODE* ff = atom("ff", "FF");
    ff->set_register_role(396);
    auto record = record_of({ff});
    creator.populate_config(record.get(), nullptr, d->model());
    std::vector<std::string> selected;
    const TBX_CONFIG* intf = at(*record, {"x0", "zrio96core_intf_fs_inst"});
    // Scans all eight FIFO-pointer multiplexers and the slave one; exactly one match is expected.
    for (const char* fifo : {"fifo_ptr_p0", "fifo_ptr_p1"})
      for (const char* mux : {"xclkmux_pll_coreclkin", "xclkmux_pll_fbclk_in", "xclkmux_core_pwy_clk", "xclkmux_fbrpll_clk"})
        if (property(intf->get_descendant({fifo, "xclkmux_tile", mux}), "a_clksel") == bcm("SEL_CLK9"))
          selected.push_back(std::string(fifo) + "/" + mux);
    if (property(intf->get_child(bcm("xclkmux_slave0_clk")), "a_clksel") == bcm("SEL_CLK9"))
      selected.push_back("xclkmux_slave0_clk");
    EXPECT_THAT(selected, ElementsAre(c.fifo ? std::string(c.fifo) + "/" + c.mux : std::string(c.mux)));
  }
}

TEST_F(zr_populate, bracketed_indices_run_from_0_to_31) {
  // The index is the number in the first brackets, so 'a[31]_b[4]' gives 31.
  EXPECT_EQ(tbx_ioss_route_element_index(r().element(7, "a[0]")), 0);
  EXPECT_EQ(tbx_ioss_route_element_index(r().element(7, "a[31]_b[4]")), 31);
  // A value of 32, a name without brackets and a number too large for an int all raise the same
  // error, whose text quotes the element name.
  for (const char* bad : {"a[32]", "a", "a[99999999999999999999]"}) {
    const int gid = r().element(7, bad);
    EXPECT_EQ(expect_internal_error([&] { tbx_ioss_route_element_index(gid); }).text,
              std::string("Top level port map:") + bad + " index [] is not in the range range 0 to 31");
  }
  // The select symbol covers the same 0 to 31 range.
  EXPECT_EQ(tbx_ioss_sel_clk_symbol(31), bcm("SEL_CLK31"));
  EXPECT_EQ(expect_internal_error([] { tbx_ioss_sel_clk_symbol(32); }).text,
            "Not able to retrive bcm symbol for a_clk_sel. Index:32 not in the range 0 to 31");
}

TEST_F(zr_populate, tile_top_and_fabric_pll_sites) {
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  // No block is placed yet, so the PLL is not in the tile top.
  EXPECT_FALSE(tbx_ioss_in_io48tile_top(pll));
  DYGR_PLACE_BLOCK& block = d->route().place_info().place_block(site, 1, 2);
  d->route().place_info().add_sub_block(site, 1393, "zrio48tile_top");
  // The sub-block name is matched in exact case, so the lower-case one does not count.
  EXPECT_FALSE(tbx_ioss_in_io48tile_top(pll));  // exact case
  d->route().place_info().add_sub_block(site, 1393, "ZRIO48TILE_TOP");
  EXPECT_TRUE(tbx_ioss_in_io48tile_top(pll));
  // Setting the block's base physical implementation to 601 makes the location count as
  // implementation 601. It also takes the location out of the tile top, even with the sub-block
  // present.
  block.phys_impl.set_base_phys_impl_enum(601);
  EXPECT_TRUE(tbx_ioss_location_is_impl_601(pll));
  EXPECT_FALSE(tbx_ioss_in_io48tile_top(pll));
}

// ---- drivers, filters and the dispatcher -----------------------------------------------------------

TEST_F(zr_creator, top_level_filters) {
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  CDB_ATOM_NODE* ufi = atom("ufi", "UFI");
  CDB_ATOM_NODE* iossm = atom("iossm", "IOSSM");
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE");
  // Sets attribute 1814, which tbx_ioss_ufi_mode reads, to 1 on the UFI; the UFI output rule needs
  // it.
  enum_attr(ufi, 1814, 1);
  // The node filter drops IOPLLs and keeps lanes.
  EXPECT_FALSE(tbx_ioss_zr_top_level_node_filter(pll));
  EXPECT_TRUE(tbx_ioss_zr_top_level_node_filter(lane));
  // loaded() connects the output to a load; 4550 passes and 4551 does not.
  EXPECT_TRUE(tbx_ioss_zr_top_level_oterm_filter_1(loaded(pll, 4550)));
  EXPECT_FALSE(tbx_ioss_zr_top_level_oterm_filter_1(loaded(pll, 4551)));
  // Port 487 passes the first output filter when loaded (see the table test), so here it fails
  // only for being unconnected.
  EXPECT_FALSE(tbx_ioss_zr_top_level_oterm_filter_1(host::netlist_builder::output(pll, 487)));  // unconnected
  EXPECT_TRUE(tbx_ioss_zr_top_level_oterm_filter_1(loaded(ufi, 4207)));
  EXPECT_TRUE(tbx_ioss_zr_top_level_oterm_filter_1(loaded(iossm, 14933)));
  EXPECT_TRUE(tbx_ioss_zr_top_level_iterm_filter_1(driven(pll, 14261)));
  EXPECT_FALSE(tbx_ioss_zr_top_level_iterm_filter_1(driven(pll, 14262)));
  // The UFI's 14561 input passes while unconnected.
  EXPECT_TRUE(tbx_ioss_zr_top_level_iterm_filter_1(host::netlist_builder::input(ufi, 14561)));  // unconnected
  EXPECT_TRUE(tbx_ioss_zr_top_level_iterm_filter_1(driven(iossm, 14321)));
  // The DPRIO clock of a PLL: filter 3 with the setting on (the default), filter 1 without.
  CDB_ATOM_ITERM* dprio = driven(pll, 469);
  EXPECT_FALSE(tbx_ioss_zr_top_level_iterm_filter_1(dprio));
  EXPECT_TRUE(tbx_ioss_zr_top_level_iterm_filter_3(dprio));
  tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off = false;
  EXPECT_TRUE(tbx_ioss_zr_top_level_iterm_filter_1(dprio));
  EXPECT_FALSE(tbx_ioss_zr_top_level_iterm_filter_3(dprio));
  EXPECT_FALSE(tbx_ioss_zr_top_level_iterm_filter_1(driven(pll, 14263)));  // without the setting, 469 only
  // A tied 14266 input fails filter 1.
  CDB_ATOM_ITERM* tied = host::netlist_builder::input(pll, 14266);
  tied->tie_to_constant(true);
  EXPECT_FALSE(tbx_ioss_zr_top_level_iterm_filter_1(tied));
  // Restores the default before the remaining filter 3 check.
  tbx_ioss_zr_io96_config_creator_assume_dprio_lcell_tie_off = true;
  // Filter 3 does not take 14267 either; among the PLL inputs tried, 469 is the one it admits.
  EXPECT_FALSE(tbx_ioss_zr_top_level_iterm_filter_3(driven(pll, 14267)));
  // A PLL output that feeds lanes and tile controllers only.
  CDB_ATOM_OTERM* clk = host::netlist_builder::output(pll, 4361);
  // The first load is a lane's port 854 at index 0, and the filter passes.
  clk->connect(host::netlist_builder::input(lane, 854));
  EXPECT_TRUE(tbx_ioss_zr_top_level_oterm_filter_2(clk));
  CDB_ATOM_OTERM* other_clk = host::netlist_builder::output(pll, 4362);
  // Another output whose load is the same lane port at index 1 fails the filter.
  other_clk->connect(host::netlist_builder::input(lane, 854, 1));
  EXPECT_FALSE(tbx_ioss_zr_top_level_oterm_filter_2(other_clk));  // the port counts too
  // Once a core atom is added as a load, the first output no longer passes.
  clk->connect(host::netlist_builder::input(core("other"), 1));
  EXPECT_FALSE(tbx_ioss_zr_top_level_oterm_filter_2(clk));
}

TEST_F(zr_creator, the_node_filter_leaves_out_seven_kinds) {
  const struct {
    const char* kind;
    bool passes;
  } cases[] = {{"IOSSM", false},       {"IOPLL", false},      {"UFI", false},     {"IO48_PHYCLK", false},
               {"CPA", false},         {"IO_SERDES_DPA", false}, {"TERMINATION", false}, {"IO_12_LANE", true},
               {"TILE_CTRL", true},    {"IO_PAD", true},      {"ESRAM", true},    {"REFCLK_INPUT", true}};
  // IOSSM, IOPLL, UFI, IO48_PHYCLK, CPA, IO_SERDES_DPA and TERMINATION fail the filter; the other
  // five kinds listed pass.
  for (const auto& c : cases)
    EXPECT_EQ(tbx_ioss_zr_top_level_node_filter(atom(std::string("n_") + c.kind, c.kind)), c.passes) << c.kind;
}

// Each rule of the first output filter on its own, with the ports beside it.
TEST_F(zr_creator, the_first_output_filter_admits_the_listed_ports_of_each_kind) {
  // Rows place the boundaries beside each admitted range. IOPLL 14846 and 14850 pass, 14845 and
  // 14851 fail. Port 15170 passes on a TERMINATION but not an IOPLL. IOSSM 14932 and 14934 pass,
  // 14931 and 14935 fail. UFI 4207 needs mode 1, and a TILE_CTRL 4361 fails where the IOPLL one
  // passes.
  const struct {
    const char* kind;
    int port;
    int ufi_mode;
    bool passes;
  } cases[] = {{"IOPLL", 4361, 0, true},        {"IOPLL", 487, 0, true},         {"IOPLL", 4656, 0, true},
               {"IOPLL", 14846, 0, true},       {"IOPLL", 14850, 0, true},       {"IOPLL", 14845, 0, false},
               {"IOPLL", 14851, 0, false},      {"IOPLL", 15170, 0, false},      {"TERMINATION", 15170, 0, true},
               {"TERMINATION", 4550, 0, false}, {"IOSSM", 14932, 0, true},       {"IOSSM", 14934, 0, true},
               {"IOSSM", 14931, 0, false},      {"IOSSM", 14935, 0, false},      {"UFI", 4207, 1, true},
               {"UFI", 4207, 0, false},         {"UFI", 4208, 1, false},         {"TILE_CTRL", 4361, 0, false}};
  // A counter keeps atom names distinct, because the netlist is not reset between rows.
  int n = 0;
  for (const auto& c : cases) {
    CDB_ATOM_NODE* a = atom("o1_" + std::to_string(n++), c.kind);
    // ufi_mode is written to attribute 1814 only when nonzero. Rows with 0 leave the attribute
    // unset, which tbx_ioss_ufi_mode reads as 0.
    if (c.ufi_mode) enum_attr(a, 1814, c.ufi_mode);
    EXPECT_EQ(tbx_ioss_zr_top_level_oterm_filter_1(loaded(a, c.port)), c.passes) << c.kind << " " << c.port;
  }
}

// The rules of the first input filter. (A tie-off has no driver and so is never connected:
// the first rule admits nothing the second does not.)
TEST_F(zr_creator, the_first_input_filter_rules_in_order) {
  // How a row wires the input: driven_input connects a driver, tied_off ties it to a constant, and
  // unconnected creates it bare.
  enum wiring { driven_input, tied_off, unconnected };
  // Rows show that 5721 and 607 pass driven and fail tied off. 14265 passes inside and outside the
  // tile top. A UFI's unconnected 14561 passes while its driven 14562 fails. A lane's 14561 fails,
  // so the UFI rule depends on the kind.
  const struct {
    const char* name;
    const char* kind;
    int port;
    wiring how;
    bool tile_top;
    bool passes;
  } cases[] = {
      {"pll_5721_driven", "IOPLL", 5721, driven_input, false, true},
      {"pll_5721_tied_off", "IOPLL", 5721, tied_off, false, false},
      {"pll_14265_driven_in_tile_top", "IOPLL", 14265, driven_input, true, true},
      {"pll_14265_driven_outside", "IOPLL", 14265, driven_input, false, true},
      {"pll_607_driven", "IOPLL", 607, driven_input, false, true},
      {"pll_14280_driven", "IOPLL", 14280, driven_input, false, true},
      {"pll_3338_driven", "IOPLL", 3338, driven_input, false, true},
      {"pll_14268_driven", "IOPLL", 14268, driven_input, false, false},
      {"pll_607_tied_off", "IOPLL", 607, tied_off, false, false},
      {"pll_607_unconnected", "IOPLL", 607, unconnected, false, false},
      {"ufi_14561_unconnected", "UFI", 14561, unconnected, false, true},
      {"ufi_14562_driven", "UFI", 14562, driven_input, false, false},
      {"iossm_14315_driven", "IOSSM", 14315, driven_input, false, true},
      {"iossm_14321_driven", "IOSSM", 14321, driven_input, false, true},
      {"iossm_14318_driven", "IOSSM", 14318, driven_input, false, false},
      {"iossm_14317_unconnected", "IOSSM", 14317, unconnected, false, false},
      {"lane_14561_driven", "IO_12_LANE", 14561, driven_input, false, false},
  };
  for (const auto& c : cases) {
    // Reopening per row keeps one row's tile-top placement out of the next row.
    open(k_base_device);
    if (c.tile_top) {
      d->route().place_info().place_block(site, 1, 2);
      d->route().place_info().add_sub_block(site, 1393, "ZRIO48TILE_TOP");
    }
    CDB_ATOM_NODE* a = atom("a", c.kind);
    CDB_ATOM_ITERM* term = c.how == driven_input ? driven(a, c.port) : host::netlist_builder::input(a, c.port);
    if (c.how == tied_off) term->tie_to_constant(true);
    EXPECT_EQ(tbx_ioss_zr_top_level_iterm_filter_1(term), c.passes) << c.name;
  }
}

// Each excluded driver on its own, beside a port of the same kind that is a source.
TEST_F(zr_creator, timing_sources_exclude_each_listed_driver) {
  // Rows pair each excluded driver with a neighbour that is a source. IOPLL 388 and 14856 are
  // excluded, 14857 is not. A role-397 flip-flop is excluded at 3 and 10, but at 11, or with role
  // 396 or no role at 10, it is a source. A UFI at port 5 is excluded unless its mode is 1.
  const struct {
    const char* kind;
    int role;  // -1: none
    int port;
    int ufi_mode;
    bool source;
  } cases[] = {{"IOPLL", -1, 388, 0, false},   {"IOPLL", -1, 14856, 0, false},  {"IOPLL", -1, 14857, 0, true},
               {"FF", 397, 3, 0, false},       {"FF", 397, 10, 0, false},       {"FF", 397, 11, 0, true},
               {"FF", 396, 10, 0, true},       {"FF", -1, 10, 0, true},         {"DDIO_OUT", -1, 3, 0, false},
               {"DDIO_OUT", -1, 14828, 0, false}, {"DDIO_OUT", -1, 4, 0, true}, {"IO_12_LANE", -1, 3, 0, false},
               {"IO_12_LANE", -1, 14828, 0, false}, {"IO_12_LANE", -1, 14829, 0, true},
               {"IO_SERDES_DPA", -1, 4640, 0, false}, {"IO_SERDES_DPA", -1, 4641, 0, true},
               {"PSEUDO_DIFF_OUT", -1, 7, 0, false}, {"UFI", -1, 5, 0, false},   {"UFI", -1, 5, 1, true},
               {"DDIO_IN", -1, 3, 0, true}};
  int n = 0;
  for (const auto& c : cases) {
    CDB_ATOM_NODE* driver = atom("src_" + std::to_string(n++), c.kind);
    if (c.role >= 0) driver->set_register_role(c.role);
    if (c.ufi_mode) enum_attr(driver, 1814, c.ufi_mode);
    // wire() connects the driver's output to input 1 of a fresh core sink and returns that input;
    // the check judges the input by its driver.
    EXPECT_EQ(tbx_ioss_is_timing_source(host::netlist_builder::wire(driver, c.port, core("sink_" + std::to_string(n)), 1)),
              c.source)
        << c.kind << " " << c.role << " " << c.port << " " << c.ufi_mode;
  }
}

// Each excluded sink on its own, beside a port of the same kind that is a sink.
TEST_F(zr_creator, timing_sinks_exclude_each_listed_input) {
  // The tile controller's excluded ports come in runs: 14524 and 14528 are sinks around the
  // excluded 14525 and 14527, and 14535 and 14540 around 14536 and 14539. The UFI rule is the
  // reverse of the source one: mode 1 excludes port 9.
  const struct {
    const char* kind;
    int role;  // -1: none
    int port;
    int ufi_mode;
    bool sink;
  } cases[] = {{"IOPLL", -1, 3164, 0, false},       {"IOPLL", -1, 14272, 0, false},
               {"IOPLL", -1, 14282, 0, false},      {"IOPLL", -1, 14273, 0, true},
               {"REFCLK_INPUT", -1, 774, 0, false}, {"REFCLK_INPUT", -1, 775, 0, true},
               {"FF", 396, 20, 0, false},           {"FF", 397, 20, 0, true},
               {"FF", 396, 21, 0, true},            {"DDIO_IN", -1, 20, 0, false},
               {"IO_12_LANE", -1, 20, 0, false},    {"IO_12_LANE", -1, 21, 0, true},
               {"IO_SERDES_DPA", -1, 3385, 0, false}, {"IO_SERDES_DPA", -1, 3386, 0, true},
               {"TILE_CTRL", -1, 14525, 0, false},  {"TILE_CTRL", -1, 14527, 0, false},
               {"TILE_CTRL", -1, 14528, 0, true},   {"TILE_CTRL", -1, 14535, 0, true},
               {"TILE_CTRL", -1, 14536, 0, false},  {"TILE_CTRL", -1, 14539, 0, false},
               {"TILE_CTRL", -1, 14540, 0, true},   {"TILE_CTRL", -1, 14524, 0, true},
               {"UFI", -1, 9, 1, false},            {"UFI", -1, 9, 0, true},
               {"INPUT_DELAY_CHAIN", -1, 3622, 0, false}, {"OUT_DELAY_CHAIN", -1, 179, 0, false},
               {"OUT_DELAY_CHAIN", -1, 180, 0, true}, {"TERMINATION", -1, 14512, 0, false},
               {"TERMINATION", -1, 14513, 0, true}, {"DDIO_OUT", -1, 20, 0, true}};
  int n = 0;
  for (const auto& c : cases) {
    CDB_ATOM_NODE* a = atom("snk_" + std::to_string(n++), c.kind);
    if (c.role >= 0) a->set_register_role(c.role);
    if (c.ufi_mode) enum_attr(a, 1814, c.ufi_mode);
    // driven() connects a driver to the atom's input and returns that input.
    EXPECT_EQ(tbx_ioss_is_timing_sink(driven(a, c.port)), c.sink) << c.kind << " " << c.role << " " << c.port;
  }
}

TEST_F(zr_creator, timing_sources_and_sinks) {
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL");
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  CDB_ATOM_NODE* ff = core("ff");
  // An output buffer's input counts as a source; a null input does not.
  EXPECT_TRUE(tbx_ioss_is_timing_source(driven(atom("obuf", "IO_OBUF"), 9)));
  EXPECT_FALSE(tbx_ioss_is_timing_source(nullptr));
  EXPECT_FALSE(tbx_ioss_is_timing_source(host::netlist_builder::wire(pll, 388, core("a"), 1)));
  EXPECT_FALSE(tbx_ioss_is_timing_source(host::netlist_builder::wire(pdo, 114, core("b"), 1)));
  EXPECT_TRUE(tbx_ioss_is_timing_source(host::netlist_builder::wire(pll, 389, core("c"), 1)));
  // A core source whose output is marked global is not a timing source.
  CDB_ATOM_ITERM* from_global = host::netlist_builder::wire(ff, 5, core("d"), 1);
  from_global->get_source(1)->set_global(true);
  EXPECT_FALSE(tbx_ioss_is_timing_source(from_global));

  EXPECT_FALSE(tbx_ioss_is_timing_sink(driven(pll, 3164)));
  EXPECT_TRUE(tbx_ioss_is_timing_sink(driven(pll, 3165)));
  // Two more excluded sinks: tile controller 14538 and input delay chain 179.
  EXPECT_FALSE(tbx_ioss_is_timing_sink(driven(atom("tile", "TILE_CTRL"), 14538)));
  EXPECT_FALSE(tbx_ioss_is_timing_sink(driven(atom("delay", "INPUT_DELAY_CHAIN"), 179)));
  CDB_ATOM_OTERM* out = host::netlist_builder::output(pll, 4361);
  // The one load is the excluded PLL input 3164, so the output has no timing sink. Adding a single
  // core load gives it one.
  out->connect(host::netlist_builder::input(atom("pll_b", "IOPLL"), 3164));
  EXPECT_FALSE(tbx_ioss_has_timing_sink(out));
  out->connect(host::netlist_builder::input(core("sink"), 1));
  EXPECT_TRUE(tbx_ioss_has_timing_sink(out));
  // tbx_ioss_ufi_mode checks that the atom is a UFI, and returns 0 for a UFI without the
  // attribute.
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_ufi_mode(pll); }).text, "ufi_atom->is_ufi()");
  EXPECT_EQ(tbx_ioss_ufi_mode(atom("ufi", "UFI")), 0);
}

TEST_F(zr_creator, register_ports_extend_the_element_path_by_the_sub_path) {
  // sub() creates u1_0/x0 below the bank and returns x0, the element the register pin should land
  // on.
  const int x0 = sub(bank, {"u1_0", "x0"});
  const CDB_ATOM_NODE* iossm = atom("iossm", "IOSSM");
  // With true, the path splits into the sub-path u1_0/x0 and the pin clk. A register port named
  // iossm_kestrel_reg is then mapped to x0's clk.
  tbx_ioss_map_register_port("iossm_kestrel_reg", "u1_0/x0/clk", iossm->get_id(), bank, &db, d->model(), true);
  // With false and a bare pin name, the pin stays on the bank and an unregister port is created.
  tbx_ioss_map_register_port("", "clk", iossm->get_id(), bank, &db, d->model(), false);
  const int id = static_cast<int>(iossm->get_id());
  EXPECT_THAT(calls(), ElementsAre(call{"map", TBX_LOGICAL_PORT_FACTORY::create_register_port(id, "iossm_kestrel_reg", 0),
                                        pin(x0, "clk"), 0},
                                   call{"map", TBX_LOGICAL_PORT_FACTORY::create_unregister_port(id, "", 0),
                                        pin(bank, "clk"), 0}));
  // A sub-path with no element under the bank is an internal error.
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_map_register_port("pwy_reg", "u1_9/clk", iossm->get_id(), bank, &db, d->model(), true);
            }).text,
            "sub_bcm_id != DBCM_TREE::INVALID");
}

TEST_F(zr_creator, the_dispatcher_reports_unsupported_kinds_and_maps_cpa_reconfiguration_only_on_request) {
  // The full bank supplies every element a handler looks for, so only the dispatcher's own
  // messages appear.
  full_bank();
  CDB_ATOM_NODE* free_ff = atom("free_ff", "FF");
  CDB_ATOM_NODE* io_ff = atom("io_ff", "FF");
  // The flip-flop with role 397 is handled without a message; the one without a role and the HMC
  // each get the not-supported line.
  io_ff->set_register_role(397);
  const CDB_ATOM_NODE* esram = atom("esram", "ESRAM");
  const CDB_ATOM_NODE* odd = atom("odd", "HMC");
  // The CPA's location 'X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5__U1_0__X0' becomes the path in the
  // debug line. It is lowered and each __ becomes /, giving
  // 'x0/zrio96_core_inst/zrio48tile_top/x5/u1_0/x0'.
  CDB_ATOM_NODE* cpa = atom_at("cpa", "CPA", "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5__U1_0__X0", own_location());
  // The CPA's output 6671 reaches only PLL input 3164, which is no timing sink.
  host::netlist_builder::wire(cpa, 6671, atom("pll", "IOPLL"), 3164);  // no timing sink: unmapped
  const auto record = record_of({free_ff, io_ff, esram, odd, cpa});
  // A bank kind without the release passes: only the dispatcher's own work shows.
  TBX_ZR_IO96_CONFIG_CREATOR_MODULE right_bank{bcm("zrio96fs_rt_wr")};
  right_bank.port_map_timing(&db, record.get(), d->chip());
  EXPECT_THAT(debug_texts(),
              ElementsAre("Port-mapping is currently not supported for FF atom placed in a ZR IO96 tile",
                          "Port-mapping is currently not supported for HMC atom placed in a ZR IO96 tile",
                          "tile ctrl blc path 'x0/zrio96_core_inst/zrio48tile_top/x5/u1_0/x0'"));
  // The ESRAM's register port esram_reg is bound to the clk pin.
  EXPECT_THAT(targets(reg(esram, "esram_reg")), ElementsAre(":clk"));
  const auto unmapped = call{"unmap", out(cpa, 6671), 0, -1};
  // A fresh port map, so the Not(Contains) check sees only the top-level map.
  db = TBX_PORT_MAP_DB();
  right_bank.port_map_top_level(&db, record.get(), d->chip());
  EXPECT_THAT(calls(), ::testing::Not(Contains(unmapped)));
  // With lvds_enable_cpa_reconfig on, the top-level map unmaps the CPA output it left alone
  // before.
  host::cfg::set("lvds_enable_cpa_reconfig", "on");
  right_bank.port_map_top_level(&db, record.get(), d->chip());
  host::cfg::unset("lvds_enable_cpa_reconfig");
  EXPECT_THAT(calls(), Contains(unmapped));
  // The setting is read once per top-level map call: two calls, two reads.
  EXPECT_EQ(host::cfg::read_count("lvds_enable_cpa_reconfig"), 2);
}

struct dispatch_case {
  const char* name;
  const char* kind;
  const char* timing;  // what the timing map shows first
  const char* top;     // what the top-level map shows first
};
void PrintTo(const dispatch_case& c, std::ostream* os) { *os << c.name; }

class zr_dispatch : public zr_creator, public ::testing::WithParamInterface<dispatch_case> {
 protected:
  // What a map of the record shows first: its first debug line and its internal error, or
  // else its first call.
  std::string outcome(const TBX_CONFIG* record, int type) {
    // Resets the port map and the message log, then runs the dispatcher for the given map type. It
    // reports the first debug line joined to any internal error with ' / '. Only when both are
    // absent does it fall back to the map's first step, or 'nothing'.
    db = TBX_PORT_MAP_DB();
    host::msg::clear();
    std::string error;
    try {
      tbx_ioss_port_map_atoms(&db, record, d->chip(), TBX_PORT_MAP_TYPE_ENUM{type});
    } catch (const host::internal_error& e) {
      error = "error " + e.text;
    }
    const std::vector<std::string> texts = debug_texts();
    std::string shown = texts.empty() ? "" : "debug " + texts.front();
    if (!error.empty()) shown += (shown.empty() ? "" : " / ") + error;
    if (!shown.empty()) return shown;
    const std::vector<std::string> lines = test::map_steps(db, *d);
    return lines.empty() ? "nothing" : lines.front();
  }
};

// Each basic type reaches its own handler in each map, or none.
TEST_P(zr_dispatch, each_basic_type_goes_to_its_handler) {
  const dispatch_case& c = GetParam();
  CDB_ATOM_NODE* a = atom("a", c.kind);
  const std::string kind = c.kind;
  // Each kind gets the wiring its handler reads. A buffer is wired to a pad and a
  // pseudo-differential output gets a load. A pad drives an input buffer that feeds an input-path
  // flip-flop.
  if (kind == "IO_IBUF") host::netlist_builder::wire(atom("pad", "IO_PAD"), 1, a, 10);
  if (kind == "IO_OBUF") host::netlist_builder::wire(a, 114, atom("pad", "IO_PAD"), 1);
  if (kind == "PSEUDO_DIFF_OUT") loaded(a, 114);
  if (kind == "IO_PAD") {
    CDB_ATOM_NODE* ibuf = atom("ibuf", "IO_IBUF");
    host::netlist_builder::wire(a, 1, ibuf, 10);
    CDB_ATOM_NODE* ff = atom("ff", "FF", "A__GPIO_WRAPPER_1__GPIO_REG/IPATH/FF");
    ff->set_register_role(396);
    host::netlist_builder::wire(ibuf, 114, ff, 20);
    loaded(ff, 10);
  }
  // Only the periphery_ff row gives its flip-flop role 397; core_ff keeps none.
  if (std::string(c.name) == "periphery_ff") a->set_register_role(397);
  const auto record = record_of({a});
  // Type 0 is the timing map and 1 the top-level map.
  EXPECT_EQ(outcome(record.get(), 0), c.timing);
  EXPECT_EQ(outcome(record.get(), 1), c.top);
}

// The input and output buffers log a blank standard name and fail on their pads' unset I/O
// standard in the timing map; in the top-level map they unmap an entry. IOPLL, serdes, IOSSM, CPA
// and tile controller timing maps fail on checks named after their configurations. The periphery
// flip-flop and both DDIO kinds map nothing.
INSTANTIATE_TEST_SUITE_P(
    types, zr_dispatch,
    ::testing::Values(
        dispatch_case{"input_buffer", "IO_IBUF", "debug  / error Unknown I/O Standard", "unmap a in10[0]"},
        dispatch_case{"output_buffer", "IO_OBUF", "debug  / error Unknown I/O Standard", "unmap a out114[0]"},
        dispatch_case{"pseudo_differential_output", "PSEUDO_DIFF_OUT",
                      "debug No configuration at 'xio_gpio_oreg' below pio_1_2; its pins are skipped / error "
                      "iterm_vec.size() == 1",
                      "unmap a out114[0]"},
        dispatch_case{"logical_pll", "LOGICAL_PLL",
                      "debug Cannot find a fanin at top level BLC port to port map to logical PLL coreclk input.  RE "
                      "gid = 4294967295",
                      "debug Cannot find a fanin at top level BLC port to port map to logical PLL coreclk input.  RE "
                      "gid = 4294967295"},
        dispatch_case{"iopll", "IOPLL", "error iopll_config", "nothing"},
        dispatch_case{"io_pad", "IO_PAD",
                      "debug No configuration at 'a/gpio_wrapper_1/gpio_reg/xio_gpio_ireg' below pio_1_2; its pins are "
                      "skipped",
                      "unmap ff out10[0]"},
        dispatch_case{"periphery_ff", "FF", "nothing", "nothing"},
        dispatch_case{"core_ff", "FF", "debug Port-mapping is currently not supported for FF atom placed in a ZR IO96 tile",
                      "debug Port-mapping is currently not supported for FF atom placed in a ZR IO96 tile"},
        dispatch_case{"ddio_in", "DDIO_IN", "nothing", "nothing"},
        dispatch_case{"ddio_out", "DDIO_OUT", "nothing", "nothing"},
        dispatch_case{"lane", "IO_12_LANE", "debug lane blc path ''", "nothing"},
        dispatch_case{"phy_clock", "IO48_PHYCLK",
                      "debug No configuration at 'x5/u4_2' below pio_1_2; its pins are skipped", "nothing"},
        dispatch_case{"reference_clock", "REFCLK_INPUT",
                      "debug No configuration at '' below pio_1_2; its pins are skipped / error success",
                      "debug No configuration at '' below pio_1_2; its pins are skipped / error success"},
        dispatch_case{"esram", "ESRAM", "bind a esram_reg :clk", "nothing"},
        dispatch_case{"ufi", "UFI", "debug No configuration at 'xufi_write_' below pio_1_2; its pins are skipped",
                      "nothing"},
        dispatch_case{"tile_controller", "TILE_CTRL",
                      "debug No configuration at 'u4_2/x0' below pio_1_2; its pins are skipped / error cpa_config",
                      "debug with core tieoff"},
        dispatch_case{"cpa", "CPA", "debug tile ctrl blc path '' / error cpa_config", "nothing"},
        dispatch_case{"serdes", "IO_SERDES_DPA", "error serdes_dpa_config", "nothing"},
        dispatch_case{"iossm", "IOSSM", "error iossm_config", "nothing"},
        dispatch_case{"termination", "TERMINATION",
                      "debug Port-mapping is currently not supported for TERMINATION atom placed in a ZR IO96 tile",
                      "debug Port-mapping is currently not supported for TERMINATION atom placed in a ZR IO96 tile"}),
    [](const auto& info) { return std::string(info.param.name); });

// The timing map runs the handlers, then the block release and last the GPIO site release.
TEST_F(zr_creator, the_timing_map_runs_the_handlers_then_both_release_passes) {
  full_bank();
  // Places a lane under zrio48tile_top/x1/u1_0/x0, so its own steps can be told apart from those
  // of the release passes.
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X1__U1_0__X0");
  const auto record = record_of({lane});
  creator.port_map_timing(&db, record.get(), d->chip());
  std::vector<std::string> passes;
  // Each step is labelled by its path. GPIO register paths belong to the site pass; paths under
  // the lane's location other than serdes ones belong to the lane handler; the rest belong to the
  // block pass.
  for (const std::string& line : test::map_steps(db, *d)) {
    const std::string pass = line.find("gpio_wrapper_") != std::string::npos &&
                                     line.find("/gpio_reg/xio_gpio_") != std::string::npos
                                 ? "sites"
                             : line.find("zrio48tile_top/x1/u1_0/x0") != std::string::npos &&
                                     line.find("ioserdesdpa_") == std::string::npos
                                 ? "lane handler"
                                 : "blocks";
    // Consecutive steps of one pass collapse into one entry. Three entries in this order show the
    // passes ran one after another without interleaving.
    if (passes.empty() || passes.back() != pass) passes.push_back(pass);
  }
  EXPECT_THAT(passes, ElementsAre("lane handler", "blocks", "sites"));
}

TEST_F(zr_creator, only_full_io96_banks_with_atoms_get_the_release_passes) {
  const CDB_ATOM_NODE* a = atom("a", "IO_PAD");
  const struct {
    const char* type;
    bool passes;
  } cases[] = {{"zrio96fs_wr", true},     {"zrio96fs_lt_wr", true}, {"zrio96pls_wr", true},
               {"zrio96pls_lt_wr", true}, {"zrio96zr5fs_rt_wr", true}, {"zrio96fs_rt_wr", false},
               {"zresram_bf", false},     {"zrciopio_top", false}};
  for (const auto& c : cases) {
    TBX_CONFIG record(bcm(c.type), bcm(c.type), d->model());
    // Without atoms, no block kind gets the release passes.
    EXPECT_FALSE(tbx_ioss_zr_gets_release_passes(&record)) << c.type;  // empty
    record.add_atom(a->get_id());
    // zrio96fs_rt_wr, zresram_bf and zrciopio_top do not get them; the other five IO96 kinds do.
    EXPECT_EQ(tbx_ioss_zr_gets_release_passes(&record), c.passes) << c.type;
  }
}

TEST_F(zr_creator, the_generic_maps_get_the_creators_filters) {
  full_bank();
  // A PLL and a tile controller, each reached from a top-level port; the generic maps record what
  // each asked for.
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL", "X0/ZRIO96_CORE_INST/ZRIO48TILE_TOP/X5__U4_3__X0");
  driven(pll, 14261);
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL", "X0/ZRIO96_CORE_INST/ZRIO48TILE_BOT/X5");
  driven(tile, 14543);
  r().path({r().top("pll_clk_in"), r().in(site, 14261)});
  r().path({r().top("tile_clk"), r().in(site, 14543)});
  const auto record = record_of({pll, tile});
  TBX_ZR_IO96_CONFIG_CREATOR_MODULE right_bank{bcm("zrio96fs_rt_wr")};
  right_bank.port_map_timing(&db, record.get(), d->chip());
  right_bank.port_map_top_level(&db, record.get(), d->chip());
  std::vector<std::string> answers;
  // Each answer names the map, the port type and the filter it ran with.
  for (const auto& a : host::tbx_generic::answers())
    answers.push_back(std::string(a.map) + " " + std::to_string(a.port_type) + " " + std::to_string(a.filter));
  // The node filter leaves the PLL out of the top-level map; timing filters admit nothing.
  EXPECT_THAT(answers, ElementsAre("top level 14543 0"));
}

// ---- IO buffers and pseudo-differential outputs ------------------------------------------------------

class zr_buffers : public test::zr_io96 {
 protected:
  // Adds the buffer and register subtree on top of the shared fixture.
  void SetUp() override {
    zr_io96::SetUp();
    hierarchy();
  }
  // A buffer at X1__U1_0__X0__IOEREG_TOP_3 lands on x1/u1_2/x0/xiobuf_x2_3. The
  // pseudo-differential output's GPIO_WRAPPER_0 of IOEREG_TOP_2 holds the output and enable
  // registers under x2/u1_0/x0.
  void hierarchy() {
    const int x0 = sub(bank, {"x1", "u1_2", "x0"});
    buffer_parent = x0;
    buffer = sub(x0, {"xiobuf_x2_3"});
    const int wrapper = sub(bank, {"x2", "u1_0", "x0", "ioereg_top_2_", "gpio_wrapper_0"});
    oreg = sub(wrapper, {"xio_gpio_oreg"});
    ereg = sub(wrapper, {"xio_gpio_ereg"});
  }
  // An input buffer fed by a pad of that IO standard.
  CDB_ATOM_NODE* ibuf(const char* path, int standard, const std::string& name = "rx") {
    // Attribute 15 of the pad holds the I/O standard number that the buffer's class is read from.
    // The pad drives input 10, and output 114 gets a load.
    CDB_ATOM_NODE* pad = atom(name + "_pad", "IO_PAD");
    enum_attr(pad, 15, standard);
    CDB_ATOM_NODE* buf = atom(name + "_buf", "IO_IBUF", path);
    host::netlist_builder::wire(pad, 1, buf, 10);
    loaded(buf, 114);
    return buf;
  }
  // An output buffer that feeds a pad of that IO standard.
  CDB_ATOM_NODE* obuf(const char* path, int standard, CDB_ATOM_NODE* data_from = nullptr) {
    // Input 9 carries the data, taken from data_from's output 114 when given. Input 22 carries the
    // output enable, and output 114 feeds the pad.
    CDB_ATOM_NODE* buf = atom("tx_buf", "IO_OBUF", path);
    CDB_ATOM_NODE* pad = atom("tx_pad", "IO_PAD");
    enum_attr(pad, 15, standard);
    if (data_from) host::netlist_builder::wire(data_from, 114, buf, 9);
    else driven(buf, 9);
    driven(buf, 22);
    host::netlist_builder::wire(buf, 114, pad, 1);
    return buf;
  }
  int buffer_parent = -1, buffer = -1, oreg = -1, ereg = -1;
};

TEST_F(zr_buffers, a_single_ended_input_buffer_takes_the_pins_of_its_wrapper) {
  // Standard 4 is single-ended, so both pins take wrapper index 3. The input lands on the parent
  // x0 and the output on the buffer element.
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", 4);
  const auto record = record_of({buf});
  tbx_ioss_port_map_ibuf_timing(buf->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(buf, 10), pin(buffer_parent, "pad_resout3"), 0},
                                   call{"map", out(buf, 114), pin(buffer, "pad_resout3"), 0}));
}

TEST_F(zr_buffers, without_wrapper_index_the_pin_has_none_and_lvds_takes_pin_0_and_drops_its_pair) {
  // No digit follows GPIO_WRAPPER, so the pin has no suffix.
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER__IBUF", 35);
  auto record = record_of({buf});
  tbx_ioss_port_map_ibuf_timing(buf->get_id(), record.get(), &db, d->model());
  EXPECT_EQ(calls().front(), (call{"map", in(buf, 10), pin(buffer_parent, "pad_resout"), 0}));
  db = TBX_PORT_MAP_DB();
  // Standard 59 is LVDS and takes pin 0 whatever the wrapper index, here 5. The driven pair input
  // 11 loses its timing entry.
  CDB_ATOM_NODE* lvds = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_5__IBUF", 59, "lvds");
  driven(lvds, 11);
  record = record_of({lvds});
  tbx_ioss_port_map_ibuf_timing(lvds->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(lvds, 10), pin(buffer_parent, "pad_resout0"), 0},
                                   call{"map", out(lvds, 114), pin(buffer, "pad_resout0"), 0},
                                   call{"timing_unmap", in(lvds, 11), 0, -1}));
}

// A differential input buffer whose pair input is not connected removes no entry of it.
TEST_F(zr_buffers, a_differential_input_buffer_without_its_pair_in_use_removes_nothing) {
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", 59);
  // Input 11 exists but has no driver.
  host::netlist_builder::input(buf, 11);
  const auto record = record_of({buf});
  tbx_ioss_port_map_ibuf_timing(buf->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(buf, 10), pin(buffer_parent, "pad_resout0"), 0},
                                   call{"map", out(buf, 114), pin(buffer, "pad_resout0"), 0}));
}

// A buffer cut off from its pad is an internal error.
TEST_F(zr_buffers, a_buffer_cut_off_from_its_pad_is_an_internal_error) {
  CDB_ATOM_NODE* rx = atom("rx_buf", "IO_IBUF", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF");
  CDB_ATOM_NODE* tx = atom("tx_buf", "IO_OBUF", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__OBUF");
  const auto record = record_of({rx, tx});
  // Runs one of the two timing maps on a buffer and returns the text of its internal error.
  const auto error = [&](void (*map)(unsigned, const TBX_CONFIG*, TBX_PORT_MAP_DB*, const DBCM_DEVICE*),
                         const CDB_ATOM_NODE* buf) {
    return expect_internal_error([&] { map(buf->get_id(), record.get(), &db, d->model()); }).text;
  };
  // Checks come in this order. An input buffer with no input gives 'it', and one with an input but
  // no output gives 'ot'. An output buffer with no output gives 'ot', and one with an output but
  // no pad gives 'pad_atom'.
  EXPECT_EQ(error(tbx_ioss_port_map_ibuf_timing, rx), "it");
  host::netlist_builder::input(rx, 10);
  EXPECT_EQ(error(tbx_ioss_port_map_ibuf_timing, rx), "ot");
  EXPECT_EQ(error(tbx_ioss_port_map_obuf_timing, tx), "ot");
  host::netlist_builder::output(tx, 114);
  EXPECT_EQ(error(tbx_ioss_port_map_obuf_timing, tx), "pad_atom");
  // A pseudo-differential output that feeds the pad-less buffer finds no pad either.
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  host::netlist_builder::wire(pdo, 114, tx, 9);
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_pdo_pad(pdo); }).text, "pad_atom");
}

TEST_F(zr_buffers, an_unknown_io_standard_is_named_then_an_internal_error) {
  // Names standard 3, so the log shows that name just before the error.
  host::dsym::name_io_standard(DEV_IO_STANDARD_ENUM{3}, "ODD_STD");
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", 3);
  const auto record = record_of({buf});
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_port_map_ibuf_timing(buf->get_id(), record.get(), &db, d->model()); })
                .text,
            "Unknown I/O Standard");
  EXPECT_THAT(debug_texts(), ElementsAre("ODD_STD"));
}

TEST_F(zr_buffers, io_standard_classes) {
  const struct {
    int standard;
    const char* io_class;
  } cases[] = {{4, "SE_NON_VREF"},     {17, "SE_NON_VREF"},    {33, "SE_WITH_VREF"}, {120, "SE_WITH_VREF"},
               {59, "LVDS"},           {128, "LVDS"},          {78, "DIFF_WITH_VREF"}, {122, "DIFF_WITH_VREF"}};
  CDB_ATOM_NODE* pad = atom("pad", "IO_PAD");
  const auto record = record_of({pad});
  for (const auto& c : cases) {
    // The same pad is reused and its attribute 15 overwritten per row; the class is read at call
    // time.
    enum_attr(pad, 15, c.standard);
    EXPECT_EQ(tbx_ioss_io_standard_class(record->get_netlist(), pad->get_id()), c.io_class) << c.standard;
  }
}

// The ends of each range of the classes, and the numbers just outside them.
TEST_F(zr_buffers, io_standard_classes_at_the_ends_of_their_ranges) {
  // Each known number sits beside unknown ones. 5 and 9 are SE_NON_VREF but 6 and 8 are unknown;
  // 38 is SE_WITH_VREF but 39 and 40 are not; 66 is LVDS but 65 and 67 are not. Unknown numbers
  // raise 'Unknown I/O Standard'.
  const struct {
    int standard;
    const char* io_class;  // null: unknown
  } cases[] = {{5, "SE_NON_VREF"},     {9, "SE_NON_VREF"},     {10, "SE_NON_VREF"},    {13, "SE_NON_VREF"},
               {38, "SE_WITH_VREF"},   {41, "SE_WITH_VREF"},   {44, "SE_WITH_VREF"},   {48, "SE_WITH_VREF"},
               {49, "SE_WITH_VREF"},   {52, "SE_WITH_VREF"},   {57, "SE_WITH_VREF"},   {66, "LVDS"},
               {71, "LVDS"},           {103, "LVDS"},          {85, "DIFF_WITH_VREF"}, {89, "DIFF_WITH_VREF"},
               {94, "DIFF_WITH_VREF"}, {97, "DIFF_WITH_VREF"}, {100, "DIFF_WITH_VREF"},
               {3, nullptr},   {6, nullptr},   {8, nullptr},   {11, nullptr},  {12, nullptr},  {18, nullptr},
               {32, nullptr},  {39, nullptr},  {40, nullptr},  {42, nullptr},  {43, nullptr},  {45, nullptr},
               {47, nullptr},  {50, nullptr},  {51, nullptr},  {58, nullptr},  {60, nullptr},  {65, nullptr},
               {67, nullptr},  {70, nullptr},  {72, nullptr},  {77, nullptr},  {86, nullptr},  {88, nullptr},
               {95, nullptr},  {96, nullptr},  {98, nullptr},  {99, nullptr},  {101, nullptr}, {102, nullptr},
               {104, nullptr}, {119, nullptr}, {121, nullptr}, {123, nullptr}, {127, nullptr}, {129, nullptr}};
  CDB_ATOM_NODE* pad = atom("pad", "IO_PAD");
  const auto record = record_of({pad});
  for (const auto& c : cases) {
    enum_attr(pad, 15, c.standard);
    if (c.io_class) {
      EXPECT_EQ(tbx_ioss_io_standard_class(record->get_netlist(), pad->get_id()), c.io_class) << c.standard;
    } else {
      EXPECT_EQ(expect_internal_error([&] { tbx_ioss_io_standard_class(record->get_netlist(), pad->get_id()); }).text,
                "Unknown I/O Standard")
          << c.standard;
    }
  }
}

// Each class's pins for an input buffer of wrapper 3 whose pair input is in use.
TEST_F(zr_buffers, an_input_buffer_takes_the_pins_of_its_class) {
  // Single-ended standards 4 and 35 keep the wrapper index and the pair input. DIFF_WITH_VREF (78)
  // and LVDS (59) use pin 0, with _dqs for 78, and unmap the driven pair input 11.
  const struct {
    int standard;
    const char* pin;
    bool drops_pair;
  } cases[] = {{4, "pad_resout3", false}, {35, "pad_resout3", false}, {78, "pad_resout0_dqs", true},
               {59, "pad_resout0", true}};
  int n = 0;
  for (const auto& c : cases) {
    db = TBX_PORT_MAP_DB();
    // Buffers get distinct names because the device is not reopened between rows; only db is
    // reset.
    CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", c.standard, "rx" + std::to_string(n++));
    driven(buf, 11);
    const auto record = record_of({buf});
    tbx_ioss_port_map_ibuf_timing(buf->get_id(), record.get(), &db, d->model());
    std::vector<call> expected = {call{"map", in(buf, 10), pin(buffer_parent, c.pin), 0},
                                  call{"map", out(buf, 114), pin(buffer, c.pin), 0}};
    if (c.drops_pair) expected.push_back(call{"timing_unmap", in(buf, 11), 0, -1});
    EXPECT_EQ(calls(), expected) << c.standard;
  }
}

// Single-ended and differential-with-reference output buffers take the pins of their wrapper
// index; an LVDS one takes pin 0 and drops its second output.
TEST_F(zr_buffers, an_output_buffer_takes_the_pins_of_its_class) {
  // Standards 4 and 35 and differential-with-reference 78 keep wrapper index 3. LVDS 59 uses pin
  // 0, or diff_din for data when the pad's attribute 309 is 1.
  const struct {
    int standard;
    int differential;  // pad attribute 309
    std::vector<const char*> pins;  // data, output enable, pad
  } cases[] = {{4, 0, {"din3", "oe3", "padsig3"}},
               {35, 0, {"din3", "oe3", "padsig3"}},
               {78, 1, {"din3", "oe3", "padsig3"}},
               {59, 0, {"din0", nullptr, "padsig0"}},
               {59, 1, {"diff_din", nullptr, "padsig0"}}};
  for (const auto& c : cases) {
    // Reopened per row, because obuf() always names its atoms tx_buf and tx_pad, and find_atom
    // must find this row's pad.
    open(k_base_device);
    hierarchy();
    db = TBX_PORT_MAP_DB();
    CDB_ATOM_NODE* buf = obuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__OBUF", c.standard);
    enum_attr(d->netlist().find_atom("tx_pad"), 309, c.differential);
    // A load on output 115, so an LVDS row has an entry to drop.
    loaded(buf, 115);
    const auto record = record_of({buf});
    tbx_ioss_port_map_obuf_timing(buf->get_id(), record.get(), &db, d->model());
    std::vector<call> expected = {call{"map", in(buf, 9), pin(buffer, c.pins[0]), 0}};
    if (c.pins[1]) expected.push_back(call{"map", in(buf, 22), pin(buffer, c.pins[1]), 0});
    expected.push_back(call{"map", out(buf, 114), pin(buffer, c.pins[2]), 0});
    // Rows without an output-enable pin are the LVDS ones; they map no input 22 and unmap output
    // 115.
    if (!c.pins[1]) expected.push_back(call{"timing_unmap", out(buf, 115), 0, -1});
    EXPECT_EQ(calls(), expected) << c.standard << " " << c.differential;
  }
}

TEST_F(zr_buffers, an_lvds_output_buffer_maps_its_data_to_diff_din_and_no_output_enable) {
  // Wrapper 2 still gives padsig0, because LVDS does not use the wrapper index.
  CDB_ATOM_NODE* buf = obuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_2__OBUF", 59);
  const auto record = record_of({buf});
  const CDB_ATOM_NODE* pad = d->netlist().find_atom("tx_pad");
  // find_atom returns a const pointer; the cast lets the test set the differential attribute.
  enum_attr(const_cast<CDB_ATOM_NODE*>(pad), 309, 1);
  loaded(buf, 115);
  tbx_ioss_port_map_obuf_timing(buf->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(buf, 9), pin(buffer, "diff_din"), 0},
                                   call{"map", out(buf, 114), pin(buffer, "padsig0"), 0},
                                   call{"timing_unmap", out(buf, 115), 0, -1}));
}

TEST_F(zr_buffers, a_missing_buffer_configuration_is_skipped_with_a_debug_line) {
  // IOEREG_TOP_7 points at xiobuf_x2_7, which the fixture subtree lacks.
  CDB_ATOM_NODE* buf = obuf("X1__U1_0__X0__IOEREG_TOP_7___GPIO_WRAPPER_2__OBUF", 4);
  const auto record = record_of({buf});
  tbx_ioss_port_map_obuf_timing(buf->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(debug_texts(), ElementsAre("No configuration at 'x1/u1_2/x0/xiobuf_x2_7' below pio_1_2; its pins are "
                                         "skipped"));
}

// A pseudo-differential output feeding one output buffer, and its pad.
class zr_pdo : public zr_buffers {
 protected:
  void SetUp() override {
    zr_buffers::SetUp();
    // Located at GPIO_WRAPPER_0 of IOEREG_TOP_2, so its registers are the oreg and ereg of the
    // subtree.
    pdo = atom("pdo", "PSEUDO_DIFF_OUT", "X2__U1_0__X0__IOEREG_TOP_2___GPIO_WRAPPER_0__PDO");
    // Data arrives on input 10 and the output enable on 850, both driven. The output buffer takes
    // its data from the pseudo-differential output and uses LVDS.
    data = driven(pdo, 10);
    oe = driven(pdo, 850);
    buf = obuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_2__OBUF", 59, pdo);
    // The pad obuf() made; its attributes 314 and 315 set the data and enable modes.
    pad = d->netlist().find_atom("tx_pad");
  }
  CDB_ATOM_NODE* pdo = nullptr;
  CDB_ATOM_NODE* buf = nullptr;
  CDB_ATOM_NODE* pad = nullptr;
  CDB_ATOM_ITERM* data = nullptr;
  CDB_ATOM_ITERM* oe = nullptr;
};

TEST_F(zr_pdo, the_pad_modes_choose_between_the_register_pins_and_an_unmap) {
  // Data mode 1 maps input 10 to iodout[0], and enable mode 3 drops input 850. Output 114 is
  // dropped in both timing tests.
  enum_attr(pad, 314, 1);
  enum_attr(pad, 315, 3);
  const auto record = record_of({pdo});
  tbx_ioss_port_map_pdo_timing(pdo->get_id(), record.get(), &db, d->model());
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(pdo, 10), pin(oreg, "iodout[0]"), 0},
                                   call{"timing_unmap", in(pdo, 850), 0, -1},
                                   call{"timing_unmap", out(pdo, 114), 0, -1}));
  // The pad is found through the output buffer that the pseudo-differential output feeds.
  EXPECT_EQ(tbx_ioss_pdo_pad(pdo), pad->get_id());
}

TEST_F(zr_pdo, the_data_and_output_enable_modes_of_the_pad) {
  // Of the modes tried, data maps for 1 alone and enable for 1 and 2; each other value drops the
  // input's timing entry.
  const struct {
    int data_mode;  // 314
    int oe_mode;    // 315
    bool data_mapped;
    bool oe_mapped;
  } cases[] = {{1, 1, true, true}, {1, 2, true, true}, {0, 3, false, false}, {2, 0, false, false}, {3, 4, false, false}};
  // One record serves all rows, because the modes are read from the pad at each call.
  const auto record = record_of({pdo});
  for (const auto& c : cases) {
    db = TBX_PORT_MAP_DB();
    enum_attr(pad, 314, c.data_mode);
    enum_attr(pad, 315, c.oe_mode);
    tbx_ioss_port_map_pdo_timing(pdo->get_id(), record.get(), &db, d->model());
    EXPECT_EQ(calls(), (std::vector<call>{
                           c.data_mapped ? call{"map", in(pdo, 10), pin(oreg, "iodout[0]"), 0}
                                         : call{"timing_unmap", in(pdo, 10), 0, -1},
                           c.oe_mapped ? call{"map", in(pdo, 850), pin(ereg, "noe[0]"), 0}
                                       : call{"timing_unmap", in(pdo, 850), 0, -1},
                           call{"timing_unmap", out(pdo, 114), 0, -1}}))
        << c.data_mode << " " << c.oe_mode;
  }
}

TEST_F(zr_pdo, two_output_buffers_are_an_internal_error) {
  // A second buffer on output 114 gives it two loads, which the pad search rejects.
  host::netlist_builder::wire(pdo, 114, atom("second", "IO_OBUF"), 9);
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_pdo_pad(pdo); }).text, "iterm_vec.size() == 1");
}

TEST_F(zr_pdo, top_level_maps_leave_a_pdo_driven_buffer_input_to_the_generic_map_or_unmap_it) {
  // The data input is reached straight from pdo_d and the enable through a wire from pdo_oe; both
  // map to those top-level names.
  r().path({r().top("pdo_d"), r().in(site, 10)});
  r().path({r().top("pdo_oe"), r().wire(), r().in(site, 850)});
  // The buffer's enable 22 has its own top-level port. Its data input 9, driven by the
  // pseudo-differential output, is unmapped instead of traced.
  const int tx_oe = r().in(site, 22);
  r().path({r().top("tx_oe"), tx_oe});
  const auto record = record_of({pdo, buf});
  tbx_ioss_port_map_pdo_top_level(pdo->get_id(), record.get(), &db, d->model(), k_top);
  tbx_ioss_port_map_obuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(pdo, 10), pin(bank, "pdo_d"), 1},
                                   call{"map", in(pdo, 850), pin(bank, "pdo_oe"), 1},
                                   call{"unmap", out(pdo, 114), 0, -1},
                                   call{"unmap", in(buf, 9), 0, -1},  // driven by the pseudo-differential output
                                   call{"map", in(buf, 22), pin(bank, "tx_oe"), 1},
                                   call{"unmap", out(buf, 114), 0, -1}));
}

TEST_F(zr_buffers, an_input_buffer_top_level_map_follows_a2c_pins_else_its_routes) {
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", 4);
  // Output 114 reaches rx_ioclkin through a wire and rx_core directly; the ioclkin port is passed
  // over.
  const int out_gid = r().out(site, 114);
  r().path({out_gid, r().wire(), r().top("rx_ioclkin")});
  r().path({out_gid, r().top("rx_core")});
  const auto record = record_of({buf});
  tbx_ioss_port_map_ibuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(buf, 114), pin(bank, "rx_core"), 1},
                                   call{"unmap", in(buf, 10), 0, -1}));
  db = TBX_PORT_MAP_DB();
  // An a2c mapping for output 114 at index 0 is used instead of the routes; each of its names is
  // mapped, in order.
  host::a2c::add_atom_mapping(buf->get_id(), 114, 0, {bcm("a2c_0"), bcm("a2c_1")});
  tbx_ioss_port_map_ibuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(buf, 114), pin(bank, "a2c_0"), 1},
                                   call{"map", out(buf, 114), pin(bank, "a2c_1"), 1},
                                   call{"unmap", in(buf, 10), 0, -1}));
  // Handed k_timing, the top-level map raises an internal error.
  EXPECT_EQ(expect_internal_error([&] {
              tbx_ioss_port_map_ibuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_timing);
            }).text,
            "port_map_type == TBX_PORT_MAP_TYPE_TOP_LEVEL");
}

// The routed design's sink comes first and the route graph's sink of a timed load is added;
// a buffer whose only load is on the global clock network, and without sink, loses its entry.
TEST_F(zr_buffers, an_input_buffer_takes_the_routed_sink_first_and_a_global_load_is_no_timed_load) {
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", 4);
  const int out_gid = r().out(site, 114);
  r().path({out_gid, r().top("rx_graph")});
  // rx_routed, the routed sink, is mapped before rx_graph, which comes from the route graph.
  routed(out_gid, r().top("rx_routed"));
  auto record = record_of({buf});
  tbx_ioss_port_map_ibuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(buf, 114), pin(bank, "rx_routed"), 1},
                                   call{"map", out(buf, 114), pin(bank, "rx_graph"), 1},
                                   call{"unmap", in(buf, 10), 0, -1}));
  db = TBX_PORT_MAP_DB();
  // A second buffer at its own location, whose one load is a core atom reached over a global
  // connection.
  CDB_ATOM_NODE* lone = atom_at("lone_buf", "IO_IBUF", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", own_location());
  host::netlist_builder::wire(lone, 114, core("gclk_load"), 1)->set_global(true);
  record = record_of({lone});
  tbx_ioss_port_map_ibuf_top_level(lone->get_id(), record.get(), &db, d->model(), k_top);
  // Just the output's unmap is recorded for it.
  EXPECT_THAT(calls(), ElementsAre(call{"unmap", out(lone, 114), 0, -1}));
}

// Only a name with "ioclkin" is passed over: "ioclk" alone is not.
TEST_F(zr_buffers, an_input_buffer_passes_over_clock_input_ports_only) {
  CDB_ATOM_NODE* buf = ibuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_3__IBUF", 4);
  const int out_gid = r().out(site, 114);
  r().path({out_gid, r().top("rx_ioclkin")});
  // rx_ioclk_core lacks 'ioclkin', so it is mapped.
  r().path({out_gid, r().wire(), r().top("rx_ioclk_core")});
  const auto record = record_of({buf});
  tbx_ioss_port_map_ibuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(buf, 114), pin(bank, "rx_ioclk_core"), 1},
                                   call{"unmap", in(buf, 10), 0, -1}));
}

TEST_F(zr_buffers, an_output_buffer_input_without_top_level_source_is_a_debug_line) {
  CDB_ATOM_NODE* buf = obuf("X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_2__OBUF", 4);
  const int data_gid = r().in(site, 9);
  const int oe_gid = r().in(site, 22);
  // Data input 9 has a path from a bare wire with no top-level port, and enable 22 has no path at
  // all. Each gets a debug line with its gid and no entry, and output 114 is unmapped.
  r().path({r().wire(), data_gid});
  const auto record = record_of({buf});
  tbx_ioss_port_map_obuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(debug_texts(),
              ElementsAre("Cannot find a fanin at top level BLC port to port map to.  RE gid = " + std::to_string(data_gid),
                          "Cannot find a fanin at top level BLC port to port map to.  RE gid = " + std::to_string(oe_gid)));
  EXPECT_THAT(calls(), ElementsAre(call{"unmap", out(buf, 114), 0, -1}));
}

// A tied input goes on to the source search as a timing source does (here it finds none);
// an input that is neither, and not connected, is left alone.
TEST_F(zr_buffers, an_output_buffer_looks_for_a_tied_input_and_leaves_an_unconnected_one) {
  CDB_ATOM_NODE* buf = atom("tx_buf", "IO_OBUF", "X1__U1_0__X0__IOEREG_TOP_3___GPIO_WRAPPER_2__OBUF");
  // Data input 9 is tied to a constant and enable 22 is left unconnected. The buffer has no output
  // 114 here, and the map records nothing.
  host::netlist_builder::input(buf, 9)->tie_to_constant(true);
  host::netlist_builder::input(buf, 22);
  const int data_gid = r().in(site, 9);
  const auto record = record_of({buf});
  tbx_ioss_port_map_obuf_top_level(buf->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(debug_texts(),
              ElementsAre("Cannot find a fanin at top level BLC port to port map to.  RE gid = " + std::to_string(data_gid)));
  EXPECT_THAT(calls(), IsEmpty());
}

// A pseudo-differential output's input without route element loses its entry; a tied one
// is looked for as a timing source is.
TEST_F(zr_pdo, an_input_without_route_element_is_unmapped_and_a_tied_one_is_looked_for) {
  // The enable is tied, so it is searched like a timing source and logs a line with its gid. Data
  // input 10 has no route port at the site and is unmapped.
  oe->tie_to_constant(true);
  const int oe_gid = r().in(site, 850);
  const auto record = record_of({pdo});
  tbx_ioss_port_map_pdo_top_level(pdo->get_id(), record.get(), &db, d->model(), k_top);
  EXPECT_THAT(calls(), ElementsAre(call{"unmap", in(pdo, 10), 0, -1}, call{"unmap", out(pdo, 114), 0, -1}));
  EXPECT_THAT(debug_texts(),
              ElementsAre("Cannot find a fanin at top level BLC port to port map to.  RE gid = " + std::to_string(oe_gid)));
}

// ---- the RPI map ---------------------------------------------------------------------------------------

class zr_rpi : public test::zr_io96 {
 protected:
  // An input with one top-level entry to a pin of the bank that carries an RPI bit.
  void top_entry(const CDB_ATOM_NODE* a, int port, const char* pin_name) {
    // rpi_map reads these top-level entries in db to find the bank pin of each input.
    db.map(in(a, port), pin(bank, pin_name), k_top);
  }
  std::vector<std::string> bits() {
    // Lists the bank's RPI settings as name=value, with F appended for a final bit.
    std::vector<std::string> out;
    for (const auto& [port, setting] : d->chip()->get_rpi(bank).settings())
      out.push_back(std::string(d->model()->get_port_name(port)) + "=" + (setting.value ? "1" : "0") +
                    (setting.final ? "F" : ""));
    // By name: the chip keeps them by port id, which follows the order pin names were first seen.
    std::sort(out.begin(), out.end());
    return out;
  }
  void run(const TBX_CONFIG* record) { creator.rpi_map(&db, record, d->chip(), nullptr); }
  // A lane in the mode whose core-input sources are traced, with one driven input `port` per
  // entry of `sources`: the route element that reaches that index, or -1 for none.
  CDB_ATOM_NODE* rpi_lane(int port, const std::vector<int>& sources) {
    CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE");
    // Attribute 1505 set to 8 is the lane mode whose core-input sources are traced; with another
    // value the lane is handled as any atom (see the empty-location test).
    enum_attr(lane, 1505, 8);
    // The port gets one index per source, so each index can be driven.
    host::cut::set_port_size(lane->get_atom_type(), port, static_cast<int>(sources.size()));
    for (int index = 0; index < static_cast<int>(sources.size()); ++index) {
      driven(lane, port, index);
      const int gid = r().in(site, port, index);
      // A negative entry leaves that index's route port without fan-in.
      if (sources[static_cast<std::size_t>(index)] >= 0)
        r().path({sources[static_cast<std::size_t>(index)], r().wire(), gid});
    }
    return lane;
  }
};

TEST_F(zr_rpi, output_buffer_bits_follow_data_and_inverted_output_enable) {
  // Data inverted with the enable not inverted sets both bits. Data not inverted with the enable
  // inverted sets neither, so the enable's bit follows the opposite of its inversion.
  for (const bool data_inverted : {true, false}) {
    // The device is reopened at the end of each pass, so the RPI ports are declared again.
    d->chip_model().rpi_port(bank, "d").rpi_port(bank, "oe");
    CDB_ATOM_NODE* buf = atom("buf", "IO_OBUF");
    driven(buf, 9)->set_inverted(data_inverted);
    driven(buf, 22)->set_inverted(!data_inverted);
    top_entry(buf, 9, "d");
    top_entry(buf, 22, "oe");
    const auto record = record_of({buf});
    // Bits of an earlier run are cleared first.
    TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, pin(bank, "d"), d->chip(), false);
    TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, pin(bank, "oe"), d->chip(), false);
    run(record.get());
    const std::vector<std::string> expected =
        data_inverted ? std::vector<std::string>{"d=1", "oe=1"} : std::vector<std::string>{};
    EXPECT_EQ(bits(), expected) << data_inverted;
    open(k_base_device);
    db = TBX_PORT_MAP_DB();
  }
}

// An output enable that is not connected gets no bit, though it is not inverted; a bit left
// on its port is cleared all the same.
TEST_F(zr_rpi, an_output_buffer_input_that_is_not_connected_gets_no_bit) {
  d->chip_model().rpi_port(bank, "loose_oe");
  CDB_ATOM_NODE* buf = atom("buf", "IO_OBUF");
  // Enable 22 exists with no driver.
  host::netlist_builder::input(buf, 22);
  top_entry(buf, 22, "loose_oe");
  const auto record = record_of({buf});
  TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(true, pin(bank, "loose_oe"), d->chip(), false);
  run(record.get());
  EXPECT_THAT(bits(), IsEmpty());
}

TEST_F(zr_rpi, forced_inputs_are_written_even_when_not_inverted_and_the_hack_skips_14545) {
  // Three RPI ports: the CPA clock, a tile controller input that is neither inverted nor forced,
  // and an inverted one at 14545.
  d->chip_model().rpi_port(bank, "cpa_clk").rpi_port(bank, "lane_in").rpi_port(bank, "hacked");
  CDB_ATOM_NODE* cpa = atom("cpa", "CPA");
  driven(cpa, 727);
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL");
  driven(tile, 14544);  // not inverted, not forced
  driven(tile, 14545)->set_inverted(true);
  top_entry(cpa, 727, "cpa_clk");
  top_entry(tile, 14544, "lane_in");
  top_entry(tile, 14545, "hacked");
  const auto record = record_of({cpa, tile});
  // With the hack on, 14545 is skipped; the forced CPA input still writes 0.
  rpi_hack_enabled = true;
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"cpa_clk=0"}));
  // With the hack off, the inversion of 14545 writes 1.
  rpi_hack_enabled = false;
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"cpa_clk=0", "hacked=1"}));
}

// The inputs written although not inverted, each beside inputs of its kind or port that
// are not.
TEST_F(zr_rpi, each_forced_input_is_written_when_not_inverted) {
  // Forced inputs write 0 when not inverted: UFI 14562 to 14565, tile controller 14543, CPA 727
  // and ESRAM 5732. Their neighbours, and the same port numbers on another kind, write nothing.
  const struct {
    const char* kind;
    int port;
    bool written;
  } cases[] = {{"UFI", 14562, true},      {"UFI", 14563, true},     {"UFI", 14564, true},     {"UFI", 14565, true},
               {"UFI", 14561, false},     {"UFI", 14566, false},    {"TILE_CTRL", 14543, true},
               {"TILE_CTRL", 14542, false}, {"TILE_CTRL", 727, false}, {"CPA", 727, true},   {"CPA", 728, false},
               {"CPA", 14543, false},     {"ESRAM", 5732, true},    {"ESRAM", 5733, false},   {"IOPLL", 727, false}};
  for (const auto& c : cases) {
    // Each row starts on a fresh device and port map.
    open(k_base_device);
    db = TBX_PORT_MAP_DB();
    d->chip_model().rpi_port(bank, "p");
    CDB_ATOM_NODE* a = atom("a", c.kind);
    driven(a, c.port);
    top_entry(a, c.port, "p");
    run(record_of({a}).get());
    EXPECT_EQ(bits(), c.written ? std::vector<std::string>{"p=0"} : std::vector<std::string>{})
        << c.kind << " " << c.port;
  }
}

// The ESRAM clock is its own RPI port: written on a pin without an RPI bit, untraced.
TEST_F(zr_rpi, the_esram_clock_is_written_on_its_own_port) {
  CDB_ATOM_NODE* esram = atom("esram", "ESRAM");
  driven(esram, 5732)->set_inverted(true);
  driven(esram, 5733)->set_inverted(true);
  top_entry(esram, 5732, "clk");
  top_entry(esram, 5733, "other");
  // The tracer reports no multiplexer for 'other'.
  host::tbx::set_tracer_rpi_mux(pin(bank, "other"), TBX_NO_CHIP_PORT);
  auto record = record_of({esram});
  // A walker is set, so the run gets past the walker check to the multiplexer error.
  record->set_blc_walker(new TBX_BLC_WALKER());
  EXPECT_EQ(expect_internal_error([&] { run(record.get()); }).text,
            "Trying to invert port chip/pio_1_2:other, which doesn't connect to RPI mux!");
  // The ESRAM clock's bit is already written when the traced port fails. It is written on 'clk', a
  // pin for which the chip model declares no RPI port.
  EXPECT_EQ(bits(), (std::vector<std::string>{"clk=1"}));
}

TEST_F(zr_rpi, a_pseudo_differential_output_flagged_as_such_sets_its_output_enable_when_not_inverted) {
  d->chip_model().rpi_port(bank, "pdo_oe");
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  driven(pdo, 850);
  top_entry(pdo, 850, "pdo_oe");
  const auto record = record_of({pdo});
  run(record.get());
  EXPECT_THAT(bits(), IsEmpty());  // handled as any other atom
  // With instance-name flags 0x4000, the uninverted enable writes 1 as a final bit.
  pdo->set_instance_name_flags(0x4000);
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"pdo_oe=1F"}));
}

// A flagged pseudo-differential output's enable that is not connected gets no bit.
TEST_F(zr_rpi, a_flagged_pseudo_differential_output_enable_that_is_not_connected_gets_no_bit) {
  d->chip_model().rpi_port(bank, "pdo_oe");
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  // The enable has no driver.
  host::netlist_builder::input(pdo, 850);
  top_entry(pdo, 850, "pdo_oe");
  pdo->set_instance_name_flags(0x4000);
  run(record_of({pdo}).get());
  EXPECT_THAT(bits(), IsEmpty());
}

// An inverted output enable is written as any inverted input is, and gets no final bit.
TEST_F(zr_rpi, a_flagged_pseudo_differential_output_with_an_inverted_output_enable_gets_no_final_bit) {
  d->chip_model().rpi_port(bank, "pdo_oe");
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT");
  driven(pdo, 850)->set_inverted(true);
  top_entry(pdo, 850, "pdo_oe");
  pdo->set_instance_name_flags(0x4000);
  run(record_of({pdo}).get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"pdo_oe=1"}));
}

TEST_F(zr_rpi, ports_are_traced_to_their_multiplexer_through_the_walker_or_the_fallback) {
  d->chip_model().rpi_port(bank, "mux_a").rpi_port(bank, "mux_b");
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL");
  // Both inputs are inverted: one reaches its multiplexer through the tracer, the other through
  // the walker.
  driven(tile, 14500)->set_inverted(true);
  driven(tile, 14501)->set_inverted(true);
  top_entry(tile, 14500, "traced");
  top_entry(tile, 14501, "walked");
  auto record = record_of({tile});
  host::tbx::set_tracer_rpi_mux(pin(bank, "traced"), pin(bank, "mux_a"));
  // "walked" reaches no multiplexer on this side: the walker takes it back to the block.
  const int top_gid = r().wire(), block_gid = r().wire();
  host::tbx::set_tracer_port_gid(pin(bank, "walked"), top_gid);
  host::tbx::set_tracer_port_gid(pin(bank, "mux_b"), block_gid);
  host::tbx::set_walker_link(block_gid, top_gid);
  // A port the tracer cannot place needs the walker, and a record without one is an internal
  // error.
  EXPECT_EQ(expect_internal_error([&] { run(record.get()); }).text, "BLC_WALKER is not set!");
  record->set_blc_walker(new TBX_BLC_WALKER());
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"mux_a=1", "mux_b=1"}));
}

TEST_F(zr_rpi, a_port_that_reaches_no_multiplexer_is_an_internal_error) {
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL");
  driven(tile, 14500)->set_inverted(true);
  // No tracer entry is given for 'nowhere'.
  top_entry(tile, 14500, "nowhere");
  auto record = record_of({tile});
  record->set_blc_walker(new TBX_BLC_WALKER());
  // The fallback finds no MPFE interface behind the port: the port itself, which carries
  // no bit, is skipped silently.
  run(record.get());
  EXPECT_THAT(bits(), IsEmpty());
  // Told that the port reaches no multiplexer, rpi_map raises the error naming the chip port.
  host::tbx::set_tracer_rpi_mux(pin(bank, "nowhere"), TBX_NO_CHIP_PORT);
  EXPECT_EQ(expect_internal_error([&] { run(record.get()); }).text,
            "Trying to invert port chip/pio_1_2:nowhere, which doesn't connect to RPI mux!");
}

TEST_F(zr_rpi, the_fallback_takes_the_top_level_port_behind_an_mpfe_interface_and_keeps_the_port_without_fan_in) {
  // The chain runs top-level port, wires f and e, an element of kind 3295, then the port. The
  // fallback walks back from the port through the 3295 element and its fan-in to the top-level
  // port.
  const int e = r().wire(), f = r().wire(), iface = r().element(3295, "mpfe_if");
  const int port_gid = r().wire();
  const int top = r().top("fallback_top");
  r().path({top, f, e, iface, port_gid});
  host::tbx::set_tracer_port_gid(pin(bank, "p"), port_gid);
  host::tbx::set_tracer_port_gid(pin(bank, "fallback_top"), top);
  const auto record = record_of({});  // builds the chip model
  EXPECT_EQ(tbx_ioss_rpi_fallback_port(pin(bank, "p")), pin(bank, "fallback_top"));
  // An interface element with a fan-in but no further one: the port itself.
  const int lone_if = r().element(3295, "mpfe_if_2"), lone_e = r().wire(), lone_port = r().wire();
  r().path({lone_e, lone_if, lone_port});
  host::tbx::set_tracer_port_gid(pin(bank, "q"), lone_port);
  EXPECT_EQ(tbx_ioss_rpi_fallback_port(pin(bank, "q")), pin(bank, "q"));
  // An element of another kind in the interface's place, or an interface whose fan-ins reach
  // no top-level port: the port itself.
  const int other_kind = r().element(3296, "not_mpfe_if"), other_port = r().wire();
  r().path({r().top("other_top"), r().wire(), r().wire(), other_kind, other_port});
  host::tbx::set_tracer_port_gid(pin(bank, "r"), other_port);
  EXPECT_EQ(tbx_ioss_rpi_fallback_port(pin(bank, "r")), pin(bank, "r"));
  const int dead_if = r().element(3295, "mpfe_if_3"), dead_port = r().wire();
  r().path({r().wire(), r().wire(), dead_if, dead_port});
  host::tbx::set_tracer_port_gid(pin(bank, "s"), dead_port);
  EXPECT_EQ(tbx_ioss_rpi_fallback_port(pin(bank, "s")), pin(bank, "s"));
}

TEST_F(zr_rpi, a_port_feeds_the_mpfe_within_five_steps_only_and_not_through_kind_1544) {
  for (const int steps : {5, 6}) {
    // steps-1 wires follow the port, then an element of kind 3290. Five steps reach it and six do
    // not.
    int previous = r().wire();
    host::tbx::set_tracer_port_gid(pin(bank, "p"), previous);
    for (int i = 1; i < steps; ++i) {
      const int next = r().wire();
      r().path({previous, next});
      previous = next;
    }
    r().path({previous, r().element(3290, "mpfe")});
    EXPECT_EQ(tbx_ioss_port_feeds_mpfe(pin(bank, "p")), steps == 5) << steps;
  }
  const int start = r().wire();
  // An element of kind 1544 on the way blocks the walk.
  r().path({start, r().element(1544, "blocked"), r().element(3290, "mpfe_behind_1544")});
  host::tbx::set_tracer_port_gid(pin(bank, "q"), start);
  EXPECT_FALSE(tbx_ioss_port_feeds_mpfe(pin(bank, "q")));
  // The port's own element is followed whatever its kind.
  const int own_1544 = r().element(1544, "own_1544");
  r().path({own_1544, r().element(3290, "mpfe_after_own_1544")});
  host::tbx::set_tracer_port_gid(pin(bank, "s"), own_1544);
  EXPECT_TRUE(tbx_ioss_port_feeds_mpfe(pin(bank, "s")));
  // With verbose debug, the check logs a line starting with 'MPFE CHECK: '.
  tbx_ioss_io96_verbose_debug = true;
  tbx_ioss_port_feeds_mpfe(pin(bank, "p"));
  EXPECT_THAT(debug_texts().back(), ::testing::StartsWith("MPFE CHECK: "));
}

// The bank's two non-atom ports: core-interface elements fed from a UFI location of the
// bank and reached from top-level ports.
class zr_non_atom_ports : public zr_rpi {
 protected:
  void SetUp() override {
    // c2p[11] reaches input 14561 of a UFI location placed at 1,2, whose output 4207 feeds a
    // dft_core2db element of kind 2997. c2p[12] comes through a UFI placed at 5,5 instead, and
    // c2p[13] reaches an element without the marker; neither is named.
    zr_rpi::SetUp();
    d->chip_model().rpi_port(bank, "c2p[11]");
    const int ufi = d->location("UFI", {7, 7});
    d->route().place_info().place_block(ufi, 1, 2);
    const int ufi_out = d->route().add_output_port(ufi, 4207, 0, 3131, 0);
    const int ufi_in = d->route().add_input_port(ufi, 14561, 0, 3130, 0);
    const int elsewhere = d->location("UFI", {8, 8});
    d->route().place_info().place_block(elsewhere, 5, 5);
    const int other_out = d->route().add_output_port(elsewhere, 4207, 0, 3131, 1);
    const int kept = r().element(2997, "x__dft_core2db__y");
    r().path({r().top("c2p[11]"), ufi_in});
    r().path({ufi_out, kept});
    const int foreign = r().element(2997, "z__dft_core2db__w");
    r().path({r().top("c2p[12]"), other_out, foreign});
    r().path({r().top("c2p[13]"), r().element(2997, "not_dft")});
  }
};

TEST_F(zr_non_atom_ports, the_banks_non_atom_ports_get_their_bits) {
  // An empty record gets no bits (see the empty-bank test), so the record holds one atom of a kind
  // whose ports play no part here.
  const CDB_ATOM_NODE* a = atom("a", "HMC");
  const auto record = record_of({a});
  EXPECT_THAT(tbx_ioss_non_atom_port_names(record.get(), d->chip()), ElementsAre("c2p[11]"));
  // c2p[11] is not an atom input, yet rpi_map sets its bit to 1.
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"c2p[11]=1"}));
}

// A core-interface element fed from the bank's UFI is a non-atom port only with the
// "dft_core2db" marker in its name.
TEST_F(zr_non_atom_ports, a_core_interface_element_without_the_marker_is_no_non_atom_port) {
  // Same wiring as c2p[11], at another UFI with the bank's placement, but the element name has
  // core2db without dft_.
  const int ufi = d->location("UFI", {9, 9});
  d->route().place_info().place_block(ufi, 1, 2);
  const int ufi_out = d->route().add_output_port(ufi, 4207, 0, 3131, 2);
  const int unmarked = r().element(2997, "x__core2db__y");
  r().path({r().top("c2p[14]"), d->route().add_input_port(ufi, 14561, 0, 3130, 2)});
  r().path({ufi_out, unmarked});
  const auto record = record_of({atom("a", "HMC")});
  EXPECT_THAT(tbx_ioss_non_atom_port_names(record.get(), d->chip()), ElementsAre("c2p[11]"));
}

// An element fed from a UFI of another row is not the bank's, and one of the bank's that no
// top-level port reaches names nothing.
TEST_F(zr_non_atom_ports, only_the_banks_elements_that_a_top_level_port_reaches_are_named) {
  const int other_row = d->location("UFI", {9, 9});
  // Placed at 1,3, so its element is not the bank's and is left out.
  d->route().place_info().place_block(other_row, 1, 3);
  r().path({r().top("c2p[15]"), d->route().add_input_port(other_row, 14561, 0, 3130, 2)});
  r().path({d->route().add_output_port(other_row, 4207, 0, 3131, 2), r().element(2997, "r__dft_core2db__1")});
  // A UFI with the bank's placement, but no top-level port reaches its input, so it names nothing.
  const int unreached = d->location("UFI", {10, 10});
  d->route().place_info().place_block(unreached, 1, 2);
  r().path({d->route().add_output_port(unreached, 4207, 0, 3131, 3), r().element(2997, "u__dft_core2db__2")});
  const auto record = record_of({atom("a", "HMC")});
  EXPECT_THAT(tbx_ioss_non_atom_port_names(record.get(), d->chip()), ElementsAre("c2p[11]"));
}

// Output ports of another type, or of another kind of element, on the way back to the
// bank's UFI are passed by.
TEST_F(zr_non_atom_ports, other_output_ports_on_the_way_to_the_banks_ufi_are_passed_by) {
  const int ufi = d->location("UFI", {9, 9});
  d->route().place_info().place_block(ufi, 1, 2);
  const int elsewhere = d->location("UFI", {11, 11});
  d->route().place_info().place_block(elsewhere, 6, 6);
  r().path({r().top("c2p[16]"), d->route().add_input_port(ufi, 14561, 0, 3130, 2)});
  // On the way back from the element lie an output of type 4208 and another 4207 output with
  // different arguments before the bank's UFI output. Both are passed by, so c2p[16] is named
  // after c2p[11].
  r().path({d->route().add_output_port(ufi, 4207, 0, 3131, 2), d->route().add_output_port(elsewhere, 4208, 0, 3131, 3),
            d->route().add_output_port(elsewhere, 4207, 1, 3130, 4), r().element(2997, "p__dft_core2db__16")});
  const auto record = record_of({atom("a", "HMC")});
  EXPECT_THAT(tbx_ioss_non_atom_port_names(record.get(), d->chip()), ElementsAre("c2p[11]", "c2p[16]"));
}

// Above a used MPFE tile only the ports that feed it lose their bits: an atom's traced port
// that does not keeps it, a non-atom port that does is skipped.
TEST_F(zr_non_atom_ports, above_a_used_mpfe_only_the_ports_that_feed_it_lose_their_bits) {
  d->chip_model().rpi_port(bank, "mux");
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL");
  driven(tile, 14500)->set_inverted(true);
  top_entry(tile, 14500, "traced");
  host::tbx::set_tracer_rpi_mux(pin(bank, "traced"), pin(bank, "mux"));
  // mux's gid has no path to an MPFE element, so the atom's traced bit stays.
  host::tbx::set_tracer_port_gid(pin(bank, "mux"), r().wire());
  const int c2p_gid = r().wire();
  // c2p[11]'s gid reaches an MPFE element, so above a used MPFE its bit is skipped.
  r().path({c2p_gid, r().element(3290, "mpfe")});
  host::tbx::set_tracer_port_gid(pin(bank, "c2p[11]"), c2p_gid);
  auto record = record_of({tile});
  record->set_property(bcm("MPFE_RELATION"), bcm("ABOVE_USED_TILEAB"));
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"mux=1"}));
}

// A non-atom port without an RPI bit is taken to the port behind the MPFE interface before
// it; one that still has none is skipped.
TEST_F(zr_non_atom_ports, a_non_atom_port_without_rpi_bit_goes_to_its_fallback_port) {
  d->chip_model().rpi_port(bank, "fb_top");
  // Two more non-atom ports, c2p[20] and c2p[21], at UFIs with the bank's placement; neither has
  // an RPI port in the chip model.
  for (const int index : {4, 5}) {
    const int ufi = d->location("UFI", {static_cast<std::int16_t>(20 + index), 20});
    d->route().place_info().place_block(ufi, 1, 2);
    const std::string bit = std::to_string(16 + index);
    r().path({r().top(("c2p[" + bit + "]").c_str()), d->route().add_input_port(ufi, 14561, 0, 3130, index)});
    r().path({d->route().add_output_port(ufi, 4207, 0, 3131, index), r().element(2997, ("x__dft_core2db__" + bit).c_str())});
  }
  const int port = r().wire(), fb_top = r().top("fb_top");
  r().path({fb_top, r().wire(), r().wire(), r().element(3295, "mpfe_if"), port});
  // c2p[20] alone has a tracer gid, behind an MPFE interface with fb_top before it, so its bit
  // goes to fb_top. c2p[21] finds no fallback port with a bit and is skipped.
  host::tbx::set_tracer_port_gid(pin(bank, "c2p[20]"), port);
  host::tbx::set_tracer_port_gid(pin(bank, "fb_top"), fb_top);
  run(record_of({atom("a", "HMC")}).get());
  EXPECT_THAT(bits(), ::testing::UnorderedElementsAre("c2p[11]=1", "fb_top=1"));
}

TEST_F(zr_non_atom_ports, an_empty_bank_and_an_esram_bank_get_none) {
  run(record_of({}).get());
  EXPECT_THAT(bits(), IsEmpty());
  // An ESRAM bank built directly and mapped with the non-atom function gets no bits either.
  TBX_CONFIG esram(bcm("zresram_bf"), bcm("zresram_bf"), d->model());
  esram.create_hier_config(d->model()->get_tree().get_branch(bank));
  tbx_ioss_rpi_map_non_atom_ports(&esram, d->chip(), false);
  EXPECT_THAT(bits(), IsEmpty());
}

TEST_F(zr_non_atom_ports, the_verbose_cross_check_prints_and_changes_nothing) {
  // Verbose debug plus the module's debug level print TRKTRK lines: the gids found, a hardcoded
  // list and each port name. The bits match a run without them.
  tbx_ioss_io96_verbose_debug = true;
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  const auto record = record_of({atom("a", "HMC")});
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"c2p[11]=1"}));
  const auto texts = debug_texts();
  EXPECT_THAT(texts, Contains("TRKTRK: l_get_non_atom_port_re_gids returns:"));
  EXPECT_THAT(texts, Contains("TRKTRK: hardcoded"));
  EXPECT_THAT(texts, Contains("TRKTRK: s235_0_38__vio_mlab_core_periphery__c2p[9]"));
  EXPECT_THAT(texts, Contains("TRKTRK: c2p[11]"));
  host::msg::disable_module("TBX_IOSS");
}

TEST_F(zr_rpi, lane_sources_at_empty_locations_are_traced_to_their_top_level_port) {
  d->chip_model().rpi_port(bank, "free_src").rpi_port(bank, "used_src");
  const int free_loc = d->location("UFI", {3, 3});
  const int used_loc = d->location("UFI", {4, 4});
  // Both UFI locations are placed. The lane's two sources are their 14561 inputs, each with its
  // element position set to its placement.
  d->route().place_info().place_block(free_loc, 10, 1);
  d->route().place_info().place_block(used_loc, 11, 1);
  const int free_src = d->route().add_input_port(free_loc, 14561, 0, 3130, 0);
  const int used_src = d->route().add_input_port(used_loc, 14561, 0, 3130, 1);
  d->route().set_element_xyz(free_src, 10, 1);
  d->route().set_element_xyz(used_src, 11, 1);
  const int free_top = r().top("free_src"), used_top = r().top("used_src");
  r().path({free_top, r().wire(), free_src});
  r().path({used_top, r().wire(), used_src});
  host::tbx::set_tracer_port_gid(pin(bank, "free_src"), free_top);
  host::tbx::set_tracer_port_gid(pin(bank, "used_src"), used_top);
  CDB_ATOM_NODE* lane = rpi_lane(14245, {free_src, used_src});
  // A UFI atom on used_loc makes that source occupied, so its port is not traced.
  atom("occupant", "UFI")->set_location_index(used_loc);
  const auto record = record_of({lane});
  // Both gids of the tracer: set_rpi traces each port back to itself.
  host::tbx::set_tracer_rpi_mux(pin(bank, "free_src"), pin(bank, "free_src"));
  run(record.get());
  // The free source traces to its top-level port and writes a final 1.
  EXPECT_EQ(bits(), (std::vector<std::string>{"free_src=1F"}));
  // In another mode the lane is an atom as any other: none of its sources is traced.
  d->chip()->get_rpi(bank).unset_rpi_bit(pin(bank, "free_src"));
  enum_attr(lane, 1505, 7);
  run(record.get());
  EXPECT_THAT(bits(), IsEmpty());
}

// The lane's second core input is followed as the first is, up to its last index.
TEST_F(zr_rpi, the_lanes_second_core_input_is_traced_up_to_its_last_index) {
  d->chip_model().rpi_port(bank, "src_b");
  const int free_loc = d->location("UFI", {3, 3});
  d->route().place_info().place_block(free_loc, 10, 1);
  const int source = d->route().add_input_port(free_loc, 14561, 0, 3130, 0);
  d->route().set_element_xyz(source, 10, 1);
  const int top = r().top("src_b");
  r().path({top, r().wire(), source});
  host::tbx::set_tracer_port_gid(pin(bank, "src_b"), top);
  host::tbx::set_tracer_rpi_mux(pin(bank, "src_b"), pin(bank, "src_b"));
  // Indices 0 and 1 have no source; index 2, the last, reaches the free location.
  run(record_of({rpi_lane(14246, {-1, -1, source})}).get());  // the last index alone reaches it
  EXPECT_EQ(bits(), (std::vector<std::string>{"src_b=1F"}));
}

// A lane source at an empty location whose fan-in reaches no top-level port sets nothing.
TEST_F(zr_rpi, a_lane_source_that_no_top_level_port_reaches_sets_nothing) {
  const int free_loc = d->location("UFI", {3, 3});
  d->route().place_info().place_block(free_loc, 10, 1);
  const int source = d->route().add_input_port(free_loc, 14561, 0, 3130, 0);
  d->route().set_element_xyz(source, 10, 1);
  // The source's fan-in is a bare wire, so no top-level port is found.
  r().path({r().wire(), source, r().wire(), r().in(site, 14245)});
  CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE");
  enum_attr(lane, 1505, 8);
  driven(lane, 14245);
  run(record_of({lane}).get());
  EXPECT_THAT(bits(), IsEmpty());
}

TEST_F(zr_rpi, a_bank_above_a_used_mpfe_skips_ports_that_feed_it) {
  d->chip_model().rpi_port(bank, "mux");
  CDB_ATOM_NODE* tile = atom("tile", "TILE_CTRL");
  driven(tile, 14500)->set_inverted(true);
  top_entry(tile, 14500, "traced");
  const int mux_gid = r().wire();
  r().path({mux_gid, r().element(3290, "mpfe")});
  host::tbx::set_tracer_rpi_mux(pin(bank, "traced"), pin(bank, "mux"));
  host::tbx::set_tracer_port_gid(pin(bank, "mux"), mux_gid);
  auto record = record_of({tile});
  record->set_property(bcm("MPFE_RELATION"), bcm("ABOVE_USED_TILEAB"));
  // ABOVE_USED_TILEAB with a multiplexer that feeds the MPFE skips the bit. ABOVE_TILEAB is not a
  // used relation, so the same run writes it.
  run(record.get());
  EXPECT_THAT(bits(), IsEmpty());
  record->set_property(bcm("MPFE_RELATION"), bcm("ABOVE_TILEAB"));
  run(record.get());
  EXPECT_EQ(bits(), (std::vector<std::string>{"mux=1"}));
}

}  // namespace
