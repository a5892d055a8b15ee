#pragma once
// Configuration framework core: module registrars, modules, and the two bases of a module
// pair (config creator and translator).
//
// Registrars enrol when they are constructed, in that order, and are never withdrawn: when
// a plug-in unloads, its registrars are only reset to the base class. The framework never
// calls a registrar that has been reset.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/device/dev.h"
#include "host/runtime/ksym.h"
#include "host/runtime/ktl.h"

class CDB_ATOM_ITERM;
class CDB_CHIP_DB_ENTRY_WRAPPER;
class DBCM_CHIP;
class DBCM_DEVICE;
class DBCM_INTENT_INSTANCE;
class TBX_CFG_DB;
class TBX_CONFIG;
class TBX_MODULE;
class TBX_PORT_MAP_DB;
namespace TBX_NETLIST {
class NETLIST;
class NODE;
}  // namespace TBX_NETLIST

class TBX_MODULE_REGISTRAR {
 public:
  TBX_MODULE_REGISTRAR();
  virtual ~TBX_MODULE_REGISTRAR();
  TBX_MODULE_REGISTRAR(const TBX_MODULE_REGISTRAR&) = delete;
  TBX_MODULE_REGISTRAR& operator=(const TBX_MODULE_REGISTRAR&) = delete;
  // The module pair for that device, or null when the module does not apply. The base
  // applies to nothing.
  virtual TBX_MODULE* create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device);
};

class TBX_CONFIG_CREATOR_MODULE {
 public:
  TBX_CONFIG_CREATOR_MODULE();
  TBX_CONFIG_CREATOR_MODULE(const TBX_CONFIG_CREATOR_MODULE& other);
  TBX_CONFIG_CREATOR_MODULE& operator=(const TBX_CONFIG_CREATOR_MODULE& other) = default;
  virtual ~TBX_CONFIG_CREATOR_MODULE();

  virtual void create_configs(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db) = 0;
  virtual void create_configs(const DBCM_INTENT_INSTANCE* instance, TBX_CFG_DB* db) = 0;
  virtual void populate_config(TBX_CONFIG* config, CDB_CHIP_DB_ENTRY_WRAPPER* wrapper,
                               const DBCM_DEVICE* device) = 0;
  // Default: no power map.
  virtual void port_map_power(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip);
  virtual void port_map_timing(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) = 0;
  virtual void port_map_top_level(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) = 0;
  virtual void rpi_map(const TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, DBCM_CHIP* chip,
                       CDB_CHIP_DB_ENTRY_WRAPPER* wrapper) = 0;
  // Default: empty records are skipped.
  virtual bool run_on_empty_blocks() const;
  // Defaults: nothing to prepare or clean up.
  virtual void initialize_serial_data(CDB_CHIP_DB_ENTRY_WRAPPER* wrapper);
  virtual void cleanup_serial_data();

  // The term's own inversion flag.
  static bool is_iterm_inverted(const TBX_NETLIST::NODE* node, const CDB_ATOM_ITERM* term);
  // Records the port's RPI bit in the chip's DBCM_RPI of the port's element.
  static void set_rpi_for_bcm_port(bool value, std::uint64_t chip_port, DBCM_CHIP* chip, bool final = false);

 protected:
  std::uint64_t m_framework_data;  // zeroed by the constructor; the framework's own
};

// The translator interface. The framework declares it and sets `owner`; the plug-in that
// provides translators defines its members (its virtual table and default bodies), in
// this slot order.
class TBX_TRANSLATOR_MODULE {
 public:
  TBX_TRANSLATOR_MODULE() = default;
  virtual ~TBX_TRANSLATOR_MODULE();
  virtual void group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids, const TBX_NETLIST::NETLIST* netlist,
                           const DBCM_DEVICE* device, const TBX_CFG_DB* db) = 0;
  virtual void reserved_hook_2();
  virtual bool translate_config(TBX_CONFIG* config, DBCM_CHIP* chip) = 0;
  virtual void reserved_hook_4();
  virtual void reserved_hook_5();
  virtual void reserved_hook_6();
  virtual void reserved_hook_7();
  virtual bool reserved_query_8();
  virtual void reserved_hook_9();
  virtual bool reserved_query_10();

  // The module that holds the translator; null until the framework sets it.
  TBX_MODULE* get_owner() const { return owner; }

 protected:
  TBX_MODULE* owner = nullptr;

 private:
  friend class TBX_MODULE;
};

class TBX_MODULE {
 public:
  // Takes ownership of both objects when it returns (and sets the translator's owner);
  // when it throws, nothing was taken.
  static TBX_MODULE* create(KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> name, TBX_CONFIG_CREATOR_MODULE* creator,
                            TBX_TRANSLATOR_MODULE* translator);
  virtual ~TBX_MODULE();
  TBX_MODULE(const TBX_MODULE&) = delete;
  TBX_MODULE& operator=(const TBX_MODULE&) = delete;

  virtual TBX_CONFIG_CREATOR_MODULE* get_config_creator() const { return m_creator.get(); }
  virtual TBX_TRANSLATOR_MODULE* get_translator() const { return m_translator; }
  KSYM get_name() const { return m_name; }

 private:
  TBX_MODULE(KSYM name, TBX_CONFIG_CREATOR_MODULE* creator, TBX_TRANSLATOR_MODULE* translator);
  KSYM m_name;
  std::unique_ptr<TBX_CONFIG_CREATOR_MODULE> m_creator;
  TBX_TRANSLATOR_MODULE* m_translator;  // owned; its type information is the plug-in's
};

namespace host::tbx {
struct enrolment {
  TBX_MODULE_REGISTRAR* registrar;
  bool reset;  // the registrar's plug-in destroyed it; it stays enrolled but is never called
};
// Every registrar ever enrolled, in enrolment order.
std::vector<enrolment> enrolments();
// The framework's first step: create_module of every live registrar in enrolment order;
// null answers are skipped.
std::vector<std::unique_ptr<TBX_MODULE>> create_modules(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device);
// Config creators constructed and not yet destroyed.
int live_config_creators();
// The next TBX_MODULE::create throws std::bad_alloc, as a failed allocation would; armed
// until it fires or the role's reset disarms it (false).
void fail_next_module_create(bool armed = true);
bool module_create_fails_next();
}  // namespace host::tbx
