#!/usr/bin/env python3
"""Deep input on a small stack: every stage that compiles a text must work
within limits of its own, whatever stack the process was started with.

usage: run_stack.py --runner64 PATH [--runner32 PATH]

Each case is a generated text with deep nesting (parentheses, unary minus
chains, right-associative assignments, nested calls and array indexes,
nested blocks and statements). It runs in a child whose stack limit is set
with setrlimit before exec (as `ulimit -s` does), at 1024 and 512 KiB, and
at 512 KiB once more under a 40 MiB address-space limit (`ulimit -v`),
which leaves no room for the compiler's usual stack of its own, in
every code mode the program runs and with -O, once as a file (a batch run)
and once typed at the prompt (piped standard input) followed by a line that
must still answer; and macros typed line by line whose short last line
expands into deep nesting. A run passes when no signal ended it and its output holds
what the case expects: the value the text prints, or the compiler's message
for a text it refuses.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

# (stack limit in KiB, address-space limit in MiB or None)
LIMITS = [(1024, None), (512, None), (512, 40)]
MODES = {"64": ["0", "2", "3"], "32": ["0", "1"]}
TIMEOUT = 60
AFTER = "print 7;"  # typed after the deep line: the session must go on


def nest(open_, middle, close, depth):
    return [open_] * depth + [middle] + [close] * depth


def wrapped(tokens, width=200):
    """The tokens on lines of at most `width` characters: the prompt reads
    lines of a bounded length, and a text in braces may span many."""
    lines, line = [], ""
    for t in tokens:
        if line and len(line) + 1 + len(t) > width:
            lines.append(line)
            line = ""
        line = f"{line} {t}" if line else t
    return "\n".join(lines + [line])


# (name, tokens, what the output must contain). The expressions are near the
# deepest that the bound on one text's tokens lets through ("too many
# tokens" goes beyond it); the blocks are as deep as the block stack allows
# with the prompt's enclosing block, and one beyond. The nested statements
# are a form the language may or may not accept: only a signal fails them.
CASES = [
    ("parentheses", ["print"] + nest("(", "1", ")", 4990) + [";"], "1\n"),
    ("unary minus", ["print"] + ["-"] * 9900 + ["1", ";"], "1\n"),
    ("negated groups", ["print"] + nest("- (", "1", ")", 3300) + [";"], "1\n"),
    ("assignment chain", ["x", "="] * 4990 + ["3", ";", "print", "x", ";"], "3\n"),
    ("increments", ["y = 0 ; z ="] + ["++"] * 9900 + ["y", ";", "print", "y", ";"], "9900\n"),
    ("nested calls", ["print"] + nest("ff16sin (", "0", ")", 3300) + [";"], "0\n"),
    ("nested indexes", ["int a[1] ; a[0] = 0 ; print"] + nest("a [", "0", "]", 3300) + [";"],
     "tmpAlloc: error"),
    ("too many tokens", ["print"] + nest("(", "1", ")", 6000) + [";"], "source too long"),
    ("nested blocks", nest("if ( 1 ) {", "print 1 ;", "}", 98), "1\n"),
    ("blocks too deep", nest("if ( 1 ) {", "print 1 ;", "}", 100), "block nesting error"),
    ("nested loops", nest("for ( i = 0 ; i < 1 ; i ++ ) {", "print 2 ;", "}", 98), "2\n"),
    ("nested statements", ["if ( 1 )"] * 3000 + ["print 1 ;"], ""),
]


# Lines typed one by one at the prompt: a short line whose macros, defined on
# the lines before, expand into 4641 nested parentheses.
MACRO_LINES = ["#define P0 " + "(" * 51, "#define P1" + " P0" * 13, "#define P2" + " P1" * 7,
               "#define C0 " + ")" * 51, "#define C1" + " C0" * 13, "#define C2" + " C1" * 7,
               "x = P2 1 C2 ;", "print x ;"]


def small_stack(limits):
    kib, mib = limits

    def limit():
        size = kib * 1024
        resource.setrlimit(resource.RLIMIT_STACK, (size, size))
        if mib:
            resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))
    return limit


def run(cmd, stdin_text, limits):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return subprocess.run(cmd, input=stdin_text.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIMEOUT, env=env,
                          preexec_fn=small_stack(limits))


def check(label, proc, want, failures):
    out = proc.stdout.decode(errors="replace")
    if proc.returncode < 0:
        failures.append(f"{label}: ended by signal {-proc.returncode}")
    elif want not in out:
        failures.append(f"{label}: want {want!r} in the output, got {out[-300:]!r}")


def run_case(runner, bits, name, tokens, want, limits, tmp, failures):
    path = os.path.join(tmp, "deep.c")
    text = wrapped(tokens)
    kib, mib = limits
    for mode in MODES[bits]:
        for tier in ([], ["-O"]):
            label = f"runner{bits} {name} mode {mode} {' '.join(tier)} stack {kib} KiB"
            label += f", {mib} MiB in all" if mib else ""
            with open(path, "w") as f:
                f.write(f"codemode {mode};\n{text}\n")
            check(label + " (file)", run([runner] + tier + [path], "", limits), want, failures)
            typed = f"codemode {mode};\nif (1) {{\n{text}\n}}\n{AFTER}\n"
            proc = run([runner] + tier, typed, limits)
            check(label + " (prompt)", proc, want, failures)
            if proc.returncode == 0:
                check(label + " (prompt, next line)", proc, ">7\n", failures)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    args = ap.parse_args()
    runners = [("64", args.runner64)] + ([("32", args.runner32)] if args.runner32 else [])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for bits, runner in runners:
            for name, tokens, want in CASES:
                for limits in LIMITS:
                    run_case(runner, bits, name, tokens, want, limits, tmp, failures)
            for limits in LIMITS:
                typed = "\n".join(MACRO_LINES + [AFTER]) + "\n"
                proc = run([runner], typed, limits)
                check(f"runner{bits} macro lines stack {limits[0]} KiB", proc, ">1\n", failures)
                check(f"runner{bits} macro lines, next line", proc, ">7\n", failures)
    for f in failures:
        print(f)
    print(f"{'FAIL' if failures else 'ok'}: deep input on small stacks")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
