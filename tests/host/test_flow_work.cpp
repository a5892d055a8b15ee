// How the work of both flows grows with the design: each flow runs on a design of N and of
// 4N copies of a small unit, through the real plug-ins loaded with dlopen, and the stand-in's
// work counters (host/runtime/work_counters.h) may grow at most 4.5 times. Counting work
// rather than time keeps the check exact on any machine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "host/config/tbx_route.h"
#include "host/device/dygr.h"
#include "host/periphery/cclk.h"
#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"
#include "host/program/config_flow.h"
#include "host/program/periph_flow.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/design.h"
#include "host/runtime/mio.h"
#include "host/runtime/msg.h"
#include "host/runtime/work_counters.h"
#include "host/samples/periph_builder.h"
#include "host/samples/periph_samples.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"
#include "support/host_fixture.h"

namespace {

constexpr int k_n = 16;
constexpr double k_allowed_growth = 4.5;

void* load(const char* name) {
  void* handle = ::dlopen((std::string(PLUGIN_DIR "/lib") + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
  return handle;
}

// ---- the configuration flow ------------------------------------------------------------------

// `copies` logical-IO tiles, each with a receiver routed to a top-level port of its own (its
// net in the routed design and the route-element cache) and a transmitter fed from one.
std::unique_ptr<host::sample_device> config_design(int copies) {
  auto d = std::make_unique<host::sample_device>(4101, 41, std::set<int>{41});
  auto& chip_model = d->chip_model();
  chip_model.add(chip_model.root(), "io48tilelvds_edge", "lio_edge");
  host::route_builder& r = d->routes();
  DYGR_ROUTE_INFO& graph = d->route();
  CDB_RE_ROUTING& routing = d->routing();
  TBX_RE_TO_TREE_ID_CACHE* cache = host::tbx::install_re_to_tree_id_cache(true);
  host::netlist_builder atoms = d->atoms();
  for (int k = 0; k < copies; ++k) {
    const std::string n = std::to_string(k);
    const int tile = chip_model.add(chip_model.root(), "io48tilelvds", ("lio_" + n).c_str());
    const int site = d->location("IO_48_LVDS_TILE", tile, {static_cast<std::int16_t>(k + 1), 0});
    const int out = r.out(site, 114);
    const int wire = r.wire();
    const int top = r.top(("IO_M1_Rx_Data" + n).c_str());
    r.path({out, wire, top});
    graph.set_edge_graph(out, wire, 1);
    graph.set_edge_graph(wire, top, 1);
    const int root = routing.add_root(dygr_mark_element_id(out));
    routing.add_child(routing.add_child(root, dygr_mark_element_id(wire)), dygr_mark_element_id(top));
    cache->add(out, root);
    r.path({r.top(("IO_M1_Tx_Data" + n).c_str()), r.wire(), r.in(site, 9)});

    CDB_ATOM_NODE* rx_pad = atoms.atom("rx_pad_" + n, "IO_PAD");
    CDB_ATOM_NODE* rx_buf = atoms.atom("rx_buf_" + n, "IO_IBUF");
    d->place(rx_pad, site);
    d->place(rx_buf, site);
    host::netlist_builder::wire(rx_pad, 1, rx_buf, 10);
    host::netlist_builder::wire(rx_buf, 114, atoms.atom("rx_reg_" + n, "FF"), 1);
    CDB_ATOM_NODE* tx_buf = atoms.atom("tx_buf_" + n, "IO_OBUF");
    CDB_ATOM_NODE* tx_pad = atoms.atom("tx_pad_" + n, "IO_PAD");
    d->place(tx_buf, site);
    d->place(tx_pad, site);
    host::netlist_builder::wire(atoms.atom("tx_reg_" + n, "FF"), 1, tx_buf, 9);
    host::netlist_builder::wire(tx_buf, 114, tx_pad, 1);
  }
  return d;
}

// ---- the periphery flow ----------------------------------------------------------------------

// `copies` IO banks of family 15, each with a pin and an IOPLL site it feeds; the design has
// two alike IOPLLs per pin, which the gen6 module merges after placement.
struct periph_design {
  explicit periph_design(int copies) : dev(15) {
    host::periph::device_builder b(dev);
    host::periph::design_builder atoms(dev.netlist());
    for (int k = 0; k < copies; ++k) {
      const std::string n = std::to_string(k);
      const host::periph::io_cluster pin = b.io_cluster_at("PIN_" + n, b.io_bank("BANK_" + n));
      b.dedicated_refclk(b.iopll_site("IOPLL_" + n, k, 1), 0, pin);
      const host::periph::pin clk = atoms.input_pin("clk_" + n);
      host::periph::design_builder::refclk(atoms.iopll("pll_" + n), 0, clk.buffer);
      host::periph::design_builder::refclk(atoms.iopll("pll_" + n + "_b"), 0, clk.buffer);
    }
    host::periph::create_io_cells(design, dev.netlist());
  }
  void place(int copies) {
    for (int k = 0; k < copies; ++k) {
      const std::string n = std::to_string(k);
      design.place(host::periph::cell_named(design, ("clk_" + n).c_str()),
                   host::periph::location_named(dev, ("PIN_" + n).c_str()));
      for (const std::string& pll : {"pll_" + n, "pll_" + n + "_b"})
        design.place(host::periph::cell_named(design, pll.c_str()),
                     host::periph::location_named(dev, ("IOPLL_" + n).c_str()));
    }
  }
  host::periph::device dev;
  FPP_DESIGN design{"work_design"};
};

// Each count at 4N is at most 4.5 times its count at N.
void expect_linear(const host::work::counters& at_n, const host::work::counters& at_4n);

class flow_work : public test::host_test {
 protected:
  static void SetUpTestSuite() {
    static void* const bankcfg = load("bankcfg");
    static void* const modroster = load("modroster");
    ASSERT_NE(bankcfg, nullptr);
    ASSERT_NE(modroster, nullptr);
    s_roster.create_modules = reinterpret_cast<void (*)(DEV_FAMILY_ENUM)>(
        ::dlsym(modroster, "_ZN6ROSTER14create_modulesE15DEV_FAMILY_ENUM"));  // ROSTER::create_modules
    s_roster.load_cut_atom_legality_plugins =
        reinterpret_cast<void (*)()>(::dlsym(modroster, "roster_load_cut_atom_legality_plugins"));
    ASSERT_NE(s_roster.create_modules, nullptr);
    ASSERT_NE(s_roster.load_cut_atom_legality_plugins, nullptr);
  }

  static host::work::counters config_work(int copies) {
    const auto design = config_design(copies);
    host::work::reset();
    const auto result = host::run_config_flow(*design);
    const host::work::counters work = host::work::snapshot();
    EXPECT_EQ(result->modules.size(), 1u);
    return work;
  }

  // What the host's periphery flow does with the modules: register, model, place, merge.
  static host::work::counters periph_work(int copies) {
    periph_design d(copies);
    host::periph::make_current(d.dev);
    host::work::reset();
    s_roster.load_cut_atom_legality_plugins();
    s_roster.create_modules(DEV_FAMILY_ENUM{15});
    PCC_ENV& env = PCC_ENV::get();
    EXPECT_TRUE(env.run_model_operations(d.dev.fpp, d.design));
    LOGDB_DATABASE::open();
    d.place(copies);
    EXPECT_TRUE(env.run_post_placement());
    EXPECT_EQ(LOGDB_DATABASE::get_database()->entries().size(), static_cast<std::size_t>(copies));
    LOGDB_DATABASE::close();
    env.clear_modules();
    const host::work::counters work = host::work::snapshot();
    CCLK_PROMOTION_RULE::clear_rules();
    PERIPH_FLOW_ENV::get().clear();
    return work;
  }

  // The host's whole periphery flow on a sample of that many copies.
  static host::work::counters sample_work(host::periph::periph_sample sample, int copies) {
    const auto design = host::periph::build_periph_sample(sample, {copies, 1, 0});
    host::work::reset();
    EXPECT_EQ(host::periph::run_periph_flow(s_roster, *design, {}), host::periph::periph_flow_result::ok);
    return host::work::snapshot();
  }

  // The sample's flow at N and 4N copies (after a first run that makes the symbols): linear,
  // and the counter the test is about did count something.
  static void expect_sample_linear(host::periph::periph_sample sample, std::uint64_t host::work::counters::*counted) {
    sample_work(sample, 1);
    const host::work::counters at_n = sample_work(sample, k_n);
    const host::work::counters at_4n = sample_work(sample, 4 * k_n);
    EXPECT_GT(at_n.*counted, 0u);
    expect_linear(at_n, at_4n);
  }

  // The routing-tree entries the configuration flow visits on the logical-IO sample behind a
  // first routed net of that many entries, less those it visits without the net.
  static std::uint64_t routed_net_work(int copies, int net) {
    const auto entries = [copies](int first_routed_net) {
      const auto design = host::make_config_sample(host::config_sample::logical_io, {copies, 1, first_routed_net});
      host::work::reset();
      (void)host::run_config_flow(*design);
      return host::work::snapshot().tree_entries;
    };
    const std::uint64_t without = entries(0);
    return entries(net) - without;
  }

  static host::periph::roster_exports s_roster;
};

host::periph::roster_exports flow_work::s_roster;

void expect_linear(const host::work::counters& at_n, const host::work::counters& at_4n) {
  const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> counts[] = {
      {"symbol interns", {at_n.symbol_interns, at_4n.symbol_interns}},
      {"merge checks", {at_n.merge_checks, at_4n.merge_checks}},
      {"list nodes", {at_n.list_nodes, at_4n.list_nodes}},
      {"tree entries", {at_n.tree_entries, at_4n.tree_entries}},
      {"keyed lookups", {at_n.keyed_lookups, at_4n.keyed_lookups}},
      {"all work", {at_n.total(), at_4n.total()}},
  };
  for (const auto& [what, pair] : counts) {
    const auto [n, four_n] = pair;
    EXPECT_LE(static_cast<double>(four_n), k_allowed_growth * static_cast<double>(n))
        << what << ": " << n << " at N = " << k_n << ", " << four_n << " at 4N";
  }
  EXPECT_GT(at_n.total(), 0u);
}

TEST_F(flow_work, configuration_flow_grows_linearly) {
  config_work(1);  // symbols that are interned once, on first use, are not the flow's growth
  const host::work::counters at_n = config_work(k_n);
  const host::work::counters at_4n = config_work(4 * k_n);
  EXPECT_GT(at_n.tree_entries, 0u);
  expect_linear(at_n, at_4n);
}

// Generation 9 runs the netlist operations too: they make atoms beside others under names
// of their own, and look up the links routed through a node.
TEST_F(flow_work, generation_9_periphery_flow_grows_linearly) {
  expect_sample_linear(host::periph::periph_sample::gen9, &host::work::counters::list_nodes);
}

// The routed design does not change during a flow: a net whose top-level view has no edge
// is walked once, however many records and port-map passes read it (the sample's records
// share one routing tree).
TEST_F(flow_work, a_first_routed_net_is_walked_once_per_flow) {
  constexpr int k_net = 2000;
  const std::uint64_t one_copy = routed_net_work(1, k_net);
  const std::uint64_t four_copies = routed_net_work(4, k_net);
  EXPECT_GT(one_copy, static_cast<std::uint64_t>(k_net));
  // Four times the records (each read in two passes) add no walk of the net.
  EXPECT_LE(static_cast<double>(four_copies), 1.1 * static_cast<double>(one_copy));
}

TEST_F(flow_work, periphery_flow_grows_linearly) {
  periph_work(1);
  const host::work::counters at_n = periph_work(k_n);
  const host::work::counters at_4n = periph_work(4 * k_n);
  EXPECT_GT(at_n.merge_checks, 0u);
  EXPECT_GT(at_n.list_nodes, 0u);
  expect_linear(at_n, at_4n);
}

TEST_F(flow_work, periphery_flow_of_the_family_15_sample_grows_linearly) {
  expect_sample_linear(host::periph::periph_sample::family_15, &host::work::counters::keyed_lookups);
}

// A host that stays up runs flow after flow: what the stand-in keeps of them stops growing
// after the first (each flow clears the logs of the last one; the samples' names are the same
// in every run, so no symbol is made after the first).
TEST_F(flow_work, repeated_flows_keep_the_stand_ins_tables_bounded) {
  int probe = 0;
  // The tables' sizes, and the symbols made since the last look (a fresh probe's handle).
  const auto measure = [&probe] {
    const KSYM fresh = KSYM::use(KSYM::use_namespace("flow_work_probe"), std::to_string(probe++));
    return std::map<std::string, std::uint64_t>{{"host calls", host::call_log().size()},
                                                {"design calls", host::design::calls().size()},
                                                {"settings reads", host::cfg::read_log().size()},
                                                {"posted messages", host::msg::posted().size()},
                                                {"symbols", fresh.get_handle() - probe}};
  };
  for (const host::periph::periph_sample sample : host::periph::k_periph_samples) {
    SCOPED_TRACE(host::periph::periph_sample_name(sample));
    const auto run = [sample] {
      const auto design = host::periph::build_periph_sample(sample);
      return host::periph::run_periph_flow(s_roster, *design, {});
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run(), host::periph::periph_flow_result::ok);
    const auto before = measure();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(run(), host::periph::periph_flow_result::ok);
    EXPECT_EQ(measure(), before);
    EXPECT_GT(before.at("host calls") + before.at("design calls"), 0u);
  }
}

// The configuration flows likewise.
TEST_F(flow_work, repeated_configuration_flows_keep_the_stand_ins_logs_bounded) {
  const auto measure = [] {
    return std::map<std::string, std::size_t>{{"host calls", host::call_log().size()},
                                              {"settings reads", host::cfg::read_log().size()},
                                              {"posted messages", host::msg::posted().size()},
                                              {"memory-initialisation-file calls", host::mio::calls().size()}};
  };
  for (const host::config_sample sample : host::k_config_samples) {
    SCOPED_TRACE(host::config_sample_name(sample));
    const auto run = [sample] { (void)host::run_config_flow(*host::make_config_sample(sample)); };
    run();
    const auto before = measure();
    for (int i = 0; i < 5; ++i) run();
    EXPECT_EQ(measure(), before);
    EXPECT_GT(before.at("host calls"), 0u);
  }
}

}  // namespace
