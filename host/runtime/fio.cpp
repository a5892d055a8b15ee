#include "host/runtime/fio.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::string& working_folder() {
  static auto& folder = *new std::string;
  return folder;
}

// A byte that is no part of a valid UTF-8 sequence travels as one lone low surrogate, which
// no valid sequence decodes to, so that every byte string has one wide text and back.
constexpr wchar_t k_escape = 0xDC00;

// The length of the valid UTF-8 sequence at `at`, or 0 when its first byte starts none.
std::size_t utf8_sequence(const std::string& text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::wstring widen(const std::string& bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(bytes, at, code);
    if (length == 0) {
      wide.push_back(static_cast<wchar_t>(k_escape + static_cast<unsigned char>(bytes[at])));
      ++at;
    } else {
      wide.push_back(static_cast<wchar_t>(code));
      at += length;
    }
  }
  return wide;
}

std::string narrow(const std::wstring& wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  for (const wchar_t w : wide) {
    const auto code = static_cast<char32_t>(w);
    if (code >= k_escape + 0x80 && code <= k_escape + 0xFF) {
      bytes.push_back(static_cast<char>(code - k_escape));
    } else if (code < 0x80) {
      bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return bytes;
}
}  // namespace

// The path stays in bytes until the last step: the standard library's own wide conversion
// follows the C locale and refuses every byte above 0x7F.
std::wstring fio_get_unc_full_path(const char* file_name) {
  const std::filesystem::path name(file_name ? file_name : "");
  if (name.is_absolute()) return widen(name.lexically_normal().native());
  std::filesystem::path base;
  {
    std::lock_guard l(g_mutex);
    base = std::filesystem::path(working_folder());
  }
  if (base.empty()) {
    // With the current folder gone the name stays relative, and opening it fails as it should.
    std::error_code gone;
    base = std::filesystem::current_path(gone);
  }
  return widen((base / name).lexically_normal().native());
}

namespace host::fio {
std::filesystem::path native_path(const std::wstring& full_path) { return std::filesystem::path(narrow(full_path)); }

void set_working_folder(const std::string& folder) {
  std::lock_guard l(g_mutex);
  working_folder() = folder;
}
}  // namespace host::fio
