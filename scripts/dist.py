#!/usr/bin/python3
"""Builds the distribution folder of a product: setup.exe, its language
libraries, setup.cfg, the archives and the product's other files.

Usage:
  scripts/dist PRODUCT_FOLDER OUT_FOLDER [--build DIR] [signing options]
  scripts/dist --check PRODUCT_FOLDER [--build DIR]     (checks, writes nothing)

The product folder:
  setup.cfg      the setup configuration, a Windows-1252 key file
  payload/       the files to install; packed into setup.fil
  custom/        optional; packed into custom.fil, which setup extracts after
                 setup.fil, replacing files of the same name without asking
  other files    the files at the top level (licence texts LICENSE.TXT,
                 LIZENZ.TXT, LICENSEFR.TXT, the advertisement file, icons,
                 SETUPHOOK.DLL, ...) are copied as they are, except README*
                 (notes for the product team) and hidden files. Other folders
                 are not shipped.
  In payload/ and custom/ a file .keep only keeps an empty folder in git and is
  not packed; every empty folder becomes a member folder/dummy.tmp, which setup
  deletes after extracting (an archive holds a folder only through a file).

The binaries: setup.exe, setupenglish.dll, setupgerman.dll, setupfrench.dll and
setuphungarian.dll from build/win32/src/setup (the shipped 32-bit build), or
from DIR/src/setup (or DIR itself) with --build DIR. --check reads them too
(language suffixes, licence choices, icons), so it needs that build as well.

The archives are deflated ZIP files with the members sorted by folder and
fixed permissions; member names are Windows-1252 text, as setup reads them.
Each member carries its file's modification time (UTC clock time, rounded
down to two seconds, 1980-01-01 at the earliest), which setup gives the
installed file. With SOURCE_DATE_EPOCH set (seconds since 1970) no member is
dated later than it, so that the same sources give the same bytes however
recently they were checked out: SOURCE_DATE_EPOCH=$(git log -1 --format=%ct).

Nothing is written before the product has been checked: setup.cfg and the
advertisement file (keys, language variants and continuation keys, escapes,
value forms and records), the files they name (in the distribution folder or
installed from the archives and CopyToDest), and the archives' file names.
Every problem is listed as FILE:LINE: TEXT; then the exit code is 1. Warnings
are listed too but do not stop the build. With SETUPHOOK.DLL in the product,
unknown keys and files that only the installation could make are warnings,
since the hook library may read those keys and make those files.

OUT_FOLDER is created, or emptied when it is empty or holds a distribution
made before (setup.exe, setup.cfg and setup.fil, no subfolders); any other
folder is refused, so that a mistyped name never wipes someone's files.

Signing (Authenticode, SHA-256, with osslsigncode; each of the five binaries
in OUT_FOLDER is signed in place):
  --sign-cert CERT.pem --sign-key KEY.pem   certificate (chain) and private key
  --sign-pass-file FILE                      the key's password, first line of FILE
  --sign-pass-env NAME                       ... or from environment variable NAME
  --sign-name TEXT, --sign-url URL           description and its web address
                                             (the name defaults to AppName)
  --timestamp URL                            an RFC 3161 time-stamp server
The password is never taken on the command line nor printed. Without
--timestamp the signature carries no time stamp (this machine has no network)
and Windows stops trusting it when the certificate expires: a release build
should add --timestamp with the certificate authority's time-stamp server.

One file to download:
  --single-file [FILE]   also writes the distribution as one program, FILE
                         (default OUT_FOLDER.exe beside the folder): setup.exe
                         with the whole folder appended as a ZIP archive of
                         stored members, signed like the folder's binaries.
                         Started without a setup.cfg beside it, setup.exe
                         unpacks that archive into a private folder and runs
                         the setup.exe found there.

Package manager (winget) manifests:
  --winget ID --url URL    also writes the manifests of the single-file
                           installer OUT_FOLDER.exe, to be downloaded from URL
                           (https://), as OUT_FOLDER-winget/ID.yaml,
                           ID.installer.yaml and ID.locale.en-US.yaml
The package version is AppVersion; the product code is IniKey, the uninstall
entry's key. An identifier the manifest format refuses, a URL that is not
https://, an empty AppVersion, IniKey or StartmenuName, or an AppName of
fewer than three characters end the run with exit code 2 before anything is
written.
"""

import argparse
import base64
import calendar
import codecs
import datetime
import difflib
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from collections import namedtuple

# The package manager's manifests live beside this file; no bytecode cache in scripts/.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winget  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BUILD = os.path.join(ROOT, "build", "win32")

PROGRAM = "setup.exe"
LIBRARIES = ("setupenglish.dll", "setupgerman.dll", "setupfrench.dll", "setuphungarian.dll")
BINARIES = (PROGRAM,) + LIBRARIES
SETUP_ARCHIVE, CUSTOM_ARCHIVE = "setup.fil", "custom.fil"
CONFIG = "setup.cfg"
HOOK_LIBRARY = "setuphook.dll"
KEEP_FILE = ".keep"
EMPTY_FOLDER_MEMBER = "dummy.tmp"
# What a ZIP member's DOS date can hold: 1980 to 2107, in steps of two seconds.
DOS_EARLIEST = (1980, 1, 1, 0, 0, 0)
DOS_LATEST = (2107, 12, 31, 23, 59, 58)
COPY_PIECE = 1 << 20  # bytes of a payload file read at a time into the archive
# The reproducible-builds variable: no member is dated later than it.
SOURCE_DATE_EPOCH = "SOURCE_DATE_EPOCH"

# The one-file form: the archive ends on a multiple of 8 bytes, where a
# signing tool puts the certificate table without padding of its own.
SINGLE_FILE_ALIGNMENT = 8
SECURITY_DIRECTORY = 4
PE32_MAGIC = 0x10B

# Resource ids in the libraries and the program.
RT_STRING, RT_GROUP_ICON = 6, 14
IDS_LANGUAGE_SUFFIX, IDS_LICENSE_SELECTOR = 2980, 2984

# The keys of setup.cfg and their forms.
TEXT, INTEGER, LIST, RECORDS = "text", "integer", "list", "records"
SETUP_KEYS = {
    "AppName": TEXT, "AppVersion": TEXT, "IniKey": TEXT, "InstallPath": TEXT,
    "CheckDll": LIST, "ActiveSyncInstall": INTEGER, "WelcomeMsg": TEXT, "WelcomeWarning": TEXT,
    "IdIcon": INTEGER, "FinishMsg": TEXT, "Advertise": TEXT, "AskOverwrite": LIST,
    "ProtectedFiles": LIST, "CopyToDest": LIST, "FileTypes": RECORDS, "UninstallIcon": TEXT,
    "StartmenuName": TEXT, "StartmenuOpts": RECORDS, "DesktopIcon": INTEGER,
    "StartmenuUninstall": INTEGER, "AddToFirewall": LIST, "UninstallEmail": TEXT,
    "NoCopyComplete": INTEGER, "NoFinalPopup": INTEGER, "DeleteAfterExtract": LIST, "WaitLimit": INTEGER,
}
ADVERT_KEYS = {"Url": TEXT, "Teaser1": TEXT, "Teaser2": TEXT, "Product": TEXT, "Description": TEXT}
# Key_0 ... Key_11 are joined to Key.
CONTINUATIONS = 12
# Lines of the key-file format that are entries without being keys.
SPECIAL_KEYS = ("#handle", "#key")

