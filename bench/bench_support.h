#pragma once
// What both benchmark programs share: the plug-ins loaded as the host program loads them,
// the sizes, the clearing of the host's process-wide state between runs, the bare linear
// scan a flow is measured against, and the process's resident memory.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/program/periph_flow.h"

class CDB_ATOM_NETLIST;
class FPP_DESIGN;
namespace host {
class sample_device;
}

namespace bench {

// Loads bankcfg, clockplace and modroster from the library folder beside the program; an
// error ends the program (exit 2). Answers modroster's entry points.
const host::periph::roster_exports& load_plugins();

// Copies in steps of 4 from 1, and `largest`.
void copies_up_to(benchmark::internal::Benchmark* b, int largest);

// The host state that a run leaves behind and a long-lived host would not keep between
// designs: what a flow clears when it starts (host::reset_depth::between_flows), and the
// dropped design's model data.
void clear_between_runs();

// What the bare scan touched, once each.
struct scan_counts {
  std::size_t atoms = 0;
  std::size_t touched = 0;
  std::uint64_t checksum = 0;
};
// Every atom, term and fan-out of the netlist, every route element and edge of the route
// graph, and, when given, every chip-model element, placement location, routing node, cell
// and link.
scan_counts scan_netlist(const CDB_ATOM_NETLIST& netlist, scan_counts counts = {});
scan_counts scan(host::sample_device& design);
scan_counts scan(host::periph::periph_sample_design& design);

// Resident memory of the process in bytes (/proc/self/statm).
std::size_t resident_bytes();

// What one run of a flow cost its thread.
struct run_cost {
  double seconds = 0;
  long page_faults = 0;  // minor and major: the pages the run touched first
};

// The CPU time and page faults of the calling thread over a region, for manual timing: the
// flows run on one thread, and on a shared machine the wall time also counts the waits for a
// core.
class stopwatch {
 public:
  stopwatch() : m_start(now()) {}
  run_cost cost() const {
    const run_cost end = now();
    return {end.seconds - m_start.seconds, end.page_faults - m_start.page_faults};
  }

