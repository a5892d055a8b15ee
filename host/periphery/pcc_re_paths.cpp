/*
 * Collects each batch of routing-element paths passed to extract_simple_re_paths, one batch per
 * call, in call order. Callers read the batches by index and can clear them between runs.
 */
#include "host/periphery/pcc.h"

#include <string>
#include <vector>

#include "host/runtime/call_log.h"

// ---- simple routing-element paths --------------------------------------------------------------

namespace {
std::vector<std::vector<std::vector<int>>>& extracted() {
  // Allocated and never destroyed, so the store can still be used during static destruction.
  static auto& lists = *new std::vector<std::vector<std::vector<int>>>;
  return lists;
}
}  // namespace

void PCC::extract_simple_re_paths(const std::vector<std::vector<int>>& paths, const DEV_DIE_INFO*) {
  // Appends a copy of the whole batch. Earlier batches keep their indices until the store is
  // cleared.
  extracted().push_back(paths);
  host::log_call("PCC::extract_simple_re_paths(" + std::to_string(paths.size()) + " paths)");
}

const std::vector<std::vector<std::vector<int>>>& host::periph::extracted_re_paths() { return extracted(); }
void host::periph::clear_extracted_re_paths() { extracted().clear(); }
