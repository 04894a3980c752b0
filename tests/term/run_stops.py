#!/usr/bin/env python3
"""Ctrl-C stops native code in a state the program passes through.

usage: run_stops.py --runner64 PATH [--runner32 PATH] [--rounds N] [--no-header]

A variable kept in a register (regVar, the optimizing tier) may be written
before its value is complete (mov rdx, rcx; shl rdx, 1 makes j = i * 2), so
a stop between the two instructions would keep a value the program never
had. For each program in each native mode, with regVar naming the loop's
variables and with the optimizing tier, a prompt session on a
pseudo-terminal runs a loop file ROUNDS times, types Ctrl-C once the loop
has printed its marker, and reads the variables back. Each run must have
stopped between two statements: the body computes every variable from the
counter i in a fixed order, so a state the program passes through has the
first p variables computed from i and the others still from the previous
pass (p = 0 to all). Wherever the interrupt lands the check holds; nothing
depends on when it lands. The loop also calls a built-in, so that some
interrupts land in it and the stop is made when it returns.

Exits 0 when every stop was such a state, 1 otherwise (the states are
printed).
"""
import argparse
import os
import re
import sys
import tempfile

from run_term import Failure, Session, have_library, interrupt, printed

INNER = 1000000  # the counter's bound: i stays small in both programs
# The state before the loop, set by a line of its own: in the loop's file
# these stores would be dead (the loop overwrites every variable before it
# reads one) and go in every code mode.
START = b"i = 0; j = 0; k = 5; x = 0; y = 0; z = 1; w = 3; u = 0;"
LOOP = b"""prints "looping";
for (n = 0; ; n++) {
  for (i = 0; i < %d; i++) {
    j = i * 2; k = j + 5; x = i * 10; y = i / 8; z = i * 2 + 1;
    u = (aXorShift32() & 0) + i; w = i * 7 + kk;
  }
}
""" % INNER
KK = 3
# The variables in the order the body sets them, each as a function of i;
# START is the state of i = 0 for every one of them.
BODY = [("j", lambda v: 2 * v), ("k", lambda v: 2 * v + 5), ("x", lambda v: 10 * v),
        ("y", lambda v: v // 8), ("z", lambda v: 2 * v + 1), ("u", lambda v: v),
        ("w", lambda v: 7 * v + KK)]
CHECK = b"print i; " + b" ".join(b"print %s;" % n.encode() for n, _ in BODY)
# Settings of each session: the native modes, with regVar and with the tier.
REGVAR = b" regVar(0, i, j, k, x, y, z);"
SESSIONS = {"64": [b"codemode 2;" + REGVAR, b"codemode 3;" + REGVAR,
                   b"codemode 2; optlevel 2;", b"codemode 3; optlevel 2;"],
            "32": [b"codemode 1;" + REGVAR, b"codemode 1; optlevel 2;"]}


def passed_through(i, values):
    """True when values (of BODY's variables) with counter i are a state
    between two statements of the loop file."""
    earlier = [i - 1] if i > 0 else [INNER - 1, 0]  # i == 0: a new pass, or the start
    for e in earlier:
        for p in range(len(BODY) + 1):
            want = [f(i if q < p else e) for q, (_, f) in enumerate(BODY)]
            if values == want:
                return True
    return False


def check_session(runner, setting, path, rounds, editing):
    s = Session(runner, editing)
    bad = []
    try:
        s.read_until(rb">")
        s.line(setting)
        s.line(b"kk = %d;" % KK)
        for _ in range(rounds):
            s.line(START)
            interrupt(s, b"run " + path.encode() + b"\n", rb"looping\r\n")
            got = printed(s, CHECK)
            if len(got) != len(BODY) + 1 or not passed_through(got[0], got[1:]):
                bad.append(got)
    finally:
        s.kill()
    if bad:
        names = "i " + " ".join(n for n, _ in BODY)
        raise Failure("%d of %d stops in states the program never has (%s): %r"
                      % (len(bad), rounds, names, bad[:5]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    ap.add_argument("--rounds", type=int, default=60)
    ap.add_argument("--no-header", action="store_true",
                    help="the programs were built without the line editor")
    args = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "loop.c")
        with open(path, "wb") as f:
            f.write(LOOP)
        for bits, runner in (("64", args.runner64), ("32", args.runner32)):
            if not runner:
                continue
            editing = not args.no_header and have_library(int(bits))
            for setting in SESSIONS[bits]:
                try:
                    check_session(runner, setting, path, args.rounds, editing)
                except Failure as e:
                    failures += 1
                    print("FAIL runner%s %s: %s" % (bits, setting.decode(), e))
    print("stops: %d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
