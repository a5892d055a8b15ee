// The logical-IO module pair: records, atom grouping, port maps and the RPI map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_config_creator_module.h"
#include "db/tbx_ioss/logical_io/tbx_ioss_logical_io_translator_module.h"
#include "db/tbx_ioss/tbx_ioss_port_map_utils.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_port_map.h"
#include "host/config/tbx_route.h"
#include "host/device/dbcm.h"
#include "host/netlist/cdb_atom.h"
#include "host/samples/sample_device.h"
#include "support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::expect_internal_error;

constexpr int k_device = 101;
constexpr int k_family = 29;

// Wraps a name as a symbol in the BCM namespace; record names, block and element types, the UID
// property and tile port names are all looked up through it.
KSYM bcm(const char* name) { return KSYM::use(ksym_ns::BCM, name); }

// Keeps only the text of each debug line emitted so far, in order, so tests can match the messages
// with ElementsAre or require none with IsEmpty.
std::vector<std::string> debug_texts() {
  std::vector<std::string> texts;
  for (const auto& line : host::msg::debug_lines()) texts.push_back(line.text);
  return texts;
}

// Base fixture for every test here: a new sample device per test with one io48tilelvds element
// named lio_0 directly under the chip model root. Derived fixtures call this SetUp first, so tile
// is already valid when they add elements, routes or atoms.
class logical_io : public test::host_test {
 protected:
  void SetUp() override {
    host_test::SetUp();
    d = std::make_unique<host::sample_device>(k_device, k_family, std::set<int>{41});
    // tile holds the element index that add returns; tests compare it with instance ids and pass
    // it as the element to make records, locations and port ids on.
    tile = d->chip_model().add(d->chip_model().root(), "io48tilelvds", "lio_0");
  }
  std::unique_ptr<host::sample_device> d;
  // One creator per test; populate_config attaches walkers through it, and the port map and RPI
  // passes are called on it.
  TBX_LOGICAL_IO_CONFIG_CREATOR_MODULE creator;
  int tile = -1;
};

// ---- records -----------------------------------------------------------------------------------

TEST_F(logical_io, a_tile_element_becomes_a_record_named_after_it) {
  // The child must show up under lio_0's record, while pio_1_0, an unrelated root element of
  // another type, must produce no record.
  const int child = d->chip_model().add(tile, "iobuf", "xio_0");
  const int other = d->chip_model().add(d->chip_model().root(), "zrio96fs_wr", "pio_1_0");
  TBX_CFG_DB db;
  // Runs the creator over every element index, the root and the child included, as a whole pass
  // would, so the names check proves only the io48tilelvds element made a record.
  for (int element = 0; element < d->model()->get_tree().size(); ++element) creator.create_configs(d->model(), element, &db);
  // Exactly one record, and it takes the instance name lio_0, not the type name.
  ASSERT_THAT(db.names(), ElementsAre(bcm("lio_0")));
  const TBX_CONFIG* record = db.get_config(bcm("lio_0"));
  EXPECT_EQ(record->get_instance_id(), tile);
  // Block type and element type both come from the element's type io48tilelvds.
  EXPECT_EQ(record->get_block_type(), bcm("io48tilelvds"));
  EXPECT_EQ(record->get_element_type(), bcm("io48tilelvds"));
  EXPECT_EQ(record->properties().get_symbol(bcm("UID")), bcm("lio_0"));
  ASSERT_NE(record->get_child(bcm("xio_0")), nullptr);
  EXPECT_EQ(record->get_child(bcm("xio_0"))->get_instance_id(), child);
  // No branch is left live after the pass, so every branch opened while walking the tree is
  // released.
  EXPECT_EQ(host::dbcm::live_branches(), 0);
  (void)other;
}

// An element whose type symbol sits in ATOM_BASIC_TYPE instead of BCM makes create_configs raise
// an internal error, and db stays empty.
TEST_F(logical_io, a_type_outside_the_chip_model_namespace_is_an_internal_error) {
  const KSYM foreign = KSYM::use(ksym_ns::ATOM_BASIC_TYPE, "io48tilelvds");
  const int odd = d->chip_model().add(d->chip_model().root(), foreign, bcm("odd"));
  TBX_CFG_DB db;
  const host::internal_error e = expect_internal_error([&] { creator.create_configs(d->model(), odd, &db); });
  // The expected namespace text is built from KSYM(1).cname() rather than spelled out.
  EXPECT_EQ(e.text, "Symbol " + foreign.get_full_name() + " does not belong to namespace " + KSYM(1).cname());
  EXPECT_EQ(db.size(), 0u);
}

// The live record count taken here must be the same after the throw, so a record whose build fails
// before it reaches db is freed rather than leaked.
TEST_F(logical_io, a_failure_before_the_record_is_added_frees_it) {
  TBX_CFG_DB db;
  const int records = host::tbx::live_records();
  // The next hierarchical config made is set to fail, which the call below must surface as
  // std::bad_alloc.
  host::tbx::fail_next_hier_config();
  EXPECT_THROW(creator.create_configs(d->model(), tile, &db), std::bad_alloc);
  EXPECT_EQ(host::tbx::live_records(), records);
  EXPECT_EQ(db.size(), 0u);
  EXPECT_EQ(host::dbcm::live_branches(), 0);
}

