// The translator base, the logical-IO registrar and the framework's module pairs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_config_creator_module.h"
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_translator_module.h"
#include "db/tbx_ioss/tbx_ioss_translator_module.h"
#include "host/config/tbx_module.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using test::expect_internal_error;

// Not of base family 29, so no ZR IO96 registrar applies either.
constexpr int k_family_number = 40;
// Device 101 gets trait 41 and device 102 gets traits 44 and 58, so only 101 qualifies for the
// logical-IO pair.
constexpr DEV_FAMILY_ENUM k_family{k_family_number};
constexpr DEV_DEVICE_ENUM k_logical_io_device{101};
constexpr DEV_DEVICE_ENUM k_other_device{102};

class registrar : public test::host_test {
 protected:
  void SetUp() override {
    host_test::SetUp();
    host::dev::add_part(host::dev::part(k_logical_io_device, k_family).with_traits({41}));
    host::dev::add_part(host::dev::part(k_other_device, k_family).with_traits({44, 58}));
  }
  // Constructing the registrar enrols it with the framework, as the enrolment tests below count.
  TBX_LOGICAL_IO_REGISTRAR m_registrar;
};

// Without trait 41 the registrar must not even build a config creator, so the live-creator count
// stays put and no module is created.
TEST_F(registrar, answers_null_and_builds_nothing_without_trait_41) {
  const int creators = host::tbx::live_config_creators();
  EXPECT_EQ(m_registrar.create_module(k_family, k_other_device), nullptr);
  EXPECT_EQ(host::tbx::live_config_creators(), creators);
  EXPECT_EQ(host::find_call("TBX_MODULE::create(io48tilelvds)"), -1);
}

TEST_F(registrar, builds_the_logical_io_pair_with_trait_41) {
  std::unique_ptr<TBX_MODULE> module(m_registrar.create_module(k_family, k_logical_io_device));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->get_name(), KSYM::use(ksym_ns::BCM, "io48tilelvds"));
  auto* creator = dynamic_cast<TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE*>(module->get_config_creator());
  auto* translator = dynamic_cast<TBX_LOGICAL_IO_TRANSLATOR_MODULE*>(module->get_translator());
  ASSERT_NE(creator, nullptr);
  ASSERT_NE(translator, nullptr);
  EXPECT_EQ(creator->block_type, KSYM::use(ksym_ns::BCM, "io48tilelvds"));
  // The translator's block type is a placed-block symbol, not the BCM name the module and creator
  // share.
  EXPECT_EQ(translator->block_type, KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO_48_LVDS_TILE"));
  EXPECT_EQ(translator->get_owner(), module.get());
}

// Each call builds new objects, so modules never share a creator or translator.
TEST_F(registrar, every_call_builds_a_new_pair) {
  std::unique_ptr<TBX_MODULE> first(m_registrar.create_module(k_family, k_logical_io_device));
  std::unique_ptr<TBX_MODULE> second(m_registrar.create_module(k_family, k_logical_io_device));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->get_config_creator(), second->get_config_creator());
  EXPECT_NE(first->get_translator(), second->get_translator());
}

// The open device is the opposite one in each half, so only the device argument can decide the
// result.
TEST_F(registrar, asks_the_trait_of_the_device_it_is_given_not_of_the_current_one) {
  host::dev::open_device(k_other_device);
  std::unique_ptr<TBX_MODULE> module(m_registrar.create_module(k_family, k_logical_io_device));
  EXPECT_NE(module, nullptr);
  host::dev::open_device(k_logical_io_device);
  EXPECT_EQ(m_registrar.create_module(k_family, k_other_device), nullptr);
}

// A forced failure in module creation surfaces as std::bad_alloc, and neither object built for it
// may survive.
TEST_F(registrar, a_failed_module_creation_frees_both_objects) {
  const int creators = host::tbx::live_config_creators();
  host::tbx::fail_next_module_create();
  EXPECT_THROW(m_registrar.create_module(k_family, k_logical_io_device), std::bad_alloc);
  EXPECT_EQ(host::tbx::live_config_creators(), creators);  // the translator: the leak check
}

