#pragma once
// A ZR IO96 bank (pio_1_2 of a device with IO96 tiles and base device 490) with one
// placement site, and the helpers the IO96 tests build their atoms, routes and records with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_port_map.h"
#include "host/device/dbcm.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cga.h"
#include "host/samples/io96_bank.h"
#include "host/samples/sample_device.h"
#include "support/host_fixture.h"

// The creator's private operations, for the tests.
struct tbx_ioss_zr_io96_creator_access {
  static bool is_above_used_mpfe(TBX_ZR_IO96_CONFIG_CREATOR_MODULE& c, const TBX_CONFIG* config, DBCM_CHIP* chip) {
    return c.is_above_used_mpfe(config, chip, nullptr);
  }
  static bool mpfe_usage_enabled(const TBX_ZR_IO96_CONFIG_CREATOR_MODULE& c) { return c.mpfe_usage_enabled; }
  static KSYM block_type(const TBX_ZR_IO96_CONFIG_CREATOR_MODULE& c) { return c.block_type; }
};

namespace test {

inline KSYM bcm(const char* name) { return KSYM::use(ksym_ns::BCM, name); }
inline std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline std::vector<std::string> debug_texts() {
  std::vector<std::string> texts;
  for (const auto& line : host::msg::debug_lines()) texts.push_back(line.text);
  return texts;
}

class zr_io96 : public host_test {
 protected:
  static constexpr int k_device = 4960;
  static constexpr int k_base_device = 490;

  void SetUp() override {
    host_test::SetUp();
    open(k_base_device);
  }
  void TearDown() override {
    rpi_hack_enabled = false;
    tbx_ioss_io96_verbose_debug = false;
    host_test::TearDown();
  }
  // A new device and bank with that base device (0: none).
  void open(int base_device) {
    d.reset();
    host::dev::add_part(host::dev::part(k_base_device, 52));
    auto part = host::dev::part(k_device, 52).with_io_tiles({1});
    if (base_device != 0) part.with_base(base_device);
    d = std::make_unique<host::sample_device>(part);
    bank = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_2");
    site = d->location("IO96FS_WR", bank, {1, 2});
  }

  // Chip-model elements below `parent`, one per name, each the parent of the next (those
  // that exist are reused).
  int sub(int parent, std::initializer_list<const char*> names) {
    int at = parent;
    for (const char* name : names) at = d->chip_model().path(at, name);
    return at;
  }

  CDB_ATOM_NODE* atom(const std::string& name, const char* kind, const char* blc_path = "") {
    CDB_ATOM_NODE* made = d->atoms().atom(name, kind);
    d->place(made, site);
    d->blc_path(made, blc_path);
    return made;
  }
  CDB_ATOM_NODE* core(const std::string& name) { return d->atoms().atom(name, "FF"); }
  // An input driven by a core register.
  CDB_ATOM_ITERM* driven(CDB_ATOM_NODE* a, int port, int index = 0) {
    return host::netlist_builder::wire(core("drv_" + std::to_string(m_regs++)), 1, a, port, 0, index);
  }
  // An output that feeds a core register.
  CDB_ATOM_OTERM* loaded(CDB_ATOM_NODE* a, int port, int index = 0) {
    host::netlist_builder::wire(a, port, core("load_" + std::to_string(m_regs++)), 1, index, 0);
    return a->get_output_term_by_type(DB_OUTPUT_PORT_TYPE{port}, index);
  }
  void enum_attr(CDB_ATOM_NODE* a, int attribute, int value) {
    cga_current_interface()->set_enum_data(a, attribute, value);
  }

  host::route_builder& r() { return d->routes(); }

