"""Runs the real kovirda program in an X server of its own and drives it as a user would.

A Desktop is one Xvfb (on a free display, Hungarian keyboard layout) with a D-Bus session bus, over
which the program's window and message boxes are read through AT-SPI; on request, with the Openbox
window manager too. Keys go in through xdotool (XTEST), as from a keyboard. A Program is one run
of the binary in a working folder.

Every wait polls for a condition with a generous deadline; nothing relies on a fixed sleep.
Every process started here is ended by its id when its context closes.
"""

import contextlib
import importlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import scenario_runner  # noqa: E402

WAIT_SECONDS = 30.0
POLL_SECONDS = 0.05

MAIN_CAPTION = "Kovirda"
BOX_TITLE = "kovirda"
# The edits' accessible names come from their labels; in the window's order, Edit1..Edit5.
EDIT_NAMES = ("Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés")
# The tab order after the edits: Button1..Button7.
BUTTON_NAMES = ("Új adat", "Következő", "Előző", "Kiírás", "Törlés", "Kilépés", "Módosítás")
TAB_ORDER = EDIT_NAMES + BUTTON_NAMES
OTHER_STOP = "(not a control)"


class E2eFailure(AssertionError):
    pass


def wait_for(condition, what, timeout=WAIT_SECONDS):
    """Polls `condition` until it returns something true, and returns that. A condition that
    raises (an accessible object that went away meanwhile) counts as not yet."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # noqa: BLE001 - the window may be changing under us
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise E2eFailure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL_SECONDS)


def check(condition, message):
    if not condition:
        raise E2eFailure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise E2eFailure(f"{what}: expected {expected!r}, got {actual!r}")


def _pipe_line(fd):
    data = b""
    while not data.endswith(b"\n"):
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    os.close(fd)
    return data.decode().strip()


def _end_process(process, group=False):
    """Ends a process this harness started; with `group`, its whole process group too (for a
    bus: the accessibility services it started)."""
    if process is None:
        return

    def send(sig):
        with contextlib.suppress(ProcessLookupError):
            if group:
                os.killpg(process.pid, sig)
            else:
                process.send_signal(sig)

    send(signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass
    send(signal.SIGKILL)
    process.wait()


class Desktop:
    """An X server, a session bus and an AT-SPI connection, in a temporary folder of their own.

    Without a window manager (the default) nobody moves the keyboard focus but the caller; with
    `window_manager`, Openbox gives new windows the focus and hands it back when a box closes, as
    on a user's desktop."""

    def __init__(self, window_manager=False):
        self.root = tempfile.mkdtemp(prefix="kovirda-e2e-")
        self.with_window_manager = window_manager
        self.xvfb = None
        self.bus = None
        self.window_manager = None
        self.display = None
        self.atspi = None
        self.pyatspi = None
        self.logs = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.logs = logs = open(os.path.join(self.root, "desktop.log"), "wb")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=logs, stderr=logs, start_new_session=True)
        os.close(write_end)
        number = _pipe_line(read_end)
        check(number.isdigit(), "Xvfb did not report a display")
        self.display = ":" + number

        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        env = os.environ
        # Nothing of the caller's own desktop may leak in.
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER",
                     "AT_SPI_BUS_ADDRESS", "QT_SCALE_FACTOR"):
            env.pop(name, None)
        env.update({
            "DISPLAY": self.display,
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LC_ALL": "C.UTF-8",
        })
        # Hungarian keys, so that the accented letters are typed as real keys.
        subprocess.run(["setxkbmap", "-display", self.display, "hu"], check=True)

        read_end, write_end = os.pipe()
        # In a process group of its own: the accessibility services it starts end with it.
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             f"--print-address={write_end}"],
            pass_fds=[write_end], stdout=logs, stderr=logs, start_new_session=True)
        os.close(write_end)
        address = _pipe_line(read_end)
        check(address, "dbus-daemon did not report an address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        if self.with_window_manager:
            self._start_window_manager()

        # Only now, with the bus and display in the environment, may AT-SPI be loaded.
        self.pyatspi = importlib.import_module("pyatspi")
        from gi.repository import Atspi
        self.atspi = Atspi

    def _start_window_manager(self):
        # Its settings and caches stay in this desktop's folder.
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_DATA_HOME", "data")):
            path = os.path.join(self.root, sub)
            os.mkdir(path, 0o700)
            os.environ[name] = path
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], stdout=self.logs, stderr=self.logs,
            start_new_session=True)
        manager = self.window_manager
        wait_for(lambda: manager.poll() is not None or self._window_manager_announced(),
                 "the window manager to start")
        check(manager.poll() is None, f"the window manager ended on start ({manager.poll()})")

    def _window_manager_announced(self):
        """Whether a window manager has announced itself on the root window."""
        from Xlib import X, display as xdisplay
        d = xdisplay.Display(self.display)
        try:
            check_atom = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
            return d.screen().root.get_full_property(check_atom, X.AnyPropertyType) is not None
        finally:
            d.close()

    def __exit__(self, *exc):
        # The window manager first, while its X server is still there to let it go cleanly.
        _end_process(self.window_manager, group=True)
        _end_process(self.bus, group=True)
        _end_process(self.xvfb)
        if self.logs:
            self.logs.close()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def make_folder(self, name="work"):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        return path

    def xdotool(self, *args, stdin=None):
        subprocess.run(["xdotool", *args], check=True, stdout=subprocess.DEVNULL,
                       input=stdin.encode() if stdin is not None else None)

    def type(self, text):
        # Through standard input: a text starting with "-" must not be taken for an option.
        self.xdotool("type", "--delay", "15", "--file", "-", stdin=text)


