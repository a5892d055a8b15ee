// Fan-out and atom walks of the atom netlist as compiled into bankcfg ("TBX_IOSS").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/netlist/cdb_atom_iterators.h"
#include "support/host_fixture.h"

namespace {

using test::expect_internal_error;

constexpr int k_in = 1;
constexpr int k_out = 2;

std::string label(const CDB_ATOM_ITERM* term) {
  return term->get_atom()->get_name() + "." + std::to_string(term->get_port_index());
}

// ---- fan-out through the hierarchy --------------------------------------------------

// top:      src.S  -> [bb.0, a.0 (marked)]      src.S2 -> [bb.1, d.0]
// in bb:    p0     -> [c1.0 (marked), inner.0, c2.0]   (p0 continues bb.0)
//           p1     -> []                                (p1 continues bb.1)
// in inner: q      -> [e.0]                             (q continues inner.0)
class fanout_walk : public test::host_test {
 protected:
  void SetUp() override {
    test::host_test::SetUp();
    host::netlist_builder top(m_top);
    CDB_ATOM_NODE* src = top.atom("src");
    s = top.output(src, k_out, 0);
    s2 = top.output(src, k_out, 1);
    CDB_ATOM_BLACKBOX* bb = top.blackbox("bb");
    CDB_ATOM_ITERM* bb0 = top.input(bb, k_in, 0);
    CDB_ATOM_ITERM* bb1 = top.input(bb, k_in, 1);
    top.connect(s, bb0);
    top.wire(src, k_out, top.atom("a"), k_in)->mark();
    top.connect(s2, bb1);
    top.wire(src, k_out, top.atom("d"), k_in, 1);

    host::netlist_builder box(*bb->get_child_netlist());
    CDB_ATOM_OTERM* p0 = box.output(box.atom("p0"), k_out);
    top.boundary(bb0, p0);
    p1 = box.output(box.atom("p1"), k_out);
    top.boundary(bb1, p1);
    box.wire(p0->get_atom(), k_out, box.atom("c1"), k_in)->mark();
    CDB_ATOM_BLACKBOX* inner = box.blackbox("inner");
    box.wire(p0->get_atom(), k_out, inner, k_in);
    box.wire(p0->get_atom(), k_out, box.atom("c2"), k_in);

    host::netlist_builder deep(*inner->get_child_netlist());
    CDB_ATOM_NODE* q = deep.atom("q");
    top.boundary(inner->get_input_term_by_type(DB_INPUT_PORT_TYPE(k_in), 0),
                 deep.output(q, k_out));
    deep.wire(q, k_out, deep.atom("e"), k_in);
  }

  static std::vector<std::string> walk(const CDB_ATOM_OTERM* oterm, int mode, bool admit) {
    std::vector<std::string> seen;
    for (CDB_ATOM_ITERM* term : cdb_atom_fanout(oterm, mode, admit)) seen.push_back(label(term));
    return seen;
  }

