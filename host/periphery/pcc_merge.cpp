/*
 * Groups atoms that may share one placement resource, and merges atoms already placed at the same
 * location. A checker decides each pair; its base rule lets two IOPLL atoms merge when one fixed
 * input terminal is driven by the same atom and their parameter lists compare equal. Groups are
 * built from a design by first fit over the existing groups, using a hash map when the checker is
 * exactly the base type. The group ids are then written onto cells. Merging keeps one atom of each
 * compatible set per location, moves the others' fanout onto it and removes them.
 */
#include "host/periphery/pcc.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/periphery/design_walk.h"
#include "host/periphery/pcc_assert.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"

// ---- merge groups ----------------------------------------------------------------------------

CUT_TORRENTV_PLL_MERGE_LEGALITY::~CUT_TORRENTV_PLL_MERGE_LEGALITY() = default;

namespace {
// What the stand-in's merge rule compares: two atoms may merge exactly when both have a
// key and the keys are equal. None for an atom that merges with nothing.
struct merge_key {
  // The atom driving that fixed input port at index 0, or null when the port or its driver is
  // missing.
  const CDB_ATOM_NODE* refclk0_driver;
  const CDB_ATOM_NODE* atom;  // whose parameters are compared
  std::size_t hash;           // of both, so that only keys of equal hash are compared
};

// Seeds with the driver's address, then folds in each parameter's name handle and the hash of
// whichever alternative its value holds, in the order get_params yields them.
std::size_t merge_hash(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* atom) {
  std::size_t h = std::hash<const void*>{}(driver);
  for (const auto& [name, value] : atom->get_params()) {
    h = host::hash_combine(h, name.get_handle());
    h = host::hash_combine(
        h, std::visit([](const auto& v) -> std::size_t { return std::hash<std::decay_t<decltype(v)>>{}(v); }, value));
  }
  return h;
}

std::optional<merge_key> key_of(const CDB_ATOM_NODE* atom) {
  // Atoms that are not IOPLLs get no key and so merge with nothing.
  if (!cdb_is_iopll(atom)) return std::nullopt;
  const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(3164), 0);
  // A missing terminal or driver leaves the driver null, which still forms a key: two IOPLLs that
  // both lack a driver there merge when their parameters match.
  const CDB_ATOM_NODE* driver = term && term->get_driver() ? term->get_driver()->get_atom() : nullptr;
  return merge_key{driver, atom, merge_hash(driver, atom)};
}

// The cheap hash and pointer tests run before the full parameter comparison.
bool same_key(const merge_key& a, const merge_key& b) {
  return a.hash == b.hash && a.refclk0_driver == b.refclk0_driver && a.atom->get_params() == b.atom->get_params();
}

struct merge_key_hash {
  std::size_t operator()(const merge_key& key) const noexcept { return key.hash; }
};
// A key met in the hash's bucket is a merge check only when its hash is the same.
struct merge_key_equal {
  bool operator()(const merge_key& a, const merge_key& b) const {
    if (a.hash != b.hash) return false;
    // Only calls that reach the full comparison are counted as merge checks.
    host::work::count_merge_check();
    return same_key(a, b);
  }
};
}  // namespace

bool CUT_TORRENTV_PLL_MERGE_LEGALITY::can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  // Counts one check per call. b's key is built only when a has one.
  host::work::count_merge_check();
  const std::optional<merge_key> key_a = key_of(a);
  const std::optional<merge_key> key_b = key_a ? key_of(b) : std::nullopt;
  return key_b && same_key(*key_a, *key_b);
}

namespace {
// Maps a device element enum to its atom-kind test. Any other element selects no atoms.
bool atom_of_element(const CDB_ATOM_NODE* atom, int element) {
  switch (element) {
    case DEV_ELEMENT_IOPLL: return cdb_is_iopll(atom);
    case DEV_ELEMENT_REFCLK_INPUT: return cdb_is_refclk_input(atom);
    case DEV_ELEMENT_LOGICAL_PLL: return cdb_is_logical_pll(atom);
    default: return false;
  }
}

void pcc_debug_line(const std::string& text) { msg_local_vdebug_no_checking_impl("PCC", "%s", text.c_str()); }
}  // namespace

// A null name becomes empty. The checker is required.
PCC_MERGE_ATOM_GROUPS::PCC_MERGE_ATOM_GROUPS(const char* name, const CUT_TORRENTV_PLL_MERGE_LEGALITY* checker,
                                             std::vector<int> elements)
    : m_name(name ? name : ""), m_checker(checker), m_elements(std::move(elements)) {
  PCC_ASSERT(m_checker != nullptr);
}

