// The atom utility library's neighbour walks across hierarchy, and the atom facts the PLL
// checks read: hierarchical names, dynamic parameters, IO standards, LCELL grounds, named
// port kinds and partitions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/device/dev_place.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/call_log.h"
#include "host/runtime/design.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Input and output port numbers shared by the wiring in these tests, so every plain wire below
// runs from some atom's k_out to another atom's k_in.
constexpr int k_in = 3;
constexpr int k_out = 4;

// Each test builds into its own netlist named top through b; members are initialised in
// declaration order, so top exists before b binds to it.
class cut_atom_util : public test::host_test {
 protected:
  CDB_ATOM_NETLIST top{"top"};
  host::netlist_builder b{top};
};

// Keeps the atoms' order, so ElementsAre checks the order a traversal returns atoms in as well as
// which atoms it returns.
std::vector<std::string> names(const std::vector<CDB_ATOM_NODE*>& atoms) {
  std::vector<std::string> out;
  for (const CDB_ATOM_NODE* a : atoms) out.push_back(a->get_name());
  return out;
}

// src -> box (into) -> inner -> box (out of) -> sink, and src -> plain.
TEST_F(cut_atom_util, signals_cross_black_boxes_in_traversal_1) {
  // The walk from src goes into box at k_in, which continues inside as inner's output 90 and so
  // reaches sub. sub drives inner's input 91, which continues outside as box's k_out and reaches
  // sink.
  CDB_ATOM_NODE* src = b.atom("src");
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* inner = inside.atom("inner");
  b.wire(src, k_out, box, k_in);
  b.boundary(b.input(box, k_in), inside.output(inner, 90));  // into the box: inner's 90 continues it
  CDB_ATOM_NODE* sub = inside.atom("sub");
  inside.wire(inner, 90, sub, k_in);
  inside.wire(sub, k_out, inner, 91);
  b.boundary(inside.input(inner, 91), b.output(box, k_out));  // out of the box
  CDB_ATOM_NODE* sink = b.atom("sink");
  b.wire(box, k_out, sink, k_in);
  b.wire(src, k_out, b.atom("plain"), k_in);

  // With the default arguments the walk crosses the boundary, so src's fan-out is sub, reached
  // through box and inner, followed by the plain atom.
  EXPECT_THAT(names(CUT_ATOM_UTIL::get_atoms_via_atom_oterm(src, k_out, 0)), ElementsAre("sub", "plain"));
  // With nullptr and 0 as trailing arguments the walk stops at the black box itself and reports
  // box in sub's place.
  EXPECT_THAT(names(CUT_ATOM_UTIL::get_atoms_via_atom_oterm(src, k_out, 0, nullptr, 0)), ElementsAre("box", "plain"));
  // Traced backwards, sub's k_in is driven by inner's 90, which continues box's k_in, whose driver
  // is src.
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_iterm(sub, k_in, 0), src);
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_iterm(sink, k_in, 0), sub);
  // With false, nullptr and 0 the driver search stops at box's k_out instead of following it
  // inside to sub.
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_iterm(sink, k_in, 0, false, nullptr, 0), box);
  // The single-atom fan-out query answers sub, the first atom of the list checked two lines up.
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_oterm(src, k_out, 0), sub);
  // sink has no k_in input with index 7, so the query answers nullptr.
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_iterm(sink, k_in, 7), nullptr);
  // A boundary whose other side drives nothing is not a fan-out in mode 1.
  CDB_ATOM_OTERM* dangling = b.output(src, k_out, 1);
  // src's k_out index 1 feeds only a box whose inside continues as e's output 90, and that output
  // drives nothing.
  CDB_ATOM_BLACKBOX* empty = b.blackbox("empty");
  b.wire(src, k_out, empty, k_in, 1);
  // Two separate builders over the same child netlist: the atom e made by one serves as the port
  // owner for the other.
  b.boundary(b.input(empty, k_in), host::netlist_builder(*empty->get_child_netlist()).output(
                                       host::netlist_builder(*empty->get_child_netlist()).atom("e"), 90));
  // Once the boundary is crossed nothing is driven, so index 1 has no fan-out in mode 1; in mode 0
  // the direct wire to empty still counts.
  EXPECT_FALSE(dangling->has_fanout(1));
  EXPECT_TRUE(dangling->has_fanout(0));
  // Index 0 still has fan-out in mode 1, through sub and plain.
  EXPECT_TRUE(b.output(src, k_out)->has_fanout(1));
  // Filters leave atoms out.
  EXPECT_THAT(names(CUT_ATOM_UTIL::get_atoms_via_atom_oterm(
                  src, k_out, 0, [](const CDB_ATOM_NODE* a) { return a->get_name() != "sub"; })),
              ElementsAre("plain"));
  // Passing true as the fourth argument turns this same driver query into an internal error raised
  // by module CUT.
  EXPECT_EQ(test::expect_internal_error([&] { CUT_ATOM_UTIL::get_atom_via_atom_iterm(sink, k_in, 0, true); }).module,
            "CUT");
}

