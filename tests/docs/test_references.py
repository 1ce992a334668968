"""The reference tables of docs/ state what the sources state, completely:
the keys of setup.cfg and their defaults, the icons, the maintenance
commands, the exit codes, the uninstall entry's values, the hook events,
step ids and control ids, the languages and the presets; and every link,
path and test the pages name exists."""

import json
import os
import re
import unittest

from docscase import (ROOT, code, code_spans, defines, dist, key_defaults, keys_read, maintenance_commands, pages,
                      prose, rc_string, read, table, test_names, unattended_exit_codes, uninstall_values)


def no_language_exit_code():
    """The frame's exit code when no language library loads, before any run mode."""
    return int(re.search(r"EXIT_NO_LANGUAGE\s*=\s*(\d+)", read("src", "base", "arvex_win32.cpp")).group(1))


def first_column(t):
    return [code(row[0]) for row in t.rows]


class KeysOfSetupCfg(unittest.TestCase):
    def test_key_table_holds_every_key_the_program_reads_and_no_other(self):
        documented = first_column(table("setup-cfg.md", "Key"))
        self.assertEqual(len(documented), len(set(documented)), "a key is listed twice")
        self.assertEqual(set(documented), keys_read()["setup.cfg"])

    def test_advertisement_table_holds_every_key_the_program_reads_and_no_other(self):
        documented = first_column(table("setup-cfg.md", "Advertisement key"))
        self.assertEqual(set(documented), keys_read()["advertisement"])

    def test_defaults(self):
        keys = table("setup-cfg.md", "Key")
        column = keys.header.index("Default")
        rows = {code(row[0]): row[column] for row in keys.rows}
        for key, default in key_defaults().items():
            with self.subTest(key):
                self.assertEqual(code(rows[key]), default)
        forms = {code(row[0]): row[keys.header.index("Form")] for row in keys.rows}
        for key, shown in rows.items():
            if key not in key_defaults():
                with self.subTest(key):
                    # The empty text, which an integer key reads as 0.
                    allowed = ("empty", "none", "`0`") if forms[key] == "integer" else ("empty", "none")
                    self.assertIn(shown, allowed, "%s has no default besides the empty text" % key)

    def test_the_distribution_builder_checks_the_keys_the_program_reads(self):
        self.assertEqual(set(dist.SETUP_KEYS), keys_read()["setup.cfg"])
        self.assertEqual(set(dist.ADVERT_KEYS), keys_read()["advertisement"])

    def test_icons(self):
        shipped = {int(n) for n in re.findall(r"^(\d+) ICON ", read("resources", "setup.rc.in"), re.M)}
        self.assertEqual({int(row[0]) for row in table("setup-cfg.md", "Icon").rows}, shipped)

    def test_language_suffixes(self):
        for library, suffix in table("setup-cfg.md", "Library").rows:
            with self.subTest(library):
                language = code(library)[len("setup"):-len(".dll")]
                self.assertEqual(code(suffix), rc_string(read("resources", "lang", language + ".rc"),
                                                         "IDS_LANGUAGE_SUFFIX"))


class CommandLine(unittest.TestCase):
    def test_maintenance_commands_in_their_order(self):
        self.assertEqual([code(c).lstrip("/") for c in first_column(table("command-line.md", "Command"))],
                         maintenance_commands())

    def test_unattended_exit_codes(self):
        documented = {int(row[0]) for row in table("unattended.md", "Code").rows}
        self.assertEqual(documented, set(unattended_exit_codes().values()) | {no_language_exit_code()})

    def test_deployment_exit_codes(self):
        # Every code a deployment tool can get, with what the winget manifests say of it.
        rows = table("deployment.md", "Code").rows
        documented = {int(row[0]) for row in rows}
        self.assertEqual(documented, set(unattended_exit_codes().values()) | {no_language_exit_code()})
        winget = {int(row[0]): code(row[-1]) for row in rows if row[0] != "0"}
        self.assertEqual(winget, dict(dist.winget.RETURN_CODES))

    def test_exit_code_without_language_library(self):
        self.assertIn(str(no_language_exit_code()), [row[0] for row in table("command-line.md", "Code").rows])

    def test_language_options(self):
        text = read("src", "base", "arvexapp.cpp")
        languages = re.findall(r'\{"(\w+)",\s*(\d+),\s*"(\w+)\.dll"\}', text)
        documented = {code(row[0]): code(row[2]) for row in table("command-line.md", "Language option").rows
                      if code(row[0]).startswith("/LANG:")}
        self.assertEqual(documented, {"/LANG:" + word: "setup%s.dll" % library for word, _, library in languages})


class UninstallEntry(unittest.TestCase):
    def test_values_written_are_the_values_listed(self):
        self.assertEqual(set(first_column(table("uninstall.md", "Value"))), uninstall_values())


