#pragma once
// The gen6 IOPLL module's port rotation: the parameters that follow a rotated output
// counter, the callbacks that keep an IOPLL's parameters in step with a moved connection,
// and the counters they moved.
#include <utility>

#include "host/periphery/pcc.h"

// The parameters that follow a rotated output counter, and their count.
inline constexpr int k_helix_rotation_parameter_rows = 13;
extern const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO helix_rotation_parameters[k_helix_rotation_parameter_rows];

// The counter behind an IOPLL output (output clock i: i; lvds_clk 0/1: 0/2; loaden 0/1:
// 1/3; anything else: 0).
int helix_counter_of_oport(int port, int index);
// The counter a dll or extclk source value names, or -1.
int helix_counter_of_src_enum(int value);
// The reference-clock input a dll source value names, or -1.
int helix_refclk_of_dll_src(int value);
// The input (port kind, index) a clkin source value names, or (-1, -1).
std::pair<int, int> helix_port_of_clkin_src(int value);

// Rotation callbacks: the plain path keeps the IOPLL's parameters in step; the A2C path
// leaves that to the pin mapping.
void helix_on_input_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection);
void helix_on_input_rotation_a2c(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection);
void helix_on_output_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                              const AMM_CONNECTION& third_connection,
                              const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
                              AMM_ATOM_MOD_UTILITY& utility);
void helix_on_output_rotation_a2c(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                  const AMM_CONNECTION& third_connection,
                                  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
                                  AMM_ATOM_MOD_UTILITY& utility);

// The source-selection and counter parameters that follow a moved connection.
void helix_rotate_clkin_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                            const AMM_CONNECTION& new_connection);
void helix_rotate_dll_src_on_input(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                                   const AMM_CONNECTION& new_connection);
void helix_rotate_counter_params(CDB_ATOM_NODE* atom, const AMM_CONNECTION& old_connection,
                                 const AMM_CONNECTION& new_connection,
                                 const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows);
void helix_rotate_extclk_src(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                             const AMM_CONNECTION& new_connection);
void helix_rotate_dll_src_on_output(CDB_ATOM_NODE* iopll, int attribute, const AMM_CONNECTION& old_connection,
                                    const AMM_CONNECTION& new_connection);

// The output counters moved on each rotation path (process-wide, as the host keeps them).
const PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& helix_rotated_output_counters(bool a2c);

// The rotated counter maps back to load time (the library's reset list calls it).
void helix_gen6_reset_rotation_state();
