#!/usr/bin/env python3
"""Writes the `codedump 1` listing of every script in the test corpus, so
that two builds can be compared listing by listing.

usage: scripts/listings.py --runner64 PATH --runner32 PATH OUT_DIR
       scripts/listings.py --compare BEFORE_DIR AFTER_DIR

For every script case of tests/e2e/cases and every kernel of bench/kernels,
each program lists the code of code modes 1, 2 and 3 (a program lists the
modes it cannot run as well), once with the default tier and once with
"-O". Each listing goes to OUT_DIR/NAME.PROGRAM.mMODE[.O] with its standard
error appended. Address space randomisation is switched off (setarch -R) so
that addresses of cells and built-ins are the same from run to run.

A change that must leave the code as it is is checked by listing the corpus
with the build before and after it and comparing the two folders with
--compare. The programs of the two builds differ in layout, so the
addresses of cells and built-ins in the listings may move: each folder keeps
the symbol table of its programs (nm), and a difference counts as none when
it is a 4- or 8-byte field whose value moved by as much as some symbol moved
between the builds (an absolute address, or a relative call to a built-in).
Everything else must be equal byte for byte; the differing listings are
printed and the status is 1.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def scripts():
    cases = os.path.join(ROOT, "tests", "e2e", "cases")
    kernels = os.path.join(ROOT, "bench", "kernels")
    for folder, prefix in ((cases, ""), (kernels, "bench_")):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".c"):
                yield prefix + name[:-2], os.path.join(folder, name)


def body(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if text.startswith("#!"):
        text = text.split("\n", 1)[1] if "\n" in text else ""
    return text


def listing(job):
    runner, mode, opt, path, out = job
    with tempfile.NamedTemporaryFile("w", suffix=".c", delete=False) as f:
        f.write("codemode %d;\ncodedump 1;\n" % mode + body(path))
        tmp = f.name
    args = ["setarch", "-R", runner, tmp] + (["-O"] if opt else [])
    try:
        r = subprocess.run(args, capture_output=True, timeout=60, cwd=os.path.dirname(path))
        text = r.stdout + b"\n--- stderr\n" + r.stderr.replace(tmp.encode(), b"FILE")
        text += b"\n--- status %d\n" % r.returncode
    except subprocess.TimeoutExpired:
        text = b"--- timeout\n"
    finally:
        os.unlink(tmp)
    with open(out, "wb") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runner64")
    p.add_argument("--runner32")
    p.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"))
    p.add_argument("-j", type=int, default=4)
    p.add_argument("out", nargs="?")
    a = p.parse_args()
    if a.compare:
        return compare(*a.compare)
    if not (a.runner64 and a.runner32 and a.out):
        p.error("--runner64, --runner32 and OUT_DIR are needed")
    os.makedirs(a.out, exist_ok=True)
    jobs = []
    for name, path in scripts():
        for prog, runner in (("r64", a.runner64), ("r32", a.runner32)):
            for mode in (1, 2, 3):
                for opt in (False, True):
                    out = os.path.join(a.out, "%s.%s.m%d%s" % (name, prog, mode, ".O" if opt else ""))
                    jobs.append((os.path.abspath(runner), mode, opt, path, out))
    with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
        list(ex.map(listing, jobs))
    for prog, runner in (("r64", a.runner64), ("r32", a.runner32)):
        with open(os.path.join(a.out, "symbols.%s" % prog), "wb") as f:
            f.write(subprocess.run(["nm", runner], capture_output=True).stdout)
    print("%d listings in %s" % (len(jobs), a.out))
    return 0


def symbols(folder, prog):
    table = {}
    with open(os.path.join(folder, "symbols.%s" % prog)) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                table[parts[2]] = int(parts[0], 16)
    return table


def moves(before, after, prog):
    """The amounts by which the symbols moved, at 32 and 64 bits."""
    old, new = symbols(before, prog), symbols(after, prog)
    deltas = set()
    for name, addr in old.items():
        if name in new and new[name] != addr:
            deltas.add(new[name] - addr)
    return {w: {d % (1 << (8 * w)) for d in deltas} for w in (4, 8)}


def explained(a, b, allowed):
    """True when byte strings a and b differ only in fields that moved."""
    if len(a) != len(b):
        return False
    i = 0
    while i < len(a):
        if a[i] == b[i]:
            i += 1
            continue
        for w in (8, 4):
            for start in range(max(0, i - w + 1), i + 1):
                end = start + w
                if end > len(a):
                    continue
                d = (int.from_bytes(b[start:end], "little") -
                     int.from_bytes(a[start:end], "little")) % (1 << (8 * w))
                if d in allowed[w]:
                    i = end
                    break
            else:
                continue
            break
        else:
            return False
    return True


def same_line(x, y, allowed):
    """Lines equal but for moved addresses: a hex byte line or the
    (address) of a slot line."""
    if x == y:
        return True
    hx, hy = x.split(), y.split()
    try:
        bx = bytes(int(t, 16) for t in hx)
        by = bytes(int(t, 16) for t in hy)
        if all(len(t) == 2 for t in hx + hy):
            return explained(bx, by, allowed)
    except ValueError:
        pass
    if len(hx) == len(hy) and all(a == b or (a.isdigit() and b.isdigit() and
                                             (int(b) - int(a)) % (1 << 64) in allowed[8] |
                                             {d % (1 << 64) for d in allowed[4]})
                                  for a, b in zip(hx, hy)):
        return True  # an interpreter listing's decimal address
    px, py = x.split("("), y.split("(")
    if len(px) == 2 and len(py) == 2 and px[0] == py[0]:
        ax, rx = px[1].split(")", 1)
        ay, ry = py[1].split(")", 1)
        d = (int(ay, 16) - int(ax, 16)) % (1 << 32)
        return rx == ry and d in allowed[4]
    return False


def compare(before, after):
    allowed = {p: moves(before, after, p) for p in ("r64", "r32")}
    names = sorted(n for n in os.listdir(before) if not n.startswith("symbols."))
    bad = []
    for name in names:
        prog = name.split(".")[1]
        pa, pb = os.path.join(before, name), os.path.join(after, name)
        if not os.path.exists(pb):
            bad.append(name)
            continue
        la = open(pa, "rb").read().decode("latin-1").split("\n")
        lb = open(pb, "rb").read().decode("latin-1").split("\n")
        if len(la) != len(lb) or not all(same_line(x, y, allowed[prog]) for x, y in zip(la, lb)):
            bad.append(name)
    for name in bad:
        print("differs: %s" % name)
    print("%d listings compared, %d differ" % (len(names), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