class HookInterface(unittest.TestCase):
    def test_old_style_events(self):
        header = {name: number for name, number in defines("include/setuphook.h", "SETUPHOOK_").items()
                  if not name.startswith(("SETUPHOOK_FRAME_", "SETUPHOOK_PAGE"))}
        rows = table("hooks.md", "Old-style code").rows
        self.assertEqual({code(row[1]): int(row[0]) for row in rows}, header)

    def test_new_style_events(self):
        rows = table("hooks.md", "New-style code").rows
        self.assertEqual({code(row[1]): int(row[0]) for row in rows}, defines("include/setuphook.h", "SETUPEVENT_"))

    def test_step_ids(self):
        rows = table("hooks.md", "Step id").rows
        self.assertEqual({code(row[1]): int(row[0]) for row in rows}, defines("include/setuphook.h", "STEP"))

    def test_control_ids(self):
        ids = defines("resources/resourceids.h", "CTL_")
        for row in table("hooks.md", "Control").rows:
            with self.subTest(row[0]):
                self.assertEqual(ids[code(row[0])], int(row[1]))

    def test_exports_of_setup_exe(self):
        exported = set(re.findall(r"__declspec\(dllexport\)\s+\w+\s+WINAPI\s+(\w+)\(",
                                  read("src", "setup", "hookexports_win32.cpp")))
        documented = {re.match(r"\w+", code(row[0])).group() for row in table("hooks.md", "Export").rows}
        self.assertEqual(documented, exported)


class Languages(unittest.TestCase):
    def test_language_table(self):
        choices = dict((int(n), f) for n, f in re.findall(r'\{(\d+),\s*"([\w.]+)",',
                                                            read("src", "setup", "licensepage_win32.cpp")))
        words = {library: (word, int(number)) for word, number, library in
                 re.findall(r'\{"(\w+)",\s*(\d+),\s*"(\w+)\.dll"\}', read("src", "base", "arvexapp.cpp"))}
        rows = table("languages.md", "Library").rows
        languages = sorted(name[:-3] for name in os.listdir(os.path.join(ROOT, "resources", "lang")) if name.endswith(".rc"))
        self.assertEqual(sorted(code(row[0])[len("setup"):-len(".dll")] for row in rows), languages)
        for row in rows:
            language = code(row[0])[len("setup"):-len(".dll")]
            with self.subTest(language):
                rc = read("resources", "lang", language + ".rc")
                selector = int(rc_string(rc, "IDS_LICENSE_SELECTOR"))
                self.assertEqual(row[1:], ["`%s`" % words[language][0], str(words[language][1]),
                                           "`%s`" % rc_string(rc, "IDS_LANGUAGE_SUFFIX"), str(selector),
                                           "`%s`" % choices.get(selector, "LICENSE.TXT")])

    def test_strings_the_program_interprets(self):
        ids = defines("resources/resourceids.h", "IDS_")
        for row in table("languages.md", "String").rows:
            with self.subTest(row[0]):
                self.assertEqual(ids[code(row[0])], int(row[1]))


class Building(unittest.TestCase):
    def test_presets(self):
        with open(os.path.join(ROOT, "CMakePresets.json")) as f:
            presets = {p["name"] for p in json.load(f)["configurePresets"] if not p.get("hidden")}
        self.assertEqual(set(first_column(table("building.md", "Preset"))), presets)


def slug(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


class Links(unittest.TestCase):
    def anchors(self, path):
        with open(path, encoding="utf-8") as f:
            return {slug(m) for m in re.findall(r"^#+\s+(.*)$", prose(f.read()), re.M)}

    def test_links_and_anchors(self):
        for page, text in pages().items():
            for target in re.findall(r"\]\(([^)\s]+)\)", prose(text)):
                if re.match(r"^[a-z]+://", target):
                    continue
                with self.subTest("%s -> %s" % (page, target)):
                    path, _, anchor = target.partition("#")
                    full = os.path.normpath(os.path.join(ROOT, "docs", path)) if path else os.path.join(ROOT, "docs", page)
                    self.assertTrue(os.path.exists(full), "no such file")
                    if anchor:
                        self.assertIn(anchor, self.anchors(full))

    def test_paths_named_exist(self):
        tops = ("src/", "scripts/", "tests/", "resources/", "include/", "examples/", "bench/", "fuzz/", "cmake/", "docs/")
        for page, text in pages().items():
            for span in code_spans(text):
                path = span.split()[0]
                if not path.startswith(tops) or re.search(r"[A-Z]{3,}|\*", path.replace("README", "")):
                    continue
                with self.subTest("%s: %s" % (page, path)):
                    self.assertTrue(os.path.exists(os.path.join(ROOT, path.rstrip("/"))), "no such file or folder")

    def test_tests_named_exist(self):
        names = test_names()
        for page, text in pages().items():
            for suite, name in re.findall(r"`([A-Z]\w*Test)\.([A-Z]\w*)`", text):
                with self.subTest("%s: %s.%s" % (page, suite, name)):
                    self.assertIn((suite, name), names)


if __name__ == "__main__":
    unittest.main()
