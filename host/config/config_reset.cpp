/*
 * Two reset depths for the configuration framework: clear_logs empties only the generic library's
 * logs, while reset_state also drops walker links, the tracer, the caches, armed failures and the
 * parameter-table state.
 */
#include "host/config/config_reset.h"

#include "host/config/ioss_param_table.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_module.h"
#include "host/config/tbx_netlist.h"
#include "host/config/tbx_route.h"

namespace host::config {

void clear_logs() { tbx_generic::clear_logs(); }

void reset_state() {
  tbx::clear_walker_links();
  tbx::clear_tracer();
  tbx::install_re_to_tree_id_cache(false);
  tbx::set_atom_cache_netlist(nullptr);
  tbx::fail_next_module_create(false);
  tbx::fail_next_hier_config(false);
  tbx_generic::reset();  // its logs too
  ioss::reset();
}

}  // namespace host::config
