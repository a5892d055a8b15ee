// HELIX_GEN6's frame: the single instance, the constructor's settings and registrations,
// the bin-only operations, the one-time banner and the dumps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "periph/helix/helix_gen6_fixture.h"
#include "host/runtime/gen_profile.h"
#include "periph/helix/pll/helix_gen6_common.h"

namespace {

using ::testing::ElementsAre;

// Adds nothing to test::helix_gen6_test. bin_only and helix_gen6_dumps derive from it, so every
// test here runs with the same SetUp and TearDown and the fixture's module, design and settings.
class helix_gen6_frame : public test::helix_gen6_test {};

// s_helix_gen6 allows one live instance at a time. A second create_gen6_module while the first
// exists raises a HELIX internal error carrying the failed check's text, and reads no setting.
// Resetting the fixture's module clears the pointer, after which a new instance can be made.
TEST_F(helix_gen6_frame, one_instance_at_a_time) {
  HELIX_GEN6& first = make_module();
  EXPECT_EQ(s_helix_gen6, &first);
  // The read log is cleared first so that the later IsEmpty check shows the refused call reached
  // no setting reads.
  host::cfg::clear_read_log();
  const auto e = test::expect_internal_error([] { (void)HELIX::create_gen6_module(); });
  EXPECT_EQ(e.text, "s_helix_gen6 == NULL");
  EXPECT_EQ(e.module, "HELIX");
  EXPECT_EQ(s_helix_gen6, &first);
  EXPECT_THAT(host::cfg::read_log(), ::testing::IsEmpty());  // no second object was constructed
  module.reset();
  EXPECT_EQ(s_helix_gen6, nullptr);
  // This instance is owned by the local unique_ptr, not by the fixture's module, and goes away at
  // the end of the test.
  std::unique_ptr<PCC_MODULE> again(HELIX::create_gen6_module());
  EXPECT_EQ(again->name(), "HELIX_GEN6");
}

// The constructor reads its settings in a fixed order and records two translator registrations
// that differ only in their third field (14272, then 14261).
TEST_F(helix_gen6_frame, constructor_reads_its_settings_and_registers_two_inputs) {
  host::cfg::clear_read_log();
  HELIX_GEN6& m = make_module();
  // helix_disable_oport_rotation is read twice. With the service default on, both
  // disable_outclk_rotation and disable_other_oport_rotation come out true.
  EXPECT_THAT(host::cfg::read_log(),
              ElementsAre("periph_pll_module_dump", "periph_pll_module_verbose_debug_msg",
                          "helix_disable_oport_rotation", "helix_disable_oport_rotation"));
  EXPECT_FALSE(m.dump_enabled());
  EXPECT_FALSE(m.verbose_debug());
  EXPECT_FALSE(m.disable_outclk_rotation());
  EXPECT_TRUE(m.all_ioplls_have_a2c());
  EXPECT_EQ(m.num_iopll_locations(), 0);
  // After construction each of these names must resolve to a non-null symbol. The name is streamed
  // so a failure says which one.
  for (const char* s : {"TYPE", "IO_CLUSTER", "IOPLL", "IO_TILE_LOCK_ID", "USEABLE_IOPLL", "ALL_EXTCLK"})
    EXPECT_FALSE(FPP_SYMBOL::lookup(s).is_null()) << s;
  using reg = PCC_TRANSLATOR::registration;
  EXPECT_THAT(PCC_TRANSLATOR::get().registrations(),
              ElementsAre(reg{true, 1381, 14272, FPP_NULL, FPP_NULL, 0}, reg{true, 1381, 14261, FPP_NULL, FPP_NULL, 0}));

  // Keys read without a default take the service's.
  module.reset();
  // Keys read without a default of their own take the service's, so verbose debug and both
  // rotation flags turn on. dump_enabled stays false even so.
  host::cfg::set_service_default(true);
  HELIX_GEN6& on = make_module();
  EXPECT_FALSE(on.dump_enabled());
  EXPECT_TRUE(on.verbose_debug());
  EXPECT_TRUE(on.disable_outclk_rotation());
  EXPECT_TRUE(on.disable_other_oport_rotation());
  // The two arguments set the two flags independently: false here clears only
  // disable_outclk_rotation.
  on.set_disable_oport_rotation(false, true);
  EXPECT_FALSE(on.disable_outclk_rotation());
  EXPECT_TRUE(on.disable_other_oport_rotation());
}

// op is both the expected bin suffix after "HELIX_GEN6::" and the instance name; call is the
// member invoked through the pointer.
struct bin_only_case {
  const char* op;
  bool (HELIX_GEN6::*call)();
};
// Lets gtest print a row by its op rather than by the bytes of the member pointer.
void PrintTo(const bin_only_case& c, std::ostream* os) { *os << c.op; }

class bin_only : public helix_gen6_frame, public ::testing::WithParamInterface<bin_only_case> {};

// Each operation returns true, adds no cells, and leaves exactly two profile events: the open of
// its own bin tagged HELIX, then a close.
TEST_P(bin_only, opens_and_closes_its_bin_and_succeeds) {
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE((m.*GetParam().call)());
  const auto events = host::profile::events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bin, std::string("HELIX_GEN6::") + GetParam().op);
  EXPECT_EQ(events[0].tag, "HELIX");
  EXPECT_FALSE(events[1].open);
  EXPECT_TRUE(design.cells().empty());
}

