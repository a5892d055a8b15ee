#pragma once
// Small functions that the IO bank modules share: a device test, the rewriting of IO-buffer
// instance paths, the orientation and supply-voltage attributes of an IO96 bank, and the
// design name space (the library's only lock).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cut.h"
#include "host/runtime/design.h"
#include "host/runtime/ksym.h"
#include "host/runtime/thr.h"

class CDB_ATOM_ITERM;
class DBCM_CHIP;
class DBCM_DEVICE;
class TBX_CFG_DB;
class TBX_CONFIG;

// Created at load, destroyed at unload; held only inside tbx_ioss_design_namespace.
extern THR_MUTEX* tbx_ioss_utils_mutex;
void tbx_ioss_create_utils_mutex();
void tbx_ioss_destroy_utils_mutex();

// Device trait 58 of the current device's base device (of the device itself when it has
// none).
bool tbx_ioss_base_device_trait_58();

// The names of the configuration path of an IO buffer's instance path; empty when the
// rewritten path has fewer than two components.
std::vector<std::string> tbx_ioss_split_legacy_buffer_path(std::string path, bool receive);
void tbx_ioss_join_gpio_wrapper(std::string& path);

// X0_IS_FLIPPED_FLIPPED or X0_IS_FLIPPED_UNFLIPPED for a placed bank; empty when the bank's
// block is not placed or has no transform.
std::optional<KSYM> tbx_ioss_is_flipped(const TBX_CONFIG* config, const DBCM_CHIP* chip);
bool tbx_ioss_unplaced_transform_message();

// The open design's name space; never null.
HDB_NAMESPACE* tbx_ioss_design_namespace();

// The VCCIO attribute value of one sub-bank (0 left, 1 right) of an IO96 bank; always set.
std::optional<KSYM> tbx_ioss_vccio_symbol(const TBX_CONFIG* config, const DBCM_CHIP* chip,
                                          IO96_SUB_BANK_POSITION position);

// The chip-model instance of the record a path named below a bank (`found`, as the caller
// looked it up); the passes' paths name sub-instances every bank has, so a path that names no
// record is the internal error "descendant != nullptr: <path>".
DBCM_INSTANCE tbx_ioss_instance_of(const TBX_CONFIG* found, const DBCM_CHIP* chip, const std::string& path);

// The symbol of that name in the chip-model namespace.
KSYM tbx_ioss_bcm_symbol(const char* name);
KSYM tbx_ioss_bcm_symbol(const std::string& name);

// A term that exists and is driven (a constant tie does not count).
bool tbx_ioss_iterm_is_connected(const CDB_ATOM_ITERM* term);
// A constant tie without a driver.
bool tbx_ioss_is_tie_off(const CDB_ATOM_ITERM* term);

// Whether `pred` holds for some input term of a fan-out walk through the hierarchy; the
// walk stops at the first such term.
template <class Pred>
bool tbx_ioss_any_hier_fanout(cdb_range<CDB_ATOM_FANOUT_ITERATOR> fanout, Pred pred) {
  for (CDB_ATOM_ITERM* term : fanout)
    if (pred(term)) return true;
  return false;
}

// The record a bank config creator makes of a chip-model element of its block type (none
// for an element of another type): its UID is the element's symbol, `mark` may add
// properties, its hierarchy is the element's branch, and the database owns it under the
// element's symbol.
void tbx_ioss_create_record(const DBCM_DEVICE* device, int element, TBX_CFG_DB* db, KSYM block_type,
                            const std::function<void(TBX_CONFIG& record, KSYM name)>& mark = {});
