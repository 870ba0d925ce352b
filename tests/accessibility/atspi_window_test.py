"""The window as a screen reader meets it: the real program runs in a private desktop and the test
reads it over AT-SPI, the accessibility bus that screen readers listen to, and drives it with the
keyboard alone.

Usage: atspi_window_test.py PATH_TO_KOVIRDA [unittest arguments, e.g. KeyboardAlone]
"""

import os
import signal
import subprocess
import sys
import tempfile
import unittest
import warnings

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
# The private desktop is the end-to-end tests' one, here with a window manager.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
from harness import Desktop, wait_for  # noqa: E402

# Each label names the entry beside it, so these are the entries' names too.
LABELS = ["Név", "Város", "Utca,hsz,emelet,ajtó", "Telefon", "Fizetés"]
BUTTONS = ["Új adat", "Következő", "Előző", "Kiírás", "Törlés", "Kilépés", "Módosítás"]
# Every control that takes the focus, in the order Tab visits them: the entries, then the buttons.
TAB_ORDER = LABELS + BUTTONS

KEY_TAB, KEY_RETURN, KEY_SPACE = 0xFF09, 0xFF0D, 0x0020
RECORD_SIZE = 212

program_path = None
session = None
pyatspi = None
GLib = None
events = []  # (event type, role name, accessible name) as a screen reader receives them


def setUpModule():
    global session, pyatspi, GLib
    # The window manager gives a new window the keyboard focus, and gives it back when a box
    # closes, as on a user's desktop.
    session = Desktop(window_manager=True).__enter__()
    unittest.addModuleCleanup(stop_session)
    # Only now: the AT-SPI client library finds its bus through the environment, which the
    # desktop has just set, when loaded.
    import pyatspi as atspi_module
    from gi.repository import GLib as glib_module
    pyatspi, GLib = atspi_module, glib_module
    # pyatspi calls libatspi's older names; that is its own affair, not the program's. (Set after
    # the import, which puts its own warning filters first.)
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    pyatspi.Registry.registerEventListener(_record_event, "window:activate",
                                           "object:state-changed:focused")


def stop_session():
    global session
    if session:
        session.__exit__(None, None, None)
        session = None


def _record_event(event):
    try:
        events.append((event.type, event.source.getRoleName(), event.source.name))
    except GLib.Error:
        pass  # its source has already gone


