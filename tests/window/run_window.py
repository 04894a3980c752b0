#!/usr/bin/env python3
"""Window tests: scripts that open a real window on a virtual X server.

usage: run_window.py --runner64 PATH [--runner32 PATH] --send-close PATH SCRIPTS_DIR

Starts its own Xvfb on a display number the server picks (-displayfd) and
stops it at the end. The server must not reset when its last client leaves
(-noreset): a reset refuses the connections that arrive meanwhile, and the
checks connect one client after another, so a runner would now and then
find no display. Every script runs as a batch run in code mode 0 and in the
native mode of each program (runner64: 2, runner32: 1); the runner writes
"codemode N;" and the script to a temporary file, as the end-to-end runner
does. Checks:
  draw       a screenshot (xwd) shows the drawn colours at the drawn places;
             closing the window (WM_DELETE_WINDOW) during aWait(60000) ends
             the process with status 0 long before the wait would end
  keys       keys sent with xdotool reach aInkey with their codes
  batchwait  a batch run with -wait stays until the window is closed, also
             when the display answers only long after aOpenWin has returned;
             without a display it ends at once
  reopen     a second aOpenWin with a larger size prints "openWin error" and
             ends the batch run with status 1
  prompt     at the interactive prompt a larger aOpenWin grows the window
             (the picture kept at the top left); closing the window keeps
             the session and its variables, the next aOpenWin opens a new
             one, and closing that one ends a run waiting on it
  drawclose  closing the window while the script draws in a loop ends the
             process (status 0) at its next key read
  runerror   a batch run with -wait whose script had a run-time error ends
             with status 1 when the window is closed, as it does headless
  picture    the PNG file aSavePic wrote holds, pixel for pixel, the picture
             the server shows (read with xwd), and so does the --picture
             file written when closing the window ended the run
  lost       a window destroyed by another program, or whose server is
             killed, ends the drawing run with status 1 and "window lost:
             ..." on stderr
  promptlost at the prompt the same losses end the drawing run with the
             message, and the session goes on with its variables; after the
             destruction the next aOpenWin opens a new window
  lostmaking a server lost while the window is being made (a display that
             cuts the connection at the request to create it) ends a -wait
             batch run with status 1 and the message; at the prompt the
             message comes and the session goes on
Where a check needs something to have happened (a window, a picture, a
prompt, a window gone) it polls for it rather than sleeping a fixed time, so
a loaded machine only makes the suite slower; the limits are generous and
only bound a failing check. The few fixed pauses left give a run that would
wrongly end early the time to do so.
Exits 0 when all pass, 1 on a failure, 77 (skipped) without Xvfb.
"""
import argparse
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "picture"))
from pngread import PngError, read_png  # noqa: E402

TIMEOUT = 30
APPEAR_LIMIT = 15  # seconds for a window (or its picture) to show up
CLOSE_LIMIT = 15.0  # seconds; the wait being cut short is 60 s
SLOW_OPEN = 0.5  # seconds a slow display keeps a new connection waiting
WINDOW_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime",
                             "window.h")


def read_key_codes(path=WINDOW_HEADER):
    """The key codes named in the window header (enum WindowKeyCode), by name."""
    with open(path) as f:
        text = f.read()
    body = re.search(r"enum WindowKeyCode[^{]*\{([^}]*)\}", text).group(1)
    return {name: int(value, 0) for name, value in re.findall(r"(KEY_\w+) = (\w+)", body)}


KEY = read_key_codes()


class Failure(Exception):
    pass


def start_server():
    """Starts Xvfb; returns (process, display name)."""
    r, w = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "640x480x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        proc.kill()
        raise Failure("Xvfb did not start")
    return proc, ":" + number


def stop_server(proc):
    """Ends Xvfb so that it removes its socket; kills it if it hangs."""
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class ProxyDisplay:
    """A display name for the running server on a free abstract socket
    (which the client library tries first): each connection made to it is
    handed to forward(client) on a thread of its own."""

    def __init__(self, display):
        self.target = "/tmp/.X11-unix/X" + display.lstrip(":")
        self.sock, self.name = free_display_socket()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return  # closed
            threading.Thread(target=self.forward, args=(client,), daemon=True).start()

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
        except OSError:
            pass
        self.sock.close()


