#pragma once
// The host numbers clockplace compares against or passes on, grouped by kind. Element
// kinds, die-information kinds, port descriptions and atom types the host names itself are
// used under the host's names (host/device/dev_place.h, host/device/dev.h,
// host/netlist/cdb_atom_kind.h, host/netlist/cga.h); the rest carry one name each here, but
// for three kinds that stay where a module decides by them: the device families and speed
// grades a module treats apart, the values of an enumeration that one routine decodes (the
// clock-source selectors of pll/helix_gen6_rotation.cpp, the feedback modes of
// legality/helix_atom_legality_params.cpp), and traversal and index arguments of single
// host calls. Counts, widths, limits and search depths are the modules' own and stay beside
// their code too.
#include "host/device/dev.h"
#include "host/device/dev_place.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"

// ---- element kinds without a host name -------------------------------------------------------
// The place-block kinds of a die's IO tiles, in the order the reference-clock model reads them.
inline constexpr int k_refclk_tile_elements[] = {1391, DEV_ELEMENT_IO_TILE, 1838, 1840, 1394};
// The place-block kinds of the lanes inside an IO tile.
inline constexpr int k_refclk_lane_elements[] = {162, 649};

// ---- physical implementations of an IOPLL site ---------------------------------------------
inline constexpr int k_phys_impl_default = 1;
inline constexpr int k_phys_impl_iopll = 600;
inline constexpr int k_phys_impl_fbrpll = 601;

// ---- device resource kinds -------------------------------------------------------------------
inline constexpr int k_resource_kind_iopll = 10;

// ---- netlist basic types and cell types --------------------------------------------------------
inline constexpr int k_basic_type_iopll = 199;
inline constexpr int k_basic_type_ibuf = 203;
inline constexpr int k_cell_type_refclk = 382;
inline constexpr int k_lcell_variant_lut = 9;  // the LCELL variant of a plain LUT

// ---- input port kinds ----------------------------------------------------------------------------
inline constexpr int k_iport_obuf_data = 9;
inline constexpr int k_iport_ibuf_pad = 10;
inline constexpr int k_iport_lut = 12;  // a LUT's data inputs
inline constexpr int k_iport_pad = 25;
inline constexpr int k_iport_dprio_clk = 469;
inline constexpr int k_iport_refclk_input = 774;  // a reference-clock input buffer's input
inline constexpr int k_iport_permit_cal = 3060;
inline constexpr int k_iport_refclk = 3164;  // reference-clock inputs 0..3
inline constexpr int k_iport_marlow_fallback = 3269;
inline constexpr int k_iport_core_refclk = 14261;
inline constexpr int k_iport_cascade = 14272;
inline constexpr int k_iport_feedback = 14282;
inline constexpr int k_iport_logical_core_refclk = 21581;
// Reference-clock network links between IO tiles.
inline constexpr int k_iport_down_in = 14331;
inline constexpr int k_iport_partner = 14332;
inline constexpr int k_iport_cross = 14333;       // + the zipper side of the receiving atom
inline constexpr int k_iport_cross_back = 14334;  // - the zipper side
inline constexpr int k_iport_from_partner = 14335;
inline constexpr int k_iport_shared[] = {14336, 14338, 14340};       // + the zipper side
inline constexpr int k_iport_shared_from[] = {14337, 14339, 14341};  // - the partner's zipper side
inline constexpr int k_iport_up_in = 14346;

