#pragma once
// The port-map calls of a test as readable lines, in the order made, so a test can hold a
// handler's whole sequence against the one written out by hand.
#include <cstdint>
#include <string>
#include <vector>

#include "host/config/tbx_port_map.h"
#include "host/device/dbcm.h"
#include "host/device/dsym.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/ksym.h"
#include "host/samples/sample_device.h"

namespace test {

// One line per call:
//   "bind <atom> <register> <pin>"         a register port mapped (register binding)
//   "release <atom> <pin>"                 an unregister port without name (pin release)
//   "unbind <atom> <register> <pin>"       an unregister port that carries a name
//   "map <atom> <term> <pin>"              a term mapped; " top" follows for the top level
//   "unmap <atom> <term>", "timing_unmap <atom> <term>"
//   "cut <atom> <pin> -> <pin>"            an arc cut, from pin to pin
// A term is "in<port>[<index>]" or "out<port>[<index>]"; a pin is "<path>:<name>" with the
// element's path below `below` (for example "pio_1_2"), empty for a pin of `below` itself.
inline std::vector<std::string> map_steps(const TBX_PORT_MAP_DB& db, const DBCM_DEVICE& model,
                                          const CDB_ATOM_NETLIST& netlist, const std::string& below) {
  const auto pin = [&](std::uint64_t port) {
    std::string path = model.get_element_path(model.get_port_element(port), "/", false, false);
    if (path == below) path.clear();
    else if (path.rfind(below + "/", 0) == 0) path.erase(0, below.size() + 1);
    return path + ":" + model.get_port_name(port);
  };
  const auto atom = [&](int id) {
    const CDB_ATOM_NODE* a = netlist.find_atom(static_cast<unsigned>(id));
    return a ? a->get_name() : "#" + std::to_string(id);
  };
  const KSYM registers = KSYM::use_namespace("REGISTER");
  const KSYM unregisters = KSYM::use_namespace("UNREGISTER");
  const auto key = [&](const TBX_LOGICAL_PORT& port, std::string* kind) {
    const KSYM symbol(static_cast<std::uint32_t>(port.port_symbol));
    const KSYM space = symbol.get_namespace();
    if (space == registers || space == unregisters) {
      *kind = space == registers ? "bind" : *symbol.cname() ? "unbind" : "release";
      return atom(port.atom_id) + (*symbol.cname() ? std::string(" ") + symbol.cname() : "");
    }
    const bool input = space == ksym_ns::INPUT_PORT_TYPE;
    return atom(port.atom_id) + (input ? " in" : " out") + std::to_string(dsym_port_type_of_symbol(input, symbol)) +
           "[" + std::to_string(port.port_index) + "]";
  };
  std::vector<std::string> lines;
  for (const TBX_PORT_MAP_DB::call& c : db.calls()) {
    std::string kind = c.op;
    const std::string what = key(c.port, &kind);
    if (c.op == "map") lines.push_back(kind + " " + what + " " + pin(c.chip_port) + (c.type == 1 ? " top" : ""));
    else if (c.op == "unregister_map") lines.push_back("cut " + atom(c.port.atom_id) + " " + pin(c.chip_port) + " -> " + pin(c.to));
    else lines.push_back(c.op + " " + what);
  }
  return lines;
}

// The same for the device's bank pio_1_2, with paths below "pio_1_2/<below>".
inline std::vector<std::string> map_steps(const TBX_PORT_MAP_DB& db, host::sample_device& device,
                                          const std::string& below = "") {
  return map_steps(db, *device.model(), device.netlist(), below.empty() ? "pio_1_2" : "pio_1_2/" + below);
}

}  // namespace test
