#pragma once
// The reference-clock module beside the gen6 PLL module on a small device of IO tiles and a
// design netlist, with the process-wide state both touch reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "host/runtime/fio.h"
#include "host/samples/io_tile_builder.h"
#include "host/samples/periph_builder.h"
#include "periph/helix/helix_host_numbers.h"
#include "periph/helix/helix_reset.h"
#include "periph/helix/pll/helix_gen6.h"
#include "periph/helix/refclk/refclk_gen6.h"
#include "support/host_fixture.h"
#include "support/scratch_folder.h"

namespace test {

class refclk_test : public host_test {
 public:
  static FPP_SYMBOL sym(const char* text) { return FPP_SYMBOL::use(text); }

 protected:
  void SetUp() override {
    host_test::SetUp();
    helix_reset_process_state();
    use_family(15);
  }
  void TearDown() override {
    pll_module.reset();
    module.reset();
    m_device.reset();
    helix_reset_process_state();
    host_test::TearDown();
  }


 public:
  void use_family(int family) {
    pll_module.reset();
    module.reset();
    tiles.clear();
    emifs.clear();
    m_device.reset();  // the old device closes before the new one opens
    m_device = std::make_unique<host::periph::device>(family);
  }
  host::periph::device& dev() { return *m_device; }
  CDB_ATOM_NETLIST& netlist() { return m_device->netlist(); }
  host::netlist_builder b() { return host::netlist_builder(netlist()); }

  std::vector<host::periph::io_tile> column(int x, int count, const std::vector<int>& refclk_pins = {0, 1}) {
    std::vector<host::periph::io_tile> made = host::periph::io_tile_builder(dev()).column("TILE", x, count, refclk_pins);
    tiles.insert(tiles.end(), made.begin(), made.end());
    return made;
  }

  // Both modules, made with the device and netlist current, given both problems.
  REFCLK_INPUT_GEN6& make_modules() {
    host::periph::make_current(dev());
    pll_module.reset();
    module.reset();
    pll_module.reset(static_cast<HELIX_GEN6*>(HELIX::create_gen6_module()));
    module.reset(static_cast<REFCLK_INPUT_GEN6*>(HELIX::create_refclk_input_gen6_module()));
    for (PCC_MODULE* m : {static_cast<PCC_MODULE*>(pll_module.get()), static_cast<PCC_MODULE*>(module.get())}) {
      m->set_device(&dev().fpp);
      m->set_design(&design);
    }
    return *module;
  }
  // The host's order: the PLL module's device model, the memory-interface module's edges,
  // then the refclk module's.
  bool create_device() {
    if (!module) make_modules();

    EXPECT_TRUE(pll_module->create_device());
    host::periph::connect_tile_controllers(dev().fpp, tiles);
    return module->create_device();
  }
  // The IO module's cells, then both modules' design models and alterations.
  bool create_and_alter_design() {
    host::periph::create_io_cells(design, netlist());
    EXPECT_TRUE(pll_module->create_design());
    if (!module->create_design()) return false;
    EXPECT_TRUE(pll_module->alter_design());
    return module->alter_design();
  }

  void setting(const std::string& key, const std::string& value) { host::cfg::set(key, value); }

 public:

  // ---- netlist ----
  CDB_ATOM_NODE* pll(const std::string& name) { return host::periph::design_builder(netlist()).iopll(name); }
  CDB_ATOM_NODE* refclk(const std::string& name) { return b().atom(name, "REFCLK_INPUT"); }
  // An input pin's buffer.
  CDB_ATOM_NODE* pin(const std::string& name) { return host::periph::design_builder(netlist()).input_pin(name).buffer; }
  static void drive(CDB_ATOM_NODE* from, int oport, CDB_ATOM_NODE* to, int iport, int oindex = 0, int iindex = 0) {
    host::netlist_builder::wire(from, oport, to, iport, oindex, iindex);
  }
  // The output a source drives a refclk input from: a buffer's data, an IOPLL's cascade.
  static int output_of(const CDB_ATOM_NODE* source) {
    if (cdb_is_io_ibuf(source)) return k_oport_buffer_data;
    return cdb_is_iopll(source) ? k_oport_cascade : 0;
  }
  // An IOPLL of a memory interface, fed on its refclk input by `source`.
  CDB_ATOM_NODE* emif_pll(const std::string& name, CDB_ATOM_NODE* source) {
    CDB_ATOM_NODE* p = pll(name);
    if (source) drive(source, output_of(source), p, k_iport_cascade);
    emifs.push_back(host::periph::add_emif(netlist(), p, name));
    return p;
  }
  std::vector<std::string> posted_ids() const {
    std::vector<std::string> out;
    for (const auto& m : host::msg::posted()) {
      std::string text = std::to_string(m.id);
      for (const auto& sub : m.subs) text += " " + std::to_string(sub.id) + ":" + sub.text;
      out.push_back(text);
    }
    return out;
  }

  FPP_DESIGN design;
  std::unique_ptr<HELIX_GEN6> pll_module;
  std::unique_ptr<REFCLK_INPUT_GEN6> module;
  std::vector<host::periph::io_tile> tiles;
  std::vector<host::periph::emif> emifs;

 private:
  std::unique_ptr<host::periph::device> m_device;
};

}  // namespace test
