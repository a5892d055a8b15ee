#pragma once
// The checks of the PLL atom-legality plugin, each answering true when the atom is legal.
// A design error is a posted numbered error or a failed host rule (the legality's verdict
// turns false); checking goes on with the next check.
#include <string>

#include "host/netlist/cga.h"
#include "periph/helix/helix_util_legality.h"

class CDB_ATOM_NODE;
class CUT_ATOM_LEGALITY;

// An enumeration attribute of the atom; 0 when the atom does not carry it.
int helix_enum_data(const CDB_ATOM_NODE* atom, int attribute);

// ---- parameter limits of a type-256 IOPLL ----------------------------------------------
bool helix_check_counters(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_counter(CUT_ATOM_LEGALITY* legality, int min_division, int max_division, int count_hi,
                         int count_lo, int bypass, int output_frequency, int frequency_check,
                         const std::string& name, BIG_TIME vco_frequency, CDB_ATOM_NODE* atom, bool apply_cap);
bool helix_check_frequencies(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_periph_counter_frequency(CUT_ATOM_LEGALITY* legality, int counter_selector, int enable_flag,
                                          CDB_ATOM_NODE* atom);
bool helix_check_feedback_muxes(CDB_ATOM_NODE* atom);
// The speed grade of the current part; the generic part counts as grade 1.
int helix_get_speed_grade();

// ---- reference-clock connections ------------------------------------------------------
bool helix_check_logical_pll_refclk(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_marlow_iopll_refclk(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_zirconridge_refclk_port(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_refclk_source(CDB_ATOM_NODE* atom);
bool helix_check_refclk_virtual_pin(CDB_ATOM_NODE* atom, int port);
bool helix_check_cascading_pll_driving_lvds(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);

// Whether the atom is a virtual pin: its instance name has a user virtual-IO assignment.
bool helix_is_virtual_pin(const CDB_ATOM_NODE* atom);

// ---- reference paths -------------------------------------------------------------------------
// Reference paths may cross downstream pass-throughs; nothing is expanded once the result
// holds anything.
helix_atom_list helix_expand_passthrough_fanin(CDB_ATOM_NODE* atom, const helix_atom_list& path,
                                               const helix_atom_list& result);

// A walk policy for leaves that only take atoms of kinds no expanded atom has (so only a
// path's last atom, or its start, can count): an atom whose whole fan-in was walked while
// the result stayed empty finds nothing on another path either, so it is cut while the
// result is empty. Once the result holds anything nothing is expanded any more and the walk
// goes on as the plain one, so its answer is the plain walk's.
struct helix_skip_walked_clean : helix_detail::every_simple_path {
  const helix_atom_list& result;
  helix_atom_set clean;
  bool prune(CDB_ATOM_NODE* atom) const { return result.empty() && clean.count(atom) != 0; }
  void leave(CDB_ATOM_NODE* atom) {
    if (result.empty()) clean.insert(atom);
  }
};

// ---- outputs, cascade and calibration ------------------------------------------------------
// The static form addresses ports by number (types 256 and 101), the dynamic form by symbol.
enum class helix_port_form { static_ports, dynamic_ports };

bool helix_check_outclk_fanout(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
bool helix_check_cascade_out(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom, helix_port_form form);
bool helix_check_extclk_virtual_pin(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom, int extclk_index,
                                    helix_port_form form);
bool helix_check_output_stays_in_fpga(CDB_ATOM_NODE* atom, int port, const std::string& label, int index_count);
bool helix_check_lvds_outputs(CDB_ATOM_NODE* atom, int port, int index_count);
bool helix_check_permit_cal(CDB_ATOM_NODE* atom, helix_port_form form);
bool helix_check_iopll_seq_connectivity(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom);
void helix_check_optimal_settings(CDB_ATOM_DYNAMIC* atom);

// The sequencer link's ports, resolved once at load (helix_atom_legality_load).
struct helix_seq_ports {
  int oport_lock;
  int oport_phyctrl_trainreset;
  int iport_phyctrl_pll_lock;
  int iport_phy_trainreset;
};
const helix_seq_ports& helix_legality_seq_ports();
void helix_atom_legality_load();
void helix_atom_legality_unload();