// Calling populate_config a second time keeps the first walker pointer and leaves exactly one live
// walker, so a repeat call neither replaces the walker nor leaks one.
TEST_F(logical_io, populate_attaches_one_walker) {
  const auto record = d->record(tile);
  creator.populate_config(record.get(), nullptr, d->model());
  const TBX_BLC_WALKER* walker = record->get_blc_walker();
  ASSERT_NE(walker, nullptr);
  creator.populate_config(record.get(), nullptr, d->model());
  EXPECT_EQ(record->get_blc_walker(), walker);
  EXPECT_EQ(host::tbx::live_walkers(), 1);
}

// For a record with no atoms and for one holding an IO_IBUF atom, translation returns true but
// writes no debug dump and no RPI setting for the tile.
TEST_F(logical_io, translation_writes_nothing_and_succeeds) {
  const auto empty = d->record(tile);
  const auto full = d->record(tile);
  full->add_atom(d->atoms().atom("ibuf", "IO_IBUF")->get_id());
  TBX_LOGICAL_IO_TRANSLATOR_MODULE translator;
  for (TBX_CONFIG* record : {empty.get(), full.get()}) {
    EXPECT_TRUE(translator.translate_config(record, d->chip()));
    std::ostringstream dump;
    d->chip()->write_heir_debug_file(dump, 0);
    EXPECT_EQ(dump.str(), "");
    EXPECT_THAT(d->chip()->get_rpi(tile).settings(), IsEmpty());
  }
  // Checked once, outside the loop, because it does not depend on any record.
  EXPECT_FALSE(creator.run_on_empty_blocks());
}

// ---- grouping ------------------------------------------------------------------------------------

class grouping : public logical_io {
 protected:
  // Adds a second tile lio_1 and an unrelated pio_1_0 at the root, and gives the translator
  // IO_48_LVDS_TILE as its placed block type; an atom on IO_48_LVDS_TILE_EDGE is then skipped, as
  // the first grouping test expects.
  void SetUp() override {
    logical_io::SetUp();
    auto& model = d->chip_model();
    second = model.add(model.root(), "io48tilelvds", "lio_1");
    other = model.add(model.root(), "zrio96fs_wr", "pio_1_0");
    translator.block_type = KSYM::use(ksym_ns::PLACED_BLOCK_TYPE, "IO_48_LVDS_TILE");
  }
  // Makes an IO_IBUF atom, places it, and adds its id to ids, the set that group_atoms walks.
  CDB_ATOM_NODE* placed_atom(const char* name, int location) {
    CDB_ATOM_NODE* atom = d->atoms().atom(name, "IO_IBUF");
    d->place(atom, location);
    ids.insert(atom->get_id());
    return atom;
  }
  // Builds a fresh db over every element, so lio_0 and lio_1 get records and pio_1_0 gets none.
  std::unique_ptr<TBX_CFG_DB> records() {
    auto db = std::make_unique<TBX_CFG_DB>();
    for (int element = 0; element < d->model()->get_tree().size(); ++element)
      creator.create_configs(d->model(), element, db.get());
    return db;
  }
  // Atom ids of the named record in its own iteration order; an empty vector when no record has
  // that name.
  std::vector<unsigned> atoms_of(const TBX_CFG_DB& db, const char* name) {
    const TBX_CONFIG* record = db.get_config(bcm(name));
    return record ? std::vector<unsigned>(record->begin(), record->end()) : std::vector<unsigned>{};
  }
  int second = -1, other = -1;
  KTL_INT_SET_T<unsigned> ids;
  TBX_LOGICAL_IO_TRANSLATOR_MODULE translator;
};

// Five atoms trace each path through group_atoms: a and b join the records of their own tiles;
// edge is on another block type and is dropped without a message; nowhere is on a location with no
// element and gives the first debug line; unrecorded is on pio_1_0, which has no record, and gives
// the second.
TEST_F(grouping, atoms_join_the_record_of_the_tile_they_are_placed_on) {
  const CDB_ATOM_NODE* a = placed_atom("a", d->location("IO_48_LVDS_TILE", tile, {1, 0}));
  const CDB_ATOM_NODE* b = placed_atom("b", d->location("IO_48_LVDS_TILE", second, {2, 0}));
  placed_atom("edge", d->location("IO_48_LVDS_TILE_EDGE", tile, {1, 0}));
  // This location is built with no element, so the id it carries does not resolve to an instance.
  const CDB_ATOM_NODE* nowhere = placed_atom("nowhere", d->location("IO_48_LVDS_TILE", {7, 7}));
  const CDB_ATOM_NODE* unrecorded = placed_atom("unrecorded", d->location("IO_48_LVDS_TILE", other, {3, 0}));
  const auto db = records();
  translator.group_atoms(&ids, &d->placement(), d->model(), db.get());
  EXPECT_THAT(atoms_of(*db, "lio_0"), ElementsAre(a->get_id()));
  EXPECT_THAT(atoms_of(*db, "lio_1"), ElementsAre(b->get_id()));
  // The first expected message repeats nowhere's atom id in both places.
  const std::string id = std::to_string(nowhere->get_id());
  // The edge atom is skipped without a word; an element without a record is not grouped.
  EXPECT_THAT(debug_texts(),
              ElementsAre("Instance id " + id + " does not exists. The element at id " + id + " is IO_48_LVDS_TILE",
                          "No configuration named pio_1_0 for the atom at id " + std::to_string(unrecorded->get_id()) +
                              "; it stays ungrouped"));
}

