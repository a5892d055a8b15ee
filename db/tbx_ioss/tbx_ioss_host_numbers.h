#pragma once
// The host's numbers that bankcfg compares against or asks for, one name per meaning: element
// kinds, port kinds and their sets, atom attributes and their values, IO standards and
// voltages, register roles, basic atom types, device traits and base devices. Element
// kinds the host names itself are its own `DEV_ELEMENT_*` (host/device/dev_place.h);
// port names follow the host's port roles where it has one.
#include "host/device/dev_place.h"

// ---- element kinds (blocks and routing elements) ----------------------------------------------
// DEV_ELEMENT_IO_TILE, DEV_ELEMENT_MPFE (an MPFE's core interface): the host's.
inline constexpr int k_element_unexpanded = 1544;      // a routing hop the route graph does not open
inline constexpr int k_element_core_interface = 2997;  // a core-interface routing element of a bank
inline constexpr int k_element_ufi_in = 3130;          // the input and output hops of a UFI
inline constexpr int k_element_ufi_out = 3131;
inline constexpr int k_element_io96_bank = 3215;
inline constexpr int k_element_phyclk_input = 3216;
inline constexpr int k_element_mpfe_block = 3290;      // where a search for a port that feeds the MPFE ends

// ---- IO register ports (FF and DDIO atoms, and their sites) ----------------------------------------
// A register's clock is k_iport_ff_clock; its clock enable keeps one number on atom and site.
inline constexpr int k_iport_reg_apreset = 1;          // both asynchronous inputs reach the site's "naclr"
inline constexpr int k_iport_reg_aclr = 6;
inline constexpr int k_iport_reg_ena = 8;
inline constexpr int k_iport_reg_datain = 20;          // an FF's data input; also a DDIO input's "ireg_din0"
inline constexpr int k_iport_reg_sclr = 30;            // both synchronous inputs reach the site's "nsclr"
inline constexpr int k_iport_reg_sload = 33;
inline constexpr int k_iport_ddio_aclr = 73;           // a DDIO's clears; they map to the site's 6 and 30
inline constexpr int k_iport_ddio_sclr = 74;
inline constexpr int k_iport_ddio_datain_lo = 558;     // a DDIO output's two data inputs
inline constexpr int k_iport_ddio_datain_hi = 559;
inline constexpr int k_oport_reg_dataout = 10;         // an FF's data output
inline constexpr int k_oport_ddio_dataout_lo = 513;    // a DDIO input's two data outputs
inline constexpr int k_oport_ddio_dataout_hi = 514;

