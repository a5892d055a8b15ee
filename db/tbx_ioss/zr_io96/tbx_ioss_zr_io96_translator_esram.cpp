// The power modes of an embedded-SRAM bank: the whole bank down when no atom uses it, else
// each data channel by its input on the ESRAM atom.
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"

namespace {
struct esram_channel {
  int port;
  KSYM attribute;
  KSYM enabled;
  KSYM powered_down;
};

struct esram_symbols {
  KSYM zresram_bf = tbx_ioss_bcm_symbol("zresram_bf");
  KSYM bcm_true = tbx_ioss_bcm_symbol("TRUE");
  KSYM bcm_false = tbx_ioss_bcm_symbol("FALSE");
};
const esram_symbols& symbols() {
  static const esram_symbols s;
  return s;
}

// A constant tie counts as a connection; the tie's level decides the rest.
bool connected(const CDB_ATOM_ITERM* term) { return term && term->is_connected(true); }
bool tied_to_zero(const CDB_ATOM_ITERM* term) {
  return term->is_constant() && term->get_driver() == nullptr && !term->get_constant_level();
}
bool is_logical_vcc(const CDB_ATOM_ITERM* term) { return term->is_constant() && term->get_constant_level(); }
}  // namespace

// The channel and the bank take different views of a tied input: a tie to one enables its
// channel without keeping the bank up, a tie to zero keeps the bank up with its channel down.
void tbx_ioss_set_esram_power_down(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (config->get_instance_id() == -1) return;
  DBCM_INSTANCE instance = chip->get_instance(config->get_instance_id());
  const esram_symbols& sym = symbols();
  if (instance.get_type() != sym.zresram_bf) return;
  const KSYM powerdown_mode = tbx_sym::g1::bcm::powerdown_mode;
  if (config->is_empty()) {
    instance.set_symbol(powerdown_mode, sym.bcm_true);
    return;
  }
  namespace bcm = tbx_sym::g1::bcm;
  const esram_channel channels[] = {
      {k_iport_esram_ch0, bcm::powermode_dc_ch0, bcm::DC_CH0_ENABLED, bcm::POWERDOWN_CH0},
      {k_iport_esram_ch2, bcm::powermode_dc_ch2, bcm::DC_CH2_ENABLED, bcm::POWERDOWN_CH2},
      {k_iport_esram_ch4, bcm::powermode_dc_ch4, bcm::DC_CH4_ENABLED, bcm::POWERDOWN_CH4},
      {k_iport_esram_ch6, bcm::powermode_dc_ch6, bcm::DC_CH6_ENABLED, bcm::POWERDOWN_CH6},
  };
  for (unsigned atom_id : *config) {
    const auto view = tbx_ioss_atom_view(config, atom_id);
    if (view->get_basic_type() != tbx_sym::g2::basic::ESRAM) continue;
    bool in_use = false;
    for (const esram_channel& channel : channels) {
      const CDB_ATOM_ITERM* term = view->get_node()->get_input_term_by_type(DB_INPUT_PORT_TYPE{channel.port}, 0);
      const bool enabled = connected(term) && !tied_to_zero(term);
      instance.set_symbol(channel.attribute, enabled ? channel.enabled : channel.powered_down);
      if (connected(term) && !is_logical_vcc(term)) in_use = true;
    }
    instance.set_symbol(powerdown_mode, in_use ? sym.bcm_false : sym.bcm_true);
  }
}