// An instance placed with no id at {5, 5} is an internal error from module TBX_IOSS, not a debug
// line as for nowhere above.
TEST_F(grouping, an_unnamed_instance_is_an_internal_error) {
  d->chip_model().place_unnamed({5, 5});
  placed_atom("a", d->location("IO_48_LVDS_TILE", {5, 5}));
  const auto db = records();
  const host::internal_error e =
      expect_internal_error([&] { translator.group_atoms(&ids, &d->placement(), d->model(), db.get()); });
  EXPECT_EQ(e.text, "instance.get_instance_id() != DBCM_TREE::INVALID");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

// ---- port maps ---------------------------------------------------------------------------------

// One tile with its atoms on locations of their own, and a route graph from their ports to
// named top-level ports.
class port_maps : public logical_io {
 protected:
  // Called once for each atom site; buffer_maps calls it twice so that its two buffers sit on
  // separate sites.
  int location() { return d->location("IO_48_LVDS_TILE", tile, {1, 0}); }
  int wire() { return d->routes().wire(); }
  int top(const char* name) { return d->routes().top(name); }
  // Links route elements in the order given: an output port leads forward through wires to a top
  // port, and a top port leads through wires to an input port.
  void path(std::initializer_list<int> gids) { d->routes().path(gids); }
  int in_port(int at, int port, int index = 0) { return d->routes().in(at, port, index); }
  int out_port(int at, int port, int index = 0) { return d->routes().out(at, port, index); }
  // Creates an atom of the given kind and places it at once, so the port map can find its site.
  CDB_ATOM_NODE* atom(const char* name, const char* kind, int at) {
    CDB_ATOM_NODE* made = d->atoms().atom(name, kind);
    d->place(made, at);
    return made;
  }
  // A core register on the other side of a term.
  CDB_ATOM_ITERM* driven(CDB_ATOM_NODE* atom, int port, int index = 0) {
    CDB_ATOM_ITERM* term = host::netlist_builder::input(atom, port, index);
    host::netlist_builder::output(d->atoms().atom("drv_" + std::to_string(m_core++), "FF"), 1)->connect(term);
    return term;
  }
  // Mirror of driven: the atom's output term at port and index feeds a fresh FF input. m_core
  // keeps each helper FF name distinct.
  CDB_ATOM_OTERM* loaded(CDB_ATOM_NODE* atom, int port, int index = 0) {
    CDB_ATOM_OTERM* term = host::netlist_builder::output(atom, port, index);
    term->connect(host::netlist_builder::input(d->atoms().atom("load_" + std::to_string(m_core++), "FF"), 1));
    return term;
  }
  // A fresh tile record holding the atoms' ids in the order given; call order in the expectations
  // follows this order.
  std::unique_ptr<TBX_CONFIG> record_of(std::initializer_list<const CDB_ATOM_NODE*> atoms) {
    auto record = d->record(tile);
    for (const CDB_ATOM_NODE* a : atoms) record->add_atom(a->get_id());
    return record;
  }
  void run(const TBX_CONFIG* record, int type) {
    if (type == 0) creator.port_map_timing(&db, record, d->chip());
    else creator.port_map_top_level(&db, record, d->chip());
  }

  // The logical port key db is expected to hold for an atom's input or output: atom id, the port
  // type symbol handle for that direction and port number, the index, and 0 in the last field.
  static TBX_LOGICAL_PORT in(const CDB_ATOM_NODE* atom, int port, int index = 0) {
    return {static_cast<int>(atom->get_id()), static_cast<int>(dsym_port_type_symbol(true, port).get_handle()),
            static_cast<std::uint16_t>(index), 0};
  }
  static TBX_LOGICAL_PORT out(const CDB_ATOM_NODE* atom, int port, int index = 0) {
    return {static_cast<int>(atom->get_id()), static_cast<int>(dsym_port_type_symbol(false, port).get_handle()),
            static_cast<std::uint16_t>(index), 0};
  }
  // Chip port id of a named tile port. Top port names reach it in lower case, so top("IO_M1_Out0")
  // is expected to end as pin("io_m1_out0").
  std::uint64_t pin(const char* name) { return d->model()->get_bcm_port_id(tile, bcm(name)); }

  // One recorded db call, cut down to what the tests compare. operator<< prints the port symbol by
  // name so gmock failures can be read.
  struct call {
    std::string op;
    TBX_LOGICAL_PORT port;
    std::uint64_t target;
    friend bool operator==(const call&, const call&) = default;
    friend std::ostream& operator<<(std::ostream& o, const call& c) {
      return o << c.op << "(" << c.port.atom_id << "," << KSYM(static_cast<std::uint32_t>(c.port.port_symbol)).cname()
               << "[" << c.port.port_index << "] -> " << c.target << ")";
    }
  };
  std::vector<call> calls() const {
    std::vector<call> out;
    // The target is kept only for map, so unmap and timing_unmap calls compare by port alone.
    for (const auto& c : db.calls()) out.push_back({c.op, c.port, c.op == "map" ? c.chip_port : 0});
    return out;
  }
  // Top-level runs (1) record unmap and timing runs (0) record timing_unmap.
  static const char* unmap_op(int type) { return type == 1 ? "unmap" : "timing_unmap"; }

  // The port map db under test; each test starts with an empty one and reads its calls back in
  // order.
  TBX_PORT_MAP_DB db;
  int m_core = 0;
};

// An input and an output buffer on sites of their own, each with both terms connected.
class buffer_maps : public port_maps, public ::testing::WithParamInterface<int> {
 protected:
  // rx is output port 114 at the ibuf site and tx is input port 9 at the obuf site; each test
  // decides whether they reach a top port. All four buffer terms have a core FF on the other side,
  // so each term is mapped, unmapped or reported.
  void SetUp() override {
    port_maps::SetUp();
    const int at_ibuf = location();
    const int at_obuf = location();
    rx = out_port(at_ibuf, 114, 0);
    tx = in_port(at_obuf, 9, 0);
    ibuf = atom("ibuf", "IO_IBUF", at_ibuf);
    driven(ibuf, 10);
    loaded(ibuf, 114);
    obuf = atom("obuf", "IO_OBUF", at_obuf);
    driven(obuf, 9);
    loaded(obuf, 114);
  }
  int rx = -1, tx = -1;
  CDB_ATOM_NODE* ibuf = nullptr;
  CDB_ATOM_NODE* obuf = nullptr;
};

// Calls come atom by atom in record order, each map before that atom's unmap. rx passes through
// two wires to IO_M1_Out0 and is still found; IO_M1_IN0 reaches tx through one wire.
TEST_P(buffer_maps, core_side_terms_go_to_their_top_level_pins_pad_side_terms_out) {
  const int type = GetParam();
  path({rx, wire(), wire(), top("IO_M1_Out0")});
  path({top("IO_M1_IN0"), wire(), tx});
  run(record_of({ibuf, obuf}).get(), type);
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(ibuf, 114), pin("io_m1_out0")}, call{unmap_op(type), in(ibuf, 10), 0},
                                   call{"map", in(obuf, 9), pin("io_m1_in0")}, call{unmap_op(type), out(obuf, 114), 0}));
  for (const auto& c : db.calls())
    if (c.op == "map") {
      EXPECT_EQ(c.type, type);
    }
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// rx and tx reach only wires, so neither is mapped. Each gets one debug line with its route gid,
// fanout for the output and fanin for the input, and the other terms are still unmapped.
TEST_P(buffer_maps, no_top_level_port_is_a_debug_line_and_the_pad_side_still_goes) {
  const int type = GetParam();
  path({rx, wire()});
  path({wire(), tx});
  run(record_of({ibuf, obuf}).get(), type);
  EXPECT_THAT(calls(), ElementsAre(call{unmap_op(type), in(ibuf, 10), 0}, call{unmap_op(type), out(obuf, 114), 0}));
  EXPECT_THAT(debug_texts(),
              ElementsAre("Cannot find a fanout at top level BLC port to port map to.  RE gid = " + std::to_string(rx),
                          "Cannot find a fanin at top level BLC port to port map to.  RE gid = " + std::to_string(tx)));
}

