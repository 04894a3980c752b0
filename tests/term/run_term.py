#!/usr/bin/env python3
"""Terminal tests: Ctrl-C at the prompt of a real pseudo-terminal, and SIGINT
in batch runs.

usage: run_term.py --runner64 PATH [--runner32 PATH]

A prompt session runs the program on a pseudo-terminal of its own (pty.fork):
the program is the terminal's foreground process, so the byte 0x03 typed
into the terminal makes the terminal's line discipline send it SIGINT, as
Ctrl-C at a keyboard does. No display: aWait only sleeps. Checks, for each
program in each code mode it runs (runner64: 0, 2, 3; runner32: 0, 1), the
native modes once more with the optimizing tier (optlevel 2):
  loop    Ctrl-C during an endless loop prints "interrupted" and returns to
          the prompt; the loop's variables (its counter in a register in
          native code) keep what the run had stored
  function  the same in a loop four calls deep in a recursive function:
          the globals keep what the calls had stored
  wait    Ctrl-C during aWait(60000) stops the run long before the wait
          would end, and a value stored before the wait is kept
  typing  Ctrl-C while a line is typed abandons the line: a fresh prompt,
          and the next line runs alone
  block   a line that opens a block continues under the prompt "..";
          Ctrl-C there abandons the whole block, none of which runs, and a
          block typed to its end runs as one script
  parens  a line with an open "(" continues under ".." as a block does: a
          call broken over two lines runs as one, Ctrl-C abandons an open
          one, and a line with more ")" than "(" compiles (and fails) at once
  batch   a batch run sent SIGINT during an endless loop or during aWait
          ends with status 130 after printing "interrupted"
Each step waits for the output it needs (polling, within generous limits
that only bound a failing check), never for a fixed time.
Exits 0 when all pass, 1 on a failure.
"""
import argparse
import os
import pty
import re
import select
import signal
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pty_editor import blocked_reading_input, editor_has_terminal, have_library  # noqa: E402

LIMIT = 15.0  # seconds for any awaited output; the wait being cut is 60 s
# A mode with "O" runs with the optimizing tier.
MODES = {"64": ["0", "2", "3", "2O", "3O"], "32": ["0", "1", "1O"]}


def settings(mode):
    """The statements that select a mode of MODES."""
    text = b"codemode " + mode.rstrip(b"O") + b";"
    return text + (b" optlevel 2;" if mode.endswith(b"O") else b"")


class Failure(Exception):
    pass


def plain_env():
    return {k: v for k, v in os.environ.items() if k != "DISPLAY"}


def quiet_interrupts(fd):
    """Keeps the terminal from echoing a typed Ctrl-C as "^C": the line
    discipline echoes it whenever it gets to the byte, which under load can
    be after what the program printed in answer, in the middle of the output
    a check waits for. The program's own output is unchanged. Without
    ECHOCTL the echo is the byte 0x03 itself, which the reader drops (the
    program never prints it)."""
    attrs = termios.tcgetattr(fd)
    attrs[3] &= ~termios.ECHOCTL
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


class Session:
    """The program at the prompt on a pseudo-terminal."""

    def __init__(self, runner, editing):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            quiet_interrupts(0)
            os.execve(runner, [runner], plain_env())
        self.runner = runner
        self.out = b""
        self.mark = 0  # output before this has been looked at
        self.editing = editing  # lines go through the line editor

    def wait_for_editor(self):
        """At a prompt: waits until the editor has the terminal, so that
        what is typed next is read (and echoed) by the editor alone; without
        the editor, until the program waits in read(), so that a Ctrl-C
        typed next breaks that read off."""
        deadline = time.time() + LIMIT
        while not (editor_has_terminal(self.fd) if self.editing
                   else blocked_reading_input(self.pid, self.runner)):
            if time.time() > deadline:
                raise Failure("the program never waited for input after the prompt")
            select.select([], [], [], 0.01)

    def read_until(self, pattern):
        """Reads until pattern (a regex over the output after the mark) is
        found; moves the mark past it and returns the match."""
        deadline = time.time() + LIMIT
        while True:
            m = re.search(pattern, self.out[self.mark:], re.S)
            if m:
                self.mark += m.end()
                return m
            left = deadline - time.time()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise Failure("waited for %r; output after the last step: %r"
                              % (pattern, self.out[self.mark:]))
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise Failure("the program ended; output after the last step: %r"
                              % self.out[self.mark:])
            self.out += chunk.replace(b"\x03", b"")

    def type(self, text):
        """Types text at a prompt (or a continuation prompt)."""
        self.wait_for_editor()
        os.write(self.fd, text)

    def interrupt(self):
        """Types Ctrl-C, at a prompt or during a run."""
        os.write(self.fd, b"\x03")

    def line(self, text):
        """Types a line and waits for the prompt that follows its run; the
        match's group 1 is what the run printed, after the line's echo."""
        self.type(text + b"\n")
        return self.read_until(re.escape(text) + rb"\r\n(.*?)\r\n>")

    def close(self):
        """Types exit; returns the exit status."""
        self.type(b"exit\n")
        deadline = time.time() + LIMIT
        while time.time() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            if select.select([self.fd], [], [], 0.05)[0]:
                try:
                    os.read(self.fd, 4096)
                except OSError:
                    pass
        self.kill()
        raise Failure("exit did not end the program")

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass


