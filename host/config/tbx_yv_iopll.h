#pragma once
// The IO PLL register map library: the timing registers of a record's IOPLL atoms.
//
// Stand-in rules the modules rely on: register_map maps the registers a builder gave the
// record's IOPLL atoms (host::tbx_generic::add_register) as TBX_GENERIC::register_map does
// for the other atoms; register_unmap offers them to the rename callback the same way. Both
// note themselves in the generic library's log ("TBX_YV_IOPLL::register_map(<record>)").
#include "host/config/tbx_generic.h"

class DBCM_CHIP;
class TBX_CONFIG;
class TBX_PORT_MAP_DB;

class TBX_YV_IOPLL {
 public:
  static void register_map(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip);
  static void register_unmap(TBX_PORT_MAP_DB* db, const TBX_CONFIG* config, const DBCM_CHIP* chip,
                             TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms, TBX_GENERIC::REGISTER_RENAME rename);
};
