#!/usr/bin/python3
"""posfilter end to end in a real X server.

Starts Xvfb on a free display, a D-Bus session with the accessibility bus,
and the program in a fresh directory; types and clicks with xdotool as a
person would, and reads the window's texts over AT-SPI as a screen reader
does. Usage: real_window_test.py PATH_TO_POSFILTER SCREENSHOT_DIR
"""

import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

from desktop_session import (START_TIMEOUT, accessibility_bus_answers, application_of, descendants, find, press, run,
                             the_one, wait_for)
from x_server import start_xvfb

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/posfilter"
SCREENSHOTS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "build"
TIMEOUT = 20  # seconds for anything to appear


def start_session_bus():
    """A private D-Bus session; returns the daemon's pid."""
    pid = None
    for line in run("dbus-launch", "--sh-syntax").splitlines():
        name, _, value = line.partition("=")
        value = value.rstrip(";").strip("'")
        if name == "DBUS_SESSION_BUS_ADDRESS":
            os.environ[name] = value
        elif name == "DBUS_SESSION_BUS_PID":
            pid = int(value)
    return pid


def stop_session(a11y_bus, bus_pid, xvfb):
    """Stops what start_session_bus, the accessibility bus and start_xvfb started."""
    a11y_bus.terminate()
    a11y_bus.wait()
    if bus_pid:
        os.kill(bus_pid, 15)
    xvfb.terminate()
    xvfb.wait()


# Another program that holds "t2.txt" locked while told to, as a second copy
# of posfilter would during its run.
LOCKER = """
import fcntl, sys
held = None
for command in sys.stdin:
    if command.strip() == "lock":
        held = open("t2.txt", "a")
        fcntl.flock(held, fcntl.LOCK_EX)
        print("locked", flush=True)
    else:
        held.close()
        print("unlocked", flush=True)
"""


# A screen reader's ear: every text change of the input field for a few
# seconds, as (type, position, length, text); it prints "listening" first.
TEXT_CHANGE_LISTENER = """
import json, sys, warnings
import pyatspi
from gi.repository import GLib
warnings.simplefilter("ignore", DeprecationWarning)
events = []

def heard(event):
    if event.source is not None and event.source.name == "Numbers":
        events.append([event.type, event.detail1, event.detail2, str(event.any_data)[:20]])

pyatspi.Registry.registerEventListener(heard, "object:text-changed")
GLib.timeout_add(int(float(sys.argv[1]) * 1000), pyatspi.Registry.stop)
print("listening", flush=True)
pyatspi.Registry.start()
print(json.dumps(events))
"""


# A screen reader's ear for the caret and the selection of the input field
# for a few seconds, as (type, detail1); it prints "listening" first.
CARET_AND_SELECTION_LISTENER = """
import json, sys, warnings
import pyatspi
from gi.repository import GLib
warnings.simplefilter("ignore", DeprecationWarning)
events = []

def heard(event):
    if event.source is not None and event.source.name == "Numbers":
        events.append([event.type, event.detail1])

pyatspi.Registry.registerEventListener(heard, "object:text-caret-moved", "object:text-selection-changed")
GLib.timeout_add(int(float(sys.argv[1]) * 1000), pyatspi.Registry.stop)
print("listening", flush=True)
pyatspi.Registry.start()
print(json.dumps(events))
"""


