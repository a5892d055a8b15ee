/*
 * Answers the host's project, design-root and compile-framework calls from one locked state that
 * the host::design functions set. The design root gives a design only for the empty name, its
 * hierarchy answers the root name space, and the framework answers its facade and the facade name
 * space while the kcu and facade switches are on. The four name-space lookups first record their
 * names through enter and throw failure when throw_from named them. reset closes the project,
 * restores both default name spaces and clears the call record, the thrown name and the partition
 * flag.
 */
#include "host/runtime/design.h"

#include <mutex>
#include <utility>

namespace {
// The default name spaces live here so root_ns and facade_ns can point at them until a test sets
// others; pointers set by tests are not owned.
struct design_state {
  std::mutex mutex;
  PROJ_PROJECT* project = nullptr;
  bool kcu = true;
  bool facade = true;
  HDB_NAMESPACE default_root_namespace{"design"};
  HDB_NAMESPACE default_facade_namespace{"compile"};
  HDB_NAMESPACE* root_ns = &default_root_namespace;
  HDB_NAMESPACE* facade_ns = &default_facade_namespace;
  std::string throwing;
  std::vector<std::string> calls;
  bool pr_partition = false;
};
design_state& state() {
  static auto& s = *new design_state;
  return s;
}

// Records the call, and throws when a test asked this one to fail.
void enter(const char* call) {
  auto& s = state();
  std::string throwing;
  {
    std::lock_guard l(s.mutex);
    s.calls.emplace_back(call);
    throwing = s.throwing;
  }
  // The name is copied under the lock and compared afterwards, so a call is recorded even when it
  // then throws, and calls() ends with the failing one.
  if (throwing == call) throw host::design::failure(std::string(call) + " failed");
}

// Single objects returned by the lookups, at the same address for the whole run.
KHD_HIERARCHY g_hierarchy;
KHD_DESIGN g_design;
KHD_ROOT g_root;
KCU_FACADE g_facade;
KCU_FRAMEWORK g_framework;
}  // namespace

// Befriended by PROJ_PROJECT to build it with its private design-open flag.
struct project_access {
  static PROJ_PROJECT* make(bool design_open) {
    auto* p = new PROJ_PROJECT;
    p->m_design_open = design_open;
    return p;
  }
};

PROJ_PROJECT* PROJ_PROJECT::m_current = nullptr;

KHD_HIERARCHY::~KHD_HIERARCHY() = default;
HDB_NAMESPACE* KHD_HIERARCHY::get_namespace() const {
  // enter comes before the lock here because enter takes the same non-recursive mutex itself.
  enter("KHD_HIERARCHY::get_namespace");
  std::lock_guard l(state().mutex);
  return state().root_ns;
}

KHD_DESIGN::~KHD_DESIGN() = default;
KHD_HIERARCHY* KHD_DESIGN::get_hierarchy() const {
  enter("KHD_DESIGN::get_hierarchy");
  return &g_hierarchy;
}

KHD_ROOT::~KHD_ROOT() = default;
KHD_ROOT* KHD_ROOT::get() { return &g_root; }
KHD_DESIGN* KHD_ROOT::get_design(const char* name) const {
  enter("KHD_ROOT::get_design");
  // Only the empty name, the top design, has a design; a null or any other name answers null.
  return name && *name == '\0' ? &g_design : nullptr;
}

// Answers the one shared flag for any non-null design, whichever it is.
bool KHD_DESIGN_UTILS::has_pr_partition(const KHD_DESIGN* design) {
  if (!design) return false;
  std::lock_guard l(state().mutex);
  return state().pr_partition;
}

KCU_FACADE::~KCU_FACADE() = default;
HDB_NAMESPACE* KCU_FACADE::get_namespace() const {
  enter("KCU_FACADE::get_namespace");
  std::lock_guard l(state().mutex);
  return state().facade_ns;
}

KCU_FRAMEWORK* KCU_FRAMEWORK::get_kcu_instance() {
  std::lock_guard l(state().mutex);
  return state().kcu ? &g_framework : nullptr;
}
KCU_FACADE* KCU_FRAMEWORK::get_facade() const {
  std::lock_guard l(state().mutex);
  return state().facade ? &g_facade : nullptr;
}

namespace host::design {
void reset() {
  // Called before the lock is taken; close_project does not lock.
  close_project();
  auto& s = state();
  std::lock_guard l(s.mutex);
  s.kcu = true;
  s.facade = true;
  s.root_ns = &s.default_root_namespace;
  s.facade_ns = &s.default_facade_namespace;
  s.throwing.clear();
  s.calls.clear();
  s.pr_partition = false;
}
void set_pr_partition(bool present) {
  std::lock_guard l(state().mutex);
  state().pr_partition = present;
}
void open_project(bool design_open) {
  // The previous project is deleted first, so at most one exists.
  close_project();
  PROJ_PROJECT::m_current = project_access::make(design_open);
}
// m_current is nulled before the delete, and with no project open the delete does nothing.
void close_project() { delete std::exchange(PROJ_PROJECT::m_current, nullptr); }
void set_kcu_instance(bool present) {
  std::lock_guard l(state().mutex);
  state().kcu = present;
}
void set_facade(bool present) {
  std::lock_guard l(state().mutex);
  state().facade = present;
}
// Stored as given, not copied, so the caller keeps the name space alive while it is set; null
// makes get_namespace answer null.
void set_root_namespace(HDB_NAMESPACE* ns) {
  std::lock_guard l(state().mutex);
  state().root_ns = ns;
}
void set_facade_namespace(HDB_NAMESPACE* ns) {
  std::lock_guard l(state().mutex);
  state().facade_ns = ns;
}
HDB_NAMESPACE* root_namespace() {
  std::lock_guard l(state().mutex);
  return state().root_ns;
}
HDB_NAMESPACE* facade_namespace() {
  std::lock_guard l(state().mutex);
  return state().facade_ns;
}
// Matched exactly against the name enter records, so an empty name matches no call.
void throw_from(const std::string& call) {
  std::lock_guard l(state().mutex);
  state().throwing = call;
}
std::vector<std::string> calls() {
  std::lock_guard l(state().mutex);
  return state().calls;
}
void clear_calls() {
  std::lock_guard l(state().mutex);
  state().calls.clear();
}
}  // namespace host::design
