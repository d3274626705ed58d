"""The programs measured: plix under a terminal of our own, and loops of the
commands a user would run instead. Each keeps the counts its figures need."""

import fcntl
import glob
import os
import pty
import re
import signal
import struct
import subprocess
import termios
import threading
import time

CURSOR_QUERY = b"\x1b[6n"
CURSOR_ANSWER = b"\x1b[1;1R"
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
BOX_TEXT = b"Press any key to continue"
BORDER = ("-", "\u2500", "\u2550")   # ASCII, single and double lines
BORDER_LENGTH = 28


def peak_kib_of(pid):
    """VmHWM of a process, 0 when it has none (ended, or a zombie)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Counts:
    """CPU seconds (user + system), context switches (voluntary ones are the
    wake-ups, the others preemptions) and peak resident KiB; for plix also
    the wake-ups of each of its threads, by THREAD_ROLES."""

    def __init__(self, cpu_s=0.0, woken=0, preempted=0, peak_kib=0, woken_by_role=None):
        self.cpu_s = cpu_s
        self.woken = woken
        self.preempted = preempted
        self.peak_kib = peak_kib
        self.woken_by_role = woken_by_role


# plix's main thread runs the flow and its tick thread is named plix-sound;
# any other thread was started by the sound libraries.
THREAD_ROLES = ("flow", "sound thread", "sound library")
SOUND_THREAD_NAME = "plix-sound"


def thread_role(pid, tid, name):
    if tid == pid:
        return "flow"
    return "sound thread" if name == SOUND_THREAD_NAME else "sound library"


def process_counts(pid):
    """The counts of a running process, over its running threads, as the
    wake-ups are counted: the CPU time of each to the nanosecond (the
    process's clock ticks are 10 ms, a tenth of a percent over a count)."""
    counts = Counts(peak_kib=peak_kib_of(pid), woken_by_role=dict.fromkeys(THREAD_ROLES, 0))
    cpu_ns = 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/comm") as f:
                name = f.read().strip()
            with open(f"{task}/schedstat") as f:
                ran_ns = int(f.read().split()[0])
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        woken = int(line.split()[1])
                        counts.woken += woken
                        counts.woken_by_role[thread_role(pid, int(os.path.basename(task)), name)] += woken
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        counts.preempted += int(line.split()[1])
            cpu_ns += ran_ns
        except OSError:
            pass  # a thread that ended meanwhile
    counts.cpu_s = cpu_ns / 1e9
    return counts


def spawn_on_terminal(argv):
    """Starts ARGV in a session of its own on a new 80x24 pseudo-terminal,
    its controlling terminal; returns (pid, master). posix_spawn, unlike a
    fork of this process with its threads and libraries, costs the start
    next to nothing."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    name = os.ttyname(slave)
    try:
        # The session leader's first open of the terminal makes it the
        # controlling one.
        pid = os.posix_spawn(argv[0], argv, os.environ, setsid=True, file_actions=[
            (os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
        ])
    finally:
        os.close(slave)
    return pid, master


def first_byte_ms(argv):
    """Milliseconds from starting ARGV on a pseudo-terminal, as plix is
    started, to its first byte there: what the starting itself costs."""
    started_at = time.monotonic()
    pid, master = spawn_on_terminal(argv)
    try:
        os.read(master, 1)
        return (time.monotonic() - started_at) * 1e3
    finally:
        os.waitpid(pid, 0)
        os.close(master)


class PlixInTerminal:
    """plix on a pseudo-terminal of 80x24 whose other end is read here: the
    cursor position query is answered as a terminal would, and the times the
    box's first bytes and its last line arrive are noted (monotonic)."""

    def __init__(self, plix):
        self.started_at = time.monotonic()
        self.pid, self.master = spawn_on_terminal([plix])
        self.box_first_at = None
        self.box_whole_at = None
        self.exited_at = None
        self.status = None
        self._text = b""
        self._exited = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._wait, daemon=True).start()

    def _read(self):
        answered = False
        while True:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return  # the process has ended and closed the terminal
            if not data:
                return
            now = time.monotonic()
            if not answered and CURSOR_QUERY in data:
                os.write(self.master, CURSOR_ANSWER)
                answered = True
                data = data.split(CURSOR_QUERY, 1)[1]
            if not answered:
                continue
            self._text += ESCAPE.sub(b"", data)
            if self.box_first_at is None and self._text.strip():
                self.box_first_at = now
            if self.box_whole_at is None and self._bottom_border_drawn():
                self.box_whole_at = now

    def _bottom_border_drawn(self):
        """The box is whole once its bottom border follows its last text."""
        after = self._text.split(BOX_TEXT, 1)
        if len(after) < 2:
            return False
        text = after[1].decode("utf-8", "ignore")
        return sum(text.count(line) for line in BORDER) >= BORDER_LENGTH

    def _wait(self):
        _, status, _ = os.wait4(self.pid, 0)
        self.exited_at = time.monotonic()
        self.status = status
        self._exited.set()

    def wait_for_box(self, timeout=3.0):
        deadline = time.monotonic() + timeout
        while self.box_whole_at is None and time.monotonic() < deadline:
            time.sleep(0.001)
        return self.box_whole_at is not None

    def press(self, key):
        """Types KEY; returns when it was typed."""
        typed_at = time.monotonic()
        os.write(self.master, key)
        return typed_at

    def wait_for_exit(self, timeout=3.0):
        if not self._exited.wait(timeout):
            os.kill(self.pid, signal.SIGKILL)
            self._exited.wait()
            return False
        return True

    def counts(self):
        return process_counts(self.pid)

    def close(self):
        if not self._exited.is_set():
            os.kill(self.pid, signal.SIGKILL)
            self._exited.wait()
        os.close(self.master)