// ---- input port kinds ------------------------------------------------------------------------------
inline constexpr int k_iport_ff_clock = 7;
inline constexpr int k_iport_obuf_datain = 9;
inline constexpr int k_iport_ibuf_padin = 10;
inline constexpr int k_iport_ibuf_pair = 11;          // the partner pad's input of a differential buffer
inline constexpr int k_iport_obuf_oe = 22;
inline constexpr int k_iport_delay_chain_in = 82;
inline constexpr int k_iport_iopll_dprio_clk = 469;
inline constexpr int k_iport_cpa_core_clk = 727;
inline constexpr int k_iport_refclk_in = 774;
inline constexpr int k_iport_lane_dqs_clean = 566;      // index 0 and 1: sides a and b
inline constexpr int k_iport_lane_dqs_clk = 609;        // index 0 and 1
inline constexpr int k_iport_pdo_datain = 10;         // a pseudo-differential output's data and enable
inline constexpr int k_iport_pdo_oe = 850;
// The lane and tile-controller inputs an IOPLL output may fan out to and still be filtered.
inline constexpr int k_iport_lane_fanout_in = 854;
inline constexpr int k_iport_pll_reset = 3058;
inline constexpr int k_iport_pll_refclk = 3164;
inline constexpr int k_iport_dpa_untimed = 3385;    // the IO_SERDES_DPA input that ends no timing path
// A CPA's other reconfiguration inputs ("dprio_read" to "dprio_writedata").
inline constexpr int k_iport_dprio_read = 5719;
inline constexpr int k_iport_dprio_reg_addr = 5720;
inline constexpr int k_iport_dprio_rst_n = 5721;    // a CPA's "dprio_rst_n"; IOPLLs and tile controllers have the kind too
inline constexpr int k_iport_dprio_write = 5722;
inline constexpr int k_iport_dprio_writedata = 5723;
inline constexpr int k_iport_cpa_pa_enable = 5725;     // enables the phase adjust's core clock
// With k_iport_tile_ctrl_core_tied_a: tile-controller inputs mapped even when tied to a constant.
inline constexpr int k_iport_tile_ctrl_core_tied_b = 5727;
// A PHY phase clock: a lane's "phy_clk_phs_dqs[0]", the source of a CPA's feedback path.
inline constexpr int k_iport_phy_clk_phs = 5728;
inline constexpr int k_iport_esram_rpi = 5732;         // an ESRAM input that is its own RPI port
// An ESRAM's channel inputs: channels 0, 2, 4 and 6.
inline constexpr int k_iport_esram_ch0 = 5753;
inline constexpr int k_iport_esram_ch2 = 5761;
inline constexpr int k_iport_esram_ch4 = 5769;
inline constexpr int k_iport_esram_ch6 = 5777;
// A PHY-clock block's inputs bound to the min-pulse registers "phy_clk_min_pulse0", 1 and 7 to 10.
inline constexpr int k_iport_phyclk_min_pulse0 = 14200;
inline constexpr int k_iport_phyclk_min_pulse1 = 14201;
inline constexpr int k_iport_phyclk_min_pulse9 = 14212;
inline constexpr int k_iport_phyclk_min_pulse10 = 14213;
inline constexpr int k_iport_phyclk_min_pulse8 = 14214;
inline constexpr int k_iport_phyclk_min_pulse7 = 14215;
// A lane's core data-path inputs ("core2dbc_*" of its data buffer, and "core_oeb").
inline constexpr int k_iport_lane_core_rd_data_rdy = 14236;
inline constexpr int k_iport_lane_core_wr_data_vld = 14237;
inline constexpr int k_iport_lane_core_wr_ecc_info = 14238;
inline constexpr int k_iport_lane_core_wr_data = 14242;
// Core inputs with no arcs of their own in a lane; a and c also show a tile controller's core
// activity, and a lane's RPI map follows a and b back to unused sources.
inline constexpr int k_iport_core_in_a = 14245;
inline constexpr int k_iport_core_in_b = 14246;
inline constexpr int k_iport_lane_core_oe = 14247;
inline constexpr int k_iport_core_in_c = 14250;
inline constexpr int k_iport_iopll_core_refclk = 14261;
inline constexpr int k_iport_iopll_core_clk = 14267;  // a core clock input whose clock select is set; not the feedback
inline constexpr int k_iport_iopll_cascade_in = 14272;  // fed by an upstream IOPLL's cascade output
inline constexpr int k_iport_iopll_feedback = 14282;
inline constexpr int k_iport_iossm_address = 14315;  // the IOSSM's slave port: "f2c_slave0_address" and so on
inline constexpr int k_iport_iossm_byteenable = 14316;
inline constexpr int k_iport_iossm_clk = 14317;
inline constexpr int k_iport_iossm_read = 14319;
inline constexpr int k_iport_iossm_write = 14320;
inline constexpr int k_iport_iossm_writedata = 14321;
// A reference clock's "ref0" chain inputs: from the bank chain and from the middle.
inline constexpr int k_iport_refclk_chain_bank = 14333;
inline constexpr int k_iport_refclk_chain_middle = 14334;
// A reference clock's lane inputs, top and bottom of lanes 1 to 3.
inline constexpr int k_iport_refclk_lane1_top = 14336;
inline constexpr int k_iport_refclk_lane1_bottom = 14337;
inline constexpr int k_iport_refclk_lane2_top = 14338;
inline constexpr int k_iport_refclk_lane2_bottom = 14339;
inline constexpr int k_iport_refclk_lane3_top = 14340;
inline constexpr int k_iport_refclk_lane3_bottom = 14341;
inline constexpr int k_iport_termination_untimed = 14512;  // the termination input that ends no timing path
// The tile-controller inputs from IO buffers span this range.
inline constexpr int k_iport_tile_ctrl_io_buffer_first = 14525;
inline constexpr int k_iport_tile_ctrl_io_buffer_last = 14539;
inline constexpr int k_iport_tile_ctrl_core_tied_a = 14541;
inline constexpr int k_iport_tile_ctrl_core_clk = 14543;
inline constexpr int k_iport_tile_ctrl_rpi = 14545;    // the tile controller input the RPI option skips
inline constexpr int k_iport_tile_ctrl_pa_enable = 14551;  // enables the phase adjust's core clock
inline constexpr int k_iport_tile_ctrl_hmc_phy_clk = 14556;  // the memory controller's "phy_clk[0]" and [1]
inline constexpr int k_iport_tile_ctrl_fanout_in = 14558;
inline constexpr int k_iport_ufi_in = 14561;
// A UFI's clocks: clock 0 and 1 of the read side, then of the write side.
inline constexpr int k_iport_ufi_read_clk0 = 14562;
inline constexpr int k_iport_ufi_read_clk1 = 14563;
inline constexpr int k_iport_ufi_write_clk0 = 14564;
inline constexpr int k_iport_ufi_write_clk1 = 14565;
inline constexpr int k_iport_pll_core_refclk = 21581;

