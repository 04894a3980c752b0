"""Generates scripts of one shape at a chosen size, for measuring how compile
time grows with the size (instructions per token under callgrind):

    python3 bench/gen_shapes.py labels 300 > labels.c   # 300 labels and gotos
    python3 bench/gen_shapes.py nest 100 > nest.c       # 100 nested for loops
    python3 bench/gen_shapes.py unroll 10000 > u.c      # unroll(10000) of a loop
    python3 bench/gen_shapes.py unroll-c 10000 > u.c    # the same unrolled in C

    python3 bench/gen_shapes.py --measure labels 50 150 300 [--runner build/runner64] [-O]

--measure runs each size under `valgrind --tool=callgrind` (compiling with
-asm, nothing runs) and prints the instructions per token of each.

Every script terminates and prints a checksum, so the same text also serves
to compare code modes: labels jumps forward and backward between its labels
while a counter lasts and then falls through to the end; nest's loops run
once each except the innermost."""
import os
import re
import subprocess
import sys
import tempfile


def labels(n):
    """n labels; each adds to s and jumps to a label chosen by a fixed
    pseudo-random walk while the counter c lasts (some labels only fall
    through to the next, some are left by a goto over dead code)."""
    out = ["c = 3000;", "s = 0;"]
    x = 12345
    for k in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        j = (x >> 8) % n
        line = "L%d: s = s + %d; if (c-- > 0 && (c & %d)) goto L%d;" % (k, k % 7 + 1, 1 + k % 3, j)
        if k % 11 == 5 and k + 1 < n:
            line += " goto L%d; s = s * 1000;" % (k + 1)
        out.append(line)
    out.append("print s; print c;")
    return "\n".join(out) + "\n"


def nest(n):
    """n nested for loops without braces (blocks nest at most 99 deep); the
    innermost runs 3 times, the others once."""
    out = ["s = 0;"]
    for k in range(n):
        out.append(" " * k + "for (i%d = 0; i%d < 1; i%d++)" % (k, k, k))
    out.append(" " * n + "for (j = 0; j < 3; j++) s = s + j + i0;")
    out.append("print s;")
    return "\n".join(out) + "\n"


def unroll(n):
    """unroll(n) of a loop with an array store."""
    return ("int a[16];\ns = 0;\nunroll(%d)\nfor (i = 0; i < %d; i++) { a[i & 15] = i; s = s + i; }\n"
            "print s + a[3];\n" % (n, n + 1))


def unroll_c(n):
    """The same loop unrolled n + 1 times in C, for tcc -c."""
    body = "  a[i & 15] = i; s = s + i; i++; if (!(i < %d)) goto done;\n" % (n + 1)
    return ("long a[16];\nlong f(void) {\n  long s = 0, i = 0;\n" + body * (n + 1) +
            "done:\n  return s + a[3];\n}\n")


SHAPES = {"labels": labels, "nest": nest, "unroll": unroll, "unroll-c": unroll_c}

TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9]*|\d+|\+\+|--|&&|\|\||[<>=!]=|\S")


def measure(shape, sizes, runner, flags):
    """Instructions per token of compiling each size, from callgrind's total."""
    with tempfile.TemporaryDirectory() as tmp:
        for size in sizes:
            text = SHAPES[shape](size)
            path = os.path.join(tmp, "s.c")
            with open(path, "w") as f:
                f.write(text)
            out = os.path.join(tmp, "cg.out")
            res = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                                  runner, path, "-asm"] + flags, capture_output=True, text=True)
            m = re.search(r"Collected : (\d+)", res.stderr)
            tokens = len(TOKEN.findall(text))
            instr = int(m.group(1)) if m else 0
            print("%s %d: %d tokens, %.1f M instructions, %.0f per token%s"
                  % (shape, size, tokens, instr / 1e6, instr / max(tokens, 1),
                     "" if not res.stdout.strip() else "  (" + res.stdout.strip()[:60] + ")"))


def main(argv):
    if argv and argv[0] == "--measure":
        args = argv[1:]
        runner, flags = "build/runner64", []
        if "--runner" in args:
            i = args.index("--runner")
            runner = args[i + 1]
            del args[i:i + 2]
        if "-O" in args:
            args.remove("-O")
            flags = ["-O"]
        measure(args[0], [int(a) for a in args[1:]], runner, flags)
        return
    sys.stdout.write(SHAPES[argv[0]](int(argv[1])))


if __name__ == "__main__":
    main(sys.argv[1:])
