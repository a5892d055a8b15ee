/*
 * Keeps one process-wide message service behind a mutex and records what plug-ins send through it.
 * It records debug lines with whether each was shown, internal errors (recorded, then thrown),
 * posted user messages with their visible sub-messages, registered message ids and suppression
 * queries. A debug line is shown only when debug output is on and its module is enabled up to at
 * least the line's level. The host::msg functions set the switches and copy the logs out. clear
 * empties logs and counters, and reset_switches restores the switches.
 */
#include "host/runtime/msg.h"

#include "host/runtime/mem.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

bool msg_initialized = true;

namespace {

struct message_service {
  std::mutex mutex;
  bool debug_enabled = false;
  bool echo = false;
  std::map<std::string, int> modules;  // module -> highest enabled level
  std::vector<host::msg::debug_line> lines;
  int md_constructions = 0;
  std::vector<host::msg::posted_message> posted;
  std::vector<host::msg::reported_error> errors;
  std::map<unsigned, int> registered;
  std::vector<unsigned> registration_order;
  std::set<unsigned> suppressed;
  std::vector<unsigned> suppression_queries;
};

message_service& service() {
  // Allocated and never freed, so the service outlives static destructors.
  static auto& s = *new message_service;
  return s;
}


// The caller holds s.mutex. A module absent from the map is off; a module enabled up to 3 passes
// level 3 but not level 4.
bool module_enabled_locked(const message_service& s, const std::string& module, int level) {
  if (!s.debug_enabled) return false;
  auto it = s.modules.find(module);
  return it != s.modules.end() && level <= it->second;
}

// Every line is recorded, shown or not; only shown lines are echoed.
void record_line(const char* module, int level, std::string text, bool shown) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  if (shown && s.echo) std::printf("[%s] %s\n", module ? module : "", text.c_str());
  s.lines.push_back({module ? module : "", level, std::move(text), shown});
}

const char* kind_name(MSG_KIND kind) {
  switch (kind) {
    case MSG_KIND::ERROR: return "Error";
    case MSG_KIND::WARNING: return "Warning";
    default: return "Info";
  }
}

host::msg::posted_message snapshot(const MSG_BASE& m) {
  host::msg::posted_message p{m.kind(), m.id(), m.severity_level(), m.key(), m.text(), {}};
  // Only a MSG_POST has sub-messages. Silent ones are left out, at every depth.
  if (auto* post = dynamic_cast<const MSG_POST*>(&m))
    for (const MSG_BASE* sub : post->sub_messages())
      if (!sub->is_silent()) p.subs.push_back(snapshot(*sub));
  return p;
}

}  // namespace

bool msg_local_vdebug(const char* module, int level, const char* format, va_list args) {
  bool shown;
  {
    auto& s = service();
    std::lock_guard l(s.mutex);
    shown = module_enabled_locked(s, module ? module : "", level);
  }
  // The check and the recording lock separately, because record_line takes the mutex itself and
  // std::mutex is not recursive.
  record_line(module, level, MEM_DETAIL::stl_raw_vsprintf(format, args), shown);
  return shown;
}

bool msg_local_vdebug_no_checking_impl(const char* module, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = MEM_DETAIL::stl_raw_vsprintf(format, args);
  va_end(args);
  // Level -1 marks a line printed without the enabled check.
  record_line(module, -1, std::move(text), true);
  return true;
}

MSG_D::MSG_D(MSG_REPORT*) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  ++s.md_constructions;
}

bool MSG_D::debug_messages_enabled(MSG_REPORT*) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.debug_enabled;
}

bool MSG_D::is_module_enabled(const char* module, int level) const {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return module_enabled_locked(s, module ? module : "", level);
}

void MSG_INTERNAL_ERROR::report(const char* text, const char* module, const char* file, int line) {
  host::internal_error e{text ? text : "", module ? module : "", file ? file : "", line};
  {
    auto& s = service();
    std::lock_guard l(s.mutex);
    // The error is recorded before the throw, so it stays in the log even if a caller catches it.
    s.errors.push_back({e.text, e.module, e.file, e.line});
  }
  throw e;
}

// ---- user messages ----------------------------------------------------------------

MSG_BASE::~MSG_BASE() = default;