class SlowDisplay(ProxyDisplay):
    """Connections reach the server only after SLOW_OPEN seconds, as on a
    slow machine or a distant server."""

    def forward(self, client):
        time.sleep(SLOW_OPEN)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(self.target)
        except OSError:
            client.close()
            return
        threading.Thread(target=pump, args=(server, client), daemon=True).start()
        pump(client, server)


def free_display_socket():
    """A listening socket on a free abstract display address, and its name."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    for number in range(1000, 2000):
        try:
            sock.bind("\0/tmp/.X11-unix/X%d" % number)
            sock.listen(8)
            return sock, ":%d" % number
        except OSError:
            continue
    raise Failure("no free display number")


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


X_CREATE_WINDOW = 1  # the request's major opcode


class CutDisplay(ProxyDisplay):
    """A display name for the running server that passes each connection
    through, its setup and requests, until the client asks to create a
    window, and then ends the connection: the server is lost while the
    window is being made. Requests are read whole (a 4-byte header with the
    opcode and the length in words, the big-requests form included), so the
    cut falls on that request whatever the timing."""

    def forward(self, client):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(self.target)
            threading.Thread(target=pump, args=(server, client), daemon=True).start()
            head = read_exactly(client, 12)  # the setup: names and data behind
            name, data = struct.unpack("<HH", head[6:10])
            server.sendall(head + read_exactly(client, (name + 3) // 4 * 4 + (data + 3) // 4 * 4))
            while True:
                req = read_exactly(client, 4)
                words = struct.unpack("<H", req[2:4])[0]
                if words == 0:  # big request: the length follows
                    req += read_exactly(client, 4)
                    words = struct.unpack("<I", req[4:8])[0]
                req += read_exactly(client, words * 4 - len(req))
                if req[0] == X_CREATE_WINDOW:
                    break
                server.sendall(req)
        except (EOFError, OSError):
            pass
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def pump(src, dst):
    """Copies src to dst until either side ends, then ends both."""
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def write_script(path, mode, tmpdir):
    with open(path) as f:
        text = f.read()
    out = os.path.join(tmpdir, "m%s_%s" % (mode, os.path.basename(path)))
    with open(out, "w") as f:
        f.write("codemode %s;\n" % mode + text)
    return out


class Run:
    """One runner process on one script, with output captured."""

    def __init__(self, runner, script, env, extra=(), stdin=None, cwd=None):
        args = [runner] + ([script] if script else []) + list(extra)
        self.proc = subprocess.Popen(args, env=env, stdin=stdin, cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.early = b""  # output read by read_until, before finish

    def finish(self, timeout=TIMEOUT):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise Failure("timed out")
        return self.proc.returncode, (self.early + out).decode(), err.decode()

    def read_until(self, done, timeout=TIMEOUT):
        """Reads output until done(output so far) holds; finish returns it too."""
        fd = self.proc.stdout.fileno()
        deadline = time.time() + timeout
        while not done(self.early):
            left = deadline - time.time()
            chunk = os.read(fd, 4096) if left > 0 and select.select([fd], [], [], left)[0] else None
            if not chunk:
                raise Failure("output %r, then %s" % (
                    self.early, "the end" if chunk == b"" else "nothing more"))
            self.early += chunk

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.communicate()


def windows_named(title, env):
    """The ids of the windows with this exact title."""
    res = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return [i.decode() for i in res.stdout.split()]


def find_window(title, env, run):
    """Polls until a window with this exact title exists; returns its id."""
    deadline = time.time() + APPEAR_LIMIT
    while time.time() < deadline:
        if not run.alive():
            raise Failure("runner ended before its window appeared: %r" % (run.finish(),))
        ids = windows_named(title, env)
        if ids:
            return ids[0]
        time.sleep(0.05)
    raise Failure("window %r did not appear" % title)


def wait_gone(title, env):
    """Polls until no window has this title: its thread has seen the close."""
    deadline = time.time() + APPEAR_LIMIT
    while windows_named(title, env):
        if time.time() > deadline:
            raise Failure("window %r stayed after it was closed" % title)
        time.sleep(0.05)


def screenshot(wid, env):
    """The window's pixels as a function (x, y) -> (r, g, b), read from xwd;
    None while the window is not on the screen yet."""
    res = subprocess.run(["xwd", "-id", wid, "-silent"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    data = res.stdout
    if res.returncode != 0 or len(data) < 100:
        return None
    h = struct.unpack(">25I", data[:100])
    header_size, byte_order, bpp, bpl, ncolors = h[0], h[7], h[11], h[12], h[19]
    if bpp != 32:
        raise Failure("screenshot has %d bits per pixel" % bpp)
    base = header_size + 12 * ncolors
    fmt = "<I" if byte_order == 0 else ">I"

    def pixel(x, y):
        v = struct.unpack_from(fmt, data, base + y * bpl + 4 * x)[0]
        return ((v >> 16) & 255, (v >> 8) & 255, v & 255)
    return pixel


# (x, y, colour) that the draw script must show.
DRAW_EXPECT = [
    (10, 10, (255, 0, 0)), (49, 39, (255, 0, 0)), (50, 40, (0, 0, 0)),  # rectangle
    (75, 25, (0, 255, 0)), (60, 10, (0, 0, 0)), (61, 24, (0, 255, 0)),  # oval
    (10, 61, (0, 0, 255)), (13, 61, (255, 255, 255)), (25, 75, (0, 0, 255)),  # "AB"
    (100, 60, (128, 0, 128)), (116, 60, (128, 0, 128)),  # gprintDec " 42"
    (150, 100, (255, 255, 0)),
    (180, 100, (0x12, 0x34, 0x56)), (181, 100, (0x65, 0x43, 0x21)),  # bitblt
    (180, 101, (0xAB, 0xCD, 0xEF)), (181, 101, (255, 255, 255)),
]


def check_draw(cfg, env):
    run = Run(cfg["runner"], cfg["draw"], env)
    try:
        wid = find_window("wt draw", env, run)
        wrong = "no screenshot"
        deadline = time.time() + APPEAR_LIMIT
        while time.time() < deadline:  # the picture appears at the script's aWait
            pix = screenshot(wid, env)
            if pix:
                wrong = [(x, y, c, pix(x, y)) for x, y, c in DRAW_EXPECT if pix(x, y) != c]
                if not wrong:
                    break
            time.sleep(0.05)
        if wrong:
            raise Failure("screenshot differs at (x, y, want, got): %s" % wrong)
        start = time.time()
        subprocess.run([cfg["send_close"], wid], env=env, check=True)
        status, out, err = run.finish()
        took = time.time() - start
    finally:
        run.kill()
    if status != 0 or out != "16711680\n":
        raise Failure("status %d, output %r, errors %r" % (status, out, err))
    if took > CLOSE_LIMIT:
        raise Failure("closing the window ended the process only after %.2f s" % took)


KEYS = ["a", "shift+a", "Z", "space", "Return", "KP_Enter", "Left", "Right", "Up", "Down",
        "F5", "Home", "End", "Prior", "Next", "Insert", "Delete", "BackSpace", "Tab"]
KEY_CODES = [ord("a"), ord("A"), ord("Z"), ord(" ")] + [
    KEY[n] for n in ("KEY_ENTER", "KEY_ENTER", "KEY_LEFT", "KEY_RIGHT", "KEY_UP", "KEY_DOWN",
                     "KEY_HOME", "KEY_END", "KEY_PAGE_UP", "KEY_PAGE_DOWN", "KEY_INSERT",
                     "KEY_DELETE", "KEY_BACKSPACE", "KEY_TAB", "KEY_ESCAPE")]


def check_keys(cfg, env):
    run = Run(cfg["runner"], cfg["keys"], env)
    try:
        wid = find_window("wt keys", env, run)
        subprocess.run(["xdotool", "key", "--window", wid] + KEYS, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Escape ends the script, so the window may be gone before xdotool
        # sends the key's release: its status says nothing here.
        subprocess.run(["xdotool", "key", "--window", wid, "Escape"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status, out, err = run.finish()
    finally:
        run.kill()
    want = "".join("%d\n" % c for c in KEY_CODES)
    if status != 0 or out != want:
        raise Failure("status %d, output %r (want %r), errors %r" % (status, out, want, err))


def batchwait_until_closed(cfg, env, runner_env):
    """A -wait run whose window thread talks to the server through runner_env
    stays until the window is closed through env."""
    run = Run(cfg["runner"], cfg["batchwait"], runner_env, ["-wait"])
    try:
        wid = find_window("wt wait", env, run)
        time.sleep(0.4)
        if not run.alive():
            raise Failure("-wait run ended before its window was closed: %r" % (run.finish(),))
        subprocess.run([cfg["send_close"], wid], env=env, check=True)
        status, out, err = run.finish()
    finally:
        run.kill()
    if status != 0 or out != "1\n":
        raise Failure("status %d, output %r, errors %r" % (status, out, err))


def check_batchwait(cfg, env):
    batchwait_until_closed(cfg, env, env)
    slow = SlowDisplay(env["DISPLAY"])
    try:
        batchwait_until_closed(cfg, env, dict(env, DISPLAY=slow.name))
    except Failure as e:
        raise Failure("slow display: %s" % e)
    finally:
        slow.close()
    headless = {k: v for k, v in env.items() if k != "DISPLAY"}
    status, out, err = Run(cfg["runner"], cfg["batchwait"], headless, ["-wait"]).finish(5)
    if status != 0 or out != "1\n":
        raise Failure("headless -wait: status %d, output %r, errors %r" % (status, out, err))


def check_reopen(cfg, env):
    status, out, err = Run(cfg["runner"], cfg["reopen"], env).finish()
    # A batch run's "openWin error" is a run-time error: status 1 and a note.
    if status != 1 or out != "77\nopenWin error\n" or ":8:1: runtime error: openWin error" not in err:
        raise Failure("status %d, output %r, errors %r" % (status, out, err))


def window_size(wid, env):
    """(width, height) of the window as the server has it, or None."""
    res = subprocess.run(["xdotool", "getwindowgeometry", wid], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    m = re.search(rb"Geometry: (\d+)x(\d+)", res.stdout)
    return (int(m.group(1)), int(m.group(2))) if m else None


def wait_picture(wid, env, size, expect):
    """Polls until the window has this size and shows expect [(x, y, rgb)]."""
    deadline = time.time() + APPEAR_LIMIT
    wrong = "no screenshot"
    while time.time() < deadline:
        got = window_size(wid, env)
        pix = screenshot(wid, env) if got == size else None
        wrong = [(x, y, c, pix(x, y)) for x, y, c in expect if pix(x, y) != c] if pix \
            else "size %r, want %r" % (got, size)
        if not wrong:
            return
        time.sleep(0.05)
    raise Failure("window %s: %s" % (wid, wrong))


class Prompt:
    """The program at its prompt, lines written to its standard input."""

    def __init__(self, cfg, env):
        self.run = Run(cfg["runner"], None, env, stdin=subprocess.PIPE)
        self.prompts = 1  # the first prompt comes before any line

    def send(self, text):
        """Sends a line without waiting for its run to end."""
        self.run.proc.stdin.write(text + b"\n")
        self.run.proc.stdin.flush()
        self.prompts += 1

    def wait_prompt(self):
        """Waits for the prompt after the last line sent."""
        self.run.read_until(lambda out: out.count(b"\n>") >= self.prompts)

    def line(self, text):
        """Sends a line and waits for the prompt after its run; returns what
        the run printed."""
        self.send(text)
        before = len(self.run.early)
        self.wait_prompt()
        return self.run.early[before:]

    def exit(self):
        """Types exit; (status, output, errors) once the program has ended."""
        self.run.proc.stdin.write(b"exit\n")
        self.run.proc.stdin.flush()
        return self.run.finish()


def check_prompt(cfg, env):
    p = Prompt(cfg, env)
    try:
        p.line(b"codemode %s;" % cfg["mode"])
        p.line(b'aOpenWin(80, 40, "wt prompt", ); aSetPix0(win, 5, 5, 16711680);')
        wid = find_window("wt prompt", env, p.run)
        # A larger request grows the window, the picture kept at the top left.
        p.line(b'aOpenWin(160, 60, "wt prompt", ); aSetPix0(win, 150, 50, 65280); aWait(1);')
        wait_picture(wid, env, (160, 60), [(5, 5, (255, 0, 0)), (150, 50, (0, 255, 0)),
                                           (100, 20, (0, 0, 0)), (79, 39, (0, 0, 0))])
        # Closing the window leaves the session and its variables as they were.
        p.line(b"v = 41;")
        subprocess.run([cfg["send_close"], wid], env=env, check=True)
        wait_gone("wt prompt", env)
        out = p.line(b"print v + 1;")
        if out != b"42\n\n>":
            raise Failure("after the window was closed the next line printed %r" % out)
        # The next aOpenWin opens a new window; closing it ends a waiting run.
        p.line(b'aOpenWin(50, 30, "wt again", );')
        wid = find_window("wt again", env, p.run)
        # The window is closed once it shows the pixel, which it does from
        # the wait on: a window closed before the run started would be gone
        # already, and the wait would rightly sleep its whole minute.
        p.send(b"aSetPix0(win, 1, 1, 255); aWait(60000); print 7;")
        wait_picture(wid, env, (50, 30), [(1, 1, (0, 0, 255))])
        subprocess.run([cfg["send_close"], wid], env=env, check=True)
        p.wait_prompt()
        out = p.line(b"print 8;")
        status, all_out, err = p.exit()
    finally:
        p.run.kill()
    if out != b"8\n\n>" or b"7\n" in all_out.encode() or status != 0:
        raise Failure("status %d, output %r, errors %r" % (status, all_out, err))


def check_drawclose(cfg, env):
    run = Run(cfg["runner"], cfg["drawclose"], env)
    try:
        wid = find_window("wt drawclose", env, run)
        time.sleep(0.3)  # let it draw a while
        if not run.alive():
            raise Failure("the drawing loop ended by itself: %r" % (run.finish(),))
        subprocess.run([cfg["send_close"], wid], env=env, check=True)
        status, out, err = run.finish()
    finally:
        run.kill()
    if status != 0 or out != "":
        raise Failure("status %d, output %r, errors %r" % (status, out, err))


def kill_server(proc, display):
    """Kills Xvfb at once, as a crash would, and removes what it leaves."""
    proc.kill()
    proc.wait()
    number = display.lstrip(":")
    for path in ("/tmp/.X11-unix/X" + number, "/tmp/.X%s-lock" % number):
        try:
            os.remove(path)
        except OSError:
            pass


LOST_CONNECTION = "window lost: the display closed the connection\n"
LOST_DESTROYED = "window lost: another program destroyed the window\n"


def check_lost(cfg, env):
    """A window that goes without the user's close ends a drawing batch run
    with status 1 and the reason on stderr: destroyed by another program,
    or its server killed (a server of this check's own)."""
    run = Run(cfg["runner"], cfg["drawclose"], env)
    try:
        wid = find_window("wt drawclose", env, run)
        subprocess.run([cfg["send_close"], "-destroy", wid], env=env, check=True)
        status, out, err = run.finish()
    finally:
        run.kill()
    if status != 1 or out != "" or err != LOST_DESTROYED:
        raise Failure("destroyed: status %d, output %r, errors %r" % (status, out, err))
    server, display = start_server()
    own = dict(env, DISPLAY=display)
    run = Run(cfg["runner"], cfg["drawclose"], own)
    try:
        find_window("wt drawclose", own, run)
        kill_server(server, display)
        status, out, err = run.finish()
    finally:
        run.kill()
        if server.poll() is None:
            kill_server(server, display)
    if status != 1 or out != "" or err != LOST_CONNECTION:
        raise Failure("server killed: status %d, output %r, errors %r" % (status, out, err))


# The run's wait shows the red pixel below the rows the loop fills, so the
# picture tells when the run is under way: a window lost before the run
# started would be let go at the prompt already, and the loop would then draw
# on nothing for ever. (Its printed output would wait in the pipe's buffer.)
DRAW_LOOP = (b"aSetPix0(win, 5, 35, 16711680); aWait(1); "
             b"for (i = 0; ; i++) { aFillRect0(win, 80, 30, 0, 0, i & 255); k = aInkey(win, 1); }")


LOST_TITLES = iter(range(1 << 30))  # a title of its own for each window lost


def prompt_loses_window(cfg, env, lose, reopen):
    """At the prompt: a window is opened, a drawing loop runs, lose(wid)
    takes the window away; returns (status, errors) once the session, which
    must have gone on with its variables (and, with reopen, opened a new
    window), has ended with "exit". The window has a title no other window
    had, so that the one found is this one."""
    title = b"wt promptlost %d" % next(LOST_TITLES)
    p = Prompt(cfg, env)
    try:
        p.line(b"codemode %s; v = 5;" % cfg["mode"])
        p.line(b'aOpenWin(80, 40, "%s", );' % title)
        wid = find_window(title.decode(), env, p.run)
        p.send(DRAW_LOOP)
        wait_picture(wid, env, (80, 40), [(5, 35, (255, 0, 0))])
        lose(wid)
        p.wait_prompt()
        out = p.line(b"print v + 1;")
        again = p.line(b'aOpenWin(50, 30, "%s again", ); print 7;' % title if reopen
                       else b"print 7;")
        status, all_out, err = p.exit()
    finally:
        p.run.kill()
    if out != b"6\n\n>" or again != b"7\n\n>":
        raise Failure("after the loss: %r, then %r (status %d, errors %r)" % (out, again, status, err))
    return status, err


def check_promptlost(cfg, env):
    def destroy(wid):
        subprocess.run([cfg["send_close"], "-destroy", wid], env=env, check=True)
    status, err = prompt_loses_window(cfg, env, destroy, True)
    if status != 0 or err != LOST_DESTROYED:
        raise Failure("destroyed: status %d, errors %r" % (status, err))
    # No window is opened after the kill: another program's server may take
    # the display number at once.
    server, display = start_server()
    try:
        status, err = prompt_loses_window(cfg, dict(env, DISPLAY=display),
                                          lambda wid: kill_server(server, display), False)
    finally:
        if server.poll() is None:
            kill_server(server, display)
    if status != 0 or err != LOST_CONNECTION:
        raise Failure("server killed: status %d, errors %r" % (status, err))


def check_lostmaking(cfg, env):
    cut = CutDisplay(env["DISPLAY"])
    try:
        own = dict(env, DISPLAY=cut.name)
        status, out, err = Run(cfg["runner"], cfg["batchwait"], own, ["-wait"]).finish()
        if status != 1 or err != LOST_CONNECTION:
            raise Failure("-wait: status %d, output %r, errors %r" % (status, out, err))
        p = Prompt(cfg, own)
        try:
            p.line(b'codemode %s; aOpenWin(50, 30, "wt lostmaking", );' % cfg["mode"])
            out = p.line(b"print 5;")
            status, _, err = p.exit()
        finally:
            p.run.kill()
        if out != b"5\n\n>" or status != 0 or err != LOST_CONNECTION:
            raise Failure("prompt: status %d, output %r, errors %r" % (status, out, err))
    finally:
        cut.close()


RUNERROR_OUT = "runtime error : division by zero or overflow\n"


def check_runerror(cfg, env):
    run = Run(cfg["runner"], cfg["runerror"], env, ["-wait"])
    try:
        wid = find_window("wt runerror", env, run)
        run.read_until(lambda out: out == RUNERROR_OUT.encode())
        subprocess.run([cfg["send_close"], wid], env=env, check=True)
        status, out, err = run.finish()
    finally:
        run.kill()
    if status != 1 or out != RUNERROR_OUT:
        raise Failure("status %d, output %r, errors %r" % (status, out, err))
    headless = {k: v for k, v in env.items() if k != "DISPLAY"}
    status, out, err = Run(cfg["runner"], cfg["runerror"], headless, ["-wait"]).finish(5)
    if status != 1 or out != RUNERROR_OUT:
        raise Failure("headless: status %d, output %r, errors %r" % (status, out, err))


def picture_differences(path, pix):
    """What differs between the PNG file at path and the screenshot pix; the
    file may not be there or be complete yet."""
    try:
        width, height, want = read_png(path)
    except (OSError, PngError) as e:
        return "%s: %s" % (os.path.basename(path), e)
    wrong = [(x, y) for y in range(height) for x in range(width)
             if pix(x, y) != ((want[y][x] >> 16) & 255, (want[y][x] >> 8) & 255, want[y][x] & 255)]
    return "%s differs from the screen at %d pixels, first %r" % (
        os.path.basename(path), len(wrong), wrong[0]) if wrong else None


def check_picture(cfg, env):
    with tempfile.TemporaryDirectory() as folder:
        final = os.path.join(folder, "final.png")
        run = Run(cfg["runner"], cfg["picture"], env, ["--picture", final], cwd=folder)
        try:
            wid = find_window("wt picture", env, run)
            wrong = "no screenshot"
            deadline = time.time() + APPEAR_LIMIT
            # saved.png is written before aWait, the picture appears at it
            while wrong and time.time() < deadline:
                pix = screenshot(wid, env)
                wrong = picture_differences(os.path.join(folder, "saved.png"), pix) if pix \
                    else "no screenshot"
                if wrong:
                    time.sleep(0.05)
            if wrong:
                raise Failure(wrong)
            subprocess.run([cfg["send_close"], wid], env=env, check=True)
            status, out, err = run.finish()
        finally:
            run.kill()
        if status != 0 or out != "0\n":
            raise Failure("status %d, output %r, errors %r" % (status, out, err))
        wrong = picture_differences(final, pix)
        if wrong:
            raise Failure(wrong)


CHECKS = [("draw", check_draw), ("keys", check_keys), ("batchwait", check_batchwait),
          ("reopen", check_reopen), ("prompt", check_prompt), ("drawclose", check_drawclose),
          ("runerror", check_runerror), ("picture", check_picture),
          ("lost", check_lost), ("promptlost", check_promptlost),
          ("lostmaking", check_lostmaking)]


def configs(args, tmpdir):
    progs = [("64", args.runner64, ["0", "2"])]
    if args.runner32:
        progs.append(("32", args.runner32, ["0", "1"]))
    for bits, runner, modes in progs:
        for mode in modes:
            cfg = {"name": "runner%s mode %s" % (bits, mode), "runner": runner,
                   "send_close": args.send_close, "mode": mode.encode()}
            for name, _ in CHECKS:
                source = os.path.join(args.scripts, name + ".c")
                if os.path.exists(source):
                    cfg[name] = write_script(source, mode, tmpdir)
            yield cfg


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32")
    ap.add_argument("--send-close", required=True)
    ap.add_argument("scripts")
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    server, display = start_server()
    env = dict(os.environ, DISPLAY=display)
    failed = 0
    try:
        with tempfile.TemporaryDirectory() as tmpdir:
            for cfg in configs(args, tmpdir):
                for name, check in CHECKS:
                    try:
                        check(cfg, env)
                        print("ok   %s: %s" % (cfg["name"], name))
                    except Failure as e:
                        failed += 1
                        print("FAIL %s: %s: %s" % (cfg["name"], name, e))
    finally:
        stop_server(server)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