// ---- output port kinds -----------------------------------------------------------------------------
inline constexpr int k_oport_ddio_dataout = 3;
inline constexpr int k_oport_pll_locked = 13;
// The data output of an input buffer (core side), an output buffer (pad side) and a
// pseudo-differential output.
inline constexpr int k_oport_buffer_dataout = 114;
inline constexpr int k_oport_buffer_dataout_bar = 115;  // the complement output of a differential buffer
inline constexpr int k_oport_clkout = 388;           // "CLKOUT" of a reference-clock input; IOPLLs have the kind too
inline constexpr int k_oport_cpa_out = 689;
inline constexpr int k_oport_pdo_oe = 726;
inline constexpr int k_oport_ufi_out = 4207;
// An IOPLL output; the second top-level filter wants it to feed only k_iport_lane_fanout_in
// and k_iport_tile_ctrl_fanout_in.
inline constexpr int k_oport_iopll_lane_fanout = 4361;
inline constexpr int k_oport_loaden = 4388;         // index 0 and 1
inline constexpr int k_oport_pll_outclk = 4550;
inline constexpr int k_oport_dpa_untimed = 4640;    // the IO_SERDES_DPA output that starts no timing path
inline constexpr int k_oport_dprio_block_select = 6671;  // a CPA's reconfiguration outputs
inline constexpr int k_oport_dprio_readdata = 6672;
// A PHY-clock block's local early and late clocks by group (a1, a2: side A; b1, b2: side B),
// beside k_oport_phyclk_to_lane_0 to 3 of the same groups. One group of each side is used.
inline constexpr int k_oport_phyclk_early_a1 = 14789;
inline constexpr int k_oport_phyclk_early_a2 = 14790;
inline constexpr int k_oport_phyclk_early_b1 = 14791;
inline constexpr int k_oport_phyclk_early_b2 = 14792;
inline constexpr int k_oport_phyclk_late_a1 = 14793;
inline constexpr int k_oport_phyclk_late_a2 = 14794;
inline constexpr int k_oport_phyclk_late_b1 = 14795;
inline constexpr int k_oport_phyclk_late_b2 = 14796;
// A PHY-clock hop's outputs to the lanes, the pins "m77__ioclknet48_phyclk_to_io12lane__phy_clk"
// index 0 and 1 and "m81__ioclknet48_phyclk_to_io12lane__phy_clk" index 2 and 3.
inline constexpr int k_oport_phyclk_to_lane_0 = 14797;
inline constexpr int k_oport_phyclk_to_lane_1 = 14798;
inline constexpr int k_oport_phyclk_to_lane_2 = 14799;
inline constexpr int k_oport_phyclk_to_lane_3 = 14800;
// The three PHY-clock outputs that may reach a UFI ("phy_clk_min_pulse2" to 4).
inline constexpr int k_oport_phyclk_ufi_0 = 14801;
inline constexpr int k_oport_phyclk_ufi_1 = 14802;
inline constexpr int k_oport_phyclk_ufi_2 = 14803;
inline constexpr int k_oport_bank_phyclk = 14812;
inline constexpr int k_oport_iopll_extclk = 14856;  // index 0 and 1
inline constexpr int k_oport_lvds_clk = 14862;      // index 0 and 1
inline constexpr int k_oport_iossm_readdatavalid_n = 14932;  // the IOSSM's slave port, as its inputs
inline constexpr int k_oport_iossm_readdata = 14933;
inline constexpr int k_oport_iossm_waitrequest = 14934;
// A reference clock's "ref0" chain outputs, then its lane outputs (as its inputs).
inline constexpr int k_oport_refclk_chain_bank = 14944;
inline constexpr int k_oport_refclk_chain_middle = 14945;
inline constexpr int k_oport_refclk_lane1_top = 14947;
inline constexpr int k_oport_refclk_lane1_bottom = 14948;
inline constexpr int k_oport_refclk_lane2_top = 14949;
inline constexpr int k_oport_refclk_lane2_bottom = 14950;
inline constexpr int k_oport_refclk_lane3_top = 14951;
inline constexpr int k_oport_refclk_lane3_bottom = 14952;
inline constexpr int k_oport_termination_top_level = 15170;  // the termination output the top-level map keeps
// A tile controller's "dllclk" and "phy_clk_phs" outputs by group (r1, r2: right; l1, l2: left).
inline constexpr int k_oport_tile_ctrl_dllclk_r1 = 15185;
inline constexpr int k_oport_tile_ctrl_dllclk_r2 = 15186;
inline constexpr int k_oport_tile_ctrl_dllclk_l1 = 15187;
inline constexpr int k_oport_tile_ctrl_dllclk_l2 = 15188;
inline constexpr int k_oport_tile_ctrl_out = 15210;
// With k_oport_tile_ctrl_out, the tile-controller outputs its top-level map follows.
inline constexpr int k_oport_tile_ctrl_out_b = 15213;
inline constexpr int k_oport_tile_ctrl_phy_clk_phs_r1 = 15219;
inline constexpr int k_oport_tile_ctrl_phy_clk_phs_r2 = 15220;
inline constexpr int k_oport_tile_ctrl_phy_clk_phs_l1 = 15221;
inline constexpr int k_oport_tile_ctrl_phy_clk_phs_l2 = 15222;
inline constexpr int k_oport_tile_ctrl_out_c = 15225;