class Loop:
    """COMMAND run again and again, as a shell loop runs it, once per PERIOD
    seconds or, without one, as soon as it ends; its output goes to a
    pseudo-terminal drained here. The CPU, context switches and peak memory
    of every run are summed from the ended runs. The peak memory is sampled
    from the running one: a forked child's own peak counts this program's
    memory, from before it ran the command."""

    def __init__(self, command, period=None):
        self.command = command
        self.period = period
        self.cpu_s = 0.0
        self.woken = 0
        self.preempted = 0
        self.peak_kib = 0
        self.runs = 0
        self.failures = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._current = None
        self.master, self._slave = pty.openpty()
        threading.Thread(target=self._drain, daemon=True).start()
        threading.Thread(target=self._sample_peak, daemon=True).start()
        self._thread = threading.Thread(target=self._loop)
        self._thread.start()

    def _drain(self):
        while True:
            try:
                if not os.read(self.master, 4096):
                    return
            except OSError:
                return

    def _sample_peak(self):
        while not self._stop.wait(0.01):
            with self._lock:
                if self._current is not None:
                    self.peak_kib = max(self.peak_kib, peak_kib_of(self._current.pid))

    def _loop(self):
        next_at = time.monotonic()
        while not self._stop.is_set():
            process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=self._slave,
                                       stderr=subprocess.DEVNULL)
            with self._lock:
                self._current = process
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = 0  # reaped here, not by subprocess
            with self._lock:
                self._current = None
                self.cpu_s += usage.ru_utime + usage.ru_stime
                self.woken += usage.ru_nvcsw
                self.preempted += usage.ru_nivcsw
                self.runs += 1
                if status != 0 and not self._stop.is_set():
                    self.failures += 1
            if self.period is not None:
                next_at += self.period
                self._stop.wait(max(0.0, next_at - time.monotonic()))

    def counts(self):
        with self._lock:
            return Counts(self.cpu_s, self.woken, self.preempted, self.peak_kib)

    def close(self):
        self._stop.set()
        with self._lock:
            if self._current is not None:
                os.kill(self._current.pid, signal.SIGTERM)
        self._thread.join()
        os.close(self._slave)
        os.close(self.master)


class Single:
    """COMMAND run once, for as long as it plays; its counts are read from
    /proc while it runs."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def counts(self):
        return process_counts(self.process.pid)

    def close(self):
        self.process.terminate()
        self.process.wait()
