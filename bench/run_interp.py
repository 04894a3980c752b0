#!/usr/bin/env python3
"""Times the loop-heavy kernels in code mode 0 (the threaded-code
interpreter) in runner64 and runner32 and prints one table row per kernel:
the best wall time of a few runs, in milliseconds, and the kernel's output.

usage: run_interp.py [--build DIR] [--repeat N] [kernel.c ...]
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time


def time_run(runner, script, repeat):
    best, out = None, ""
    for _ in range(repeat):
        start = time.perf_counter()
        res = subprocess.run([runner, script], capture_output=True, text=True,
                             env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
        elapsed = (time.perf_counter() - start) * 1000.0
        out = " ".join(res.stdout.split()) if res.returncode == 0 else "status %d" % res.returncode
        best = elapsed if best is None else min(best, elapsed)
    return best, out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("kernels", nargs="*")
    args = ap.parse_args()
    kernels = args.kernels or sorted(glob.glob(os.path.join(here, "kernels", "*.c")))
    runners = [("runner64", os.path.join(args.build, "runner64")),
               ("runner32", os.path.join(args.build, "runner32"))]
    print("%-12s %12s %12s  %s" % ("kernel", "runner64 ms", "runner32 ms", "output"))
    with tempfile.TemporaryDirectory() as tmp:
        for k in kernels:
            script = os.path.join(tmp, os.path.basename(k))
            with open(k) as src, open(script, "w") as dst:
                dst.write("codemode 0;\n" + src.read())
            cols, outs = [], []
            for _, path in runners:
                ms, out = time_run(path, script, args.repeat)
                cols.append(ms)
                outs.append(out)
            shown = outs[0] if outs[0] == outs[1] else " | ".join(outs)
            name = os.path.splitext(os.path.basename(k))[0]
            print("%-12s %12.1f %12.1f  %s" % (name, cols[0], cols[1], shown))
    return 0


if __name__ == "__main__":
    sys.exit(main())
