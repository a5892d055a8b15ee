/*
 * Opens a catalogue part as the current device and hooks its die, route info, placement and atom
 * cache to this object. It numbers route elements per kind and gives each placement location its
 * own top-level block. The chip model is built lazily. The builder works only until model() or
 * chip() first runs; after that it is released and chip_model_builder reports an internal error.
 * So every location tied to a chip-model element must be added before the first record.
 */
#include "host/samples/sample_device.h"

#include "host/config/tbx_generic.h"
#include "host/device/dev_place.h"
#include "host/device/dsym.h"
#include "host/runtime/msg.h"

namespace host {
namespace {
// Element kind of the top-level blocks that locations add to the route graph.
constexpr int k_block_element_kind = 1;
}  // namespace

// All ports share one counter: a first in() gets index 0 and a following out() gets index 1.
int route_builder::in(int location, int port_type, int index) {
  return m_graph.add_input_port(location, port_type, index, k_port_kind, m_ports++);
}

int route_builder::out(int location, int port_type, int index) {
  return m_graph.add_output_port(location, port_type, index, k_port_kind, m_ports++);
}

int route_builder::wire() { return m_graph.add_element(k_wire_kind, m_wires++); }

// Each kind counts separately in m_named. Two element(5, ...) calls get indices 0 and 1, and the
// first call for another kind starts again at 0.
int route_builder::element(int kind, const char* name) {
  const int index = m_named[kind]++;
  const int gid = m_graph.add_element(kind, index);
  m_graph.set_element_names(kind, index, "RE", name);
  m_graph.set_element_port_names(kind, index, 0, "RE", name);
  return gid;
}

int route_builder::top(const char* name) {
  const int gid = m_graph.add_element(k_top_level_kind, m_tops);
  m_graph.set_element_names(k_top_level_kind, m_tops, "BLC_TOP", name);
  // m_tops++ passes the old value, so both name calls use the same index before it advances.
  m_graph.set_element_port_names(k_top_level_kind, m_tops++, 0, "BLC_TOP", name);
  m_graph.set_top_level_blc_port(gid);
  return gid;
}

void route_builder::path(std::initializer_list<int> gids) {
  // The loop stops one before the end, so each adjacent pair gets one edge; an empty or
  // one-element list adds none.
  for (auto it = gids.begin(); it != gids.end() && it + 1 != gids.end(); ++it) m_graph.add_edge(*it, *(it + 1));
}

sample_device::sample_device(int device, int family, std::set<int> traits)
    : sample_device(dev::part(device, family).with_traits(std::move(traits))) {}

sample_device::sample_device(dev::part part) {
  // Atom ids start over with each design: the previous design's registers must not answer.
  tbx_generic::clear_design_data();
  // The enum is read first because part is moved from on the next line.
  const DEV_DEVICE_ENUM device = part.device;
  dev::add_part(std::move(part));
  m_device = &dev::open_device(device);
  m_device->set_dygr_die_info(&m_die);
  m_routing.set_dygr_route_info(&m_route);
  m_atom_view.set_placement(&m_placement);
  // The atom cache points at this object's netlist until the destructor clears it.
  tbx::set_atom_cache_netlist(&m_netlist);
}

sample_device::~sample_device() {
  tbx::set_atom_cache_netlist(nullptr);
  // The device is closed only while it is still current, so a device opened later stays open.
  if (DMGR_UTILITY::get_current_device() == m_device) dev::close_device();
}

dbcm::device_builder& sample_device::chip_model_builder() {
  if (!m_builder)
    MSG_INTERNAL_ERROR::report("sample_device: the chip model is complete", "HOST", __FILE__, __LINE__);
  return *m_builder;
}

int sample_device::location(const char* block_type, int element, DBCM_COORDINATE at) {
  const int placed = location(block_type, at);
  // Needs the chip-model builder, so this fails once the model is built. The location's top-level
  // block becomes the instance's block gid.
  chip_model_builder().place(element, at).block_gid(element, m_blocks[placed]);
  return placed;
}

int sample_device::location(const char* block_type, DBCM_COORDINATE at) {
  const int location = m_route.add_location(KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, block_type));
  // Each location gets a fresh block element of kind 1, indexed by the location and recorded for
  // block_gid.
  m_blocks[location] = m_route.add_element(k_block_element_kind, location);
  m_placement.set_location_coordinate(location, at);
  return location;
}

void sample_device::place(CDB_ATOM_NODE* atom, int location) {
  atom->set_location_index(location);
  const boost::optional<DEV_ELEMENT_ENUM> kind =
      dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(route().get_location_block_type(location));
  // A block type without an element enum gives element kind 0.
  atom->set_element_kind(kind ? static_cast<std::uint16_t>(*kind) : 0);
}

void sample_device::blc_path(const CDB_ATOM_NODE* atom, const char* path) {
  tbx_generic::set_blc_instance_path(atom->get_id(), path);
}

int sample_device::block_gid(int location) const {
  auto it = m_blocks.find(location);
  // Locations not made by location() answer DEV_ILLEGAL_GLOBAL_ID.
  return it == m_blocks.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

void sample_device::place_block(int location, int status, UDM_ORIENTATION orientation, bool has_transform) {
  m_device->udm().legacy_api().place_info().add_block(block_gid(location), status, orientation, has_transform);
}

const DBCM_DEVICE* sample_device::model() {
  // The first call builds the model, drops the builder and makes the chip; later calls return the
  // same model.
  if (!m_model) {
    m_model = m_builder->build();
    m_builder.reset();
    m_chip = std::make_unique<DBCM_CHIP>(m_model.get());
  }
  return m_model.get();
}

DBCM_CHIP* sample_device::chip() {
  model();
  return m_chip.get();
}

void sample_device::attach(TBX_CONFIG& record) {
  record.set_netlist(&m_atom_view);
  record.set_routing(&m_routing);
  // Child records are attached recursively, so every level sees the same atom view and routing.
  for (TBX_CONFIG* child : record.children()) attach(*child);
}

std::unique_ptr<TBX_CONFIG> sample_device::record(int element) {
  // Making a record completes the chip model through model().
  auto made = tbx::make_record(model(), element);
  attach(*made);
  return made;
}
}  // namespace host
