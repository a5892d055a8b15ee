#include "periph/helix/helix_msg.h"

#include <memory>

#include "common/lib_runtime.h"
#include "host/periphery/fpp.h"

const unsigned k_helix_msg_ids[k_helix_msg_id_count] = {
    16301, 16302, 18101, 18102, 18103, 22261, 22262, 22263, 18218, 20425, 18805, 20724, 18515, 18559, 18560,
    19063, 19064, 22863, 19241, 19252, 19258, 19309, 19445, 19451, 19461, 19815, 19816, 19822, 20075, 20181,
    20076, 20297, 22069, 20375, 20521, 20561, 20660, 22851, 22872, 22873, 22883, 22892, 23160, 23227, 23527,
};
const int k_helix_msg_post_types[k_helix_msg_id_count] = {
    0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1,
    0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

constinit lib::static_object<MSG_ID_REGISTRAR> g_registrar;

// fill_args takes strings as their character data and integers as int.
const char* arg(const std::string& text) { return text.c_str(); }
int arg(int value) { return value; }

template <class... Args>
MSG_E* error(unsigned id, const char* format, const Args&... args) {
  auto* message = new MSG_E(nullptr);
  message->fill_args(format, arg(args)...);
  message->set_id(id);
  return message;
}

template <class... Args>
MSG_I* info(unsigned id, const char* format, const Args&... args) {
  if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new MSG_I_NULL();
  auto* message = new MSG_I(nullptr);
  message->fill_args(format, arg(args)...);
  message->set_id(id);
  return message;
}

template <class... Args>
MSG_W* warning(unsigned id, const char* format, const Args&... args) {
  if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new MSG_W_NULL();
  auto* message = new MSG_W(nullptr);
  message->fill_args(format, arg(args)...);
  message->set_severity_level(1);
  message->set_id(id);
  return message;
}

}  // namespace

void helix_register_msg_ids() {
  g_registrar.construct(k_helix_msg_ids, k_helix_msg_post_types, k_helix_msg_id_count);
}
void helix_unregister_msg_ids() { g_registrar.destroy(); }

MSG_E* helix_msg_cannot_connect_to_boundary_port(const std::string& port, const std::string& iopll) {
  return error(22892,
               "The signal carried by \"%1!s!\" port of IOPLL \"%2!s!\" must remain in the FPGA."
               "/EHELIX_CANNOT_CONNECT_TO_BOUNDARY_PORT",
               port, iopll);
}

MSG_E* helix_msg_disconnected_extswitch(const std::string& iopll) {
  return error(22872,
               "The extswitch input port of IOPLL \"%1!s!\" is not connected in switchover manual mode."
               "/EHELIX_DISCONNECTED_EXTSWITCH",
               iopll);
}

MSG_E* helix_msg_disconnected_permit_cal_error(const std::string& downstream_iopll, const std::string& upstream_iopll) {
  return error(20181,
               "The permit_cal input port of IOPLL \"%1!s!\" is not connected correctly. Enable and export the "
               "permit_cal port of downstream IOPLL \"%1!s!\" with the Joinery Studio GUI and connect to the locked "
               "output of upstream IOPLL \"%2!s!\"/EHELIX_DISCONNECTED_PERMIT_CAL_ERROR",
               downstream_iopll, upstream_iopll);
}

MSG_E* helix_msg_disconnected_refclk1(const std::string& iopll) {
  return error(22873,
               "The refclk1 input port of IOPLL \"%1!s!\" is not connected in switchover mode."
               "/EHELIX_DISCONNECTED_REFCLK1",
               iopll);
}

MSG_E* helix_msg_zr_interleaved_iopll_cascade() {
  return error(22069,
               "A cascading IOPLL was placed between IOPLLs of a different cascade pair. It is not possible for "
               "cascading IOPLL pairs to be interleaved. Constrain IOPLL locations so that each cascading IOPLL pair "
               "does not share I/O banks with other cascading IOPLL pairs./EHELIX_ZR_INTERLEAVED_IOPLL_CASCADE");
}

MSG_E* helix_msg_illegal_cascade_out_downstreams(const std::string& iopll) {
  return error(22883,
               "The cascade_out port of IOPLL \"%1!s!\" is connected to multiple downstream IOPLLs."
               "/EHELIX_ILLEGAL_CASCADE_OUT_DOWNSTREAMS",
               iopll);
}

