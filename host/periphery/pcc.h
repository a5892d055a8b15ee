#pragma once
// Periphery placement core: the base of every periphery module (PCC_MODULE), the module
// registry (PCC_ENV), the periphery flow's environment (PERIPH_FLOW_ENV), the translator of
// element and port kinds to placement symbols (PCC_TRANSLATOR), port rotators and the
// atom modification utility through which modules edit the netlist.
//
// Host order of the model operations, which modules rely on (PCC_ENV::run_model_operations
// keeps it): create_device, alter_device, create_design, alter_design, placement,
// post_process_legal_placement; user_error after a failed placement; clean-up last.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/device/dev.h"
#include "host/device/dev_place.h"
#include "host/periphery/amm.h"
#include "host/periphery/fpp.h"
#include "host/periphery/logdb.h"
#include "host/runtime/ksym.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class DYGR_ROUTE_INFO;
class PCC_MODULE;

// ---- location constraints -------------------------------------------------------------
// Where the user bound an atom: one location, or a region of rectangles.
struct FPP_REGION_CONSTRAINT {
  FPP_LOCATION* location = nullptr;
  std::vector<FPP_BBOX> boxes;
};

// The periphery flow's location constraints, by atom; a cell's are its atom's.
class PFLOW_LOCATION_CONSTRAINTS {
 public:
  // Null when the atom (the cell's atom) has none.
  const FPP_REGION_CONSTRAINT* get(const CDB_ATOM_NODE* atom) const;
  const FPP_REGION_CONSTRAINT* get(const FPP_CELL* cell) const;
  void add(const CDB_ATOM_NODE* atom, FPP_LOCATION* location);
  void add_region(const CDB_ATOM_NODE* atom, std::vector<FPP_BBOX> boxes);
  void clear() { m_by_atom.clear(); }

 private:
  const FPP_REGION_CONSTRAINT* get(unsigned atom_id) const;
  std::map<unsigned, FPP_REGION_CONSTRAINT> m_by_atom;
};

// ---- the periphery flow's environment -------------------------------------------------
// What the host's flow has current while it creates and drives the modules, besides the
// current device (DMGR_UTILITY): the design's atom netlist and the device's route, place
// and pad facts. A module takes them when it is constructed.
class PERIPH_FLOW_ENV {
 public:
  static PERIPH_FLOW_ENV& get();

  struct current {
    CDB_ATOM_NETLIST* netlist = nullptr;
    DYGR_ROUTE_INFO* route_info = nullptr;
    DEV_PLACE_INFO* place_info = nullptr;
    DEV_PAD_INFO* pad_info = nullptr;
  };
  void set_current(const current& c) { m_current = c; }
  // Forgets the current facts and the location constraints.
  void clear() {
    m_current = {};
    m_constraints.clear();
  }
  PFLOW_LOCATION_CONSTRAINTS& location_constraints() { return m_constraints; }

  CDB_ATOM_NETLIST* netlist() const { return m_current.netlist; }
  DYGR_ROUTE_INFO* route_info() const { return m_current.route_info; }
  DEV_PLACE_INFO* place_info() const { return m_current.place_info; }
  DEV_PAD_INFO* pad_info() const { return m_current.pad_info; }
  // The atom of an id in the current netlist, or null.
  CDB_ATOM_NODE* find_atom(unsigned id) const;

 private:
  current m_current;
  PFLOW_LOCATION_CONSTRAINTS m_constraints;
};

// ---- the translator ---------------------------------------------------------------------
// Placement symbols of element kinds, atom types and ports. A port's symbol is the port
// kind's name (device symbol translator) and its index, as in "DB_IPORT_REFCLK[2]"; its
// routing node sits at the location of its element. A registration (add_iport_symbols)
// with non-null symbols overrides the type of the port's location and the port's symbol;
// null symbols declare the port with its default symbols. The ports of a reference-tree
// block (element REFTREE_BAL) carry the device's short names: the kind's name with its
// "DB_IPORT"/"DB_OPORT" shortened to "I"/"O", as in "I_BTM_CLK_BIDIR_IN[0]". The element
// of an element symbol is the registered kind of that symbol, else the kind it names.
class PCC_TRANSLATOR {
 public:
  using symbol_pair = std::pair<FPP_SYMBOL, FPP_SYMBOL>;

