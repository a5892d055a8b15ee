#pragma once
// HELIX_GEN6: the IOPLL periphery placement module of device generation 6, and the base
// of the later generations. It turns the design's IOPLL atoms and the device's IOPLL sites
// into the host's placement problem.
#include <string>
#include <utility>
#include <vector>

#include "periph/helix/helix_factories.h"
#include "host/pcc.h"

class HELIX_GEN6 : public PCC_MODULE {
 public:
  HELIX_GEN6();
  ~HELIX_GEN6() override;

  const std::string& name() const override;
  bool create_device() override;
  bool cleanup_device() override;
  bool create_design() override;
  bool validate_design() override;
  bool cleanup_design() override;
  bool pre_placement_legality_checks() override;
  bool modify_placement() override;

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
  void restrict_disabled_oport_rotation(CDB_ATOM_NODE* iopll);
  void add_useable_iopll_requirements();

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

// The port symbol of an IOPLL input or output; the translator must answer for `type`.
FPP_SYMBOL helix_iport_symbol(FPP_SYMBOL type, int port, int index);
FPP_SYMBOL helix_oport_symbol(FPP_SYMBOL type, int port, int index);

// The banner of the missing refclk-buffer workaround at file:line; at most once per
// process, and only its lines that debug output for "HELIX" lets through.
void helix_print_hack_warning(const char* file, int line);

// Process-wide state of this file (dump counters, the banner's once-flag) back to load
// time, so that test order never matters.
void helix_gen6_reset_process_state();
