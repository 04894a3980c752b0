#!/usr/bin/env python3
"""Benchmarks the script runner against the tools a user would pick instead.

Installs what it needs (the project's build dependencies through
scripts/setup.sh, then tcc, lua5.4, luajit and hyperfine), builds runner64 and
runner32, runs every kernel once in every column to check that all checksums
agree, then prints the median wall times in milliseconds and each as a ratio
to gcc -O2, the start-up time of an empty program, and the compile time of a
large generated script. The script kernels run as batch runs with no display.

Each kernel exists as bench/kernels/NAME.c (the script, whose line
"// tuned: regVar(...);" names its hot variables: the "+regVar" row runs it
with that line made a statement), bench/c/NAME.c and bench/lua/NAME.lua
(with bench/lua/NAME.jit.lua where luajit needs its bit library or lacks
integer division).

usage: run.py [--build DIR] [--runs N] [--kernels a,b] [--columns c,d]
              [--no-install] [--results FILE] [--base DIR]
"""
import argparse
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

import gen_script
import timing

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KERNELS = ["nested", "sieve", "mandel", "xorshift", "xorshift_ops", "collatz", "matmul", "life",
           "nbody", "fannkuch", "crc", "interp", "bsearch", "countsort", "fib", "qsort",
           "smallfn"]
# Script kernels whose C and Lua columns are another kernel's: the same
# computation written with other operators.
OTHER_SOURCE = {"xorshift_ops": "xorshift"}
# (column, program, code mode, options); "-O" is the optimizing native tier.
SCRIPT_COLUMNS = [("r64-m0", "runner64", 0, []), ("r64-m2", "runner64", 2, []),
                  ("r64-m3", "runner64", 3, []), ("r32-m0", "runner32", 0, []),
                  ("r32-m1", "runner32", 1, []), ("r64-m2 -O", "runner64", 2, ["-O"]),
                  ("r64-m3 -O", "runner64", 3, ["-O"]), ("r32-m1 -O", "runner32", 1, ["-O"])]
OTHER_COLUMNS = ["gcc-O2", "gcc-O0", "tcc", "lua5.4", "luajit"]
TOOLS = [("tcc", "tcc"), ("lua5.4", "lua5.4"), ("luajit", "luajit"), ("hyperfine", "hyperfine"),
         ("gcc", "gcc")]


def install_tools():
    """Runs the project's setup script, then installs the missing tools."""
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "setup.sh")], check=True)
    missing = [pkg for cmd, pkg in TOOLS if not shutil.which(cmd)]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("installing " + " ".join(missing), flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env, stdout=subprocess.DEVNULL)


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2),
                    "--target", "runner64", "runner32"], check=True, stdout=subprocess.DEVNULL)


TUNED = "// tuned: "


def script_file(tmp, name, text, mode):
    """A copy of the script text whose first statement sets the code mode."""
    path = os.path.join(tmp, "%s.m%d.c" % (name, mode))
    with open(path, "w") as dst:
        dst.write("codemode %d;\n" % mode + text)
    return path


def script_commands(args, tmp, name, text):
    """column -> argv for the script columns of one kernel text."""
    cmds = {}
    for col, prog, mode, options in SCRIPT_COLUMNS:
        if col in args.columns:
            cmds[col] = [os.path.join(args.build, prog)] + options + [script_file(tmp, name, text, mode)]
            if args.base:
                cmds[col + BASE] = [os.path.join(args.base, prog)] + cmds[col][1:]
    return cmds


BASE = " base"


def table_columns(args):
    """The columns of the kernel tables: each script column followed by its
    run with the --base build when there is one."""
    script = [c for c, _, _, _ in SCRIPT_COLUMNS]
    return [x for c in args.columns for x in ([c, c + BASE] if args.base and c in script else [c])]


