#!/usr/bin/env python3
"""Runs every example script headless (no display) in both programs and in
the interpreter, comparing what it prints with tests/examples/NAME.out
(NAME.out64 / NAME.out32 where the word widths print differently; lines starting with "time:" vary from run to run and are left out), also
pasted into the prompt as typed lines (blocks spanning lines, each top-level
line a run of its own; the prompts and empty lines are left out), and runs
every ```c block of the user's guide, whose `// 42` comments give the lines
the block prints, in order.

usage: run_examples.py --runner64 P --runner32 P --root REPO
"""
import argparse, os, re, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

def run(runner, text, mode, pasted=False):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    text = "codemode %d;\n" % mode + text
    path = None
    if not pasted:
        with tempfile.NamedTemporaryFile("w", suffix=".c", delete=False) as f:
            f.write(text)
            path = f.name
    try:
        p = subprocess.run([runner, path] if path else [runner], capture_output=True,
                           text=True, env=env, timeout=60, errors="replace",
                           input=text if pasted else None)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return -1, "(timeout)"
    finally:
        if path:
            os.unlink(path)

def strip_time(out):
    return "".join(l for l in out.splitlines(True) if not l.startswith("time:"))

def strip_prompts(out):
    """What a prompt session printed, without its prompts and empty lines."""
    out = re.sub(r"(?m)^(?:>|\.\.)+", "", out)
    return "".join(l for l in out.splitlines(True) if l.strip())

def guide_blocks(path):
    text = open(path).read()
    for m in re.finditer(r"```c\n(.*?)```", text, re.S):
        body = m.group(1)
        want = []
        for line in body.splitlines():
            c = line.find("//")
            if c < 0:
                continue
            for word in line[c + 2:].split():
                if not re.fullmatch(r"-?\d+", word):
                    break
                want.append(word)
        yield body, "".join(w + "\n" for w in want)

def expected_file(root, name, bits):
    """NAME.out64 / NAME.out32 where the programs print differently, else NAME.out."""
    base = os.path.join(root, "tests/examples", name)
    return base + ".out" + bits if os.path.exists(base + ".out" + bits) else base + ".out"

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32", required=True)
    ap.add_argument("--root", required=True)
    a = ap.parse_args()
    jobs = []
    exdir = os.path.join(a.root, "examples")
    for name in sorted(os.listdir(exdir)):
        if not name.endswith(".c"):
            continue
        text = open(os.path.join(exdir, name)).read()
        for runner, modes, bits in ((a.runner64, (0, 2, 3), "64"), (a.runner32, (0, 1), "32")):
            want = open(expected_file(a.root, name[:-2], bits)).read()
            for m in modes:
                jobs.append(("examples/" + name, runner, m, text, want, "batch"))
            jobs.append(("examples/" + name + " pasted", runner, modes[1], text,
                         strip_prompts(want), "pasted"))
    guide = os.path.join(a.root, "docs/guide.md")
    for i, (body, want) in enumerate(guide_blocks(guide)):
        for runner, m in ((a.runner64, 2), (a.runner64, 0), (a.runner32, 1)):
            jobs.append(("guide block %d" % (i + 1), runner, m, body, want, "guide"))

    def check(job):
        label, runner, m, text, want, kind = job
        rc, out = run(runner, text, m, kind == "pasted")
        got = strip_prompts(out) if kind == "pasted" else out
        got = got if kind == "guide" else strip_time(got)
        if rc != 0 or got != want:
            return "%s in %s mode %d: status %d\n--- expected\n%s--- got\n%s" % (
                label, os.path.basename(runner), m, rc, want, got)
        return None

    with ThreadPoolExecutor(4) as pool:
        failures = [r for r in pool.map(check, jobs) if r]
    for f in failures:
        print(f)
    print("%d of %d example runs passed" % (len(jobs) - len(failures), len(jobs)))
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