// ---- port kinds known only as a set, in the order they are visited ---------------------------------
// The lane inputs a UFI may drive and the lane outputs that may feed a UFI.
inline constexpr int k_iports_lane_from_ufi[] = {14236, 14237, 14238, 14245, 14246, 14247, 14250, 14251};
inline constexpr int k_oports_lane_to_ufi[] = {14822, 14823, 14830, 14831, 14832, 14833, 14842};
// A lane's output usages that reach the core.
inline constexpr int k_ousages_lane_core[] = {14822, 14823, 14829, 14830, 14831, 14832, 14833, 14840, 14842};
// A tile controller has core activity when one of these inputs is driven by logic or one of
// these output usages is connected.
inline constexpr int k_iports_tile_ctrl_core[] = {k_iport_core_in_a, k_iport_core_in_c, 14513, 14515, 14516, 14517,
                                                  14542};
inline constexpr int k_ousages_tile_ctrl_core[] = {15173, 15179, 15180, 15181, 15209};
// The outputs no timing path starts from: of a periphery output FF, a DDIO output and a lane.
inline constexpr int k_oports_output_ff_untimed[] = {3, k_oport_reg_dataout};
inline constexpr int k_oports_ddio_out_untimed[] = {k_oport_ddio_dataout, 14828};
inline constexpr int k_oports_lane_untimed[] = {3, 14828};
// The inputs no timing path ends at: of a tile controller and of the two delay-chain kinds.
inline constexpr int k_iports_tile_ctrl_untimed[] = {14525, 14526, 14527, 14536, 14537, 14538, 14539};
inline constexpr int k_iports_delay_chain_untimed[] = {3622, 179};
// The IOPLL outputs the top-level map keeps when connected.
inline constexpr int k_oports_iopll_top_level[] = {k_oport_iopll_lane_fanout, 487, 4656, 14846, 14847, 14848,
                                                   14849, 14850, k_oport_pll_outclk};
