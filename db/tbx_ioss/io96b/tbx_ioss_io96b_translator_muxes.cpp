// The IO96B translator's multiplexer stage: which multiplexers the generic translation
// leaves to the module, and the module's own settings of the fabric adaptor's multiplexers
// and the PHY adaptor's 2-to-1 multiplexers, derived from the inputs the routed design uses.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/tbx_ioss/io96b/tbx_ioss_io96b_translator_passes.h"
#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_settings.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "host/config/tbx_config.h"
#include "host/device/dbcm.h"
#include "host/device/udm.h"

namespace {
namespace bcm = tbx_sym::g1::bcm;

bool has_sel(const DBCM_INSTANCE& instance) {
  // True only when the instance type carries a `sel` attribute and that attribute is present.
  const DBCM_TYPE_ATTRIBUTE* sel = instance.get_type_attribute(bcm::sel);
  return sel && sel->is_present();
}

// "SEL_<name>" as the chip model knows it: looked up, never made, so a name the model lacks
// is a broken routed design rather than a setting written as nothing.
KSYM mux_value(const std::string& name, const DBCM_INSTANCE& instance) {
  const std::string text = "SEL_" + name;
  const KSYM_SCOPED_SYMBOL<BCM_NAMESPACE> value = KSYM::get(ksym_ns::BCM, text.c_str());
  // The error names both the missing value text and the instance path.
  if (value.is_null())
    LIB_INTERNAL_ERROR_FMT("unknown mux value %s for %s", text.c_str(), instance.get_path().c_str());
  return value;
}

const UDM_PORT& port_of(const UDM_ROUTING::NODE& node) {
  // Every routing node handled here must unfold to a port; a null port fails the assertion.
  const UDM_PORT* port = node.get_unfolded_inst_port()->get_port();
  LIB_ASSERT(port != nullptr);
  return *port;
}

std::string upper(std::string text) {
  // Going through `unsigned char` keeps `std::toupper` defined for negative `char` values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// `format` must hold one integer conversion for the lane number.
std::string lane_path(const char* format, int lane) { return lib::sprintf_text(format, lane); }
}  // namespace

bool tbx_ioss_io96b_sclk_wrap_has_sel(TBX_CONFIG* config, DBCM_CHIP* chip) {
  // The answer for this single clock-wrap instance gates several passes.
  return has_sel(tbx_ioss_io96b_instance_at(config, chip, std::string("x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap")));
}

bool tbx_ioss_io96b_all_adaptor_mux_filter(const DBCM_INSTANCE& instance) {
  const KSYM type = instance.get_type();
  // Accepts exactly these nine adaptor mux kinds.
  for (KSYM kind : {bcm::iofbradapt_p2c_gpio_flyby, bcm::iofbradapt_io12_c2p_wrapback_mux_w,
                    bcm::iofbradapt_p2c_mux21_4bit, bcm::iofbradapt_sclk_wrapback_w,
                    bcm::iofbradapt_coreclk_wrapback_w, bcm::iofbradapt_ssm_wrapback_mux_w,
                    bcm::iofbradapt_hmc_wrapback_mux_w, bcm::iofbradapt_phy_clk_mux, bcm::iophyadaptwr_mux2to1_2b})
    if (type == kind) return true;
  return false;
}

// The two kinds the own pass sets whatever the sel test answers.
bool tbx_ioss_io96b_routed_mux_filter(const DBCM_INSTANCE& instance) {
  const KSYM type = instance.get_type();
  return type == bcm::iofbradapt_p2c_mux21_4bit || type == bcm::iofbradapt_phy_clk_mux;
}

bool tbx_ioss_io96b_is_phy_clk_mux(const DBCM_INSTANCE& instance) {
  return instance.get_type() == bcm::iofbradapt_phy_clk_mux;
}

bool tbx_ioss_io96b_is_mux2to1(const DBCM_INSTANCE& instance) {
  return instance.get_type() == bcm::iophyadaptwr_mux2to1_2b;
}

void tbx_ioss_io96b_set_mux_sel(TBX_CONFIG* config, DBCM_CHIP* chip, TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms,
                                std::shared_ptr<const UDM_DB> design_model, const std::string& path, KSYM value) {
  const KSYM_PATH symbols = tbx_ioss_split_to_symbols(path, "/");
  DBCM_INSTANCE instance = tbx_ioss_io96b_instance_at(config, chip, symbols);
  const TBX_GENERIC::MUX_PAIR_MAP pairs =
      TBX_GENERIC::find_mux_out_to_in_pair(config, chip, symbols, atoms, std::move(design_model), "mux");
  // A mux counts as used when any of its outputs has a matching input.
  const bool used = std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.second.has_value(); });
  // Instances without `sel` are left unset. A used mux gets `value`; an unused one gets the
  // model's `SEL_UNUSED`.
  if (has_sel(instance)) instance.set_symbol(bcm::sel, used ? value : mux_value("UNUSED", instance));
}

