#!/usr/bin/env python3
"""Picture tests: pictures saved as PNG files, decoded again and compared
pixel by pixel with the picture the script drew.

usage: run_picture.py --runner64 PATH [--runner32 PATH]

One drawing script runs in every code mode of each program, once plainly
and once with -O, each run in a folder of its own and without a display
(the window is then a picture only). The script fills every pixel with a
colour computed from its place, draws a rectangle, saves the picture with
aSavePic (over a file that is already there), draws a second rectangle and
ends; --picture saves the final picture. Checks:
  - aSavePic returned 0, the run printed nothing else and ended with status 0;
  - the file aSavePic wrote holds the picture at that moment, the file
    --picture wrote the final one, both exactly as the drawing model says;
  - a run that opens no window writes no file for --picture;
  - the same script typed at the prompt saves both pictures too, the one of
    --picture when the session ends.
Exits 0 when all pass, 1 on a failure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

from pngread import PngError, read_png

TIMEOUT = 30
MODES = {"64": ["0", "2", "3"], "32": ["0", "1"]}
WIDTH, HEIGHT = 64, 48
FIRST = (10, 8, 5, 6, 0xFF0080)  # width, height, x, y, colour
SECOND = (20, 4, 30, 40, 0x010203)
SCRIPT = """aOpenWin(%d, %d, "picture test", );
for (y = 0; y < %d; y++) {
  for (x = 0; x < %d; x++) {
    aSetPix0(win, x, y, aRgb8(x * 4, y * 5, (x * y) & 255));
  }
}
aFillRect0(win, %d, %d, %d, %d, %d);
print aSavePic("saved.png");
aFillRect0(win, %d, %d, %d, %d, %d);
""" % ((WIDTH, HEIGHT, HEIGHT, WIDTH) + FIRST + SECOND)
NO_WINDOW = "print 1;\n"


def model(rects):
    """The picture the script has drawn once it has filled these rectangles."""
    pix = [[((x * 4) << 16) | ((y * 5) << 8) | ((x * y) & 255) for x in range(WIDTH)]
           for y in range(HEIGHT)]
    for w, h, x0, y0, colour in rects:
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                pix[y][x] = colour
    return pix


def differences(path, want):
    """What differs between the PNG file at path and the picture want."""
    try:
        width, height, got = read_png(path)
    except (OSError, PngError) as e:
        return ["%s: %s" % (os.path.basename(path), e)]
    if (width, height) != (WIDTH, HEIGHT):
        return ["%s is %dx%d" % (os.path.basename(path), width, height)]
    wrong = [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if got[y][x] != want[y][x]]
    return ["%s differs at %d pixels, first (%d, %d): %06x, want %06x" % (
        os.path.basename(path), len(wrong), wrong[0][0], wrong[0][1],
        got[wrong[0][1]][wrong[0][0]], want[wrong[0][1]][wrong[0][0]])] if wrong else []


def run(runner, folder, mode, script, extra):
    path = os.path.join(folder, "script.c")
    with open(path, "w") as f:
        f.write("codemode %s;\n" % mode + script)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    p = subprocess.run([runner, path, "--picture", "final.png"] + extra, cwd=folder, env=env,
                       capture_output=True, timeout=TIMEOUT)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def check_drawing(runner, mode, extra):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "saved.png"), "wb") as f:
            f.write(b"an older file of the same name")
        status, out, err = run(runner, folder, mode, SCRIPT, extra)
        problems = [] if (status, out, err) == (0, "0\n", "") else [
            "status %d, output %r, errors %r" % (status, out, err)]
        problems += differences(os.path.join(folder, "saved.png"), model([FIRST]))
        problems += differences(os.path.join(folder, "final.png"), model([FIRST, SECOND]))
        return problems


def check_no_window(runner, mode, extra):
    with tempfile.TemporaryDirectory() as folder:
        status, out, err = run(runner, folder, mode, NO_WINDOW, extra)
        problems = [] if (status, out, err) == (0, "1\n", "") else [
            "status %d, output %r, errors %r" % (status, out, err)]
        if os.path.exists(os.path.join(folder, "final.png")):
            problems.append("--picture wrote a file although no window was opened")
        return problems


def check_prompt(runner, mode, extra):
    """The script typed at the prompt: --picture saves when the session ends."""
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        p = subprocess.run([runner, "--codemode", mode, "--picture", "final.png"] + extra,
                           input=SCRIPT.encode(), cwd=folder, env=env, capture_output=True,
                           timeout=TIMEOUT)
        problems = [] if p.returncode == 0 and b"0\n" in p.stdout and not p.stderr else [
            "status %d, output %r, errors %r" % (p.returncode, p.stdout, p.stderr)]
        problems += differences(os.path.join(folder, "saved.png"), model([FIRST]))
        problems += differences(os.path.join(folder, "final.png"), model([FIRST, SECOND]))
        return problems


CHECKS = [("drawing", check_drawing), ("no window", check_no_window), ("prompt", check_prompt)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    a = ap.parse_args()
    runners = {"64": a.runner64}
    if a.runner32:
        runners["32"] = a.runner32
    failed = 0
    for bits, runner in runners.items():
        for mode in MODES[bits]:
            for extra in ([], ["-O"]):
                for name, check in CHECKS:
                    label = "runner%s mode %s%s: %s" % (bits, mode, " -O" if extra else "", name)
                    problems = check(os.path.abspath(runner), mode, extra)
                    failed += bool(problems)
                    print("%s %s%s" % ("FAIL" if problems else "ok  ", label,
                                       "".join("\n    " + p for p in problems)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
