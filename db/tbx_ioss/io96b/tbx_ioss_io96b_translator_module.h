#pragma once
// The translator of the IO96B module pair and its registrar.
#include "host/config/tbx_module.h"

class TBX_IO96B_CONFIG_CREATOR_MODULE;

class TBX_IO96B_TRANSLATOR_MODULE : public TBX_TRANSLATOR_MODULE {
 public:
  TBX_IO96B_TRANSLATOR_MODULE() = default;
  ~TBX_IO96B_TRANSLATOR_MODULE() override;
  TBX_IO96B_TRANSLATOR_MODULE(const TBX_IO96B_TRANSLATOR_MODULE&) = delete;
  TBX_IO96B_TRANSLATOR_MODULE& operator=(const TBX_IO96B_TRANSLATOR_MODULE&) = delete;

  void group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids, const TBX_NETLIST::NETLIST* netlist,
                   const DBCM_DEVICE* device, const TBX_CFG_DB* db) override;
  // The stages that their settings leave on; the constraint stage's answer, or true when that
  // stage is off.
  bool translate_config(TBX_CONFIG* config, DBCM_CHIP* chip) override;

 private:
  // The owner module's config creator; another class (or none) is an internal error.
  TBX_IO96B_CONFIG_CREATOR_MODULE& config_creator() const;
};

// Answers the IO96B pair on devices with IO tiles of kind 0, unless its setting is off.
class TBX_IOSS_IO96B_REGISTRAR : public TBX_MODULE_REGISTRAR {
 public:
  TBX_MODULE* create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device) override;
};

// The static registrar, constructed (and so enrolled) last at load, destroyed at unload.
void tbx_ioss_construct_io96b_registrar();
void tbx_ioss_destroy_io96b_registrar();
