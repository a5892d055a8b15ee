// The message catalogue: every factory with its id, key, text and argument order, the
// suppression rules, and the ids registered at load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "periph/helix/helix_msg.h"
#include "support/host_fixture.h"

namespace {

// One expected message: its registered id, kind, catalogue key, a factory that builds it, and the
// exact text that factory must produce for the arguments it is given.
struct catalogue_row {
  unsigned id;
  MSG_KIND kind;
  const char* key;
  // The factory returns a raw pointer; the tests take ownership of it in a unique_ptr.
  std::function<MSG_BASE*()> make;
  const char* text;  // with the arguments the factory was given
};

// Lets gtest name a failing row by its key rather than dumping the struct's bytes.
void PrintTo(const catalogue_row& row, std::ostream* os) { *os << row.key; }

// Distinct PLL names, so each expected text shows which argument lands in which slot.
const std::string A = "pll_a", B = "pll_b", C = "pll_c";

// The order of rows here does not matter to the parameterised tests; registration order is checked
// separately. The texts pin argument order. For 20181 the first name fills both the downstream
// slots and the second fills the upstream one. For 20375, ("lvds_clk", 1) becomes "lvds_clk[1]".
// For 20297, the first name is the misplaced IOPLL and the other two form the pair. For 20425, (7,
// "IO48", 6, 1, "FBR") fill the slots in order. Numeric arguments are printed exactly as given.
const catalogue_row k_catalogue[] = {
    {22892, MSG_KIND::ERROR, "EHELIX_CANNOT_CONNECT_TO_BOUNDARY_PORT",
     [] { return helix_msg_cannot_connect_to_boundary_port("outclk", A); },
     "The signal carried by \"outclk\" port of IOPLL \"pll_a\" must remain in the FPGA."},
    {22872, MSG_KIND::ERROR, "EHELIX_DISCONNECTED_EXTSWITCH", [] { return helix_msg_disconnected_extswitch(A); },
     "The extswitch input port of IOPLL \"pll_a\" is not connected in switchover manual mode."},
    {20181, MSG_KIND::ERROR, "EHELIX_DISCONNECTED_PERMIT_CAL_ERROR",
     [] { return helix_msg_disconnected_permit_cal_error(A, B); },
     "The permit_cal input port of IOPLL \"pll_a\" is not connected correctly. Enable and export the permit_cal "
     "port of downstream IOPLL \"pll_a\" with the Joinery Studio GUI and connect to the locked output of upstream "
     "IOPLL \"pll_b\""},
    {22873, MSG_KIND::ERROR, "EHELIX_DISCONNECTED_REFCLK1", [] { return helix_msg_disconnected_refclk1(A); },
     "The refclk1 input port of IOPLL \"pll_a\" is not connected in switchover mode."},
    {22069, MSG_KIND::ERROR, "EHELIX_ZR_INTERLEAVED_IOPLL_CASCADE", [] { return helix_msg_zr_interleaved_iopll_cascade(); },
     "A cascading IOPLL was placed between IOPLLs of a different cascade pair. It is not possible for cascading "
     "IOPLL pairs to be interleaved. Constrain IOPLL locations so that each cascading IOPLL pair does not share I/O "
     "banks with other cascading IOPLL pairs."},
    {22883, MSG_KIND::ERROR, "EHELIX_ILLEGAL_CASCADE_OUT_DOWNSTREAMS",
     [] { return helix_msg_illegal_cascade_out_downstreams(A); },
     "The cascade_out port of IOPLL \"pll_a\" is connected to multiple downstream IOPLLs."},
    {20375, MSG_KIND::ERROR, "EHELIX_ILLEGAL_IOPLL_LVDS_OUTPUT",
     [] { return helix_msg_illegal_iopll_lvds_output("lvds_clk", 1, A); },
     "Invalid connection in output port \"lvds_clk[1]\". In IOPLL \"pll_a\" instances, lvds_clk and loaden output "
     "ports can only connect to an LVDS Serdes IP."},
    {19822, MSG_KIND::ERROR, "EHELIX_ILLEGAL_IOPLL_PARAMETER",
     [] { return helix_msg_illegal_iopll_parameter(A, "m_cnt=3"); },
     "For IOPLL \"pll_a\", the following parameter was set incorrectly : m_cnt=3. The IOPLL must be instantiated "
     "using Joinery, and the IOPLL IP files cannot be changed after generation."},
    {20521, MSG_KIND::ERROR, "EHELIX_ILLEGAL_IOPLL_REFCLK_SOURCE",
     [] { return helix_msg_illegal_iopll_refclk_source(A, "lut_1"); },
     "The input refclk of IOPLL pll_a is driven by an illegal source: lut_1. An IOPLL refclk's source must be either "
     "another IOPLL or a dedicated refclk input pin."},
    {23527, MSG_KIND::ERROR, "EHELIX_ILLEGAL_REFCLK_DATA_ROUTE",
     [] { return helix_msg_illegal_refclk_data_route("pin_1", A); },
     "No route for refclk connection from \"pin_1\" to \"pll_a\". Promote refclk to a global clock or use a "
     "dedicated IOPLL refclk pin."},
    {20297, MSG_KIND::ERROR, "EHELIX_INTERLEAVED_IOPLL_CASCADE",
     [] { return helix_msg_interleaved_iopll_cascade(A, B, C); },
     "Cascading IOPLL \"pll_a\" was placed between IOPLLs of a different cascade pair (\"pll_b\",\"pll_c\"). It is "
     "not possible for cascading IOPLL pairs to be interleaved. Constrain IOPLL locations so that there are no "
     "IOPLLs between other cascading IOPLL pairs."},
    {18101, MSG_KIND::ERROR, "EHELIX_INVALID_EMIF_PLL_REFCLK_CONNECTION",
     [] { return helix_msg_invalid_emif_pll_refclk_connection(); },
     "An external memory interface or Lanecore IP core reference clock fed by a cascaded PLL. Connect the external "
     "memory interface or Lanecore IP core reference clock to an input buffer."},
    {18102, MSG_KIND::INFO, "IHELIX_INVALID_EMIF_PLL_REFCLK_CONNECTION_I0",
     [] { return helix_msg_invalid_emif_pll_refclk_connection_i0(A); }, "Upstream PLL: pll_a"},
    {18103, MSG_KIND::INFO, "IHELIX_INVALID_EMIF_PLL_REFCLK_CONNECTION_I1",
     [] { return helix_msg_invalid_emif_pll_refclk_connection_i1(B); }, "Downstream PLL: pll_b"},
    {22261, MSG_KIND::ERROR, "EHELIX_INVALID_LVDS_PLL_REFCLK_CONNECTION",
     [] { return helix_msg_invalid_lvds_pll_refclk_connection(); },
     "An LVDS IP reference clock fed by a cascaded PLL. Connect the LVDS IP core reference clock to an input "
     "buffer."},
    {22262, MSG_KIND::INFO, "IHELIX_INVALID_LVDS_PLL_REFCLK_CONNECTION_I0",
     [] { return helix_msg_invalid_lvds_pll_refclk_connection_i0(A); }, "Upstream PLL: pll_a"},
    {22263, MSG_KIND::INFO, "IHELIX_INVALID_LVDS_PLL_REFCLK_CONNECTION_I1",
     [] { return helix_msg_invalid_lvds_pll_refclk_connection_i1(B); }, "Downstream PLL: pll_b"},
    {16301, MSG_KIND::ERROR, "EHELIX_INVALID_PLL_REFCLK_CONNECTION",
     [] { return helix_msg_invalid_pll_refclk_connection(); },
     "IOPLL reference clock is not connected to a clock pin"},
    {16302, MSG_KIND::INFO, "IHELIX_INVALID_PLL_REFCLK_CONNECTION_I0",
     [] { return helix_msg_invalid_pll_refclk_connection_i0(A); }, "PLL: pll_a"},
    {23227, MSG_KIND::ERROR, "EHELIX_INVALID_PLL_REFCLK_DEDICATED_PATH_CONNECTION",
     [] { return helix_msg_invalid_pll_refclk_dedicated_path_connection(A); },
     "The IOPLL \"pll_a\" is used for either dedicated path for PLL cascading or for EMIF. Cannot connect the refclk "
     "to non-PLLs."},
    {18559, MSG_KIND::ERROR, "EHELIX_INVALID_KHD_PLL_REFCLK_CONNECTION",
     [] { return helix_msg_invalid_khd_pll_refclk_connection(); },
     "IOPLL Reference Clock is driven by a source from a different partition. The Reference Clock must be driven "
     "from a source in the same partition."},
    {18560, MSG_KIND::INFO, "IHELIX_INVALID_KHD_PLL_REFCLK_CONNECTION_I0",
     [] { return helix_msg_invalid_khd_pll_refclk_connection_i0(A, "clk_in"); },
     "IOPLL \"pll_a\" REFCLK input is driven by: \"clk_in\""},
    {19063, MSG_KIND::ERROR, "EHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG", [] { return helix_msg_iopll_cascade_chain_too_long(); },
     "Found an IOPLL cascade chain of three or more IOPLLs. The first three IOPLLs found are listed below."},
    {19064, MSG_KIND::INFO, "IHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG_IOPLL_NAME",
     [] { return helix_msg_iopll_cascade_chain_too_long_iopll_name(A); }, "\"pll_a\""},
    {19241, MSG_KIND::WARNING, "WHELIX_IOPLL_DRIVEN_BY_CORE_REFCLK",
     [] { return helix_msg_iopll_driven_by_core_refclk(A); },
     "IOPLL \"pll_a\" is driven by a core clock. This configuration is not recommended."},
    {22863, MSG_KIND::ERROR, "EHELIX_IOPLL_FABRIC_FABRIC_CASCADE", [] { return helix_msg_iopll_fabric_fabric_cascade(); },
     "Found an IOPLL cascade chain of two or more fabric IOPLLs. Fabric IOPLLs cannot be cascaded together."},
    {18515, MSG_KIND::ERROR, "EHELIX_IOPLL_PROMOTE_SHARED_REFCLK",
     [] { return helix_msg_iopll_promote_shared_refclk(3, "pin_1"); },
     "Attempted to route one dedicated refclk pin, pin_1, to 3 IOPLLs. In order to feed multiple IOPLLs, this signal "
     "must be promoted to a global clock."},
    {18218, MSG_KIND::ERROR, "EHELIX_MORE_IOPLL_MERGE_GROUPS_THAN_LOCATIONS",
     [] { return helix_msg_more_iopll_merge_groups_than_locations(5, 4); },
     "Attempted to fit 5 IOPLL merge groups in 4 locations."},
    {19451, MSG_KIND::ERROR, "EHELIX_MORE_PLLS_THAN_IO_BANKS", [] { return helix_msg_more_plls_than_io_banks(6, 4, 2); },
     "There are 6 IOPLLs in this design, but only 4 IOPLL locations with bonded reference clock input pins are "
     "available. 2 IOPLLs must be driven from a global clock or cascaded from another IOPLL."},
    {20425, MSG_KIND::ERROR, "EHELIX_MORE_SUB_IOPLL_MERGE_GROUPS_THAN_LOCATIONS",
     [] { return helix_msg_more_sub_iopll_merge_groups_than_locations(7, "IO48", 6, 1, "FBR"); },
     "Attempted to fit 7 IO48 IOPLL merge groups into 6 locations. There are 1 free FBR IOPLL locations remaining."},
    {19309, MSG_KIND::ERROR, "EHELIX_PLL_CLOCK_TO_COMPENSATE_NOT_CONNECTED",
     [] { return helix_msg_pll_clock_to_compensate_not_connected(A, "outclk2"); },
     "For IOPLL \"pll_a\" clock \"outclk2\" on the feedback path is not connected."},
    {19815, MSG_KIND::ERROR, "EHELIX_PLL_CORE_REFCLK_DISCONNECTED",
     [] { return helix_msg_pll_core_refclk_disconnected(A); },
     "IOPLL \"pll_a\" coreclk input is selected as the refclk (use_core_refclk), but the coreclk input is "
     "disconnected."},
    {19258, MSG_KIND::ERROR, "EHELIX_PLL_DRIVEN_BY_ITS_OWN_OUTCLKS",
     [] { return helix_msg_pll_driven_by_its_own_outclks(A); }, "IOPLL \"pll_a\" is driven by its own output clocks."},
    {19461, MSG_KIND::ERROR, "EHELIX_PLL_DRIVEN_BY_OSCILLATOR",
     [] { return helix_msg_pll_driven_by_oscillator(A, "osc_1"); },
     "IOPLL \"pll_a\" is driven by an internal oscillator (\"osc_1\"). This configuration is not supported."},
    {22851, MSG_KIND::ERROR, "EHELIX_PLL_UPSTREAM_UNSET", [] { return helix_msg_pll_upstream_unset(A); },
     "IOPLL \"pll_a\" drives another IOPLL but it's not configured as a upstream IOPLL."},
    {18805, MSG_KIND::ERROR, "EHELIX_REFCLK_TIED_TO_NONDEDICATED_PIN",
     [] { return helix_msg_refclk_tied_to_nondedicated_pin("clk_in"); },
     "No dedicated path available for refclk signal, clk_in. Please promote your refclk to a global clock or move it "
     "to a dedicated IOPLL refclk pin."},
    {20724, MSG_KIND::ERROR, "EHELIX_REFCLK_TIED_TO_NONDEDICATED_PIN_GUI",
     [] { return helix_msg_refclk_tied_to_nondedicated_pin_gui("clk_in"); },
     "No dedicated path available for refclk signal, clk_in. Please indicate in the IOPLL Parameter Editor that this "
     "IOPLL refclk is a global clock."},
    {20561, MSG_KIND::ERROR, "EHELIX_UNAVAILABLE_IOPLL_FEATURE_AT_LOCATION",
     [] { return helix_msg_unavailable_iopll_feature_at_location(A, "IOPLL_X0_Y1", "cascading"); },
     "IOPLL pll_a could not be placed in location IOPLL_X0_Y1 becuase this location cannot be used by IOPLLs using "
     "cascading."},
    {23160, MSG_KIND::ERROR, "EHELIX_UNSUPPORTED_IOSTD_SETTING", [] { return helix_msg_unsupported_iostd_setting("clk_in"); },
     "The IO Standard setting for \"clk_in\" must be set to a True Differential IO Standard. Reference clocks and "
     "external clock outputs support only True Differential IO Standards"},
    {20660, MSG_KIND::ERROR, "EHELIX_UNSUPPORTED_REFCLK_NETWORK_SIZE",
     [] { return helix_msg_unsupported_refclk_network_size(9); },
     "An EMIF IP's reference clock network spans 9 adjacent I/O banks due to placement constraints. Reference clock "
     "networks can span at most eight I/O banks."},
    {20076, MSG_KIND::ERROR, "EHELIX_VIRTUAL_IOPLL_EXTCLK", [] { return helix_msg_virtual_iopll_extclk(A, "vpin"); },
     "The extclk output of IOPLL \"pll_a\" is connected to virtual pin \"vpin\". IOPLL extclk outputs can not "
     "connect to virtual pins."},
    {19252, MSG_KIND::ERROR, "EHELIX_ZERO_PLL_OPORTS_USED", [] { return helix_msg_zero_pll_oports_used(A); },
     "None of the output clocks of IOPLL \"pll_a\" are connected. Please use at least one"},
};

// Suppression is state shared across tests, so every catalogue id is unsuppressed after each test.
// Without this, a suppression set by one parameterised case would silence the same message in
// later tests.
class helix_msg : public test::host_test {
 protected:
  void TearDown() override {
    for (const auto& row : k_catalogue) host::msg::suppress(row.id, false);
  }
};

// Runs once per catalogue row and inherits the suppression cleanup from helix_msg.
class catalogue : public helix_msg, public ::testing::WithParamInterface<catalogue_row> {};

// Checks that an unsuppressed factory result is not silent and carries the row's kind, id, key and
// text. Its severity level is 1 only for warnings and 0 for infos and errors.
TEST_P(catalogue, factory_makes_the_exact_message) {
  const catalogue_row& row = GetParam();
  std::unique_ptr<MSG_BASE> m(row.make());
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->is_silent());
  EXPECT_EQ(m->kind(), row.kind);
  EXPECT_EQ(m->id(), row.id);
  EXPECT_EQ(m->key(), row.key);
  EXPECT_EQ(m->text(), row.text);
  EXPECT_EQ(m->severity_level(), row.kind == MSG_KIND::WARNING ? 1 : 0);
  // Infos and warnings ask the default index about their own id; errors never ask.
  const std::vector<unsigned> asked = host::msg::suppression_queries();
  // suppression_queries() lists the ids asked about while the message was built. Errors make no
  // query, while infos and warnings ask exactly once, about their own id.
  if (row.kind == MSG_KIND::ERROR) EXPECT_TRUE(asked.empty());
  else EXPECT_EQ(asked, std::vector<unsigned>{row.id});
}

