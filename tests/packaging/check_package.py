"""Builds the Debian packages with scripts/package.sh (dpkg-buildpackage in a fresh copy of the
tree) and checks them with Debian's own tools: what dpkg-deb lists in the window's package and in
kovirda-cli's (the package of the command kovirda-data), what their control files say, how their
programs are hardened and built (blhc on the build log), their debug symbols packages, lintian's
verdict on everything the build made, whether apt could install them
on this system, whether the source package unpacks to the tree it was built from, and the
package's own tests (debian/tests) run on the programs as packaged. Apart from the packages, the
source configures under every kind of Debian revision at the top of debian/changelog.

Usage: check_package.py SOURCE_DIR BUILD_DIR HAS_KOVIRDA_DATA
  BUILD_DIR          where the package is built (a folder of the test build)
  HAS_KOVIRDA_DATA   1 when the project builds the kovirda-data program, else 0
"""

import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

SOURCE_DIR, BUILD_DIR, HAS_KOVIRDA_DATA = sys.argv[1], sys.argv[2], sys.argv[3] == "1"

# Every file the window's package must hold, by its installed path.
FILES = [
    "/usr/bin/kovirda",
    "/usr/libexec/kovirda/open-data",
    "/usr/share/applications/kovirda.desktop",
    "/usr/share/applications/kovirda-open-data.desktop",
    "/usr/share/icons/hicolor/scalable/apps/kovirda.svg",
    "/usr/share/metainfo/org.example.kovirda.metainfo.xml",
    "/usr/share/mime/packages/kovirda.xml",
    "/usr/share/man/man1/kovirda.1.gz",
    "/usr/share/man/hu/man1/kovirda.1.gz",
    "/usr/share/doc/kovirda/copyright",
    "/usr/share/doc/kovirda/changelog.Debian.gz",
]
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                           text=True, check=True).stdout.strip()
# kovirda-data's spreadsheet formats, loaded only when a workbook is read or written: a module in
# the package's private library folder, which needs no shlibs file of its own.
SHEETS_MODULE = f"/usr/lib/{MULTIARCH}/kovirda/kovirda-data-sheets.so"
# And the package of the command-line tool kovirda-data.
DATA_PROGRAM_FILES = ["/usr/bin/kovirda-data", SHEETS_MODULE, "/usr/share/man/man1/kovirda-data.1.gz",
                      "/usr/share/man/hu/man1/kovirda-data.1.gz",
                      "/usr/share/locale/hu/LC_MESSAGES/kovirda-data.mo",
                      "/usr/share/bash-completion/completions/kovirda-data",
                      "/usr/share/doc/kovirda-cli/copyright",
                      "/usr/share/doc/kovirda-cli/changelog.Debian.gz"]
