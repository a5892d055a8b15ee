#pragma once
// bankcfg's symbol globals, written once at load (tbx_ioss_symbols.def lists them) and only
// read afterwards. A name that several groups intern has one global per group; the handles
// are equal.
#include "host/device/dsym.h"
#include "host/runtime/ksym.h"

// The source that defines the globals includes this with TBX_SYM_STORAGE set to constinit.
#ifndef TBX_SYM_STORAGE
#define TBX_SYM_STORAGE extern
#endif
#define TBX_SYM(group, kind, name) \
  namespace tbx_sym::group::kind { TBX_SYM_STORAGE KSYM name; }
#define TBX_SYM_NAMED(group, kind, space, name) TBX_SYM(group, kind, name)
#define TBX_SYM_AGAIN(group, kind, name)
#define TBX_SYM_IPORT(group, number) \
  namespace tbx_sym::group::iport { TBX_SYM_STORAGE KSYM_SCOPED_SYMBOL<DB_INPUT_PORT_TYPE_NAMESPACE> p##number; }
#define TBX_SYM_OPORT(group, number) \
  namespace tbx_sym::group::oport { TBX_SYM_STORAGE KSYM_SCOPED_SYMBOL<DB_OUTPUT_PORT_TYPE_NAMESPACE> p##number; }
#include "db/tbx_ioss/tbx_ioss_symbols.def"
#undef TBX_SYM
#undef TBX_SYM_NAMED
#undef TBX_SYM_AGAIN
#undef TBX_SYM_IPORT
#undef TBX_SYM_OPORT
#undef TBX_SYM_STORAGE

// Interns the globals of one group (1 to 5), in table order.
void tbx_ioss_register_symbol_group(int group);
template <int GROUP>
void tbx_ioss_register_symbol_group() {
  tbx_ioss_register_symbol_group(GROUP);
}
