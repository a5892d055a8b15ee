#pragma once
// Project, design root and compile framework facade: where the open design's name space
// is found.
//
// The stand-in has one design name space reached through the design root (when a project
// with an open design exists) and one reached through the compile framework's facade.
// Either link can be missing, and any of the host calls on the way can be made to throw.
#include <stdexcept>
#include <string>
#include <vector>

// The design's hierarchy name space; opaque to the modules.
struct HDB_NAMESPACE {
  std::string name;
};

class KHD_HIERARCHY {
 public:
  virtual ~KHD_HIERARCHY();
  virtual HDB_NAMESPACE* get_namespace() const;
};

class KHD_DESIGN {
 public:
  virtual ~KHD_DESIGN();
  virtual KHD_HIERARCHY* get_hierarchy() const;
};

class KHD_ROOT {
 public:
  virtual ~KHD_ROOT();
  static KHD_ROOT* get();
  // The design of that name ("" is the top design); null when none.
  virtual KHD_DESIGN* get_design(const char* name) const;
};

class KHD_DESIGN_UTILS {
 public:
  // Whether the design has a partial-reconfiguration partition; false for no design.
  static bool has_pr_partition(const KHD_DESIGN* design);
};

class PROJ_PROJECT {
 public:
  static PROJ_PROJECT* m_current;
  bool is_design_open() const { return m_design_open; }

 private:
  friend struct project_access;
  bool m_design_open = false;
};

class KCU_FACADE {
 public:
  virtual ~KCU_FACADE();
  virtual HDB_NAMESPACE* get_namespace() const;
};

class KCU_FRAMEWORK {
 public:
  // Null when the compile framework is not up.
  static KCU_FRAMEWORK* get_kcu_instance();
  // Null when the framework has no facade.
  KCU_FACADE* get_facade() const;
};

namespace host::design {
// Thrown by a host call that a test made fail.
struct failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// No project; a compile framework with a facade; both name spaces present; nothing throws;
// no partial-reconfiguration partition.
void reset();
// Whether the top design has a partial-reconfiguration partition.
void set_pr_partition(bool present);
void open_project(bool design_open);
void close_project();
void set_kcu_instance(bool present);
void set_facade(bool present);
// The name spaces that the design root's hierarchy and the facade answer (null allowed).
void set_root_namespace(HDB_NAMESPACE* ns);
void set_facade_namespace(HDB_NAMESPACE* ns);
HDB_NAMESPACE* root_namespace();
HDB_NAMESPACE* facade_namespace();
// The named call ("KHD_ROOT::get_design", "KHD_DESIGN::get_hierarchy",
// "KHD_HIERARCHY::get_namespace", "KCU_FACADE::get_namespace") throws `failure`; "" for none.
void throw_from(const std::string& call);
// The virtual calls made, in order; a flow forgets them when it starts.
std::vector<std::string> calls();
void clear_calls();
}  // namespace host::design
