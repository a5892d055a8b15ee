#pragma once
// HELIX_GEN8: the IOPLL periphery placement module of the device generation with IO48 and
// IO96 tiles. Its sites are IO-bank PLLs and fabric-feeding (FBR) PLLs; some design PLLs
// need a site with normal or source-synchronous feedback, or the zero-delay-buffer
// external feedback path an IO-bank site shares with its sibling FBR PLL.
#include <optional>

#include "periph/helix/pll/helix_gen7.h"

class HELIX_GEN8 : public HELIX_GEN7 {
 public:
  HELIX_GEN8();
  ~HELIX_GEN8() override;

  bool create_device() override;
  bool alter_device() override;
  bool create_design() override;
  bool alter_design() override;
  bool netlist_legalize_without_design() override;
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result) override;
  bool post_process_legal_placement() override;

  // ---- device model ----
  void create_iopll_sites();
  bool is_io48_tile_top(int site) const;
  // The site's IO96 block is the left-most one whose IOPLL output reaches the MPFE.
  bool is_mpfe_adjacent(int site) const;
  // `mpfe_io96` holds that block once found (null when there is none), so that a run over
  // every site searches the device once.
  bool is_mpfe_adjacent(int site, std::optional<const DEV_PLACE_BLOCK*>& mpfe_io96) const;
  bool output_reaches_mpfe(int block) const;

  // ---- rotation ----
  void create_refclk_rotators();
  static void on_refclk_rotation(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection);

  // ---- design model ----
  void add_pll_requirements(CDB_ATOM_NODE* iopll);
  // Posts the first capacity error that holds; true when it posted one.
  bool check_capacity();

  // ---- after placement ----
  // Three PLLs per IO bank with a bonded refclk pin; a new message in `out` when the merge
  // groups do not fit.
  bool explain_more_plls_than_io_banks(MSG_E*& out) const;
  // Writes each placed IOPLL's site number (attribute 482); false when a write failed.
  bool number_iopll_sites();

  // ---- before placement ----
  void disconnect_iopll_inputs(int port, int index);
  void promote_refclk_ibuf_fanouts();

  // What tests read.
  int num_io_bank_locations() const { return m_num_io_bank_locations; }
  int num_fabric_feeding_locations() const { return m_num_fabric_feeding_locations; }
  int num_normal_ss_feedback_locations() const { return m_num_normal_ss_feedback_locations; }

 protected:
  FPP_SYMBOL FBRPLL_LOCATION;
  FPP_SYMBOL IO48_IOPLL_LOCATION;
  FPP_SYMBOL NORMAL_SS_FEEDBACK;
  FPP_SYMBOL IO96_TOP_IOPLL_LOCATION;
  FPP_SYMBOL ZDB_EXT_FEEDBACK;
  FPP_SYMBOL ZDB_EXT_IO;
  FPP_SYMBOL ZDB_EXT_FBR;
  int m_num_io_bank_locations = 0;
  int m_num_fabric_feeding_locations = 0;
  int m_num_normal_ss_feedback_locations = 0;

 private:
  void share_zdb_feedback_with_sibling(FPP_LOCATION* site, FPP_RESOURCE* zdb);
  const DEV_PLACE_BLOCK* find_mpfe_io96() const;
};

// The one live HELIX_GEN8; null when there is none.
extern HELIX_GEN8* s_helix_gen8;
