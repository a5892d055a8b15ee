// The members of the translator base: its virtual table lives in this library.
#include "db/tbx_ioss/tbx_ioss_translator_module.h"

TBX_TRANSLATOR_MODULE::~TBX_TRANSLATOR_MODULE() = default;
void TBX_TRANSLATOR_MODULE::reserved_hook_2() {}
void TBX_TRANSLATOR_MODULE::reserved_hook_4() {}
void TBX_TRANSLATOR_MODULE::reserved_hook_5() {}
void TBX_TRANSLATOR_MODULE::reserved_hook_6() {}
void TBX_TRANSLATOR_MODULE::reserved_hook_7() {}
bool TBX_TRANSLATOR_MODULE::reserved_query_8() { return false; }
void TBX_TRANSLATOR_MODULE::reserved_hook_9() {}
bool TBX_TRANSLATOR_MODULE::reserved_query_10() { return false; }
