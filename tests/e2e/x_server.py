"""A virtual X server of a test's or a benchmark's own, on a free display."""

import os
import subprocess


def start_xvfb(screen="1024x768x24"):
    """Xvfb picks a free display itself and writes its number to a pipe.

    Returns the server's process and the display's name (":N").
    """
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()