void tbx_ioss_io96b_set_p2c_mux_sel(const TBX_GENERIC::MUX_PAIR_MAP& pairs, DBCM_INSTANCE instance) {
  std::set<std::string> udm_mux_input;
  for (const auto& [output, input] : pairs) {
    if (!input) continue;
    // Bus names are uppercased, and any name containing `I_P2C` or `I_BYPASS` is collapsed to that
    // stem; for example, `I_P2C_DATA` becomes `I_P2C`.
    std::string name = upper(port_of(*input).get_bus()->get_name());
    if (contains(name, "I_P2C")) name = "I_P2C";
    else if (contains(name, "I_BYPASS")) name = "I_BYPASS";
    udm_mux_input.insert(std::move(name));
  }
  // More than one distinct stem is an internal error. No used input gives UNUSED, and `sel` is
  // written without a presence check.
  if (!(udm_mux_input.size() <= 1)) LIB_INTERNAL_ERROR("udm_mux_input.size() <= 1");
  instance.set_symbol(bcm::sel, mux_value(udm_mux_input.empty() ? "UNUSED" : *udm_mux_input.begin(), instance));
}

void tbx_ioss_io96b_set_phy_clk_mux_sel(const TBX_GENERIC::MUX_PAIR_MAP& pairs, const KSYM_PATH& path,
                                        DBCM_INSTANCE instance) {
  // Port names are spelled with '/' between hierarchy levels and ':' before bus indices, matching
  // the literal output names looked up below.
  UDM_NAME_STYLE style;
  style.hierarchy_separator = '/';
  style.bus_separator = ':';
  std::map<std::string, std::string> inputs_of;  // output port name -> input port name
  for (const auto& [output, input] : pairs)
    if (input) inputs_of[port_of(output).get_name(style)] = port_of(*input).get_name(style);
  const auto setting_of = [&](const char* output) {
    auto it = inputs_of.find(output);
    // Only the first eight characters of the input name are kept, so inputs that differ only after
    // that compare equal.
    return it == inputs_of.end() ? std::string() : it->second.substr(0, 8);
  };
  const std::string fr = setting_of("o_phy_clk_fr");
  const std::string sync = setting_of("o_phy_clk_sync");
  const std::string core = setting_of("o_pclk_to_core");
  std::string setting;
  // The full-rate output decides, and the sync output must agree with it when both are used. Sync
  // alone decides otherwise, and neither gives UNUSED.
  if (!fr.empty()) {
    if (!sync.empty() && fr != sync) LIB_INTERNAL_ERROR("!phy_clk_setting.compare(phy_clk_sync_setting)");
    setting = fr;
  } else {
    setting = sync.empty() ? "UNUSED" : sync;
  }
  // The core clock output's input picks the MIPI or PCLK variant of the selected clock.
  const bool mipi = contains(core, "i_mipi_f");
  // Clock A or B settings write `sel_f`; only UNUSED writes `sel`. Any other setting is an
  // internal error.
  if (contains(setting, "phy_clka")) {
    instance.set_symbol(bcm::sel_f, mipi ? bcm::PHYCLKA_MIPICLK : bcm::PHYCLKA_PCLK);
  } else if (contains(setting, "phy_clkb")) {
    instance.set_symbol(bcm::sel_f, mipi ? bcm::PHYCLKB_MIPICLK : bcm::PHYCLKB_PCLK);
  } else if (contains(setting, "UNUSED")) {
    instance.set_symbol(bcm::sel, bcm::SEL_UNUSED);
  } else {
    LIB_INTERNAL_ERROR_FMT("Could not find a valid setting on mux function\n\tPath: %s\n\tType: %s",
                           tbx_ioss_io96b_join_symbol_path(path, true).c_str(), instance.get_type().cname());
  }
}

void tbx_ioss_io96b_set_mux2to1_sel(const TBX_GENERIC::MUX_PAIR_MAP& pairs, DBCM_INSTANCE instance) {
  // Bus indices used on each input bus, keyed by uppercased bus name.
  std::map<std::string, std::vector<int>> bits_of;
  for (const auto& [output, input] : pairs) {
    if (!input) continue;
    const UDM_PORT& port = port_of(*input);
    bits_of[upper(port.get_bus()->get_name())].push_back(port.get_bus_index());
  }
  std::string name = "UNUSED";
  // One bus gives its own name and none gives UNUSED. With several buses, I_DIN1 wins only if its
  // bit 1 is used; for example, I_DIN0 {0} with I_DIN1 {0, 1} gives I_DIN1, and with I_DIN1 {0}
  // gives I_DIN0.
  if (bits_of.size() == 1) {
    name = bits_of.begin()->first;
  } else if (bits_of.size() > 1) {
    auto din1 = bits_of.find("I_DIN1");
    const bool bit1 = din1 != bits_of.end() && std::count(din1->second.begin(), din1->second.end(), 1) != 0;
    name = bit1 ? "I_DIN1" : "I_DIN0";
  }
  instance.set_symbol(bcm::sel, mux_value(name, instance));
}

