"""Running and timing commands for the benchmark: hyperfine when it is
installed (median of its runs), otherwise plain repeated timing. Commands
run without a shell and, for the script runner, without a display."""
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def quiet_env():
    return {k: v for k, v in os.environ.items() if k != "DISPLAY"}


def output_of(argv):
    """The command's standard output with blanks normalised, or its status."""
    res = subprocess.run(argv, capture_output=True, text=True, env=quiet_env())
    if res.returncode != 0:
        return "status %d: %s" % (res.returncode, res.stdout.strip()[-200:])
    return " ".join(res.stdout.split())


def median_hyperfine(argv, runs, warmup):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    cmd = " ".join(quote(a) for a in argv)
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", str(warmup), "--runs",
                    str(runs), "--export-json", out, cmd], check=True, env=quiet_env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        data = json.load(f)
    os.unlink(out)
    return data["results"][0]["median"] * 1000.0


def quote(arg):
    """Quotes one argument for hyperfine's own word splitting."""
    if arg and all(c.isalnum() or c in "/._-=+," for c in arg):
        return arg
    return "'" + arg.replace("'", "'\\''") + "'"


def median_plain(argv, runs, warmup):
    times = []
    for i in range(warmup + runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=quiet_env())
        if i >= warmup:
            times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def median_ms(argv, runs, warmup):
    """Median wall time of the command in milliseconds."""
    if shutil.which("hyperfine"):
        return median_hyperfine(argv, runs, warmup)
    return median_plain(argv, runs, warmup)


def write_results(path, machine, text):
    with open(path, "w") as f:
        f.write("# Benchmark results\n\n")
        f.write("Machine: %s.\n\n" % machine)
        f.write("Produced by `python3 bench/run.py --results bench/RESULTS.md`; see "
                "bench/README.md for what each kernel and column is.\n\n")
        f.write(text + "\n")