WINDOWS_FORBIDDEN = set('<>:"/\\|?*')
DEVICE_NAMES = {"con", "prn", "aux", "nul"} | {"com%d" % i for i in range(1, 10)} | {"lpt%d" % i for i in range(1, 10)}
WEB_PREFIXES = ("http://", "https://")
INDEX_SUFFIX = re.compile(r",-?\d+$")  # "file,index" in DisplayIcon and DefaultIcon values


def fail(message, code=1):
    print("dist: " + message, file=sys.stderr)
    sys.exit(code)


# Windows maps the five bytes that Windows-1252 leaves undefined to the C1
# controls of the same number; Python's codec refuses them.
codecs.register_error("dist-c1", lambda e: (chr(e.object[e.start]), e.start + 1))


def ansi(data):
    return data.decode("cp1252", errors="dist-c1")


def plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


# ---- problems

class Report:
    """Collects the problems, each once."""

    def __init__(self, hook_library=False):
        self.errors, self.warnings = [], []
        self.hook_library = hook_library
        self._seen = set()

    def _add(self, bucket, where, text):
        line = "%s: %s" % (where, text) if where else text
        if line not in self._seen:
            self._seen.add(line)
            bucket.append(line)

    @staticmethod
    def order(line):
        # By file, then by line number.
        match = re.match(r"(.*?):(\d+): ", line)
        return (match.group(1), int(match.group(2))) if match else (line.split(": ")[0], 0)

    def error(self, where, text):
        self._add(self.errors, where, text)

    def warning(self, where, text):
        self._add(self.warnings, where, "warning: " + text)

    def unless_hook(self, where, text, hook_note):
        # What only a hook library could excuse: an error without one.
        if self.hook_library:
            self.warning(where, "%s (unless %s)" % (text, hook_note))
        else:
            self.error(where, text)


# ---- the binaries: PE headers and resources

