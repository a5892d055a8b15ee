// The IO96B registrar and translator: the module pair, the load order, grouping through the
// creator's atom database, and the six stages with their switches.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "host/config/tbx_netlist.h"
#include "host/netlist/cut.h"
#include "host/runtime/cfg.h"
#include "io96b_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::expect_internal_error;

// Family and device enums passed to every create_module call here; the family matches the sample
// part 7011 built in the no-tile test, which is also of family 66.
constexpr DEV_FAMILY_ENUM k_family{66};
constexpr DEV_DEVICE_ENUM k_device_enum{test::io96b::k_device};

// Each test gets a fresh registrar on top of the shared IO96B device fixture, so no module state
// carries over between tests.
class io96b_registrar : public test::io96b {
 protected:
  TBX_IOSS_IO96B_REGISTRAR registrar;
};

// One create_module call yields the whole pair: a module named io96 holding an IO96B config
// creator and an IO96B translator that points back to the module.
TEST_F(io96b_registrar, builds_the_pair_named_io96_on_a_device_with_tile_kind_0) {
  std::unique_ptr<TBX_MODULE> module(registrar.create_module(k_family, k_device_enum));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->get_name(), test::bcm("io96"));
  // The dynamic_cast checks the concrete kind; a creator of any other kind would give null here.
  EXPECT_NE(dynamic_cast<TBX_IO96B_CONFIG_CREATOR_MODULE*>(module->get_config_creator()), nullptr);
  auto* translator = dynamic_cast<TBX_IO96B_TRANSLATOR_MODULE*>(module->get_translator());
  ASSERT_NE(translator, nullptr);
  // Later tests show that a translator with no owner, or whose owner holds a creator of another
  // kind, fails with an internal error, so this back link is required.
  EXPECT_EQ(translator->get_owner(), module.get());
  // The registrar decides by asking the device whether it has tile kind 0, and the fact query log
  // records that question.
  EXPECT_THAT(host::dev::fact_queries(), Contains("device_has_tile(0)"));
}

// The empty fact log shows the switch is checked before the device is asked anything, so a
// switched-off registrar never touches the device.
TEST_F(io96b_registrar, answers_null_when_switched_off_without_asking_for_tiles) {
  host::cfg::set("tbx_ioss_io96b_registrar_enable_io96b_module", "off");
  EXPECT_EQ(registrar.create_module(k_family, k_device_enum), nullptr);
  EXPECT_THAT(host::dev::fact_queries(), IsEmpty());
  // Read at every call: switched on again, it applies.
  host::cfg::set("tbx_ioss_io96b_registrar_enable_io96b_module", "on");
  std::unique_ptr<TBX_MODULE> module(registrar.create_module(k_family, k_device_enum));
  EXPECT_NE(module, nullptr);
}

// The device is rebuilt as part 7011 whose only IO tile kind is 1, so the tile check fails.
TEST_F(io96b_registrar, answers_null_and_builds_nothing_without_tile_kind_0) {
  d.reset();
  d = std::make_unique<host::sample_device>(host::dev::part(7011, 66).with_io_tiles({1}));
  const int creators = host::tbx::live_config_creators();
  EXPECT_EQ(registrar.create_module(k_family, DEV_DEVICE_ENUM{7011}), nullptr);
  // An unchanged live-creator count together with find_call returning -1 shows that no creator was
  // built and no module was assembled.
  EXPECT_EQ(host::tbx::live_config_creators(), creators);
  EXPECT_EQ(host::find_call("TBX_MODULE::create(io96)"), -1);
}

// A forced bad_alloc inside TBX_MODULE::create must not leak the creator made just before it; the
// live count returning to its start value proves it was freed.
TEST_F(io96b_registrar, a_failed_module_creation_frees_both_objects) {
  const int creators = host::tbx::live_config_creators();
  host::tbx::fail_next_module_create();
  EXPECT_THROW(registrar.create_module(k_family, k_device_enum), std::bad_alloc);
  EXPECT_EQ(host::tbx::live_config_creators(), creators);
}

