#!/usr/bin/python3
"""The fields of the real program in a real X server, timed from outside.

Starts Xvfb on a free display (no window manager, no accessibility bus) and
the program in a fresh directory, pastes a text of numbers into the input
field from the clipboard (xclip and Shift+Insert), and measures:

- a typed digit and a click on the button, until "t1.txt" holds the new
  text and until the window answers again (it answers an X ping only when
  its event loop is free, so the result field's update is included);
- a paste into the empty field and a click, the same two ways;
- the process's CPU while idle for 5 s with the caret blinking in the field;
- its resident memory then, and its peak.

Then the click, field to field, on long texts: the text pasted into the
empty field (Shift+Insert), a first click, and the second click timed from
the button's press until the window answers a ping again. The click's
handler runs to its end before the window reads its next event, so the
answer comes only once Edit2 shows the result; "t2.txt" and "t1.txt" are
checked to hold what the click made of the text. Beside it, RunFilter alone
on the same text in one process (posfilter_run_once --json), and the
program's memory: VmRSS with the text in Edit1 before the clicks, and VmHWM
over the two clicks (the peak set back to the resident size first, through
/proc/PID/clear_refs).

Prints Markdown tables. Usage:
  real_x_fields.py PATH_TO_POSFILTER [--json FILE] [--run-once PATH]
                   [--quick | --smoke] [SIZE...]
with sizes in bytes for the first table (default 1 KB, 1 MB and 10 MB).
The click's table needs --run-once, the path of posfilter_run_once; it runs
at 10 MB, 100 MB and 1 GB, or at 10 MB and 100 MB with --quick. --smoke
runs 1 KB, one run, 1 s idle, and the click at 1 KB, so that a test sees
that it all works. With --json, the figures are also written to FILE (times
in seconds, memory in bytes) for bench/write_performance.py.
"""

import argparse
import ctypes
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The real-window tests' own X server, on a display of its own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from x_server import start_xvfb  # noqa: E402

TIMEOUT = 300  # seconds for any one step: a slow field takes several
RUNS = 3  # a fresh program each, for a paste into an empty field
IDLE_SECONDS = 5
CLICK_SIZES = [10000000, 100000000, 1000000000]
CLICK_RUNS = 3  # a fresh program each
RUN_FILTER_RUNS = 5

# The places in the window's client area that a person clicks.
EDIT1_RIGHT = (32 + 115, 16 + 10)  # at the right end of the input field
BUTTON1 = (112 + 37, 104 + 12)


def pasted_numbers(size):
    """`size` bytes of numbers of one to six digits and single spaces."""
    generator = random.Random(20261222)
    tokens = []
    length = 0
    while length < size:
        token = str(generator.randint(1, 9)) + "".join(
            str(generator.randint(0, 9)) for _ in range(generator.randint(0, 5)))
        tokens.append(token)
        length += len(token) + 1
    return " ".join(tokens)[:size].rstrip(" ").ljust(size, "7")


