#!/usr/bin/env python3
"""The table of a benchmark run: reads the JSON of bench_config_flow and bench_periph_flow
(--benchmark_out=FILE --benchmark_out_format=json) and prints, per flow and size, the time per
atom, the ratio of flow time to bare-scan time and the page faults per atom, each flow's growth
exponent (the slope of log time over log atoms, least squares) with its bare scan's beside it,
and the steady-state figures, as Markdown.

usage: bench/fit.py RESULT.json [RESULT.json ...]
"""
import json
import math
import re
import sys


def load(paths):
    runs = []
    for path in paths:
        with open(path) as f:
            runs += [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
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


def main(paths):
    sized, steady = {}, []
    # Names: <area>/<case>[/<sample>]/<copies>[/manual_time].
    for b in load(paths):
        parts = re.sub(r"/manual_time$", "", b["name"]).split("/")
        if parts[1] == "steady_state":
            steady.append(("/".join(parts), b))
        elif parts[1] in ("flow", "scan", "build") and parts[-1].isdigit():
            flow = "/".join([parts[0]] + parts[2:-1])
            sized.setdefault(flow, {}).setdefault(int(parts[-1]), {})[parts[1]] = b
    for flow, sizes in sorted(sized.items()):
        print(f"\n{flow}\n")
        print("| copies | atoms | flow (ms) | per atom (us) | bare scan (ms) | flow / scan | builders (ms) "
              "| page faults per atom: untimed first run, timed run |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|")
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
            print(f"| {copies} | {atoms:.0f} | {t * 1e3:.2f} | {t / atoms * 1e6:.2f} | {scan * 1e3:.3f} | "
                  f"{t / scan:.0f} | {build * 1e3:.2f} | {faults} |")
        if len(points) >= 2:
            print(f"\nfitted exponent: {slope(points):.2f} over all sizes, "
                  f"{slope(points[-3:]):.2f} over the largest three")
        # The scan touches each element once, so its own growth is what the machine's caches
        # add to linear work on a design of that size.
        if len(scan_points) >= 2:
            print(f"bare scan's exponent: {slope(scan_points):.2f} over all sizes, "
                  f"{slope(scan_points[-3:]):.2f} over the largest three")
    if steady:
        print("\n| steady state | runs | first 100 (ms) | last 100 (ms) | last / first | RSS growth (KB) |")
        print("|---|---:|---:|---:|---:|---:|")
        for name, b in steady:
            print(f"| {name} | {b['runs']:.0f} | {b['first_ms']:.3f} | {b['last_ms']:.3f} | "
                  f"{b['last_over_first']:.2f} | {b['rss_growth_kb']:.0f} |")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
