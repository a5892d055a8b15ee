// The IO96B config creator: serial data and records, the timing and top-level maps with the
// register renaming, the per-atom mappers (buffers, byte blocks, adaptors, registers), the
// power map and the RPI map.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/config/tbx_netlist.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom_kind.h"
#include "io96b_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using test::expect_internal_error;
using access = tbx_ioss_io96b_creator_access;

// Resolves a port kind's number from its name through host::dsym::port_type, so a test can connect
// or expect ports that are known by name rather than by a fixed number such as 9 or 114.
int kind(const char* name) { return host::dsym::port_type(name); }

// Adds nothing to test::io96b. It exists so the creator tests share one fixture name and get the
// same creator, device, netlist and port-map database that the base fixture sets up.
class io96b_creator : public test::io96b {};

// ---- serial data and records ---------------------------------------------------------------------

TEST_F(io96b_creator, serial_data_is_built_once_per_run_from_the_io96b_kinds) {
  // The second call must not reach the generic library again: exactly one request is expected
  // below, so initialization is skipped while serial data is already ready.
  creator.initialize_serial_data(nullptr);
  creator.initialize_serial_data(nullptr);
  const auto requests = host::tbx_generic::serial_data_requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests.front();
  // The request carries 29 atom kinds. IO_PAD is deliberately not among them, even though pad
  // atoms can sit in a record and are handled later by the top-level map.
  EXPECT_EQ(r.atom_types.size(), 29u);
  EXPECT_THAT(r.atom_types, Contains("SSM_P2C_FABRIC_ADAPTOR"));
  EXPECT_THAT(r.atom_types, Not(Contains("IO_PAD")));
  EXPECT_THAT(r.block_types, ElementsAre("io96"));
  EXPECT_THAT(r.placed_types, ElementsAre("IO96"));
  EXPECT_FALSE(r.flag);
  EXPECT_EQ(r.name, "cdfi");
  EXPECT_FALSE(r.existing);
  EXPECT_EQ(r.text, "");
  // Comparing addresses shows that get_atom_database hands back the same database object on every
  // call, not a fresh one. That database carries the same name, "cdfi", as the request.
  EXPECT_EQ(&creator.get_atom_database(), &creator.get_atom_database());
  EXPECT_EQ(creator.get_atom_database().name(), "cdfi");

  // Cleanup must both clear the ready flag and empty the database. Only then does the next
  // initialize issue a new request, which is why the stub's request log grows from 1 to 2.
  creator.cleanup_serial_data();
  EXPECT_FALSE(access::serial_data_ready(creator));
  EXPECT_TRUE(creator.get_atom_database().empty());
  creator.initialize_serial_data(nullptr);
  EXPECT_EQ(host::tbx_generic::serial_data_requests().size(), 2u);
  EXPECT_TRUE(access::serial_data_ready(creator));
}

// The atom kinds of an IO96B bank, each handed to the generic library by name.
TEST_F(io96b_creator, the_run_takes_the_atom_kinds_of_an_io96b_bank) {
  // The full list of kinds is checked without regard to order, because the creator may hand them
  // over in any sequence.
  creator.initialize_serial_data(nullptr);
  const auto requests = host::tbx_generic::serial_data_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests.front().atom_types,
              ::testing::UnorderedElementsAre(
                  "IOPLL", "IO_IBUF", "IO_OBUF", "DDIO_IN", "DDIO_OUT", "BYTE", "BYTE_CONTROL", "CLKGEN",
                  "COMPENSATION_BLOCK", "GPIO_DFM", "GPIO_JTAG", "HMC", "HMC_C2P_FABRIC_ADAPTOR",
                  "HMC_P2C_FABRIC_ADAPTOR", "INPUT_DELAY_CHAIN", "LANE_C2P_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR",
                  "LVDS_RX", "NOC_FABRIC_ADAPTOR", "OE_DELAY_CHAIN", "OUT_DELAY_CHAIN", "DDIO_OE", "IOSSM",
                  "PSEUDO_DIFF_OUT", "PHY_ADAPTOR", "REFTREE_BAL", "SEQ", "SSM_C2P_FABRIC_ADAPTOR",
                  "SSM_P2C_FABRIC_ADAPTOR"));
}

TEST_F(io96b_creator, an_empty_answer_of_the_generic_library_is_an_internal_error) {
  // The stub makes the next generic initialize answer empty. The creator must then raise an
  // internal error carrying the failed condition's text and the TBX_IOSS module, and must not mark
  // serial data as ready.
  host::tbx_generic::fail_next_initialize();
  const auto e = expect_internal_error([&] { creator.initialize_serial_data(nullptr); });
  EXPECT_EQ(e.text, "this->is_initialized()");
  EXPECT_EQ(e.module, "TBX_IOSS");
  EXPECT_FALSE(access::serial_data_ready(creator));
}