void tbx_ioss_io96b_translate_fabric_adaptor_muxes(TBX_CONFIG* config, DBCM_CHIP* chip,
                                                   TBX_GENERIC::ATOM_DATABASE_ACCESSOR& atoms,
                                                   std::shared_ptr<const UDM_DB> design_model) {
  // The sclk-wrap answer gates the flyby, the C2P wrapback and the 2-to-1 muxes. The other kinds
  // depend only on their setting flags.
  const bool sel = tbx_ioss_io96b_sclk_wrap_has_sel(config, chip);
  // Fixed settings go through `tbx_ioss_io96b_set_mux_sel`, so an unused mux still gets UNUSED.
  const auto set_fixed = [&](const std::string& path, KSYM value) {
    tbx_ioss_io96b_set_mux_sel(config, chip, atoms, design_model, path, value);
  };
  const auto pairs_at = [&](const KSYM_PATH& path) {
    return TBX_GENERIC::find_mux_out_to_in_pair(config, chip, path, atoms, design_model, "mux");
  };
  // The eight lanes share path formats with the lane number filled in.
  for (int lane = 0; lane < 8; ++lane) {
    if (tbx_ioss_set_iofbradapt_p2c_gpio_flyby && sel)
      set_fixed(lane_path("x0/xiofbradapt/xio12_%d/xp2c/xflyby", lane), bcm::SEL_I_C2P);
    if (tbx_ioss_set_iofbradapt_io12_c2p_wrapback_mux_w && sel)
      set_fixed(lane_path("x0/xiofbradapt/xio12_%d/xc2p/xwrapback", lane), bcm::SEL_I_MUXIN);
    // The P2C mux is set from its routed inputs whatever the sel test answers.
    if (tbx_ioss_set_iofbradapt_p2c_mux21_4bit) {
      const KSYM_PATH path = tbx_ioss_split_to_symbols(lane_path("x0/xiofbradapt/xio12_%d/xp2c/xmux/xctrl", lane), "/");
      const DBCM_INSTANCE instance = tbx_ioss_io96b_instance_at(config, chip, path);
      tbx_ioss_io96b_set_p2c_mux_sel(pairs_at(path), instance);
    }
  }
  // The central, SSM and both HMC wrapbacks depend only on their setting flags.
  if (tbx_ioss_set_iofbradapt_sclk_wrapback_w)
    set_fixed("x0/xiofbradapt/xcenter/xsclk_mux/xclk_wrap", bcm::SEL_I_MUXIN);
  if (tbx_ioss_set_iofbradapt_coreclk_wrapback_w) set_fixed("x0/xiofbradapt/xcenter/xcoreclk_wrap", bcm::SEL_I_MUXIN);
  if (tbx_ioss_set_iofbradapt_ssm_wrapback_mux_w) set_fixed("x0/xiofbradapt/xssm/xwrap", bcm::SEL_I_MUXIN);
  if (tbx_ioss_set_iofbradapt_hmc_wrapback_mux_w) {
    set_fixed("x0/xiofbradapt/xhmc_0/xwrap", bcm::SEL_I_MUXIN);
    set_fixed("x0/xiofbradapt/xhmc_1/xwrap", bcm::SEL_I_MUXIN);
  }
  // PHY clock muxes are found by kind rather than by fixed paths, and each is set from its own
  // routed pairs.
  if (tbx_ioss_set_iofbradapt_phy_clk_mux)
    for (const KSYM_PATH& path :
         TBX_GENERIC::find_mux_paths(config, chip, atoms, design_model, tbx_ioss_io96b_is_phy_clk_mux, "mux"))
      tbx_ioss_io96b_set_phy_clk_mux_sel(pairs_at(path), path, tbx_ioss_io96b_instance_at(config, chip, path));
  // The 2-to-1 muxes are likewise found by kind, but only when the sclk wrap has `sel`.
  if (tbx_ioss_set_iophyadaptwr_mux2to1_2b && sel)
    for (const KSYM_PATH& path :
         TBX_GENERIC::find_mux_paths(config, chip, atoms, design_model, tbx_ioss_io96b_is_mux2to1, "mux"))
      tbx_ioss_io96b_set_mux2to1_sel(pairs_at(path), tbx_ioss_io96b_instance_at(config, chip, path));
}
