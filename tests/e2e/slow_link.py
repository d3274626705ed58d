#!/usr/bin/env python3
"""Runs a command on a terminal of its own at the far end of a slow link:
every byte between this terminal and the command's waits DELAY_MS in each
direction, as over SSH to another continent. The window size follows this
terminal's. Exits with the command's status (128 + signal when it was
killed).

usage: slow_link.py DELAY_MS COMMAND [ARG...]
"""
import fcntl
import os
import select
import signal
import sys
import termios
import time
import tty


def copy_size(source, target):
    size = fcntl.ioctl(source, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(target, termios.TIOCSWINSZ, size)


def main():
    delay = int(sys.argv[1]) / 1000
    command = sys.argv[2:]
    master, slave = os.openpty()
    copy_size(0, master)
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(slave)
        os.execvp(command[0], command)
    os.close(slave)
    outer_modes = termios.tcgetattr(0)
    tty.setraw(0)
    resized = []
    signal.signal(signal.SIGWINCH, lambda *_: resized.append(True))
    # (due time, bytes) in the order read, one queue per direction.
    to_command, to_terminal = [], []
    status = None
    command_open = True
    try:
        while command_open or to_terminal:
            if resized:
                resized.clear()
                copy_size(0, master)
            now = time.monotonic()
            for queue, fd in ((to_command, master), (to_terminal, 1)):
                while queue and queue[0][0] <= now:
                    data = queue.pop(0)[1]
                    try:
                        os.write(fd, data)
                    except OSError:
                        pass
            dues = [queue[0][0] for queue in (to_command, to_terminal) if queue]
            timeout = max(0.0, min(dues) - now) if dues else None
            readers = [0, master] if command_open else []
            if not readers:
                time.sleep(timeout or 0)
                continue
            try:
                ready = select.select(readers, [], [], timeout)[0]
            except InterruptedError:
                continue
            now = time.monotonic()
            if 0 in ready:
                data = os.read(0, 4096)
                if data:
                    to_command.append((now + delay, data))
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if data:
                    to_terminal.append((now + delay, data))
                else:
                    command_open = False
        _, status = os.waitpid(pid, 0)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, outer_modes)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