  CDB_ATOM_NETLIST m_top{"top"};
  CDB_ATOM_OTERM* s = nullptr;
  CDB_ATOM_OTERM* s2 = nullptr;
  CDB_ATOM_OTERM* p1 = nullptr;
};

struct fanout_case {
  const char* name;
  bool second;  // walk src.S2 instead of src.S
  int mode;
  bool admit_marked;
  std::vector<std::string> expected;
};
void PrintTo(const fanout_case& c, std::ostream* os) { *os << c.name; }

const fanout_case k_fanout_cases[] = {
    // Mode 3: own fan-out only, every term, marks ignored.
    {"mode3_stays_and_takes_all", false, 3, false, {"bb.0", "a.0"}},
    {"mode3_boundary_with_empty_other_side", true, 3, false, {"bb.1", "d.0"}},
    // Mode 0: own fan-out only, marked terms skipped unless admitted.
    {"mode0_skips_marked", false, 0, false, {"bb.0"}},
    {"mode0_admits_marked", false, 0, true, {"bb.0", "a.0"}},
    // Mode 2: boundary terms replaced by the fan-out on their other side, depth-first,
    // resuming after the boundary term.
    {"mode2_descends_two_levels", false, 2, true, {"c1.0", "e.0", "c2.0", "a.0"}},
    {"mode2_skips_marked_inside", false, 2, false, {"e.0", "c2.0"}},
    {"mode2_keeps_boundary_with_empty_other_side", true, 2, false, {"bb.1", "d.0"}},
    // Mode 1: as mode 2, and terms that still have an equivalent are rejected. The
    // first fan-out term is a boundary term: the walk starts on the other side.
    {"mode1_starts_across_the_first_boundary", false, 1, true, {"c1.0", "e.0", "c2.0", "a.0"}},
    {"mode1_first_accepted_term_after_marked", false, 1, false, {"e.0", "c2.0"}},
    {"mode1_rejects_boundary_with_empty_other_side", true, 1, false, {"d.0"}},
};

class fanout_modes : public fanout_walk, public ::testing::WithParamInterface<fanout_case> {};

TEST_P(fanout_modes, visit_order) {
  const fanout_case& c = GetParam();
  EXPECT_EQ(walk(c.second ? s2 : s, c.mode, c.admit_marked), c.expected);
}

INSTANTIATE_TEST_SUITE_P(all, fanout_modes, ::testing::ValuesIn(k_fanout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(fanout_walk, reports_the_output_term_and_depth_of_each_term) {
  CDB_ATOM_FANOUT_ITERATOR it(s, 2, true);
  EXPECT_EQ(label(*it), "c1.0");
  EXPECT_EQ(it.get_depth(), 1u);
  ++it;
  EXPECT_EQ(label(*it), "e.0");
  EXPECT_EQ(it.get_depth(), 2u);
  EXPECT_EQ(it.get_current_oterm()->get_atom()->get_name(), "q");
}

TEST_F(fanout_walk, marks_are_cleared_per_netlist) {
  m_top.find_atom("bb")->as_blackbox()->get_child_netlist()->clear_marks();
  EXPECT_EQ(walk(s, 2, false), (std::vector<std::string>{"c1.0", "e.0", "c2.0"}));
}

TEST_F(fanout_walk, is_connected_follows_the_walk) {
  EXPECT_TRUE(cdb_is_connected(s));
  EXPECT_FALSE(cdb_is_connected(p1));
  // src.S3 feeds only a boundary term whose other side feeds nothing.
  host::netlist_builder top(m_top);
  CDB_ATOM_BLACKBOX* box = top.blackbox("box2");
  CDB_ATOM_OTERM* s3 = top.output(m_top.find_atom("src"), k_out, 2);
  CDB_ATOM_ITERM* box_in = top.input(box, k_in);
  top.connect(s3, box_in);
  host::netlist_builder inside(*box->get_child_netlist());
  top.boundary(box_in, inside.output(inside.atom("port"), k_out));
  EXPECT_FALSE(cdb_is_connected(s3, 1));
  EXPECT_TRUE(cdb_is_connected(s3, 3));
  EXPECT_FALSE(cdb_is_connected(nullptr));
}

TEST_F(fanout_walk, past_the_end_is_an_internal_error) {
  CDB_ATOM_FANOUT_ITERATOR it(p1, 2);
  ASSERT_TRUE(it.at_end());
  for (const auto& e : {expect_internal_error([&] { (void)*it; }),
                        expect_internal_error([&] { ++it; })}) {
    EXPECT_EQ(e.text, "m_current.it != m_current.oterm->end_raw_iterm_fanout()");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
}

// A black box whose output feeds its own input, with a feed-through inside: the walk
// does not enter an output term that is already open on its way down.
TEST_F(fanout_walk, loop_through_a_feed_through_black_box_ends) {
  CDB_ATOM_NETLIST design;
  host::netlist_builder top(design);
  CDB_ATOM_BLACKBOX* box = top.blackbox("loop");
  CDB_ATOM_OTERM* box_out = top.output(box, k_out);
  CDB_ATOM_ITERM* box_in = top.input(box, k_in);
  top.connect(box_out, box_in);
  host::netlist_builder inside(*box->get_child_netlist());
  CDB_ATOM_OTERM* port_in = inside.output(inside.atom("port_in"), k_out);
  top.boundary(box_in, port_in);
  CDB_ATOM_ITERM* port_out = inside.input(inside.atom("port_out"), k_in);
  inside.connect(port_in, port_out);
  top.boundary(port_out, box_out);

  EXPECT_EQ(walk(box_out, 2, false), (std::vector<std::string>{"port_out.0"}));
  EXPECT_EQ(walk(box_out, 1, false), (std::vector<std::string>{}));
}

// ---- atoms through black boxes ------------------------------------------------------

// top: [bb1, a, bb2 (empty child), bb3 (disabled child [z]), bb4 (no child), c]
// bb1: [x, nb]     nb: [n1]
class atom_walk : public test::host_test {
 protected:
  void SetUp() override {
    test::host_test::SetUp();
    host::netlist_builder top(m_top);
    bb1 = top.blackbox("bb1");
    top.atom("a");
    top.blackbox("bb2");
    CDB_ATOM_BLACKBOX* bb3 = top.blackbox("bb3");
    top.blackbox("bb4", "BLACKBOX", false);
    top.atom("c");
    host::netlist_builder(*bb3->get_child_netlist()).atom("z");
    bb3->get_child_netlist()->set_enabled(false);
    host::netlist_builder one(*bb1->get_child_netlist());
    one.atom("x");
    host::netlist_builder(*one.blackbox("nb")->get_child_netlist()).atom("n1");
  }

  std::vector<std::string> walk(bool blackboxes_only) const {
    std::vector<std::string> seen;
    for (CDB_ATOM_NODE* atom : cdb_netlist_atoms(&m_top, blackboxes_only))
      seen.push_back(atom->get_name());
    return seen;
  }

  CDB_ATOM_NETLIST m_top{"top"};
  CDB_ATOM_BLACKBOX* bb1 = nullptr;
};

TEST_F(atom_walk, enabled_non_empty_children_replace_their_black_box) {
  EXPECT_EQ(walk(false), (std::vector<std::string>{"x", "n1", "a", "bb2", "bb3", "bb4", "c"}));
}

TEST_F(atom_walk, black_box_flag_restricts_only_netlists_that_cannot_be_modified) {
  EXPECT_EQ(walk(true), walk(false));
  m_top.set_can_be_modified(false);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"x", "n1", "bb2", "bb3", "bb4"}));
  bb1->get_child_netlist()->set_can_be_modified(false);
  EXPECT_EQ(walk(true), (std::vector<std::string>{"n1", "bb2", "bb3", "bb4"}));
  EXPECT_EQ(walk(false), (std::vector<std::string>{"x", "n1", "a", "bb2", "bb3", "bb4", "c"}));
}

TEST_F(atom_walk, an_emptied_or_disabled_child_is_not_entered) {
  bb1->get_child_netlist()->set_enabled(false);
  EXPECT_EQ(walk(false), (std::vector<std::string>{"bb1", "a", "bb2", "bb3", "bb4", "c"}));
}

TEST_F(atom_walk, empty_netlist_and_past_the_end) {
  CDB_ATOM_NETLIST empty;
  CDB_ATOM_ITERATOR it(&empty);
  EXPECT_TRUE(it == CDB_ATOM_ITERATOR());
  for (const auto& e : {expect_internal_error([&] { (void)*it; }),
                        expect_internal_error([&] { ++it; })}) {
    EXPECT_EQ(e.text, "m_current.it != get_atom_iterator_end(m_current.netlist)");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
}

}  // namespace