def long_numbers(size):
    """`size` bytes of the same kind of numbers as pasted_numbers, as bytes:
    a block of 1 MB of them repeated, so that a text of a gigabyte takes
    seconds to make."""
    block = (pasted_numbers(min(size, 1000000)).rsplit(" ", 1)[0] + " ").encode()
    text = (block * (size // len(block) + 1))[:size].rstrip(b" ")
    return text.ljust(size, b"7")


def accepted_lines(text):
    """What "t2.txt" holds after a run on `text` of numbers greater than zero
    separated by single spaces: each number and CR LF."""
    return text.replace(b" ", b"\r\n") + b"\r\n"


def same_file(path, expected, chunk=1 << 24):
    """Whether the file holds `expected`, compared a chunk at a time."""
    if os.path.getsize(path) != len(expected):
        return False
    view = memoryview(expected)
    with open(path, "rb") as file:
        for begin in range(0, len(expected), chunk):
            if file.read(chunk) != view[begin:begin + chunk]:
                return False
    return True


def wait_for(what, probe, timeout=TIMEOUT, interval=0.002):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    raise RuntimeError(f"timed out waiting for {what}")


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class XConnection:
    """A connection of this script's own to the X server: input sent through
    the XTEST extension the moment it is asked for (xdotool's own delays
    would add some 0.1 s a click), and a ping that tells when the program
    answers again: _NET_WM_PING, which the toolkit answers from its event
    loop by sending the message back to the root window, where this
    connection listens."""

    CLIENT_MESSAGE = 33
    STRUCTURE_NOTIFY_MASK = 1 << 17

    def __init__(self, display):
        xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xlib.XStringToKeysym.restype = ctypes.c_ulong
        xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xlib = xlib
        self.xtest = xtest
        self.connection = xlib.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError("cannot open the display")
        self.root = xlib.XDefaultRootWindow(self.connection)
        self.protocols = xlib.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        self.ping_atom = xlib.XInternAtom(self.connection, b"_NET_WM_PING", 0)
        xlib.XSelectInput(self.connection, self.root, self.STRUCTURE_NOTIFY_MASK)
        self.serial = 0

    def close(self):
        self.xlib.XCloseDisplay(self.connection)

    def keycode(self, name):
        code = self.xlib.XKeysymToKeycode(self.connection, self.xlib.XStringToKeysym(name.encode()))
        if not code:
            raise RuntimeError(f"no key for {name}")
        return code

    def send(self, keys, click):
        """Presses and releases `keys` together ("Shift_L+Insert"), then
        clicks the first button where the pointer is, all at once."""
        codes = [self.keycode(name) for name in keys.split("+")] if keys else []
        for code in codes:
            self.check(self.xtest.XTestFakeKeyEvent(self.connection, code, 1, 0))
        for code in reversed(codes):
            self.check(self.xtest.XTestFakeKeyEvent(self.connection, code, 0, 0))
        if click:
            self.check(self.xtest.XTestFakeButtonEvent(self.connection, 1, 1, 0))
            self.check(self.xtest.XTestFakeButtonEvent(self.connection, 1, 0, 0))
        self.xlib.XFlush(self.connection)

    @staticmethod
    def check(sent):
        if not sent:
            raise RuntimeError("the X server refused a fake input event")

    def answered(self, window, running):
        """Waits until the program behind `window` answers a new ping, while
        `running()` says it still runs."""
        self.serial += 1
        event = ClientMessage()
        event.type = self.CLIENT_MESSAGE
        event.window = int(window)
        event.message_type = self.protocols
        event.format = 32
        event.data[0] = self.ping_atom
        event.data[1] = self.serial  # stands for the time stamp, to match the answer
        event.data[2] = int(window)
        if not self.xlib.XSendEvent(self.connection, int(window), 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        self.xlib.XFlush(self.connection)

        def pong():
            running()
            while self.xlib.XPending(self.connection):
                received = ClientMessage()
                self.xlib.XNextEvent(self.connection, ctypes.byref(received))
                if (received.type == self.CLIENT_MESSAGE and received.message_type == self.protocols
                        and received.data[0] == self.ping_atom and received.data[1] == self.serial):
                    return True
            return False

        wait_for("the window to answer", pong, interval=0.001)


def process_seconds(pid):
    """utime + stime of a process, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory(pid):
    """VmRSS and VmHWM of a process, in bytes."""
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(value.split()[0]) * 1024
    return values["VmRSS"], values["VmHWM"]


def reset_peak(pid):
    """Sets the process's VmHWM back to its VmRSS (Linux's clear_refs, 5)."""
    with open(f"/proc/{pid}/clear_refs", "w") as clear_refs:
        clear_refs.write("5")


class Program:
    """One posfilter in a directory of its own, driven with xdotool."""

    def __init__(self, path, display, connection):
        self.workdir = tempfile.mkdtemp(prefix="posfilter-real-x-")
        self.connection = connection
        self.process = subprocess.Popen([path], cwd=self.workdir, env=dict(os.environ, DISPLAY=display))
        self.window = wait_for("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Form1$"],
            capture_output=True, text=True).stdout.split(), interval=0.05)[0]
        self.connection.answered(self.window, self.running)

    def running(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"posfilter ended with exit code {self.process.returncode}")
        return True

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def xdotool(self, *steps):
        subprocess.run(["xdotool", *steps], check=True)

    def click_at(self, point):
        return ["mousemove", "--window", self.window, str(point[0]), str(point[1]), "click", "1"]

    def focus_input(self):
        """Clicks the input field's right end, where the caret goes after a
        paste, and leaves the pointer on the button; waits until the program
        has handled both."""
        self.xdotool(*self.click_at(EDIT1_RIGHT), "mousemove", "--window", self.window, *map(str, BUTTON1))
        self.connection.answered(self.window, self.running)

    def timed_click(self, keys, expected_input):
        """Sends `keys` and a click on the button; the seconds until "t1.txt"
        holds `expected_input` and one space, and until the window answers."""
        input_file = os.path.join(self.workdir, "t1.txt")
        if os.path.exists(input_file):
            os.remove(input_file)
        expected_size = len(expected_input) + 1
        start = time.monotonic()
        self.connection.send(keys, click=True)
        wait_for("t1.txt", lambda: self.running() and os.path.exists(input_file)
                 and os.path.getsize(input_file) == expected_size)
        written = time.monotonic() - start
        self.connection.answered(self.window, self.running)
        answered = time.monotonic() - start
        with open(input_file, "rb") as file:
            content = file.read()
        if content[:-1].replace(b"5", b"") != expected_input.replace("5", "").encode() or content[-1:] != b" ":
            raise RuntimeError("t1.txt does not hold the field's text")
        return written, answered

    def timed_second_click(self, text):
        """Pastes `text` into the empty field, clicks once, then times a
        second click from the press until the window answers again. Returns
        the seconds, VmRSS with the text in Edit1 before the clicks, and
        VmHWM over the two clicks, in bytes."""
        empty, _ = memory(self.process.pid)
        self.connection.send("Shift_L+Insert", click=False)
        # The toolkit answers a ping as it reads it, before it hands on the
        # key read with it; a second ping comes while the key's paste holds
        # the window's thread, and is answered when the paste has ended.
        for _ in range(3):
            self.connection.answered(self.window, self.running)
        self.wait_for_rest()
        resting, _ = memory(self.process.pid)
        if len(text) >= 1000000 and resting - empty < len(text) // 2:
            raise RuntimeError("the field's memory did not grow by the pasted text")
        reset_peak(self.process.pid)
        self.click_and_wait()
        if os.path.getsize(self.input_file) != len(text) + 1:
            raise RuntimeError("the first click did not write the pasted text to t1.txt")
        # The first click's files out of the kernel's writeback before the
        # timed one, as RunFilter alone syncs before each run.
        os.sync()
        start = time.monotonic()
        self.click_and_wait()
        seconds = time.monotonic() - start
        _, peak = memory(self.process.pid)
        if not same_file(self.input_file, text + b" "):
            raise RuntimeError("t1.txt does not hold the pasted text and a space after the second click")
        if not same_file(os.path.join(self.workdir, "t2.txt"), accepted_lines(text)):
            raise RuntimeError("t2.txt does not hold every number of the pasted text after the second click")
        changed_seconds, changed_peak = self.timed_changed_click(text)
        return seconds, resting, peak, changed_seconds, changed_peak

    def timed_changed_click(self, text):
        """A digit typed at Edit1's start, then a click timed as the second
        one: its result differs from Edit2's text from the first number on,
        so the whole result is read back while Edit2 still holds the old
        one. Returns the seconds and VmHWM over that click alone."""
        self.focus_input()
        self.connection.send("Home", click=False)
        self.connection.send("5", click=False)
        for _ in range(2):
            self.connection.answered(self.window, self.running)
        os.sync()
        reset_peak(self.process.pid)
        start = time.monotonic()
        self.click_and_wait()
        seconds = time.monotonic() - start
        _, peak = memory(self.process.pid)
        if not same_file(self.input_file, b"5" + text + b" "):
            raise RuntimeError("t1.txt does not hold the changed text and a space after the changed click")
        if not same_file(os.path.join(self.workdir, "t2.txt"), accepted_lines(b"5" + text)):
            raise RuntimeError("t2.txt does not hold every number of the changed text after the changed click")
        return seconds, peak

    @property
    def input_file(self):
        return os.path.join(self.workdir, "t1.txt")

    def click_and_wait(self):
        """Clicks the button where the pointer is and waits until the click's
        handler has ended. The handler's run creates "t1.txt", or empties the
        one a click before left, first, so a ping sent once the file has
        changed finds the window's thread in the handler and is answered when
        it ends. The files stay between clicks, as they do for a user who
        clicks again: a run then overwrites them, as RunFilter alone does."""
        def state():
            try:
                info = os.stat(self.input_file)
            except FileNotFoundError:
                return None
            return info.st_ino, info.st_mtime_ns, info.st_ctime_ns, info.st_size
        before = state()
        self.connection.send("", click=True)
        wait_for("the click's t1.txt", lambda: self.running() and state() not in (None, before), interval=0.0005)
        self.connection.answered(self.window, self.running)

    def wait_for_rest(self, interval=0.5, most=0.02):
        """Waits until the process takes at most `most` seconds of CPU over
        `interval` seconds: the caret's blinking takes far less."""
        def resting():
            before = process_seconds(self.process.pid)
            time.sleep(interval)
            return self.running() and process_seconds(self.process.pid) - before <= most

        wait_for("the program to rest", resting, interval=0)

    def idle_cpu(self, idle_seconds):
        """The share of a core the process takes while left alone."""
        time.sleep(1)  # let the last repaint settle
        before = process_seconds(self.process.pid)
        start = time.monotonic()
        time.sleep(idle_seconds)
        return (process_seconds(self.process.pid) - before) / (time.monotonic() - start)


class Clipboard:
    """xclip holding a text as the clipboard's owner until stopped."""

    def __init__(self, text, display):
        self.file = tempfile.NamedTemporaryFile(prefix="posfilter-clipboard-", suffix=".txt")
        self.file.write(text if isinstance(text, bytes) else text.encode())
        self.file.flush()
        environment = dict(os.environ, DISPLAY=display)
        self.owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i", self.file.name],
                                      env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("xclip to own the clipboard", lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], env=environment,
            capture_output=True).returncode == 0, interval=0.05)

    def close(self):
        self.owner.terminate()
        self.owner.wait()
        self.file.close()


