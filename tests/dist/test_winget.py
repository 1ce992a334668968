"""scripts/dist --winget: the package manager's manifests of a distribution
validate against the format's schemas, say what setup.exe does (its switches,
exit codes, elevation and uninstall entry), and bad inputs are refused
before anything is written."""

import hashlib
import os
import re
import shutil
import json
import tempfile
import unittest

import jsonschema
import yaml

from distcase import BINARY_FOLDER, ROOT, TempCase, dist, edited, make_product, require_build, run_dist, write, CONFIG

SCHEMAS = os.path.join(ROOT, "tests", "fixtures", "winget-1.9.0")
KINDS = {"version": "%s.yaml", "installer": "%s.installer.yaml", "defaultLocale": "%s.locale.en-US.yaml"}
URL = "https://downloads.example.com/notes/setup-1.2.exe"
winget = dist.winget


def setUpModule():
    require_build()


def schema(kind):
    with open(os.path.join(SCHEMAS, "manifest.%s.1.9.0.json" % kind)) as f:
        return json.load(f)


def source(*path):
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


def constant(text, name):
    """A string constant of the program's sources."""
    return re.search(r'\b%s\s*=\s*"([^"]*)"' % name, text).group(1)


def package(folder, identifier, *arguments):
    """The product's distribution with manifests: (run, {kind: manifest})."""
    out = os.path.join(folder, "dist")
    run = run_dist(os.path.join(folder, "product"), out, "--winget", identifier, "--url", URL, *arguments)
    manifests = {}
    if run.returncode == 0:
        for kind, name in KINDS.items():
            with open(os.path.join(out + "-winget", name % identifier), encoding="utf-8") as f:
                manifests[kind] = yaml.safe_load(f)
    return run, manifests