// The ring of boundaries and wires below never reaches an atom that truly drives it, and the
// source search must still end.
TEST_F(cut_atom_util, a_loop_through_feed_through_boxes_has_no_source) {
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* feed = inside.atom("feed");
  // The box's input continues as feed's output, which drives feed's input, which continues
  // as the box's output, which drives the box's input.
  b.boundary(b.input(box, k_in), inside.output(feed, k_out));
  inside.wire(feed, k_out, feed, k_in);
  b.boundary(inside.input(feed, k_in), b.output(box, k_out));
  b.wire(box, k_out, box, k_in);
  // In mode 1 the search follows the ring and finds no source, so it answers nullptr.
  EXPECT_EQ(inside.input(feed, k_in)->get_source(1), nullptr);
  // In mode 0 the search stops at the wire inside the box, so it answers feed's own output.
  EXPECT_EQ(inside.input(feed, k_in)->get_source(0), inside.output(feed, k_out));
}

TEST_F(cut_atom_util, driver_through_a_given_output_and_fed_atom_at_a_given_input) {
  CDB_ATOM_NODE* pad = b.atom("pad", "IO_PAD");
  CDB_ATOM_NODE* ibuf = b.atom("ibuf", "IO_IBUF");
  b.wire(pad, 116, ibuf, 10);
  // The driver of ibuf's input 10 is returned only when it drives through output 116; asking for
  // 115 gives nullptr.
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(ibuf, 10, 116), pad);
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(ibuf, 10, 115), nullptr);
  CDB_ATOM_NODE* obuf = b.atom("obuf", "IO_OBUF");
  b.wire(obuf, 114, b.atom("other"), 24);
  b.wire(obuf, 114, pad, 25);
  // Among the atoms fed by obuf's output 114, only the one fed at input 25 is returned; other, fed
  // at 24, is passed over.
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(obuf, 114, 25), pad);
  EXPECT_EQ(CUT_ATOM_UTIL::get_atom_via_atom_oterm_iterm(obuf, 114, 26), nullptr);
}

TEST_F(cut_atom_util, hierarchical_names) {
  CDB_ATOM_BLACKBOX* outer = b.blackbox("outer");
  CDB_ATOM_BLACKBOX* inner = host::netlist_builder(*outer->get_child_netlist()).blackbox("inner");
  CDB_ATOM_NODE* pll = host::netlist_builder(*inner->get_child_netlist()).atom("pll");
  // The names of the enclosing black boxes are joined with '|', outermost first; an atom at top
  // level keeps its bare name.
  EXPECT_EQ(pll->get_string_hpath(), "outer|inner|pll");
  EXPECT_EQ(b.atom("top_pll")->get_string_hpath(), "top_pll");
  // An output port adds its port type symbol and index in brackets after its atom's path.
  EXPECT_EQ(b.output(pll, host::dsym::port_type("DB_OPORT_OUT_CLK"), 2)->get_string_hpath(),
            "outer|inner|pll|DB_OPORT_OUT_CLK[2]");
}

