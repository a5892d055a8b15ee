// The stand-in's atom netlist: terms, connections, boundaries, edits and parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/netlist/cdb_atom.h"
#include "support/host_fixture.h"

namespace {

using test::expect_internal_error;

// Port type numbers for the tests' inputs and outputs; k_in + 1 serves as a second input type
// where a test needs two.
constexpr int k_in = 3;
constexpr int k_out = 4;

// Each test gets a fresh netlist named "top" and a builder bound to it; top must stay declared
// before b, since members are built in declaration order and b is constructed from top.
class cdb_atom : public test::host_test {
 protected:
  CDB_ATOM_NETLIST top{"top"};
  host::netlist_builder b{top};
};

// Collects the atom name of each input term in the output term's fanout, in the order
// raw_iterm_fanout yields them, so a test can compare fanout order as plain strings.
std::vector<std::string> names(const CDB_ATOM_OTERM* oterm) {
  std::vector<std::string> out;
  for (CDB_ATOM_ITERM* t : oterm->raw_iterm_fanout()) out.push_back(t->get_atom()->get_name());
  return out;
}

// IDs come from one pool shared by the top netlist and the black box's child netlist. So the inner
// atom, also named "a", still gets its own ID, and find_atom by ID reaches an atom from either
// netlist. Lookup by name on top finds the top-level "a". The top count of 2 is a and the box, not
// the inner atom.
TEST_F(cdb_atom, ids_are_unique_across_the_design) {
  CDB_ATOM_NODE* a = b.atom("a", "IOPLL", "PLL");
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  CDB_ATOM_NODE* inner = host::netlist_builder(*box->get_child_netlist()).atom("a");
  EXPECT_NE(a->get_id(), inner->get_id());
  EXPECT_EQ(box->get_child_netlist()->find_atom(a->get_id()), a);
  EXPECT_EQ(top.find_atom(inner->get_id()), inner);
  EXPECT_EQ(top.find_atom(std::string("a")), a);
  EXPECT_EQ(box->get_child_netlist()->get_parent_blackbox(), box);
  EXPECT_EQ(box->get_child_netlist()->get_top(), &top);
  EXPECT_EQ(a->get_atom_type(), KSYM::get(ksym_ns::ATOM_TYPE, "IOPLL"));
  EXPECT_EQ(a->get_basic_type(), KSYM::get(ksym_ns::ATOM_BASIC_TYPE, "PLL"));
  EXPECT_EQ(top.get_atoms().size(), 2u);
  EXPECT_EQ(top.get_blackboxes().front(), box);
}

// Slots are numbered in creation order (t0, t1, t2). Removing t1 leaves its slot empty: iteration
// skips it and yields t0 then t2, but the slot count stays 3. Asking the builder again for an
// existing type and index returns the same term.
TEST_F(cdb_atom, terms_walk_in_slot_order_and_skip_empty_slots) {
  CDB_ATOM_NODE* a = b.atom("a");
  CDB_ATOM_ITERM* t0 = b.input(a, k_in, 0);
  CDB_ATOM_ITERM* t1 = b.input(a, k_in + 1, 0);
  CDB_ATOM_ITERM* t2 = b.input(a, k_in, 1);
  a->remove_input_term(t1);
  std::vector<CDB_ATOM_ITERM*> seen(a->iterm_begin(), a->iterm_end());
  EXPECT_EQ(seen, (std::vector<CDB_ATOM_ITERM*>{t0, t2}));
  EXPECT_EQ(a->get_input_slot_count(), 3u);
  EXPECT_EQ(a->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_in), 1), t2);
  EXPECT_EQ(a->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_in + 1), 0), nullptr);
  EXPECT_EQ(a->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_out), 0), nullptr);
  EXPECT_EQ(b.input(a, k_in, 0), t0);  // made once
}