// The IOPLL inputs the top-level map keeps when connected, tied off or not, on an IOPLL at
// physical implementation 601 or in the IO48 tile top.
inline constexpr int k_iports_iopll_top_level_placed[] = {14265, 3397, 3396};
// The IOPLL inputs the top-level map keeps when connected and not tied off.
inline constexpr int k_iports_iopll_top_level_driven[] = {
    607,   761,   2231,  3060, 3250, 3338, 3396, 3397, 3400, k_iport_dprio_rst_n, 14260, k_iport_iopll_core_refclk,
    14265, 14266, k_iport_iopll_core_clk, 14269, 14270, 14273, 14280};

// ---- atom attributes -------------------------------------------------------------------------------
inline constexpr int k_attr_vref_mode = 41;
inline constexpr int k_attr_iossm_calcode = 44;
// The IOSSM's memory image after its calibration code, in this order.
inline constexpr int k_attr_iossm_mem_contents_0 = 45;
inline constexpr int k_attr_iossm_mem_contents_1 = 46;
inline constexpr int k_attr_iossm_mem_contents_2 = 47;
inline constexpr int k_attr_pad_io_standard = 15;
inline constexpr int k_attr_ctle = 302;
inline constexpr int k_attr_differential_input = 309;  // of a pad
inline constexpr int k_attr_oct_block = 311;
inline constexpr int k_attr_input_rate = 313;
inline constexpr int k_attr_output_rate = 314;
inline constexpr int k_attr_oe_mode = 315;
inline constexpr int k_attr_ufi_reset_select = 435;
inline constexpr int k_attr_offset_cal = 650;
inline constexpr int k_attr_rzq = 653;
// An IOPLL's output counters C0 to C8 in use, each its own attribute.
inline constexpr int k_attr_iopll_c1_in_use = 915;
inline constexpr int k_attr_iopll_c2_in_use = 918;
inline constexpr int k_attr_iopll_c5_in_use = 919;
inline constexpr int k_attr_iopll_c0_in_use = 920;
// Either one true: the IOPLL's second "pll_so" clock is in use.
inline constexpr int k_attr_iopll_so_clk1_a = 929;
inline constexpr int k_attr_iopll_so_clk1_b = 930;
inline constexpr int k_attr_iopll_c7_in_use = 941;
inline constexpr int k_attr_iopll_c3_in_use = 942;
inline constexpr int k_attr_iopll_c8_in_use = 943;
inline constexpr int k_attr_iopll_c6_in_use = 949;
inline constexpr int k_attr_iopll_c4_in_use = 950;
inline constexpr int k_attr_iossm_image_enabled = 962;
inline constexpr int k_attr_tile_ab = 1452;
inline constexpr int k_attr_tile_c = 1453;
inline constexpr int k_attr_io48top_select = 1454;
inline constexpr int k_attr_phyclk_curr_io96_tnum = 1458;
inline constexpr int k_attr_io48_src_tile_top_btm = 1460;
inline constexpr int k_attr_phyclk_src_io96_tnum = 1463;
inline constexpr int k_attr_ufi_phy_clk_sel = 1470;
inline constexpr int k_attr_lane_tmux_release = 1482;   // 1: the write paths' tmux pins carry no register
inline constexpr int k_attr_lane_dqs_mode_a = 1503;
inline constexpr int k_attr_lane_dqs_mode_b = 1504;
inline constexpr int k_attr_lane_mode = 1505;          // read only to pick the lanes of k_lane_mode_rpi_sources
inline constexpr int k_attr_dpa_mode = 1643;
inline constexpr int k_attr_dpa_clock_select = 1646;
// The IOPLL's two reference-clock sources; feedback mode is the host's CGA_ENUM_IOPLL_FEEDBACK.
inline constexpr int k_attr_iopll_clkin_src_0 = 1649;
inline constexpr int k_attr_iopll_clkin_src_1 = 1658;
inline constexpr int k_attr_iopll_type = 1662;
inline constexpr int k_attr_refclk_low = 1665;
inline constexpr int k_attr_refclk_source = 1675;
inline constexpr int k_attr_tile_ctrl_mode = 1691;
inline constexpr int k_attr_ufi_fifo_mode = 1812;
inline constexpr int k_attr_ufi_clock_mode = 1813;  // which of a UFI FIFO's clocks it uses
inline constexpr int k_attr_ufi_direction = 1814;      // the mode tbx_ioss_ufi_mode reads

