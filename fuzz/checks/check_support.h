#pragma once
// Shared by the checks: running a reader under the rules of the harness.
#include <exception>
#include <string>
#include <string_view>

#include "fuzz/checks/reader_checks.h"
#include "host/runtime/msg.h"

namespace reader_check {

// What a reader did with an input: answered, or reported an internal error.
struct run_result {
  bool answered = false;
  host::internal_error error{};
};

// Runs `reader`; an internal error is an answer, any other exception a broken property
// (thrown on as a text, which the check's caller reports).
struct broken {
  std::string what;
};

template <class Reader>
run_result run(const char* name, Reader&& reader) {
  try {
    reader();
    return {true, {}};
  } catch (const host::internal_error& e) {
    return {false, e};
  } catch (const std::exception& e) {
    throw broken{std::string(name) + ": exception left the reader: " + e.what()};
  } catch (...) {
    throw broken{std::string(name) + ": unknown exception left the reader"};
  }
}

// Runs a whole check body, turning a broken property into the check's outcome.
template <class Body>
outcome guarded(Body&& body) {
  try {
    return body();
  } catch (const broken& b) {
    return b.what;
  }
}

inline bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace reader_check
