#pragma once
// REFCLK_INPUT_GEN9: the periphery module of the generation-9 reference-clock trees. A
// reference clock may reach an IOPLL through reference-tree blocks that stand in rows
// between the clock input buffers, the core and the IOPLLs. Before placement the module
// tells the placer which tree nodes each IOPLL's reference clock may use; after placement
// it puts a reference-tree atom at every tree location a chosen route crosses and chains
// them.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/periphery/pcc.h"
#include "periph/helix/helix_factories.h"

class CDB_ATOM_DYNAMIC;
class CDB_ATOM_NODE;

// One reference-tree location.
struct REFTREE_INST {
  FPP_RR_NODE* central_node = nullptr;
  FPP_LOCATION* location = nullptr;
  std::uint32_t input_gids[3] = {0, 0, 0};  // bottom, top, self
  CDB_ATOM_NODE* atom = nullptr;             // placed here after placement
  std::shared_ptr<REFTREE_INST> prev;
  std::shared_ptr<REFTREE_INST> next;
  int source = 0;  // fed by the route's own source rather than another tree atom
};

class REFCLK_INPUT_GEN9 : public PCC_MODULE {
 public:
  using inst_ptr = std::shared_ptr<REFTREE_INST>;

  REFCLK_INPUT_GEN9();
  ~REFCLK_INPUT_GEN9() override;

  const std::string& name() const override;
  bool create_device() override;
  bool create_design() override;
  bool post_process_legal_placement() override;

  // What tests and reports read.
  const std::vector<inst_ptr>& instances() const { return m_reftree_insts; }
  const std::unordered_map<std::uint32_t, inst_ptr>& reftree_inputs() const { return m_reftree_inputs; }
  const std::vector<std::pair<CDB_ATOM_NODE*, inst_ptr>>& inserted_atoms() const { return m_inserted_atoms; }
  bool post_placement_done() const { return m_post_placement_done; }
  // "ABSOLUTE_REFTREE_LOC_X<x>_Y<y>_Z<z>" of a location's block coordinates.
  std::string location_resource_name(const FPP_LOCATION* location) const;

 private:
  enum class reftree_mode { direct, balanced, not_balanced, none };
  struct xyz {
    int x = 0;
    int y = 0;
    int z = 0;
  };

  // create_device's steps.
  void release_instances();
  void mark_buffer_nodes();
  FPP_RR_NODE* find_buffer_node(FPP_RR_NODE* refclk0) const;
  FPP_RR_NODE* choose_buffer_node(const FPP_RR_NODE_LIST& fanins) const;
  void create_reftree_locations();
  FPP_RR_NODE* port_node(const FPP_LOCATION* location, FPP_SYMBOL port) const;
  void link_reftree_chains();
  xyz coordinates(const FPP_LOCATION* location) const;

  // create_design's two variants.
  void restrict_by_design();
  void restrict_after_insertion();
  reftree_mode mode_of(const CDB_ATOM_NODE* iopll) const;
  void restrict(FPP_CELL* cell, FPP_SYMBOL port, std::initializer_list<FPP_SYMBOL> targets) const;

  // post_process_legal_placement's insertion pass.
  void insert_reftree_atoms();
  bool is_selected(const FPP_LINK* link) const;
  void insert_along_route(CDB_ATOM_NODE* src_atom, CDB_ATOM_NODE* dst_atom, const std::vector<FPP_RR_NODE*>& path);
  int route_port_kind(const FPP_RR_NODE* node, bool input) const;
  void set_chain_parameters();
  bool connected(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;

  std::vector<CDB_ATOM_NODE*> iopll_atoms() const;
  std::vector<CDB_ATOM_NODE*> reftree_atoms() const;
  bool is_reftree_atom(const CDB_ATOM_NODE* atom) const;
  CDB_ATOM_DYNAMIC* dynamic_atom(CDB_ATOM_NODE* atom) const;

  std::uint16_t m_reftree_element = 0;
  std::uint16_t m_reftree_basic_type = 0;

  std::uint32_t m_iport_btm_clk_bidir_in = 0;
  std::uint32_t m_iport_tp_clk_bidir_in = 0;
  std::uint32_t m_iport_self_clk_in = 0;
  std::uint32_t m_iport_ref_clk0 = 0;
  std::uint32_t m_iport_ref_clk1 = 0;
  std::uint32_t m_oport_btm_clk_bidir_out = 0;
  std::uint32_t m_oport_tp_clk_bidir_out = 0;
  std::uint32_t m_oport_self_clk_out = 0;

  FPP_SYMBOL m_reftree_not_bal;
  FPP_SYMBOL m_reftree_bal;
  FPP_SYMBOL m_reftree_buffer;
  FPP_SYMBOL m_reftree_in[3];   // bottom, top, self
  FPP_SYMBOL m_reftree_out[3];  // bottom, top, self
  FPP_SYMBOL m_iopll_ref_clk0;
  FPP_SYMBOL m_iopll_ref_clk1;

  std::uint16_t m_reftree_input_element = 0;
  std::uint16_t m_reftree_output_element = 0;
  std::uint16_t m_iopll_element = 0;
  std::uint16_t m_io96_re_element = 0;

  std::vector<inst_ptr> m_reftree_insts;
  std::unordered_map<std::uint32_t, inst_ptr> m_reftree_inputs;
  std::vector<std::pair<CDB_ATOM_NODE*, inst_ptr>> m_inserted_atoms;
  bool m_post_placement_done = false;

  // Atom parameter names and values the insertion writes.
  KSYM m_mode;
  KSYM m_width;
  KSYM m_source;
  KSYM m_index;
  KSYM m_mode_direct;
  KSYM m_mode_balanced;
};

// Settings of the module read once at load.
void refclk_gen9_read_load_time_settings();
bool refclk_gen9_sharing_enabled();
bool refclk_gen9_reftree_debug();