// Each buffer_maps test runs once per map type, named timing for 0 and top_level for 1.
INSTANTIATE_TEST_SUITE_P(types, buffer_maps, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "timing" : "top_level"; });

// Both terms exist but nothing is on their other side, so no call is recorded even though port 114
// has a path to IO_M1_OUT0.
TEST_F(port_maps, unconnected_terms_are_neither_mapped_nor_unmapped) {
  const int at = location();
  path({out_port(at, 114, 0), top("IO_M1_OUT0")});
  CDB_ATOM_NODE* ibuf = atom("ibuf", "IO_IBUF", at);
  host::netlist_builder::input(ibuf, 10);
  host::netlist_builder::output(ibuf, 114);
  run(record_of({ibuf}).get(), 1);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// An IO_PAD atom gives no call and no message; an IO_12_LANE atom gives no call and one debug
// line.
TEST_F(port_maps, pads_are_left_alone_and_other_kinds_are_reported) {
  const int at = location();
  const CDB_ATOM_NODE* pad = atom("pad", "IO_PAD", at);
  const CDB_ATOM_NODE* lane = atom("lane", "IO_12_LANE", at);
  run(record_of({pad, lane}).get(), 0);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(debug_texts(),
              ElementsAre("Port-mapping is currently not supported for IO_12_LANE atom placed in a MW IO48 tile"));
}

// Both passes on a record with no atoms record nothing and print nothing.
TEST_F(port_maps, an_empty_record_does_nothing) {
  creator.port_map_timing(&db, d->record(tile).get(), d->chip());
  creator.port_map_top_level(&db, d->record(tile).get(), d->chip());
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// A logical PLL whose location has three outclk ports (and a fourth after a gap), of which
// the atom uses 0 and 2; its locked output leads nowhere.
class pll_maps : public port_maps {
 protected:
  // Port 21581 is reached from PLL_CORECLK through a wire and 3058 straight from PLL_RESET; locked
  // leads only to a wire; port 3164 has no path; outclk indices 0 to 2 and 4 each lead to their
  // own top port. Port 3164 is left unconnected so each test decides with driven.
  void SetUp() override {
    port_maps::SetUp();
    const int at = location();
    path({top("PLL_CORECLK"), wire(), in_port(at, 21581, 0)});
    path({top("PLL_RESET"), in_port(at, 3058, 0)});
    locked = out_port(at, 13, 0);
    path({locked, wire()});
    in_port(at, 3164, 0);
    for (int i = 0; i < 3; ++i) path({out_port(at, 4550, i), top(("PLL_OUTCLK" + std::to_string(i)).c_str())});
    path({out_port(at, 4550, 4), top("PLL_OUTCLK4")});
    pll = atom("pll", "LOGICAL_PLL", at);
    driven(pll, 21581);
    driven(pll, 3058);
    loaded(pll, 13);
    loaded(pll, 4550, 0);
    loaded(pll, 4550, 2);
    loaded(pll, 4550, 4);
    record = record_of({pll});
  }
  // Register port pll_e_reg, index 0, of the PLL atom; the timing map ties it to the same seam pin
  // as port 3164.
  TBX_LOGICAL_PORT enable_register() const {
    return TBX_LOGICAL_PORT_FACTORY::create_register_port(static_cast<int>(pll->get_id()), "pll_e_reg", 0);
  }
  // The debug line expected for locked, whose fanout never reaches a top port.
  std::string locked_line() const {
    return "Cannot find a fanout at top level BLC port to port map to logical PLL locked output.  RE gid = " +
           std::to_string(locked);
  }
  // Chip port name that both seam maps target in the timing run.
  static constexpr const char* k_seam = "io_m1_0_0__gclk_seam__gclk_a_4__buffer_out";
  int locked = -1;
  CDB_ATOM_NODE* pll = nullptr;
  std::unique_ptr<TBX_CONFIG> record;
};

// Timing order: coreclk, reset, the used outclks by index, then port 3164 and the enable register
// to the seam. No call is expected for outclk 4, though it is loaded and routed to PLL_OUTCLK4,
// and locked yields only its debug line.
TEST_F(pll_maps, timing_maps_the_global_clock_and_the_enable_register_to_the_seam) {
  driven(pll, 3164);
  run(record.get(), 0);
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(pll, 21581), pin("pll_coreclk")}, call{"map", in(pll, 3058), pin("pll_reset")},
                                   call{"map", out(pll, 4550, 0), pin("pll_outclk0")},
                                   call{"map", out(pll, 4550, 2), pin("pll_outclk2")},
                                   call{"map", in(pll, 3164), pin(k_seam)}, call{"map", enable_register(), pin(k_seam)}));
  EXPECT_THAT(debug_texts(), ElementsAre(locked_line()));
}

