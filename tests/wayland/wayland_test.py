"""The real program on Wayland: Weston with a headless output as the compositor, Qt's Wayland
platform (no X server anywhere), the window read over AT-SPI and its buttons pressed through
AT-SPI's Action interface, as an assistive tool presses them (there is no XTEST to type with).
Weston's scene graph (its debug interface) tells which windows it shows.

It starts, shows the first stored record, answers a button with a message box, pages on, and
closes from its Kilépés button.

Usage: wayland_test.py PATH_TO_KOVIRDA
"""

import importlib
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
# The end-to-end tests' harness reads the window over AT-SPI; only the display differs here.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from harness import (BOX_TITLE, Desktop, E2eFailure, Program, _end_process,  # noqa: E402
                     _pipe_line, check, check_equal, read_file, wait_for, write_file)

SOCKET = "kovirda-wayland"
PEOPLE = [
    ("Kovács Éva", "Budapest", "Petőfi u. 12, 3/4", "06 1 234 5678", 412000),
    ("Szabó Gergő", "Debrecen", "Kossuth tér 5", "06 52 987 654", -385500),
]


def record(name, city, address, phone, salary):
    """One 212-byte record: Windows-1250 texts after their length bytes, the salary, filled."""
    def text(value, capacity):
        data = value.encode("cp1250")
        return bytes([len(data)]) + data.ljust(capacity, b"\0")
    return (text(name, 50) + text(city, 80) + text(address, 50) + text(phone, 20)
            + salary.to_bytes(4, "little", signed=True) + b"\1\0\0\0")


def shown(person):
    name, city, address, phone, salary = person
    return (name, city, address, phone, str(salary))