// Naming input type 9001 gives its symbol the readable name checked below. Output type 77 has no
// name, yet its symbol still matches dsym_enum_to_symbol.
TEST_F(cdb_atom, port_symbols_are_the_port_kind_symbols) {
  CDB_ATOM_NODE* a = b.atom("a");
  host::dsym::name_port_type(true, 9001, "REFCLK");
  const CDB_ATOM_ITERM* in = b.input(a, 9001, 2);
  const CDB_ATOM_OTERM* out = b.output(a, 77);
  EXPECT_EQ(in->get_port_symbol(), dsym_enum_to_symbol<DB_INPUT_PORT_TYPE>(9001));
  EXPECT_STREQ(in->get_port_symbol().cname(), "DB_IPORT_REFCLK");
  EXPECT_EQ(in->get_port_index(), 2);
  EXPECT_EQ(out->get_port_symbol(), dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(77));
}

// Fanout keeps wiring order. Disconnecting y from the middle leaves x and z in place, and
// reconnecting appends y at the end. A constant tie is not a connection unless is_connected is
// asked with true, and connecting a driver clears the tie.
TEST_F(cdb_atom, connections_keep_fanout_order) {
  CDB_ATOM_NODE* src = b.atom("src");
  CDB_ATOM_OTERM* out = b.output(src, k_out);
  CDB_ATOM_ITERM* x = b.wire(src, k_out, b.atom("x"), k_in);
  CDB_ATOM_ITERM* y = b.wire(src, k_out, b.atom("y"), k_in);
  CDB_ATOM_ITERM* z = b.wire(src, k_out, b.atom("z"), k_in);
  EXPECT_EQ(names(out), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(CDB_ATOM_ITERM::get_next_fanout(x, 3), y);
  EXPECT_EQ(y->get_driver(), out);
  EXPECT_TRUE(y->is_connected());

  y->disconnect();
  EXPECT_EQ(names(out), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(out->get_fanout_count(), 2u);
  EXPECT_FALSE(y->is_connected());
  y->tie_to_constant(true);
  EXPECT_FALSE(y->is_connected());
  EXPECT_TRUE(y->is_connected(true));
  EXPECT_TRUE(y->get_constant_level());
  b.connect(out, y);  // a driver replaces the tie
  EXPECT_FALSE(y->is_constant());
  EXPECT_EQ(names(out), (std::vector<std::string>{"x", "z", "y"}));

  // z still has out as its driver, so a second connect is refused with an internal error from the
  // CDB module, not silently rewired.
  const auto e = expect_internal_error([&] { b.connect(out, z); });
  EXPECT_EQ(e.text, "connect: input term is already driven");
  EXPECT_EQ(e.module, "CDB");
}

// A boundary pairs an input term and an output term on opposite sides of one black box, in either
// direction. An atom that is not a black box cannot take part, and a term already on a boundary
// cannot join a second one.
TEST_F(cdb_atom, boundaries_cross_exactly_one_black_box) {
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* port = inside.atom("port");
  CDB_ATOM_ITERM* box_in = b.input(box, k_in);
  CDB_ATOM_OTERM* port_out = inside.output(port, k_out);
  b.boundary(box_in, port_out);
  EXPECT_EQ(cdb_hier_get_equivalent_oterm(box_in), port_out);
  // Out of the box: a term inside continues as the black box's output.
  CDB_ATOM_ITERM* port_in = inside.input(port, k_in);
  b.boundary(port_in, b.output(box, k_out));
  EXPECT_EQ(cdb_hier_get_equivalent_oterm(port_in), box->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_out), 0));

  CDB_ATOM_NODE* plain = b.atom("plain");
  const auto e = expect_internal_error([&] { b.boundary(b.input(plain, k_in), b.output(box, k_out, 1)); });
  EXPECT_EQ(e.text, "boundary: terms must lie on the two sides of one black box");
  EXPECT_EQ(expect_internal_error([&] { b.boundary(box_in, inside.output(port, k_out, 1)); }).text,
            "boundary: term already on a boundary");
}

