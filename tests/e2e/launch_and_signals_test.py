#!/usr/bin/python3
"""posfilter started and stopped as careless launchers and sessions do.

Each test starts its own copy of the program in a real X server: with
standard descriptors closed, under a process limit that leaves Qt no
thread, with scale factors that no screen can take, and ended by a signal
in the middle of a long run. Usage: launch_and_signals_test.py PATH_TO_POSFILTER
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from desktop_session import START_TIMEOUT, run, wait_for
from x_server import start_xvfb

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/posfilter"
TIMEOUT = 20  # seconds for anything to appear
# A user that owns no process on the machine, so that a limit on its
# processes leaves exactly what the test says.
LONE_USER = 61234


class Copy:
    """One copy of the program in a folder of its own."""

    def __init__(self, display, shell_redirections="", environment=None, program=PROGRAM, **options):
        self.folder = tempfile.mkdtemp(prefix="posfilter-launch-")
        os.chmod(self.folder, 0o777)
        env = dict(os.environ, DISPLAY=display, **(environment or {}))
        env.pop("XDG_RUNTIME_DIR", None)
        # exec, so that the shell's redirections are the program's own
        # descriptors and its pid is the program's.
        self.process = subprocess.Popen(["/bin/sh", "-c", f'exec "$0" {shell_redirections}', program],
                                        cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **options)

    def windows(self, name="^Form1$"):
        return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                               "--name", name], capture_output=True, text=True).stdout.split()

    def window(self):
        return wait_for("the copy's window", lambda: self.process.poll() is not None or self.windows(), START_TIMEOUT)

    def click(self, window, x, y):
        run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")

    def file_bytes(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as file:
            return file.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        _, errors = self.process.communicate(timeout=TIMEOUT)
        shutil.rmtree(self.folder, ignore_errors=True)
        return errors


EDIT1 = (32 + 60, 16 + 10)
BUTTON1 = (112 + 37, 104 + 12)


class LaunchAndSignalsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = start_xvfb()
        os.environ["DISPLAY"] = cls.display  # for xdotool and xclip

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def start(self, *arguments, **options):
        copy = Copy(self.display, *arguments, **options)
        self.addCleanup(copy.stop)
        return copy

    def window_of(self, copy):
        found = copy.window()
        if copy.process.poll() is not None:
            self.fail(f"the program ended with {copy.process.returncode}: {copy.stop()}")
        return found[0]

    def test_closed_standard_descriptors_still_show_the_window_and_write_the_exact_files(self):
        # Without XDG_RUNTIME_DIR Qt warns at start: on a closed descriptor 2
        # that the X connection took, the warning went to the X server.
        for redirections in ("2>&-", "0<&- 1>&- 2>&-", "1>&-"):
            with self.subTest(redirections):
                copy = self.start(redirections)
                window = self.window_of(copy)
                copy.click(window, *EDIT1)
                run("xdotool", "type", "--delay", "20", "3 -1 7")
                copy.click(window, *BUTTON1)
                wait_for("t2.txt", lambda: copy.file_bytes("t2.txt") == b"3\r\n7\r\n")
                self.assertEqual(copy.file_bytes("t1.txt"), b"3 -1 7 ")

    def test_a_limit_that_leaves_qt_no_thread_ends_the_start_with_a_message(self):
        if os.geteuid() != 0:
            self.skipTest("a user of its own for the limit needs root")

        def as_lone_user_with_one_process():
            os.setgid(LONE_USER)
            os.setuid(LONE_USER)
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))

        # A copy of the program where that user can reach it: the build tree
        # may lie in a folder that only root can enter.
        reachable = tempfile.mkdtemp(prefix="posfilter-launch-program-")
        self.addCleanup(shutil.rmtree, reachable, True)
        os.chmod(reachable, 0o755)
        program = shutil.copy2(PROGRAM, os.path.join(reachable, "posfilter"))
        copy = self.start(program=program, preexec_fn=as_lone_user_with_one_process)
        try:
            copy.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the program waits for ever with no window")
        errors = copy.stop()
        self.assertEqual(copy.process.returncode, 1)
        self.assertIn("posfilter: the window cannot be shown: QThread::start: Thread creation error", errors)

    def test_scale_factors_that_no_screen_takes_are_ignored_with_a_warning(self):
        for factor in ("0", "-1", "nan", "inf", "1e308", "100", "two"):
            with self.subTest(factor):
                copy = self.start(environment={"QT_SCALE_FACTOR": factor})
                geometry = run("xdotool", "getwindowgeometry", self.window_of(copy))
                self.assertIn("Geometry: 331x480", geometry)
                errors = copy.stop()
                self.assertIn(f"posfilter: QT_SCALE_FACTOR={factor} is ignored", errors)

    def paste_and_click(self, copy, text):
        """Pastes `text` into Edit1 from the clipboard and clicks Button1."""
        window = self.window_of(copy)
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "1"], stdin=subprocess.PIPE)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        time.sleep(0.2)  # xclip owns the clipboard
        copy.click(window, *EDIT1)
        run("xdotool", "key", "shift+Insert")
        owner.wait(timeout=TIMEOUT)  # the whole text has been handed over
        copy.click(window, *BUTTON1)

    def wait_for_the_run_to_start(self, copy):
        path = os.path.join(copy.folder, "t1.txt")
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "the run never started")
            time.sleep(0.001)

    def test_a_termination_signal_during_a_long_run_lets_it_complete_then_ends(self):
        text = "5 -2 " * 10_000_000
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal.Signals(number).name):
                copy = self.start()
                self.paste_and_click(copy, text)
                self.wait_for_the_run_to_start(copy)
                copy.process.send_signal(number)
                copy.process.wait(timeout=TIMEOUT)
                self.assertEqual(copy.process.returncode, -number)
                self.assertEqual(os.path.getsize(os.path.join(copy.folder, "t1.txt")), len(text) + 1)
                self.assertEqual(copy.file_bytes("t2.txt"), b"5\r\n" * 10_000_000)

    def test_a_second_signal_ends_the_program_at_once(self):
        copy = self.start()
        self.paste_and_click(copy, "5 -2 " * 10_000_000)
        self.wait_for_the_run_to_start(copy)
        copy.process.send_signal(signal.SIGTERM)
        copy.process.send_signal(signal.SIGTERM)
        copy.process.wait(timeout=TIMEOUT)
        self.assertEqual(copy.process.returncode, -signal.SIGTERM)

    def test_a_signal_while_the_window_waits_ends_it_at_once(self):
        copy = self.start()
        self.window_of(copy)
        copy.process.send_signal(signal.SIGTERM)
        copy.process.wait(timeout=TIMEOUT)
        self.assertEqual(copy.process.returncode, -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
