// The bank utilities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/device/dbcm.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/fio.h"
#include "host/samples/sample_device.h"
#include "support/host_fixture.h"
#include "support/scratch_folder.h"

namespace {

using ::testing::ElementsAre;
using test::expect_internal_error;

// ---- instance paths ----------------------------------------------------------------------------

struct split_case {
  const char* name;
  const char* path;
  // When set, a gpio_wrapper component becomes xrx_x2 instead of xtx_x2. The other rewrites ignore
  // it, as the first two cases show.
  bool receive;
  // The names the split should return. This is empty whenever the path has two or fewer
  // components, because the last two components are dropped.
  std::vector<std::string> expected;
};
// Lets gtest print a case by its name alone in failure output and test listings.
void PrintTo(const split_case& c, std::ostream* os) { *os << c.name; }

// Worked example for the first path. It splits at the triple and then the double underscores into
// u1_0, ioereg_top_3, gpio_wrapper_1, a and b. The last two are dropped. Then u1_0 becomes u1_2,
// ioereg_top_3 becomes xiobuf_x2_3 keeping its number, and gpio_wrapper_1 becomes xtx_x2 losing
// its number. Single slashes split too and keep empty components. Four underscores split at the
// triple first, which leaves _b. Rewrites match anywhere in a component, so xu1_01 becomes xu1_21.
const split_case k_split_cases[] = {
    {"transmit", "u1_0___ioereg_top_3__gpio_wrapper_1__a__b", false, {"u1_2", "xiobuf_x2_3", "xtx_x2"}},
    {"receive", "u1_0___ioereg_top_3__gpio_wrapper_1__a__b", true, {"u1_2", "xiobuf_x2_3", "xrx_x2"}},
    {"every_u1_0", "u1_0__u1_0__x__y", false, {"u1_2", "u1_2"}},
    {"every_ioereg_top", "ioereg_top_1__ioereg_top_2__x__y", false, {"xiobuf_x2_1", "xiobuf_x2_2"}},
    {"every_gpio_wrapper", "gpio_wrapper_1__gpio_wrapper_2__x__y", true, {"xrx_x2", "xrx_x2"}},
    {"wrapper_digit_dropped", "top__gpio_wrapper_7__a__b", false, {"top", "xtx_x2"}},
    {"unanchored_patterns", "xu1_01__ioereg_top_45__c__d", false, {"xu1_21", "xiobuf_x2_45"}},
    {"empty_components_kept", "a//b/c/d", false, {"a", "", "b"}},
    {"triple_before_double", "a____b__c__d", false, {"a", "_b"}},
    {"exactly_two_components", "a__b", false, {}},
    {"one_component", "gpio_wrapper_1", false, {}},
    {"empty", "", true, {}},
};

class split_path : public ::testing::TestWithParam<split_case> {};

TEST_P(split_path, names) {
  EXPECT_EQ(tbx_ioss_split_legacy_buffer_path(GetParam().path, GetParam().receive), GetParam().expected);
}

// The case name becomes the test-name suffix, so every name in the table must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(all, split_path, ::testing::ValuesIn(k_split_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the double underscore before gpio_wrapper_ turns into a slash, and the one after it stays.
// The string is edited in place, not returned.
TEST(join_gpio_wrapper, only_the_wrapper_boundary_becomes_a_slash) {
  std::string path = "x__gpio_wrapper_2__y";
  tbx_ioss_join_gpio_wrapper(path);
  EXPECT_EQ(path, "x/gpio_wrapper_2__y");
}

// ---- a bank on a placed device ------------------------------------------------------------------

constexpr DEV_DEVICE_ENUM k_device{7};
// This device and family are shared by the bank fixture, the family-without-IO-facts case and the
// base-device trait cases.
constexpr DEV_FAMILY_ENUM k_family{29};

// A bank on its own placement location, and a second bank that is not placed anywhere.
class bank : public test::host_test {
 protected:
  // Both banks are zrio96fs_wr children of the root, but only pio_1_0 gets an IO96FS_WR location.
  // So pio_1_1 has a record and no place block, which the pb_id test relies on.
  void SetUp() override {
    host_test::SetUp();
    m_sample = std::make_unique<host::sample_device>(k_device, k_family);
    auto& chip_model = m_sample->chip_model();
    const int bank = chip_model.add(chip_model.root(), "zrio96fs_wr", "pio_1_0");
    const int unplaced = chip_model.add(chip_model.root(), "zrio96fs_wr", "pio_1_1");
    m_location = m_sample->location("IO96FS_WR", bank, {1, 1});
    m_chip = m_sample->chip();
    m_bank = m_sample->record(bank);
    m_unplaced_bank = m_sample->record(unplaced);
  }