// Without a driver on port 3164, the enable register map is still the last call, and db holds no
// timing entry for port 3164.
TEST_F(pll_maps, the_enable_register_is_mapped_even_without_a_global_clock) {
  run(record.get(), 0);
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls().back(), (call{"map", enable_register(), pin(k_seam)}));
  EXPECT_EQ(db.get(in(pll, 3164), TBX_PORT_MAP_TYPE_ENUM{0}).empty(), true);
}

// The top-level run maps the same routed ports but unmaps port 3164 in place of a seam map, and no
// enable register call appears.
TEST_F(pll_maps, top_level_only_takes_the_global_clock_out) {
  driven(pll, 3164);
  run(record.get(), 1);
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(pll, 21581), pin("pll_coreclk")}, call{"map", in(pll, 3058), pin("pll_reset")},
                                   call{"map", out(pll, 4550, 0), pin("pll_outclk0")},
                                   call{"map", out(pll, 4550, 2), pin("pll_outclk2")}, call{"unmap", in(pll, 3164), 0}));
}

// Outclk 1 has no path, so its line names the index and the gid. Contains is used because outclk 0
// has no path either and may add a line of its own.
TEST_F(port_maps, logical_pll_outclk_without_a_top_level_port_names_its_index) {
  const int at = location();
  out_port(at, 4550, 0);
  const int dead = out_port(at, 4550, 1);
  CDB_ATOM_NODE* lone = atom("lone", "LOGICAL_PLL", at);
  run(record_of({lone}).get(), 1);
  EXPECT_THAT(debug_texts(),
              ::testing::Contains(
                  "Cannot find a fanout at top level BLC port to port map to logical PLL outclk1 output.  RE gid = " +
                  std::to_string(dead)));
}

