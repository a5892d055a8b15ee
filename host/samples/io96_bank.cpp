/*
 * Builds a bank's sub-instance tree by walking fixed names with device_builder::path, each step
 * starting from the element the previous step returned. The tree helper holds the builder. at
 * chains names, for_range yields decimal suffixes over inclusive ranges, and pll, gpio_register,
 * lane and tile each fill one kind of block, with tile calling lane and pll. add_bank_hierarchy
 * fills the core interface first, then both 48-pin tiles, the fabric PLL wrapper and the
 * IO-subsystem manager.
 */
#include "host/samples/io96_bank.h"

#include <initializer_list>
#include <string>

namespace host::io96 {
namespace {

class tree {
 public:
  explicit tree(dbcm::device_builder& model) : m_model(model) {}
  // Returns from itself when names is empty; otherwise returns the last element of the chain.
  int at(int from, std::initializer_list<std::string> names) {
    int element = from;
    for (const std::string& name : names) element = m_model.path(element, name);
    return element;
  }
  template <class F>
  void for_range(int first, int last, F&& f) {
    // Both ends are inclusive: for_range(0, 8) yields "0" through "8", nine names.
    for (int n = first; n <= last; ++n) f(std::to_string(n));
  }

  void pll(int block) {
    at(block, {"xfpll_ctrl"});
    at(block, {"xdprio_dps_iopll"});
    const int custom = at(block, {"xiopll_custom"});
    for (const char* part : {"xfb", "xvco_iopll", "xncnt_iopll", "xmcnt_iopll"}) at(custom, {"xiopll_core", part});
    // Nine output counters, xccnt_iopll0 to xccnt_iopll8.
    for_range(0, 8, [&](const std::string& n) { at(custom, {"xccnt_iopll" + n}); });
    at(custom, {"xclkin_sw", "xpm_pll_so"});
  }

  void gpio_register(int block) {
    for (const char* part : {"xio_gpio_ddio_in", "xio_gpio_hrate_in0", "xio_gpio_hrate_in1"})
      at(block, {"xio_gpio_ireg", part});
    for (const char* part : {"xio_gpio_ddio_out", "xio_gpio_halfrate_oreg_ereg_0", "xio_gpio_halfrate_oreg_ereg_1"})
      at(block, {"xio_gpio_oreg", part});
    for (const char* part : {"xio_gpio_halfrate_oreg_ereg", "xio_gpio_oe_reg"}) at(block, {"xio_gpio_ereg", part});
  }

  void lane(int lane) {
    at(lane, {"xio_dqs_lgc_top", "xio_dll_pnr"});
    at(lane, {"xio_dqs_lgc_top", "dqs_lgc_pnr"});
    for (const char* side : {"xdqs_x1_a", "xdqs_x1_b"}) at(lane, {"custom_wrapper", "xdqs_x2", side, "xpstamble_reg"});
    // Six x2 wrappers times two x1 halves give twelve IO register elements, each with its samplers
    // and structure.
    for_range(0, 5, [&](const std::string& x2) {
      for_range(0, 1, [&](const std::string& x1) {
        const int ioereg = at(lane, {"custom_wrapper", "xioereg_x2_" + x2, "xioereg_x1_" + x1});
        at(ioereg, {"xread_samplers"});
        at(ioereg, {"xioereg_struct"});
      });
    });
    at(lane, {"data_buffer", "iodbccmn_dbc_inst"});
    // Twelve output muxes, numbered 0 to 11.
    for_range(0, 11, [&](const std::string& n) {
      at(lane, {"data_buffer", "data_buffer_out_if_inst", "io_data_buffer_out_mux_inst_" + n});
    });
    for_range(0, 5, [&](const std::string& n) {
      // The name ends in an underscore after the number, as in "ioereg_top_3_". Each of the six
      // has two GPIO wrappers, and every wrapper's gpio_reg is filled by gpio_register.
      const int ioereg = at(lane, {"ioereg_top_" + n + "_"});
      at(ioereg, {"ioereg_pnr_x2", "write_path"});
      for_range(0, 1, [&](const std::string& m) { gpio_register(at(ioereg, {"gpio_wrapper_" + m, "gpio_reg"})); });
      at(lane, {"ioserdesdpa_" + n});
    });
  }

