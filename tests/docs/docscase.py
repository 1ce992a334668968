"""What the tests of docs/ share: the pages split into fenced examples and
tables, the facts the program's sources state (the keys it reads, its
options, its uninstall values, its hook events), and a product folder made
from an example for scripts/dist."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from collections import namedtuple

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(ROOT, "docs")
NATIVE_FOLDER = os.path.join(ROOT, "build", "native")

# The product folders, the build check and scripts/dist.py as a module are the
# distribution builder tests' own.
sys.path.insert(0, os.path.join(ROOT, "tests", "dist"))
from distcase import BINARY_FOLDER, BUILD, check_here, dist, key_file, require_build, write  # noqa: E402,F401


def read(*path):
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


# ---- the pages

Fence = namedtuple("Fence", "page line language title attributes text after")
Table = namedtuple("Table", "page line header rows")

FENCE_OPEN = re.compile(r"^(\s*)```(\S*)(.*)$")
ATTRIBUTE = re.compile(r'(\w+)="([^"]*)"')


def pages():
    """{file name: text} of every page in docs/."""
    return {name: read("docs", name) for name in sorted(os.listdir(DOCS)) if name.endswith(".md")}


def fences(page, text):
    """The fenced blocks of a page, each with the prose that follows it up to
    the next block or heading."""
    lines = text.split("\n")
    found, i = [], 0
    while i < len(lines):
        match = FENCE_OPEN.match(lines[i])
        if not match:
            i += 1
            continue
        indent, language, rest = len(match.group(1)), match.group(2), match.group(3)
        attributes = dict(ATTRIBUTE.findall(rest))
        start, body = i + 1, []
        i += 1
        while i < len(lines) and not re.match(r"^\s*```\s*$", lines[i]):
            line = lines[i]
            body.append(line[indent:] if line[:indent].strip() == "" else line.lstrip())
            i += 1
        i += 1
        after = []
        j = i
        while j < len(lines) and not FENCE_OPEN.match(lines[j]) and not lines[j].startswith("#"):
            after.append(lines[j])
            j += 1
        found.append(Fence(page, start, language, attributes.get("title"), attributes,
                           "\n".join(body) + "\n", "\n".join(after)))
    return found


def all_fences():
    return [f for page, text in pages().items() for f in fences(page, text)]


def prose(text):
    """The page without its fenced blocks (the blocks' lines become empty)."""
    out, inside = [], False
    for line in text.split("\n"):
        if FENCE_OPEN.match(line) and not inside:
            inside = True
            out.append("")
        elif inside and re.match(r"^\s*```\s*$", line):
            inside = False
            out.append("")
        else:
            out.append("" if inside else line)
    return "\n".join(out)


def cells(line):
    """The cells of a table row: split at "|" that is not escaped; "\\|" is a bar."""
    body = line.strip()
    body = body[1:] if body.startswith("|") else body
    body = body[:-1] if body.endswith("|") and not body.endswith("\\|") else body
    return [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", body)]


def tables(page, text):
    found, lines, i = [], prose(text).split("\n"), 0
    while i < len(lines):
        if lines[i].lstrip().startswith("|") and i + 1 < len(lines) and re.match(r"^\s*\|[\s:|-]+\|\s*$", lines[i + 1]):
            header, rows, start = cells(lines[i]), [], i + 1
            i += 2
            while i < len(lines) and lines[i].lstrip().startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            found.append(Table(page, start, header, rows))
        else:
            i += 1
    return found


def table(page, first_header):
    """The one table of the page whose first header cell is first_header."""
    matching = [t for t in tables(page, pages()[page]) if t.header[0] == first_header]
    if len(matching) != 1:
        raise AssertionError("%s has %d tables headed %r, not one" % (page, len(matching), first_header))
    return matching[0]


def code(cell):
    """The text of a cell's first code span, or the cell."""
    match = re.search(r"`([^`]*)`", cell)
    return match.group(1) if match else cell


def code_spans(text):
    return re.findall(r"`([^`\n]+)`", prose(text))


# ---- what the sources say

def source_files(folder, suffixes=(".cpp", ".h")):
    for base, _, files in os.walk(os.path.join(ROOT, folder)):
        for name in sorted(files):
            if name.endswith(suffixes):
                yield os.path.join(base, name)


def _text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


CONFIG_READ = re.compile(r'CONFIG::(?:Text|Integer|Number|List|Present)\(\s*(?:(\w+(?:\(\))?)\s*,\s*)?"(\w+)"')


def keys_read():
    """{"setup.cfg": keys, "advertisement": keys} that the program reads."""
    keys = {"setup.cfg": set(), "advertisement": set()}
    for path in source_files("src"):
        text = _text(path)
        for table_name, key in CONFIG_READ.findall(text):
            if table_name in ("", "SetupConfig()"):
                keys["setup.cfg"].add(key)
            elif table_name == "advert":
                keys["advertisement"].add(key)
            else:
                raise AssertionError("%s reads %s from a table this test does not know: %s"
                                     % (os.path.relpath(path, ROOT), key, table_name))
        keys["setup.cfg"].update(re.findall(r'SetupConfig\(\)\["(\w+)"\]', text))
    return keys


def key_defaults():
    text = read("src", "setup", "setupconfig.cpp")
    block = re.search(r"DEFAULTS\[\]\s*=\s*\{(.*?)\n\};", text, re.S).group(1)
    return dict(re.findall(r'\{"(\w+)",\s*"([^"]*)"\}', block))


Options = namedtuple("Options", "flags values prefixes")


def options():
    """The option names the program reads: flags (the whole argument is the
    option), options with a value, and options the program recognises by
    their start (the rest of the argument is the value: /LANGGER)."""
    flags, values, prefixes = set(), set(), set()
    for path in source_files("src", (".cpp",)):
        text = _text(path)
        flags.update(re.findall(r'\bTestArg\("(\w+)"', text))
        prefixes.update(re.findall(r'\b(?:TestArgValue|GetArgValue)\("(\w+)"', text))
        values.update(re.findall(r'\bIsOption\([^,]+,\s*"(\w+)"', text))
    prefixes.update(maintenance_commands())
    logit = read("src", "base", "logit.cpp")
    for name, colon in re.findall(r'"/([A-Z]+)(:?)', logit):
        (values if colon or name.startswith("LOGIT") and name != "LOGITCLOSE" else flags).add(name)
    upper = lambda names: {n.upper() for n in names}
    return Options(upper(flags), upper(values), upper(prefixes))


def maintenance_commands():
    text = read("src", "setup", "maintenance.cpp")
    block = re.search(r"COMMANDS\[\]\s*=\s*\{(.*?)\n\};", text, re.S).group(1)
    return re.findall(r'\{"([A-Z]+)",\s*\w+\}', block)


def option_problem(token, known):
    """Why an argument is no option the program reads, or None. The token is
    one argument as written, beginning with "/" or "-"."""
    match = re.match(r"^[/-]([A-Za-z]+)(.*)$", token)
    if not match:
        return "%s is no option" % token
    name, rest = match.group(1).upper(), match.group(2)
    if name in known.values or any(name.startswith(prefix) for prefix in known.prefixes):
        return None
    if name in known.flags:
        return None if rest == "" else "%s: %s takes no value" % (token, name)
    return "%s: the program reads no option %s" % (token, name)


def unattended_exit_codes():
    block = re.search(r"enum UNATTENDEDEXIT \{(.*?)\};", read("src", "setup", "unattended.h"), re.S).group(1)
    return {name: int(value) for name, value in re.findall(r"(EXIT_\w+)\s*=\s*(\d+)", block)}


def uninstall_values():
    names = set()
    for name in ("integration_win32.cpp", "shortcutspage_win32.cpp"):
        names.update(re.findall(r'\bentry\.Write\("(\w+)"', read("src", "setup", name)))
    return names


def defines(path, prefix):
    return {name: int(value) for name, value in
            re.findall(r"^#define\s+(%s\w*)\s+(\d+)" % prefix, read(*path.split("/")), re.M)}


def rc_string(text, name):
    match = re.search(r'^\s*%s,\s*"([^"]*)"' % name, text, re.M)
    return match.group(1) if match else None


def test_names():
    """{(suite, name)} of every GoogleTest test in tests/."""
    names = set()
    for path in source_files("tests", (".cpp",)):
        names.update(re.findall(r"^TEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", _text(path), re.M))
    return names


# ---- products for scripts/dist

# The imaginary product of the examples: docs/setup-cfg.md names its files.
BASE_CONFIG = [
    "AppName=Acme Notes",
    "AppVersion=2.1",
    "IniKey=AcmeNotes",
    "InstallPath=Acme\\\\Notes",
    "StartmenuName=Acme Notes",
    "CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll|setupfrench.dll|setuphungarian.dll",
]
BASE_FILES = {
    "payload/notes.exe": b"MZ Acme Notes",
    "payload/notes.ini": b"[Notes]\r\n",
    "payload/pcinstall.ini": b"[CEAppManager]\r\n",
    "payload/firstrun.tmp": b"first run",
    "payload/help/guide.txt": b"The guide.\r\n",
    "payload/templates/default.txt": b"A template.\r\n",
    "advertise.cfg": b"Product=Acme Sketch\r\n",
    "LICENSE.TXT": b"Licence of $PROGRAM.\r\n",
    "LIZENZ.TXT": b"Lizenz von $PROGRAM.\r\n",
    "LICENSEFR.TXT": b"Licence de $PROGRAM.\r\n",
}


def key_of(line):
    """The key a key-file line sets, in lower case; None for comments and
    empty lines."""
    if not line.strip() or line.startswith("//") or line.startswith("# ") or line == "#" or "=" not in line:
        return None
    return line.split("=", 1)[0].lower()


def merged(base, part):
    """base with the lines of part: a line of base whose key part sets is
    left out, the part's lines follow."""
    keys = {key_of(line) for line in part} - {None}
    return [line for line in base if key_of(line) not in keys] + list(part)


def make_product(folder, config_lines, files=None):
    every = dict(BASE_FILES)
    every.update(files or {})
    every["setup.cfg"] = key_file(config_lines)
    for path, data in every.items():
        write(os.path.join(folder, *path.split("/")), data)
    return folder


def check(workdir, product="product"):
    """scripts/dist --check PRODUCT in this process, run in workdir, so that
    the messages name the product folder as product/...: (exit code, output)."""
    here = os.getcwd()
    os.chdir(workdir)
    try:
        result = check_here(product, "--build", BUILD)
    finally:
        os.chdir(here)
    return result.returncode or 0, result.stdout + result.stderr


# ---- running command blocks

# What a block that runs sees of the repository: these entries, linked into
# a scratch folder that is its current folder. Nothing it writes reaches the
# repository's own folders except through them.
LINKED = ("scripts", "examples", "build", "include", "resources", "src", "cmake", "CMakePresets.json", "CMakeLists.txt")


def scratch(case):
    folder = tempfile.mkdtemp(prefix="h-docs-test-")
    case.addCleanup(shutil.rmtree, folder, True)
    for name in LINKED:
        os.symlink(os.path.join(ROOT, name), os.path.join(folder, name))
    return folder


# What a block can need beyond the builds (needs="NAME"), and how to tell
# that it is there: a block whose need is missing is skipped, not run.
def _dist_option(option):
    return lambda: option in subprocess.run([os.path.join(ROOT, "scripts", "dist"), "--help"],
                                            capture_output=True, text=True).stdout


NEEDS = {"single-file": _dist_option("--single-file")}


def missing_need(fence):
    """Why the block cannot run yet, or None."""
    need = fence.attributes.get("needs")
    if need is None:
        return None
    if need not in NEEDS:
        raise AssertionError("docs/%s:%d needs %s, which the tests do not know" % (fence.page, fence.line, need))
    return None if NEEDS[need]() else "needs %s, which this tree does not have yet" % need


def run_block(folder, text):
    script = os.path.join(folder, ".block.sh")
    with open(script, "w") as f:
        f.write("set -eo pipefail\n" + text)
    environment = dict(os.environ, LC_ALL="C")
    return subprocess.run(["bash", script], cwd=folder, capture_output=True, text=True, errors="replace",
                          env=environment, timeout=300)


def normal(line):
    return " ".join(line.split())


class TempCase(unittest.TestCase):
    def temp(self):
        folder = tempfile.mkdtemp(prefix="h-docs-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder
