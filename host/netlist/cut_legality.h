#pragma once
// Atom legality: the verdict of one atom's checking and the host's rule objects.
//
// The atom-legality framework: plugins registered per atom type (CUT_ATOM_LEGALITY::
// add_plugin, which takes ownership) are run on every atom of a served type by
// host::legality::run, one verdict object per atom; the framework keeps what was
// registered and what each run found. A plugin's served types are the host's contract:
// the base holds them (an array the plugin allocates with new[] and frees, and its count).
//
// A CUT_ATOM_LEGALITY collects the outcome of the rules processed against it: a rule that
// fails makes it illegal (is_legal() stays false from then on) and is noted in failures().
// A failing rule posts its override message when it has one (with the display message
// attached beneath it), else the display message alone; a rule with neither posts nothing.
// A rule on a parameter the atom does not carry has nothing to check and passes. Rules see
// signals across hierarchy (traversal mode 1); index ranges are inclusive.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cga.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class MSG_POST;

class CUT_ATOM_LEGALITY;

class CUT_ATOM_LEGALITY_PLUGIN {
 public:
  CUT_ATOM_LEGALITY_PLUGIN() = default;
  virtual ~CUT_ATOM_LEGALITY_PLUGIN();
  CUT_ATOM_LEGALITY_PLUGIN(const CUT_ATOM_LEGALITY_PLUGIN&) = delete;
  CUT_ATOM_LEGALITY_PLUGIN& operator=(const CUT_ATOM_LEGALITY_PLUGIN&) = delete;
  // True when the atom is legal.
  virtual bool check_atom(CUT_ATOM_LEGALITY* legality, CDB_ATOM_NODE* atom) = 0;

  const std::uint16_t* served_types() const { return m_atom_types; }
  int served_type_count() const { return m_atom_type_count; }

 protected:
  std::uint16_t* m_atom_types = nullptr;
  int m_atom_type_count = 0;
};

class CUT_ATOM_LEGALITY {
 public:
  // Registers the plugin for its served types; the framework owns it from then on.
  static void add_plugin(CUT_ATOM_LEGALITY_PLUGIN* plugin);

  CUT_ATOM_LEGALITY() = default;
  CUT_ATOM_LEGALITY(const CUT_ATOM_LEGALITY&) = delete;
  CUT_ATOM_LEGALITY& operator=(const CUT_ATOM_LEGALITY&) = delete;

  bool is_legal() const { return m_legal; }

  // ---- stand-in ----
  void note_failure(std::string rule);
  // Texts of the failed rules, in order ("TIME_PARAM_VALUE(78, 600000000, 1600000000)").
  const std::vector<std::string>& failures() const { return m_failures; }

 private:
  bool m_legal = true;
  std::vector<std::string> m_failures;
};

class CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom);
  virtual ~CUT_ATOM_LEGALITY_RULE();
  CUT_ATOM_LEGALITY_RULE(const CUT_ATOM_LEGALITY_RULE&) = delete;
  CUT_ATOM_LEGALITY_RULE& operator=(const CUT_ATOM_LEGALITY_RULE&) = delete;

  // Each takes ownership; the messages are posted when the rule fails.
  void add_sub_msg_for_display_if_necessary(MSG_POST* msg);
  void set_override_msg(MSG_POST* msg);
  // Checks the atom; answers whether it passed.
  bool process();

 protected:
  const CDB_ATOM_NODE* atom() const { return m_atom; }
  virtual bool check() const = 0;
  virtual std::string describe() const = 0;

 private:
  CUT_ATOM_LEGALITY* m_legality;
  const CDB_ATOM_NODE* m_atom;
  std::unique_ptr<MSG_POST> m_msg;
  std::unique_ptr<MSG_POST> m_override;
};

// The atom's time parameter lies within [minimum, maximum] (counts of the time values).
class CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE : public CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_TIME_PARAM_VALUE_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int time_param,
                                          int time_unit, const BIG_TIME& minimum, const BIG_TIME& maximum);

 protected:
  bool check() const override;
  std::string describe() const override;

 private:
  int m_param;
  int m_unit;
  BIG_TIME m_min;
  BIG_TIME m_max;
};

// Some input term of the port within the index range exists, and every such term is driven.
class CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE : public CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port,
                                              int first_index, int last_index, int post_type);

 protected:
  bool check() const override;
  std::string describe() const override;

 private:
  int m_port;
  int m_first;
  int m_last;
};