// An IOPLL with two named inputs and two named outputs at its location, of which it uses
// both inputs and one output.
class iopll_maps : public port_maps {
 protected:
  // Two inputs (200, 201) and two outputs (300 at indices 0 and 1) each have a route to a named
  // top port and are registered as named ports, inputs with 1 and outputs with 2. Only output
  // index 0 is loaded.
  void SetUp() override {
    port_maps::SetUp();
    at = location();
    auto& g = d->route();
    const int refclk = in_port(at, 200, 0);
    const int rst = in_port(at, 201, 0);
    const int out0 = out_port(at, 300, 0);
    const int out1 = out_port(at, 300, 1);
    path({top("IOPLL_REFCLK"), wire(), refclk});
    path({top("IOPLL_RST"), rst});
    path({out0, wire(), top("IOPLL_OUT0")});
    path({out1, top("IOPLL_OUT1")});
    g.add_block_icd_port(at, 1, "REFCLK", refclk);
    g.add_block_icd_port(at, 1, "RST", rst);
    g.add_block_icd_port(at, 2, "OUTCLK0", out0);
    g.add_block_icd_port(at, 2, "OUTCLK1", out1);
    iopll = atom("iopll", "IOPLL", at);
    driven(iopll, 200);
    driven(iopll, 201);
    loaded(iopll, 300, 0);
  }
  int at = -1;
  CDB_ATOM_NODE* iopll = nullptr;
};

// Calls follow the order the names were registered. OUTCLK1 is routed to IOPLL_OUT1, but with no
// connected term it gives no call and no message.
TEST_F(iopll_maps, named_ports_in_list_order_and_an_unused_output_is_skipped) {
  run(record_of({iopll}).get(), 1);
  EXPECT_THAT(calls(), ElementsAre(call{"map", in(iopll, 200), pin("iopll_refclk")}, call{"map", in(iopll, 201), pin("iopll_rst")},
                                   call{"map", out(iopll, 300, 0), pin("iopll_out0")}));
  EXPECT_THAT(debug_texts(), IsEmpty());
}