// ---- attribute values ------------------------------------------------------------------------------
inline constexpr int k_oct_block_none = 0;             // of k_attr_oct_block
inline constexpr int k_vref_mode_external = 3;         // of k_attr_vref_mode
inline constexpr int k_vref_mode_ddr4_cal = 7;         // the lane's Vref modes, each named after its setting
inline constexpr int k_vref_mode_half_nocal = 8;
inline constexpr int k_vref_mode_ddr4_nocal = 9;
inline constexpr int k_vref_mode_ddr4_cal_range2 = 10;
inline constexpr int k_dpa_mode_unused = 3;            // of k_attr_dpa_mode
inline constexpr int k_dpa_mode_tx = 0;                // of k_attr_dpa_mode: the "tx_*" registers
inline constexpr int k_dpa_mode_dpa_clocks = 1;        // of k_attr_dpa_mode: binds the DPA clocks
inline constexpr int k_dpa_clock_select_index0 = 4;    // of k_attr_dpa_clock_select: index 0 of the clocks
inline constexpr int k_iopll_clkin_src_core = 5;       // of either reference-clock source
inline constexpr int k_refclk_low_value = 0;           // of k_attr_refclk_low: the low pins ("s2_", "m2_", "s441_")
inline constexpr int k_iopll_type_four_counters = 2;   // of k_attr_iopll_type: C4 to C8 unmapped
// The feedback modes (CGA_ENUM_IOPLL_FEEDBACK) that bind the M counter at "fbclk_mcnt".
inline constexpr int k_iopll_feedback_fbclk_a = 7;
inline constexpr int k_iopll_feedback_fbclk_b = 8;
inline constexpr int k_lane_mode_rpi_sources = 8;      // of k_attr_lane_mode: RPI of unused sources too
inline constexpr int k_lane_tmux_release_on = 1;       // of k_attr_lane_tmux_release
// The DQS modes of a lane side (k_attr_lane_dqs_mode_a and _b): those up to the last mean
// something; the side is disabled in the three from k_lane_dqs_mode_disabled_first; the plain
// modes are a set.
inline constexpr int k_lane_dqs_mode_disabled_first = 12;
inline constexpr int k_lane_dqs_mode_disabled_last = 14;
inline constexpr int k_lane_dqs_mode_last = 15;
inline constexpr int k_lane_dqs_modes_plain[] = {0, 1, 4, 5, 8, 9};
inline constexpr int k_input_rate_full = 2;            // of k_attr_input_rate
inline constexpr int k_output_rate_full = 3;           // of k_attr_output_rate
inline constexpr int k_rate_half = 4;                  // of either rate
// The two output-enable modes (k_attr_oe_mode) that take the enable's data at "noe[0]".
inline constexpr int k_oe_mode_noe_data_a = 3;
inline constexpr int k_oe_mode_noe_data_b = 4;
inline constexpr int k_ufi_direction_read = 0;         // of k_attr_ufi_direction
inline constexpr int k_ufi_direction_write = 1;
inline constexpr int k_ufi_clock_mode_clk0 = 0;        // of k_attr_ufi_clock_mode: "clk0" only
inline constexpr int k_ufi_clock_mode_both = 2;        // both clocks; other values "clk1" only
// The two FIFO modes (k_attr_ufi_fifo_mode) whose clock pins are released, not bound.
inline constexpr int k_ufi_fifo_mode_released_a = 7;
inline constexpr int k_ufi_fifo_mode_released_b = 8;
inline constexpr int k_ctle_on = 2;                    // of k_attr_ctle: the HPRX CTLE is on
inline constexpr int k_tile_used = 1;                  // of k_attr_tile_ab and k_attr_tile_c
// The two values of k_attr_ufi_fifo_mode that make the block feeding the UFI a FIFO.
inline constexpr int k_ufi_fifo_mode_fifo_a = 0;
inline constexpr int k_ufi_fifo_mode_fifo_b = 4;

