"""A private desktop for end-to-end tests: an X server (Xvfb), a window manager (Openbox), a D-Bus
session bus, and through it the accessibility bus that screen readers use. Everything it starts,
it stops."""

import os
import signal
import subprocess
import tempfile
import time


def wait_until(condition, timeout=30.0, interval=0.05, what="condition"):
    """Polls `condition` until it returns something true, and returns that; a loaded machine
    only makes this slower, never wrong."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class DesktopSession:
    def __init__(self):
        self._processes = []
        self._folder = tempfile.TemporaryDirectory(prefix="kovirda-desktop-")
        self.env = dict(os.environ)
        # Nothing of the caller's own desktop may leak in.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                     "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"):
            self.env.pop(name, None)
        # Settings and caches of the programs started here stay in this session's folder.
        for name, sub in (("XDG_RUNTIME_DIR", "runtime"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data")):
            os.mkdir(os.path.join(self._folder.name, sub), 0o700)
            self.env[name] = os.path.join(self._folder.name, sub)

    def start(self):
        try:
            self._start_x_server()
            self._start_session_bus()
            self._start_window_manager()
        except BaseException:
            self.stop()
            raise
        return self

    def _start(self, argv, **kwargs):
        # A session of its own, so that stopping it ends whatever it started in turn.
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **kwargs)
        self._processes.append(process)
        return process

    def _start_x_server(self):
        display_file = os.path.join(self._folder.name, "display")
        with open(display_file, "w") as out:
            self._start(["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp", "-noreset"],
                        pass_fds=(out.fileno(),), stderr=subprocess.DEVNULL)

        def display_number():
            with open(display_file) as text:
                content = text.read()
            return content.strip() if content.endswith("\n") else None

        self.env["DISPLAY"] = ":" + wait_until(display_number, what="Xvfb to start")
        # Hungarian keys, so the accented letters are real keys rather than keys remapped on the
        # fly, which a loaded machine can overtake.
        subprocess.run(["setxkbmap", "hu"], env=self.env, check=True)

    def _start_session_bus(self):
        bus = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_window_manager(self):
        # It gives new windows the keyboard focus, and gives it back when a box closes.
        self._start(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)

        def managed():
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                  capture_output=True, text=True)
            return "window id" in root.stdout

        wait_until(managed, what="the window manager to start")

    def export(self):
        """Makes this desktop the one this process talks to (needed before importing pyatspi)."""
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                     "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            os.environ[name] = self.env[name]

    def stop(self):
        # Newest first: the window manager, then the bus (the accessibility bus launcher it
        # started goes with it), the X server last.
        for process in reversed(self._processes):
            _end_group(process)
            if process.stdout:
                process.stdout.close()
        self._processes.clear()
        self._folder.cleanup()


def _end_group(process, grace=10.0):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            continue
        # The leader is gone; give the rest of its group the same grace.
        try:
            wait_until(lambda: not _group_alive(process.pid), timeout=grace, what="group")
            return
        except TimeoutError:
            continue


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
