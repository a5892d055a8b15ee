#pragma once
// A small device with its design, described in a few lines, for tests and the host
// program's samples. It ties the stand-in's services together:
//  - a catalogue part opened as the current device, whose die hands out `route()`;
//  - a placement location is a route-graph location of a placed-block type, the chip-model
//    element that is the instance there (at its coordinate), and a top-level block of its
//    own in the route graph, which the device cross-reference utility and the design
//    model's placement know the element by;
//  - atoms of `netlist()` are placed on locations;
//  - `routing()` is the routed design over the device's route graph; records see it.
//
//   host::sample_device d(101, 29, {41});
//   const int tile = d.chip_model().add(d.chip_model().root(), "io48tilelvds", "lio_0");
//   const int loc = d.location("IO_48_LVDS_TILE", tile, {1, 0});
//   d.routes().path({d.routes().out(loc, 114), d.routes().wire(), d.routes().top("IO_M1_OUT0")});
//   d.place(d.atoms().atom("ibuf", "IO_IBUF"), loc);
//   auto record = d.record(tile);          // the chip model is complete from here on
#include <initializer_list>
#include <map>
#include <memory>
#include <set>

#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/device/dygr.h"
#include "host/device/udm.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_routing.h"

namespace host {
// Route elements in a few lines: atom ports of locations, wires, named top-level BLC ports
// and the paths between them. Each kind numbers its elements from 0.
class route_builder {
 public:
  static constexpr int k_port_kind = 3;
  static constexpr int k_wire_kind = 4;
  static constexpr int k_top_level_kind = 9;

  explicit route_builder(DYGR_ROUTE_INFO& graph) : m_graph(graph) {}
  int in(int location, int port_type, int index = 0);
  int out(int location, int port_type, int index = 0);
  int wire();
  // A top-level BLC port whose second name (and second port name) is `name`: the pin it
  // stands for, in any case.
  int top(const char* name);
  // A route element of a kind whose second name and second port name are `name`.
  int element(int kind, const char* name);
  // Edges along the gids, first to last.
  void path(std::initializer_list<int> gids);

 private:
  DYGR_ROUTE_INFO& m_graph;
  int m_ports = 0;
  int m_wires = 0;
  int m_tops = 0;
  std::map<int, int> m_named;  // kind -> elements made by element()
};

class sample_device {
 public:
  sample_device(int device, int family, std::set<int> traits = {});
  // A catalogue part of its own (IO tiles, base device, ...).
  explicit sample_device(dev::part part);
  ~sample_device();
  sample_device(const sample_device&) = delete;
  sample_device& operator=(const sample_device&) = delete;

  DEV_DEVICE& device() { return *m_device; }
  DYGR_ROUTE_INFO& route() { return m_route; }
  route_builder& routes() { return m_routes; }
  // Until the chip model is first asked for.
  dbcm::device_builder& chip_model_builder();
  dbcm::device_builder& chip_model() { return chip_model_builder(); }

  // A placement location of a block of that placed-block type (namespace 12), whose
  // chip-model instance is `element` at `at`; answers the location.
  int location(const char* block_type, int element, DBCM_COORDINATE at);
  // A placement location at a coordinate where the chip model has no named instance.
  int location(const char* block_type, DBCM_COORDINATE at);
  // The route graph's top-level block of a location.
  int block_gid(int location) const;
  // The design model's placement of the location's block.
  void place_block(int location, int status, UDM_ORIENTATION orientation, bool has_transform = true);

  CDB_ATOM_NETLIST& netlist() { return m_netlist; }
  netlist_builder atoms() { return netlist_builder(m_netlist); }
  // The atom takes the location and the element kind of the location's placed-block type.
  void place(CDB_ATOM_NODE* atom, int location);
  // The atom's BLC instance path, as the generic configuration library answers it.
  void blc_path(const CDB_ATOM_NODE* atom, const char* path);

  // The chip model, built on first use, and its chip.
  const DBCM_DEVICE* model();
  DBCM_CHIP* chip();
  // The translator's view of placement, and the records' view of atoms.
  const TBX_NETLIST::NETLIST& placement() const { return m_placement; }
  TBX_NETLIST::ATOM_NETLIST_ABSTRACTION& atom_view() { return m_atom_view; }
  // The routed design (entries are added through it).
  CDB_RE_ROUTING& routing() { return m_routing; }
  // What the framework attaches to a record and its child records: the atom view and the
  // routed design.
  void attach(TBX_CONFIG& record);
  // A record of a chip-model element as a config creator makes it, attached.
  std::unique_ptr<TBX_CONFIG> record(int element);

 private:
  DEV_DEVICE* m_device;
  DYGR_ROUTE_INFO m_route;
  DYGR_DIE_INFO m_die{&m_route};
  route_builder m_routes{m_route};
  std::unique_ptr<dbcm::device_builder> m_builder = std::make_unique<dbcm::device_builder>();
  std::unique_ptr<DBCM_DEVICE> m_model;
  std::unique_ptr<DBCM_CHIP> m_chip;
  std::map<int, int> m_blocks;  // location -> top-level block gid
  CDB_ATOM_NETLIST m_netlist;
  TBX_NETLIST::NETLIST m_placement{&m_netlist, &m_route};
  TBX_NETLIST::ATOM_NETLIST_ABSTRACTION m_atom_view{&m_netlist};
  CDB_RE_ROUTING m_routing;
};

// The fixed sub-instances of an IO96 bank (below `bank` of the chip model) that the
// translator's passes write: PHY sequencers, lanes with their IO-buffer, OCT and Vref blocks,
// the configuration block, the DPRIO and duty-cycle blocks, the CPA blocks (x5), the core
// interface's FIFO pointers, clock multiplexers and UFI blocks, and the lane multiplexers.
// Blocks that follow the design's atoms (IO buffers of pads, phase-adjust blocks) are the
// design's to add.
void add_io96_translation_blocks(dbcm::device_builder& model, int bank);

// The sub-instances of an IO96B bank that the translator's multiplexer and compensation-block
// stages write, with their types: per lane (0 to 7) the fabric adaptor's flyby, C2P wrap-back
// and P2C control multiplexers, the centre's clock wraps, the SSM and HMC wraps, and the
// compensation block "x0/xiocompblock". The wrap-back and flyby types are described with the
// attribute `sel`, present in the device or not.
void add_io96b_translation_blocks(dbcm::device_builder& model, int bank, bool sel_present = true);
}  // namespace host