  // The bank's whole sub-instance hierarchy (before the chip model is first asked for).
  void full_bank() { host::io96::add_bank_hierarchy(d->chip_model(), bank); }
  // A location of its own in the bank (at the bank's coordinate).
  int own_location() { return d->location("IO96FS_WR", {1, 2}); }
  CDB_ATOM_NODE* atom_at(const std::string& name, const char* kind, const std::string& blc_path, int location) {
    CDB_ATOM_NODE* made = d->atoms().atom(name, kind);
    d->place(made, location);
    d->blc_path(made, blc_path.c_str());
    return made;
  }
  // A pad with its input and output buffers, of the GPIO wrapper whose path (ending in "__")
  // is given.
  struct pad_buffers {
    CDB_ATOM_NODE* pad;
    CDB_ATOM_NODE* ibuf;
    CDB_ATOM_NODE* obuf;
  };
  pad_buffers pad_with_buffers(const std::string& wrapper) {
    const pad_buffers made{atom("pad", "IO_PAD", (wrapper + "PAD").c_str()),
                           atom("ibuf", "IO_IBUF", (wrapper + "IBUF").c_str()),
                           atom("obuf", "IO_OBUF", (wrapper + "OBUF").c_str())};
    host::netlist_builder::wire(made.pad, 1, made.ibuf, 10);
    host::netlist_builder::wire(made.obuf, 114, made.pad, 1);
    return made;
  }
  // The element at a path below the bank (built chip model).
  int element(const std::string& path) { return d->model()->get_tree().get_id("pio_1_2/" + path, false); }
  std::uint64_t pin_at(const std::string& path, const char* name) { return pin(element(path), name); }
  // The targets of a key in a map, as "<path below the bank>:<pin>".
  std::vector<std::string> targets(const TBX_LOGICAL_PORT& key, int type = 0) const {
    std::vector<std::string> out;
    const auto& entries = db.entries(TBX_PORT_MAP_TYPE_ENUM{type});
    const auto it = entries.find(key);
    if (it == entries.end()) return out;
    for (std::size_t i = 0; i < it->second.size(); ++i) {
      const std::uint64_t port = it->second.storage_to_value(i);
      std::string path = d->model()->get_element_path(d->model()->get_port_element(port), "/", false, false);
      path = path.size() > 8 ? path.substr(8) : "";  // below "pio_1_2/"
      out.push_back(path + ":" + d->model()->get_port_name(port));
    }
    return out;
  }
  static TBX_LOGICAL_PORT reg(const CDB_ATOM_NODE* a, const char* name) {
    return TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(a->get_id()), name, 0);
  }
  static TBX_LOGICAL_PORT unreg(const CDB_ATOM_NODE* a, const char* name = "") {
    return TBX_LOGICAL_PORT_FACTORY::create_unregister_port(static_cast<int>(a->get_id()), name, 0);
  }

  std::unique_ptr<TBX_CONFIG> record_of(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
    auto record = d->record(bank);
    for (const CDB_ATOM_NODE* a : atoms) record->add_atom(a->get_id());
    return record;
  }
  std::uint64_t pin(int element, const char* name) { return d->model()->get_bcm_port_id(element, bcm(name)); }
  static TBX_LOGICAL_PORT in(const CDB_ATOM_NODE* a, int port, int index = 0) {
    return {static_cast<int>(a->get_id()), static_cast<int>(dsym_port_type_symbol(true, port).get_handle()),
            static_cast<std::uint16_t>(index), 0};
  }
  static TBX_LOGICAL_PORT out(const CDB_ATOM_NODE* a, int port, int index = 0) {
    return {static_cast<int>(a->get_id()), static_cast<int>(dsym_port_type_symbol(false, port).get_handle()),
            static_cast<std::uint16_t>(index), 0};
  }

  struct call {
    std::string op;
    TBX_LOGICAL_PORT port;
    std::uint64_t target;
    int type;
    friend bool operator==(const call&, const call&) = default;
    friend std::ostream& operator<<(std::ostream& o, const call& c) {
      return o << c.op << "(" << c.port.atom_id << "," << KSYM(static_cast<std::uint32_t>(c.port.port_symbol)).cname()
               << "[" << c.port.port_index << "] -> " << c.target << ", " << c.type << ")";
    }
  };
  // The port-map calls; unmaps carry target 0 and type -1.
  std::vector<call> calls() const {
    std::vector<call> made;
    for (const auto& c : db.calls())
      made.push_back({c.op, c.port, c.op == "map" ? c.chip_port : 0, c.op == "map" ? c.type : -1});
    return made;
  }

  // The routed design leads from route element `from` straight into `to` on the top-level
  // graph; both are in the shared gid-to-tree cache, which the first call installs.
  void routed(int from, int to) {
    if (!m_routed) m_routed = host::tbx::install_re_to_tree_id_cache(true);
    CDB_RE_ROUTING& routing = d->routing();
    const int e_from = routing.add_root(dygr_mark_element_id(from));
    m_routed->add(from, e_from);
    m_routed->add(to, routing.add_child(e_from, dygr_mark_element_id(to)));
    d->route().set_edge_graph(from, to, 1);
  }
  TBX_RE_TO_TREE_ID_CACHE* m_routed = nullptr;

  std::unique_ptr<host::sample_device> d;
  int bank = -1;
  int site = -1;
  TBX_PORT_MAP_DB db;
  TBX_ZR_IO96_CONFIG_CREATOR_MODULE creator{KSYM::use(ksym_ns::BCM, "zrio96fs_wr")};
  int m_regs = 0;
};

}  // namespace test
