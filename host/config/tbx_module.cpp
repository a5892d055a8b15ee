/*
 * Keeps one process-wide, mutex-guarded list of module registrars: each registrar joins it when
 * constructed and is only marked reset when destroyed. create_modules asks every unreset registrar
 * in enrolment order for a module. Config creators are counted as they are constructed or copied
 * and as they are destroyed. A test can arm a flag that makes the next TBX_MODULE::create throw. A
 * module owns its creator through a unique_ptr, deletes its translator, and sets the translator's
 * owner when built.
 */
#include "host/config/tbx_module.h"

#include <atomic>
#include <mutex>
#include <new>

#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/call_log.h"

namespace {
struct registry {
  std::mutex mutex;
  std::vector<host::tbx::enrolment> enrolments;
};
// Never destroyed: plug-ins reset their registrars while they unload, possibly at exit.
registry& store() {
  static auto& r = *new registry;
  return r;
}
std::atomic<int> g_live_creators{0};
std::atomic<bool> g_fail_next_create{false};
}  // namespace

TBX_MODULE_REGISTRAR::TBX_MODULE_REGISTRAR() {
  host::log_call("TBX_MODULE_REGISTRAR()");
  auto& r = store();
  std::lock_guard l(r.mutex);
  // Construction order is enrolment order; each new entry starts unreset.
  r.enrolments.push_back({this, false});
}

TBX_MODULE_REGISTRAR::~TBX_MODULE_REGISTRAR() {
  host::log_call("~TBX_MODULE_REGISTRAR()");
  auto& r = store();
  std::lock_guard l(r.mutex);
  for (auto& e : r.enrolments)
    if (e.registrar == this) e.reset = true;
}

TBX_MODULE* TBX_MODULE_REGISTRAR::create_module(DEV_FAMILY_ENUM, DEV_DEVICE_ENUM) { return nullptr; }

TBX_CONFIG_CREATOR_MODULE::TBX_CONFIG_CREATOR_MODULE() : m_framework_data(0) { ++g_live_creators; }
// Copies count as well, so live_config_creators equals constructions minus destructions. The
// defaulted copy assignment leaves the count alone.
TBX_CONFIG_CREATOR_MODULE::TBX_CONFIG_CREATOR_MODULE(const TBX_CONFIG_CREATOR_MODULE& other)
    : m_framework_data(other.m_framework_data) {
  ++g_live_creators;
}
TBX_CONFIG_CREATOR_MODULE::~TBX_CONFIG_CREATOR_MODULE() { --g_live_creators; }

void TBX_CONFIG_CREATOR_MODULE::port_map_power(TBX_PORT_MAP_DB*, const TBX_CONFIG*, const DBCM_CHIP*) {}
bool TBX_CONFIG_CREATOR_MODULE::run_on_empty_blocks() const { return false; }
void TBX_CONFIG_CREATOR_MODULE::initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER*) {}
void TBX_CONFIG_CREATOR_MODULE::cleanup_serial_data() {}

bool TBX_CONFIG_CREATOR_MODULE::is_iterm_inverted(const TBX_NETLIST::NODE*, const CDB_ATOM_ITERM* term) {
  return term->is_inverted();
}

void TBX_CONFIG_CREATOR_MODULE::set_rpi_for_bcm_port(bool value, std::uint64_t chip_port, DBCM_CHIP* chip,
                                                     bool final) {
  // Finds the port's element through the chip's device, then sets the bit in that element's RPI
  // record.
  chip->get_rpi(chip->get_device()->get_port_element(chip_port)).set_rpi_bit(chip_port, value, final);
}

TBX_MODULE* TBX_MODULE::create(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> name, TBX_CONFIG_CREATOR_MODULE* creator,
                               TBX_TRANSLATOR_MODULE* translator) {
  // exchange(false) disarms the flag as it fires, so only one call throws. Throwing before new
  // means neither object has been taken.
  if (g_fail_next_create.exchange(false)) throw std::bad_alloc();
  host::log_call(std::string("TBX_MODULE::create(") + name.cname() + ")");
  return new TBX_MODULE(name, creator, translator);
}

// The translator's type information lives in the plug-in that defines it, so the host
// must not ask for it (as a dynamic type check would).
__attribute__((no_sanitize("vptr")))
TBX_MODULE::TBX_MODULE(KSYM name, TBX_CONFIG_CREATOR_MODULE* creator, TBX_TRANSLATOR_MODULE* translator)
    : m_name(name), m_creator(creator), m_translator(translator) {
  if (m_translator) m_translator->owner = this;
}

__attribute__((no_sanitize("vptr"))) TBX_MODULE::~TBX_MODULE() { delete m_translator; }

namespace host::tbx {
std::vector<enrolment> enrolments() {
  auto& r = store();
  std::lock_guard l(r.mutex);
  // Returns a copy, so callers such as create_modules call registrars without holding the lock.
  return r.enrolments;
}

std::vector<std::unique_ptr<TBX_MODULE>> create_modules(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device) {
  std::vector<std::unique_ptr<TBX_MODULE>> modules;
  for (const enrolment& e : enrolments()) {
    if (e.reset) continue;
    // A null answer adds nothing; a module that is returned becomes owned by the vector.
    if (TBX_MODULE* m = e.registrar->create_module(family, device)) modules.emplace_back(m);
  }
  return modules;
}

int live_config_creators() { return g_live_creators.load(); }
void fail_next_module_create(bool armed) { g_fail_next_create = armed; }
bool module_create_fails_next() { return g_fail_next_create.load(); }
}  // namespace host::tbx
