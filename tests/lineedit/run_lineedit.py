#!/usr/bin/env python3
"""Line editing at the prompt, typed into a real pseudo-terminal.

usage: run_lineedit.py --runner64 PATH [--runner32 PATH] [--no-header]

Each program is started at its prompt on a pseudo-terminal (80 x 24,
TERM=xterm) and fed keys the way a terminal sends them; every line waits
for the next prompt before the following keys go out, as a person would.
What is checked: editing keys, Tab as text, history recall, history kept across
sessions in $HOME (bounded, appended line by line, shared by sessions at
the same time, long lines not kept, only a regular file used), SIGTERM at
the prompt putting the terminal back, no error for an unwritable or missing HOME,
Ctrl-C abandoning a line, Ctrl-D ending with status 0, the line limit, the
signal dispositions during a run, and plain reading when output is not a
terminal.

The programs run with a small environment of their own (TERM, PATH, HOME
as the test needs, and the sanitizer options when set), so that a sanitizer
build's report shows as a failed exit status.

A program whose word width lacks the editline library (ldconfig knows no
libedit.so.2 for it) is skipped with a message; with no program left, or
with --no-header (built without the library's header), the suite exits 77,
which ctest reports as skipped.
"""
import argparse
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pty_editor import editor_has_terminal, have_library  # noqa: E402

TIMEOUT = 15
LEFT, RIGHT, UP, DOWN = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B"
CTRL_A, CTRL_C, CTRL_D, CTRL_E, CTRL_U = b"\x01", b"\x03", b"\x04", b"\x05", b"\x15"
ENTER = b"\r"
PROMPT = b"\r\n>"  # the driver's newline, then the editor's prompt
TOO_LONG = b"line too long (at most 9999 characters)"
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS")  # passed on to a sanitizer build


