/*
 * A legality rule's process runs its check. On failure it records the rule's description on the
 * legality object, which then turns illegal, and posts any attached message. The time-parameter
 * rule passes when the value lies within its inclusive bounds or when the parameter cannot be
 * read.
 */
#include "host/cut_legality.h"

#include <fmt/format.h>

#include "host/msg.h"

void CUT_ATOM_LEGALITY::note_failure(std::string rule) {
  m_legal = false;
  m_failures.push_back(std::move(rule));
}

CUT_ATOM_LEGALITY_RULE::CUT_ATOM_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom)
    : m_legality(legality), m_atom(atom) {}

CUT_ATOM_LEGALITY_RULE::~CUT_ATOM_LEGALITY_RULE() = default;

// A later call replaces the previously attached message.
void CUT_ATOM_LEGALITY_RULE::add_sub_msg_for_display_if_necessary(MSG_POST* msg) { m_msg.reset(msg); }

bool CUT_ATOM_LEGALITY_RULE::process() {
  if (check()) return true;
  // The legality object may be null, and then the failure shows only through the message, if one
  // is attached.
  if (m_legality) m_legality->note_failure(describe());
  if (m_msg) m_msg->post();
  return false;
}

CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE::CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE(
    CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int time_param, int time_unit, const BIG_TIME& minimum,
    const BIG_TIME& maximum)
    : CUT_ATOM_LEGALITY_RULE(legality, atom), m_param(time_param), m_unit(time_unit), m_min(minimum), m_max(maximum) {}

bool CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE::check() const {
  BIG_TIME value;
  // A time parameter that cannot be read counts as legal.
  if (!cga_current_interface()->get_time_data(atom(), m_param, &value)) return true;
  const auto count = value.count();
  // The bounds are inclusive: with minimum 10 and maximum 20, both 10 and 20 pass and 21 fails.
  return count >= m_min.count() && count <= m_max.count();
}

std::string CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE::describe() const {
  return fmt::format("TIME_PARAM_VALUE({}, {}, {})", m_param, m_min.count(), m_max.count());
}
