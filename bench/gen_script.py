"""Generates a large script near the compiler's limits for the compile-time
measurement: 500 lines of at most 9992 tokens in all, with as many distinct
variables as the process-wide table of 1000 tokens still takes once the fixed
tokens, temporaries, constants and the labels of its if and for statements
are counted. The largest variable count that both programs accept is found
by trying: a script over a limit makes the runner print a message."""
import os
import subprocess

LINES = 500
TOKEN_BUDGET = 9992
IF_EVERY, FOR_EVERY = 5, 8  # one if per 5 lines, one for loop per 8


def var(n, nvars):
    return "v%d" % (n % nvars)


def line_tokens(i, nvars, short):
    """The tokens of line i; variables rotate through all nvars names."""
    a, b, c, d, e = (var(5 * i + k, nvars) for k in range(5))
    k = str(1 + i % 7)
    if i % IF_EVERY == 1:
        return ("if ( %s > %s ) { %s = %s + %s ; } else { %s = %s - %s ; }"
                % (a, b, c, c, a, d, d, k)).split()
    if i % FOR_EVERY == 3:
        return ("for ( i = 0 ; i < %s ; i ++ ) { %s = %s + %s * i ; }" % (k, a, a, b)).split()
    if short:
        return ("%s = %s + %s * %s ;" % (a, b, c, k)).split()
    return ("%s = %s + %s * %s - ( %s & 255 ) + ( %s >> 1 ) ;" % (a, b, c, k, d, e)).split()


def generate(nvars, short=False):
    """500 lines; a line that would overrun the token budget (keeping room
    for the lines after it) becomes a short print."""
    lines, total = [], 0
    for i in range(LINES):
        toks = line_tokens(i, nvars, short)
        if total + len(toks) > TOKEN_BUDGET - 3 * (LINES - 1 - i):
            toks = ["print", var(i, nvars), ";"]
        total += len(toks)
        lines.append(" ".join(toks))
    return "\n".join(lines) + "\n", total


def accepted(path, runners):
    for runner in runners:
        res = subprocess.run([runner, path, "-asm"], capture_output=True, text=True)
        if res.returncode != 0 or res.stdout.strip():
            return False
    return True


def write_largest(tmp, *runners):
    """Writes the script with the most variables that every runner compiles
    without complaint; returns its path and a description."""
    path = os.path.join(tmp, "large.c")
    for nvars in range(700, 0, -10):
        text, total = generate(nvars)
        with open(path, "w") as f:
            f.write(text)
        if accepted(path, runners):
            return path, "%d lines, %d tokens, %d variables" % (LINES, total, nvars)
    raise RuntimeError("no generated script was accepted")


def write_typical(tmp, nvars=100):
    """A 500-line script of ordinary density: short assignments between the
    same if and for statements, over nvars variables."""
    path = os.path.join(tmp, "typical.c")
    text, total = generate(nvars, short=True)
    with open(path, "w") as f:
        f.write(text)
    return path, "%d lines, %d tokens, %d variables" % (LINES, total, nvars)