// ---- output port kinds ---------------------------------------------------------------------------
inline constexpr int k_oport_lut = 9;  // a LUT's output
// The data output of an IO buffer; of a pseudo-differential output atom, its true output.
inline constexpr int k_oport_buffer_data = 114;
inline constexpr int k_oport_complement = 115;  // of a pseudo-differential output atom
inline constexpr int k_oport_pad = 116;
inline constexpr int k_oport_clkout = 388;
inline constexpr int k_oport_phout = 4359;
inline constexpr int k_oport_loaden = 4388;
inline constexpr int k_oport_outclk = 4550;
inline constexpr int k_outclk_width = 9;  // output-clock counters 0..8
inline constexpr int k_oport_extclk = 14856;
inline constexpr int k_oport_mpfe = 14857;  // an IOPLL output whose fan-out may reach an MPFE
inline constexpr int k_oport_lvds_clk = 14862;
inline constexpr int k_oport_cascade = 14863;
// Reference-clock network links between IO tiles.
inline constexpr int k_oport_down_out = 14942;
inline constexpr int k_oport_to_partner = 14943;
inline constexpr int k_oport_cross = 14944;       // + the zipper side of the receiving atom
inline constexpr int k_oport_cross_back = 14945;  // - the zipper side
inline constexpr int k_oport_from_partner = 14946;
inline constexpr int k_oport_shared[] = {14947, 14949, 14951};       // + the zipper side
inline constexpr int k_oport_shared_back[] = {14948, 14950, 14952};  // - the partner's zipper side
inline constexpr int k_oport_up_out = 14953;
inline constexpr int k_tile_ctrl_lane_outputs[] = {15185, 15186, 15187, 15188};
inline constexpr int k_oport_lvds_side = 17145;

// ---- atom attributes and enumerations ---------------------------------------------------------
inline constexpr int k_attr_outclk_count = 419;
inline constexpr int k_attr_m_feedback_7_8 = 447;
inline constexpr int k_attr_site_number = 482;
inline constexpr int k_attr_clock_to_compensate = 487;
inline constexpr int k_attr_network_number = 514;
inline constexpr int k_attr_refclk_from_core = 647;  // a logical PLL's reference clock comes from the core
inline constexpr int k_attr_tile_ctrl_ready = 967;
inline constexpr int k_enum_refclk_select[] = {1649, 1658};
inline constexpr int k_enum_prot_mode = 1650;
inline constexpr int k_prot_mode_refclk_promotion = 4;
inline constexpr int k_enum_feedback_mode = CGA_ENUM_IOPLL_FEEDBACK;
inline constexpr int k_feedback_normal = 0;
inline constexpr int k_feedback_source_sync = 1;
inline constexpr int k_feedback_extclk_exempt = 3;
inline constexpr int k_feedback_core_routing = 4;
inline constexpr int k_enum_refclk_selector = 1657;  // chooses between the two refclk selects
inline constexpr int k_enum_extclk_src[] = {1659, 1660};
inline constexpr int k_extclk_frequency_check[] = {940, 946};  // per external clock
inline constexpr int k_extclk_src_values = 13;  // 0 to 12
inline constexpr int k_extclk_src_unused = 12;
inline constexpr int k_attr_zdb_input_select = 1661;
inline constexpr int k_enum_iopll_type = 1662;
inline constexpr int k_iopll_type_io96_top = 0;
inline constexpr int k_iopll_type_fbr = 2;
inline constexpr int k_iopll_type_io48 = 3;
// Values of CGA_ENUM_PLL_COMPENSATION_MODE.
inline constexpr int k_compensation_core_routing = 6;
inline constexpr int k_compensation_extclk_exempt = 7;
inline constexpr int k_compensation_lvds = 8;
inline constexpr int k_enum_vco_band[] = {56370, 56371};
inline constexpr int k_vco_band_default = 19;
inline constexpr int k_enum_clkin_src[] = {56376, 56377};
inline constexpr int k_clkin_src_values = 13;  // 0 to 12
inline constexpr int k_enum_clkin_selector = 56373;  // chooses between the two clkin sources
inline constexpr int k_enum_fbclk_mux_1 = 56386;
inline constexpr int k_enum_fbclk_mux_2 = 56387;
inline constexpr int k_enum_dll_src = 56391;
inline constexpr int k_dll_src_values = 17;  // 0 to 16
inline constexpr int k_attr_tile_params = 56420;  // + the field's number
inline constexpr int k_attr_rtl_lane_zipper = 2062;
inline constexpr int k_attr_cmd_tile_mode_other = 2025;
inline constexpr int k_attr_rtl_lane_other = 29561;
inline constexpr int k_attr_rtl_lane = 29938;
inline constexpr int k_attr_cmd_tile_mode = 57315;
inline constexpr int k_cmd_tile_mode_grouped = 3;
// The attributes of a refclk atom of a network of families 28 and 29, named by the value
// each takes.
enum refclk_network_attribute : int {
  k_attr_zipper_side = 1664,
  k_attr_parity_clear = 1665,
  k_attr_not_at_zipper = 1666,
  k_attr_io96_offset = 1670,
  k_attr_more_than_one_tile = 1671,
  k_attr_source_parity_clear = 1672,
  k_attr_last_tile = 1673,
  k_attr_last_io96 = 1674,
  k_attr_source_io96_offset = 1676,
  k_attr_enabled = 1677,
  k_attr_kind = 1667,
  k_attr_from_pll = 1668,
  k_attr_is_source = 1678,
  k_attr_source_select = 1675,
  k_attr_not_across_zipper = 1680,
};
// Pad and IO-standard attributes.
inline constexpr int k_pad_attr_extclk = 14;
inline constexpr int k_iostd_differential = 14;
inline constexpr int k_iostd_true_differential = 15;