// The name generator reuses op, so an instance reads e.g.
// all/bin_only.opens_and_closes_its_bin_and_succeeds/validate_design.
INSTANTIATE_TEST_SUITE_P(all, bin_only,
                         ::testing::Values(bin_only_case{"validate_design", &HELIX_GEN6::validate_design},
                                           bin_only_case{"cleanup_design", &HELIX_GEN6::cleanup_design},
                                           bin_only_case{"pre_placement_legality_checks",
                                                         &HELIX_GEN6::pre_placement_legality_checks},
                                           bin_only_case{"modify_placement", &HELIX_GEN6::modify_placement}),
                         [](const auto& info) { return std::string(info.param.op); });

// Only create_design and cleanup_device add events, each an open and a close of its own bin.
// set_disable_oport_rotation and name add none, so exactly four entries are expected.
TEST_F(helix_gen6_frame, model_operations_open_their_bins) {
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_design());
  EXPECT_TRUE(m.cleanup_device());
  m.set_disable_oport_rotation(true, true);
  (void)m.name();
  std::vector<std::string> bins;
  // Each event becomes "+<tag> <bin>" on open and "-<bin>" on close, so the order and the pairing
  // are checked in one list.
  for (const auto& e : host::profile::events()) bins.push_back((e.open ? "+" + e.tag + " " : "-") + e.bin);
  EXPECT_THAT(bins, ElementsAre("+HELIX HELIX_GEN6::create_design", "-HELIX_GEN6::create_design",
                                "+HELIX HELIX_GEN6::cleanup_device", "-HELIX_GEN6::cleanup_device"));
}

// Debug output must be on and HELIX enabled at level 2 for the banner to show. The second
// identical call adds nothing, so exactly four lines are expected.
TEST_F(helix_gen6_frame, banner_is_printed_once_per_process) {
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  helix_print_hack_warning("periph/helix/pll/helix_gen6.cpp", 42);
  helix_print_hack_warning("periph/helix/pll/helix_gen6.cpp", 42);
  // The banner is a header, the tab-indented "file(line)", the tab-indented description, and a
  // footer.
  EXPECT_THAT(debug_texts(), ElementsAre("****** HACK WARNING ******", "\tperiph/helix/pll/helix_gen6.cpp(42)",
                                         "\tDescription: Could not find an IOPLL's refclk location (ibuf gid = %u). "
                                         "Skipping IE..",  // the format adds its own full stop
                                         "**** END HACK WARNING ****"));
  EXPECT_EQ(host::msg::debug_lines()[0].level, -1);  // printed without asking again
}

// The once is used up even when nothing is printed: with debug off the first call prints nothing,
// and after debug is enabled the second call still prints nothing.
TEST_F(helix_gen6_frame, banner_with_debug_off_still_uses_up_the_once) {
  helix_print_hack_warning("f", 1);
  EXPECT_TRUE(host::msg::debug_lines().empty());
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  helix_print_hack_warning("f", 1);
  EXPECT_TRUE(host::msg::debug_lines().empty());
}

