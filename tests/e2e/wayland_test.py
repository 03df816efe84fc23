#!/usr/bin/python3
"""posfilter end to end as a native Wayland client.

Starts a headless Weston compositor with a runtime directory and socket of
its own, and the program on Qt's Wayland platform in a fresh directory.
Wayland lets no client inject input into another, so the test works the
window as a screen reader does, over AT-SPI: it sets the input field's text,
presses the button and reads the result field. What the compositor sees comes
from its protocol log and its screenshots, which the test leaves in
SCREENSHOT_DIR. Usage: wayland_test.py PATH_TO_POSFILTER SCREENSHOT_DIR APP_ID
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import desktop_session as session

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/posfilter"
SCREENSHOTS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "build/screenshots"
APP_ID = sys.argv[3] if len(sys.argv) > 3 else "org.posfilter.posfilter"


class WaylandWindowTest(unittest.TestCase):
    """One program for the whole class; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="posfilter-e2e-")
        cls.weston = session.Weston()
        try:
            cls.bus = session.AccessibilityBus(cls.weston.runtime)
            environment = cls.bus.environment(cls.weston.environment)
            environment["QT_QPA_PLATFORM"] = "wayland"
            cls.program = subprocess.Popen([PROGRAM], cwd=cls.workdir, env=environment)
            cls.app = session.wait_for("the program on the accessibility bus", lambda: cls.bus.application("posfilter"))
            cls.window = session.wait_for("the main window", lambda: session.find(cls.app, "filler", "Form1"))[0]
            session.wait_for("the window on the screen", lambda: cls.weston.protocol_requests(r"\.set_window_geometry"))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        program = getattr(cls, "program", None)
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        if getattr(cls, "bus", None) is not None:
            cls.bus.stop()
        cls.weston.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def field(self, name):
        return session.the_one(self.window, "text", name)

    def click_button1(self):
        session.press(session.the_one(self.window, "push button", "Button1"))

    def wait_for_result(self, expected):
        try:
            session.wait_for(f"the result {expected!r}", lambda: session.text_of(self.field("Positive numbers")) ==
                             expected)
        except AssertionError:
            self.assertEqual(session.text_of(self.field("Positive numbers")), expected)

    def file_bytes(self, name):
        with open(os.path.join(self.workdir, name), "rb") as file:
            return file.read()

    def settled_screenshot(self):
        """A screenshot once two in a row agree, so that no frame is half drawn."""
        previous = self.weston.screenshot()
        for _ in range(20):
            time.sleep(0.1)
            current = self.weston.screenshot()
            if current == previous:
                return current
            previous = current
        return current

    def failure_box(self):
        for role in ("alert", "dialog"):
            boxes = session.find(self.app, role)
            if boxes:
                return boxes[0]
        return None

    def expect_failure_box(self, message, screenshot=None):
        box = session.wait_for("the failure box", self.failure_box)
        self.assertEqual(box.name, "posfilter")
        self.assertIn(message, [label.name for label in session.find(box, "label")])
        buttons = session.find(box, "push button")
        self.assertEqual([button.name.replace("&", "") for button in buttons], ["OK"])
        # The compositor titles the box's own surface alike.
        self.assertIn('set_title("posfilter")', self.weston.protocol_requests(r"xdg_toplevel@\d+\.set_title")[-1])
        if screenshot:
            session.wait_for("the box on the screen", lambda: len(self.weston.protocol_requests(
                r"\.set_window_geometry")) > 1)
            shot = self.settled_screenshot()
            session.crop(shot, session.windows_bounds(shot), os.path.join(SCREENSHOTS, screenshot))
        session.press(buttons[0])
        session.wait_for("the failure box to close", lambda: self.failure_box() is None)

    # --- the tests -----------------------------------------------------------

    def test_1_the_window_is_a_native_surface_with_its_entry_and_its_outer_size(self):
        toplevel = self.weston.protocol_requests(r"xdg_toplevel@\d+\.set_(title|app_id)")
        self.assertIn('set_title("Form1")', " ".join(toplevel))
        self.assertIn(f'set_app_id("{APP_ID}")', " ".join(toplevel))
        # Qt draws the frame itself; the window's geometry, frame included, is
        # the stored outer size, and so is what is drawn on the screen.
        self.assertTrue(self.weston.protocol_requests(r"\.set_window_geometry")[-1].endswith(
            "set_window_geometry(0, 0, 331, 480)"))
        shot = self.settled_screenshot()
        bounds = session.windows_bounds(shot)
        self.assertEqual(bounds[2:], (331, 480))
        # Inside the frame, the controls keep their stored places.
        self.assertEqual([tuple(self.component_box(name)) for name in ("Numbers", "Positive numbers")],
                         [(32, 16, 121, 21), (32, 56, 121, 21)])

    def component_box(self, name):
        extents = self.field(name).queryComponent().getExtents(self.bus.pyatspi.WINDOW_COORDS)
        return extents.x, extents.y, extents.width, extents.height

    def test_2_the_click_filters_the_input_into_the_files_and_the_result(self):
        session.set_text(self.field("Numbers"), "3 -1 7")
        self.click_button1()
        self.wait_for_result("3,7")
        self.assertEqual(self.file_bytes("t1.txt"), b"3 -1 7 ")
        self.assertEqual(self.file_bytes("t2.txt"), b"3\r\n7\r\n")
        shot = self.settled_screenshot()
        session.crop(shot, session.windows_bounds(shot), os.path.join(SCREENSHOTS, "posfilter-wayland.png"))

    def test_3_a_bad_token_shows_a_box_and_keeps_the_result(self):
        session.set_text(self.field("Numbers"), "3 5-3 4")
        self.click_button1()
        self.expect_failure_box("'5-3' is not a valid integer value.", "posfilter-wayland-error.png")
        self.assertEqual(session.text_of(self.field("Positive numbers")), "3,7")
        self.assertEqual(self.file_bytes("t1.txt"), b"3 5-3 4 ")
        self.assertEqual(self.file_bytes("t2.txt"), b"3\r\n")

    def test_4_a_file_failure_is_shown_and_the_next_click_runs_normally(self):
        os.remove(os.path.join(self.workdir, "t2.txt"))
        os.mkdir(os.path.join(self.workdir, "t2.txt"))
        session.set_text(self.field("Numbers"), "12 -3 0 5")
        self.click_button1()
        self.expect_failure_box("File access denied.")
        self.assertEqual(session.text_of(self.field("Positive numbers")), "3,7")
        os.rmdir(os.path.join(self.workdir, "t2.txt"))
        self.click_button1()
        self.wait_for_result("12,5")
        self.assertEqual(self.file_bytes("t2.txt"), b"12\r\n5\r\n")
        self.assertIsNone(self.program.poll(), "the program should still run")


if __name__ == "__main__":
    os.environ.pop("QT_QPA_PLATFORM", None)
    unittest.main(argv=sys.argv[:1], verbosity=2)