// create_modules lists modules in enrolment order, so io96 coming back last means its registrar is
// enrolled after every other library one.
TEST_F(io96b_registrar, the_library_enrols_it_last) {
  const auto modules = host::tbx::create_modules(k_family, k_device_enum);
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules.back()->get_name(), test::bcm("io96"));
  // Of the library's registrars (the tests' own come later) the last is the IO96B one.
  const auto enrolled = host::tbx::enrolments();
  std::vector<TBX_MODULE_REGISTRAR*> library;
  for (const auto& e : enrolled)
    if (!e.reset) library.push_back(e.registrar);
  // At least eight are needed before indexing; index 7 is the eighth library registrar, which must
  // be the IO96B one.
  ASSERT_GE(library.size(), 8u);
  EXPECT_NE(dynamic_cast<TBX_IOSS_IO96B_REGISTRAR*>(library[7]), nullptr);
}

// ---- the translator ---------------------------------------------------------------------------------------

class io96b_translator : public test::io96b {
 protected:
  // Order matters: the bank's blocks and sub-bank ids (10 and 11 for sub-banks 0 and 1 of io96_b0)
  // must exist and the block must be placed before the module is made. The generic log is reset
  // last so that setup calls never appear in a test's call list.
  void SetUp() override {
    io96b::SetUp();
    host::add_io96b_translation_blocks(d->chip_model(), bank);
    host::cut::set_sub_bank_id("io96_b0", 0, 10);
    host::cut::set_sub_bank_id("io96_b0", 1, 11);
    d->place_block(site, 1, UDM_ORIENTATION::N);
    module.reset(TBX_IOSS_IO96B_REGISTRAR().create_module(k_family, k_device_enum));
    ASSERT_NE(module, nullptr);
    translator = module->get_translator();
    auto* made = dynamic_cast<TBX_IO96B_CONFIG_CREATOR_MODULE*>(module->get_config_creator());
    // The atom database accessor is read only after serial data has been initialised; tests
    // compare the generic library's recorded accessor against it.
    made->initialize_serial_data(nullptr);
    accessor = &made->get_atom_database();
    host::tbx_generic::reset();
  }
  // The generic library's calls but its multiplexer lookups.
  static std::vector<std::string> stage_calls() {
    std::vector<std::string> calls;
    for (const std::string& call : host::tbx_generic::calls())
      if (call.rfind("find_mux", 0) != 0) calls.push_back(call);
    return calls;
  }
  void set_all_stages(const char* value) {
    // Writes the same value to all six stage keys; with_every_stage_off and the foreign-creator
    // test use it to switch everything off.
    for (const char* key : k_stage_keys) host::cfg::set(key, value);
  }
  // Listed in the order translate_config reads the switches, not the order stages write:
  // powerdown's key comes before ip_root's even though ip_root's writes land first. The read-order
  // test indexes this array by read position.
  static constexpr const char* k_stage_keys[] = {
      "tbx_ioss_yv_io96_translate_atoms", "tbx_ioss_yv_io96_powerdown",      "tbx_ioss_yv_io96_translate_ip_root",
      "tbx_ioss_yv_io96_translate_muxes", "tbx_ioss_yv_io96_translate_compblk", "tbx_ioss_yv_io96_run_constra"};