# The libraries the window links to.
DEPENDS = ["libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6"]
# The libraries of the spreadsheet module, which only it links to.
DATA_PROGRAM_DEPENDS = ["libzip4", "libxlsxwriter4", "libexpat1"]
# Lintian warnings left on purpose; README.md (Packaging) says why. Errors are never left.
LINTIAN_WARNINGS_LEFT = ["initial-upload-closes-no-bugs"]
# Informational and pedantic tags lintian may show; README.md (Packaging) says why each stays.
LINTIAN_NOTES_EXPLAINED = ["hardening-no-fortify-functions", "debian-watch-does-not-check-openpgp-signature"]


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
        cls.build_log = result.stderr
        cls.made = sorted(os.listdir(cls._output.name))
        cls.data_deb = None
        if HAS_KOVIRDA_DATA:
            cls.data_deb = os.path.join(cls._output.name, os.path.basename(cls.deb).replace(
                "kovirda_", "kovirda-cli_", 1))
        # Both packages unpacked into one tree, as installed together.
        cls.unpacked = os.path.join(cls._output.name, "unpacked")
        cls.entries = {}
        for deb in filter(None, (cls.deb, cls.data_deb)):
            cls.entries[deb] = cls.contents(deb)
            run(["dpkg-deb", "--extract", deb, cls.unpacked], check=True)

    @staticmethod
    def contents(deb):
        """Each path a package holds, with its mode and owner."""
        # "-rwxr-xr-x root/root 64864 2026-12-15 07:31 ./usr/bin/kovirda"
        entries = {}
        for line in run(["dpkg-deb", "--contents", deb], check=True).stdout.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path.split(" -> ")[0].removeprefix(".")] = (mode, owner)
        return entries

    @classmethod
    def tearDownClass(cls):
        cls._output.cleanup()

    def made_file(self, prefix, suffix):
        found = [f for f in self.made if f.startswith(prefix) and f.endswith(suffix)]
        self.assertEqual(len(found), 1, self.made)
        return os.path.join(self._output.name, found[0])

    def field(self, name, deb=None):
        return run(["dpkg-deb", "--field", deb or self.deb, name], check=True).stdout.strip()

    def test_the_package_is_named_by_its_version_and_architecture(self):
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb),
                         f"kovirda_{self.field('Version')}_{arch}.deb")
        self.assertEqual(self.field("Package"), "kovirda")

    def test_each_package_holds_its_programs_entries_metadata_and_manuals(self):
        packages = [(self.deb, FILES)] + ([(self.data_deb, DATA_PROGRAM_FILES)] if HAS_KOVIRDA_DATA else [])
        for deb, expected in packages:
            entries = self.entries[deb]
            for path in expected:
                with self.subTest(path):
                    self.assertIn(path, entries)
                    mode, owner = entries[path]
                    self.assertEqual(owner, "root/root")
                    executable = path.startswith(("/usr/bin/", "/usr/libexec/"))
                    self.assertEqual(mode, "-rwxr-xr-x" if executable else "-rw-r--r--")
        # Each file in one package only: the window's holds nothing of the command-line tool.
        window_files = {p for p in self.entries[self.deb] if not p.endswith("/")}
        self.assertEqual([p for p in window_files if "kovirda-data" in p], [])
        if HAS_KOVIRDA_DATA:
            data_files = {p for p in self.entries[self.data_deb] if not p.endswith("/")}
            self.assertEqual(window_files & data_files, set())

    def test_the_command_line_package_is_a_tool_without_qt(self):
        if not HAS_KOVIRDA_DATA:
            self.skipTest("kovirda-data is not built")
        depends = [d.strip().split()[0] for d in self.field("Depends", self.data_deb).split(",")]
        for package in ["libc6"] + DATA_PROGRAM_DEPENDS:
            with self.subTest(package):
                self.assertIn(package, depends)
        self.assertEqual([d for d in depends if "qt" in d or d == "kovirda"], [], depends)
        self.assertEqual(self.field("Multi-Arch", self.data_deb), "foreign")
        self.assertEqual(self.field("Section", self.data_deb), "utils")
        # The window works without it and only suggests it.
        self.assertNotIn("kovirda-cli", self.field("Depends"))
        self.assertIn("kovirda-cli", self.field("Suggests"))

    def test_the_dependencies_come_from_the_binaries_and_wayland_is_recommended(self):
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        for package in DEPENDS:
            with self.subTest(package):
                self.assertIn(package, depends)
        self.assertEqual(len(depends), len(set(depends)), depends)
        # Qt's Wayland plugin, which nothing links to: X11 and XWayland do without it.
        self.assertNotIn("qt6-wayland", depends)
        self.assertEqual(self.field("Recommends"), "qt6-wayland")
        # Programs, an entry and data files, the same for every architecture that asks.
        self.assertEqual(self.field("Multi-Arch"), "foreign")

    def test_the_build_made_source_and_binary_packages_and_their_records(self):
        version = self.field("Version")
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        upstream = version.rsplit("-", 1)[0]
        data_debs = [f"kovirda-cli_{version}_{arch}.deb",
                     f"kovirda-cli-dbgsym_{version}_{arch}.deb"] if HAS_KOVIRDA_DATA else []
        self.assertEqual(self.made, sorted([
            f"kovirda_{version}.dsc", f"kovirda_{upstream}.orig.tar.xz",
            f"kovirda_{version}.debian.tar.xz",
            f"kovirda_{version}_{arch}.deb", f"kovirda-dbgsym_{version}_{arch}.deb",
            f"kovirda_{version}_{arch}.buildinfo", f"kovirda_{version}_{arch}.changes"] + data_debs))

    def test_lintian_finds_no_error_and_no_unexplained_warning(self):
        for path in self.lintian_targets():
            with self.subTest(os.path.basename(path)):
                command = ["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0",
                           "--display-experimental", "--display-info", "--pedantic"]
                if LINTIAN_WARNINGS_LEFT:
                    command += ["--suppress-tags", ",".join(LINTIAN_WARNINGS_LEFT)]
                result = run(command + [path])
                tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
                self.assertEqual((result.returncode, tags), (0, []), result.stdout + result.stderr)
                # "I: kovirda: TAG [where]", "X: kovirda source: TAG [where]"
                notes = {m.group(1) for m in re.finditer(r"(?m)^[IPX]: [^:]+: (\S+)", result.stdout)}
                self.assertLessEqual(notes, set(LINTIAN_NOTES_EXPLAINED), result.stdout)

    def lintian_targets(self):
        # The .changes, as a sponsor checks an upload: it brings in the .dsc, every .deb and the
        # .buildinfo as one group, so that lintian sees, say, each -dbgsym package beside the
        # package its documentation folder points to.
        return [self.made_file("kovirda_", ".changes")]

    def test_the_readme_explains_every_lintian_note_left(self):
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
            packaging = f.read().split("\n## Packaging", 1)[1].split("\n## ", 1)[0]
        for tag in LINTIAN_WARNINGS_LEFT + LINTIAN_NOTES_EXPLAINED:
            with self.subTest(tag):
                self.assertIn(f"`{tag}`", packaging)

    def test_the_programs_are_hardened(self):
        for program in ("usr/bin/kovirda", "usr/bin/kovirda-data", SHEETS_MODULE[1:]):
            path = os.path.join(self.unpacked, program)
            if not os.path.exists(path):
                continue
            with self.subTest(program):
                header = run(["readelf", "--file-header", "--wide", path], check=True).stdout
                self.assertRegex(header, r"Type:\s+DYN ")  # position-independent
                segments = run(["readelf", "--program-headers", "--wide", path], check=True).stdout
                self.assertIn("GNU_RELRO", segments)
                self.assertRegex(segments, r"GNU_STACK(\s+\S+){5}\s+RW ")  # no executable stack
                dynamic = run(["readelf", "--dynamic", "--wide", path], check=True).stdout
                self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags: NOW" + ("" if program.endswith(".so") else " PIE"))
                self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
                symbols = run(["readelf", "--dyn-syms", "--wide", path], check=True).stdout
                self.assertIn("__stack_chk_fail", symbols)
                sections = run(["readelf", "--section-headers", "--wide", path], check=True).stdout
                self.assertNotIn(".debug_info", sections)  # stripped into the -dbgsym package

    def test_blhc_finds_every_hardening_flag_in_the_build_log(self):
        with tempfile.NamedTemporaryFile("w", suffix=".build", encoding="utf-8") as log:
            log.write(self.build_log)
            log.flush()
            result = run(["blhc", "--all", log.name])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_the_debug_symbols_packages_hold_each_programs_symbols(self):
        programs = [("kovirda", "usr/bin/kovirda")]
        if HAS_KOVIRDA_DATA:
            programs += [("kovirda-cli", "usr/bin/kovirda-data"), ("kovirda-cli", SHEETS_MODULE[1:])]
        for package, program in programs:
            with self.subTest(program):
                dbgsym = self.made_file(f"{package}-dbgsym_", ".deb")
                fields = run(["dpkg-deb", "--field", dbgsym, "Package", "Depends"], check=True).stdout
                self.assertIn(f"Package: {package}-dbgsym", fields)
                self.assertRegex(fields, f"Depends: {re.escape(package)} \\(= "
                                 + re.escape(self.field("Version")) + r"\)")
                listed = run(["dpkg-deb", "--contents", dbgsym], check=True).stdout
                notes = run(["readelf", "--notes", os.path.join(self.unpacked, program)],
                            check=True).stdout
                build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
                self.assertIn(f"./usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug",
                              listed)

    def upstream_version(self):
        return self.field("Version").rsplit("-", 1)[0]

    def test_the_programs_report_the_upstream_version(self):
        if not HAS_KOVIRDA_DATA:
            self.skipTest("kovirda-data is not built")
        result = run([os.path.join(self.unpacked, "usr/bin/kovirda-data"), "--version"],
                     check=True)
        self.assertEqual(result.stdout, f"kovirda-data {self.upstream_version()}\n")

    def test_the_packaged_data_program_loads_its_own_spreadsheet_module(self):
        if not HAS_KOVIRDA_DATA:
            self.skipTest("kovirda-data is not built")
        with tempfile.TemporaryDirectory(prefix="kovirda-deb-sheets-") as folder:
            open(os.path.join(folder, "adatok.dat"), "wb").close()
            result = run([os.path.join(self.unpacked, "usr/bin/kovirda-data"), "export", "--output",
                          "list.xlsx"], cwd=folder, env=dict(os.environ, LD_DEBUG="libs"))
            self.assertEqual(result.returncode, 0, result.stderr[-2000:])
            self.assertIn("calling init: " + os.path.join(self.unpacked, SHEETS_MODULE[1:]), result.stderr)
            with zipfile.ZipFile(os.path.join(folder, "list.xlsx")) as workbook:
                self.assertIn("xl/workbook.xml", workbook.namelist())

    def test_the_source_package_unpacks_to_the_tree_it_was_built_from(self):
        with tempfile.TemporaryDirectory(prefix="kovirda-dsc-") as folder:
            unpacked = os.path.join(folder, "kovirda")
            result = run(["dpkg-source", "--no-check", "-x", self.made_file("kovirda_", ".dsc"), unpacked])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            ours = run(["git", "-C", SOURCE_DIR, "ls-files", "--cached", "--others",
                        "--exclude-standard"], check=True).stdout.splitlines()
            # The upstream tarball and the packaging hold every file git lists; dpkg-source adds
            # its own record of the (no) patches applied, .pc/.
            expected = sorted(f for f in ours if os.path.lexists(os.path.join(SOURCE_DIR, f)))
            found = sorted(os.path.relpath(os.path.join(top, name), unpacked)
                           for top, _dirs, names in os.walk(unpacked) for name in names)
            found = [f for f in found if not f.startswith(".pc/")]
            self.assertEqual(found, expected)
            # The copy package.sh built from, file for file.
            built = os.path.join(BUILD_DIR, "source", "kovirda")
            _match, mismatch, errors = filecmp.cmpfiles(unpacked, built, expected, shallow=False)
            self.assertEqual((mismatch, errors), ([], []))
            self.assertTrue(os.access(os.path.join(unpacked, "debian/rules"), os.X_OK))

    def test_apt_could_install_them_here(self):
        debs = list(filter(None, (self.deb, self.data_deb)))
        result = run(["apt-get", "install", "--simulate", "--quiet", "--no-install-recommends"]
                     + debs, env=dict(os.environ, LC_ALL="C"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"(?m)^Conf kovirda ")
        if self.data_deb:
            self.assertRegex(result.stdout, r"(?m)^Conf kovirda-cli ")

    def test_the_packages_own_tests_pass_on_the_packaged_programs(self):
        """debian/tests/control, as autopkgtest runs it, with the programs unpacked here instead
        of installed: each test's packages must be installable, and each test must pass."""
        with open(os.path.join(SOURCE_DIR, "debian", "tests", "control"), encoding="utf-8") as f:
            stanzas = [s for s in re.split(r"\n\s*\n", re.sub(r"(?m)^#.*\n", "", f.read())) if s.strip()]
        self.assertGreaterEqual(len(stanzas), 2)
        bin_dir = os.path.join(self.unpacked, "usr", "bin")
        # The system's own python3 first, as on a machine autopkgtest installs the packages on.
        env = dict(os.environ, PATH=os.pathsep.join([bin_dir, "/usr/bin", "/bin", os.environ["PATH"]]),
                   KOVIRDA_DATA=os.path.join(bin_dir, "kovirda-data"),
                   KOVIRDA=os.path.join(bin_dir, "kovirda"))
        for stanza in stanzas:
            fields = dict((k, " ".join(v.split())) for k, v in
                          re.findall(r"(?ms)^([A-Za-z-]+):(.*?)(?=^[A-Za-z-]+:|\Z)", stanza))
            self.assertEqual(fields.get("Restrictions"), "allow-stderr")
            ours = {"kovirda", "kovirda-cli"}
            for package in (d.strip() for d in fields["Depends"].split(",") if d.strip()):
                if package in ours:
                    if package == "kovirda-cli" and not HAS_KOVIRDA_DATA:
                        break
                    continue
                status = run(["dpkg-query", "-W", "-f=${Status}", package]).stdout
                self.assertEqual(status, "install ok installed", package)
            else:
                # Every test has a name, which autopkgtest reports it by.
                self.assertNotIn("Test-Command", fields)
                command = [os.path.join(SOURCE_DIR, "debian", "tests", fields["Tests"])]
                with self.subTest(fields["Tests"]), \
                        tempfile.TemporaryDirectory(prefix="kovirda-autopkgtest-") as tmp:
                    result = run(command, cwd=SOURCE_DIR, timeout=600,
                                 env=dict(env, AUTOPKGTEST_TMP=tmp))
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_copyright_file_is_machine_readable_with_the_mit_licence(self):
        for package in ("kovirda",) + (("kovirda-cli",) if HAS_KOVIRDA_DATA else ()):
            with self.subTest(package):
                self.check_copyright(os.path.join(self.unpacked, f"usr/share/doc/{package}/copyright"))

    def check_copyright(self, path):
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
        version = self.upstream_version()
        root = ElementTree.parse(os.path.join(
            self.unpacked, "usr/share/metainfo/org.example.kovirda.metainfo.xml")).getroot()
        self.assertEqual(root.find("releases/release").get("version"), version)
        for manual in ("kovirda.1", "hu/kovirda.1", "kovirda-data.1", "hu/kovirda-data.1"):
            with self.subTest(manual), open(os.path.join(SOURCE_DIR, "docs", "man", manual),
                                            encoding="utf-8") as f:
                self.assertIn(f'"Kovirda {version}"', f.readline())


class DebianRevision(unittest.TestCase):
    """The Debian revision at the top of debian/changelog is Debian's alone: the first upload, a
    binNMU, an NMU, a stable update and an epoch all configure as debian/rules does, and the
    programs keep the upstream version the source names."""

    def test_every_kind_of_revision_configures_with_the_upstream_version(self):
        files = run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others",
                     "--exclude-standard"], check=True).stdout.split("\0")
        with tempfile.TemporaryDirectory(prefix="kovirda-revision-") as folder:
            tree = os.path.join(folder, "kovirda")
            for name in filter(None, files):
                if os.path.isfile(os.path.join(SOURCE_DIR, name)):
                    os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
                    shutil.copy2(os.path.join(SOURCE_DIR, name), os.path.join(tree, name))
            changelog = os.path.join(tree, "debian", "changelog")
            with open(changelog, encoding="utf-8") as f:
                entry = f.read()
            upstream = re.match(r"kovirda \(([^)-]+)-", entry).group(1)
            for version in (f"{upstream}-1", f"{upstream}-1+b1", f"{upstream}-1.1",
                            f"{upstream}-1~deb12u1", f"1:{upstream}-2"):
                with self.subTest(version):
                    with open(changelog, "w", encoding="utf-8") as f:
                        f.write(re.sub(r"^kovirda \([^)]*\)", f"kovirda ({version})", entry))
                    shutil.rmtree(os.path.join(tree, "obj-" + MULTIARCH), ignore_errors=True)
                    result = run(["debian/rules", "override_dh_auto_configure"], cwd=tree,
                                 env=dict(os.environ, DEB_BUILD_OPTIONS="nocheck"))
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    with open(os.path.join(tree, "obj-" + MULTIARCH, "CMakeCache.txt"),
                              encoding="utf-8") as f:
                        self.assertIn(f"CMAKE_PROJECT_VERSION:STATIC={upstream}\n", f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
