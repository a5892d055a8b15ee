#pragma once
// The translator of the logical-IO module pair, and its registrar.
#include "host/config/tbx_module.h"
#include "host/runtime/ksym.h"

class TBX_LOGICAL_IO_TRANSLATOR_MODULE : public TBX_TRANSLATOR_MODULE {
 public:
  void group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids, const TBX_NETLIST::NETLIST* netlist,
                   const DBCM_DEVICE* device, const TBX_CFG_DB* db) override;
  // The logical-IO blocks carry no settings of their own: nothing to write.
  bool translate_config(TBX_CONFIG* config, DBCM_CHIP* chip) override;

  // The placed-block type it handles (namespace 12); set by the registrar.
  KSYM block_type;
};

// Builds the logical-IO pair, named io48tilelvds, for devices with device trait 41.
class TBX_LOGICAL_IO_REGISTRAR : public TBX_MODULE_REGISTRAR {
 public:
  TBX_MODULE* create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device) override;
};

// The registrar's static object, constructed (and so enrolled) at load and destroyed at unload.
void tbx_ioss_construct_logical_io_registrar();
void tbx_ioss_destroy_logical_io_registrar();