// A named port whose route element is DEV_ILLEGAL_GLOBAL_ID fails the timing run under either
// direction value; the second pass adds a second GONE port while the first stays registered.
TEST_F(iopll_maps, a_named_port_without_route_element_is_an_internal_error) {
  for (int direction : {1, 2}) {
    d->route().add_block_icd_port(at, direction, "GONE", DEV_ILLEGAL_GLOBAL_ID);
    const host::internal_error e = expect_internal_error([&] { run(record_of({iopll}).get(), 0); });
    EXPECT_EQ(e.text, "re_gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
}

// The routed design settles the sinks of outputs that may fan out widely; inputs and the
// PLL's locked output always follow the route graph.
TEST_F(port_maps, the_routed_design_is_asked_for_buffer_outputs_only_where_it_serves) {
  // rx and tx each have a graph path to their own top port, plus a routing tree entry whose child
  // is ROUTED and an edge graph link to it. Only the ibuf output takes the routed answer; the obuf
  // input keeps its graph target graph_tx.
  const int at_ibuf = location();
  const int at_obuf = location();
  const int rx = out_port(at_ibuf, 114, 0);
  path({rx, top("GRAPH_RX")});
  const int tx = in_port(at_obuf, 9, 0);
  path({top("GRAPH_TX"), tx});
  const int routed_top = top("ROUTED");
  auto& tree = d->routing();
  for (int gid : {rx, tx}) {
    const int entry = tree.add_root(dygr_mark_element_id(gid));
    tree.add_child(entry, dygr_mark_element_id(routed_top));
    d->route().set_edge_graph(gid, routed_top, 1);
  }
  // Cache entries tie rx and tx to tree ids, the link from route element to routing tree used
  // here.
  TBX_RE_TO_TREE_ID_CACHE* cache = host::tbx::install_re_to_tree_id_cache(true);
  cache->add(rx, 0);
  cache->add(tx, 2);
  CDB_ATOM_NODE* ibuf = atom("ibuf", "IO_IBUF", at_ibuf);
  loaded(ibuf, 114);
  CDB_ATOM_NODE* obuf = atom("obuf", "IO_OBUF", at_obuf);
  driven(obuf, 9);
  run(record_of({ibuf, obuf}).get(), 1);
  EXPECT_THAT(calls(), ElementsAre(call{"map", out(ibuf, 114), pin("routed")}, call{"map", in(obuf, 9), pin("graph_tx")}));
}

// ---- RPI map -------------------------------------------------------------------------------------

struct rpi_case {
  // Also the test's name and the text PrintTo shows.
  const char* name;
  const char* kind;      // IO_OBUF: its data input; else a reset input
  bool inverted;
  int entries;           // top-level entries of the input
  const char* target;    // the pin of the first entry
  const char* tracer;    // the RPI mux port the tracer answers for the target, or none
  bool walker;           // the record has a walker
  const char* walker_to; // the port the backward translation of the target leads to, or none
  bool stale_bit;        // the target's bit was set before
  std::vector<std::string> bits;  // pins with an RPI bit afterwards
  const char* error;     // the internal error, or none
};
// gtest prints a case through this; only the name is printed.
void PrintTo(const rpi_case& c, std::ostream* os) { *os << c.name; }

// Pins rpi_* and mux are RPI ports; plain_* are not.
const rpi_case k_rpi_cases[] = {
    {"direct_rpi_port", "LOGICAL_PLL", true, 1, "rpi_in", nullptr, true, nullptr, false, {"rpi_in"}, nullptr},
    {"tracer_finds_the_mux", "LOGICAL_PLL", true, 1, "plain_in", "mux", true, nullptr, false, {"mux"}, nullptr},
    {"tracer_mux_without_rpi", "LOGICAL_PLL", true, 1, "plain_in", "plain_mux", true, nullptr, false, {}, nullptr},
    {"walker_finds_the_mux", "LOGICAL_PLL", true, 1, "plain_in", nullptr, true, "mux", false, {"mux"}, nullptr},
    {"walker_finds_nothing", "LOGICAL_PLL", true, 1, "plain_in", nullptr, true, nullptr, false, {},
     "Trying to invert port chip/lio_0:plain_in, which doesn't connect to RPI mux!"},
    {"no_walker", "LOGICAL_PLL", true, 1, "plain_in", nullptr, false, nullptr, false, {}, "BLC_WALKER is not set!"},
    {"not_inverted", "LOGICAL_PLL", false, 1, "rpi_in", nullptr, true, nullptr, false, {}, nullptr},
    {"not_inverted_keeps_a_bit", "LOGICAL_PLL", false, 1, "rpi_in", nullptr, true, nullptr, true, {"rpi_in"}, nullptr},
    {"no_entry", "LOGICAL_PLL", true, 0, "rpi_in", nullptr, true, nullptr, false, {}, nullptr},
    {"two_entries", "LOGICAL_PLL", true, 2, "rpi_in", nullptr, true, nullptr, false, {}, nullptr},
    {"obuf_inverted", "IO_OBUF", true, 1, "rpi_in", nullptr, true, nullptr, false, {"rpi_in"}, nullptr},
    {"obuf_inverted_again", "IO_OBUF", true, 1, "rpi_in", nullptr, true, nullptr, true, {"rpi_in"}, nullptr},
    {"obuf_not_inverted_clears_a_stale_bit", "IO_OBUF", false, 1, "rpi_in", nullptr, true, nullptr, true, {}, nullptr},
    {"obuf_two_entries_keep_a_stale_bit", "IO_OBUF", false, 2, "rpi_in", nullptr, true, nullptr, true, {"rpi_in"},
     nullptr},
};

// Makes rpi_in and mux RPI ports on the tile and one location for the test's single atom.
class rpi : public logical_io, public ::testing::WithParamInterface<rpi_case> {
 protected:
  void SetUp() override {
    logical_io::SetUp();
    for (const char* rpi_pin : {"rpi_in", "mux"}) d->chip_model().rpi_port(tile, rpi_pin);
    at = d->location("IO_48_LVDS_TILE", tile, {1, 0});
  }
  std::uint64_t port(const char* name) { return d->model()->get_bcm_port_id(tile, bcm(name)); }
  // Names of tile pins that carry an RPI setting; each must be set to true and not final.
  std::vector<std::string> bits() {
    std::vector<std::string> pins;
    for (const auto& [chip_port, setting] : d->chip()->get_rpi(tile).settings()) {
      EXPECT_TRUE(setting.value);
      EXPECT_FALSE(setting.final);
      pins.emplace_back(d->model()->get_port_name(chip_port));
    }
    return pins;
  }
  int at = -1;
};

// Builds one input term, port 9 for IO_OBUF or 3058 otherwise, driven by a core FF and inverted as
// the case says, then seeds db and the tracer. In walker_finds_the_mux, plain_in has no tracer
// mux; its gid 70 is tied by the walker link back to gid 60, which belongs to mux, so the bit
// lands on mux.
TEST_P(rpi, sets_the_bit_of_the_port_that_reaches_the_rpi_mux) {
  const rpi_case& c = GetParam();
  const bool obuf = std::string(c.kind) == "IO_OBUF";
  CDB_ATOM_NODE* atom = d->atoms().atom("atom", c.kind);
  d->place(atom, at);
  CDB_ATOM_ITERM* term = host::netlist_builder::input(atom, obuf ? 9 : 3058);
  host::netlist_builder::output(d->atoms().atom("core", "FF"), 1)->connect(term);
  term->set_inverted(c.inverted);
  auto record = d->record(tile);
  record->add_atom(atom->get_id());
  // Without this no walker is attached, and the no_walker case expects BLC_WALKER is not set.
  if (c.walker) creator.populate_config(record.get(), nullptr, d->model());

  TBX_PORT_MAP_DB db;
  const TBX_LOGICAL_PORT key = tbx_ioss_logical_port(static_cast<int>(atom->get_id()), term);
  // Only top-level entries of type 1 are read. Zero or two entries leave the bits as they were, as
  // no_entry, two_entries and obuf_two_entries_keep_a_stale_bit expect.
  if (c.entries >= 1) db.map(key, port(c.target), TBX_PORT_MAP_TYPE_ENUM{1});
  if (c.entries >= 2) db.map(key, port("plain_other"), TBX_PORT_MAP_TYPE_ENUM{1});
  db.map(key, port("plain_timing"), TBX_PORT_MAP_TYPE_ENUM{0});  // never read
  if (c.tracer) host::tbx::set_tracer_rpi_mux(port(c.target), port(c.tracer));
  host::tbx::set_tracer_port_gid(port(c.target), 70);
  host::tbx::set_walker_link(60, 70);
  if (c.walker_to) host::tbx::set_tracer_port_gid(port(c.walker_to), 60);
  // A bit set before the run, true and not final, to see whether rpi_map keeps or clears it.
  if (c.stale_bit) d->chip()->get_rpi(tile).set_rpi_bit(port(c.target), true, false);

  const auto run = [&] { creator.rpi_map(&db, record.get(), d->chip(), nullptr); };
  // Error cases must fail in module TBX_IOSS with the case's text and skip the bit check.
  if (c.error) {
    const host::internal_error e = expect_internal_error(run);
    EXPECT_EQ(e.text, c.error);
    EXPECT_EQ(e.module, "TBX_IOSS");
    return;
  }
  run();
  // For a non-OBUF kind, a non-inverted input leaves an earlier bit in place; for IO_OBUF the bit
  // follows the inversion and is cleared when not inverted.
  EXPECT_EQ(bits(), c.bits);
}

// One test per table row, named by its name field.
INSTANTIATE_TEST_SUITE_P(all, rpi, ::testing::ValuesIn(k_rpi_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first rpi_map runs on a record with no atoms, so the mapped, inverted PLL input is never
// looked at. After both atoms are added, the PLL input has no driver, and nothing is set either
// time.
TEST_F(logical_io, rpi_of_unconnected_inputs_and_empty_records_is_nothing) {
  d->chip_model().rpi_port(tile, "rpi_in");
  CDB_ATOM_NODE* pll = d->atoms().atom("pll", "LOGICAL_PLL");
  CDB_ATOM_ITERM* term = host::netlist_builder::input(pll, 3058);
  term->set_inverted(true);
  auto record = d->record(tile);
  TBX_PORT_MAP_DB db;
  db.map(tbx_ioss_logical_port(static_cast<int>(pll->get_id()), term), d->model()->get_bcm_port_id(tile, bcm("rpi_in")), TBX_PORT_MAP_TYPE_ENUM{1});
  creator.rpi_map(&db, record.get(), d->chip(), nullptr);
  record->add_atom(pll->get_id());
  // An output buffer without its data input has nothing to invert.
  record->add_atom(d->atoms().atom("obuf", "IO_OBUF")->get_id());
  creator.rpi_map(&db, record.get(), d->chip(), nullptr);
  EXPECT_THAT(d->chip()->get_rpi(tile).settings(), IsEmpty());
}

// Calling the obuf helper on a LOGICAL_PLL fails its type check. An atom whose type symbol is in
// BCM then makes rpi_map fail with the namespace error; the PLL ahead of it in the record adds
// nothing, since its input is not connected.
TEST_F(logical_io, rpi_of_a_foreign_kind_or_a_non_obuf_is_an_internal_error) {
  auto record = d->record(tile);
  CDB_ATOM_NODE* pll = d->atoms().atom("pll", "LOGICAL_PLL");
  record->add_atom(pll->get_id());
  TBX_PORT_MAP_DB db;
  host::internal_error e = expect_internal_error([&] { tbx_ioss_lio_rpi_obuf(pll->get_id(), &db, record.get(), d->chip()); });
  EXPECT_EQ(e.text, "curr_atom_type == obuf");

  const KSYM foreign = bcm("IO_OBUF");
  CDB_ATOM_NODE* odd = d->netlist().create_atom("odd", KSYM::use(ksym_ns::ATOM_TYPE, "IO_OBUF"), foreign);
  record->add_atom(odd->get_id());
  e = expect_internal_error([&] { creator.rpi_map(&db, record.get(), d->chip(), nullptr); });
  EXPECT_EQ(e.text, "Symbol " + foreign.get_full_name() + " does not belong to namespace " + KSYM(11).cname());
}

}  // namespace
