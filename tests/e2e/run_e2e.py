#!/usr/bin/env python3
"""End-to-end runner: script cases through both programs in every code mode.

usage: run_e2e.py --runner64 PATH [--runner32 PATH] [--modes LIST] [--sanitized]
                  [--filter SUBSTR] [-j N] CASES_DIR

Without --runner32 only runner64 runs. --modes 0,2 (a comma-separated list)
keeps only the script runs in those code modes and leaves the command-line
cases out. With --sanitized (a sanitizer build) a run also fails when its
standard error holds a sanitizer report.

Two kinds of case live in CASES_DIR, told apart by their files:

Script case: NAME.c
    Run as a batch run once per code mode: the runner writes "codemode N;\\n"
    followed by the script to a temporary file and runs `runnerXX FILE ARGS`.
    Default modes: runner64 in 0, 2, 3 and runner32 in 0, 1. A first line
    `// modes: 0 2` restricts them (modes a program cannot run are skipped
    for it, so `// modes: 1` runs only runner32).

Command-line case: NAME.args and/or NAME.stdin, without NAME.c
    Run once per program, with no file and no "codemode" prefix: the command
    line is `runnerXX ARGS` (no ARGS: the interactive prompt), so prompt
    sessions and batch runs of missing files are tested the same way. The
    expected output files may use the pseudo mode "p" (NAME.mp.out).

Optional files of either kind:
    NAME.args      extra command-line arguments, split at blanks (e.g. -asm)
    NAME.stdin     fed to standard input (otherwise the input is empty)
    NAME.status    expected exit status (default 0); NAME.m<mode>.status and
                   NAME.status64 / NAME.status32 take precedence, as below
Expected standard output, first existing file wins:
    NAME.m<mode>.out, NAME.out64 / NAME.out32 (by program), NAME.out
Expected standard error, compared only when one of these exists:
    NAME.m<mode>.err, NAME.err64 / NAME.err32, NAME.err
    In a script case the temporary file's path reads as NAME.c, and line
    numbers count the "codemode" line in front of the script.

Every run has no display (DISPLAY unset), its working directory at
CASES_DIR and a timeout of 20 s. Output is compared byte for byte. The
runner prints a diff for each failure and exits 1 if any run failed.
"""
import argparse
import difflib
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TIMEOUT = 20
MODES = {"64": ["0", "2", "3"], "32": ["0", "1"]}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def opt(base, suffix):
    path = base + suffix
    return read(path) if os.path.exists(path) else None


def modes_line(script):
    first = script.split(b"\n", 1)[0].decode("latin-1").strip()
    if first.startswith("//") and first[2:].strip().startswith("modes:"):
        return first[2:].strip()[len("modes:"):].split()
    return None


def expected_output(base, bits, mode, kind="out"):
    for suffix in (".m%s.%s" % (mode, kind), ".%s%s" % (kind, bits), "." + kind):
        data = opt(base, suffix)
        if data is not None:
            return data
    return None


def plan(cases_dir, runners, name_filter, only_modes=None):
    """Lists (case name, program bits, mode or "p") for every run; with
    only_modes, just the script runs in those modes."""
    names = set()
    for f in os.listdir(cases_dir):
        stem, ext = os.path.splitext(f)
        if ext in (".c", ".args", ".stdin"):
            names.add(stem)
    runs = []
    for name in sorted(names):
        if name_filter and name_filter not in name:
            continue
        base = os.path.join(cases_dir, name)
        if os.path.exists(base + ".c"):
            wanted = modes_line(read(base + ".c"))
            for bits in runners:
                for mode in MODES[bits]:
                    if only_modes and mode not in only_modes:
                        continue
                    if wanted is None or mode in wanted:
                        runs.append((name, bits, mode))
        elif not only_modes:
            runs.extend((name, bits, "p") for bits in runners)
    return runs