void MSG_BASE::fill_args(const char* format, ...) {
  std::string whole = format ? format : "";
  std::string text = whole;
  // The last slash splits text from key. With no slash, the whole format is text and the key keeps
  // its earlier value.
  if (auto slash = whole.rfind('/'); slash != std::string::npos) {
    text = whole.substr(0, slash);
    m_key = whole.substr(slash + 1);
  }
  // Kinds of the numbered arguments, from their placeholders.
  std::map<int, char> kinds;
  // First pass: map each placeholder number to its kind letter. For "File %1!s! has %2!d! lines"
  // this gives 1 to 's' and 2 to 'd'. A '%' without digits and "!c!" is skipped.
  for (std::size_t i = 0; (i = text.find('%', i)) != std::string::npos; ++i) {
    std::size_t j = i + 1;
    int n = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) n = n * 10 + (text[j++] - '0');
    // j + 2 < size keeps both the kind letter and the closing '!' inside the text.
    if (n > 0 && j + 2 < text.size() && text[j] == '!' && text[j + 2] == '!') kinds.emplace(n, text[j + 1]);
  }
  std::map<int, std::string> values;
  va_list args;
  va_start(args, format);
  // Arguments are read for every number from 1 to the highest one found, so with %1 and %3 only,
  // an int is read for the missing 2.
  const int count = kinds.empty() ? 0 : kinds.rbegin()->first;
  for (int n = 1; n <= count; ++n) {
    const char kind = kinds.count(n) ? kinds[n] : 'd';
    if (kind == 's') {
      const char* v = va_arg(args, const char*);
      values[n] = v ? v : "";
    } else {
      // Any kind other than 's' is read as an int.
      values[n] = std::to_string(va_arg(args, int));
    }
  }
  va_end(args);
  std::string out;
  // Second pass: the same parse replaces each placeholder with its value, so a number used twice
  // prints the same value twice; other characters are copied.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '%') {
      std::size_t j = i + 1;
      int n = 0;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) n = n * 10 + (text[j++] - '0');
      if (n > 0 && j + 2 < text.size() && text[j] == '!' && text[j + 2] == '!') {
        out += values[n];
        i = j + 3;
        continue;
      }
    }
    out += text[i++];
  }
  m_text = std::move(out);
}

MSG_POST::~MSG_POST() {
  // The post owns its sub-messages, as add_msg takes ownership.
  for (MSG_BASE* sub : m_subs) delete sub;
}

void MSG_POST::add_msg(MSG_BASE* sub) { m_subs.push_back(sub); }

void MSG_POST::post() {
  // A silent message leaves no trace in the log.
  if (is_silent()) return;
  auto p = snapshot(*this);
  auto& s = service();
  std::lock_guard l(s.mutex);
  if (s.echo) {
    const char* kind = kind_name(p.kind);
    std::printf("%s (%u): %s\n", kind, p.id, p.text.c_str());
    for (const auto& sub : p.subs) std::printf("    %s (%u): %s\n", kind_name(sub.kind), sub.id, sub.text.c_str());
  }
  s.posted.push_back(std::move(p));
}

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const unsigned* ids, const int* post_types, int count) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  for (int i = 0; i < count; ++i) {
    // A re-registered id keeps its first place in the order but takes the new post type.
    if (!s.registered.count(ids[i])) s.registration_order.push_back(ids[i]);
    s.registered[ids[i]] = post_types[i];
    m_ids.push_back(ids[i]);
  }
}

MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  for (unsigned id : m_ids) {
    s.registered.erase(id);
    // Each id this registrar listed is removed, even if another registrar registered it since.
    std::erase(s.registration_order, id);
  }
}

MSG_INDEX* MSG_INDEX::get_default_index() {
  static MSG_INDEX index;
  return &index;
}

bool MSG_INDEX::is_suppressed(unsigned id) const {
  auto& s = service();
  std::lock_guard l(s.mutex);
  // Every query is logged, whatever the answer.
  s.suppression_queries.push_back(id);
  return s.suppressed.count(id) != 0;
}

namespace host::msg {
void set_initialized(bool on) { msg_initialized = on; }
void set_debug_enabled(bool on) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  s.debug_enabled = on;
}
void enable_module(const std::string& module, int max_level) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  s.modules[module] = max_level;
}
void disable_module(const std::string& module) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  s.modules.erase(module);
}
void set_echo(bool on) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  s.echo = on;
}
std::vector<debug_line> debug_lines() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.lines;
}
int md_constructions() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.md_constructions;
}
std::vector<posted_message> posted() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.posted;
}
std::vector<reported_error> internal_errors() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.errors;
}
std::vector<unsigned> registered_ids() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.registration_order;
}
int registered_post_type(unsigned id) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  auto it = s.registered.find(id);
  return it == s.registered.end() ? -1 : it->second;
}
void suppress(unsigned id, bool on) {
  auto& s = service();
  std::lock_guard l(s.mutex);
  if (on) s.suppressed.insert(id);
  else s.suppressed.erase(id);
}
std::vector<unsigned> suppression_queries() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  return s.suppression_queries;
}
void reset_switches() {
  // msg_initialized is a plain global, set outside the mutex.
  msg_initialized = true;
  auto& s = service();
  std::lock_guard l(s.mutex);
  s.debug_enabled = false;
  s.echo = false;
  s.modules.clear();
  s.suppressed.clear();
}

// Switches and registered ids stay.
void clear() {
  auto& s = service();
  std::lock_guard l(s.mutex);
  s.suppression_queries.clear();
  s.lines.clear();
  s.md_constructions = 0;
  s.posted.clear();
  s.errors.clear();
}
}  // namespace host::msg
