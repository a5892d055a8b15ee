#pragma once
// The translator of the ZR IO96 module pairs, the six registrars of the pairs, and the
// bank-kind test of the translation passes.
#include "host/config/tbx_module.h"
#include "host/runtime/ksym.h"

class CUT_ATOM_IO;

class TBX_ZR_IO96_TRANSLATOR_MODULE : public TBX_TRANSLATOR_MODULE {
 public:
  // `kind`: the placed-block type whose atoms it groups.
  explicit TBX_ZR_IO96_TRANSLATOR_MODULE(KSYM kind);
  ~TBX_ZR_IO96_TRANSLATOR_MODULE() override;
  TBX_ZR_IO96_TRANSLATOR_MODULE(const TBX_ZR_IO96_TRANSLATOR_MODULE&) = delete;
  TBX_ZR_IO96_TRANSLATOR_MODULE& operator=(const TBX_ZR_IO96_TRANSLATOR_MODULE&) = delete;

  void group_atoms(const KTL_INT_SET_T<unsigned>* atom_ids, const TBX_NETLIST::NETLIST* netlist,
                   const DBCM_DEVICE* device, const TBX_CFG_DB* db) override;
  // Writes the bank's settings in a fixed pass order; always true (failures are internal
  // errors).
  bool translate_config(TBX_CONFIG* config, DBCM_CHIP* chip) override;

  KSYM get_kind() const { return kind; }
  const CUT_ATOM_IO* get_cut_io() const { return m_cut_io; }

 private:
  KSYM kind;
  CUT_ATOM_IO* m_cut_io = nullptr;  // owned
};

// One registrar per ZR IO96 bank kind. Each answers a module pair named after its block
// type when its device test holds, else null.
#define TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(NAME)                                         \
  class NAME : public TBX_MODULE_REGISTRAR {                                           \
   public:                                                                             \
    TBX_MODULE* create_module(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device) override; \
  };
TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(TBX_IOSS_ZR_IO96FS_REGISTRAR)
TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(TBX_IOSS_ZR_IO96FSLT_REGISTRAR)
TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(TBX_IOSS_ZR_ESRAM_REGISTRAR)
TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(TBX_IOSS_ZR_ZRCIOPIO_TOP_REGISTRAR)
TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(TBX_IOSS_ZR_IO96PLSLT_REGISTRAR)
TBX_IOSS_ZR_IO96_REGISTRAR_CLASS(TBX_IOSS_ZR_IO96ZR5FSRT_REGISTRAR)
#undef TBX_IOSS_ZR_IO96_REGISTRAR_CLASS

// The six static registrars, constructed (and so enrolled) at load in the order above and
// destroyed at unload in reverse.
void tbx_ioss_construct_zr_io96_registrars();
void tbx_ioss_destroy_zr_io96_registrars();