def size_name(size):
    return f"{size // 1000000} MB" if size >= 1000000 else f"{size // 1000} KB"


def seconds(values):
    median = statistics.median(values)
    return f"{median * 1000:.0f} ms" if median < 1 else f"{median:.2f} s"


def measure(path, display, connection, size, runs, idle_seconds):
    text = pasted_numbers(size)
    clipboard = Clipboard(text, display)
    pasted, typed = [], []
    try:
        for run in range(runs):
            program = Program(path, display, connection)
            try:
                program.focus_input()
                pasted.append(program.timed_click("Shift_L+Insert", text))
                program.focus_input()
                typed.append(program.timed_click("5", text + "5"))
                if run == runs - 1:
                    program.focus_input()
                    idle = program.idle_cpu(idle_seconds)
                    resident, peak = memory(program.process.pid)
            finally:
                program.close()
    finally:
        clipboard.close()
    line = (f"| {size_name(size)} | {seconds([t[0] for t in typed])} | {seconds([t[1] for t in typed])} "
            f"| {seconds([p[0] for p in pasted])} | {seconds([p[1] for p in pasted])} "
            f"| {idle * 100:.1f}% of a core | {resident // 1000000} MB | {peak // 1000000} MB |")
    record = {"bytes": size, "runs": runs, "idle_seconds": idle_seconds,
              "typed_written": statistics.median(t[0] for t in typed),
              "typed_answers": statistics.median(t[1] for t in typed),
              "pasted_written": statistics.median(p[0] for p in pasted),
              "pasted_answers": statistics.median(p[1] for p in pasted),
              "idle_cpu_share": idle, "resident_bytes": resident, "peak_bytes": peak}
    return line, record


