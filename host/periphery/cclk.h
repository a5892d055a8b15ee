#pragma once
// Clock network library: the core-clock promotion rules that periphery modules register
// before placement. A rule names the connections it covers by source and destination
// atom and port kinds (a kind not given covers all) or by destination input terms. The
// library keeps every rule it created, in creation order, and records each setter call.
#include <optional>
#include <string>
#include <vector>

class CDB_ATOM_ITERM;

enum CDB_CLKBUF_CLOCK_TYPE_ENUM : unsigned {};

class CCLK_PROMOTION_RULE {
 public:
  // A new rule, kept by the library.
  static CCLK_PROMOTION_RULE* create();

  CCLK_PROMOTION_RULE& add_src_port_type(int port);
  CCLK_PROMOTION_RULE& add_src_atom_type(int atom_type);
  CCLK_PROMOTION_RULE& add_dst_port_type(int port);
  CCLK_PROMOTION_RULE& add_dst_atom_type(int atom_type);
  CCLK_PROMOTION_RULE& set_preferred_clock_types(std::vector<CDB_CLKBUF_CLOCK_TYPE_ENUM> types);
  CCLK_PROMOTION_RULE& add_dst_iterm(CDB_ATOM_ITERM* term);
  CCLK_PROMOTION_RULE& add_dst_iterm_vec(std::vector<CDB_ATOM_ITERM*> terms);

  // Set by the module that registers the rule. The option stays empty until assigned,
  // so a rule that never set it can be told from one that set it false.
  std::string m_owner;
  std::optional<bool> m_option;

  const std::vector<int>& src_port_types() const { return m_src_ports; }
  const std::vector<int>& src_atom_types() const { return m_src_atoms; }
  const std::vector<int>& dst_port_types() const { return m_dst_ports; }
  const std::vector<int>& dst_atom_types() const { return m_dst_atoms; }
  const std::optional<std::vector<CDB_CLKBUF_CLOCK_TYPE_ENUM>>& preferred_clock_types() const { return m_preferred; }
  const std::vector<CDB_ATOM_ITERM*>& dst_iterms() const { return m_dst_iterms; }
  // The setter calls in order ("add_dst_port_type(14272)", ...).
  const std::vector<std::string>& calls() const { return m_calls; }

  // Every rule the library keeps, in creation order; and the reset between compiles.
  static std::vector<const CCLK_PROMOTION_RULE*> rules();
  static void clear_rules();

 private:
  CCLK_PROMOTION_RULE() = default;
  std::vector<int> m_src_ports;
  std::vector<int> m_src_atoms;
  std::vector<int> m_dst_ports;
  std::vector<int> m_dst_atoms;
  std::optional<std::vector<CDB_CLKBUF_CLOCK_TYPE_ENUM>> m_preferred;
  std::vector<CDB_ATOM_ITERM*> m_dst_iterms;
  std::vector<std::string> m_calls;
};
