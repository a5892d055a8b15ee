#pragma once
// A HELIX_GEN6 on a small periphery device and design of the stand-in host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/netlist/a2c.h"
#include "host/netlist/hdb.h"
#include "host/periphery/pcc.h"
#include "host/runtime/cfg.h"
#include "host/samples/periph_builder.h"
#include "periph/helix/helix_reset.h"
#include "periph/helix/pll/helix_gen6.h"
#include "support/host_fixture.h"

namespace test {

class helix_gen6_test : public host_test {
 public:
  static FPP_SYMBOL sym(const char* text) { return FPP_SYMBOL::use(text); }
  static FPP_SYMBOL iport(int port, int index) { return PCC_TRANSLATOR::get().iport_symbol(port, index); }
  static FPP_SYMBOL oport(int port, int index) { return PCC_TRANSLATOR::get().oport_symbol(port, index); }

 protected:
  void SetUp() override {
    host_test::SetUp();
    use_family(15);
    helix_reset_process_state();
    PCC_TRANSLATOR::get().clear_registrations();
    host::cfg::set_service_default(false);
    host::a2c::reset();
    host::hdb::reset();
  }
  void TearDown() override {
    module.reset();
    m_device.reset();
    PCC_ENV::get().clear_modules();
    PERIPH_FLOW_ENV::get().clear();
    for (const std::string& key : m_settings) host::cfg::unset(key);
    host::cfg::set_service_default(false);
    host::a2c::reset();
    host::hdb::reset();
  }

  void setting(const std::string& key, const std::string& value) {
    host::cfg::set(key, value);
    m_settings.push_back(key);
  }

  // A new device (and empty design netlist) of the family; before anything is built.
  void use_family(int family) {
    m_device.reset();
    m_device = std::make_unique<host::periph::device>(family);
  }
  host::periph::device& dev() { return *m_device; }
  CDB_ATOM_NETLIST& netlist() { return m_device->netlist(); }
  host::periph::design_builder build() { return host::periph::design_builder(netlist()); }

  // The module, created with the device and netlist current, and given both problems.
  HELIX_GEN6& make_module() {
    host::periph::make_current(dev());
    module.reset(static_cast<HELIX_GEN6*>(HELIX::create_gen6_module()));
    module->set_device(&dev().fpp);
    module->set_design(&design);
    return *module;
  }

  // "<id> <text>" of the explanation the module leaves for a failure, or "" when none. It
  // posts nothing, and frees every message it replaces.
  std::string explained(const FPP_FAILED_CONSTRAINT& failure) {
    FPP_MSG_OVERRIDE result;
    module->user_error(failure, result);
    EXPECT_TRUE(host::msg::posted().empty());
    EXPECT_EQ(host::fpp::orphaned_override_messages(), 0);
    return result.message() ? std::to_string(result.message()->id()) + " " + result.message()->text() : "";
  }

  std::vector<std::string> debug_texts() const {
    std::vector<std::string> out;
    for (const auto& line : host::msg::debug_lines()) out.push_back(line.text);
    return out;
  }

  FPP_DESIGN design;
  std::unique_ptr<HELIX_GEN6> module;

 private:
  std::unique_ptr<host::periph::device> m_device;
  std::vector<std::string> m_settings;
};

}  // namespace test
