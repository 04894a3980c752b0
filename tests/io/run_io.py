#!/usr/bin/env python3
"""Faults around the programs' input and output, made real: each check runs
the program as a process with a real full device, a file size limit, a
pipe, a signal, a huge or endless file.

usage: run_io.py --runner64 PATH [--runner32 PATH]

Checks, for each program in code mode 0 and in its native mode:
  full       a batch run whose output goes to /dev/full ends with status 1
             and "write error : standard output : ..." on stderr, and so
             does a prompt session (piped input)
  fsize      under a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) the
             output stops at the limit, and the run ends with status 1 and
             the message, not with status 0
  pipe       with SIGPIPE ignored, a reader that goes away gives status 1
             and the message; with SIGPIPE at its default, the signal ends
             the program
  term       SIGTERM and SIGHUP during a wait, after 100 printed lines that
             sit in the buffer of a file, flush them and end with 128 + the
             signal; during a loop of native code, after output that has
             partly reached the file, what reaches it is whole lines; a
             SIGHUP ignored at the start stays ignored
  big        a 1.1 GB (sparse) file is refused with "file too large :
             NAME" at once, in a batch run (status 1) and at the prompt,
             which goes on; a FIFO is read like a file, and SIGINT while a
             batch run waits for the FIFO's writer ends it with status 130
  block      a block piped into the prompt that grows past 16 MiB is
             rejected with "block too long ..." while it is read on to its
             end, in memory far below its size, and the session goes on
             (code mode 0 only: the prompt reads it before any code mode
             matters)
  picture    under a 400 MiB address-space limit, aOpenWin of a size whose
             1 GiB picture cannot be had is "openWin error": at the prompt
             (the session goes on with its variables, also when the request
             would grow an open window) and in a batch run (status 1)
The waits are for states (output in a file, the program asleep in its
wait, as /proc shows), never for a time; the limits only bound a failure.
Exits 0 when all pass, 1 on a failure.
"""
import argparse
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

LIMIT = 20.0
MODES = {"64": ["0", "2"], "32": ["0", "1"]}
WRITE_ERROR = re.compile(rb"^write error : standard output : [^\n]+\n$")


class Failure(Exception):
    pass


def env():
    return {k: v for k, v in os.environ.items() if k != "DISPLAY"}


def script(tmp, mode, name, text):
    path = os.path.join(tmp, "m%s_%s.c" % (mode, name))
    with open(path, "w") as f:
        f.write("codemode %s;\n%s" % (mode, text))
    return path


def run(args, stdout, stdin=subprocess.DEVNULL, preexec=None, input_bytes=None):
    p = subprocess.Popen(args, stdin=subprocess.PIPE if input_bytes is not None else stdin,
                         stdout=stdout, stderr=subprocess.PIPE, env=env(), preexec_fn=preexec)
    try:
        _, err = p.communicate(input_bytes, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        raise Failure("did not end within %d s" % LIMIT)
    return p.returncode, err


def expect_write_error(what, status, err):
    if status != 1 or not WRITE_ERROR.match(err):
        raise Failure("%s: status %d, stderr %r (want 1 and the write error)" % (what, status, err))


PRINT_LOTS = "for (i = 0; i < 100000; i++) { print i; }\n"


def check_full(runner, mode, tmp):
    path = script(tmp, mode, "lots", PRINT_LOTS)
    with open("/dev/full", "wb") as full:
        expect_write_error("batch", *run([runner, path], full))
        expect_write_error("prompt", *run([runner], full, input_bytes=b"print 1;\nprint 2;\n"))


def check_fsize(runner, mode, tmp):
    path = script(tmp, mode, "lots", PRINT_LOTS)
    out = os.path.join(tmp, "fsize.out")

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (10000, 10000))
    with open(out, "wb") as f:
        status, err = run([runner, path], f, preexec=limit)
    expect_write_error("limited file", status, err)
    if os.path.getsize(out) != 10000:
        raise Failure("the file holds %d bytes (want the limit, 10000)" % os.path.getsize(out))


