// Electrical options of an IO96 bank's IO buffers: the OCT block and Vref mode each lane's
// atoms agree on, the lane supply of a bank without IO buffers, the differential receivers'
// options and the RZQ option of each pad.
#include <boost/regex.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "db/tbx_ioss/tbx_ioss_symbols.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_translator_passes.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut.h"
#include "host/runtime/cfg.h"
#include "host/runtime/ktl.h"

namespace {
// IO standard that tbx_ioss_set_hprx_settings matches to pick its pads.
constexpr DEV_IO_STANDARD_ENUM k_hprx_io_standard{k_io_standard_hprx};
// Number of OCT blocks; the symbol table below has one more slot, for NONE.
constexpr int k_oct_blocks = 16;

// An atom that carries no such attribute asks nothing of its lane.
int enum_or(const CDB_ATOM_NODE* atom, int attribute, int absent) {
  // The lookup's failure and a missing attribute both yield `absent`, so callers choose the value
  // that stands for no request.
  int value = absent;
  return cga_current_interface()->get_enum_data(atom, attribute, &value) ? value : absent;
}

// The attributes are read through the record's netlist bridge.
const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* bridge_netlist(const TBX_CONFIG* config) {
  // A record without a bridge or without an atom netlist is an internal error.
  const TBX_NETLIST_BRIDGE* bridge = config->get_netlist_bridge();
  if (!(bridge != nullptr)) LIB_INTERNAL_ERROR("bridge != NULL");
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* atom_netlist = bridge->get_atom_netlist();
  if (!(atom_netlist != nullptr)) LIB_INTERNAL_ERROR("atom_netlist != NULL");
  return atom_netlist;
}

// The value the lane's atoms agree on besides `neutral`, which never conflicts; `neutral`
// when every atom reads it.
int lane_value(const TBX_CONFIG* config, const std::unordered_set<unsigned>& atoms, int attribute, int neutral,
               const char* conflict) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* atom_netlist = bridge_netlist(config);
  const auto value_of = [&](unsigned id) {
    const auto view = atom_netlist->get_node(id);
    LIB_ASSERT(view && view->get_node() != nullptr);
    return enum_or(view->get_node(), attribute, neutral);
  };
  // First pass: the first value other than `neutral`; an empty set, or one where every atom reads
  // neutral, returns neutral.
  int first = neutral;
  for (unsigned id : atoms)
    if ((first = value_of(id)) != neutral) break;
  if (first == neutral) return neutral;
  // Second pass: each value must be neutral or equal to the first, so {neutral, 5, 5} gives 5 and
  // {5, 7} stops with the conflict text, whatever order the set yields.
  for (unsigned id : atoms) {
    const int value = value_of(id);
    if (value != neutral && value != first) LIB_INTERNAL_ERROR(conflict);
  }
  return first;
}

// The lane blocks of one suffix, each with the atoms of one kind whose IO site the pattern
// turns into that block.
tbx_ioss_lane_atoms map_lane_atoms(const TBX_CONFIG* config, const std::string& suffix,
                                   bool (*member)(const CDB_ATOM_NODE*), const boost::regex& site,
                                   const std::string& block, const char* missing) {
  tbx_ioss_lane_atoms table;
  // Every lane key is seeded with an empty set, so a lane without atoms is still present for the
  // table.at lookups in set_lane_blocks.
  for (const std::string& key : tbx_ioss_lane_iobuffer_keys(suffix)) table[key];
  for (unsigned atom_id : *config) {
    if (!member(tbx_ioss_atom_view(config, atom_id)->get_node())) continue;
    // The pattern swaps the atom's register site for the lane block, e.g.
    // ".../x2/u1_0/x0/ioereg_top_1_/gpio_wrapper_0/gpio_reg/pad" becomes ".../x2/u1_2/x0/xiodigi".
    const std::string blc_name = boost::regex_replace(tbx_ioss_io_blc_path(atom_id), site, block);
    const auto it = table.find(blc_name);
    // An atom whose rewritten path is not a lane key is an internal error that carries the
    // `missing` text.
    if (it == table.end()) LIB_INTERNAL_ERROR(missing);
    it->second.insert(atom_id);
  }
  return table;
}