class WaylandDesktop(Desktop):
    """The harness's desktop with Weston on a headless output in place of the X server: a
    compositor and a D-Bus session bus, in a temporary folder of their own."""

    def __init__(self):
        super().__init__()
        self.compositor = None

    def _start(self):
        self.logs = open(os.path.join(self.root, "desktop.log"), "wb")
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        env = os.environ
        # No X server may be found: Qt must take the Wayland platform or fail.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER",
                     "AT_SPI_BUS_ADDRESS", "QT_SCALE_FACTOR", "XAUTHORITY"):
            env.pop(name, None)
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
            path = os.path.join(self.root, sub)
            os.mkdir(path, 0o700)
            env[name] = path
        env.update({
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "wayland",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LC_ALL": "C.UTF-8",
        })
        # Weston's desktop shell on a headless output, drawn in memory; it never locks the
        # screen, and offers its debug interface. In a process group of its own: its shell
        # clients end with it.
        self.compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=1024",
             "--height=768", f"--socket={SOCKET}", "--idle-time=0", "--no-config", "--debug",
             f"--log={os.path.join(self.root, 'weston.log')}"],
            stdout=self.logs, stderr=self.logs, start_new_session=True)
        socket = os.path.join(runtime, SOCKET)
        compositor = self.compositor
        wait_for(lambda: compositor.poll() is not None or os.path.exists(socket),
                 "the compositor's socket")
        check(compositor.poll() is None, f"weston ended on start ({compositor.poll()}):\n"
                                         f"{self.compositor_log()}")
        env["WAYLAND_DISPLAY"] = SOCKET

        read_end, write_end = os.pipe()
        # In a process group of its own: the accessibility services it starts end with it.
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             f"--print-address={write_end}"],
            pass_fds=[write_end], stdout=self.logs, stderr=self.logs, start_new_session=True)
        os.close(write_end)
        address = _pipe_line(read_end)
        check(address, "dbus-daemon did not report an address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        # Only now, with the bus in the environment, may AT-SPI be loaded.
        self.pyatspi = importlib.import_module("pyatspi")
        from gi.repository import Atspi
        self.atspi = Atspi

    def compositor_log(self):
        path = os.path.join(self.root, "weston.log")
        return read_file(path).decode(errors="replace") if os.path.exists(path) else ""

    def __exit__(self, *exc):
        _end_process(self.compositor, group=True)
        return super().__exit__(*exc)

    def windows_shown(self, pid):
        """(title, app id) of each top-level window of process `pid` that the compositor shows
        on an output, from its scene graph."""
        graph = subprocess.run(["weston-debug", "scene-graph"], capture_output=True, text=True,
                               timeout=30, check=True).stdout
        shown = []
        # "View 0 (role xdg_toplevel, PID 42, surface ID 7, top-level window 'Kovirda' of
        # kovirda, 0x55...):" and below it, among others, "outputs: 0 (headless) (primary)".
        for view in re.split(r"\n\s*View \d+ ", graph)[1:]:
            head = re.match(rf"\(role xdg_toplevel, PID {pid}, .*top-level window '(.*)' of "
                            r"(\S+), 0x", view)
            if head and re.search(r"(?m)^\s*outputs: \d+", view):
                shown.append((head.group(1), head.group(2)))
        return shown


def do_action(node, action_name="Press"):
    """Runs an accessible object's action by its name, as an assistive tool does."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(action_name in names, f"{node.name!r} offers no {action_name!r} action, only {names}")
    action.doAction(names.index(action_name))


def button(program, name):
    for node, role, node_name in program._window_nodes():
        if role == "push button" and node_name == name:
            return node
    raise E2eFailure(f"no button named {name!r}")


def box_button(program, caption):
    """The button of the message box on show, with the caption given."""
    for child in program._children(program.app):
        if child is not None and child.getRoleName() in ("alert", "dialog"):
            for node in program._walk(child):
                if node.getRoleName() == "push button" and node.name == caption:
                    return node
    return None


def uses_wayland(pid):
    """Whether the process has loaded Qt's Wayland platform plugin (and no X one)."""
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as maps:
        libraries = {line.split()[-1] for line in maps if "/" in line}
    names = {os.path.basename(path) for path in libraries}
    return "libqwayland-generic.so" in names and "libqxcb.so" not in names


def main():
    program_path = os.path.abspath(sys.argv[1])
    started = time.monotonic()
    with WaylandDesktop() as desktop:
        folder = desktop.make_folder()
        data = b"".join(record(*person) for person in PEOPLE)
        write_file(os.path.join(folder, "adatok.dat"), data)
        with Program(desktop, program_path, folder) as program:
            pid = program.process.pid
            check(uses_wayland(pid), "the program is not on Qt's Wayland platform")
            # The compositor shows the window; its app id is the desktop entry's id.
            wait_for(lambda: ("Kovirda", "kovirda") in desktop.windows_shown(pid),
                     "the compositor to show the window")
            program.wait_fields(shown(PEOPLE[0]), "the first record at start")
            program.expect_no_box()

            # Before the first record there is nothing: a box says so.
            do_action(button(program, "Előző"))
            box = wait_for(lambda: [b for b in program.boxes() if b[1] and b[2]],
                           "a message box after Előző")
            check_equal(box, [(BOX_TITLE, "Az első adatot látod", ["OK"])], "the message box")
            wait_for(lambda: (BOX_TITLE, "kovirda") in desktop.windows_shown(pid),
                     "the compositor to show the message box")
            do_action(wait_for(lambda: box_button(program, "OK"), "the box's OK button"))
            wait_for(lambda: not program.boxes(), "the message box to close")
            program.wait_fields(shown(PEOPLE[0]), "the first record after the box")

            do_action(button(program, "Következő"))
            program.wait_fields(shown(PEOPLE[1]), "the second record after Következő")

            do_action(button(program, "Kilépés"))
            check_equal(program.wait_exit(), 0, "the exit status after Kilépés")
        check_equal(read_file(os.path.join(folder, "adatok.dat")), data, "the data file")
    print(f"wayland: passed in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
