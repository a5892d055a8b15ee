/*
 * Answers IO questions about atoms and banks from one process-wide table of facts, and walks the
 * netlist from pads to buffers through their terms. The host::cut setters fill the table, the
 * CUT_ATOM_IO and CUT_VIRTUAL_IO_UTIL queries read it under its mutex, and host::cut::reset
 * empties it. Each lookup answers -1, null or a zero voltage for a fact that was never set. The
 * live counts of both utility classes are kept in atomics that their constructors and destructors
 * move, so callers can check that every utility they created was released.
 */
#include "host/netlist/cut.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "host/device/dbcm.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"

namespace {
// Every field is read or written only while `mutex` is held, and each setter overwrites an earlier
// fact for the same key.
struct io_facts {
  std::mutex mutex;
  // Keyed by instance name and sub-bank position as an int, so the same name at two positions maps
  // to two banks.
  std::map<std::pair<std::string, int>, int> sub_banks;
  std::map<std::string, int> banks;
  std::map<int, DEV_VOLTAGE_ENUM> voltages;
  // Families listed here make create_util answer null.
  std::set<int> families_without;
  std::set<std::string> virtual_pins;
  // Each VCCIO lookup in call order, including lookups of banks without a voltage.
  std::vector<host::cut::vccio_query> queries;
};
// The table is allocated once and never deleted, so it stays usable by code that runs during
// static destruction.
io_facts& facts() {
  static auto& f = *new io_facts;
  return f;
}
std::atomic<int> g_live_io_utils{0};
std::atomic<int> g_live_dygr_dbcm_utils{0};
}  // namespace

CUT_ATOM_IO* make_cut_atom_io() { return new CUT_ATOM_IO; }

CUT_ATOM_IO::CUT_ATOM_IO() { ++g_live_io_utils; }
CUT_ATOM_IO::~CUT_ATOM_IO() { --g_live_io_utils; }

int CUT_ATOM_IO::get_sub_bank_id_from_uid(const char* intent_name, IO96_SUB_BANK_POSITION position) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  // A null name is looked up as the empty name.
  auto it = f.sub_banks.find({intent_name ? intent_name : "", static_cast<int>(position)});
  return it == f.sub_banks.end() ? -1 : it->second;
}

int CUT_ATOM_IO::get_bank_id_from_uid(const std::string& intent_name) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  auto it = f.banks.find(intent_name);
  return it == f.banks.end() ? -1 : it->second;
}

CUT_ATOM_IO* CUT_ATOM_IO::create_util(MEM_SEGMENT*, DEV_FAMILY_ENUM family, bool) {
  {
    auto& f = facts();
    std::lock_guard l(f.mutex);
    if (f.families_without.count(family)) return nullptr;
  }
  // Construction goes through the friend factory because the constructor is private; it raises the
  // live count.
  return make_cut_atom_io();
}

bool CUT_ATOM_IO::device_has_tile(int tile_kind) {
  // The query is logged before the device check, so it is noted even when there is no current
  // device.
  host::dev::note_fact_query("device_has_tile(" + std::to_string(tile_kind) + ")");
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (!device) return false;
  const auto part = host::dev::find_part(device->get_basic_info().get_device_enum());
  return part && part->io_tiles.count(tile_kind) != 0;
}

bool CUT_ATOM_IO::is_io_oe_delay_chain(const CDB_ATOM_NODE* atom) {
  return atom && atom->get_basic_type() == cdb_basic_type("OE_DELAY_CHAIN");
}

namespace {
// Reads an integer parameter of a dynamic atom, narrowed to int; a null atom, a non-dynamic atom
// or a missing parameter gives -1.
int int_parameter_or_none(const CDB_ATOM_NODE* atom, const std::string& name) {
  const CDB_ATOM_DYNAMIC* dynamic = atom ? atom->as_dynamic() : nullptr;
  const std::optional<std::int64_t> value =
      dynamic ? dynamic->get_int_param(host::atom_param_name(name.c_str())) : std::nullopt;
  return value ? static_cast<int>(*value) : -1;
}
}  // namespace

int CUT_ATOM_IO::get_rzq_id(const CDB_ATOM_NODE* buffer) { return int_parameter_or_none(buffer, "RZQ_ID"); }

