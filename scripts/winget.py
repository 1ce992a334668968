"""The Windows Package Manager (winget) manifests of a distribution, in the
1.9.0 format: the version, installer and default-locale manifests of one
package version, as the community repository lays them out (ID.yaml,
ID.installer.yaml, ID.locale.en-US.yaml).

The installer is the single-file form of the distribution. The manifests
describe what setup.exe does: it asks for administrator rights itself (its
manifest requires them), installs for the machine, takes /VERYSILENT,
/SILENT, /DIR and /LOGIT, ends an unattended run with the exit codes below,
and writes the uninstall entry under the product's IniKey, through which the
package manager finds the installed product.

Standard library only, like scripts/dist: the YAML is written here.
"""

import hashlib
import json
import os
import re
from collections import namedtuple

MANIFEST_VERSION = "1.9.0"
LOCALE = "en-US"
SCHEMA = "https://aka.ms/winget-manifest.%s." + MANIFEST_VERSION + ".schema.json"

# The uninstall entry's fixed values, as setup.exe writes them.
PUBLISHER = "Arvex Software"
PUBLISHER_URL = "https://www.arvex-software.example/"

# The package identifier as the schema's pattern has it: two to eight parts
# of 1-32 characters, separated by dots, at most 128 characters in all.
IDENTIFIER_PART = r"[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}"
IDENTIFIER = re.compile(r"%s(\.%s){1,7}" % (IDENTIFIER_PART, IDENTIFIER_PART))
IDENTIFIER_LENGTH = 128
VERSION = re.compile(r"[^\\/:*?\"<>|\x01-\x1f]+")
VERSION_LENGTH = 128
LICENSE = "Proprietary"

SWITCHES = (
    ("Silent", "/VERYSILENT"),
    ("SilentWithProgress", "/SILENT"),
    ("InstallLocation", '/DIR="<INSTALLPATH>"'),
    # The whole argument in quotation marks: setup.exe splits its command line
    # at blanks, and only a quotation mark at the start of an argument groups.
    ("Log", '"/LOGIT:<LOGPATH>"'),
)

# The exit codes of an unattended run and what the package manager tells the
# user. An "exe" installer has no codes the package manager knows beforehand,
# so every code other than 0 is listed, 3010 among them.
RETURN_CODES = (
    (1, "invalidParameter"),         # could not start; under winget a refused --location above all
    (2, "cancelledByUser"),
    (3, "contactSupport"),           # a member of the archive could not be installed
    (4, "contactSupport"),           # any other failure
    (99, "contactSupport"),          # no language library: a broken package
    (3010, "rebootRequiredToFinish"),
)

ARCHITECTURES = {32: "x86", 64: "x64"}

# What the manifests need from the product: its English configuration
# values, the uninstall entry's values in every language of the setup (a
# language can give the entry another DisplayName), and the setup's bitness.
PACKAGE = namedtuple("PACKAGE", "name version key publisher entries bits")
ENTRY = namedtuple("ENTRY", "display_name display_version")


def problems(package, identifier, url):
    """Why no manifests can be made for these inputs: a list of messages."""
    found = []
    if len(identifier) > IDENTIFIER_LENGTH or not IDENTIFIER.fullmatch(identifier):
        found.append("--winget %s: a package identifier is two to eight parts separated by dots, such as "
                     "Publisher.Product, each 1 to 32 characters without blanks or any of \\/:*?\"<>|" % identifier)
    if not url.lower().startswith("https://") or len(url) <= len("https://"):
        found.append("--url %s: the package manager downloads the installer from an https:// address" % url)
    if package is None:
        return found
    if not package.version:
        found.append("AppVersion is empty: it is the package version and the uninstall entry's DisplayVersion")
    elif len(package.version) > VERSION_LENGTH or not VERSION.fullmatch(package.version):
        found.append("AppVersion=%s cannot be a package version (no \\/:*?\"<>| and at most %d characters)"
                     % (package.version, VERSION_LENGTH))
    if not package.publisher:
        found.append("the publisher is empty: the package manifest and the uninstall entry need one")
    if not package.key:
        found.append("IniKey is empty: without an uninstall entry the package manager cannot find the product")
    if not package.name or len(package.name) < 3:
        found.append("AppName=%s: the package name needs at least three characters" % package.name)
    for entry in package.entries:
        if not entry.display_name:
            found.append("StartmenuName is empty: the uninstall entry would have no DisplayName, and "
                         "Apps & features would not list the product")
            break
    return found


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


