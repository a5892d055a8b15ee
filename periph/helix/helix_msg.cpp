/*
 * Builds clockplace's user messages from one definition list, helix_msg.def, which is expanded
 * four times: into an enumeration of factories, into a table of id, post type and format, and into
 * the parallel id and post-type arrays the registrar takes. A HELIX_MSG entry feeds all four
 * expansions, while a HELIX_MSG_ID entry only adds an id and post type to the registrar arrays.
 * Each public factory calls make with its enumerator, which picks the message class from the row's
 * post type at compile time, fills in the arguments and id, and returns a new object.
 * helix_register_msg_ids must run before any message is registered, and helix_unregister_msg_ids
 * tears the registrar down.
 */
#include "periph/helix/helix_msg.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

#include "common/lib_runtime.h"
#include "host/periphery/fpp.h"

namespace {

// The host's post types.
enum class kind : int { error = 0, info = 1, warning = 2 };

// Each enumerator is an index into k_rows. Both expansions emit one item per HELIX_MSG and nothing
// per HELIX_MSG_ID, so the nth enumerator always names the nth row, whatever HELIX_MSG_ID entries
// sit between them.
enum class msg : std::size_t {
#define HELIX_MSG(factory, ...) factory,
#define HELIX_MSG_ID(...)
#include "periph/helix/helix_msg.def"
#undef HELIX_MSG
#undef HELIX_MSG_ID
};

// One per HELIX_MSG entry. It is read only at compile time by make, through a constexpr copy.
struct row {
  unsigned id;
  kind post_type;
  // As an example, text "PLL %s", post type error and key "1234" give "PLL %s/E1234". The key
  // letter is chosen from the post type.
  const char* format;  // the text, "/" and the host key
};

// The letter is found by pasting the post-type token onto this prefix, so a def entry with any
// post type other than error, info or warning fails to compile. The three macros are undefined
// right after the table.
#define HELIX_KEY_LETTER_error "E"
#define HELIX_KEY_LETTER_info "I"
#define HELIX_KEY_LETTER_warning "W"
constexpr row k_rows[] = {
#define HELIX_MSG(factory, id, post_type, key, text) {id, kind::post_type, text "/" HELIX_KEY_LETTER_##post_type key},
#define HELIX_MSG_ID(...)
#include "periph/helix/helix_msg.def"
#undef HELIX_MSG
#undef HELIX_MSG_ID
};
#undef HELIX_KEY_LETTER_error
#undef HELIX_KEY_LETTER_info
#undef HELIX_KEY_LETTER_warning

// The registrar takes the ids and their post types as two parallel arrays.
constexpr unsigned k_registered_ids[] = {
#define HELIX_MSG(factory, id, ...) id,
#define HELIX_MSG_ID(id, post_type) id,
#include "periph/helix/helix_msg.def"
#undef HELIX_MSG
#undef HELIX_MSG_ID
};
// Both registrar arrays take one entry per HELIX_MSG and per HELIX_MSG_ID, in def order. This
// keeps position i of each array on the same message.
constexpr int k_registered_post_types[] = {
#define HELIX_MSG(factory, id, post_type, ...) static_cast<int>(kind::post_type),
#define HELIX_MSG_ID(id, post_type) static_cast<int>(kind::post_type),
#include "periph/helix/helix_msg.def"
#undef HELIX_MSG
#undef HELIX_MSG_ID
};
// The count is taken from the id array. The post-type array has the same length by the matching
// expansions above.
constexpr int k_registered_count = static_cast<int>(std::size(k_registered_ids));

// The registrar is not built during static initialisation. It exists only between
// helix_register_msg_ids and helix_unregister_msg_ids, which the load sequence calls.
constinit lib::static_object<MSG_ID_REGISTRAR> g_registrar;

// fill_args takes strings as their character data and integers as int.
const char* arg(const std::string& text) { return text.c_str(); }
// These overloads fix what fill_args receives: a std::string passes its character pointer, which
// stays valid while the caller's string lives, and an int passes through unchanged.
int arg(int value) { return value; }

template <class Message, class... Args>
Message* fill(Message* message, const row& r, const Args&... args) {
  // The format carries the "/" and key suffix built into the row. The arguments must match its
  // placeholders in number and order, as the factories pass them.
  message->fill_args(r.format, arg(args)...);
  // Only warnings get a severity level here. Errors and infos keep whatever their constructor
  // gives.
  if constexpr (std::is_same_v<Message, MSG_W>) message->set_severity_level(1);
  message->set_id(r.id);
  return message;
}

// The message of row `M`, of the type its kind gives; a suppressed info or warning comes
// back silent. Errors are never suppressed.
template <msg M, class... Args>
auto make(const Args&... args) {
  // Indexing a constexpr array with the enumerator makes each factory's row, and hence its branch
  // below, fixed at compile time.
  constexpr row r = k_rows[static_cast<std::size_t>(M)];
  if constexpr (r.post_type == kind::error) {
    return fill(new MSG_E(nullptr), r, args...);
  } else if constexpr (r.post_type == kind::info) {
    // Suppression is checked on each call against the default index, so a message suppressed at
    // run time yields a silent object. The cast gives both returns of the branch the type MSG_I*,
    // which the deduced return type needs.
    if (MSG_INDEX::get_default_index()->is_suppressed(r.id)) return static_cast<MSG_I*>(new MSG_I_NULL());
    return fill(new MSG_I(nullptr), r, args...);
  } else {
    // The same pattern as the info branch, but returning MSG_W* with MSG_W_NULL as the silent
    // form.
    if (MSG_INDEX::get_default_index()->is_suppressed(r.id)) return static_cast<MSG_W*>(new MSG_W_NULL());
    return fill(new MSG_W(nullptr), r, args...);
  }
}

}  // namespace

