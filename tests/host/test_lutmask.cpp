// The LUT mask library: truth tables of wire and constant LUTs, and masks that do not fit.
#include <gtest/gtest.h>

#include "host/netlist/cdb_lutmask.h"
#include "host/netlist/hdb.h"
#include "support/host_fixture.h"

namespace {

class lutmask : public test::host_test {};

TEST_F(lutmask, wire_and_constant_masks) {
  struct row {
    CDB_LUTMASK mask;
    std::uint64_t value;
  };
  // imask(n, i) is the n-input mask that copies input i: input 0 of 6 alternates bits (0xAAAA...),
  // input 5 sets the upper 32 bits. get_vcc_mask(n) sets all 2^n bits, so 3 inputs give 0xFF and 0
  // inputs give the single bit 1.
  const row rows[] = {
      {CDB_LUTMASK::imask(6, 0), 0xAAAAAAAAAAAAAAAAull},
      {CDB_LUTMASK::imask(6, 5), 0xFFFFFFFF00000000ull},
      {CDB_LUTMASK::imask(2, 1), 0xCull},
      {CDB_LUTMASK::get_vcc_mask(6), ~0ull},
      {CDB_LUTMASK::get_vcc_mask(3), 0xFFull},
      {CDB_LUTMASK::get_vcc_mask(0), 0x1ull},
  };
  for (const row& r : rows) EXPECT_EQ(r.mask.get_value(), r.value);
  // A wire passes its input whatever the others carry.
  const CDB_LUTMASK wire = CDB_LUTMASK::imask(6, 0);
  // All 64 input patterns are tried; the output must follow bit 0 alone.
  for (std::uint64_t in = 0; in < 64; ++in) EXPECT_EQ(wire.output(in), (in & 1) != 0) << in;
}

TEST_F(lutmask, masks_that_do_not_fit_are_internal_errors) {
  // Seven inputs do not fit the 64-bit mask, input 6 lies outside 0..5, and row 4 is past the 4
  // rows of a 2-input mask; each raises an internal error of module CDB.
  EXPECT_EQ(test::expect_internal_error([] { CDB_LUTMASK::imask(7, 0); }).module, "CDB");
  EXPECT_EQ(test::expect_internal_error([] { CDB_LUTMASK::imask(6, 6); }).text, "input >= 0 && input < inputs");
  EXPECT_EQ(test::expect_internal_error([] { CDB_LUTMASK::get_vcc_mask(2).output(4); }).module, "CDB");
}

TEST_F(lutmask, synthesized_names_join_instance_and_text) {
  EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name("pll|DB_OPORT_4550[0]", "lcell_3", 0, true, nullptr),
            "pll|DB_OPORT_4550[0]~lcell_3");
}

}  // namespace