// Two modules come back from the library's registrar and this fixture's. The device without trait
// 41 gets none.
TEST_F(registrar, the_framework_asks_the_registrar_enrolled_at_load) {
  const auto modules = host::tbx::create_modules(k_family, k_logical_io_device);
  // The library's own registrar, and this fixture's.
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules.front()->get_name(), KSYM::use(ksym_ns::BCM, "io48tilelvds"));
  EXPECT_TRUE(host::tbx::create_modules(k_family, k_other_device).empty());
}

// The enrolment list only grows. A destroyed registrar's entry stays with reset set, and
// create_modules still returns only the two live answers.
TEST_F(registrar, a_destroyed_registrar_stays_enrolled_and_is_not_asked_again) {
  const std::size_t before = host::tbx::enrolments().size();
  {
    TBX_LOGICAL_IO_REGISTRAR transient;
    EXPECT_EQ(host::tbx::enrolments().size(), before + 1);
  }
  const auto enrolled = host::tbx::enrolments();
  ASSERT_EQ(enrolled.size(), before + 1);
  EXPECT_TRUE(enrolled.back().reset);
  EXPECT_EQ(host::tbx::create_modules(k_family, k_logical_io_device).size(), 2u);
}

// ---- the translator base ------------------------------------------------------------------

// The entry of a virtual member in its class's virtual table (g++ ABI: a pointer to a
// virtual member holds 1 + its byte offset there). The destructor fills the first two
// entries (complete and deleting), so slot n of an interface sits at entry n + 1.
template <class MEMBER>
std::ptrdiff_t vtable_entry(MEMBER member) {
  // Under this ABI a pointer to member is two words: the function word and the this-adjustment.
  static_assert(sizeof(MEMBER) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  // An even first word is a plain function address, so the member is not virtual.
  if ((words[0] & 1) == 0) return -1;  // not virtual
  // With 8-byte pointers, a first word of 17 gives (17 - 1) / 8 = 2, which is entry 2, so slot 1.
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// The slot order seen by the host must not shift, so each virtual is checked against its expected
// entry.
TEST(virtual_slots, translator_registrar_and_creator_keep_the_host_order) {
  using T = TBX_TRANSLATOR_MODULE;
  const std::vector<std::ptrdiff_t> translator{
      vtable_entry(&T::group_atoms),      vtable_entry(&T::reserved_hook_2), vtable_entry(&T::translate_config),
      vtable_entry(&T::reserved_hook_4),  vtable_entry(&T::reserved_hook_5), vtable_entry(&T::reserved_hook_6),
      vtable_entry(&T::reserved_hook_7),  vtable_entry(&T::reserved_query_8), vtable_entry(&T::reserved_hook_9),
      vtable_entry(&T::reserved_query_10)};
  EXPECT_THAT(translator, ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, 10, 11));  // slots 1 to 10
  // The virtual-table pointer, then the owner.
  EXPECT_EQ(sizeof(T), 2 * sizeof(void*));

  // The registrar's only virtual besides the destructor is create_module.
  EXPECT_EQ(vtable_entry(&TBX_MODULE_REGISTRAR::create_module), 2);  // slot 1

  using C = TBX_CONFIG_CREATOR_MODULE;
  using by_element = void (C::*)(const DBCM_DEVICE*, int, TBX_CFG_DB*);
  using by_intent = void (C::*)(const DBCM_INTENT_INSTANCE*, TBX_CFG_DB*);
  // create_configs is overloaded, so each overload is picked by a cast to its member-pointer type
  // before its entry is read.
  const std::vector<std::ptrdiff_t> creator{
      vtable_entry(static_cast<by_element>(&C::create_configs)),
      vtable_entry(static_cast<by_intent>(&C::create_configs)),
      vtable_entry(&C::populate_config),
      vtable_entry(&C::port_map_power),
      vtable_entry(&C::port_map_timing),
      vtable_entry(&C::port_map_top_level),
      vtable_entry(&C::rpi_map),
      vtable_entry(&C::run_on_empty_blocks),
      vtable_entry(&C::initialize_serial_data),
      vtable_entry(&C::cleanup_serial_data)};
  EXPECT_THAT(creator, ElementsAre(2, 3, 4, 5, 6, 7, 8, 9, 10, 11));  // slots 1 to 10
}

// Overrides only group_atoms and translate_config, so every other virtual keeps its base default
// and can be called directly.
class plain_translator : public TBX_TRANSLATOR_MODULE {
 public:
  void group_atoms(const KTL_INT_SET_T<unsigned>*, const TBX_NETLIST::NETLIST*, const DBCM_DEVICE*,
                   const TBX_CFG_DB*) override {}
  bool translate_config(TBX_CONFIG*, DBCM_CHIP*) override { return true; }
};

// Outside a module the owner is null. The reserved hooks return without effect and the reserved
// queries answer false.
TEST_F(registrar, translator_defaults) {
  plain_translator translator;
  EXPECT_EQ(translator.get_owner(), nullptr);
  translator.reserved_hook_2();
  translator.reserved_hook_4();
  translator.reserved_hook_5();
  translator.reserved_hook_6();
  translator.reserved_hook_7();
  translator.reserved_hook_9();
  EXPECT_FALSE(translator.reserved_query_8());
  EXPECT_FALSE(translator.reserved_query_10());
}

// A separate type derived from the logical-IO creator, so asking for it against a plain logical-IO
// creator must fail.
class other_creator : public TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE {};

class checking_translator : public plain_translator {
 public:
  // The macro returns the owning module's config creator as the named type. It raises
  // "config_creator" when there is no owner or the creator is not of that type.
  TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE* own_creator() {
    return TBX_IOSS_OWN_CONFIG_CREATOR(TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE);
  }
  other_creator* own_other_creator() { return TBX_IOSS_OWN_CONFIG_CREATOR(other_creator); }
};

TEST_F(registrar, a_translator_reaches_its_own_creator_or_reports_config_creator) {
  auto* translator = new checking_translator;
  EXPECT_EQ(expect_internal_error([&] { translator->own_creator(); }).text, "config_creator");  // no owner yet
  auto* creator = new TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE;
  // Both raw objects go to TBX_MODULE::create, and afterwards only the module is held.
  std::unique_ptr<TBX_MODULE> module(TBX_MODULE::create(KSYM::use(ksym_ns::BCM, "checked"), creator, translator));
  EXPECT_EQ(translator->own_creator(), creator);
  // The module owns a plain logical-IO creator, which is not an other_creator, so the lookup
  // fails.
  const host::internal_error e = expect_internal_error([&] { translator->own_other_creator(); });
  EXPECT_EQ(e.text, "config_creator");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// ---- the logical-IO config creator's construction ------------------------------------------------

TEST_F(registrar, logical_io_creator_constructors_copy_the_block_type) {
  // With no argument the block type is io48tilelvds. Copy construction and assignment both carry
  // the block type over.
  const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE by_default;
  EXPECT_EQ(by_default.block_type, KSYM::use(ksym_ns::BCM, "io48tilelvds"));
  const TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE given(KSYM::use(ksym_ns::BCM, "zrio96fs_wr"));
  TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE copy(given);
  EXPECT_EQ(copy.block_type, given.block_type);
  copy = by_default;
  EXPECT_EQ(copy.block_type, by_default.block_type);
  EXPECT_FALSE(copy.run_on_empty_blocks());
  // Two arguments select the intent overload, which raises "UNIMPLEMENTED" for this creator.
  const host::internal_error e = expect_internal_error([&] { copy.create_configs(nullptr, nullptr); });
  EXPECT_EQ(e.text, "UNIMPLEMENTED");
}

}  // namespace