  // Translates a bank whose every stage has somewhere of its own to write (a register, a
  // buffer's PHY, the multiplexers, the compensation block) and answers the steps that ran,
  // in order, each named once per run of it.
  std::vector<std::string> translation_steps() {
    // These sub-instances give the register and the buffer's PHY a target in the bank, so their
    // passes leave set_symbol calls under io96_b0/x0/xgpio_0/ and io96_b0/x0/xio12phytop_1/.
    sub("x0/xgpio_0/xio_gpio_ireg");
    sub("x0/xio12phytop_1/io12phy");
    sub("x0/xio12phytop_1/io12phyctrl_wrp/io12phyctrl");
    CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "X0/XGPIO_0/IREG");
    // Uses the same register role value as the grouping test.
    ff->set_register_role(396);
    CDB_ATOM_NODE* buffer = atom("buf", "IO_OBUF", "IO_OBUF", "X0/XIO12PHYTOP_1/PAIR/BUF/OBUF");
    const auto record = record_of({ff, buffer});
    // Clearing the call log here means only calls made by translate_config are classified.
    host::clear_call_log();
    EXPECT_TRUE(translator->translate_config(record.get(), d->chip()));
    // Each call maps to the first table prefix found anywhere in it. For example,
    // DBCM_INSTANCE::set_symbol(io96_b0, powerdown_mode, FALSE) matches "set_symbol(io96_b0, " and
    // becomes "bank attributes". The comma after io96_b0 keeps bank writes apart from sub-instance
    // writes, which continue with a slash.
    const auto step_of = [](const std::string& call) -> std::string {
      const std::pair<const char*, const char*> steps[] = {
          {"TBX_GENERIC::translate_atoms(", "generic atoms"},
          {"set_symbol(io96_b0/x0/xgpio_0/", "registers"},
          {"set_symbol(io96_b0, ", "bank attributes"},
          {"TBX_GENERIC::set_powerdown_settings(", "generic power-down"},
          {"set_symbol(io96_b0/x0/xio12phytop_1/", "buffer PHYs"},
          {"TBX_GENERIC::translate_muxes(", "generic multiplexers"},
          {"set_symbol(io96_b0/x0/xiofbradapt/", "own multiplexers"},
          {"TBX_GENERIC::set_shared_mux_group(", "shared multiplexer groups"},
          {"set_symbol(io96_b0/x0/xiocompblock", "compensation block"},
          {"TBX_GENERIC::run_constra(", "constraints"}};
      for (const auto& [prefix, step] : steps)
        if (call.find(prefix) != std::string::npos) return step;
      // Calls that match no prefix give an empty step and are ignored.
      return "";
    };
    std::vector<std::string> steps;
    for (const std::string& call : host::call_log()) {
      const std::string step = step_of(call);
      // Only consecutive repeats collapse: ten register writes in a row give one "registers". A
      // step that comes back after another step is listed again, so a stage running twice or out
      // of order would show up.
      if (!step.empty() && (steps.empty() || steps.back() != step)) steps.push_back(step);
    }
    return steps;
  }

  // The module owns the creator and translator; translator and accessor are borrowed from it and
  // stay valid only as long as module lives.
  std::unique_ptr<TBX_MODULE> module;
  TBX_TRANSLATOR_MODULE* translator = nullptr;
  const TBX_GENERIC::ATOM_DATABASE_ACCESSOR* accessor = nullptr;
};

