#pragma once
// REFCLK_INPUT_GEN9 on a small device of reference-clock trees: clock pins joined by a
// buffer node, a row of reference-tree blocks chained left to right, their self outputs
// and a core route joined by a tree node, and IOPLL sites whose first reference input is
// fed through a few single steps by a node that joins the buffer node and the tree node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helix_gen9_fixture.h"
#include "host/netlist/hdb.h"
#include "periph/helix/refclk/refclk_gen9.h"
#include "support/library_reload.h"

namespace test {

// Public, so that parameter tables can build their devices with it.
class refclk_gen9_test : public helix_gen9_test {
 public:
  static constexpr int k_bottom = 0, k_top = 1, k_self = 2;
  using helix_gen9_test::dev;
  using helix_gen9_test::device;

  void TearDown() override {
    helix_gen9_test::TearDown();
    if (m_reloaded) reload_library();
  }

  // Load-time settings take effect at the next load; TearDown loads again without them.
  void load_with(const std::string& key, const std::string& value) {
    setting(key, value);
    reload_library();
    m_reloaded = true;
  }

  // ---- the device ----
  // Pins in one bank, the IO96 bank, and its row of trees (host::periph::device_builder::
  // refclk_trees).
  void tree_row(int pin_count = 6, host::periph::gen9_refclk_row_shape shape = {}) {
    host::periph::device_builder b = device();
    const int bank = b.io_bank("BANK_1");
    for (int i = 0; i < pin_count; ++i) pins.push_back(b.io_cluster_at("PIN_" + std::to_string(i), bank));
    io96 = b.io96_bank("IO96_0", 0, 0);
    const host::periph::gen9_refclk_row row = b.refclk_trees(pins, io96, shape);
    ibufs = row.ibufs;
    buffer_node = row.buffer_node;
    entry_node = row.entry_node;
    trees = row.trees;
    tree = row.tree_node;
  }
  // An IOPLL site whose first reference input is fed by a node joining `fanins`, through
  // `hops` single steps.
  int site(const std::string& name, const std::string& instance, int x, std::vector<int> fanins, int hops = 2) {
    host::periph::device_builder b = device();
    const int gid = b.gen9_iopll_site(name, instance, io96, x, 5);
    joins.push_back(b.refclk_join(gid, fanins, hops));
    return gid;
  }
  // The whole small device: six pins, four trees (two balanced), sites A and B.
  void standard_device() {
    tree_row();
    site_a = site("IOPLL_A", "XIOPLLA", 2, {buffer_node, tree});
    site_b = site("IOPLL_B", "XIOPLLB", 12, {buffer_node, tree});
  }

  REFCLK_INPUT_GEN9& make_module() { return make<REFCLK_INPUT_GEN9>(HELIX::create_refclk_input_gen9_module); }

  FPP_RR_NODE* node(int gid) { return dev().fpp.get_rr_node_by_payload(static_cast<unsigned>(gid)); }
  static std::vector<std::string> names(const std::vector<FPP_RR_NODE*>& nodes) {
    std::vector<std::string> out;
    for (const FPP_RR_NODE* n : nodes) out.push_back(n->name().text());
    return out;
  }
  static std::vector<std::string> attributes(const FPP_RR_NODE* n) {
    std::vector<std::string> out;
    for (FPP_SYMBOL a : n->attributes()) out.push_back(a.text());
    return out;
  }

  std::vector<host::periph::io_cluster> pins;
  std::vector<int> ibufs;
  std::vector<host::periph::reftree_block> trees;
  std::vector<int> joins;
  int buffer_node = DEV_ILLEGAL_GLOBAL_ID;
  int entry_node = DEV_ILLEGAL_GLOBAL_ID;
  int tree = DEV_ILLEGAL_GLOBAL_ID;
  int io96 = DEV_ILLEGAL_GLOBAL_ID;
  int site_a = DEV_ILLEGAL_GLOBAL_ID;
  int site_b = DEV_ILLEGAL_GLOBAL_ID;

 private:
  bool m_reloaded = false;
};

}  // namespace test
