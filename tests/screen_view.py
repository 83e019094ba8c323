#!/usr/bin/python3
"""screen_view.py - what a terminal shows after the bytes a program wrote to
it, by a terminal emulator (Debian's python3-pyte), for tests.

Usage: screen_view.py <columns> <file of the bytes>

The bytes are taken as a terminal with its usual settings shows them: a line
end also returns to the first column.

Prints one line per line of the screen, up to its last line that holds
anything, blanks at the end taken off: "|" and the line's text, or "!" and
the text when it reaches the terminal's last column, where a terminal of that
width would have wrapped it (or, for a line rewritten in place, left a line
behind). The emulated screen is wider than the terminal, so that what such a
line would do shows as it is. Then one
line per line of the whole run that was written, "FOOT " and its text as
written: the texts that follow a carriage return and begin with "Run: ".

The screen is tall enough that no line scrolls out of it: everything the
program wrote stays to be seen.
"""
import sys

import pyte

ROWS = 5000
EMULATED_COLUMNS = 1000


def main():
    columns = int(sys.argv[1])
    with open(sys.argv[2], "rb") as source:
        data = source.read()
    screen = pyte.Screen(EMULATED_COLUMNS, ROWS)
    # A terminal's own line discipline starts each new line at its first
    # column (ONLCR), as on_terminal.py's terminal does not.
    screen.set_mode(pyte.modes.LNM)
    stream = pyte.ByteStream(screen)
    stream.feed(data)
    shown = []
    for row in range(screen.cursor.y + 1):
        # Only the characters written are kept; the rest are blanks.
        line = screen.buffer[row]
        width = max(line.keys(), default=-1) + 1
        shown.append("".join(line[column].data for column in range(width)).rstrip())
    while shown and not shown[-1].strip():
        shown.pop()
    out = []
    for text in shown:
        out.append(("!" if len(text) >= columns else "|") + text)
    for piece in data.decode("utf-8", "replace").replace("\n", "\r").split("\r"):
        if piece.startswith("Run: "):
            out.append("FOOT " + piece.rstrip())
    sys.stdout.write("\n".join(out) + "\n")


main()