def pipe_run(runner, path, sigpipe):
    """Runs the endless printer into a pipe, reads its first line, closes
    the pipe; (status, stderr)."""
    def disposition():
        signal.signal(signal.SIGPIPE, sigpipe)
    p = subprocess.Popen([runner, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env(), preexec_fn=disposition)
    errors = []
    reader = threading.Thread(target=lambda: errors.append(p.stderr.read()))
    reader.start()
    try:
        if p.stdout.readline() != b"0\n":
            raise Failure("the first line was not 0")
        p.stdout.close()
        p.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure("the program went on after its reader had gone")
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        reader.join()
    return p.returncode, errors[0]


def check_pipe(runner, mode, tmp):
    path = script(tmp, mode, "endless", "for (i = 0; ; i++) { print i; }\n")
    expect_write_error("SIGPIPE ignored", *pipe_run(runner, path, signal.SIG_IGN))
    status, err = pipe_run(runner, path, signal.SIG_DFL)
    if status != -signal.SIGPIPE or err:
        raise Failure("SIGPIPE at its default: status %d, stderr %r" % (status, err))


def main_thread_asleep(pid):
    """True while the program's main thread sleeps in a timed wait."""
    try:
        with open("/proc/%d/task/%d/wchan" % (pid, pid)) as f:
            return "nanosleep" in f.read()
    except OSError:
        return False


def waits_for_writer(pid):
    """True while the program's main thread waits in the open of a FIFO."""
    try:
        with open("/proc/%d/task/%d/wchan" % (pid, pid)) as f:
            return any(w in f.read() for w in ("partner", "fifo_open"))
    except OSError:
        return False


def await_state(p, done, what):
    deadline = time.time() + LIMIT
    while not done():
        if p.poll() is not None:
            raise Failure("the program ended (status %d) before %s" % (p.returncode, what))
        if time.time() > deadline:
            raise Failure("waited in vain for %s" % what)
        time.sleep(0.01)


def default_end_signals():
    """The dispositions a program started from a terminal has, whatever
    this suite inherited (nohup, say, ignores SIGHUP)."""
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def signalled(runner, path, out, sig, ready, preexec=default_end_signals):
    """Starts the batch run with its output in the file out, sends sig once
    ready(process) holds, and returns its status."""
    with open(out, "wb") as f:
        p = subprocess.Popen([runner, path], stdin=subprocess.DEVNULL, stdout=f,
                             stderr=subprocess.DEVNULL, env=env(), preexec_fn=preexec)
    try:
        await_state(p, lambda: ready(p), "the state to signal in")
        p.send_signal(sig)
        return p.wait(timeout=LIMIT)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


def check_term(runner, mode, tmp):
    out = os.path.join(tmp, "term.out")
    want = b"".join(b"%d\n" % i for i in range(100))
    waiting = script(tmp, mode, "wait", "for (i = 0; i < 100; i++) { print i; }\naWait(600000);\n")
    for sig in (signal.SIGTERM, signal.SIGHUP):
        status = signalled(runner, waiting, out, sig, lambda p: main_thread_asleep(p.pid))
        with open(out, "rb") as f:
            got = f.read()
        if status != 128 + sig or got != want:
            raise Failure("%s during a wait: status %d, %d bytes of output (want %d and the 100 "
                          "lines)" % (sig.name, status, len(got), 128 + sig))
    looping = script(tmp, mode, "loop", "for (i = 0; i < 3000; i++) { print i; }\n"
                     "for (j = 0; ; j++) { k = j; }\n")
    status = signalled(runner, looping, out, signal.SIGTERM, lambda p: os.path.getsize(out) > 0)
    with open(out, "rb") as f:
        got = f.read()
    lines = got.split(b"\n")
    if status != 143 or lines[-1] != b"" or lines[:-1] != [b"%d" % i for i in range(len(lines) - 1)]:
        raise Failure("SIGTERM during a loop: status %d, output ending %r" % (status, got[-20:]))

    def ignore_hangup():
        default_end_signals()
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
    sent = []

    def hangup_then_ready(p):
        if not sent and main_thread_asleep(p.pid):
            p.send_signal(signal.SIGHUP)
            sent.append(1)
        return sent and main_thread_asleep(p.pid)
    status = signalled(runner, waiting, out, signal.SIGTERM, hangup_then_ready, ignore_hangup)
    if status != 143:
        raise Failure("SIGHUP ignored at start, then SIGTERM: status %d (want 143)" % status)


def check_big(runner, mode, tmp):
    big = os.path.join(tmp, "big.c")
    with open(big, "wb") as f:
        f.truncate(1100 * 1000 * 1000)
    p = subprocess.run([runner, big], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env(), timeout=LIMIT)
    want = b"file too large : %s\n" % big.encode()
    if p.returncode != 1 or p.stdout != want or not p.stderr.endswith(b" error: " + want):
        raise Failure("batch: status %d, output %r, stderr %r" % (p.returncode, p.stdout, p.stderr))
    p = subprocess.run([runner], input=b"codemode %s;\nrun %s\nprint 5;\n" % (mode.encode(), big.encode()),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env(), timeout=LIMIT)
    if p.returncode != 0 or p.stdout != b"\n>\n>" + want + b"\n>5\n\n>":
        raise Failure("prompt: status %d, output %r" % (p.returncode, p.stdout))
    fifo = os.path.join(tmp, "fifo.c")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    p = subprocess.Popen([runner, fifo], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env())
    with open(fifo, "wb") as f:  # opens once the program has opened it
        f.write(b"codemode %s;\nprint 42;\n" % mode.encode())
    out, err = p.communicate(timeout=LIMIT)
    if p.returncode != 0 or out != b"42\n":
        raise Failure("FIFO: status %d, output %r, stderr %r" % (p.returncode, out, err))
    p = subprocess.Popen([runner, fifo], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env())
    await_state(p, lambda: waits_for_writer(p.pid), "the wait for the FIFO's writer")
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=LIMIT)
    if p.returncode != 130 or out != b"":
        raise Failure("SIGINT at the FIFO: status %d, output %r, stderr %r" % (
            p.returncode, out, err))