void helix_register_msg_ids() {
  // The registrar receives pointers to the constexpr arrays and their shared count.
  g_registrar.construct(k_registered_ids, k_registered_post_types, k_registered_count);
}
void helix_unregister_msg_ids() { g_registrar.destroy(); }

MSG_E* helix_msg_cannot_connect_to_boundary_port(const std::string& port, const std::string& iopll) {
  return make<msg::cannot_connect_to_boundary_port>(port, iopll);
}

MSG_E* helix_msg_disconnected_extswitch(const std::string& iopll) {
  return make<msg::disconnected_extswitch>(iopll);
}

MSG_E* helix_msg_disconnected_permit_cal_error(const std::string& downstream_iopll, const std::string& upstream_iopll) {
  return make<msg::disconnected_permit_cal_error>(downstream_iopll, upstream_iopll);
}

MSG_E* helix_msg_disconnected_refclk1(const std::string& iopll) {
  return make<msg::disconnected_refclk1>(iopll);
}

MSG_E* helix_msg_zr_interleaved_iopll_cascade() {
  return make<msg::zr_interleaved_iopll_cascade>();
}

MSG_E* helix_msg_illegal_cascade_out_downstreams(const std::string& iopll) {
  return make<msg::illegal_cascade_out_downstreams>(iopll);
}

MSG_E* helix_msg_illegal_iopll_lvds_output(const std::string& port, int port_index, const std::string& iopll) {
  return make<msg::illegal_iopll_lvds_output>(port, port_index, iopll);
}

MSG_E* helix_msg_illegal_iopll_parameter(const std::string& iopll, const std::string& parameter) {
  return make<msg::illegal_iopll_parameter>(iopll, parameter);
}

MSG_E* helix_msg_illegal_iopll_refclk_source(const std::string& iopll, const std::string& source) {
  return make<msg::illegal_iopll_refclk_source>(iopll, source);
}

MSG_E* helix_msg_illegal_refclk_data_route(const std::string& source, const std::string& destination) {
  return make<msg::illegal_refclk_data_route>(source, destination);
}

MSG_E* helix_msg_interleaved_iopll_cascade(const std::string& iopll, const std::string& first_iopll,
                                           const std::string& second_iopll) {
  return make<msg::interleaved_iopll_cascade>(iopll, first_iopll, second_iopll);
}

MSG_E* helix_msg_invalid_emif_pll_refclk_connection() {
  return make<msg::invalid_emif_pll_refclk_connection>();
}

// The _i0 and _i1 variants are info rows, so they come back as MSG_I* and can be silent when
// suppressed. The plain variant above is an error and never is.
MSG_I* helix_msg_invalid_emif_pll_refclk_connection_i0(const std::string& upstream_pll) {
  return make<msg::invalid_emif_pll_refclk_connection_i0>(upstream_pll);
}

MSG_I* helix_msg_invalid_emif_pll_refclk_connection_i1(const std::string& downstream_pll) {
  return make<msg::invalid_emif_pll_refclk_connection_i1>(downstream_pll);
}

MSG_E* helix_msg_invalid_lvds_pll_refclk_connection() {
  return make<msg::invalid_lvds_pll_refclk_connection>();
}

MSG_I* helix_msg_invalid_lvds_pll_refclk_connection_i0(const std::string& upstream_pll) {
  return make<msg::invalid_lvds_pll_refclk_connection_i0>(upstream_pll);
}

MSG_I* helix_msg_invalid_lvds_pll_refclk_connection_i1(const std::string& downstream_pll) {
  return make<msg::invalid_lvds_pll_refclk_connection_i1>(downstream_pll);
}

MSG_E* helix_msg_invalid_pll_refclk_connection() {
  return make<msg::invalid_pll_refclk_connection>();
}

MSG_I* helix_msg_invalid_pll_refclk_connection_i0(const std::string& pll) {
  return make<msg::invalid_pll_refclk_connection_i0>(pll);
}

MSG_E* helix_msg_invalid_pll_refclk_dedicated_path_connection(const std::string& iopll) {
  return make<msg::invalid_pll_refclk_dedicated_path_connection>(iopll);
}