// As must-be-driven, and every such term is driven by an output of kind `source_port` of
// an atom of basic type `source_basic_type` (a number, host/netlist/cdb_atom_kind.h).
class CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE : public CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_IPORT_MUST_BE_DRIVEN_BY_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port,
                                                 int source_basic_type, int source_port, int option_a, int option_b,
                                                 int first_index, int last_index, int post_type);

 protected:
  bool check() const override;
  std::string describe() const override;

 private:
  int m_port;
  int m_basic_type;
  int m_source_port;
  int m_first;
  int m_last;
};

// Every driven input term of the port is driven by one of the legal sources: an output of
// that kind, within its index range, of an atom of that basic type. Undriven terms pass.
class CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE : public CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port,
                                                    int option_a, int option_b);
  // `basic_type` is a numbered basic type (host/netlist/cdb_atom_kind.h).
  void add_legal_source(int basic_type, int source_port, int first_index, int last_index);

 protected:
  bool check() const override;
  std::string describe() const override;

 private:
  struct source {
    int basic_type;
    int port;
    int first;
    int last;
  };
  int m_port;
  std::vector<source> m_sources;
};

// Some output term of the atom drives something.
class CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE : public CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_MUST_HAVE_FANOUT_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int post_type);

 protected:
  bool check() const override;
  std::string describe() const override;
};

// A rule on the output terms of one port within an index range. With a maximum total
// fan-out, the terms together may feed at most that many input terms.
class CUT_ATOM_OPORT_LEGALITY_RULE : public CUT_ATOM_LEGALITY_RULE {
 public:
  CUT_ATOM_OPORT_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port, int first_index,
                               int last_index);
  void set_max_total_fanout(int count) { m_max_fanout = count; }

 protected:
  // The input terms the port's outputs feed, in term and fan-out order.
  std::vector<const CDB_ATOM_ITERM*> destinations() const;
  bool fanout_within_maximum() const;
  int port() const { return m_port; }

 private:
  int m_port;
  int m_first;
  int m_last;
  int m_max_fanout = -1;
};

// Every destination is an input of kind `destination_port` of an atom of basic type
// `destination_basic_type` (a number, host/netlist/cdb_atom_kind.h).
class CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE : public CUT_ATOM_OPORT_LEGALITY_RULE {
 public:
  CUT_ATOM_OPORT_CAN_ONLY_DRIVE_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port,
                                              int destination_basic_type, int destination_port, int option,
                                              int first_index, int last_index);

 protected:
  bool check() const override;
  std::string describe() const override;

 private:
  int m_basic_type;
  int m_destination_port;
};

// Every destination is one of the legal destinations (basic type number, input kind).
class CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE : public CUT_ATOM_OPORT_LEGALITY_RULE {
 public:
  CUT_ATOM_OPORT_CAN_ONLY_DRIVE_COMPOSITE_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom,
                                                        int port, int option, int first_index, int last_index);
  void add_legal_destination(int basic_type, int destination_port);

 protected:
  bool check() const override;
  std::string describe() const override;

 private:
  std::vector<std::pair<int, int>> m_destinations;
};

// No output term of the port within the index range drives anything.
class CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE : public CUT_ATOM_OPORT_LEGALITY_RULE {
 public:
  CUT_ATOM_OPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE(CUT_ATOM_LEGALITY* legality, const CDB_ATOM_NODE* atom, int port,
                                                     int post_type, int first_index, int last_index);

 protected:
  bool check() const override;
  std::string describe() const override;
};

class CDB_ATOM_NETLIST;
namespace host::legality {
struct registration {
  CUT_ATOM_LEGALITY_PLUGIN* plugin;
  std::vector<int> atom_types;
};
// What was registered, in order.
std::vector<registration> registered();
struct verdict {
  std::string atom;  // hierarchy path
  int atom_type;
  bool legal;
  std::vector<std::string> failures;
};
// Runs every plugin on each atom of the design of a type it serves, in netlist order
// (atoms through black boxes), and answers the verdicts; the last run's are kept (runs()).
std::vector<verdict> run(CDB_ATOM_NETLIST& design);
std::vector<verdict> runs();
// Deletes the plugins (through their virtual destructor) and forgets everything.
void reset();
}  // namespace host::legality
