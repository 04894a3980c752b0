#!/usr/bin/env python3
"""End-to-end runner: script cases through both programs in every code mode.

usage: run_e2e.py --runner64 PATH [--runner32 PATH] [--modes LIST] [--sanitized]
                  [--filter SUBSTR] [--update] [-j N] CASES_DIR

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

With --update nothing is compared: the expected files of every selected
case are rewritten from what the programs print. The layout of a case's
files is kept while it can still hold the outputs (the runs that read each
file agree); otherwise the fewest and most general files that hold them
are written (NAME.out alone when every run agrees, NAME.out64 / NAME.out32
or NAME.m<mode>.out where runs differ) and the case's other expected files
are removed. Runs that were not made (a program not given, --modes) keep
what they expect now. NAME.status is written when every run ends with the
same status (and removed when that status is 0). A case whose runs timed
out, left a sanitizer report (with --sanitized) or disagree on their exit
status is reported and left as it is; the runner then exits 1.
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


def case_runs(base, programs):
    """(program bits, mode or "p") of every run the case has in the given
    programs."""
    if not os.path.exists(base + ".c"):
        return [(bits, "p") for bits in programs]
    wanted = modes_line(read(base + ".c"))
    return [(bits, mode) for bits in programs for mode in MODES[bits]
            if wanted is None or mode in wanted]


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
        for bits, mode in case_runs(os.path.join(cases_dir, name), runners):
            if not only_modes or mode in only_modes:
                runs.append((name, bits, mode))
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


# ---- --update ---------------------------------------------------------------

def resolve(files, bits, mode):
    """The expected-output suffix a run reads when the case has `files`."""
    for suffix in (".m%s.out" % mode, ".out" + bits, ".out"):
        if suffix in files:
            return suffix
    return None


def layout_contents(files, runs, want):
    """{suffix: content} when every run with an expectation in `want` reads
    one of `files` and the runs reading each file agree; None otherwise.
    A file that no run with an expectation reads gets no entry."""
    groups = {}
    for run in runs:
        suffix = resolve(files, *run)
        if suffix is None and want.get(run) is not None:
            return None
        if suffix is not None:
            groups.setdefault(suffix, set())
            if want.get(run) is not None:
                groups[suffix].add(want[run])
    if any(len(v) > 1 for v in groups.values()):
        return None
    return {suffix: v.pop() for suffix, v in groups.items() if v}


def generality(suffix):
    return 0 if suffix == ".out" else 1 if suffix in (".out64", ".out32") else 2


def layout_cost(files, runs, existing):
    """Fewer files first, then more general ones, then files that exist,
    then the layout whose general files serve the most runs, and at last
    runner64 (the main program) on NAME.out rather than runner32."""
    served = sum(generality(resolve(files, *run) or ".out") for run in runs)
    return (len(files), sum(generality(f) for f in files), len(files - existing), served,
            ".out64" in files)


def choose_layout(runs, want, existing):
    """The expected files for the outputs in `want` ({run: bytes or None}):
    the existing files when they still hold them, else the cheapest layout
    (layout_cost) that does. Returns ({suffix: content}, suffixes to
    remove), or None if nothing fits."""
    if existing:
        kept = layout_contents(existing, runs, want)
        if kept is not None:
            return kept, set()
    candidates = [".out", ".out64", ".out32"] + sorted({".m%s.out" % m for _, m in runs})
    best = None
    for mask in range(1, 1 << len(candidates)):
        files = {c for i, c in enumerate(candidates) if mask >> i & 1}
        contents = layout_contents(files, runs, want)
        if contents is None or len(contents) != len(files):
            continue
        cost = layout_cost(files, runs, existing)
        if best is None or cost < best[0]:
            best = (cost, contents)
    return (best[1], existing - set(best[1])) if best else None


def write_if_changed(path, data, changes):
    old = opt(path, "")
    if old != data:
        with open(path, "wb") as f:
            f.write(data)
        changes.append(("wrote " if old is None else "updated ") + os.path.basename(path))


def remove(path, changes):
    if os.path.exists(path):
        os.unlink(path)
        changes.append("removed " + os.path.basename(path))


def update_status(base, statuses, partial, changes):
    """Writes NAME.status from the runs' exit statuses; False when they
    differ, or differ from what the runs that were not made expect."""
    text = opt(base, ".status")
    values = set(statuses) | ({int(text) if text else 0} if partial else set())
    if len(values) != 1:
        return False
    status = values.pop()
    if status == 0:
        remove(base + ".status", changes)
    else:
        write_if_changed(base + ".status", b"%d\n" % status, changes)
    return True


def update_case(cases_dir, name, results, sanitized):
    """Rewrites the expected files of one case from `results` ({(bits,
    mode): (status, out, err) or None}); returns (changes, problem)."""
    base = os.path.join(cases_dir, name)
    if any(r is None for r in results.values()):
        return [], "timed out"
    if sanitized and any(sanitizer_report(r[2]) for r in results.values()):
        return [], "sanitizer report"
    runs = case_runs(base, list(MODES))
    want = {run: expected_output(base, *run) for run in runs}
    want.update({run: r[1] for run, r in results.items()})
    names = [".out", ".out64", ".out32"] + [".m%s.out" % m for _, m in runs]
    chosen = choose_layout(runs, want, {s for s in names if os.path.exists(base + s)})
    if chosen is None:
        return [], "no layout of expected files holds the outputs"
    changes = []
    if not update_status(base, [r[0] for r in results.values()], len(results) < len(runs),
                         changes):
        return [], "the runs end with different exit statuses"
    contents, stale = chosen
    for suffix in sorted(stale):
        remove(base + suffix, changes)
    for suffix, data in sorted(contents.items()):
        write_if_changed(base + suffix, data, changes)
    return changes, None


def update(cases_dir, runs, results, sanitized):
    """--update over the executed runs; returns the exit status."""
    by_case = {}
    for run, result in zip(runs, results):
        by_case.setdefault(run[0], {})[run[1:]] = result
    failed = changed = 0
    for name in sorted(by_case):
        changes, problem = update_case(cases_dir, name, by_case[name], sanitized)
        if problem:
            failed += 1
            print("NOT UPDATED %s: %s" % (name, problem))
        elif changes:
            changed += 1
            print("%s: %s" % (name, ", ".join(changes)))
    print("e2e --update: %d runs, %d cases changed, %d not updated" % (len(runs), changed, failed))
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32", default="")
    ap.add_argument("--sanitized", action="store_true", help="fail on sanitizer reports")
    ap.add_argument("--modes", default="", help="run only these code modes, e.g. 0")
    ap.add_argument("--filter", default="", help="run only cases whose name contains this")
    ap.add_argument("--update", action="store_true",
                    help="rewrite the expected files from the programs' output")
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
        if a.update:
            results = list(pool.map(
                lambda r: execute(cases_dir, runners[r[1]], r[0], r[2]), runs))
            return update(cases_dir, runs, results, a.sanitized)
        reports = list(pool.map(lambda r: check(cases_dir, runners, r, a.sanitized), runs))
    failed = [r for r in reports if r]
    for r in failed:
        print("FAIL " + r)
    print("e2e: %d runs, %d passed, %d failed" % (len(runs), len(runs) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
