#!/usr/bin/python3
"""The Debian package: what it says of itself, what lintian finds, what it
holds, and that the program it installs starts and runs.

Builds the package afresh from the build tree with CPack, unpacks it into a
scratch root with dpkg-deb -x, and starts that root's /usr/bin/posfilter
under a headless Wayland compositor, worked over AT-SPI.
Usage: package_test.py CPACK_CONFIG VERSION APP_ID [BUILD_CONFIG]
BUILD_CONFIG names the configuration to package where the build tree holds
more than one (Ninja Multi-Config).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import desktop_session as session

CPACK_CONFIG = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/CPackConfig.cmake"
VERSION = sys.argv[2] if len(sys.argv) > 2 else "1.0"
APP_ID = sys.argv[3] if len(sys.argv) > 3 else "org.posfilter.posfilter"
BUILD_CONFIG = sys.argv[4] if len(sys.argv) > 4 else ""


class PackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="posfilter-package-")
        output = os.path.join(cls.scratch, "out")
        configuration = ["-C", BUILD_CONFIG] if BUILD_CONFIG else []
        session.run("cpack", "-G", "DEB", "--config", CPACK_CONFIG, *configuration, "-B", output)
        debs = [name for name in os.listdir(output) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError(f"CPack made {debs}")
        cls.deb = os.path.join(output, debs[0])
        cls.root = os.path.join(cls.scratch, "root")
        session.run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return session.run("dpkg-deb", "--field", self.deb, name).strip()

    def test_control_fields(self):
        architecture = session.run("dpkg", "--print-architecture").strip()
        self.assertEqual(os.path.basename(self.deb), f"posfilter_{VERSION}_{architecture}.deb")
        for name, expected in [("Package", "posfilter"), ("Version", VERSION), ("Section", "utils"),
                               ("Architecture", architecture)]:
            with self.subTest(field=name):
                self.assertEqual(self.field(name), expected)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        summary, _, long_description = self.field("Description").partition("\n")
        self.assertTrue(summary and long_description.strip(), "a summary and a long description")
        # The libraries that the program links come from dpkg-shlibdeps.
        depends = self.field("Depends")
        for library in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= [^)]+\)")
        # Native Wayland, and Qt's own texts in the user's language.
        self.assertEqual(self.field("Recommends"), "qt6-wayland, qt6-translations-l10n")

    def test_lintian_finds_no_error(self):
        found = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True)
        errors = [line for line in found.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], found.stdout + found.stderr)
        self.assertIn(found.returncode, (0, 1), found.stderr)  # 1 only with tags found

    def test_it_holds_the_program_and_what_a_desktop_needs(self):
        share = os.path.join(self.root, "usr/share")
        expected = ["usr/bin/posfilter", f"usr/share/applications/{APP_ID}.desktop",
                    f"usr/share/metainfo/{APP_ID}.metainfo.xml", f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                    f"usr/share/icons/hicolor/48x48/apps/{APP_ID}.png", "usr/share/doc/posfilter/copyright",
                    "usr/share/man/man1/posfilter.1.gz"]
        for path in expected:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(self.root, path)))
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin/posfilter"), os.X_OK))
        with open(os.path.join(share, "applications", f"{APP_ID}.desktop")) as file:
            entry = file.read().splitlines()
        self.assertIn("Exec=posfilter", entry)
        self.assertIn(f"Icon={APP_ID}", entry)
        session.run("desktop-file-validate", os.path.join(share, "applications", f"{APP_ID}.desktop"))
        session.run("appstreamcli", "validate", "--no-net", os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml"))

    def test_the_unpacked_program_starts_and_runs(self):
        workdir = os.path.join(self.scratch, "work")
        os.mkdir(workdir)
        weston = session.Weston()
        bus = program = None
        try:
            bus = session.AccessibilityBus(weston.runtime)
            environment = bus.environment(weston.environment)
            environment["QT_QPA_PLATFORM"] = "wayland"
            program = subprocess.Popen([os.path.join(self.root, "usr/bin/posfilter")], cwd=workdir, env=environment)
            app = session.wait_for("the program on the accessibility bus", lambda: bus.application("posfilter"))
            window = session.wait_for("the main window", lambda: session.find(app, "filler", "Form1"))[0]
            self.assertIn(f'set_app_id("{APP_ID}")', " ".join(weston.protocol_requests(r"\.set_app_id")))
            session.set_text(session.the_one(window, "text", "Numbers"), "3 -1 7")
            session.press(session.the_one(window, "push button", "Button1"))
            result = session.the_one(window, "text", "Positive numbers")
            session.wait_for("the result", lambda: session.text_of(result) == "3,7")
            with open(os.path.join(workdir, "t2.txt"), "rb") as file:
                self.assertEqual(file.read(), b"3\r\n7\r\n")
        finally:
            if program is not None:
                program.terminate()
                program.wait()
            if bus is not None:
                bus.stop()
            weston.stop()


if __name__ == "__main__":
    os.environ.pop("QT_QPA_PLATFORM", None)
    unittest.main(argv=sys.argv[:1], verbosity=2)
