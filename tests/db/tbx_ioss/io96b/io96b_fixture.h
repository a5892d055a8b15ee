#pragma once
// An IO96B bank (io96_b0 of a device with IO tiles of kind 0) with one placement site, and
// the helpers the IO96B tests build their atoms, sub-instances and records with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_config_creator_module.h"
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_port_maps.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_port_map.h"
#include "host/device/dbcm.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"
#include "support/host_fixture.h"

// The creator's private state, for the tests.
struct tbx_ioss_io96b_creator_access {
  static bool serial_data_ready(const TBX_IO96B_CONFIG_CREATOR_MODULE& c) { return c.serial_data_ready; }
};

namespace test {

// A chip-model name (namespace 1).
inline KSYM bcm(const std::string& name) { return KSYM::use(ksym_ns::BCM, name.c_str()); }

class io96b : public host_test {
 public:
  static constexpr int k_device = 7010;

 protected:

  void SetUp() override {
    host_test::SetUp();
    d = std::make_unique<host::sample_device>(host::dev::part(k_device, 66).with_io_tiles({0}));
    bank = d->chip_model().add(d->chip_model().root(), "io96", "io96_b0");
    site = d->location("IO96", bank, {2, 0});
  }
  void TearDown() override {
    tbx_ioss_io96b_verbose_debug = false;
    tbx_check_power_port_maps = false;
    host_test::TearDown();
  }

  // The sub-instance at a "/"-separated path below the bank (made when absent).
  int sub(const std::string& path) { return d->chip_model().path(bank, path); }

  CDB_ATOM_NODE* atom(const std::string& name, const char* type, const char* basic, const char* blc_path,
                      int location = -1) {
    CDB_ATOM_NODE* made = d->atoms().atom(name, type, basic);
    d->place(made, location < 0 ? site : location);
    d->blc_path(made, blc_path);
    return made;
  }
  // An input driven by a core register, and an output that feeds one.
  CDB_ATOM_ITERM* driven(CDB_ATOM_NODE* a, int port, int index = 0) {
    return host::netlist_builder::wire(d->atoms().atom("drv_" + std::to_string(m_regs++), "FF"), 1, a, port, 0, index);
  }
  CDB_ATOM_OTERM* loaded(CDB_ATOM_NODE* a, int port, int index = 0) {
    host::netlist_builder::wire(a, port, d->atoms().atom("load_" + std::to_string(m_regs++), "FF"), 1, index, 0);
    return a->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, index);
  }

  std::unique_ptr<TBX_CONFIG> record_of(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
    auto record = d->record(bank);
    for (const CDB_ATOM_NODE* a : atoms) record->add_atom(a->get_id());
    return record;
  }

  // A map call in words: "<atom>.<port>[<index>] -> <instance path>:<pin> (<type>)", the
  // register ports as "<atom>.REGISTER:<name>" / "<atom>.UNREGISTER".
  std::vector<std::string> maps() const {
    std::vector<std::string> made;
    const DBCM_DEVICE* model = d->model();
    for (const auto& c : db.calls()) {
      if (c.op != "map") {
        made.push_back(c.op + " " + port_text(c.port));
        continue;
      }
      made.push_back(port_text(c.port) + " -> " + model->get_element_path(model->get_port_element(c.chip_port), "/", false, false) +
                     ":" + model->get_port_name(c.chip_port) + " (" + std::to_string(c.type) + ")");
    }
    return made;
  }
  std::string port_text(const TBX_LOGICAL_PORT& port) const {
    const CDB_ATOM_NODE* a = d->netlist().find_atom(static_cast<unsigned>(port.atom_id));
    const KSYM symbol(static_cast<std::uint32_t>(port.port_symbol));
    const std::string space = symbol.get_namespace().cname();
    const std::string name = a ? a->get_name() : std::to_string(port.atom_id);
    if (space == "REGISTER" || space == "UNREGISTER") return name + "." + space + ":" + symbol.cname();
    return name + "." + symbol.cname() + "[" + std::to_string(port.port_index) + "]";
  }

  static std::vector<std::string> debug_texts() {
    std::vector<std::string> texts;
    for (const auto& line : host::msg::debug_lines()) texts.push_back(line.text);
    return texts;
  }

  std::unique_ptr<host::sample_device> d;
  int bank = -1;
  int site = -1;
  TBX_PORT_MAP_DB db;
  TBX_IO96B_CONFIG_CREATOR_MODULE creator;
  int m_regs = 0;
};

}  // namespace test
