#!/usr/bin/env python3
"""terminal_keywait.py - runs hsum on a pseudo-terminal and checks the key wait.

Usage: terminal_keywait.py <hsum>

The usage text waits for a key with the terminal silent and in non-canonical
mode; whatever ends the wait (a key, Ctrl+C, Ctrl+\\) must leave the terminal
as it was. --help must end at once without waiting. Prints one line per case
and exits 1 when any case fails.
"""
import os
import pty
import select
import signal
import sys
import termios
import time

DEADLINE = 10.0


def read_until(fd, text, deadline):
    seen = b""
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            return seen, False
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return seen, False
        if not chunk:
            return seen, False
        seen += chunk
    return seen, True


def wait_for(pid, deadline):
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


def run(hsum, arguments, keys):
    """Runs hsum on a new terminal, types keys once it waits; returns the wait
    status (None when it did not end) and the terminal's local modes after."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(hsum, [hsum] + arguments)
    deadline = time.monotonic() + DEADLINE
    before = termios.tcgetattr(fd)[3]
    if keys:
        _, waiting = read_until(fd, b"Press any key", deadline)
        if not waiting:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(fd)
            return None, before, before
        # The prompt is written before the terminal is switched; give the
        # switch a moment, so the key is a new one and not typed ahead.
        time.sleep(0.3)
        os.write(fd, keys)
    status = wait_for(pid, deadline)
    after = termios.tcgetattr(fd)[3]
    os.close(fd)
    return status, before, after


def main():
    hsum = sys.argv[1]
    modes = termios.ECHO | termios.ICANON
    cases = [
        ("a key ends the wait", [], b"x", lambda s: os.WIFEXITED(s) and os.WEXITSTATUS(s) == 1),
        ("Ctrl+C ends it as SIGINT", [], b"\x03",
         lambda s: os.WIFSIGNALED(s) and os.WTERMSIG(s) == signal.SIGINT),
        ("Ctrl+\\ ends it as SIGQUIT", [], b"\x1c",
         lambda s: os.WIFSIGNALED(s) and os.WTERMSIG(s) == signal.SIGQUIT),
        ("--help does not wait", ["--help"], b"",
         lambda s: os.WIFEXITED(s) and os.WEXITSTATUS(s) == 0),
    ]
    failed = 0
    for name, arguments, keys, ended_right in cases:
        status, before, after = run(hsum, arguments, keys)
        ok = status is not None and ended_right(status) and (after & modes) == (before & modes)
        failed += not ok
        print(("ok    " if ok else "FAILED ") + name +
              ("" if ok else " (status %r, modes %x -> %x)" % (status, before, after)))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