  static PCC_TRANSLATOR& get();

  // The placement type of an element kind; null for a kind the core does not model.
  FPP_SYMBOL symbol(int element) const;
  // The cell type of an atom type (namespace 10): the type's text.
  FPP_SYMBOL atom_type_symbol(KSYM atom_type) const;

  FPP_SYMBOL iport_symbol(int port, int index) const;
  FPP_SYMBOL oport_symbol(int port, int index) const;
  // (type the port belongs to, port symbol) for a port of the element whose symbol is given.
  symbol_pair iport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const;
  symbol_pair oport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const;
  // (location type, routing-node symbol) of a port of the element kind.
  symbol_pair iport_location_symbols(int element, int port, int index) const;
  symbol_pair oport_location_symbols(int element, int port, int index) const;

  void add_iport_symbols(int element, int port, FPP_SYMBOL type, FPP_SYMBOL port_symbol, int index);
  void add_oport_symbols(int element, int port, FPP_SYMBOL type, FPP_SYMBOL port_symbol, int index);
  // A module's own names: the placement type of an element kind and the symbol of an
  // output port, answered by `symbol` and `oport_symbol` from then on (the latest wins).
  void add_element_symbol(int element, FPP_SYMBOL symbol);
  void add_oport_symbol(int port, int index, FPP_SYMBOL symbol);
  // The text reports show for a location type; the type's own text until one is given.
  void set_location_type_text(FPP_SYMBOL type, std::string text);
  std::string location_type_text(FPP_SYMBOL type) const;

  struct registration {
    bool input;
    int element;
    int port;
    FPP_SYMBOL type;
    FPP_SYMBOL port_symbol;
    int index;
    friend bool operator==(const registration&, const registration&) = default;
  };
  // Every registered port once, in the order of its first registration, with its latest
  // symbols (a module registers its ports each time it is made); and a reset for tests
  // that also forgets the element symbols, output port symbols and type texts.
  std::vector<registration> registrations() const;
  void clear_registrations();

 private:
  struct port_key {
    bool input;
    int element;
    int port;
    int index;
    friend bool operator==(const port_key&, const port_key&) = default;
  };
  struct port_key_hash {
    std::size_t operator()(const port_key& k) const noexcept;
  };
  // "<port kind>[<index>]", or the short form of a reference tree's port, interned once.
  struct port_text_key {
    bool input;
    int port_type;
    int index;
    bool short_form;
    friend bool operator==(const port_text_key&, const port_text_key&) = default;
  };
  struct port_text_key_hash {
    std::size_t operator()(const port_text_key& k) const noexcept;
  };

  void add(const registration& r);
  const registration* find(bool input, int element, int port, int index) const;
  symbol_pair port_symbols(bool input, int element, int port, int index) const;
  int element_of_symbol(FPP_SYMBOL element) const;
  FPP_SYMBOL port_text_symbol(bool input, int port, int index, bool short_form) const;
  std::vector<registration> m_registrations;
  std::unordered_map<port_key, std::size_t, port_key_hash> m_registration_of;
  std::map<int, FPP_SYMBOL> m_element_symbols;
  // Symbols made from texts that never change, kept so that a query interns nothing.
  mutable std::unordered_map<port_text_key, FPP_SYMBOL, port_text_key_hash> m_port_texts;
  mutable std::unordered_map<int, FPP_SYMBOL> m_element_names;
  mutable std::unordered_map<KSYM, FPP_SYMBOL> m_atom_types;
  std::map<std::pair<int, int>, FPP_SYMBOL> m_oport_symbols;
  std::map<FPP_SYMBOL, std::string> m_location_type_texts;
  // Answers of port_symbols and element_of_symbol, asked per site and port: kept until a
  // registration, element symbol or output port symbol changes.
  mutable std::unordered_map<port_key, symbol_pair, port_key_hash> m_port_answers;
  mutable std::unordered_map<FPP_SYMBOL, int> m_element_of;
  void forget_answers();
};

// ---- port rotation -------------------------------------------------------------------------
// One row of the parameters that follow a rotated output counter: the parameter of
// counter n is prefix + n + suffix; kinds 0 time, 1 integer, 2 boolean, 3 enumeration.
struct PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO {
  int kind;
  const char* prefix;
  const char* suffix;
};

