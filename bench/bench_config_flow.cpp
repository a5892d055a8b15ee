// The configuration flow (bankcfg) on the configuration samples at growing sizes, beside a
// bare linear scan of the same design, the builders alone, module registration alone, a
// large first routed net, and a long-lived process's steady state.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "host/config/tbx_module.h"
#include "host/device/dev.h"
#include "host/program/config_flow.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

namespace {

using host::config_sample;

// Copies up to 1024, or as many as the sample has (host/samples/sized_samples.h).
int largest(config_sample sample) {
  const int copies = host::config_sample_limits(sample).copies;
  return copies > 0 ? copies : 1024;
}

host::sample_size size_of(const benchmark::State& state) { return {static_cast<int>(state.range(0)), 1, 0}; }

// One flow on a design built outside the timed region; answers what it cost.
bench::run_cost timed_flow(config_sample sample, const host::sample_size& size, benchmark::State* state, bool clear = true) {
  if (clear) bench::clear_between_runs();
  auto design = host::make_config_sample(sample, size);
  const bench::stopwatch watch;
  auto result = host::run_config_flow(*design);
  const bench::run_cost cost = watch.cost();
  if (state) {
    std::size_t records = 0;
    for (const host::config_flow_module& m : result->modules) records += m.records->names().size();
    bench::set_atom_counters(*state, bench::scan_netlist(design->netlist()).atoms);
    state->counters["records"] = static_cast<double>(records);
    state->counters["port_map_calls"] = static_cast<double>(result->port_maps.calls().size());
  }
  return cost;
}

// Every case runs for each sample, named after it ("config/flow/logical_io/1024").
void flow(benchmark::State& state, config_sample sample) {
  bench::load_plugins();
  bench::time_flow(state, [&](benchmark::State* s) { return timed_flow(sample, size_of(state), s); });
}

void scan(benchmark::State& state, config_sample sample) {
  bench::time_scan(state, *host::make_config_sample(sample, size_of(state)));
}

void build(benchmark::State& state, config_sample sample) {
  bench::time_builders(
      state, [&] { return host::make_config_sample(sample, size_of(state)); },
      [](host::sample_device& d) { return bench::scan_netlist(d.netlist()).atoms; });
}

// The framework's first step alone: every enrolled registrar asked for its module.
void registration(benchmark::State& state, config_sample sample) {
  bench::load_plugins();
  auto design = host::make_config_sample(sample);
  const DEV_BASIC_INFO& info = design->device().get_basic_info();
  for (auto _ : state) {
    auto modules = host::tbx::create_modules(info.get_family_enum(), info.get_device_enum());
    benchmark::DoNotOptimize(modules.data());
  }
}

// The logical-IO sample behind a first routed net of that many entries.
void first_routed_net(benchmark::State& state) {
  bench::load_plugins();
  const host::sample_size size{1, 1, static_cast<int>(state.range(0))};
  bench::time_flow(state, [&](benchmark::State* s) { return timed_flow(config_sample::logical_io, size, s); });
}
BENCHMARK(first_routed_net)->Name("config/first_routed_net/logical_io")->Arg(10000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The bare scan of that design, its net's entries included: what reading the net once costs.
void first_routed_net_scan(benchmark::State& state) {
  bench::time_scan(state, *host::make_config_sample(config_sample::logical_io, {1, 1, static_cast<int>(state.range(0))}));
}
BENCHMARK(first_routed_net_scan)->Name("config/first_routed_net_scan/logical_io")->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// Runs of the built-in sample in one process, nothing cleared between them, as in a host
// that stays up across compiles.
void steady_state(benchmark::State& state, config_sample sample) {
  bench::load_plugins();
  const int runs = static_cast<int>(state.range(0));
  // A tenth of the runs to warm up, then blocks of a tenth.
  bench::steady_state(state, runs, runs / 10, runs / 10,
                      [sample] { return timed_flow(sample, host::sample_size{}, nullptr, false).seconds; });
}

}  // namespace

int main(int argc, char** argv) {
  for (const config_sample sample : host::k_config_samples)
    bench::register_cases<config_sample>("config", host::config_sample_name(sample), sample, largest(sample),
                                         {flow, scan, build, registration, steady_state});
  return bench::run(argc, argv);
}
