#!/usr/bin/env python3
"""The table of a benchmark run: reads the JSON of bench_config_flow and bench_periph_flow
(--benchmark_out=FILE --benchmark_out_format=json) and prints, per flow and size, the time per
atom, the ratio of flow time to bare-scan time and the page faults per atom, each flow's growth
exponent (the slope of log time over log atoms, least squares) with its bare scan's beside it,
and the steady-state figures, as Markdown.

The files after --cold come from runs of one flow case each, in a process of its own
(scripts/bench.sh makes them): the process's first run of the flow (the process_first_run_ms
counter) is the cold figure, what a fresh process's first run of that size costs, shown beside
the warm one.

A file that holds no runs (a program whose filter matched nothing writes an empty one) adds
nothing to the table.

usage: bench/fit.py RESULT.json [RESULT.json ...] [--cold COLD.json ...]
"""
import json
import math
import re
import sys


def load(paths):
    runs = []
    for path in paths:
        try:
            with open(path) as f:
                text = f.read()
            if not text.strip():
                continue
            benchmarks = json.loads(text).get("benchmarks", [])
        except (OSError, ValueError, AttributeError) as e:
            sys.exit(f"fit.py: {path}: not a benchmark program's JSON output ({e})")
        runs += [b for b in benchmarks if b.get("run_type") == "iteration"]
    return runs


def seconds(b):
    """CPU seconds: a manually timed case's time is its thread's CPU time (bench_support.h),
    any other case's is the library's CPU time."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time" if b["name"].endswith("/manual_time") else "cpu_time"] * scale


def slope(points):
    xs = [math.log(a) for a, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else float("nan")


def cell(value, spec):
    """A table cell: empty where the case was not run (a filter left it out)."""
    return "" if value != value else format(value, spec)


def case_key(b):
    """(flow, copies, case) of a sized case, or None: names are
    <area>/<case>[/<sample>]/<copies>[/manual_time]."""
    parts = re.sub(r"/manual_time$", "", b["name"]).split("/")
    if parts[1] in ("flow", "scan", "build") and parts[-1].isdigit():
        return "/".join([parts[0]] + parts[2:-1]), int(parts[-1]), parts[1]
    return None


def main(paths, cold_paths):
    sized, steady, cold = {}, [], {}
    for b in load(cold_paths):
        key = case_key(b)
        if key and key[2] == "flow" and "process_first_run_ms" in b:
            cold[key[:2]] = (b["process_first_run_ms"] * 1e-3, b.get("process_first_run_page_faults"))
    # Names: <area>/<case>[/<sample>]/<copies>[/manual_time].
    for b in load(paths):
        parts = re.sub(r"/manual_time$", "", b["name"]).split("/")
        key = case_key(b)
        if parts[1] == "steady_state":
            steady.append(("/".join(parts), b))
        elif key:
            sized.setdefault(key[0], {}).setdefault(key[1], {})[key[2]] = b
    if not sized and not steady:
        print("no benchmark runs in the files given")
    for flow, sizes in sorted(sized.items()):
        print(f"\n{flow}\n")
        print("| copies | atoms | flow, warm (ms) | flow, cold (ms) | cold / warm | per atom, warm (us) "
              "| bare scan (ms) | flow / scan | builders (ms) | page faults per atom: untimed first run, timed run "
              "| page faults per atom, cold |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        points, scan_points = [], []
        for copies in sorted(sizes):
            c = sizes[copies]
            if "flow" not in c:
                continue
            atoms = c["flow"].get("atoms", 0)
            t = seconds(c["flow"])
            scan = seconds(c["scan"]) if "scan" in c else float("nan")
            build = seconds(c["build"]) if "build" in c else float("nan")
            points.append((atoms, t))
            if scan == scan:  # measured
                scan_points.append((atoms, scan))
            faults = (f"{c['flow']['first_run_page_faults'] / atoms:.2f}, {c['flow']['page_faults'] / atoms:.2f}"
                      if "page_faults" in c["flow"] else "")
            first, first_faults = cold.get((flow, copies), (None, None))
            cold_cells = f"{first * 1e3:.2f} | {first / t:.1f}" if first is not None else " | "
            cold_faults = f"{first_faults / atoms:.2f}" if first_faults is not None and atoms else ""
            print(f"| {copies} | {atoms:.0f} | {t * 1e3:.2f} | {cold_cells} | {t / atoms * 1e6:.2f} | "
                  f"{cell(scan * 1e3, '.3f')} | {cell(t / scan, '.0f')} | {cell(build * 1e3, '.2f')} | "
                  f"{faults} | {cold_faults} |")
        if len(points) >= 2:
            print(f"\nfitted exponent: {slope(points):.2f} over all sizes, "
                  f"{slope(points[-3:]):.2f} over the largest three")
        # The scan touches each element once, so its own growth is what the machine's caches
        # add to linear work on a design of that size.
        if len(scan_points) >= 2:
            print(f"bare scan's exponent: {slope(scan_points):.2f} over all sizes, "
                  f"{slope(scan_points[-3:]):.2f} over the largest three")
    if steady:
        print("\n| steady state | runs | warm-up, block (runs) | warm-up mean (ms) | first block (ms) "
              "| last block (ms) | last / first | slowest / fastest block | RSS growth (KB) |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for name, b in steady:
            print(f"| {name} | {b['runs']:.0f} | {b['warm_up_runs']:.0f}, {b['block_runs']:.0f} | "
                  f"{b['warm_up_ms']:.3f} | {b['first_block_ms']:.3f} | {b['last_block_ms']:.3f} | "
                  f"{b['last_over_first']:.2f} | {b['slowest_over_fastest']:.2f} | {b['rss_growth_kb']:.0f} |")

if __name__ == "__main__":
    args = sys.argv[1:]
    split = args.index("--cold") if "--cold" in args else len(args)
    if split == 0:
        sys.exit(__doc__)
    main(args[:split], args[split + 1:])
