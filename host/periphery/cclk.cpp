/*
 * Keeps every promotion rule in one process-wide list of owning pointers. create is the only way
 * to make a rule, since the constructor is private, and a rule lives until clear_rules. Each
 * setter appends to its own field, pushes a text of the call onto m_calls, and returns the rule,
 * so calls chain as create()->add_dst_port_type(p).add_dst_atom_type(t).
 */
#include "host/periphery/cclk.h"

#include <memory>

namespace {
std::vector<std::unique_ptr<CCLK_PROMOTION_RULE>>& kept_rules() {
  // The list is heap-allocated and never deleted, so it survives static destruction at exit.
  static auto& rules = *new std::vector<std::unique_ptr<CCLK_PROMOTION_RULE>>;
  return rules;
}
}  // namespace

CCLK_PROMOTION_RULE* CCLK_PROMOTION_RULE::create() {
  // The list owns the rule. The returned pointer stays valid as the vector grows, because only the
  // unique_ptr moves.
  kept_rules().emplace_back(new CCLK_PROMOTION_RULE());
  return kept_rules().back().get();
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::add_src_port_type(int port) {
  m_src_ports.push_back(port);
  m_calls.push_back("add_src_port_type(" + std::to_string(port) + ")");
  return *this;
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::add_src_atom_type(int atom_type) {
  m_src_atoms.push_back(atom_type);
  m_calls.push_back("add_src_atom_type(" + std::to_string(atom_type) + ")");
  return *this;
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::add_dst_port_type(int port) {
  m_dst_ports.push_back(port);
  m_calls.push_back("add_dst_port_type(" + std::to_string(port) + ")");
  return *this;
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::add_dst_atom_type(int atom_type) {
  m_dst_atoms.push_back(atom_type);
  m_calls.push_back("add_dst_atom_type(" + std::to_string(atom_type) + ")");
  return *this;
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::set_preferred_clock_types(std::vector<CDB_CLKBUF_CLOCK_TYPE_ENUM> types) {
  std::string text;
  // Types print as unsigned numbers joined by ", ". Example: types {3, 5} record
  // "set_preferred_clock_types({3, 5})".
  for (CDB_CLKBUF_CLOCK_TYPE_ENUM t : types) text += (text.empty() ? "" : ", ") + std::to_string(static_cast<unsigned>(t));
  m_calls.push_back("set_preferred_clock_types({" + text + "})");
  // Any call, even with an empty list, makes preferred_clock_types() engaged, so an empty
  // preference differs from none.
  m_preferred = std::move(types);
  return *this;
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::add_dst_iterm(CDB_ATOM_ITERM* term) {
  m_dst_iterms.push_back(term);
  m_calls.emplace_back("add_dst_iterm");
  return *this;
}

CCLK_PROMOTION_RULE& CCLK_PROMOTION_RULE::add_dst_iterm_vec(std::vector<CDB_ATOM_ITERM*> terms) {
  // Only the count is recorded. The terms are appended after the earlier ones, and repeated terms
  // are kept.
  m_calls.push_back("add_dst_iterm_vec(" + std::to_string(terms.size()) + ")");
  m_dst_iterms.insert(m_dst_iterms.end(), terms.begin(), terms.end());
  return *this;
}

std::vector<const CCLK_PROMOTION_RULE*> CCLK_PROMOTION_RULE::rules() {
  std::vector<const CCLK_PROMOTION_RULE*> out;
  for (const auto& r : kept_rules()) out.push_back(r.get());
  return out;
}

// Destroys every rule; pointers from create() and rules() dangle afterwards.
void CCLK_PROMOTION_RULE::clear_rules() { kept_rules().clear(); }