def other_commands(args, tmp, kernel):
    """column -> argv for the C and Lua columns of one kernel."""
    kernel = OTHER_SOURCE.get(kernel, kernel)
    csrc = os.path.join(HERE, "c", kernel + ".c")
    lua = os.path.join(HERE, "lua", kernel + ".lua")
    jit = os.path.join(HERE, "lua", kernel + ".jit.lua")
    cmds = {}
    for col, flag in (("gcc-O2", "-O2"), ("gcc-O0", "-O0")):
        if col in args.columns:
            exe = os.path.join(tmp, "%s%s" % (kernel, flag))
            subprocess.run(["gcc", flag, "-o", exe, csrc], check=True)
            cmds[col] = [exe]
    table = {"tcc": ["tcc", "-run", csrc], "lua5.4": ["lua5.4", lua],
             "luajit": ["luajit", jit if os.path.exists(jit) else lua]}
    for col, argv in table.items():
        if col in args.columns:
            cmds[col] = argv
    return cmds


def check_outputs(kernel, rows):
    """Runs every command once; False (with the outputs shown) on a mismatch."""
    outs = {}
    for label, cmds in rows:
        for col, argv in cmds.items():
            outs["%s %s" % (label, col)] = timing.output_of(argv)
    if len(set(outs.values())) == 1:
        print("%-10s checksum %s" % (kernel, next(iter(outs.values()))), flush=True)
        return True
    print("%s: checksums differ:" % kernel)
    for key, out in sorted(outs.items()):
        print("  %-24s %s" % (key, out))
    return False


def bench_kernel(args, tmp, kernel):
    """[(row label, {column: median ms})] for a kernel and its regVar variant."""
    with open(os.path.join(HERE, "kernels", kernel + ".c")) as f:
        plain = f.read()
    first = script_commands(args, tmp, kernel, plain)
    first.update(other_commands(args, tmp, kernel))
    rows = [(kernel, first)]
    if TUNED in plain:
        tuned = plain.replace(TUNED, "", 1)
        rows.append((kernel + " +regVar", script_commands(args, tmp, kernel + ".regvar", tuned)))
    if not check_outputs(kernel, rows):
        return None
    return [(label, {col: timing.median_ms(argv, args.runs, 1) for col, argv in cmds.items()})
            for label, cmds in rows]


def format_table(header, rows, cell):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for label, values in rows:
        lines.append("| " + " | ".join([label] + [cell(values, c) for c in header[1:]]) + " |")
    return "\n".join(lines)


def kernel_tables(columns, rows):
    """The table of medians and the table of ratios to gcc -O2 (a regVar
    row is compared with its kernel's gcc -O2 time)."""
    base = {label: values.get("gcc-O2") for label, values in rows}

    def ms(values, col):
        return "%.0f" % values[col] if col in values else ""

    ratio_rows = []
    for label, values in rows:
        b = base.get(label.split(" ")[0])
        ratio_rows.append((label, {c: v / b for c, v in values.items()} if b else {}))
    header = ["kernel"] + columns
    return ("Median wall time, ms:\n\n" + format_table(header, rows, ms) +
            "\n\nRatio to gcc -O2 (lower is faster):\n\n" +
            format_table(header, ratio_rows, lambda v, c: "%.2f" % v[c] if c in v else ""))


def startup_table(args, tmp):
    """Median wall time of an empty program in each system."""
    empty_script = os.path.join(tmp, "empty.c")
    empty_c = os.path.join(tmp, "empty_main.c")
    with open(empty_script, "w") as f:
        f.write("\n")
    with open(empty_c, "w") as f:
        f.write("int main(void) { return 0; }\n")
    cmds = [("runner64 empty script", [os.path.join(args.build, "runner64"), empty_script]),
            ("runner32 empty script", [os.path.join(args.build, "runner32"), empty_script]),
            ("tcc -run empty C program", ["tcc", "-run", empty_c]),
            ("lua5.4 -e ''", ["lua5.4", "-e", ""]),
            ("luajit -e ''", ["luajit", "-e", ""])]
    rows = [(label, {"ms": timing.median_ms(argv, 200, 20)}) for label, argv in cmds]
    return "Start-up, median wall time:\n\n" + format_table(
        ["program", "ms"], rows, lambda v, c: "%.2f" % v[c])