TEST_F(io96b_translator, groups_the_atoms_of_the_run_into_the_bank_records) {
  // Only the c2p atom is placed at a real site, under the adaptor sub-instance. The other bank
  // atoms have empty paths, and core is never placed.
  const int adaptor = sub("x0/xiofbradapt/xio12_0/xc2p");
  const int c2p_site = d->location("LANE_C2P_FABRIC_ADAPTOR", adaptor, {2, 1});
  CDB_ATOM_NODE* buffer = atom("buf", "IO_OBUF", "IO_OBUF", "");
  CDB_ATOM_NODE* c2p = atom("c2p", "KELPIE_LANE_C2P_FABRIC_ADAPTOR", "LANE_C2P_FABRIC_ADAPTOR", "", c2p_site);
  CDB_ATOM_NODE* ff = atom("ff", "FF", "FF", "");
  ff->set_register_role(396);
  CDB_ATOM_NODE* pad = atom("pad", "IO_PAD", "IO_PAD", "");
  CDB_ATOM_NODE* core = d->atoms().atom("core", "FF");  // unplaced
  TBX_CFG_DB records;
  auto* creator = module->get_config_creator();
  // create_configs is run for every element of the model tree so that the io96_b0 record exists
  // before group_atoms fills it.
  for (int element = 0; element < d->model()->get_tree().size(); ++element)
    creator->create_configs(d->model(), element, &records);
  KTL_INT_SET_T<unsigned> ids;
  for (const CDB_ATOM_NODE* a : {buffer, c2p, ff, pad, core}) ids.insert(a->get_id());
  translator->group_atoms(&ids, &d->placement(), d->model(), &records);
  const TBX_CONFIG* record = records.get_config(test::bcm("io96_b0"));
  ASSERT_NE(record, nullptr);
  // pad and the unplaced core atom are missing from the record, so being passed in the id set is
  // not enough to be grouped.
  EXPECT_THAT(std::vector<unsigned>(record->begin(), record->end()),
              ElementsAre(buffer->get_id(), c2p->get_id(), ff->get_id()));
}

