"""What the tests of scripts/dist share: running it, a small product made in
a temporary folder, and the tool's own PE reader."""

import contextlib
import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import types
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIST = os.path.join(ROOT, "scripts", "dist")
BUILD = os.path.join(ROOT, "build", "win32")
BINARY_FOLDER = os.path.join(BUILD, "src", "setup")
BINARIES = ("setup.exe", "setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll")

# No bytecode cache beside the tool in scripts/.
sys.dont_write_bytecode = True
_spec = importlib.util.spec_from_file_location("dist", os.path.join(ROOT, "scripts", "dist.py"))
dist = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(dist)


def require_build():
    missing = [b for b in BINARIES if not os.path.isfile(os.path.join(BINARY_FOLDER, b))]
    if missing:
        raise AssertionError("%s lacks %s: build the win32 preset first (scripts/test does)"
                             % (BINARY_FOLDER, ", ".join(missing)))


def run_dist(*args, env=None):
    return subprocess.run([DIST] + list(args), capture_output=True, text=True, errors="replace", env=env)


def check_here(product, *args):
    """scripts/dist --check PRODUCT [ARGS] run in this process, which is much
    quicker for long tables of cases; the same result fields as run_dist."""
    out, err, code = io.StringIO(), io.StringIO(), 0
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            dist.main(["--check", product, *args])
    except SystemExit as e:
        code = e.code
    return types.SimpleNamespace(returncode=code, stdout=out.getvalue(), stderr=err.getvalue())


# The product: one line per key, so that a case can replace a key's line.
CONFIG = [
    "# A small product for the tests.",
    "AppName=Tiny Tool",
    "AppVersion=2.0",
    "IniKey=TinyTool",
    "InstallPath=Tiny Tool",
    "IdIcon=3",
    "WelcomeMsg=Welcome to Tiny Tool,",
    "WelcomeMsg_0= the smallest tool.",
    "WelcomeMsg.de=Willkommen bei Tiny Tool,",
    "WelcomeMsg_0.de= dem kleinsten Werkzeug.",
    "FinishMsg=Done.",
    "Advertise=advert.cfg",
    "CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll",
    "UninstallIcon=bin\\\\tool.exe",
    "StartmenuName=Tiny Tool",
    "StartmenuOpts=Tool;*bin\\\\tool.exe;-open;icons\\\\tool.ico:0|Web;https://example.com/tiny",
    "StartmenuUninstall=1",
    "FileTypes=.tiny;Tiny.Document=Tiny document;bin\\\\tool.exe %1;bin\\\\tool.exe,1;{textedit}",
    "AddToFirewall=bin\\\\tool.exe",
    "DeleteAfterExtract=setup.tmp",
    "ProtectedFiles=*.ini",
    "AskOverwrite=conf\\\\tool.ini;the settings",
]
ADVERT = ["Product=Tiny Sketch", "Teaser1=Draw it.", "Description=Sketches,", "Description_0= quickly.",
          "Url=https://example.com/sketch"]
FILES = {
    "LICENSE.TXT": b"Licence of $PROGRAM.\r\n",
    "LIZENZ.TXT": b"Lizenz von $PROGRAM.\r\n",
    "LICENSEFR.TXT": b"Licence de $PROGRAM.\r\n",
    "README.md": b"Notes for the product team; not shipped.\n",
    "payload/bin/tool.exe": b"MZ not really a program",
    "payload/icons/tool.ico": b"icon",
    "payload/conf/tool.ini": b"[tool]\r\n",
    "payload/setup.tmp": b"only during the installation",
    "payload/Gr\u00fc\u00dfe.txt": b"hello",
    "payload/logs/.keep": b"",
    "payload/data/cache/.keep": b"",
    "custom/conf/tool.ini": b"[tool]\r\ncustom=1\r\n",
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def key_file(lines):
    return "\r\n".join(lines).encode("cp1252") + b"\r\n"


def make_product(folder, config=None, advert=None, files=None):
    """Writes the product into folder; files maps a path to its bytes, or to
    None to leave that file out."""
    every = dict(FILES)
    every["setup.cfg"] = key_file(CONFIG if config is None else config)
    every["advert.cfg"] = key_file(ADVERT if advert is None else advert)
    every.update(files or {})
    for path, data in every.items():
        if data is not None:
            write(os.path.join(folder, *path.split("/")), data)
    return folder


def edited(lines, changes):
    """lines with each key of changes set: its line replaced by the change
    (a whole line), or the change appended when the key has no line; a change
    of None removes the key's line."""
    result, done = [], set()
    for line in lines:
        key = line.split("=", 1)[0]
        if key in changes:
            done.add(key)
            if changes[key] is not None:
                result.append(changes[key])
        else:
            result.append(line)
    return result + [line for key, line in changes.items() if key not in done and line is not None]


class TempCase(unittest.TestCase):
    def temp(self):
        folder = tempfile.TemporaryDirectory(prefix="h-dist-test-")
        self.addCleanup(folder.cleanup)
        return folder.name