# ---- YAML

# A plain scalar that every YAML reader takes as this very text.
PLAIN = re.compile(r"[A-Za-z][A-Za-z0-9 ._+()-]*")
NOT_TEXT = {"y", "n", "yes", "no", "true", "false", "on", "off", "null"}


def scalar(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if PLAIN.fullmatch(value) and value.lower() not in NOT_TEXT and not value.endswith(" "):
        return value
    if not any(ord(c) < 32 or c == "\x7f" for c in value):
        return "'%s'" % value.replace("'", "''")
    # A JSON string is a YAML double-quoted scalar, escapes and all.
    return json.dumps(value, ensure_ascii=False)


def lines(value, indent=""):
    """The YAML lines of a mapping or a list of mappings and scalars."""
    out = []
    if isinstance(value, dict):
        for key, item in value.items():
            if isinstance(item, (dict, list)):
                out.append("%s%s:" % (indent, key))
                out += lines(item, indent + "  ")
            else:
                out.append("%s%s: %s" % (indent, key, scalar(item)))
    else:
        for item in value:
            if isinstance(item, dict):
                inner = lines(item, indent + "  ")
                out.append(indent + "- " + inner[0][len(indent) + 2:])
                out += inner[1:]
            else:
                out.append("%s- %s" % (indent, scalar(item)))
    return out


def document(kind, fields):
    text = ["# yaml-language-server: $schema=" + SCHEMA % kind, ""] + lines(fields)
    return "\n".join(text) + "\n"


# ---- the manifests

def manifests(package, installer, identifier, url):
    """{file name: YAML text} of the three manifests."""
    head = {"PackageIdentifier": identifier, "PackageVersion": package.version}
    tail = lambda kind: {"ManifestType": kind, "ManifestVersion": MANIFEST_VERSION}
    version = dict(head, DefaultLocale=LOCALE, **tail("version"))
    entries = []
    for entry in dict.fromkeys(package.entries):
        entries.append({"DisplayName": entry.display_name, "Publisher": package.publisher,
                        "DisplayVersion": entry.display_version, "ProductCode": package.key})
    installers = {
        "InstallerType": "exe",
        "Scope": "machine",
        # setup.exe's manifest requires administrator rights: Windows asks
        # when it starts, whoever starts it.
        "ElevationRequirement": "elevatesSelf",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "InstallerSwitches": dict(SWITCHES),
        "ExpectedReturnCodes": [{"InstallerReturnCode": code, "ReturnResponse": response}
                                for code, response in RETURN_CODES],
        "ProductCode": package.key,
        "AppsAndFeaturesEntries": entries,
        "Installers": [{"Architecture": ARCHITECTURES[package.bits], "InstallerUrl": url,
                        "InstallerSha256": sha256(installer)}],
    }
    locale = {"PackageLocale": LOCALE, "Publisher": package.publisher, "PublisherUrl": PUBLISHER_URL,
              "PackageName": package.name, "License": LICENSE, "ShortDescription": package.name}
    return {
        identifier + ".yaml": document("version", version),
        identifier + ".installer.yaml": document("installer", dict(head, **installers, **tail("installer"))),
        "%s.locale.%s.yaml" % (identifier, LOCALE): document("defaultLocale", dict(head, **locale,
                                                                                   **tail("defaultLocale"))),
    }


def folder_problem(folder):
    """Why the manifests cannot be written into folder, or None: it may hold
    only manifests written before."""
    if os.path.exists(folder) and not os.path.isdir(folder):
        return "%s: exists and is not a folder" % folder
    if os.path.isdir(folder):
        other = [n for n in os.listdir(folder) if not n.endswith(".yaml") or os.path.isdir(os.path.join(folder, n))]
        if other:
            return ("%s: holds other files than manifests (%s); nothing in it is touched: empty it yourself"
                    % (folder, ", ".join(sorted(other)[:3])))
    return None


def write_manifests(package, installer, identifier, url, folder):
    """Writes the three manifests of the installer file into folder, in place
    of the manifests written there before; returns their file names."""
    texts = manifests(package, installer, identifier, url)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, text in texts.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    return list(texts)