def interrupt(s, text, started, stopped=rb"interrupted\r\n\r\n>"):
    """Types text, waits for the output started, types Ctrl-C and waits for
    the output stopped."""
    if text:
        s.type(text)
    s.read_until(started)
    s.interrupt()
    s.read_until(stopped)


def printed(s, text):
    """Runs a line; the numbers it printed."""
    return [int(n) for n in re.findall(rb"-?\d+", s.line(text).group(1))]


# x and j start at 0 in a new session. The marker follows the store of x, so
# once it shows, x is 1 whatever moment the interrupt meets; j is 100000 when
# it meets the marker's own call. The counter wraps in runner32 native code
# if the interrupt comes late, so a negative count is a count too.
def check_loop(s):
    s.line(b"regVar(0, j);")
    interrupt(s, b"for (j = 0; ; j++) { if (j == 100000) { x = x + 1; prints \"deep\"; } }\n",
              rb"deep\r\n")
    got = printed(s, b"print x; print j;")
    if len(got) != 2 or got[0] != 1 or 0 <= got[1] < 100000:
        raise Failure("after the loop x, j = %r (want 1 and the count, past 100000)" % got)
    s.line(b"regVar(0, 0);")


# Ctrl-C four calls deep, in a loop of the innermost call: fx was stored
# before the marker, so it is 3 whatever moment the interrupt meets, and the
# session goes on with the function still defined.
def check_function(s):
    for text in (b"int spin(int n) {", b"fx = n; if (n < 3) { return spin(n + 1); }"):
        s.type(text + b"\n")
        s.read_until(rb"\r\n\.\.")
    s.line(b"prints \"deep\"; for (fk = 0; ; fk++) { fy = fk; } }")
    interrupt(s, b"spin(0);\n", rb"deep\r\n")
    got = printed(s, b"print fx;")
    if got != [3]:
        raise Failure("after the call fx = %r (want 3)" % got)


def check_wait(s):
    interrupt(s, b"y = (aXorShift32() & 0) + 3; prints \"waiting\"; aWait(60000); print y;\n",
              rb"waiting\r\n")
    got = printed(s, b"print y;")
    if got != [3]:
        raise Failure("after the wait y = %r (want 3)" % got)


def check_typing(s):
    interrupt(s, b"print 77", rb"print 77", rb"\r\n>")
    got = printed(s, b"print 88;")
    if got != [88]:
        raise Failure("the line after the abandoned one printed %r (want [88])" % got)


def typed_over_lines(s, lines, last):
    """Types lines, each answered by the continuation prompt, then the last
    line; the numbers the whole text printed."""
    for text in lines:
        s.type(text + b"\n")
        s.read_until(rb"\r\n\.\.")
    s.type(last + b"\n")
    out = s.read_until(re.escape(last) + rb"\r\n(.*?)\r\n>").group(1)
    return [int(n) for n in re.findall(rb"-?\d+", out)]