// ---- IO standards and supply voltages ----------------------------------------------------------
inline constexpr int k_io_standard_hprx = 122;         // its pads get the HPRX buffer settings
// VCCIO voltages of a bank, named by volts; 1 and 34 both ask for the 1.2 V IO-buffer supply.
inline constexpr int k_voltage_1p2v_other = 1;
inline constexpr int k_voltage_1p05v = 27;
inline constexpr int k_voltage_1p1v = 29;
inline constexpr int k_voltage_1p2v = 34;
inline constexpr int k_voltage_1p3v = 36;
inline constexpr int k_voltage_1p5v = 40;

// ---- register roles of IO atoms ----------------------------------------------------------------
inline constexpr int k_role_input_register = 396;
inline constexpr int k_role_output_register = 397;
inline constexpr int k_role_oe_register = 398;

// ---- basic atom types and implementations --------------------------------------------------------
inline constexpr int k_basic_type_obuf = 204;
inline constexpr int k_phys_impl_fbrpll = 601;

// ---- device traits and IO tile kinds ---------------------------------------------------------------
inline constexpr int k_trait_logical_io = 41;          // the logical-IO pair configures the device's LVDS tiles
inline constexpr int k_trait_udm_translator = 44;      // route searches order neighbours by the UDM translator
// Asked of the base device: selects the IOSSM clock select, the base-address rule, the
// parameter-table size and which bank timing settings are written.
inline constexpr int k_trait_58 = 58;
inline constexpr int k_trait_no_esram = 64;            // of the base device: no ESRAM module
inline constexpr int k_io_tile_kind_io96 = 1;          // the IO tile kind of IO96 banks

// ---- base devices ----------------------------------------------------------------------------------
// The base devices whose IO96 tile layout bankcfg knows (the MPFE relation, the tile-id maps);
// the host tells devices apart by number only.
inline constexpr int k_base_device_340 = 340;
inline constexpr int k_base_device_341 = 341;
inline constexpr int k_base_device_432 = 432;
inline constexpr int k_base_device_433 = 433;
inline constexpr int k_base_device_490 = 490;
inline constexpr int k_base_device_509 = 509;
inline constexpr int k_base_device_590 = 590;
inline constexpr int k_base_device_599 = 599;
inline constexpr int k_base_device_618 = 618;
