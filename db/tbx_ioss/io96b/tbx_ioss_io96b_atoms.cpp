// The atom and block-path helpers the IO96B creator's sources and translator share.
#include "db/tbx_ioss/io96b/tbx_ioss_io96b_atoms.h"

#include <string_view>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/runtime/ktl.h"

namespace {
// The digit right after the first occurrence of `prefix` that a digit follows; none when no
// occurrence has one. Block paths are read per atom, so this is a plain scan.
std::optional<int> digit_after(std::string_view text, std::string_view prefix) {
  // Each retry searches from one past the last hit, so every occurrence is tried. Only a single
  // digit is read, so "pair_12" answers 1.
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    const std::size_t digit = at + prefix.size();
    if (digit < text.size() && text[digit] >= '0' && text[digit] <= '9') return text[digit] - '0';
  }
  return std::nullopt;
}
}  // namespace

// ---- atoms ------------------------------------------------------------------------------------------

const DBCM_DEVICE* tbx_ioss_io96b_device(const DBCM_CHIP* chip) {
  const DBCM_DEVICE* device = chip->get_device();
  if (!device) LIB_INTERNAL_ERROR("device");
  return device;
}

CDB_ATOM_NODE* tbx_ioss_io96b_node(const TBX_CONFIG* config, unsigned atom_id) {
  const TBX_NETLIST::ATOM_NETLIST_ABSTRACTION* view = config->get_netlist();
  // A config without a netlist view gives an empty node, which falls into the same "atom" internal
  // error as an unknown atom.
  const auto node = view ? view->get_node(atom_id) : maybe_owned_ptr<TBX_NETLIST::ATOM_NODE_ABSTRACTION>();
  if (!node || node->get_node() == nullptr) LIB_INTERNAL_ERROR("atom");
  return node->get_node();
}

const tbx_ioss_io96b_atom_types& tbx_ioss_io96b_types() {
  // This is built on the first call and kept afterwards. The names are listed in the order of the
  // struct's fields, so the two lists must stay aligned.
  static const tbx_ioss_io96b_atom_types types = [] {
    const auto type = [](const char* name) { return KSYM::use(ksym_ns::ATOM_TYPE, name); };
    return tbx_ioss_io96b_atom_types{type("KELPIE_BYTE"),
                                     type("KELPIE_BYTE_CONTROL"),
                                     type("KELPIE_LANE_C2P_FABRIC_ADAPTOR"),
                                     type("KELPIE_LANE_P2C_FABRIC_ADAPTOR"),
                                     type("KELPIE_HMC_C2P_FABRIC_ADAPTOR"),
                                     type("KELPIE_HMC_P2C_FABRIC_ADAPTOR"),
                                     type("KELPIE_SSM_P2C_FABRIC_ADAPTOR"),
                                     type("KELPIE_SSM_C2P_FABRIC_ADAPTOR")};
  }();
  return types;
}

boost::optional<DB_INPUT_PORT_TYPE> tbx_ioss_io96b_input_kind(const char* name) {
  return dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(KSYM::use(ksym_ns::INPUT_PORT_TYPE, name));
}

boost::optional<DB_OUTPUT_PORT_TYPE> tbx_ioss_io96b_output_kind(const char* name) {
  return dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(KSYM::use(ksym_ns::OUTPUT_PORT_TYPE, name));
}

void tbx_ioss_io96b_skip_atom(const char* what, unsigned atom_id, const std::string& blc_path) {
  tbx_ioss_debug_line("IO96B %s atom %u: block path '%s' names no lane or pin; its ports are not mapped", what,
                      atom_id, blc_path.c_str());
}

bool tbx_ioss_io96b_is_driven(const CDB_ATOM_ITERM* term) {
  // The tie-off check is made only on a term that tbx_ioss_iterm_is_connected accepts.
  return tbx_ioss_iterm_is_connected(term) && !tbx_ioss_is_tie_off(term);
}

// ---- block paths -----------------------------------------------------------------------------------------

std::vector<std::string> tbx_ioss_io96b_split_blc_path(unsigned atom_id, const TBX_CONFIG* config,
                                                        const DBCM_CHIP* chip) {
  // Both lookups are made only for their internal errors, and their results are discarded. A
  // missing device or an unknown atom is therefore reported before the path is read.
  tbx_ioss_io96b_device(chip);
  tbx_ioss_io96b_node(config, atom_id);
  return tbx_ioss_split_path(stl_tolower(TBX_GENERIC::UTILS::get_blc_instance_path(atom_id)));
}

std::optional<tbx_ioss_io96b_buffer_index> tbx_ioss_io96b_buffer_indices(const std::string& path) {
  const std::optional<int> lane = digit_after(path, "io12phytop_vbuff_rxtx_pair_");
  const bool vdiff = path.find("vdiff_ibuf_inst") != std::string::npos;
  // The pair prefix also matches the start of every lane prefix, where a 'p' follows, so the scan
  // in digit_after moves past it to the next hit. Differential input buffers have no pair digit
  // and take pair 0.
  const std::optional<int> pair = vdiff ? std::optional<int>(0) : digit_after(path, "io12phytop_vbuff_rxtx_");
  if (!lane || !pair) return std::nullopt;
  // For example, "io12phytop_vbuff_rxtx_pair_3/io12phytop_vbuff_rxtx_1" gives lane 3, pair 1 and
  // pin 1 + 2 × 3 = 7.
  return tbx_ioss_io96b_buffer_index{*lane, *pair, *pair + 2 * *lane};
}

std::optional<std::vector<std::string>> tbx_ioss_io96b_buffer_phy_base(const std::vector<std::string>& path) {
  bool vdiff = false;
  for (const std::string& c : path) vdiff = vdiff || c.find("vdiff_ibuf_inst") != std::string::npos;
  const std::size_t dropped = vdiff ? 2 : 3;
  // The test is <=, so a path that would be left empty answers none. For example, five components
  // without vdiff keep the first two.
  if (path.size() <= dropped) return std::nullopt;
  return std::vector<std::string>(path.begin(), path.end() - static_cast<std::ptrdiff_t>(dropped));
}

std::optional<int> tbx_ioss_io96b_byte_lane_index(const std::string& path) {
  // For example, "a/xio12phytop_2/b" answers 2. A component with no digit after the prefix is
  // skipped in favour of a later one.
  return digit_after(path, "xio12phytop_");
}
