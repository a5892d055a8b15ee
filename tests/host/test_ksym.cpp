/*
 * Checks the interned symbol table and the port-type symbols built on it. KSYM::use finds or
 * creates a symbol under a parent namespace, so the same text under the same parent gives back one
 * symbol while another parent gives another. KSYM::get only looks a symbol up. Numbered namespaces
 * are fixed handles named through ksym_get_debug_string, and handles grow in creation order
 * whatever the parent. The dsym tests map device port-type numbers to symbols and back, and add
 * known roles to numbered port names.
 */
#include <gtest/gtest.h>

#include "host/device/dsym.h"
#include "host/runtime/ksym.h"
#include "support/host_fixture.h"

namespace {

// The std::string overload must find the entry the C-string call made; get on text never interned
// returns the null KSYM rather than creating one.
TEST(ksym, use_is_idempotent_and_scoped_by_parent) {
  const KSYM a = KSYM::use(ksym_ns::BCM, "pio_1_0");
  EXPECT_EQ(KSYM::use(ksym_ns::BCM, std::string("pio_1_0")), a);
  EXPECT_NE(KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "pio_1_0"), a);
  EXPECT_STREQ(a.cname(), "pio_1_0");
  EXPECT_EQ(a.get_namespace(), ksym_ns::BCM);
  EXPECT_EQ(a.get_full_name(), "BCM::pio_1_0");
  EXPECT_EQ(KSYM::get(ksym_ns::BCM, "never_interned_here"), KSYM());
}

TEST(ksym, numbered_namespaces_are_literal_handles_with_debug_names) {
  // Each listed number is checked alone: its debug name, given back to use_namespace, must return
  // exactly that number as handle, with no parent namespace.
  for (int n : {1, 7, 8, 9, 10, 11, 12, 14}) {
    const KSYM ns = KSYM::use_namespace(ksym_get_debug_string(n));
    EXPECT_EQ(ns.get_handle(), static_cast<std::uint32_t>(n)) << n;
    EXPECT_TRUE(ns.get_namespace().is_null());
  }
  EXPECT_EQ(KSYM::use_namespace("BCM"), ksym_ns::BCM);
  // A namespace name outside the numbered set gets a fresh handle above LAST_NUMBERED instead of a
  // numbered slot.
  EXPECT_GT(KSYM::use_namespace("Properties").get_handle(), ksym_ns::LAST_NUMBERED);
}

TEST(ksym, a_later_symbol_has_a_greater_handle_whatever_its_parent) {
  const KSYM first = KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "created_first");
  const KSYM second = KSYM::use_namespace("created_second");
  // first lives under PLACED_BLOCK_TYPE and second is a namespace, so only creation order can put
  // first below second.
  EXPECT_LT(first, second);
  EXPECT_LT(second, KSYM::use(ksym_ns::BCM, "created_third"));
  EXPECT_EQ(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "created_first"), first);  // found, not created
}

TEST(ksym, texts_survive_growth_of_the_table) {
  const KSYM first = KSYM::use(ksym_ns::BCM, "short");
  const char* text = first.cname();
  // Five thousand new symbols force the table to grow; the pointer taken before must still point
  // at the same unchanged text afterwards.
  for (int i = 0; i < 5000; ++i) (void)KSYM::use(ksym_ns::PARAMETER_VALUE, "growth_" + std::to_string(i));
  EXPECT_EQ(text, first.cname());
  EXPECT_STREQ(text, "short");
}

class dsym : public test::host_test {};

TEST_F(dsym, port_symbols_round_trip_by_kind) {
  // An input type with no name given reads DB_IPORT_<number> in INPUT_PORT_TYPE; asked back as an
  // output (false) the lookup gives -1, because input and output kinds are kept apart.
  const KSYM in = dsym_enum_to_symbol<DB_INPUT_PORT_TYPE>(14525);
  EXPECT_EQ(in.get_namespace(), ksym_ns::INPUT_PORT_TYPE);
  EXPECT_STREQ(in.cname(), "DB_IPORT_14525");
  EXPECT_EQ(dsym_port_type_of_symbol(true, in), 14525);
  EXPECT_EQ(dsym_port_type_of_symbol(false, in), -1);

  // Naming output type 388 before its symbol is first asked for gives DB_OPORT_CLKOUT, and the
  // reverse lookup still returns 388.
  host::dsym::name_port_type(false, 388, "CLKOUT");
  const KSYM out = dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(388);
  EXPECT_STREQ(out.cname(), "DB_OPORT_CLKOUT");
  EXPECT_EQ(dsym_port_type_of_symbol(false, out), 388);
}

}  // namespace

TEST_F(dsym, numbered_port_kinds_show_their_role_beside_the_number) {
  // Known roles are added in parentheses after the number and before the index: input 3164 reads
  // refclk, output 114 reads dataout.
  EXPECT_EQ(host::dsym::with_port_roles("pll.DB_IPORT_3164[0] <- pin.DB_OPORT_114[0]"),
            "pll.DB_IPORT_3164(refclk)[0] <- pin.DB_OPORT_114(dataout)[0]");
  // Inputs and outputs of one number are different kinds; a longer number is another kind.
  EXPECT_EQ(host::dsym::with_port_roles("DB_OPORT_9 DB_IPORT_9 DB_IPORT_31640 DB_IPORT_3164x"),
            "DB_OPORT_9(combout) DB_IPORT_9(datain) DB_IPORT_31640 DB_IPORT_3164x");
  // Kinds without a known role, names and texts shown once already stay as they are.
  for (const char* text : {"DB_IPORT_14525[0]", "DB_IPORT_REF_CLK0[0]", "DB_IPORT_3164(refclk)[0]", "DB_OPORT_", ""})
    EXPECT_EQ(host::dsym::with_port_roles(text), text) << text;
}
