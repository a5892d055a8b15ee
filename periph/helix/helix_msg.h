#pragma once
// clockplace's user messages: the ids it registers at load and one factory per message;
// helix_msg.def holds each message's id, kind, key and text.
// Every factory returns a new message that the caller owns (post then delete, add to a
// parent, or hand to the host as a placement-failure explanation). A suppressed info or
// warning comes back in its silent form.
#include <string>

#include "host/runtime/msg.h"

class FPP_MSG_OVERRIDE;

// The load-time entries of the registrar.
void helix_register_msg_ids();
void helix_unregister_msg_ids();

// Posts a message a factory made, then deletes it.
void helix_post(MSG_POST* message);

// Stores `message` as the explanation of a failed placement, deleting the one it replaces:
// the host's record does not free a replaced message.
void helix_set_failure_message(FPP_MSG_OVERRIDE& result, MSG_E* message);

MSG_E* helix_msg_cannot_connect_to_boundary_port(const std::string& port, const std::string& iopll);
MSG_E* helix_msg_disconnected_extswitch(const std::string& iopll);
MSG_E* helix_msg_disconnected_permit_cal_error(const std::string& downstream_iopll, const std::string& upstream_iopll);
MSG_E* helix_msg_disconnected_refclk1(const std::string& iopll);
MSG_E* helix_msg_zr_interleaved_iopll_cascade();
MSG_E* helix_msg_illegal_cascade_out_downstreams(const std::string& iopll);
MSG_E* helix_msg_illegal_iopll_lvds_output(const std::string& port, int port_index, const std::string& iopll);
MSG_E* helix_msg_illegal_iopll_parameter(const std::string& iopll, const std::string& parameter);
MSG_E* helix_msg_illegal_iopll_refclk_source(const std::string& iopll, const std::string& source);
MSG_E* helix_msg_illegal_refclk_data_route(const std::string& source, const std::string& destination);
MSG_E* helix_msg_interleaved_iopll_cascade(const std::string& iopll, const std::string& first_iopll,
                                           const std::string& second_iopll);
MSG_E* helix_msg_invalid_emif_pll_refclk_connection();
MSG_I* helix_msg_invalid_emif_pll_refclk_connection_i0(const std::string& upstream_pll);
MSG_I* helix_msg_invalid_emif_pll_refclk_connection_i1(const std::string& downstream_pll);
MSG_E* helix_msg_invalid_lvds_pll_refclk_connection();
MSG_I* helix_msg_invalid_lvds_pll_refclk_connection_i0(const std::string& upstream_pll);
MSG_I* helix_msg_invalid_lvds_pll_refclk_connection_i1(const std::string& downstream_pll);
MSG_E* helix_msg_invalid_pll_refclk_connection();
MSG_I* helix_msg_invalid_pll_refclk_connection_i0(const std::string& pll);
MSG_E* helix_msg_invalid_pll_refclk_dedicated_path_connection(const std::string& iopll);
MSG_E* helix_msg_invalid_khd_pll_refclk_connection();
MSG_I* helix_msg_invalid_khd_pll_refclk_connection_i0(const std::string& iopll, const std::string& driver);
MSG_E* helix_msg_iopll_cascade_chain_too_long();
MSG_I* helix_msg_iopll_cascade_chain_too_long_iopll_name(const std::string& iopll);
MSG_W* helix_msg_iopll_driven_by_core_refclk(const std::string& iopll);
MSG_E* helix_msg_iopll_fabric_fabric_cascade();
MSG_E* helix_msg_iopll_promote_shared_refclk(int iopll_count, const std::string& pin);
MSG_E* helix_msg_more_iopll_merge_groups_than_locations(int group_count, int location_count);
MSG_E* helix_msg_more_plls_than_io_banks(int iopll_count, int bonded_location_count, int difference);
MSG_E* helix_msg_more_sub_iopll_merge_groups_than_locations(int group_count, const std::string& location_kind,
                                                            int location_count, int free_count,
                                                            const std::string& free_kind);
MSG_E* helix_msg_pll_clock_to_compensate_not_connected(const std::string& iopll, const std::string& clock);
MSG_E* helix_msg_pll_core_refclk_disconnected(const std::string& iopll);
MSG_E* helix_msg_pll_driven_by_its_own_outclks(const std::string& iopll);
MSG_E* helix_msg_pll_driven_by_oscillator(const std::string& iopll, const std::string& oscillator);
MSG_E* helix_msg_pll_upstream_unset(const std::string& iopll);
MSG_E* helix_msg_refclk_tied_to_nondedicated_pin(const std::string& refclk);
MSG_E* helix_msg_refclk_tied_to_nondedicated_pin_gui(const std::string& refclk);
MSG_E* helix_msg_unavailable_iopll_feature_at_location(const std::string& iopll, const std::string& location,
                                                       const std::string& feature);
MSG_E* helix_msg_unsupported_iostd_setting(const std::string& name);
MSG_E* helix_msg_unsupported_refclk_network_size(int io_bank_count);
MSG_E* helix_msg_virtual_iopll_extclk(const std::string& iopll, const std::string& virtual_pin);
MSG_E* helix_msg_zero_pll_oports_used(const std::string& iopll);