def run_filter_alone(run_once, text, runs):
    """The median of RunFilter's runs on `text` in posfilter_run_once, in a
    directory of its own."""
    directory = tempfile.mkdtemp(prefix="posfilter-run-filter-")
    try:
        path = os.path.join(directory, "input.txt")
        with open(path, "wb") as file:
            file.write(text)
        result = subprocess.run([run_once, "--json", str(runs), path], cwd=directory, capture_output=True,
                                text=True, check=True)
        return statistics.median(json.loads(result.stdout)["seconds"])
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def measure_click(path, display, connection, run_once, size, runs):
    text = long_numbers(size)
    clipboard = Clipboard(text, display)
    clicks, resting, peaks, changed_clicks, changed_peaks = [], [], [], [], []
    try:
        for _ in range(runs):
            program = Program(path, display, connection)
            try:
                program.focus_input()
                took, rest, peak, changed_took, changed_peak = program.timed_second_click(text)
                clicks.append(took)
                resting.append(rest)
                peaks.append(peak)
                changed_clicks.append(changed_took)
                changed_peaks.append(changed_peak)
            finally:
                program.close()
    finally:
        clipboard.close()
    alone = run_filter_alone(run_once, text, RUN_FILTER_RUNS)
    click = statistics.median(clicks)
    rest, peak = statistics.median(resting), max(peaks)
    changed_click, changed_peak = statistics.median(changed_clicks), max(changed_peaks)
    line = (f"| {size_name(size)} | {seconds([click])} | {seconds([alone])} | {click / alone:.2f}× "
            f"| {rest / 1e6:.0f} MB | {rest / size:.2f} N | {peak / 1e6:.0f} MB | {peak / size:.2f} N "
            f"| {seconds([changed_click])} | {changed_peak / 1e6:.0f} MB |")
    record = {"bytes": size, "runs": runs, "click": click, "clicks": clicks, "run_filter": alone,
              "run_filter_runs": RUN_FILTER_RUNS, "resting_bytes": rest, "peak_bytes": peak,
              "changed_click": changed_click, "changed_clicks": changed_clicks, "changed_peak_bytes": changed_peak}
    return line, record


