#pragma once
// Settings service: named settings of the host's settings file.
//
// Initial values come from the file named by the environment variable HOST_SETTINGS_FILE
// (read on first use), or from host::cfg::load_file, which the host program calls with
// its --settings argument before it loads any plug-in. Values can be changed afterwards.
#include <string>
#include <vector>

class VELTOR_BOOL {
 public:
  constexpr VELTOR_BOOL() = default;
  constexpr explicit VELTOR_BOOL(bool value) : m_value(value) {}
  constexpr operator bool() const { return m_value; }  // NOLINT: the host's wrapper converts

 private:
  bool m_value = false;
};

VELTOR_BOOL cfg_is_on(const char* key, bool default_value);
// Without a default the service's own default applies (host::cfg::set_service_default).
VELTOR_BOOL cfg_is_on(const char* key);
// The text of a key; empty when unset.
std::string cfg_get_value(const char* key);
int cfg_get_int_value(const char* key, int default_value);

namespace host::cfg {
inline constexpr const char* k_settings_env = "HOST_SETTINGS_FILE";

struct load_error {
  std::string file;
  int line;
  std::string message;
};

// Reads "key = value" lines ('#' starts a comment). Keys already set are overwritten.
// Answers false, with the first error, when the file cannot be read or a line is malformed;
// nothing of a malformed file is applied.
bool load_file(const std::string& path, load_error* error = nullptr);
void set(const std::string& key, const std::string& value);
// Sets the key only when it has no value yet (from a file or an earlier set).
void set_unless_set(const std::string& key, const std::string& value);
void unset(const std::string& key);
void clear();
void set_service_default(bool on);
// How often a key was read, and all reads in order.
int read_count(const std::string& key);
std::vector<std::string> read_log();
void clear_read_log();
}  // namespace host::cfg
