#pragma once
// A generation-9, logical or LCELL PLL module on a small periphery device and design of the
// stand-in host (family 29). The host's own modules are stood in for by the builders: IO
// banks, clusters and their cells, IOPLL sites with their routing nodes, IOPLL cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/periphery/cclk.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "host/samples/periph_builder.h"
#include "periph/helix/helix_reset.h"
#include "periph/helix/pll/helix_common_gen9.h"
#include "periph/helix/pll/helix_gen6.h"
#include "support/host_fixture.h"

namespace test {

class helix_gen9_test : public host_test {
 public:
  static FPP_SYMBOL sym(const char* text) { return FPP_SYMBOL::use(text); }
  // A named port kind ("DB_IPORT_REF_CLK0").
  static int port(const char* name) { return host::dsym::port_type(name); }
  static FPP_SYMBOL iport(int port, int index = 0) { return PCC_TRANSLATOR::get().iport_symbol(port, index); }
  static FPP_SYMBOL oport(int port, int index = 0) { return PCC_TRANSLATOR::get().oport_symbol(port, index); }

  static std::vector<std::string> resources(const FPP_LOCATION* location) {
    std::vector<std::string> out;
    for (const FPP_RESOURCE* r : location->resources()) out.push_back(r->text());
    return out;
  }
  static std::vector<std::string> requirements(const FPP_CELL* cell) {
    std::vector<std::string> out;
    for (const FPP_REQUIREMENT& r : cell->requirements()) out.push_back(r.text());
    return out;
  }
  static std::vector<std::string> debug_texts() {
    std::vector<std::string> out;
    for (const auto& line : host::msg::debug_lines()) out.push_back(line.text);
    return out;
  }
  static std::vector<unsigned> posted_ids() {
    std::vector<unsigned> out;
    for (const auto& m : host::msg::posted()) out.push_back(m.id);
    return out;
  }

 protected:
  void SetUp() override {
    host_test::SetUp();
    m_device = std::make_unique<host::periph::device>(29);
    PCC_TRANSLATOR::get().clear_registrations();
    host::cfg::set_service_default(false);
    CCLK_PROMOTION_RULE::clear_rules();
    PCC_ENV::get().set_require_all_modules(false);
    helix_reset_process_state();
  }
  void TearDown() override {
    module.reset();
    m_device.reset();
    PCC_ENV::get().clear_modules();
    PERIPH_FLOW_ENV::get().clear();
    for (const std::string& key : m_settings) host::cfg::unset(key);
    host::cfg::set_service_default(false);
    CCLK_PROMOTION_RULE::clear_rules();
    PCC_ENV::get().set_require_all_modules(false);
  }

  void setting(const std::string& key, const std::string& value) {
    host::cfg::set(key, value);
    m_settings.push_back(key);
  }
  void show_debug_lines() {
    host::msg::set_debug_enabled(true);
    host::msg::enable_module("HELIX", 2);
  }

  // A new device (and empty design netlist) of the family; before anything is built.
  void use_device(int family) {
    module.reset();
    m_device.reset();
    m_device = std::make_unique<host::periph::device>(family);
  }
  host::periph::device& dev() { return *m_device; }
  CDB_ATOM_NETLIST& netlist() { return m_device->netlist(); }
  host::periph::device_builder device() { return host::periph::device_builder(*m_device); }
  host::netlist_builder atoms() { return host::netlist_builder(netlist()); }

  // An IOPLL atom that uses neither external clock and does not cascade.
  CDB_ATOM_NODE* iopll(const std::string& name, CDB_ATOM_NETLIST* in = nullptr) {
    CDB_ATOM_NODE* atom = host::netlist_builder(in ? *in : netlist()).atom(name, "IOPLL");
    host::netlist_builder::enum_param(atom, "OUT_CLK_EXTERNAL_0_SOURCE", "OUT_CLK_EXTERNAL_0_SOURCE_UNUSED");
    host::netlist_builder::enum_param(atom, "OUT_CLK_EXTERNAL_1_SOURCE", "OUT_CLK_EXTERNAL_1_SOURCE_UNUSED");
    host::netlist_builder::enum_param(atom, "CASCADE_MODE", "CASCADE_MODE_STANDALONE");
    return atom;
  }
  // The driver's data output (an input buffer's 114, else 0) into the atom's input.
  static void drive(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* atom, int port, int index = 0) {
    host::netlist_builder::wire(driver, cdb_is_io_ibuf(driver) ? host::periph::k_oport_buffer_data : 0, atom, port,
                                0, index);
  }
  // The cells the host's modules make: IO clusters with their buffers, and IOPLLs.
  void create_host_cells() {
    host::periph::create_io_cells(design, netlist());
    host::periph::create_iopll_cells(design, netlist());
  }
  std::vector<std::string> link_texts() const {
    std::vector<std::string> out;
    for (const FPP_LINK* l : design.links()) out.push_back(l->text());
    return out;
  }
  FPP_CELL* cell(const CDB_ATOM_NODE* atom) const { return design.cell_with_payload(atom->get_id()); }
  FPP_LOCATION* location(int gid) const { return m_device->fpp.get_location_by_payload(static_cast<unsigned>(gid)); }

  // The module of the factory, created with the device and netlist current, given both
  // problems.
  template <class MODULE>
  MODULE& make(PCC_MODULE* (*factory)()) {
    host::periph::make_current(dev());
    module.reset(factory());
    module->set_device(&dev().fpp);
    module->set_design(&design);
    return static_cast<MODULE&>(*module);
  }

  FPP_DESIGN design;
  std::unique_ptr<PCC_MODULE> module;

 private:
  std::unique_ptr<host::periph::device> m_device;
  std::vector<std::string> m_settings;
};

}  // namespace test
