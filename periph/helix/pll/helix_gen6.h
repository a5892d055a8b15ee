#pragma once
// HELIX_GEN6: the IOPLL periphery placement module of device generation 6, and the base
// of the later generations. It turns the design's IOPLL atoms and the device's IOPLL sites
// into the host's placement problem.
#include <string>
#include <vector>

#include "host/device/dev_place.h"
#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class HELIX_GEN6 : public PCC_MODULE {
 public:
  HELIX_GEN6();
  ~HELIX_GEN6() override;

  const std::string& name() const override;
  bool create_device() override;
  bool alter_device() override;
  bool cleanup_device() override;
  bool create_design() override;
  bool validate_design() override;
  bool alter_design() override;
  bool cleanup_design() override;
  bool pre_placement_legality_checks() override;
  bool modify_placement() override;
  bool restrict_rotation(const FPP_CELL* a, const FPP_CELL* b) const override;
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) override;
  bool post_process_legal_placement() override;
  bool netlist_legalize_without_design() override;

  // Added after the base's last slot.
  virtual void set_disable_oport_rotation(bool outclk_counters, bool other_output_ports);
  virtual void connect_refclk_input(CDB_ATOM_NODE* iopll, unsigned refclk_index);

  // The steps of create_device, each in a profiling bin of its own name.
  void connect_dedicated_clk_feedback_pins();
  void connect_extclk_pins();
  void create_resource_for_unblacklisted_ioplls();
  void create_iopll_locations();
  void connect_dedicated_input_pin(FPP_LOCATION* site, int port, bool refclk_pin);
  void connect_extclk_pin(FPP_LOCATION* site, int port);
  std::vector<int> get_port_re_gids(int block, int port) const;

  // The steps of create_design.
  bool create_iopll_cells();
  void connect_all_refclk_inputs(CDB_ATOM_NODE* iopll);
  void connect_extclk_outputs(CDB_ATOM_NODE* iopll);
  void connect_extclk_output(CDB_ATOM_NODE* iopll, unsigned index);
  void connect_feedback_input(CDB_ATOM_NODE* iopll, unsigned index);
  // The two halves of connect_refclk_input: the link from a pin's IO cluster with its
  // IOPLL_REFCLK_PIN requirement, and the CORE_ROUTING restriction of the input when the
  // IOPLL's enumeration attribute holds the value given (generations test different ones).
  void connect_refclk_link(CDB_ATOM_NODE* iopll, unsigned refclk_index);
  void restrict_refclk_to_core_routing(CDB_ATOM_NODE* iopll, unsigned refclk_index, int attribute,
                                       int core_routing_value);
  void restrict_disabled_oport_rotation(CDB_ATOM_NODE* iopll);
  void add_useable_iopll_requirements();

  // Netlist checks before placement, and wire LUTs on output clocks. The checks keep no
  // module state, so later generations run them one by one.
  bool netlist_read_assignments() override;
  // The driver of reference-clock input 3164[0], else of the core reference-clock input
  // 14261[0]; null when neither is driven.
  static CDB_ATOM_NODE* refclk_source_atom(const CDB_ATOM_NODE* iopll);
  // Each posts its message when it fails (the core-clock warning included) and answers
  // false.
  static bool check_refclk_driver(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* source);
  static bool check_not_own_refclk(const CDB_ATOM_NODE* iopll, const CDB_ATOM_NODE* source);
  static bool check_outputs_used(const CDB_ATOM_NODE* iopll);
  // The IOPLL's outputs that exist and are connected: output clocks 4550[0..8], 4359[0..7],
  // then lvds_clk, loaden and extclk j for j = 0, 1, then the cascade output 14863[0].
  static std::vector<CDB_ATOM_OTERM*> connected_output_terms(const CDB_ATOM_NODE* iopll);
  void insert_wireluts_on_outclks();
  void insert_wire_lut(int number, CDB_ATOM_OTERM* outclk, CDB_ATOM_ITERM* iterm);

  // The port rotators of every IOPLL site (alter_device).
  void create_port_rotators();
  void create_input_rotators();
  void create_output_rotators(int port, int width, PCC_OUTPUT_ROTATION_CALLBACK callback);
  // Keeps an input rotator a derived module built.
  void add_input_rotator(PCC_PORT_ROTATION_UTIL* rotator);
  void mark_all_extclk_nodes();

  // The steps of alter_design.
  void restrict_output_counters();
  bool add_merge_groups();
  void add_requirements_on_mergeable_cells(PCC_MERGE_ATOM_GROUPS& groups);

  // Explanations of a failed placement; each stores its message in `result` and answers
  // whether it did.
  bool is_refclk_link_failure(const FPP_FAILED_CONSTRAINT& failure) const;
  bool explain_shared_refclk(FPP_MSG_OVERRIDE& result, const FPP_FAILED_CONSTRAINT& failure) const;
  bool explain_more_plls_than_io_banks(FPP_MSG_OVERRIDE& result) const;
  // IO banks with at least one bonded IO cluster that is a dedicated refclk pin.
  int count_io_banks_with_refclk_pins() const;

  // The steps after a legal placement, which later generations call one by one. Each
  // relink answers whether it changed the netlist.
  bool relink_rotated_outputs();
  bool relink_outclk_counters(int port, int width);
  bool relink_lvds_outputs(int port, int width, bool move_outclk);
  bool rotators_on_legal_placement(bool relinked);
  bool input_rotators_done();
  bool output_rotators_done();
  bool set_zdb_feedback_inputs();
  bool merge_plls();
  // Every step before the merge (relink, rotators, zero-delay-buffer inputs), each run
  // whatever the others answered; their AND.
  bool post_placement_steps_before_merge();

  // Debug dumps of the placement problem, written only when m_dump is on.
  void dump_design(const char* stage);
  void dump_device(const char* stage);

  // What tests and later generations read.
  int num_iopll_locations() const { return m_num_iopll_locations; }
  bool dump_enabled() const { return m_dump; }
  bool verbose_debug() const { return m_verbose_debug; }
  bool disable_outclk_rotation() const { return m_disable_outclk_rotation; }
  bool disable_other_oport_rotation() const { return m_disable_other_oport_rotation; }
  bool all_ioplls_have_a2c() const { return m_all_ioplls_have_a2c; }
  int num_merge_groups() const { return m_num_merge_groups; }
  const std::vector<PCC_PORT_ROTATION_UTIL*>& input_rotators() const { return m_input_rotators; }
  const std::vector<PCC_PORT_ROTATION_UTIL*>& output_rotators() const { return m_output_rotators; }

 protected:
  FPP_SYMBOL m_type;
  FPP_SYMBOL m_io_cluster;
  FPP_SYMBOL m_iopll;
  FPP_SYMBOL m_io_tile_lock_id;
  FPP_SYMBOL m_useable_iopll;
  FPP_SYMBOL m_all_extclk;
  int m_num_iopll_locations = 0;
  int m_num_merge_groups = 0;
  std::vector<PCC_PORT_ROTATION_UTIL*> m_input_rotators;
  std::vector<PCC_PORT_ROTATION_UTIL*> m_output_rotators;
  std::vector<PCC_PORT_ROTATION_UTIL*> m_owned_objects;  // the only owner of the rotators
  bool m_dump = false;
  bool m_disable_outclk_rotation = false;
  bool m_disable_other_oport_rotation = false;
  bool m_all_ioplls_have_a2c = true;
};

// The one live HELIX_GEN6 (or derived) object; null when there is none.
extern HELIX_GEN6* s_helix_gen6;

// The frame's process-wide state back to load time (the library's reset list calls it):
// the dump counters.
void helix_gen6_reset_dump_state();