def abandon(s, lines):
    """Types lines that leave the text open, then Ctrl-C under the
    continuation prompt; what the program printed before the fresh prompt."""
    for text in lines:
        s.type(text + b"\n")
        s.read_until(rb"\r\n\.\.")
    start = s.mark
    s.wait_for_editor()
    interrupt(s, b"", rb"", rb"\r\n>")
    return s.out[start:s.mark]


def check_block(s):
    abandoned = abandon(s, [b"for (k = 0; k < 2; k++) {", b"print 66;"])
    got = printed(s, b"print 99;")
    if got != [99] or b"\r\n66\r\n" in s.out or b"error" in abandoned:
        raise Failure("after the abandoned block %r, %r (want [99]; the block neither run "
                      "nor compiled)" % (abandoned, got))
    got = typed_over_lines(s, [b"for (k = 0; k < 2; k++) {", b"print k;"], b"}")
    if got != [0, 1]:
        raise Failure("the block typed to its end printed %r (want [0, 1])" % got)


def check_parens(s):
    got = typed_over_lines(s, [b"printf(\"%d %d\\n\","], b"  41, 42);")
    if got != [41, 42]:
        raise Failure("the call typed over two lines printed %r (want [41, 42])" % got)
    abandoned = abandon(s, [b"print (55 +"])
    got = printed(s, b"print 56;")
    if got != [56] or b"error" in abandoned:
        raise Failure("after the abandoned call %r, %r (want [56]; nothing compiled)"
                      % (abandoned, got))
    if b"syntax error" not in s.line(b"print 57);").group(1):
        raise Failure("a line with more ')' than '(' was not compiled at once")


def check_session(runner, mode, editing):
    s = Session(runner, editing)
    try:
        s.read_until(rb">")
        s.line(settings(mode))
        for check in (check_loop, check_function, check_wait, check_typing, check_block,
                      check_parens):
            try:
                check(s)
            except Failure as e:
                raise Failure("%s: %s" % (check.__name__[6:], e))
        status = s.close()
    finally:
        s.kill()
    if status != 0:
        raise Failure("exit ended the program with status %d" % status)


BATCH_SCRIPTS = [
    ("loop", "prints \"started\";\nfor (j = 0; ; j++) { x = j; }\n"),
    ("wait", "prints \"started\";\naWait(60000);\nprint 1;\n"),
]


def batch_run(runner, path):
    """Runs a batch file on a pseudo-terminal (so that its output is not held
    in a buffer) and sends it SIGINT once it has started; (status, output)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(runner, [runner, path], plain_env())
    out = b""
    try:
        deadline = time.time() + LIMIT
        sent = False
        while True:
            if not sent and b"started\r\n" in out:
                os.kill(pid, signal.SIGINT)
                sent = True
            left = deadline - time.time()
            if left <= 0:
                raise Failure("output %r, then nothing more" % out)
            if select.select([fd], [], [], left)[0]:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                out += chunk
        _, status = os.waitpid(pid, 0)
        pid = 0
        return os.waitstatus_to_exitcode(status), out
    finally:
        os.close(fd)
        if pid:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)


def check_batch(runner, mode, tmpdir):
    for name, text in BATCH_SCRIPTS:
        path = os.path.join(tmpdir, "m%s_%s.c" % (mode.decode(), name))
        with open(path, "w") as f:
            f.write(settings(mode).decode() + "\n" + text)
        status, out = batch_run(runner, path)
        if status != 130 or out != b"started\r\n\r\ninterrupted\r\n":
            raise Failure("%s: status %d, output %r" % (name, status, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    ap.add_argument("--no-header", action="store_true",
                    help="the programs were built without the line editor")
    args = ap.parse_args()
    progs = [("64", args.runner64)] + ([("32", args.runner32)] if args.runner32 else [])
    failed = 0
    with tempfile.TemporaryDirectory() as tmpdir:
        for bits, runner in progs:
            editing = not args.no_header and have_library(int(bits))
            for mode in MODES[bits]:
                for name, check in (("prompt", lambda: check_session(runner, mode.encode(), editing)),
                                    ("batch", lambda: check_batch(runner, mode.encode(), tmpdir))):
                    label = "runner%s mode %s: %s" % (bits, mode, name)
                    try:
                        check()
                        print("ok   " + label)
                    except Failure as e:
                        failed += 1
                        print("FAIL %s: %s" % (label, e))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
