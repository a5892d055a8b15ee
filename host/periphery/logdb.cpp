/*
 * Keeps at most one log database per process: open creates it on first call, get_database reads
 * it, close destroys it.
 */
#include "host/periphery/logdb.h"

#include <memory>

namespace {
std::unique_ptr<LOGDB_DATABASE>& database() {
  // The holder is never freed, so calls made during static destruction still find it.
  static auto& db = *new std::unique_ptr<LOGDB_DATABASE>;
  return db;
}
}  // namespace

LOGDB_DATABASE* LOGDB_DATABASE::get_database() { return database().get(); }

LOGDB_DATABASE& LOGDB_DATABASE::open() {
  if (!database()) database() = std::make_unique<LOGDB_DATABASE>();
  return *database();
}

void LOGDB_DATABASE::close() { database().reset(); }
