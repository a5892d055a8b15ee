// The six ZR IO96 registrars, the translator class and its atom grouping with the MPFE
// relation promotion.
#include <memory>
#include <new>
#include <set>
#include <sstream>

#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "zr_io96_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::bcm;
using test::debug_texts;
using test::expect_internal_error;

// Builds a symbol in the placed-block-type namespace, the namespace the translator kinds and site
// types are compared in.
KSYM placed(const char* name) { return KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, name); }

// ---- registrars -------------------------------------------------------------------------------

struct registrar_case {
  // Used both as the generated test name and as the only text PrintTo writes.
  const char* name;
  // When true, the opened device gets one IO tile, which the four IO96 registrars need before they
  // make a module.
  bool io96_tiles;
  // Base family mapped onto the test family 60. In the cases below, 29 lets the ESRAM and ZRCIOPIO
  // registrars answer and 52 lets neither of them.
  int base_family;
  // Puts trait 64 on base part 8, not on the opened device. The
  // "base_family_29_base_device_with_trait_64" case shows this drops zresram_bf but keeps
  // zrciopio_top.
  bool base_device_trait_64;
  // Expected module names, in the same order as create() calls the registrars.
  std::vector<const char*> modules;  // in enrolment order
};
// Lets gtest print just the case name instead of dumping the struct's bytes on failure.
void PrintTo(const registrar_case& c, std::ostream* os) { *os << c.name; }

class zr_registrars : public test::host_test, public ::testing::WithParamInterface<registrar_case> {
 protected:
  // The six registrars in enrolment order, on their own.
  std::vector<std::unique_ptr<TBX_MODULE>> create(DEV_FAMILY_ENUM family) {
    std::vector<std::unique_ptr<TBX_MODULE>> made;
    // create_module returns null when a registrar declines the device, so only non-null modules
    // are kept and owned by unique_ptr.
    for (TBX_MODULE* m : {TBX_IOSS_ZR_IO96FS_REGISTRAR().create_module(family, DEV_DEVICE_ENUM{0}),
                          TBX_IOSS_ZR_IO96FSLT_REGISTRAR().create_module(family, DEV_DEVICE_ENUM{0}),
                          TBX_IOSS_ZR_ESRAM_REGISTRAR().create_module(family, DEV_DEVICE_ENUM{0}),
                          TBX_IOSS_ZR_ZRCIOPIO_TOP_REGISTRAR().create_module(family, DEV_DEVICE_ENUM{0}),
                          TBX_IOSS_ZR_IO96PLSLT_REGISTRAR().create_module(family, DEV_DEVICE_ENUM{0}),
                          TBX_IOSS_ZR_IO96ZR5FSRT_REGISTRAR().create_module(family, DEV_DEVICE_ENUM{0})})
      if (m) made.emplace_back(m);
    return made;
  }
};

// Family 60 is mapped onto the case's base family. Part 7 is opened with base part 8, and part 7
// carries trait 64 itself so the case proves only the base part's trait is consulted.
TEST_P(zr_registrars, each_registrar_answers_by_its_device_test) {
  const registrar_case& c = GetParam();
  const DEV_FAMILY_ENUM family{60};
  host::dev::set_base_family(family, DEV_FAMILY_ENUM{c.base_family});
  host::dev::add_part(host::dev::part(8, 60).with_traits(c.base_device_trait_64 ? std::set<int>{64} : std::set<int>{}));
  auto device = host::dev::part(7, 60).with_base(8).with_traits({64});  // the device's own trait does not count
  if (c.io96_tiles) device.with_io_tiles({1});
  host::dev::add_part(device);
  host::dev::open_device(DEV_DEVICE_ENUM{7});
  // Taken before creation so the check below counts only creators made by these modules.
  const int creators = host::tbx::live_config_creators();
  const auto modules = create(family);
  std::vector<std::string> names;
  for (const auto& m : modules) names.push_back(m->get_name().cname());
  EXPECT_EQ(names, std::vector<std::string>(c.modules.begin(), c.modules.end()));
  // Each module made must add exactly one live config creator, so a declining registrar adds none.
  EXPECT_EQ(host::tbx::live_config_creators(), creators + static_cast<int>(modules.size()));
}

