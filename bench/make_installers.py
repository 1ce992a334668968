#!/usr/bin/env python3
"""Builds the two installers of the install benchmark from one payload.

    make_installers.py PAYLOAD SETUPDIR OUTDIR [--compare SETUPDIR2]

PAYLOAD is what make_payload.py wrote (files/ and MANIFEST); SETUPDIR holds
setup.exe, setupenglish.dll and setupgerman.dll of a win64 build. Writes:
  OUTDIR/ours/  setup.exe, setupenglish.dll, setupgerman.dll, setup.cfg, setup.fil
  OUTDIR/nsis/  bench.nsi and the installer makensis builds from it, setup.exe
  OUTDIR/compare/  with --compare: ours/ again with the files of SETUPDIR2,
                another build to compare ours with (setup.fil is linked)
ours/BUILD and compare/BUILD name the build folder and its source's commit.

Both do the same work: the payload into the folder named on the command
line, an uninstaller there and an uninstall entry in the registry.
setup.fil is deflated by Python's zipfile at level 6, as products ship it;
the NSIS installer uses its default zlib compression, one stream per file.
"""
import os
import shutil
import subprocess
import sys
import zipfile

APP = 'Arvex Bench Payload'
VERSION = '1.0'

# Minimal: no licence, shortcuts or closing message. setup.exe is the
# uninstaller, so it goes into the folder, as the NSIS installer writes its
# uninst.exe there; with two language libraries beside it, as a product
# ships, the removal moves itself into TEMP instead of running in place.
SETUP_CFG = '\r\n'.join([
    'AppName=' + APP,
    'AppVersion=' + VERSION,
    'IniKey=ArvexBenchPayload',
    'InstallPath=Arvex Bench Payload',
    'CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll',
    'NoFinalPopup=1',
]) + '\r\n'

NSI = r'''; The install benchmark's NSIS installer: the payload of setup.fil.
Unicode true
Target amd64-unicode
SetCompressor zlib
Name "{app}"
OutFile "setup.exe"
InstallDir "$PROGRAMFILES64\{app}"
RequestExecutionLevel admin
SilentInstall silent

!define ENTRY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ArvexBenchPayloadNsis"

Section
  SetOutPath "$INSTDIR"
  File /r "{files}/*"
  WriteUninstaller "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${{ENTRY}}" "DisplayName" "{app}"
  WriteRegStr HKLM "${{ENTRY}}" "DisplayVersion" "{version}"
  WriteRegStr HKLM "${{ENTRY}}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${{ENTRY}}" "UninstallString" '"$INSTDIR\uninst.exe"'
SectionEnd

; Run as uninst.exe /S _?=FOLDER: in place, so that the caller waits for it.
Section "Uninstall"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${{ENTRY}}"
SectionEnd
'''


def payload_members(files):
    """(name in the archive, path) in walk order; an empty folder as folder/dummy.tmp."""
    members = []
    for folder, subfolders, names in os.walk(files):
        subfolders.sort()
        relative = os.path.relpath(folder, files)
        prefix = '' if relative == '.' else relative.replace(os.sep, '/') + '/'
        for name in sorted(names):
            members.append((prefix + name, os.path.join(folder, name)))
        if prefix and not names and not subfolders:
            # An archive keeps a folder only through a file in it; setup
            # deletes these after extracting. File /r makes empty folders itself.
            members.append((prefix + 'dummy.tmp', None))
    return members


def stale(path, source):
    return not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(source)


def write_setup_fil(target, files):
    with zipfile.ZipFile(target + '.part', 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for name, path in payload_members(files):
            # A fixed date keeps the archive the same from run to run.
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            data = b''
            if path:
                with open(path, 'rb') as f:
                    data = f.read()
            archive.writestr(info, data, compresslevel=6)
    os.replace(target + '.part', target)


def write_nsis(folder, script):
    with open(os.path.join(folder, 'bench.nsi'), 'w', encoding='utf-8') as f:
        f.write(script)
    result = subprocess.run(['makensis', '-V2', 'bench.nsi'], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit('make_installers: makensis failed:\n' + result.stdout)


def source_commit(setupdir):
    """The commit of the tree a build folder (SETUPDIR is its src/setup) was
    made from, '+' when that tree has changes; '?' when unknown."""
    try:
        with open(os.path.join(setupdir, '..', '..', 'CMakeCache.txt')) as f:
            source = next(line.split('=', 1)[1].strip() for line in f if line.startswith('CMAKE_HOME_DIRECTORY:'))
        run = lambda *words: subprocess.run(['git', '-C', source] + list(words), stdout=subprocess.PIPE,
                                            stderr=subprocess.DEVNULL, text=True, check=True).stdout.strip()
        return run('rev-parse', '--short', 'HEAD') + ('+' if run('status', '--porcelain', '--untracked-files=no') else '')
    except (OSError, StopIteration, subprocess.CalledProcessError):
        return '?'


def place_setup(setupdir, folder):
    """A build's setup.exe and libraries and the benchmark's setup.cfg into folder."""
    os.makedirs(folder, exist_ok=True)
    for name in ('setup.exe', 'setupenglish.dll', 'setupgerman.dll'):
        shutil.copy2(os.path.join(setupdir, name), folder)
    with open(os.path.join(folder, 'setup.cfg'), 'w', newline='') as f:
        f.write(SETUP_CFG)
    with open(os.path.join(folder, 'BUILD'), 'w') as f:
        f.write('%s\t%s\n' % (os.path.abspath(setupdir), source_commit(setupdir)))


def main():
    arguments = sys.argv[1:]
    compare = None
    if len(arguments) == 5 and arguments[3] == '--compare':
        compare = arguments.pop(4)
        arguments.pop(3)
    if len(arguments) != 3:
        sys.exit('usage: make_installers.py PAYLOAD SETUPDIR OUTDIR [--compare SETUPDIR2]')
    payload, setupdir, outdir = arguments
    files = os.path.abspath(os.path.join(payload, 'files'))
    manifest = os.path.join(payload, 'MANIFEST')
    ours, nsis = os.path.join(outdir, 'ours'), os.path.join(outdir, 'nsis')
    os.makedirs(nsis, exist_ok=True)

    # setup.exe changes between runs; the archives only with the payload.
    place_setup(setupdir, ours)
    if stale(os.path.join(ours, 'setup.fil'), manifest):
        write_setup_fil(os.path.join(ours, 'setup.fil'), files)
    other = os.path.join(outdir, 'compare')
    shutil.rmtree(other, ignore_errors=True)  # a comparison only when asked for
    if compare:
        place_setup(compare, other)
        try:
            os.link(os.path.join(ours, 'setup.fil'), os.path.join(other, 'setup.fil'))
        except OSError:
            shutil.copy2(os.path.join(ours, 'setup.fil'), other)
    script = NSI.format(app=APP, version=VERSION, files=files)
    try:
        with open(os.path.join(nsis, 'bench.nsi'), encoding='utf-8') as f:
            same = f.read() == script
    except OSError:
        same = False
    if not same or stale(os.path.join(nsis, 'setup.exe'), manifest):
        write_nsis(nsis, script)
    print('installers: setup.fil %.1f MB, NSIS setup.exe %.1f MB' %
          (os.path.getsize(os.path.join(ours, 'setup.fil')) / 1e6, os.path.getsize(os.path.join(nsis, 'setup.exe')) / 1e6))


if __name__ == '__main__':
    main()