int CUT_ATOM_IO::get_rzq_cycle(const CDB_ATOM_NODE* byte, int port_index, const char* direction) {
  // For example, port 2 with direction "TX" reads the parameter "RZQ_CYCLE_TX_2".
  return int_parameter_or_none(byte, std::string("RZQ_CYCLE_") + direction + "_" + std::to_string(port_index));
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_pad_from_buffer(const CDB_ATOM_NODE* buffer, int traversal) {
  if (!buffer) return nullptr;
  // Outputs are searched before inputs, so a pad the buffer feeds wins over a pad that drives it.
  for (const CDB_ATOM_OTERM* out : buffer->oterms())
    for (CDB_ATOM_ITERM* term : out->get_fanout_iterms(traversal))
      if (cdb_is_io_pad(term->get_atom())) return term->get_atom();
  for (const CDB_ATOM_ITERM* in : buffer->iterms())
    if (const CDB_ATOM_OTERM* source = in->get_source(traversal); source && cdb_is_io_pad(source->get_atom()))
      return source->get_atom();
  return nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_input_buffer(const CDB_ATOM_NODE* pad, bool& several) {
  several = false;
  CDB_ATOM_NODE* found = nullptr;
  if (!pad) return nullptr;
  for (const CDB_ATOM_OTERM* out : pad->oterms())
    for (CDB_ATOM_ITERM* term : out->get_fanout_iterms(1)) {
      // Reaching the first buffer again through another term is skipped, so only a distinct second
      // buffer sets `several`; a pad feeding buffer A twice and buffer B once answers A with
      // `several` true.
      if (!cdb_is_io_ibuf(term->get_atom()) || term->get_atom() == found) continue;
      if (found) several = true;
      else found = term->get_atom();
    }
  return found;
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_output_buffer(const CDB_ATOM_NODE* pad, bool& several) {
  several = false;
  CDB_ATOM_NODE* found = nullptr;
  if (!pad) return nullptr;
  for (const CDB_ATOM_ITERM* in : pad->iterms()) {
    // Each input has at most one source, and the traversal mode is fixed at 1 as in
    // get_input_buffer.
    const CDB_ATOM_OTERM* source = in->get_source(1);
    CDB_ATOM_NODE* buffer = source ? source->get_atom() : nullptr;
    if (!cdb_is_io_obuf(buffer) || buffer == found) continue;
    if (found) several = true;
    else found = buffer;
  }
  return found;
}

DEV_IO_STANDARD_ENUM CUT_ATOM_IO::get_atom_io_std_using_cga(const CDB_ATOM_NODE* pad) {
  int standard = 0;
  // `standard` is used only after a successful read; an absent attribute answers
  // DEV_IO_STANDARD_NONE, not 0.
  if (!cga_current_interface()->get_enum_data(pad, CGA_ENUM_IO_STANDARD, &standard)) return DEV_IO_STANDARD_NONE;
  return static_cast<DEV_IO_STANDARD_ENUM>(standard);
}

DEV_VOLTAGE_ENUM CUT_ATOM_IO::get_vccio_voltage_at_io_bank(int bank, const DEV_PACKAGE_INFO& package,
                                                          HDB_NAMESPACE* design_namespace) const {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  // The query is recorded before the lookup, so vccio_queries lists it whether or not the bank has
  // a voltage.
  f.queries.push_back({bank, package.get_name(), design_namespace});
  auto it = f.voltages.find(bank);
  // An unknown bank gives the value-initialized voltage, which is 0.
  return it == f.voltages.end() ? DEV_VOLTAGE_ENUM{} : it->second;
}

CUT_DEV_DYGR_DBCM_UTIL::CUT_DEV_DYGR_DBCM_UTIL(const DBCM_DEVICE* device) : m_device(device) {
  ++g_live_dygr_dbcm_utils;
}
CUT_DEV_DYGR_DBCM_UTIL::~CUT_DEV_DYGR_DBCM_UTIL() { --g_live_dygr_dbcm_utils; }

int CUT_DEV_DYGR_DBCM_UTIL::get_top_level_dygr_block_gid(int element) const {
  // Without a chip-model device every element maps to DEV_ILLEGAL_GLOBAL_ID.
  return m_device ? m_device->get_top_level_block_gid(element) : DEV_ILLEGAL_GLOBAL_ID;
}

std::shared_ptr<CUT_DEV_DYGR_DBCM_UTIL> cut_dev_obtain_dygr_dbcm_util(const DYGR_DIE_INFO*,
                                                                      const DBCM_DEVICE* device) {
  // The die is not used, and each call makes a new utility, raising the live count until the last
  // reference is dropped.
  return std::make_shared<CUT_DEV_DYGR_DBCM_UTIL>(device);
}

namespace host::cut {
void set_sub_bank_id(const std::string& intent_name, int position, int bank) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  f.sub_banks[{intent_name, position}] = bank;
}
void set_bank_id(const std::string& intent_name, int bank) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  f.banks[intent_name] = bank;
}
void set_vccio(int bank, DEV_VOLTAGE_ENUM voltage) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  f.voltages[bank] = voltage;
}
void set_family_without_io_facts(DEV_FAMILY_ENUM family, bool without) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  // Setting `without` to false removes the family, so create_util works for it again.
  if (without) f.families_without.insert(family);
  else f.families_without.erase(family);
}
std::vector<vccio_query> vccio_queries() {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  // A copy is returned under the lock, so the caller can read it while other threads keep
  // recording.
  return f.queries;
}
int live_io_utils() { return g_live_io_utils.load(); }
int live_dygr_dbcm_utils() { return g_live_dygr_dbcm_utils.load(); }
void add_virtual_pin(const std::string& instance_name) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  f.virtual_pins.insert(instance_name);
}
void reset() {
  // The port sizes are cleared before this table's lock is taken, so the two mutexes are never
  // held at once.
  reset_port_sizes();
  auto& f = facts();
  std::lock_guard l(f.mutex);
  f.virtual_pins.clear();
  f.sub_banks.clear();
  f.banks.clear();
  f.voltages.clear();
  f.families_without.clear();
  f.queries.clear();
}
}  // namespace host::cut

bool CUT_VIRTUAL_IO_UTIL::has_user_vio_assignment(const std::string& instance_name) {
  auto& f = facts();
  std::lock_guard l(f.mutex);
  // The instance name must match an added virtual pin exactly.
  return f.virtual_pins.count(instance_name) != 0;
}
