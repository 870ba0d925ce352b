"""Builds the Debian package with scripts/package.sh and checks it with Debian's own tools: what
dpkg-deb lists in it, what its control file says, lintian's verdict, and whether apt could install
it on this system.

Usage: check_package.py SOURCE_DIR BUILD_DIR HAS_KOVIRDA_DATA
  BUILD_DIR          where the package is built (a folder of the test build)
  HAS_KOVIRDA_DATA   1 when the project builds the kovirda-data program, else 0
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE_DIR, BUILD_DIR, HAS_KOVIRDA_DATA = sys.argv[1], sys.argv[2], sys.argv[3] == "1"

# Every file the package must hold, by its installed path.
FILES = [
    "/usr/bin/kovirda",
    "/usr/libexec/kovirda/open-data",
    "/usr/share/applications/kovirda.desktop",
    "/usr/share/applications/kovirda-open-data.desktop",
    "/usr/share/icons/hicolor/scalable/apps/kovirda.svg",
    "/usr/share/metainfo/org.example.kovirda.metainfo.xml",
    "/usr/share/mime/packages/kovirda.xml",
    "/usr/share/man/man1/kovirda.1.gz",
    "/usr/share/doc/kovirda/copyright",
    "/usr/share/doc/kovirda/changelog.gz",
]
DATA_PROGRAM_FILES = ["/usr/bin/kovirda-data", "/usr/share/man/man1/kovirda-data.1.gz"]
# The libraries the window links to, and Qt's Wayland plugin, which nothing links to.
DEPENDS = ["libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "qt6-wayland"]
# Lintian warnings left on purpose; README.md (Packaging) says why. Errors are never left.
LINTIAN_WARNINGS_LEFT = []


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._output = tempfile.TemporaryDirectory(prefix="kovirda-deb-")
        result = run([os.path.join(SOURCE_DIR, "scripts", "package.sh"),
                      "--build-dir", BUILD_DIR, cls._output.name])
        if result.returncode != 0:
            raise AssertionError(f"package.sh failed ({result.returncode}):\n{result.stderr}")
        cls.deb = result.stdout.strip().splitlines()[-1]
        contents = run(["dpkg-deb", "--contents", cls.deb], check=True).stdout
        # "-rwxr-xr-x root/root 64864 2026-12-15 07:31 ./usr/bin/kovirda"
        cls.entries = {}
        for line in contents.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            cls.entries[path.split(" -> ")[0].removeprefix(".")] = (mode, owner)
        cls.unpacked = os.path.join(cls._output.name, "unpacked")
        run(["dpkg-deb", "--extract", cls.deb, cls.unpacked], check=True)

    @classmethod
    def tearDownClass(cls):
        cls._output.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name], check=True).stdout.strip()

    def test_the_package_is_named_by_its_version_and_architecture(self):
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb),
                         f"kovirda_{self.field('Version')}_{arch}.deb")
        self.assertEqual(self.field("Package"), "kovirda")

    def test_the_package_holds_the_programs_entries_metadata_and_manuals(self):
        expected = FILES + (DATA_PROGRAM_FILES if HAS_KOVIRDA_DATA else [])
        for path in expected:
            with self.subTest(path):
                self.assertIn(path, self.entries)
                mode, owner = self.entries[path]
                self.assertEqual(owner, "root/root")
                executable = path.startswith(("/usr/bin/", "/usr/libexec/"))
                self.assertEqual(mode, "-rwxr-xr-x" if executable else "-rw-r--r--")
        if not HAS_KOVIRDA_DATA:
            self.assertNotIn("/usr/share/man/man1/kovirda-data.1.gz", self.entries)

    def test_the_dependencies_come_from_the_binaries_and_include_wayland(self):
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        for package in DEPENDS:
            with self.subTest(package):
                self.assertIn(package, depends)
        self.assertEqual(len(depends), len(set(depends)), depends)

    def test_lintian_finds_no_error_and_no_unexplained_warning(self):
        command = ["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0"]
        if LINTIAN_WARNINGS_LEFT:
            command += ["--suppress-tags", ",".join(LINTIAN_WARNINGS_LEFT)]
        result = run(command + [self.deb])
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual((result.returncode, tags), (0, []), result.stdout + result.stderr)

    def test_apt_could_install_it_here(self):
        result = run(["apt-get", "install", "--simulate", "--quiet", "--no-install-recommends",
                      self.deb], env=dict(os.environ, LC_ALL="C"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"(?m)^Conf kovirda ")

    def test_the_copyright_file_is_machine_readable_with_the_mit_licence(self):
        path = os.path.join(self.unpacked, "usr/share/doc/kovirda/copyright")
        with open(path, encoding="utf-8") as f:
            paragraphs = [p for p in f.read().split("\n\n") if p.strip()]
        fields = [dict(re.findall(r"(?m)^([A-Za-z-]+): ?(.*)$", p)) for p in paragraphs]
        self.assertEqual(fields[0]["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = next(f for f in fields if "Files" in f)
        self.assertEqual((files["Files"], files["License"]), ("*", "MIT"))
        self.assertIn("The Kovirda developers", files["Copyright"])
        # The stand-alone licence paragraph carries LICENSE's terms word for word.
        licence = next(p for p, f in zip(paragraphs, fields) if f.get("License") == "MIT"
                       and "Files" not in f)
        body = "\n".join("" if line == " ." else line[1:] for line in licence.splitlines()[1:])
        with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
            terms = f.read()
        self.assertIn(body.strip(), terms)
        self.assertTrue(body.strip().startswith("Permission is hereby granted"))

    def test_the_metadata_and_entries_in_the_package_validate(self):
        metainfo = os.path.join(self.unpacked,
                                "usr/share/metainfo/org.example.kovirda.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for entry in ("kovirda.desktop", "kovirda-open-data.desktop"):
            with self.subTest(entry):
                result = run(["desktop-file-validate",
                              os.path.join(self.unpacked, "usr/share/applications", entry)])
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_the_hidden_entry_runs_the_installed_launcher(self):
        path = os.path.join(self.unpacked, "usr/share/applications/kovirda-open-data.desktop")
        with open(path, encoding="utf-8") as f:
            exec_line = re.search(r"(?m)^Exec=(.*)$", f.read()).group(1)
        self.assertEqual(exec_line, "/usr/libexec/kovirda/open-data %f")
        with open(os.path.join(self.unpacked, "usr/libexec/kovirda/open-data"),
                  encoding="utf-8") as f:
            self.assertRegex(f.read(), r"(?m)^exec '/usr/bin/kovirda'$")

    def test_the_release_is_the_same_everywhere(self):
        version = self.field("Version")
        root = ElementTree.parse(os.path.join(
            self.unpacked, "usr/share/metainfo/org.example.kovirda.metainfo.xml")).getroot()
        self.assertEqual(root.find("releases/release").get("version"), version)
        for manual in ("kovirda.1", "kovirda-data.1"):
            with self.subTest(manual), open(os.path.join(SOURCE_DIR, "docs", "man", manual),
                                            encoding="utf-8") as f:
                self.assertIn(f'"Kovirda {version}"', f.readline())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
