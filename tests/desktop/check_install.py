"""Installs the built program into a temporary prefix, as a packager would, and checks that the
program, its desktop entry and its icon land where menus look for them, and that the entry is valid;
and that the AppStream metadata, the MIME type and the manual page are installed and valid.

Usage: check_install.py CMAKE BUILD_DIR
"""

import configparser
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

DESKTOP_ID = "kovirda"
ENTRY = f"share/applications/{DESKTOP_ID}.desktop"
OPEN_DATA_ENTRY = "share/applications/kovirda-open-data.desktop"
ICON = f"share/icons/hicolor/scalable/apps/{DESKTOP_ID}.svg"
PROGRAM = "bin/kovirda"
METAINFO = "share/metainfo/org.example.kovirda.metainfo.xml"
MIME_PACKAGE = "share/mime/packages/kovirda.xml"
MANUAL = "share/man/man1/kovirda.1"
DATA_PROGRAM = "bin/kovirda-data"
COMPLETION = "share/bash-completion/completions/kovirda-data"

CMAKE, BUILD_DIR = sys.argv[1], sys.argv[2]


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._prefix = tempfile.TemporaryDirectory(prefix="kovirda-install-")
        cls.prefix = cls._prefix.name
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        cls.entry = cls.read_entry(ENTRY)

    @classmethod
    def read_entry(cls, relative):
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str  # keys are case-sensitive
        with open(os.path.join(cls.prefix, relative), encoding="utf-8") as text:
            entry.read_file(text)
        return entry["Desktop Entry"]

    @classmethod
    def tearDownClass(cls):
        cls._prefix.cleanup()

    def installed(self, relative):
        return os.path.join(self.prefix, relative)

    def test_the_three_files_are_installed(self):
        for relative in (PROGRAM, ENTRY, ICON):
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.installed(relative)))
        self.assertTrue(os.access(self.installed(PROGRAM), os.X_OK))

    def test_the_metadata_type_and_manual_are_installed(self):
        for relative in (METAINFO, MIME_PACKAGE, MANUAL):
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.installed(relative)))

    def test_bash_completion_finds_the_data_programs_completion(self):
        if not os.path.exists(self.installed(DATA_PROGRAM)):
            self.assertFalse(os.path.exists(self.installed(COMPLETION)))
            return
        self.assertTrue(os.path.isfile(self.installed(COMPLETION)))
        # bash-completion loads a command's completion on first use from the share/ folders of
        # XDG_DATA_DIRS, as in a session that has this prefix among them.
        script = ("source /usr/share/bash-completion/bash_completion && "
                  "__load_completion kovirda-data && complete -p kovirda-data")
        env = dict(os.environ, XDG_DATA_DIRS=self.installed("share"), HOME=self.prefix,
                   BASH_COMPLETION_USER_DIR=os.path.join(self.prefix, "nothing-here"))
        result = subprocess.run(["bash", "-c", script], capture_output=True, text=True, env=env)
        self.assertEqual((result.returncode, result.stdout.strip()),
                         (0, "complete -F _kovirda_data kovirda-data"), result.stderr)

    def test_the_data_program_loads_the_spreadsheet_module_of_its_own_prefix(self):
        if not os.path.exists(self.installed(DATA_PROGRAM)):
            self.skipTest("kovirda-data is not built")
        modules = [os.path.join(top, name) for top, _, names in os.walk(self.installed("lib"))
                   for name in names if name == "kovirda-data-sheets.so"]
        self.assertEqual([os.path.basename(os.path.dirname(m)) for m in modules], ["kovirda"])
        with tempfile.TemporaryDirectory(prefix="kovirda-install-sheets-") as folder:
            open(os.path.join(folder, "adatok.dat"), "wb").close()
            result = subprocess.run([self.installed(DATA_PROGRAM), "export", "--output", "list.ods"],
                                    cwd=folder, capture_output=True, text=True,
                                    env=dict(os.environ, LD_DEBUG="libs"))
            self.assertEqual(result.returncode, 0, result.stderr[-2000:])
            self.assertIn("calling init: " + modules[0], result.stderr)
            self.assertTrue(os.path.isfile(os.path.join(folder, "list.ods")))

    def test_the_appstream_metadata_validates_without_a_remark(self):
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                                 self.installed(METAINFO)], capture_output=True, text=True)
        output = (result.stdout + result.stderr).strip()
        self.assertEqual(result.returncode, 0, output)
        # Pedantic remarks and hints count too: nothing but the verdict may be printed (its
        # tick mark depends on the locale).
        self.assertEqual(len(output.splitlines()), 1, output)
        self.assertTrue(output.endswith("Validation was successful."), output)

    def test_the_metadata_launches_the_installed_entry(self):
        root = ElementTree.parse(self.installed(METAINFO)).getroot()
        launchable = root.find("launchable[@type='desktop-id']").text
        self.assertEqual(launchable, os.path.basename(ENTRY))
        self.assertEqual(root.find("name").text, self.entry["Name"])
        self.assertEqual({e.get("{http://www.w3.org/XML/1998/namespace}lang") for e in
                          root.findall("summary")}, {None, "hu"})

    def test_the_entry_passes_desktop_file_validate(self):
        result = subprocess.run(["desktop-file-validate", self.installed(ENTRY)],
                                capture_output=True, text=True)
        # Hints and warnings count too: the entry should be clean.
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_the_entry_lists_the_program_in_english_and_hungarian(self):
        self.assertEqual(self.entry["Type"], "Application")
        self.assertEqual(self.entry["Name"], "Kovirda")
        # Untranslated keys in English, which a desktop in any other language shows.
        self.assertEqual(self.entry["Comment"], "Keep personal records: name, city, address, phone number and salary")
        self.assertIn("nyilvántartás", self.entry["Comment[hu]"])
        self.assertEqual(self.entry["Categories"], "Office;")
        self.assertEqual(self.entry["Terminal"], "false")

    def test_both_entries_say_in_hungarian_what_they_say_in_english(self):
        # A desktop set to Hungarian picks the [hu] keys, whatever the untranslated ones hold.
        expected = {
            ENTRY: {"Name[hu]": "Kovirda", "GenericName[hu]": "Személyes adatok nyilvántartása",
                    "Comment[hu]": "Személyes adatok nyilvántartása: név, város, cím, telefonszám és fizetés"},
            OPEN_DATA_ENTRY: {"Name[hu]": "Kovirda", "GenericName[hu]": "Személyes adatok nyilvántartása",
                              "Comment[hu]": "A Kovirda indítása ennek az adatok.dat fájlnak a mappájában"},
        }
        for relative, hungarian in expected.items():
            entry = self.read_entry(relative)
            with self.subTest(relative):
                self.assertEqual({key: entry.get(key) for key in hungarian}, hungarian)
                # Each translated key also untranslated, in English; no key in [en].
                self.assertEqual([key for key in entry if key.endswith("[en]")], [])
                for key in (key[:-len("[hu]")] for key in entry if key.endswith("[hu]")):
                    self.assertIn(key, entry)
                    if key != "Name":
                        self.assertNotEqual(entry[key], entry[key + "[hu]"], key)
        self.assertIn("nyilvántartás", self.entry["Keywords[hu]"].split(";"))

    def test_the_metadata_says_everything_in_hungarian_too(self):
        root = ElementTree.parse(self.installed(METAINFO)).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for place in ("summary", "description/p", "releases/release/description/p",
                      "screenshots/screenshot/caption"):
            with self.subTest(place):
                languages = [element.get(lang) for element in root.findall(place)]
                self.assertEqual(languages.count("hu"), languages.count(None), languages)
        # The summary names the fields the desktop entry's comment names, in both languages.
        self.assertEqual(root.find("summary[@{http://www.w3.org/XML/1998/namespace}lang='hu']").text,
                         self.entry["Comment[hu]"])
        self.assertEqual(root.find("summary").text, self.entry["Comment"])
        self.assertEqual({k.text for k in root.findall("keywords/keyword[@{http://www.w3.org/XML/1998/namespace}lang='hu']")},
                         set(filter(None, self.entry["Keywords[hu]"].split(";"))))

    def test_the_entry_starts_the_installed_program_with_its_icon(self):
        self.assertEqual(self.entry["Exec"].split()[0], os.path.basename(PROGRAM))
        self.assertEqual(self.entry["Icon"], DESKTOP_ID)

    def test_the_icon_is_a_square_svg_drawing(self):
        root = ElementTree.parse(self.installed(ICON)).getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        _, _, width, height = (float(n) for n in root.attrib["viewBox"].split())
        self.assertEqual(width, height)
        drawn = [e for e in root.iter() if e.tag.split("}")[-1] in ("rect", "circle", "path")]
        self.assertGreater(len(drawn), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
