/*
 * Logs the creation and destruction of each MEM_INITIALIZER with its module id, and hands out one
 * function-local default segment.
 */
#include "host/mem.h"

#include <string>

#include "host/call_log.h"

MEM_INITIALIZER::MEM_INITIALIZER(const char* module_id) : m_module_id(module_id) {
  host::log_call(std::string("MEM_INITIALIZER(") + module_id + ")");
}
MEM_INITIALIZER::~MEM_INITIALIZER() {
  host::log_call(std::string("~MEM_INITIALIZER(") + m_module_id + ")");
}

MEM_SEGMENT* MEM_MANAGER::get_default_segment() {
  static MEM_SEGMENT segment{"default"};
  return &segment;
}