class DemoManifestTest(unittest.TestCase):
    """The demo product's manifests."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="h-dist-test-")
        shutil.copytree(os.path.join(ROOT, "examples", "demo-product"), os.path.join(cls.folder, "product"))
        cls.result, cls.manifests = package(cls.folder, "Arvex.DemoNotes")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_valid_against_the_schemas(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "dist-winget"))),
                         sorted(name % "Arvex.DemoNotes" for name in KINDS.values()))
        for kind, manifest in self.manifests.items():
            with self.subTest(kind):
                jsonschema.Draft7Validator(schema(kind)).validate(manifest)
                self.assertEqual(manifest["ManifestType"], kind)
                self.assertEqual(manifest["ManifestVersion"], "1.9.0")
                self.assertEqual(manifest["PackageIdentifier"], "Arvex.DemoNotes")
                self.assertEqual(manifest["PackageVersion"], "1.2")

    def test_installer(self):
        installer = self.manifests["installer"]
        with open(os.path.join(self.folder, "dist.exe"), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        self.assertEqual(installer["Installers"], [{"Architecture": "x86", "InstallerUrl": URL,
                                                    "InstallerSha256": digest.upper()}])
        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("exe", "machine"))
        self.assertEqual(installer["InstallerSwitches"], {
            "Silent": "/VERYSILENT", "SilentWithProgress": "/SILENT",
            "InstallLocation": '/DIR="<INSTALLPATH>"', "Log": '"/LOGIT:<LOGPATH>"'})
        self.assertEqual(installer["ProductCode"], "ArvexDemoNotes")
        self.assertEqual(self.manifests["version"]["DefaultLocale"], "en-US")

    def test_elevation_is_what_the_program_asks_for(self):
        # setup.exe's own manifest makes Windows ask for administrator rights
        # at its start, so it "elevates itself" whoever starts it.
        image = dist.PortableExecutable(os.path.join(BINARY_FOLDER, "setup.exe"))
        manifest = next(iter(image.resources()[(24, 1)].values())).decode("utf-8")
        self.assertRegex(manifest, r'requestedExecutionLevel\s+level="requireAdministrator"')
        self.assertEqual(self.manifests["installer"]["ElevationRequirement"], "elevatesSelf")

    def test_every_documented_exit_code_is_mapped(self):
        page = source("docs", "unattended.md")
        table = page.split("## Exit codes", 1)[1].split("\n## ", 1)[0]
        documented = [int(code) for code in re.findall(r"^\| (\d+) \|", table, re.M)]
        self.assertIn(3010, documented)
        expected = {1: "invalidParameter", 2: "cancelledByUser", 3: "contactSupport", 4: "contactSupport",
                    99: "contactSupport", 3010: "rebootRequiredToFinish"}
        # 0 is success to the package manager already; the schema refuses it here.
        self.assertEqual(sorted(expected), sorted(c for c in documented if c != 0))
        mapped = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in self.manifests["installer"]["ExpectedReturnCodes"]}
        self.assertEqual(mapped, expected)


class UninstallEntryTest(TempCase):
    """AppsAndFeaturesEntries and the locale say what the uninstall entry
    shows: the values the program writes, in each language it can run in."""

    def test_entries_are_the_programs_values(self):
        folder = self.temp()
        config = edited(CONFIG, {
            # Values a careless YAML writer would turn into other text or into no text.
            "AppName": "AppName=Tiny: \"Pro\" #1",
            "AppVersion": "AppVersion=1.10",
            "StartmenuName": "StartmenuName=Yes",
            "StartmenuName.de": "StartmenuName.de=Winziges Werkzeug f\u00fcr \u00c4rzte",
            "StartmenuName.fr": "StartmenuName.fr=Outil\\tminuscule",
        })
        make_product(os.path.join(folder, "product"), config)
        run, manifests = package(folder, "Tiny.Tool")
        self.assertEqual(run.returncode, 0, run.stderr)
        for kind, manifest in manifests.items():
            jsonschema.Draft7Validator(schema(kind)).validate(manifest)
        program = source("src", "setup", "integration_win32.cpp")
        # The entry's DisplayName is StartmenuName, its DisplayVersion AppVersion.
        self.assertRegex(program, r'Write\("DisplayName", CONFIG::Text\("StartmenuName"\)')
        self.assertRegex(program, r'Write\("DisplayVersion", version')
        self.assertRegex(program, r'version = CONFIG::Text\("AppVersion"\)')
        self.assertRegex(program, r'Write\("Publisher", PUBLISHER\)')
        publisher = constant(program, "PUBLISHER")
        entry = {"Publisher": publisher, "DisplayVersion": "1.10", "ProductCode": "TinyTool"}
        self.assertEqual(manifests["installer"]["AppsAndFeaturesEntries"], [
            dict(entry, DisplayName="Yes"), dict(entry, DisplayName="Winziges Werkzeug f\u00fcr \u00c4rzte"),
            dict(entry, DisplayName="Outil\tminuscule")])
        self.assertEqual(manifests["installer"]["PackageVersion"], "1.10")
        locale = manifests["defaultLocale"]
        self.assertEqual((locale["PackageName"], locale["Publisher"], locale["PublisherUrl"]),
                         ("Tiny: \"Pro\" #1", publisher, constant(program, "MAKER_ADDRESS")))


class RefusedInputTest(TempCase):
    def setUp(self):
        self.folder = self.temp()

    def refused(self, config=None, identifier="Tiny.Tool"):
        make_product(os.path.join(self.folder, "product"), config)
        out = os.path.join(self.folder, "dist")
        run, _ = package(self.folder, identifier)
        self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
        self.assertFalse(os.path.exists(out), "the distribution was written")
        self.assertFalse(os.path.exists(out + "-winget"), "manifests were written")
        return run.stderr

    def test_identifiers(self):
        cases = [
            # (identifier, accepted)
            ("Tiny.Tool", True),
            ("Arvex.Demo.Notes.Beta", True),
            ("A.B.C.D.E.F.G.H", True),
            ("\u00c4rvex.Notizen", True),
            ("x" * 32 + ".y", True),
            ("TinyTool", False),
            ("Tiny Tool.Notes", False),
            ("A.B.C.D.E.F.G.H.I", False),
            ("Tiny..Tool", False),
            ("Tiny.Tool.", False),
            ("x" * 33 + ".y", False),
            ("Tiny.Tool:2", False),
            ("Tiny/Tool.x", False),
        ]
        pattern = schema("version")["properties"]["PackageIdentifier"]
        for identifier, accepted in cases:
            with self.subTest(identifier):
                # The tool refuses exactly what the format refuses.
                self.assertEqual(jsonschema.Draft7Validator(pattern).is_valid(identifier), accepted)
                if accepted:
                    self.assertEqual(winget.problems(None, identifier, URL), [])
                else:
                    self.assertIn("--winget %s: a package identifier is two to eight parts" % identifier,
                                  self.refused(None, identifier))

    def test_urls(self):
        for url in ("http://downloads.example.com/setup.exe", "ftp://downloads.example.com/setup.exe",
                    "downloads.example.com/setup.exe", "https://"):
            with self.subTest(url):
                make_product(os.path.join(self.folder, "product"))
                run = run_dist(os.path.join(self.folder, "product"), os.path.join(self.folder, "dist"),
                               "--winget", "Tiny.Tool", "--url", url)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn("--url %s: the package manager downloads the installer from an https:// address" % url,
                              run.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "dist")))

    def test_configurations(self):
        cases = [
            # (what changes in setup.cfg, message)
            ({"AppVersion": None}, "AppVersion is empty"),
            ({"AppVersion": "AppVersion=2.0|beta"}, "AppVersion=2.0|beta cannot be a package version"),
            ({"IniKey": None, "StartmenuUninstall": None}, "IniKey is empty"),
            ({"StartmenuName": "StartmenuName="}, "StartmenuName is empty"),
            ({"AppName": "AppName=T"}, "AppName=T: the package name needs at least three characters"),
        ]
        for changes, message in cases:
            with self.subTest(message):
                shutil.rmtree(os.path.join(self.folder, "product"), ignore_errors=True)
                self.assertIn(message, self.refused(edited(CONFIG, changes)))

    def test_publisher_is_required(self):
        entry = winget.ENTRY("Tiny Tool", "2.0")
        good = winget.PACKAGE("Tiny Tool", "2.0", "TinyTool", winget.PUBLISHER, [entry], 32)
        self.assertEqual(winget.problems(good, "Tiny.Tool", URL), [])
        self.assertEqual(winget.problems(good._replace(publisher=""), "Tiny.Tool", URL),
                         ["the publisher is empty: the package manifest and the uninstall entry need one"])

    def test_options_go_together(self):
        make_product(os.path.join(self.folder, "product"))
        for arguments in (["--winget", "Tiny.Tool"], ["--url", URL], ["--check", "--winget", "Tiny.Tool", "--url", URL]):
            with self.subTest(arguments):
                product = os.path.join(self.folder, "product")
                out = [] if "--check" in arguments else [os.path.join(self.folder, "dist")]
                run = run_dist(product, *out, *arguments)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "dist")))

    def test_the_one_file_form_is_written_with_them_and_a_foreign_folder_is_left_alone(self):
        make_product(os.path.join(self.folder, "product"))
        out = os.path.join(self.folder, "dist")
        run = run_dist(os.path.join(self.folder, "product"), out, "--winget", "Tiny.Tool", "--url", URL)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out + ".exe", "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest().upper()
        with open(os.path.join(out + "-winget", "Tiny.Tool.installer.yaml"), encoding="utf-8") as f:
            self.assertEqual(yaml.safe_load(f)["Installers"][0]["InstallerSha256"], digest)
        shutil.rmtree(out)
        shutil.rmtree(out + "-winget")
        os.remove(out + ".exe")
        # A folder of someone's files where the manifests would go is left alone.
        write(os.path.join(out + "-winget", "notes.txt"), b"mine")
        run, _ = package(self.folder, "Tiny.Tool")
        self.assertEqual(run.returncode, 1)
        self.assertIn("holds other files than manifests (notes.txt)", run.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertEqual(os.listdir(out + "-winget"), ["notes.txt"])
        with open(os.path.join(out + "-winget", "notes.txt"), "rb") as f:
            self.assertEqual(f.read(), b"mine")


class RewriteTest(TempCase):
    def test_manifests_of_another_package_are_replaced(self):
        folder = self.temp()
        make_product(os.path.join(folder, "product"))
        write(os.path.join(folder, "dist-winget", "Old.Package.yaml"), b"PackageIdentifier: Old.Package\n")
        run, _ = package(folder, "Tiny.Tool")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "dist-winget"))),
                         sorted(name % "Tiny.Tool" for name in KINDS.values()))


if __name__ == "__main__":
    unittest.main()