// With the id suppressed, errors come out unchanged. An info or warning is instead silent, with id
// 0, empty text and severity 0, and posting it adds nothing to the posted list.
TEST_P(catalogue, suppression_silences_infos_and_warnings_only) {
  const catalogue_row& row = GetParam();
  host::msg::suppress(row.id);
  std::unique_ptr<MSG_BASE> m(row.make());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind(), row.kind);
  if (row.kind == MSG_KIND::ERROR) {
    EXPECT_FALSE(m->is_silent());
    EXPECT_EQ(m->id(), row.id);
    EXPECT_EQ(m->text(), row.text);
  } else {
    EXPECT_TRUE(m->is_silent());
    EXPECT_EQ(m->id(), 0u);
    EXPECT_EQ(m->text(), "");
    EXPECT_EQ(m->severity_level(), 0);
    // post() is reached through MSG_POST, so this cast relies on every info and warning factory
    // result being a MSG_POST.
    static_cast<MSG_POST*>(m.get())->post();
    EXPECT_TRUE(host::msg::posted().empty());
  }
}

// Each case is named after its key. gtest needs those names to be unique and made only of letters,
// digits and underscores, which the keys are.
INSTANTIATE_TEST_SUITE_P(all, catalogue, ::testing::ValuesIn(k_catalogue),
                         [](const auto& info) { return std::string(info.param.key); });