using PCC_INPUT_ROTATION_CALLBACK = void (*)(const AMM_CONNECTION& old_connection,
                                             const AMM_CONNECTION& new_connection);
using PCC_OUTPUT_ROTATION_CALLBACK = void (*)(const AMM_CONNECTION& old_connection,
                                              const AMM_CONNECTION& new_connection,
                                              const AMM_CONNECTION& third_connection,
                                              const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
                                              AMM_ATOM_MOD_UTILITY& utility);

// Offers the placer other indices of the same port kind at a site, and calls its callback
// when the placement moved a connection. The module that creates a rotator owns it.
class PCC_PORT_ROTATION_UTIL {
 public:
  virtual ~PCC_PORT_ROTATION_UTIL();
  virtual bool on_legal_placement();
  virtual bool on_alter_design();
  virtual bool on_legal_placement_done(bool success);

  static PCC_PORT_ROTATION_UTIL* create_input_ports_rotator(AMM_ATOM_MOD_UTILITY& utility,
                                                            std::vector<FPP_RR_NODE*> nodes,
                                                            std::vector<FPP_LOCATION*> sites,
                                                            std::vector<std::pair<int, int>> ports,
                                                            PCC_INPUT_ROTATION_CALLBACK callback);
  static PCC_PORT_ROTATION_UTIL* create_output_ports_rotator(
      AMM_ATOM_MOD_UTILITY& utility, std::vector<FPP_RR_NODE*> nodes, std::vector<FPP_LOCATION*> sites,
      std::vector<std::pair<int, int>> ports, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table, int rows,
      PCC_OUTPUT_ROTATION_CALLBACK callback);
  // The restriction target that keeps a port from rotating.
  static FPP_SYMBOL source_rotator();
  // Copy the atom parameter prefix + from + suffix (namespace 7) to prefix + to + suffix,
  // when the atom has it with a value of the kind (time: a number or a text with its unit;
  // integer and boolean: a number; enumeration: a symbol). Answer whether it was copied.
  static bool on_set_atom_cga_time_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix, int from, int to);
  static bool on_set_atom_cga_int_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix, int from, int to);
  static bool on_set_atom_cga_bool_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix, int from, int to);
  static bool on_set_atom_cga_enum_data(CDB_ATOM_NODE* atom, const char* prefix, const char* suffix, int from, int to);

  bool is_input() const { return m_input_callback != nullptr; }
  const std::vector<FPP_RR_NODE*>& nodes() const { return m_nodes; }
  const std::vector<FPP_LOCATION*>& sites() const { return m_sites; }
  const std::vector<std::pair<int, int>>& ports() const { return m_ports; }
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* table() const { return m_table; }
  int rows() const { return m_rows; }
  // What the placer's rotation answers in a hook ("on_legal_placement", ...): true unless
  // a test made it fail.
  void fail_hook(const std::string& hook) { m_failing_hooks.push_back(hook); }
  // The host's record of the hooks called, in order ("on_alter_design", ...).
  std::vector<std::string> calls() const { return {m_calls.begin(), m_calls.end()}; }
  // Every rotator alive, in creation order (what the host program prints).
  static std::vector<const PCC_PORT_ROTATION_UTIL*> live();
  // "input DB_IPORT_3164[0..3] DB_IPORT_14272[0] at <site>", "output DB_OPORT_4550[0..8] at <site>".
  std::string text() const;

  // What the placer does when it moved a connection: the callback runs.
  void rotate_input(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection);
  void rotate_output(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                     const AMM_CONNECTION& third_connection);

 private:
  explicit PCC_PORT_ROTATION_UTIL(AMM_ATOM_MOD_UTILITY& utility) : m_utility(utility) {}
  AMM_ATOM_MOD_UTILITY& m_utility;
  std::vector<FPP_RR_NODE*> m_nodes;
  std::vector<FPP_LOCATION*> m_sites;
  std::vector<std::pair<int, int>> m_ports;
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* m_table = nullptr;
  int m_rows = 0;
  PCC_INPUT_ROTATION_CALLBACK m_input_callback = nullptr;
  PCC_OUTPUT_ROTATION_CALLBACK m_output_callback = nullptr;
  // The hooks' own texts: a flow makes dozens of rotators per IOPLL site and calls each
  // hook once, so the record copies no text.
  std::vector<const char*> m_calls;
  std::vector<std::string> m_failing_hooks;
  // The list of live rotators runs through the rotators themselves, so that one joins and
  // leaves it without an allocation or a search.
  PCC_PORT_ROTATION_UTIL* m_prev_live = nullptr;
  PCC_PORT_ROTATION_UTIL* m_next_live = nullptr;
  bool answer(const char* hook) const;
  static PCC_PORT_ROTATION_UTIL* enlist(PCC_PORT_ROTATION_UTIL* rotator);
};