TEST_F(io96b_creator, records_are_made_of_io96_elements_and_intent_instances_are_refused) {
  // Adds an element to the chip model root before records are built. Walking every tree element
  // below must still yield exactly one record, keyed by the io96_b0 name.
  d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_1");
  creator.initialize_serial_data(nullptr);
  TBX_CFG_DB records;
  // create_configs is offered every element index of the model tree. It is the creator that
  // decides which elements produce records, not the caller.
  for (int element = 0; element < d->model()->get_tree().size(); ++element)
    creator.create_configs(d->model(), element, &records);
  ASSERT_EQ(records.size(), 1u);
  const TBX_CONFIG* record = records.get_config(test::bcm("io96_b0"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_block_type(), test::bcm("io96"));
  EXPECT_EQ(record->get_instance_id(), bank);
  // The generic library's call log must show that the record was created for the bank's instance
  // id with block type io96.
  EXPECT_THAT(host::tbx_generic::calls(), Contains("create_configs(" + std::to_string(bank) + ", io96)"));

  // The overload taking an intent instance always raises UNIMPLEMENTED. A null pointer is enough
  // to reach it, since the refusal comes before any use of the argument.
  const auto e = expect_internal_error([&] { creator.create_configs(static_cast<const DBCM_INTENT_INSTANCE*>(nullptr), &records); });
  EXPECT_EQ(e.text, "UNIMPLEMENTED");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// A record without atoms gets no walker. A record with atoms gets one, and populating it again
// keeps the very same walker pointer instead of replacing it.
TEST_F(io96b_creator, populate_config_attaches_one_walker_to_a_record_with_atoms) {
  auto empty = record_of({});
  creator.populate_config(empty.get(), nullptr, d->model());
  EXPECT_EQ(empty->get_blc_walker(), nullptr);
  auto record = record_of({atom("buf", "IO_IBUF", "IO_IBUF", "")});
  creator.populate_config(record.get(), nullptr, d->model());
  const TBX_BLC_WALKER* walker = record->get_blc_walker();
  ASSERT_NE(walker, nullptr);
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(record->get_blc_walker(), walker);
}

// ---- timing and top-level maps -------------------------------------------------------------------

TEST_F(io96b_creator, the_timing_map_runs_its_passes_in_order_and_unmaps_only_with_atoms) {
  // The sub-instance must exist in the bank before any map can land on it. Paths that are never
  // added this way are treated as missing, as the x0/missing case further down shows.
  sub("x0/xgpio_0/xio_gpio_ireg");
  const auto empty = record_of({});
  // With an empty record, only the three map passes run, in this order. None of the unmap passes
  // is called, because unmapping needs atoms.
  creator.port_map_timing(&db, empty.get(), d->chip());
  EXPECT_THAT(host::tbx_generic::calls(),
              ElementsAre("port_map_timing(io96_b0)", "register_map(io96_b0)", "TBX_YV_IOPLL::register_map(io96_b0)"));

  // Clears the stub's logs so the next expectation sees only the calls made by the second run.
  host::tbx_generic::reset();
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/XGPIO_0/IREG");
  // Register role 396 with port 7 driven. The expectations below show such a register landing on
  // xio_gpio_ireg's fr_in_clk pin.
  ff->set_register_role(396);
  driven(ff, 7);
  // The register name carries the uppercase XIO_IN_FF marker. That marker is what makes the timing
  // map unmap this register's generic entry at the end.
  host::tbx_generic::add_register(ff->get_id(), "x0/xgpio_0/XIO_IN_FF");
  const auto record = record_of({ff});
  creator.port_map_timing(&db, record.get(), d->chip());
  EXPECT_THAT(host::tbx_generic::calls(),
              ElementsAre("port_map_timing(io96_b0)", "register_map(io96_b0)", "TBX_YV_IOPLL::register_map(io96_b0)",
                          "register_unmap(io96_b0)", "TBX_YV_IOPLL::register_unmap(io96_b0)",
                          "do_unused_atom_register_unmap(io96_b0)"));
  // The generic filters keep nothing; the register's own pins come from the creator, and
  // the renamed flip-flop register loses its generic timing entry.
  EXPECT_THAT(host::tbx_generic::answers(), IsEmpty());
  // The entries come in this order: the register under its lowercased name, the clock port on
  // fr_in_clk, the REGISTER entry on the same pin, and finally the unmap of the original uppercase
  // register name.
  EXPECT_THAT(maps(), ElementsAre("ff.REGISTER:x0/xgpio_0/XIO_IN_FF -> io96_b0:x0/xgpio_0/xio_in_ff (0)",
                                  "ff.DB_IPORT_7[0] -> io96_b0/x0/xgpio_0/xio_gpio_ireg:fr_in_clk (0)",
                                  "ff.REGISTER: -> io96_b0/x0/xgpio_0/xio_gpio_ireg:fr_in_clk (0)",
                                  "timing_unmap ff.REGISTER:x0/xgpio_0/XIO_IN_FF"));
}

// Registers are added ff first, then pll. The expected maps keep the passes in sequence: the run's
// registers, then the IOPLL's, and only after both does the creator map the atom's own ports.
TEST_F(io96b_creator, the_timing_map_maps_the_run_registers_then_the_iopll_registers_then_its_own_ports) {
  sub("x0/xgpio_0/xio_gpio_ireg");
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/XGPIO_0/IREG");
  ff->set_register_role(396);
  driven(ff, 7);
  CDB_ATOM_NODE* pll = atom("pll", "IOPLL", "IOPLL", "");
  host::tbx_generic::add_register(ff->get_id(), "x0/xgpio_0/capture");
  host::tbx_generic::add_register(pll->get_id(), "x0/pll/counter");
  const auto record = record_of({ff, pll});
  creator.port_map_timing(&db, record.get(), d->chip());
  EXPECT_THAT(maps(), ElementsAre("ff.REGISTER:x0/xgpio_0/capture -> io96_b0:x0/xgpio_0/capture (0)",
                                  "pll.REGISTER:x0/pll/counter -> io96_b0:x0/pll/counter (0)",
                                  "ff.DB_IPORT_7[0] -> io96_b0/x0/xgpio_0/xio_gpio_ireg:fr_in_clk (0)",
                                  "ff.REGISTER: -> io96_b0/x0/xgpio_0/xio_gpio_ireg:fr_in_clk (0)"));
}

// Only the pad's term is offered to the generic filter, with filter 0. The buffer wired to it is
// not offered, and nothing is kept.
TEST_F(io96b_creator, the_top_level_map_offers_the_terms_of_pads_only_and_keeps_none) {
  CDB_ATOM_NODE* pad = atom("pad", "IO_PAD", "IO_PAD", "");
  CDB_ATOM_NODE* buffer = atom("buf", "IO_OBUF", "IO_OBUF", "");
  // Wires the buffer's port 114 into the pad's port 1, so the pad has a connected term to offer.
  host::netlist_builder::wire(buffer, 114, pad, 1);
  const auto record = record_of({pad, buffer});
  creator.port_map_top_level(&db, record.get(), d->chip());
  const auto answers = host::tbx_generic::answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front().atom_id, pad->get_id());
  EXPECT_EQ(answers.front().filter, 0);
  EXPECT_THAT(host::tbx_generic::calls(), ElementsAre("port_map_top_level(io96_b0)"));
}

// One register-renaming case. name is the printed label, register_name is the input, and added is
// the single name expected in the set, or nullptr when the set must stay empty.
struct rename_case {
  const char* name;
  const char* register_name;
  const char* added;  // nullptr: nothing
};
// Makes gtest print a case by its label instead of dumping the struct's bytes in failure messages
// and test names.
void PrintTo(const rename_case& c, std::ostream* os) { *os << c.name; }
class io96b_rename : public ::testing::TestWithParam<rename_case> {};

TEST_P(io96b_rename, flip_flop_registers_get_their_gpio_register_names) {
  std::set<std::string> names;
  // The function adds at most one name to the set it is given. Each case therefore checks either a
  // single element or an empty set.
  tbx_ioss_io96b_rename_ff_register(GetParam().register_name, names);
  if (GetParam().added) EXPECT_THAT(names, ElementsAre(GetParam().added));
  else EXPECT_THAT(names, IsEmpty());
}

// Only the uppercase markers count, and a hit lowercases the whole name. XIO_IN_FF beats
// XIO_OUT_FF, which beats XIO_OE_FF, and only the first occurrence is replaced. For example,
// "p/XIO_OUT_FF/XIO_IN_FF" becomes "p/xio_out_ff/xio_gpio_ireg".
INSTANTIATE_TEST_SUITE_P(
    names, io96b_rename,
    ::testing::Values(rename_case{"input", "top/XIO_IN_FF/q", "top/xio_gpio_ireg/q"},
                      rename_case{"lower_case_marker", "top/xio_in_ff/q", nullptr},
                      rename_case{"output_lower_cases_all", "A/XIO_OUT_FF/B", "a/xio_gpio_oreg/b"},
                      rename_case{"output_enable", "x/XIO_OE_FF", "x/xio_gpio_ereg"},
                      rename_case{"input_wins", "p/XIO_OUT_FF/XIO_IN_FF", "p/xio_out_ff/xio_gpio_ireg"},
                      rename_case{"output_wins_over_output_enable", "p/XIO_OE_FF/XIO_OUT_FF",
                                  "p/xio_oe_ff/xio_gpio_oreg"},
                      rename_case{"first_occurrence", "p/XIO_IN_FF/XIO_IN_FF", "p/xio_gpio_ireg/xio_in_ff"},
                      rename_case{"no_marker", "p/XIO_INX", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Each unused register kind releases the clock pin of its own sub-block. ireg uses
// xio_gpio_ddio_in:capt_pej_clk, oreg uses xio_gpio_ddio_out:clk, and ereg uses
// xio_gpio_oe_reg:fr_clk_buf.
TEST_F(io96b_creator, unused_registers_release_the_clock_of_their_ddio_block) {
  sub("x0/g/xio_gpio_ireg/xio_gpio_ddio_in");
  sub("x0/g/xio_gpio_oreg/xio_gpio_ddio_out");
  sub("x0/g/xio_gpio_ereg/xio_gpio_oe_reg");
  CDB_ATOM_NODE* a = atom("buf", "IO_OBUF", "IO_OBUF", "");
  const auto record = record_of({a});
  // The uppercase "XIO_GPIO_IREG" and "other" texts are included to show that the kind text is
  // matched exactly. Only the three lowercase kinds produce an entry.
  for (const char* kind_text : {"xio_gpio_ireg", "xio_gpio_oreg", "xio_gpio_ereg", "XIO_GPIO_IREG", "other"}) {
    const std::string path = std::string("X0/G/") + kind_text;
    tbx_ioss_io96b_unmap_unused_register(&db, record.get(), d->chip(), path, kind_text, a->get_id());
  }
  EXPECT_THAT(maps(), ElementsAre("buf.UNREGISTER: -> io96_b0/x0/g/xio_gpio_ireg/xio_gpio_ddio_in:capt_pej_clk (0)",
                                  "buf.UNREGISTER: -> io96_b0/x0/g/xio_gpio_oreg/xio_gpio_ddio_out:clk (0)",
                                  "buf.UNREGISTER: -> io96_b0/x0/g/xio_gpio_ereg/xio_gpio_oe_reg:fr_clk_buf (0)"));
  // A register block the bank lacks is skipped with a debug line.
  host::msg::set_debug_enabled(true);
  // Debug output and TBX_IOSS at level 2 are both needed for the skip line to be captured by
  // debug_texts.
  host::msg::enable_module("TBX_IOSS", 2);
  // x0/missing was never added to the bank. The call count therefore stays at three, and the debug
  // line names the sub-block path that was looked for.
  tbx_ioss_io96b_unmap_unused_register(&db, record.get(), d->chip(), "x0/missing", "xio_gpio_ireg", a->get_id());
  EXPECT_EQ(db.calls().size(), 3u);
  EXPECT_THAT(debug_texts(), Contains(HasSubstr("x0/missing/xio_gpio_ddio_in")));
}

// ---- IO buffers ------------------------------------------------------------------------------------

struct index_case {
  // One buffer-path case. lane of -1 means no indices are expected, and pair and pin are then
  // ignored.
  const char* name;
  const char* path;
  int lane;  // -1: no numbers
  int pair;
  int pin;
};
void PrintTo(const index_case& c, std::ostream* os) { *os << c.name; }
class io96b_buffer_index : public ::testing::TestWithParam<index_case> {};

// The cases bear out that pin equals two times lane plus pair. For example, lane 2 and pair 1 give
// pin 5, and lane 3 and pair 1 give pin 7.
TEST_P(io96b_buffer_index, lane_pair_and_pin_come_from_the_path) {
  const index_case& c = GetParam();
  const auto index = tbx_ioss_io96b_buffer_indices(c.path);
  if (c.lane < 0) {
    EXPECT_FALSE(index.has_value());
    return;
  }
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->lane, c.lane);
  EXPECT_EQ(index->pair, c.pair);
  EXPECT_EQ(index->pin, c.pin);
}

// A lane needs an "io12phytop_vbuff_rxtx_pair_" name followed by a digit, and a pair needs an
// "io12phytop_vbuff_rxtx_" digit. "vdiff_ibuf_inst" anywhere in the path forces pair 0, so lane 2
// gives pin 4. The first lane name that has a digit wins.
INSTANTIATE_TEST_SUITE_P(
    paths, io96b_buffer_index,
    ::testing::Values(
        index_case{"pair", "x0/p/io12phytop_vbuff_rxtx_pair_2/io12phytop_vbuff_rxtx_1/obuf", 2, 1, 5},
        index_case{"vdiff_anywhere", "x0/vdiff_ibuf_inst_x/io12phytop_vbuff_rxtx_pair_2/io12phytop_vbuff_rxtx_1/b", 2,
                   0, 4},
        index_case{"pair_digit_needed", "x0/io12phytop_vbuff_rxtx_pair_3/b", -1, 0, 0},
        index_case{"no_lane", "x0/io12phytop_vbuff_rxtx_1/b", -1, 0, 0},
        // An occurrence without a digit is passed over; the first with one counts.
        index_case{"later_occurrence",
                   "x0/io12phytop_vbuff_rxtx_pair_/io12phytop_vbuff_rxtx_pair_3/io12phytop_vbuff_rxtx_1/b", 3, 1, 7},
        index_case{"first_match_wins",
                   "x0/io12phytop_vbuff_rxtx_pair_1/io12phytop_vbuff_rxtx_0/io12phytop_vbuff_rxtx_pair_3/"
                   "io12phytop_vbuff_rxtx_1/b",
                   1, 0, 2},
        index_case{"digit_last", "x0/io12phytop_vbuff_rxtx_pair_2/io12phytop_vbuff_rxtx_1", 2, 1, 5},
        index_case{"prefix_last", "x0/io12phytop_vbuff_rxtx_1/io12phytop_vbuff_rxtx_pair_", -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The lane is the digit after the first "xio12phytop_" that has one. The x prefix is required, an
// occurrence without a digit is passed over, and an empty path gives no value.
TEST(io96b_byte_lane_index, the_digit_after_the_first_lane_name_that_has_one) {
  EXPECT_EQ(tbx_ioss_io96b_byte_lane_index("x0/xio12phytop_3/byte"), 3);
  EXPECT_EQ(tbx_ioss_io96b_byte_lane_index("x0/xio12phytop_/xio12phytop_1/byte"), 1);
  EXPECT_EQ(tbx_ioss_io96b_byte_lane_index("x0/xio12phytop_0/xio12phytop_2"), 0);
  EXPECT_EQ(tbx_ioss_io96b_byte_lane_index("x0/io12phytop_2/byte"), std::nullopt);
  EXPECT_EQ(tbx_ioss_io96b_byte_lane_index("x0/xio12phytop_"), std::nullopt);
  EXPECT_EQ(tbx_ioss_io96b_byte_lane_index(""), std::nullopt);
}

class io96b_buffers : public test::io96b {
 protected:
  // Names lane 2 and pair 1, so the buffer's pin is 5, which is the tx sub-instance added in
  // SetUp. The path is uppercase, while every mapped path comes out lowercase.
  static constexpr const char* k_lane2_path =
      "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_1/OBUF";
  // Creates an output buffer with its port 114 loaded, because the buffer mapper raises
  // bufout_oterm when that output is missing.
  CDB_ATOM_NODE* obuf(const char* name, const char* path = k_lane2_path) {
    CDB_ATOM_NODE* b = atom(name, "IO_OBUF", "IO_OBUF", path);
    loaded(b, 114);
    return b;
  }
  void SetUp() override {
    io96b::SetUp();
    // Adds tx pin 5 for the output buffers, and rx pin 4 for the input buffer, which has pair 0 in
    // lane 2 and so pin 2*2+0.
    for (const char* pin : {"io75xddrzrxtx_txtop_5", "io75xddrzrxrx_rxtop_4"}) sub(std::string("x0/xio12phytop_2/io12phy/") + pin);
  }
};

TEST_F(io96b_buffers, an_output_buffer_maps_data_pad_and_enable_on_its_pin_instance) {
  CDB_ATOM_NODE* byte = atom("byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_2/IO12PHY");
  CDB_ATOM_NODE* from_byte = obuf("from_byte");
  // Wiring the byte's port 1 into port 9 makes this buffer's data a byte clock. It lands on
  // i_tx_clkpi, whereas from_core's port 9 lands on i_tx_data_ovrd_val.
  host::netlist_builder::wire(byte, 1, from_byte, 9);
  driven(from_byte, 22);
  CDB_ATOM_NODE* from_core = obuf("from_core");
  driven(from_core, 9);
  CDB_ATOM_NODE* ibuf = atom("in", "IO_IBUF", "IO_IBUF",
                             "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_0/IBUF");
  // A pad drives the input buffer's port 10, which lands on the rx pin's padsig, as does the
  // buffer's own output 114.
  host::netlist_builder::wire(atom("pad", "IO_PAD", "IO_PAD", ""), 1, ibuf, 10);
  loaded(ibuf, 114);
  const auto record = record_of({from_byte, from_core, ibuf});
  for (const CDB_ATOM_NODE* a : {from_byte, from_core, ibuf})
    tbx_ioss_io96b_port_map_io_buffer(a->get_id(), &db, record.get(), d->chip(), 0);
  const std::string tx = "io96_b0/x0/xio12phytop_2/io12phy/io75xddrzrxtx_txtop_5:";
  const std::string rx = "io96_b0/x0/xio12phytop_2/io12phy/io75xddrzrxrx_rxtop_4:";
  EXPECT_THAT(maps(), ElementsAre("from_byte.DB_IPORT_9[0] -> " + tx + "i_tx_clkpi (0)",
                                  "from_byte.DB_OPORT_114[0] -> " + tx + "padsig (0)",
                                  "from_byte.DB_IPORT_22[0] -> " + tx + "i_tx_drven_ovrd_val (0)",
                                  "from_core.DB_IPORT_9[0] -> " + tx + "i_tx_data_ovrd_val (0)",
                                  "from_core.DB_OPORT_114[0] -> " + tx + "padsig (0)",
                                  "in.DB_IPORT_10[0] -> " + rx + "padsig (0)",
                                  "in.DB_OPORT_114[0] -> " + rx + "padsig (0)"));
}

// A buffer's debug line needs only debug output for TBX_IOSS. The line reports the lowercased path
// and the indices 2, 1 and 5 derived from k_lane2_path.
TEST_F(io96b_buffers, the_buffer_debug_line_needs_debug_output_only) {
  CDB_ATOM_NODE* b = obuf("b");
  driven(b, 9);
  const auto record = record_of({b});
  tbx_ioss_io96b_port_map_io_buffer(b->get_id(), &db, record.get(), d->chip(), 0);
  EXPECT_THAT(debug_texts(), IsEmpty());
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  tbx_ioss_io96b_port_map_io_buffer(b->get_id(), &db, record.get(), d->chip(), 0);
  EXPECT_THAT(debug_texts(), ElementsAre("Buffer atom:'b' blc:'" + stl_tolower(k_lane2_path) +
                                         "' lane_index:2 pair_index:1 pin_index:5"));
}

// text is both the expected internal-error text and the switch that picks which input the test
// breaks.
struct buffer_error_case {
  const char* name;
  const char* text;
};
void PrintTo(const buffer_error_case& c, std::ostream* os) { *os << c.name; }
class io96b_buffer_errors : public io96b_buffers, public ::testing::WithParamInterface<buffer_error_case> {};

TEST_P(io96b_buffer_errors, broken_invariants_are_internal_errors) {
  const std::string text = GetParam().text;
  CDB_ATOM_NODE* b = atom("b", "IO_OBUF", "IO_OBUF", k_lane2_path);
  // Each case removes one precondition. "data_iterm" leaves port 9 undriven, "bufout_oterm" leaves
  // 114 unloaded, "device" passes a chip without a device, and "atom" passes id 9999, which is
  // absent from the record.
  if (text != "data_iterm") driven(b, 9);
  if (text != "bufout_oterm") loaded(b, 114);
  const auto record = record_of({b});
  DBCM_CHIP no_device(nullptr);
  const DBCM_CHIP* chip = text == "device" ? &no_device : d->chip();
  const unsigned id = text == "atom" ? 9999u : b->get_id();
  const auto e = expect_internal_error([&] { tbx_ioss_io96b_port_map_io_buffer(id, &db, record.get(), chip, 0); });
  EXPECT_EQ(e.text, text);
  EXPECT_EQ(e.module, "TBX_IOSS");
}

INSTANTIATE_TEST_SUITE_P(errors, io96b_buffer_errors,
                         ::testing::Values(buffer_error_case{"device", "device"}, buffer_error_case{"atom", "atom"},
                                           buffer_error_case{"data_iterm", "data_iterm"},
                                           buffer_error_case{"bufout_oterm", "bufout_oterm"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Buffers in a listed byte lane map their data and doe pins but leave i_tx_drven to the byte. A
// buffer without port 22 takes those drven pins from its output 114 instead, and an input buffer
// adds i_rx_senseampen.
TEST_F(io96b_buffers, the_power_map_leaves_the_enables_of_a_byte_lane_to_the_byte) {
  sub("x0/xio12phytop_3/io12phy/io75xddrzrxtx_txtop_7");
  sub("x0/xio12phytop_3/io12phy/io75xddrzrxrx_rxtop_6");
  CDB_ATOM_NODE* in_byte_lane = obuf("in_byte_lane");
  driven(in_byte_lane, 9);
  driven(in_byte_lane, 22);
  CDB_ATOM_NODE* enabled = obuf("enabled", "X0/XIO12PHYTOP_3/IO12PHYTOP_VBUFF_RXTX_PAIR_3/IO12PHYTOP_VBUFF_RXTX_1/B");
  driven(enabled, 9);
  driven(enabled, 22);
  CDB_ATOM_NODE* plain = obuf("plain", "X0/XIO12PHYTOP_3/IO12PHYTOP_VBUFF_RXTX_PAIR_3/IO12PHYTOP_VBUFF_RXTX_1/B");
  driven(plain, 9);
  CDB_ATOM_NODE* ibuf = atom("in", "IO_IBUF", "IO_IBUF", "X0/XIO12PHYTOP_3/IO12PHYTOP_VBUFF_RXTX_PAIR_3/IO12PHYTOP_VBUFF_RXTX_0/I");
  loaded(ibuf, 114);
  const auto record = record_of({in_byte_lane, enabled, plain, ibuf});
  // Only lane xio12phytop_2 belongs to a byte here. in_byte_lane therefore gets no drven entries,
  // while the lane 3 buffers do.
  const std::vector<std::string> byte_lanes{"xio12phytop_2"};
  for (const CDB_ATOM_NODE* a : {in_byte_lane, enabled, plain, ibuf})
    tbx_ioss_io96b_power_map_io_buffer(a->get_id(), &db, record.get(), d->chip(), byte_lanes);
  const std::string phy2 = "io96_b0/x0/xio12phytop_2/io12phy:";
  const std::string phy3 = "io96_b0/x0/xio12phytop_3/io12phy:";
  const std::string tx = "io96_b0/x0/xio12phytop_3/io12phy/io75xddrzrxtx_txtop_7:";
  EXPECT_THAT(maps(), ElementsAre("in_byte_lane.DB_IPORT_9[0] -> " + phy2 + "io_phy_pad_sig[5] (2)",
                                  "in_byte_lane.DB_IPORT_22[0] -> " + phy2 + "o_phy_io_pad_doe_5 (2)",
                                  "enabled.DB_IPORT_9[0] -> " + phy3 + "io_phy_pad_sig[7] (2)",
                                  "enabled.DB_IPORT_22[0] -> " + phy3 + "o_phy_io_pad_doe_7 (2)",
                                  "enabled.DB_IPORT_22[0] -> " + tx + "i_tx_drven_ph0 (2)",
                                  "enabled.DB_IPORT_22[0] -> " + tx + "i_tx_drven_ovrd_en (2)",
                                  "plain.DB_IPORT_9[0] -> " + phy3 + "io_phy_pad_sig[7] (2)",
                                  "plain.DB_OPORT_114[0] -> " + tx + "i_tx_drven_ph0 (2)",
                                  "plain.DB_OPORT_114[0] -> " + tx + "i_tx_drven_ovrd_en (2)",
                                  "in.DB_OPORT_114[0] -> " + phy3 + "io_phy_pad_sig[6] (2)",
                                  "in.DB_OPORT_114[0] -> io96_b0/x0/xio12phytop_3/io12phy/io75xddrzrxrx_rxtop_6:"
                                  "i_rx_senseampen (2)"));
}

// ---- paths that name no lane or pin: skipped with a debug line, one case per mapper ---------------

struct skip_case {
  // One skip case. type and basic build the atom, and map adapts each mapper to one common
  // signature, so a single test body can drive all four.
  const char* name;
  const char* type;
  const char* basic;
  void (*map)(unsigned atom, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip);
};
void PrintTo(const skip_case& c, std::ostream* os) { *os << c.name; }
class io96b_skips : public test::io96b, public ::testing::WithParamInterface<skip_case> {};

TEST_P(io96b_skips, a_path_without_its_numbers_maps_nothing) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  const skip_case& c = GetParam();
  // Too short to drop the buffer's components, and without any lane or pair digit.
  CDB_ATOM_NODE* a = atom("a", c.type, c.basic, "");
  // Every port any of the mappers reads is connected. A skip can then only come from the path that
  // names no lane or pin.
  for (int port : {7, 9, 10, 22}) driven(a, port);
  loaded(a, 114);
  loaded(a, kind("DB_OPORT_PHY_GPIO_DIN"));
  const auto record = record_of({a});
  // The mapper must make no database calls and must write a debug line naming the atom by its id.
  c.map(a->get_id(), &db, record.get(), d->chip());
  EXPECT_THAT(db.calls(), IsEmpty());
  EXPECT_THAT(debug_texts(), Contains(HasSubstr("atom " + std::to_string(a->get_id()))));
}

INSTANTIATE_TEST_SUITE_P(
    mappers, io96b_skips,
    ::testing::Values(
        skip_case{"buffer_timing", "IO_OBUF", "IO_OBUF",
                  [](unsigned a, TBX_PORT_MAP_DB* db, const TBX_CONFIG* c, const DBCM_CHIP* chip) {
                    tbx_ioss_io96b_port_map_io_buffer(a, db, c, chip, 0);
                  }},
        skip_case{"buffer_power", "IO_IBUF", "IO_IBUF",
                  [](unsigned a, TBX_PORT_MAP_DB* db, const TBX_CONFIG* c, const DBCM_CHIP* chip) {
                    tbx_ioss_io96b_power_map_io_buffer(a, db, c, chip, {});
                  }},
        skip_case{"buffer_power_port", "IO_OBUF", "IO_OBUF",
                  [](unsigned a, TBX_PORT_MAP_DB* db, const TBX_CONFIG* c, const DBCM_CHIP* chip) {
                    // Calls the power iterm mapper directly on port 9. Because the path gives no
                    // indices, it must return k_no_gid and map nothing.
                    bool flag = true;
                    const CDB_ATOM_NODE* node = tbx_ioss_io96b_node(c, a);
                    EXPECT_EQ(tbx_ioss_io96b_power_map_iterm(node->get_input_term_by_type(DB_INPUT_PORT_TYPE{9}, 0),
                                                             db, c, chip, flag),
                              TBX_GENERIC::k_no_gid);
                  }},
        skip_case{"byte_timing", "KELPIE_BYTE", "BYTE",
                  [](unsigned a, TBX_PORT_MAP_DB* db, const TBX_CONFIG* c, const DBCM_CHIP* chip) {
                    tbx_ioss_io96b_port_map_byte(a, db, c, chip, 0);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the dispatcher ---------------------------------------------------------------------------------------

TEST_F(io96b_creator, each_atom_kind_goes_to_its_mappers_of_the_map_kind) {
  // In timing (0), only the SSM adaptor maps, and the byte control maps nothing. In power (2),
  // only the byte control maps. The HMC atom is left out of the record, showing that the
  // dispatcher walks record atoms only.
  sub("x0/xiofbradapt/xssm");
  CDB_ATOM_NODE* control = atom("control", "KELPIE_BYTE_CONTROL", "BYTE_CONTROL", "X0/CTRL");
  sub("x0/ctrl/u_io75xddrzrxdll_mdllpitop");
  loaded(control, kind("DB_OPORT_PHYCTRL_TX_CLKPI"), 3);
  CDB_ATOM_NODE* ssm = atom("ssm", "KELPIE_SSM_P2C_FABRIC_ADAPTOR", "SSM_P2C_FABRIC_ADAPTOR", "X0/XIOFBRADAPT/XSSM");
  driven(ssm, kind("DB_IPORT_PHY_CLK_FR"));
  // Built but not put in the record, so it must not appear in either pass.
  atom("other", "KELPIE_HMC", "HMC", "X0/HMC");
  const auto record = record_of({control, ssm});
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 0);
  EXPECT_THAT(maps(), ElementsAre("ssm.REGISTER:ssm_periph_fa_div_reg -> io96_b0/x0/xiofbradapt/xssm:i_phy_clk_fr (0)"));
  // Resetting the database clears the timing pass's calls, so the power expectation sees only its
  // own entries.
  db = TBX_PORT_MAP_DB();
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 2);
  EXPECT_THAT(maps(), ElementsAre("control.DB_OPORT_PHYCTRL_TX_CLKPI[3] -> "
                                  "io96_b0/x0/ctrl/u_io75xddrzrxdll_mdllpitop:o_piclk[3] (2)"));
  DBCM_CHIP no_device(nullptr);
  // A chip without a device raises "device" before any atom is mapped.
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_io96b_port_map_atoms(&db, record.get(), &no_device, 0); }).text,
            "device");
}

// Each atom kind in each map kind: one atom with one connected port that its mapper maps, so
// a mapper run where the table says "nothing" shows as a mapping, and a mapper left out as a
// missing one.
struct dispatch_port {
  // A port given either by kind name, or by raw number when name is nullptr, together with the
  // port index to connect.
  const char* name;  // a port kind's name, or nullptr for `number`
  int number;
  int index;
};
struct dispatch_case {
  const char* name;
  const char* type;
  const char* basic;
  // role is the register role given to the atom, or -1 to leave it unset. timing and power hold
  // the exact entries expected from each pass, in order.
  int role;  // the register kind, or -1
  const char* path;
  std::vector<dispatch_port> inputs;   // driven
  std::vector<dispatch_port> outputs;  // loaded
  std::vector<std::string> timing;
  std::vector<std::string> power;
};
void PrintTo(const dispatch_case& c, std::ostream* os) { *os << c.name; }
class io96b_dispatch : public test::io96b, public ::testing::WithParamInterface<dispatch_case> {};

TEST_P(io96b_dispatch, each_atom_kind_goes_to_the_mappers_of_the_map_kind) {
  const dispatch_case& c = GetParam();
  // Adds every sub-instance any case needs. A missing entry then means a mapper was not run, never
  // that its target instance was absent.
  for (const char* path :
       {"x0/xio12phytop_2/io12phy/io75xddrzrxtx_txtop_5", "x0/xio12phytop_2/io12phy/io75xddrzrxrx_rxtop_4",
        "x0/g/xio_gpio_ireg", "x0/xio12phytop_3/io12phy/io75xddrzrxrx_rxtop_2",
        "x0/xio12phytop_3/io12phyctrl_wrp/io12phyctrl/u_io75xddrzrxdll_mdllpitop",
        "x0/xiophyadaptwr_3/x_gpio_1/xio_jtag", "x0/ctrl/u_io75xddrzrxdll_mdllpitop", "x0/xa",
        "x0/xio12phytop_2/io12phytop_vbuff_rxtx_pair_2/io12phy/io75xddrzrxrx_rxtop_4"})
    sub(path);
  CDB_ATOM_NODE* a = atom("a", c.type, c.basic, c.path);
  if (c.role >= 0) a->set_register_role(c.role);
  // Resolves a port by name when one is given, otherwise uses its number.
  const auto port = [](const dispatch_port& p) { return p.name ? kind(p.name) : p.number; };
  for (const dispatch_port& p : c.inputs) driven(a, port(p), p.index);
  for (const dispatch_port& p : c.outputs) loaded(a, port(p), p.index);
  const auto record = record_of({a});
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 0);
  EXPECT_EQ(maps(), c.timing) << "timing";
  db = TBX_PORT_MAP_DB();
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 2);
  EXPECT_EQ(maps(), c.power) << "power";
}

const std::string k_tx5 = " -> io96_b0/x0/xio12phytop_2/io12phy/io75xddrzrxtx_txtop_5:";
const std::string k_rx4 = " -> io96_b0/x0/xio12phytop_2/io12phy/io75xddrzrxrx_rxtop_4:";
const std::string k_phy2 = " -> io96_b0/x0/xio12phytop_2/io12phy:";
const std::string k_pair2_rx4 = " -> io96_b0/x0/xio12phytop_2/io12phytop_vbuff_rxtx_pair_2/io12phy/io75xddrzrxrx_rxtop_4:";
constexpr const char* k_obuf_path = "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_1/OBUF";
constexpr const char* k_ibuf_path = "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_0/IBUF";
// The timing entry shared by the lane and HMC adaptors: their driven clock input maps the div_reg
// register onto i_phy_clk_fr.
const std::string k_clock_divider = "a.REGISTER:div_reg -> io96_b0/x0/xa:i_phy_clk_fr (0)";

dispatch_case adaptor_dispatch(const char* name, const char* type, const char* basic) {
  // The four lane and HMC adaptor kinds share one case shape. Their clock input is driven, they
  // get the div_reg timing entry, and they make no power entries.
  return {name, type, basic, -1, "X0/XA", {{"DB_IPORT_PHY_CLK_FR", 0, 0}}, {}, {k_clock_divider}, {}};
}

// The power pass repeats a buffer's own pin maps with "(2)" and then adds the PHY pad signal and
// enable pins. Differential input buffers drop two path components, so
// ".../PAIR_2/VDIFF_IBUF_INST" lands under x0/xio12phytop_2, while ".../VDIFF_IBUF_INST/IBUF"
// lands under the pair instance. The HMC kind maps nothing.
INSTANTIATE_TEST_SUITE_P(
    kinds, io96b_dispatch,
    ::testing::Values(
        dispatch_case{"output_buffer",
                      "IO_OBUF",
                      "IO_OBUF",
                      -1,
                      k_obuf_path,
                      {{nullptr, 9, 0}},
                      {{nullptr, 114, 0}},
                      {"a.DB_IPORT_9[0]" + k_tx5 + "i_tx_data_ovrd_val (0)", "a.DB_OPORT_114[0]" + k_tx5 + "padsig (0)"},
                      {"a.DB_IPORT_9[0]" + k_tx5 + "i_tx_data_ovrd_val (2)", "a.DB_OPORT_114[0]" + k_tx5 + "padsig (2)",
                       "a.DB_IPORT_9[0]" + k_phy2 + "io_phy_pad_sig[5] (2)",
                       "a.DB_OPORT_114[0]" + k_tx5 + "i_tx_drven_ph0 (2)",
                       "a.DB_OPORT_114[0]" + k_tx5 + "i_tx_drven_ovrd_en (2)"}},
        dispatch_case{"input_buffer",
                      "IO_IBUF",
                      "IO_IBUF",
                      -1,
                      k_ibuf_path,
                      {{nullptr, 10, 0}},
                      {{nullptr, 114, 0}},
                      {"a.DB_IPORT_10[0]" + k_rx4 + "padsig (0)", "a.DB_OPORT_114[0]" + k_rx4 + "padsig (0)"},
                      {"a.DB_IPORT_10[0]" + k_rx4 + "padsig (2)", "a.DB_OPORT_114[0]" + k_rx4 + "padsig (2)",
                       "a.DB_OPORT_114[0]" + k_phy2 + "io_phy_pad_sig[4] (2)",
                       "a.DB_OPORT_114[0]" + k_rx4 + "i_rx_senseampen (2)"}},
        // "vdiff_ibuf_inst" in the path: two components above the buffer, and pair 0.
        dispatch_case{"differential_input_buffer",
                      "IO_IBUF",
                      "IO_IBUF",
                      -1,
                      "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VDIFF_IBUF_INST",
                      {{nullptr, 10, 0}},
                      {{nullptr, 114, 0}},
                      {"a.DB_IPORT_10[0]" + k_rx4 + "padsig (0)", "a.DB_OPORT_114[0]" + k_rx4 + "padsig (0)"},
                      {"a.DB_IPORT_10[0]" + k_rx4 + "padsig (2)", "a.DB_OPORT_114[0]" + k_rx4 + "padsig (2)",
                       "a.DB_OPORT_114[0]" + k_phy2 + "io_phy_pad_sig[4] (2)",
                       "a.DB_OPORT_114[0]" + k_rx4 + "i_rx_senseampen (2)"}},
        // "vdiff_ibuf_inst" above the buffer's own component still drops two.
        dispatch_case{"differential_input_buffer_inside_its_instance",
                      "IO_IBUF",
                      "IO_IBUF",
                      -1,
                      "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VDIFF_IBUF_INST/IBUF",
                      {{nullptr, 10, 0}},
                      {{nullptr, 114, 0}},
                      {"a.DB_IPORT_10[0]" + k_pair2_rx4 + "padsig (0)", "a.DB_OPORT_114[0]" + k_pair2_rx4 + "padsig (0)"},
                      {"a.DB_IPORT_10[0]" + k_pair2_rx4 + "padsig (2)", "a.DB_OPORT_114[0]" + k_pair2_rx4 + "padsig (2)",
                       "a.DB_OPORT_114[0] -> io96_b0/x0/xio12phytop_2/io12phytop_vbuff_rxtx_pair_2/io12phy:"
                       "io_phy_pad_sig[4] (2)",
                       "a.DB_OPORT_114[0]" + k_pair2_rx4 + "i_rx_senseampen (2)"}},
        dispatch_case{"periphery_register",
                      "FF",
                      "FF",
                      396,
                      "X0/G/FF",
                      {{nullptr, 7, 0}},
                      {},
                      {"a.DB_IPORT_7[0] -> io96_b0/x0/g/xio_gpio_ireg:fr_in_clk (0)",
                       "a.REGISTER: -> io96_b0/x0/g/xio_gpio_ireg:fr_in_clk (0)"},
                      {}},
        dispatch_case{"byte",
                      "KELPIE_BYTE",
                      "BYTE",
                      -1,
                      "X0/XIO12PHYTOP_3/IO12PHY",
                      {{"DB_IPORT_PHY_SDLL0_DQSP", 0, 2}},
                      {{"DB_OPORT_PHY_GPIO_DIN", 0, 1}},
                      {"a.DB_OPORT_PHY_GPIO_DIN[1] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_1/xio_jtag:datovr (0)"},
                      {"a.DB_OPORT_PHY_GPIO_DIN[1] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_1/xio_jtag:datovr (2)",
                       "a.DB_IPORT_PHY_SDLL0_DQSP[2] -> io96_b0/x0/xio12phytop_3/io12phy/io75xddrzrxrx_rxtop_2:"
                       "i_rx_clkrx0dqsp (2)",
                       "a.DB_IPORT_PHY_SDLL0_DQSP[2] -> io96_b0/x0/xio12phytop_3/io12phyctrl_wrp/io12phyctrl/"
                       "u_io75xddrzrxdll_mdllpitop:o_piclk[12] (2)"}},
        dispatch_case{"byte_control",
                      "KELPIE_BYTE_CONTROL",
                      "BYTE_CONTROL",
                      -1,
                      "X0/CTRL",
                      {},
                      {{"DB_OPORT_PHYCTRL_TX_CLKPI", 0, 3}},
                      {},
                      {"a.DB_OPORT_PHYCTRL_TX_CLKPI[3] -> io96_b0/x0/ctrl/u_io75xddrzrxdll_mdllpitop:o_piclk[3] (2)"}},
        adaptor_dispatch("lane_c2p_adaptor", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR"),
        adaptor_dispatch("lane_p2c_adaptor", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR"),
        adaptor_dispatch("hmc_c2p_adaptor", "KELPIE_HMC_C2P_FABRIC_ADAPTOR", "HMC_C2P_FABRIC_ADAPTOR"),
        adaptor_dispatch("hmc_p2c_adaptor", "KELPIE_HMC_P2C_FABRIC_ADAPTOR", "HMC_P2C_FABRIC_ADAPTOR"),
        dispatch_case{"ssm_p2c_adaptor",
                      "KELPIE_SSM_P2C_FABRIC_ADAPTOR",
                      "SSM_P2C_FABRIC_ADAPTOR",
                      -1,
                      "X0/XA",
                      {{"DB_IPORT_PHY_CLK_FR", 0, 0}},
                      {},
                      {"a.REGISTER:ssm_periph_fa_div_reg -> io96_b0/x0/xa:i_phy_clk_fr (0)"},
                      {}},
        dispatch_case{"ssm_c2p_adaptor",
                      "KELPIE_SSM_C2P_FABRIC_ADAPTOR",
                      "SSM_C2P_FABRIC_ADAPTOR",
                      -1,
                      "X0/XA",
                      {{"DB_IPORT_PHY_CLK_FR", 0, 0}},
                      {},
                      {"a.REGISTER:ssm_periph_fa_div_reg -> io96_b0/x0/xa:i_phy_clk_fr (0)"},
                      {}},
        dispatch_case{"other_kind", "KELPIE_HMC", "HMC", -1, "X0/XA", {{"DB_IPORT_PHY_CLK_FR", 0, 0}}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The byte lanes the first pass collects: a byte's lane is the next-to-last component of its
// path, and the buffers of that lane leave their driver enables to it in the power map. With
// two bytes, the buffers of either byte's lane do; a byte control takes no lane.
TEST_F(io96b_creator, in_the_power_map_a_byte_takes_the_driver_enables_of_its_lane) {
  // Both bytes' lanes, xio12phytop_2 and xio12phytop_1, take their buffers' enables. The control
  // gives no lane, so only "other" in lane 3 gets drven entries. The buffer precedes its byte in
  // the record, so lanes must be collected before any buffer is mapped.
  for (const char* pin : {"x0/xio12phytop_2/io12phy/io75xddrzrxtx_txtop_5",
                          "x0/xio12phytop_3/io12phy/io75xddrzrxtx_txtop_7",
                          "x0/xio12phytop_1/io12phy/io75xddrzrxtx_txtop_1"})
    sub(pin);
  CDB_ATOM_NODE* byte = atom("byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_2/IO12PHY");
  CDB_ATOM_NODE* second_byte = atom("second_byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_1/IO12PHY");
  CDB_ATOM_NODE* control = atom("control", "KELPIE_BYTE_CONTROL", "BYTE_CONTROL", "X0/XIO12PHYTOP_3/CTRL");
  CDB_ATOM_NODE* in_lane =
      atom("in_lane", "IO_OBUF", "IO_OBUF", "X0/XIO12PHYTOP_2/IO12PHYTOP_VBUFF_RXTX_PAIR_2/IO12PHYTOP_VBUFF_RXTX_1/B");
  CDB_ATOM_NODE* other =
      atom("other", "IO_OBUF", "IO_OBUF", "X0/XIO12PHYTOP_3/IO12PHYTOP_VBUFF_RXTX_PAIR_3/IO12PHYTOP_VBUFF_RXTX_1/B");
  CDB_ATOM_NODE* in_second_lane = atom("in_second_lane", "IO_OBUF", "IO_OBUF",
                                       "X0/XIO12PHYTOP_1/IO12PHYTOP_VBUFF_RXTX_PAIR_0/IO12PHYTOP_VBUFF_RXTX_1/B");
  for (CDB_ATOM_NODE* b : {in_lane, other, in_second_lane}) {
    driven(b, 9);
    loaded(b, 114);
  }
  const auto record = record_of({in_lane, byte, other, second_byte, in_second_lane, control});
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 2);
  std::vector<std::string> enables;
  // Keeps only the driver-enable entries, since the data and pad-signal entries of the three
  // buffers are not what this test is about.
  for (const std::string& m : maps())
    if (m.find("i_tx_drven") != std::string::npos) enables.push_back(m);
  const std::string tx7 = " -> io96_b0/x0/xio12phytop_3/io12phy/io75xddrzrxtx_txtop_7:";
  EXPECT_THAT(enables, ElementsAre("other.DB_OPORT_114[0]" + tx7 + "i_tx_drven_ph0 (2)",
                                   "other.DB_OPORT_114[0]" + tx7 + "i_tx_drven_ovrd_en (2)"));
}

// ---- byte blocks --------------------------------------------------------------------------------------------

TEST_F(io96b_creator, a_byte_block_maps_its_connected_gpio_data_outputs) {
  // Adds GPIO instances 0, 7, 11 and 12. Instance 12 exists so that its not being mapped shows the
  // index limit rather than a missing instance.
  for (const char* gpio : {"x_gpio_0", "x_gpio_7", "x_gpio_11", "x_gpio_12"})
    sub(std::string("x0/xiophyadaptwr_3/") + gpio + "/xio_jtag");
  CDB_ATOM_NODE* byte = atom("byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_3/IO12PHY");
  const int din = kind("DB_OPORT_PHY_GPIO_DIN");
  loaded(byte, din, 0);
  loaded(byte, din, 7);
  // Output 5 exists but is unconnected, so it is skipped. Only connected GPIO data outputs are
  // mapped.
  host::netlist_builder::output(byte, din, 5);  // present, not connected
  const auto record = record_of({byte});
  tbx_ioss_io96b_port_map_byte(byte->get_id(), &db, record.get(), d->chip(), 0);
  EXPECT_THAT(maps(),
              ElementsAre("byte.DB_OPORT_PHY_GPIO_DIN[0] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_0/xio_jtag:datovr (0)",
                          "byte.DB_OPORT_PHY_GPIO_DIN[7] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_7/xio_jtag:datovr (0)"));

  // Output 11 is the block's last; an output 12 is none of its GPIO data, even where the bank
  // has an instance of that number.
  loaded(byte, din, 11);
  loaded(byte, din, 12);
  db = TBX_PORT_MAP_DB();
  tbx_ioss_io96b_port_map_byte(byte->get_id(), &db, record.get(), d->chip(), 0);
  EXPECT_THAT(maps(),
              ElementsAre("byte.DB_OPORT_PHY_GPIO_DIN[0] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_0/xio_jtag:datovr (0)",
                          "byte.DB_OPORT_PHY_GPIO_DIN[7] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_7/xio_jtag:datovr (0)",
                          "byte.DB_OPORT_PHY_GPIO_DIN[11] -> io96_b0/x0/xiophyadaptwr_3/x_gpio_11/xio_jtag:datovr (0)"));

  // Renaming the port kind makes the mapper's lookup by name fail. This shows the mapper resolves
  // DB_OPORT_PHY_GPIO_DIN by name on each call and raises an internal error when the lookup finds
  // nothing.
  host::dsym::name_port_type(false, din, "PHY_GPIO_DIN_RENAMED");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_io96b_port_map_byte(byte->get_id(), &db, record.get(), d->chip(), 0); })
                .text,
            "this->is_initialized()");
}

TEST_F(io96b_creator, the_byte_power_tables_have_their_rows_in_order) {
  // The byte table runs in groups: 12 write enables (rows 0 to 11), GPIO_OE 0 to 11 (rows 12 to
  // 23), two rows each for SDLL0 0 to 5 (rows 24 to 35), then for SDLL1 (rows 36 to 47), and sense
  // amplifiers 0 to 11 (rows 48 to 59). For example, SDLL0[2] starts at 24+2*2=28.
  const auto& byte = tbx_ioss_io96b_byte_power_rows();
  ASSERT_EQ(byte.size(), 60u);
  const auto text = [](const tbx_ioss_io96b_power_row& r) {
    // base 0 prints as B, the block's own path, and any other base prints as C, the PHY control
    // path.
    return r.port + "[" + std::to_string(r.index) + "] " + (r.base == 0 ? "B/" : "C/") + r.sub + ":" + r.pin;
  };
  EXPECT_EQ(text(byte[2]), "DB_IPORT_PHY_TX_WRDATA_EN2[0] B/io75xddrzrxtx_txtop_2:i_tx_drven_ph0");
  EXPECT_EQ(text(byte[5]), "DB_IPORT_PHY_TX_WR_DQS_EN5[0] B/io75xddrzrxtx_txtop_5:i_tx_drven_ph0");
  EXPECT_EQ(text(byte[9]), "DB_IPORT_PHY_TX_WRDATA_EN9[0] B/io75xddrzrxtx_txtop_9:i_tx_drven_ph0");
  EXPECT_EQ(text(byte[16]), "DB_IPORT_PHY_GPIO_OE[4] B/io75xddrzrxtx_txtop_4:i_tx_drven_ovrd_en");
  EXPECT_EQ(text(byte[28]), "DB_IPORT_PHY_SDLL0_DQSP[2] B/io75xddrzrxrx_rxtop_2:i_rx_clkrx0dqsp");
  EXPECT_EQ(text(byte[29]), "DB_IPORT_PHY_SDLL0_DQSP[2] C/u_io75xddrzrxdll_mdllpitop:o_piclk[12]");
  EXPECT_EQ(text(byte[38]), "DB_IPORT_PHY_SDLL1_DQSP[1] B/io75xddrzrxrx_rxtop_7:i_rx_clkrx0dqsp");
  EXPECT_EQ(text(byte[39]), "DB_IPORT_PHY_SDLL1_DQSP[1] C/u_io75xddrzrxdll_mdllpitop:o_piclk[13]");
  EXPECT_EQ(text(byte[59]), "DB_IPORT_PHY_RX_SENSEAMPEN[11] B/io75xddrzrxrx_rxtop_11:i_rx_senseampen");

  // The control table holds TX_CLKPI 0 to 11 (rows 0 to 11), the reference, VCO and gated clocks
  // (rows 12 to 14), SDLL0 0 to 5 (rows 15 to 20), read enable 0 (row 21), SDLL1 (rows 22 to 27),
  // and read enable 1 (row 28), for 29 rows in all.
  const auto& control = tbx_ioss_io96b_byte_control_power_rows();
  ASSERT_EQ(control.size(), 29u);
  EXPECT_EQ(text(control[11]), "DB_OPORT_PHYCTRL_TX_CLKPI[11] B/u_io75xddrzrxdll_mdllpitop:o_piclk[11]");
  EXPECT_EQ(text(control[12]), "DB_OPORT_PHYCTRL_TX_CLKREFDIVBY2[0] B/u_io75xddrzrxdll_mdllpitop:o_refpiclk");
  EXPECT_EQ(text(control[13]), "DB_IPORT_PHYCTRL_PLLVCOCLK[0] B/u_io75xddrzrxdll_mdllpitop:i_vcoclk");
  EXPECT_EQ(text(control[14]),
            "DB_OPORT_PHYCTRL_U_IO12PHYCTRL_LOGIC_O_PHY_CLK_GATED[0] B/u_io75xddrzrxdll_clkalignphdet:i_phyclk");
  EXPECT_EQ(text(control[20]), "DB_OPORT_PHYCTRL_SDLL0_DQSP[5] B/u_io75xddrzrxsdll_sdlpitop_0:o_clkdqspi_p[5]");
  EXPECT_EQ(text(control[21]), "DB_IPORT_PHYCTRL_RDDATA_EN[0] B/u_io75xddrzrxsdll_sdlpitop_0:i_rcvenpiclk");
  EXPECT_EQ(text(control[28]), "DB_IPORT_PHYCTRL_RDDATA_EN[1] B/u_io75xddrzrxsdll_sdlpitop_1:i_rcvenpiclk");
  // Every named port of the tables is a port kind the device knows.
  for (const auto* rows : {&byte, &control})
    for (const auto& row : *rows) EXPECT_GE(host::dsym::port_type(row.port.c_str()), 0) << row.port;
}

// Only connected rows map. SDLL0[2] lands on rxtop_2 under B and on o_piclk[12] under C, which is
// the io12phyctrl path of the same lane, while the unconnected GPIO_OE[4] maps nothing.
TEST_F(io96b_creator, the_byte_power_map_maps_each_connected_row_on_its_instance) {
  const std::string b = "x0/xio12phytop_1/io12phy/";
  sub(b + "io75xddrzrxrx_rxtop_2");
  sub("x0/xio12phytop_1/io12phyctrl_wrp/io12phyctrl/u_io75xddrzrxdll_mdllpitop");
  CDB_ATOM_NODE* byte = atom("byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_1/IO12PHY");
  driven(byte, kind("DB_IPORT_PHY_SDLL0_DQSP"), 2);
  host::netlist_builder::input(byte, kind("DB_IPORT_PHY_GPIO_OE"), 4);  // unconnected
  const auto record = record_of({byte});
  tbx_ioss_io96b_power_map_byte(byte->get_id(), &db, record.get(), d->chip());
  EXPECT_THAT(maps(), ElementsAre("byte.DB_IPORT_PHY_SDLL0_DQSP[2] -> io96_b0/" + b + "io75xddrzrxrx_rxtop_2:i_rx_clkrx0dqsp (2)",
                                  "byte.DB_IPORT_PHY_SDLL0_DQSP[2] -> io96_b0/x0/xio12phytop_1/io12phyctrl_wrp/"
                                  "io12phyctrl/u_io75xddrzrxdll_mdllpitop:o_piclk[12] (2)"));
}

// The power rows of byte blocks and byte controls, each reached through the mapper: one
// connected port of the row, and the pins it lands on. The byte sits in lane 1 (B its own
// path, C its PHY control); the control's own path is x0/xio12phytop_1/ctrl.
struct power_row_case {
  // One power-row case. control picks a byte control over a byte, and pins lists the expected
  // landings relative to B, C or the control's own path, in order, with an empty list meaning
  // nothing is mapped.
  const char* name;
  bool control;  // a byte control, else a byte
  const char* port;
  int index;
  std::vector<std::string> pins;  // "<sub-instance below B or C>:<pin>", in order
};
void PrintTo(const power_row_case& c, std::ostream* os) { *os << c.name; }
class io96b_power_rows : public test::io96b, public ::testing::WithParamInterface<power_row_case> {
 protected:
  static constexpr const char* k_b = "x0/xio12phytop_1/io12phy";
  static constexpr const char* k_c = "x0/xio12phytop_1/io12phyctrl_wrp/io12phyctrl";
  static constexpr const char* k_control = "x0/xio12phytop_1/ctrl";
  void SetUp() override {
    io96b::SetUp();
    // Adds all twelve tx and rx pins of lane 1, plus every control sub-instance. Any row the
    // mapper chooses can then land, and an empty result really means "no row".
    for (int n = 0; n < 12; ++n) {
      sub(std::string(k_b) + "/io75xddrzrxtx_txtop_" + std::to_string(n));
      sub(std::string(k_b) + "/io75xddrzrxrx_rxtop_" + std::to_string(n));
    }
    sub(std::string(k_c) + "/u_io75xddrzrxdll_mdllpitop");
    for (const char* control : {"u_io75xddrzrxdll_mdllpitop", "u_io75xddrzrxdll_clkalignphdet",
                                "u_io75xddrzrxsdll_sdlpitop_0", "u_io75xddrzrxsdll_sdlpitop_1"})
      sub(std::string(k_control) + "/" + control);
  }
  // Both kinds are named "a", which landed() relies on when it strips the two-character "a."
  // prefix.
  CDB_ATOM_NODE* block(bool control) {
    return control ? atom("a", "KELPIE_BYTE_CONTROL", "BYTE_CONTROL", "X0/XIO12PHYTOP_1/CTRL")
                   : atom("a", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_1/IO12PHY");
  }
  // Connects the port: an input is driven, an output loaded.
  void connect(CDB_ATOM_NODE* a, const char* port, int index) {
    // Decides between input and output by the "DB_IPORT" part of the kind name: an input gets a
    // driver, an output gets a load.
    if (std::string(port).find("DB_IPORT") != std::string::npos) driven(a, kind(port), index);
    else loaded(a, kind(port), index);
  }
  void map(CDB_ATOM_NODE* a, bool control) {
    const auto record = record_of({a});
    if (control) tbx_ioss_io96b_power_map_byte_control(a->get_id(), &db, record.get(), d->chip());
    else tbx_ioss_io96b_power_map_byte(a->get_id(), &db, record.get(), d->chip());
  }
  // The maps as "<port>[<index>] <sub-instance>:<pin>", the instance below B, C or the
  // control's path.
  std::vector<std::string> landed() const {
    std::vector<std::string> made;
    for (const std::string& m : maps()) {
      const std::size_t arrow = m.find(" -> ");
      std::string where = m.substr(arrow + 4, m.rfind(" (") - arrow - 4);
      for (const char* base : {k_c, k_b, k_control}) {
        const std::string prefix = std::string("io96_b0/") + base + "/";
        if (where.rfind(prefix, 0) == 0) {
          where = where.substr(prefix.size());
          break;
        }
      }
      // Offset 2 skips the "a." atom prefix, leaving the port and index up to the arrow.
      made.push_back(m.substr(2, arrow - 2) + " " + where);
    }
    return made;
  }
};

TEST_P(io96b_power_rows, a_connected_port_maps_onto_its_rows_pins) {
  const power_row_case& c = GetParam();
  CDB_ATOM_NODE* a = block(c.control);
  connect(a, c.port, c.index);
  map(a, c.control);
  std::vector<std::string> expected;
  for (const std::string& pin : c.pins) expected.push_back(std::string(c.port) + "[" + std::to_string(c.index) + "] " + pin);
  EXPECT_EQ(landed(), expected);
}

// An index outside a row's range maps nothing: WRDATA_EN2 at index 1, SDLL0 index 6, and TX_CLKPI
// 12. SDLL1 index i lands on rxtop_(6+i), so index 5 lands on rxtop_11.
INSTANTIATE_TEST_SUITE_P(
    rows, io96b_power_rows,
    ::testing::Values(
        power_row_case{"write_data_enable_0", false, "DB_IPORT_PHY_TX_WRDATA_EN0", 0,
                       {"io75xddrzrxtx_txtop_0:i_tx_drven_ph0"}},
        power_row_case{"write_data_enable_3", false, "DB_IPORT_PHY_TX_WRDATA_EN3", 0,
                       {"io75xddrzrxtx_txtop_3:i_tx_drven_ph0"}},
        power_row_case{"write_strobe_enable_4", false, "DB_IPORT_PHY_TX_WR_DQS_EN4", 0,
                       {"io75xddrzrxtx_txtop_4:i_tx_drven_ph0"}},
        power_row_case{"write_strobe_enable_7", false, "DB_IPORT_PHY_TX_WR_DQS_EN7", 0,
                       {"io75xddrzrxtx_txtop_7:i_tx_drven_ph0"}},
        power_row_case{"write_data_enable_8", false, "DB_IPORT_PHY_TX_WRDATA_EN8", 0,
                       {"io75xddrzrxtx_txtop_8:i_tx_drven_ph0"}},
        power_row_case{"write_data_enable_11", false, "DB_IPORT_PHY_TX_WRDATA_EN11", 0,
                       {"io75xddrzrxtx_txtop_11:i_tx_drven_ph0"}},
        power_row_case{"write_data_enable_at_another_index", false, "DB_IPORT_PHY_TX_WRDATA_EN2", 1, {}},
        power_row_case{"gpio_output_enable_0", false, "DB_IPORT_PHY_GPIO_OE", 0,
                       {"io75xddrzrxtx_txtop_0:i_tx_drven_ovrd_en"}},
        power_row_case{"gpio_output_enable_11", false, "DB_IPORT_PHY_GPIO_OE", 11,
                       {"io75xddrzrxtx_txtop_11:i_tx_drven_ovrd_en"}},
        power_row_case{"strobe_0_pin_0", false, "DB_IPORT_PHY_SDLL0_DQSP", 0,
                       {"io75xddrzrxrx_rxtop_0:i_rx_clkrx0dqsp", "u_io75xddrzrxdll_mdllpitop:o_piclk[12]"}},
        power_row_case{"strobe_0_pin_5", false, "DB_IPORT_PHY_SDLL0_DQSP", 5,
                       {"io75xddrzrxrx_rxtop_5:i_rx_clkrx0dqsp", "u_io75xddrzrxdll_mdllpitop:o_piclk[12]"}},
        power_row_case{"strobe_0_has_six_pins", false, "DB_IPORT_PHY_SDLL0_DQSP", 6, {}},
        power_row_case{"strobe_1_pin_6", false, "DB_IPORT_PHY_SDLL1_DQSP", 0,
                       {"io75xddrzrxrx_rxtop_6:i_rx_clkrx0dqsp", "u_io75xddrzrxdll_mdllpitop:o_piclk[13]"}},
        power_row_case{"strobe_1_pin_11", false, "DB_IPORT_PHY_SDLL1_DQSP", 5,
                       {"io75xddrzrxrx_rxtop_11:i_rx_clkrx0dqsp", "u_io75xddrzrxdll_mdllpitop:o_piclk[13]"}},
        power_row_case{"sense_amplifier_0", false, "DB_IPORT_PHY_RX_SENSEAMPEN", 0,
                       {"io75xddrzrxrx_rxtop_0:i_rx_senseampen"}},
        power_row_case{"sense_amplifier_11", false, "DB_IPORT_PHY_RX_SENSEAMPEN", 11,
                       {"io75xddrzrxrx_rxtop_11:i_rx_senseampen"}},
        power_row_case{"control_clock_0", true, "DB_OPORT_PHYCTRL_TX_CLKPI", 0, {"u_io75xddrzrxdll_mdllpitop:o_piclk[0]"}},
        power_row_case{"control_clock_11", true, "DB_OPORT_PHYCTRL_TX_CLKPI", 11,
                       {"u_io75xddrzrxdll_mdllpitop:o_piclk[11]"}},
        power_row_case{"control_clock_12_is_none", true, "DB_OPORT_PHYCTRL_TX_CLKPI", 12, {}},
        power_row_case{"control_reference_clock", true, "DB_OPORT_PHYCTRL_TX_CLKREFDIVBY2", 0,
                       {"u_io75xddrzrxdll_mdllpitop:o_refpiclk"}},
        power_row_case{"control_vco_clock", true, "DB_IPORT_PHYCTRL_PLLVCOCLK", 0, {"u_io75xddrzrxdll_mdllpitop:i_vcoclk"}},
        power_row_case{"control_gated_phy_clock", true, "DB_OPORT_PHYCTRL_U_IO12PHYCTRL_LOGIC_O_PHY_CLK_GATED", 0,
                       {"u_io75xddrzrxdll_clkalignphdet:i_phyclk"}},
        power_row_case{"control_strobe_0_pin_0", true, "DB_OPORT_PHYCTRL_SDLL0_DQSP", 0,
                       {"u_io75xddrzrxsdll_sdlpitop_0:o_clkdqspi_p[0]"}},
        power_row_case{"control_strobe_0_pin_5", true, "DB_OPORT_PHYCTRL_SDLL0_DQSP", 5,
                       {"u_io75xddrzrxsdll_sdlpitop_0:o_clkdqspi_p[5]"}},
        power_row_case{"control_strobe_1_pin_3", true, "DB_OPORT_PHYCTRL_SDLL1_DQSP", 3,
                       {"u_io75xddrzrxsdll_sdlpitop_1:o_clkdqspi_p[3]"}},
        power_row_case{"control_strobe_has_six_pins", true, "DB_OPORT_PHYCTRL_SDLL1_DQSP", 6, {}},
        power_row_case{"control_read_enable_0", true, "DB_IPORT_PHYCTRL_RDDATA_EN", 0,
                       {"u_io75xddrzrxsdll_sdlpitop_0:i_rcvenpiclk"}},
        power_row_case{"control_read_enable_1", true, "DB_IPORT_PHYCTRL_RDDATA_EN", 1,
                       {"u_io75xddrzrxsdll_sdlpitop_1:i_rcvenpiclk"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows run in their order whatever order the ports were connected in: one or two ports
// of every group, connected last row first.
TEST_F(io96b_power_rows, a_byte_maps_its_rows_in_row_order) {
  // Ports are connected with the last rows first. The expected order then shows that the mapper
  // walks its table's rows, not the order in which the atom's terms were made.
  CDB_ATOM_NODE* a = block(false);
  const std::vector<std::pair<const char*, int>> ports = {
      {"DB_IPORT_PHY_RX_SENSEAMPEN", 1}, {"DB_IPORT_PHY_SDLL1_DQSP", 0}, {"DB_IPORT_PHY_SDLL0_DQSP", 1},
      {"DB_IPORT_PHY_GPIO_OE", 9},       {"DB_IPORT_PHY_GPIO_OE", 2},    {"DB_IPORT_PHY_TX_WRDATA_EN8", 0},
      {"DB_IPORT_PHY_TX_WR_DQS_EN4", 0}, {"DB_IPORT_PHY_TX_WRDATA_EN1", 0}};
  for (const auto& [port, index] : ports) connect(a, port, index);
  map(a, false);
  EXPECT_THAT(landed(), ElementsAre("DB_IPORT_PHY_TX_WRDATA_EN1[0] io75xddrzrxtx_txtop_1:i_tx_drven_ph0",
                                    "DB_IPORT_PHY_TX_WR_DQS_EN4[0] io75xddrzrxtx_txtop_4:i_tx_drven_ph0",
                                    "DB_IPORT_PHY_TX_WRDATA_EN8[0] io75xddrzrxtx_txtop_8:i_tx_drven_ph0",
                                    "DB_IPORT_PHY_GPIO_OE[2] io75xddrzrxtx_txtop_2:i_tx_drven_ovrd_en",
                                    "DB_IPORT_PHY_GPIO_OE[9] io75xddrzrxtx_txtop_9:i_tx_drven_ovrd_en",
                                    "DB_IPORT_PHY_SDLL0_DQSP[1] io75xddrzrxrx_rxtop_1:i_rx_clkrx0dqsp",
                                    "DB_IPORT_PHY_SDLL0_DQSP[1] u_io75xddrzrxdll_mdllpitop:o_piclk[12]",
                                    "DB_IPORT_PHY_SDLL1_DQSP[0] io75xddrzrxrx_rxtop_6:i_rx_clkrx0dqsp",
                                    "DB_IPORT_PHY_SDLL1_DQSP[0] u_io75xddrzrxdll_mdllpitop:o_piclk[13]",
                                    "DB_IPORT_PHY_RX_SENSEAMPEN[1] io75xddrzrxrx_rxtop_1:i_rx_senseampen"));
}

// Strobe group 0 with its read enable runs before strobe group 1 with its own.
TEST_F(io96b_power_rows, a_byte_control_maps_its_rows_in_row_order) {
  // Connected in reverse, the control's entries still follow table order, so each strobe group
  // comes before its own read enable.
  CDB_ATOM_NODE* a = block(true);
  const std::vector<std::pair<const char*, int>> ports = {
      {"DB_OPORT_PHYCTRL_SDLL1_DQSP", 0},
      {"DB_IPORT_PHYCTRL_RDDATA_EN", 1},
      {"DB_IPORT_PHYCTRL_RDDATA_EN", 0},
      {"DB_OPORT_PHYCTRL_SDLL0_DQSP", 5},
      {"DB_OPORT_PHYCTRL_U_IO12PHYCTRL_LOGIC_O_PHY_CLK_GATED", 0},
      {"DB_IPORT_PHYCTRL_PLLVCOCLK", 0},
      {"DB_OPORT_PHYCTRL_TX_CLKREFDIVBY2", 0},
      {"DB_OPORT_PHYCTRL_TX_CLKPI", 11},
      {"DB_OPORT_PHYCTRL_TX_CLKPI", 4}};
  for (const auto& [port, index] : ports) connect(a, port, index);
  map(a, true);
  EXPECT_THAT(landed(),
              ElementsAre("DB_OPORT_PHYCTRL_TX_CLKPI[4] u_io75xddrzrxdll_mdllpitop:o_piclk[4]",
                          "DB_OPORT_PHYCTRL_TX_CLKPI[11] u_io75xddrzrxdll_mdllpitop:o_piclk[11]",
                          "DB_OPORT_PHYCTRL_TX_CLKREFDIVBY2[0] u_io75xddrzrxdll_mdllpitop:o_refpiclk",
                          "DB_IPORT_PHYCTRL_PLLVCOCLK[0] u_io75xddrzrxdll_mdllpitop:i_vcoclk",
                          "DB_OPORT_PHYCTRL_U_IO12PHYCTRL_LOGIC_O_PHY_CLK_GATED[0] u_io75xddrzrxdll_clkalignphdet:i_phyclk",
                          "DB_OPORT_PHYCTRL_SDLL0_DQSP[5] u_io75xddrzrxsdll_sdlpitop_0:o_clkdqspi_p[5]",
                          "DB_IPORT_PHYCTRL_RDDATA_EN[0] u_io75xddrzrxsdll_sdlpitop_0:i_rcvenpiclk",
                          "DB_OPORT_PHYCTRL_SDLL1_DQSP[0] u_io75xddrzrxsdll_sdlpitop_1:o_clkdqspi_p[0]",
                          "DB_IPORT_PHYCTRL_RDDATA_EN[1] u_io75xddrzrxsdll_sdlpitop_1:i_rcvenpiclk"));
}

// ---- fabric and SSM adaptors ------------------------------------------------------------------------------------

struct adaptor_case {
  // One adaptor case. clock is "driven", "tied" or "none" for the i_phy_clk_fr input, and
  // data_mode and divide are the enum values set on the atom.
  const char* name;
  const char* type;
  const char* basic;
  const char* clock;  // "driven", "tied", "none"
  const char* data_mode;
  const char* divide;
  std::vector<std::string> expected;
};
void PrintTo(const adaptor_case& c, std::ostream* os) { *os << c.name; }
class io96b_adaptors : public test::io96b, public ::testing::WithParamInterface<adaptor_case> {};

TEST_P(io96b_adaptors, the_clock_input_decides_the_divider_registers) {
  const adaptor_case& c = GetParam();
  sub("x0/xa");
  CDB_ATOM_NODE* a = atom("a", c.type, c.basic, "X0/XA");
  const int clock = kind("DB_IPORT_PHY_CLK_FR");
  if (std::string(c.clock) == "driven") driven(a, clock);
  if (std::string(c.clock) == "tied") host::netlist_builder::input(a, clock)->tie_to_constant(true);
  // The forward clock is always driven here, so the delay registers depend only on the two modes.
  // The next test covers an absent or tied forward clock.
  driven(a, kind("DB_IPORT_MIPI_FWD_CLK"));
  host::netlist_builder::enum_param(a, "FA_CORE_PERIPH_CLK_SEL_DATA_MODE", c.data_mode);
  host::netlist_builder::enum_param(a, "FWD_CLOCK_DIVIDE_DATA_MODE", c.divide);
  const auto record = record_of({a});
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 0);
  EXPECT_EQ(maps(), c.expected);
}

const std::string k_fr = " -> io96_b0/x0/xa:i_phy_clk_fr (0)";
const std::string k_core = " -> io96_b0/x0/xa:phy_core_clk_delay (0)";
const std::string k_by2 = " -> io96_b0/x0/xa:phy_clk_by_2_delay (0)";
constexpr const char* k_unused = "FA_CORE_PERIPH_CLK_SEL_DATA_MODE_UNUSED";

// A driven clock registers the divider, while a tied or missing one unregisters it, except for
// SSM, where a tied clock maps nothing. Lane P2C with an UNUSED data mode picks its delay
// registers from divide: BYPASS registers the core delay, DIV2 the by-two delay, and UNUSED
// neither. Any other data mode leaves the delays out.
INSTANTIATE_TEST_SUITE_P(
    kinds, io96b_adaptors,
    ::testing::Values(
        adaptor_case{"lane_c2p", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR", "driven", k_unused,
                     "FWD_CLOCK_DIVIDE_DATA_MODE_BYPASS", {"a.REGISTER:div_reg" + k_fr}},
        adaptor_case{"hmc_tied_clock", "KELPIE_HMC_P2C_FABRIC_ADAPTOR", "HMC_P2C_FABRIC_ADAPTOR", "tied", k_unused,
                     "FWD_CLOCK_DIVIDE_DATA_MODE_BYPASS", {"a.UNREGISTER:" + k_fr}},
        adaptor_case{"lane_p2c_bypass", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR", "driven", k_unused,
                     "FWD_CLOCK_DIVIDE_DATA_MODE_BYPASS",
                     {"a.REGISTER:div_reg" + k_fr, "a.REGISTER:lane_mipi_reg" + k_core, "a.UNREGISTER:" + k_by2}},
        adaptor_case{"lane_p2c_div2", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR", "none", k_unused,
                     "FWD_CLOCK_DIVIDE_DATA_MODE_DIV2",
                     {"a.UNREGISTER:" + k_fr, "a.UNREGISTER:" + k_core, "a.REGISTER:lane_mipi_reg" + k_by2}},
        adaptor_case{"lane_p2c_unused_divide", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR", "driven",
                     k_unused, "FWD_CLOCK_DIVIDE_DATA_MODE_UNUSED",
                     {"a.REGISTER:div_reg" + k_fr, "a.UNREGISTER:" + k_core, "a.UNREGISTER:" + k_by2}},
        adaptor_case{"lane_p2c_other_data_mode", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR", "driven",
                     "FA_CORE_PERIPH_CLK_SEL_DATA_MODE_CORE", "FWD_CLOCK_DIVIDE_DATA_MODE_DIV2",
                     {"a.REGISTER:div_reg" + k_fr}},
        adaptor_case{"ssm", "KELPIE_SSM_C2P_FABRIC_ADAPTOR", "SSM_C2P_FABRIC_ADAPTOR", "driven", k_unused, "",
                     {"a.REGISTER:ssm_periph_fa_div_reg" + k_fr}},
        adaptor_case{"ssm_tied_clock", "KELPIE_SSM_P2C_FABRIC_ADAPTOR", "SSM_P2C_FABRIC_ADAPTOR", "tied", k_unused, "",
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A lane P2C adaptor whose forward clock is not usable (absent, or tied to a constant) leaves
// both delay registers alone, whatever its modes say.
TEST_F(io96b_creator, a_lane_p2c_adaptor_without_a_usable_forward_clock_keeps_its_delay_registers) {
  sub("x0/xa");
  for (const bool tied : {false, true}) {
    SCOPED_TRACE(tied ? "tied" : "absent");
    CDB_ATOM_NODE* a = atom(tied ? "tied" : "absent", "KELPIE_LANE_P2C_FABRIC_ADAPTOR", "LANE_P2C_FABRIC_ADAPTOR", "X0/XA");
    driven(a, kind("DB_IPORT_PHY_CLK_FR"));
    // In the tied pass the forward clock is tied to a constant. In the absent pass it is never
    // created. Both must yield only the div_reg entry.
    if (tied) host::netlist_builder::input(a, kind("DB_IPORT_MIPI_FWD_CLK"))->tie_to_constant(true);
    host::netlist_builder::enum_param(a, "FA_CORE_PERIPH_CLK_SEL_DATA_MODE", "FA_CORE_PERIPH_CLK_SEL_DATA_MODE_UNUSED");
    host::netlist_builder::enum_param(a, "FWD_CLOCK_DIVIDE_DATA_MODE", "FWD_CLOCK_DIVIDE_DATA_MODE_BYPASS");
    // Each pass starts from an empty database, so the expectation sees only that pass's single
    // entry.
    db = TBX_PORT_MAP_DB();
    const auto record = record_of({a});
    tbx_ioss_io96b_port_map_fabric_adaptor(a->get_id(), &db, record.get(), d->chip());
    EXPECT_THAT(maps(), ElementsAre(a->get_name() + ".REGISTER:div_reg -> io96_b0/x0/xa:i_phy_clk_fr (0)"));
  }
}

// ---- periphery registers --------------------------------------------------------------------------------------

TEST_F(io96b_creator, each_register_kind_maps_onto_its_gpio_register_instance) {
  sub("x0/g/xio_gpio_ireg");
  // The output register's data output lands on this ddio_out sub-instance, sdr_wo_dly, rather than
  // on the oreg block itself, so that instance must exist.
  sub("x0/g/xio_gpio_oreg/xio_gpio_ddio_out");
  sub("x0/g/xio_gpio_ereg");
  const auto ff = [&](const char* name, int role) {
    CDB_ATOM_NODE* a = atom(name, "FF", "FF", (std::string("X0/G/") + name).c_str());
    a->set_register_role(role);
    for (int port : {20, 7, 8}) driven(a, port);
    loaded(a, 10);
    return a;
  };
  // Roles 396, 397 and 398 land on xio_gpio_ireg, oreg and ereg. Port 20 maps to each block's data
  // pin, 7 to its clock, 8 to its clock enable, and output 10 to its data output, followed by a
  // REGISTER entry on the clock pin and then any clear inputs.
  CDB_ATOM_NODE* in = ff("in", 396);
  driven(in, 1);
  driven(in, 30);
  CDB_ATOM_NODE* out = ff("out", 397);
  CDB_ATOM_NODE* oe = ff("oe", 398);
  const auto record = record_of({in, out, oe});
  for (const CDB_ATOM_NODE* a : {in, out, oe}) tbx_ioss_io96b_port_map_io_ff(a->get_id(), &db, record.get(), d->chip());
  const std::string i = " -> io96_b0/x0/g/xio_gpio_ireg:";
  const std::string o = " -> io96_b0/x0/g/xio_gpio_oreg:";
  const std::string e = " -> io96_b0/x0/g/xio_gpio_ereg:";
  EXPECT_THAT(maps(), ElementsAre("in.DB_IPORT_20[0]" + i + "ireg_din (0)", "in.DB_IPORT_7[0]" + i + "fr_in_clk (0)",
                                  "in.DB_IPORT_8[0]" + i + "ncein (0)", "in.DB_OPORT_10[0]" + i + "dout_ddio_in1 (0)",
                                  "in.REGISTER:" + i + "fr_in_clk (0)", "in.DB_IPORT_1[0]" + i + "naclr (0)",
                                  "in.DB_IPORT_30[0]" + i + "nsclr (0)",
                                  "out.DB_IPORT_20[0]" + o + "iodout0 (0)", "out.DB_IPORT_7[0]" + o + "fr_out_clk (0)",
                                  "out.DB_IPORT_8[0]" + o + "nceout (0)",
                                  "out.DB_OPORT_10[0] -> io96_b0/x0/g/xio_gpio_oreg/xio_gpio_ddio_out:sdr_wo_dly (0)",
                                  "out.REGISTER:" + o + "fr_out_clk (0)",
                                  "oe.DB_IPORT_20[0]" + e + "noe (0)", "oe.DB_IPORT_7[0]" + e + "fr_out_clk (0)",
                                  "oe.DB_IPORT_8[0]" + e + "nceout (0)", "oe.DB_OPORT_10[0]" + e + "ddr_oe (0)",
                                  "oe.REGISTER:" + e + "fr_out_clk (0)"));
}

// The clear inputs map in their order: the two asynchronous ones onto "naclr" (6, then 1), the
// two synchronous ones onto "nsclr" (30, then 33).
TEST_F(io96b_creator, a_registers_clear_inputs_map_onto_their_clear_pins_in_order) {
  sub("x0/g/xio_gpio_oreg/xio_gpio_ddio_out");
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/G/FF");
  ff->set_register_role(397);
  // The clears are driven in the order 33, 30, 1, 6, but they map as 6, 1, 30, 33. The mapper
  // therefore imposes its own order, with the asynchronous clears before the synchronous ones.
  for (int port : {33, 30, 1, 6}) driven(ff, port);
  const auto record = record_of({ff});
  tbx_ioss_io96b_port_map_io_ff(ff->get_id(), &db, record.get(), d->chip());
  const std::string o = " -> io96_b0/x0/g/xio_gpio_oreg:";
  EXPECT_THAT(maps(), ElementsAre("ff.REGISTER:" + o + "fr_out_clk (0)", "ff.DB_IPORT_6[0]" + o + "naclr (0)",
                                  "ff.DB_IPORT_1[0]" + o + "naclr (0)", "ff.DB_IPORT_30[0]" + o + "nsclr (0)",
                                  "ff.DB_IPORT_33[0]" + o + "nsclr (0)"));
}

TEST_F(io96b_creator, verbose_debug_lines_of_bytes_and_registers_need_the_load_time_setting) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/G/FF");
  ff->set_register_role(396);
  CDB_ATOM_NODE* byte = atom("byte", "KELPIE_BYTE", "BYTE", "X0/XIO12PHYTOP_4/IO12PHY");
  const auto record = record_of({ff, byte});
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 0);
  // Debug output alone is not enough: without tbx_ioss_io96b_verbose_debug, neither the register
  // line nor the byte line is written.
  EXPECT_THAT(debug_texts(), Not(Contains(HasSubstr("atom:'"))));
  tbx_ioss_io96b_verbose_debug = true;
  tbx_ioss_io96b_port_map_atoms(&db, record.get(), d->chip(), 0);
  EXPECT_THAT(debug_texts(), Contains("IO_FF atom:'ff' blc:'x0/g/ff'"));
  // A byte's line reports only the lane index, 4 here from XIO12PHYTOP_4, with no pair or pin.
  EXPECT_THAT(debug_texts(), Contains("Buffer atom:'byte' blc:'x0/xio12phytop_4/io12phy' lane_index:4"));
}

// ---- power map ---------------------------------------------------------------------------------------------------

class io96b_power : public test::io96b {
 protected:
  void SetUp() override {
    io96b::SetUp();
    // Places the bank's block so power maps can find its global id. The plain creator fixture
    // lacks this, which is why a_bank_without_a_place_block fails.
    d->place_block(site, 1, UDM_ORIENTATION::N);
    phy = d->routes().element(9500, "x0/xio12phytop_1");
    // Registers x0/xio12phytop_1 as a module instance of the placed block. Its two interface
    // ports, dout[2] and din[2], are added next and are the only power targets.
    d->device().udm().legacy_api().place_info().add_module_instance(d->block_gid(site), "x0/xio12phytop_1", phy);
    d->route().add_block_icd_port(phy, 1, "i_phytop_gpio_dout[2]", d->routes().element(9501, "i_phytop_gpio_dout[2]"));
    d->route().add_block_icd_port(phy, 2, "o_phytop_gpio_din[2]", d->routes().element(9501, "o_phytop_gpio_din[2]"));
  }
  // Lane 1 and pair 0 give pin 2*1+0=2, which is the index of both interface ports.
  static constexpr const char* k_pair0 = "X0/XIO12PHYTOP_1/IO12PHYTOP_VBUFF_RXTX_PAIR_1/IO12PHYTOP_VBUFF_RXTX_0/B";
  int phy = -1;
};

// The output buffer's port 9 lands on dout[2] and the input buffer's 114 on din[2]. The input
// buffer's port 9 maps nothing. Of the answers with a gid, the output buffer's flag is false and
// the input buffer's is true.
TEST_F(io96b_power, buffer_data_maps_onto_the_phy_blocks_interface_ports) {
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", "IO_OBUF", k_pair0);
  driven(obuf, 9);
  loaded(obuf, 114);
  CDB_ATOM_NODE* ibuf = atom("ibuf", "IO_IBUF", "IO_IBUF", k_pair0);
  driven(ibuf, 10);
  driven(ibuf, 9);  // an input buffer's port 9 maps to nothing
  loaded(ibuf, 114);
  const auto record = record_of({obuf, ibuf});
  creator.port_map_power(&db, record.get(), d->chip());
  EXPECT_THAT(maps(), ElementsAre("obuf.DB_IPORT_9[0] -> io96_b0:i_phytop_gpio_dout[2] (2)",
                                  "ibuf.DB_OPORT_114[0] -> io96_b0:o_phytop_gpio_din[2] (2)"));
  std::vector<std::string> answers;
  for (const auto& a : host::tbx_generic::answers())
    if (a.gid != TBX_GENERIC::k_no_gid) answers.push_back(std::to_string(a.atom_id) + (a.flag ? " true" : " false"));
  EXPECT_THAT(answers, ElementsAre(std::to_string(obuf->get_id()) + " false", std::to_string(ibuf->get_id()) + " true"));
  const auto queries = host::tbx_generic::gid_queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries.front().path, "x0/xio12phytop_1");
  EXPECT_EQ(queries.front().device, k_device);
  // With tbx_check_power_port_maps left off, no check runs. The stub's count of live utility
  // objects must also be back to zero by the end.
  EXPECT_THAT(host::tbx_generic::calls(), Not(Contains("check_power_port_maps(io96_b0)")));
  EXPECT_EQ(host::cut::live_dygr_dbcm_utils(), 0);
}

// An output buffer's enable input lands on the same interface port as its data input.
TEST_F(io96b_power, an_output_buffers_enable_input_maps_onto_its_data_port_too) {
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", "IO_OBUF", k_pair0);
  // Port 22 is driven before 9, and both land on the same dout[2] port, in that order.
  driven(obuf, 22);
  driven(obuf, 9);
  loaded(obuf, 114);
  const auto record = record_of({obuf});
  creator.port_map_power(&db, record.get(), d->chip());
  EXPECT_THAT(maps(), ElementsAre("obuf.DB_IPORT_22[0] -> io96_b0:i_phytop_gpio_dout[2] (2)",
                                  "obuf.DB_IPORT_9[0] -> io96_b0:i_phytop_gpio_dout[2] (2)"));
}

// The generic map offers the terms of IO buffers and periphery registers to the mappers, and
// of no other atom.
TEST_F(io96b_power, the_generic_map_takes_the_buffers_and_periphery_registers) {
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", "IO_OBUF", k_pair0);
  driven(obuf, 9);
  loaded(obuf, 114);
  CDB_ATOM_NODE* ibuf = atom("ibuf", "IO_IBUF", "IO_IBUF", k_pair0);
  driven(ibuf, 10);
  loaded(ibuf, 114);
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/G/FF");
  ff->set_register_role(398);
  driven(ff, 20);
  CDB_ATOM_NODE* other = atom("other", "KELPIE_HMC", "HMC", "X0/HMC");
  driven(other, 9);
  const auto record = record_of({obuf, ibuf, ff, other});
  creator.port_map_power(&db, record.get(), d->chip());
  // Collected in a set, so only which atoms were offered matters, not how often. The HMC atom,
  // although driven, must not appear.
  std::set<unsigned> offered;
  for (const auto& a : host::tbx_generic::answers()) offered.insert(a.atom_id);
  EXPECT_THAT(offered, ElementsAre(obuf->get_id(), ibuf->get_id(), ff->get_id()));
}

TEST_F(io96b_power, the_check_runs_with_its_setting_and_skips_the_names_the_filter_admits) {
  sub("x0/xio12phytop_1/io12phyctrl_wrp");
  sub("x0/xio12phytop_1/io12phy");
  // Turning the setting on makes the check walk the bank's instances. Names admitted by the filter
  // are still visited, but they are marked as left out.
  tbx_check_power_port_maps = true;
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", "IO_OBUF", k_pair0);
  driven(obuf, 9);
  loaded(obuf, 114);
  const auto record = record_of({obuf});
  creator.port_map_power(&db, record.get(), d->chip());
  std::vector<std::string> checked;
  for (const auto& c : host::tbx_generic::power_checks()) checked.push_back(c.path + (c.filtered ? " left out" : ""));
  EXPECT_THAT(checked, ElementsAre("x0", "x0/xio12phytop_1", "x0/xio12phytop_1/io12phyctrl_wrp left out",
                                   "x0/xio12phytop_1/io12phy"));
}

TEST_F(io96b_power, a_block_of_none_or_another_port_kind_answers_none) {
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", "IO_OBUF", k_pair0);
  const CDB_ATOM_ITERM* data = driven(obuf, 9);
  const CDB_ATOM_ITERM* other = driven(obuf, 7);
  const CDB_ATOM_OTERM* out = loaded(obuf, 114);
  const CDB_ATOM_OTERM* other_out = loaded(obuf, 115);
  const auto record = record_of({obuf});
  const unsigned none = TBX_GENERIC::k_no_gid;
  // A block id of k_no_gid always answers none. With the real block, only port 9 and output 114
  // get a gid, a null config answers none, and a chip without a device raises "device".
  EXPECT_EQ(tbx_ioss_io96b_power_iterm_gid(none, data, record.get(), d->chip()), none);
  EXPECT_EQ(tbx_ioss_io96b_power_oterm_gid(none, out, record.get(), d->chip()), none);
  const unsigned block = static_cast<unsigned>(phy);
  EXPECT_EQ(tbx_ioss_io96b_power_iterm_gid(block, other, record.get(), d->chip()), none);
  EXPECT_NE(tbx_ioss_io96b_power_iterm_gid(block, data, record.get(), d->chip()), none);
  EXPECT_EQ(tbx_ioss_io96b_power_oterm_gid(block, other_out, record.get(), d->chip()), none);
  EXPECT_NE(tbx_ioss_io96b_power_oterm_gid(block, out, record.get(), d->chip()), none);
  EXPECT_EQ(tbx_ioss_io96b_power_iterm_gid(block, data, nullptr, d->chip()), none);
  DBCM_CHIP no_device(nullptr);
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_io96b_power_oterm_gid(block, out, record.get(), &no_device); }).text,
            "device");
}

TEST_F(io96b_creator, a_bank_without_a_place_block_is_an_internal_error) {
  // The path names no lane's phytop. The creator fixture also places no block, so the lookup
  // raises "pb_id".
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", "IO_OBUF", "X0/L/IO12PHYTOP_VBUFF_RXTX_PAIR_1/IO12PHYTOP_VBUFF_RXTX_0/B");
  const auto record = record_of({obuf});
  const auto e = expect_internal_error(
      [&] { tbx_ioss_io96b_buffer_phy_block_gid(obuf, &db, record.get(), d->chip()); });
  EXPECT_EQ(e.text, "pb_id");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

TEST(io96b_power_filter, the_check_leaves_out_controls_muxes_and_the_fabric_centre) {
  // Admitted are an io12phyctrl_wrp at the end of a name, names ending in "mux", and the fabric
  // centre path. A trailing "x" after io12phyctrl_wrp, the SSM path and "x_gpio_7" are not
  // admitted.
  for (const char* name : {"x0/xio12phytop_0/io12phyctrl_wrp", "a/x_lvdsrx_mux/x_pin3_mux", "x_gpio_7mux",
                           "x0/xiofbradapt/xcenter/xsclk"})
    EXPECT_TRUE(tbx_ioss_io96b_power_check_name_filter(name)) << name;
  for (const char* name : {"x0/io12phyctrl_wrpx", "x0/xiofbradapt/xssm", "x_gpio_7"})
    EXPECT_FALSE(tbx_ioss_io96b_power_check_name_filter(name)) << name;
}

// ---- RPI map --------------------------------------------------------------------------------------------------------

class io96b_rpi : public test::io96b {
 protected:
  // An output buffer whose enable (port 22) `from`'s output drives.
  CDB_ATOM_NODE* obuf_enabled_by(CDB_ATOM_NODE* from, int port, bool flagged = false) {
    // Each buffer gets a distinct name from the fixture's counter. Setting the inverted flag on
    // the wire into port 22 is what the tests call a flagged buffer enable.
    CDB_ATOM_NODE* obuf = atom("obuf_" + std::to_string(m_regs++), "IO_OBUF", "IO_OBUF", "");
    host::netlist_builder::wire(from, port, obuf, 22)->set_inverted(flagged);
    return obuf;
  }
  // Formats each written RPI bit as "<atom name>.<port type>=<bit>" so that order and values can
  // be checked together.
  std::vector<std::string> bits() const {
    std::vector<std::string> made;
    for (const auto& b : host::tbx_generic::rpi_bits())
      made.push_back(d->netlist().find_atom(b.atom_id)->get_name() + "." + std::to_string(b.port_type) + "=" +
                     (b.bit ? "1" : "0"));
    return made;
  }
};

// The bit is the parity of the inversions along the way to the buffer. direct has none and gives
// 0, delayed has one inverted wire into its chain and gives 1, plain gives 0, and twice cancels
// two inversions to 0.
TEST_F(io96b_rpi, a_ddio_output_enables_bit_counts_the_inversions_on_its_way_to_the_buffer) {
  CDB_ATOM_NODE* direct = atom("direct", "DDIO_OE", "DDIO_OE", "");
  driven(direct, 22);
  obuf_enabled_by(direct, 3);
  CDB_ATOM_NODE* delayed = atom("delayed", "DDIO_OE", "DDIO_OE", "");
  driven(delayed, 22);
  CDB_ATOM_NODE* chain = atom("chain", "OE_DELAY_CHAIN", "OE_DELAY_CHAIN", "");
  host::netlist_builder::wire(delayed, 3, chain, 82)->set_inverted(true);
  obuf_enabled_by(chain, kind("DB_OPORT_EREG_DOUT"));
  CDB_ATOM_NODE* plain = atom("plain", "DDIO_OE", "DDIO_OE", "");
  driven(plain, 22);
  CDB_ATOM_NODE* plain_chain = atom("plain_chain", "OE_DELAY_CHAIN", "OE_DELAY_CHAIN", "");
  host::netlist_builder::wire(plain, 3, plain_chain, 82);
  obuf_enabled_by(plain_chain, kind("DB_OPORT_EREG_DOUT"));
  // An inverted enable and a flagged buffer enable cancel out.
  CDB_ATOM_NODE* twice = atom("twice", "DDIO_OE", "DDIO_OE", "");
  driven(twice, 22)->set_inverted(true);
  obuf_enabled_by(twice, 3, true);
  const auto record = record_of({direct, delayed, plain, twice});
  tbx_ioss_io96b_rpi_map_output_enables(&db, record.get(), d->chip(), nullptr);
  EXPECT_THAT(bits(), ElementsAre("direct.22=0", "delayed.22=1", "plain.22=0", "twice.22=0"));
}

// A DDIO output enable's own bit comes first, then its register inputs 8, 73 and 74; the other
// DDIO atoms have only the register inputs, in the same order.
TEST_F(io96b_rpi, ddio_atoms_set_their_enable_then_their_register_inputs_in_order) {
  CDB_ATOM_NODE* oe = atom("oe", "DDIO_OE", "DDIO_OE", "");
  obuf_enabled_by(oe, 3);
  CDB_ATOM_NODE* out = atom("out", "DDIO_OUT", "DDIO_OUT", "");
  for (CDB_ATOM_NODE* a : {oe, out}) {
    driven(a, 74);
    driven(a, 73)->set_inverted(true);
    driven(a, 8);
  }
  driven(oe, 22);
  const auto record = record_of({oe, out});
  tbx_ioss_io96b_rpi_map_output_enables(&db, record.get(), d->chip(), nullptr);
  EXPECT_THAT(bits(), ElementsAre("oe.22=0", "oe.8=1", "oe.73=0", "oe.74=1", "out.8=1", "out.73=0", "out.74=1"));
}

TEST_F(io96b_rpi, a_ddio_output_enable_reaching_two_buffers_is_an_internal_error) {
  CDB_ATOM_NODE* ddio = atom("ddio", "DDIO_OE", "DDIO_OE", "");
  driven(ddio, 22);
  obuf_enabled_by(ddio, 3);
  // A second buffer on the same enable breaks the one-buffer condition, and the condition's text
  // is the error.
  obuf_enabled_by(ddio, 3);
  const auto record = record_of({ddio});
  const auto e = expect_internal_error([&] { tbx_ioss_io96b_rpi_map_output_enables(&db, record.get(), d->chip(), nullptr); });
  EXPECT_EQ(e.text, "(ddio_oe_fanout_obuf.size() == 1)");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

TEST_F(io96b_rpi, the_other_enables_and_register_inputs_get_their_bits) {
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT", "PSEUDO_DIFF_OUT", "");
  // Two inversions, the inverted enable and the flagged wire, give 0. The chain below has only the
  // flagged wire and gives 1.
  driven(pdo, 850)->set_inverted(true);
  obuf_enabled_by(pdo, 726, true);
  CDB_ATOM_NODE* chain = atom("chain", "OE_DELAY_CHAIN", "OE_DELAY_CHAIN", "");
  driven(chain, 82);
  obuf_enabled_by(chain, kind("DB_OPORT_EREG_DOUT"), true);
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "");
  ff->set_register_role(398);
  driven(ff, 8);
  CDB_ATOM_NODE* ddio_in = atom("ddio_in", "DDIO_IN", "DDIO_IN", "");
  driven(ddio_in, 73)->set_inverted(true);
  host::netlist_builder::input(ddio_in, 74);  // unconnected: no bit
  // Enables that are not connected set nothing, so these need no buffer.
  CDB_ATOM_NODE* idle_pdo = atom("idle_pdo", "PSEUDO_DIFF_OUT", "PSEUDO_DIFF_OUT", "");
  // Unconnected enables write no bit. They are never traced to a buffer, so they need none.
  host::netlist_builder::input(idle_pdo, 850);
  CDB_ATOM_NODE* idle_oe = atom("idle_oe", "DDIO_OE", "DDIO_OE", "");
  host::netlist_builder::input(idle_oe, 22);
  const auto record = record_of({pdo, chain, ff, ddio_in, idle_pdo, idle_oe});
  tbx_ioss_io96b_rpi_map_output_enables(&db, record.get(), d->chip(), nullptr);
  EXPECT_THAT(bits(), ElementsAre("pdo.850=0", "chain.82=1", "ff.8=1", "ddio_in.73=0"));
}

TEST_F(io96b_rpi, enables_reaching_no_single_buffer_are_internal_errors) {
  CDB_ATOM_NODE* pdo = atom("pdo", "PSEUDO_DIFF_OUT", "PSEUDO_DIFF_OUT", "");
  // Driven but reaching no buffer, each enable fails its own one-buffer condition. The two kinds
  // are checked in separate records so that each error is seen.
  driven(pdo, 850);
  CDB_ATOM_NODE* chain = atom("chain", "OE_DELAY_CHAIN", "OE_DELAY_CHAIN", "");
  driven(chain, 82);
  const auto pdo_record = record_of({pdo});
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_io96b_rpi_map_output_enables(&db, pdo_record.get(), d->chip(), nullptr); })
                .text,
            "(pdo_oe_fanout_obuf.size() == 1)");
  const auto chain_record = record_of({chain});
  EXPECT_EQ(
      expect_internal_error([&] { tbx_ioss_io96b_rpi_map_output_enables(&db, chain_record.get(), d->chip(), nullptr); })
          .text,
      "(oe_dly_fanout_obuf.size() == 1)");
}

TEST_F(io96b_rpi, the_generic_map_leaves_the_enables_to_the_creator_and_inverts_bit_55_of_lane_c2p) {
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "");
  ff->set_register_role(396);
  driven(ff, 8);
  driven(ff, 7);
  const int c2p_site = d->location("LANE_C2P_FABRIC_ADAPTOR", {3, 0});
  CDB_ATOM_NODE* c2p = atom("c2p", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR", "", c2p_site);
  driven(c2p, kind("DB_IPORT_C2P"), 55);
  driven(c2p, kind("DB_IPORT_C2P"), 54);
  const auto empty = record_of({});
  // An empty record makes no generic call at all, so nothing is written.
  creator.rpi_map(&db, empty.get(), d->chip(), nullptr);
  EXPECT_THAT(host::tbx_generic::calls(), IsEmpty());
  const auto record = record_of({ff, c2p});
  creator.rpi_map(&db, record.get(), d->chip(), nullptr);
  // The generic map's bits first (the clock, c2p bit 55 inverted, 54 as flagged), then the
  // creator's enable of the register.
  std::vector<std::string> with_index;
  for (const auto& b : host::tbx_generic::rpi_bits())
    with_index.push_back(d->netlist().find_atom(b.atom_id)->get_name() + "." + std::to_string(b.port_index) + "=" +
                         (b.bit ? "1" : "0"));
  // The generic bits come first: the register's clock, c2p index 55 written inverted as 1, and 54
  // as 0. The creator's enable bit of the register comes last.
  EXPECT_THAT(with_index, ElementsAre("ff.0=0", "c2p.55=1", "c2p.54=0", "ff.0=1"));
  // The first bit's port type is 7, confirming that the register's leading bit comes from its
  // clock input.
  EXPECT_EQ(bits().front(), "ff.7=0");
}

TEST_F(io96b_rpi, the_output_enable_predicate_names_the_terms_the_creator_sets) {
  struct row {
    const char* type;
    const char* basic;
    int role;
    std::vector<int> yes;
  };
  const std::vector<row> rows{{"DDIO_OE", "DDIO_OE", -1, {22, 73, 8, 74}},
                              {"DDIO_OUT", "DDIO_OUT", -1, {73, 8, 74}},
                              {"DDIO_IN", "DDIO_IN", -1, {73, 8, 74}},
                              {"PSEUDO_DIFF_OUT", "PSEUDO_DIFF_OUT", -1, {850}},
                              {"FF", "FF", 397, {8}},
                              {"FF", "FF", -1, {}},
                              {"OE_DELAY_CHAIN", "OE_DELAY_CHAIN", -1, {82}},
                              {"IO_OBUF", "IO_OBUF", -1, {}}};
  int n = 0;
  for (const row& r : rows) {
    CDB_ATOM_NODE* a = atom("a_" + std::to_string(n++), r.type, r.basic, "");
    if (r.role >= 0) a->set_register_role(r.role);
    // Every atom is probed on the same seven ports. A port outside a row's yes list, including 7
    // for all rows, must be refused, and an FF without a role gets none.
    for (int port : {22, 73, 8, 74, 850, 82, 7}) {
      const bool expected = std::find(r.yes.begin(), r.yes.end(), port) != r.yes.end();
      EXPECT_EQ(tbx_ioss_io96b_rpi_is_output_enable_term(host::netlist_builder::input(a, port)), expected)
          << r.type << " " << r.role << " port " << port;
    }
  }
}

TEST_F(io96b_rpi, the_lane_c2p_bit_needs_the_named_c2p_port) {
  const int c2p_site = d->location("LANE_C2P_FABRIC_ADAPTOR", {3, 0});
  CDB_ATOM_NODE* c2p = atom("c2p", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR", "", c2p_site);
  CDB_ATOM_NODE* elsewhere = atom("other", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR", "");
  const int port = kind("DB_IPORT_C2P");
  // Only index 55 of DB_IPORT_C2P on the adaptor placed at the lane C2P site qualifies. Index 54,
  // and the same index on an unplaced adaptor, do not.
  EXPECT_TRUE(tbx_ioss_io96b_rpi_is_lane_c2p_bit(host::netlist_builder::input(c2p, port, 55)));
  EXPECT_FALSE(tbx_ioss_io96b_rpi_is_lane_c2p_bit(host::netlist_builder::input(c2p, port, 54)));
  EXPECT_FALSE(tbx_ioss_io96b_rpi_is_lane_c2p_bit(host::netlist_builder::input(elsewhere, port, 55)));
  // After the input port kind is renamed, the lookup by name fails and the predicate raises an
  // internal error instead of answering.
  host::dsym::name_port_type(true, port, "C2P_RENAMED");
  EXPECT_EQ(expect_internal_error([&] { tbx_ioss_io96b_rpi_is_lane_c2p_bit(host::netlist_builder::input(c2p, port, 55)); })
                .text,
            "this->is_initialized()");
}

}  // namespace