MSG_E* helix_msg_illegal_iopll_lvds_output(const std::string& port, int port_index, const std::string& iopll) {
  return error(20375,
               "Invalid connection in output port \"%1!s![%2!d!]\". In IOPLL \"%3!s!\" instances, lvds_clk and "
               "loaden output ports can only connect to an LVDS Serdes IP./EHELIX_ILLEGAL_IOPLL_LVDS_OUTPUT",
               port, port_index, iopll);
}

MSG_E* helix_msg_illegal_iopll_parameter(const std::string& iopll, const std::string& parameter) {
  return error(19822,
               "For IOPLL \"%1!s!\", the following parameter was set incorrectly : %2!s!. The IOPLL must be "
               "instantiated using Joinery, and the IOPLL IP files cannot be changed after generation."
               "/EHELIX_ILLEGAL_IOPLL_PARAMETER",
               iopll, parameter);
}

MSG_E* helix_msg_illegal_iopll_refclk_source(const std::string& iopll, const std::string& source) {
  return error(20521,
               "The input refclk of IOPLL %1!s! is driven by an illegal source: %2!s!. An IOPLL refclk's source must "
               "be either another IOPLL or a dedicated refclk input pin./EHELIX_ILLEGAL_IOPLL_REFCLK_SOURCE",
               iopll, source);
}

MSG_E* helix_msg_illegal_refclk_data_route(const std::string& source, const std::string& destination) {
  return error(23527,
               "No route for refclk connection from \"%1!s!\" to \"%2!s!\". Promote refclk to a global clock or use "
               "a dedicated IOPLL refclk pin./EHELIX_ILLEGAL_REFCLK_DATA_ROUTE",
               source, destination);
}

MSG_E* helix_msg_interleaved_iopll_cascade(const std::string& iopll, const std::string& first_iopll,
                                           const std::string& second_iopll) {
  return error(20297,
               "Cascading IOPLL \"%1!s!\" was placed between IOPLLs of a different cascade pair "
               "(\"%2!s!\",\"%3!s!\"). It is not possible for cascading IOPLL pairs to be interleaved. Constrain "
               "IOPLL locations so that there are no IOPLLs between other cascading IOPLL pairs."
               "/EHELIX_INTERLEAVED_IOPLL_CASCADE",
               iopll, first_iopll, second_iopll);
}

MSG_E* helix_msg_invalid_emif_pll_refclk_connection() {
  return error(18101,
               "An external memory interface or Lanecore IP core reference clock fed by a cascaded PLL. Connect the "
               "external memory interface or Lanecore IP core reference clock to an input buffer."
               "/EHELIX_INVALID_EMIF_PLL_REFCLK_CONNECTION");
}

MSG_I* helix_msg_invalid_emif_pll_refclk_connection_i0(const std::string& upstream_pll) {
  return info(18102, "Upstream PLL: %1!s!/IHELIX_INVALID_EMIF_PLL_REFCLK_CONNECTION_I0", upstream_pll);
}

MSG_I* helix_msg_invalid_emif_pll_refclk_connection_i1(const std::string& downstream_pll) {
  return info(18103, "Downstream PLL: %1!s!/IHELIX_INVALID_EMIF_PLL_REFCLK_CONNECTION_I1", downstream_pll);
}

MSG_E* helix_msg_invalid_lvds_pll_refclk_connection() {
  return error(22261,
               "An LVDS IP reference clock fed by a cascaded PLL. Connect the LVDS IP core reference clock to an "
               "input buffer./EHELIX_INVALID_LVDS_PLL_REFCLK_CONNECTION");
}

MSG_I* helix_msg_invalid_lvds_pll_refclk_connection_i0(const std::string& upstream_pll) {
  return info(22262, "Upstream PLL: %1!s!/IHELIX_INVALID_LVDS_PLL_REFCLK_CONNECTION_I0", upstream_pll);
}

MSG_I* helix_msg_invalid_lvds_pll_refclk_connection_i1(const std::string& downstream_pll) {
  return info(22263, "Downstream PLL: %1!s!/IHELIX_INVALID_LVDS_PLL_REFCLK_CONNECTION_I1", downstream_pll);
}

MSG_E* helix_msg_invalid_pll_refclk_connection() {
  return error(16301,
               "IOPLL reference clock is not connected to a clock pin/EHELIX_INVALID_PLL_REFCLK_CONNECTION");
}

