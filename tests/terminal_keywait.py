#!/usr/bin/env python3
"""terminal_keywait.py - runs hsum on a pseudo-terminal and checks the key wait.

Usage: terminal_keywait.py <hsum>

The usage text waits for a key with the terminal silent and in non-canonical
mode; whatever ends the wait (a key, Ctrl+C, Ctrl+\\) must leave the terminal
as it was. Ctrl+Z gives the terminal back as it was while hsum is stopped, and
once hsum goes on it waits silently again. --help must end at once without
waiting. Prints one line per case and exits 1 when any case fails.

Keys are typed only once hsum waits for one: a key that comes before it has
switched the terminal, or before it has passed over what was typed ahead, is
taken for typed ahead and discarded, and hsum would wait on. The test looks
for the terminal's mode and for hsum asleep in its wait for input
(/proc/<pid>/syscall: poll with no time-out), and sleeps for nothing else.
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


MODES = termios.ECHO | termios.ICANON


def await_modes(fd, silent, deadline):
    """Waits until the terminal is silent and non-canonical (silent) or back
    in its echoing, canonical mode; False when the deadline comes first."""
    while time.monotonic() < deadline:
        modes = termios.tcgetattr(fd)[3] & MODES
        if (modes == 0) == silent and (silent or modes == MODES):
            return True
        time.sleep(0.01)
    return False


# poll and ppoll on x86-64, with the arguments that say "no time-out".
WAITING_CALLS = {"7": (3, ("0xffffffff", "0xffffffffffffffff")), "271": (3, ("0x0",))}


def await_key_wait(pid, deadline):
    """Waits until hsum sleeps in its wait for a key; True at once where the
    system does not tell what a process waits in."""
    path = "/proc/%d/syscall" % pid
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                fields = f.read().split()
        except OSError:
            return True
        call = WAITING_CALLS.get(fields[0]) if fields else None
        if call and len(fields) > call[0] and fields[call[0]] in call[1]:
            return True
        time.sleep(0.01)
    return False


def await_stop(pid, deadline):
    """Waits until the process has stopped; False when it has not in time."""
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG | os.WUNTRACED)
        if done and os.WIFSTOPPED(status):
            return True
        time.sleep(0.01)
    return False


def suspend_and_resume(pid, fd, deadline):
    """Ctrl+Z, then fg: hsum stops with the terminal as it was, and takes its
    silent mode again when it goes on."""
    os.write(fd, b"\x1a")
    if not await_stop(pid, deadline) or not await_modes(fd, False, deadline):
        return False
    os.kill(pid, signal.SIGCONT)
    return await_modes(fd, True, deadline) and await_key_wait(pid, deadline)


def run(hsum, arguments, keys, suspend=False):
    """Runs hsum on a new terminal, types keys once it waits (after a Ctrl+Z
    and a resumption with suspend); returns the wait status (None when it did
    not end or a step failed) and the terminal's local modes after, which must
    be those of a new terminal: it echoes and is canonical."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(hsum, [hsum] + arguments)
    deadline = time.monotonic() + DEADLINE
    if keys:
        _, prompted = read_until(fd, b"Press any key", deadline)
        waiting = prompted and await_modes(fd, True, deadline) and await_key_wait(pid, deadline)
        if waiting and suspend:
            waiting = suspend_and_resume(pid, fd, deadline)
        if not waiting:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(fd)
            return None, 0
        os.write(fd, keys)
    status = wait_for(pid, deadline)
    after = termios.tcgetattr(fd)[3]
    os.close(fd)
    return status, after


def main():
    hsum = sys.argv[1]
    exited = lambda s: os.WIFEXITED(s) and os.WEXITSTATUS(s) == 1
    cases = [
        ("a key ends the wait", [], b"x", False, exited),
        ("Ctrl+C ends it as SIGINT", [], b"\x03", False,
         lambda s: os.WIFSIGNALED(s) and os.WTERMSIG(s) == signal.SIGINT),
        ("Ctrl+\\ ends it as SIGQUIT", [], b"\x1c", False,
         lambda s: os.WIFSIGNALED(s) and os.WTERMSIG(s) == signal.SIGQUIT),
        ("Ctrl+Z and fg, then a key", [], b"x", True, exited),
        ("--help does not wait", ["--help"], b"", False,
         lambda s: os.WIFEXITED(s) and os.WEXITSTATUS(s) == 0),
    ]
    failed = 0
    for name, arguments, keys, suspend, ended_right in cases:
        status, after = run(hsum, arguments, keys, suspend)
        ok = status is not None and ended_right(status) and (after & MODES) == MODES
        failed += not ok
        print(("ok    " if ok else "FAILED ") + name +
              ("" if ok else " (status %r, modes after %x)" % (status, after)))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