BLOCK_LINE = b"// " + b"x" * 9000 + b"\n"  # a line the prompt takes whole
BLOCK_INPUT = 150 << 20  # bytes of the block's lines
BLOCK_MEMORY = 100 << 20  # the program's address space while it reads them


def check_block(runner, mode, tmp):
    if mode != "0":
        return

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (BLOCK_MEMORY, BLOCK_MEMORY))
    text = b"v = 4;\nif (1) {\n" + BLOCK_LINE * (BLOCK_INPUT // len(BLOCK_LINE)) + \
        b"v = 0; }\nprint v + 1;\n"
    p = subprocess.run([runner], input=text, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env(), timeout=LIMIT, preexec_fn=limit_memory)
    want = b"block too long (at most 16777216 bytes)\n\n>5\n\n>"
    if p.returncode != 0 or not p.stdout.endswith(want):
        raise Failure("status %d, output ending %r, stderr %r" % (
            p.returncode, p.stdout[-80:], p.stderr[-200:]))


PICTURE_MEMORY = 400 << 20
HUGE_WINDOW = b'aOpenWin(16384, 16384, "huge", );'


def check_picture(runner, mode, tmp):
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (PICTURE_MEMORY, PICTURE_MEMORY))

    def limited(args, text):
        return subprocess.run([runner] + args, input=text, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env(), timeout=LIMIT,
                              preexec_fn=limit_memory)
    p = limited([], b"codemode %s; v = 3;\n%s\nprint v;\naOpenWin(10, 10, \"small\", );\n%s\n"
                b"print v + 1;\n" % (mode.encode(), HUGE_WINDOW, HUGE_WINDOW))
    want = b"\n>\n>openWin error\n\n>3\n\n>\n>openWin error\n\n>4\n\n>"
    if p.returncode != 0 or p.stdout != want:
        raise Failure("prompt: status %d, output %r, stderr %r" % (p.returncode, p.stdout, p.stderr))
    p = limited(["--codemode", mode, "-e", (HUGE_WINDOW + b" print 1;").decode()], b"")
    if p.returncode != 1 or p.stdout != b"openWin error\n":
        raise Failure("batch: status %d, output %r, stderr %r" % (p.returncode, p.stdout, p.stderr))


CHECKS = [("full", check_full), ("fsize", check_fsize), ("pipe", check_pipe),
          ("term", check_term), ("big", check_big), ("block", check_block),
          ("picture", check_picture)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    args = ap.parse_args()
    progs = [("64", args.runner64)] + ([("32", args.runner32)] if args.runner32 else [])
    failed = passed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for bits, runner in progs:
            for mode in MODES[bits]:
                for name, check in CHECKS:
                    label = "runner%s mode %s: %s" % (bits, mode, name)
                    try:
                        check(os.path.abspath(runner), mode, tmp)
                        passed += 1
                        print("ok   " + label)
                    except (Failure, subprocess.TimeoutExpired) as e:
                        failed += 1
                        print("FAIL %s: %s" % (label, e))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