// The registry keeps ids in the order they were registered at load, which differs from the
// catalogue's order.
TEST_F(helix_msg, ids_are_registered_in_order_with_their_kinds) {
  EXPECT_THAT(host::msg::registered_ids(),
              ::testing::ElementsAre(
                  16301u, 16302u, 18101u, 18102u, 18103u, 22261u, 22262u, 22263u, 18218u, 20425u, 18805u, 20724u,
                  18515u, 18559u, 18560u, 19063u, 19064u, 22863u, 19241u, 19252u, 19258u, 19309u, 19445u, 19451u,
                  19461u, 19815u, 19816u, 19822u, 20075u, 20181u, 20076u, 20297u, 22069u, 20375u, 20521u, 20561u,
                  20660u, 22851u, 22872u, 22873u, 22883u, 22892u, 23160u, 23227u, 23527u));
  // Every message with a factory is registered with its kind; three ids have none.
  std::vector<unsigned> without_factory;
  // Every registered id either has a catalogue row or is collected as having no factory. Ids with
  // a row must be registered with the post type equal to the integer value of the row's kind.
  for (unsigned id : host::msg::registered_ids()) {
    auto it = std::find_if(std::begin(k_catalogue), std::end(k_catalogue), [&](const auto& r) { return r.id == id; });
    if (it == std::end(k_catalogue)) {
      without_factory.push_back(id);
      continue;
    }
    EXPECT_EQ(host::msg::registered_post_type(id), static_cast<int>(it->kind)) << id;
  }
  EXPECT_THAT(without_factory, ::testing::ElementsAre(19445u, 19816u, 20075u));
  // The three ids without a factory are still registered with a post type of their own: 0 for
  // 19445, and 2 for 19816 and 20075.
  EXPECT_EQ(host::msg::registered_post_type(19445), 0);
  EXPECT_EQ(host::msg::registered_post_type(19816), 2);
  EXPECT_EQ(host::msg::registered_post_type(20075), 2);
}

// Whether a line is silent is fixed when its factory runs. The first name line is built while
// 19064 is suppressed and stays silent even though suppression is lifted before the second is
// built. Posting the parent shows only the non-silent line, so the one posted 19063 has a single
// sub with text "\"pll_b\"".
TEST_F(helix_msg, parent_owns_its_lines_and_silent_lines_are_not_shown) {
  host::msg::suppress(19064);
  MSG_E* chain = helix_msg_iopll_cascade_chain_too_long();
  chain->add_msg(helix_msg_iopll_cascade_chain_too_long_iopll_name(A));
  host::msg::suppress(19064, false);
  chain->add_msg(helix_msg_iopll_cascade_chain_too_long_iopll_name(B));
  chain->post();
  // Only the parent is deleted; the lines added with add_msg belong to it.
  delete chain;
  const auto posted = host::msg::posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 19063u);
  ASSERT_EQ(posted[0].subs.size(), 1u);
  EXPECT_EQ(posted[0].subs[0].text, "\"pll_b\"");
}

}  // namespace