def main():
    parser = argparse.ArgumentParser(description="The real program's fields in Xvfb, timed from outside.")
    parser.add_argument("posfilter", nargs="?", default="build/posfilter", help="the program to start")
    parser.add_argument("sizes", nargs="*", type=int, help="sizes in bytes for the table of the fields")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--run-once", help="posfilter_run_once, for the click's table")
    parser.add_argument("--quick", action="store_true", help="the click's table without 1 GB")
    parser.add_argument("--smoke", action="store_true", help="1 KB, one run: that it all works")
    options = parser.parse_intermixed_args()
    path = os.path.abspath(options.posfilter)
    json_path = os.path.abspath(options.json) if options.json else None
    run_once = os.path.abspath(options.run_once) if options.run_once else None
    smoke = options.smoke
    sizes = [1000] if smoke else options.sizes or [1000, 1000000, 10000000]
    runs, idle_seconds = (1, 1) if smoke else (RUNS, IDLE_SECONDS)
    click_sizes = [1000] if smoke else CLICK_SIZES[:2] if options.quick else CLICK_SIZES
    click_runs = 1 if smoke else CLICK_RUNS
    runtime = tempfile.mkdtemp(prefix="posfilter-real-x-runtime-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ.pop("QT_QPA_PLATFORM", None)
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    server, display = start_xvfb()
    os.environ["DISPLAY"] = display
    connection = XConnection(display)
    try:
        medians = "one run" if runs == 1 else f"medians of {runs} runs"
        print(f"posfilter in Xvfb, no window manager, {medians}, idle over {idle_seconds} s; "
              "'answers' is until the window answers an X ping again.\n")
        print("| text in Edit1 | typed digit + click: t1.txt written | answers | paste + click: t1.txt written "
              "| answers | idle CPU, caret blinking | resident memory | peak memory |")
        print("|---|---|---|---|---|---|---|---|", flush=True)
        records = []
        for size in sizes:
            line, record = measure(path, display, connection, size, runs, idle_seconds)
            print(line, flush=True)
            records.append(record)
        clicks = []
        if run_once is not None:
            print(f"\nThe second click after a paste, from the press until the window answers; medians of "
                  f"{click_runs} runs, RunFilter alone the median of {RUN_FILTER_RUNS}; N is the text's size.\n")
            print("| text in Edit1 | click | RunFilter alone | click ÷ RunFilter | resting VmRSS | resting/N "
                  "| peak VmHWM | peak/N | changed result: click | its peak |")
            print("|---|---|---|---|---|---|---|---|---|---|", flush=True)
            for size in click_sizes:
                line, record = measure_click(path, display, connection, run_once, size, click_runs)
                print(line, flush=True)
                clicks.append(record)
        if json_path is not None:
            with open(json_path, "w", encoding="utf-8") as file:
                json.dump({"rows": records, "clicks": clicks}, file, indent=1)
    finally:
        connection.close()
        server.terminate()
        server.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    main()
