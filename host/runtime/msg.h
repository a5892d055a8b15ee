#pragma once
// Message service: debug lines, internal errors and user messages.
#include <cstdarg>
#include <string>
#include <vector>

class MSG_REPORT;

// ---- debug output ----------------------------------------------------------------
extern bool msg_initialized;

// Shows the line when debug output is on for the module at that level; answers whether
// it was shown.
bool msg_local_vdebug(const char* module, int level, const char* format, va_list args);
// Shows the line without asking.
bool msg_local_vdebug_no_checking_impl(const char* module, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

class MSG_D {
 public:
  explicit MSG_D(MSG_REPORT* report = nullptr);
  static bool debug_messages_enabled(MSG_REPORT* report = nullptr);
  bool is_module_enabled(const char* module, int level) const;
};

// ---- internal errors -------------------------------------------------------------
class MSG_INTERNAL_ERROR {
 public:
  // Reports a broken invariant. Never returns: the stand-in throws host::internal_error.
  [[noreturn]] static void report(const char* text, const char* module, const char* file,
                                  int line);
};

namespace host {
// Thrown by MSG_INTERNAL_ERROR::report. Deliberately not a std::exception, so that no
// handler written for standard exceptions swallows it.
struct internal_error {
  std::string text;
  std::string module;
  std::string file;
  int line;
};
}  // namespace host

// ---- user messages -----------------------------------------------------------------
enum class MSG_KIND { ERROR = 0, INFO = 1, WARNING = 2 };

class MSG_BASE {
 public:
  explicit MSG_BASE(MSG_KIND kind, MSG_REPORT* report = nullptr) : m_kind(kind) { (void)report; }
  virtual ~MSG_BASE();
  MSG_BASE(const MSG_BASE&) = delete;
  MSG_BASE& operator=(const MSG_BASE&) = delete;

  // `format` is "<text>/<KEY>"; the text holds placeholders %N!s! (a const char*) and
  // %N!d! (an int), and the arguments follow in the order of N.
  void fill_args(const char* format, ...);
  void set_id(unsigned id) { m_id = id; }
  void set_severity_level(int level) { m_severity = level; }

  MSG_KIND kind() const { return m_kind; }
  unsigned id() const { return m_id; }
  int severity_level() const { return m_severity; }
  const std::string& key() const { return m_key; }
  const std::string& text() const { return m_text; }  // placeholders filled
  virtual bool is_silent() const { return false; }

 private:
  MSG_KIND m_kind;
  unsigned m_id = 0;
  int m_severity = 0;
  std::string m_key;
  std::string m_text;
};

class MSG_POST : public MSG_BASE {
 public:
  using MSG_BASE::MSG_BASE;
  ~MSG_POST() override;
  // Takes ownership of the sub-message.
  void add_msg(MSG_BASE* sub);
  // Records the message (with its sub-messages) in the host's message log.
  void post();
  const std::vector<MSG_BASE*>& sub_messages() const { return m_subs; }

 private:
  std::vector<MSG_BASE*> m_subs;
};

class MSG_E : public MSG_POST {
 public:
  explicit MSG_E(MSG_REPORT* report = nullptr) : MSG_POST(MSG_KIND::ERROR, report) {}
};
class MSG_I : public MSG_POST {
 public:
  explicit MSG_I(MSG_REPORT* report = nullptr) : MSG_POST(MSG_KIND::INFO, report) {}
};
class MSG_W : public MSG_POST {
 public:
  explicit MSG_W(MSG_REPORT* report = nullptr) : MSG_POST(MSG_KIND::WARNING, report) {}
};
// Silent forms of a suppressed info or warning: no text, no id; posting them shows nothing.
class MSG_I_NULL : public MSG_I {
 public:
  bool is_silent() const override { return true; }
};
class MSG_W_NULL : public MSG_W {
 public:
  bool is_silent() const override { return true; }
};

class MSG_ID_REGISTRAR {
 public:
  // Parallel tables: ids and their post types (0 error, 1 info, 2 warning).
  MSG_ID_REGISTRAR(const unsigned* ids, const int* post_types, int count);
  ~MSG_ID_REGISTRAR();
  MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
  MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;

 private:
  std::vector<unsigned> m_ids;
};

class MSG_INDEX {
 public:
  static MSG_INDEX* get_default_index();
  bool is_suppressed(unsigned id) const;
};

namespace host::msg {
struct debug_line {
  std::string module;
  int level;  // -1 for lines printed without checking
  std::string text;
  bool shown;
};
struct posted_message {
  MSG_KIND kind;
  unsigned id;
  int severity;
  std::string key;
  std::string text;
  std::vector<posted_message> subs;
};
struct reported_error {
  std::string text;
  std::string module;
  std::string file;
  int line;
};

// Debug switches: the service as a whole, and a module at levels up to `max_level`.
void set_initialized(bool on);
void set_debug_enabled(bool on);
void enable_module(const std::string& module, int max_level);
void disable_module(const std::string& module);
// Shown debug lines also go to standard output.
void set_echo(bool on);

std::vector<debug_line> debug_lines();
int md_constructions();
std::vector<posted_message> posted();
std::vector<reported_error> internal_errors();
std::vector<unsigned> registered_ids();  // in registration order
int registered_post_type(unsigned id);  // -1 when not registered
void suppress(unsigned id, bool on = true);
// The ids MSG_INDEX::is_suppressed was asked about, in order.
std::vector<unsigned> suppression_queries();
void clear();  // logs and counters; switches stay
// The switches as a fresh service has them: initialised, debug output off for every module,
// no echo, nothing suppressed. Registered ids stay (they belong to the loaded libraries).
void reset_switches();
}  // namespace host::msg
