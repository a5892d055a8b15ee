// The configuration flow (bankcfg) on the logical-IO sample at growing sizes, beside a bare
// linear scan of the same design, the builders alone, module registration alone, a large
// first routed net, and a long-lived process's steady state.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "host/config/config_flow.h"
#include "host/config/tbx_module.h"
#include "host/device/dev.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

namespace {

constexpr int k_largest = 1024;

host::sample_size size_of(const benchmark::State& state) { return {static_cast<int>(state.range(0)), 1, 0}; }

// One flow on a design built outside the timed region; answers the flow's seconds.
double timed_flow(const host::sample_size& size, benchmark::State* state, bool clear = true) {
  if (clear) bench::clear_between_runs();
  auto design = host::make_logical_io_sample(size);
  const bench::stopwatch watch;
  auto result = host::run_config_flow(*design);
  const double seconds = watch.seconds();
  if (state) {
    std::size_t records = 0;
    for (const host::config_flow_module& m : result->modules) records += m.records->names().size();
    bench::set_atom_counters(*state, bench::scan_netlist(design->netlist()).atoms);
    state->counters["records"] = static_cast<double>(records);
    state->counters["port_map_calls"] = static_cast<double>(result->port_maps.calls().size());
  }
  return seconds;
}

void flow(benchmark::State& state) {
  bench::load_plugins();
  for (auto _ : state) state.SetIterationTime(timed_flow(size_of(state), &state));
}
BENCHMARK(flow)->Name("config/flow")->Apply([](auto* b) { bench::copies_up_to(b, k_largest); })
    ->UseManualTime()->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void scan(benchmark::State& state) {
  bench::time_scan(state, *host::make_logical_io_sample(size_of(state)));
}
BENCHMARK(scan)->Name("config/scan")->Apply([](auto* b) { bench::copies_up_to(b, k_largest); })
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void build(benchmark::State& state) {
  bench::time_builders(
      state, [&state] { return host::make_logical_io_sample(size_of(state)); },
      [](host::sample_device& d) { return bench::scan_netlist(d.netlist()).atoms; });
}
BENCHMARK(build)->Name("config/build")->Apply([](auto* b) { bench::copies_up_to(b, k_largest); })
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The framework's first step alone: every enrolled registrar asked for its module.
void registration(benchmark::State& state) {
  bench::load_plugins();
  auto design = host::make_logical_io_sample(host::sample_size{});
  const DEV_BASIC_INFO& info = design->device().get_basic_info();
  for (auto _ : state) {
    auto modules = host::tbx::create_modules(info.get_family_enum(), info.get_device_enum());
    benchmark::DoNotOptimize(modules.data());
  }
}
BENCHMARK(registration)->Name("config/registration")->Unit(benchmark::kMicrosecond);

// The sample behind a first routed net of 10 000 entries.
void first_routed_net(benchmark::State& state) {
  bench::load_plugins();
  for (auto _ : state) state.SetIterationTime(timed_flow({1, 1, static_cast<int>(state.range(0))}, &state));
}
BENCHMARK(first_routed_net)->Name("config/first_routed_net")->Arg(10000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 1000 runs of the built-in sample in one process, nothing cleared between them, as in a
// host that stays up across compiles.
void steady_state(benchmark::State& state) {
  bench::load_plugins();
  bench::steady_state(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) / 10,
                      [] { return timed_flow(host::sample_size{}, nullptr, false); });
}
BENCHMARK(steady_state)->Name("config/steady_state")->Arg(1000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
