#pragma once
// A small design netlist for clockplace's path walks and PLL checks: atoms by kind
// (host/netlist/cdb_atom_kind.h), IOPLL ports by name or number, settings restored after the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "periph/helix/helix_host_numbers.h"
#include "support/host_fixture.h"

namespace test {

class helix_netlist_test : public host_test {
 public:
  static constexpr int k_data = 0;  // the data output of a clock buffer, register, oscillator

  static int port(const char* name) { return host::dsym::port_type(name); }

  static std::vector<std::string> names(const std::vector<CDB_ATOM_NODE*>& atoms) {
    std::vector<std::string> out;
    for (const CDB_ATOM_NODE* a : atoms) out.push_back(a ? a->get_name() : "(null)");
    return out;
  }
  static std::vector<std::string> texts(const std::vector<host::msg::posted_message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

 protected:
  void TearDown() override {
    for (const std::string& key : m_settings) host::cfg::unset(key);
    host::cfg::set_service_default(false);
    host_test::TearDown();
  }

 public:
  void setting(const std::string& key, bool on) {
    host::cfg::set(key, on ? "on" : "off");
    m_settings.push_back(key);
  }

  CDB_ATOM_NODE* pll(const std::string& name) { return b.atom(name, "IOPLL"); }
  CDB_ATOM_NODE* atom(const std::string& name, const char* kind) { return b.atom(name, kind); }
  // `from`'s data output (or the output given) into `to`'s input.
  static CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, int iport, int iindex = 0, int oport = k_data,
                               int oindex = 0) {
    return host::netlist_builder::wire(from, oport, to, iport, oindex, iindex);
  }
  // The upstream IOPLL's DB_OPORT_OUT_CLK[0] into the downstream IOPLL's cascade input.
  static void cascade(CDB_ATOM_NODE* up, CDB_ATOM_NODE* down) {
    host::netlist_builder::wire(up, port("DB_OPORT_OUT_CLK"), down, k_iport_cascade);
  }

  CDB_ATOM_NETLIST top{"top"};
  host::netlist_builder b{top};

 private:
  std::vector<std::string> m_settings;
};

}  // namespace test