class Program:
    """One run of the binary in `cwd`, optionally under a wrapper command (prlimit, a shell) and
    with variables added to its environment (LD_PRELOAD)."""

    def __init__(self, desktop, binary, cwd, wrapper=(), env=None):
        self.desktop = desktop
        self.binary = binary
        self.cwd = cwd
        self.wrapper = list(wrapper)
        self.extra_env = dict(env or {})
        self.process = None
        self.app = None
        self.window = None
        self._nodes = None
        self.log_path = os.path.join(desktop.root, f"program-{time.monotonic_ns()}.log")

    # -- life ---------------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, exc_type, *rest):
        if exc_type is not None and self.process is not None:
            self._report_failure()
        self.kill()
        return False

    def start(self):
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [*self.wrapper, self.binary], cwd=self.cwd,
                env={**os.environ, **self.extra_env}, stdout=log, stderr=log,
                stdin=subprocess.DEVNULL, start_new_session=True)
        pid = self.process.pid
        self.app = wait_for(lambda: self._find_app(pid), "the program on the accessibility bus")
        # Read everything afresh: the window changes while we look at it.
        self.app.set_cache_mask(self.desktop.atspi.Cache.NONE)
        # A box raised while the window opens may keep the window itself off the screen until
        # it is answered, so only the window's accessible object is awaited here.
        self.window = wait_for(self._main_window, "the main window")
        return self

    def _find_app(self, pid):
        desktop = self.desktop.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def kill(self, sig=signal.SIGKILL):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, sig)
            self.process.wait(timeout=WAIT_SECONDS)

    def is_running(self):
        return self.process.poll() is None

    def wait_exit(self):
        try:
            return self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise E2eFailure("the program did not end") from None

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def _report_failure(self):
        print(f"--- program output ({self.process and self.process.poll()}) ---\n{self.log()}",
              file=sys.stderr)
        with contextlib.suppress(Exception):
            print("--- fields ---", self.fields(), "--- boxes ---", self.boxes(), file=sys.stderr)

    # -- X windows ----------------------------------------------------------------------------

    def _x_windows(self):
        """(id, title) of the program's mapped top-level windows."""
        from Xlib import X, display as xdisplay
        d = xdisplay.Display(self.desktop.display)
        try:
            pid_atom = d.intern_atom("_NET_WM_PID")
            utf8 = d.intern_atom("UTF8_STRING")
            name_atom = d.intern_atom("_NET_WM_NAME")
            found = []
            for w in d.screen().root.query_tree().children:
                prop = w.get_full_property(pid_atom, X.AnyPropertyType)
                if not prop or prop.value[0] != self.process.pid:
                    continue
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                name = w.get_full_property(name_atom, utf8)
                title = name.value.decode() if name else (w.get_wm_name() or "")
                found.append((w.id, title))
            return found
        finally:
            d.close()

    def _x_window(self, title):
        return next((wid for wid, t in self._x_windows() if t == title), None)

    def focus_window(self):
        """Gives the main window the keyboard focus, as clicking its title would."""
        wid = wait_for(lambda: self._x_window(MAIN_CAPTION), "the main window on the screen")
        self.desktop.xdotool("windowfocus", "--sync", str(wid))
        wait_for(self.focused_name, "a control of the window to take the focus")

    def send_close_box(self):
        """Sends WM_DELETE_WINDOW, as a window manager does when the close box is clicked."""
        from Xlib import X, display as xdisplay, protocol
        wid = self._x_window(MAIN_CAPTION)
        check(wid is not None, "the main window is not on the screen")
        d = xdisplay.Display(self.desktop.display)
        try:
            window = d.create_resource_object("window", wid)
            delete = d.intern_atom("WM_DELETE_WINDOW")
            check(delete in (window.get_wm_protocols() or []),
                  "the window does not take WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(
                window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            # A round trip, not just a flush: the server may drop requests it has not read yet
            # when the connection closes.
            d.sync()
        finally:
            d.close()

    # -- reading the window -------------------------------------------------------------------

    @staticmethod
    def _children(node):
        return [node.getChildAtIndex(i) for i in range(node.childCount)]

    def _main_window(self):
        for child in self._children(self.app):
            if (child is not None and child.name == MAIN_CAPTION
                    and child.getRoleName() not in ("alert", "dialog")):
                return child
        return None

    def _walk(self, node):
        yield node
        for child in self._children(node):
            if child is not None:
                yield from self._walk(child)

    def _window_nodes(self):
        """(node, role, name) of everything in the main window. Its controls never change, so
        the walk is made once; states and texts are still read afresh each time."""
        if self._nodes is None:
            self._nodes = [(n, n.getRoleName(), n.name) for n in self._walk(self.window)]
        return self._nodes

    def _edit(self, name):
        for node, role, node_name in self._window_nodes():
            if role == "text" and node_name == name:
                return node
        raise E2eFailure(f"no edit named {name!r}")

    def field(self, name):
        """The text of the edit named `name`: one question to the program, where fields() asks
        many."""
        return self._edit(name).queryText().getText(0, -1)

    def fields(self):
        """The texts of Edit1..Edit5."""
        texts = {}
        for node, role, name in self._window_nodes():
            if role == "text":
                texts[name] = node.queryText().getText(0, -1)
        return tuple(texts[name] for name in EDIT_NAMES)

    def wait_fields(self, expected, what="the window's fields"):
        """Waits for the edits to show `expected`; returns them. A mismatch that persists
        fails with both versions."""
        expected = tuple(expected)
        seen = []

        def matches():
            seen[:] = [self.fields()]
            return seen[0] == expected

        try:
            wait_for(matches, what)
        except E2eFailure:
            raise E2eFailure(f"{what}: expected {expected!r}, shown {seen and seen[0]!r}") from None
        return expected

    def focused_name(self):
        """The accessible name of the control holding the keyboard focus; OTHER_STOP when the
        focus is on something that is not one of the window's controls; None when the window
        has no focus."""
        focused = self.desktop.pyatspi.STATE_FOCUSED
        other = False
        for node, role, name in self._window_nodes():
            if node.getState().contains(focused):
                if role in ("text", "push button"):
                    return name
                other = True
        return OTHER_STOP if other else None

    def wait_focus_leaves(self, name):
        """Waits for the focus to be somewhere other than on `name`; returns where it is."""
        def elsewhere():
            current = self.focused_name()
            return current if current not in (None, name) else None
        return wait_for(elsewhere, f"the focus to move on from {name!r}")

    # -- message boxes ------------------------------------------------------------------------

    def boxes(self):
        """(title, text, button captions) of each message box on show."""
        found = []
        for child in self._children(self.app):
            if child is not None and child.getRoleName() in ("alert", "dialog"):
                nodes = [(n.getRoleName(), n.name) for n in self._walk(child)]
                labels = [name for role, name in nodes if role == "label" and name]
                buttons = [name for role, name in nodes if role == "push button"]
                found.append((child.name, "\n".join(labels), buttons))
        return found

    def expect_box(self, text, close_key="Return", while_shown=None):
        """Waits for a message box, checks its title, text and single OK button, runs
        `while_shown` if given, and closes the box with `close_key` as a user would; then gives
        the window the focus back."""
        # A box counts as up once its text and buttons can be read.
        box = wait_for(lambda: [b for b in self.boxes() if b[1] and b[2]],
                       f"a message box saying {text!r}")
        check_equal(len(box), 1, "number of message boxes")
        title, shown, buttons = box[0]
        check_equal(shown, text, "message box text")
        check_equal(title, BOX_TITLE, "message box title")
        check_equal(buttons, ["OK"], "the box's buttons")
        wid = wait_for(lambda: self._x_window(BOX_TITLE), "the box's X window titled 'kovirda'")
        if while_shown is not None:
            while_shown()
        # A window manager gives a new box the focus; without one, it is done here.
        self.desktop.xdotool("windowfocus", "--sync", str(wid))
        self.desktop.xdotool("key", close_key)
        wait_for(lambda: not self.boxes(), "the message box to close")
        # There is no window manager to hand the focus back to the window: do as one would.
        self.focus_window()

    def expect_no_box(self):
        check_equal(self.boxes(), [], "message boxes on show")

    # -- keyboard -----------------------------------------------------------------------------

    def key(self, *keys):
        self.desktop.xdotool("key", "--delay", "20", *keys)

    def tab_to(self, name):
        """Moves the focus with Tab, or Shift+Tab when the control is earlier in the tab order,
        to the control named. Never relies on where the focus goes past either end."""
        current = wait_for(self.focused_name, "a focused control")
        if current == name:
            return
        backwards = current in TAB_ORDER and TAB_ORDER.index(name) < TAB_ORDER.index(current)
        key = "shift+Tab" if backwards else "Tab"
        for _ in range(len(TAB_ORDER) + 2):
            before = self.focused_name()
            if before == name:
                return
            self.key(key)
            self.wait_focus_leaves(before)
        raise E2eFailure(f"Tab never reached {name!r}")

    def press(self, button, key="space"):
        """Presses a button from the keyboard: Tab to it, then space (or Enter)."""
        self.tab_to(button)
        self.key(key)

    def type_text(self, text):
        """Types `text` into the focused edit. Capital accented letters go in as Shift and the
        small letter's key (xdotool loses the Shift on capital Latin-1 letters)."""
        run = ""
        for ch in text:
            if ord(ch) > 0x7F and ch.isupper() and ch.lower() != ch:
                if run:
                    self.desktop.type(run)
                    run = ""
                self.desktop.xdotool("keydown", "Shift_L")
                self.desktop.type(ch.lower())
                self.desktop.xdotool("keyup", "Shift_L")
            else:
                run += ch
        if run:
            self.desktop.type(run)

    def fill_edit(self, name, text):
        """Tabs to an edit, replaces its text by typing, and checks that it took."""
        self.tab_to(name)
        self.key("ctrl+a", "BackSpace")
        self.type_text(text)
        wait_for(lambda: self._edit(name).queryText().getText(0, -1) == text,
                 f"the edit {name!r} to read {text!r}")

    def fill_edits(self, values):
        """Types the five values (None leaves an edit alone) into Edit1..Edit5."""
        for name, value in zip(EDIT_NAMES, values):
            if value is not None:
                self.fill_edit(name, value)


DATA_FILE = "adatok.dat"


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def wait_file(path, expected, what):
    """Waits for the file to hold exactly `expected`; on a timeout, says how it differs."""
    def holds():
        return os.path.exists(path) and read_file(path) == expected
    try:
        wait_for(holds, what)
    except E2eFailure:
        actual = read_file(path) if os.path.exists(path) else None
        raise E2eFailure(f"{what}: {describe_difference(actual, expected)}") from None


def describe_difference(actual, expected):
    if actual is None:
        return "the file is missing"
    if len(actual) != len(expected):
        return f"the file has {len(actual)} bytes, expected {len(expected)}"
    first = next(i for i, (a, b) in enumerate(zip(actual, expected)) if a != b)
    return (f"first difference at byte {first} (record {first // 212}, offset {first % 212}): "
            f"{actual[first:first + 16]!r} instead of {expected[first:first + 16]!r}")


def check_file(path, expected, what):
    actual = read_file(path) if os.path.exists(path) else None
    if actual != expected:
        raise E2eFailure(f"{what}: {describe_difference(actual, expected)}")


def run_scenarios(scenarios):
    """Command line: SCRIPT --program PATH NAME runs the scenario NAME in a fresh desktop (one
    desktop a process: AT-SPI binds to the first bus it meets); SCRIPT --list names them all."""
    @contextlib.contextmanager
    def fresh_desktop(args):
        with Desktop() as desktop:
            yield desktop, args.program
    scenario_runner.run_scenarios(scenarios, fresh_desktop)