// Dumps land in the working folder; each test runs in a folder of its own.
class helix_gen6_dumps : public helix_gen6_frame {
 protected:
  // Dumps are written by relative name. Each test therefore gets a folder under the temp
  // directory, named from the process id and test name, and makes it the working folder. The old
  // working folder is kept to return to.
  void SetUp() override {
    helix_gen6_frame::SetUp();
    m_old = std::filesystem::current_path();
    m_dir = std::filesystem::temp_directory_path() /
            ("helix_dumps_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
    std::filesystem::current_path(m_dir);
  }
  // The working folder is restored before remove_all, so the process is not left inside a deleted
  // folder. The base TearDown runs last.
  void TearDown() override {
    std::filesystem::current_path(m_old);
    std::filesystem::remove_all(m_dir);
    helix_gen6_frame::TearDown();
  }
  // Sorted because directory_iterator yields entries in no fixed order.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The name is relative to the working folder, which SetUp set to m_dir.
  static std::string read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path m_old;
  std::filesystem::path m_dir;
};

// With periph_pll_module_dump off, create_device and create_design write nothing and do not
// advance the dump counter. Once the setting is on, the first device dump is numbered 0.
TEST_F(helix_gen6_dumps, nothing_is_written_with_the_setting_off) {
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_device());
  EXPECT_TRUE(m.create_design());
  EXPECT_TRUE(files().empty());
  // The setting is read in the constructor, so the module is rebuilt to take it up.
  setting("periph_pll_module_dump", "on");
  module.reset();
  make_module().dump_device("pll_create_device");
  EXPECT_THAT(files(), ElementsAre("dev_pll_create_device0.txt"));  // the counter did not move
}

// Device and design dumps keep separate counters, and the device counter carries on into a second
// module instance.
TEST_F(helix_gen6_dumps, device_and_design_dumps_count_separately_across_modules) {
  // A site with a dedicated pin and an IOPLL, so that a dump shows what its step built.
  host::periph::device_builder b(dev());
  // One IOPLL site with a dedicated refclk from cluster PIN_A, plus one IOPLL atom, so each step
  // has something to dump.
  b.dedicated_refclk(b.iopll_site("SITE_0", 0, 0), 0, b.io_cluster_at("PIN_A"));
  build().iopll("pll");
  setting("periph_pll_module_dump", "on");
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("HELIX", 2);
  HELIX_GEN6& m = make_module();
  EXPECT_TRUE(m.create_device());
  m.dump_device("pll_alter_device");
  EXPECT_TRUE(m.create_design());
  // Sorted names: create_device wrote dev_…0, the explicit dump took dev_…1, and create_design
  // wrote des_…0 from its own counter.
  EXPECT_THAT(files(), ElementsAre("des_pll_create_design0.txt", "dev_pll_alter_device1.txt",
                                   "dev_pll_create_device0.txt"));
  // Written after the whole step, the device with its routing nodes.
  EXPECT_EQ(read("des_pll_create_design0.txt"), design.text());
  EXPECT_NE(design.text().find("USEABLE_IOPLL"), std::string::npos);
  // The device dump uses text(true), which differs from text(false) and includes USEABLE_IOPLL.
  EXPECT_EQ(read("dev_pll_create_device0.txt"), dev().fpp.text(true));
  EXPECT_NE(dev().fpp.text(true), dev().fpp.text(false));
  EXPECT_NE(dev().fpp.text(true).find("USEABLE_IOPLL"), std::string::npos);
  const auto lines = debug_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "HELIX_GEN6: Dumping device into dev_pll_create_device0.txt"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "HELIX_GEN6: Dumping design into des_pll_create_design0.txt"),
            lines.end());

  // A second module goes on numbering.
  module.reset();
  // Numbered 2, continuing after the first module's 0 and 1, so the counter is not per instance.
  make_module().dump_device("pll_create_device");
  EXPECT_EQ(files().size(), 4u);
  EXPECT_TRUE(std::filesystem::exists("dev_pll_create_device2.txt"));
}

}  // namespace