// ---- LUT masks of rotated output counters ---------------------------------------------------
// One output-counter move of an IOPLL whose LUT masks downstream must follow.
struct PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT {
  unsigned atom_id;
  int from_index;
  int to_index;
  friend bool operator==(const PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT&,
                         const PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT&) = default;
};
using PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP = std::multimap<unsigned, PCC_ROTATED_PLL_OUTPUT_COUNTER_STRUCT>;

class PCC_LUTMASK_REMAP_UTIL {
 public:
  // Notes the move of the IOPLL's output from `from_index` to `to_index` in `rotated`
  // (keyed by atom id), where the host remaps the LUT masks it feeds; the call goes to
  // the call log ("PCC_LUTMASK_REMAP_UTIL::post_process_pll_output_counter_remap_lut_op(
  // <atom id>, <from>, <to>, <family>)").
  static void post_process_pll_output_counter_remap_lut_op(AMM_ATOM_MOD_UTILITY& utility,
                                                           PCC_ROTATED_PLL_OUTPUT_COUNTER_MAP& rotated,
                                                           CDB_ATOM_NODE* iopll, void* options, int from_index,
                                                           int to_index, int family);
};

// ---- merge groups ------------------------------------------------------------------------
// The PLL merge legality of the atom utility library: whether two PLL atoms may share one
// site. The stand-in's rule: both are IOPLLs, driven by the same atom at reference-clock
// input 0 (3164, index 0; or both undriven there), with the same parameters.
class CUT_TORRENTV_PLL_MERGE_LEGALITY {
 public:
  virtual ~CUT_TORRENTV_PLL_MERGE_LEGALITY();
  virtual bool can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
};

// Groups the design's atoms of some element kinds that may share one site. Atoms join
// the first group all of whose members the checker lets them merge with, in netlist
// order; groups are numbered from 0. Under the stand-in's own rule, which is an
// equivalence, the groups are found through a hash of what the rule compares.
class PCC_MERGE_ATOM_GROUPS {
 public:
  PCC_MERGE_ATOM_GROUPS(const char* name, const CUT_TORRENTV_PLL_MERGE_LEGALITY* checker, std::vector<int> elements);

  void add_atoms_from_design(const CDB_ATOM_NETLIST* netlist);
  // Gives the cell the group value of its atom; FPP_NO_MERGE_GROUP when the atom is in
  // no group. `required` is kept for the placer.
  void add_requirement(FPP_CELL* cell, bool required);
  void print_debug_msgs() const;

  const std::string& name() const { return m_name; }
  const std::vector<std::vector<CDB_ATOM_NODE*>>& groups() const { return m_groups; }
  unsigned group_of(unsigned atom_id) const;

 private:
  std::string m_name;
  const CUT_TORRENTV_PLL_MERGE_LEGALITY* m_checker;
  std::vector<int> m_elements;
  std::vector<std::vector<CDB_ATOM_NODE*>> m_groups;
  std::unordered_map<unsigned, unsigned> m_group_of;  // atom id -> group
};

// The merge log of the placement core: each merge it records goes to the log database
// as an entry of kind LOGDB_KIND_MERGE (when the database is open), and stays in the log.
class PCC_LOGDB_MERGE_LOG {
 public:
  void add_merge(const std::string& element_name, const std::string& absorbed, const std::string& surviving);
  const std::vector<LOGDB_ENTRY>& entries() const { return m_entries; }

 private:
  std::vector<LOGDB_ENTRY> m_entries;
};

// ---- the module base ---------------------------------------------------------------------
class PCC_PERIPH_MODULE {};

