#!/usr/bin/env python3
"""Runs every example that opens a window on a virtual X server: the window
must appear with the example's title, the keyboard toy is steered with a few
keys, and the window is then closed the way a window manager does. Each
example runs as a batch run with -wait in the native mode of each program,
and must print what its headless run prints (tests/examples/NAME.out; "time:"
lines are left out), or, for the keyboard toy, the keys it was sent.

usage: run_examples_x.py --runner64 P [--runner32 P] --send-close P --root REPO
"""
import argparse, os, re, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import run_window as rw  # noqa: E402  (server, window search and run helpers)

KEYS = ["Right", "Right", "Down", "Escape"]
KEYS_OUT = "".join("%d\n" % rw.KEY[n] for n in ("KEY_RIGHT", "KEY_RIGHT", "KEY_DOWN", "KEY_ESCAPE"))
KEYS_OUT += "moves:\n3\n"


def strip_time(out):
    return "".join(l for l in out.splitlines(True) if not l.startswith("time:"))


def expected(root, name):
    if name == "keys":
        return KEYS_OUT
    with open(os.path.join(root, "tests/examples", name + ".out")) as f:
        return f.read()


def run_example(runner, mode, path, name, root, send_close, env, tmpdir):
    script = rw.write_script(path, mode, tmpdir)
    title = re.search(r'aOpenWin\([^"]*"([^"]*)"', open(path).read()).group(1)
    run = rw.Run(runner, script, env, ["-wait"])
    try:
        wid = rw.find_window(title, env, run)
        if name == "keys":
            subprocess.run(["xdotool", "key", "--delay", "60", "--window", wid] + KEYS,
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        want = expected(root, name)
        run.read_until(lambda b: strip_time(b.decode(errors="replace")) == want)
        subprocess.run([send_close, wid], env=env, check=True)
        status, out, err = run.finish()
    finally:
        run.kill()
    out = strip_time(out)
    if status != 0 or out != expected(root, name):
        raise rw.Failure("status %d, output %r, errors %r" % (status, out, err))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    ap.add_argument("--send-close", required=True)
    ap.add_argument("--root", required=True)
    a = ap.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    programs = [(a.runner64, 2)] + ([(a.runner32, 1)] if a.runner32 else [])
    exdir = os.path.join(a.root, "examples")
    names = [n[:-2] for n in sorted(os.listdir(exdir))
             if n.endswith(".c") and "aOpenWin" in open(os.path.join(exdir, n)).read()]
    server, display = rw.start_server()
    env = dict(os.environ, DISPLAY=display)
    failed = 0
    try:
        with tempfile.TemporaryDirectory() as tmpdir:
            for runner, mode in programs:
                for name in names:
                    label = "%s mode %d: %s" % (os.path.basename(runner), mode, name)
                    try:
                        run_example(runner, mode, os.path.join(exdir, name + ".c"), name,
                                    a.root, a.send_close, env, tmpdir)
                        print("ok   " + label)
                    except rw.Failure as e:
                        failed += 1
                        print("FAIL %s: %s" % (label, e))
    finally:
        rw.stop_server(server)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