def execute(cases_dir, runner, name, mode):
    """Runs one case; returns (status, stdout, stderr) or None on timeout.
    In stderr, a script case's temporary path is replaced by NAME.c."""
    base = os.path.join(cases_dir, name)
    args = (opt(base, ".args") or b"").decode().split()
    stdin = opt(base, ".stdin") or b""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    tmp = None
    cmd = [runner] + args
    if mode != "p":
        fd, tmp = tempfile.mkstemp(suffix=".c", prefix="e2e_" + name + "_")
        with os.fdopen(fd, "wb") as f:
            f.write(b"codemode %s;\n" % mode.encode() + read(base + ".c"))
        cmd = [runner, tmp] + args
    try:
        p = subprocess.run(cmd, input=stdin, capture_output=True, env=env,
                           cwd=cases_dir, timeout=TIMEOUT)
        err = p.stderr.replace(tmp.encode(), name.encode() + b".c") if tmp else p.stderr
        return p.returncode, p.stdout, err
    except subprocess.TimeoutExpired:
        return None
    finally:
        if tmp:
            os.unlink(tmp)


SANITIZER_MARKS = (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer", b": runtime error: ")


def sanitizer_report(err):
    return any(m in err for m in SANITIZER_MARKS)


def show(data):
    return data.decode("utf-8", "backslashreplace").splitlines(True)


def difference(what, want, got):
    diff = difflib.unified_diff(show(want), show(got), "expected", "actual")
    return what + " differs:\n" + "".join(l if l.endswith("\n") else l + "\n" for l in diff)


def check(cases_dir, runners, run, sanitized=False):
    """Returns None when the run passed, else a report of what differed."""
    name, bits, mode = run
    base = os.path.join(cases_dir, name)
    label = "%s [runner%s, mode %s]" % (name, bits, mode)
    want_out = expected_output(base, bits, mode)
    if want_out is None:
        return "%s: no expected output file (%s.out)" % (label, name)
    status_text = expected_output(base, bits, mode, "status")
    want_status = int(status_text) if status_text else 0
    result = execute(cases_dir, runners[bits], name, mode)
    if result is None:
        return "%s: timed out after %d s" % (label, TIMEOUT)
    status, out, err = result
    problems = []
    if sanitized and sanitizer_report(err):
        problems.append("sanitizer report")
    if status != want_status:
        problems.append("exit status %d, expected %d" % (status, want_status))
    if out != want_out:
        problems.append(difference("stdout", want_out, out))
    want_err = expected_output(base, bits, mode, "err")
    if want_err is not None and err != want_err:
        problems.append(difference("stderr", want_err, err))
    if not problems:
        return None
    if err:
        problems.append("stderr:\n" + err.decode("utf-8", "backslashreplace"))
    return "%s: %s" % (label, "\n".join(problems))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32", default="")
    ap.add_argument("--sanitized", action="store_true", help="fail on sanitizer reports")
    ap.add_argument("--modes", default="", help="run only these code modes, e.g. 0")
    ap.add_argument("--filter", default="", help="run only cases whose name contains this")
    ap.add_argument("-j", type=int, default=4, help="parallel runs (default 4)")
    ap.add_argument("cases")
    a = ap.parse_args()
    cases_dir = os.path.abspath(a.cases)
    runners = {"64": os.path.abspath(a.runner64)}
    if a.runner32:
        runners["32"] = os.path.abspath(a.runner32)
    for path in runners.values():
        if not os.access(path, os.X_OK):
            print("run_e2e: no program at %s" % path)
            return 1
    only_modes = [m for m in a.modes.split(",") if m]
    runs = plan(cases_dir, runners, a.filter, only_modes)
    with ThreadPoolExecutor(max_workers=max(1, a.j)) as pool:
        reports = list(pool.map(lambda r: check(cases_dir, runners, r, a.sanitized), runs))
    failed = [r for r in reports if r]
    for r in failed:
        print("FAIL " + r)
    print("e2e: %d runs, %d passed, %d failed" % (len(runs), len(runs) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
