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
interrupts land in it and the stop is made when it returns. A second file
computes the same body in a function of the script, called once per pass.

A third file stops a loop around an inner product, which the optimizing
tier runs two rounds at a time: the middle counter j, the inner counter k,
the accumulator c and the stored elements mc[j] and mc[j + 1] must be a
state of the original loop, one round at a time. A fourth fills an array
in a loop whose counter the optimizing tier keeps as the element pointer,
a fifth every third element: the counter and the elements stored must
agree.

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
# The same body in a function of the script (its own parameter and local),
# so that stops land in a called function's code, its entry and return (it
# calls itself on a branch never taken, so that -O calls it rather than
# copying it into the loop).
LOOP_FN = b"""void body(int v) {
  int t;
  if (v < 0) body(-v);
  j = v * 2; k = j + 5; t = v * 10; x = t; y = v / 8; z = v * 2 + 1;
  u = (aXorShift32() & 0) + v; w = v * 7 + kk;
}
prints "looping";
for (n = 0; ; n++) {
  for (i = 0; i < %d; i++) body(i);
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


def body_state(got):
    return len(got) == len(BODY) + 1 and passed_through(got[0], got[1:])


# The loop around an inner product: ma[k] = 1 and mb[x] = x, so that round
# j's accumulator after k inner rounds is S(j, k) = k (k - 1) / 2 + k j. An
# odd number of rounds leaves one for the loop as written.
NEST_K, NEST_J = 600, 601
NEST_START = b"n = 0; j = 0; k = %d; c = 0;" % NEST_K
NEST = b"""int ma[%d]; int mb[%d]; int mc[%d];
for (q = 0; q < %d; q++) { ma[q] = 1; }
for (q = 0; q < %d; q++) { mb[q] = q; }
prints "looping";
for (n = 0; ; n++) {
  for (j = 0; j < %d; j++) {
    c = 0;
    for (k = 0; k < %d; k++) { c = c + ma[k] * mb[k + j]; }
    mc[j] = c;
  }
}
""" % (NEST_K, NEST_K + NEST_J, NEST_J + 1, NEST_K, NEST_K + NEST_J, NEST_J, NEST_K)
NEST_CHECK = b"print n; print j; print k; print c; print mc[j]; print mc[j + 1];"


def nest_sum(j, k):
    return k * (k - 1) // 2 + k * j


def nest_state(got):
    """True when n, j, k, c, mc[j], mc[j + 1] are a state of the nest: in
    round j's inner loop (c before or after round k's update), between the
    rounds (c of round j - 1 after j's step, or 0 before k is set), or
    after the last round; mc[j] may be stored only once round j's inner
    loop has ended, and mc[j + 1] is stored only in a later round of n."""
    if len(got) != 6:
        return False
    n, j, k, c, mcj, mcj1 = got
    if not (0 <= j <= NEST_J and 0 <= k <= NEST_K):
        return False
    full = [nest_sum(x, NEST_K) for x in range(NEST_J + 1)]
    inner = j < NEST_J and (c == nest_sum(j, k) or (k < NEST_K and c == nest_sum(j, k + 1)))
    between = k == NEST_K and (c == 0 or c == full[j - 1 if j > 0 else NEST_J - 1])
    if not (inner or between):
        return False
    done = n > 0 or (k == NEST_K and j < NEST_J and c == full[j])
    if j < NEST_J and mcj not in ([full[j]] if n > 0 else [0, full[j]] if done else [0]):
        return False
    return j + 1 >= NEST_J or mcj1 == (full[j + 1] if n > 0 else 0)


# A loop whose counter only indexes the array and counts the rounds (the
# optimizing tier tests the element pointer and keeps no counter in the
# loop): round n stores n + 1 into f[0], f[1], ... in order, so a state of
# the program has f[0 .. l - 1] = n + 1 and f[l .. FILL - 1] = n (0 in round
# 0), with l = i, or i + 1 between the store and the step, or l = 0 with
# i = FILL between two rounds. The check line (short enough for one line of
# the terminal) counts l and h, the end of the run of n after l; f[FILL] is
# a mark that stops both counts.
FILL = 5000
FILL_START = b"n = 0; i = 0;"
FILL_LOOP = b"""int f[%d];
f[%d] = -1;
prints "looping";
for (n = 0; ; n++) {
  for (i = 0; i < %d; i++) { f[i] = n + 1; }
}
""" % (FILL + 1, FILL, FILL)
FILL_CHECK = b"l=0;while(f[l]==n+1)l++;h=l;while(f[h]==n)h++;print i;print l;print h;"


def fill_state(got):
    if len(got) != 3:
        return False
    i, lo, hi = got
    return hi == FILL and (lo in (i, i + 1) or (i == FILL and lo == 0)) and 0 <= i <= FILL


# The same with a step of 3 (64-bit code tests the pointer, and the exit
# leaves the counter beyond the bound, at STRIDE_END): g[0], g[3], ... up to
# below STRIDE; g[STRIDE_END] is the mark.
STRIDE, STRIDE_END = 6001, 6003
STRIDE_LOOP = b"""int g[%d];
g[%d] = -1;
prints "looping";
for (n = 0; ; n++) {
  for (j = 0; j < %d; j = j + 3) { g[j] = n + 1; }
}
""" % (STRIDE_END + 1, STRIDE_END, STRIDE)
STRIDE_START = b"n = 0; j = 0;"
STRIDE_CHECK = b"l=0;while(g[l]==n+1)l=l+3;h=l;while(g[h]==n)h=h+3;print j;print l;print h;"


def stride_state(got):
    if len(got) != 3:
        return False
    j, lo, hi = got
    return (hi == STRIDE_END and j % 3 == 0 and 0 <= j <= STRIDE_END
            and (lo in (j, j + 3) or (j == STRIDE_END and lo == 0)))


# Each file: the line that sets the state before it, its text, the line that
# prints the state after the stop, and the judge of that state.
PROGRAMS = [("loop.c", START, LOOP, CHECK, body_state, "i " + " ".join(n for n, _ in BODY)),
            ("loop_fn.c", START, LOOP_FN, CHECK, body_state, "i " + " ".join(n for n, _ in BODY)),
            ("nest.c", NEST_START, NEST, NEST_CHECK, nest_state, "n j k c mc[j] mc[j + 1]"),
            ("fill.c", FILL_START, FILL_LOOP, FILL_CHECK, fill_state, "i l h"),
            ("stride.c", STRIDE_START, STRIDE_LOOP, STRIDE_CHECK, stride_state, "j l h")]


def check_session(runner, setting, paths, rounds, editing):
    s = Session(runner, editing)
    bad = []
    try:
        s.read_until(rb">")
        s.line(setting)
        s.line(b"kk = %d;" % KK)
        for path, (_, start, _, check, judge, names) in zip(paths, PROGRAMS):
            for _ in range(rounds):
                s.line(start)
                interrupt(s, b"run " + path.encode() + b"\n", rb"looping\r\n")
                got = printed(s, check)
                if not judge(got):
                    bad.append((names, got))
    finally:
        s.kill()
    if bad:
        raise Failure("%d of %d stops in states the program never has: %r"
                      % (len(bad), rounds * len(PROGRAMS), bad[:5]))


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
        paths = [os.path.join(tmp, name) for name, *_ in PROGRAMS]
        for path, (_, _, text, *_) in zip(paths, PROGRAMS):
            with open(path, "wb") as f:
                f.write(text)
        for bits, runner in (("64", args.runner64), ("32", args.runner32)):
            if not runner:
                continue
            editing = not args.no_header and have_library(int(bits))
            for setting in SESSIONS[bits]:
                try:
                    check_session(runner, setting, paths, args.rounds, editing)
                except Failure as e:
                    failures += 1
                    print("FAIL runner%s %s: %s" % (bits, setting.decode(), e))
    print("stops: %d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
