"""What the pseudo-terminal suites need to know about the line editor.

The prompt reads lines through the editline library when it is built with
its header and the library of the program's word width is installed. The
library prints its prompt before it switches the terminal out of line mode:
keys sent in between are echoed by the terminal's own line discipline and
then once more by the editor, and meet the terminal's line editing instead
of the editor's. A suite therefore waits, after each prompt, for the
terminal to leave canonical mode before it types, when the editor is in use.
"""
import re
import subprocess
import termios


def have_library(bits):
    """Whether the dynamic loader knows libedit.so.2 for that word width."""
    try:
        listing = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
    except OSError:
        return False
    for line in listing.splitlines():
        m = re.match(r"\s*libedit\.so\.2 \(([^)]*)\)", line)
        if m and ("x86-64" in m.group(1)) == (bits == 64):
            return True
    return False


def editor_has_terminal(fd):
    """Whether the program on the terminal whose master end is fd has taken
    the terminal out of line mode (the editor reads keys one by one)."""
    return not termios.tcgetattr(fd)[3] & termios.ICANON


def blocked_reading_input(pid, runner):
    """Whether the program's main thread waits in read() on its standard
    input. Without the editor the prompt prints before it reads, and a
    Ctrl-C that comes in between stops no read; a suite waits for this state
    before it types Ctrl-C at a prompt."""
    with open(runner, "rb") as f:
        wide = f.read(5)[4] == 2  # ELF class: 2 for 64-bit code
    read_call = "0" if wide else "3"  # read's number on x86-64 and i386
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        return False
    return len(fields) > 1 and fields[0] == read_call and int(fields[1], 16) == 0
