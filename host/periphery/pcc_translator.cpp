/*
 * Turns device element and port numbers into the placement model's symbols, and symbols back into
 * elements. Default names come from the device. Modules can register overrides per port, per
 * element and per output port. Const lookups fill caches as they go. Every change to registrations
 * or overrides calls forget_answers, which drops the cached answers and element lookups, so a
 * lookup never returns a stale answer. Caches that hold only device-derived names are kept.
 */
#include "host/periphery/pcc.h"

#include <string>

#include "host/device/dsym.h"
#include "host/runtime/id_hash.h"
#include "host/runtime/work_counters.h"

// ---- the translator -------------------------------------------------------------------------

PCC_TRANSLATOR& PCC_TRANSLATOR::get() {
  // Never destroyed, so it is still usable during static destruction.
  static auto& translator = *new PCC_TRANSLATOR;
  return translator;
}

std::size_t PCC_TRANSLATOR::port_key_hash::operator()(const port_key& k) const noexcept {
  return host::hash_ids({k.input, static_cast<std::size_t>(k.element), static_cast<std::size_t>(k.port),
                    static_cast<std::size_t>(k.index)});
}

std::size_t PCC_TRANSLATOR::port_text_key_hash::operator()(const port_text_key& k) const noexcept {
  return host::hash_ids({k.input, static_cast<std::uint32_t>(k.port_type), static_cast<std::uint32_t>(k.index),
                         k.short_form});
}

