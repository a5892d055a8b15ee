// Output, cascade and calibration connection rules of IOPLL atoms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "periph/helix/helix_netlist_fixture.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_legality.h"
#include "host/netlist/pll_legality_support.h"
#include "host/runtime/call_log.h"
#include "periph/helix/legality/helix_atom_legality.h"
#include "periph/helix/helix_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shorthands for the two port forms the checks take: below, the static form goes with MARLOW_IOPLL
// atoms and raw port numbers, and the dynamic form goes with plain IOPLL atoms and ports looked up
// by name.
constexpr auto k_static = helix_port_form::static_ports;
constexpr auto k_dynamic = helix_port_form::dynamic_ports;

// Extends the netlist fixture with a MARLOW_IOPLL builder, a raw-number wire helper and one
// legality record shared within a test. Checks that need an untouched record create their own
// CUT_ATOM_LEGALITY.
class helix_output_rules : public test::helix_netlist_test {
 public:
  CDB_ATOM_NODE* marlow(const std::string& name) { return b.atom(name, "MARLOW_IOPLL", "IOPLL"); }
  // Ids of every message posted since the last clear, in posting order, so one comparison checks
  // both which messages and how many.
  static std::vector<unsigned> ids() {
    std::vector<unsigned> out;
    for (const auto& m : host::msg::posted()) out.push_back(m.id);
    return out;
  }
  // Makes the same connection as the fixture's drive(), but the output port comes first and has no
  // default, so static-form tests can spell out raw output numbers.
  static void wire(CDB_ATOM_NODE* from, int oport, int oindex, CDB_ATOM_NODE* to, int iport, int iindex = 0) {
    host::netlist_builder::wire(from, oport, to, iport, oindex, iindex);
  }
  // `up`'s output clock reaches `down`'s permit_cal through a clock buffer.
  void permit_cal_from(CDB_ATOM_NODE* up, CDB_ATOM_NODE* down) {
    // The buffer's name is taken from `up`, so calls for different upstream IOPLLs on one `down`
    // use different names.
    CDB_ATOM_NODE* fwd = atom(up->get_name() + "_fwd", "CLKBUF");
    // Output 4550 of `up` goes into the buffer, and the buffer's data output goes into input 3060
    // of `down`, the static-form permit_cal input used throughout this file.
    wire(up, 4550, 0, fwd, 0);
    wire(fwd, 0, 0, down, 3060);
  }
  // Failures accumulate here across calls, so failures() lists every host rule failed so far in
  // the test.
  CUT_ATOM_LEGALITY legality;
};

TEST_F(helix_output_rules, outclk_fanout) {
  CDB_ATOM_NODE* p = marlow("pll");
  // Nothing is connected yet, so the check fails and posts exactly one message, 19252, with key
  // EHELIX_ZERO_PLL_OPORTS_USED.
  EXPECT_FALSE(helix_check_outclk_fanout(&legality, p));
  const auto posted = host::msg::posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 19252u);
  EXPECT_EQ(posted[0].key, "EHELIX_ZERO_PLL_OPORTS_USED");
  host::msg::clear();
  wire(p, 4550, 3, atom("ff", "FF"), 0);
  // A fresh record for the second check, so the failure already stored in `legality` stays apart
  // from it.
  CUT_ATOM_LEGALITY used;
  EXPECT_TRUE(helix_check_outclk_fanout(&used, p));
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(helix_output_rules, cascade_out_static) {
  CDB_ATOM_NODE* up = marlow("up");
  wire(up, 14863, 0, marlow("d1"), 14272);
  EXPECT_TRUE(helix_check_cascade_out(&legality, up, k_static));
  // One IOPLL downstream on 14272 is allowed. A second one makes the static check fail with host
  // rule OPORT_CAN_ONLY_DRIVE, which names output 14863 and input 14272.
  wire(up, 14863, 0, marlow("d2"), 14272);
  EXPECT_FALSE(helix_check_cascade_out(&legality, up, k_static));
  EXPECT_THAT(legality.failures(), ElementsAre("OPORT_CAN_ONLY_DRIVE(14863, 199:14272)"));
  // Any non-IOPLL destination: not checked.
  wire(up, 14863, 0, atom("ff", "FF"), 0);
  CUT_ATOM_LEGALITY other;
  EXPECT_TRUE(helix_check_cascade_out(&other, up, k_static));
  EXPECT_TRUE(other.is_legal());
}