  void tile(int tile) {
    // Lane groups x1 to x4, each with a lane under u1_0/x0 and six IO buffers under u1_2/x0.
    for_range(1, 4, [&](const std::string& k) {
      const int x = at(tile, {"x" + k});
      lane(at(x, {"u1_0", "x0"}));
      const int buffers = at(x, {"u1_2", "x0"});
      for_range(0, 5, [&](const std::string& n) {
        const int buffer = at(buffers, {"xiobuf_x2_" + n});
        at(buffer, {"xrx_x2", "xrxinbuf_dqs"});
        at(buffer, {"xtx_x2"});
      });
      at(buffers, {"xiodigi"});
      at(buffers, {"xiovref"});
    });
    // x5 holds the tile-wide blocks: the PLL under u4_3, the CPA under u1_0 and the reference
    // clock under u4_1.
    const int x5 = at(tile, {"x5"});
    at(x5, {"u4_0", "x0"});
    at(x5, {"u4_2", "x0"});
    pll(at(x5, {"u4_3", "x0"}));
    const int cpa = at(x5, {"u1_0", "x0"});
    for (const char* divider : {"xio_pa_feedback_div_c0", "xio_pa_feedback_div_c1", "xio_pa_feedback_div_p0",
                                "xio_pa_feedback_div_p1"})
      at(cpa, {"xio_phase_adjust", divider});
    for (const char* feedback : {"xio_pa_feedback_gate_0", "xio_pa_feedback_path_0"})
      at(cpa, {"xio_phase_adjust", feedback});
    at(cpa, {"xio_phase_align_pnr"});
    const int refclk = at(x5, {"u4_1", "x0"});
    at(refclk, {"xio_refclk_mux"});
    // Three reference-clock inputs, numbered 1 to 3.
    for_range(1, 3, [&](const std::string& n) { at(refclk, {"xio_ref_clk" + n, "xio_ref_clk_base"}); });
  }

 private:
  dbcm::device_builder& m_model;
};

}  // namespace

void add_bank_hierarchy(dbcm::device_builder& model, int bank) {
  tree t(model);
  const int intf = t.at(bank, {"x0", "zrio96core_intf_fs_inst"});
  // Two FIFO pointers times four clock muxes give eight mux paths.
  for (const char* fifo : {"fifo_ptr_p0", "fifo_ptr_p1"})
    for (const char* mux : {"xclkmux_pll_coreclkin", "xclkmux_pll_fbclk_in", "xclkmux_core_pwy_clk", "xclkmux_fbrpll_clk"})
      t.at(intf, {fifo, "xclkmux_tile", mux});
  t.at(intf, {"xclkmux_slave0_clk"});
  // With i from 0 to 9, j from 0 to 11 and k from 0 to 8, there are 10 × 12 × 9 = 1080 UFI pairs,
  // each with four FIFOs, so 4320 FIFO paths.
  t.for_range(0, 9, [&](const std::string& i) {
    t.for_range(0, 11, [&](const std::string& j) {
      t.for_range(0, 8, [&](const std::string& k) {
        const int pair = t.at(intf, {"intf_lab4_" + i, "xufi_18bits_" + j, "xufi_2bits_" + k});
        for (const char* fifo : {"xufi_write_0", "xufi_read_0", "xufi_write_1", "xufi_read_1"}) t.at(pair, {fifo});
      });
    });
  });
  const int core = t.at(bank, {"x0", "zrio96_core_inst"});
  // Both tiles get the same structure, including their own PLL.
  for (const char* tile : {"zrio48tile_bot", "zrio48tile_top"}) t.tile(t.at(core, {tile}));
  t.pll(t.at(core, {"zrfbrpllwrap_top_inst"}));
  t.at(core, {"iossm_inst"});
}

}  // namespace host::io96