class PCC_MODULE : public PCC_PERIPH_MODULE, public FPP_MODULE {
 public:
  PCC_MODULE();
  ~PCC_MODULE() override;
  PCC_MODULE(const PCC_MODULE&) = delete;
  PCC_MODULE& operator=(const PCC_MODULE&) = delete;

  // The placement operations, in slot order. Hooks answer true for success; the defaults
  // do nothing and succeed.
  virtual int id() const;
  virtual const std::string& name() const = 0;
  virtual bool move(FPP_CELL* cell, FPP_LOCATION* location);
  virtual bool can_likely_place(const FPP_CELL* cell, const FPP_LOCATION* location) const;
  virtual bool forward_check(const FPP_CELL* cell, const FPP_LOCATION* location);
  virtual bool on_place(FPP_CELL* cell, FPP_LOCATION* location);
  virtual bool on_unplace(FPP_CELL* cell, FPP_LOCATION* location);
  virtual FPP_CELL* next_cell_to_place(const std::vector<FPP_CELL*>& candidates);
  virtual bool sort_locations(const FPP_CELL* cell, std::vector<FPP_LOCATION*>& locations);
  virtual bool adjust_flexibility(const FPP_CELL* cell, int& flexibility);
  virtual bool adjust_flexibility(const FPP_LOCATION* location, int& flexibility);
  virtual bool cell_extents(const FPP_CELL* cell, int& width, int& height) const;
  virtual std::string guess_atom_name(const FPP_CELL* cell) const;
  virtual std::string clk_reg_cell_detailed_info(const FPP_CELL* cell) const;
  virtual std::string user_ip_name(const FPP_CELL* cell) const;
  virtual std::string user_name(const FPP_CELL* cell) const;
  virtual std::string user_description(const FPP_CELL* cell) const;
  virtual std::string user_location(const FPP_LOCATION* location) const;
  virtual std::string user_type(const FPP_CELL* cell) const;
  virtual std::string user_error_port_signal(const FPP_CELL* cell, FPP_SYMBOL port) const;
  // Explains a failed placement by storing a message in `result`; the default leaves it.
  virtual void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& result);
  virtual bool get_competing_signals_and_generate_report(const FPP_FAILED_CONSTRAINT& failure);
  virtual void set_device(FPP_DEVICE* device);
  virtual void set_design(FPP_DESIGN* design);
  // Whether the flow must run the module; the host's default is yes.
  virtual bool is_required();
  virtual bool create_device();
  virtual bool validate_device();
  virtual bool alter_device();
  virtual bool cleanup_device();
  virtual bool create_design();
  virtual bool validate_design();
  virtual bool alter_design();
  virtual bool cleanup_design();
  virtual bool netlist_read_assignments();
  virtual bool netlist_legalize_without_design();
  virtual bool netlist_legalize_with_design();
  virtual bool netlist_flush();
  virtual bool design_read_assignments();
  virtual bool pre_placement_legality_checks();
  virtual bool modify_placement();
  virtual bool post_process_legal_placement();
  virtual bool create_pr_rcf_for_global_signals();
  virtual bool publish_routing();
  virtual bool post_placement_annotation_op();
  virtual bool generate_post_placement_report();
  virtual bool auto_promote_io_std();
  virtual bool failed_placement_postop();
  virtual bool add_optional_constraints();
  virtual bool post_placement_convergence_operations();
  virtual bool post_core_clock_planning_op();
  virtual bool lock_placed_cells();
  virtual bool add_placer_hint(FPP_CELL* cell, FPP_LOCATION* location);
  virtual bool clear_placer_hints();
  // A cell for an atom (payload: the atom's id; name: its name), a cell that stands for
  // no atom, and a cell for an atom inside a parent cell.
  virtual FPP_CELL* create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom);
  virtual FPP_CELL* create_cell(FPP_SYMBOL type, const std::string& name);
  virtual FPP_CELL* create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom, FPP_CELL* parent);
  virtual FPP_CELL* clone_cell(const FPP_CELL* cell);
  // True: rotation between the two cells is restricted. The default restricts.
  virtual bool restrict_rotation(const FPP_CELL* a, const FPP_CELL* b) const;
  virtual FPP_SYMBOL get_atom_symbol(const CDB_ATOM_NODE* atom) const;
  virtual FPP_SYMBOL dev_element_enum_to_symbol(int element) const;
  virtual PCC_TRANSLATOR::symbol_pair iport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const;
  virtual PCC_TRANSLATOR::symbol_pair oport_enum_to_symbol(FPP_SYMBOL element, int port, int index) const;
  virtual void get_non_atom_cells(std::vector<FPP_CELL*>& out) const;

  // The block a location stands for: its payload, or DEV_ILLEGAL_GLOBAL_ID. It needs no
  // module, so code outside a module (the shared PLL checks) asks it too.
  static int get_gid_from_fpp_location(const FPP_LOCATION* location);

  FPP_DEVICE* fpp_device() const { return m_fpp_device; }
  FPP_DESIGN* fpp_design() const { return m_fpp_design; }
  AMM_ATOM_MOD_UTILITY& atom_mod_utility() { return m_atom_mod_utility; }

 protected:
  // ---- location, gid and routing-element services ----
  // A root location for the block, typed by its element's symbol, named after it and at
  // its x and y; null when there is no such block, no device, or the core does not model
  // the kind.
  FPP_LOCATION* create_location(int gid);
  // A location for the block with one child location for each of its sub-blocks that
  // gets one, recursively; null as above.
  FPP_LOCATION* create_location_recursively(int gid);
  // Routing elements of a block's input (output) ports of one kind, by port index; the
  // output form keeps invalid ones as DEV_ILLEGAL_GLOBAL_ID.
  std::vector<int> get_iport_re_gid_from_block_gid(int block, int port) const;
  std::vector<int> get_blk_output_re_gids(int block, int port) const;
  // The block of the element kind that owns the routing element, or DEV_ILLEGAL_GLOBAL_ID.
  int get_block_gid_from_re_gid(int re, int element) const;
  // Appends the routing elements of `kind` within `depth` levels of fan-in (fan-out) that
  // belong to a block of `owner_element` through its output (input) port `owner_port`.
  void collect_res_in_fanin_by_port_type(int re, int kind, int depth, std::vector<int>& out, int owner_element,
                                         int owner_port) const;
  void collect_res_in_fanout_by_port_type(int re, int kind, int depth, std::vector<int>& out, int owner_element,
                                          int owner_port) const;
  void collect_res_in_fanout_by_type(int re, int kind, int depth, std::vector<int>& out) const;
  // A root location of the type for the block (payload the gid), named after the block;
  // null without a device.
  FPP_LOCATION* create_location_with_gid(FPP_SYMBOL type, unsigned gid);
  // The x of the die's zipper in the row at y.
  unsigned get_zipper_x_coordinate(unsigned y) const;
  // The locations of `type` whose routing node `entry_port` the placement routing graph
  // reaches from the start location's node `out_port` (none when it has no such node):
  // each once, in the order a breadth-first walk of the fan-outs meets them; the walk does
  // not go on through them.
  void find_locs_from_fpp_rr_graph(std::vector<FPP_LOCATION*>& out, const FPP_LOCATION* start, FPP_SYMBOL out_port,
                                   FPP_SYMBOL type, FPP_SYMBOL entry_port) const;
  // The atom a cell stands for (null for none), and the name the module shows for an atom.
  CDB_ATOM_NODE* get_atom_from_fpp_cell(const FPP_CELL* cell) const;
  std::string get_atom_name(const CDB_ATOM_NODE* atom) const;
  // How many routing elements of `kind` lie within `depth` levels of fan-in of the routing
  // element the node stands for (each counted once); 0 for a node that stands for none.
  int get_num_connections_to_res_in_fanin(const FPP_RR_NODE* node, int kind, int depth) const;

  // ---- merge service ----
  // Merges the atoms of the cells placed together at each location of the type, in
  // location order: at a location the atoms are taken in cell order; each joins the first
  // earlier survivor that the checker (the default rule when null) lets it merge with, or
  // survives itself. An absorbed atom's output fan-outs move to the same outputs of its
  // survivor, the atom is removed (through the module's atom utility) and its cell
  // unplaced; the merge goes to `log` with the description text of the location's element
  // kind. `options` and `report` are kept for the placer. Answers how many were absorbed.
  int merge_atoms_with_custom_checker(FPP_SYMBOL location_type, const CUT_TORRENTV_PLL_MERGE_LEGALITY* checker,
                                      PCC_LOGDB_MERGE_LOG* log, void* options, bool report);

  // ---- data (the family and die info are the current device's at construction) ----
  FPP_DEVICE* m_fpp_device = nullptr;
  FPP_DESIGN* m_fpp_design = nullptr;
  int m_family;  // DEV_FAMILY_ENUM
  CDB_ATOM_NETLIST* m_atom_netlist;
  DEV_DIE_INFO* m_die_info;
  DYGR_ROUTE_INFO* m_route_info;
  DEV_PLACE_INFO* m_place_info;
  DEV_PAD_INFO* m_pad_info;
  DEV_PLACE_INFO* m_block_hierarchy_info;
  AMM_ATOM_MOD_UTILITY m_atom_mod_utility;
  bool m_verbose_debug = false;
  PFLOW_LOCATION_CONSTRAINTS* m_location_constraints;  // the flow's
};

