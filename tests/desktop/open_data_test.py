"""Opening an adatok.dat from a file manager starts the program in that file's folder.

Installs the built program into a temporary prefix, makes that prefix the only data folder besides
the system's (XDG_DATA_DIRS), and builds its MIME and desktop-entry caches there, as the system's
package triggers do. Then asks as a file manager asks: xdg-mime for a file's type and for the
type's default application, and gio (which GLib-based file managers use) to open the file. The
program started that way runs on Qt's offscreen platform; the test reads its working folder and
open files from /proc.

The launcher is also run by itself, on folders whose names a shell easily gets wrong (ending in
newlines, "-", relative while CDPATH is set); and the entry is installed under a prefix holding a
%, its Exec= read by the desktop entry format's own rules, and run.

Usage: open_data_test.py CMAKE BUILD_DIR
"""

import configparser
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CMAKE, BUILD_DIR = sys.argv[1], sys.argv[2]
DATA_TYPE = "application/x-kovirda-data"
OPEN_ENTRY = "kovirda-open-data.desktop"
RECORD_SIZE = 212
WAIT_SECONDS = 30.0


def one_record():
    """A stored person as the program writes one: Windows-1250 texts after their length bytes."""
    def text(value, capacity):
        data = value.encode("cp1250")
        return bytes([len(data)]) + data.ljust(capacity, b"\0")
    record = (text("Kovács Éva", 50) + text("Budapest", 80) + text("Petőfi u. 12", 50)
              + text("06 1 234 5678", 20) + (412000).to_bytes(4, "little", signed=True)
              + b"\1\0\0\0")
    assert len(record) == RECORD_SIZE
    return record


def install(prefix):
    subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL)