def close_window(display, window):
    """Asks the window to close as a window manager would: WM_DELETE_WINDOW."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open the display")
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window)
    event.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    if not xlib.XSendEvent(connection, int(window), 0, 0, ctypes.byref(event)):
        raise RuntimeError("XSendEvent failed")
    xlib.XFlush(connection)
    xlib.XCloseDisplay(connection)


class RealWindowTest(unittest.TestCase):
    """One program for the whole class; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="posfilter-e2e-")
        cls.xvfb, cls.display = start_xvfb()
        os.environ["DISPLAY"] = cls.display
        cls.bus_pid = start_session_bus()
        cls.a11y_bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus", accessibility_bus_answers, START_TIMEOUT)
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        cls.program = subprocess.Popen([PROGRAM], cwd=cls.workdir)
        cls.window = wait_for("the main window", lambda: cls.visible_windows("^Form1$"), START_TIMEOUT)[0]

        import pyatspi  # connects to the buses set up above
        # pyatspi calls a deprecated accessor of its own library on every text read.
        warnings.simplefilter("ignore", DeprecationWarning)
        cls.pyatspi = pyatspi
        cls.app = wait_for("the program on the accessibility bus", cls.find_application, START_TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.kill()
            cls.program.wait()
        stop_session(cls.a11y_bus, cls.bus_pid, cls.xvfb)
        shutil.rmtree(cls.workdir, ignore_errors=True)

    # --- the person's side: X input and what can be seen --------------------

    @classmethod
    def visible_windows(cls, name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                               capture_output=True, text=True)
        return found.stdout.split()

    def click(self, x, y):
        """Clicks at a point of the main window's client area."""
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def click_edit1(self):
        self.click(32 + 60, 16 + 10)

    def click_edit2(self):
        self.click(32 + 60, 56 + 10)

    def click_button1(self):
        self.click(112 + 37, 104 + 12)

    def type(self, text):
        run("xdotool", "type", "--delay", "20", text)

    def keys(self, *keys):
        run("xdotool", "key", "--delay", "20", *keys)

    def screenshot(self, window, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        run("import", "-window", window, os.path.join(SCREENSHOTS, name))

    def file_bytes(self, name):
        with open(os.path.join(self.workdir, name), "rb") as file:
            return file.read()

    # --- the screen reader's side: AT-SPI ------------------------------------

    @classmethod
    def find_application(cls):
        desktop = cls.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            child = desktop.getChildAtIndex(index)
            if child is not None and child.name == "posfilter":
                return child
        return None

    def descendants(self, root=None):
        return descendants(root or self.app)

    def text_of(self, accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)

    def field_text(self, name):
        for accessible in self.descendants():
            if accessible.getRoleName() == "text" and accessible.name == name:
                return self.text_of(accessible)
        raise AssertionError(f"no field named {name!r}")

    def wait_for_field(self, name, expected):
        try:
            wait_for(f"{name} to read {expected!r}", lambda: self.field_text(name) == expected)
        except AssertionError:
            self.assertEqual(self.field_text(name), expected)

    def error_box(self):
        """The failure box as a screen reader sees it: title, texts, buttons."""
        boxes = self.visible_windows("^posfilter$")
        if not boxes:
            return None
        for accessible in self.descendants():
            if accessible.getRoleName() in ("alert", "dialog"):
                # A label's accessible name is its text, as a screen reader reads it.
                labels = [a.name for a in self.descendants(accessible) if a.getRoleName() == "label"]
                buttons = [a.name for a in self.descendants(accessible) if a.getRoleName() == "push button"]
                title = run("xdotool", "getwindowname", boxes[0]).strip()
                return {"window": boxes[0], "title": title, "labels": labels, "buttons": buttons}
        return None

    def expect_error_box(self, message):
        box = wait_for("the failure box", self.error_box)
        self.assertEqual(box["title"], "posfilter")
        self.assertIn(message, box["labels"])
        self.assertEqual([name.replace("&", "") for name in box["buttons"]], ["OK"])
        return box

    def dismiss_error_box(self):
        self.keys("Return")
        wait_for("the failure box to close", lambda: not self.visible_windows("^posfilter$"))

    # --- the tests -----------------------------------------------------------

    def test_1_window_opens_at_its_stored_place(self):
        geometry = run("xdotool", "getwindowgeometry", self.window)
        self.assertIn("Position: 192,125", geometry)
        self.assertIn("Geometry: 331x480", geometry)
        self.assertEqual(run("xdotool", "getwindowname", self.window).strip(), "Form1")
        self.screenshot(self.window, "posfilter-window.png")

    def test_2_typed_numbers_are_filtered_and_the_click_shows_the_positives(self):
        self.click_edit1()
        self.type("3 -1 7abc+.,")
        self.keys("Return", "Escape")
        self.wait_for_field("Numbers", "3 -1 7")
        self.assertFalse(os.path.exists(os.path.join(self.workdir, "t1.txt")), "Enter must not run the filter")
        self.click_button1()
        self.wait_for_field("Positive numbers", "3,7")
        self.assertEqual(self.file_bytes("t1.txt"), b"3 -1 7 ")
        self.assertEqual(self.file_bytes("t2.txt"), b"3\r\n7\r\n")
        self.screenshot(self.window, "posfilter-result.png")

    def test_3_typing_never_changes_the_result_field(self):
        self.click_edit2()
        self.type("9a-")
        self.keys("BackSpace", "ctrl+v")
        time.sleep(0.3)
        self.assertEqual(self.field_text("Positive numbers"), "3,7")

    def nofile_limit(self):
        soft, hard = run("prlimit", "--pid", str(self.program.pid), "--nofile", "--output", "SOFT,HARD",
                         "--noheadings", "--raw").split()
        return soft, hard

    def lowest_free_descriptor(self):
        used = {int(name) for name in os.listdir(f"/proc/{self.program.pid}/fd")}
        return next(fd for fd in range(len(used) + 1) if fd not in used)

    def descriptors_on_dev_null(self):
        folder = f"/proc/{self.program.pid}/fd"
        return sum(1 for name in os.listdir(folder) if os.readlink(os.path.join(folder, name)) == "/dev/null")

    def test_3b_out_of_descriptors_the_box_still_shows_and_goes(self):
        # The program's first box: the toolkit opens files for it then (the
        # icon theme's cache among them) and keeps some of them open.
        if os.environ.get("POSFILTER_SANITIZED"):
            self.skipTest("the sanitizers' runtime needs free descriptors of its own")
        result = self.field_text("Positive numbers")
        self.set_input("8 9")
        self.wait_for_field("Numbers", "8 9")
        held_back = self.descriptors_on_dev_null()
        soft, hard = self.nofile_limit()
        # Room for one more: the run's first file opens, its second does not.
        run("prlimit", "--pid", str(self.program.pid), f"--nofile={self.lowest_free_descriptor() + 1}:")
        try:
            self.click_button1()
            box = self.expect_error_box("Too many open files.")
            shot = os.path.join(SCREENSHOTS, "posfilter-error-descriptors.png")
            self.screenshot(box["window"], os.path.basename(shot))
            colours = int(run("identify", "-format", "%k", shot))
            self.assertGreater(colours, 2, "the box should be drawn, not blank")
            self.dismiss_error_box()
        finally:
            run("prlimit", "--pid", str(self.program.pid), f"--nofile={soft}:{hard}")
        self.assertIsNone(self.program.poll(), "the program should still run")
        self.assertEqual(self.file_bytes("t1.txt"), b"", "the second file should be the one that failed")
        self.assertEqual(self.field_text("Positive numbers"), result)
        self.assertEqual(self.descriptors_on_dev_null(), held_back, "the held-back descriptors are taken back")
        self.set_input("3 -1 7")
        self.click_button1()
        self.wait_for_field("Positive numbers", "3,7")
        self.assertEqual(self.file_bytes("t2.txt"), b"3\r\n7\r\n")

    def test_3c_far_below_the_descriptors_held_the_box_still_shows(self):
        # With the limit below what the program holds, even the released
        # reserve leaves no descriptor to open: the box must do without.
        if os.environ.get("POSFILTER_SANITIZED"):
            self.skipTest("the sanitizers' runtime needs free descriptors of its own")
        result = self.field_text("Positive numbers")
        self.set_input("8 9")
        self.wait_for_field("Numbers", "8 9")
        soft, hard = self.nofile_limit()
        held = len(os.listdir(f"/proc/{self.program.pid}/fd"))
        run("prlimit", "--pid", str(self.program.pid), "--nofile=5:")
        try:
            self.click_button1()
            box = self.expect_error_box("Too many open files.")
            shot = os.path.join(SCREENSHOTS, "posfilter-error-descriptor-limit.png")
            self.screenshot(box["window"], os.path.basename(shot))
            self.assertGreater(int(run("identify", "-format", "%k", shot)), 2, "the box should be drawn, not blank")
            self.dismiss_error_box()  # it answers the key: it waits for nothing
            self.assertEqual(self.field_text("Positive numbers"), result)
        finally:
            run("prlimit", "--pid", str(self.program.pid), f"--nofile={soft}:{hard}")
        self.assertGreater(held, 5, "the limit should be below what the program holds")
        self.assertIsNone(self.program.poll(), "the program should still run")
        self.set_input("3 -1 7")
        self.click_button1()
        self.wait_for_field("Positive numbers", "3,7")

    def test_4_a_bad_token_shows_a_box_and_keeps_the_result(self):
        self.click_edit1()
        self.keys("End", "shift+Home")
        self.type("3 5-3 4")
        self.wait_for_field("Numbers", "3 5-3 4")
        self.click_button1()
        box = self.expect_error_box("'5-3' is not a valid integer value.")
        self.screenshot(box["window"], "posfilter-error.png")
        # A screen reader's Press behind the box is refused, as a mouse
        # click there is: no second run starts on the new text.
        self.set_input("9")
        press(self.the_button())
        time.sleep(0.5)  # a press let through clicks after 100 ms
        self.dismiss_error_box()
        time.sleep(0.3)
        self.assertEqual(self.field_text("Positive numbers"), "3,7")
        self.assertEqual(self.file_bytes("t1.txt"), b"3 5-3 4 ")
        self.assertEqual(self.file_bytes("t2.txt"), b"3\r\n")
        self.assertFalse(self.visible_windows("^posfilter$"), "no second box")

    def the_button(self):
        return the_one(self.app, "push button", "Button1")

    def window_bounds(self, window):
        info = run("xwininfo", "-id", window)
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[name]) for name in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def test_4b_a_ten_megabyte_bad_token_gives_a_box_that_fits_the_screen(self):
        token = "1" * 10_000_000 + "x"
        self.set_input(token)
        wait_for("the long text", lambda: self.edit1_text_interface().characterCount == len(token))
        started = time.monotonic()
        self.click_button1()
        shown = ("'" + "1" * 24 + "\u2026[9,999,953 characters left out]\u2026" + "1" * 23 +
                 "x' is not a valid integer value.")
        box = self.expect_error_box(shown)
        print(f"\n  10 MB bad token: box after {time.monotonic() - started:.2f} s", file=sys.stderr)
        x, y, width, height = self.window_bounds(box["window"])
        screen = run("xdpyinfo").split("dimensions:")[1].split()[0]
        screen_width, screen_height = (int(part) for part in screen.split("x"))
        self.assertTrue(0 <= x and 0 <= y and x + width <= screen_width and y + height <= screen_height,
                        f"the box at {x},{y} {width}x{height} should fit the screen {screen}")
        self.screenshot(box["window"], "posfilter-error-long-token.png")
        started = time.monotonic()
        self.dismiss_error_box()
        print(f"  closed after {time.monotonic() - started:.2f} s", file=sys.stderr)
        self.assertEqual(self.field_text("Positive numbers"), "3,7")
        self.assertEqual(os.path.getsize(os.path.join(self.workdir, "t1.txt")), len(token) + 1)

    def test_5_the_next_click_runs_normally(self):
        self.click_edit1()
        self.keys("End", "shift+Home", "BackSpace")
        self.type("12 -3 0 5")
        self.click_button1()
        self.wait_for_field("Positive numbers", "12,5")
        self.assertEqual(self.file_bytes("t2.txt"), b"12\r\n5\r\n")

    def edit1_text_interface(self):
        for accessible in self.descendants():
            if accessible.getRoleName() == "text" and accessible.name == "Numbers":
                return accessible.queryText()
        raise AssertionError("no input field")

    def test_5a_a_screen_reader_reads_the_caret_words_and_characters(self):
        text = self.edit1_text_interface()
        self.assertEqual(text.characterCount, len("12 -3 0 5"))
        self.assertEqual(text.caretOffset, len("12 -3 0 5"))
        self.assertEqual(text.getTextAtOffset(1, self.pyatspi.TEXT_BOUNDARY_WORD_START)[0].strip(), "12")
        x, y, width, height = text.getCharacterExtents(0, self.pyatspi.DESKTOP_COORDS)
        self.assertGreater(width, 0, "a character in view has extents")
        self.assertEqual(text.getOffsetAtPoint(x + 1, y + height // 2, self.pyatspi.DESKTOP_COORDS), 0)
        text.setSelection(0, 0, 2)
        self.assertEqual(tuple(text.getSelection(0)), (0, 2))

    def test_5b_the_primary_selection_holds_the_selected_text_and_a_middle_click_pastes_it(self):
        self.click_edit1()
        self.keys("End", "shift+Home")
        primary = wait_for("the primary selection", lambda: subprocess.run(
            ["xclip", "-o", "-selection", "primary"], capture_output=True, text=True, timeout=5).stdout)
        self.assertEqual(primary, "12 -3 0 5")
        self.keys("End")
        run("xdotool", "mousemove", "--window", self.window, str(32 + 110), str(16 + 10), "click", "2")
        self.wait_for_field("Numbers", "12 -3 0 512 -3 0 5")
        self.keys("End", "shift+Home", "BackSpace")
        self.type("12 -3 0 5")
        self.wait_for_field("Numbers", "12 -3 0 5")

    def test_5c_a_screen_reader_is_told_only_what_changed(self):
        long_text = "1 " * 50000
        self.set_input(long_text)
        self.wait_for_field("Numbers", long_text)
        listener = subprocess.Popen(["/usr/bin/python3", "-c", TEXT_CHANGE_LISTENER, "4"],
                                    stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(listener.stdout.readline().strip(), "listening")
            time.sleep(0.5)  # the program hears of the new listener over the bus
            self.click_edit1()
            self.keys("End")
            self.type("5")
            self.keys("BackSpace")
            events = json.loads(listener.stdout.read())
        finally:
            listener.wait(timeout=TIMEOUT)
            listener.stdout.close()
        # Typing at the end of 100,000 characters sends that one character,
        # and so does taking it back: never the whole text.
        self.assertIn(["object:text-changed:insert", len(long_text), 1, "5"], events)
        self.assertIn(["object:text-changed:delete", len(long_text), 1, "5"], events)
        self.assertTrue(all(length <= 1 for _, _, length, _ in events), events)
        self.set_input("12 -3 0 5")

    def test_5d_a_nul_reaches_a_screen_reader_as_its_symbol(self):
        # Pasted through the clipboard, the one way a NUL gets into a field.
        clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-loops", "1"],
                                     stdin=subprocess.PIPE)
        clipboard.stdin.write(b"4\x005")
        clipboard.stdin.close()
        self.click_edit1()
        self.keys("End")
        listener = subprocess.Popen(["/usr/bin/python3", "-c", TEXT_CHANGE_LISTENER, "3"],
                                    stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(listener.stdout.readline().strip(), "listening")
            time.sleep(0.5)  # the program hears of the new listener over the bus
            self.keys("shift+Insert")
            events = json.loads(listener.stdout.read())
        finally:
            listener.wait(timeout=TIMEOUT)
            listener.stdout.close()
            clipboard.wait(timeout=TIMEOUT)
        self.assertIn(["object:text-changed:insert", len("12 -3 0 5"), 3, "4\u24005"], events)
        self.wait_for_field("Numbers", "12 -3 0 54\u24005")
        text = self.edit1_text_interface()
        self.assertEqual(text.characterCount, len("12 -3 0 54\u24005"))
        self.assertEqual(text.getTextAtOffset(10, self.pyatspi.TEXT_BOUNDARY_CHAR)[0], "\u2400")
        self.keys("BackSpace", "BackSpace", "BackSpace")
        self.wait_for_field("Numbers", "12 -3 0 5")

    def test_5e_a_screen_reader_hears_the_caret_move_and_the_selection_change(self):
        self.click_edit1()
        self.keys("End")
        listener = subprocess.Popen(["/usr/bin/python3", "-c", CARET_AND_SELECTION_LISTENER, "3"],
                                    stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(listener.stdout.readline().strip(), "listening")
            time.sleep(0.5)  # the program hears of the new listener over the bus
            self.keys("Left", "shift+Home", "Right")
            events = json.loads(listener.stdout.read())
        finally:
            listener.wait(timeout=TIMEOUT)
            listener.stdout.close()
        # Left moves the caret; Shift+Home selects, its event carrying the
        # caret; Right gives the selection up, the caret at its end.
        moves = [where for kind, where in events if kind == "object:text-caret-moved"]
        selections = [kind for kind, _ in events if kind == "object:text-selection-changed"]
        self.assertEqual(moves[:1], [len("12 -3 0 5") - 1], events)
        self.assertEqual(moves[-1:], [len("12 -3 0 5") - 1], events)
        self.assertGreaterEqual(len(selections), 2, events)

    def test_6_a_file_failure_is_shown_too(self):
        os.mkdir(os.path.join(self.workdir, "t2.txt.dir"))
        os.remove(os.path.join(self.workdir, "t2.txt"))
        os.rename(os.path.join(self.workdir, "t2.txt.dir"), os.path.join(self.workdir, "t2.txt"))
        self.click_button1()
        self.expect_error_box("File access denied.")
        self.dismiss_error_box()
        os.rmdir(os.path.join(self.workdir, "t2.txt"))
        self.assertEqual(self.field_text("Positive numbers"), "12,5")

    def set_input(self, text):
        """Puts text into the input field as a paste would: the screen reader's way."""
        for accessible in self.descendants():
            if accessible.getRoleName() == "text" and accessible.name == "Numbers":
                accessible.queryEditableText().setTextContents(text)
                return
        raise AssertionError("no input field")

    def descriptors_and_memory(self):
        pid = self.program.pid
        descriptors = len(os.listdir(f"/proc/{pid}/fd"))
        with open(f"/proc/{pid}/status") as status:
            resident = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
        return descriptors, resident * 1024

    def test_7_a_long_session_holds_no_more_than_it_did(self):
        locker = subprocess.Popen(
            ["/usr/bin/python3", "-c", LOCKER], cwd=self.workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        rounds = [
            ("1 -2 3 $1F", "1,3,$1F", None, False),
            ("4 x 5", "1,3,$1F", "'x' is not a valid integer value.", False),
            ("6 7", "1,3,$1F", "I/O error 32.", True),  # "t2.txt" held by another program
        ]
        after_first = None
        after_warm_up = None
        try:
            for click in range(200):
                text, result, box, locked = rounds[click % len(rounds)]
                if locked:
                    locker.stdin.write("lock\n")
                    locker.stdin.flush()
                    self.assertEqual(locker.stdout.readline().strip(), "locked")
                self.set_input(text)
                self.click_button1()
                if box:
                    self.expect_error_box(box)
                    self.dismiss_error_box()
                self.wait_for_field("Positive numbers", result)
                if locked:
                    locker.stdin.write("unlock\n")
                    locker.stdin.flush()
                    self.assertEqual(locker.stdout.readline().strip(), "unlocked")
                if click == 0:
                    after_first = self.descriptors_and_memory()
                if click == 2 * len(rounds) - 1:
                    after_warm_up = self.descriptors_and_memory()
        finally:
            locker.stdin.close()
            locker.wait()
            locker.stdout.close()
        descriptors, resident = self.descriptors_and_memory()
        print(f"\n  descriptors: {after_first[0]} after the first click, {descriptors} after 200;"
              f" resident memory: {after_warm_up[1] // 1024} KiB after {2 * len(rounds)} clicks,"
              f" {resident // 1024} KiB after 200", file=sys.stderr)
        self.assertLessEqual(descriptors, after_first[0])
        if os.environ.get("POSFILTER_SANITIZED"):
            # AddressSanitizer holds freed memory back in quarantine, so
            # resident memory tells nothing there; its leak check does.
            return
        # The first rounds fill the toolkit's caches (fonts, the box's
        # widgets); after them, 200 clicks may not add more than noise.
        self.assertLess(resident - after_warm_up[1], 4 * 1024 * 1024,
                        f"resident memory grew from {after_warm_up[1]} to {resident} bytes")

    def test_7c_the_title_is_the_name_as_the_file_system_holds_it(self):
        # A copy of the program in a folder whose name is not UTF-8, under a
        # name that holds Qt's window-modified placeholder.
        root = tempfile.mkdtemp(prefix="posfilter-e2e-title-")
        try:
            folder = os.path.join(os.fsencode(root), b"\xc9t\xe9")
            os.mkdir(folder)
            copy = os.path.join(folder, b"Pos[*]Filter.EXE")
            shutil.copy(PROGRAM, copy)
            os.mkdir(os.path.join(folder, b"t1.txt"))  # so that a click fails at once
            program = subprocess.Popen([copy], cwd=folder)
            try:
                window = wait_for("the copy's window", lambda: subprocess.run(
                    ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid), "--name", "^Form1$"],
                    capture_output=True, text=True).stdout.split())[0]
                # Off the main window, which stands at the same stored place.
                run("xdotool", "windowmove", "--sync", window, "600", "200")
                run("xdotool", "mousemove", "--window", window, str(112 + 37), str(104 + 12), "click", "1")
                box = wait_for("the copy's failure box", lambda: self.visible_windows(r"^Pos\[\*\]filter$"))[0]
                self.assertEqual(run("xdotool", "getwindowname", box).strip(), "Pos[*]filter")
                self.keys("Return")
                wait_for("the copy's box to close", lambda: not self.visible_windows(r"^Pos\[\*\]filter$"))
            finally:
                program.terminate()
                program.wait()
        finally:
            shutil.rmtree(root, ignore_errors=True)

    def test_7d_out_of_memory_is_a_box_and_the_program_goes_on(self):
        # A copy of its own, so that this box is its first: the one that
        # needs the most.
        if os.environ.get("POSFILTER_SANITIZED"):
            self.skipTest("the sanitizers' runtime reserves more address space than any limit leaves")
        folder = tempfile.mkdtemp(prefix="posfilter-e2e-memory-")
        program = subprocess.Popen([PROGRAM], cwd=folder, stderr=subprocess.PIPE, text=True)
        try:
            def own_windows(name):
                return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid),
                                       "--name", name], capture_output=True, text=True).stdout.split()

            window = wait_for("the copy's window", lambda: own_windows("^Form1$"))[0]
            run("xdotool", "windowmove", "--sync", window, "600", "200")
            app = wait_for("the copy on the accessibility bus", lambda: application_of(self.pyatspi, program.pid))
            numbers = the_one(app, "text", "Numbers")
            text = "1 " * 2_000_000
            numbers.queryEditableText().setTextContents(text)
            wait_for("the copy's text", lambda: numbers.queryText().characterCount == len(text))
            with open(f"/proc/{program.pid}/status") as status:
                mapped = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
            # Half a megabyte to spare: the click's copy of the text cannot
            # be made, and the box needs more than is left.
            run("prlimit", "--pid", str(program.pid), f"--as={mapped + 512 * 1024}:")
            try:
                run("xdotool", "mousemove", "--window", window, str(112 + 37), str(104 + 12), "click", "1")
                box = wait_for("the copy's failure box", lambda: program.poll() is not None or own_windows(
                    "^posfilter$"))
                self.assertIsNone(program.poll(), "the program should survive")
                labels = wait_for("the box's text", lambda: [
                    label.name for dialog in find(app, "alert") + find(app, "dialog")
                    for label in find(dialog, "label")])
                self.assertIn("Out of memory.", labels)
                self.screenshot(box[0], "posfilter-error-memory.png")
                self.keys("Return")
                wait_for("the copy's box to close", lambda: not own_windows("^posfilter$"))
            finally:
                if program.poll() is None:
                    run("prlimit", "--pid", str(program.pid), "--as=unlimited:")
            self.assertIsNone(program.poll(), "the program should still run")
            self.assertEqual(self.text_of(the_one(app, "text", "Positive numbers")), "")
            numbers.queryEditableText().setTextContents("3 -1 7")
            run("xdotool", "mousemove", "--window", window, str(112 + 37), str(104 + 12), "click", "1")
            wait_for("the copy's result", lambda: self.text_of(the_one(app, "text", "Positive numbers")) == "3,7")
        finally:
            if program.poll() is None:
                program.terminate()
            _, errors = program.communicate(timeout=TIMEOUT)
            if errors:
                print(errors, file=sys.stderr)
            shutil.rmtree(folder, ignore_errors=True)

    def test_8_closing_the_window_ends_the_program(self):
        close_window(self.display, self.window)
        self.assertEqual(self.program.wait(timeout=TIMEOUT), 0)


class FramedWindowTest(unittest.TestCase):
    """Under a window manager the stored bounds are the outer frame's."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="posfilter-e2e-")
        self.xvfb, self.display = start_xvfb()
        environment = dict(os.environ, DISPLAY=self.display)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: subprocess.run(
            ["xprop", "-root", "-display", self.display, "_NET_SUPPORTING_WM_CHECK"],
            capture_output=True, text=True).stdout.find("window id") >= 0)
        self.program = subprocess.Popen([PROGRAM], cwd=self.workdir, env=environment)
        self.window = wait_for("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Form1$"],
            capture_output=True, text=True, env=environment).stdout.split())[0]

    def tearDown(self):
        for process in (self.program, self.manager, self.xvfb):
            process.terminate()
            process.wait()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def frame_extents(self):
        found = subprocess.run(["xprop", "-display", self.display, "-id", self.window, "_NET_FRAME_EXTENTS"],
                               capture_output=True, text=True).stdout
        if "=" not in found:
            return None
        return [int(part) for part in found.split("=")[1].split(",")]

    def client_bounds(self):
        info = run("xwininfo", "-display", self.display, "-id", self.window)
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[name]) for name in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def test_outer_frame_is_at_the_stored_place_and_size(self):
        left, right, top, bottom = wait_for("the frame", self.frame_extents)
        self.assertGreater(left + right + top + bottom, 0, "the window manager should draw a frame")
        expected = (192 + left, 125 + top, 331 - left - right, 480 - top - bottom)
        try:
            wait_for("the window to fit its frame", lambda: self.client_bounds() == expected)
        except AssertionError:
            self.assertEqual(self.client_bounds(), expected)


def ink_box(image, region):
    """The box (width, height, x, y) of the dark pixels of region (x, y,
    width, height) of an image file, relative to region."""
    x, y, width, height = region
    found = run("convert", image, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "gray",
                "-threshold", "50%", "-negate", "-format", "%@", "info:")
    return tuple(int(part) for part in found.replace("+", "x").split("x"))


def scaled(value, scale):
    """A logical length in device pixels, rounded as Qt rounds: half away from zero."""
    return int(value * scale + 0.5)


def pixel(image, x, y):
    return run("convert", image, "-format", f"%[hex:p{{{x},{y}}}]", "info:").strip()[:6]


# Run in a process of its own: pyatspi stays with the first bus that it met,
# and each test class has a bus of its own.
EXTENTS_PROBE = """
import json, sys, time, warnings
import pyatspi
warnings.simplefilter("ignore", DeprecationWarning)

def box(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return [extents.x, extents.y, extents.width, extents.height]

def children(accessible):
    return [child for child in map(accessible.getChildAtIndex, range(accessible.childCount)) if child is not None]

deadline = time.monotonic() + 20
windows = []
while not windows:
    if time.monotonic() > deadline:
        raise SystemExit("no posfilter window on the accessibility bus; applications: " +
                         repr([app.name for app in children(pyatspi.Registry.getDesktop(0))]))
    time.sleep(0.1)
    windows = [window for app in children(pyatspi.Registry.getDesktop(0)) if app.name == "posfilter"
               for window in children(app) if window.childCount]
window = windows[0]
left, top, width, height = box(window)
found = {window.name: [left, top, width, height]}
for child in children(window):
    x, y, w, h = box(child)
    found[child.name] = [x - left, y - top, w, h]
# Given a text, puts it into the result field, which shows no caret.
if len(sys.argv) > 1:
    [child for child in children(window) if child.name == "Positive numbers"][0].queryEditableText() \
        .setTextContents(sys.argv[1])
print(json.dumps(found))
"""


class ScaledWindowTest(unittest.TestCase):
    """At a scale factor the stored layout holds in logical pixels and is
    drawn at the device's: the window, the controls, the font, all sharp."""

    LOGICAL = {"Form1": (192, 125, 331, 480), "Numbers": (32, 16, 121, 21), "Positive numbers": (32, 56, 121, 21),
               "Button1": (112, 104, 75, 25)}
    FIELD_TEXT = "12,5,$1F"  # drawn by our own line edit

    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = start_xvfb("2048x1536x24")
        # A runtime directory of its own, so that the accessibility bus of
        # an earlier class, should it linger, is not met here.
        cls.runtime = tempfile.mkdtemp(prefix="posfilter-e2e-runtime-")
        cls.environment = dict(os.environ, DISPLAY=cls.display, XDG_RUNTIME_DIR=cls.runtime)
        cls.bus_pid = start_session_bus()
        cls.environment.update(DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"],
                               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        cls.a11y_bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        env=cls.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus", lambda: accessibility_bus_answers(cls.environment), START_TIMEOUT)
        cls.scratch = tempfile.mkdtemp(prefix="posfilter-e2e-")
        # The caption's and the result field's ink at scale 1, which the
        # other scales must enlarge.
        unscaled = cls.shoot(1, lambda window: cls.probe_extents(cls.FIELD_TEXT))
        cls.unscaled_caption = cls.caption_ink(unscaled)
        cls.unscaled_field_text = cls.field_text_ink(unscaled)

    @classmethod
    def tearDownClass(cls):
        stop_session(cls.a11y_bus, cls.bus_pid, cls.xvfb)
        shutil.rmtree(cls.scratch, ignore_errors=True)
        shutil.rmtree(cls.runtime, ignore_errors=True)

    @classmethod
    def shoot(cls, scale, probe=None):
        """Starts the program at a scale factor, runs probe(window) and
        returns the path of a screenshot of the window."""
        environment = dict(cls.environment, QT_SCALE_FACTOR=str(scale))
        program = subprocess.Popen([PROGRAM], cwd=cls.scratch, env=environment)
        try:
            window = wait_for("the main window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Form1$"], capture_output=True, text=True,
                env=environment).stdout.split())[0]
            if probe:
                probe(window)
            # Let it draw once more than it needs to be mapped.
            time.sleep(0.3)
            path = os.path.join(SCREENSHOTS, f"posfilter-scale-{scale}.png")
            os.makedirs(SCREENSHOTS, exist_ok=True)
            run("import", "-display", cls.display, "-window", window, path)
            return path
        finally:
            program.terminate()
            program.wait()

    @classmethod
    def ink_inside(cls, control, image, scale, inset):
        """The ink of a control's face, inside its frame."""
        x, y, width, height = (scaled(v, scale) for v in cls.LOGICAL[control])
        inset = scaled(inset, scale)
        return ink_box(image, (x + inset, y + inset, width - 2 * inset, height - 2 * inset))

    @classmethod
    def caption_ink(cls, image, scale=1):
        """Button1's caption, found inside the button's face."""
        return cls.ink_inside("Button1", image, scale, 4)

    @classmethod
    def field_text_ink(cls, image, scale=1):
        """The result field's text, found inside its frame."""
        return cls.ink_inside("Positive numbers", image, scale, 3)

    @classmethod
    def probe_extents(cls, text=None):
        """The window's bounds and its controls' within it, as AT-SPI gives
        them; with a text, also puts it into the result field."""
        found = subprocess.run(["/usr/bin/python3", "-c", EXTENTS_PROBE, *([text] if text else [])],
                               capture_output=True, text=True, env=cls.environment, timeout=2 * TIMEOUT)
        if found.returncode != 0:
            raise AssertionError("the accessibility probe failed:\n" + found.stderr)
        return {name: tuple(box) for name, box in json.loads(found.stdout).items()}

    def test_the_layout_holds_in_logical_pixels_at_each_scale(self):
        for scale in (1.5, 2):
            with self.subTest(scale=scale):
                seen = {}

                def probe(window):
                    geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True,
                                              text=True, check=True, env=self.environment).stdout
                    seen["device"] = geometry
                    seen["logical"] = self.probe_extents(self.FIELD_TEXT)

                image = self.shoot(scale, probe)
                # The window system sees the layout in device pixels...
                x, y, width, height = (scaled(v, scale) for v in self.LOGICAL["Form1"])
                self.assertIn(f"Position: {x},{y}", seen["device"])
                self.assertIn(f"Geometry: {width}x{height}", seen["device"])
                # ...a screen reader in logical ones, the stored layout's.
                self.assertEqual(seen["logical"], self.LOGICAL)
                # The font keeps its logical size: the caption's ink grows
                # with the scale.
                ink = self.caption_ink(image, scale)
                field_ink = self.field_text_ink(image, scale)
                for measure, unscaled, grown in zip(("width", "height"), self.unscaled_caption[:2], ink[:2]):
                    self.assertAlmostEqual(grown / unscaled, scale, delta=0.15 * scale, msg="caption " + measure)
                for measure, unscaled, grown in zip(("width", "height"), self.unscaled_field_text[:2], field_ink[:2]):
                    self.assertAlmostEqual(grown / unscaled, scale, delta=0.15 * scale, msg="field text " + measure)
                # Frames are drawn at the device's pixels: Edit1's frame
                # starts on its scaled edge, with no blur outside it.
                left, top = scaled(32, scale), scaled(16 + 10, scale)
                self.assertEqual(pixel(image, left - 1, top), pixel(image, left - 3, top), "face outside the frame")
                self.assertNotEqual(pixel(image, left, top), pixel(image, left - 1, top), "frame on its edge")
                if scale == 2:
                    self.assert_not_pixel_doubled(image, ink, "Button1", 4)
                    self.assert_not_pixel_doubled(image, field_ink, "Positive numbers", 3)

    def assert_not_pixel_doubled(self, image, ink, control, inset):
        """Text drawn at scale 1 and doubled would repeat every pixel in 2x2
        blocks; text drawn for the device does not."""
        width, height, x, y = ink
        bx, by, _, _ = (scaled(v, 2) for v in self.LOGICAL[control])
        left, top = bx + scaled(inset, 2) + x, by + scaled(inset, 2) + y
        left, top = left - left % 2, top - top % 2
        differing = float(run(
            "convert", image, "-crop", f"{width + 2}x{height + 2}+{left}+{top}", "+repage", "-colorspace", "gray",
            "(", "+clone", "-sample", "50%", "-sample", "200%", ")", "-compose", "difference", "-composite",
            "-threshold", "3%", "-format", "%[fx:mean]", "info:"))
        self.assertGreater(differing, 0.1, f"the text of {control} looks like a bitmap scaled up")


