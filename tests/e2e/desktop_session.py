"""A desktop session for the end-to-end tests that need no X server.

A headless Weston compositor that draws with pixman into memory, with a
runtime directory and a socket of its own; a private D-Bus session with the
accessibility bus; and what a screen reader does over AT-SPI: find the
program's objects, read and set their texts, press buttons.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import warnings

TIMEOUT = 20  # seconds for anything to appear
# For a program to start and show its window: under the sanitizers, with
# every test running at once, that alone can take longer.
START_TIMEOUT = 60
BACKGROUND = "#336699"  # the compositor's plain background, which no window uses

# Nothing moves or fades, so that a screenshot shows the windows as they are;
# no panel, so that the windows are all that is on the screen.
WESTON_INI = f"""[core]
idle-time=0

[shell]
background-color=0xff{BACKGROUND[1:]}
panel-position=none
animation=none
close-animation=none
startup-animation=none
focus-animation=none
"""


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Weston:
    """A headless compositor; every protocol message it exchanges is logged."""

    def __init__(self, width=1024, height=768):
        self.runtime = tempfile.mkdtemp(prefix="posfilter-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = "posfilter-test"
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as file:
            file.write(WESTON_INI)
        self.environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        self.environment.pop("DISPLAY", None)
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        # --debug lets weston-screenshooter and weston-debug in.
        self.server = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={width}", f"--height={height}",
             f"--socket={self.socket}", f"--config={config}", "--debug"],
            env=self.environment, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            wait_for("the compositor's socket", lambda: self.server.poll() is not None or os.path.exists(
                os.path.join(self.runtime, self.socket)))
            if self.server.poll() is not None:
                raise RuntimeError("weston did not start:\n" + self.server_log())
            self.protocol_path = os.path.join(self.runtime, "protocol.log")
            self.protocol_file = open(self.protocol_path, "w")
            self.protocol = subprocess.Popen(["weston-debug", "proto"], env=self.environment,
                                             stdout=self.protocol_file, stderr=subprocess.DEVNULL)
            # A short-lived client's messages show that the log has begun.
            wait_for("the protocol log", lambda: subprocess.run(
                ["weston-info"], env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
                == 0 and os.path.getsize(self.protocol_path) > 0)
        except BaseException:
            self.stop()
            raise

    def server_log(self):
        with open(os.path.join(self.runtime, "weston.log")) as file:
            return file.read()

    def protocol_requests(self, pattern=""):
        """The clients' requests whose text matches pattern, in order."""
        with open(self.protocol_path, errors="replace") as file:
            return [line.split(" rq ", 1)[1].strip() for line in file
                    if " rq " in line and re.search(pattern, line)]

    def screenshot(self):
        """The whole output as PNG bytes."""
        scratch = tempfile.mkdtemp(dir=self.runtime)
        try:
            run("weston-screenshooter", cwd=scratch, env=self.environment)
            shots = os.listdir(scratch)
            if len(shots) != 1:
                raise RuntimeError(f"weston-screenshooter left {shots}")
            with open(os.path.join(scratch, shots[0]), "rb") as file:
                return file.read()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def stop(self):
        for name in ("protocol", "server"):
            process = getattr(self, name, None)
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()
        for name in ("protocol_file", "log"):
            if getattr(self, name, None) is not None:
                getattr(self, name).close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def windows_bounds(png):
    """The rectangle (x, y, width, height) that holds everything drawn over
    the compositor's background."""
    found = subprocess.run(["convert", "png:-", "-format", "%@", "info:"], input=png, capture_output=True,
                           check=True).stdout.decode()
    width, height, x, y = (int(part) for part in re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", found).groups())
    return x, y, width, height


def crop(png, bounds, path):
    x, y, width, height = bounds
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path], input=png,
                   check=True)


def accessibility_bus_answers(variables=None):
    """Whether the session bus's launcher gives out the accessibility bus's
    address yet. Qt asks for it once, as a program starts: one started before
    the launcher answers (on a loaded machine) never joins the bus."""
    asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=dict(os.environ, **(variables or {})),
                           capture_output=True, text=True)
    return asked.returncode == 0 and "unix:" in asked.stdout


class AccessibilityBus:
    """A private D-Bus session with the accessibility bus on it. Programs
    started with environment() show their objects there."""

    def __init__(self, runtime):
        self.variables = {"XDG_RUNTIME_DIR": runtime}
        self.bus_pid = None
        for line in run("dbus-launch", "--sh-syntax", env=dict(os.environ, **self.variables)).splitlines():
            name, _, value = line.partition("=")
            value = value.rstrip(";").strip("'")
            if name == "DBUS_SESSION_BUS_ADDRESS":
                self.variables[name] = value
            elif name == "DBUS_SESSION_BUS_PID":
                self.bus_pid = int(value)
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env=dict(os.environ, **self.variables), stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus", lambda: accessibility_bus_answers(self.variables), START_TIMEOUT)
        # pyatspi finds the bus through the environment when it is imported.
        os.environ.update(self.variables)
        import pyatspi
        # pyatspi calls a deprecated accessor of its own library on every text read.
        warnings.simplefilter("ignore", DeprecationWarning)
        self.pyatspi = pyatspi

    def environment(self, base):
        return dict(base, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **self.variables)

    def stop(self):
        self.launcher.terminate()
        self.launcher.wait()
        if self.bus_pid:
            os.kill(self.bus_pid, 15)

    def application(self, name):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            child = desktop.getChildAtIndex(index)
            if child is not None and child.name == name:
                return child
        return None


def application_of(pyatspi, pid):
    """The application object of the program with that process id, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        child = desktop.getChildAtIndex(index)
        try:
            if child is not None and child.get_process_id() == pid:
                return child
        except vanished():
            continue
    return None


def vanished():
    """The error that AT-SPI raises for an object that went away while it was read."""
    from gi.repository import GLib  # with pyatspi, which the screen reader's side needs
    return GLib.GError


def descendants(root):
    """Every object under root. One that goes away while the tree is walked
    (a box that is closing) is passed over, with what was under it."""
    try:
        count = root.childCount
    except vanished():
        return
    for index in range(count):
        try:
            child = root.getChildAtIndex(index)
        except vanished():
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    """The objects under root with that role (and name), as a screen reader lists them."""
    found = []
    for accessible in descendants(root):
        try:
            if accessible.getRoleName() == role and (name is None or accessible.name == name):
                found.append(accessible)
        except vanished():
            continue
    return found


def the_one(root, role, name):
    found = find(root, role, name)
    if len(found) != 1:
        raise AssertionError(f"{len(found)} objects of role {role!r} named {name!r}")
    return found[0]


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def set_text(accessible, text):
    if not accessible.queryEditableText().setTextContents(text):
        raise AssertionError(f"{accessible.name!r} refused the text {text!r}")


def press(accessible):
    """Runs a button's action, as a screen reader's user would."""
    action = accessible.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if "Press" not in names:
        raise AssertionError(f"{accessible.name!r} has no Press action, only {names}")
    if not action.doAction(names.index("Press")):
        raise AssertionError(f"pressing {accessible.name!r} failed")