struct io_buffer_symbols {
  KSYM a_iob_oct_block = tbx_ioss_bcm_symbol("a_iob_oct_block");
  KSYM a_vref_mode = tbx_ioss_bcm_symbol("a_vref_mode");
  // Index 0 holds the NONE symbol and index n+1 holds A_IOB_OCT_BLOCK_n, so value 3 picks
  // A_IOB_OCT_BLOCK_2.
  KSYM oct_blocks[k_oct_blocks + 1];
  KSYM A_VREF_EXT_VREF = tbx_ioss_bcm_symbol("A_VREF_EXT_VREF");
  KSYM A_VREF_DDR4_CAL = tbx_ioss_bcm_symbol("A_VREF_DDR4_CAL");
  KSYM A_VREF_HALF_NOCAL = tbx_ioss_bcm_symbol("A_VREF_HALF_NOCAL");
  KSYM A_VREF_DDR4_NOCAL = tbx_ioss_bcm_symbol("A_VREF_DDR4_NOCAL");
  KSYM A_VREF_DDR4_CAL_RANGE2 = tbx_ioss_bcm_symbol("A_VREF_DDR4_CAL_RANGE2");
  KSYM a_iob_supply = tbx_ioss_bcm_symbol("a_iob_supply");
  KSYM A_IOB_SUPPLY_1P2V = tbx_ioss_bcm_symbol("A_IOB_SUPPLY_1P2V");
  KSYM A_IOB_SUPPLY_1P5V = tbx_ioss_bcm_symbol("A_IOB_SUPPLY_1P5V");
  KSYM a_iob_hprx_offset_cal = tbx_ioss_bcm_symbol("a_iob_hprx_offset_cal");
  KSYM A_IOB_HPRX_OFFSET_CAL_ON = tbx_ioss_bcm_symbol("A_IOB_HPRX_OFFSET_CAL_ON");
  KSYM a_iob_hprx_ctle_en = tbx_ioss_bcm_symbol("a_iob_hprx_ctle_en");
  KSYM A_IOB_HPRX_CTLE_ON = tbx_ioss_bcm_symbol("A_IOB_HPRX_CTLE_ON");
  KSYM a_iob_rzq = tbx_ioss_bcm_symbol("a_iob_rzq");
  KSYM A_IOB_RZQ_ON = tbx_ioss_bcm_symbol("A_IOB_RZQ_ON");
  KSYM A_IOB_RZQ_OFF = tbx_ioss_bcm_symbol("A_IOB_RZQ_OFF");

  // Fills the OCT block table; the other members are set by their initialisers.
  io_buffer_symbols() {
    oct_blocks[0] = tbx_ioss_bcm_symbol("A_IOB_OCT_BLOCK_NONE");
    for (int block = 0; block < k_oct_blocks; ++block)
      oct_blocks[block + 1] = tbx_ioss_bcm_symbol("A_IOB_OCT_BLOCK_" + std::to_string(block));
  }
};
// Built on first call and shared afterwards, so each symbol is looked up once.
const io_buffer_symbols& symbols() {
  static const io_buffer_symbols s;
  return s;
}

// One value per lane block, written on every lane, also a lane without atoms.
void set_lane_blocks(TBX_CONFIG* config, DBCM_CHIP* chip, const tbx_ioss_lane_atoms& table, const std::string& suffix,
                     KSYM attribute, KSYM (*value_of)(const TBX_CONFIG*, std::unordered_set<unsigned>)) {
  // The value function takes its set by value, so each lane's atoms are copied once per call;
  // table.at throws if a key was never seeded.
  for (const std::string& path : tbx_ioss_lane_iobuffer_keys(suffix))
    tbx_ioss_set_instance_setting(config, chip, path, attribute, value_of(config, table.at(path)));
}

