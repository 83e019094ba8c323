#!/usr/bin/env python3
"""on_terminal.py - runs a shell command with its standard output (or, with
--stderr, its standard error stream) on a pseudo-terminal and copies what it
writes there, byte for byte, to our own standard output.

Usage: on_terminal.py [--stderr] [--columns N] [--interrupt-on TEXT] <shell command>

The terminal passes output through unchanged (no LF to CR LF), so what the
command writes is what a test sees. The other streams stay as the caller set
them. With --columns the terminal is N columns wide (by default its width
is not set, as for a terminal whose width cannot be told). With
--interrupt-on, once TEXT has come the command gets Ctrl+C (SIGINT, sent to
its process group). Exits with the command's exit code; kills it after 60 seconds.
"""
import fcntl
import os
import pty
import struct
import select
import signal
import sys
import termios
import time

DEADLINE = 60.0


def main():
    stream = 1
    if sys.argv[1] == "--stderr":
        stream = 2
        sys.argv.pop(1)
    columns = 0
    if sys.argv[1] == "--columns":
        columns = int(sys.argv[2])
        del sys.argv[1:3]
    interrupt_on = None
    if sys.argv[1] == "--interrupt-on":
        interrupt_on = sys.argv[2].encode()
        del sys.argv[1:3]
    command = sys.argv[1]
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    if columns > 0:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, columns, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.close(master)
        os.dup2(slave, stream)
        os.close(slave)
        os.execv("/bin/sh", ["/bin/sh", "-c", command])
    os.close(slave)
    deadline = time.monotonic() + DEADLINE
    out = sys.stdout.buffer
    seen = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            out.write(chunk)
            if interrupt_on is not None:
                seen += chunk
                if interrupt_on in seen:
                    os.killpg(pid, signal.SIGINT)
                    interrupt_on = None
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    out.flush()
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


main()
