/*
 * Register map and unmap for IOPLL records. Each logs a call naming the record, then passes to the
 * generic library's register helpers with the final flag set to true.
 */
#include "host/config/tbx_yv_iopll.h"

#include <string>

#include "host/config/tbx_config.h"

void TBX_YV_IOPLL::register_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip) {
  host::tbx_generic::note_call(std::string("TBX_YV_IOPLL::register_map(") + config->get_name().cname() + ")");
  host::tbx_generic::map_registers(db, config, chip, true);
}

// The chip and the atom accessor are unused here; only the rename callback is passed on.
void TBX_YV_IOPLL::register_unmap(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP*,
                                  TBX_GENERIC::ATOM_DATABASE_ACCESSOR&, TBX_GENERIC::REGISTER_RENAME rename) {
  host::tbx_generic::note_call(std::string("TBX_YV_IOPLL::register_unmap(") + config->get_name().cname() + ")");
  host::tbx_generic::unmap_registers(db, config, rename, true);
}