TEST_F(cdb_atom, deleting_atoms_unhooks_them) {
  CDB_ATOM_NODE* src = b.atom("src");
  CDB_ATOM_NODE* mid = b.atom("mid");
  CDB_ATOM_ITERM* mid_in = b.wire(src, k_out, mid, k_in);
  CDB_ATOM_ITERM* sink_in = b.wire(mid, k_out, b.atom("sink"), k_in);
  b.wire(src, k_out, b.atom("other"), k_in);
  (void)mid_in;
  const unsigned mid_id = mid->get_id();
  // Deleting mid removes its input from src's fanout, leaving only "other", and leaves sink's
  // input with no driver. The ID then resolves to nothing.
  top.delete_atom(mid);
  EXPECT_EQ(names(src->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_out), 0)),
            (std::vector<std::string>{"other"}));
  EXPECT_FALSE(sink_in->is_connected());
  EXPECT_EQ(top.find_atom(mid_id), nullptr);

  // A black box takes its child netlist and boundaries with it.
  CDB_ATOM_BLACKBOX* box = b.blackbox("box");
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_NODE* port = inside.atom("port");
  CDB_ATOM_ITERM* out_port = inside.input(port, k_in);
  b.boundary(out_port, b.output(box, k_out));
  b.connect(b.output(src, k_out), b.input(box, k_in));
  const unsigned port_id = port->get_id();
  // Deleting the box removes its child atoms, its boundary, and its input from src's fanout.
  top.delete_atom(box);
  EXPECT_EQ(top.find_atom(port_id), nullptr);
  EXPECT_EQ(top.get_blackboxes().size(), 0u);
  EXPECT_EQ(names(src->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(k_out), 0)),
            (std::vector<std::string>{"other"}));
}

// Parameter names are symbols looked up through atom_param_name. An enum value is stored as a
// PARAMETER_VALUE symbol. Reading it as an integer gives an empty optional rather than a converted
// value. Erasing reports true, after which the symbol reads null. A name from any other namespace
// is refused with an internal error.
TEST_F(cdb_atom, parameters_by_name_symbol) {
  CDB_ATOM_NODE* pll = b.atom("pll", "IOPLL");
  b.enum_param(pll, "CASCADE_MODE", "CASCADE_OUT");
  b.int_param(pll, "M_CNT", 12);
  b.text_param(pll, "NOTE", "hi");
  const KSYM cascade = host::atom_param_name("CASCADE_MODE");
  EXPECT_EQ(pll->get_symbol_param(cascade), KSYM::get(ksym_ns::PARAMETER_VALUE, "CASCADE_OUT"));
  EXPECT_EQ(pll->get_int_param(host::atom_param_name("M_CNT")), 12);
  EXPECT_EQ(pll->get_text_param(host::atom_param_name("NOTE")), "hi");
  EXPECT_FALSE(pll->get_int_param(cascade).has_value());  // a symbol, not a number
  EXPECT_TRUE(pll->erase_param(cascade));
  EXPECT_TRUE(pll->get_symbol_param(cascade).is_null());
  EXPECT_EQ(expect_internal_error([&] { pll->set_param(KSYM::use(ksym_ns::ATOM_TYPE, "X"), 1); }).text,
            "set_param: parameter names live in namespace 7");
}

TEST_F(cdb_atom, marks_follow_the_netlist_mark_byte) {
  CDB_ATOM_NODE* a = b.atom("a");
  CDB_ATOM_ITERM* t = b.input(a, k_in);
  EXPECT_FALSE(t->is_marked());
  t->mark();
  EXPECT_TRUE(t->is_marked());
  top.clear_marks();
  EXPECT_FALSE(t->is_marked());
  // After the byte wraps, a term marked long ago is not marked again.
  t->mark();
  const std::uint8_t old = t->get_mark_byte();
  // The 256 clears cycle the netlist's mark byte through every value, including the one t was
  // marked with. t must read unmarked at each step, and its own stored byte must have changed, so
  // a wrap has to rewrite term bytes.
  for (int i = 0; i < 256; ++i) {
    top.clear_marks();
    EXPECT_FALSE(t->is_marked()) << i;
  }
  EXPECT_NE(t->get_mark_byte(), old);
}

}  // namespace
