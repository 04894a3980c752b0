#!/usr/bin/env python3
"""A script typed at a terminal into `runner -`: standard input read whole,
as one file, on a real pseudo-terminal.

usage: run_stdin_script.py --runner64 PATH [--runner32 PATH]

Each program runs as `PROGRAM [OPTION] -` on a pseudo-terminal of its own
(pty.fork), the terminal in its usual line mode. Checks, for each program:
  labels     a program whose goto and label stand on different lines, typed
             and ended with Ctrl-D, runs as one script: no prompt, its output,
             status 0 (in the default code mode, code mode 0 and with -O)
  error      a run-time error in the typed script ends the run with status 1
  interrupt  Ctrl-C while the program waits for the rest of the script ends
             it with status 130, and nothing of the script runs
Every step waits for a state (the echo of what was typed, the program
blocked in its read of standard input, the end of the process), never for a
fixed time. Exits 0 when all pass, 1 on a failure.
"""
import argparse
import os
import pty
import select
import signal
import sys
import time

LIMIT = 15.0  # seconds for any awaited state; only bounds a failing check
CTRL_C, CTRL_D = b"\x03", b"\x04"
LABELS = b"i = 0;\nagain:\nprint i;\ni = i + 1;\nif (i < 3) goto again;\n"
# The read system call's number, by the program's word width.
READ_SYSCALL = {"64": "0", "32": "3"}


class Failure(Exception):
    pass


class Run:
    """`runner OPTIONS -` on a pseudo-terminal."""

    def __init__(self, runner, options):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
            os.execve(runner, [runner] + options + ["-"], env)
        self.out = b""
        self.status = None

    def pump(self, done, what):
        deadline = time.time() + LIMIT
        while not done():
            left = deadline - time.time()
            if left <= 0:
                raise Failure("waited for %s; output %r" % (what, self.out))
            if select.select([self.fd], [], [], min(left, 0.05))[0]:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                self.out += chunk
            self.reap()

    def reap(self):
        if self.status is None:
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(st)
        return self.status is not None

    def reading(self, bits):
        """True while the program is blocked reading its standard input."""
        try:
            with open("/proc/%d/syscall" % self.pid) as f:
                fields = f.read().split()
        except OSError:
            return False
        return len(fields) > 1 and fields[0] == READ_SYSCALL[bits] and fields[1] == "0x0"

    def finish(self):
        """Waits for the end; returns (status, output after the echo)."""
        self.pump(self.reap, "the end of the program")
        while select.select([self.fd], [], [], 0)[0]:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.out += chunk
        return self.status, self.out

    def close(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def typed(runner, options, text):
    """Types text and Ctrl-D; (status, what came after the echoed text)."""
    r = Run(runner, options)
    try:
        os.write(r.fd, text + CTRL_D)
        echo = text.replace(b"\n", b"\r\n")
        r.pump(lambda: echo in r.out, "the echo")
        status, out = r.finish()
    finally:
        r.close()
    return status, out[out.index(echo) + len(echo):]


def check_labels(runner, bits):
    for options in ([], ["--codemode", "0"], ["-O"]):
        status, out = typed(runner, options, LABELS)
        if status != 0 or out.replace(b"^D\x08\x08", b"") != b"0\r\n1\r\n2\r\n":
            raise Failure("%s: status %r, output %r (want 0, 1, 2)" % (options, status, out))


def check_error(runner, bits):
    status, out = typed(runner, [], b"print 1;\nz = 0;\nprint 1 / z;\nprint 2;\n")
    if status != 1 or b"1\r\nruntime error : division by zero or overflow\r\n" not in out:
        raise Failure("status %r, output %r (want status 1 after the error)" % (status, out))


def check_interrupt(runner, bits):
    r = Run(runner, [])
    try:
        os.write(r.fd, b"print 5;\n")
        r.pump(lambda: b"print 5;\r\n" in r.out and r.reading(bits), "the read of the script")
        os.write(r.fd, CTRL_C)
        status, out = r.finish()
    finally:
        r.close()
    if status != 130 or b"5\r\n" in out:
        raise Failure("status %r, output %r (want 130 with nothing run)" % (status, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    args = ap.parse_args()
    progs = [("64", args.runner64)] + ([("32", args.runner32)] if args.runner32 else [])
    failed = 0
    for bits, runner in progs:
        for check in (check_labels, check_error, check_interrupt):
            label = "runner%s %s" % (bits, check.__name__[6:])
            try:
                check(os.path.abspath(runner), bits)
                print("ok   " + label)
            except Failure as e:
                failed += 1
                print("FAIL %s: %s" % (label, e))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