MSG_I* helix_msg_invalid_pll_refclk_connection_i0(const std::string& pll) {
  return info(16302, "PLL: %1!s!/IHELIX_INVALID_PLL_REFCLK_CONNECTION_I0", pll);
}

MSG_E* helix_msg_invalid_pll_refclk_dedicated_path_connection(const std::string& iopll) {
  return error(23227,
               "The IOPLL \"%1!s!\" is used for either dedicated path for PLL cascading or for EMIF. Cannot connect "
               "the refclk to non-PLLs./EHELIX_INVALID_PLL_REFCLK_DEDICATED_PATH_CONNECTION",
               iopll);
}

MSG_E* helix_msg_invalid_khd_pll_refclk_connection() {
  return error(18559,
               "IOPLL Reference Clock is driven by a source from a different partition. The Reference Clock must be "
               "driven from a source in the same partition./EHELIX_INVALID_KHD_PLL_REFCLK_CONNECTION");
}

MSG_I* helix_msg_invalid_khd_pll_refclk_connection_i0(const std::string& iopll, const std::string& driver) {
  return info(18560, "IOPLL \"%1!s!\" REFCLK input is driven by: \"%2!s!\"/IHELIX_INVALID_KHD_PLL_REFCLK_CONNECTION_I0",
              iopll, driver);
}

MSG_E* helix_msg_iopll_cascade_chain_too_long() {
  return error(19063,
               "Found an IOPLL cascade chain of three or more IOPLLs. The first three IOPLLs found are listed below."
               "/EHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG");
}

MSG_I* helix_msg_iopll_cascade_chain_too_long_iopll_name(const std::string& iopll) {
  return info(19064, "\"%1!s!\"/IHELIX_IOPLL_CASCADE_CHAIN_TOO_LONG_IOPLL_NAME", iopll);
}

MSG_W* helix_msg_iopll_driven_by_core_refclk(const std::string& iopll) {
  return warning(19241,
                 "IOPLL \"%1!s!\" is driven by a core clock. This configuration is not recommended."
                 "/WHELIX_IOPLL_DRIVEN_BY_CORE_REFCLK",
                 iopll);
}

MSG_E* helix_msg_iopll_fabric_fabric_cascade() {
  return error(22863,
               "Found an IOPLL cascade chain of two or more fabric IOPLLs. Fabric IOPLLs cannot be cascaded together."
               "/EHELIX_IOPLL_FABRIC_FABRIC_CASCADE");
}

MSG_E* helix_msg_iopll_promote_shared_refclk(int iopll_count, const std::string& pin) {
  return error(18515,
               "Attempted to route one dedicated refclk pin, %2!s!, to %1!d! IOPLLs. In order to feed multiple "
               "IOPLLs, this signal must be promoted to a global clock./EHELIX_IOPLL_PROMOTE_SHARED_REFCLK",
               iopll_count, pin);
}

MSG_E* helix_msg_more_iopll_merge_groups_than_locations(int group_count, int location_count) {
  return error(18218,
               "Attempted to fit %1!d! IOPLL merge groups in %2!d! locations."
               "/EHELIX_MORE_IOPLL_MERGE_GROUPS_THAN_LOCATIONS",
               group_count, location_count);
}

MSG_E* helix_msg_more_plls_than_io_banks(int iopll_count, int bonded_location_count, int difference) {
  return error(19451,
               "There are %1!d! IOPLLs in this design, but only %2!d! IOPLL locations with bonded reference clock "
               "input pins are available. %3!d! IOPLLs must be driven from a global clock or cascaded from another "
               "IOPLL./EHELIX_MORE_PLLS_THAN_IO_BANKS",
               iopll_count, bonded_location_count, difference);
}

MSG_E* helix_msg_more_sub_iopll_merge_groups_than_locations(int group_count, const std::string& location_kind,
                                                            int location_count, int free_count,
                                                            const std::string& free_kind) {
  return error(20425,
               "Attempted to fit %1!d! %2!s! IOPLL merge groups into %3!d! locations. There are %4!d! free %5!s! "
               "IOPLL locations remaining./EHELIX_MORE_SUB_IOPLL_MERGE_GROUPS_THAN_LOCATIONS",
               group_count, location_kind, location_count, free_count, free_kind);
}

MSG_E* helix_msg_pll_clock_to_compensate_not_connected(const std::string& iopll, const std::string& clock) {
  return error(19309,
               "For IOPLL \"%1!s!\" clock \"%2!s!\" on the feedback path is not connected."
               "/EHELIX_PLL_CLOCK_TO_COMPENSATE_NOT_CONNECTED",
               iopll, clock);
}

