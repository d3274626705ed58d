#!/usr/bin/env python3
"""Runs a command in a terminal of its own and exits with its status.

Usage: in_terminal.py COMMAND ARGUMENT...

Wine's console exists only on a terminal. Unlike script(1), this sends
nothing into the terminal when its own standard input ends: what a test
reads from its console is what the test put there.
"""
import os
import pty
import sys


def main():
    status = pty.spawn(sys.argv[1:])
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
