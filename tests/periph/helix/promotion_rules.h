#pragma once
// The core-clock promotion rules the clock network library keeps, as texts tests compare.
#include <string>
#include <vector>

#include "host/periphery/cclk.h"

namespace test {

// "<setter calls> | owner | option" of a kept rule.
inline std::string rule_text(const CCLK_PROMOTION_RULE* r) {
  std::string calls;
  for (const std::string& c : r->calls()) calls += c + " ";
  const std::string option = r->m_option ? (*r->m_option ? "true" : "false") : "unset";
  return calls + "| " + r->m_owner + " | " + option;
}

inline std::vector<std::string> rule_texts() {
  std::vector<std::string> out;
  for (const CCLK_PROMOTION_RULE* r : CCLK_PROMOTION_RULE::rules()) out.push_back(rule_text(r));
  return out;
}

}  // namespace test