def desktop_environment(root, prefix):
    """A desktop session of nobody in particular, in folders under `root`, whose data folders
    are the prefix's and the system's."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_MENU_PREFIX",
                 "KDE_SESSION_VERSION", "KDE_FULL_SESSION", "DESKTOP_SESSION", "CDPATH"):
        env.pop(name, None)
    for name in ("home", "config", "data", "runtime"):
        os.mkdir(os.path.join(root, name), 0o700)
    env.update({
        "HOME": os.path.join(root, "home"),
        # Nobody's own choices (mimeapps.list) count: only what the prefix installed.
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_CONFIG_DIRS": os.path.join(root, "config"),
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "XDG_DATA_DIRS": f"{os.path.join(prefix, 'share')}:/usr/share",
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        # xdg-mime asks GLib, as on a GNOME desktop; gio finds local files without gvfs.
        "XDG_CURRENT_DESKTOP": "GNOME",
        "GIO_USE_VFS": "local",
        "QT_QPA_PLATFORM": "offscreen",
        "LC_ALL": "C.UTF-8",
    })
    return env


def make_data_folder(path):
    os.mkdir(path)
    data_file = os.path.join(path, "adatok.dat")
    with open(data_file, "wb") as f:
        f.write(one_record())
    return data_file


class ProgramsStarted(unittest.TestCase):
    """Finds the program a launch started, by the path only this test installed it at."""

    # -- processes ------------------------------------------------------------------------------

    @staticmethod
    def processes_of(program):
        """The ids of the running processes of `program`, a path that only this test installed."""
        found = set()
        for name in os.listdir("/proc"):
            if name.isdigit():
                try:
                    if os.readlink(f"/proc/{name}/exe") == program:
                        found.add(int(name))
                except OSError:
                    pass  # gone meanwhile, or not ours to look at
        return found

    def wait_for_new_process(self, program, before):
        started = self.wait_until(lambda: self.processes_of(program) - before,
                                  f"{program} to start")
        self.assertEqual(len(started), 1, f"more than one program started: {started}")
        return started.pop()

    @staticmethod
    def open_files(pid):
        files = set()
        fd_dir = f"/proc/{pid}/fd"
        for fd in os.listdir(fd_dir):
            try:
                files.add(os.readlink(os.path.join(fd_dir, fd)))
            except OSError:
                pass
        return files

    @staticmethod
    def wait_until(condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.05)

    @staticmethod
    def running(pid):
        """Whether the process is still there and not merely waiting to be reaped (it is not
        this test's child: gio started it)."""
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def end(self, pid):
        """Ends the program this test started, by its id."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                return
            deadline = time.monotonic() + 5
            while self.running(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            if not self.running(pid):
                return

    def check_runs_in(self, pid, folder):
        """The program `pid` works in `folder` and has opened the adatok.dat there."""
        self.assertEqual(os.readlink(f"/proc/{pid}/cwd"), folder)
        data_file = os.path.join(folder, "adatok.dat")
        self.wait_until(lambda: data_file in self.open_files(pid),
                        f"the program to open {data_file!r}")


class OpenFromFileManager(ProgramsStarted):
    @classmethod
    def setUpClass(cls):
        cls._root = tempfile.TemporaryDirectory(prefix="kovirda-open-data-")
        root = cls.root = cls._root.name
        # xdg-mime splits its data folders at blanks, so the prefix has none; the data folder
        # below has blanks and accents, as users' folders do.
        cls.prefix = os.path.join(root, "prefix")
        install(cls.prefix)
        share = os.path.join(cls.prefix, "share")
        cls.env = desktop_environment(root, cls.prefix)
        # What the system's triggers do after a package installs such files.
        cls.run_tool(["update-mime-database", os.path.join(share, "mime")])
        cls.run_tool(["update-desktop-database", os.path.join(share, "applications")])

        cls.folder = os.path.join(root, "Személyek és mások")
        cls.data_file = make_data_folder(cls.folder)
        # The launching process stands elsewhere, so the folder cannot come from it.
        cls.elsewhere = os.path.join(root, "elsewhere")
        os.mkdir(cls.elsewhere)

    @classmethod
    def tearDownClass(cls):
        cls._root.cleanup()

    @classmethod
    def run_tool(cls, command):
        result = subprocess.run(command, env=cls.env, cwd=getattr(cls, "elsewhere", None),
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"{command} failed ({result.returncode}):\n"
                                 f"{result.stdout}{result.stderr}")
        return result.stdout.strip()

    def file_type(self, path):
        return self.run_tool(["xdg-mime", "query", "filetype", path])

    def test_only_a_file_named_exactly_adatok_dat_has_the_type(self):
        self.assertEqual(self.file_type(self.data_file), DATA_TYPE)
        for name in ("masik.dat", "Adatok.dat", "adatok.dat.bak"):
            with self.subTest(name):
                other = os.path.join(self.folder, name)
                with open(other, "wb") as f:
                    f.write(one_record())
                try:
                    self.assertNotEqual(self.file_type(other), DATA_TYPE)
                finally:
                    os.remove(other)

    def test_the_type_opens_with_the_hidden_entry(self):
        self.assertEqual(self.run_tool(["xdg-mime", "query", "default", DATA_TYPE]), OPEN_ENTRY)
        path = os.path.join(self.prefix, "share", "applications", OPEN_ENTRY)
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str
        with open(path, encoding="utf-8") as text:
            entry.read_file(text)
        entry = entry["Desktop Entry"]
        # Not in the menus: the menu has the program's own entry.
        self.assertEqual(entry["NoDisplay"], "true")
        self.assertEqual(entry["MimeType"], f"{DATA_TYPE};")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_opening_the_file_starts_the_program_in_its_folder(self):
        program = os.path.join(self.prefix, "bin", "kovirda")
        before = self.processes_of(program)
        # The program keeps gio's output streams: they go to a file, not to a pipe that
        # would stay open while it runs.
        with open(os.path.join(self.root, "gio-open.log"), "wb") as log:
            status = subprocess.run(["gio", "open", self.data_file], env=self.env,
                                    cwd=self.elsewhere, stdout=log, stderr=log,
                                    stdin=subprocess.DEVNULL, timeout=60).returncode
        self.assertEqual(status, 0, "gio open failed")
        pid = self.wait_for_new_process(program, before)
        try:
            self.check_runs_in(pid, self.folder)
        finally:
            self.end(pid)
        with open(self.data_file, "rb") as f:
            self.assertEqual(f.read(), one_record())
        self.assertEqual(os.listdir(self.elsewhere), [])

    def test_the_launcher_starts_the_program_in_the_folder_it_is_given(self):
        launcher = os.path.join(self.prefix, "libexec", "kovirda", "open-data")
        program = os.path.join(self.prefix, "bin", "kovirda")
        decoys = os.path.join(self.root, "decoys")
        os.mkdir(decoys)
        for folder in ("Mappa\n\n", "Közös", "-",
                       # where a launcher that lost the newlines, or asked CDPATH, would go
                       "Mappa", os.path.join(decoys, "Közös")):
            make_data_folder(os.path.join(self.root, folder))
        cases = (
            # (what, the folder, the launcher's argument, CDPATH)
            ("a name ending in newlines", "Mappa\n\n",
             os.path.join(self.root, "Mappa\n\n", "adatok.dat"), None),
            ("a relative path while CDPATH is set", "Közös", "Közös/adatok.dat", decoys),
            ("a folder named -", "-", "-/adatok.dat", None),
        )
        for what, folder, argument, cdpath in cases:
            with self.subTest(what):
                env = dict(self.env, **({"CDPATH": cdpath} if cdpath else {}))
                with open(os.path.join(self.root, "launcher.log"), "wb") as log:
                    launched = subprocess.Popen([launcher, argument], env=env, cwd=self.root,
                                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
                try:
                    # The launcher becomes the program; should it end instead, it failed.
                    self.wait_until(lambda: launched.poll() is not None
                                    or self.processes_of(program) == {launched.pid},
                                    "the launcher to start the program")
                    self.assertIsNone(launched.poll(), "the launcher ended")
                    self.check_runs_in(launched.pid, os.path.join(self.root, folder))
                finally:
                    launched.terminate()
                    launched.wait(timeout=WAIT_SECONDS)


def exec_command(value, file):
    """The command line an entry's Exec= value runs for `file`, read by the desktop entry
    format's rules: the string's own escapes, then arguments (a quoted one with \\ before
    " ` $ and \\), then %f, an argument of its own, for the file and %% for a literal %. Any other
    % fails the test."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    value = re.sub(r"\\(.)", lambda m: escapes[m.group(1)], value)
    words, at = [], 0
    while at < len(value):
        if value[at] == " ":
            at += 1
            continue
        word, quoted = "", value[at] == '"'
        if quoted:
            at += 1
            while value[at] != '"':
                at += value[at] == "\\"
                word += value[at]
                at += 1
            at += 1
        else:
            while at < len(value) and value[at] != " ":
                word += value[at]
                at += 1
        words.append((word, quoted))

    def literal(word):
        pieces = re.split(r"(%.?)", word)
        for piece in pieces[1::2]:
            if piece != "%%":
                raise AssertionError(f"{piece!r} inside the argument {word!r} of Exec={value}")
        return "".join("%" if i % 2 else piece for i, piece in enumerate(pieces))

    return [file if (word, quoted) == ("%f", False) else literal(word) for word, quoted in words]


class InstalledUnderAPrefixWithAPercentSign(ProgramsStarted):
    """A % in the prefix is no field code of the entry: a literal % is written %% in Exec=.
    (gio cannot load such an entry: GLib 2.74 looks for the program before it reads %% as %.)"""

    def test_the_entry_starts_the_program_in_the_files_folder(self):
        with tempfile.TemporaryDirectory(prefix="kovirda-percent-") as root:
            prefix = os.path.join(root, "100%f kész")
            install(prefix)
            env = desktop_environment(root, prefix)
            path = os.path.join(prefix, "share", "applications", OPEN_ENTRY)
            result = subprocess.run(["desktop-file-validate", path], capture_output=True,
                                    text=True)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
            entry = configparser.ConfigParser(interpolation=None, strict=True)
            entry.optionxform = str
            with open(path, encoding="utf-8") as text:
                entry.read_file(text)

            folder = os.path.join(root, "Személyek")
            data_file = make_data_folder(folder)
            command = exec_command(entry["Desktop Entry"]["Exec"], data_file)
            launcher = os.path.join(prefix, "libexec", "kovirda", "open-data")
            self.assertEqual(command, [launcher, data_file])
            with open(os.path.join(root, "launcher.log"), "wb") as log:
                launched = subprocess.Popen(command, env=env, cwd=root,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                program = os.path.join(prefix, "bin", "kovirda")
                self.wait_until(lambda: launched.poll() is not None
                                or self.processes_of(program) == {launched.pid},
                                "the launcher to start the program")
                self.assertIsNone(launched.poll(), "the launcher ended")
                self.check_runs_in(launched.pid, folder)
            finally:
                launched.terminate()
                launched.wait(timeout=WAIT_SECONDS)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