TEST_F(io96b_translator, all_six_stages_run_in_stage_order_after_their_switches_are_read) {
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  host::cfg::clear_read_log();
  EXPECT_TRUE(translator->translate_config(record.get(), d->chip()));
  std::vector<std::string> reads;
  for (const std::string& read : host::cfg::read_log())
    if (read.find("tbx_ioss_yv_io96_") != std::string::npos) reads.push_back(read);
  // Exactly six reads carry the io96 stage prefix, one per switch, and each is matched
  // positionally against k_stage_keys.
  ASSERT_EQ(reads.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_THAT(reads[i], ::testing::HasSubstr(k_stage_keys[i]));
  EXPECT_THAT(stage_calls(),
              ElementsAre("translate_atoms(io96_b0)", "set_powerdown_settings(io96_b0)",
                          "translate_muxes(io96_b0, true, mux)", "set_shared_mux_group(io96_b0)",
                          "run_constra(io96_b0, false)"));
  // Stage 2 writes before stage 3 runs, though its switch is read after stage 3's.
  const int ip_root = host::find_call("DBCM_INSTANCE::set_symbol(io96_b0, powerdown_mode, FALSE)");
  ASSERT_GE(ip_root, 0);
  EXPECT_LT(ip_root, host::find_call("TBX_GENERIC::set_powerdown_settings(io96_b0)"));
  const auto translations = host::tbx_generic::translations();
  ASSERT_EQ(translations.size(), 3u);
  // The first recorded generic translation uses the creator's own atom database with the design
  // model set and no names given, and translates the record's single atom.
  EXPECT_EQ(translations[0].atoms, accessor);
  EXPECT_TRUE(translations[0].design_model);
  EXPECT_FALSE(translations[0].names_given);
  EXPECT_EQ(translations[0].translated.size(), 1u);
}

// The whole translation in order: each stage's generic call, then its own pass's writes. A
// register (stage 1), the bank's own attributes (stage 2), a buffer's PHY (stage 3), the
// multiplexers (stage 4) and the compensation block (stage 5) each write somewhere of their
// own, so the call log shows where each one ran.
TEST_F(io96b_translator, the_stages_and_their_own_passes_run_in_stage_order) {
  EXPECT_THAT(translation_steps(),
              ElementsAre("generic atoms", "registers", "bank attributes", "generic power-down", "buffer PHYs",
                          "generic multiplexers", "own multiplexers", "shared multiplexer groups",
                          "compensation block", "constraints"));
}

// Each switch holds back its own stage, generic call and own pass alike, and no other.
struct stage_switch_case {
  // name labels the test instance; key is the one switch turned off; steps is the expected output
  // of translation_steps with that stage missing.
  const char* name;
  const char* key;
  std::vector<std::string> steps;
};
// gtest prints a case by its name only, instead of dumping the struct's bytes.
void PrintTo(const stage_switch_case& c, std::ostream* os) { *os << c.name; }
class io96b_translator_stage_switch : public io96b_translator,
                                      public ::testing::WithParamInterface<stage_switch_case> {};

// Every other switch keeps its default, which the all-stage test shows runs every stage.
TEST_P(io96b_translator_stage_switch, a_stage_switched_off_alone_is_the_only_one_left_out) {
  host::cfg::set(GetParam().key, "off");
  EXPECT_EQ(translation_steps(), GetParam().steps);
}

// Each case removes a stage's generic call together with its own pass. For example, powerdown off
// removes both "generic power-down" and "buffer PHYs", and muxes off removes all three multiplexer
// steps. run_constra is covered separately below.
INSTANTIATE_TEST_SUITE_P(
    stages, io96b_translator_stage_switch,
    ::testing::Values(
        stage_switch_case{"atoms", "tbx_ioss_yv_io96_translate_atoms",
                          {"bank attributes", "generic power-down", "buffer PHYs", "generic multiplexers",
                           "own multiplexers", "shared multiplexer groups", "compensation block", "constraints"}},
        stage_switch_case{"ip_root", "tbx_ioss_yv_io96_translate_ip_root",
                          {"generic atoms", "registers", "generic power-down", "buffer PHYs", "generic multiplexers",
                           "own multiplexers", "shared multiplexer groups", "compensation block", "constraints"}},
        stage_switch_case{"powerdown", "tbx_ioss_yv_io96_powerdown",
                          {"generic atoms", "registers", "bank attributes", "generic multiplexers", "own multiplexers",
                           "shared multiplexer groups", "compensation block", "constraints"}},
        stage_switch_case{"muxes", "tbx_ioss_yv_io96_translate_muxes",
                          {"generic atoms", "registers", "bank attributes", "generic power-down", "buffer PHYs",
                           "compensation block", "constraints"}},
        stage_switch_case{"compblk", "tbx_ioss_yv_io96_translate_compblk",
                          {"generic atoms", "registers", "bank attributes", "generic power-down", "buffer PHYs",
                           "generic multiplexers", "own multiplexers", "shared multiplexer groups", "constraints"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sel test picks the filter of the generic multiplexer translation: with sel it leaves
// all nine kinds to the module's pass, without it only the two that the pass always sets.
struct mux_filter_case {
  const char* name;
  bool sel;
  int left;                         // instances left to the pass
  std::vector<const char*> kept;    // instance names the generic translation keeps
  std::vector<const char*> passed;  // and those it leaves to the pass
};
void PrintTo(const mux_filter_case& c, std::ostream* os) { *os << c.name; }
class io96b_translator_mux_filter : public io96b_translator, public ::testing::WithParamInterface<mux_filter_case> {};

TEST_P(io96b_translator_mux_filter, the_generic_multiplexer_translation_leaves_the_pass_its_multiplexers) {
  const mux_filter_case& c = GetParam();
  // Only the without_sel case clears the sel attribute on the wrap-back type; with_sel keeps the
  // model's value.
  if (!c.sel) d->chip_model().type_attribute("iofbradapt_sclk_wrapback_w", "sel", false);
  // The PHY clock and the 2-to-1 multiplexer are added in both cases; xphy is always left to the
  // pass, and xmux2to1 only when sel is set.
  d->chip_model().add(sub("x0/xiofbradapt/xio12_0"), "iofbradapt_phy_clk_mux", "xphy");
  d->chip_model().add(sub("x0/xiophyadaptwr_0"), "iophyadaptwr_mux2to1_2b", "xmux2to1");
  const auto record = record_of({atom("buf", "IO_OBUF", "IO_OBUF", "")});
  // The return value is not checked; only the one recorded translate_muxes call matters here.
  translator->translate_config(record.get(), d->chip());
  std::vector<host::tbx_generic::translation> muxes;
  for (const auto& t : host::tbx_generic::translations())
    if (t.operation == "translate_muxes") muxes.push_back(t);
  ASSERT_EQ(muxes.size(), 1u);
  EXPECT_EQ(muxes[0].instances_filtered, c.left);
  const std::set<std::string> kept(muxes[0].kept_instances.begin(), muxes[0].kept_instances.end());
  // The streamed name identifies which instance failed the check.
  for (const char* name : c.kept) EXPECT_EQ(kept.count(name), 1u) << name;
  for (const char* name : c.passed) EXPECT_EQ(kept.count(name), 0u) << name;
}

INSTANTIATE_TEST_SUITE_P(
    sel, io96b_translator_mux_filter,
    ::testing::Values(
        // Eight lanes of three, five wrap-backs, the PHY clock and the 2-to-1 multiplexer.
        mux_filter_case{"with_sel", true, 31, {"x0", "xiofbradapt"},
                        {"xflyby", "xwrapback", "xctrl", "xclk_wrap", "xcoreclk_wrap", "xwrap", "xphy", "xmux2to1"}},
        // The eight P2C controls and the PHY clock.
        mux_filter_case{"without_sel", false, 9, {"xflyby", "xwrapback", "xclk_wrap", "xcoreclk_wrap", "xwrap", "xmux2to1"},
                        {"xctrl", "xphy"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty record and all six switches off, the generic library records no call at all, yet
// the answer is still true.
TEST_F(io96b_translator, with_every_stage_off_nothing_runs_and_the_answer_is_true) {
  set_all_stages("off");
  const auto record = record_of({});
  EXPECT_TRUE(translator->translate_config(record.get(), d->chip()));
  EXPECT_THAT(host::tbx_generic::calls(), IsEmpty());
}

TEST_F(io96b_translator, without_the_constraint_stage_the_others_run_and_the_answer_is_true) {
  // Turning off only the last stage drops run_constra and leaves the first four generic calls
  // unchanged and in order.
  host::cfg::set("tbx_ioss_yv_io96_run_constra", "off");
  const auto record = record_of({});
  EXPECT_TRUE(translator->translate_config(record.get(), d->chip()));
  EXPECT_THAT(stage_calls(),
              ElementsAre("translate_atoms(io96_b0)", "set_powerdown_settings(io96_b0)",
                          "translate_muxes(io96_b0, true, mux)", "set_shared_mux_group(io96_b0)"));
}

TEST_F(io96b_translator, a_creator_of_another_kind_is_an_internal_error_even_with_every_stage_off) {
  set_all_stages("off");
  TBX_IO96B_TRANSLATOR_MODULE* own = new TBX_IO96B_TRANSLATOR_MODULE();
  std::unique_ptr<TBX_MODULE> foreign(
      TBX_MODULE::create(test::bcm("io96"), new TBX_ZR_IO96_CONFIG_CREATOR_MODULE(test::bcm("zrio96fs_wr")), own));
  const auto record = record_of({});
  // The error is raised even though every stage is off, so the creator's kind is checked before
  // any switch decides anything.
  auto e = expect_internal_error([&] { own->translate_config(record.get(), d->chip()); });
  EXPECT_EQ(e.text, "config_creator");
  EXPECT_EQ(e.module, "TBX_IOSS");
  TBX_CFG_DB records;
  KTL_INT_SET_T<unsigned> ids;
  // group_atoms makes the same check, with an empty id set.
  e = expect_internal_error([&] { own->group_atoms(&ids, &d->placement(), d->model(), &records); });
  EXPECT_EQ(e.text, "config_creator");
  // A translator that was never placed in a module fails in the same way as one owned by a module
  // with the wrong creator.
  TBX_IO96B_TRANSLATOR_MODULE orphan;
  EXPECT_EQ(expect_internal_error([&] { orphan.translate_config(record.get(), d->chip()); }).text, "config_creator");
}

}  // namespace