TEST_F(helix_output_rules, cascade_out_dynamic) {
  // Dynamic-form ports come from the host symbol table by name, not from fixed numbers.
  const int cascade = port("DB_OPORT_OUT_CLK_CASCADE");
  const int ref0 = port("DB_IPORT_REF_CLK0"), ref1 = port("DB_IPORT_REF_CLK1");
  CDB_ATOM_NODE* up = pll("up");
  // Without a cascade output, or with one that drives nothing, there is nothing to count.
  EXPECT_TRUE(helix_check_cascade_out(&legality, up, k_dynamic));
  host::netlist_builder::output(up, cascade, 0);
  EXPECT_TRUE(helix_check_cascade_out(&legality, up, k_dynamic));
  EXPECT_THAT(ids(), IsEmpty());
  CDB_ATOM_NODE* d1 = pll("d1");
  wire(up, cascade, 0, d1, ref0);
  wire(up, cascade, 0, d1, ref1);
  EXPECT_TRUE(helix_check_cascade_out(&legality, up, k_dynamic));  // atoms are counted, not inputs
  wire(up, cascade, 0, pll("d2"), ref0);
  // A second downstream IOPLL fails the check through message 22883 alone, and the shared record
  // stays legal: this limit is not a host rule.
  EXPECT_FALSE(helix_check_cascade_out(&legality, up, k_dynamic));
  EXPECT_TRUE(legality.is_legal());
  EXPECT_THAT(ids(), ElementsAre(22883u));
  // Another input of an IOPLL fails the composite rule; no 22883 then.
  host::msg::clear();
  // A new upstream IOPLL, so the earlier over-count on `up` takes no part in this case.
  CDB_ATOM_NODE* up2 = pll("up2");
  wire(up2, cascade, 0, pll("d3"), 14272);
  EXPECT_FALSE(helix_check_cascade_out(&legality, up2, k_dynamic));
  EXPECT_THAT(legality.failures(), ElementsAre(testing::StartsWith("OPORT_CAN_ONLY_DRIVE_COMPOSITE")));
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(helix_output_rules, extclk_virtual_pins_only_post) {
  CDB_ATOM_NODE* p = marlow("pll");
  // Index 1 of output 14856 drives v1, v2 and a real pin, and index 0 drives v3. Checking index 1
  // posts 20076 once per virtual pin on that index, two in all, and still returns true.
  wire(p, 14856, 1, atom("v1", "IO_OBUF"), 0);
  wire(p, 14856, 1, atom("v2", "IO_OBUF"), 0);
  wire(p, 14856, 0, atom("v3", "IO_OBUF"), 0);
  wire(p, 14856, 1, atom("pin", "IO_OBUF"), 0);  // no virtual pin
  for (const char* v : {"v1", "v2", "v3"}) host::cut::add_virtual_pin(v);
  EXPECT_TRUE(helix_check_extclk_virtual_pin(&legality, p, 1, k_static));
  EXPECT_THAT(ids(), ElementsAre(20076u, 20076u));
  // The second of the two messages names v2.
  EXPECT_THAT(texts(host::msg::posted())[1], testing::HasSubstr("v2"));

  host::msg::clear();
  // In the dynamic form, the check at index 0 finds nothing. Only the check at index 1 reports v4,
  // which hangs on DB_OPORT_OUT_CLK_EXTERNAL1.
  CDB_ATOM_NODE* d = pll("dyn");
  wire(d, port("DB_OPORT_OUT_CLK_EXTERNAL1"), 0, atom("v4", "IO_OBUF"), 0);
  host::cut::add_virtual_pin("v4");
  EXPECT_TRUE(helix_check_extclk_virtual_pin(&legality, d, 0, k_dynamic));
  EXPECT_THAT(ids(), IsEmpty());
  EXPECT_TRUE(helix_check_extclk_virtual_pin(&legality, d, 1, k_dynamic));
  EXPECT_THAT(ids(), ElementsAre(20076u));
}

TEST_F(helix_output_rules, output_stays_in_fpga) {
  CDB_ATOM_NODE* p = marlow("pll");
  wire(p, 4359, 2, b.atom("pin_a", "IO_PAD"), 0);
  wire(p, 4359, 5, b.atom("pin_b", "IO_PAD"), 0);
  wire(p, 4359, 6, atom("ff", "FF"), 0);
  // Pads sit on indices 2 and 5 of output 4359. With last argument 8, both are reached and each
  // posts 22892 naming the output as phout. With 2, neither is reached and the check passes.
  EXPECT_FALSE(helix_check_output_stays_in_fpga(p, 4359, "phout", 8));
  const auto posted = host::msg::posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id, 22892u);
  EXPECT_THAT(posted[0].text, testing::HasSubstr("phout"));
  host::msg::clear();
  EXPECT_TRUE(helix_check_output_stays_in_fpga(p, 4359, "phout", 2));
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(helix_output_rules, lvds_outputs) {
  CDB_ATOM_NODE* p = marlow("pll");
  // Index 1 of 14862 drives an LVDS_TX and a register, and index 0 drives an LVDS_RX. Checking 2
  // indices posts a single 20375 naming lvds_clk.
  wire(p, 14862, 1, atom("tx", "LVDS_TX"), 0);
  wire(p, 14862, 1, atom("ff", "FF"), 0);
  wire(p, 14862, 0, atom("rx", "LVDS_RX"), 0);
  wire(p, 4388, 0, atom("ff2", "FF"), 0);
  EXPECT_FALSE(helix_check_lvds_outputs(p, 14862, 2));
  ASSERT_EQ(ids(), std::vector<unsigned>{20375u});
  const std::string lvds = host::msg::posted()[0].text;
  EXPECT_THAT(lvds, testing::HasSubstr("lvds_clk"));
  host::msg::clear();
  // Output 4388 drives only a register and also posts one 20375, this time naming loaden.
  EXPECT_FALSE(helix_check_lvds_outputs(p, 4388, 2));
  ASSERT_EQ(ids(), std::vector<unsigned>{20375u});
  EXPECT_THAT(host::msg::posted()[0].text, testing::HasSubstr("loaden"));
}

TEST_F(helix_output_rules, permit_cal) {
  // Reference from an upstream IOPLL through a buffer; permit_cal unconnected.
  CDB_ATOM_NODE* up = marlow("up");
  CDB_ATOM_NODE* down = marlow("down");
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  // The reference reaches `down` through a buffer from `up` while permit_cal is left unconnected,
  // so 20181 is posted and names up.
  wire(up, 14863, 0, buf, 0);
  wire(buf, 0, 0, down, 14272);
  EXPECT_FALSE(helix_check_permit_cal(down, k_static));
  ASSERT_EQ(ids(), std::vector<unsigned>{20181u});
  EXPECT_THAT(host::msg::posted()[0].text, testing::HasSubstr("up"));
  // Wired through a forwarding atom: legal.
  host::msg::clear();
  permit_cal_from(up, down);
  EXPECT_TRUE(helix_check_permit_cal(down, k_static));
  // A reference from a pin passes.
  CDB_ATOM_NODE* pinned = pll("pinned");
  // drive() uses the pin buffer's data output. With no upstream IOPLL behind the reference, the
  // check passes although permit_cal is unconnected.
  drive(atom("ibuf", "IO_IBUF"), pinned, port("DB_IPORT_REF_CLK0"));
  EXPECT_TRUE(helix_check_permit_cal(pinned, k_dynamic));
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(helix_output_rules, permit_cal_counts_an_upstream_iopll_once_however_many_paths_reach_it) {
  CDB_ATOM_NODE* up = marlow("up");
  CDB_ATOM_NODE* down = marlow("down");
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  // Two paths from `up` enter the same buffer, on different outputs and buffer input indices. One
  // permit_cal path from `up` must still be enough, so `up` is counted once.
  wire(up, 14863, 0, buf, 0, 0);
  wire(up, 4550, 1, buf, 0, 1);
  wire(buf, 0, 0, down, 14272);
  permit_cal_from(up, down);
  EXPECT_TRUE(helix_check_permit_cal(down, k_static));
  EXPECT_THAT(ids(), IsEmpty());
}

// Of the upstream IOPLLs that do not reach permit_cal, the message names the first by id,
// whatever order the walk found them in.
TEST_F(helix_output_rules, permit_cal_names_the_first_upstream_iopll_it_misses) {
  CDB_ATOM_NODE* first = marlow("first_up");
  CDB_ATOM_NODE* second = marlow("second_up");
  CDB_ATOM_NODE* down = marlow("down");
  CDB_ATOM_NODE* buf = atom("buf", "CLKBUF");
  wire(first, 14863, 0, buf, 0, 0);
  wire(second, 14863, 0, buf, 0, 1);
  wire(buf, 0, 0, down, 14272);
  EXPECT_FALSE(helix_check_permit_cal(down, k_static));
  ASSERT_EQ(ids(), std::vector<unsigned>{20181u});
  EXPECT_THAT(host::msg::posted()[0].text, testing::EndsWith("upstream IOPLL \"first_up\""));
  // With the first wired, the second is the one missing.
  host::msg::clear();
  permit_cal_from(first, down);
  EXPECT_FALSE(helix_check_permit_cal(down, k_static));
  ASSERT_EQ(ids(), std::vector<unsigned>{20181u});
  EXPECT_THAT(host::msg::posted()[0].text, testing::EndsWith("upstream IOPLL \"second_up\""));
}

// permit_cal wired to both upstream IOPLLs through two forwarders in a row: the walk goes on
// through the second forwarder after it has found the first IOPLL. Each form by its own ports.
TEST_F(helix_output_rules, permit_cal_reaches_every_upstream_iopll_through_a_row_of_forwarders) {
  for (const helix_port_form form : {k_static, k_dynamic}) {
    const bool numbered = form == k_static;
    const std::string tag = numbered ? "static_" : "dynamic_";
    SCOPED_TRACE(tag);
    // The tag keeps atom names from the two passes apart, since both passes build into one
    // netlist.
    const auto iopll = [&](const std::string& name) { return numbered ? marlow(tag + name) : pll(tag + name); };
    CDB_ATOM_NODE* first = iopll("first_up");
    CDB_ATOM_NODE* second = iopll("second_up");
    CDB_ATOM_NODE* down = iopll("down");
    CDB_ATOM_NODE* buf = atom(tag + "buf", "CLKBUF");
    wire(first, 14863, 0, buf, 0, 0);
    wire(second, 14863, 0, buf, 0, 1);
    wire(buf, 0, 0, down, numbered ? 14272 : port("DB_IPORT_REF_CLK0"));
    CDB_ATOM_NODE* near = atom(tag + "near_fwd", "CLKBUF");
    CDB_ATOM_NODE* far = atom(tag + "far_fwd", "CLKBUF");
    wire(first, 4550, 0, near, 0, 0);  // met before the second forwarder
    // far feeds near, so the walk back from permit_cal meets near and first_up before it reaches
    // second_up through far.
    wire(far, 0, 0, near, 0, 1);
    wire(second, 4550, 0, far, 0);
    wire(near, 0, 0, down, numbered ? 3060 : port("DB_IPORT_PERMIT_CAL"));
    EXPECT_TRUE(helix_check_permit_cal(down, form));
    EXPECT_THAT(ids(), IsEmpty());
  }
}

TEST_F(helix_output_rules, iopll_seq_connectivity) {
  // Port numbers the check uses, read back from the legality module. The first two must match the
  // host's named ports.
  const helix_seq_ports& ports = helix_legality_seq_ports();
  EXPECT_EQ(ports.oport_lock, port("DB_OPORT_LOCK"));
  EXPECT_EQ(ports.iport_phy_trainreset, port("DB_IPORT_PHY_TRAINRESET"));
  CDB_ATOM_NODE* p = pll("pll");
  EXPECT_TRUE(helix_check_iopll_seq_connectivity(&legality, p));  // nothing on the lock output

  // Byte controls whose train reset reaches no byte: the next one is looked at.
  CDB_ATOM_NODE* no_reset = b.atom("ctl_no_reset", "BYTE_CTL", "KELPIE_BYTE_CONTROL");
  CDB_ATOM_NODE* to_register = b.atom("ctl_to_register", "BYTE_CTL", "KELPIE_BYTE_CONTROL");
  // One control has no train reset, and the other's train reset goes to a register, not a byte.
  // The check moves past both without failing.
  wire(p, ports.oport_lock, 0, no_reset, ports.iport_phyctrl_pll_lock);
  wire(p, ports.oport_lock, 0, to_register, ports.iport_phyctrl_pll_lock);
  wire(to_register, ports.oport_phyctrl_trainreset, 0, atom("ff", "FF"), ports.iport_phy_trainreset);
  EXPECT_TRUE(helix_check_iopll_seq_connectivity(&legality, p));
  EXPECT_THAT(legality.failures(), IsEmpty());

  CDB_ATOM_NODE* control = b.atom("ctl", "BYTE_CTL", "KELPIE_BYTE_CONTROL");
  CDB_ATOM_NODE* byte = b.atom("byte", "KELPIE_BYTE");
  // This control's train reset does reach a KELPIE_BYTE, so the check fails with SEQ_TO_ATOM
  // naming the IOPLL and that byte.
  wire(p, ports.oport_lock, 0, control, ports.iport_phyctrl_pll_lock);
  wire(control, ports.oport_phyctrl_trainreset, 0, byte, ports.iport_phy_trainreset);
  EXPECT_FALSE(helix_check_iopll_seq_connectivity(&legality, p));
  EXPECT_THAT(legality.failures(), ElementsAre("SEQ_TO_ATOM(pll, byte)"));

  // The calibration bus's input kinds have no host numbers here: name them.
  const IOPLL_ATOM_SYMBOLS& s = helix_iopll_atom_symbols();
  // Bus i gets kind 9150 + i and its symbol's name minus the DB_IPORT_ prefix. Each bit comes from
  // output 9999 at index i * 64 + bit; for example, bus 1 bit 3 uses index 67.
  for (std::size_t i = 0; i < s.cal_bus_ports.size(); ++i) {
    const int kind = 9150 + static_cast<int>(i);
    host::dsym::name_port_type(true, kind, s.cal_bus_ports[i].cname() + std::string("DB_IPORT_").size());
    for (int bit = 0; bit < s.cal_bus_widths[i]; ++bit)
      wire(p, 9999, static_cast<int>(i) * 64 + bit, byte, kind, bit);
  }
  CUT_ATOM_LEGALITY wired;
  // With every calibration bus bit wired, the byte connection passes, checked into a fresh record.
  EXPECT_TRUE(helix_check_iopll_seq_connectivity(&wired, p));
  EXPECT_EQ(test::expect_internal_error([&] { helix_check_iopll_seq_connectivity(&legality, nullptr); }).text,
            "pll_atom");
}

TEST_F(helix_output_rules, optimal_settings_by_executable_name) {
  CDB_ATOM_NODE* p = pll("pll");
  // Counts call-log entries that start with PLL_UTIL::are_settings_optimal; rfind at position 0 is
  // a prefix test.
  const auto calls = [] {
    int n = 0;
    for (const auto& c : host::call_log())
      if (c.rfind("PLL_UTIL::are_settings_optimal", 0) == 0) ++n;
    return n;
  };
  helix_check_optimal_settings(p->as_dynamic());  // no name: called
  EXPECT_EQ(calls(), 1);
  // With executable fit and module libfitter.so, the optimal-settings call is still made.
  host::pll_support::set_exe_name(67, "fit");
  host::pll_support::set_module_filename("/opt/bin/libfitter.so");
  helix_check_optimal_settings(p->as_dynamic());
  EXPECT_EQ(calls(), 2);
  // Changing only the module to libsta.so skips the call, so the count stays at 2.
  host::pll_support::set_module_filename("/opt/bin/libsta.so");
  helix_check_optimal_settings(p->as_dynamic());
  EXPECT_EQ(calls(), 2);
}

// The static form's reference comes in at the first of 3164, 14272 and 14261 that is
// driven: an upstream IOPLL behind a later input does not count.
struct permit_cal_case {
  const char* name;
  std::vector<std::pair<int, bool>> inputs;  // (input, driven by the upstream IOPLL, else by a pin)
  // Expected verdict of helix_check_permit_cal. False also means exactly one 20181 is posted.
  bool legal;
};
// Lets gtest print a case by its name.
void PrintTo(const permit_cal_case& c, std::ostream* os) { *os << c.name; }

class helix_permit_cal_start : public helix_output_rules, public ::testing::WithParamInterface<permit_cal_case> {};

TEST_P(helix_permit_cal_start, is_the_first_driven_reference_input) {
  CDB_ATOM_NODE* p = marlow("pll");
  CDB_ATOM_NODE* up = marlow("up");
  // Each listed input is fed either by output 14863 of `up` or by a fresh IO_IBUF named after the
  // input number. The pins use output 0.
  for (const auto& [input, from_iopll] : GetParam().inputs)
    wire(from_iopll ? up : atom("pin_" + std::to_string(input), "IO_IBUF"), from_iopll ? 14863 : 0, 0, p, input);
  EXPECT_EQ(helix_check_permit_cal(p, k_static), GetParam().legal);
  EXPECT_EQ(ids(), GetParam().legal ? std::vector<unsigned>{} : std::vector<unsigned>{20181u});
}

// In iopll_before_pin, the IOPLL on 3164 comes first, and with no permit_cal it fails. In
// cascade_before_core, the pin on 14272 comes first, so the IOPLL on 14261 is never looked at.
INSTANTIATE_TEST_SUITE_P(all, helix_permit_cal_start,
                         ::testing::Values(permit_cal_case{"pin_before_iopll", {{3164, false}, {14272, true}}, true},
                                           permit_cal_case{"iopll_before_pin", {{3164, true}, {14272, false}}, false},
                                           permit_cal_case{"cascade_before_core", {{14272, false}, {14261, true}}, true},
                                           permit_cal_case{"core_alone", {{14261, true}}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