// Lane block suffixes that serve both as the key suffix and as the regex replacement text.
const char* const k_pad_suffix = "/u1_2/x0/xiodigi";
const char* const k_ibuf_suffix = "/u1_2/x0/xiovref";
}  // namespace

// ---- OCT blocks and Vref modes --------------------------------------------------------------------

std::vector<std::string> tbx_ioss_lane_iobuffer_keys(const std::string& suffix) {
  std::vector<std::string> keys;
  std::istringstream tiles("zrio48tile_bot zrio48tile_top");
  // Gives eight keys, bottom tile lanes x1 to x4 then top tile lanes x1 to x4, e.g.
  // "x0/zrio96_core_inst/zrio48tile_bot/x1/u1_2/x0/xiodigi".
  for (std::string tile; tiles >> tile;)
    for (int lane = 1; lane <= 4; ++lane)
      keys.push_back("x0/zrio96_core_inst/" + tile + "/x" + std::to_string(lane) + suffix);
  return keys;
}

tbx_ioss_lane_atoms tbx_ioss_map_iobuffer_dig_to_pads(const TBX_CONFIG* config) {
  // Static, so the pattern is compiled once; each `.` matches any single character of the register
  // and wrapper indices.
  static const boost::regex k_site("/u1_0/x0/ioereg_top_._/gpio_wrapper_./gpio_reg/pad");
  return map_lane_atoms(config, k_pad_suffix, cdb_is_io_pad, k_site, k_pad_suffix,
                        "iobuffer_dig_to_pads_map.find(blc_name) != iobuffer_dig_to_pads_map.end()");
}

tbx_ioss_lane_atoms tbx_ioss_map_iobuffer_vref_ibufs(const TBX_CONFIG* config) {
  static const boost::regex k_site("/u1_0/x0/ioereg_top_._/gpio_wrapper_./gpio_reg/ibuf");
  return map_lane_atoms(config, k_ibuf_suffix, cdb_is_io_ibuf, k_site, k_ibuf_suffix,
                        "iobuffer_vref_ibufs_map.find(blc_name) != iobuffer_vref_ibufs_map.end()");
}

KSYM tbx_ioss_oct_block_symbol(int value) {
  // Accepts 0 to 16, the seventeen slots of the table; anything else is an internal error.
  if (value < 0 || value > k_oct_blocks) LIB_INTERNAL_ERROR_FMT("Illegal OCT block: %d", value);
  return symbols().oct_blocks[value];
}

KSYM tbx_ioss_lane_oct_block(const TBX_CONFIG* config, std::unordered_set<unsigned> pads) {
  // A lane without pads gets the NONE block; pads without the attribute read as NONE and so never
  // conflict.
  if (pads.empty()) return tbx_ioss_oct_block_symbol(k_oct_block_none);
  return tbx_ioss_oct_block_symbol(lane_value(config, pads, k_attr_oct_block, k_oct_block_none,
                                              "Not all pads in the lane are connected to the same OCT BLOCK"));
}

KSYM tbx_ioss_lane_vref_mode(const TBX_CONFIG* config, std::unordered_set<unsigned> ibufs) {
  const io_buffer_symbols& sym = symbols();
  // A lane without input buffers gets external Vref, which is also what buffers without the
  // attribute count as.
  if (ibufs.empty()) return sym.A_VREF_EXT_VREF;
  switch (lane_value(config, ibufs, k_attr_vref_mode, k_vref_mode_external, "Not all ibufs in the lane have the same Vref Mode")) {
    case k_vref_mode_external: return sym.A_VREF_EXT_VREF;
    case k_vref_mode_ddr4_cal: return sym.A_VREF_DDR4_CAL;
    case k_vref_mode_half_nocal: return sym.A_VREF_HALF_NOCAL;
    case k_vref_mode_ddr4_nocal: return sym.A_VREF_DDR4_NOCAL;
    case k_vref_mode_ddr4_cal_range2: return sym.A_VREF_DDR4_CAL_RANGE2;
    // Any Vref value outside the five known modes is an internal error.
    default: LIB_INTERNAL_ERROR("Illegal Vref type");
  }
}