MSG_E* helix_msg_pll_core_refclk_disconnected(const std::string& iopll) {
  return error(19815,
               "IOPLL \"%1!s!\" coreclk input is selected as the refclk (use_core_refclk), but the coreclk input is "
               "disconnected./EHELIX_PLL_CORE_REFCLK_DISCONNECTED",
               iopll);
}

MSG_E* helix_msg_pll_driven_by_its_own_outclks(const std::string& iopll) {
  return error(19258, "IOPLL \"%1!s!\" is driven by its own output clocks./EHELIX_PLL_DRIVEN_BY_ITS_OWN_OUTCLKS",
               iopll);
}

MSG_E* helix_msg_pll_driven_by_oscillator(const std::string& iopll, const std::string& oscillator) {
  return error(19461,
               "IOPLL \"%1!s!\" is driven by an internal oscillator (\"%2!s!\"). This configuration is not supported."
               "/EHELIX_PLL_DRIVEN_BY_OSCILLATOR",
               iopll, oscillator);
}

MSG_E* helix_msg_pll_upstream_unset(const std::string& iopll) {
  return error(22851,
               "IOPLL \"%1!s!\" drives another IOPLL but it's not configured as a upstream IOPLL."
               "/EHELIX_PLL_UPSTREAM_UNSET",
               iopll);
}

MSG_E* helix_msg_refclk_tied_to_nondedicated_pin(const std::string& refclk) {
  return error(18805,
               "No dedicated path available for refclk signal, %1!s!. Please promote your refclk to a global clock "
               "or move it to a dedicated IOPLL refclk pin./EHELIX_REFCLK_TIED_TO_NONDEDICATED_PIN",
               refclk);
}

MSG_E* helix_msg_refclk_tied_to_nondedicated_pin_gui(const std::string& refclk) {
  return error(20724,
               "No dedicated path available for refclk signal, %1!s!. Please indicate in the IOPLL Parameter Editor "
               "that this IOPLL refclk is a global clock./EHELIX_REFCLK_TIED_TO_NONDEDICATED_PIN_GUI",
               refclk);
}

MSG_E* helix_msg_unavailable_iopll_feature_at_location(const std::string& iopll, const std::string& location,
                                                       const std::string& feature) {
  return error(20561,
               "IOPLL %1!s! could not be placed in location %2!s! becuase this location cannot be used by IOPLLs "
               "using %3!s!./EHELIX_UNAVAILABLE_IOPLL_FEATURE_AT_LOCATION",
               iopll, location, feature);
}

MSG_E* helix_msg_unsupported_iostd_setting(const std::string& name) {
  return error(23160,
               "The IO Standard setting for \"%1!s!\" must be set to a True Differential IO Standard. Reference "
               "clocks and external clock outputs support only True Differential IO Standards"
               "/EHELIX_UNSUPPORTED_IOSTD_SETTING",
               name);
}

MSG_E* helix_msg_unsupported_refclk_network_size(int io_bank_count) {
  return error(20660,
               "An EMIF IP's reference clock network spans %1!d! adjacent I/O banks due to placement constraints. "
               "Reference clock networks can span at most eight I/O banks./EHELIX_UNSUPPORTED_REFCLK_NETWORK_SIZE",
               io_bank_count);
}

MSG_E* helix_msg_virtual_iopll_extclk(const std::string& iopll, const std::string& virtual_pin) {
  return error(20076,
               "The extclk output of IOPLL \"%1!s!\" is connected to virtual pin \"%2!s!\". IOPLL extclk outputs can "
               "not connect to virtual pins./EHELIX_VIRTUAL_IOPLL_EXTCLK",
               iopll, virtual_pin);
}

MSG_E* helix_msg_zero_pll_oports_used(const std::string& iopll) {
  return error(19252,
               "None of the output clocks of IOPLL \"%1!s!\" are connected. Please use at least one"
               "/EHELIX_ZERO_PLL_OPORTS_USED",
               iopll);
}

void helix_post(MSG_POST* message) {
  std::unique_ptr<MSG_POST> owned(message);
  owned->post();
}

void helix_set_failure_message(FPP_MSG_OVERRIDE& result, MSG_E* message) {
  if (result.message() == message) return;
  delete result.release();
  result.set_message(message);
}