MSG_E* helix_msg_invalid_khd_pll_refclk_connection() {
  return make<msg::invalid_khd_pll_refclk_connection>();
}

MSG_I* helix_msg_invalid_khd_pll_refclk_connection_i0(const std::string& iopll, const std::string& driver) {
  return make<msg::invalid_khd_pll_refclk_connection_i0>(iopll, driver);
}

MSG_E* helix_msg_iopll_cascade_chain_too_long() {
  return make<msg::iopll_cascade_chain_too_long>();
}

MSG_I* helix_msg_iopll_cascade_chain_too_long_iopll_name(const std::string& iopll) {
  return make<msg::iopll_cascade_chain_too_long_iopll_name>(iopll);
}

MSG_W* helix_msg_iopll_driven_by_core_refclk(const std::string& iopll) {
  return make<msg::iopll_driven_by_core_refclk>(iopll);
}

MSG_E* helix_msg_iopll_fabric_fabric_cascade() {
  return make<msg::iopll_fabric_fabric_cascade>();
}

MSG_E* helix_msg_iopll_promote_shared_refclk(int iopll_count, const std::string& pin) {
  return make<msg::iopll_promote_shared_refclk>(iopll_count, pin);
}

MSG_E* helix_msg_more_iopll_merge_groups_than_locations(int group_count, int location_count) {
  return make<msg::more_iopll_merge_groups_than_locations>(group_count, location_count);
}

// The difference is computed by the caller and passed as a third integer. Nothing here derives it
// from the two counts.
MSG_E* helix_msg_more_plls_than_io_banks(int iopll_count, int bonded_location_count, int difference) {
  return make<msg::more_plls_than_io_banks>(iopll_count, bonded_location_count, difference);
}

MSG_E* helix_msg_more_sub_iopll_merge_groups_than_locations(int group_count, const std::string& location_kind,
                                                            int location_count, int free_count,
                                                            const std::string& free_kind) {
  // The five arguments fill the format's placeholders in this order: group count, location kind,
  // location count, free count, free kind.
  return make<msg::more_sub_iopll_merge_groups_than_locations>(group_count, location_kind, location_count,
                                                               free_count, free_kind);
}

MSG_E* helix_msg_pll_clock_to_compensate_not_connected(const std::string& iopll, const std::string& clock) {
  return make<msg::pll_clock_to_compensate_not_connected>(iopll, clock);
}

MSG_E* helix_msg_pll_core_refclk_disconnected(const std::string& iopll) {
  return make<msg::pll_core_refclk_disconnected>(iopll);
}

MSG_E* helix_msg_pll_driven_by_its_own_outclks(const std::string& iopll) {
  return make<msg::pll_driven_by_its_own_outclks>(iopll);
}

MSG_E* helix_msg_pll_driven_by_oscillator(const std::string& iopll, const std::string& oscillator) {
  return make<msg::pll_driven_by_oscillator>(iopll, oscillator);
}

MSG_E* helix_msg_pll_upstream_unset(const std::string& iopll) {
  return make<msg::pll_upstream_unset>(iopll);
}

MSG_E* helix_msg_refclk_tied_to_nondedicated_pin(const std::string& refclk) {
  return make<msg::refclk_tied_to_nondedicated_pin>(refclk);
}

MSG_E* helix_msg_refclk_tied_to_nondedicated_pin_gui(const std::string& refclk) {
  return make<msg::refclk_tied_to_nondedicated_pin_gui>(refclk);
}

MSG_E* helix_msg_unavailable_iopll_feature_at_location(const std::string& iopll, const std::string& location,
                                                       const std::string& feature) {
  return make<msg::unavailable_iopll_feature_at_location>(iopll, location, feature);
}

MSG_E* helix_msg_unsupported_iostd_setting(const std::string& name) {
  return make<msg::unsupported_iostd_setting>(name);
}

MSG_E* helix_msg_unsupported_refclk_network_size(int io_bank_count) {
  return make<msg::unsupported_refclk_network_size>(io_bank_count);
}

MSG_E* helix_msg_virtual_iopll_extclk(const std::string& iopll, const std::string& virtual_pin) {
  return make<msg::virtual_iopll_extclk>(iopll, virtual_pin);
}

MSG_E* helix_msg_zero_pll_oports_used(const std::string& iopll) {
  return make<msg::zero_pll_oports_used>(iopll);
}

// Taking ownership first means the message is deleted even if post throws. Silent forms from
// suppressed messages go through the same path.
void helix_post(MSG_POST* message) {
  std::unique_ptr<MSG_POST> owned(message);
  owned->post();
}

void helix_set_failure_message(FPP_MSG_OVERRIDE& result, MSG_E* message) {
  // Storing the message the record already holds returns early. Otherwise the delete below would
  // free it and leave the record pointing at freed memory.
  if (result.message() == message) return;
  delete result.release();
  // The old message is released and deleted before the new one is stored, so at most one message
  // is owned by the record at a time.
  result.set_message(message);
}