INSTANTIATE_TEST_SUITE_P(
    devices, zr_registrars,
    ::testing::Values(
        registrar_case{"io96_tiles", true, 52, false,
                       {"zrio96fs_wr", "zrio96fs_lt_wr", "zrio96pls_lt_wr", "zrio96zr5fs_rt_wr"}},
        registrar_case{"base_family_29", false, 29, false, {"zresram_bf", "zrciopio_top"}},
        registrar_case{"base_family_29_base_device_with_trait_64", false, 29, true, {"zrciopio_top"}},
        registrar_case{"both", true, 29, false,
                       {"zrio96fs_wr", "zrio96fs_lt_wr", "zresram_bf", "zrciopio_top", "zrio96pls_lt_wr",
                        "zrio96zr5fs_rt_wr"}},
        registrar_case{"neither", false, 52, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no base device, the opened part's own trait 64 is what makes the ESRAM registrar return
// null.
TEST_F(zr_registrars, a_device_without_base_device_is_tested_for_trait_64_itself) {
  host::dev::add_part(host::dev::part(7, 29).with_traits({64}));
  host::dev::open_device(DEV_DEVICE_ENUM{7});
  EXPECT_EQ(TBX_IOSS_ZR_ESRAM_REGISTRAR().create_module(DEV_FAMILY_ENUM{29}, DEV_DEVICE_ENUM{7}), nullptr);
}

TEST_F(zr_registrars, the_pair_couples_a_creator_of_the_block_type_with_a_translator_of_the_placed_kind) {
  host::dev::add_part(host::dev::part(7, 29).with_io_tiles({1}));
  host::dev::open_device(DEV_DEVICE_ENUM{7});
  const auto modules = create(DEV_FAMILY_ENUM{29});
  // Device family 29 with an IO tile satisfies all six registrars.
  ASSERT_EQ(modules.size(), 6u);
  // Indexed in step with create(); zrciopio_top's kind is a chip-model symbol, while the other
  // five are placed block types.
  const KSYM kinds[] = {placed("IO96FS_WR"), placed("IO96FS_LT_WR"), placed("ESRAM"), bcm("zrciopio_top"),
                        placed("IO96PLS_LT_WR"), placed("IO96ZR5FS_RT_WR")};
  for (std::size_t i = 0; i < modules.size(); ++i) {
    auto* creator = dynamic_cast<TBX_ZR_IO96_CONFIG_CREATOR_MODULE*>(modules[i]->get_config_creator());
    auto* translator = dynamic_cast<TBX_ZR_IO96_TRANSLATOR_MODULE*>(modules[i]->get_translator());
    ASSERT_TRUE(creator && translator);
    EXPECT_EQ(tbx_ioss_zr_io96_creator_access::block_type(*creator), modules[i]->get_name());
    EXPECT_EQ(translator->get_kind(), kinds[i]);
    EXPECT_NE(translator->get_cut_io(), nullptr);
    EXPECT_EQ(translator->get_owner(), modules[i].get());
  }
  // One cut IO utility per translator, six in total, is still alive while the modules are.
  EXPECT_EQ(host::cut::live_io_utils(), 6);
}

TEST_F(zr_registrars, failures_free_what_was_made) {
  host::dev::add_part(host::dev::part(7, 29).with_io_tiles({1}));
  host::dev::open_device(DEV_DEVICE_ENUM{7});
  const int creators = host::tbx::live_config_creators();
  // Makes the next module creation throw bad_alloc, to check that nothing made before the throw is
  // left alive.
  host::tbx::fail_next_module_create();
  EXPECT_THROW(TBX_IOSS_ZR_IO96FS_REGISTRAR().create_module(DEV_FAMILY_ENUM{29}, DEV_DEVICE_ENUM{7}), std::bad_alloc);
  EXPECT_EQ(host::tbx::live_config_creators(), creators);
  EXPECT_EQ(host::cut::live_io_utils(), 0);
  // Without IO facts the translator gets no cut IO and the registrar raises the internal error on
  // that check; again no creator may leak.
  host::cut::set_family_without_io_facts(DEV_FAMILY_ENUM{29});
  const auto e = expect_internal_error(
      [] { TBX_IOSS_ZR_IO96FS_REGISTRAR().create_module(DEV_FAMILY_ENUM{29}, DEV_DEVICE_ENUM{7}); });
  EXPECT_EQ(e.text, "m_cut_io != nullptr");
  EXPECT_EQ(host::tbx::live_config_creators(), creators);
}

TEST_F(zr_registrars, esram_and_ciopio_banks_are_told_apart_from_io96_banks) {
  host::sample_device d(7, 29);
  auto& model = d.chip_model();
  const char* types[] = {"zresram_bf", "zrciopio_top", "zrio96fs_wr", "zrio96fs_lt_wr", "zrio96fs_rt_wr",
                         "zrio96pls_wr", "zrio96pls_lt_wr", "zrio96zr5fs_rt_wr"};
  std::vector<int> elements;
  for (const char* type : types) elements.push_back(model.add(model.root(), type, type));
  for (std::size_t i = 0; i < elements.size(); ++i)
    EXPECT_EQ(tbx_ioss_is_esram_or_ciopio_block(d.record(elements[i]).get(), d.chip()), i < 2) << types[i];
}

// ---- grouping ---------------------------------------------------------------------------------------

// Two banks above the memory-controller tiles (pio_1_2 above AB, pio_1_1 above C on base
// device 490) and a third bank; atoms of the translator's kind placed on them.
class zr_grouping : public test::zr_io96 {
 protected:
  // Adds banks pio_1_1 and pio_1_3 beside the fixture's own bank, with sites for each grouping
  // case. Then it creates a record for every chip-model element so group_atoms can find a
  // configuration per bank.
  void SetUp() override {
    zr_io96::SetUp();
    auto& model = d->chip_model();
    bank_c = model.add(model.root(), "zrio96fs_wr", "pio_1_1");
    bank_plain = model.add(model.root(), "zrio96fs_wr", "pio_1_3");
    site_c = d->location("IO96FS_WR", bank_c, {1, 1});
    site_plain = d->location("IO96FS_WR", bank_plain, {1, 3});
    // No element sits at (5,5), so an atom placed here has no instance.
    site_nowhere = d->location("IO96FS_WR", {5, 5});
    site_chip = d->location("IO96FS_WR", 0, {6, 6});  // the chip itself has no record
    // Same chip-model bank as the fixture site but of the LT kind, which this IO96FS_WR translator
    // must skip.
    site_other_kind = d->location("IO96FS_LT_WR", bank, {1, 2});
    translator = std::make_unique<TBX_ZR_IO96_TRANSLATOR_MODULE>(placed("IO96FS_WR"));
    // Must run before create_configs.
    creator.initialize_serial_data(nullptr);
    for (int element = 0; element < d->model()->get_tree().size(); ++element)
      creator.create_configs(d->model(), element, &records);
  }
  void TearDown() override {
    // The translator is released before the base fixture tears down the device.
    translator.reset();
    zr_io96::TearDown();
  }
  CDB_ATOM_NODE* placed_at(const std::string& name, int location) {
    CDB_ATOM_NODE* a = d->atoms().atom(name, "IO_PAD");
    d->place(a, location);
    // Only atoms recorded in ids are seen by group().
    ids.insert(a->get_id());
    return a;
  }
  // An atom of the memory-controller tile with its two tile flags.
  CDB_ATOM_NODE* mpfe(int tile_ab, int tile_c) {
    // ids.size() makes each name unique, because every atom, placed or not, is added to ids.
    CDB_ATOM_NODE* a = d->atoms().atom("mpfe" + std::to_string(ids.size()), "ZIRCONRIDGE_MPFE");
    // A negative flag leaves the attribute unset, which the error test uses to provoke missing
    // tile settings.
    if (tile_ab >= 0) enum_attr(a, 1452, tile_ab);
    if (tile_c >= 0) enum_attr(a, 1453, tile_c);
    ids.insert(a->get_id());
    return a;
  }
  // Regroups every atom in ids, so later calls also see memory-controller atoms added before
  // earlier calls.
  void group() { translator->group_atoms(&ids, &d->placement(), d->model(), &records); }
  KSYM relation(const char* bank) {
    // An unset property yields an empty KSYM, as pio_1_3 shows.
    return records.get_config(bcm(bank))->properties().get_symbol(bcm("MPFE_RELATION"));
  }
  std::vector<unsigned> atoms_of(const char* bank) {
    const TBX_CONFIG* r = records.get_config(bcm(bank));
    return {r->begin(), r->end()};
  }
  int bank_c = -1, bank_plain = -1, site_c = -1, site_plain = -1, site_nowhere = -1, site_chip = -1,
      site_other_kind = -1;
  TBX_CFG_DB records;
  KTL_INT_SET_T<unsigned> ids;
  std::unique_ptr<TBX_ZR_IO96_TRANSLATOR_MODULE> translator;
};

// pio_1_2 gets atom a and mpfe(1,1), so it becomes ABOVE_USED_TILEAB. pio_1_1 is above tile C but
// holds no atom, so it keeps ABOVE_TILEC.
TEST_F(zr_grouping, atoms_join_the_bank_they_are_placed_in_and_promote_only_banks_that_got_one) {
  const CDB_ATOM_NODE* a = placed_at("a", site);
  const CDB_ATOM_NODE* b = placed_at("b", site_plain);
  mpfe(1, 1);
  group();
  EXPECT_THAT(atoms_of("pio_1_2"), ElementsAre(a->get_id()));
  EXPECT_THAT(atoms_of("pio_1_3"), ElementsAre(b->get_id()));
  EXPECT_EQ(relation("pio_1_2"), bcm("ABOVE_USED_TILEAB"));
  EXPECT_EQ(relation("pio_1_1"), bcm("ABOVE_TILEC"));  // no atom, no promotion
  EXPECT_EQ(relation("pio_1_3"), KSYM());
}

TEST_F(zr_grouping, each_tile_flag_promotes_its_own_bank_and_promoted_banks_stay) {
  placed_at("a", site);
  placed_at("c", site_c);
  mpfe(0, 0);  // neither tile in use
  // Flag values 2 and 3 count as not in use, exactly like 0.
  mpfe(2, 3);  // only 1 means in use
  group();
  EXPECT_EQ(relation("pio_1_2"), bcm("ABOVE_TILEAB"));
  EXPECT_EQ(relation("pio_1_1"), bcm("ABOVE_TILEC"));
  // After this, tile AB is in use but C is not, so only pio_1_2 is promoted.
  mpfe(1, 0);  // tile AB only
  group();
  EXPECT_EQ(relation("pio_1_2"), bcm("ABOVE_USED_TILEAB"));
  EXPECT_EQ(relation("pio_1_1"), bcm("ABOVE_TILEC"));
  // pio_1_2 keeps its earlier promotion even though this atom reports AB as unused.
  mpfe(0, 1);
  group();
  EXPECT_EQ(relation("pio_1_2"), bcm("ABOVE_USED_TILEAB"));
  EXPECT_EQ(relation("pio_1_1"), bcm("ABOVE_USED_TILEC"));
}

TEST_F(zr_grouping, a_tile_in_use_stays_in_use_whatever_later_memory_controller_atoms_say) {
  placed_at("a", site);
  placed_at("c", site_c);
  mpfe(1, 1);
  // Order check: a later 0 does not undo the earlier 1 for either tile.
  mpfe(0, 0);
  group();
  EXPECT_EQ(relation("pio_1_2"), bcm("ABOVE_USED_TILEAB"));
  EXPECT_EQ(relation("pio_1_1"), bcm("ABOVE_USED_TILEC"));
}

TEST_F(zr_grouping, unplaced_and_unrecorded_atoms_stay_ungrouped_with_a_debug_line) {
  const CDB_ATOM_NODE* lost = placed_at("lost", site_nowhere);
  const CDB_ATOM_NODE* odd = placed_at("odd", site_chip);
  // Other-kind atoms are skipped silently, so only two debug lines are expected.
  placed_at("other_kind", site_other_kind);
  group();
  EXPECT_THAT(atoms_of("pio_1_2"), IsEmpty());
  const std::string id = std::to_string(lost->get_id());
  EXPECT_THAT(debug_texts(),
              ElementsAre("Instance id " + id + " does not exists. The element at id " + id + " is IO96FS_WR",
                          "No configuration named chip for the atom at id " + std::to_string(odd->get_id()) +
                              "; it stays ungrouped"));
}

TEST_F(zr_grouping, broken_host_answers_are_internal_errors) {
  // A missing tile C attribute fails on the tile C check, even though tile AB is valid.
  mpfe(1, -1);
  EXPECT_EQ(expect_internal_error([&] { group(); }).text, "valid_tilec_setting");
  // Drops the broken atom so the next case tests only the missing tile AB attribute.
  ids = {};
  mpfe(-1, 1);
  EXPECT_EQ(expect_internal_error([&] { group(); }).text, "valid_tileab_setting");
  host::tbx::set_atom_cache_available(false);
  EXPECT_EQ(expect_internal_error([&] { group(); }).text, "atom_cache");
  // Restored so later tests see a working atom cache.
  host::tbx::set_atom_cache_available(true);
}

TEST_F(zr_registrars, an_unnamed_instance_is_an_internal_error) {
  host::sample_device d(7, 29);
  // An instance at (5,5) with no name, so the lookup of its instance id is invalid.
  d.chip_model().place_unnamed({5, 5});
  CDB_ATOM_NODE* a = d.atoms().atom("a", "IO_PAD");
  d.place(a, d.location("IO96FS_WR", {5, 5}));
  TBX_CFG_DB records;
  KTL_INT_SET_T<unsigned> ids;
  ids.insert(a->get_id());
  TBX_ZR_IO96_TRANSLATOR_MODULE translator(placed("IO96FS_WR"));
  const auto e =
      expect_internal_error([&] { translator.group_atoms(&ids, &d.placement(), d.model(), &records); });
  EXPECT_EQ(e.text, "instance.get_instance_id() != DBCM_TREE::INVALID");
}

TEST_F(zr_grouping, a_relation_outside_the_chip_model_namespace_is_an_internal_error) {
  placed_at("a", site);
  // The MPFE_RELATION value is preset to a symbol from the atom-type namespace rather than the
  // chip-model one; grouping must reject it under the TBX_IOSS module.
  records.get_config(bcm("pio_1_2"))
      ->set_property(bcm("MPFE_RELATION"), KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "ABOVE_TILEAB"));
  const auto e = expect_internal_error([&] { group(); });
  EXPECT_THAT(e.text, ::testing::StartsWith("Symbol "));
  EXPECT_EQ(e.module, "TBX_IOSS");
}

}  // namespace
