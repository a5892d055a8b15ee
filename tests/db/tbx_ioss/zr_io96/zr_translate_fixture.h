#pragma once
// A ZR IO96 bank with the blocks the translator writes and a module pair that owns the
// translator, and the helpers the translation tests read the chip model with.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_ufi_reset.h"
#include "host/netlist/cut.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "zr_io96_fixture.h"

namespace test::zr_translation {

// Attributes and ports of the host's atoms.
enum : int {
  k_iossm_image_enabled = k_attr_iossm_image_enabled,
  k_io48top_select = k_attr_io48top_select,
  k_curr_tnum = k_attr_phyclk_curr_io96_tnum,
  k_src_top_btm = k_attr_io48_src_tile_top_btm,
  k_src_tnum = k_attr_phyclk_src_io96_tnum,
  k_ufi_phy_clk_sel = k_attr_ufi_phy_clk_sel,
  k_ufi_reset_select = k_attr_ufi_reset_select,
  k_tile_ctrl_mode = k_attr_tile_ctrl_mode,
  k_ufi_mode = k_attr_ufi_fifo_mode,
  k_phyclk_out = 14801,
  k_ufi_in = k_iport_ufi_in,
  k_cpa_out = k_oport_cpa_out,
  k_tile_ctrl_out = k_oport_tile_ctrl_out,
  k_tile_ctrl_clock_in = k_iport_tile_ctrl_core_clk,
};

constexpr const char* k_top_path = "X0__ZRIO96_CORE_INST__ZRIO48TILE_TOP__X5__U4_1__ATOM";
constexpr const char* k_bot_path = "X0__ZRIO96_CORE_INST__ZRIO48TILE_BOT__X5__U4_1__ATOM";

// The bank pio_1_2 (tiles 4 top and 5 bottom of row 1 on base device 490) with the blocks the
// translator writes, and a module pair that owns the translator.
class zr_translate : public zr_io96 {
 protected:
  void SetUp() override {
    zr_io96::SetUp();
    host::add_io96_translation_blocks(d->chip_model(), bank);
    module.reset(TBX_MODULE::create(bcm("zrio96fs_wr"), new TBX_ZR_IO96_CONFIG_CREATOR_MODULE(bcm("zrio96fs_wr")),
                                    new TBX_ZR_IO96_TRANSLATOR_MODULE(
                                        KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO96FS_WR"))));
    host::cfg::set("emif_enable_fw_insertion_in_sof", "on");
    host::cut::set_bank_id("pio_1_2", 3);
  }
  void TearDown() override {
    module.reset();
    TBX_IOSS_UFI_RESET_DEBUG_VERBOSE = false;
    zr_io96::TearDown();
  }
  TBX_ZR_IO96_TRANSLATOR_MODULE& translator() const {
    return *static_cast<TBX_ZR_IO96_TRANSLATOR_MODULE*>(module->get_translator());
  }
  // The base device's traits (the catalogue is asked at each test).
  void base_traits(std::set<int> traits) { host::dev::add_part(host::dev::part(k_base_device, 52).with_traits(traits)); }

  // The value and width of a bit-vector setting below the bank.
  std::pair<std::size_t, unsigned> bits(const std::string& path, const char* attribute) {
    const std::vector<bool> value =
        d->chip()->get_instance(element(path)).get_bitvec(bcm(attribute));
    unsigned number = 0;
    for (std::size_t i = 0; i < value.size(); ++i) number |= (value[i] ? 1u : 0u) << i;
    return {value.size(), number};
  }
  KSYM symbol(const std::string& path, const char* attribute) {
    return d->chip()->get_instance(element(path)).get_symbol(bcm(attribute));
  }
  int element(const std::string& path) { return d->model()->get_tree().get_id("pio_1_2/" + path, false); }

  // The host call log's chip writes and generic calls, without the settings reads.
  static std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (const std::string& entry : host::call_log())
      if (entry.rfind("cfg_is_on", 0) != 0) out.push_back(entry);
    return out;
  }

  CDB_ATOM_NODE* phyclk(const std::string& name, const char* path, std::initializer_list<std::pair<int, int>> enums) {
    CDB_ATOM_NODE* p = atom(name, "IO48_PHYCLK", path);
    for (const auto& [attribute, value] : enums) enum_attr(p, attribute, value);
    return p;
  }
  // An IO atom at IO register group `group` of lane x`lane` of the tile ("BOT" or "TOP"),
  // below GPIO wrapper `wrapper`, with the lane's IO buffer of that group in the chip model.
  CDB_ATOM_NODE* io_atom(const std::string& name, const char* kind, const std::string& tile, int lane, int group,
                         int wrapper, const std::string& leaf) {
    const std::string x = "X" + std::to_string(lane);
    const std::string g = std::to_string(group);
    d->chip_model().path(bank, "x0/zrio96_core_inst/zrio48tile_" + test::lower(tile) + "/x" + std::to_string(lane) +
                                   "/u1_2/x0/xiobuf_x2_" + g + "/xtx_x2");
    const std::string path = "X0__ZRIO96_CORE_INST__ZRIO48TILE_" + tile + "__" + x + "__U1_0__X0__IOEREG_TOP_" + g +
                             "___GPIO_WRAPPER_" + std::to_string(wrapper) + "__GPIO_REG__" + leaf;
    return atom(name, kind, path.c_str());
  }
  std::unique_ptr<TBX_MODULE> module;
};

}  // namespace test::zr_translation