// ---- counters of an IOPLL ----------------------------------------------------------------------
// Attributes of the M and N counters: the high and low counts and the bypass switch.
inline constexpr int k_attr_m_count_hi = 549;
inline constexpr int k_attr_m_count_lo = 550;
inline constexpr int k_attr_m_bypass = 1047;
inline constexpr int k_attr_n_count_hi = 547;
inline constexpr int k_attr_n_count_lo = 548;
inline constexpr int k_attr_n_bypass = 1045;
// Of the output counters C0 to C8, by counter: the attributes of the high and low counts, of
// the bypass switch and of the switch that asks for a frequency check, and the time
// parameter of the output frequency.
inline constexpr int k_attr_c_count_hi[] = {557, 561, 565, 569, 573, 577, 581, 585, 589};
inline constexpr int k_attr_c_count_lo[] = {556, 560, 564, 568, 572, 576, 580, 584, 588};
inline constexpr int k_attr_c_bypass[] = {1067, 1069, 1071, 1073, 1075, 1077, 1079, 1081, 1083};
inline constexpr int k_attr_c_frequency_check[] = {920, 915, 918, 942, 950, 919, 949, 941, 943};
inline constexpr int k_time_c_output_frequency[] = {74, 75, 76, 77, 118, 119, 120, 121, 122};

// ---- time parameters of an IOPLL -------------------------------------------------------------
inline constexpr int k_time_unit_hz = 7;  // the limits are given in Hz
inline constexpr int k_time_refclk = 8;
inline constexpr int k_time_vco = 78;

// ---- legality rules ----------------------------------------------------------------------------
inline constexpr int k_post_error = 0;      // a failing rule posts an error
inline constexpr int k_last_index = 65535;  // an index range that ends here takes every index

// ---- symbol namespaces and executables -------------------------------------------------------
// The namespaces of the IOPLL's parameter names and of their values, by debug-string number.
inline constexpr int k_debug_string_iopll_names = 7;
inline constexpr int k_debug_string_iopll_values = 14;
// The executable whose name the optimal-settings call is limited to.
inline constexpr int k_settings_executable = 67;

// ---- base devices ------------------------------------------------------------------------------
// Its sites always trade places in pairs 0/1 and 2/3 (swap_location_pairs.h).
inline constexpr int k_base_device_590 = 590;

// ---- settings options --------------------------------------------------------------------------
inline constexpr int k_option_counter_assignment = 1192;
inline constexpr int k_option_reftree_mode = 1277;
inline constexpr int k_reftree_balanced = 33;
inline constexpr int k_reftree_direct = 163;
inline constexpr int k_reftree_not_balanced = 450;