def compile_rows(args, tmp, path):
    """Compile-only runs of one script: both programs with -asm, with the
    default native code and with the optimizing tier, and code mode 0 with
    codedump 2 (front end and optimizer only)."""
    zero = path[:-2] + ".m0.c"
    with open(path) as src, open(zero, "w") as dst:
        dst.write("codemode 0; codedump 2;\n" + src.read())
    r64, r32 = os.path.join(args.build, "runner64"), os.path.join(args.build, "runner32")
    cmds = [("runner64 -asm (mode 2)", [r64, path, "-asm"]),
            ("runner32 -asm (mode 1)", [r32, path, "-asm"]),
            ("runner64 -O -asm (mode 2)", [r64, "-O", path, "-asm"]),
            ("runner32 -O -asm (mode 1)", [r32, "-O", path, "-asm"]),
            ("runner64, codemode 0, codedump 2", [r64, zero])]
    return [(label, timing.median_ms(argv, 50, 5)) for label, argv in cmds]


def compile_table(args, tmp):
    """Wall time of compiling generated scripts without running them."""
    large, large_info = gen_script.write_largest(tmp, os.path.join(args.build, "runner64"),
                                                 os.path.join(args.build, "runner32"))
    typical, typical_info = gen_script.write_typical(tmp)
    rows = []
    for (label, a), (_, b) in zip(compile_rows(args, tmp, large), compile_rows(args, tmp, typical)):
        rows.append((label, {"large": a, "typical": b}))
    return ("Start-up plus compile time (median wall time, ms; nothing runs) of two "
            "generated scripts: large = %s; typical = %s:\n\n" % (large_info, typical_info) +
            format_table(["run", "large", "typical"], rows, lambda v, c: "%.2f" % v[c]))


def machine_info():
    """CPU model (with family and model numbers), cores, kernel, gcc, date."""
    fields = {}
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value.strip()
    cpu = "%s (family %s, model %s%s)" % (
        fields.get("Model name", "unknown CPU"), fields.get("CPU family", "?"),
        fields.get("Model", "?"),
        ", %s guest" % fields["Hypervisor vendor"] if "Hypervisor vendor" in fields else "")
    gcc = subprocess.run(["gcc", "-dumpfullversion"], capture_output=True, text=True).stdout.strip()
    return "%s, %d cores, Linux %s, gcc %s, %s" % (cpu, os.cpu_count() or 0, platform.release(),
                                                  gcc, time.strftime("%Y-%m-%d"))


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    ap.add_argument("--runs", type=int, default=5, help="timed runs per cell (median)")
    ap.add_argument("--kernels", default=",".join(KERNELS))
    ap.add_argument("--columns", default=",".join([c for c, _, _, _ in SCRIPT_COLUMNS] + OTHER_COLUMNS))
    ap.add_argument("--no-install", action="store_true", help="do not install anything")
    ap.add_argument("--no-extra", action="store_true", help="skip the start-up and compile tables")
    ap.add_argument("--results", help="also write the tables as Markdown to this file")
    ap.add_argument("--base", help="a build directory (another branch's, not built here) whose "
                    "programs also run every script column, as the column NAME base")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.base = os.path.abspath(args.base) if args.base else None
    args.columns = args.columns.split(",")
    args.kernels = args.kernels.split(",")
    return args


def main():
    args = parse_args()
    if not args.no_install:
        install_tools()
    build(args.build)
    print("machine: " + machine_info(), flush=True)
    with tempfile.TemporaryDirectory() as tmp:
        rows = []
        for kernel in args.kernels:
            got = bench_kernel(args, tmp, kernel)
            if got is None:
                return 1
            rows += got
        parts = [kernel_tables(table_columns(args), rows)]
        if not args.no_extra:
            parts += [startup_table(args, tmp), compile_table(args, tmp)]
    text = "\n\n".join(parts)
    print("\n" + text)
    if args.results:
        timing.write_results(args.results, machine_info(), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