TEST_F(cut_atom_util, dynamic_parameters) {
  CDB_ATOM_NODE* atom = b.atom("pll", "IOPLL");
  // An IOPLL atom has a dynamic view of its parameters, and a black box has none.
  CDB_ATOM_DYNAMIC* dynamic = atom->as_dynamic();
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(b.blackbox("box")->as_dynamic(), nullptr);
  const KSYM mode = host::atom_param_name("CASCADE_MODE");
  // An enum parameter that was never set reads as a null symbol, and a bool parameter that was
  // never set reads as false.
  EXPECT_TRUE(dynamic->get_enum_parameter_value(mode).is_null());
  host::netlist_builder::enum_param(atom, "CASCADE_MODE", "CASCADE_MODE_UPSTREAM");
  EXPECT_STREQ(dynamic->get_enum_parameter_value(mode).cname(), "CASCADE_MODE_UPSTREAM");
  const KSYM manual = host::atom_param_name("CLK_SWITCH_MANUAL_EN");
  EXPECT_FALSE(dynamic->get_bool_parameter_value(manual));
  host::netlist_builder::bool_param(atom, "CLK_SWITCH_MANUAL_EN", true);
  EXPECT_TRUE(dynamic->get_bool_parameter_value(manual));
  dynamic->set_uint_parameter_value(host::atom_param_name("N"), 7);
  // The uint getter returns an optional value, so value_or(0) reads 7 only because N was set.
  EXPECT_EQ(dynamic->get_uint_parameter_value(host::atom_param_name("N")).value_or(0), 7u);
}

TEST_F(cut_atom_util, combinational_ground_is_an_lcell_computing_zero) {
  CDB_ATOM_NODE* lcell = b.atom("gnd", "LCELL");
  CDB_ATOM_OTERM* out = b.output(lcell, 0);
  // Only an LCELL whose LUT_MASK is set to 0 counts as a ground. A missing mask, a mask of 0xAAAA,
  // a non-LCELL atom and a null oterm all answer false.
  EXPECT_FALSE(CUT_LCELL_UTIL::oterm_is_comb_gnd(out));  // no mask
  host::netlist_builder::int_param(lcell, "LUT_MASK", 0);
  EXPECT_TRUE(CUT_LCELL_UTIL::oterm_is_comb_gnd(out));
  host::netlist_builder::int_param(lcell, "LUT_MASK", 0xAAAA);
  EXPECT_FALSE(CUT_LCELL_UTIL::oterm_is_comb_gnd(out));
  CDB_ATOM_NODE* ff = b.atom("ff", "FF");
  host::netlist_builder::int_param(ff, "LUT_MASK", 0);
  EXPECT_FALSE(CUT_LCELL_UTIL::oterm_is_comb_gnd(b.output(ff, 0)));
  EXPECT_FALSE(CUT_LCELL_UTIL::oterm_is_comb_gnd(nullptr));
}

TEST_F(cut_atom_util, io_standard_of_a_pad_and_its_description_on_the_current_device) {
  CDB_ATOM_NODE* pad = b.atom("pad", "IO_PAD");
  // A pad with no IO standard data in the CGA reads as DEV_IO_STANDARD_NONE; once enum 12 is
  // stored it reads back as standard 12.
  EXPECT_EQ(CUT_ATOM_IO::get_atom_io_std_using_cga(pad), DEV_IO_STANDARD_NONE);
  cga_current_interface()->set_enum_data(pad, CGA_ENUM_IO_STANDARD, 12);
  const DEV_IO_STANDARD_ENUM standard = CUT_ATOM_IO::get_atom_io_std_using_cga(pad);
  EXPECT_EQ(standard, DEV_IO_STANDARD_ENUM{12});
  EXPECT_EQ(DEV_PAD_INFO::get_default_desc_for_io_standard(standard), nullptr);  // no device
  DEV_DEVICE& device = host::dev::open_device(DEV_DEVICE_ENUM{5});
  // Opening a device is not enough: a description exists only after some data is set on it for
  // this standard.
  EXPECT_EQ(DEV_PAD_INFO::get_default_desc_for_io_standard(standard), nullptr);
  device.io_standard_desc(standard).set_bool_data(14, false);
  const DEV_IO_STANDARD_DESC* desc = DEV_PAD_INFO::get_default_desc_for_io_standard(standard);
  ASSERT_NE(desc, nullptr);
  EXPECT_TRUE(desc->is_valid_bool_enum(14));
  EXPECT_FALSE(desc->get_bool_data(14));
  // Bool item 14 is valid because it was set, even though its value is false; item 15 was never
  // set, so it is invalid and reads false.
  EXPECT_FALSE(desc->is_valid_bool_enum(15));
  EXPECT_FALSE(desc->get_bool_data(15));
}

