"""The check before anything is written: broken products and what is said
about them, and products that must pass."""

import os
import re
import unittest

from distcase import CONFIG, TempCase, check_here, edited, key_file, make_product, require_build, run_dist


def setUpModule():
    require_build()


# (case, changes to setup.cfg by key, other files, where the problem is
#  reported: a key of setup.cfg, "file:line", a path or None, the message).
# Each case has exactly one problem, so that over-eager reports fail too.
BROKEN = [
    # the key-file format and the keys
    ("misspelt key", {"WelcomMsg": "WelcomMsg=Hi"}, {}, "WelcomMsg",
     'unknown key "WelcomMsg"; did you mean WelcomeMsg?'),
    ("blank before =", {"AppVersion": "AppVersion = 2.0"}, {}, "AppVersion ",
     'unknown key "AppVersion "; blanks around "=" belong to the key'),
    ("comment without blank", {"#Note": "#Note to self"}, {}, "#Note to self",
     'no "=" in this line (a comment begins with "# " or "//")'),
    ("key set twice", {"appname": "appname=Other"}, {}, "appname",
     "appname is set again (first on line 2); only one of the lines takes effect"),
    ("single backslash", {"InstallPath": "InstallPath=*C:\\Tools"}, {}, "InstallPath",
     "InstallPath: \\T is not an escape; a backslash in a value is written twice (\\\\)"),
    ("broken hex escape", {"FinishMsg": "FinishMsg=Done\\x4"}, {}, "FinishMsg",
     "FinishMsg: \\x without two hexadecimal digits is not an escape"),
    ("variant of no shipped language", {"FinishMsg.es": "FinishMsg.es=Listo"}, {}, "FinishMsg.es",
     "FinishMsg.es: no language library has the suffix .es (theirs: .en, .de, .fr, .hu); setup drops this key"),
    ("continuation beyond 11", {"WelcomeMsg_12": "WelcomeMsg_12=!"}, {}, "WelcomeMsg_12",
     'unknown key "WelcomeMsg_12"; only WelcomeMsg_0 to WelcomeMsg_11 continue a key'),
    ("continuation with a leading zero", {"WelcomeMsg_01": "WelcomeMsg_01=!"}, {}, "WelcomeMsg_01",
     'unknown key "WelcomeMsg_01"; only WelcomeMsg_0 to WelcomeMsg_11 continue a key'),
    ("continuation of a key set in German only", {"FinishMsg": None, "FinishMsg.de": "FinishMsg.de=Fertig",
                                                  "FinishMsg_0": "FinishMsg_0=!"}, {}, "FinishMsg_0",
     "FinishMsg_0 continues FinishMsg, which is not set in English, French, Hungarian; setup ignores it"),
    # value forms
    ("integer in words", {"DesktopIcon": "DesktopIcon=yes"}, {}, "DesktopIcon",
     "DesktopIcon=yes is not a whole number (setup reads it as 0)"),
    ("integer with a tail", {"NoFinalPopup": "NoFinalPopup=1 (quiet)"}, {}, "NoFinalPopup",
     "NoFinalPopup=1 (quiet) is not a whole number (setup reads it as 1)"),
    ("icon setup.exe lacks", {"IdIcon": "IdIcon=4711"}, {}, "IdIcon", "setup.exe has no icon 4711 (its icons: 1, 2, 3,"),
    ("ShowOnly without line feed", {"WelcomeWarning": "WelcomeWarning=ShowOnly=<2030-01-01 Beta!"}, {},
     "WelcomeWarning", "the ShowOnly= line ends with a line feed (\\n) before the warning's text"),
    ("ShowOnly with an impossible date", {"WelcomeWarning": "WelcomeWarning=ShowOnly=>2030-02-30\\nBeta!"}, {},
     "WelcomeWarning", 'ShowOnly=>2030-02-30: the condition is "<" or ">" and a date YYYY-MM-DD'),
    ("ShowOnly with another operator", {"WelcomeWarning": "WelcomeWarning=ShowOnly==2030-01-01\\nBeta!"}, {},
     "WelcomeWarning", 'ShowOnly==2030-01-01: the condition is "<" or ">" and a date YYYY-MM-DD'),
    ("feedback address without server", {"UninstallEmail": "UninstallEmail=feedback@example.com"}, {},
     "UninstallEmail", 'UninstallEmail=feedback@example.com: the form is address;mail server'),
    ("feedback server without a period", {"UninstallEmail": "UninstallEmail=feedback@example.com;localhost"}, {},
     "UninstallEmail", 'UninstallEmail=feedback@example.com;localhost: the form is address;mail server'),
    # files in the distribution folder
    ("advertisement file missing", {"Advertise": "Advertise=adverts.cfg"}, {}, "Advertise",
     "Advertise: adverts.cfg is not in the distribution folder"),
    ("unknown key in the advertisement file", {}, {"advert.cfg": key_file(["Product=Sketch", "Teaser3=Draw"])},
     "advert.cfg:2", 'unknown key "Teaser3"; did you mean Teaser2?'),
    ("CopyToDest source missing", {"CopyToDest": "CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll|tool.dll"},
     {}, "CopyToDest", "CopyToDest: tool.dll is not in the distribution folder"),
    ("CopyToDest of a README, which is not shipped",
     {"CopyToDest": "CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll|README.TXT"},
     {"README.TXT": b"read me"}, "CopyToDest", "CopyToDest: README.TXT is not in the distribution folder"),
    # members of setup.fil
    ("AskOverwrite with a wildcard", {"AskOverwrite": "AskOverwrite=conf\\\\*.ini"}, {}, "AskOverwrite",
     "AskOverwrite: conf/*.ini is no member of setup.fil (AskOverwrite takes whole member names, no wildcards)"),
    ("AskOverwrite of a custom.fil member only", {"AskOverwrite": "AskOverwrite=conf\\\\extra.ini"},
     {"custom/conf/extra.ini": b"x"}, "AskOverwrite", "AskOverwrite: conf/extra.ini is no member of setup.fil"),
    ("ProtectedFiles matching nothing", {"ProtectedFiles": "ProtectedFiles=*.cfg|conf\\\\tool.ini"}, {},
     "ProtectedFiles", "ProtectedFiles: *.cfg matches no member of setup.fil"),
    # files in the installation folder
    ("shortcut target not installed", {"StartmenuOpts": "StartmenuOpts=Tool;*bin\\\\tol.exe"}, {}, "StartmenuOpts",
     "StartmenuOpts: the target bin\\tol.exe is not installed: no such file in payload/, custom/ or CopyToDest"),
    ("shortcut icon not installed", {"StartmenuOpts": "StartmenuOpts=Tool;bin\\\\tool.exe;;tool.ico:1"}, {},
     "StartmenuOpts", "StartmenuOpts: the icon tool.ico is not installed"),
    ("file type program not installed",
     {"FileTypes": "FileTypes=.tiny;Tiny.Document=Tiny document;tool.exe %1;bin\\\\tool.exe"}, {}, "FileTypes",
     "FileTypes: the program of the open command tool.exe %1 is not installed"),
    ("file type icon not installed",
     {"FileTypes": "FileTypes=.tiny;Tiny.Document=Tiny document;bin\\\\tool.exe %1;bin\\\\tiny.ico"}, {},
     "FileTypes", "FileTypes: the icon bin\\tiny.ico is not installed"),
    ("firewall program not installed", {"AddToFirewall": "AddToFirewall=bin\\\\tool.exe|bin\\\\server.exe"}, {},
     "AddToFirewall", "AddToFirewall: bin\\server.exe is not installed"),
    ("uninstall icon not installed", {"UninstallIcon": "UninstallIcon=tool.exe,0"}, {}, "UninstallIcon",
     "UninstallIcon: tool.exe is not installed"),
    ("file to delete not installed", {"DeleteAfterExtract": "DeleteAfterExtract=setup.tmp|firstrun.tmp"}, {},
     "DeleteAfterExtract", "DeleteAfterExtract: firstrun.tmp is not installed"),
    ("ActiveSync without its installation file", {"ActiveSyncInstall": "ActiveSyncInstall=1"}, {},
     "ActiveSyncInstall", "the ActiveSync manager is handed pcinstall.ini from the installation folder, which is not"),
    ("uninstaller not installed", {"CopyToDest": "CopyToDest=setupenglish.dll|setupgerman.dll"}, {}, "IniKey",
     "the uninstall entry runs setup.exe from the installation folder, which lacks setup.exe"),
    # records
    ("shortcut with five fields", {"StartmenuOpts": "StartmenuOpts=Tool;bin\\\\tool.exe;;icons\\\\tool.ico:0;max"}, {},
     "StartmenuOpts", "has 5 fields; the form is name;target;arguments;icon file:index"),
    ("shortcut without a name", {"StartmenuOpts": "StartmenuOpts=;bin\\\\tool.exe"}, {}, "StartmenuOpts",
     "StartmenuOpts: ;bin\\tool.exe has no name"),
    ("shortcut name with a backslash", {"StartmenuOpts": "StartmenuOpts=Tools\\\\Tool;bin\\\\tool.exe"}, {},
     "StartmenuOpts", "StartmenuOpts: the name Tools\\Tool cannot be a file name"),
    ("shortcut icon index in words", {"StartmenuOpts": "StartmenuOpts=Tool;bin\\\\tool.exe;;icons\\\\tool.ico:first"},
     {}, "StartmenuOpts", 'the icon field icons\\tool.ico:first is an icon file, ":" and a whole number'),
    ("web address as desktop icon", {"StartmenuOpts": "StartmenuOpts=Web;*https://example.com"}, {},
     "StartmenuOpts", "*https://example.com: behind \"*\" or \"#\" a web address is taken as a file"),
    ("%PATH% behind the desktop mark", {"StartmenuOpts": "StartmenuOpts=Editor;*%PATH%\\\\notepad.exe"}, {},
     "StartmenuOpts", '"%PATH%\\" is recognised only at the start of the target'),
    ("program group two folders deep", {"StartmenuName": "StartmenuName=Vendor\\\\Tiny Tool"}, {}, "StartmenuName",
     "StartmenuName: setup creates the program group one folder deep"),
    ("file type without description",
     {"FileTypes": "FileTypes=.tiny;Tiny.Document;bin\\\\tool.exe %1;bin\\\\tool.exe"}, {}, "FileTypes",
     "FileTypes: setup skips .tiny;Tiny.Document;bin\\tool.exe %1;bin\\tool.exe, which lacks a field"),
    ("file type with six fields",
     {"FileTypes": "FileTypes=.tiny;Tiny.Document=Tiny;{null};bin\\\\tool.exe;{textedit};x"}, {}, "FileTypes",
     "has 6 fields; the form is extension;class=description;open command or {null};icon;flags"),
    ("file type flag in another letter case",
     {"FileTypes": "FileTypes=.tiny;Tiny.Document=Tiny;{null};bin\\\\tool.exe;{TextEdit}"}, {}, "FileTypes",
     "the flags {TextEdit} mean nothing; the one flag is {textedit}, in this letter case"),
    ("uninstall shortcut without uninstall key", {"IniKey": "IniKey="}, {}, "StartmenuUninstall",
     "StartmenuUninstall needs IniKey"),
    ("firewall exception without a name", {"AppName": "AppName=", "AddToFirewall": "AddToFirewall=conf\\\\tool.ini"},
     {}, "AddToFirewall", "the exception for conf\\tool.ini has no name"),
    # the product folder
    ("no setup.cfg", {}, {"setup.cfg": None}, "setup.cfg", "missing: every product needs its setup configuration"),
    ("no payload", {"ProtectedFiles": None, "AskOverwrite": None, "StartmenuOpts": None, "FileTypes": None,
                    "AddToFirewall": None, "UninstallIcon": None, "DeleteAfterExtract": None},
     {"payload/" + p: None for p in ("bin/tool.exe", "icons/tool.ico", "conf/tool.ini", "setup.tmp",
                                      "Gr\u00fc\u00dfe.txt", "logs/.keep", "data/cache/.keep")},
     "payload", "missing: the folder of the files to install"),
    ("payload of empty files only", {}, {"custom/empty.txt": b"", "custom/conf/tool.ini": None}, "custom",
     "holds only empty files; setup reports an empty custom.fil"),
    ("prebuilt setup.exe in the product", {}, {"setup.exe": b"MZ"}, "setup.exe",
     "the distribution's setup.exe is built here"),
    ("member name Windows refuses", {}, {"payload/what?.txt": b"x"}, "payload/what?.txt",
     "the name has a character that Windows does not allow in file names"),
    ("member named after a device", {}, {"payload/bin/aux.log": b"x"}, "payload/bin/aux.log",
     "the name is a Windows device name"),
    ("member name with a trailing dot", {}, {"payload/notes.": b"x"}, "payload/notes.",
     "the name ends in a dot or a blank"),
    ("member name beyond Windows-1252", {}, {"payload/\u65e5\u672c.txt": b"x"}, "payload/\u65e5\u672c.txt",
     "the name has characters outside Windows-1252"),
    ("member named dummy.tmp", {}, {"payload/logs/dummy.tmp": b"log"}, "payload/logs/dummy.tmp",
     "setup deletes every member whose name ends in dummy.tmp"),
    ("member with a version suffix", {}, {"payload/bin/tool.exe;1": b"x"}, "payload/bin/tool.exe;1",
     'setup cuts a ";" and digits off the end of a name'),
    ("members differing in letter case", {}, {"payload/bin/Tool.exe": b"x"}, "payload/bin/tool.exe",
     "differs from bin/Tool.exe only in letter case"),
]

