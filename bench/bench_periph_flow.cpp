// The periphery flow (modroster, clockplace) on the family-15 and generation-9 samples at
// growing sizes, beside a bare linear scan of the same design, the builders alone, module
// registration alone and a long-lived process's steady state.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "host/netlist/cut_legality.h"
#include "host/periphery/pcc.h"
#include "host/program/periph_flow.h"
#include "host/samples/periph_samples.h"

namespace {

using host::periph::periph_sample;

constexpr int k_largest = 2048;

host::sample_size size_of(const benchmark::State& state) { return {static_cast<int>(state.range(0)), 1, 0}; }

// One flow on a sample built outside the timed region; answers what it cost.
bench::run_cost timed_flow(periph_sample sample, const host::sample_size& size, benchmark::State* state, bool clear = true) {
  if (clear) bench::clear_between_runs();
  auto design = host::periph::build_periph_sample(sample, size);
  const std::size_t atoms = state ? bench::scan_netlist(design->dev.netlist()).atoms : 0;
  host::periph::periph_flow_counts counts;
  const bench::stopwatch watch;
  const bool ok =
      host::periph::run_periph_flow(bench::load_plugins(), *design, {}, &counts) == host::periph::periph_flow_result::ok;
  const bench::run_cost cost = watch.cost();
  if (state) {
    if (!ok) state->SkipWithError("a periphery module operation failed");
    bench::set_atom_counters(*state, atoms);
    state->counters["cells"] = static_cast<double>(counts.cells);
    state->counters["rotators"] = static_cast<double>(counts.rotators);
    state->counters["merges"] = static_cast<double>(counts.merges);
  }
  return cost;
}

// Every case runs for each sample, named after it ("periph/flow/family_15/2048").
void flow(benchmark::State& state, periph_sample sample) {
  bench::load_plugins();  // outside the first run's time
  bench::time_flow(state, [&](benchmark::State* s) { return timed_flow(sample, size_of(state), s); });
}

void scan(benchmark::State& state, periph_sample sample) {
  bench::time_scan(state, *host::periph::build_periph_sample(sample, size_of(state)));
}

void build(benchmark::State& state, periph_sample sample) {
  bench::time_builders(
      state, [&] { return host::periph::build_periph_sample(sample, size_of(state)); },
      [](host::periph::periph_sample_design& d) { return bench::scan_netlist(d.dev.netlist()).atoms; });
}

// The roster's registration of a family's modules alone, and their removal.
void registration(benchmark::State& state, periph_sample sample) {
  const host::periph::roster_exports& roster = bench::load_plugins();
  auto design = host::periph::build_periph_sample(sample);
  host::periph::make_current(design->dev);
  roster.load_cut_atom_legality_plugins();
  for (auto _ : state) {
    roster.create_modules(DEV_FAMILY_ENUM{design->dev.family()});
    PCC_ENV::get().clear_modules();
  }
  host::legality::reset();
  PERIPH_FLOW_ENV::get().clear();
}

// Runs of the built-in sample in one process, nothing cleared between them, as in a host
// that stays up across compiles.
void steady_state(benchmark::State& state, periph_sample sample) {
  bench::load_plugins();  // loading the plug-ins is no run's growth
  const int runs = static_cast<int>(state.range(0));
  // A tenth of the runs to warm up, then blocks of a tenth.
  bench::steady_state(state, runs, runs / 10, runs / 10,
                      [sample] { return timed_flow(sample, host::sample_size{}, nullptr, false).seconds; });
}

}  // namespace

int main(int argc, char** argv) {
  for (const periph_sample sample : host::periph::k_periph_samples)
    bench::register_cases<periph_sample>("periph", host::periph::periph_sample_name(sample), sample, k_largest,
                                         {flow, scan, build, registration, steady_state});
  return bench::run(argc, argv);
}
