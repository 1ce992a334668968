#!/usr/bin/env python3
"""Builds the payload of the install benchmark from files already on this machine.

    make_payload.py OUTDIR

OUTDIR/files gets 5,000 files of about 100 MB in all, laid out like an
installed product: include/ (C/C++ headers from /usr/include), doc/ (from
/usr/share/doc), share/ (other data from /usr/share, compressed formats
included, as products ship them), bin/ and lib/ (ELF executables and
libraries from /usr/bin and /usr/lib). Each file keeps its folders below the
source root, so the tree is as nested as the machine's. Two empty folders
(logs/, data/cache/) stand for those products create for later use.

Candidates are taken in sorted path order and every k-th one is picked, so the
files spread over the whole tree and the same machine always gives the same
payload. Left out: symlinks, special files, unreadable files, and names that
Windows cannot hold (reserved characters and device names, trailing dots or
spaces, names that differ only in case, paths too long under C:\\bench\\nsis-N).
Names are plain ASCII, so no code page comes into play.
OUTDIR/MANIFEST lists every file as "path<TAB>size<TAB>source".
"""
import hashlib
import os
import re
import shutil
import sys

from make_corpus import is_elf, walk


# (folder in the payload, source roots, files, largest file taken, accept)
CATEGORIES = [
    ('include', ['/usr/include'], 2200, 512 * 1024, lambda path: True),
    ('doc', ['/usr/share/doc'], 1300, 512 * 1024, lambda path: True),
    # /usr/share/nsis would put the other installer's own files into the payload.
    ('share', ['/usr/share'], 700, 1024 * 1024,
     lambda path: not path.startswith(('/usr/share/doc/', '/usr/share/nsis/'))),
    ('bin', ['/usr/bin'], 300, 256 * 1024, is_elf),
    ('lib', ['/usr/lib'], 500, 256 * 1024, is_elf),
]
EMPTY_FOLDERS = ['logs', 'data/cache']
MAX_RELATIVE = 160  # leaves room for the installation folder within MAX_PATH

NAME_OK = re.compile(r'^[\x20-\x7e]+$')
RESERVED_CHARS = set('<>:"\\|?*')
DEVICES = {'con', 'prn', 'aux', 'nul'} | {'com%d' % i for i in range(1, 10)} | {'lpt%d' % i for i in range(1, 10)}


def windows_name(name):
    if not NAME_OK.match(name) or RESERVED_CHARS & set(name):
        return False
    if name.endswith(('.', ' ')) or name.startswith(' '):
        return False
    return name.split('.')[0].lower() not in DEVICES


def candidates(top, roots, cap, accept):
    """The files a category may take, with their place in the payload."""
    found = []
    for root in roots:
        for path in walk([root]):
            relative = top + '/' + os.path.relpath(path, root)
            if len(relative) > MAX_RELATIVE or not all(windows_name(part) for part in relative.split('/')):
                continue
            try:
                if os.path.getsize(path) > cap or not os.access(path, os.R_OK) or not accept(path):
                    continue
            except OSError:
                continue
            found.append((relative, path))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_payload.py OUTDIR')
    outdir = sys.argv[1]
    files = os.path.join(outdir, 'files')
    shutil.rmtree(files, ignore_errors=True)
    os.makedirs(files)
    # Lower-case paths taken so far: Windows folds case, and a name cannot be
    # a file and a folder at once.
    taken_files, taken_folders = set(), set()
    manifest = []
    for top, roots, count, cap, accept in CATEGORIES:
        pool = candidates(top, roots, cap, accept)
        stride = [pool[i * len(pool) // count] for i in range(min(count, len(pool)))]
        chosen = set(stride)
        # Every k-th candidate; the others in order stand in for any refused.
        picked = 0
        for relative, source in stride + [c for c in pool if c not in chosen]:
            if picked == count:
                break
            parts = relative.lower().split('/')
            folders = {'/'.join(parts[:n]) for n in range(1, len(parts))}
            key = '/'.join(parts)
            if key in taken_files or key in taken_folders or folders & taken_files:
                continue
            try:
                with open(source, 'rb') as f:
                    data = f.read()
            except OSError:
                continue
            target = os.path.join(files, *relative.split('/'))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, 'wb') as f:
                f.write(data)
            taken_files.add(key)
            taken_folders.update(folders)
            manifest.append((relative, len(data), source))
            picked += 1
        if picked < count:
            sys.exit('make_payload: only %d files for %s/ (wanted %d)' % (picked, top, count))
    for folder in EMPTY_FOLDERS:
        os.makedirs(os.path.join(files, *folder.split('/')), exist_ok=True)
    manifest.sort()
    with open(os.path.join(outdir, 'MANIFEST'), 'w') as m:
        m.write(''.join('%s\t%d\t%s\n' % entry for entry in manifest))
    total = sum(size for _, size, _ in manifest)
    digest = hashlib.sha256(''.join('%s\t%d\n' % (r, s) for r, s, _ in manifest).encode()).hexdigest()[:16]
    print('payload: %d files, %.1f MB, %d empty folders, manifest sha256 %s' %
          (len(manifest), total / 1e6, len(EMPTY_FOLDERS), digest))


if __name__ == '__main__':
    main()