TEST_F(cut_atom_util, named_port_kinds_translate_both_ways) {
  const auto ref_clk0 = dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_REF_CLK0"));
  ASSERT_TRUE(ref_clk0);
  EXPECT_EQ(*ref_clk0, DB_INPUT_PORT_TYPE{9101});
  EXPECT_EQ(host::dsym::port_type("DB_OPORT_OUT_CLK_CASCADE"), 9208);
  EXPECT_STREQ(dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(9201).cname(), "DB_OPORT_OUT_CLK");
  // An unknown name does not translate, and neither does a known name looked up in the output-port
  // namespace while asking for an input-port enum.
  EXPECT_FALSE(dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(KSYM::use(ksym_ns::INPUT_PORT_TYPE, "DB_IPORT_NO_SUCH")));
  EXPECT_FALSE(dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, "DB_OPORT_OUT_CLK")));
  // port_type wants the full DB_OPORT_ symbol and answers -1 for any other name.
  EXPECT_EQ(host::dsym::port_type("OUT_CLK"), -1);
}

TEST_F(cut_atom_util, partial_reconfiguration_partition_of_the_design) {
  const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
  // A design has no PR partition until set_pr_partition(true); a null design answers false, and
  // reset clears the flag again.
  EXPECT_FALSE(KHD_DESIGN_UTILS::has_pr_partition(design));
  host::design::set_pr_partition(true);
  EXPECT_TRUE(KHD_DESIGN_UTILS::has_pr_partition(design));
  EXPECT_FALSE(KHD_DESIGN_UTILS::has_pr_partition(nullptr));
  host::design::reset();
  EXPECT_FALSE(KHD_DESIGN_UTILS::has_pr_partition(design));
}

// A refused write changes nothing and answers false, the safe set included, which notes
// every call; the refusal is per atom and attribute.
TEST_F(cut_atom_util, safe_set_writes_through_and_a_test_can_refuse_a_write) {
  CDB_ATOM_NODE* pll = b.atom("pll");
  CDB_ATOM_NODE* other = b.atom("other");
  // The write succeeds until refuse_writes blocks this atom and attribute pair; after that both
  // the safe set and a direct time write answer false.
  EXPECT_TRUE(CUT_ATOM_SAFE_SET::safe_set_enum_data(pll, 56370, 7, true));
  host::cga::refuse_writes(pll, 56370);
  EXPECT_FALSE(CUT_ATOM_SAFE_SET::safe_set_enum_data(pll, 56370, 8, false));
  EXPECT_FALSE(cga_current_interface()->set_time_data(pll, 56370, BIG_TIME{std::int64_t{1}}));
  int value = 0;
  EXPECT_TRUE(cga_current_interface()->get_enum_data(pll, 56370, &value));
  // The refused write of 8 left the earlier value 7 in place.
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(cga_current_interface()->set_enum_data(pll, 56371, 1));
  EXPECT_TRUE(cga_current_interface()->set_enum_data(other, 56370, 1));
  // Only the safe-set calls are logged, refused or not; the direct CGA writes above leave no
  // entry.
  EXPECT_THAT(host::call_log(), ElementsAre("CUT_ATOM_SAFE_SET::safe_set_enum_data(pll, 56370, 7, true)",
                                            "CUT_ATOM_SAFE_SET::safe_set_enum_data(pll, 56370, 8, false)"));
  host::cga::reset();
  // reset lifts the refusal, so the write that was refused before now succeeds.
  EXPECT_TRUE(cga_current_interface()->set_enum_data(pll, 56370, 8));
}

TEST_F(cut_atom_util, enumeration_value_names_are_what_was_added) {
  CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM band0{};
  CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM band1{};
  // The translator knows a value name only after add_enum_value adds it for that enum type, so the
  // same name is still unknown to BAND_1. reset removes the name again.
  EXPECT_FALSE(CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM>::name_to_enum("PLL_FREQ_CLK0_A", &band0));
  host::cga::add_enum_value("CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM", "PLL_FREQ_CLK0_A", 4);
  EXPECT_TRUE(CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM>::name_to_enum("PLL_FREQ_CLK0_A", &band0));
  EXPECT_EQ(band0, 4);
  EXPECT_FALSE(CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_1_ENUM>::name_to_enum("PLL_FREQ_CLK0_A", &band1));
  host::cga::reset();
  EXPECT_FALSE(CDB_ENUM_TRANSLATOR<CDB_IOPLL_PLL_VCO_FREQ_BAND_0_ENUM>::name_to_enum("PLL_FREQ_CLK0_A", &band0));
}

}  // namespace