namespace PCC {
// The routing element a routing node stands for, or DEV_ILLEGAL_GLOBAL_ID.
int gid_from_rr_node(const FPP_RR_NODE* node);
// Paths of routing elements (each from its first element to its last) that a module hands
// to the placement core for the chip, which takes the simple ones as fixed routes. The
// stand-in keeps each call's list (host::periph::extracted_re_paths) and notes the call in
// the call log ("PCC::extract_simple_re_paths(<n> paths)").
void extract_simple_re_paths(const std::vector<std::vector<int>>& paths, const DEV_DIE_INFO* chip);
}  // namespace PCC

// ---- the registry ----------------------------------------------------------------------------
class PCC_ENV {
 public:
  static PCC_ENV& get();

  // The environment owns the module from now on.
  void register_module(PCC_MODULE* module);
  const std::vector<PCC_MODULE*>& modules() const { return m_modules; }
  // Deletes every registered module.
  void clear_modules();

  // With it on, every module's is_required answers true.
  bool require_all_modules() const { return m_require_all_modules; }
  void set_require_all_modules(bool on) { m_require_all_modules = on; }
  bool relax_refclk_checks() const { return m_relax_refclk_checks; }
  void set_relax_refclk_checks(bool on) { m_relax_refclk_checks = on; }

