#include "bench_support.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "host/config/tbx_generic.h"
#include "host/device/dbcm.h"
#include "host/device/dev.h"
#include "host/netlist/cdb_atom.h"
#include "host/periphery/design_walk.h"
#include "host/periphery/fpp.h"
#include "host/periphery/pcc.h"
#include "host/program/host_reset.h"
#include "host/program/plugins.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/gen_profile.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"

namespace bench {

const host::periph::roster_exports& load_plugins() {
  static const host::periph::roster_exports roster = [] {
    static host::program::plugins plugins;
    std::string error;
    host::periph::roster_exports r;
    if (!host::program::load_plugins(host::program::plugin_dir(BENCH_PLUGIN_DIR_RELATIVE), plugins, &error) ||
        !host::program::roster_entry_points(plugins.modroster.handle, &r)) {
      std::fprintf(stderr, "bench: %s\n", error.empty() ? "modroster does not export its entry points" : error.c_str());
      std::exit(2);
    }
    return r;
  }();
  return roster;
}

namespace {
// Blocks up to this size come from the heap (the allocator's own ceiling for its adaptive
// threshold); larger ones are mapped and unmapped on their own.
constexpr int k_largest_heap_block = 32 << 20;
}  // namespace

int run(int argc, char** argv) {
  // Freed memory stays in the process, as in a host that stays up across compiles, so that a
  // run's page faults are the memory the process never had before (time_flow's counters),
  // not the allocator handing the same pages back to the system and taking them again
  // between runs, which it does or not depending on the sizes of the last blocks freed.
  ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  ::mallopt(M_MMAP_THRESHOLD, k_largest_heap_block);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

void copies_up_to(benchmark::internal::Benchmark* b, int largest) {
  int copies = 1;
  for (; copies <= largest; copies *= 4) {
    b->Arg(copies);
    // The size the targets against the bare scan are stated at.
    if (copies == 16 && largest >= 32) b->Arg(32);
  }
  if (copies / 4 != largest) b->Arg(largest);
}

void clear_between_runs() {
  host::reset(host::reset_depth::between_flows);
  // The dropped design's model data: the next design's builder would clear it inside the
  // builders' timed region.
  host::tbx_generic::clear_design_data();
}

namespace {
void touch(scan_counts& c, std::uint64_t value) {
  ++c.touched;
  c.checksum = c.checksum * 31 + value;
}

void scan_route(const DYGR_ROUTE_INFO& route, scan_counts& c) {
  for (std::size_t gid = 0; gid < route.size(); ++gid) {
    const DYGR_ROUTE_ELEMENT* e = route.get_route_element(static_cast<int>(gid));
    touch(c, static_cast<std::uint64_t>(e->get_element_enum()));
    for (int to : e->get_fanout()) touch(c, static_cast<std::uint64_t>(to));
  }
}
}  // namespace

scan_counts scan_netlist(const CDB_ATOM_NETLIST& netlist, scan_counts c) {
  host::for_each_design_atom(&netlist, [&c](const CDB_ATOM_NODE* atom) {
    ++c.atoms;
    touch(c, atom->get_id());
    for (const CDB_ATOM_ITERM* in : atom->iterms()) touch(c, static_cast<std::uint64_t>(in->get_port_index()));
    for (const CDB_ATOM_OTERM* out : atom->oterms())
      for (const CDB_ATOM_ITERM* to : out->raw_iterm_fanout()) touch(c, to->get_atom()->get_id());
  });
  return c;
}

scan_counts scan(host::sample_device& design) {
  scan_counts c = scan_netlist(design.netlist());
  scan_route(design.route(), c);
  const DBCM_TREE& tree = design.model()->get_tree();
  for (int id = 0; id < tree.size(); ++id) touch(c, tree.get_symbol(id).get_handle());
  const CDB_RE_ROUTING& routing = design.routing();
  for (std::size_t i = 0; i < routing.size(); ++i)
    touch(c, static_cast<std::uint64_t>(routing.get_entry(static_cast<int>(i)).value));
  return c;
}

scan_counts scan(host::periph::periph_sample_design& s) {
  scan_counts c = scan_netlist(s.dev.netlist());
  scan_route(s.dev.route(), c);
  for (const FPP_LOCATION* l : s.dev.fpp.get_locations()) touch(c, l->payload());
  for (const FPP_RR_NODE* n : s.dev.fpp.rr_nodes()) touch(c, n->payload());
  for (const FPP_CELL* cell : s.design.cells()) touch(c, cell->payload());
  for (const FPP_LINK* link : s.design.links()) touch(c, static_cast<std::uint64_t>(link->id()));
  return c;
}

run_cost stopwatch::now() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return {static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9, usage.ru_minflt + usage.ru_majflt};
}

const run_cost& process_first_run(const run_cost& first) {
  static const run_cost kept = first;
  return kept;
}

std::size_t resident_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

block_figures steady_blocks(const std::vector<double>& times, std::size_t warm_up, std::size_t block) {
  block_figures f;
  const std::size_t n = times.size();
  warm_up = std::min(warm_up, n);
  for (std::size_t i = 0; i < warm_up; ++i) f.warm_up_mean += times[i];
  if (warm_up > 0) f.warm_up_mean /= static_cast<double>(warm_up);
  // Whole blocks only; the runs after the last whole block are left out, so that each mean
  // is over the same number of runs.
  block = std::max<std::size_t>(block, 1);
  bool any = false;
  for (std::size_t start = warm_up; start + block <= n; start += block) {
    double sum = 0;
    for (std::size_t i = start; i < start + block; ++i) sum += times[i];
    const double mean = sum / static_cast<double>(block);
    if (!any) {
      f.first = f.slowest = f.fastest = mean;
      any = true;
    }
    f.last = mean;
    f.slowest = std::max(f.slowest, mean);
    f.fastest = std::min(f.fastest, mean);
  }
  return f;
}

void set_atom_counters(benchmark::State& state, std::size_t atoms) {
  state.SetComplexityN(static_cast<std::int64_t>(atoms));
  state.counters["atoms"] = static_cast<double>(atoms);
  // Seconds per atom per iteration.
  state.counters["per_atom"] = benchmark::Counter(static_cast<double>(atoms),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

}  // namespace bench
