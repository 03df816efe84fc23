#!/usr/bin/python3
"""Long pastes of every kind of script into the real window, in a real X server.

Right-to-left letters past the length that a line is laid out whole,
Arabic-Indic digits, a letter with thousands of combining marks, zero-width
spaces, runs of flags: each is pasted into either field from the clipboard
with Shift+Insert, then the caret keys and a click run over it, as a person
would. The program must live through every one, and the text must have
arrived whole: a click on Button1 writes it to "t1.txt".
Usage: pasted_scripts_test.py PATH_TO_POSFILTER SCREENSHOT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from desktop_session import START_TIMEOUT, run, wait_for
from x_server import start_xvfb

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/posfilter"
SCREENSHOTS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "build"

# The texts that each once ended the program after a paste and a caret key.
PASTES = [
    ("hebrew-4097", "\u05d0" * 4097),
    ("arabic-4097", "\u0628" * 4097),
    ("arabic-indic-digits", "\u0663" * 70_000),
    ("combining-marks", "1" + "\u0301" * 5_000),
    ("zero-width-spaces", "\u200b" * 70_000),
    ("flags", "\U0001F1E9\U0001F1EA" * 400),
    ("zwj-chains", "\U0001F468\u200d\U0001F469\u200d\U0001F467" * 300),
    ("hebrew-words", "\u05d0\u05d1\u05d2 " * 25_000),
]

EDIT1 = (32 + 60, 16 + 10)
EDIT2 = (32 + 60, 56 + 10)
BUTTON1 = (112 + 37, 104 + 12)


class PastedScriptsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="posfilter-scripts-")
        cls.xvfb, cls.display = start_xvfb()
        os.environ["DISPLAY"] = cls.display
        cls.program = subprocess.Popen([PROGRAM], cwd=cls.workdir)
        cls.window = wait_for("the main window", lambda: cls.visible_windows("^Form1$"), START_TIMEOUT)[0]

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.kill()
            cls.program.wait()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    @classmethod
    def visible_windows(cls, name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
        return found.stdout.split()

    def click(self, point):
        run("xdotool", "mousemove", "--window", self.window, str(point[0]), str(point[1]), "click", "1")

    def keys(self, *keys):
        run("xdotool", "key", "--delay", "20", *keys)

    def copy_to_clipboard(self, text):
        # xclip stays in the background as the clipboard's owner until the
        # program has taken the text.
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "1"], stdin=subprocess.PIPE)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        return owner

    def alive(self):
        self.assertIsNone(self.program.poll(), "the program ended")

    def paste_and_move(self, field, text):
        self.click(field)
        self.keys("End", "shift+Home")  # the next paste replaces the whole text
        owner = self.copy_to_clipboard(text)
        self.keys("shift+Insert")
        owner.wait(timeout=20)
        for key in ["Home", "End", "Right", "Left", "Home", "Right", "Right", "End", "shift+Left", "ctrl+Left"]:
            self.keys(key)
            self.alive()
        self.click(field)
        self.click((field[0] + 50, field[1]))
        self.alive()

    def test_every_paste_is_lived_through_and_arrives_whole(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        for name, text in PASTES:
            with self.subTest(name):
                self.paste_and_move(EDIT2, text)
                self.paste_and_move(EDIT1, text)
                run("import", "-window", self.window, os.path.join(SCREENSHOTS, f"pasted-{name}.png"))
                t1 = os.path.join(self.workdir, "t1.txt")
                if os.path.exists(t1):
                    os.remove(t1)
                self.click(BUTTON1)
                # Not an integer: the box comes, and the input went through
                # "t1.txt" whole, as UTF-8 with its space.
                box = wait_for("the failure box", lambda: self.visible_windows("^posfilter$"))
                self.assertTrue(box)
                with open(t1, "rb") as file:
                    self.assertEqual(file.read(), text.encode() + b" ")
                self.keys("Return")
                wait_for("the failure box to close", lambda: not self.visible_windows("^posfilter$"))
                self.alive()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