# Products that pass: (case, changes to setup.cfg, other files, warnings expected).
ACCEPTED = [
    ("the product as it is", {}, {}, []),
    ("escapes, base64 and #Handle", {"FinishMsg": "FinishMsg=Done.\\r\\n\\x41\\tnext\\\\line",
                                     "AppVersion": "AppVersion=={{Mi4w}}", "#Handle": "#Handle=3"}, {}, []),
    ("continuations with their own variants", {"FinishMsg.hu": "FinishMsg.hu=K\u00e9sz", "FinishMsg_0": "FinishMsg_0=!",
                                               "FinishMsg_0.fr": "FinishMsg_0.fr= Fini."}, {}, []),
    ("variant in another letter case", {"FINISHMSG.DE": "FINISHMSG.DE=Fertig."}, {}, []),
    ("comments", {"//": "// a comment", "#": "#"}, {}, []),
    ("shortcuts of every kind", {"StartmenuOpts": "StartmenuOpts= Tool ;bin\\\\tool.exe;-x;icons\\\\tool.ico:-2\t|"
                                                  "Editor;%PATH%\\\\notepad.exe|Desk;#bin\\\\tool.exe||Folder;*conf|"
                                                  "Site;HTTPS://example.com/a;b"}, {}, []),
    ("file type without open command", {"FileTypes": "FileTypes=.tiny;Tiny.Document=Tiny=small;{NULL};icons\\\\tool.ico"},
     {}, []),
    ("file type command with blanks", {"FileTypes": "FileTypes=.tiny;Tiny.Document=Tiny;my tool.exe /open %1;"
                                                    "icons\\\\tool.ico"}, {"payload/my tool.exe": b"x"}, []),
    ("protected and asked files in other forms", {"ProtectedFiles": "ProtectedFiles=CONF\\\\TOOL.INI|[bc]*/*.exe;x",
                                                  "AskOverwrite": "AskOverwrite=Conf/Tool.ini"}, {}, []),
    ("CopyToDest of shell folders and of a top-level file",
     {"CopyToDest": "CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll|%APPDATA%\\\\x.ini|LIZENZ.TXT"}, {}, []),
    ("shortcut to a CopyToDest file", {"StartmenuOpts": "StartmenuOpts=Licence;LIZENZ.TXT",
                                       "CopyToDest": "CopyToDest=setup.exe|setupenglish.dll|LIZENZ.TXT"},
     {}, ["fewer than two setup*.dll libraries"]),
    ("ActiveSync with its installation file", {"ActiveSyncInstall": "ActiveSyncInstall=1"},
     {"payload/PCInstall.ini": b"[CEAppManager]\r\n"}, []),
    ("setup.cfg as UTF-8 with its mark", {}, {"setup.cfg": b"\xef\xbb\xbf" + key_file(edited(
        CONFIG, {"FinishMsg": "FinishMsg=K\u00e9sz \u20ac"})).decode("cp1252").encode("utf-8")}, []),
    ("setup.cfg as UTF-16 with its mark", {}, {"setup.cfg": key_file(edited(
        CONFIG, {"FinishMsg": "FinishMsg=K\u00e9sz"})).decode("cp1252").encode("utf-16")}, []),
    ("setup.cfg as UTF-8 without the mark", {}, {"setup.cfg": key_file(edited(
        CONFIG, {"FinishMsg": "FinishMsg=K\u00e9sz"})).decode("cp1252").encode("utf-8")},
     ["setup.cfg: warning: looks like UTF-8 without a byte-order mark"]),
    ("no uninstall entry, no uninstaller", {"IniKey": None, "StartmenuUninstall": None, "CopyToDest": None}, {}, []),
    ("a prerequisite setup does not know", {"CheckDll": "CheckDll=dao360|msxml6"}, {},
     ["CheckDll item msxml6 has no effect; setup checks only dao360"]),
    ("file extension without dot", {"FileTypes": "FileTypes=tiny;Tiny.Document=Tiny;{null};icons\\\\tool.ico"}, {},
     ['FileTypes: tiny does not begin with "."']),
    ("shortcuts straight into the Programs folder", {"StartmenuName": None}, {},
     ["StartmenuName is empty: the shortcuts go straight into the Programs folder"]),
    ("licence files missing", {}, {"LIZENZ.TXT": None, "LICENSE.TXT": None},
     ["LICENSE.TXT: warning: missing: setup shows its built-in licence text in English, Hungarian",
      "LIZENZ.TXT: warning: missing: setup shows its built-in licence text in German"]),
    ("another folder in the product", {}, {"artwork/logo.svg": b"<svg/>"}, ["artwork: warning: not shipped"]),
    ("a hook library may read more keys and make more files",
     {"QrxHome": "QrxHome=C:\\\\QRX", "DeleteAfterExtract": "DeleteAfterExtract=hook.log"},
     {"SETUPHOOK.DLL": b"MZ"},
     ['unknown key "QrxHome" (only SETUPHOOK.DLL could read it)',
      "DeleteAfterExtract: hook.log is not installed: no such file in payload/, custom/ or CopyToDest "
      "(unless SETUPHOOK.DLL makes it)"]),
]