 private:
  static run_cost now();
  run_cost m_start;
};

// The first untimed flow run this process made, kept from the first call on: the library
// calls a case again, with more iterations, while its runs stay under the minimum time, and
// only the last call's counters are kept.
const run_cost& process_first_run(const run_cost& first);

// A flow timed once per iteration (`run(&state)`, answering its run_cost) after one untimed
// run (`run(nullptr)`). A size that runs once would otherwise pay alone for growing the
// process's heap to its size, which a size running many iterations pays once; the untimed
// run puts every size on a heap of its size, as in a host that stays up across compiles.
// Counters: the CPU time and page faults of this call's untimed run (`first_run_ms`,
// `first_run_page_faults`) and of the process's first flow run (`process_first_run_ms`,
// `process_first_run_page_faults`: in a process that runs only this case, the cold figure,
// what the host program and a host's first compile pay), and the page faults of the last
// timed run.
template <class Run>
void time_flow(benchmark::State& state, Run&& run) {
  const run_cost first = run(nullptr);
  const run_cost& cold = process_first_run(first);
  run_cost last;
  for (auto _ : state) {
    last = run(&state);
    state.SetIterationTime(last.seconds);
  }
  state.counters["first_run_ms"] = first.seconds * 1e3;
  state.counters["first_run_page_faults"] = static_cast<double>(first.page_faults);
  state.counters["process_first_run_ms"] = cold.seconds * 1e3;
  state.counters["process_first_run_page_faults"] = static_cast<double>(cold.page_faults);
  state.counters["page_faults"] = static_cast<double>(last.page_faults);
}

// The counters every size reports beside the time: the atoms (the complexity's N) and the
// time per atom.
void set_atom_counters(benchmark::State& state, std::size_t atoms);

// The bare scan of a design built once.
template <class Design>
void time_scan(benchmark::State& state, Design& design) {
  scan_counts counts;
  for (auto _ : state) {
    counts = scan(design);
    benchmark::DoNotOptimize(counts.checksum);
  }
  set_atom_counters(state, counts.atoms);
  state.counters["touched"] = static_cast<double>(counts.touched);
}

// The builders alone: `make()` timed; the atoms of what it made (`atoms(design)`) counted, the
// design dropped and the host's logs cleared outside the timed region.
template <class Make, class Atoms>
void time_builders(benchmark::State& state, Make&& make, Atoms&& atoms) {
  std::size_t count = 0;
  clear_between_runs();
  for (auto _ : state) {
    auto design = make();
    state.PauseTiming();
    count = atoms(*design);
    design.reset();
    clear_between_runs();
    state.ResumeTiming();
  }
  set_atom_counters(state, count);
}

// The cases of one sample: flow, scan and builders at 1, 4, ... up to `largest` copies,
// registration, and a steady state of 1000 runs, each named "<area>/<case>/<sample>[/<size>]".
template <class Sample>
struct sample_cases {
  void (*flow)(benchmark::State&, Sample);
  void (*scan)(benchmark::State&, Sample);
  void (*build)(benchmark::State&, Sample);
  void (*registration)(benchmark::State&, Sample);
  void (*steady_state)(benchmark::State&, Sample);
};

template <class Sample>
void register_cases(const std::string& area, const std::string& name, Sample sample, int largest,
                    const sample_cases<Sample>& c) {
  const auto sized = [largest](benchmark::internal::Benchmark* b) {
    copies_up_to(b, largest);
    return b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
  };
  sized(benchmark::RegisterBenchmark((area + "/flow/" + name).c_str(), c.flow, sample))->UseManualTime();
  sized(benchmark::RegisterBenchmark((area + "/scan/" + name).c_str(), c.scan, sample));
  sized(benchmark::RegisterBenchmark((area + "/build/" + name).c_str(), c.build, sample));
  benchmark::RegisterBenchmark((area + "/registration/" + name).c_str(), c.registration, sample)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((area + "/steady_state/" + name).c_str(), c.steady_state, sample)
      ->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Runs the registered cases as Google Benchmark's own main does.
int run(int argc, char** argv);

// The means of `run`'s times in blocks of `block` runs after the first `warm_up` runs, which
// pay for first-time work (symbols, caches, the heap's growth) and would hide a growth of
// the same size.
struct block_figures {
  double warm_up_mean = 0;  // seconds per run
  double first = 0;         // the first block after the warm-up, seconds per run
  double last = 0;
  double slowest = 0;
  double fastest = 0;
};
block_figures steady_blocks(const std::vector<double>& times, std::size_t warm_up, std::size_t block);

// Runs `run` `runs` times in one process and reports, after `warm_up` runs, the mean of the
// first and of the last block of `block` runs, their ratio, the slowest block's mean over the
// fastest's, and the growth of resident memory over all the runs.
template <class Run>
void steady_state(benchmark::State& state, int runs, int warm_up, int block, Run&& run) {
  for (auto _ : state) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    const std::size_t rss_before = resident_bytes();
    for (int i = 0; i < runs; ++i) times.push_back(run());
    const std::size_t rss_after = resident_bytes();
    const block_figures f =
        steady_blocks(times, static_cast<std::size_t>(warm_up), static_cast<std::size_t>(block));
    double total = 0;
    for (const double t : times) total += t;
    state.SetIterationTime(total);
    state.counters["runs"] = runs;
    state.counters["warm_up_runs"] = warm_up;
    state.counters["block_runs"] = block;
    state.counters["warm_up_ms"] = f.warm_up_mean * 1e3;
    state.counters["first_block_ms"] = f.first * 1e3;
    state.counters["last_block_ms"] = f.last * 1e3;
    state.counters["last_over_first"] = f.first > 0 ? f.last / f.first : 0;
    state.counters["slowest_over_fastest"] = f.fastest > 0 ? f.slowest / f.fastest : 0;
    state.counters["rss_growth_kb"] =
        (static_cast<double>(rss_after) - static_cast<double>(rss_before)) / 1024.0;
  }
}

}  // namespace bench
