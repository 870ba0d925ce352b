"""Opening an adatok.dat from a file manager starts the program in that file's folder.

Installs the built program into a temporary prefix, makes that prefix the only data folder besides
the system's (XDG_DATA_DIRS), and builds its MIME and desktop-entry caches there, as the system's
package triggers do. Then asks as a file manager asks: xdg-mime for a file's type and for the
type's default application, and gio (which GLib-based file managers use) to open the file. The
program started that way runs on Qt's offscreen platform; the test reads its working folder and
open files from /proc.

Usage: open_data_test.py CMAKE BUILD_DIR
"""

import configparser
import os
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


class OpenFromFileManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._root = tempfile.TemporaryDirectory(prefix="kovirda-open-data-")
        root = cls.root = cls._root.name
        # xdg-mime splits its data folders at blanks, so the prefix has none; the data folder
        # below has blanks and accents, as users' folders do.
        cls.prefix = os.path.join(root, "prefix")
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        share = os.path.join(cls.prefix, "share")

        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_MENU_PREFIX",
                     "KDE_SESSION_VERSION", "KDE_FULL_SESSION", "DESKTOP_SESSION"):
            env.pop(name, None)
        for name in ("home", "config", "data", "runtime"):
            os.mkdir(os.path.join(root, name), 0o700)
        env.update({
            "HOME": os.path.join(root, "home"),
            # Nobody's own choices (mimeapps.list) count: only what the prefix installed.
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_CONFIG_DIRS": os.path.join(root, "config"),
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_DATA_DIRS": f"{share}:/usr/share",
            "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
            # xdg-mime asks GLib, as on a GNOME desktop; gio finds local files without gvfs.
            "XDG_CURRENT_DESKTOP": "GNOME",
            "GIO_USE_VFS": "local",
            "QT_QPA_PLATFORM": "offscreen",
            "LC_ALL": "C.UTF-8",
        })
        cls.env = env
        # What the system's triggers do after a package installs such files.
        cls.run_tool(["update-mime-database", os.path.join(share, "mime")])
        cls.run_tool(["update-desktop-database", os.path.join(share, "applications")])

        cls.folder = os.path.join(root, "Személyek és mások")
        os.mkdir(cls.folder)
        cls.data_file = os.path.join(cls.folder, "adatok.dat")
        with open(cls.data_file, "wb") as f:
            f.write(one_record())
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
            self.assertEqual(os.readlink(f"/proc/{pid}/cwd"), self.folder)
            # The program has opened the file it was started for.
            self.wait_until(lambda: self.data_file in self.open_files(pid),
                            "the program to open the adatok.dat")
        finally:
            self.end(pid)
        with open(self.data_file, "rb") as f:
            self.assertEqual(f.read(), one_record())
        self.assertEqual(os.listdir(self.elsewhere), [])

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