def pump():
    """Takes in the AT-SPI events and cache updates waiting for this process."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def poll(condition, what, timeout=30.0):
    def attempt():
        pump()
        try:
            return condition()
        except GLib.Error:
            return None  # the tree changed under us: look again
    return wait_for(attempt, what, timeout=timeout)


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def control_kind(accessible):
    """"label", "text entry", "push button", or None for anything else."""
    role = accessible.getRole()
    if role == pyatspi.ROLE_LABEL:
        return "label"
    # Toolkits report a one-line edit as "text" or as "entry": both are a text entry.
    if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and has_state(accessible,
                                                                      pyatspi.STATE_EDITABLE):
        return "text entry"
    if role == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return None


def press_key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def type_character(character):
    if character.isascii():
        pyatspi.Registry.generateKeyboardEvent(0, character, pyatspi.KEY_STRING)
    else:
        # The Hungarian layout has the accented letters on keys of their own; xdotool finds them.
        session.type(character)


class RunningProgram:
    """The real binary, started in its own folder, and its accessible tree."""

    def __init__(self, folder):
        # The desktop has put its display, bus and accessibility settings in the environment.
        self.process = subprocess.Popen([program_path], cwd=folder, start_new_session=True)
        self.app = poll(self._find_application, "the program on the accessibility bus")
        self.window = poll(self._find_window, "the window on the accessibility bus")

    def _find_application(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _find_window(self):
        for child in self.app:
            if child is not None and child.name == "Kovirda" and has_state(
                    child, pyatspi.STATE_SHOWING):
                return child
        return None

    def stop(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if self.process.poll() is not None:
                return
            os.killpg(self.process.pid, sig)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass

    def controls(self):
        return [(control_kind(a), a.name, a) for a in descendants(self.window) if control_kind(a)]

    def control(self, kind, name):
        matches = [a for k, n, a in self.controls() if (k, n) == (kind, name)]
        if len(matches) != 1:
            raise AssertionError(f"{len(matches)} {kind}s named {name!r}")
        return matches[0]

    def press(self, caption):
        """Presses a button the way a screen reader user does: through its "Press" action."""
        action = self.control("push button", caption).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))

    def set_text(self, label, text):
        self.control("text entry", label).queryEditableText().setTextContents(text)

    def alert(self):
        """The message or error box on show, or None."""
        for child in self.app:
            if (child is not None and child.getRole() == pyatspi.ROLE_ALERT
                    and has_state(child, pyatspi.STATE_SHOWING)):
                return child
        return None

    def focused(self):
        """What has the keyboard focus, as (kind or role, name) of each focused object."""
        return [(control_kind(a) or a.getRoleName(), a.name) for a in descendants(self.app)
                if has_state(a, pyatspi.STATE_FOCUSED)]

    def wait_for_focus(self):
        """The window manager gives a new window the keyboard focus; waits until it has."""
        return poll(self.focused, "the keyboard focus in the window")


class ProgramTestCase(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="kovirda-a11y-")
        self.folder = self._folder.name
        self.program = RunningProgram(self.folder)
        self.addCleanup(self._folder.cleanup)
        self.addCleanup(self.program.stop)

    def assert_alert_reads(self, text):
        """A box is on show as an alert whose text a screen reader can read out."""
        alert = poll(self.program.alert, f"a box saying {text!r}")
        self.assertEqual(alert.name, "kovirda")  # the box's title
        shown = [a.name for a in descendants(alert)
                 if a.getRole() == pyatspi.ROLE_LABEL and has_state(a, pyatspi.STATE_SHOWING)
                 and a.name]
        self.assertEqual(shown, [text])
        ok = [a for a in descendants(alert) if control_kind(a) == "push button"]
        self.assertEqual([a.name for a in ok], ["OK"])
        poll(lambda: has_state(ok[0], pyatspi.STATE_FOCUSED), "the box's OK to take the focus")
        return alert

    def close_alert_by_keyboard(self):
        press_key(KEY_RETURN)
        poll(lambda: self.program.alert() is None, "the box to close")


class EveryControlIsNamed(ProgramTestCase):
    def test_all_seventeen_controls_have_their_name_and_role(self):
        found = sorted((kind, name) for kind, name, _ in self.program.controls())
        expected = sorted([("label", n) for n in LABELS] + [("text entry", n) for n in LABELS]
                          + [("push button", b) for b in BUTTONS])
        self.assertEqual(found, expected)

    def test_each_entry_is_labelled_by_the_label_beside_it(self):
        for name in LABELS:
            with self.subTest(name):
                entry = self.program.control("text entry", name)
                label = self.program.control("label", name)
                self.assertEqual(self._targets(entry, pyatspi.RELATION_LABELLED_BY), [label])
                self.assertEqual(self._targets(label, pyatspi.RELATION_LABEL_FOR), [entry])

    def test_the_window_bears_its_caption(self):
        self.assertEqual(self.program.window.name, "Kovirda")

    @staticmethod
    def _targets(accessible, relation_type):
        return [relation.getTarget(i) for relation in accessible.getRelationSet()
                if relation.getRelationType() == relation_type
                for i in range(relation.getNTargets())]


class BoxesAreRead(ProgramTestCase):
    def test_browsing_past_either_end_is_told(self):
        # A new, empty file: there is no record before or after.
        for caption, message in (("Előző", "Az első adatot látod"),
                                 ("Következő", "Az utolsó adatot látod")):
            with self.subTest(caption):
                self.program.press(caption)
                self.assert_alert_reads(message)
                self.close_alert_by_keyboard()

    def test_a_record_without_name_and_phone_is_refused_aloud(self):
        self.program.set_text("Város", "Szeged")
        self.program.press("Új adat")
        self.assert_alert_reads("A név és a telefonszám mezőket megkell adni")
        self.close_alert_by_keyboard()

    def test_an_error_box_is_read(self):
        self.program.set_text("Név", "Kiss Anna")
        self.program.set_text("Telefon", "06 30 123 4567")
        self.program.set_text("Fizetés", "sok")
        self.program.press("Új adat")
        self.assert_alert_reads("'sok' is not a valid integer value.")
        self.close_alert_by_keyboard()

    def test_a_screen_reader_is_told_when_a_box_appears(self):
        events.clear()
        self.program.press("Előző")
        alert = self.assert_alert_reads("Az első adatot látod")
        # Screen readers read an alert out when it becomes the active window.
        poll(lambda: ("window:activate", "alert", alert.name) in events,
             "the box's activation to be announced")
        self.close_alert_by_keyboard()


class KeyboardAlone(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.program.wait_for_focus()

    def tab_to(self, expected_kind, expected_name):
        before = self.program.focused()
        press_key(KEY_TAB)
        now = poll(lambda: (f := self.program.focused()) != before and f,
                   f"Tab to move the focus on from {before}")
        self.assertEqual(now, [(expected_kind, expected_name)],
                         f"Tab from {before} should reach {expected_name!r}")

    def type_into_focused(self, text):
        entry = [a for a in descendants(self.program.window)
                 if has_state(a, pyatspi.STATE_FOCUSED)][0]
        # One key at a time: a spare key mapped for one letter is mapped anew for the next one,
        # so each must have arrived before the next is pressed.
        for end in range(1, len(text) + 1):
            type_character(text[end - 1])
            poll(lambda: entry.queryText().getText(0, -1) == text[:end],
                 f"{text[:end]!r} to be typed")

    def test_tab_visits_every_control_in_order_and_comes_round(self):
        self.assertEqual(self.program.focused(), [("text entry", "Név")])
        for name in TAB_ORDER[1:] + TAB_ORDER[:1]:
            self.tab_to("text entry" if name in LABELS else "push button", name)

    def test_a_record_is_added_and_the_program_left_by_keyboard(self):
        typed = ["Kovács Éva", "Győr", "Fő utca 1, 2/3", "0612345678", "350000"]
        self.assertEqual(self.program.focused(), [("text entry", "Név")])
        self.type_into_focused(typed[0])
        for label, text in zip(LABELS[1:], typed[1:]):
            self.tab_to("text entry", label)
            self.type_into_focused(text)
        self.tab_to("push button", "Új adat")
        press_key(KEY_SPACE)  # composes the record from the edits
        self.tab_to("push button", "Következő")
        press_key(KEY_RETURN)  # an empty file has nothing after
        self.assert_alert_reads("Az utolsó adatot látod")
        self.close_alert_by_keyboard()
        poll(lambda: self.program.focused() == [("push button", "Következő")],
             "the focus to come back to Következő")
        self.tab_to("push button", "Előző")
        self.tab_to("push button", "Kiírás")
        press_key(KEY_RETURN)  # appends the record
        data = os.path.join(self.folder, "adatok.dat")
        poll(lambda: os.path.exists(data) and os.path.getsize(data) == RECORD_SIZE,
             "the record to be written")
        self.tab_to("push button", "Törlés")
        self.tab_to("push button", "Kilépés")
        press_key(KEY_SPACE)
        self.assertEqual(self.program.process.wait(timeout=60), 0)

        with open(data, "rb") as f:
            record = f.read()
        # What was typed is stored in Windows-1250.
        self.assertEqual(record[0:1 + 10], b"\x0aKov\xe1cs \xc9va")
        self.assertEqual(record[51:51 + 5], b"\x04Gy\xf5r")
        self.assertEqual(record[132:132 + 15], b"\x0eF\xf5 utca 1, 2/3")
        self.assertEqual(record[183:183 + 11], b"\x0a0612345678")
        self.assertEqual(int.from_bytes(record[204:208], "little", signed=True), 350000)


if __name__ == "__main__":
    program_path = os.path.abspath(sys.argv[1])

    # A test runner's time-out ends the script with SIGTERM: unwind as from Ctrl+C (which the
    # test runner lets through), so that the program, the X server and the buses end too.
    def interrupt(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)
    try:
        unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=2)
    finally:
        stop_session()