class Session:
    """One program at its prompt on a pseudo-terminal. With stdin_pipe or
    stdout_pipe that end is a pipe instead of the terminal."""

    def __init__(self, program, home, cwd, stdin_pipe=False, stdout_pipe=False):
        env = {"TERM": "xterm", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        env.update((k, v) for k, v in os.environ.items() if k in SANITIZER_OPTIONS)
        if home is not None:
            env["HOME"] = home
        pin = os.pipe() if stdin_pipe else None
        pout = os.pipe() if stdout_pipe else None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            self._child(program, env, cwd, pin, pout)
        self.pipe_in = self._keep(pin, 1)
        self.pipe_out = self._keep(pout, 0)
        self.out = b""     # what the terminal showed
        self.piped = b""   # what came through the output pipe
        self.prompts = 0
        self.status = None

    @staticmethod
    def _child(program, env, cwd, pin, pout):
        try:
            for sig in (signal.SIGTERM, signal.SIGHUP):  # as from a terminal, whatever ran the suite
                signal.signal(sig, signal.SIG_DFL)
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            if pin:
                os.dup2(pin[0], 0)
            if pout:
                os.dup2(pout[1], 1)
            os.chdir(cwd)
            os.execve(program, [program], env)
        finally:
            os._exit(127)

    @staticmethod
    def _keep(pair, end):
        if not pair:
            return None
        os.close(pair[1 - end])
        return pair[end]

    def _read(self, wait):
        fds = [f for f in (self.fd, self.pipe_out) if f is not None]
        ready, _, _ = select.select(fds, [], [], wait)
        for f in ready:
            try:
                data = os.read(f, 65536)
            except OSError:
                data = b""
            if not data:
                return False
            if f == self.fd:
                self.out += data
            else:
                self.piped += data
        return True

    def pump_until(self, done, what):
        end = time.time() + TIMEOUT
        while not done():
            if time.time() > end:
                raise AssertionError("timed out waiting for %s; output so far:\n%r" % (what, self.out[-600:]))
            if not self._read(0.05) and not done():
                raise AssertionError("program ended while waiting for %s:\n%r" % (what, self.out[-600:]))

    def wait_prompt(self):
        """Waits for the next prompt and for the editor to take the keys:
        the library prints its prompt before it switches the terminal out of
        line mode, and a key sent in between would meet the terminal's own
        line editing (Ctrl-U, Ctrl-D) instead."""
        self.prompts += 1
        self.pump_until(lambda: self.out.count(PROMPT) >= self.prompts, "prompt %d" % self.prompts)
        self.pump_until(lambda: editor_has_terminal(self.fd), "the editor")

    def send(self, data):
        """Writes in small pieces, reading the echo in between, so that
        neither side of the terminal fills up."""
        for i in range(0, len(data), 256):
            os.write(self.pipe_in if self.pipe_in is not None else self.fd, data[i:i + 256])
            self._read(0)

    def line(self, keys):
        self.send(keys + ENTER)
        self.wait_prompt()

    def finish(self, keys=CTRL_D):
        """Sends the last keys and returns the exit status."""
        if keys:
            self.send(keys)
        end = time.time() + TIMEOUT
        while self.status is None and time.time() < end:
            self._read(0.05)
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(st)
        if self.status is None:
            raise AssertionError("program did not end; output:\n%r" % self.out[-600:])
        while self._read(0.05) and time.time() < end:
            pass  # what the program printed last, up to the terminal's end
        return self.status

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        for f in (self.fd, self.pipe_in, self.pipe_out):
            if f is not None:
                os.close(f)

    def results(self):
        """The numbers the lines printed, one per output line."""
        return [int(l) for l in self.out.split(b"\r\n") if re.fullmatch(rb"-?\d+", l)]


# Edits, each typed as one line ending in Enter, and the number it prints.
EDITS = [
    ("Left", b"print 3;" + LEFT * 2 + b"4", 43),
    ("Right", b"print 5;" + LEFT * 3 + RIGHT + b"6", 65),
    ("Home", b"nt 71;\x1b[Hpri", 71),
    ("Home (vt)", b"nt 77;\x1b[1~pri", 77),
    ("Ctrl-A", b"nt 72;" + CTRL_A + b"pri", 72),
    ("End", b"print 7\x1b[H\x1b[F4;", 74),
    ("End (vt)", b"print 7\x1b[H\x1b[4~8;", 78),
    ("Ctrl-E", b"print 7" + CTRL_A + CTRL_E + b"3;", 73),
    ("Ctrl-U", b"print 99;" + CTRL_U + b"print 75;", 75),
    ("Delete", b"print 799;" + LEFT * 2 + b"\x1b[3~", 79),
    ("Backspace", b"print 7x\x7f6;", 76),
]


def test_editing(program, tmp):
    s = Session(program, tmp, tmp)
    try:
        s.wait_prompt()
        for _, keys, _ in EDITS:
            s.line(keys)
        s.line(UP * 2)                # the last line but one again
        s.line(UP * 3 + DOWN)         # past the repeat, back down to the last
        status = s.finish()
    finally:
        s.close()
    want = [r for _, _, r in EDITS] + [EDITS[-2][2], EDITS[-1][2]]
    assert s.results() == want, "printed %s, expected %s" % (s.results(), want)
    assert status == 0, "Ctrl-D ended with status %d" % status


def history_entries(path):
    with open(path, "rb") as f:
        return [l for l in f.read().split(b"\n")[1:] if l]


def test_history_across_sessions(program, tmp):
    first = Session(program, tmp, tmp)
    try:
        first.wait_prompt()
        first.line(b"print 81;")
        assert first.finish(b"exit" + ENTER) == 0
    finally:
        first.close()
    second = Session(program, tmp, tmp)
    try:
        second.wait_prompt()
        second.line(UP * 2)  # past "exit", which is history too
        assert second.finish() == 0
    finally:
        second.close()
    assert second.results() == [81], "recalled line printed %s" % second.results()


def history_session(program, tmp, lines, keys=()):
    """A session that types lines (and then keys, each as a line), ends
    with Ctrl-D and returns what the lines printed."""
    s = Session(program, tmp, tmp)
    try:
        s.wait_prompt()
        for l in list(lines) + list(keys):
            s.line(l)
        assert s.finish() == 0
    finally:
        s.close()
    return s.results()


def test_history_bounded(program, tmp):
    """The file is trimmed to its newest 1000 entries only when it is well
    past that; up to then each line is appended and nothing rewritten."""
    path = os.path.join(tmp, ".runner_history")
    old = b"_HiStOrY_V2_\n" + b"".join(b"h%d\n" % i for i in range(1, 1501))
    with open(path, "wb") as f:
        f.write(old)
    history_session(program, tmp, [b"print 82;"])
    with open(path, "rb") as f:
        grown = f.read()
    assert grown.startswith(old) and history_entries(path)[-1] == b"print\\04082;", \
        "a line was not just appended: %r" % grown[-60:]
    with open(path, "wb") as f:
        f.write(b"_HiStOrY_V2_\n" + b"".join(b"h%d\n" % i for i in range(1, 2101)))
    history_session(program, tmp, [b"print 82;"])
    entries = history_entries(path)
    assert len(entries) == 1000, "history file holds %d entries" % len(entries)
    assert entries[0] == b"h1102" and b"82;" in entries[-1], "kept %r .. %r" % (entries[0], entries[-1])


def test_history_shared(program, tmp):
    """Two sessions with one HOME at the same time: every line of both is
    in the file, each session's in its order."""
    lines = {n: [b"print %d;" % (n * 1000 + i) for i in range(150)] for n in (1, 2)}
    sessions = {n: Session(program, tmp, tmp) for n in lines}
    errors = []

    def drive(n):
        try:
            s = sessions[n]
            s.wait_prompt()
            for l in lines[n]:
                s.line(l)
            assert s.finish() == 0
        except AssertionError as e:
            errors.append(e)
    threads = [threading.Thread(target=drive, args=(n,)) for n in lines]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        for s in sessions.values():
            s.close()
    assert not errors, errors[0]
    entries = [e.replace(b"\\040", b" ") for e in history_entries(os.path.join(tmp, ".runner_history"))]
    for n in lines:
        mine = [e for e in entries if e in lines[n]]
        assert mine == lines[n], "session %d: %d of its %d lines, in order: %s" % (
            n, len(mine), len(lines[n]), mine == sorted(mine))
    assert len(entries) == 300, "%d entries" % len(entries)


def test_history_long_lines(program, tmp):
    """A line over 10,000 bytes is recalled in its session but never written;
    a huge line already in the file neither slows the session nor stays."""
    path = os.path.join(tmp, ".runner_history")
    with open(path, "wb") as f:
        f.write(b"_HiStOrY_V2_\nprint\\04061;\n" + b"x" * (20 << 20) + b"\nprint\\04062;\n")
    longest = b"print 63;" + b" " * 11000
    printed = history_session(program, tmp, [UP, longest, UP + CTRL_A + b"print 64;" + CTRL_U + b"print 65;"])
    assert printed == [62, 65], "printed %s" % printed
    size = os.path.getsize(path)
    entries = history_entries(path)
    assert size < (1 << 20), "the file still holds %d bytes" % size
    assert all(len(e) <= 4 * 10000 for e in entries), "a line of %d bytes was kept" % max(map(len, entries))
    assert entries[-2:] == [b"print\\04062;", b"print\\04065;"], "last entries %r" % entries[-2:]


def test_history_not_a_file(program, tmp):
    """A history path that is a FIFO or a device is left alone."""
    path = os.path.join(tmp, ".runner_history")
    os.mkfifo(path)
    quiet_session(program, tmp, tmp)
    os.remove(path)
    os.symlink("/dev/zero", path)
    quiet_session(program, tmp, tmp)


def test_terminate_at_prompt(program, tmp):
    """SIGTERM while the editor has the terminal ends the program with
    status 143 and leaves the terminal in line mode again."""
    s = Session(program, tmp, tmp)
    try:
        s.wait_prompt()
        s.line(b"print 66;")
        os.kill(s.pid, signal.SIGTERM)
        status = s.finish(b"")
        mode = termios.tcgetattr(s.fd)[3]
    finally:
        s.close()
    assert status == 143 and s.results() == [66], "status %d, printed %s" % (status, s.results())
    assert mode & termios.ICANON and mode & termios.ECHO, "the terminal was left in the editor's mode"


def quiet_session(program, home, cwd):
    """A short session that must run and end cleanly with nothing but the
    result printed."""
    s = Session(program, home, cwd)
    try:
        s.wait_prompt()
        s.line(b"print 83;")
        status = s.finish()
    finally:
        s.close()
    assert status == 0 and s.results() == [83], "status %d, output %r" % (status, s.out)
    shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", s.out)
    assert shown == b"\r\n>print 83;\r\n83\r\n\r\n>^D\r\n", "unexpected output: %r" % s.out


def test_unwritable_home(program, tmp):
    home = os.path.join(tmp, "not-a-directory")
    open(home, "wb").close()  # a file: nothing can be created below it
    quiet_session(program, home, tmp)


def test_no_home(program, tmp):
    quiet_session(program, None, tmp)
    assert os.listdir(tmp) == [], "files appeared: %s" % os.listdir(tmp)


def test_ctrl_c_abandons_line(program, tmp):
    s = Session(program, tmp, tmp)
    try:
        s.wait_prompt()
        s.send(b"print 98;" + LEFT * 3 + CTRL_C)
        s.wait_prompt()
        s.line(b"print 84;")
        status = s.finish()
    finally:
        s.close()
    assert status == 0 and s.results() == [84], "status %d, printed %s" % (status, s.results())


def test_tab_inserts_itself(program, tmp):
    """Tab is text, as in a pasted program: a blank between tokens, also at
    the start of a line and twice in a row, with files in the directory that
    a name completion would offer."""
    for name in ("print_me.c", "printer.c"):
        open(os.path.join(tmp, name), "wb").close()
    s = Session(program, tmp, tmp)
    try:
        s.wait_prompt()
        s.line(b"x = 7;")
        s.line(b"print\tx;")
        s.line(b"\t\tprint 8;")
        s.line(b"\tprint\t\t9 ;\t")
        status = s.finish()
    finally:
        s.close()
    assert status == 0 and s.results() == [7, 8, 9], "status %d, printed %s" % (status, s.results())
    assert b"possibilities" not in s.out, "a completion list appeared: %r" % s.out[-300:]


def test_line_limit(program, tmp):
    longest = b"print 85;" + b" " * (9999 - 9)
    s = Session(program, tmp, tmp)
    try:
        s.wait_prompt()
        s.line(longest)
        s.line(longest + b" ")
        s.line(b"print 86;")
        status = s.finish()
    finally:
        s.close()
    assert s.out.count(TOO_LONG) == 1, "too-long message %d times" % s.out.count(TOO_LONG)
    assert status == 0 and s.results() == [85, 86], "status %d, printed %s" % (status, s.results())


def dispositions_during_run(program, tmp, stdin_pipe):
    """The caught, ignored and blocked signal sets while a prompt line runs."""
    s = Session(program, tmp, tmp, stdin_pipe=stdin_pipe)
    try:
        if not stdin_pipe:
            s.wait_prompt()
        s.send(b'prints "running"; aWait(1500);\n')
        s.pump_until(lambda: b"running\r\n" in s.out, "the run")
        with open("/proc/%d/status" % s.pid) as f:
            sets = [l for l in f if l.split(":")[0] in ("SigBlk", "SigIgn", "SigCgt")]
    finally:
        s.close()
    return sets


def test_signals_restored(program, tmp):
    edited = dispositions_during_run(program, tmp, False)
    piped = dispositions_during_run(program, tmp, True)
    assert edited == piped, "during a run after an edited line:\n%s\nafter a piped one:\n%s" % (
        "".join(edited), "".join(piped))


def test_output_not_a_terminal(program, tmp):
    s = Session(program, tmp, tmp, stdout_pipe=True)
    try:
        s.pump_until(lambda: s.piped == b"\n>", "the prompt")
        s.send(b"print 87;\r")
        s.pump_until(lambda: s.piped.endswith(b"\n\n>"), "the second prompt")
        status = s.finish()
    finally:
        s.close()
    # The terminal only echoes; the pipe gets exactly what piped input gets.
    assert status == 0 and s.piped == b"\n>87\n\n>", "status %d, output %r" % (status, s.piped)


TESTS = [test_editing, test_history_across_sessions, test_history_bounded, test_history_shared,
         test_history_long_lines, test_history_not_a_file, test_terminate_at_prompt,
         test_unwritable_home, test_no_home, test_ctrl_c_abandons_line, test_line_limit, test_signals_restored,
         test_output_not_a_terminal]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    ap.add_argument("--no-header", action="store_true")
    args = ap.parse_args()
    if args.no_header:
        print("skipped: the programs were built without the editline header")
        return 77
    programs = []
    for bits, path in ((64, args.runner64), (32, args.runner32)):
        if not path:
            continue
        if have_library(bits):
            programs.append(os.path.abspath(path))
        else:
            print("skipping %s: no %d-bit libedit.so.2 installed" % (os.path.basename(path), bits))
    if not programs:
        return 77
    failed = 0
    for program in programs:
        for test in TESTS:
            with tempfile.TemporaryDirectory() as tmp:
                try:
                    test(program, tmp)
                    print("ok   %s %s" % (os.path.basename(program), test.__name__))
                except AssertionError as e:
                    failed += 1
                    print("FAIL %s %s: %s" % (os.path.basename(program), test.__name__, e))
    print("%d passed, %d failed" % (len(programs) * len(TESTS) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