class PortableExecutable:
    """The headers, sections and resources of a Windows program or library."""

    Section = namedtuple("Section", "name virtual_size address raw_size raw_offset")

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise ValueError("not a Windows program")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a Windows program")
        self.machine, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic not in (0x10B, 0x20B):
            raise ValueError("unknown optional header")
        self.bits = 32 if magic == 0x10B else 64
        self.checksum_offset = optional + 64
        directories = optional + (96 if magic == 0x10B else 112)
        self.directory_offset = directories
        number = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(number)]
        table = optional + optional_size
        self.sections = []
        for i in range(count):
            name, virtual_size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append(self.Section(name.rstrip(b"\0").decode("ascii", "replace"), virtual_size,
                                              address, raw_size, raw_offset))
        self._resources = None

    def section_data(self, section):
        return self.data[section.raw_offset:section.raw_offset + section.raw_size]

    def offset(self, address):
        for s in self.sections:
            if s.address <= address < s.address + max(s.virtual_size, s.raw_size):
                return s.raw_offset + address - s.address
        raise ValueError("address %#x lies in no section" % address)

    def resources(self):
        """{(type, name): {language: bytes}} with numeric or text types and names."""
        if self._resources is None:
            self._resources = {}
            if len(self.directories) > 2 and self.directories[2][0]:
                self._walk(self.offset(self.directories[2][0]), 0, ())
        return self._resources

    def _walk(self, base, offset, path):
        data = self.data
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if ident & 0x80000000:
                length = struct.unpack_from("<H", data, base + (ident & 0x7FFFFFFF))[0]
                start = base + (ident & 0x7FFFFFFF) + 2
                ident = data[start:start + 2 * length].decode("utf-16-le")
            if target & 0x80000000:
                if len(path) < 2:
                    self._walk(base, target & 0x7FFFFFFF, path + (ident,))
                continue
            address, size = struct.unpack_from("<II", data, base + target)
            start = self.offset(address)
            self._resources.setdefault(path[:2], {})[ident] = data[start:start + size]

    def string(self, ident):
        """The string resource ident (any language), or None."""
        block = self.resources().get((RT_STRING, ident // 16 + 1))
        if not block:
            return None
        data = next(iter(block.values()))
        position = 0
        for index in range(16):
            length = struct.unpack_from("<H", data, position)[0]
            if index == ident % 16:
                return data[position + 2:position + 2 + 2 * length].decode("utf-16-le") if length else None
            position += 2 + 2 * length
        return None

    def icon_groups(self):
        return sorted(name for kind, name in self.resources() if kind == RT_GROUP_ICON and isinstance(name, int))


class Binaries:
    """setup.exe and the language libraries of one build, with what they tell."""

    def __init__(self, folder, hint="build the binaries first"):
        self.folder = folder
        self.hint = hint  # what to do when they are missing
        self.images = {}
        self.languages = []  # (library, language name, suffix)
        self.licences = {}  # licence file name -> languages that show it

    def load(self, report):
        missing = [name for name in BINARIES if not os.path.isfile(os.path.join(self.folder, name))]
        if missing:
            report.error(self.folder, "%s missing: %s"
                         % (", ".join(missing) + (" is" if len(missing) == 1 else " are"), self.hint))
            return False
        for name in BINARIES:
            try:
                self.images[name] = PortableExecutable(os.path.join(self.folder, name))
            except (ValueError, struct.error) as e:
                report.error(os.path.join(self.folder, name), "cannot be read: %s" % e)
        if len(self.images) < len(BINARIES):
            return False
        for library in LIBRARIES:
            image = self.images[library]
            language = library[len("setup"):-len(".dll")].capitalize()
            suffix = image.string(IDS_LANGUAGE_SUFFIX)
            selector = image.string(IDS_LICENSE_SELECTOR)
            if not suffix:
                report.error(os.path.join(self.folder, library), "has no language suffix (string %d)" % IDS_LANGUAGE_SUFFIX)
                continue
            self.languages.append((library, language, suffix))
            # Which licence file the library's licence page reads.
            licence = {49: "LIZENZ.TXT", 12: "LICENSEFR.TXT"}.get(integer_of(selector or ""), "LICENSE.TXT")
            self.licences.setdefault(licence, []).append(language)
        return len(self.languages) == len(LIBRARIES)

    def bits(self):
        return self.images[PROGRAM].bits


def missing_hint(build):
    """What to do when a build folder lacks the binaries."""
    if os.path.abspath(build) == DEFAULT_BUILD:
        return ("the check and the build take them from the shipped 32-bit build: build it with "
                "\"cmake --preset win32 && cmake --build --preset win32\", or name another build with --build DIR")
    return "build %s first, or name another build with --build DIR" % build


def find_binaries(build):
    """The folder that holds the binaries of a build folder."""
    nested = os.path.join(build, "src", "setup")
    if os.path.isfile(os.path.join(nested, PROGRAM)) or not os.path.isfile(os.path.join(build, PROGRAM)):
        return nested
    return build


# ---- the key-file format

Entry = namedtuple("Entry", "line key value")


def unescape(raw):
    """The strict unescaping of a value: (bytes, [what setup reports])."""
    out, bad, i = bytearray(), [], 0
    simple = {ord("0"): 0, ord("\\"): 0x5C, ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("z"): 26}
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
        elif i + 1 == len(raw):
            bad.append("a single backslash at the end")
            i += 1
        elif raw[i + 1] in simple:
            out.append(simple[raw[i + 1]])
            i += 2
        elif raw[i + 1] == ord("x"):
            digits = raw[i + 2:i + 4]
            if len(digits) == 2 and all(chr(d) in "0123456789abcdefABCDEF" for d in digits):
                out.append(int(digits, 16))
                i += 4
            else:
                bad.append("\\x without two hexadecimal digits")
                i += 2
        else:
            bad.append("\\" + ansi(raw[i + 1:i + 2]))
            out.append(raw[i + 1])
            i += 2
    return bytes(out), bad


def decode_base64(text):
    """The key-file reading of a {{...}} value: foreign bytes are skipped."""
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    out, quad = bytearray(), []
    for byte in text:
        if byte == ord("="):
            quad.append(None)
        elif byte in alphabet:
            quad.append(alphabet.index(byte))
        else:
            continue
        if len(quad) == 4 or quad[-1] is None:
            a, b, c, d = (quad + [None] * 4)[:4]
            if a is not None and b is not None:
                out.append(((a << 2) | (b >> 4)) & 0xFF)
                if c is not None:
                    out.append(((b << 4) | (c >> 2)) & 0xFF)
                    if d is not None:
                        out.append(((c << 6) | d) & 0xFF)
            if quad[-1] is None:
                break
            quad = []
    return bytes(out)


MARKS = ((codecs.BOM_UTF8, "UTF-8"), (codecs.BOM_UTF16_LE, "UTF-16-LE"), (codecs.BOM_UTF16_BE, "UTF-16-BE"))


def as_setup_reads(data, path, label, report):
    """A key file's bytes as setup reads them: setup.cfg with a byte-order mark
    in Windows-1252 (or refused), everything else byte for byte."""
    for mark, codec in MARKS:
        if data.startswith(mark) and os.path.basename(path).lower() == "setup.cfg":
            try:
                return data[len(mark):].decode(codec).encode("cp1252")
            except UnicodeError:
                report.error(label, "saved as %s with a character Windows-1252 lacks or a malformed one: "
                             "setup refuses the file" % codec)
                return b""
    if any(byte >= 0x80 for byte in data):
        try:
            data.decode("utf-8")
            report.warning(label, "looks like UTF-8 without a byte-order mark, which setup reads as Windows-1252: "
                           "save it as Windows-1252%s" % (" or as UTF-8 with the mark"
                                                          if os.path.basename(path).lower() == "setup.cfg" else ""))
        except UnicodeDecodeError:
            pass
    return data


def read_key_file(path, label, report):
    """The entries of a key file, as setup loads them (text mode)."""
    with open(path, "rb") as f:
        text = as_setup_reads(f.read(), path, label, report).replace(b"\r\n", b"\n")
    entries = []
    for number, line in enumerate(text.split(b"\n"), 1):
        where = "%s:%d" % (label, number)
        if not line or line.startswith(b"//") or line.startswith(b"# ") or line == b"#":
            continue
        if b"=" not in line:
            report.error(where, "no \"=\" in this line (a comment begins with \"# \" or \"//\")")
            continue
        key, raw = line.split(b"=", 1)
        if raw.startswith(b"={{") and raw.endswith(b"}}"):
            value = decode_base64(raw[3:-2])
        else:
            value, bad = unescape(raw)
            for sequence in dict.fromkeys(bad):
                report.error(where, "%s: %s is not an escape; a backslash in a value is written twice (\\\\)"
                             % (ansi(key), sequence))
        entries.append(Entry(number, ansi(key), ansi(value)))
    return [e for e in entries if e.key.lower() not in SPECIAL_KEYS]


Value = namedtuple("Value", "text lines variant")


class KeyFile:
    """A key file's entries checked against its keys, and its table in each
    language after the language variants and continuation keys."""

    def __init__(self, path, label, keys, languages, report):
        self.label, self.report = label, report
        self.keys = {k.lower(): k for k in keys}
        self.languages = languages
        self.entries = read_key_file(path, label, report)
        self.orphans = {}  # (line, key, base key) -> languages where the base key is not set
        self._check_keys()

    def where(self, line):
        return "%s:%d" % (self.label, line)

    def _split(self, key):
        """(plain key, suffix) of a key; suffix None when it has no dot."""
        if "." not in key:
            return key, None
        for _, _, suffix in self.languages:
            if key.lower().endswith(suffix.lower()):
                return key[:-len(suffix)], suffix
        return key, ""

    def _known(self, key):
        """The canonical key that key sets or continues, or None."""
        if key.lower() in self.keys:
            return self.keys[key.lower()]
        match = re.fullmatch(r"([^_]+)_(0|[1-9]\d*)", key)
        if match and match.group(1).lower() in self.keys and int(match.group(2)) < CONTINUATIONS:
            return self.keys[match.group(1).lower()]
        return None

    def _check_keys(self):
        first = {}
        suffixes = ", ".join(s for _, _, s in self.languages)
        for e in self.entries:
            where = self.where(e.line)
            if e.key.lower() in first:
                self.report.error(where, "%s is set again (first on line %d); only one of the lines takes effect"
                                  % (e.key, first[e.key.lower()]))
            first.setdefault(e.key.lower(), e.line)
            plain, suffix = self._split(e.key)
            if suffix == "":
                self.report.error(where, "%s: no language library has the suffix %s (theirs: %s); setup drops this key"
                                  % (e.key, e.key[e.key.rfind("."):], suffixes))
                continue
            if self._known(plain):
                continue
            hint = ""
            if e.key.startswith("#"):
                hint = "; a comment begins with \"# \" or \"//\""
            elif self._known(plain.strip(" \t")):
                hint = "; blanks around \"=\" belong to the key"
            elif re.fullmatch(r"[^_]+_\d+", plain) and plain.split("_")[0].lower() in self.keys:
                hint = "; only %s_0 to %s_%d continue a key" % ((plain.split("_")[0],) * 2 + (CONTINUATIONS - 1,))
            else:
                close = difflib.get_close_matches(plain.lower(), list(self.keys), 1, 0.75)
                if close:
                    hint = "; did you mean %s?" % self.keys[close[0]]
            if self.report.hook_library:
                self.report.warning(where, "unknown key \"%s\" (only SETUPHOOK.DLL could read it)%s" % (e.key, hint))
            else:
                self.report.error(where, "unknown key \"%s\"%s" % (e.key, hint))

    def table(self, suffix, language):
        """{canonical key: Value} in the language with this suffix."""
        table = {}
        for e in self.entries:
            if "." not in e.key and e.key.lower() not in table:
                table[e.key.lower()] = (e.key, Value(e.value, [e.line], False))
        for e in self.entries:
            if "." in e.key and e.key.lower().endswith(suffix.lower()):
                plain = e.key[:-len(suffix)]
                table[plain.lower()] = (plain, Value(e.value, [e.line], True))
        for key in [k for k in table if "_" not in k]:
            name, value = table[key]
            for n in range(CONTINUATIONS):
                part = table.pop("%s_%d" % (key, n), None)
                if part:
                    value = Value(value.text + part[1].text, value.lines + part[1].lines,
                                  value.variant or part[1].variant)
            table[key] = (name, value)
        result = {}
        for key, (name, value) in table.items():
            canonical = self._known(name)
            if canonical is None:
                continue
            if canonical.lower() != key:
                # A continuation key left over: its base key is not set in this language.
                self.orphans.setdefault((value.lines[0], name, canonical), []).append(language)
                continue
            result[canonical] = value
        return result

    def report_orphans(self):
        for (line, name, canonical), languages in sorted(self.orphans.items()):
            where = "in any language" if len(languages) == len(self.languages) else "in " + ", ".join(languages)
            self.report.error(self.where(line), "%s continues %s, which is not set %s; setup ignores it"
                              % (name, canonical, where))


# ---- the product folder

# time: the modification time of the file (of the folder for an empty
# folder's member), seconds since 1970.
Member = namedtuple("Member", "name path size time")


def name_problem(component):
    """Why Windows or setup cannot take this file or folder name, or None."""
    if any(ord(c) < 32 or c in WINDOWS_FORBIDDEN for c in component):
        return "has a character that Windows does not allow in file names"
    if component.endswith((".", " ")):
        return "ends in a dot or a blank, which Windows drops"
    if component.split(".")[0].lower() in DEVICE_NAMES:
        return "is a Windows device name"
    try:
        component.encode("cp1252")
    except UnicodeEncodeError:
        return "has characters outside Windows-1252, the code page of setup's file names"
    return None


def scan_archive_folder(folder, label, report):
    """The members of the archive made from folder, in archive order."""
    members, seen = [], {}
    for current, subfolders, files in os.walk(folder):
        subfolders.sort()
        relative = os.path.relpath(current, folder)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        for sub in subfolders:
            if os.path.islink(os.path.join(current, sub)):
                report.error("%s/%s%s" % (label, prefix, sub), "a link to a folder is not followed; copy the folder instead")
        files = sorted(f for f in files if f != KEEP_FILE)
        for name in [prefix.rstrip("/").split("/")[-1]] if prefix else []:
            problem = name_problem(name)
            if problem:
                report.error("%s/%s" % (label, prefix), "the folder name %s" % problem)
        for name in files:
            member = prefix + name
            where = "%s/%s" % (label, member)
            path = os.path.join(current, name)
            if not os.path.isfile(path):
                report.error(where, "is not a regular file")
                continue
            problem = name_problem(name)
            if problem:
                report.error(where, "the name %s" % problem)
            if name.lower().endswith(EMPTY_FOLDER_MEMBER):
                report.error(where, "setup deletes every member whose name ends in %s after extracting it" % EMPTY_FOLDER_MEMBER)
            if re.search(r";\d*$", name):
                report.error(where, "setup cuts a \";\" and digits off the end of a name")
            if member.lower() in seen:
                report.error(where, "differs from %s only in letter case; on Windows one would replace the other"
                             % seen[member.lower()])
            seen[member.lower()] = member
            status = os.stat(path)
            members.append(Member(member, path, status.st_size, status.st_mtime))
        if prefix and not files and not subfolders:
            members.append(Member(prefix + EMPTY_FOLDER_MEMBER, None, 0, os.stat(current).st_mtime))
    return members


class Product:
    def __init__(self, folder, report):
        self.folder = folder
        self.files = {}  # top-level files shipped as they are: lower-case name -> name
        self.setup_members = self.custom_members = None
        if not os.path.isdir(folder):
            report.error(folder, "no such product folder")
            return
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.startswith("."):
                continue
            if os.path.isdir(path):
                if name not in ("payload", "custom"):
                    report.warning(path, "not shipped: only payload/ and custom/ are packed, "
                                         "and only the files at the top level are copied")
                continue
            if name.startswith("README"):
                continue
            if not os.path.isfile(path):
                report.error(path, "is not a regular file")
                continue
            if name.lower() in BINARIES + (SETUP_ARCHIVE, CUSTOM_ARCHIVE):
                report.error(path, "the distribution's %s is built here; remove this one from the product folder"
                             % name.lower())
                continue
            problem = name_problem(name)
            if problem:
                report.error(path, "the name %s" % problem)
            if name.lower() in self.files:
                report.error(path, "differs from %s only in letter case" % self.files[name.lower()])
            self.files[name.lower()] = name
        if CONFIG not in self.files:
            report.error(os.path.join(folder, CONFIG), "missing: every product needs its setup configuration")
        payload = os.path.join(folder, "payload")
        if not os.path.isdir(payload):
            report.error(payload, "missing: the folder of the files to install")
        else:
            self.setup_members = self._archive(payload, SETUP_ARCHIVE, report)
        custom = os.path.join(folder, "custom")
        if os.path.isdir(custom):
            self.custom_members = self._archive(custom, CUSTOM_ARCHIVE, report)

    @staticmethod
    def _archive(folder, archive, report):
        members = scan_archive_folder(folder, folder, report)
        if not members:
            report.error(folder, "is empty, and setup cannot install from an empty %s" % archive)
        elif sum(m.size for m in members) == 0:
            report.error(folder, "holds only empty files; setup reports an empty %s (total size 0)" % archive)
        return members

    def hook_library(self):
        return HOOK_LIBRARY in self.files


# ---- the configuration's values

def path_key(name):
    """A file name below a folder, as Windows compares it."""
    parts = [p for p in re.split(r"[\\/]+", name) if p not in ("", ".")]
    return "/".join(parts).lower()


def is_integer(text):
    return re.fullmatch(r"[+-]?\d+", text) is not None


def integer_of(text):
    match = re.match(r"[+-]?\d+", text)
    return int(match.group()) if match else 0


def items_of(text):
    """The non-empty items of a list value."""
    return [item for item in text.split("|") if item]


def outside_distribution(name):
    """Whether a setup-folder path names something this folder cannot hold:
    an absolute path or one that starts with a shell placeholder."""
    return bool(re.match(r"([\\/~%<]|.:)", name))


def match_pattern(name, pattern):
    """The archive reader's pattern match, letter case ignored: "*" also
    matches "/", "?" one character, [set] with ranges and "!" or "^"."""
    name, pattern = name.lower(), pattern.lower()

    def at(i, j):
        while j < len(pattern):
            p = pattern[j]
            if p == "*":
                if j + 1 == len(pattern):
                    return True
                return any(at(k, j + 1) for k in range(i, len(name)))
            if i == len(name):
                return False
            if p == "?":
                i, j = i + 1, j + 1
                continue
            if p == "[":
                k, negate, chars = j + 1, False, []
                if k < len(pattern) and pattern[k] in "!^":
                    negate, k = True, k + 1
                while k < len(pattern) and pattern[k] != "]":
                    if pattern[k] == "\\" and k + 1 < len(pattern):
                        k += 1
                    chars.append(pattern[k])
                    k += 1
                if k == len(pattern):
                    return False
                hit, c = False, 0
                while c < len(chars):
                    if c + 2 < len(chars) and chars[c + 1] == "-":
                        hit = hit or chars[c] <= name[i] <= chars[c + 2]
                        c += 3
                    else:
                        hit = hit or chars[c] == name[i]
                        c += 1
                if hit == negate:
                    return False
                i, j = i + 1, k + 1
                continue
            if p == "\\" and j + 1 < len(pattern):
                j += 1
                p = pattern[j]
            if name[i] != p:
                return False
            i, j = i + 1, j + 1
        return i == len(name)

    return at(0, 0)


class Installation:
    """What the installation folder holds after copying: the archives'
    members and the CopyToDest files."""

    def __init__(self, product, copied):
        self.files, self.folders = set(), set()
        for members in (product.setup_members or [], product.custom_members or []):
            for m in members:
                parts = m.name.split("/")
                for depth in range(1, len(parts)):
                    self.folders.add("/".join(parts[:depth]).lower())
                if not m.name.lower().endswith(EMPTY_FOLDER_MEMBER):
                    self.files.add(m.name.lower())
        self.files.update(path_key(item) for item in copied)

    def has_file(self, name):
        return path_key(name) in self.files

    def has(self, name):
        return path_key(name) in self.files or path_key(name) in self.folders


NOT_INSTALLED = "is not installed: no such file in payload/, custom/ or CopyToDest"


def check_setup_config(table, context):
    """The problems of one language's configuration table, as (key, severity,
    text); severity "error", "warning", or "made" for a file that only the
    installation itself could make."""
    text = lambda key: table[key].text if key in table else ""
    product, binaries, dist_files = context["product"], context["binaries"], context["dist_files"]
    copied = [i for i in items_of(text("CopyToDest")) if not outside_distribution(i)]
    installed = Installation(product, copied)
    setup_members = [m.name for m in product.setup_members or []]

    for key, form in SETUP_KEYS.items():
        if form == INTEGER and key in table and table[key].text and not is_integer(table[key].text):
            yield key, "error", "%s=%s is not a whole number (setup reads it as %d)" % (
                key, table[key].text, integer_of(table[key].text))

    if is_integer(text("IdIcon")):
        icons = binaries.images[PROGRAM].icon_groups()
        if int(text("IdIcon")) not in icons:
            yield "IdIcon", "error", "setup.exe has no icon %s (its icons: %s)" % (
                text("IdIcon"), ", ".join(map(str, icons)))

    warning = text("WelcomeWarning")
    if warning[:9].lower() == "showonly=":
        first, newline, rest = warning.partition("\n")
        condition = first[9:]
        if not newline:
            yield "WelcomeWarning", "error", "the ShowOnly= line ends with a line feed (\\n) before the warning's text"
        elif not rest:
            yield "WelcomeWarning", "error", "no warning text after the ShowOnly= line"
        if newline and (not re.fullmatch(r"[<>]\d{4}-\d{2}-\d{2}", condition) or not valid_date(condition[1:])):
            yield "WelcomeWarning", "error", "ShowOnly=%s: the condition is \"<\" or \">\" and a date YYYY-MM-DD" % condition

    for item in items_of(text("CheckDll")):
        if item.lower() != "dao360":
            yield "CheckDll", "warning", "CheckDll item %s has no effect; setup checks only dao360" % item

    for item in copied:
        if path_key(item) not in dist_files:
            yield "CopyToDest", "error", ("CopyToDest: %s is not in the distribution folder (the product folder's "
                                          "top-level files, setup.exe and its libraries, the archives)" % item)

    advert = text("Advertise")
    if advert and not outside_distribution(advert) and path_key(advert) not in dist_files:
        yield "Advertise", "error", "Advertise: %s is not in the distribution folder" % advert

    for entry in items_of(text("AskOverwrite")):
        name = entry.split(";")[0].replace("\\", "/")
        if not any(name.lower() == m.lower() for m in setup_members):
            note = " (AskOverwrite takes whole member names, no wildcards)" if re.search(r"[*?]", name) else ""
            yield "AskOverwrite", "error", "AskOverwrite: %s is no member of setup.fil%s" % (name, note)
    for entry in items_of(text("ProtectedFiles")):
        pattern = entry.split(";")[0].replace("\\", "/")
        if re.search(r"[*?]", pattern):
            hit = any(match_pattern(m, pattern) for m in setup_members)
        else:
            hit = any(pattern.lower() == m.lower() for m in setup_members)
        if not hit:
            yield "ProtectedFiles", "error", "ProtectedFiles: %s matches no member of setup.fil" % pattern

    for item in items_of(text("FileTypes")):
        yield from check_file_type(item.strip(" \t"), installed)

    names = yield from check_shortcuts(table, installed)

    if text("StartmenuUninstall") and integer_of(text("StartmenuUninstall")) != 0 and not text("IniKey"):
        yield "StartmenuUninstall", "error", "StartmenuUninstall needs IniKey: the uninstall shortcut names the uninstall entry"
    if text("IniKey"):
        # Windows starts the uninstaller as Setup.exe in the installation folder.
        lacking = [needed for needed in (PROGRAM, LIBRARIES[0]) if not installed.has_file(needed)]
        if lacking:
            yield "IniKey", "made", ("the uninstall entry runs %s from the installation folder, which lacks %s "
                                     "(CopyToDest can copy it there)" % (PROGRAM, " and ".join(lacking)))
        elif sum(1 for f in installed.files if re.fullmatch(r"setup[^/]*\.dll", f)) < 2:
            yield "IniKey", "warning", ("the installation folder holds fewer than two setup*.dll libraries: the "
                                        "uninstaller cannot move itself to TEMP and runs from that folder")

    if integer_of(text("ActiveSyncInstall")) != 0 and not installed.has_file("pcinstall.ini"):
        yield "ActiveSyncInstall", "made", ("ActiveSyncInstall: the ActiveSync manager is handed pcinstall.ini from the "
                                            "installation folder, which %s" % NOT_INSTALLED)

    icon = INDEX_SUFFIX.sub("", text("UninstallIcon"))
    if icon and not installed.has_file(icon):
        yield "UninstallIcon", "made", "UninstallIcon: %s %s" % (icon, NOT_INSTALLED)

    for item in items_of(text("AddToFirewall")):
        if not installed.has_file(item):
            yield "AddToFirewall", "made", "AddToFirewall: %s %s" % (item, NOT_INSTALLED)
        if not names.get(item.lower()) and not text("AppName"):
            yield "AddToFirewall", "error", ("AddToFirewall: the exception for %s has no name (AppName is empty and "
                                             "no shortcut starts it)" % item)
    for item in items_of(text("DeleteAfterExtract")):
        if not installed.has_file(item):
            yield "DeleteAfterExtract", "made", "DeleteAfterExtract: %s %s" % (item, NOT_INSTALLED)

    email = text("UninstallEmail")
    if email:
        # The uninstaller sends only to an address with "@" through a server name with ".".
        fields = email.split(";")
        if len(fields) < 2 or "@" not in fields[0] or "." not in fields[1]:
            yield "UninstallEmail", "error", ("UninstallEmail=%s: the form is address;mail server, the server with a "
                                              "period, such as mail.example.com or 127.0.0.1:25 (otherwise no "
                                              "feedback is sent)" % email)


def valid_date(text):
    try:
        datetime.date.fromisoformat(text)
        return True
    except ValueError:
        return False


def check_file_type(item, installed):
    if not item:
        return
    form = "extension;class=description;open command or {null};icon;flags"
    fields = item.split(";")
    if len(fields) > 5:
        yield "FileTypes", "error", "FileTypes: %s has %d fields; the form is %s" % (item, len(fields), form)
    fields += [""] * (5 - len(fields))
    extension, described, command, icon, flags = fields[:5]
    class_name, _, description = described.partition("=")
    if not (extension and class_name and description and command and icon):
        yield "FileTypes", "error", "FileTypes: setup skips %s, which lacks a field of %s" % (item, form)
        return
    if not extension.startswith("."):
        yield "FileTypes", "warning", "FileTypes: %s does not begin with \".\", unlike a file extension" % extension
    if flags and "{textedit}" not in flags:
        yield "FileTypes", "error", "FileTypes: the flags %s mean nothing; the one flag is {textedit}, in this letter case" % flags
    if command.lower() != "{null}":
        words = command.split(" ")
        if not any(installed.has_file(" ".join(words[:n])) for n in range(1, len(words) + 1)):
            yield "FileTypes", "made", "FileTypes: the program of the open command %s %s" % (command, NOT_INSTALLED)
    file = INDEX_SUFFIX.sub("", icon)
    if not installed.has_file(file):
        yield "FileTypes", "made", "FileTypes: the icon %s %s" % (file, NOT_INSTALLED)


def check_shortcuts(table, installed):
    """Yields the problems of StartmenuOpts; returns {target: shortcut name}."""
    names = {}
    form = "name;target;arguments;icon file:index"
    for item in items_of(table["StartmenuOpts"].text if "StartmenuOpts" in table else ""):
        record = item.strip(" \t")
        if not record:
            continue
        fields = record.split(";")
        if len(fields) > 4:
            yield "StartmenuOpts", "error", "StartmenuOpts: %s has %d fields; the form is %s" % (record, len(fields), form)
        name, target, icon = fields[0], (fields + [""])[1], (fields + ["", "", ""])[3]
        names.setdefault(target.lstrip("*").lower(), name)
        if not name:
            yield "StartmenuOpts", "error", "StartmenuOpts: %s has no name, which the shortcut file is named after" % record
        elif any(c in WINDOWS_FORBIDDEN or ord(c) < 32 for c in name):
            yield "StartmenuOpts", "error", "StartmenuOpts: the name %s cannot be a file name (it becomes %s.LNK)" % (name, name)
        if target.lower().startswith(WEB_PREFIXES):
            continue
        bare = target.lstrip("*#")
        if bare.lower().startswith(WEB_PREFIXES):
            yield "StartmenuOpts", "error", ("StartmenuOpts: %s: behind \"*\" or \"#\" a web address is taken as a file "
                                             "below the installation folder" % target)
            continue
        if bare.lower().startswith("%path%\\"):
            if bare != target and not target.startswith("#"):
                yield "StartmenuOpts", "error", ("StartmenuOpts: %s: \"%%PATH%%\\\" is recognised only at the start of "
                                                 "the target; the start-menu shortcut would point below the installation "
                                                 "folder" % target)
            continue
        if not installed.has(bare):
            yield "StartmenuOpts", "made", "StartmenuOpts: the target %s %s" % (bare, NOT_INSTALLED)
        if icon:
            parts = icon.split(":")
            if not parts[0]:
                yield "StartmenuOpts", "error", "StartmenuOpts: the icon field %s names no file" % icon
            elif not installed.has_file(parts[0]):
                yield "StartmenuOpts", "made", "StartmenuOpts: the icon %s %s" % (parts[0], NOT_INSTALLED)
            if len(parts) > 2 or (len(parts) == 2 and not is_integer(parts[1])):
                yield "StartmenuOpts", "error", "StartmenuOpts: the icon field %s is an icon file, \":\" and a whole number" % icon
    if names and "StartmenuName" in table and any(c in "\\/" for c in table["StartmenuName"].text):
        yield "StartmenuName", "error", ("StartmenuName: setup creates the program group one folder deep; %s would leave "
                                         "the shortcuts unsaved" % table["StartmenuName"].text)
    elif names and not (table["StartmenuName"].text if "StartmenuName" in table else ""):
        yield "StartmenuOpts", "warning", "StartmenuName is empty: the shortcuts go straight into the Programs folder"
    return names


def check_product(product, binaries, report):
    """Checks the configuration of the product against its files; returns the
    parsed setup.cfg (or None)."""
    if CONFIG not in product.files or product.setup_members is None:
        return None
    dist_files = {name: name for name in product.files}
    dist_files.update({name: name for name in BINARIES + (SETUP_ARCHIVE,)})
    if product.custom_members is not None:
        dist_files[CUSTOM_ARCHIVE] = CUSTOM_ARCHIVE
    label = os.path.join(product.folder, product.files[CONFIG])
    config = KeyFile(label, label, SETUP_KEYS, binaries.languages, report)
    context = {"product": product, "binaries": binaries, "dist_files": dist_files}
    adverts = set()
    for library, language, suffix in binaries.languages:
        table = config.table(suffix, language)
        for key, severity, text in check_setup_config(table, context):
            value = table.get(key)
            where = config.where(value.lines[0]) if value else label
            if value and value.variant:
                text += " [%s]" % language
            if severity == "warning":
                report.warning(where, text)
            elif severity == "made":
                report.unless_hook(where, text, "SETUPHOOK.DLL makes it")
            else:
                report.error(where, text)
        advert = table.get("Advertise")
        if advert and advert.text and path_key(advert.text) in product.files:
            adverts.add(product.files[path_key(advert.text)])
    for name in sorted(adverts):
        path = os.path.join(product.folder, name)
        advert = KeyFile(path, path, ADVERT_KEYS, binaries.languages, report)
        for library, language, suffix in binaries.languages:
            advert.table(suffix, language)
        advert.report_orphans()
    config.report_orphans()
    for licence, languages in sorted(binaries.licences.items()):
        if licence.lower() not in product.files:
            report.warning(os.path.join(product.folder, licence),
                           "missing: setup shows its built-in licence text in %s" % ", ".join(languages))
    return config


# ---- writing

class _Member(zipfile.ZipInfo):
    # Setup takes member names as Windows-1252 text and has no use for the
    # UTF-8 flag, which zipfile would set for any name beyond ASCII.
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp1252"), self.flag_bits


def source_date_epoch(report):
    """SOURCE_DATE_EPOCH in seconds, or None when it is unset or empty."""
    text = os.environ.get(SOURCE_DATE_EPOCH, "")
    if text == "":
        return None
    if not re.fullmatch(r"[0-9]+", text):
        report.error(None, "%s=%s: give the latest date as whole seconds since 1970-01-01 UTC, such as "
                           "$(git log -1 --format=%%ct)" % (SOURCE_DATE_EPOCH, text))
        return None
    return int(text)


def member_date(seconds, latest=None):
    """The DOS date and time of a member modified at seconds (since 1970):
    not later than latest, within the DOS range, the seconds rounded down to
    even. The clock time is UTC, so that the archive does not depend on the
    time zone of the machine that builds it."""
    if latest is not None:
        seconds = min(seconds, latest)
    seconds = math.floor(seconds)
    if seconds < calendar.timegm(DOS_EARLIEST + (0, 0, 0)):
        return DOS_EARLIEST
    if seconds > calendar.timegm(DOS_LATEST + (0, 0, 0)):
        return DOS_LATEST
    t = time.gmtime(seconds)
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


def write_archive(members, target, latest=None):
    """Writes the members as a deflated archive. zipfile adds the ZIP64
    records only where they are needed: for more than 65,535 members, and for
    a member or an archive beyond 4 GB, which it knows in advance because each
    member's size is given before its data. Files are copied in pieces, so a
    member of any size needs little memory."""
    with zipfile.ZipFile(target, "w") as archive:
        for m in members:
            info = _Member(m.name, date_time=member_date(m.time, latest))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            if not m.path:
                archive.writestr(info, b"")
                continue
            with open(m.path, "rb") as f:
                info.file_size = os.fstat(f.fileno()).st_size
                with archive.open(info, "w") as out:
                    shutil.copyfileobj(f, out, COPY_PIECE)


def looks_like_distribution(folder):
    names = os.listdir(folder)
    if not names:
        return True
    if any(os.path.isdir(os.path.join(folder, n)) for n in names):
        return False
    return {PROGRAM, CONFIG, SETUP_ARCHIVE} <= {n.lower() for n in names}


def check_output(out, product, report):
    real_out, real_product = os.path.realpath(out), os.path.realpath(product)
    if real_out == real_product or real_out.startswith(real_product + os.sep) or \
            real_product.startswith(real_out + os.sep):
        report.error(out, "the output folder must lie outside the product folder, and the other way round")
    elif os.path.exists(out) and not os.path.isdir(out):
        report.error(out, "exists and is not a folder")
    elif os.path.isdir(out) and not looks_like_distribution(out):
        report.error(out, "is not empty and holds no distribution made before (%s, %s, %s and no folders); "
                          "nothing in it is touched: empty it yourself or choose another folder"
                     % (PROGRAM, CONFIG, SETUP_ARCHIVE))


class Signer:
    def __init__(self, options, report):
        self.options = options
        self.password = None
        o = options
        if not (o.sign_cert or o.sign_key):
            for name in ("sign_pass_file", "sign_pass_env", "sign_name", "sign_url", "timestamp"):
                if getattr(o, name):
                    report.error(None, "--%s needs --sign-cert and --sign-key" % name.replace("_", "-"))
            self.enabled = False
            return
        self.enabled = True
        if not (o.sign_cert and o.sign_key):
            report.error(None, "signing needs both --sign-cert and --sign-key")
        for path in (o.sign_cert, o.sign_key):
            if path and not os.path.isfile(path):
                report.error(path, "no such file")
        if o.sign_pass_file and o.sign_pass_env:
            report.error(None, "give the key's password by --sign-pass-file or by --sign-pass-env, not both")
        elif o.sign_pass_file:
            try:
                with open(o.sign_pass_file, "rb") as f:
                    self.password = f.read().split(b"\n")[0].rstrip(b"\r")
            except OSError as e:
                report.error(o.sign_pass_file, "cannot be read: %s" % e.strerror)
        elif o.sign_pass_env:
            if o.sign_pass_env not in os.environ:
                report.error(None, "--sign-pass-env: the environment variable %s is not set" % o.sign_pass_env)
            else:
                self.password = os.environb[o.sign_pass_env.encode()]
        if shutil.which("osslsigncode") is None:
            report.error(None, "signing needs osslsigncode (scripts/bootstrap installs it)")

    def sign(self, path, description):
        o = self.options
        command = ["osslsigncode", "sign", "-certs", o.sign_cert, "-key", o.sign_key, "-h", "sha256"]
        if self.password is not None:
            command += ["-readpass", "-"]  # from the pipe, never from the command line
        if o.sign_name or description:
            command += ["-n", o.sign_name or description]
        if o.sign_url:
            command += ["-i", o.sign_url]
        for url in o.timestamp or []:
            command += ["-ts", url]
        signed = path + ".signed"
        # A session of its own: without a terminal a wrong password fails
        # instead of prompting.
        run = subprocess.run(command + ["-in", path, "-out", signed], input=self.password or b"",
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        if run.returncode != 0:
            output = run.stdout
            if self.password:
                output = output.replace(self.password, b"***")
            lines = [l for l in ansi(output).splitlines() if l.strip() and "pass phrase" not in l]
            # OpenSSL's error stack says little that its summary lines do not.
            lines = [l for l in lines if not re.match(r"[0-9A-F]+:error:", l)] or lines
            fail("could not sign %s: osslsigncode says:\n  %s" % (os.path.basename(path), "\n  ".join(lines[:8])))
        os.replace(signed, path)


def build(product, binaries, config_name, out, signer, latest=None):
    parent = os.path.dirname(os.path.abspath(out))
    os.makedirs(parent, exist_ok=True)
    stage = tempfile.mkdtemp(prefix=".dist-", dir=parent)
    try:
        written = []  # (name, note)
        for name in BINARIES:
            shutil.copyfile(os.path.join(binaries.folder, name), os.path.join(stage, name))
            written.append((name, ""))
        for name in sorted(product.files.values()):
            shutil.copyfile(os.path.join(product.folder, name), os.path.join(stage, name))
            written.append((name, ""))
        for members, archive in ((product.setup_members, SETUP_ARCHIVE), (product.custom_members, CUSTOM_ARCHIVE)):
            if members is None:
                continue
            write_archive(members, os.path.join(stage, archive), latest)
            empty = sum(1 for m in members if m.path is None)
            note = "%s%s, %s unpacked" % (plural(len(members), "member"),
                                          " (%s)" % plural(empty, "empty folder") if empty else "",
                                          "{:,} bytes".format(sum(m.size for m in members)))
            written.append((archive, note))
        if signer.enabled:
            for name in BINARIES:
                signer.sign(os.path.join(stage, name), config_name)
            written = [(n, "signed" if n in BINARIES else note) for n, note in written]
        os.makedirs(out, exist_ok=True)
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        for name, _ in written:
            os.replace(os.path.join(stage, name), os.path.join(out, name))
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    return written


def unsigned_program(data):
    """The program without its Authenticode signature: the certificate table
    cut off and the security directory naming none."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    entry = pe + 24 + (96 if magic == PE32_MAGIC else 112) + SECURITY_DIRECTORY * 8
    start, size = struct.unpack_from("<II", data, entry)
    if not size:
        return data
    unsigned = bytearray(data[:start])
    struct.pack_into("<II", unsigned, entry, 0, 0)
    return bytes(unsigned)


def single_file_path(out, target=None):
    """Where the one-file form of OUT goes: target, or OUT.exe beside the folder."""
    return target or os.path.normpath(os.path.abspath(out)) + ".exe"


def write_single_file(out, target=None, signer=None, description="", latest=None):
    """Writes the one-file form of the distribution folder out and returns its
    path (target, default out.exe beside the folder): the folder's setup.exe,
    unsigned, with every file of the folder appended as a ZIP archive, setup.exe
    and the language libraries first, then the others by name; members stored
    (setup.fil is packed already), dated like the archives' members, the
    offsets counting from the file's start, the archive ending on a multiple
    of 8 bytes. Signed with signer when it is enabled."""
    target = single_file_path(out, target)
    with open(os.path.join(out, PROGRAM), "rb") as f:
        program = unsigned_program(f.read())
    names = [n for n in os.listdir(out) if os.path.isfile(os.path.join(out, n))]
    first = [n for n in BINARIES if n in names]
    ordered = first + sorted((n for n in names if n not in first), key=lambda n: (n.lower(), n))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    staged = target + ".part"
    try:
        with open(staged, "wb") as f:
            f.write(program)
            with zipfile.ZipFile(f, "w") as archive:
                for name in ordered:
                    path = os.path.join(out, name)
                    info = _Member(name, date_time=member_date(os.path.getmtime(path), latest))
                    info.compress_type = zipfile.ZIP_STORED
                    info.external_attr = 0o644 << 16
                    with open(path, "rb") as member:
                        # In pieces: setup.fil may be larger than the memory.
                        info.file_size = os.fstat(member.fileno()).st_size
                        with archive.open(info, "w") as stream:
                            shutil.copyfileobj(member, stream, COPY_PIECE)
        # The comment fills the archive up to the alignment.
        padding = -os.path.getsize(staged) % SINGLE_FILE_ALIGNMENT
        if padding:
            with open(staged, "r+b") as f:
                f.seek(-22, os.SEEK_END)
                record = bytearray(f.read(22))
                struct.pack_into("<H", record, 20, padding)
                f.seek(-22, os.SEEK_END)
                f.write(bytes(record) + b" " * padding)
        if signer is not None and signer.enabled:
            signer.sign(staged, description)
        os.replace(staged, target)
    finally:
        if os.path.exists(staged):
            os.remove(staged)
    return target


def check_single_file(options, report):
    if options.single_file is None:
        return
    if options.check:
        report.error(None, "--single-file needs OUT_FOLDER: --check writes nothing")
        return
    target = os.path.realpath(single_file_path(options.out, options.single_file or None))
    out = os.path.realpath(options.out)
    if target == out or target.startswith(out + os.sep):
        report.error(options.single_file or target, "--single-file: the file must lie outside the output folder")
    elif os.path.isdir(target):
        report.error(target, "--single-file: is a folder")


def winget_folder(out):
    """The folder of the package manifests, beside the distribution folder."""
    return os.path.normpath(out) + "-winget"


def winget_package(config, binaries):
    """What the package manifests take from the product: the English values,
    and the uninstall entry's name and version in each language."""
    entries = []
    english = {}
    for library, language, suffix in binaries.languages:
        table = {key: value.text for key, value in config.table(suffix, language).items()}
        if library == LIBRARIES[0]:
            english = table
        entries.append(winget.ENTRY(table.get("StartmenuName", ""), table.get("AppVersion", "")))
    # The English entry first: setup runs in English where it has no library for the user's language.
    entries.sort(key=lambda e: e != winget.ENTRY(english.get("StartmenuName", ""), english.get("AppVersion", "")))
    return winget.PACKAGE(english.get("AppName", ""), english.get("AppVersion", ""), english.get("IniKey", ""),
                          winget.PUBLISHER, entries, binaries.bits())


def main(arguments=None):
    for stream in (sys.stdout, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")
    parser = argparse.ArgumentParser(
        prog="scripts/dist", formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Builds the distribution folder of a product.", epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("product", metavar="PRODUCT_FOLDER")
    parser.add_argument("out", metavar="OUT_FOLDER", nargs="?")
    parser.add_argument("--check", action="store_true", help="only check the product; write nothing")
    parser.add_argument("--build", metavar="DIR", default=DEFAULT_BUILD,
                        help="the build folder whose src/setup holds the binaries (default: build/win32)")
    parser.add_argument("--sign-cert", metavar="CERT")
    parser.add_argument("--sign-key", metavar="KEY")
    parser.add_argument("--sign-pass-file", metavar="FILE")
    parser.add_argument("--sign-pass-env", metavar="NAME")
    parser.add_argument("--sign-name", metavar="TEXT")
    parser.add_argument("--sign-url", metavar="URL")
    parser.add_argument("--timestamp", metavar="URL", action="append")
    parser.add_argument("--single-file", metavar="FILE", nargs="?", const="",
                        help="also write the distribution as one program (default: OUT_FOLDER.exe)")
    parser.add_argument("--winget", metavar="ID", help="also write the package manager's manifests")
    parser.add_argument("--url", metavar="URL", help="with --winget: where the installer is downloaded from")
    options = parser.parse_args(arguments)
    if options.check == bool(options.out):
        parser.error("give OUT_FOLDER, or --check without it")
    if (options.winget is None) != (options.url is None):
        parser.error("--winget ID and --url URL go together")
    if options.winget is not None and options.check:
        parser.error("--winget needs OUT_FOLDER")
    if options.winget is not None:
        refused = winget.problems(None, options.winget, options.url)
        if refused:
            fail("; ".join(refused), 2)
        if options.single_file is None:
            options.single_file = ""  # the manifests describe the one-file form

    report = Report()
    binaries = Binaries(find_binaries(options.build), missing_hint(options.build))
    have_binaries = binaries.load(report)
    product = Product(options.product, report)
    report.hook_library = product.hook_library()
    config = check_product(product, binaries, report) if have_binaries else None
    signer = Signer(options, report) if not options.check else None
    latest = source_date_epoch(report)
    if options.out:
        check_output(options.out, options.product, report)
    check_single_file(options, report)
    manifests = None
    if options.winget:
        manifests = winget_folder(options.out)
        if winget.folder_problem(manifests):
            report.error(None, winget.folder_problem(manifests))

    for line in sorted(report.errors, key=Report.order) + sorted(report.warnings, key=Report.order):
        print(line, file=sys.stderr)
    if report.errors:
        fail("%s; nothing written" % plural(len(report.errors), "problem"))
    if options.check:
        print("dist: %s passes the check (%s)" % (options.product, plural(len(report.warnings), "warning")))
        return

    name = ""
    if config:
        # The English texts name the signed files.
        tables = [config.table(s, l) for library, l, s in binaries.languages if library == LIBRARIES[0]] or [{}]
        name = tables[0]["AppName"].text if "AppName" in tables[0] else ""
    package = None
    if options.winget:
        package = winget_package(config, binaries)
        refused = winget.problems(package, options.winget, options.url)
        if refused:
            fail("%s; nothing written" % "; ".join(refused), 2)
    written = build(product, binaries, name, options.out, signer, latest)
    print("dist: %s -> %s (binaries: %s, %d-bit)" % (options.product, options.out, binaries.folder, binaries.bits()))
    total = 0
    for file, note in written:
        size = os.path.getsize(os.path.join(options.out, file))
        total += size
        print("  %-22s %12s bytes%s" % (file, "{:,}".format(size), "  " + note if note else ""))
    print("dist: %s, %s bytes" % (plural(len(written), "file"), "{:,}".format(total)))
    if options.single_file is not None:
        single = write_single_file(options.out, options.single_file or None, signer, name, latest)
        print("dist: one file %s, %s bytes%s" % (single, "{:,}".format(os.path.getsize(single)),
                                                 ", signed" if signer.enabled else ""))
    if package:
        names = winget.write_manifests(package, single, options.winget, options.url, manifests)
        print("dist: the package manager's manifests of %s -> %s: %s" % (single, manifests, ", ".join(names)))


if __name__ == "__main__":
    main()