// Writes a_iob_oct_block on all eight lanes, and lanes without pads get NONE.
void tbx_ioss_set_oct_blocks(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  set_lane_blocks(config, chip, tbx_ioss_map_iobuffer_dig_to_pads(config), k_pad_suffix, symbols().a_iob_oct_block,
                  tbx_ioss_lane_oct_block);
}

void tbx_ioss_set_vref_modes(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  set_lane_blocks(config, chip, tbx_ioss_map_iobuffer_vref_ibufs(config), k_ibuf_suffix, symbols().a_vref_mode,
                  tbx_ioss_lane_vref_mode);
}

// True when any TILE_CTRL atom has tile-control mode 0; atoms without the attribute read -1 and do
// not count. Every atom is visited and checked to have a node.
bool tbx_ioss_tile_ctrl_test(const TBX_CONFIG* config) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* atom_netlist = bridge_netlist(config);
  bool found = false;
  for (unsigned atom_id : *config) {
    const auto view = atom_netlist->get_node(atom_id);
    LIB_ASSERT(view && view->get_node() != nullptr);
    const KSYM_SCOPED_SYMBOL<CDB_ATOM_BASIC_TYPE_NAMESPACE> type = view->get_basic_type();
    if (type == tbx_sym::g2::basic::TILE_CTRL && enum_or(view->get_node(), k_attr_tile_ctrl_mode, -1) == 0) found = true;
  }
  return found;
}

// ---- supply, receivers and RZQ ----------------------------------------------------------------------

void tbx_ioss_set_iob_supply(const CUT_ATOM_IO* cut_io, TBX_CONFIG* config, DBCM_CHIP* chip) {
  // Only banks with no pad, input buffer or output buffer atom get here; the first such atom ends
  // the pass.
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  for (unsigned atom_id : *config) {
    const CDB_ATOM_NODE* node = tbx_ioss_atom_view(config, atom_id)->get_node();
    if (cdb_is_io_pad(node) || cdb_is_io_ibuf(node) || cdb_is_io_obuf(node)) return;
  }
  // The bank id comes from the intent name, and a negative id is an internal error.
  const int bank_id = CUT_ATOM_IO::get_bank_id_from_uid(tbx_ioss_intent_name(config, chip));
  if (!(bank_id >= 0)) LIB_INTERNAL_ERROR("bank_id >= 0");
  HDB_NAMESPACE* cap_inst = tbx_ioss_design_namespace();
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  LIB_ASSERT(device != nullptr);
  const int voltage =
      cut_io->get_vccio_voltage_at_io_bank(bank_id, device->get_package_info(), cap_inst);
  const io_buffer_symbols& sym = symbols();
  KSYM supply;
  // Two voltage codes map to 1.2 V and one to 1.5 V; any other voltage writes nothing.
  if (voltage == k_voltage_1p2v_other || voltage == k_voltage_1p2v) supply = sym.A_IOB_SUPPLY_1P2V;
  else if (voltage == k_voltage_1p5v) supply = sym.A_IOB_SUPPLY_1P5V;
  else return;
  // The supply goes on the "/u1_2/x0" block of every one of the eight lanes.
  for (const std::string& lane : tbx_ioss_lane_iobuffer_keys("/u1_2/x0"))
    tbx_ioss_set_instance_setting(config, chip, lane, sym.a_iob_supply, supply);
}

