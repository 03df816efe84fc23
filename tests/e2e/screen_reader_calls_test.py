#!/usr/bin/python3
"""What a screen reader's calls over AT-SPI do to posfilter, in a real X server.

The program runs on Xvfb with a private session and accessibility bus; the
calls go through Qt's own adaptor, as a screen reader's do: a range of
offsets far outside the text, and changes far larger than any event should
carry, after which the field must still answer and a new client find it.
Usage: screen_reader_calls_test.py PATH_TO_POSFILTER
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from desktop_session import START_TIMEOUT, AccessibilityBus, application_of, find, press, run, the_one, wait_for
from x_server import start_xvfb

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/posfilter"
HERE = os.path.dirname(os.path.abspath(__file__))
INT_MIN = -2**31
INT_MAX = 2**31 - 1
MOST_ANNOUNCED = 32767  # kMostAnnounced in lineedit/widget/t_edit_accessible.h
# "Does not hang", not a speed goal: the measured time is printed. Qt's
# adaptor asks for every offset of the range, 2^31 calls, about 12 s on a
# fast machine; the ceiling leaves room for a slow or busy one.
CEILING = 120

# A screen reader's ear for the input field's text changes: prints
# "listening", then, once told on its standard input, every change heard as
# [type, position, length, length of the text carried].
LISTENER = """
import json, sys, warnings
import pyatspi
from gi.repository import GLib
warnings.simplefilter("ignore", DeprecationWarning)
heard = []

def on_change(event):
    if event.source is not None and event.source.name == "Numbers":
        heard.append([event.type, event.detail1, event.detail2, len(str(event.any_data))])

def on_input(channel, condition):
    pyatspi.Registry.stop()
    return False