// An element override wins. Without one, the device's name is looked up once and cached, and an
// element with no name caches FPP_NULL.
FPP_SYMBOL PCC_TRANSLATOR::symbol(int element) const {
  if (auto it = m_element_symbols.find(element); it != m_element_symbols.end()) return it->second;
  auto [it, added] = m_element_names.try_emplace(element);
  if (added) {
    const char* name = dev_element_name(element);
    it->second = name ? FPP_SYMBOL::use(name) : FPP_NULL;
  }
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::atom_type_symbol(KSYM atom_type) const {
  if (atom_type.is_null()) return FPP_NULL;
  auto [it, added] = m_atom_types.try_emplace(atom_type);
  if (added) it->second = FPP_SYMBOL::use(atom_type.cname());
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::port_text_symbol(bool input, int port, int index, bool short_form) const {
  // Each combination of direction, port type, index and form is built once and then returned from
  // the cache.
  auto [it, added] = m_port_texts.try_emplace(port_text_key{input, port, index, short_form});
  if (added) {
    // A reference tree names its ports with the device's short names: "I_BTM_CLK_BIDIR_IN[0]".
    const std::string name = dsym_port_type_symbol(input, port).cname();
    std::string text;
    // The short form keeps the device name with its first eight characters removed ("DB_IPORT" is
    // eight long) and puts 'I' or 'O' in front. For example, DB_IPORT_BTM_CLK_BIDIR_IN with index
    // 0 becomes "I_BTM_CLK_BIDIR_IN[0]".
    if (short_form) text.append(1, input ? 'I' : 'O').append(name, std::string("DB_IPORT").size());
    else text = name;
    it->second = FPP_SYMBOL::use(text.append("[").append(std::to_string(index)).append("]"));
  }
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::iport_symbol(int port, int index) const { return port_text_symbol(true, port, index, false); }

FPP_SYMBOL PCC_TRANSLATOR::oport_symbol(int port, int index) const {
  // An output-port override for this port type and index wins over the device name.
  if (auto it = m_oport_symbols.find({port, index}); it != m_oport_symbols.end()) return it->second;
  return port_text_symbol(false, port, index, false);
}

const PCC_TRANSLATOR::registration* PCC_TRANSLATOR::find(bool input, int element, int port, int index) const {
  const auto it = m_registration_of.find(port_key{input, element, port, index});
  // Returns a pointer into m_registrations, which the next add or clear_registrations may
  // invalidate.
  return it == m_registration_of.end() ? nullptr : &m_registrations[it->second];
}

// Precedence, lowest first: the element's symbol with the default port name; for reference-tree
// elements, the short port name; then each non-null field of a registration for this exact port.
// The answer is cached under its key until forget_answers runs.
PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::port_symbols(bool input, int element, int port, int index) const {
  const port_key key{input, element, port, index};
  if (const auto kept = m_port_answers.find(key); kept != m_port_answers.end()) return kept->second;
  symbol_pair answer{symbol(element), input ? iport_symbol(port, index) : oport_symbol(port, index)};
  if (element == DEV_ELEMENT_REFTREE_BAL) answer.second = port_text_symbol(input, port, index, true);
  if (const registration* r = find(input, element, port, index)) {
    if (!r->type.is_null()) answer.first = r->type;
    if (!r->port_symbol.is_null()) answer.second = r->port_symbol;
  }
  m_port_answers.emplace(key, answer);
  return answer;
}

int PCC_TRANSLATOR::element_of_symbol(FPP_SYMBOL element) const {
  if (const auto kept = m_element_of.find(element); kept != m_element_of.end()) return kept->second;
  // Registered elements are checked first, so a symbol from add_element_symbol maps back to its
  // element. After that the device looks the name up, and a null symbol gives DEV_ELEMENT_INVALID.
  const int kind = [&] {
    // A module registers a handful of ports, each once: a short list.
    for (const registration& r : m_registrations) {
      host::work::count_list_nodes(1);
      if (symbol(r.element) == element) return r.element;
    }
    return element.is_null() ? DEV_ELEMENT_INVALID : dev_element_of_name(element.cname());
  }();
  m_element_of.emplace(element, kind);
  return kind;
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::iport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  const int kind = element_of_symbol(element);
  // An element the device doesn't know keeps the symbol as given and gets the default port name.
  if (kind == DEV_ELEMENT_INVALID) return {element, iport_symbol(port, index)};
  return port_symbols(true, kind, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::oport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const {
  const int kind = element_of_symbol(element);
  if (kind == DEV_ELEMENT_INVALID) return {element, oport_symbol(port, index)};
  return port_symbols(false, kind, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::iport_location_symbols(int element, int port, int index) const {
  return port_symbols(true, element, port, index);
}

PCC_TRANSLATOR::symbol_pair PCC_TRANSLATOR::oport_location_symbols(int element, int port, int index) const {
  return port_symbols(false, element, port, index);
}

void PCC_TRANSLATOR::add(const registration& r) {
  // The latest registration of a port answers; the port keeps its first place in the list.
  const auto [it, added] = m_registration_of.try_emplace(port_key{r.input, r.element, r.port, r.index},
                                                         m_registrations.size());
  if (added) {
    m_registrations.push_back(r);
  } else {
    // A module made again registers the same symbols: nothing answers differently.
    if (m_registrations[it->second] == r) return;
    m_registrations[it->second] = r;
  }
  forget_answers();
}

void PCC_TRANSLATOR::forget_answers() {
  m_port_answers.clear();
  m_element_of.clear();
}

void PCC_TRANSLATOR::add_iport_symbols(int element, int port, FPP_SYMBOL type, FPP_SYMBOL port_symbol, int index) {
  add({true, element, port, type, port_symbol, index});
}

void PCC_TRANSLATOR::add_oport_symbols(int element, int port, FPP_SYMBOL type, FPP_SYMBOL port_symbol, int index) {
  add({false, element, port, type, port_symbol, index});
}

// Returns a copy, in first-registration order.
std::vector<PCC_TRANSLATOR::registration> PCC_TRANSLATOR::registrations() const { return m_registrations; }
void PCC_TRANSLATOR::add_element_symbol(int element, FPP_SYMBOL symbol) {
  m_element_symbols[element] = symbol;
  forget_answers();
}

void PCC_TRANSLATOR::add_oport_symbol(int port, int index, FPP_SYMBOL symbol) {
  m_oport_symbols[{port, index}] = symbol;
  forget_answers();
}

void PCC_TRANSLATOR::set_location_type_text(FPP_SYMBOL type, std::string text) {
  m_location_type_texts[type] = std::move(text);
}

std::string PCC_TRANSLATOR::location_type_text(FPP_SYMBOL type) const {
  if (auto it = m_location_type_texts.find(type); it != m_location_type_texts.end()) return it->second;
  // Without an override, the type's own name is used, and a null type gives an empty string.
  return type.is_null() ? std::string() : std::string(type.cname());
}

// Drops every registration and override. The caches of device-derived element names, atom types
// and port texts are kept, because nothing registered changes them.
void PCC_TRANSLATOR::clear_registrations() {
  m_registrations.clear();
  m_registration_of.clear();
  m_element_symbols.clear();
  m_oport_symbols.clear();
  m_location_type_texts.clear();
  forget_answers();
}