void tbx_ioss_set_hprx_settings(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  // A set config option turns the whole pass off.
  if (cfg_is_on("disable_xrxinbuf_dqs_setting", false)) return;
  const io_buffer_symbols& sym = symbols();
  const CGA_INTERFACE* cga = cga_current_interface();
  for (unsigned atom_id : *config) {
    const CDB_ATOM_NODE* pad = tbx_ioss_atom_view(config, atom_id)->get_node();
    // Only input pads of the HPRX IO standard are handled.
    if (!cdb_is_io_pad(pad) || !cdb_is_input_pad(pad) || CUT_ATOM_IO::get_atom_io_std_using_cga(pad) != k_hprx_io_standard)
      continue;
    bool several = false;
    // The pad must lead to an input buffer atom; anything else is an internal error.
    const CDB_ATOM_NODE* ibuf = CUT_ATOM_IO::get_input_buffer(pad, several);
    if (!(ibuf && cdb_is_io_ibuf(ibuf))) LIB_INTERNAL_ERROR("ibuf && ibuf->is_io_ibuf()");
    std::string instance;
    // The parts of the buffer's lower-case block path are rejoined with "/", with no leading slash
    // before the first part.
    for (const std::string& name :
         tbx_ioss_split_legacy_buffer_path(stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(ibuf->get_id())), true))
      instance += (instance.empty() ? "" : "/") + name;
    instance += "/xrxinbuf_dqs";
    bool offset_cal = false;
    // Written only when the attribute is present and true; otherwise the setting is left as it is.
    if (cga->get_bool_data(ibuf, k_attr_offset_cal, &offset_cal) && offset_cal)
      tbx_ioss_set_instance_setting(config, chip, instance, sym.a_iob_hprx_offset_cal, sym.A_IOB_HPRX_OFFSET_CAL_ON);
    // A missing CTLE attribute reads -1, so only an explicit k_ctle_on writes the setting.
    if (enum_or(ibuf, k_attr_ctle, -1) == k_ctle_on)
      tbx_ioss_set_instance_setting(config, chip, instance, sym.a_iob_hprx_ctle_en, sym.A_IOB_HPRX_CTLE_ON);
  }
}

void tbx_ioss_set_rzq_pin(TBX_CONFIG* config, DBCM_CHIP* chip) {
  if (tbx_ioss_is_esram_or_ciopio_block(config, chip)) return;
  if (cfg_is_on("disable_tbx_rzq_pin_setting", false)) return;
  // The capture takes the single digit after "ioereg_top_", which picks the x2 buffer.
  static const boost::regex k_group("/u1_0/x0/ioereg_top_(\\d)");
  static const boost::regex k_site("/u1_0/x0/ioereg_top_._/gpio_wrapper_./gpio_reg/pad");
  const io_buffer_symbols& sym = symbols();
  for (unsigned atom_id : *config) {
    const CDB_ATOM_NODE* pad = tbx_ioss_atom_view(config, atom_id)->get_node();
    if (!cdb_is_io_pad(pad)) continue;
    const std::string path = tbx_ioss_io_blc_path(atom_id);
    boost::smatch group;
    // A pad whose path has no register group is logged and skipped, so its buffer gets no RZQ
    // value.
    if (!boost::regex_search(path, group, k_group)) {
      tbx_ioss_debug_line("RZQ: IO pad %s has no IO register group in its block path %s; no a_iob_rzq written",
                          pad->get_string_hpath().c_str(), path.c_str());
      continue;
    }
    // E.g. ".../u1_0/x0/ioereg_top_3_/gpio_wrapper_1/gpio_reg/pad" becomes
    // ".../u1_2/x0/xiobuf_x2_3/xtx_x2".
    const std::string buffer = boost::regex_replace(path, k_site, "/u1_2/x0/xiobuf_x2_" + group.str(1) + "/xtx_x2");
    bool rzq = false;
    // The result of the lookup is ignored: a pad without the attribute keeps false and gets RZQ
    // off.
    cga_current_interface()->get_bool_data(pad, k_attr_rzq, &rzq);
    tbx_ioss_set_instance_setting(config, chip, buffer, sym.a_iob_rzq, rzq ? sym.A_IOB_RZQ_ON : sym.A_IOB_RZQ_OFF);
  }
}