class WindowIconTest(unittest.TestCase):
    """The window carries the program's own icon, at every size it ships."""

    def test_the_window_icon_is_the_programs_own(self):
        xvfb, display = start_xvfb()
        environment = dict(os.environ, DISPLAY=display)
        workdir = tempfile.mkdtemp(prefix="posfilter-e2e-")
        program = subprocess.Popen([PROGRAM], cwd=workdir, env=environment)
        try:
            window = wait_for("the main window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Form1$"], capture_output=True, text=True,
                env=environment).stdout.split())[0]
            # As plain numbers: width, height, then ARGB pixels, per size.
            found = run("xprop", "-display", display, "-len", "4000000", "-notype", "-id", window, "-f", "_NET_WM_ICON",
                        "32c",
                        "_NET_WM_ICON")
            values = [int(value) for value in found.split("=", 1)[1].split(",")]
        finally:
            program.terminate()
            program.wait()
            xvfb.terminate()
            xvfb.wait()
            shutil.rmtree(workdir, ignore_errors=True)
        icons = {}
        while values:
            width, height = values[0], values[1]
            icons[width] = values[2:2 + width * height]
            self.assertEqual(width, height)
            values = values[2 + width * height:]
        self.assertEqual(sorted(icons), [16, 24, 32, 48, 64, 128, 256])
        # Pixel for pixel the shipped 48x48 PNG: the same alpha everywhere,
        # the same colour where it is opaque (the window system's copy has
        # been through premultiplied alpha, which rounds the faint edges).
        png = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/icons/posfilter-48.png")
        rgba = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
        expected = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]
        self.assertEqual([argb >> 24 for argb in icons[48]], [argb >> 24 for argb in expected])
        self.assertEqual([argb for argb in icons[48] if argb >> 24 == 255],
                         [argb for argb in expected if argb >> 24 == 255])


if __name__ == "__main__":
    # A runtime directory of this run's own: the accessibility bus puts its
    # socket there, and the program wants one.
    runtime = tempfile.mkdtemp(prefix="posfilter-e2e-runtime-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ.pop("QT_QPA_PLATFORM", None)
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
