#include "host/runtime/cfg.h"

#include "host/runtime/call_log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace {

struct settings {
  std::mutex mutex;
  std::map<std::string, std::string> values;
  std::vector<std::string> reads;
  bool service_default = false;
  bool env_loaded = false;
};

settings& store() {
  static auto& s = *new settings;
  return s;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool parse_file(const std::string& path, std::map<std::string, std::string>& out,
                host::cfg::load_error* error) {
  auto fail = [&](int line, std::string message) {
    if (error) *error = {path, line, std::move(message)};
    return false;
  };
  std::ifstream in(path);
  if (!in) return fail(0, "cannot open the settings file");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail(number, "expected 'key = value'");
    std::string key = trim(line.substr(0, eq));
    if (key.empty()) return fail(number, "empty key");
    if (!std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; }))
      return fail(number, "invalid character in key '" + key + "'");
    out[key] = trim(line.substr(eq + 1));
  }
  return true;
}

// Under the store's lock.
void load_env_once(settings& s) {
  if (s.env_loaded) return;
  s.env_loaded = true;
  const char* path = std::getenv(host::cfg::k_settings_env);
  if (!path || !*path) return;
  std::map<std::string, std::string> values;
  host::cfg::load_error error;
  if (!parse_file(path, values, &error)) {
    // A settings file that a test or user named must not be ignored silently.
    std::fprintf(stderr, "settings: %s:%d: %s\n", error.file.c_str(), error.line, error.message.c_str());
    std::fflush(stderr);
    std::_Exit(2);
  }
  for (auto& [k, v] : values) s.values.emplace(k, v);
}

std::optional<std::string> lookup(const char* key) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  s.reads.emplace_back(key ? key : "");
  auto it = s.values.find(key ? key : "");
  if (it == s.values.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> truth(const std::string& value) {
  std::string v;
  for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "on" || v == "true" || v == "1" || v == "yes") return true;
  if (v == "off" || v == "false" || v == "0" || v == "no") return false;
  return std::nullopt;
}

}  // namespace

VELTOR_BOOL cfg_is_on(const char* key, bool default_value) {
  host::log_call(std::string("cfg_is_on(") + (key ? key : "") + ")");
  auto value = lookup(key);
  if (!value) return VELTOR_BOOL(default_value);
  return VELTOR_BOOL(truth(*value).value_or(default_value));
}

VELTOR_BOOL cfg_is_on(const char* key) {
  bool service_default;
  {
    auto& s = store();
    std::lock_guard l(s.mutex);
    service_default = s.service_default;
  }
  return cfg_is_on(key, service_default);
}

std::string cfg_get_value(const char* key) { return lookup(key).value_or(""); }

int cfg_get_int_value(const char* key, int default_value) {
  auto value = lookup(key);
  if (!value || value->empty()) return default_value;
  char* end = nullptr;
  const long n = std::strtol(value->c_str(), &end, 0);
  if (*end != '\0' || n < INT32_MIN || n > INT32_MAX) return default_value;
  return static_cast<int>(n);
}

namespace host::cfg {

bool load_file(const std::string& path, load_error* error) {
  std::map<std::string, std::string> values;
  if (!parse_file(path, values, error)) return false;
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  for (auto& [k, v] : values) s.values[k] = v;
  return true;
}

void set(const std::string& key, const std::string& value) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  s.values[key] = value;
}

void set_unless_set(const std::string& key, const std::string& value) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  s.values.emplace(key, value);
}

void unset(const std::string& key) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  load_env_once(s);
  s.values.erase(key);
}

void clear() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.env_loaded = true;
  s.values.clear();
}

void set_service_default(bool on) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.service_default = on;
}

int read_count(const std::string& key) {
  auto& s = store();
  std::lock_guard l(s.mutex);
  return static_cast<int>(std::count(s.reads.begin(), s.reads.end(), key));
}

std::vector<std::string> read_log() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  return s.reads;
}

void clear_read_log() {
  auto& s = store();
  std::lock_guard l(s.mutex);
  s.reads.clear();
}

}  // namespace host::cfg
