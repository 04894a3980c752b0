#!/usr/bin/env python3
"""Checks run_e2e.py --update: which expected files it writes, keeps and
removes when the outputs agree or differ by program or code mode.

Each scenario builds a cases directory in a temporary place and runs the
runner over it with two stand-in programs. A stand-in takes what to print
from the case itself: every line "BITS MODE STATUS TEXT" of the script
(or, for a command-line case, of NAME.plan) says what a run of program
BITS in code mode MODE prints and with which status; "*" matches any, the
first matching line wins.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "run_e2e.py")

STAND_IN = r'''#!/usr/bin/env python3
import os, sys
bits = "%s"
if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]):
    lines = open(sys.argv[1]).read().split("\n")
    mode, plan = lines[0].split()[1].rstrip(";"), lines[1:]
else:
    mode, plan = "p", open(sys.argv[1] + ".plan").read().split("\n")
for line in plan:
    b, m, status, text = (line.split(" ", 3) + ["", "", "", ""])[:4]
    if b in (bits, "*") and m in (mode, "*"):
        sys.stdout.write(text + "\n")
        sys.exit(int(status))
sys.exit(9)
'''

# (name, existing files, programs given, expected runner status, expected
# files afterwards; None: the file must not exist)
SCENARIOS = [
    ("all agree, nothing yet", {"c.c": "* * 0 same"}, "64,32", 0,
     {"c.out": "same\n", "c.status": None}),
    ("by program", {"c.c": "32 * 0 narrow\n* * 0 wide", "c.out": "old\n"}, "64,32", 0,
     {"c.out": "wide\n", "c.out32": "narrow\n", "c.out64": None}),
    ("existing split still fits", {"c.c": "* * 0 same", "c.out64": "a\n", "c.out32": "b\n"},
     "64,32", 0, {"c.out64": "same\n", "c.out32": "same\n", "c.out": None}),
    ("one mode differs", {"c.c": "32 1 0 native\n* * 0 same", "c.out": "old\n"}, "64,32", 0,
     {"c.out": "same\n", "c.m1.out": "native\n", "c.out32": None}),
    ("interpreter differs", {"c.c": "* 0 0 interp\n* * 0 native", "c.out64": "x\n",
                              "c.out32": "y\n"}, "64,32", 0,
     {"c.out": "native\n", "c.m0.out": "interp\n", "c.out64": None, "c.out32": None}),
    ("modes line", {"c.c": "// modes: 1\n* * 0 only"}, "64,32", 0, {"c.out": "only\n"}),
    ("status written", {"c.c": "* * 3 failed"}, "64,32", 0, {"c.status": "3\n"}),
    ("status removed", {"c.c": "* * 0 fine", "c.status": "3\n"}, "64,32", 0, {"c.status": None}),
    ("statuses differ", {"c.c": "32 * 1 a\n* * 0 a", "c.out": "old\n"}, "64,32", 1,
     {"c.out": "old\n", "c.status": None}),
    ("runner32 not given", {"c.c": "* * 0 new", "c.out": "old\n"}, "64", 0,
     {"c.out": "new\n", "c.out32": "old\n"}),
    ("command line", {"c.args": "c", "c.plan": "32 p 0 narrow\n* p 0 wide"}, "64,32", 0,
     {"c.out": "wide\n", "c.out32": "narrow\n"}),
]


def stand_in(tmp, bits):
    path = os.path.join(tmp, "runner" + bits)
    with open(path, "w") as f:
        f.write(STAND_IN % bits)
    os.chmod(path, 0o755)
    return path


def run_scenario(tmp, files, programs):
    cases = tempfile.mkdtemp(dir=tmp)
    for name, text in files.items():
        with open(os.path.join(cases, name), "w") as f:
            f.write(text)
    cmd = [sys.executable, RUNNER, "--update", "--runner64", stand_in(tmp, "64")]
    if "32" in programs.split(","):
        cmd += ["--runner32", stand_in(tmp, "32")]
    p = subprocess.run(cmd + [cases], capture_output=True, text=True)
    return cases, p


def check(cases, p, status, expect):
    problems = []
    if p.returncode != status:
        problems.append("exit status %d, expected %d" % (p.returncode, status))
    for name, text in expect.items():
        path = os.path.join(cases, name)
        got = open(path).read() if os.path.exists(path) else None
        if got != text:
            problems.append("%s is %r, expected %r" % (name, got, text))
    return problems


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for label, files, programs, status, expect in SCENARIOS:
            cases, p = run_scenario(tmp, files, programs)
            problems = check(cases, p, status, expect)
            if problems:
                failed += 1
                print("FAIL %s: %s\n%s" % (label, "; ".join(problems), p.stdout))
    print("e2e --update: %d scenarios, %d failed" % (len(SCENARIOS), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
