#!/usr/bin/env python3
"""Runs the speed goals' benchmark commands in several processes and prints each ratio's
median over the processes: the game's frame against the game's own Chipmunk step inside
it (wall time, both), and the drawn frame against the 1:1 floor (CPU time), with the floor
next to a plain copy of a frame's memory.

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


def medians(filter_, core, extra=None):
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
            # Counters and wall time under their own keys: "NAME:counter", "NAME:real".
            result[name + ":real"] = b["real_time"]
            for key in (extra or []):
                if key in b:
                    result[name + ":" + key] = b[key]
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--processes", type=int, default=5)
    ap.add_argument("--core", type=int, default=3)
    a = ap.parse_args()
    ratios = {}
    figures = {}  # absolute figures behind the physics ratios, microseconds a frame

    def note(name, value):
        ratios.setdefault(name, []).append(value)

    for p in range(a.processes):
        m = medians("BM_EndlessFrame/", a.core, ["chipmunk_step_us"])
        # The game's frame against its own cpSpaceStep calls timed inside it: both wall
        # time, from the same frames of the same process.
        for n in (100, 200, 1000, 5000, 10000):
            name = "BM_EndlessFrame/%d" % n
            note("frame/own step at %d (<= 1.15)" % n,
                 m[name + ":real"] / m[name + ":chipmunk_step_us"])
            figures.setdefault("%s frame" % name, []).append(m[name + ":real"])
            figures.setdefault("%s chipmunk_step_us" % name, []).append(
                m[name + ":chipmunk_step_us"])
        d = medians("BM_Draw(Frame|Floor)/|BM_FrameMemoryCopy", a.core)
        for n, bound in ((200, 2), (1000, 2.5), (5000, 3)):
            note("DrawFrame/%d / DrawFloor/1 (<= %g)" % (n, bound),
                 d["BM_DrawFrame/%d" % n] / d["BM_DrawFloor/1"])
        note("DrawFloor/1 / memory copy (for the record)",
             d["BM_DrawFloor/1"] / d["BM_FrameMemoryCopy"])
        print("process %d: %s" % (p + 1, ", ".join("%s %.2f" % (k.split(" (")[0], v[-1])
                                                   for k, v in ratios.items())), flush=True)
    print("medians over %d processes:" % a.processes)
    for name, values in ratios.items():
        print("  %-44s %.2f  (%.2f to %.2f)" % (name, statistics.median(values), min(values),
                                               max(values)))
    print("physics, microseconds a frame (wall time), medians over the processes:")
    for name, values in figures.items():
        print("  %-44s %.1f  (%.1f to %.1f)" % (name, statistics.median(values), min(values),
                                               max(values)))
    print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