  // The tests use status 1 for a placed block and 0 for an unplaced one. Passing has_transform
  // false is what makes reading the orientation transform fail in the tests below.
  void place(int status, UDM_ORIENTATION orientation, bool has_transform = true) {
    m_sample->place_block(m_location, status, orientation, has_transform);
  }

  // Each call under test must give back what it takes. No UDM database references and no live DBCM
  // utility objects may remain afterwards, whether the call answered, gave nothing or raised an
  // error.
  void expect_references_released() {
    EXPECT_EQ(m_sample->device().udm_db_references(), 0);
    EXPECT_EQ(host::cut::live_dygr_dbcm_utils(), 0);
  }

  std::unique_ptr<host::sample_device> m_sample;
  int m_location = -1;
  DBCM_CHIP* m_chip = nullptr;
  // The fixture owns the records for the two banks, which are passed by raw pointer to the
  // functions under test.
  std::unique_ptr<TBX_CONFIG> m_bank;
  std::unique_ptr<TBX_CONFIG> m_unplaced_bank;
};

struct orientation_case {
  const char* name;
  UDM_ORIENTATION orientation;
  // The expected answer: the flipped symbol when true, the unflipped one otherwise.
  bool flipped;
};
void PrintTo(const orientation_case& c, std::ostream* os) { *os << c.name; }

class is_flipped : public bank, public ::testing::WithParamInterface<orientation_case> {};

TEST_P(is_flipped, by_orientation) {
  place(1, GetParam().orientation);
  const std::optional<KSYM> answer = tbx_ioss_is_flipped(m_bank.get(), m_chip);
  ASSERT_TRUE(answer.has_value());
  // Each of the eight placed orientations yields a value. FN and S give the flipped symbol, and N,
  // E, W, FS, FE and FW give the unflipped one.
  EXPECT_EQ(*answer, KSYM::use(ksym_ns::BCM, GetParam().flipped ? "X0_IS_FLIPPED_FLIPPED" : "X0_IS_FLIPPED_UNFLIPPED"));
  expect_references_released();
}

INSTANTIATE_TEST_SUITE_P(all, is_flipped,
                         ::testing::Values(orientation_case{"FN", UDM_ORIENTATION::FN, true},
                                           orientation_case{"S", UDM_ORIENTATION::S, true},
                                           orientation_case{"N", UDM_ORIENTATION::N, false},
                                           orientation_case{"E", UDM_ORIENTATION::E, false},
                                           orientation_case{"W", UDM_ORIENTATION::W, false},
                                           orientation_case{"FS", UDM_ORIENTATION::FS, false},
                                           orientation_case{"FE", UDM_ORIENTATION::FE, false},
                                           orientation_case{"FW", UDM_ORIENTATION::FW, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exact debug text expected when reading the transform of a placed block throws.
const char* const k_unplaced_text =
    "Attempting to get_transform on an unplaced instance for orientation to determine is_flipped";

TEST_F(bank, an_unplaced_block_is_neither_flipped_nor_unflipped_and_its_transform_is_not_read) {
  // Debugging is switched on before the call, so a debug line would appear if the transform were
  // read. The empty log shows that status 0 ends the lookup before the transform is touched.
  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  place(0, UDM_ORIENTATION::FN, /*has_transform=*/false);
  EXPECT_EQ(tbx_ioss_is_flipped(m_bank.get(), m_chip), std::nullopt);
  EXPECT_TRUE(host::msg::debug_lines().empty());
  expect_references_released();
}

// With debugging off, nothing is logged and not even a message object is built. With it on, the
// same failure logs exactly one line, under the module TBX_IOSS.
TEST_F(bank, a_transform_that_throws_gives_no_answer_and_a_debug_line_only_when_debugging) {
  place(1, UDM_ORIENTATION::FN, /*has_transform=*/false);
  EXPECT_EQ(tbx_ioss_is_flipped(m_bank.get(), m_chip), std::nullopt);
  EXPECT_TRUE(host::msg::debug_lines().empty());
  EXPECT_EQ(host::msg::md_constructions(), 0);

  host::msg::set_debug_enabled(true);
  host::msg::enable_module("TBX_IOSS", 2);
  EXPECT_EQ(tbx_ioss_is_flipped(m_bank.get(), m_chip), std::nullopt);
  const auto lines = host::msg::debug_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, k_unplaced_text);
  EXPECT_EQ(lines[0].module, "TBX_IOSS");
  EXPECT_EQ(lines[0].level, -1);  // printed without asking again
  expect_references_released();
}

// Placing pio_1_0 gives the chip a placement, but pio_1_1 has none. So the lookup on it raises the
// internal error whose text is pb_id, and references must still be released.
TEST_F(bank, a_bank_without_a_place_block_is_the_internal_error_pb_id) {
  place(1, UDM_ORIENTATION::N);
  const host::internal_error e = expect_internal_error([&] { tbx_ioss_is_flipped(m_unplaced_bank.get(), m_chip); });
  EXPECT_EQ(e.text, "pb_id");
  EXPECT_EQ(e.module, "TBX_IOSS");
  expect_references_released();
}

// ---- supply voltage ------------------------------------------------------------------------------

struct voltage_case {
  // voltage is the raw enumerator set on both sub-banks. out_of_range marks a value with no symbol
  // of its own; it falls back to the 1.2V symbols and logs one line per side.
  int voltage;
  const char* left;
  const char* right;
  bool out_of_range;
};
// Through PrintToStringParamName, each instantiated test is named voltage_<n>.
void PrintTo(const voltage_case& c, std::ostream* os) { *os << "voltage_" << c.voltage; }

class vccio : public bank, public ::testing::WithParamInterface<voltage_case> {};

TEST_P(vccio, symbol_of_each_side) {
  // Sub-bank positions 0 and 1 of pio_1_0 resolve to banks 3 and 4, and each bank is given the
  // same voltage.
  host::cut::set_sub_bank_id("pio_1_0", 0, 3);
  host::cut::set_sub_bank_id("pio_1_0", 1, 4);
  host::cut::set_vccio(3, DEV_VOLTAGE_ENUM{GetParam().voltage});
  host::cut::set_vccio(4, DEV_VOLTAGE_ENUM{GetParam().voltage});
  // With the project opened this way, the namespace in each query comes from the design root,
  // which is checked below.
  host::design::open_project(true);

  EXPECT_EQ(tbx_ioss_vccio_symbol(m_bank.get(), m_chip, IO96_SUB_BANK_POSITION{0}),
            KSYM::use(ksym_ns::BCM, GetParam().left));
  EXPECT_EQ(tbx_ioss_vccio_symbol(m_bank.get(), m_chip, IO96_SUB_BANK_POSITION{1}),
            KSYM::use(ksym_ns::BCM, GetParam().right));

  // There is one query per symbol lookup, in call order. So the two queries name banks 3 and 4,
  // carry the device's package name, and leave no IO utility alive afterwards.
  const auto queries = host::cut::vccio_queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].bank, 3);
  EXPECT_EQ(queries[1].bank, 4);
  EXPECT_EQ(queries[0].package, m_sample->device().get_package_info().get_name());
  EXPECT_EQ(queries[0].design_namespace, host::design::root_namespace());
  EXPECT_EQ(host::cut::live_io_utils(), 0);

  // An ordinary line: level 2, left to the message service to show.
  std::vector<std::string> lines;
  for (const auto& line : host::msg::debug_lines()) {
    lines.push_back(line.text);
    EXPECT_EQ(line.module, "TBX_IOSS");
    EXPECT_EQ(line.level, 2);
  }
  // Worked example: voltage 30 is not one of 27, 29, 34 or 36. So both sides get the 1P2 symbols,
  // and each of the two lookups logs the default line once.
  if (GetParam().out_of_range) {
    const std::string text = "The voltage that was set is not in the valid range. Defaulting to 1.2V";
    EXPECT_THAT(lines, ElementsAre(text, text));
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(all, vccio,
                         ::testing::Values(voltage_case{27, "X0_VCCNL_1P05", "X0_VCCNR_1P05", false},
                                           voltage_case{29, "X0_VCCNL_1P1", "X0_VCCNR_1P1", false},
                                           voltage_case{34, "X0_VCCNL_1P2", "X0_VCCNR_1P2", false},
                                           voltage_case{36, "X0_VCCNL_1P3", "X0_VCCNR_1P3", false},
                                           voltage_case{30, "X0_VCCNL_1P2", "X0_VCCNR_1P2", true}),
                         ::testing::PrintToStringParamName());

// No sub-bank id was set, so the bank id comes back negative and the check bank_id >= 0 fails.
TEST_F(bank, vccio_of_an_unknown_sub_bank_is_the_internal_error_bank_id) {
  const host::internal_error e =
      expect_internal_error([&] { tbx_ioss_vccio_symbol(m_bank.get(), m_chip, IO96_SUB_BANK_POSITION{0}); });
  EXPECT_EQ(e.text, "bank_id >= 0");
}

// The family has no IO facts, so no IO utility is made. The error comes before any voltage query
// is sent.
TEST_F(bank, vccio_without_an_io_utility_is_the_internal_error_m_cut_io) {
  host::cut::set_sub_bank_id("pio_1_0", 0, 3);
  host::cut::set_family_without_io_facts(k_family);
  const host::internal_error e =
      expect_internal_error([&] { tbx_ioss_vccio_symbol(m_bank.get(), m_chip, IO96_SUB_BANK_POSITION{0}); });
  EXPECT_EQ(e.text, "m_cut_io != nullptr");
  EXPECT_TRUE(host::cut::vccio_queries().empty());
}

// ---- the design name space -------------------------------------------------------------------------

class design_namespace : public test::host_test {
 protected:
  // Equal lock and unlock counts show that the namespace lookup released its mutex on the path
  // just taken.
  void expect_unlocked() {
    const auto counts = host::thr::counts();
    EXPECT_EQ(counts.locks, counts.unlocks);
  }
};

// Opened with true, the lookup goes from the design root to the design, the hierarchy and then the
// namespace, in that order, under a single lock.
TEST_F(design_namespace, an_open_design_is_asked_through_the_design_root) {
  host::design::open_project(true);
  EXPECT_EQ(tbx_ioss_design_namespace(), host::design::root_namespace());
  EXPECT_THAT(host::design::calls(),
              ElementsAre("KHD_ROOT::get_design", "KHD_DESIGN::get_hierarchy", "KHD_HIERARCHY::get_namespace"));
  EXPECT_EQ(host::thr::counts().locks, 1);
  expect_unlocked();
}

// Opened with false, and also after closing, each lookup asks the compile facade once and never
// touches the design root.
TEST_F(design_namespace, otherwise_the_compile_facade_answers) {
  host::design::open_project(false);
  EXPECT_EQ(tbx_ioss_design_namespace(), host::design::facade_namespace());
  host::design::close_project();
  EXPECT_EQ(tbx_ioss_design_namespace(), host::design::facade_namespace());
  EXPECT_THAT(host::design::calls(), ElementsAre("KCU_FACADE::get_namespace", "KCU_FACADE::get_namespace"));
  expect_unlocked();
}

// arrange removes one host object before the call. error is the check text the lookup must raise.
struct missing_case {
  const char* name;
  void (*arrange)();
  const char* error;
};
void PrintTo(const missing_case& c, std::ostream* os) { *os << c.name; }

// The first three cases leave the project closed, so the facade path is taken. The last opens it
// and clears the root namespace. Both namespace cases raise cap_inst.
const missing_case k_missing_cases[] = {
    {"no_compile_framework", [] { host::design::set_kcu_instance(false); }, "kcu_inst != nullptr"},
    {"no_facade", [] { host::design::set_facade(false); }, "cmp_facade != nullptr"},
    {"no_facade_namespace", [] { host::design::set_facade_namespace(nullptr); }, "cap_inst"},
    {"no_design_namespace",
     [] {
       host::design::open_project(true);
       host::design::set_root_namespace(nullptr);
     },
     "cap_inst"},
};

class design_namespace_missing : public design_namespace, public ::testing::WithParamInterface<missing_case> {};

TEST_P(design_namespace_missing, is_an_internal_error_with_the_mutex_released) {
  GetParam().arrange();
  // Every missing object raises an internal error under TBX_IOSS, and the mutex must still be
  // released.
  const host::internal_error e = expect_internal_error([] { tbx_ioss_design_namespace(); });
  EXPECT_EQ(e.text, GetParam().error);
  EXPECT_EQ(e.module, "TBX_IOSS");
  expect_unlocked();
}

INSTANTIATE_TEST_SUITE_P(all, design_namespace_missing, ::testing::ValuesIn(k_missing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each listed host call is made to throw in turn. The exception must reach the caller unchanged
// and the mutex must be free. Once throwing is turned off, the next lookup must return a namespace
// again.
TEST_F(design_namespace, a_host_call_that_throws_leaves_the_mutex_free) {
  for (const char* call : {"KHD_DESIGN::get_hierarchy", "KCU_FACADE::get_namespace"}) {
    host::design::reset();
    host::design::throw_from(call);
    // This is a prefix test. The design-hierarchy call is reached only with an open project, and
    // the facade call only without one.
    if (std::string(call).rfind("KHD", 0) == 0) host::design::open_project(true);
    EXPECT_THROW(tbx_ioss_design_namespace(), host::design::failure) << call;
    expect_unlocked();
    host::design::throw_from("");
    EXPECT_NE(tbx_ioss_design_namespace(), nullptr);  // the next lookup works
  }
  expect_unlocked();
}

// ---- device trait, symbols, terms ------------------------------------------------------------------

struct trait_case {
  const char* name;
  // The device number of the base part; 0 means the part has no base.
  int base;
  bool device_trait;
  bool base_trait;
  bool expected;
};
void PrintTo(const trait_case& c, std::ostream* os) { *os << c.name; }

class base_device_trait : public test::host_test, public ::testing::WithParamInterface<trait_case> {};

TEST_P(base_device_trait, decides_trait_58) {
  const trait_case& c = GetParam();
  const auto trait_58 = [](bool on) { return on ? std::set<int>{58} : std::set<int>{}; };
  // The part under test gets base c.base and its own trait setting. Part 8 is the base part, with
  // its own separate trait setting.
  host::dev::add_part(host::dev::part(k_device, k_family).with_base(c.base).with_traits(trait_58(c.device_trait)));
  host::dev::add_part(host::dev::part(8, k_family).with_traits(trait_58(c.base_trait)));
  host::dev::open_device(k_device);
  EXPECT_EQ(tbx_ioss_base_device_trait_58(), c.expected);
}

// Without a base, the part's own trait decides. With base 8, only the base's trait counts, so the
// third case is false even though the part itself has trait 58.
INSTANTIATE_TEST_SUITE_P(
    all, base_device_trait,
    ::testing::Values(trait_case{"no_base_device_uses_its_own", 0, true, false, true},
                      trait_case{"a_base_device_decides", 8, false, true, true},
                      trait_case{"a_base_device_without_it", 8, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Null gives false, and so does an input tied to a constant. Only a term wired to another atom's
// output counts as connected.
TEST(iterm_is_connected, needs_a_term_with_a_driver) {
  EXPECT_FALSE(tbx_ioss_iterm_is_connected(nullptr));
  CDB_ATOM_NETLIST netlist;
  const host::netlist_builder b(netlist);
  CDB_ATOM_NODE* driver = b.atom("driver");
  CDB_ATOM_NODE* sink = b.atom("sink");
  CDB_ATOM_ITERM* tied = host::netlist_builder::input(sink, 9, 1);
  tied->tie_to_constant(true);
  EXPECT_FALSE(tbx_ioss_iterm_is_connected(tied));
  EXPECT_TRUE(tbx_ioss_iterm_is_connected(host::netlist_builder::wire(driver, 114, sink, 9)));
}

// The driver feeds a plain sink and a black box whose port inside feeds two sinks: the
// walk visits the sinks inside in place of the box's input, in fan-out order, and stops at
// the first term that answers.
TEST(any_hier_fanout, visits_through_the_hierarchy_until_the_first_answer) {
  CDB_ATOM_NETLIST netlist;
  const host::netlist_builder b(netlist);
  CDB_ATOM_NODE* driver = b.atom("driver");
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  const host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* port = inside.atom("port");
  host::netlist_builder::wire(driver, 114, box, 1);
  // The box's input 1 is joined to output 2 of the port atom in the child netlist, and that output
  // fans out to inner_a and inner_b.
  host::netlist_builder::boundary(host::netlist_builder::input(box, 1), host::netlist_builder::output(port, 2));
  host::netlist_builder::wire(port, 2, inside.atom("inner_a"), 9);
  host::netlist_builder::wire(port, 2, inside.atom("inner_b"), 9);
  host::netlist_builder::wire(driver, 114, b.atom("outer"), 9);
  const CDB_ATOM_OTERM* out = driver->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(114), 0);

  std::vector<std::string> visited;
  const auto named = [&](const char* name) {
    return [&visited, name](const CDB_ATOM_ITERM* term) {
      visited.push_back(term->get_atom()->get_name());
      return term->get_atom()->get_name() == name;
    };
  };
  // The walk stops at inner_b, so outer is never passed to the predicate.
  EXPECT_TRUE(tbx_ioss_any_hier_fanout(cdb_atom_fanout(out, 1), named("inner_b")));
  EXPECT_THAT(visited, ElementsAre("inner_a", "inner_b"));
  visited.clear();
  // No term answers, so all three sinks are visited. The box's own input is replaced by the sinks
  // inside and is never visited itself.
  EXPECT_FALSE(tbx_ioss_any_hier_fanout(cdb_atom_fanout(out, 1), named("box")));
  EXPECT_THAT(visited, ElementsAre("inner_a", "inner_b", "outer"));
}

TEST(bcm_symbol, is_the_name_in_namespace_1) {
  // The const char* and std::string overloads give the same BCM-namespace symbol.
  EXPECT_EQ(tbx_ioss_bcm_symbol("x"), KSYM::use(ksym_ns::BCM, "x"));
  EXPECT_EQ(tbx_ioss_bcm_symbol(std::string("x")), KSYM::use(ksym_ns::BCM, "x"));
}

// ---- the debug file stream --------------------------------------------------------------------------

class debug_stream : public test::host_test {};

TEST_F(debug_stream, writes_into_the_working_folder) {
  // The inner scope destroys the stream, so the file is complete before it is read back from the
  // scratch folder.
  const test::scratch_folder folder("veltor_ofstream");
  {
    host::veltor_ofstream out("dump.txt", std::ios_base::trunc, 64);
    ASSERT_FALSE(out.fail());
    out << "bank pio_1_0\n";
  }
  EXPECT_EQ(folder.read("dump.txt"), "bank pio_1_0\n");
}

// The folder and file names carry bytes outside ASCII. The file must be created under exactly
// those bytes and must be the folder's only file.
TEST_F(debug_stream, opens_the_file_named_in_any_bytes_in_a_folder_named_so) {
  const test::scratch_folder folder("veltor_ofstream_caf\xC3\xA9_\xFF");
  {
    host::veltor_ofstream out("dump_caf\xC3\xA9_\xFF.txt", std::ios_base::trunc, 64);
    ASSERT_FALSE(out.fail());
    out << "bank pio_1_0\n";
  }
  EXPECT_THAT(folder.files(), ElementsAre("dump_caf\xC3\xA9_\xFF.txt"));
  EXPECT_EQ(folder.read("dump_caf\xC3\xA9_\xFF.txt"), "bank pio_1_0\n");
}

// Opening under a folder that does not exist sets the fail state instead of throwing. Writing to
// the failed stream does not throw either, and no folder is created on the way.
TEST_F(debug_stream, an_unwritable_path_leaves_a_failed_stream_and_no_exception) {
  host::fio::set_working_folder("/nonexistent-folder/caf\xC3\xA9_\xFF");
  host::veltor_ofstream out("dump_\xFF.txt", std::ios_base::out, 64);
  EXPECT_TRUE(out.fail());
  EXPECT_NO_THROW(out << "nothing");
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder"));
}

}  // namespace
