#!/usr/bin/env python3
"""Checks that every C++ source and header of the system is laid out as
.clang-format says, by running clang-format in check mode over them.

usage: check_format.py ROOT

The files are the .cpp and .h files of the source folders and of tests/
(the .c files there are scripts of the system and benchmark twins, which the
formatter must not touch). Prints each file that differs with the first of
its differences and exits 1; exits 77 (skipped) when clang-format is not
installed. Reformat with: clang-format -i FILE...
"""
import os
import shutil
import subprocess
import sys

FOLDERS = ["memory", "frontend", "runtime", "compiler", "optimizer", "interp", "x864", "x864opt",
           "pipeline", "driver", "tests"]


def sources(root):
    for folder in FOLDERS:
        for here, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(here, name)


def main():
    root = os.path.abspath(sys.argv[1])
    tool = shutil.which("clang-format")
    if not tool:
        print("skipped: clang-format is not installed")
        return 77
    files = list(sources(root))
    run = subprocess.run([tool, "--dry-run", "--Werror", "--style=file"] + files,
                         cwd=root, capture_output=True, text=True)
    if run.returncode == 0:
        print("format: %d files as .clang-format lays them out" % len(files))
        return 0
    sys.stdout.write(run.stderr[:4000])
    print("format: files differ from .clang-format's layout (clang-format -i FILE... fixes them)")
    return 1


if __name__ == "__main__":
    sys.exit(main())
