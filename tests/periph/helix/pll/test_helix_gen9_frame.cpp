// The frames of the generation-9, logical, LCELL and HVIO PLL modules: names, a new module
// at every factory call where there is no single instance, and the profiling bins of the
// host's operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "periph/helix/helix_gen9_fixture.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/pll/helix_hvio.h"
#include "periph/helix/promotion_rules.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct frame_case {
  const char* name;
  PCC_MODULE* (*factory)();
  // When true, the test calls the factory a second time and expects a different object with the
  // same name; for HELIX_LOGICAL it is false, so that second call is skipped.
  bool new_per_call;
  // An empty list means the module must open no profiling bin during any of the seven operations,
  // as for HELIX_LCELL.
  std::vector<std::string> bins;  // opened and closed, in the host's order of operations
};
// Lets gtest show a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const frame_case& c, std::ostream* os) { *os << c.name; }

class helix_gen9_frame : public test::helix_gen9_test, public ::testing::WithParamInterface<frame_case> {};

TEST_P(helix_gen9_frame, every_operation_succeeds_in_its_bins) {
  const frame_case& c = GetParam();
  PCC_MODULE& m = make<PCC_MODULE>(c.factory);
  EXPECT_EQ(m.name(), c.name);
  if (c.new_per_call) {
    // The factory returns a raw pointer; the unique_ptr deletes this second instance when the
    // block ends.
    const std::unique_ptr<PCC_MODULE> other(c.factory());
    EXPECT_NE(other.get(), &m);
    EXPECT_EQ(other->name(), c.name);
  }
  // Clears the profile so the events read below come only from the seven operations that follow.
  host::profile::clear();
  EXPECT_TRUE(m.create_device());
  EXPECT_TRUE(m.alter_device());
  EXPECT_TRUE(m.create_design());
  EXPECT_TRUE(m.alter_design());
  EXPECT_TRUE(m.netlist_read_assignments());
  EXPECT_TRUE(m.netlist_legalize_without_design());
  EXPECT_TRUE(m.post_process_legal_placement());
  std::vector<std::string> bins;
  // Only opened bins are pushed and none are popped, so each close must name the latest opened
  // bin: bins may not nest, and each must close before the next one opens.
  for (const auto& e : host::profile::events()) {
    if (e.open) bins.push_back(e.bin);
    else EXPECT_EQ(e.bin, bins.back());
  }
  // The order is compared as well as the contents.
  EXPECT_THAT(bins, ElementsAreArray(c.bins));
  // Every bin that was opened must also have been closed.
  EXPECT_TRUE(host::profile::open_bins().empty());
}

// For example, module "HELIX_HVIO" and operation "create_device" give "HELIX_HVIO::create_device".
std::vector<std::string> bins_of(const std::string& module, const std::vector<std::string>& operations) {
  std::vector<std::string> out;
  for (const std::string& op : operations) out.push_back(module + "::" + op);
  return out;
}
// Six of the seven operations: netlist_legalize_without_design opens no bin for these modules.
const std::vector<std::string> k_model_and_post = {"create_device",  "alter_device",
                                                   "create_design",  "alter_design",
                                                   "netlist_read_assignments", "post_process_legal_placement"};

// Names each instance after its module, for example HELIX_HVIO.
INSTANTIATE_TEST_SUITE_P(
    modules, helix_gen9_frame,
    ::testing::Values(
        frame_case{"HELIX_COMMON_GEN9", HELIX::create_common_gen9_module, true,
                   bins_of("HELIX_COMMON_GEN9", k_model_and_post)},
        frame_case{"HELIX_IO96_GEN9", HELIX::create_io96_gen9_module, true,
                   bins_of("HELIX_IO96_GEN9", k_model_and_post)},
        frame_case{"HELIX_HVIO", HELIX::create_hvio_module, true, bins_of("HELIX_HVIO", k_model_and_post)},
        frame_case{"HELIX_LCELL", HELIX::create_lcell_module, true, {}},
        frame_case{"HELIX_LOGICAL", HELIX::create_logical_module, false, {"HELIX_LOGICAL::create_device"}}),
    [](const auto& info) { return std::string(info.param.name); });

using helix_hvio = test::helix_gen9_test;

// On a device and design with IOPLLs, the HVIO module changes nothing.
TEST_F(helix_hvio, leaves_the_problem_and_the_netlist_alone) {
  host::periph::device_builder b = device();
  const int site = b.gen9_iopll_site("IOPLL_A", "XIOPLLA", b.io96_bank("IO96_0", 0, 0), 0, 1);
  const host::periph::pin clk = host::periph::design_builder(netlist()).input_pin("clk");
  drive(clk.buffer, iopll("pll"), port("DB_IPORT_REF_CLK0"));
  create_host_cells();
  // Snapshots of the device and the design, taken before the module exists, so that any change its
  // operations make shows up.
  const std::string device_before = dev().fpp.text(true);
  const std::string design_before = design.text();

  PCC_MODULE& m = make<PCC_MODULE>(HELIX::create_hvio_module);
  // Runs the seven operations through member pointers, in the same order as the frame test.
  for (bool (PCC_MODULE::*op)() :
       {&PCC_MODULE::create_device, &PCC_MODULE::alter_device, &PCC_MODULE::create_design, &PCC_MODULE::alter_design,
        &PCC_MODULE::netlist_read_assignments, &PCC_MODULE::netlist_legalize_without_design,
        &PCC_MODULE::post_process_legal_placement})
    EXPECT_TRUE((m.*op)());
  EXPECT_EQ(dev().fpp.text(true), device_before);
  EXPECT_EQ(design.text(), design_before);
  EXPECT_THAT(m.atom_mod_utility().edits(), IsEmpty());
  EXPECT_THAT(test::rule_texts(), IsEmpty());
  // Unlike the IO96 module, HVIO adds no resources to the IOPLL site.
  EXPECT_THAT(resources(location(site)), IsEmpty());
}

}  // namespace