class ConfigCheckTest(TempCase):
    def check(self, changes, files, command=False):
        product = os.path.join(self.temp(), "product")
        config = edited(CONFIG, changes)
        make_product(product, config=config, files=files)
        return product, config, run_dist("--check", product) if command else check_here(product)

    def where(self, product, config, place):
        """The prefix that reports a problem at place."""
        if place is None:
            return ""
        keys = [line.split("=", 1)[0] for line in config]
        if place in keys:
            return "%s:%d: " % (os.path.join(product, "setup.cfg"), keys.index(place) + 1)
        if place in config:
            return "%s:%d: " % (os.path.join(product, "setup.cfg"), config.index(place) + 1)
        return os.path.join(product, place) + ":"

    def test_broken_products(self):
        for case, changes, files, place, message in BROKEN:
            with self.subTest(case):
                product, config, run = self.check(changes, files)
                self.assertEqual(run.returncode, 1, run.stdout)
                prefix = self.where(product, config, place)
                problems = [l for l in run.stderr.splitlines() if not l.startswith("dist:") and ": warning: " not in l]
                self.assertEqual(len(problems), 1, run.stderr)
                self.assertTrue(problems[0].startswith(prefix), "%r does not start with %r" % (problems[0], prefix))
                self.assertIn(message, problems[0])
                self.assertIn("dist: 1 problem; nothing written", run.stderr)

    def test_accepted_products(self):
        for case, changes, files, warnings in ACCEPTED:
            with self.subTest(case):
                _, _, run = self.check(changes, files)
                self.assertEqual(run.returncode, 0, run.stderr)
                said = run.stderr.splitlines()
                self.assertEqual(len(said), len(warnings), run.stderr)
                for warning in warnings:
                    self.assertTrue(any(warning in line for line in said), "%r not in %r" % (warning, said))
                self.assertIn("passes the check (%d warning" % len(warnings), run.stdout)

    def test_every_problem_is_listed(self):
        changes = {"WelcomMsg": "WelcomMsg=Hi", "IdIcon": "IdIcon=many", "Advertise": "Advertise=ads.cfg"}
        product, config, run = self.check(changes, {"payload/a|b.txt": b"x", "advert.cfg": key_file(["Url"])},
                                          command=True)
        self.assertEqual(run.returncode, 1)
        lines = run.stderr.splitlines()
        for message in ('unknown key "WelcomMsg"', "IdIcon=many is not a whole number",
                        "Advertise: ads.cfg is not in", "a|b.txt: the name has a character"):
            self.assertTrue(any(message in line for line in lines), "%r not in %r" % (message, lines))
        # advert.cfg is not named any more, so its broken line is not looked at.
        self.assertFalse(any("advert.cfg" in line for line in lines), lines)
        self.assertEqual(lines[-1], "dist: 4 problems; nothing written")
        # In the order of the files' lines.
        numbers = [int(m.group(1)) for m in (re.match(r".*setup\.cfg:(\d+):", l) for l in lines) if m]
        self.assertEqual(numbers, sorted(numbers))


if __name__ == "__main__":
    unittest.main()