namespace {

TEST_F(cut_atom_util, usages_constant_ties_and_constant_cells) {
  CDB_ATOM_NODE* sink = b.atom("sink");
  CDB_ATOM_ITERM* data = host::netlist_builder::wire(b.atom("src"), 1, sink, 5);
  // A wired input starts out used as its own port number 5; set_usage replaces that usage, so 5 no
  // longer matches.
  EXPECT_TRUE(data->is_used_as(5));
  data->set_usage(20);
  EXPECT_TRUE(data->is_used_as(20));
  EXPECT_FALSE(data->is_used_as(5));
  EXPECT_FALSE(data->is_vcc_or_gnd());
  // An input counts as a constant when its driver is a GND-type atom or when it is tied to a
  // constant, and not when an ordinary atom drives it.
  CDB_ATOM_ITERM* from_ground = host::netlist_builder::wire(b.atom("gnd", "GND"), 1, sink, 6);
  EXPECT_TRUE(from_ground->is_vcc_or_gnd());
  CDB_ATOM_ITERM* tied = host::netlist_builder::input(sink, 7);
  tied->tie_to_constant(true);
  EXPECT_TRUE(tied->is_vcc_or_gnd());
  CDB_ATOM_OTERM* out = host::netlist_builder::output(sink, 9);
  // An output with no other usage reports the port number it was created with, 9.
  EXPECT_EQ(out->get_any_usage_as(), DB_OUTPUT_PORT_TYPE{9});
  out->set_usage(115);
  EXPECT_TRUE(out->is_used_as(115));

  CDB_ATOM_NODE* lut = b.atom("lut", "LCELL");
  // Without a LUT_MASK the LCELL is not taken as a constant. Masks 0, 0xF and -1 are all accepted,
  // 0xA is rejected, and a non-LCELL atom is never accepted.
  EXPECT_FALSE(CUT_LCELL_UTIL::node_is_comb_gnd_or_vcc(lut));  // no mask
  for (const std::int64_t mask : {std::int64_t{0}, std::int64_t{0xF}, std::int64_t{-1}}) {
    lut->set_param(host::atom_param_name("LUT_MASK"), mask);
    EXPECT_TRUE(CUT_LCELL_UTIL::node_is_comb_gnd_or_vcc(lut)) << mask;
  }
  lut->set_param(host::atom_param_name("LUT_MASK"), std::int64_t{0xA});  // a wire
  EXPECT_FALSE(CUT_LCELL_UTIL::node_is_comb_gnd_or_vcc(lut));
  EXPECT_FALSE(CUT_LCELL_UTIL::node_is_comb_gnd_or_vcc(b.atom("ff", "FF")));
}

TEST_F(cut_atom_util, the_buffers_of_a_pad_and_whether_it_has_several) {
  CDB_ATOM_NODE* pad = b.atom("pad", "IO_PAD");
  // several starts as true so the test shows that every call writes it, not only the calls that
  // find several buffers.
  bool several = true;
  EXPECT_EQ(CUT_ATOM_IO::get_input_buffer(pad, several), nullptr);
  EXPECT_FALSE(several);
  CDB_ATOM_NODE* ibuf = b.atom("ibuf", "IO_IBUF");
  host::netlist_builder::wire(pad, 1, ibuf, 10);
  // The FF driving the pad's input 2 is no input buffer, so ibuf is found alone and several stays
  // false.
  host::netlist_builder::wire(b.atom("core", "FF"), 1, pad, 2);
  EXPECT_EQ(CUT_ATOM_IO::get_input_buffer(pad, several), ibuf);
  EXPECT_FALSE(several);
  host::netlist_builder::output(pad, 1)->connect(host::netlist_builder::input(b.atom("ibuf_b", "IO_IBUF"), 10));
  // A second IBUF on the same pad output leaves the first one as the answer and sets several.
  EXPECT_EQ(CUT_ATOM_IO::get_input_buffer(pad, several), ibuf);
  EXPECT_TRUE(several);
  CDB_ATOM_NODE* obuf = b.atom("obuf", "IO_OBUF");
  host::netlist_builder::wire(obuf, 114, pad, 1);
  EXPECT_EQ(CUT_ATOM_IO::get_output_buffer(pad, several), obuf);  // the core driver is no buffer
  EXPECT_FALSE(several);
}

}  // namespace