void PCC_MERGE_ATOM_GROUPS::add_atoms_from_design(const CDB_ATOM_NETLIST* netlist) {
  if (!netlist) return;
  // The stand-in's rule is an equivalence: an atom's first fitting group is the group of
  // its key, and an atom without a key fits none. Another checker is asked member by member.
  const bool by_key = typeid(*m_checker) == typeid(CUT_TORRENTV_PLL_MERGE_LEGALITY);
  // Seeded from the first member of each existing group, so a repeated call extends those groups
  // instead of duplicating them.
  std::unordered_map<merge_key, unsigned, merge_key_hash, merge_key_equal> group_of_key;
  if (by_key)
    for (std::size_t g = 0; g < m_groups.size(); ++g)
      if (const std::optional<merge_key> key = key_of(m_groups[g].front()))
        group_of_key.emplace(*key, static_cast<unsigned>(g));
  host::for_each_design_atom(netlist, [&](CDB_ATOM_NODE* atom) {
    const bool wanted =
        std::any_of(m_elements.begin(), m_elements.end(), [&](int e) { return atom_of_element(atom, e); });
    // Skipping already grouped atoms also keeps a repeated call from adding an atom twice.
    if (!wanted || group_of(atom->get_id()) != FPP_NO_MERGE_GROUP) return;
    // One past the last group means "open a new group". Example: with groups 0 and 1, an atom
    // whose key equals group 1's gets 1 from emplace. A new key records and gets 2. A keyless atom
    // keeps 2 and gets a group of its own.
    auto group = static_cast<unsigned>(m_groups.size());
    if (by_key) {
      if (const std::optional<merge_key> key = key_of(atom)) group = group_of_key.emplace(*key, group).first->second;
    } else {
      auto fits = [&](const std::vector<CDB_ATOM_NODE*>& members) {
        return std::all_of(members.begin(), members.end(),
                           [&](const CDB_ATOM_NODE* m) { return m_checker->can_merge(m, atom); });
      };
      // First fit: the first group whose every member can merge with the atom, or m_groups.size()
      // when none fits.
      group = static_cast<unsigned>(std::find_if(m_groups.begin(), m_groups.end(), fits) - m_groups.begin());
    }
    // A group is opened only here and gets its member at once, so no group is ever empty and
    // front() above is valid.
    if (group == m_groups.size()) m_groups.emplace_back();
    m_groups[group].push_back(atom);
    m_group_of.emplace(atom->get_id(), group);
  });
}

unsigned PCC_MERGE_ATOM_GROUPS::group_of(unsigned atom_id) const {
  const auto it = m_group_of.find(atom_id);
  return it == m_group_of.end() ? FPP_NO_MERGE_GROUP : it->second;
}

void PCC_MERGE_ATOM_GROUPS::add_requirement(FPP_CELL* cell, bool) {
  PCC_ASSERT(cell != nullptr);
  // The bool argument is ignored. A cell without an atom, or whose atom has no group, gets no
  // merge group.
  cell->set_merge_group(cell->payload() == FPP_NO_PAYLOAD ? FPP_NO_MERGE_GROUP : group_of(cell->payload()));
}

void PCC_MERGE_ATOM_GROUPS::print_debug_msgs() const {
  pcc_debug_line("Merge groups " + m_name + ": " + std::to_string(m_groups.size()));
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    std::string line = "  group " + std::to_string(g) + ":";
    for (const CDB_ATOM_NODE* atom : m_groups[g]) line += " " + atom->get_name();
    pcc_debug_line(line);
  }
}

// ---- merging -------------------------------------------------------------------------------

void PCC_LOGDB_MERGE_LOG::add_merge(const std::string& element_name, const std::string& absorbed,
                                    const std::string& surviving) {
  // The entry goes to the global log database when one exists, and is always kept locally too.
  LOGDB_ENTRY entry{LOGDB_KIND_MERGE, element_name, absorbed, surviving};
  if (LOGDB_DATABASE* db = LOGDB_DATABASE::get_database()) db->add_entry(entry);
  // Moved only after the database has received its copy.
  m_entries.push_back(std::move(entry));
}

int PCC_MODULE::merge_atoms_with_custom_checker(FPP_SYMBOL location_type, const CUT_TORRENTV_PLL_MERGE_LEGALITY* checker,
                                                PCC_LOGDB_MERGE_LOG* log, void*, bool) {
  PCC_ASSERT(m_fpp_device != nullptr);
  PCC_ASSERT(m_fpp_design != nullptr);
  // Without a checker, the base rule is used for this call. The void* and bool arguments are
  // unused, and the result is the number of atoms absorbed.
  const CUT_TORRENTV_PLL_MERGE_LEGALITY default_checker;
  if (!checker) checker = &default_checker;
  int absorbed = 0;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(location_type)) {
    const int element = m_place_info ? m_place_info->element_of(static_cast<int>(location->payload())) : DEV_ELEMENT_INVALID;
    const DEV_ELEMENT_DESC* desc = DEV_ELEMENT_DESC::get(element);
    // For the log, the element descriptor's string at index 2 is used when the location's block
    // maps to a known element. Otherwise the location type's text is used.
    const std::string element_name = desc ? desc->get_string_data(2) : location_type.text();
    std::vector<CDB_ATOM_NODE*> survivors;
    const std::vector<FPP_CELL*> cells = location->cells();  // absorbed cells leave the location
    // Each atom merges into the first survivor that accepts it, so the result depends on cell
    // order. Example: with cells A, B, C, where only A and C may merge, A and B survive and C is
    // absorbed into A.
    for (FPP_CELL* cell : cells) {
      CDB_ATOM_NODE* atom = m_atom_netlist ? m_atom_netlist->find_atom(cell->payload()) : nullptr;
      if (!atom) continue;
      auto survivor = std::find_if(survivors.begin(), survivors.end(),
                                   [&](const CDB_ATOM_NODE* s) { return checker->can_merge(s, atom); });
      if (survivor == survivors.end()) {
        survivors.push_back(atom);
        continue;
      }
      // Collected before any move, so the moves do not run while oterms() is being iterated.
      std::vector<std::pair<int, int>> outputs;
      for (const CDB_ATOM_OTERM* term : atom->oterms())
        if (term->has_raw_fanout()) outputs.emplace_back(term->get_port_type(), term->get_port_index());
      // Each output goes to the same port type and index on the survivor.
      for (const auto& [port, index] : outputs) m_atom_mod_utility.move_oterm(atom, port, index, *survivor, port, index, 0);
      // The name is copied before remove_atom, so the log never reads the atom after its removal.
      const std::string absorbed_name = atom->get_name();
      m_atom_mod_utility.remove_atom(atom, 0, 0);
      m_fpp_design->place(cell, nullptr);
      if (log) log->add_merge(element_name, absorbed_name, (*survivor)->get_name());
      ++absorbed;
    }
  }
  return absorbed;
}
