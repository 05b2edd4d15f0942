#!/usr/bin/env python3
"""Runs the speed goals' benchmark commands in several processes and prints each ratio's
median over the processes.

One process's five interleaved repetitions agree to a few per cent. Two processes of the
same binary can differ by a third, because of where the heap puts each space's bodies.
A goal is therefore judged on the median over processes of each process's median ratio.

Usage (from the source root, after scripts/build.sh):
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bench/goals.py [--processes 5] [--core 3]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench",
                     "varnello-bench")


def medians(filter_, core):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        cmd = ["taskset", "-c", str(core), BENCH, "--benchmark_filter=" + filter_,
               "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
               "--benchmark_report_aggregates_only=true", "--benchmark_out=" + out.name,
               "--benchmark_out_format=json"]
        # The games played print their own lines: only the report file is read.
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        report = json.load(open(out.name))
    result = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/iterations")[0]
            result[name] = b["cpu_time"]
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--processes", type=int, default=5)
    ap.add_argument("--core", type=int, default=3)
    a = ap.parse_args()
    ratios = {}

    def note(name, value):
        ratios.setdefault(name, []).append(value)

    for p in range(a.processes):
        m = medians("BM_(EndlessFrame|RawPhysics)/", a.core)
        for n in (200, 1000, 5000):
            note("frame/raw at %d (<= 1.3)" % n,
                 m["BM_EndlessFrame/%d" % n] / m["BM_RawPhysics/%d" % n])
        note("frame(5000)/frame(1000) (<= 6)", m["BM_EndlessFrame/5000"] / m["BM_EndlessFrame/1000"])
        d = medians("BM_Draw(Frame|Floor)/", a.core)
        note("DrawFrame/200 / DrawFloor/1 (<= 3)", d["BM_DrawFrame/200"] / d["BM_DrawFloor/1"])
        print("process %d: %s" % (p + 1, ", ".join("%s %.2f" % (k.split(" (")[0], v[-1])
                                                   for k, v in ratios.items())), flush=True)
    print("medians over %d processes:" % a.processes)
    for name, values in ratios.items():
        print("  %-36s %.2f  (%.2f to %.2f)" % (name, statistics.median(values), min(values),
                                               max(values)))


if __name__ == "__main__":
    sys.exit(main())