  // The netlist operations before placement, each on every required module before the
  // next: netlist_read_assignments, then netlist_legalize_without_design. Answers false at
  // the first that fails; logged as the model operations are.
  bool run_netlist_operations();
  // The host's model operations on every required module, in the host's order:
  // set_device and set_design, then create_device, alter_device, create_design and
  // alter_design, each on all modules before the next. Answers false at the first
  // operation that fails (the rest do not run). Every call is logged ("HELIX_GEN6::create_device").
  bool run_model_operations(FPP_DEVICE& device, FPP_DESIGN& design);
  // After a legal placement: post_process_legal_placement on every required module, in
  // order, logged the same way; false at the first that fails.
  bool run_post_placement();
  const std::vector<std::string>& operation_log() const { return m_operation_log; }

 private:
  std::vector<PCC_MODULE*> required_modules() const;
  bool run_operation(const std::vector<PCC_MODULE*>& modules, const char* name, bool (PCC_MODULE::*call)());
  std::vector<PCC_MODULE*> m_modules;
  std::vector<std::string> m_operation_log;
  bool m_require_all_modules = false;
  bool m_relax_refclk_checks = false;
};

namespace host::periph {
// What a sibling library's module does in create_device, by the module's name, as the flow
// that runs the stand-in siblings sets it (they model nothing of their own): the memory
// interface's module, say, wiring its tile controllers to the IOPLL sites.
using sibling_device_model = std::function<bool(FPP_DEVICE& device)>;
void set_sibling_device_model(const std::string& module, sibling_device_model model);
// Null when none is set.
const sibling_device_model* find_sibling_device_model(const std::string& module);
void clear_sibling_device_models();

// The lists handed to PCC::extract_simple_re_paths, one per call, and a reset for tests.
const std::vector<std::vector<std::vector<int>>>& extracted_re_paths();
void clear_extracted_re_paths();
}  // namespace host::periph
