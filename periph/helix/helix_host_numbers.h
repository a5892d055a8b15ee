#pragma once
// Host enumeration numbers that several PLL and reference-clock sources compare against:
// element kinds, port kinds and attributes of IOPLL atoms and their neighbours.

inline constexpr int k_element_iopll = 1381;
inline constexpr int k_element_refclk_input = 1535;
inline constexpr int k_phys_impl_fbrpll = 601;

inline constexpr int k_iport_refclk = 3164;         // reference-clock inputs 0..3
inline constexpr int k_iport_core_refclk = 14261;
inline constexpr int k_iport_cascade = 14272;
inline constexpr int k_iport_feedback = 14282;
inline constexpr int k_iport_obuf_data = 9;
inline constexpr int k_iport_pad = 25;

inline constexpr int k_oport_outclk = 4550;
inline constexpr int k_outclk_width = 9;            // output-clock counters 0..8
inline constexpr int k_oport_loaden = 4388;
inline constexpr int k_oport_lvds_clk = 14862;
inline constexpr int k_oport_extclk = 14856;
inline constexpr int k_oport_cascade = 14863;
inline constexpr int k_oport_ibuf_data = 114;

inline constexpr int k_enum_prot_mode = 1650;
inline constexpr int k_enum_feedback_mode = 1655;
