/*
 * Implements the atom modification utility on top of the atom netlist. Each public edit first
 * checks its arguments with AMM_ASSERT, which reports an internal error and does not return. It
 * then changes the netlist through atom and netlist calls and appends one text line to m_edits
 * through record. output_of and input_of fetch a term or add it when absent, so connections and
 * moves work on atoms that lack the port. duplicate_atom numbers copies per owner and kind in
 * m_duplicates, which lives as long as the utility, so numbering carries across calls on one
 * utility.
 */
#include "host/periphery/amm.h"

#include <fmt/format.h>

#include <string_view>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/runtime/ktl.h"
#include "host/runtime/msg.h"

namespace {
// The error is reported under the "AMM" tag with this file and the failing line; report must not
// return.
[[noreturn]] void amm_internal_error(const char* text, int line) {
  MSG_INTERNAL_ERROR::report(text, "AMM", __FILE__, line);
}
// The condition text is passed as written. The do/while(0) wrapper makes the macro a single
// statement inside an if/else.
#define AMM_ASSERT(cond) \
  do { if (!(cond)) amm_internal_error(#cond, __LINE__); } while (0)

// The output kind every LCELL gets at index 0 when create_atom makes it.
constexpr int k_lcell_output = 9;

// A printable name for log lines; a null atom prints "(null)".
std::string name_of(const CDB_ATOM_NODE* atom) { return atom ? atom->get_name() : "(null)"; }

// Returns the existing output term, or else the one add_output_term makes for that kind and index.
CDB_ATOM_OTERM* output_of(CDB_ATOM_NODE* atom, int port, int index) {
  CDB_ATOM_OTERM* term = atom->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(port), index);
  return term ? term : atom->add_output_term(DB_OUTPUT_PORT_TYPE(port), index);
}

// Returns the existing input term, or else the one add_input_term makes.
CDB_ATOM_ITERM* input_of(CDB_ATOM_NODE* atom, int port, int index) {
  CDB_ATOM_ITERM* term = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
  return term ? term : atom->add_input_term(DB_INPUT_PORT_TYPE(port), index);
}

// "<owner>~<kind>" of an atom's copies (see duplicate_atom).
std::string duplicate_base(const CDB_ATOM_NODE& atom) {
  const std::string& name = atom.get_name();
  const std::size_t owner_end = name.rfind('~');
  const std::string_view basic_type = atom.get_basic_type().cname();
  // Example: name "pll0~refclk_Duplicate_1" with basic type "REFCLK_INPUT" gives owner "pll0" and
  // kind "refclk", so the result is "pll0~refclk". A basic type without '_' is used whole, and a
  // name without '~' is the owner whole.
  const std::string kind = stl_tolower(basic_type.substr(0, basic_type.find('_')));
  return (owner_end == std::string::npos ? name : name.substr(0, owner_end)) + "~" + kind;
}
}  // namespace

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom(int atom_type, int variant, const std::string& name,
                                                 CDB_ATOM_NETLIST* parent) {
  // A null parent fails the assertion before anything is made.
  AMM_ASSERT(parent != nullptr);
  // A number with no atom type gives a null symbol and fails the assertion.
  const KSYM type = cdb_atom_type_of_number(atom_type);
  AMM_ASSERT(!type.is_null());
  // The basic type is looked up under the same name as the atom type.
  CDB_ATOM_NODE* atom = parent->create_atom(name, type, cdb_basic_type(type.cname()));
  atom->set_param(host::atom_param_name("VARIANT"), std::int64_t{variant});
  // Only an LCELL gets an output at creation; other atom types get outputs from later calls.
  if (atom_type == CDB_ATOM_TYPE_LCELL) atom->add_output_term(DB_OUTPUT_PORT_TYPE(k_lcell_output), 0);
  record(fmt::format("create_atom {} {} {} in {}", type.cname(), variant, name, parent->get_instance_name()));
  return atom;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom_beside(int atom_type, int variant, CDB_ATOM_NODE* reference,
                                                        const std::string& name) {
  AMM_ASSERT(reference != nullptr);
  // The new atom goes into the reference's parent netlist. The name is used as given, with no
  // uniqueness search.
  return create_atom(atom_type, variant, name, reference->get_parent_netlist());
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom_for(int atom_type, int oport_type, CDB_ATOM_NODE* reference,
                                                     const std::string& name) {
  AMM_ASSERT(reference != nullptr);
  AMM_ASSERT(oport_type >= 0);
  // Variant 0 is used, and the name is prefixed with the reference's name and "~". The output is
  // made through output_of, so an existing one is kept.
  CDB_ATOM_NODE* atom = create_atom_beside(atom_type, 0, reference, reference->get_name() + "~" + name);
  (void)output_of(atom, oport_type, 0);
  return atom;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom_beside(CDB_ATOM_BASIC_TYPE basic_type, DB_OUTPUT_PORT_TYPE oport,
                                                        CDB_ATOM_NODE* reference, const std::string& name) {
  AMM_ASSERT(reference != nullptr);
  const KSYM basic = cdb_basic_type_of_number(basic_type);
  // A basic-type number with no symbol fails here.
  AMM_ASSERT(!basic.is_null());
  CDB_ATOM_NETLIST* netlist = reference->get_parent_netlist();
  const std::string base = reference->get_name() + "~" + name;
  std::string unique = base;
  // Example: if "io~clk" is taken, "io~clk_1" is tried, then "io~clk_2", until the netlist has no
  // atom of that name.
  for (int n = 1; netlist->find_atom(unique); ++n) unique = base + "_" + std::to_string(n);
  // The atom type is the ATOM_TYPE symbol spelled like the basic type.
  CDB_ATOM_NODE* atom = netlist->create_atom(unique, KSYM::use(ksym_ns::ATOM_TYPE, basic.cname()), basic);
  atom->add_output_term(oport, 0);
  record(fmt::format("create_atom {} {}[0] {} in {}", basic.cname(), dsym_port_type_symbol(false, oport).cname(), unique,
                     netlist->get_instance_name()));
  return atom;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::duplicate_atom(CDB_ATOM_NODE* atom) {
  AMM_ASSERT(atom != nullptr);
  // Black boxes cannot be copied.
  AMM_ASSERT(!atom->is_blackbox());
  CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
  const std::string base = duplicate_base(*atom);
  // This is a reference into m_duplicates. A new base starts at 0, so the first copy is
  // "_Duplicate_1". The stored value is the last k tried, including names skipped because they
  // already existed.
  int& last = m_duplicates[base];
  std::string name;
  // k is incremented before each try, so the loop ends on the first free name.
  do name = fmt::format("{}_Duplicate_{}", base, ++last);
  while (netlist->find_atom(name));
  CDB_ATOM_NODE* copy = netlist->create_atom(name, atom->get_atom_type(), atom->get_basic_type());
  // Every parameter is copied, including instance names of outputs kept as parameters.
  for (const auto& [param, value] : atom->get_params()) copy->set_param(param, value);
  for (const CDB_ATOM_ITERM* term : atom->iterms()) {
    CDB_ATOM_ITERM* to = copy->add_input_term(term->get_port_type(), term->get_port_index());
    to->set_inverted(term->is_inverted());
    to->set_global(term->is_global());
    to->set_sourceless(term->is_sourceless());
    // A driven input joins the same driver. An undriven constant input is tied to the same level.
    // Any other input stays unconnected and keeps only the three flags copied above.
    if (term->get_driver()) term->get_driver()->connect(to);
    else if (term->is_constant()) to->tie_to_constant(term->get_constant_level());
  }
  // Outputs are made without fan-out, so the copy drives nothing until connected.
  for (const CDB_ATOM_OTERM* term : atom->oterms()) copy->add_output_term(term->get_port_type(), term->get_port_index());
  record(fmt::format("duplicate_atom {} as {}", atom->get_name(), name));
  return copy;
}

CDB_ATOM_OTERM* AMM_ATOM_MOD_UTILITY::create_oterm(CDB_ATOM_NODE* atom, int port, int index, const std::string& name) {
  AMM_ASSERT(atom != nullptr);
  CDB_ATOM_OTERM* term = output_of(atom, port, index);
  // The instance name is stored as an atom parameter keyed by port and index, not on the term.
  atom->set_param(host::oterm_name_param(port, index), name);
  record(fmt::format("create_oterm {}.{}[{}] {}", atom->get_name(), term->get_port_symbol().cname(), index, name));
  return term;
}

void AMM_ATOM_MOD_UTILITY::set_lut_mask(CDB_ATOM_NODE* atom, std::uint64_t mask, int inputs) {
  AMM_ASSERT(atom != nullptr);
  // The mask's 64 bits are stored in a signed 64-bit parameter, and the input count in a second
  // parameter.
  atom->set_param(host::atom_param_name("LUT_MASK"), static_cast<std::int64_t>(mask));
  atom->set_param(host::atom_param_name("LUT_INPUTS"), std::int64_t{inputs});
  record(fmt::format("set_lut_mask {} 0x{:x} {}", atom->get_name(), mask, inputs));
}

void AMM_ATOM_MOD_UTILITY::disconnect_iterm(CDB_ATOM_ITERM* term, bool remove) {
  AMM_ASSERT(term != nullptr);
  CDB_ATOM_NODE* atom = term->get_atom();
  // The line is recorded before the term is disconnected or removed, while its port symbol can
  // still be read.
  record(fmt::format("disconnect_iterm {} {}[{}]{}", atom->get_name(), term->get_port_symbol().cname(),
                     term->get_port_index(), remove ? " removed" : ""));
  term->disconnect();
  // Removal comes after disconnect, so the term leaves its net first.
  if (remove) atom->remove_input_term(term);
}

void AMM_ATOM_MOD_UTILITY::connect(const AMM_CONNECTION& c) {
  AMM_ASSERT(c.src_atom != nullptr && c.dst_atom != nullptr);
  // The -1 defaults of AMM_CONNECTION fail here, so every port kind and index must be set.
  AMM_ASSERT(c.oport_type >= 0 && c.src_index >= 0 && c.iport_type >= 0 && c.dst_index >= 0);
  CDB_ATOM_OTERM* from = output_of(c.src_atom, c.oport_type, c.src_index);
  CDB_ATOM_ITERM* to = input_of(c.dst_atom, c.iport_type, c.dst_index);
  // A destination for which is_connected(true) holds is cut loose before the new driver is
  // attached.
  if (to->is_connected(true)) to->disconnect();
  from->connect(to);
  record(fmt::format("connect {}.{}[{}] -> {}.{}[{}]", name_of(c.src_atom), from->get_port_symbol().cname(),
                     c.src_index, name_of(c.dst_atom), to->get_port_symbol().cname(), c.dst_index));
}

void AMM_ATOM_MOD_UTILITY::move_iterm(CDB_ATOM_NODE* atom, int port, int index, CDB_ATOM_NODE* new_atom, int new_port,
                                      int new_index) {
  AMM_ASSERT(atom != nullptr && new_atom != nullptr);
  // The move is recorded before any check, so a move that finds nothing to do is still logged.
  record(fmt::format("move_iterm {}.{}[{}] -> {}.{}[{}]", atom->get_name(), dsym_port_type_symbol(true, port).cname(),
                     index, new_atom->get_name(), dsym_port_type_symbol(true, new_port).cname(), new_index));
  CDB_ATOM_ITERM* from = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(port), index);
  CDB_ATOM_OTERM* driver = from ? from->get_driver() : nullptr;
  // A missing or undriven source input leaves both atoms unchanged.
  if (!driver) return;
  CDB_ATOM_ITERM* to = input_of(new_atom, new_port, new_index);
  // Moving a term onto itself would only disconnect it, so it is left alone.
  if (to == from) return;
  // The old input is freed first and the target cleared next; then the saved driver feeds the
  // target.
  from->disconnect();
  if (to->is_connected(true)) to->disconnect();
  driver->connect(to);
}

void AMM_ATOM_MOD_UTILITY::connect_ports(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) {
  // Both ends use index 0.
  connect({src, oport, 0, dst, iport, 0});
}

void AMM_ATOM_MOD_UTILITY::move_oterm(CDB_ATOM_NODE* from, int from_port, int from_index, CDB_ATOM_NODE* to,
                                      int to_port, int to_index, int options) {
  AMM_ASSERT(from != nullptr && to != nullptr);
  record(fmt::format("move_oterm {}.{}[{}] -> {}.{}[{}] (options {})", from->get_name(),
                     dsym_port_type_symbol(false, from_port).cname(), from_index, to->get_name(),
                     dsym_port_type_symbol(false, to_port).cname(), to_index, options));
  CDB_ATOM_OTERM* source = from->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(from_port), from_index);
  // A missing output, or one with no fan-out, moves nothing.
  if (!source || !source->has_raw_fanout()) return;
  CDB_ATOM_OTERM* target = output_of(to, to_port, to_index);
  // Same term: moving its fan-out onto itself is skipped.
  if (target == source) return;
  // The fan-out is copied first, because each disconnect changes the list being walked.
  std::vector<CDB_ATOM_ITERM*> fanout(source->raw_iterm_fanout().begin(), source->raw_iterm_fanout().end());
  for (CDB_ATOM_ITERM* term : fanout) {
    term->disconnect();
    target->connect(term);
  }
}

void AMM_ATOM_MOD_UTILITY::rename_oterm(CDB_ATOM_OTERM* old_term, CDB_ATOM_NODE* atom, int port, int index,
                                        const std::string& name) {
  AMM_ASSERT(atom != nullptr);
  // The old name parameter is erased from the old term's own atom, which need not be `atom`.
  if (old_term)
    old_term->get_atom()->erase_param(host::oterm_name_param(old_term->get_port_type(), old_term->get_port_index()));
  (void)output_of(atom, port, index);
  atom->set_param(host::oterm_name_param(port, index), name);
  record(fmt::format("rename_oterm {}.{}[{}] {}", atom->get_name(), dsym_port_type_symbol(false, port).cname(), index,
                     name));
}

void AMM_ATOM_MOD_UTILITY::remove_atom(CDB_ATOM_NODE* atom, int options, int flags) {
  AMM_ASSERT(atom != nullptr);
  // The line is recorded before the delete, while the atom's name can still be read.
  record(fmt::format("remove_atom {} (options {}, flags {})", atom->get_name(), options, flags));
  atom->get_parent_netlist()->delete_atom(atom);
}

std::string AMM_ATOM_MOD_UTILITY::oterm_instance_name(const CDB_ATOM_OTERM* term) {
  // Forwards to host::oterm_instance_name, which reads the name create_oterm and rename_oterm
  // store.
  return host::oterm_instance_name(term);
}
