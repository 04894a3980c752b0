#!/usr/bin/env python3
"""Precedence and associativity against C.

usage: check_prec.py --runner64 PATH --runner32 PATH --cxx PATH [--count N] [--seed S]
                     [--show]

Random expressions written without parentheses where C's grammar groups
them (every binary operator, the prefix operators, nested ?: in both
arms, the comma operator inside parentheses and in the middle of ?:) are printed by scripts and by one C++ program per word width,
whose words are int64_t and int32_t with wrapping arithmetic (-fwrapv).
The scripts, run by the interpreter and by the default native code of each
program, must print what the C++ program of its width prints, line for
line. What C leaves undefined is
kept out: divisors are nonzero literals, shift counts literals inside the
width (the count's own operand is a literal, so the operator after it
binds no tighter than the shift), literals fit 31 bits. --show prints the
script and exits. Each script first prints 65536 * 65536: where a program
prints only a word's low 32 bits, the C++ values are compared by theirs.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

VARS = {"a": 7, "b": -3, "c": 12345, "d": -1, "e": 0, "f": 1 << 20}
# Binary operators by C's level, tightest first.
LEVELS = [["*", "/", "%"], ["+", "-"], ["<<", ">>"], ["<", "<=", ">", ">="], ["==", "!="],
          ["&"], ["^"], ["|"], ["&&"], ["||"]]
BINARY = [op for level in LEVELS for op in level]
SHIFT_LEVEL = 2


def level_of(op):
    return next(i for i, ops in enumerate(LEVELS) if op in ops)


class Gen:
    def __init__(self, rnd):
        self.r = rnd

    def atom(self, depth):
        k = self.r.random()
        if k < 0.5:
            a = self.r.choice(list(VARS))
        elif k < 0.8 or depth <= 0:
            a = str(self.r.choice([0, 1, 2, 3, 5, 9, 100, 65535, 2147483647]))
        else:
            a = "( %s )" % self.cond(depth - 1, inner=True)
        while self.r.random() < 0.25:
            a = "%s %s" % (self.r.choice(["-", "~", "!", "+"]), a)
        return a

    def chain(self, depth):
        """Operands and binary operators with no grouping of their own."""
        out = [self.atom(depth)]
        floor = 0  # after a shift's count, no operator binding tighter than it
        for _ in range(self.r.randrange(0, 6)):
            op = self.r.choice([o for o in BINARY if level_of(o) >= floor])
            floor = 0
            if op in ("/", "%"):
                out += [op, str(self.r.randrange(1, 10))]
            elif op in ("<<", ">>"):
                out += [op, str(self.r.randrange(0, 31))]
                floor = SHIFT_LEVEL
            else:
                out += [op, self.atom(depth)]
        return " ".join(out)

    def cond(self, depth=2, inner=False):
        """inner: inside parentheses, where the comma operator may stand (a
        print's operand ends at a comma outside them), after the whole ?:
        and in its middle operand."""
        s = self.chain(depth)
        if depth > 0 and self.r.random() < 0.3:
            middle = self.cond(depth - 1)
            if inner and self.r.random() < 0.3:
                middle = "%s , %s" % (middle, self.cond(depth - 1))
            s = "%s ? %s : %s" % (s, middle, self.cond(depth - 1))
        if inner and self.r.random() < 0.15:
            s = "%s , %s" % (s, self.chain(depth))
        return s


WIDE_PROBE = "65536 * 65536"


def script(exprs):
    """Each expression printed where the optimizer knows the variables (it
    folds) and again inside a loop, whose top makes it forget them (the
    code computes)."""
    lines = ["print %s;" % WIDE_PROBE] + ["%s = %d;" % (v, x) for v, x in VARS.items()]
    lines += ["print %s;" % e for e in exprs]
    lines += ["for (k = 0; k < 1; k++) {"] + ["print %s;" % e for e in exprs] + ["}"]
    return "\n".join(lines) + "\n"


def cxx_program(exprs, word):
    """The literals become words, as the script's are, not C's int."""
    decl = "".join("  W %s = (W)%dLL;\n" % (v, x) for v, x in VARS.items())
    words = [re.sub(r"\b(\d+)\b", r"((W)\1)", e) for e in exprs]
    body = "".join('  printf("%%lld\\n", (long long)(W)(%s));\n' % e for e in words)
    return ("#include <stdint.h>\n#include <stdio.h>\ntypedef %s W;\n"
            "int main() {\n%s%s  return 0;\n}\n" % (word, decl, body))


def expected(cxx, exprs, word, workdir):
    src = os.path.join(workdir, "prec_%s.cpp" % word)
    exe = os.path.join(workdir, "prec_%s" % word)
    with open(src, "w") as f:
        f.write(cxx_program(exprs, word))
    subprocess.run([cxx, "-std=c++20", "-fwrapv", "-O0", "-w", "-o", exe, src], check=True)
    return subprocess.run([exe], capture_output=True, text=True, check=True).stdout


# Expressions per script: a source text holds at most 10000 tokens.
CHUNK = 25
# The interpreter, and the native code each program runs by default.
MODES = ["codemode 0;\n", ""]


def low32(line):
    v = int(line) & 0xffffffff
    return str(v - (1 << 32) if v >= 1 << 31 else v)


def actual(runner, exprs, mode, workdir):
    """The values the scripts print, each expression's first (folded) and
    second (computed) value side by side, and whether the program prints
    whole words."""
    path = os.path.join(workdir, "prec.c")
    out, wide = [], True
    for i in range(0, len(exprs), CHUNK):
        n = len(exprs[i:i + CHUNK])
        with open(path, "w") as f:
            f.write(mode + script(exprs[i:i + CHUNK]))
        lines = subprocess.run([runner, path], capture_output=True, text=True,
                               timeout=60).stdout.splitlines()
        wide = bool(lines) and lines[0] != "0"
        lines += ["-"] * (2 * n + 1 - len(lines))
        out += ["%s %s" % (lines[1 + k], lines[1 + n + k]) for k in range(n)]
    return "".join(l + "\n" for l in out), wide


def first_difference(exprs, want, got):
    w, g = want.splitlines(), got.splitlines()
    for i, e in enumerate(exprs):
        if i >= len(w) or i >= len(g) or w[i] != g[i]:
            return "%s: C++ %s, script %s" % (e, w[i] if i < len(w) else "-",
                                             g[i] if i < len(g) else "-")
    return "output lengths differ"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32", required=True)
    ap.add_argument("--cxx", default="c++")
    ap.add_argument("--count", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", action="store_true")
    args = ap.parse_args()
    gen = Gen(random.Random(args.seed))
    exprs = [gen.cond() for _ in range(args.count)]
    if args.show:
        sys.stdout.write(script(exprs))
        return 0
    failed = runs = 0
    with tempfile.TemporaryDirectory() as workdir:
        for runner, word in ((args.runner64, "int64_t"), (args.runner32, "int32_t")):
            values = expected(args.cxx, exprs, word, workdir).splitlines()
            for mode in MODES:
                got, wide = actual(runner, exprs, mode, workdir)
                one = [v if wide else low32(v) for v in values]
                want = "".join("%s %s\n" % (v, v) for v in one)
                ok = want == got
                failed += not ok
                runs += 1
                print("%s %s %s: %d expressions%s" % (
                    "ok  " if ok else "FAIL", word, mode.strip() or "native", len(exprs),
                    "" if ok else ": " + first_difference(exprs, want, got)))
    print("%d passed, %d failed" % (runs - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