pyatspi.Registry.registerEventListener(on_change, "object:text-changed")
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
print("listening", flush=True)
pyatspi.Registry.start()
print(json.dumps(heard), flush=True)
"""

# A client that comes after: finds the program by its process id and reads
# the input field's length, or prints what it found instead.
NEW_CLIENT = """
import sys, warnings
sys.path.insert(0, sys.argv[2])
warnings.simplefilter("ignore", DeprecationWarning)
import pyatspi
from desktop_session import application_of, find
app = application_of(pyatspi, int(sys.argv[1]))
fields = find(app, "text", "Numbers") if app is not None else []
print(fields[0].queryText().characterCount if len(fields) == 1 else f"found {len(fields)} fields, app {app}")
"""


class ScreenReaderCallsTest(unittest.TestCase):
    """One program for the whole class."""

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="posfilter-e2e-calls-")
        cls.xvfb, display = start_xvfb()
        os.environ["DISPLAY"] = display
        cls.bus = AccessibilityBus(cls.workdir)
        cls.pyatspi = cls.bus.pyatspi
        cls.program = subprocess.Popen([PROGRAM], cwd=cls.workdir, env=cls.bus.environment(os.environ))
        cls.app = wait_for("the program on the accessibility bus",
                           lambda: application_of(cls.pyatspi, cls.program.pid), timeout=START_TIMEOUT)
        cls.numbers = wait_for("the input field", lambda: the_one(cls.app, "text", "Numbers"), timeout=START_TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.terminate()
            cls.program.wait()
        cls.bus.stop()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        self.assertTrue(self.numbers.queryEditableText().setTextContents("12 -3"))

    def new_client_reads(self):
        found = subprocess.run([sys.executable, "-c", NEW_CLIENT, str(self.program.pid), HERE],
                               env=dict(os.environ, **self.bus.variables), capture_output=True, text=True,
                               timeout=START_TIMEOUT)
        return found.stdout.strip() or found.stderr.strip()

    def test_a_range_of_offsets_outside_the_text_ends(self):
        if os.environ.get("POSFILTER_SANITIZED"):
            self.skipTest("2^31 calls into the sanitized field take minutes")
        from gi.repository import Atspi  # with pyatspi
        text = self.numbers.queryText()
        # libatspi gives up on a reply after 800 ms, and on a new
        # application's after 15 s; the ceiling is the one to wait for.
        Atspi.set_timeout(CEILING * 1000, CEILING * 1000)
        self.addCleanup(Atspi.set_timeout, 800, 15000)
        ranges = [("before the text", INT_MIN, -2), ("after the text", 6, INT_MAX - 1)]
        for name, start, end in ranges:
            with self.subTest(name):
                began = time.monotonic()
                extents = text.getRangeExtents(start, end, self.pyatspi.DESKTOP_COORDS)
                took = time.monotonic() - began
                print(f"GetRangeExtents({start}, {end}) {took:.1f} s", file=sys.stderr)
                self.assertLess(took, CEILING)
                self.assertEqual(tuple(extents)[2:], (0, 0), "no character lies there")
                self.assertEqual(text.characterCount, len("12 -3"), "the field still answers")

    def test_a_change_of_any_size_keeps_the_field_on_the_bus(self):
        big = "1 " * 40_000_000  # 80 MB
        rows = [
            ("set", lambda editable: editable.setTextContents(big), len(big)),
            ("inserted at the start", lambda editable: editable.insertText(0, big, len(big)), 2 * len(big)),
            ("all deleted", lambda editable: editable.deleteText(0, 2 * len(big)), 0),
        ]
        listener = subprocess.Popen([sys.executable, "-c", LISTENER], env=dict(os.environ, **self.bus.variables),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(listener.stdout.readline().strip(), "listening")
            time.sleep(0.5)  # the program hears of the new listener over the bus
            for name, change, length in rows:
                with self.subTest(name):
                    self.assertTrue(change(self.numbers.queryEditableText()), name)
                    self.assertEqual(self.numbers.queryText().characterCount, length, "the field answers")
                    self.assertEqual(self.new_client_reads(), str(length), "a new client finds the field")
            heard, _ = listener.communicate("done\n", timeout=START_TIMEOUT)
        finally:
            if listener.poll() is None:
                listener.kill()
                listener.wait()
        changes = json.loads(heard)
        # Each change announced where it is, none carrying more than the bound.
        self.assertIn("object:text-changed:insert", [kind for kind, *_ in changes], changes)
        self.assertIn("object:text-changed:delete", [kind for kind, *_ in changes], changes)
        self.assertTrue(all(0 < length <= MOST_ANNOUNCED and carried == length
                            for _, _, length, carried in changes), changes)

    def test_an_insert_that_qt_pads_past_memory_is_a_box_not_an_abort(self):
        if os.environ.get("POSFILTER_SANITIZED"):
            self.skipTest("the sanitizers' runtime reserves more address space than any limit leaves")
        with open(f"/proc/{self.program.pid}/status") as status:
            mapped = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
        # Room for everything but the 4 GB that Qt's adaptor asks for when
        # it pads the inserted text to the length the call gives.
        run("prlimit", "--pid", str(self.program.pid), f"--as={mapped + 256 * 1024 * 1024}:")
        try:
            try:
                # Its answer waits for the box, longer than the client waits.
                self.numbers.queryEditableText().insertText(1, "7", INT_MAX)
            except Exception:  # noqa: BLE001 - any failure of the call itself is fine here
                pass
            labels = wait_for("the failure box", lambda: self.program.poll() is not None or [
                label.name for dialog in find(self.app, "alert") + find(self.app, "dialog")
                for label in find(dialog, "label")])
            self.assertIsNone(self.program.poll(), "the program should survive")
            self.assertIn("Out of memory.", labels)
            press(wait_for("the box's button", lambda: [
                button for dialog in find(self.app, "alert") + find(self.app, "dialog")
                for button in find(dialog, "push button")])[0])
            wait_for("the box to close", lambda: not find(self.app, "alert") + find(self.app, "dialog"))
        finally:
            if self.program.poll() is None:
                run("prlimit", "--pid", str(self.program.pid), "--as=unlimited:")
        self.assertIsNone(self.program.poll(), "the program should still run")
        self.assertEqual(self.numbers.queryText().getText(0, -1), "12 -3", "the field is as it was")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
